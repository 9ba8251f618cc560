/*
 * Tests how a data grid keeps its place when the dataset moves, and how its rows, colours, columns
 * and selection answer to changes. The place is saved and restored by bookmark or by key values,
 * and the tests run on two kinds of dataset. Over a buffered dataset the link holds a window of
 * records and the place is a record near the window's middle plus an offset. Over a memory table
 * the grid has a row per record and the place is the record plus its distance from the top row.
 * The tests set up a known state, call the grid directly and compare the current record's ID, the
 * rows or the stored settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/Menus.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvViewTestUtil.h"

using namespace dbgridtest;
using namespace dbgridviewtest;

namespace {

// The fixture's array dataset with Count records in all (ID 1..Count).
struct TManyFixture : TDBGridKvFixture {
  // The base fixture already holds IDs 1 to 3, so appending starts at 4 and a Count below 4 adds
  // nothing.
  explicit TManyFixture(Integer Count) {
    // With controls disabled the grid does not follow each append; First runs before they are
    // enabled again, so the grid starts on ID 1.
    DS->DisableControls();
    for (Integer I = 4; I <= Count; ++I) DS->AppendRecord({I, L"R" + IntToStr(I), Double(I), EncodeDate(2024, 1, 1)});
    DS->First();
    DS->EnableControls();
  }
  Integer Id() const { return DS->FieldByName(L"ID")->GetAsInteger(); }
  // A buffer of Count records from ID First, the one at Active current: the grid is sized until
  // its rows hold Count records.
  void Buffer(Integer Count, Integer First, Integer Active) {
    TAxisGridDataLinkKv* Link = Grid->GetDataLink();
    // The buffer count follows from the grid's height, so each pass corrects the height by the
    // missing rows times the row height: 7 records held and 10 wanted at 20 pixels a row adds 60.
    // One pass may miss, hence up to six; the assert below catches a size that was not reached.
    for (int I = 0; I < 6 && Link->GetBufferCount() != Count; ++I) {
      // At least 1, so that a row height of 0 still changes the grid's height.
      Integer Pitch = std::max(Grid->GetRowHeights(Grid->GetTopDataOffset()), 1);
      Grid->SetHeight(Grid->GetHeight() + (Count - Link->GetBufferCount()) * Pitch);
      Grid->LayoutChanged();
    }
    // A fatal assert needs a void function and ends only Buffer, not the test that called it. That
    // is why some tests assert the current ID again after the call.
    ASSERT_EQ(Link->GetBufferCount(), Count);
    DS->Locate(L"ID", First, {});
    // The first move pulls the window down until its last record is Count - 1 after First; the
    // second goes back inside the window, so it does not scroll. Buffer(10, 11, 7) goes to ID 11,
    // then 9 on to 20, then 2 back to 18: the window holds 11 to 20 with 18 at index 7.
    DS->MoveBy(Count - 1);
    DS->MoveBy(Active - (Count - 1));
    ASSERT_EQ(Link->GetRecordCount(), Count);
    ASSERT_EQ(Link->GetActiveRecord(), Active);
  }
};

}  // namespace

// ---- Keeping the place by a bookmark --------------------------------------------------------------------

TEST(DBGridKvPosition, BufferAnchorIsTheMiddleRecord) {
  // Anchor is (Count - 1) / 2 rounded down, and Offset is Active - Anchor. Ten records give anchor
  // 4, so Active 7 is offset 3 and Active 0 is offset -4. An empty buffer gives 0 and 0, not a
  // negative index.
  struct Case {
    Integer Count, Active, Anchor, Offset;
  } Cases[] = {{10, 7, 4, 3}, {9, 8, 4, 4}, {10, 0, 4, -4}, {3, 2, 1, 1}, {2, 1, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 0}};
  for (const Case& C : Cases) {
    TDBGridKvBufferAnchor A = DBGridKvBufferAnchor(C.Count, C.Active);
    EXPECT_EQ(A.Anchor, C.Anchor) << C.Count << " " << C.Active;
    EXPECT_EQ(A.Offset, C.Offset) << C.Count << " " << C.Active;
  }
}

TEST(DBGridKvPosition, BufferBookmarkIsTheAnchorAndTheOffset) {
  TManyFixture F(30);
  // The window holds IDs 11 to 20, so the anchor at index 4 is ID 15 and the current record, 18,
  // lies 3 after it.
  F.Buffer(10, 11, 7);
  ASSERT_EQ(F.Id(), 18);
  F.Grid->SaveBookmark();
  EXPECT_EQ(F.Grid->LookedOffset(), 3);
  // The current record is where it was.
  EXPECT_EQ(F.Id(), 18);
  EXPECT_EQ(F.Grid->GetDataLink()->GetActiveRecord(), 7);
  F.DS->First();
  // The restore goes to the bookmarked ID 15 and then on by the offset of 3, which is 18 again.
  F.Grid->RestoreBookmark();
  EXPECT_EQ(F.Id(), 18);
  // A restore keeps what was saved.
  F.DS->Last();
  F.Grid->RestoreBookmark();
  EXPECT_EQ(F.Id(), 18);
  // The anchor was buffer record 4.
  F.DS->GotoBookmark(F.Grid->LockedBookmark());
  EXPECT_EQ(F.Id(), 15);
}

TEST(DBGridKvPosition, SmallBufferKeepsTheCurrentRecord) {
  TManyFixture F(30);
  F.Buffer(2, 5, 1);
  ASSERT_EQ(F.Id(), 6);
  F.Grid->SaveBookmark();
  // For two records with the second active, the anchor calculation alone gives anchor 0 and offset
  // 1. The offset of 0 shows that so small a buffer is not anchored at its middle: the bookmark is
  // on the current record, ID 6.
  EXPECT_EQ(F.Grid->LookedOffset(), 0);
  F.DS->Last();
  F.Grid->RestoreBookmark();
  EXPECT_EQ(F.Id(), 6);
  F.DS->First();
  F.DS->GotoBookmark(F.Grid->LockedBookmark());
  EXPECT_EQ(F.Id(), 6);
}

TEST(DBGridKvPosition, RestoreDoesNothingWhenTheRecordIsGone) {
  TManyFixture F(5);
  // A fresh grid remembers nothing: nothing moves.
  F.Go(4);
  F.Grid->RestoreBookmark();
  EXPECT_EQ(F.Id(), 4);
  // The window is IDs 2 and 3 with 3 current. A buffer of two bookmarks the current record, so the
  // Delete below removes exactly the bookmarked one.
  F.Buffer(2, 2, 1);
  F.Grid->SaveBookmark();
  F.DS->Delete();
  F.Go(5);
  F.Grid->RestoreBookmark();
  EXPECT_EQ(F.Id(), 5);
  // An empty dataset: nothing to go back to.
  F.Buffer(2, 4, 1);
  // A new save replaces the stale bookmark, so this case starts from a bookmark whose record still
  // exists until the loop deletes everything.
  F.Grid->SaveBookmark();
  while (!F.DS->IsEmpty()) F.DS->Delete();
  F.Grid->RestoreBookmark();
  EXPECT_TRUE(F.DS->IsEmpty());
}

TEST(DBGridKvPosition, ViewBookmarkRestoresTheTopRow) {
  TViewFixture F(100);
  TTestDBGridKv* G = F.Grid;
  ASSERT_TRUE(G->IsMemTableDataSet());
  F.Table->Locate(L"ID", 40, {});
  // Rows and IDs differ by F.Top() - 1, so ID 40 is at row F.Top() + 39. The top row is read back
  // afterwards instead of being assumed.
  G->SetTopRowByPixel(F.Top() + 35);
  Integer Top = G->GetTopRow(), Row = G->GetRow();
  ASSERT_EQ(Row, F.Top() + 39);
  G->SaveBookmark();
  EXPECT_EQ(G->LookedTopPos(), Top);
  EXPECT_EQ(G->LookedOffset(), Row - Top);
  F.Table->Last();
  // Without this scroll the top row check after the restore would pass even if the restore did
  // nothing.
  ASSERT_NE(G->GetTopRow(), Top);
  G->RestoreBookmark();
  EXPECT_EQ(F.Id(), 40);
  EXPECT_EQ(G->GetTopRow(), Top);
  EXPECT_EQ(G->GetRow(), Row);
  EXPECT_FALSE(G->PaintLocked());
}

TEST(DBGridKvPosition, PaintLockIsGivenBackWhenTheDatasetRaises) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  auto* Table = new TRowsTable(Form.Form);
  AddTestFields(Table);
  Table->Open();
  AddTestRecords(Table);
  auto* Grid = NewBoundGrid(Form.Form, Table);
  ASSERT_TRUE(Grid->IsMemTableDataSet());
  Table->Locate(L"ID", 2, {});
  Grid->SaveBookmark();
  Table->Delete();
  // The stand-in calls every bookmark visible; the dataset then refuses it.
  EXPECT_NE(CaughtMessage([&] { Grid->RestoreBookmark(); }), L"");
  // The restore ended in an exception, so the paint lock has to be released on that way out as
  // well as on the normal one.
  EXPECT_FALSE(Grid->PaintLocked());
}

// ---- Keeping the place by key values ------------------------------------------------------------------------

TEST(DBGridKvPosition, KeyPositionSurvivesAReopen) {
  TManyFixture F(30);
  F.Buffer(10, 11, 7);
  F.Grid->SaveVertPos(L"ID");
  EXPECT_EQ(F.Grid->LookedOffset(), 3);
  // Saving takes the key of the anchor record, ID 15, not of the current one; the current record
  // and its place in the buffer must come out unchanged.
  EXPECT_EQ(F.Id(), 18);
  EXPECT_EQ(F.Grid->GetDataLink()->GetActiveRecord(), 7);
  F.DS->First();
  F.Grid->RestoreVertPos(L"ID");
  EXPECT_EQ(F.Id(), 18);
  // The anchor record's key is gone: no move.
  F.Go(15);
  F.DS->Edit();
  // The saved key is 15, so renumbering that record leaves nothing to find.
  F.DS->FieldByName(L"ID")->SetAsInteger(115);
  F.DS->Post();
  F.Go(2);
  F.Grid->RestoreVertPos(L"ID");
  // The offset must not be applied when the key is not found; from ID 2 it would lead to 5.
  EXPECT_EQ(F.Id(), 2);
}

TEST(DBGridKvPosition, ViewKeyPositionKeepsTheRowOffset) {
  TViewFixture F(100);
  TTestDBGridKv* G = F.Grid;
  F.Table->Locate(L"ID", 50, {});
  G->SetTopRowByPixel(F.Top() + 45);
  Integer Offset = G->GetRow() - G->GetTopRow();
  G->SaveVertPos(L"ID;NAME");
  EXPECT_EQ(G->LookedOffset(), Offset);
  F.Table->First();
  // The field list is the same as in the save, since the saved values belong to these fields in
  // this order.
  G->RestoreVertPos(L"ID;NAME");
  EXPECT_EQ(F.Id(), 50);
  // What is compared is the distance from the top row, so the record has to return to the same
  // height in the view and not merely become visible.
  EXPECT_EQ(G->GetRow() - G->GetTopRow(), Offset);
  EXPECT_FALSE(G->PaintLocked());
}

// ---- Record numbers and rows ----------------------------------------------------------------------------------

TEST(DBGridKvPosition, RecordNumbersOfDataRows) {
  TManyFixture F(30);
  F.Buffer(10, 11, 3);
  // Rows count from the first record of the buffer, not of the dataset: with ID 11 first, row 4 is
  // record 15.
  for (Integer Row : {0, 4, 9}) EXPECT_EQ(F.Grid->DataRowToRecNo(Row), 11 + Row);
  // Asking for other rows' numbers must not move the active record, which is still index 3, ID 14.
  EXPECT_EQ(F.Grid->GetDataLink()->GetActiveRecord(), 3);
  EXPECT_EQ(F.Id(), 14);
  F.DS->Close();
  // A closed dataset has no record numbers, and the answer is 0.
  EXPECT_EQ(F.Grid->DataRowToRecNo(2), 0);
  TViewFixture V(20);
  // Here each record has its own row, so data row 0 is record 1 whatever the current record is.
  for (Integer Row : {0, 7, 19}) EXPECT_EQ(V.Grid->DataRowToRecNo(Row), Row + 1);
  EXPECT_EQ(V.Grid->DataRowCount(), V.Grid->GetRowCount() - V.Top());
  EXPECT_EQ(V.Grid->DataRowCount(), 20);
}

// ---- The wheel ---------------------------------------------------------------------------------------------------

TEST(DBGridKvPosition, WheelInBufferModeMovesOneRecord) {
  TManyFixture F(30);
  F.Go(5);
  EXPECT_TRUE(F.Grid->DoMouseWheelDown({}, TPoint()));
  EXPECT_EQ(F.Id(), 6);
  EXPECT_TRUE(F.Grid->DoMouseWheelUp({}, TPoint()));
  EXPECT_TRUE(F.Grid->DoMouseWheelUp({}, TPoint()));
  EXPECT_EQ(F.Id(), 4);
  // A handler that takes the wheel: no move.
  bool Take = true;
  F.Grid->SetOnMouseWheelDown([&](TObject*, TShiftState, const TPoint&, bool& Handled) { Handled = Take; });
  EXPECT_TRUE(F.Grid->DoMouseWheelDown({}, TPoint()));
  EXPECT_EQ(F.Id(), 4);
  // The handler holds a reference to the local Take, which is destroyed before the grid, so it is
  // taken off here.
  F.Grid->SetOnMouseWheelDown({});
  // Kept as designed: a closed link takes the wheel and moves nothing.
  F.DS->Close();
  EXPECT_TRUE(F.Grid->DoMouseWheelDown({}, TPoint()));
  EXPECT_TRUE(F.Grid->DoMouseWheelUp({}, TPoint()));
}

TEST(DBGridKvPosition, WheelWithExtendedScrolling) {
  TViewFixture F(200);
  TTestDBGridKv* G = F.Grid;
  ASSERT_TRUE(G->ExtendedScrollingActive());
  F.Table->Locate(L"ID", 10, {});
  Int64 Top = G->GetTopPos();
  // A plain wheel scrolls the view, the record stays.
  EXPECT_TRUE(G->DoMouseWheelDown({}, TPoint()));
  EXPECT_EQ(F.Id(), 10);
  EXPECT_GT(G->GetTopPos(), Top);
  // Shift moves the record and leaves the wheel to others.
  EXPECT_FALSE(G->DoMouseWheelDown(TShiftState{ssShift}, TPoint()));
  EXPECT_EQ(F.Id(), 11);
  // Ctrl added to Shift moves by a page instead of one record. With a page of 8 the IDs run 10,
  // 11, 19, and then back up 18, 10.
  EXPECT_FALSE(G->DoMouseWheelDown(TShiftState{ssShift, ssCtrl}, TPoint()));
  Integer Page = G->VisibleDataRowCount();
  // With a page of 1 the Ctrl turn could not be told from a plain Shift turn.
  ASSERT_GT(Page, 1);
  EXPECT_EQ(F.Id(), 11 + Page);
  EXPECT_FALSE(G->DoMouseWheelUp(TShiftState{ssShift}, TPoint()));
  EXPECT_EQ(F.Id(), 10 + Page);
  EXPECT_FALSE(G->DoMouseWheelUp(TShiftState{ssShift, ssCtrl}, TPoint()));
  EXPECT_EQ(F.Id(), 10);
  // A handler that takes a Shift turn: the answer is its own, nothing moves.
  G->SetOnMouseWheelUp([](TObject*, TShiftState, const TPoint&, bool& Handled) { Handled = true; });
  // Without the handler a Shift turn answers false, so true can only come from Handled.
  EXPECT_TRUE(G->DoMouseWheelUp(TShiftState{ssShift}, TPoint()));
  EXPECT_EQ(F.Id(), 10);
}

// ---- The table's view events -------------------------------------------------------------------------------------

TEST(DBGridKvPosition, ViewEventsFollowTheTableRows) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  auto* Table = new TRowsTable(Form.Form);
  AddTestFields(Table);
  Table->Open();
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(Table);
  auto* Grid = new TTestDBGridKv(Form.Form);
  Grid->SetBounds(0, 0, 500, 300);
  Grid->SetParent(Form.Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(Source);
  ASSERT_TRUE(Grid->IsMemTableDataSet());
  Integer Top = Grid->GetTopDataOffset();
  // An empty table keeps one empty data row.
  Table->Rows = 0;
  Grid->MTViewEvent(-1, mtViewDataChangedKv, -1);
  EXPECT_EQ(Grid->GetRowCount(), Top + 1);
  // The first record takes that row; the second adds one, at its place.
  Table->Rows = 1;
  Grid->MTViewEvent(0, mtRowInsertedKv, -1);
  EXPECT_EQ(Grid->GetRowCount(), Top + 1);
  Table->Rows = 2;
  // The height of 40 marks this row, so the checks below can tell where it went: an insert at 0
  // pushes it down to Top + 1.
  Grid->SetRowHeights(Top, 40);
  Grid->MTViewEvent(0, mtRowInsertedKv, -1);
  ASSERT_EQ(Grid->GetRowCount(), Top + 2);
  EXPECT_EQ(Grid->GetRowHeights(Top + 1), 40);
  EXPECT_NE(Grid->GetRowHeights(Top), 40);
  // A moved row takes its height along; a deleted one goes, but the last row stays.
  Grid->MTViewEvent(0, mtRowMovedKv, 1);
  EXPECT_EQ(Grid->GetRowHeights(Top), 40);
  Table->Rows = 1;
  Grid->MTViewEvent(0, mtRowDeletedKv, -1);
  EXPECT_EQ(Grid->GetRowCount(), Top + 1);
  EXPECT_NE(Grid->GetRowHeights(Top), 40);
  Table->Rows = 0;
  // Deleting the only data row keeps it as the empty row, so the row count does not go below Top +
  // 1.
  Grid->MTViewEvent(0, mtRowDeletedKv, -1);
  EXPECT_EQ(Grid->GetRowCount(), Top + 1);
  // Rows the grid does not hold change nothing.
  Table->Rows = 3;
  Grid->MTViewEvent(9, mtRowInsertedKv, -1);
  Grid->MTViewEvent(-1, mtRowDeletedKv, -1);
  Grid->MTViewEvent(0, mtRowMovedKv, 5);
  EXPECT_EQ(Grid->GetRowCount(), Top + 1);
  // A whole new view: one row per record.
  Table->Rows = 7;
  Grid->MTViewEvent(-1, mtViewDataChangedKv, -1);
  EXPECT_EQ(Grid->GetRowCount(), Top + 7);
}

TEST(DBGridKvPosition, TreeViewEventsOnlyAskForNewHeights) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  struct TTreeTable : TRowsTable {
    using TRowsTable::TRowsTable;
    bool GetViewAsTreeList() override { return true; }
  };
  auto* Table = new TTreeTable(Form.Form);
  AddTestFields(Table);
  Table->Open();
  AddTestRecords(Table);
  auto* Grid = NewBoundGrid(Form.Form, Table);
  Integer Rows = Grid->GetRowCount();
  // Over a flat table this count would resize the grid on the next event; over a tree the row
  // count must stay.
  Table->Rows = 9;
  Grid->MTViewEvent(-1, mtViewDataChangedKv, -1);
  EXPECT_EQ(Grid->GetRowCount(), Rows);
  EXPECT_FALSE(Grid->UpdatingDataRowHeightsNeeded());
  // The request for new heights depends on this option: the same grid asked for none before it was
  // set.
  Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoFitRowHeight);
  Grid->MTViewEvent(0, mtRowChangedKv, -1);
  EXPECT_TRUE(Grid->UpdatingDataRowHeightsNeeded());
}

// A form frees the grid before the table it was made after; no one tells the table, which still
// reports its rows as its storage goes.
TEST(DBGridKvPosition, AGridFreedBeforeItsTableIsForgotten) {
  TDBGridKvUnit Unit;
  // One pass leaves the grid without a parent or window, the other gives it both, as the two are
  // torn down differently.
  for (bool Shown : {false, true}) {
    ctltest::TFormHolder Form;
    auto* Table = new TMemTableKv(Form.Form);
    AddTestFields(Table);
    Table->CreateDataSet();
    AddTestRecords(Table);
    auto* Source = new TDataSource(Form.Form);
    Source->SetDataSet(Table);
    auto* Grid = new TTestDBGridKv(Form.Form);
    if (Shown) {
      Grid->SetParent(Form.Form);
      Grid->HandleNeeded();
    }
    Grid->SetDataSource(Source);
    // The real check comes at the end of each pass, when Form frees its components: a table still
    // reporting to the freed grid would touch dead memory.
    ASSERT_TRUE(Grid->IsMemTableDataSet());
  }
}

// ---- Row colours, contra columns, editing ----------------------------------------------------------------------

TEST(DBGridKvPosition, RowColoursAreStoredWhenAssigned) {
  TDBGridKvFixture F;
  TTestDBGridKv* G = F.Grid;
  // Neither row colour has been assigned yet, so both follow the grid's colour.
  G->SetColor(clInfoBk);
  EXPECT_EQ(G->GetEvenRowColor(), clInfoBk);
  EXPECT_EQ(G->GetOddRowColor(), clInfoBk);
  // The grid's own colour, assigned: stored all the same.
  G->SetEvenRowColor(clInfoBk);
  EXPECT_TRUE(G->IsEvenRowColorStored());
  EXPECT_FALSE(G->IsOddRowColorStored());
  G->SetOddRowColor(clYellow);
  // Assigned row colours no longer follow the grid, even the one that equalled its colour when it
  // was set.
  G->SetColor(clWindow);
  EXPECT_EQ(G->GetEvenRowColor(), clInfoBk);
  EXPECT_EQ(G->GetOddRowColor(), clYellow);
  EXPECT_NE(StreamText(G).find(L"EvenRowColor = clInfoBk"), String::npos);
}

TEST(DBGridKvPosition, ContraColumnsMustLeaveAScrollableColumn) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED", L"ID"});
  ASSERT_EQ(F.Grid->GetColCount() - F.Grid->GetFixedColCount(), 5);
  // Five scrollable columns allow at most 4 contra columns. A refused value leaves the old count,
  // 4 given twice is accepted without an error, and the final 0 clears the count for the closed
  // dataset below.
  struct Case {
    Integer Value;
    const wchar_t* Error;
    Integer After;
  } Cases[] = {{-1, L"Grid index out of range", 0},
               {5, L"Contra column count must be less than scrollable column count", 0},
               {4, L"", 4},
               {4, L"", 4},
               {0, L"", 0}};
  for (const Case& C : Cases) {
    EXPECT_EQ(CaughtMessage([&] { F.Grid->SetContraColCount(C.Value); }), C.Error) << C.Value;
    EXPECT_EQ(F.Grid->GetContraColCount(), C.After) << C.Value;
  }
  // Customised columns are checked without an active link too.
  F.DS->Close();
  EXPECT_EQ(CaughtMessage([&] { F.Grid->SetContraColCount(9); }),
            L"Contra column count must be less than scrollable column count");
  EXPECT_EQ(F.Grid->GetContraColCount(), 0);
}

TEST(DBGridKvPosition, EditingNeedsAnActiveLinkAndTheRightOperations) {
  TDBGridKvFixture F;
  using A = TDBGridKvAllowedOperations;
  // With records present, update is enough and insert alone is not. An empty dataset has nothing
  // to edit, so update must come with append or insert.
  struct Case {
    A Allowed;
    bool Empty;
    bool Expected;
  } Cases[] = {{A{alopUpdateKv}, false, true},  {A{alopInsertKv}, false, false}, {A{alopUpdateKv}, true, false},
               {A{alopUpdateKv, alopAppendKv}, true, true}, {A{alopUpdateKv, alopInsertKv}, true, true}};
  for (const Case& C : Cases) {
    F.Grid->SetAllowedOperations(C.Allowed);
    // The dataset is emptied or refilled to suit each case, so the cases do not depend on their
    // order.
    if (C.Empty)
      while (!F.DS->IsEmpty()) F.DS->Delete();
    else if (F.DS->IsEmpty())
      AddTestRecords(F.DS);
    EXPECT_EQ(F.Grid->CanAppendOrEdit(), C.Expected);
  }
  F.DS->Close();
  EXPECT_FALSE(F.Grid->CanAppendOrEdit());
}

TEST(DBGridKvPosition, SubObjectsAreCopiedNotTaken) {
  TDBGridKvFixture F;
  TDBGridKvFixture Other;
  Other.Grid->TitleParams()->SetRowLines(3);
  Other.Grid->FooterParams()->SetRowLines(2);
  Other.Grid->GetIndicatorParams()->SetRecNoShowStep(5);
  Other.Grid->GetTreeViewParams()->SetShowTreeLines(false);
  // The pointer is kept to show that the setter copies into the grid's own object instead of
  // replacing it.
  TDBGridTitleParamsKv* Titles = F.Grid->TitleParams();
  F.Grid->SetTitleParams(Other.Grid->TitleParams());
  F.Grid->SetFooterParams(Other.Grid->FooterParams());
  F.Grid->SetIndicatorParams(Other.Grid->GetIndicatorParams());
  F.Grid->SetTreeViewParams(Other.Grid->GetTreeViewParams());
  EXPECT_EQ(F.Grid->TitleParams(), Titles);
  EXPECT_EQ(F.Grid->TitleParams()->GetRowLines(), 3);
  EXPECT_EQ(F.Grid->FooterParams()->GetRowLines(), 2);
  EXPECT_EQ(F.Grid->GetIndicatorParams()->GetRecNoShowStep(), 5);
  EXPECT_FALSE(F.Grid->GetTreeViewParams()->GetShowTreeLines());
  EXPECT_NE(F.Grid->FooterParams(), Other.Grid->FooterParams());
}

// ---- The indicator title ------------------------------------------------------------------------------------------

TEST(DBGridKvPosition, IndicatorTitleSelectsAllThenClears) {
  TDBGridKvFixture F;
  TTestDBGridKv* G = F.Grid;
  G->SetOptions(G->GetOptions() << dgMultiSelect);
  // The button must be off here, since with it on a press goes to the title's menu handling.
  ASSERT_FALSE(G->GetIndicatorTitle()->GetTitleButton());
  G->IndicatorTitleMouseDown({0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(G->GetSelection()->GetSelectionType(), gstAll);
  G->IndicatorTitleMouseDown({0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(G->GetSelection()->GetSelectionType(), gstNon);
  // The right button does nothing.
  G->IndicatorTitleMouseDown({0, 0}, mbRight, {}, 2, 2);
  EXPECT_EQ(G->GetSelection()->GetSelectionType(), gstNon);
  // Without gstAll the records are selected one by one.
  G->SetAllowedSelections({gstRecordBookmarks});
  G->IndicatorTitleMouseDown({0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(G->GetSelection()->GetSelectionType(), gstRecordBookmarks);
  // The fixture's three records, each selected by its own bookmark.
  EXPECT_EQ(G->GetSelectedRows()->GetCount(), 3);
  G->IndicatorTitleMouseDown({0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(G->GetSelectedRows()->GetCount(), 0);
  // A handler that processes the press keeps the default out.
  G->SetOnIndicatorTitleMouseDown(
      [](TCustomGridKv*, TGridCoord, TMouseButton, TShiftState, Integer, Integer, bool& Processed) { Processed = true; });
  G->IndicatorTitleMouseDown({0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(G->GetSelection()->GetSelectionType(), gstNon);
  // Without multi-select nothing is selected.
  G->SetOnIndicatorTitleMouseDown({});
  G->SetOptions(G->GetOptions() >> dgMultiSelect);
  G->IndicatorTitleMouseDown({0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(G->GetSelection()->GetSelectionType(), gstNon);
}

TEST(DBGridKvPosition, TitleButtonWithoutMenuStaysPressedAndFreesAnOwnerlessMenu) {
  TDBGridKvFixture F;
  TTestDBGridKv* G = F.Grid;
  G->GetIndicatorTitle()->SetTitleButton(true);
  // The reference becomes null when the menu is freed, so the test can see that without touching a
  // dead pointer.
  TComponentRef<TPopupMenu> Given;
  G->SetOnBuildIndicatorTitleMenu([&](TCustomDBGridKv*, TPopupMenu*& Menu) {
    // With no owner, no other component will free this menu; the grid has to do it once the empty
    // menu turns out not to be shown.
    Menu = new TPopupMenu(nullptr);
    Given = Menu;
  });
  G->IndicatorTitleMouseDown({0, 0}, mbLeft, {}, 2, 2);
  EXPECT_TRUE(G->GetIndicatorTitle()->GetDown());
  // The empty menu of no owner is not left behind.
  EXPECT_EQ(Given.Get(), nullptr);
  EXPECT_EQ(G->GetSelection()->GetSelectionType(), gstNon);
}
