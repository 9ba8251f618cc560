/*
 * Handles the data grid's window messages, timer and scrolling, and picks its mouse cursor.
 * WndProc sees a message first and passes most of them on to the inherited procedure; the other
 * handlers mostly call the inherited dispatch and add the grid's part before or after it. The
 * handlers share the grid state FDBGridKvState and the tracking flags: the timer reads them to
 * decide what to scroll, and CancelMode resets them. Size changes that arrive under an update lock
 * are noted in FSizeChanged, which ApplySizeChanged clears when it does the work.
 */
#include "kvlib/dbgrid/dbgridkv/Messages.h"

#include <algorithm>

#include "framework/DB.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/EmptyDataInfo.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/ScrollBars.h"
#include "kvlib/dbgrid/dbgridkv/Titles.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// The further the mouse is outside, the shorter the wait: with Step 10 a distance of 5 gives 150
// ms, and from 20 on the interval is 1 ms. It must stay above 0, since a Windows timer interval
// cannot be zero.
Integer DBGridKvScrollTimerInterval(Integer Distance, Integer Step) { return std::max(200 - Step * Distance, 1); }

// ---- Timer scrolling ------------------------------------------------------------------------------

void TCustomDBGridKv::TimerScroll() {
  const TRect R = DataRect();
  if (FDBGridKvState == dgsColSelecting) {
    // Column selecting reads the live cursor, because a mouse resting outside the grid sends no
    // moves that would update a stored position.
    POINT Cursor{0, 0};
    ::GetCursorPos(&Cursor);
    const TPoint P = ScreenToClient(TPoint(Cursor.x, Cursor.y));
    if (P.X >= R.Right) {
      Integer LastFull = GetLastFullVisibleCol();
      // No scroll when the last column is already fully visible, or when the left column is itself
      // the last fully visible one and scrolling would push it out.
      if (LastFull != GetColCount() - 1 && LastFull != GetLeftCol()) SetLeftCol(GetLeftCol() + 1);
      // Asked again after the scroll, so the selection extends to the column that has just come
      // into view.
      if (TColumnKv* Column = ColumnOfGridCol(GetLastFullVisibleCol())) FSelection->GetColumns()->SelectShift(Column);
      StartTimer(DBGridKvScrollTimerInterval(P.X - R.Right, 10));
    } else if (P.X < R.Left) {
      if (GetLeftCol() > GetFixedColCount()) SetLeftCol(GetLeftCol() - 1);
      // While columns remain hidden on the left, the selection reaches one column beyond the
      // visible ones; at the leftmost position it ends at the left column.
      Integer To = GetLeftCol() > GetFixedColCount() ? GetLeftCol() - 1 : GetLeftCol();
      if (TColumnKv* Column = ColumnOfGridCol(To)) FSelection->GetColumns()->SelectShift(Column);
      StartTimer(DBGridKvScrollTimerInterval(R.Left - P.X, 10));
    } else {
      StopTimer();
    }
    return;
  }

  const TPoint P = FDownMousePos;
  Integer VDir = 0, HDir = 0, VDist = 0, HDist = 0;
  if (P.Y < R.Top) {
    VDir = -1;
    VDist = R.Top - P.Y;
  } else if (P.Y >= R.Bottom) {
    VDir = 1;
    // Bottom is the first pixel below the rows, so the mouse standing on it counts as distance 1.
    VDist = P.Y - R.Bottom + 1;
  }
  if (P.X < R.Left) {
    HDir = -1;
    HDist = R.Left - P.X;
  } else if (P.X >= R.Right) {
    HDir = 1;
    HDist = P.X - R.Right;
  }
  // In a right-to-left layout the columns run the other way, so leaving on the left moves to
  // higher columns.
  if (UseRightToLeftAlignment()) HDir = -HDir;
  if (VDir == 0 && HDir == 0) {
    StopTimer();
    return;
  }
  const Integer D = std::max(VDist, HDist);
  // One row for every 6 pixels, at most 8: a distance of 30 moves 5 rows, 48 or more moves 8. D is
  // the larger of the two distances, so a far horizontal pull speeds up the vertical movement too.
  const Integer Rows = std::min(D / 6, 8);
  const bool RectSelecting = FDBGridKvState == dgsRectSelecting;
  BeginUpdate();
  {
    // The guard releases the update lock even when moving the dataset throws, and closes it before
    // the Update below.
    TGridFinallyKv End([this] { EndUpdate(); });
    // Rectangle selecting is left out here; it moves by MoveBy below and then extends its own
    // selection.
    if (VDir != 0 && !RectSelecting)
      MoveBySelecting(FMouseShift.Contains(ssLeft) || ::GetKeyState(VK_LBUTTON) < 0, VDir * Rows, false, true);
    if (HDir != 0 && FDataTracking) {
      Integer NewLeft = GetLeftCol() + HDir;
      if (NewLeft >= GetFixedColCount() && NewLeft < GetColCount()) SetLeftCol(NewLeft);
    }
    // With row select there is no current column to move. The column must also lie past the
    // indicator to have a data column number.
    if (HDir != 0 && !FOptions.Contains(dgRowSelect) && GetCol() >= FIndicatorOffset)
      MoveToDataColumn(GridColToDataCol(GetCol()) + HDir, HDir, false);
    if (RectSelecting && GetDataLink()->GetActive()) {
      TDataSet* DataSet = GetDataLink()->GetDataSet();
      if (VDir != 0) MoveBy(VDir * Rows);
      Integer DataCol = GridColToDataCol(GetCol());
      // Pulling left from the first scrollable column takes the selection back to data column 0,
      // so the fixed data columns come into it as well.
      if (HDir < 0 && GetCol() == GetFixedColCount()) DataCol = 0;
      // The bookmark is read after MoveBy, so the selection ends at the record just reached.
      if (DataCol >= 0) FSelection->GetRect()->Select(DataCol, DataSet->GetBookmark(), true);
    }
  }
  // Paints now, as at intervals down to 1 ms the low-priority paint message might lag behind the
  // scrolling. Under an outer lock painting waits.
  if (GetUpdateLock() == 0) Update();
  StartTimer(DBGridKvScrollTimerInterval(D, 15));
}

void TCustomDBGridKv::GridTimerTick(TObject* Sender) {
  // These states scroll through TimerScroll, which sets the next interval or stops the timer
  // itself.
  if (FIndicatorPressed || FDataTracking || FDBGridKvState == dgsColSelecting || FDBGridKvState == dgsRectSelecting)
    TimerScroll();
  else if (FDBGridKvState == dgsRowMoving) {
    // The marker follows the cursor, and the view scrolls while it stays above or below the rows.
    POINT Cursor{0, 0};
    ::GetCursorPos(&Cursor);
    const TPoint P = ScreenToClient(TPoint(Cursor.x, Cursor.y));
    const TGridCoord Cell = MouseCoord(P.X, P.Y);
    // Over the titles or below the last full row the target row is passed as -1, while the pixel
    // position still goes along for the marker.
    const bool OnRow = Cell.Y >= GetTopDataOffset() && Cell.Y <= GetLastFullVisibleRow();
    TrackRowMovingPos(P.Y, OnRow ? Cell.Y : -1, GetVertAxis(), true, P);
  } else if (FGridRowPanel->GetActive() && FGridState == gsColMovingKv) {
    // The moved column keeps scrolling the panel while the mouse stays beyond an edge.
    TrackColumnMoving(TShiftState(), FMoveMousePos.X, FMoveMousePos.Y);
  } else
    TCustomDBAxisGridKv::GridTimerTick(Sender);
}

// ---- Scrolling ---------------------------------------------------------------------------------------

void TCustomDBGridKv::VertScroll(Integer ScrollCode, Integer Pos) {
  if (ExtendedScrollingActive()) {
    TCustomDBAxisGridKv::VertScroll(ScrollCode, Pos);
    return;
  }
  TGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive()) return;
  TDataSet* DataSet = Link->GetDataSet();
  const Integer Page = VisibleDataRowCount();
  switch (ScrollCode) {
    // Moves to the record just above the first one in view, not just one record up: with active
    // row 3 that is 4 records back, so the view scrolls by a line.
    case SB_LINEUP: DataSet->MoveBy(-(Link->GetActiveRecord() + 1)); break;
    // The counterpart downwards: with 10 records in view and active row 3 it moves 7, to the first
    // record below the view.
    case SB_LINEDOWN: DataSet->MoveBy(Link->GetRecordCount() - Link->GetActiveRecord()); break;
    case SB_PAGEUP: DataSet->MoveBy(-Page); break;
    case SB_PAGEDOWN: DataSet->MoveBy(Page); break;
    case SB_THUMBPOSITION:
      // With sequenced records the position is a record number and can be set directly.
      if (FSumList->IsSequenced()) {
        FSumList->SetRecNo(Pos);
        break;
      }
      // The five places of a scroll bar over records without numbers.
      switch (Pos) {
        case 0: DataSet->First(); break;
        case 1: DataSet->MoveBy(-Page); break;
        case 2: break;
        case 3: DataSet->MoveBy(Page); break;
        case 4: DataSet->Last(); break;
      }
      break;
    case SB_THUMBTRACK:
      // Live tracking needs record numbers, since the move is the difference to the current one.
      // In other cases the grid moves when the thumb is released.
      if (GetVertScrollBar()->GetTracking() && FSumList->IsSequenced()) DataSet->MoveBy(Pos - FSumList->RecNo());
      break;
    case SB_TOP: DataSet->First(); break;
    case SB_BOTTOM: DataSet->Last(); break;
  }
}

void TCustomDBGridKv::AxisScrolled(Int64 OldLeftPos, Int64 OldTopPos) {
  // The pixels moved, and with them what was left to repaint.
  FAskedRepaint.clear();
  TCustomDBAxisGridKv::AxisScrolled(OldLeftPos, OldTopPos);
  // The filter editor is a separate window, so it must be placed again once the cells have moved.
  UpdateFilterEditor();
  DoEvent(FOnTopLeftChanged, this);
  UpdateRowDetailPanel();
  // A hidden duplicate depends on the row above: the rows that got a new row above repaint.
  TDBGridColumnsKv* Columns = GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I)
    if (Columns->GetColumn(I)->GetHideDuplicates()) {
      // The top data row and the row at the scroll position are enough. One column hiding
      // duplicates settles it, because whole rows are repainted.
      InvalidateRow(GetTopDataOffset());
      InvalidateRow(GetTopRow());
      break;
    }
}

void TCustomDBGridKv::ScrollBarLayoutChanged() {
  // Only the vertical bar changes the width the columns are fitted to: the horizontal one coming
  // and going must not refit them (a refit would take the widths the user just set).
  if (FVertScrollBarIsShowing == FFittedToVertScrollBar) return;
  // Recorded before the refit, so that a further call during LayoutChanged with the bar unchanged
  // returns at once.
  FFittedToVertScrollBar = FVertScrollBarIsShowing;
  if (GetUpdateLock() == 0 && AutoFitColWidthsActive()) LayoutChanged();
}

bool TCustomDBGridKv::FullRepaintOnScroll() {
  // While the empty-data display is active, a scroll repaints the whole client area and does not
  // shift pixels.
  return TCustomDBAxisGridKv::FullRepaintOnScroll() || (FEmptyDataInfo && FEmptyDataInfo->GetActive());
}

// ---- Size ---------------------------------------------------------------------------------------------

void TCustomDBGridKv::WMSizeGrid(TWMSize& Message) {
  // Under a lock the change is just noted; ApplySizeChanged makes up for it later. The inherited
  // handling below still runs at once.
  if (GetUpdateLock() > 0) {
    FSizeChanged = true;
  } else if (AutoFitColWidthsActive()) {
    UpdateBoundaries();
    LayoutChanged();
    InvalidateEditor();
  } else {
    UpdateBoundaries();
    // The bars are updated on both sides of the row count: first for the new client size, then for
    // the number of rows that came out of it.
    UpdateScrollBars();
    UpdateRowCount();
    UpdateScrollBars();
    UpdateFilterEditor();
  }
  inherited::Dispatch(&Message);
  RealignSearchPanel();
  UpdateRowDetailPanel();
}

void TCustomDBGridKv::ApplySizeChanged() {
  // Cleared first, so that a size change arriving under a lock during the work below is noted
  // afresh.
  FSizeChanged = false;
  // A full layout is needed when columns are fitted to the width or the indicator column has a
  // stale width; otherwise rows, bars and the filter editor suffice. In the designer the column
  // fit is left alone.
  if (!GetComponentState().Contains(csDesigning) &&
      (GetAutoFitColWidths() ||
       (IndicatorColumnVisible() && GetColWidthWithoutLine(0) != CalcIndicatorColWidth()))) {
    LayoutChanged();
    InvalidateEditor();
  } else {
    UpdateRowCount();
    UpdateScrollBars();
    UpdateFilterEditor();
  }
}

// ---- Font ---------------------------------------------------------------------------------------------

void TCustomDBGridKv::CMFontChangedGrid(TMessage& Message) {
  TCustomDBAxisGridKv::CMFontChanged(Message);
  {
    BeginLayout();
    // The parts below take over the new font inside one layout bracket. The row heights are
    // recomputed after EndLayout, once the layout has settled, and also when a refresh throws.
    TGridFinallyKv End([this] {
      EndLayout();
      UpdateAllDataRowHeights();
    });
    FDataGrouping->RefreshParentFont();
    FEmptyDataInfo->RefreshDefaultFont();
    FTitleParams->RefreshDefaultFont();
    FFooterParams->RefreshDefaultFont();
    FSTFilter->GetFont();
  }
}

// ---- Focus --------------------------------------------------------------------------------------------

void TCustomDBGridKv::WMSetFocusGrid(TWMSetFocus& Message) {
  if (FOptions.Contains(dgRowSelect)) InvalidateRow(GetRow());
  inherited::Dispatch(&Message);
  // FocusedWnd is the window that loses the focus here. When that is the filter editor or a child
  // of it, the focus is not sent back, or it could never move from the editor to the grid.
  const bool FromFilterEdit =
      FFilterEdit && FFilterEdit->HandleAllocated() &&
      (Message.FocusedWnd == FFilterEdit->GetHandle() || ::IsChild(FFilterEdit->GetHandle(), Message.FocusedWnd));
  if (FFilterEditMode && FFilterEdit && !FromFilterEdit) {
    if (FFilterEdit->GetVisible() && FFilterEdit->CanFocus()) FFilterEdit->SetFocus();
  } else if (FSearchPanelMode && FSearchPanelControl && FSearchPanelControl->GetVisible()) {
    if (TWinControl* Find = FSearchPanelControl->GetFindEditor(); Find && Find->CanFocus()) Find->SetFocus();
  }
}

void TCustomDBGridKv::WMKillFocusGrid(TWMKillFocus& Message) {
  TInplaceEdit* Editor = GetInplaceEditor();
  // Here FocusedWnd is the window that gets the focus. Going into the grid's own cell editor does
  // not count as leaving, so pending sort marking stays open.
  const bool ToEditor = Editor && Editor->HandleAllocated() &&
                        (Message.FocusedWnd == Editor->GetHandle() || ::IsChild(Editor->GetHandle(), Message.FocusedWnd));
  // A grid being destroyed sorts nothing: its handlers' owners may be gone already.
  if (!ToEditor && !GetDestroying()) EndSortMarking();
  if (FOptions.Contains(dgRowSelect)) InvalidateRow(GetRow());
  inherited::Dispatch(&Message);
}

// ---- Mouse wheel and mouse leave ---------------------------------------------------------------------

void TCustomDBGridKv::CMMouseWheelGrid(TCMMouseWheel& Message) {
  // An open drop-down list of the cell editor scrolls first.
  if (auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetInplaceEditor());
      Editor && Editor->GetVisible() && Editor->GetListVisible() && Editor->GetActiveList()) {
    // The message is packed again as the list expects it, shift state in the low word and delta in
    // the high one. The cast to Word keeps a negative delta within 16 bits: -120 becomes 0xFF88. A
    // result other than 0 means the list has used the wheel.
    if (Editor->GetActiveList()->Perform(CM_MOUSEWHEEL, Message.ShiftState | (WPARAM(Word(Message.WheelDelta)) << 16),
                                         MAKELPARAM(Message.XPos, Message.YPos)) != 0) {
      Message.Result = 1;
      return;
    }
  }
  if (FFilterEditMode && FFilterEdit && FFilterEdit->HandleAllocated() && !FWheelEventChildWheelControl) {
    // The filter editor may hand a wheel message it does not use back to its parent. The flag
    // sends such a returning message to the inherited handler and so breaks the loop.
    FWheelEventChildWheelControl = true;
    TGridFinallyKv Reset([this] { FWheelEventChildWheelControl = false; });
    FFilterEdit->GetWindowProc()(reinterpret_cast<TMessage&>(Message));
    return;
  }
  inherited::Dispatch(&Message);
}

void TCustomDBGridKv::CMMouseLeaveGrid(TCMMouseLeave& Message) {
  inherited::Dispatch(&Message);
  const TGridCoord Hot = GetHotTrackCell();
  if (FOptionsKv.Contains(dghHotTrack) && Hot.Y > 0) {
    // The hot cell is reset before its row is repainted, so that the row is drawn without the
    // highlight; Hot keeps the old row number for this.
    FHotTrackCell = MakeGridCoord(-1, -1);
    InvalidateRow(Hot.Y);
  }
}

// ---- Commands, settings, the deferred layout ------------------------------------------------------------

void TCustomDBGridKv::WMCommandGrid(TWMCommand& Message) {
  inherited::Dispatch(&Message);
  if (Message.NotifyCode != EN_CHANGE) return;
  if (TWinControl* Owner = FindControl(Message.Ctl); Owner && Owner != this) {
    // The change notice is handed to the edit's own control as CN_COMMAND, with item and
    // notification code packed as in the original message.
    if (Owner->Perform(CN_COMMAND, Message.ItemID | (WPARAM(Message.NotifyCode) << 16), LPARAM(Message.Ctl)) != 0)
      return;
  }
  // The filter editor's text is not stored as it is typed: a half-typed condition would be parsed
  // on every key, and a typo left behind as a filter nobody confirmed. It is stored on Enter, on
  // leaving the editor and when the filter is applied.
}

void TCustomDBGridKv::WMWinIniChangeGrid(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateLanguageVars();
}

void TCustomDBGridKv::WMDeferredLayoutGrid(TMessage& Message) {
  const Integer Index = GetFilterCol();
  if (Message.WParam != 0 && FFilterEditMode && Index >= 0 && Index < GetColumns()->GetCount()) {
    // The filter editor is only moved, not reloaded, by the layout it runs.
    TSTColumnFilterKv* Filter = GetColumns()->GetColumn(Index)->GetSTFilter();
    // The earlier value is put back, not plain false, because the flag may already be set when the
    // message arrives.
    const bool Was = Filter->GetInFilterListBox();
    Filter->SetInFilterListBox(true);
    TGridFinallyKv Restore([Filter, Was] { Filter->SetInFilterListBox(Was); });
    inherited::Dispatch(&Message);
    return;
  }
  inherited::Dispatch(&Message);
}

// ---- Presses on the filter row ---------------------------------------------------------------------------

void TCustomDBGridKv::WMButtonDownGrid(TWMMouse& Message) {
  const TPoint P(Message.XPos, Message.YPos);
  // Applies to the filter row under the titles at run time; other presses take the usual path.
  if (GetComponentState().Contains(csDesigning) || !FSTFilter->GetVisible() ||
      FSTFilter->GetLocation() != stflUnderTitleFilterKv) {
    inherited::Dispatch(&Message);
    return;
  }
  TGridCoord Cell = MouseCoord(P.X, P.Y);
  Integer AreaCol = 0, AreaRow = 0;
  // The indicator column crosses the filter row too, but has no filter to edit.
  if (Cell.X < 0 || Cell.Y < 0 || (IndicatorColumnVisible() && Cell.X < FIndicatorOffset) ||
      GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow).VertType != vctSubTitleKv) {
    inherited::Dispatch(&Message);
    return;
  }
  Integer Index = GridColToDataCol(Cell.X);
  if (FGridRowPanel->GetActive()) {
    // The filter row holds the panel too: the press edits the column under it.
    TColumnKv* Column = RowPanelColumnAtPoint(P.X, P.Y, Cell.Y, true);
    // A spot of the panel without a column gives -1, which then has to pass IsFilterEditColumn
    // like a normal index.
    Index = Column ? Column->GetIndex() : -1;
  }
  if (!IsFilterEditColumn(Index)) {
    inherited::Dispatch(&Message);
    return;
  }
  CancelShiftSelection();
  StartFilterEdit(Index);
  // The press was sent to the grid before the editor stood there, so it is repeated for the
  // editor, and one click both opens it and places the caret. Presses of other buttons just open
  // it.
  if (Message.Msg == WM_LBUTTONDOWN && FFilterEdit && FFilterEdit->HandleAllocated() && FFilterEdit->GetVisible()) {
    TPoint OnScreen = ClientToScreen(P);
    POINT Pt{OnScreen.X, OnScreen.Y};
    HWND Target = FFilterEdit->GetHandle();
    ::ScreenToClient(Target, &Pt);
    // The press must go to the innermost window, such as an edit inside the editor, in that
    // window's coordinates. They are converted by way of the screen.
    if (HWND Child = ::ChildWindowFromPoint(Target, Pt); Child && Child != Target) {
      ::ClientToScreen(Target, &Pt);
      ::ScreenToClient(Child, &Pt);
      Target = Child;
    }
    ::SendMessageW(Target, WM_LBUTTONDOWN, Message.Keys, MAKELPARAM(Pt.x, Pt.y));
  }
  // The inherited handler is not called on this path, so the place and time of the press are
  // recorded here.
  FDownMousePos = P;
  FDownMouseMessageTime = Cardinal(::GetMessageTime());
}

// ---- Cancel mode, the cursor -----------------------------------------------------------------------------

void TCustomDBGridKv::CancelMode() {
  // The capture is given up first, so that no further mouse moves reach an operation being
  // cancelled.
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  TCustomDBAxisGridKv::CancelMode();
  FDSMouseCapture = false;
  if (FTracking || FDataTracking || FIndicatorPressed) {
    FTracking = false;
    FDataTracking = false;
    FIndicatorPressed = false;
  }
  switch (FDBGridKvState) {
    case dgsNormal: break;
    case dgsColSizing:
      if (FSizingLineShown) DrawDottedSizingLine();
      break;
    case dgsGroupPanelTitleMoving: FinishGroupPanelTitleMoving(0, false, 0); break;
    default: StopTimer(); break;
  }
  // Set last, because the switch above needs the old state to know what to close.
  FDBGridKvState = dgsNormal;
}

TCursor TCustomDBGridKv::GetHitTestCursor(const TPoint& Pos) {
  TGridDataLinkKv* Link = GetDataLink();
  // The default cursor is kept in the designer, without a data source, and for automatic columns
  // that have no live fields behind them.
  if (GetComponentState().Contains(csDesigning) || !Link->GetDataSource() ||
      (GetColumns()->GetState() == csDefault && (Link->GetDefaultFields() || !Link->GetActive())))
    return crDefault;
  // During an operation the cursor already set stays, so it does not flicker as the mouse passes
  // over other areas.
  if ((FGridState != gsNormalKv || FDBGridKvState != dgsNormal) && GetCursor() != crDefault) return GetCursor();
  if (FDBGridKvState == dgsColSizing || FGridState == gsColSizingKv) return crHSplit;
  // The hit test covers more than column edges, so CalcSizingState decides whether it is a column
  // that would be sized.
  if (IsSizingHitTest(Pos.X, Pos.Y)) {
    TGridStateKv State = gsNormalKv;
    Integer Index = -1, SizingPos = 0, SizingOfs = 0;
    CalcSizingState(Pos.X, Pos.Y, State, Index, SizingPos, SizingOfs);
    if (State == gsColSizingKv) return crHSplit;
  }
  const TGridCoord Cell = MouseCoord(Pos.X, Pos.Y);
  if (!Link->GetActive() || IsSizingHitTest(Pos.X, Pos.Y) || !FOptions.Contains(dgMultiSelect))
    return IsMouseOverCellLink() ? crHandPoint : TCustomDBAxisGridKv::GetHitTestCursor(Pos);
  if (CheckBeginRowMoving(Pos.X, Pos.Y, true) || Cell.X < 0 || Cell.Y < 0)
    return TCustomDBAxisGridKv::GetHitTestCursor(Pos);
  // The selection cursors tell where a press selects rows or columns (the press reads them back).
  Integer AreaCol = 0, AreaRow = 0;
  const TCellAreaTypeKv Area = GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow);
  if (Area.HorzType == hctIndicatorKv && Area.VertType == vctDataKv) {
    // The row arrow shows when a press would select a record: there must be records, bookmark
    // selection must be allowed, and row checkboxes must not be in use. It is mirrored for
    // right-to-left, and a cursor handle of 0 falls through to the later choices.
    TDataSet* DataSet = Link->GetDataSet();
    if (DataSet && !DataSet->IsEmpty() && CanSelectType(gstRecordBookmarks) &&
        !FIndicatorOptions.Contains(gioShowRowselCheckboxesKv))
      if (Integer RowCursor = UseRightToLeftAlignment() ? LeftCursorKv() : RightCursorKv())
        return TCursor(RowCursor);
  } else if (Area.HorzType == hctDataKv && Area.VertType == vctTitleKv && FOptions.Contains(dgTitles) &&
             !FOptions.Contains(dgRowSelect) && CanSelectType(gstColumns) && !FGridRowPanel->GetActive()) {
    // A press on a panel title moves or sizes its column and never selects columns.
    const TRect R = CellRect(Cell.X, Cell.Y, true);
    TRect FilterButton, TitleRect = R;
    TColumnKv* Column = ColumnOfGridCol(Cell.X);
    // The column arrow belongs to the lowest 7 pixels of the title: for a title from 0 to 20 that
    // is from 13 on, and a title lower than 7 pixels counts whole. The filter button within it is
    // left out.
    if (Column && DownCursorKv() && Pos.Y >= std::max(R.Top, R.Bottom - 7) &&
        !CheckTitleFilterButtonHit(Cell, Pos, FilterButton, Column, TitleRect))
      return TCursor(DownCursorKv());
  }
  if (IsMouseOverCellLink()) return crHandPoint;
  return TCustomDBAxisGridKv::GetHitTestCursor(Pos);
}

// ---- The window procedure -----------------------------------------------------------------------------

void TCustomDBGridKv::WndProc(TMessage& Message) {
  // Anyone may have validated the window since (a paint of its parent, a caller's ValidateRect):
  // what was asked to repaint is known only within one message or a run of data notices.
  FAskedRepaint.clear();
  // Pictures of theme elements drawn under the old theme or colours are stale.
  if (FThemedPictures &&
      (Message.Msg == WM_THEMECHANGED || Message.Msg == CM_STYLECHANGED || Message.Msg == WM_SYSCOLORCHANGE))
    FThemedPictures->Clear();
  switch (Message.Msg) {
    case WM_CHAR: WMCharGrid(Message); return;
    case WM_GETDLGCODE:
      TCustomDBAxisGridKv::WndProc(Message);
      // The flag is added to the inherited answer, so it must come after the call. It makes
      // dialogs leave typed characters to the grid for incremental search.
      if (FOptionsKv.Contains(dghIncSearch) && FOptionsKv.Contains(dghPreferIncSearch)) Message.Result |= DLGC_WANTCHARS;
      return;
    case CM_CANCELMODE:
      // The filter editor is told as well, as it has to react to a click elsewhere; the message
      // then goes on to the grid.
      if (FFilterEdit && FFilterEdit->HandleAllocated()) FFilterEdit->GetWindowProc()(Message);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The grid starts its drags itself: the framework's automatic drag would take the press.
      if (GetDragMode() == dmAutomatic && !GetComponentState().Contains(csDesigning)) {
        // For the length of this press the drag mode is manual, and FAutoDrag tells the grid's own
        // handlers that dragging was meant to be automatic. The guard restores both even if a
        // handler throws.
        SetDragMode(dmManual);
        FAutoDrag = true;
        TGridFinallyKv Restore([this] {
          SetDragMode(dmAutomatic);
          FAutoDrag = false;
        });
        TCustomDBAxisGridKv::WndProc(Message);
        return;
      }
      break;
    default: break;
  }
  TCustomDBAxisGridKv::WndProc(Message);
}
