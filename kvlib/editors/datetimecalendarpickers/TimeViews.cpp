/*
 * Implements the time part of a calendar picker: grids for picking an hour, minute or second, and
 * a time view that shows the parts in use with arrows above and below them and an OK cell. The
 * pick grids map a cell to a new date that keeps the other time parts, and lead back to the time
 * view through the calendar. The time view chooses its columns from the calendar's time units and
 * the 12 or 24 hour setting; its mouse, wheel and key input ends in the same increment methods,
 * which hand the new date to the calendar if there is one.
 */
#include "kvlib/editors/datetimecalendarpickers/TimeViews.h"

#include <algorithm>
#include <cmath>

#include "framework/SysUtils.h"
#include "kvlib/foundation/toolctrls/Painting.h"

namespace timeviewskv {

struct TColumn {
  TTimeCalendarViewColTypeKv Type;
  bool Share;  // an equal part of the width the w-wide columns leave
};

// One arrangement of the time view: the columns from left to right, the index of the column whose
// bottom cell is OK, and the regions in the order the arrow keys visit them.
struct TLayout {
  std::vector<TColumn> Columns;
  Integer OkCol;
  std::vector<TTimeCalendarViewActiveRegionKv> Regions;
};

// The six layouts: hour, minute and second; hour and minute; hour alone; each 24 then 12 hours.
const TLayout& LayoutOf(Integer Kind) {
  constexpr auto B = tcvctBlankKv, H = tcvctHourKv, C = tcvctColonKv, M = tcvctMinuteKv, S = tcvctSecondKv,
                 P = tcvctAmPmKv;
  // ResetGrid computes the index as 0, 2 or 4, plus 1 for 12 hours, so the order of the entries
  // matters. OkCol counts from 0: in the first layout 5 is the seconds column, in the second 7 is
  // the AM/PM column. The table is built on the first call and lives on, so the returned reference
  // stays valid.
  static const TLayout Layouts[6] = {
      {{{B, false}, {H, true}, {C, false}, {M, true}, {C, false}, {S, true}, {B, false}},
       5,
       {tcarHoursKv, tcarMinutesKv, tcarSecondsKv, tcarOKButtonKv}},
      {{{B, false}, {H, true}, {C, false}, {M, true}, {C, false}, {S, true}, {B, false}, {P, true}, {B, false}},
       7,
       {tcarHoursKv, tcarMinutesKv, tcarSecondsKv, tcarOKButtonKv}},
      {{{B, false}, {B, true}, {H, true}, {C, false}, {M, true}, {B, true}, {B, false}},
       5,
       {tcarHoursKv, tcarMinutesKv, tcarOKButtonKv}},
      {{{B, false}, {H, true}, {C, false}, {M, true}, {P, true}, {B, false}}, 4, {tcarHoursKv, tcarMinutesKv, tcarOKButtonKv}},
      {{{B, false}, {B, true}, {B, false}, {H, true}, {B, false}, {B, true}, {B, false}}, 5, {tcarHoursKv, tcarOKButtonKv}},
      {{{B, false}, {B, true}, {H, true}, {P, true}, {B, true}, {B, false}}, 4, {tcarHoursKv, tcarOKButtonKv}},
  };
  return Layouts[Kind];
}

// Index of the one layout whose widths LayoutCells adjusts; it has to follow the order of the
// table above.
constexpr Integer HMS12Layout = 1;

void DecodeAll(TDateTime D, Word& H, Word& N, Word& S, Word& MS) { DecodeTime(D, H, N, S, MS); }

}  // namespace timeviewskv

namespace tvk = timeviewskv;

// ---- Pick views ------------------------------------------------------------------------------------

TTimeUnitCalendarViewKv::TTimeUnitCalendarViewKv(TComponent* AOwner) : TCustomCalendarViewKv(AOwner) {
  // Without fixed rows or columns the cell indexes start at 0, as the cell mappings of the derived
  // views expect.
  SetFixedColCount(0);
  SetFixedRowCount(0);
}

bool TTimeUnitCalendarViewKv::SelectNextView(bool Forward, bool Animated) {
  // From a unit grid only the way back leads anywhere; forward, or without a calendar or time
  // view, the answer is false and nothing changes.
  if (Forward || !GetCalendar() || !GetCalendar()->GetTimeView()) return false;
  GetCalendar()->ShowCalendarView(GetCalendar()->GetTimeView(), false, Animated);
  return true;
}

void TTimeUnitCalendarViewKv::KeyDown(Word& Key, TShiftState Shift) {
  // Enter returns to the time view and, without Ctrl, moves its active region on, so that Enter on
  // an hour leads to the minutes when the hours region was active. Other keys are left to the
  // base.
  if (Key != VK_RETURN) {
    TCustomCalendarViewKv::KeyDown(Key, Shift);
    return;
  }
  ShowTimeView();
  if (!Shift.Contains(ssCtrl) && GetCalendar())
    if (auto* TimeView = dynamic_cast<TTimeCalendarViewKv*>(GetCalendar()->GetTimeView()))
      TimeView->SelectNextRegion(true);
  Key = 0;
}

void TTimeUnitCalendarViewKv::ShowTimeView() {
  if (GetCalendar() && GetCalendar()->GetTimeView())
    GetCalendar()->ShowCalendarView(GetCalendar()->GetTimeView(), false, true);
}

void TTimeUnitCalendarViewKv::ShowPickerView(TCustomCalendarViewKv* View) {
  if (GetCalendar() && View) GetCalendar()->ShowCalendarView(View, true, true);
}

// A negative argument keeps that part of FDate, and the milliseconds and the day are kept in any
// case: (14, -1, -1) turns 09:25:40 into 14:25:40 of the same day. Other arguments have to be
// valid for EncodeTime.
TDateTime TTimeUnitCalendarViewKv::RecodeTimePart(Integer Hour, Integer Minute, Integer Second) {
  Word H, N, S, MS;
  tvk::DecodeAll(FDate, H, N, S, MS);
  TDateTime R = FDate;
  ReplaceTime(R, EncodeTime(Word(Hour < 0 ? H : Hour), Word(Minute < 0 ? N : Minute), Word(Second < 0 ? S : Second),
                            MS));
  return R;
}

// The whole part of a date-time counts days and the fraction is the time, so truncating leaves the
// day.
bool TTimeUnitCalendarViewKv::SameDate(TDateTime A, TDateTime B) { return std::trunc(A.Val) == std::trunc(B.Val); }

// ---- 24 hours --------------------------------------------------------------------------------------

THours24CalendarViewKv::THours24CalendarViewKv(TComponent* AOwner) : TTimeUnitCalendarViewKv(AOwner) {
  // Eight columns by three rows hold the 24 hours in reading order. CellHour and StepVert rely on
  // the same eight.
  SetColCount(8);
  SetRowCount(3);
  SetDateTime(Now());
  SetSelectNextViewOnClick(false);
}

// Column 3 of row 1 is hour 3 + 8 = 11. A cell outside the grid gives -1, which the callers take
// as no hour.
Integer THours24CalendarViewKv::CellHour(Integer ACol, Integer ARow) {
  if (ACol < 0 || ACol >= 8 || ARow < 0 || ARow >= 3) return -1;
  return ACol + 8 * ARow;
}

bool THours24CalendarViewKv::GetCellData(Integer ACol, Integer ARow, String& Text, bool& Selected,
                                         bool& OutsidePeriod) {
  Integer Hour = CellHour(ACol, ARow);
  if (Hour < 0) return false;
  Word H, N, S, MS;
  tvk::DecodeAll(FDate, H, N, S, MS);
  Text = HourText(Hour);
  Selected = Hour == H;
  OutsidePeriod = false;
  return true;
}

// One column is one hour, 86,400,000 / 24 = 3,600,000 ms, and one row is eight of them.
void THours24CalendarViewKv::StepHorz(bool Forward) { StepPickerMSecs(Int64(Forward ? 1 : -1) * MSecsPerDay / 24); }
void THours24CalendarViewKv::StepVert(bool Forward) { StepPickerMSecs(Int64(Forward ? 8 : -8) * MSecsPerDay / 24); }

// The grid covers a whole day, so any time on the day of FDate is on it.
bool THours24CalendarViewKv::DateInViewRange(TDateTime ADateTime) { return SameDate(ADateTime, FDate); }

String THours24CalendarViewKv::GetDateInfoText() { return DateToStr(FDate); }

TDateTime THours24CalendarViewKv::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
  TDateTime R;
  // At the end of the supported dates the step fails and the date comes back unchanged.
  return TryIncDateTime(ADateTime, Int64(MoveForward ? 1 : -1) * MSecsPerDay, R) ? R : ADateTime;
}

bool THours24CalendarViewKv::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
  // Set before the check, so the caller gets FDate even when the result is false.
  ADateTime = FDate;
  Integer Hour = CellHour(Cell.X, Cell.Y);
  if (Hour < 0) return false;
  ADateTime = RecodeTimePart(Hour, -1, -1);
  return true;
}

void THours24CalendarViewKv::DoCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                              const TRect& ACellRect, const TPoint& GridMousePos,
                                              const TPoint& CellMousePos) {
  TTimeUnitCalendarViewKv::DoCellMouseClick(Cell, Button, Shift, ACellRect, GridMousePos, CellMousePos);
  if (!GetCalendar()) return;
  TCalendarDateTimeUnitsKv Units = GetCalendar()->GetTimeUnits();
  // With minutes but no seconds in use a left click goes straight on to the minutes; otherwise a
  // left click, like a right click, returns to the time view.
  if (Button == mbLeft && Units.Contains(cdtuMinuteKv) && !Units.Contains(cdtuSecondKv))
    ShowPickerView(GetCalendar()->GetMinutesView());
  else if (Button == mbLeft || Button == mbRight)
    ShowTimeView();
}

String THours24CalendarViewKv::HourText(Integer Hour) { return IntToStr(Hour); }

// ---- 12 hours --------------------------------------------------------------------------------------

THours12CalendarViewKv::THours12CalendarViewKv(TComponent* AOwner) : THours24CalendarViewKv(AOwner) {
  // Row 0 is the AM label over hours 0 to 11 in rows 1 and 2; row 3 is the PM label over hours 12
  // to 23 in rows 4 and 5.
  SetColCount(6);
  SetRowCount(6);
}

// Column 2 of row 5 is 12 + 6 + 2 = 20. The label rows give -1, so the inherited cell methods find
// no hour to show or choose there.
Integer THours12CalendarViewKv::CellHour(Integer ACol, Integer ARow) {
  if (ACol < 0 || ACol >= 6) return -1;
  if (ARow == 1 || ARow == 2) return 6 * (ARow - 1) + ACol;
  if (ARow == 4 || ARow == 5) return 12 + 6 * (ARow - 4) + ACol;
  return -1;
}

// Hours 0 and 12 both read 12, and 20 reads 8; the label above tells the halves of the day apart.
String THours12CalendarViewKv::HourText(Integer Hour) { return IntToStr(Hour % 12 == 0 ? 12 : Hour % 12); }

// One row is six hours, and this also holds across the PM label: hour 8 in row 2 plus 6 is 14,
// which lies in the same column of row 4.
void THours12CalendarViewKv::StepVert(bool Forward) { StepPickerMSecs(Int64(Forward ? 6 : -6) * MSecsPerDay / 24); }

void THours12CalendarViewKv::Paint() {
  // The flags tell whether a label has been drawn in the current paint, so each paint starts with
  // both cleared.
  FRow0Drawn = false;
  FRow3Drawn = false;
  THours24CalendarViewKv::Paint();
}

void THours12CalendarViewKv::DrawLabel(Integer ARow) {
  // The label is one text across the row: the rectangle starts as the first cell and takes in the
  // widths of the other five columns.
  TRect R = CellRect(0, ARow);
  for (Integer C = 1; C < 6; ++C) R.Right += GetColWidths(C);
  TCanvas* Canvas = GetCanvas();
  Canvas->GetFont()->Assign(GetFont());
  SetCellCanvasColors(false, false);
  Canvas->FillRect(R);
  Canvas->GetBrush()->SetStyle(bsClear);
  WriteTextKv(Canvas, R, false, 0, 0, ARow == 0 ? L"AM" : L"PM", 2, 1, false, false, 0, 0, 0, true);
  Canvas->GetBrush()->SetStyle(bsSolid);
  // Only the row drawn counts: a paint that covers both label rows draws both.
  (ARow == 0 ? FRow0Drawn : FRow3Drawn) = true;
}

void THours12CalendarViewKv::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) {
  if (ARow == 0 || ARow == 3) {
    bool& Drawn = ARow == 0 ? FRow0Drawn : FRow3Drawn;
    // Normally column 0 draws the label for the whole row and the other columns leave it alone. If
    // a partial repaint leaves out column 0, the first cell reached draws it instead.
    if (ACol == 0 || !Drawn) DrawLabel(ARow);
    return;
  }
  THours24CalendarViewKv::DrawCell(ACol, ARow, ARect, State);
}

void THours12CalendarViewKv::DoCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                              const TRect& ACellRect, const TPoint& GridMousePos,
                                              const TPoint& CellMousePos) {
  // The label rows choose nothing.
  if (CellHour(Cell.X, Cell.Y) < 0) return;
  THours24CalendarViewKv::DoCellMouseClick(Cell, Button, Shift, ACellRect, GridMousePos, CellMousePos);
  // The 24-hour handler has already shown a view by now, and the choice made here follows it: the
  // minutes if they are in use, else the seconds, else the time view.
  if (!GetCalendar()) return;
  TCalendarDateTimeUnitsKv Units = GetCalendar()->GetTimeUnits();
  if (Button == mbLeft) {
    if (Units.Contains(cdtuMinuteKv))
      ShowPickerView(GetCalendar()->GetMinutesView());
    else if (Units.Contains(cdtuSecondKv))
      ShowPickerView(GetCalendar()->GetSecondsView());
    else
      ShowTimeView();
  } else if (Button == mbRight) {
    ShowTimeView();
  }
}

// ---- Minutes ---------------------------------------------------------------------------------------

TMinutesCalendarViewKv::TMinutesCalendarViewKv(TComponent* AOwner) : TTimeUnitCalendarViewKv(AOwner) {
  // Twelve cells in steps of five cover 0 to 55.
  SetColCount(4);
  SetRowCount(3);
  SetDateTime(Now());
  SetSelectNextViewOnClick(false);
}

// UnitOf and WithUnit read and write the one time part this grid is about. The seconds view has
// its own pair and takes over the stepping and cell methods that are built on them.
Integer TMinutesCalendarViewKv::UnitOf(TDateTime ADateTime) {
  Word H, N, S, MS;
  tvk::DecodeAll(ADateTime, H, N, S, MS);
  return N;
}

// Value has to be 0 to 59; StepSnapped therefore carries 60 over by another way.
TDateTime TMinutesCalendarViewKv::WithUnit(TDateTime ADateTime, Integer Value) {
  Word H, N, S, MS;
  tvk::DecodeAll(ADateTime, H, N, S, MS);
  TDateTime R = ADateTime;
  ReplaceTime(R, EncodeTime(H, Word(Value), S, MS));
  return R;
}

// Moves by Count units, then rounds to the nearest multiple of five so that the result falls on a
// cell. With minutes, 10:07 plus 5 is 10:12, which snaps to 10:10; 10:53 plus 5 is 10:58, which
// snaps to 60 and so becomes 11:00. If either addition leaves the supported dates, the date stays
// as it is.
void TMinutesCalendarViewKv::StepSnapped(Integer Count) {
  TDateTime Moved;
  if (!TryIncDateTime(PickerDate(), UnitMSecs() * Count, Moved)) return;
  Integer Snapped = Integer(std::lround(UnitOf(Moved) / 5.0)) * 5;
  // 58 and 59 round to 60: that is 0 of the next hour (or minute).
  TDateTime Result;
  // The unit is set to 0 and the snapped amount added as milliseconds, so that 60 carries into the
  // next larger part.
  if (!TryIncDateTime(WithUnit(Moved, 0), UnitMSecs() * Snapped, Result)) return;
  StepPickerDate(Result);
}

// Five units are one column, and twenty are a row of four columns.
void TMinutesCalendarViewKv::StepHorz(bool Forward) { StepSnapped(Forward ? 5 : -5); }
void TMinutesCalendarViewKv::StepVert(bool Forward) { StepSnapped(Forward ? 20 : -20); }

bool TMinutesCalendarViewKv::GetCellData(Integer ACol, Integer ARow, String& Text, bool& Selected,
                                         bool& OutsidePeriod) {
  if (ACol < 0 || ACol >= 4 || ARow < 0 || ARow >= 3) return false;
  // Column 1 of row 2 is 5 * (8 + 1) = 45; TryDateFromCell uses the same formula, and the two have
  // to agree.
  Integer Value = 5 * (4 * ARow + ACol);
  Text = (Value < 10 ? L"0" : L"") + IntToStr(Value);
  // A value between the steps, such as 17, leaves every cell unselected.
  Selected = Value == UnitOf(FDate);
  OutsidePeriod = false;
  return true;
}

// One grid covers one hour, so the day and the hour both have to match.
bool TMinutesCalendarViewKv::DateInViewRange(TDateTime ADateTime) {
  Word H1, N1, S1, MS1, H2, N2, S2, MS2;
  tvk::DecodeAll(ADateTime, H1, N1, S1, MS1);
  tvk::DecodeAll(FDate, H2, N2, S2, MS2);
  return SameDate(ADateTime, FDate) && H1 == H2;
}

String TMinutesCalendarViewKv::GetDateInfoText() {
  // The hour is fixed in this view, so it is shown, with (M) in the place of the minutes, as in
  // 14:(M).
  return DateToStr(FDate) + L" " + FormatDateTime(L"HH", FDate) + L":(M)";
}

TDateTime TMinutesCalendarViewKv::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
  TDateTime R;
  // Sixty units make one period: with a unit of one minute that is an hour. A step that fails
  // returns the date unchanged.
  return TryIncDateTime(ADateTime, Int64(MoveForward ? 1 : -1) * UnitMSecs() * 60, R) ? R : ADateTime;
}

bool TMinutesCalendarViewKv::TryDateFromCell(const TGridCoord& Cell, TDateTime& ADateTime) {
  ADateTime = FDate;
  if (Cell.X < 0 || Cell.X >= 4 || Cell.Y < 0 || Cell.Y >= 3) return false;
  ADateTime = WithUnit(FDate, 5 * (4 * Cell.Y + Cell.X));
  return true;
}

void TMinutesCalendarViewKv::DoCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                              const TRect& ACellRect, const TPoint& GridMousePos,
                                              const TPoint& CellMousePos) {
  TTimeUnitCalendarViewKv::DoCellMouseClick(Cell, Button, Shift, ACellRect, GridMousePos, CellMousePos);
  if (Button == mbLeft || Button == mbRight) ShowTimeView();
}

// ---- Seconds ---------------------------------------------------------------------------------------

TSecondsCalendarViewKv::TSecondsCalendarViewKv(TComponent* AOwner) : TMinutesCalendarViewKv(AOwner) {}

// Gives the grid and snapping taken over from the minutes view the seconds to work on.
Integer TSecondsCalendarViewKv::UnitOf(TDateTime ADateTime) {
  Word H, N, S, MS;
  tvk::DecodeAll(ADateTime, H, N, S, MS);
  return S;
}

TDateTime TSecondsCalendarViewKv::WithUnit(TDateTime ADateTime, Integer Value) {
  Word H, N, S, MS;
  tvk::DecodeAll(ADateTime, H, N, S, MS);
  TDateTime R = ADateTime;
  ReplaceTime(R, EncodeTime(H, N, Word(Value), MS));
  return R;
}

// One grid covers one minute, so the day, hour and minute all have to match.
bool TSecondsCalendarViewKv::DateInViewRange(TDateTime ADateTime) {
  Word H1, N1, S1, MS1, H2, N2, S2, MS2;
  tvk::DecodeAll(ADateTime, H1, N1, S1, MS1);
  tvk::DecodeAll(FDate, H2, N2, S2, MS2);
  return SameDate(ADateTime, FDate) && H1 == H2 && N1 == N2;
}

String TSecondsCalendarViewKv::GetDateInfoText() {
  return DateToStr(FDate) + L" " + FormatDateTime(L"HH:NN", FDate) + L":(S)";
}

TDateTime TSecondsCalendarViewKv::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
  TDateTime R;
  // One period is a minute, 60 * 1,000 ms.
  return TryIncDateTime(ADateTime, Int64(MoveForward ? 1 : -1) * MSecsPerSec * 60, R) ? R : ADateTime;
}

void TSecondsCalendarViewKv::DoCellMouseClick(const TGridCoord&, TMouseButton, TShiftState, const TRect&,
                                              const TPoint&, const TPoint&) {
  ShowTimeView();
}

// ---- Time view -------------------------------------------------------------------------------------

TTimeCalendarViewKv::TTimeCalendarViewKv(TComponent* AOwner)
    : TCustomCalendarViewKv(AOwner), FTimer(std::make_unique<TTimer>(nullptr)) {
  TControlStyle Style = GetControlStyle();
  // Without double clicks the second of two fast clicks arrives as an ordinary mouse down, so
  // rapid clicking on an arrow steps once for each press.
  Style >> csDoubleClicks;
  SetControlStyle(Style);
  // Has to come before ResetGrid, which picks a 12 or 24 hour layout from these settings.
  GetLocaleClockSettings(FHoursFormat, FAmPmPos);
  SetFixedColCount(0);
  SetFixedRowCount(0);
  SetRowCount(6);
  ResetGrid();
  SetSelectNextViewOnClick(false);
  FTimer->SetEnabled(false);
  FTimer->SetOnTimer([this](TObject* Sender) { TimerTick(Sender); });
  // KeyDown indexes this list with the active region, so the entries have to stand in the order of
  // the region values.
  FRegionProcList = {&TTimeCalendarViewKv::HoursRegionAction, &TTimeCalendarViewKv::MinutesRegionAction,
                     &TTimeCalendarViewKv::SecondsRegionAction, &TTimeCalendarViewKv::OkRegionAction};
  FActiveRegion = tcarHoursKv;
  SetDateTime(Now());
}

// The timer's handler captures this view, so it is stopped before the members go.
TTimeCalendarViewKv::~TTimeCalendarViewKv() { FTimer->SetEnabled(false); }

void TTimeCalendarViewKv::SetClockSettings(THoursTimeFormatKv HoursFormat, TAmPmPosKv AmPmPos) {
  // Unchanged settings return at once and spare the grid a rebuild.
  if (HoursFormat == FHoursFormat && AmPmPos == FAmPmPos) return;
  FHoursFormat = HoursFormat;
  FAmPmPos = AmPmPos;
  ResetGrid();
}

void TTimeCalendarViewKv::WMWinIniChange(TMessage& Message) {
  // After the base has handled the message the locale is read again, so a system change between 12
  // and 24 hours shows at once. It also replaces values given to SetClockSettings earlier.
  TCustomCalendarViewKv::Dispatch(&Message);
  THoursTimeFormatKv Hours;
  TAmPmPosKv Pos;
  GetLocaleClockSettings(Hours, Pos);
  SetClockSettings(Hours, Pos);
}

void TTimeCalendarViewKv::ResetGrid() {
  // A view without a calendar shows hour, minute and second.
  TCalendarDateTimeUnitsKv Units = GetCalendar()
                                       ? GetCalendar()->GetTimeUnits()
                                       : TCalendarDateTimeUnitsKv{cdtuHourKv, cdtuMinuteKv, cdtuSecondKv};
  // Even numbers are the 24-hour layouts and the odd one after each its 12-hour form: hour and
  // minute with AM/PM give 2 + 1 = 3. Hours with seconds but no minutes end in the last branch and
  // show the hour alone.
  Integer Kind;
  if (!Units.Contains(cdtuHourKv))
    return;  // minutes or seconds without hours have no layout of their own
  else if (Units.Contains(cdtuMinuteKv) && Units.Contains(cdtuSecondKv))
    Kind = 0;
  else if (Units.Contains(cdtuMinuteKv))
    Kind = 2;
  else
    Kind = 4;
  if (AmPm12()) ++Kind;
  const tvk::TLayout& L = tvk::LayoutOf(Kind);
  FLayoutKind = Kind;
  FColTypes.clear();
  for (const tvk::TColumn& C : L.Columns) FColTypes.push_back(C.Type);
  FOkButtonCol = L.OkCol;
  FVisibleRegions = L.Regions;
  SetFixedColCount(0);
  SetFixedRowCount(0);
  SetColCount(Integer(FColTypes.size()));
  SetRowCount(6);
  // LayoutCells sets sizes by index, so the column and row counts have to be in place first.
  LayoutCells();
  Invalidate();
}

void TTimeCalendarViewKv::LayoutCells() {
  // Text is measured on the canvas of a real window, and without a chosen layout there is nothing
  // to arrange; in either case the sizes stay as they are.
  if (!HandleAllocated() || FLayoutKind < 0) return;
  const tvk::TLayout& L = tvk::LayoutOf(FLayoutKind);
  TCanvas* Canvas = GetCanvas();
  Canvas->GetFont()->Assign(GetFont());
  Integer W = Canvas->TextWidth(L"00");
  Integer Fixed = 0, Sharing = 0;
  for (const tvk::TColumn& C : L.Columns) C.Share ? ++Sharing : Fixed += W;
  // The sharing columns divide what the fixed ones leave. In a client area 300 wide with W = 20,
  // the first layout has four fixed columns taking 80, and hour, minute and second divide the
  // other 220.
  std::vector<Integer> Shares = ShareLength(GetClientWidth() - Fixed, Sharing);
  std::vector<Integer> Widths;
  size_t NextShare = 0;
  for (const tvk::TColumn& C : L.Columns) Widths.push_back(C.Share ? Shares[NextShare++] : W);
  if (FLayoutKind == tvk::HMS12Layout) {
    // The blank before AM/PM gives its width to the three value columns.
    Widths[6] = 0;
    // The three parts are cut so that they add up to W whatever the remainder: W = 20 gives 6, 13
    // - 6 = 7 and 20 - 13 = 7.
    Widths[1] += W / 3;
    Widths[3] += 2 * W / 3 - W / 3;
    Widths[5] += W - 2 * W / 3;
  }
  for (size_t I = 0; I < Widths.size(); ++I) SetColWidths(Integer(I), Widths[I]);
  std::vector<Integer> Rows = ShareLength(GetClientHeight(), 6);
  // The OK row takes half a row from the one above it, which leaves the total unchanged: at a
  // height of 240 the rows are 40 each, row 4 shrinks to 20 and row 5 grows to 60.
  Integer Half = GetClientHeight() / 6 / 2;
  Rows[4] -= Half;
  Rows[5] += Half;
  for (size_t I = 0; I < Rows.size(); ++I) SetRowHeights(Integer(I), Rows[I]);
}

// An index outside the columns counts as blank, so callers can pass a cell from the mouse position
// without checking it.
TTimeCalendarViewColTypeKv TTimeCalendarViewKv::ColType(Integer ACol) const {
  return ACol >= 0 && ACol < Integer(FColTypes.size()) ? FColTypes[size_t(ACol)] : tcvctBlankKv;
}

// The AM/PM column is shown but is no unit, so it has no arrows and does not step.
bool TTimeCalendarViewKv::IsUnitCol(Integer ACol) const {
  TTimeCalendarViewColTypeKv T = ColType(ACol);
  return T == tcvctHourKv || T == tcvctMinuteKv || T == tcvctSecondKv;
}

void TTimeCalendarViewKv::SetActiveRegion(TTimeCalendarViewActiveRegionKv Value) {
  if (Value == FActiveRegion) return;
  FActiveRegion = Value;
  Invalidate();
}

void TTimeCalendarViewKv::SetPickerDate(TDateTime Value) {
  if (GetCalendar())
    GetCalendar()->SetDateTime(Value);
  else
    SetDateTime(Value);
}

void TTimeCalendarViewKv::IncrementHour(Integer N) {
  TDateTime D = PickerDate();
  Word H, M, S, MS;
  DecodeTime(D, H, M, S, MS);
  // The hour wraps within the day and the date stays. Adding 24 repairs the negative remainder:
  // hour 0 with N = -1 gives -1, plus 24 is 23.
  Integer NewHour = ((Integer(H) + N) % 24 + 24) % 24;
  ReplaceTime(D, EncodeTime(Word(NewHour), M, S, MS));
  SetPickerDate(D);
}

void TTimeCalendarViewKv::IncrementMinute(Integer N) {
  TDateTime D = PickerDate();
  Word H, M, S, MS;
  DecodeTime(D, H, M, S, MS);
  // Wraps without a carry: 59 plus 1 is 0 and the hour stays, unlike StepSnapped in the minutes
  // grid, which moves on to the next hour.
  Integer NewMinute = ((Integer(M) + N) % 60 + 60) % 60;
  ReplaceTime(D, EncodeTime(H, Word(NewMinute), S, MS));
  SetPickerDate(D);
}

void TTimeCalendarViewKv::IncrementSecond(Integer N) {
  TDateTime D = PickerDate();
  Word H, M, S, MS;
  DecodeTime(D, H, M, S, MS);
  // Seconds wrap the same way: 0 minus 1 is 59 of the same minute.
  Integer NewSecond = ((Integer(S) + N) % 60 + 60) % 60;
  ReplaceTime(D, EncodeTime(H, M, Word(NewSecond), MS));
  SetPickerDate(D);
}

void TTimeCalendarViewKv::StepUnit(TTimeCalendarViewColTypeKv Unit, Integer N) {
  if (Unit == tcvctHourKv) IncrementHour(N);
  if (Unit == tcvctMinuteKv) IncrementMinute(N);
  if (Unit == tcvctSecondKv) IncrementSecond(N);
}

void TTimeCalendarViewKv::ShowUnitView(TTimeCalendarViewColTypeKv Unit) {
  ICalendarViewPickerKv* Picker = GetCalendar();
  if (!Picker) return;
  // Whatever is neither hour nor minute leads to the seconds, so callers have to pass a unit
  // column.
  TCustomCalendarViewKv* View = Unit == tcvctHourKv     ? (AmPm12() ? Picker->GetHours12View() : Picker->GetHours24View())
                                : Unit == tcvctMinuteKv ? Picker->GetMinutesView()
                                                        : Picker->GetSecondsView();
  if (View) Picker->ShowCalendarView(View, true, true);
}

// The region methods share these action codes: 2 opens the pick grid, 1 steps up, and other
// values, 0 from KeyDown, step down.
void TTimeCalendarViewKv::HoursRegionAction(Integer Action) {
  if (Action == 2)
    ShowUnitView(tcvctHourKv);
  else
    IncrementHour(Action == 1 ? 1 : -1);
}

void TTimeCalendarViewKv::MinutesRegionAction(Integer Action) {
  if (Action == 2)
    ShowUnitView(tcvctMinuteKv);
  else
    IncrementMinute(Action == 1 ? 1 : -1);
}

void TTimeCalendarViewKv::SecondsRegionAction(Integer Action) {
  if (Action == 2)
    ShowUnitView(tcvctSecondKv);
  else
    IncrementSecond(Action == 1 ? 1 : -1);
}

void TTimeCalendarViewKv::OkRegionAction(Integer Action) {
  // OK has nothing to step, so the up and down actions are ignored.
  if (Action == 2 && GetCalendar()) GetCalendar()->DateTimeElementSelected(7);
}

void TTimeCalendarViewKv::SelectNextRegion(bool Forward) {
  if (FVisibleRegions.empty()) return;
  // Going back adds Count - 1 instead of subtracting 1, since the index is unsigned: from 0 with
  // four regions, (0 + 3) % 4 = 3 is the last. An active region that the current layout lacks
  // starts at the first or the last one.
  auto It = std::find(FVisibleRegions.begin(), FVisibleRegions.end(), FActiveRegion);
  size_t Count = FVisibleRegions.size();
  size_t Index;
  if (It == FVisibleRegions.end())
    Index = Forward ? 0 : Count - 1;
  else
    Index = (size_t(It - FVisibleRegions.begin()) + (Forward ? 1 : Count - 1)) % Count;
  FActiveRegion = FVisibleRegions[Index];
  Invalidate();
}

void TTimeCalendarViewKv::StartButtonRepeat(const TGridCoord& Cell, TTimeCalendarViewPressedButtonTypeKv ButtonType) {
  FPressedCell = Cell;
  FPressedButtonType = ButtonType;
  // Switching off and on again starts a full wait of 400 ms, even if the timer was still running.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(400);
  FTimer->SetEnabled(true);
}

void TTimeCalendarViewKv::TimerTick(TObject*) {
  // The interval itself marks the first tick: after the opening 400 ms the repeats come every 100
  // ms.
  if (FTimer->GetInterval() == 400) FTimer->SetInterval(100);
  // Off the pressed cell the steps pause, but the timer runs on, so they resume when the mouse
  // returns.
  if (FHotTrackCell != FPressedCell) return;
  switch (FPressedButtonType) {
    case tcpbtHoursUpKv: IncrementHour(1); break;
    case tcpbtHoursDownKv: IncrementHour(-1); break;
    case tcpbtMinutesUpKv: IncrementMinute(1); break;
    case tcpbtMinutesDownKv: IncrementMinute(-1); break;
    case tcpbtSecondsUpKv: IncrementSecond(1); break;
    case tcpbtSecondsDownKv: IncrementSecond(-1); break;
  }
}

void TTimeCalendarViewKv::DoCellMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                          const TRect& ACellRect, const TPoint& GridMousePos,
                                          const TPoint& CellMousePos) {
  TCustomCalendarViewKv::DoCellMouseDown(Cell, Button, Shift, ACellRect, GridMousePos, CellMousePos);
  // Only the arrow cells react here: row 1 steps up and row 3 down.
  if (Button != mbLeft || (Cell.Y != 1 && Cell.Y != 3) || !IsUnitCol(Cell.X)) return;
  bool Up = Cell.Y == 1;
  TTimeCalendarViewColTypeKv Unit = ColType(Cell.X);
  // The first step comes with the press itself; the timer adds the repeats while the button is
  // held.
  StepUnit(Unit, Up ? 1 : -1);
  TTimeCalendarViewPressedButtonTypeKv Pressed;
  if (Unit == tcvctHourKv) {
    SetActiveRegion(tcarHoursKv);
    Pressed = Up ? tcpbtHoursUpKv : tcpbtHoursDownKv;
  } else if (Unit == tcvctMinuteKv) {
    SetActiveRegion(tcarMinutesKv);
    Pressed = Up ? tcpbtMinutesUpKv : tcpbtMinutesDownKv;
  } else {
    SetActiveRegion(tcarSecondsKv);
    Pressed = Up ? tcpbtSecondsUpKv : tcpbtSecondsDownKv;
  }
  StartButtonRepeat(Cell, Pressed);
}

void TTimeCalendarViewKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Stopped first, so no further repeat follows the release.
  FTimer->SetEnabled(false);
  TCustomCalendarViewKv::MouseUp(Button, Shift, X, Y);
}

void TTimeCalendarViewKv::DoCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                           const TRect& ACellRect, const TPoint& GridMousePos,
                                           const TPoint& CellMousePos) {
  TCustomCalendarViewKv::DoCellMouseClick(Cell, Button, Shift, ACellRect, GridMousePos, CellMousePos);
  // A click on a value in row 2 opens its pick grid. The arrow rows need nothing here, because the
  // mouse down has already stepped them. A right click goes back to the days, if there is such a
  // view.
  if (Button == mbLeft) {
    if (Cell.Y == 5 && Cell.X == FOkButtonCol) {
      if (GetCalendar()) GetCalendar()->DateTimeElementSelected(7);
    } else if (Cell.Y == 2 && IsUnitCol(Cell.X)) {
      ShowUnitView(ColType(Cell.X));
    }
  } else if (Button == mbRight && GetCalendar() && GetCalendar()->GetDaysView()) {
    GetCalendar()->ShowCalendarView(GetCalendar()->GetDaysView(), false, true);
  }
}

// The wheel steps the unit column under the mouse, in whatever row, and not the active region. The
// answer is true even over other columns, so the wheel message counts as handled. Without a window
// handle the position is taken as a client position.
bool TTimeCalendarViewKv::WheelIncrement(TShiftState, const TPoint& MousePos, bool Up) {
  TPoint P = HandleAllocated() ? ScreenToClient(MousePos) : MousePos;
  TGridCoord Cell = MouseCoord(P.X, P.Y);
  if (IsUnitCol(Cell.X)) StepUnit(ColType(Cell.X), Up ? 1 : -1);
  return true;
}

bool TTimeCalendarViewKv::DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) {
  return WheelIncrement(Shift, MousePos, false);
}

bool TTimeCalendarViewKv::DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) {
  return WheelIncrement(Shift, MousePos, true);
}

void TTimeCalendarViewKv::KeyDown(Word& Key, TShiftState Shift) {
  // Up, Down and Enter go to the method of the active region: Up on the minutes calls
  // MinutesRegionAction(1).
  auto Act = [this](Integer Action) { (this->*FRegionProcList[size_t(FActiveRegion)])(Action); };
  switch (Key) {
    case VK_RETURN:
      if (Shift.Contains(ssCtrl))
        SelectNextView(false, true);
      else
        Act(2);
      break;
    case VK_LEFT: SelectNextRegion(false); break;
    case VK_RIGHT: SelectNextRegion(true); break;
    case VK_UP: Act(1); break;
    case VK_DOWN: Act(0); break;
    default:
      TCustomCalendarViewKv::KeyDown(Key, Shift);
      return;
  }
  // Zero marks the key as handled; the default branch returns earlier and leaves that to the base.
  Key = 0;
}

String TTimeCalendarViewKv::GetDateInfoText() { return DateToStr(FDate); }

TDateTime TTimeCalendarViewKv::GetNextPeriodDate(bool MoveForward, TDateTime ADateTime) {
  TDateTime R;
  return TryIncDateTime(ADateTime, Int64(MoveForward ? 1 : -1) * MSecsPerDay, R) ? R : ADateTime;
}

String TTimeCalendarViewKv::CellText(Integer ACol, Integer ARow) {
  if (ARow == 5 && ACol == FOkButtonCol) return L"OK";
  if (ARow != 2) return String();
  switch (ColType(ACol)) {
    case tcvctHourKv: {
      if (!AmPm12()) return FormatDateTime(L"h", FDate);
      // AMPM in the format turns h into a 12-hour number, and the digits are then cut out again:
      // "9 PM" has a blank in second place and gives "9", "11 PM" gives "11".
      String S = FormatDateTime(L"h AMPM", FDate);
      return S.size() > 1 && S[1] == L' ' ? S.substr(0, 1) : S.substr(0, 2);
    }
    case tcvctMinuteKv: return FormatDateTime(L"nn", FDate);
    case tcvctSecondKv: return FormatDateTime(L"ss", FDate);
    case tcvctAmPmKv: return FormatDateTime(L"AMPM", FDate);
    case tcvctColonKv: return L":";
    default: return String();
  }
}

void TTimeCalendarViewKv::DrawArrow(const TRect& ARect, bool Up) {
  TCanvas* Canvas = GetCanvas();
  Canvas->GetPen()->SetColor(GetStyledSystemColor(clWindowText));
  // The arrow is 7 wide and 4 high, centred in the cell.
  Integer Left = ARect.Left + (ARect.Width() - 7) / 2;
  Integer Top = ARect.Top + (ARect.Height() - 4) / 2;
  for (Integer I = 0; I < 4; ++I) {
    // The four lines are 7, 5, 3 and 1 pixels long. For an up arrow the longest lies at the
    // bottom, Top + 3, for a down arrow at Top. LineTo leaves out its end point, so exactly Len
    // pixels are drawn.
    Integer Len = 7 - 2 * I;
    Integer Y = Up ? Top + 3 - I : Top + I;
    Canvas->MoveTo(Left + I, Y);
    Canvas->LineTo(Left + I + Len, Y);
  }
}

void TTimeCalendarViewKv::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) {
  TCanvas* Canvas = GetCanvas();
  Canvas->GetFont()->Assign(GetFont());
  bool SpinCell = IsUnitCol(ACol) && ARow >= 1 && ARow <= 3;
  bool OkCell = ARow == 5 && ACol == FOkButtonCol;
  bool Highlight = false;
  // With the mouse in use the cell under it lights up; with the keyboard it is the value, or the
  // OK cell, of the active region. The two do not show together.
  if (IsMouseInput()) {
    Highlight = State.Contains(gdHotTrack) && (SpinCell || OkCell);
  } else {
    TTimeCalendarViewColTypeKv T = ColType(ACol);
    Highlight = (ARow == 2 && ((T == tcvctHourKv && FActiveRegion == tcarHoursKv) ||
                               (T == tcvctMinuteKv && FActiveRegion == tcarMinutesKv) ||
                               (T == tcvctSecondKv && FActiveRegion == tcarSecondsKv))) ||
                (OkCell && FActiveRegion == tcarOKButtonKv);
  }
  // The colours have to be set before the ground is filled and the text written.
  SetCellCanvasColors(Highlight, false);
  if (GetCalendar())
    GetCalendar()->DrawCalendarViewCellBackgraund(this, Canvas, ARect,
                                                  Highlight ? TCalendarViewDrawStateKv{cvdsHotTrackKv}
                                                            : TCalendarViewDrawStateKv{});
  else
    Canvas->FillRect(ARect);
  if (IsUnitCol(ACol) && (ARow == 1 || ARow == 3)) {
    DrawArrow(ARect, ARow == 1);
    return;
  }
  String Text = CellText(ACol, ARow);
  if (Text.empty()) return;
  // With a clear brush the text leaves the ground drawn above visible; the solid one is put back
  // for the next fill.
  Canvas->GetBrush()->SetStyle(bsClear);
  WriteTextKv(Canvas, ARect, false, 0, 0, Text, 2, 1, false, false, 0, 0, 0, true);
  Canvas->GetBrush()->SetStyle(bsSolid);
}
