// The time views against a stand-in picker: the spin fields' wrapping, the six column layouts,
// the region cycle, the arrows' repeat, keys and wheel; the pick views' cells, snapping and the
// views their clicks open.

#include "tests/kvlib/editors/DateTimeCalendarPickersKvTestUtil.h"

using namespace calviewtest;

namespace {

// The date units are in all three sets; only the time part differs, and with it the layout of the
// time view.
const TCalendarDateTimeUnitsKv HMS{cdtuYearKv, cdtuMonthKv, cdtuDayKv, cdtuHourKv, cdtuMinuteKv, cdtuSecondKv};
const TCalendarDateTimeUnitsKv HM{cdtuYearKv, cdtuMonthKv, cdtuDayKv, cdtuHourKv, cdtuMinuteKv};
const TCalendarDateTimeUnitsKv H{cdtuYearKv, cdtuMonthKv, cdtuDayKv, cdtuHourKv};

// Finds the first column of a type, so for colons and blanks, which occur more than once, it gives
// the leftmost. With HMS on a 24-hour clock the minutes are column 3. A type the layout lacks
// gives the number of columns, which is not a valid index.
Integer ColOf(TTimeCalendarViewKv* View, TTimeCalendarViewColTypeKv Type) {
  const auto& Types = View->GetColTypes();
  return Integer(std::find(Types.begin(), Types.end(), Type) - Types.begin());
}

}  // namespace

// Each step changes its own field and leaves the larger ones alone: one hour after 23:59:59 is
// 0:59:59 on the same day, and one minute after 7:59 is 7:00. The 1899 case covers negative dates,
// where 6:00 is stored as -1.25 and plainly adding 1/24 would land on 5:00 instead of 7:00.
TEST(TimeViews, SpinFieldsWrapWithoutCarrying) {
  struct {
    TDateTime Date;
    void (TTimeCalendarViewKv::*Step)(Integer);
    Integer N;
    TDateTime Expected;
  } Cases[] = {
      {At(2026, 3, 15, 23, 59, 59), &TTimeCalendarViewKv::IncrementHour, 1, At(2026, 3, 15, 0, 59, 59)},
      {At(2026, 3, 15, 0, 10), &TTimeCalendarViewKv::IncrementHour, -1, At(2026, 3, 15, 23, 10)},
      {At(2026, 3, 15, 7, 59), &TTimeCalendarViewKv::IncrementMinute, 1, At(2026, 3, 15, 7, 0)},
      {At(2026, 3, 15, 7, 0, 0), &TTimeCalendarViewKv::IncrementSecond, -1, At(2026, 3, 15, 7, 0, 59)},
      {At(1899, 12, 29, 6), &TTimeCalendarViewKv::IncrementHour, 1, At(1899, 12, 29, 7)},
  };
  TPickerOnForm P(vTime, At(2026, 3, 15));
  for (const auto& C : Cases) {
    P.Show(vTime, C.Date);
    (P->Time->*C.Step)(C.N);
    EXPECT_DOUBLE_EQ(P->GetDateTime().Val, C.Expected.Val);
  }
}

// The hours are the active region at first, so Up turns 23 into 0 without touching the day. Right
// moves to the minutes, and Down then takes 59 to 58.
TEST(TimeViews, UpInTheHoursRegionAtTheEndOfTheDay) {
  TPickerOnForm P(vTime, At(2026, 3, 15, 23, 59, 59));
  P->SetTimeUnits(HMS);
  PressKey(P->Time, VK_UP);
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 0, 59, 59).Val);
  PressKey(P->Time, VK_RIGHT);
  PressKey(P->Time, VK_DOWN);
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 0, 58, 59).Val);
}

TEST(TimeViews, ColumnLayouts) {
  struct {
    TCalendarDateTimeUnitsKv Units;
    THoursTimeFormatKv Clock;
    std::vector<TTimeCalendarViewColTypeKv> Cols;
    // The button has no column type of its own: its text sits in row 5 of this column, which in
    // the first layout is the seconds column.
    Integer OkCol;
    // Counts the unit fields plus the OK button, so hours, minutes and seconds make 4. The AM/PM
    // column adds none: HM has 3 on either clock.
    size_t Regions;
  } Cases[] = {
      {HMS, htf24hKv, {tcvctBlankKv, tcvctHourKv, tcvctColonKv, tcvctMinuteKv, tcvctColonKv, tcvctSecondKv, tcvctBlankKv}, 5, 4},
      {HMS, htfAmPm12hKv,
       {tcvctBlankKv, tcvctHourKv, tcvctColonKv, tcvctMinuteKv, tcvctColonKv, tcvctSecondKv, tcvctBlankKv, tcvctAmPmKv,
        tcvctBlankKv},
       7, 4},
      {HM, htf24hKv, {tcvctBlankKv, tcvctBlankKv, tcvctHourKv, tcvctColonKv, tcvctMinuteKv, tcvctBlankKv, tcvctBlankKv}, 5, 3},
      {HM, htfAmPm12hKv, {tcvctBlankKv, tcvctHourKv, tcvctColonKv, tcvctMinuteKv, tcvctAmPmKv, tcvctBlankKv}, 4, 3},
      {H, htf24hKv, {tcvctBlankKv, tcvctBlankKv, tcvctBlankKv, tcvctHourKv, tcvctBlankKv, tcvctBlankKv, tcvctBlankKv}, 5, 2},
      {H, htfAmPm12hKv, {tcvctBlankKv, tcvctBlankKv, tcvctHourKv, tcvctAmPmKv, tcvctBlankKv, tcvctBlankKv}, 4, 2},
  };
  TPickerOnForm P(vTime, At(2026, 3, 15, 21, 5, 9));
  for (const auto& C : Cases) {
    // The clock format is set first, and SetTimeUnits then resets the grid, so the layout is read
    // with both settings in place.
    P->Time->SetClockSettings(C.Clock, appAmPmSuffixKv);
    P->SetTimeUnits(C.Units);
    SCOPED_TRACE(C.Cols.size());
    EXPECT_EQ(P->Time->GetColTypes(), C.Cols);
    EXPECT_EQ(P->Time->GetOkButtonCol(), C.OkCol);
    EXPECT_EQ(P->Time->GetVisibleRegions().size(), C.Regions);
    EXPECT_EQ(P->Time->CellText(C.OkCol, 5), L"OK");
    // The widths must add up to the client width exactly, with no pixels lost to rounding and none
    // beyond the edge.
    Integer Total = 0;
    for (Integer I = 0; I < P->Time->GetColCount(); ++I) Total += P->Time->GetColWidths(I);
    EXPECT_EQ(Total, P->Time->GetClientWidth());
    // Only the 12-hour layout with seconds has nine columns. Its blank between the seconds and
    // AM/PM exists in the list but takes no width.
    if (C.Cols.size() == 9) {
      EXPECT_EQ(P->Time->GetColWidths(6), 0);
    }
    // Row 2 holds the values. The time is 21:05:09, so the hour reads 21 on one clock and 9 on the
    // other.
    Integer HourCol = ColOf(P->Time, tcvctHourKv);
    EXPECT_EQ(P->Time->CellText(HourCol, 2), C.Clock == htf24hKv ? L"21" : L"9");
  }
  Integer RowTotal = 0;
  for (Integer R = 0; R < 6; ++R) RowTotal += P->Time->GetRowHeights(R);
  EXPECT_EQ(RowTotal, P->Time->GetClientHeight());
  EXPECT_GT(P->Time->GetRowHeights(5), P->Time->GetRowHeights(4));
  // Minutes without hours keep the layout there was.
  P->SetTimeUnits({cdtuMinuteKv});
  // The last case of the table was hours alone on a 12-hour clock, which has six columns, and
  // those must still be there.
  EXPECT_EQ(P->Time->GetColTypes().size(), 6u);
}

TEST(TimeViews, RegionsCycle) {
  TPickerOnForm P(vTime, At(2026, 3, 15, 10, 0));
  P->Time->SetClockSettings(htf24hKv, appAmPmSuffixKv);
  P->SetTimeUnits(HMS);
  // The cycle starts from the hours, so four steps forward visit the other three regions and wrap
  // round to the start.
  const TTimeCalendarViewActiveRegionKv Forward[] = {tcarMinutesKv, tcarSecondsKv, tcarOKButtonKv, tcarHoursKv};
  for (TTimeCalendarViewActiveRegionKv Expected : Forward) {
    PressKey(P->Time, VK_RIGHT);
    EXPECT_EQ(P->Time->GetActiveRegion(), Expected);
  }
  PressKey(P->Time, VK_LEFT);
  EXPECT_EQ(P->Time->GetActiveRegion(), tcarOKButtonKv);
  // A region the layout lacks: forward takes the first, backward the last.
  P->SetTimeUnits(H);
  // SetActiveRegion takes the seconds although this layout has only hours and OK, which is how the
  // test gets outside the list.
  P->Time->SetActiveRegion(tcarSecondsKv);
  P->Time->SelectNextRegion(true);
  EXPECT_EQ(P->Time->GetActiveRegion(), tcarHoursKv);
  P->Time->SetActiveRegion(tcarSecondsKv);
  P->Time->SelectNextRegion(false);
  EXPECT_EQ(P->Time->GetActiveRegion(), tcarOKButtonKv);
}

TEST(TimeViews, EnterOpensThePickViewOrSelects) {
  TPickerOnForm P(vTime, At(2026, 3, 15, 10, 0));
  P->Time->SetClockSettings(htf24hKv, appAmPmSuffixKv);
  P->SetTimeUnits(HMS);
  // The hours region is active, so Enter asks for the hour view that fits the clock, zooming in.
  PressKey(P->Time, VK_RETURN);
  ASSERT_EQ(P->Shown.size(), 1u);
  EXPECT_EQ(P->Shown[0].View, P->Hours24);
  EXPECT_TRUE(P->Shown[0].ZoomIn);
  // Enter in the pick view goes back and moves on to the minutes.
  PressKey(P->Hours24, VK_RETURN);
  EXPECT_EQ(P->Current, P->Time);
  EXPECT_EQ(P->Time->GetActiveRegion(), tcarMinutesKv);
  P->Time->SetActiveRegion(tcarOKButtonKv);
  PressKey(P->Time, VK_RETURN);
  EXPECT_EQ(P->Selections, 1);
  // With Ctrl, Enter leaves for the days instead of selecting, and is recorded as zooming out.
  PressKey(P->Time, VK_RETURN, true);
  EXPECT_EQ(P->Current, P->Days);
  EXPECT_FALSE(P->Shown.back().ZoomIn);
  P->Time->SetClockSettings(htfAmPm12hKv, appAmPmSuffixKv);
  // The region was left on the OK button, where Enter would select. Resetting it makes the hours
  // active again, and the 12-hour clock now leads to Hours12.
  P->Time->ResetRegion();
  PressKey(P->Time, VK_RETURN);
  EXPECT_EQ(P->Current, P->Hours12);
}

TEST(TimeViews, HoldingAnArrowRepeats) {
  TPickerOnForm P(vTime, At(2026, 3, 15, 10, 0));
  P->Time->SetClockSettings(htf24hKv, appAmPmSuffixKv);
  P->SetTimeUnits(HMS);
  Integer MinuteCol = ColOf(P->Time, tcvctMinuteKv);
  // Row 1 holds the arrows that step up.
  TRect R = P->Time->CellRect(MinuteCol, 1);
  HWND Wnd = P->Time->GetHandle();
  TPoint Mid((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  LPARAM Pos = MAKELPARAM(Mid.X, Mid.Y);
  // The real cursor goes there too: left where an earlier test put it, the window would hear
  // the mouse leave and drop the hot cell the repeat depends on.
  TPoint OnScreen = P->Time->ClientToScreen(Mid);
  SetCursorPos(OnScreen.X, OnScreen.Y);
  PostMessageW(Wnd, WM_MOUSEMOVE, 0, Pos);
  PostMessageW(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, Pos);
  ctltest::Pump();
  // 0 ms: one step at once, the repeat armed for 400 ms.
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 10, 1).Val);
  EXPECT_EQ(P->Time->GetActiveRegion(), tcarMinutesKv);
  EXPECT_TRUE(P->Time->GetTimer()->GetEnabled());
  EXPECT_EQ(P->Time->GetTimer()->GetInterval(), 400u);
  // 400, 500 and 600 ms: the ticks step while the mouse stays on the arrow.
  P->Time->TimerTick(nullptr);
  EXPECT_EQ(P->Time->GetTimer()->GetInterval(), 100u);
  P->Time->TimerTick(nullptr);
  P->Time->TimerTick(nullptr);
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 10, 4).Val);
  // Off the arrow the ticks do nothing; the release stops them.
  TRect Off = P->Time->CellRect(MinuteCol, 4);
  PostMessageW(Wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Off.Left + 2, Off.Top + 2));
  ctltest::Pump();
  // The button is still down, but the mouse is now over row 4, so this tick must leave 10:04 as it
  // is.
  P->Time->TimerTick(nullptr);
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 10, 4).Val);
  PostMessageW(Wnd, WM_LBUTTONUP, 0, MAKELPARAM(Off.Left + 2, Off.Top + 2));
  ctltest::Pump();
  EXPECT_FALSE(P->Time->GetTimer()->GetEnabled());
}

TEST(TimeViews, ClicksOnValuesAndOk) {
  TPickerOnForm P(vTime, At(2026, 3, 15, 10, 0));
  P->Time->SetClockSettings(htf24hKv, appAmPmSuffixKv);
  P->SetTimeUnits(HMS);
  ClickCell(P->Time, ColOf(P->Time, tcvctSecondKv), 2);
  EXPECT_EQ(P->Current, P->Seconds);
  // The click on the seconds opened their pick view, so the time view has to be brought back
  // before its OK button can be clicked.
  P->ShowCalendarView(P->Time, false, false);
  ClickCell(P->Time, P->Time->GetOkButtonCol(), 5);
  EXPECT_EQ(P->Selections, 1);
  // A right click goes back to the days even on a blank corner cell.
  ClickCell(P->Time, 0, 0, true);
  EXPECT_EQ(P->Current, P->Days);
}

TEST(TimeViews, WheelStepsTheUnitUnderTheMouse) {
  TPickerOnForm P(vTime, At(2026, 3, 15, 10, 0));
  P->Time->SetClockSettings(htf24hKv, appAmPmSuffixKv);
  P->SetTimeUnits(HMS);
  auto Over = [&](Integer Col) {
    TRect R = P->Time->CellRect(Col, 2);
    // WheelIncrement is called directly and takes screen coordinates, hence the conversion of a
    // point in the value row.
    return P->Time->ClientToScreen(TPoint((R.Left + R.Right) / 2, R.Top + 2));
  };
  EXPECT_TRUE(P->Time->WheelIncrement({}, Over(ColOf(P->Time, tcvctMinuteKv)), true));
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 10, 1).Val);
  EXPECT_TRUE(P->Time->WheelIncrement({}, Over(ColOf(P->Time, tcvctHourKv)), false));
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 9, 1).Val);
  // Over a colon the wheel is still reported as handled, but there is no unit to step, so the time
  // stays 9:01.
  EXPECT_TRUE(P->Time->WheelIncrement({}, Over(ColOf(P->Time, tcvctColonKv)), true));
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 9, 1).Val);
}

TEST(TimeViews, PickViewsStepAndSnap) {
  // Left and Right move one cell, Up and Down one row. A row is 20 minutes or seconds, 8 hours in
  // the 24-hour view and 6 in the 12-hour view. Minutes and seconds end on the nearest multiple of
  // five: 10:58 plus 5 is 11:03, which becomes 11:05. Unlike the spin fields these steps carry, so
  // 23:57 goes on to midnight of the next day. The page keys move by the next larger unit and keep
  // the value, as 10:00:59 to 9:59:59 shows. A step past the end of 9999 leaves the date
  // unchanged.
  struct {
    TViewIndex View;
    TDateTime Date;
    Word Key;
    TDateTime Expected;
  } Cases[] = {
      {vMinutes, At(2026, 3, 15, 10, 40), VK_DOWN, At(2026, 3, 15, 11, 0)},
      {vMinutes, At(2026, 3, 15, 10, 39, 7), VK_DOWN, At(2026, 3, 15, 11, 0, 7)},  // 10:59 snaps into the next hour
      {vMinutes, At(2026, 3, 15, 10, 58), VK_RIGHT, At(2026, 3, 15, 11, 5)},
      {vMinutes, At(2026, 3, 15, 0, 2), VK_LEFT, At(2026, 3, 14, 23, 55)},
      {vMinutes, At(2026, 3, 15, 23, 57), VK_RIGHT, At(2026, 3, 16, 0, 0)},
      {vMinutes, At(2026, 3, 15, 10, 40), VK_NEXT, At(2026, 3, 15, 11, 40)},
      {vSeconds, At(2026, 3, 15, 10, 0, 39), VK_DOWN, At(2026, 3, 15, 10, 1, 0)},
      {vSeconds, At(2026, 3, 15, 10, 0, 59), VK_RIGHT, At(2026, 3, 15, 10, 1, 5)},
      {vSeconds, At(2026, 3, 15, 10, 0, 59), VK_PRIOR, At(2026, 3, 15, 9, 59, 59)},
      {vHours24, At(2026, 3, 15, 22, 30), VK_DOWN, At(2026, 3, 16, 6, 30)},
      {vHours24, At(2026, 3, 15, 0, 30), VK_LEFT, At(2026, 3, 14, 23, 30)},
      {vHours12, At(2026, 3, 15, 10, 30), VK_DOWN, At(2026, 3, 15, 16, 30)},
      {vHours24, At(9999, 12, 31, 23, 30), VK_RIGHT, At(9999, 12, 31, 23, 30)},
      {vMinutes, At(9999, 12, 31, 23, 58), VK_RIGHT, At(9999, 12, 31, 23, 58)},
  };
  TPickerOnForm P(vDays, At(2026, 3, 15));
  for (const auto& C : Cases) {
    P.Show(C.View, C.Date);
    PressKey(P->Current, C.Key);
    EXPECT_DOUBLE_EQ(P->GetDateTime().Val, C.Expected.Val) << C.View << " " << C.Key;
  }
}

TEST(TimeViews, PickViewCells) {
  TPickerOnForm P(vHours12, At(2026, 3, 15, 12, 25, 35));
  const wchar_t* Hours[] = {L"12", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10", L"11"};
  // The same twelve texts appear twice, in rows 1 and 2 for AM and rows 4 and 5 for PM. Hour 7,
  // for example, is in column 1 of rows 2 and 5. The time is 12:25, so in the PM block only the
  // first cell is selected.
  for (Integer I = 0; I < 12; ++I) {
    bool Selected = false;
    EXPECT_EQ(CellText(P->Hours12, I % 6, 1 + I / 6), Hours[I]);
    EXPECT_EQ(CellText(P->Hours12, I % 6, 4 + I / 6, &Selected), Hours[I]);
    EXPECT_EQ(Selected, I == 0);
  }
  TDateTime D;
  // Rows 0 and 3 carry the AM and PM labels, so they have no date to give.
  EXPECT_FALSE(P->Hours12->TryDateFromCell(TGridCoord{2, 0}, D));
  EXPECT_FALSE(P->Hours12->TryDateFromCell(TGridCoord{2, 3}, D));
  // The minute view is not the current one and the picker does not update it, so it is given the
  // date directly.
  P->Minutes->SetDateTime(P->GetDateTime());
  bool Selected = false;
  // Four cells of five minutes make a row, so 25 is cell 5: column 1 of row 1. In the seconds view
  // 35 is cell 7, column 3 of the same row.
  EXPECT_EQ(CellText(P->Minutes, 1, 1, &Selected), L"25");
  EXPECT_TRUE(Selected);
  EXPECT_EQ(CellText(P->Minutes, 0, 0), L"00");
  P->Seconds->SetDateTime(P->GetDateTime());
  EXPECT_EQ(CellText(P->Seconds, 3, 1, &Selected), L"35");
  EXPECT_TRUE(Selected);
  EXPECT_FALSE(P->Hours24->ShowTodayInfo());
  EXPECT_FALSE(P->Time->ShowTodayInfo());
  P->Hours24->SetDateTime(P->GetDateTime());
  EXPECT_EQ(P->Hours24->GetDateInfoText(), DateToStr(P->GetDateTime()));
  // The text fills in the units already chosen and leaves a mark for the one being picked.
  EXPECT_EQ(P->Minutes->GetDateInfoText(), DateToStr(P->GetDateTime()) + L" 12:(M)");
  EXPECT_EQ(P->Seconds->GetDateInfoText(), DateToStr(P->GetDateTime()) + L" 12:25:(S)");
}

TEST(TimeViews, TwelveHourClicks) {
  TPickerOnForm P(vHours12, At(2026, 3, 15, 9, 25));
  P->SetTimeUnits(HMS);
  // Only the hour changes: 9:25 becomes 12:25, and the minutes are picked next.
  ClickCell(P->Hours12, 0, 4);  // the PM block's 12
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 12, 25).Val);
  EXPECT_EQ(P->Current, P->Minutes);
  P->ShowCalendarView(P->Hours12, true, false);
  // Taken after the call above, which adds a record of its own, so that any growth can only come
  // from the click.
  size_t Before = P->Shown.size();
  ClickCell(P->Hours12, 3, 3);  // the PM label
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 12, 25).Val);
  EXPECT_EQ(P->Shown.size(), Before);
  P->Hours12->Repaint();  // the labels paint without raising
}

TEST(TimeViews, TwentyFourHourClicksFollowTheUnits) {
  struct {
    TCalendarDateTimeUnitsKv Units;
    bool Right;
    TViewIndex Expected;
  } Cases[] = {{HM, false, vMinutes}, {HMS, false, vTime}, {H, false, vTime}, {HM, true, vTime}};
  for (const auto& C : Cases) {
    TPickerOnForm P(vHours24, At(2026, 3, 15, 9, 25));
    P->SetTimeUnits(C.Units);
    // Eight hours make a row, so column 5 of row 1 is 13 o'clock. The 25 minutes stay.
    ClickCell(P->Hours24, 5, 1, C.Right);
    EXPECT_EQ(P->Current, P->All[size_t(C.Expected)]);
    // A right click only goes back, so no picked hour is expected.
    if (!C.Right) {
      EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 13, 25).Val);
    }
  }
  TPickerOnForm P(vSeconds, At(2026, 3, 15, 9, 25));
  // Column 1 of row 0 is five seconds. After the seconds there is nothing finer to pick, so the
  // click returns to the time view.
  ClickCell(P->Seconds, 1, 0);
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 15, 9, 25, 5).Val);
  EXPECT_EQ(P->Current, P->Time);
}
