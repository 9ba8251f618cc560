/*
 * Keeps a grid's selection, which is one of bookmarked records, a rectangle of cells, a set of
 * columns, everything, or nothing. TDBGridKvSelection holds the type in force and passes
 * questions, clearing and copying to the part that belongs to it; the rectangle and column parts
 * change their own contents and then set the type. Changes are reported through
 * TDBGridKvSelection::SelectionChanged, which holds the notice back inside an update bracket.
 * Rectangle rows are bookmarks compared in the dataset's order, so reading a rectangle needs an
 * active dataset and throws without one. The free functions at the top are plain arithmetic on
 * rectangles and indexes, used for repainting and for Shift extension.
 */
#include "kvlib/dbgrid/dbgridkv/Selection.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "framework/DB.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"

namespace {

// Means "no cells". Grid indexes start at 0, so a rectangle of zeros would name the first cell.
const TGridRect NoGridRect{-1, -1, -1, -1};

// Right and bottom edges count as inside. The points tested below are corners lying exactly on
// those edges, and the usual half-open test would reject them.
bool Covers(const TRect& R, Integer X, Integer Y) {
  return X >= R.Left && X <= R.Right && Y >= R.Top && Y <= R.Bottom;
}

}  // namespace

// ---- Free functions ------------------------------------------------------------------------------

std::array<TRect, 4> SelectionDifferenceBands(const TRect& O, const TRect& W) {
  // Gives the areas to repaint when the rectangle goes from O to W, leaving out their common part.
  // For O = {0,0,10,10} and W = {0,0,20,10} the common part is {0,0,10,10}; three bands come out
  // empty and the third is {10,0,20,10}, just the added strip.
  std::array<TRect, 4> Bands{};
  const TRect I{std::max(O.Left, W.Left), std::max(O.Top, W.Top), std::min(O.Right, W.Right),
                std::min(O.Bottom, W.Bottom)};
  // Nothing in common, which includes rectangles that only touch: both are repainted whole and the
  // last two bands stay empty.
  if (I.Left >= I.Right || I.Top >= I.Bottom) {
    Bands[0] = O;
    Bands[1] = W;
    return Bands;
  }
  const TRect U{std::min(O.Left, W.Left), std::min(O.Top, W.Top), std::max(O.Right, W.Right),
                std::max(O.Bottom, W.Bottom)};
  auto Covered = [&](const TPoint& P) { return Covers(O, P.X, P.Y) || Covers(W, P.X, P.Y); };
  // Each band runs along one side of the union from three points on it; the side of the
  // intersection it ends at is its fixed edge.
  auto Band = [&](const TPoint& A, const TPoint& B, const TPoint& C, LongInt TRect::*Edge, LongInt Fixed) {
    TRect R;
    // The covered points decide how long the band is: A to C when both ends are covered, A to B
    // when only the start is, B to C when the start is not. At this stage R is a line without
    // thickness.
    if (Covered(A))
      R = Covered(C) ? TRect{A.X, A.Y, C.X, C.Y} : TRect{A.X, A.Y, B.X, B.Y};
    else if (Covered(B))
      R = TRect{B.X, B.Y, C.X, C.Y};
    else
      return TRect{};
    // Moves one edge to the side of the intersection, which gives the line its thickness.
    R.*Edge = Fixed;
    return R;
  };
  Bands[0] = Band({U.Left, U.Top}, {U.Left, I.Top}, {U.Left, I.Bottom}, &TRect::Right, I.Left);
  Bands[1] = Band({I.Left, U.Top}, {I.Right, U.Top}, {U.Right, U.Top}, &TRect::Bottom, I.Top);
  Bands[2] = Band({U.Right, I.Top}, {U.Right, I.Bottom}, {U.Right, U.Bottom}, &TRect::Left, I.Right);
  Bands[3] = Band({U.Left, U.Bottom}, {I.Left, U.Bottom}, {I.Right, U.Bottom}, &TRect::Top, I.Bottom);
  return Bands;
}

// Decides which indexes to visit when the end of a Shift extension moves from S to N with the
// anchor at A, and whether the visit undoes or extends. With A=2, S=4, N=6 it runs 4 to 6
// extending. With A=2, S=5, N=3 it runs 5 to 4 undoing, and 3 stays as the new end. With A=3, S=5,
// N=1 it crosses the anchor: 5 and 4 are undone, then 3 down to 1 extend. The last line is left
// for an end that has not moved (S == N).
TShiftWalkKv ShiftWalkCase(Integer A, Integer S, Integer N) {
  if (A < S && S < N) return {S, N, 1, false, -1};
  if (A < S && N < S && N < A) return {S, N, -1, true, A};
  if (A < S && N < S) return {S, N + 1, -1, true, -1};
  if (S < A && N < S) return {S, N, -1, false, -1};
  if (S < A && S < N && A < N) return {S, N, 1, true, A};
  if (S < A && S < N) return {S, N - 1, 1, true, -1};
  if (S == A) return {A, N, N < A ? -1 : 1, false, -1};
  return {N, N, 1, false, -1};
}

// Applies the walk to Listed and returns the indexes that the caller must bring up to date. A
// selected anchor makes the extension select, an unselected one makes it deselect. Changed records
// what the extension itself flipped and must be kept between calls. If 3 was selected beforehand
// and the anchor is 2, extending to 4 flips only 4; coming back to 2 removes 4 and keeps 3.
std::vector<Integer> ShiftSelectWalk(Integer A, Integer S, Integer N, std::vector<bool>& Listed,
                                     std::vector<bool>& Changed, const std::vector<bool>& Visible) {
  std::vector<Integer> Touched;
  const Integer Count = Integer(Listed.size());
  // A shorter Changed is filled up with false, so that every index of Listed can be looked up in
  // it.
  if (Integer(Changed.size()) < Count) Changed.resize(size_t(Count), false);
  const TShiftWalkKv Walk = ShiftWalkCase(A, S, N);
  // Counts steps independently of direction: from 5 down to 4 it is (4 - 5) * -1 = 1, and the loop
  // visits both ends.
  const Integer Steps = (Walk.Last - Walk.First) * Walk.Step;
  const bool AnchorSelected = A >= 0 && A < Count && Listed[size_t(A)];
  bool Restore = Walk.Restore;
  for (Integer K = 0, I = Walk.First; K <= Steps; ++K, I += Walk.Step) {
    // Tested before the item is handled, so the anchor itself already belongs to the extending
    // half.
    if (I == Walk.Turn) Restore = false;
    if (I < 0 || I >= Count) continue;
    const size_t C = size_t(I);
    const bool Shown = C < Visible.size() && Visible[C];
    if (!Restore) {
      // Hidden items are never newly selected, while deselecting below does not ask whether the
      // item is shown.
      if (AnchorSelected && !Listed[C] && Shown) {
        Listed[C] = Changed[C] = true;
        Touched.push_back(I);
      } else if (!AnchorSelected && Listed[C] && I != A) {
        Listed[C] = false;
        Changed[C] = true;
        Touched.push_back(I);
      }
    } else if (AnchorSelected && Listed[C] && I != A) {
      // Only what this extension changed goes back.
      if (Changed[C]) Listed[C] = Changed[C] = false;
      // Reported even when the item was selected before the extension and stays so; the caller
      // compares the states itself.
      Touched.push_back(I);
    } else if (!AnchorSelected && !Listed[C] && Shown) {
      if (Changed[C]) {
        Listed[C] = true;
        Changed[C] = false;
      }
      Touched.push_back(I);
    }
  }
  return Touched;
}

// ---- TDBGridKvSelectionRect -----------------------------------------------------------------------

TDataSet* TDBGridKvSelectionRect::CheckedDataSet(const wchar_t* Operation) {
  // Gate for everything that reads the rectangle: the result is never null, and without a source,
  // a dataset or an active link it throws with Operation as the message.
  TDataSource* Source = FGrid ? FGrid->GetDataSource() : nullptr;
  TDataSet* DataSet = Source ? Source->GetDataSet() : nullptr;
  if (!DataSet || !FGrid->GetDataLink()->GetActive()) throw EInvalidGridOperationKv(Operation);
  return DataSet;
}

// When both ends lie on the same record, this and BottomRow both give the anchor's bookmark.
TBookmark TDBGridKvSelectionRect::TopRow() {
  TDataSet* DataSet = CheckedDataSet(L"Error in TDBGridKvSelectionRect.GetTopRow");
  return DataSetCompareBookmarks(DataSet, FAnchor.Row, FShiftCell.Row) <= 0 ? FAnchor.Row : FShiftCell.Row;
}

TBookmark TDBGridKvSelectionRect::BottomRow() {
  TDataSet* DataSet = CheckedDataSet(L"Error in TDBGridKvSelectionRect.GetBottomRow");
  return DataSetCompareBookmarks(DataSet, FAnchor.Row, FShiftCell.Row) < 0 ? FShiftCell.Row : FAnchor.Row;
}

void TDBGridKvSelectionRect::GetTopRow(TBookmark& Bookmark) { Bookmark = TopRow(); }

void TDBGridKvSelectionRect::GetBottomRow(TBookmark& Bookmark) { Bookmark = BottomRow(); }

Integer TDBGridKvSelectionRect::GetLeftCol() {
  // Called for its check alone: the column range needs no dataset, but it is refused under the
  // same conditions as the rows.
  CheckedDataSet(L"Error in TDBGridKvSelectionRect.GetLeftCol");
  return std::min(FAnchor.Col, FShiftCell.Col);
}

Integer TDBGridKvSelectionRect::GetRightCol() {
  CheckedDataSet(L"Error in TDBGridKvSelectionRect.GetRightCol");
  return std::max(FAnchor.Col, FShiftCell.Col);
}

bool TDBGridKvSelectionRect::DataCellSelected(Integer DataCol, const TBookmark& DataRow) {
  TDataSet* DataSet = CheckedDataSet(L"Error in function TDBGridKvSelectionRect.CellSelected");
  // Columns are tested first because integers are cheap to compare; bookmarks are compared only
  // for cells inside the column range.
  if (DataCol < std::min(FAnchor.Col, FShiftCell.Col) || DataCol > std::max(FAnchor.Col, FShiftCell.Col)) return false;
  // One comparison orders both ends, where calling TopRow and BottomRow would compare them twice.
  const bool AnchorFirst = DataSetCompareBookmarks(DataSet, FAnchor.Row, FShiftCell.Row) <= 0;
  const TBookmark& Top = AnchorFirst ? FAnchor.Row : FShiftCell.Row;
  const TBookmark& Bottom = AnchorFirst ? FShiftCell.Row : FAnchor.Row;
  return DataSetCompareBookmarks(DataSet, Top, DataRow) <= 0 && DataSetCompareBookmarks(DataSet, DataRow, Bottom) <= 0;
}

// Forgets both cells, repaints the grid and sends the notice, but does not touch the selection
// type. TDBGridKvSelection::Clear has set that to none before it calls this.
void TDBGridKvSelectionRect::Clear() {
  FAnchor = TDBCell();
  FShiftCell = TDBCell();
  if (!FGrid) return;
  FGrid->Invalidate();
  if (TDBGridKvSelection* Selection = FGrid->GetSelection()) Selection->SelectionChanged();
}

void TDBGridKvSelectionRect::Assign(TDBGridKvSelectionRect* Source) {
  if (!Source || Source == this) return;
  // Copied before Clear, so that nothing set off by its notice can alter the values being taken
  // over.
  TDBCell Anchor = Source->FAnchor, Shift = Source->FShiftCell;
  Clear();
  FAnchor = std::move(Anchor);
  FShiftCell = std::move(Shift);
}

// Starts a rectangle at the cell, or with AddSel moves only its far corner and keeps the anchor.
// The first single cell leaves the type at none but is remembered as the anchor, so a following
// call with AddSel extends from it.
void TDBGridKvSelectionRect::Select(Integer ACol, const TBookmark& ARow, bool AddSel) {
  TDBGridKvSelection* Selection = FGrid ? FGrid->GetSelection() : nullptr;
  if (!Selection) return;
  // Rows compare in the dataset's order: without one nothing changes.
  TDataSet* DataSet = CheckedDataSet(L"Error in TDBGridKvSelectionRect.Select");
  auto SameRow = [&](const TBookmark& A, const TBookmark& B) { return DataSetCompareBookmarks(DataSet, A, B) == 0; };
  auto SameCell = [&](const TDBCell& A, const TDBCell& B) { return A.Col == B.Col && SameRow(A.Row, B.Row); };
  auto OneRowWide = [&](const TDBCell& A, const TDBCell& B) { return A.Col != B.Col && SameRow(A.Row, B.Row); };

  // For type none this Clear does not touch the rectangle, which is how a remembered anchor
  // survives until the next extension.
  if (Selection->GetSelectionType() != gstRectangle) Selection->Clear();
  // Taken after the clearing and before the change: both the repaint and the final test for a
  // change compare against these.
  const TDBCell OldAnchor = FAnchor, OldShift = FShiftCell;
  if (AddSel && FAnchor.Col != -1) {
    FShiftCell.Col = ACol;
  } else {
    FAnchor = TDBCell{ACol, ARow};
    FShiftCell.Col = ACol;
  }
  FShiftCell.Row = ARow;

  // One cell is no selection: it is the current cell.
  const bool NewSingle = SameCell(FAnchor, FShiftCell);
  if (!NewSingle)
    Selection->SetSelectionType(gstRectangle);
  else if (Selection->GetSelectionType() == gstRectangle)
    Selection->SetSelectionType(gstNon);

  // A row going from one cell to several columns (or back) is painted across the whole width.
  Integer OldLeft = OldAnchor.Col, OldRight = OldShift.Col;
  if ((SameCell(OldAnchor, OldShift) && OneRowWide(FAnchor, FShiftCell)) ||
      (OneRowWide(OldAnchor, OldShift) && NewSingle)) {
    OldLeft = 0;
    OldRight = FGrid->GetColumns()->GetCount() - 1;
  }
  if (!FGrid->HandleAllocated()) return;
  const TRect Old = CellRangeRect(OldLeft, OldRight, OldAnchor.Row, OldShift.Row);
  const TRect New = CellRangeRect(FAnchor.Col, FShiftCell.Col, FAnchor.Row, FShiftCell.Row);
  // Only the bands where old and new differ are invalidated, and false leaves the background
  // unerased.
  for (const TRect& Band : SelectionDifferenceBands(Old, New))
    if (!Band.IsEmpty()) WinInvalidateRect(FGrid->GetHandle(), &Band, false);
  if (!SameCell(OldAnchor, FAnchor) || !SameCell(OldShift, FShiftCell)) Selection->SelectionChanged();
}

namespace {

// The data row of a table's view row: while grouping works the rows are the group tree's visible
// list, where a record of a closed group stands on its group's row, and a hidden one on none.
Integer GroupedDataRow(TCustomDBGridKv* Grid, Integer ViewRow) {
  TDBGridKvDataGroupsKv* Grouping = Grid->GetDataGrouping();
  // A negative row means "not found" and is passed through, so that the callers can still
  // recognise it.
  if (ViewRow < 0 || !Grouping->IsGroupingWorks()) return ViewRow;
  return Grouping->GetGroupDataTree()->IndexOfVisibleRecordViewNo(ViewRow);
}

}  // namespace

// Gives the pixel rectangle for two columns and two records, each pair in any order. It is empty
// when a column is negative or a needed row cannot be placed.
TRect TDBGridKvSelectionRect::CellRangeRect(Integer C1, Integer C2, const TBookmark& R1, const TBookmark& R2) {
  TDataSet* DataSet = CheckedDataSet(L"Error in TDBGridKvSelectionRect.Select");
  if (C1 > C2) std::swap(C1, C2);
  const bool Ordered = DataSetCompareBookmarks(DataSet, R1, R2) <= 0;
  const TBookmark& First = Ordered ? R1 : R2;
  const TBookmark& Last = Ordered ? R2 : R1;
  Integer Top = -1, Bottom = -1;
  IMemTableKv* Table = FGrid->GetIntMemTable();
  if (FGrid->IsMemTableDataSet() && Table) {
    Top = GroupedDataRow(FGrid, Table->InstantReadIndexOfBookmark(First));
    Bottom = GroupedDataRow(FGrid, Table->InstantReadIndexOfBookmark(Last));
    // The groups may show the two records in the other order.
    if (Top > Bottom) std::swap(Top, Bottom);
  } else {
    // The buffered records only, each made active in turn: the dataset itself never moves.
    TAxisGridDataLinkKv* Link = FGrid->GetDataLink();
    const Integer Count = Link->GetRecordCount();
    // Finding a record changes the link's active record, so the old one is noted first and put
    // back when the block is left.
    TGridFinallyKv Restore([Link, Active = Link->GetActiveRecord()] { Link->SetActiveRecord(Active); });
    auto BookmarkAt = [&](Integer Index) {
      Link->SetActiveRecord(Index);
      return DataSet->GetBookmark();
    };
    auto PositionOf = [&](const TBookmark& Row) {
      for (Integer I = 0; I < Count; ++I)
        if (DataSetCompareBookmarks(DataSet, BookmarkAt(I), Row) == 0) return I;
      return Integer(-1);
    };
    if (Count > 0) {
      // A range that starts above the buffer is cut to its first row. With records 11 to 20
      // buffered, a range from 5 to 13 gives Top 0 and Bottom 2; a range from 5 to 8 finds no row
      // for its end, so Bottom is -1 and the result is empty.
      if (DataSetCompareBookmarks(DataSet, First, BookmarkAt(0)) < 0) {
        Top = 0;
      } else {
        Top = PositionOf(First);
        if (Top < 0) Top = Count;
      }
      if (DataSetCompareBookmarks(DataSet, Last, BookmarkAt(Count - 1)) <= 0)
        Bottom = PositionOf(Last);
      else
        Bottom = FGrid->VisibleDataRowCount() - 1;
    }
  }
  if (C1 < 0 || Top < 0 || Bottom < 0) return TRect{};
  // Data rows count from 0; the offset turns them into the grid's own row numbers.
  const Integer Offset = FGrid->GetTopDataOffset();
  TRect Result;
  FGrid->BoxRect(MakeGridRect(FGrid->DataColToGridCol(C1), Top + Offset, FGrid->DataColToGridCol(C2), Bottom + Offset),
                 Result);
  return Result;
}

// Gives the selection in grid cells, both ends inclusive. Without a memory table, only the part
// within the buffered records is returned.
TGridRect TDBGridKvSelectionRect::SelectionToGridRect() {
  const Integer Left = GetLeftCol(), Right = GetRightCol();
  TAxisGridDataLinkKv* Link = FGrid->GetDataLink();
  if (!Link->GetActive()) return NoGridRect;
  TDataSet* DataSet = CheckedDataSet(L"Error in TDBGridKvSelectionRect.GetTopRow");
  const TBookmark Top = TopRow(), Bottom = BottomRow();
  Integer First = -1, Last = -1;
  IMemTableKv* Table = FGrid->GetIntMemTable();
  if (FGrid->IsMemTableDataSet() && Table) {
    First = GroupedDataRow(FGrid, Table->InstantReadIndexOfBookmark(Top));
    Last = GroupedDataRow(FGrid, Table->InstantReadIndexOfBookmark(Bottom));
    if (First > Last) std::swap(First, Last);
  } else {
    TGridFinallyKv Restore([Link, Active = Link->GetActiveRecord()] { Link->SetActiveRecord(Active); });
    for (Integer I = 0; I < Link->GetRecordCount(); ++I) {
      Link->SetActiveRecord(I);
      TBookmark Row = DataSet->GetBookmark();
      // First is the earliest buffered record not before the top, Last the latest one not after
      // the bottom. With 11 to 20 buffered, 5 to 13 gives 0 and 2, while 1 to 5 leaves Last at -1
      // and 30 to 35 leaves First at -1, so both give no rectangle.
      if (First < 0 && DataSetCompareBookmarks(DataSet, Row, Top) >= 0) First = I;
      if (DataSetCompareBookmarks(DataSet, Row, Bottom) <= 0) Last = I;
    }
  }
  if (First < 0 || Last < 0 || First > Last) return NoGridRect;
  const Integer Offset = FGrid->GetTopDataOffset();
  return TGridRect{FGrid->DataColToGridCol(Left), First + Offset, FGrid->DataColToGridCol(Right), Last + Offset};
}

// ---- TDBGridKvSelectionCols -----------------------------------------------------------------------

TDBGridKvSelectionCols::TDBGridKvSelectionCols(TCustomDBGridKv* AGrid)
    : FGrid(AGrid), FShiftSelectedCols(std::make_unique<TColumnsKvList>()) {}

TDBGridKvSelectionCols::~TDBGridKvSelectionCols() = default;

TColumnKv* TDBGridKvSelectionCols::GetColumnKv(Integer Index) const {
  return static_cast<TColumnKv*>(GetColumn(Index));
}

TDBGridKvSelection* TDBGridKvSelectionCols::Selection() const { return FGrid ? FGrid->GetSelection() : nullptr; }

void TDBGridKvSelectionCols::Changed() {
  if (TDBGridKvSelection* S = Selection()) S->SelectionChanged();
}

void TDBGridKvSelectionCols::InvalidateColumn(TColumnKv* Column) {
  if (FGrid && Column) FGrid->InvalidateCol(FGrid->DataColToGridCol(Column->GetIndex()));
}

// Keeps the list in column order: the column is appended, then exchanged backwards into place.
// With indexes 1, 4, 6 a new 5 is appended as 1, 4, 6, 5 and one exchange gives 1, 4, 5, 6. It
// does not look for duplicates; callers make sure the column is not in the list.
void TDBGridKvSelectionCols::AddSorted(TColumnKv* Column) {
  if (!Column) return;
  Integer At = 0;
  while (At < Count() && GetColumnKv(At) && GetColumnKv(At)->GetIndex() <= Column->GetIndex()) ++At;
  Add(Column);
  for (Integer I = Count() - 1; I > At; --I) Exchange(I, I - 1);
  Changed();
}

void TDBGridKvSelectionCols::Clear() {
  // Without a grid, or while it is being destroyed, the list is emptied with no column touched and
  // no notice sent.
  if (!FGrid || FGrid->GetDestroying()) {
    TColumnsKvList::Clear();
    return;
  }
  // Drops deleted columns first, because the loop below asks each entry for its index.
  Refresh();
  for (Integer I = 0; I < Count(); ++I) InvalidateColumn(GetColumnKv(I));
  const Integer Had = Count();
  TColumnsKvList::Clear();
  FAnchor = nullptr;
  TDBGridKvSelection* S = Selection();
  if (!S) return;
  // The change of type sends its own notice. When TDBGridKvSelection::Clear calls this the type is
  // already none, so the notice is sent here, and only if something was selected.
  if (S->GetSelectionType() != gstNon)
    S->SetSelectionType(gstNon);
  else if (Had > 0)
    S->SelectionChanged();
}

// Common start of the three ways of changing columns: drops dead entries and clears a selection of
// another type. Null tells the caller to do nothing.
TDBGridKvSelection* TDBGridKvSelectionCols::StartChange(TColumnKv* ACol) {
  TDBGridKvSelection* S = Selection();
  if (!S || !ACol) return nullptr;
  Refresh();
  if (S->GetSelectionType() != gstColumns) S->Clear();
  return S;
}

void TDBGridKvSelectionCols::Select(TColumnKv* ACol, bool AddSel) {
  TDBGridKvSelection* S = StartChange(ACol);
  if (!S) return;
  if (!AddSel) Clear();
  if (IndexOf(ACol) < 0) AddSorted(ACol);
  // The column becomes both ends of a later Shift extension, and the record of what that extension
  // flipped starts out empty.
  FAnchor = FShiftCol = ACol;
  S->SetSelectionType(gstColumns);
  FShiftSelectedCols->Clear();
}

void TDBGridKvSelectionCols::InvertSelect(TColumnKv* ACol) {
  TDBGridKvSelection* S = StartChange(ACol);
  if (!S) return;
  if (Remove(ACol) >= 0)
    Changed();
  else
    AddSorted(ACol);
  // Also when it was just removed: a Shift extension from here then deselects.
  FAnchor = FShiftCol = ACol;
  // Removing the last column leaves no selection, so the type must not stay at columns.
  S->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
  FShiftSelectedCols->Clear();
}

// Moves the end of the extension to ACol. The columns' state is copied into arrays by column
// index, ShiftSelectWalk works on those, and the result is carried back into the list. With no
// anchor it acts as a plain added selection, which sets one.
void TDBGridKvSelectionCols::SelectShift(TColumnKv* ACol) {
  TDBGridKvSelection* S = StartChange(ACol);
  if (!S) return;
  if (!FAnchor) {
    Select(ACol, true);
  } else {
    TDBGridColumnsKv* Columns = FGrid->GetColumns();
    const Integer Total = Columns->GetCount();
    const size_t Size = static_cast<size_t>(Total);
    std::vector<bool> Listed(Size), ShiftChanged(Size), Visible(Size);
    for (Integer I = 0; I < Total; ++I) {
      TColumnKv* C = Columns->GetColumn(I);
      Listed[size_t(I)] = IndexOf(C) >= 0;
      ShiftChanged[size_t(I)] = FShiftSelectedCols->IndexOf(C) >= 0;
      Visible[size_t(I)] = C->TAxisBarKv::GetVisible();
    }
    const Integer A = FAnchor->GetIndex();
    // Without a known end the extension starts at the anchor itself.
    const Integer From = FShiftCol ? FShiftCol->GetIndex() : A;
    for (Integer I : ShiftSelectWalk(A, From, ACol->GetIndex(), Listed, ShiftChanged, Visible)) {
      TColumnKv* C = Columns->GetColumn(I);
      const bool In = IndexOf(C) >= 0;
      if (Listed[size_t(I)] && !In) {
        AddSorted(C);
      } else {
        if (!Listed[size_t(I)] && In) Remove(C);
        Changed();
      }
      InvalidateColumn(C);
    }
    // Rebuilt from the array, so that the next call knows which columns this extension flipped and
    // can undo only those.
    FShiftSelectedCols->TColumnsKvList::Clear();
    for (Integer I = 0; I < Total; ++I)
      if (ShiftChanged[size_t(I)]) FShiftSelectedCols->Add(Columns->GetColumn(I));
  }
  FShiftCol = ACol;
  S->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
}

// Throws out columns the grid no longer has and restores the column order, which may have changed
// since the entries were added.
void TDBGridKvSelectionCols::Refresh() {
  if (!FGrid) return;
  TDBGridColumnsKv* Columns = FGrid->GetColumns();
  // Holds the addresses as TColumnKv pointers. List entries are converted to the same type before
  // the lookup, since an interface pointer to the same object may have another address.
  std::unordered_set<const void*> Live;
  for (Integer I = 0; I < Columns->GetCount(); ++I) Live.insert(Columns->GetColumn(I));
  // Entries are compared by address only: a column that is gone is never touched.
  auto Alive = [&](IColumnKv* Column) { return Column && Live.count(static_cast<TColumnKv*>(Column)) > 0; };
  auto Keep = [&](TColumnsKvList* List, bool Sort) {
    std::vector<TColumnKv*> Kept;
    for (Integer I = 0; I < List->Count(); ++I)
      if (Alive(List->GetColumn(I))) Kept.push_back(static_cast<TColumnKv*>(List->GetColumn(I)));
    // Only the selection itself needs the order; the Shift list is used just to ask whether a
    // column is in it.
    if (Sort)
      std::stable_sort(Kept.begin(), Kept.end(), [](TColumnKv* A, TColumnKv* B) { return A->GetIndex() < B->GetIndex(); });
    // The base version is named on purpose: for this list, TDBGridKvSelectionCols::Clear would
    // call Refresh and come back here.
    List->TColumnsKvList::Clear();
    for (TColumnKv* C : Kept) List->Add(C);
  };
  Keep(this, true);
  Keep(FShiftSelectedCols.get(), false);
  // A lost anchor makes the next Shift selection start afresh; a lost end makes it start from the
  // anchor.
  if (FAnchor && !Alive(FAnchor)) FAnchor = nullptr;
  if (FShiftCol && !Alive(FShiftCol)) FShiftCol = nullptr;
}

// Removes every trace of a column without a repaint or a notice. The type can stay at columns with
// an empty list until TDBGridKvSelection::UpdateState or Refresh corrects it.
void TDBGridKvSelectionCols::ForgetColumn(TColumnKv* Column) {
  if (!Column) return;
  while (Remove(Column) >= 0) {
  }
  while (FShiftSelectedCols->Remove(Column) >= 0) {
  }
  if (FAnchor == Column) FAnchor = nullptr;
  if (FShiftCol == Column) FShiftCol = nullptr;
}

// Spans from the lowest to the highest selected column over the full height, so unselected columns
// in between are included: 1 and 4 give the range 1 to 4.
TGridRect TDBGridKvSelectionCols::SelectionToGridRect() {
  if (!FGrid) return NoGridRect;
  Refresh();
  if (Count() == 0) return NoGridRect;
  Integer Low = GetColumnKv(0)->GetIndex(), High = Low;
  for (Integer I = 1; I < Count(); ++I) {
    Low = std::min(Low, GetColumnKv(I)->GetIndex());
    High = std::max(High, GetColumnKv(I)->GetIndex());
  }
  return TGridRect{FGrid->DataColToGridCol(Low), 0, FGrid->DataColToGridCol(High), FGrid->GetFullRowCount() - 1};
}

// ---- TDBGridKvSelection ---------------------------------------------------------------------------

TDBGridKvSelection::TDBGridKvSelection(TCustomDBGridKv* AGrid)
    : FColumns(std::make_unique<TDBGridKvSelectionCols>(AGrid)),
      FGrid(AGrid),
      FRect(std::make_unique<TDBGridKvSelectionRect>(AGrid)),
      FBMList(std::make_unique<TBookmarkListKv>(AGrid)) {}

TDBGridKvSelection::~TDBGridKvSelection() = default;

// Tells the grid at once, or only remembers that something changed while an update bracket is
// open.
void TDBGridKvSelection::SelectionChanged() {
  // A grid being destroyed hears nothing more.
  if (!FGrid || FUpdateCount > 0 || FGrid->GetDestroying()) {
    FSelectionChanged = true;
    return;
  }
  FGrid->SelectionChanged();
  FSelectionChanged = false;
}

void TDBGridKvSelection::EndUpdate() {
  // An end without a matching begin is ignored, so the count never falls below zero. Brackets
  // nest: only the outermost end sends the notice, one for however many changes were held back.
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0 && FSelectionChanged) SelectionChanged();
}

// The grid's own bookmark list comes first; the private one serves only while the grid has none.
TBookmarkListKv* TDBGridKvSelection::GetRows() {
  if (FGrid && FGrid->GetBookmarks()) return FGrid->GetBookmarks();
  return FBMList.get();
}

// Changes the type alone. The contents of the old part stay, so a caller moving from one type to
// another clears first.
void TDBGridKvSelection::SetSelectionType(TDBGridKvSelectionType Value) {
  if (FSelectionType == Value) return;
  FSelectionType = Value;
  // Through the selection's own notice, so that an update bracket folds it with the others.
  SelectionChanged();
  if (FGrid) FGrid->InvalidateEditor();
}

bool TDBGridKvSelection::DataCellSelected(Integer DataCol, const TBookmark& Bookmark) {
  switch (FSelectionType) {
    case gstRecordBookmarks:
      return GetRows()->IsRowSelected(Bookmark);
    case gstRectangle:
      return DataCol >= 0 && FRect->DataCellSelected(DataCol, Bookmark);
    case gstColumns: {
      // The index is checked before the column is fetched; one outside the grid's columns is
      // simply not selected.
      if (!FGrid || DataCol < 0 || DataCol >= FGrid->GetColumns()->GetCount()) return false;
      return FColumns->IndexOf(FGrid->GetColumns()->GetColumn(DataCol)) >= 0;
    }
    case gstAll:
      return true;
    default:
      return false;
  }
}

// The type goes to none before the part is emptied, so code run by the part's notice already sees
// no selection, and the column part does not set the type again.
void TDBGridKvSelection::Clear() {
  const TDBGridKvSelectionType Old = FSelectionType;
  FSelectionType = gstNon;
  // Run on both ways out, so the grid gets its permanent editor back even when clearing throws;
  // the exception then goes on to the caller.
  auto ShowEditorAgain = [this] {
    if (FGrid && FGrid->GetOptions().Contains(dgAlwaysShowEditor) && !FGrid->GetFilterEditMode() &&
        !FGrid->GetDestroying())
      FGrid->ShowEditor();
  };
  try {
    switch (Old) {
      case gstRecordBookmarks:
        GetRows()->Clear();
        break;
      case gstRectangle:
        FRect->Clear();
        break;
      case gstColumns:
        FColumns->Clear();
        break;
      case gstAll:
        // Selecting all keeps no list that could report its own clearing, so the notice and the
        // repaint are done here.
        SelectionChanged();
        if (FGrid) FGrid->Invalidate();
        break;
      default:
        break;
    }
  } catch (...) {
    ShowEditorAgain();
    throw;
  }
  ShowEditorAgain();
}

void TDBGridKvSelection::SelectAll() {
  if (FSelectionType == gstAll) return;
  // Empties the part in use, so that its old contents do not linger behind the new type.
  if (FSelectionType != gstNon) Clear();
  FSelectionType = gstAll;
  if (FGrid) FGrid->Invalidate();
  SelectionChanged();
}

void TDBGridKvSelection::Refresh() {
  if (FSelectionType == gstRecordBookmarks) {
    GetRows()->Refresh(true);
  } else if (FSelectionType == gstColumns) {
    // Columns deleted since go first; an emptied part selects nothing.
    FColumns->Refresh();
    if (FColumns->Count() == 0) {
      SetSelectionType(gstNon);
      if (FGrid) FGrid->Invalidate();
    }
  }
}

// Corrects the type after a list was emptied elsewhere. Unlike Refresh, it does not look for
// deleted records or columns, only at the counts.
void TDBGridKvSelection::UpdateState() {
  if ((FSelectionType == gstRecordBookmarks && GetRows()->GetCount() == 0) ||
      (FSelectionType == gstColumns && FColumns->Count() == 0)) {
    SetSelectionType(gstNon);
    if (FGrid) FGrid->Invalidate();
  }
}

// The row list learns the link's state before everything is cleared. Clearing a rectangle compares
// no bookmarks, so it also works when the link has just closed.
void TDBGridKvSelection::LinkActive(bool Value) {
  GetRows()->SetLinkActive(Value);
  Clear();
}

TGridRect TDBGridKvSelection::SelectionToGridRect() {
  switch (FSelectionType) {
    case gstRecordBookmarks:
      return GetRows()->SelectionToGridRect();
    case gstRectangle:
      return FGrid ? FRect->SelectionToGridRect() : NoGridRect;
    case gstColumns:
      return FColumns->SelectionToGridRect();
    case gstAll:
      // Both ends are inclusive, hence the minus one: 6 columns give a right edge of 5.
      return FGrid ? TGridRect{0, 0, FGrid->GetFullColCount() - 1, FGrid->GetFullRowCount() - 1} : NoGridRect;
    default:
      return NoGridRect;
  }
}

void TDBGridKvSelection::Assign(TDBGridKvSelection* Source) { AssignFrom(Source, false); }

void TDBGridKvSelection::AssignAsBaseRef(TDBGridKvSelection* Source) { AssignFrom(Source, true); }

void TDBGridKvSelection::AssignFrom(TDBGridKvSelection* Source, bool AsBaseRef) {
  if (!Source || Source == this) return;
  // Contents of another type are dropped first; with the same type the matching part is
  // overwritten below.
  if (FSelectionType != Source->FSelectionType) Clear();
  switch (Source->FSelectionType) {
    case gstRecordBookmarks:
      if (AsBaseRef)
        GetRows()->AssignAsBaseRef(Source->GetRows());
      else
        GetRows()->Assign(Source->GetRows());
      break;
    case gstRectangle:
      // Which rectangle a selection of references would hold is not settled: none is copied.
      if (!AsBaseRef) FRect->Assign(Source->FRect.get());
      break;
    case gstColumns:
      // The base Clear empties only the list. The class's own would also set the type to none and
      // repaint.
      FColumns->TColumnsKvList::Clear();
      for (Integer I = 0; I < Source->FColumns->Count(); ++I) FColumns->Add(Source->FColumns->GetColumn(I));
      break;
    case gstAll:
      SelectAll();
      break;
    default:
      break;
  }
  // Set last, so that the notice for a changed type finds the copied contents in place.
  SetSelectionType(Source->FSelectionType);
}

// ---- The grid's selection operations --------------------------------------------------------------

void TCustomDBGridKv::ClearSelection() {
  // The bookmarks are cleared even when the type is none; the steps after the type test are for a
  // selection still in force.
  if (FOptions.Contains(dgMultiSelect) && FBookmarks) FBookmarks->Clear();
  FSelecting = false;
  if (FSelection->GetSelectionType() == gstNon) return;
  FSelection->Clear();
  Invalidate();
  InvalidateEditor();
}
