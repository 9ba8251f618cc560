// The tree view of an in-memory table in the data grid: the elements of a row, the area's width,
// the expand button click and centring the current row.

#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTreeTestUtil.h"

namespace {

using namespace dbgridtreetest;
// Stands in the expected lists for a level where nothing is drawn, for instance under an ancestor
// with no next sibling.
constexpr Integer Fill = TreeElementFillKv;

TEST(DBGridKvTreeView, TheElementsOfARowFollowItsNode) {
  struct TCase {
    const char* What;
    // Read the facts as level, then per ancestor from the top down whether it has a next sibling,
    // then the node's own next sibling, previous sibling, children and expanded state. In the
    // first case {false, true} makes the grandparent's column Fill and the parent's 13, and the
    // node, the last of its siblings, ends the row with 11.
    TDBGridKvTreeRowFacts Facts;
    bool Lines, Continuation;
    // One code per level, so the list is as long as the level, and the last code is the node's own
    // element.
    std::vector<Integer> Codes;
  } const Cases[] = {
      {"level 3, parent with a next sibling, grandparent without", {3, {false, true}, false, true, false, false},
       true, false, {Fill, 13, 11}},
      {"a top node between two with children open", {1, {}, true, true, true, true}, true, false, {0}},
      {"the same closed", {1, {}, true, true, true, false}, true, false, {5}},
      {"a first top node with a next one", {1, {}, true, false, true, true}, true, false, {2}},
      {"the last top node", {1, {}, false, true, true, true}, true, false, {1}},
      {"the only top node", {1, {}, false, false, true, false}, true, false, {8}},
      {"a deeper node with a next sibling, open", {2, {true}, true, false, true, true}, true, false, {13, 0}},
      {"a top leaf alone", {1, {}, false, false, false, false}, true, false, {14}},
      {"a top leaf first of several", {1, {}, true, false, false, false}, true, false, {12}},
      {"a deeper leaf with a next sibling", {2, {false}, true, true, false, false}, true, false, {Fill, 10}},
      {"lines hidden: the only top node open", {1, {}, false, false, true, true}, false, false, {4}},
      {"lines hidden: the only top node closed", {1, {}, false, false, true, false}, false, false, {9}},
      {"lines hidden: no lines at all", {3, {true, true}, true, true, false, false}, false, false, {Fill, Fill, Fill}},
      {"below the row's first line only lines that go down", {3, {true, false}, true, true, true, true}, true, true,
       {13, Fill, 13}},
      {"a last leaf's strip stays empty", {2, {true}, false, true, false, false}, true, true, {13, Fill}},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(DBGridKvTreeRowElements(C.Facts, C.Lines, C.Continuation), C.Codes) << C.What;
}


TEST(DBGridKvTreeView, ARowsFactsComeFromItsNodeAndItsAreaFromItsLevel) {
  TTreeGridFixture F(SampleTree);
  // Levels count from 1. The positions in this list are the data rows used below: ID 8 is row 0
  // and ID 6 is row 6.
  ASSERT_EQ(F.Rows(), (std::vector<std::pair<Integer, Integer>>{
                          {8, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 1}, {5, 2}, {6, 3}, {7, 2}}));
  const Integer W = F.Grid->TreeElementWidth();
  EXPECT_EQ(W, 18);
  // Row 6 (ID 6): its parent 5 has 7 after it, its grandparent 4 is the last top node.
  {
    TDBGridKvInstantReadScope Read(F.Grid, 6);
    EXPECT_EQ(DBGridKvTreeRowElements(DBGridKvReadTreeRowFacts(F.Grid->GetIntMemTable()), true),
              (std::vector<Integer>{Fill, 13, 11}));
    // The width belongs to the row being read, so it has to be asked inside the scope: level 3
    // gives 3 * 18 = 54.
    EXPECT_EQ(F.Grid->GetCellTreeElmentsAreaWidth(), 3 * W);
  }
  {
    // Row 1 is ID 1, an open top node between 8 and 4, which is the case with code 0 in the table
    // above.
    TDBGridKvInstantReadScope Read(F.Grid, 1);
    EXPECT_EQ(DBGridKvTreeRowElements(DBGridKvReadTreeRowFacts(F.Grid->GetIntMemTable()), true),
              (std::vector<Integer>{0}));
  }
  // The data cell's text starts after the area of the row read.
  TRect Data;
  {
    TDBGridKvInstantReadScope Read(F.Grid, 6);
    F.Grid->GetCellDataRect(F.Grid->GetIndicatorOffset(), F.Top() + 6, Data);
  }
  // Only a lower bound: the text may start further right than the tree area ends.
  EXPECT_GE(Data.Left, F.FirstColumnCell(6).Left + 3 * W);
}

TEST(DBGridKvTreeView, HiddenLinesLeaveTheOnlyTopNodeItsPlainButton) {
  TTreeGridFixture F({{1, 0}, {2, 1}});
  F.Grid->GetTreeViewParams()->SetShowTreeLines(false);
  // Reads the facts afresh at each call, because the expanded state changes between the two
  // checks.
  auto Own = [&] {
    TDBGridKvInstantReadScope Read(F.Grid, 0);
    return DBGridKvReadTreeRowFacts(F.Grid->GetIntMemTable());
  };
  EXPECT_EQ(DBGridKvTreeNodeElement(Own(), false), 4);
  F.Table->SetTreeNodeExpanded(0, false);
  EXPECT_EQ(DBGridKvTreeNodeElement(Own(), false), 9);
}

// The cases run in order on one grid, and each starts from the state the one before left: 20 rows,
// 19 once ID 6 is hidden, then 20 again.
TEST(DBGridKvTreeView, AClickOnTheOwnElementTogglesTheNodeAndKeepsRecordAndTopRow) {
  // Top nodes after the tree, so that the view can keep its top row when a node closes.
  std::vector<TTreeNodeSpec> Longer = SampleTree;
  for (Integer I = 9; I <= 20; ++I) Longer.push_back({I, 0});
  TTreeGridFixture F(Longer);
  // The grid is made too low for 20 rows, so that it can scroll and a top row other than the first
  // is possible.
  F.Form.Form->SetBounds(0, 0, 600, 130);
  F.Grid->SetBounds(0, 0, 500, 120);
  // ID 7 is a sibling of 5, not under it, so closing 5 leaves the current record in view.
  F.Table->Locate(L"ID", 7, {});
  F.Grid->SetTopRow(F.Top() + 2);
  const Integer Top = F.Grid->GetTopRow();
  const Integer W = F.Grid->TreeElementWidth();
  // Row 5 (ID 5, level 2, open over 6).
  TRect R = F.FirstColumnCell(5);
  ASSERT_GT(R.Width(), 0);
  const Integer Y = R.Top + 2;
  struct TCase {
    const char* What;
    // At level 2 the area is 2 * 18 = 36 wide. The own element takes the second half, so W + W / 2
    // = 27 hits it, while 2 * W + 4 = 40 is past the area.
    Integer X;
    bool Answer;
    size_t RowsAfter;
  } const Cases[] = {
      {"left of the own element: consumed, nothing toggled", R.Left + W / 2, true, 20},
      {"the own element closes the node", R.Left + W + W / 2, true, 19},
      {"and opens it again", R.Left + W + W / 2, true, 20},
      {"right of the area: not the tree's", R.Left + 2 * W + 4, false, 20},
  };
  for (const TCase& C : Cases) {
    // With true the call only answers. If it toggled too, the second call would undo it and the
    // closing case would still count 20 rows.
    EXPECT_EQ(F.Grid->CheckTreeNodeButtonClick(C.X, Y, true), C.Answer) << C.What;
    EXPECT_EQ(F.Grid->CheckTreeNodeButtonClick(C.X, Y, false), C.Answer) << C.What;
    // The row count includes the rows above the data, which Top() takes off.
    EXPECT_EQ(F.Grid->GetRowCount() - F.Top(), Integer(C.RowsAfter)) << C.What;
    EXPECT_EQ(F.Id(), 7) << C.What;
    EXPECT_EQ(F.Grid->GetTopRow(), Top) << C.What;
  }
  // Outside the first visible column the tree has no buttons.
  TRect Second = F.Grid->CellRect(F.Grid->GetIndicatorOffset() + 1, F.Top() + 5);
  EXPECT_FALSE(F.Grid->CheckTreeNodeButtonClick(Second.Left + W / 2, Y, false));
}

// The current record, ID 6, is the only one under 5. Closing 5 hides it, so the current record
// must move to a row that is still shown, and 8 rows become 7.
TEST(DBGridKvTreeView, ClosingTheNodeOfTheCurrentRecordGoesToTheNode) {
  TTreeGridFixture F(SampleTree);
  F.Table->Locate(L"ID", 6, {});
  TRect R = F.FirstColumnCell(5);
  const Integer W = F.Grid->TreeElementWidth();
  EXPECT_TRUE(F.Grid->CheckTreeNodeButtonClick(R.Left + W + W / 2, R.Top + 2, false));
  EXPECT_EQ(F.Id(), 5) << "the hidden record's node";
  EXPECT_EQ(F.Rows().size(), 7u);
}

TEST(DBGridKvTreeView, CentringPutsTheCurrentRowInTheMiddleOfATableOnly) {
  // A buffered dataset: nothing moves.
  {
    dbgridtest::TDBGridKvFixture F;
    const Integer Top = F.Grid->GetTopRow(), Row = F.Grid->GetRow();
    F.Grid->CenterCurRowInView();
    EXPECT_EQ(F.Grid->GetTopRow(), Top);
    EXPECT_EQ(F.Grid->GetRow(), Row);
  }
  std::vector<TTreeNodeSpec> Flat;
  for (Integer I = 1; I <= 100; ++I) Flat.push_back({I, 0});
  TTreeGridFixture F(Flat);
  F.Table->Locate(L"ID", 50, {});
  F.Grid->CenterCurRowInView();
  const Integer Visible = F.Grid->VisibleDataRowCount();
  // With fewer rows in view, half the view would be too little to tell a centred row from one left
  // at the top.
  ASSERT_GT(Visible, 2);
  // ID 50 is data row 49, counted from 0. Grid rows also count those above the data, hence Top().
  EXPECT_EQ(F.Grid->GetRow(), F.Top() + 49);
  // The division rounds down: with 11 rows in view the top row would be 5 above the current one.
  EXPECT_EQ(F.Grid->GetTopRow(), F.Grid->GetRow() - Visible / 2);
}

}  // namespace
