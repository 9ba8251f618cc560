/*
 * Drives a data grid over an in-memory table and over a plain array dataset to check what its
 * title sort markers and its filter row do to the rows below. A test sets a marker or a filter
 * text on a column, which changes nothing in the dataset until SortMarkingChanged or ApplyFilter
 * is called, and then reads the dataset back. The table takes a sort order string and one extra
 * filter item for a filtering grid, while the array dataset can be filtered but not sorted. A
 * grid's center stands between the marker and the dataset and may replace the sorting. The last
 * test leaves the grid out and runs filter expressions against single values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace datasetfeaturestest {

// Lists the names in the dataset's present order and under its present filter, so one call checks
// both. The walk moves the cursor and leaves it at the end; an empty result means no row passed.
std::vector<String> Names(TDataSet* DS) {
  std::vector<String> R;
  for (DS->First(); !DS->GetEof(); DS->Next()) R.push_back(DS->FieldByName(L"NAME")->GetAsString());
  return R;
}

// A grid over an in-memory table of four cities.
struct TTableFixture {
  // Members are built in declaration order and destroyed in reverse: Unit outlives the form, and
  // Form has to stand before Table and Source, whose initializers use it as their owner.
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TTestDBGridKv* Grid;
  TTableFixture() : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Table->CreateDataSet();
    Table->AppendRecord({1, L"Bursa"});
    Table->AppendRecord({2, L"Ankara"});
    Table->AppendRecord({3, L"İzmir"});
    Table->AppendRecord({4, L"Çorum"});
    Source->SetDataSet(Table);
    Grid = NewGrid();
  }
  // Also called by a test for a second grid on the same Source, so that two grids filter one
  // table.
  TTestDBGridKv* NewGrid() {
    auto* G = new TTestDBGridKv(Form.Form);
    G->SetBounds(0, 0, 500, 300);
    G->SetParent(Form.Form);
    G->HandleNeeded();
    G->SetDataSource(Source);
    G->SetOptionsKv(G->GetOptionsKv() << dghAutoSortMarking);
    G->GetSTFilter()->SetVisible(true);
    return G;
  }
  // Looks in the fixture's first grid; the columns of another grid from NewGrid must be reached
  // through that grid.
  TColumnKv* Column(Integer I) const { return Grid->GetColumns()->GetColumn(I); }
  Integer ExtraFilters() const { return Table->GetExtraFilters()->GetCount(); }
};

}  // namespace datasetfeaturestest

using namespace datasetfeaturestest;

TEST(DBGridKvDataSetFeatures, ATitleSortOnTheTableSortsItsRows) {
  TTableFixture F;
  F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
  F.Grid->SortMarkingChanged();
  EXPECT_EQ(F.Table->GetSortOrder(), L"NAME DESC");
  // Descending by name gives İ, Ç, B, A, whereas the rows were appended as Bursa, Ankara, İzmir,
  // Çorum.
  EXPECT_EQ(Names(F.Table), (std::vector<String>{L"İzmir", L"Çorum", L"Bursa", L"Ankara"}));
  EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), smDownKv);
  // Removing the last marker must empty the sort order too, or the table would stay sorted with no
  // title showing it.
  F.Column(1)->GetTitle()->SetSortMarker(smNoneKv);
  F.Grid->SortMarkingChanged();
  EXPECT_EQ(F.Table->GetSortOrder(), L"");
}

// The row number the cursor had would name another record in the new order: the first row is
// current, and the grid shows the rows from the top.
TEST(DBGridKvDataSetFeatures, ATitleSortMakesTheFirstRowCurrent) {
  TTableFixture F;
  // Controls are off while 36 rows are added, so the grid need not follow each append; the table
  // then holds 40.
  F.Table->DisableControls();
  for (Integer I = 5; I <= 40; ++I) F.Table->AppendRecord({I, L"Şehir " + IntToStr(I)});
  F.Table->EnableControls();
  // Rows still stand in the order they were appended, so record number 22 is the one with ID 22,
  // far enough down that staying there would be noticed.
  F.Table->SetRecNo(22);
  ASSERT_EQ(F.Table->FieldByName(L"ID")->GetAsInteger(), 22);
  F.Column(1)->GetTitle()->SetSortMarker(smUpKv);
  F.Grid->SortMarkingChanged();
  EXPECT_EQ(F.Table->GetRecNo(), 1);
  EXPECT_EQ(F.Table->FieldByName(L"NAME")->GetAsString(), L"Ankara");
  // GetRow counts the grid's own rows, titles included, so the first record is compared with the
  // top data offset and not with zero.
  EXPECT_EQ(F.Grid->GetRow(), F.Grid->GetTopDataOffset());
}

TEST(DBGridKvDataSetFeatures, SeveralMarkersSortInTheirIndexOrder) {
  TTableFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghMultiSortMarking);
  F.Column(1)->GetTitle()->SetSortMarker(smUpKv);
  // ID stands left of NAME but is marked second. The expected "NAME,ID DESC" therefore proves that
  // the order of marking counts, not the column position.
  F.Column(0)->GetTitle()->SetSortMarker(smDownKv);
  F.Grid->SortMarkingChanged();
  EXPECT_EQ(F.Table->GetSortOrder(), L"NAME,ID DESC");
}

TEST(DBGridKvDataSetFeatures, TheFilterRowFiltersTheTableThroughOneExtraFilterPerGrid) {
  TTableFixture F;
  F.Column(1)->GetSTFilter()->SetExpressionStr(L"=Ankara");
  F.Grid->ApplyFilter();
  EXPECT_EQ(F.ExtraFilters(), 1);
  EXPECT_EQ(Names(F.Table), (std::vector<String>{L"Ankara"}));
  // A new text takes the same item.
  F.Column(1)->GetSTFilter()->SetExpressionStr(L"~ '%r%'");
  // All four names contain an r, so this filter passes every row; the unchanged count shows that
  // the item was replaced, not added to.
  F.Grid->ApplyFilter();
  EXPECT_EQ(F.ExtraFilters(), 1);
  EXPECT_EQ(Names(F.Table), (std::vector<String>{L"Bursa", L"Ankara", L"İzmir", L"Çorum"}));
  // The name filter still lets everything through, so the ID list decides: 1 is Bursa and 4 is
  // Çorum.
  F.Column(0)->GetSTFilter()->SetExpressionStr(L"In (1, 4)");
  F.Grid->ApplyFilter();
  EXPECT_EQ(Names(F.Table), (std::vector<String>{L"Bursa", L"Çorum"}));
  // A second grid filters apart; its leaving takes only its own item.
  TTestDBGridKv* Other = F.NewGrid();
  // The second grid alone would keep 2, 3 and 4. Together with the first grid's 1 and 4 only ID 4
  // is left, since a row must pass both items.
  Other->GetColumns()->GetColumn(0)->GetSTFilter()->SetExpressionStr(L"> 1");
  Other->ApplyFilter();
  EXPECT_EQ(F.ExtraFilters(), 2);
  EXPECT_EQ(Names(F.Table), (std::vector<String>{L"Çorum"}));
  delete Other;
  EXPECT_EQ(F.ExtraFilters(), 1);
  EXPECT_EQ(Names(F.Table), (std::vector<String>{L"Bursa", L"Çorum"}));
  // Clearing empties the texts, and the following ApplyFilter takes the item off the table; the
  // count of 0 shows that no blank item stays behind.
  F.Grid->ClearFilter();
  F.Grid->ApplyFilter();
  EXPECT_EQ(F.ExtraFilters(), 0);
  EXPECT_EQ(Names(F.Table).size(), 4u);
}

TEST(DBGridKvDataSetFeatures, OverAnyDatasetTheFilterRowFiltersAndATitleSortIsTakenBack) {
  TDBGridKvFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghAutoSortMarking);
  F.Grid->GetSTFilter()->SetVisible(true);
  F.Column(2)->GetSTFilter()->SetExpressionStr(L"> 3");
  F.Grid->ApplyFilter();
  EXPECT_EQ(Names(F.DS), (std::vector<String>{L"Armut", L"Ayva"}));
  EXPECT_TRUE(F.Grid->GetSTFilter()->GetDataSetFilterEventNeeded());
  // Nothing can sort the array dataset: no title shows a sort that did not happen.
  F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
  F.Grid->SortMarkingChanged();
  EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), smNoneKv);
  // The grid's list of marked columns has to be emptied along with the title's marker, as the two
  // must agree.
  EXPECT_EQ(F.Grid->GetSortMarkedColumns()->Count(), 0);
  // An application's own sorting keeps the markers.
  F.Grid->SetOnSortMarkingChanged([](TObject*) {});
  F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
  F.Grid->SortMarkingChanged();
  EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), smDownKv);
}

namespace datasetfeaturestest {

// A center that sorts in its own way, or hands the request to the default.
class TOwnSortingCenter : public TDBGridKvCenter {
 public:
  bool Inherited = false;
  Integer Calls = 0;
  // With Inherited false this only counts, touching neither the sort order nor the markers, which
  // is how the test tells the center's sorting from the default.
  void DefaultApplySorting(TCustomDBGridKv* Grid) override {
    ++Calls;
    if (Inherited) TDBGridKvCenter::DefaultApplySorting(Grid);
  }
};

}  // namespace datasetfeaturestest

TEST(DBGridKvDataSetFeatures, ACentersOwnDefaultSortingIsWhatATitleClickRuns) {
  // Declared outside both blocks so that it outlives the grids using it; each block also detaches
  // it before its fixture goes.
  TOwnSortingCenter Center;
  {
    TTableFixture F;
    F.Grid->SetCenter(&Center);
    F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
    F.Grid->SortMarkingChanged();
    EXPECT_EQ(Center.Calls, 1);
    EXPECT_EQ(F.Table->GetSortOrder(), L"");
    EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), smDownKv);
    // Handing on to the default reaches the table's provider.
    Center.Inherited = true;
    // The marker is the same as before, so the new sort order can come only from the call now
    // being handed on.
    F.Grid->SortMarkingChanged();
    EXPECT_EQ(F.Table->GetSortOrder(), L"NAME DESC");
    F.Grid->SetCenter(nullptr);
  }
  {
    // Over a dataset nothing sorts, the default takes the markers back; the center's own keeps them.
    TDBGridKvFixture F;
    // Inherited is still true from the block above, so the first sort here runs the default.
    F.Grid->SetCenter(&Center);
    F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghAutoSortMarking);
    F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
    F.Grid->SortMarkingChanged();
    EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), smNoneKv);
    Center.Inherited = false;
    F.Column(1)->GetTitle()->SetSortMarker(smUpKv);
    F.Grid->SortMarkingChanged();
    EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), smUpKv);
    F.Grid->SetCenter(nullptr);
  }
}

TEST(DBGridKvDataSetFeatures, TheRecordTestKnowsEveryOperator) {
  // Some rules the rows fix: text compares without regard to case, Null is not accepted by
  // "<>Ankara" though it differs from it, "_" stands for one character as in 'An_ara', and "In (1,
  // 3)" is a list, not a range, so 2 is refused.
  struct {
    const wchar_t* Filter;
    Variant Value;
    bool Accept;
  } Cases[] = {
      {L"=Ankara", L"ankara", true},      {L"<>Ankara", L"Bursa", true},   {L"<>Ankara", Null, false},
      {L"> 5", 6.0, true},                 {L"> 5", 5.0, false},            {L">= 5", 5.0, true},
      {L"< 5", 4.0, true},                 {L"<= 5", 6.0, false},           {L"~ 'An_ara'", L"Ankara", true},
      {L"~ 'A%'", L"Bursa", false},        {L"!~ 'A%'", L"Bursa", true},    {L"In (1, 3)", 3.0, true},
      {L"In (1, 3)", 2.0, false},          {L"=Null", Null, true},          {L"=Null", L"x", false},
      {L"<>Null", L"x", true},             {L"> 1 AND < 5", 3.0, true},     {L"> 1 AND < 5", 7.0, false},
      {L"< 1 OR > 5", 7.0, true},          {L"< 1 OR > 5", 3.0, false},     {L"= 5", Null, false},
  };
  for (auto& C : Cases) {
    TSTFilterExpressionKv E;
    // The type follows the value under test and is set before the parse, which receives E with it:
    // 6.0 gives botNumber, L"Bursa" gives botString. Null has no type of its own and goes with the
    // strings, even for "= 5".
    E.ExpressionType = VarIsNull(C.Value) || VarType(C.Value) == varUString ? botString : botNumber;
    ParseSTFilterExpression(C.Filter, E, fdoAuto);
    EXPECT_EQ(STFilterExpressionAccepts(E, C.Value), C.Accept) << C.Filter << " " << VarToStr(C.Value);
  }
}
