// The calendar picker, its popup form and the image transformer: the view list of the units, the
// today label, the popup's start view, a day click as OK and Esc as cancel, and the animation
// ending at its transform time on a stepped clock.

#include <gtest/gtest.h>

#include "framework/DateUtils.h"
#include "framework/graphics/Bitmap.h"
#include "kvlib/editors/DateTimeCalendarPickersKv.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "tests/kvlib/editors/DateTimeCalendarPickersKvTestUtil.h"

using namespace ctltest;

namespace {

TDateTime CalendarPickerTestToday() { return EncodeDate(2026, 3, 15); }

// A clock that moves a fixed step at every reading.
UInt64 SteppedClockNow = 0;
UInt64 SteppedClockStep = 400;
UInt64 SteppedClock() { return SteppedClockNow += SteppedClockStep; }

struct TPickerScope {
  TCalendarPickerTodayFuncKv SavedToday = SetCalendarPickerTodayFunc(&CalendarPickerTestToday);
  TImageTransformTickFuncKv SavedClock = SetImageTransformTickFunc(&SteppedClock);
  bool SavedTimePage = KvLibManager()->GetDateTimeCalendarPickerShowTimeSelectionPage();
  TPickerScope() { SteppedClockStep = 400; }
  ~TPickerScope() {
    SetCalendarPickerTodayFunc(SavedToday);
    SetImageTransformTickFunc(SavedClock);
    KvLibManager()->SetDateTimeCalendarPickerShowTimeSelectionPage(SavedTimePage);
  }
};

// A picker on a shown form.
struct TPickerForm {
  TPickerScope Scope;
  TFormHolder F{400, 350};
  TDateTimeCalendarPickerKv* Picker;
  Integer Selections = 0;
  TPickerForm() : Picker(new TDateTimeCalendarPickerKv(F.Form)) {
    Picker->SetParent(F.Form);
    Picker->SetOnDateTimeSelected([this](TObject*) { ++Selections; });
    F->Show();
    Pump();
  }
};

void FillBitmap(TBitmap* B, TColor C) {
  B->GetCanvas()->GetBrush()->SetColor(C);
  B->GetCanvas()->FillRect(TRect(0, 0, B->GetWidth(), B->GetHeight()));
}

}  // namespace

TEST(CalendarPicker, ViewListFollowsTheUnits) {
  TPickerForm P;
  TDateTimeCalendarPickerKv* Pk = P.Picker;
  struct {
    TCalendarDateTimeUnitsKv Units;
    bool TimePage;
    size_t Views;
    bool Header;
  } Cases[] = {
      {{cdtuYearKv, cdtuMonthKv, cdtuDayKv}, true, 4, true},
      {{cdtuYearKv, cdtuMonthKv, cdtuDayKv, cdtuHourKv, cdtuMinuteKv}, true, 5, true},
      {{cdtuYearKv, cdtuMonthKv, cdtuDayKv, cdtuHourKv}, false, 4, true},
      {{cdtuMonthKv}, true, 1, true},
      {{cdtuHourKv, cdtuMinuteKv}, true, 1, false},
      {{cdtuHourKv, cdtuMinuteKv}, false, 0, false},
  };
  for (const auto& C : Cases) {
    KvLibManager()->SetDateTimeCalendarPickerShowTimeSelectionPage(C.TimePage);
    Pk->SetTimeUnits(TCalendarDateTimeUnitsKv{});
    Pk->SetTimeUnits(TCalendarDateTimeUnitsKv{cdtuYearKv, cdtuMonthKv, cdtuDayKv});
    TCustomCalendarViewKv* Before = Pk->CurrentCalendarView();
    Pk->SetTimeUnits(C.Units);
    SCOPED_TRACE(Integer(C.Views));
    EXPECT_EQ(Pk->CalendarViewList().size(), C.Views);
    EXPECT_EQ(Pk->GetPriorPeriodButton()->GetVisible(), C.Header);
    EXPECT_EQ(Pk->GetNextPeriodButton()->GetVisible(), C.Header);
    EXPECT_EQ(Pk->GetDateInfo()->GetVisible(), C.Header);
    // No view to zoom through: the view shown stays.
    if (C.Views == 0) {
      EXPECT_EQ(Pk->CurrentCalendarView(), Before);
    }
  }
}

TEST(CalendarPicker, TodayLabelWhenTodayIsAlreadyTheValue) {
  TPickerForm P;
  TDateTimeCalendarPickerKv* Pk = P.Picker;
  Pk->SetDateTime(calviewtest::At(2026, 3, 15, 9, 30));
  bool AutoRepeat = false, Handled = false;
  Pk->InfoLabelDown(Pk->GetTodayInfo(), AutoRepeat, Handled);
  EXPECT_EQ(P.Selections, 1);
  EXPECT_DOUBLE_EQ(Pk->GetDateTime().Val, calviewtest::At(2026, 3, 15, 9, 30));
  // From the months view it goes back to the days view first, without a selection.
  Pk->ShowCalendarView(Pk->GetMonthsView(), false, false);
  Pk->InfoLabelDown(Pk->GetTodayInfo(), AutoRepeat, Handled);
  EXPECT_EQ(Pk->CurrentCalendarView(), Pk->GetDaysView());
  EXPECT_EQ(P.Selections, 1);
  // Another day: today's date with the time of day kept.
  Pk->SetDateTime(calviewtest::At(2025, 7, 1, 9, 30));
  Pk->InfoLabelDown(Pk->GetTodayInfo(), AutoRepeat, Handled);
  EXPECT_DOUBLE_EQ(Pk->GetDateTime().Val, calviewtest::At(2026, 3, 15, 9, 30));
  EXPECT_EQ(P.Selections, 1);
  EXPECT_NE(Pk->GetTodayInfo()->GetTodayText().find(DateToStr(CalendarPickerTestToday(), FormatSettings)), String::npos);
}

TEST(CalendarPicker, AnimatedZoomAndSlideEndOnTheNewView) {
  TPickerForm P;
  TDateTimeCalendarPickerKv* Pk = P.Picker;
  Pk->SetDateTime(calviewtest::At(2026, 3, 15));
  Pk->ShowCalendarView(Pk->GetMonthsView(), false, true);
  EXPECT_EQ(Pk->CurrentCalendarView(), Pk->GetMonthsView());
  EXPECT_FALSE(Pk->GetImageTrans()->GetVisible());
  EXPECT_DOUBLE_EQ(Pk->GetImageTrans()->GetLastFraction(), 1.0);
  // Out of the view's year: the period slides.
  Pk->NextPeriod(true);
  EXPECT_DOUBLE_EQ(Pk->GetDateTime().Val, calviewtest::At(2027, 3, 15));
  EXPECT_EQ(Pk->GetImageTrans()->GetTransformStyle(), itsRightToLeftTransformKv);
  EXPECT_DOUBLE_EQ(Pk->GetImageTrans()->GetLastFraction(), 1.0);
}

TEST(ImageTransformator, AnimationEndsAtTransformTimeWhenAFrameTakesLonger) {
  TPickerScope Scope;
  TFormHolder F{200, 200};
  auto* T = new TImageTransformatorKv(F.Form);
  T->SetBounds(0, 0, 40, 30);
  T->SetParent(F.Form);
  F->Show();
  Pump();
  T->Reset(nullptr, nullptr);
  FillBitmap(T->GetBitmap1(), clRed);
  FillBitmap(T->GetBitmap2(), clBlue);
  struct {
    TImageTransformStyleKv Style;
    TRect Zoom;
  } Cases[] = {
      {itsTransparentTransformKv, TRect()},
      {itsLeftToRightTransformKv, TRect()},
      {itsRightToLeftTransformKv, TRect()},
      {itsZoomInTransformKv, TRect(10, 10, 20, 20)},
      {itsZoomOutTransformKv, TRect(10, 10, 20, 20)},
      {itsZoomInTransformKv, TRect(10, 10, 10, 20)},  // empty: fades
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(Integer(C.Style));
    T->SetTransformStyle(C.Style);
    T->SetZoomWinRect(C.Zoom);
    T->SetTransformTime(1000);
    // Frames at 1, 400 and 800 ms; the next reading is past the end and paints the last one.
    T->AnimatedTransform();
    EXPECT_EQ(T->GetFrameCount(), 4);
    EXPECT_DOUBLE_EQ(T->GetLastFraction(), 1.0);
    for (TPoint Pt : {TPoint(0, 0), TPoint(20, 15), TPoint(39, 29)})
      EXPECT_EQ(T->GetResultBitmap()->GetCanvas()->GetPixel(Pt.X, Pt.Y), clBlue) << Pt.X << "," << Pt.Y;
  }
  // Halfway a fade mixes both pictures; so does a zoom without a rectangle.
  T->SetTransformStyle(itsZoomInTransformKv);
  T->SetZoomWinRect(TRect());
  T->PaintFrame(0.5);
  TColor Mid = T->GetResultBitmap()->GetCanvas()->GetPixel(20, 15);
  EXPECT_NE(Mid, clRed);
  EXPECT_NE(Mid, clBlue);
}

TEST(PopupCalendarForm, OpensInTheDaysViewAndCloses) {
  TPickerScope Scope;
  TFormHolder F{200, 100};
  F->Show();
  Pump();
  auto* Popup = TComponent::Create<TPopupDateTimeCalendarFormKv>(F.Form);
  std::vector<bool> Closes;
  TCloseWinCallbackProcKv Callback = [&](TWinControl*, bool Accept) { Closes.push_back(Accept); };
  Popup->SetTimeUnits(TCalendarDateTimeUnitsKv{cdtuYearKv, cdtuMonthKv, cdtuDayKv});
  Popup->UpdateSize();
  Popup->DropDown(TPoint(20, 20), Callback, calviewtest::At(2024, 3, 5, 14, 30));
  Pump();
  TDateTimeCalendarPickerKv* Pk = Popup->Calendar;
  EXPECT_EQ(Pk->CurrentCalendarView(), Pk->GetDaysView());
  // No border: the picker fills the form.
  EXPECT_EQ(Popup->GetBorderWidth(), 0);
  EXPECT_EQ(Popup->GetControlClientRect(), Popup->GetClientRect());
  EXPECT_EQ(Pk->GetBoundsRect(), Popup->GetClientRect());
  // The drop-down ends in the months view ...
  Pk->ShowCalendarView(Pk->GetMonthsView(), false, false);
  Popup->Cancel();
  Pump();
  EXPECT_EQ(Closes, std::vector<bool>{false});
  // ... and the next one starts in the days view again.
  Popup->DropDown(TPoint(20, 20), Callback, calviewtest::At(2024, 3, 5, 14, 30));
  Pump();
  EXPECT_EQ(Pk->CurrentCalendarView(), Pk->GetDaysView());
  // A click on a day is the choice.
  TDaysCalendarViewKv* Days = static_cast<TDaysCalendarViewKv*>(Pk->GetDaysView());
  TDateTime Start = Days->GetStartDate();
  Integer Index = Integer(calviewtest::At(2024, 3, 7) - Start.Val);
  calviewtest::ClickCell(Days, 1 + Index % 7, 1 + Index / 7);
  Pump();
  EXPECT_EQ(Closes, (std::vector<bool>{false, true}));
  EXPECT_DOUBLE_EQ(Popup->GetDateTime().Val, calviewtest::At(2024, 3, 7, 14, 30));
  EXPECT_FALSE(Popup->GetVisible());
  // Esc is a cancel.
  Popup->DropDown(TPoint(20, 20), Callback, calviewtest::At(2024, 3, 5, 14, 30));
  Pump();
  Word Key = VK_ESCAPE;
  Popup->Perform(WM_KEYDOWN, Key, 0);
  Pump();
  EXPECT_EQ(Closes, (std::vector<bool>{false, true, false}));
}
