#include <gtest/gtest.h>

#include <vector>

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/MemTableKv.h"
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

// A grid that shows its own text in the amount column of record 1.
class TOwnTextDBGridKv : public TDBGridKv {
  DECLARE_CLASS(TOwnTextDBGridKv, TDBGridKv)
 public:
  using TDBGridKv::TDBGridKv;
  void GetColumnDisplayText(TColumnKv* Column, String& Text) override {
    TDBGridKv::GetColumnDisplayText(Column, Text);
    if (Column->GetFieldName() == L"AMOUNT" && Column->GetField()->GetDataSet()->FieldByName(L"ID")->GetAsInteger() == 1)
      Text = L"bar";
  }
};

// The grid's own class (or the one above) over a table of numbers and dates: record 1 "Elma" of 12.5 on
// 5 March 2024, record 2 "Armut" of 7 on 10 January 2024.
struct TNumbersFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDBGridKv* Grid;
  explicit TNumbersFixture(bool OwnText = false) : Table(new TMemTableKv(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Table->GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
    Table->GetFieldDefs()->Add(L"BORN", ftDate);
    Table->CreateDataSet();
    static_cast<TCurrencyField*>(Table->FieldByName(L"AMOUNT"))->SetDisplayFormat(L"#,##0.00");
    Table->AppendRecord({1, L"Elma", 12.5, EncodeDate(2024, 3, 5)});
    Table->AppendRecord({2, L"Armut", 7, EncodeDate(2024, 1, 10)});
    auto* Source = new TDataSource(Form.Form);
    Source->SetDataSet(Table);
    Grid = OwnText ? new TOwnTextDBGridKv(Form.Form) : new TDBGridKv(Form.Form);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
  }
  TColumnKv* Column(const wchar_t* Name) const {
    for (Integer I = 0; I < Grid->GetColumns()->GetCount(); ++I)
      if (Grid->GetColumns()->GetColumn(I)->GetFieldName() == Name) return Grid->GetColumns()->GetColumn(I);
    return nullptr;
  }
};

}  // namespace searchfiltertest

using namespace searchfiltertest;

// ---- Whether a cell matches ---------------------------------------------------------------------------

TEST(DBGridKvSearchFilter, CellTextMatchesByCaseWholeWordsAndBeginning) {
  const bool Sharp = TextSameNoCaseKv(L"\u00DF", L"ss");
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
      // The user's pairs: under a Turkish user "ı" and "I" are one letter, under another "i" and
      // "I" (below).
      {L"Işık", L"IŞIK", false, false, false, SysLocale.PriLangID == 0x1F},
      {L"Işik", L"IŞIK", false, false, false, SysLocale.PriLangID != 0x1F},
      // A run of the cell that the user's comparison without case takes for the search: a soft
      // hyphen passed over, ß and ss where the comparison pairs them, a letter with its accent.
      {L"Co\u00ADop Market", L"coop", false, false, false, true},
      {L"Co\u00ADop Market", L"COOP", true, true, false, true},
      {L"Co\u00ADop Market", L"coop", false, false, true, false},
      {L"Hauptstra\u00DFe 5", L"STRASSE", false, false, false, Sharp},
      {L"Hauptstra\u00DFe 5", L"strasse", true, false, false, false},
      {L"Stra\u00DFe 5", L"strasse", true, true, false, Sharp},
      {L"STRASSE", L"stra\u00DFe", false, true, false, Sharp},
      {L"Stra\u00DFe", L"stras", false, false, false, false},
      {L"i\u0307sa", L"\u0130s", false, true, false, TextSameNoCaseKv(L"i\u0307s", L"\u0130s")},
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

// Over a dataset filtered through its event, whose fields go when it closes: the filter row
// applied while it is closed filters it once it opens, as the texts stand then. (Columns of the
// program's own: the grid's own go with the fields, and their texts with them.)
TEST(DBGridKvSearchFilter, TheFilterRowAppliedWhileClosedFiltersOnceOpen) {
  TDBGridKvFixture F;
  F.Columns()->RebuildColumns();
  F.Grid->GetSTFilter()->SetVisible(true);
  F.Column(1)->GetSTFilter()->SetExpressionStr(L"~ 'A%'");
  F.Grid->ApplyFilter();
  ASSERT_EQ(Ids(F.DS), (std::vector<Integer>{2, 3}));
  F.DS->Close();
  F.Grid->ApplyFilter();
  F.DS->Open();
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{2, 3}));
  // A text set while closed is read with its field's type.
  F.DS->Close();
  F.Column(2)->GetSTFilter()->SetExpressionStr(L"> 5");
  F.Grid->ApplyFilter();
  F.DS->Open();
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{3}));
  F.DS->Close();
  F.Grid->ClearFilter();
  F.Grid->ApplyFilter();
  F.DS->Open();
  EXPECT_EQ(Ids(F.DS), (std::vector<Integer>{1, 2, 3}));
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

// Numbers and dates are not read where their text cannot hold the search, but every text a
// format, a handler or an override could show is still searched.
TEST(DBGridKvSearchFilter, NumbersAndDatesAreSearchedWhereTheirTextCouldHoldTheSearch) {
  // Record 1's month, March, by the user's name for it ("Mart", "March", "März").
  const String March = FormatSettings.LongMonthNames[2].substr(0, 3);
  const bool Sharp = TextSameNoCaseKv(L"\u00DF", L"ss");
  struct {
    const char* Name;
    String Search;
    void (*Setup)(TNumbersFixture&);
    bool OwnGrid;
    std::vector<Integer> Found;
  } Cases[] = {
      {"plain", L"ar", [](TNumbersFixture&) {}, false, {2}},
      {"digits", L"12", [](TNumbersFixture&) {}, false, {1}},
      {"month name in the column's format", March,
       [](TNumbersFixture& F) { F.Column(L"BORN")->SetDisplayFormat(L"dd mmmm yyyy"); }, false, {1}},
      {"month name in the field's format", TextCaseUpperKv(March),
       [](TNumbersFixture& F) { static_cast<TDateTimeField*>(F.Table->FieldByName(L"BORN"))->SetDisplayFormat(L"mmmm"); },
       false, {1}},
      // ß in the format is ss where the user's comparison pairs them.
      {"a letter the format holds as another", L"SS",
       [](TNumbersFixture& F) { F.Column(L"AMOUNT")->SetDisplayFormat(L"0.00 \"Ma\u00DF\""); }, false,
       Sharp ? std::vector<Integer>{1, 2} : std::vector<Integer>{}},
      {"letters in the amount's format", L"ar",
       [](TNumbersFixture& F) { F.Column(L"AMOUNT")->SetDisplayFormat(L"0.00 \"bar\""); }, false, {1, 2}},
      {"the field's text handler", L"ar",
       [](TNumbersFixture& F) {
         F.Table->FieldByName(L"AMOUNT")->SetOnGetText([](TField* Sender, String& Text, bool) {
           Text = Sender->GetAsFloat() > 10 ? L"bar" : L"";
         });
       },
       false, {1, 2}},
      {"the cell-hit handler", L"ar",
       [](TNumbersFixture& F) {
         F.Grid->GetSearchPanel()->SetOnCheckCellHitSearch([](TCustomDBGridKv*, TColumnKv* Column, bool& Accept) {
           Accept = Column->GetFieldName() == L"AMOUNT" && Column->GetField()->GetAsFloat() > 10;
         });
       },
       false, {1}},
      {"a grid showing its own text", L"ar", [](TNumbersFixture&) {}, true, {1, 2}},
  };
  for (auto& C : Cases) {
    TNumbersFixture F(C.OwnGrid);
    C.Setup(F);
    F.Grid->SetSearchFilter(C.Search);
    EXPECT_EQ(Ids(F.Table), C.Found) << C.Name;
    F.Grid->CancelSearchFilter();
    EXPECT_EQ(Ids(F.Table), (std::vector<Integer>{1, 2})) << C.Name;
  }
}
