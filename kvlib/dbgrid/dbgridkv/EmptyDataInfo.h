#pragma once
// TGridEmptyDataInfoKv: the text a grid shows over its data area while it has no records.

#include <memory>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

// Empty unless the application sets it; the language text then stands in.
extern String GridEmptyDataInfoDefaultText;

class TGridEmptyDataInfoKv : public TPersistent {
  DECLARE_CLASS(TGridEmptyDataInfoKv, TPersistent)
 public:
  // The font is a grey copy of the grid's.
  explicit TGridEmptyDataInfoKv(TCustomDBGridKv* AGrid);
  ~TGridEmptyDataInfoKv() override;
  void Assign(TPersistent* Source) override;

  virtual void GetDrawRect(TRect& ADrawRect);

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  // Takes the grid's font again while ParentFont is on.
  void RefreshDefaultFont();
  const String& GetText() const { return FText; }
  void SetText(const String& Value);

  PUBLISHED_DECL(TGridEmptyDataInfoKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  void FontChanged(TObject* Sender);
  bool FActive = false;
  std::unique_ptr<TFont> FFont;
  TCustomDBGridKv* FGrid;
  bool FParentFont = true;
  String FText;
  bool FFontUpdating = false;
};
