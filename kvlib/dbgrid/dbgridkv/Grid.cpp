// The grid's spine: creation and destruction with the owned objects, the style and center, the
// in-memory table interface, the data-change and window-creation reactions, the editing
// permissions, column moves, the row detail panel's streaming and the small factories and answers.

#include "kvlib/dbgrid/dbgridkv/Grid.h"

#include <algorithm>
#include <cmath>

#include "framework/DB.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/DataSetFeatures.h"
#include "kvlib/dbgrid/dbgridkv/EmptyDataInfo.h"
#include "kvlib/dbgrid/dbgridkv/FilterEdit.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/GroupRows.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InplaceEdit.h"
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/ScrollBars.h"
#include "kvlib/dbgrid/dbgridkv/SearchFilter.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/dbgrid/dbgridkv/CellLines.h"
#include "kvlib/dbgrid/dbgridkv/Titles.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/grids/gridskv/GridFinally.h"

namespace {

// Construct and the published Options property both use this set. A stream leaves out a value
// equal to its default, so the two must agree, or a grid saved with the default options would load
// with different ones.
TDBGridOptions DefaultOptions() {
  return TDBGridOptions{dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                        dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};
}

// Shared by Construct and the published OptionsKv property, for the same reason as the set above.
TDBGridKvOptions DefaultOptionsKv() {
  return TDBGridKvOptions{dghFixed3D,   dghHighlightFocus, dghClearSelection,  dghDialogFind,
                          dghColumnResize, dghColumnMove, dghExtendVertLines};
}

// Round halves to the even neighbour, as the floating-point unit does.
Integer RoundEven(Extended X) { return Integer(std::nearbyint(X)); }

// A null dataset counts as going too, so one test is enough before calling into a dataset or its
// table.
bool DataSetGoing(TDataSet* DataSet) { return !DataSet || DataSet->GetComponentState().Contains(csDestroying); }

}  // namespace

// ---- TGridDataLinkKv ----------------------------------------------------------------------------------

TGridDataLinkKv::TGridDataLinkKv(TCustomDBGridKv* AGrid) : TAxisGridDataLinkKv(AGrid) {}

// The base class reacts first, so that the bars are computed for the new active state. The cast
// holds because the constructor accepts only a TCustomDBGridKv.
void TGridDataLinkKv::ActiveChanged() {
  TAxisGridDataLinkKv::ActiveChanged();
  static_cast<TCustomDBGridKv*>(GetGrid())->UpdateScrollBars();
}

// ---- Creation and destruction -------------------------------------------------------------------------

TCustomDBGridKv::TCustomDBGridKv(TComponent* AOwner) : TCustomDBAxisGridKv(AOwner) { Construct(); }

// The Integer carries no value and only selects this overload. The flag is set before Construct so
// that it already holds if OutBoundaryChanged runs during construction; that method uses it to
// stay away from the design controller.
TCustomDBGridKv::TCustomDBGridKv(TComponent* AOwner, Integer) : TCustomDBAxisGridKv(AOwner) {
  FNoDesigntControler = true;
  Construct();
}

// Both constructors end up here. The numbered steps are an order to keep: later parts are given
// the grid and may read what earlier steps made, and the BeginUpdate below is matched only by the
// EndUpdate on the last line, so an early return would leave the layout locked.
void TCustomDBGridKv::Construct() {
  // A layout asked for while the parts are made runs once they all exist.
  BeginUpdate();
  // 2: the global style (registered) and the global center (held, so that it can let go of the grid,
  // but not registered: only SetCenter registers).
  AttachDefaultStyle();
  FCenter = DBGridKvDefaultCenter();
  if (FCenter) FCenter->AddHolder(this);
  // 3
  FGridRowPanel = std::make_unique<TGridRowPanelKv>(this);
  // Grid columns below this offset are indicator cells, so data column 0 is grid column 1.
  FIndicatorOffset = 1;
  FUpdateFields = true;
  FOptions = DefaultOptions();
  FDesignOptionsBoost = TGridOptionsKv{goColSizingKv};
  SetBaseGridOptions(TGridOptionsKv{goColSizingKv, goColMovingKv, goEditingKv, goTabsKv, goThumbTrackingKv,
                                    goExtendVertLinesKv, goContraVertBoundaryLineKv, goContraHorzBoundaryLineKv});
  // 4
  FTitleParams = std::make_unique<TDBGridTitleParamsKv>(this);
  FIndicatorParams = std::make_unique<TDBGridIndicatorParamsKv>(this);
  FFooterParams = std::make_unique<TDBGridFooterParamsKv>(this);
  FSortMarkerFont = std::make_unique<TFont>();
  FSortMarkerFont->SetName(L"Arial");
  FSortMarkerFont->SetHeight(-8);
  // 5
  SetSaveCellExtents(false);
  FBookmarks = std::make_unique<TBookmarkListKv>(this);
  FTitleHeightFull = 0;
  FLeafFieldArr.clear();
  FHeadTree = std::make_unique<TDBGridMultiTitleTreeListKv>(TTreeNodeClassKv(TDBGridMultiTitleNodeKv::StaticClass()));
  FHTitleMargin = 0;
  FRowSizingAllowed = false;
  FDefaultRowChanged = false;
  // 6
  FSumList = std::make_unique<TDBGridKvSumList>(this);
  // From here on a changed total reaches the footer rows through SumListChanged; the other two
  // handlers only pass the notice on to the application's events.
  FSumList->SetSumListChanged({this, &TCustomDBGridKv::SumListChanged});
  FSumList->SetOnRecalcAll({this, &TCustomDBGridKv::SumListRecalcAll});
  FSumList->SetOnAfterRecalcAll({this, &TCustomDBGridKv::SumListAfterRecalcAll});
  // 7
  FOptionsKv = DefaultOptionsKv();
  FIndicatorOptions = TDBGridKvIndicatorOptions{gioShowRowIndicatorKv};
  FSortMarkedColumns = std::make_unique<TColumnsKvList>();
  FPressedCol = -1;
  FPressedDataCol = -1;
  FTopLeftVisible = true;
  // 8: the grid's selection, and one without a grid for the search filter.
  FSelection = std::make_unique<TDBGridKvSelection>(this);
  FSearchFilterSelection = std::make_unique<TDBGridKvSelection>(nullptr);
  // The same set is the published default of AllowedSelections, so a change must be made in both
  // places.
  FAllowedSelections = TDBGridKvAllowedSelections{gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
  // 9
  FGroupRowParams = std::make_unique<TGroupRowParamsKv>();
  FGroupFooterParams = std::make_unique<TGroupFooterParamsKv>();
  FTryUseMemTableInt = true;
  // 10
  FSTFilter = std::make_unique<TSTDBGridKvFilter>(this);
  FTitleImageChangeLink = std::make_unique<TChangeLink>();
  FTitleImageChangeLink->SetOnChange({this, &TCustomDBGridKv::TitleImageListChange});
  // 11
  FEvenRowColorStored = false;
  FOddRowColorStored = false;
  // -1 stands for no earlier record, since 0 is a valid record index.
  FOldActiveRecord = -1;
  // 12
  FIndicatorTitle = std::make_unique<TDBGridKvIndicatorTitle>(this);
  FPopupMenuParams = std::make_unique<TDBGridKvPopupMenuParams>(this);
  FRecNoTextWidth = DefaultCalcIndicatorRowNumAreaWidth();
  FOldTopLeft = TGridCoord{GetLeftCol(), GetTopRow()};
  FStdDefaultRowHeight = CalcStdDefaultRowHeight();
  // 13
  FDataGrouping = std::make_unique<TDBGridKvDataGroupsKv>(this);
  FDrawnGroupList = std::make_unique<TObjectListKv>(false);
  FInstantReadDataNodes = std::make_unique<TObjectListKv>(false);
  FRowDetailPanel = std::make_unique<TRowDetailPanelKv>(this);
  // A component owned by the grid, not a unique_ptr like the parts around it: the destructor does
  // not delete it itself but leaves it to Teardown.
  FRowDetailControl = new TRowDetailPanelControlKv(this);
  FEmptyDataInfo = std::make_unique<TGridEmptyDataInfoKv>(this);
  FTreeViewParams = std::make_unique<TGridTreeViewParamsKv>(this);
  FTitleCellDrawState = std::make_unique<TDBGridDrawTitleCellParamsKv>();
  FHighlightTextParamsList = std::make_unique<TObjectListKv>(false);
  FVisibleColumns = std::make_unique<TColumnsKvList>();
  // 14
  FSearchPanel.reset(CreateSearchPanel());
  FSearchPanel->SetName(L"SearchPanel");
  // 15
  // (the in-place search timer is made when first asked for: GetInplaceSearchTimer)
  FLoadingModeCallCount = 0;
  FShowingLoadingMode = false;
  FLoadingModeText = KvLibLanguageConsts()->GetGridLoadingModeTextKv();
  // 16
  FRowDetailControl->SetName(L"RowDetailData");
  FRowDetailControl->SetVisible(false);
  FRowDetailControl->SetParent(this);
  FRowDetailControl->SetBounds(0, 0, 0, 0);
  // 17
  FSearchPanelControl = DBGridSearchPanelControlFactory(this);
  FSearchPanelControl->SetParent(this);
  FSearchPanelControl->SetName(L"FSearchPanelControl");
  FSearchPanelControl->SetVisible(false);
  FSearchPanelControl->SetBounds(0, 0, 0, 0);
  // 18
  HideEditor();
  // Releases the lock taken at the top; a layout asked for in between can run now, with every part
  // in place.
  EndUpdate();
}

// Made on first use and kept until the destructor. A new timer is enabled by default, so it is
// switched off before its handler is attached and ticks only once someone starts it.
TTimer* TCustomDBGridKv::GetInplaceSearchTimer() {
  if (!FInplaceSearchTimer) {
    FInplaceSearchTimer = std::make_unique<TTimer>(nullptr);
    FInplaceSearchTimer->SetEnabled(false);
    FInplaceSearchTimer->SetOnTimer({this, &TCustomDBGridKv::InplaceSearchTimerTimer});
  }
  return FInplaceSearchTimer.get();
}

// Whatever can call the grid from outside is cut off first, then the data source goes, then the
// parts. The order matters more than it seems, since letting go of one part often notifies
// another.
TCustomDBGridKv::~TCustomDBGridKv() {
  // A title's filter list left open calls the grid back when it closes: closed while the grid is
  // whole (the form is shared, and outlives the grid).
  if (TCustomDropDownFormKv* Form = FInTitleFilterForm; Form && FInTitleFilterListboxVisible && Form->HasCallback())
    Form->Close();
  // The datasets this grid filters forget it before anything else goes; the one it filters
  // through its event shows its records as its own filter alone selects them.
  if (TDataSet* DataSet = FEventFilterDataSet; DataSet && DataSetFilterRecordHooked(DataSet, this)) StopSearchFilter();
  UnhookAllDataSetFilterRecords(this);
  ReleaseDatasetFeaturesOfGrid(this);
  // The owned windows (the detail panel's and the search panel) go with the grid's children
  // while the grid is whole.
  Teardown();
  // 1
  if (FSumList) FSumList->SetActive(false);
  // Letting go of the source can still bring a data change to this object. DataChanged reads the
  // grouping, the bookmarks and the detail panel, so these are freed only further down.
  SetDataSource(nullptr);
  FFilterEditMode = false;
  FSearchPanelMode = false;
  // 2
  FIndicatorTitle.reset();
  FPopupMenuParams.reset();
  // A style or center can be shared between grids, so the grid takes itself off their lists before
  // it goes; otherwise a later change would call a freed object.
  if (FStyle) FStyle->RemoveChangeNotification(this);
  FStyle = nullptr;
  if (FCenter) FCenter->RemoveChangeNotification(this);
  FCenter = nullptr;
  // 3
  FGroupRowParams.reset();
  FGroupFooterParams.reset();
  // Emptied here but freed only after the columns have gone.
  if (FSelection) FSelection->Clear();
  FDataGrouping.reset();
  FDrawnGroupList.reset();
  FInstantReadDataNodes.reset();
  FTitleParams.reset();
  FIndicatorParams.reset();
  FFooterParams.reset();
  FBookmarks.reset();
  FTitleImageChangeLink.reset();
  FHighlightTextParamsList.reset();
  FInplaceSearchTimer.reset();
  delete FSearchPanelControl.Get();
  FSearchPanel.reset();
  FSortMarkerFont.reset();
  FCurrentStyleCellBitmap.reset();
  // 4 is the axis grid's destructor, which runs after this one; what it reads of this class
  // is gone by then (the data source was let go above, so no notice reaches it).
  // 5. The columns go first, while the sum list their footers keep their aggregate items in and
  // the sort-marked list they leave are still there.
  if (FAxisBars) FAxisBars->Clear();
  FLoadingModeBitmap.reset();
  FSortMarkedColumns.reset();
  FLeafFieldArr.clear();
  // 6
  FHeadTree.reset();
  FSumList.reset();
  FSelection.reset();
  FSearchFilterSelection.reset();
  FSTFilter.reset();
  FRowDetailPanel.reset();
  FGridRowPanel.reset();
  FEmptyDataInfo.reset();
  FTreeViewParams.reset();
  FTitleCellDrawState.reset();
  FVisibleColumns.reset();
}

// ---- Style, center and the in-memory table ------------------------------------------------------------

void TCustomDBGridKv::AttachDefaultStyle() {
  // Without a global style the grid only lays itself out, and during Construct that request waits
  // behind the open update lock. An earlier style is not unregistered here: a caller replacing one
  // must do that first, as SetStyle does.
  TDBGridKvStyle* Global = DBGridKvDefaultStyle();
  if (!Global) {
    DrawStyleChanged();
    return;
  }
  if (FStyle == Global) return;
  FStyle = Global;
  Global->AddChangeNotification(this);
}

// Null means going back to the global style. For a grid that already uses it, the grid is
// unregistered, FStyle becomes null and AttachDefaultStyle registers it again, so it is still
// listed once.
void TCustomDBGridKv::SetStyle(TDBGridKvStyle* Value) {
  if (Value == FStyle) return;
  if (FStyle) FStyle->RemoveChangeNotification(this);
  FStyle = Value;
  if (Value)
    Value->AddChangeNotification(this);
  else
    AttachDefaultStyle();
}

// Unlike the style, a null center stays null. The code that uses it tests for that: extended
// scrolling is then off, and column values count as readable as text.
void TCustomDBGridKv::SetCenter(TDBGridKvCenter* Value) {
  if (Value == FCenter) return;
  if (FCenter) FCenter->RemoveChangeNotification(this);
  FCenter = Value;
  if (Value) Value->AddChangeNotification(this);
}

// Brings the cached table interface in line with the dataset, the active state and
// FTryUseMemTableInt. New stays null when one of the conditions fails, and the code below then
// detaches the old table.
void TCustomDBGridKv::UpdateIntMemTable() {
  IMemTableKv* Old = FIntMemTable;
  IMemTableKv* New = nullptr;
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  if (FTryUseMemTableInt && GetDataLink()->GetActive() && !DataSetGoing(DataSet)) Supports(DataSet, New);
  if (New == Old) return;
  TDataSet* OldDataSet = FIntMemTableDataSet;
  // The fields change before any table is called, so a notice arriving during registration already
  // finds the new table in place.
  FIntMemTable = New;
  // The dataset is remembered beside the interface because the later detaching must ask whether
  // that dataset, and not the current one, is being destroyed.
  FIntMemTableDataSet = New ? DataSet : nullptr;
  if (New) New->RegisterEventReceiver(this);
  // A table that is going away is not called, except to forget the grid: while its owner frees
  // its siblings no one tells it that the grid went, and its storage still reports as it goes.
  if (Old && OldDataSet) Old->UnregisterEventReceiver(this);
  // The extra filter is taken out of a living table only, but the pointer is dropped either way,
  // as it means nothing to the next table.
  if (Old && !DataSetGoing(OldDataSet) && FFilterObj) Old->DeleteExtraFilter(FFilterObj);
  FFilterObj = nullptr;
  // A new table counts as a change of the whole view, with -1 in place of row numbers. Without a
  // table, the group tree must not keep nodes for its records.
  if (New)
    MTViewEvent(-1, mtViewDataChangedKv, -1);
  else
    DropGroupRecordNodes();
}

bool TCustomDBGridKv::ExtendedScrollingActive() {
  return HasIntMemTable() && FCenter && FCenter->GetUseExtendedScrollingForMemTable();
}

bool TCustomDBGridKv::IsFindDialogShowAsModal() { return true; }

// ---- Data changes and the window ------------------------------------------------------------------------

void TCustomDBGridKv::DataChanged() {
  // A suppressed notice is not lost: the flag makes the next TakeChangeInPlace refuse the short
  // way, so the next change that gets through lays out the whole grid.
  if (FSuppressDataSetChanged) {
    FViewReshaped = true;
    return;
  }
  TCustomDBAxisGridKv::DataChanged();
  // A post that left the record in its place repaints its row and the footers; the rows, their
  // layout and the bars are as they were.
  std::vector<Integer> GroupRows;
  // Called before the early returns on purpose, since it also empties the lists of changed rows.
  // Left for later, they would be mixed with the rows of the next change.
  const bool InPlace = TakeChangeInPlace(GroupRows);
  // The second test stops the recursion that the recalculation further down could start through
  // its own notices.
  if (!HandleAllocated() || FSumListRecalcing) return;
  if (GroupTreeUpdating()) return;
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  // The panel belongs to one record, so it closes when the dataset is empty or stands on a record
  // other than the link's last bookmark.
  if (FRowDetailPanel->GetVisible() && Link->GetActive() && DataSet) {
    if (DataSet->IsEmpty() ||
        DataSetCompareBookmarks(DataSet, DataSet->GetBookmark(), Link->GetLastBookmark()) != 0)
      FRowDetailPanel->SetVisible(false);
  }
  if (FDataGrouping->IsGroupingWorks() && Link->GetActive() && DataSet && DataSet->GetState() == dsBrowse &&
      GetUpdateLock() == 0)
    SyncGroupNodeWithDataSet();
  if (GetComponentState().Contains(csDesigning) && FSumList->GetActive()) {
    // The flag is lowered on an exception too; left up, it would make every later data change end
    // at the test above.
    FSumListRecalcing = true;
    try {
      FSumList->RecalcAll();
    } catch (...) {
      FSumListRecalcing = false;
      throw;
    }
    FSumListRecalcing = false;
  }
  if (!InPlace) {
    LayoutChanged();
    // A bar that appears or goes away changes the width left for the columns, which matters only
    // when they are fitted to it. The old state must be read before UpdateScrollBars changes it.
    bool VertBarShowing = FVertScrollBarIsShowing;
    UpdateScrollBars();
    if (VertBarShowing != FVertScrollBarIsShowing && AutoFitColWidthsActive()) {
      // The widths are fitted to the new client width once the messages queued now are through.
      BeginLayout();
      EndLayoutDeferred();
    }
    if (GetUpdateLock() == 0 && GetLayoutLock() == 0) UpdateActive();
  }
  if (FBookmarks->GetCount() > 0 && Link->GetActive() && DataSet) {
    // During edit, insert or key entry the refresh is put off, and FBookmarksStale keeps its
    // value, so a stale list is refreshed by the first change after that state has ended.
    TDataSetState State = DataSet->GetState();
    // A general dataset tells nothing finer than a change; the in-memory table reports what
    // can drop or reorder records, so a jump over a large selection does not walk the list.
    if (State != dsEdit && State != dsInsert && State != dsSetKey && (FBookmarksStale || !HasIntMemTable())) {
      FBookmarks->Refresh(FOptionsKv.Contains(dghClearSelection));
      FBookmarksStale = false;
    }
  }
  InvalidateEditor();
  UpdateRowDetailPanel();
  // The repaint has three sizes: the whole grid after a new layout, the named rows and the footers
  // when grouped, or the current record's row and the footers.
  if (!InPlace) {
    Invalidate();
  } else if (FDataGrouping->IsGroupingWorks()) {
    InvalidateRowsAtOnce(GroupRows, true);
  } else {
    InvalidateCurrentRecord();
  }
}

bool TCustomDBGridKv::ChangedRowsRepaintAlone() {
  // A row below may hide a value repeating this one's, a fitted row may change its height, and
  // tree rows follow their own records.
  if (!HandleAllocated() || !IsMemTableDataSet() || !FIntMemTable || FIntMemTable->GetViewAsTreeList() ||
      FOptionsKv.Contains(dghAutoFitRowHeight) || FRowDetailPanel->GetVisible() || GetUpdateLock() > 0 ||
      GetLayoutLock() > 0 || !GetDataLink()->GetActive())
    return false;
  TDBGridColumnsKv* Columns = GetColumns();
  // A single column that hides repeated values is enough to rule the short repaint out, because
  // the row below may have to show or hide its text.
  for (Integer I = 0; I < Columns->GetCount(); ++I)
    if (Columns->GetColumn(I)->GetHideDuplicates()) return false;
  return true;
}

// Adds two savings to the base method. A rectangle inside one already asked for is not asked for
// again: after 0,0,300,200 a request for 10,20,100,40 only marks the place boxes. While
// InvalidateRowsAtOnce is collecting, rectangles go into its list instead of to the window.
void TCustomDBGridKv::InvalidateGridRect(const TGridRect& GridRect) {
  if (!HandleAllocated() || FWholeInvalidDeferred) {
    TCustomDBAxisGridKv::InvalidateGridRect(GridRect);
    return;
  }
  TRect R;
  GridRectToClientRect(GridRect, R, true, true);
  // The cells' place boxes are refilled whether or not the window is asked again.
  for (const TRect& Asked : FAskedRepaint)
    if (R.Left >= Asked.Left && R.Top >= Asked.Top && R.Right <= Asked.Right && R.Bottom <= Asked.Bottom) {
      GetPlaceBoxList()->InvalidateCells(GridRect);
      return;
    }
  if (FRepaintCollected && !R.IsEmpty()) {
    FRepaintCollected->push_back(R);
    GetPlaceBoxList()->InvalidateCells(GridRect);
  } else {
    TCustomDBAxisGridKv::InvalidateGridRect(GridRect);
  }
  // At most eight rectangles are remembered, which keeps the scan above short. Once the list is
  // full, further rectangles are still invalidated and merely cost a repeated request.
  if (FAskedRepaint.size() < 8 && !R.IsEmpty()) FAskedRepaint.push_back(R);
}

void TCustomDBGridKv::InvalidateRowsAtOnce(const std::vector<Integer>& Rows, bool Footers) {
  // One request to the window system for them all instead of one each.
  std::vector<TRect> Rects;
  // FRepaintCollected points at a local vector, so it must not outlive this call. The guard resets
  // it if a row's invalidation throws, and the explicit reset below ends the collecting before the
  // window is asked.
  FRepaintCollected = &Rects;
  TGridFinallyKv Stop([this] { FRepaintCollected = nullptr; });
  for (Integer Row : Rows) InvalidateRow(Row);
  if (Footers) InvalidateFooter();
  FRepaintCollected = nullptr;
  if (Rects.empty() || !HandleAllocated()) return;
  if (Rects.size() == 1) {
    WinInvalidateRect(GetHandle(), &Rects[0], false);
  } else {
    // The region starts empty and grows by each rectangle, so rows 3 and 10 repaint as two strips
    // and not as the block between them. The window system does not take over a region passed to
    // InvalidateRgn, hence the deletion of both objects.
    HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
    for (const TRect& R : Rects) {
      HRGN Part = CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom);
      CombineRgn(Rgn, Rgn, Part, RGN_OR);
      DeleteObject(Part);
    }
    InvalidateRgn(GetHandle(), Rgn, FALSE);
    DeleteObject(Rgn);
  }
}

bool TCustomDBGridKv::RecordRepaintsAlone() {
  // Group rows follow their own records.
  if (FDataGrouping->IsGroupingWorks() || !ChangedRowsRepaintAlone()) return false;
  // The grid must still match the table's view. With one row above the data, five records and
  // record 2 current, the grid row must be 3 and the row count 6. After an insert the view asks
  // for 7 rows, the test fails and a full layout follows. An empty view still has one data row,
  // hence the minimum of 1.
  const Integer Current = FIntMemTable->GetInstantReadCurRow();
  return Current >= 0 && GetRow() == GetTopDataOffset() + Current &&
         GetRowCount() == GetTopDataOffset() + std::max(FIntMemTable->InstantReadRowCount(), Integer(1));
}

// Answers whether the change left the layout as it was, and hands out the group rows to repaint.
// The collected state is used up whatever the answer, so a second call for the same change would
// answer false.
bool TCustomDBGridKv::TakeChangeInPlace(std::vector<Integer>& GroupRows) {
  const bool Reshaped = FViewReshaped;
  std::vector<Integer> Rows;
  Rows.swap(FViewRowsChanged);
  GroupRows.clear();
  GroupRows.swap(FGroupRowsToRepaint);
  FViewReshaped = false;
  // A change that named no rows is of unknown extent and is treated like a reshaped view.
  if (Reshaped || Rows.empty()) return false;
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  if (!DataSet || DataSet->GetState() != dsBrowse) return false;
  // Each grouped change named the rows it repaints.
  if (FDataGrouping->IsGroupingWorks()) return ChangedRowsRepaintAlone();
  if (!RecordRepaintsAlone()) return false;
  const Integer Current = FIntMemTable->GetInstantReadCurRow();
  // With record 4 current, the changed rows 4 and 4 pass, but 4 and 7 do not, because only the
  // current record's row would be repainted.
  return std::all_of(Rows.begin(), Rows.end(), [Current](Integer Row) { return Row == Current; });
}

void TCustomDBGridKv::InvalidateCurrentRecord() {
  // Grouped, the current record's row is the grid's when its node is the current one.
  const bool Alone = FDataGrouping->IsGroupingWorks()
                         ? ChangedRowsRepaintAlone() && FCurGroupDataNode &&
                               FCurGroupDataNode->GetNodeType() == dntDataSetRecordKv &&
                               FCurGroupDataNode == FDataGrouping->GetGroupDataTree()->GetNodeByRecordViewNo(
                                                        FIntMemTable->GetInstantReadCurRow())
                         : RecordRepaintsAlone();
  // If the record cannot be tied to the grid's current row, repainting that row alone could miss
  // the change, so the whole grid is repainted.
  if (!Alone) {
    Invalidate();
    return;
  }
  // Footers may show the current record's values.
  InvalidateRowsAtOnce({GetRow()}, true);
}

Integer TCustomDBGridKv::InplaceEditorButtonHeightFor(Integer StdRowHeight, Integer ButtonWidth, bool Flat) {
  // Rows up to one and a half button widths get a button of full height. With a width of 16 the
  // limit is 24: a row of 20 gives 20, while a row of 30 gives 16, or 21 when flat (21.33
  // rounded).
  if (StdRowHeight <= RoundEven(Extended(ButtonWidth) * 3 / 2)) return StdRowHeight;
  return Flat ? RoundEven(Extended(ButtonWidth) * 4 / 3) : ButtonWidth;
}

void TCustomDBGridKv::CreateWnd() {
  // The lock holds layout requests back until the base class has made the window. It is released
  // on an exception as well, or the grid would stay frozen.
  BeginUpdate();
  try {
    TCustomDBAxisGridKv::CreateWnd();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Must precede the layout below, which can place an editor that uses this height.
  FInplaceEditorButtonHeight = InplaceEditorButtonHeightFor(FStdDefaultRowHeight, FInplaceEditorButtonWidth, GetFlat());
  // Fitted widths and the row panel need a full layout at once. Otherwise the button height is
  // passed on first, the row heights are marked for recalculation, and only then is the grid laid
  // out.
  if (FAutoFitColWidths || FGridRowPanel->GetActive()) {
    LayoutChanged();
  } else if (GetLayoutLock() == 0 && !GetLoading()) {
    BeginUpdate();
    try {
      EditButtonHeightChanged();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    FUpdatingDataRowHeightsNeeded = true;
    LayoutChanged();
    UpdateActive();
  }
  UpdateScrollBars();
  // The top indent: layout, group panel, indent, layout again.
  LayoutChanged();
  if (FDataGrouping->GetGroupPanelVisible()) CalcGroupPanelLayout();
  // The second layout is needed only when the indent has changed, since the first one placed the
  // rows by the old indent.
  if (UpdateTopIndent()) LayoutChanged();
}

void TCustomDBGridKv::UpdateScrollBars() {
  // Under a layout lock the boundaries may be half updated, so nothing is computed from them. The
  // search panel is placed only once there is a window to place it in.
  if (GetLayoutLock() > 0) return;
  UpdateBoundaries();
  if (HandleAllocated()) RealignSearchPanel();
}

// ---- Editing permissions ----------------------------------------------------------------------------

bool TCustomDBGridKv::IsColumnEditable(TAxisBarKv* Column) {
  return Column && Column->CanModify(false) && FOptions.Contains(dgEditing);
}

bool TCustomDBGridKv::CurrentGroupNodeIsNotRecord() {
  // Grouped but without a current node this answers false, so editing is not blocked merely
  // because the tree has no position yet.
  return FDataGrouping->IsGroupingWorks() && FCurGroupDataNode && !GroupNodeIsRecord(FCurGroupDataNode);
}

bool TCustomDBGridKv::CanEditModify() {
  if (CurrentGroupNodeIsNotRecord()) return false;
  Integer Index = GetSelectedIndex();
  // A checkbox cell has no text to edit. An index outside the columns skips this test and is left
  // to CanEditModifyCell.
  if (Index >= 0 && Index < GetColumns()->GetCount() && GetColumns()->GetColumn(Index)->GetBarType() == ctCheckboxes)
    return false;
  if (FInplaceSearching) return false;
  return CanEditModifyCell();
}

bool TCustomDBGridKv::CanEditShow() {
  bool Result = TCustomDBAxisGridKv::CanEditShow();
  // The editor would cover part of the selection, so it stays hidden while something is selected,
  // but only where selections are cleared on movement and rectangles are allowed. With either
  // option off, the base answer stands.
  if (FSelection->GetSelectionType() != gstNon && FOptionsKv.Contains(dghClearSelection) &&
      FAllowedSelections.Contains(gstRectangle))
    Result = false;
  if (CurrentGroupNodeIsNotRecord()) Result = false;
  return Result;
}

bool TCustomDBGridKv::CanEditAcceptChar(Char Key) {
  // When the in-cell search is preferred to editing, a typed character must not open the editor.
  // The base call below names TCustomGridKv and so passes over an override in TCustomDBAxisGridKv,
  // if there is one.
  if (FSearchPanel->GetEnabled() && FSearchPanel->GetLocation() == splCellInplaceKv &&
      FSearchPanel->GetPreferSearchToEdit())
    return false;
  return TCustomGridKv::CanEditAcceptChar(Key);
}

bool TCustomDBGridKv::CanReshowEditor() { return !FFilterEditMode; }

bool TCustomDBGridKv::AllowMouseDblClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                         const TPoint& GridMousePos, const TPoint& CellMousePos) {
  // A second quick press on a tree node's button belongs to the button and is not reported as a
  // double click on the cell.
  if (CheckTreeNodeButtonClick(GridMousePos.X, GridMousePos.Y, true)) return false;
  return TCustomDBAxisGridKv::AllowMouseDblClick(Cell, Button, Shift, GridMousePos, CellMousePos);
}

bool TCustomDBGridKv::EditorsFocused() {
  if (Focused()) return true;
  if (TInplaceEdit* Editor = GetInplaceEditor(); Editor && IsFocusWithin()) return true;
  return FilterEditFocused();
}

bool TCustomDBGridKv::FilterEditFocused() {
  TCustomDBEditKv* Edit = FFilterEdit;
  // Compares window handles, so the edit's own window must exist first; FFilterEdit alone only
  // tells that the object was made.
  return Edit && Edit->HandleAllocated() && ::GetFocus() == Edit->GetHandle();
}

bool TCustomDBGridKv::AcquireEditFocus() {
  // True means that editing may go on, not that the focus moved: a grid that does not want the
  // focus, or one in the designer, also answers true.
  if (IsFocusWithin() || FilterEditFocused()) return true;
  if (!FAcquireFocus || GetComponentState().Contains(csDesigning)) return true;
  // A grid that cannot take the focus cannot edit: no success is reported for it.
  if (!CanFocus() || !HandleAllocated() || !IsWindowVisible(GetHandle())) return false;
  SetFocus();
  // In search panel mode the panel can take the focus over from the grid, which counts as success.
  bool Result = IsFocusWithin() || (FSearchPanelMode && FSearchPanel->GetActive());
  // SetFocus may not have reached the window, so it is tried directly through the system, and the
  // result is then read again rather than assumed.
  if (!Result && Screen && Screen->GetActiveForm()) {
    ::SetFocus(GetHandle());
    Result = IsFocusWithin();
  }
  return Result || FilterEditFocused();
}

// ---- Moving columns ---------------------------------------------------------------------------------

void TCustomDBGridKv::ColMoved(Integer FromIndex, Integer ToIndex) {
  // An index outside the columns changes nothing: not the columns, not the block of selected
  // ones, not the current column.
  const Integer From = GridColToDataCol(FromIndex), To = GridColToDataCol(ToIndex);
  const Integer Count = GetColumns()->GetCount();
  if (From < 0 || From >= Count || To < 0 || To >= Count) return;
  TCustomDBAxisGridKv::ColMoved(FromIndex, ToIndex);
  // While this bracket is open the grid leaves filter editing as it is, so the reordering does not
  // disturb an open filter editor. Both ways out must close it.
  FSTFilter->BeginUpdate();
  try {
    TDBGridKvSelectionCols* Selected = FSelection->GetColumns();
    if (FSelection->GetSelectionType() == gstColumns && Selected->Count() > 0) {
      // A block of selected columns moves as one and gets the grid indexes, because it converts
      // them itself. The single move below works with data indexes and is the only one to raise
      // OnColumnMoved.
      MoveSelectedColumns(FromIndex, ToIndex);
    } else {
      GetColumns()->GetColumn(From)->SetIndex(To);
      if (FOnColumnMoved) FOnColumnMoved(this, From, To);
    }
  } catch (...) {
    FSTFilter->EndUpdate();
    throw;
  }
  FSTFilter->EndUpdate();
  // The filter row's column: the edited one wherever the drag put it, else the current one.
  if (!FFilterEditMode || !FFilterEditColumn) FFilterCol = GetSelectedIndex();
  UpdateFilterEditor();
  // The cells follow the columns' new order.
  LayoutChanged();
}

void TCustomDBGridKv::MoveSelectedColumns(Integer FromIndex, Integer ToIndex) {
  TDBGridColumnsKv* Columns = GetColumns();
  TDBGridKvSelectionCols* Selected = FSelection->GetColumns();
  Integer Count = Columns->GetCount();
  Columns->BeginUpdate();
  try {
    // The anchor: the first column that is not selected, walking from the drop place to the left.
    Integer Start = std::min(GridColToDataCol(ToIndex) - (FromIndex >= ToIndex ? 1 : 0), Count - 1);
    TColumnKv* Anchor = nullptr;
    for (Integer I = Start; I >= 0; --I)
      if (Selected->IndexOf(Columns->GetColumn(I)) < 0) {
        Anchor = Columns->GetColumn(I);
        break;
      }
    // The new order: the columns in their old order, the selected ones taken out and put back
    // together after the anchor (first of all without one).
    std::vector<TColumnKv*> Order;
    Order.reserve(size_t(Count));
    // Puts the selected columns down in the order of the selection list. Entries that are null or
    // belong to another collection are skipped, so a foreign column cannot enter this grid's
    // order.
    auto PutSelected = [&] {
      for (Integer I = 0; I < Selected->Count(); ++I)
        if (TColumnKv* Column = Selected->GetColumnKv(I); Column && Column->GetCollection() == Columns)
          Order.push_back(Column);
    };
    if (!Anchor) PutSelected();
    for (Integer I = 0; I < Count; ++I) {
      TColumnKv* Column = Columns->GetColumn(I);
      if (Selected->IndexOf(Column) >= 0) continue;
      Order.push_back(Column);
      if (Column == Anchor) PutSelected();
    }
    // Only the columns out of place move; the fields follow below, once.
    for (Integer I = 0; I < Integer(Order.size()); ++I)
      if (Columns->GetColumn(I) != Order[size_t(I)]) Order[size_t(I)]->TCollectionItem::SetIndex(I);
    // A default column set takes the dataset's fields along.
    if (Columns->GetState() == csDefault) {
      TAxisGridLayoutBlockKv Block(this);  // one pass for all the fields moved
      // Runs after the columns have reached their places, so each field simply takes its column's
      // index. Columns without a field are passed over.
      for (Integer I = 0; I < Columns->GetCount(); ++I)
        if (TField* Field = Columns->GetColumn(I)->GetField()) Field->SetIndex(I);
    }
  } catch (...) {
    Columns->EndUpdate();
    throw;
  }
  Columns->EndUpdate();
}

bool TCustomDBGridKv::EndColumnDrag(Integer& Origin, Integer& Destination, const TPoint& MousePt) {
  bool Result = TCustomDBAxisGridKv::EndColumnDrag(Origin, Destination, MousePt);
  // Runs whatever the base class answered. The index is reset before the work starts, so an
  // exception below cannot make the next drag remove another level.
  if (FGroupDataMovingIndex >= 0) {
    Integer Index = FGroupDataMovingIndex;
    FGroupDataMovingIndex = -1;
    LockPaint();
    try {
      if (FRowDetailPanel->GetVisible()) FRowDetailPanel->SetVisible(false);
      // The index is the level's place among the active levels (its box's place in the panel).
      if (Index < FDataGrouping->GetActiveGroupLevelsCount()) {
        TGridDataGroupLevelKv* Level = FDataGrouping->GetActiveGroupLevels(Index);
        // The column is shown before its level is deleted, while the level can still name it.
        // Deletion takes the level's index in the whole collection, which differs from Index when
        // inactive levels come before it: active level 0 may be item 2.
        if (auto* Column = dynamic_cast<TColumnKv*>(Level->GetColumn())) Column->SetVisible(true);
        FDataGrouping->GetGroupLevels()->Delete(Level->GetIndex());
      }
    } catch (...) {
      UnlockPaint();
      throw;
    }
    UnlockPaint();
    Invalidate();
  }
  return Result;
}

void TCustomDBGridKv::AxisBarDeleting(TAxisBarKv* Bar) {
  if (!Bar) return;
  auto* Column = static_cast<TColumnKv*>(Bar);
  // The destructor frees the grouping, the bookmarks and other parts before it clears the columns,
  // so the steps below could meet parts that no longer exist.
  if (GetDestroying()) {
    // The grid's parts go with it; only what it keeps by address is dropped.
    if (FFilterEditColumn == Column) FFilterEditColumn = nullptr;
    if (FInTitleFilterListboxColumn == Column) FInTitleFilterListboxColumn = nullptr;
    return;
  }
  // First what may load an editor or lay the grid out again while the column is still one of the
  // grid's (the filter editor stopping can show the cell editor, a group level let go regroups and
  // sorts), then what a layout pass fills in, and the axis grid's part last, so that nothing holds
  // the column once it is out.
  FilterEditColumnFreed(Column);
  // A sort-marked column takes no marker along: a rebuild of the list while it is still in the
  // collection must not count it again, and no grid sorts by it. Once it is out, the columns'
  // update sorts the rows by the markers that are left.
  if (FSortMarkedColumns->Remove(Column) >= 0) {
    FSortMarkedColumnLeft = true;
    TColumnTitleKv* Title = Column->GetTitle();  // made already: it holds a marker
    // Both fields are written directly, so no setter reacts to the change while the column is on
    // its way out.
    Title->FSortMarker = smNoneKv;
    Title->FSortIndex = 0;
  }
  // A press on a title or a panel cell names its column by its place: it is given up, so that the
  // release does not act on the column that comes to that place.
  if (FTracking && FPressedCol >= 0) StopTracking();
  // Cleared even when no press was being tracked, since the number could name a different column
  // after the removal.
  FPressedDataCol = -1;
  Column->FreeFooterSums();
  if (FDataGrouping) FDataGrouping->ColumnDeleting(Column);
  FSelection->GetColumns()->ForgetColumn(Column);
  GetColumns()->ForgetColumn(Column);
  FVisibleColumns->Remove(Column);
  TCustomDBAxisGridKv::AxisBarDeleting(Bar);
}

void TCustomDBGridKv::DrawStyleChanged() { LayoutChanged(); }

void TCustomDBGridKv::OutBoundaryChanged() {
  // The design controller hears of the boundaries only inside the designer and only for grids made
  // by the first constructor; the pointer is tested because a running application may have none.
  TCustomDBAxisGridKv::OutBoundaryChanged();
  if (!FNoDesigntControler && DBGridKvDesignControler && GetComponentState().Contains(csDesigning))
    DBGridKvDesignControler->GridWindowCreated(this);
}

// ---- Selection ----------------------------------------------------------------------------------------

bool TCustomDBGridKv::CellSelected(Integer ACol, Integer ARow, const TBookmark& Bookmark, Integer DataCol) {
  TDBGridKvSelectionType Kind = FSelection->GetSelectionType();
  if (Kind == gstAll) return true;
  Integer AreaCol, AreaRow;
  bool DataRow = GetCellAreaType(ACol, ARow, AreaCol, AreaRow).VertType == vctDataKv;
  // Indicator cells are marked only for selected records and only beside data rows. An empty
  // bookmark cannot match, which spares the search through the list.
  if (ACol < FIndicatorOffset) {
    if (!DataRow || Kind != gstRecordBookmarks) return false;
    return !Bookmark.IsEmpty() && FBookmarks->GetCount() > 0 && FBookmarks->IsRowSelected(Bookmark);
  }
  if (DataRow) return FSelection->DataCellSelected(DataCol, Bookmark);
  // Titles and footers belong to no record, so outside a full selection only a selected column can
  // mark them.
  if (Kind != gstColumns || DataCol < 0 || DataCol >= GetColumns()->GetCount()) return false;
  return FSelection->GetColumns()->IndexOf(GetColumns()->GetColumn(DataCol)) >= 0;
}

TGridRect TCustomDBGridKv::DataBox() {
  // The bounds are inclusive, hence the - 1. The right edge uses the full column count, but the
  // bottom uses the plain row count and so leaves out the footer rows, which lie past it.
  return TGridRect{FIndicatorOffset, GetTopDataOffset(), GetFullColCount() - 1, GetRowCount() - 1};
}

bool TCustomDBGridKv::SelectionTypeAllowed(TDBGridKvSelectionType Kind) {
  // No selection at all is allowed whatever the options say. The others need dgMultiSelect as well
  // as their place in the set, and rectangles and column blocks are ruled out while dgRowSelect
  // selects whole rows.
  if (Kind == gstNon) return true;
  if (!FOptions.Contains(dgMultiSelect) || !FAllowedSelections.Contains(Kind)) return false;
  return !((Kind == gstRectangle || Kind == gstColumns) && FOptions.Contains(dgRowSelect));
}

void TCustomDBGridKv::SetAllowedSelections(TDBGridKvAllowedSelections Value) {
  if (FAllowedSelections == Value) return;
  FAllowedSelections = Value;
  // A selection of a kind that has just been forbidden is dropped at once, so that none remains
  // which the user could no longer make.
  TDBGridKvSelectionType Kind = FSelection->GetSelectionType();
  if (Kind != gstNon && !FAllowedSelections.Contains(Kind)) FSelection->Clear();
}

bool TCustomDBGridKv::IsDataCellSelected(Integer DataCol, const TBookmark& Bookmark) {
  return FSelection->DataCellSelected(DataCol, Bookmark);
}

// ---- Leaving the grid ---------------------------------------------------------------------------------

void TCustomDBGridKv::DoExit() {
  try {
    TAxisGridDataLinkKv* Link = GetDataLink();
    TDataSet* DataSet = Link->GetDataSet();
    if (Link->GetActive() && DataSet) {
      // A new record that nobody has touched is thrown away, which needs both the dataset and the
      // link to be unmodified: the link can hold text the dataset has not received yet. In the
      // other cases UpdateRecord passes pending input on.
      if (DataSet->GetState() == dsInsert && FOptions.Contains(dgCancelOnExit) && !DataSet->GetModified() &&
          !Link->GetModified())
        DataSet->Cancel();
      else
        Link->UpdateRecord();
    }
  } catch (...) {
    // If the input is refused, the focus comes back so that the user can correct it. The rethrow
    // also skips the base DoExit, since the grid has not really been left.
    if (CanFocus()) SetFocus();
    throw;
  }
  TCustomDBAxisGridKv::DoExit();
}

void TCustomDBGridKv::DoEnter() { TCustomDBAxisGridKv::DoEnter(); }

void TCustomDBGridKv::DefaultHandler(void* Message) { TCustomDBAxisGridKv::DefaultHandler(Message); }

// ---- Streaming of the row detail panel -----------------------------------------------------------------

void TCustomDBGridKv::GetChildren(TGetChildProc Proc, TComponent* Root) {
  // Only the detail panel's control is offered as a child, so the search panel control does not
  // get into the stream from here.
  if (FRowDetailControl) Proc(FRowDetailControl);
}

void TCustomDBGridKv::ReadState(TReader* Reader) {
  // The two handlers are attached for this call only. They make the reader fill the detail control
  // the grid already has instead of creating a second one.
  TReaderHandlerScope Handlers(Reader, {this, &TCustomDBGridKv::ReaderCreateComponent},
                               {this, &TCustomDBGridKv::ReaderAncestorNotFound});
  TCustomDBAxisGridKv::ReadState(Reader);
}

void TCustomDBGridKv::ReaderCreateComponent(TReader*, TComponentClass ComponentClass, TComponent*& Component) {
  // Recognised by class, for streams that name the control as a new object; ReaderAncestorNotFound
  // covers the streams that refer to it by name as an inherited one.
  if (ComponentClass && TClass(ComponentClass)->InheritsFrom(TRowDetailPanelControlKv::StaticClass()))
    Component = FRowDetailControl;
}

void TCustomDBGridKv::ReaderAncestorNotFound(TReader* Reader, const String& ComponentName, TComponentClass,
                                             TComponent*& Component) {
  if (SameText(ComponentName, L"RowDetailData") && Reader->GetOwner()) Component = FRowDetailControl;
}

// ---- Column index conversion and columns by field -------------------------------------------------------

Integer TCustomDBGridKv::DataColToGridCol(Integer DataCol) {
  // In row panel mode all data columns share the first grid column after the indicator. With an
  // offset of 1, data column 3 is grid column 4 normally and 1 in that mode.
  return FGridRowPanel->GetActive() ? FIndicatorOffset : DataCol + FIndicatorOffset;
}

TColumnKv* TCustomDBGridKv::FindFieldColumn(const String& FieldName) {
  return static_cast<TColumnKv*>(TCustomDBAxisGridKv::FindFieldColumn(FieldName));
}

TColumnKv* TCustomDBGridKv::GetFieldColumns(const String& FieldName) {
  return static_cast<TColumnKv*>(GetFieldAxisBars(FieldName));
}

Integer TCustomDBGridKv::GetColumnCount() { return GetColumns()->GetCount(); }

IColumnKv* TCustomDBGridKv::GetColumn(Integer Index) { return GetColumns()->GetColumn(Index); }

bool TCustomDBGridKv::CanColumnValueReadAsText(IColumnKv* Column) {
  auto* C = dynamic_cast<TColumnKv*>(Column);
  // Without a center there is no one to object, so every column counts as readable as text.
  return FCenter ? FCenter->CanColumnValueReadAsText(this, C) : true;
}

// ---- Factories ---------------------------------------------------------------------------------------

TGridAxisBarsKv* TCustomDBGridKv::CreateAxisBars() {
  // The class given here decides what the collection creates. The static casts to TColumnKv in
  // this file depend on it, so an override must stay with a descendant of that class.
  return new TDBGridColumnsKv(this, TAxisBarKvClass(TDBGridColumnKv::StaticClass()));
}
TAxisBarDefValuesKv* TCustomDBGridKv::CreateAxisBarDefValues() { return new TColumnDefValuesKv(this); }
TInplaceEdit* TCustomDBGridKv::CreateEditor() { return new TDBGridInplaceEdit(this); }
TGridLineColorsKv* TCustomDBGridKv::CreateGridLineColors() { return new TDBGridLineParamsKv(this); }
TCustomDBEditKv* TCustomDBGridKv::CreateFilterEdit() { return new TInplaceFilterEditKv(this); }
TDBGridSearchPanelKv* TCustomDBGridKv::CreateSearchPanel() { return new TDBGridSearchPanelKv(this); }
TAxisGridDataLinkKv* TCustomDBGridKv::CreateDataLink() { return new TGridDataLinkKv(this); }
// GetColCellParams casts the stored object to TColCellParamsKv without a check, so an override
// must return that class or a descendant. The same bond exists between CreateBackgroundData,
// CreateGridLineColors and CreateAxisBarDefValues and their accessors.
TAxisColCellParamsKv* TCustomDBGridKv::CreateColCellParams() { return new TColCellParamsKv(); }
TGridBackgroundDataKv* TCustomDBGridKv::CreateBackgroundData() { return new TDBGridBackgroundDataKv(this); }

// ---- Small answers and accessors ---------------------------------------------------------------------

String TCustomDBGridKv::GetAxisBarsPropertyName() { return L"Columns"; }

TColCellParamsKv* TCustomDBGridKv::GetColCellParams() {
  return static_cast<TColCellParamsKv*>(TCustomDBAxisGridKv::GetColCellParams());
}

TDBGridLineParamsKv* TCustomDBGridKv::GetGridLineParams() {
  return static_cast<TDBGridLineParamsKv*>(GetGridLineColors());
}
void TCustomDBGridKv::SetGridLineParams(TDBGridLineParamsKv* Value) { GetGridLineParams()->Assign(Value); }

TDBGridBackgroundDataKv* TCustomDBGridKv::GetBackgroundData() {
  return static_cast<TDBGridBackgroundDataKv*>(TCustomGridKv::GetBackgroundData());
}
void TCustomDBGridKv::SetBackgroundData(TDBGridBackgroundDataKv* Value) { GetBackgroundData()->Assign(Value); }

TColumnDefValuesKv* TCustomDBGridKv::GetColumnDefValues() {
  return static_cast<TColumnDefValuesKv*>(GetAxisBarDefValues());
}
void TCustomDBGridKv::SetColumnDefValues(TColumnDefValuesKv* Value) { GetColumnDefValues()->Assign(Value); }

// Like the other setters built on Assign, this copies the settings into the grid's own object; the
// caller keeps the one it passed.
void TCustomDBGridKv::SetEmptyDataInfo(TGridEmptyDataInfoKv* Value) { FEmptyDataInfo->Assign(Value); }

void TCustomDBGridKv::SetDefaultDrawing(bool Value) {
  if (FDefaultDrawing == Value) return;
  FDefaultDrawing = Value;
  Invalidate();
}

void TCustomDBGridKv::SetEditButtonsShowOptions(TEditButtonsShowOptionsKv Value) {
  if (FEditButtonsShowOptions == Value) return;
  FEditButtonsShowOptions = Value;
  Invalidate();
}

void TCustomDBGridKv::SetColumns(TDBGridColumnsKv* Value) { SetAxisBars(Value); }
void TCustomDBGridKv::SetTitleParams(TDBGridTitleParamsKv* Value) { FTitleParams->Assign(Value); }
void TCustomDBGridKv::SetIndicatorParams(TDBGridIndicatorParamsKv* Value) { FIndicatorParams->Assign(Value); }
void TCustomDBGridKv::SetFooterParams(TDBGridFooterParamsKv* Value) { FFooterParams->Assign(Value); }
void TCustomDBGridKv::SetTreeViewParams(TGridTreeViewParamsKv* Value) { FTreeViewParams->Assign(Value); }
void TCustomDBGridKv::SetIndicatorTitle(TDBGridKvIndicatorTitle* Value) { FIndicatorTitle->Assign(Value); }
void TCustomDBGridKv::SetPopupMenuParams(TDBGridKvPopupMenuParams* Value) { FPopupMenuParams->Assign(Value); }
void TCustomDBGridKv::SetSTFilter(TSTDBGridKvFilter* Value) { FSTFilter->Assign(Value); }
void TCustomDBGridKv::SetSearchPanel(TDBGridSearchPanelKv* Value) { FSearchPanel->Assign(Value); }
void TCustomDBGridKv::SetDataGrouping(TDBGridKvDataGroupsKv* Value) { FDataGrouping->Assign(Value); }
void TCustomDBGridKv::SetRowDetailPanel(TRowDetailPanelKv* Value) { FRowDetailPanel->Assign(Value); }

// Null outside loading is ignored, so code cannot remove the panel by assigning nothing.
void TCustomDBGridKv::SetRowPanel(TGridRowPanelKv* Value) {
  // An older stream names the row panel without settings: it switches row-panel mode on.
  if (!Value && GetLoading())
    FGridRowPanel->SetActive(true);
  else if (Value)
    FGridRowPanel->Assign(Value);
}

// The title settings are made some way into Construct and freed before the destructor ends. A
// request outside that span gets the grid's font.
TFont* TCustomDBGridKv::GetTitleFont() { return FTitleParams ? FTitleParams->GetFont() : GetFont(); }

void TCustomDBGridKv::SetTitleFont(TFont* Value) {
  FTitleParams->SetFont(Value);
  // The title font affects row heights only while the titles are shown, so the layout is skipped
  // without them.
  if (FOptions.Contains(dgTitles)) LayoutChanged();
}

// This and the following title and footer accessors store nothing themselves: the values live in
// FTitleParams and FFooterParams. The readers of older stream entries below use the setters to
// bring old values there.
Integer TCustomDBGridKv::GetTitleHeight() { return FTitleParams->GetRowHeight(); }
void TCustomDBGridKv::SetTitleHeight(Integer Value) { FTitleParams->SetRowHeight(Value); }
Integer TCustomDBGridKv::GetTitleLines() { return FTitleParams->GetRowLines(); }
void TCustomDBGridKv::SetTitleLines(Integer Value) { FTitleParams->SetRowLines(Value); }
Integer TCustomDBGridKv::GetVTitleMargin() { return FTitleParams->GetVTitleMargin(); }
void TCustomDBGridKv::SetVTitleMargin(Integer Value) { FTitleParams->SetVTitleMargin(Value); }
bool TCustomDBGridKv::GetUseMultiTitle() { return FTitleParams->GetMultiTitle(); }
void TCustomDBGridKv::SetUseMultiTitle(bool Value) { FTitleParams->SetMultiTitle(Value); }
TCustomImageList* TCustomDBGridKv::GetTitleImages() { return FTitleParams->GetImages(); }
void TCustomDBGridKv::SetTitleImages(TCustomImageList* Value) { FTitleParams->SetImages(Value); }
TFont* TCustomDBGridKv::GetFooterFont() { return FFooterParams->GetFont(); }
void TCustomDBGridKv::SetFooterFont(TFont* Value) { FFooterParams->SetFont(Value); }
TColor TCustomDBGridKv::GetFooterColor() { return FFooterParams->GetColor(); }
void TCustomDBGridKv::SetFooterColor(TColor Value) { FFooterParams->SetColor(Value); }

void TCustomDBGridKv::SetTryUseMemTableInt(bool Value) {
  if (FTryUseMemTableInt == Value) return;
  FTryUseMemTableInt = Value;
  // Takes effect at once: switching off detaches the current table and removes the grid's extra
  // filter from it, and switching on attaches a table if the open dataset offers one.
  UpdateIntMemTable();
}

// ---- Events of small operations ----------------------------------------------------------------------

void TCustomDBGridKv::CellClick(TColumnKv* Column) {
  if (FOnCellClick) FOnCellClick(Column);
}

void TCustomDBGridKv::ColEnter() {
  // The input method is set only while the grid has the focus, as it would otherwise change the
  // typing in another control.
  if (IsFocusWithin()) SetIme();
  if (FOnColEnter) FOnColEnter(this);
}

void TCustomDBGridKv::ColExit() {
  if (FOnColExit) FOnColExit(this);
}

void TCustomDBGridKv::TitleBtnClick(Integer ACol, TColumnKv* Column) {
  if (FOnTitleBtnClick) FOnTitleBtnClick(this, ACol, Column);
}

void TCustomDBGridKv::CheckButton(Integer ACol, TColumnKv* Column, bool& Enabled) {
  // Outside the data columns the button is disabled without asking the application, so a handler
  // receives only valid indexes.
  if (ACol < 0 || ACol >= GetColumns()->GetCount()) {
    Enabled = false;
    return;
  }
  if (FOnCheckButton) FOnCheckButton(this, ACol, Column, Enabled);
}

void TCustomDBGridKv::DataGroupFooterAggregateValue(TColumnKv* Column, TGridDataGroupFooterKv* GroupFooter,
                                                    TGridDataGroupFooterColumnItemKv* FooterColumnItem,
                                                    Variant& AValue, TGroupDataTreeNodeKv* Node, bool& Processed) {
  // The column's handler goes first, and the grid's runs only if Processed is still false
  // afterwards. While loading neither is called, so the caller must be ready to use its own value
  // whenever Processed comes back false.
  if (GetLoading()) return;
  if (Column && Column->GetOnDataGroupFooterAggregateValue())
    Column->GetOnDataGroupFooterAggregateValue()(this, Column, GroupFooter, FooterColumnItem, AValue, Node, Processed);
  if (!Processed && FOnDataGroupFooterAggregateValue)
    FOnDataGroupFooterAggregateValue(this, Column, GroupFooter, FooterColumnItem, AValue, Node, Processed);
}

void TCustomDBGridKv::DataGroupFooterFinalizeValue(TColumnKv* Column, TGridDataGroupFooterKv* GroupFooter,
                                                   TGridDataGroupFooterColumnItemKv* FooterColumnItem,
                                                   Variant& AValue, bool& Processed) {
  // Follows the same order of handlers for the finished total, this time without a tree node.
  if (GetLoading()) return;
  if (Column && Column->GetOnDataGroupFooterFinalizeValue())
    Column->GetOnDataGroupFooterFinalizeValue()(this, Column, GroupFooter, FooterColumnItem, AValue, Processed);
  if (!Processed && FOnDataGroupFooterFinalizeValue)
    FOnDataGroupFooterFinalizeValue(this, Column, GroupFooter, FooterColumnItem, AValue, Processed);
}

void TCustomDBGridKv::DataGroupFooterToDisplayText(TColumnKv* Column, TGridDataGroupFooterKv* GroupFooter,
                                                   TGridDataGroupFooterColumnItemKv* FooterColumnItem,
                                                   const Variant& AValue, String& DisplayValue, bool& Processed) {
  // Here AValue cannot be changed, only the text made from it; a handler that wants its text kept
  // from the grid-wide one must set Processed.
  if (GetLoading()) return;
  if (Column && Column->GetOnDataGroupFooterToDisplayText())
    Column->GetOnDataGroupFooterToDisplayText()(this, Column, GroupFooter, FooterColumnItem, AValue, DisplayValue,
                                                Processed);
  if (!Processed && FOnDataGroupFooterToDisplayText)
    FOnDataGroupFooterToDisplayText(this, Column, GroupFooter, FooterColumnItem, AValue, DisplayValue, Processed);
}

// ---- The title images' notice -----------------------------------------------------------------------------

void TCustomDBGridKv::TitleImageListChange(TObject* Sender) {
  // A notice from an image list other than the current one does not concern the titles and is
  // ignored.
  if (Sender == GetTitleImages()) Invalidate();
}

// ---- Legacy stream entries ------------------------------------------------------------------------------

void TCustomDBGridKv::DefineProperties(TFiler* Filer) {
  TCustomDBAxisGridKv::DefineProperties(Filer);
  // The last argument says there is nothing to write, so these names are accepted from older
  // streams but do not appear in new ones. Each reader passes its value to the setter that stores
  // it today.
  Filer->DefineProperty(L"VTitleMargin", {this, &TCustomDBGridKv::ReadLegacyVTitleMargin},
                        {this, &TCustomDBGridKv::WriteNothing}, false);
  Filer->DefineProperty(L"UseMultiTitle", {this, &TCustomDBGridKv::ReadLegacyUseMultiTitle},
                        {this, &TCustomDBGridKv::WriteNothing}, false);
  Filer->DefineProperty(L"TitleHeight", {this, &TCustomDBGridKv::ReadLegacyTitleHeight},
                        {this, &TCustomDBGridKv::WriteNothing}, false);
  Filer->DefineProperty(L"TitleLines", {this, &TCustomDBGridKv::ReadLegacyTitleLines},
                        {this, &TCustomDBGridKv::WriteNothing}, false);
  Filer->DefineProperty(L"FooterColor", {this, &TCustomDBGridKv::ReadLegacyFooterColor},
                        {this, &TCustomDBGridKv::WriteNothing}, false);
}

void TCustomDBGridKv::ReadLegacyVTitleMargin(TReader* Reader) { SetVTitleMargin(Reader->ReadInteger()); }
void TCustomDBGridKv::ReadLegacyUseMultiTitle(TReader* Reader) { SetUseMultiTitle(Reader->ReadBoolean()); }
void TCustomDBGridKv::ReadLegacyTitleHeight(TReader* Reader) { SetTitleHeight(Reader->ReadInteger()); }
void TCustomDBGridKv::ReadLegacyTitleLines(TReader* Reader) { SetTitleLines(Reader->ReadInteger()); }

void TCustomDBGridKv::ReadLegacyFooterColor(TReader* Reader) {
  // A stream holds a colour either as a name, such as clBtnFace, or as a plain number. The kind
  // must be looked at first, because each needs its own read call.
  if (Reader->NextValue() == vaIdent)
    SetFooterColor(StringToColor(Reader->ReadIdent()));
  else
    SetFooterColor(Reader->ReadInteger());
}

// ---- The published grid ---------------------------------------------------------------------------------

PUBLISHED_DEF(TDBGridKv) {
  PROP(PopupMenuParams);
  // A default given in this table sets nothing: it only tells the stream which value to leave out.
  // It must therefore match what a new grid starts with, which for several properties is set in
  // Construct.
  PROP(AllowedOperations)
      .Default(TDBGridKvAllowedOperations{alopInsertKv, alopUpdateKv, alopDeleteKv, alopAppendKv});
  PROP(AllowedSelections)
      .Default(TDBGridKvAllowedSelections{gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
  PROP(AutoFitColWidths).Default(false);
  PROP_READONLY(Border);
  PROP(BorderStyle).Default(bsSingle);
  PROP(IncludeImageModules).Default(false);
  PROP(ColumnDefValues);
  PROP(ContraColCount).Default(0);
  PROP(DataGrouping);
  PROP(DataSource);
  PROP(DefaultDrawing).Default(true);
  PROP(DrawGraphicData).Default(false);
  PROP(DrawMemoText).Default(false);
  PROP_READONLY(DynProps);
  PROP(EditActions).Default(TGridEditActionsKv{});
  // No fixed default would fit, as the colour counts only once it has been set.
  // IsEvenRowColorStored decides whether it is written, and Construct starts with that flag off.
  PROP(EvenRowColor).NoDefault().Stored(&TCustomDBGridKv::IsEvenRowColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(FixedColor).Default(clBtnFace).Idents(&IdentToColor, &ColorToIdent);
  PROP(Flat).Default(false);
  PROP(FooterRowCount).Default(0);
  PROP_RW(FooterParams, FooterParams, SetFooterParams);
  PROP(FrozenCols).Default(0);
  PROP(GridLineParams);
  PROP(HorzScrollBar);
  // The same one-element set is assigned in Construct; changing only one of the two would lose the
  // setting on saving.
  PROP(IndicatorOptions).Default(TDBGridKvIndicatorOptions{gioShowRowIndicatorKv});
  PROP(IndicatorParams);
  PROP(IndicatorTitle);
  PROP(MinAutoFitWidth).Default(0);
  PROP(EmptyDataInfo);
  PROP(BackgroundData);
  PROP(OddRowColor).NoDefault().Stored(&TCustomDBGridKv::IsOddRowColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(Options).Default(DefaultOptions());
  PROP(OptionsKv).Default(DefaultOptionsKv());
  PROP(ReadOnly).Default(false);
  PROP(RowDetailPanel);
  PROP(RowHeight).Default(0);
  PROP(RowLines).Default(0);
  PROP(RowSizingAllowed).Default(false);
  PROP(RowPanel);
  PROP(SearchPanel);
  PROP(SelectionDrawParams);
  PROP(EditButtonsShowOptions).Default(TEditButtonsShowOptionsKv{});
  PROP(SortLocal).Default(false);
  PROP(STFilter);
  PROP(SumList);
  // Font and images can still be set under these names but are not written, since they belong to
  // TitleParams, which is streamed below. Writing both would store the same values twice.
  PROP(TitleFont).Stored(false);
  PROP(TitleImages).Stored(false);
  PROP_RW(TitleParams, TitleParams, SetTitleParams);
  PROP(TreeViewParams);
  PROP(VertScrollBar);
  EVENT(OnActiveGroupingStructChanged);
  EVENT(OnAdvDrawDataCell);
  EVENT(OnApplyFilter);
  EVENT(OnBuildIndicatorTitleMenu);
  EVENT(OnCellClick);
  EVENT(OnCellMouseClick);
  EVENT(OnCheckButton);
  EVENT(OnCheckRowHaveDetailPanel);
  EVENT(OnColEnter);
  EVENT(OnColExit);
  EVENT(OnColumnMoved);
  EVENT(OnColWidthsChanged);
  EVENT(OnDataGroupFooterAggregateValue);
  EVENT(OnDataGroupFooterFinalizeValue);
  EVENT(OnDataGroupFooterToDisplayText);
  EVENT(OnDataGroupGetRowText);
  EVENT(OnDataGroupGetRowParams);
  EVENT(OnDataGroupGetFooterParams);
  EVENT(OnDrawColumnCell);
  EVENT(OnDrawDataCell);
  EVENT(OnDrawFooterCell);
  EVENT(OnDataHintShow);
  EVENT(OnDrawTitleCell);
  EVENT(OnEditButtonClick);
  EVENT(OnFillSTFilterListValues);
  EVENT(OnGetBtnParams);
  EVENT(OnGetCellParams);
  EVENT(OnGetFooterParams);
  EVENT(OnGetRowHeight);
  EVENT(OnGetTitleParams);
  EVENT(OnIndicatorTitleMouseDown);
  EVENT(OnMoveRecords);
  EVENT(OnNavigatorPanelButtonClick);
  EVENT(OnSelectionChanged);
  EVENT(OnHintShowPause);
  EVENT(OnRowDetailPanelHide);
  EVENT(OnRowDetailPanelShow);
  EVENT(OnSortMarkingChanged);
  EVENT(OnSumListAfterRecalcAll);
  EVENT(OnSumListRecalcAll);
  EVENT(OnTitleBtnClick);
  EVENT(OnTitleClick);
  EVENT(OnSelectedRowsItemChanged);
  // The two conversion functions let the stream carry a colour's name, such as clWindow, in place
  // of a number.
  PROP(Color).Default(clWindow).Idents(&IdentToColor, &ColorToIdent);
  PROP(ParentColor).Default(false);
}
