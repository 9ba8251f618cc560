/*
 * Holds the settings of a data grid's lines, titles, indicator, footers, tree signs, background,
 * menus and cell buttons as small persistent objects. Many of them point back to the grid: a
 * setter stores the new value and, if it differs, asks that grid for a repaint or a new layout.
 * Settings left at their default are worked out on reading, from the grid's options, colours, font
 * and style, so they follow later changes there. Assign copies plain fields directly and uses
 * setters where a link, a flag or a handler has to be kept right. The published tables say what is
 * streamed.
 */
#include "kvlib/dbgrid/dbgridkv/Params.h"

#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/RowLayout.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"

namespace paramskv {

// The change effects of the parameter tables.
void Repaint(TCustomDBGridKv* Grid) {
  // Parameters may exist without a grid; a change then just updates the field.
  if (Grid) Grid->Invalidate();
}

void Relayout(TCustomDBGridKv* Grid) {
  // For changes that can alter row heights or positions, where a repaint alone would draw with the
  // old measures.
  if (Grid) Grid->LayoutChanged();
}

// Title lines count in the title heights only when the titles have several levels.
void LinesChanged(TCustomDBGridKv* Grid) {
  // Without a grid there is no title mode to ask for.
  if (!Grid) return;
  if (Grid->IsUseMultiTitle())
    Grid->LayoutChanged();
  else
    Grid->Invalidate();
}

// Without a grid an option counts as off, so the line defaults built on it are false. The enum
// type of the option picks the set that is searched: the base grid options here, the Kv options in
// the overload below.
bool HasOption(TCustomDBGridKv* Grid, TDBGridOption Option) { return Grid && Grid->GetOptions().Contains(Option); }
bool HasOption(TCustomDBGridKv* Grid, TDBGridKvOption Option) { return Grid && Grid->GetOptionsKv().Contains(Option); }

// clDefault line colours of titles, indicator and footers are the grid lines' dark colour.
TColor DarkLineColor(TCustomDBGridKv* Grid) { return Grid ? Grid->GetGridLineParams()->GetDarkColor() : clGray; }

// clDefault is a marker that stays in the field and is replaced at reading time. A field holding
// clRed gives clRed whatever the grid does; one holding clDefault gives the grid's colour of that
// moment.
TColor SetOrDefault(TColor Value, TColor Default) { return Value == clDefault ? Default : Value; }

// Sets a flag for its own lifetime.
class TFlagScope {
 public:
  // The end of the scope writes false rather than the earlier value, so two scopes on one flag
  // must not be nested: the inner one would clear the flag for the outer.
  explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  // A copy would clear the flag at its own end, while the first scope still needs it.
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  // Held by reference, so the flag has to outlive the scope.
  bool& FFlag;
};

// Stores Value and answers whether it changed.
template <class T>
bool Store(T& Field, T Value) {
  // The false answer is what keeps the setters quiet: they run their change effect just after a
  // true one, so writing the value already held costs no repaint or layout.
  if (Field == Value) return false;
  Field = Value;
  return true;
}

// The fill of fixed cells. Is3D is dghFixed3D (titles, indicator) or dghFooter3D (footers). A
// themed fill needs themes only in the titles; a gradient needs themes or the style's leave to
// draw gradients in the classic look.
TGridCellFillStyleKv ActualFillStyle(TCustomDBGridKv* Grid, TGridCellFillStyleKv Style, bool Is3D, bool Title) {
  // Asked for once, so that the tests below work on the same answer.
  bool Themes = ThemesEnabledKv();
  // The default is settled here and returns early. Without the 3D option or without themes it is
  // solid; with both, a flat grid gets the gradient and any other the themed fill. The gradient
  // needs no further test, since themes are on at that point.
  if (Style == cfstDefaultKv) {
    if (!Is3D || !Themes) return cfstSolidKv;
    return Grid && Grid->GetFlat() ? cfstGradientKv : cfstThemedKv;
  }
  // This step has to come before the gradient test, because its result may be lowered again. Take
  // a 3D title set to cfstThemedKv with themes off: it becomes cfstGradientKv here, and
  // cfstSolidKv below if the style does not allow gradients in the classic look. With Title false,
  // cfstThemedKv is returned as it is.
  if (Title && Style == cfstThemedKv && !Themes) Style = Is3D ? cfstGradientKv : cfstSolidKv;
  // A missing grid or style counts as no leave, so without themes a gradient then ends as solid.
  bool GradientAllowed = Themes || (Grid && Grid->GetStyle() && Grid->GetStyle()->GetGradientEnabledInClassicTheme());
  if (Style == cfstGradientKv && !GradientAllowed) Style = cfstSolidKv;
  return Style;
}

}  // namespace paramskv

// ---- TDBGridLineParamsKv --------------------------------------------------------------------------

TDBGridLineParamsKv::TDBGridLineParamsKv(TCustomDBGridKv* AGrid) : TDBAxisGridLineParamsKv(AGrid), FGrid(AGrid) {}

// The base class copies its share first. The line switches go over when the source has a value of
// its own; otherwise this object keeps what it had, be that an own value or the default. Going
// through the setters lets the grid react to what really changed.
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

// Read from the options at the time of the call, so switching dgRowLines in the grid changes the
// horizontal data lines for as long as no own value is stored.
bool TDBGridLineParamsKv::DefaultDataHorzLines() { return paramskv::HasOption(FGrid, dgRowLines); }
bool TDBGridLineParamsKv::DefaultDataVertLines() { return paramskv::HasOption(FGrid, dgColLines); }

// Settles the scheme in order of precedence: the explicit setting, then the titles' resolved fill,
// then themes or a flat grid, and last the classic look.
TDBGridLinesColorSchemeKv TDBGridLineParamsKv::GetActualColorScheme() {
  if (FColorScheme != glcsDefaultKv) return FColorScheme;
  // Asks for the resolved fill and not the set one, as cfstThemedKv falls back to another fill in
  // titles when themes are off. With themes on, 3D titles and the default fill, a grid that is not
  // flat gives glcsThemedKv; a flat one has gradient titles and goes on to glcsFlatKv.
  if (FGrid && FGrid->TitleParams() && FGrid->TitleParams()->GetActualFillStyle() == cfstThemedKv)
    return glcsThemedKv;
  if (ThemesEnabledKv() || (FGrid && FGrid->GetFlat())) return glcsFlatKv;
  return glcsClassicKv;
}

// An explicit colour wins. Otherwise the choice depends on how the footers look: flat footers in
// the window colour take the bright line colour, anything else the dark one.
TColor TDBGridLineParamsKv::GetVertAreaContraVertColor() {
  if (FVertAreaContraVertColor != clDefault) return FVertAreaContraVertColor;
  // GetColor has already replaced clDefault by the grid's colour, so footers left at their default
  // pass this test when the grid itself is clWindow.
  if (FGrid && FGrid->FooterParams() && !paramskv::HasOption(FGrid, dghFooter3D) &&
      FGrid->FooterParams()->GetColor() == clWindow)
    return GetBrightColor();
  return GetDarkColor();
}

void TDBGridLineParamsKv::SetGridBoundaries(bool Value) {
  // Compared before the base setter runs, as the field holds the new value afterwards and the
  // difference would be lost.
  bool Changed = FGridBoundaries != Value;
  TDBAxisGridLineParamsKv::SetGridBoundaries(Value);
  // The base grid's options depend on this setting, so they are brought into line after the field
  // is set.
  if (Changed && FGrid) FGrid->SyncBaseGridOptions();
}

// Keeps the dghExtendVertLines option in step with the style. Leaving dessNonKv switches the
// option on, going to dessNonKv switches it off, and a change between two other styles leaves it
// alone.
void TDBGridLineParamsKv::SetVertEmptySpaceStyle(TDrawEmptySpaceStyle Value) {
  if (FVertEmptySpaceStyle == Value) return;
  // Saved because the direction of the change decides about the option, and the base setter
  // replaces the field.
  TDrawEmptySpaceStyle Old = FVertEmptySpaceStyle;
  TDBAxisGridLineParamsKv::SetVertEmptySpaceStyle(Value);
  // Without a grid there is no option to keep in step.
  if (!FGrid) return;
  TDBGridKvOptions Options = FGrid->GetOptionsKv();
  // Equal values have returned above, so when the old style was dessNonKv the new one is certainly
  // another.
  if (Old == dessNonKv)
    Options << dghExtendVertLines;
  else if (Value == dessNonKv)
    Options >> dghExtendVertLines;
  FGrid->SetOptionsKv(Options);
  // SetOptionsKv does nothing when the option was already right; the base option follows anyway.
  FGrid->SyncBaseGridOptions();
  // A change between two styles other than dessNonKv leaves the option as it was, yet the empty
  // space looks different, so the repaint is asked for here.
  FGrid->Invalidate();
}

// No grid option is tied to the horizontal style, so a repaint is enough, unlike the vertical one.
void TDBGridLineParamsKv::SetHorzEmptySpaceStyle(TDBGridHorzEmptySpaceStyleKv Value) {
  if (paramskv::Store(FHorzEmptySpaceStyle, Value)) paramskv::Repaint(FGrid);
}

// A property equal to its Default is left out of the stream, so a default given here has to match
// the field's starting value; changing one without the other makes saved forms load with a
// different setting.
PUBLISHED_DEF(TDBGridLineParamsKv) {
  PROP(DataBoundaryColor).Default(clDefault).Idents(&IdentToColor, &ColorToIdent);
  // Whether the switch is streamed depends on its flag and not on its value, because the default
  // moves with the grid's options. An own value equal to today's default still has to be written.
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
// Reading gives the value while the flag is set, else Default<Name>(); writing an equal value to
// a set flag does nothing, any other write sets the flag; setting the flag either way puts the
// default into the value. Effect is the property's change effect.

#define DBGRIDKV_STORED_IMPL(Class, T, Name, Effect)                           \
  T Class::Get##Name() { return F##Name##Stored ? F##Name : Default##Name(); } \
  void Class::Set##Name(T Value) {                                             \
    if (F##Name##Stored && F##Name == Value) return;                           \
    F##Name##Stored = true;                                                    \
    F##Name = Value;                                                           \
    Effect(FGrid);                                                             \
  }                                                                            \
  void Class::Set##Name##Stored(bool Value) {                                  \
    if (F##Name##Stored == Value) return;                                      \
    F##Name##Stored = Value;                                                   \
    F##Name = Default##Name();                                                 \
    Effect(FGrid);                                                             \
  }

// ---- TDBGridTitleParamsKv -------------------------------------------------------------------------

TDBGridTitleParamsKv::TDBGridTitleParamsKv(TCustomDBGridKv* AGrid) : FFont(std::make_unique<TFont>()), FGrid(AGrid) {
  // The first copy of the grid's font is made before the handler is attached, so building the
  // object raises no FontChanged. The grid must already have its font when it creates these
  // parameters.
  RefreshDefaultFont();
  FFont->SetOnChange({this, &TDBGridTitleParamsKv::FontChanged});
}

TDBGridTitleParamsKv::~TDBGridTitleParamsKv() = default;

TPersistent* TDBGridTitleParamsKv::GetOwner() { return FGrid; }

// Pulls the grid's font into the own one while ParentFont holds. It is called on reading, so a
// change of the grid's font arrives with the next GetFont and needs no notice.
void TDBGridTitleParamsKv::RefreshDefaultFont() {
  // The last test guards against copying the font onto itself.
  if (!FParentFont || !FGrid || FGrid->GetFont() == FFont.get()) return;
  // Assign fires FontChanged. Without the flag the copy would look like a font chosen by the user
  // and switch ParentFont off. The scope clears the flag even when Assign throws.
  paramskv::TFlagScope Copying(FFontUpdating);
  FFont->Assign(FGrid->GetFont());
}

// Called for changes made straight on the font object as well, for example to its size. Such a
// change ends ParentFont, so the next GetFont no longer overwrites it with the grid's font.
void TDBGridTitleParamsKv::FontChanged(TObject*) {
  if (FFontUpdating) return;
  // A font the grid puts in itself (loading, propagating its own font) keeps ParentFont.
  if (FGrid && !FGrid->GetLoading() && !FGrid->FSelfChangingTitleFont) FParentFont = false;
  // The title font matters to the layout just while titles are shown.
  if (paramskv::HasOption(FGrid, dgTitles)) FGrid->LayoutChanged();
}

// Hands out the own font object, refreshed first. A caller that edits it ends up in FontChanged,
// so reading is harmless but writing through the pointer gives up ParentFont.
TFont* TDBGridTitleParamsKv::GetFont() {
  // While a form loads, a streamed font may come before the ParentFont that keeps it.
  if (!FGrid || !FGrid->GetLoading()) RefreshDefaultFont();
  return FFont.get();
}

// Switching on replaces the own font by the grid's at once. Switching off keeps the present font
// as the starting point, because RefreshDefaultFont then returns without copying.
void TDBGridTitleParamsKv::SetParentFont(bool Value) {
  if (!paramskv::Store(FParentFont, Value)) return;
  RefreshDefaultFont();
  paramskv::Repaint(FGrid);
}

// Plain fields are written directly and the single Relayout at the end covers them. Setters are
// used where more than the value counts: stored flags, fonts, image links and free notifications.
void TDBGridTitleParamsKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDBGridTitleParamsKv*>(Source);
  // A source of another class is left to TPersistent::Assign, and nothing here is changed.
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  FBorderInFillStyle = S->FBorderInFillStyle;
  // The source's field is meaningful just while its flag is set; copying it regardless would turn
  // a default that follows the grid into a fixed colour.
  if (S->FColorStored) SetColor(S->FColor);
  FFillStyle = S->FFillStyle;
  // The font goes before ParentFont. If the source follows its grid, its font is not copied at
  // all, and SetParentFont(true) below takes the font of this grid instead.
  if (!S->FParentFont) SetFont(S->FFont.get());
  FHorzLineColor = S->FHorzLineColor;
  if (S->FHorzLinesStored) SetHorzLines(S->FHorzLines);
  // Through the setter, as the change link has to move from the old image list to the new one.
  SetImages(S->GetImages());
  FMultiTitle = S->FMultiTitle;
  // FontChanged leaves ParentFont alone while the grid loads, so the flag is set explicitly and
  // not left to the font copy above.
  SetParentFont(S->FParentFont);
  SetPopupMenu(S->GetPopupMenu());
  FRowHeight = S->FRowHeight;
  FRowLines = S->FRowLines;
  if (S->FSecondColorStored) SetSecondColor(S->FSecondColor);
  if (S->FSortMarkerStyleStored) SetSortMarkerStyle(S->FSortMarkerStyle);
  FVertLineColor = S->FVertLineColor;
  if (S->FVertLinesStored) SetVertLines(S->FVertLines);
  FVTitleMargin = S->FVTitleMargin;
  paramskv::Relayout(FGrid);
}

// Titles that have no own colour look like the grid's other fixed cells; clBtnFace stands in when
// there is no grid.
TColor TDBGridTitleParamsKv::DefaultColor() { return FGrid ? FGrid->GetFixedColor() : clBtnFace; }
bool TDBGridTitleParamsKv::DefaultHorzLines() { return paramskv::HasOption(FGrid, dgRowLines); }
bool TDBGridTitleParamsKv::DefaultVertLines() { return paramskv::HasOption(FGrid, dgColLines); }
// The default marker comes from the style the grid uses, and without a grid or style stays
// smstDefaultKv.
TSortMarkerStyleKv TDBGridTitleParamsKv::DefaultSortMarkerStyle() {
  return FGrid && FGrid->GetStyle() ? FGrid->GetStyle()->GetSortMarkerStyle() : smstDefaultKv;
}
// The second colour falls back to the colour of the data area, not to the fixed colour as the
// first one does.
TColor TDBGridTitleParamsKv::DefaultSecondColor() { return FGrid ? FGrid->GetColor() : clWindow; }

// Colours just need a repaint, while the line switches go through LinesChanged because they can
// count in the title height. Setting Color to the very value the default has now still sets
// ColorStored, and from then on the titles no longer follow the grid's fixed colour. Setting
// ColorStored to false puts them back to following it.
DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, TColor, Color, paramskv::Repaint)
DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, bool, HorzLines, paramskv::LinesChanged)
DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, TColor, SecondColor, paramskv::Repaint)
DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, TSortMarkerStyleKv, SortMarkerStyle, paramskv::Repaint)
DBGRIDKV_STORED_IMPL(TDBGridTitleParamsKv, bool, VertLines, paramskv::LinesChanged)

TColor TDBGridTitleParamsKv::DefaultHorzLineColor() { return paramskv::DarkLineColor(FGrid); }
TColor TDBGridTitleParamsKv::DefaultVertLineColor() { return paramskv::DarkLineColor(FGrid); }
// The field may hold clDefault, so drawing code should read the colour here and not compare the
// field itself.
TColor TDBGridTitleParamsKv::GetHorzLineColor() {
  return paramskv::SetOrDefault(FHorzLineColor, DefaultHorzLineColor());
}
TColor TDBGridTitleParamsKv::GetVertLineColor() {
  return paramskv::SetOrDefault(FVertLineColor, DefaultVertLineColor());
}

// The final true marks a title, the one case in which a themed fill is replaced when themes are
// off.
TGridCellFillStyleKv TDBGridTitleParamsKv::GetActualFillStyle() {
  return paramskv::ActualFillStyle(FGrid, FFillStyle, paramskv::HasOption(FGrid, dghFixed3D), true);
}

// Asks for a new layout and not just a repaint, unlike the fill style below.
void TDBGridTitleParamsKv::SetBorderInFillStyle(bool Value) {
  if (paramskv::Store(FBorderInFillStyle, Value)) paramskv::Relayout(FGrid);
}
void TDBGridTitleParamsKv::SetFillStyle(TGridCellFillStyleKv Value) {
  if (paramskv::Store(FFillStyle, Value)) paramskv::Repaint(FGrid);
}
void TDBGridTitleParamsKv::SetHorzLineColor(TColor Value) {
  if (paramskv::Store(FHorzLineColor, Value)) paramskv::Repaint(FGrid);
}
void TDBGridTitleParamsKv::SetVertLineColor(TColor Value) {
  if (paramskv::Store(FVertLineColor, Value)) paramskv::Repaint(FGrid);
}
void TDBGridTitleParamsKv::SetMultiTitle(bool Value) {
  if (paramskv::Store(FMultiTitle, Value)) paramskv::Relayout(FGrid);
}
void TDBGridTitleParamsKv::SetVTitleMargin(Integer Value) {
  if (paramskv::Store(FVTitleMargin, Value)) paramskv::Relayout(FGrid);
}
void TDBGridTitleParamsKv::SetRowHeight(Integer Value) {
  if (paramskv::Store(FRowHeight, Value)) RowsChanged();
}
void TDBGridTitleParamsKv::SetRowLines(Integer Value) {
  // Checked before anything is stored, so an exception from the check leaves the old count in
  // place.
  CheckDBGridKvLineCount(Value, L"Title line count");
  if (paramskv::Store(FRowLines, Value)) RowsChanged();
}

// Shared by the row height and the line count, since both decide how high a title row is.
void TDBGridTitleParamsKv::RowsChanged() {
  if (!FGrid) return;
  FGrid->LayoutChanged();
  // The grouping panel's boxes are as high as a title row, and the panel makes room for them.
  if (FGrid->GetDataGrouping() && FGrid->GetDataGrouping()->GetGroupPanelVisible()) FGrid->GroupPanelChanged();
}

TCustomImageList* TDBGridTitleParamsKv::GetImages() const { return FImages; }

// Moves the grid's change link from the old list to the new one. The order matters: the old list
// is released while FImages still points to it.
void TDBGridTitleParamsKv::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  // The link belongs to the grid, so without a grid the list is kept but its changes are not
  // followed.
  TChangeLink* Link = FGrid ? FGrid->FTitleImageChangeLink.get() : nullptr;
  // Left registered, the old list would go on reporting changes to a grid that no longer shows it.
  if (FImages && Link) FImages->UnRegisterChanges(Link);
  FImages = Value;
  if (Value && Link) Value->RegisterChanges(Link);
  // The grid is registered because notices of destruction go to components, and this object is a
  // plain persistent.
  if (Value && FGrid) Value->FreeNotification(FGrid);
  paramskv::Relayout(FGrid);
}

TPopupMenu* TDBGridTitleParamsKv::GetPopupMenu() const { return FPopupMenu; }
// A menu is not drawn in the titles, so no repaint follows; the grid is still told when the menu
// is destroyed.
void TDBGridTitleParamsKv::SetPopupMenu(TPopupMenu* Value) {
  FPopupMenu = Value;
  if (Value && FGrid) Value->FreeNotification(FGrid);
}

PUBLISHED_DEF(TDBGridTitleParamsKv) {
  PROP(BorderInFillStyle).Default(false);
  // ColorStored is not streamed itself. It is carried by the presence of Color: loading that
  // property runs SetColor, which sets the flag again, even if the value equals the default.
  PROP(Color).NoDefault().Stored(&TDBGridTitleParamsKv::GetColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(ColorStored).Stored(false);
  PROP(FillStyle).Default(cfstDefaultKv);
  // Font stands before ParentFont in the table, the order GetFont allows for while a form loads.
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
  PROP(SecondColor)
      .NoDefault()
      .Stored(&TDBGridTitleParamsKv::GetSecondColorStored)
      .Idents(&IdentToColor, &ColorToIdent);
  PROP(SecondColorStored).Stored(false);
  PROP(SortMarkerStyle).NoDefault().Stored(&TDBGridTitleParamsKv::GetSortMarkerStyleStored);
  PROP(SortMarkerStyleStored).Stored(false);
  PROP(VertLineColor).Stored(&TDBGridTitleParamsKv::IsVertLineColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(VertLines).NoDefault().Stored(&TDBGridTitleParamsKv::GetVertLinesStored);
  PROP(VertLinesStored).Stored(false);
  // A margin of 10 is left out of the stream, one of 12 is written.
  PROP(VTitleMargin).Default(10);
}

// ---- TDBGridIndicatorParamsKv ---------------------------------------------------------------------

TDBGridIndicatorParamsKv::TDBGridIndicatorParamsKv(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}

TPersistent* TDBGridIndicatorParamsKv::GetOwner() { return FGrid; }

// Works as in the titles, but ends with a repaint, since the settings copied here do not ask for a
// new layout in their own setters either.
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
  paramskv::Repaint(FGrid);
}

TColor TDBGridIndicatorParamsKv::DefaultColor() { return FGrid ? FGrid->GetFixedColor() : clBtnFace; }
bool TDBGridIndicatorParamsKv::DefaultHorzLines() { return paramskv::HasOption(FGrid, dgRowLines); }
bool TDBGridIndicatorParamsKv::DefaultVertLines() { return paramskv::HasOption(FGrid, dgColLines); }

// The line switches repaint directly here; they have no part in the title heights and so do not
// need LinesChanged.
DBGRIDKV_STORED_IMPL(TDBGridIndicatorParamsKv, TColor, Color, paramskv::Repaint)
DBGRIDKV_STORED_IMPL(TDBGridIndicatorParamsKv, bool, HorzLines, paramskv::Repaint)
DBGRIDKV_STORED_IMPL(TDBGridIndicatorParamsKv, bool, VertLines, paramskv::Repaint)

TColor TDBGridIndicatorParamsKv::DefaultHorzLineColor() { return paramskv::DarkLineColor(FGrid); }
TColor TDBGridIndicatorParamsKv::DefaultVertLineColor() { return paramskv::DarkLineColor(FGrid); }
TColor TDBGridIndicatorParamsKv::GetHorzLineColor() {
  return paramskv::SetOrDefault(FHorzLineColor, DefaultHorzLineColor());
}
TColor TDBGridIndicatorParamsKv::GetVertLineColor() {
  return paramskv::SetOrDefault(FVertLineColor, DefaultVertLineColor());
}
// Shares dghFixed3D with the titles but passes false for Title, so an explicit cfstThemedKv is
// kept when themes are off, where a title would fall back.
TGridCellFillStyleKv TDBGridIndicatorParamsKv::GetActualFillStyle() {
  return paramskv::ActualFillStyle(FGrid, FFillStyle, paramskv::HasOption(FGrid, dghFixed3D), false);
}

void TDBGridIndicatorParamsKv::SetFillStyle(TGridCellFillStyleKv Value) {
  if (paramskv::Store(FFillStyle, Value)) paramskv::Repaint(FGrid);
}
void TDBGridIndicatorParamsKv::SetHorzLineColor(TColor Value) {
  if (paramskv::Store(FHorzLineColor, Value)) paramskv::Repaint(FGrid);
}
void TDBGridIndicatorParamsKv::SetVertLineColor(TColor Value) {
  if (paramskv::Store(FVertLineColor, Value)) paramskv::Repaint(FGrid);
}
void TDBGridIndicatorParamsKv::SetRecNoShowStep(Integer Value) {
  if (paramskv::Store(FRecNoShowStep, Value)) paramskv::Repaint(FGrid);
}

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
  // As in the titles, the grid's font is copied before the handler is attached.
  RefreshDefaultFont();
  FFont->SetOnChange({this, &TDBGridFooterParamsKv::FontChanged});
}

TDBGridFooterParamsKv::~TDBGridFooterParamsKv() = default;

TPersistent* TDBGridFooterParamsKv::GetOwner() { return FGrid; }

void TDBGridFooterParamsKv::RefreshDefaultFont() {
  if (!FParentFont || !FGrid || FGrid->GetFont() == FFont.get()) return;
  // Keeps FontChanged from taking this copy for a font of the footers' own and ending ParentFont.
  paramskv::TFlagScope Copying(FFontUpdating);
  FFont->Assign(FGrid->GetFont());
}

void TDBGridFooterParamsKv::FontChanged(TObject*) {
  if (FFontUpdating) return;
  // The grid has a separate flag for the footer font, so it can replace one of the two fonts
  // without affecting how a change of the other is judged.
  if (FGrid && !FGrid->GetLoading() && !FGrid->FSelfChangingFooterFont) FParentFont = false;
  // Asks for a new layout whatever the options are, while the titles first test dgTitles.
  paramskv::Relayout(FGrid);
}

TFont* TDBGridFooterParamsKv::GetFont() {
  // During loading the font is returned untouched, so a streamed font is not overwritten before
  // its ParentFont value has been read.
  if (!FGrid || !FGrid->GetLoading()) RefreshDefaultFont();
  return FFont.get();
}

void TDBGridFooterParamsKv::SetParentFont(bool Value) {
  if (!paramskv::Store(FParentFont, Value)) return;
  RefreshDefaultFont();
  paramskv::Repaint(FGrid);
}

void TDBGridFooterParamsKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDBGridFooterParamsKv*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  // The footer colour has no stored flag: clDefault in the field means no own colour, so the field
  // can be copied as it is and the default goes along with it.
  FColor = S->FColor;
  FFillStyle = S->FFillStyle;
  // The order matters as in the titles: first the own font, then ParentFont, which otherwise would
  // be judged by FontChanged alone.
  if (!S->FParentFont) SetFont(S->FFont.get());
  FHorzLineColor = S->FHorzLineColor;
  if (S->FHorzLinesStored) SetHorzLines(S->FHorzLines);
  SetParentFont(S->FParentFont);
  FRowHeight = S->FRowHeight;
  FRowLines = S->FRowLines;
  FVertLineColor = S->FVertLineColor;
  if (S->FVertLinesStored) SetVertLines(S->FVertLines);
  paramskv::Relayout(FGrid);
}

bool TDBGridFooterParamsKv::DefaultHorzLines() { return paramskv::HasOption(FGrid, dgRowLines); }
bool TDBGridFooterParamsKv::DefaultVertLines() { return paramskv::HasOption(FGrid, dgColLines); }

DBGRIDKV_STORED_IMPL(TDBGridFooterParamsKv, bool, HorzLines, paramskv::Repaint)
DBGRIDKV_STORED_IMPL(TDBGridFooterParamsKv, bool, VertLines, paramskv::Repaint)

TColor TDBGridFooterParamsKv::GetColor() {
  // Resolved on reading, so the footers follow the grid's colour. The grid line parameters use
  // this result too when they choose between the bright and the dark line.
  return paramskv::SetOrDefault(FColor, FGrid ? FGrid->GetColor() : clWindow);
}
void TDBGridFooterParamsKv::SetColor(TColor Value) {
  // Compares with the raw field. Setting the colour the grid has at present replaces clDefault and
  // so fixes the footer colour, though nothing looks different at first.
  if (paramskv::Store(FColor, Value)) paramskv::Repaint(FGrid);
}
void TDBGridFooterParamsKv::SetFillStyle(TGridCellFillStyleKv Value) {
  if (paramskv::Store(FFillStyle, Value)) paramskv::Repaint(FGrid);
}
void TDBGridFooterParamsKv::SetHorzLineColor(TColor Value) {
  if (paramskv::Store(FHorzLineColor, Value)) paramskv::Repaint(FGrid);
}
void TDBGridFooterParamsKv::SetVertLineColor(TColor Value) {
  if (paramskv::Store(FVertLineColor, Value)) paramskv::Repaint(FGrid);
}
void TDBGridFooterParamsKv::SetRowHeight(Integer Value) {
  // Just the layout is renewed; the grouping panel takes its measure from the title rows, not from
  // the footers.
  if (paramskv::Store(FRowHeight, Value)) paramskv::Relayout(FGrid);
}
void TDBGridFooterParamsKv::SetRowLines(Integer Value) {
  // The check runs first, so a count refused by an exception is not stored.
  CheckDBGridKvLineCount(Value, L"Footer line count");
  if (paramskv::Store(FRowLines, Value)) paramskv::Relayout(FGrid);
}
TColor TDBGridFooterParamsKv::DefaultHorzLineColor() { return paramskv::DarkLineColor(FGrid); }
TColor TDBGridFooterParamsKv::DefaultVertLineColor() { return paramskv::DarkLineColor(FGrid); }
TColor TDBGridFooterParamsKv::GetHorzLineColor() {
  return paramskv::SetOrDefault(FHorzLineColor, DefaultHorzLineColor());
}
TColor TDBGridFooterParamsKv::GetVertLineColor() {
  return paramskv::SetOrDefault(FVertLineColor, DefaultVertLineColor());
}
TGridCellFillStyleKv TDBGridFooterParamsKv::GetActualFillStyle() {
  // Footers have a 3D option of their own, dghFooter3D. With it off, the default fill is solid
  // even when the titles are themed.
  return paramskv::ActualFillStyle(FGrid, FFillStyle, paramskv::HasOption(FGrid, dghFooter3D), false);
}

PUBLISHED_DEF(TDBGridFooterParamsKv) {
  // Streaming is decided by IsColorStored, as there is no ColorStored property beside it here.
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

// Both fields are written directly and followed by one repaint. A source of another class goes to
// the base and leaves them alone.
void TGridTreeViewParamsKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TGridTreeViewParamsKv*>(Source)) {
    FGlyphStyle = S->FGlyphStyle;
    FShowTreeLines = S->FShowTreeLines;
    paramskv::Repaint(FGrid);
    return;
  }
  TPersistent::Assign(Source);
}

TTreeViewGlyphStyleKv TGridTreeViewParamsKv::GetActualGlyphStyle() {
  // An explicit glyph style wins; the default is passed on to the style object, which may itself
  // choose by the current look.
  if (FGlyphStyle != tvgsDefaultKv) return FGlyphStyle;
  // Without a style (the grid unit not started) the classic signs.
  TDBGridKvStyle* Style = FGrid ? FGrid->GetStyle() : nullptr;
  return Style ? Style->GetActualTreeGlyphStyle() : tvgsClassicKv;
}

void TGridTreeViewParamsKv::SetGlyphStyle(TTreeViewGlyphStyleKv Value) {
  if (paramskv::Store(FGlyphStyle, Value)) paramskv::Repaint(FGrid);
}

void TGridTreeViewParamsKv::SetShowTreeLines(bool Value) {
  if (paramskv::Store(FShowTreeLines, Value)) paramskv::Repaint(FGrid);
}

PUBLISHED_DEF(TGridTreeViewParamsKv) {
  PROP(GlyphStyle).Default(tvgsDefaultKv);
  PROP(ShowTreeLines).Default(true);
}

// ---- TDBGridBackgroundDataKv ----------------------------------------------------------------------

TDBGridBackgroundDataKv::TDBGridBackgroundDataKv(TCustomDBGridKv* AGrid) : TGridBackgroundDataKv(AGrid) {}

// The base part is copied for whatever source it accepts; the three exclusions are added if the
// source is of this class too.
void TDBGridBackgroundDataKv::Assign(TPersistent* Source) {
  TGridBackgroundDataKv::Assign(Source);
  if (auto* S = dynamic_cast<TDBGridBackgroundDataKv*>(Source)) {
    SetExcludeIndicator(S->FExcludeIndicator);
    SetExcludeTitle(S->FExcludeTitle);
    SetExcludeFooter(S->FExcludeFooter);
  }
}

// Starts from the base class's rectangle and cuts off the areas set to be excluded. The cuts are
// independent, so they may be combined in any way.
TRect TDBGridBackgroundDataKv::BoundRect() {
  TRect R = TGridBackgroundDataKv::BoundRect();
  TCustomGridKv* Grid = GetGrid();
  // Without a grid there are no axes to measure, and the base rectangle stands.
  if (!Grid) return R;
  TGridAxisDataKv* Horz = Grid->GetHorzAxis();
  TGridAxisDataKv* Vert = Grid->GetVertAxis();
  // The bottom is replaced and not reduced: the picture ends where the contra area of the vertical
  // axis begins.
  if (FExcludeFooter) R.Bottom = Vert->GetContraStart();
  // The frozen columns keep the picture; only the indicator is left out.
  if (FExcludeIndicator) R.Left = Horz->GetFixedBoundary() + R.Left - Horz->GetFrozenLen();
  // Added to the base's top edge, so an offset already in it is kept: a top of 5 and a fixed
  // boundary of 40 give 45.
  if (FExcludeTitle) R.Top += Vert->GetFixedBoundary();
  return R;
}

// Takes the field by reference so that the three setters share one rule: store, and repaint if the
// value changed and there is a grid.
void TDBGridBackgroundDataKv::SetExclude(bool& Field, bool Value) {
  if (paramskv::Store(Field, Value) && GetGrid()) GetGrid()->Invalidate();
}
void TDBGridBackgroundDataKv::SetExcludeTitle(bool Value) { SetExclude(FExcludeTitle, Value); }
void TDBGridBackgroundDataKv::SetExcludeIndicator(bool Value) { SetExclude(FExcludeIndicator, Value); }
void TDBGridBackgroundDataKv::SetExcludeFooter(bool Value) { SetExclude(FExcludeFooter, Value); }

PUBLISHED_DEF(TDBGridBackgroundDataKv) {
  PROP(ExcludeTitle).Default(false);
  PROP(ExcludeIndicator).Default(false);
  PROP(ExcludeFooter).Default(false);
}

// ---- TDBGridKvIndicatorTitle ----------------------------------------------------------------------

TDBGridKvIndicatorTitle::TDBGridKvIndicatorTitle(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}
TDBGridKvIndicatorTitle::~TDBGridKvIndicatorTitle() = default;

TPersistent* TDBGridKvIndicatorTitle::GetOwner() { return FGrid; }

// The menu and the sign go through setters, for the free notification and the repaint; the two
// remaining flags have no effect to trigger and are copied directly.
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
void TDBGridKvIndicatorTitle::SetDropdownMenu(TPopupMenu* Value) {
  FDropdownMenu = Value;
  // Registers the grid for the menu's destruction; a null menu just clears the setting.
  if (Value && FGrid) Value->FreeNotification(FGrid);
}

void TDBGridKvIndicatorTitle::SetShowDropDownSign(bool Value) {
  // The sign is drawn in the corner cell where indicator and titles meet, so repainting cell 0, 0
  // is enough.
  if (paramskv::Store(FShowDropDownSign, Value) && FGrid) FGrid->InvalidateCell(0, 0);
}

PUBLISHED_DEF(TDBGridKvIndicatorTitle) {
  PROP(DropdownMenu);
  PROP(ShowDropDownSign).Default(false);
  PROP(TitleButton).Default(false);
  PROP(UseGlobalMenu).Default(true);
}

// ---- TDBGridKvPopupMenuParams ---------------------------------------------------------------------

TPersistent* TDBGridKvPopupMenuParams::GetOwner() { return FGrid; }

// The flags have no visible effect of their own, so the grid is not told about the copy.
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

// Prepares the object for one title cell. The multi-title mode is read from the column's grid, so
// a null column gives false; a grid must already have its title parameters.
void TDBGridDrawTitleCellParamsKv::InitParams(TColumnKv* AColumn, TDBGridMultiTitleNodeKv* ANode) {
  FColumn = AColumn;
  FMultiTitleNode = ANode;
  TCustomDBGridKv* Grid = AColumn ? AColumn->GetGrid() : nullptr;
  MultiTitle = Grid && Grid->TitleParams()->GetMultiTitle();
}

TGridHighlightTextParamsKv::TGridHighlightTextParamsKv() : FColumnsList(std::make_unique<TColumnsKvList>()) {}
TGridHighlightTextParamsKv::~TGridHighlightTextParamsKv() = default;

// Fills the object's own list from the given one and does not keep the caller's list. A null list
// leaves it empty.
void TGridHighlightTextParamsKv::SetColumnsList(TColumnsKvList* List) {
  // Without this test, passing the object's own list would clear it before the loop and lose the
  // columns.
  if (List == FColumnsList.get()) return;
  FColumnsList->Clear();
  for (Integer I = 0; List && I < List->Count(); ++I) FColumnsList->Add(List->GetColumn(I));
}

// ---- TDBGridColumnLookupDataKv --------------------------------------------------------------------

TColumnKv* TDBGridColumnLookupDataKv::GetColumn() const { return dynamic_cast<TColumnKv*>(GetAxisBar()); }

// The values count as cached when the column's grid has an internal memory table; without a column
// or grid the answer is false.
bool TDBGridColumnLookupDataKv::GetLookupValuesCached() {
  TColumnKv* Column = GetColumn();
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  return Grid && Grid->HasIntMemTable();
}

// Renews the list cache first and then has the grid fill in the column's lookup values, so the
// filling comes after the refresh. With no column or grid, the cache alone is renewed.
void TDBGridColumnLookupDataKv::RefreshLookupData() {
  RefreshLookupListCache();
  TColumnKv* Column = GetColumn();
  if (TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr) Grid->FillLookupValues(Column);
}

// ---- TColumnTitleDefValuesKv ----------------------------------------------------------------------

void TColumnTitleDefValuesKv::Assign(TPersistent* Source) {
  TAxisBarCaptionDefValuesKv::Assign(Source);
  if (auto* S = dynamic_cast<TColumnTitleDefValuesKv*>(Source)) SetShowImageAndText(S->FShowImageAndText);
}

void TColumnTitleDefValuesKv::SetShowImageAndText(bool Value) {
  if (!paramskv::Store(FShowImageAndText, Value)) return;
  // The grid is reached by way of the column defaults that hold this object; either step may be
  // missing, and then the value changes without a repaint.
  TAxisBarDefValuesKv* Defaults = GetColumnDefValues();
  if (TCustomDBAxisGridKv* Grid = Defaults ? Defaults->GetGrid() : nullptr) Grid->Invalidate();
}

PUBLISHED_DEF(TColumnTitleDefValuesKv) { PROP(ShowImageAndText).Default(false); }

// ---- TDBGridCellButtonKv --------------------------------------------------------------------------

void TDBGridCellButtonKv::Assign(TPersistent* Source) {
  // The base copy comes first. The setters after it give the base events relays bound to this
  // button, whatever the base class copied from the source.
  TCellButtonKv::Assign(Source);
  if (auto* S = dynamic_cast<TDBGridCellButtonKv*>(Source)) {
    SetOnDraw(S->FOnDrawKv);
    SetOnGetEnabledState(S->FOnGetEnabledStateKv);
    SetOnMouseClick(S->FOnMouseClickKv);
    SetOnMouseDown(S->FOnMouseDownKv);
  }
}

// The handler with the grid's own types is kept here, and the base class gets a relay that calls
// it. An empty handler clears the base event too, so the base does not see a handler where the
// user set none.
void TDBGridCellButtonKv::SetOnDraw(const TDBGridKvDrawCellButtonEvent& Value) {
  FOnDrawKv = Value;
  TCellButtonKv::SetOnDraw(Value ? TDrawCellButtonEventKv(this, &TDBGridCellButtonKv::DrawRelay) : nullptr);
}
void TDBGridCellButtonKv::SetOnGetEnabledState(const TDBGridKvCellButtonGetEnabledStateEvent& Value) {
  FOnGetEnabledStateKv = Value;
  TCellButtonKv::SetOnGetEnabledState(
      Value ? TCellButtonGetEnabledStateEventKv(this, &TDBGridCellButtonKv::GetEnabledStateRelay) : nullptr);
}
void TDBGridCellButtonKv::SetOnMouseClick(const TDBGridKvMouseCellButtonEvent& Value) {
  FOnMouseClickKv = Value;
  TCellButtonKv::SetOnMouseClick(Value ? TMouseCellButtonEventKv(this, &TDBGridCellButtonKv::MouseClickRelay)
                                       : nullptr);
}
void TDBGridCellButtonKv::SetOnMouseDown(const TDBGridKvMouseCellButtonEvent& Value) {
  FOnMouseDownKv = Value;
  TCellButtonKv::SetOnMouseDown(Value ? TMouseCellButtonEventKv(this, &TDBGridCellButtonKv::MouseDownRelay)
                                      : nullptr);
}

void TDBGridCellButtonKv::DrawRelay(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv*, TCanvas* Canvas,
                                    const TGridCoord& Cell, const TGridCoord& AreaCell, const TRect& ARect,
                                    TCellButtonDrawParamsKv* ButtonDrawParams, bool& Handled) {
  // The relay narrows the general grid and axis bar to this grid's classes and passes itself as
  // the button. A dynamic_cast that fails hands null to the handler. Handled goes by reference, so
  // the handler's answer reaches the base class.
  DoEvent(FOnDrawKv, dynamic_cast<TCustomDBGridKv*>(Grid), dynamic_cast<TColumnKv*>(AxisBar), this, Canvas, Cell,
          AreaCell, ARect, ButtonDrawParams, Handled);
}
void TDBGridCellButtonKv::GetEnabledStateRelay(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv*,
                                               bool& ButtonEnabled) {
  // ButtonEnabled is passed by reference: the handler sees the state worked out so far and may
  // change it for the caller.
  DoEvent(FOnGetEnabledStateKv, dynamic_cast<TCustomDBGridKv*>(Grid), dynamic_cast<TColumnKv*>(AxisBar), this,
          ButtonEnabled);
}
void TDBGridCellButtonKv::MouseClickRelay(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv*,
                                          TMouseButton Button, TShiftState Shift, const TPoint& InButtonPos,
                                          TCellButtonMouseParamsKv* ButtonMouseParams, bool& Handled) {
  // The position and mouse parameters go through unchanged; just the grid, the column and the
  // button take the narrower types.
  DoEvent(FOnMouseClickKv, dynamic_cast<TCustomDBGridKv*>(Grid), dynamic_cast<TColumnKv*>(AxisBar), this, Button,
          Shift, InButtonPos, ButtonMouseParams, Handled);
}
void TDBGridCellButtonKv::MouseDownRelay(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv*,
                                         TMouseButton Button, TShiftState Shift, const TPoint& InButtonPos,
                                         TCellButtonMouseParamsKv* ButtonMouseParams, bool& Handled) {
  DoEvent(FOnMouseDownKv, dynamic_cast<TCustomDBGridKv*>(Grid), dynamic_cast<TColumnKv*>(AxisBar), this, Button,
          Shift, InButtonPos, ButtonMouseParams, Handled);
}

// The events published are the ones with the grid's own types, so streamed handlers pass through
// the setters above and attach their relays on loading.
PUBLISHED_DEF(TDBGridCellButtonKv) {
  EVENT(OnDraw);
  EVENT(OnGetEnabledState);
  EVENT(OnMouseClick);
  EVENT(OnMouseDown);
}
