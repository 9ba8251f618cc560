/*
 * Paints the grid's cells and answers the questions the painting asks: 3D frames, fill styles,
 * selection colours, button fading and the place of in-cell controls. DrawCell sorts a cell by its
 * area and passes it to a row-panel, footer, title, indicator or data painter. PaintDataCell opens
 * the cell's record, fills the shared cell parameters, lets the events and the column change them,
 * and ends in DefaultDrawColumnDataCell, which draws background, content and edges in that order.
 * The free functions at the top decide from plain fact structures, and the grid's methods gather
 * those facts. The steps of one cell communicate through the canvas brush and font and through
 * flags in the parameters, such as FIsCellFilled and FCellBackgroundDrawnByThemed, so their order
 * matters.
 */
#include "kvlib/dbgrid/dbgridkv/DataCells.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/Themes.h"
#include "kvlib/axisgrid/DBSumLst.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/TreeView.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

// ---- The shared decisions -------------------------------------------------------------------------------

bool CellIs3DKv(const TCellIs3DFactsKv& F) {
  // Both indexes count from the first data cell, so a negative one means an indicator column or a
  // row above the data. With an IndicatorOffset of 1 and a TopDataOffset of 2, cell (0, 1) gives
  // -1 and -1.
  const Integer ColumnIndex = F.ACol - F.IndicatorOffset;
  const Integer DataRowIndex = F.ARow - F.TopDataOffset;
  // Footer rows are numbered from RowCount upwards. Without footer rows the test is switched off,
  // so a row number past the end is not taken for a footer.
  const bool FooterRow = F.HasFooterRows && F.ARow >= F.RowCount;
  bool Result = false;
  // The first matching rule decides. A gdFixed cell inside the data area fails the dghFixed3D test
  // because neither index is negative, and the dghData3D test because it is fixed; dghFrozen3D can
  // still frame it when its column is below FrozenCols.
  if (F.State.Contains(gdFixed) && F.OptionsKv.Contains(dghFixed3D) && (ColumnIndex < 0 || DataRowIndex < 0))
    Result = true;
  else if (F.OptionsKv.Contains(dghFooter3D) && FooterRow)
    Result = true;
  else if (F.OptionsKv.Contains(dghData3D) && !F.State.Contains(gdFixed) && !FooterRow)
    Result = true;
  else if (F.OptionsKv.Contains(dghFrozen3D) && ColumnIndex >= 0 && ColumnIndex < F.FrozenCols &&
           DataRowIndex >= 0 && F.ARow < F.RowCount)
    Result = true;
  // The filter row's own cells are flat.
  if (F.FilterRowUnderTitle && F.ColumnFilterVisible && DataRowIndex == -1) Result = false;
  return Result;
}

// Flat wins over themes: a flat grid gets a gradient or a solid fill even with themes enabled.
// Fixed3D matters for the flat grid alone; otherwise the themes decide between the themed and the
// solid fill.
TGridCellFillStyleKv FixedCellFillStyleKv(bool Flat, bool Fixed3D, bool ThemesEnabled) {
  if (Flat) return Fixed3D ? cfstGradientKv : cfstSolidKv;
  return ThemesEnabled ? cfstThemedKv : cfstSolidKv;
}

// Above and below the data columns the title and footer parameters decide for their own rows, and
// other cells of those columns, data cells included, answer false. Outside the data columns the
// title row still follows the title's fill, while the remaining rows, the footer's too, follow the
// indicator's.
bool DrawFixedCellByStyleKv(const TFixedCellByStyleFactsKv& F) {
  if (!F.StyledOrThemed) return false;
  const THorzCellAreaTypeKv H = F.AreaType.HorzType;
  const TVertCellAreaTypeKv V = F.AreaType.VertType;
  if (H == hctDataKv) {
    if (V == vctTitleKv) return F.TitleFill == cfstThemedKv;
    if (V == vctFooterKv) return F.FooterFill == cfstThemedKv;
    return false;
  }
  if (V == vctTitleKv) return F.TitleFill == cfstThemedKv;
  return F.IndicatorFill == cfstThemedKv;
}

// Used when the grid has no style object. It first decides whether the cell is highlighted and
// then picks the colours by focus. An unhighlighted cell gets its own Background back and
// FontColorSet untouched, so the caller keeps the cell's font colour.
TDataCellHighlightKv FallbackDataCellHighlightKv(const TFallbackHighlightFactsKv& F, TColor Background) {
  TDataCellHighlightKv R;
  R.State = F.State;
  R.Background = Background;
  // Another cell of the current row with dghRowHighlight counts as focused.
  const bool RowHighlighted = F.RowHighlight && F.SelectionEmpty && F.InCurrentRow && !F.InCurrentColumn;
  // The focus alone is not enough: it counts together with HighlightFocus. The highlighted rest of
  // the current row and AlwaysShowSelection satisfy the condition without the focus.
  const bool FocusCondition =
      (F.Focused && F.HighlightFocus) || RowHighlighted || F.AlwaysShowSelection;
  // A record or column in the selection is highlighted at once. Other cells must be a candidate
  // and meet FocusCondition, and while updates are locked they light up under row select alone.
  bool Highlighted = F.InSelection;
  if (!Highlighted) {
    const bool Candidate = F.State.Contains(gdSelected) || (F.RowSelect && F.InCurrentRow) || RowHighlighted;
    Highlighted = Candidate && FocusCondition && (!F.UpdateLocked || F.RowSelect);
  }
  if (!Highlighted) return R;
  R.Highlighted = true;
  if (F.Focused) {
    R.Background = F.CustomSelectedFill != clNone ? F.CustomSelectedFill : clHighlight;
    R.FontColorSet = true;
    R.FontColor = clHighlightText;
  } else if (F.InCurrentRow && (F.InCurrentColumn || F.RowSelect) && FocusCondition) {
    // The current cell, or the current row under row select, in a grid without the focus. Example:
    // AlwaysShowSelection is set, Focused is false and the cell is in the current row and column,
    // so it gets clBtnShadow with highlight text. Other highlighted cells, such as further
    // selected records, fall to clBtnFace and keep their font colour.
    R.Background = clBtnShadow;
    R.FontColorSet = true;
    R.FontColor = clHighlightText;
  } else {
    R.Background = clBtnFace;
  }
  return R;
}

// Gives the selection colours for a grid without a style. An unselected cell returns false with
// Background unchanged. FontColor stays clNone wherever the font should keep its colour, as in the
// unfocused case, and GetCellSelectionColors tests for that value before it touches the font.
bool FallbackCellSelectionColorsKv(bool Selected, TCellAreaTypeKv AreaType, bool Focused, TColor& Background,
                                   TColor& FontColor) {
  FontColor = clNone;
  if (!Selected) return false;
  const bool TitleLike = (AreaType.HorzType == hctIndicatorKv && AreaType.VertType != vctAboveFooterKv) ||
                         (AreaType.HorzType == hctDataKv &&
                          (AreaType.VertType == vctTitleKv || AreaType.VertType == vctSubTitleKv));
  // Titles, subtitles and indicator cells share one dark mixed look whether or not the grid has
  // the focus; the indicator cell beside the row above the footer is excepted and is coloured like
  // a data cell.
  if (TitleLike) {
    Background = MixColors(TColor(RGB(64, 64, 64)), clHighlight, 63);
    FontColor = clWhite;
  } else if (Focused) {
    Background = clHighlight;
    FontColor = clHighlightText;
  } else {
    Background = clBtnFace;
  }
  return true;
}

// Chooses the tint laid over a highlighted cell's background. A cell whose selection a theme
// element will show, but which has not been drawn yet, gets no tint, because
// DrawColumnDataCellMainContent draws that element later. The order is the rule: the current cell
// first, then the rest of a highlighted row, then selected cells.
TDataCellOverlayKv DataCellOverlayKv(const TDataCellOverlayFactsKv& F) {
  TDataCellOverlayKv R;
  if (!F.Highlight || !(F.DrawnByThemed || !F.CellHighlighted)) return R;
  if (F.State.Contains(gdCurrent)) {
    R.Color = F.CustomStyle && F.CustomSelectedFill != clNone ? F.CustomSelectedFill
              : F.Focused                                     ? F.CurrentCellColor
                                                              : F.InactiveColor;
    R.Alpha = 255;
  } else if (F.RowHighlight && !F.RowSelect && F.SelectionEmpty && F.InCurrentRow) {
    R.Color = F.RowHighlightColor;
    // The strength may come from the style as any integer, so it is limited before it is narrowed
    // to a byte: 300 becomes 255 and -5 becomes 0, where a bare cast would wrap around.
    R.Alpha = Byte(std::clamp(F.RowHighlightAlpha, 0, 255));
  } else if (F.State.Contains(gdSelected)) {
    R.Color = F.SelectionColor;
    R.Alpha = F.State.Contains(gdRowSelected) ? 255 : Byte(std::clamp(F.SelectionAlpha, 0, 255));
  }
  return R;
}

// Clips the canvas for the life of the object and puts the old region back in the destructor, so
// an early return inside the scope cannot leave the clip behind. An empty rectangle sets no clip
// at all: drawing in the scope is then unrestricted, and the destructor has nothing to restore.
TCanvasClipScopeKv::TCanvasClipScopeKv(TCanvas* Canvas, const TRect& R) : FCanvas(Canvas) {
  if (R.IsEmpty()) return;
  FClipped = true;
  FOld = SetClipRectKv(Canvas, R);
}

TCanvasClipScopeKv::~TCanvasClipScopeKv() {
  if (FClipped) RestoreClipRgnKv(FCanvas, FOld);
}

// ---- Helpers of the painting ----------------------------------------------------------------------------

namespace datacellskv {

// A system-size check box centred in R, clipped to R when it is larger.
void DrawCenteredCheckBox(TCustomDBGridKv* Grid, TCanvas* Canvas, const TRect& R, TCheckBoxState State) {
  // Centres by halving the space left over. In a cell 20 wide a 13 wide box starts 3 pixels in. In
  // a cell 10 wide the difference is -3, which halves to -1, so the box sticks out on the left and
  // the clipped branch is taken.
  TSize Size = CheckBoxSizeKv();
  Integer L = R.Left + (R.Width() - Integer(Size.cx)) / 2, T = R.Top + (R.Height() - Integer(Size.cy)) / 2;
  TRect Box(L, T, L + Size.cx, T + Size.cy);
  auto Draw = [&] {
    Grid->DrawEditButton(Canvas, Box, false, false, Grid->GetFlat(), bcsCheckboxKv, State,
                         Canvas->GetBrush()->GetColor());
  };
  if (Box.Left < R.Left || Box.Top < R.Top || Box.Right > R.Right || Box.Bottom > R.Bottom) {
    TCanvasClipScopeKv Clip(Canvas, R);
    Draw();
  } else {
    Draw();
  }
  // Drawing through a custom style can leave other colours on the device context than the canvas
  // objects hold, so they are applied again before the next drawing.
  if (IsCustomStyleActiveKv()) Grid->ResetCanvasColors();
}

// The cell's rectangle with its 3D frame again (the frame's pixels were left out of AreaRect).
TRect WithFrame(TRect R, bool The3D, bool Flat) {
  // Reverses the unthemed shrinking DefaultDrawColumnDataCell does. A flat frame takes one pixel
  // at the left and top, so (11, 11, 50, 30) becomes (10, 10, 50, 30); the raised frame takes one
  // on each side, so the same rectangle becomes (10, 10, 51, 31).
  if (!The3D) return R;
  if (Flat) {
    R.Left -= 1;
    R.Top -= 1;
  } else {
    InflateRect(R, 1, 1);
  }
  return R;
}

}  // namespace datacellskv

// ---- Answers and geometry -------------------------------------------------------------------------------

bool TCustomDBGridKv::CellIs3D(Integer ACol, Integer ARow, TGridDrawState AState) {
  // Gathers the facts for CellIs3DKv. ColumnFilterVisible is set only for a column inside the
  // collection while a filter row exists, so the indicator cell beside the filter row keeps its
  // frame.
  TCellIs3DFactsKv F;
  F.OptionsKv = FOptionsKv;
  F.State = AState;
  F.ACol = ACol;
  F.ARow = ARow;
  F.IndicatorOffset = FIndicatorOffset;
  F.TopDataOffset = GetTopDataOffset();
  F.RowCount = GetRowCount();
  F.HasFooterRows = GetFullFooterRowCount() > 0;
  F.FrozenCols = FFrozenCols;
  F.FilterRowUnderTitle = GetFilterRowCount() > 0;
  Integer ColumnIndex = ACol - FIndicatorOffset;
  if (F.FilterRowUnderTitle && ColumnIndex >= 0 && ColumnIndex < GetColumns()->GetCount())
    F.ColumnFilterVisible = GetColumns()->GetColumn(ColumnIndex)->GetSTFilter()->GetVisible();
  return CellIs3DKv(F);
}

TGridCellFillStyleKv TCustomDBGridKv::GetFixedCellFillStyle() {
  return FixedCellFillStyleKv(GetFlat(), FOptionsKv.Contains(dghFixed3D), ThemesEnabledKv());
}

bool TCustomDBGridKv::DrawFixedCellByStyle(Integer, Integer, bool, TCellAreaTypeKv AreaType, TGridDrawState,
                                           Integer, Integer) {
  TFixedCellByStyleFactsKv F;
  // Without a custom style or themes the answer is already known, so the three parameter objects
  // are not asked for their fill styles.
  F.StyledOrThemed = IsCustomStyleActiveKv() || ThemesEnabledKv();
  if (!F.StyledOrThemed) return false;
  F.AreaType = AreaType;
  F.TitleFill = FTitleParams->GetActualFillStyle();
  F.IndicatorFill = FIndicatorParams->GetActualFillStyle();
  F.FooterFill = FFooterParams->GetActualFillStyle();
  return DrawFixedCellByStyleKv(F);
}

// Boundary lines count as grid lines here even when the row or column line option is off. The two
// width functions below look at the option alone and give 0 without it.
bool TCustomDBGridKv::HasGridLines(bool Horz) {
  return FOptions.Contains(Horz ? dgRowLines : dgColLines) || GetGridLineParams()->GetGridBoundaries();
}
Integer TCustomDBGridKv::GetVertLineWidth() { return FOptions.Contains(dgColLines) ? GetGridLineWidth() : 0; }
Integer TCustomDBGridKv::GetHorzLineWidth() { return FOptions.Contains(dgRowLines) ? GetGridLineWidth() : 0; }

// As in the other questions below that test FStyle, an installed style object answers and the
// grid's own or inherited answer is the fallback; FStyle may be null.
bool TCustomDBGridKv::GetDefaultDrawFocusFrame() {
  return FStyle ? FStyle->GetIsDrawFocusRect() : TCustomDBAxisGridKv::GetDefaultDrawFocusFrame();
}

TColor TCustomDBGridKv::GetColumnColor(TColumnKv* Column) {
  if (!Column) return GetColor();
  return FStyle ? FStyle->GetColumnColor(Column) : Column->TAxisBarKv::GetColor();
}

TColor TCustomDBGridKv::GetColumnFontColor(TColumnKv* Column, TGridDrawState AState) {
  if (!Column) return GetFont()->GetColor();
  return FStyle ? FStyle->GetColumnFontColor(Column, AState) : Column->TAxisBarKv::GetFont()->GetColor();
}

// Tells whether a theme element paints the selection of a cell in that state, not whether the cell
// is highlighted at all. A cell highlighted by plain colours answers false, and the painting uses
// the difference to choose between an element and a tint.
bool TCustomDBGridKv::CellHighlighted(Integer, Integer, TGridDrawState AState, Integer, Integer) {
  return IsThemedSelectionCell(AState);
}

Integer TCustomDBGridKv::GetCellButtonAutoFadeLevel(const TGridCoord& Cell, TColCellParamsKv* Params, TColumnKv*) {
  if (GetComponentState().Contains(csDesigning)) return 30;
  // The focused cell, and the whole current row when it is highlighted, get level 0. While a
  // filter cell is edited this rule is off, so data cells fall back to 30 under the mouse and 80
  // elsewhere.
  if (!FFilterEditMode && ((Params && Params->GetState().Contains(gdFocused)) ||
                           (Cell.Y == GetRow() && FOptionsKv.Contains(dghRowHighlight))))
    return 0;
  return GetColCellParams()->GetState().Contains(gdHotTrack) ? 30 : 80;
}

Integer TCustomDBGridKv::GetEditButtonAutoFade(Integer ACol, Integer ARow) {
  if (GetComponentState().Contains(csDesigning)) return 30;
  // While a cell paints, the cell parameters describe it; a button asked about at another time
  // (a hit test, a hint) is answered from the current and hot cells.
  TColCellParamsKv* P = GetColCellParams();
  Integer DataCol = GridColToDataCol(ACol);
  // The shared parameters count only when they were filled for this very cell. Otherwise they
  // still describe the cell painted last, and its focused or hot state would be given to the wrong
  // button.
  if (P->GetCol() == ACol && P->GetRow() == ARow && DataCol >= 0 && DataCol < GetColumns()->GetCount())
    return GetCellButtonAutoFadeLevel(TGridCoord{ACol, ARow}, P, GetColumns()->GetColumn(DataCol));
  if (!FFilterEditMode && ARow == GetRow() && (ACol == GetCol() || FOptionsKv.Contains(dghRowHighlight))) return 0;
  return GetHotTrackCell().X == ACol && GetHotTrackCell().Y == ARow ? 30 : 80;
}

// The show options narrow each other: every one that is set must be met. With the current-row and
// data-editing options both set, a button shows in the current row and only while the dataset is
// in dsEdit or dsInsert; an inactive link hides it.
bool TCustomDBGridKv::IsDrawEditButton(TColumnKv* AColumn, Integer ARow) {
  if (!AColumn || !AColumn->GetAlwaysShowEditButton()) return false;
  TEditButtonsShowOptionsKv O = FEditButtonsShowOptions;
  if (O.Contains(sebShowOnlyForCurCellKv) && !(ARow == GetRow() && AColumn->GetIndex() == GetSelectedIndex()))
    return false;
  if (O.Contains(sebShowOnlyForCurRowKv) && ARow != GetRow()) return false;
  if (O.Contains(sebShowOnlyWhenGridActiveKv) && !PaintFocused()) return false;
  if (O.Contains(sebShowOnlyWhenDataEditingKv)) {
    TDataSet* DS = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
    if (!DS || !(DS->GetState() == dsEdit || DS->GetState() == dsInsert)) return false;
  }
  return true;
}

bool TCustomDBGridKv::CanDrawFocusRect() {
  return !GetComponentState().Contains(csDesigning) && FOptions.Contains(dgRowSelect) && FDefaultDrawing && PaintFocused();
}

void TCustomDBGridKv::AdjustCellContentRect(TRect& ARect, bool Right, bool Bottom) {
  if (FStyle)
    FStyle->GetThemeTitleFillRect(ARect, Right, Bottom);
  else
    TCustomDBAxisGridKv::AdjustCellContentRect(ARect, Right, Bottom);
}

// Fills a cell through the same routine the data cells use. Null Params count as a cell not drawn
// by themes, which takes the grid's fixed-cell fill style.
void TCustomDBGridKv::FillCellBackground(const TRect& ARect, bool Highlighted, bool Is3D, TAxisColCellParamsKv* Params) {
  const bool Themed = Params && Params->FDrawCellByThemes;
  const bool Split = Themed && FStyle && FStyle->GetThemeTitleFillElementValue() == gtfeSplitButtonKv;
  DrawThemedCellBackground(GetCanvas(), Themed ? cfstThemedKv : GetFixedCellFillStyle(), ARect, false, Highlighted,
                           Split ? TRect() : ARect, false, Is3D, clDefault);
}

// Returns true when it has filled the cell itself and false when it has painted nothing. It covers
// two cases: a lightened colour for the highlighted or hot-tracked row under themes, and the
// themed background of an unselected 3D cell.
bool TCustomDBGridKv::CheckFillDataCell(const TGridCoord& Cell, const TGridCoord&, TAxisBarKv*, const TRect& AreaRect,
                                        TAxisColCellParamsKv* Params) {
  TCanvas* Canvas = GetCanvas();
  const TGridDrawState State = Params->GetState();
  if (ThemesEnabledKv()) {
    const bool RowHighlight = FOptionsKv.Contains(dghRowHighlight);
    const bool CurrentCell = Cell.Y == GetRow() && Cell.X == GetCol();
    const bool HotRow = RowHighlight && Cell.Y == GetHotTrackCell().Y;
    // The current cell is left out of the row highlight but can still come in through hot
    // tracking. A focused cell that gets here is filled with the plain brush, and the others with
    // the mixed shade; passing the same colour for both gradient ends gives an even fill.
    if ((Cell.Y == GetRow() && RowHighlight && !CurrentCell) ||
        (FOptionsKv.Contains(dghHotTrack) && (State.Contains(gdHotTrack) || HotRow))) {
      if (State.Contains(gdFocused)) {
        Canvas->FillRect(AreaRect);
      } else {
        TColor C = MixColors(Canvas->GetBrush()->GetColor(), clBtnHighlight, 153);
        FillGradientRect(Canvas, AreaRect, C, C);
      }
      return true;
    }
  }
  if (Params->FThe3DRect && !State.Contains(gdSelected) &&
      (Params->FDrawCellByThemes || (GetFlat() && ThemesEnabledKv()))) {
    DrawThemedCellBackground(Canvas, Params->FDrawCellByThemes ? cfstThemedKv : GetFixedCellFillStyle(), AreaRect,
                             false, State.Contains(gdSelected), TRect(), State.Contains(gdFocused),
                             Params->FThe3DRect, clDefault);
    return true;
  }
  return false;
}

// Builds the layout of the controls inside a data cell. The layout is made in coordinates starting
// at 0, and CellMargin then says how far it is moved inside the cell. Cells outside the data, or
// without a column, get an empty box.
void TCustomDBGridKv::UpdatePlaceBoxListForCell(Integer ACol, Integer ARow, TInCellPlaceBoxKv* Box) {
  Integer AreaCol, AreaRow;
  TCellAreaTypeKv Area = GetCellAreaType(ACol, ARow, AreaCol, AreaRow);
  if (Area.HorzType != hctDataKv || Area.VertType != vctDataKv || AreaCol < 0 || AreaCol >= GetColumns()->GetCount()) {
    Box->Clear();
    return;
  }
  if (FGridRowPanel->GetActive()) {
    // One child per column, at its data cell inside the panel.
    Box->Clear();
    const Integer Sign = FRowDetailPanel->GetActive() ? RowDetailSignWidth() : 0;
    TColumnKv* First = DBGridKvFirstVisibleColumn(this);
    TDBGridColumnsKv* Columns = GetColumns();
    for (Integer I = 0; I < Columns->GetCount(); ++I) {
      TColumnKv* C = Columns->GetColumn(I);
      const TColumnKvInRowPanelPlacement& P = C->GetRowPlacement();
      // Only the first visible column gives up room for the detail sign. With DataCellLeft 50,
      // DataCellWidth 100 and a sign of 16, the controls are laid out in 84 pixels and the child
      // covers 66 to 150.
      const Integer Narrow = C == First ? Sign : 0;
      // A child is added for hidden columns as well, so that the child's number equals the
      // column's index. GetInCellPlaceBoxAt and DefaultDrawColumnDataCell look their box up by
      // that index, and skipping a column here would shift all later ones.
      TInCellPlaceBoxKv* Child = Box->AddChild();
      FillPlaceBoxListForCell(ACol, ARow, TRect(0, 0, std::max(P.DataCellWidth - Narrow, 0), P.Height), C, Child);
      Child->SetAreaRect(TRect(P.DataCellLeft + Narrow, P.Top, P.DataCellLeft + P.DataCellWidth, P.Top + P.Height));
      Child->CellMargin = TPoint(P.DataCellLeft + Narrow, P.Top);
    }
    return;
  }
  TColumnKv* Column = GetColumns()->GetColumn(AreaCol);
  TRect Cell = CellRectAbs(ACol, ARow, false);
  Integer W = Cell.Width(), H = Cell.Height();
  // The current row is made taller by its visible detail panel. The controls belong to the row's
  // own height, so they are not laid out over the panel.
  if (FRowDetailPanel->GetVisible() && ARow == GetRow()) H = std::min(H, CalcDataRowHeight(AreaRow));
  Integer Margin = 0;
  if (Column == DBGridKvFirstVisibleColumn(this)) {
    // The tree's width is taken with the cell's own row opened for reading. The row number is
    // checked first, as the shown row of an empty dataset has no record to open.
    if (DBGridKvShowsTree(this) && AreaRow < InstantReadRecordCount()) {
      TDBGridKvInstantReadScope Read(this, AreaRow);
      Margin += GetCellTreeElmentsAreaWidth();
    }
    if (FDataGrouping->IsGroupingWorks()) Margin += FExtraFirstColumnWidth;
    if (FRowDetailPanel->GetActive()) Margin += RowDetailSignWidth();
  }
  FillPlaceBoxListForCell(ACol, ARow, TRect(0, 0, std::max(W - Margin, 0), H), Column, Box);
  Box->CellMargin = TPoint(Margin, 0);
}

TInCellPlaceBoxKv* TCustomDBGridKv::GetInCellPlaceBoxAt(Integer ACol, Integer ARow, const TPoint& InCellPos) {
  // In the panel the point lies in the current column's data cell (GetCellDataRect); that
  // column's child box holds its controls.
  if (FGridRowPanel->GetActive() && ARow >= GetTopDataOffset()) {
    TInCellPlaceBoxKv* Box = GetCellPlaceBox(ACol, ARow);
    // Without a cell box or a valid current panel column there is no control to find.
    // FInRowPanelCol serves directly as the child number, since the panel's box holds one child
    // per column index.
    if (!Box || FInRowPanelCol < 0 || FInRowPanelCol >= Box->GetChildCount()) return nullptr;
    return Box->GetChildItem(FInRowPanelCol)->GetChildAtPos(InCellPos.X, InCellPos.Y);
  }
  return TCustomDBAxisGridKv::GetInCellPlaceBoxAt(ACol, ARow, InCellPos);
}

// Starts with the inherited rectangle and replaces it in the row panel, where one grid cell holds
// all columns. Elsewhere it narrows the first visible column by the tree and grouping areas, on
// the side where reading starts.
void TCustomDBGridKv::GetCellDataRect(Integer ACol, Integer ARow, TRect& ARect) {
  TCustomDBAxisGridKv::GetCellDataRect(ACol, ARow, ARect);
  // In the panel: the current column's data cell, moved to the cell.
  if (FGridRowPanel->GetActive() && ARow >= GetTopDataOffset() && FInRowPanelCol >= 0 &&
      FInRowPanelCol < GetColumns()->GetCount()) {
    const TColumnKvInRowPanelPlacement& P = GetColumns()->GetColumn(FInRowPanelCol)->GetRowPlacement();
    const TRect Cell = CellRect(ACol, ARow, true);
    const TPoint Origin = RowPanelOrigin(ARow);
    // Right to left mirrors the panel within the client width. With a width of 500, an origin of
    // 20, DataCellLeft 30 and DataCellWidth 100, the cell runs from 50 to 150 left to right and
    // from 350 to 450 mirrored.
    if (UseRightToLeftAlignment()) {
      const Integer Right = GetClientWidth() - Origin.X;
      ARect = TRect(Right - P.DataCellLeft - P.DataCellWidth, Cell.Top + P.Top, Right - P.DataCellLeft,
                    Cell.Top + P.Top + P.Height);
    } else {
      ARect = TRect(Origin.X + P.DataCellLeft, Cell.Top + P.Top, Origin.X + P.DataCellLeft + P.DataCellWidth,
                    Cell.Top + P.Top + P.Height);
    }
    return;
  }
  Integer DataCol = GridColToDataCol(ACol);
  if (DataCol < 0 || DataCol >= GetColumns()->GetCount() ||
      GetColumns()->GetColumn(DataCol) != DBGridKvFirstVisibleColumn(this))
    return;
  Integer Shift = 0;
  if (DBGridKvShowsTree(this)) Shift += GetCellTreeElmentsAreaWidth();
  if (FDataGrouping->IsGroupingWorks()) Shift += FExtraFirstColumnWidth;
  if (UseRightToLeftAlignment())
    ARect.Right -= Shift;
  else
    ARect.Left += Shift;
}

// While the FPaintFocus snapshot is valid it answers instead of the live focus, so cells painted
// under one snapshot agree on focused or unfocused colours. The next two functions follow the same
// rule, and at other times the window is asked directly.
bool TCustomDBGridKv::PaintFocused() { return FPaintFocus.Valid ? FPaintFocus.Focused : Focused(); }
bool TCustomDBGridKv::PaintFocusWithin() { return FPaintFocus.Valid ? FPaintFocus.FocusWithin : IsFocusWithin(); }
bool TCustomDBGridKv::PaintEditorFocused() {
  if (FPaintFocus.Valid) return FPaintFocus.EditorFocused;
  TInplaceEdit* Editor = GetInplaceEditor();
  return Editor && Editor->Focused();
}

// ---- The selection's theme elements ---------------------------------------------------------------------

TThemedElementDetails TCustomDBGridKv::GetSelectionElementDetails(TGridSelectionDrawStyleKv Style,
                                                                  TGridDrawState State) {
  // Picks the theme element for a selected cell. In the list-view style a selection without the
  // focus, and a cell that is merely current, share the unfocused element. An empty result means
  // that nothing is to be drawn, and DrawStyledSelectionBackground tests for it.
  const bool SelectedOrFocused = State.Contains(gdSelected) || State.Contains(gdFocused);
  if (Style == gsdsListViewThemedKv) {
    if (SelectedOrFocused && PaintFocused()) return StyleServices()->GetElementDetails(tlListItemSelected);
    if (SelectedOrFocused || State.Contains(gdCurrent))
      return StyleServices()->GetElementDetails(tlListItemSelectedNotFocus);
    return TThemedElementDetails();
  }
  if (Style == gsdsGridThemedKv)
    return StyleServices()->GetElementDetails(SelectedOrFocused ? tgCellSelected : tgCellNormal);
  return TThemedElementDetails();
}

// Sets each colour to black and back again. Assigning a colour the object already holds can pass
// as no change, and the detour makes the setters apply any colour other than black anew after
// theme drawing has used the device context directly.
void TCustomDBGridKv::ResetCanvasColors() {
  TCanvas* Canvas = GetCanvas();
  TColor Font = Canvas->GetFont()->GetColor(), Pen = Canvas->GetPen()->GetColor(),
         Brush = Canvas->GetBrush()->GetColor();
  Canvas->GetFont()->SetColor(clBlack);
  Canvas->GetPen()->SetColor(clBlack);
  Canvas->GetBrush()->SetColor(clBlack);
  Canvas->GetFont()->SetColor(Font);
  Canvas->GetPen()->SetColor(Pen);
  Canvas->GetBrush()->SetColor(Brush);
}

// Draws the selection's theme element in one cell, or the cell's piece of a band across the row.
// Nothing is drawn when GetSelectionElementDetails gives an empty element, so the caller's earlier
// fill stays visible.
void TCustomDBGridKv::DrawStyledSelectionBackground(Integer ACol, Integer ARow, bool RowSelect, TGridDrawState AState,
                                                    const TRect& ARect, TColumnKv*, Integer, Integer) {
  TThemedElementDetails Details =
      GetSelectionElementDetails(GetSelectionDrawParams()->GetActualSelectionStyle(), AState);
  if (Details == TThemedElementDetails()) return;
  HDC DC = GetCanvas()->GetHandle();
  if (!RowSelect) {
    StyleServices()->DrawElement(DC, Details, ARect);
  } else {
    // One band across the row: each cell draws its piece of a wider element.
    TRect Band = ARect, Clip = ARect;
    // Drawing the element 10 pixels wider pushes its side borders outside the clip, so
    // neighbouring cells join without seams. A middle cell from 100 to 200 draws from 90 to 210
    // and shows only its own part; the first data column keeps the left border and the last column
    // the right one, unless the empty space continues the grid.
    if (ACol > FIndicatorOffset) Band.Left -= 10;
    if (ACol < GetColCount() - 1 || GetGridLineParams()->GetHorzEmptySpaceStyle() == deshExtendGridWideSpaceKv)
      Band.Right += 10;
    // Where the cell has a line at its right, the clip takes in that pixel too, so the band also
    // covers the line between two cells. The range check comes first because the line question is
    // asked only for existing cells.
    if (ACol >= 0 && ACol < GetFullColCount() && ARow >= 0 && ARow < GetFullRowCount() &&
        IsCellLineVisible(ACol, ARow, cbtRightKv))
      Clip.Right += 1;
    TCanvasClipScopeKv Scope(GetCanvas(), Clip);
    StyleServices()->DrawElement(DC, Details, Band);
  }
  if (IsCustomStyleActiveKv()) ResetCanvasColors();
}

// ---- Colours of a cell ------------------------------------------------------------------------------------

bool TCustomDBGridKv::HighlightDataCellColor(Integer DataCol, Integer DataRow, const String& Value,
                                             TGridDrawState AState, TColor& AColor, TFont* AFont) {
  // AColor comes in as the cell's own background and leaves as the colour to fill with; the result
  // tells whether the cell is highlighted. Membership is tested with the dataset's bookmark, so
  // the cell's record must be the one being read, which PaintDataCell arranges.
  const Integer ACol = DataColToGridCol(DataCol), ARow = GetTopDataOffset() + DataRow;
  // Selection membership of the cell's record.
  bool InSelection = false;
  TAxisGridDataLinkKv* Link = GetDataLink();
  if (Link->GetActive() && FSelection->GetSelectionType() != gstNon) {
    // With grouping a row may stand for a group instead of a record. Records are looked up by
    // bookmark; a group heading counts as selected only when everything is, and a remaining kind
    // of node also when its column is selected.
    TGroupDataTreeNodeKv* Node = FDataGrouping->IsGroupingWorks() ? InstantReadCurDataNode() : nullptr;
    if (!Node || GroupNodeIsRecord(Node)) {
      TDataSet* DS = Link->GetDataSet();
      if (DS && !DS->IsEmpty()) InSelection = CellSelected(ACol, ARow, DS->GetBookmark(), DataCol);
    } else if (GroupNodeType(Node) == dntDataGroupKv) {
      InSelection = FSelection->GetSelectionType() == gstAll;
    } else {
      InSelection = FSelection->GetSelectionType() == gstAll ||
                    (FSelection->GetSelectionType() == gstColumns && DataCol >= 0 &&
                     DataCol < GetColumns()->GetCount() &&
                     FSelection->GetColumns()->IndexOf(GetColumns()->GetColumn(DataCol)) >= 0);
    }
  }
  // An installed style makes the whole decision and gets the membership worked out above. The
  // facts below are gathered for the fallback alone.
  if (FStyle)
    return FStyle->HighlightDataCellColor(this, ACol, ARow, DataCol, DataRow, Value, AState, InSelection, AColor, AFont);

  TFallbackHighlightFactsKv F;
  F.InSelection = InSelection;
  F.State = AState;
  F.RowSelect = FOptions.Contains(dgRowSelect);
  F.InCurrentRow = ARow == GetRow();
  F.InCurrentColumn = DataCol == GetSelectedIndex();
  F.RowHighlight = FOptionsKv.Contains(dghRowHighlight);
  F.SelectionEmpty = FSelection->GetSelectionType() == gstNon;
  F.Focused = PaintFocused();
  F.HighlightFocus = FOptionsKv.Contains(dghHighlightFocus);
  F.AlwaysShowSelection = FOptions.Contains(dgAlwaysShowSelection);
  F.UpdateLocked = GetUpdateLock() > 0;
  if (IsCustomStyleActiveKv()) {
    TColor C = clNone;
    if (StyleServices()->GetElementColor(StyleServices()->GetElementDetails(tgClassicCellSelected), ecFillColor, C))
      F.CustomSelectedFill = C;
  }
  TDataCellHighlightKv R = FallbackDataCellHighlightKv(F, AColor);
  AColor = R.Background;
  if (R.FontColorSet && AFont) AFont->SetColor(R.FontColor);
  return R.Highlighted;
}

bool TCustomDBGridKv::GetCellSelectionColors(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow,
                                             TCellAreaTypeKv AreaType, TGridDrawState, bool IsSelected,
                                             TColor& Background, TFont* AFont) {
  if (FStyle)
    return FStyle->GetCellSelectionColors(this, ACol, ARow, AFont, Background, IsSelected, AreaType, AreaCol, AreaRow);
  TColor FontColor = clNone;
  bool Result = FallbackCellSelectionColorsKv(IsSelected, AreaType, PaintFocused(), Background, FontColor);
  // Null fonts are allowed, and clNone means that the selection has no font colour of its own, so
  // the given font is left as it is.
  if (FontColor != clNone && AFont) AFont->SetColor(FontColor);
  return Result;
}

namespace datacellskv {

// Whether the element leaves a mark on a white square: a theme may know an element and still draw
// nothing for it.
bool ElementDrawn(TCanvas* C, const TThemedElementDetails& Details) {
  // Draws the element on a white 15 by 15 square and looks for one pixel that is no longer white.
  // The check that the element is defined is skipped under a custom style. The canvas must be at
  // least 16 by 16, and the test drawing stays on it.
  if (!IsCustomStyleActiveKv() && !IsThemeElementDefinedKv(Details)) return false;
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(TRect(0, 0, 16, 16));
  StyleServices()->DrawElement(C->GetHandle(), Details, TRect(0, 0, 15, 15));
  const TColorRef White = ColorToRGB(clWhite);
  for (Integer Y = 0; Y < 15; ++Y)
    for (Integer X = 0; X < 15; ++X)
      if (ColorToRGB(C->GetPixel(X, Y)) != White) return true;
  return false;
}

}  // namespace datacellskv

// Measures the colour that stands for the current cell and finds out whether the theme really
// paints a selection. It leaves FInternalCurrentStyleCellColor, its luminance and
// FSelectionElementDrawn for the overlay and for IsThemedSelectionCell, which call it or rely on
// its last result.
void TCustomDBGridKv::UpdateCurrentStyleCellColor() {
  if (!FCurrentStyleCellBitmap) {
    FCurrentStyleCellBitmap = std::make_unique<TBitmap>();
    FCurrentStyleCellBitmap->SetSize(16, 16);
  }
  // The colour is measured again only when what it depends on changed: the base grid asks on
  // every paint.
  TCurrentCellColorKeyKv Key;
  Key.SelectionStyle = Integer(GetSelectionDrawParams()->GetActualSelectionStyle());
  Key.Themes = ThemesEnabledKv();
  Key.Services = StyleServices();
  Key.SelectionColor = FStyle ? FStyle->GetSelectionColor() : clHighlight;
  // An equal key reuses the last measurement, and clNone makes the first call measure even if the
  // key happens to match. Anything new that the measured colour depends on must become part of the
  // key, or the old colour stays in use.
  if (Key == FCurrentCellColorKey && FInternalCurrentStyleCellColor != clNone) return;
  FCurrentCellColorKey = Key;
  const auto Style = TGridSelectionDrawStyleKv(Key.SelectionStyle);
  FSelectionElementDrawn = false;
  if (Key.Themes && (Style == gsdsGridThemedKv || Style == gsdsListViewThemedKv)) {
    TCanvas* C = FCurrentStyleCellBitmap->GetCanvas();
    // Both looks of a selected item, with and without the focus, must show.
    FSelectionElementDrawn =
        Style == gsdsListViewThemedKv
            ? datacellskv::ElementDrawn(C, StyleServices()->GetElementDetails(tlListItemSelected)) &&
                  datacellskv::ElementDrawn(C, StyleServices()->GetElementDetails(tlListItemSelectedNotFocus))
            : datacellskv::ElementDrawn(C, StyleServices()->GetElementDetails(tgCellSelected));
    if (FSelectionElementDrawn) {
      // ElementDrawn has left its test element on the bitmap, so the square is cleared before the
      // focused selection is drawn and sampled. The pixel at (8, 8) lies near the middle, away
      // from the element's border.
      C->GetBrush()->SetColor(clWhite);
      C->FillRect(TRect(0, 0, 15, 15));
      StyleServices()->DrawElement(C->GetHandle(), GetSelectionElementDetails(Style, {gdSelected, gdFocused}),
                                   TRect(0, 0, 15, 15));
      FInternalCurrentStyleCellColor = C->GetPixel(8, 8);
    }
  }
  // When the theme shows nothing, the selection colour itself is used. The luminance is taken
  // after either case, because DataCellOverlay derives the tint's strength from it.
  if (!FSelectionElementDrawn) FInternalCurrentStyleCellColor = GetStyledSystemColor(Key.SelectionColor);
  FInternalCurrentStyleCellColorLuminance = ColorLuminance(FInternalCurrentStyleCellColor);
}

void TCustomDBGridKv::UpdateInternalColors() {
  UpdateCurrentStyleCellColor();
  TCustomDBAxisGridKv::UpdateInternalColors();
}

// The inherited yes holds only if the theme was found to draw something. Without this a theme with
// an invisible selection element would leave selected cells unmarked, as the plain colours are
// skipped for themed cells.
bool TCustomDBGridKv::IsThemedSelectionCell(TGridDrawState State) {
  if (!TCustomDBAxisGridKv::IsThemedSelectionCell(State)) return false;
  UpdateCurrentStyleCellColor();
  return FSelectionElementDrawn;
}

// ---- The dispatch -----------------------------------------------------------------------------------------

void TCustomDBGridKv::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  Integer AreaCol, AreaRow;
  TCellAreaTypeKv Area = GetCellAreaType(ACol, ARow, AreaCol, AreaRow);
  TRect R = ARect;
  // The current row's detail panel lies below the row's own height.
  if (FRowDetailPanel->GetVisible() && Area.VertType == vctDataKv && ARow == GetRow()) {
    // Splits the current row while its detail panel shows. With an own height of 20 in a row of
    // 60, the lower 40 pixels get the grid's colour and the cell is painted in the upper 20. In
    // the tree's column the tree background continues through the lower part, so the branch is not
    // interrupted.
    Integer Own = CalcDataRowHeight(AreaRow);
    if (Own < R.Height()) {
      TRect Below(R.Left, R.Top + Own, R.Right, R.Bottom);
      GetCanvas()->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
      GetCanvas()->FillRect(Below);
      if (Area.HorzType == hctDataKv && DBGridKvShowsTree(this) && AreaCol >= 0 &&
          AreaCol < GetColumns()->GetCount() && GetColumns()->GetColumn(AreaCol) == DBGridKvFirstVisibleColumn(this))
        DrawTreeAreaBackground(AreaCol, AreaRow, Below, AState);
      R.Bottom = R.Top + Own;
    }
  }
  const bool Footer = Area.VertType == vctFooterKv || Area.VertType == vctAboveFooterKv;
  // With the row panel active one grid cell holds all columns, so the data area's title, data and
  // footer rows go to painters of their own. Indicator cells are not affected and reach
  // DrawIndicatorCell either way.
  if (FGridRowPanel->GetActive() && Area.HorzType == hctDataKv) {
    if (Footer)
      DrawRowPanelFooterRow(ACol, ARow, AreaCol, AreaRow, R, AState, Area);
    else if (Area.VertType == vctDataKv)
      DrawRowPanelDataRow(ACol, ARow, AreaCol, AreaRow, R, AState, Area);
    else
      DrawRowPanelTitleRow(ACol, ARow, AreaCol, AreaRow, R, AState, Area);
    return;
  }
  if (Area.HorzType == hctDataKv) {
    if (Footer)
      DrawFooterCell(ACol, ARow, Area, AState, R, AreaRow, AreaCol);
    else if (Area.VertType == vctDataKv)
      PaintDataCell(ACol, ARow, AreaCol, AreaRow, R, AState, Area);
    else
      DrawTitleCell(ACol, ARow, AreaCol, AreaRow, R, AState, Area);
    return;
  }
  DrawIndicatorCell(ACol, ARow, AreaCol, AreaRow, R, AState, Area);
}

// ---- A data cell ------------------------------------------------------------------------------------------

void TCustomDBGridKv::PaintDataCell(Integer ACol, Integer ARow, Integer ColumnIndex, Integer DataRow,
                                    const TRect& ARect, TGridDrawState AState, TCellAreaTypeKv AreaType) {
  TCanvas* Canvas = GetCanvas();
  // A data-area cell without a column has no parameters to fill and no field to read, so it gets
  // the grid's colour and nothing more.
  if (ColumnIndex < 0 || ColumnIndex >= GetColumns()->GetCount()) {
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
    Canvas->FillRect(ARect);
    return;
  }
  TColumnKv* Column = GetColumns()->GetColumn(ColumnIndex);
  {
    // Only what differs: a font assigned whole makes the canvas select a new handle every cell.
    TFontDataKv Data;
    GetFontData(Column->TAxisBarKv::GetFont(), Data);
    ApplyFontData(Data, Canvas->GetFont());
  }
  TGridDrawState FontState = AState;
  // The style is told that the cell is selected only if a theme element shows the selection. For a
  // plain highlight HighlightDataCellColor sets the font colour later, together with the
  // background.
  if (!CellHighlighted(ACol, ARow, AState, DataRow, ColumnIndex)) FontState.Exclude(gdSelected);
  Canvas->GetFont()->SetColor(GetColumnFontColor(Column, FontState));
  TColor Brush = GetColumnColor(Column);

  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DS = Link->GetActive() ? Link->GetDataSet() : nullptr;
  const bool Empty = DS && DS->IsEmpty();
  // Rows without a record are only filled, and left alone while a background picture shows. With 5
  // records, data row 5 ends here; an empty dataset passes the count test so that its row is still
  // drawn like a data row.
  if (!DS || !DS->GetActive() || DataRow < 0 || (DataRow >= InstantReadRecordCount() && !Empty)) {
    if (!IsBackgroundShowing()) {
      Canvas->GetBrush()->SetColor(GetStyledSystemColor(Brush));
      Canvas->FillRect(ARect);
    }
    return;
  }
  // An empty dataset shows its one row as a data row without values; there is nothing to read.
  std::unique_ptr<TDBGridKvInstantReadScope> Read;
  // The scope lives until the method returns, including the early returns for group rows. Text,
  // check state, bookmark and tree level below all belong to the row opened here, so reads of the
  // record must not be moved above it.
  if (!Empty) Read = std::make_unique<TDBGridKvInstantReadScope>(this, DataRow);

  const TGridCoord Cell{ACol, ARow}, AreaCell{ColumnIndex, DataRow};
  TColCellParamsKv* P = GetColCellParams();
  TField* Field = Column->GetField();
  String Text;
  // During an in-place search in the selected column a numeric field shows its edit text if the
  // center prefers the edit format. An active lookup is left out, since its text is not the
  // number.
  if (Field && IsNumericFieldType(Field->GetDataType()) && !Column->TAxisBarKv::GetLookupParams()->GetLookupActive() &&
      FCenter && FCenter->GetPreferEditFormatForNumberFields() && ColumnIndex == GetSelectedIndex() &&
      FInplaceSearching)
    Text = Column->EditText();
  else
    Text = Column->DisplayText();

  P->FThe3DRect = CellIs3D(ACol, ARow, AState);
  P->FDrawCellByThemes = DrawFixedCellByStyle(ACol, ARow, P->FThe3DRect, AreaType, AState, DataRow, ColumnIndex);
  // Horizontal text offset: the style's, or 3 without a style, less 1 for a 3D frame. The vertical
  // one starts at no more than 2 and loses 1 each for a flat grid, a 3D frame and a tight row,
  // stopping at 0. Without a style, a flat 3D cell gets 2 across and goes from 2 to 0 down.
  P->FXFrameOffs = (FStyle ? FStyle->GetDataCellHorzOffset(this, Column) : 3) - (P->FThe3DRect ? 1 : 0);
  P->FYFrameOffs = std::min(P->FXFrameOffs, 2);
  auto LoseOne = [P] {
    if (P->FYFrameOffs > 0) --P->FYFrameOffs;
  };
  if (GetFlat()) LoseOne();
  if (P->FThe3DRect) LoseOne();
  if (FStdDefaultTextHeight >= FStdDefaultRowHeight - 1) LoseOne();

  TRect R = ARect;
  TColumnKv* FirstVisible = DBGridKvFirstVisibleColumn(this);
  if (FDataGrouping->IsGroupingWorksWithLevel()) {
    TGroupDataTreeNodeKv* Node = InstantReadCurDataNode();
    // Group headings and group footers are painted whole by their own methods, and the column's
    // events and parameters below do not run for them. A record row goes on, and its first visible
    // column gives up the width of the group tree area; in the row panel it does not.
    if (Node && !GroupNodeIsRecord(Node)) {
      if (GroupNodeType(Node) == dntDataGroupFooterKv)
        DrawGroupFooterCell(ACol, ARow, R, AState, Node, DataRow, ColumnIndex);
      else
        DrawGroupDataRow(ACol, ARow, R, AState, Node, DataRow, ColumnIndex);
      return;
    }
    if (Node && Column == FirstVisible && !FGridRowPanel->GetActive()) {
      DrawGroupRowTreeArea(ACol, ARow, R, AState, Node, DataRow, ColumnIndex);
      R.Left += FExtraFirstColumnWidth;
    }
  }
  if (GetComponentState().Contains(csDesigning) && !FDefaultDrawing && !IsBackgroundShowing()) {
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(Brush));
    Canvas->FillRect(ARect);
  }
  // Alternating rows, unless the column has a colour of its own.
  if (Column->TAxisBarKv::GetColor() == GetColor() && GetOddRowColor() != GetEvenRowColor() && DS &&
      (DS->IsSequenced() || (FSumList && FSumList->GetActive() && FSumList->GetVirtualRecords())))
    Brush = GetStyledSystemColor(FSumList->RecNo() % 2 == 1 ? GetOddRowColor() : GetEvenRowColor());

  // The same parameter object serves one cell after another, so each value must be set again here.
  // A value left out would reach this cell as the previous one, or its event handlers, had set it.
  P->SetState(AState);
  P->SetFont(Canvas->GetFont());
  P->SetAlignment(Column->GetAlignment());
  P->SetBackground(Brush);
  P->FSuppressActiveCellColor = false;
  P->SetText(Text);
  P->SetImageIndex(Column->GetImageIndex());
  P->SetCheckboxState(Column->GetBarType() == ctCheckboxes ? Column->GetCheckboxState() : cbUnchecked);
  P->SetBlankCell(false);
  P->SetCol(ACol);
  P->FCellRect = ARect;
  P->SetRow(ARow);
  P->SetTextEditing(Column->GetTextEditing());
  P->SetReadOnly(!Column->CanModify(false));
  P->SetAxisBarIndex(ColumnIndex);
  P->FHighlight = P->FIsCellFilled = P->FCellBackgroundDrawnByThemed = false;

  TColor Background = P->GetBackground();
  // The grid's event runs before the column's parameters, so the column sees the grid's changes
  // and has the last word. Both run before any drawing of the text, which is why they can still
  // change text, font and background.
  GetDataCellParams(Column, Canvas->GetFont(), Background, AState);
  P->SetBackground(Background);
  Column->GetColCellParams(false, P);
  // Starts from whether detail panels are in use at all; the event can then deny one to this row.
  bool RowHaveDetailPanel = FRowDetailPanel->GetActive();
  DoEvent(FOnCheckRowHaveDetailPanel, this, RowHaveDetailPanel);

  // From here R shrinks from the left by the tree and then by the detail sign, after any group
  // area. With widths of 20, 18 and 16 the content starts 54 pixels into the cell, while FCellRect
  // still covers the whole of it.
  if (DBGridKvShowsTree(this) && Column == FirstVisible) {
    Integer TreeWidth = GetCellTreeElmentsAreaWidth();
    if (TreeWidth == 0 && GetGridLineParams()->GetDataHorzLines()) {
      // At tree width 0 no tree background is drawn, so the line above the cell is drawn here by
      // itself, one pixel above the rectangle. The first data row has no data row above it and is
      // skipped.
      if (DataRow > 0) {
        Canvas->GetPen()->SetColor(GetStyledSystemColor(GetGridLineParams()->GetDataHorzColor()));
        PolylineRTL(Canvas, {TPoint(R.Left, R.Top - 1), TPoint(R.Right, R.Top - 1)});
      }
    } else {
      DrawTreeAreaBackground(ColumnIndex, DataRow, R, AState);
    }
    R.Left += TreeWidth;
  }
  if (FRowDetailPanel->GetActive() && Column == FirstVisible) {
    Integer Width;
    if (RowHaveDetailPanel) {
      Width = DrawRowDetailPanelSign(ColumnIndex, DataRow, P->FThe3DRect, R, AState);
    } else {
      // A row without a panel still reserves the sign's width and fills it with the cell's
      // background, so its text lines up with the rows that do have a sign.
      Width = RowDetailSignWidth();
      Canvas->GetBrush()->SetColor(GetStyledSystemColor(P->GetBackground()));
      Canvas->FillRect(TRect(R.Left, R.Top, std::min(R.Left + Width, R.Right), R.Bottom));
    }
    R.Left += Width;
  }

  bool Processed = false;
  if (FOnAdvDrawDataCell) {
    // The handler is called through a copy, so one that replaces the event while it runs does not
    // destroy the closure being executed. The grid's handler comes first, and the column's and
    // then the default drawing follow only while Processed is false.
    const TDBGridKvAdvDrawDataCellEvent Handler = FOnAdvDrawDataCell;
    Handler(this, Cell, AreaCell, Column, R, P, Processed);
  }
  if (!Processed && Column->GetOnAdvDrawDataCell()) {
    const TDBGridKvAdvDrawDataCellEvent Handler = Column->GetOnAdvDrawDataCell();
    Handler(this, Cell, AreaCell, Column, R, P, Processed);
  }
  if (!Processed) DefaultDrawColumnDataCell(Cell, AreaCell, Column, R, P);

  // The focus frame: around the cell, or one frame around the current row made of each cell's
  // piece.
  const bool RowSelect = FOptions.Contains(dgRowSelect);
  const bool RowFocused = RowSelect ? ARow == GetRow() : AState.Contains(gdFocused);
  if (FDefaultDrawing && RowFocused && PaintFocused() && !GetComponentState().Contains(csDesigning) &&
      GetUpdateLock() == 0 && GetSelectionDrawParams()->GetDrawFocusFrame()) {
    Canvas->GetBrush()->SetStyle(bsSolid);
    Canvas->GetBrush()->SetColor(clNone);
    const Integer Last = GetColumns()->GetCount() - 1;
    if (!RowSelect) {
      TRect F = ARect;
      if (CellHighlighted(ACol, ARow, AState, DataRow, ColumnIndex)) InflateRect(F, -1, -1);
      DrawFocusRect(Canvas, F, nullptr);
    } else {
      // Each cell draws its piece of one frame around the row. A middle cell from 100 to 200 with
      // column lines clips to 100 to 201 and draws from 98 to 203, so the upright sides are cut
      // away; the first column keeps its left side and the last its right side.
      TRect Clip = ARect;
      if (FOptions.Contains(dgColLines) && ColumnIndex != Last) Clip.Right += 1;
      TRect F = Clip;
      if (ColumnIndex != 0) F.Left -= 2;
      if (ColumnIndex != Last) F.Right += 2;
      DrawFocusRect(Canvas, F, &Clip);
    }
  }
}

void TCustomDBGridKv::DefaultDrawColumnDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnKv* Column,
                                                const TRect& AreaRect, TColCellParamsKv* P) {
  TCanvas* Canvas = GetCanvas();
  // A cell marked blank by a handler is drawn like a fixed cell: it takes the 3D look from
  // dghFixed3D and, unless the active colour is suppressed, the fixed colour as background.
  if (P->GetBlankCell() && !P->FThe3DRect) P->FThe3DRect = FOptionsKv.Contains(dghFixed3D);
  TRect Fill = AreaRect;
  // Leaves the frame's pixels out of the fill, so the edges drawn at the end have room. A flat
  // frame needs one pixel at the left and top, and the raised one a pixel on each side.
  if (P->FThe3DRect) {
    if (P->FDrawCellByThemes) {
      AdjustCellContentRect(Fill, true, true);
    } else if (GetFlat()) {
      Fill.Left += 1;
      Fill.Top += 1;
    } else {
      InflateRect(Fill, -1, -1);
    }
  }
  const TRect SavedFill = Fill;
  if (!P->FSuppressActiveCellColor && P->GetBlankCell()) P->SetBackground(GetFixedColor());
  // Suppressing the active colour turns the highlight off and keeps the background a handler has
  // set. Otherwise the highlight decision may replace the background and the canvas font's colour.
  if (P->FSuppressActiveCellColor) {
    P->FHighlight = false;
  } else {
    TColor Back = P->GetBackground();
    P->FHighlight = HighlightDataCellColor(AreaCell.X, AreaCell.Y, P->GetText(), P->GetState(), Back, Canvas->GetFont());
    P->SetBackground(Back);
  }
  if (P->FHighlight) {
    // A cell can be highlighted without gdSelected in its grid state, for instance as part of a
    // selected record. The flag is added so that the overlay, the theme element and the draw
    // events treat it as selected.
    TGridDrawState S = P->GetState();
    S << gdSelected;
    P->SetState(S);
  }
  // The brush must be set before the background step, which fills with the current brush and
  // compares its colour with the grid's own to decide whether a background picture may show
  // through.
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(P->GetBackground()));

  bool PaintBottomLine = false;
  TRect BottomLine;
  if (Column->GetHideDuplicates() && !P->GetBlankCell())
    HideDuplicateValue(Column, AreaCell.Y, AreaRect, P, PaintBottomLine, BottomLine);

  DrawColumnDataCellBackground(Cell, AreaCell, Column, Fill, P);

  // With default drawing off, the background, the required mark and the events still run, and only
  // the content is left to the handler.
  if (!P->GetBlankCell() && FDefaultDrawing && !Fill.IsEmpty()) {
    TInCellPlaceBoxKv* Box = GetCellPlaceBox(Cell.X, Cell.Y);
    // In the row panel the cell's box holds one box per column.
    if (Box && FGridRowPanel->GetActive())
      Box = Column->GetIndex() < Box->GetChildCount() ? Box->GetChildItem(Column->GetIndex()) : nullptr;
    // Without in-cell controls the whole fill area is the content, given relative to AreaRect
    // because DrawColumnDataCellMainContent adds that origin again. With AreaRect starting at 100
    // and the fill at 101, the content starts at 1.
    if (!Box || Box->GetChildCount() == 0) {
      TRect Content = Fill;
      OffsetRect(Content, -AreaRect.Left, -AreaRect.Top);
      DrawColumnDataCellMainContent(Cell, AreaCell, Column, AreaRect, P, Content);
    } else {
      for (Integer I = 0; I < Box->GetChildCount(); ++I) {
        // A child with a control that can draw in cells paints itself, and a child without a
        // control marks the place left for the text or picture. A child whose control lacks that
        // interface draws nothing here.
        TInCellPlaceBoxKv* Child = Box->GetChildItem(I);
        if (auto* Control = dynamic_cast<IInCellControlKv*>(Child->GetControl()))
          Control->InCellDraw(Canvas, Cell, AreaCell, Column, AreaRect, P, Child);
        else if (!Child->GetControl())
          DrawColumnDataCellMainContent(Cell, AreaCell, Column, AreaRect, P, Child->GetCtrlClientRect());
      }
    }
  }
  if (!P->GetBlankCell()) DrawRequiredMark(Column, AreaCell.Y, Fill, P);
  // The field-based event runs only for columns the grid made from the fields by itself, and the
  // column event runs for both kinds. They follow the content so that a handler paints over it;
  // the search text and the duplicates' bottom line then go over the handler's drawing.
  if (GetColumns()->GetState() == csDefault) DrawDataCell(Fill, Column->GetField(), P->GetState());
  DrawColumnCell(Cell, AreaCell, P, Column);
  if (!P->GetBlankCell()) DrawInplaceSearchText(Cell, Column, Fill, P);
  if (PaintBottomLine) PaintDuplicateBottomLine(BottomLine, P);

  Fill = SavedFill;
  if (DBGridKvShowsTree(this) && AreaCell.X == 0) Fill.Left += 1;
  if (P->GetBlankCell()) {
    const bool Split = P->FDrawCellByThemes && FStyle && FStyle->GetThemeTitleFillElementValue() == gtfeSplitButtonKv;
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(P->GetBackground()));
    DrawThemedCellBackground(Canvas, P->FDrawCellByThemes ? cfstThemedKv : GetFixedCellFillStyle(), AreaRect, false,
                             P->FHighlight, Split ? TRect() : Fill, false, P->FThe3DRect, clDefault);
  }
  // The edges come last so that no fill covers them. Cells drawn by themes bring their own border
  // and are left out.
  if (P->FThe3DRect && !P->FDrawCellByThemes && !P->FCellBackgroundDrawnByThemed)
    DrawCellEdges(Canvas, AreaRect, GetFlat(), !(GetFlat() && ThemesEnabledKv()), true, P->FHighlight);
}

void TCustomDBGridKv::DrawColumnDataCellBackground(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                                   TColumnKv* Column, const TRect& AreaRect, TColCellParamsKv* P) {
  TCanvas* Canvas = GetCanvas();
  P->FCellBackgroundDrawnByThemed = false;
  // When a background picture shows and the brush still has the grid's own colour, the cell counts
  // as filled already and the picture stays visible. A cell with a colour of its own is filled
  // over it.
  P->FIsCellFilled = IsBackgroundShowing() && Canvas->GetBrush()->GetColor() == FInternalColor;
  // A row-wide theme selection is drawn in this step, before the content. Other cells get a plain
  // fill and perhaps a tint, and a theme selection of a single cell waits for
  // DrawColumnDataCellMainContent.
  const bool ThemedBand = P->FHighlight && FOptions.Contains(dgRowSelect) &&
                          CellHighlighted(Cell.X, Cell.Y, P->GetState(), AreaCell.Y, AreaCell.X);
  if (!ThemedBand) {
    struct TSolidScope {
      bool& Flag;
      ~TSolidScope() { Flag = false; }
    } Solid{FOverlayOnSolidFill};
    // Says that the area has just received one even colour, which lets the overlay step replace
    // blending by a single fill. The scope object clears the flag on leaving, so a later overlay
    // over other drawing blends properly.
    FOverlayOnSolidFill = !P->FIsCellFilled && Canvas->GetBrush()->GetStyle() == bsSolid;
    if (!P->FIsCellFilled) Canvas->FillRect(AreaRect);
    P->FIsCellFilled = true;
    FillDataCellBackgroundOverlay(Cell, AreaCell, Column, AreaRect, P);
    return;
  }
  // The frame's pixels are taken in again, as leaving them out would cut the band at each 3D cell.
  TRect R = datacellskv::WithFrame(AreaRect, P->FThe3DRect, GetFlat());
  if (!P->FIsCellFilled) Canvas->FillRect(R);
  DrawStyledSelectionBackground(Cell.X, Cell.Y, true, P->GetState(), R, Column, AreaCell.Y, AreaCell.X);
  P->FCellBackgroundDrawnByThemed = true;
  P->FIsCellFilled = true;
}

TDataCellOverlayKv TCustomDBGridKv::DataCellOverlay(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                                    TColCellParamsKv* P) {
  TDataCellOverlayFactsKv F;
  F.Highlight = P->FHighlight;
  F.DrawnByThemed = P->FCellBackgroundDrawnByThemed;
  F.State = P->GetState();
  // The cheap answers first: most cells are not highlighted.
  if (!F.Highlight) return TDataCellOverlayKv();
  F.CellHighlighted = CellHighlighted(Cell.X, Cell.Y, F.State, AreaCell.Y, AreaCell.X);
  // The same condition with which DataCellOverlayKv gives up, tested early so that the focus,
  // style and colour questions below are not asked for nothing.
  if (!F.DrawnByThemed && F.CellHighlighted) return TDataCellOverlayKv();
  F.Focused = PaintFocused();
  F.CustomStyle = IsCustomStyleActiveKv();
  if (F.CustomStyle) {
    TColor C = clNone;
    if (StyleServices()->GetElementColor(StyleServices()->GetElementDetails(tgCellSelected), ecFillColor, C))
      F.CustomSelectedFill = C;
  }
  F.CurrentCellColor = FInternalCurrentStyleCellColor;
  F.InactiveColor = FStyle ? FStyle->GetSelectionInactiveColor() : GrayColor(clHighlight);
  F.RowHighlight = FOptionsKv.Contains(dghRowHighlight);
  F.RowSelect = FOptions.Contains(dgRowSelect);
  F.SelectionEmpty = FSelection->GetSelectionType() == gstNon;
  F.InCurrentRow = Cell.Y == GetRow();
  // Without a style the selection tints with the current-cell colour, as the style's default does.
  auto Params = [this](TColor& C, Integer& A, bool RowHighlight) {
    if (FStyle && RowHighlight) {
      FStyle->GetRowHighlightBackgroundParams(this, FSelectionActive, C, A);
    } else if (FStyle) {
      FStyle->GetSelectionBackgroundParams(this, FSelectionActive, C, A);
    } else {
      // Without a style the tint's strength is half the luminance of the current-cell colour, so
      // 180 gives 90; a luminance of 0 or less gives 64, which keeps the tint visible.
      C = FSelectionActive ? FInternalCurrentStyleCellColor : GrayColor(clHighlight);
      A = FInternalCurrentStyleCellColorLuminance <= 0 ? 64 : FInternalCurrentStyleCellColorLuminance / 2;
    }
  };
  // The current cell takes an opaque colour that is already set, so no tint is asked for. The two
  // conditions repeat the order in DataCellOverlayKv and must change together with it, or that
  // function would use a colour nobody filled in.
  if (!F.State.Contains(gdCurrent)) {
    if (F.RowHighlight && !F.RowSelect && F.SelectionEmpty && F.InCurrentRow)
      Params(F.RowHighlightColor, F.RowHighlightAlpha, true);
    else if (F.State.Contains(gdSelected))
      Params(F.SelectionColor, F.SelectionAlpha, false);
  }
  return DataCellOverlayKv(F);
}

TColor TCustomDBGridKv::GetDataCellBackgroundOverlay(const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnKv*,
                                                     TColCellParamsKv* P) {
  return DataCellOverlay(Cell, AreaCell, P).Color;
}

void TCustomDBGridKv::FillDataCellBackgroundOverlay(const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnKv*,
                                                    const TRect& AreaRect, TColCellParamsKv* P) {
  TDataCellOverlayKv Overlay = DataCellOverlay(Cell, AreaCell, P);
  // clNone is the mark for no tint, and the background just filled stays as it is.
  if (Overlay.Color == clNone) return;
  const TColor Tint = GetStyledSystemColor(Overlay.Color);
  if (!FOverlayOnSolidFill) {
    FillRectAlphaBlend(GetCanvas(), AreaRect, Tint, Overlay.Alpha);
    return;
  }
  // Over one colour the blend is one fill of the blended colour: blending every selected cell
  // was most of a repaint's time under Wine.
  TBrush* Brush = GetCanvas()->GetBrush();
  // Both colours are turned into real RGB values first, as system colour numbers cannot be
  // blended. The old brush colour is put back so that the steps after the tint find the brush the
  // background step used.
  const TColor Under = Brush->GetColor();
  Brush->SetColor(AlphaBlendedColor(ColorToRGB(Under), ColorToRGB(Tint), Overlay.Alpha));
  GetCanvas()->FillRect(AreaRect);
  Brush->SetColor(Under);
}

void TCustomDBGridKv::DrawColumnDataCellMainContent(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                                    TColumnKv* Column, const TRect& AreaRect, TColCellParamsKv* P,
                                                    const TRect& ContentRect) {
  // ContentRect is relative to the cell's area, so it is moved there before use. An empty
  // rectangle, as in a column squeezed to nothing, ends the drawing.
  TRect R = ContentRect;
  OffsetRect(R, AreaRect.Left, AreaRect.Top);
  if (R.IsEmpty()) return;
  TCanvas* Canvas = GetCanvas();
  TCustomImageList* Images = Column->GetImageList();
  if (Images && Column->GetShowImageAndText()) {
    // The picture's strip is 4 pixels wider than the picture but no wider than the cell, and the
    // text starts one pixel after it. Pictures 16 wide take 20 pixels, and the text begins at 21.
    TRect ImageRect(R.Left, R.Top, std::min(R.Right, R.Left + Images->GetWidth() + 4), R.Bottom);
    if (!P->FIsCellFilled) {
      Canvas->GetBrush()->SetColor(GetStyledSystemColor(P->GetBackground()));
      Canvas->FillRect(ImageRect);
    }
    WriteCellImage(Images, nullptr, ImageRect, taCenter, P->GetImageIndex(), ImageRect, Canvas);
    R.Left = ImageRect.Right + 1;
    if (R.IsEmpty()) return;
  }
  // Draws the theme selection the background step left out, which is the usual case without row
  // select. The tint was held back for the same cell, so the element is not drawn over it. Setting
  // both flags keeps the text step from filling the area again.
  if (!P->FCellBackgroundDrawnByThemed && P->FHighlight &&
      CellHighlighted(Cell.X, Cell.Y, P->GetState(), AreaCell.Y, AreaCell.X)) {
    TRect Band = datacellskv::WithFrame(R, P->FThe3DRect, GetFlat());
    if (!P->FIsCellFilled) Canvas->FillRect(Band);
    DrawStyledSelectionBackground(Cell.X, Cell.Y, FOptions.Contains(dgRowSelect), P->GetState(), Band, Column,
                                  AreaCell.Y, AreaCell.X);
    P->FCellBackgroundDrawnByThemed = true;
    P->FIsCellFilled = true;
  }
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(P->GetBackground()));
  // False once the background step has run, so text and pictures are drawn over the fill, tint or
  // theme element instead of wiping them out.
  const bool Fill = !P->FIsCellFilled;
  switch (Column->GetBarType()) {
    case ctCommon:
    case ctPickList:
    case ctLookupField:
    case ctKeyPickList:
    case ctDataList: {
      // Wrapping needs both the column's setting and a row high enough for it, judged by the
      // height left for the content.
      bool Wrap = Column->GetWordWrap() && Column->CurLineWordWrap(R.Height());
      WriteCellTextVirtual(Column, Canvas, R, Fill, P->FXFrameOffs, P->FYFrameOffs, P->GetText(), P->GetAlignment(),
                           Column->GetLayout(), Wrap, Column->GetEndEllipsis(), 0, 0);
      // The highlights follow the text because they mark matches at the positions it was written
      // to, and so they use the same offsets and rectangle.
      if (IsSearchingState()) DrawSearchHighlights(Cell, Column, R, P);
      // Registered texts are marked in the search's own highlight colour.
      if (FHighlightTextParamsList && FHighlightTextParamsList->GetCount() > 0) {
        const bool CurrentCell = Cell.X == GetCol() && Cell.Y == GetRow();
        HighlightCellText(Canvas, Column,
                          CurrentCell ? FSearchPanel->CurrentCellHighlightColor() : FSearchPanel->HighlightColor(),
                          P->GetText(), P->FXFrameOffs, P->FYFrameOffs, R);
      }
      break;
    }
    case ctKeyImageList:
      if (Fill) Canvas->FillRect(R);
      WriteCellImage(Column->GetImageList(), nullptr, R, taCenter, P->GetImageIndex(), R, Canvas);
      break;
    case ctCheckboxes:
      if (Fill) Canvas->FillRect(R);
      // The state comes from the cell parameters, as the picture index and the text do, so a
      // change made by an event handler shows. DefaultDrawColumnCell reads the column instead.
      datacellskv::DrawCenteredCheckBox(this, Canvas, R, P->GetCheckboxState());
      break;
    case ctGraphicData:
      DrawCellData(Canvas, Column, R, false, Fill, 1.0);
      break;
    default:
      break;
  }
}

// ---- Focus rectangle and events ---------------------------------------------------------------------------

void TCustomDBGridKv::DrawFocusRect(TCanvas* ACanvas, const TRect& ARect, const TRect* AClipRect) {
  if (!AClipRect) {
    ACanvas->DrawFocusRect(ARect);
    return;
  }
  TCanvasClipScopeKv Clip(ACanvas, *AClipRect);
  ACanvas->DrawFocusRect(ARect);
}

void TCustomDBGridKv::DrawDataCell(const TRect& ARect, TField* Field, TGridDrawState AState) {
  DoEvent(FOnDrawDataCell, this, ARect, Field, AState);
}

void TCustomDBGridKv::DrawColumnCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TColCellParamsKv* Params,
                                     TColumnKv* Column) {
  // Without a handler the overlay need not be worked out. For a tinted cell the brush gets the
  // tint's colour, so a handler that fills with the brush as it finds it keeps the cell looking
  // selected. The handler gets the full cell rectangle, tree and sign areas included.
  if (!FOnDrawColumnCell) return;
  TColor Overlay = GetDataCellBackgroundOverlay(Cell, AreaCell, Column, Params);
  if (Overlay != clNone) GetCanvas()->GetBrush()->SetColor(GetStyledSystemColor(Overlay));
  DoEvent(FOnDrawColumnCell, this, Params->FCellRect, AreaCell.X, Column, Params->GetState());
}

void TCustomDBGridKv::GetDataCellParams(TColumnKv* Column, TFont* AFont, TColor& Background, TGridDrawState AState) {
  DoEvent(FOnGetCellParams, this, Column, AFont, Background, AState);
}

// ---- Classic drawing for event handlers -------------------------------------------------------------------

void TCustomDBGridKv::DefaultDrawColumnCell(const TRect& Rect, Integer, TColumnKv* Column, TGridDrawState) {
  // Draws a column's standard content at the request of a draw handler. Text and check state are
  // read from the column's current record, not from the cell parameters, so it has to be called
  // while the cell's row is being read. A null column draws nothing.
  if (!Column) return;
  TCanvas* Canvas = GetCanvas();
  TRect R = Rect;
  // Both margins start at 2 and drop to 1 when the rectangle is shrunk for a frame. A flat grid
  // takes one more from the vertical margin, which can bring it to 0.
  Integer XMargin = 2, YMargin = 2;
  if (FOptionsKv.Contains(dghFooter3D)) {
    InflateRect(R, -1, -1);
    XMargin = YMargin = 1;
  }
  if (GetFlat()) --YMargin;
  String Text = Column->DisplayText();
  const bool Fill = !(IsBackgroundShowing() && Canvas->GetBrush()->GetColor() == FInternalColor);
  switch (Column->GetBarType()) {
    case ctKeyImageList: {
      if (Fill) Canvas->FillRect(R);
      Integer Index;
      if (TField* Field = Column->GetField()) {
        // The field's text is looked up among the keys, and its position is the picture's index. A
        // text that is not listed gives a negative position and takes the column's index for such
        // values.
        Index = Column->GetKeyList()->IndexOf(Field->GetText());
        if (Index < 0) Index = Column->GetNotInKeyListIndex();
      } else {
        Index = GetColCellParams()->GetImageIndex();
      }
      WriteCellImage(Column->GetImageList(), nullptr, R, taCenter, Index, R, Canvas);
      break;
    }
    case ctCheckboxes:
      if (Fill) Canvas->FillRect(R);
      datacellskv::DrawCenteredCheckBox(this, Canvas, R, Column->GetCheckboxState());
      break;
    case ctGraphicData:
      DrawCellData(Canvas, Column, R, false, Fill, 1.0);
      break;
    default: {
      if (Column->GetHideDuplicates()) HideClassicDuplicateValue(Column, Text);
      // Wrapping depends on the row's real height, found from the row the in-memory table is
      // reading: with a TopDataOffset of 2 and table row 3 that is grid row 5. Without such a
      // table, or outside the grid's rows, the standard height serves.
      Integer RowHeight = FStdDefaultRowHeight;
      if (IMemTableKv* Table = GetIntMemTable()) {
        Integer GridRow = GetTopDataOffset() + Table->GetInstantReadCurRow();
        if (GridRow >= 0 && GridRow < GetFullRowCount()) RowHeight = GetRowHeights(GridRow);
      }
      bool Wrap = Column->GetWordWrap() && Column->CurLineWordWrap(RowHeight);
      WriteCellText(Column, Canvas, R, Fill, XMargin, YMargin, Text, Column->GetAlignment(), Column->GetLayout(), Wrap,
                    Column->GetEndEllipsis(), 0, 0);
      break;
    }
  }
}

void TCustomDBGridKv::DefaultDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState) {
  if (!Field) return;
  // The text routine's alignment code is not in the order of TAlignment as one might expect: 0 is
  // left, 1 is right and 2 is centred. A null field has been turned away above, so nothing is
  // drawn for it.
  Integer Alignment = Field->GetAlignment() == taRightJustify ? 1 : Field->GetAlignment() == taCenter ? 2 : 0;
  DrawClippedText(GetCanvas(), Rect, 2, 2, Field->GetDisplayText(), Alignment);
}
