// Column filters and saved layouts applied one after another on one grid over the in-memory table:
// a text the grid refuses changes nothing (the columns' texts, the table's filters, the records
// shown, the widths), and a sound filter still applies afterwards, however many came before.

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "framework/IniFiles.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/SettingsKeepersKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "kvlib/memtable/memtabledata/Records.h"
#include "kvlib/memtable/memtabledata/RecordsList.h"
#include "kvlib/memtable/memtabledata/RecordsView.h"
#include "kvlib/memtable/memtabledata/Storage.h"
#include "tests/framework/FuzzHarness.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace filtersequencetest {

// A grid with its filter row over a table of six records: ID, NAME, N (2.5 steps) and D (dates).
struct TTableGrid {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TTestDBGridKv* Grid;

  TTableGrid()
      : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TTestDBGridKv(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Table->GetFieldDefs()->Add(L"N", ftFloat);
    Table->GetFieldDefs()->Add(L"D", ftDate);
    Table->CreateDataSet();
    const wchar_t* Names[] = {L"Elma", L"Armut", L"Ayva", L"Incir", L"Erik", L"Kiraz"};
    for (Integer I = 1; I <= 6; ++I) Table->AppendRecord({I, Names[I - 1], I * 2.5, EncodeDate(2020 + I, I, I)});
    Table->First();
    Source->SetDataSet(Table);
    Grid->SetName(L"Grid1");
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->GetSTFilter()->SetVisible(true);
  }
  TColumnKv* Column(Integer I) const { return Grid->GetColumns()->GetColumn(I); }
  std::vector<Integer> Ids() {
    std::vector<Integer> R;
    for (Table->First(); !Table->GetEof(); Table->Next()) R.push_back(Table->FieldByName(L"ID")->GetAsInteger());
    return R;
  }

  // What a refused change must leave as it was.
  struct TState {
    std::vector<String> Texts;
    std::vector<Integer> Widths;
    std::vector<String> TableFilters;
    std::vector<Integer> Ids;
    bool operator==(const TState&) const = default;
  };
  TState State() {
    TState S;
    for (Integer I = 0; I < Grid->GetColumns()->GetCount(); ++I) {
      S.Texts.push_back(Column(I)->GetSTFilter()->GetExpressionStr());
      S.Widths.push_back(Column(I)->GetWidth());
    }
    TMemTableFiltersKv* Filters = Table->GetExtraFilters();
    for (Integer I = 0; I < Filters->GetCount(); ++I) S.TableFilters.push_back(Filters->GetFilterItem(I)->GetFilter());
    S.Ids = Ids();
    return S;
  }
  // The sound filter: N above 5 shows records 3 to 6.
  void ExpectASoundFilterApplies() {
    Grid->ClearFilter();
    Grid->FindFieldColumn(L"N")->GetSTFilter()->SetExpressionStr(L"> 5");
    Grid->ApplyFilter();
    EXPECT_EQ(Ids(), (std::vector<Integer>{3, 4, 5, 6}));
  }
};

std::ostream& operator<<(std::ostream& S, const TTableGrid::TState& State) {
  S << "texts";
  for (const String& T : State.Texts) S << " [" << UTF8Encode(Copy(T, 1, 40)) << "]";
  S << " widths";
  for (Integer W : State.Widths) S << " " << W;
  S << " table filter " << State.TableFilters.size() << " rows";
  for (Integer I : State.Ids) S << " " << I;
  return S;
}

// Items of a list filter that one column's text holds within the table's byte code, two columns'
// texts not.
constexpr Integer KeeperListLength = 1300;

String Repeat(const String& Piece, Integer Count) {
  String R;
  for (Integer I = 0; I < Count; ++I) R += Piece;
  return R;
}

String Message(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& E) {
    return E.Message().empty() ? String(L"<empty>") : E.Message();
  }
  return String();
}

}  // namespace filtersequencetest

using namespace filtersequencetest;

// Texts the filter parser reads but the table cannot: each is refused with the table's own message
// when it is typed, and the column, the other columns, the table and the records shown stay.
TEST(DBGridKvColumnFilter, TextsTheDatasetCannotReadAreRefusedAndChangeNothing) {
  TTableGrid F;
  F.Column(2)->GetSTFilter()->SetExpressionStr(L"> 5");
  F.Column(1)->GetSTFilter()->SetExpressionStr(L"<> Ayva");
  F.Grid->ApplyFilter();
  ASSERT_EQ(F.Ids(), (std::vector<Integer>{4, 5, 6}));
  struct {
    Integer Column;
    String Text;
    const wchar_t* Message;
  } const Cases[] = {
      {3, L">1.1.20)23", L"is not a valid value for field 'D'"},
      {3, L"= abc", L"abc"},
      {2, L"in (" + Repeat(L"1234,", 12000) + L"1)", L"Filter expression is too long"},
      {0, L"in (" + Repeat(L"7,", 20000) + L"7)", L"Filter expression is too long"},
      {2, L"> 5 AND", L""},
  };
  for (const auto& C : Cases) {
    const TTableGrid::TState Before = F.State();
    const String Error = Message([&] { F.Column(C.Column)->GetSTFilter()->SetExpressionStr(C.Text); });
    EXPECT_NE(Error, String()) << UTF8Encode(Copy(C.Text, 1, 30));
    EXPECT_NE(Error.find(C.Message), String::npos) << UTF8Encode(Error);
    EXPECT_EQ(F.State(), Before) << UTF8Encode(Copy(C.Text, 1, 30));
    EXPECT_EQ(Message([&] { F.Grid->ApplyFilter(); }), String());
    EXPECT_EQ(F.State(), Before) << UTF8Encode(Copy(C.Text, 1, 30));
  }
  // Clearing is never refused, and a sound filter applies.
  F.ExpectASoundFilterApplies();
}

// Two filter texts that the table takes one at a time but not as one filter (together past its
// 65,535 bytes of byte code): a keeper holding both is refused before anything of it is applied,
// not the row height, the widths or either text; a keeper with one of them applies it.
TEST(DBGridKvColumnFilter, AKeeperWhoseFiltersTogetherAreTooLongChangesNothing) {
  const String IdText = L"in (" + Repeat(L"1234,", KeeperListLength) + L"1)";
  const String NText = L"in (" + Repeat(L"1234,", KeeperListLength) + L"5)";
  auto Entry = [](Integer Width, const String& Text) {
    auto* E = new TSettingsKeeperKv;
    E->Add(L"ColWidth", Width);
    E->Add(L"STFilterExpressionStr", Text);
    return E;
  };
  TTableGrid F;
  F.Column(1)->GetSTFilter()->SetExpressionStr(L"<> Ayva");
  F.Grid->ApplyFilter();
  const TTableGrid::TState Before = F.State();
  const Integer RowHeight = F.Grid->GetRowHeight();
  TSettingsKeeperKv Both;
  Both.Add(L"RowHeight", RowHeight + 17);
  auto* Columns = new TSettingsKeeperKv;
  Columns->Add(L"ID", Entry(7, IdText));
  Columns->Add(L"N", Entry(9, NText));
  Both.Add(L"Columns", Columns);
  const String Error = Message([&] { F.Grid->ReadSettings(&Both); });
  EXPECT_NE(Error.find(L"Filter expression is too long"), String::npos) << UTF8Encode(Error);
  EXPECT_EQ(F.State(), Before);
  EXPECT_EQ(F.Grid->GetRowHeight(), RowHeight);
  EXPECT_EQ(F.Grid->GetUpdateLock(), 0);

  // Each text alone fits.
  for (const auto& [Field, Text, Ids] : {std::tuple{L"ID", IdText, std::vector<Integer>{1}},
                                         std::tuple{L"N", NText, std::vector<Integer>{2}}}) {
    TTableGrid One;
    TSettingsKeeperKv Keeper;
    auto* OneColumn = new TSettingsKeeperKv;
    OneColumn->Add(Field, Entry(7, Text));
    Keeper.Add(L"Columns", OneColumn);
    EXPECT_EQ(Message([&] { One.Grid->ReadSettings(&Keeper); }), String()) << UTF8Encode(Field);
    EXPECT_EQ(One.Ids(), Ids) << UTF8Encode(Field);
  }
}

// A condition added under another column tests only the rows the filter before kept, unless
// anything changed since they were chosen: then every record is tested again. Either way the rows
// are those a whole pass over the conditions gives.
TEST(DBGridKvColumnFilter, AnAddedConditionShowsWhatAWholePassWouldWhateverChangedBetween) {
  struct {
    const char* Change;
    std::function<void(TTableGrid&)> Between;
    bool RowsStillChosen;  // the view may test only its rows again
    std::vector<Integer> Ids;
  } const Cases[] = {
      {"nothing", [](TTableGrid&) {}, true, {5}},
      {"a kept record's value posted into the added condition",
       [](TTableGrid& F) {
         ASSERT_TRUE(F.Table->Locate(L"ID", 1, {}));
         F.Table->Edit();
         F.Table->FieldByName(L"N")->SetAsFloat(10);
         F.Table->Post();
       },
       false, {1, 5}},
      {"a stored value written behind the table's back",
       [](TTableGrid& F) {
         F.Table->GetMemTableData()->GetRecordsList()->GetRec(3)->SetDataValue(
             F.Table->FieldByName(L"NAME")->GetFieldNo() - 1, dvvValueKv, Variant(L"Ekmek"));
       },
       false, {4, 5}},
      {"a record appended", [](TTableGrid& F) { F.Table->AppendRecord({7, L"Ekim", 20.0, EncodeDate(2030, 1, 1)}); },
       false, {5, 7}},
      {"a kept record deleted",
       [](TTableGrid& F) {
         F.Table->Locate(L"ID", 5, {});
         F.Table->Delete();
       },
       false, {}},
      {"the table's own filter set",
       [](TTableGrid& F) {
         F.Table->SetFilter(L"ID <> 5");
         F.Table->SetFiltered(true);
       },
       true, {}},
  };
  for (const auto& C : Cases) {
    TTableGrid F;
    F.Column(1)->GetSTFilter()->SetExpressionStr(L"~ 'E%'");
    F.Grid->ApplyFilter();
    ASSERT_EQ(F.Ids(), (std::vector<Integer>{1, 5})) << C.Change;
    C.Between(F);
    EXPECT_EQ(F.Table->GetRecordsView()->RefineRows(), C.RowsStillChosen) << C.Change;
    F.Column(2)->GetSTFilter()->SetExpressionStr(L"> 5");
    F.Grid->ApplyFilter();
    EXPECT_EQ(F.Ids(), C.Ids) << C.Change;
    // The same conditions applied from no filter at all.
    F.Grid->ClearFilter();
    F.Grid->ApplyFilter();
    F.Column(1)->GetSTFilter()->SetExpressionStr(L"~ 'E%'");
    F.Column(2)->GetSTFilter()->SetExpressionStr(L"> 5");
    F.Grid->ApplyFilter();
    EXPECT_EQ(F.Ids(), C.Ids) << C.Change;
  }
}

// ---- Sequences ---------------------------------------------------------------------------------------

// Filters typed one after another under every column of one grid, each applied: a refused one
// changes nothing, an accepted one always applies, and a sound filter applies after any of them.
TEST(DBGridKvColumnFilterFuzz, SequencesOfFiltersOnOneGrid) {
  TTableGrid F;
  std::vector<TBytes> Seeds;
  for (const wchar_t* T : {L">5 AND <10", L"in (1,2,3)", L"Elma", L"= NULL", L"<> null", L"~E%", L"1.1.2022",
                           L"> 31.12.2021", L"not in (2.5,null)", L"=1 | =2", L"<0 or = null", L">= now"})
    Seeds.push_back(FuzzBytes(UTF8Encode(T)));
  TFuzzSuite Suite{"column filter sequence", Seeds, 150, 0x5D1B3A7C92E4F061ULL,
                   {" and ", " or ", "(", ")", ",", "'", "null", "in (", "=", "<>", ">", "now", "1e400", "-",
                    "%", "~", ".", ")2", "1.1.20"}};
  Suite.Hostile = {FuzzBytes(">1.1.20)23"), FuzzBytes("in (" + std::string(9000 * 5, '1') + ")"),
                   FuzzBytes("in (" + [] {
                     std::string S;
                     for (int I = 0; I < 12000; ++I) S += "1234,";
                     return S + "1)";
                   }())};
  Integer Case = 0;
  Fuzz(Suite, [&](const TBytes& B) {
    const String Text = UTF8ToString(std::string(B.begin(), B.end()));
    const Integer Column = Case % 4;
    const TTableGrid::TState Before = F.State();
    bool Stored = true;
    try {
      F.Column(Column)->GetSTFilter()->SetExpressionStr(Text);
    } catch (const Exception&) {
      Stored = false;
    }
    if (!Stored) {
      EXPECT_EQ(F.State(), Before) << "column " << Column << ": " << UTF8Encode(Copy(Text, 1, 60));
    }
    const String Applied = Message([&] { F.Grid->ApplyFilter(); });
    EXPECT_EQ(Applied, String()) << "column " << Column << ": " << UTF8Encode(Copy(Text, 1, 60));
    if (++Case % 25 == 0) F.ExpectASoundFilterApplies();
  });
  F.ExpectASoundFilterApplies();
}

// Saved layouts read one after another into one grid, an ini value and a settings keeper per case:
// whatever the words, the ini form takes what it can and never fails; a keeper either applies or is
// refused and changes nothing; and a sound filter applies after any of them.
TEST(DBGridKvLayoutsFuzz, SequencesOfLayoutsOnOneGrid) {
  TTableGrid F;
  const String Keys[] = {L"Grid1.ID", L"Grid1.NAME", L"Grid1.N", L"Grid1.D"};
  const wchar_t* Fields[] = {L"ID", L"NAME", L"N", L"D"};
  std::vector<TBytes> Seeds;
  for (const char* T : {"0,120,0,1,0,7,0,0,1", "1,80,1,1,1,7,0,0,1", "3,100", "2,40,2,0,2,7,100,1,2", ""})
    Seeds.push_back(FuzzBytes(T));
  TFuzzSuite Suite{"layout sequence", Seeds, 120, 0x0C6F2E9A4B71D358ULL,
                   {",", " ", "-", "2147483647", "4967295", "32768", "-1", "99999999999", "0", "x"}};
  Suite.Hostile = {FuzzBytes("0,50,1,1,2147483647"), FuzzBytes("1,7,2,1,4967295,2147483647,2147483647,2147483647"),
                   FuzzBytes(std::string(5000, ',')), FuzzBytes("-2147483648,-1,-1,-1,-1,-1,-1,-1,-1")};
  const String Texts[] = {L"", L"> 5", L"~E%", L"> 5 AND", L">1.1.20)23", L"in (" + Repeat(L"1234,", 12000) + L"1)",
                          L"<> Ayva", L"= abc"};
  TFuzzRandom R(0x3E5A17C94D2B6081ULL);
  Integer Case = 0;
  Fuzz(Suite, [&](const TBytes& B) {
    const String Value(B.begin(), B.end());
    const Integer Column = Case % 4;
    TMemIniFile Ini(L"");
    Ini.WriteString(L"S", Keys[Column], Value);
    EXPECT_EQ(Message([&] { F.Grid->RestoreGridLayout(&Ini, L"S", TDBGridKvRestoreParams::FromInt(255)); }), String())
        << UTF8Encode(Value);
    for (Integer I = 0; I < 4; ++I) {
      EXPECT_GE(F.Column(I)->GetWidth(), 0);
      EXPECT_LE(F.Column(I)->GetWidth(), 32767);
    }
    EXPECT_LE(F.Grid->GetSortMarkedColumns()->Count(), 4);

    // A keeper of a few entries: the words above as numbers, and a filter text that may be refused.
    TSettingsKeeperKv Keeper;
    Keeper.Add(L"RowHeight", Integer(R.Below(60)));
    auto* Columns = new TSettingsKeeperKv;
    for (Integer I = 0; I < 4; ++I) {
      if (R.Below(2)) continue;
      auto* Entry = new TSettingsKeeperKv;
      const std::vector<String> Words = LayoutValueWords(Value);
      Entry->Add(L"ColWidth", LayoutValueWord(Words, 2, Integer(R.Below(200))));
      Entry->Add(L"ColIndex", LayoutValueWord(Words, 1, Integer(R.Below(4))));
      Entry->Add(L"TitleSortIndex", LayoutValueWord(Words, 5, 0));
      Entry->Add(L"InRowLinePos", LayoutValueWord(Words, 8, 0));
      Entry->Add(L"STFilterExpressionStr", Texts[R.Below(std::size(Texts))]);
      Columns->Add(Fields[I], Entry);
    }
    Keeper.Add(L"Columns", Columns);
    const TTableGrid::TState Before = F.State();
    const Integer RowHeight = F.Grid->GetRowHeight();
    if (Message([&] { F.Grid->ReadSettings(&Keeper); }) != String()) {
      EXPECT_EQ(F.State(), Before) << UTF8Encode(Value);
      EXPECT_EQ(F.Grid->GetRowHeight(), RowHeight);
    }
    EXPECT_EQ(F.Grid->GetUpdateLock(), 0);
    EXPECT_EQ(Message([&] { F.Grid->ApplyFilter(); }), String()) << UTF8Encode(Value);
    if (++Case % 25 == 0) F.ExpectASoundFilterApplies();
  });
  F.ExpectASoundFilterApplies();
}
