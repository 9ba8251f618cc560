#include "kvlib/dbgrid/dbgridkv/Style.h"

#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/foundation/KvLibCore.h"

namespace {
TDBGridKvStyle* GlobalStyle = nullptr;
}

TDBGridKvStyle* DBGridKvDefaultStyle() { return GlobalStyle; }
void SetDBGridKvDefaultStyle(TDBGridKvStyle* Value) { GlobalStyle = Value; }

TDBGridKvStyle::TDBGridKvStyle(TComponent* AOwner)
    : TComponent(AOwner), FGrids(std::make_unique<TObjectListKv>(false)) {}

TDBGridKvStyle::~TDBGridKvStyle() {
  if (GlobalStyle == this) GlobalStyle = nullptr;
  // A grid still holding this style takes the global one (or none) instead.
  while (FGrids->GetCount() > 0) {
    auto* Grid = static_cast<TCustomDBGridKv*>(FGrids->GetItems(FGrids->GetCount() - 1));
    FGrids->Delete(FGrids->GetCount() - 1);
    if (Grid->GetStyle() == this) Grid->SetStyle(nullptr);
  }
}

void TDBGridKvStyle::AddChangeNotification(TCustomDBGridKv* Grid) {
  if (Grid && FGrids->IndexOf(Grid) < 0) FGrids->Add(Grid);
}

void TDBGridKvStyle::RemoveChangeNotification(TCustomDBGridKv* Grid) { FGrids->Remove(Grid); }

bool TDBGridKvStyle::GridInChangeNotification(TCustomDBGridKv* Grid) const { return FGrids->IndexOf(Grid) >= 0; }

Integer TDBGridKvStyle::GridCount() const { return FGrids->GetCount(); }

void TDBGridKvStyle::Changed() {
  for (Integer I = 0; I < FGrids->GetCount(); ++I) static_cast<TCustomDBGridKv*>(FGrids->GetItems(I))->DrawStyleChanged();
}

bool TDBGridKvStyle::DefaultIsDrawFocusRect() { return true; }

bool TDBGridKvStyle::GetIsDrawFocusRect() { return FIsDrawFocusRectStored ? FIsDrawFocusRect : DefaultIsDrawFocusRect(); }

void TDBGridKvStyle::SetIsDrawFocusRect(bool Value) {
  if (!FIsDrawFocusRectStored) {
    FIsDrawFocusRect = DefaultIsDrawFocusRect();
    FIsDrawFocusRectStored = true;
  }
  if (FIsDrawFocusRect == Value) return;
  FIsDrawFocusRect = Value;
  Changed();
}

TColor TDBGridKvStyle::GetSelectionColor() { return FSelectionColor == clDefault ? clHighlight : FSelectionColor; }
TColor TDBGridKvStyle::GetSelectionFontColor() {
  return FSelectionFontColor == clDefault ? clHighlightText : FSelectionFontColor;
}
TColor TDBGridKvStyle::GetSelectionInactiveColor() {
  return FSelectionInactiveColor == clDefault ? clBtnShadow : FSelectionInactiveColor;
}
Integer TDBGridKvStyle::GetDataCellHorzOffset(TCustomDBGridKv*, TColumnKv*) {
  return FDataCellHorzOffset < 0 ? 3 : FDataCellHorzOffset;
}

TTreeViewGlyphStyleKv TDBGridKvStyle::GetActualTreeGlyphStyle() {
  return ThemesEnabledKv() && !IsCustomStyleActiveKv() ? tvgsThemedKv : tvgsClassicKv;
}

void TDBGridKvStyle::SetSelectionColor(TColor Value) {
  if (FSelectionColor == Value) return;
  FSelectionColor = Value;
  Changed();
}
void TDBGridKvStyle::SetSelectionFontColor(TColor Value) {
  if (FSelectionFontColor == Value) return;
  FSelectionFontColor = Value;
  Changed();
}
void TDBGridKvStyle::SetLuminateSelection(bool Value) {
  if (FLuminateSelection == Value) return;
  FLuminateSelection = Value;
  Changed();
}
void TDBGridKvStyle::SetGradientEnabledInClassicTheme(bool Value) {
  if (FGradientEnabledInClassicTheme == Value) return;
  FGradientEnabledInClassicTheme = Value;
  Changed();
}
void TDBGridKvStyle::SetSortMarkerStyle(TSortMarkerStyleKv Value) {
  if (FSortMarkerStyle == Value) return;
  FSortMarkerStyle = Value;
  Changed();
}

PUBLISHED_DEF(TDBGridKvStyle) {
  PROP_RW(DataCellHorzOffset, GetDataCellHorzOffsetValue, SetDataCellHorzOffsetValue).Default(-1);
  PROP(DefaultSortMarkerStyle).Default(smstFrameKv);
  PROP(FinishLoadingStatusRenderDuration).Default(500);
  PROP(GradientEnabledInClassicTheme).Default(false);
  PROP(InTitleFilterButtonStyle).Default(ebsDropDownKv);
  PROP(IsDrawFocusRect).Stored(&TDBGridKvStyle::IsIsDrawFocusRectStored);
  PROP(LuminateSelection).Default(true);
  EVENT(OnGetSubtitleRowColor);
  PROP_RW(SelectionColor, GetSelectionColorValue, SetSelectionColor).Default(clDefault).Idents(&IdentToColor, &ColorToIdent);
  PROP_RW(SelectionFontColor, GetSelectionFontColorValue, SetSelectionFontColor)
      .Default(clDefault)
      .Idents(&IdentToColor, &ColorToIdent);
  PROP_RW(SelectionInactiveColor, GetSelectionInactiveColorValue, SetSelectionInactiveColor)
      .Default(clDefault)
      .Idents(&IdentToColor, &ColorToIdent);
  PROP(SortMarkerStyle).Default(smstDefaultKv);
  PROP(StartLoadingStatusRenderDuration).Default(300);
  PROP(ThemeTitleFillElement).Default(gtfeHeaderItemKv);
  PROP(TitleFinishColumnMovingAnimationTime).Default(150);
  PROP(TitleStartColumnMovingAnimationTime).Default(120);
}
