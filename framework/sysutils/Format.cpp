/*
 * Turns floats, currency, integers and booleans into text and back, and fills '%' templates. On
 * the way out a float or currency value first becomes a TDecimal, a string of decimal digits with
 * an exponent; the fixed, exponent, currency and picture layouts then round and arrange those
 * digits, so they share one rounding rule. On the way in, text passes through ParseFloat or
 * ParseInt, and around these stand variants that raise EConvertError, return a default or report
 * false. Overloads without a settings parameter read the global FormatSettings at the moment of
 * the call.
 */
#include "framework/sysutils/Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/sysutils/Strings.h"

// Gives the text of a Variant argument to Format. While it is null, a Variant argument raises
// EConvertError; the numeric types parse the returned text again, so it has to read as a number
// for them.
String (*FormatVariantArgHook)(const Variant& V) = nullptr;
// BoolToStr writes these two words and TryStrToBool compares against them, so changing one here
// keeps both directions in step.
const wchar_t* const DefaultTrueBoolStr = L"True";
const wchar_t* const DefaultFalseBoolStr = L"False";

namespace {

// ---- Decimal digits of a float ------------------------------------------------------------------

// A float as decimal digits: Value = 0.D1D2D3... * 10^Exp. Digits holds no trailing zeros and
// is empty for zero.
struct TDecimal {
  // Stays false for NaN and for zero, so a negative zero prints without a sign.
  bool Negative = false;
  bool Nan = false;
  bool Inf = false;
  // Position of the decimal point relative to the first digit: 123.45 is Digits "12345" with Exp
  // 3, and 0.05 is Digits "5" with Exp -1.
  Integer Exp = 0;
  std::string Digits;
};

// Enough digits that a value lying exactly on a rounding half shows as "5000...".
constexpr int ExactDigits = 30;
// Significant digits a float keeps when it is written out: a Double's worth.
constexpr int FloatPrecision = 15;

// Prints the magnitude in scientific notation with 30 significant digits and picks the digits out
// of that text. 1234.5 prints as "1.2345000...e+03", which gives Digits "12345" and Exp 4.
TDecimal ToDecimal(Extended V) {
  TDecimal D;
  if (std::isnan(V)) {
    D.Nan = true;
    return D;
  }
  D.Negative = std::signbit(V);
  if (std::isinf(V)) {
    D.Inf = true;
    return D;
  }
  if (V == 0) {
    D.Negative = false;
    return D;
  }
  char Buf[64];
  const Extended A = std::fabs(V);
  if (Extended(Double(A)) == A) {
    // A double's value (every stored float is one): the same correctly rounded digits as the
    // printf below, several times faster.
    std::to_chars_result R = std::to_chars(Buf, Buf + sizeof(Buf) - 1, Double(A), std::chars_format::scientific,
                                           ExactDigits - 1);
    *R.ptr = '\0';
  } else {
    // An Extended that a Double can't hold needs MinGW's own printf, because the Microsoft
    // runtime's one takes long double to be as wide as double.
    __mingw_snprintf(Buf, sizeof(Buf), "%.*Le", ExactDigits - 1, A);
  }
  // "d.ddddde+XX"
  char Digits[64];
  size_t N = 0;
  const char* P = Buf;
  for (; *P && *P != 'e'; ++P)
    if (*P >= '0' && *P <= '9') Digits[N++] = *P;
  // The printed exponent belongs to the form d.ddd while Exp belongs to 0.dddd, hence the added
  // one.
  D.Exp = (*P == 'e' ? std::atoi(P + 1) : 0) + 1;
  while (N > 0 && Digits[N - 1] == '0') --N;
  D.Digits.assign(Digits, N);
  return D;
}

// Keeps Count significant digits, rounding a half away from zero.
void RoundDigits(TDecimal& D, int Count) {
  if (D.Nan || D.Inf || D.Digits.empty()) return;
  if (Count >= int(D.Digits.size())) return;
  // The kept digits end before the first digit is even reached, so the value is under a tenth of
  // the last place shown: 0.001 at one decimal has Exp -2 and Count -1, and becomes zero.
  if (Count < 0) {
    D.Digits.clear();
    D.Exp = 0;
    return;
  }
  // The first dropped digit settles the rounding, since a half goes up whatever follows it. Count
  // may be 0 here: 0.05 at one decimal drops its '5', and the carry below makes it 0.1.
  bool Up = D.Digits[size_t(Count)] >= '5';
  D.Digits.resize(size_t(Count));
  if (Up) {
    int I = Count - 1;
    while (I >= 0 && D.Digits[size_t(I)] == '9') D.Digits[size_t(I--)] = '0';
    // The carry ran off the front because the kept digits were nines: 9.96 to two digits turns
    // "99" into "00", then "100" with Exp 2, and the trailing zeros go below, leaving 10.
    if (I < 0) {
      D.Digits.insert(D.Digits.begin(), '1');
      D.Exp++;
    } else {
      D.Digits[size_t(I)]++;
    }
  }
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
  // Zero has one form, no digits and Exp 0; callers test Digits.empty() after rounding to decide
  // about the sign.
  if (D.Digits.empty()) D.Exp = 0;
}

// Works on the raw integer, which counts ten-thousandths, so no float rounding comes in. 12.5 has
// Raw 125000: six digits less four gives Exp 2, and Digits is "125".
TDecimal CurrToDecimal(Currency C) {
  TDecimal D;
  Int64 Raw = C.Raw();
  D.Negative = Raw < 0;
  // Negating in unsigned arithmetic also covers the lowest Int64, whose magnitude has no signed
  // form.
  UInt64 U = D.Negative ? UInt64(0) - UInt64(Raw) : UInt64(Raw);
  if (U == 0) {
    D.Negative = false;
    return D;
  }
  std::string S = std::to_string(U);
  D.Exp = Integer(S.size()) - 4;
  D.Digits = S;
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
  return D;
}

// Indexes outside the stored digits read as '0'. The layouts rely on this for trimmed trailing
// zeros and, with negative indexes, for the zeros between the point and the first digit.
Char DigitAt(const TDecimal& D, int I) { return I >= 0 && I < int(D.Digits.size()) ? Char(D.Digits[size_t(I)]) : L'0'; }

// Cuts at the decimal point without rounding, so the callers run RoundDigits first. A value below
// one gives "0".
String IntegerDigits(const TDecimal& D) {
  String R;
  for (int I = 0; I < D.Exp; ++I) R += DigitAt(D, I);
  return R.empty() ? String(L"0") : R;
}

// The first decimal sits at index Exp: for 0.05, with Exp -1, two decimals read indexes -1 and 0
// and give "05".
String FractionDigits(const TDecimal& D, int Count) {
  String R;
  for (int I = 0; I < Count; ++I) R += DigitAt(D, D.Exp + I);
  return R;
}

// Expects bare digits without a sign, since the groups are counted from the right end: 1234567 has
// seven characters, so separators go in before indexes 1 and 4. A separator of #0 switches
// grouping off.
String AddThousands(const String& IntPart, Char Sep) {
  if (Sep == L'\0') return IntPart;
  String R;
  int N = Length(IntPart);
  for (int I = 0; I < N; ++I) {
    if (I > 0 && (N - I) % 3 == 0) R += Sep;
    R += IntPart[size_t(I)];
  }
  return R;
}

// MinDigits pads the digits and doesn't count the sign: 5 with AlwaysSign and three digits gives
// "+005".
String ExponentText(Integer E, bool AlwaysSign, int MinDigits) {
  String R;
  if (E < 0) R += L'-';
  else if (AlwaysSign) R += L'+';
  String N = std::to_wstring(E < 0 ? -E : E);
  if (Length(N) < MinDigits) N.insert(0, size_t(MinDigits - Length(N)), L'0');
  return R + N;
}

String SpecialText(const TDecimal& D) {
  if (D.Nan) return L"NAN";
  return D.Negative ? L"-INF" : L"INF";
}

// "d.dddE+XX" with all Precision digits kept (ffExponent).
String ExponentForm(const TDecimal& D, int Precision, int ExpDigits, Char DecSep, bool AlwaysSign, bool TrimZeros) {
  String M;
  M += DigitAt(D, 0);
  String Frac;
  for (int I = 1; I < Precision; ++I) Frac += DigitAt(D, I);
  if (TrimZeros)
    while (!Frac.empty() && Frac.back() == L'0') Frac.pop_back();
  if (!Frac.empty()) M += DecSep + Frac;
  // Exp counts from 0.ddd, so the d.ddd form written here shows one less. Zero has no meaningful
  // exponent and shows 0.
  return M + L'E' + ExponentText(D.Digits.empty() ? 0 : D.Exp - 1, AlwaysSign, ExpDigits);
}

// Number is the magnitude without a sign; for a negative value the pattern alone places the minus
// or the parentheses. Codes outside the listed ones fall back to the symbol directly before the
// number, in parentheses when negative.
String CurrencyForm(const String& Number, bool Negative, const TFormatSettings& FS) {
  const String& C = FS.CurrencyString;
  if (!Negative) {
    switch (FS.CurrencyFormat) {
      case 1: return Number + C;
      case 2: return C + L' ' + Number;
      case 3: return Number + L' ' + C;
      default: return C + Number;
    }
  }
  switch (FS.NegCurrFormat) {
    case 1: return L'-' + C + Number;
    case 2: return C + L'-' + Number;
    case 3: return C + Number + L'-';
    case 4: return L'(' + Number + C + L')';
    case 5: return L'-' + Number + C;
    case 6: return Number + L'-' + C;
    case 7: return Number + C + L'-';
    case 8: return L'-' + Number + L' ' + C;
    case 9: return L'-' + C + L' ' + Number;
    case 10: return Number + L' ' + C + L'-';
    case 11: return C + L' ' + Number + L'-';
    case 12: return C + L' ' + L'-' + Number;
    case 13: return Number + L'-' + L' ' + C;
    case 14: return L'(' + C + L' ' + Number + L')';
    case 15: return L'(' + Number + L' ' + C + L')';
    default: return L'(' + C + Number + L')';
  }
}

// The body of FloatToStrF and CurrToStrF once the value is in decimal digits.
String DecimalToText(TDecimal D, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& FS,
                     bool IsCurrency) {
  if (D.Nan || D.Inf) return SpecialText(D);
  Precision = std::clamp(Precision, 2, 18);
  // A Currency is a 64-bit integer underneath, with at most 19 digits, so this limit rounds none
  // of them away.
  if (IsCurrency && Format != ffExponent) Precision = 19;
  switch (Format) {
    case ffExponent: {
      // In this format Digits is the least number of exponent digits, not a number of decimals.
      Digits = std::clamp(Digits, 0, 4);
      RoundDigits(D, Precision);
      String S = ExponentForm(D, Precision, Digits, FS.DecimalSeparator, true, false);
      return (D.Negative && !D.Digits.empty() ? L"-" : L"") + S;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      Digits = std::clamp(Digits, 0, 18);
      // With more integer digits than Precision, fixed notation would have to fill up with made-up
      // zeros, so the value goes out in general form, without grouping or currency symbol: 1E15
      // has Exp 16, above 15, and prints as "1E15".
      if (D.Exp > Precision) return DecimalToText(D, ffGeneral, Precision, 0, FS, IsCurrency);
      // Exp digits stand before the point and Digits after it, so their sum is the number to keep:
      // 1234.567 with two decimals keeps 4 + 2 digits, "123457", and ffNumber shows 1,234.57. If
      // Precision is the smaller, the remaining decimals show as zeros.
      RoundDigits(D, std::min(Precision, D.Exp + Digits));
      String Int = IntegerDigits(D);
      if (Format != ffFixed) Int = AddThousands(Int, FS.ThousandSeparator);
      String Num = Int;
      if (Digits > 0) Num += FS.DecimalSeparator + FractionDigits(D, Digits);
      bool Neg = D.Negative && !D.Digits.empty();  // no sign on a value that rounded to zero
      if (Format == ffCurrency) return CurrencyForm(Num, Neg, FS);
      return (Neg ? L"-" : L"") + Num;
    }
    default: {  // ffGeneral
      Digits = std::clamp(Digits, 0, 4);
      RoundDigits(D, IsCurrency ? 19 : Precision);
      if (D.Digits.empty()) return L"0";
      String S;
      // Small values stay in plain notation down to 0.0001, which has Exp -3; 0.00001 has Exp -4
      // and becomes "1E-5".
      if (D.Exp > Precision || D.Exp < -3) {
        S = ExponentForm(D, int(D.Digits.size()), Digits, FS.DecimalSeparator, false, true);
      } else {
        S = IntegerDigits(D);
        // The digits left after the point, including zeros in front: 0.05 has one digit and Exp
        // -1, so two decimals are written.
        int FracCount = int(D.Digits.size()) - D.Exp;
        if (FracCount > 0) S += FS.DecimalSeparator + FractionDigits(D, FracCount);
      }
      return (D.Negative ? L"-" : L"") + S;
    }
  }
}

// ---- FormatFloat ------------------------------------------------------------------------------

// The sections of a picture format: positive;negative;zero. Quotes protect ';'.
std::vector<String> SplitSections(const String& Fmt) {
  // Starts with one empty section, so callers can index the first one even for an empty format.
  std::vector<String> R(1);
  Char Quote = 0;
  for (Char C : Fmt) {
    if (Quote) {
      if (C == Quote) Quote = 0;
    } else if (C == L'"' || C == L'\'') {
      Quote = C;
    } else if (C == L';') {
      R.emplace_back();
      continue;
    }
    // The quotes stay in the section text, because ScanPicture and ApplyPicture have to recognise
    // the quoted parts again.
    R.back() += C;
  }
  return R;
}

// What a section asks for, counted before a digit is written. "#,##0.00" gives IntPlaces 4, MinInt
// 1, FracPlaces 2, MinFrac 2 and Thousands set.
struct TFloatPicture {
  int IntPlaces = 0;      // digit placeholders before the decimal point
  int MinInt = 0;         // of which from the first '0' on
  int FracPlaces = 0;     // digit placeholders after the point
  int MinFrac = 0;        // up to and including the last '0' after the point
  bool Thousands = false;
  bool Scientific = false;
};

TFloatPicture ScanPicture(const String& S) {
  TFloatPicture P;
  bool AfterPoint = false, SeenZero = false;
  Char Quote = 0;
  for (size_t I = 0; I < S.size(); ++I) {
    Char C = S[I];
    if (Quote) {
      if (C == Quote) Quote = 0;
      continue;
    }
    if (C == L'"' || C == L'\'') {
      Quote = C;
    } else if ((C == L'E' || C == L'e') && I + 1 < S.size() && (S[I + 1] == L'+' || S[I + 1] == L'-')) {
      P.Scientific = true;
      break;  // the exponent's zeros are not mantissa placeholders
    } else if (C == L'.') {
      AfterPoint = true;
    } else if (C == L',') {
      if (!AfterPoint) P.Thousands = true;
    } else if (C == L'0' || C == L'#') {
      if (AfterPoint) {
        P.FracPlaces++;
        if (C == L'0') P.MinFrac = P.FracPlaces;
      } else {
        P.IntPlaces++;
        // From the first '0' on, each integer placeholder forces a digit, later '#' included:
        // "0##" has MinInt 3.
        if (C == L'0' && !SeenZero) {
          SeenZero = true;
          P.MinInt = 0;
        }
        if (SeenZero) P.MinInt++;
      }
    }
  }
  return P;
}

// Writes one section for the magnitude in D (the caller adds the sign) with at most Precision
// significant digits.
String ApplyPicture(const String& S, TDecimal D, int Precision, const TFormatSettings& FS, bool& IsZero) {
  // Works in two passes: ScanPicture counts the placeholders so the digits can be rounded and
  // padded to fit, then the loop below walks the same section again and puts digits and literals
  // in place.
  TFloatPicture P = ScanPicture(S);
  String IntText, FracText;
  Integer ExpValue = 0;
  if (P.Scientific) {
    int Sig = std::max(P.IntPlaces + P.FracPlaces, 1);
    RoundDigits(D, std::min(Sig, Precision));
    // The exponent shrinks by the digits shown before the point: 12345 under "00.0E+0" rounds to
    // "123" with Exp 5 and prints 12.3E+3. It is taken after rounding so that a carry counts: 9.96
    // under "0.0E+0" gives 1.0E+1.
    ExpValue = D.Digits.empty() ? 0 : D.Exp - std::max(P.IntPlaces, 1);
    for (int I = 0; I < std::max(P.IntPlaces, 1); ++I) IntText += DigitAt(D, I);
    for (int I = 0; I < P.FracPlaces; ++I) FracText += DigitAt(D, std::max(P.IntPlaces, 1) + I);
    size_t B = 0;  // the leading zeros a '#' need not show
    while (B < IntText.size() && Length(IntText) - int(B) > std::max(P.MinInt, 1) && IntText[B] == L'0') ++B;
    IntText.erase(0, B);
  } else {
    RoundDigits(D, std::min(Precision, D.Exp + P.FracPlaces));
    // Below one the integer part is empty rather than "0", so "#.00" shows 0.5 as ".50"; a '0'
    // placeholder brings the zero back through the padding below.
    IntText = D.Exp > 0 ? IntegerDigits(D) : String();
    FracText = FractionDigits(D, P.FracPlaces);
    // Padding has to come before grouping so that the added zeros are grouped too: 5 under "0,000"
    // gives "0,005".
    if (Length(IntText) < P.MinInt) IntText.insert(0, size_t(P.MinInt - Length(IntText)), L'0');
    if (P.Thousands) IntText = AddThousands(IntText, FS.ThousandSeparator);
  }
  // Judged after rounding, so the caller can leave the minus off a value that shows as zero.
  IsZero = D.Digits.empty();
  while (Length(FracText) > P.MinFrac && FracText.back() == L'0') FracText.pop_back();

  String R;
  int IntSeen = 0, FracSeen = 0;
  bool AfterPoint = false;
  // The integer digits fill the placeholders from the right; extra ones go to the first.
  int Extra = Length(IntText) - P.IntPlaces;
  size_t IntPos = 0;
  // Moves up to N characters of the integer text to the result. Too large a count is cut to what
  // remains, which is why callers can pass the full length to mean the rest.
  auto TakeInt = [&](int N) {
    N = std::clamp(N, 0, Length(IntText) - int(IntPos));
    R.append(IntText, IntPos, size_t(N));
    IntPos += size_t(N);
  };
  for (size_t I = 0; I < S.size(); ++I) {
    Char C = S[I];
    if (C == L'"' || C == L'\'') {
      size_t J = S.find(C, I + 1);
      // An unclosed quote takes the rest of the section as literal text.
      if (J == String::npos) J = S.size();
      R.append(S, I + 1, J - I - 1);
      I = J;
    } else if ((C == L'E' || C == L'e') && P.Scientific && I + 1 < S.size() && (S[I + 1] == L'+' || S[I + 1] == L'-')) {
      bool AlwaysSign = S[I + 1] == L'+';
      size_t J = I + 2;
      int Zeros = 0;
      while (J < S.size() && S[J] == L'0') ++J, ++Zeros;
      R += C;
      // The zeros after the sign set the least number of exponent digits, up to four.
      R += ExponentText(ExpValue, AlwaysSign, std::min(Zeros, 4));
      I = J - 1;
      // Past the exponent no integer digits may follow, so later placeholders count as fraction
      // places and the final flush of integer digits is skipped.
      AfterPoint = true;
    } else if (C == L'0' || C == L'#') {
      if (!AfterPoint) {
        // Surplus digits go out before the first placeholder's own: 12345 under "0-00" has two too
        // many, so "12" comes first, then "3", the dash and "45".
        if (IntSeen == 0 && Extra > 0) TakeInt(Extra);
        ++IntSeen;
        // This placeholder's digit exists when the text is at least as long as the places left.
        if (Length(IntText) - int(IntPos) >= P.IntPlaces - IntSeen + 1) {
          // Grouping makes the text longer than its digits, so placeholders and characters no
          // longer pair up; the rest is written in one go.
          if (P.Thousands) {
            TakeInt(Length(IntText));
          } else {
            TakeInt(1);
          }
        }
      } else if (FracSeen < Length(FracText)) {
        R += FracText[size_t(FracSeen++)];
      }
    } else if (C == L'.') {
      if (!AfterPoint) {
        // A picture such as ".00" has no integer placeholder, so the integer digits are written
        // here, ahead of the point: 12.5 gives "12.50".
        if (IntSeen == 0 && Extra > 0) TakeInt(Extra);
        AfterPoint = true;
        // The separator is left out when trimming has removed the whole fraction: 3 under "0.##"
        // gives "3".
        if (!FracText.empty()) R += FS.DecimalSeparator;
      }
    } else if (C == L',') {
      // the thousands flag; the separators come with the digits
    } else {
      R += C;
    }
  }
  // Digits remain here when the section has neither a digit placeholder nor a point; they follow
  // its literal text.
  if (!AfterPoint && IntPos < IntText.size()) TakeInt(Length(IntText));
  return R;
}

// Picks the section by the sign of the value and hands ApplyPicture the magnitude. A missing or
// empty second or third section falls back to the first; an empty format gives the general
// notation.
String FormatDecimal(const String& Format, const TDecimal& Value, const TFormatSettings& FS, bool IsCurrency) {
  if (Value.Nan || Value.Inf) return SpecialText(Value);
  if (Format.empty()) return DecimalToText(Value, ffGeneral, IsCurrency ? 19 : FloatPrecision, 0, FS, IsCurrency);
  std::vector<String> Sections = SplitSections(Format);
  TDecimal Abs = Value;
  Abs.Negative = false;
  bool Zero = Value.Digits.empty();
  size_t Section = 0;
  if (Zero && Sections.size() >= 3 && !Sections[2].empty()) Section = 2;
  else if (Value.Negative && Sections.size() >= 2 && !Sections[1].empty()) Section = 1;
  bool RoundedToZero = false;
  String R = ApplyPicture(Sections[Section], Abs, IsCurrency ? 19 : FloatPrecision, FS, RoundedToZero);
  // The first section needs a minus added for a negative value, while the second one carries its
  // own sign marks. -0.001 under "0.00" rounds to zero and gets none.
  if (Section == 0 && Value.Negative && !RoundedToZero) R.insert(0, 1, L'-');
  return R;
}

// ---- Parsing ----------------------------------------------------------------------------------

// A float in the settings' notation: blanks, sign, digits with the decimal separator, an
// optional exponent, blanks. Nothing else is accepted.
bool ParseFloat(const String& S, Extended& Value, Char DecSep) {
  size_t I = 0, N = S.size();
  while (I < N && S[I] <= L' ') ++I;
  // Collects the number again in plain ASCII with '.' as its point, so the conversion at the end
  // doesn't depend on DecSep.
  std::string A;
  if (I < N && (S[I] == L'+' || S[I] == L'-')) A += char(S[I++]);
  bool Digits = false;
  while (I < N && S[I] >= L'0' && S[I] <= L'9') A += char(S[I++]), Digits = true;
  if (I < N && S[I] == DecSep) {
    A += '.';
    ++I;
    while (I < N && S[I] >= L'0' && S[I] <= L'9') A += char(S[I++]), Digits = true;
  }
  // One digit on either side of the separator is enough: ".5" and "5." pass, a lone separator
  // fails.
  if (!Digits) return false;
  if (I < N && (S[I] == L'E' || S[I] == L'e')) {
    A += 'e';
    ++I;
    if (I < N && (S[I] == L'+' || S[I] == L'-')) A += char(S[I++]);
    bool ExpDigits = false;
    while (I < N && S[I] >= L'0' && S[I] <= L'9') A += char(S[I++]), ExpDigits = true;
    if (!ExpDigits) return false;
  }
  while (I < N && S[I] <= L' ') ++I;
  // Leftover text fails the whole parse, thousands separators included: "1,234" is refused when
  // the decimal separator is '.'.
  if (I != N) return false;
  Extended V = __mingw_strtold(A.c_str(), nullptr);
  // A number too large for Extended comes back as infinity and is refused. Value is written on
  // success and keeps its old content otherwise.
  if (std::isinf(V) || std::isnan(V)) return false;
  Value = V;
  return true;
}

// Integers as the framework's Val reads them: blanks, sign, decimal or "$"/"0x"/"x" hex.
bool ParseInt(const String& S, Int64 Min, Int64 Max, UInt64 HexMax, Int64& Value) {
  size_t I = 0, N = S.size();
  while (I < N && S[I] == L' ') ++I;
  bool Neg = false;
  if (I < N && (S[I] == L'+' || S[I] == L'-')) Neg = S[I++] == L'-';
  bool Hex = false;
  if (I < N && S[I] == L'$') {
    Hex = true;
    ++I;
  } else if (I + 1 < N && S[I] == L'0' && (S[I + 1] == L'x' || S[I + 1] == L'X')) {
    Hex = true;
    I += 2;
  } else if (I < N && (S[I] == L'x' || S[I] == L'X')) {
    Hex = true;
    ++I;
  }
  // Catches an empty string, a lone sign and a hex prefix without digits.
  if (I >= N) return false;
  UInt64 U = 0;
  // The largest magnitude allowed. For a negative decimal it is one above Max, so "-2147483648"
  // passes while "2147483648" doesn't.
  UInt64 Limit = Hex ? HexMax : (Neg ? UInt64(0) - UInt64(Min) : UInt64(Max));
  for (; I < N; ++I) {
    Char C = S[I];
    int D = (C >= L'0' && C <= L'9') ? C - L'0'
            : (Hex && C >= L'A' && C <= L'F') ? C - L'A' + 10
            : (Hex && C >= L'a' && C <= L'f') ? C - L'a' + 10
                                               : -1;
    if (D < 0) return false;
    UInt64 Base = Hex ? 16 : 10;
    // Tests before multiplying, so U can't overflow. With limit 2147483647, U = 214748364 and next
    // digit 8, the quotient is 214748363, U is larger and the text is refused.
    if (U > (Limit - UInt64(D)) / Base) return false;
    U = U * Base + UInt64(D);
  }
  Int64 V;
  if (Hex && HexMax != UInt64(Max)) {
    // Hex covers the unsigned range of the type and wraps to negative, as in "$FFFFFFFF" = -1.
    V = HexMax == 0xFFFFFFFFull ? Int64(Integer(Cardinal(U))) : Int64(U);
  } else {
    V = Int64(U);
  }
  // The negation is done unsigned because the lowest Int64 has no positive counterpart in signed
  // arithmetic.
  Value = Neg ? Int64(UInt64(0) - UInt64(V)) : V;
  return true;
}

// Msg must contain one %s, which Format replaces with the offending text.
[[noreturn]] void ConvertError(const wchar_t* Msg, const String& S) { throw EConvertError(Format(Msg, {S})); }

// ---- Format -----------------------------------------------------------------------------------

String ToHex(UInt64 V, int MinDigits) {
  // A 64-bit value needs at most 16 hex digits plus the terminator, which fits here.
  wchar_t Buf[24];
  swprintf(Buf, 24, L"%llX", (unsigned long long)V);
  String R = Buf;
  if (Length(R) < MinDigits) R.insert(0, size_t(MinDigits - Length(R)), L'0');
  return R;
}

// Runs one template over one argument list. It keeps references to the template and the settings,
// so it must not outlive them; Format uses it as a temporary within a single expression. FNext is
// the state that Run, ReadNumber and Convert share, and it decides which argument comes next.
class TFormatter {
 public:
  TFormatter(const String& Fmt, TVarRecs Args, const TFormatSettings& FS) : FFmt(Fmt), FArgs(Args.begin(), Args.end()), FFS(FS) {}

  String Run() {
    String R;
    size_t I = 0, N = FFmt.size();
    while (I < N) {
      Char C = FFmt[I++];
      if (C != L'%') {
        R += C;
        continue;
      }
      if (I < N && FFmt[I] == L'%') {
        R += L'%';
        ++I;
        continue;
      }
      // %[index:][-][width][.prec]type
      bool Left = false;
      int Width = -1, Prec = -1;
      int Num = -1;
      // A number here may be an argument index or the width; the character after it decides. In
      // "%2:8s" the 2 is followed by ':' and becomes the index, in "%8s" the 8 stays the width.
      if (!ReadNumber(I, Num)) Num = -1;
      if (I < N && FFmt[I] == L':') {
        if (Num < 0) Num = 0;
        // The index also moves the position for what follows: after "%0:s" a plain "%s" takes
        // argument 1.
        FNext = size_t(Num);
        ++I;
        Num = -1;
      }
      if (Num < 0) {
        if (I < N && FFmt[I] == L'-') {
          Left = true;
          ++I;
        }
        ReadNumber(I, Num);
      }
      Width = Num;
      if (I < N && FFmt[I] == L'.') {
        ++I;
        if (!ReadNumber(I, Prec)) InvalidFormat();
      }
      if (I >= N) InvalidFormat();
      Char Type = Char(UpCase(FFmt[I++]));
      String Text = Convert(Type, Prec);
      // Width pads but doesn't cut: longer text goes out whole, and an absent width is -1 and adds
      // nothing.
      if (Width > Length(Text)) {
        if (Left) Text.append(size_t(Width - Length(Text)), L' ');
        else Text.insert(0, size_t(Width - Length(Text)), L' ');
      }
      R += Text;
    }
    return R;
  }

 private:
  const String& FFmt;
  std::vector<TVarRec> FArgs;
  const TFormatSettings& FFS;
  size_t FNext = 0;

  [[noreturn]] void InvalidFormat() const {
    throw EConvertError(L"Format '" + FFmt + L"' invalid or incompatible with argument");
  }

  const TVarRec& NextArg() {
    // Also reached when an explicit index points past the end of the list.
    if (FNext >= FArgs.size()) throw EConvertError(L"No argument for format '" + FFmt + L"'");
    return FArgs[FNext++];
  }

  // Reads digits or '*' (the value taken from the next argument); false when neither is there.
  bool ReadNumber(size_t& I, int& Value) {
    if (I < FFmt.size() && FFmt[I] == L'*') {
      ++I;
      // The star uses up an argument of its own ahead of the value, so "%*d" takes the width first
      // and then the number.
      const TVarRec& A = NextArg();
      if (A.Kind != TVarRec::vtInteger) InvalidFormat();
      Value = int(A.VInt64);
      return true;
    }
    if (I >= FFmt.size() || FFmt[I] < L'0' || FFmt[I] > L'9') return false;
    Int64 V = 0;
    while (I < FFmt.size() && FFmt[I] >= L'0' && FFmt[I] <= L'9') {
      V = V * 10 + (FFmt[I++] - L'0');
      // Checking after each digit keeps V far from overflowing Int64 and makes the later
      // conversion to int exact.
      if (V > 0x7FFFFFFF) InvalidFormat();
    }
    Value = int(V);
    return true;
  }

  String VariantText(const TVarRec& A) {
    if (!FormatVariantArgHook) InvalidFormat();
    return FormatVariantArgHook(*A.VVariant);
  }

  // Is64 tells the unsigned and hex types how wide the argument was: -1 prints as FFFFFFFF from an
  // Integer and as sixteen F's from an Int64. A Variant counts as 64-bit when its value doesn't
  // fit an Integer.
  Int64 IntArg(const TVarRec& A, bool& Is64) {
    Is64 = A.Kind == TVarRec::vtInt64;
    if (A.Kind == TVarRec::vtInteger || A.Kind == TVarRec::vtInt64) return A.VInt64;
    if (A.Kind == TVarRec::vtVariant) {
      Int64 V;
      if (!TryStrToInt64(VariantText(A), V)) InvalidFormat();
      Is64 = V < -2147483648LL || V > 2147483647LL;
      return V;
    }
    InvalidFormat();
  }

  // Integer arguments are refused here, so "%f" with an Integer raises EConvertError. Currency
  // goes through its raw value and stays exact.
  TDecimal FloatArg(const TVarRec& A) {
    if (A.Kind == TVarRec::vtExtended) return ToDecimal(A.VExtended);
    if (A.Kind == TVarRec::vtCurrency) return CurrToDecimal(Currency::FromRaw(A.VCurrency));
    if (A.Kind == TVarRec::vtVariant) {
      Extended V;
      // The hook's text is parsed with this formatter's settings, so it has to use the same
      // decimal separator.
      if (!TryStrToFloat(VariantText(A), V, FFS)) InvalidFormat();
      return ToDecimal(V);
    }
    InvalidFormat();
  }

  String Convert(Char Type, int Prec) {
    // Width and precision were read before this call, so any stars have already taken their
    // arguments and the next one is the value itself.
    const TVarRec& A = NextArg();
    bool Is64 = false;
    switch (Type) {
      case L'D': {
        Int64 V = IntArg(A, Is64);
        String S = std::to_wstring(V < 0 ? UInt64(0) - UInt64(V) : UInt64(V));
        // Precision is a least number of digits and the sign doesn't count: "%.3d" with -5 gives
        // "-005".
        if (Prec > Length(S)) S.insert(0, size_t(Prec - Length(S)), L'0');
        return V < 0 ? L'-' + S : S;
      }
      case L'U': {
        Int64 V = IntArg(A, Is64);
        UInt64 U = Is64 ? UInt64(V) : UInt64(Cardinal(V));
        String S = std::to_wstring(U);
        if (Prec > Length(S)) S.insert(0, size_t(Prec - Length(S)), L'0');
        return S;
      }
      case L'X': {
        Int64 V = IntArg(A, Is64);
        return ToHex(Is64 ? UInt64(V) : UInt64(Cardinal(V)), Prec);
      }
      case L'E': {
        // The exponent gets at least three digits: 1234.5 prints as "1.23450000000000E+003".
        int P = Prec < 0 ? FloatPrecision : std::clamp(Prec, 1, 18);
        return DecimalToText(FloatArg(A), ffExponent, P, 3, FFS, false);
      }
      case L'F':
      case L'N':
      case L'M': {
        int Digits = Prec < 0 ? (Type == L'M' ? FFS.CurrencyDecimals : 2) : std::clamp(Prec, 0, 18);
        TFloatFormat F = Type == L'F' ? ffFixed : (Type == L'N' ? ffNumber : ffCurrency);
        // Marks the value as Currency so DecimalToText lifts the 15-digit limit and large amounts
        // keep their digits.
        bool Curr = A.Kind == TVarRec::vtCurrency;
        return DecimalToText(FloatArg(A), F, FloatPrecision, Digits, FFS, Curr);
      }
      case L'G': {
        int P = Prec < 0 ? FloatPrecision : std::clamp(Prec, 2, 18);
        return DecimalToText(FloatArg(A), ffGeneral, P, 0, FFS, false);
      }
      case L'P': {
        if (A.Kind != TVarRec::vtPointer && A.Kind != TVarRec::vtObject) InvalidFormat();
        // Padded to the pointer's full width, 8 digits in a 32-bit build and 16 in a 64-bit one.
        return ToHex(UInt64(reinterpret_cast<NativeUInt>(A.VPointer)), int(sizeof(void*) * 2));
      }
      case L'S': {
        String S;
        if (A.Kind == TVarRec::vtString) S = A.VString;
        else if (A.Kind == TVarRec::vtChar) S = String(1, A.VChar);
        else if (A.Kind == TVarRec::vtVariant) S = VariantText(A);
        else InvalidFormat();
        // For strings the precision is a maximum length: "%.3s" with "abcdef" gives "abc".
        if (Prec >= 0 && Prec < Length(S)) S.resize(size_t(Prec));
        return S;
      }
      default:
        InvalidFormat();
    }
  }
};

}  // namespace

// ---- Format -----------------------------------------------------------------------------------

String Format(const String& Fmt, TVarRecs Args) { return Format(Fmt, Args, FormatSettings); }

String Format(const String& Fmt, TVarRecs Args, const TFormatSettings& AFormatSettings) {
  return TFormatter(Fmt, Args, AFormatSettings).Run();
}

// ---- Floats and currency to text --------------------------------------------------------------

String FloatToStr(Extended Value) { return FloatToStr(Value, FormatSettings); }
// Fifteen digits hide the tail of the binary fraction, so 0.1 prints as "0.1" and not with the
// digits that follow far behind.
String FloatToStr(Extended Value, const TFormatSettings& FS) { return FloatToStrF(Value, ffGeneral, FloatPrecision, 0, FS); }

String FloatToStrF(Extended Value, TFloatFormat Format, Integer Precision, Integer Digits) {
  return FloatToStrF(Value, Format, Precision, Digits, FormatSettings);
}
String FloatToStrF(Extended Value, TFloatFormat Format, Integer Precision, Integer Digits, const TFormatSettings& FS) {
  return DecimalToText(ToDecimal(Value), Format, Precision, Digits, FS, false);
}

String FormatFloat(const String& Format, Extended Value) { return FormatFloat(Format, Value, FormatSettings); }
String FormatFloat(const String& Format, Extended Value, const TFormatSettings& FS) {
  return FormatDecimal(Format, ToDecimal(Value), FS, false);
}

String FormatCurr(const String& Format, Currency Value) { return FormatCurr(Format, Value, FormatSettings); }
// The digits come from the raw integer instead of passing through a float, so large amounts show
// exactly.
String FormatCurr(const String& Format, Currency Value, const TFormatSettings& FS) {
  return FormatDecimal(Format, CurrToDecimal(Value), FS, true);
}

String CurrToStr(Currency Value) { return CurrToStr(Value, FormatSettings); }
String CurrToStr(Currency Value, const TFormatSettings& FS) {
  return DecimalToText(CurrToDecimal(Value), ffGeneral, 19, 0, FS, true);
}

String CurrToStrF(Currency Value, TFloatFormat Format, Integer Digits) {
  return CurrToStrF(Value, Format, Digits, FormatSettings);
}
String CurrToStrF(Currency Value, TFloatFormat Format, Integer Digits, const TFormatSettings& FS) {
  return DecimalToText(CurrToDecimal(Value), Format, 19, Digits, FS, true);
}

// ---- Text to floats and currency --------------------------------------------------------------

Extended StrToFloat(const String& S) { return StrToFloat(S, FormatSettings); }
Extended StrToFloat(const String& S, const TFormatSettings& FS) {
  Extended V;
  if (!ParseFloat(S, V, FS.DecimalSeparator)) ConvertError(L"'%s' is not a valid floating point value", S);
  return V;
}

Extended StrToFloatDef(const String& S, Extended Default) { return StrToFloatDef(S, Default, FormatSettings); }
Extended StrToFloatDef(const String& S, Extended Default, const TFormatSettings& FS) {
  Extended V;
  return ParseFloat(S, V, FS.DecimalSeparator) ? V : Default;
}

bool TryStrToFloat(const String& S, Extended& Value) { return TryStrToFloat(S, Value, FormatSettings); }
bool TryStrToFloat(const String& S, Extended& Value, const TFormatSettings& FS) {
  return ParseFloat(S, Value, FS.DecimalSeparator);
}
bool TryStrToFloat(const String& S, Double& Value) { return TryStrToFloat(S, Value, FormatSettings); }
bool TryStrToFloat(const String& S, Double& Value, const TFormatSettings& FS) {
  Extended V;
  // The range is checked before narrowing because Extended reaches further than Double; too large
  // a number fails and leaves Value unchanged.
  if (!ParseFloat(S, V, FS.DecimalSeparator) || std::fabs(V) > std::numeric_limits<Double>::max()) return false;
  Value = Double(V);
  return true;
}
bool TryStrToFloat(const String& S, Single& Value) { return TryStrToFloat(S, Value, FormatSettings); }
bool TryStrToFloat(const String& S, Single& Value, const TFormatSettings& FS) {
  Extended V;
  // The same check against the smaller range: "1E39" is a valid Double but fails here.
  if (!ParseFloat(S, V, FS.DecimalSeparator) || std::fabs(V) > std::numeric_limits<Single>::max()) return false;
  Value = Single(V);
  return true;
}

Currency StrToCurr(const String& S) { return StrToCurr(S, FormatSettings); }
Currency StrToCurr(const String& S, const TFormatSettings& FS) {
  Currency C;
  if (!TryStrToCurr(S, C, FS)) ConvertError(L"'%s' is not a valid floating point value", S);
  return C;
}

Currency StrToCurrDef(const String& S, Currency Default) { return StrToCurrDef(S, Default, FormatSettings); }
Currency StrToCurrDef(const String& S, Currency Default, const TFormatSettings& FS) {
  Currency C;
  return TryStrToCurr(S, C, FS) ? C : Default;
}

bool TryStrToCurr(const String& S, Currency& Value) { return TryStrToCurr(S, Value, FormatSettings); }
bool TryStrToCurr(const String& S, Currency& Value, const TFormatSettings& FS) {
  Extended V;
  return ParseFloat(S, V, FS.DecimalSeparator) && TryFloatToCurr(V, Value);
}

// The range test is written as a negated "inside", so NaN, which fails both comparisons, is
// refused as well. Both end values are excluded, and AResult stays unchanged on failure.
bool TryFloatToCurr(Extended Value, Currency& AResult) {
  // The Currency range: ±922337203685477.5807.
  if (!(Value > -922337203685477.5808L && Value < 922337203685477.5807L)) return false;
  AResult = Currency(Value);
  return true;
}

Currency FloatToCurr(Extended Value) {
  Currency C;
  // The message is built with invariant settings, so the number in it looks the same whatever
  // separators the user has.
  if (!TryFloatToCurr(Value, C))
    throw EConvertError(L"'" + FloatToStr(Value, TFormatSettings::Invariant()) + L"' is not a valid currency value");
  return C;
}

// ---- Integers ---------------------------------------------------------------------------------

namespace {

// The library's to_wstring goes through swprintf: a grid column of numbers asks per cell.
template <class T>
String IntegerText(T Value) {
  // The longest results, the lowest Int64 and the highest UInt64, take 20 characters. No
  // terminator is written, so the end pointer gives the length.
  char Buf[24];
  const std::to_chars_result R = std::to_chars(Buf, Buf + sizeof(Buf), Value);
  return String(Buf, R.ptr);
}

}  // namespace

String IntToStr(Integer Value) { return IntegerText(Value); }
String IntToStr(Int64 Value) { return IntegerText(Value); }
String UIntToStr(Cardinal Value) { return IntegerText(Value); }
String UIntToStr(UInt64 Value) { return IntegerText(Value); }

// Going through Cardinal first keeps a negative Integer at eight digits; widening it directly
// would extend the sign to sixteen.
String IntToHex(Integer Value, Integer Digits) { return ToHex(Cardinal(Value), Digits); }
String IntToHex(Int64 Value, Integer Digits) { return ToHex(UInt64(Value), Digits); }
String IntToHex(UInt64 Value, Integer Digits) { return ToHex(Value, Digits); }

bool TryStrToInt(const String& S, Integer& Value) {
  Int64 V;
  // Hex may use the full unsigned range and decimal may not: "$FFFFFFFF" gives -1 while
  // "4294967295" is refused.
  if (!ParseInt(S, -2147483648LL, 2147483647LL, 0xFFFFFFFFull, V)) return false;
  Value = Integer(V);
  return true;
}

Integer StrToInt(const String& S) {
  Integer V;
  if (!TryStrToInt(S, V)) ConvertError(L"'%s' is not a valid integer value", S);
  return V;
}

Integer StrToIntDef(const String& S, Integer Default) {
  Integer V;
  return TryStrToInt(S, V) ? V : Default;
}

bool TryStrToInt64(const String& S, Int64& Value) {
  return ParseInt(S, std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::max(), ~UInt64(0), Value);
}

Int64 StrToInt64(const String& S) {
  Int64 V;
  if (!TryStrToInt64(S, V)) ConvertError(L"'%s' is not a valid integer value", S);
  return V;
}

Int64 StrToInt64Def(const String& S, Int64 Default) {
  Int64 V;
  return TryStrToInt64(S, V) ? V : Default;
}

// ---- Booleans ---------------------------------------------------------------------------------

String BoolToStr(bool B, bool UseBoolStrs) {
  if (UseBoolStrs) return B ? DefaultTrueBoolStr : DefaultFalseBoolStr;
  // True is written as -1; TryStrToBool takes any non-zero number as true, so both forms written
  // here read back.
  return B ? L"-1" : L"0";
}

// Tries the two words first, ignoring case, then a number in the global settings' notation. Other
// text returns false and leaves Value as it was.
bool TryStrToBool(const String& S, bool& Value) {
  if (AnsiSameText(S, DefaultTrueBoolStr)) {
    Value = true;
    return true;
  }
  if (AnsiSameText(S, DefaultFalseBoolStr)) {
    Value = false;
    return true;
  }
  Extended V;
  if (ParseFloat(S, V, FormatSettings.DecimalSeparator)) {
    Value = V != 0;
    return true;
  }
  return false;
}

bool StrToBool(const String& S) {
  bool B;
  if (!TryStrToBool(S, B)) ConvertError(L"'%s' is not a valid boolean value", S);
  return B;
}

bool StrToBoolDef(const String& S, bool Default) {
  bool B;
  return TryStrToBool(S, B) ? B : Default;
}
