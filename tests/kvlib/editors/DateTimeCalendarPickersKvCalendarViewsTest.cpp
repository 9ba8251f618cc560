// The calendar views against a stand-in picker: what the decades, years, months and days views
// show and select, the dates their cells choose, stepping with the keys (also at the limits of
// the calendar), zooming, the mouse, and the days view's weeks, week numbers and holidays.

#include "tests/kvlib/editors/DateTimeCalendarPickersKvTestUtil.h"

#include "framework/DateUtils.h"

using namespace calviewtest;

// The grid has 4 columns and 3 rows, and the cell at (C, R) holds the decade 1990 + 10 * (4 * R +
// C). For 2026 that puts the selected 2020s at column 3, row 0. The ten decades of the century are
// framed by one from each neighbouring century, and those two count as outside.
TEST(CalendarViews, DecadesViewOf2026) {
  TPickerOnForm P(vDecades, At(2026, 5, 6));
  bool Selected = false, Outside = false;
  EXPECT_EQ(CellText(P->Decades, 0, 0, &Selected, &Outside), L"1990-\r\n1999  ");
  EXPECT_TRUE(Outside);
  EXPECT_EQ(CellText(P->Decades, 3, 2, &Selected, &Outside), L"2100-\r\n2109  ");
  EXPECT_TRUE(Outside);
  for (Integer R = 0; R < 3; ++R)
    for (Integer C = 0; C < 4; ++C) {
      CellText(P->Decades, C, R, &Selected, &Outside);
      EXPECT_EQ(Selected, C == 3 && R == 0) << C << "," << R;
      EXPECT_EQ(Outside, (C == 0 && R == 0) || (C == 3 && R == 2)) << C << "," << R;
    }
  // The caption and the range cover the century alone: 2100 has a cell on the grid, yet it is not
  // in the view's range.
  EXPECT_EQ(P->Decades->GetDateInfoText(), L"2000-2099");
  EXPECT_TRUE(P->Decades->DateInViewRange(At(2099, 12, 31)));
  EXPECT_FALSE(P->Decades->DateInViewRange(At(2100, 1, 1)));
}

// Twelve cells show the ten years of the decade plus one on either side, so cell 0 is 2019 and
// cell 11 is 2030, both flagged as outside.
TEST(CalendarViews, YearsViewOf2026) {
  TPickerOnForm P(vYears, At(2026, 5, 6));
  for (Integer I = 0; I < 12; ++I) {
    bool Selected = false, Outside = false;
    EXPECT_EQ(CellText(P->Years, I % 4, I / 4, &Selected, &Outside), IntToStr(2019 + I));
    EXPECT_EQ(Selected, 2019 + I == 2026);
    EXPECT_EQ(Outside, I == 0 || I == 11);
  }
  EXPECT_EQ(P->Years->GetDateInfoText(), L"2020-2029");
}

TEST(CalendarViews, MonthsViewShowsTheLocaleNames) {
  TPickerOnForm P(vMonths, At(2026, 5, 6));
  bool Selected = false;
  for (Integer M = 1; M <= 12; ++M) {
    EXPECT_EQ(CellText(P->Months, (M - 1) % 4, (M - 1) / 4, &Selected), FormatSettings.ShortMonthNames[M - 1]);
    EXPECT_EQ(Selected, M == 5);
  }
  EXPECT_EQ(P->Months->GetDateInfoText(), L"2026");
}

// A cell replaces only its own part of the date and keeps the rest, time included. In the decades
// view the last digit of the year stays: cell (1, 1) is the 2040s, so 2024 becomes 2044. In the
// years view, cell (1, 2) is index 9, which is 2019 + 9 = 2028.
TEST(CalendarViews, DatesFromCells) {
  TPickerOnForm P(vDecades, At(2024, 2, 29, 13, 14));
  struct {
    TCustomCalendarViewKv* View;
    Integer Col, Row;
    bool Ok;
    TDateTime Date;
  } Cases[] = {
      {P->Decades, 0, 1, false, At(2024, 2, 29, 13, 14)},  // 2034 has no 29 February
      {P->Decades, 1, 1, true, At(2044, 2, 29, 13, 14)},
      {P->Years, 1, 2, true, At(2028, 2, 29, 13, 14)},
      {P->Years, 2, 0, false, At(2024, 2, 29, 13, 14)},    // 2021 has no 29 February
      {P->Months, 1, 1, true, At(2024, 6, 29, 13, 14)},
      {P->Months, 1, 0, true, At(2024, 2, 29, 13, 14)},
      {P->Days, 0, 1, false, At(2024, 2, 29, 13, 14)},     // the week numbers choose nothing
      {P->Days, 1, 0, false, At(2024, 2, 29, 13, 14)},     // nor do the day names
  };
  // A refused cell still fills in the output: it gets the view's current date, so the date is
  // compared for refusals too.
  for (auto& C : Cases) {
    C.View->SetDateTime(P->GetDateTime());
    TDateTime D;
    EXPECT_EQ(C.View->TryDateFromCell(TGridCoord{C.Col, C.Row}, D), C.Ok) << C.View->ClassName() << C.Col << C.Row;
    EXPECT_DOUBLE_EQ(D.Val, C.Date.Val) << C.View->ClassName() << C.Col << C.Row;
  }
}

// Cell (0, 1) is the 2030s, where keeping the final 4 gives 2034, not a leap year.
TEST(CalendarViews, ClickOnADecadeThatLacks29FebruaryKeepsTheDate) {
  TPickerOnForm P(vDecades, At(2024, 2, 29));
  ClickCell(P->Decades, 0, 1);
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2024, 2, 29).Val);
  // The click still zooms in.
  ASSERT_EQ(P->Shown.size(), 1u);
  EXPECT_EQ(P->Shown[0].View, P->Years);
  EXPECT_TRUE(P->Shown[0].ZoomIn);
}

// Day number 0 is Monday and 6 is Sunday. Column 0 holds the week numbers and row 0 the day names,
// so the days start at cell (1, 1). With Sunday first, March 2026 opens on 22 February and the 1st
// lands in the second week row; with Monday first, June 2026 opens on the 1st itself.
TEST(CalendarViews, FirstDayOfTheWeek) {
  TPickerOnForm P(vDays, At(2026, 3, 15));
  P->Days->SetFirstWeekDayNum(6);
  EXPECT_DOUBLE_EQ(P->Days->GetStartDate().Val, At(2026, 2, 22).Val);
  EXPECT_EQ(P->Days->DayNameText(1), FormatSettings.ShortDayNames[0]);  // Sunday
  TDateTime D;
  ASSERT_TRUE(P->Days->TryDateFromCell(TGridCoord{1, 2}, D));
  EXPECT_DOUBLE_EQ(D.Val, At(2026, 3, 1).Val);
  P->Days->SetFirstWeekDayNum(0);
  P->SetDateTime(At(2026, 6, 10));
  EXPECT_DOUBLE_EQ(P->Days->GetStartDate().Val, At(2026, 6, 1).Val);
  EXPECT_EQ(P->Days->DayNameText(1), FormatSettings.ShortDayNames[1]);  // Monday
  EXPECT_EQ(P->Days->GetDateInfoText(), FormatDateTime(L"MMMM YYYY", At(2026, 6, 10)));
}

// The last date is Friday 31 December 9999. Rows start on Mondays from 29 November, so row 5
// starts on 27 December and its fifth day is the last one. Row 6 would start in the year 10000, so
// its week number is empty.
TEST(CalendarViews, WeekNumbersEndWithTheCalendar) {
  TPickerOnForm P(vDays, At(9999, 12, 15));
  P->Days->SetFirstWeekDayNum(0);
  EXPECT_DOUBLE_EQ(P->Days->GetStartDate().Val, At(9999, 11, 29).Val);
  EXPECT_EQ(P->Days->WeekNoText(1), L"48");
  EXPECT_EQ(P->Days->WeekNoText(5), L"52");
  EXPECT_EQ(P->Days->WeekNoText(6), L"");
  TDateTime D;
  EXPECT_TRUE(P->Days->TryDateFromCell(TGridCoord{5, 5}, D));   // 31 December 9999
  EXPECT_FALSE(P->Days->TryDateFromCell(TGridCoord{6, 5}, D));  // past it
  P->Days->Repaint();  // paints the cells past the calendar without raising
}

// With Monday first, the grid starts on a Monday, so indexes 5 and 6 of each run of seven are
// Saturday and Sunday.
TEST(CalendarViews, HolidaysFollowTheWorkingDays) {
  TPickerOnForm P(vDays, At(2026, 6, 10));
  P->Days->SetFirstWeekDayNum(0);
  for (Integer I = 0; I < TDaysCalendarViewKv::DayCellCount; ++I)
    EXPECT_EQ(P->Days->GetDayInfo(I)->GetIsHoliday(), I % 7 >= 5) << I;
}

// Left and right move one cell, up and down one row: 4 months, 4 years, 40 years or 7 days. Page
// keys move a whole period, such as a month in the days view or a century in the decades view.
// Unlike a cell choice, a key step shortens the day when the target month lacks it: 31 January
// goes to 28 February.
TEST(CalendarViews, KeysStepThePickerDate) {
  struct {
    TViewIndex View;
    TDateTime Date;
    Word Key;
    TDateTime Expected;
  } Cases[] = {
      {vMonths, At(2026, 1, 31, 9, 30), VK_RIGHT, At(2026, 2, 28, 9, 30)},
      {vMonths, At(2024, 1, 31), VK_DOWN, At(2024, 5, 31)},
      {vYears, At(2024, 2, 29), VK_RIGHT, At(2025, 2, 28)},
      {vYears, At(2026, 1, 1), VK_UP, At(2022, 1, 1)},
      {vDecades, At(2026, 1, 1), VK_LEFT, At(2016, 1, 1)},
      {vDecades, At(2026, 1, 1), VK_DOWN, At(2066, 1, 1)},
      {vDays, At(2026, 3, 1, 8), VK_LEFT, At(2026, 2, 28, 8)},
      {vDays, At(2026, 3, 1), VK_UP, At(2026, 2, 22)},
      {vDays, At(2026, 3, 1), VK_NEXT, At(2026, 4, 1)},
      {vDecades, At(2026, 3, 1), VK_PRIOR, At(1926, 3, 1)},
      // Steps that would leave the calendar change nothing.
      {vDecades, At(9950, 1, 1), VK_NEXT, At(9950, 1, 1)},
      {vDecades, At(9995, 1, 1), VK_RIGHT, At(9995, 1, 1)},
      {vYears, At(9999, 6, 1), VK_RIGHT, At(9999, 6, 1)},
      {vDays, At(9999, 12, 31, 12), VK_RIGHT, At(9999, 12, 31, 12)},
      {vDays, At(1, 1, 3), VK_UP, At(1, 1, 3)},
      {vMonths, At(1, 1, 3), VK_LEFT, At(1, 1, 3)},
  };
  TPickerOnForm P(vDays, At(2026, 3, 1));
  for (const auto& C : Cases) {
    P.Show(C.View, C.Date);
    Word Key = C.Key;
    P->Current->KeyDown(Key, {});
    // The key is consumed even when the step was refused at a limit of the calendar.
    EXPECT_EQ(Key, 0) << C.View << " " << C.Key;
    EXPECT_DOUBLE_EQ(P->GetDateTime().Val, C.Expected.Val) << C.View << " " << C.Key;
  }
}

// Whether Enter selects depends on the picker's units: the days view selects only while no finer
// view follows it. The handler clears the key when it selects, but leaves it set after zooming in
// from decades.
TEST(CalendarViews, EnterZoomsInAndSelectsOnTheFinestView) {
  TPickerOnForm P(vDecades, At(2026, 3, 1));
  Word Key = VK_RETURN;
  P->Decades->KeyDown(Key, {});
  ASSERT_EQ(P->Shown.size(), 1u);
  EXPECT_EQ(P->Shown[0].View, P->Years);
  EXPECT_EQ(Key, VK_RETURN);  // left to the picker
  Key = VK_RETURN;
  P->Days->KeyDown(Key, {});
  EXPECT_EQ(P->Selections, 1);
  EXPECT_EQ(Key, 0);
  // Ctrl+Enter on the first view finds nothing coarser.
  Key = VK_RETURN;
  P->Decades->KeyDown(Key, {ssCtrl});
  EXPECT_EQ(Key, VK_RETURN);
  Key = VK_RETURN;
  P->Days->KeyDown(Key, {ssCtrl});
  EXPECT_EQ(Key, 0);
  EXPECT_EQ(P->Shown.back().View, P->Months);
  EXPECT_FALSE(P->Shown.back().ZoomIn);
  // With hours in the units the days view zooms into the time view.
  P->SetTimeUnits({cdtuYearKv, cdtuMonthKv, cdtuDayKv, cdtuHourKv});
  Key = VK_RETURN;
  P->Days->KeyDown(Key, {});
  EXPECT_EQ(P->Shown.back().View, P->Time);
  EXPECT_EQ(P->Selections, 1);
}

// Row 2 begins on Monday 2 March, so column 3 is the 4th; the time of day, 10:40, survives the
// choice.
TEST(CalendarViews, ClickingADayChoosesItAndSelects) {
  TPickerOnForm P(vDays, At(2026, 3, 15, 10, 40));
  P->Days->SetFirstWeekDayNum(0);
  ClickCell(P->Days, 3, 2);  // Wednesday of the second week: 4 March
  EXPECT_DOUBLE_EQ(P->GetDateTime().Val, At(2026, 3, 4, 10, 40).Val);
  EXPECT_EQ(P->Selections, 1);
  EXPECT_EQ(P->InputMethod, iimMouseKv);
  // With the extra flag, the same click zooms out to the months and adds no selection.
  ClickCell(P->Days, 3, 2, true);
  ASSERT_FALSE(P->Shown.empty());
  EXPECT_EQ(P->Shown.back().View, P->Months);
  EXPECT_EQ(P->Selections, 1);
}

// Windows can send a mouse move although the pointer has not moved. Such a message must not take
// the input method away from the keyboard; a change of one pixel is enough to do so.
TEST(CalendarViews, AMoveAtTheRestingPositionIsNoMouseInput) {
  TPickerOnForm P(vDays, At(2026, 3, 15));
  HWND Wnd = P->Days->GetHandle();
  PostMessageW(Wnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 30));
  ctltest::Pump();
  EXPECT_EQ(P->InputMethod, iimMouseKv);
  P->InputMethod = iimKeyboardKv;
  PostMessageW(Wnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 30));
  ctltest::Pump();
  EXPECT_EQ(P->InputMethod, iimKeyboardKv);
  PostMessageW(Wnd, WM_MOUSEMOVE, 0, MAKELPARAM(21, 30));
  ctltest::Pump();
  EXPECT_EQ(P->InputMethod, iimMouseKv);
}

TEST(CalendarViews, PaintMarksTheSelectedDayAndToday) {
  TPickerOnForm P(vDays, Now());
  // Showing the form may already have painted cells, so the record is emptied to count a single
  // repaint.
  P->Backgrounds.clear();
  P->Days->Repaint();
  Integer SelectedCells = 0, TodayCells = 0, HotCells = 0;
  for (const TCalendarViewDrawStateKv& S : P->Backgrounds) {
    SelectedCells += S.Contains(cvdsSelectedKv);
    TodayCells += S.Contains(cvdsNowKv);
    HotCells += S.Contains(cvdsHotTrackKv);
  }
  // Six weeks of seven days; the day names and week numbers add no entries here.
  EXPECT_EQ(P->Backgrounds.size(), 42u);
  EXPECT_EQ(SelectedCells, 1);
  EXPECT_EQ(TodayCells, 1);
  EXPECT_EQ(HotCells, 0);  // keyboard input: no cell is hot
  EXPECT_GT(P->PaintBufferFills, 0);
}

// Pixels left over from the division go to the leading cells: 101 over 4 columns is 25 with 1
// spare, so column 0 gets 26. 62 over 3 rows is 20 with 2 spare, so row 0 gets 21 and the last row
// none.
TEST(CalendarViews, CellLayout) {
  TPickerOnForm P(vMonths, At(2026, 3, 15));
  P->Months->SetBounds(0, 0, 101, 62);
  P->Months->LayoutCells();
  EXPECT_EQ(P->Months->GetColWidths(0), 26);
  EXPECT_EQ(P->Months->GetColWidths(1), 25);
  EXPECT_EQ(P->Months->GetRowHeights(0), 21);
  EXPECT_EQ(P->Months->GetRowHeights(2), 20);
  P->ShowCalendarView(P->Days, true, false);
  P->Days->HandleNeeded();
  P->Days->SetBounds(0, 0, 250, 140);
  P->Days->LayoutCells();
  Integer Total = 0;
  for (Integer C = 0; C < 8; ++C) Total += P->Days->GetColWidths(C);
  EXPECT_EQ(Total, 250);
  // The canvas must carry the view's font, or the text sizes measured below would not match those
  // of the layout.
  P->Days->GetCanvas()->GetFont()->Assign(P->Days->GetFont());
  EXPECT_EQ(P->Days->GetColWidths(0), P->Days->GetCanvas()->TextWidth(L"000"));
  Integer W = 0, H = 0;
  P->Days->CalcViewSize(W, H);
  // Seven rows: the day names and six weeks. The width is a multiple of 8, for the week numbers
  // and seven days.
  EXPECT_EQ(H, P->Days->GetCanvas()->TextHeight(L"Wg") * 7);
  EXPECT_EQ(W % 8, 0);
}
