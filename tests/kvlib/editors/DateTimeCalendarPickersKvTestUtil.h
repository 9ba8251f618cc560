/*
 * Gives tests a date and a set of units that a view reaches through ICalendarViewPickerKv, and
 * lets them read back what the view did with them. A date set by a test or a view is stored in the
 * picker and passed on to the current view alone, so a hidden view keeps its old date until it is
 * shown. TPickerOnForm builds the form and the picker, sets the date and then shows the chosen
 * view. Clicks travel through the message queue, while keys go straight to the view's handler.
 */
#pragma once
// A stand-in picker for the calendar and time views: it owns the nine views as the real picker
// does, keeps them on its date, shows one at a time and records what the views ask of it.

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/controls/ControlsTestUtil.h"
#include "framework/controls/CustomControl.h"
#include "kvlib/editors/DateTimeCalendarPickersKv.h"
#include "kvlib/foundation/toolctrls/LibManager.h"

namespace calviewtest {

inline TDateTime At(Word Y, Word M, Word D, Word H = 0, Word N = 0, Word S = 0, Word MS = 0) {
  // Before 1899-12-30 the time still counts forward from midnight.
  double Day = EncodeDate(Y, M, D).Val, Time = EncodeTime(H, N, S, MS).Val;
  // A negative date keeps its time as a positive fraction, so 6:00 on 1899-12-29 is -1 - 0.25 =
  // -1.25. Adding instead would give -0.75, which reads as 18:00 on 1899-12-30.
  return Day < 0 ? Day - Time : Day + Time;
}

class TTestCalendarPickerKv : public TCustomControl, public ICalendarViewPickerKv {
  DECLARE_CLASS(TTestCalendarPickerKv, TCustomControl)
 public:
  struct TShown {
    TCustomCalendarViewKv* View;
    bool ZoomIn;
  };

  // Add appends to All, so the order of these lines must stay that of TViewIndex, which
  // TPickerOnForm::Show uses as an index. The picker is the owner of the views, so they are freed
  // with it.
  explicit TTestCalendarPickerKv(TComponent* AOwner) : TCustomControl(AOwner) {
    Decades = Add(new TDecadesCalendarViewKv(this));
    Years = Add(new TYearsCalendarViewKv(this));
    Months = Add(new TMonthsCalendarViewKv(this));
    Days = Add(new TDaysCalendarViewKv(this));
    Hours24 = Add(new THours24CalendarViewKv(this));
    Hours12 = Add(new THours12CalendarViewKv(this));
    Minutes = Add(new TMinutesCalendarViewKv(this));
    Seconds = Add(new TSecondsCalendarViewKv(this));
    Time = Add(new TTimeCalendarViewKv(this));
    Current = Days;
  }

  // Places the picker on a shown form and makes View current with its window. The others stay
  // hidden, and so without windows until they are shown, as the picker keeps them.
  void ShowOn(TWinControl* Parent, TCustomCalendarViewKv* View) {
    SetBounds(0, 0, 280, 200);
    SetParent(Parent);
    for (TCustomCalendarViewKv* V : All) {
      V->SetVisible(V == View);
      V->SetBounds(0, 0, 280, 180);
      V->SetParent(this);
    }
    Current = View;
    // SetDateTime reached only the view that was current before, so the new one is given the date
    // here.
    View->SetDateTime(FDateTime);
    View->HandleNeeded();
    ctltest::Pump();
  }

  // The units are stored before the grid is reset, because ResetGrid takes no argument and the
  // view can only ask for them through GetTimeUnits.
  void SetTimeUnits(TCalendarDateTimeUnitsKv Units) {
    FTimeUnits = Units;
    Time->ResetGrid();
  }

  // ---- ICalendarViewPickerKv ---------------------------------------------------------------------
  TDateTime GetDateTime() override { return FDateTime; }
  void SetDateTime(TDateTime Value) override {
    FDateTime = Value;
    // Current stays null until the constructor has made the last view, hence the test.
    if (Current) Current->SetDateTime(Value);
  }
  // There is no animation here: the call is counted and the date set at once.
  void SetDateTimeAnimated(TDateTime Value) override {
    ++AnimatedSets;
    SetDateTime(Value);
  }
  void ShowCalendarView(TCustomCalendarViewKv* View, bool ZoomIn, bool Animated) override {
    // Recorded before the early return, so a request for the view already current counts too.
    Shown.push_back({View, ZoomIn});
    if (View == Current) return;
    if (Current) Current->SetVisible(false);
    Current = View;
    View->SetVisible(true);
    // While hidden, the view missed the dates set on the picker, so it catches up now.
    View->SetDateTime(FDateTime);
    View->ResetMousePos();
  }
  // The current view decides how long a period is. The move counts as an animated set, whatever
  // the argument says.
  void NextPeriod(bool) override { SetDateTimeAnimated(Current->GetNextPeriodDate(true, FDateTime)); }
  void PriorPeriod(bool) override { SetDateTimeAnimated(Current->GetNextPeriodDate(false, FDateTime)); }
  TInteractiveInputMethodKv GetInputMethod() override { return InputMethod; }
  void SetInputMethod(TInteractiveInputMethodKv Value) override { InputMethod = Value; }
  void FillViewPaintBuffer(TCustomCalendarViewPaintBufferKv*) override { ++PaintBufferFills; }
  TFont* GetCalendarWeekNoFont() override { return GetFont(); }
  void DrawCalendarViewCellBackgraund(TCustomCalendarViewKv*, TCanvas* Canvas, const TRect& ARect,
                                      TCalendarViewDrawStateKv State) override {
    // The state is kept for tests to inspect; the cell itself is filled with whatever brush the
    // canvas has.
    Backgrounds.push_back(State);
    Canvas->FillRect(ARect);
  }
  TDaysCalendarViewDayInfoItem* CreateDayInfoItem() override { return new TDaysCalendarViewDayInfoItem(); }
  void FillDayInfo(TDaysCalendarViewDayInfoItem* Item, TDateTime ADate) override {
    Item->SetIsHoliday(!WorkingTimeCalendar()->IsWorkday(ADate));
  }
  void DoDateTimeSelected() override { ++Selections; }
  void DateTimeElementSelected(Byte Element) override {
    if (Element == 7) DoDateTimeSelected();
  }
  // The list runs from coarse to fine. A year unit brings two views, and any of hour, minute and
  // second brings the one time view, so the default units give decades, years, months and days.
  // The hour, minute and second pick views are not listed.
  std::vector<TCustomCalendarViewKv*> GetCalendarViewList() override {
    std::vector<TCustomCalendarViewKv*> List;
    if (FTimeUnits.Contains(cdtuYearKv)) List.insert(List.end(), {Decades, Years});
    if (FTimeUnits.Contains(cdtuMonthKv)) List.push_back(Months);
    if (FTimeUnits.Contains(cdtuDayKv)) List.push_back(Days);
    if (FTimeUnits.Contains(cdtuHourKv) || FTimeUnits.Contains(cdtuMinuteKv) || FTimeUnits.Contains(cdtuSecondKv))
      List.push_back(Time);
    return List;
  }
  TCalendarDateTimeUnitsKv GetTimeUnits() override { return FTimeUnits; }
  TCustomCalendarViewKv* GetDaysView() override { return Days; }
  TCustomCalendarViewKv* GetTimeView() override { return Time; }
  TCustomCalendarViewKv* GetHours24View() override { return Hours24; }
  TCustomCalendarViewKv* GetHours12View() override { return Hours12; }
  TCustomCalendarViewKv* GetMinutesView() override { return Minutes; }
  TCustomCalendarViewKv* GetSecondsView() override { return Seconds; }

  TDecadesCalendarViewKv* Decades;
  TYearsCalendarViewKv* Years;
  TMonthsCalendarViewKv* Months;
  TDaysCalendarViewKv* Days;
  THours24CalendarViewKv* Hours24;
  THours12CalendarViewKv* Hours12;
  TMinutesCalendarViewKv* Minutes;
  TSecondsCalendarViewKv* Seconds;
  TTimeCalendarViewKv* Time;
  TCustomCalendarViewKv* Current = nullptr;
  // Indexed by TViewIndex.
  std::vector<TCustomCalendarViewKv*> All;

  TInteractiveInputMethodKv InputMethod = iimKeyboardKv;
  std::vector<TShown> Shown;
  std::vector<TCalendarViewDrawStateKv> Backgrounds;
  Integer AnimatedSets = 0;
  Integer Selections = 0;
  Integer PaintBufferFills = 0;

 private:
  // Returns the concrete type, so the constructor can fill its typed fields without a cast.
  template <class T>
  T* Add(T* View) {
    All.push_back(View);
    return View;
  }
  TDateTime FDateTime = At(2026, 3, 15, 10, 40);
  // No time units by default: tests of the time view's layout call SetTimeUnits first.
  TCalendarDateTimeUnitsKv FTimeUnits{cdtuYearKv, cdtuMonthKv, cdtuDayKv};
};

// The views in the order the picker makes them.
enum TViewIndex { vDecades, vYears, vMonths, vDays, vHours24, vHours12, vMinutes, vSeconds, vTime };

// A picker on a shown form with the view current, dated Date.
struct TPickerOnForm {
  // Must stay declared before Picker, whose initializer uses the form as owner. That ownership
  // also frees the picker, so there is no delete here.
  ctltest::TFormHolder Form{400, 300};
  TTestCalendarPickerKv* Picker;
  TPickerOnForm(TViewIndex View, TDateTime Date) : Picker(new TTestCalendarPickerKv(Form.Form)) {
    Form->Show();
    Show(View, Date);
  }
  // The same picker with another view current, dated Date: the cases of a table share one.
  void Show(TViewIndex View, TDateTime Date) {
    // The date goes in first, because ShowOn hands the stored date to the view it shows.
    Picker->SetDateTime(Date);
    Picker->ShowOn(Form.Form, Picker->All[size_t(View)]);
  }
  TTestCalendarPickerKv* operator->() const { return Picker; }
};

// Posts a press and a release at the centre of a cell of View.
inline void ClickCell(TCustomCalendarViewKv* View, Integer ACol, Integer ARow, bool Right = false) {
  TRect R = View->CellRect(ACol, ARow);
  LPARAM Pos = MAKELPARAM((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  // The handle and position are taken once, so the release goes to the same window even if the
  // press made another view current.
  HWND Wnd = View->GetHandle();
  PostMessageW(Wnd, Right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, Right ? MK_RBUTTON : MK_LBUTTON, Pos);
  // Pumping here lets the view finish with the press before the release is posted.
  ctltest::Pump();
  PostMessageW(Wnd, Right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, Pos);
  ctltest::Pump();
}

// Selected and Outside are optional, and both read false if GetCellData leaves them untouched.
inline String CellText(TCustomCalendarViewKv* View, Integer ACol, Integer ARow, bool* Selected = nullptr,
                       bool* Outside = nullptr) {
  String Text;
  bool S = false, O = false;
  View->GetCellData(ACol, ARow, Text, S, O);
  if (Selected) *Selected = S;
  if (Outside) *Outside = O;
  return Text;
}

inline void PressKey(TCustomCalendarViewKv* View, Word Key, bool Ctrl = false) {
  // KeyDown takes the key by reference and may change it, so it gets a copy. The call needs
  // neither focus nor a message loop.
  Word K = Key;
  View->KeyDown(K, Ctrl ? TShiftState{ssCtrl} : TShiftState{});
}

}  // namespace calviewtest
