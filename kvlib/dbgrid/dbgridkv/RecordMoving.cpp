/*
 * Lets the user drag records to another place by pressing the indicator cell, and keeps the
 * pressed look of a held title or grouping box in step with the mouse. CheckBeginRowMoving records
 * the source row, bookmark and level; TrackRowMovingPos then scrolls, works out a target and asks
 * MoveRecordsTo whether it is allowed; FinishRowMoving repeats the last accepted target as a real
 * move. The shared state is the FMoveRow fields, valid while FDBGridKvState is dgsRowMoving. Both
 * the question and the move take the same route, told apart by CheckOnly, so a handler on that
 * route must change nothing when CheckOnly is true.
 */
#include "kvlib/dbgrid/dbgridkv/RecordMoving.h"

#include <algorithm>

#include "framework/DB.h"
#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingPanel.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/TreeView.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/grids/GridToolCtrlsKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// Going down with T = 2, Ln = 1 and W = 18, a mouse at 10 leaves level 1, at 40 gives 40 / 18 = 2,
// and at 100 gives 5, cut to T + 1 = 3.
Integer DBGridKvRowMovingTreeLevel(bool Down, bool OnSource, Integer T, Integer Lp, Integer Ln, Integer MouseX,
                                   Integer W) {
  // Up (and on the source row) the record takes the target's level and may nest one below the
  // row above it; down it takes the level of the row after the target and may nest one below the
  // target. On its own row the mouse is measured against the next row's level, so that moving
  // left takes it out to a shallower level.
  Integer Level = Down ? Ln : T;
  // A record can be at most one level deeper than the row it will follow, or the tree would have a
  // gap.
  const Integer Limit = Down ? T : Lp;
  const Integer Measured = Down || OnSource ? Ln : T;
  // W > 0 also guards the division. On the source row with T = 3, Lp = 3, Ln = 1 and W = 18, a
  // mouse at 40 passes 18 and brings the record out to level 2.
  if (W > 0 && MouseX > Measured * W) Level = std::min(MouseX / W, Limit + 1);
  return Level;
}

namespace recordmovingkv {

// GetKeyState sets the high bit of its 16-bit result while the key is down, which makes the value
// negative.
bool KeyHeld(int Key) { return ::GetKeyState(Key) < 0; }

}  // namespace recordmovingkv

// Allows the drag as it stands. On false CheckBeginRowMoving sets no drag state and starts no
// timer, yet still answers true for the press.
bool TCustomDBGridKv::AllowRowMoving(Integer& Origin, Integer& Destination, const TPoint& MousePt) { return true; }

// ---- The start ---------------------------------------------------------------------------------------

bool TCustomDBGridKv::CheckBeginRowMoving(Integer X, Integer Y, bool CheckOnly) {
  // 1
  TGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive() || !FOptionsKv.Contains(dghRecordMoving)) return false;
  // 2
  TDataSet* DataSet = Link->GetDataSet();
  TGridCoord Cell = MouseCoord(X, Y);
  // The press must be on an indicator column and on a data row; titles and the rows after the
  // grid's last one do not start a drag.
  if (Cell.X < 0 || Cell.X >= FIndicatorOffset || Cell.Y < GetTopDataOffset() || Cell.Y >= GetRowCount()) return false;
  if (!DataSet || DataSet->IsEmpty()) return false;
  const Integer DataRow = Cell.Y - GetTopDataOffset();
  IMemTableKv* Table = GetIntMemTable();
  // A grid may have more rows than records. The in-memory table counts its own visible rows, other
  // datasets the records in the link's buffer.
  if (Table ? DataRow >= Table->InstantReadRowCount() : DataRow >= Link->GetRecordCount()) return false;
  // 3
  TBookmark Bookmark;
  // -1 stands for no level and stays when there is no in-memory table.
  Integer Level = -1;
  bool Selected = false;
  {
    // The pressed row need not be the current record, so bookmark, level and selection are read
    // while the scope points the dataset at DataRow.
    TDBGridKvInstantReadScope Read(this, DataRow);
    Bookmark = DataSet->GetBookmark();
    if (Table) Level = Table->GetTreeNodeLevel();
    Selected = FBookmarks->IndexOf(Bookmark) >= 0;
  }
  // 4
  bool Result = true;
  // Where records can be selected, a press on an unselected one or with Shift, Alt or Ctrl held
  // belongs to selecting, so it is not taken as a drag.
  if (SelectionTypeAllowed(gstRecordBookmarks))
    Result = Selected && !recordmovingkv::KeyHeld(VK_SHIFT) && !recordmovingkv::KeyHeld(VK_MENU) &&
             !recordmovingkv::KeyHeld(VK_CONTROL);
  // 5
  if (CheckOnly || !Result) return Result;
  FMoveRowSour = FMoveRowDest = Cell.Y;
  FMoveBookmarkSour = Bookmark;
  FMoveRowSourLevel = FMoveRowDestLevel = Level;
  Integer Origin = Cell.Y, Destination = Cell.Y;
  if (AllowRowMoving(Origin, Destination, TPoint(X, Y))) {
    // TrackRowMovingPos does nothing until this state is set.
    FDBGridKvState = dgsRowMoving;
    Update();
    Integer TreeLevel = -1;
    // FMoveRowSour must be set by now, because the level calculation compares the row with it to
    // tell up, down and on the source apart.
    FMoveRowLeftBounds = CalcRowMovingTreeLevel(Cell.Y, TPoint(X, Y), TreeLevel);
    FMoveRowDestLevel = Table ? TreeLevel : -1;
    // Without a tree both levels are kept equal, so that FinishRowMoving sees a change just when
    // the row differs.
    if (!Table || !Table->GetViewAsTreeList()) FMoveRowDestLevel = FMoveRowSourLevel;
    ShowDataRowMoveLine(FMoveRowLeftBounds);
    StartTimer(60);
    FTracking = true;
  }
  return Result;
}

// ---- The target ----------------------------------------------------------------------------------------

Integer TCustomDBGridKv::CalcRowMovingTreeLevel(Integer ARow, const TPoint& MousePt, Integer& TreeLevel) {
  // 1
  TreeLevel = -1;
  // Without a tree the answers are x = 0 and level -1, so the move line starts at the client's
  // edge. The test also comes before the table is used.
  if (!DBGridKvShowsTree(this)) return 0;
  IMemTableKv* Table = GetIntMemTable();
  const Integer Rows = Table->InstantReadRowCount();
  if (Rows <= 0) return 0;
  // 2: the left edge of the first data column as it is drawn now
  Integer Left = DataAreaRect().Left;
  if (GetVisibleColumns()->Count() > 0) {
    auto* First = static_cast<TColumnKv*>(GetVisibleColumns()->GetColumn(0));
    TRect R = CellRect(DataColToGridCol(First->GetIndex()), std::max(ARow, GetTopDataOffset()));
    // A column with no drawn width gives no usable edge; the data area's left side then serves.
    if (R.Width() > 0) Left = R.Left;
  }
  const Integer W = TreeElementWidth();
  // A row outside the records is measured as the nearest one: with 5 rows, data row 7 becomes 4.
  // The return on Rows <= 0 keeps the upper bound from falling below the lower.
  const Integer DataRow = std::clamp(ARow - GetTopDataOffset(), 0, Rows - 1);
  Integer T, Lp, Ln;
  {
    TDBGridKvInstantReadScope Read(this, DataRow);
    T = Table->GetTreeNodeLevel();
    Lp = Table->GetPrevVisibleTreeNodeLevel();
    // Raised to 1 so that a downward drop that takes over the next row's level does not land on
    // level 0.
    Ln = std::max(Table->GetNextVisibleTreeNodeLevel(), 1);
  }
  // 3-5
  const Integer Row = DataRow + GetTopDataOffset();
  const bool Down = Row > FMoveRowSour, OnSource = Row == FMoveRowSour;
  // Right to left, the distance is counted from the right edge, so moving the mouse leftwards
  // nests deeper.
  Integer MouseX = (UseRightToLeftAlignment() ? GetClientWidth() - MousePt.X : MousePt.X) - Left;
  TreeLevel = DBGridKvRowMovingTreeLevel(Down, OnSource, T, Lp, Ln, MouseX, W);
  return Left + TreeLevel * W;
}

// Answers the x of the move line. A target becomes FMoveRowDest and FMoveRowDestLevel after
// MoveRecordsTo accepts it; a refused one leaves the previous target in force for the release.
Integer TCustomDBGridKv::TrackRowMovingPos(Integer Pos, Integer ARow, TGridAxisDataKv* Axis, bool IsVertical,
                                          const TPoint& MousePt) {
  // 1
  if (!IsVertical && UseRightToLeftAlignment()) Pos = GetClientWidth() - Pos;
  TGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive() || FDBGridKvState != dgsRowMoving) return FMoveRowLeftBounds;
  const Integer FirstRow = GetTopDataOffset();
  const TRect Data = DataAreaRect();
  const Integer LastFull = std::max(GetLastFullVisibleRow(), FirstRow);
  const bool Above = Pos < Data.Top;
  // The zone begins under the last row that is fully visible, so pointing at a partly visible row
  // already scrolls.
  const bool Below = !Above && Pos >= CellRect(0, LastFull).Bottom;
  Integer Level = -1;
  Integer X;
  if (IsMemTableDataSet()) {
    // 2
    const Integer LastRow = FirstRow + std::max(GetIntMemTable()->InstantReadRowCount(), 1) - 1;
    X = CalcRowMovingTreeLevel(ARow >= FirstRow ? ARow : FMoveRowDest, MousePt, Level);
    // An unchanged x means an unchanged level. If the row is unchanged too, or the target already
    // is the first or last record and the mouse lies beyond it, there is nothing to ask or redraw.
    if (X == FMoveRowLeftBounds) {
      if (ARow == FMoveRowDest && !Above && !Below) return X;
      if ((FMoveRowDest == FirstRow && Above) || (FMoveRowDest == LastRow && Below)) return X;
    }
    if (Above) {
      // Each call scrolls one row: with top row 10 the grid goes to 9, and 9 becomes the target.
      // Update paints the scrolled rows before the line is placed.
      if (FMoveRowDest != FirstRow && GetTopRow() > FirstRow) {
        SetTopRow(GetTopRow() - 1);
        Update();
      }
      ARow = GetTopRow();
    } else if (Below) {
      if (GetLastFullVisibleRow() < LastRow) {
        SetTopRow(GetTopRow() + 1);
        Update();
      }
      // Read after scrolling, and held to the last record in case the grid has rows below it.
      ARow = std::min(GetLastFullVisibleRow(), LastRow);
    } else if (ARow < FirstRow || ARow > LastRow) {
      ARow = FMoveRowDest;
    }
    // Measured again because scrolling may have changed the target row, and with it the
    // neighbouring levels.
    X = CalcRowMovingTreeLevel(ARow, MousePt, Level);
    if (!DBGridKvShowsTree(this)) Level = FMoveRowSourLevel;
    if (!MoveRecordsTo(ARow - FirstRow, Level, true)) return FMoveRowLeftBounds;
  } else {
    // 3: a buffered dataset scrolls its buffer by moving the record
    X = CalcRowMovingTreeLevel(ARow, MousePt, Level);
    if (ARow == FMoveRowDest && !Above && !Below) return FMoveRowLeftBounds;
    const Integer LastDataRow = FirstRow + std::max(Link->GetRecordCount(), 1) - 1;
    if (Below || ARow > LastDataRow) {
      HideDataRowMoveLine();
      // Steps one record past the buffer's end, which makes it scroll by one: with 10 records and
      // index 3 active, MoveBy(7) aims at index 10. Going up from index 3, MoveBy(-4) aims at -1.
      MoveBy(Link->GetRecordCount() - Link->GetActiveRecord());
      ShowDataRowMoveLine(FMoveRowLeftBounds);
      Update();
      ARow = FirstRow + std::max(Link->GetRecordCount(), 1) - 1;
    } else if (Above || ARow < FirstRow) {
      HideDataRowMoveLine();
      MoveBy(-(Link->GetActiveRecord() + 1));
      ShowDataRowMoveLine(FMoveRowLeftBounds);
      Update();
      ARow = FirstRow;
    }
    if (!MoveRecordsTo(ARow - FirstRow, Level, true)) return FMoveRowLeftBounds;
    // Clears FDataRowMoveVisible, so the line is started anew below instead of being moved.
    HideDataRowMoveLine();
  }
  // 4
  FMoveRowDest = ARow;
  FMoveRowDestLevel = Level;
  ShowDataRowMoveLine(X);
  FMoveRowLeftBounds = X;
  return X;
}

// ---- The move line ---------------------------------------------------------------------------------------

void TCustomDBGridKv::ShowDataRowMoveLine(Integer Left) {
  if (!HandleAllocated() || FMoveRowDest < 0 || FMoveRowDest >= GetRowCount()) return;
  const TRect R = CellRect(0, FMoveRowDest);
  // Below the source the record lands after the target, so the line is at its bottom edge; above,
  // at its top. On the source row a shallower level also puts it at the bottom.
  const bool Bottom = FMoveRowDest > FMoveRowSour || (FMoveRowDest == FMoveRowSour && FMoveRowDestLevel < FMoveRowSourLevel);
  const Integer Y = Bottom ? R.Bottom : R.Top;
  const Integer Right = std::min(GetHorzAxis()->GetRolInClientBoundary(), GetClientWidth());
  Integer From = Left;
  // The stretch is mirrored: with a client 400 wide, Left 30 and Right 300, it starts at 100 and
  // is 270 long, ending at 370.
  if (UseRightToLeftAlignment()) From = GetClientWidth() - Right;
  const Integer Length = std::max(Right - Left, 1);
  // Has to be compared before the two boundaries are overwritten.
  const bool SameLength = FDataRowMoveRightBoundary - FDataRowMoveLeftBoundary == Right - Left;
  FDataRowMoveLeftBoundary = Left;
  FDataRowMoveRightBoundary = Right;
  TGridMoveLineKv* Line = GetGridMoveLine();
  const TPoint Pos = ClientToScreen(TPoint(From, Y));
  // A new length needs the window made anew; a plain move only moves it.
  if (FDataRowMoveVisible && Line->GetVisible() && SameLength)
    Line->MoveToFor(Pos);
  else
    Line->StartShow(Pos, false, Length, this);
  FDataRowMoveVisible = true;
}

void TCustomDBGridKv::HideDataRowMoveLine() {
  if (FDataRowMoveVisible) GetGridMoveLine()->Hide();
  FDataRowMoveVisible = false;
}

// ---- The end ----------------------------------------------------------------------------------------------

void TCustomDBGridKv::FinishRowMoving(Integer X, Integer Y, bool Accept) {
  // Timer, line and state are cleared before anything moves, so changes in the dataset no longer
  // meet a running drag.
  StopTimer();
  HideDataRowMoveLine();
  FDBGridKvState = dgsNormal;
  Integer Origin = FMoveRowSour, Destination = FMoveRowDest;
  // A level change alone is a move: row 5 from level 2 to level 1 counts.
  const bool Changed = FMoveRowDest != FMoveRowSour || FMoveRowDestLevel != FMoveRowSourLevel;
  if (Accept && Changed && EndRowDrag(Origin, Destination, TPoint(X, Y)))
    MoveRecordsTo(FMoveRowDest - GetTopDataOffset(), FMoveRowDestLevel, false);
  Invalidate();
}

// ---- Moving ---------------------------------------------------------------------------------------------

bool TCustomDBGridKv::MoveRecordsTo(Integer ToDataRow, Integer TreeLevel, bool CheckOnly) {
  // Selected records move together and the pressed one's bookmark is not used. Otherwise a list of
  // one is built, which lives just for this call.
  if (FBookmarks->GetCount() > 0) return MoveDataRows(FBookmarks.get(), ToDataRow, TreeLevel, CheckOnly);
  TBMListKv Dragged;
  Dragged.AppendItem(FMoveBookmarkSour);
  return MoveDataRows(&Dragged, ToDataRow, TreeLevel, CheckOnly);
}

bool TCustomDBGridKv::MoveDataRows(TBMListKv* BookmarkList, Integer ToDataRow, Integer TreeLevel, bool CheckOnly) {
  const Integer ToRecNo = DataRowToRecNo(ToDataRow);
  // An assigned handler replaces the default completely, for the checks during the drag as well as
  // for the final move.
  if (FOnMoveRecords) return FOnMoveRecords(this, BookmarkList, ToRecNo, TreeLevel, CheckOnly);
  return DefaultMoveDataRows(BookmarkList, ToRecNo, TreeLevel, CheckOnly);
}

bool TCustomDBGridKv::DefaultMoveDataRows(TBMListKv* BookmarkList, Integer ToRecNo, Integer TreeLevel,
                                          bool CheckOnly) {
  // 1
  if (IsMemTableDataSet()) return GetIntMemTable()->MoveRecords(BookmarkList, ToRecNo, TreeLevel, CheckOnly);
  // 2
  TGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  if (!DataSet || !Link->GetActive()) return false;
  // 3, 4: the center (through a dataset feature provider) moves them; the dataset then goes back
  // to the record it stood on, whether anything was moved or not.
  const TBookmark Current = DataSet->GetBookmark();
  // Kept as a fallback, since moving may leave the bookmark invalid.
  const Integer CurrentRecNo = DataSet->GetRecNo();
  bool Result = false;
  {
    TGridFinallyKv Back([&] {
      if (CheckOnly) return;
      if (!Current.IsEmpty() && DataSet->BookmarkValid(Current))
        DataSet->GotoBookmark(Current);
      else if (CurrentRecNo > 0)
        DataSet->SetRecNo(CurrentRecNo);
    });
    // Without a center the answer is false, so no target is accepted.
    Result = FCenter && FCenter->MoveRecords(this, BookmarkList, ToRecNo, CheckOnly);
  }
  return Result;
}

// ---- Tracking ---------------------------------------------------------------------------------------------

void TCustomDBGridKv::TrackPressedState(Integer X, Integer Y) {
  // A box of the grouping panel is pressed while the point is in it.
  if (FDBGridKvState == dgsGroupPanelTitleDown) {
    const TRect Box = DBGridKvGroupPanelBoxHitRect(this, FPressedDataGroupLevelIdx);
    const bool Pressed = Box.Contains(TPoint(X, Y));
    if (Pressed == FPressed) return;
    FPressed = Pressed;
    TRect Frame = Box;
    // One pixel more on each side, so the box's border is repainted too.
    InflateRect(Frame, 1, 1);
    if (HandleAllocated()) WinInvalidateRect(GetHandle(), &Frame, false);
    return;
  }
  if (FPressedCol < 0) return;
  TGridCoord Cell = MouseCoord(X, Y);
  bool Pressed = false;
  if (FDBGridKvState == dgsTitleFilterButtonDown) {
    if (Cell.X == FPressedCol && Cell.Y >= 0 && Cell.Y < GetTitleRowCount()) {
      TColumnKv* Column = nullptr;
      TRect R = CellRect(Cell.X, Cell.Y);
      // The pointer must be on the button itself; elsewhere in the title cell it shows as
      // released.
      Pressed = TitleFilterButtonHit(Cell, TPoint(X, Y), Column, R) == dgsTitleFilterButtonDown;
    }
  } else {
    Pressed = GetClientRect().Contains(TPoint(X, Y)) && Cell.X == FPressedCol && Cell.Y >= 0 &&
              Cell.Y < GetTitleRowCount();
    // With multi-titles only the column's own caption counts, not the groups above it.
    if (Pressed)
      if (Integer Leaf = TitleLeafHeight(GridColToDataCol(FPressedCol)))
        Pressed = Y >= CellRect(Cell.X, Cell.Y).Bottom - Leaf + 1;
  }
  // Repainting is limited to real changes, as this runs while the mouse moves.
  if (Pressed == FPressed) return;
  FPressed = Pressed;
  InvalidateCell(FPressedCol, 0);
}
