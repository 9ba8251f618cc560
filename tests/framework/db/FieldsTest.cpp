// Field classes: the conversions each offers between its native value and text, numbers,
// dates and Null, and the native layouts they hand the dataset.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "framework/sysutils/DateTime.h"
#include "tests/framework/db/ArrayDataSet.h"
#include "tests/framework/sysutils/LocaleScope.h"

namespace {

// One open dataset in edit mode with a single field of the type asked for.
class OneField {
 public:
  OneField(TFieldType Type, Integer Size = 0) : DS(new TArrayDataSet(nullptr)) {
    DS->GetFieldDefs()->Add(L"F", Type, Size);
    DS->Open();
    DS->Append();
    F = DS->FieldByName(L"F");
  }
  ~OneField() { delete DS; }
  TArrayDataSet* DS;
  TField* F;
};

struct TTextCase {
  TFieldType Type;
  Integer Size;
  const wchar_t* Input;      // through AsString
  const wchar_t* AsString;   // read back
  double AsFloat;            // NaN: not compared
  const wchar_t* Class;
};

TEST(Fields, TextRoundTripsPerClass) {
  const double NoFloat = std::numeric_limits<double>::quiet_NaN();
  const TTextCase Cases[] = {
      {ftString, 10, L"abc", L"abc", NoFloat, L"TStringField"},
      {ftString, 3, L"abcdef", L"abc", NoFloat, L"TStringField"},  // cut to Size
      {ftString, 10, L"12.5", L"12.5", 12.5, L"TStringField"},
      {ftWideString, 10, L"Şişli İğne", L"Şişli İğne", NoFloat, L"TWideStringField"},
      {ftSmallint, 0, L"-32768", L"-32768", -32768, L"TSmallintField"},
      {ftInteger, 0, L" 42 ", L"42", 42, L"TIntegerField"},
      {ftWord, 0, L"65535", L"65535", 65535, L"TWordField"},
      {ftShortint, 0, L"-128", L"-128", -128, L"TShortintField"},
      {ftByte, 0, L"255", L"255", 255, L"TByteField"},
      {ftLongWord, 0, L"4294967295", L"4294967295", 4294967295.0, L"TLongWordField"},
      {ftLargeint, 0, L"-9000000000", L"-9000000000", -9e9, L"TLargeintField"},
      {ftAutoInc, 0, L"7", L"7", 7, L"TAutoIncField"},
      {ftFloat, 0, L"0.1", L"0.1", 0.1, L"TFloatField"},
      {ftCurrency, 0, L"1234.5", L"1234.5", 1234.5, L"TCurrencyField"},
      {ftSingle, 0, L"0.5", L"0.5", 0.5, L"TSingleField"},
      {ftExtended, 0, L"-2.25", L"-2.25", -2.25, L"TExtendedField"},
      {ftBCD, 2, L"12.3456", L"12.35", 12.35, L"TBCDField"},  // Size is the decimals kept
      {ftFMTBcd, 4, L"123456789012.1234", L"123456789012.1234", 123456789012.1234, L"TFMTBCDField"},
      {ftBoolean, 0, L"t", L"True", NoFloat, L"TBooleanField"},
      {ftBoolean, 0, L"FALSE", L"False", NoFloat, L"TBooleanField"},
      {ftGuid, 38, L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", NoFloat,
       L"TGuidField"},
      {ftMemo, 0, L"long text", L"long text", NoFloat, L"TMemoField"},
      {ftWideMemo, 0, L"Çok uzun ğ", L"Çok uzun ğ", NoFloat, L"TWideMemoField"},
      {ftVarBytes, 8, L"abc", L"abc", NoFloat, L"TVarBytesField"},
  };
  FormatSettings.DecimalSeparator = L'.';
  for (const TTextCase& C : Cases) {
    SCOPED_TRACE(C.Class);
    SCOPED_TRACE(C.Input);
    OneField T(C.Type, C.Size);
    EXPECT_EQ(T.F->ClassName(), C.Class);
    EXPECT_TRUE(T.F->IsNull());
    T.F->SetAsString(C.Input);
    EXPECT_FALSE(T.F->IsNull());
    EXPECT_EQ(T.F->GetAsString(), C.AsString);
    if (!std::isnan(C.AsFloat)) {
      EXPECT_DOUBLE_EQ(T.F->GetAsFloat(), C.AsFloat);
    }
    // The value survives a post and comes back from the stored record.
    T.DS->Post();
    EXPECT_EQ(T.F->GetAsString(), C.AsString);
    T.DS->Edit();
    T.F->Clear();
    EXPECT_TRUE(T.F->IsNull());
    EXPECT_TRUE(T.F->GetAsVariant().IsNull());
    T.DS->Cancel();
    EXPECT_EQ(T.F->GetAsString(), C.AsString);
  }
}

// The extended field keeps in its ten bytes every double, infinities and NaN among them, and
// shows each as the float field shows it.
TEST(Fields, AnExtendedFieldKeepsEveryDouble) {
  const double Inf = std::numeric_limits<double>::infinity();
  const double Values[] = {std::numeric_limits<double>::quiet_NaN(), Inf, -Inf, -0.0, 0.0, 1.0 / 3, -2.25,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min()};
  for (double V : Values) {
    SCOPED_TRACE(V);
    OneField Ext(ftExtended);
    OneField Float(ftFloat);
    Ext.F->SetAsFloat(V);
    Float.F->SetAsFloat(V);
    Ext.DS->Post();
    Float.DS->Post();
    const double Back = Ext.F->GetAsFloat();
    if (std::isnan(V)) {
      EXPECT_TRUE(std::isnan(Back)) << Back;
    } else {
      EXPECT_EQ(Back, V);
      EXPECT_EQ(std::signbit(Back), std::signbit(V));
    }
    EXPECT_EQ(Ext.F->GetAsString(), Float.F->GetAsString());
    EXPECT_EQ(Ext.F->GetDisplayText(), Float.F->GetDisplayText());
  }
}

// A BCD field of two decimals keeps an amount with more as a till does, half a cent away from
// zero, whether the amount comes as text, a currency or a variant, and after the post alike.
TEST(Fields, ABcdFieldRoundsItsDecimalsHalfAwayFromZero) {
  const std::pair<const wchar_t*, const wchar_t*> Cases[] = {
      {L"12.345", L"12.35"}, {L"0.005", L"0.01"}, {L"0.015", L"0.02"}, {L"-2.675", L"-2.68"},
      {L"7.125", L"7.13"},   {L"-0.005", L"-0.01"}, {L"1.0049", L"1"}};
  const TFormatSettings Saved = FormatSettings;
  FormatSettings.DecimalSeparator = L'.';
  for (TFieldType Type : {ftBCD, ftFMTBcd}) {
    for (const auto& [In, Kept] : Cases) {
      SCOPED_TRACE(In);
      OneField T(Type, 2);
      const Currency Amount = StrToCurr(In, TFormatSettings::Invariant());
      for (Integer Road = 0; Road < 3; ++Road) {
        SCOPED_TRACE(Road);
        if (Road == 0) T.F->SetAsString(In);
        else if (Road == 1) T.F->SetAsCurrency(Amount);
        else T.F->SetAsVariant(Variant(Amount));
        EXPECT_EQ(T.F->GetAsString(), Kept);
      }
      T.DS->Post();
      EXPECT_EQ(T.F->GetAsString(), Kept);
    }
  }
  FormatSettings = Saved;
}

TEST(Fields, BadTextAndOutOfRangeValuesAreRefused) {
  struct TCase {
    TFieldType Type;
    const wchar_t* Input;
    const wchar_t* Message;
  } Cases[] = {
      {ftInteger, L"1x", L"'1x' is not a valid integer value for field 'F'"},
      {ftSmallint, L"40000", L"40000 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
      {ftByte, L"-1", L"-1 is not a valid value for field 'F'. The allowed range is 0 to 255"},
      {ftFloat, L"1,2,3", L"'1,2,3' is not a valid floating point value for field 'F'"},
      {ftBoolean, L"maybe", L"'maybe' is not a valid boolean value for field 'F'"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Input);
    OneField T(C.Type);
    try {
      T.F->SetAsString(C.Input);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    EXPECT_TRUE(T.F->IsNull());  // nothing was stored
  }
}

TEST(Fields, NativeLayoutsOfTheNumericAndDateKinds) {
  {
    OneField T(ftSmallint);
    T.F->SetAsInteger(-2);
    TValueBuffer B;
    ASSERT_TRUE(T.F->GetData(B));
    EXPECT_EQ(B, (TValueBuffer{0xFE, 0xFF}));
    EXPECT_EQ(T.F->GetDataSize(), 2);
  }
  {
    OneField T(ftBoolean);
    T.F->SetAsBoolean(true);
    TValueBuffer B;
    ASSERT_TRUE(T.F->GetData(B));
    EXPECT_EQ(B, (TValueBuffer{1, 0}));
  }
  {
    OneField T(ftString, 4);
    T.F->SetAsString(L"ab");
    TValueBuffer B;
    ASSERT_TRUE(T.F->GetData(B));
    EXPECT_EQ(B, (TValueBuffer{'a', 'b', 0, 0, 0}));
  }
  {
    // A date is stored as the day number counted from 0001-01-01 as day 1.
    OneField T(ftDate);
    T.F->SetAsDateTime(EncodeDate(2021, 3, 4));
    TValueBuffer B;
    ASSERT_TRUE(T.F->GetData(B));
    Integer Day = 0;
    std::memcpy(&Day, B.data(), 4);
    EXPECT_EQ(Day, DateTimeToTimeStamp(EncodeDate(2021, 3, 4)).Date);
    EXPECT_EQ(T.F->GetAsDateTime().Val, EncodeDate(2021, 3, 4).Val);
  }
  {
    // A time: milliseconds since midnight.
    OneField T(ftTime);
    T.F->SetAsDateTime(EncodeTime(1, 2, 3, 4));
    TValueBuffer B;
    ASSERT_TRUE(T.F->GetData(B));
    Integer MS = 0;
    std::memcpy(&MS, B.data(), 4);
    EXPECT_EQ(MS, ((1 * 60 + 2) * 60 + 3) * 1000 + 4);
  }
  {
    // BCD: native TBcd, read by the field as a currency.
    OneField T(ftBCD, 4);
    T.F->SetAsCurrency(Currency(12.5));
    TValueBuffer B;
    ASSERT_TRUE(T.F->GetData(B));
    ASSERT_EQ(B.size(), sizeof(TBcd));
    TBcd Bcd;
    std::memcpy(&Bcd, B.data(), sizeof(Bcd));
    EXPECT_EQ(BcdToStr(Bcd), L"12.5");
  }
}

// A date field keeps of a value the day its time stamp gives, a whole day taken as it is
// included: the same day (-0 as 0), at the calendar's ends and past them, around midnight on
// both sides of the epoch.
TEST(Fields, ADateFieldKeepsTheDayItsTimeStampGives) {
  const double Days[] = {0.0, -0.0, 1.0, -1.0, 45000.0, 45000.5, 45000.999999999, -0.5, -1.5, -0.999999999,
                         2958465.0, -693593.0, -693594.0, 1e8, -1e8, 99999999.0, -99999999.5, 1e-300, -1e-300};
  for (double V : Days) {
    SCOPED_TRACE(V);
    const TTimeStamp Stamp = DateTimeToTimeStamp(TDateTime(V));
    const double Want = std::fabs(V) > 1e8 ? std::trunc(V) : double(Stamp.Date - DateDelta);
    const double Kept = TDateTimeField::KeptDateTime(ftDate, TDateTime(V)).Val;
    EXPECT_EQ(Kept, Want);
    EXPECT_FALSE(std::signbit(Kept) && Kept == 0);
  }
}

TEST(Fields, DateTimeTextAndDisplayFormat) {
  OneField T(ftDateTime);
  auto* D = static_cast<TDateTimeField*>(T.F);
  TDateTime V = EncodeDate(2024, 5, 6);
  ReplaceTime(V, EncodeTime(7, 8, 9, 0));
  D->SetAsDateTime(V);
  D->SetDisplayFormat(L"yyyy-mm-dd hh:nn");
  EXPECT_EQ(D->GetDisplayText(), L"2024-05-06 07:08");
  EXPECT_EQ(D->GetAsString(), DateTimeToStr(V));
  D->Clear();
  EXPECT_EQ(D->GetDisplayText(), L"");
}

TEST(Fields, NumericDisplayAndEditFormats) {
  OneField T(ftFloat);
  auto* F = static_cast<TFloatField*>(T.F);
  F->SetAsFloat(1234.5);
  F->SetDisplayFormat(L"#,##0.00");
  F->SetEditFormat(L"0.0");
  EXPECT_EQ(F->GetDisplayText(), L"1,234.50");
  EXPECT_EQ(F->GetText(), L"1234.5");
}

TEST(Fields, BooleanDisplayValues) {
  OneField T(ftBoolean);
  auto* B = static_cast<TBooleanField*>(T.F);
  B->SetDisplayValues(L"Evet;Hayır");
  B->SetAsString(L"H");
  EXPECT_FALSE(B->GetAsBoolean());
  EXPECT_EQ(B->GetDisplayText(), L"Hayır");
  B->SetAsString(L"evet");
  EXPECT_EQ(B->GetAsString(), L"Evet");
}

TEST(Fields, GetAndSetTextEventsAndValidate) {
  OneField T(ftInteger);
  T.F->SetOnGetText([](TField* F, String& Text, bool Display) {
    Text = (Display ? L"#" : L"") + IntToStr(F->GetAsInteger());
  });
  T.F->SetOnSetText([](TField* F, const String& Text) { F->SetAsInteger(StrToInt(Text) * 10); });
  T.F->SetText(L"4");
  EXPECT_EQ(T.F->GetAsInteger(), 40);
  EXPECT_EQ(T.F->GetDisplayText(), L"#40");
  EXPECT_EQ(T.F->GetText(), L"40");
  // OnValidate sees the incoming value and may refuse it before it is stored.
  T.F->SetOnValidate([](TField* F) {
    if (F->GetAsInteger() < 0) throw EDatabaseError(L"negative");
  });
  EXPECT_THROW(T.F->SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(T.F->GetAsInteger(), 40);
}

TEST(Fields, FieldTypeOrderIsTheStandardOne) {
  EXPECT_EQ(Integer(ftWideString), 24);
  EXPECT_EQ(Integer(ftTimeStamp), 36);
  EXPECT_EQ(Integer(ftTimeStampOffset), 49);
  EXPECT_EQ(Integer(ftSingle), 51);
  EXPECT_EQ(FieldTypeCount, 52);
  EXPECT_STREQ(FieldTypeNames[ftFMTBcd], L"FMTBcd");
}

// ---- Characters an editor lets the user type ------------------------------------------------------

TEST(FieldValidChars, EachKindTakesItsCharacters) {
  // CTest's Turkish run has a user whose decimal separator is the comma.
  if (GetEnvironmentVariable(L"QAL_LOCALE") == L"tr_TR") {
    EXPECT_EQ(FormatSettings.DecimalSeparator, L',');
  }
  const Char D = FormatSettings.DecimalSeparator;
  const Char NotD = D == L'.' ? L',' : L'.';
  enum TKind { Everything, Whole, Fraction };
  struct TCase {
    TFieldType Type;
    Integer Size;
    TKind Kind;
  };
  const TCase Cases[] = {
      {ftString, 10, Everything},  {ftWideString, 10, Everything}, {ftMemo, 0, Everything},
      {ftDate, 0, Everything},     {ftDateTime, 0, Everything},    {ftBoolean, 0, Everything},
      {ftGuid, 38, Everything},    {ftInteger, 0, Whole},          {ftSmallint, 0, Whole},
      {ftWord, 0, Whole},          {ftByte, 0, Whole},             {ftLargeint, 0, Whole},
      {ftAutoInc, 0, Whole},       {ftLongWord, 0, Whole},         {ftFloat, 0, Fraction},
      {ftCurrency, 0, Fraction},   {ftSingle, 0, Fraction},        {ftExtended, 0, Fraction},
      {ftBCD, 2, Fraction},        {ftFMTBcd, 4, Fraction},
  };
  struct TProbe {
    Char C;
    bool Whole, Fraction;  // Everything takes all of them
  };
  const TProbe Probes[] = {{L'0', true, true},   {L'9', true, true},    {L'+', true, true},   {L'-', true, true},
                           {D, false, true},     {NotD, false, false},  {L'e', false, true},  {L'E', false, true},
                           {L'a', false, false}, {L'x', false, false},  {L' ', false, false}, {L'/', false, false},
                           {L'ğ', false, false}, {L'İ', false, false},  {L'%', false, false}, {0x0661, false, false},
                           {L'ı', false, false}, {L'Ş', false, false},  {L':', false, false}, {0x20BA, false, false}};
  for (const TCase& C : Cases) {
    OneField T(C.Type, C.Size);
    SCOPED_TRACE(FieldTypeNames[C.Type]);
    for (const TProbe& P : Probes) {
      bool Expected = C.Kind == Everything || (C.Kind == Whole ? P.Whole : P.Fraction);
      EXPECT_EQ(T.F->IsValidChar(P.C), Expected) << "char " << Integer(P.C);
      EXPECT_EQ(T.F->GetValidChars().Contains(P.C), Expected) << "char " << Integer(P.C);
    }
    EXPECT_EQ(T.F->GetValidChars().GetAll(), C.Kind == Everything);
    // Editing keys always pass (backspace, tab, Enter, Esc, Ctrl+C/V/X, Ctrl+Backspace); #0 never.
    for (Char K : {Char(8), Char(9), Char(13), Char(27), Char(3), Char(22), Char(24), Char(127)})
      EXPECT_TRUE(T.F->IsValidChar(K)) << "key " << Integer(K);
    EXPECT_FALSE(T.F->IsValidChar(0));
  }
}

// The per-character answer editors and imports use gives the same as the class's list, for every
// character, under either decimal separator.
TEST(FieldValidChars, EachCharacterAnswersAsTheList) {
  const std::pair<TFieldType, Integer> Types[] = {
      {ftString, 10}, {ftWideString, 10}, {ftMemo, 0},     {ftDate, 0},     {ftDateTime, 0},
      {ftBoolean, 0}, {ftGuid, 38},       {ftInteger, 0},  {ftLargeint, 0}, {ftFloat, 0},
      {ftCurrency, 0}, {ftSingle, 0},     {ftBCD, 2},      {ftFMTBcd, 4}};
  const Char Old = FormatSettings.DecimalSeparator;
  for (Char Separator : {L',', L'.'}) {
    FormatSettings.DecimalSeparator = Separator;
    for (const auto& [Type, Size] : Types) {
      OneField T(Type, Size);
      const TFieldChars List = T.F->GetValidChars();
      Integer Mismatches = 0;
      for (Integer C = 32; C <= 0xFFFF; ++C)
        if (C != 127 && T.F->IsValidChar(Char(C)) != List.Contains(Char(C))) ++Mismatches;
      EXPECT_EQ(Mismatches, 0) << FieldTypeNames[Type] << " under '" << char(Separator) << "'";
    }
  }
  FormatSettings.DecimalSeparator = Old;
}

TEST(FieldValidChars, TheDecimalSeparatorFollowsTheSettingsAndASetListWins) {
  OneField T(ftFloat);
  const Char Old = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = L',';
  bool CommaUnderComma = T.F->IsValidChar(L','), DotUnderComma = T.F->IsValidChar(L'.');
  FormatSettings.DecimalSeparator = L'.';
  bool CommaUnderDot = T.F->IsValidChar(L','), DotUnderDot = T.F->IsValidChar(L'.');
  FormatSettings.DecimalSeparator = Old;
  EXPECT_TRUE(CommaUnderComma);
  EXPECT_FALSE(DotUnderComma);
  EXPECT_FALSE(CommaUnderDot);
  EXPECT_TRUE(DotUnderDot);
  // A list set by the program replaces the class's own, for any kind of field.
  T.F->SetValidChars(TFieldChars(L"01"));
  EXPECT_TRUE(T.F->IsValidChar(L'1'));
  EXPECT_FALSE(T.F->IsValidChar(L'2'));
  EXPECT_TRUE(T.F->IsValidChar(Char(8)));
  OneField Text(ftWideString, 10);
  Text.F->SetValidChars(TFieldChars(L"ABC").Include(L'Ş'));
  EXPECT_TRUE(Text.F->IsValidChar(L'Ş'));
  EXPECT_FALSE(Text.F->IsValidChar(L'a'));
  EXPECT_EQ(Text.F->GetValidChars().GetChars(), L"ABCŞ");
}

// A field is found by its name as the user's rules compare names (the dataset keeps what it found
// for the names asked): through renames, a field freed and one added, under an English and a
// Turkish user and a switch between them, every name asked (twice, as a String and as a literal)
// finds what a look through the fields finds.
TEST(Fields, AFieldIsFoundByNameAsALookThroughTheFieldsFindsIt) {
  TArrayDataSet DS(nullptr);
  auto Add = [&DS](TField* F, const wchar_t* Name) {
    F->SetFieldName(Name);
    F->SetDataSet(&DS);
    return F;
  };
  Add(new TIntegerField(&DS), L"ID");
  TField* Name = Add(new TWideStringField(&DS), L"AD");
  TField* City = Add(new TWideStringField(&DS), L"ŞEHİR");
  const wchar_t* const Asked[] = {L"ID", L"id", L"İd", L"AD", L"ad", L"NAME", L"name", L"ŞEHİR", L"şehir", L"ŞEHIR", L"X"};
  auto Check = [&DS, &Asked](const char* When) {
    for (const wchar_t* N : Asked) {
      TField* Want = nullptr;
      for (TField* F : *DS.GetFields())
        if (AnsiCompareText(F->GetFieldName(), N) == 0) {
          Want = F;
          break;
        }
      // Asked twice by the String and by the literal.
      for (int Time = 0; Time < 2; ++Time) {
        EXPECT_EQ(DS.FindField(String(N)), Want) << When << ": " << String(N);
        EXPECT_EQ(DS.FindField(N), Want) << When << ": " << String(N);
      }
    }
  };
  for (Cardinal Locale : {English, Turkish}) {
    LocaleScope User(Locale);
    Check("at first");
    Name->SetFieldName(L"NAME");
    Check("renamed");
    Name->SetFieldName(L"AD");
    Check("named back");
    delete City;
    Check("a field freed");
    City = Add(new TWideStringField(&DS), L"ŞEHİR");
    Check("added again");
    {
      LocaleScope Other(Locale == English ? Turkish : English);
      Check("under the other user");
    }
    Check("back");
  }
  // A name no field has: the same refusal either way.
  auto Refusal = [](const std::function<void()>& Ask) {
    try {
      Ask();
    } catch (const Exception& E) {
      return E.Message();
    }
    return String();
  };
  EXPECT_EQ(Refusal([&DS] { DS.FieldByName(L"YOK"); }), Refusal([&DS] { DS.FieldByName(String(L"YOK")); }));
  EXPECT_NE(Refusal([&DS] { DS.FieldByName(L"YOK"); }), String());
}

}  // namespace
