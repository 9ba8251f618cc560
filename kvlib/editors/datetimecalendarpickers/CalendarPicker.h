#pragma once
// The date-time calendar picker (part of the unit DateTimeCalendarPickersKv): a bordered panel
// with a header (prior-period button, date-info label, next-period button), one calendar view and
// a today label. It keeps one date-time, shows it in the view of the current zoom level (decades,
// years, months, days, time), animates every change of view or period through the image
// transformer, and fires OnDateTimeSelected when the user confirms a value. The family-wide draw
// style computes its colours and paints its cell backgrounds.

#include <memory>
#include <vector>

#include "kvlib/editors/datetimecalendarpickers/CalendarViews.h"
#include "kvlib/editors/datetimecalendarpickers/ImageTransformator.h"
#include "kvlib/editors/datetimecalendarpickers/TimeViews.h"
#include "kvlib/foundation/ButtonsKv.h"

class TDateTimeCalendarPickerKv;

// The picker's colours and week-number font, refreshed before every paint.
class TDateTimePickCalendarPaintBufferKv : public TPersistent {
  DECLARE_CLASS(TDateTimePickCalendarPaintBufferKv, TPersistent)
 public:
  TDateTimePickCalendarPaintBufferKv();
  ~TDateTimePickCalendarPaintBufferKv() override;
  TFont* GetCalendarWeekNoFont() const { return FCalendarWeekNoFont.get(); }

  TColor HolidayFontColor = clRed;
  TColor HolidayOutsidePeriod = clRed;
  TColor HolidaySelectedFontColor = clRed;
  TColor HotTrackCellBrushColor = clWindow;
  TColor HotTrackCellFontColor = clWindowText;
  TColor InsideHorzFrameColor = clBtnFace;
  TColor InsideVertFrameColor = clBtnFace;
  TColor NormalCellBrushColor = clWindow;
  TColor NormalCellFontColor = clWindowText;
  TColor OutsidePeriod = clGrayText;
  TColor SelectedCellBrushColor = clHighlight;
  TColor SelectedCellFontColor = clHighlightText;
  TColor TodayCellFrameColor = clHighlight;

 private:
  std::unique_ptr<TFont> FCalendarWeekNoFont;
};

// The header buttons and the two labels: speed buttons whose down event goes to the picker.
class TDateTimePickCalendarButtonBaseKv : public TSpeedButtonKv {
  DECLARE_CLASS(TDateTimePickCalendarButtonBaseKv, TSpeedButtonKv)
 public:
  explicit TDateTimePickCalendarButtonBaseKv(TComponent* AOwner);
  TDateTimeCalendarPickerKv* GetPickCalendar();

 protected:
  // Hot-track background while the mouse is over the control, else the normal brush.
  void PaintBackgroundKv(TCanvas* Canvas, const TRect& R);
};

DECLARE_ENUM(TDateTimePickCalendarButtonStyleKv, cmpsPriorPeriodKv, cmpsNextPeriodKv)

class TDateTimePickCalendarButtonKv : public TDateTimePickCalendarButtonBaseKv {
  DECLARE_CLASS(TDateTimePickCalendarButtonKv, TDateTimePickCalendarButtonBaseKv)
 public:
  explicit TDateTimePickCalendarButtonKv(TComponent* AOwner);
  TDateTimePickCalendarButtonStyleKv GetStyle() const { return FStyle; }
  void SetStyle(TDateTimePickCalendarButtonStyleKv Value);

 protected:
  void Paint() override;

 private:
  TDateTimePickCalendarButtonStyleKv FStyle = cmpsPriorPeriodKv;
};

class TDateTimePickCalendarDateInfoLabelKv : public TDateTimePickCalendarButtonBaseKv {
  DECLARE_CLASS(TDateTimePickCalendarDateInfoLabelKv, TDateTimePickCalendarButtonBaseKv)
 public:
  using TDateTimePickCalendarButtonBaseKv::TDateTimePickCalendarButtonBaseKv;

 protected:
  void Paint() override;
};

class TDateTimePickCalendarTodayInfoLabelKv : public TDateTimePickCalendarButtonBaseKv {
  DECLARE_CLASS(TDateTimePickCalendarTodayInfoLabelKv, TDateTimePickCalendarButtonBaseKv)
 public:
  using TDateTimePickCalendarButtonBaseKv::TDateTimePickCalendarButtonBaseKv;
  // "Today: " and the date in the short date format.
  String GetTodayText();

 protected:
  void Paint() override;
};

// The family-wide colours of the pickers, computed from the active style's system colours.
class TDateTimeCalendarPickerDrawStyleKv : public TObject {
  DECLARE_CLASS(TDateTimeCalendarPickerDrawStyleKv, TObject)
 public:
  TDateTimeCalendarPickerDrawStyleKv() = default;

  // Visual themes on Windows 6.0 or later and no custom style.
  virtual bool CanDrawSelectionByStyle();
  virtual TColor NormalCellBrushColor();
  virtual TColor NormalCellFontColor();
  virtual TColor HotTrackCellFontColor();
  virtual TColor HotTrackCellBrushColor();
  virtual TColor SelectedCellBrushColor();
  virtual TColor SelectedCellFontColor();
  virtual TColor OutsidePeriodCellFontColor();
  virtual TColor InsideHorzFrameColor();
  virtual TColor InsideVertFrameColor();
  virtual TColor TodayCellFrameColor();
  virtual TColor HolidayFontColor();
  virtual TColor HolidaySelectedFontColor();
  virtual TColor HolidayOutsidePeriodFontColor();
  // The master font as Segoe UI at 110 %, in the normal cell font colour.
  virtual void SetCalendarFontData(TFont* MasterFont, TFont* Font);
  // The picker's font at 80 %, one point smaller again when that equals the picker's size.
  virtual void SetCalendarWeekNoFontData(TFont* MasterFont, TFont* Font);
  // Themed: the month-calendar theme's cell parts; classic (or where the theme lacks the part):
  // the brush, and a frame for today.
  virtual void DrawCalendarViewCellBackgraund(TCustomCalendarViewKv* CalendarView, TCanvas* Canvas,
                                              const TRect& ARect, TCalendarViewDrawStateKv State);

  TColor GetHolidayBaseFontColor() const { return FHolidayBaseFontColor; }
  // A change posts one WM_THEMECHANGED to the application window, so open pickers repaint.
  void SetHolidayBaseFontColor(TColor Value);

 private:
  TColor FHolidayBaseFontColor = clDefault;
  TColor FHotTrackCellBrushColor = clWindow;
  TColor FHotTrackCellBrushColor1 = TColor(0x1FFFFFFF);
  TColor FHotTrackCellBrushColor2 = TColor(0x1FFFFFFF);
};

// Made on first use, freed at exit; installing answers the previous instance (the caller frees it).
TDateTimeCalendarPickerDrawStyleKv* DateTimeCalendarPickerDrawStyle();
TDateTimeCalendarPickerDrawStyleKv* SetDateTimeCalendarPickerDrawStyle(TDateTimeCalendarPickerDrawStyleKv* Value);

// The "today" of the today label; tests install their own. Answers the one it replaced.
using TCalendarPickerTodayFuncKv = TDateTime (*)();
TCalendarPickerTodayFuncKv SetCalendarPickerTodayFunc(TCalendarPickerTodayFuncKv Func);
TDateTime CalendarPickerToday();

class TDateTimeCalendarPickerKv : public TCustomControlKv, public ICalendarViewPickerKv {
  DECLARE_CLASS(TDateTimeCalendarPickerKv, TCustomControlKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_GETDLGCODE, TWMGetDlgCode, WMGetDlgCode)
    MESSAGE_HANDLER(WM_THEMECHANGED, TMessage, WMThemeChanged)
    MESSAGE_HANDLER(CM_FONTCHANGED, TMessage, CMFontChanged)
    MESSAGE_HANDLER(CM_PARENTFONTCHANGED, TMessage, CMParentFontChanged)
    MESSAGE_HANDLER(CM_SHOWINGCHANGED, TMessage, CMShowingChanged)
  END_MESSAGE_MAP

 public:
  explicit TDateTimeCalendarPickerKv(TComponent* AOwner);
  ~TDateTimeCalendarPickerKv() override;

  // ---- New virtual operations, in slot order
  TDaysCalendarViewDayInfoItem* CreateDayInfoItem() override;
  virtual TFont* GetCalendarMasterFont() { return TControl::GetFont(); }
  // From the current height in steps of 2 pixels, ending exactly at NewHeight.
  virtual void AnimateHeight(Integer NewHeight);
  virtual void UpdateTodayInfoVisible();
  virtual void InfoLabelDown(TObject* Sender, bool& AutoRepeat, bool& Handled);
  virtual void CalcRecommendedSize(Integer& Width, Integer& Height);
  virtual void PeriodButtonDown(TObject* Sender, bool& AutoRepeat, bool& Handled);
  void DateTimeElementSelected(Byte Element) override;
  virtual void UpdatePaintBuffer();
  void ShowCalendarView(TCustomCalendarViewKv* View, bool ZoomIn, bool Animated) override;
  void NextPeriod(bool Animated) override;
  void PriorPeriod(bool Animated) override;
  virtual void ResetCalendarViewList();
  void DoDateTimeSelected() override;
  void FillDayInfo(TDaysCalendarViewDayInfoItem* Item, TDateTime ADate) override;

  void RecomndedSize(Integer& RecClientWidth, Integer& RecClientHeight) {}
  // The finest date view of the units (or the first time view) becomes current.
  void ResetStartCalendarView();
  void SetDateTimeAnimated(TDateTime Value) override;

  TDateTime GetDateTime() override { return FDateTime; }
  void SetDateTime(TDateTime Value) override;
  TCalendarDateTimeUnitsKv GetTimeUnits() override { return FTimeUnits; }
  void SetTimeUnits(TCalendarDateTimeUnitsKv Value);
  TCustomCalendarViewKv* CurrentCalendarView() const { return FCurrentCalendarView; }
  const std::vector<TCustomCalendarViewKv*>& CalendarViewList() const { return FCalendarViewList; }
  TInteractiveInputMethodKv GetInputMethod() override { return FInputMethod; }
  void SetInputMethod(TInteractiveInputMethodKv Value) override;
  bool GetInternalFontSet() const { return FInternalFontSet; }
  // Rewrites the font as the calendar font (the host asks after assigning a font).
  void RewriteCalendarFont();
  TNotifyEvent GetOnDateTimeSelected() const { return FOnDateTimeSelected; }
  void SetOnDateTimeSelected(const TNotifyEvent& Value) { FOnDateTimeSelected = Value; }

  TDateTimePickCalendarPaintBufferKv* GetPaintBuffer() const { return FPaintBuffer.get(); }
  TImageTransformatorKv* GetImageTrans() const { return FImageTrans; }
  TDateTimePickCalendarButtonKv* GetPriorPeriodButton() const { return FPriorPeriodButton; }
  TDateTimePickCalendarButtonKv* GetNextPeriodButton() const { return FNextPeriodButton; }
  TDateTimePickCalendarDateInfoLabelKv* GetDateInfo() const { return FDateInfo; }
  TDateTimePickCalendarTodayInfoLabelKv* GetTodayInfo() const { return FTodayInfo; }
  TDecadesCalendarViewKv* GetDecadesView() const { return FDecadesView; }
  TYearsCalendarViewKv* GetYearsView() const { return FYearsView; }
  TMonthsCalendarViewKv* GetMonthsView() const { return FMonthsView; }
  TTimeCalendarViewKv* GetTimeCalendarView() const { return FTimeView; }
  // The rectangle of the cell that shows the view's date; empty when none does.
  static TRect SelectedCellRect(TCustomCalendarViewKv* View);

  // ---- ICalendarViewPickerKv
  void FillViewPaintBuffer(TCustomCalendarViewPaintBufferKv* Buffer) override;
  TFont* GetCalendarWeekNoFont() override { return FPaintBuffer->GetCalendarWeekNoFont(); }
  void DrawCalendarViewCellBackgraund(TCustomCalendarViewKv* View, TCanvas* Canvas, const TRect& ARect,
                                      TCalendarViewDrawStateKv State) override;
  std::vector<TCustomCalendarViewKv*> GetCalendarViewList() override { return FCalendarViewList; }
  TCustomCalendarViewKv* GetDaysView() override { return FDaysView; }
  TCustomCalendarViewKv* GetTimeView() override { return FTimeView; }
  TCustomCalendarViewKv* GetHours24View() override { return FHours24View; }
  TCustomCalendarViewKv* GetHours12View() override { return FHours12View; }
  TCustomCalendarViewKv* GetMinutesView() override { return FMinutesView; }
  TCustomCalendarViewKv* GetSecondsView() override { return FSecondsView; }

  void KeyDown(Word& Key, TShiftState Shift) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) override;
  void WMGetDlgCode(TWMGetDlgCode& Message);
  void WMThemeChanged(TMessage& Message);
  void CMFontChanged(TMessage& Message);
  void CMParentFontChanged(TMessage& Message);
  void CMShowingChanged(TMessage& Message);

 private:
  bool InList(TCustomCalendarViewKv* View) const;
  void CancelModeToCurrentView();
  // The picker's wheel: Ctrl zooms, plain turns move a period.
  bool WheelTurn(bool Down, TShiftState Shift);

  std::vector<TCustomCalendarViewKv*> FCalendarViewList;
  TCustomCalendarViewKv* FCurrentCalendarView = nullptr;
  TDateTimePickCalendarDateInfoLabelKv* FDateInfo = nullptr;
  TDateTime FDateTime;
  TDaysCalendarViewKv* FDaysView = nullptr;
  TDecadesCalendarViewKv* FDecadesView = nullptr;
  THours12CalendarViewKv* FHours12View = nullptr;
  THours24CalendarViewKv* FHours24View = nullptr;
  TImageTransformatorKv* FImageTrans = nullptr;
  TInteractiveInputMethodKv FInputMethod = iimKeyboardKv;
  bool FInternalFontSet = false;
  TMinutesCalendarViewKv* FMinutesView = nullptr;
  TMonthsCalendarViewKv* FMonthsView = nullptr;
  TDateTimePickCalendarButtonKv* FNextPeriodButton = nullptr;
  std::unique_ptr<TDateTimePickCalendarPaintBufferKv> FPaintBuffer;
  TDateTimePickCalendarButtonKv* FPriorPeriodButton = nullptr;
  TSecondsCalendarViewKv* FSecondsView = nullptr;
  TCalendarDateTimeUnitsKv FTimeUnits{cdtuYearKv, cdtuMonthKv, cdtuDayKv};
  TTimeCalendarViewKv* FTimeView = nullptr;
  TDateTimePickCalendarTodayInfoLabelKv* FTodayInfo = nullptr;
  TYearsCalendarViewKv* FYearsView = nullptr;
  TNotifyEvent FOnDateTimeSelected;
  TPoint FMousePos{-1, -1};
  bool FRewritingFont = false;
};
