// Line parameters and the control border of the axis grid: colours by scheme, the boundary
// colour, the stored line switches, and the border a flat grid draws itself.

#include <gtest/gtest.h>

#include "framework/Themes.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"
#include "tests/kvlib/foundation/ButtonsKvTestUtil.h"

using namespace axisgridtest;

namespace {

// The empty derivation gives the two colour tests a suite name of their own on top of the
// ClassicLook fixture. The other suites below use plain TEST and run without it.
class AxisLineParams : public buttontest::ClassicLook {};

// The cast is unchecked, so it holds only while the test grid makes its line parameters as
// TTestLineParamsKv. A grid that makes another class would turn every use of the result into
// undefined behaviour.
TTestLineParamsKv* Lines(TAxisGridFixture& F) { return static_cast<TTestLineParamsKv*>(F.Grid->GetLineParams()); }

// A grid that counts the windows it makes.
class TCountingAxisGridKv : public TTestAxisGridKv {
 public:
  explicit TCountingAxisGridKv(TComponent* AOwner) : TTestAxisGridKv(AOwner) {}
  Integer WindowsMade = 0;

 protected:
  // Counts on entry, before the base class makes the window, so a window made again adds one just
  // as the first did.
  void CreateWnd() override {
    ++WindowsMade;
    TTestAxisGridKv::CreateWnd();
  }
};

// Form must stay declared before Grid: members are initialised in declaration order, and the grid
// takes the form as its owner.
struct TBorderFixture {
  ctltest::TFormHolder Form{400, 300};
  TCountingAxisGridKv* Grid;
  TBorderFixture() : Grid(new TCountingAxisGridKv(Form.Form)) {
    Grid->SetBounds(0, 0, 200, 100);
    Grid->SetParent(Form.Form);
    // Makes the window now, so a count read later in a test already includes the first one and
    // shows only windows made again.
    Grid->HandleNeeded();
  }
};

}  // namespace

TEST_F(AxisLineParams, DarkColourBySchemeWithoutThemes) {
  TAxisGridFixture F;
  struct {
    TDBGridLinesColorSchemeKv Scheme;
    TColor Dark;
  } Cases[] = {{glcsFlatKv, TColor(0x808080)},
               {glcsThemedKv, TColor(0xB8C7CB)},
               {glcsClassicKv, TColor(0)},
               {glcsDefaultKv, TColor(0)}};
  for (auto& C : Cases) {
    // Only the scheme changes between cases. A dark colour set here would hide it, which is why
    // the explicit colour waits until after the loop.
    Lines(F)->Scheme = C.Scheme;
    EXPECT_EQ(Lines(F)->GetDarkColor(), C.Dark) << int(C.Scheme);
  }
  // The last scheme gave 0, so clRed can only come from the colour just set: an explicit colour
  // wins over the scheme.
  Lines(F)->SetDarkColor(clRed);
  EXPECT_EQ(Lines(F)->GetDarkColor(), clRed);
}

TEST_F(AxisLineParams, BoundaryIsTheDarkColourForEqualLinesElseTheDarkerOne) {
  TAxisGridFixture F;
  // Flat pins the dark colour to 0x808080, which differs from both line colours. Two equal green
  // lines must therefore give grey, not green.
  Lines(F)->Scheme = glcsFlatKv;
  struct {
    TColor Vert, Horz, Boundary;
  } Cases[] = {
      {TColor(0x00FF00), TColor(0x00FF00), TColor(0x808080)},
      {TColor(0x00FF00), TColor(0x000080), TColor(0x000080)},
      {TColor(0x000080), TColor(0x00FF00), TColor(0x000080)},
  };
  // The second and third cases swap the same two colours and expect 0x000080 both times, so the
  // choice rests on darkness and not on direction.
  for (auto& C : Cases) {
    Lines(F)->SetDataVertColor(C.Vert);
    Lines(F)->SetDataHorzColor(C.Horz);
    EXPECT_EQ(Lines(F)->GetDataBoundaryColor(), C.Boundary);
  }
  Lines(F)->SetDataBoundaryColor(clBlue);
  EXPECT_EQ(Lines(F)->GetDataBoundaryColor(), clBlue);
}

TEST(AxisLineSwitches, StoringTakesTheDefaultAndUnstoringFollowsItAgain) {
  TAxisGridFixture F;
  TTestLineParamsKv* L = Lines(F);
  EXPECT_TRUE(L->GetDataHorzLines());  // the default
  // Read before storing, because the next call must raise the count even though the value of the
  // switch stays true.
  Integer Passes = F.Grid->LayoutPasses;
  L->SetDataHorzLinesStored(true);
  EXPECT_TRUE(L->GetDataHorzLinesStored());
  EXPECT_TRUE(L->GetDataHorzLines());
  EXPECT_GT(F.Grid->LayoutPasses, Passes);  // row heights follow the lines
  // Moves the stored value away from the default. Without this, true after unstoring could be the
  // old stored value and would prove nothing.
  L->SetDataHorzLines(false);
  EXPECT_FALSE(L->GetDataHorzLines());
  L->SetDataHorzLinesStored(false);
  EXPECT_TRUE(L->GetDataHorzLines());
  // Setting a value stores it.
  L->SetDataVertLines(true);
  EXPECT_TRUE(L->GetDataVertLinesStored());
  EXPECT_TRUE(L->GetDataVertLines());
}

TEST(AxisLineSwitches, DefaultsAreLeftToTheDataGrid) {
  TAxisGridFixture F;
  // Built directly from the base class, apart from the parameters the grid holds, so the calls
  // below reach the base defaults. The messages name the method a descendant has to supply, not
  // the getter called: GetDarkColor fails on GetActualColorScheme.
  TDBAxisGridLineParamsKv Base(F.Grid);
  EXPECT_EQ(CaughtMessage([&] { Base.GetDataHorzLines(); }), L"Realize DefaultDataHorzLines in an inherited class");
  EXPECT_EQ(CaughtMessage([&] { Base.GetDataVertLines(); }), L"Realize DefaultDataVertLines in an inherited class");
  EXPECT_EQ(CaughtMessage([&] { Base.GetDarkColor(); }), L"Realize GetActualColorScheme in an inherited class");
}

TEST(AxisControlBorder, DefaultExtendedDrawByFlatCtl3DColourAndEdges) {
  TBorderFixture F;
  TControlBorderKv* B = F.Grid->GetControlBorder();
  // The rows amount to: flat, and at least one of Ctl3D, a colour of its own, or fewer than four
  // edges. The first row has all three reasons but is not flat, so it gives false; the third is
  // flat with none of them, so it gives false too.
  struct {
    bool Flat, Ctl3D;
    TColor Color;
    TEdgeBordersKv Edges;
    bool Expected;
  } Cases[] = {
      {false, true, clRed, {ebLeft}, false},
      {true, true, clDefault, {ebLeft, ebTop, ebRight, ebBottom}, true},
      {true, false, clDefault, {ebLeft, ebTop, ebRight, ebBottom}, false},
      {true, false, clRed, {ebLeft, ebTop, ebRight, ebBottom}, true},
      {true, false, clDefault, {ebLeft, ebRight}, true},
  };
  // One grid serves all rows, so each row sets all four properties; one left out would carry over
  // from the row before.
  for (auto& C : Cases) {
    F.Grid->SetFlat(C.Flat);
    F.Grid->SetCtl3D(C.Ctl3D);
    B->SetColor(C.Color);
    B->SetEdgeBorders(C.Edges);
    EXPECT_EQ(B->DefaultExtendedDraw(), C.Expected) << C.Flat << C.Ctl3D;
  }
}

TEST(AxisControlBorder, SwitchingFlatOnWithAColourRecreatesTheWindowOnce) {
  TBorderFixture F;
  F.Grid->SetCtl3D(false);
  TControlBorderKv* B = F.Grid->GetControlBorder();
  B->SetColor(clRed);
  EXPECT_FALSE(B->GetExtendedDraw());  // not flat
  // Read after the colour is set, so only windows made by turning Flat on are counted.
  Integer Made = F.Grid->WindowsMade;
  F.Grid->SetFlat(true);
  // Asks for the handle before anything is checked, so a window whose making was put off is
  // counted too.
  F.Grid->HandleNeeded();
  EXPECT_TRUE(B->GetExtendedDraw());
  EXPECT_EQ(F.Grid->WindowsMade, Made + 1);
  EXPECT_EQ(F.Grid->GetBorderWidth(), 1);
  LONG_PTR Ex = GetWindowLongPtrW(F.Grid->GetHandle(), GWL_EXSTYLE);
  EXPECT_EQ(Ex & WS_EX_CLIENTEDGE, 0);
}

TEST(AxisControlBorder, TwoEdgesShrinkTheClientByOneEachAndDrawAMonoSunkenEdge) {
  TBorderFixture F;
  F.Grid->SetCtl3D(false);
  F.Grid->GetControlBorder()->SetEdgeBorders({ebLeft, ebRight});
  F.Grid->SetFlat(true);
  F.Grid->HandleNeeded();
  // One pixel goes to the left edge and one to the right: 200 - 2 = 198. With no top or bottom
  // edge the height stays 100.
  EXPECT_EQ(F.Grid->GetClientWidth(), 198);
  EXPECT_EQ(F.Grid->GetClientHeight(), 100);
  // Painted on a white window-sized bitmap: the two sides only, in one dark colour.
  HDC Mem = CreateCompatibleDC(nullptr);
  BITMAPINFO Info{};
  Info.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -100, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* Bits = nullptr;
  HBITMAP Bmp = CreateDIBSection(Mem, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  // The previous bitmap is kept so it can be selected back before DeleteObject, since a bitmap
  // still selected into a device context cannot be deleted.
  HGDIOBJ Old = SelectObject(Mem, Bmp);
  RECT All{0, 0, 200, 100};
  FillRect(Mem, &All, HBRUSH(GetStockObject(WHITE_BRUSH)));
  F.Grid->GetControlBorder()->PaintBorderTo(Mem, TSize(200, 100));
  // Samples the outermost column on each side at mid-height, the top row away from the corners,
  // and x = 1, the first pixel inside the left edge. On the white ground, whatever is not white
  // was drawn by the border.
  COLORREF L = GetPixel(Mem, 0, 50), R = GetPixel(Mem, 199, 50), Top = GetPixel(Mem, 100, 0),
           Inside = GetPixel(Mem, 1, 50);
  SelectObject(Mem, Old);
  DeleteObject(Bmp);
  DeleteDC(Mem);
  EXPECT_NE(L, RGB(255, 255, 255));
  EXPECT_EQ(L, R);
  EXPECT_EQ(Top, RGB(255, 255, 255));
  EXPECT_EQ(Inside, RGB(255, 255, 255));
}
