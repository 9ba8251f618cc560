#pragma once
// TSTDBGridKvFilter: the grid's filter-row settings (STFilter): where the filters show (a row under
// the titles or buttons inside them), their look, and whether they apply at once.

#include <memory>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "kvlib/dbgrid/dbgridkv/GridOptions.h"
#include "kvlib/foundation/ButtonsKv.h"

class TCustomDBGridKv;

class TSTDBGridKvFilter : public TPersistent {
  DECLARE_CLASS(TSTDBGridKvFilter, TPersistent)
 public:
  explicit TSTDBGridKvFilter(TCustomDBGridKv* AGrid);
  ~TSTDBGridKvFilter() override;
  // From another grid filter: Visible and Local.
  void Assign(TPersistent* Source) override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TFont* DefaultFont();
  // The set colour; clDefault: the window colour 8/255 of the way towards the grid's FixedColor.
  virtual TColor GetColor();
  // The set colour; clDefault: the dark colour of the grid's lines.
  virtual TColor GetHorzLineColor();
  virtual TColor GetVertLineColor();

  // Update brackets: while open, the grid leaves filter editing as it is.
  void BeginUpdate() { ++FUpateCount; }
  void EndUpdate() {
    if (FUpateCount > 0) --FUpateCount;
  }
  Integer GetUpdateCount() const { return FUpateCount; }

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  void SetColor(TColor Value);
  bool GetDataSetFilterEventNeeded() const { return FDataSetFilterEventNeeded; }
  void SetDataSetFilterEventNeeded(bool Value);
  // No column has a condition (relations alone do not count).
  bool IsEmpty();
  // The filter row's height for its font, lines and extra height.
  Integer RowFullRowHeight();
  // The filter editor's button height for the row height (see the grid's in-place editor).
  void UpdateInplaceEditorButtonHeight();
  TEditButtonDrawBackTimeKv GetFilterButtonDrawBackTime();
  void SetFilterButtonDrawBackTime(TEditButtonDrawBackTimeKv Value);
  bool GetFilterButtonDrawBackTimeStored() const { return FFilterButtonDrawBackTimeStored; }
  void SetFilterButtonDrawBackTimeStored(bool Value);
  TDBGridFilterButtonDrawTimeKv GetFilterButtonDrawTime() const { return FFilterButtonDrawTime; }
  void SetFilterButtonDrawTime(TDBGridFilterButtonDrawTimeKv Value);
  // The grid's font while ParentFont is on.
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  void SetHorzLineColor(TColor Value);
  Integer GetInplaceEditorButtonHeight() const { return FInplaceEditorButtonHeight; }
  void SetInplaceEditorButtonHeight(Integer Value) { FInplaceEditorButtonHeight = Value; }
  // Local while not set explicitly.
  bool GetInstantApply() const { return FIsInstantApplyStored ? FInstantApply : FLocal; }
  void SetInstantApply(bool Value);
  bool IsInstantApplyStored() const { return FIsInstantApplyStored; }
  bool GetLocal() const { return FLocal; }
  void SetLocal(bool Value) { FLocal = Value; }
  TSTFilterLocationKv GetLocation() const { return FLocation; }
  void SetLocation(TSTFilterLocationKv Value);
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value);
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer Value);
  void SetVertLineColor(TColor Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);

  PUBLISHED_DECL(TSTDBGridKvFilter);

 protected:
  TPersistent* GetOwner() override;

 private:
  void FontChanged(TObject* Sender);
  void Relayout();

  // The stored colours as set (clDefault included), for the property table.
  TColor GetStoredColor() const { return FColor; }
  TColor GetStoredHorzLineColor() const { return FHorzLineColor; }
  TColor GetStoredVertLineColor() const { return FVertLineColor; }

  TColor FColor = clDefault;
  bool FDataSetFilterEventNeeded = false;
  TEditButtonDrawBackTimeKv FFilterButtonDrawBackTime = edbtAlwaysKv;
  bool FFilterButtonDrawBackTimeStored = false;
  TDBGridFilterButtonDrawTimeKv FFilterButtonDrawTime = fbdtAlwaysKv;
  std::unique_ptr<TFont> FFont;
  TCustomDBGridKv* FGrid;
  TColor FHorzLineColor = clDefault;
  Integer FInplaceEditorButtonHeight = 0;
  bool FInstantApply = false;
  bool FIsInstantApplyStored = false;
  bool FLocal = false;
  TSTFilterLocationKv FLocation = stflUnderTitleFilterKv;
  bool FParentFont = true;
  Integer FRowHeight = 0;
  Integer FRowLines = 0;
  Integer FUpateCount = 0;  // spelled so
  TColor FVertLineColor = clDefault;
  bool FVisible = false;
  bool FFontUpdating = false;
};
