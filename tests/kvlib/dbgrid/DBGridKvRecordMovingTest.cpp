// Record moving by the indicator: the target level over a tree, the release, a refused target, the
// end of tracking, and a buffered dataset without a provider.

#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTreeTestUtil.h"

namespace {

using namespace dbgridtreetest;
using TRows = std::vector<std::pair<Integer, Integer>>;

TEST(DBGridKvRecordMoving, TheTargetLevelFollowsTheMouseWithinItsLimits) {
  constexpr Integer W = 18;
  struct TCase {
    const char* What;
    bool Down, OnSource;
    Integer T, Lp, Ln, MouseX, Level;
  } const Cases[] = {
      // Down over a level-2 row whose next row is at level 1.
      {"left of level 1's x", true, false, 2, 2, 1, W / 2, 1},
      {"at level 1's x", true, false, 2, 2, 1, W, 1},
      {"one element further", true, false, 2, 2, 1, 2 * W + 3, 2},
      {"one deeper than the row", true, false, 2, 2, 1, 3 * W + 3, 3},
      {"and no deeper", true, false, 2, 2, 1, 9 * W, 3},
      // Up: the target's own level, nested at most one below the row above it.
      {"up, left", false, false, 2, 1, 3, W, 2},
      {"up, right", false, false, 2, 1, 3, 5 * W, 2},
      {"up under a deeper row", false, false, 1, 3, 1, 3 * W + 1, 3},
      // On its own row the next row's level is the measure: left takes it out a level.
      {"own row, own place", false, true, 2, 1, 1, W / 2, 2},
      {"own row, out a level", false, true, 2, 1, 1, W + 2, 1},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(DBGridKvRowMovingTreeLevel(C.Down, C.OnSource, C.T, C.Lp, C.Ln, C.MouseX, W), C.Level) << C.What;
}

// The sample tree's rows in order with their levels, before any move.
const TRows Unmoved{{8, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 1}, {5, 2}, {6, 3}, {7, 2}};

struct TDragFixture : TTreeGridFixture {
  TDragFixture() : TTreeGridFixture(SampleTree) {
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghRecordMoving);
  }
  ~TDragFixture() {
    if (Grid->GridKvState() == dgsRowMoving) Grid->StopTracking();
  }
  bool Start(Integer DataRow) {
    TPoint P = IndicatorPoint(DataRow);
    return Grid->CheckBeginRowMoving(P.X, P.Y, false);
  }
  // The mouse over data row DataRow, Elements tree elements and a bit right of the first column.
  Integer Over(Integer DataRow, Integer Elements) {
    TRect R = FirstColumnCell(DataRow);
    TPoint P(R.Left + Elements * Grid->TreeElementWidth() + 3, R.Top + 2);
    return Grid->TrackRowMovingPos(P.Y, Top() + DataRow, Grid->GetVertAxis(), true, P);
  }
};

TEST(DBGridKvRecordMoving, DraggingDownOverATreeNestsTheRecordWhereTheMarkerSays) {
  TDragFixture F;
  ASSERT_EQ(F.Rows(), Unmoved);
  ASSERT_TRUE(F.Start(0));
  EXPECT_EQ(F.Grid->GridKvState(), dgsRowMoving);
  EXPECT_TRUE(F.Grid->MoveLineVisible());
  const Integer Left = F.FirstColumnCell(3).Left, W = F.Grid->TreeElementWidth();
  // Row 3 (ID 3, level 2); the next row is at level 1.
  struct TStep {
    Integer Elements, Level;
  } const Steps[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {8, 3}};
  for (const TStep& S : Steps) {
    EXPECT_EQ(F.Over(3, S.Elements), Left + S.Level * W) << S.Elements;
    EXPECT_EQ(F.Grid->MoveRowDest(), F.Top() + 3);
    EXPECT_EQ(F.Grid->MoveRowDestLevel(), S.Level) << S.Elements;
  }
  EXPECT_EQ(F.Rows(), Unmoved) << "following moves nothing";
  F.Grid->FinishRowMoving(0, 0, true);
  EXPECT_EQ(F.Grid->GridKvState(), dgsNormal);
  EXPECT_FALSE(F.Grid->MoveLineVisible());
  EXPECT_EQ(F.Rows(), (TRows{{1, 1}, {2, 2}, {3, 2}, {8, 3}, {4, 1}, {5, 2}, {6, 3}, {7, 2}}));
}

TEST(DBGridKvRecordMoving, AReleaseOnItsOwnPlaceOrAStoppedDragMovesNothing) {
  TDragFixture F;
  Integer Moves = 0;
  F.Grid->SetOnMoveRecords([&](TObject*, TBMListKv*, Integer, Integer, bool CheckOnly) {
    if (!CheckOnly) ++Moves;
    return true;
  });
  // Released where it was.
  ASSERT_TRUE(F.Start(2));
  F.Over(2, 1);
  EXPECT_EQ(F.Grid->MoveRowDestLevel(), 2);
  F.Grid->FinishRowMoving(0, 0, true);
  EXPECT_EQ(Moves, 0);
  // Tracking stopped half way: the drag ends, nothing moves.
  ASSERT_TRUE(F.Start(2));
  F.Over(5, 1);
  EXPECT_EQ(F.Grid->MoveRowDest(), F.Top() + 5);
  F.Grid->StopTracking();
  EXPECT_EQ(F.Grid->GridKvState(), dgsNormal);
  EXPECT_FALSE(F.Grid->Tracking());
  EXPECT_FALSE(F.Grid->MoveLineVisible());
  EXPECT_EQ(Moves, 0);
  EXPECT_EQ(F.Rows(), Unmoved);
  F.Grid->SetOnMoveRecords(nullptr);  // Moves goes before the grid does
}

TEST(DBGridKvRecordMoving, ARefusedTargetLeavesTheMarkerWhereItWas) {
  TDragFixture F;
  std::vector<Integer> Asked;
  F.Grid->SetOnMoveRecords([&](TObject*, TBMListKv* List, Integer ToRecNo, Integer, bool CheckOnly) {
    if (CheckOnly) Asked.push_back(ToRecNo);
    EXPECT_EQ(List->GetCount(), 1);
    return ToRecNo != 6;
  });
  ASSERT_TRUE(F.Start(0));
  const Integer Marker = F.Over(3, 2);
  EXPECT_EQ(F.Over(5, 2), Marker) << "refused";
  EXPECT_EQ(F.Grid->MoveRowDest(), F.Top() + 3);
  EXPECT_EQ(Asked, (std::vector<Integer>{4, 6}));
  F.Grid->FinishRowMoving(0, 0, false);
  EXPECT_EQ(F.Rows(), Unmoved);
  F.Grid->SetOnMoveRecords(nullptr);
}

TEST(DBGridKvRecordMoving, OnlyAnIndicatorPressWithMovingOnStartsADrag) {
  TDragFixture F;
  TRect Cell = F.FirstColumnCell(1);
  EXPECT_FALSE(F.Grid->CheckBeginRowMoving(Cell.Left + 2, Cell.Top + 2, true)) << "a data cell";
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() >> dghRecordMoving);
  TPoint P = F.IndicatorPoint(1);
  EXPECT_FALSE(F.Grid->CheckBeginRowMoving(P.X, P.Y, true)) << "moving off";
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghRecordMoving);
  EXPECT_TRUE(F.Grid->CheckBeginRowMoving(P.X, P.Y, true));
  EXPECT_EQ(F.Grid->GridKvState(), dgsNormal) << "only asked";
}

TEST(DBGridKvRecordMoving, ABufferedDatasetWithoutAProviderKeepsItsRecords) {
  dbgridtest::TDBGridKvFixture F;
  F.Go(2);
  TBMListKv List;
  F.DS->Locate(L"ID", 3, {});
  List.AppendItem(F.DS->GetBookmark());
  F.Go(2);
  EXPECT_FALSE(F.Grid->DefaultMoveDataRows(&List, 1, -1, false));
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 2);
  std::vector<Integer> Ids;
  for (F.DS->First(); !F.DS->GetEof(); F.DS->Next()) Ids.push_back(F.DS->FieldByName(L"ID")->GetAsInteger());
  EXPECT_EQ(Ids, (std::vector<Integer>{1, 2, 3}));
}

}  // namespace
