#include "kvlib/dbgrid/dbgridkv/Selection.h"

#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"

// ---- TDBGridKvSelectionRect -----------------------------------------------------------------------

void TDBGridKvSelectionRect::Clear() {
  FAnchor = TDBCell();
  FShiftCell = TDBCell();
}

// ---- TDBGridKvSelectionCols -----------------------------------------------------------------------

TDBGridKvSelectionCols::TDBGridKvSelectionCols(TCustomDBGridKv* AGrid)
    : FGrid(AGrid), FShiftSelectedCols(std::make_unique<TColumnsKvList>()) {}

TDBGridKvSelectionCols::~TDBGridKvSelectionCols() = default;

void TDBGridKvSelectionCols::Clear() {
  TColumnsKvList::Clear();
  FShiftSelectedCols->Clear();
  FAnchor = nullptr;
  FShiftCol = nullptr;
}

TColumnKv* TDBGridKvSelectionCols::GetColumnKv(Integer Index) const {
  return static_cast<TColumnKv*>(GetColumn(Index));
}

void TDBGridKvSelectionCols::Select(TColumnKv* Column, bool AddSel) {
  if (!AddSel) Clear();
  FAnchor = Column;
  if (!Column || IndexOf(Column) >= 0) return;
  Integer At = Count();
  while (At > 0 && GetColumnKv(At - 1)->GetIndex() > Column->GetIndex()) --At;
  Add(Column);
  for (Integer I = Count() - 1; I > At; --I) Exchange(I, I - 1);
}

// ---- TDBGridKvSelection ---------------------------------------------------------------------------

TDBGridKvSelection::TDBGridKvSelection(TCustomDBGridKv* AGrid)
    : FColumns(std::make_unique<TDBGridKvSelectionCols>(AGrid)),
      FGrid(AGrid),
      FRect(std::make_unique<TDBGridKvSelectionRect>(AGrid)),
      FBMList(std::make_unique<TBookmarkListKv>(AGrid)) {}

TDBGridKvSelection::~TDBGridKvSelection() = default;

void TDBGridKvSelection::SelectionChanged() {
  if (FUpdateCount > 0 || !FGrid) {
    FSelectionChanged = true;
    return;
  }
  FSelectionChanged = false;
  FGrid->SelectionChanged();
}

void TDBGridKvSelection::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && FSelectionChanged) SelectionChanged();
}

TBookmarkListKv* TDBGridKvSelection::GetRows() {
  if (FGrid && FGrid->GetBookmarks()) return FGrid->GetBookmarks();
  return FBMList.get();
}

void TDBGridKvSelection::SetSelectionType(TDBGridKvSelectionType Value) {
  if (FSelectionType == Value) return;
  FSelectionType = Value;
  SelectionChanged();
}

void TDBGridKvSelection::Clear() {
  switch (FSelectionType) {
    case gstRecordBookmarks:
      GetRows()->Clear();
      break;
    case gstRectangle:
      FRect->Clear();
      break;
    case gstColumns:
      FColumns->Clear();
      break;
    default:
      break;
  }
  SetSelectionType(gstNon);
}

bool TDBGridKvSelection::DataCellSelected(Integer DataCol, const TBookmark& Bookmark) {
  switch (FSelectionType) {
    case gstAll:
      return true;
    case gstRecordBookmarks: {
      TBookmarkListKv* Rows = GetRows();
      Integer Index;
      return Rows && !Bookmark.IsEmpty() && Rows->GetCount() > 0 && Rows->Find(Bookmark, Index);
    }
    case gstColumns: {
      if (!FGrid || DataCol < 0 || DataCol >= FGrid->GetColumns()->GetCount()) return false;
      return FColumns->IndexOf(FGrid->GetColumns()->GetColumn(DataCol)) >= 0;
    }
    default:
      return false;
  }
}

void TDBGridKvSelection::LinkActive(bool Value) {
  GetRows()->SetLinkActive(Value);
  Clear();
}
