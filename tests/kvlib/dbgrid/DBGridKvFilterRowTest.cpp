/*
 * Checks the grid-wide filter object and the hit testing and cell selection that depend on it.
 * Several properties follow another source until code writes them: instant apply follows Local,
 * the font follows the grid's, and the colours derive from the grid's own. Tests therefore read
 * the followed value first and write afterwards, since a write ends the following. StreamText
 * gives the saved form of the grid, where a search result of 0 means the property is absent.
 */
#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

TEST(DBGridKvFilterRow, InstantApplyFollowsLocalUntilWritten) {
  TDBGridKvFixture F;
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  EXPECT_FALSE(Filter->GetInstantApply());
  Filter->SetLocal(true);
  EXPECT_TRUE(Filter->GetInstantApply());
  EXPECT_EQ(Pos(L"InstantApply", StreamText(F.Grid)), 0) << "not written while it follows Local";

  // An explicit false now outranks Local, which stays true, and from here on the value is written
  // to the stream.
  Filter->SetInstantApply(false);
  Filter->SetLocal(true);
  EXPECT_FALSE(Filter->GetInstantApply());
  EXPECT_NE(Pos(L"STFilter.InstantApply = False", StreamText(F.Grid)), 0) << StreamText(F.Grid);

  // Another grid filter copies only Visible and Local.
  TSTDBGridKvFilter Other(nullptr);
  Other.SetVisible(true);
  Other.SetLocal(false);
  Other.SetRowHeight(40);
  // The row height of 40 does not come across: the target keeps its 0.
  Filter->Assign(&Other);
  EXPECT_TRUE(Filter->GetVisible());
  EXPECT_FALSE(Filter->GetLocal());
  EXPECT_EQ(Filter->GetRowHeight(), 0);
}

TEST(DBGridKvFilterRow, EmptyWhenNoColumnHasACondition) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME"});
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  EXPECT_TRUE(Filter->IsEmpty());
  F.Column(0)->GetSTFilter()->ExpressionRef().Relation = foAND;
  EXPECT_TRUE(Filter->IsEmpty()) << "a relation alone is no condition";
  F.Column(1)->GetSTFilter()->SetExpressionStr(L"='x'");
  EXPECT_FALSE(Filter->IsEmpty());
  F.Column(1)->GetSTFilter()->Clear();
  // Column 1 was cleared first so that column 0 decides alone: a second operator without a first
  // one already counts as a condition.
  F.Column(0)->GetSTFilter()->ExpressionRef().Operator2 = foEqual;
  EXPECT_FALSE(Filter->IsEmpty());
}

TEST(DBGridKvFilterRow, FontIsTheGridsInBlueUntilSetByCode) {
  TDBGridKvFixture F;
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  F.Grid->GetFont()->SetSize(11);
  F.Grid->GetFont()->SetName(L"Tahoma");
  TFont* Font = Filter->GetFont();
  EXPECT_EQ(Font->GetSize(), 11);
  EXPECT_EQ(Font->GetName(), L"Tahoma");
  EXPECT_EQ(Font->GetColor(), clBlue);
  EXPECT_TRUE(Filter->GetParentFont());

  // Changing the returned font object is enough to end the following, so the grid's later size 9
  // does not replace 14.
  Font->SetSize(14);
  EXPECT_FALSE(Filter->GetParentFont());
  F.Grid->GetFont()->SetSize(9);
  EXPECT_EQ(Filter->GetFont()->GetSize(), 14);
  EXPECT_NE(Pos(L"STFilter.Font", StreamText(F.Grid)), 0);
}

TEST(DBGridKvFilterRow, DefaultColourLeansTowardsTheFixedColour) {
  TDBGridKvFixture F;
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  ASSERT_EQ(ColorToRGB(GetStyledSystemColor(clWindow)), ColorToRGB(clWhite)) << "the cases assume a white window";
  // On a white window a fixed gray of 192 lowers each channel by 1, 240 by 0 and black by 8, so a
  // darker fixed colour gives a slightly darker row.
  struct {
    TColor Fixed, Expected;
  } Cases[] = {
      {TColor(RGB(192, 192, 192)), TColor(RGB(254, 254, 254))},
      {TColor(RGB(240, 240, 240)), TColor(RGB(255, 255, 255))},
      {TColor(RGB(0, 0, 0)), TColor(RGB(247, 247, 247))},
  };
  for (auto& C : Cases) {
    F.Grid->SetFixedColor(C.Fixed);
    EXPECT_EQ(ColorToRGB(Filter->GetColor()), ColorToRGB(C.Expected));
  }
  Filter->SetColor(clRed);
  EXPECT_EQ(Filter->GetColor(), clRed);
  EXPECT_EQ(Pos(L"STFilter.Color = clRed", StreamText(F.Grid)) != 0, true);
  EXPECT_EQ(Filter->GetHorzLineColor(), F.Grid->GetGridLineParams()->GetDarkColor());
  Filter->SetVertLineColor(clGreen);
  EXPECT_EQ(Filter->GetVertLineColor(), clGreen);
}

TEST(DBGridKvFilterRow, EditorButtonHeightFollowsTheRowHeight) {
  TDBGridKvFixture F;
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  // The four cases fit a limit of one and a half button widths, rounded half to even: 15 gives
  // 22.5 and so 22, 17 gives 25.5 and so 26. Up to the limit the button is as high as the row,
  // above it as high as it is wide.
  struct {
    Integer ButtonWidth, RowHeight, Expected;
  } Cases[] = {{15, 23, 15}, {15, 22, 22}, {17, 26, 26}, {17, 27, 17}};
  for (auto& C : Cases) {
    F.Grid->SetInplaceEditorButtonWidth(C.ButtonWidth);
    Filter->SetRowHeight(C.RowHeight);
    EXPECT_EQ(Filter->RowFullRowHeight(), C.RowHeight);
    Filter->UpdateInplaceEditorButtonHeight();
    EXPECT_EQ(Filter->GetInplaceEditorButtonHeight(), C.Expected) << C.ButtonWidth << " " << C.RowHeight;
  }
  // A row height of 0 stands for the grid's standard default height.
  Filter->SetRowHeight(0);
  EXPECT_EQ(Filter->RowFullRowHeight(), F.Grid->GetStdDefaultRowHeight());
}

TEST(DBGridKvFilterRow, TitleFilterButtonIsHitInsideTheTitleCell) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME"});
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() - TDBGridKvOptions{dghFixed3D});
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  const TRect Cell(100, 0, 120, 20);
  TRect Button;
  F.Grid->FilterButtonRect(TPoint(0, 0), Cell, Button);
  EXPECT_EQ(Button.Right - Button.Left, 10) << "half the narrow cell";
  EXPECT_EQ(Button.Right, 120);
  const TPoint Inside((Button.Left + Button.Right) / 2, (Button.Top + Button.Bottom) / 2);
  const TGridCoord Title{F.Grid->GetIndicatorOffset(), 0};

  // The call reports through its arguments, so every probe starts from a fresh cell rectangle and
  // a null column.
  auto Hit = [&](const TGridCoord& C, const TPoint& P) {
    TColumnKv* Column = nullptr;
    TRect R = Cell, B;
    return F.Grid->CheckTitleFilterButtonHit(C, P, B, Column, R);
  };
  EXPECT_EQ(Hit(Title, Inside), 0) << "no filter row";
  Filter->SetVisible(true);
  EXPECT_EQ(Hit(Title, Inside), 0) << "filters under the titles";
  Filter->SetLocation(stflInTitleFilterKv);
  EXPECT_EQ(Hit(Title, Inside), 8);
  // The button covers x from 110 to 120, so the middle at 115 hits, while 102 lies in the title
  // cell but left of the button.
  EXPECT_EQ(Hit(Title, TPoint(Cell.Left + 2, Inside.Y)), 0);
  EXPECT_EQ(Hit(TGridCoord{Title.X, 1}, Inside), 0) << "not a title row";
  TColumnKv* Column = nullptr;
  TRect R = Cell;
  EXPECT_EQ(F.Grid->TitleFilterButtonHit(Title, Inside, Column, R), dgsTitleFilterButtonDown);
  EXPECT_EQ(Column, F.Column(0));
  F.Column(0)->GetSTFilter()->SetVisible(false);
  EXPECT_EQ(Hit(Title, Inside), 0) << "the column's filter hidden";
}

TEST(DBGridKvFilterRow, HiddenColumnFilterCellCannotBeSelected) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME"});
  F.Grid->GetSTFilter()->SetVisible(true);
  F.Column(1)->GetSTFilter()->SetVisible(false);
  // The filter row sits directly below the title rows, so its index equals their count, and the
  // next row holds data.
  const Integer FilterRow = F.Grid->GetTitleRowCount();
  const Integer Col0 = F.Grid->DataColToGridCol(0), Col1 = F.Grid->DataColToGridCol(1);
  EXPECT_TRUE(F.Grid->CanSelectCell(Col0, FilterRow));
  EXPECT_FALSE(F.Grid->CanSelectCell(Col1, FilterRow));
  EXPECT_TRUE(F.Grid->CanSelectCell(Col1, FilterRow + 1)) << "data rows are not affected";
}

TEST(DBGridKvFilterRow, HidingTheFilterRowEndsFilterEditing) {
  TDBGridKvFixture F;
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  Filter->SetVisible(true);
  // FilterEditMode returns a reference, which lets the test switch the mode on directly.
  F.Grid->FilterEditMode() = true;
  Filter->SetVisible(false);
  EXPECT_FALSE(F.Grid->GetFilterEditMode());
}
