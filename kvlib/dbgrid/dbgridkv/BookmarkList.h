#pragma once
// TBookmarkListKv: the grid's selected records (SelectedRows), a sorted bookmark list over the
// grid's dataset that repaints the grid, keeps the grid's selection kind in step and reports
// every added and removed bookmark through the grid's OnSelectedRowsItemChanged.

#include <vector>

#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/grids/gridskv/GridAxis.h"

class TCustomDBGridKv;

class TBookmarkListKv : public TBMListKv {
  DECLARE_CLASS(TBookmarkListKv, TBMListKv)
 public:
  explicit TBookmarkListKv(TCustomDBGridKv* AGrid);
  ~TBookmarkListKv() override;

  TCustomDBGridKv* GetGrid() const { return FGrid; }

  // The base's virtual operations, in its order. Appending goes through InsertBookmarkAt.
  // Selecting is refused while the dataset is empty; the grid's current row is repainted.
  void SetCurrentRowSelected(bool Value) override;
  void InsertBookmarkAt(Integer Index, const TBookmark& Item) override;
  void DeleteItem(Integer Index) override;
  // Also forgets the records taken by AssignAsBaseRef; an empty list notifies nobody.
  void Clear() override;

  // Whether Item is in the list, as Find answers. Painting asks each cell of a row, then the next
  // row, and paints the same rows again: the same bookmark is answered from the find cache without
  // asking the dataset, and the entry after the last one found, then the one the last search
  // found, are tried before searching.
  bool IsRowSelected(const TBookmark& Item);

  // The bookmarks of Rows, in Rows' order.
  void Assign(TBMListKv* Rows);
  // The records Rows selects in its grid's in-memory table, held by their bookmarks there: a
  // record the table deletes leaves an entry that no longer resolves. Rows of a grid without the
  // table interface give none.
  void AssignAsBaseRef(TBookmarkListKv* Rows);
  const std::vector<TBookmark>& GetRowsRef() const { return FRowsRef; }
  // In grid cells: every column over the rows in view from the first to the last selected one;
  // (-1, -1, -1, -1) when none is in view.
  TGridRect SelectionToGridRect();

 protected:
  // The dataset of the grid's data source; nil without one.
  TDataSet* GetDataSet() override;
  void Invalidate() override;
  void Changed() override;
  void UpdateState() override;

 private:
  TCustomDBGridKv* FGrid;  // nil once the grid's destruction began
  // The source table's bookmarks of the records AssignAsBaseRef took.
  std::vector<TBookmark> FRowsRef;
  // Where the last search found its bookmark; only a hint, checked before use.
  Integer FSearchHint = -1;
  void ItemChanged(const TBookmark& Item, TListNotification Action);
};
