// The title cells: the room of the caption beside a sort marker, its index and a title image,
// and the grid's answers for the title defaults.

#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace {

using namespace dbgridtest;

TEST(DBGridKvTitles, ANarrowTitleDropsTheMarkerFirstThenTheIndex) {
  struct TCase {
    const char* Name;
    Integer Text, Index, Image;
    bool HasMarker;
    Integer Room;
    bool Marker, ShowsIndex;
  } Cases[] = {
      {"no marker", 40, 0, 16, false, 40, false, false},
      {"room for all", 100, 6, 16, true, 84, true, true},
      {"no image: a room below 0 drops the marker", 10, 6, 0, true, 2, false, true},
      {"marker alone, kept", 40, 0, 16, true, 24, true, false},
      {"marker alone, dropped", 30, 0, 16, true, 28, false, false},
      {"marker dropped, index kept", 26, 6, 16, true, 18, false, true},
      {"both dropped", 20, 6, 16, true, 20, false, false},
  };
  for (const TCase& C : Cases) {
    TTitleSortRoomKv R = TitleSortRoomKv(C.Text, C.HasMarker, C.Index, C.Image);
    EXPECT_EQ(R.TextWidth, C.Room) << C.Name;
    EXPECT_EQ(R.Marker, C.Marker) << C.Name;
    EXPECT_EQ(R.Index, C.ShowsIndex) << C.Name;
  }
}

TEST(DBGridKvTitles, DefaultsFollowTheGrid) {
  TDBGridKvFixture F;
  EXPECT_EQ(F.Grid->GetDefaultTitleAlignment(), taLeftJustify);
  F.Grid->SetUseMultiTitle(true);
  EXPECT_EQ(F.Grid->GetDefaultTitleAlignment(), taCenter);
  F.Grid->TitleParams()->SetColor(clAqua);
  EXPECT_EQ(F.Grid->GetDefaultTitleColor(), clAqua);
  F.Grid->TitleParams()->SetSortMarkerStyle(smstSolidKv);
  EXPECT_EQ(F.Grid->GetTitleSortMarkerStyle(), Integer(smstSolidKv));
  TDBGridKvOptions O = F.Grid->GetOptionsKv();
  F.Grid->SetOptionsKv(O << dghFixed3D);
  EXPECT_TRUE(F.Grid->IsFixed3D());
  F.Grid->SetOptionsKv(O >> dghFixed3D);
  EXPECT_FALSE(F.Grid->IsFixed3D());
}

}  // namespace
