// One case rule per user on every road a user finds texts by: the table's filter, IN and LIKE, its
// case-free orders (SortOrder and SortByFields), Locate and Lookup, the grid's filter row, search
// panel and text search, a lookup list, a pick list and a popup list box. Under a Turkish user i
// goes with İ and ı with I (never i with I); under an English or a German one i with I, ı and İ
// being letters of their own, and ß with ss and SS. A part of a text is found wherever a run of
// the text is what the comparison takes for it; a key's beginning (Locate's partial key, a pick
// list's) is the text's first characters, as many as the key has. The characters the collation
// ignores are passed over with the case ignored or not. Run under an English, a Turkish and a
// German user.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/GridsKv.h"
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

bool TurkishPairs() { return SysLocale.PriLangID == 0x1F; }

// The texts of the rule: the i family, a plain name, AB written with each ignorable character, ß
// and ss, a name pasted with a soft hyphen inside, i with a combining dot above.
const wchar_t* const RuleTexts[] = {L"İğne",      L"iğne",    L"ILGAZ",    L"ılgaz",     L"ilgaz",    L"Ankara",
                                L"A\u00ADB",  L"AB",      L"a\uFEFFb", L"A\u200DB",  L"A\uFFFDB", L"Straße",
                                L"STRASSE",   L"strasse", L"Isparta",  L"ISPARTA",  L"Co\u00ADop", L"i\u0307sa"};

struct TCaseFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TTestDBGridKv* Grid;
  TCustomListboxKv* List;
  TCaseFixture() : Table(new TMemTableKv(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Table->CreateDataSet();
    for (Integer I = 0; I < Integer(std::size(RuleTexts)); ++I) Table->AppendRecord({I + 1, RuleTexts[I]});
    Table->SetOptions(Table->GetOptions() << mtoTextFieldsCaseInsensitive);
    auto* Source = new TDataSource(Form.Form);
    Source->SetDataSet(Table);
    Grid = new TTestDBGridKv(Form.Form);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->GetSTFilter()->SetVisible(true);
    List = new TCustomListboxKv(Form.Form);
    List->SetBounds(0, 300, 200, 100);
    List->SetParent(Form.Form);
    for (const wchar_t* N : RuleTexts) List->GetItems()->Add(N);
    List->HandleNeeded();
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
  TIds ListBoxShows(const String& Text) {
    List->ApplyFilter(Text, lsftBeginsWithKv, true);
    TIds R;
    for (Integer V = 0; V < List->GetVisibleCount(); ++V) R.push_back(List->VisibleIndexToDataIndex(V) + 1);
    List->ClearFilter();
    return R;
  }
  Integer Located(const String& Key, TLocateOptions Options) {
    Table->First();
    return Table->Locate(L"NAME", Key, Options) ? Table->FieldByName(L"ID")->GetAsInteger() : 0;
  }
  Integer TextSearch(const String& Text) {
    Table->First();
    return GridLocateText(Grid, L"NAME", Text, {ltoCaseInsensitiveKv}, ltdAllKv, ltmFromBegingKv, 0, nullptr)
               ? Table->FieldByName(L"ID")->GetAsInteger()
               : 0;
  }
  Integer PickList(const String& Text, Integer Options) {
    return StringsLocate(List->GetItems(), Text, Options | slCaseInsensitiveKv) + 1;
  }
  Integer LookupList(const String& Text) {
    Variant Key;
    return LookupListKeyOfText(Table, L"NAME", Text, L"ID", Key) ? Key.AsInteger() : 0;
  }
};

Integer First(const TIds& Ids) { return Ids.empty() ? 0 : Ids.front(); }

}  // namespace caseruletest

using namespace caseruletest;

TEST(DBGridKvCaseRule, EveryRoadPairsTheUsersLetters) {
  TCaseFixture F;
  struct TCase {
    const wchar_t* Key;     // a whole text
    const wchar_t* Prefix;  // its beginning (and the only part of a text here that holds it)
    TIds Whole[2];          // under a Turkish user, under another
    TIds Begins[2];         // those a run at their start of which is the prefix
    Integer Cut = -1;       // the first whose first characters are the prefix, where Begins' first is not
  };
  const TIds Dotted = TextSameNoCaseKv(L"i\u0307", L"\u0130") ? TIds{18} : TIds{};
  const TCase Cases[] = {
      {L"iğne", L"iğ", {{1, 2}, {2}}, {{1, 2}, {2}}},
      {L"İĞNE", L"İğ", {{1, 2}, {1}}, {{1, 2}, {1}}},
      {L"ılgaz", L"ıl", {{3, 4}, {4}}, {{3, 4}, {4}}},
      {L"ILGAZ", L"IL", {{3, 4}, {3, 5}}, {{3, 4}, {3, 5}}},
      {L"ilgaz", L"il", {{5}, {3, 5}}, {{5}, {3, 5}}},
      {L"isparta", L"isp", {{}, {15, 16}}, {{}, {15, 16}}},
      {L"ISPARTA", L"Isp", {{15, 16}, {15, 16}}, {{15, 16}, {15, 16}}},
      {L"ankara", L"aNK", {{6}, {6}}, {{6}, {6}}},
      // Passed over in a whole text and in a part of one; a text's first two characters hold one.
      {L"ab", L"ab", {{7, 8, 9, 10, 11}, {7, 8, 9, 10, 11}}, {{7, 8, 9, 10, 11}, {7, 8, 9, 10, 11}}, 8},
      // ß is ss in a whole text and in a part of one (a run never splits it); a text's first five
      // characters hold "Straß" or "STRAS".
      {L"strasse", L"stras", {{12, 13, 14}, {12, 13, 14}}, {{13, 14}, {13, 14}}},
      {L"STRAßE", L"sTRAß", {{12, 13, 14}, {12, 13, 14}}, {{12, 13, 14}, {12, 13, 14}}, 12},
      // A soft hyphen inside the run; a text's first three units are "Co" and the hyphen.
      {L"COOP", L"cOo", {{17}, {17}}, {{17}, {17}}, 0},
      // i and a combining dot above, one character: İ where the user's comparison takes it so.
      {L"\u0130SA", L"\u0130s", {Dotted, Dotted}, {Dotted, Dotted}, 0},
  };
  const size_t User = TurkishPairs() ? 0 : 1;
  for (const auto& C : Cases) {
    const String Key = C.Key, Prefix = C.Prefix;
    const TIds &Whole = C.Whole[User], &Begins = C.Begins[User];
    SCOPED_TRACE(UTF8Encode(Key));
    EXPECT_EQ(F.Filtered(L"NAME = '" + Key + L"'"), Whole);
    EXPECT_EQ(F.Filtered(L"NAME IN ('x', '" + Key + L"')"), Whole);
    EXPECT_EQ(F.Filtered(L"NAME LIKE '" + Prefix + L"%'"), Begins);
    EXPECT_EQ(F.FilterRow(L"= '" + Key + L"'"), Whole);
    EXPECT_EQ(F.FilterRow(L"~ '" + Prefix + L"%'"), Begins);
    EXPECT_EQ(F.Searched(Prefix), Begins);
    EXPECT_EQ(F.Located(Key, {loCaseInsensitive}), First(Whole));
    const Integer Cut = C.Cut >= 0 ? C.Cut : First(Begins);
    EXPECT_EQ(F.Located(Prefix, {loCaseInsensitive, loPartialKey}), Cut);
    EXPECT_EQ(F.TextSearch(Prefix), First(Begins));
    EXPECT_EQ(F.ListBoxShows(Prefix), Begins);
    EXPECT_EQ(F.PickList(Key, 0), First(Whole));
    EXPECT_EQ(F.PickList(Prefix, slPartialKeyKv), Cut);
    // A lookup list takes the text with its case first.
    Integer Exact = 0;
    for (Integer I = 0; I < Integer(std::size(RuleTexts)) && !Exact; ++I)
      if (TextCompareWithCaseKv(RuleTexts[I], Key) == 0) Exact = I + 1;
    EXPECT_EQ(F.LookupList(Key), Exact ? Exact : First(Whole));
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
  EXPECT_EQ(F.Filtered(L"NAME = 'strasse'"), (TIds{14}));
}

// The orders without case (SortOrder, and SortByFields with the case option) put every text beside
// those the filter takes for equal to it, in the records' order, and tell apart what the user's
// rule tells apart; both give the same order.
TEST(DBGridKvCaseRule, TheCaseFreeOrdersKeepEqualTextsTogether) {
  TCaseFixture F;
  const bool Turkish = TurkishPairs();
  const std::vector<TIds> Equals = Turkish ? std::vector<TIds>{{1, 2}, {3, 4}, {7, 8, 9, 10, 11}, {12, 13, 14}, {15, 16}}
                                           : std::vector<TIds>{{3, 5}, {7, 8, 9, 10, 11}, {12, 13, 14}, {15, 16}};
  for (const wchar_t* Order : {L"NAME", L"NAME DESC", L"NAME;ID"}) {
    F.Table->SetSortOrder(Order);
    const TIds Sorted = Ids(F.Table);
    auto Place = [&](Integer Id) { return std::find(Sorted.begin(), Sorted.end(), Id) - Sorted.begin(); };
    for (const TIds& Equal : Equals) {
      for (size_t I = 1; I < Equal.size(); ++I)
        EXPECT_EQ(Place(Equal[I]), Place(Equal[I - 1]) + 1) << UTF8Encode(Order) << ": " << Equal[I];
      // The filter's equals are the sort's: a record the filter finds sorts among them.
      F.Table->SetFilter(L"NAME = '" + String(RuleTexts[Equal[0] - 1]) + L"'");
      F.Table->SetFiltered(true);
      EXPECT_EQ(Ids(F.Table), Equal) << UTF8Encode(Order);
      F.Table->SetFiltered(false);
    }
    // ilgaz (ılgaz for another user) is not among ILGAZ's equals.
    const Integer Apart = Turkish ? 5 : 4, From = 3, To = Turkish ? 4 : 5;
    EXPECT_TRUE(Place(Apart) < Place(From) || Place(Apart) > Place(To)) << UTF8Encode(Order);
    F.Table->SetSortOrder(L"");
    F.Table->SortByFields(Order);
    EXPECT_EQ(Ids(F.Table), Sorted) << "SortByFields " << UTF8Encode(Order);
    // Back to the records' first order.
    F.Table->SortByFields(L"ID");
  }
}
