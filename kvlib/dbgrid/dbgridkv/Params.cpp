#include "kvlib/dbgrid/dbgridkv/Params.h"

#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"

namespace {

void Repaint(TCustomDBGridKv* Grid) {
  if (Grid) Grid->Invalidate();
}

// A font that follows the grid's while ParentFont is on.
void CopyGridFont(TCustomDBGridKv* Grid, TFont* Font, bool& Updating) {
  if (!Grid || Grid->GetFont() == Font) return;
  Updating = true;
  Font->Assign(Grid->GetFont());
  Updating = false;
}

}  // namespace

// ---- TDBGridLineParamsKv --------------------------------------------------------------------------

TDBGridLineParamsKv::TDBGridLineParamsKv(TCustomDBGridKv* AGrid) : TDBAxisGridLineParamsKv(AGrid), FGrid(AGrid) {}

void TDBGridLineParamsKv::Assign(TPersistent* Source) {
  TDBAxisGridLineParamsKv::Assign(Source);
  if (auto* S = dynamic_cast<TDBGridLineParamsKv*>(Source)) {
    if (S->FDataHorzLinesStored) SetDataHorzLines(S->FDataHorzLines);
    if (S->FDataVertLinesStored) SetDataVertLines(S->FDataVertLines);
    SetDataBoundaryColor(S->FDataBoundaryColor);
    SetGridBoundaries(S->FGridBoundaries);
    SetColorScheme(S->FColorScheme);
    SetVertEmptySpaceStyle(S->FVertEmptySpaceStyle);
    SetHorzEmptySpaceStyle(S->FHorzEmptySpaceStyle);
  }
}

bool TDBGridLineParamsKv::DefaultDataHorzLines() { return FGrid && FGrid->GetOptions().Contains(dgRowLines); }
bool TDBGridLineParamsKv::DefaultDataVertLines() { return FGrid && FGrid->GetOptions().Contains(dgColLines); }

TDBGridLinesColorSchemeKv TDBGridLineParamsKv::GetActualColorScheme() {
  if (FColorScheme != glcsDefaultKv) return FColorScheme;
  if (FGrid && FGrid->TitleParams() && FGrid->TitleParams()->GetActualFillStyle() == cfstThemedKv)
    return glcsThemedKv;
  if (ThemesEnabledKv() || (FGrid && FGrid->GetFlat())) return glcsFlatKv;
  return glcsClassicKv;
}

void TDBGridLineParamsKv::SetHorzEmptySpaceStyle(TDBGridHorzEmptySpaceStyleKv Value) {
  if (FHorzEmptySpaceStyle == Value) return;
  FHorzEmptySpaceStyle = Value;
  Repaint(FGrid);
}

PUBLISHED_DEF(TDBGridLineParamsKv) {
  PROP(DataBoundaryColor).Default(clDefault).Idents(&IdentToColor, &ColorToIdent);
  PROP(DataHorzLines).NoDefault().Stored(&TDBGridLineParamsKv::IsDataHorzLinesStored);
  PROP(DataHorzLinesStored).Stored(false);
  PROP(DataVertLines).NoDefault().Stored(&TDBGridLineParamsKv::IsDataVertLinesStored);
  PROP(DataVertLinesStored).Stored(false);
  PROP(GridBoundaries).Default(false);
  PROP(ColorScheme).Default(glcsDefaultKv);
  PROP(VertEmptySpaceStyle).Default(dessGradiendKv);
  PROP(HorzEmptySpaceStyle).Default(deshNonKv);
}

// ---- Stored-flag properties -----------------------------------------------------------------------
// Reading gives the value while the flag is set, else the default; writing sets the flag; setting
// the flag either way puts the default into the value.

#define DBGRIDKV_STORED_IMPL(Class, T, Name, DefaultExpr)                 \
  T Class::Get##Name() { return F##Name##Stored ? F##Name : (DefaultExpr); } \
  void Class::Set##Name(T Value) {                                         \
    if (F##Name##Stored && F##Name == Value) return;                       \
    F##Name##Stored = true;                                                \
    F##Name = Value;                                                       \
    Repaint(FGrid);                                                        \
  }                                                                        \
  void Class::Set##Name##Stored(bool Value) {                              \
    if (F##Name##Stored == Value) return;                                  \
    F##Name = (DefaultExpr);                                               \
    F##Name##Stored = Value;                                               \
    Repaint(FGrid);                                                        \
  }

// ---- TDBGridTitleParamsKv -------------------------------------------------------------------------

TDBGridTitleParamsKv::TDBGridTitleParamsKv(TCustomDBGridKv* AGrid) : FFont(std::make_unique<TFont>()), FGrid(AGrid) {
  CopyGridFont(FGrid, FFont.get(), FFontUpdating);
  FFont->SetOnChange({this, &TDBGridTitleParamsKv::FontChanged});
}

TDBGridTitleParamsKv::~TDBGridTitleParamsKv() = default;

TPersistent* TDBGridTitleParamsKv::GetOwner() { return FGrid; }

void TDBGridTitleParamsKv::FontChanged(TObject*) {
  if (FFontUpdating) return;
  FParentFont = false;
  if (FGrid) FGrid->LayoutChanged();
}

TFont* TDBGridTitleParamsKv::GetFont() {
  if (FParentFont) CopyGridFont(FGrid, FFont.get(), FFontUpdating);
  return FFont.get();
}

void TDBGridTitleParamsKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  GetFont();
  Repaint(FGrid);
}

void TDBGridTitleParamsKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDBGridTitleParamsKv*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  FBorderInFillStyle = S->FBorderInFillStyle;
  if (S->FColorStored) SetColor(S->FColor);
  FFillStyle = S->FFillStyle;
  if (!S->FParentFont) SetFont(S->FFont.get());
  FHorzLineColor = S->FHorzLineColor;
  if (S->FHorzLinesStored) SetHorzLines(S->FHorzLines);
  SetImages(S->GetImages());
  FMultiTitle = S->FMultiTitle;
  SetParentFont(S->FParentFont);
  SetPopupMenu(S->GetPopupMenu());
  FRowHeight = S->FRowHeight;
  FRowLines = S->FRowLines;
  if (S->FSecondColorStored) SetSecondColor(S->FSecondColor);
  if (S->FSortMarkerStyleStored) SetSortMarkerStyle(S->FSortMarkerStyle);
  FVertLineColor = S->FVertLineColor;
  if (S->FVertLinesStored) SetVertLines(S->FVertLines);
  FVTitleMargin = S->FVTitleMargin;
  if (FGrid) FGrid->LayoutChanged();
}

DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, TColor, Color, FGrid ? FGrid->GetFixedColor() : clBtnFace)
DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, bool, HorzLines, FGrid && FGrid->GetOptions().Contains(dgRowLines))
DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, TColor, SecondColor, DefaultSecondColor())
DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, TSortMarkerStyleKv, SortMarkerStyle, smstDefaultKv)
DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, bool, VertLines, FGrid && FGrid->GetOptions().Contains(dgColLines))

TColor TDBGridTitleParamsKv::DefaultSecondColor() { return FGrid ? FGrid->GetColor() : clWindow; }
TColor TDBGridTitleParamsKv::DefaultHorzLineColor() { return FGrid ? FGrid->GetGridLineParams()->GetDarkColor() : clGray; }
TColor TDBGridTitleParamsKv::DefaultVertLineColor() { return DefaultHorzLineColor(); }
TColor TDBGridTitleParamsKv::GetHorzLineColor() {
  return FHorzLineColor == clDefault ? DefaultHorzLineColor() : FHorzLineColor;
}
TColor TDBGridTitleParamsKv::GetVertLineColor() {
  return FVertLineColor == clDefault ? DefaultVertLineColor() : FVertLineColor;
}
TGridCellFillStyleKv TDBGridTitleParamsKv::GetActualFillStyle() { return FFillStyle; }

TCustomImageList* TDBGridTitleParamsKv::GetImages() const { return FImages; }
void TDBGridTitleParamsKv::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  FImages = Value;
  if (FGrid) FGrid->LayoutChanged();
}
TPopupMenu* TDBGridTitleParamsKv::GetPopupMenu() const { return FPopupMenu; }
void TDBGridTitleParamsKv::SetPopupMenu(TPopupMenu* Value) { FPopupMenu = Value; }

PUBLISHED_DEF(TDBGridTitleParamsKv) {
  PROP(BorderInFillStyle).Default(false);
  PROP(Color).NoDefault().Stored(&TDBGridTitleParamsKv::GetColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(ColorStored).Stored(false);
  PROP(FillStyle).Default(cfstDefaultKv);
  PROP(Font).Stored(&TDBGridTitleParamsKv::IsFontStored);
  PROP(HorzLineColor).Stored(&TDBGridTitleParamsKv::IsHorzLineColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(HorzLines).NoDefault().Stored(&TDBGridTitleParamsKv::GetHorzLinesStored);
  PROP(HorzLinesStored).Stored(false);
  PROP(Images);
  PROP(MultiTitle).Default(false);
  PROP(ParentFont).Default(true);
  PROP(PopupMenu);
  PROP(RowHeight).Default(0);
  PROP(RowLines).Default(0);
  PROP(SecondColor).NoDefault().Stored(&TDBGridTitleParamsKv::GetSecondColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(SecondColorStored).Stored(false);
  PROP(SortMarkerStyle).NoDefault().Stored(&TDBGridTitleParamsKv::GetSortMarkerStyleStored);
  PROP(SortMarkerStyleStored).Stored(false);
  PROP(VertLineColor).Stored(&TDBGridTitleParamsKv::IsVertLineColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(VertLines).NoDefault().Stored(&TDBGridTitleParamsKv::GetVertLinesStored);
  PROP(VertLinesStored).Stored(false);
  PROP(VTitleMargin).Default(10);
}

// ---- TDBGridIndicatorParamsKv ---------------------------------------------------------------------

TDBGridIndicatorParamsKv::TDBGridIndicatorParamsKv(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}

TPersistent* TDBGridIndicatorParamsKv::GetOwner() { return FGrid; }

void TDBGridIndicatorParamsKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDBGridIndicatorParamsKv*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  if (S->FColorStored) SetColor(S->FColor);
  FFillStyle = S->FFillStyle;
  FHorzLineColor = S->FHorzLineColor;
  if (S->FHorzLinesStored) SetHorzLines(S->FHorzLines);
  FRecNoShowStep = S->FRecNoShowStep;
  FVertLineColor = S->FVertLineColor;
  if (S->FVertLinesStored) SetVertLines(S->FVertLines);
  Repaint(FGrid);
}

DBGRIDKV_STORED_IMPL(TDBGridIndicatorParamsKv, TColor, Color, FGrid ? FGrid->GetFixedColor() : clBtnFace)
DBGRIDKV_STORED_IMPL(TDBGridIndicatorParamsKv, bool, HorzLines, FGrid && FGrid->GetOptions().Contains(dgRowLines))
DBGRIDKV_STORED_IMPL(TDBGridIndicatorParamsKv, bool, VertLines, FGrid && FGrid->GetOptions().Contains(dgColLines))

TColor TDBGridIndicatorParamsKv::DefaultHorzLineColor() {
  return FGrid ? FGrid->GetGridLineParams()->GetDarkColor() : clGray;
}
TColor TDBGridIndicatorParamsKv::DefaultVertLineColor() { return DefaultHorzLineColor(); }
TColor TDBGridIndicatorParamsKv::GetHorzLineColor() {
  return FHorzLineColor == clDefault ? DefaultHorzLineColor() : FHorzLineColor;
}
TColor TDBGridIndicatorParamsKv::GetVertLineColor() {
  return FVertLineColor == clDefault ? DefaultVertLineColor() : FVertLineColor;
}
TGridCellFillStyleKv TDBGridIndicatorParamsKv::GetActualFillStyle() { return FFillStyle; }

PUBLISHED_DEF(TDBGridIndicatorParamsKv) {
  PROP(Color).NoDefault().Stored(&TDBGridIndicatorParamsKv::GetColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(ColorStored).Stored(false);
  PROP(FillStyle).Default(cfstDefaultKv);
  PROP(HorzLineColor).Stored(&TDBGridIndicatorParamsKv::IsHorzLineColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(HorzLines).NoDefault().Stored(&TDBGridIndicatorParamsKv::GetHorzLinesStored);
  PROP(HorzLinesStored).Stored(false);
  PROP(RecNoShowStep).Default(1);
  PROP(VertLineColor).Stored(&TDBGridIndicatorParamsKv::IsVertLineColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(VertLines).NoDefault().Stored(&TDBGridIndicatorParamsKv::GetVertLinesStored);
  PROP(VertLinesStored).Stored(false);
}

// ---- TDBGridFooterParamsKv ------------------------------------------------------------------------

TDBGridFooterParamsKv::TDBGridFooterParamsKv(TCustomDBGridKv* AGrid)
    : FFont(std::make_unique<TFont>()), FGrid(AGrid) {
  CopyGridFont(FGrid, FFont.get(), FFontUpdating);
  FFont->SetOnChange({this, &TDBGridFooterParamsKv::FontChanged});
}

TDBGridFooterParamsKv::~TDBGridFooterParamsKv() = default;

TPersistent* TDBGridFooterParamsKv::GetOwner() { return FGrid; }

void TDBGridFooterParamsKv::FontChanged(TObject*) {
  if (FFontUpdating) return;
  FParentFont = false;
  if (FGrid) FGrid->LayoutChanged();
}

TFont* TDBGridFooterParamsKv::GetFont() {
  if (FParentFont) CopyGridFont(FGrid, FFont.get(), FFontUpdating);
  return FFont.get();
}

void TDBGridFooterParamsKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  GetFont();
  Repaint(FGrid);
}

void TDBGridFooterParamsKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDBGridFooterParamsKv*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  FColor = S->FColor;
  FFillStyle = S->FFillStyle;
  if (!S->FParentFont) SetFont(S->FFont.get());
  FHorzLineColor = S->FHorzLineColor;
  if (S->FHorzLinesStored) SetHorzLines(S->FHorzLines);
  SetParentFont(S->FParentFont);
  FRowHeight = S->FRowHeight;
  FRowLines = S->FRowLines;
  FVertLineColor = S->FVertLineColor;
  if (S->FVertLinesStored) SetVertLines(S->FVertLines);
  if (FGrid) FGrid->LayoutChanged();
}

DBGRIDKV_STORED_IMPL(TDBGridFooterParamsKv, bool, HorzLines, FGrid && FGrid->GetOptions().Contains(dgRowLines))
DBGRIDKV_STORED_IMPL(TDBGridFooterParamsKv, bool, VertLines, FGrid && FGrid->GetOptions().Contains(dgColLines))

TColor TDBGridFooterParamsKv::GetColor() { return FColor == clDefault ? (FGrid ? FGrid->GetColor() : clWindow) : FColor; }
void TDBGridFooterParamsKv::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Repaint(FGrid);
}
TColor TDBGridFooterParamsKv::DefaultHorzLineColor() {
  return FGrid ? FGrid->GetGridLineParams()->GetDarkColor() : clGray;
}
TColor TDBGridFooterParamsKv::DefaultVertLineColor() { return DefaultHorzLineColor(); }
TColor TDBGridFooterParamsKv::GetHorzLineColor() {
  return FHorzLineColor == clDefault ? DefaultHorzLineColor() : FHorzLineColor;
}
TColor TDBGridFooterParamsKv::GetVertLineColor() {
  return FVertLineColor == clDefault ? DefaultVertLineColor() : FVertLineColor;
}
TGridCellFillStyleKv TDBGridFooterParamsKv::GetActualFillStyle() { return FFillStyle; }

PUBLISHED_DEF(TDBGridFooterParamsKv) {
  PROP(Color).Stored(&TDBGridFooterParamsKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(FillStyle).Default(cfstDefaultKv);
  PROP(Font).Stored(&TDBGridFooterParamsKv::IsFontStored);
  PROP(HorzLineColor).Stored(&TDBGridFooterParamsKv::IsHorzLineColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(HorzLines).NoDefault().Stored(&TDBGridFooterParamsKv::GetHorzLinesStored);
  PROP(HorzLinesStored).Stored(false);
  PROP(ParentFont).Default(true);
  PROP(RowHeight).Default(0);
  PROP(RowLines).Default(0);
  PROP(VertLineColor).Stored(&TDBGridFooterParamsKv::IsVertLineColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(VertLines).NoDefault().Stored(&TDBGridFooterParamsKv::GetVertLinesStored);
  PROP(VertLinesStored).Stored(false);
}

#undef DBGRIDKV_STORED_IMPL

// ---- TGridTreeViewParamsKv ------------------------------------------------------------------------

TPersistent* TGridTreeViewParamsKv::GetOwner() { return FGrid; }

void TGridTreeViewParamsKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TGridTreeViewParamsKv*>(Source)) {
    FGlyphStyle = S->FGlyphStyle;
    FShowTreeLines = S->FShowTreeLines;
    Repaint(FGrid);
    return;
  }
  TPersistent::Assign(Source);
}

void TGridTreeViewParamsKv::SetGlyphStyle(TTreeViewGlyphStyleKv Value) {
  FGlyphStyle = Value;
  Repaint(FGrid);
}

void TGridTreeViewParamsKv::SetShowTreeLines(bool Value) {
  FShowTreeLines = Value;
  Repaint(FGrid);
}

PUBLISHED_DEF(TGridTreeViewParamsKv) {
  PROP(GlyphStyle).Default(tvgsDefaultKv);
  PROP(ShowTreeLines).Default(true);
}

// ---- TDBGridBackgroundDataKv ----------------------------------------------------------------------

TDBGridBackgroundDataKv::TDBGridBackgroundDataKv(TCustomDBGridKv* AGrid) : TGridBackgroundDataKv(AGrid) {}

void TDBGridBackgroundDataKv::Assign(TPersistent* Source) {
  TGridBackgroundDataKv::Assign(Source);
  if (auto* S = dynamic_cast<TDBGridBackgroundDataKv*>(Source)) {
    FExcludeIndicator = S->FExcludeIndicator;
    FExcludeTitle = S->FExcludeTitle;
    FExcludeFooter = S->FExcludeFooter;
  }
}

PUBLISHED_DEF(TDBGridBackgroundDataKv) {
  PROP(ExcludeTitle).Default(false);
  PROP(ExcludeIndicator).Default(false);
  PROP(ExcludeFooter).Default(false);
}

// ---- TDBGridKvIndicatorTitle ----------------------------------------------------------------------

TDBGridKvIndicatorTitle::TDBGridKvIndicatorTitle(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}
TDBGridKvIndicatorTitle::~TDBGridKvIndicatorTitle() = default;

TPersistent* TDBGridKvIndicatorTitle::GetOwner() { return FGrid; }

void TDBGridKvIndicatorTitle::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TDBGridKvIndicatorTitle*>(Source)) {
    SetDropdownMenu(S->GetDropdownMenu());
    SetShowDropDownSign(S->FShowDropDownSign);
    FTitleButton = S->FTitleButton;
    FUseGlobalMenu = S->FUseGlobalMenu;
    return;
  }
  TPersistent::Assign(Source);
}

TPopupMenu* TDBGridKvIndicatorTitle::GetDropdownMenu() const { return FDropdownMenu; }
void TDBGridKvIndicatorTitle::SetDropdownMenu(TPopupMenu* Value) { FDropdownMenu = Value; }

void TDBGridKvIndicatorTitle::SetShowDropDownSign(bool Value) {
  if (FShowDropDownSign == Value) return;
  FShowDropDownSign = Value;
  if (FGrid) FGrid->InvalidateCell(0, 0);
}

PUBLISHED_DEF(TDBGridKvIndicatorTitle) {
  PROP(DropdownMenu);
  PROP(ShowDropDownSign).Default(false);
  PROP(TitleButton).Default(false);
  PROP(UseGlobalMenu).Default(true);
}

// ---- TDBGridKvPopupMenuParams ---------------------------------------------------------------------

TPersistent* TDBGridKvPopupMenuParams::GetOwner() { return FGrid; }

void TDBGridKvPopupMenuParams::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TDBGridKvPopupMenuParams*>(Source)) {
    FUseGlobalMenu = S->FUseGlobalMenu;
    FUseIndicatorMenu = S->FUseIndicatorMenu;
    FBuildMenuOnPopup = S->FBuildMenuOnPopup;
    return;
  }
  TPersistent::Assign(Source);
}

PUBLISHED_DEF(TDBGridKvPopupMenuParams) {
  PROP(BuildMenuOnPopup).Default(false);
  PROP(UseGlobalMenu).Default(false);
  PROP(UseIndicatorMenu).Default(false);
}

// ---- TDBGridDrawTitleCellParamsKv, TGridHighlightTextParamsKv -------------------------------------

TDBGridDrawTitleCellParamsKv::TDBGridDrawTitleCellParamsKv() : FFont(std::make_unique<TFont>()) {}
TDBGridDrawTitleCellParamsKv::~TDBGridDrawTitleCellParamsKv() = default;

TGridHighlightTextParamsKv::TGridHighlightTextParamsKv() : FColumnsList(std::make_unique<TColumnsKvList>()) {}
TGridHighlightTextParamsKv::~TGridHighlightTextParamsKv() = default;

void TGridHighlightTextParamsKv::SetColumnsList(TColumnsKvList* List) {
  FColumnsList->Clear();
  for (Integer I = 0; List && I < List->Count(); ++I) FColumnsList->Add(List->GetColumn(I));
}
