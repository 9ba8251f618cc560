#pragma once
// TGridEmptyDataInfoKv: the text a grid shows over its data area while it has no records.

#include <memory>

#include "framework/Classes.h"
#include "framework/Graphics.h"

class TCustomDBGridKv;

// Empty unless the application sets it; the language text then stands in.
extern String GridEmptyDataInfoDefaultText;

class TGridEmptyDataInfoKv : public TPersistent {
  DECLARE_CLASS(TGridEmptyDataInfoKv, TPersistent)
 public:
  // The font is a grey copy of the grid's.
  explicit TGridEmptyDataInfoKv(TCustomDBGridKv* AGrid);
  ~TGridEmptyDataInfoKv() override;
  void Assign(TPersistent* Source) override;

  // The text's rectangle: its size, or the data area's width with the wrapped height when it is
  // wider, centred in the data area less 10 pixels on each side.
  virtual void GetDrawRect(TRect& ADrawRect);
  // Active, a text to show, and the grid's dataset open and empty.
  bool Showing();
  void PaintEmptyDataInfo();
  // Text, else GridEmptyDataInfoDefaultText, else the language's "no records" text.
  String EffectiveText() const;

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  TFont* GetFont() const { return FFont.get(); }
  // Clears ParentFont (through the font's change notice).
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  // While ParentFont is on, takes the grid font's size, name and character set (not its colour or
  // style) without clearing ParentFont.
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
