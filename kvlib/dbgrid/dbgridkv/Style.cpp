/*
 * Turns the settings of a grid style, the active theme or custom style, and a grid's state into
 * the colours, fixed-cell backgrounds and sort markers that grids paint. Painting questions mostly
 * run in two steps: a facts function reads the grid and globals into a plain struct, then a Decide
 * function works the colours out from that struct and the style's own settings. Grids register
 * with the style, and a setting that changes goes through Changed to have them redraw. The
 * screen's colour depth is shared by the styles and refreshed on construction and on a system
 * colour change; a depth of -1 is what enables the tinted, blended colours. A default style
 * pointer, a nested wait cursor and the published property list complete it.
 */
#include "kvlib/dbgrid/dbgridkv/Style.h"

#include <algorithm>

#include "framework/Forms.h"
#include "framework/Themes.h"
#include "framework/sysutils/OSVersion.h"
#include "kvlib/dbgrid/dbgridkv/DataCells.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/Titles.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/grids/gridskv/GridParts.h"

namespace {
// Not owned here: the destructor of the style it points to sets it back to null, so readers must
// expect null.
TDBGridKvStyle* GlobalStyle = nullptr;
// The value -1 means enough colours for blending; a positive value is the palette's size. It
// starts at -1 and gets its measured value when the first style is constructed.
Integer ColorDepth = -1;
// Depth of nested StartWaitCursor calls. The cursor is saved and restored at the outermost pair
// only.
Integer WaitCursorCount = 0;
TCursor SavedCursor = crDefault;

// Gives clNone when the active style has no such colour for the element, so callers test for
// clNone before using the answer.
TColor ElementColor(TThemedGrid Element, TElementColor Which) {
  TColor C = clNone;
  if (!StyleServices()->GetElementColor(StyleServices()->GetElementDetails(Element), Which, C)) return clNone;
  return C;
}

// Rounds a blended colour to one the device can show. System colours are resolved first because
// GetNearestColor wants a plain RGB value; without a DC the colour is returned as it came.
TColor Nearest(HDC DC, TColor C) {
  if (!DC) return C;
  return TColor(GetNearestColor(DC, ColorToRGB(C)));
}
}  // namespace

TDBGridKvStyle* DBGridKvDefaultStyle() { return GlobalStyle; }
void SetDBGridKvDefaultStyle(TDBGridKvStyle* Value) { GlobalStyle = Value; }

Integer DBGridKvColorDepth() { return ColorDepth; }
void SetDBGridKvColorDepth(Integer Value) { ColorDepth = Value; }

// Windows reports NUMCOLORS as -1 above 8 bits per pixel, and that passes straight through. A
// driver that reports a real count there is brought to -1 too: 65536 colours at 16 bits gives -1,
// while 256 at 8 bits stays 256 and 16 at 4 bits stays 16.
Integer ColorDepthFor(Integer NumColors, Integer BitsPixel) {
  return NumColors > 1 && BitsPixel > 8 ? -1 : NumColors;
}

// Calls nest. An inner call just raises the count, so it can't overwrite the saved cursor with the
// hourglass. The count rises even without a Screen, which keeps the pairs with StopWaitCursor
// balanced.
void StartWaitCursor() {
  if (WaitCursorCount == 0 && Screen) {
    SavedCursor = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
  }
  ++WaitCursorCount;
}

// A stop without a matching start is ignored, so the count can't go negative and spoil the next
// pair.
void StopWaitCursor() {
  if (WaitCursorCount <= 0) return;
  if (--WaitCursorCount == 0 && Screen) Screen->SetCursor(SavedCursor);
}

// Swaps width and height about the fixed top left corner. Both sizes must be read before either
// edge is written. Example: (10, 20, 40, 30) is 30 by 10 and becomes (10, 20, 20, 50).
void TransposeRect(TRect& R) {
  Integer W = R.Right - R.Left, H = R.Bottom - R.Top;
  R.Right = R.Left + H;
  R.Bottom = R.Top + W;
}

// ---- Life and registration -----------------------------------------------------------------------------

TDBGridKvStyle::TDBGridKvStyle(TComponent* AOwner)
    : TComponent(AOwner), FGrids(std::make_unique<TObjectListKv>(false)) {
  // The style is no visual control, so it needs a window of its own to be told of system colour
  // changes.
  FWindowHandle = AllocateHWnd(TWndMethod(this, &TDBGridKvStyle::WndProc));
  // Measured at once, since WndProc refreshes the depth only when a colour change message arrives.
  UpdateColorDepth();
}

// The global pointer has to be cleared before the grids are released, or a grid falling back to
// the global style could be handed the one being destroyed. The window goes first, so no message
// reaches WndProc during the rest.
TDBGridKvStyle::~TDBGridKvStyle() {
  DeallocateHWnd(FWindowHandle);
  FWindowHandle = nullptr;
  if (GlobalStyle == this) GlobalStyle = nullptr;
  // A grid still holding this style takes the global one (or none) instead.
  while (FGrids->GetCount() > 0) {
    auto* Grid = static_cast<TCustomDBGridKv*>(FGrids->GetItems(FGrids->GetCount() - 1));
    // The entry leaves the list before SetStyle runs. The loop thus gets shorter on every pass,
    // whatever SetStyle does about notifications.
    FGrids->Delete(FGrids->GetCount() - 1);
    // A grid may be registered while using another style; that one keeps its style.
    if (Grid->GetStyle() == this) Grid->SetStyle(nullptr);
  }
}

// Null and repeated grids are left out, so Changed calls a grid once however often it registers.
void TDBGridKvStyle::AddChangeNotification(TCustomDBGridKv* Grid) {
  if (Grid && FGrids->IndexOf(Grid) < 0) FGrids->Add(Grid);
}

void TDBGridKvStyle::RemoveChangeNotification(TCustomDBGridKv* Grid) { FGrids->Remove(Grid); }

bool TDBGridKvStyle::GridInChangeNotification(TCustomDBGridKv* Grid) const { return FGrids->IndexOf(Grid) >= 0; }

Integer TDBGridKvStyle::GridCount() const { return FGrids->GetCount(); }

// Setters call this after storing the new value, because the grids read the style again when they
// redraw.
void TDBGridKvStyle::Changed() {
  for (Integer I = 0; I < FGrids->GetCount(); ++I) static_cast<TCustomDBGridKv*>(FGrids->GetItems(I))->DrawStyleChanged();
}

// WM_SYSCOLORCHANGE is handled here; other messages go to the default procedure, whose result is
// passed back.
void TDBGridKvStyle::WndProc(TMessage& Message) {
  if (Message.Msg != WM_SYSCOLORCHANGE) {
    Message.Result = DefWindowProcW(FWindowHandle, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  // An exception must not leave a window procedure and unwind into Windows, so it is reported
  // through Application, or dropped when there is none.
  try {
    UpdateColorDepth();
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
}

// Asks the screen's DC, not a grid's, so the answer holds for the styles and grids alike. The DC
// is shared by the system and has to be released.
void TDBGridKvStyle::UpdateColorDepth() {
  HDC DC = GetDC(nullptr);
  Integer NumColors = GetDeviceCaps(DC, NUMCOLORS), BitsPixel = GetDeviceCaps(DC, BITSPIXEL);
  ReleaseDC(nullptr, DC);
  ColorDepth = ColorDepthFor(NumColors, BitsPixel);
  // Cleared on every call, even when the depth comes out the same: system colours can change
  // without the depth changing.
  ClearButtonsBitmapCache();
}

// ---- Settings ------------------------------------------------------------------------------------------

bool TDBGridKvStyle::DefaultIsDrawFocusRect() { return GetDefaultGridDrawStyle()->GetDrawFocusFrame(); }

// Until a value has been set, the answer follows the default grid draw style and may change with
// it.
bool TDBGridKvStyle::GetIsDrawFocusRect() { return FIsDrawFocusRectStored ? FIsDrawFocusRect : DefaultIsDrawFocusRect(); }

// The first call fixes the value, starting from the default then in force, so the comparison below
// is against what the grids have been showing. With a default of true, setting true marks the
// value as stored but redraws nothing; setting false also redraws.
void TDBGridKvStyle::SetIsDrawFocusRect(bool Value) {
  if (!FIsDrawFocusRectStored) {
    FIsDrawFocusRect = DefaultIsDrawFocusRect();
    FIsDrawFocusRectStored = true;
  }
  if (FIsDrawFocusRect == Value) return;
  FIsDrawFocusRect = Value;
  Changed();
}

// The stored value is compared, not the colour it stands for: going from clDefault to clHighlight
// redraws although both resolve to the same colour.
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

// ---- Colour answers ------------------------------------------------------------------------------------

TColor TDBGridKvStyle::GetSelectionColor() { return FSelectionColor == clDefault ? clHighlight : FSelectionColor; }
TColor TDBGridKvStyle::GetSelectionFontColor() {
  return FSelectionFontColor == clDefault ? clHighlightText : FSelectionFontColor;
}
// The default derives from GetSelectionColor, so a selection colour set by the user carries over,
// greyed, to the inactive state.
TColor TDBGridKvStyle::GetSelectionInactiveColor() {
  return FSelectionInactiveColor == clDefault ? GrayColor(GetSelectionColor()) : FSelectionInactiveColor;
}

// Callers in this unit pass Ungray as true for tints with a selection colour and false for the
// clBtnShadow tint of a grid without focus.
TColor TDBGridKvStyle::LightenColor(TColor AColor, TColor GlassColor, bool Ungray) {
  return BlendLightColor(AColor, GlassColor, Ungray);
}

// A negative setting, -1 by default, means 3 pixels. Zero is a real setting and is kept.
Integer TDBGridKvStyle::GetDataCellHorzOffset(TCustomDBGridKv*, TColumnKv*) {
  return FDataCellHorzOffset < 0 ? 3 : FDataCellHorzOffset;
}

// A custom style gets the classic glyphs even while themes are enabled.
TTreeViewGlyphStyleKv TDBGridKvStyle::GetActualTreeGlyphStyle() {
  return ThemesEnabledKv() && !IsCustomStyleActiveKv() ? tvgsThemedKv : tvgsClassicKv;
}

TColor TDBGridKvStyle::DefaultGetSubtitleRowColor(TCustomDBGridKv* Grid) {
  return MixColors(Grid->GetColor(), Grid->GetFixedColor(), 8);
}

// The event is given the default colour to start from, so without a handler, or with one that
// leaves it alone, the default stands.
TColor TDBGridKvStyle::GetSubtitleRowColor(TCustomDBGridKv* Grid) {
  TColor Color = DefaultGetSubtitleRowColor(Grid);
  DoEvent(FOnGetSubtitleRowColor, Grid, Color);
  return Color;
}

TColor TDBGridKvStyle::GetGroupPanelColor(TCustomDBGridKv* Grid) {
  return MixColors(Grid->GetFixedColor(), Grid->GetGridLineParams()->GetBrightColor(), 128);
}

// Reads the current cell colour and luminance that the grid keeps in its internal fields, so those
// must be up to date before the call. Only the colour depends on the active state. A luminance of
// 0 or less gives level 64, otherwise half of it: 200 gives 100, and 1 gives 0.
void TDBGridKvStyle::GetSelectionBackgroundParams(TCustomDBGridKv* Grid, bool IsActiveState, TColor& AColor,
                                                  Integer& ATransparencyLevel) {
  AColor = IsActiveState ? Grid->FInternalCurrentStyleCellColor : GetSelectionInactiveColor();
  Integer Luminance = Grid->FInternalCurrentStyleCellColorLuminance;
  ATransparencyLevel = Luminance <= 0 ? 64 : Luminance / 2;
}

// Row highlights use the same colour and transparency as selections; a difference between the two
// would be introduced here.
void TDBGridKvStyle::GetRowHighlightBackgroundParams(TCustomDBGridKv* Grid, bool IsActiveState, TColor& AColor,
                                                     Integer& ATransparencyLevel) {
  GetSelectionBackgroundParams(Grid, IsActiveState, AColor, ATransparencyLevel);
}

// Under a custom style a column in the grid's own colour, or without a grid, takes the style's
// colour. One with a colour of its own gets a mix, so it still stands out from its neighbours.
TColor TDBGridKvStyle::GetColumnColor(TColumnKv* Column) {
  if (!IsCustomStyleActiveKv()) return Column->GetColor();
  TColor Styled = StyleServices()->GetStyleColor(scGrid);
  TCustomDBGridKv* Grid = Column->GetGrid();
  if (!Grid || Column->GetColor() == Grid->GetColor()) return Styled;
  return MixColors(Styled, Column->GetColor(), 85);
}

// Follows the rule of GetColumnColor for text, comparing with the grid's font colour. The selected
// state matters under a custom style only, where it picks the style's selected text colour as the
// base.
TColor TDBGridKvStyle::GetColumnFontColor(TColumnKv* Column, TGridDrawState AState) {
  TColor Own = Column->GetFont()->GetColor();
  if (!IsCustomStyleActiveKv()) return Own;
  TColor Styled = StyleServices()->GetStyleFontColor(AState.Contains(gdSelected) ? sfGridItemSelected : sfGridItemNormal);
  TCustomDBGridKv* Grid = Column->GetGrid();
  if (!Grid || Own == Grid->GetFont()->GetColor()) return Styled;
  return MixColors(Styled, Own, 85);
}

// ---- The highlight of a data cell ----------------------------------------------------------------------

TDataCellHighlightFactsKv TDBGridKvStyle::DataCellHighlightFacts(TCustomDBGridKv* Grid, Integer ACol, Integer ARow,
                                                                 Integer DataCol, Integer DataRow,
                                                                 TGridDrawState AState, bool InSelection) {
  // Everything the decision needs from the grid is read here, which lets DecideDataCellHighlight
  // work on plain values without a grid.
  TDataCellHighlightFactsKv F;
  F.ACol = ACol;
  F.ARow = ARow;
  F.DataCol = DataCol;
  F.InSelection = InSelection;
  // Moves the data row into the grid's row numbering, so that it can be compared with F.Row.
  F.GridDataRow = Grid->GetTopDataOffset() + DataRow;
  F.Themed = Grid->CellHighlighted(ACol, ARow, AState, DataRow, DataCol);
  F.LinkActive = Grid->GetDataLink()->GetActive();
  F.Focused = Grid->PaintFocused();
  F.FocusWithin = Grid->PaintFocusWithin();
  F.FilterEditing = Grid->GetFilterEditMode();
  F.EditorFocused = Grid->PaintEditorFocused();
  F.UpdateLocked = Grid->GetUpdateLock() > 0;
  F.SelectionEmpty = Grid->GetSelection()->GetSelectionType() == gstNon;
  F.Options = Grid->GetOptions();
  F.OptionsKv = Grid->GetOptionsKv();
  F.Row = Grid->GetRow();
  F.Col = Grid->GetCol();
  F.SelectedCol = Grid->GetSelectedIndex();
  F.HotTrackCol = Grid->GetHotTrackCell().X;
  F.HotTrackRow = Grid->GetHotTrackCell().Y;
  // The grid is asked only for cells on the hot row; elsewhere the answer is false without a call.
  F.CanHotTrack = ARow == F.HotTrackRow && Grid->CanHotTrackCell(ACol, ARow);
  F.IndicatorOffset = Grid->GetIndicatorOffset();
  TDBGridSearchPanelKv* Search = Grid->GetSearchPanel();
  F.SearchPanelActive = Search && Search->GetActive();
  // Without a search panel -1 stands for no found column, which the test for 0 or more in the
  // decision rejects.
  F.SearchFoundCol = Search ? Search->GetFoundColumnIndex() : -1;
  F.CustomStyle = IsCustomStyleActiveKv();
  F.ThemesVista = ThemesEnabledVistaKv();
  // Theme colours are looked up just for the cases in which SelectionColorsFor reads them. The
  // conditions here and there have to stay in step.
  if (F.Themed && F.ThemesVista) F.ThemedSelectedText = ElementColor(tgCellSelected, ecTextColor);
  if (F.CustomStyle) {
    F.ClassicSelectedFill = ElementColor(tgClassicCellSelected, ecFillColor);
    F.ClassicSelectedText = ElementColor(tgClassicCellSelected, ecTextColor);
  }
  F.ColorDepth = ColorDepth;
  // Borrowed from the canvas for rounding colours, so the facts should be used while that handle
  // is valid and not kept.
  F.NearestDC = Grid->GetCanvas()->GetHandle();
  return F;
}

// Starts from the style's selection colours and lets the theme or custom style replace them. For a
// themed cell on Vista or later that isn't in the selection, the colour becomes B0, the cell's
// incoming background, so painting it as selected leaves the background alone. A clNone colour
// replaces nothing.
void TDBGridKvStyle::SelectionColorsFor(const TDataCellHighlightFactsKv& F, TColor Background, TColor B0,
                                        TColor& SelColor, TColor& SelFont) {
  SelColor = GetSelectionColor();
  SelFont = GetSelectionFontColor();
  if (!F.Themed) {
    if (F.CustomStyle) {
      if (F.ClassicSelectedFill != clNone) SelColor = F.ClassicSelectedFill;
      if (F.ClassicSelectedText != clNone) SelFont = F.ClassicSelectedText;
    }
  } else if (F.ThemesVista) {
    SelColor = F.InSelection ? MixColors(Background, GetSelectionColor(), 85.33) : B0;
    if (F.ThemedSelectedText != clNone) SelFont = F.ThemedSelectedText;
  }
}

// Works in two stages. First it settles whether the cell is highlighted and adds gdSelected to the
// state where needed; then it picks the colours by focus, current row, hot tracking, search panel
// and colour depth. A cell that isn't highlighted may still get a new background from hot
// tracking, so the Highlighted flag alone doesn't tell whether the background changed.
TDataCellHighlightKv TDBGridKvStyle::DecideDataCellHighlight(const TDataCellHighlightFactsKv& F,
                                                             TGridDrawState AState, TColor Background) {
  TDataCellHighlightKv R;
  const TColor B0 = Background;
  const bool RowSelect = F.Options.Contains(dgRowSelect);
  const bool AlwaysShow = F.Options.Contains(dgAlwaysShowSelection);
  const bool HotTrack = F.OptionsKv.Contains(dghHotTrack);
  const bool RowHighlight = F.OptionsKv.Contains(dghRowHighlight);
  bool Result = false, FocusHighlight = false;
  // The flag is kept beside the colour so that the caller can leave the font alone when no rule
  // here sets it.
  auto SetFont = [&R](TColor C) {
    R.FontColorSet = true;
    R.FontColor = C;
  };

  // Cells of a selection are highlighted whatever the focus or options. FocusHighlight stays false
  // on this path, so in a grid without focus the current cell gets the plain inactive colour below
  // only with dgAlwaysShowSelection.
  if (F.LinkActive && F.InSelection) {
    AState << gdSelected;
    Result = true;
  } else {
    // While the filter is being edited the focus alone doesn't highlight the cell.
    FocusHighlight = F.Focused && F.OptionsKv.Contains(dghHighlightFocus) && !F.FilterEditing;
    // The other cells of the current row show the row as highlighted.
    if (RowHighlight && F.GridDataRow == F.Row && F.SelectionEmpty && F.SelectedCol != F.DataCol &&
        (AlwaysShow || FocusHighlight || F.EditorFocused)) {
      // Both changes are needed for the test that follows: gdSelected lets the cell in, and
      // FocusHighlight makes the result true even when just the editor has the focus. Locked
      // updates can still turn it off without row select.
      FocusHighlight = true;
      AState << gdSelected;
    }
    // gdRowSelected counts only on the current row and with dgRowSelect. While updates are locked
    // the highlight is held back, except in row select mode.
    if (AState.Contains(gdSelected) || (F.ARow == F.Row && RowSelect && AState.Contains(gdRowSelected)))
      Result = (AlwaysShow || FocusHighlight) && (!F.UpdateLocked || RowSelect);
  }

  const bool Themed = F.Themed;
  const bool CurrentRow = F.ARow == F.Row;
  // Tinting blends colours, so it needs the full colour depth besides the setting.
  const bool Luminous = FLuminateSelection && F.ColorDepth == -1;
  const bool OnHotRow = HotTrack && F.ARow == F.HotTrackRow;
  TColor SelColor = clNone, SelFont = clNone;
  if (Result) {
    SelectionColorsFor(F, Background, B0, SelColor, SelFont);
    if (F.FocusWithin) {
      // The current cell, or the whole current row in row select, gets the full selection colour.
      // An active search panel turns this off, leaving the strong colour to the found cell.
      if (CurrentRow && (F.SelectedCol == F.DataCol || RowSelect) && !F.SearchPanelActive) {
        Background = SelColor;
        if (!Themed) SetFont(SelFont);
      } else if (Luminous) {
        // Can be true here only while the search panel is active, since the branch above takes the
        // cell otherwise. Its background is then tinted only under the mouse.
        if (CurrentRow && (F.SelectedCol == F.DataCol || RowSelect)) {
          if (F.ARow == F.HotTrackRow && F.CanHotTrack)
            Background = Nearest(F.NearestDC, LightenColor(Background, SelColor, true));
        } else {
          // Remaining highlighted cells keep their own colour showing through the tint. On a hot
          // row with row highlight, the hovered cell, or the whole row in row select, is then
          // mixed with the selection colour once more.
          Background = Nearest(F.NearestDC, LightenColor(Background, SelColor, true));
          if (OnHotRow && RowHighlight && ((F.HotTrackCol == F.ACol && F.Col != F.ACol) || RowSelect))
            Background = MixColors(Background, SelColor, 85.33);
        }
        // Applied after the tints, so the row recedes and the found cell stands out.
        if (F.SearchPanelActive) Background = MixColors(Background, GetSelectionInactiveColor(), 85.33);
      }
    } else {
      // From here the focus is outside the grid, so the colours come from the inactive selection
      // colour or a shadow tint.
      const bool HotCell = OnHotRow && (F.HotTrackCol == F.ACol || RowSelect);
      if (CurrentRow && (F.Col == F.ACol || RowSelect) && (AlwaysShow || FocusHighlight)) {
        // The background of a themed cell is left unchanged, but a custom style still needs its
        // own text colour.
        if (!Themed || F.CustomStyle) SetFont(SelFont);
        if (!Themed) {
          Background = GetSelectionInactiveColor();
          if (HotCell) Background = MixColors(Background, LightenColor(Background, SelColor, true), 170.67);
        }
      } else if (F.ColorDepth == -1) {
        // Other highlighted cells are shaded with the button shadow. With few colours the blend
        // isn't possible, and plain clBtnFace takes its place.
        Background = Nearest(F.NearestDC, LightenColor(Background, clBtnShadow, false));
        if (HotCell) Background = MixColors(Background, LightenColor(Background, SelColor, true), 170.67);
      } else {
        Background = clBtnFace;
      }
    }
    // The cell the search panel found.
    if (F.SearchPanelActive && F.SearchFoundCol >= 0 && CurrentRow && F.SearchFoundCol == F.DataCol) {
      // Must come last: it replaces whatever background the rules above chose. It starts from
      // SelColor, not from the blended background, so the found cell looks the same in any row
      // colour.
      Background = MixColors(SelColor, GetSelectionInactiveColor(), 170.67);
      SetFont(SelFont);
    }
  } else if (F.ColorDepth == -1 && OnHotRow && F.CanHotTrack && F.HotTrackCol >= F.IndicatorOffset) {
    // Hot tracking of a cell that isn't highlighted. It needs blending, and a mouse over the
    // indicator columns doesn't count.
    SelectionColorsFor(F, Background, B0, SelColor, SelFont);
    // With row highlight or row select the whole row is tinted. The other cells are then mixed
    // back with their first background, leaving the hovered one stronger; in row select all are
    // mixed back, so the row is even.
    if (RowHighlight || RowSelect) {
      Background = Nearest(F.NearestDC, LightenColor(Background, SelColor, true));
      if (F.HotTrackCol != F.ACol || RowSelect) Background = MixColors(Background, B0, 170.67);
    } else if (F.HotTrackCol == F.ACol) {
      Background = Nearest(F.NearestDC, LightenColor(Background, SelColor, true));
    }
  }
  R.Highlighted = Result;
  // The state goes back with gdSelected added where a rule above did so, and the caller hands it
  // on to the painting.
  R.State = AState;
  R.Background = Background;
  return R;
}

// Joins the facts, the decision and the caller's values: the state and background are always
// written back, the font only when the decision set a colour and a font was given.
bool TDBGridKvStyle::HighlightDataCellColor(TCustomDBGridKv* Grid, Integer ACol, Integer ARow, Integer DataCol,
                                            Integer DataRow, const String&, TGridDrawState& AState,
                                            bool InSelection, TColor& Background, TFont* AFont) {
  TDataCellHighlightKv R = DecideDataCellHighlight(
      DataCellHighlightFacts(Grid, ACol, ARow, DataCol, DataRow, AState, InSelection), AState, Background);
  AState = R.State;
  Background = R.Background;
  if (R.FontColorSet && AFont) AFont->SetColor(R.FontColor);
  return R.Highlighted;
}

// ---- Selection colours of fixed cells ------------------------------------------------------------------

TCellSelectionFactsKv TDBGridKvStyle::CellSelectionFacts(TCustomDBGridKv* Grid, bool Selected,
                                                         TCellAreaTypeKv AreaType) {
  TCellSelectionFactsKv F;
  F.Selected = Selected;
  F.AreaType = AreaType;
  // A footer in the fixed colour looks like a title, and DecideCellSelectionColors then treats it
  // as one.
  F.FooterColorIsFixed = Grid->GetFooterColor() == Grid->GetFixedColor();
  F.CustomStyle = IsCustomStyleActiveKv();
  F.InternalFixedColor = Grid->FInternalFixedColor;
  F.InternalFixedFontColor = Grid->FInternalFixedFontColor;
  F.FocusWithin = Grid->PaintFocusWithin();
  F.ColorDepth = ColorDepth;
  return F;
}

// An unselected cell returns false with its background untouched. FontColor comes back as clNone
// when the text keeps its colour, as it does for the tinted backgrounds.
bool TDBGridKvStyle::DecideCellSelectionColors(const TCellSelectionFactsKv& F, TColor& Background,
                                               TColor& FontColor) {
  FontColor = clNone;
  if (!F.Selected) return false;
  const THorzCellAreaTypeKv H = F.AreaType.HorzType;
  const TVertCellAreaTypeKv V = F.AreaType.VertType;
  // Title, subtitle and indicator cells, and footers in the fixed colour, but not the indicator
  // above the footer. They get a dark selected look that depends neither on the focus nor on the
  // colour depth.
  const bool TitleLike = (H == hctIndicatorKv && V != vctAboveFooterKv) ||
                         (H == hctDataKv && (V == vctTitleKv || V == vctSubTitleKv)) ||
                         (H == hctDataKv && V == vctFooterKv && F.FooterColorIsFixed);
  if (TitleLike) {
    if (F.CustomStyle) {
      Background = MixColors(TColor(RGB(64, 64, 64)), F.InternalFixedColor, 63);
      FontColor = F.InternalFixedFontColor;
    } else {
      Background = MixColors(TColor(RGB(64, 64, 64)), clHighlight, 63);
      FontColor = clWhite;
    }
  } else if (F.FocusWithin) {
    // A tint leaves the existing text readable, so only the solid highlight also changes the font
    // colour.
    if (FLuminateSelection && F.ColorDepth == -1) {
      Background = LightenColor(Background, clHighlight, true);
    } else {
      Background = clHighlight;
      FontColor = clHighlightText;
    }
  } else {
    Background = F.ColorDepth == -1 ? LightenColor(Background, clBtnShadow, false) : clBtnFace;
  }
  return true;
}

bool TDBGridKvStyle::GetCellSelectionColors(TCustomDBGridKv* Grid, Integer, Integer, TFont* AFont, TColor& Background,
                                            bool Selected, TCellAreaTypeKv AreaType, Integer, Integer) {
  TColor FontColor = clNone;
  bool Result = DecideCellSelectionColors(CellSelectionFacts(Grid, Selected, AreaType), Background, FontColor);
  // A clNone here means keep the font as it is and must not be set as a colour.
  if (FontColor != clNone && AFont) AFont->SetColor(FontColor);
  return Result;
}

// ---- Theme elements and custom-style colours -----------------------------------------------------------

TThemedElementDetails TDBGridKvStyle::GetThemeTitleFillElement(bool AIsDown, bool AIsSelected) {
  // There is no separate selected look: a selected title is drawn as a pressed one.
  bool Down = AIsDown || AIsSelected;
  if (FThemeTitleFillElement == gtfeSplitButtonKv)
    return StyleServices()->GetElementDetails(Down ? ttbSplitButtonPressed : ttbSplitButtonHot);
  return StyleServices()->GetElementDetails(Down ? thHeaderItemPressed : thHeaderItemNormal);
}

// Enlarges the rectangle so that the element's own border falls outside the cell, where the clip
// cuts it off. For header items (0, 0, 100, 20) with both flags becomes (0, 0, 102, 22). The split
// button grows by 1 on all sides whatever the flags: (-1, -1, 101, 21).
void TDBGridKvStyle::GetThemeTitleFillRect(TRect& AFillRect, bool IncVerBoundary, bool IncHorzBoundary) {
  if (FThemeTitleFillElement == gtfeSplitButtonKv) {
    InflateRect(AFillRect, 1, 1);
    return;
  }
  if (IncHorzBoundary) AFillRect.Bottom += 2;
  if (IncVerBoundary) AFillRect.Right += 2;
}

// The four outputs start as clNone and stay so for a fill style without a table or a colour the
// style lacks. The two gradient colours are filled for cfstGradientKv only.
void TDBGridKvStyle::GetCustomStyleFixedColors(TColor& AFillColor, TColor& ATextColor, TColor& AStartColor,
                                               TColor& AEndColor, TGridCellFillStyleKv FillStyle, bool IsTrack,
                                               bool IsPressed) {
  AFillColor = ATextColor = AStartColor = AEndColor = clNone;
  static const TThemedGrid Themed[4] = {tgFixedCellNormal, tgFixedCellPressed, tgFixedCellHot, tgFixedCellPressed};
  static const TThemedGrid Gradient[4] = {tgGradientFixedCellNormal, tgGradientFixedCellPressed,
                                          tgGradientFixedCellHot, tgGradientFixedCellPressed};
  static const TThemedGrid Solid[4] = {tgClassicFixedCellNormal, tgClassicFixedCellPressed, tgClassicFixedCellHot,
                                       tgClassicFixedCellPressed};
  const TThemedGrid* Row = FillStyle == cfstThemedKv     ? Themed
                           : FillStyle == cfstGradientKv ? Gradient
                           : FillStyle == cfstSolidKv    ? Solid
                                                         : nullptr;
  if (!Row) return;
  // Index 0 is normal, 1 pressed, 2 hot and 3 both. The last entry is the pressed element again,
  // so pressed wins over hot; the tables must keep this order.
  TThemedGrid Element = Row[(IsPressed ? 1 : 0) + 2 * (IsTrack ? 1 : 0)];
  AFillColor = ElementColor(Element, ecFillColor);
  ATextColor = ElementColor(Element, ecTextColor);
  if (FillStyle == cfstGradientKv) {
    AStartColor = ElementColor(Element, ecGradientColor1);
    AEndColor = ElementColor(Element, ecGradientColor2);
  }
}

void TDBGridKvStyle::GetDefaultFixedGradientColor(TColor& AStartColor, TColor& AEndColor, bool IsTrack,
                                                  bool IsPressed) {
  // Required by the call below; their values are dropped.
  TColor Fill, Text;
  GetCustomStyleFixedColors(Fill, Text, AStartColor, AEndColor, cfstGradientKv, IsTrack, IsPressed);
}

// ---- Fixed-cell backgrounds ----------------------------------------------------------------------------

void TDBGridKvStyle::DrawCustomStyleCellBackground(TCustomDBGridKv* Grid, TCanvas* Canvas, const TRect& ARect,
                                                   TGridCellFillStyleKv, TColor AColor, TGridDrawState AState,
                                                   Integer, Integer, bool CellPressed, const TRect& ClipRect) {
  // Without a custom style there is no element to draw, so the cell is filled with the given
  // colour and the font is left alone.
  if (!IsCustomStyleActiveKv()) {
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(AColor));
    Canvas->FillRect(ARect);
    return;
  }
  // An empty clip means the whole cell, so callers can pass TRect() when nothing has to be cut
  // off.
  TRect Clip = ClipRect.IsEmpty() ? ARect : ClipRect;
  static const TThemedGrid Elements[4] = {tgFixedCellNormal, tgFixedCellPressed, tgFixedCellHot, tgFixedCellPressed};
  TThemedGrid Element = Elements[2 * (AState.Contains(gdHotTrack) ? 1 : 0) + (CellPressed ? 1 : 0)];
  HDC DC = Canvas->GetHandle();
  // Saved so that the clip set below ends with this cell. The state is restored on an exception
  // too, or later drawing on the DC would stay clipped.
  Integer Saved = SaveDC(DC);
  try {
    // The clip goes to the DC directly, so for a right-to-left grid it has to be mirrored across
    // the client width beforehand.
    if (Grid->UseRightToLeftAlignment()) Clip = MirrorRectInRect(TRect(0, 0, Grid->GetClientWidth(), 0), Clip);
    IntersectClipRect(DC, Clip.Left, Clip.Top, Clip.Right, Clip.Bottom);
    Grid->ThemedPictures()->Draw(Canvas, StyleServices()->GetElementDetails(Element), ARect, clNone, TRect());
  } catch (...) {
    RestoreDC(DC, Saved);
    throw;
  }
  RestoreDC(DC, Saved);
  // Left on the canvas for the text that is drawn after the background.
  TColor Text = ElementColor(Element, ecTextColor);
  if (Text != clNone) Canvas->GetFont()->SetColor(Text);
}


// InsideRect starts as the whole cell and shrinks with the lines and edges drawn, ending as the
// room for the content, so the order of the steps matters. S works both ways: a custom style
// clears The3DRect and may replace FontColor, which the caller reads afterwards. FillInside false
// paints just the borders and leaves the middle to the caller; the themed branch doesn't consult
// it and fills the whole cell.
void TDBGridKvStyle::DrawFixedCellBackground(TCustomDBGridKv* Grid, TCanvas* Canvas, const TRect& ARect,
                                             bool FillInside, TRect& InsideRect, TGridDrawState AState,
                                             TDBGridDrawFixedStateKv& S) {
  InsideRect = ARect;
  TCanvasClipScopeKv Clip(Canvas, S.ClipRect);
  const bool Custom = IsCustomStyleActiveKv();
  if (Custom) S.The3DRect = false;
  const bool Flat = Grid->GetFlat();
  const bool BorderInFill = S.VertBorderInFillStyle || S.HorzBorderInFillStyle;
  // GDI leaves out the end point of a polyline, so the second point lies one past the last pixel:
  // a line from R.Left to R.Right ends at R.Right - 1.
  auto Line = [&](TColor Color, Integer X1, Integer Y1, Integer X2, Integer Y2) {
    Canvas->GetPen()->SetColor(GetStyledSystemColor(Color));
    Grid->PolylineRTL(Canvas, {TPoint(X1, Y1), TPoint(X2, Y2)});
  };

  if (S.FillStyle == cfstThemedKv) {
    TRect FillRect = ARect, Content;
    // When both borders belong to the fill, or the theme draws over the lines, the element fits
    // the cell exactly and Content stays empty, meaning no extra clip. Otherwise the element grows
    // past the sides whose border isn't part of the fill, and Content holds the cell's bounds for
    // clipping.
    if (!((S.VertBorderInFillStyle && S.HorzBorderInFillStyle) || S.DrawByThemesOverLines)) {
      Content = ARect;
      GetThemeTitleFillRect(FillRect, !S.VertBorderInFillStyle, !S.HorzBorderInFillStyle);
    }
    if (Custom)
      DrawCustomStyleCellBackground(Grid, Canvas, FillRect, S.FillStyle, Grid->GetFixedColor(), AState, 0, 0, S.Pressed,
                                    Content);
    else
      Grid->DrawThemedCellBackground(Canvas, cfstThemedKv, FillRect, S.Pressed, S.Selected, Content, false,
                                     S.The3DRect, S.StartGradientColor);
    // Room for the element's frame. A cell of (0, 0, 100, 20) leaves (2, 1, 98, 19), and a
    // horizontal border in the fill takes one more row, making the bottom 18.
    InsideRect.Left += 2;
    InsideRect.Right -= 2;
    InsideRect.Top += 1;
    InsideRect.Bottom -= 1;
    if (S.HorzBorderInFillStyle) InsideRect.Bottom -= 1;
  } else {
    // A reference, so every change to R below is a change to the result.
    TRect& R = InsideRect;
    // Drawn first and taken off R, so the edges and the fill that follow stay above the line.
    if (S.HorzBorderInFillStyle && S.HorzLineColor != clNone) {
      Line(S.HorzLineColor, R.Left, R.Bottom - 1, R.Right, R.Bottom - 1);
      R.Bottom -= 1;
    }
    if (S.The3DRect) {
      // Flat and gradient cells get the sunken set of flags in DrawCellEdges and lose no column on
      // the right as a raised edge does.
      const bool Raised = !(Flat || S.FillStyle == cfstGradientKv);
      Canvas->GetBrush()->SetColor(GetStyledSystemColor(S.FillColor));
      // With a border in the fill the sides are handled further down, so just the top and bottom
      // rows are given up here. Otherwise the left column goes too, and a raised edge also takes
      // the right: (0, 0, 100, 20) leaves (1, 1, 99, 19).
      if (BorderInFill) {
        Grid->DrawCellEdges(Canvas, R, !Raised, false, false, S.Selected || S.Pressed);
        R.Top += 1;
        R.Bottom -= 1;
      } else {
        Grid->DrawCellEdges(Canvas, R, !Raised, Raised, true, S.Selected || S.Pressed);
        R.Top += 1;
        R.Bottom -= 1;
        R.Left += 1;
        if (Raised) {
          R.Right -= 1;
        } else if (S.FillStyle == cfstSolidKv) {
          // A flat solid cell has no right edge, so that column is painted in the fill colour
          // before it is taken off.
          Line(S.FillColor, R.Right - 1, R.Top, R.Right - 1, R.Bottom);
          R.Right -= 1;
        }
      }
    }
    if (FillInside) {
      Canvas->GetBrush()->SetColor(GetStyledSystemColor(S.FillColor));
      // The fill covers R before the vertical lines are drawn, or it would paint over them.
      Grid->DrawThemedCellBackground(Canvas, S.FillStyle, R, S.Pressed, S.Selected, TRect(), false, false,
                                     S.StartGradientColor);
      if (S.VertBorderInFillStyle) {
        // The line stops 2 pixels short of the top and bottom; the fill already shows in those
        // gaps.
        Line(S.VertLineColor, R.Right - 1, R.Top + 2, R.Right - 1, R.Bottom - 2);
        R.Right -= 1;
      }
      if (BorderInFill && S.The3DRect && !Custom && !Flat && S.FillStyle != cfstGradientKv)
        Line(clBtnHighlight, R.Left, R.Top + 2, R.Left, R.Bottom - 2);
      // Space between the borders and the content: one pixel on each side, one more on the right
      // for flat and gradient cells, and one more on the left if those have no 3D edge.
      R.Left += 1;
      R.Right -= 1;
      if (Flat || S.FillStyle == cfstGradientKv) {
        R.Right -= 1;
        if (!S.The3DRect) R.Left += 1;
      }
    } else {
      // Nothing fills the cell here, so the 2-pixel gaps above and below the vertical line have to
      // be painted in the fill colour separately.
      if (S.VertBorderInFillStyle) {
        Line(S.FillColor, R.Right - 1, R.Top, R.Right - 1, R.Top + 2);
        Line(S.FillColor, R.Right - 1, R.Bottom - 2, R.Right - 1, R.Bottom);
        Line(S.VertLineColor, R.Right - 1, R.Top + 2, R.Right - 1, R.Bottom - 2);
        R.Right -= 1;
      }
      // The left column is treated likewise: a plain fill line, or for raised cells a highlight
      // with filled ends. It is taken off R because the caller paints what remains.
      if (BorderInFill) {
        if (!S.The3DRect || Custom || Flat || S.FillStyle == cfstGradientKv) {
          Line(S.FillColor, R.Left, R.Top, R.Left, R.Bottom);
        } else {
          Line(S.FillColor, R.Left, R.Top, R.Left, R.Top + 2);
          Line(S.FillColor, R.Left, R.Bottom - 2, R.Left, R.Bottom);
          Line(clBtnHighlight, R.Left, R.Top + 2, R.Left, R.Bottom - 2);
        }
        R.Left += 1;
      }
    }
  }
  if (Custom) {
    TColor Fill, Text, Start, End;
    // Wanted for the text colour alone; the background has been drawn. A clNone keeps the font
    // colour the caller put in S.
    GetCustomStyleFixedColors(Fill, Text, Start, End, S.FillStyle, S.HotTrack, S.Pressed);
    if (Text != clNone) S.FontColor = Text;
  }
}

// Gathers the title's parameters into the state that DrawFixedCellBackground works on, then
// carries the resulting font colour back. InsideRect receives the room left for the caption and
// markers.
void TDBGridKvStyle::DrawTitleCellBackground(TCustomDBGridKv* Grid, TColumnKv*, TCanvas* Canvas, const TRect& ARect,
                                             bool FillInside, TRect& InsideRect, TGridDrawState AState,
                                             TDBGridDrawTitleCellParamsKv* T, const TRect& ClipRect) {
  InsideRect = TRect();
  TDBGridDrawFixedStateKv S;
  S.ClipRect = ClipRect;
  S.DrawByThemesOverLines = T->DrawByThemesOverLines;
  S.EndGradientColor = clDefault;
  S.FillColor = T->Color;
  S.FillStyle = Grid->TitleParams()->GetActualFillStyle();
  S.FontColor = T->GetFont()->GetColor();
  S.HorzBorderInFillStyle = T->HorzBorderInFillStyle;
  S.VertBorderInFillStyle = T->VertBorderInFillStyle;
  S.HorzLineColor = Grid->TitleParams()->GetHorzLineColor();
  S.VertLineColor = Grid->TitleParams()->GetVertLineColor();
  S.HotTrack = AState.Contains(gdHotTrack);
  S.Pressed = T->Down;
  S.Selected = T->CellMultiSelected;
  S.StartGradientColor = T->SecondColor;
  S.The3DRect = T->Draw3DBorder;
  DrawFixedCellBackground(Grid, Canvas, ARect, FillInside, InsideRect, AState, S);
  if (IsCustomStyleActiveKv()) {
    // Both fonts are set because the title's own font may be used for the caption after the canvas
    // has been.
    Canvas->GetFont()->SetColor(S.FontColor);
    T->GetFont()->SetColor(S.FontColor);
  } else {
    // The canvas takes its font again on the next drawing.
    TColor Own = Canvas->GetFont()->GetColor();
    // Going through clNone makes two real colour changes that end at the same colour; setting the
    // same colour once would change nothing.
    Canvas->GetFont()->SetColor(clNone);
    Canvas->GetFont()->SetColor(Own);
  }
}

// ---- Sort markers --------------------------------------------------------------------------------------

TSortMarkerColorFactsKv TDBGridKvStyle::SortMarkerColorFacts(TColumnKv* Column) {
  TSortMarkerColorFactsKv F;
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  F.CustomStyle = IsCustomStyleActiveKv();
  // Without a column or grid the line and fixed colours keep the struct's initial values, and only
  // CustomStyle is filled in.
  if (!Grid) return F;
  F.InternalFixedColor = Grid->FInternalFixedColor;
  F.InternalFixedFontColor = Grid->FInternalFixedFontColor;
  TDBGridLineParamsKv* L = Grid->GetGridLineParams();
  F.DarkColor = L->GetDarkColor();
  F.BrightColor = L->GetBrightColor();
  F.DarkColorSet = L->IsDarkColorStored();
  F.TitleFillThemed = Grid->TitleParams()->GetActualFillStyle() == cfstThemedKv;
  return F;
}

// A colour that a marker style doesn't use comes back as clDefault. Frame styles get a dark
// colour, the 3D frame a bright one too, and the solid marker only a fill. A theme-defined marker
// gets none, since the theme draws it.
void TDBGridKvStyle::DecideSortMarkerColors(const TSortMarkerColorFactsKv& F, TSortMarkerStyleKv SMStyle,
                                            bool Selected, TColor& FrameBrightColor, TColor& FrameDarkColor,
                                            TColor& FillColor) {
  FrameBrightColor = FrameDarkColor = FillColor = clDefault;
  switch (SMStyle) {
    case smstDefaultKv:
    case smstClassicKv:
    case smstFrameKv:
      if (F.CustomStyle && !Selected)
        FrameDarkColor = MixColors(F.InternalFixedFontColor, F.InternalFixedColor, 65);
      else if (Selected)
        FrameDarkColor = GetSelectionFontColor();
      else
        FrameDarkColor = MixColors(F.DarkColor, cl3DDkShadow, 50);
      break;
    case smst3DFrameKv:
      // The 3D frame looks the same for selected cells and custom styles; neither is consulted.
      FrameBrightColor = clWindow;
      FrameDarkColor = MixColors(F.DarkColor, cl3DDkShadow, 85);
      break;
    case smstSolidKv:
      // A selected marker takes the selection's font colour even under a custom style. Otherwise,
      // on themed titles whose dark line colour was never set, that colour is used unmixed.
      if (F.CustomStyle && !Selected)
        FillColor = MixColors(F.InternalFixedFontColor, F.InternalFixedColor, 128);
      else if (Selected)
        FillColor = GetSelectionFontColor();
      else if (F.TitleFillThemed && !F.DarkColorSet)
        FillColor = F.DarkColor;
      else
        FillColor = MixColors(F.DarkColor, F.BrightColor, 128);
      break;
    default:
      break;
  }
}

void TDBGridKvStyle::GetSortMarkerColors(TSortMarkerStyleKv SMStyle, TColumnKv* Column, TSortMarkerKv, bool Selected,
                                         TColor& FrameBrightColor, TColor& FrameDarkColor, TColor& FillColor) {
  DecideSortMarkerColors(SortMarkerColorFacts(Column), SMStyle, Selected, FrameBrightColor, FrameDarkColor, FillColor);
}

TSize TDBGridKvStyle::GetSortMarkerSize(TCanvas* Canvas, TSortMarkerStyleKv SMStyle) {
  return KvLibDrawStyle()->GetSortmarkerPainter()->GetSorMarkerSize(Canvas, SMStyle);
}

void TDBGridKvStyle::DrawSortMarker(TCanvas* Canvas, TSortMarkerStyleKv SMStyle, TColumnKv* Column,
                                    TSortMarkerKv Direction, bool, const TRect& ARect) {
  TColor Bright, Dark, Fill;
  // The marker is drawn in its unselected colours whatever the cell's state.
  GetSortMarkerColors(SMStyle, Column, Direction, false, Bright, Dark, Fill);
  KvLibDrawStyle()->GetSortmarkerPainter()->Draw(Canvas, SMStyle, Direction, ARect, Bright, Dark, Fill);
}

// Draws nothing without a direction. The bright frame colour passed in isn't used: the 3D frame
// draws its light side in clWindow.
void TDBGridKvStyle::DrawSortMarkerNew(TCanvas* Canvas, TSortMarkerStyleKv SMStyle, TSortMarkerKv Direction, bool,
                                       const TRect& ARect, TColor, TColor FrameDarkColor, TColor FillColor) {
  if (Direction == smNoneKv) return;
  // Must come before the Vista check, because the default may itself be the theme-defined style.
  // The header's sort arrows need Windows 6, so older systems get the frame.
  if (SMStyle == smstDefaultKv) SMStyle = FDefaultSortMarkerStyle;
  if (SMStyle == smstThemeDefinedKv && !TOSVersion::Check(6)) SMStyle = smstFrameKv;
  const bool Up = Direction != smDownKv;
  const Integer L = ARect.Left, T = ARect.Top, R = ARect.Right, B = ARect.Bottom, M = (L + R) / 2;
  TPen* Pen = Canvas->GetPen();
  const TColor OldPen = Pen->GetColor();
  auto Poly = [&](TColor Color, std::vector<TPoint> Points) {
    Pen->SetColor(GetStyledSystemColor(Color));
    Canvas->Polyline(Points);
  };
  try {
    switch (SMStyle) {
      case smstFrameKv: {
        // The tip lies at the top for an up marker and at the bottom for a down one. The path
        // returns to it to close the triangle.
        TPoint P0(M, Up ? T : B);
        Poly(FrameDarkColor, {P0, TPoint(Up ? R : L, Up ? B : T), TPoint(Up ? L : R, Up ? B : T), P0});
        break;
      }
      case smst3DFrameKv:
        if (Up) {
          // The slanted strokes aim one row beyond the tip because the end point of a polyline
          // isn't drawn.
          Poly(clWindow, {TPoint(L + 1, B), TPoint(R, B), TPoint(M + 1, T - 1)});
          Poly(FrameDarkColor, {TPoint(L, B), TPoint(M, T - 1)});
        } else {
          Poly(FrameDarkColor, {TPoint(M, B), TPoint(L, T), TPoint(R, T)});
          Poly(clWindow, {TPoint(M + 1, B), TPoint(R + 1, T - 1)});
        }
        break;
      case smstSolidKv: {
        // Five strokes, ten pixels wide at the base, one at the tip.
        std::vector<TPoint> Lines;
        for (Integer I = 0; I < 5; ++I) {
          Integer Y = Up ? 4 - I : I;
          Lines.push_back(TPoint(I, Y));
          Lines.push_back(TPoint(9 - I, Y));
        }
        DrawGradientLines(Canvas, TPoint(L, T), Lines, FillColor, FillColor);
        break;
      }
      case smstThemeDefinedKv:
        StyleServices()->DrawElement(
            Canvas->GetHandle(),
            StyleServices()->GetElementDetails(Direction == smUpKv ? thHeaderSortArrowSortedUp
                                                                   : thHeaderSortArrowSortedDown),
            ARect);
        break;
      case smstClassicKv:
        // Without an image list the classic marker is not drawn. Image 4 is up and image 3 is
        // down.
        if (TCustomImageList* Images = DBGridKvSortMarkerImages()) Images->Draw(Canvas, L, T, Up ? 4 : 3);
        break;
      default:
        break;
    }
  } catch (...) {
    Pen->SetColor(OldPen);
    throw;
  }
  // The pen belongs to the canvas, so its colour is put back here and on the exception path above.
  Pen->SetColor(OldPen);
}

// As with VCL published properties, a Default names the value that need not be stored and doesn't
// set the field, so it must agree with the field's initial value. Otherwise a saved style could
// come back different.
PUBLISHED_DEF(TDBGridKvStyle) {
  // The property shows the raw setting, -1 included, while GetDataCellHorzOffset answers with the
  // pixels in effect.
  PROP_RW(DataCellHorzOffset, GetDataCellHorzOffsetValue, SetDataCellHorzOffsetValue).Default(-1);
  PROP(DefaultSortMarkerStyle).Default(smstFrameKv);
  PROP(FinishLoadingStatusRenderDuration).Default(500);
  PROP(GradientEnabledInClassicTheme).Default(false);
  PROP(InTitleFilterButtonStyle).Default(ebsDropDownKv);
  // Stored only once it has been set, because until then its value follows the default grid draw
  // style and no constant could stand for it.
  PROP(IsDrawFocusRect).Stored(&TDBGridKvStyle::IsIsDrawFocusRectStored);
  PROP(LuminateSelection).Default(true);
  EVENT(OnGetSubtitleRowColor);
  // Reads the raw value, so clDefault is kept as such and not saved as the highlight colour it
  // resolves to. The Idents pair lets colours be written by name.
  PROP_RW(SelectionColor, GetSelectionColorValue, SetSelectionColor).Default(clDefault).Idents(&IdentToColor, &ColorToIdent);
  PROP_RW(SelectionFontColor, GetSelectionFontColorValue, SetSelectionFontColor)
      .Default(clDefault)
      .Idents(&IdentToColor, &ColorToIdent);
  PROP_RW(SelectionInactiveColor, GetSelectionInactiveColorValue, SetSelectionInactiveColor)
      .Default(clDefault)
      .Idents(&IdentToColor, &ColorToIdent);
  PROP(SortMarkerStyle).Default(smstDefaultKv);
  PROP(StartLoadingStatusRenderDuration).Default(300);
  PROP_RW(ThemeTitleFillElement, GetThemeTitleFillElementValue, SetThemeTitleFillElement).Default(gtfeHeaderItemKv);
  PROP(TitleFinishColumnMovingAnimationTime).Default(150);
  PROP(TitleStartColumnMovingAnimationTime).Default(120);
}
