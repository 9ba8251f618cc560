/*
 * Checks decimal numbers of up to 64 digits: their packed layout, text forms, arithmetic,
 * rounding, conversions and their use inside a Variant. Most tests parse text into a TBcd, run one
 * operation and compare the text of the result, so parsing and printing underlie nearly every
 * other check. The fixture pins the global format settings, since the formatted results depend on
 * separators and currency layout. Rounding differs by operation: conversions to Currency and
 * integers, normalizing and formatting take halves to even, while rounding to a field's decimals
 * takes them away from zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/FMTBcd.h"
#include "framework/SysUtils.h"

namespace {

class FMTBcdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatSettings.DecimalSeparator = L'.';
    FormatSettings.ThousandSeparator = L',';
    FormatSettings.CurrencyString = L"TL";
    // Currency format 3 puts the symbol after the amount with a space, and negative format 8 does
    // the same with a leading minus: -1234.5 reads -1,234.50 TL.
    FormatSettings.CurrencyFormat = 3;
    FormatSettings.NegCurrFormat = 8;
  }
  void TearDown() override { FormatSettings = FSaved; }

 private:
  // Copied while the fixture is constructed, before SetUp changes the global, so TearDown can put
  // back what other tests expect.
  TFormatSettings FSaved = FormatSettings;
};

std::string S(const String& W) { return UTF8Encode(W); }
TBcd B(const wchar_t* Text) { return StrToBcd(Text); }
std::string Str(const TBcd& V) { return S(BcdToStr(V)); }

TEST_F(FMTBcdTest, KeepsTheFrameworksRecordLayout) {
  // Digits are packed two to a byte, the first in the high half. 123.45 has five digits, so the
  // bytes are 12 34 50 and the last low half stays zero.
  TBcd X = B(L"123.45");
  EXPECT_EQ(X.Precision, 5);
  EXPECT_EQ(X.SignSpecialPlaces, 2);
  EXPECT_EQ(X.Fraction[0], 0x12);
  EXPECT_EQ(X.Fraction[1], 0x34);
  EXPECT_EQ(X.Fraction[2], 0x50);
  TBcd N = B(L"-0.05");
  EXPECT_EQ(N.Precision, 2);
  // The low bits count the decimals and 0x80 is the sign: two decimals on a negative number give
  // 0x82. The zero after the point is stored as a digit, hence precision 2 for -0.05.
  EXPECT_EQ(N.SignSpecialPlaces, 0x82);
  EXPECT_EQ(N.Fraction[0], 0x05);
  // Two header bytes and 32 bytes of packed digits, room for 64 digits.
  EXPECT_EQ(sizeof(TBcd), 34u);
}

TEST_F(FMTBcdTest, TextRoundTrips) {
  const String Sixty4(64, L'9');
  struct Case {
    String In;
    const char* Out;  // nullptr: not a number
  };
  const Case Cases[] = {
      {L"0", "0"},           {L"-0", "0"},          {L"000123.4500", "123.45"}, {L"1e3", "1000"},
      {L"1.5E-2", "0.015"},  {L"  7 ", "7"},        {L".5", "0.5"},             {L"5.", "5"},
      {L"+2", "2"},          {Sixty4, nullptr},     {Sixty4 + L"9", nullptr},   {L"1,5", nullptr},
      {L"", nullptr},        {L"-", nullptr},       {L"1e", nullptr},           {L"1.2.3", nullptr},
      {L"abc", nullptr},     {L"12a", nullptr},
  };
  for (const auto& C : Cases) {
    TBcd X;
    bool Ok = TryStrToBcd(C.In, X);
    // This row's null Out does not mean failure. Sixty-four nines are the longest integer that
    // fits, and the expected text is the input itself; the row with one more nine must be refused.
    if (C.In == Sixty4) {
      ASSERT_TRUE(Ok);
      EXPECT_EQ(BcdToStr(X), Sixty4);
      continue;
    }
    EXPECT_EQ(Ok, C.Out != nullptr) << S(C.In);
    if (Ok && C.Out) {
      EXPECT_EQ(Str(X), C.Out) << S(C.In);
    }
  }
  try {
    StrToBcd(L"abc");
    ADD_FAILURE();
  } catch (const EBcdException& E) {
    EXPECT_EQ(E.Message(), L"'abc' is not a valid BCD value");
  }
}

TEST_F(FMTBcdTest, ArithmeticIsExactBeyondDoublePrecision) {
  struct Case {
    const wchar_t *A, *Op, *B;
    const char* R;
  };
  const Case Cases[] = {
      {L"123456789012345678901234567890.12", L"+", L"0.01", "123456789012345678901234567890.13"},
      {L"0.1", L"+", L"0.2", "0.3"},
      {L"1", L"-", L"1.000001", "-0.000001"},
      {L"-5.5", L"+", L"5.5", "0"},
      {L"99999999999999999999", L"*", L"99999999999999999999", "9999999999999999999800000000000000000001"},
      {L"1.5", L"*", L"-2", "-3"},
      {L"10", L"/", L"4", "2.5"},
      {L"-7", L"/", L"2", "-3.5"},
      {L"1", L"/", L"8", "0.125"},
      {L"6.6", L"/", L"3", "2.2"},
  };
  for (const auto& C : Cases) {
    TBcd R;
    String Op = C.Op;
    if (Op == L"+") BcdAdd(B(C.A), B(C.B), R);
    else if (Op == L"-") BcdSubtract(B(C.A), B(C.B), R);
    else if (Op == L"*") BcdMultiply(B(C.A), B(C.B), R);
    else BcdDivide(B(C.A), B(C.B), R);
    EXPECT_EQ(Str(R), C.R) << S(C.A) << S(Op) << S(C.B);
  }
}

TEST_F(FMTBcdTest, DivisionKeepsSixtyFourDigitsAndRoundsTheLast) {
  TBcd R;
  BcdDivide(B(L"1"), B(L"3"), R);
  // The zero before the point takes one of the 64 digits, leaving 63 decimals. 20/3 also gets 63,
  // because its 6 takes that same place.
  EXPECT_EQ(Str(R), "0." + std::string(63, '3'));
  BcdDivide(B(L"2"), B(L"3"), R);
  EXPECT_EQ(Str(R), "0." + std::string(62, '6') + "7");
  BcdDivide(B(L"20"), 3, R);
  EXPECT_EQ(Str(R), "6." + std::string(62, '6') + "7");
  EXPECT_THROW(BcdDivide(B(L"1"), B(L"0"), R), EZeroDivide);
}

TEST_F(FMTBcdTest, OverflowBeyondSixtyFourIntegerDigits) {
  TBcd R;
  // The sum is 10^64, which needs 65 integer digits. The product below is 10^70 and needs 71.
  EXPECT_THROW(BcdAdd(B(String(64, L'9').c_str()), B(L"1"), R), EBcdOverflowException);
  EXPECT_THROW(BcdMultiply(B((L"1" + String(40, L'0')).c_str()), B((L"1" + String(30, L'0')).c_str()), R),
               EBcdOverflowException);
  // Fraction digits give way instead: 60 integer digits keep 4 decimals.
  BcdAdd(B((String(60, L'1') + L".123456789").c_str()), B(L"0"), R);
  // Four decimals remain of .123456789, and the dropped 56789 is over half, so .1234 becomes
  // .1235.
  EXPECT_EQ(Str(R), S(String(60, L'1') + L".1235"));
}

TEST_F(FMTBcdTest, CompareOrdersBySignAndMagnitude) {
  struct Case {
    const wchar_t *A, *B;
    Integer R;
  };
  // Stored scale and the sign of zero do not count: 1.10 equals 1.1 and 0 equals -0. For two
  // negatives the larger magnitude is the smaller number, so -2 is above -10.
  const Case Cases[] = {{L"1.10", L"1.1", 0}, {L"-1", L"0.5", -1}, {L"0", L"-0", 0},
                        {L"100", L"99.999", 1}, {L"-2", L"-10", 1}, {L"0.001", L"0.0009", 1}};
  for (const auto& C : Cases) EXPECT_EQ(BcdCompare(B(C.A), B(C.B)), C.R) << S(C.A) << " " << S(C.B);
}

TEST_F(FMTBcdTest, CurrencyConversionsRoundHalvesToEven) {
  TBcd X;
  // A raw Currency value counts ten-thousandths, so 12345 is 1.2345.
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(12345), X));
  EXPECT_EQ(Str(X), "1.2345");
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(-15000), X, 10, 2));
  // The requested scale is kept in the record although the text drops the trailing zero of -1.50.
  EXPECT_EQ(BcdScale(X), 2);
  EXPECT_EQ(Str(X), "-1.5");
  // Precision 5 with scale 2 leaves three integer digits, too few for 123456.
  EXPECT_FALSE(CurrToBCD(Currency(123456), X, 5, 2));

  struct Case {
    const wchar_t* In;
    bool Ok;
    Int64 Raw;
  };
  // 1.23455 is 12345.5 raw units and goes to the even 12346, while 1.23445 is 12344.5 and goes
  // down to 12344. The last rows sit on the ends of the 64-bit range, where the negative side
  // reaches one unit further.
  const Case Cases[] = {{L"1.23455", true, 12346},  {L"1.23445", true, 12344},
                        {L"-2.50005", true, -25000}, {L"0.00005", true, 0},
                        {L"922337203685477.5807", true, INT64_MAX}, {L"922337203685477.5808", false, 0},
                        {L"-922337203685477.5808", true, INT64_MIN}};
  for (const auto& C : Cases) {
    Currency Cur;
    EXPECT_EQ(BCDToCurr(B(C.In), Cur), C.Ok) << S(C.In);
    if (C.Ok) {
      EXPECT_EQ(Cur.Raw(), C.Raw) << S(C.In);
    }
  }
}

// A BCD field's decimals: half a unit of the last one away from zero, on either sign, the same for
// a currency amount and an exact decimal; the very ends of Currency's range do not round into it.
TEST_F(FMTBcdTest, RoundingToDecimalsTakesHalvesAwayFromZero) {
  struct Case {
    const wchar_t* In;
    Integer Decimals;
    const char* Out;
  };
  // These halves are exact in decimal. As a double, 2.675 is slightly below the half and could
  // round to 2.67.
  const Case Cases[] = {{L"12.345", 2, "12.35"}, {L"0.005", 2, "0.01"},   {L"0.015", 2, "0.02"},
                        {L"-2.675", 2, "-2.68"}, {L"7.125", 2, "7.13"},   {L"-0.005", 2, "-0.01"},
                        {L"1.0049", 2, "1"},     {L"-1.0049", 2, "-1"},   {L"2.5", 0, "3"},
                        {L"-2.5", 0, "-3"},      {L"0.4999", 0, "0"},     {L"1.2345", 4, "1.2345"},
                        {L"9.99995", 4, "10"},   {L"0.00005", 4, "0.0001"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(S(C.In));
    EXPECT_EQ(Str(RoundBcdToDecimals(B(C.In), C.Decimals)), C.Out);
    Currency In;
    // Currency holds four decimals, so inputs such as 9.99995 would already be rounded on the way
    // in; they are checked only as TBcd.
    if (BcdScale(B(C.In)) <= 4 && TryStrToCurr(C.In, In)) {
      EXPECT_EQ(S(CurrToStr(RoundCurrToDecimals(In, C.Decimals))), C.Out);
    }
  }
  EXPECT_EQ(RoundCurrToDecimals(Currency::FromRaw(INT64_MAX), 4).Raw(), INT64_MAX);
  // Subtracting 5807 leaves exactly 922337203685477.0000, a whole amount that rounding leaves
  // alone.
  EXPECT_EQ(RoundCurrToDecimals(Currency::FromRaw(INT64_MAX - 5807), 0).Raw(), INT64_MAX - 5807);
  // The fraction .5807 rounds up to a whole amount above the largest Currency. The lowest value
  // overflows the same way on the negative side.
  EXPECT_THROW(RoundCurrToDecimals(Currency::FromRaw(INT64_MAX), 0), EBcdOverflowException);
  EXPECT_THROW(RoundCurrToDecimals(Currency::FromRaw(INT64_MIN), 0), EBcdOverflowException);
  // The lowest value ends in .5808; two decimals make it .5800, eight raw units nearer zero.
  EXPECT_EQ(RoundCurrToDecimals(Currency::FromRaw(INT64_MIN), 2).Raw(), INT64_MIN + 8);
}

TEST_F(FMTBcdTest, NormalizeFitsPrecisionAndScale) {
  struct Case {
    const wchar_t* In;
    Word Prec, Scale;
    const char* Out;  // nullptr: does not fit
  };
  // Halves go to even here, so 1.005 becomes 1 and 1.015 becomes 1.02. Rounding comes before the
  // fit check: 999.999 turns into 1000.00, six digits where five are allowed. Scale 4 of precision
  // 4 leaves no integer digits for 12.
  const Case Cases[] = {{L"1.005", 10, 2, "1"},     {L"1.015", 10, 2, "1.02"}, {L"999.999", 5, 2, nullptr},
                        {L"999.99", 5, 2, "999.99"}, {L"-0.004", 4, 2, "0"},   {L"12", 4, 4, nullptr}};
  for (const auto& C : Cases) {
    // A recognizable value, so that a failed call can be seen to leave the output untouched.
    TBcd Out = B(L"7");
    bool Ok = NormalizeBcd(B(C.In), Out, C.Prec, C.Scale);
    EXPECT_EQ(Ok, C.Out != nullptr) << S(C.In);
    if (!C.Out) {
      EXPECT_EQ(Str(Out), "7") << "left alone";
      continue;
    }
    EXPECT_EQ(Str(Out), C.Out) << S(C.In);
    EXPECT_EQ(Out.Precision, C.Prec);
    EXPECT_EQ(BcdScale(Out), C.Scale);
    // -0.004 rounds to zero, and the sign must go with the digits.
    EXPECT_FALSE(IsBcdNegative(Out) && IsBcdZero(Out));
  }
  TBcd N;
  ASSERT_TRUE(NormalizeBcd(B(L"123.4"), N, 6, 2));
  // Precision 6 with scale 2 pads the front: 123.4 is stored as 0123.40, bytes 01 23 40.
  EXPECT_EQ(N.Fraction[0], 0x01);
  EXPECT_EQ(N.Fraction[1], 0x23);
  EXPECT_EQ(N.Fraction[2], 0x40);
  // BcdPrecision counts integer digits without leading zeros, unlike the Precision field, which is
  // 6 here. A value below one gives 0.
  EXPECT_EQ(BcdPrecision(N), 3);
  EXPECT_EQ(BcdPrecision(B(L"0.5")), 0);
  EXPECT_EQ(BcdScale(B(L"0.5")), 1);
}

TEST_F(FMTBcdTest, DoubleAndIntegerConversions) {
  // The conversion yields the short decimal form, not the long binary expansion that a double of
  // 0.1 really holds.
  EXPECT_EQ(Str(DoubleToBcd(0.1)), "0.1");
  EXPECT_EQ(Str(DoubleToBcd(1e20)), "100000000000000000000");
  EXPECT_EQ(Str(DoubleToBcd(-1.5e-7)), "-0.00000015");
  EXPECT_THROW(DoubleToBcd(std::nan("")), EBcdException);
  EXPECT_EQ(BcdToDouble(B(L"0.1")), 0.1);
  EXPECT_EQ(BcdToDouble(B(L"-123456.789")), -123456.789);
  EXPECT_EQ(Str(IntegerToBcd(-2147483647 - 1)), "-2147483648");
  EXPECT_EQ(Str(Int64ToBcd(INT64_MIN)), "-9223372036854775808");
  // Halves go to even: 2.5 gives 2 and 3.5 gives 4. The true flag below cuts the fraction instead,
  // so -2.7 gives -2 and not -3.
  EXPECT_EQ(BcdToInteger(B(L"2.5")), 2);
  EXPECT_EQ(BcdToInteger(B(L"3.5")), 4);
  EXPECT_EQ(BcdToInteger(B(L"-2.7"), true), -2);
  EXPECT_EQ(BcdToInt64(B(L"9223372036854775807")), INT64_MAX);
  EXPECT_THROW(BcdToInteger(B(L"3000000000")), EBcdOverflowException);
  EXPECT_THROW(BcdToInt64(B(L"9223372036854775808")), EBcdOverflowException);
}

TEST_F(FMTBcdTest, FormattedText) {
  struct Case {
    const wchar_t* In;
    TFloatFormat F;
    Integer Prec, Digits;
    const char* Out;
  };
  // Formatting also rounds halves to even: 0.5 prints as 0, 1.5 as 2, and .125 as .12. For
  // ffGeneral the precision counts significant digits, so 3.14159 at 4 gives 3.142.
  const Case Cases[] = {
      {L"1234567.891", ffFixed, 18, 2, "1234567.89"},
      {L"1234567.891", ffNumber, 18, 2, "1,234,567.89"},
      {L"1234567.891", ffCurrency, 18, 2, "1,234,567.89 TL"},
      {L"-1234.5", ffCurrency, 18, 2, "-1,234.50 TL"},
      {L"0.5", ffFixed, 18, 0, "0"},
      {L"1.5", ffFixed, 18, 0, "2"},
      {L"3.14159", ffGeneral, 4, 0, "3.142"},
      {L"123456789012345678901234567890.125", ffFixed, 64, 2, "123456789012345678901234567890.12"},
  };
  for (const auto& C : Cases) EXPECT_EQ(S(BcdToStrF(B(C.In), C.F, C.Prec, C.Digits)), C.Out) << S(C.In);
  EXPECT_EQ(FormatBcd(L"#,##0.00", B(L"1234.5")), L"1,234.50");
}

// ---- The variant kind -------------------------------------------------------------------------

TEST_F(FMTBcdTest, VariantKindIsExactInArithmetic) {
  Variant Big = VarFMTBcdCreate(L"123456789012345678901234567890.12", 64, 2);
  Variant Sum = Big + VarFMTBcdCreate(L"0.01", 10, 2);
  EXPECT_TRUE(VarIsFMTBcd(Sum));
  EXPECT_EQ(VarToStr(Sum), L"123456789012345678901234567890.13");
  EXPECT_EQ(VarTypeAsText(VarType(Sum)), L"FMTBcdVariantType");
  // Code that tests VarIsNumeric does not see this kind as a number; VarIsFMTBcd has to be asked.
  EXPECT_FALSE(VarIsNumeric(Sum));
  EXPECT_TRUE(VarIsCustom(Sum));

  struct Case {
    Variant V;
    const char* Text;
  };
  // The decimal kind wins on either side of the operator, whether the other operand is a double,
  // integer, Currency or numeric text. Unassigned counts as zero.
  const Case Cases[] = {
      {VarFMTBcdCreate(L"1.10", 10, 2) + 2.2, "3.3"},
      {1 + VarFMTBcdCreate(L"0.5", 10, 2), "1.5"},
      {VarFMTBcdCreate(L"2", 10, 0) * Variant(Currency(1.25)), "2.5"},
      {VarFMTBcdCreate(L"10", 10, 0) / 4, "2.5"},
      {VarFMTBcdCreate(L"1", 10, 0) - Variant(L"0.25"), "0.75"},
      {Unassigned + VarFMTBcdCreate(L"7", 10, 0), "7"},
      {-VarFMTBcdCreate(L"7", 10, 0), "-7"},
  };
  for (const auto& C : Cases) {
    EXPECT_TRUE(VarIsFMTBcd(C.V)) << C.Text;
    EXPECT_EQ(S(VarToStr(C.V)), C.Text);
  }
  // Null spreads through arithmetic, whereas an array or text that is no number raises an error.
  EXPECT_TRUE(VarIsNull(VarFMTBcdCreate(L"1", 10, 0) + Null));
  EXPECT_THROW(VarFMTBcdCreate(L"1", 10, 0) + VarArrayOf({1}), EVariantInvalidOpError);
  EXPECT_THROW(VarFMTBcdCreate(L"1", 10, 0) + Variant(L"abc"), EVariantTypeCastError);
}

TEST_F(FMTBcdTest, SummaryAccumulatesExactly) {
  // Sum, average, minimum and maximum of mixed numeric values, the way the footers total them.
  const Variant Values[] = {Variant(1.1), Variant(Currency(2.2)), Variant(3), Null, Variant(L"4.4")};
  // Null means no value yet, so the first one becomes the start of each total and an empty column
  // would stay Null.
  Variant Sum = Null, Min = Null, Max = Null;
  int Count = 0;
  for (const auto& V : Values) {
    if (VarIsNull(V)) continue;
    // Converting before adding keeps binary error out: 1.1 + 2.2 + 3 + 4.4 is exactly 10.7. Null
    // is skipped and not counted, so the average divides by 4.
    Variant X = VarAsType(V, VarFMTBcd());
    ++Count;
    Sum = VarIsNull(Sum) ? X : Sum + X;
    if (VarIsNull(Min) || Min > X) Min = X;
    if (VarIsNull(Max) || Max < X) Max = X;
  }
  EXPECT_EQ(VarToStr(Sum), L"10.7");
  EXPECT_EQ(VarToStr(Sum / Count), L"2.675");
  EXPECT_EQ(VarToStr(Min), L"1.1");
  EXPECT_EQ(VarToStr(Max), L"4.4");
}

TEST_F(FMTBcdTest, VariantKindComparesAndConverts) {
  Variant X = VarFMTBcdCreate(L"2.5", 10, 2);
  EXPECT_EQ(VarCompareValue(X, 2), vrGreaterThan);
  EXPECT_EQ(VarCompareValue(3, X), vrGreaterThan);
  // Against Null the answer is only unequal, with no order either way.
  EXPECT_EQ(VarCompareValue(X, Null), vrNotEqual);
  EXPECT_TRUE(X == Variant(L"2.50"));
  EXPECT_TRUE(X < 3.0);
  EXPECT_TRUE(X == Variant(Currency(2.5)));

  EXPECT_EQ(VarAsType(X, varCurrency).AsCurrency().Raw(), 25000);
  EXPECT_EQ(VarType(VarAsType(X, varInteger)), varInteger);
  EXPECT_EQ(X.AsInteger(), 2);
  EXPECT_EQ(X.AsDouble(), 2.5);
  EXPECT_EQ(X.AsString(), L"2.5");
  EXPECT_TRUE(X.AsBoolean());
  EXPECT_EQ(Str(VarToBcd(Variant(Currency(1.5)))), "1.5");
  EXPECT_EQ(Str(VarToBcd(Variant(Int64(-12)))), "-12");
  EXPECT_THROW(VarAsType(Variant(L"abc"), VarFMTBcd()), EVariantTypeCastError);
  // Converting Null fails, although Null is accepted as an operand in arithmetic.
  EXPECT_THROW(VarAsType(Null, VarFMTBcd()), EVariantTypeCastError);
  // The variant layer reports overflow with its own exception class, not the EBcdOverflowException
  // that BcdToInteger throws.
  EXPECT_THROW(VarFMTBcdCreate(L"1e30", 64, 0).AsInteger(), EVariantOverflowError);
  // Precision 5 with scale 2 leaves three integer digits, and 1000 needs four.
  EXPECT_THROW(VarFMTBcdCreate(L"1000", 5, 2), EBcdOverflowException);
  EXPECT_EQ(VarToStr(VarFMTBcdCreate(1.23456, 18, 4)), L"1.2346");
  EXPECT_EQ(VarToStr(VarFMTBcdCreate()), L"0");
  EXPECT_EQ(Format(L"%s", {X}), L"2.5");
}

}  // namespace
