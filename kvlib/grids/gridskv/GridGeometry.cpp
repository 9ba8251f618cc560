// The grid's geometry: the layout of the cell area, cell rectangles, the cell under a point,
// invalidation, the sizing zones, the scroll clamps and what the scroll-bar panels are handed.

#include <algorithm>
#include <limits>

#include "framework/WinApi.h"
#include "kvlib/grids/GridToolCtrlsKv.h"
#include "kvlib/grids/gridskv/CustomGrid.h"
#include "kvlib/grids/gridskv/GridFinally.h"

namespace {

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647. A plain cast of a far
// rolling position could turn up as a small or negative coordinate.
Integer GridGeometryToInteger(Int64 Value) {
  return Integer(std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// Far cells are kept just outside the window, so that narrowing never wraps them into view.
Integer GridGeometryNarrow(TGridAxisDataKv* Axis, Int64 Value) {
  Int64 Sta = Axis->GetWinClientBoundSta(), Sto = Axis->GetWinClientBoundSto();
  // One pixel more than the window's length is kept on either side. A window of 0 to 800 gives a
  // span of 801, so results stay within -801 to 1601. Clamping keeps the order of two edges,
  // though both edges of a far cell may become equal.
  Int64 Span = std::max<Int64>(Sto - Sta, 0) + 1;
  return GridGeometryToInteger(std::clamp(Value, Sta - Span, Sto + Span));
}

// Sums the first Count contra cells in 64 bits. With a contra index as Count this is the distance
// from ContraStart to that cell's leading edge, and 0 for the first one.
Int64 GridGeometryContraSum(TGridAxisDataKv* Axis, Integer Count) {
  Int64 Sum = 0;
  for (Integer I = 0; I < Count; ++I) Sum += Axis->GetContraCelLens(I);
  return Sum;
}

// From is an index among the fixed cells, and From + Count must not pass the fixed count, since
// the length getter refuses an index outside its area.
Int64 GridGeometryFixedSum(TGridAxisDataKv* Axis, Integer From, Integer Count) {
  Int64 Sum = 0;
  for (Integer I = From; I < From + Count; ++I) Sum += Axis->GetFixedCelLens(I);
  return Sum;
}

// The end of rolling cell Index inside the rolling extent.
Int64 GridGeometryRolEnd(TGridAxisDataKv* Axis, Integer Index) {
  return Axis->GetRolLocCelPosArr(Index) + Axis->GetRolCelLens(Index);
}

}  // namespace

// ---- Sums -------------------------------------------------------------------------------------

namespace {

// Splits the range at the borders between the fixed, rolling and contra cells and adds up the
// three parts. With 2 fixed and 10 rolling cells, Start 1 and Count 4 take fixed cell 1 and
// rolling cells 0 to 2. Indexes outside the axis add nothing: Start -2 with Count 3 leaves just
// cell 0.
Int64 GridGeometryAxisSum(TGridAxisDataKv* Axis, Integer Start, Integer Count) {
  Integer From = std::max(Start, 0);
  // Added in 64 bits, so that a huge Count meant as "to the end" cannot overflow before the full
  // count limits it.
  Integer To = Integer(std::min<Int64>(Int64(Start) + Count, Axis->GetFullCelCount()));  // exclusive
  if (Count <= 0 || From >= To) return 0;
  Integer Fixed = Axis->GetFixedCelCount(), Cel = Axis->GetCelCount();
  Int64 Sum = 0;
  if (From < Fixed) Sum += GridGeometryFixedSum(Axis, From, std::min(To, Fixed) - From);
  Integer RFrom = std::max(From, Fixed), RTo = std::min(To, Cel);
  // The rolling part is the end of its last cell minus the start of its first, so a long range
  // costs two position lookups, not a walk over its cells.
  if (RFrom < RTo)
    Sum += GridGeometryRolEnd(Axis, RTo - 1 - Fixed) - Axis->GetRolLocCelPosArr(RFrom - Fixed);
  for (Integer I = std::max(From, Cel); I < To; ++I) Sum += Axis->GetContraCelLens(I - Cel);
  return Sum;
}

}  // namespace

Int64 TCustomGridKv::SumColWidths(Integer Start, Integer Count) { return GridGeometryAxisSum(FHorzAxis.get(), Start, Count); }
Int64 TCustomGridKv::SumRowHeights(Integer Start, Integer Count) {
  return GridGeometryAxisSum(FVertAxis.get(), Start, Count);
}

// ---- Rectangles -------------------------------------------------------------------------------

bool TCustomGridKv::AxisRangeEdges(TGridAxisDataKv* Axis, Integer From, Integer To, bool Clip, Integer& Start,
                                   Integer& Stop) {
  // Turns a range of grid indexes on one axis into client coordinates. The start comes from the
  // area From lies in and the stop from the area To lies in, so a range may cross areas. Indexes
  // off the axis are cut away first; if none remain the result is false and Start and Stop are
  // left untouched.
  From = std::max(From, 0);
  To = std::min(To, Axis->GetFullCelCount() - 1);
  if (From > To) return false;
  Integer Fixed = Axis->GetFixedCelCount(), Cel = Axis->GetCelCount();
  Int64 ClientStart = Axis->GetGridClientStart();
  Int64 FixedBoundary = Axis->GetFixedBoundary(), ContraStart = Axis->GetContraStart();
  Int64 Pos = Axis->GetRolStartVisPos();
  Int64 S, E;
  if (From < Fixed) {
    S = ClientStart + Axis->GetFixedCelPos(From);
  } else if (From < Cel) {
    // Rolling positions become client coordinates by taking off the scroll position and adding the
    // fixed boundary. With the boundary at 100 and the scroll position at 250, a cell from 240 to
    // 300 runs from 90 to 150, and Clip moves its start to 100.
    S = Axis->GetRolLocCelPosArr(From - Fixed) - Pos + FixedBoundary;
    if (Clip && S < FixedBoundary) S = FixedBoundary;
  } else {
    S = ContraStart + GridGeometryContraSum(Axis, From - Cel);
  }
  if (To < Fixed) {
    // The end of a fixed cell is cut at ContraStart whatever Clip says, but its start is not. A
    // fixed cell starting beyond ContraStart therefore gets its stop before its start, which
    // GridRectToClientRect answers with an empty rectangle.
    E = std::min(ClientStart + Axis->GetFixedCelPos(To + 1), ContraStart);
  } else if (To < Cel) {
    E = FixedBoundary + GridGeometryRolEnd(Axis, To - Fixed) - Pos;
    // For a range that starts in the rolling cells the start was clipped to FixedBoundary, so this
    // stop lies one before it. GridRectToClientRect then drops a cell that has been scrolled out
    // behind the fixed cells.
    if (Clip && E < FixedBoundary) E = FixedBoundary - 1;
    // A rolling cell that starts past ContraStart likewise ends up with its stop before its start
    // and is dropped.
    if (Clip && E > ContraStart) E = ContraStart;
  } else {
    E = ContraStart + GridGeometryContraSum(Axis, To - Cel + 1);
  }
  Start = GridGeometryNarrow(Axis, S);
  Stop = GridGeometryNarrow(Axis, E);
  return true;
}

// Rect is zeroed first, so each early return leaves an empty rectangle: for a reversed range, for
// one off the grid, and for one clipped away. The edges are worked out as if the grid ran left to
// right and mirrored last.
void TCustomGridKv::GridRectToClientRect(const TGridRect& GridRect, TRect& Rect, bool Clip, bool Mirror) {
  Rect = TRect(0, 0, 0, 0);
  if (GridRect.Right < GridRect.Left || GridRect.Bottom < GridRect.Top) return;
  CheckUpdateAxes();
  TRect R;
  if (!AxisRangeEdges(FHorzAxis.get(), GridRect.Left, GridRect.Right, Clip, R.Left, R.Right)) return;
  if (!AxisRangeEdges(FVertAxis.get(), GridRect.Top, GridRect.Bottom, Clip, R.Top, R.Bottom)) return;
  if (R.Right < R.Left || R.Bottom < R.Top) return;
  // Skipped when the canvas is already reflected, because mirroring twice would put the rectangle
  // back on the wrong side.
  if (Mirror && UseRightToLeftAlignment() && !FCanvasRightToLeftReflected)
    FHorzAxis->SwapRightToLeftPoses(R.Left, R.Right);
  Rect = R;
}

// Not clipped: a cell partly scrolled under the fixed cells keeps its full size and may start
// before the fixed boundary. CellRectEx gives the part that shows.
void TCustomGridKv::CellRect(Integer ACol, Integer ARow, TRect& Rect) {
  GridRectToClientRect(MakeGridRect(ACol, ARow, ACol, ARow), Rect, false, true);
}

TRect TCustomGridKv::CellRect(Integer ACol, Integer ARow) {
  TRect R;
  CellRect(ACol, ARow, R);
  return R;
}

void TCustomGridKv::CellRangeRect(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom, TRect& Rect) {
  GridRectToClientRect(MakeGridRect(ALeft, ATop, ARight, ABottom), Rect, false, true);
}

void TCustomGridKv::BoxRect(const TGridRect& GridRect, TRect& Rect) { GridRectToClientRect(GridRect, Rect, false, true); }

// The unnamed flag has no effect; the rectangle is clipped to the cell's own area whatever it
// holds.
void TCustomGridKv::CellRectEx(Integer ACol, Integer ARow, bool, bool Mirror, TRect& Rect) {
  GridRectToClientRect(MakeGridRect(ACol, ARow, ACol, ARow), Rect, true, Mirror);
}

void TCustomGridKv::CellRangeRectEx(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom, bool, bool Mirror,
                                    TRect& Rect) {
  GridRectToClientRect(MakeGridRect(ALeft, ATop, ARight, ABottom), Rect, true, Mirror);
}

void TCustomGridKv::GetCellContentRect(Integer ACol, Integer ARow, TRect& ARect) {
  CellRectEx(ACol, ARow, false, true, ARect);
  // Beyond the grid CellRectEx has already left a zero rectangle, and the column width below may
  // not be asked for with such an index.
  if (ACol < 0 || ACol >= GetFullColCount() || ARow < 0 || ARow >= GetFullRowCount()) return;
  // The line's width comes off only when the full column width is there. If 50 of a column's 80
  // pixels show, those 50 are kept whole. Right to left, the mirrored trailing line lies at the
  // left edge.
  if (IsCellLineVisible(ACol, ARow, cbtRightKv) && ARect.Width() >= GetColWidths(ACol)) {
    if (UseRightToLeftAlignment())
      ARect.Left += FGridLineWidth;
    else
      ARect.Right -= FGridLineWidth;
  }
  if (IsCellLineVisible(ACol, ARow, cbtBottomKv)) ARect.Bottom -= FGridLineWidth;
}

bool TCustomGridKv::IsCellLineVisible(Integer ACol, Integer ARow, TGridCellBorderTypeKv LineType) {
  bool Visible = false, OwnsCorner = false;
  TColor Color = clNone;
  GetCellLineParams(ACol, ARow, LineType, Visible, Color, OwnsCorner);
  return Visible;
}

void TCustomGridKv::GetCellLineParams(Integer ACol, Integer ARow, TGridCellBorderTypeKv LineType, bool& Visible,
                                      TColor& Color, bool& OwnsCorner) {
  // A cell in a fixed column or a fixed row follows the fixed line options, frozen cells included,
  // since they are counted among the fixed ones.
  bool Vert = LineType == cbtLeftKv || LineType == cbtRightKv;
  bool InFixed = ACol < GetFixedColCount() || ARow < GetFixedRowCount();
  if (Vert)
    Visible = FOptions.Contains(InFixed ? goFixedVertLineKv : goVertLineKv);
  else
    Visible = FOptions.Contains(InFixed ? goFixedHorzLineKv : goHorzLineKv);
  OwnsCorner = true;
  TGridLineColorsKv* Colors = GetGridLineColors();
  bool Leading = LineType == cbtTopKv || LineType == cbtLeftKv;
  // The order of these tests decides the colour. The top and left lines of cells in the first
  // contra column or row are dark, then the lines of fixed cells that are not frozen, then the
  // line closing the fixed area. With 3 fixed columns of which 1 is frozen, columns 0 and 1 are
  // dark throughout and column 2 has a dark right line; other lines are bright unless the row
  // makes them dark.
  if (Leading && (ACol == GetColCount() || ARow == GetRowCount()))
    Color = Colors->GetDarkColor();
  else if (ACol < GetFixedColCount() - GetFrozenColCount() || ARow < GetFixedRowCount() - GetFrozenRowCount())
    Color = Colors->GetDarkColor();
  else if ((LineType == cbtRightKv && ACol == GetFixedColCount() - 1) ||
           (LineType == cbtBottomKv && ARow == GetFixedRowCount() - 1))
    Color = Colors->GetDarkColor();
  else
    Color = Colors->GetBrightColor();
}

// ---- Hit testing ------------------------------------------------------------------------------

Integer TCustomGridKv::AxisCelAtPoint(TGridAxisDataKv* Axis, Integer P) {
  // Answers a grid index, or -1 before the cell area and where a strip has no cell under the
  // point. The full cell count means the point lies past the last rolling cell or past the client
  // stop. Callers must treat both as no cell, as MouseCoord does. A border pixel belongs to the
  // cell that starts there.
  if (P < Axis->GetGridClientStart()) return -1;
  if (P < Axis->GetFixedBoundary()) {
    Int64 Pos = Axis->GetGridClientStart();
    for (Integer I = 0; I < Axis->GetFixedCelCount(); ++I) {
      Pos += Axis->GetFixedCelLens(I);
      // A cell of zero length is never hit, because it does not move Pos beyond the point that the
      // cells before it failed to reach.
      if (P < Pos) return I;
    }
    return -1;
  }
  if (P < Axis->GetContraStart()) {
    // The offset from the fixed boundary is added to the scroll position: with the boundary at 100
    // and the position at 250, point 130 means 280 inside the rolling cells.
    Int64 RolPos = Axis->GetRolStartVisPos() + (P - Axis->GetFixedBoundary());
    if (RolPos < 0) return -1;
    if (RolPos >= Axis->GetRolLen()) return Axis->GetFullCelCount();
    // The point lies among the shown cells: searching them alone keeps a hit test as cheap at a
    // million rows as at a thousand. Cells sharing a start answer the last of them, as
    // RolCellAtPos does.
    Integer Lo = Axis->GetRolStartVisCel(), Hi = Axis->GetRolLastVisCel();
    // The stored range of shown cells is trusted only if it brackets the position: its first cell
    // starts at or before it and the cell after its last one starts past it. Otherwise the search
    // over the whole axis answers.
    bool Shown = Lo <= Hi && Axis->GetRolLocCelPosArr(Lo) <= RolPos &&
                 (Hi + 1 >= Axis->GetRolCelCount() || Axis->GetRolLocCelPosArr(Hi + 1) > RolPos);
    if (!Shown) {
      Integer Cel, Offset;
      Axis->RolCellAtPos(RolPos, Cel, Offset);
      return Axis->GetFixedCelCount() + Cel;
    }
    while (Lo < Hi) {
      // Rounded up, since Lo moves to Mid itself. With Lo 4 and Hi 5, rounding down would give Mid
      // 4 again and the loop would not end.
      Integer Mid = Lo + (Hi - Lo + 1) / 2;
      if (Axis->GetRolLocCelPosArr(Mid) <= RolPos)
        Lo = Mid;
      else
        Hi = Mid - 1;
    }
    return Axis->GetFixedCelCount() + Lo;
  }
  if (P < Axis->GetGridClientStop()) {
    Int64 Pos = Axis->GetContraStart();
    for (Integer I = 0; I < Axis->GetContraCelCount(); ++I) {
      Pos += Axis->GetContraCelLens(I);
      if (P < Pos) return Axis->GetCelCount() + I;
    }
    // When the contra boundary line is switched on, its width is part of the contra length, so the
    // strip is longer than its cells. The pixels left over at its end belong to no cell.
    return -1;
  }
  return Axis->GetFullCelCount();
}

TGridCoord TCustomGridKv::CalcCoordFromPoint(Integer X, Integer Y) {
  CheckUpdateAxes();
  // The axes are laid out from the leading edge on, so a right-to-left X is reflected before the
  // search; the rows need no such step.
  if (UseRightToLeftAlignment()) X = FHorzAxis->RightToLeftReflect(X);
  return MakeGridCoord(AxisCelAtPoint(FHorzAxis.get(), X), AxisCelAtPoint(FVertAxis.get(), Y));
}

TGridCoord TCustomGridKv::MouseCoord(Integer X, Integer Y) {
  TGridCoord C = CalcCoordFromPoint(X, Y);
  if (C.X < 0 || C.X >= GetFullColCount()) C.X = -1;
  if (C.Y < 0 || C.Y >= GetFullRowCount()) C.Y = -1;
  return C;
}

// ---- Invalidation -----------------------------------------------------------------------------

void TCustomGridKv::InvalidateGridRect(const TGridRect& GridRect) {
  // A part of a grid to be invalidated whole anyway.
  if (!HandleAllocated() || FWholeInvalidDeferred) return;
  TRect R;
  // Clipped, so that the hidden part of a scrolled cell does not invalidate the fixed or contra
  // cells it lies beneath. A range out of sight gives an empty rectangle and nothing is
  // invalidated.
  GridRectToClientRect(GridRect, R, true, true);
  if (!R.IsEmpty()) WinInvalidateRect(FHandle, &R, false);
}

void TCustomGridKv::InvalidateCell(Integer ACol, Integer ARow) {
  InvalidateGridRect(MakeGridRect(ACol, ARow, ACol, ARow));
}

void TCustomGridKv::InvalidateRow(Integer ARow) {
  if (!HandleAllocated()) return;
  // The last visible cell is a rolling index, so the fixed count is added: 2 fixed columns and
  // last visible cell 7 end at column 9. The contra columns get a rectangle of their own below, as
  // hidden columns may lie between the two.
  Integer Last = std::min(GetFixedColCount() + FHorzAxis->GetRolLastVisCel(), GetColCount() - 1);
  InvalidateGridRect(MakeGridRect(0, ARow, Last, ARow));
  if (GetContraColCount() > 0) InvalidateGridRect(MakeGridRect(GetColCount(), ARow, GetFullColCount() - 1, ARow));
}

void TCustomGridKv::InvalidateCol(Integer ACol) {
  if (!HandleAllocated()) return;
  Integer Last = std::min(GetFixedRowCount() + FVertAxis->GetRolLastVisCel(), GetRowCount() - 1);
  InvalidateGridRect(MakeGridRect(ACol, 0, ACol, Last));
  if (GetContraRowCount() > 0) InvalidateGridRect(MakeGridRect(ACol, GetRowCount(), ACol, GetFullRowCount() - 1));
}

void TCustomGridKv::InvalidateGrid() { Invalidate(); }

// True means the whole invalidation has been put off until the paint lock or the batch ends, and
// the caller need not make it. Meanwhile InvalidateGridRect ignores partial requests, which the
// later one covers.
bool TCustomGridKv::DeferWholeInvalidate() {
  if ((!PaintLocked() && FInvalidateBatch == 0) || !HandleAllocated()) return false;
  FWholeInvalidDeferred = true;
  return true;
}

void TCustomGridKv::EndInvalidateBatch() {
  // Batches nest, and only the outermost end goes on. A call without an open batch returns before
  // the counter could drop below zero.
  if (FInvalidateBatch == 0 || --FInvalidateBatch > 0) return;
  // Under a paint lock the lock's end makes it.
  if (!FWholeInvalidDeferred || PaintLocked()) return;
  // Cleared before the call, because partial invalidations are ignored for as long as it is set.
  FWholeInvalidDeferred = false;
  Invalidate();
}

// ---- Layout -----------------------------------------------------------------------------------

namespace {

// The window's bounds and the strips on one axis; the contra, fixed and frozen lengths.
void GridGeometryLayoutAxis(TGridAxisDataKv* Axis, Integer BoundSta, Integer BoundSto, Integer IndentSta,
                            Integer IndentSto, Integer BoundaryLine) {
  // Lays the strips out from both ends and leaves the room between for the rolling cells. Bounds 0
  // to 800, indents of 10, fixed cells of 100, contra cells of 60 and a line of 1 give a client
  // area of 10 to 790, a fixed boundary of 110 and a contra start of 729.
  Axis->SetWinClientBoundSta(BoundSta);
  Axis->SetWinClientBoundSto(BoundSto);
  Axis->SetGridClientStart(BoundSta + IndentSta);
  Axis->SetGridClientStop(BoundSto - IndentSto);
  Integer ContraLen = Integer(GridGeometryContraSum(Axis, Axis->GetContraCelCount()));
  if (Axis->GetContraCelCount() > 0) ContraLen += BoundaryLine;
  Axis->SetContraLen(ContraLen);
  Axis->SetContraStart(BoundSto - IndentSto - ContraLen);
  Integer Fixed = Axis->GetFixedCelCount(), Frozen = Axis->GetFrozenCelCount();
  Axis->SetFixedBoundary(BoundSta + IndentSta + Integer(GridGeometryFixedSum(Axis, 0, Fixed)));
  // The frozen cells are the last ones of the fixed cells, so the sum starts at Fixed - Frozen.
  Axis->SetFrozenLen(Integer(GridGeometryFixedSum(Axis, Fixed - Frozen, Frozen)));
}

// A scroll bar's size comes off the far end of the cell area of the axis it lies across.
void GridGeometryTakeBar(TGridAxisDataKv* Axis, Integer Size) {
  // Both values move by the same amount, so the contra strip keeps its length and the bar's room
  // is taken from the rolling cells.
  Axis->SetGridClientStop(Axis->GetGridClientStop() - Size);
  Axis->SetContraStart(Axis->GetContraStart() - Size);
}

}  // namespace

void TCustomGridKv::UpdateBoundaries() {
  // Steps below can lead back here, so a call during a running update returns at once. The guard
  // ends the update state even if one of them throws.
  if (InBoundariesUpdate() || GetComponentState().Contains(csLoading) ||
      GetComponentState().Contains(csDestroying))
    return;
  BeginBoundariesUpdate();
  TGridFinallyKv Guard([this] { EndBoundariesUpdate(); });
  TRect Bounds = HandleAllocated() ? GetClientRect() : TRect(0, 0, GetWidth(), GetHeight());
  FWinClientBoundary = Bounds;
  TGridOutBoundaryDataKv* Out = FOutBoundaryData.get();
  GridGeometryLayoutAxis(FHorzAxis.get(), Bounds.Left, Bounds.Right, Out->GetLeftIndent(), Out->GetRightIndent(),
                         FOptions.Contains(goContraVertBoundaryLineKv) ? FGridLineWidth : 0);
  GridGeometryLayoutAxis(FVertAxis.get(), Bounds.Top, Bounds.Bottom, Out->GetTopIndent(), Out->GetBottomIndent(),
                         FOptions.Contains(goContraHorzBoundaryLineKv) ? FGridLineWidth : 0);
  // The steps from here on build on each other. The bars shrink the client area, the scroll
  // positions are clamped to what is left, the visible cells follow from the clamped positions,
  // and the bars are handed the final values.
  CheckUpdateAxes();
  PlaceScrollBarInAxes();
  CheckScrollPositions(false, false, !IsSmoothHorzScroll(), !IsSmoothVertScroll());
  FHorzAxis->UpdateVisCells();
  FVertAxis->UpdateVisCells();
  RefreshScrollBarState();
  if (FInplaceEdit) UpdateEdit();
  Invalidate();
}

void TCustomGridKv::PlaceScrollBarInAxes() {
  TGridScrollBarKv* HBar = GetHorzScrollBar();
  TGridScrollBarKv* VBar = GetVertScrollBar();
  // Each bar is asked again after the other has taken its room, since a shorter or narrower area
  // can make it necessary. A horizontal bar of 17 moves the vertical client stop from 600 to 583,
  // for instance, before the vertical bar is asked.
  if (HBar->IsScrollBarShowing()) {
    GridGeometryTakeBar(FVertAxis.get(), HBar->ActualSize());
    if (VBar->IsScrollBarShowing()) GridGeometryTakeBar(FHorzAxis.get(), VBar->ActualSize());
  } else if (VBar->IsScrollBarShowing()) {
    // The narrower area may need the horizontal bar now.
    GridGeometryTakeBar(FHorzAxis.get(), VBar->ActualSize());
    if (HBar->IsScrollBarShowing()) GridGeometryTakeBar(FVertAxis.get(), HBar->ActualSize());
  }
}

// ---- Sizing zones -----------------------------------------------------------------------------

Integer TCustomGridKv::AxisSizingBorderAt(TGridAxisDataKv* Axis, Integer P, Integer W, bool AllowFixed,
                                          Integer& Border) {
  // Finds the cell whose sizing border lies near P and returns its grid index with the border's
  // client coordinate, or -1 with Border untouched. The areas are tried in turn: fixed, rolling,
  // the contra start, then the borders between contra cells.
  Integer H = W / 2;
  // The zone reaches slightly further behind the border than before it: a W of 7 covers B - 3 to B
  // + 4, a W of 5 covers B - 2 to B + 3.
  auto Hit = [&](Int64 B) { return B - H <= P && P <= B + W - H; };
  Integer Fixed = Axis->GetFixedCelCount();
  Integer ClientStop = Axis->GetGridClientStop(), ContraStart = Axis->GetContraStart();
  Integer FixedBoundary = Axis->GetFixedBoundary();

  // Fixed cells by their end borders: all of them when fixed sizing is allowed, else the frozen.
  Integer First = AllowFixed ? 0 : Fixed - Axis->GetFrozenCelCount();
  Int64 Pos = AllowFixed ? Axis->GetGridClientStart() : FixedBoundary - Axis->GetFrozenLen();
  for (Integer I = First; I < Fixed; ++I) {
    Int64 B = Pos + Axis->GetFixedCelLens(I);
    if (B > ClientStop) break;
    if (Hit(B)) {
      Border = Integer(B);
      return I;
    }
    Pos = B;
  }

  // The visible rolling cells by their end borders before the contra start: the first cell from
  // the start cell on whose end reaches the zone.
  Integer RolCount = Axis->GetRolCelCount();
  if (RolCount > 0 && FixedBoundary < ContraStart) {
    Int64 Start = Axis->GetRolStartVisPos();
    Int64 RolPos = Start + (P - FixedBoundary);
    // The lowest cell end whose zone still reaches the point. With W at 7 and the point at rolling
    // position 280, an end at 276 still counts and one at 275 does not.
    Int64 Low = RolPos - (W - H);
    Integer Cel = Axis->GetRolStartVisCel();
    // End of cell i is the start of cell i + 1: the first start at or past Low, one cell back.
    Integer Lo = Cel + 1, Hi = RolCount;
    // Hi starts at the cell count, which stands for "no such start" and is never looked up. The
    // step back then yields the last rolling cell, whose end is tested below.
    while (Lo < Hi) {
      Integer Mid = Lo + (Hi - Lo) / 2;
      if (Axis->GetRolLocCelPosArr(Mid) < Low)
        Lo = Mid + 1;
      else
        Hi = Mid;
    }
    Cel = Lo - 1;
    Int64 End = GridGeometryRolEnd(Axis, Cel);
    Int64 B = FixedBoundary + End - Start;
    // A border exactly at ContraStart is left to the next test, which limits its zone so that the
    // first contra cell can be sized from the other side.
    if (End >= Low && B < ContraStart && Hit(B)) {
      Border = Integer(B);
      return Fixed + Cel;
    }
  }

  // The rolling cells reach the contra start: the last visible one is sized there.
  if (Axis->GetRolInClientBoundary() == ContraStart && ContraStart - H <= P && P <= ContraStart) {
    Border = ContraStart;
    return Fixed + Axis->GetRolLastVisCel();
  }
  Integer Contra = Axis->GetContraCelCount();
  if (Contra == 0 || P < ContraStart || P > ContraStart + H) {
    // Contra cells are sized by their leading edge: a border sizes the cell after it.
    Pos = ContraStart;
    // Stops before the last contra cell, whose end border has no cell after it to size. Without
    // contra cells the loop does not run and the answer is -1.
    for (Integer I = 0; I + 1 < Contra; ++I) {
      Int64 B = Pos + Axis->GetContraCelLens(I);
      if (B > ClientStop) break;
      if (Hit(B)) {
        Border = Integer(B);
        return Axis->GetCelCount() + I + 1;
      }
      Pos = B;
    }
    return -1;
  }
  Border = ContraStart;
  return Axis->GetCelCount();
}

// SizingPos and SizingOfs are set only when a sizing state is found; otherwise State is normal and
// Index is -1. For columns both are in unreflected leading-to-trailing coordinates, even when the
// grid runs right to left.
void TCustomGridKv::CalcSizingState(Integer X, Integer Y, TGridStateKv& State, Integer& Index, Integer& SizingPos,
                                    Integer& SizingOfs) {
  State = gsNormalKv;
  Index = -1;
  CheckUpdateAxes();
  TGridOptionsKv Options = FOptions;
  if (GetComponentState().Contains(csDesigning)) Options += FDesignOptionsBoost;
  if (!Options.Contains(goRowSizingKv) && !Options.Contains(goColSizingKv)) return;
  TGridAxisDataKv* H = FHorzAxis.get();
  TGridAxisDataKv* V = FVertAxis.get();
  Integer PX = UseRightToLeftAlignment() ? H->RightToLeftReflect(X) : X;
  Integer Border = 0;
  Integer ColStart = AllowFixedColSizing() ? H->GetGridClientStart() : H->GetFixedBoundary() - H->GetFrozenLen();
  // From ColStart on, column sizing decides alone when it is enabled: each path in this block
  // returns, so a row is not sized from there.
  if (Options.Contains(goColSizingKv) && PX >= ColStart) {
    // Columns are sized in the title rows only.
    if (Y < V->GetGridClientStart() || Y >= V->GetFixedBoundary() - V->GetFrozenLen()) return;
    Integer I = AxisSizingBorderAt(H, PX, 7, AllowFixedColSizing(), Border);
    if (I < 0) return;
    State = gsColSizingKv;
    Index = I;
    SizingPos = Border;
    // The distance from the pointer to the border: a border at 200 grabbed at 198 gives 2. Adding
    // it to the pointer's position gives the border without a jump.
    SizingOfs = Border - PX;
    return;
  }
  // Rows are sized from the fixed columns that are not frozen, and below the title rows.
  if (Options.Contains(goRowSizingKv) && Y >= V->GetFixedBoundary() - V->GetFrozenLen() &&
      PX < H->GetFixedBoundary() - H->GetFrozenLen()) {
    Integer I = AxisSizingBorderAt(V, Y, 5, AllowFixedRowSizing(), Border);
    if (I < 0) return;
    State = gsRowSizingKv;
    Index = I;
    SizingPos = Border;
    SizingOfs = Border - Y;
  }
}

// ---- Scroll clamps and scroll-bar parameters --------------------------------------------------

namespace {

// The furthest scroll position, 0 when the rolling cells fit. With Snap it is rounded up to a cell
// start: cells of 100, an extent of 1000 and a client length of 330 give 670, which lies inside
// cell 6 and becomes 700. Inside the last cell there is no next start, so the position stays.
Int64 GridGeometryMaxPos(TGridAxisDataKv* Axis, bool Snap) {
  Int64 Max = std::max<Int64>(Axis->GetRolLen() - Axis->GetRolClientLen(), 0);
  if (Snap && Axis->GetRolCelCount() > 0) {
    Integer Cel, Offset;
    Axis->RolCellAtPos(Max, Cel, Offset);
    // The last page starts on a cell boundary.
    if (Offset > 0 && Cel < Axis->GetRolCelCount() - 1) Max = Axis->GetRolLocCelPosArr(Cel + 1);
  }
  return Max;
}

void GridGeometryBarParams(TGridAxisDataKv* Axis, Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) {
  Int64 RolLen = Axis->GetRolLen();
  Position = TCustomGridKv::RolPosToBarPos(Axis, Axis->GetRolStartVisPos());
  Min = 0;
  // The highest position is inclusive, hence RolLen - 1. The page is kept at 1 or more while there
  // is room, so that a conversion yielding 0 does not leave the bar without a page.
  Max = RolLen > 0 ? TCustomGridKv::RolPosToBarPos(Axis, RolLen - 1) : 0;
  Integer Page = Axis->GetRolClientLen();
  PageSize = Page > 0 ? std::max(TCustomGridKv::RolPosToBarPos(Axis, Page), 1) : 0;
}

}  // namespace

void TCustomGridKv::CalcMaxScrollPositions(Int64& MaxHorz, Int64& MaxVert, bool SnapHorz, bool SnapVert) {
  MaxHorz = GridGeometryMaxPos(FHorzAxis.get(), SnapHorz);
  MaxVert = GridGeometryMaxPos(FVertAxis.get(), SnapVert);
}

// Only lowers positions that lie past the maximum, as happens when the window grows or cells go
// away. The first two flags have no effect.
void TCustomGridKv::CheckScrollPositions(bool, bool, bool SnapHorz, bool SnapVert) {
  Int64 MaxHorz = 0, MaxVert = 0;
  CalcMaxScrollPositions(MaxHorz, MaxVert, SnapHorz, SnapVert);
  if (GetLeftPos() > MaxHorz) SetLeftPosDirect(MaxHorz);
  if (GetTopPos() > MaxVert) SetTopPosDirect(MaxVert);
}

void TCustomGridKv::GetHorzScrollBarParams(Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) {
  GridGeometryBarParams(FHorzAxis.get(), Position, Min, Max, PageSize);
  if (UseRightToLeftAlignment()) Position = GridGeometryToInteger(Int64(Position) + PageSize);
}

void TCustomGridKv::GetVertScrollBarParams(Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) {
  GridGeometryBarParams(FVertAxis.get(), Position, Min, Max, PageSize);
}

void TCustomGridKv::RefreshScrollBarState() {
  Integer Position = 0, Min = 0, Max = 0, PageSize = 0;
  TGridScrollBarKv* HBar = GetHorzScrollBar();
  HBar->GetScrollBarParams(Position, Min, Max, PageSize);
  GetHorzScrollBarParams(Position, Min, Max, PageSize);
  HBar->SetScrollBarParams(Position, Min, Max, PageSize);
  TGridScrollBarKv* VBar = GetVertScrollBar();
  VBar->GetScrollBarParams(Position, Min, Max, PageSize);
  GetVertScrollBarParams(Position, Min, Max, PageSize);
  VBar->SetScrollBarParams(Position, Min, Max, PageSize);
  UpdateScrollBarPanels();
}

void TCustomGridKv::UpdateScrollBarPanels() {
  if (!HandleAllocated()) return;
  TGridScrollBarKv* HBar = GetHorzScrollBar();
  TGridScrollBarKv* VBar = GetVertScrollBar();
  bool HShow = HBar->IsScrollBarShowing(), VShow = VBar->IsScrollBarShowing();
  // A hidden bar counts as size 0. Its panel is still made visible below, but with no thickness it
  // takes no room.
  Integer VS = VShow ? VBar->ActualSize() : 0, HS = HShow ? HBar->ActualSize() : 0;
  Integer CW = 0, CH = 0, TopGap = 0, LeftGap = 0;
  Integer ClientW = GetClientWidth(), ClientH = GetClientHeight();
  bool RTL = UseRightToLeftAlignment();
  TSizeGripPanelKv* Corner = GetCornerScrollBarPanelControl();
  TSizeGripPanelKv* Extra = GetExtraSizeGripControl();
  if (FSizeGripPostion == sgpBottomRight) {
    Extra->SetVisible(false);
    Corner->SetGripActiveStatus(FSizeGripAlwaysShow ? gasAlwaysKv : gasAutoKv);
    // The corner panel gets a size only when both bars meet there or the grip must always show;
    // otherwise CW and CH stay 0 and the bars run to the edge.
    if ((HShow && VShow) || FSizeGripAlwaysShow) {
      CW = VBar->ActualSize();
      CH = HBar->ActualScrollBarBoxSize();
    }
    Corner->SetPosition(RTL ? sgpBottomLeft : sgpBottomRight);
  } else {
    Corner->SetGripActiveStatus(gasNeverKv);
    Integer EW = VBar->ActualSize(), EH = HBar->ActualSize();
    switch (FSizeGripPostion) {
      case sgpTopLeft:
        Extra->SetBounds(0, 0, EW, EH);
        Extra->SetTriangleWindow(true);
        break;
      case sgpTopRight:
        TopGap = VBar->ActualSize();
        Extra->SetBounds(ClientW - EW, 0, EW, EH);
        Extra->SetTriangleWindow(!VShow);
        break;
      default:
        LeftGap = VBar->ActualSize();
        Extra->SetBounds(0, ClientH - EH, EW, EH);
        Extra->SetTriangleWindow(!HShow);
        // Right to left, the vertical bar stands at the left, so the corner between the bars falls
        // on the same bottom left place as this grip and needs its room reserved.
        if (RTL && ((HShow && VShow) || FSizeGripAlwaysShow)) {
          CW = VBar->ActualSize();
          CH = HBar->ActualScrollBarBoxSize();
          TopGap = 0;
          Extra->SetTriangleWindow(!VShow);
        }
        break;
    }
    Extra->SetGripActiveStatus(gasAlwaysKv);
    Extra->SetPosition(RTL ? MirroredSizeGripPosition(FSizeGripPostion) : FSizeGripPostion);
    Extra->SetVisible(true);
  }
  TGridScrollBarPanelControlKv* HPanel = GetHorzScrollBarPanelControl();
  TGridScrollBarPanelControlKv* VPanel = GetVertScrollBarPanelControl();
  if (!RTL) {
    // With a bottom right grip, a client area of 400 by 300 and both bars and the corner 17 thick,
    // the vertical panel gets 383, 0, 17, 283, the horizontal one 0, 283, 383, 17 and the corner
    // the square left over.
    VPanel->SetBounds(ClientW - VS, TopGap, VS, ClientH - CH - TopGap);
    // The bar leaves room for a grip at its start too.
    HPanel->SetBounds(LeftGap, ClientH - HS, ClientW - CW - TopGap - LeftGap, HS);
    Corner->SetBounds(ClientW - CW, ClientH - CH, CW, CH);
  } else {
    VPanel->SetBounds(0, 0, VS, ClientH - CH - TopGap);
    HPanel->SetBounds(VS, ClientH - HS, ClientW - VS, HS);
    Corner->SetBounds(0, ClientH - CH, CW, CH);
  }
  HPanel->SetVisible(true);
  VPanel->SetVisible(true);
  Corner->SetVisible(true);
  HPanel->SetKeepMaxSizeInDefault(HBar->IsKeepMaxSizeInDefault());
  VPanel->SetKeepMaxSizeInDefault(VBar->IsKeepMaxSizeInDefault());
  Corner->SetTriangleWindow(!HShow && !VShow && FSizeGripAlwaysShow);
  // The new state is stored before the call, so a nested pass through here finds no difference and
  // does not report the same change again.
  if (HShow != FHorzScrollBarIsShowing || VShow != FVertScrollBarIsShowing) {
    FHorzScrollBarIsShowing = HShow;
    FVertScrollBarIsShowing = VShow;
    ScrollBarLayoutChanged();
  }
}
