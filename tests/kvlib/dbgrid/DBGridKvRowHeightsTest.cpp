/*
 * Sets up a data grid, changes fonts, line counts, options or records, runs a height calculation
 * or refit, and compares the result with a height worked out in the test. Where text decides the
 * height, the expected value is itself measured, so it follows the font metrics of the machine.
 * Where a record decides, a row height handler turns the record's ID into pixels, so a stored
 * height tells which record was being read for that row. Refits are also checked for what they
 * must leave alone: the table's position, the canvas font, the locks and the neighbouring rows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/Graphics.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "tests/kvlib/dbgrid/DBGridKvViewTestUtil.h"

using namespace dbgridtest;
using namespace dbgridviewtest;

namespace {

// The caller owns the font and passes it on as a raw pointer, so the returned pointer must be kept
// for as long as a call uses it.
std::unique_ptr<TFont> MakeFont(Integer Size) {
  auto Font = std::make_unique<TFont>();
  Font->SetName(L"Tahoma");
  Font->SetSize(Size);
  return Font;
}

Integer WgHeight(TFont* Font) {
  TCanvas* Canvas = ScreenCanvasKv();
  Canvas->SetFont(Font);
  return Canvas->TextHeight(L"Wg");
}

// The height the grid gives each record: 16 and the last digit of its ID, read while the row is
// read.
void HeightByRecord(TViewFixture& F) {
  // Heights run from 16 to 25: ID 7 gives 23, ID 9 gives 25 and ID 10 is back at 16. The handler
  // holds a reference to the fixture, which must outlive it.
  F.Grid->SetOnGetRowHeight([&F](TObject*, Integer& Height) { Height = 16 + F.Id() % 10; });
}

// Index 0 is the first data row; the offset skips title and filter rows. Count must not go past
// the data rows.
std::vector<Integer> DataRowHeights(TCustomDBGridKv* Grid, Integer Count) {
  std::vector<Integer> R;
  for (Integer I = 0; I < Count; ++I) R.push_back(Grid->GetRowHeights(Grid->GetTopDataOffset() + I));
  return R;
}

}  // namespace

TEST(DBGridKvRowHeights, LinesHeightIsExtraPlusTextLines) {
  TDBGridKvFixture F;
  auto Small = MakeFont(8), Large = MakeFont(20);
  Integer H = GetFontTextHeight(nullptr, Small.get(), false);
  // A zero height would make the one-line and three-line expectations below meaningless, so the
  // test stops here.
  ASSERT_GT(H, 0);
  EXPECT_EQ(F.Grid->CalcLinesHeight(Small.get(), 0, 7), 7);
  EXPECT_EQ(F.Grid->CalcLinesHeight(Small.get(), 1, 0), H);
  EXPECT_EQ(F.Grid->CalcLinesHeight(Small.get(), 3, 5), 3 * H + 5);
  EXPECT_GT(F.Grid->CalcLinesHeight(Large.get(), 1, 0), H);
}

TEST(DBGridKvRowHeights, FooterRowsByLinesHeightOrFont) {
  TDBGridKvFixture F;
  TTestDBGridKv* G = F.Grid;
  G->SetFooterRowCount(2);
  TDBGridFooterParamsKv* P = G->FooterParams();
  G->UpdateFooterRowHeights();
  EXPECT_EQ(P->CalculatedRowHeights(), (std::vector<Integer>{G->GetStdDefaultRowHeight(), G->GetStdDefaultRowHeight()}));
  P->SetRowLines(2);
  G->UpdateFooterRowHeights();
  Integer Line = GetFontTextHeight(nullptr, G->GetFooterFont(), false);
  EXPECT_EQ(P->CalculatedRowHeights()[1], 2 * Line);
  // Lines go back to 0 so that the explicit height of 25 is tested alone.
  P->SetRowLines(0);
  P->SetRowHeight(25);
  G->UpdateFooterRowHeights();
  EXPECT_EQ(P->CalculatedRowHeights()[0], 25);
  P->SetRowHeight(0);
  // With lines and height both 0, the footer font decides: one text line plus the interlinear
  // space.
  G->GetFooterFont()->SetSize(G->GetFont()->GetSize() + 6);
  G->UpdateFooterRowHeights();
  EXPECT_EQ(P->CalculatedRowHeights()[0], WgHeight(G->GetFooterFont()) + G->GetInterlinear());
  G->SetFooterRowCount(0);
  G->UpdateFooterRowHeights();
  EXPECT_TRUE(P->CalculatedRowHeights().empty());
}

TEST(DBGridKvRowHeights, GroupFooterRowIsAsTallAsItsLargestFont) {
  TDBGridKvFixture F;
  TTestDBGridKv* G = F.Grid;
  auto Small = MakeFont(8), Large = MakeFont(18);
  // The grid line adds to the height only when row lines are drawn.
  Integer Line = G->GetOptions().Contains(dgRowLines) ? G->GetGridLineWidth() : 0;
  Integer Margin = G->GetFlat() ? 1 : 3;
  EXPECT_EQ(DBGridKvGroupFooterAutoHeight(G, {Small.get(), Large.get()}), WgHeight(Large.get()) + Margin + Line);
  // The same fonts in reverse order: the largest must win, not the first or the last.
  EXPECT_EQ(DBGridKvGroupFooterAutoHeight(G, {Large.get(), Small.get()}), WgHeight(Large.get()) + Margin + Line);
  EXPECT_EQ(DBGridKvGroupFooterAutoHeight(G, {}), 1);
  G->FooterParams()->SetRowLines(2);
  G->FooterParams()->SetRowHeight(4);
  // With lines set, the extra height of 4 takes the place of the margin: two text lines, plus 4,
  // plus the grid line.
  EXPECT_EQ(DBGridKvGroupFooterAutoHeight(G, {Small.get()}), 2 * WgHeight(Small.get()) + 4 + Line);
}

TEST(DBGridKvRowHeights, FittedRowsTakeEachRecordsHeight) {
  TViewFixture F(40);
  TTestDBGridKv* G = F.Grid;
  ASSERT_EQ(G->DataRowCount(), 40);
  HeightByRecord(F);
  // Parks the table away from its first record, so that a pass which moved it would show in the ID
  // check below.
  F.Table->Locate(L"ID", 7, {});
  G->GetCanvas()->GetFont()->SetName(L"Courier New");
  // Without fitting, every row keeps the standard height.
  G->UpdateAllGridDataRowHeights();
  EXPECT_EQ(DataRowHeights(G, 3), (std::vector<Integer>(3, G->GetStdDefaultRowHeight())));
  G->SetOptionsKv(G->GetOptionsKv() << dghAutoFitRowHeight);
  // Each record is measured once: the end of the pass starts no layout pass fitting them again.
  Integer Reads = 0;
  G->SetOnGetRowHeight([&F, &Reads](TObject*, Integer& Height) {
    ++Reads;
    Height = 16 + F.Id() % 10;
  });
  G->UpdateAllGridDataRowHeights();
  EXPECT_EQ(Reads, 40);
  // Puts the handler without the counter back, so later refits no longer touch Reads.
  HeightByRecord(F);
  std::vector<Integer> Expected;
  for (Integer Id = 1; Id <= 40; ++Id) Expected.push_back(16 + Id % 10);
  EXPECT_EQ(DataRowHeights(G, 40), Expected);
  // The pass read the rows without moving the table, and gave back what it borrowed.
  EXPECT_EQ(F.Id(), 7);
  EXPECT_FALSE(G->PaintLocked());
  EXPECT_EQ(G->GetLayoutLock(), 0);
  EXPECT_EQ(G->GetCanvas()->GetFont()->GetName(), L"Courier New");
  // A record that changes takes its new height alone.
  F.Table->Edit();
  F.Table->FieldByName(L"ID")->SetAsInteger(9);
  F.Table->Post();
  // ID 7 sits six rows below the first data row. Changed to 9 it gives 16 + 9 = 25, while the row
  // above, ID 6, keeps 16 + 6 = 22.
  EXPECT_EQ(G->GetRowHeights(F.Top() + 6), 25);
  EXPECT_EQ(G->GetRowHeights(F.Top() + 5), 22);
}

TEST(DBGridKvRowHeights, ARefittedRowKeepsTheStandardHeightOfItsNeighbours) {
  TViewFixture F(10);
  TTestDBGridKv* G = F.Grid;
  Integer Standard = G->GetRowHeights(F.Top() + 4);
  // Sends the grid a row change notice by hand for data row 5, counted from zero. Fitting is off,
  // so the refit must end at the standard height.
  G->MTViewEvent(5, mtRowChangedKv, -1);
  EXPECT_EQ(G->GetRowHeights(F.Top() + 5), Standard);
  G->UpdateDataRowHeight(6);
  EXPECT_EQ(G->GetRowHeights(F.Top() + 6), Standard);
  EXPECT_EQ(G->CalcDataRowHeight(3), G->GetStdDefaultRowHeight());
  // A row outside the grid is left alone.
  G->UpdateDataRowHeight(500);
  // No expectation follows these two calls, because an exception from either would fail the test
  // by itself.
  G->UpdateDataRowHeight(-1);
}

// A refit that finds every row at the standard height walks no row the next time; what changed
// since is refit all the same.
TEST(DBGridKvRowHeights, ARowChangedAfterARefitIsRefitAgain) {
  TViewFixture F(10);
  TTestDBGridKv* G = F.Grid;
  const Integer Standard = G->GetStdDefaultRowHeight();
  G->UpdateAllGridDataRowHeights();
  EXPECT_EQ(DataRowHeights(G, 10), std::vector<Integer>(10, Standard));
  // Writes one height behind the refit's back. A refit that relied on its earlier finding would
  // leave this row 9 pixels too tall.
  G->SetRowHeights(F.Top() + 3, Standard + 9);
  G->UpdateAllGridDataRowHeights();
  EXPECT_EQ(DataRowHeights(G, 10), std::vector<Integer>(10, Standard));
  // Fitting turned on reads every record again, and off again gives the standard height back.
  Integer Reads = 0;
  G->SetOnGetRowHeight([&Reads](TObject*, Integer& Height) {
    ++Reads;
    Height = 30;
  });
  G->SetOptionsKv(G->GetOptionsKv() << dghAutoFitRowHeight);
  // Leaves out any reading the option change itself caused, so only the explicit pass is counted.
  Reads = 0;
  G->UpdateAllGridDataRowHeights();
  EXPECT_EQ(Reads, 10);
  EXPECT_EQ(DataRowHeights(G, 10), std::vector<Integer>(10, 30));
  G->SetOptionsKv(G->GetOptionsKv() >> dghAutoFitRowHeight);
  G->UpdateAllGridDataRowHeights();
  EXPECT_EQ(DataRowHeights(G, 10), std::vector<Integer>(10, Standard));
}

TEST(DBGridKvRowHeights, TheRowHeightEventDecides) {
  TDBGridKvFixture F;
  TTestDBGridKv* G = F.Grid;
  EXPECT_EQ(G->CalcCurRecordRowHeight(), G->GetStdDefaultRowHeight());
  // The handler gets the calculated height by reference and may adjust it, so adding 10 shows that
  // it starts from the standard height.
  G->SetOnGetRowHeight([](TObject*, Integer& Height) { Height += 10; });
  EXPECT_EQ(G->CalcCurRecordRowHeight(), G->GetStdDefaultRowHeight() + 10);
  // Without a fitting option a data row is standard whatever the event says.
  EXPECT_EQ(G->CalcDataRowHeight(0), G->GetStdDefaultRowHeight());
  F.DS->Close();
  G->SetOptionsKv(G->GetOptionsKv() << dghAutoFitRowHeight);
  // The handler is still set and fitting is on, but a closed dataset has no record to read, so the
  // 10 is not added.
  EXPECT_EQ(G->CalcDataRowHeight(0), G->GetStdDefaultRowHeight());
}

TEST(DBGridKvRowHeights, BufferedRowsGetTheStandardFirstRow) {
  TDBGridKvFixture F;
  TTestDBGridKv* G = F.Grid;
  Integer Top = G->GetTopDataOffset();
  G->SetRowHeights(Top, 50);
  G->UpdateAllGridDataRowHeights();
  EXPECT_EQ(G->GetRowHeights(Top), G->GetStdDefaultRowHeight());
}

TEST(DBGridKvRowHeights, WithoutAWindowTheScreenMeasures) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  auto* Table = new TMemTableKv(Form.Form);
  AddTestFields(Table);
  Table->CreateDataSet();
  AddTestRecords(Table);
  auto* Grid = NewBoundGrid(Form.Form, Table, false);
  Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoFitRowHeight);
  Grid->SetOnGetRowHeight([Table](TObject*, Integer& Height) { Height = 30 + Table->FieldByName(L"ID")->GetAsInteger(); });
  // The point of the test: the grid has no window yet, so measuring has to manage without the
  // grid's own canvas handle.
  ASSERT_FALSE(Grid->HandleAllocated());
  ASSERT_EQ(Grid->DataRowCount(), 3);
  Grid->UpdateAllGridDataRowHeights();
  EXPECT_EQ(DataRowHeights(Grid, 3), (std::vector<Integer>{31, 32, 33}));
  EXPECT_FALSE(Grid->HandleAllocated());
  EXPECT_FALSE(Grid->GetCanvas()->HandleAllocated());
  // The full update waits for the window.
  Grid->SetOnGetRowHeight([](TObject*, Integer& Height) { Height = 60; });
  Grid->UpdateAllDataRowHeights();
  // The handler now says 60, yet the first row keeps 31, because this update does nothing before a
  // window exists.
  EXPECT_EQ(DataRowHeights(Grid, 1), (std::vector<Integer>{31}));
}

TEST(DBGridKvRowHeights, FlatGridsHaveLowerRows) {
  TDBGridKvFixture F;
  TTestDBGridKv* G = F.Grid;
  Integer Raised = G->GetStdDefaultRowHeight();
  G->SetFlat(true);
  // The two pixels lost are the interlinear space going from 4 to 2.
  EXPECT_EQ(G->GetStdDefaultRowHeight(), Raised - 2);
  EXPECT_EQ(G->GetInterlinear(), 2);
  EXPECT_TRUE(G->HandleAllocated());
  G->SetFlat(false);
  EXPECT_EQ(G->GetStdDefaultRowHeight(), Raised);
  EXPECT_EQ(G->GetInterlinear(), 4);
}
