// The number edit: its text routines, CheckValue, typing limits, grouping while typing, stepping,
// paste, the popup calculator and the close-up marker, under Turkish and invariant separators,
// and the display format, currency and range a bound edit takes from its field.

#include <gtest/gtest.h>

#include <cmath>

#include "framework/Clipbrd.h"
#include "framework/SysUtils.h"
#include "framework/DB.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "tests/framework/FuzzHarness.h"
#include "tests/framework/controls/ControlsTestUtil.h"
#include "tests/framework/db/ArrayDataSet.h"

using namespace ctltest;

namespace {

// The locale's number settings (and the library's alternative separator) for one test.
struct TNumberEditFormatScope {
  TFormatSettings Saved = FormatSettings;
  Char SavedAlt = KvLibManager()->GetAltDecimalSeparator();
  explicit TNumberEditFormatScope(bool Turkish) {
    FormatSettings.DecimalSeparator = Turkish ? L',' : L'.';
    FormatSettings.ThousandSeparator = Turkish ? L'.' : L',';
    FormatSettings.CurrencyDecimals = 2;
    FormatSettings.CurrencyString = Turkish ? L"TL" : L"$";
  }
  ~TNumberEditFormatScope() {
    FormatSettings = Saved;
    KvLibManager()->SetAltDecimalSeparator(SavedAlt);
  }
};

// The edit with its key handler reachable, as a held Alt cannot be faked under Wine.
struct TNumberEditKeysProbe : TDBNumberEditKv {
  using TDBNumberEditKv::IsValidChar;
  using TDBNumberEditKv::KeyDown;
  using TDBNumberEditKv::TDBNumberEditKv;
};

// An unbound number edit with the focus on a shown form.
struct TNumberEditForm {
  TFormHolder F{320, 120};
  TNumberEditKeysProbe* Edit;
  TExceptionLog Errors;
  TNumberEditForm() {
    Edit = new TNumberEditKeysProbe(F.Form);
    Edit->SetParent(F.Form);
    Edit->SetBounds(10, 10, 200, 21);
    F->Show();
    Edit->SetFocus();
    Pump();
  }
  void Type(const String& Text) {
    for (Char C : Text) SendMessageW(Edit->GetHandle(), WM_CHAR, C, 0);
  }
  void Key(Word K) { SendMessageW(Edit->GetHandle(), WM_KEYDOWN, K, 0); }
  double Value() { return Edit->GetValue().AsDouble(); }
};

}  // namespace

TEST(NumberEditText, NormaliseParseAndGroup) {
  const struct {
    bool Turkish;
    const wchar_t* Typed;
    const wchar_t* Normal;
    const wchar_t* Grouped;
  } Cases[] = {
      {true, L"1.234,5", L"1234,5", L"1.234,5"},
      {true, L"a-1b2", L"-12", L"-12"},
      {true, L"12-3", L"123", L"123"},       // a sign after a digit goes
      {true, L"1e5E3", L"1e53", L"1e53"},    // only the first exponent mark stays
      {false, L"1,234,567.25", L"1234567.25", L"1,234,567.25"},
      {false, L"+1234", L"+1234", L"+1,234"},
      {false, L"abc", L"", L""},
  };
  for (const auto& C : Cases) {
    TNumberEditFormatScope Scope(C.Turkish);
    EXPECT_EQ(NormalizeNumberTextKv(C.Typed), C.Normal) << C.Typed;
    EXPECT_EQ(GroupNumberTextKv(C.Normal), C.Grouped) << C.Typed;
  }
  TNumberEditFormatScope Scope(true);
  Extended V = -1;
  EXPECT_TRUE(ParseNumberTextKv(L"-", V));
  EXPECT_EQ(V, 0);
  EXPECT_TRUE(ParseNumberTextKv(L"12,5", V));
  EXPECT_EQ(V, 12.5L);
  EXPECT_FALSE(ParseNumberTextKv(L"12.5", V));
  EXPECT_FALSE(ParseNumberTextKv(L"", V));
}

TEST(NumberEditText, AlternativeSeparatorStandsForAMissingDecimalSeparator) {
  TNumberEditFormatScope Scope(true);
  FormatSettings.ThousandSeparator = L' ';
  KvLibManager()->SetAltDecimalSeparator(L'.');
  EXPECT_EQ(NormalizeNumberTextKv(L"12.5"), L"12,5");
  EXPECT_EQ(NormalizeNumberTextKv(L"1 234.5"), L"1234,5");
  EXPECT_EQ(NormalizeNumberTextKv(L"1.2.5"), L"125");   // twice: not a separator
  EXPECT_EQ(NormalizeNumberTextKv(L"1.2,5"), L"12,5");  // a real one is there
}

TEST(NumberEditText, EditFormatFromTheDisplayFormat) {
  TNumberEditFormatScope Scope(false);
  const struct {
    const wchar_t* Display;
    bool Currency;
    const wchar_t* Edit;
  } Cases[] = {
      {L"#,##0.00", false, L"#,##0.00"},
      {L"'TL' #,##0;(#,##0)", false, L"#,##0"},
      {L"\"a'b\" 0.0", false, L"0.0"},
      {L"0.00E+00", false, L"0.000"},
      // The fifth dropped exponent place ends the format; four do not.
      {L"0E+0 0E+0 0E+0 0E+0 0E+0 0.00", false, L"00000"},
      {L"0E+0 0E+0 0E+0 0E+0 #.0", false, L"0000#.0"},
      {L"", true, L",#.00"},
      {L"", false, L""},
  };
  for (const auto& C : Cases) EXPECT_EQ(NumberEditFormatKv(C.Display, C.Currency), C.Edit) << C.Display;
}

TEST(NumberEditText, CheckValueClampsAndRoundsTiesToEven) {
  const struct {
    Extended X, Min, Max;
    Integer Places;
    Extended Result;
  } Cases[] = {
      {0.125L, 0, 0, 2, 0.12L},  {0.375L, 0, 0, 2, 0.38L}, {2.5L, 0, 0, 0, 2},      {3.5L, 0, 0, 0, 4},
      {3, 10, 0, 2, 10},         {500, 10, 0, 2, 500},     {-5, 0, 100, 2, 0},     {150, 0, 100, 2, 100},
      {-5, 0, 0, 2, -5},         {7, 0, -10, 2, -10},      {7, 5, 3, 2, 7},        {1.23456L, 0, 0, 40, 1.23456L},
  };
  for (const auto& C : Cases) {
    Extended R = CheckNumberValueKv(C.X, C.Min, C.Max, C.Places);
    EXPECT_NEAR(double(R), double(C.Result), 1e-12) << double(C.X) << " " << C.Places;
  }
}

TEST(NumberEditText, CurrencyPastTheCurrencyRangeStillDisplays) {
  TNumberEditFormatScope Scope(false);
  EXPECT_EQ(NumberDisplayTextKv(Variant(1234.5), L"", true), L"$1,234.50");
  String Big;
  EXPECT_NO_THROW(Big = NumberDisplayTextKv(Variant(1e16), L"", true));
  EXPECT_NE(Big.find(L"10,000,000,000,000,000.00"), String::npos) << Big;
  EXPECT_EQ(NumberDisplayTextKv(Variant(Null), L"", true), L"");
}

TEST(DBNumberEdit, TypingLimits) {
  const struct {
    bool Turkish;
    Integer Places;
    Extended Min, Max;
    const wchar_t* Typed;
    const wchar_t* Text;
  } Cases[] = {
      {false, 2, 0, 0, L"12345678901234567", L"123,456,789,012,345"},  // 17 - 2 digits
      {true, 2, 0, 0, L"12345678901234567", L"123456789012345"},       // no grouping format: plain
      {false, 0, 0, 0, L"12.5", L"125"},
      {true, 0, 0, 0, L"12,5", L"125"},
      {false, 2, 0, 100, L"-5", L"-"},
      {false, 2, 0, 0, L"-5", L"-5"},
      {false, 2, 0, 0, L"1.234", L"1.23"},
      {true, 2, 0, 0, L"1.5", L"1,5"},  // "." becomes the decimal separator
      {false, 20, 0, 0, L"7.5", L"7.5"},  // the digit limit never reaches zero
      {false, 2, 0, 0, L"1a2", L"12"},
      {false, 2, 0, 0, L"\x02C9" L"4\x02B0\x02C9" L"2", L"42"},  // spacing modifiers, which normalising drops
  };
  for (const auto& C : Cases) {
    TNumberEditFormatScope Scope(C.Turkish);
    TNumberEditForm E;
    E.Edit->SetDecimalPlaces(C.Places);
    if (C.Min != 0 || C.Max != 0) {
      E.Edit->SetMinValue(C.Min);
      E.Edit->SetMaxValue(C.Max);
    }
    if (C.Places == 2 && !C.Turkish && String(C.Typed).size() > 10) E.Edit->SetDisplayFormat(L"#,##0.00");
    E.Type(C.Typed);
    EXPECT_EQ(E.Edit->GetText(), C.Text) << C.Typed;
    EXPECT_TRUE(E.Errors.Messages.empty()) << C.Typed;
  }
}

// A number edit takes nothing that its normalising would drop: on an empty edit such a character
// used to pass as an empty candidate, and after digits as the digits alone.
TEST(DBNumberEdit, OnlyCharactersOfNumbersAreTaken) {
  for (bool Turkish : {false, true}) {
    TNumberEditFormatScope Scope(Turkish);
    TNumberEditForm E;
    for (const wchar_t* Text : {L"", L"12"}) {
      E.Edit->SetValue(Null);
      E.Type(Text);
      for (Char C : String(L"0123456789"))
        EXPECT_TRUE(E.Edit->IsValidChar(C)) << int(C);
      for (Char C : {Char(0x02C9), Char(0x02B0), Char(0x02FF), Char(L'a'), Char(L'x'), Char(L' '), Char(0x00A0),
                     Char(0x200B), Char(0x0663), Char(0xFF11), Char(L'$'), Char(L'%')})
        EXPECT_FALSE(E.Edit->IsValidChar(C)) << int(C) << " after \"" << UTF8Encode(Text) << "\"";
    }
  }
}

// Typed text of every kind (Backspace and Esc among it): the edit holds only characters of
// numbers, and nothing reaches the application as an error.
TEST(DBNumberEditFuzz, TypedTextLeavesANumberOrNothing) {
  TNumberEditFormatScope Scope(true);
  TNumberEditForm E;
  E.Edit->SetDisplayFormat(L"#,##0.00");
  std::vector<TBytes> Seeds;
  for (const char* T : {"1234,5", "-12", "1e5", "+0,25", "12.345.678"}) Seeds.push_back(FuzzBytes(T));
  Fuzz({"number typing", Seeds, 200, 0x85EBCA6B27D4EB2FULL,
        {"\xCB\x89", "\xCA\xB0", "-", "+", ",", ".", "e", "\x08", "\x1B", "9999999999"}},
       [&](const TBytes& B) {
         E.Edit->SetValue(Null);
         String Typed;
         for (Char C : UTF8ToString(std::string(B.begin(), B.end())))
           if (C >= 32 || C == VK_BACK || C == VK_ESCAPE) Typed += C;  // no clipboard keys
         E.Type(Typed);
         const String Text = E.Edit->GetText();
         for (Char C : Text)
           EXPECT_TRUE((C >= L'0' && C <= L'9') || C == L'-' || C == L'+' || C == L'e' || C == L'E' || C == L',' ||
                       C == L'.')
               << UTF8Encode(Typed) << " left " << int(C);
         EXPECT_TRUE(E.Errors.Messages.empty()) << UTF8Encode(Typed);
         E.Errors.Messages.clear();
       });
}

TEST(DBNumberEdit, GroupsWhileTypingAndShowsTheDisplayFormatAfterwards) {
  TNumberEditFormatScope Scope(true);
  TNumberEditForm E;
  E.Edit->SetDisplayFormat(L"#,##0.00");
  E.Type(L"1234567");
  EXPECT_EQ(E.Edit->GetText(), L"1.234.567");
  EXPECT_EQ(E.Edit->GetSelStart(), 9);
  EXPECT_EQ(E.Value(), 1234567.0);
  // Backspace right after a separator steps over it.
  E.Edit->SetSelStart(2);
  E.Type(String(1, Char(VK_BACK)));
  EXPECT_EQ(E.Edit->GetText(), L"1.234.567");
  EXPECT_EQ(E.Edit->GetSelStart(), 1);
  E.Edit->UpdateData();
  E.Edit->Perform(CM_EXIT, 0, 0);
  EXPECT_EQ(E.Edit->GetText(), L"1.234.567,00");
}

TEST(DBNumberEdit, SteppingWithKeysAndWheel) {
  TNumberEditFormatScope Scope(false);
  {
    TNumberEditForm E;
    E.Key(VK_UP);
    EXPECT_EQ(E.Value(), 1.0);
    E.Key(VK_UP);
    E.Key(VK_UP);
    E.Key(VK_DOWN);
    EXPECT_EQ(E.Value(), 2.0);
    E.Edit->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(E.Value(), 3.0);
  }
  {
    // An empty edit steps to Increment in both directions, as the edit has always done.
    TNumberEditForm E;
    E.Edit->SetIncrement(2.5L);
    E.Key(VK_DOWN);
    EXPECT_EQ(E.Value(), 2.5);
  }
  {
    TNumberEditForm E;
    E.Edit->SetMinValue(1);
    E.Edit->SetMaxValue(3);
    for (Integer I = 0; I < 5; ++I) E.Key(VK_UP);
    EXPECT_EQ(E.Value(), 3.0);
    E.Edit->SetReadOnly(true);
    E.Key(VK_DOWN);
    EXPECT_EQ(E.Value(), 3.0);
  }
}

TEST(DBNumberEdit, PasteTakesNumbersAndKeepsTheTextOtherwise) {
  TNumberEditFormatScope Scope(true);
  TNumberEditForm E;
  E.Type(L"42");
  Clipboard()->SetAsText(L"abc");
  E.Edit->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(E.Edit->GetText(), L"42");
  EXPECT_EQ(E.Value(), 42.0);
  Clipboard()->SetAsText(L"1.212,125");
  E.Edit->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(E.Value(), 1212.12);  // cut to two decimals, the tie to even
  EXPECT_TRUE(E.Errors.Messages.empty());
}

TEST(DBNumberEdit, AltDownOpensTheCalculatorAndEnterTakesItsValue) {
  TNumberEditFormatScope Scope(false);
  TNumberEditForm E;
  E.Type(L"12");
  std::vector<bool> CloseUps;
  E.Edit->SetOnCloseUp([&](TObject*, bool Accept) { CloseUps.push_back(Accept); });
  Word Key = VK_DOWN;
  E.Edit->KeyDown(Key, TShiftState{ssAlt});
  EXPECT_EQ(Key, 0);
  ASSERT_TRUE(E.Edit->GetCalculatorVisible());
  auto* Popup = dynamic_cast<TPopupCalculatorFormKv*>(E.Edit->GetDropDownCalculator());
  ASSERT_TRUE(Popup);
  EXPECT_EQ(Popup->Calculator->GetDisplayText(), L"12");
  for (Char K : String(L"*3")) Popup->Calculator->ProcessKey(K);
  Popup->Calculator->ProcessKey(VK_RETURN);  // computes: the button read "="
  EXPECT_TRUE(E.Edit->GetCalculatorVisible());
  Popup->Calculator->ProcessKey(VK_RETURN);
  Pump();
  EXPECT_FALSE(E.Edit->GetCalculatorVisible());
  EXPECT_EQ(E.Value(), 36.0);
  ASSERT_EQ(CloseUps.size(), 1u);
  EXPECT_TRUE(CloseUps[0]);
}

TEST(DBNumberEdit, EscapeInTheCalculatorKeepsTheValueAndTheMarkerIsPrivate) {
  TNumberEditFormatScope Scope(false);
  TNumberEditForm E;
  E.Type(L"5");
  E.Edit->DropDown();
  ASSERT_TRUE(E.Edit->GetCalculatorVisible());
  auto* Popup = dynamic_cast<TPopupCalculatorFormKv*>(E.Edit->GetDropDownCalculator());
  for (Char K : String(L"99")) Popup->Calculator->ProcessKey(K);
  Popup->Calculator->ProcessKey(VK_ESCAPE);
  EXPECT_FALSE(E.Edit->GetCalculatorVisible());
  EXPECT_EQ(E.Value(), 5.0);
  // The close-up marker is a registered message, never the rich edit's 0x466.
  EXPECT_NE(DropDownCloseUpMarkerMsgKv(), 0x466u);
  EXPECT_GE(DropDownCloseUpMarkerMsgKv(), 0xC000u);
  MSG M{};
  EXPECT_TRUE(PeekMessageW(&M, E.Edit->GetHandle(), DropDownCloseUpMarkerMsgKv(), DropDownCloseUpMarkerMsgKv(),
                           PM_REMOVE));
}


// The digit limit stops every digit once the integer part is full; the places count up to 15, so
// a one-digit number still takes its decimals however many places there are.
TEST(DBNumberEdit, DigitLimitAtFifteenPlacesAndBeyond) {
  EXPECT_EQ(NumberEditIntegerDigitsKv(2), 15);
  EXPECT_EQ(NumberEditIntegerDigitsKv(-3), 17);
  const struct {
    Integer Places;
    const wchar_t* Typed;
    const wchar_t* Text;
  } Cases[] = {
      {15, L"123", L"12"},      {16, L"123", L"12"},      {17, L"123", L"12"},
      {15, L"1.25", L"1.25"},   {16, L"1.25", L"1.25"},   {17, L"1.25", L"1.25"},
      {16, L"12.5", L"12."},  // the integer part is full: no decimals either
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Places << " " << C.Typed);
    EXPECT_EQ(NumberEditIntegerDigitsKv(C.Places), 2);
    TNumberEditFormatScope Scope(false);
    TNumberEditForm E;
    E.Edit->SetDecimalPlaces(C.Places);
    E.Type(C.Typed);
    EXPECT_EQ(E.Edit->GetText(), C.Text);
  }
}

namespace {

// A record of a float, an integer and a BCD field, each with its own display settings and range.
struct TNumberFields {
  TArrayDataSet DS{nullptr};
  TDataSource Source{nullptr};
  TNumberFields() {
    DS.GetFieldDefs()->Add(L"PRICE", ftFloat);
    DS.GetFieldDefs()->Add(L"COUNT", ftInteger);
    DS.GetFieldDefs()->Add(L"RATE", ftBCD, 4);
    DS.Open();
    auto* Price = static_cast<TFloatField*>(DS.FieldByName(L"PRICE"));
    Price->SetDisplayFormat(L"#,##0.000");
    Price->SetMinValue(-5);
    Price->SetMaxValue(5000);
    auto* Count = static_cast<TIntegerField*>(DS.FieldByName(L"COUNT"));
    Count->SetMinValue(1);
    Count->SetMaxValue(9);
    auto* Rate = static_cast<TBCDField*>(DS.FieldByName(L"RATE"));
    Rate->SetCurrency(true);
    Rate->SetMinValue(Currency(0.5));
    Rate->SetMaxValue(Currency(12.25));
    DS.AppendRecord({Variant(1234.5), Variant(7), Variant(Currency(3.5))});
    Source.SetDataSet(&DS);
  }
};

}  // namespace

// What the edit does not set itself comes from its field: the display format of a numeric field,
// the currency flag of a float or BCD field, the range of an integer, float or BCD field.
TEST(DBNumberEdit, UnassignedSettingsComeFromTheBoundField) {
  TNumberEditFormatScope Scope(false);
  const struct {
    const wchar_t* Field;
    const wchar_t* DisplayFormat;
    bool Currency;
    Extended Min, Max;
    const wchar_t* Shown;
  } Cases[] = {
      {L"PRICE", L"#,##0.000", false, -5, 5000, L"1,234.500"},
      {L"COUNT", L"", false, 1, 9, L"7"},
      {L"RATE", L"", true, 0.5L, 12.25L, L"$3.50"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(String(C.Field));
    TNumberFields D;
    TDBNumberEditKv Edit(nullptr);
    Edit.SetDataSource(&D.Source);
    Edit.SetDataField(C.Field);
    EXPECT_EQ(Edit.GetDisplayFormat(), C.DisplayFormat);
    EXPECT_EQ(Edit.GetCurrency(), C.Currency);
    EXPECT_EQ(Edit.GetMinValue(), C.Min);
    EXPECT_EQ(Edit.GetMaxValue(), C.Max);
    EXPECT_EQ(Edit.GetDisplayText(), C.Shown);
    // Nothing of it is stored: it belongs to the field.
    EXPECT_FALSE(Edit.IsDisplayFormatStored() || Edit.IsCurrencyStored() || Edit.IsMinValueStored() ||
                 Edit.IsMaxValueStored());
    Edit.SetDataSource(nullptr);
  }
}

// A setting of the edit's own wins over the field's, and only the edit's own range clamps.
TEST(DBNumberEdit, OwnSettingsWinOverTheFieldsAndOnlyTheOwnRangeClamps) {
  TNumberEditFormatScope Scope(false);
  TNumberFields D;
  TNumberEditForm E;
  E.Edit->SetDataSource(&D.Source);
  E.Edit->SetDataField(L"PRICE");
  E.Edit->SetDisplayFormat(L"0.0");
  E.Edit->SetCurrency(true);
  E.Edit->SetMinValue(1000);
  EXPECT_EQ(E.Edit->GetDisplayFormat(), L"0.0");
  EXPECT_TRUE(E.Edit->GetCurrency());
  EXPECT_EQ(E.Edit->GetMinValue(), 1000);
  EXPECT_EQ(E.Edit->GetMaxValue(), 5000);  // still the field's
  EXPECT_EQ(E.Edit->GetDisplayText(), L"1234.5");
  E.Edit->SetIncrement(1000);
  E.Key(VK_DOWN);
  EXPECT_EQ(E.Value(), 1000.0);  // the edit's own minimum
  for (Integer I = 0; I < 5; ++I) E.Key(VK_UP);
  EXPECT_EQ(E.Value(), 6000.0);  // the field's maximum does not clamp
  D.DS.Cancel();
  E.Edit->SetDataSource(nullptr);
}

// Text from the program is a number as the user's locale writes it, grouped in threes or not, or
// the edit's own display text (its display format, its currency text). Any other text raises quoting it, and neither the edit nor its field
// changes: the normalisation that keeps typed text a number must not turn "12abc" into 12.
TEST(DBNumberEdit, ProgramTextThatIsNoNumberRaisesQuotingItAndChangesNothing) {
  const struct {
    bool Turkish;
    const wchar_t* Text;
    double Stored;  // NAN: refused; INFINITY: Null
  } Cases[] = {
      {true, L"12,5", 12.5},        {true, L"1.234,5", 1234.5},  {true, L"1234,5", 1234.5},
      {true, L" 7,25 ", 7.25},      {true, L"-3", -3},           {true, L"1,5E3", 1500},
      {true, L"", INFINITY},        {true, L"12abc", NAN},       {true, L"on iki", NAN},
      {true, L"1.5", NAN},          {true, L"12.34.567", NAN},   {true, L"1-2", NAN},
      {true, L"--5", NAN},          {true, L"TL", NAN},          {true, L"-", NAN},
      {false, L"12.5", 12.5},       {false, L"1,234.5", 1234.5}, {false, L"1E-2", 0.01},
      {false, L"12,5", NAN},        {false, L"12abc", NAN},      {false, L"1,2345", NAN},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(String(C.Text) + (C.Turkish ? L" (Turkish)" : L""));
    TNumberEditFormatScope Scope(C.Turkish);
    TNumberFields D;
    TDBNumberEditKv Edit(nullptr);
    Edit.SetDataSource(&D.Source);
    Edit.SetDataField(L"PRICE");
    const String Shown = Edit.GetText();
    String Raised;
    try {
      Edit.SetText(C.Text);
    } catch (const EConvertError& E) {
      Raised = E.Message();
    }
    TField* Price = D.DS.FieldByName(L"PRICE");
    if (std::isnan(C.Stored)) {
      EXPECT_EQ(Raised, L"'" + String(C.Text) + L"' is not a valid floating point value for the field 'PRICE'");
      EXPECT_EQ(Edit.GetText(), Shown);
      EXPECT_EQ(Edit.GetValue().AsDouble(), 1234.5);
      EXPECT_EQ(Price->GetAsFloat(), 1234.5);
    } else if (std::isinf(C.Stored)) {
      EXPECT_EQ(Raised, L"");
      EXPECT_TRUE(Price->IsNull());
    } else {
      EXPECT_EQ(Raised, L"");
      EXPECT_DOUBLE_EQ(Price->GetAsFloat(), C.Stored);
    }
    D.DS.Cancel();
    Edit.SetDataSource(nullptr);
  }
  // What the edit shows reads back as its number: its display format, its currency text (a
  // negative amount in brackets too, as some locales show it).
  for (bool Turkish : {true, false}) {
    SCOPED_TRACE(Turkish ? "Turkish" : "invariant, negative amounts in brackets");
    TNumberEditFormatScope Scope(Turkish);
    if (!Turkish) FormatSettings.NegCurrFormat = 0;
    TNumberFields D;
    TDBNumberEditKv Edit(nullptr);
    Edit.SetDataSource(&D.Source);
    Edit.SetDataField(L"PRICE");
    for (bool Currency : {false, true}) {
      // The field's display format first, then the edit's currency text in its place.
      if (Currency) Edit.SetDisplayFormat(L"");
      Edit.SetCurrency(Currency);
      for (double Number : {1234.5, -3.25}) {
        Edit.SetValue(Variant(Number));
        const String Shown = Edit.GetText();
        SCOPED_TRACE(Shown);
        EXPECT_NO_THROW(Edit.SetText(Shown));
        EXPECT_EQ(D.DS.FieldByName(L"PRICE")->GetAsFloat(), Number);
        EXPECT_EQ(Edit.GetText(), Shown);
      }
    }
    D.DS.Cancel();
    Edit.SetDataSource(nullptr);
  }
  // An edit bound to no field names itself.
  TDBNumberEditKv Unbound(nullptr);
  Unbound.SetName(L"edPrice");
  Unbound.SetValue(Variant(7.5));
  try {
    Unbound.SetText(L"12abc");
    ADD_FAILURE() << "taken";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), L"'12abc' is not a valid floating point value for the edit 'edPrice'");
  }
  EXPECT_EQ(Unbound.GetValue().AsDouble(), 7.5);
}
