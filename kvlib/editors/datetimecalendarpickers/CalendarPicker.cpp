/*
 * Month-calendar style picker for a date and time: one control owns a stack of grid views from
 * decades to time, two arrow buttons, a date label and a "today" label, and shows one view at a
 * time. FDateTime is the master value; the current view is handed it on each change, a hidden view
 * only when it is shown. Clicks, keys and wheel turns end in NextPeriod, PriorPeriod,
 * ShowCalendarView or SetDateTime, and one image transformer covers the animated changes. Colours
 * come from a draw style shared by the program's pickers, copied into a paint buffer before
 * painting.
 */
#include "kvlib/editors/datetimecalendarpickers/CalendarPicker.h"

#include <algorithm>
#include <cmath>

#include "framework/DateUtils.h"
#include "framework/Forms.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/foundation/toolctrls/Painting.h"

namespace calendarpickerkv {

// Null until the first request for a style, and null again after a caller has set null;
// DateTimeCalendarPickerDrawStyle then creates the standard one.
TDateTimeCalendarPickerDrawStyleKv* DrawStyle = nullptr;

// Deletes whichever style is installed when the program's static objects are destroyed, so a style
// handed to SetDateTimeCalendarPickerDrawStyle must come from new and must not be deleted by its
// giver while installed.
struct TDrawStyleHolder {
  ~TDrawStyleHolder() {
    delete DrawStyle;
    DrawStyle = nullptr;
  }
} DrawStyleHolder;

TDateTime DefaultToday() { return Date(); }
// Never null, because SetCalendarPickerTodayFunc puts DefaultToday back when it is given null;
// CalendarPickerToday can therefore call it unchecked.
TCalendarPickerTodayFuncKv TodayFunc = &DefaultToday;

TColor Styled(TColor C) { return GetStyledSystemColor(C); }

// Animations of a view change and of a period move.
constexpr Integer ViewTransformTime = 300;
// Both times are passed to SetTransformTime. The height change at the end of ShowCalendarView is
// not covered by them; it runs at its own pace in AnimateHeight.
constexpr Integer PeriodTransformTime = 250;

}  // namespace calendarpickerkv

namespace cpk = calendarpickerkv;

TDateTimeCalendarPickerDrawStyleKv* DateTimeCalendarPickerDrawStyle() {
  if (!cpk::DrawStyle) cpk::DrawStyle = new TDateTimeCalendarPickerDrawStyleKv();
  return cpk::DrawStyle;
}

// Swaps the shared style and hands the old one back without deleting it, so the caller becomes its
// owner. The result is null when no style had been created yet. Nothing is repainted here: pickers
// pick up the new colours the next time they fill their paint buffer.
TDateTimeCalendarPickerDrawStyleKv* SetDateTimeCalendarPickerDrawStyle(TDateTimeCalendarPickerDrawStyleKv* Value) {
  TDateTimeCalendarPickerDrawStyleKv* Old = cpk::DrawStyle;
  cpk::DrawStyle = Value;
  return Old;
}

TCalendarPickerTodayFuncKv SetCalendarPickerTodayFunc(TCalendarPickerTodayFuncKv Func) {
  TCalendarPickerTodayFuncKv Old = cpk::TodayFunc;
  cpk::TodayFunc = Func ? Func : &cpk::DefaultToday;
  return Old;
}

// DateOf drops the time of day, so a replacement function may return the current moment and the
// comparisons with whole days in InfoLabelDown still hold.
TDateTime CalendarPickerToday() { return DateOf(cpk::TodayFunc()); }

// ---- Paint buffer -------------------------------------------------------------------------------

TDateTimePickCalendarPaintBufferKv::TDateTimePickCalendarPaintBufferKv()
    : FCalendarWeekNoFont(std::make_unique<TFont>()) {}

TDateTimePickCalendarPaintBufferKv::~TDateTimePickCalendarPaintBufferKv() = default;

// ---- Draw style -----------------------------------------------------------------------------------

bool TDateTimeCalendarPickerDrawStyleKv::CanDrawSelectionByStyle() {
  // When this is true the system theme draws the selection itself, so the selected and hot brush
  // colours fall back to the plain window colour and the selected text to the ordinary text
  // colour.
  return ThemesEnabledVistaKv() && !IsCustomStyleActiveKv();
}

TColor TDateTimeCalendarPickerDrawStyleKv::NormalCellBrushColor() { return cpk::Styled(clWindow); }
TColor TDateTimeCalendarPickerDrawStyleKv::NormalCellFontColor() { return cpk::Styled(clWindowText); }
TColor TDateTimeCalendarPickerDrawStyleKv::HotTrackCellFontColor() { return cpk::Styled(clWindowText); }

TColor TDateTimeCalendarPickerDrawStyleKv::HotTrackCellBrushColor() {
  if (CanDrawSelectionByStyle()) return cpk::Styled(clWindow);
  const TColor Window = cpk::Styled(clWindow), Highlight = cpk::Styled(clHighlight);
  // The mix is kept with the two colours it was made from, so it is worked out again only when the
  // window or highlight colour changes. Both keys must be stored together with the result, or a
  // stale mix would be returned.
  if (Window == FHotTrackCellBrushColor1 && Highlight == FHotTrackCellBrushColor2) return FHotTrackCellBrushColor;
  const Integer LumWindow = ColorLuminance(Window);
  // The distance in brightness between window and highlight as a whole percentage of 255. With
  // luminances 255 and 200 the difference of 55 gives 21.5, cut to 21.
  const Integer Q = Integer(std::trunc(std::abs(LumWindow - ColorLuminance(Highlight)) / 255.0 * 100));
  // The closer the two colours, the larger the percentage used, so that the hot cell still stands
  // out: 21 from the example gives 40. A dark window adds 10: luminances 30 and 200 give 66
  // percent, hence 15 and finally 25.
  Integer P = Q <= 19 ? 50 : Q <= 25 ? 40 : Q <= 31 ? 30 : 15;
  if (LumWindow <= 127) P += 10;
  FHotTrackCellBrushColor = MixColorsByPercent(Window, Highlight, P);
  FHotTrackCellBrushColor1 = Window;
  FHotTrackCellBrushColor2 = Highlight;
  return FHotTrackCellBrushColor;
}

TColor TDateTimeCalendarPickerDrawStyleKv::SelectedCellBrushColor() {
  return CanDrawSelectionByStyle() ? cpk::Styled(clWindow) : cpk::Styled(clHighlight);
}

TColor TDateTimeCalendarPickerDrawStyleKv::SelectedCellFontColor() {
  return CanDrawSelectionByStyle() ? cpk::Styled(clWindowText) : cpk::Styled(clHighlightText);
}

TColor TDateTimeCalendarPickerDrawStyleKv::OutsidePeriodCellFontColor() {
  return MixColorsByPercent(cpk::Styled(clWindow), cpk::Styled(clWindowText), 50);
}

TColor TDateTimeCalendarPickerDrawStyleKv::InsideHorzFrameColor() {
  return MixColorsByPercent(cpk::Styled(clWindow), cpk::Styled(clWindowText), 8);
}

TColor TDateTimeCalendarPickerDrawStyleKv::InsideVertFrameColor() { return InsideHorzFrameColor(); }

TColor TDateTimeCalendarPickerDrawStyleKv::TodayCellFrameColor() {
  return MixColorsByPercent(cpk::Styled(clHighlight), cpk::Styled(clWindowText), 66);
}

TColor TDateTimeCalendarPickerDrawStyleKv::HolidayFontColor() {
  // clDefault stands for "no colour chosen" and means red; another value goes through the active
  // style first.
  TColor Base = FHolidayBaseFontColor == clDefault ? clRed : cpk::Styled(FHolidayBaseFontColor);
  // The luminance follows the ordinary text colour: light text implies a dark background and takes
  // the lighter holiday colour (160), dark text the darker one (100).
  return ChangeColorLuminance(Base, ColorLuminance(NormalCellFontColor()) > 127 ? 160 : 100);
}

TColor TDateTimeCalendarPickerDrawStyleKv::HolidaySelectedFontColor() {
  // Starts from red whatever holiday base colour was set; only the luminance adapts, here to the
  // text colour of a selected cell.
  return ChangeColorLuminance(clRed, ColorLuminance(SelectedCellFontColor()) > 99 ? 180 : 60);
}

TColor TDateTimeCalendarPickerDrawStyleKv::HolidayOutsidePeriodFontColor() {
  return MixColorsByPercent(HolidayFontColor(), OutsidePeriodCellFontColor(), 66);
}

void TDateTimeCalendarPickerDrawStyleKv::SetCalendarFontData(TFont* MasterFont, TFont* Font) {
  Font->Assign(MasterFont);
  Font->SetName(L"Segoe UI");
  // Rounded to a whole size: a master size of 9 gives 9.9 and so 10, while 4 gives 4.4 and stays
  // 4.
  Font->SetSize(Integer(std::lround(MasterFont->GetSize() * 1.1)));
  Font->SetColor(NormalCellFontColor());
}

void TDateTimeCalendarPickerDrawStyleKv::SetCalendarWeekNoFontData(TFont* MasterFont, TFont* Font) {
  Font->Assign(MasterFont);
  Integer Size = Integer(std::lround(MasterFont->GetSize() * 0.8));
  // Rounding can undo the reduction for tiny fonts: size 2 gives 1.6, which rounds back to 2 and
  // is lowered to 1 here. Size 8 gives 6 and needs no correction.
  if (Size == MasterFont->GetSize()) --Size;
  Font->SetSize(Size);
}

void TDateTimeCalendarPickerDrawStyleKv::DrawCalendarViewCellBackgraund(TCustomCalendarViewKv*, TCanvas* Canvas,
                                                                        const TRect& ARect,
                                                                        TCalendarViewDrawStateKv State) {
  // The fill uses the brush the caller has put on the canvas, so the cell's colour must be set
  // before the call. The view argument is unused, which is why the header buttons can pass null.
  Canvas->FillRect(ARect);
  const bool Selected = State.Contains(cvdsSelectedKv), Hot = State.Contains(cvdsHotTrackKv);
  if (CanDrawSelectionByStyle()) {
    TCustomStyleServices* Style = StyleServices();
    TThemedElementDetails Cell = Style->GetElementDetails(!Selected && !Hot ? tmcGridBackground
                                                          : Selected && Hot ? tmcGridCellBackgroundSelectedHot
                                                          : Selected        ? tmcGridCellBackgroundSelected
                                                                            : tmcGridCellBackgroundHot);
    // The mark for today is a second theme part drawn over the first. Both parts are checked
    // before either is drawn, so a cell never ends up half themed and half classic.
    TThemedElementDetails Today = Style->GetElementDetails(tmcGridCellBackgroundToday);
    const bool NeedToday = State.Contains(cvdsNowKv);
    // A theme without the month calendar's cell parts draws as the classic look does.
    if (IsThemeElementDefinedKv(Cell) && (!NeedToday || IsThemeElementDefinedKv(Today))) {
      HDC DC = Canvas->GetHandle();
      Style->DrawElement(DC, Cell, ARect);
      if (NeedToday) Style->DrawElement(DC, Today, ARect);
      return;
    }
  }
  if (State.Contains(cvdsNowKv)) {
    // FrameRect draws with the brush, not the pen, so the brush colour is borrowed for the frame
    // and put back for the caller.
    TColor Old = Canvas->GetBrush()->GetColor();
    Canvas->GetBrush()->SetColor(TodayCellFrameColor());
    Canvas->FrameRect(ARect);
    Canvas->GetBrush()->SetColor(Old);
  }
}

void TDateTimeCalendarPickerDrawStyleKv::SetHolidayBaseFontColor(TColor Value) {
  if (Value == FHolidayBaseFontColor) return;
  FHolidayBaseFontColor = Value;
  if (!Application) return;
  HWND Wnd = Application->GetHandle();
  if (!Wnd) return;
  MSG Msg;
  // PM_NOREMOVE only looks into the queue. If a theme message is already waiting for the
  // application window no second one is posted, so several colour changes in a row cause one round
  // of updating.
  if (!PeekMessageW(&Msg, Wnd, WM_THEMECHANGED, WM_THEMECHANGED, PM_NOREMOVE))
    PostMessageW(Wnd, WM_THEMECHANGED, 0, 0);
}

// ---- Header buttons and labels ----------------------------------------------------------------------

TDateTimePickCalendarButtonBaseKv::TDateTimePickCalendarButtonBaseKv(TComponent* AOwner)
    : TSpeedButtonKv(AOwner) {
  SetFlat(true);
}

TDateTimeCalendarPickerKv* TDateTimePickCalendarButtonBaseKv::GetPickCalendar() {
  // The picker is found through the component owner, not the parent window. With another kind of
  // owner the result is null, and the painting methods then manage without a picker.
  return dynamic_cast<TDateTimeCalendarPickerKv*>(GetOwner());
}

void TDateTimePickCalendarButtonBaseKv::PaintBackgroundKv(TCanvas* Canvas, const TRect& R) {
  TDateTimeCalendarPickerKv* Picker = GetPickCalendar();
  // Refreshes the shared buffer first, so the colours read below are current even when the picker
  // itself has not been painted since a style change.
  if (Picker) Picker->UpdatePaintBuffer();
  TDateTimePickCalendarPaintBufferKv* B = Picker ? Picker->GetPaintBuffer() : nullptr;
  if (GetMouseInControl() && B) {
    Canvas->GetBrush()->SetColor(B->HotTrackCellBrushColor);
    DateTimeCalendarPickerDrawStyle()->DrawCalendarViewCellBackgraund(nullptr, Canvas, R,
                                                                      TCalendarViewDrawStateKv{cvdsHotTrackKv});
  } else {
    Canvas->GetBrush()->SetColor(B ? B->NormalCellBrushColor : cpk::Styled(clWindow));
    Canvas->FillRect(R);
  }
}

TDateTimePickCalendarButtonKv::TDateTimePickCalendarButtonKv(TComponent* AOwner)
    : TDateTimePickCalendarButtonBaseKv(AOwner) {}

void TDateTimePickCalendarButtonKv::SetStyle(TDateTimePickCalendarButtonStyleKv Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Invalidate();
}

void TDateTimePickCalendarButtonKv::Paint() {
  TCanvas* Canvas = GetCanvas();
  TRect R = GetClientRect();
  PaintBackgroundKv(Canvas, R);
  // An arrow of four vertical lines (7, 5, 3 and 1 pixels) centred in a 4 x 7 box.
  Canvas->GetPen()->SetColor(cpk::Styled(clWindowText));
  // Top left corner of the 4 x 7 box. In a client area of 24 x 23 pixels starting at 0, 0 this
  // gives 10 and 8.
  const Integer X0 = (R.Left + R.Right - 4) / 2, Y0 = (R.Top + R.Bottom - 7) / 2;
  for (Integer I = 0; I < 4; ++I) {
    // The tallest line is drawn first. For the prior button it lies at the right end of the box
    // and the lines shrink leftwards, so the arrow points left; the next button mirrors this.
    const Integer X = FStyle == cmpsPriorPeriodKv ? X0 + 3 - I : X0 + I;
    Canvas->MoveTo(X, Y0 + I);
    Canvas->LineTo(X, Y0 + 7 - I);
  }
}

void TDateTimePickCalendarDateInfoLabelKv::Paint() {
  TCanvas* Canvas = GetCanvas();
  TRect R = GetClientRect();
  PaintBackgroundKv(Canvas, R);
  TDateTimeCalendarPickerKv* Picker = GetPickCalendar();
  if (!Picker || !Picker->CurrentCalendarView()) return;
  Canvas->SetFont(GetFont());
  Canvas->GetFont()->SetColor(cpk::Styled(GetFont()->GetColor()));
  // A clear brush makes the text transparent, so the hot or normal background painted above shows
  // between the letters. The solid style is set again at the end for the next fill.
  Canvas->GetBrush()->SetStyle(bsClear);
  String Text = Picker->CurrentCalendarView()->GetDateInfoText();
  RECT WR{R.Left, R.Top, R.Right, R.Bottom};
  DrawTextW(Canvas->GetHandle(), Text.c_str(), Integer(Text.size()), &WR, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  Canvas->GetBrush()->SetStyle(bsSolid);
}

String TDateTimePickCalendarTodayInfoLabelKv::GetTodayText() {
  return KvLibLanguageConsts()->GetTodayKv() + L": " + DateToStr(CalendarPickerToday(), FormatSettings) + L" ";
}

void TDateTimePickCalendarTodayInfoLabelKv::Paint() {
  TCanvas* Canvas = GetCanvas();
  TRect R = GetClientRect();
  PaintBackgroundKv(Canvas, R);
  TDateTimeCalendarPickerKv* Picker = GetPickCalendar();
  Canvas->SetFont(GetFont());
  const String Text = GetTodayText();
  const Integer TextWidth = Canvas->TextWidth(Text);
  TRect TextRect = R;
  // The text is right aligned. When it is wider than the label, its rectangle starts at the
  // label's left edge instead of before it.
  TextRect.Left = std::max(R.Left, R.Right - TextWidth);
  if (Picker) {
    TCustomCalendarViewKv* Days = Picker->GetDaysView();
    // The sample takes the size of a real day cell, but only once the days view has a window.
    // Until then 20 x 16 stands in, which gives a sample 20 wide and 15 high.
    TRect Cell = Days->HandleAllocated() ? Days->CellRect(1, 1) : TRect(0, 0, 20, 16);
    const Integer W = Cell.Width(), H = std::max(Cell.Height() - 1, 0);
    // A small "today" cell to the left of the text with a gap of 5 pixels, centred vertically. In
    // a label 24 high, a sample of 15 runs from 4 to 19.
    TRect Sample(TextRect.Left - 5 - W, (R.Top + R.Bottom - H) / 2, TextRect.Left - 5, 0);
    Sample.Bottom = Sample.Top + H;
    TCalendarViewDrawStateKv State{cvdsNowKv};
    if (GetMouseInControl()) State << cvdsHotTrackKv;
    // The buffer is already up to date here, because PaintBackgroundKv has refreshed it for this
    // paint.
    Canvas->GetBrush()->SetColor(GetMouseInControl() ? Picker->GetPaintBuffer()->HotTrackCellBrushColor
                                                     : Picker->GetPaintBuffer()->NormalCellBrushColor);
    DateTimeCalendarPickerDrawStyle()->DrawCalendarViewCellBackgraund(Days, Canvas, Sample, State);
  }
  Canvas->GetBrush()->SetStyle(bsClear);
  RECT WR{TextRect.Left, TextRect.Top, TextRect.Right, TextRect.Bottom};
  DrawTextW(Canvas->GetHandle(), Text.c_str(), Integer(Text.size()), &WR, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  Canvas->GetBrush()->SetStyle(bsSolid);
}

// ---- The picker -----------------------------------------------------------------------------------

TDateTimeCalendarPickerKv::TDateTimeCalendarPickerKv(TComponent* AOwner)
    : TCustomControlKv(AOwner), FPaintBuffer(std::make_unique<TDateTimePickCalendarPaintBufferKv>()) {
  SetControlStyle(GetControlStyle() << csOpaque);
  SetDoubleBuffered(true);
  SetTabStop(true);
  FDateTime = Now();
  // The children are created with the picker as both owner and parent: the owner frees them and is
  // what GetPickCalendar looks for, the parent shows them.
  auto MakeButton = [this](TDateTimePickCalendarButtonStyleKv Style) {
    auto* B = new TDateTimePickCalendarButtonKv(this);
    B->SetStyle(Style);
    B->SetParent(this);
    B->SetOnDown({this, &TDateTimeCalendarPickerKv::PeriodButtonDown});
    return B;
  };
  FPriorPeriodButton = MakeButton(cmpsPriorPeriodKv);
  FNextPeriodButton = MakeButton(cmpsNextPeriodKv);
  FDateInfo = new TDateTimePickCalendarDateInfoLabelKv(this);
  FDateInfo->SetParent(this);
  FDateInfo->SetOnDown({this, &TDateTimeCalendarPickerKv::InfoLabelDown});
  FTodayInfo = new TDateTimePickCalendarTodayInfoLabelKv(this);
  FTodayInfo->SetParent(this);
  FTodayInfo->SetOnDown({this, &TDateTimeCalendarPickerKv::InfoLabelDown});
  // Each view is hidden before it gets its parent, so none of the nine can appear before one is
  // chosen as current.
  auto Hidden = [this](auto* View) {
    View->SetVisible(false);
    View->SetParent(this);
    return View;
  };
  FDecadesView = Hidden(new TDecadesCalendarViewKv(this));
  FYearsView = Hidden(new TYearsCalendarViewKv(this));
  FMonthsView = Hidden(new TMonthsCalendarViewKv(this));
  FDaysView = Hidden(new TDaysCalendarViewKv(this));
  FHours24View = Hidden(new THours24CalendarViewKv(this));
  FHours12View = Hidden(new THours12CalendarViewKv(this));
  FMinutesView = Hidden(new TMinutesCalendarViewKv(this));
  FSecondsView = Hidden(new TSecondsCalendarViewKv(this));
  FTimeView = Hidden(new TTimeCalendarViewKv(this));
  FCurrentCalendarView = FDaysView;
  FDaysView->SetDateTime(FDateTime);
  FDaysView->SetVisible(true);
  FImageTrans = new TImageTransformatorKv(this);
  FImageTrans->SetVisible(false);
  FImageTrans->SetParent(this);
  // Must come after the views, buttons and labels exist, since it resets the time view's grid and
  // sets the visibility of the header controls.
  ResetCalendarViewList();
  FInternalFontSet = true;
  RewriteCalendarFont();
  FInternalFontSet = false;
  // Only a starting size. CreateWnd replaces it with a measured one as soon as there is a window
  // and therefore a canvas to measure text on.
  SetBounds(GetLeft(), GetTop(), 250, 220);
}

// The views, buttons, labels and transformer are owned components: they go in the teardown, while
// the picker is still whole for the views that reach it through its interface.
TDateTimeCalendarPickerKv::~TDateTimeCalendarPickerKv() = default;

TDaysCalendarViewDayInfoItem* TDateTimeCalendarPickerKv::CreateDayInfoItem() {
  return new TDaysCalendarViewDayInfoItem();
}

void TDateTimeCalendarPickerKv::FillDayInfo(TDaysCalendarViewDayInfoItem* Item, TDateTime ADate) {
  // A holiday here is a day that the working time calendar does not count as a workday.
  Item->SetIsHoliday(!WorkingTimeCalendar()->IsWorkday(ADate));
}

void TDateTimeCalendarPickerKv::CreateParams(TCreateParams& Params) {
  TCustomControlKv::CreateParams(Params);
  // WS_CLIPCHILDREN keeps the background fill in Paint from drawing over the views and so from
  // flickering. WS_BORDER makes the client area smaller than the control, which
  // CalcRecommendedSize has to allow for.
  Params.Style |= WS_CLIPCHILDREN | WS_BORDER;
}

void TDateTimeCalendarPickerKv::CreateWnd() {
  TCustomControlKv::CreateWnd();
  Integer W = GetWidth(), H = GetHeight();
  CalcRecommendedSize(W, H);
  SetBounds(GetLeft(), GetTop(), W, H);
}

// Inside a dialog, arrow keys would otherwise move the focus to another control; with this answer
// they arrive in KeyDown and move the selection.
void TDateTimeCalendarPickerKv::WMGetDlgCode(TWMGetDlgCode& Message) { Message.Result = DLGC_WANTARROWS; }

void TDateTimeCalendarPickerKv::WMThemeChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  Invalidate();
}

// Derives the calendar's font from the master font and assigns it in one step. FRewritingFont
// marks the time of the assignment, so that CMFontChanged lets the resulting message through and
// does not call back in here. The flag is also cleared on an exception; left set, it would block
// later rewrites.
void TDateTimeCalendarPickerKv::RewriteCalendarFont() {
  if (FRewritingFont) return;
  FRewritingFont = true;
  try {
    TFont Rewritten;
    DateTimeCalendarPickerDrawStyle()->SetCalendarFontData(GetCalendarMasterFont(), &Rewritten);
    TControl::GetFont()->Assign(&Rewritten);
  } catch (...) {
    FRewritingFont = false;
    throw;
  }
  FRewritingFont = false;
}

void TDateTimeCalendarPickerKv::CMFontChanged(TMessage& Message) {
  // The rewrite sends this message again; the guard lets that one pass.
  if (FInternalFontSet && !FRewritingFont) {
    RewriteCalendarFont();
    return;
  }
  inherited::Dispatch(&Message);
  if (HandleAllocated()) Resize();
}

void TDateTimeCalendarPickerKv::CMParentFontChanged(TMessage& Message) {
  const bool Old = FInternalFontSet;
  // The inherited handling may assign the parent's font, and the flag tells CMFontChanged so. The
  // former value is restored, not simply false, so that nested calls leave the outer one's state
  // alone, also on an exception.
  FInternalFontSet = true;
  try {
    inherited::Dispatch(&Message);
  } catch (...) {
    FInternalFontSet = Old;
    throw;
  }
  FInternalFontSet = Old;
}

void TDateTimeCalendarPickerKv::CancelModeToCurrentView() {
  // During destruction the message is withheld, because the current view is an owned component and
  // may already be gone.
  if (FCurrentCalendarView && !GetComponentState().Contains(csDestroying))
    FCurrentCalendarView->Perform(CM_CANCELMODE, 0, LPARAM(static_cast<TControl*>(this)));
}

void TDateTimeCalendarPickerKv::CMShowingChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  CancelModeToCurrentView();
}

// Reads the colours and the week number font again from the shared style on each call, so a
// changed style or system colour takes effect at the next paint without a notification.
void TDateTimeCalendarPickerKv::UpdatePaintBuffer() {
  TDateTimeCalendarPickerDrawStyleKv* S = DateTimeCalendarPickerDrawStyle();
  TDateTimePickCalendarPaintBufferKv& B = *FPaintBuffer;
  B.HolidayFontColor = S->HolidayFontColor();
  B.HolidayOutsidePeriod = S->HolidayOutsidePeriodFontColor();
  B.HolidaySelectedFontColor = S->HolidaySelectedFontColor();
  B.HotTrackCellBrushColor = S->HotTrackCellBrushColor();
  B.HotTrackCellFontColor = S->HotTrackCellFontColor();
  B.InsideHorzFrameColor = S->InsideHorzFrameColor();
  B.InsideVertFrameColor = S->InsideVertFrameColor();
  B.NormalCellBrushColor = S->NormalCellBrushColor();
  B.NormalCellFontColor = S->NormalCellFontColor();
  B.OutsidePeriod = S->OutsidePeriodCellFontColor();
  B.SelectedCellBrushColor = S->SelectedCellBrushColor();
  B.SelectedCellFontColor = S->SelectedCellFontColor();
  B.TodayCellFrameColor = S->TodayCellFrameColor();
  S->SetCalendarWeekNoFontData(TControl::GetFont(), B.GetCalendarWeekNoFont());
}

// Gives a view its own copy of the colours, refreshed first. A colour added to the buffers has to
// be added here and in UpdatePaintBuffer, or views will paint with an unset value.
void TDateTimeCalendarPickerKv::FillViewPaintBuffer(TCustomCalendarViewPaintBufferKv* Buffer) {
  UpdatePaintBuffer();
  const TDateTimePickCalendarPaintBufferKv& B = *FPaintBuffer;
  Buffer->HolidayFontColor = B.HolidayFontColor;
  Buffer->HolidayOutsidePeriodFontColor = B.HolidayOutsidePeriod;
  Buffer->HolidaySelectedFontColor = B.HolidaySelectedFontColor;
  Buffer->HotTrackCellBrushColor = B.HotTrackCellBrushColor;
  Buffer->HotTrackCellFontColor = B.HotTrackCellFontColor;
  Buffer->InsideHorzFrameColor = B.InsideHorzFrameColor;
  Buffer->InsideVertFrameColor = B.InsideVertFrameColor;
  Buffer->NormalCellBrushColor = B.NormalCellBrushColor;
  Buffer->NormalCellFontColor = B.NormalCellFontColor;
  Buffer->OutsidePeriodCellFontColor = B.OutsidePeriod;
  Buffer->SelectedCellBrushColor = B.SelectedCellBrushColor;
  Buffer->SelectedCellFontColor = B.SelectedCellFontColor;
  Buffer->TodayCellFrameColor = B.TodayCellFrameColor;
}

void TDateTimeCalendarPickerKv::DrawCalendarViewCellBackgraund(TCustomCalendarViewKv* View, TCanvas* Canvas,
                                                               const TRect& ARect, TCalendarViewDrawStateKv State) {
  DateTimeCalendarPickerDrawStyle()->DrawCalendarViewCellBackgraund(View, Canvas, ARect, State);
}

void TDateTimeCalendarPickerKv::Paint() {
  UpdatePaintBuffer();
  GetCanvas()->GetBrush()->SetColor(cpk::Styled(clWindow));
  GetCanvas()->FillRect(GetClientRect());
}

void TDateTimeCalendarPickerKv::Resize() {
  TCustomControlKv::Resize();
  // Text can be measured only with a window, and during destruction the children may be gone. The
  // layout is then skipped; CMFontChanged and later size changes bring it up to date.
  if (!HandleAllocated() || GetComponentState().Contains(csDestroying)) return;
  TCanvas* Canvas = GetCanvas();
  Canvas->SetFont(TControl::GetFont());
  // The layout is built from the text height: two lines above the views for the header, A below
  // them for the today label. With H = 15, A is 22.5 rounded to 23, the views start at 30 and are
  // 53 pixels lower than the client area.
  const Integer H = Canvas->TextHeight(L"Wg"), A = Integer(std::lround(1.5 * H));
  const Integer B = Canvas->TextWidth(L"0") / 2, W3 = Canvas->TextWidth(L"000");
  const Integer CW = GetClientWidth(), CH = GetClientHeight();
  for (TCustomCalendarViewKv* View : std::initializer_list<TCustomCalendarViewKv*>{
           FDecadesView, FYearsView, FMonthsView, FDaysView, FHours24View, FHours12View, FMinutesView, FSecondsView,
           FTimeView})
    View->SetBounds(B, 2 * H, CW - 2 * B, CH - 2 * H - A);
  FImageTrans->SetBounds(B, 2 * H, CW - 2 * B, CH - 2 * H - A);
  // Centres the header buttons in the two free lines: with H = 15 and A = 23 they start at 3.
  const Integer Top = (2 * H - A) / 2;
  FPriorPeriodButton->SetBounds(5, Top, W3, A);
  FNextPeriodButton->SetBounds(CW - W3 - 5, Top, W3, A);
  FDateInfo->SetBounds(W3 + 5, Top, CW - 2 * (W3 + 5), A);
  FTodayInfo->SetBounds(W3 + 5, CH - A, CW - 2 * (W3 + 5), A - 5);
}

void TDateTimeCalendarPickerKv::CalcRecommendedSize(Integer& Width, Integer& Height) {
  // The incoming values are overwritten; without a window the present size is the answer.
  Width = GetWidth();
  Height = GetHeight();
  if (!HandleAllocated()) return;
  // The days view sets the size whichever view is current, so it needs a window even while hidden.
  // Since the others share its rectangle, changing views keeps the same recommended height as long
  // as the font stays.
  FDaysView->HandleNeeded();
  Integer W = Width, H = Height;
  FDaysView->CalcViewSize(W, H);
  TCanvas* Canvas = GetCanvas();
  Canvas->SetFont(TControl::GetFont());
  const Integer TH = Canvas->TextHeight(L"Wg"), A = Integer(std::lround(1.5 * TH));
  Width = W;
  // The reverse of the layout in Resize: header and footer are added to the grid's height. The
  // last 2 pixels make up for the border line above and below. With TH = 15 the total is H + 55.
  Height = H + 2 * TH + A + 2;
}

void TDateTimeCalendarPickerKv::AnimateHeight(Integer NewHeight) {
  Integer H = GetHeight();
  while (H != NewHeight) {
    // Moves 2 pixels a step and stops exactly on the target: 220 to 225 goes 222, 224, 225. The
    // loop counts in its own variable, so it ends even if the control does not accept a height.
    H = H < NewHeight ? std::min(H + 2, NewHeight) : std::max(H - 2, NewHeight);
    SetHeight(H);
    if (HandleAllocated()) Repaint();
  }
  SetHeight(NewHeight);
}

void TDateTimeCalendarPickerKv::UpdateTodayInfoVisible() {
  FTodayInfo->SetVisible(FCurrentCalendarView && FCurrentCalendarView->ShowTodayInfo());
  Invalidate();
}

bool TDateTimeCalendarPickerKv::InList(TCustomCalendarViewKv* View) const {
  return std::find(FCalendarViewList.begin(), FCalendarViewList.end(), View) != FCalendarViewList.end();
}

// Builds the list of reachable views from coarse to fine, so the order of the insertions matters.
// Years bring in the decades view too. The time page needs an hour, minute or second unit as well
// as the library manager's consent. The separate hour, minute and second views are not listed
// here. With time units alone the date navigation is hidden.
void TDateTimeCalendarPickerKv::ResetCalendarViewList() {
  FCalendarViewList.clear();
  if (FTimeUnits.Contains(cdtuYearKv)) FCalendarViewList.insert(FCalendarViewList.end(), {FDecadesView, FYearsView});
  if (FTimeUnits.Contains(cdtuMonthKv)) FCalendarViewList.push_back(FMonthsView);
  if (FTimeUnits.Contains(cdtuDayKv)) FCalendarViewList.push_back(FDaysView);
  if ((FTimeUnits.Contains(cdtuHourKv) || FTimeUnits.Contains(cdtuMinuteKv) || FTimeUnits.Contains(cdtuSecondKv)) &&
      KvLibManager()->GetDateTimeCalendarPickerShowTimeSelectionPage())
    FCalendarViewList.push_back(FTimeView);
  FTimeView->ResetGrid();
  const bool Dates =
      FTimeUnits.Contains(cdtuYearKv) || FTimeUnits.Contains(cdtuMonthKv) || FTimeUnits.Contains(cdtuDayKv);
  FPriorPeriodButton->SetVisible(Dates);
  FNextPeriodButton->SetVisible(Dates);
  FDateInfo->SetVisible(Dates);
}

// Picks the first listed view in this order of preference, days first: units of year and month
// start with the months view, year alone with the years view. If the list is empty, the view shown
// so far stays. The list must be rebuilt before this call.
void TDateTimeCalendarPickerKv::ResetStartCalendarView() {
  for (TCustomCalendarViewKv* View : std::initializer_list<TCustomCalendarViewKv*>{
           FDaysView, FMonthsView, FYearsView, FDecadesView, FTimeView, FHours24View, FHours12View, FMinutesView,
           FSecondsView}) {
    if (!InList(View)) continue;
    if (View != FCurrentCalendarView) {
      if (FCurrentCalendarView) FCurrentCalendarView->SetVisible(false);
      FCurrentCalendarView = View;
      View->SetVisible(true);
      View->SetDateTime(FDateTime);
      UpdateTodayInfoVisible();
    }
    return;
  }
}

void TDateTimeCalendarPickerKv::SetTimeUnits(TCalendarDateTimeUnitsKv Value) {
  if (Value == FTimeUnits) return;
  FTimeUnits = Value;
  ResetCalendarViewList();
  ResetStartCalendarView();
}

void TDateTimeCalendarPickerKv::SetDateTime(TDateTime Value) {
  // Compares the exact value, time of day included, so an unchanged value costs no repaint.
  // Changing the value here does not raise OnDateTimeSelected; that is left to DoDateTimeSelected.
  if (Value.Val == FDateTime.Val) return;
  FDateTime = Value;
  if (FCurrentCalendarView) FCurrentCalendarView->SetDateTime(Value);
  Invalidate();
  // Repaints the label at once instead of waiting for a paint message, so the caption is already
  // right while SetDateTimeAnimated runs its slide.
  if (HandleAllocated()) FDateInfo->Repaint();
}

void TDateTimeCalendarPickerKv::SetInputMethod(TInteractiveInputMethodKv Value) {
  if (Value == FInputMethod) return;
  FInputMethod = Value;
  Invalidate();
  if (FCurrentCalendarView) FCurrentCalendarView->Invalidate();
}

// Finds the cell from which a zoom starts or in which it ends, in the view's own coordinates.
// Fixed header rows and columns are skipped. The view must already hold the date; without a window
// or a selected cell the result is an empty rectangle.
TRect TDateTimeCalendarPickerKv::SelectedCellRect(TCustomCalendarViewKv* View) {
  if (!View || !View->HandleAllocated()) return TRect();
  for (Integer R = View->GetFixedRowCount(); R < View->GetRowCount(); ++R)
    for (Integer C = View->GetFixedColCount(); C < View->GetColCount(); ++C) {
      String Text;
      bool Selected = false, Outside = false;
      if (View->GetCellData(C, R, Text, Selected, Outside) && Selected) return View->CellRect(C, R);
    }
  return TRect();
}

void TDateTimeCalendarPickerKv::ShowCalendarView(TCustomCalendarViewKv* View, bool ZoomIn, bool Animated) {
  if (!View || View == FCurrentCalendarView) return;
  TCustomCalendarViewKv* Old = FCurrentCalendarView;
  Animated = Animated && HandleAllocated() && Old;
  if (Animated) {
    // The new view gets the date before the transformer is prepared, so that its picture and its
    // selected cell belong to the present value.
    View->SetDateTime(FDateTime);
    FImageTrans->Reset(Old, View);
    FImageTrans->SetTransformTime(cpk::ViewTransformTime);
    if (ZoomIn) {
      FImageTrans->SetTransformStyle(itsZoomInTransformKv);
      // Zooming in starts from the cell selected in the old view, so its rectangle is taken while
      // that view is still shown.
      FImageTrans->SetZoomWinRect(SelectedCellRect(Old));
    }
    // The transformer lies on top while the views are exchanged beneath it, which hides the switch
    // from the user.
    FImageTrans->BringToFront();
    FImageTrans->SetVisible(true);
  }
  if (Old) Old->SetVisible(false);
  FCurrentCalendarView = View;
  View->SetVisible(true);
  View->SetDateTime(FDateTime);
  View->ResetMousePos();
  UpdateTodayInfoVisible();
  if (HandleAllocated()) Repaint();
  if (Animated) {
    if (!ZoomIn) {
      FImageTrans->SetTransformStyle(itsZoomOutTransformKv);
      // Zooming out ends in the new view's selected cell, so this waits until that view is visible
      // and has its date.
      FImageTrans->SetZoomWinRect(SelectedCellRect(View));
    }
    FImageTrans->AnimatedTransform();
    FImageTrans->SetVisible(false);
  }
  Integer W = GetWidth(), H = GetHeight();
  CalcRecommendedSize(W, H);
  AnimateHeight(H);
}

void TDateTimeCalendarPickerKv::NextPeriod(bool Animated) {
  if (!FCurrentCalendarView) return;
  // The current view decides how long a period is; this method only chooses between a slide and a
  // direct change.
  TDateTime D = FCurrentCalendarView->GetNextPeriodDate(true, FDateTime);
  if (Animated) SetDateTimeAnimated(D);
  else SetDateTime(D);
}

void TDateTimeCalendarPickerKv::PriorPeriod(bool Animated) {
  if (!FCurrentCalendarView) return;
  TDateTime D = FCurrentCalendarView->GetNextPeriodDate(false, FDateTime);
  if (Animated) SetDateTimeAnimated(D);
  else SetDateTime(D);
}

void TDateTimeCalendarPickerKv::SetDateTimeAnimated(TDateTime Value) {
  if (Value.Val == FDateTime.Val || !FCurrentCalendarView) return;
  // A date that the view already shows needs no slide, only a moved selection. Without a window
  // there is nothing to animate.
  if (FCurrentCalendarView->DateInViewRange(Value) || !HandleAllocated()) {
    SetDateTime(Value);
    return;
  }
  // Has to be decided before SetDateTime, because it compares with the date the view still holds.
  // Earlier dates slide in from the left, later ones from the right.
  FImageTrans->SetTransformStyle(Value.Val <= FCurrentCalendarView->GetDateTime().Val ? itsLeftToRightTransformKv
                                                                                        : itsRightToLeftTransformKv);
  // The same view serves as both start and end here. Its second picture is replaced below, once
  // the view has moved to the new date.
  FImageTrans->Reset(FCurrentCalendarView, FCurrentCalendarView);
  SetDateTime(Value);
  // Renders the view at its new date into the second bitmap, giving the slide its end picture. It
  // has to follow SetDateTime, or the slide would end on the old period.
  FCurrentCalendarView->PaintTo(FImageTrans->GetBitmap2()->GetCanvas()->GetHandle(), 0, 0);
  FImageTrans->SetTransformTime(cpk::PeriodTransformTime);
  FImageTrans->BringToFront();
  FImageTrans->SetVisible(true);
  FImageTrans->AnimatedTransform();
  FImageTrans->SetVisible(false);
  Invalidate();
}

void TDateTimeCalendarPickerKv::DoDateTimeSelected() { DoEvent(FOnDateTimeSelected, this); }

void TDateTimeCalendarPickerKv::DateTimeElementSelected(Byte Element) {
  if (Element == 7) DoDateTimeSelected();
}

void TDateTimeCalendarPickerKv::PeriodButtonDown(TObject* Sender, bool&, bool& Handled) {
  if (Sender == FNextPeriodButton) NextPeriod(true);
  else if (Sender == FPriorPeriodButton) PriorPeriod(true);
  Handled = true;
}

void TDateTimeCalendarPickerKv::InfoLabelDown(TObject* Sender, bool&, bool& Handled) {
  Handled = true;
  if (Sender == FDateInfo) {
    // Makes the same call as Ctrl with the wheel turned down: a click on the caption changes the
    // view, not the date.
    if (FCurrentCalendarView) FCurrentCalendarView->SelectNextView(false, true);
    return;
  }
  if (Sender != FTodayInfo) return;
  const TDateTime Today = CalendarPickerToday();
  if (FCurrentCalendarView == FDaysView || !InList(FDaysView)) {
    // A click on today while today is already selected counts as the final choice. The first click
    // thus moves to today and a second one confirms it. The same holds in another view when the
    // time units leave out the days view.
    if (DateOf(FDateTime).Val == Today.Val) {
      DoDateTimeSelected();
      return;
    }
  } else {
    ShowCalendarView(FDaysView, false, false);
  }
  // Changes the day but keeps the time of day, the fraction of the value: with today at 45000 and
  // a former value ending in .75, the result is 45000.75, 18:00 today.
  SetDateTime(Today.Val + TimeOf(FDateTime).Val);
}

void TDateTimeCalendarPickerKv::KeyDown(Word& Key, TShiftState Shift) {
  SetInputMethod(iimKeyboardKv);
  // The view sees the key first and may set it to 0 to show that it used it; only a key left over
  // goes on to the inherited handling.
  if (FCurrentCalendarView) FCurrentCalendarView->KeyDown(Key, Shift);
  if (Key) TCustomControlKv::KeyDown(Key, Shift);
}

void TDateTimeCalendarPickerKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  SetInputMethod(iimMouseKv);
  TCustomControlKv::MouseDown(Button, Shift, X, Y);
  CancelModeToCurrentView();
}

void TDateTimeCalendarPickerKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  // Windows also sends mouse moves when the pointer has stayed in place, for instance after a
  // window beneath it changes. Comparing positions keeps these from switching keyboard input back
  // to mouse input.
  if (FMousePos != TPoint(X, Y)) {
    FMousePos = TPoint(X, Y);
    SetInputMethod(iimMouseKv);
  }
  TCustomControlKv::MouseMove(Shift, X, Y);
}

bool TDateTimeCalendarPickerKv::WheelTurn(bool Down, TShiftState Shift) {
  if (!FCurrentCalendarView) return true;
  if (Shift.Contains(ssCtrl)) {
    // With Ctrl held the wheel changes the view instead of the period.
    FCurrentCalendarView->SelectNextView(!Down, true);
    return true;
  }
  // Only the last notch of one wheel message animates, so a fast turn does not queue slides.
  const bool Animated = FWheelAccumulator == 0;
  if (Down) NextPeriod(Animated);
  else PriorPeriod(Animated);
  return true;
}

bool TDateTimeCalendarPickerKv::DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) {
  // The inherited method runs first, so an event handler that has dealt with the turn keeps the
  // picker from moving as well.
  if (TCustomControlKv::DoMouseWheelDown(Shift, MousePos)) return true;
  return WheelTurn(true, Shift);
}

bool TDateTimeCalendarPickerKv::DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) {
  if (TCustomControlKv::DoMouseWheelUp(Shift, MousePos)) return true;
  return WheelTurn(false, Shift);
}
