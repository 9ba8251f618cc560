// The table's order and filter as a user meets them: a Boolean field in its values' order on every
// road that fills the view, a detail's order kept while its master moves, an error of a filter
// told once a filtering, naming the filter, and texts in one order per user on every road.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace memtablesortingtest {

using TIds = std::vector<Integer>;

TIds Ids(TDataSet* DS) {
  TIds R;
  for (DS->First(); !DS->GetEof(); DS->Next()) R.push_back(DS->FieldByName(L"ID")->GetAsInteger());
  return R;
}

// The errors the application is told of.
struct TToldErrors {
  std::vector<String> Messages;
  TToldErrors() {
    Application->SetOnException([this](TObject*, Exception* E) { Messages.push_back(E->Message()); });
  }
  ~TToldErrors() { Application->SetOnException(nullptr); }
};

std::unique_ptr<TMemTableKv> BooleanTable() {
  auto T = std::make_unique<TMemTableKv>(nullptr);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"B", ftBoolean);
  T->CreateDataSet();
  // 1 True, 2 False, 3 Null, 4 True, 5 False
  T->AppendRecord({1, true});
  T->AppendRecord({2, false});
  T->AppendRecord({3, Null});
  T->AppendRecord({4, true});
  T->AppendRecord({5, false});
  return T;
}

}  // namespace memtablesortingtest

using namespace memtablesortingtest;

// False before True, as the values compare and as a filter (B > False) takes them, Null first:
// sorted with nodes or without, record by record as records come and change, and by SortByFields.
TEST(MemTableSorting, ABooleanSortsFalseBeforeTrueOnEveryRoad) {
  const TIds Up{3, 2, 5, 1, 4}, Down{1, 4, 2, 5, 3};
  for (const wchar_t* Road : {L"without nodes", L"with nodes", L"record by record", L"one-off sort"}) {
    SCOPED_TRACE(Road);
    auto T = BooleanTable();
    const String R = Road;
    if (R == L"with nodes") {
      T->SetFilter(L"ID > 0");
      T->SetFiltered(true);
    }
    if (R == L"one-off sort") {
      T->SortByFields(L"B");
      EXPECT_EQ(Ids(T.get()), Up);
      T->SortByFields(L"B DESC");
      EXPECT_EQ(Ids(T.get()), Down);
      continue;
    }
    if (R == L"record by record") {
      // Sorted while empty: each record finds its row as it comes.
      T->EmptyTable();
      T->SetSortOrder(L"B");
      T->AppendRecord({1, false});
      T->AppendRecord({2, false});
      T->AppendRecord({3, Null});
      T->AppendRecord({4, true});
      T->AppendRecord({5, false});
      // Record 1 becomes True, 4 False: each leaves its row for the one the order gives.
      ASSERT_TRUE(T->Locate(L"ID", 1, {}));
      T->Edit();
      T->FieldByName(L"B")->SetAsBoolean(true);
      T->Post();
      ASSERT_TRUE(T->Locate(L"ID", 4, {}));
      T->Edit();
      T->FieldByName(L"B")->SetAsBoolean(true);
      T->Post();
      EXPECT_EQ(Ids(T.get()), (TIds{3, 2, 5, 1, 4}));
      T->SetSortOrder(L"B DESC");
      EXPECT_EQ(Ids(T.get()), (TIds{1, 4, 2, 5, 3}));
      continue;
    }
    T->SetSortOrder(L"B");
    EXPECT_EQ(Ids(T.get()), Up);
    T->SetSortOrder(L"B DESC");
    EXPECT_EQ(Ids(T.get()), Down);
    T->SetSortOrder(L"B;ID DESC");
    EXPECT_EQ(Ids(T.get()), (TIds{3, 5, 2, 4, 1}));
    // The filter's order is the sort's.
    T->SetFilter(L"B > False");
    T->SetFiltered(true);
    EXPECT_EQ(Ids(T.get()), (TIds{4, 1}));
  }
}

// A detail with a storage index on its detail field keeps its order while the master moves away
// and back, however the order came (before the table opened, before the link, after it), and what
// Locate and RecNo answer is the row shown.
TEST(MemTableSorting, ADetailKeepsItsOrderWhileTheMasterMoves) {
  for (Integer Way = 0; Way < 6; ++Way) {
    const bool Indexed = Way % 2 == 0;
    const Integer When = Way / 2;  // 0 before opening, 1 before the link, 2 after it
    SCOPED_TRACE(String(Indexed ? L"indexed" : L"filtered") + L", order set " +
                 (When == 0 ? L"before opening" : When == 1 ? L"before the link" : L"after the link"));
    TMemTableKv Master(nullptr);
    Master.GetFieldDefs()->Add(L"ID", ftInteger);
    Master.CreateDataSet();
    for (Integer I = 1; I <= 4; ++I) Master.AppendRecord({I});
    Master.First();
    TDataSource Source(nullptr);
    Source.SetDataSet(&Master);
    TMemTableKv Detail(nullptr);
    Detail.GetFieldDefs()->Add(L"ID", ftInteger);
    Detail.GetFieldDefs()->Add(L"MID", ftInteger);
    Detail.GetFieldDefs()->Add(L"NAME", ftWideString, 10);
    if (Indexed) Detail.GetIndexDefs()->Add(L"ByMaster", L"MID", {});
    if (When == 0) Detail.SetSortOrder(L"NAME");
    Detail.CreateDataSet();
    const wchar_t* Names[] = {L"d", L"b", L"e", L"a", L"c"};
    // Masters 1 to 3 have five records each, master 4 none.
    for (Integer I = 0; I < 15; ++I) Detail.AppendRecord({I + 1, I % 3 + 1, Names[I / 3]});
    if (When == 1) Detail.SetSortOrder(L"NAME");
    Detail.SetDetailFields(L"MID");
    Detail.SetMasterFields(L"ID");
    Detail.SetMasterSource(&Source);
    if (When == 2) Detail.SetSortOrder(L"NAME");
    // Master 1's records 1, 4, 7, 10, 13 named d, b, e, a, c.
    EXPECT_EQ(Ids(&Detail), (TIds{10, 4, 13, 1, 7}));
    // A record renamed and one added take the rows the order gives them, and keep them.
    ASSERT_TRUE(Detail.Locate(L"ID", 10, {}));
    Detail.Edit();
    Detail.FieldByName(L"NAME")->SetAsString(L"z");
    Detail.Post();
    Detail.AppendRecord({16, 1, L"0"});
    const TIds One{16, 4, 13, 1, 7, 10}, Two{11, 5, 14, 2, 8};
    EXPECT_EQ(Ids(&Detail), One);
    Master.Next();
    EXPECT_EQ(Ids(&Detail), Two);
    Master.Prior();
    EXPECT_EQ(Ids(&Detail), One);
    Master.Last();
    EXPECT_EQ(Ids(&Detail), TIds{});
    Master.First();
    EXPECT_EQ(Ids(&Detail), One);
    // The row shown is the row Locate lands on and the one an edit by RecNo changes.
    ASSERT_TRUE(Detail.Locate(L"NAME", L"b", {}));
    EXPECT_EQ(Detail.GetRecNo(), 2);
    EXPECT_EQ(Detail.FieldByName(L"ID")->GetAsInteger(), 4);
    Detail.SetRecNo(3);
    EXPECT_EQ(Detail.FieldByName(L"ID")->GetAsInteger(), 13);
    Detail.Edit();
    Detail.FieldByName(L"NAME")->SetAsString(L"cc");
    Detail.Post();
    Master.Next();
    Master.First();
    EXPECT_EQ(Ids(&Detail), One);
    ASSERT_TRUE(Detail.Locate(L"ID", 13, {}));
    EXPECT_EQ(Detail.FieldByName(L"NAME")->GetAsString(), L"cc");
    Detail.SetMasterSource(nullptr);
  }
}

// A filter whose expression raises for some records (L * L past 64 bits) tells the
// application once a filtering, naming the expression; the records it cannot judge are not shown.
// An extra filter (a grid's filter row) and a raising filter handler likewise.
TEST(MemTableSorting, AFiltersErrorIsToldOnceAFilteringNamingTheFilter) {
  TToldErrors Told;
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"L", ftLargeint);
  T.CreateDataSet();
  const Int64 Values[] = {10, 5000000000, 3, 6000000000, 20};
  for (Integer I = 0; I < 5; ++I) T.AppendRecord({I + 1, Variant(static_cast<long long>(Values[I]))});
  auto ToldOf = [&](const String& Text) {
    return std::count_if(Told.Messages.begin(), Told.Messages.end(),
                         [&](const String& M) { return Pos(Text, M) > 0; });
  };
  T.SetFilter(L"L * L > 50");
  T.SetFiltered(true);
  EXPECT_EQ(Ids(&T), (TIds{1, 5}));
  ASSERT_EQ(Told.Messages.size(), 1u);
  EXPECT_EQ(ToldOf(L"L * L > 50"), 1) << Told.Messages[0];
  // Each filtering tells again: a new text, a record posted that the filter cannot judge.
  T.SetFilter(L"L * L < 50");
  EXPECT_EQ(Ids(&T), (TIds{3}));
  EXPECT_EQ(Told.Messages.size(), 2u);
  ASSERT_TRUE(T.Locate(L"ID", 3, {}));
  T.Edit();
  T.FieldByName(L"L")->SetAsVariant(Variant(7000000000LL));
  T.Post();
  EXPECT_EQ(Ids(&T), (TIds{}));
  EXPECT_EQ(Told.Messages.size(), 3u);
  EXPECT_EQ(ToldOf(L"L * L < 50"), 2);
  T.SetFiltered(false);
  // The extra filter's own text is named.
  Told.Messages.clear();
  T.AddExtraFilter(L"L * 4000000000 > 0", {});
  EXPECT_EQ(Ids(&T), (TIds{1, 5}));
  ASSERT_EQ(Told.Messages.size(), 1u);
  EXPECT_EQ(ToldOf(L"L * 4000000000 > 0"), 1);
  T.GetExtraFilters()->Clear();
  // A handler raising for every record is heard once; the records keep the verdict they had.
  Told.Messages.clear();
  T.SetFilter(String());
  T.SetOnFilterRecord([](TDataSet* DS, bool&) {
    if (DS->FieldByName(L"ID")->GetAsInteger() > 0) throw EConvertError(L"handler failed");
  });
  T.SetFiltered(true);
  EXPECT_EQ(Ids(&T).size(), 5u);
  EXPECT_EQ(Told.Messages, (std::vector<String>{L"handler failed"}));
}

// One order of texts per user, with case and without, on every road that orders or compares them:
// SortOrder, SortByFields, an index (with case: its keys keep their case) and the filter's
// comparisons, each record compared with every text. Under a Turkish user the Turkish alphabet (ı a
// letter before i; I the capital of ı, İ that of i); under another the system's comparison.
TEST(MemTableSorting, TextsTakeOneOrderPerUserOnEveryRoad) {
  const std::vector<String> Texts = {L"ıb", L"ia", L"Ib", L"İa", L"ha", L"ja", L"IB", L"ıa", L"ıB", L"ia"};
  const bool Turkish = SysLocale.PriLangID == 0x1F;
  for (const bool NoCase : {false, true}) {
    SCOPED_TRACE(NoCase ? "without case" : "with case");
    TMemTableKv T(nullptr);
    T.GetFieldDefs()->Add(L"ID", ftInteger);
    T.GetFieldDefs()->Add(L"S", ftWideString, 10);
    T.CreateDataSet();
    for (size_t I = 0; I < Texts.size(); ++I) T.AppendRecord({Integer(I + 1), Texts[I]});
    if (NoCase) T.SetOptions(T.GetOptions() << mtoTextFieldsCaseInsensitive);
    // The order wanted, equal texts by their records' order.
    TIds Wanted;
    if (Turkish) {
      Wanted = NoCase ? TIds{5, 8, 1, 3, 7, 9, 2, 4, 10, 6} : TIds{5, 8, 1, 9, 3, 7, 2, 10, 4, 6};
    } else {
      for (Integer I = 1; I <= Integer(Texts.size()); ++I) Wanted.push_back(I);
      std::stable_sort(Wanted.begin(), Wanted.end(), [&](Integer A, Integer B) {
        const String &X = Texts[size_t(A - 1)], &Y = Texts[size_t(B - 1)];
        return CompareStringW(LOCALE_USER_DEFAULT, NoCase ? NORM_IGNORECASE : 0, X.data(), Integer(X.size()), Y.data(),
                              Integer(Y.size())) == CSTR_LESS_THAN;
      });
    }
    T.SetSortOrder(L"S");
    EXPECT_EQ(Ids(&T), Wanted) << "SortOrder";
    T.SetSortOrder(L"");
    T.SortByFields(L"S");
    EXPECT_EQ(Ids(&T), Wanted) << "SortByFields";
    T.SortByFields(L"ID");
    if (!NoCase) {
      TRecordsListKv* Records = T.GetMemTableData()->GetRecordsList();
      TMTIndexKv* Index = Records->GetIndexes()->Add();
      Index->SetFields(L"S");
      Index->SetActive(true);
      TIds Indexed;
      for (Integer I = 0; I < Index->GetCount(); ++I)
        Indexed.push_back(Records->GetRec(Index->GetItems(I)->RecIndex)->GetDataValue(0, dvvValueKv).AsInteger());
      EXPECT_EQ(Indexed, Wanted) << "index";
      delete Index;
    }
    // Each text splits the order in three: before it, its equals, after them.
    for (size_t K = 0; K < Wanted.size(); ++K) {
      const String& Text = Texts[size_t(Wanted[K] - 1)];
      auto Shown = [&](const wchar_t* Op) {
        T.SetFilter(L"S " + String(Op) + L" '" + Text + L"'");
        T.SetFiltered(true);
        TIds R = Ids(&T);
        T.SetFiltered(false);
        return R;
      };
      T.SetSortOrder(L"S");
      const TIds Equal = Shown(L"="), Less = Shown(L"<"), More = Shown(L">");
      T.SetSortOrder(L"");
      ASSERT_FALSE(Equal.empty()) << UTF8Encode(Text);
      const auto At = std::find(Wanted.begin(), Wanted.end(), Equal.front());
      EXPECT_EQ(Less, TIds(Wanted.begin(), At)) << UTF8Encode(Text);
      EXPECT_EQ(Equal, TIds(At, At + Integer(Equal.size()))) << UTF8Encode(Text);
      EXPECT_EQ(More, TIds(At + Integer(Equal.size()), Wanted.end())) << UTF8Encode(Text);
    }
  }
}
