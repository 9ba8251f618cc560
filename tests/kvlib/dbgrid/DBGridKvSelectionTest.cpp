// The data grid's selection: the difference bands and the Shift walk over plain rectangles and
// indexes, then the selection of a grid over the array dataset (rectangles, columns, the kinds'
// rules, the change notice, clearing and copying).

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <vector>

#include "framework/WinApi.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"
#include "tests/kvlib/dbgrid/DBGridKvSelectionTestUtil.h"
#include "tests/kvlib/grids/GridsKvTestUtil.h"

namespace {

using namespace dbgridtest;

// ---- Difference bands -------------------------------------------------------------------------------

TEST(DBGridKvSelectionBands, TheFourBandsOfTwoRectangles) {
  // An empty band is matched by emptiness alone, so its coordinates don't matter. Where the
  // rectangles overlap, left and right take the full height of the rectangle that sticks out, and
  // top and bottom only the columns both share. Moved from (0,0,10,10) to (5,5,15,15), the left
  // band is 5 wide and 10 high, while the top one spans only x 5 to 10. Disjoint rectangles come
  // back whole, the old one in the first slot and the new one in the second.
  const TRect E{};
  struct {
    const char* What;
    TRect O, W;
    std::array<TRect, 4> Bands;  // left, top, right, bottom
  } const Cases[] = {
      {"widened to the right", {0, 0, 10, 10}, {0, 0, 15, 10}, {E, E, TRect{10, 0, 15, 10}, E}},
      {"disjoint", {0, 0, 10, 10}, {20, 0, 30, 10}, {TRect{0, 0, 10, 10}, TRect{20, 0, 30, 10}, E, E}},
      {"shrunk to a corner", {0, 0, 10, 10}, {0, 0, 5, 5}, {E, E, TRect{5, 0, 10, 10}, TRect{0, 5, 5, 10}}},
      {"moved down right",
       {0, 0, 10, 10},
       {5, 5, 15, 15},
       {TRect{0, 0, 5, 10}, TRect{5, 0, 10, 5}, TRect{10, 5, 15, 15}, TRect{5, 10, 10, 15}}},
      {"a cross",
       {0, 4, 10, 6},
       {4, 0, 6, 10},
       {TRect{0, 4, 4, 6}, TRect{4, 0, 6, 4}, TRect{6, 4, 10, 6}, TRect{4, 6, 6, 10}}},
      {"the same", {2, 2, 8, 8}, {2, 2, 8, 8}, {E, E, E, E}},
  };
  for (const auto& C : Cases) {
    std::array<TRect, 4> Bands = SelectionDifferenceBands(C.O, C.W);
    for (size_t I = 0; I < 4; ++I) {
      if (C.Bands[I].IsEmpty())
        EXPECT_TRUE(Bands[I].IsEmpty()) << C.What << " band " << I;
      else
        EXPECT_EQ(Bands[I], C.Bands[I]) << C.What << " band " << I;
    }
  }
}

// Against the pixels: the bands cover every pixel that one rectangle has and the other has not,
// and none that both have.
TEST(DBGridKvSelectionBands, CoverWhatChangedAndNothingThatStayed) {
  // The fixed seed, with plain remainders instead of library distributions, gives the same
  // rectangles on each run, so the round number in a failure message is enough to reproduce it.
  std::mt19937 Rng(77);
  auto RandomRect = [&] {
    // Left and top are 0 to 11 and the sizes 1 to 8, so no rectangle is empty and none reaches
    // past 19. The 22 by 22 scan below therefore sees every pixel of both.
    Integer L = Integer(Rng() % 12), T = Integer(Rng() % 12);
    return TRect{L, T, L + 1 + Integer(Rng() % 8), T + 1 + Integer(Rng() % 8)};
  };
  // Right and bottom are exclusive, as in the bands: a band ending at x = 10 and a rectangle
  // starting at 10 share no pixel.
  auto In = [](const TRect& R, Integer X, Integer Y) { return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom; };
  for (int Round = 0; Round < 2000; ++Round) {
    TRect O = RandomRect(), W = RandomRect();
    std::array<TRect, 4> Bands = SelectionDifferenceBands(O, W);
    for (Integer Y = 0; Y < 22; ++Y)
      for (Integer X = 0; X < 22; ++X) {
        bool Banded = false;
        for (const TRect& B : Bands) Banded = Banded || In(B, X, Y);
        bool InO = In(O, X, Y), InW = In(W, X, Y);
        // The two checks are one-sided on purpose of the rule they test: a changed pixel has to be
        // banded and a shared one must not be. A pixel in neither rectangle is not checked.
        if (InO != InW) {
          ASSERT_TRUE(Banded) << "changed pixel " << X << "," << Y << " round " << Round;
        }
        if (InO && InW) {
          ASSERT_FALSE(Banded) << "unchanged pixel " << X << "," << Y << " round " << Round;
        }
      }
  }
}

// ---- The Shift walk ---------------------------------------------------------------------------------

TEST(DBGridKvSelectionShiftWalk, CaseTable) {
  // A is the anchor, S the column of the last Shift click and N the new one. The walk starts at S.
  // Moving away from the anchor, or across it, it ends on N; shrinking toward the anchor it stops
  // one short, since N itself stays in the range: anchor 2, from 5 to 3, visits 5 and 4. Turn is
  // the anchor when the walk crosses it, otherwise -1.
  struct {
    Integer A, S, N;
    Integer First, Last, Step;
    bool Restore;
    Integer Turn;
  } const Cases[] = {
      {1, 3, 5, 3, 5, 1, false, -1},   // growing past the shift column
      {3, 5, 1, 5, 1, -1, true, 3},    // back over the anchor
      {2, 5, 3, 5, 4, -1, true, -1},   // shrinking toward the anchor
      {5, 3, 1, 3, 1, -1, false, -1},  // growing to the left
      {5, 3, 6, 3, 6, 1, true, 5},     // back over the anchor to the right
      {5, 2, 4, 2, 3, 1, true, -1},    // shrinking from the left
      {4, 4, 1, 4, 1, -1, false, -1},  // from the anchor, leftward
      {4, 4, 6, 4, 6, 1, false, -1},   // from the anchor, rightward
      {2, 5, 5, 5, 5, 1, false, -1},   // the shift column again
  };
  for (const auto& C : Cases) {
    TShiftWalkKv W = ShiftWalkCase(C.A, C.S, C.N);
    EXPECT_EQ((std::vector<Integer>{W.First, W.Last, W.Step, W.Restore, W.Turn}),
              (std::vector<Integer>{C.First, C.Last, C.Step, C.Restore, C.Turn}))
        << C.A << " " << C.S << " " << C.N;
  }
}

// Clicks (c), Ctrl+clicks (x) and Shift+clicks (s) over seven columns, with the columns then
// selected.
struct TWalkCase {
  // Serves as the failure message in both tests that run the table.
  const char* What;
  std::vector<std::pair<char, Integer>> Steps;
  // Hidden before the first step, and so for the whole case.
  std::set<Integer> Hidden;
  std::set<Integer> Expected;
};

// Shared by the walk over plain indexes and by the grid's column selection, so both have to give
// the same answer. In "from a column just deselected", 1 to 5 are selected, Ctrl takes 3 out and
// makes it the anchor, and Shift to 5 then carries the anchor's deselected state over 4 and 5,
// which leaves 1 and 2.
const TWalkCase WalkCases[] = {
    {"shift 5 then back to 3", {{'c', 2}, {'s', 5}, {'s', 3}}, {}, {2, 3}},
    {"then on to 0", {{'c', 2}, {'s', 5}, {'s', 3}, {'s', 0}}, {}, {0, 1, 2}},
    {"from a column just deselected", {{'c', 1}, {'s', 5}, {'x', 3}, {'s', 5}}, {}, {1, 2}},
    {"a hidden column is never added", {{'c', 1}, {'s', 5}}, {3}, {1, 2, 4, 5}},
    {"over the anchor and back", {{'c', 3}, {'s', 6}, {'s', 1}, {'s', 4}}, {}, {3, 4}},
    {"a column selected before the extension stays", {{'c', 4}, {'x', 2}, {'s', 5}, {'s', 2}}, {}, {2, 4}},
    {"Shift alone starts at the column", {{'s', 4}}, {}, {4}},
};

TEST(DBGridKvSelectionShiftWalk, ColumnsOverPlainIndexes) {
  for (const TWalkCase& C : WalkCases) {
    // Listed is the selection itself. Changed marks the columns the current extension altered,
    // which is what lets a shrinking walk leave alone a column that was selected before it: with 2
    // and 4 listed and anchor 2, Shift to 5 alters only 3 and 5, so going back to 2 removes those
    // and keeps 4.
    std::vector<bool> Listed(7), Changed(7), Visible(7, true);
    for (Integer H : C.Hidden) Visible[size_t(H)] = false;
    Integer Anchor = -1, Shift = -1;
    for (auto [Kind, N] : C.Steps) {
      // Without an anchor a Shift click falls through to the code below and selects its column
      // like a first click, which also sets the anchor for the next one.
      if (Kind == 's' && Anchor >= 0) {
        // The walk needs the previous shift column to know what to undo, so Shift may move to N
        // only after the call.
        ShiftSelectWalk(Anchor, Shift, N, Listed, Changed, Visible);
        Shift = N;
        continue;
      }
      // Only a plain click drops the other columns; Ctrl keeps them and flips its own.
      if (Kind == 'c') Listed.assign(7, false);
      Listed[size_t(N)] = Kind == 'x' ? !Listed[size_t(N)] : true;
      // A new anchor starts a new extension. Marks left from the previous one would let a later
      // shrinking walk undo columns that are now settled.
      Changed.assign(7, false);
      Anchor = Shift = N;
    }
    std::set<Integer> Got;
    for (Integer I = 0; I < 7; ++I)
      if (Listed[size_t(I)]) Got.insert(I);
    EXPECT_EQ(Got, C.Expected) << C.What;
  }
}

// ---- The grid's selection -----------------------------------------------------------------------------

TEST(DBGridKvSelection, ColumnClicksCtrlAndShiftAsOverIndexes) {
  // The same steps through the real columns; each case gets a fresh grid, as the hidden columns
  // and the anchor would otherwise carry over.
  for (const TWalkCase& C : WalkCases) {
    TSelectionFixture F(3, 7);
    for (Integer H : C.Hidden) F.Column(H)->SetVisible(false);
    TDBGridKvSelectionCols* Cols = F.Sel()->GetColumns();
    for (auto [Kind, N] : C.Steps) {
      if (Kind == 'c') Cols->Select(F.Column(N), false);
      if (Kind == 'x') Cols->InvertSelect(F.Column(N));
      if (Kind == 's') Cols->SelectShift(F.Column(N));
    }
    EXPECT_EQ(F.SelectedColumns(), C.Expected) << C.What;
    EXPECT_EQ(F.Sel()->GetSelectionType(), C.Expected.empty() ? gstNon : gstColumns) << C.What;
    // The list is kept by column index, not by the order of the clicks: after a click on 4 and a
    // Ctrl+click on 2, column 2 comes first.
    for (Integer I = 0; I + 1 < Cols->Count(); ++I)
      EXPECT_LT(Cols->GetColumnKv(I)->GetIndex(), Cols->GetColumnKv(I + 1)->GetIndex()) << C.What << ": collection order";
  }
}

TEST(DBGridKvSelection, OneCellIsNoSelectionAndShiftMakesARectangle) {
  TSelectionFixture F(6);
  TDBGridKvSelectionRect* Rect = F.Sel()->GetRect();
  // This only sets the anchor. Anchor and current corner are the same cell, which counts as no
  // selection, so the cell itself isn't reported as selected either.
  Rect->Select(1, F.Mark(2), false);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstNon);
  EXPECT_FALSE(F.Grid->IsDataCellSelected(1, F.Mark(2)));
  // Extended upward and to the right: the corners come out ordered.
  Rect->Select(2, F.Mark(4), true);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstRectangle);
  TBookmark Top, Bottom;
  Rect->GetTopRow(Top);
  Rect->GetBottomRow(Bottom);
  EXPECT_EQ(F.DS->CompareBookmarks(Top, F.Mark(2)), 0);
  EXPECT_EQ(F.DS->CompareBookmarks(Bottom, F.Mark(4)), 0);
  EXPECT_EQ(Rect->GetLeftCol(), 1);
  EXPECT_EQ(Rect->GetRightCol(), 2);
  // Both corners, a cell between them, then one step outside on each side: columns 0 and 3,
  // records 1 and 5. Column -1 is no data column and stays outside a rectangle.
  struct {
    Integer Col, Id;
    bool Selected;
  } const Cells[] = {{1, 2, true}, {2, 4, true}, {1, 3, true}, {0, 3, false}, {3, 3, false},
                     {1, 1, false}, {2, 5, false}, {-1, 3, false}};
  for (const auto& C : Cells)
    EXPECT_EQ(F.Grid->IsDataCellSelected(C.Col, F.Mark(C.Id)), C.Selected) << C.Col << " " << C.Id;
  // In grid cells, over the buffered rows.
  Integer Offset = F.Grid->GetTopDataOffset();
  // Record 2 is the second buffered row, hence Offset + 1, and record 4 lies two rows further
  // down.
  EXPECT_EQ(F.Sel()->SelectionToGridRect(), MakeGridRect(F.Grid->DataColToGridCol(1), Offset + 1,
                                                          F.Grid->DataColToGridCol(2), Offset + 3));
  // Back to the anchor's cell: nothing is selected again.
  Rect->Select(1, F.Mark(2), true);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstNon);
}

// Over the table's view rows the rectangle's rows come from instant read; the table stays put.
TEST(DBGridKvSelection, ARectangleOverAnInMemoryTable) {
  TTableGridFixture F(40);
  ASSERT_TRUE(F.Grid->IsMemTableDataSet());
  TDBGridKvSelectionRect* Rect = F.Grid->GetSelection()->GetRect();
  TBookmark Second = F.Mark(2), Fifth = F.Mark(5), Far = F.Mark(35);
  // The anchor is the lower right corner and the extension goes up and to the left, so both the
  // rows and the columns have to be put in order.
  Rect->Select(2, Fifth, false);
  Rect->Select(0, Second, true);
  F.Table->First();
  const Integer Offset = F.Grid->GetTopDataOffset();
  EXPECT_EQ(F.Grid->GetSelection()->SelectionToGridRect(),
            MakeGridRect(F.Grid->DataColToGridCol(0), Offset + 1, F.Grid->DataColToGridCol(2), Offset + 4));
  EXPECT_FALSE(F.Grid->IsDataCellSelected(1, F.Table->GetBookmark()));  // the first row
  EXPECT_TRUE(F.Grid->IsDataCellSelected(1, Second));
  // Working out the rectangle's rows must not move the table's own position, or painting a
  // selection would scroll the data.
  EXPECT_EQ(F.Table->GetRecNo(), 1);
  // A corner out of view still has its view row.
  Rect->Select(2, Far, true);
  F.Table->First();
  TGridRect R = F.Grid->GetSelection()->SelectionToGridRect();
  EXPECT_EQ(R.Top, Offset + 4);
  EXPECT_EQ(R.Bottom, Offset + 34);
}

// Grouped, the grid's rows are the group tree's: the rectangle's corners stand on their records'
// rows there, in the order the groups show them.
TEST(DBGridKvSelection, ARectangleOverGroupedRowsTakesTheGroupedRows) {
  // Records 0 and 2 share key A, 1 and 3 key B, so the grouped order differs from the table's.
  dbgridgrouptest::TGroupFixture F({{L"A"}, {L"B"}, {L"A"}, {L"B"}});
  F.Groups()->SetDefaultStateExpanded(true);
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  ASSERT_EQ(F.Flat(), (std::vector<String>{L"G A", L"R0", L"R2", L"G B", L"R1", L"R3"}));
  auto Mark = [&](Integer Row) {
    F.Go(Row);
    return F.Table->GetBookmark();
  };
  // These two records are neighbours in the table, but stand at rows 2 and 5 of the grouped list.
  // The rectangle therefore also spans the header of group B and record 1, giving Offset + 2 to
  // Offset + 5.
  const TBookmark Third = Mark(2), Fourth = Mark(3);
  TDBGridKvSelectionRect* Rect = F.Grid->GetSelection()->GetRect();
  Rect->Select(0, Third, false);
  Rect->Select(1, Fourth, true);
  const Integer Offset = F.Grid->GetTopDataOffset();
  EXPECT_EQ(F.Grid->GetSelection()->SelectionToGridRect(),
            MakeGridRect(F.Grid->DataColToGridCol(0), Offset + 2, F.Grid->DataColToGridCol(1), Offset + 5));
}

TEST(DBGridKvSelection, TheRectanglesCornersNeedAnActiveDataSet) {
  // Each entry pairs a call with the exact message expected. The grid rectangle has no message of
  // its own here: it fails with the one of GetLeftCol.
  struct {
    const char* What;
    std::function<void(TDBGridKvSelectionRect*)> Call;
    const wchar_t* Message;
  } const Cases[] = {
      {"top", [](auto* R) { TBookmark B; R->GetTopRow(B); }, L"Error in TDBGridKvSelectionRect.GetTopRow"},
      {"bottom", [](auto* R) { TBookmark B; R->GetBottomRow(B); }, L"Error in TDBGridKvSelectionRect.GetBottomRow"},
      {"left", [](auto* R) { R->GetLeftCol(); }, L"Error in TDBGridKvSelectionRect.GetLeftCol"},
      {"right", [](auto* R) { R->GetRightCol(); }, L"Error in TDBGridKvSelectionRect.GetRightCol"},
      {"cell", [](auto* R) { R->DataCellSelected(0, TBookmark()); },
       L"Error in function TDBGridKvSelectionRect.CellSelected"},
      {"grid rectangle", [](auto* R) { R->SelectionToGridRect(); }, L"Error in TDBGridKvSelectionRect.GetLeftCol"},
  };
  // The link can be inactive in two ways: with a source whose dataset is closed, or with no source
  // at all. Both must raise the same messages.
  for (bool Connected : {false, true}) {
    TSelectionFixture F;
    // Taken, like the anchor below, while the dataset is still open.
    TBookmark Second = F.Mark(2);
    F.Sel()->GetRect()->Select(1, Second, false);
    if (Connected)
      F.DS->Close();  // the source stays, its link goes inactive
    else
      F.Grid->SetDataSource(nullptr);
    for (const auto& C : Cases)
      EXPECT_EQ(CaughtMessage([&] { C.Call(F.Sel()->GetRect()); }), C.Message) << C.What << " " << Connected;
    // A refused call leaves the stored anchor alone; only reading the corners depends on the
    // dataset.
    EXPECT_EQ(F.Sel()->GetRect()->GetAnchor().Col, 1) << "nothing is lost";
  }
}

TEST(DBGridKvSelection, NoticesInsideAnUpdateBracketAreFoldedIntoOne) {
  TSelectionFixture F(3, 7);
  TDBGridKvSelectionCols* Cols = F.Sel()->GetColumns();
  // Brackets nest, and only the outermost EndUpdate sends the notice. Inside, the list goes from 1
  // to 1, 3 and 5; inverting 5 removes it and makes it the anchor, so the Shift click on 4
  // deselects toward 4 and leaves 1 and 3.
  F.Sel()->BeginUpdate();
  F.Sel()->BeginUpdate();
  Cols->Select(F.Column(1), false);  // also a change of kind
  Cols->AddSorted(F.Column(5));
  Cols->AddSorted(F.Column(3));
  Cols->InvertSelect(F.Column(5));
  Cols->SelectShift(F.Column(4));
  F.Sel()->EndUpdate();
  EXPECT_EQ(F.Notices, 0);
  F.Sel()->EndUpdate();
  EXPECT_EQ(F.Notices, 1);
  EXPECT_EQ(F.SelectedColumns(), (std::set<Integer>{1, 3}));  // Shift from a deselected column deselects
  EXPECT_FALSE(F.Sel()->Updating());
  // An end without a beginning changes nothing.
  F.Sel()->EndUpdate();
  EXPECT_EQ(F.Notices, 1);
}

TEST(DBGridKvSelection, InsertingAColumnInTheMiddleNotifiesAsAppendingDoes) {
  TSelectionFixture F(3, 7);
  TDBGridKvSelectionCols* Cols = F.Sel()->GetColumns();
  Cols->Select(F.Column(1), true);
  Cols->AddSorted(F.Column(4));
  // With 1 and 4 listed, 6 goes to the end and 2 between them. Each must give exactly one notice,
  // so the counter is reset before each insertion.
  for (Integer Index : {6, 2}) {
    F.Notices = 0;
    Cols->AddSorted(F.Column(Index));
    EXPECT_EQ(F.Notices, 1) << Index;
  }
  std::vector<Integer> Order;
  for (Integer I = 0; I < Cols->Count(); ++I) Order.push_back(Cols->GetColumnKv(I)->GetIndex());
  EXPECT_EQ(Order, (std::vector<Integer>{1, 2, 4, 6}));
}

TEST(DBGridKvSelection, GridRectangleOfEachKind) {
  TSelectionFixture F(3, 7);
  F.Grid->SetFooterRowCount(1);
  F.Grid->LayoutChanged();
  // Read after the footer has been laid out, since the expected rectangles run to the last row of
  // that layout.
  const Integer LastCol = F.Grid->GetFullColCount() - 1, LastRow = F.Grid->GetFullRowCount() - 1;
  EXPECT_EQ(F.Sel()->SelectionToGridRect(), MakeGridRect(-1, -1, -1, -1));
  F.Sel()->SelectAll();
  EXPECT_EQ(F.Sel()->SelectionToGridRect(), MakeGridRect(0, 0, LastCol, LastRow));
  F.Sel()->GetColumns()->Select(F.Column(4), false);
  // Added in reverse order and with a gap. The result is the bounding rectangle from 2 to 4, so it
  // also covers column 3, which is not selected.
  F.Sel()->GetColumns()->AddSorted(F.Column(2));
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstColumns);
  EXPECT_EQ(F.Sel()->SelectionToGridRect(), MakeGridRect(F.Grid->DataColToGridCol(2), 0, F.Grid->DataColToGridCol(4), LastRow));
  F.Sel()->Clear();
  EXPECT_EQ(F.Sel()->SelectionToGridRect(), MakeGridRect(-1, -1, -1, -1));
}

TEST(DBGridKvSelection, EveryCellOfEachKind) {
  TSelectionFixture F(4);
  TBookmark Second = F.Mark(2), Third = F.Mark(3);
  struct {
    TDBGridKvSelectionType Kind;
    // The four probes tell the kinds apart: records take every column of record 2, even -1, but
    // not record 3; columns and the rectangle take column 1 in both records and nothing at -1.
    std::vector<bool> Expected;  // (0, 2), (1, 2), (1, 3), (-1, 2)
  } const Cases[] = {
      {gstNon, {false, false, false, false}},
      {gstAll, {true, true, true, true}},
      {gstRecordBookmarks, {true, true, false, true}},
      {gstColumns, {false, true, true, false}},
      {gstRectangle, {false, true, true, false}},
  };
  for (const auto& C : Cases) {
    F.Sel()->Clear();
    if (C.Kind == gstAll) F.Sel()->SelectAll();
    if (C.Kind == gstRecordBookmarks) F.Grid->GetSelectedRows()->AppendBookmark(Second);
    if (C.Kind == gstColumns) F.Sel()->GetColumns()->Select(F.Column(1), false);
    if (C.Kind == gstRectangle) {
      F.Sel()->GetRect()->Select(1, Second, false);
      // The second corner is needed, as a rectangle of a single cell would leave the kind at none.
      F.Sel()->GetRect()->Select(1, Third, true);
    }
    ASSERT_EQ(F.Sel()->GetSelectionType(), C.Kind);
    std::vector<bool> Got{F.Sel()->DataCellSelected(0, Second), F.Sel()->DataCellSelected(1, Second),
                          F.Sel()->DataCellSelected(1, Third), F.Sel()->DataCellSelected(-1, Second)};
    EXPECT_EQ(Got, C.Expected) << Integer(C.Kind);
  }
}

TEST(DBGridKvSelection, ClearingShowsTheEditorAgainOutsideFilterEditing) {
  for (bool FilterEditing : {false, true}) {
    TSelectionFixture F;
    F.Grid->SetOptions(F.Grid->GetOptions() + TDBGridOptions{dgAlwaysShowEditor});
    F.Sel()->SelectAll();
    // The editor is closed by hand, so if it is open after Clear, it was Clear that showed it.
    F.Grid->SetEditorMode(false);
    F.Grid->FilterEditMode() = FilterEditing;
    F.Sel()->Clear();
    EXPECT_EQ(F.Grid->GetEditorMode(), !FilterEditing) << FilterEditing;
    // Put back before the fixture goes, so the grid is not torn down in filter editing.
    F.Grid->FilterEditMode() = false;
  }
  // Also when clearing raises: a listener of the removed rows fails.
  TSelectionFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() + TDBGridOptions{dgAlwaysShowEditor});
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(2));
  // Clearing removes the selected record, which calls this listener in the middle of the work. The
  // exception has to reach the caller, and the editor still has to come back.
  F.Grid->SetOnSelectedRowsItemChanged([](TCustomDBGridKv*, const TBookmark&, TListNotification Action) {
    if (Action == lnDeleted) throw Exception(L"listener failed");
  });
  F.Grid->SetEditorMode(false);
  EXPECT_EQ(CaughtMessage([&] { F.Sel()->Clear(); }), L"listener failed");
  EXPECT_TRUE(F.Grid->GetEditorMode());
  // Taken off so that it can't throw again while the fixture is being torn down.
  F.Grid->SetOnSelectedRowsItemChanged({});
}

TEST(DBGridKvSelection, ADeletedColumnLeavesTheListTheAnchorAndTheShiftColumn) {
  TSelectionFixture F(3, 7);
  TDBGridKvSelectionCols* Cols = F.Sel()->GetColumns();
  Cols->Select(F.Column(2), false);
  Cols->SelectShift(F.Column(4));
  ASSERT_EQ(F.SelectedColumns(), (std::set<Integer>{2, 3, 4}));
  // Deleting the higher index first keeps the anchor at index 2. Once that is gone too, the former
  // column 3 moves down to index 2, which is why the list is then {2}.
  F.Columns()->Delete(4);  // the shift column
  F.Columns()->Delete(2);  // the anchor
  F.Sel()->Refresh();
  EXPECT_EQ(F.SelectedColumns(), (std::set<Integer>{2}));  // the former column 3
  EXPECT_EQ(Cols->GetAnchor(), nullptr);
  EXPECT_EQ(Cols->GetShiftCol(), nullptr);
  // Of the columns the Shift click added, 3 and 4, only the former 3 is left.
  EXPECT_EQ(Cols->GetShiftSelectedCols()->Count(), 1);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstColumns);
  // A Shift click without an anchor starts at the clicked column.
  Cols->SelectShift(F.Column(0));
  EXPECT_EQ(F.SelectedColumns(), (std::set<Integer>{0, 2}));
  // Once no listed column is left the selection is none.
  F.Columns()->Clear();
  F.Sel()->Refresh();
  EXPECT_EQ(Cols->Count(), 0);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstNon);
}

// Columns freed and others made in their place (their memory perhaps) are never taken for them.
TEST(DBGridKvSelection, ColumnsMadeAfterOthersWereFreedAreNotSelected) {
  TSelectionFixture F(3, 7);
  TDBGridKvSelectionCols* Cols = F.Sel()->GetColumns();
  Cols->Select(F.Column(1), false);
  Cols->SelectShift(F.Column(3));
  // The bracket holds back the layout until the new columns exist, so old and new are swapped
  // before the grid reacts. Unlike the test above, nothing calls Refresh: the freed columns have
  // to leave the list, the anchor and the shift column by themselves.
  F.Columns()->BeginUpdate();
  F.Columns()->Clear();
  for (Integer I = 0; I < 7; ++I) F.Columns()->Add()->SetFieldName(L"ID");
  F.Columns()->EndUpdate();
  EXPECT_EQ(Cols->Count(), 0);
  EXPECT_EQ(Cols->GetAnchor(), nullptr);
  EXPECT_EQ(Cols->GetShiftCol(), nullptr);
  EXPECT_EQ(Cols->GetShiftSelectedCols()->Count(), 0);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstNon) << "the layout found the column selection empty";
  for (Integer I = 0; I < 7; ++I) EXPECT_FALSE(F.Sel()->DataCellSelected(I, F.Mark(1))) << I;
}

TEST(DBGridKvSelection, KindsFollowTheOptionsAndTheAllowedSet) {
  const TDBGridKvAllowedSelections Every{gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
  struct {
    bool Multi, RowSelect;
    TDBGridKvAllowedSelections Allowed;
    // Without multi-select only "none" remains, whatever is allowed. Row select rules out the
    // rectangle alone, and the allowed set then narrows what the options permit.
    std::vector<bool> Expected;  // records, rectangle, columns, all, none
  } const Cases[] = {
      {false, false, Every, {false, false, false, false, true}},
      {true, false, Every, {true, true, true, true, true}},
      {true, true, Every, {true, false, false, true, true}},
      {true, false, {gstColumns}, {false, false, true, false, true}},
      {true, false, {}, {false, false, false, false, true}},
  };
  for (const auto& C : Cases) {
    TSelectionFixture F;
    TDBGridOptions Options = F.Grid->GetOptions() - TDBGridOptions{dgMultiSelect, dgRowSelect};
    if (C.Multi) Options << dgMultiSelect;
    if (C.RowSelect) Options << dgRowSelect;
    F.Grid->SetOptions(Options);
    F.Grid->SetAllowedSelections(C.Allowed);
    std::vector<bool> Got;
    // A kind counts only if both questions are answered with yes; the table holds the joint
    // answer.
    for (auto Kind : {gstRecordBookmarks, gstRectangle, gstColumns, gstAll, gstNon})
      Got.push_back(F.Grid->SelectionTypeAllowed(Kind) && F.Grid->CanSelectType(Kind));
    EXPECT_EQ(Got, C.Expected) << C.Multi << C.RowSelect;
  }
  // Taking the kind in force out of the allowed set clears it; another kind stays.
  TSelectionFixture F;
  F.Sel()->SelectAll();
  F.Grid->SetAllowedSelections(Every - TDBGridKvAllowedSelections{gstColumns});
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstAll);
  F.Grid->SetAllowedSelections(Every - TDBGridKvAllowedSelections{gstAll});
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstNon);
}

TEST(DBGridKvSelection, RefreshDropsRecordsTheDataSetNoLongerHas) {
  TSelectionFixture F(4);
  TBookmarkListKv* Rows = F.Grid->GetSelectedRows();
  // One of the two is deleted at a time: the kind must stay while a selected record is left and
  // fall back to none with the last one.
  for (Integer Id : {1, 3}) Rows->AppendBookmark(F.Mark(Id));
  F.Go(3);
  F.DS->Delete();
  F.Sel()->Refresh();
  ASSERT_EQ(Rows->GetCount(), 1);
  EXPECT_EQ(F.DS->CompareBookmarks(Rows->GetItem(0), F.Mark(1)), 0);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstRecordBookmarks);
  F.Go(1);
  F.DS->Delete();
  F.Sel()->Refresh();
  EXPECT_EQ(Rows->GetCount(), 0);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstNon);
}

// Over the in-memory table the selected rows are refreshed only when its view events say records
// may have gone or moved: a jump over a full selection does not walk the list. A record deleted
// while the grid does not hear the table shows whether a change walked it.
TEST(DBGridKvSelection, RowsOverAnInMemoryTableFollowItsViewEvents) {
  const Integer Count = 60;
  TTableGridFixture F(Count);
  // Without the in-memory table's view events the steps below would test a different path.
  ASSERT_TRUE(F.Grid->HasIntMemTable());
  TBookmarkListKv* Rows = F.Grid->GetSelectedRows();
  Rows->SelectAll();
  ASSERT_EQ(Rows->GetCount(), Count);
  auto Delete = [&](Integer Id) {
    F.Table->Locate(L"ID", Id, {});
    F.Table->Delete();
  };
  // The steps build on each other. Record 2 goes unheard, so the list keeps all 60 entries, one of
  // them dead. The two heard deletions then make the list be walked, which drops 2 along with 3
  // and 40 and leaves 57. The later jump changes nothing, and the re-sort turns the list's order
  // round.
  const struct {
    const char* Step;
    std::function<void()> Act;
    Integer Rows;
    std::vector<Integer> FirstIds;  // the list's first records, in its order (0: a record gone)
  } Steps[] = {
      {"a record deleted unheard, then jumps",
       [&] {
         F.Table->UnregisterEventReceiver(F.Grid);
         Delete(2);
         F.Table->RegisterEventReceiver(F.Grid);
         F.Table->SetRecNo(50);
         F.Table->SetRecNo(5);
       },
       Count, {1, 0, 3, 4}},
      {"records deleted through the table", [&] { Delete(3); Delete(40); }, Count - 3, {1, 4, 5, 6}},
      {"a jump after them", [&] { F.Table->SetRecNo(30); }, Count - 3, {1, 4, 5, 6}},
      {"a re-sort", [&] { F.Table->SetSortOrder(L"ID DESC"); }, Count - 3, {60, 59, 58, 57}},
  };
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Step);
    S.Act();
    ASSERT_EQ(Rows->GetCount(), S.Rows);
    std::vector<Integer> Ids;
    // Reading the ids moves the table's cursor; with the controls disabled the grid doesn't follow
    // these moves.
    F.Table->DisableControls();
    for (Integer I = 0; I < 4; ++I) {
      TBookmark B = Rows->GetItem(I);
      // An entry whose record is gone can't be visited, so it is noted as 0 to keep its place in
      // the comparison.
      if (!F.Table->BookmarkValid(B)) {
        Ids.push_back(0);
        continue;
      }
      F.Table->GotoBookmark(B);
      Ids.push_back(F.Table->FieldByName(L"ID")->GetAsInteger());
    }
    F.Table->EnableControls();
    EXPECT_EQ(Ids, S.FirstIds);
    // Every record still there is in the list in the table's order.
    for (Integer I = 1; I < Rows->GetCount(); ++I) {
      TBookmark A = Rows->GetItem(I - 1), B = Rows->GetItem(I);
      if (F.Table->BookmarkValid(A) && F.Table->BookmarkValid(B)) {
        EXPECT_LT(F.Table->CompareBookmarks(A, B), 0) << I;
      }
    }
  }
}

// The grid's selection kept in a selection without a grid and put back, kind by kind.
TEST(DBGridKvSelection, AssignKeepsAndRestoresEachKind) {
  TSelectionFixture F(4, 7);
  TDBGridKvSelection Saved(nullptr);
  // Clearing between the two copies makes sure that what the grid shows afterwards came from
  // Saved. It also proves that Saved holds its own data, as it must survive the grid's clearing.
  auto RoundTrip = [&] {
    Saved.Assign(F.Sel());
    F.Sel()->Clear();
    F.Sel()->Assign(&Saved);
  };
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(2));
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(4));
  RoundTrip();
  EXPECT_EQ(Saved.GetSelectionType(), gstRecordBookmarks);
  EXPECT_NE(Saved.GetRows(), F.Grid->GetSelectedRows());
  EXPECT_EQ(Saved.GetRows()->GetCount(), 2);
  EXPECT_EQ(Saved.SelectionToGridRect(), MakeGridRect(-1, -1, -1, -1));
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstRecordBookmarks);
  ASSERT_EQ(F.Grid->GetSelectedRows()->GetCount(), 2);
  EXPECT_EQ(F.DS->CompareBookmarks(F.Grid->GetSelectedRows()->GetItem(1), F.Mark(4)), 0);

  F.Sel()->GetRect()->Select(1, F.Mark(1), false);
  F.Sel()->GetRect()->Select(3, F.Mark(2), true);
  RoundTrip();
  EXPECT_EQ(Saved.GetRows()->GetCount(), 0) << "the records went with their kind";
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstRectangle);
  EXPECT_EQ(F.Sel()->GetRect()->GetLeftCol(), 1);
  EXPECT_EQ(F.Sel()->GetRect()->GetRightCol(), 3);
  // As references a rectangle sets the kind only.
  F.Sel()->Clear();
  // The kind arrives without the corners: the anchor is still at -1, as Clear left it.
  F.Sel()->AssignAsBaseRef(&Saved);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstRectangle);
  EXPECT_EQ(F.Sel()->GetRect()->GetAnchor().Col, -1);

  F.Sel()->GetColumns()->Select(F.Column(5), false);
  F.Sel()->GetColumns()->AddSorted(F.Column(0));
  RoundTrip();
  EXPECT_EQ(Saved.GetRect()->GetAnchor().Col, -1) << "the rectangle went with its kind";
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstColumns);
  EXPECT_EQ(F.SelectedColumns(), (std::set<Integer>{0, 5}));

  F.Sel()->SelectAll();
  RoundTrip();
  EXPECT_EQ(Saved.GetColumns()->Count(), 0);
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstAll);
}

TEST(DBGridKvSelection, ClosingTheLinkForgetsTheRecords) {
  TSelectionFixture F;
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(2));
  ASSERT_EQ(F.Sel()->GetSelectionType(), gstRecordBookmarks);
  // Called directly while the dataset stays open, so the loss of the records comes from this
  // notice alone.
  F.Sel()->LinkActive(false);
  EXPECT_EQ(F.Grid->GetSelectedRows()->GetCount(), 0);
  EXPECT_FALSE(F.Grid->GetSelectedRows()->GetLinkActive());
  EXPECT_EQ(F.Sel()->GetSelectionType(), gstNon);
}

TEST(DBGridKvSelection, ASelectionWithoutAGridKeepsToItsOwnList) {
  TSelectionFixture F(3, 7);
  TDBGridKvSelection Own(nullptr);
  // Without a grid, selecting columns or a rectangle has no effect, so the count and the kind stay
  // as they were. Only the kinds that need no grid, such as "all", take hold.
  Own.GetColumns()->Select(F.Column(1), false);
  Own.GetColumns()->SelectShift(F.Column(3));
  Own.GetRect()->Select(0, F.Mark(1), false);
  EXPECT_EQ(Own.GetColumns()->Count(), 0);
  EXPECT_EQ(Own.GetSelectionType(), gstNon);
  Own.SelectAll();
  EXPECT_TRUE(Own.DataCellSelected(2, F.Mark(2)));
  EXPECT_EQ(Own.SelectionToGridRect(), MakeGridRect(-1, -1, -1, -1));
  Own.Clear();
  // Setting the kind by hand fills no list, so a column selection with no columns in it selects no
  // cell.
  Own.SetSelectionType(gstColumns);
  EXPECT_FALSE(Own.DataCellSelected(1, F.Mark(2)));
  EXPECT_EQ(F.Notices, 0) << "the grid hears nothing of it";
}

// A corner moved by one column repaints that column's cells of the rectangle's rows, not the grid.
TEST(DBGridKvSelection, MovingACornerRepaintsOnlyTheBand) {
  TSelectionFixture F(6, 5);
  // Windows keeps an update region only for a visible window, so the form has to be shown first.
  ctltest::ShowSettled(F.Form.Form);
  HWND Wnd = F.Grid->GetHandle();
  TDBGridKvSelectionRect* Rect = F.Sel()->GetRect();
  TBookmark Second = F.Mark(2), Fourth = F.Mark(4);
  Rect->Select(1, Second, false);
  Rect->Select(2, Fourth, true);
  // Paints what the first two selections invalidated. The update region is then empty, and what
  // GetUpdateRect finds later comes from the last move alone.
  UpdateWindow(Wnd);
  Rect->Select(3, Fourth, true);
  RECT Update{};
  ASSERT_TRUE(GetUpdateRect(Wnd, &Update, FALSE));
  Integer Offset = F.Grid->GetTopDataOffset(), Col = F.Grid->DataColToGridCol(3);
  TRect Band;
  // The rectangle grows from columns 1 to 2 to columns 1 to 3 over records 2 to 4, so the band is
  // column 3 on rows Offset + 1 to Offset + 3.
  F.Grid->BoxRect(MakeGridRect(Col, Offset + 1, Col, Offset + 3), Band);
  EXPECT_EQ(TRect(Update.left, Update.top, Update.right, Update.bottom), Band);
}

// Under the default look (the theme's selected list item) a theme that draws nothing for that
// item must not leave the selection unseen: the selected rows' data cells stand apart from the
// others' (the classic look stands in where the theme fails).
TEST(DBGridKvSelection, SelectedRowsShowUnderTheDefaultLook) {
  for (bool RowSelect : {false, true}) {
    SCOPED_TRACE(RowSelect ? "row select" : "cell select");
    TSelectionFixture F(6);
    F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
    if (RowSelect) F.Grid->SetOptions(F.Grid->GetOptions() << dgRowSelect);
    // The themed style can only be expected where themes are on; the colour checks below hold
    // either way.
    if (ThemesEnabledVistaKv()) {
      EXPECT_EQ(F.Grid->GetSelectionDrawParams()->GetActualSelectionStyle(), gsdsListViewThemedKv);
    }
    ctltest::ShowSettled(F.Form.Form);
    F.Grid->SetFocus();
    ctltest::Pump();
    // The order matters: going to 3 first and 2 last leaves 2 as the current record with both
    // selected.
    for (Integer Id : {3, 2}) {
      F.Go(Id);
      F.Rows()->SetCurrentRowSelected(true);
    }
    // Record 2 is current; 3 is selected; 5 is neither.
    F.Grid->SetSelectedIndex(1);
    gridtest::TGridBitmap Painted(F.Grid);
    auto Sample = [&](Integer Id) {
      // Record Id stands on row Offset + Id - 1. The sample is taken 4 pixels inside the right
      // edge at half height, clear of the cell's border lines.
      const TRect R = F.Grid->CellRect(F.Grid->DataColToGridCol(1), F.Grid->GetTopDataOffset() + Id - 1);
      return Painted.At(R.Right - 4, (R.Top + R.Bottom) / 2);
    };
    // Record 5 is neither current nor selected, so its colour is the background the other two have
    // to differ from.
    const COLORREF Plain = Sample(5);
    EXPECT_NE(Sample(2), Plain) << "the current row";
    EXPECT_NE(Sample(3), Plain) << "a selected row";
  }
}

}  // namespace
