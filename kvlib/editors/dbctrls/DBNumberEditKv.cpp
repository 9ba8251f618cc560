/*
 * Keeps a number and its text in step for an edit that may be bound to a dataset field. A value
 * from the field, the calculator, a step or a paste goes through InternalSetValue, which stores
 * FValue and writes a text for it: in the edit format while the edit is focused and modifiable,
 * else in the display format. Typed text goes the other way: KeyPress filters characters through
 * IsValidChar, and Change regroups the text and parses it back into FValue. FOwnTextSetting keeps
 * the first way from setting off the second. DataChanged rebuilds FEditFormat before it shows a
 * value.
 */
#include "kvlib/editors/dbctrls/DBNumberEditKv.h"

#include "kvlib/editors/DBCtrlsKv.h"

#include <algorithm>
#include <cmath>

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/LibManager.h"

PUBLISHED_DEF(TDBNumberEditKv) {
  PublishDBEditKvProps<TDBNumberEditKv>(FwD_);
  PROP(currency).Stored(&TDBNumberEditKv::IsCurrencyStored);
  // Must equal the constructor's FDecimalPlaces: a property at its default is not stored with the
  // form, so loading relies on that start value.
  PROP(DecimalPlaces).Default(2);
  PROP(DisplayFormat).Stored(&TDBNumberEditKv::IsDisplayFormatStored);
  PROP(Increment).Stored(&TDBNumberEditKv::IsIncrementStored);
  PROP(MaxValue).Stored(&TDBNumberEditKv::IsMaxValueStored);
  PROP(MinValue).Stored(&TDBNumberEditKv::IsMinValueStored);
  PROP(Value).Stored(&TDBNumberEditKv::IsValueStored);
  EVENT(OnCloseUp);
  EVENT(OnDropDown);
}

namespace DBNumberEditKv {

bool IsDigit(Char C) { return C >= L'0' && C <= L'9'; }
bool IsExponentMark(Char C) { return C == L'E' || C == L'e'; }

// Double, Single, Currency and the integer kinds: values a calculator may hand back.
bool IsNumberVarType(TVarType T) {
  switch (T) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varShortInt:
    case varByte: case varWord: case varLongWord: case varInt64: case varUInt64:
      return true;
    default:
      return false;
  }
}

// Text as a number is written in the user's locale: blanks around it, a sign, the integer digits
// grouped in threes by T or not grouped, D (or the alternative separator standing for a missing D)
// and an exponent. The normalisation of typed text drops whatever else it meets, which a text
// given whole must not rely on: "12abc" is no 12, nor "1.5" 15 where "." groups thousands.
bool ReadWrittenNumber(const String& Text, Extended& Value) {
  const Char D = FormatSettings.DecimalSeparator, T = FormatSettings.ThousandSeparator;
  const Char A = KvLibManager()->GetAltDecimalSeparator();
  String S = Trim(Text);
  // With "," as D and "." as A, "1.5" is read as "1,5". If A also groups thousands it stays a
  // group mark and is tested as one below.
  if (A != 0 && A != D && A != T && S.find(D) == String::npos && std::count(S.begin(), S.end(), A) == 1)
    std::replace(S.begin(), S.end(), A, D);
  if (T != D && S.find(T) != String::npos) {
    size_t Start = !S.empty() && (S[0] == L'+' || S[0] == L'-') ? 1 : 0;
    size_t End = Start;
    while (End < S.size() && S[End] != D && !IsExponentMark(S[End])) ++End;
    String Digits;
    size_t Run = 0;
    bool Grouped = false;
    for (size_t I = Start; I < End; ++I) {
      if (S[I] == T) {
        // The first group may hold one to three digits and each later one exactly three:
        // "1,234,567" passes, while "1234,567" fails here with a run of 4.
        if (Run == 0 || Run > 3 || (Grouped && Run != 3)) return false;
        Grouped = true;
        Run = 0;
      } else {
        Digits += S[I];
        ++Run;
      }
    }
    // The last group has no separator after it to test it in the loop, so "12,34" is refused here.
    if (Grouped && Run != 3) return false;
    S = S.substr(0, Start) + Digits + S.substr(End);
  }
  Double V = 0;
  if (!TryStrToFloat(S, V)) return false;
  Value = V;
  return true;
}

}  // namespace DBNumberEditKv

// ---- Number text routines ---------------------------------------------------------------------

String NormalizeNumberTextKv(const String& Text) {
  using namespace DBNumberEditKv;
  // One pass keeps what a number can use and drops the rest without an error: with "." and "," as
  // separators, "$1,234.50 km" becomes "1234.50". Callers still have to parse the result, since it
  // may be empty or, like "1.2.3", no number.
  const Char D = FormatSettings.DecimalSeparator, T = FormatSettings.ThousandSeparator;
  const Char A = KvLibManager()->GetAltDecimalSeparator();
  const bool UseA = A != 0 && Text.find(D) == String::npos && std::count(Text.begin(), Text.end(), A) == 1;
  String R;
  R.reserve(Text.size());
  bool Sign = false, Digit = false, Exponent = false;
  for (Char C : Text) {
    if (C == D || (UseA && C == A)) {
      R += C;
    } else if ((C == L'+' || C == L'-') && !Sign && !Digit) {
      R += C;
      Sign = true;
    } else if (IsExponentMark(C) && !Exponent) {
      R += C;
      Exponent = true;
    } else if (IsDigit(C)) {
      R += C;
      Digit = true;
    } else if (C == T) {
      R += C;  // removed below, after the separators are known
    }
  }
  // When both settings are the same character, erasing it would take the decimal separator too.
  if (T != D) R.erase(std::remove(R.begin(), R.end(), T), R.end());
  // Runs after the erase, so an A that is also the thousand separator has already gone: "1.5"
  // becomes "15" there.
  if (UseA && A != D && A != T) std::replace(R.begin(), R.end(), A, D);
  return R;
}

bool ParseNumberTextKv(const String& Text, Extended& Value) {
  using namespace DBNumberEditKv;
  const Char D = FormatSettings.DecimalSeparator;
  for (Char C : Text)
    if (C != D && C != L'+' && C != L'-' && !IsDigit(C) && !IsExponentMark(C)) return false;
  // A lone sign is the start of a number being typed, so it counts as 0; an empty text does not
  // and is left to the callers.
  if (Text == L"+" || Text == L"-") {
    Value = 0;
    return true;
  }
  return !Text.empty() && TryStrToFloat(Text, Value);
}

String GroupNumberTextKv(const String& Text) {
  using namespace DBNumberEditKv;
  const Char D = FormatSettings.DecimalSeparator, T = FormatSettings.ThousandSeparator;
  size_t End = 0;
  while (End < Text.size() && Text[End] != D && !IsExponentMark(Text[End])) ++End;
  size_t Start = End > 0 && (Text[0] == L'+' || Text[0] == L'-') ? 1 : 0;
  String Integral = Text.substr(Start, End - Start);
  String Grouped;
  for (size_t I = 0; I < Integral.size(); ++I) {
    // A separator goes in where the digits left are a multiple of three. "-1234567.5" has seven,
    // so it is put before the second and the fifth: "-1,234,567.5". Separators already in the text
    // would be counted as digits, hence the callers normalise first.
    if (I > 0 && (Integral.size() - I) % 3 == 0) Grouped += T;
    Grouped += Integral[I];
  }
  return Text.substr(0, Start) + Grouped + Text.substr(End);
}

String NumberEditFormatKv(const String& DisplayFormat, bool Currency) {
  if (DisplayFormat.empty()) {
    if (!Currency) return String();
    return L",#." + String(size_t(FormatSettings.CurrencyDecimals), L'0');
  }
  String R;
  Char Quote = 0;
  bool AfterExponent = false, AfterExponentSign = false;
  Integer DroppedExponentZeros = 0;
  for (Char C : DisplayFormat) {
    // A quoted literal is skipped whole, so a ";" inside it does not end the format.
    if (Quote) {
      if (C == Quote) Quote = 0;
      continue;
    }
    if (C == L'"' || C == L'\'') {
      Quote = C;
      continue;
    }
    // Only the first section is used: the format "$",0.00;(0.00) gives ,0.00 for editing.
    if (C == L';') break;
    if (DBNumberEditKv::IsExponentMark(C)) {
      AfterExponent = true;
      continue;
    }
    if (AfterExponent) {
      AfterExponent = false;
      if (C == L'+') {
        AfterExponentSign = true;
        continue;
      }
    }
    if (AfterExponentSign) {
      AfterExponentSign = false;
      // The exponent's first digit place goes; the fifth such place ends the format.
      if (C == L'0') {
        if (++DroppedExponentZeros == 5) break;
        continue;
      }
    }
    if (C == L'#' || C == L',' || C == L'.' || C == L'0') R += C;
  }
  return R;
}

String NumberDisplayTextKv(const Variant& Value, const String& DisplayFormat, bool Currency) {
  // A null shows as nothing, which keeps it apart from a real 0.
  if (VarIsNull(Value) || VarIsEmpty(Value)) return String();
  const Extended V = Value.AsDouble();
  if (!DisplayFormat.empty()) return FormatFloat(DisplayFormat, V);
  if (Currency) {
    // The 64-bit currency holds about ±9.22e14: larger amounts keep the currency decimals as a float.
    ::Currency C;
    if (std::fabs(V) < 9.2e14L && TryFloatToCurr(V, C))
      return CurrToStrF(C, ffCurrency, FormatSettings.CurrencyDecimals);
    return FloatToStrF(V, ffCurrency, 18, FormatSettings.CurrencyDecimals);
  }
  return FloatToStr(V);
}

Extended CheckNumberValueKv(Extended X, Extended Min, Extended Max, Integer DecimalPlaces) {
  // Equal limits, 0 and 0 among them, mean no limits at all.
  if (Min < Max) {
    if (X < Min) X = Min;
    else if (X > Max) X = Max;
  } else if (Min > Max) {
    // With Min above Max, a 0 stands for the limit not set: Min 5 and Max 0 raise 3 to 5, while
    // Min 0 and Max -5 lower 3 to -5. If neither is 0, X is not limited.
    if (Max == 0) X = std::max(X, Min);
    else if (Min == 0) X = std::min(X, Max);
  }
  // nearbyint follows the current rounding mode, by default halves to even, so 2.5 becomes 2.
  if (DecimalPlaces == 0) return std::nearbyint(X);
  if (DecimalPlaces >= 1 && DecimalPlaces <= 37) {
    Extended P = 1;
    for (Integer I = 0; I < DecimalPlaces; ++I) P *= 10;
    // At 2 places 1.237 is scaled to 123.7, rounded to 124 and scaled back to 1.24. Places below 0
    // or above 37 leave X unrounded.
    return std::nearbyint(X * P) / P;
  }
  return X;
}

Integer NumberEditIntegerDigitsKv(Integer DecimalPlaces) {
  // 17 significant digits between the two parts. The places count up to 15 only: the limit
  // stops every digit, so at 2 a one-digit number can still take its decimals.
  return 17 - std::clamp(DecimalPlaces, 0, 15);
}

// ---- The edit ---------------------------------------------------------------------------------

TCustomDBNumberEditKv::TCustomDBNumberEditKv(TComponent* AOwner) : TCustomDBEditKv(AOwner) {
  // A new control's name would otherwise be set as its text, and a name is no number.
  FControlStyle >> csSetCaption;
  // The base made its main button before this class was there to choose it.
  TEditButtonKv* DropDownButton = CreateEditButton();
  DropDownButton->SetOnChanged({this, &TCustomDBNumberEditKv::EditButtonsChanged});
  DropDownButton->SetOnRefComponentChanged({this, &TCustomDBNumberEditKv::EditButtonImagesChanged});
  FEditButton.reset(DropDownButton);
  UpdateEditButtonsBox();
  SetMaxLength(0);
  FDecimalPlaces = 2;
  FIncrement = 1;
  FValue = Null;
  // Comes last, because it builds FEditFormat and the text from the fields set above.
  DataChanged();
}

TCustomDBNumberEditKv::~TCustomDBNumberEditKv() = default;

TEditButtonKv* TCustomDBNumberEditKv::CreateEditButton() {
  return new TDropDownEditButtonKv(static_cast<TWinControl*>(this));
}

TAlignment TCustomDBNumberEditKv::DefaultAlignment() {
  if (TField* Field = GetField()) return Field->GetAlignment();
  return taRightJustify;
}

Extended TCustomDBNumberEditKv::CheckValue(Extended X) {
  return CheckNumberValueKv(X, FMinValue, FMaxValue, FDecimalPlaces);
}

// ---- Properties -------------------------------------------------------------------------------

void TCustomDBNumberEditKv::SetDecimalPlaces(Integer Value) {
  FDecimalPlaces = Value;
  DataChanged();
  Invalidate();
}

String TCustomDBNumberEditKv::GetDisplayFormat() {
  // The assigned mark tells a format set to empty from one never set; only the latter falls back
  // to the field. With no field the casts give null and the result is empty.
  if (FAssignedValues.Contains(nevDisplayFormatKv)) return FDisplayFormat;
  TField* Field = GetField();
  if (auto* F = dynamic_cast<TNumericField*>(Field)) return F->GetDisplayFormat();
  if (auto* F = dynamic_cast<TDateTimeField*>(Field)) return F->GetDisplayFormat();
  if (auto* F = dynamic_cast<TSQLTimeStampField*>(Field)) return F->GetDisplayFormat();
  if (auto* F = dynamic_cast<TAggregateField*>(Field)) return F->GetDisplayFormat();
  return String();
}

void TCustomDBNumberEditKv::SetDisplayFormat(const String& Value) {
  if (FAssignedValues.Contains(nevDisplayFormatKv) && Value == FDisplayFormat) return;
  FDisplayFormat = Value;
  // Marked before DataChanged, which reads the format back through GetDisplayFormat and would
  // otherwise get the field's.
  FAssignedValues << nevDisplayFormatKv;
  Invalidate();
  DataChanged();
}

bool TCustomDBNumberEditKv::GetCurrency() {
  if (FAssignedValues.Contains(nevCurrencyKv)) return FCurrency;
  TField* Field = GetField();
  if (auto* F = dynamic_cast<TFloatField*>(Field)) return F->GetCurrency();
  if (auto* F = dynamic_cast<TBCDField*>(Field)) return F->GetCurrency();
  if (auto* F = dynamic_cast<TFMTBCDField*>(Field)) return F->GetCurrency();
  if (auto* F = dynamic_cast<TAggregateField*>(Field)) return F->GetCurrency();
  return false;
}

void TCustomDBNumberEditKv::SetCurrency(bool Value) {
  if (FAssignedValues.Contains(nevCurrencyKv) && Value == FCurrency) return;
  FCurrency = Value;
  FAssignedValues << nevCurrencyKv;
  Invalidate();
  DataChanged();
}

Extended TCustomDBNumberEditKv::GetMaxValue() {
  if (FAssignedValues.Contains(nevMaxValueKv)) return FMaxValue;
  TField* Field = GetField();
  if (auto* F = dynamic_cast<TIntegerField*>(Field)) return F->GetMaxValue();
  if (auto* F = dynamic_cast<TBCDField*>(Field)) return F->GetMaxValue().ToDouble();
  if (auto* F = dynamic_cast<TFloatField*>(Field)) return F->GetMaxValue();
  return 0;
}

void TCustomDBNumberEditKv::SetMaxValue(Extended Value) {
  if (FAssignedValues.Contains(nevMaxValueKv) && Value == FMaxValue) return;
  FMaxValue = Value;
  if (DataIndepended() && !GetComponentState().Contains(csLoading)) UpdateData();
  FAssignedValues << nevMaxValueKv;
}

Extended TCustomDBNumberEditKv::GetMinValue() {
  if (FAssignedValues.Contains(nevMinValueKv)) return FMinValue;
  TField* Field = GetField();
  if (auto* F = dynamic_cast<TIntegerField*>(Field)) return F->GetMinValue();
  if (auto* F = dynamic_cast<TBCDField*>(Field)) return F->GetMinValue().ToDouble();
  if (auto* F = dynamic_cast<TFloatField*>(Field)) return F->GetMinValue();
  return 0;
}

void TCustomDBNumberEditKv::SetMinValue(Extended Value) {
  if (FAssignedValues.Contains(nevMinValueKv) && Value == FMinValue) return;
  FMinValue = Value;
  if (DataIndepended() && !GetComponentState().Contains(csLoading)) UpdateData();
  FAssignedValues << nevMinValueKv;
}

String TCustomDBNumberEditKv::GetDisplayText() {
  String Text;
  GetDisplayText(Text);
  return Text;
}

void TCustomDBNumberEditKv::GetDisplayText(String& Text) {
  Text = NumberDisplayTextKv(FValue, GetDisplayFormat(), GetCurrency());
}

void TCustomDBNumberEditKv::SetPopupCalculatorClass(TWinControlClass Value) {
  if (Value == FPopupCalculatorClass) return;
  FPopupCalculatorClass = Value;
  if (FDropDownCalculator) {
    // Closed first, while the old calculator still exists, since CloseUp works on it.
    if (FCalculatorVisible) CloseUp(false);
    TWinControl* Old = FDropDownCalculator;
    // Cleared before the delete, so nothing called during destruction finds the dying calculator
    // here.
    FDropDownCalculator = nullptr;
    delete Old;
  }
}

// ---- Value and text ---------------------------------------------------------------------------

void TCustomDBNumberEditKv::WriteText(const String& Text) {
  // While the flag is set Change does not parse the text, so FValue keeps the exact number instead
  // of what its rounded text would read back as. A nested write is dropped.
  if (FOwnTextSetting) return;
  FOwnTextSetting = true;
  try {
    TCustomDBEditKv::InternalSetText(Text);
  } catch (...) {
    // Left set after a throw, the flag would stop later writes and the parsing of typed text.
    FOwnTextSetting = false;
    throw;
  }
  FOwnTextSetting = false;
}

void TCustomDBNumberEditKv::Reformat(const String& Text) {
  String R = Text;
  if (!R.empty() && R != L"-") {
    R = NormalizeNumberTextKv(R);
    if (FEditFormat.find(L',') != String::npos) R = GroupNumberTextKv(R);
  }
  const String Current = GetEditText();
  if (R == Current) return;
  const Integer SelStart = GetSelStart();
  WriteText(R);
  if (FFocused && !GetComponentState().Contains(csDesigning)) {
    // Keeps the caret's distance from the end: "1234" with the caret at 4 becomes "1,234" with it
    // at 5. SelStart is taken before the write, which may move the caret.
    Integer Caret = SelStart + Integer(R.size()) - Integer(Current.size());
    SetSelStart(std::max(0, std::min(Caret, Integer(R.size()))));
    SetSelLength(0);
  }
}

void TCustomDBNumberEditKv::DataChanged() {
  FEditFormat = NumberEditFormatKv(GetDisplayFormat(), GetCurrency());
  TField* Field = GetField();
  if (Field) {
    Variant Value = Null;
    bool Handled = false;
    DoEvent(FOnGetFieldData, this, Value, Handled);
    // A handler that sets Handled supplies the value itself; the field's alignment is then not
    // taken over either.
    if (!Handled) {
      if (!IsAlignmentStored() && Field->GetAlignment() != FAlignment) {
        FAlignment = Field->GetAlignment();
        // Alignment is a window style, set in CreateParams, so an existing window has to be made
        // again.
        if (HandleAllocated()) RecreateWnd();
      }
      Value = Field->GetValue();
    }
    InternalSetValue(Value);
  } else {
    // A bound edit without a field shows empty; only an unbound one has a value of its own in the
    // link.
    InternalSetValue(DataIndepended() ? FDataLink->DataIndependentValue : Variant(Null));
  }
  UpdateReadOnlyState();
  SetModified(false);
}

void TCustomDBNumberEditKv::InternalSetValue(const Variant& AValue) {
  if (VarIsNull(AValue) || VarIsEmpty(AValue)) {
    FValue = Null;
    WriteText(String());
    return;
  }
  FValue = Variant(AValue.AsDouble());
  FDataLink->Modified();
  // The editable text leaves out literals that could not be parsed back. With the format "$",0.00
  // the value 1234.5 shows as $1,234.50, but as 1,234.50 while the edit is focused and can be
  // changed.
  if (FFocused && FDataLink->GetCanModify()) {
    String Text = FormatFloat(FEditFormat, Extended(FValue.AsDouble()));
    if (!Text.empty() && Text != L"-") {
      Text = NormalizeNumberTextKv(Text);
      if (FEditFormat.find(L',') != String::npos) Text = GroupNumberTextKv(Text);
    }
    WriteText(Text);
  } else {
    WriteText(GetDisplayText());
  }
}

void TCustomDBNumberEditKv::InternalSetText(const String& AText) {
  if (AText.empty()) {
    InternalSetValue(Null);
    return;
  }
  // A form's stored text is the writer's display text, and its stored value follows it.
  if (GetComponentState().Contains(csLoading)) {
    InternalSetValue(Variant(Double(StrToFloat(NormalizeNumberTextKv(AText)))));
    return;
  }
  Extended Number = 0;
  // The strict reader comes first. Text it refuses gets the lenient one, whose result must show as
  // exactly the same text, so "12abc" is refused although its digits read as 12.
  if (!DBNumberEditKv::ReadWrittenNumber(AText, Number)) {
    // The edit's own display text (a currency or a display format) reads back as its number; a
    // negative amount may be shown in brackets, which the normalisation drops with its sign.
    auto Shows = [this, &AText](Extended X) {
      return NumberDisplayTextKv(Variant(Double(X)), GetDisplayFormat(), GetCurrency()) == AText;
    };
    auto Refuse = [this, &AText] {
      throw EConvertError(L"'" + AText + L"' is not a valid floating point value for " + EditedName());
    };
    if (!ParseNumberTextKv(NormalizeNumberTextKv(AText), Number)) Refuse();
    if (!Shows(Number)) {
      // With a format that brackets negatives, "($5.00)" normalises to 5, which shows as "$5.00";
      // -5 shows as the given text, so the sign is put back.
      if (!Shows(-Number)) Refuse();
      Number = -Number;
    }
  }
  InternalSetValue(Variant(Double(Number)));
}

void TCustomDBNumberEditKv::InternalUpdatePostData() { FDataLink->SetValue(FValue); }

void TCustomDBNumberEditKv::Change() {
  if (!FInternalTextSetting && !FOwnTextSetting && !GetComponentState().Contains(csDestroying)) {
    Reformat(GetEditText());
    const String Text = NormalizeNumberTextKv(GetEditText());
    Extended Number = 0;
    if (Text.empty()) {
      FValue = Null;
      if (!GetEditText().empty()) WriteText(String());
    } else if (ParseNumberTextKv(Text, Number)) {
      // The value is limited but the typed text stays: with limits 0 and 100, "150" stays in the
      // window while FValue is 100. A text that cannot be parsed leaves the last good value.
      FValue = Variant(Double(CheckValue(Number)));
    }
  }
  inherited::Change();
}

void TCustomDBNumberEditKv::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.Style &= ~DWORD(ES_LEFT | ES_RIGHT | ES_CENTER);
  TAlignment A = GetAlignment();
  if (UseRightToLeftAlignment() && A != taCenter) A = A == taLeftJustify ? taRightJustify : taLeftJustify;
  Params.Style |= A == taRightJustify ? ES_RIGHT : A == taCenter ? ES_CENTER : ES_LEFT;
}

// ---- Typing and stepping ----------------------------------------------------------------------

bool TCustomDBNumberEditKv::IsValidChar(Char InputChar) {
  const Char D = FormatSettings.DecimalSeparator;
  // Only what a number is written with: anything else (a letter, a spacing modifier such as
  // U+02C9) the normalisation drops, so it would pass as an empty candidate and stay in the window.
  const Char A = KvLibManager()->GetAltDecimalSeparator();
  if (!DBNumberEditKv::IsDigit(InputChar) && !DBNumberEditKv::IsExponentMark(InputChar) && InputChar != L'+' &&
      InputChar != L'-' && InputChar != D && InputChar != FormatSettings.ThousandSeparator && (A == 0 || InputChar != A))
    return false;
  const String Text = GetEditText();
  const Integer SelStart = std::max(0, std::min(GetSelStart(), Integer(Text.size())));
  const Integer SelLength = std::max(0, std::min(GetSelLength(), Integer(Text.size()) - SelStart));
  // With a selection the digit replaces something, so the count need not grow and the limit is not
  // applied. At 2 places fifteen integer digits are accepted and the next digit is refused.
  if (SelLength == 0 && DBNumberEditKv::IsDigit(InputChar)) {
    const Integer Limit = NumberEditIntegerDigitsKv(FDecimalPlaces);
    Integer Digits = 0;
    for (Char C : Text) {
      if (C == D) break;
      if (DBNumberEditKv::IsDigit(C)) ++Digits;
    }
    if (Digits >= Limit) return false;
  }
  if (InputChar == D && FDecimalPlaces <= 0) return false;
  const String Candidate =
      NormalizeNumberTextKv(Text.substr(0, size_t(SelStart)) + InputChar + Text.substr(size_t(SelStart + SelLength)));
  if (size_t Sep = Candidate.find(D); Sep != String::npos && FDecimalPlaces >= 0) {
    size_t End = Sep + 1;
    while (End < Candidate.size() && !DBNumberEditKv::IsExponentMark(Candidate[End])) ++End;
    // Exponent digits do not count as decimals. At 2 places "1.23" takes no further decimal.
    if (Integer(End - Sep - 1) > FDecimalPlaces) return false;
  }
  if (Candidate.empty()) return true;
  Extended Number = 0;
  if (!ParseNumberTextKv(Candidate, Number)) return false;
  // With limits 0 and 100 a lone "-" still passes, as it parses to 0, but "-5" does not. A number
  // above the maximum is let through, and Change limits the value.
  if (Number < 0 && FMinValue >= 0 && FMaxValue > 0) return false;
  return true;
}

void TCustomDBNumberEditKv::KeyPress(Char& Key) {
  if (FCalculatorVisible && (Key == VK_RETURN || Key == VK_ESCAPE)) {
    CloseUp(Key == VK_RETURN);
    Key = 0;
    return;
  }
  const Char T = FormatSettings.ThousandSeparator;
  if (Key == VK_BACK && GetSelLength() == 0) {
    const String Text = GetEditText();
    const Integer Caret = GetSelStart();
    // Deleting the separator would be undone by the regrouping in Change, so Backspace only steps
    // over it: in "1,234" the caret goes from 2 to 1 and the text stays.
    if (Caret > 0 && Caret <= Integer(Text.size()) && Text[size_t(Caret - 1)] == T) {
      SetSelStart(Caret - 1);
      Key = 0;
      return;
    }
  }
  inherited::KeyPress(Key);
  // Either key gives the locale's decimal separator. The test comes after, so it sees the final
  // character; control characters below 32 skip it.
  if (Key == L',' || Key == L'.') Key = FormatSettings.DecimalSeparator;
  if (Key >= 32 && !IsValidChar(Key)) {
    Key = 0;
    return;
  }
  if (Key == VK_ESCAPE) {
    Reset();
    Key = 0;
  }
}

void TCustomDBNumberEditKv::KeyDown(Word& Key, TShiftState Shift) {
  // The drop-down button is hidden by default, and the base passes hidden buttons by: their
  // shortcut opens the calculator here.
  if (!FInplaceMode && FEditButton && !FEditButton->GetVisible() && ShortCut(Key, Shift) == FEditButton->GetShortCut() &&
      FEditButton->GetEnabled() && CanDropDown()) {
    if (FCalculatorVisible) {
      CloseUp(true);
    } else {
      bool Handled = false;
      EditButtonDropDown(FEditButton.get(), nullptr, Handled);
    }
    Key = 0;
    return;
  }
  inherited::KeyDown(Key, Shift);
  if (Key == 0) return;
  if ((Key == VK_UP || Key == VK_DOWN) && !FReadOnly) {
    IncrementValue(Key == VK_UP);
    Key = 0;
  }
}

void TCustomDBNumberEditKv::IncrementValue(bool IsIncrease) {
  if (FIncrement == 0 || !EditCanModify()) return;
  // From an empty edit either direction gives Increment itself.
  Extended Next = VarIsNull(FValue) ? FIncrement
                                    : Extended(FValue.AsDouble()) + (IsIncrease ? FIncrement : -FIncrement);
  // The step ends at a limit: from 9, with Increment 3 and limits 0 and 10, the value becomes 10.
  InternalSetValue(Variant(Double(CheckValue(Next))));
  if (FFocused) SelectAll();
}

bool TCustomDBNumberEditKv::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  // The open calculator is asked first, then the base; stepping the value comes last and only when
  // Shift is empty.
  if (FCalculatorVisible && FDropDownCalculator) {
    if (FDropDownCalculator->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WheelDelta), MAKELPARAM(MousePos.X, MousePos.Y)))
      return true;
  }
  if (inherited::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (!Shift.Empty() || FReadOnly || !FDataLink->Edit()) return false;
  IncrementValue(WheelDelta > 0);
  return true;
}

void TCustomDBNumberEditKv::DefaultEditButtonDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                                  bool& Handled, bool, bool TopButton) {
  TEditButtonStyleKv Style = EditButton->GetStyle();
  if (Style == ebsUpDownKv || Style == ebsAltUpDownKv) {
    if (!FReadOnly && FDataLink->Edit()) IncrementValue(TopButton);
    Handled = true;
    return;
  }
  if (FCalculatorVisible) return;
  EditButtonDropDown(EditButton, EditButtonControl, Handled);
  FNoClickCloseUp = true;
}

// ---- Clipboard and focus ----------------------------------------------------------------------

void TCustomDBNumberEditKv::WMPasteNumber(TMessage&) {
  if (!EditCanModify()) return;
  const String Old = GetEditText();
  try {
    // Currency signs and grouping are dropped, so "$1,234.50" is read as 1234.5. A text with no
    // digits makes StrToFloat throw, which puts the old text back.
    Extended Number = StrToFloat(NormalizeNumberTextKv(Clipboard()->GetAsText()));
    InternalSetValue(Variant(Double(CheckValue(Number))));
    Change();
  } catch (const Exception&) {
    // A clipboard text that is no number changes nothing.
    WriteText(Old);
    SelectAll();
    if (CanFocus()) SetFocus();
  }
}

void TCustomDBNumberEditKv::WMKillFocusNumber(TMessage& Message) {
  if (FCalculatorVisible && FDropDownCalculator) {
    HWND To = HWND(Message.WParam);
    HWND Calc = FDropDownCalculator->HandleAllocated() ? FDropDownCalculator->GetHandle() : nullptr;
    // Focus moving into the calculator keeps it open; anywhere else closes it without taking its
    // value.
    if (!Calc || (To != Calc && !IsChild(Calc, To))) CloseUp(false);
  }
  inherited::Dispatch(&Message);
}

void TCustomDBNumberEditKv::CMCancelModeNumber(TCMCancelMode& Message) {
  CMCancelMode(Message);
  if (!FCalculatorVisible || !FDropDownCalculator) return;
  TControl* Sender = Message.Sender;
  // A click on the edit, the calculator or a direct child of either does not close it. A missing
  // Sender does.
  if (Sender == this || (Sender && Sender->GetParent() == this) || Sender == FDropDownCalculator ||
      (Sender && Sender->GetParent() == FDropDownCalculator))
    return;
  CloseUp(false);
}

void TCustomDBNumberEditKv::WndProc(TMessage& Message) {
  if (FCalculatorVisible && FDropDownCalculator && FDropDownCalculator->HandleAllocated() &&
      (Message.Msg == WM_KEYDOWN || Message.Msg == WM_CHAR || Message.Msg == WM_SYSKEYDOWN)) {
    const WPARAM Key = Message.WParam;
    // The edit may keep the focus while the calculator is open, so these keys are passed on to it.
    // Escape, 27, is not among them and goes the usual way to KeyPress, which closes the
    // calculator.
    if (Key == VK_BACK || Key == VK_RETURN || (Key >= 32 && Key <= 126)) {
      HWND Target = FDropDownCalculator->GetHandle();
      if (auto* Form = dynamic_cast<TCustomForm*>(FDropDownCalculator))
        if (TWinControl* Active = Form->GetActiveControl(); Active && Active->HandleAllocated())
          Target = Active->GetHandle();
      Message.Result = SendMessageW(Target, Message.Msg, Message.WParam, Message.LParam);
      return;
    }
  }
  if (FCalculatorVisible && Message.Msg == CM_WANTSPECIALKEY &&
      (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
    // Claims both keys, so that the form does not use them for its default or cancel button.
    Message.Result = 1;
    return;
  }
  inherited::WndProc(Message);
}

void TCustomDBNumberEditKv::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDropDownCalculator) {
    // When the calculator is freed elsewhere, the pointer must not outlive it.
    FDropDownCalculator = nullptr;
    FCalculatorVisible = false;
  }
}

// ---- The calculator ---------------------------------------------------------------------------

TWinControl* TCustomDBNumberEditKv::GetDropDownCalculator() {
  if (FDropDownCalculator) return FDropDownCalculator;
  // The class set on the edit wins, then the library-wide one, then the built-in form.
  TWinControlClass Class = FPopupCalculatorClass;
  if (!Class) Class = KvLibManager()->GetPopupCalculatorClass();
  if (!Class) {
    // The keypad's resource names classes the editors' start registers.
    NeedDBCtrlsKvStartup(L"The number edit's calculator");
    Class = TPopupCalculatorFormKv::StaticClass();
  }
  // Held here until AfterConstruction has run, so a throw there frees it instead of leaving a
  // half-made calculator in the field.
  std::unique_ptr<TWinControl> Made(Class.Create(this));
  Made->AfterConstruction();
  FDropDownCalculator = Made.release();
  FDropDownCalculator->FreeNotification(this);
  return FDropDownCalculator;
}

IPopupCalculatorKv* TCustomDBNumberEditKv::Calculator() {
  auto* Intf = dynamic_cast<IPopupCalculatorKv*>(GetDropDownCalculator());
  if (!Intf) throw EInvalidCast(L"The popup calculator class does not serve IPopupCalculatorKv");
  return Intf;
}

void TCustomDBNumberEditKv::DropDown() {
  if (FCalculatorVisible) return;
  if (!Fire(this, FOnDropDown, this)) return;
  IPopupCalculatorKv* Calc = Calculator();
  FDropDownCalculator->HandleNeeded();
  Calc->SetValue(VarIsNull(FValue) ? Variant(0.0) : FValue);
  Calc->SetFlat(GetFlat());
  TCanvas* Canvas = GetEditCanvas();
  Canvas->SetFont(TControl::GetFont());
  TEXTMETRICW Metrics{};
  GetTextMetricsW(Canvas->GetHandle(), &Metrics);
  Calc->SetTextHeight(Variant(Integer(Metrics.tmHeight + Metrics.tmExternalLeading)));
  TPoint Pos;
  AdjustPopupBoundsForControl(this, FDropDownCalculator, UseRightToLeftAlignment() ? 1 : 0, Pos);
  Calc->Show(Pos, {this, &TCustomDBNumberEditKv::CalculatorClosed});
  // Set only after Show has returned, so a throw before this leaves the calculator counted as
  // closed.
  FCalculatorVisible = true;
  FDroppedDown = true;
  if (HandleAllocated()) {
    HideCaret(GetHandle());
    SetSelLength(0);
  }
  FIgnoreNextDropDown = false;
}

void TCustomDBNumberEditKv::CalculatorClosed(TObject*, bool Accept) {
  if ((IsMouseButtonDown(mbLeft) || IsMouseButtonDown(mbRight) || IsMouseButtonDown(mbMiddle))) {
    POINT P;
    GetCursorPos(&P);
    // The press that closed the calculator may be on its own button; without the mark
    // EditButtonDropDown would open it again at once.
    if (FIgnoreMouseScreenRect.Contains(TPoint(P.x, P.y))) FIgnoreNextDropDown = true;
  }
  CloseUp(Accept);
}

void TCustomDBNumberEditKv::CloseUp(bool Accept) {
  if (!FCalculatorVisible) return;
  // Cleared first, since moving the focus or hiding the calculator below may lead back here, and
  // the test above then ends the second call.
  FCalculatorVisible = false;
  if (HWND Captured = GetCapture()) SendMessageW(Captured, WM_CANCELMODE, 0, 0);
  IPopupCalculatorKv* Calc = dynamic_cast<IPopupCalculatorKv*>(FDropDownCalculator);
  if (FDropDownCalculator && FDropDownCalculator->HandleAllocated()) {
    HWND Focus = GetFocus(), Calculator = FDropDownCalculator->GetHandle();
    // Moved before Hide, and only if the calculator had the focus; otherwise hiding it would leave
    // Windows to choose the next window.
    if ((Focus == Calculator || ::GetParent(Focus) == Calculator) && CanFocus()) SetFocus();
  }
  if (Calc) Calc->Hide();
  if (HandleAllocated()) ShowCaret(GetHandle());
  FDroppedDown = false;
  inherited::CloseUp(Accept);
  if (HandleAllocated()) {
    TEditButtonControlKv* First = GetEditButtonControlByEditButton(FEditButton.get());
    PostMessageW(GetHandle(), DropDownCloseUpMarkerMsgKv(), WPARAM(First ? First->GetTag() : 0), 0);
  }
  if (Accept && Calc && !FReadOnly && FDataLink->Edit()) {
    Variant V = Calc->GetValue();
    // A result that is no number, such as a text, leaves the value alone.
    if (DBNumberEditKv::IsNumberVarType(VarType(V))) {
      InternalSetValue(Variant(Double(CheckValue(Extended(V.AsDouble())))));
      if (FFocused) SelectAll();
    }
  }
  if (!Fire(this, FOnCloseUp, this, Accept)) return;
  ClearDroppedDownButton();
}

void TCustomDBNumberEditKv::EditButtonDropDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                               bool& Handled) {
  if (!FCalculatorVisible && FIgnoreNextDropDown) {
    // The press on the button is what closed the calculator.
    FIgnoreNextDropDown = false;
    Handled = true;
    return;
  }
  // The control is null when the shortcut in KeyDown opened the calculator.
  if (EditButtonControl) EditButtonControl->SetAlwaysDown(true);
  inherited::EditButtonDropDown(EditButton, EditButtonControl, Handled);
  if (EditButtonControl) FIgnoreMouseScreenRect = ControlScreenRect(EditButtonControl);
  DropDown();
  // DropDown can return without opening, and the button must not be marked as dropped then.
  if (FCalculatorVisible) SetDroppedDownButton(EditButton, EditButtonControl);
  Handled = true;
}
