#pragma once
// The family's number edit (part of the unit DBCtrlsKv): a data-aware edit whose value is a
// double (or Null). Unfocused it shows the display text (display format, currency or plain);
// while typing an edit text grouped on every keystroke. Typed characters keep the text a number
// within the digits and decimals allowed; every value taken from the user is clamped and cut to
// its decimal places. Up, Down, the wheel and up/down buttons step it; the drop-down button (Alt+Down)
// opens the popup calculator.

#include "kvlib/editors/CalculatorKv.h"
#include "kvlib/editors/dbctrls/DBComboBoxKv.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"

// The number text routines, with the locale's decimal separator D and thousand separator T.
// Keeps the D's, the library manager's alternative separator when it stands once for a missing
// D, one leading sign, the first exponent mark and the digits; the T's go.
String NormalizeNumberTextKv(const String& Text);
// Whether Text (D, signs, digits and exponent marks only) converts; "+" and "-" alone are 0.
bool ParseNumberTextKv(const String& Text, Extended& Value);
// Puts T between every three digits of the integer part.
String GroupNumberTextKv(const String& Text);
// The edit format of a display format: its "#", ",", "." and "0" outside quotes, up to the first
// ";"; an exponent mark, a "+" after it and the "0" after that "+" go, and the fifth such "0"
// ends the format. No display format with Currency: ",#." and the locale's currency decimals as
// zeros.
String NumberEditFormatKv(const String& DisplayFormat, bool Currency);
// The text shown for Value while not editing; Null shows nothing. A currency amount past the
// 64-bit currency range is shown as a float with the currency decimals.
String NumberDisplayTextKv(const Variant& Value, const String& DisplayFormat, bool Currency);
// Clamps X (Min = Max: no range; Min > Max: only the bound that is not 0) and rounds it to
// DecimalPlaces (0 to 37; ties to even).
Extended CheckNumberValueKv(Extended X, Extended Min, Extended Max, Integer DecimalPlaces);

// The integer digits before which typing stops taking digits: 17 - DecimalPlaces, the places
// counted within 0..15 (so never fewer than 2: a one-digit number still takes its decimals).
Integer NumberEditIntegerDigitsKv(Integer DecimalPlaces);

DECLARE_ENUM(TNumberEditAssignedValueKv, nevDisplayFormatKv, nevCurrencyKv, nevMaxValueKv, nevMinValueKv)
using TNumberEditAssignedValuesKv = Set<TNumberEditAssignedValueKv, 8>;

class TCustomDBNumberEditKv : public TCustomDBEditKv {
  DECLARE_CLASS(TCustomDBNumberEditKv, TCustomDBEditKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_PASTE, TMessage, WMPasteNumber)
    MESSAGE_HANDLER(WM_KILLFOCUS, TMessage, WMKillFocusNumber)
    MESSAGE_HANDLER(CM_CANCELMODE, TCMCancelMode, CMCancelModeNumber)
  END_MESSAGE_MAP

 public:
  explicit TCustomDBNumberEditKv(TComponent* AOwner);
  ~TCustomDBNumberEditKv() override;

  // Value ± Increment (Increment itself from Null, either way), checked, when the edit may change.
  void IncrementValue(bool IsIncrease);
  void CloseUp(bool Accept) override;
  // The range and decimals of this edit applied to X.
  Extended CheckValue(Extended X);

  bool GetCalculatorVisible() const { return FCalculatorVisible; }
  Integer GetDecimalPlaces() const { return FDecimalPlaces; }
  void SetDecimalPlaces(Integer Value);
  String GetDisplayFormat();
  void SetDisplayFormat(const String& Value);
  bool IsDisplayFormatStored() const { return FAssignedValues.Contains(nevDisplayFormatKv); }
  bool GetCurrency();
  void SetCurrency(bool Value);
  // The published name is spelled "currency".
  bool Getcurrency() { return GetCurrency(); }
  void Setcurrency(bool Value) { SetCurrency(Value); }
  bool IsCurrencyStored() const { return FAssignedValues.Contains(nevCurrencyKv); }
  Extended GetMaxValue();
  void SetMaxValue(Extended Value);
  bool IsMaxValueStored() const { return FAssignedValues.Contains(nevMaxValueKv); }
  Extended GetMinValue();
  void SetMinValue(Extended Value);
  bool IsMinValueStored() const { return FAssignedValues.Contains(nevMinValueKv); }
  Extended GetIncrement() const { return FIncrement; }
  void SetIncrement(Extended Value) { FIncrement = Value; }
  bool IsIncrementStored() const { return FIncrement != 1; }
  String GetDisplayText();
  String GetEditFormat() const { return FEditFormat; }
  TWinControlClass GetPopupCalculatorClass() const { return FPopupCalculatorClass; }
  // Another class frees the calculator made so far.
  void SetPopupCalculatorClass(TWinControlClass Value);
  TCloseUpEventKv GetOnCloseUp() const { return FOnCloseUp; }
  void SetOnCloseUp(const TCloseUpEventKv& Value) { FOnCloseUp = Value; }
  TNotifyEvent GetOnDropDown() const { return FOnDropDown; }
  void SetOnDropDown(const TNotifyEvent& Value) { FOnDropDown = Value; }

  // ---- New virtual operations, in slot order
  virtual void GetDisplayText(String& Text);
  // Made on first use, owned by the edit.
  virtual TWinControl* GetDropDownCalculator();
  virtual void DropDown();

  // ---- Base operations it answers differently
  TEditButtonKv* CreateEditButton() override;
  TAlignment DefaultAlignment() override;
  Variant GetVariantValue() override { return FValue; }
  bool IsValidChar(Char InputChar) override;
  void DataChanged() override;
  void EditButtonDropDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl, bool& Handled) override;
  void DefaultEditButtonClick(TEditButtonKv*, TEditButtonControlKv*, bool&) override {}
  void DefaultEditButtonDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl, bool& Handled,
                             bool AutoRepeat, bool TopButton) override;
  // Empty: Null; otherwise the number the text writes in the user's locale (grouped in threes or
  // not), or the edit's own display text. Any other text raises EConvertError quoting it and
  // naming the field ("'12abc' is not a valid floating point value for the field 'Amount'") and
  // changes nothing.
  void InternalSetText(const String& AText) override;
  void InternalSetValue(const Variant& AValue) override;
  void InternalUpdatePostData() override;

 protected:
  void Change() override;
  void CreateParams(TCreateParams& Params) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void WndProc(TMessage& Message) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  void WMPasteNumber(TMessage& Message);
  void WMKillFocusNumber(TMessage& Message);
  void CMCancelModeNumber(TCMCancelMode& Message);
  void CalculatorClosed(TObject* Sender, bool Accept);
  IPopupCalculatorKv* Calculator();
  // Writes the edit's own text, never nested.
  void WriteText(const String& Text);
  // Normalised and grouped (when the edit format groups); written when it differs, the caret
  // keeping its distance from the end.
  void Reformat(const String& Text);

  TNumberEditAssignedValuesKv FAssignedValues;
  bool FCalculatorVisible = false;
  bool FCurrency = false;
  Integer FDecimalPlaces = 2;
  String FDisplayFormat;
  TWinControl* FDropDownCalculator = nullptr;  // owned through the component list
  String FEditFormat;
  bool FIgnoreNextDropDown = false;
  TRect FIgnoreMouseScreenRect;
  Extended FIncrement = 1;
  bool FOwnTextSetting = false;
  Extended FMinValue = 0;
  Extended FMaxValue = 0;
  TWinControlClass FPopupCalculatorClass;
  Variant FValue;
  TCloseUpEventKv FOnCloseUp;
  TNotifyEvent FOnDropDown;
};

class TDBNumberEditKv : public TCustomDBNumberEditKv {
  DECLARE_CLASS(TDBNumberEditKv, TCustomDBNumberEditKv)
 public:
  using TCustomDBNumberEditKv::TCustomDBNumberEditKv;
  Variant GetValue() { return GetVariantValue(); }
  void SetValue(const Variant& Value) { SetVarValue(Value); }
  PUBLISHED_DECL(TDBNumberEditKv);
};
