/*
 * Draws the zoom levels of a calendar as grids of cells and turns clicks and keys on them into
 * dates. Each view keeps its own date, FDate, from which it works out cell texts, the selection
 * and the header text. A step or a left press does not write FDate: it computes a new date and
 * hands it to the picker, whose date is the one that steps start from. Painting refreshes the
 * paint buffer first, then asks the concrete view for each cell's content and draws it over a
 * background supplied by the picker. The days view also depends on a start date and a list of day
 * infos, which must be brought up to date in that order whenever its date changes.
 */
#include "kvlib/editors/datetimecalendarpickers/CalendarViews.h"

#include <algorithm>
#include <cmath>

#include "framework/DateUtils.h"
#include "framework/SysUtils.h"
#include "framework/controls/Mouse.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/toolctrls/LibManager.h"

namespace calendarviewskv {

// 0001-01-01 and 9999-12-31 as days of a time stamp.
constexpr Integer FirstTimeStampDay = 1;
// Time stamps count days from 0001-01-01 as day 1, date-times from 1899-12-30 as day 0; DateDelta
// converts between them. 2958465 is 9999-12-31 as a date-time.
constexpr Integer LastTimeStampDay = DateDelta + 2958465;
// 0001-01-01 as a date-time.
constexpr double FirstDateTime = -693593.0;

Integer YearOfView(TDateTime D) {
  Word Y, M, Day;
  DecodeDate(D, Y, M, Day);
  return Y;
}

// Callers test this before decoding or showing a computed day, because steps and grid cells can
// run past either end of the calendar.
bool DateRepresentable(double D) { return D >= FirstDateTime && D <= MaxDateTime; }

// The whole day a date-time lies on, also before 1899-12-30.
double DayOf(TDateTime D) { return std::trunc(D.Val); }

// Adding the time as a plain fraction would go wrong for negative days: -2 + 0.25 is -1.75, which
// reads as day -1 at 18:00. ReplaceTime applies the fraction with the sign of the day.
TDateTime WithTimeOf(double Day, TDateTime TimeSource) {
  TDateTime R = Day;
  ReplaceTime(R, TimeSource);
  return R;
}

}  // namespace calendarviewskv

namespace cvk = calendarviewskv;

// ---- TCustomCalendarViewKv ------------------------------------------------------------------------

TCustomCalendarViewKv::TCustomCalendarViewKv(TComponent* AOwner)
    : TCustomGridKv(AOwner),
      FPaintBuffer(std::make_unique<TCustomCalendarViewPaintBufferKv>()),
      FPicker(dynamic_cast<ICalendarViewPickerKv*>(AOwner)) {
  // The owner is taken as the picker only if it implements the picker interface. With any other
  // owner FPicker stays null, so code that uses it has to check first.
  SetOptions(TGridOptionsKv{goDrawFocusSelectedKv});
  SetParentFont(true);
  SetBorderStyle(bsNone);
  // The cells are laid out to fill the client area exactly, so there is nothing to scroll.
  GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
  GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
}

TCustomCalendarViewKv::~TCustomCalendarViewKv() = default;

// Moves to the neighbour in the picker's view list, where forward means zooming in. False means
// there was nowhere to go: no picker, this view not in the list, or already at its end. Callers
// use that answer to treat Enter or a click on the finest view as the final choice.
bool TCustomCalendarViewKv::SelectNextView(bool Forward, bool Animated) {
  if (!FPicker) return false;
  std::vector<TCustomCalendarViewKv*> List = FPicker->GetCalendarViewList();
  auto It = std::find(List.begin(), List.end(), this);
  if (It == List.end()) return false;
  size_t Index = size_t(It - List.begin());
  if (Forward ? Index + 1 >= List.size() : Index == 0) return false;
  FPicker->ShowCalendarView(List[Forward ? Index + 1 : Index - 1], Forward, Animated);
  return true;
}

// Splits a length into whole pixels without losing any: the remainder goes one pixel each to the
// first entries. 100 over 7 gives 15, 15, 14, 14, 14, 14, 14. A negative total counts as 0, and a
// count of 0 or less gives an empty list.
std::vector<Integer> TCustomCalendarViewKv::ShareLength(Integer Total, Integer Count) {
  std::vector<Integer> Lengths;
  if (Count <= 0) return Lengths;
  Total = std::max(Total, 0);
  for (Integer I = 0; I < Count; ++I) Lengths.push_back(Total / Count + (I < Total % Count ? 1 : 0));
  return Lengths;
}

void TCustomCalendarViewKv::LayoutCells() {
  // Without a window there is no client area to share out. Nothing is lost by returning, as
  // CreateWnd runs the layout again once the window exists.
  if (!HandleAllocated()) return;
  std::vector<Integer> Cols = ShareLength(GetClientWidth(), GetColCount());
  for (size_t I = 0; I < Cols.size(); ++I) SetColWidths(Integer(I), Cols[I]);
  std::vector<Integer> Rows = ShareLength(GetClientHeight(), GetRowCount());
  for (size_t I = 0; I < Rows.size(); ++I) SetRowHeights(Integer(I), Rows[I]);
}

void TCustomCalendarViewKv::CalcViewSize(Integer&, Integer&) {}

// Called after FDate has changed. An override that caches anything derived from the date must
// rebuild it here.
void TCustomCalendarViewKv::DateTimeChanged() { Invalidate(); }

void TCustomCalendarViewKv::UpdatePaintBuffer() {
  if (FPicker) FPicker->FillViewPaintBuffer(FPaintBuffer.get());
}

// Selection wins over hot tracking, so the selected cell keeps its colours while the mouse is over
// it.
void TCustomCalendarViewKv::SetCellCanvasColors(bool HotTrack, bool Selected) {
  TCanvas* Canvas = GetCanvas();
  const TCustomCalendarViewPaintBufferKv& B = *FPaintBuffer;
  if (Selected) {
    Canvas->GetBrush()->SetColor(B.SelectedCellBrushColor);
    Canvas->GetFont()->SetColor(B.SelectedCellFontColor);
  } else if (HotTrack) {
    Canvas->GetBrush()->SetColor(B.HotTrackCellBrushColor);
    Canvas->GetFont()->SetColor(B.HotTrackCellFontColor);
  } else {
    Canvas->GetBrush()->SetColor(B.NormalCellBrushColor);
    Canvas->GetFont()->SetColor(B.NormalCellFontColor);
  }
}

void TCustomCalendarViewKv::StepHorz(bool) {}
void TCustomCalendarViewKv::StepVert(bool) {}

void TCustomCalendarViewKv::DateTimeSelected() {
  if (FPicker) FPicker->DoDateTimeSelected();
}

bool TCustomCalendarViewKv::DateInViewRange(TDateTime) { return true; }

String TCustomCalendarViewKv::GetDateInfoText() { return L"TCustomCalendarViewKv.GetDateInfoText"; }

TDateTime TCustomCalendarViewKv::GetNextPeriodDate(bool, TDateTime ADateTime) { return ADateTime; }

bool TCustomCalendarViewKv::ShowTodayInfo() { return true; }

// Contract for the overrides: on failure ADateTime still receives the view's current date, so it
// is set on both outcomes.
bool TCustomCalendarViewKv::TryDateFromCell(const TGridCoord&, TDateTime& ADateTime) {
  ADateTime = FDate;
  return false;
}

// Enter zooms in, or confirms the value when no finer view exists; Ctrl+Enter zooms out. The page
// keys move by a whole period through the picker, and the arrows by one cell through StepHorz and
// StepVert. Setting Key to 0 marks it as handled.
void TCustomCalendarViewKv::KeyDown(Word& Key, TShiftState Shift) {
  switch (Key) {
    case VK_RETURN:
      if (Shift.Contains(ssCtrl)) {
        if (SelectNextView(false, true)) Key = 0;
      } else if (!SelectNextView(true, true)) {
        DateTimeSelected();
        Key = 0;
      }
      break;
    case VK_PRIOR:
      if (FPicker) FPicker->PriorPeriod(true);
      Key = 0;
      break;
    case VK_NEXT:
      if (FPicker) FPicker->NextPeriod(true);
      Key = 0;
      break;
    case VK_LEFT:
    case VK_RIGHT:
      // The direction is read from Key, so the step has to come before Key is cleared.
      StepHorz(Key == VK_RIGHT);
      Key = 0;
      break;
    case VK_UP:
    case VK_DOWN:
      StepVert(Key == VK_DOWN);
      Key = 0;
      break;
    default:
      break;
  }
}

// Records where the cursor rests now. Windows also sends mouse-move messages when a window appears
// under a still pointer, and MouseMove ignores those only if the stored position matches.
void TCustomCalendarViewKv::ResetMousePos() {
  if (Mouse && HandleAllocated()) FMousePos = ScreenToClient(Mouse->GetCursorPos());
}

void TCustomCalendarViewKv::SetDateTime(TDateTime Value) {
  // An equal value stops here, so DateTimeChanged, with its repaint and any rebuilding of cached
  // data, runs only for a real change.
  if (Value.Val == FDate.Val) return;
  FDate = Value;
  DateTimeChanged();
}

void TCustomCalendarViewKv::Paint() {
  // The cell painters read their colours from the paint buffer, so it has to be filled before the
  // grid starts drawing.
  UpdatePaintBuffer();
  TCustomGridKv::Paint();
}

void TCustomCalendarViewKv::CreateWnd() {
  TCustomGridKv::CreateWnd();
  LayoutCells();
}

void TCustomCalendarViewKv::Resize() {
  TCustomGridKv::Resize();
  LayoutCells();
}

// The press sets the date and the click handler then zooms or confirms, so the next view opens on
// the date of the pressed cell. Cells that stand for no date, such as the day names, leave the
// picker's date alone.
void TCustomCalendarViewKv::DoCellMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                            const TRect& ACellRect, const TPoint& GridMousePos,
                                            const TPoint& CellMousePos) {
  TCustomGridKv::DoCellMouseDown(Cell, Button, Shift, ACellRect, GridMousePos, CellMousePos);
  TDateTime D;
  if (Button == mbLeft && FPicker && TryDateFromCell(Cell, D)) FPicker->SetDateTime(D);
}

// A left click zooms in or, on the finest view, confirms the value; fixed cells are excluded, so
// week numbers and day names do not react. A right click zooms out from any cell.
// FSelectNextViewOnClick switches both off.
void TCustomCalendarViewKv::DoCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                             const TRect& ACellRect, const TPoint& GridMousePos,
                                             const TPoint& CellMousePos) {
  TCustomGridKv::DoCellMouseClick(Cell, Button, Shift, ACellRect, GridMousePos, CellMousePos);
  if (!FSelectNextViewOnClick) return;
  if (Button == mbLeft && Cell.X >= GetFixedColCount() && Cell.Y >= GetFixedRowCount()) {
    if (!SelectNextView(true, true)) DateTimeSelected();
  } else if (Button == mbRight) {
    SelectNextView(false, true);
  }
}

// An override returns false for a cell with no content, which DrawCell then fills with the normal
// background.
bool TCustomCalendarViewKv::GetCellData(Integer, Integer, String&, bool&, bool&) { return false; }

void TCustomCalendarViewKv::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) {
  String Text;
  bool Selected = false, Outside = false;
  if (!GetCellData(ACol, ARow, Text, Selected, Outside)) {
    TCanvas* Canvas = GetCanvas();
    Canvas->GetBrush()->SetColor(FPaintBuffer->NormalCellBrushColor);
    Canvas->FillRect(ARect);
    return;
  }
  // clNone tells PaintCellText to keep the font colour that goes with the cell's state.
  PaintCellText(ARect, State, Text, Selected, {}, Outside ? FPaintBuffer->OutsidePeriodCellFontColor : clNone);
}

// Extra carries states the caller knows about, such as today's date; hot and selected are added
// here. FontColor overrides the state's font colour unless it is clNone.
void TCustomCalendarViewKv::PaintCellText(const TRect& ARect, TGridDrawState State, const String& Text, bool Selected,
                                          TCalendarViewDrawStateKv Extra, TColor FontColor) {
  TCanvas* Canvas = GetCanvas();
  // The font is assigned before the colours are set, because Assign also copies the colour and
  // would overwrite them.
  Canvas->GetFont()->Assign(GetFont());
  // With keyboard input no cell is hot, so the mouse resting somewhere does not compete with the
  // keyboard's selection.
  bool HotTrack = State.Contains(gdHotTrack) && IsMouseInput();
  SetCellCanvasColors(HotTrack, Selected);
  TCalendarViewDrawStateKv DrawState = Extra;
  if (HotTrack) DrawState << cvdsHotTrackKv;
  if (Selected) DrawState << cvdsSelectedKv;
  if (FPicker)
    FPicker->DrawCalendarViewCellBackgraund(this, Canvas, ARect, DrawState);
  else
    Canvas->FillRect(ARect);
  // The override comes after the state colours and the background, so neither can replace it.
  if (FontColor != clNone) Canvas->GetFont()->SetColor(FontColor);
  // A clear brush lets the text go over the background just painted. It is set back to solid
  // below, since later cells fill their rectangles with this same brush.
  Canvas->GetBrush()->SetStyle(bsClear);
  // Decade cells hold a line break and need multi-line output; the other texts are drawn as a
  // single line.
  bool OneLine = Text.find(L'\n') == String::npos;
  WriteTextKv(Canvas, ARect, false, 0, 0, Text, 2, 1, false, false, 0, 0, 0, OneLine);
  Canvas->GetBrush()->SetStyle(bsSolid);
}

bool TCustomCalendarViewKv::IsMouseInput() { return FPicker && FPicker->GetInputMethod() == iimMouseKv; }

void TCustomCalendarViewKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Switched before the grid handles the press, so that whatever the press repaints or selects
  // already runs in mouse mode.
  if (FPicker) FPicker->SetInputMethod(iimMouseKv);
  TCustomGridKv::MouseDown(Button, Shift, X, Y);
}

void TCustomCalendarViewKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TPoint P(X, Y);
  // Only a changed position counts as mouse input. Otherwise a move message without movement would
  // take hot tracking back from a user who is working with the keyboard.
  if (P != FMousePos) {
    FMousePos = P;
    if (FPicker) FPicker->SetInputMethod(iimMouseKv);
  }
  TCustomGridKv::MouseMove(Shift, X, Y);
}

void TCustomCalendarViewKv::CMSysColorChange(TMessage& Message) {
  // The qualified call starts at the grid's own handlers; dispatching through this class again
  // would come straight back here.
  TCustomGridKv::Dispatch(&Message);
  Invalidate();
}

void TCustomCalendarViewKv::CMStyleChanged(TMessage& Message) {
  TCustomGridKv::CMStyleChanged(Message);
  Invalidate();
}

// Counts in months since year 0 and clamps the day to the target month's length: 2024-01-31 plus 1
// gives 24289, which is year 2024, month 2, and the day becomes 29. The time of day is kept. If
// the year would leave 1 to 9999, the date comes back unchanged, which StepPickerDate then treats
// as no step.
TDateTime TCustomCalendarViewKv::AddMonthsKeepingDate(TDateTime ADateTime, Integer Months) {
  Word Y, M, D;
  DecodeDate(ADateTime, Y, M, D);
  Int64 Total = Int64(Y) * 12 + (M - 1) + Months;
  // Integer division rounds toward zero, so negative totals are shifted to round down: -1 gives
  // year -1, month 12.
  Int64 NewYear = Total >= 0 ? Total / 12 : (Total - 11) / 12;
  Integer NewMonth = Integer(Total - NewYear * 12) + 1;
  if (NewYear < 1 || NewYear > 9999) return ADateTime;
  Word Day = std::min<Word>(D, MonthDays[IsLeapYear(Word(NewYear)) ? 1 : 0][NewMonth]);
  TDateTime R = EncodeDate(Word(NewYear), Word(NewMonth), Day);
  ReplaceTime(R, ADateTime);
  return R;
}

// Moves by milliseconds through a time stamp, because adding a fraction fails for negative
// date-times: -1.25 is 06:00, and adding an hour as 1/24 would read as 05:00. Returns false and
// leaves Result untouched if the start or the end lies outside years 1 to 9999.
bool TCustomCalendarViewKv::TryIncDateTime(TDateTime ADateTime, Int64 MSecs, TDateTime& Result) {
  if (!cvk::DateRepresentable(ADateTime)) return false;
  Int64 Moved = TimeStampToMSecs(DateTimeToTimeStamp(ADateTime)) + MSecs;
  Int64 Day = Moved / MSecsPerDay;
  if (Moved < 0 || Day < cvk::FirstTimeStampDay || Day > cvk::LastTimeStampDay) return false;
  Result = TimeStampToDateTime(MSecsToTimeStamp(Moved));
  return true;
}

// The common end of the keyboard steps. It drops a date that cannot be shown and one equal to the
// picker's, so a step blocked at the edge of the calendar starts no animation.
void TCustomCalendarViewKv::StepPickerDate(TDateTime NewDate) {
  if (!FPicker || !cvk::DateRepresentable(NewDate) || NewDate.Val == FPicker->GetDateTime().Val) return;
  FPicker->SetDateTimeAnimated(NewDate);
}

// Steps start from the picker's value; the view's own date serves only when there is no picker.
TDateTime TCustomCalendarViewKv::PickerDate() { return FPicker ? FPicker->GetDateTime() : FDate; }

void TCustomCalendarViewKv::StepPickerMonths(Integer Months) {
  StepPickerDate(AddMonthsKeepingDate(PickerDate(), Months));
}

void TCustomCalendarViewKv::StepPickerMSecs(Int64 MSecs) {
  TDateTime R;
  if (TryIncDateTime(PickerDate(), MSecs, R)) StepPickerDate(R);
}

// ---- Decades -------------------------------------------------------------------------------------

TDecadesCalendarViewKv::TDecadesCalendarViewKv(TComponent* AOwner) : TCustomCalendarViewKv(AOwner) {
  SetFixedColCount(0);
  SetFixedRowCount(0);
  SetColCount(4);
  SetRowCount(3);
  SetDateTime(Now());
}

// The twelve cells are the century's ten decades with one more on each side. For 2024 the first
// cell is 2000 - 10 = 1990, the fourth is 2020 and selected, and the last is 2000 + 80 + 30 - 10 =
// 2100.
bool TDecadesCalendarViewKv::GetCellData(Integer ACol, Integer ARow, String& Text, bool& Selected,
                                         bool& OutsidePeriod) {
  Integer Y = cvk::YearOfView(FDate);
  Integer S = Y / 100 * 100 + 40 * ARow + 10 * ACol - 10;
  Text = IntToStr(S) + L"-\r\n" + IntToStr(S + 9) + L"  ";
  Selected = S <= Y && Y <= S + 9;
  // The test for S below 0 is needed in the first century: there the first cell starts at -10, and
  // -10 / 100 is 0, the same century as year 50.
  OutsidePeriod = S / 100 != Y / 100 || S < 0;
  return true;
}

// One cell is ten years, or 120 months; a row of four cells is 480.
void TDecadesCalendarViewKv::StepHorz(bool Forward) { StepPickerMonths(Forward ? 120 : -120); }
void TDecadesCalendarViewKv::StepVert(bool Forward) { StepPickerMonths(Forward ? 480 : -480); }

bool TDecadesCalendarViewKv::DateInViewRange(TDateTime ADateTime) {
  return cvk::YearOfView(ADateTime) / 100 == cvk::YearOfView(FDate) / 100;
}

String TDecadesCalendarViewKv::GetDateInfoText() {
  Integer Century = cvk::YearOfView(FDate) / 100 * 100;
  return IntToStr(Century) + L"-" + IntToStr(Century + 99);
}

// A period of this view is the whole century, 1200 months.
TDateTime TDecadesCalendarViewKv::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
  return AddMonthsKeepingDate(ADateTime, MoveForward ? 1200 : -1200);
}

// Keeps the last digit of the year along with month, day and time: from 2024, the first cell of
// the second row (2030-2039) gives 2000 + 40 + 4 - 10 = 2034. A year outside 1 to 9999, or a date
// that does not exist in the target year, returns false.
bool TDecadesCalendarViewKv::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
  ADateTime = FDate;
  if (Cell.X < 0 || Cell.X >= GetColCount() || Cell.Y < 0 || Cell.Y >= GetRowCount()) return false;
  Word Y, M, D;
  DecodeDate(FDate, Y, M, D);
  Integer Year = Y / 100 * 100 + 40 * Cell.Y + 10 * Cell.X + Y % 10 - 10;
  TDateTime R;
  if (Year < 1 || Year > 9999 || !TryEncodeDate(Word(Year), M, D, R)) return false;
  ReplaceTime(R, FDate);
  ADateTime = R;
  return true;
}

// ---- Years ---------------------------------------------------------------------------------------

TYearsCalendarViewKv::TYearsCalendarViewKv(TComponent* AOwner) : TCustomCalendarViewKv(AOwner) {
  SetFixedColCount(0);
  SetFixedRowCount(0);
  SetColCount(4);
  SetRowCount(3);
  SetDateTime(Now());
}

// Ten years of the decade plus one on each side: for 2024 the cells run from 2019 to 2030, and
// 2024 itself is 2020 + 4 + 1 - 1, the second cell of the second row.
bool TYearsCalendarViewKv::GetCellData(Integer ACol, Integer ARow, String& Text, bool& Selected,
                                       bool& OutsidePeriod) {
  Integer Y = cvk::YearOfView(FDate);
  Integer Year = Y / 10 * 10 + 4 * ARow + ACol - 1;
  Text = IntToStr(Year);
  Selected = Year == Y;
  // In the first decade the first cell is year -1, and -1 / 10 is 0, so the division alone would
  // count it as inside.
  OutsidePeriod = Year / 10 != Y / 10 || Year < 0;
  return true;
}

void TYearsCalendarViewKv::StepHorz(bool Forward) { StepPickerMonths(Forward ? 12 : -12); }
// A row holds four years, hence 48 months.
void TYearsCalendarViewKv::StepVert(bool Forward) { StepPickerMonths(Forward ? 48 : -48); }

bool TYearsCalendarViewKv::DateInViewRange(TDateTime ADateTime) {
  return cvk::YearOfView(ADateTime) / 10 == cvk::YearOfView(FDate) / 10;
}

String TYearsCalendarViewKv::GetDateInfoText() {
  Integer Decade = cvk::YearOfView(FDate) / 10 * 10;
  return IntToStr(Decade) + L"-" + IntToStr(Decade + 9);
}

TDateTime TYearsCalendarViewKv::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
  return AddMonthsKeepingDate(ADateTime, MoveForward ? 120 : -120);
}

// Uses the same cell formula as GetCellData, so the two must be changed together or a click would
// pick another year than the one shown.
bool TYearsCalendarViewKv::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
  ADateTime = FDate;
  if (Cell.X < 0 || Cell.X >= GetColCount() || Cell.Y < 0 || Cell.Y >= GetRowCount()) return false;
  Word Y, M, D;
  DecodeDate(FDate, Y, M, D);
  Integer Year = Y / 10 * 10 + 4 * Cell.Y + Cell.X - 1;
  TDateTime R;
  if (Year < 1 || Year > 9999 || !TryEncodeDate(Word(Year), M, D, R)) return false;
  ReplaceTime(R, FDate);
  ADateTime = R;
  return true;
}

// ---- Months --------------------------------------------------------------------------------------

TMonthsCalendarViewKv::TMonthsCalendarViewKv(TComponent* AOwner) : TCustomCalendarViewKv(AOwner) {
  SetFixedColCount(0);
  SetFixedRowCount(0);
  SetColCount(4);
  SetRowCount(3);
  SetDateTime(Now());
}

// The 4 by 3 grid holds exactly the twelve months of the year, so no cell lies outside the period.
bool TMonthsCalendarViewKv::GetCellData(Integer ACol, Integer ARow, String& Text, bool& Selected,
                                        bool& OutsidePeriod) {
  Word Y, M, D;
  DecodeDate(FDate, Y, M, D);
  Integer Month = 4 * ARow + ACol + 1;
  if (Month < 1 || Month > 12) return false;
  Text = FormatSettings.ShortMonthNames[Month - 1];
  Selected = Month == M;
  OutsidePeriod = false;
  return true;
}

void TMonthsCalendarViewKv::StepHorz(bool Forward) { StepPickerMonths(Forward ? 1 : -1); }
void TMonthsCalendarViewKv::StepVert(bool Forward) { StepPickerMonths(Forward ? 4 : -4); }

bool TMonthsCalendarViewKv::DateInViewRange(TDateTime ADateTime) {
  return cvk::YearOfView(ADateTime) == cvk::YearOfView(FDate);
}

String TMonthsCalendarViewKv::GetDateInfoText() { return IntToStr(cvk::YearOfView(FDate)); }

TDateTime TMonthsCalendarViewKv::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
  return AddMonthsKeepingDate(ADateTime, MoveForward ? 12 : -12);
}

// Goes by the difference in months, so the day is clamped where needed: on 31 March a press on the
// April cell adds 1 month and gives 30 April.
bool TMonthsCalendarViewKv::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
  ADateTime = FDate;
  if (Cell.X < 0 || Cell.X >= GetColCount() || Cell.Y < 0 || Cell.Y >= GetRowCount()) return false;
  Word Y, M, D;
  DecodeDate(FDate, Y, M, D);
  Integer Month = 4 * Cell.Y + Cell.X + 1;
  ADateTime = AddMonthsKeepingDate(FDate, Month - M);
  return true;
}

// ---- Days ----------------------------------------------------------------------------------------

TDaysCalendarViewKv::TDaysCalendarViewKv(TComponent* AOwner) : TCustomCalendarViewKv(AOwner) {
  // Column 0 holds the week numbers and row 0 the day names, which leaves six weeks of seven days.
  SetFixedColCount(1);
  SetFixedRowCount(1);
  SetColCount(8);
  SetRowCount(7);
  // The info items and the first weekday must be in place before SetDateTime below, because its
  // DateTimeChanged computes the start date and fills those items.
  for (Integer I = 0; I < DayCellCount; ++I) FDatesInfoList.emplace_back(CreateDayInfoItem());
  FFirstWeekDayNum = std::clamp(GetLocaleFirstDayOfWeek(), 0, 6);
  SetDateTime(Now());
}

TDaysCalendarViewKv::~TDaysCalendarViewKv() = default;

// The picker may supply its own kind of item; without a picker, or if it returns null, a plain one
// is made. The caller owns the result.
TDaysCalendarViewDayInfoItem* TDaysCalendarViewKv::CreateDayInfoItem() {
  TDaysCalendarViewDayInfoItem* Item = GetCalendar() ? GetCalendar()->CreateDayInfoItem() : nullptr;
  return Item ? Item : new TDaysCalendarViewDayInfoItem();
}

// Finds the date of the top left day cell: the Monday on or before the 1st, moved back for another
// first weekday (0 Monday to 6 Sunday). 1 February 2024 is a Thursday, so its Monday is 29
// January; with Sunday first, 6 - 7 moves it to 28 January.
TDateTime TDaysCalendarViewKv::CalcStartDate(TDateTime ADate, Integer FirstWeekDayNum) {
  Word Y, M, D;
  DecodeDate(ADate, Y, M, D);
  TDateTime First = EncodeDate(Y, M, 1);
  double Monday = First.Val - (DayOfTheWeek(First) - 1);
  if (FirstWeekDayNum > 0) Monday += FirstWeekDayNum - 7;
  return Monday;
}

void TDaysCalendarViewKv::SetFirstWeekDayNum(Integer Value) {
  Value = std::clamp(Value, 0, 6);
  if (Value != FFirstWeekDayNum) {
    FFirstWeekDayNum = Value;
    FStartDate = CalcStartDate(FDate, FFirstWeekDayNum);
  }
  // Runs even if the value did not change, so calling the setter also refills the day infos from
  // the picker.
  Invalidate();
  DateTimeChanged();
}

void TDaysCalendarViewKv::DateTimeChanged() {
  TCustomCalendarViewKv::DateTimeChanged();
  // FillDayInfos counts from FStartDate, so the start has to be computed first.
  FStartDate = CalcStartDate(FDate, FFirstWeekDayNum);
  FillDayInfos();
}

void TDaysCalendarViewKv::FillDayInfos() {
  if (!GetCalendar()) return;
  for (Integer I = 0; I < DayCellCount; ++I)
    GetCalendar()->FillDayInfo(FDatesInfoList[size_t(I)].get(), FStartDate.Val + I);
}

void TDaysCalendarViewKv::LayoutCells() {
  if (!HandleAllocated()) return;
  TCanvas* Canvas = GetCanvas();
  // The canvas may still hold the week-number font from the last paint, so the view's font is set
  // before measuring.
  Canvas->GetFont()->Assign(GetFont());
  // The week-number column is capped at the client width, so the width left for the seven days
  // cannot become negative.
  Integer WeekNoWidth = std::min(Canvas->TextWidth(L"000"), GetClientWidth());
  SetColWidths(0, WeekNoWidth);
  std::vector<Integer> Days = ShareLength(GetClientWidth() - WeekNoWidth, 7);
  for (Integer I = 0; I < 7; ++I) SetColWidths(I + 1, Days[size_t(I)]);
  std::vector<Integer> Rows = ShareLength(GetClientHeight(), GetRowCount());
  for (size_t I = 0; I < Rows.size(); ++I) SetRowHeights(Integer(I), Rows[I]);
}

// Measures a column wide enough for four digits or the longest short day name, with a space on
// each side, and uses it for all columns. Without a window the caller's values stay as they are.
void TDaysCalendarViewKv::CalcViewSize(Integer& Width, Integer& Height) {
  if (!HandleAllocated()) return;
  TCanvas* Canvas = GetCanvas();
  Canvas->GetFont()->Assign(GetFont());
  Height = Canvas->TextHeight(L"Wg") * GetRowCount();
  Integer Cell = Canvas->TextWidth(L"0000");
  for (const String& Name : FormatSettings.ShortDayNames) Cell = std::max(Cell, Canvas->TextWidth(Name));
  Cell += 2 * Canvas->TextWidth(L" ");
  Width = Cell * GetColCount();
}

void TDaysCalendarViewKv::StepHorz(bool Forward) { StepPickerMSecs(Int64(Forward ? 1 : -1) * MSecsPerDay); }
void TDaysCalendarViewKv::StepVert(bool Forward) { StepPickerMSecs(Int64(Forward ? 7 : -7) * MSecsPerDay); }

// Only the month of the view's date counts as in range. The leading and trailing days of the
// neighbouring months are visible but outside it.
bool TDaysCalendarViewKv::DateInViewRange(TDateTime ADateTime) {
  Word Y1, M1, D1, Y2, M2, D2;
  DecodeDate(ADateTime, Y1, M1, D1);
  DecodeDate(FDate, Y2, M2, D2);
  return Y1 == Y2 && M1 == M2;
}

String TDaysCalendarViewKv::GetDateInfoText() { return FormatDateTime(L"MMMM YYYY", FDate); }

TDateTime TDaysCalendarViewKv::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
  return AddMonthsKeepingDate(ADateTime, MoveForward ? 1 : -1);
}

bool TDaysCalendarViewKv::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
  ADateTime = FDate;
  if (Cell.X < 1 || Cell.Y < 1 || Cell.X >= GetColCount() || Cell.Y >= GetRowCount()) return false;
  // Maps the cell to its offset from the start date: column 1, row 1 gives 0, and column 7, row 6
  // gives 42 + 7 - 8 = 41. The view's time of day is carried over.
  TDateTime R = cvk::WithTimeOf(FStartDate.Val + (7 * Cell.Y + Cell.X - 8), FDate);
  if (R.Val < MinDateTime || R.Val > MaxDateTime) return false;
  ADateTime = R;
  return true;
}

void TDaysCalendarViewKv::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) {
  if (ACol == 0 && ARow == 0) {
    GetCanvas()->GetBrush()->SetColor(FPaintBuffer->NormalCellBrushColor);
    GetCanvas()->FillRect(ARect);
  } else if (ARow == 0) {
    DrawDayNameCell(ACol, ARow, State, ARect);
  } else if (ACol == 0) {
    DrawWeekNoCell(ACol, ARow, State, ARect);
  } else {
    DrawDayCell(ACol, ARow, State, ARect);
  }
}

void TDaysCalendarViewKv::DrawDayCell(Integer ACol, Integer ARow, TGridDrawState State, const TRect& ARect) {
  Integer Index = 7 * ARow + ACol - 8;
  double Day = FStartDate.Val + Index;
  // The grid for the first or last month of the calendar can reach past its ends. Those cells stay
  // blank, and the check must precede DecodeDate.
  if (!cvk::DateRepresentable(Day)) {
    GetCanvas()->GetBrush()->SetColor(FPaintBuffer->NormalCellBrushColor);
    GetCanvas()->FillRect(ARect);
    return;
  }
  Word Y, M, D, FY, FM, FD;
  DecodeDate(Day, Y, M, D);
  DecodeDate(FDate, FY, FM, FD);
  // Compares whole days, as the view's date usually has a time part.
  bool Selected = Day == cvk::DayOf(FDate);
  bool InMonth = Y == FY && M == FM;
  TCalendarViewDrawStateKv Extra;
  if (Day == cvk::DayOf(Now())) Extra << cvdsNowKv;
  const TCustomCalendarViewPaintBufferKv& B = *FPaintBuffer;
  TColor FontColor = clNone;
  // A holiday colour takes precedence over the grey of the neighbouring months. It needs the
  // library-wide highlight setting as well as the mark on the day's info item.
  if (KvLibManager()->GetDateTimeCalendarPickerHighlightHolidays() && FDatesInfoList[size_t(Index)]->GetIsHoliday())
    FontColor = Selected ? B.HolidaySelectedFontColor : InMonth ? B.HolidayFontColor : B.HolidayOutsidePeriodFontColor;
  else if (!InMonth)
    FontColor = B.OutsidePeriodCellFontColor;
  PaintCellText(ARect, State, IntToStr(Integer(D)), Selected, Extra, FontColor);
}

void TDaysCalendarViewKv::DrawDayNameCell(Integer ACol, Integer, TGridDrawState, const TRect& ARect) {
  TCanvas* Canvas = GetCanvas();
  const TCustomCalendarViewPaintBufferKv& B = *FPaintBuffer;
  Canvas->GetFont()->Assign(GetFont());
  SetCellCanvasColors(false, false);
  Canvas->FillRect(ARect);
  // Each cell draws its own piece of the line under the names. Shortening only the first and last
  // pieces, by 15 % of the cell width, makes them look like one line set in at both ends.
  Integer Inset = Integer(std::lround(ARect.Width() * 0.15));
  Integer Left = ARect.Left + (ACol == 1 ? Inset : 0);
  Integer Right = ARect.Right - (ACol == 7 ? Inset : 0);
  Canvas->GetPen()->SetColor(B.InsideHorzFrameColor);
  Canvas->MoveTo(Left, ARect.Bottom - 1);
  Canvas->LineTo(Right, ARect.Bottom - 1);
  // With Sunday first (6), column 1 gives 6 and column 2 gives 7 % 7 = 0, Monday.
  Integer WeekDay = (ACol - 1 + FFirstWeekDayNum) % 7;  // 0 Monday .. 6 Sunday
  if (KvLibManager()->GetDateTimeCalendarPickerHighlightHolidays() &&
      !KvLibManager()->GetWeekWorkingDays().Contains(TWeekDayKv(WeekDay)))
    Canvas->GetFont()->SetColor(B.HolidayFontColor);
  Canvas->GetBrush()->SetStyle(bsClear);
  WriteTextKv(Canvas, ARect, false, 0, 0, DayNameText(ACol), 2, 1, false, false, 0, 0, 0, true);
  Canvas->GetBrush()->SetStyle(bsSolid);
}

void TDaysCalendarViewKv::DrawWeekNoCell(Integer, Integer ARow, TGridDrawState, const TRect& ARect) {
  TCanvas* Canvas = GetCanvas();
  const TCustomCalendarViewPaintBufferKv& B = *FPaintBuffer;
  Canvas->GetBrush()->SetColor(B.NormalCellBrushColor);
  Canvas->FillRect(ARect);
  // As with the line under the day names, only the first and last week shorten their piece of the
  // vertical line, here by a quarter of the row height.
  Integer Inset = Integer(std::lround(ARect.Height() * 0.25));
  Canvas->GetPen()->SetColor(B.InsideVertFrameColor);
  Canvas->MoveTo(ARect.Right - 1, ARect.Top + (ARow == 1 ? Inset : 0));
  Canvas->LineTo(ARect.Right - 1, ARect.Bottom - (ARow == 6 ? Inset : 0));
  if (GetCalendar() && GetCalendar()->GetCalendarWeekNoFont())
    Canvas->GetFont()->Assign(GetCalendar()->GetCalendarWeekNoFont());
  else
    Canvas->GetFont()->Assign(GetFont());
  // Set after the font is assigned, since the assignment brings its own colour.
  Canvas->GetFont()->SetColor(B.NormalCellFontColor);
  Canvas->GetBrush()->SetStyle(bsClear);
  WriteTextKv(Canvas, ARect, false, 0, 0, WeekNoText(ARow), 2, 1, false, false, 0, 0, 0, true);
  Canvas->GetBrush()->SetStyle(bsSolid);
}

// The number is that of the row's first day. A row that starts outside the calendar gets an empty
// text.
String TDaysCalendarViewKv::WeekNoText(Integer ARow) {
  double First = FStartDate.Val + 7 * (ARow - 1);
  if (First > MaxDateTime || First < cvk::FirstDateTime) return String();
  return IntToStr(Integer(WeekOfTheYear(First)));
}

String TDaysCalendarViewKv::DayNameText(Integer ACol) {
  // ShortDayNames starts with Sunday, while the first weekday counts from Monday, hence the extra
  // 1. With Monday first, column 1 gives 2, entry 1, Monday; with Sunday first it gives 8, wrapped
  // to 1, entry 0. The highest value is 14, so one subtraction is enough.
  Integer DayNo = ACol + FFirstWeekDayNum + 1;
  if (DayNo > 7) DayNo -= 7;
  return FormatSettings.ShortDayNames[DayNo - 1];
}

// Windows sends this message when system settings change, including the regional ones that decide
// the first day of the week.
void TDaysCalendarViewKv::WMWinIniChange(TMessage& Message) {
  TCustomCalendarViewKv::Dispatch(&Message);
  UpdateFirstWeekDay();
}

void TDaysCalendarViewKv::CMStyleChanged(TMessage& Message) {
  TCustomCalendarViewKv::CMStyleChanged(Message);
  UpdateFirstWeekDay();
}
