#include <gtest/gtest.h>

#include <vector>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace searchfiltertest {

std::vector<Integer> Ids(TDataSet* DS) {
  std::vector<Integer> R;
  for (DS->First(); !DS->GetEof(); DS->Next()) R.push_back(DS->FieldByName(L"ID")->GetAsInteger());
  return R;
}

TTestDBGridKv* SecondGrid(TDBGridKvFixture& F) {
  auto* Grid = new TTestDBGridKv(F.Form.Form);
  Grid->SetBounds(0, 300, 500, 90);
  Grid->SetParent(F.Form.Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(F.Source);
  return Grid;
}

// The dataset's own filter: every record but ID 2, counting its calls.
struct TOwnFilter : TObject {
  Integer Calls = 0;
  void Filter(TDataSet* DS, bool& Accept) {
    ++Calls;
    Accept = DS->FieldByName(L"ID")->GetAsInteger() != 2;
  }
};

}  // namespace searchfiltertest

using namespace searchfiltertest;

// ---- Whether a cell matches ---------------------------------------------------------------------------

TEST(DBGridKvSearchFilter, CellTextMatchesByCaseWholeWordsAndBeginning) {
  struct {
    const wchar_t* Cell;
    const wchar_t* Search;
    bool WholeWords, BeginsWith, CaseSensitive;
    bool Accept;
  } Cases[] = {
      {L"Hello world", L"wor", false, false, false, true},
      {L"Hello world", L"wor", true, false, false, false},
      {L"Hello world", L"world", true, false, false, true},
      {L"Hello world", L"WORLD", true, false, false, true},
      {L"Hello world", L"wor", false, true, false, false},
      {L"Hello world", L"hel", false, true, false, true},
      {L"Hello world", L"hel", false, true, true, false},
      {L"Hello world", L"Hel", false, true, true, true},
      {L"", L"x", false, false, false, false},
      {L"", L"", false, false, false, true},
      // The user's locale upper-cases: under a Turkish user "ı" and "I" are one letter.
      {L"Işık", L"IŞIK", false, false, false, true},
  };
  TDBGridKvFixture F;
  TDBGridSearchPanelKv* Panel = F.Grid->GetSearchPanel();
  for (auto& C : Cases) {
    Panel->SetWholeWords(C.WholeWords);
    Panel->SetCellBeginsWithMode(C.BeginsWith);
    Panel->SetCaseSensitive(C.CaseSensitive);
    bool Accept = !C.Accept;
    F.Grid->CheckCellHitSearchPanelText(C.Cell, Accept, C.Search);
    EXPECT_EQ(Accept, C.Accept) << C.Cell << " / " << C.Search;
  }
}

TEST(DBGridKvSearchFilter, AnEmptySearchTakesEveryCellAndTheCurrentColumnScopeOnlyItsColumn) {
  TDBGridKvFixture F;
  TDBGridSearchPanelKv* Panel = F.Grid->GetSearchPanel();
  F.Grid->SetSelectedIndex(1);
  bool Accept = false;
  F.Grid->DefaultCheckCellHitSearchPanelData(F.Column(0), Accept, L"");
  EXPECT_TRUE(Accept);
  // "1" is the ID of the current record: found in its column while the whole grid is searched.
  F.Grid->DefaultCheckCellHitSearchPanelData(F.Column(0), Accept, L"1");
  EXPECT_TRUE(Accept);
  Panel->SetSearchScope(gssCurrentColumnKv);
  F.Grid->DefaultCheckCellHitSearchPanelData(F.Column(0), Accept, L"1");
  EXPECT_FALSE(Accept);
  F.Grid->DefaultCheckCellHitSearchPanelData(F.Column(1), Accept, L"elm");
  EXPECT_TRUE(Accept);
}

TEST(DBGridKvSearchFilter, ALookupColumnMatchesItsDisplayedValue) {
  TDBGridKvFixture F;
  auto* Cities = new TArrayDataSet(F.Form.Form);
  Cities->GetFieldDefs()->Add(L"CODE", ftInteger);
  Cities->GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  Cities->Open();
  Cities->AppendRecord({1, L"Ankara"});
  Cities->AppendRecord({2, L"İzmir"});
  F.Customize({L"NAME", L"ID"});
  TDBLookupDataKv* Lookup = F.Column(1)->GetLookupParams();
  Lookup->SetLookupDataSet(Cities);
  Lookup->SetLookupKeyFieldNames(L"CODE");
  Lookup->SetLookupDisplayFieldName(L"CITY");
  Lookup->SetKeyFieldNames(L"ID");
  ASSERT_TRUE(Lookup->GetLookupActive());
  F.Go(2);
  String Text;
  F.Grid->GetColumnDisplayText(F.Column(1), Text);
  EXPECT_EQ(Text, L"İzmir");
  bool Accept = false;
  F.Grid->DefaultCheckCellHitSearchPanelData(F.Column(1), Accept, L"mir");
  EXPECT_TRUE(Accept);
  F.Grid->DefaultCheckCellHitSearchPanelData(F.Column(1), Accept, L"2");
  EXPECT_FALSE(Accept);
  Cities->Close();
  F.Grid->GetColumnDisplayText(F.Column(1), Text);
  EXPECT_EQ(Text, L"");
}

// ---- Filtering ------------------------------------------------------------------------------------------

TEST(DBGridKvSearchFilter, TheDatasetsOwnFilterStaysAppliedAndComesBack) {
  TDBGridKvFixture F;
  TOwnFilter Own;
  const TFilterRecordEvent Handler(&Own, &TOwnFilter::Filter);
  F.DS->SetOnFilterRecord(Handler);
  F.DS->SetFiltered(true);
  ASSERT_EQ(Ids(F.DS), (std::vector<Integer>{1, 3}));
  F.Grid->SetSearchFilter(L"y");
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{3}));
  F.Grid->SetSearchFilter(L"rm");
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{}));
  F.Grid->SetSearchFilter(L"A");
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 3}));
  F.Grid->CancelSearchFilter();
  EXPECT_TRUE(F.DS->GetOnFilterRecord() == Handler);
  EXPECT_TRUE(F.DS->GetFiltered());
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 3}));
  EXPECT_EQ(F.Grid->GetEventFilterDataSet(), nullptr);
}

TEST(DBGridKvSearchFilter, AnUnfilteredDatasetIsUnfilteredAgainAfterwards) {
  TDBGridKvFixture F;
  F.Grid->SetSearchFilter(L"rm");
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{2}));
  F.Grid->CancelSearchFilter();
  EXPECT_FALSE(F.DS->GetFiltered());
  EXPECT_FALSE(bool(F.DS->GetOnFilterRecord()));
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 2, 3}));
}

// Lead: two grids filtering one dataset through its event.
TEST(DBGridKvSearchFilter, TwoGridsHookOneDatasetAndLeaveInAnyOrder) {
  for (bool FirstFreedWhileHooked : {false, true}) {
    TDBGridKvFixture F;
    TOwnFilter Own;
    const TFilterRecordEvent Handler(&Own, &TOwnFilter::Filter);
    F.DS->SetOnFilterRecord(Handler);
    TTestDBGridKv* A = F.Grid;
    TTestDBGridKv* B = SecondGrid(F);
    A->SetSearchFilter(L"m");  // Elma, Armut
    B->SetSearchFilter(L"e");  // Elma
    EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1}));
    if (!FirstFreedWhileHooked) {
      A->CancelSearchFilter();
      // B still filters; the dataset's own handler still runs first.
      EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1}));
      B->SetSearchFilter(L"a");
      EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 3}));
    } else {
      B->SetSearchFilter(L"a");
      EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1}));
    }
    delete A;
    // Only B's test is left, and the dataset shows what it selects at once.
    EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 3}));
    B->SetSearchFilter(L"a");
    EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 3}));
    B->CancelSearchFilter();
    EXPECT_TRUE(F.DS->GetOnFilterRecord() == Handler);
    const Integer Before = Own.Calls;
    EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 3}));
    EXPECT_GT(Own.Calls, Before);
  }
}

TEST(DBGridKvSearchFilter, TheFilterRowAndTheSearchFilterShareTheEvent) {
  TDBGridKvFixture F;
  F.Grid->GetSTFilter()->SetVisible(true);
  F.Column(1)->GetSTFilter()->SetExpressionStr(L"~ 'A%'");
  F.Grid->ApplyFilter();
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{2, 3}));
  F.Grid->SetSearchFilter(L"rm");
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{2}));
  // The search filter goes; the filter row still needs the event.
  F.Grid->CancelSearchFilter();
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{2, 3}));
  F.Grid->ClearFilter();
  F.Grid->ApplyFilter();
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(F.Grid->GetEventFilterDataSet(), nullptr);
}

TEST(DBGridKvSearchFilter, ClosingTheDatasetReleasesTheFilterAndOpeningInstallsItAgain) {
  TDBGridKvFixture F;
  F.Grid->SetSearchFilter(L"rm");
  ASSERT_EQ(F.Grid->GetEventFilterDataSet(), F.DS);
  F.DS->Close();
  EXPECT_EQ(F.Grid->GetEventFilterDataSet(), nullptr);
  EXPECT_FALSE(bool(F.DS->GetOnFilterRecord()));
  // The panel still holds its text: the reopened dataset is filtered by it again.
  F.DS->Open();
  EXPECT_EQ(F.Grid->GetEventFilterDataSet(), F.DS);
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{2}));
  F.Grid->CancelSearchFilter();
  EXPECT_FALSE(bool(F.DS->GetOnFilterRecord()));
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 2, 3}));
  // Nothing asked for: a reopening installs nothing.
  F.DS->Close();
  F.DS->Open();
  EXPECT_EQ(F.Grid->GetEventFilterDataSet(), nullptr);
  EXPECT_FALSE(F.DS->GetFiltered());
}

TEST(DBGridKvSearchFilter, SearchPanelModeFollowsTheInCellPanel) {
  TDBGridKvFixture F;
  F.Form->Show();
  TDBGridSearchPanelKv* Panel = F.Grid->GetSearchPanel();
  Panel->SetLocation(splCellInplaceKv);
  F.Grid->SetSelectedIndex(1);
  F.Grid->SetSearchPanelMode(true);
  EXPECT_TRUE(F.Grid->GetSearchPanelInplaceMode());
  EXPECT_TRUE(Panel->IsEditorActive());
  EXPECT_EQ(Panel->GetFoundColumnIndex(), 1);
  F.Grid->SetSearchPanelMode(false);
  EXPECT_FALSE(F.Grid->GetSearchPanelInplaceMode());
  EXPECT_FALSE(Panel->IsEditorActive());
}

TEST(DBGridKvSearchFilter, AFilteringThatRaisesLeavesTheGridAbleToStop) {
  TDBGridKvFixture F;
  TDBGridSearchPanelKv* Panel = F.Grid->GetSearchPanel();
  Panel->SetOnCheckCellHitSearch([](TCustomDBGridKv*, TColumnKv*, bool&) { throw Exception(L"refused"); });
  EXPECT_THROW(F.Grid->SetSearchFilter(L"rm"), Exception);
  EXPECT_EQ(Screen->GetCursor(), crDefault);
  Panel->SetOnCheckCellHitSearch(nullptr);
  F.Grid->SetSearchFilter(L"rm");
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{2}));
  // Not left "in progress": stopping takes the hook off.
  F.Grid->CancelSearchFilter();
  EXPECT_FALSE(bool(F.DS->GetOnFilterRecord()));
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 2, 3}));
}
