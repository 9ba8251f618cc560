// The grid's selected rows: refusing to select in an empty dataset, taking over from other kinds
// of selection, the per-bookmark notices, the rows in view as a grid rectangle (over the data
// link's buffer and over an in-memory table's view), and references to a table's records.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "tests/kvlib/dbgrid/DBGridKvSelectionTestUtil.h"

namespace {

using namespace dbgridtest;

TEST(DBGridKvBookmarkList, SelectingInAnEmptyDataSetDoesNothingAndDeselectingIsAllowed) {
  TSelectionFixture F;
  while (!F.DS->IsEmpty()) F.DS->Delete();
  F.Notices = 0;
  F.Rows()->SetCurrentRowSelected(true);
  EXPECT_EQ(F.Rows()->GetCount(), 0);
  EXPECT_EQ(F.Grid->GetSelection()->GetSelectionType(), gstNon);
  F.Rows()->SetCurrentRowSelected(false);
  EXPECT_FALSE(F.Rows()->GetCurrentRowSelected());
  EXPECT_EQ(F.Notices, 0);
}

TEST(DBGridKvBookmarkList, TheFirstRecordReplacesARectangle) {
  TSelectionFixture F;
  TDBGridKvSelection* Sel = F.Grid->GetSelection();
  Sel->GetRect()->Select(1, F.Mark(1), false);
  Sel->GetRect()->Select(2, F.Mark(2), true);
  ASSERT_EQ(Sel->GetSelectionType(), gstRectangle);
  F.Go(3);
  F.Rows()->SetCurrentRowSelected(true);
  EXPECT_EQ(Sel->GetSelectionType(), gstRecordBookmarks);
  EXPECT_EQ(Sel->GetRect()->GetAnchor().Col, -1);
  EXPECT_TRUE(F.Rows()->GetCurrentRowSelected());
  EXPECT_TRUE(F.Grid->IsDataCellSelected(0, F.Mark(3)));
  // The last one taken away: nothing is selected.
  F.Go(3);
  F.Rows()->SetCurrentRowSelected(false);
  EXPECT_EQ(Sel->GetSelectionType(), gstNon);
}

TEST(DBGridKvBookmarkList, EveryAddedAndRemovedBookmarkIsReported) {
  TSelectionFixture F;
  const TBookmark Marks[] = {F.Mark(1), F.Mark(2), F.Mark(3)};
  std::vector<String> Log;
  F.Grid->SetOnSelectedRowsItemChanged([&](TCustomDBGridKv* Sender, const TBookmark& Item, TListNotification Action) {
    EXPECT_EQ(Sender, F.Grid);
    for (Integer Id = 1; Id <= 3; ++Id)
      if (F.DS->CompareBookmarks(Item, Marks[Id - 1]) == 0)
        Log.push_back((Action == lnAdded ? L"+" : Action == lnDeleted ? L"-" : L"?") + IntToStr(Id));
  });
  F.Go(1);
  F.Rows()->SetCurrentRowSelected(true);
  F.Rows()->AppendBookmark(Marks[2]);
  F.Rows()->AppendBookmark(Marks[1]);
  F.Rows()->AppendBookmark(Marks[1]);  // already there
  F.Rows()->DeleteBookmark(Marks[2]);
  EXPECT_EQ(Log, (std::vector<String>{L"+1", L"+3", L"+2", L"-3"}));
  // Nothing reaches a grid that is being destroyed.
  Log.clear();
  delete F.Grid;
  EXPECT_TRUE(Log.empty());
}

TEST(DBGridKvBookmarkList, ClearingAnEmptyListNotifiesNobody) {
  TSelectionFixture F;
  bool Reported = false;
  F.Grid->SetOnSelectedRowsItemChanged([&](TCustomDBGridKv*, const TBookmark&, TListNotification) { Reported = true; });
  F.Notices = 0;
  F.Rows()->Clear();
  F.Grid->GetSelection()->Clear();
  EXPECT_EQ(F.Notices, 0);
  EXPECT_FALSE(Reported);
  // With bookmarks: one notice, one report each.
  F.Rows()->AppendBookmark(F.Mark(1));
  F.Rows()->AppendBookmark(F.Mark(2));
  F.Notices = 0;
  Reported = false;
  F.Rows()->Clear();
  EXPECT_TRUE(Reported);
  EXPECT_EQ(F.Notices, 1);
  EXPECT_EQ(F.Grid->GetSelection()->GetSelectionType(), gstNon);
}

// Against the selected set: rows asked in order, backwards, at random and twice in a row, by the
// bookmark a row was selected with or by a copy of its bytes.
TEST(DBGridKvBookmarkList, MembershipAnswersAsTheSetInAnyOrder) {
  TSelectionFixture F(30);
  std::vector<TBookmark> Marks(31);
  for (Integer Id = 1; Id <= 30; ++Id) Marks[size_t(Id)] = F.Mark(Id);
  std::mt19937 Rng(77);
  for (int Round = 0; Round < 20; ++Round) {
    F.Rows()->Clear();
    std::set<Integer> Selected;
    for (Integer Id = 1; Id <= 30; ++Id)
      if (Rng() % (Round % 3 + 2) == 0) {
        F.Rows()->AppendBookmark(Marks[size_t(Id)]);
        Selected.insert(Id);
      }
    std::vector<Integer> Order;
    for (Integer Id = 1; Id <= 30; ++Id) Order.insert(Order.end(), {Id, Id});
    std::vector<Integer> Backward(Order.rbegin(), Order.rend()), Shuffled = Order;
    std::shuffle(Shuffled.begin(), Shuffled.end(), Rng);
    for (const auto* Ids : {&Order, &Backward, &Shuffled})
      for (Integer Id : *Ids) {
        const TBookmark& B = Rng() % 2 ? Marks[size_t(Id)] : TBookmark(Marks[size_t(Id)].ToBytes());
        ASSERT_EQ(F.Rows()->IsRowSelected(B), Selected.count(Id) > 0) << "round " << Round << " id " << Id;
      }
  }
}

// Records at the second and fifth data rows; then records out of view.
TEST(DBGridKvBookmarkList, TheRowsInViewAsAGridRectangle) {
  TSelectionFixture F(40);
  const Integer Offset = F.Grid->GetTopDataOffset(), LastCol = F.Grid->GetColCount() - 1;
  struct {
    std::vector<Integer> Ids;
    TGridRect Expected;
  } const Cases[] = {
      {{2, 5}, {0, Offset + 1, LastCol, Offset + 4}},
      {{5}, {0, Offset + 4, LastCol, Offset + 4}},
      {{2, 35}, {0, Offset + 1, LastCol, Offset + 1}},
      {{35, 38}, {-1, -1, -1, -1}},
      {{}, {-1, -1, -1, -1}},
  };
  for (const auto& C : Cases) {
    F.Rows()->Clear();
    for (Integer Id : C.Ids) F.Rows()->AppendBookmark(F.Mark(Id));
    F.DS->First();
    Integer Active = F.Grid->GetDataLink()->GetActiveRecord();
    EXPECT_EQ(F.Rows()->SelectionToGridRect(), C.Expected) << C.Ids.size();
    EXPECT_EQ(F.Grid->GetSelection()->SelectionToGridRect(), C.Expected) << C.Ids.size();
    EXPECT_EQ(F.Grid->GetDataLink()->GetActiveRecord(), Active);
  }
}

TEST(DBGridKvBookmarkList, TheRowsInViewOfAnInMemoryTable) {
  TTableGridFixture F(40);
  ASSERT_TRUE(F.Grid->IsMemTableDataSet());
  const Integer Offset = F.Grid->GetTopDataOffset(), LastCol = F.Grid->GetColCount() - 1;
  TBookmarkListKv* Rows = F.Grid->GetSelectedRows();
  for (Integer Id : {2, 5, 35}) Rows->AppendBookmark(F.Mark(Id));
  F.Table->First();
  EXPECT_EQ(Rows->SelectionToGridRect(), (TGridRect{0, Offset + 1, LastCol, Offset + 4}));
  EXPECT_EQ(F.Table->GetRecNo(), 1) << "the table is read, not moved";
  Rows->Clear();
  Rows->AppendBookmark(F.Mark(35));
  F.Table->First();
  EXPECT_EQ(Rows->SelectionToGridRect(), (TGridRect{-1, -1, -1, -1}));
}

TEST(DBGridKvBookmarkList, ReferencesNeedTheTableInterface) {
  TSelectionFixture F;
  F.Rows()->AppendBookmark(F.Mark(2));
  TBookmarkListKv Ref(nullptr);
  Ref.AssignAsBaseRef(F.Rows());
  EXPECT_EQ(Ref.GetCount(), 0);
  EXPECT_TRUE(Ref.GetRowsRef().empty());
}

// The references are the table's bookmarks: a record the table deletes leaves an entry that no
// longer resolves, never a dangling record.
TEST(DBGridKvBookmarkList, AReferenceToADeletedRecordNoLongerResolves) {
  TTableGridFixture F(8);
  TBookmarkListKv* Rows = F.Grid->GetSelectedRows();
  for (Integer Id : {2, 4, 6}) Rows->AppendBookmark(F.Mark(Id));
  TBookmarkListKv Ref(nullptr);
  Ref.AssignAsBaseRef(Rows);
  EXPECT_EQ(Ref.GetCount(), 0);
  ASSERT_EQ(Ref.GetRowsRef().size(), 3u);
  F.Table->Locate(L"ID", 4, {});
  F.Table->Delete();
  std::vector<bool> Resolves;
  for (const TBookmark& B : Ref.GetRowsRef()) Resolves.push_back(F.Table->BookmarkValid(B));
  EXPECT_EQ(Resolves, (std::vector<bool>{true, false, true}));
  F.Table->GotoBookmark(Ref.GetRowsRef()[2]);
  EXPECT_EQ(F.Table->FieldByName(L"ID")->GetAsInteger(), 6);
  // Clearing forgets them, and tells nobody.
  Ref.Clear();
  EXPECT_TRUE(Ref.GetRowsRef().empty());
}

}  // namespace
