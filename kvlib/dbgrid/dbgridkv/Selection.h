#pragma once
// TDBGridKvSelection: the grid's selection, of one kind at a time: records (the grid's selected
// rows), a rectangle of cells, columns, all, or none. Rows are bookmarks, never row numbers, so a
// selection survives scrolling. A selection without a grid keeps its rows in a list of its own
// (the grid's search filter keeps one so) and never touches columns or a window.
//
// The rectangle's difference bands and the Shift walk over columns are free functions over plain
// rectangles and indexes.

#include <array>
#include <memory>
#include <vector>

#include "framework/Types.h"
#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"

class TColumnKv;
class TCustomDBGridKv;
class TDBGridKvSelection;

// One cell of a rectangle: a data column index (-1 when unset) and a row bookmark.
struct TDBCell {
  Integer Col = -1;
  TBookmark Row;
};

// ---- Free functions ------------------------------------------------------------------------------

// The four bands (left, top, right, bottom) where the old pixel rectangle O and the new one W
// differ: repainting them updates a moved rectangle corner without touching the rest. Rectangles
// that do not intersect give O and W and two empty bands.
std::array<TRect, 4> SelectionDifferenceBands(const TRect& O, const TRect& W);

// Where a Shift extension walks from the previous shift column S toward N, given the anchor A:
// First to Last by Step, undoing the previous extension (Restore) until index Turn (-1: never),
// from which on the anchor's state is applied.
struct TShiftWalkKv {
  Integer First = 0, Last = 0, Step = 1;
  bool Restore = false;
  Integer Turn = -1;
};
TShiftWalkKv ShiftWalkCase(Integer A, Integer S, Integer N);

// One Shift extension over the columns by collection index: every column between the anchor A and
// N takes the anchor's state, and those this extension changed are marked in Changed, so that a
// shrinking range puts exactly them back. Listed tells which columns are selected; a column that
// is not Visible is never added. Answers the indexes whose cells show a change (to repaint), in
// walk order.
std::vector<Integer> ShiftSelectWalk(Integer A, Integer S, Integer N, std::vector<bool>& Listed,
                                     std::vector<bool>& Changed, const std::vector<bool>& Visible);

// ---- The rectangle part ----------------------------------------------------------------------------

class TDBGridKvSelectionRect : public IDBGridKvSelectionRect {
 public:
  explicit TDBGridKvSelectionRect(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}
  TCustomDBGridKv* GetGrid() const { return FGrid; }
  const TDBCell& GetAnchor() const { return FAnchor; }
  const TDBCell& GetShiftCell() const { return FShiftCell; }

  // The corners by the dataset's bookmark order and by column index. Each raises
  // EInvalidGridOperationKv without a data source, a dataset or an active data link.
  void GetTopRow(TBookmark& Bookmark) override;
  void GetBottomRow(TBookmark& Bookmark) override;
  Integer GetLeftCol() override;
  Integer GetRightCol() override;
  TBookmark TopRow();
  TBookmark BottomRow();

  // Raises as the corners do.
  bool DataCellSelected(Integer DataCol, const TBookmark& DataRow);
  void Clear();
  // Anchors the rectangle at the cell, or with AddSel moves its opposite corner there. A single
  // cell selects nothing; only the bands where the old and new rectangles differ are repainted.
  void Select(Integer ACol, const TBookmark& ARow, bool AddSel);
  TGridRect SelectionToGridRect();
  void Assign(TDBGridKvSelectionRect* Source);

 protected:
  TDBCell FAnchor;
  TCustomDBGridKv* FGrid;
  TDBCell FShiftCell;

 private:
  friend class TDBGridKvSelection;
  // The grid's dataset once its link is active; otherwise raises with the operation's text.
  TDataSet* CheckedDataSet(const wchar_t* Operation);
  // The client rectangle of data columns C1..C2 and the rows of bookmarks R1..R2 (empty when a
  // column or a row is not in view), found without moving the dataset.
  TRect CellRangeRect(Integer C1, Integer C2, const TBookmark& R1, const TBookmark& R2);
};

// ---- The column part -------------------------------------------------------------------------------

// The selected columns, kept in the columns' collection order.
class TDBGridKvSelectionCols : public TColumnsKvList {
 public:
  explicit TDBGridKvSelectionCols(TCustomDBGridKv* AGrid);
  ~TDBGridKvSelectionCols() override;
  TColumnKv* GetColumnKv(Integer Index) const;
  TColumnKv* GetAnchor() const { return FAnchor; }
  TColumnKv* GetShiftCol() const { return FShiftCol; }
  TColumnsKvList* GetShiftSelectedCols() const { return FShiftSelectedCols.get(); }

  // Inserts before the first listed column of a higher collection index.
  void AddSorted(TColumnKv* Column);
  void Clear() override;
  // A plain click (AddSel false) or a click that keeps the others.
  void Select(TColumnKv* ACol, bool AddSel);
  // Ctrl+click.
  void InvertSelect(TColumnKv* ACol);
  // Shift+click or Shift+drag: the range from the anchor takes the anchor's state.
  void SelectShift(TColumnKv* ACol);
  // Drops the columns the grid no longer has (the anchor and the shift column too), then puts the
  // rest in collection order.
  void Refresh();
  // A column being destroyed leaves every list and reference here at once, so that no later
  // column at its address is taken for it.
  void ForgetColumn(TColumnKv* Column);
  TGridRect SelectionToGridRect();

 protected:
  TColumnKv* FAnchor = nullptr;
  TCustomDBGridKv* FGrid;
  TColumnKv* FShiftCol = nullptr;
  std::unique_ptr<TColumnsKvList> FShiftSelectedCols;

 private:
  TDBGridKvSelection* Selection() const;
  // The selection a click changes, with deleted columns gone and another kind cleared; nil
  // without a grid or a column.
  TDBGridKvSelection* StartChange(TColumnKv* ACol);
  void Changed();
  void InvalidateColumn(TColumnKv* Column);
};

// ---- The selection ---------------------------------------------------------------------------------

class TDBGridKvSelection : public IDBGridKvSelection {
 public:
  // AGrid may be nil.
  explicit TDBGridKvSelection(TCustomDBGridKv* AGrid);
  virtual ~TDBGridKvSelection();

  // The notice every part calls after a change; inside BeginUpdate/EndUpdate one notice goes out
  // at the outermost end.
  virtual void SelectionChanged();

  TDBGridKvSelectionType GetSelectionType() override { return FSelectionType; }
  void SetSelectionType(TDBGridKvSelectionType Value);
  // The grid's selected rows when there is a grid, else the selection's own list.
  TBookmarkListKv* GetRows() override;
  TDBGridKvSelectionCols* GetColumns() override { return FColumns.get(); }
  TDBGridKvSelectionRect* GetRect() override { return FRect.get(); }
  TCustomDBGridKv* GetGrid() const { return FGrid; }

  // Whether the cell of a data column and a row bookmark is in the selection.
  bool DataCellSelected(Integer DataCol, const TBookmark& Bookmark);
  // Empties the kind in force; the kind becomes gstNon.
  void Clear();
  void SelectAll();
  // Drops rows and columns that are gone; an emptied selection becomes gstNon.
  void Refresh();
  // An emptied row or column selection becomes gstNon.
  void UpdateState();
  void LinkActive(bool Value);
  // In grid cells: Left, Top, Right, Bottom; (-1, -1, -1, -1) when nothing selected is in view.
  TGridRect SelectionToGridRect();
  void Assign(TDBGridKvSelection* Source);
  // As Assign, but rows are taken as references to the source table's records.
  void AssignAsBaseRef(TDBGridKvSelection* Source);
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

 private:
  void AssignFrom(TDBGridKvSelection* Source, bool AsBaseRef);
};
