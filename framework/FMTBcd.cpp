/*
 * Does exact decimal arithmetic, rounding, text conversion and variant support for packed TBcd
 * values of up to 64 digits. An operation typically unpacks its operands with FromBcd into a TDec,
 * works on the digit vectors, and packs the result with ToBcd, which rounds surplus fraction
 * digits and raises when the integer part is too long. The magnitude helpers know nothing of signs
 * or scales, so callers align the scales and settle the sign. TFMTBcdVariantType at the end wraps
 * the same functions so that a Variant can hold a TBcd and take part in casts, arithmetic and
 * comparisons.
 */
#include "framework/FMTBcd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/SysUtils.h"

const TBcd NullBcd{};

// ---- Exact decimal arithmetic -----------------------------------------------------------------
// A TBcd is worked on as sign, decimal digits (most significant first, no leading zeros, none
// for zero) and the count of them after the point.

namespace {

using TDigits = std::vector<Byte>;

// D holds the digits without the point and may be shorter than Scale: 0.05 is D = {5} with Scale
// 2. Zero is an empty D, and results that become zero have Neg cleared, so there is no negative
// zero to compare or print.
struct TDec {
  bool Neg = false;
  TDigits D;
  int Scale = 0;
};

constexpr int MaxDigits = 64;
// The packed form keeps the count of places in six bits (mask 0x3F), so 63 is the largest it can
// hold.
constexpr int MaxPlaces = 63;

[[noreturn]] void RaiseOverflow() { throw EBcdOverflowException(L"BCD overflow"); }

void TrimLeading(TDigits& D) {
  size_t I = 0;
  while (I < D.size() && D[I] == 0) ++I;
  D.erase(D.begin(), D.begin() + I);
}

// Comparing lengths first is valid only because neither side has leading zeros; an untrimmed
// operand would look larger than it is.
int CmpMag(const TDigits& A, const TDigits& B) {
  if (A.size() != B.size()) return A.size() < B.size() ? -1 : 1;
  for (size_t I = 0; I < A.size(); ++I)
    if (A[I] != B[I]) return A[I] < B[I] ? -1 : 1;
  return 0;
}

TDigits AddMag(const TDigits& A, const TDigits& B) {
  // One digit more than the longer operand leaves room for a final carry, as in 99 + 1 = 100; when
  // it is unused, TrimLeading removes it.
  TDigits R(std::max(A.size(), B.size()) + 1, 0);
  int Carry = 0;
  for (size_t I = 0; I < R.size(); ++I) {
    int S = Carry;
    if (I < A.size()) S += A[A.size() - 1 - I];
    if (I < B.size()) S += B[B.size() - 1 - I];
    R[R.size() - 1 - I] = Byte(S % 10);
    Carry = S / 10;
  }
  TrimLeading(R);
  return R;
}

// A - B for A >= B.
TDigits SubMag(const TDigits& A, const TDigits& B) {
  TDigits R(A.size(), 0);
  int Borrow = 0;
  for (size_t I = 0; I < A.size(); ++I) {
    // Digits are taken from the right, and B reads as zero past its end. For 100 - 1 the steps
    // give 0 - 1 = -1, stored as 9 with a borrow, then 9 again, then 0, which is trimmed to leave
    // 99.
    int S = A[A.size() - 1 - I] - Borrow - (I < B.size() ? B[B.size() - 1 - I] : 0);
    Borrow = S < 0;
    R[R.size() - 1 - I] = Byte(S + (Borrow ? 10 : 0));
  }
  TrimLeading(R);
  return R;
}

TDigits MulMag(const TDigits& A, const TDigits& B) {
  if (A.empty() || B.empty()) return {};
  // Column sums are gathered unreduced in ints and the carries resolved in one later pass from the
  // right. A product has at most as many digits as both operands together, so slot 0 takes the
  // last carry.
  std::vector<int> Acc(A.size() + B.size(), 0);
  for (size_t I = 0; I < A.size(); ++I)
    for (size_t J = 0; J < B.size(); ++J) Acc[I + J + 1] += A[I] * B[J];
  for (size_t K = Acc.size() - 1; K > 0; --K) {
    Acc[K - 1] += Acc[K] / 10;
    Acc[K] %= 10;
  }
  TDigits R(Acc.begin(), Acc.end());
  TrimLeading(R);
  return R;
}

// Long division: Q = A / B, Rem = A mod B.
void DivMag(const TDigits& A, const TDigits& B, TDigits& Q, TDigits& Rem) {
  // B must not be zero: the inner loop would never end, so Divide raises before calling. Rem is
  // below B before each new digit is appended, hence at most nine subtractions per digit, and
  // trimming Rem keeps CmpMag valid.
  Q.assign(A.size(), 0);
  Rem.clear();
  for (size_t I = 0; I < A.size(); ++I) {
    Rem.push_back(A[I]);
    TrimLeading(Rem);
    Byte Count = 0;
    while (CmpMag(Rem, B) >= 0) {
      Rem = SubMag(Rem, B);
      ++Count;
    }
    Q[I] = Count;
  }
  TrimLeading(Q);
}

TDigits Shifted(TDigits D, int Zeros) {
  // Appending zeros to an empty D would turn zero into a number with leading zeros, so zero stays
  // empty.
  if (!D.empty()) D.insert(D.end(), size_t(Zeros), 0);
  return D;
}

// Drops digits below NewScale, halves to even (or away from zero).
void RoundTo(TDec& X, int NewScale, bool HalfAway = false) {
  // Only ever shortens the fraction; a smaller Scale is left as it is, and callers that need a
  // fixed number of places pad with Shifted. To one place, 1.25 gives 1.2 and 1.35 gives 1.4,
  // while HalfAway turns 1.25 into 1.3.
  if (X.Scale <= NewScale) return;
  size_t Drop = size_t(X.Scale - NewScale);
  X.Scale = NewScale;
  // With more digits to drop than there are, the value is below a tenth of the last kept unit and
  // becomes zero: 0.005 to one place. When the counts are equal, Keep is 0 and the first digit
  // still decides, so 0.07 becomes 0.1.
  if (Drop > X.D.size()) {
    X.D.clear();
  } else {
    size_t Keep = X.D.size() - Drop;
    int First = X.D[Keep];
    bool Rest = false;
    // A 5 is a true tie only when nothing but zeros follows it; 1.251 must round up to 1.3 even
    // under halves to even.
    for (size_t I = Keep + 1; I < X.D.size(); ++I) Rest = Rest || X.D[I] != 0;
    bool LastOdd = Keep > 0 && (X.D[Keep - 1] & 1);
    X.D.resize(Keep);
    if (First > 5 || (First == 5 && (HalfAway || Rest || LastOdd))) X.D = AddMag(X.D, TDigits{1});
  }
  TrimLeading(X.D);
  if (X.D.empty()) X.Neg = false;
}

void StripTrailingZeros(TDec& X) {
  // Stops at Scale 0, so the zeros of an integer such as 100 are kept.
  while (X.Scale > 0 && !X.D.empty() && X.D.back() == 0) {
    X.D.pop_back();
    --X.Scale;
  }
  if (X.D.empty()) X.Scale = 0;
}

int IntDigits(const TDec& X) { return std::max(0, int(X.D.size()) - X.Scale); }

TDec FromBcd(const TBcd& B) {
  TDec X;
  int Prec = std::min<int>(B.Precision, MaxDigits);
  for (int I = 0; I < Prec; ++I) {
    // Two digits share a byte, the earlier one in the high half.
    Byte Pair = B.Fraction[I / 2];
    X.D.push_back(Byte(I % 2 == 0 ? Pair >> 4 : Pair & 0x0F));
  }
  // The digits are checked before any arithmetic, because the helpers assume values from 0 to 9.
  for (auto& Digit : X.D)
    if (Digit > 9) throw EBcdException(L"Invalid BCD value");
  X.Scale = B.SignSpecialPlaces & 0x3F;
  X.Neg = (B.SignSpecialPlaces & 0x80) != 0;
  TrimLeading(X.D);
  if (X.D.empty()) X.Neg = false;
  return X;
}

// Fits the value into 64 digits, rounding away fraction digits when needed.
TBcd ToBcd(TDec X) {
  if (X.Scale > MaxPlaces) RoundTo(X, MaxPlaces);
  // Rounding can carry into a new integer digit, so the length is checked again. With two integer
  // digits and 63 places the total is 65 and one place goes; if 99.99... then becomes 100.00...,
  // another place has to go.
  for (;;) {
    if (IntDigits(X) > MaxDigits) RaiseOverflow();
    int Total = std::max<int>(int(X.D.size()), X.Scale);
    if (Total <= MaxDigits) break;
    RoundTo(X, MaxDigits - IntDigits(X));
  }
  TBcd B;
  int Total = std::max<int>({int(X.D.size()), X.Scale, 1});
  // Leading zeros are put back so that the stored digits cover every place: 0.05 is stored as 0, 5
  // with Precision 2. Zero still gets one digit, because Total is at least 1.
  TDigits D(size_t(Total) - X.D.size(), 0);
  D.insert(D.end(), X.D.begin(), X.D.end());
  B.Precision = Byte(Total);
  B.SignSpecialPlaces = Byte(X.Scale) | (X.Neg && !X.D.empty() ? 0x80 : 0);
  // The halves are merged with OR, which relies on Fraction starting out as zeros.
  for (int I = 0; I < Total; ++I) B.Fraction[I / 2] |= Byte(I % 2 == 0 ? D[I] << 4 : D[I]);
  return B;
}

void Align(TDec& A, TDec& B) {
  if (A.Scale < B.Scale) {
    A.D = Shifted(A.D, B.Scale - A.Scale);
    A.Scale = B.Scale;
  } else if (B.Scale < A.Scale) {
    B.D = Shifted(B.D, A.Scale - B.Scale);
    B.Scale = A.Scale;
  }
}

TDec Add(TDec A, TDec B) {
  Align(A, B);
  TDec R;
  R.Scale = A.Scale;
  if (A.Neg == B.Neg) {
    R.D = AddMag(A.D, B.D);
    R.Neg = A.Neg;
  } else if (CmpMag(A.D, B.D) >= 0) {
    R.D = SubMag(A.D, B.D);
    R.Neg = A.Neg;
  } else {
    R.D = SubMag(B.D, A.D);
    R.Neg = B.Neg;
  }
  if (R.D.empty()) R.Neg = false;
  return R;
}

int Compare(TDec A, TDec B) {
  // Deciding on the sign alone is right only because zero is never marked negative; otherwise -0
  // would sort below 0.
  if (A.Neg != B.Neg) return A.Neg ? -1 : 1;
  Align(A, B);
  int C = CmpMag(A.D, B.D);
  return A.Neg ? -C : C;
}

TDec Divide(const TDec& A, const TDec& B) {
  // Checked before the zero dividend, so 0 / 0 raises too.
  if (B.D.empty()) throw EZeroDivide(L"Floating point division by zero");
  TDec R;
  if (A.D.empty()) return R;
  // The quotient has IntEstimate or one fewer integer digits; the fraction takes the rest.
  int IntEstimate = (int(A.D.size()) - A.Scale) - (int(B.D.size()) - B.Scale) + 1;
  // For 10 / 4 the estimate is (2 - 1) + 1 = 2 integer digits, so the first try keeps 62 places.
  // The quotient has only one, and the loop runs again with 63 to use the full width.
  int Scale = std::clamp(MaxDigits - std::max(IntEstimate, 1), 0, MaxPlaces);
  TDigits Rem;
  for (;;) {
    // One digit more than kept, plus a sticky digit for a non-zero remainder, decide the rounding.
    int K = Scale + 1 + B.Scale - A.Scale;
    TDigits Num = A.D, Den = B.D;
    // K is the power of ten that makes the integer quotient carry Scale + 1 places. When the
    // dividend already has more places than that, the divisor is lengthened instead.
    if (K >= 0) Num = Shifted(Num, K);
    else Den = Shifted(Den, -K);
    DivMag(Num, Den, R.D, Rem);
    R.Scale = Scale + 1;
    if (Scale >= MaxPlaces || std::max(IntDigits(R), 1) + Scale >= MaxDigits) break;
    ++Scale;
  }
  if (!Rem.empty()) {
    // The remainder only matters as "not zero", so a single 1 stands for it. Without it a quotient
    // slightly above a half would pass for an exact tie and could round down to even. An empty
    // quotient first gets a 0, because Shifted leaves it empty and back() needs an element.
    R.D = Shifted(R.D.empty() ? TDigits{0} : R.D, 1);
    R.D.back() = 1;
    TrimLeading(R.D);
    ++R.Scale;
  }
  R.Neg = A.Neg != B.Neg;
  RoundTo(R, Scale);
  StripTrailingZeros(R);
  if (R.D.empty()) R.Neg = false;
  return R;
}

// Every fraction digit kept when Exact; else past MaxPlaces they are rounded away (halves to even).
bool ParseDec(const String& S0, Char DecimalSeparator, TDec& X, bool Exact = false) {
  String S = Trim(S0);
  size_t I = 0, N = S.size();
  X = TDec();
  if (I < N && (S[I] == L'+' || S[I] == L'-')) X.Neg = S[I++] == L'-';
  bool AnyDigit = false, Point = false;
  int Fraction = 0;
  for (; I < N; ++I) {
    Char C = S[I];
    if (C >= L'0' && C <= L'9') {
      X.D.push_back(Byte(C - L'0'));
      AnyDigit = true;
      if (Point) ++Fraction;
    } else if (C == DecimalSeparator && !Point) {
      Point = true;
    } else {
      break;
    }
  }
  // A digit is required, but it may stand on either side of the point, so ".5" and "5." both pass
  // while a lone sign or point fails.
  if (!AnyDigit) return false;
  long Exponent = 0;
  if (I < N && (S[I] == L'e' || S[I] == L'E')) {
    ++I;
    bool ENeg = false;
    if (I < N && (S[I] == L'+' || S[I] == L'-')) ENeg = S[I++] == L'-';
    if (I >= N) return false;
    for (; I < N && S[I] >= L'0' && S[I] <= L'9'; ++I) {
      Exponent = Exponent * 10 + (S[I] - L'0');
      // The limit bounds the zeros appended below and keeps Exponent far from overflowing, however
      // long the text is.
      if (Exponent > 10000) return false;
    }
    if (ENeg) Exponent = -Exponent;
  }
  // Whatever stopped the scan must be the end of the text, so thousand separators, a second point
  // and trailing letters all fail.
  if (I != N) return false;
  // "1.25e-2" has two fraction digits and exponent -2, giving 125 with Scale 4, or 0.0125. "1e3"
  // gives Scale -3, which becomes three appended zeros and Scale 0.
  long Scale = Fraction - Exponent;
  if (Scale < 0) {
    X.D = Shifted(X.D, int(-Scale));
    Scale = 0;
  }
  X.Scale = int(Scale);
  TrimLeading(X.D);
  if (X.D.empty()) {
    X.Neg = false;
    X.Scale = std::min(X.Scale, MaxPlaces);
  }
  if (X.Scale > MaxPlaces && !Exact) RoundTo(X, MaxPlaces);
  return true;
}

// D times a small factor.
void MulSmall(TDigits& D, UInt64 Factor) {
  UInt64 Carry = 0;
  for (size_t I = D.size(); I-- > 0;) {
    const UInt64 P = D[I] * Factor + Carry;
    D[I] = Byte(P % 10);
    Carry = P / 10;
  }
  for (; Carry; Carry /= 10) D.insert(D.begin(), Byte(Carry % 10));
}

// The exact value of a finite binary number: its significand (64 bits hold an extended's, and a
// double's exactly) times a power of two, which is a power of five over one of ten.
TDec FromFloat(Extended Value) {
  int Exp = 0;
  const Extended Fraction = std::frexp(std::fabs(Value), &Exp);
  UInt64 Significand = UInt64(std::ldexp(Fraction, 64));
  Exp -= 64;
  TDec X;
  for (; Significand; Significand /= 10) X.D.insert(X.D.begin(), Byte(Significand % 10));
  // Multiplies in the positive power of two, up to 30 bits at a time; the result is then an
  // integer and Scale ends as 0.
  for (; Exp > 0; Exp -= std::min(Exp, 30)) MulSmall(X.D, UInt64(1) << std::min(Exp, 30));
  // Factors small enough that a digit times one, plus the carry, stays within 64 bits.
  for (int K = -Exp; K > 0; K -= std::min(K, 25)) {
    UInt64 Five = 1;
    for (int I = std::min(K, 25); I > 0; --I) Five *= 5;
    MulSmall(X.D, Five);
  }
  // A negative Exp leaves significand * 5^n over 10^n. For 0.75, Exp is -64, so D holds 0.75 *
  // 2^64 * 5^64 and Scale 64 brings it back to 0.75.
  X.Scale = std::max(-Exp, 0);
  X.Neg = Value < 0 && !X.D.empty();
  return X;
}

// Digits as text: "-123.45"; the fraction shows exactly X.Scale digits.
String DecToText(const TDec& X, Char DecimalSeparator, Char ThousandSeparator = 0) {
  String Digits;
  for (Byte D : X.D) Digits += wchar_t(L'0' + D);
  // Guarantees at least one integer digit: "5" with Scale 2 becomes "005", split into "0" and
  // "05". An empty D with Scale 0 becomes "0".
  if (int(Digits.size()) <= X.Scale) Digits.insert(0, size_t(X.Scale) - Digits.size() + 1, L'0');
  String Int = Digits.substr(0, Digits.size() - size_t(X.Scale));
  String Frac = Digits.substr(Digits.size() - size_t(X.Scale));
  if (ThousandSeparator)
    for (int P = int(Int.size()) - 3; P > 0; P -= 3) Int.insert(size_t(P), 1, ThousandSeparator);
  String R = X.Neg && !X.D.empty() ? L"-" + Int : Int;
  if (!Frac.empty()) R += DecimalSeparator + Frac;
  return R;
}

TDec FromUnsigned(UInt64 V, bool Neg) {
  TDec X;
  while (V) {
    X.D.insert(X.D.begin(), Byte(V % 10));
    V /= 10;
  }
  X.Neg = Neg && !X.D.empty();
  return X;
}

// The integer part (rounded unless Truncate) as a wide integer; raises beyond 64 bits.
__int128 ToInt(TDec X, bool Truncate) {
  if (Truncate) {
    // Cutting the digits rounds towards zero, so 2.7 gives 2 and -0.5 gives 0; the other branch
    // rounds halves to even, so 2.5 gives 2 and 3.5 gives 4.
    size_t Keep = X.D.size() > size_t(X.Scale) ? X.D.size() - size_t(X.Scale) : 0;
    X.D.resize(Keep);
    X.Scale = 0;
  } else {
    RoundTo(X, 0);
  }
  // Twenty digits fit __int128 easily but can still exceed a 64-bit type, so callers check the
  // range of their own target.
  if (X.D.size() > 20) RaiseOverflow();
  __int128 V = 0;
  for (Byte D : X.D) V = V * 10 + D;
  return X.Neg ? -V : V;
}

}  // namespace

// ---- Text -------------------------------------------------------------------------------------

bool TryStrToBcd(const String& AValue, TBcd& Bcd, const TFormatSettings& AFormatSettings) {
  TDec X;
  // Bcd is assigned only after parsing and packing have both succeeded, so a false result leaves
  // it unchanged.
  if (!ParseDec(AValue, AFormatSettings.DecimalSeparator, X)) return false;
  try {
    Bcd = ToBcd(X);
  } catch (const EBcdException&) {
    return false;
  }
  return true;
}

bool TryStrToBcd(const String& AValue, TBcd& Bcd) { return TryStrToBcd(AValue, Bcd, FormatSettings); }

bool TryStrToBcdRounded(const String& AValue, Integer Decimals, TBcd& Bcd) {
  TDec X;
  // Exact parsing avoids rounding twice. A 0.4 followed by 63 nines would first become 0.5 at 63
  // places and then 1 at zero decimals, although it lies below a half.
  if (!ParseDec(AValue, FormatSettings.DecimalSeparator, X, true)) return false;
  RoundTo(X, std::clamp(Decimals, 0, MaxPlaces), true);
  try {
    Bcd = ToBcd(X);
  } catch (const EBcdException&) {
    return false;
  }
  return true;
}

TBcd StrToBcd(const String& AValue, const TFormatSettings& AFormatSettings) {
  TDec X;
  if (!ParseDec(AValue, AFormatSettings.DecimalSeparator, X))
    throw EBcdException(L"'" + AValue + L"' is not a valid BCD value");
  return ToBcd(X);
}

TBcd StrToBcd(const String& AValue) { return StrToBcd(AValue, FormatSettings); }

String BcdToStr(const TBcd& Bcd, const TFormatSettings& AFormatSettings) {
  TDec X = FromBcd(Bcd);
  StripTrailingZeros(X);
  return DecToText(X, AFormatSettings.DecimalSeparator);
}

String BcdToStr(const TBcd& Bcd) { return BcdToStr(Bcd, FormatSettings); }

namespace {
// Number must arrive without a sign; Neg alone selects the table that places the minus or the
// brackets. A format number outside the listed cases uses the last pattern.
String CurrencyPattern(const String& Number, bool Neg, const TFormatSettings& FS) {
  const String& C = FS.CurrencyString;
  if (!Neg) {
    switch (FS.CurrencyFormat) {
      case 0: return C + Number;
      case 1: return Number + C;
      case 2: return C + L" " + Number;
      default: return Number + L" " + C;
    }
  }
  switch (FS.NegCurrFormat) {
    case 0: return L"(" + C + Number + L")";
    case 1: return L"-" + C + Number;
    case 2: return C + L"-" + Number;
    case 3: return C + Number + L"-";
    case 4: return L"(" + Number + C + L")";
    case 5: return L"-" + Number + C;
    case 6: return Number + L"-" + C;
    case 7: return Number + C + L"-";
    case 8: return L"-" + Number + L" " + C;
    case 9: return L"-" + C + L" " + Number;
    case 10: return Number + L" " + C + L"-";
    case 11: return C + L" " + Number + L"-";
    case 12: return C + L" -" + Number;
    case 13: return Number + L"- " + C;
    case 14: return L"(" + C + L" " + Number + L")";
    default: return L"(" + Number + L" " + C + L")";
  }
}
}  // namespace

String BcdToStrF(const TBcd& Bcd, TFloatFormat Format, Integer Precision, Integer Digits,
                 const TFormatSettings& AFormatSettings) {
  TDec X = FromBcd(Bcd);
  Digits = std::clamp(Digits, 0, MaxPlaces);
  switch (Format) {
    case ffGeneral: {
      Precision = std::clamp(Precision, 1, MaxDigits);
      if (IntDigits(X) > Precision)
        return FloatToStrF(BcdToDouble(Bcd), ffGeneral, Precision, Digits, AFormatSettings);
      // Precision counts significant digits, and D has no leading zeros, so its length is that
      // count. With Precision 4, 123.456 has two digits too many and is rounded to one place,
      // 123.5.
      if (int(X.D.size()) > Precision) RoundTo(X, X.Scale - (int(X.D.size()) - Precision));
      StripTrailingZeros(X);
      return DecToText(X, AFormatSettings.DecimalSeparator);
    }
    case ffFixed: case ffNumber: case ffCurrency: {
      RoundTo(X, Digits);
      // Missing places are padded with zeros, so 1.5 with Digits 2 shows as 1.50.
      if (X.Scale < Digits) {
        X.D = Shifted(X.D, Digits - X.Scale);
        X.Scale = Digits;
      }
      Char Thousands = Format == ffFixed ? Char(0) : AFormatSettings.ThousandSeparator;
      if (Format != ffCurrency) return DecToText(X, AFormatSettings.DecimalSeparator, Thousands);
      // The sign is read after rounding, which has cleared it if nothing is left: -0.001 with two
      // places shows as a plain zero amount.
      bool Neg = X.Neg;
      X.Neg = false;
      return CurrencyPattern(DecToText(X, AFormatSettings.DecimalSeparator, Thousands), Neg, AFormatSettings);
    }
    default: return FloatToStrF(BcdToDouble(Bcd), Format, Precision, Digits, AFormatSettings);
  }
}

String BcdToStrF(const TBcd& Bcd, TFloatFormat Format, Integer Precision, Integer Digits) {
  return BcdToStrF(Bcd, Format, Precision, Digits, FormatSettings);
}

String FormatBcd(const String& Format, const TBcd& Bcd) {
  TDec X = FromBcd(Bcd);
  StripTrailingZeros(X);
  Currency C;
  // Up to four places fit Currency without rounding, so that path is exact. Longer fractions and
  // amounts beyond its range are formatted from a double and keep only a double's accuracy.
  if (X.Scale <= 4 && BCDToCurr(Bcd, C)) return FormatCurr(Format, C);
  return FormatFloat(Format, BcdToDouble(Bcd));
}

// ---- Arithmetic -------------------------------------------------------------------------------

void BcdAdd(const TBcd& bcdIn1, const TBcd& bcdIn2, TBcd& bcdOut) { bcdOut = ToBcd(Add(FromBcd(bcdIn1), FromBcd(bcdIn2))); }

void BcdSubtract(const TBcd& bcdIn1, const TBcd& bcdIn2, TBcd& bcdOut) {
  TDec B = FromBcd(bcdIn2);
  // Subtracts by adding the negated operand; zero is left unsigned. As in the other arithmetic
  // routines, bcdOut is written last, so it may be the same variable as an input.
  B.Neg = !B.Neg && !B.D.empty();
  bcdOut = ToBcd(Add(FromBcd(bcdIn1), B));
}

void BcdMultiply(const TBcd& bcdIn1, const TBcd& bcdIn2, TBcd& bcdOut) {
  TDec A = FromBcd(bcdIn1), B = FromBcd(bcdIn2), R;
  R.D = MulMag(A.D, B.D);
  // The places add up: 1.2 * 0.05 is 12 * 5 = 60 with Scale 3, or 0.060. The sum can reach 126,
  // which ToBcd rounds back to 63.
  R.Scale = A.Scale + B.Scale;
  R.Neg = A.Neg != B.Neg && !R.D.empty();
  bcdOut = ToBcd(R);
}

void BcdDivide(const TBcd& Dividend, const TBcd& Divisor, TBcd& bcdOut) {
  bcdOut = ToBcd(Divide(FromBcd(Dividend), FromBcd(Divisor)));
}

void BcdDivide(const TBcd& Dividend, Integer Divisor, TBcd& bcdOut) { BcdDivide(Dividend, IntegerToBcd(Divisor), bcdOut); }

Integer BcdCompare(const TBcd& bcd1, const TBcd& bcd2) { return Compare(FromBcd(bcd1), FromBcd(bcd2)); }
bool IsBcdNegative(const TBcd& Bcd) { return FromBcd(Bcd).Neg; }
bool IsBcdZero(const TBcd& Bcd) { return FromBcd(Bcd).D.empty(); }

// ---- Numbers ----------------------------------------------------------------------------------

TBcd DoubleToBcd(Double Value) {
  if (!std::isfinite(Value)) throw EBcdException(L"Invalid BCD value");
  char Buf[64];
  // Fifteen significant digits give the decimal a user would expect: 0.1 becomes exactly 0.1, not
  // the longer binary value behind it. RoundFloatToDecimals takes the exact value instead.
  std::snprintf(Buf, sizeof Buf, "%.15g", Value);
  TDec X;
  if (!ParseDec(String(Buf, Buf + std::strlen(Buf)), L'.', X)) throw EBcdException(L"Invalid BCD value");
  return ToBcd(X);
}

void DoubleToBcd(Double Value, TBcd& bcd) { bcd = DoubleToBcd(Value); }

Double BcdToDouble(const TBcd& Bcd) {
  TDec X = FromBcd(Bcd);
  std::string S = X.Neg ? "-" : "";
  for (Byte D : X.D) S += char('0' + D);
  if (X.D.empty()) return 0;
  // The text has digits and an exponent but no point, such as "-12345e-2" for -123.45, so the
  // locale's separator cannot affect strtod.
  S += "e-" + std::to_string(X.Scale);
  return std::strtod(S.c_str(), nullptr);
}

bool CurrToBCD(Currency Curr, TBcd& BCD, Integer Precision, Integer Decimals) {
  Int64 Raw = Curr.Raw();
  // Negating in unsigned arithmetic also works for the lowest Int64, whose magnitude has no signed
  // counterpart. Raw counts ten-thousandths, hence Scale 4.
  TDec X = FromUnsigned(Raw < 0 ? UInt64(0) - UInt64(Raw) : UInt64(Raw), Raw < 0);
  X.Scale = 4;
  Decimals = std::clamp(Decimals, 0, MaxPlaces);
  if (Decimals < 4) RoundTo(X, Decimals);
  else {
    X.D = Shifted(X.D, Decimals - 4);
    X.Scale = Decimals;
  }
  // Precision covers integer and fraction digits together. With Precision 5 and Decimals 2,
  // 1234.57 has four integer digits where three are allowed, so the result is false and BCD is not
  // touched.
  if (Precision > MaxDigits || IntDigits(X) > Precision - Decimals) return false;
  BCD = ToBcd(X);
  return true;
}

Currency RoundCurrToDecimals(Currency Value, Integer Decimals) {
  Int64 Unit = 1;
  // Unit is the last kept decimal in ten-thousandths: two decimals give 100. Raw 12350 (1.235)
  // leaves Rest 50, which is half, and becomes 12400 (1.24). For negative amounts Rest is negative
  // too, so -1.235 becomes -1.24.
  for (Integer I = std::max(Decimals, 0); I < 4; ++I) Unit *= 10;
  const Int64 Raw = Value.Raw(), Rest = Raw % Unit;
  if (Unit == 1 || Rest == 0) return Value;
  // Towards zero first, then one unit further when the rest is half a unit or more; beyond
  // Currency's range at its very ends, which no amount rounded so fits.
  __int128 Kept = Raw - Rest;
  const Int64 Half = Unit / 2;
  if (Rest >= Half) Kept += Unit;
  else if (Rest <= -Half) Kept -= Unit;
  if (Kept > INT64_MAX || Kept < INT64_MIN) RaiseOverflow();
  return Currency::FromRaw(Int64(Kept));
}

TBcd RoundFloatToDecimals(Extended Value, Integer Decimals) {
  if (!std::isfinite(Value)) throw EBcdException(L"Invalid BCD value");
  Decimals = std::clamp(Decimals, 0, MaxPlaces);
  // Below a quarter of the last decimal's unit it rounds to zero, however many digits it has.
  if (std::fabs(Value) < 0.25L * std::pow(10.0L, -Decimals)) return ToBcd(TDec());
  // Past 64 integer digits nothing fits.
  if (std::fabs(Value) >= 1e64L) RaiseOverflow();
  // Rounds the exact binary value, not its short decimal form: the double nearest 1.005 lies
  // slightly below it and gives 1.00 at two decimals.
  TDec X = FromFloat(Value);
  RoundTo(X, Decimals, true);
  return ToBcd(X);
}

TBcd RoundBcdToDecimals(const TBcd& Value, Integer Decimals) {
  TDec X = FromBcd(Value);
  // A value that already has few enough places is returned as stored, with its own Precision and
  // trailing zeros. Negative Decimals act as 0.
  if (X.Scale <= Decimals) return Value;
  RoundTo(X, std::max(Decimals, 0), true);
  return ToBcd(X);
}

bool BCDToCurr(const TBcd& BCD, Currency& Curr) {
  TDec X = FromBcd(BCD);
  RoundTo(X, 4);
  X.D = Shifted(X.D, 4 - X.Scale);
  // The largest Int64 has 19 digits, so anything longer cannot fit; the exact range is tested
  // after the digits are put together.
  if (X.D.size() > 19) return false;
  __int128 V = 0;
  for (Byte D : X.D) V = V * 10 + D;
  if (X.Neg) V = -V;
  if (V > INT64_MAX || V < INT64_MIN) return false;
  Curr = Currency::FromRaw(Int64(V));
  return true;
}

TBcd Int64ToBcd(Int64 Value) {
  return ToBcd(FromUnsigned(Value < 0 ? UInt64(0) - UInt64(Value) : UInt64(Value), Value < 0));
}

TBcd IntegerToBcd(Integer Value) { return Int64ToBcd(Value); }

Int64 BcdToInt64(const TBcd& Bcd, bool Truncate) {
  __int128 V = ToInt(FromBcd(Bcd), Truncate);
  if (V > INT64_MAX || V < INT64_MIN) RaiseOverflow();
  return Int64(V);
}

Integer BcdToInteger(const TBcd& Bcd, bool Truncate) {
  Int64 V = BcdToInt64(Bcd, Truncate);
  if (V > INT32_MAX || V < INT32_MIN) RaiseOverflow();
  return Integer(V);
}

bool NormalizeBcd(const TBcd& InBcd, TBcd& OutBcd, Word Prec, Word Scale) {
  if (Prec < 1 || Prec > MaxDigits || Scale > Prec || Scale > MaxPlaces) return false;
  TDec X = FromBcd(InBcd);
  if (X.Scale > Scale) RoundTo(X, Scale);
  X.D = Shifted(X.D, Scale - X.Scale);
  X.Scale = Scale;
  // Tested after rounding, which can add an integer digit. For Prec 5 and Scale 2, 12.345 becomes
  // 12.34 and is stored as 0, 1, 2, 3, 4; 1234.5 has four integer digits for three positions and
  // returns false, leaving OutBcd alone.
  if (IntDigits(X) > Prec - Scale) return false;
  TBcd B;
  TDigits D(size_t(Prec) - X.D.size(), 0);
  D.insert(D.end(), X.D.begin(), X.D.end());
  B.Precision = Byte(Prec);
  B.SignSpecialPlaces = Byte(Scale) | (X.Neg ? 0x80 : 0);
  for (int I = 0; I < Prec; ++I) B.Fraction[I / 2] |= Byte(I % 2 == 0 ? D[I] << 4 : D[I]);
  OutBcd = B;
  return true;
}

// Counts integer digits only, so 123.45 gives 3 and 0.5 gives 0.
Word BcdPrecision(const TBcd& Bcd) { return Word(IntDigits(FromBcd(Bcd))); }
Word BcdScale(const TBcd& Bcd) { return Word(Bcd.SignSpecialPlaces & 0x3F); }

// ---- The variant kind -------------------------------------------------------------------------

namespace {

struct TBcdPayload : Variant::TPayload {
  explicit TBcdPayload(const TBcd& B) : Bcd(B) {}
  TBcd Bcd;
};

// The cast is unchecked: V must already hold this variant kind. The reference points into V's
// payload, so it must not be used after V is given another value.
const TBcd& PayloadBcd(const Variant& V) { return static_cast<const TBcdPayload*>(V.CustomData())->Bcd; }

class TFMTBcdVariantType : public TCustomVariantType {
  DECLARE_CLASS(TFMTBcdVariantType, TCustomVariantType)
 public:
  TFMTBcdVariantType() : TCustomVariantType(L"FMTBcdVariantType") {}

  Variant Make(const TBcd& B) const { return Variant::FromCustom(VarType(), std::make_shared<TBcdPayload>(B)); }

  void Cast(Variant& Dest, const Variant& Source) const override {
    TVarType T = Source.Type();
    switch (T) {
      case varEmpty: Dest = Make(NullBcd); return;
      case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
      case varInt64: case varBoolean:
        Dest = Make(Int64ToBcd(Source.AsInt64()));
        return;
      // Has its own case because the upper half of the UInt64 range does not fit the Int64 used
      // for the other integers.
      case varUInt64: Dest = Make(ToBcd(FromUnsigned(Source.AsUInt64(), false))); return;
      case varSingle: case varDouble: case varDate:
        try {
          Dest = Make(DoubleToBcd(Source.AsDouble()));
        } catch (const EBcdException&) {
          RaiseCastError(T, VarType());
        }
        return;
      case varCurrency: {
        TBcd B;
        CurrToBCD(Source.AsCurrency(), B);
        Dest = Make(B);
        return;
      }
      case varOleStr: case varString: case varUString: {
        TBcd B;
        if (!TryStrToBcd(Source.AsString(), B)) RaiseCastError(T, VarType());
        Dest = Make(B);
        return;
      }
      default: RaiseCastError(T, VarType());
    }
  }

  void CastTo(Variant& Dest, const Variant& Source, TVarType AVarType) const override {
    const TBcd& B = PayloadBcd(Source);
    switch (AVarType) {
      case varOleStr: case varString: case varUString: Dest = VarAsType(Variant(BcdToStr(B)), AVarType); return;
      case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
      case varInt64: case varUInt64: {
        __int128 V;
        try {
          // Integer targets get halves rounded to even, so 2.5 becomes 2.
          V = ToInt(FromBcd(B), false);
        } catch (const EBcdOverflowException&) {
          VarOverflowError(VarType(), AVarType);
        }
        if (V > INT64_MAX || V < INT64_MIN) {
          // Beyond Int64 only varUInt64 can still take the value, and only up to its own maximum;
          // narrower types get their range check from VarAsType below.
          if (AVarType != varUInt64 || V < 0 || V > (__int128)UINT64_MAX) VarOverflowError(VarType(), AVarType);
          Dest = Variant(static_cast<unsigned long long>(V));
          return;
        }
        Dest = VarAsType(Variant(static_cast<long long>(V)), AVarType);
        return;
      }
      case varSingle: case varDouble: case varDate: Dest = VarAsType(Variant(BcdToDouble(B)), AVarType); return;
      case varCurrency: {
        Currency C;
        if (!BCDToCurr(B, C)) VarOverflowError(VarType(), AVarType);
        Dest = Variant(C);
        return;
      }
      // Tests the whole value, not a rounded integer, so 0.001 counts as true.
      case varBoolean: Dest = Variant(!IsBcdZero(B)); return;
      default: RaiseCastError(VarType(), AVarType);
    }
  }

  void BinaryOp(Variant& Left, const Variant& Right, TVarOp Operator) const override {
    const TBcd &A = PayloadBcd(Left), &B = PayloadBcd(Right);
    TBcd R;
    switch (Operator) {
      case opAdd: BcdAdd(A, B, R); break;
      case opSubtract: BcdSubtract(A, B, R); break;
      case opMultiply: BcdMultiply(A, B, R); break;
      case opDivide: BcdDivide(A, B, R); break;
      default: RaiseInvalidOp();
    }
    // A and B refer to the operands' payloads, so the result is built in R and Left replaced only
    // at the end.
    Left = Make(R);
  }

  void UnaryOp(Variant& Right, TVarOp Operator) const override {
    if (Operator != opNegate) RaiseInvalidOp();
    TBcd B = PayloadBcd(Right);
    // Flips the sign bit in a copy, skipping zero so that no signed zero is stored.
    if (!IsBcdZero(B)) B.SignSpecialPlaces ^= 0x80;
    Right = Make(B);
  }

  void Compare(const Variant& Left, const Variant& Right, TVarCompareResult& Relationship) const override {
    Integer C = BcdCompare(PayloadBcd(Left), PayloadBcd(Right));
    Relationship = C < 0 ? crLessThan : C > 0 ? crGreaterThan : crEqual;
  }

  // Asks for the other operand to be cast to this kind, so both hold a BCD payload by the time
  // BinaryOp or Compare reads them. Text is accepted by type alone; whether it is a number shows
  // only in Cast.
  bool LeftPromotion(const Variant& V, TVarOp, TVarType& RequiredVarType) const override {
    RequiredVarType = VarType();
    return Promotable(V.Type());
  }
  bool RightPromotion(const Variant& V, TVarOp, TVarType& RequiredVarType) const override {
    RequiredVarType = VarType();
    return Promotable(V.Type());
  }

 private:
  bool Promotable(TVarType T) const {
    return T == VarType() || T == varEmpty || T == varBoolean || T == varCurrency || T == varDate || T == varSingle || T == varDouble ||
           T == varOleStr || T == varString || T == varUString || (T >= varSmallint && T <= varInteger) ||
           (T >= varShortInt && T <= varUInt64);
  }
};

const TFMTBcdVariantType& BcdType() {
  // A local static is built on the first call, and once even if several threads arrive together,
  // so the kind is ready for whichever caller comes first.
  static const TFMTBcdVariantType T;
  return T;
}

}  // namespace

TVarType VarFMTBcd() { return BcdType().VarType(); }
bool VarIsFMTBcd(TVarType AVarType) { return AVarType == VarFMTBcd(); }
bool VarIsFMTBcd(const Variant& AValue) { return AValue.Type() == VarFMTBcd(); }
Variant VarFMTBcdCreate() { return BcdType().Make(NullBcd); }
Variant VarFMTBcdCreate(const TBcd& ABcd) {
  FromBcd(ABcd);  // refuses digits that are not decimal
  return BcdType().Make(ABcd);
}
void VarFMTBcdCreate(Variant& ADest, const TBcd& ABcd) { ADest = VarFMTBcdCreate(ABcd); }

namespace {
Variant Normalized(const TBcd& B, Word Precision, Word Scale) {
  TBcd N;
  // Raises both for a value with too many integer digits, such as 123.45 at Precision 4 and Scale
  // 2, and for a Precision or Scale that NormalizeBcd refuses.
  if (!NormalizeBcd(B, N, Precision, Scale)) RaiseOverflow();
  return BcdType().Make(N);
}
}  // namespace

Variant VarFMTBcdCreate(const String& AValue, Word Precision, Word Scale) {
  return Normalized(StrToBcd(AValue), Precision, Scale);
}

Variant VarFMTBcdCreate(Double AValue, Word Precision, Word Scale) {
  return Normalized(DoubleToBcd(AValue), Precision, Scale);
}

TBcd VarToBcd(const Variant& AValue) {
  if (VarIsFMTBcd(AValue)) return PayloadBcd(AValue);
  // The cast result is a temporary, but returning by value copies the number out before it is
  // destroyed.
  return PayloadBcd(VarAsType(AValue, VarFMTBcd()));
}
