#pragma once
// TDBGridKvSelection: the grid's selection, of one kind at a time: records (the grid's selected
// rows), a rectangle of cells, columns, all, or none. A selection without a grid keeps its rows
// in a list of its own (the grid's search filter keeps one so).

#include <memory>

#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

// One cell of a rectangle: a data column index (-1 when unset) and a row bookmark.
struct TDBCell {
  Integer Col = -1;
  TBookmark Row;
};

class TDBGridKvSelectionRect : public IDBGridKvSelectionRect {
 public:
  explicit TDBGridKvSelectionRect(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}
  void Clear();
  TCustomDBGridKv* GetGrid() const { return FGrid; }
  const TDBCell& GetAnchor() const { return FAnchor; }
  const TDBCell& GetShiftCell() const { return FShiftCell; }
  // The smaller and larger corner column; the corner rows as the anchor and the shift cell hold
  // them until the rectangle's row order is worked out.
  void GetTopRow(TBookmark& Bookmark) override { Bookmark = FAnchor.Row; }
  void GetBottomRow(TBookmark& Bookmark) override { Bookmark = FShiftCell.Row; }
  Integer GetLeftCol() override { return FAnchor.Col < FShiftCell.Col ? FAnchor.Col : FShiftCell.Col; }
  Integer GetRightCol() override { return FAnchor.Col > FShiftCell.Col ? FAnchor.Col : FShiftCell.Col; }

 protected:
  TDBCell FAnchor;
  TCustomDBGridKv* FGrid;
  TDBCell FShiftCell;
};

// The selected columns, kept in the columns' collection order.
class TDBGridKvSelectionCols : public TColumnsKvList {
 public:
  explicit TDBGridKvSelectionCols(TCustomDBGridKv* AGrid);
  ~TDBGridKvSelectionCols() override;
  void Clear() override;
  // Adds the column in collection order (AddSel keeps the others, else they go first).
  void Select(TColumnKv* Column, bool AddSel);
  TColumnKv* GetColumnKv(Integer Index) const;

 protected:
  TColumnKv* FAnchor = nullptr;
  TCustomDBGridKv* FGrid;
  TColumnKv* FShiftCol = nullptr;
  std::unique_ptr<TColumnsKvList> FShiftSelectedCols;
};

class TDBGridKvSelection : public IDBGridKvSelection {
 public:
  // AGrid may be nil.
  explicit TDBGridKvSelection(TCustomDBGridKv* AGrid);
  virtual ~TDBGridKvSelection();

  // The notice every part calls after a change (at the outermost end of an update).
  virtual void SelectionChanged();

  TDBGridKvSelectionType GetSelectionType() override { return FSelectionType; }
  void SetSelectionType(TDBGridKvSelectionType Value);
  // The grid's selected rows when there is a grid, else the selection's own list.
  TBookmarkListKv* GetRows() override;
  TDBGridKvSelectionCols* GetColumns() override { return FColumns.get(); }
  TDBGridKvSelectionRect* GetRect() override { return FRect.get(); }
  TCustomDBGridKv* GetGrid() const { return FGrid; }

  // Empties the kind in force; the kind becomes gstNon.
  void Clear();
  // Whether the cell of a data column and a row bookmark is in the selection.
  bool DataCellSelected(Integer DataCol, const TBookmark& Bookmark);
  void LinkActive(bool Value);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }

 protected:
  std::unique_ptr<TDBGridKvSelectionCols> FColumns;
  TCustomDBGridKv* FGrid;
  std::unique_ptr<TDBGridKvSelectionRect> FRect;
  TDBGridKvSelectionType FSelectionType = gstNon;
  std::unique_ptr<TBookmarkListKv> FBMList;
  Integer FUpdateCount = 0;
  bool FSelectionChanged = false;
};
