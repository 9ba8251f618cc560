/*
 * Exercises a data-bound grid from construction to destruction and compares its state, the
 * dataset's state and recorded callbacks with fixed expectations. Most cases start from a
 * TDBGridKvFixture, whose form, dataset, data source and grid are reached through F. Unless a test
 * adds or removes records, the dataset holds three, starting with Elma, and its fields are ID,
 * NAME, PRICE and CREATED. Two kinds of column index run through the tests: a data column counts
 * from 0, while the grid column is one higher because the indicator takes column 0. Streaming
 * tests write a grid, rewind the stream and read it back, and local subclasses or lambdas record
 * what the grid calls.
 */
#include <gtest/gtest.h>

#include <set>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/StdCtrls.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

// ---- Defaults -------------------------------------------------------------------------------------

TEST(DBGridKvCore, NewGridHasTheDefaults) {
  // Unit comes before the form and the grid and so outlives both. While it lives there is a global
  // style and center for new grids to take; without it a grid has neither.
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  auto* Grid = new TTestDBGridKv(Form.Form);
  // Both option sets are compared as whole integers, so a single option added to or dropped from
  // the defaults fails the test.
  EXPECT_EQ(Grid->GetOptions().ToInt(), 3325u);
  EXPECT_EQ(Grid->GetOptionsKv().ToInt(), 10027105u);
  EXPECT_EQ(Grid->GetIndicatorOptions(), TDBGridKvIndicatorOptions{gioShowRowIndicatorKv});
  EXPECT_EQ(Grid->GetIndicatorOffset(), 1);
  EXPECT_EQ(Grid->GetSelection()->GetSelectionType(), gstNon);
  EXPECT_EQ(Grid->GetAllowedSelections(),
            (TDBGridKvAllowedSelections{gstRecordBookmarks, gstRectangle, gstColumns, gstAll}));
  EXPECT_EQ(Grid->GetAllowedOperations(),
            (TDBGridKvAllowedOperations{alopInsertKv, alopUpdateKv, alopDeleteKv, alopAppendKv}));
  EXPECT_TRUE(Grid->GetTryUseMemTableInt());
  EXPECT_EQ(Grid->GetFrozenCols(), 0);
  EXPECT_EQ(Grid->GetRowHeight(), 0);
  EXPECT_EQ(Grid->GetRowLines(), 0);
  EXPECT_EQ(Grid->GetFooterRowCount(), 0);
  EXPECT_EQ(Grid->GetContraColCount(), 0);
  EXPECT_EQ(Grid->GetVTitleMargin(), 10);
  EXPECT_FALSE(Grid->GetUseMultiTitle());
  EXPECT_FALSE(Grid->GetAutoFitColWidths());
  EXPECT_FALSE(Grid->GetRowSizingAllowed());
  EXPECT_FALSE(Grid->GetSortLocal());
  EXPECT_EQ(Grid->GetSortMarkerFont()->GetName(), L"Arial");
  EXPECT_EQ(Grid->GetSortMarkerFont()->GetHeight(), -8);
  EXPECT_FALSE(Grid->GetPopupMenuParams()->GetUseGlobalMenu());
  EXPECT_FALSE(Grid->GetPopupMenuParams()->GetUseIndicatorMenu());
  EXPECT_FALSE(Grid->GetPopupMenuParams()->GetBuildMenuOnPopup());
  // The row colours count as not stored until someone sets them, which keeps them out of a written
  // form.
  EXPECT_FALSE(Grid->IsEvenRowColorStored());
  EXPECT_FALSE(Grid->IsOddRowColorStored());
  EXPECT_EQ(Grid->GetBaseGridOptions(),
            (TGridOptionsKv{goColSizingKv, goColMovingKv, goEditingKv, goTabsKv, goThumbTrackingKv,
                            goExtendVertLinesKv, goContraVertBoundaryLineKv, goContraHorzBoundaryLineKv}));
  EXPECT_EQ(Grid->DesignOptionsBoost(), TGridOptionsKv{goColSizingKv});
  // The owned windows: the detail panel's and the search panel, hidden; the search settings.
  ASSERT_NE(Grid->GetRowDetailPanelControl(), nullptr);
  // The names matter beyond this check, since the detail panel is written to a form as an object
  // called RowDetailData.
  EXPECT_EQ(Grid->GetRowDetailPanelControl()->GetName(), L"RowDetailData");
  EXPECT_FALSE(Grid->GetRowDetailPanelControl()->GetVisible());
  EXPECT_EQ(Grid->GetRowDetailPanelControl()->GetParent(), Grid);
  ASSERT_NE(Grid->GetSearchPanelControl(), nullptr);
  EXPECT_EQ(Grid->GetSearchPanelControl()->GetName(), L"FSearchPanelControl");
  EXPECT_FALSE(Grid->GetSearchPanelControl()->GetVisible());
  EXPECT_EQ(Grid->GetSearchPanel()->GetName(), L"SearchPanel");
  EXPECT_EQ(Grid->GetAxisBarsPropertyName(), L"Columns");
  EXPECT_TRUE(Grid->GetDefaultDrawing());
}

// A grid made without the design-time controller answers like any other.
TEST(DBGridKvCore, CreateNewBuildsTheSameGrid) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  auto* Grid = new TDBGridKv(Form.Form, 0);
  EXPECT_EQ(Grid->GetOptions().ToInt(), 3325u);
  EXPECT_NE(Grid->GetSelection(), nullptr);
}

// ---- Painting (interim) ---------------------------------------------------------------------------

// Until the cells are painted by area with their parameters and events, each data row shows its
// record through the axis grid's cell painting, in the columns the grid has: the dataset's fields
// by default, only the stored ones once customised.
TEST(DBGridKvCore, RowsShowTheirRecordsThroughTheColumns) {
  // Records the texts handed to the cell painting and then lets the normal painting run. A set is
  // used, so a text painted twice still counts once.
  struct TTextGrid : TTestDBGridKv {
    using TTestDBGridKv::TTestDBGridKv;
    std::set<String> Texts;
    void WriteCellTextVirtual(TAxisBarKv* AxisBar, TCanvas* Canvas, const TRect& ARect, bool FillRect, Integer DX,
                              Integer DY, const String& Text, TAlignment Alignment, TTextLayout Layout, bool WordWrap,
                              bool EndEllipsis, Integer LeftMarg, Integer RightMarg) override {
      Texts.insert(Text);
      TTestDBGridKv::WriteCellTextVirtual(AxisBar, Canvas, ARect, FillRect, DX, DY, Text, Alignment, Layout, WordWrap,
                                          EndEllipsis, LeftMarg, RightMarg);
    }
  };
  for (bool Customized : {false, true}) {
    TDBGridKvFixture F(false);
    auto* Grid = new TTextGrid(F.Form.Form);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(F.Form.Form);
    Grid->SetDataSource(F.Source);
    if (Customized) {
      // Adding a column by hand customises the set, so the grid stops showing one column per
      // dataset field and shows NAME alone.
      Grid->GetColumns()->Clear();
      Grid->GetColumns()->Add()->SetFieldName(L"NAME");
    }
    Grid->HandleNeeded();
    // Creating the window may already have painted something. Clearing here leaves only what the
    // WM_PAINT below produces.
    Grid->Texts.clear();
    TBitmap Picture(500, 300);
    // A device context passed in WPARAM makes the control paint into the bitmap at once, so the
    // result does not depend on the window being visible.
    Grid->Perform(WM_PAINT, WPARAM(Picture.GetCanvas()->GetHandle()), 0);
    for (const wchar_t* Name : {L"Elma", L"Armut", L"Ayva"})
      EXPECT_EQ(Grid->Texts.count(Name), 1u) << Customized << " " << String(Name).c_str();
    // The text 2 comes from a column other than NAME, such as the ID of the second record, so it
    // is expected with the default columns and has to be missing once only NAME is left.
    EXPECT_EQ(Grid->Texts.count(L"2"), Customized ? 0u : 1u) << Customized;
  }
}

// ---- Moving columns -------------------------------------------------------------------------------

TEST(DBGridKvCore, SelectedColumnsMoveAsOneBlock) {
  struct TCase {
    const wchar_t* What;
    // Both ends are given as the title row sees them. With five columns the valid range is 1 to 5,
    // so From 2 means B and To 4 means D's place.
    Integer From, To;  // grid columns: data column + 1
    std::vector<String> Expected;
  } Cases[] = {
      {L"dropped at data index 0", 2, 1, {L"B", L"D", L"A", L"C", L"E"}},
      {L"B dropped at D's place", 2, 4, {L"A", L"C", L"B", L"D", L"E"}},
      {L"D dropped at the far right", 4, 5, {L"A", L"C", L"E", L"B", L"D"}},
  };
  // B and D are selected each time. Moving 2 to 4 takes both out, leaving A, C, E, and puts the
  // pair where D stood, between C and E. Moving 4 to 5 puts it behind E.
  for (const TCase& C : Cases) {
    TDBGridKvFixture F(false);
    F.Customize({L"A", L"B", L"C", L"D", L"E"});
    auto* Selected = F.Grid->GetSelection()->GetColumns();
    Selected->Select(F.Column(1), true);
    Selected->Select(F.Column(3), true);
    // The kind has to be gstColumns for the move to take the whole selection. From names just one
    // column of the block, and the other follows in its old relative order.
    F.Grid->GetSelection()->SetSelectionType(gstColumns);
    F.Grid->ColMoved(C.From, C.To);
    EXPECT_EQ(F.ColumnFields(), C.Expected) << C.What;
    EXPECT_EQ(F.Columns()->GetCount(), 5) << C.What;
    // An update count above zero after the move would mean a begin without its end, leaving the
    // filter row waiting for an update that never finishes.
    EXPECT_EQ(F.Grid->GetSTFilter()->GetUpdateCount(), 0) << C.What;
  }
}

// Default columns mirror the dataset's fields, so moving one has to reorder the fields as well, or
// the next rebuild of the columns would undo the move. Customised columns carry their own order
// and leave the dataset alone.
TEST(DBGridKvCore, MovedDefaultColumnsTakeTheFieldsAlong) {
  // A single column with the default set; the block with the default set; a customised set.
  {
    TDBGridKvFixture F;
    ASSERT_EQ(F.ColumnFields(), (std::vector<String>{L"ID", L"NAME", L"PRICE", L"CREATED"}));
    // Starting at -1 tells a handler that never ran from one that reported column 0.
    Integer From = -1, To = -1;
    F.Grid->SetOnColumnMoved([&](TObject*, Integer A, Integer B) { From = A, To = B; });
    F.Grid->ColMoved(1, 3);
    EXPECT_EQ(F.DataSetFields(), (std::vector<String>{L"NAME", L"PRICE", L"ID", L"CREATED"}));
    EXPECT_EQ(F.ColumnFields(), F.DataSetFields());
    // The event reports data columns: grid columns 1 and 3 arrive as 0 and 2.
    EXPECT_EQ(From, 0);
    EXPECT_EQ(To, 2);
  }
  {
    TDBGridKvFixture F;
    F.Grid->GetSelection()->GetColumns()->Select(F.Column(2), true);
    F.Grid->GetSelection()->SetSelectionType(gstColumns);
    // PRICE is data column 2 and so grid column 3. Dropped on grid column 1, it becomes the first
    // field, although it travels as a block of one.
    F.Grid->ColMoved(3, 1);
    EXPECT_EQ(F.DataSetFields(), (std::vector<String>{L"PRICE", L"ID", L"NAME", L"CREATED"}));
  }
  {
    TDBGridKvFixture F;
    F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED"});
    F.Grid->ColMoved(1, 3);
    EXPECT_EQ(F.ColumnFields(), (std::vector<String>{L"NAME", L"PRICE", L"ID", L"CREATED"}));
    // The column order changed, but the dataset still lists its fields as before.
    EXPECT_EQ(F.DataSetFields(), (std::vector<String>{L"ID", L"NAME", L"PRICE", L"CREATED"}));
  }
}

// ColMoved has to check both ends before it touches anything. A move that fails the check leaves
// order and current column alone and fires no event.
TEST(DBGridKvCore, ColumnMoveOutsideTheColumnsChangesNothing) {
  // A single column, and a block of selected ones: neither the columns nor the current column move.
  for (bool Block : {false, true}) {
    TDBGridKvFixture F;
    F.Customize({L"ID", L"NAME", L"PRICE"});
    if (Block) {
      F.Grid->GetSelection()->GetColumns()->Select(F.Column(0), true);
      F.Grid->GetSelection()->SetSelectionType(gstColumns);
    }
    bool Fired = false;
    F.Grid->SetOnColumnMoved([&](TObject*, Integer, Integer) { Fired = true; });
    F.Grid->SetCol(F.Grid->DataColToGridCol(0));
    // Three columns occupy grid columns 1 to 3. The pairs try a target and a source far outside,
    // the indicator column 0, a negative source, and 4, which is just one past the end.
    for (auto [From, To] : {std::pair{1, 9}, std::pair{9, 1}, std::pair{0, 2}, std::pair{-3, 1}, std::pair{1, 4}}) {
      F.Grid->ColMoved(From, To);
      EXPECT_EQ(F.ColumnFields(), (std::vector<String>{L"ID", L"NAME", L"PRICE"})) << Block << " " << From << "->" << To;
      EXPECT_EQ(F.Grid->GetCol(), F.Grid->DataColToGridCol(0)) << Block << " " << From << "->" << To;
    }
    EXPECT_FALSE(Fired);
  }
}

// ---- Selection ------------------------------------------------------------------------------------

TEST(DBGridKvCore, CellSelectedByKindAndArea) {
  // CellSelected is asked about the same nine cells under each kind of selection. The cells cover
  // indicator, title, data and footer, and pair a marked record with an unmarked one and a marked
  // column with an unmarked one.
  TDBGridKvFixture F;
  F.Grid->SetFooterRowCount(1);
  // Lays the grid out again so that the row counts read below include the new footer row.
  F.Grid->LayoutChanged();
  TBookmark Second, Third;
  F.Go(2);
  Second = F.DS->GetBookmark();
  F.Go(3);
  Third = F.DS->GetBookmark();
  // The data box starts at row 1 because the title takes row 0. The rows chosen below rest on
  // that, hence the assertion.
  TGridRect Box = F.Grid->DataBox();
  ASSERT_EQ(Box.Top, 1);
  // The footer rows trail the data rows.
  Integer DataRow = Box.Top, Title = 0, Footer = F.Grid->GetFullRowCount() - 1;
  ASSERT_GT(Footer, DataRow);

  // One cell as CellSelected receives it: grid column and row, the record's bookmark, and the data
  // column, which is -1 on the indicator.
  struct TCell {
    Integer Col, Row;
    const TBookmark* Bookmark;
    Integer DataCol;
  };
  // Title and footer cells carry the marked record's bookmark on purpose. Only the row can tell
  // them from data cells, so a check that looked at the bookmark alone would fail.
  const TCell IndicatorData{0, DataRow, &Second, -1}, IndicatorOther{0, DataRow, &Third, -1},
      IndicatorTitle{0, Title, &Second, -1}, Data1{2, DataRow, &Second, 1}, Data1Other{2, DataRow, &Third, 1},
      Data0{1, DataRow, &Second, 0}, Title1{2, Title, &Second, 1}, Title0{1, Title, &Second, 0},
      Footer1{2, Footer, &Second, 1};
  const TCell* All[] = {&IndicatorData, &IndicatorOther, &IndicatorTitle, &Data1, &Data1Other,
                        &Data0,         &Title1,         &Title0,         &Footer1};
  // Marked records cover their data cells and their indicator cell, but neither title nor footer.
  // Marked columns cover title, data and footer of column 1 for any record, but no indicator cell.
  // gstAll covers all nine cells and gstNon none.
  struct TCase {
    TDBGridKvSelectionType Kind;
    std::vector<bool> Expected;  // in the order of All
  } Cases[] = {
      {gstNon, {false, false, false, false, false, false, false, false, false}},
      {gstAll, {true, true, true, true, true, true, true, true, true}},
      {gstRecordBookmarks, {true, false, false, true, false, true, false, false, false}},
      {gstColumns, {false, false, false, true, true, false, true, false, true}},
  };
  for (const TCase& C : Cases) {
    // Drops the rows or columns left by the case before, so that each kind is tested on its own.
    F.Grid->GetSelection()->Clear();
    if (C.Kind == gstRecordBookmarks) F.Grid->GetSelectedRows()->AppendBookmark(Second);
    if (C.Kind == gstColumns) F.Grid->GetSelection()->GetColumns()->Select(F.Column(1), true);
    F.Grid->GetSelection()->SetSelectionType(C.Kind);
    for (size_t I = 0; I < std::size(All); ++I)
      EXPECT_EQ(F.Grid->CellSelected(All[I]->Col, All[I]->Row, *All[I]->Bookmark, All[I]->DataCol), C.Expected[I])
          << "kind " << Integer(C.Kind) << " cell " << I;
  }
}

// What may be selected depends on the options as well as on AllowedSelections. dgMultiSelect opens
// column selection; dgRowSelect closes columns and rectangles again, since it works on whole rows,
// but leaves record bookmarks.
TEST(DBGridKvCore, AllowedSelectionsAndTheirRules) {
  TDBGridKvFixture F;
  EXPECT_TRUE(F.Grid->SelectionTypeAllowed(gstNon));
  EXPECT_FALSE(F.Grid->SelectionTypeAllowed(gstColumns));  // needs dgMultiSelect
  F.Grid->SetOptions(F.Grid->GetOptions() + TDBGridOptions{dgMultiSelect});
  EXPECT_TRUE(F.Grid->SelectionTypeAllowed(gstColumns));
  F.Grid->SetOptions(F.Grid->GetOptions() + TDBGridOptions{dgRowSelect});
  EXPECT_FALSE(F.Grid->SelectionTypeAllowed(gstColumns));
  EXPECT_FALSE(F.Grid->SelectionTypeAllowed(gstRectangle));
  EXPECT_TRUE(F.Grid->SelectionTypeAllowed(gstRecordBookmarks));
  // A selection whose kind is no longer allowed goes.
  F.Grid->GetSelection()->GetColumns()->Select(F.Column(0), true);
  // Sets up a column selection that the narrower set on the next line no longer permits. Both the
  // kind and the list of chosen columns have to be gone afterwards.
  F.Grid->GetSelection()->SetSelectionType(gstColumns);
  F.Grid->SetAllowedSelections({gstRecordBookmarks, gstAll});
  EXPECT_EQ(F.Grid->GetSelection()->GetSelectionType(), gstNon);
  EXPECT_EQ(F.Grid->GetSelection()->GetColumns()->Count(), 0);
}

// ---- Leaving the grid -----------------------------------------------------------------------------

TEST(DBGridKvCore, LeavingCancelsAnUntouchedInsertOnly) {
  {
    // An insertion nobody typed into is cancelled on exit: the dataset returns to browsing with
    // its three records.
    TDBGridKvFixture F;
    F.DS->Insert();
    F.Grid->DoExit();
    EXPECT_EQ(F.DS->GetState(), dsBrowse);
    EXPECT_EQ(F.DS->GetRecordCount(), 3);
  }
  {
    // A pending cell edit is written and the insertion stays.
    TDBGridKvFixture F;
    F.DS->Insert();
    F.Grid->SetCol(F.Grid->DataColToGridCol(1));
    F.Grid->SetEditTextValue(L"Kiraz");
    // Tells the data link that the cell's text is still waiting to be written. DoExit relies on
    // this mark to know there is something to write into the field.
    F.Grid->GetDataLink()->Modified();
    F.Grid->DoExit();
    EXPECT_EQ(F.DS->GetState(), dsInsert);
    EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Kiraz");
    // Posting shows that the insertion which survived the exit is a usable record: three records
    // become four.
    F.DS->Post();
    EXPECT_EQ(F.DS->GetRecordCount(), 4);
  }
  {
    // Without dgCancelOnExit an untouched insertion stays too.
    TDBGridKvFixture F;
    // The default options include dgCancelOnExit, as the first block shows, so it has to be taken
    // out here.
    F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgCancelOnExit});
    F.DS->Insert();
    F.Grid->DoExit();
    EXPECT_EQ(F.DS->GetState(), dsInsert);
  }
}

// Leaving writes the pending text into its field, and here the field refuses it. The exception
// must reach the caller of DoExit, the focus must stay in the grid, and the field must keep its
// old value.
TEST(DBGridKvCore, AFailingPostOnLeavingPassesTheErrorOn) {
  TDBGridKvFixture F;
  // The handler replaces the field's own text conversion, so any attempt to write text to NAME
  // throws.
  F.DS->FieldByName(L"NAME")->SetOnSetText([](TField*, const String&) { throw Exception(L"geçersiz ad"); });
  // The focus check below needs a window that is really shown, because a hidden one cannot take
  // the focus.
  ctltest::ShowSettled(F.Form.Form);
  F.Grid->SetFocus();
  F.DS->Edit();
  F.Grid->SetCol(F.Grid->DataColToGridCol(1));
  F.Grid->SetEditTextValue(L"Kiraz");
  F.Grid->GetDataLink()->Modified();
  EXPECT_EQ(CaughtMessage([&] { F.Grid->DoExit(); }), L"geçersiz ad");
  EXPECT_TRUE(F.Grid->Focused());
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Elma");
}

// ---- Title buttons --------------------------------------------------------------------------------

TEST(DBGridKvCore, CheckButtonOutsideTheColumnsAnswersFalseWithoutFiring) {
  TDBGridKvFixture F;
  // Five columns make 0 to 4 the valid indexes, so -1 and 5 are the nearest values outside. ID
  // appears twice just to reach five.
  F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED", L"ID"});
  Integer Fired = 0;
  F.Grid->SetOnCheckButton([&](TObject*, Integer, TColumnKv*, bool& Enabled) {
    ++Fired;
    // Answers the opposite of what the caller passes in, so a false result for column 4 shows that
    // the handler's answer came through.
    Enabled = false;
  });
  for (Integer Col : {-1, 5}) {
    // Starts as true, so the false expected below has to come from the range check. The null
    // column shows that the index is judged before the column is used.
    bool Enabled = true;
    F.Grid->CheckButton(Col, nullptr, Enabled);
    EXPECT_FALSE(Enabled) << Col;
  }
  EXPECT_EQ(Fired, 0);
  bool Enabled = true;
  F.Grid->CheckButton(4, F.Column(4), Enabled);
  EXPECT_FALSE(Enabled);
  EXPECT_EQ(Fired, 1);
  // Without a handler a column inside keeps the caller's value.
  F.Grid->SetOnCheckButton(nullptr);
  // Set back to true, because the handler's false from the previous call would otherwise still be
  // in it.
  Enabled = true;
  F.Grid->CheckButton(0, F.Column(0), Enabled);
  EXPECT_TRUE(Enabled);
}

// ---- The in-memory table interface -----------------------------------------------------------------

TEST(DBGridKvCore, TakesAndDropsTheTableInterface) {
  // Follows the interface through its life: bound, the grid registers once as a receiver; moved to
  // another dataset, it has its filter deleted, unregisters and forgets both pointers.
  TDBGridKvFixture F(false);
  auto* Table = new TCountingMemTable(F.Form.Form);
  AddTestFields(Table);
  Table->Open();
  AddTestRecords(Table);
  auto* TableSource = new TDataSource(F.Form.Form);
  TableSource->SetDataSet(Table);

  F.Grid->SetDataSource(TableSource);
  EXPECT_EQ(Table->Registered, 1);
  ASSERT_EQ(Table->Receivers.size(), 1u);
  EXPECT_EQ(Table->Receivers[0], static_cast<TObject*>(F.Grid));
  EXPECT_EQ(F.Grid->IntMemTable(), static_cast<IMemTableKv*>(Table));
  // Refreshing the interface and laying out again both happen often while a grid is in use, and
  // neither may register the grid a second time.
  F.Grid->UpdateIntMemTable();
  F.Grid->LayoutChanged();
  EXPECT_EQ(Table->Registered, 1);  // once

  // The value serves as an address to compare: the test expects the table to be handed this very
  // pointer for deletion when the grid leaves.
  auto* Filter = reinterpret_cast<TMemTableFilterItemKv*>(Table);  // any token the table handed out
  F.Grid->FilterObj() = Filter;
  F.Grid->SetDataSource(F.Source);
  EXPECT_EQ(Table->Unregistered, 1);
  EXPECT_TRUE(Table->Receivers.empty());
  EXPECT_EQ(Table->DeletedFilters, std::vector<TMemTableFilterItemKv*>{Filter});
  EXPECT_EQ(F.Grid->FilterObj(), nullptr);
  EXPECT_EQ(F.Grid->IntMemTable(), nullptr);

  // Switched off, the grid takes no interface at all.
  F.Grid->SetTryUseMemTableInt(false);
  F.Grid->SetDataSource(TableSource);
  // Registered is a running total, so the 1 is still the binding at the start and nothing was
  // added by this one.
  EXPECT_EQ(Table->Registered, 1);
  EXPECT_EQ(F.Grid->IntMemTable(), nullptr);
}

// The table is freed while open: the grid lets go of it without calling it and keeps working.
TEST(DBGridKvCore, ATableThatGoesIsNotCalled) {
  TDBGridKvFixture F(false);
  auto* Table = new TCountingMemTable(F.Form.Form);
  AddTestFields(Table);
  Table->Open();
  auto* TableSource = new TDataSource(F.Form.Form);
  TableSource->SetDataSet(Table);
  F.Grid->SetDataSource(TableSource);
  ASSERT_EQ(Table->Registered, 1);
  // The data source still exists at this point, so the grid has to learn of the table's end
  // through notification. A pointer it kept would dangle.
  delete Table;
  EXPECT_EQ(F.Grid->IntMemTable(), nullptr);
}

// ---- Data changes ---------------------------------------------------------------------------------

TEST(DBGridKvCore, DataChangesRefreshTheSelectedRows) {
  // Two runs with all three records marked: with dghClearSelection the deleted record's mark is
  // dropped, without it the marks stay as they were.
  for (bool ClearSelection : {true, false}) {
    TDBGridKvFixture F;
    if (!ClearSelection) F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() - TDBGridKvOptions{dghClearSelection});
    for (Integer Id : {1, 2, 3}) {
      F.Go(Id);
      F.Grid->GetSelectedRows()->AppendBookmark(F.DS->GetBookmark());
    }
    // Returns a reference to the flag, which is set and reset by hand. While it is true, a change
    // in the dataset leaves the marked rows unrefreshed, so all three remain after the delete.
    F.Grid->SuppressDataSetChanged() = true;
    F.Go(2);
    F.DS->Delete();
    EXPECT_EQ(F.Grid->GetSelectedRows()->GetCount(), 3) << "suppressed";
    F.Grid->SuppressDataSetChanged() = false;
    // Lifting the flag does not catch up by itself as far as the test assumes, so the refresh is
    // asked for explicitly and brings the count from 3 to 2 when clearing is on.
    F.Grid->DataChanged();
    EXPECT_EQ(F.Grid->GetSelectedRows()->GetCount(), ClearSelection ? 2 : 3) << ClearSelection;
  }
}

// ---- The window -----------------------------------------------------------------------------------

TEST(DBGridKvCore, EditorButtonHeightFollowsTheRowHeight) {
  // The button fills the row while the row is at most Round(1.5 * width) high. Above that it is as
  // high as it is wide, or Round(4/3 * width) when flat. Round takes halves to the even number, so
  // 22.5 gives 22: a row of 22 is filled, and one of 23 gets 15, or 20 when flat.
  struct TCase {
    Integer Row, Width;
    bool Flat;
    Integer Expected;
  } Cases[] = {
      {22, 15, false, 22},  // 22 <= Round(22.5) = 22
      {23, 15, false, 15},
      {23, 15, true, 20},   // Round(20)
      {21, 14, true, 21},
      {22, 14, true, 19},   // Round(18.67)
      {24, 16, false, 24},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(TCustomDBGridKv::InplaceEditorButtonHeightFor(C.Row, C.Width, C.Flat), C.Expected)
        << C.Row << " " << C.Width << " " << C.Flat;

  // Checks that a real grid feeds the same rule. The width and the flat setting are read from the
  // grid, so the expectation does not depend on the system's metrics.
  for (Integer Std : {22, 23, 40}) {
    TDBGridKvUnit Unit;
    ctltest::TFormHolder Form;
    auto* Grid = new TTestDBGridKv(Form.Form);
    // A set row height without lines is the standard row height.
    Grid->SetRowHeight(Std);
    Grid->SetParent(Form.Form);
    // The row heights are measured with the window in place, so it is created before the question
    // is asked.
    Grid->HandleNeeded();
    EXPECT_EQ(Grid->InplaceEditorButtonHeight(),
              TCustomDBGridKv::InplaceEditorButtonHeightFor(Std, Grid->InplaceEditorButtonWidth(), Grid->GetFlat()))
        << Std;
  }
}

// ---- Streaming ------------------------------------------------------------------------------------

TEST(DBGridKvCore, FormStreamsTheDetailPanelControlsOntoTheGridsOwnWindow) {
  // The detail panel's window is made by the grid's constructor, yet it also appears in the stream
  // as an object. Reading has to fill the existing window rather than create a second one beside
  // it.
  TDBGridKvUnit Unit;
  // The reader creates components by class name and finds only registered classes.
  RegisterClasses({TEdit::StaticClass(), TTestDBGridKv::StaticClass()});
  TMemoryStream Stream;
  {
    ctltest::TFormHolder Form;
    auto* Grid = new TTestDBGridKv(Form.Form);
    Grid->SetName(L"Grid1");
    Grid->SetParent(Form.Form);
    // The form owns the edit while the grid's detail window is its parent. That is why it is
    // looked up through the form after reading but expected inside the panel.
    auto* Edit = new TEdit(Form.Form);
    Edit->SetName(L"DetailEdit");
    Edit->SetParent(Grid->GetRowDetailPanelControl());
    Edit->SetText(L"ayrıntı");
    Stream.WriteComponent(Form.Form);
  }
  // Writing left the position at the end, and reading starts from the current position.
  Stream.SetPosition(0);
  ctltest::TFormHolder Form;
  Stream.ReadComponent(Form.Form);
  auto* Grid = dynamic_cast<TTestDBGridKv*>(Form->FindComponent(L"Grid1"));
  ASSERT_NE(Grid, nullptr);
  auto* Edit = dynamic_cast<TEdit*>(Form->FindComponent(L"DetailEdit"));
  ASSERT_NE(Edit, nullptr);
  EXPECT_EQ(Edit->GetParent(), Grid->GetRowDetailPanelControl());
  EXPECT_EQ(Edit->GetText(), L"ayrıntı");
  // Windows are counted among the components of the grid and of the form, because a stray second
  // one could end up with either owner.
  Integer Windows = 0;
  for (Integer I = 0; I < Grid->GetComponentCount(); ++I)
    if (dynamic_cast<TRowDetailPanelControlKv*>(Grid->GetComponents(I))) ++Windows;
  for (Integer I = 0; I < Form->GetComponentCount(); ++I)
    if (dynamic_cast<TRowDetailPanelControlKv*>(Form->GetComponents(I))) ++Windows;
  EXPECT_EQ(Windows, 1);
}

// While reading, the grid puts its own handlers on the reader in place of the caller's. They have
// to be restored even when reading ends in an exception, since the reader outlives the call.
TEST(DBGridKvCore, ReadStatePutsTheReadersHandlersBackOnACutStream) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  auto* Grid = new TTestDBGridKv(Form.Form);
  Grid->SetName(L"Grid1");
  TMemoryStream Full;
  Full.WriteComponent(Grid);
  TMemoryStream Cut;
  Full.SetPosition(0);
  // Half of the stream holds the header and the start of the properties but not the end, so
  // ReadState fails in the middle of its work.
  Cut.CopyFrom(&Full, Full.GetSize() / 2);
  Cut.SetPosition(0);
  // Past the signature and the component's header, as ReadComponent leaves the reader.
  TReader Reader(&Cut, 4096);
  // The counters identify the handlers set here, as no other handler would raise them.
  Integer Created = 0, Missing = 0;
  Reader.SetOnCreateComponent([&](TReader*, TComponentClass, TComponent*&) { ++Created; });
  Reader.SetOnAncestorNotFound([&](TReader*, const String&, TComponentClass, TComponent*&) { ++Missing; });
  Reader.ReadSignature();
  TFilerFlags Flags;
  Integer Position;
  Reader.ReadPrefix(Flags, Position);
  // The class name and then the component's name are read and discarded, which puts the reader at
  // the first property.
  Reader.ReadStr();
  Reader.ReadStr();
  EXPECT_THROW(Grid->ReadState(&Reader), Exception);
  TComponent* C = nullptr;
  // Calls whatever handler the reader holds now. Had the grid's own remained, Created and Missing
  // would stay at 0.
  Reader.GetOnCreateComponent()(&Reader, nullptr, C);
  Reader.GetOnAncestorNotFound()(&Reader, L"X", nullptr, C);
  EXPECT_EQ(Created, 1);
  EXPECT_EQ(Missing, 1);
}

TEST(DBGridKvCore, GridStreamsOutAndBackIn) {
  TDBGridKvUnit Unit;
  RegisterClasses({TTestDBGridKv::StaticClass()});
  TMemoryStream Stream;
  String Written;
  {
    // The values set in this block differ from those of a new grid, such as 2 footer rows instead
    // of 0 and a title margin of 14 instead of 10. A property lost on the way therefore shows up
    // as its default.
    TDBGridKvFixture F;
    F.Customize({L"NAME", L"PRICE"});
    F.Column(0)->SetWidth(120);
    F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
    F.Column(1)->GetTitle()->SetSortIndex(1);
    F.Grid->SetOptions(F.Grid->GetOptions() + TDBGridOptions{dgRowSelect});
    F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() + TDBGridKvOptions{dghAutoSortMarking});
    F.Grid->SetFooterRowCount(2);
    F.Grid->SetEvenRowColor(clYellow);
    F.Grid->TitleParams()->SetVTitleMargin(14);
    F.Grid->GetSearchPanel()->SetEnabled(true);
    F.Grid->GetSTFilter()->SetVisible(true);
    F.Grid->GetRowDetailPanel()->SetHeight(90);
    F.Grid->SetDefaultDrawing(false);
    Stream.WriteComponent(F.Grid);
    // The same grid as text, kept for the failure message after this grid is gone.
    Written = StreamText(F.Grid);
  }
  Stream.SetPosition(0);
  TDBGridKvFixture G(false);
  Stream.ReadComponent(G.Grid);
  // The source is attached only after reading. The two columns found then come from the stream, as
  // the dataset alone would give four.
  G.Grid->SetDataSource(G.Source);
  EXPECT_EQ(G.ColumnFields(), (std::vector<String>{L"NAME", L"PRICE"})) << Written;
  EXPECT_EQ(G.Column(0)->GetWidth(), 120);
  EXPECT_EQ(G.Column(1)->GetTitle()->GetSortMarker(), smDownKv);
  EXPECT_EQ(G.Column(1)->GetTitle()->GetSortIndex(), 1);
  EXPECT_TRUE(G.Grid->GetOptions().Contains(dgRowSelect));
  EXPECT_TRUE(G.Grid->GetOptionsKv().Contains(dghAutoSortMarking));
  EXPECT_EQ(G.Grid->GetFooterRowCount(), 2);
  EXPECT_EQ(G.Grid->GetEvenRowColor(), clYellow);
  // The odd row colour was never set, so the round trip must not turn it into a stored value,
  // unlike the even one.
  EXPECT_FALSE(G.Grid->IsOddRowColorStored());
  EXPECT_EQ(G.Grid->TitleParams()->GetVTitleMargin(), 14);
  EXPECT_TRUE(G.Grid->GetSearchPanel()->GetEnabled());
  EXPECT_TRUE(G.Grid->GetSTFilter()->GetVisible());
  EXPECT_EQ(G.Grid->GetRowDetailPanel()->GetHeight(), 90);
  EXPECT_FALSE(G.Grid->GetDefaultDrawing());
}

TEST(DBGridKvCore, ADefaultGridWritesNoneOfItsDefaults) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  auto* Grid = new TTestDBGridKv(Form.Form);
  Grid->SetName(L"Grid1");
  String Text = StreamText(Grid);
  // The search text has a space on both sides of the name, so Options does not match OptionsKv,
  // nor the tail of a longer name such as IndicatorOptions.
  for (const wchar_t* Name : {L"Options", L"OptionsKv", L"IndicatorOptions", L"AllowedSelections", L"RowHeight",
                              L"FooterRowCount", L"EvenRowColor", L"Columns", L"TitleFont", L"FooterFont",
                              L"DefaultDrawing"})
    EXPECT_EQ(Text.find(String(L" ") + Name + L" ="), String::npos) << Name << "\n" << Text;
  // The detail window is written even for an untouched grid, because it is a child object rather
  // than a property with a default.
  EXPECT_NE(Text.find(L"object RowDetailData: TRowDetailPanelControlKv"), String::npos) << Text;
}

// Forms may hold title and footer settings directly on the grid. Reading passes them on to the
// parameter objects that keep them now, and writing does not produce the old entries again.
TEST(DBGridKvCore, OlderFormsLegacyEntriesReachTheParameters) {
  TDBGridKvUnit Unit;
  RegisterClasses({TTestDBGridKv::StaticClass()});
  String Text =
      L"object Grid1: TTestDBGridKv\n"
      L"  VTitleMargin = 6\n"
      L"  UseMultiTitle = True\n"
      L"  TitleLines = 2\n"
      L"  FooterColor = clInfoBk\n"
      L"end\n";
  TStringStream Src(Text);
  TMemoryStream Bin;
  // ReadComponent understands only the binary form, so the text is converted first.
  ObjectTextToBinary(&Src, &Bin);
  Bin.SetPosition(0);
  ctltest::TFormHolder Form;
  auto* Grid = new TTestDBGridKv(Form.Form);
  Bin.ReadComponent(Grid);
  EXPECT_EQ(Grid->GetVTitleMargin(), 6);
  EXPECT_TRUE(Grid->GetUseMultiTitle());
  EXPECT_EQ(Grid->GetTitleLines(), 2);
  EXPECT_EQ(Grid->GetFooterColor(), clInfoBk);
  // Nothing is written back under the old names.
  String Out = StreamText(Grid);
  // The indentation is part of the search, so it finds a property of the grid itself but not a
  // dotted name that ends the same way.
  EXPECT_EQ(Out.find(L"  VTitleMargin"), String::npos) << Out;
  EXPECT_EQ(Out.find(L"  FooterColor"), String::npos) << Out;
}

// ---- Style and center -------------------------------------------------------------------------------

TEST(DBGridKvCore, StyleAndCenterListsFollowTheGrid) {
  // A grid should be listed with the style it uses and leave the list when it changes style or is
  // destroyed. Otherwise a style would notify a freed grid, or one that no longer uses it.
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  TDBGridKvStyle* Global = DBGridKvDefaultStyle();
  TDBGridKvCenter* GlobalCenter = DBGridKvDefaultCenter();
  ASSERT_NE(Global, nullptr);
  ASSERT_NE(GlobalCenter, nullptr);
  auto* Grid = new TTestDBGridKv(Form.Form);
  // The global style is taken and registered with; the global center only taken.
  EXPECT_EQ(Grid->GetStyle(), Global);
  EXPECT_TRUE(Global->GridInChangeNotification(Grid));
  EXPECT_EQ(Grid->GetDBGridCenter(), GlobalCenter);
  EXPECT_FALSE(GlobalCenter->GridInChangeNotification(Grid));

  // Own is a local object, so the grid is moved off it again below, well before the end of the
  // test.
  TDBGridKvStyle Own(nullptr);
  Grid->SetStyle(&Own);
  EXPECT_TRUE(Own.GridInChangeNotification(Grid));
  EXPECT_FALSE(Global->GridInChangeNotification(Grid));
  Grid->SetStyle(nullptr);  // back to the global one
  EXPECT_EQ(Grid->GetStyle(), Global);
  EXPECT_FALSE(Own.GridInChangeNotification(Grid));
  EXPECT_TRUE(Global->GridInChangeNotification(Grid));
  // Having left and returned, the grid is listed once and not twice.
  EXPECT_EQ(Global->GridCount(), 1);

  auto Center = std::make_unique<TDBGridKvCenter>();
  Grid->SetCenter(Center.get());
  EXPECT_TRUE(Center->GridInChangeNotification(Grid));
  // Setting the global center explicitly registers the grid with it, while taking it by default in
  // the constructor did not.
  Grid->SetCenter(GlobalCenter);
  EXPECT_FALSE(Center->GridInChangeNotification(Grid));
  EXPECT_TRUE(GlobalCenter->GridInChangeNotification(Grid));
  Grid->SetCenter(Center.get());
  // A center that goes first lets go of its grids.
  Center.reset();
  EXPECT_EQ(Grid->GetDBGridCenter(), nullptr);

  // The grid has no center left at this point, so its destruction has to cope with null there
  // while still leaving the style's list.
  delete Grid;
  EXPECT_EQ(Global->GridCount(), 0);
  EXPECT_FALSE(GlobalCenter->GridInChangeNotification(Grid));
}

TEST(DBGridKvCore, StyleChangesReachEveryRegisteredGrid) {
  TDBGridKvFixture F;
  Integer Passes = 0;
  struct TCounting : TTestDBGridKv {
    using TTestDBGridKv::TTestDBGridKv;
    // Null during construction, so style notifications that arrive before the test assigns a
    // counter are not counted.
    Integer* Count = nullptr;
    void DrawStyleChanged() override {
      if (Count) ++*Count;
      TTestDBGridKv::DrawStyleChanged();
    }
  };
  auto* Other = new TCounting(F.Form.Form);
  Other->Count = &Passes;
  // One changed property must lead to one DrawStyleChanged in the subclassed grid, even though the
  // fixture's grid is registered with the same style.
  DBGridKvDefaultStyle()->SetSelectionColor(clRed);
  EXPECT_EQ(Passes, 1);
  EXPECT_EQ(DBGridKvDefaultStyle()->GetSelectionColor(), clRed);
}

TEST(DBGridKvCore, GridsLiveWithoutTheUnitAndWithoutADataSource) {
  // No global style or center: the grid takes none, asks none to forget it, and goes cleanly.
  ctltest::TFormHolder Form;
  auto* Grid = new TTestDBGridKv(Form.Form);
  EXPECT_EQ(Grid->GetStyle(), nullptr);
  EXPECT_EQ(Grid->GetDBGridCenter(), nullptr);
  // Has to answer without a style, a center or a dataset to ask. The window created below must
  // come up under the same conditions.
  EXPECT_FALSE(Grid->ExtendedScrollingActive());
  Grid->SetParent(Form.Form);
  Grid->HandleNeeded();
  delete Grid;
}

TEST(DBGridKvCore, BindingBeforeTheWindowMakesNoWindow) {
  // Reading a form binds its grid before any window exists: the grid makes none (its row count
  // waits for the window), and the in-place search timer, which is a window, is made only when
  // first asked for.
  TDBGridKvFixture F(false);
  auto* Grid = new TTestDBGridKv(F.Form.Form);
  Grid->SetBounds(0, 0, 400, 300);
  Grid->SetParent(F.Form.Form);
  Grid->SetDataSource(F.Source);
  EXPECT_FALSE(Grid->HandleAllocated());
  // The columns are built from the fields at binding time and need no window, unlike the row
  // count.
  EXPECT_EQ(Grid->GetColumns()->GetCount(), 4);
  Grid->HandleNeeded();
  // One title row and three records.
  EXPECT_EQ(Grid->GetRowCount(), 1 + 3);
  TTimer* Timer = Grid->GetInplaceSearchTimer();
  ASSERT_NE(Timer, nullptr);
  EXPECT_EQ(Grid->GetInplaceSearchTimer(), Timer);
  EXPECT_FALSE(Timer->GetEnabled());
  // Stopping is allowed although no search was started.
  Grid->StopInplaceSearch();
  delete Grid;
}

TEST(DBGridKvCore, DestructionWithADataSourceLeavesTheDataSetWhole) {
  TDBGridKvFixture F;
  // Gives the grid a bookmark into the dataset, so its destruction has something of the dataset's
  // to release.
  F.Grid->GetSelectedRows()->AppendBookmark(F.DS->GetBookmark());
  delete F.Grid;
  // The fixture still holds the pointer, so it is cleared to keep the freed grid from being
  // reached through it.
  F.Grid = nullptr;
  EXPECT_EQ(F.DS->GetRecordCount(), 3);
  EXPECT_TRUE(F.DS->GetActive());
  F.DS->First();
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Elma");
}

// ---- Columns by field, editing permissions ----------------------------------------------------------

TEST(DBGridKvCore, ColumnsByField) {
  // Find and Get differ only on a miss: FindFieldColumn returns null and GetFieldColumns throws.
  // The lower-case name shows that case is ignored.
  TDBGridKvFixture F;
  EXPECT_EQ(F.Grid->FindFieldColumn(L"price"), F.Column(2));
  EXPECT_EQ(F.Grid->GetFieldColumns(L"PRICE"), F.Column(2));
  EXPECT_EQ(F.Grid->FindFieldColumn(L"Nope"), nullptr);
  EXPECT_EQ(CaughtMessage([&] { F.Grid->GetFieldColumns(L"Nope"); }), L"Alan 'Nope' bulunamadı");
  EXPECT_EQ(F.Grid->GridColToDataCol(3), 2);
  EXPECT_EQ(F.Grid->DataColToGridCol(2), 3);
  // With the row panel active the data columns share one grid column, so data column 2 maps to 1
  // instead of 3.
  F.Grid->GetRowPanel()->SetActive(true);
  EXPECT_EQ(F.Grid->DataColToGridCol(2), 1);
}

// Covers three separate questions: whether a column may be edited, whether the editor may show,
// and whether it accepts a typed character.
TEST(DBGridKvCore, EditingPermissions) {
  TDBGridKvFixture F;
  EXPECT_TRUE(F.Grid->IsColumnEditable(F.Column(1)));
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgEditing});
  EXPECT_FALSE(F.Grid->IsColumnEditable(F.Column(1)));
  F.Grid->SetOptions(F.Grid->GetOptions() + TDBGridOptions{dgEditing});
  // Read-only is set on the dataset rather than on the column, and the column still has to report
  // that it is not editable.
  F.DS->SetReadOnly(true);
  EXPECT_FALSE(F.Grid->IsColumnEditable(F.Column(1)));
  F.DS->SetReadOnly(false);

  EXPECT_TRUE(F.Grid->CanReshowEditor());
  // A selection that ClearSelection would drop hides the editor.
  F.Grid->SetCol(F.Grid->DataColToGridCol(1));
  // The answer before anything is selected serves as the reference, because it also depends on
  // circumstances this test does not control.
  bool Plain = F.Grid->CanEditShow();
  F.Grid->GetSelectedRows()->AppendBookmark(F.DS->GetBookmark());
  F.Grid->GetSelection()->SetSelectionType(gstRecordBookmarks);
  EXPECT_FALSE(F.Grid->CanEditShow());
  // Without dghClearSelection the marked row no longer stands in the editor's way, so the answer
  // returns to Plain although the selection is still there.
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() - TDBGridKvOptions{dghClearSelection});
  EXPECT_EQ(F.Grid->CanEditShow(), Plain);
  // A search panel in the cell that prefers searching takes the typed characters.
  EXPECT_TRUE(F.Grid->CanEditAcceptChar(L'a'));
  F.Grid->GetSearchPanel()->SetEnabled(true);
  F.Grid->GetSearchPanel()->SetLocation(splCellInplaceKv);
  F.Grid->GetSearchPanel()->SetPreferSearchToEdit(true);
  EXPECT_FALSE(F.Grid->CanEditAcceptChar(L'a'));
}

TEST(DBGridKvCore, AGridThatCannotTakeTheFocusDoesNotAcquireIt) {
  TDBGridKvFixture F;
  // The window is shown first, so that being disabled is what keeps the grid from taking the
  // focus.
  ctltest::ShowSettled(F.Form.Form);
  F.Grid->SetEnabled(false);
  EXPECT_FALSE(F.Grid->AcquireEditFocus());
  F.Grid->SetEnabled(true);
  EXPECT_TRUE(F.Grid->AcquireEditFocus());
  EXPECT_TRUE(F.Grid->IsFocusWithin());
}

// ---- Events of small operations and the group footer checks ----------------------------------------

TEST(DBGridKvCore, SmallEventsFire) {
  TDBGridKvFixture F;
  std::vector<String> Heard;
  F.Grid->SetOnCellClick([&](TColumnKv* C) { Heard.push_back(L"cell " + C->GetFieldName()); });
  F.Grid->SetOnColEnter([&](TObject*) { Heard.push_back(L"enter"); });
  F.Grid->SetOnColExit([&](TObject*) { Heard.push_back(L"exit"); });
  // Puts the column index into the text, which shows that it arrives unchanged: 2 is heard as 2.
  F.Grid->SetOnTitleBtnClick([&](TObject*, Integer ACol, TColumnKv*) { Heard.push_back(L"title " + IntToStr(ACol)); });
  F.Grid->CellClick(F.Column(1));
  F.Grid->ColEnter();
  F.Grid->ColExit();
  F.Grid->TitleBtnClick(2, F.Column(2));
  EXPECT_EQ(Heard, (std::vector<String>{L"cell NAME", L"enter", L"exit", L"title 2"}));
}

TEST(DBGridKvCore, GroupFooterChecksAskTheColumnThenTheGrid) {
  TDBGridKvFixture F;
  std::vector<String> Heard;
  F.Column(2)->SetOnDataGroupFooterAggregateValue(
      [&](TCustomDBGridKv*, TColumnKv*, TGridDataGroupFooterKv*, TGridDataGroupFooterColumnItemKv*, Variant& V,
          TGroupDataTreeNodeKv*, bool& Processed) {
        Heard.push_back(L"column");
        V = 7;
        // The result depends on V, so the handler reports the value as processed only because its
        // own 7 is above 5. The grid's handler must then stay silent.
        Processed = V.AsInteger() > 5;
      });
  F.Grid->SetOnDataGroupFooterAggregateValue([&](TCustomDBGridKv*, TColumnKv*, TGridDataGroupFooterKv*,
                                                 TGridDataGroupFooterColumnItemKv*, Variant&, TGroupDataTreeNodeKv*,
                                                 bool&) { Heard.push_back(L"grid"); });
  Variant V = 1;
  bool Processed = false;
  // The footer, its item and the group node are null because the handlers here never look at them;
  // the call only has to pass them along.
  F.Grid->DataGroupFooterAggregateValue(F.Column(2), nullptr, nullptr, V, nullptr, Processed);
  EXPECT_TRUE(Processed);
  EXPECT_EQ(Heard, std::vector<String>{L"column"});
  // Without the column's event the grid's answers; a column that leaves it unprocessed passes on.
  Heard.clear();
  // Still true from the call before, which would look as if the value had been dealt with already.
  Processed = false;
  F.Grid->DataGroupFooterAggregateValue(F.Column(1), nullptr, nullptr, V, nullptr, Processed);
  EXPECT_EQ(Heard, std::vector<String>{L"grid"});

  String Text = L"x";
  Processed = false;
  F.Grid->SetOnDataGroupFooterToDisplayText([&](TCustomDBGridKv*, TColumnKv*, TGridDataGroupFooterKv*,
                                                TGridDataGroupFooterColumnItemKv*, const Variant& AValue,
                                                String& Display, bool& P) {
    // Replaces the text passed in, so the x from above must be gone and Variant(3) must come out
    // as = 3.
    Display = L"= " + VarToStr(AValue);
    P = true;
  });
  F.Grid->DataGroupFooterToDisplayText(F.Column(1), nullptr, nullptr, Variant(3), Text, Processed);
  EXPECT_EQ(Text, L"= 3");
}

// ---- The foundation's column list ------------------------------------------------------------------

TEST(DBGridKvCore, ColumnListKeepsGapsAndRefusesBadIndexes) {
  TDBGridKvFixture F;
  // With c0, c1, c2 for the columns, the list grows to c0, c1, null, null. Setting index 3 and
  // exchanging it with 0 gives c2, c1, null, c0. Removing c1 closes its place but keeps the null:
  // c2, null, c0.
  TColumnsKvList List;
  List.Add(F.Column(0));
  List.Add(F.Column(1));
  List.SetCount(4);
  EXPECT_EQ(List.Count(), 4);
  EXPECT_EQ(List.GetColumn(3), nullptr);
  List.SetColumn(3, F.Column(2));
  List.Exchange(0, 3);
  EXPECT_EQ(List.GetColumn(0), F.Column(2));
  EXPECT_EQ(List.GetColumn(3), F.Column(0));
  EXPECT_EQ(List.Remove(F.Column(1)), 1);
  // A second removal finds nothing and returns -1 without changing the count.
  EXPECT_EQ(List.Remove(F.Column(1)), -1);
  EXPECT_EQ(List.Count(), 3);
  EXPECT_EQ(List.IndexOf(nullptr), 1);
  // Index 3 was valid before the removal and is now one past the end. Each of the three refused
  // calls must throw and leave the list at three entries.
  EXPECT_FALSE(CaughtMessage([&] { List.GetColumn(3); }).empty());
  EXPECT_FALSE(CaughtMessage([&] { List.Exchange(-1, 0); }).empty());
  EXPECT_FALSE(CaughtMessage([&] { List.SetCount(-1); }).empty());
  EXPECT_EQ(List.Count(), 3);
  // Shrinking cuts off the tail and keeps the first entry.
  List.SetCount(1);
  EXPECT_EQ(List.GetColumn(0), F.Column(2));
  // The selection's column part clears its own state with the entries.
  TDBGridKvSelectionCols* Selected = F.Grid->GetSelection()->GetColumns();
  // Column 2 is selected before column 0, so finding column 0 first shows that the order of
  // selecting does not matter.
  Selected->Select(F.Column(2), true);
  Selected->Select(F.Column(0), true);
  EXPECT_EQ(Selected->GetColumn(0), F.Column(0));  // collection order
  // Clears through the base type, so Clear has to dispatch to the selection's own version for its
  // extra state to go too.
  TColumnsKvList* AsList = Selected;
  AsList->Clear();
  EXPECT_EQ(Selected->Count(), 0);
}

TEST(DBGridKvCore, AnswersTheFoundationsGridInterface) {
  TDBGridKvFixture F;
  // The calls go through the interface, so they reach the same grid the way other parts of the
  // library see it.
  IDBGridKv* Grid = F.Grid;
  EXPECT_EQ(Grid->GetColumnCount(), 4);
  // Converting to IColumnKv may shift the pointer, so the expected side is cast before the two are
  // compared.
  EXPECT_EQ(Grid->GetColumn(1), static_cast<IColumnKv*>(F.Column(1)));
  EXPECT_EQ(Grid->GetVisibleColumns()->Count(), 4);
  EXPECT_EQ(Grid->GetDataSource(), F.Source);
  EXPECT_FALSE(Grid->GetRowSelect());
  EXPECT_EQ(Grid->GetSelection()->GetSelectionType(), gstNon);
  EXPECT_FALSE(Grid->GetSearchPanel()->GetActive());
  EXPECT_TRUE(Grid->CanColumnValueReadAsText(F.Column(1)));
  EXPECT_EQ(Grid->GetGridHandle(), F.Grid->GetHandle());
  F.Column(3)->SetVisible(false);
  // The list of visible columns is expected to drop from 4 to 3 once the layout has been redone.
  F.Grid->LayoutChanged();
  EXPECT_EQ(Grid->GetVisibleColumns()->Count(), 3);
  IColumnKv* Name = Grid->GetFieldColumns(L"NAME");
  EXPECT_EQ(Name->GetDisplayText(), L"Elma");
}
TEST(DBGridKvCore, ADataSetFreedWhileOpenLeavesTheGridWhole) {
  for (bool Customized : {false, true}) {
    TDBGridKvFixture F;
    if (Customized) F.Customize({L"NAME", L"PRICE"});
    // The fields die with the dataset, so columns that stay behind have to let go of their field
    // pointers, whether they are default or customised.
    delete F.DS;
    F.DS = nullptr;
    EXPECT_EQ(F.Grid->GetDataLink()->GetDataSet(), nullptr) << Customized;
    for (Integer I = 0; I < F.Columns()->GetCount(); ++I) EXPECT_EQ(F.Column(I)->GetField(), nullptr) << Customized;
    // Forces a repaint now, while nothing is attached, to show that painting works without a
    // dataset.
    F.Grid->Invalidate();
    F.Grid->Update();
  }
}

// The dock and gesture events of the framework are the grid's published events too; a gesture its
// handler takes does not reach the grid's own panning.
TEST(DBGridKvCore, DockAndGestureEventsArePublishedAndAHandledGestureDoesNotPan) {
  for (const wchar_t* Name : {L"OnStartDock", L"OnEndDock", L"OnGesture"})
    EXPECT_TRUE(IsPublishedProp(TDBGridKv::StaticClass(), Name)) << Name;
  TDBGridKvFixture F;
  // Raises the number of records from 3 to 60, which gives the pan something to scroll.
  for (Integer Id = 4; Id <= 60; ++Id) F.DS->AppendRecord({Id, L"R" + IntToStr(Id), 1.0, EncodeDate(2024, 1, 1)});
  F.DS->First();
  // The height of one data row, so that the distance dragged can be given in rows.
  const Integer Row = F.Grid->GetRowHeights(F.Grid->GetTopRow());
  // Sends a pan in two messages: a beginning at y = 200 and a move three row heights further up.
  // Each message carries the address of the local Info, which Perform uses before it returns.
  auto Pan = [&] {
    TGestureEventInfo Info;
    Info.GestureID = igiPan;
    Info.Location = TPoint(50, 200);
    Info.Flags = TInteractiveGestureFlags{gfBegin};
    F.Grid->Perform(CM_GESTURE, 0, LPARAM(&Info));
    Info.Location = TPoint(50, 200 - 3 * Row);
    Info.Flags = TInteractiveGestureFlags{};
    F.Grid->Perform(CM_GESTURE, 0, LPARAM(&Info));
  };
  bool Take = true;
  Integer Heard = 0;
  F.Grid->SetOnGesture([&](TObject*, const TGestureEventInfo&, bool& Handled) {
    ++Heard;
    Handled = Take;
  });
  // Buffered rows scroll by moving the dataset.
  auto Place = [&] { return std::make_pair(F.Grid->GetTopRow(), F.DS->GetRecNo()); };
  // Top row and record number are compared together, because a scroll may show in either one.
  const auto Before = Place();
  Pan();
  // The event is heard for the beginning and for the move. Both were taken by the handler, so the
  // position has not changed.
  EXPECT_EQ(Heard, 2);
  EXPECT_EQ(Place(), Before);
  Take = false;
  Pan();
  EXPECT_NE(Place(), Before) << "left to the grid, the pan scrolls it";
}

