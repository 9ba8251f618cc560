// Where a press starts sizing in the data grid: the frozen columns' border zones as tables of
// positions and line widths, the zone search over the frozen columns, row sizing kept to the
// indicator column, and the grid's answers over the fixture.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace {

struct TSizingStateAccess : TCustomDBGridKv {
  using TCustomDBGridKv::CalcSizingState;
  using TCustomDBGridKv::IsSizingHitTest;
};

TGridStateKv SizingStateAtPoint(TCustomDBGridKv* Grid, Integer X, Integer Y, Integer* Index = nullptr) {
  TGridStateKv State = gsNormalKv;
  Integer I = -1, Pos = 0, Ofs = 0;
  (Grid->*&TSizingStateAccess::CalcSizingState)(X, Y, State, I, Pos, Ofs);
  if (Index) *Index = I;
  return State;
}

// The positions around Border at which the zone grabs.
std::vector<Integer> ZoneGrabbed(Integer Border, Integer LineWidth) {
  std::vector<Integer> R;
  for (Integer X = Border - 20; X <= Border + 20; ++X)
    if (DBGridKvInFrozenBorderZone(X, Border, LineWidth)) R.push_back(X);
  return R;
}

}  // namespace

TEST(DBGridKvSizingZones, FrozenBorderZoneByLineWidth) {
  struct {
    Integer LineWidth, First, Count;
  } Cases[] = {
      {1, -3, 8},  // 3 left to 4 right
      {0, -3, 8},  // no lines: the thin zone
      {3, -2, 8},
      {6, 0, 8},
      {7, 0, 8},   // the line itself from the border on
      {8, 0, 9},
      {12, 0, 13},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.LineWidth);
    std::vector<Integer> G = ZoneGrabbed(100, C.LineWidth);
    ASSERT_EQ(Integer(G.size()), C.Count);
    EXPECT_EQ(G.front(), 100 + C.First);
    EXPECT_EQ(G.back(), 100 + C.First + C.Count - 1);
  }
}

TEST(DBGridKvSizingZones, FrozenColumnFoundByItsBorder) {
  // Indicator ends at 12; frozen columns of 50, 0 and 40 pixels (grid columns 1, 2, 3), line 1:
  // the borders lie at 62, 63 (the hidden one) and 104.
  TDBGridKvFrozenSizingGeometry G;
  G.Start = 12;
  G.Widths = {50, 0, 40};
  G.FirstCol = 1;
  G.LineWidth = 1;
  G.VisibleEnd = 400;
  G.ClientWidth = 400;
  struct {
    Integer X;
    bool Hit;
    Integer Index, Pos;
  } Cases[] = {
      {58, false, -1, 0}, {59, true, 1, 62}, {66, true, 1, 62}, {67, false, -1, 0},
      {101, true, 3, 104}, {108, true, 3, 104}, {109, false, -1, 0}, {30, false, -1, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.X);
    TDBGridKvSizingHit H = DBGridKvFrozenColSizingAt(C.X, G);
    EXPECT_EQ(H.Hit, C.Hit);
    if (!C.Hit) continue;
    EXPECT_EQ(H.Index, C.Index);
    EXPECT_EQ(H.Pos, C.Pos);
    EXPECT_EQ(H.Offset, C.Pos - C.X);
  }
}

TEST(DBGridKvSizingZones, BordersPastTheVisibleAreaAndTheClientEdge) {
  // The second frozen column ends past the rolling area, which ends at the client's edge (300):
  // its border is not offered; the edge sizes it from 3 pixels left of it up to the edge.
  TDBGridKvFrozenSizingGeometry G;
  G.Start = 12;
  G.Widths = {100, 400};
  G.FirstCol = 1;
  G.LineWidth = 1;
  G.VisibleEnd = 300;
  G.ClientWidth = 300;
  EXPECT_FALSE(DBGridKvFrozenColSizingAt(514, G).Hit);
  for (Integer X : {296, 297, 300}) {
    SCOPED_TRACE(X);
    TDBGridKvSizingHit H = DBGridKvFrozenColSizingAt(X, G);
    EXPECT_EQ(H.Hit, X >= 297);
    if (!H.Hit) continue;
    EXPECT_EQ(H.Index, 2);
    EXPECT_EQ(H.Pos, 300);
    EXPECT_EQ(H.Offset, 300 - X);
  }
  // A rolling area that ends short of the client's edge offers no edge.
  G.VisibleEnd = 290;
  EXPECT_FALSE(DBGridKvFrozenColSizingAt(299, G).Hit);
  // The first column's border still counts.
  EXPECT_EQ(DBGridKvFrozenColSizingAt(112, G).Index, 1);
}

TEST(DBGridKvSizingZones, RowSizingOnlyOnTheIndicator) {
  struct {
    Integer X, IndicatorEnd;
    bool RowPanel, Stands;
  } Cases[] = {
      {0, 12, false, true}, {11, 12, false, true}, {12, 12, false, false}, {40, 12, false, false},
      {5, 0, false, false},  // no indicator column
      {5, 12, true, false},  // the row panel sizes its own lines
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.X);
    EXPECT_EQ(DBGridKvRowSizingStands(C.X, C.IndicatorEnd, C.RowPanel), C.Stands);
  }
}

// ---- The grid -------------------------------------------------------------------------------------

TEST(DBGridKvSizing, RowSizingStartsOnlyOnTheIndicatorColumn) {
  TDBGridKvFixture F;
  F.Grid->SetRowSizingAllowed(true);
  const Integer Row = F.Grid->GetTopDataOffset();
  const TRect Ind = F.Grid->CellRect(0, Row);
  const TRect Data = F.Grid->CellRect(2, Row);
  const Integer Border = Ind.Bottom;
  EXPECT_EQ(SizingStateAtPoint(F.Grid, Ind.Left + 3, Border), gsRowSizingKv);
  EXPECT_EQ(SizingStateAtPoint(F.Grid, (Data.Left + Data.Right) / 2, Border), gsNormalKv);
  // Without the indicator no column sizes rows.
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgIndicator});
  const TRect First = F.Grid->CellRect(0, Row);
  EXPECT_EQ(SizingStateAtPoint(F.Grid, First.Left + 3, First.Bottom), gsNormalKv);
}

TEST(DBGridKvSizing, FrozenColumnSizedFromItsTitleBorder) {
  TDBGridKvFixture F;
  F.Grid->SetFrozenCols(1);
  // The border is the column's line, right after its cell.
  const TRect Title = F.Grid->CellRect(1, 0);
  const Integer Border = Title.Right - F.Grid->GetGridLineWidth();
  TDBGridKvState State = dgsNormal;
  Integer Ofs = 0, Pos = 0, Index = -1;
  F.Grid->CalcFrozenColSizingState(Border - 2, Title.Top + 2, Ofs, Pos, Index, State);
  EXPECT_EQ(State, dgsColSizing);
  EXPECT_EQ(Index, 1);
  EXPECT_EQ(Pos, Border);
  EXPECT_EQ(Ofs, 2);
  EXPECT_TRUE((F.Grid->*&TSizingStateAccess::IsSizingHitTest)(Border - 2, Title.Top + 2));
  // Not in the data rows, nor away from the border, nor without column sizing.
  const TRect Data = F.Grid->CellRect(1, F.Grid->GetTopDataOffset());
  F.Grid->CalcFrozenColSizingState(Border - 2, Data.Top + 2, Ofs, Pos, Index, State);
  EXPECT_EQ(State, dgsNormal);
  EXPECT_EQ(Index, -1);
  F.Grid->CalcFrozenColSizingState(Border - 20, Title.Top + 2, Ofs, Pos, Index, State);
  EXPECT_EQ(State, dgsNormal);
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() - TDBGridKvOptions{dghColumnResize});
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgColumnResize});
  F.Grid->CalcFrozenColSizingState(Border - 2, Title.Top + 2, Ofs, Pos, Index, State);
  EXPECT_EQ(State, dgsNormal);
}

TEST(DBGridKvSizing, ScrollByPixelsStaysInRange) {
  TDBGridKvFixture F;
  for (Integer Id = 4; Id <= 60; ++Id) F.DS->AppendRecord({Id, L"R", 1.0, EncodeDate(2024, 1, 1)});
  F.DS->First();
  F.Grid->SetBounds(0, 0, 200, 150);
  F.Grid->LayoutChanged();
  TGridAxisDataKv* V = F.Grid->GetVertAxis();
  const Int64 MaxTop = std::max<Int64>(V->GetRolLen() - V->GetRolClientLen(), 0);
  F.Grid->ScrollByPixels(15, 7);
  EXPECT_EQ(F.Grid->GetLeftPos(), 15);
  EXPECT_EQ(F.Grid->GetTopPos(), std::min<Int64>(7, MaxTop));
  F.Grid->ScrollByPixels(-100, -100);
  EXPECT_EQ(F.Grid->GetLeftPos(), 0);
  EXPECT_EQ(F.Grid->GetTopPos(), 0);
  F.Grid->ScrollByPixels(1000000, 0);
  TGridAxisDataKv* H = F.Grid->GetHorzAxis();
  EXPECT_EQ(F.Grid->GetLeftPos(), H->GetRolLen() - H->GetRolClientLen());
}

TEST(DBGridKvSizing, ColumnAtTitlePoint) {
  TDBGridKvFixture F;
  const TRect Title = F.Grid->CellRect(2, 0);
  const TPoint In((Title.Left + Title.Right) / 2, (Title.Top + Title.Bottom) / 2);
  // Default columns answer none.
  EXPECT_EQ(F.Grid->GetColumnAtTitlePoint(In), nullptr);
  F.Customize({L"ID", L"NAME", L"PRICE"});
  EXPECT_EQ(F.Grid->GetColumnAtTitlePoint(In), F.Column(1));
  const TRect Data = F.Grid->CellRect(2, F.Grid->GetTopDataOffset());
  EXPECT_EQ(F.Grid->GetColumnAtTitlePoint(TPoint(In.X, Data.Top + 2)), nullptr);
  const TRect Ind = F.Grid->CellRect(0, 0);
  EXPECT_EQ(F.Grid->GetColumnAtTitlePoint(TPoint(Ind.Left + 2, In.Y)), nullptr);
}

TEST(DBGridKvSizing, TraceLineLeavesThePenAsItWas) {
  TDBGridKvFixture F;
  TPen* Pen = F.Grid->GetCanvas()->GetPen();
  Pen->SetColor(clRed);
  Pen->SetStyle(psDashDot);
  Pen->SetMode(pmCopy);
  Pen->SetWidth(3);
  F.Grid->DrawTraceSizingLine(10, 50);
  EXPECT_EQ(Pen->GetColor(), clRed);
  EXPECT_EQ(Pen->GetStyle(), psDashDot);
  EXPECT_EQ(Pen->GetMode(), pmCopy);
  EXPECT_EQ(Pen->GetWidth(), 3);
}
