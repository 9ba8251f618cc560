#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/TurkishProvinces.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"

using namespace dbgridgrouptest;
using gridinputtest::PostKey;

namespace {

using Flat = std::vector<String>;

// View rows keyed B, A, Null, A, grouped by KEY with the groups open.
struct TBANA : TGroupFixture {
  explicit TBANA(TSortOrderKv Order = soAscKv)
      : TGroupFixture({{L"B"}, {L"A"}, {Null}, {L"A"}}) {
    Groups()->SetDefaultStateExpanded(true);
    AddLevel(L"KEY", Order);
    Groups()->SetActive(true);
  }
};

// The view row of every node, depth first.
std::vector<std::pair<String, Integer>> ViewRows(TGridGroupDataTreeKv* Tree) {
  std::vector<std::pair<String, Integer>> R;
  for (TGroupDataTreeNodeKv* N = Tree->GetFirst(); N; N = Tree->GetNext(N))
    R.push_back({NodeText(N), N->GetDataSetRecordViewNo()});
  return R;
}

}  // namespace

// ---- Placing records --------------------------------------------------------------------------------

TEST(GroupTree, GroupsFollowTheLevelsSortOrderWithNullAtTheLowEnd) {
  struct {
    TSortOrderKv Order;
    Flat Rows;
  } Cases[] = {
      {soAscKv, {L"G Null", L"R2", L"G A", L"R1", L"R3", L"G B", L"R0"}},
      {soDescKv, {L"G B", L"R0", L"G A", L"R1", L"R3", L"G Null", L"R2"}},
  };
  for (auto& C : Cases) {
    TBANA F(C.Order);
    ASSERT_TRUE(F.Groups()->IsGroupingWorks());
    EXPECT_EQ(F.Flat(), C.Rows) << int(C.Order);
  }
}

// Text keys come in the table's own order (under a Turkish user, ı before i): the groups of the 81
// provinces stand as a sort of the table lists them, each with its records.
TEST(GroupTree, TextGroupsComeInTheTablesOwnOrder) {
  using turkishprovinces::Provinces;
  // Each province twice, the second time in reverse order.
  std::vector<TKeyRow> Rows;
  for (const wchar_t* P : Provinces) Rows.push_back({String(P)});
  for (size_t I = std::size(Provinces); I-- > 0;) Rows.push_back({String(Provinces[I])});
  TGroupFixture F(Rows);
  F.Table->SetSortOrder(L"KEY");
  Flat Sorted;
  for (F.Table->First(); !F.Table->GetEof(); F.Table->Next()) {
    const String G = L"G " + F.Table->FieldByName(L"KEY")->GetAsString();
    if (Sorted.empty() || Sorted.back() != G) Sorted.push_back(G);
  }
  F.Table->SetSortOrder(L"");
  ASSERT_EQ(Sorted.size(), std::size(Provinces));
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  TGroupDataTreeNodeKv* Root = F.Tree()->GetRoot();
  Flat Groups;
  for (Integer I = 0; I < Root->GetCount(); ++I) {
    Groups.push_back(NodeText(Root->GetDataItem(I)));
    EXPECT_EQ(Root->GetDataItem(I)->GetCount(), 2) << I;
  }
  EXPECT_EQ(Groups, Sorted);
  if (SysLocale.PriLangID == LANG_TURKISH) {
    auto At = [&](const wchar_t* Name) { return std::find(Groups.begin(), Groups.end(), L"G " + String(Name)) - Groups.begin(); };
    EXPECT_LT(At(L"Kırıkkale"), At(L"Kilis"));
    EXPECT_LT(At(L"Kırşehir"), At(L"Kilis"));
    EXPECT_LT(At(L"Iğdır"), At(L"Isparta"));
    EXPECT_LT(At(L"Isparta"), At(L"İstanbul"));
  }
}

TEST(GroupTree, FirstRowOfAGroupFindsTheGroupRow) {
  TBANA F;
  // Group A was made by row 1: its row comes before the record's.
  EXPECT_EQ(F.Tree()->IndexOfVisibleRecordViewNo(1), 2);
  EXPECT_EQ(F.Tree()->IndexOfVisibleRecordViewNo(3), 4);
  EXPECT_EQ(F.Tree()->IndexOfVisibleRecordViewNo(7), -1);
  EXPECT_EQ(F.Tree()->GetNodeByRecordViewNo(1), F.Tree()->GetFlatVisibleItem(3));
}

// Values that cannot be compared with each other never share a group, and every kind
// has its place: Null, Empty, numbers, date-times, strings.
TEST(GroupTree, KeysOfEveryKindMakeGroupsOfTheirOwnInAFixedOrder) {
  TGroupFixture F({{L"a"}, {L"b"}, {L"c"}, {L"d"}, {L"e"}});
  const Variant Keys[] = {Variant(1), Variant(L"1"), Variant(), Variant(Null), Variant(EncodeDate(2024, 5, 1))};
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  Level->SetOnGetKeyValue([&](TCustomDBGridKv*, TDBGridKvDataGroupLevelKv*, Variant& Key) {
    Key = Keys[F.Table->FieldByName(L"ID")->GetAsInteger()];
  });
  F.Groups()->SetActive(true);
  TGroupDataTreeNodeKv* Root = F.Tree()->GetRoot();
  ASSERT_EQ(Root->GetCount(), 5);
  const Integer Expected[] = {3, 2, 0, 4, 1};  // the rows in group order
  for (Integer I = 0; I < 5; ++I) {
    TGroupDataTreeNodeKv* Group = Root->GetDataItem(I);
    ASSERT_EQ(Group->GetCount(), 1) << I;
    EXPECT_EQ(Group->GetDataItem(0)->GetDataSetRecordViewNo(), Expected[I]) << I;
  }
}

// A rebuild reads a plain key field itself; a key event, or a level class of the application's,
// still makes every key.
class TConstantKeyLevel : public TDBGridKvDataGroupLevelKv {
 public:
  using TDBGridKvDataGroupLevelKv::TDBGridKvDataGroupLevelKv;
  Variant GetKeyValue() override { return Variant(L"k"); }
};

TEST(GroupTree, EachKeyIsTheOneTheLevelAnswersWithItsEventsAndClass) {
  enum TKeyWay { kwField, kwColumnEvent, kwLevelEvent, kwNotifyEvent, kwOwnClass };
  struct {
    TKeyWay Way;
    Flat Groups;  // each with its record count
  } Cases[] = {
      {kwField, {L"G Null:1", L"G :1", L"G a:1", L"G b:2"}},
      {kwColumnEvent, {L"G !:2", L"G a!:1", L"G b!:2"}},
      {kwLevelEvent, {L"G ?:2", L"G a?:1", L"G b?:2"}},
      {kwNotifyEvent, {L"G Null:5"}},
      {kwOwnClass, {L"G k:5"}},
  };
  for (auto& C : Cases) {
    TGroupFixture F({{L"b"}, {L"a"}, {Null}, {L"b"}, {L""}});
    TDBGridKvDataGroupLevelKv* Level;
    if (C.Way == kwOwnClass) {
      Level = new TConstantKeyLevel(nullptr);
      Level->SetCollection(F.Groups()->GetGroupLevels());
      Level->SetColumn(F.Column(L"KEY"));
    } else {
      Level = F.AddLevel(L"KEY");
    }
    // Null and the empty text stay apart until an event makes them alike.
    if (C.Way == kwColumnEvent)
      F.Column(L"KEY")->SetOnGroupGetKeyValue(
          [](TCustomDBGridKv*, TColumnKv*, Variant& Key) { Key = Variant(VarToStr(Key) + L"!"); });
    if (C.Way == kwLevelEvent)
      Level->SetOnGetKeyValue(
          [](TCustomDBGridKv*, TDBGridKvDataGroupLevelKv*, Variant& Key) { Key = Variant(VarToStr(Key) + L"?"); });
    if (C.Way == kwNotifyEvent) Level->TGridDataGroupLevelKv::SetOnGetKeyValue([](TObject*) {});
    F.Groups()->SetActive(true);
    // Made again over the groups it has.
    for (int Pass = 0; Pass < 2; ++Pass) {
      TGroupDataTreeNodeKv* Root = F.Tree()->GetRoot();
      Flat Groups;
      for (Integer I = 0; I < Root->GetCount(); ++I)
        Groups.push_back(NodeText(Root->GetDataItem(I)) + L":" + IntToStr(Root->GetDataItem(I)->GetCount()));
      EXPECT_EQ(Groups, C.Groups) << int(C.Way) << " pass " << Pass;
      F.Tree()->RebuildDataTreeEx(F.Grid->IntMemTable());
    }
  }
}

TEST(GroupKeyOrder, KindsComeInTheirOrderAndOnlyEqualValuesTie) {
  const Variant Ordered[] = {Variant(Null),         Variant(),       Variant(-2.5),
                             Variant(1),            Variant(Int64(7)), Variant(EncodeDate(2020, 1, 1)),
                             Variant(EncodeDate(2021, 1, 1)), Variant(L"1"), Variant(L"b"),
                             Variant(true)};
  for (size_t I = 0; I < std::size(Ordered); ++I)
    for (size_t J = 0; J < std::size(Ordered); ++J) {
      Integer R = GroupKeyCompareKv(Ordered[I], Ordered[J]);
      EXPECT_EQ(R < 0, I < J) << I << " " << J;
      EXPECT_EQ(R == 0, I == J) << I << " " << J;
    }
  EXPECT_EQ(GroupKeyCompareKv(Variant(1), Variant(1.0)), 0);
  EXPECT_EQ(GroupKeyCompareKv(VarArrayOf({Variant(L"a"), Variant(2)}), VarArrayOf({Variant(L"a"), Variant(1)})), 1);
  Double NaN = std::numeric_limits<Double>::quiet_NaN();
  EXPECT_EQ(GroupKeyCompareKv(Variant(NaN), Variant(NaN)), 0);
  EXPECT_GT(GroupKeyCompareKv(Variant(NaN), Variant(1e300)), 0);
}

TEST(GroupTree, WithoutActiveLevelsTheRowsAreTheRecordsInViewOrder) {
  TGroupFixture F({{L"B"}, {L"A"}, {Null}});
  F.AddLevel(String());  // a level without a column takes no part
  F.Groups()->SetActive(true);
  EXPECT_EQ(F.Groups()->GetActiveGroupLevelsCount(), 0);
  EXPECT_EQ(F.Flat(), (Flat{L"R0", L"R1", L"R2"}));
}

TEST(GroupTree, AnEmptyTableLeavesTheRootWithItsFootersAndNoRows) {
  TGroupFixture F;
  F.Groups()->GetFooters()->Add()->SetVisible(true);
  F.Groups()->GetFooters()->Add();
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  TGroupDataTreeNodeKv* Root = F.Tree()->GetRoot();
  EXPECT_EQ(Root->GetFooterItemCount(), 2);
  EXPECT_EQ(Root->GetFullItemCount(), 2);
  EXPECT_EQ(Root->GetCount(), 0);
  EXPECT_EQ(Root->GetFooterItem(0)->GetNodeType(), dntDataGroupFooterKv);
  EXPECT_EQ(Root->GetFooterItem(1)->GetDataGroupFooter(), F.Groups()->GetFooters()->GetFooter(1));
  EXPECT_EQ(F.Tree()->GetFlatVisibleCount(), 0);
}

// ---- Row events ---------------------------------------------------------------------------------------

TEST(GroupTree, DeletingTheOnlyRecordOfAGroupDeletesTheGroup) {
  TBANA F;
  ASSERT_TRUE(F.Go(0));
  F.Table->Delete();
  EXPECT_EQ(F.Flat(), (Flat{L"G Null", L"R1", L"G A", L"R0", L"R2"}));
  EXPECT_EQ(F.FindGroup(L"G B"), nullptr);
}

TEST(GroupTree, InsertingARowShiftsEveryNodeFromThatRowOn) {
  TBANA F;
  ASSERT_TRUE(F.Go(1));
  F.Table->Insert();
  F.Table->FieldByName(L"ID")->SetAsInteger(9);
  F.Table->FieldByName(L"KEY")->SetAsString(L"C");
  F.Table->Post();
  // Rows: 0 B, 1 C (new), 2 A, 3 Null, 4 A. Each group names its first record's row.
  EXPECT_EQ(ViewRows(F.Tree()),
            (std::vector<std::pair<String, Integer>>{{L"G Null", 3}, {L"R3", 3}, {L"G A", 2}, {L"R2", 2}, {L"R4", 4},
                                                     {L"G B", 0}, {L"R0", 0}, {L"G C", 1}, {L"R1", 1}}));
}

// A run of row events leaves the tree a rebuild would make, and every view row finds its record.
// (A group names one of its records, not always the first after a move: the groups' rows are left
// out of the comparison.)
TEST(GroupTree, RowEventsLeaveTheTreeARebuildMakes) {
  struct TStep {
    char Kind;  // 'i' insert before, 'd' delete, 'c' change the key of the row
    Integer Row;
    const wchar_t* Key;  // nil: Null
  } Steps[] = {{'i', 0, L"C"}, {'d', 2, nullptr}, {'c', 1, L"A"}, {'i', 3, nullptr}, {'d', 0, nullptr},
               {'i', 3, L"B"}, {'c', 0, nullptr}, {'d', 4, nullptr}, {'i', 1, L"A"}, {'d', 1, nullptr}};
  TBANA F;
  Integer Id = 10;
  for (const TStep& S : Steps) {
    SCOPED_TRACE(testing::Message() << S.Kind << S.Row);
    ASSERT_TRUE(F.Go(S.Row));
    if (S.Kind == 'd') {
      F.Table->Delete();
    } else {
      if (S.Kind == 'i') {
        F.Table->Insert();
        F.Table->FieldByName(L"ID")->SetAsInteger(Id++);
      } else {
        F.Table->Edit();
      }
      if (S.Key) F.Table->FieldByName(L"KEY")->SetAsString(S.Key);
      else F.Table->FieldByName(L"KEY")->Clear();
      F.Table->Post();
    }
    auto Shape = [&F] {
      auto Rows = ViewRows(F.Tree());
      for (auto& [Text, Row] : Rows)
        if (Text.substr(0, 1) == L"G") Row = -1;
      return Rows;
    };
    auto AfterEvents = Shape();
    for (Integer R = 0; R < F.Table->GetRecordCount(); ++R) {
      TGroupDataTreeNodeKv* Node = F.Tree()->GetNodeByRecordViewNo(R);
      ASSERT_NE(Node, nullptr) << R;
      EXPECT_EQ(Node->GetDataSetRecordViewNo(), R);
    }
    EXPECT_EQ(F.Tree()->GetNodeByRecordViewNo(F.Table->GetRecordCount()), nullptr);
    F.Tree()->RebuildDataTreeEx(F.Grid->IntMemTable());
    EXPECT_EQ(AfterEvents, Shape());
  }
}

// A random run of inserts, deletes, key changes and groups opened or closed over two levels: after
// every step each view row finds its record, the flat list kept row by row is the one a rebuild
// makes, and the tree is the one a rebuild of the records makes.
TEST(GroupTree, ARandomRunOfRowEventsMatchesARebuildAfterEveryStep) {
  TGroupFixture F({{L"B", L"x"}, {L"A", L"y"}, {Null, L"x"}, {L"A", L"x"}, {L"C", Null}, {L"B", L"y"}});
  F.Groups()->SetDefaultStateExpanded(true);
  F.AddLevel(L"KEY");
  F.AddLevel(L"SUB", soDescKv);
  F.Groups()->SetActive(true);
  TGridGroupDataTreeKv* Tree = F.Tree();
  auto FlatNodes = [Tree] {
    std::vector<TGroupDataTreeNodeKv*> R;
    for (Integer I = 0; I < Tree->GetFlatVisibleCount(); ++I) R.push_back(Tree->GetFlatVisibleItem(I));
    return R;
  };
  std::mt19937 Random(86);
  Integer Id = 100;
  // Enough steps for more row shifts than the tree keeps in its log.
  for (int Step = 0; Step < 160; ++Step) {
    Integer Count = F.Table->GetRecordCount();
    int Kind = int(Random() % 5);
    Integer Row = Count > 0 ? Integer(Random() % unsigned(Count)) : 0;
    SCOPED_TRACE(testing::Message() << "step " << Step << " kind " << Kind << " row " << Row);
    if (!RandomGroupStep(F, Random, Kind, Row, Id)) continue;
    // Now and then grouping goes off, giving back every row, and on again.
    if (Step % 16 == 15) {
      F.Groups()->SetActive(false);
      ASSERT_EQ(Tree->GetHeldRowCount(), 0);
      ASSERT_EQ(Tree->GetRoot()->GetCount(), 0);
      F.Groups()->SetActive(true);
    }
    ASSERT_EQ(Tree->GetHeldRowCount(), F.Table->GetRecordCount());
    for (Integer R = 0; R < F.Table->GetRecordCount(); ++R) {
      TGroupDataTreeNodeKv* Node = Tree->GetNodeByRecordViewNo(R);
      ASSERT_NE(Node, nullptr) << R;
      ASSERT_EQ(Node->GetDataSetRecordViewNo(), R);
      ASSERT_EQ(Tree->IndexOfVisibleNode(Node) >= 0, Tree->GetPathVisible(Node, true)) << R;
    }
    ASSERT_EQ(Tree->GetNodeByRecordViewNo(F.Table->GetRecordCount()), nullptr);
    std::vector<TGroupDataTreeNodeKv*> Kept = FlatNodes();
    for (Integer I = 0; I < Integer(Kept.size()); ++I) ASSERT_EQ(Tree->IndexOfVisibleNode(Kept[size_t(I)]), I);
    Tree->RebuildFlatVisibleList();
    ASSERT_EQ(Kept, FlatNodes());
    std::vector<String> Shown = F.Flat();
    auto Shape = ViewRows(Tree);
    Tree->RebuildDataTreeEx(F.Grid->IntMemTable());
    ASSERT_EQ(Shape, ViewRows(Tree));
    ASSERT_EQ(Shown, F.Flat());
  }
}

// The same kind of random run, checked against a plain count made from the table after every
// step: the groups of each level in their order with their records in row order, each row's record
// under the groups of its own keys, the rows shown as the groups' open states say, and each
// group's footers (the count of KEY, which leaves Nulls out, and the sum of ID) as its records
// make them.
TEST(GroupTree, ARandomRunKeepsTheGroupsRowsAndFootersOfAPlainCount) {
  TGroupFixture F({{L"B", L"x"}, {L"A", L"y"}, {Null, L"x"}, {L"A", L"x"}, {L"C", Null}, {L"B", L"y"}});
  F.AddLevel(L"KEY");
  F.AddLevel(L"SUB", soDescKv);
  TGridDataGroupFooterKv* Footer = F.Groups()->GetFooters()->Add();
  Footer->GetColumnItems()->GetItem(F.Column(L"ID")->GetIndex())->SetValueType(gfvSumKv);
  Footer->GetColumnItems()->GetItem(F.Column(L"KEY")->GetIndex())->SetValueType(gfvCountKv);
  F.Groups()->SetActive(true);
  TGridGroupDataTreeKv* Tree = F.Tree();
  const Integer SumItem = F.Column(L"ID")->GetIndex(), CountItem = F.Column(L"KEY")->GetIndex();
  // A key as the rows show it; the order of the keys: Null first, then the letters.
  auto KeyText = [](const Variant& V) { return VarIsNull(V) ? String(L"Null") : VarToStr(V); };
  auto Rank = [](const String& K) { return K == L"Null" ? 0 : Integer(K[0]); };
  struct TRecord {
    String Key, Sub;
    Integer Id;
  };
  std::mt19937 Random(117);
  Integer Id = 100;
  for (int Step = 0; Step < 150; ++Step) {
    Integer Count = F.Table->GetRecordCount();
    int Kind = int(Random() % 5);
    Integer Row = Count > 0 ? Integer(Random() % unsigned(Count)) : 0;
    SCOPED_TRACE(testing::Message() << "step " << Step << " kind " << Kind << " row " << Row);
    if (!RandomGroupStep(F, Random, Kind, Row, Id)) continue;
    std::vector<TRecord> Records;
    F.Table->DisableControls();
    for (F.Table->First(); !F.Table->GetEof(); F.Table->Next())
      Records.push_back({KeyText(F.Table->FieldByName(L"KEY")->GetValue()), KeyText(F.Table->FieldByName(L"SUB")->GetValue()),
                         F.Table->FieldByName(L"ID")->GetAsInteger()});
    F.Table->EnableControls();
    // The groups by the plain count: KEY ascending, SUB descending, records in row order.
    std::vector<Integer> Order(Records.size());
    for (size_t I = 0; I < Order.size(); ++I) Order[I] = Integer(I);
    std::stable_sort(Order.begin(), Order.end(), [&](Integer A, Integer B) {
      const TRecord &RA = Records[size_t(A)], &RB = Records[size_t(B)];
      if (RA.Key != RB.Key) return Rank(RA.Key) < Rank(RB.Key);
      return Rank(RA.Sub) > Rank(RB.Sub);
    });
    // The tree written the same way: each group with its records, depth first.
    std::vector<String> Expected, ExpectedShown, Shown;
    String LastKey, LastSub;
    TGroupDataTreeNodeKv *KeyGroup = nullptr, *SubGroup = nullptr;
    auto Sums = [&](const std::function<bool(const TRecord&)>& In) {
      Integer N = 0, Sum = 0;
      for (const TRecord& R : Records)
        if (In(R)) {
          N += R.Key == L"Null" ? 0 : 1;
          Sum += R.Id;
        }
      return std::pair{N, Sum};
    };
    auto FooterText = [&](TGroupDataTreeNodeKv* G) {
      TGroupDataTreeNodeKv* FooterNode = G->GetFooterItem(0);
      return L"F " + VarToStr(FooterNode->GetFooterValues(CountItem)) + L" " + VarToStr(FooterNode->GetFooterValues(SumItem));
    };
    for (size_t I = 0; I < Order.size(); ++I) {
      const TRecord& R = Records[size_t(Order[I])];
      if (I == 0 || R.Key != LastKey) {
        auto [N, Sum] = Sums([&](const TRecord& X) { return X.Key == R.Key; });
        Expected.push_back(L"G " + R.Key + L" F " + IntToStr(N) + L" " + IntToStr(Sum));
        LastKey = R.Key;
        LastSub = String();
        KeyGroup = F.FindGroup(L"G " + R.Key);
        ASSERT_NE(KeyGroup, nullptr) << R.Key;
        ExpectedShown.push_back(L"G " + R.Key);
        SubGroup = nullptr;
      }
      if (SubGroup == nullptr || R.Sub != LastSub) {
        auto [N, Sum] = Sums([&](const TRecord& X) { return X.Key == R.Key && X.Sub == R.Sub; });
        Expected.push_back(L"G " + R.Sub + L" F " + IntToStr(N) + L" " + IntToStr(Sum));
        LastSub = R.Sub;
        SubGroup = nullptr;
        for (Integer J = 0; J < KeyGroup->GetCount(); ++J)
          if (NodeText(KeyGroup->GetDataItem(J)) == L"G " + R.Sub) SubGroup = KeyGroup->GetDataItem(J);
        ASSERT_NE(SubGroup, nullptr) << R.Key << " " << R.Sub;
        if (KeyGroup->GetExpanded()) ExpectedShown.push_back(L"G " + R.Sub);
      }
      Expected.push_back(L"R" + IntToStr(Order[I]));
      if (KeyGroup->GetExpanded() && SubGroup->GetExpanded()) ExpectedShown.push_back(L"R" + IntToStr(Order[I]));
      // The row's record lies under the groups of its keys.
      TGroupDataTreeNodeKv* Node = Tree->GetNodeByRecordViewNo(Order[I]);
      ASSERT_NE(Node, nullptr);
      ASSERT_EQ(Node->GetParent(), SubGroup);
    }
    auto TreeText = [&] {
      std::vector<String> R;
      for (TGroupDataTreeNodeKv* N = Tree->GetFirst(); N; N = Tree->GetNext(N))
        if (N->GetNodeType() == dntDataGroupKv)
          R.push_back(NodeText(N) + L" " + FooterText(N));
        else if (N->GetNodeType() == dntDataSetRecordKv)
          R.push_back(NodeText(N));
      return R;
    };
    ASSERT_EQ(Expected, TreeText());
    for (const String& Row : F.Flat())
      if (Row != L"F") Shown.push_back(Row);
    ASSERT_EQ(ExpectedShown, Shown);
    auto [N, Sum] = Sums([](const TRecord&) { return true; });
    ASSERT_EQ(FooterText(Tree->GetRoot()), L"F " + IntToStr(N) + L" " + IntToStr(Sum));
    // A full pass over every record comes to the same footers.
    Tree->RecalculateFootersValues();
    ASSERT_EQ(Expected, TreeText());
    ASSERT_EQ(FooterText(Tree->GetRoot()), L"F " + IntToStr(N) + L" " + IntToStr(Sum));
  }
}

// A full pass gives each group the totals of its own records, whether a group merges its
// subgroups' totals, reads its records because its subgroups keep other footers, or an
// aggregation handler makes every group read its records.
TEST(GroupTree, AFullFooterPassGivesEachGroupItsRecordsTotalsHoweverItCollectsThem) {
  enum TCase { Merged, OwnLevelFooters, Handler };
  for (TCase Case : {Merged, OwnLevelFooters, Handler}) {
    SCOPED_TRACE(int(Case));
    TGroupFixture F({{L"B", L"x"}, {L"A", L"y"}, {Null, L"x"}, {L"A", L"x"}, {L"C", Null}, {L"B", L"y"}, {L"A", L"y"}});
    TDBGridKvDataGroupLevelKv* Key = F.AddLevel(L"KEY");
    F.AddLevel(L"SUB");
    const Integer Id = F.Column(L"ID")->GetIndex();
    F.Groups()->GetFooters()->Add()->GetColumnItems()->GetItem(Id)->SetValueType(gfvSumKv);
    if (Case == OwnLevelFooters) {
      // The first level counts; its subgroups only sum: it cannot merge them.
      Key->SetParentFooters(false);
      Key->GetFooters()->Add()->GetColumnItems()->GetItem(Id)->SetValueType(gfvCountKv);
    }
    if (Case == Handler)
      F.Grid->SetOnDataGroupFooterAggregateValue(
          [](TCustomDBGridKv*, TColumnKv*, TGridDataGroupFooterKv*, TGridDataGroupFooterColumnItemKv*, Variant&,
             TGroupDataTreeNodeKv*, bool& Processed) { Processed = false; });
    F.Groups()->SetActive(true);
    TGridGroupDataTreeKv* Tree = F.Tree();
    Tree->RecalculateFootersValues();
    // Ids are the view rows: a group's total is the sum (or count) of its records' rows.
    std::function<std::pair<Integer, Integer>(TGroupDataTreeNodeKv*)> Plain = [&](TGroupDataTreeNodeKv* G) {
      std::pair<Integer, Integer> R{0, 0};
      for (Integer I = 0; I < G->GetCount(); ++I) {
        TGroupDataTreeNodeKv* C = G->GetDataItem(I);
        if (C->GetNodeType() == dntDataSetRecordKv) {
          ++R.first;
          R.second += C->GetDataSetRecordViewNo();
        } else {
          auto [N, Sum] = Plain(C);
          R.first += N;
          R.second += Sum;
        }
      }
      return R;
    };
    auto Check = [&] {
      std::vector<TGroupDataTreeNodeKv*> Groups{Tree->GetRoot()};
      for (TGroupDataTreeNodeKv* N = Tree->GetFirst(); N; N = Tree->GetNext(N))
        if (N->GetNodeType() == dntDataGroupKv) Groups.push_back(N);
      ASSERT_EQ(Groups.size(), 11u);  // the root, four keys, six subgroups
      for (TGroupDataTreeNodeKv* N : Groups) {
        SCOPED_TRACE(N->GetLevel());
        ASSERT_EQ(N->GetFooterItemCount(), 1);
        auto [Count, Sum] = Plain(N);
        const bool Counts = Case == OwnLevelFooters && N->GetLevel() == 1;
        EXPECT_EQ(VarToStr(N->GetFooterItem(0)->GetFooterValues(Id)), IntToStr(Counts ? Count : Sum));
      }
    };
    Check();
    // A rebuild makes the footers with the tree: group C goes, D comes with two subgroups.
    F.Table->DisableControls();
    for (Integer Row : {4, 0}) {
      ASSERT_TRUE(F.Go(Row));
      F.Table->Edit();
      F.Table->FieldByName(L"KEY")->SetAsString(L"D");
      F.Table->Post();
    }
    Tree->RebuildDataTreeEx(F.Table);
    ASSERT_EQ(F.FindGroup(L"G C"), nullptr);
    ASSERT_NE(F.FindGroup(L"G D"), nullptr);
    Check();
    F.Table->EnableControls();
  }
}

// Records moved to another group by an edit of their key, on both sides of a boundary of the
// row sequence's blocks (1,024 rows each) and at its end: every row keeps its record, each group
// holds its records in row order, the open groups show them so, and the footers count them.
TEST(GroupTree, MovesAcrossGroupsAtABlockBoundaryKeepEveryRowAndTotal) {
  std::vector<TKeyRow> Rows;
  for (Integer I = 0; I < 2100; ++I) Rows.push_back({I % 2 ? L"B" : L"A"});
  TGroupFixture F(Rows);
  F.Groups()->SetDefaultStateExpanded(true);
  F.AddLevel(L"KEY");
  const Integer Id = F.Column(L"ID")->GetIndex();
  F.Groups()->GetFooters()->Add()->GetColumnItems()->GetItem(Id)->SetValueType(gfvCountKv);
  F.Groups()->SetActive(true);
  std::vector<String> Keys;
  for (const TKeyRow& R : Rows) Keys.push_back(VarToStr(R.Key));
  for (auto [Row, Key] : {std::pair{Integer(1023), L"C"}, {Integer(1024), L"C"}, {Integer(2099), L"A"},
                          {Integer(1023), L"B"}, {Integer(1025), L"C"}, {Integer(0), L"C"}}) {
    SCOPED_TRACE(Row);
    ASSERT_TRUE(F.Go(Row));
    F.Table->Edit();
    F.Table->FieldByName(L"KEY")->SetAsString(Key);
    F.Table->Post();
    Keys[size_t(Row)] = Key;
    Flat Expected;
    for (const wchar_t* G : {L"A", L"B", L"C"}) {
      Expected.push_back(String(L"G ") + G);
      for (size_t R = 0; R < Keys.size(); ++R)
        if (Keys[R] == G) Expected.push_back(L"R" + IntToStr(Integer(R)));
    }
    Flat Shown;
    for (const String& Item : F.Flat())
      if (Item != L"F") Shown.push_back(Item);
    ASSERT_EQ(Shown, Expected);
    for (Integer R = 0; R < Integer(Keys.size()); ++R) {
      TGroupDataTreeNodeKv* Node = F.Tree()->GetNodeByRecordViewNo(R);
      ASSERT_NE(Node, nullptr);
      ASSERT_EQ(Node->GetDataSetRecordViewNo(), R);
      ASSERT_EQ(Node->GetParent(), F.Group(L"G " + Keys[size_t(R)])) << R;
    }
    for (const wchar_t* G : {L"A", L"B", L"C"})
      EXPECT_EQ(VarToStr(F.Group(String(L"G ") + G)->GetFooterItem(0)->GetFooterValues(Id)),
                IntToStr(Integer(std::count(Keys.begin(), Keys.end(), String(G)))));
  }
}

// A rebuild over rows spanning several blocks of the row sequence, with no level, one and two:
// every node knows its parent, level and place among its siblings (a wrong place sends sibling
// walks searching the list), each group's records come in row order before its footers, every
// row's node is found, and the footers the rebuild made equal those of a full pass after it,
// for each kind of footer and for records moved between groups before the rebuild.
TEST(GroupTree, ARebuildLeavesEveryNodeInPlaceAndTheFullPassesTotals) {
  std::vector<TKeyRow> Rows;
  std::mt19937 Random(117);
  static const wchar_t* const Keys[] = {L"A", L"B", L"C", nullptr};
  for (Integer I = 0; I < 2500; ++I) {
    const wchar_t* K = Keys[Random() % 4];
    const wchar_t* S = Keys[Random() % 3];
    Rows.push_back({K ? Variant(K) : Variant(Null), Variant(S)});
  }
  for (int Levels : {0, 1, 2}) {
    SCOPED_TRACE(Levels);
    TGroupFixture F(Rows);
    if (Levels >= 1) F.AddLevel(L"KEY");
    if (Levels >= 2) F.AddLevel(L"SUB", soDescKv);
    const Integer Id = F.Column(L"ID")->GetIndex(), Day = F.Column(L"DAY")->GetIndex();
    const TGroupFooterValueTypeKv Kinds[] = {gfvSumKv, gfvAvgKv, gfvCountKv, gfvMinKv, gfvMaxKv};
    for (TGroupFooterValueTypeKv Kind : Kinds) {
      TGridDataGroupFooterColumnItemsKv* Items = F.Groups()->GetFooters()->Add()->GetColumnItems();
      Items->GetItem(Id)->SetValueType(Kind);
      Items->GetItem(Day)->SetValueType(Kind);
    }
    F.Groups()->SetActive(true);
    TGridGroupDataTreeKv* Tree = F.Tree();
    // Records change group, and a group of each level goes and comes, before the rebuild.
    F.Table->DisableControls();
    for (Integer Row : {0, 767, 768, 1500, 2499}) {
      ASSERT_TRUE(F.Go(Row));
      F.Table->Edit();
      F.Table->FieldByName(L"KEY")->SetAsString(L"D");
      F.Table->FieldByName(L"SUB")->SetAsString(L"z");
      F.Table->Post();
    }
    Tree->RebuildDataTreeEx(F.Table);
    F.Table->EnableControls();
    auto FooterTexts = [&] {
      std::vector<String> R;
      std::vector<TGroupDataTreeNodeKv*> Groups{Tree->GetRoot()};
      for (TGroupDataTreeNodeKv* N = Tree->GetFirst(); N; N = Tree->GetNext(N))
        if (N->GetNodeType() == dntDataGroupKv) Groups.push_back(N);
      for (TGroupDataTreeNodeKv* G : Groups)
        for (Integer Fi = 0; Fi < G->GetFooterItemCount(); ++Fi)
          for (Integer Item : {Id, Day}) R.push_back(VarToStr(G->GetFooterItem(Fi)->GetFooterValues(Item)));
      return R;
    };
    const std::vector<String> Rebuilt = FooterTexts();
    ASSERT_EQ(Rebuilt.size(), 10u * (1 + (Levels >= 1 ? 5 : 0) + (Levels >= 2 ? 13 : 0)));
    std::vector<Integer> SeenRows;
    std::function<void(TGroupDataTreeNodeKv*)> Walk = [&](TGroupDataTreeNodeKv* Node) {
      Integer LastRow = -1;
      for (Integer I = 0; I < Node->GetFullItemCount(); ++I) {
        auto* C = static_cast<TGroupDataTreeNodeKv*>(Node->GetItem(I));
        ASSERT_EQ(C->GetIndex(), I);
        ASSERT_EQ(C->GetParent(), Node);
        ASSERT_EQ(C->GetLevel(), Node->GetLevel() + 1);
        ASSERT_EQ(C->GetNodeType() == dntDataGroupFooterKv, I >= Node->GetCount()) << I;
        if (C->GetNodeType() == dntDataSetRecordKv) {
          const Integer Row = C->GetDataSetRecordViewNo();
          ASSERT_GT(Row, LastRow);
          LastRow = Row;
          ASSERT_EQ(Tree->GetNodeByRecordViewNo(Row), C);
          SeenRows.push_back(Row);
        } else {
          Walk(C);
        }
      }
    };
    Walk(Tree->GetRoot());
    std::sort(SeenRows.begin(), SeenRows.end());
    ASSERT_EQ(SeenRows.size(), Rows.size());
    for (Integer R = 0; R < Integer(SeenRows.size()); ++R) ASSERT_EQ(SeenRows[size_t(R)], R);
    Tree->RecalculateFootersValues();
    EXPECT_EQ(Rebuilt, FooterTexts());
  }
}

// The sequence of rows over many blocks: random inserts and removes (blocks splitting, emptying
// and going) against a plain vector, every node's row and every row's node checked.
TEST(GroupTree, TheRowSequenceFollowsInsertsAndRemovesAcrossBlocks) {
  std::vector<std::unique_ptr<TGroupDataTreeNodeKv>> Nodes;
  auto Make = [&Nodes] { return Nodes.emplace_back(std::make_unique<TGroupDataTreeNodeKv>()).get(); };
  std::vector<TGroupDataTreeNodeKv*> Expected;
  for (int I = 0; I < 3000; ++I) Expected.push_back(Make());
  TGroupRowSeqKv Rows;
  Rows.Assign(Expected);
  std::mt19937 Random(7);
  auto Check = [&](int Step) {
    ASSERT_EQ(Rows.Count(), Integer(Expected.size())) << Step;
    for (size_t I = 0; I < Expected.size(); ++I) {
      ASSERT_EQ(Rows.At(Integer(I)), Expected[I]) << Step << " row " << I;
      ASSERT_EQ(Rows.IndexOf(Expected[I]), Integer(I)) << Step << " row " << I;
    }
    ASSERT_EQ(Rows.At(Integer(Expected.size())), nullptr);
  };
  Check(-1);
  for (int Step = 0; Step < 6000; ++Step) {
    // Runs of inserts at one place fill a block; runs of removes empty one.
    bool Grow = (Step / 1500) % 2 == 0 ? Random() % 4 != 0 : Random() % 4 == 0;
    size_t Place = Expected.empty() ? 0 : size_t(Random() % (Expected.size() + (Grow ? 1 : 0)));
    if (Step % 500 < 100) Place = std::min(Expected.size() / 2, Expected.size() - (Grow ? 0 : 1));
    if (Grow || Expected.empty()) {
      TGroupDataTreeNodeKv* Node = Make();
      Rows.Insert(Integer(Place), Node);
      Expected.insert(Expected.begin() + std::ptrdiff_t(Place), Node);
    } else {
      TGroupDataTreeNodeKv* Node = Expected[Place];
      Rows.Remove(Node);
      Expected.erase(Expected.begin() + std::ptrdiff_t(Place));
      ASSERT_EQ(Rows.IndexOf(Node), -1);
    }
    if (Step % 250 == 0) Check(Step);
  }
  Check(6000);
  Rows.Clear();
  for (TGroupDataTreeNodeKv* Node : Expected) ASSERT_EQ(Rows.IndexOf(Node), -1);
}

TEST(GroupTree, AChangedKeyMovesTheRecordInRowOrder) {
  TBANA F;
  TGroupDataTreeNodeKv* GroupA = F.Group(L"G A");
  ASSERT_TRUE(F.Go(0));
  F.Table->Edit();
  F.Table->FieldByName(L"KEY")->SetAsString(L"A");
  F.Table->Post();
  EXPECT_EQ(F.Flat(), (Flat{L"G Null", L"R2", L"G A", L"R0", L"R1", L"R3"}));
  EXPECT_EQ(F.Group(L"G A"), GroupA);
  // A change that keeps the key moves nothing.
  TGroupDataTreeNodeKv* Record = F.Tree()->GetNodeByRecordViewNo(2);
  ASSERT_TRUE(F.Go(2));
  F.Table->Edit();
  F.Table->FieldByName(L"SUB")->SetAsString(L"x");
  F.Table->Post();
  EXPECT_EQ(F.Tree()->GetNodeByRecordViewNo(2), Record);
}

// A group stands for one of its own records: when that record goes, another of its records does.
TEST(GroupTree, AGroupsRowFollowsItsOwnRecordsWhenItsFirstGoes) {
  TGroupFixture F({{L"A"}, {L"B"}, {L"A"}, {L"B"}});
  F.Groups()->SetDefaultStateExpanded(true);
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  ASSERT_TRUE(F.Go(0));
  F.Table->Delete();
  // Rows now: 0 B, 1 A, 2 B. Group A's row is 1, not 0 (group B's first row).
  EXPECT_EQ(F.Group(L"G A")->GetDataSetRecordViewNo(), 1);
  EXPECT_EQ(F.Tree()->IndexOfVisibleRecordViewNo(0), 2);
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"R1", L"G B", L"R0", L"R2"}));
}

TEST(GroupTree, AppendingToAGroupGivesTheNewRecordTheGroupsKeys) {
  struct {
    const wchar_t* Group;
    Integer Records;  // of the table afterwards
    Flat Rows;
  } Cases[] = {
      // The group's last record is the table's last row: the record is appended.
      {L"G A", 5, {L"G Null", L"R2", L"G A", L"R1", L"R3", L"R4", L"G B", L"R0"}},
      // Otherwise it is inserted after the group's last record.
      {L"G Null", 5, {L"G Null", L"R2", L"R3", L"G A", L"R1", L"R4", L"G B", L"R0"}},
  };
  for (auto& C : Cases) {
    TBANA F;
    TGroupDataTreeNodeKv* Group = F.Group(C.Group);
    ASSERT_TRUE(Group->CanAppendDataRec());
    EXPECT_TRUE(Group->GetDataItem(0)->GetNodeType() == dntDataSetRecordKv);
    Group->AppendDataRec(F.Grid->IntMemTable(), F.Table);
    EXPECT_EQ(F.Table->GetState(), dsInsert);
    EXPECT_FALSE(F.Grid->InternalUpdatingDatasetPos());
    F.Table->FieldByName(L"ID")->SetAsInteger(9);
    F.Table->Post();
    EXPECT_EQ(F.Table->GetRecordCount(), C.Records);
    EXPECT_EQ(F.Flat(), C.Rows) << C.Group;
    EXPECT_TRUE(F.Grid->IntMemTable() != nullptr);
    Variant Key = F.Table->Lookup(L"ID", 9, L"KEY");
    EXPECT_EQ(VarToStr(Key), String(C.Group).substr(2) == L"Null" ? String() : String(C.Group).substr(2));
  }
}

TEST(GroupTree, AppendingRestoresThePositionFlagWhenTheDataSetRefuses) {
  TBANA F;
  TGroupDataTreeNodeKv* Group = F.Group(L"G A");
  F.Table->SetBeforeInsert([](TDataSet*) { throw Exception(L"refused"); });
  EXPECT_ANY_THROW(Group->AppendDataRec(F.Grid->IntMemTable(), F.Table));
  EXPECT_FALSE(F.Grid->InternalUpdatingDatasetPos());
  EXPECT_FALSE(F.Table->GetInstantReadMode());
}

// ---- The flat list ------------------------------------------------------------------------------------

TEST(GroupTree, FooterRowsLeaveOutTheGridLevelHiddenAndInRowFooters) {
  struct {
    bool FooterInGroupRow;
    Flat Rows;
  } Cases[] = {
      {false, {L"G A", L"R0", L"F", L"G B", L"R1", L"F"}},
      // The first footer shows in the group row; the hidden one is no row either way.
      {true, {L"G A", L"R0", L"G B", L"R1"}},
  };
  for (auto& C : Cases) {
    TGroupFixture F({{L"A"}, {L"B"}});
    F.Groups()->SetDefaultStateExpanded(true);
    F.Groups()->GetFooters()->Add()->SetVisible(true);
    F.Groups()->GetFooters()->Add();
    TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
    Level->SetFooterInGroupRow(C.FooterInGroupRow);
    F.Groups()->SetActive(true);
    EXPECT_EQ(F.Flat(), C.Rows) << C.FooterInGroupRow;
    // The nodes are all there: two footers at the end of each group and of the root.
    TGroupDataTreeNodeKv* A = F.Group(L"G A");
    EXPECT_EQ(A->GetCount(), 1);
    EXPECT_EQ(A->GetFooterItemCount(), 2);
    EXPECT_EQ(A->GetFooterItem(0)->GetDataGroupFooter(), F.Groups()->GetFooters()->GetFooter(0));
    EXPECT_EQ(F.Tree()->GetRoot()->GetFooterItemCount(), 2);
  }
}

TEST(GroupTree, NewRecordsGoBeforeTheFooterNodes) {
  TGroupFixture F({{L"A"}, {L"A"}});
  F.Groups()->SetDefaultStateExpanded(true);
  F.Groups()->GetFooters()->Add()->SetVisible(true);
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  F.Table->AppendRecord({5, L"A"});
  F.Table->AppendRecord({6, L"B"});
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"R0", L"R1", L"R2", L"F", L"G B", L"R3", L"F"}));
  TGroupDataTreeNodeKv* Root = F.Tree()->GetRoot();
  EXPECT_EQ(Root->GetCount(), 2);
  EXPECT_EQ(Root->GetFooterItem(0)->GetNodeType(), dntDataGroupFooterKv);
}

TEST(GroupTree, CollapsingAndExpandingALevelRebuildsTheRows) {
  TBANA F;
  F.Tree()->CollapseLevel(1);
  EXPECT_EQ(F.Flat(), (Flat{L"G Null", L"G A", L"G B"}));
  F.Group(L"G A")->SetExpanded(true);
  EXPECT_EQ(F.Flat(), (Flat{L"G Null", L"G A", L"R1", L"R3", L"G B"}));
  F.Tree()->ExpandLevel(1);
  EXPECT_EQ(F.Flat().size(), 7u);
  // Inside a bracket a single expand waits for whoever ends it.
  F.Tree()->BeginUpdate();
  F.Group(L"G B")->SetExpanded(false);
  EXPECT_EQ(F.Flat().size(), 7u);
  F.Tree()->EndUpdate();
  F.Tree()->RebuildFlatVisibleList();
  EXPECT_EQ(F.Flat().size(), 6u);
}

TEST(GroupTree, TwoLevelsNestAndResortOneLevelOnly) {
  TGroupFixture F({{L"A", L"y"}, {L"B", L"x"}, {L"A", L"x"}, {L"A", L"y"}});
  F.Groups()->SetDefaultStateExpanded(true);
  F.AddLevel(L"KEY");
  TDBGridKvDataGroupLevelKv* Sub = F.AddLevel(L"SUB");
  F.Groups()->SetActive(true);
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"G x", L"R2", L"G y", L"R0", L"R3", L"G B", L"G x", L"R1"}));
  Sub->SetSortOrder(soDescKv);
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"G y", L"R0", L"R3", L"G x", L"R2", L"G B", L"G x", L"R1"}));
  EXPECT_EQ(F.Tree()->GetFirstNodeAtLevel(2)->GetLevel(), 2);
  Integer AtLevel2 = 0;
  for (TGroupDataTreeNodeKv* N = F.Tree()->GetFirstNodeAtLevel(2); N; N = F.Tree()->GetNextNodeAtLevel(N, 2)) ++AtLevel2;
  EXPECT_EQ(AtLevel2, 3);
}

TEST(GroupTree, ChildSelectionStateCountsTheSelectedRecordsBelowAGroup) {
  TBANA F;
  TGroupDataTreeNodeKv* A = F.Group(L"G A");
  EXPECT_EQ(A->GetChildSelectionState(), cbUnchecked);
  ASSERT_TRUE(F.Go(1));
  F.Grid->GetSelectedRows()->SetCurrentRowSelected(true);
  EXPECT_EQ(A->GetChildSelectionState(), cbGrayed);
  ASSERT_TRUE(F.Go(3));
  F.Grid->GetSelectedRows()->SetCurrentRowSelected(true);
  EXPECT_EQ(A->GetChildSelectionState(), cbChecked);
  EXPECT_EQ(F.Group(L"G B")->GetChildSelectionState(), cbUnchecked);
  EXPECT_FALSE(F.Table->GetInstantReadMode());
}

// Grouping switched off gives back the groups, their record nodes and the rows the tree held for
// them, the records of closed groups (not made yet) and of open ones alike; grouping again makes
// the same rows and footers as before.
TEST(GroupTree, UngroupingGivesBackTheTreeAndRegroupingMakesItAgain) {
  for (bool Expanded : {false, true}) {
    SCOPED_TRACE(Expanded ? "open groups" : "closed groups");
    std::vector<TKeyRow> Rows;
    for (int I = 0; I < 300; ++I) Rows.push_back({I % 7 == 3 ? Null : Variant(String(1, Char(L'A' + I % 5))), Variant(I % 2 ? L"x" : L"y")});
    TGroupFixture F(Rows);
    F.Groups()->SetDefaultStateExpanded(Expanded);
    F.AddLevel(L"KEY");
    F.AddLevel(L"SUB");
    TGridDataGroupFooterKv* Footer = F.Groups()->GetFooters()->Add();
    Footer->GetColumnItems()->GetItem(F.Column(L"ID")->GetIndex())->SetValueType(gfvSumKv);
    Footer->SetVisible(true);
    F.Groups()->SetActive(true);
    TGridGroupDataTreeKv* Tree = F.Tree();
    const Integer Sum = F.Column(L"ID")->GetIndex();
    auto Totals = [&] {
      std::vector<String> R;
      for (TGroupDataTreeNodeKv* N = Tree->GetFirst(); N; N = Tree->GetNext(N))
        if (N->GetNodeType() == dntDataGroupKv) R.push_back(NodeText(N) + L" " + VarToStr(N->GetFooterItem(0)->GetFooterValues(Sum)));
      return R;
    };
    const std::vector<String> Shown = F.Flat(), Sums = Totals();
    EXPECT_EQ(Tree->GetHeldRowCount(), 300);
    F.Groups()->SetActive(false);
    EXPECT_EQ(Tree->GetHeldRowCount(), 0);
    EXPECT_EQ(Tree->GetRoot()->GetCount(), 0);
    EXPECT_EQ(Tree->GetFlatVisibleCount(), 0);
    EXPECT_EQ(F.Grid->GetCurGroupDataNode(), nullptr);
    EXPECT_EQ(F.Grid->GetRowCount() - F.Grid->GetTopDataOffset(), 300);
    F.Groups()->SetActive(true);
    EXPECT_EQ(Tree->GetHeldRowCount(), 300);
    EXPECT_EQ(F.Flat(), Shown);
    EXPECT_EQ(Totals(), Sums);
  }
}

TEST(GroupTree, LosingTheTableDropsTheRecordsAndTheirGroups) {
  TBANA F;
  F.Grid->SetDataSource(nullptr);
  EXPECT_EQ(F.Tree()->GetRoot()->GetFullItemCount(), 0);
  EXPECT_EQ(F.Tree()->GetFlatVisibleCount(), 0);
  EXPECT_EQ(F.Grid->GetCurGroupDataNode(), nullptr);
}

// ---- Records of closed groups ----------------------------------------------------------------------

namespace {

// What the grouped grid answers without reading a group's list of records: the rows shown, each
// group's key, count, row and footers, and the row of the flat list that stands for each record.
std::vector<String> ClosedGroupAnswers(TGroupFixture& F) {
  TGridGroupDataTreeKv* Tree = F.Tree();
  std::vector<String> R = F.Flat();
  std::function<void(TGroupDataTreeNodeKv*)> Walk = [&](TGroupDataTreeNodeKv* Node) {
    String Line = NodeText(Node) + L" n" + IntToStr(Node->GetCount()) + L" r" + IntToStr(Node->GetDataSetRecordViewNo());
    for (Integer Fi = 0; Fi < Node->GetFooterItemCount(); ++Fi)
      for (Integer I = 0; I < Node->GetFooterItem(Fi)->GetFooterValueCount(); ++I)
        Line += L" " + VarToStr(Node->GetFooterItem(Fi)->GetFooterValues(I));
    R.push_back(Line);
    TGroupDataTreeNodeKv* First = Node->FirstDataItem();
    if (First && First->GetNodeType() == dntDataGroupKv)
      for (Integer I = 0; I < Node->GetCount(); ++I) Walk(Node->GetDataItem(I));
  };
  Walk(Tree->GetRoot());
  for (Integer Row = 0; Row < F.Table->GetRecordCount(); ++Row) R.push_back(IntToStr(Tree->IndexOfVisibleRecordViewNo(Row)));
  return R;
}

// Whether some group of the tree keeps records unmade (read without making them).
bool AnyUnmade(TGroupDataTreeNodeKv* Node) {
  if (Node->HasUnmadeRecords()) return true;
  TGroupDataTreeNodeKv* First = Node->FirstDataItem();
  if (!First || First->GetNodeType() != dntDataGroupKv) return false;
  for (Integer I = 0; I < Node->GetCount(); ++I)
    if (AnyUnmade(Node->GetDataItem(I))) return true;
  return false;
}

}  // namespace

// Two grids over the same records grouped with their groups closed, one with every record made
// (grouped open, then closed) and one as the grouping leaves them (unmade in their closed groups):
// the same change in both
// gives the same answers before the records are made, and the same tree, rows, footers, selection
// and navigation after.
TEST(GroupTree, ClosedGroupsAnswerAsTheyWouldWithTheirRecordsMade) {
  std::vector<TKeyRow> Rows;
  std::mt19937 Random(2117);
  static const wchar_t* const Keys[] = {L"A", L"B", L"C", nullptr};
  static const wchar_t* const Subs[] = {L"x", L"y", nullptr};
  // Across blocks of the sequence of rows.
  for (Integer I = 0; I < 1600; ++I) {
    const wchar_t* K = Keys[Random() % 4];
    const wchar_t* S = Subs[Random() % 3];
    Rows.push_back({K ? Variant(K) : Variant(Null), S ? Variant(S) : Variant(Null)});
  }
  struct TCase {
    const wchar_t* Name;
    std::function<void(TGroupFixture&)> Change;
  };
  auto Edit = [](TGroupFixture& F, Integer Row, const wchar_t* Field, const Variant& Value) {
    ASSERT_TRUE(F.Go(Row));
    F.Table->Edit();
    F.Table->FieldByName(Field)->SetValue(Value);
    F.Table->Post();
  };
  const std::vector<TCase> Cases{
      {L"nothing", [](TGroupFixture&) {}},
      {L"a post in a closed group", [&](TGroupFixture& F) { Edit(F, 1400, L"ID", Variant(Integer(-7))); }},
      {L"a record moved between closed groups", [&](TGroupFixture& F) { Edit(F, 1100, L"KEY", Variant(L"D")); }},
      // The first row's record (made, as every group's first is) into a group whose records wait
      // unmade: they are made while the record is out of every group.
      {L"the first row's record moved into a closed group",
       [&](TGroupFixture& F) {
         ASSERT_TRUE(F.Go(0));
         Edit(F, 0, L"KEY", Variant(F.Table->FieldByName(L"KEY")->GetAsString() == L"B" ? L"C" : L"B"));
       }},
      {L"a record deleted", [](TGroupFixture& F) {
         ASSERT_TRUE(F.Go(1300));
         F.Table->Delete();
       }},
      {L"a record inserted", [](TGroupFixture& F) {
         ASSERT_TRUE(F.Go(900));
         F.Table->Insert();
         F.Table->FieldByName(L"ID")->SetAsInteger(9000);
         F.Table->FieldByName(L"KEY")->SetAsString(L"B");
         F.Table->Post();
       }},
      {L"a group opened after posts", [&](TGroupFixture& F) {
         Edit(F, 1500, L"ID", Variant(Integer(99999)));
         Edit(F, 700, L"KEY", Variant(L"C"));
         F.Group(L"G C")->SetExpanded(true);
       }},
      {L"a rebuild over made and unmade groups", [&](TGroupFixture& F) {
         Edit(F, 1550, L"ID", Variant(Integer(5)));
         F.Tree()->RebuildDataTreeEx(F.Grid->IntMemTable());
       }},
  };
  for (int Levels : {1, 2}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(testing::Message() << Levels << " levels, " << testing::PrintToString(C.Name));
      TGroupFixture Lazy(Rows), Made(Rows);
      for (TGroupFixture* F : {&Lazy, &Made}) {
        F->AddLevel(L"KEY");
        if (Levels == 2) F->AddLevel(L"SUB", soDescKv);
        TGridDataGroupFooterColumnItemsKv* Items = F->Groups()->GetFooters()->Add()->GetColumnItems();
        Items->GetItem(F->Column(L"ID")->GetIndex())->SetValueType(gfvSumKv);
        Items->GetItem(F->Column(L"KEY")->GetIndex())->SetValueType(gfvCountKv);
        Items->GetItem(F->Column(L"DAY")->GetIndex())->SetValueType(gfvMaxKv);
        F->Groups()->GetGroupLevels()->GetDataGroup(0)->GetFooters()->Add()->GetColumnItems()
            ->GetItem(F->Column(L"ID")->GetIndex())->SetValueType(gfvMinKv);
        // Every record made by the grouping itself: its groups open, then closed.
        F->Groups()->SetDefaultStateExpanded(F == &Made);
        F->Groups()->SetActive(true);
      }
      for (Integer Level = Levels; Level >= 1; --Level) Made.Tree()->CollapseLevel(Level);
      Made.Groups()->SetDefaultStateExpanded(false);
      ASSERT_TRUE(AnyUnmade(Lazy.Tree()->GetRoot()));
      ASSERT_FALSE(AnyUnmade(Made.Tree()->GetRoot()));
      C.Change(Lazy);
      C.Change(Made);
      EXPECT_TRUE(AnyUnmade(Lazy.Tree()->GetRoot()));
      ASSERT_EQ(ClosedGroupAnswers(Lazy), ClosedGroupAnswers(Made));
      // A record selected in a closed group, and the way down the rows from the top.
      for (TGroupFixture* F : {&Lazy, &Made}) {
        ASSERT_TRUE(F->Go(1250));
        F->Grid->GetSelectedRows()->SetCurrentRowSelected(true);
        F->Grid->SetCurGroupNode(F->Tree()->GetFlatVisibleItem(0), true);
      }
      std::vector<String> LazyWay, MadeWay;
      for (int Step = 0; Step < 6; ++Step)
        for (auto [F, Way] : {std::pair{&Lazy, &LazyWay}, std::pair{&Made, &MadeWay}}) {
          PostKey(F->Grid->GetHandle(), VK_DOWN, false, false);
          Way->push_back(NodeText(F->Grid->GetCurGroupDataNode()) + L" " + IntToStr(F->Table->GetRecNo()));
        }
      EXPECT_EQ(LazyWay, MadeWay);
      Lazy.Tree()->MakeRecords(nullptr);
      EXPECT_FALSE(AnyUnmade(Lazy.Tree()->GetRoot()));
      EXPECT_EQ(ViewRows(Lazy.Tree()), ViewRows(Made.Tree()));
      EXPECT_EQ(ClosedGroupAnswers(Lazy), ClosedGroupAnswers(Made));
      for (TGroupDataTreeNodeKv* N = Made.Tree()->GetFirst(); N; N = Made.Tree()->GetNext(N))
        if (N->GetNodeType() == dntDataGroupKv) {
          TGroupDataTreeNodeKv* Twin = Lazy.Tree()->GetNodeByRecordViewNo(N->GetDataSetRecordViewNo());
          for (Integer Up = Twin->GetLevel(); Up > N->GetLevel(); --Up) Twin = Twin->GetParent();
          EXPECT_EQ(Twin->GetChildSelectionState(), N->GetChildSelectionState()) << NodeText(N);
        }
      for (Integer Row = 0; Row < Lazy.Table->GetRecordCount(); ++Row) {
        TGroupDataTreeNodeKv* Node = Lazy.Tree()->GetNodeByRecordViewNo(Row);
        ASSERT_EQ(Node->GetDataSetRecordViewNo(), Row);
        ASSERT_EQ(Node->GetParent()->GetDataItem(Node->GetIndex()), Node);
      }
    }
  }
}
