// The data grid's timer scrolling, vertical scroll-bar codes and window messages.

#include <gtest/gtest.h>

#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"

using namespace dbgridtest;

namespace {

// The grid over forty records, the first one current.
struct TScrollFixture : TDBGridKvFixture {
  TScrollFixture() {
    for (Integer I = 4; I <= 40; ++I) DS->AppendRecord({I, L"R" + IntToStr(I), 1.0, EncodeDate(2024, 1, 1)});
    DS->First();
    ctltest::Pump();
  }
  ~TScrollFixture() { Application->CancelHint(); }
  Integer Id() { return DS->FieldByName(L"ID")->GetAsInteger(); }
};

}  // namespace

TEST(DBGridKvMessages, TimerIntervalShrinksWithTheDistanceButNeverReachesZero) {
  struct TCase {
    Integer Distance, Step, Interval;
  } Cases[] = {{0, 15, 200}, {6, 15, 110}, {13, 15, 5}, {14, 15, 1}, {60, 15, 1}, {5, 10, 150}, {20, 10, 1}, {500, 10, 1}};
  for (const TCase& C : Cases)
    EXPECT_EQ(DBGridKvScrollTimerInterval(C.Distance, C.Step), C.Interval) << C.Distance << " " << C.Step;
}

TEST(DBGridKvMessages, HeldBelowTheDataTheTimerMovesRowsByTheDistance) {
  TScrollFixture F;
  const TRect R = F.Grid->DataRect();
  ASSERT_GT(R.Bottom, R.Top);
  F.Grid->DataTracking() = true;
  F.Grid->MouseShift() = {};
  // 60 px below: 60 div 6 = 10 rows, capped at 8; the interval would be below 0 and stays 1 ms.
  F.Grid->DownMousePos() = TPoint(R.Left + 5, R.Bottom + 59);
  F.Grid->GridTimerTick(nullptr);
  EXPECT_EQ(F.Id(), 9);
  EXPECT_TRUE(F.Grid->GetTimerActive());
  EXPECT_EQ(F.Grid->TimerInterval(), 1);
  // 6 px below: one row at 110 ms.
  F.Grid->DownMousePos() = TPoint(R.Left + 5, R.Bottom + 5);
  F.Grid->GridTimerTick(nullptr);
  EXPECT_EQ(F.Id(), 10);
  EXPECT_EQ(F.Grid->TimerInterval(), 110);
  // Back inside: the timer stops and nothing moves.
  F.Grid->DownMousePos() = TPoint(R.Left + 5, R.Top + 5);
  F.Grid->GridTimerTick(nullptr);
  EXPECT_EQ(F.Id(), 10);
  EXPECT_FALSE(F.Grid->GetTimerActive());
  F.Grid->DataTracking() = false;
}

TEST(DBGridKvMessages, SelectingColumnsRightOfTheDataRestartsTheTimerByTheCursorsDistance) {
  TScrollFixture F;
  F.Form->Show();
  ctltest::Pump();
  const TRect R = F.Grid->DataRect();
  F.Grid->GridKvState() = dgsColSelecting;
  TPoint OnScreen = F.Grid->ClientToScreen(TPoint(R.Right + 5, R.Top + 5));
  ::SetCursorPos(OnScreen.X, OnScreen.Y);
  F.Grid->GridTimerTick(nullptr);
  EXPECT_TRUE(F.Grid->GetTimerActive());
  EXPECT_EQ(F.Grid->TimerInterval(), 150);
  OnScreen = F.Grid->ClientToScreen(TPoint(R.Left + 5, R.Top + 5));
  ::SetCursorPos(OnScreen.X, OnScreen.Y);
  F.Grid->GridTimerTick(nullptr);
  EXPECT_FALSE(F.Grid->GetTimerActive());
  F.Grid->GridKvState() = dgsNormal;
}

TEST(DBGridKvMessages, ThumbPlacesOfAnUnsequencedDataSet) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form(600, 400);
  auto* DS = new TUnsequencedDataSet(Form.Form);
  AddTestFields(DS);
  DS->Open();
  for (Integer I = 1; I <= 100; ++I) DS->AppendRecord({I, L"R", 1.0, EncodeDate(2024, 1, 1)});
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(DS);
  auto* Grid = new TTestDBGridKv(Form.Form);
  Grid->SetBounds(0, 0, 500, 300);
  Grid->SetParent(Form.Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(Source);
  const Integer Page = Grid->VisibleDataRowCount();
  ASSERT_GT(Page, 0);
  auto Id = [&] { return DS->FieldByName(L"ID")->GetAsInteger(); };
  struct TCase {
    Integer From, Thumb, To;
  } Cases[] = {{50, 0, 1}, {50, 1, 50 - Page}, {50, 2, 50}, {50, 3, 50 + Page}, {50, 4, 100}};
  for (const TCase& C : Cases) {
    ASSERT_TRUE(DS->Locate(L"ID", C.From, {}));
    Grid->VertScroll(SB_THUMBPOSITION, C.Thumb);
    EXPECT_EQ(Id(), C.To) << "thumb " << C.Thumb;
  }
}

TEST(DBGridKvMessages, DialogCodesWantCharactersOnlyWithPreferredIncrementalSearch) {
  TDBGridKvFixture F;
  struct TCase {
    TDBGridKvOptions Options;
    bool WantsChars;
  } Cases[] = {{{}, false}, {{dghIncSearch}, false}, {{dghPreferIncSearch}, false},
               {{dghIncSearch, dghPreferIncSearch}, true}};
  F.Grid->SetOptions(F.Grid->GetOptions() >> dgEditing);
  for (const TCase& C : Cases) {
    F.Grid->SetOptionsKv(C.Options);
    LRESULT Code = ::SendMessageW(F.Grid->GetHandle(), WM_GETDLGCODE, 0, 0);
    EXPECT_EQ((Code & DLGC_WANTCHARS) != 0, C.WantsChars);
    EXPECT_NE(Code & DLGC_WANTARROWS, 0);
  }
}

TEST(DBGridKvMessages, CancelModeDuringColumnSizingReturnsToTheNormalState) {
  TDBGridKvFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgColumnResize);
  F.Form->Show();
  ctltest::Pump();
  TRect R = F.Grid->CellRect(F.Grid->DataColToGridCol(1), 0, false);
  const Integer Width = F.Grid->GetColWidths(F.Grid->DataColToGridCol(1));
  const HWND H = F.Grid->GetHandle();
  gridinputtest::PostMouse(H, WM_LBUTTONDOWN, R.Right - 1, R.Top + 3, MK_LBUTTON);
  ASSERT_TRUE(F.Grid->GetGridState() != gsNormalKv || F.Grid->GetDBGridKvState() == dgsColSizing);
  gridinputtest::PostMouse(H, WM_MOUSEMOVE, R.Right + 30, R.Top + 3, MK_LBUTTON);
  ::SendMessageW(H, WM_CANCELMODE, 0, 0);
  EXPECT_EQ(F.Grid->GetDBGridKvState(), dgsNormal);
  EXPECT_EQ(F.Grid->GetGridState(), gsNormalKv);
  gridinputtest::PostMouse(H, WM_LBUTTONUP, R.Right + 30, R.Top + 3);
  EXPECT_EQ(F.Grid->GetColWidths(F.Grid->DataColToGridCol(1)), Width);
}

TEST(DBGridKvMessages, AFontChangeRefreshesTheTitleAndFooterFonts) {
  TDBGridKvFixture F;
  F.Grid->GetFont()->SetSize(14);
  EXPECT_EQ(F.Grid->GetTitleFont()->GetSize(), 14);
  EXPECT_EQ(F.Grid->GetFooterFont()->GetSize(), 14);
  EXPECT_EQ(F.Grid->GetEmptyDataInfo()->GetFont()->GetSize(), 14);
}

TEST(DBGridKvMessages, SelectionCursorsShowWhereAPressSelectsRowsOrColumns) {
  TScrollFixture F;
  F.Customize({L"ID", L"NAME"});
  F.Form->Show();
  ctltest::Pump();
  TTestDBGridKv* G = F.Grid;
  ASSERT_NE(RightCursorKv(), 0);
  const TRect Indicator = G->CellRect(0, G->GetTopDataOffset(), true);
  const TPoint OnIndicator((Indicator.Left + Indicator.Right) / 2, (Indicator.Top + Indicator.Bottom) / 2);
  const TRect Title = G->CellRect(1, 0, true);
  ASSERT_GT(Title.Bottom - Title.Top, 9);
  const TPoint TitleLowEdge((Title.Left + Title.Right) / 2, Title.Bottom - 3);
  const TPoint TitleTop((Title.Left + Title.Right) / 2, Title.Top + 1);
  const TCursor Row = TCursor(RightCursorKv()), Col = TCursor(DownCursorKv());
  // Without multi-selection no press selects, so no selection cursor shows.
  EXPECT_NE(G->GetHitTestCursor(OnIndicator), Row);
  EXPECT_NE(G->GetHitTestCursor(TitleLowEdge), Col);
  G->SetOptions(G->GetOptions() << dgMultiSelect);
  EXPECT_EQ(G->GetHitTestCursor(OnIndicator), Row);
  EXPECT_EQ(G->GetHitTestCursor(TitleLowEdge), Col);
  EXPECT_NE(G->GetHitTestCursor(TitleTop), Col);
  // Row-select check boxes take the indicator's press; a row-select grid selects no columns.
  G->SetIndicatorOptions(G->GetIndicatorOptions() << gioShowRowselCheckboxesKv);
  EXPECT_NE(G->GetHitTestCursor(OnIndicator), Row);
  G->SetIndicatorOptions(G->GetIndicatorOptions() >> gioShowRowselCheckboxesKv);
  G->SetOptions(G->GetOptions() << dgRowSelect);
  EXPECT_NE(G->GetHitTestCursor(TitleLowEdge), Col);
  EXPECT_EQ(G->GetHitTestCursor(OnIndicator), Row);
}
