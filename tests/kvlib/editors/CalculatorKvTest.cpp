// The keypad calculator: key sequences, the error lock, the digit limit, Backspace, the decimal
// point, the result button's caption, paste, and the popup form's Enter behaviour and border.

#include <gtest/gtest.h>

#include "framework/Clipbrd.h"
#include "framework/SysUtils.h"
#include "framework/Themes.h"
#include "framework/graphics/Bitmap.h"
#include "kvlib/editors/CalculatorKv.h"
#include "tests/framework/controls/ControlsTestUtil.h"

using namespace ctltest;

namespace {

// The locale's number settings for one test, put back afterwards.
struct TCalcFormatScope {
  // Member initialisers run before the constructor body, so this copy holds the settings as they
  // were before either separator is changed. The destructor writes back the whole record, even
  // when a failed ASSERT leaves the test early.
  TFormatSettings Saved = FormatSettings;
  explicit TCalcFormatScope(Char Decimal, Char Thousand) {
    FormatSettings.DecimalSeparator = Decimal;
    FormatSettings.ThousandSeparator = Thousand;
  }
  ~TCalcFormatScope() { FormatSettings = Saved; }
};

// A fresh calculator on its own form for each test or table row, so no pending operator or error
// lock carries over. The form is passed as the calculator's owner, and nothing here deletes the
// calculator.
struct TCalcForm {
  TFormHolder F{260, 180};
  TCalculatorKv* Calc;
  TCalcForm() {
    Calc = new TCalculatorKv(F.Form);
    Calc->SetParent(F.Form);
  }
  // The wheel distance travels in the high word of WPARAM, hence the 0 in the low word. Perform
  // delivers the message directly, so callers can check the display without pumping.
  void Wheel(Integer Delta) { Calc->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, Delta), 0); }
  void Keys(const String& Text) {
    for (Char C : Text) Calc->ProcessKey(C);
  }
};

}  // namespace

TEST(Calculator, LayoutComesFromItsResource) {
  TCalcForm C;
  EXPECT_EQ(C.Calc->GetWidth(), 233);
  EXPECT_EQ(C.Calc->GetHeight(), 154);
  EXPECT_EQ(C.Calc->GetTextHeight(), 13);
  // The calculator may own components that are not buttons, so only those that pass the cast are
  // counted.
  Integer Buttons = 0;
  for (Integer I = 0; I < C.Calc->GetComponentCount(); ++I)
    if (dynamic_cast<TSpeedButtonKv*>(C.Calc->GetComponents(I))) ++Buttons;
  EXPECT_EQ(Buttons, 23);
  EXPECT_EQ(C.Calc->GetDisplayText(), L"0");
  EXPECT_EQ(C.Calc->spEqual->GetCaption(), L"Ok");
}

TEST(Calculator, KeySequencesUnderBothLocales) {
  // Percent depends on the pending operator: 200+10% adds 10% of 200, giving 220, while 50*10%
  // multiplies by 0.1, giving 5. The limit is 15 digits and the minus sign is not one of them, so
  // 5I followed by 16 digits keeps the 5 and the first 14. A second decimal point is ignored, and
  // both "." and "," are accepted as the point in either locale.
  const struct {
    const wchar_t* Keys;
    const wchar_t* Invariant;  // display with "." as decimal separator
    const wchar_t* Turkish;    // with ","
    // The caption is "=" only while an operation waits for its result, as after 12+7; a finished
    // result, a plain number or an error shows "Ok".
    const wchar_t* Equal;      // the result button's caption afterwards
  } Cases[] = {
      {L"12+7=", L"19", L"19", L"Ok"},
      {L"12+7=5", L"5", L"5", L"Ok"},  // a digit after a result starts a new number
      {L"200+10%", L"220", L"220", L"Ok"},
      {L"50*10%", L"5", L"5", L"Ok"},
      {L"12+7", L"7", L"7", L"="},
      {L"1/0=", L"Error", L"Error", L"Ok"},
      {L"1/0=5+3=", L"Error", L"Error", L"Ok"},  // locked until C
      {L"1/0=C4", L"4", L"4", L"Ok"},
      {L"1234567890123456789", L"123456789012345", L"123456789012345", L"Ok"},
      {L"5I1234567890123456", L"-512345678901234", L"-512345678901234", L"Ok"},
      {L"5I\b", L"0", L"0", L"Ok"},
      {L"1.5.2", L"1.52", L"1,52", L"Ok"},
      {L"1,5", L"1.5", L"1,5", L"Ok"},
      {L"9S", L"3", L"3", L"Ok"},
      {L"4R", L"0.25", L"0,25", L"Ok"},
      {L"0R", L"Error", L"Error", L"Ok"},
      {L"4IS", L"Error", L"Error", L"Ok"},
      {L"8-10=", L"-2", L"-2", L"Ok"},
  };
  for (bool Turkish : {false, true}) {
    // The two separators are swapped together so that they never coincide. The scope precedes the
    // calculator, which therefore lives entirely under these settings.
    TCalcFormatScope Scope(Turkish ? L',' : L'.', Turkish ? L'.' : L',');
    for (const auto& K : Cases) {
      TCalcForm C;
      C.Keys(K.Keys);
      EXPECT_EQ(C.Calc->GetDisplayText(), Turkish ? K.Turkish : K.Invariant) << K.Keys;
      EXPECT_EQ(C.Calc->spEqual->GetCaption(), K.Equal) << K.Keys;
    }
  }
}

TEST(Calculator, ButtonsAndTheDeleteKey) {
  TCalcForm C;
  for (const wchar_t* Name : {L"SpeedButton7", L"SpeedButton13", L"SpeedButton6", L"spEqual"})  // 1 + 2 =
    C.Calc->SpeedButtonClick(C.Calc->FindComponent(Name));
  EXPECT_EQ(C.Calc->GetDisplayText(), L"3");
  C.Calc->SpeedButtonClick(C.Calc->FindComponent(L"SpeedButton24"));  // "Cancel" has no key
  EXPECT_EQ(C.Calc->GetDisplayText(), L"3");
  C.Keys(L"1/0=");
  // Delete does the work of the C key here: it lifts the error lock and returns to the state that
  // awaits a first digit.
  C.Calc->Perform(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(C.Calc->GetStatus(), csFirstKv);
  EXPECT_EQ(C.Calc->GetDisplayText(), L"0");
}

TEST(Calculator, OnProcessKeyMayChangeOrSwallowTheKey) {
  TCalcForm C;
  // The key arrives by reference, so the handler can rewrite it, and 0 drops it. From 393x2= the 9
  // vanishes and x becomes *, leaving 33*2=, which is 66.
  C.Calc->SetOnProcessKey([](TObject*, Char& Key) {
    if (Key == L'9') Key = 0;
    else if (Key == L'X') Key = L'*';
  });
  C.Keys(L"393x2=");  // lower-case x is upper-cased first
  EXPECT_EQ(C.Calc->GetDisplayText(), L"66");
}

TEST(Calculator, PasteTakesANumberAndRefusesOtherText) {
  TCalcFormatScope Scope(L'.', L',');
  TCalcForm C;
  C.Keys(L"12");
  Clipboard()->SetAsText(L" 42.5 ");
  // 22 and 3 are the characters that Ctrl+V and Ctrl+C produce. The blanks around the pasted
  // number are ignored.
  C.Calc->ProcessKey(22);
  EXPECT_EQ(C.Calc->GetDisplayText(), L"42.5");
  Clipboard()->SetAsText(L"abc");
  C.Calc->ProcessKey(22);  // refused: no conversion error reaches the program
  EXPECT_EQ(C.Calc->GetDisplayText(), L"42.5");
  C.Calc->ProcessKey(3);
  EXPECT_EQ(Clipboard()->GetAsText(), L"42.5");
}

TEST(Calculator, WheelStepsTheDisplayExceptInTheErrorState) {
  TCalcForm C;
  C.Keys(L"5");
  // One notch is 120 and moves the value by 1, so 5 goes to 6, then two notches down give 4.
  C.Wheel(120);
  EXPECT_EQ(C.Calc->GetDisplayText(), L"6");
  C.Wheel(-120);
  C.Wheel(-120);
  EXPECT_EQ(C.Calc->GetDisplayText(), L"4");
  C.Keys(L"/0=");
  C.Wheel(120);
  EXPECT_EQ(C.Calc->GetStatus(), csErrorKv);
}

TEST(Calculator, TextHeightRescalesTheKeypad) {
  TCalcForm C;
  // Doubling the text height from 13 to 26 doubles the layout with it: the width goes from 233 to
  // 466.
  C.Calc->SetTextHeight(26);
  EXPECT_EQ(C.Calc->GetTextHeight(), 26);
  EXPECT_EQ(C.Calc->GetWidth(), 466);
  EXPECT_EQ(C.Calc->spEqual->GetWidth(), 144);
}

TEST(PopupCalculator, EnterComputesFirstAndClosesOnTheSecondPress) {
  TFormHolder F{200, 60};
  F->Show();
  auto* Popup = TComponent::Create<TPopupCalculatorFormKv>(F.Form);
  std::vector<bool> Closes;
  Popup->SetValue(Variant(12.0));
  Popup->Show(TPoint(20, 20), [&](TObject*, bool Accept) { Closes.push_back(Accept); });
  Pump();
  EXPECT_TRUE(Popup->GetVisible());
  for (Char K : String(L"+7")) Popup->Calculator->ProcessKey(K);
  // With +7 still pending, Enter has to compute 12+7 before it may close the popup. Once 19 is
  // shown, GetEnterCanClose turns true and the next Enter accepts.
  EXPECT_FALSE(Popup->GetEnterCanClose());
  Popup->Calculator->ProcessKey(VK_RETURN);
  EXPECT_TRUE(Popup->GetVisible());
  EXPECT_TRUE(Closes.empty());
  EXPECT_EQ(Popup->GetValue().AsDouble(), 19.0);
  EXPECT_TRUE(Popup->GetEnterCanClose());
  Popup->Calculator->ProcessKey(VK_RETURN);
  Pump();
  EXPECT_FALSE(Popup->GetVisible());
  // ASSERT rather than EXPECT, because Closes[0] below must not be read from an empty vector.
  ASSERT_EQ(Closes.size(), 1u);
  EXPECT_TRUE(Closes[0]);
}

TEST(PopupCalculator, EscapeClosesWithoutAcceptingAndAnErrorIsAnErrorValue) {
  TFormHolder F{200, 60};
  F->Show();
  auto* Popup = TComponent::Create<TPopupCalculatorFormKv>(F.Form);
  std::vector<bool> Closes;
  Popup->SetValue(Variant(1.0));
  Popup->Show(TPoint(20, 20), [&](TObject*, bool Accept) { Closes.push_back(Accept); });
  for (Char K : String(L"/0=")) Popup->Calculator->ProcessKey(K);
  // 1/0= leaves no number to return, so the value is a Variant of type varError that callers can
  // tell from a result.
  EXPECT_EQ(VarType(Popup->GetValue()), varError);
  Popup->Calculator->ProcessKey(VK_ESCAPE);
  Pump();
  ASSERT_EQ(Closes.size(), 1u);
  EXPECT_FALSE(Closes[0]);
  // The form is the calculator's size plus its border on each side.
  EXPECT_EQ(Popup->GetClientWidth(), Popup->Calculator->GetWidth() + 2 * Popup->GetBorderWidth());
}

// The popup keeps a border of 2 pixels whatever the system's drop-down border is: the calculator
// sits 2 pixels in. Its outer ring is the pen, the inner one a raised edge: the system's, or the
// custom style's edge in the style's colours.
TEST(PopupCalculator, BorderOfTwoPixelsDrawnInTheActiveStyle) {
  for (bool Styled : {false, true}) {
    SCOPED_TRACE(Styled ? "custom style" : "system style");
    if (Styled) {
      ASSERT_TRUE(TStyleManager::TrySetStyle(L"Material Black Pearl"));
    }
    TFormHolder F{200, 60};
    auto* Popup = TComponent::Create<TPopupCalculatorFormKv>(F.Form);
    EXPECT_EQ(Popup->GetBorderWidth(), 2);
    EXPECT_EQ(Popup->Calculator->GetLeft(), 2);
    EXPECT_EQ(Popup->Calculator->GetTop(), 2);
    EXPECT_EQ(Popup->GetClientWidth(), Popup->Calculator->GetWidth() + 4);
    EXPECT_EQ(Popup->GetClientHeight(), Popup->Calculator->GetHeight() + 4);
    Popup->HandleNeeded();
    TBitmap B(Popup->GetClientWidth(), Popup->GetClientHeight());
    // Passing a device context in WPARAM makes the form paint into the bitmap, whose pixels can
    // then be read.
    Popup->Perform(WM_PAINT, WPARAM(B.GetCanvas()->GetHandle()), 0);
    // Sampling at the middle of each side stays clear of the corners, where the light and dark
    // edges meet.
    const Integer MidX = B.GetWidth() / 2, MidY = B.GetHeight() / 2;
    // Raised: light on the top and left of the inner ring, dark on the bottom and right.
    const TColor Light = Styled ? StyleServices()->GetSystemColor(cl3DLight) : TColor(ColorToRGB(clBtnHighlight));
    const TColor Dark = Styled ? StyleServices()->GetSystemColor(cl3DDkShadow) : TColor(ColorToRGB(clBtnShadow));
    // Index 1, like size minus 2 on the far sides, is the inner ring; index 0 is the outer one.
    // The mask drops the top byte so that only the RGB parts are compared.
    EXPECT_EQ(B.GetCanvas()->GetPixel(1, MidY) & 0xFFFFFF, ColorToRGB(Light));
    EXPECT_EQ(B.GetCanvas()->GetPixel(MidX, 1) & 0xFFFFFF, ColorToRGB(Light));
    EXPECT_EQ(B.GetCanvas()->GetPixel(B.GetWidth() - 2, MidY) & 0xFFFFFF, ColorToRGB(Dark));
    EXPECT_EQ(B.GetCanvas()->GetPixel(MidX, B.GetHeight() - 2) & 0xFFFFFF, ColorToRGB(Dark));
    // The active style is global to the program, so it is put back for the tests that follow.
    if (Styled) TStyleManager::TrySetStyle(TStyleManager::SystemStyleName);
  }
}
