// Moving columns by their titles. In the plain grid the base grid tracks the move and the moved
// title follows the mouse in the title drag window, sliding into its new place on the drop. In
// the row panel the grid itself moves a column to another place or line of the panel (or hands it
// to the group panel), sizes widths and line counts with the neighbours that end with the sized
// column, fills a column to the next one by double click, and takes the presses and releases on
// title and data cells.

#include "kvlib/dbgrid/dbgridkv/ColumnMoving.h"

#include <algorithm>
#include <cmath>

#include "framework/DB.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Layout.h"
#include "kvlib/dbgrid/dbgridkv/Mouse.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/grids/GridToolCtrlsKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// The drag window is the title cell grown by 2 pixels each way and hung 5 pixels above it. It
// stretches sideways when it would lose touch with the insertion line. For a source of 100..180 by
// 0..20, mouse at 150 and origin distance 30, the window is 120..202 by -27..-5. A line at 150
// leaves it so, a line at 250 moves Right to 254, and a line at 60 gives 56..194.
TRect DBGridKvTitleDragBounds(const TRect& Source, Integer LineX, Integer MouseX, Integer OriginDistance) {
  const Integer W = Source.Width() + 2, H = Source.Height() + 2;
  TRect R;
  R.Left = MouseX - OriginDistance;
  R.Top = Source.Top - H - 5;
  R.Right = R.Left + W;
  R.Bottom = R.Top + H;
  if (R.Left < LineX && R.Right < LineX + 4) {
    R.Right = LineX + 4;
  } else if (R.Right > LineX && R.Left > LineX - 4) {
    R.Left = LineX - 4;
    R.Right -= 8;
  }
  return R;
}

// The line stands one pixel before the target cell's leading edge, or on the trailing edge when
// the drop is past the last column. For a target of 100..160 read left to right that is 99, or 160
// past the end; right to left it is 159, or 100.
Integer DBGridKvTitleDragLineX(const TRect& Target, bool PastLast, bool RightToLeft, Integer FixedBoundary,
                               Integer ContraStart, Integer RollingEnd) {
  Integer X;
  if (PastLast)
    X = RightToLeft ? Target.Left : Target.Right;
  else
    X = (RightToLeft ? Target.Right : Target.Left) - 1;
  // A line beyond the start of the contra area is pulled back to the last rolling pixel: with
  // ContraStart 300 and RollingEnd 250, 320 becomes 249. The fixed boundary is applied last, so it
  // wins over this limit.
  if (X > ContraStart) X = std::min(RollingEnd - 1, ContraStart);
  return std::max(X, FixedBoundary);
}

namespace {

// The hook may be unset, so callers must be ready for nil; DrawMoveLine then falls back to the
// base grid's line.
IDBGridTitleDragWinKv* TitleDragWin() { return GetDBGridTitleDragWinProc ? GetDBGridTitleDragWinProc() : nullptr; }

// Just the top left corner is converted; the size is carried over unchanged.
TRect ScreenRect(TControl* C, const TRect& R) {
  const TPoint TL = C->ClientToScreen(R.TopLeft());
  return TRect(TL.X, TL.Y, TL.X + R.Width(), TL.Y + R.Height());
}

}  // namespace

// ---- The title drag window of the plain grid ----------------------------------------------------------

void TCustomDBGridKv::DrawMoveLine() {
  // With the row panel active the base line and the title drag window are both bypassed, and
  // outside a column move nothing is drawn.
  if (FGridRowPanel->GetActive()) {
    if (FGridState == gsColMovingKv) DrawRowPanelMoveMarker();
    return;
  }
  IDBGridTitleDragWinKv* Win = TitleDragWin();
  if (FGridState != gsColMovingKv || !Win || !HandleAllocated()) {
    TCustomDBAxisGridKv::DrawMoveLine();
    return;
  }
  CheckUpdateAxes();
  TGridAxisDataKv* H = GetHorzAxis();
  const bool RightToLeft = UseRightToLeftAlignment();
  // The moved column's title cell, with multi-level titles only its own band.
  TRect Source = CellRect(FMoveFromIndex, 0, true);
  if (Integer Leaf = TitleLeafHeight(GridColToDataCol(FMoveFromIndex))) Source.Top = Source.Bottom - Leaf;
  // FMoveToIndex may equal the column count, meaning a drop after the last column. There is no
  // such cell, so the last one is measured and PastLast picks its far edge.
  const bool PastLast = FMoveToIndex >= GetColCount();
  const Integer TargetCol = std::min(FMoveToIndex, GetColCount() - 1);
  TRect Target;
  CellRectEx(TargetCol, 0, false, true, Target);
  const Integer LineX = DBGridKvTitleDragLineX(Target, PastLast, RightToLeft, H->GetFixedBoundary(), H->GetContraStart(),
                                               H->GetRolInClientBoundary());
  const TRect Bounds = DBGridKvTitleDragBounds(Source, LineX, FMoveMousePos.X, FMoveFromCellOriginDistance);
  const Integer MarkerSize = GetVertAxis()->GetGridClientLen();
  const TRect OnScreen = ScreenRect(this, Bounds);
  const Integer LineOnScreen = ClientToScreen(TPoint(LineX, 0)).X;
  // The first call of a move starts the animated window; later calls just reposition it, so the
  // moved column is looked up once.
  if (FTitleDragWinShown) {
    Win->SetBounds(OnScreen.Left, OnScreen.Top, OnScreen.Width(), OnScreen.Height(), LineOnScreen, MarkerSize);
    return;
  }
  TColumnKv* Moved = ColumnOfGridCol(FMoveFromIndex);
  if (!Moved) {
    TCustomDBAxisGridKv::DrawMoveLine();
    return;
  }
  // HideMoveLine relies on this flag to tell a shown drag window from the base grid's plain line.
  FTitleDragWinShown = true;
  Win->StartShowAnimated(Moved->GetTitle(), ScreenRect(this, Source), OnScreen.TopLeft(), OnScreen.Width(),
                         OnScreen.Height(), LineOnScreen, MarkerSize);
}

void TCustomDBGridKv::HideMoveLine() {
  TCustomDBAxisGridKv::HideMoveLine();
  // A row-panel move that ends without its drop (cancelled, or handed to the group panel).
  if (FGridRowPanel->GetActive()) {
    GetGridDragBox()->Hide();
    return;
  }
  // The move may have been drawn by the base grid alone, and then there is no window to slide
  // home.
  if (!FTitleDragWinShown) return;
  // The flag is cleared before the window is asked for, so the next move starts afresh even if the
  // hook has gone meanwhile.
  FTitleDragWinShown = false;
  IDBGridTitleDragWinKv* Win = TitleDragWin();
  if (!Win) return;
  // The title lands in the target cell: past the end beside the last cell, as wide as the moved
  // column, and before the target when it moved rightwards (the target shifts left then).
  const bool PastLast = FMoveToIndex >= GetColCount();
  const Integer TargetCol = std::min(FMoveToIndex, GetColCount() - 1);
  TRect Target;
  CellRectEx(TargetCol, 0, false, true, Target);
  if (PastLast) OffsetRect(Target, Target.Width(), 0);
  if (Integer Leaf = TitleLeafHeight(GridColToDataCol(FMoveFromIndex))) Target.Top = Target.Bottom - Leaf;
  TRect Moved;
  CellRectEx(FMoveFromIndex, 0, false, true, Moved);
  // Left stays and the width becomes the moved column's. Moving an 80 wide column rightwards onto
  // a target at 300..350 gives 300..380, then 220..300 after the shift below, which is where it
  // ends once its old place closes up. Past the end the same cell gives 350..430 and then
  // 270..350, flush with the old right edge.
  Target.Right = Target.Left + Moved.Width();
  if (FMoveToIndex > FMoveFromIndex) OffsetRect(Target, -Moved.Width(), 0);
  Win->HideAnimated(ScreenRect(this, Target));
}

// ---- Moving a column in the row panel ------------------------------------------------------------------

TPoint TCustomDBGridKv::RowPanelMoveReference() {
  // The panel's lines and the marker are measured from this point: the fixed boundary across, and
  // the top of the first data column's title down.
  const TRect Title = CellRect(FIndicatorOffset, 0, true);
  return TPoint(GetHorzAxis()->GetFixedBoundary(), Title.Top);
}

// Passes on the column's placement in panel coordinates, not yet scrolled or shifted to the client
// area; StartColumnMoving does that conversion. An index out of range starts nothing.
void TCustomDBGridKv::StartRowPanelColumnMoving(TShiftState Shift, Integer X, Integer Y, Integer Index) {
  if (Index < 0 || Index >= GetColumns()->GetCount()) return;
  const TColumnKvInRowPanelPlacement& P = GetColumns()->GetColumn(Index)->GetRowPlacement();
  StartColumnMoving(TRect(P.Left, P.Top, P.Left + P.Width, P.Top + P.Height), Index);
}

// Puts the grid into the moving state, then shows the marker and the drag box. ARect is in panel
// coordinates and Index must be a valid column, since it is not checked here. TrackColumnMoving
// carries the move on and FinishColumnMoving ends it.
void TCustomDBGridKv::StartColumnMoving(const TRect& ARect, Integer Index) {
  const bool RightToLeft = UseRightToLeftAlignment();
  const TPoint Ref = RowPanelMoveReference();
  TPoint Press = FDownMousePos, Last = FMoveMousePos;
  // The move is reckoned in left to right coordinates, so both mouse points are mirrored here, as
  // TrackColumnMoving mirrors its own X.
  if (RightToLeft) {
    Press.X = GetClientWidth() - Press.X;
    Last.X = GetClientWidth() - Last.X;
  }
  StopTracking();
  Update();
  SetMouseCapture(true);
  FPressedDataCol = Index;
  FGridState = gsColMovingKv;
  // The target starts as the column itself, which FinishColumnMoving takes as no move. A release
  // before a new target was found therefore changes nothing.
  FToMoveColumnIndex = Index;
  FToMoveInRowLinePos = GetColumns()->GetColumn(Index)->GetInRowLinePos();
  FRowPanelMoveDirection = 0;
  // This is the distance from the mouse to the box's corner, so adding a later mouse position
  // gives the corner directly. With ARect.Left 120, a reference X of 12, a scroll of 50 and a
  // press at 100 it is -18, and a mouse at 140 puts the box at 122.
  FTopLeftCellOffset = TPoint(ARect.Left + Ref.X - Press.X - Integer(GetLeftPos()), ARect.Top + Ref.Y - Press.Y);
  DrawRowPanelMoveMarker();
  // The box opens at the last mouse position rather than at the press, as the mouse may have
  // travelled before the move began.
  FDragCellRect = TRect(FTopLeftCellOffset.X + Last.X, FTopLeftCellOffset.Y + Last.Y,
                        FTopLeftCellOffset.X + Last.X + ARect.Width(), FTopLeftCellOffset.Y + Last.Y + ARect.Height());
  GetGridDragBox()->StartShow(ClientToScreen(FDragCellRect.TopLeft()), FDragCellRect.Width(), FDragCellRect.Height());
}

void TCustomDBGridKv::HandRowPanelMoveToGroupPanel(TShiftState Shift, Integer X, Integer Y) {
  StartGroupPanelTitleMoving(Shift, X, Y);
}

// Direction is -1 or 1 and the step is half a wheel step, at least one pixel. False means the
// position did not change, and the callers then do not start the timer again.
bool TCustomDBGridKv::RowPanelMoveAutoScroll(Integer Direction) {
  const Int64 Old = GetLeftPos();
  SetLeftPos(Old + Direction * std::max(GetHorzWheelStep() / 2, 1));
  return GetLeftPos() != Old;
}

void TCustomDBGridKv::TrackColumnMoving(TShiftState Shift, Integer X, Integer Y) {
  if (!FGridRowPanel->GetActive()) {
    // The base grid tracks the target; the title drag window follows the mouse.
    if (FGridState == gsColMovingKv) DrawMoveLine();
    return;
  }
  if (FGridState != gsColMovingKv || FPressedDataCol < 0 || FPressedDataCol >= GetColumns()->GetCount()) return;
  // 2. Over the group panel the drag goes on there.
  TRect Strip;
  // This test comes before X is mirrored, so both the strip and the group panel's handler get the
  // real client coordinates.
  if (GetOutBoundaryData()->GetOutBoundaryRect(Strip, cbtTopKv) && Strip.Contains(TPoint(X, Y))) {
    HandRowPanelMoveToGroupPanel(Shift, X, Y);
    return;
  }
  if (UseRightToLeftAlignment()) X = GetClientWidth() - X;
  // The target line follows the top edge of the dragged box, not the mouse, while the target
  // column below goes by the mouse's X.
  const Integer YTop = std::max(Y + FTopLeftCellOffset.Y, 0);
  const TPoint Ref = RowPanelMoveReference();
  // 3. The target line and column.
  const Integer LineHeight = std::max(InRowPanelLineHeight(), 1);
  const Integer Pitch = LineHeight + (FOptions.Contains(dgRowLines) ? GetGridLineWidth() : 0);
  const Integer Line = std::clamp((YTop - Ref.Y) / Pitch, 0, FGridMasterCellHeight / LineHeight);
  const TPoint Origin = RowPanelOrigin(0);
  // -1 means the place before the first column of the line; the marker is then drawn beside the
  // fixed boundary.
  Integer Target = -1, TargetRight = 0;
  std::vector<TDBGridKvRowPanelCell> Cells = RowPanelCells();
  for (size_t I = 0; I < Cells.size(); ++I) {
    // Hidden cells are skipped but still counted in I, so Target remains a real column index.
    if (!Cells[I].Visible) continue;
    const TColumnKvInRowPanelPlacement& P = Cells[I].P;
    const Integer Top = Origin.Y + P.Top, Right = Origin.X + P.Left + P.Width;
    // The band of a cell includes the grid line under it, so no gap is left between two lines of
    // the panel.
    if (YTop < Top || YTop >= Top + P.Height + Pitch - LineHeight) continue;
    // The target is the column whose right edge is nearest to the left of the mouse. With edges at
    // 80, 150 and 230 and the mouse at 170 it is the one ending at 150.
    if (Right < X && (Target < 0 || Right > TargetRight)) {
      Target = Integer(I);
      TargetRight = Right;
    }
  }
  // 4. The drag box follows; beyond an edge the panel scrolls, every 60 ms while the mouse stays.
  const TColumnKvInRowPanelPlacement& Pressed = Cells[size_t(FPressedDataCol)].P;
  auto DragRectAt = [&] {
    return TRect(FTopLeftCellOffset.X + X, YTop, FTopLeftCellOffset.X + X + Pressed.Width, YTop + Pressed.Height);
  };
  TRect NewRect = DragRectAt();
  TGridDragBoxKv* Box = GetGridDragBox();
  if (NewRect != FDragCellRect) {
    Integer Direction = 0;
    // Scrolling needs the mouse beyond an edge and the box moving further outwards. A step back,
    // or a purely vertical one, leaves the direction at 0 and stops the timer.
    if (X < GetHorzAxis()->GetFixedBoundary() && NewRect.Left < FDragCellRect.Left) Direction = -1;
    if (X > GetHorzAxis()->GetGridClientStop() && NewRect.Left > FDragCellRect.Left) Direction = 1;
    FRowPanelMoveDirection = Direction;
    if (Direction != 0 && RowPanelMoveAutoScroll(Direction)) {
      Update();
      NewRect = DragRectAt();
      StartTimer(60);
      // The marker is placed again because the scroll has shifted the panel under it.
      DrawRowPanelMoveMarker();
    } else if (Direction == 0) {
      StopTimer();
    }
    FDragCellRect = NewRect;
    Box->MoveToFor(ClientToScreen(FDragCellRect.TopLeft()));
  } else if (GetTimerActive() && FRowPanelMoveDirection != 0) {
    // The box has not moved since the last call, so scrolling goes on in the remembered direction.
    // Once the panel can go no further the timer is not started again.
    if (RowPanelMoveAutoScroll(FRowPanelMoveDirection)) {
      Update();
      StartTimer(60);
      DrawRowPanelMoveMarker();
    }
  }
  // 5. A new target shows at once.
  if ((Target != FToMoveColumnIndex || Line != FToMoveInRowLinePos) && Target != FPressedDataCol) {
    // The dragged column itself is not accepted as a target, so while the mouse is just past its
    // own right edge the previous target and line stay.
    FToMoveColumnIndex = Target;
    FToMoveInRowLinePos = Line;
    DrawRowPanelMoveMarker();
  }
}

// Shows where the column would land: at the right edge of the target column, or one pixel before
// the reference point without a target, and as tall as the moved column. The range check on
// FPressedDataCol guards the height lookup below.
void TCustomDBGridKv::DrawRowPanelMoveMarker() {
  if (!HandleAllocated() || FPressedDataCol < 0 || FPressedDataCol >= GetColumns()->GetCount()) return;
  const TPoint Origin = RowPanelOrigin(0);
  const TPoint Ref = RowPanelMoveReference();
  Integer X = Ref.X - 1;
  if (FToMoveColumnIndex >= 0 && FToMoveColumnIndex < GetColumns()->GetCount()) {
    const TColumnKvInRowPanelPlacement& T = GetColumns()->GetColumn(FToMoveColumnIndex)->GetRowPlacement();
    X = Origin.X + T.Left + T.Width;
  }
  if (UseRightToLeftAlignment()) X = GetClientWidth() - X;
  const Integer Pitch = InRowPanelLineHeight() + (FOptions.Contains(dgColLines) ? GetGridLineWidth() : 0);
  const Integer Y = Ref.Y + FToMoveInRowLinePos * Pitch;
  const Integer Size = GetColumns()->GetColumn(FPressedDataCol)->GetRowPlacement().Height;
  TGridMoveLineKv* Line = GetGridMoveLine();
  const TPoint At = ClientToScreen(TPoint(X, Y));
  if (Line->GetVisible())
    Line->MoveToFor(At);
  else
    Line->StartShow(At, true, Size, this);
}

void TCustomDBGridKv::FinishColumnMoving(bool Apply) {
  // The marker, box, state and timer are cleared before Apply is looked at, so a cancelled move is
  // tidied up the same way as a drop.
  GetGridMoveLine()->Hide();
  GetGridDragBox()->Hide();
  FGridState = gsNormalKv;
  StopTimer();
  FRowPanelMoveDirection = 0;
  TDBGridColumnsKv* Columns = GetColumns();
  const Integer From = FPressedDataCol;
  if (!Apply || From < 0 || From >= Columns->GetCount() || FToMoveColumnIndex == From) return;
  TColumnKv* Moved = Columns->GetColumn(From);
  Columns->BeginUpdate();
  // The guard closes the update on leaving the method, so the line, index, visibility and grouping
  // changes below fall into one update.
  TGridFinallyKv End([Columns] { Columns->EndUpdate(); });
  // The line position is stored first, and the cells for working out the new index are fetched
  // after it.
  Moved->SetInRowLinePos(FToMoveInRowLinePos);
  const Integer To = DBGridKvRowPanelMoveIndex(RowPanelCells(), From, FToMoveColumnIndex);
  Moved->SetIndex(std::clamp(To, 0, Columns->GetCount() - 1));
  // A column dragged back from the group panel shows again and leaves the grouping (the index is
  // its box's place among the active levels).
  if (FGroupDataMovingIndex >= 0) {
    const Integer Level = FGroupDataMovingIndex;
    // The field is reset once its value is copied, so the next ordinary move is not taken for one
    // coming from the group panel.
    FGroupDataMovingIndex = -1;
    Moved->SetVisible(true);
    if (Level < FDataGrouping->GetActiveGroupLevelsCount())
      FDataGrouping->GetGroupLevels()->Delete(FDataGrouping->GetActiveGroupLevels(Level)->GetIndex());
  }
}

// ---- Presses and releases in the row panel ----------------------------------------------------------------

void TCustomDBGridKv::RowPanelFillColumnWidth(Integer Index) {
  TDBGridColumnsKv* Columns = GetColumns();
  if (Index < 0 || Index >= Columns->GetCount()) return;
  TColumnKv* Column = Columns->GetColumn(Index);
  const Integer Width = DBGridKvRowPanelFillWidth(RowPanelCells(), Index, Column->GetWidth(), FGridMasterCellWidth,
                                                  GetVertLineWidth());
  // An unchanged width is not written back, so the designer is not told of a modification that did
  // not happen.
  if (Width != Column->GetWidth()) {
    Column->SetWidth(Width);
    NotifyDesignerModified(this);
  }
}

// Tests the press in order of priority: a sizing edge, then the filter button, then the title
// itself. The first that fits ends the handling, so sizing or opening a filter does not also press
// the title. RowPanelTitleMouseUp completes a sizing or a title click.
void TCustomDBGridKv::RowPanelTitleMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const bool Designing = GetComponentState().Contains(csDesigning);
  TGridStateKv State = gsNormalKv;
  Integer Index = -1, Pos = 0, Ofs = 0;
  CalcSizingState(X, Y, State, Index, Pos, Ofs);
  if (State != gsNormalKv) {
    // A left double click on a width edge fills the column to the next one; other presses on an
    // edge go to the base grid, which starts the sizing.
    if (Shift.Contains(ssDouble) && Button == mbLeft && State == gsColSizingKv)
      RowPanelFillColumnWidth(Index);
    else
      TCustomDBAxisGridKv::MouseDown(Button, Shift, X, Y);
    return;
  }
  const TGridCoord Cell = MouseCoord(X, Y);
  if (Button != mbLeft || Cell.Y != 0 || Cell.X < FIndicatorOffset) return;
  TRect CellR;
  TColumnKv* Column = RowPanelColumnAtPoint(X, Y, 0, true, &CellR);
  if (!Column) return;
  const Integer DataCol = Column->GetIndex();
  // The column's own filter button inside its title.
  TRect FilterButton;
  if (!Designing && FOptions.Contains(dgTitles) && FSTFilter->GetVisible() &&
      FSTFilter->GetLocation() == stflInTitleFilterKv && Column->GetSTFilter()->GetVisible() &&
      FilterButtonRect(TPoint(X, Y), CellR, FilterButton)) {
    FTrackingStateRect = FilterButton;
    // The list is not opened a second time while it is showing. Returning from here leaves
    // FPressedDataCol and the tracking fields alone, so this press begins no title click.
    if (!FInTitleFilterListboxVisible) DropDownInTitleFilterList(Column);
    InvalidateTitle();
    return;
  }
  FPressedDataCol = DataCol;
  bool TitleButton = Column->GetTitle()->GetTitleButton();
  CheckButton(DataCol, Column, TitleButton);
  // Tracking needs the mouse capture: without it a release outside the grid would not arrive here,
  // and the title would stay tracked.
  if (TitleButton && !Designing && GetMouseCapture()) {
    FTracking = true;
    FPressedCol = Cell.X;
    FPressed = false;
    TrackButton(X, Y);
  }
}

// Moves the current record and column to the press, updates the row selection, and then lets an
// in-cell control or the editor have the press. A press between columns still changes the row but
// goes no further than the selection.
void TCustomDBGridKv::RowPanelDataCellMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGridCoord Cell = MouseCoord(X, Y);
  if (Cell.Y < GetTopDataOffset()) return;
  const bool RightToLeft = UseRightToLeftAlignment();
  TColumnKv* Column = RowPanelColumnAtPoint(X, Y, Cell.Y, false);
  const Integer DataCol = Column ? Column->GetIndex() : -1;
  // 1.
  GetDataLink()->UpdateRecord();
  HideEditor();
  FPressedDataCol = DataCol;
  // The position before the move is kept, because step 5 must know whether the pressed cell was
  // already current.
  const TGridCoord OldCurrent = MakeGridCoord(GetCol(), GetRow());
  const Integer OldInRowCol = FInRowPanelCol;
  // 2.
  if (Cell.Y != GetRow()) {
    // The lock covers just the MoveBy call and is lifted at the end of this block, also when the
    // move raises an error.
    FLockAutoShowCurCell = true;
    TGridFinallyKv Unlock([this] { FLockAutoShowCurCell = false; });
    MoveBy(Cell.Y - GetRow());
  }
  if (Column) MoveToDataColumn(DataCol, 0, false);
  TDataSet* DS = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
  // 3.
  if (Button == mbLeft && FOptions.Contains(dgMultiSelect) && FOptions.Contains(dgRowSelect) && DS) {
    FSelecting = false;
    // Ctrl toggles the row just moved to and keeps the others; a press without it leaves that row
    // as the single selected one. This runs after the move, as the bookmark list works on the
    // current row.
    if (Shift.Contains(ssCtrl)) {
      FBookmarks->SetCurrentRowSelected(!FBookmarks->GetCurrentRowSelected());
    } else {
      FBookmarks->Clear();
      FBookmarks->SetCurrentRowSelected(true);
    }
  }
  if (Button != mbLeft || !Column) {
    // No data cell has these coordinates, so the release handler finds no match and steps no
    // value.
    FPressedCell = MakeGridCoord(-1, -1);
    return;
  }
  // 4.
  const TRect CellR = CellRect(Cell.X, Cell.Y, true);
  if (FRowDetailPanel->GetActive() && CellHitRowDetailSign(X, CellR, Column)) {
    FRowDetailPanel->SetVisible(!FRowDetailPanel->GetVisible());
    return;
  }
  // 5. The column's in-cell control, else the editor on a second press.
  TRect DataR;
  GetCellDataRect(Cell.X, Cell.Y, DataR);
  // X is counted from the cell's leading edge. In a data rectangle of 100..180 a press at 110
  // gives 10 left to right and 70 right to left.
  const TPoint InCell(RightToLeft ? DataR.Right - X : X - DataR.Left, Y - DataR.Top);
  TInCellPlaceBoxKv* Box = GetInCellPlaceBoxAt(Cell.X, Cell.Y, InCell);
  auto* Control = Box ? dynamic_cast<IInCellControlKv*>(Box->GetControl()) : nullptr;
  if (Control) {
    const TPoint InControl(InCell.X - Box->GetCtrlClientRect().Left, InCell.Y - Box->GetCtrlClientRect().Top);
    SetMouseDownInCellPlaceBox(Box);
    // A control that asks for the editor does not get the press itself; otherwise it gets it
    // relative to its own rectangle within the cell.
    if (Control->InCellMouseDownShowsEditor()) {
      if (CanReshowEditor()) ShowEditor();
    } else {
      Control->InCellMouseDown(Cell, InControl, Button, Shift, Box);
    }
  } else if (CanReshowEditor() &&
             ((Cell.Y == OldCurrent.Y && DataCol == OldInRowCol) || FOptions.Contains(dgAlwaysShowEditor))) {
    // Without dgAlwaysShowEditor the first press makes the cell current and a later one on the
    // same cell opens the editor.
    ShowEditor();
  }
  // 6.
  if (!mousekv::IsCheckType(Column)) FPressedCell = MakeGridCoord(-1, -1);
}

// Finishes what the press began: a change of line count, a change of width, or a title click. Both
// kinds of sizing carry along the columns that end at the same edge, unless Shift is held.
void TCustomDBGridKv::RowPanelTitleMouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TDBGridColumnsKv* Columns = GetColumns();
  const bool RightToLeft = UseRightToLeftAlignment();
  // The state goes back to normal on leaving the method, not sooner, because the branches below
  // still read it to tell the kinds of sizing apart.
  TGridFinallyKv Normal([this] { FGridState = gsNormalKv; });
  if (FGridState == gsRowSizingKv || FGridState == gsColSizingKv) {
    DrawSizingLine();
    if (FSizingIndex < 0 || FSizingIndex >= Columns->GetCount()) return;
    TColumnKv* Sized = Columns->GetColumn(FSizingIndex);
    const bool Alone = Shift.Contains(ssShift);
    if (FGridState == gsRowSizingKv) {
      // Whole lines: the new count rounds the dragged height to lines.
      const Integer H = std::max(InRowPanelLineHeight(), 1);
      const Integer Old = Sized->GetInRowLineHeight();
      // With a line height of 18, 2 old lines and a drag of 14 pixels down, (36 + 14) / 18 is
      // about 2.8, which gives 3 lines. A drag that leaves no line is ignored.
      const Integer Count = DBGridKvRound(Extended(H * Old + Y - FDownMousePos.Y) / H);
      if (Count <= 0) return;
      const Integer Delta = Count - Old;
      const Integer Last = Sized->GetInRowLinePos() + Old - 1;
      {
        Columns->BeginUpdate();
        TGridFinallyKv End([Columns] { Columns->EndUpdate(); });
        if (!Alone)
          for (Integer I = 0; I < Columns->GetCount(); ++I) {
            TColumnKv* C = Columns->GetColumn(I);
            if (C == Sized || C->GetInRowLinePos() + C->GetInRowLineHeight() - 1 != Last) continue;
            // A neighbour that would be left without a line keeps its old count.
            if (C->GetInRowLineHeight() + Delta > 0) C->SetInRowLineHeight(C->GetInRowLineHeight() + Delta);
          }
        Sized->SetInRowLineHeight(Count);
      }
      // The row heights are recalculated after the inner block has closed the update, when every
      // line count is final.
      UpdateAllDataRowHeights();
      NotifyDesignerModified(this);
      return;
    }
    // Right to left a column grows as the mouse goes left, so the distance changes sign.
    const Integer Moved = RightToLeft ? FDownMousePos.X - X : X - FDownMousePos.X;
    std::vector<TDBGridKvRowPanelCell> Cells = RowPanelCells();
    const Integer Width = DBGridKvRowPanelSnapWidth(Cells, FSizingIndex, Sized->GetWidth() + Moved);
    if (Width <= 1) return;
    const Integer Delta = Width - Sized->GetWidth();
    // Edges are compared in the cells fetched before the loop, so widths already changed in it do
    // not affect which columns match.
    const TColumnKvInRowPanelPlacement& S = Cells[size_t(FSizingIndex)].P;
    {
      Columns->BeginUpdate();
      TGridFinallyKv End([Columns] { Columns->EndUpdate(); });
      if (!Alone)
        for (Integer I = 0; I < Columns->GetCount(); ++I) {
          if (I == FSizingIndex || !Cells[size_t(I)].Visible) continue;
          const TColumnKvInRowPanelPlacement& P = Cells[size_t(I)].P;
          TColumnKv* C = Columns->GetColumn(I);
          // If the sized column goes from 100..200 to a width of 120, Delta is 20 and a 150 wide
          // neighbour at 50..200 becomes 170, keeping the right edges together. A neighbour that
          // would end up 1 pixel wide or less is left as it is.
          if (P.Left + P.Width == S.Left + S.Width && C->GetWidth() + Delta > 1) C->SetWidth(C->GetWidth() + Delta);
        }
      Sized->SetWidth(Width);
    }
    NotifyDesignerModified(this);
    return;
  }
  // A title click: no check here whether the column's values can be compared.
  if (!FTracking || FPressedCol < 0) return;
  // The pressed column is copied first, so the checks below do not depend on what StopTracking
  // leaves in the field.
  const Integer Pressed = FPressedDataCol;
  StopTracking();
  const TGridCoord Cell = MouseCoord(X, Y);
  if (Cell.Y != 0 || Pressed < 0 || Pressed >= Columns->GetCount()) return;
  TColumnKv* Column = RowPanelColumnAtPoint(X, Y, 0, true);
  // A release over another title than the pressed one is no click.
  if (!Column || Column->GetIndex() != Pressed) return;
  TitleBtnClick(Pressed, Column);
  // With Ctrl held SortMarkingChanged is not called here, so several titles can be marked one
  // after another; a click without Ctrl calls it at once.
  FSortMarking = Shift.Contains(ssCtrl);
  if (FOptionsKv.Contains(dghAutoSortMarking)) Column->GetTitle()->SetNextSortMarkerValue(FSortMarking);
  if (!FSortMarking) SortMarkingChanged();
}

void TCustomDBGridKv::RowPanelDataCellMouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const TGridCoord Cell = MouseCoord(X, Y);
  if (Cell.Y < GetTopDataOffset() || Cell.X < FIndicatorOffset || FPressedDataCol < 0 ||
      FPressedDataCol >= GetColumns()->GetCount())
    return;
  TColumnKv* Column = GetColumns()->GetColumn(FPressedDataCol);
  if (FRowDetailPanel->GetActive() && CellHitRowDetailSign(X, CellRect(Cell.X, Cell.Y, true), Column)) {
    FRowDetailPanel->SetVisible(!FRowDetailPanel->GetVisible());
    return;
  }
  // The release must hit the same column and cell as the press. For other than check columns the
  // press handler has set FPressedCell to (-1, -1), which equals no data cell.
  if (RowPanelColumnAtPoint(X, Y, Cell.Y, false) != Column || Cell != FPressedCell || !RecordDataCell(Cell)) return;
  // A click steps a check column to its next value, with Shift to the previous one. Columns that
  // step on a double click are left out, and so is a release that carries the double click flag.
  if (mousekv::IsCheckType(Column) && !Column->GetDblClickNextVal() && Button == mbLeft && !Shift.Contains(ssDouble) &&
      Column->CanModify(true))
    Column->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
}
