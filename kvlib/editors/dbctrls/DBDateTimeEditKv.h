#pragma once
// The family's date-time edit (part of the unit DBCtrlsKv): a data-aware masked edit whose text is
// a fixed picture built from an edit format, whose value is Null or a date-time, and whose
// drop-down button opens the library manager's popup calendar. The user types digits into the
// fields, steps the field under the caret with Up and Down, the wheel or an up/down button, jumps
// to the next field by typing a separator, or picks a value in the calendar. Writing back keeps
// the parts the format does not show (the time of a date-only edit, the milliseconds).

#include "kvlib/editors/dbctrls/DBComboBoxKv.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/DateTimeEditFormatKv.h"
#include "kvlib/foundation/toolctrls/PopupDateTimePicker.h"

DECLARE_ENUM(TDateTimeKindKv, dtkDateKv, dtkTimeKv, dtkDateTimeKv, dtkCustomKv)

class TCustomDBDateTimeEditKv : public TCustomDBEditKv {
  DECLARE_CLASS(TCustomDBDateTimeEditKv, TCustomDBEditKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_ENTER, TCMEnter, CMEnterDateTime)
    MESSAGE_HANDLER(CM_EXIT, TCMExit, CMExitDateTime)
    MESSAGE_HANDLER(CM_CANCELMODE, TCMCancelMode, CMCancelModeDateTime)
    MESSAGE_HANDLER(WM_PASTE, TMessage, WMPasteDateTime)
  END_MESSAGE_MAP

 public:
  explicit TCustomDBDateTimeEditKv(TComponent* AOwner);
  ~TCustomDBDateTimeEditKv() override;

  // ---- New virtual operations, in slot order
  // The fields of Text merged into Value; false (Value Null) when they make no date-time.
  virtual bool TextToValue(const String& Text, Variant& Value, bool Fix);
  virtual void StepElementAtCaret(bool Up);
  // Writes Text as the edit's own, signalling no user change.
  virtual void SetTextInternal(const String& Text);
  virtual void UpdateFourDigitYear();
  virtual void DropDown();
  virtual void UpdateMask();

  // ---- Base operations it answers differently
  void ValidateEdit() override;
  TEditButtonKv* CreateEditButton() override;
  String GetDisplayTextForPaintCopy() override;
  Variant GetVariantValue() override { return FValue; }
  void CloseUp(bool Accept) override;
  void DataChanged() override;
  void EditButtonDropDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl, bool& Handled) override;
  void DefaultEditButtonClick(TEditButtonKv*, TEditButtonControlKv*, bool&) override {}
  void DefaultEditButtonDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl, bool& Handled,
                             bool AutoRepeat, bool TopButton) override;
  void EditButtonMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y) override;
  // Accept: whether the text without trailing blanks and separators begins Item (locale rules).
  void MRUListAccepts(const String& Item, bool& Accept) override;
  // An empty text, or one of blanks in the picture, reads as Null. Any other text must fill the
  // picture's fields with digits around its own literals and make a date-time (no clamping here),
  // or be a form the user's locale writes the kind in (DateToStr's, and what StrToDate reads:
  // 3/7/2024 under an English user), which the picture then shows whole: else it raises
  // "Invalid datetime: "..." for the field 'Name'" and changes nothing. Unmasked, the framework's
  // conversion error, naming the field as well.
  void InternalSetText(const String& AText) override;
  // The picture is no limit here: InternalSetText reads the locale's forms too.
  void CheckTextFromCode(const String&) override {}
  void InternalSetValue(const Variant& AValue) override;
  void InternalUpdatePostData() override;
  bool IsEmpty() override;

  // ---- Properties
  bool GetCalendarVisible() const { return FCalendarVisible; }
  String DateTimeFormat() const { return FDateTimeFormat; }
  String GetEditFormat() const { return FEditFormat; }
  // Kind becomes custom. A format that does not parse raises and leaves format, display format,
  // mask, field positions and Kind as they were.
  void SetEditFormat(const String& Value);
  bool IsEditFormatStored() const { return FKind == dtkCustomKv; }
  TDateTimeKindKv GetKind() const { return FKind; }
  void SetKind(TDateTimeKindKv Value);
  bool IsKindStored() const { return FKind != dtkCustomKv; }
  const TDateTimeElementsMaskPosKv& GetDateTimeMaskPos() const { return FDateTimeMaskPos; }
  bool GetFourDigitYear() const { return FFourDigitYear; }
  // The popup in use (nil before the first drop-down).
  TWinControl* GetDropDownCalendar() const { return FDropDownCalendar; }
  TCloseUpEventKv GetOnCloseUp() const { return FOnCloseUp; }
  void SetOnCloseUp(const TCloseUpEventKv& Value) { FOnCloseUp = Value; }
  TNotifyEvent GetOnDropDown() const { return FOnDropDown; }
  void SetOnDropDown(const TNotifyEvent& Value) { FOnDropDown = Value; }

 protected:
  void Change() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  // A separator fires OnKeyPress only: the mask does not take it into a place.
  void MaskKeyPress(Char& Key) override;
  void WndProc(TMessage& Message) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  void CMEnterDateTime(TCMEnter& Message);
  void CMExitDateTime(TCMExit& Message);
  void CMCancelModeDateTime(TCMCancelMode& Message);
  void WMPasteDateTime(TMessage& Message);

  // The value follows a text the user changed; Null while the text makes no date-time.
  void ValueFromTypedText();
  // The popup's callback when it closes.
  void PopupCloseUp(TWinControl* Control, bool Accept);
  IPopupDateTimePickerKv* PopupIntf() const;
  // Whether Wnd is the popup's window or a direct child of it.
  bool IsPopupWindow(HWND Wnd) const;
  bool Masked() const { return !TCustomMaskEdit::GetEditMask().empty(); }
  // The locale's date or time separator typed into a masked edit.
  bool IsSeparatorKey(Char Key) const;
  // Format, display format, mask and positions from EditFormat, all or none.
  void ApplyEditFormat(const String& Format);
  // Selects the field of the edit's own layout that holds the 1-based position Pos.
  void SelectFieldAt(Integer Pos);

  bool FCalendarVisible = false;
  String FDateTimeFormat;
  TWinControl* FDropDownCalendar = nullptr;  // owned through the component list
  TClass FDropDownCalendarClass = nullptr;
  String FEditFormat;
  bool FEditValidating = false;
  TDateTimeKindKv FKind = dtkDateKv;
  TRect FIgnoreMouseScreenRect;
  bool FIgnoreNextDropDown = false;
  TCloseUpEventKv FOnCloseUp;
  TNotifyEvent FOnDropDown;
  TDateTimeElementsMaskPosKv FDateTimeMaskPos;
  bool FFourDigitYear = false;
  Variant FValue;
  bool FWheelInPopup = false;
};

class TDBDateTimeEditKv : public TCustomDBDateTimeEditKv {
  DECLARE_CLASS(TDBDateTimeEditKv, TCustomDBDateTimeEditKv)
 public:
  using TCustomDBDateTimeEditKv::TCustomDBDateTimeEditKv;
  // A stream keeps the value (Value), never its text: a text in the writer's date format and
  // separators would not read back under another format or locale.
  bool IsTextStored() { return false; }
  PUBLISHED_DECL(TDBDateTimeEditKv);
};
