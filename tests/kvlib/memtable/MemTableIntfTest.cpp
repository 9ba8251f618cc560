// The in-memory table's order, filter and search through the dataset, and its interface for
// grids: instant read, the receivers' events, range aggregates, record moves, tree mode, value
// lists and extra filters.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/forms/Application.h"

#include <psapi.h>

#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/framework/TestAllocator.h"

namespace {

// Writes down every view event as "event row old".
class TMTIntfReceiver : public TComponent, public IMTEventReceiverKv {
 public:
  TMTIntfReceiver() : TComponent(nullptr) {}
  void MTViewEvent(Integer RowNum, TMTViewEventTypeKv Event, Integer OldRowNum) override {
    static const wchar_t* const Names[] = {L"ins", L"chg", L"del", L"mov", L"all"};
    Log.push_back(String(Names[Event]) + L" " + IntToStr(RowNum) + L" " + IntToStr(OldRowNum));
  }
  std::vector<String> Log;
};

// Collects what reaches the application's exception handler.
class TMTIntfShownErrors {
 public:
  TMTIntfShownErrors() {
    Application->SetOnException([this](TObject*, Exception* E) { Messages.push_back(E->Message()); });
  }
  ~TMTIntfShownErrors() { Application->SetOnException(nullptr); }
  std::vector<String> Messages;
};

class MemTableIntfFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MT = std::make_unique<TMemTableKv>(nullptr);
    MT->SetName(L"T");
    MT->GetFieldDefs()->Add(L"ID", ftInteger);
    MT->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    MT->GetFieldDefs()->Add(L"CODE", ftInteger);
    MT->GetFieldDefs()->Add(L"AMOUNT", ftFloat);
  }
  // Rows of ID, NAME, CODE, AMOUNT.
  void Fill(std::initializer_list<std::vector<Variant>> Rows) {
    if (!MT->GetActive()) MT->CreateDataSet();
    for (const auto& R : Rows) MT->AppendRecord({R[0], R[1], R[2], R.size() > 3 ? R[3] : Variant(Null)});
    MT->First();
  }
  Integer Id() { return MT->FieldByName(L"ID")->GetAsInteger(); }
  std::vector<Integer> Ids() {
    std::vector<Integer> R;
    for (MT->First(); !MT->Eof(); MT->Next()) R.push_back(Id());
    return R;
  }
  // The IDs of the view rows through instant read, the cursor untouched.
  std::vector<Integer> RowIds() {
    std::vector<Integer> R;
    for (Integer I = 0; I < MT->InstantReadRowCount(); ++I) {
      MT->InstantReadEnter(I);
      R.push_back(Id());
      MT->InstantReadLeave();
    }
    return R;
  }
  std::unique_ptr<TMemTableKv> MT;
};

// ---- Sorting ----

TEST_F(MemTableIntfFixture, SortOrdersAndTheirErrors) {
  Fill({{1, L"b", 2}, {2, L"a", 1}, {3, L"b", 1}, {4, Null, 5}, {5, L"a", 3}});
  struct TCase {
    const wchar_t* Order;
    std::vector<Integer> Expected;  // empty: the text is refused
    const wchar_t* Error;
  };
  const TCase Cases[] = {
      {L"NAME desc; CODE", {3, 1, 2, 5, 4}, nullptr},
      {L"NAME asc desc", {1, 3, 2, 5, 4}, nullptr},
      {L"NAME", {4, 2, 5, 1, 3}, nullptr},  // Null first, equal keys in storage order
      {L"CODE, NAME", {2, 3, 1, 5, 4}, nullptr},
      {L"NAME CODE", {}, L" Invalid token - \"CODE\""},
      {L"NOPE", {}, L" Field - \"NOPE\" not found."},
      {L"", {1, 2, 3, 4, 5}, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Order);
    MT->SetSortOrder(L"ID desc");
    if (C.Expected.empty()) {
      try {
        MT->SetSortOrder(C.Order);
        FAIL() << "accepted";
      } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), C.Error);
      }
      EXPECT_EQ(MT->GetSortOrder(), L"ID desc") << "the previous order stays";
      EXPECT_EQ(Ids(), (std::vector<Integer>{5, 4, 3, 2, 1}));
    } else {
      MT->SetSortOrder(C.Order);
      EXPECT_EQ(Ids(), C.Expected);
    }
  }
}

// The row number kept across a new order would name another record: the cursor goes to the first
// row, as after a new filter; an order that does not change, or is refused, leaves it. Receivers
// hear of a new order once (a grouped grid rebuilds its tree for each notice).
TEST_F(MemTableIntfFixture, ANewOrderPutsTheCursorOnItsFirstRow) {
  Fill({{1, L"e", 0}, {2, L"d", 0}, {3, L"c", 0}, {4, L"b", 0}, {5, L"a", 0}});
  TMTIntfReceiver R;
  MT->RegisterEventReceiver(&R);
  const std::vector<String> Once{L"all -1 -1"}, None;
  struct TCase {
    const wchar_t* Order;
    Integer RecNoBefore, RecNo, Id;
    const std::vector<String>& Events;
  } Cases[] = {
      {L"NAME", 2, 1, 5, Once},       // a new order
      {L"NAME", 3, 3, 3, None},       // the same order again
      {L"NOPE", 4, 4, 2, None},       // refused
      {L"NAME desc", 4, 1, 1, Once},  // another order
      {L"", 2, 1, 1, Once},           // no order
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Order);
    MT->SetRecNo(C.RecNoBefore);
    R.Log.clear();
    try {
      MT->SetSortOrder(C.Order);
    } catch (const Exception&) {
    }
    EXPECT_EQ(MT->GetRecNo(), C.RecNo);
    EXPECT_EQ(Id(), C.Id);
    EXPECT_EQ(R.Log, C.Events);
  }
  MT->UnregisterEventReceiver(&R);
}

TEST_F(MemTableIntfFixture, CaseInsensitiveOptionMakesEqualTextsKeepStorageOrder) {
  Fill({{1, L"abc", 0}, {2, L"ABC", 0}, {3, L"Abd", 0}, {4, L"abc", 0}});
  MT->SetSortOrder(L"NAME");
  std::vector<Integer> CaseSensitive = Ids();
  EXPECT_NE(CaseSensitive, (std::vector<Integer>{1, 2, 4, 3}));
  MT->SetOptions(TMemTableOptionsKv{mtoTextFieldsCaseInsensitive});
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 4, 3}));
  EXPECT_TRUE(MT->GetFilterOptions().Contains(foCaseInsensitive));
  // Descending keeps equal texts in storage order too.
  MT->SetSortOrder(L"NAME desc");
  EXPECT_EQ(Ids(), (std::vector<Integer>{3, 1, 2, 4}));
}

TEST_F(MemTableIntfFixture, SortingWhileReadingInPlaceIsRefused) {
  Fill({{1, L"b", 0}, {2, L"a", 0}});
  MT->InstantReadEnter(0);
  try {
    MT->SetSortOrder(L"NAME");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Sort data in InstantReadMode is not allowed.");
  }
  EXPECT_THROW(MT->SortByFields(L"NAME"), Exception);
  MT->InstantReadLeave();
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2}));
  // A leave without an enter raises and changes nothing.
  try {
    MT->InstantReadLeave();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"TCustomMemTableKv not in instant read mode.");
  }
  EXPECT_FALSE(MT->GetInstantReadMode());
}

TEST_F(MemTableIntfFixture, SortByFieldsReordersTheStorageAndACalculatedKeyComesThroughInstantRead) {
  MT->CreateDataSet();
  MT->Close();
  MT->SetSortOrder(String());
  for (TFieldDef* D : MT->GetFieldDefList()) D->CreateField(MT.get());
  auto* Neg = new TIntegerField(MT.get());
  Neg->SetFieldName(L"NEG");
  Neg->SetFieldKind(fkCalculated);
  Neg->SetDataSet(MT.get());
  MT->SetOnCalcFields([](TDataSet* D) { D->FieldByName(L"NEG")->SetAsInteger(-D->FieldByName(L"ID")->GetAsInteger()); });
  MT->Open();
  Fill({{2, L"x", 0}, {1, L"y", 0}, {3, L"z", 0}});
  MT->SortByFields(L"ID");
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(MT->GetMemTableData()->GetRecordsList()->GetRec(0)->GetDataValue(0, dvvValueKv).AsInteger(), 1);
  MT->SortByFields(L"NEG");
  EXPECT_EQ(Ids(), (std::vector<Integer>{3, 2, 1}));
  EXPECT_THROW(MT->SortByFields(L"ID CODE"), Exception);
  EXPECT_EQ(Ids(), (std::vector<Integer>{3, 2, 1}));
  // An external key per record.
  MT->SortWithExternalProc([this](Variant& V, Integer) { V = MT->FieldByName(L"NAME")->GetAsString(); },
                           {TExternalSortDataItemKv{true, ftWideString}});
  EXPECT_EQ(Ids(), (std::vector<Integer>{3, 1, 2}));
}

// ---- Filtering ----

TEST_F(MemTableIntfFixture, FilterTextAndHandlerAndABadTextKeepThePreviousFilter) {
  Fill({{1, L"a", 1}, {2, L"b", 2}, {3, L"c", 3}, {4, L"d", 4}});
  MT->SetFilter(L"CODE > 1");
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3, 4})) << "not filtered yet";
  MT->SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<Integer>{2, 3, 4}));
  EXPECT_THROW(MT->SetFilter(L"CODE >"), Exception);
  EXPECT_EQ(MT->GetFilter(), L"CODE > 1");
  EXPECT_EQ(Ids(), (std::vector<Integer>{2, 3, 4}));
  MT->SetOnFilterRecord([](TDataSet* D, bool& Accept) { Accept = Accept && D->FieldByName(L"ID")->GetAsInteger() != 3; });
  EXPECT_EQ(Ids(), (std::vector<Integer>{2, 4}));
  MT->SetFiltered(false);
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3, 4}));
  // Set while closed: parsed when the table opens.
  MT->Close();
  MT->SetOnFilterRecord(nullptr);
  MT->SetFilter(L"NAME = 'c'");
  MT->SetFiltered(true);
  MT->Open();
  EXPECT_EQ(Ids(), (std::vector<Integer>{3}));
}

TEST_F(MemTableIntfFixture, AFilterHandlerThatAbortsStopsTheFilteringAndOtherErrorsAreShown) {
  Fill({{1, L"a", 1}, {2, L"b", 2}, {3, L"c", 3}});
  MT->SetFilter(L"CODE <> 2");
  MT->SetFiltered(true);
  {
    TMTIntfShownErrors Shown;
    MT->SetOnFilterRecord([](TDataSet* D, bool&) {
      if (D->FieldByName(L"ID")->GetAsInteger() == 1) throw Exception(L"bad record");
    });
    // The failing record is judged by the text; the others pass through the handler.
    EXPECT_EQ(Ids(), (std::vector<Integer>{1, 3}));
    EXPECT_EQ(Shown.Messages, (std::vector<String>{L"bad record"}));
  }
  TMTIntfShownErrors Shown;
  MT->SetOnFilterRecord([](TDataSet* D, bool&) {
    if (D->FieldByName(L"ID")->GetAsInteger() == 2) Abort();
  });
  EXPECT_EQ(MT->GetRecordCount(), 0) << "the pass stopped";
  EXPECT_TRUE(Shown.Messages.empty());
  MT->SetOnFilterRecord(nullptr);
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 3}));
}

TEST_F(MemTableIntfFixture, TheFilterTextAloneAnswersAsWithAHandlerBeside) {
  // The text alone is judged without the handlers' state; a handler that changes nothing sends
  // every record the general way. Both must keep the same records.
  Fill({{1, L"ılık", 1, 10.5}, {2, L"Işık", 2, Null}, {3, L"iğne", Null, 600.0}, {4, L"İnce", 4, 500.0},
        {5, Null, 5, -1.0}});
  const struct {
    const wchar_t* Text;
    bool CaseIns;
    std::vector<Integer> Expected;  // empty with Known false: only the two ways compared
    bool Known;
  } Cases[] = {
      {L"AMOUNT > 500", false, {3}, true},
      // Null orders before every value, as the variants compare.
      {L"AMOUNT <= 500 and CODE > 1", false, {2, 4, 5}, true},
      {L"CODE IS NULL or AMOUNT < 0", false, {2, 3, 5}, true},
      {L"NAME = 'ılık'", false, {1}, true},
      {L"NAME = 'IŞIK'", false, {}, true},
      {L"NAME = 'IŞIK'", true, {}, false},
      {L"NAME > 'i'", false, {}, false},
      {L"NAME > 'i'", true, {}, false},
      {L"NAME <> 'İNCE'", true, {}, false},
      {L"not NAME", false, {}, true},  // no truth value: no record is judged in, the error told
      {L"NAME", false, {}, true},
  };
  TMTIntfShownErrors Shown;
  for (const auto& C : Cases) {
    MT->SetFiltered(false);
    MT->SetOnFilterRecord(nullptr);
    MT->SetFilterOptions(C.CaseIns ? TFilterOptions{foCaseInsensitive} : TFilterOptions{});
    MT->SetFilter(C.Text);
    MT->SetFiltered(true);
    std::vector<Integer> Alone = Ids();
    MT->SetOnFilterRecord([](TDataSet*, bool&) {});
    EXPECT_EQ(Ids(), Alone) << C.Text << (C.CaseIns ? " (case-free)" : "");
    if (C.Known) {
      EXPECT_EQ(Alone, C.Expected) << C.Text;
    }
  }
  // NOT of a text cannot be judged: told once by each way of filtering, naming the filter.
  ASSERT_EQ(Shown.Messages.size(), 2u);
  for (const String& M : Shown.Messages) EXPECT_GT(Pos(L"\"not NAME\"", M), 0) << M;
}

// ---- Locating ----

TEST_F(MemTableIntfFixture, LocateLookupAndLookupAllWithOptions) {
  Fill({{1, L"Alpha", 12}, {2, L"beta", 7}, {3, L"alpine", 12}, {4, L"Beta", 30}});
  struct TCase {
    const wchar_t* Fields;
    Variant Key;
    TLocateOptions Options;
    Integer Expected;  // 0: not found
  };
  const TCase Cases[] = {
      {L"NAME", Variant(L"beta"), {}, 2},
      {L"NAME", Variant(L"BETA"), {loCaseInsensitive}, 2},
      {L"NAME", Variant(L"alp"), {loPartialKey}, 3},
      {L"NAME", Variant(L"ALP"), {loPartialKey, loCaseInsensitive}, 1},
      {L"NAME", Variant(L"BETA"), {}, 0},
      {L"CODE", Variant(30), {}, 4},
      {L"CODE", Variant(1), {loPartialKey}, 1},  // an integer compares as text: 12 matches 1
      {L"CODE;NAME", VarArrayOf({Variant(12), Variant(L"alpine")}), {}, 3},
      {L"CODE;NAME", VarArrayOf({Variant(7), Variant(L"alpine")}), {}, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(String(C.Fields) + L" " + VarToStr(C.Expected));
    MT->Last();
    bool Found = MT->Locate(C.Fields, C.Key, C.Options);
    EXPECT_EQ(Found, C.Expected != 0);
    EXPECT_EQ(Id(), C.Expected ? C.Expected : 4) << "a miss leaves the cursor";
  }
  MT->First();
  EXPECT_EQ(MT->Lookup(L"CODE", 30, L"NAME"), Variant(L"Beta"));
  EXPECT_TRUE(MT->Lookup(L"CODE", 99, L"NAME").IsEmpty()) << "Unassigned, not Null";
  EXPECT_EQ(Id(), 1) << "Lookup does not move";
  EXPECT_EQ(MT->LookupAll(L"CODE", 7, L"ID", {}), Variant(2));
  Variant Two = MT->LookupAll(L"CODE", 12, L"ID", {});
  ASSERT_TRUE(VarIsArray(Two));
  EXPECT_EQ(VarArrayHighBound(Two, 1) - VarArrayLowBound(Two, 1), 1);
  EXPECT_EQ(VarArrayGet(Two, {0}), Variant(1));
  EXPECT_EQ(VarArrayGet(Two, {1}), Variant(3));
  EXPECT_TRUE(MT->LookupAll(L"CODE", 5, L"ID", {}).IsEmpty());
  EXPECT_THROW(MT->FindFirst(), EDatabaseError);
}

TEST_F(MemTableIntfFixture, UnindexedLocateMatchesAsTheValuesCompare) {
  // Texts that differ only by the dotted and dotless i, case, accents and a hyphen; one accent
  // decomposed. A search reading the stored characters must find what the variant comparison finds.
  const wchar_t* Names[] = {L"ılık", L"Ilık", L"ilik", L"İlik", L"Café", L"café", L"Cafe\u0301", L"a-b", L"ab", L"ab"};
  const Integer Codes[] = {5, 7, 5, 9, 11, 12, 13, 14, 15, 16};
  Fill({});
  for (Integer I = 0; I < 10; ++I) MT->AppendRecord({I + 1, Names[I], Codes[I]});
  MT->AppendRecord({11, Null, Null});
  std::vector<Variant> Keys = {Variant(L"ILIK"), Variant(L"cafe"), Variant(L"Cafe\u0301"), Variant(L"AB"),
                               Variant(7), Variant(8), Variant(Null), Variant(7.0)};
  for (const wchar_t* N : Names) Keys.push_back(Variant(N));
  for (const Variant& Key : Keys) {
    bool Text = VarIsStr(Key);
    Integer Expected = 0;
    for (Integer I = 0; I < 11 && !Expected; ++I) {
      Variant Stored = I < 10 ? (Text ? Variant(Names[I]) : Variant(Codes[I])) : Variant(Null);
      if (Key.IsNull() ? Stored.IsNull() : !Stored.IsNull() && Stored == Key) Expected = I + 1;
    }
    SCOPED_TRACE(VarToStr(Key));
    MT->First();
    EXPECT_EQ(MT->Locate(Text ? L"NAME" : L"CODE", Key, {}), Expected != 0);
    if (Expected) {
      EXPECT_EQ(Id(), Expected);
    }
  }
  // A record whose change is cached keeps its former values beside it: the search reads it
  // through its versions and finds its values of now only.
  MT->SetCachedUpdates(true);
  ASSERT_TRUE(MT->Locate(L"ID", 9, {}));
  MT->Edit();
  MT->FieldByName(L"NAME")->SetAsString(L"zq");
  MT->FieldByName(L"CODE")->SetAsInteger(77);
  MT->Post();
  MT->First();
  EXPECT_TRUE(MT->Locate(L"NAME", L"zq", {}));
  EXPECT_EQ(Id(), 9);
  EXPECT_TRUE(MT->Locate(L"CODE", 77, {}));
  EXPECT_EQ(Id(), 9);
  EXPECT_TRUE(MT->Locate(L"NAME", L"ab", {}));
  EXPECT_EQ(Id(), 10);
  EXPECT_FALSE(MT->Locate(L"CODE", 15, {}));
}

// Codes of any characters, as users key them: hyphens, blanks, dots, Turkish letters in both cases,
// characters the comparison passes over (a soft hyphen, U+FEFF), an expansion (ß), a composed and a
// decomposed accent, letters beyond the first 65,536 (a pair of surrogates, cased as a whole) and a
// lone surrogate. The search that reads the stored characters and their weights must find, row
// for row, what the rule finds (the variants' comparison), for every stored text taken as a key and
// for keys that differ from them only by what the first levels pass over or by case.
TEST_F(MemTableIntfFixture, UnindexedLocateOfCodesOfAnyCharactersMatchesAsTheValuesCompare) {
  const std::vector<String> Names = {
      L"P-0001234",  L"P0001234",      L"P 0001234",   L"P.0001234",    L"P\u00AD0001234", L"p-0001234",
      L"P-0001235",  L"ÇAY 12.345 Ş",  L"çay 12.345 ş", L"İ.Ğ-0012345",  L"ı.ğ-0012345",    L"I.Ğ-0012345",
      L"i.ğ-0012345", L"ğı 0001234 ü", L"ĞI 0001234 Ü", L"Straße 5",      L"Strasse 5",      L"Café-1",
      L"Cafe\u0301-1", L"P-0001234\uFEFF", L"P--0001234", L"P'0001234",   L"",                L"P-0001234 ",
      L"\U00010428-7", L"P-0001234\U0001F600", String(L"P-000") + Char(0xDC01) + L"1234"};
  Fill({});
  MT->DisableControls();
  for (size_t I = 0; I < Names.size(); ++I) MT->AppendRecord({Integer(I + 1), Names[I], Integer(I)});
  MT->AppendRecord({Integer(Names.size() + 1), Null, Null});
  MT->EnableControls();
  std::vector<String> Keys = Names;
  for (const wchar_t* K : {L"P\u00AD-0001234", L"P-000\uFEFF1234", L"P-00012345", L"P-000123", L"STRASSE 5", L"Ş",
                           L"ÇAY 12.345 ş", L"i.Ğ-0012345", L"İ.ğ-0012345", L"straße 5", L"ĞI 0001234 ü", L"\u00AD", L"café-1",
                           L"\U00010400-7", L"p-0001234\U0001F600", L"\U00010428-7 "})
    Keys.push_back(K);
  // Without case, by the family's rule; a Null value reads as an empty text there.
  const Integer NullRow = Integer(Names.size() + 1);
  for (const String& Key : Keys) {
    Integer Expected = 0, ExpectedNoCase = 0;
    for (size_t I = 0; I < Names.size() && !Expected; ++I)
      if (Variant(Names[I]) == Variant(Key)) Expected = Integer(I + 1);
    for (size_t I = 0; I < Names.size() && !ExpectedNoCase; ++I)
      if (TextSameNoCaseKv(Names[I], Key)) ExpectedNoCase = Integer(I + 1);
    if (!ExpectedNoCase && TextSameNoCaseKv(String(), Key)) ExpectedNoCase = NullRow;
    SCOPED_TRACE(UTF8Encode(Key));
    MT->Last();
    EXPECT_EQ(MT->Locate(L"NAME", Variant(Key), {}), Expected != 0);
    EXPECT_EQ(Id(), Expected ? Expected : NullRow);
    MT->First();
    EXPECT_EQ(MT->Locate(L"NAME", Variant(Key), {loCaseInsensitive}), ExpectedNoCase != 0);
    EXPECT_EQ(Id(), ExpectedNoCase ? ExpectedNoCase : 1);
  }
}

TEST_F(MemTableIntfFixture, IndexedLocateFindsAVisibleMatchWhenTheFirstIsFilteredOut) {
  MT->GetIndexDefs()->Add(L"ByCode", L"CODE", {});
  Fill({{1, L"a", 5}, {2, L"b", 6}, {3, L"c", 5}, {4, L"d", 5}});
  ASSERT_NE(MT->GetMemTableData()->GetRecordsList()->GetIndexes()->GetIndexForFields(L"CODE"), nullptr);
  MT->SetFilter(L"ID <> 1");
  MT->SetFiltered(true);
  EXPECT_TRUE(MT->Locate(L"CODE", 5, {}));
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(MT->FindRec(L"CODE", 5, {}, 2, true), 2) << "the lowest row at or after the start";
  EXPECT_EQ(MT->FindRec(L"CODE", 7, {}, 0, true), -1);
  EXPECT_EQ(MT->Lookup(L"CODE", 5, L"NAME"), Variant(L"c"));
}

// A search keeps the fields and index it resolved for the next one with the same names; changes
// to the index, to the fields and other searches in between are followed.
TEST_F(MemTableIntfFixture, RepeatedSearchesFollowChangedIndexesAndFields) {
  MT->GetIndexDefs()->Add(L"ByCode", L"CODE", {});
  Fill({{1, L"a", 5}, {2, L"b", 6}, {3, L"c", 5}, {4, L"d", 7}});
  TMTIndexesKv* Indexes = MT->GetMemTableData()->GetRecordsList()->GetIndexes();
  TMTIndexKv* ByCode = Indexes->GetIndexForFields(L"CODE");
  ASSERT_NE(ByCode, nullptr);
  MT->SetFilter(L"ID <> 1");
  MT->SetFiltered(true);
  EXPECT_TRUE(MT->Locate(L"CODE", 5, {}));
  EXPECT_EQ(Id(), 3);
  EXPECT_TRUE(MT->Locate(L"NAME", L"b", {}));
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(MT->Locate(L"code", 7, {}));
  EXPECT_EQ(Id(), 4);
  // The index now keys the names: a search of the codes no longer goes through it.
  ByCode->SetFields(L"NAME");
  EXPECT_TRUE(MT->Locate(L"CODE", 5, {}));
  EXPECT_EQ(Id(), 3);
  EXPECT_TRUE(MT->Locate(L"NAME", L"d", {}));
  EXPECT_EQ(Id(), 4);
  // Keyed on the codes again, it serves them again.
  ByCode->SetFields(L"CODE");
  EXPECT_TRUE(MT->Locate(L"CODE", 6, {}));
  EXPECT_EQ(Id(), 2);
  Indexes->Clear();
  EXPECT_TRUE(MT->Locate(L"CODE", 5, {}));
  EXPECT_EQ(Id(), 3);
  // Fields made anew in another order: the names resolve to the new fields.
  MT->Close();
  MT->GetFieldDefs()->Clear();
  MT->GetFieldDefs()->Add(L"CODE", ftInteger);
  MT->GetFieldDefs()->Add(L"ID", ftInteger);
  MT->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  MT->GetFieldDefs()->Add(L"AMOUNT", ftFloat);
  MT->SetFiltered(false);
  MT->CreateDataSet();
  for (Integer I = 1; I <= 3; ++I) MT->AppendRecord({Variant(10 * I), Variant(I), Variant(L"n" + IntToStr(I)), Variant(Null)});
  EXPECT_TRUE(MT->Locate(L"CODE", 20, {}));
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(MT->Lookup(L"CODE", 30, L"NAME"), Variant(L"n3"));
}

// ---- Instant read and the receivers' events ----

TEST_F(MemTableIntfFixture, InstantReadOfTheRowBeingInsertedAndOfTheRowAfterIt) {
  Fill({{1, L"a", 0}, {2, L"b", 0}, {3, L"c", 0}});
  MT->SetRecNo(2);
  MT->Insert();
  MT->FieldByName(L"ID")->SetAsInteger(9);
  EXPECT_EQ(MT->InstantReadRowCount(), 4);
  EXPECT_EQ(MT->GetInstantReadCurRow(), 1);
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 9, 2, 3}));
  MT->InstantReadEnter(2);
  EXPECT_EQ(MT->InstantReadViewRow(), 2);
  MT->InstantReadLeave();
  MT->InstantReadEnter(1);
  EXPECT_EQ(MT->InstantReadViewRow(), 1);
  EXPECT_EQ(MT->GetRec(), nullptr) << "the new record has no stored record yet";
  MT->InstantReadLeave();
  MT->Post();
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 9, 2, 3}));
  EXPECT_EQ(Id(), 9);
}

TEST_F(MemTableIntfFixture, ARowReadInstantlyAnswersItsOwnBookmark) {
  Fill({{1, L"a", 0}, {2, L"b", 0}, {3, L"c", 0}});
  std::vector<TBookmark> Marks;
  for (MT->First(); !MT->Eof(); MT->Next()) Marks.push_back(MT->GetBookmark());
  MT->SetRecNo(1);
  for (Integer Row : {2, 0, 1}) {
    MT->InstantReadEnter(Row);
    TBookmark B = MT->GetBookmark();
    EXPECT_EQ(MT->CompareBookmarks(B, Marks[size_t(Row)]), 0) << Row;
    EXPECT_EQ(MT->InstantReadIndexOfBookmark(B), Row);
    MT->InstantReadLeave();
  }
  EXPECT_EQ(MT->CompareBookmarks(MT->GetBookmark(), Marks[0]), 0) << "the cursor's own after the leave";
  // A row being inserted has no record yet, so no bookmark.
  MT->Insert();
  MT->InstantReadEnter(MT->GetInstantReadCurRow());
  EXPECT_TRUE(MT->GetBookmark().IsEmpty());
  MT->InstantReadLeave();
  MT->Cancel();
}

// A grid numbers the rows it reads by the table's RecNo; a row being inserted has no number, and
// the rows after it keep theirs.
TEST_F(MemTableIntfFixture, ARowReadInstantlyAnswersItsOwnNumber) {
  Fill({{1, L"a", 0}, {2, L"b", 0}, {3, L"c", 0}});
  MT->SetRecNo(1);
  auto Numbers = [&] {
    std::vector<Integer> R;
    for (Integer Row = 0; Row < MT->InstantReadRowCount(); ++Row) {
      MT->InstantReadEnter(Row);
      R.push_back(MT->GetRecNo());
      MT->InstantReadLeave();
    }
    return R;
  };
  EXPECT_EQ(Numbers(), (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(MT->GetRecNo(), 1) << "the cursor's own after the leaves";
  MT->SetRecNo(2);
  MT->Insert();
  EXPECT_EQ(Numbers(), (std::vector<Integer>{1, 0, 2, 3}));
  MT->Cancel();
  EXPECT_EQ(MT->GetRecNo(), 2);
}

TEST_F(MemTableIntfFixture, ReceiversHearInsertChangeDeleteMoveAndHeldBackEvents) {
  Fill({{1, L"a", 0}, {2, L"b", 0}, {3, L"c", 0}});
  TMTIntfReceiver R;
  IMemTableKv* Intf = nullptr;
  ASSERT_TRUE(Supports(MT.get(), Intf));
  Intf->RegisterEventReceiver(&R);
  Intf->RegisterEventReceiver(&R);
  MT->Last();
  MT->Append();
  MT->FieldByName(L"ID")->SetAsInteger(4);
  MT->Post();
  EXPECT_EQ(R.Log, (std::vector<String>{L"ins 3 -1", L"ins 4 -1", L"del 3 -1"}));
  R.Log.clear();
  MT->First();
  MT->Edit();
  MT->FieldByName(L"NAME")->SetAsString(L"z");
  MT->Post();
  EXPECT_EQ(R.Log, (std::vector<String>{L"chg 0 -1"}));
  R.Log.clear();
  MT->Delete();
  EXPECT_EQ(R.Log, (std::vector<String>{L"del 0 -1"}));
  R.Log.clear();
  MT->SetSortOrder(L"NAME");  // 4 (Null), b, c: then a change moves a row
  EXPECT_EQ(RowIds(), (std::vector<Integer>{4, 2, 3}));
  R.Log.clear();
  MT->Locate(L"ID", 2, {});
  MT->Edit();
  MT->FieldByName(L"NAME")->SetAsString(L"zz");
  MT->Post();
  EXPECT_EQ(R.Log, (std::vector<String>{L"mov 2 1", L"chg 2 -1"}));
  // Two inserts with controls disabled arrive as one change of the whole view.
  R.Log.clear();
  Intf->MTDisableControls();
  MT->AppendRecord({10, L"k", 0});
  MT->AppendRecord({11, L"l", 0});
  EXPECT_TRUE(R.Log.empty());
  Intf->MTEnableControls(false);
  EXPECT_EQ(R.Log, (std::vector<String>{L"all -1 -1"}));
  // One held-back event arrives as itself with the next data event.
  R.Log.clear();
  MT->DisableControls();
  MT->First();
  MT->Edit();
  MT->FieldByName(L"CODE")->SetAsInteger(5);
  MT->Post();
  MT->EnableControls();
  EXPECT_EQ(R.Log, (std::vector<String>{L"chg 0 -1"}));
  // Unregistered, and a freed receiver is dropped.
  Intf->UnregisterEventReceiver(&R);
  R.Log.clear();
  MT->AppendRecord({12, L"m", 0});
  EXPECT_TRUE(R.Log.empty());
  {
    TMTIntfReceiver Gone;
    Intf->RegisterEventReceiver(&Gone);
  }
  MT->AppendRecord({13, L"n", 0});
}

TEST_F(MemTableIntfFixture, CancellingAnInsertWithdrawsTheTemporaryRow) {
  Fill({{1, L"a", 0}, {2, L"b", 0}});
  TMTIntfReceiver R;
  MT->RegisterEventReceiver(&R);
  MT->SetRecNo(2);
  MT->Insert();
  MT->Cancel();
  EXPECT_EQ(R.Log, (std::vector<String>{L"ins 1 -1", L"del 1 -1"}));
}

// ---- Range aggregates ----

TEST_F(MemTableIntfFixture, RangeAggregatesCountWithAndWithoutAFieldAndAnAllNullAverageIsNull) {
  Fill({{1, L"a", 0, 10.0}, {2, L"b", 0, Null}, {3, L"c", 0, 20.0}, {4, L"d", 0, Null}});
  TAggrResultArr R;
  MT->GetAggregatedValuesForRange(TBookmark(), TBookmark(), String(), R, {agfCountKv});
  EXPECT_EQ(R[agfCountKv], Variant(4));
  TAggrFunctionsKv All{agfSumKv, agfCountKv, agfAvg, agfMin, agfMax};
  MT->GetAggregatedValuesForRange(TBookmark(), TBookmark(), L"AMOUNT", R, All);
  EXPECT_EQ(R[agfCountKv], Variant(2));
  EXPECT_EQ(R[agfSumKv].AsDouble(), 30.0);
  EXPECT_EQ(R[agfAvg].AsDouble(), 15.0);
  EXPECT_EQ(R[agfMin].AsDouble(), 10.0);
  EXPECT_EQ(R[agfMax].AsDouble(), 20.0);
  MT->SetRecNo(2);
  TBookmark From = MT->GetBookmark();
  MT->SetRecNo(2);
  MT->GetAggregatedValuesForRange(From, MT->GetBookmark(), L"AMOUNT", R, All);
  EXPECT_EQ(R[agfCountKv], Variant(0));
  EXPECT_TRUE(R[agfAvg].IsNull());
  EXPECT_TRUE(R[agfSumKv].IsNull());
  // An invalid bookmark leaves the initial values.
  TBookmark Gone = MT->GetBookmark();
  MT->Delete();
  MT->GetAggregatedValuesForRange(Gone, TBookmark(), L"AMOUNT", R, All);
  EXPECT_EQ(R[agfCountKv], Variant(0));
  EXPECT_TRUE(R[agfMax].IsNull());
}

// ---- Record moves ----

TEST_F(MemTableIntfFixture, MoveRecordsMovesTheStorageAndCheckOnlyChangesNothing) {
  Fill({{1, L"a", 0}, {2, L"b", 0}, {3, L"c", 0}, {4, L"d", 0}});
  TBMListKv List;
  MT->SetRecNo(1);
  List.AppendItem(MT->GetBookmark());
  MT->SetRecNo(2);
  List.AppendItem(MT->GetBookmark());
  TBookmark First = List.GetItem(0);
  EXPECT_TRUE(MT->MoveRecords(&List, 4, 0, true));
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3, 4}));
  EXPECT_EQ(List.GetCount(), 2);
  EXPECT_EQ(MT->CompareBookmarks(List.GetItem(0), First), 0);
  MT->SetRecNo(3);
  EXPECT_TRUE(MT->MoveRecords(&List, 4, 0, false));
  EXPECT_EQ(RowIds(), (std::vector<Integer>{3, 4, 1, 2}));
  EXPECT_EQ(Id(), 3) << "the cursor stays on its record";
  // A bookmark of a record the view does not show is passed over.
  MT->SetFilter(L"ID <> 1");
  MT->SetFiltered(true);
  TBMListKv Hidden;
  Hidden.AppendItem(First);
  EXPECT_TRUE(MT->MoveRecords(&Hidden, 1, 0, false));
  EXPECT_EQ(RowIds(), (std::vector<Integer>{3, 4, 2}));
}

// ---- Tree mode ----

class MemTableTreeFixture : public MemTableIntfFixture {
 protected:
  // (ID, parent in CODE): 1 top, 2 under 1, 3 under 2, 4 its own parent, 5 naming no record.
  void FillTree() {
    Fill({{1, L"a", Null}, {2, L"b", 1}, {3, L"c", 2}, {4, L"d", 4}, {5, L"e", 99}});
    MT->GetTreeList()->SetKeyFieldName(L"ID");
    MT->GetTreeList()->SetRefParentFieldName(L"CODE");
    MT->GetTreeList()->SetDefaultNodeExpanded(true);
    MT->GetTreeList()->SetActive(true);
  }
  std::vector<Integer> Levels() {
    std::vector<Integer> R;
    for (MT->First(); !MT->Eof(); MT->Next()) R.push_back(MT->GetTreeNodeLevel());
    return R;
  }
};

TEST_F(MemTableTreeFixture, RowsLevelsCollapsingAndLoops) {
  FillTree();
  EXPECT_TRUE(MT->GetViewAsTreeList());
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Levels(), (std::vector<Integer>{1, 2, 3, 1, 1}));
  MT->SetRecNo(2);
  EXPECT_EQ(MT->GetPrevVisibleTreeNodeLevel(), 1);
  EXPECT_EQ(MT->GetNextVisibleTreeNodeLevel(), 3);
  EXPECT_TRUE(MT->GetTreeNodeHasVisibleChildren());
  EXPECT_EQ(MT->GetTreeNodeChildCount(), 1);
  EXPECT_TRUE(MT->ParentHasNextSibling(1)) << "1 is followed by 4";
  EXPECT_FALSE(MT->ParentHasPriorSibling(1));
  // Collapsing the parent of the current record answers the parent's record number.
  MT->SetRecNo(3);
  EXPECT_EQ(MT->SetTreeNodeExpanded(1, false), 2);
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 2, 4, 5}));
  EXPECT_EQ(MT->SetTreeNodeExpanded(3, false), -1) << "an unrelated node";
  // A reference that makes a record its own ancestor is refused at the post.
  MT->Locate(L"ID", 1, {});
  MT->Edit();
  MT->FieldByName(L"CODE")->SetAsInteger(3);
  try {
    MT->Post();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Reference-loop found");
  }
  MT->Cancel();
  MT->SetTreeNodeExpanded(1, true);
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3, 4, 5}));
  // Deleting a parent puts its children at the top.
  MT->Locate(L"ID", 1, {});
  MT->Delete();
  EXPECT_EQ(Ids(), (std::vector<Integer>{2, 3, 4, 5}));
  EXPECT_EQ(Levels(), (std::vector<Integer>{1, 2, 1, 1}));
}

TEST_F(MemTableTreeFixture, ExpandingAsksTheHandlerWithTheNodesOwnRow) {
  FillTree();
  std::vector<String> Asked;
  MT->SetOnTreeNodeExpanding([&](TObject*, Integer RecNo, bool& Allow) {
    Asked.push_back(IntToStr(RecNo) + L":" + MT->FieldByName(L"NAME")->GetAsString());
    Allow = RecNo != 2;
  });
  MT->SetTreeNodeExpanded(1, false);
  EXPECT_TRUE(Asked.empty()) << "collapsing is not asked";
  MT->First();
  EXPECT_EQ(MT->SetTreeNodeExpanded(1, true), -1);
  EXPECT_EQ(Asked, (std::vector<String>{L"2:b"}));
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 2, 4, 5})) << "refused";
  MT->GetTreeList()->FullExpand();
  MT->SetOnTreeNodeExpanding(nullptr);
  MT->GetTreeList()->FullExpand();
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 2, 3, 4, 5}));
  MT->GetTreeList()->FullCollapse();
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 4, 5}));
  EXPECT_TRUE(MT->GetTreeList()->Locate(L"NAME", L"C", {loCaseInsensitive}));
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 2, 3, 4, 5}));
}

TEST_F(MemTableTreeFixture, MoveRecordsInTheTreeReparentsAndChecksLoops) {
  FillTree();
  // Row 3 (ID 4) under ID 5: moved down onto the last row at level 2.
  EXPECT_TRUE(MT->MoveRecord(3, 4, 2, true));
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(MT->MoveRecord(3, 4, 2, false));
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 2, 3, 5, 4}));
  MT->Last();
  EXPECT_EQ(MT->GetTreeNodeLevel(), 2);
  // ID 1 made a child of its own grandchild: refused by the loop check.
  EXPECT_FALSE(MT->MoveRecord(0, 2, 4, true));
}

// A node orders its own children by the table's fields; deeper levels, the other branches and
// the expanded states stay, and the order holds when the tree is made again.
TEST_F(MemTableTreeFixture, ANodeSortsItsChildrenByTheTablesFields) {
  // 1 (r) over 2 (z), 3 (a) and 4 (m); 3 over 5 (b) and 6 (a); 7 (q) at the top.
  Fill({{1, L"r", Null}, {2, L"z", 1}, {3, L"a", 1}, {4, L"m", 1}, {5, L"b", 3}, {6, L"a", 3}, {7, L"q", Null}});
  MT->GetTreeList()->SetKeyFieldName(L"ID");
  MT->GetTreeList()->SetRefParentFieldName(L"CODE");
  MT->GetTreeList()->SetDefaultNodeExpanded(true);
  MT->GetTreeList()->SetActive(true);
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 2, 3, 5, 6, 4, 7}));
  TMemTableKv Flat(nullptr);  // shares the storage, in its order
  Flat.SetExternalMemData(MT.get());
  Flat.Open();
  MT->Locate(L"ID", 1, {});
  TMemRecViewKv* One = MT->GetTreeNode();
  One->SortByFields(L"NAME");
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 3, 5, 6, 4, 2, 7}));
  One->SortByFields(L"CODE, NAME desc");
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 2, 4, 3, 5, 6, 7}));
  // A text the table refuses changes nothing.
  try {
    One->SortByFields(L"NOPE");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L" Field - \"NOPE\" not found.");
  }
  EXPECT_EQ(RowIds(), (std::vector<Integer>{1, 2, 4, 3, 5, 6, 7}));
  // The top level is the root's children; a collapsed node keeps its state.
  MT->SetTreeNodeExpanded(3, false);
  MT->GetRecordsView()->GetMemoryTreeList()->GetRoot()->SortByFields(L"NAME");
  EXPECT_EQ(RowIds(), (std::vector<Integer>{7, 1, 2, 4, 3}));
  MT->SetTreeNodeExpanded(4, true);
  EXPECT_EQ(RowIds(), (std::vector<Integer>{7, 1, 2, 4, 3, 5, 6}));
  // The records took one another's places in the storage: a table sharing it sees them so, and
  // the tree made anew keeps the order.
  std::vector<Integer> FlatIds;
  for (Flat.First(); !Flat.Eof(); Flat.Next()) FlatIds.push_back(Flat.FieldByName(L"ID")->GetAsInteger());
  EXPECT_EQ(FlatIds, (std::vector<Integer>{7, 2, 4, 3, 5, 6, 1}));
  MT->GetTreeList()->SetActive(false);
  MT->GetTreeList()->SetActive(true);
  EXPECT_EQ(RowIds(), (std::vector<Integer>{7, 1, 2, 4, 3, 5, 6}));
}

// ---- Value lists and extra filters ----

TEST_F(MemTableIntfFixture, DistinctValuesFollowEditsAndTheCaseOption) {
  Fill({{1, L"b", 3}, {2, L"A", 1}, {3, L"a", 3}, {4, L"x", 2}});
  IPtr<IMemTableDataFieldValueListKv> Names = MT->CreateFieldValueList(L"NAME");
  IPtr<IMemTableDataFieldValueListKv> Codes = MT->CreateFieldValueList(L"CODE");
  ASSERT_TRUE(Names && Codes);
  EXPECT_FALSE(MT->CreateFieldValueList(L"NOPE"));
  auto Texts = [](IPtr<IMemTableDataFieldValueListKv>& L) {
    std::vector<String> R;
    for (Integer I = 0; I < L->GetValues()->GetCount(); ++I) R.push_back(L->GetValues()->GetStrings(I));
    return R;
  };
  EXPECT_EQ(Texts(Codes), (std::vector<String>{L"1", L"2", L"3"}));
  MT->Locate(L"ID", 4, {});
  MT->Edit();
  MT->FieldByName(L"NAME")->SetAsString(L"B");
  MT->Post();
  std::vector<String> All = Texts(Names);
  EXPECT_EQ(All.size(), 4u);
  MT->SetOptions(TMemTableOptionsKv{mtoTextFieldsCaseInsensitive});
  IPtr<IMemTableDataFieldValueListKv> Folded = MT->CreateFieldValueList(L"NAME");
  std::vector<String> F = Texts(Folded);
  ASSERT_EQ(F.size(), 2u);
  EXPECT_EQ(AnsiUpperCase(F[0]), L"A");
  EXPECT_EQ(AnsiUpperCase(F[1]), L"B");
  Codes->SetFilter(L"CODE = 3");
  EXPECT_EQ(Texts(Codes), (std::vector<String>{L"3"}));
}

// Without case the list keeps the first of the texts the user's rule takes for equal, also where
// the order puts a text between them (a-b, passed over at the last level, sorts between ab and AB).
TEST_F(MemTableIntfFixture, ACaseFreeValueListKeepsOneOfTheTextsTakenForEqual) {
  Fill({{1, L"ab", 1}, {2, L"a-b", 1}, {3, L"AB", 1}, {4, L"Ab", 2}, {5, L"a-B", 3}, {6, L"b", 3}});
  MT->SetOptions(TMemTableOptionsKv{mtoTextFieldsCaseInsensitive});
  IPtr<IMemTableDataFieldValueListKv> Names = MT->CreateFieldValueList(L"NAME");
  std::vector<String> R;
  for (Integer I = 0; I < Names->GetValues()->GetCount(); ++I) R.push_back(Names->GetValues()->GetStrings(I));
  EXPECT_EQ(R, (std::vector<String>{L"ab", L"a-b", L"b"}));
}

TEST_F(MemTableIntfFixture, ExtraFiltersCombineAndOneAddedWhileClosedWorksOnOpening) {
  Fill({{1, L"a", 1}, {2, L"b", 2}, {3, L"c", 3}, {4, L"d", 4}});
  TMemTableFilterItemKv* A = MT->AddExtraFilter(L"CODE > 1", nullptr);
  EXPECT_EQ(Ids(), (std::vector<Integer>{2, 3, 4}));
  TMemTableFilterItemKv* B =
      MT->AddExtraFilter(String(), [](TDataSet* D, bool& Accept) { Accept = D->FieldByName(L"ID")->GetAsInteger() != 3; });
  EXPECT_EQ(Ids(), (std::vector<Integer>{2, 4}));
  EXPECT_TRUE(MT->GetExtraFilters()->HasEventActiveFilter());
  EXPECT_TRUE(MT->UpdateExtraFilter(A, L"CODE > 2", nullptr));
  EXPECT_EQ(Ids(), (std::vector<Integer>{4}));
  EXPECT_TRUE(MT->DeleteExtraFilter(B));
  EXPECT_FALSE(MT->DeleteExtraFilter(B));
  EXPECT_EQ(Ids(), (std::vector<Integer>{3, 4}));
  A->SetActive(false);
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3, 4}));
  A->SetFilter(L"CODE = 1");  // inactive: nothing changes
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3, 4}));
  // Added while closed: parsed when the table opens.
  MT->Close();
  MT->GetExtraFilters()->Clear();
  MT->AddExtraFilter(L"NAME = 'c'", nullptr);
  MT->Open();
  EXPECT_EQ(Ids(), (std::vector<Integer>{3}));
}

// A text the table refuses, added or updated, leaves the extra filters and the rows as they were,
// and a sound filter still applies afterwards.
TEST_F(MemTableIntfFixture, ARefusedExtraFilterLeavesTheFiltersAsTheyWere) {
  Fill({{1, L"a", 1}, {2, L"b", 2}, {3, L"c", 3}, {4, L"d", 4}});
  TMemTableFilterItemKv* A = MT->AddExtraFilter(L"CODE > 1", nullptr);
  String TooLong = L"CODE = 1";
  for (Integer I = 0; I < 6000; ++I) TooLong += L" OR CODE = 1";
  for (const String& Bad : {String(L"CODE >"), String(L"NOPE = 1"), TooLong}) {
    for (bool Update : {false, true}) {
      if (Update)
        EXPECT_ANY_THROW(MT->UpdateExtraFilter(A, Bad, nullptr)) << Length(Bad);
      else
        EXPECT_ANY_THROW(MT->AddExtraFilter(Bad, nullptr)) << Length(Bad);
      EXPECT_EQ(MT->GetExtraFilters()->GetCount(), 1) << Length(Bad);
      EXPECT_EQ(A->GetFilter(), L"CODE > 1");
      EXPECT_EQ(Ids(), (std::vector<Integer>{2, 3, 4})) << Length(Bad);
    }
  }
  TMemTableFilterItemKv* B = MT->AddExtraFilter(L"CODE < 4", nullptr);
  EXPECT_EQ(Ids(), (std::vector<Integer>{2, 3}));
  EXPECT_TRUE(MT->UpdateExtraFilter(B, L"CODE > 3", nullptr));
  EXPECT_EQ(Ids(), (std::vector<Integer>{4}));
}

// A pass over every record tests them a run at a time where only filter texts decide. Over more
// records than one run holds, with records whose changes are kept beside them, deleted ones and a
// text the typed plan leaves to the interpreter, the rows are those a test of each record gives,
// through the table's own filter, its extra filters and a narrowing.
TEST_F(MemTableIntfFixture, RowsOfAPassOverManyRecordsAreThoseEachRecordsTestGives) {
  struct TRec {
    Integer Id, Code;
    String Name;  // empty: Null
    double Amount;  // negative: Null
  };
  std::vector<TRec> Recs;
  const wchar_t* const Names[] = {L"Kaan", L"kaya", L"Karaca", L"12", L"Ka", L"", L"Kağan", L"3"};
  for (Integer I = 1; I <= 700; ++I) Recs.push_back({I, I % 7, Names[I % 8], I % 11 ? I * 1.5 : -1});
  MT->CreateDataSet();
  for (const TRec& R : Recs)
    MT->AppendRecord({R.Id, R.Name.empty() ? Variant(Null) : Variant(R.Name), R.Code,
                      R.Amount < 0 ? Variant(Null) : Variant(R.Amount)});
  // Kept beside their records: two changed names, two deleted records.
  MT->SetCachedUpdates(true);
  for (Integer Id : {5, 300, 301, 650}) {
    ASSERT_TRUE(MT->Locate(L"ID", Id, {}));
    if (Id == 300 || Id == 650) {
      MT->Delete();
      continue;
    }
    MT->Edit();
    MT->FieldByName(L"NAME")->SetAsString(L"Kamil");
    MT->Post();
    Recs[size_t(Id - 1)].Name = L"Kamil";
  }
  std::erase_if(Recs, [](const TRec& R) { return R.Id == 300 || R.Id == 650; });
  auto StartsKa = [](const TRec& R) { return R.Name.size() >= 2 && R.Name[0] == L'K' && R.Name[1] == L'a'; };
  struct TCase {
    const wchar_t* Filter;
    std::function<bool(const TRec&)> Shown;
  };
  const TCase Cases[] = {
      {L"NAME LIKE 'Ka%'", StartsKa},
      {L"NAME LIKE 'Ka%' AND AMOUNT > 500", [&](const TRec& R) { return StartsKa(R) && R.Amount > 500; }},
      // Null comes before any number.
      {L"CODE = 3 OR AMOUNT < 30", [](const TRec& R) { return R.Code == 3 || R.Amount < 30; }},
      {L"CODE + 1 > 5", [](const TRec& R) { return R.Code + 1 > 5; }},  // the interpreter's
  };
  auto Expected = [&](const std::function<bool(const TRec&)>& Shown) {
    std::vector<Integer> R;
    for (const TRec& Rec : Recs)
      if (Shown(Rec)) R.push_back(Rec.Id);
    return R;
  };
  for (const TCase& C : Cases) {
    MT->SetFilter(C.Filter);
    MT->SetFiltered(true);
    EXPECT_EQ(RowIds(), Expected(C.Shown)) << "filter " << C.Filter;
    MT->SetFiltered(false);
    TMemTableFilterItemKv* Item = MT->AddExtraFilter(C.Filter, nullptr);
    EXPECT_EQ(RowIds(), Expected(C.Shown)) << "extra filter " << C.Filter;
    MT->DeleteExtraFilter(Item);
  }
  // Two extra filters, and one narrowed: a record must pass both.
  MT->AddExtraFilter(L"AMOUNT > 100", nullptr);
  TMemTableFilterItemKv* Names2 = MT->AddExtraFilter(L"NAME LIKE 'K%'", nullptr);
  ASSERT_TRUE(MT->NarrowExtraFilter(Names2, L"NAME LIKE 'Ka%'"));
  EXPECT_EQ(RowIds(), Expected([&](const TRec& R) { return StartsKa(R) && R.Amount > 100; }));
}

}  // namespace

namespace {

// Hostile sort and filter texts: each is taken or refused with an exception, and a refused one
// leaves the order, the filter and the rows as they were.
TEST_F(MemTableIntfFixture, HostileSortAndFilterTextsRaiseAndKeepThePreviousOnes) {
  Fill({{1, L"b", 2}, {2, L"a", 1}, {3, L"c", 3}});
  MT->SetSortOrder(L"NAME");
  MT->SetFilter(L"CODE > 1");
  MT->SetFiltered(true);
  const String Pieces[] = {L"NAME", L"CODE", L"ID", L"desc", L"asc", L";", L",", L"[", L"]", L" ", L"'", L"(",
                           L")", L">", L"=", L"and", L"or", L"not", L"NULL", L"1", L"'x'", L"%", L"\x0130",
                           L"\x0000", L"like", L"in", L"*", L"-", L"\xD800"};
  std::mt19937 Rng(4913);
  TMTIntfShownErrors Shown;
  Integer Taken = 0, Refused = 0;
  for (Integer Round = 0; Round < 400; ++Round) {
    String Text;
    Integer Len = Integer(Rng() % 8);
    for (Integer I = 0; I < Len; ++I) Text += Pieces[Rng() % std::size(Pieces)] + (Rng() % 2 ? L" " : L"");
    bool Sort = Round % 2 == 0;
    String OldSort = MT->GetSortOrder(), OldFilter = MT->GetFilter();
    std::vector<Integer> OldRows = RowIds();
    try {
      if (Sort) MT->SetSortOrder(Text);
      else MT->SetFilter(Text);
      ++Taken;
    } catch (const Exception&) {
      ++Refused;
      EXPECT_EQ(MT->GetSortOrder(), OldSort) << Text;
      EXPECT_EQ(MT->GetFilter(), OldFilter) << Text;
      EXPECT_EQ(RowIds(), OldRows) << Text;
    }
    ASSERT_EQ(MT->GetState(), dsBrowse);
  }
  EXPECT_GT(Taken, 0);
  EXPECT_GT(Refused, 0);
  // An expression that cannot judge the records (NOT of a text) is told, once a filtering and by
  // its text; one that no record satisfies is no error.
  EXPECT_LE(Integer(Shown.Messages.size()), Taken);
  for (const String& M : Shown.Messages) EXPECT_GT(Pos(L"could not judge a record", M), 0) << M;
}

}  // namespace

namespace {

// Reads of every field type (a value, and a record of Nulls) in every read mode: the cursor's row
// browsed, edited and inserted, and rows read in place by number and by record, as grids read them
// while they paint. Nothing a read makes stays: the allocations are all given back, and the
// process's private bytes do not grow.
TEST(MemTableIntfReads, NoReadOfAnyFieldTypeInAnyModeKeepsMemory) {
  const std::pair<TFieldType, Integer> Types[] = {
      {ftString, 8},    {ftWideString, 20}, {ftSmallint, 0}, {ftInteger, 0},   {ftWord, 0},      {ftBoolean, 0},
      {ftFloat, 0},     {ftCurrency, 0},    {ftBCD, 2},      {ftDate, 0},      {ftTime, 0},      {ftDateTime, 0},
      {ftBytes, 4},     {ftVarBytes, 8},    {ftBlob, 0},     {ftMemo, 0},      {ftGraphic, 0},   {ftLargeint, 0},
      {ftVariant, 0},   {ftGuid, 38},       {ftTimeStamp, 0}, {ftFMTBcd, 4},   {ftWideMemo, 0},  {ftLongWord, 0},
      {ftShortint, 0},  {ftByte, 0},        {ftExtended, 0}, {ftSingle, 0},    {ftFmtMemo, 0}};
  TMemTableKv T(nullptr);
  for (size_t I = 0; I < std::size(Types); ++I)
    T.GetFieldDefs()->Add(L"F" + IntToStr(Integer(I)), Types[I].first, Types[I].second);
  T.CreateDataSet();
  T.Append();
  for (TField* F : *T.GetFields()) {
    switch (F->GetDataType()) {
      case ftGuid: F->SetAsString(L"{01234567-89AB-CDEF-0123-456789ABCDEF}"); break;
      case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: F->SetAsDateTime(45000.5); break;
      case ftBoolean: F->SetAsBoolean(true); break;
      case ftVariant: F->SetAsVariant(Variant(L"a variant's text, long enough to be allocated")); break;
      case ftString: case ftBytes: case ftVarBytes: F->SetAsString(L"ab"); break;
      case ftWideString: case ftBlob: case ftMemo: case ftGraphic: case ftWideMemo: case ftFmtMemo:
        F->SetAsString(L"Şığ, a text long enough to be allocated");
        break;
      default: F->SetAsFloat(12.5); break;
    }
  }
  T.Post();
  T.AppendRecord({});
  auto ReadAll = [&] {
    for (TField* F : *T.GetFields()) {
      F->IsNull();
      F->GetAsVariant();
      F->GetDisplayText();
      if (F->IsBlob()) F->GetAsString();
    }
  };
  auto ReadEveryMode = [&] {
    for (Integer Row = 0; Row < 2; ++Row) {
      T.SetRecNo(Row + 1);
      ReadAll();
      T.Edit();
      ReadAll();
      T.Cancel();
      T.InstantReadEnter(Row);
      ReadAll();
      T.InstantReadLeave();
      T.InstantReadEnter(T.GetRecordsView()->Rec(Row), -1);
      ReadAll();
      T.InstantReadLeave();
    }
    T.Append();
    ReadAll();
    T.Cancel();
  };
  auto PrivateBytes = [] {
    PROCESS_MEMORY_COUNTERS_EX C{};
    K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&C), sizeof C);
    return Int64(C.PrivateUsage);
  };
  for (Integer I = 0; I < 20; ++I) ReadEveryMode();
  const Int64 Before = PrivateBytes();
  long Kept = 0;
  for (Integer I = 0; I < 400; ++I) {
    TAllocations Counted;
    ReadEveryMode();
    Kept += Counted.Count - Counted.Freed;
  }
  EXPECT_LE(Kept, 0) << "blocks kept by 400 rounds of reads";
  EXPECT_LT(PrivateBytes() - Before, Int64(1) << 20) << "bytes";
}

}  // namespace
