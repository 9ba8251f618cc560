#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"

#include <algorithm>
#include <cstring>

#include "framework/DB.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"

TBookmarkListKv::TBookmarkListKv(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}

TBookmarkListKv::~TBookmarkListKv() {
  FGrid = nullptr;  // nothing reaches a grid that is going away
  try {
    Clear();
  } catch (...) {
  }
}

TDataSet* TBookmarkListKv::GetDataSet() {
  TDataSource* Source = FGrid ? FGrid->GetDataSource() : nullptr;
  return Source ? Source->GetDataSet() : nullptr;
}

void TBookmarkListKv::ItemChanged(const TBookmark& Item, TListNotification Action) {
  if (!FGrid || FGrid->GetDestroying()) return;
  if (auto Event = FGrid->GetOnSelectedRowsItemChanged()) Event(FGrid, Item, Action);
}

void TBookmarkListKv::SetCurrentRowSelected(bool Value) {
  TDataSet* DataSet = GetDataSet();
  if (Value && DataSet && DataSet->IsEmpty()) return;
  TBMListKv::SetCurrentRowSelected(Value);
  // While the dataset's controls are off (selecting all walks the records) the grid is repainted
  // when they come back.
  if (FGrid && !(DataSet && DataSet->ControlsDisabled())) FGrid->InvalidateRow(FGrid->GetRow());
}

void TBookmarkListKv::InsertBookmarkAt(Integer Index, const TBookmark& Item) {
  TBMListKv::InsertBookmarkAt(Index, Item);
  ItemChanged(Item, lnAdded);
}

void TBookmarkListKv::DeleteItem(Integer Index) {
  TBookmark Item = GetItem(Index);
  TBMListKv::DeleteItem(Index);
  ItemChanged(Item, lnDeleted);
}

void TBookmarkListKv::Clear() {
  FRowsRef.clear();
  if (GetCount() > 0) TBMListKv::Clear();
}

void TBookmarkListKv::Invalidate() {
  if (FGrid) FGrid->Invalidate();
}

void TBookmarkListKv::Changed() {
  TBMListKv::Changed();
  TDBGridKvSelection* Selection = FGrid && !FGrid->GetDestroying() ? FGrid->GetSelection() : nullptr;
  if (!Selection) return;
  // Selected records replace any other kind of selection; the kind then follows the list.
  Selection->BeginUpdate();
  try {
    if (Selection->GetSelectionType() != gstRecordBookmarks && GetCount() > 0) {
      Selection->Clear();
      Selection->SetSelectionType(gstRecordBookmarks);
    }
    Selection->UpdateState();
    Selection->SelectionChanged();
  } catch (...) {
    Selection->EndUpdate();
    throw;
  }
  Selection->EndUpdate();
}

void TBookmarkListKv::UpdateState() {
  if (TDBGridKvSelection* Selection = FGrid ? FGrid->GetSelection() : nullptr) Selection->UpdateState();
}

bool TBookmarkListKv::IsRowSelected(const TBookmark& Item) {
  if (FCacheIndex >= 0) {
    // Equal bytes are the same record for any dataset.
    if (Item.SameAs(FCache) ||
        (Item.Size() == FCache.Size() && std::memcmp(Item.Data(), FCache.Data(), size_t(Item.Size())) == 0))
      return FCacheFind;
    const Integer Next = FCacheIndex + 1;
    if (FCacheFind && Next < GetCount() && !Item.IsEmpty() && CompareBookmarks(FList[size_t(Next)], Item) == 0) {
      FCache = Item;
      FCacheIndex = Next;
      return true;
    }
  }
  const Integer Hint = FSearchHint;
  if (Hint >= 0 && Hint < GetCount() && !Item.IsEmpty() && CompareBookmarks(FList[size_t(Hint)], Item) == 0) {
    FCache = Item;
    FCacheIndex = Hint;
    FCacheFind = true;
    return true;
  }
  Integer Index;
  if (!Find(Item, Index)) return false;
  FSearchHint = Index;
  return true;
}

void TBookmarkListKv::Assign(TBMListKv* Rows) {
  Clear();
  if (!Rows || Rows == this) return;
  // Taken as they are: records since gone or reordered are put right at the grid's next change.
  if (FGrid) FGrid->FBookmarksStale = true;
  BeginUpdate();
  try {
    for (Integer I = 0; I < Rows->GetCount(); ++I) AppendItem(Rows->GetItem(I));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TBookmarkListKv::AssignAsBaseRef(TBookmarkListKv* Rows) {
  Clear();
  TCustomDBGridKv* Grid = Rows ? Rows->GetGrid() : nullptr;
  IMemTableKv* Table = Grid ? Grid->GetIntMemTable() : nullptr;
  if (!Table || Rows == this) return;
  // The view rows Rows selects are its bookmarks that have a row in the table's view: taking them
  // from the list costs what the list holds, not what the table holds.
  for (Integer I = 0; I < Rows->GetCount(); ++I)
    if (Table->InstantReadIndexOfBookmark(Rows->GetItem(I)) >= 0) FRowsRef.push_back(Rows->GetItem(I));
}

TGridRect TBookmarkListKv::SelectionToGridRect() {
  Integer First = -1, Last = -1;
  auto Take = [&](Integer Row, const TBookmark& Bookmark) {
    if (Bookmark.IsEmpty() || !IsRowSelected(Bookmark)) return;
    if (First < 0) First = Row;
    Last = std::max(Last, Row);
  };
  TAxisGridDataLinkKv* Link = FGrid ? FGrid->GetDataLink() : nullptr;
  TDataSet* DataSet = GetDataSet();
  if (Link && Link->GetActive() && DataSet && GetCount() > 0) {
    Integer Offset = FGrid->GetTopDataOffset();
    if (FGrid->IsMemTableDataSet() && FGrid->GetIntMemTable()) {
      // Only the rows in view are read, each through instant read.
      Integer Top = FGrid->GetTopRow() - Offset;
      Integer Bottom = std::min(Top + FGrid->VisibleDataRowCount(), FGrid->GetRowCount() - Offset - 1);
      for (Integer Row = std::max(Top, 0); Row <= Bottom; ++Row) {
        TDBGridKvInstantReadScope Read(FGrid, Row);
        Take(Row, DataSet->GetBookmark());
      }
    } else {
      // The buffered records, each made active in turn; the dataset itself never moves.
      TGridFinallyKv Restore([Link, Active = Link->GetActiveRecord()] { Link->SetActiveRecord(Active); });
      for (Integer Row = 0; Row < Link->GetRecordCount(); ++Row) {
        Link->SetActiveRecord(Row);
        Take(Row, DataSet->GetBookmark());
      }
    }
  }
  if (First < 0) return TGridRect{-1, -1, -1, -1};
  Integer Offset = FGrid->GetTopDataOffset();
  return TGridRect{0, Offset + First, FGrid->GetColCount() - 1, std::min(Offset + Last, FGrid->GetRowCount() - 1)};
}
