/*
 * Checks colour values, their text forms, and the fonts, pens and brushes that wrap GDI handles.
 * The handle tests read the objects back through GDI, so they compare what Windows holds with what
 * the setters were given. Fonts with equal descriptions share a handle, which is why tests that
 * watch a handle die use descriptions no other object in the test has. Changes are announced
 * through OnChange, and the old handle has to stay alive until that notice has run.
 */
#include <gtest/gtest.h>

#include "framework/Graphics.h"
#include "framework/WinApi.h"

namespace {

TEST(Colors, SystemColoursResolveThroughTheSystem) {
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clWindowText), GetSysColor(COLOR_WINDOWTEXT));
  // A colour is stored with red in the lowest byte and blue in the third, so pure red is 0x0000FF
  // and not 0xFF0000.
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
  EXPECT_EQ(ColorToRGB(0x3866F3), 0x3866F3u);  // red F3, green 66, blue 38
  EXPECT_EQ(ColorToRGB(clNone), Cardinal(clNone));
  EXPECT_EQ(RGB(0xF3, 0x66, 0x38), 0x3866F3);
}

TEST(Colors, StringConversionsUseIdentifiersOrHex) {
  struct Case {
    TColor Color;
    String Text;
  };
  // Each row is checked in both directions. A colour without an identifier is written as a dollar
  // sign and eight hex digits, so 0x3866F3 becomes $003866F3.
  const Case Cases[] = {
      {clRed, L"clRed"},         {clBtnFace, L"clBtnFace"}, {clNone, L"clNone"},
      {clDefault, L"clDefault"}, {0x3866F3, L"$003866F3"},  {clMoneyGreen, L"clMoneyGreen"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ColorToString(C.Color), C.Text);
    EXPECT_EQ(StringToColor(C.Text), C.Color) << C.Text;
  }
  // Identifiers are matched without regard to case, and decimal text is accepted too: 255 is
  // 0x0000FF, which is clRed.
  EXPECT_EQ(StringToColor(L"clwindow"), clWindow);
  EXPECT_EQ(StringToColor(L"255"), clRed);
  // A system colour is the high byte FF with the GetSysColor index below it; 0x0F is 15, the index
  // COLOR_BTNFACE.
  EXPECT_EQ(StringToColor(L"$FF00000F"), clBtnFace);
  EXPECT_THROW(StringToColor(L"clPlaid"), EConvertError);
  EXPECT_THROW(StringToColor(String()), EConvertError);
  Integer C = 0;
  // IdentToColor accepts names only, so it reports false for a hex number that StringToColor would
  // parse.
  EXPECT_FALSE(IdentToColor(L"$FF", C));
}

struct SizeCase {
  Integer PixelsPerInch, Size, Height;
};

TEST(Font, SizeAndHeightConvertAtThePixelsPerInch) {
  // The height is the size times pixels per inch over 72, rounded to nearest and negated: 8 pt at
  // 96 ppi is 10.67, so -11, and 10 pt at 120 ppi is 16.67, so -17. The way back rounds too: 11 *
  // 72 / 96 is 8.25, which gives 8 again.
  const SizeCase Cases[] = {{96, 8, -11}, {96, 9, -12}, {96, 10, -13}, {96, 12, -16},
                            {120, 8, -13}, {120, 9, -15}, {120, 10, -17}, {120, 12, -20}};
  for (const auto& C : Cases) {
    TFont F;
    F.SetPixelsPerInch(C.PixelsPerInch);
    F.SetSize(C.Size);
    EXPECT_EQ(F.GetHeight(), C.Height) << C.PixelsPerInch << " ppi, " << C.Size << " pt";
    F.SetHeight(C.Height);
    EXPECT_EQ(F.GetSize(), C.Size) << C.PixelsPerInch << " ppi, " << C.Height << " px";
  }
}

TEST(Font, AssignAcrossPixelsPerInchKeepsThePointSize) {
  TFont A, B;
  A.SetPixelsPerInch(96);
  A.SetSize(9);
  B.SetPixelsPerInch(120);
  // The size wins over the pixel height: A is -12 at 96 ppi, and B keeps its own 120 ppi, so 9 *
  // 120 / 72 gives -15.
  B.Assign(&A);
  EXPECT_EQ(B.GetSize(), 9);
  EXPECT_EQ(B.GetHeight(), -15);
}

TEST(Font, EqualDataSharesOneHandleAndChangesNotify) {
  TFont A, B;
  A.SetName(L"Tahoma");
  B.SetName(L"Tahoma");
  A.SetStyle({fsBold});
  B.SetStyle({fsBold});
  EXPECT_EQ(A.GetHandle(), B.GetHandle());
  int Changes = 0;
  B.SetOnChange([&](TObject*) { ++Changes; });
  B.SetStyle({fsBold, fsUnderline});
  B.SetColor(clRed);
  B.SetColor(clRed);  // unchanged: no notice
  EXPECT_EQ(Changes, 2);
  // The added underline gives B a description that differs from A's, so the two can no longer
  // share a handle.
  EXPECT_NE(A.GetHandle(), B.GetHandle());
  LOGFONTW LF{};
  GetObjectW(B.GetHandle(), sizeof(LF), &LF);
  EXPECT_EQ(LF.lfWeight, FW_BOLD);
  EXPECT_TRUE(LF.lfUnderline);
  EXPECT_STREQ(LF.lfFaceName, L"Tahoma");
  // Detached during an assignment, the handler sees nothing.
  B.SetOnChange(nullptr);
  // Taking A's description removes the underline, so B comes back to the handle A still holds.
  B.Assign(&A);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(B.GetHandle(), A.GetHandle());
}

TEST(Font, HandleRoundTripsItsDescription) {
  TFont A;
  A.SetName(L"Courier New");
  A.SetHeight(-20);
  A.SetStyle({fsItalic, fsStrikeOut});
  A.SetCharset(162);
  // Orientation is counted in tenths of a degree, so 900 is a quarter turn.
  A.SetOrientation(900);
  TFont B;
  B.SetHandle(A.GetHandle());
  EXPECT_EQ(B.GetName(), L"Courier New");
  EXPECT_EQ(B.GetHeight(), -20);
  EXPECT_TRUE(B.GetStyle() == (TFontStyles{fsItalic, fsStrikeOut}));
  EXPECT_EQ(B.GetCharset(), 162);
  EXPECT_EQ(B.GetOrientation(), 900);
}

TEST(PenAndBrush, SettingAColourOnAClearBrushMakesItSolid) {
  TBrush B;
  B.SetStyle(bsClear);
  B.SetColor(clRed);
  EXPECT_EQ(B.GetStyle(), bsSolid);
  LOGBRUSH LB{};
  GetObjectW(B.GetHandle(), sizeof(LB), &LB);
  EXPECT_EQ(LB.lbStyle, UINT(BS_SOLID));
  EXPECT_EQ(LB.lbColor, 0x0000FFu);
  B.SetStyle(bsDiagCross);
  GetObjectW(B.GetHandle(), sizeof(LB), &LB);
  EXPECT_EQ(LB.lbStyle, UINT(BS_HATCHED));
  EXPECT_EQ(LB.lbHatch, ULONG_PTR(HS_DIAGCROSS));
}

// A canvas deselects the old handle when its font, pen or brush announces a change; deleting it
// before that deletes an object still selected in a DC, which Windows refuses, leaking it.
template <class T, class F>
void ExpectOldHandleOutlivesTheNotice(T& Object, F&& Change) {
  // The handle must be fetched before the change, since afterwards the object gives out its new
  // one. GetObjectType returns 0 for a handle that no longer exists, so the type recorded inside
  // the handler tells whether the old object was still alive at that moment.
  HGDIOBJ Old = Object.GetHandle();
  int Notices = 0;
  DWORD TypeAtNotice = 0;
  Object.SetOnChange([&](TObject*) {
    ++Notices;
    TypeAtNotice = GetObjectType(Old);
  });
  Change();
  EXPECT_EQ(Notices, 1);
  EXPECT_NE(TypeAtNotice, 0u) << "deleted before the notice";
  EXPECT_EQ(GetObjectType(Old), 0u) << "not released after it";
}

TEST(GraphicsObjects, TheOldHandleIsReleasedOnlyAfterTheChangeIsAnnounced) {
  // Descriptions no other object holds, so each handle has one owner.
  TFont OtherFont;
  OtherFont.SetHeight(-71);
  TPen OtherPen;
  OtherPen.SetColor(0x010203);
  OtherPen.SetMode(pmXor);
  TBrush OtherBrush;
  OtherBrush.SetColor(0x040506);
  // Each block gets a fresh object that is destroyed at the block's end. Two of them alive
  // together with the same description could share a handle, and the old one would then survive
  // the change and fail the last check.
  auto NewFont = [] { auto F = std::make_unique<TFont>(); F->SetHeight(-73); return F; };
  auto NewPen = [] { auto P = std::make_unique<TPen>(); P->SetColor(0x070809); return P; };
  auto NewBrush = [] { auto B = std::make_unique<TBrush>(); B->SetColor(0x0A0B0C); return B; };
  {
    SCOPED_TRACE("font height");
    auto F = NewFont();
    ExpectOldHandleOutlivesTheNotice(*F, [&] { F->SetHeight(-74); });
  }
  {
    SCOPED_TRACE("font assigned");
    auto F = NewFont();
    // Assign replaces the whole description at once and has to keep the same order as a single
    // setter, with exactly one notice.
    ExpectOldHandleOutlivesTheNotice(*F, [&] { F->Assign(&OtherFont); });
  }
  {
    SCOPED_TRACE("pen colour");
    auto P = NewPen();
    ExpectOldHandleOutlivesTheNotice(*P, [&] { P->SetColor(0x0D0E0F); });
  }
  {
    SCOPED_TRACE("pen assigned");
    auto P = NewPen();
    ExpectOldHandleOutlivesTheNotice(*P, [&] { P->Assign(&OtherPen); });
  }
  {
    SCOPED_TRACE("brush style");
    auto B = NewBrush();
    ExpectOldHandleOutlivesTheNotice(*B, [&] { B->SetStyle(bsCross); });
  }
  {
    SCOPED_TRACE("brush assigned");
    auto B = NewBrush();
    ExpectOldHandleOutlivesTheNotice(*B, [&] { B->Assign(&OtherBrush); });
  }
}

TEST(PenAndBrush, PenModeChangesDoNotMakeANewHandle) {
  TPen P;
  P.SetWidth(4);
  P.SetColor(0x3866F3);
  HPEN H = P.GetHandle();
  // The mode has no field in LOGPEN, so changing it leaves the GDI pen as it is and the handle can
  // be kept.
  P.SetMode(pmXor);
  EXPECT_EQ(P.GetHandle(), H);
  LOGPEN LP{};
  GetObjectW(H, sizeof(LP), &LP);
  EXPECT_EQ(LP.lopnWidth.x, 4);
  EXPECT_EQ(LP.lopnColor, 0x3866F3u);
}

}  // namespace
