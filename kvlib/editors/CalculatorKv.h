#pragma once
// CalculatorKv: a keypad calculator control and the drop-down form that offers it to the edits.
// The calculator keeps one pending operation at a time, like a desk calculator; its layout comes
// from its own form resource (resources/kvlib/TCalculatorKv.txt). The form answers
// IPopupCalculatorKv, through which the number edit (and the axis grid's in-place editor) drive it.

#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/Variants.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/KvLibVCL.h"

DECLARE_ENUM(TCalcStateKv, csFirstKv, csValidKv, csErrorKv)
using TKeyPressEventKv = Closure<void(TObject* Sender, Char& Key)>;
using TCloseCallbackKv = Closure<void(TObject* Sender, bool Accept)>;

// What an edit needs from a popup calculator.
class IPopupCalculatorKv : public virtual IInterface {
 public:
  // True when the result button reads "Ok": Enter then closes the popup.
  virtual bool GetEnterCanClose() = 0;
  virtual bool GetFlat() = 0;
  // The display as a double; an error value (varError) while the display shows the error.
  virtual Variant GetValue() = 0;
  virtual bool IsReady() = 0;
  virtual void SetFlat(bool Value) = 0;
  // Clears the calculator and shows Value.
  virtual void SetValue(const Variant& Value) = 0;
  // Rescales the keypad to the edit's text height.
  virtual void SetTextHeight(const Variant& Value) = 0;
  virtual void Show(const TPoint& Pos, const TCloseCallbackKv& CloseCallback) = 0;
  virtual void Hide() = 0;
};

class TCalculatorKv : public TCustomControlKv {
  DECLARE_CLASS(TCalculatorKv, TCustomControlKv)
 public:
  // Reads the layout from the class's resource.
  explicit TCalculatorKv(TComponent* AOwner);

  void SpeedButtonClick(TObject* Sender);
  // The display text goes to the clipboard.
  void DoCopy();
  // A clipboard text that is a number becomes the display; any other text beeps and changes nothing.
  void Paste();
  // Upper-cased, past OnProcessKey, to DefaultProcessKey.
  void ProcessKey(Char Key);
  virtual void DefaultProcessKey(Char Key);

  String GetDisplayText() const;
  // 0 in the error state and for a display that is no number.
  Extended GetDisplayValue();
  // General format, 15 significant digits.
  void SetDisplayValue(Extended Value);
  TCalcStateKv GetStatus() const { return FStatus; }
  Extended GetOperand() const { return FOperand; }
  Char GetOperator() const { return FOperator; }

  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  Integer GetClientHeight() const { return FClientHeight; }
  void SetClientHeight(Integer Value);
  Integer GetClientWidth() const { return FClientWidth; }
  void SetClientWidth(Integer Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value) { FFlat = Value; }
  bool GetOldCreateOrder() const { return false; }
  void SetOldCreateOrder(bool) {}
  Integer GetPixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer Value);
  Integer GetTextHeight() const { return FTextHeight; }
  // Rescales the keypad by Value / TextHeight; while loading the value is only stored.
  void SetTextHeight(Integer Value);
  TKeyPressEventKv GetOnProcessKey() const { return FOnProcessKey; }
  void SetOnProcessKey(const TKeyPressEventKv& Value) { FOnProcessKey = Value; }

  PUBLISHED_DECL(TCalculatorKv);

  // The resource's components, owned through the component list.
  TPanel* Panel1 = nullptr;
  TLabel* TextBox = nullptr;
  TSpeedButtonKv* spEqual = nullptr;

 protected:
  void Loaded() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  void WndProc(TMessage& Message) override;

 private:
  void Clear();
  void SetError();
  // Starts a new number when a result is shown.
  void CheckFirst();
  void UpdateEqualCaption();
  void SetText(const String& Value);

  TBorderStyle FBorderStyle = bsNone;
  Integer FClientHeight = 0;
  Integer FClientWidth = 0;
  bool FFlat = false;
  TKeyPressEventKv FOnProcessKey;
  Extended FOperand = 0;
  Char FOperator = L'=';
  Integer FPixelsPerInch = 96;
  bool FPixelsPerInchSet = false;
  TCalcStateKv FStatus = csFirstKv;
  Integer FTextHeight = 13;
};

class TPopupCalculatorFormKv : public TCustomDropDownFormKv, public IPopupCalculatorKv {
  DECLARE_CLASS(TPopupCalculatorFormKv, TCustomDropDownFormKv)
 public:
  // Built in code: no resource of its own.
  explicit TPopupCalculatorFormKv(TComponent* AOwner);

  // ---- IPopupCalculatorKv
  bool GetEnterCanClose() override;
  bool GetFlat() override { return Calculator->GetFlat(); }
  Variant GetValue() override;
  bool IsReady() override { return true; }
  void SetFlat(bool Value) override { Calculator->SetFlat(Value); }
  void SetValue(const Variant& Value) override;
  void SetTextHeight(const Variant& Value) override;
  void Show(const TPoint& Pos, const TCloseCallbackKv& CloseCallback) override;
  void Hide() override { TCustomDropDownFormKv::Hide(); }

  TCloseCallbackKv GetOnCloseCallback() const { return FCloseCallback; }
  void SetOnCloseCallback(const TCloseCallbackKv& Value) { FCloseCallback = Value; }
  Integer GetCurFontHeight() const { return CurFontHeight; }

  TCalculatorKv* Calculator = nullptr;  // owned through the component list

 protected:
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void PaintFormBorder(const TRect& Rect) override;

 private:
  void CalculatorProcessKey(TObject* Sender, Char& Key);
  void CallClosed(TCustomForm* Form, bool Accept, TDynVarsKv* DynParams, TDropDownFormSysParams* SysParams);
  void FitToCalculator();

  TCloseCallbackKv FCloseCallback;
  Integer CurFontHeight = 0;
  bool FFitting = false;
};

// The error variant GetValue answers while the calculator shows its error.
Variant CalculatorErrorValueKv();

// The unit's start and end (DBCtrlsKvStartup and DBCtrlsKvShutdown call them): the start registers
// the keypad's classes and makes TPopupCalculatorFormKv the library manager's popup calculator
// class unless one was set; the end lets go of the class it set.
void CalculatorKvStartup();
void CalculatorKvShutdown();
