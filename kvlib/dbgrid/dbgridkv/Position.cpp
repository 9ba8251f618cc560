// Position keeping, the wheel, record numbers of data rows, the in-memory table's view events,
// the row colours, the contra columns and the indicator title's click.

#include "kvlib/dbgrid/dbgridkv/Position.h"

#include "framework/DB.h"
#include "framework/Dialogs.h"
#include "framework/Menus.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowLayout.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/grids/gridskv/GridFinally.h"

TDBGridKvBufferAnchor DBGridKvBufferAnchor(Integer RecordCount, Integer ActiveRecord) {
  TDBGridKvBufferAnchor Result;
  Result.Anchor = RecordCount > 1 ? (RecordCount - 1) / 2 : 0;
  Result.Offset = ActiveRecord - Result.Anchor;
  return Result;
}

namespace {

// The active record of the data link changes only for the life of the scope.
class TActiveRecordScope {
 public:
  TActiveRecordScope(TAxisGridDataLinkKv* Link, Integer Record) : FLink(Link), FSaved(Link->GetActiveRecord()) {
    Link->SetActiveRecord(Record);
  }
  ~TActiveRecordScope() { FLink->SetActiveRecord(FSaved); }
  TActiveRecordScope(const TActiveRecordScope&) = delete;
  TActiveRecordScope& operator=(const TActiveRecordScope&) = delete;

 private:
  TAxisGridDataLinkKv* FLink;
  Integer FSaved;
};

}  // namespace

// ---- Bookmark and key positions -----------------------------------------------------------------

bool TCustomDBGridKv::BookmarkInVisibleView(const TBookmark& Bookmark) {
  if (FIntMemTable) return FIntMemTable->BookmarkInVisibleView(Bookmark);
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  return DataSet && DataSet->BookmarkValid(Bookmark);
}

void TCustomDBGridKv::SaveBookmark() {
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  if (!Link->GetActive() || !DataSet) return;
  if (IsMemTableDataSet()) {
    FLockedBookmark = DataSet->GetBookmark();
    FLookedOffset = GetRow() - GetTopRow();
    FLookedTopPos = GetTopRow();
    return;
  }
  Integer Active = Link->GetActiveRecord();
  TDBGridKvBufferAnchor Anchor = DBGridKvBufferAnchor(Link->GetRecordCount(), Active);
  if (Anchor.Anchor > 0) {
    FLookedOffset = Anchor.Offset;
    TActiveRecordScope Scope(Link, Anchor.Anchor);
    FLockedBookmark = DataSet->GetBookmark();
  } else {
    FLookedOffset = 0;
    FLockedBookmark = DataSet->GetBookmark();
  }
}

void TCustomDBGridKv::RestoreBookmark() {
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  // Nothing remembered, a record that left the view, or nothing to go back to: the place stays.
  if (!Link->GetActive() || !DataSet || DataSet->IsEmpty() || FLockedBookmark.IsEmpty()) return;
  if (!BookmarkInVisibleView(FLockedBookmark)) return;
  if (IsMemTableDataSet()) {
    {
      LockPaint();
      TGridFinallyKv Unlock([this] { UnlockPaint(); });
      DataSet->GotoBookmark(FLockedBookmark);
      SetTopRowByPixel(FLookedTopPos);
    }
    Invalidate();
    return;
  }
  DataSet->GotoBookmark(FLockedBookmark);
  MoveBy(FLookedOffset);
}

void TCustomDBGridKv::SaveVertPos(const String& KeyFieldNames) {
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  if (!Link->GetActive() || !DataSet) return;
  if (IsMemTableDataSet()) {
    FLookedKeyValue = DataSet->GetFieldValues(KeyFieldNames);
    FLookedOffset = GetRow() - GetTopRow();
    return;
  }
  FLookedOffset = DBGridKvBufferAnchor(Link->GetRecordCount(), Link->GetActiveRecord()).Offset;
  // The key is read on the anchor record; the cursor goes back to where it was even when reading fails.
  Integer Moved = MoveBy(-FLookedOffset);
  TGridFinallyKv Back([this, Moved] { MoveBy(-Moved); });
  FLookedKeyValue = DataSet->GetFieldValues(KeyFieldNames);
}

void TCustomDBGridKv::RestoreVertPos(const String& KeyFieldNames) {
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  if (!Link->GetActive() || !DataSet) return;
  if (!IsMemTableDataSet()) {
    if (DataSet->Locate(KeyFieldNames, FLookedKeyValue, {})) MoveBy(FLookedOffset);
    return;
  }
  {
    LockPaint();
    TGridFinallyKv Unlock([this] { UnlockPaint(); });
    if (DataSet->Locate(KeyFieldNames, FLookedKeyValue, {})) SetTopRowByPixel(GetRow() - FLookedOffset);
  }
  Invalidate();
}

// ---- Rows and record numbers --------------------------------------------------------------------------

Integer TCustomDBGridKv::DataRowCount() { return GetRowCount() - GetTopDataOffset(); }

Integer TCustomDBGridKv::DataRowToRecNo(Integer DataRow) {
  TAxisGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive()) return 0;
  if (IsMemTableDataSet()) return DataRow + 1;
  TDataSet* DataSet = Link->GetDataSet();
  if (!DataSet) return 0;
  TActiveRecordScope Scope(Link, DataRow);
  return DataSet->GetRecNo();
}

// ---- The wheel ----------------------------------------------------------------------------------------

bool TCustomDBGridKv::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  // An open drop-down list of the cell editor scrolls first.
  auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetInplaceEditor());
  if (Editor && Editor->GetVisible() && Editor->GetListVisible() &&
      Editor->ListMouseWheel(Shift, WheelDelta, MousePos))
    return true;
  return TCustomDBAxisGridKv::DoMouseWheel(Shift, WheelDelta, MousePos);
}

namespace {

bool WheelExtendedScrolling(TCustomDBGridKv* Grid) {
  return Grid->IsMemTableDataSet() && Grid->GetDataLink()->GetActive() && Grid->ExtendedScrollingActive();
}

}  // namespace

bool TCustomDBGridKv::DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) {
  if (WheelExtendedScrolling(this)) {
    // A plain wheel scrolls the view and leaves the record where it is.
    if (!Shift.Contains(ssShift)) return TCustomDBAxisGridKv::DoMouseWheelDown(Shift, MousePos);
    bool Handled = FireMouseWheelDown(Shift, MousePos);
    if (!Handled) MoveBy(Shift.Contains(ssCtrl) ? VisibleDataRowCount() : 1);
    return Handled;
  }
  bool Handled = FireMouseWheelDown(Shift, MousePos);
  if (!Handled && GetDataLink()->GetActive()) MoveBy(1);
  // Kept as designed: the wheel is taken even when there is no record to move to.
  return true;
}

bool TCustomDBGridKv::DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) {
  if (WheelExtendedScrolling(this)) {
    if (!Shift.Contains(ssShift)) return TCustomDBAxisGridKv::DoMouseWheelUp(Shift, MousePos);
    bool Handled = FireMouseWheelUp(Shift, MousePos);
    if (!Handled) MoveBy(Shift.Contains(ssCtrl) ? -VisibleDataRowCount() : -1);
    return Handled;
  }
  bool Handled = FireMouseWheelUp(Shift, MousePos);
  if (!Handled && GetDataLink()->GetActive()) MoveBy(-1);
  // Kept as designed: the wheel is taken even when there is no record to move to.
  return true;
}

// ---- The in-memory table's view events ----------------------------------------------------------------

void TCustomDBGridKv::MTViewEvent(Integer RowNum, TMTViewEventTypeKv Event, Integer OldRowNum) {
  // A row inserted or moved invalidates the whole grid more than once: once is enough.
  BeginInvalidateBatch();
  TGridFinallyKv BatchEnd([this] { EndInvalidateBatch(); });
  // A changed record may have moved under the table's order unreported (moves are not told while
  // its controls are disabled); an inserted one leaves the others valid and in order.
  if (Event != mtRowInsertedKv) FBookmarksStale = true;
  // A table whose storage is going reports rows that cannot be read any more.
  TDataSet* Table = FIntMemTableDataSet;
  if (!IsMemTableDataSet() || !Table || Table->GetComponentState().Contains(csDestroying)) return;
  // Moves are not told while the controls are disabled, so a change then may be more than it says.
  if (Event == mtRowChangedKv && !Table->ControlsDisabled() && FViewRowsChanged.size() < 4)
    FViewRowsChanged.push_back(RowNum);
  else
    FViewReshaped = true;
  bool Grouping = FDataGrouping->IsGroupingWorks();
  if (FIntMemTable->GetViewAsTreeList() && !Grouping) {
    // A tree changes many rows at once; the heights are renewed when the rows are laid out.
    if (FOptionsKv.Contains(dghAutoFitRowHeight)) FUpdatingDataRowHeightsNeeded = true;
    return;
  }
  TDBGridColumnsKv* Columns = GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I) Columns->GetColumn(I)->UpdateLookupCacheRow(RowNum, Event);
  Integer Top = GetTopDataOffset();
  // A row the grid does not hold is left to the next new view.
  auto Held = [this, Top](Integer Row) { return Row >= 0 && Row + Top < GetRowCount(); };
  switch (Event) {
    case mtRowInsertedKv:
      if (Grouping) {
        GroupTreeViewEvent(RowNum, Event);
      } else if (FIntMemTable->InstantReadRowCount() > 1 && RowNum >= 0 && RowNum + Top <= GetRowCount()) {
        // The first record takes the empty row the grid always shows.
        SetRowCount(GetRowCount() + 1);
        MoveRow(GetRowCount() - 1, RowNum + Top);
        UpdateDataRowHeight(RowNum);
      }
      break;
    case mtRowChangedKv:
      if (Grouping)
        GroupedRecordChanged(RowNum);
      else
        UpdateDataRowHeight(RowNum);
      break;
    case mtRowDeletedKv:
      if (Grouping)
        GroupTreeViewEvent(RowNum, Event);
      else if (FIntMemTable->InstantReadRowCount() > 0 && Held(RowNum) && DataRowCount() > 1)
        DeleteRow(RowNum + Top);
      break;
    case mtRowMovedKv:
      // Grouped, the record's node moves in the tree; its rows there are another matter.
      if (Grouping)
        GroupTreeViewEvent(RowNum, Event, OldRowNum);
      else if (Held(RowNum) && Held(OldRowNum))
        MoveRow(OldRowNum + Top, RowNum + Top);
      break;
    case mtViewDataChangedKv: {
      FWholeGridChanged = true;
      TGridFinallyKv Done([this] { FWholeGridChanged = false; });
      if (FRowDetailPanel->GetActive()) FRowDetailPanel->SetVisible(false);
      if (Grouping) {
        if (!GroupTreeUpdating()) {
          GroupTreeRebuild();
          if (GetDataLink()->GetActive()) {
            // The group node follows the table's current row; a pass already doing so stops here.
            if (FInternalUpdatingDatasetPos) return;
            FInternalUpdatingDatasetPos = true;
            TGridFinallyKv Clear([this] { FInternalUpdatingDatasetPos = false; });
            SelectGroupNodeForViewRow(FIntMemTable->GetInstantReadCurRow(), false);
          }
          DataChanged();
          // The tree's visible nodes are the grid's rows now.
          LayoutChanged();
          UpdateAllDataRowHeights();
          UpdateScrollBars();
        }
      } else {
        Integer Rows = FIntMemTable->InstantReadRowCount();
        SetRowCount(Top + (Rows > 0 ? Rows : 1));
        DataChanged();
        UpdateAllDataRowHeights();
      }
      if (FSumList->GetActive()) FSumList->RecalcAllSilently();
      break;
    }
  }
}

// ---- Row colours, contra columns ----------------------------------------------------------------------

void TCustomDBGridKv::SetEvenRowColor(TColor Value) {
  FEvenRowColorStored = true;
  if (FEvenRowColor == Value) return;
  FEvenRowColor = Value;
  Invalidate();
}

void TCustomDBGridKv::SetOddRowColor(TColor Value) {
  FOddRowColorStored = true;
  if (FOddRowColor == Value) return;
  FOddRowColor = Value;
  Invalidate();
}

void TCustomDBGridKv::SetContraColCount(Integer Value) {
  if (FContraColCount == Value) return;
  CheckDBGridKvLineCount(Value, L"Contra column count");
  if (GetLoading()) {
    // A stored negative count would break the layout: it is dropped, the count stays.
    if (Value < 0) return;
  } else {
    if (Value < 0) throw EInvalidGridOperationKv(L"Grid index out of range");
    if ((GetDataLink()->GetActive() || GetColumns()->GetState() == csCustomized) &&
        Value >= GetColCount() - GetFixedColCount())
      throw EInvalidGridOperationKv(L"Contra column count must be less than scrollable column count");
  }
  FContraColCount = Value;
  LayoutChanged();
  if (GetComponentState().Contains(csDesigning) && !GetLoading() && FGridRowPanel->GetActive() && Value > 0)
    // Kept as the component shows it, spelling included.
    ShowMessage(L"ContraColCount is not suppored when RowPanel mode is Activated (See RowPanel.Active property).");
}

// ---- The indicator title --------------------------------------------------------------------------------

void TCustomDBGridKv::IndicatorTitleMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                              Integer X, Integer Y) {
  bool Processed = false;
  if (FOnIndicatorTitleMouseDown) FOnIndicatorTitleMouseDown(this, Cell, Button, Shift, X, Y, Processed);
  if (!Processed) DefaultIndicatorTitleMouseDown(Cell, Button, Shift, X, Y);
}

void TCustomDBGridKv::DefaultIndicatorTitleMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                                     Integer X, Integer Y) {
  if (Button != mbLeft) return;
  if (FIndicatorTitle->GetTitleButton()) {
    FIndicatorTitle->FDown = true;
    FPressed = true;
    InvalidateCell(0, 0);
    TPopupMenu* Menu = nullptr;
    BuildIndicatorTitleMenu(Menu);
    if (Menu && Menu->GetItems()->GetCount() > 0) {
      TRect R = CellRect(0, 0);
      TPoint At = ClientToScreen(TPoint(R.Left, R.Bottom));
      TGridFinallyKv Release([this, Menu] {
        if (!Menu->GetOwner()) delete Menu;
        FIndicatorTitle->FDown = false;
        FPressed = false;
        InvalidateCell(0, 0);
        // The press that closed the menu is not a press on the grid.
        PeekMouseDownForControl(this);
      });
      Menu->Popup(At.X, At.Y);
      return;
    }
    if (Menu && !Menu->GetOwner()) delete Menu;
    if (GetMouseCapture()) {
      FDBGridKvState = dgsTitleDown;
      FTracking = true;
      FPressedCol = Cell.X;
      TrackButton(X, Y);
    }
    return;
  }
  if (!FOptions.Contains(dgMultiSelect) || !GetDataLink()->GetActive()) return;
  bool AllowAll = FAllowedSelections.Contains(gstAll);
  if (!AllowAll && !FAllowedSelections.Contains(gstRecordBookmarks)) return;
  if (FSelection->GetSelectionType() != gstNon) {
    ClearSelection();
    return;
  }
  if (AllowAll) {
    FSelection->SetSelectionType(gstAll);
  } else {
    FBookmarks->SelectAll();
    FSelection->SetSelectionType(gstRecordBookmarks);
  }
  Invalidate();
}

void TCustomDBGridKv::BuildIndicatorTitleMenu(TPopupMenu*& PopupMenu) {
  if (FOnBuildIndicatorTitleMenu)
    FOnBuildIndicatorTitleMenu(this, PopupMenu);
  else
    DefaultBuildIndicatorTitleMenu(PopupMenu);
}

void TCustomDBGridKv::DefaultBuildIndicatorTitleMenu(TPopupMenu*& PopupMenu) {
  if (FCenter) FCenter->BuildIndicatorTitleMenu(this, PopupMenu);
}
