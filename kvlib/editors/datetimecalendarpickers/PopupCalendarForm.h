#pragma once
// The popup date-time calendar form (part of the unit DateTimeCalendarPickersKv): the borderless
// drop-down that date and time editors open under their text, holding one calendar picker that
// fills it. Editors create the library manager's popup date-time picker class (this one unless
// replaced) and talk to it only through IPopupDateTimePickerKv. A selection closes it accepted;
// Esc, Cancel or a click elsewhere close it without.

#include <memory>

#include "kvlib/editors/datetimecalendarpickers/CalendarPicker.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/toolctrls/PopupDateTimePicker.h"

class TPopupDateTimeCalendarFormKv : public TCustomDropDownFormKv, public IPopupDateTimePickerKv {
  DECLARE_CLASS(TPopupDateTimeCalendarFormKv, TCustomDropDownFormKv)
 public:
  // A form built in code, without a form resource.
  explicit TPopupDateTimeCalendarFormKv(TComponent* AOwner);
  ~TPopupDateTimeCalendarFormKv() override;

  // ---- IPopupDateTimePickerKv
  TDateTime GetDateTime() override { return Calendar->GetDateTime(); }
  TCalendarDateTimeUnitsKv GetTimeUnits() override { return Calendar->GetTimeUnits(); }
  bool GetAllowFocus() override { return true; }
  bool GetWantFocus() override { return true; }
  void Cancel() override;
  void SetTimeUnits(TCalendarDateTimeUnitsKv Value) override { Calendar->SetTimeUnits(Value); }
  // The picker's font, rewritten as its calendar font; the picker takes its recommended size and
  // the form follows at the next UpdateSize.
  void SetFont(TFont* Font) override;
  void DropDown(const TPoint& Pos, const TCloseWinCallbackProcKv& CloseCallback, TDateTime DateTime) override;
  // The form takes the picker's size.
  void UpdateSize() override;

  void SetDateTime(TDateTime Value) { Calendar->SetDateTime(Value); }

  PUBLISHED_DECL(TPopupDateTimeCalendarFormKv);

  // Owned and parented by the form, at (0, 0).
  TDateTimeCalendarPickerKv* Calendar = nullptr;

 protected:
  void KeyDown(Word& Key, TShiftState Shift) override;
  void CreateWnd() override;

 private:
  void CalendarDateTimeSelected(TObject* Sender);
  void CallClosed(TCustomForm* DropDownForm, bool Accept, TDynVarsKv* DynParams, TDropDownFormSysParams* SysParams);

  TCloseWinCallbackProcKv FCloseCallback;
  // The values and system parameters of the drop-down in progress.
  std::unique_ptr<TDynVarsKv> FCallDynParams;
  std::unique_ptr<TEditControlDropDownFormSysParams> FCallSysParams;
};
