// The data grid's mouse handling: presses, moves and releases, the title click with its sort
// marking, traced column sizing, selection by the mouse and the small mouse services.

#include "kvlib/dbgrid/dbgridkv/Mouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/controls/Mouse.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// The width never drops below 1, so dragging the border to or past the column's own start leaves a
// one-pixel column instead of a zero or negative width. Pos 150 with Start 100 gives 50, while Pos
// 90 with Start 100 gives 1.
Integer DBGridKvTracedColWidth(Integer Pos, Integer Start) { return std::max(Pos - Start, 1); }

// Keeps one pixel free for each step between SizingIndex and ColumnCount, so a dragged border
// cannot use up the whole rolling width. With a boundary of 500, index 2 and 10 columns the limit
// is 492: position 491 fits and 492 does not.
bool DBGridKvTracedWidthFits(Integer Pos, Integer RolBoundary, Integer SizingIndex, Integer ColumnCount) {
  return Pos < RolBoundary + SizingIndex - ColumnCount;
}

namespace mousekv {

// Tells the columns whose value steps on a click from the others. A null column gives false, so
// callers may pass the result of a failed column lookup.
bool IsCheckType(TColumnKv* Column) {
  if (!Column) return false;
  TAxisBarKvType T = Column->GetBarType();
  return T == ctKeyImageList || T == ctCheckboxes;
}

// Each axis is tested by itself and strictly. From (10, 10) with 3 pixels, (13, 13) is still
// within the limit and (14, 10) is beyond it, so a slight tremble of the hand does not turn a
// click into a drag.
bool MovedBeyond(const TPoint& From, Integer X, Integer Y, Integer Pixels) {
  return std::abs(X - From.X) > Pixels || std::abs(Y - From.Y) > Pixels;
}

// The null test matters because GetCursor can itself return null; without it a grid that has no
// such cursor would match whenever no cursor is shown.
bool CursorShowing(HCURSOR Cursor) { return Cursor && ::GetCursor() == Cursor; }

}  // namespace mousekv

// ---- Small services ---------------------------------------------------------------------------------

TRect TCustomDBGridKv::DataAreaRect() {
  // The far edges take the smaller of the rolling cells' end and the contra area's start, so empty
  // space after the last column or row, and the contra cells, lie outside. The horizontal values
  // run in reading direction; MouseMove mirrors its X before comparing in right-to-left layout.
  TGridAxisDataKv* H = GetHorzAxis();
  TGridAxisDataKv* V = GetVertAxis();
  return TRect(H->GetFixedBoundary(), V->GetFixedBoundary(), std::min(H->GetRolInClientBoundary(), H->GetContraStart()),
               std::min(V->GetRolInClientBoundary(), V->GetContraStart()));
}

// Null stands for every grid column that has no data column behind it: the indicator, a negative
// index, or one past the last column. The callers rely on that instead of checking ranges
// themselves.
TColumnKv* TCustomDBGridKv::ColumnOfGridCol(Integer ACol) {
  Integer DataCol = GridColToDataCol(ACol);
  if (ACol < FIndicatorOffset || DataCol < 0 || DataCol >= GetColumns()->GetCount()) return nullptr;
  return GetColumns()->GetColumn(DataCol);
}

// Zero means that there is no separate leaf part, and callers then let the whole title cell count.
// MouseDown and MouseUp both use it to accept only the bottom part of a multi-level title.
Integer TCustomDBGridKv::TitleLeafHeight(Integer DataCol) {
  if (!IsUseMultiTitle() || !FOptions.Contains(dgTitles) || DataCol < 0 || DataCol >= Integer(FLeafFieldArr.size()))
    return 0;
  TDBGridMultiTitleNodeKv* Leaf = FLeafFieldArr[size_t(DataCol)].FLeaf;
  return Leaf ? Leaf->GetHeight() : 0;
}

// Row 5 with a top data offset of 2 is data row 3; the scope makes that row the one being read
// until the node has been fetched. Null is returned both when no group nodes are read and when the
// row is out of range, so it must not be taken as proof of a valid record row.
TGroupDataTreeNodeKv* TCustomDBGridKv::GroupNodeOfRow(Integer ARow) {
  if (!ReadsGroupNodes()) return nullptr;
  Integer DataRow = ARow - GetTopDataOffset();
  if (DataRow < 0 || DataRow >= DataRowCount()) return nullptr;
  TDBGridKvInstantReadScope Scope(this, DataRow);
  return InstantReadCurDataNode();
}

// A null node counts as a record here, because an ungrouped grid has no nodes. The area and row
// count tests come first and have already turned away the title and other non-data rows.
bool TCustomDBGridKv::RecordDataCell(const TGridCoord& Cell) {
  if (Cell.X < 0 || Cell.Y < 0) return false;
  Integer AreaCol = 0, AreaRow = 0;
  const TCellAreaTypeKv Area = GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow);
  if (Area.HorzType != hctDataKv || Area.VertType != vctDataKv || Cell.Y >= GetRowCount()) return false;
  TGroupDataTreeNodeKv* Node = GroupNodeOfRow(Cell.Y);
  return !Node || GroupNodeIsRecord(Node);
}

void TCustomDBGridKv::TrackButton(Integer X, Integer Y) { TrackPressedState(X, Y); }

// Ends whatever the grid tracks and returns it to dgsNormal. The row drag has to be finished
// first, since it is recognised by the state that is reset further down. MouseDown, MouseMove and
// MouseUp all call this, so it must also work when only some of the flags are set.
void TCustomDBGridKv::StopTracking() {
  // A running record drag ends without moving anything.
  if (FDBGridKvState == dgsRowMoving) FinishRowMoving(-1, -1, false);
  if (FTracking && FPressedCol >= 0) {
    // A point outside the client area lets the pressed button go up. FPressedCol is cleared
    // afterwards, so the button is still known during the call.
    TrackButton(-1, -1);
    FPressedCol = -1;
  }
  FTracking = false;
  FDataTracking = false;
  FIndicatorPressed = false;
  FDBGridKvState = dgsNormal;
  StopTimer();
  // The capture is dropped only if this grid holds it, so a control that has taken the mouse in
  // the meantime keeps it.
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
}

void TCustomDBGridKv::TitleClick(TColumnKv* Column) {
  if (FOnTitleClick) FOnTitleClick(Column);
}

void TCustomDBGridKv::DefaultCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                            const TRect& ACellRect, const TPoint& GridMousePos,
                                            const TPoint& CellMousePos) {
  if (FCenter) FCenter->DefaultCellMouseClick(this, Cell, Button, Shift, CellMousePos.X, CellMousePos.Y);
}

// Returning false refuses the drag. This happens when columns are selected and the dragged one is
// not among them, or is no data column at all; otherwise the base grid decides.
bool TCustomDBGridKv::BeginColumnDrag(Integer& Origin, Integer& Destination, const TPoint& MousePt) {
  // With columns selected only one of them takes the selected block along.
  TDBGridKvSelectionCols* Selected = FSelection->GetColumns();
  if (FSelection->GetSelectionType() == gstColumns && Selected->Count() > 0) {
    TColumnKv* Column = ColumnOfGridCol(Origin);
    if (!Column || Selected->IndexOf(Column) < 0) return false;
  }
  return TCustomDBAxisGridKv::BeginColumnDrag(Origin, Destination, MousePt);
}

// Vertical steps go through the dataset, just past the edge of the buffered records. With 10
// records buffered and record 3 active, up moves by -4 and down by 7, one beyond the first or last
// of them. The directions already served are then removed, so the base grid receives just the
// horizontal ones.
void TCustomDBGridKv::ExtendSelection(TGridScrollDirectionsKv Directions) {
  TGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive()) {
    TCustomDBAxisGridKv::ExtendSelection(Directions);
    return;
  }
  if (Directions.Contains(sdUpKv)) MoveBy(-(Link->GetActiveRecord() + 1));
  if (Directions.Contains(sdDownKv)) MoveBy(Link->GetRecordCount() - Link->GetActiveRecord());
  Directions >> sdUpKv;
  Directions >> sdDownKv;
  if (!Directions.Empty()) TCustomDBAxisGridKv::ExtendSelection(Directions);
}

// The untraced sizing line of a fixed column sized from its title: dotted, XOR, from the top to
// the rolling boundary; drawing it twice erases it.
void TCustomDBGridKv::DrawDottedSizingLine() {
  // Drawing needs the mirrored position in right-to-left layout, while the sizing arithmetic needs
  // the logical one, so the field is swapped for the call and then restored. FSizingLineShown
  // flips with each XOR draw and so tells whether a line is on the screen and has to be erased.
  const Integer Logical = FSizingPos;
  if (UseRightToLeftAlignment()) FSizingPos = GetClientWidth() - FSizingPos;
  DrawTraceSizingLine(0, GetVertAxis()->GetRolInClientBoundary());
  FSizingPos = Logical;
  FSizingLineShown = !FSizingLineShown;
}

// ---- Group rows -------------------------------------------------------------------------------------

void TCustomDBGridKv::GroupDataRowMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y,
                                            TGroupDataTreeNodeKv* Node) {
  // The expand sign is 18 pixels wide at scale 1 and 27 at scale 1.5, and each level below the
  // first indents by one sign width. At scale 1 a level 3 node has its sign from 36 to 54 pixels
  // after the left edge of the first shown data column.
  const Integer Sign = Integer(std::nearbyint(18 * Double(GetScaleFactor())));
  if (FFilterEditMode) StopFilterEditing();
  TGridCoord Cell = MouseCoord(X, Y);
  if (!Node || Cell.Y < 0) return;
  const TRect R = CellRect(std::max(GetLeftCol(), Integer(FIndicatorOffset)), Cell.Y, true);
  const Integer Indent = Node->GetLevel() > 1 ? (Node->GetLevel() - 1) * Sign : 0;
  const bool RightToLeft = UseRightToLeftAlignment();
  const bool OnSign = RightToLeft ? X <= R.Right - Indent && X >= R.Right - Indent - Sign
                                  : X >= R.Left + Indent && X <= R.Left + Indent + Sign;
  if (!OnSign) {
    // In left-to-right layout a press after the sign makes the group row current, while one in the
    // indent before it changes nothing.
    if (X > R.Left + Indent + Sign) MoveBy(Cell.Y - GetRow());
    return;
  }
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  const bool DetailShown = FRowDetailPanel->GetVisible();
  // The detail panel is hidden while rows come and go, and is shown again at the end only if the
  // current node is still the same one; otherwise it would open under a different row.
  if (DetailShown) FRowDetailPanel->SetVisible(false);
  // Remembered before the tree changes, because expanding or collapsing may move the grid's
  // current node.
  TGroupDataTreeNodeKv* Current = FCurGroupDataNode;
  // Without Ctrl just this node changes. With Ctrl its whole level follows, and the pressed node's
  // present state decides between collapsing and expanding.
  if (!Shift.Contains(ssCtrl))
    Node->SetExpanded(!Node->GetExpanded());
  else if (Node->GetExpanded())
    Tree->CollapseLevel(Node->GetLevel());
  else
    Tree->ExpandLevel(Node->GetLevel());
  // The tree has told the grid already: the rows that came or went were moved and measured.
  // The current node stays current, or its nearest shown group when collapsing hid it.
  TGroupDataTreeNodeKv* Target = Current;
  if (Target && !Tree->GetPathVisible(Target, true))
    Target = static_cast<TGroupDataTreeNodeKv*>(Tree->GetVisibleAncestor(Target, true));
  // The root is no row of the grid, so reaching it means that nothing shown can become current.
  if (Target && Target != Tree->GetRoot()) {
    FCurGroupDataNode = Target;
    Integer Row = GetTopDataOffset() + Tree->IndexOfVisibleNode(Target);
    // If the target's row lies outside the grid's rows, only the current node is updated and the
    // row stays as it was.
    if (Row >= GetTopDataOffset() && Row < GetRowCount() && Row != GetRow()) SetRow(Row);
  }
  Invalidate();
  if (DetailShown && FCurGroupDataNode == Current) FRowDetailPanel->SetVisible(true);
}

// Selects or deselects the records under a group through the bookmarks. With three records of
// which one is selected, the state is not cbUnchecked, so the first press clears that one and the
// next selects all three. Nothing happens without record selection or without FIntMemTable.
void TCustomDBGridKv::ToggleGroupNode(TGroupDataTreeNodeKv* Node) {
  if (!Node || !CanSelectType(gstRecordBookmarks) || !FIntMemTable) return;
  // Any selected record in the group deselects them all; none selects them all.
  const bool Select = Node->GetChildSelectionState() == cbUnchecked;
  // All changes are held in one update, and the guard closes it even if reading a record throws.
  FBookmarks->BeginUpdate();
  TGridFinallyKv End([this] { FBookmarks->EndUpdate(); });
  // The lambda is held in a std::function so that it can call itself, which lets it reach records
  // in groups nested to any depth. Items that are neither groups nor records are passed over.
  std::function<void(TGroupDataTreeNodeKv*)> Walk = [&](TGroupDataTreeNodeKv* Group) {
    for (Integer I = 0; I < Group->GetCount(); ++I) {
      TGroupDataTreeNodeKv* Item = Group->GetDataItem(I);
      if (GroupNodeType(Item) == dntDataGroupKv) {
        Walk(Item);
      } else if (GroupNodeIsRecord(Item)) {
        // FBookmarks asks for the current row, so the record is entered for instant reading first.
        // The guard sits inside the loop body, so this record is left again before the next one is
        // entered.
        FIntMemTable->InstantReadEnter(Item->GetDataSetRecordViewNo());
        TGridFinallyKv Leave([this] { FIntMemTable->InstantReadLeave(); });
        if (FBookmarks->GetCurrentRowSelected() != Select) FBookmarks->SetCurrentRowSelected(Select);
      }
    }
  };
  Walk(Node);
  Invalidate();
}

// ---- Press ------------------------------------------------------------------------------------------

void TCustomDBGridKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // The cases are tried in order and the first that claims the press returns, so moving a block
  // changes which one wins. What is left in FDBGridKvState, FGridState, FTracking, FPressedCol and
  // FPressedCell tells MouseMove and MouseUp how to go on.
  const bool Designing = GetComponentState().Contains(csDesigning);
  // Goes straight to TControl, past the base grid's own MouseDown, for the paths that have already
  // dealt with the press and must not start base grid handling as well.
  auto Fire = [&] { TControl::MouseDown(Button, Shift, X, Y); };
  // 1. A search panel outside the cells gives up its mode.
  const bool SearchPanelModeWas = FSearchPanelMode;
  if (FSearchPanelMode && FSearchPanel->GetLocation() != splCellInplaceKv) SetSearchPanelMode(false);
  // 2, 3.
  if (Button == mbRight) SetMouseCapture(true);
  if (Designing) FDSMouseCapture = true;
  // Clears what an earlier press may have left. FDownMousePos becomes the origin for the 3-pixel
  // tests in MouseMove, and the point from which a held title is turned into a column move.
  FGroupDataMovingIndex = -1;
  FCellTreeElementMouseDown = false;
  FStartShiftState = Shift;
  FPressedCell = MakeGridCoord(-1, -1);
  FPressedDataCol = -1;
  FDownMousePos = TPoint(X, Y);
  // 4. A grid that cannot take the focus ignores the press entirely.
  if (!AcquireEditFocus()) {
    if (Button == mbRight) SetMouseCapture(false);
    return;
  }
  // 5. The cell and its area.
  TGridCoord Cell = MouseCoord(X, Y);
  CheckCoord(Cell);
  FPressedCell = Cell;
  const bool ValidCell = Cell.X >= 0 && Cell.Y >= 0;
  TCellAreaTypeKv Area;
  Integer AreaCol = 0, AreaRow = 0;
  const bool RowPanel = FGridRowPanel && FGridRowPanel->GetActive();
  if (ValidCell) {
    Area = GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow);
    if (RowPanel && Area.HorzType == hctDataKv && Area.VertType == vctTitleKv) {
      RowPanelTitleMouseDown(Button, Shift, X, Y);
      return;
    }
    if (Area.HorzType == hctDataKv && Area.VertType == vctDataKv)
      if (TGroupDataTreeNodeKv* Node = GroupNodeOfRow(Cell.Y); Node && !GroupNodeIsRecord(Node)) {
        GroupDataRowMouseDown(Button, Shift, X, Y, Node);
        Fire();
        return;
      }
  }
  // 6. The strips around the cells (group panel, search panel).
  for (TGridCellBorderTypeKv Border : {cbtTopKv, cbtLeftKv, cbtBottomKv, cbtRightKv}) {
    TRect Strip;
    if (GetOutBoundaryData()->GetOutBoundaryRect(Strip, Border) && Strip.Contains(TPoint(X, Y))) {
      GroupPanelMouseDown(Button, Shift, X, Y);
      return;
    }
  }
  // 7.
  const TRect DataRect = DataAreaRect();
  if (FFilterEditMode && DataRect.Contains(TPoint(X, Y))) StopFilterEditing();
  // 8. Double clicks.
  TColumnKv* Column = ValidCell ? ColumnOfGridCol(Cell.X) : nullptr;
  // -1 marks a press outside the data columns; TitleLeafHeight accepts it and returns 0.
  const Integer DataCol = Column ? GridColToDataCol(Cell.X) : -1;
  if (Shift.Contains(ssDouble) && Button == mbLeft) {
    // The sizing state goes into local variables, so a double click can ask whether it is on a
    // column border without starting a sizing.
    TGridStateKv State = gsNormalKv;
    Integer Index = -1, Pos = 0, Ofs = 0;
    CalcSizingState(X, Y, State, Index, Pos, Ofs);
    bool Optimized = false;
    if (State == gsColSizingKv && FOptionsKv.Contains(dghDblClickOptimizeColWidth)) {
      if (TColumnKv* Sized = ColumnOfGridCol(Index)) {
        TColumnsKvList List;
        List.Add(Sized);
        OptimizeColsWidth(&List, -1, FCenter ? FCenter->GetColWidthsOptimizationMaxWaitingTime() : 0);
      }
      // Set even if no column was found, so a double click on a border with this option on is
      // never reported as an ordinary DblClick.
      Optimized = true;
    } else if (Column && RecordDataCell(Cell) && mousekv::IsCheckType(Column) && Column->GetDblClickNextVal()) {
      // Columns with GetDblClickNextVal step here on the double click; MouseUp steps the others on
      // a single click. Shift steps backwards.
      Column->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
    }
    if (!Optimized) DblClick();
    Fire();
    return;
  }
  // 9. Column sizing: traced by the grid itself, else the base grid's dotted line.
  if (IsSizingHitTest(X, Y)) {
    // Passes a pending edit on to the record before the layout starts to change.
    GetDataLink()->UpdateRecord();
    // A frozen column's border the base grid does not offer is sized by the grid itself.
    if (Button == mbLeft && !Designing && SizingStateAt(X, Y) == gsNormalKv) {
      TDBGridKvState Frozen = dgsNormal;
      Integer Index = -1, Pos = 0, Ofs = 0;
      CalcFrozenColSizingState(X, Y, Ofs, Pos, Index, Frozen);
      if (Frozen == dgsColSizing) {
        FDBGridKvState = dgsColSizing;
        FSizingIndex = Index;
        FSizingPos = Pos;
        FSizingOfs = Ofs;
        // This first draw shows the line; MouseMove erases it and draws it at each new position,
        // and MouseUp erases the last one. With tracing on no line is needed, since the column
        // itself follows the mouse.
        if (!FOptionsKv.Contains(dghTraceColSizing)) DrawDottedSizingLine();
        return;
      }
    }
    if (!FOptionsKv.Contains(dghTraceColSizing) || Button != mbLeft || Designing) {
      TCustomDBAxisGridKv::MouseDown(Button, Shift, X, Y);
      return;
    }
    // This time the grid's own fields are filled, which is what MouseMove's traced sizing looks
    // at. A hit that turns out not to be a column border is handed to the base grid below.
    CalcSizingState(X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs);
    if (FGridState == gsColSizingKv) {
      if (UseRightToLeftAlignment()) FSizingPos = GetClientWidth() - FSizingPos;
    } else {
      TCustomDBAxisGridKv::MouseDown(Button, Shift, X, Y);
    }
    return;
  }
  // 10. Titles.
  TRect CellR = ValidCell ? CellRect(Cell.X, Cell.Y, true) : TRect();
  bool TitleProper = true;
  // In a multi-level title only the leaf at the bottom belongs to the column itself. With a cell
  // bottom of 60 and a leaf height of 20, presses from Y 41 down count as the column's title; with
  // no leaf height any Y counts.
  if (Integer Leaf = ValidCell && Cell.Y < GetTitleRowCount() ? TitleLeafHeight(DataCol) : 0)
    TitleProper = Y >= CellR.Bottom - Leaf + 1;
  HCURSOR DownCursor = DownCursorKv() && Screen ? Screen->GetCursors(DownCursorKv()) : nullptr;
  // The cursor now on the screen decides, not the position, so the cursor must have been set for
  // this point before the press arrives.
  if (ValidCell && Column && Button == mbLeft && mousekv::CursorShowing(DownCursor)) {
    // 14. Column selection from the title's lower edge.
    InvalidateCol(Cell.X);
    FDBGridKvState = dgsColSelecting;
    StartTimer(60);
    TDBGridKvSelectionCols* Cols = FSelection->GetColumns();
    // Shift extends the selection to this column, Ctrl flips just this column, and a plain press
    // starts a new selection with it.
    if (Shift.Contains(ssShift)) {
      Cols->SelectShift(Column);
    } else if (Shift.Contains(ssCtrl)) {
      Cols->InvertSelect(Column);
    } else {
      Invalidate();
      Cols->Select(Column, false);
    }
    return;
  }
  if (ValidCell && Cell.Y < GetTopDataOffset()) {
    if (TitleProper && Column && !Designing && Button == mbLeft) {
      TRect FilterButton, TitleRect = CellR;
      TColumnKv* Filtered = Column;
      // The filter button lies inside the title cell, so it is tested before the title button;
      // otherwise the press would also start a title click.
      if (CheckTitleFilterButtonHit(Cell, TPoint(X, Y), FilterButton, Filtered, TitleRect)) {
        FTrackingStateRect = FilterButton;
        if (!FInTitleFilterListboxVisible) DropDownInTitleFilterList(Filtered);
        InvalidateTitle();
        return;
      }
      bool TitleButton = Column->GetTitle()->GetTitleButton();
      CheckButton(DataCol, Column, TitleButton);
      if (TitleButton) {
        // Tracking begins only while the grid holds the mouse, because without capture a release
        // outside the window would not reach it and the button would stay down. FPressedCol is a
        // grid column and FPressedDataCol a data column.
        if (GetMouseCapture()) {
          FTracking = true;
          FPressedCol = Cell.X;
          FPressedDataCol = DataCol;
          FPressed = false;
          TrackButton(X, Y);
        }
        return;
      }
    }
    if (Cell.X == 0 && Cell.Y == 0 && FIndicatorOffset > 0) {
      TGridCoord Corner = MakeGridCoord(0, 0);
      // The corner handler receives coordinates relative to the cell. There is no return here: the
      // press still goes on to the base grid below.
      if (FCenter)
        FCenter->IndicatorTitleMouseDown(this, Corner, Button, Shift, X - CellR.Left, Y - CellR.Top);
      else
        IndicatorTitleMouseDown(Corner, Button, Shift, X - CellR.Left, Y - CellR.Top);
      InvalidateEditor();
    }
    GetDataLink()->UpdateRecord();
    GetCanvas()->GetPen()->SetColor(clSilver);
    TCustomDBAxisGridKv::MouseDown(Button, Shift, X, Y);
    return;
  }
  // From here on the cell is within the grid and the data link is active, which the dataset calls
  // below depend on.
  if (!ValidCell || Cell.Y >= GetRowCount() || Cell.X >= GetColCount() || !GetDataLink()->GetActive()) {
    Fire();
    return;
  }
  // 11. The data area.
  if (CheckBeginRowMoving(X, Y, false)) return;
  FCellTreeElementMouseDown = CheckTreeNodeButtonClick(X, Y, false);
  if (FCellTreeElementMouseDown) return;
  const bool IndicatorPress = Cell.X < FIndicatorOffset;
  // Step 5 took group rows pressed in the data columns; this is the same kind of row pressed in
  // the indicator, where it toggles the selection of the group's records.
  if (IndicatorPress && FDataGrouping->IsGroupingWorksWithLevel())
    if (TGroupDataTreeNodeKv* Node = GroupNodeOfRow(Cell.Y); Node && !GroupNodeIsRecord(Node)) {
      if (GroupNodeType(Node) == dntDataGroupKv) ToggleGroupNode(Node);
      return;
    }
  BeginUpdate();
  // Tells the guard whether an update is open. The layout step below closes and reopens the update
  // by hand, and without the flag an exception in between would cause a second EndUpdate.
  bool Bracket = true;
  TGridFinallyKv CloseBracket([&] {
    if (Bracket) EndUpdate();
  });
  if (RowPanel && Column) {
    RowPanelDataCellMouseDown(Button, Shift, X, Y);
    Fire();
    return;
  }
  TDataSet* DS = GetDataLink()->GetDataSet();
  GetDataLink()->UpdateRecord();
  HideEditor();
  // The cell and record are kept from before the move. They serve as the starting corner of a
  // Shift rectangle, and show later whether the press hit the cell that was already current.
  const TGridCoord OldCurrent = MakeGridCoord(GetCol(), GetRow());
  const TBookmark OldBookmark = DS->GetBookmark();
  FLockAutoShowCurCell = true;
  bool SignHit = false;
  {
    TGridFinallyKv Unlock([this] { FLockAutoShowCurCell = false; });
    // Tested before the move, while the rows still stand where the user pressed; the panel is
    // toggled only after the pressed row has become current.
    if (FRowDetailPanel->GetActive()) SignHit = CheckRowDetailSignHit(X, Y);
    // A Shift press that selects rows must not move here, because step 12 needs the distance from
    // the old row to select everything in between.
    const bool ShiftSelectsRows = Shift.Contains(ssShift) && FOptions.Contains(dgMultiSelect) &&
                                  (FOptions.Contains(dgRowSelect) || IndicatorPress);
    if (Area.VertType == vctDataKv && Cell.Y != GetRow() && !ShiftSelectsRows) {
      const Integer Readable = InstantReadRecordCount();
      // The distance is signed: pressing row 7 with row 4 current moves by 3. The grid may scroll
      // on the way, so the cell under the point is looked up again.
      MoveBy(Cell.Y - GetRow());
      Cell = MouseCoord(X, Y);
      CheckCoord(Cell);
      FPressedCell = Cell;
      if (InstantReadRecordCount() != Readable) {
        // The move read more records: the rows are laid out again before the press goes on.
        EndUpdate();
        Bracket = false;
        LayoutChanged();
        BeginUpdate();
        Bracket = true;
        if (Cell.X < 0 || Cell.Y < GetTopDataOffset() || Cell.Y >= GetRowCount()) return;
      }
    }
  }
  if (SignHit) {
    FRowDetailPanel->SetVisible(!FRowDetailPanel->GetVisible());
    return;
  }
  if (!IndicatorPress && Column) MoveToDataColumn(DataCol, 0, false);
  // The moves above can run event handlers. If one of them took the mouse away, no selection or
  // drag is started.
  if (!GetMouseCapture()) return;
  if (FAutoDrag && !Shift.Contains(ssShift) && Button == mbLeft && Column &&
      IsDataCellSelected(DataCol, DS->GetBookmark())) {
    // A press on a cell already selected may be the start of a drag, so the selection is left
    // alone for now. The next MouseMove starts the drag; if none comes, MouseUp does the
    // deselecting.
    FSelectedCellPressed = true;
    return;
  }
  // 12. Selection by the press.
  const bool Ctrl = Shift.Contains(ssCtrl);
  const bool ClearSel = FOptionsKv.Contains(dghClearSelection);
  const bool RectAllowed = CanSelectType(gstRectangle);
  const bool RowselBoxes = FIndicatorOptions.Contains(gioShowRowselCheckboxesKv);
  if (DataRect.Contains(TPoint(X, Y)) && !(FOptions.Contains(dgMultiSelect) && FOptions.Contains(dgRowSelect))) {
    FTracking = true;
    FDataTracking = true;
    // A right press on a selected cell keeps the selection, so that a command can still work on
    // it; elsewhere a right press clears it just as a left press does.
    if (!Ctrl && !Shift.Contains(ssShift) && ClearSel) {
      if (Button == mbLeft)
        CancelShiftSelection();
      else if (Button == mbRight && !(Column && IsDataCellSelected(DataCol, DS->GetBookmark())))
        CancelShiftSelection();
    }
    if (Column && Button == mbLeft && RectAllowed && !DS->IsEmpty()) {
      if (Shift.Contains(ssShift)) {
        // If there is no rectangle yet, one is begun at the cell that was current before the
        // press, and the next line carries it to the pressed cell. From column 1 to a press in
        // column 4 it covers columns 1 to 4.
        if (FSelection->GetSelectionType() != gstRectangle && OldCurrent.X >= FIndicatorOffset)
          FSelection->GetRect()->Select(GridColToDataCol(OldCurrent.X), OldBookmark, false);
        FSelection->GetRect()->Select(DataCol, DS->GetBookmark(), true);
      } else if (ClearSel) {
        ClearSelection();
      }
      FDBGridKvState = dgsRectSelecting;
    }
  }
  if (CanSelectType(gstRecordBookmarks) &&
      ((FOptions.Contains(dgRowSelect) && !RowselBoxes) || IndicatorPress || (!RectAllowed && !RowselBoxes))) {
    FSelecting = false;
    // Works because the earlier move was skipped for this press, so the distance to the old row is
    // still there. Shift on the row that is already current falls through to the cases below.
    if (Shift.Contains(ssShift) && Cell.Y != GetRow()) {
      FSelecting = true;
      FAntiSelection = true;
      MoveBySelecting(true, Cell.Y - GetRow(), false, true);
    } else if (Button == mbLeft && (Ctrl || !ClearSel || RowselBoxes)) {
      FBookmarks->SetCurrentRowSelected(!FBookmarks->GetCurrentRowSelected());
    } else if (Button == mbLeft) {
      // Clearing the old selection and choosing the new row are bracketed as one update.
      FSelection->BeginUpdate();
      TGridFinallyKv EndSel([this] { FSelection->EndUpdate(); });
      if (ClearSel) CancelShiftSelection();
      FBookmarks->SetCurrentRowSelected(true);
    }
    if (FOptions.Contains(dgRowSelect) || !RectAllowed || IndicatorPress) {
      if (!GetMouseCapture()) return;
      FIndicatorPressed = true;
      FTracking = true;
      FSelecting = true;
      // Holds the opposite of the row's state after the press, which for a toggling press is the
      // state it had before. The anchor record is the row the press ended on.
      FSelectionAnchorSelected = !FBookmarks->GetCurrentRowSelected();
      FSelectionAnchor = DS->GetBookmark();
      FAntiSelection = Ctrl || !ClearSel || RowselBoxes;
      FDBGridKvState = dgsRowSelecting;
    }
  }
  // 13. The cell's content: in-cell controls, the editor, check boxes.
  if (Button != mbLeft || IndicatorPress || Cell.Y < GetTopDataOffset() || !Column) {
    InvalidateEditor();
    // No cell can equal (-1, -1), so the check box step in MouseUp does not run for this press.
    FPressedCell = MakeGridCoord(-1, -1);
  } else {
    TRect DataR;
    GetCellDataRect(Cell.X, Cell.Y, DataR);
    // The X offset counts from the edge where reading starts. With data from 100 to 180 and X at
    // 170 it is 70 left to right, but 10 right to left.
    TPoint InCell(UseRightToLeftAlignment() ? DataR.Right - X : X - DataR.Left, Y - DataR.Top);
    TInCellPlaceBoxKv* Box = GetInCellPlaceBoxAt(Cell.X, Cell.Y, InCell);
    auto* Control = Box ? dynamic_cast<IInCellControlKv*>(Box->GetControl()) : nullptr;
    if (Control) {
      TPoint InControl(InCell.X - Box->GetCtrlClientRect().Left, InCell.Y - Box->GetCtrlClientRect().Top);
      SetMouseDownInCellPlaceBox(Box);
      if (Control->InCellMouseDownShowsEditor()) {
        if (CanReshowEditor()) ShowEditor();
        if (IsEditorVisible()) {
          // Tracking and capture have to end before the editor gets the press, or the grid would
          // go on receiving the mouse while the editor's button is held.
          StopTracking();
          // The press goes on to the editor's own button under the point.
          TPoint OnScreen = ClientToScreen(TPoint(X, Y));
          POINT P{OnScreen.X, OnScreen.Y};
          HWND Under = ::WindowFromPoint(P);
          // The grid itself is excluded, or it would receive its own press again, and FindControl
          // limits the message to windows that belong to a control of this program.
          if (Under && Under != GetHandle() && FindControl(Under)) {
            ::ScreenToClient(Under, &P);
            ::SendMessageW(Under, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(P.x, P.y));
          }
        }
      } else {
        Control->InCellMouseDown(Cell, InControl, Button, Shift, Box);
      }
    } else if (CanReshowEditor() && !SearchPanelModeWas &&
               (Cell == OldCurrent || FOptions.Contains(dgAlwaysShowEditor)) && !IsMouseOverCellLink()) {
      // A first press only makes a cell current; the editor opens on a press in the cell that was
      // current already, unless dgAlwaysShowEditor is on. A press that ended the search panel's
      // mode, or one on a link, does not open it.
      ShowEditor();
    }
    // Only check type columns keep the pressed cell, which MouseUp compares with the cell of the
    // release.
    if (!mousekv::IsCheckType(Column)) FPressedCell = MakeGridCoord(-1, -1);
  }
  Fire();
}

// ---- Move -------------------------------------------------------------------------------------------

void TCustomDBGridKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  const TPoint OldPos = FMoveMousePos;
  // Windows can send a mouse move although the mouse stands still. Such a message must not extend
  // a selection, so the selection calls below are given this flag.
  const bool Moved = OldPos != TPoint(X, Y);
  FMoveMousePos = TPoint(X, Y);
  TGridCoord Cell = MouseCoord(X, Y);
  const bool Designing = GetComponentState().Contains(csDesigning);
  const bool RowPanel = FGridRowPanel && FGridRowPanel->GetActive();
  // 2. A pressed selected cell starts a drag at the first move.
  if (FSelectedCellPressed) {
    FSelectedCellPressed = false;
    BeginDrag(Mouse ? Mouse->GetDragImmediate() : true, Mouse ? Mouse->GetDragThreshold() : -1);
    BeginDrag(true);
    return;
  }
  // 3. The row panel's column move.
  if (RowPanel && GetMouseCapture() && FGridState == gsColMovingKv) {
    TrackColumnMoving(Shift, X, Y);
    return;
  }
  // A title press in the row panel moved beyond 3 pixels moves its column inside the panel.
  if (RowPanel && GetMouseCapture() && !Designing && FPressedDataCol >= 0 && FPressedCell.Y == 0 &&
      mousekv::MovedBeyond(FDownMousePos, X, Y, 3) && FOptions.Contains(dgTitles) &&
      FOptionsKv.Contains(dghColumnMove) && FGridState == gsNormalKv && FDBGridKvState == dgsNormal) {
    StartRowPanelColumnMoving(Shift, X, Y, FPressedDataCol);
    return;
  }
  // 4. A held title button: beyond 3 pixels it turns into a column move from the press point.
  if (FTracking && FPressedCol >= 0) {
    TrackButton(X, Y);
    if (FDBGridKvState != dgsTitleDown && FDBGridKvState != dgsTitleFilterButtonDown &&
        mousekv::MovedBeyond(FDownMousePos, X, Y, 3) && FOptionsKv.Contains(dghColumnMove)) {
      // Gives up the title click and with it the capture, which is why the capture is taken again
      // on the next line. The press is then replayed to the base grid at the original point, so
      // the column first pressed moves and not the one now under the mouse.
      StopTracking();
      if (GetControlStyle().Contains(csCaptureMouse)) SetMouseCapture(true);
      GetCanvas()->GetPen()->SetColor(clSilver);
      TCustomDBAxisGridKv::MouseDown(mbLeft, Shift, FDownMousePos.X, FDownMousePos.Y);
    }
  }
  // 5. Selection tracking.
  const TRect DataRect = DataAreaRect();
  if (FIndicatorPressed || FDataTracking || FDBGridKvState == dgsRectSelecting) {
    const bool RightToLeft = UseRightToLeftAlignment();
    Integer PX = RightToLeft ? GetClientWidth() - X : X;
    // The upper limit is raised to the lower one because std::clamp requires them in order: with
    // an empty area from 20 to 20 the limit would otherwise be 19. Clamping makes a mouse outside
    // the cells hit the nearest edge cell.
    Integer CX = std::clamp(PX, DataRect.Left, std::max(DataRect.Left, DataRect.Right - 1));
    Integer CY = std::clamp(Y, DataRect.Top, std::max(DataRect.Top, DataRect.Bottom - 1));
    TGridCoord C = MouseCoord(RightToLeft ? GetClientWidth() - CX : CX, CY);
    const bool LeftHeld = Shift.Contains(ssLeft);
    // Rows follow the mouse only while it is between the top and bottom edges; beyond them
    // TimerScroll takes over.
    if (Y > DataRect.Top && Y < DataRect.Bottom && C.Y >= GetTopDataOffset() && C.Y != GetRow())
      MoveBySelecting(LeftHeld && Moved, C.Y - GetRow(), false, FDBGridKvState != dgsRectSelecting);
    if (FDataTracking && PX > DataRect.Left && PX < DataRect.Right && C.X >= FIndicatorOffset && C.X != GetCol())
      MoveToDataColumn(GridColToDataCol(C.X), C.X > GetCol() ? 1 : -1, LeftHeld && CanSelectType(gstRectangle));
    if (FDBGridKvState == dgsRectSelecting && GetCol() >= FIndicatorOffset && GetDataLink()->GetActive())
      FSelection->GetRect()->Select(GridColToDataCol(GetCol()), GetDataLink()->GetDataSet()->GetBookmark(), Moved);
    // During selection tracking this field holds the latest point rather than the press point, and
    // it is set before TimerScroll runs.
    FDownMousePos = TPoint(X, Y);
    FMouseShift = Shift;
    TimerScroll();
  }
  // 6. Column selection.
  if (FDBGridKvState == dgsColSelecting) {
    TColumnKv* Column = ColumnOfGridCol(Cell.X);
    if (X > DataRect.Left && X < DataRect.Right && Column)
      FSelection->GetColumns()->SelectShift(Column);
    else
      TimerScroll();
  }
  // 7. Column sizing.
  const bool Traced = FOptionsKv.Contains(dghTraceColSizing) && !RowPanel && !Designing;
  if (Traced && (FGridState == gsColSizingKv || FDBGridKvState == dgsColSizing)) {
    // FSizingOfs is the gap between the mouse and the border at the press. Adding it keeps the
    // border from jumping to the mouse on the first move.
    FSizingPos = FSizingOfs + (UseRightToLeftAlignment() ? GetClientWidth() - X : X);
    TGridAxisDataKv* H = GetHorzAxis();
    Integer Width = DBGridKvTracedColWidth(FSizingPos, FSizingPos - CalcSizingLength(H));
    // While the columns are fitted to the grid's width, a position too near the end is ignored and
    // the last accepted width stays.
    if (!AutoFitColWidthsActive() ||
        DBGridKvTracedWidthFits(FSizingPos, H->GetRolInClientBoundary(), FSizingIndex, GetColumns()->GetCount())) {
      if (Width != GetColWidths(FSizingIndex)) SetColWidth(FSizingIndex, Width);
      NotifyDesignerModified(this);
    }
  } else if (FDBGridKvState == dgsColSizing) {
    // The old line must be erased before FSizingPos changes, since the XOR draw only removes it at
    // the same position.
    if (FSizingLineShown) DrawDottedSizingLine();
    FSizingPos = FSizingOfs + X;
    DrawDottedSizingLine();
  }
  // 8. Record moving by the indicator.
  if (FDBGridKvState == dgsRowMoving && Cell.Y >= GetTopDataOffset() && Cell.Y <= GetLastFullVisibleRow())
    TrackRowMovingPos(Y, Cell.Y, GetVertAxis(), true, TPoint(X, Y));
  // 9. A moved column over the group panel, or the title drag window.
  if (FGridState == gsColMovingKv && !RowPanel) {
    // A column dragged over the strip at the top leaves the base grid's column move and becomes a
    // box of the grouping panel.
    TRect Top;
    if (GetOutBoundaryData()->GetOutBoundaryRect(Top, cbtTopKv) && Top.Contains(TPoint(X, Y)))
      StartGroupPanelTitleMoving(Shift, X, Y);
    else
      TrackColumnMoving(Shift, X, Y);
  }
  // 10. A box of the grouping panel being dragged, or pressed (a drag beyond 3 pixels).
  if (FDBGridKvState == dgsGroupPanelTitleMoving) {
    TrackGroupPanelTitleMoving(Shift, X, Y);
  } else if (FDBGridKvState == dgsGroupPanelTitleDown) {
    TrackButton(X, Y);
    if (mousekv::MovedBeyond(FDownMousePos, X, Y, 3)) {
      FGroupDataMovingIndex = FPressedDataGroupLevelIdx;
      StartGroupPanelTitleMoving(Shift, X, Y);
    }
  }
  // 11. Hot tracking, hints, the base grid's sizing and moving.
  TCustomDBAxisGridKv::MouseMove(Shift, X, Y);
}

// ---- Release ----------------------------------------------------------------------------------------

void TCustomDBGridKv::ReleaseInCellPlaceBox(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // The caller has checked that a box is pressed, so it is not null here. It is taken out of the
  // field first, so it does not stay pressed if the control's handler throws.
  TInCellPlaceBoxKv* Box = GetMouseDownInCellPlaceBox();
  SetMouseDownInCellPlaceBox(nullptr);
  TGridCoord Pressed = GetMouseDownCell();
  if (Pressed.X < FIndicatorOffset || Pressed.Y < GetTopDataOffset()) return;
  if (auto* Control = dynamic_cast<IInCellControlKv*>(Box->GetControl())) {
    TRect DataR;
    GetCellDataRect(Pressed.X, Pressed.Y, DataR);
    // Measured from the cell that was pressed, not the one under the mouse, so the control may
    // receive a point outside its own bounds.
    TPoint InCell(UseRightToLeftAlignment() ? DataR.Right - X : X - DataR.Left, Y - DataR.Top);
    TPoint InControl(InCell.X - Box->GetCtrlClientRect().Left, InCell.Y - Box->GetCtrlClientRect().Top);
    Control->InCellMouseUp(Pressed, InControl, Button, Shift, Box);
  }
  InvalidateCell(Pressed.X, Pressed.Y);
}

void TCustomDBGridKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Finishes what MouseDown and MouseMove began, then sorts out whether the release was a click.
  // The guard below resets the state on each way out, so the steps can simply return.
  const bool Designing = GetComponentState().Contains(csDesigning);
  const bool RowPanel = FGridRowPanel && FGridRowPanel->GetActive();
  // Whatever path the release takes, and an error too, the grid ends in its normal state.
  TGridFinallyKv Normal([this] {
    FDBGridKvState = dgsNormal;
    FSelecting = false;
    FSelectedCellPressed = false;
    if (FTracking || FDataTracking || FIndicatorPressed) StopTracking();
    StopTimer();
    if (GetMouseCapture()) SetMouseCapture(false);
  });
  // 1.
  FDSMouseCapture = false;
  TGridCoord Cell = MouseCoord(X, Y);
  TColumnKv* Column = Cell.X >= 0 && Cell.Y >= 0 ? ColumnOfGridCol(Cell.X) : nullptr;
  // 2. The row panel's column move, its sizing and its title releases end here.
  if (RowPanel && FGridState == gsColMovingKv) {
    FinishColumnMoving(true);
    return;
  }
  if (RowPanel && (FGridState == gsRowSizingKv || FGridState == gsColSizingKv || PointInRowPanelTitle(X, Y))) {
    RowPanelTitleMouseUp(Button, Shift, X, Y);
    return;
  }
  // 3. A release on a group row while nothing is tracked (a column the base grid moves ends below).
  if (Cell.Y >= 0 && !FTracking && FDBGridKvState == dgsNormal && GetGridState() == gsNormalKv)
    if (TGroupDataTreeNodeKv* Node = Column ? GroupNodeOfRow(Cell.Y) : nullptr; Node && !GroupNodeIsRecord(Node)) {
      FDataTracking = false;
      return;
    }
  // 4. The grid's own states.
  const bool Traced = FOptionsKv.Contains(dghTraceColSizing) && !RowPanel && !Designing;
  if (FDBGridKvState == dgsColSizing && !Traced && !Designing) {
    if (FSizingLineShown) DrawDottedSizingLine();
    // The new width is the line's position less the widths of the columns before it: with widths
    // 12 and 60 before column 2 and the line at 150 it becomes 78. A result of 1 or less is
    // dropped and the old width stays.
    Integer Before = 0;
    for (Integer I = 0; I < FSizingIndex; ++I) Before += GetColWidths(I);
    Integer Width = FSizingPos - Before;
    if (Width > 1) {
      SetColWidth(FSizingIndex, Width);
      NotifyDesignerModified(this);
    }
  } else if (FDBGridKvState == dgsRowMoving) {
    FinishRowMoving(X, Y, true);
  } else if (FDBGridKvState == dgsGroupPanelTitleMoving) {
    FinishGroupPanelTitleMoving(X, true, Y);
  }
  // 5. A pressed selected cell that did not become a drag, or the end of traced sizing.
  if (FSelectedCellPressed) {
    FSelectedCellPressed = false;
    // Does the selecting that the press put off in case a drag followed: Ctrl with row selection
    // toggles the row, otherwise the selection is cleared if clicks clear it.
    if (Shift.Contains(ssCtrl) && FOptions.Contains(dgRowSelect))
      FBookmarks->SetCurrentRowSelected(!FBookmarks->GetCurrentRowSelected());
    else if (FOptionsKv.Contains(dghClearSelection))
      CancelShiftSelection();
  } else if (Traced && FGridState == gsColSizingKv) {
    // The width was already applied during the moves, so only the scroll bars and the state
    // remain, and the base grid does not finish the sizing a second time.
    UpdateScrollBars();
    FGridState = gsNormalKv;
    return;
  }
  // 6.
  const TDBGridKvState OldState = FDBGridKvState;
  // Both states are copied because the lines below and the base grid's MouseUp reset them, while
  // later steps still ask what was going on.
  const TGridStateKv OldGridState = FGridState;
  FDBGridKvState = dgsNormal;
  FSelecting = false;
  FDefaultRowChanged = Screen && mousekv::CursorShowing(Screen->GetCursors(crVSplit));
  // 7. The title click.
  if (FTracking && FPressedCol >= 0) {
    // Copied because StopTracking sets the field to -1. The click counts only if the release is in
    // the same title, inside the client area and, with a multi-level title, on the leaf part.
    const Integer PressedCol = FPressedCol;
    bool Counts = GetClientRect().Contains(TPoint(X, Y)) && Cell.Y == 0 && Cell.X == PressedCol;
    if (Counts)
      if (Integer Leaf = TitleLeafHeight(GridColToDataCol(PressedCol)))
        Counts = Y >= CellRect(Cell.X, Cell.Y, true).Bottom - Leaf + 1;
    StopTracking();
    // With the indicator column shown, grid column 3 is data column 2.
    const Integer C = PressedCol - (IndicatorColumnVisible() ? 1 : 0);
    if (Counts && C >= 0 && C < GetColumns()->GetCount()) {
      TColumnKv* Clicked = GetColumns()->GetColumn(C);
      TitleBtnClick(C, Clicked);
      // Holding Ctrl marks this column without applying the sort yet, so several titles can be
      // marked in turn. Without Ctrl, SortMarkingChanged follows at once.
      FSortMarking = Shift.Contains(ssCtrl);
      if (FCenter && !FCenter->ColumnValueTypeIsComparable(this, Clicked))
        throw Exception(KvLibLanguageConsts()->GetSortingByThisColumnIsNotPossibleKv());
      if (FOptionsKv.Contains(dghAutoSortMarking)) Clicked->GetTitle()->SetNextSortMarkerValue(FSortMarking);
      if (!FSortMarking) SortMarkingChanged();
    }
  }
  if (OldState == dgsGroupPanelTitleDown) GroupPanelTitleButtonUp();
  // 8.
  if (FIndicatorPressed || FDataTracking) StopTracking();
  if (OldState != dgsNormal) StopTimer();
  // 9.
  TCustomDBAxisGridKv::MouseUp(Button, Shift, X, Y);
  // 10.
  if (OldGridState == gsRowSizingKv || OldGridState == gsColSizingKv) return;
  if (TInplaceEdit* Editor = GetInplaceEditor(); Editor && Editor->GetVisible() &&
                                                  Editor->GetBoundsRect().Contains(TPoint(X, Y)))
    return;
  if (GetMouseDownInCellPlaceBox()) {
    // The in-cell control gets the release in place of a cell click, wherever the mouse is now.
    ReleaseInCellPlaceBox(Button, Shift, X, Y);
  } else if (Button == mbLeft && Column) {
    if (Cell.Y < GetTitleRowCount()) {
      TitleClick(Column);
    } else if (Cell.Y >= GetTopDataOffset() && Cell.Y < GetRowCount() && !CheckTreeNodeButtonClick(X, Y, true)) {
      // A panel cell holds several columns: the click belongs to the one under the point.
      if (TColumnKv* Clicked = RowPanel ? RowPanelColumnAtPoint(X, Y, Cell.Y, false) : Column) {
        CellClick(Clicked);
        if (IsMouseOverCellLink()) Clicked->DoCellDataLinkClick();
      }
    }
  }
  FDefaultRowChanged = false;
  if (RowPanel) RowPanelDataCellMouseUp(Button, Shift, X, Y);
  // Steps the value only if press and release are in the same record cell and the press was not on
  // a tree button.
  if (!RowPanel && Column && Cell == FPressedCell && RecordDataCell(Cell) && mousekv::IsCheckType(Column) &&
      !FCellTreeElementMouseDown) {
    if (const TRect Pressed = CellRect(Cell.X, Cell.Y, true);
        FRowDetailPanel->GetActive() && CellHitRowDetailSign(X - Pressed.Left, Pressed, Column)) {
      FRowDetailPanel->SetVisible(!FRowDetailPanel->GetVisible());
    } else if (Button == mbLeft && !Shift.Contains(ssDouble) && !Column->GetDblClickNextVal() && Column->CanModify(true)) {
      // A double click is left out so that its second press does not step again, as are the
      // columns that step on the double click in MouseDown. Shift steps backwards, and a column
      // that cannot be modified is left alone.
      Column->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
    }
  }
}
