// One case rule on every road a user finds texts by: the table's filter and its case-insensitive
// order, the grid's filter row and search panel, and Locate pair i with İ and ı with I (never i
// with I) under a Turkish and an English user alike, and pass over the characters the collation
// ignores with the case ignored or not.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace caseruletest {

using TIds = std::vector<Integer>;

TIds Ids(TDataSet* DS) {
  TIds R;
  for (DS->First(); !DS->GetEof(); DS->Next()) R.push_back(DS->FieldByName(L"ID")->GetAsInteger());
  return R;
}

// The texts of the rule: the i family, a plain name, and AB written with each ignorable character.
const wchar_t* const Names[] = {L"İğne",       L"iğne",       L"ILGAZ",      L"ılgaz",     L"ilgaz",     L"Ankara",
                                L"A\u00ADB",   L"AB",         L"a\uFEFFb",   L"A\u200DB",  L"A\uFFFDB"};

struct TCaseFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TTestDBGridKv* Grid;
  TCaseFixture() : Table(new TMemTableKv(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Table->CreateDataSet();
    for (Integer I = 0; I < Integer(std::size(Names)); ++I) Table->AppendRecord({I + 1, Names[I]});
    Table->SetOptions(Table->GetOptions() << mtoTextFieldsCaseInsensitive);
    auto* Source = new TDataSource(Form.Form);
    Source->SetDataSet(Table);
    Grid = new TTestDBGridKv(Form.Form);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->GetSTFilter()->SetVisible(true);
  }
  TIds Filtered(const String& Text) {
    Table->SetFilter(Text);
    Table->SetFiltered(true);
    TIds R = Ids(Table);
    Table->SetFiltered(false);
    return R;
  }
  TIds FilterRow(const String& Text) {
    Grid->GetColumns()->GetColumn(1)->GetSTFilter()->SetExpressionStr(Text);
    Grid->ApplyFilter();
    TIds R = Ids(Table);
    Grid->ClearFilter();
    Grid->ApplyFilter();
    return R;
  }
  TIds Searched(const String& Text) {
    Grid->SetSearchFilter(Text);
    TIds R = Ids(Table);
    Grid->CancelSearchFilter();
    return R;
  }
  Integer Located(const String& Key, TLocateOptions Options) {
    Table->First();
    return Table->Locate(L"NAME", Key, Options) ? Table->FieldByName(L"ID")->GetAsInteger() : 0;
  }
};

}  // namespace caseruletest

using namespace caseruletest;

TEST(DBGridKvCaseRule, EveryRoadPairsTheSameLetters) {
  TCaseFixture F;
  const struct {
    const wchar_t* Key;     // a whole text
    const wchar_t* Prefix;  // its beginning, for LIKE, the filter row and the search panel
    TIds Whole;
    TIds Begins;
  } Cases[] = {
      {L"iğne", L"iğ", {1, 2}, {1, 2}},
      {L"İĞNE", L"İğ", {1, 2}, {1, 2}},
      {L"ılgaz", L"ıl", {3, 4}, {3, 4}},
      {L"ILGAZ", L"IL", {3, 4}, {3, 4}},
      {L"ilgaz", L"il", {5}, {5}},
      {L"ankara", L"aNK", {6}, {6}},
      // Passed over by the comparison of whole texts; a beginning is matched unit by unit.
      {L"ab", L"ab", {7, 8, 9, 10, 11}, {8}},
  };
  for (const auto& C : Cases) {
    const String Key = C.Key, Prefix = C.Prefix;
    EXPECT_EQ(F.Filtered(L"NAME = '" + Key + L"'"), C.Whole) << Key;
    EXPECT_EQ(F.Filtered(L"NAME IN ('x', '" + Key + L"')"), C.Whole) << Key;
    EXPECT_EQ(F.Filtered(L"NAME LIKE '" + Prefix + L"%'"), C.Begins) << Prefix;
    EXPECT_EQ(F.FilterRow(L"= '" + Key + L"'"), C.Whole) << Key;
    EXPECT_EQ(F.FilterRow(L"~ '" + Prefix + L"%'"), C.Begins) << Prefix;
    EXPECT_EQ(F.Searched(Prefix), C.Begins) << Prefix;
    EXPECT_EQ(F.Located(Key, {loCaseInsensitive}), C.Whole.front()) << Key;
    EXPECT_EQ(F.Located(Prefix, {loCaseInsensitive, loPartialKey}), C.Begins.front()) << Prefix;
  }
}

// With case, the ignorable characters are passed over as without it.
TEST(DBGridKvCaseRule, IgnorableCharactersCountAlikeWithTheCaseOrWithout) {
  TCaseFixture F;
  EXPECT_EQ(F.Filtered(L"NAME = 'ab'"), (TIds{7, 8, 9, 10, 11}));
  EXPECT_EQ(F.Located(L"ab", {loCaseInsensitive}), 7);
  F.Table->SetOptions(F.Table->GetOptions() >> mtoTextFieldsCaseInsensitive);
  EXPECT_EQ(F.Filtered(L"NAME = 'AB'"), (TIds{7, 8, 10, 11}));
  EXPECT_EQ(F.Filtered(L"NAME = 'ab'"), (TIds{9}));
  EXPECT_EQ(F.Located(L"AB", {}), 7);
}

// The order without case puts every text beside those the filter takes for equal to it, in the
// records' order, and a text the rule tells apart elsewhere.
TEST(DBGridKvCaseRule, TheCaseFreeOrderKeepsEqualTextsTogether) {
  TCaseFixture F;
  for (const wchar_t* Order : {L"NAME", L"NAME DESC", L"NAME;ID"}) {
    F.Table->SetSortOrder(Order);
    const TIds Sorted = Ids(F.Table);
    auto Place = [&](Integer Id) { return std::find(Sorted.begin(), Sorted.end(), Id) - Sorted.begin(); };
    for (const TIds& Equal : {TIds{1, 2}, TIds{3, 4}, TIds{7, 8, 9, 10, 11}})
      for (size_t I = 1; I < Equal.size(); ++I)
        EXPECT_EQ(Place(Equal[I]), Place(Equal[I - 1]) + 1) << Order << ": " << Equal[I];
    EXPECT_TRUE(Place(5) < Place(3) || Place(5) > Place(4)) << Order;
    // The filter's equals are the sort's: a record the filter finds sorts among them.
    F.Table->SetFilter(L"NAME = 'ılgaz'");
    F.Table->SetFiltered(true);
    EXPECT_EQ(Ids(F.Table), (TIds{3, 4})) << Order;
    F.Table->SetFiltered(false);
  }
}
