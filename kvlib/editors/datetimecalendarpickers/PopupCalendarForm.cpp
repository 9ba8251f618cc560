/*
 * Runs one calendar picker as a non-modal drop-down and reports the outcome through a callback.
 * DropDown stores the callback and the parameter objects of the call, then opens the form; a
 * selection or a cancel sets the modal result and closes it, and CallClosed frees the parameters
 * and tells the caller whether the date was accepted. The callback receives the form and that
 * flag, so the date itself is read from the form.
 */
#include "kvlib/editors/datetimecalendarpickers/PopupCalendarForm.h"

#include "framework/SysUtils.h"
#include "kvlib/foundation/DynVarsKv.h"

PUBLISHED_DEF(TPopupDateTimeCalendarFormKv) {
  PROP(DateTime);
  PROP(TimeUnits);
}

TPopupDateTimeCalendarFormKv::TPopupDateTimeCalendarFormKv(TComponent* AOwner) : TCustomDropDownFormKv(AOwner, 0) {
  SetFormElements(TDropDownFormElementsKv{});
  SetBorderWidth(0);
  // Lets the form see Esc while the calendar inside it has the focus.
  SetKeyPreview(true);
  SetFormStyle(fsStayOnTop);
  Calendar = new TDateTimeCalendarPickerKv(this);
  Calendar->SetLeft(0);
  Calendar->SetTop(0);
  Calendar->SetParent(this);
  Calendar->SetDateTime(Now());
  Calendar->SetTimeUnits(TCalendarDateTimeUnitsKv{cdtuYearKv, cdtuMonthKv, cdtuDayKv, cdtuHourKv, cdtuMinuteKv,
                                                  cdtuSecondKv});
  Calendar->SetOnDateTimeSelected({this, &TPopupDateTimeCalendarFormKv::CalendarDateTimeSelected});
}

TPopupDateTimeCalendarFormKv::~TPopupDateTimeCalendarFormKv() = default;

void TPopupDateTimeCalendarFormKv::CreateWnd() { TCustomDropDownFormKv::CreateWnd(); }

void TPopupDateTimeCalendarFormKv::CalendarDateTimeSelected(TObject*) {
  SetModalResult(mrOk);
  Close();
}

void TPopupDateTimeCalendarFormKv::Cancel() {
  SetModalResult(mrCancel);
  Close();
}

void TPopupDateTimeCalendarFormKv::KeyDown(Word& Key, TShiftState Shift) {
  // The base goes first, so a handler that zeroes the key also keeps Esc from cancelling.
  TCustomDropDownFormKv::KeyDown(Key, Shift);
  if (Key == VK_ESCAPE) {
    Key = 0;
    Cancel();
  }
}

void TPopupDateTimeCalendarFormKv::UpdateSize() {
  TCustomDropDownFormKv::UpdateSize();
  Calendar->HandleNeeded();
  SetClientWidth(Calendar->GetWidth());
  SetClientHeight(Calendar->GetHeight());
}

void TPopupDateTimeCalendarFormKv::SetFont(TFont* Font) {
  Calendar->SetFont(Font);
  Calendar->RewriteCalendarFont();
  Calendar->Perform(CM_FONTCHANGED, 0, 0);
  // W and H go in as the current size and carry the recommended one to SetBounds.
  Integer W = Calendar->GetWidth(), H = Calendar->GetHeight();
  Calendar->CalcRecommendedSize(W, H);
  Calendar->SetBounds(Calendar->GetLeft(), Calendar->GetTop(), W, H);
}

void TPopupDateTimeCalendarFormKv::DropDown(const TPoint& Pos, const TCloseWinCallbackProcKv& CloseCallback,
                                            TDateTime DateTime) {
  // A call still open ends (without accepting) before this one takes its parameters.
  if (GetVisible()) Cancel();
  Calendar->SetDateTime(DateTime);
  FCloseCallback = CloseCallback;
  // The form stays open after ExecuteNomodal returns, so members, not locals, keep these objects
  // alive until CallClosed. They are set after the Cancel above, whose close clears the same
  // members.
  FCallDynParams = std::make_unique<TDynVarsKv>(this);
  FCallSysParams = std::make_unique<TEditControlDropDownFormSysParams>();
  Calendar->ResetStartCalendarView();
  ExecuteNomodal(TRect(Pos.X, Pos.Y, Pos.X, Pos.Y), nullptr, {this, &TPopupDateTimeCalendarFormKv::CallClosed},
                 FCallSysParams.get(), FCallDynParams.get(), daLeft);
}

void TPopupDateTimeCalendarFormKv::CallClosed(TCustomForm*, bool Accept, TDynVarsKv*, TDropDownFormSysParams*) {
  // The base forgets the pointers after this callback without reading them again.
  FCallDynParams.reset();
  FCallSysParams.reset();
  // Copied out and cleared before the call, so a callback that opens the drop-down again does not
  // have its new callback wiped.
  TCloseWinCallbackProcKv Callback = FCloseCallback;
  FCloseCallback = nullptr;
  if (Callback) Callback(this, Accept);
}
