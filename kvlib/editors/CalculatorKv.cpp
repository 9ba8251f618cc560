/*
 * Turns button clicks, typed characters and the Delete key into one stream of key characters and
 * runs a desk calculator on it, with the display text itself as the second operand. Keys meet in
 * ProcessKey, which offers them to OnProcessKey before DefaultProcessKey acts on them. FStatus
 * steers the arithmetic: a result is on show, a number is being typed, or an error stands. The
 * popup form listens on OnProcessKey to close on Enter or Escape, and reads the caption of spEqual
 * to learn whether Enter may close it. The child controls are bound in Loaded; until then the
 * display reads as "0" and writes to it are dropped.
 */
#include "kvlib/editors/CalculatorKv.h"

#include <cmath>

#include "framework/Clipbrd.h"
#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/Themes.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

PUBLISHED_DEF(TCalculatorKv) {
  PROP(BorderStyle).Default(bsNone);
  PROP(ClientHeight);
  PROP(ClientWidth);
  PROP(Flat).Default(false);
  // The getter answers false and the setter ignores its value; the property is there so that a
  // resource which names it can be read.
  PROP(OldCreateOrder).Default(false);
  PROP(PixelsPerInch);
  PROP(TextHeight);
  EVENT(OnProcessKey);
}

void CalculatorKvStartup() {
  // The keypad's resource names these classes.
  RegisterClasses({TPanel::StaticClass(), TLabel::StaticClass(), TSpeedButtonKv::StaticClass()});
  if (!GetClass(TCalculatorKv::StaticClass()->ClassName())) RegisterClass(TCalculatorKv::StaticClass());
  if (!KvLibManager()->GetPopupCalculatorClass())
    KvLibManager()->SetPopupCalculatorClass(TPopupCalculatorFormKv::StaticClass());
}

void CalculatorKvShutdown() {
  if (KvLibManager()->GetPopupCalculatorClass() == TPopupCalculatorFormKv::StaticClass())
    KvLibManager()->SetPopupCalculatorClass(nullptr);
}

namespace CalculatorKv {

// The key each button's Tag stands for; 0 for the "Cancel" button under "C".
Char KeyOfTag(NativeInt Tag) {
  // Indexed by Tag, so the order must match the tags in the resource: Tag 1 is "7", Tag 6 is "C",
  // Tag 23 is "=".
  static const Char Keys[] = {0,   L'7', L'8', L'9', L'/', L'S', L'C', L'4', L'5', L'6', L'*', L'%',
                              0,   L'1', L'2', L'3', L'-', L'R', 8,    L'0', L'I', L'.', L'+', L'='};
  // A tag outside the table gives 0, which SpeedButtonClick ignores.
  return Tag >= 0 && Tag < NativeInt(std::size(Keys)) ? Keys[Tag] : Char(0);
}

// The text's number; false when it is none.
bool TextToNumber(const String& Text, Extended& Value) { return TryStrToFloat(Trim(Text), Value); }

}  // namespace CalculatorKv

Variant CalculatorErrorValueKv() { return Variant::FromError(Integer(0xFFFFFFFF)); }

// ---- TCalculatorKv ----------------------------------------------------------------------------

TCalculatorKv::TCalculatorKv(TComponent* AOwner) : TCustomControlKv(AOwner) {
  FControlStyle << csOpaque;
  // Set before the resource is read, because SetPixelsPerInch compares against it and drops the
  // resource's own value while loading.
  FPixelsPerInch = Screen ? Screen->GetPixelsPerInch() : 96;
  SetTabStop(true);
  // The class is final for this read: a descendant reads its own resources after its constructor.
  InitInheritedComponent(this, TCustomControlKv::StaticClass());
}

void TCalculatorKv::Loaded() {
  inherited::Loaded();
  Panel1 = RequireComponent<TPanel>(this, L"Panel1");
  TextBox = RequireComponent<TLabel>(this, L"TextBox");
  spEqual = RequireComponent<TSpeedButtonKv>(this, L"spEqual");
  Panel1->SetParentBackground(false);
  // With no style elements the panel keeps the colour that CreateWnd gives it instead of the
  // style's.
  Panel1->SetStyleElements(TStyleElements{});
  static const wchar_t* const RedCaptions[] = {L"Cancel", L"+", L"-", L"*", L"/", L"Ok", L"<-", L"C"};
  for (Integer I = 0; I < GetComponentCount(); ++I) {
    auto* Button = dynamic_cast<TSpeedButtonKv*>(GetComponents(I));
    if (!Button) continue;
    // TColor holds blue in the high byte, so 0xFF0000 is blue and 0x0000FF is red. Buttons start
    // blue, and those whose caption matches the list exactly turn red.
    Button->GetFont()->SetColor(TColor(0xFF0000));
    for (const wchar_t* Caption : RedCaptions)
      if (Button->GetCaption() == Caption) Button->GetFont()->SetColor(TColor(0x0000FF));
    Button->SetOnClick({this, &TCalculatorKv::SpeedButtonClick});
  }
}

void TCalculatorKv::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FBorderStyle == bsSingle) {
    if (NewStyleControls && GetCtl3D()) {
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    } else {
      Params.Style |= WS_BORDER;
    }
  }
}

void TCalculatorKv::CreateWnd() {
  inherited::CreateWnd();
  // Colours are read here, not in Loaded, so that a recreated window picks up those of the style
  // active by then.
  SetColor(StyleServices()->GetSystemColor(clBtnFace));
  Panel1->SetColor(StyleServices()->GetSystemColor(clWindow));
  TextBox->SetColor(StyleServices()->GetSystemColor(clWindow));
  TextBox->GetFont()->SetColor(StyleServices()->GetSystemColor(clWindowText));
  TextBox->SetStyleElements(TStyleElements{});
  TextBox->SetAlignment(UseRightToLeftAlignment() ? taLeftJustify : taRightJustify);
}

void TCalculatorKv::WndProc(TMessage& Message) {
  // Enter and Escape are keys of the keypad, not of the dialog around it.
  if (Message.Msg == WM_GETDLGCODE) {
    // Asks for arrows, characters and all other keys, and returns without the inherited handling
    // so that nothing narrows the answer.
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
    return;
  }
  // The reading direction can change before Loaded has bound TextBox, hence the null check.
  if (Message.Msg == CM_BIDIMODECHANGED && TextBox)
    TextBox->SetAlignment(UseRightToLeftAlignment() ? taLeftJustify : taRightJustify);
  inherited::WndProc(Message);
}

void TCalculatorKv::SetBorderStyle(TBorderStyle Value) {
  // Any style other than bsNone counts as bsSingle, so the comparison below sees two values.
  if (Value != bsNone) Value = bsSingle;
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is part of the window's creation styles set in CreateParams, so a change needs a
  // new handle.
  RecreateWndHandle();
}

void TCalculatorKv::SetClientHeight(Integer Value) {
  FClientHeight = Value;
  SetHeight(Value);
}

void TCalculatorKv::SetClientWidth(Integer Value) {
  FClientWidth = Value;
  SetWidth(Value);
}

void TCalculatorKv::SetPixelsPerInch(Integer Value) {
  // Zero is let through, while negative values and 1 to 35 are refused.
  if (Value == FPixelsPerInch || (Value != 0 && Value <= 35)) return;
  if (GetComponentState().Contains(csLoading) && !FPixelsPerInchSet) return;
  FPixelsPerInch = Value;
  FPixelsPerInchSet = true;
}

void TCalculatorKv::SetTextHeight(Integer Value) {
  // A stored height of zero or less cannot serve as the divisor of the scale, so the new value is
  // just taken. Otherwise going from 13 to 26 doubles the keypad.
  if (GetComponentState().Contains(csLoading) || FTextHeight <= 0) {
    FTextHeight = Value;
    return;
  }
  if (Value == FTextHeight || Value <= 0) return;
  BaseChangeScale(Value, FTextHeight, false);
  FTextHeight = Value;
}

String TCalculatorKv::GetDisplayText() const { return TextBox ? TextBox->GetCaption() : String(L"0"); }

void TCalculatorKv::SetText(const String& Value) {
  if (TextBox) TextBox->SetCaption(Value);
}

Extended TCalculatorKv::GetDisplayValue() {
  Extended Value = 0;
  if (FStatus == csErrorKv || !CalculatorKv::TextToNumber(GetDisplayText(), Value)) return 0;
  return Value;
}

void TCalculatorKv::SetDisplayValue(Extended Value) { SetText(FloatToStrF(Value, ffGeneral, 15, 0)); }

void TCalculatorKv::Clear() {
  FStatus = csFirstKv;
  SetDisplayValue(0);
  // "=" as the operator means that nothing is pending: the next operator key just takes the
  // display as its operand.
  FOperator = L'=';
  FOperand = 0;
}

void TCalculatorKv::SetError() {
  FStatus = csErrorKv;
  SetText(KvLibLanguageConsts()->GetCalculatorError());
}

// Moving to csValidKv marks the display as a typed operand, which is what lets the next operator
// key calculate. Keys that edit the number call this before they read the text, so a shown result
// is replaced and not extended.
void TCalculatorKv::CheckFirst() {
  if (FStatus != csFirstKv) return;
  FStatus = csValidKv;
  SetText(L"0");
}

void TCalculatorKv::DoCopy() { Clipboard()->SetAsText(GetDisplayText()); }

void TCalculatorKv::Paste() {
  if (!Clipboard()->HasFormat(CF_TEXT) && !Clipboard()->HasFormat(CF_UNICODETEXT)) return;
  Extended Value = 0;
  // Clipboard text is the user's input: a text that is no number is refused, not raised.
  if (!CalculatorKv::TextToNumber(Clipboard()->GetAsText(), Value)) {
    MessageBeep(0);
    return;
  }
  SetDisplayValue(Value);
}

void TCalculatorKv::SpeedButtonClick(TObject* Sender) {
  auto* Component = dynamic_cast<TComponent*>(Sender);
  if (!Component) return;
  Char Key = CalculatorKv::KeyOfTag(Component->GetTag());
  // Goes through ProcessKey, so a click passes OnProcessKey just like a typed key.
  if (Key != 0) ProcessKey(Key);
}

void TCalculatorKv::ProcessKey(Char Key) {
  Key = Char(std::towupper(Key));
  if (!Fire(this, FOnProcessKey, this, Key)) return;
  // A handler can replace Key, or set it to 0 to keep the default action from running.
  if (Key != 0) DefaultProcessKey(Key);
}

void TCalculatorKv::DefaultProcessKey(Char Key) {
  const Char D = FormatSettings.DecimalSeparator;
  // The display holds a message, not a number, so keys other than C are ignored until Clear resets
  // the status.
  if (FStatus == csErrorKv && Key != L'C') {
    UpdateEqualCaption();
    return;
  }
  // Comma and point both enter the locale's separator, whichever it is. After a result the entry
  // starts as "0" plus the separator, and a second separator is ignored.
  if (Key == D || Key == L',' || Key == L'.') {
    CheckFirst();
    String Text = GetDisplayText();
    if (Text.find(D) == String::npos) SetText(Text + D);
  } else if (Key == 3) {
    DoCopy();
  } else if (Key == 22) {
    Paste();
  } else if (Key == 8) {
    CheckFirst();
    String Text = GetDisplayText();
    // Removing the last digit leaves "0", also for "-5", so the display is never empty or a lone
    // minus sign.
    if (Text.size() == 1 || (Text.size() == 2 && Text[0] == L'-')) SetText(L"0");
    else SetText(Text.substr(0, Text.size() - 1));
  } else if (Key == 13 || Key == L'%' || Key == L'*' || Key == L'+' || Key == L'-' || Key == L'/' || Key == L'=') {
    // Calculates only when a second operand was typed. In 5 + * 3 = the "*" finds csFirstKv and
    // merely replaces the "+", which gives 15. Operations run left to right without precedence: 2
    // + 3 * 4 = gives 20.
    if (FStatus == csValidKv) {
      // Set before the arithmetic, so that SetError below can still overrule it with csErrorKv.
      FStatus = csFirstKv;
      Extended V = GetDisplayValue();
      if (Key == L'%') {
        // After "*" or "/" the percentage is a plain fraction; after "+" or "-" it is a share of
        // the first operand. For 200 + 10 % V becomes 200 * 10 / 100 = 20, and the display shows
        // 220.
        if (FOperator == L'*' || FOperator == L'/') V = V / 100;
        else if (FOperator == L'+' || FOperator == L'-') V = FOperand * V / 100;
      }
      switch (FOperator) {
        case L'*': SetDisplayValue(FOperand * V); break;
        case L'+': SetDisplayValue(FOperand + V); break;
        case L'-': SetDisplayValue(FOperand - V); break;
        case L'/':
          if (V == 0) SetError();
          else SetDisplayValue(FOperand / V);
          break;
        default: break;
      }
    }
    FOperator = Key;
    // Read back from the display, so the carried operand has at most 15 significant digits: 1 / 3
    // * 3 = shows 0.999999999999999. After an error it is 0.
    FOperand = GetDisplayValue();
  } else if (Key == 27 || Key == L'C') {
    Clear();
  } else if (Key >= L'0' && Key <= L'9') {
    CheckFirst();
    String Text = GetDisplayText();
    // Drops the lone zero so that typing 5 gives "5" and not "05".
    if (Text == L"0") Text.clear();
    if (Text.find(L'E') == String::npos) {
      // The minus sign gets a place of its own, but a decimal separator uses up one of the 15. A
      // number in exponent form takes no further digits, since they would land in the exponent.
      const size_t Limit = Text.find(L'-') != String::npos ? 16 : 15;
      if (Text.size() < Limit) Text += Key;
    }
    SetText(Text.empty() ? String(L"0") : Text);
  } else if (Key == L'I') {
    SetDisplayValue(-GetDisplayValue());
  } else if (Key == L'R' || Key == L'S') {
    // The result counts as finished, so the next digit starts a new number; SetError may still
    // overrule this status.
    FStatus = csFirstKv;
    Extended V = GetDisplayValue();
    if (Key == L'R') {
      if (V == 0) SetError();
      else SetDisplayValue(1 / V);
    } else {
      if (V < 0) SetError();
      else SetDisplayValue(std::sqrt(V));
    }
  }
  UpdateEqualCaption();
}

void TCalculatorKv::UpdateEqualCaption() {
  if (!spEqual) return;
  const bool Pending = FOperator == L'*' || FOperator == L'+' || FOperator == L'-' || FOperator == L'/';
  // "=" shows while a typed second operand waits for its operation. In 12 + 3 the caption is "Ok"
  // after "+", "=" after 3, and "Ok" again once Enter has shown 15.
  spEqual->SetCaption(FOperand != 0 && FStatus == csValidKv && Pending ? L"=" : L"Ok");
}

void TCalculatorKv::KeyPress(Char& Key) {
  inherited::KeyPress(Key);
  if (Key == 0) return;
  ProcessKey(Key);
  // Marks the character as used, including those the calculator does nothing with.
  Key = 0;
}

void TCalculatorKv::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  // Delete produces no character and so never reaches KeyPress; it acts as C here.
  if (Key == VK_DELETE) {
    ProcessKey(L'C');
    Key = 0;
  }
}

bool TCalculatorKv::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  if (inherited::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (FStatus == csErrorKv) return true;
  // Each call steps by one whatever the size of WheelDelta; just its sign counts.
  SetDisplayValue(GetDisplayValue() + (WheelDelta > 0 ? 1 : -1));
  return true;
}

// ---- TPopupCalculatorFormKv -------------------------------------------------------------------

TPopupCalculatorFormKv::TPopupCalculatorFormKv(TComponent* AOwner) : TCustomDropDownFormKv(AOwner, 0) {
  SetFormElements(TDropDownFormElementsKv{});
  SetBorderWidth(2);
  SetKeyPreview(true);
  CurFontHeight = GetFont()->GetHeight();
  Calculator = new TCalculatorKv(this);
  Calculator->SetParent(this);
  Calculator->SetLeft(0);
  Calculator->SetTop(0);
  Calculator->SetDisplayValue(0);
  Calculator->SetOnProcessKey({this, &TPopupCalculatorFormKv::CalculatorProcessKey});
  SetActiveControl(Calculator);
  FitToCalculator();
}

void TPopupCalculatorFormKv::CalculatorProcessKey(TObject*, Char& Key) {
  // Runs before DefaultProcessKey, so the caption still tells the state before this key. With 12 +
  // 3 on the keypad the first Enter calculates 15 and the second one closes.
  if ((Key == VK_RETURN || Key == L'=') && GetEnterCanClose()) {
    SetModalResult(mrOk);
    Close();
  } else if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
    Close();
  }
}

// Compares with the literal that UpdateEqualCaption sets; changing the caption there without this
// line would stop Enter from closing the form.
bool TPopupCalculatorFormKv::GetEnterCanClose() { return Calculator->spEqual->GetCaption() == L"Ok"; }

Variant TPopupCalculatorFormKv::GetValue() {
  if (Calculator->GetStatus() == csErrorKv) return CalculatorErrorValueKv();
  return Variant(Double(Calculator->GetDisplayValue()));
}

void TPopupCalculatorFormKv::SetValue(const Variant& Value) {
  // Sent as a key because that also ends an error state and refreshes the caption of spEqual. It
  // must come before the value is shown, since clearing writes 0 to the display.
  Calculator->ProcessKey(L'C');
  Extended V = 0;
  if (!VarIsNull(Value) && !VarIsEmpty(Value)) V = Extended(Value.AsDouble());
  // The status stays csFirstKv: a typed digit replaces the value, while an operator key takes it
  // as first operand, so 12 followed by + 3 = gives 15.
  Calculator->SetDisplayValue(V);
}

void TPopupCalculatorFormKv::SetTextHeight(const Variant& Value) {
  Integer H = Value.AsInteger();
  if (H == Calculator->GetTextHeight()) return;
  Calculator->SetTextHeight(H);
  FitToCalculator();
}

void TPopupCalculatorFormKv::Show(const TPoint& Pos, const TCloseCallbackKv& CloseCallback) {
  FCloseCallback = CloseCallback;
  // The call's values belong to the call: freed when the form calls back.
  auto* DynParams = new TDynVarsKv(nullptr);
  auto* SysParams = new TEditControlDropDownFormSysParams();
  try {
    // The rectangle is empty, so the form drops down from the point Pos itself.
    ExecuteNomodal(TRect(Pos.X, Pos.Y, Pos.X, Pos.Y), nullptr,
                   {this, &TPopupCalculatorFormKv::CallClosed}, SysParams, DynParams, daLeft);
  } catch (...) {
    delete DynParams;
    delete SysParams;
    throw;
  }
}

void TPopupCalculatorFormKv::CallClosed(TCustomForm* Form, bool Accept, TDynVarsKv* DynParams,
                                        TDropDownFormSysParams* SysParams) {
  delete DynParams;
  delete SysParams;
  // Works on a copy, because the callback may set FCloseCallback anew through Show while it is
  // running.
  TCloseCallbackKv Callback = FCloseCallback;
  if (Callback) Callback(Form, Accept);
}

void TPopupCalculatorFormKv::FitToCalculator() {
  // Resizing below can realign the form and lead back here through AlignControls; FFitting stops
  // that recursion. An alignment may also come before the constructor has made Calculator.
  if (FFitting || !Calculator) return;
  FFitting = true;
  const Integer B = GetBorderWidth();
  Calculator->SetBounds(B, B, Calculator->GetWidth(), Calculator->GetHeight());
  // The client area gets the border on both sides: a keypad 200 wide with a border of 2 needs 204.
  SetClientWidth(Calculator->GetWidth() + 2 * B);
  SetClientHeight(Calculator->GetHeight() + 2 * B);
  FFitting = false;
}

void TPopupCalculatorFormKv::AlignControls(TControl* AControl, TRect& Rect) {
  inherited::AlignControls(AControl, Rect);
  // Comes after the inherited alignment so that the keypad's place and the form's size are settled
  // here.
  FitToCalculator();
}

void TPopupCalculatorFormKv::PaintFormBorder(const TRect& Rect) {
  TCanvas* C = GetCanvas();
  // Makes sure the canvas has a device handle, which the edge drawing below uses directly.
  C->RequiredState(TCanvasState{csHandleValid});
  C->GetPen()->SetColor(StyleServices()->GetSystemColor(TColor(0x000015)));
  // A clear brush makes Rectangle draw the outline alone and leave the inside as it is.
  C->GetBrush()->SetStyle(bsClear);
  C->Rectangle(Rect);
  const TRect Inner(Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1);
  if (IsCustomStyleActiveKv()) {
    StyleServices()->DrawEdge(C->GetHandle(), StyleServices()->GetElementDetails(twWindowRoot), Inner, eeRaisedOuter,
                              efRect);
    return;
  }
  RECT R{Inner.Left, Inner.Top, Inner.Right, Inner.Bottom};
  ::DrawEdge(C->GetHandle(), &R, BDR_RAISEDINNER, BF_RECT);
}
