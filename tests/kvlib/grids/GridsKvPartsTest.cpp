// The grid's settings objects: line-colour defaults, the out-boundary strips, the 14 background
// placements and tiling, the scroll-bar sizes, the selection look under each theming, and copies.

#include <gtest/gtest.h>

#include "framework/Themes.h"
#include "framework/WinApi.h"
#include "framework/graphics/Bitmap.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "tests/kvlib/grids/GridsKvTestUtil.h"
#include <uxtheme.h>

using namespace gridtest;

namespace {

// Checks the grid's settings objects one by one: line colours, outer strips, background picture,
// scroll bars, hot-track spots and the selection look. Many of these values follow a default until
// they are set, so the tests read the default, set something else and, for some, go back or copy
// the object. Some objects are made without a grid, others are taken from a grid on a form. The
// selection look also depends on theming for the whole process, so two fixtures change that before
// a test and restore it afterwards.
constexpr TColor Gray = TColor(0x808080), Silver = TColor(0xC0C0C0);

TEST(GridParts, LineColourDefaults) {
  TGridOnForm G;
  TGridLineColorsKv* C = G->GetGridLineColors();
  EXPECT_EQ(C->GetDarkColor(), Gray);
  EXPECT_EQ(C->GetBrightColor(), Silver);
  // The getters are called while the table is built, so it holds the colours of an untouched grid.
  // Borders between areas are dark and lines inside them bright. Columns 0 to 5 are the normal
  // ones, so index 6 is the first contra column and gets the dark boundary colour, while 7 gets
  // the bright one.
  struct {
    const char* Getter;
    TColor Value, Expected;
  } const Defaults[] = {
      {"DataHorz", C->GetDataHorzColor(), Silver},
      {"DataVert", C->GetDataVertColor(), Silver},
      {"HorzAreaFrozenBorder", C->GetHorzAreaFrozenBorderColor(), Gray},
      {"HorzAreaFrozenHorz", C->GetHorzAreaFrozenHorzColor(), Silver},
      {"HorzAreaFrozenVert", C->GetHorzAreaFrozenVertColor(), Silver},
      {"VertAreaFrozenBorder", C->GetVertAreaFrozenBorderColor(), Gray},
      {"VertAreaFrozenHorz", C->GetVertAreaFrozenHorzColor(), Silver},
      {"VertAreaFrozenVert", C->GetVertAreaFrozenVertColor(), Silver},
      {"FixedVert", C->GetFixedVertColor(), Gray},
      {"FixedHorz", C->GetFixedHorzColor(), Gray},
      {"VertAreaContraVert", C->GetVertAreaContraVertColor(), Silver},
      {"VertAreaContraHorz", C->GetVertAreaContraHorzColor(), Silver},
      {"HorzAreaContraVert", C->GetHorzAreaContraVertColor(), Silver},
      {"HorzAreaContraHorz", C->GetHorzAreaContraHorzColor(), Silver},
      {"VertAreaContraBorder", C->GetVertAreaContraBorderColor(), Gray},
      {"HorzAreaContraBorder", C->GetHorzAreaContraBorderColor(), Gray},
      {"CellArea of a fixed cell", C->GetCellAreaLineColor(0, 2), Gray},
      {"CellArea of a data cell", C->GetCellAreaLineColor(2, 2), Silver},
      {"ContraCol, first", C->GetContraColLineColor(6), Gray},
      {"ContraCol, other", C->GetContraColLineColor(7), Silver},
      {"FrozenRow without frozen rows", C->GetFrozenRowLineColor(0), Silver},
  };
  for (const auto& D : Defaults) EXPECT_EQ(D.Value, D.Expected) << D.Getter;
  // Row 0 is now the last frozen row, so its line becomes the border of the frozen area and turns
  // from silver to gray.
  G->SetFrozenRowCount(1);
  EXPECT_EQ(C->GetFrozenRowLineColor(0), Gray);
  C->SetDarkColor(clNavy);
  EXPECT_EQ(C->GetHorzAreaContraBorderColor(), clNavy) << "follows the dark colour until set";
  EXPECT_TRUE(C->IsDarkColorStored());
  // A second grid, because the first one now has a dark colour of its own.
  TGridOnForm OnSilver;
  OnSilver->SetColor(Silver);
  EXPECT_EQ(OnSilver->GetGridLineColors()->GetBrightColor(), Gray) << "silver lines would not show on silver";
}

TEST(GridParts, OutBoundaryStripsShareTheCornersByPriority) {
  TGridOnForm G;
  TGridOutBoundaryDataKv* Out = G->GetOutBoundaryData();
  // Odd start values show that a strip without an indent returns false and leaves the rectangle as
  // it was.
  TRect R(1, 2, 3, 4);
  EXPECT_FALSE(Out->GetOutBoundaryRect(R, cbtTopKv));
  EXPECT_EQ(R, TRect(1, 2, 3, 4));
  Out->SetTopIndent(10);
  Out->SetBottomIndent(10);
  Out->SetLeftIndent(10);
  Out->SetRightIndent(10);
  // With horizontal priority the top and bottom strips run the full 300 pixels and the side strips
  // fit between them, from 10 to 110. With vertical priority the sides take the full height of 120
  // and the top and bottom run from 10 to 290.
  struct {
    TCornerDrawPriorityKv Priority;
    TGridCellBorderTypeKv Strip;
    TRect Expected;
  } const Cases[] = {
      {crpHorizontalDataPriorityKv, cbtTopKv, {0, 0, 300, 10}},
      {crpHorizontalDataPriorityKv, cbtBottomKv, {0, 110, 300, 120}},
      {crpHorizontalDataPriorityKv, cbtLeftKv, {0, 10, 10, 110}},
      {crpHorizontalDataPriorityKv, cbtRightKv, {290, 10, 300, 110}},
      {crpVerticalDataPriorityKv, cbtTopKv, {10, 0, 290, 10}},
      {crpVerticalDataPriorityKv, cbtBottomKv, {10, 110, 290, 120}},
      {crpVerticalDataPriorityKv, cbtLeftKv, {0, 0, 10, 120}},
      {crpVerticalDataPriorityKv, cbtRightKv, {290, 0, 300, 120}},
  };
  for (const auto& C : Cases) {
    // Each corner has a priority of its own. All four are set alike so that one case describes
    // whole strips.
    Out->SetLeftTopDrawPriority(C.Priority);
    Out->SetRightTopDrawPriority(C.Priority);
    Out->SetLeftBottomDrawPriority(C.Priority);
    Out->SetRightBottomDrawPriority(C.Priority);
    ASSERT_TRUE(Out->GetOutBoundaryRect(R, C.Strip));
    EXPECT_EQ(R, C.Expected) << C.Priority << " " << C.Strip;
  }
  // The left and top indents push the first cell, 50 x 20 pixels, from the origin to (10, 10).
  EXPECT_EQ(G->CellRect(0, 0), TRect(10, 10, 60, 30));
  TGridOutBoundaryDataKv Copy(nullptr);
  Copy.Assign(Out);
  EXPECT_EQ(Copy.GetRightIndent(), 10);
  // The last table row left vertical priority in the source, so the copy has to carry it.
  EXPECT_EQ(Copy.GetLeftBottomDrawPriority(), crpVerticalDataPriorityKv);
}

// A background laid out in a fixed 100 x 100 area at (10, 20).
class TFixedAreaBackground : public TGridBackgroundDataKv {
 public:
  using TGridBackgroundDataKv::TGridBackgroundDataKv;
  // Replaces the area the picture is laid out in, so no grid is needed. The origin is not zero and
  // differs in x and y, so a placement that ignored or swapped it would miss its rectangle.
  TRect BoundRect() override { return TRect(10, 20, 110, 120); }
};

void SetPictureSize(TPicture* Picture, Integer W, Integer H, TColor Color = clRed) {
  TBitmap B(W, H);
  // A size of 0 is allowed and gives a bitmap without pixels, which the tiling test needs. There
  // is nothing to fill then.
  if (W > 0 && H > 0) {
    B.GetCanvas()->GetBrush()->SetColor(Color);
    B.GetCanvas()->FillRect(TRect(0, 0, W, H));
  }
  Picture->SetBitmap(&B);
}

TEST(GridParts, TheFourteenPlacements) {
  TFixedAreaBackground Back(nullptr);
  SetPictureSize(Back.GetPicture(), 40, 20);
  // The picture is 40 x 20 in a 100 x 100 area. Centring puts it at x = 10 + (100 - 40) / 2 = 40
  // and y = 20 + (100 - 20) / 2 = 60. Filling scales by the larger ratio, 5, to 200 x 100, which
  // overhangs from -40 to 160. Fitting scales by the smaller, 2.5, to 100 x 50 with its top at 45.
  // Reduce-fit does not enlarge, so it matches the centred case, and tiling reports the first
  // tile.
  struct {
    TImagePlacementKv Placement;
    TRect Expected;
  } const Cases[] = {
      {ipTopLeftKv, {10, 20, 50, 40}},       {ipTopCenterKv, {40, 20, 80, 40}},
      {ipTopRightKv, {70, 20, 110, 40}},     {ipCenterLeftKv, {10, 60, 50, 80}},
      {ipCenterCenterKv, {40, 60, 80, 80}},  {ipCenterRightKv, {70, 60, 110, 80}},
      {ipBottomLeftKv, {10, 100, 50, 120}},  {ipBottomCenterKv, {40, 100, 80, 120}},
      {ipBottomRightKv, {70, 100, 110, 120}}, {ipFillKv, {-40, 20, 160, 120}},
      {ipReduceFitKv, {40, 60, 80, 80}},     {ipFitKv, {10, 45, 110, 95}},
      {ipStretchKv, {10, 20, 110, 120}},     {ipTileKv, {10, 20, 50, 40}},
  };
  for (const auto& C : Cases) {
    Back.SetPlacement(C.Placement);
    EXPECT_EQ(Back.PictureRect(), C.Expected) << C.Placement;
    // Margins shift the finished rectangle by (3, 4) and do not shrink it, even when the picture
    // is stretched or fitted.
    Back.SetHorzMargin(3);
    Back.SetVertMargin(4);
    TRect Moved = C.Expected;
    OffsetRect(Moved, 3, 4);
    EXPECT_EQ(Back.PictureRect(), Moved) << C.Placement << " with margins";
    // Back to zero, or the next placement would be measured with the margins still on.
    Back.SetHorzMargin(0);
    Back.SetVertMargin(0);
  }
  // Now larger than the area, the picture is halved to 100 x 50 by both placements, with its top
  // at 20 + 25 = 45.
  SetPictureSize(Back.GetPicture(), 200, 100);
  Back.SetPlacement(ipFitKv);
  EXPECT_EQ(Back.PictureRect(), TRect(10, 45, 110, 95)) << "fitted, centred vertically";
  Back.SetPlacement(ipReduceFitKv);
  EXPECT_EQ(Back.PictureRect(), TRect(10, 45, 110, 95)) << "a larger picture is reduced to fit";
}

TEST(GridParts, TilingCoversTheGridAndSkipsAPictureWithoutSize) {
  TGridOnForm G;
  TGridBackgroundDataKv* Back = G->GetBackgroundData();
  Back->SetPlacement(ipTileKv);
  Back->SetVisible(true);
  TBitmap Target(300, 120);
  SetPictureSize(Back->GetPicture(), 0, 0);
  // The picture holds a graphic even though its size is 0, so the next call meets a tile without
  // width or height and not a missing picture.
  ASSERT_NE(Back->GetPicture()->GetGraphic(), nullptr);
  Back->PaintBackgroundData(Target.GetCanvas());  // returns instead of stepping by 0 forever
  // The mask drops the top byte, so just the red, green and blue parts are compared.
  EXPECT_EQ(TColor(Target.GetCanvas()->GetPixel(150, 60) & 0xFFFFFF), TColor(ColorToRGB(clWindow) & 0xFFFFFF));
  // 7 does not divide 300, so covering the target to its last column takes a tile that is cut off.
  SetPictureSize(Back->GetPicture(), 7, 5, clRed);
  Back->PaintBackgroundData(Target.GetCanvas());
  // The first pixel, the middle and the last pixel. In a TColor red is the lowest byte, hence
  // 0x0000FF.
  for (TPoint P : {TPoint(0, 0), TPoint(150, 60), TPoint(299, 119)})
    EXPECT_EQ(Target.GetCanvas()->GetPixel(P.X, P.Y) & 0xFFFFFF, TColor(0x0000FF)) << P.X << "," << P.Y;
}

TEST(GridParts, ScrollBarSizes) {
  TGridOnForm G;
  TGridScrollBarKv* Bar = G->GetVertScrollBar();
  EXPECT_EQ(Bar->GetVisibleMode(), sbAutoShowKv);
  EXPECT_TRUE(Bar->GetTracking());
  EXPECT_FALSE(Bar->GetSmoothStep());
  EXPECT_EQ(Bar->ActualSize(), G->GetScrollBarSize());
  EXPECT_EQ(G->GetScrollBarSize(), GetSystemMetrics(SM_CYHSCROLL));
  // The scale factor applies to the size given: 20 x 1.5 = 30.
  G->SetScaleFactorForTest(1.5f);
  Bar->SetSize(20);
  EXPECT_EQ(Bar->ActualSize(), 30);
  EXPECT_EQ(Bar->ActualScrollBarBoxSize(), 30);
  // In automatic mode the bar may hide here, since the grid's rows need no scrolling. Once set to
  // show at all times it may not.
  EXPECT_TRUE(Bar->CheckHideScrollBar());
  Bar->SetVisibleMode(sbAlwaysShowKv);
  EXPECT_FALSE(Bar->CheckHideScrollBar());
  // The vertical bar takes its scaled width from the horizontal axis, which now ends at 270.
  EXPECT_EQ(G->GetHorzAxis()->GetGridClientStop(), 300 - 30);
}

TEST(GridParts, HotTrackSpotsCopyEveryField) {
  TGridHotTrackSpotKv A, B;
  EXPECT_EQ(A.GetCol(), -1);
  EXPECT_EQ(A.GetRow(), -1);
  // Four different values, so a field that was left out or mixed up in the copy would be noticed.
  A.SetCol(3);
  A.SetRow(4);
  A.SetInCellX(5);
  A.SetInCellY(6);
  B.Assign(&A);
  EXPECT_EQ(B.GetCol(), 3);
  EXPECT_EQ(B.GetRow(), 4);
  EXPECT_EQ(B.GetInCellX(), 5);
  EXPECT_EQ(B.GetInCellY(), 6);
}

TEST(GridParts, DrawFocusFrameFollowsItsDefaultUntilStored) {
  TGridDrawStyleKv Style(nullptr);
  // The default depends on the theming in force, so it is asked for and not written down as true
  // or false.
  bool Default = Style.DefaultDrawFocusFrame();
  EXPECT_EQ(Style.GetDrawFocusFrame(), Default);
  EXPECT_FALSE(Style.GetDrawFocusFrameStored());
  // Setting the opposite of the default proves that the stored value is the one returned.
  Style.SetDrawFocusFrame(!Default);
  EXPECT_TRUE(Style.GetDrawFocusFrameStored());
  EXPECT_EQ(Style.GetDrawFocusFrame(), !Default);
  // Clearing the flag is enough to bring the default back, whatever was set before.
  Style.SetDrawFocusFrameStored(false);
  EXPECT_EQ(Style.GetDrawFocusFrame(), Default);
  TGridDrawStyleKv Copy(nullptr);
  Style.SetSelectionStyle(gsdsGridThemedKv);
  Style.SetDrawFocusFrame(true);
  // The stored flag has to be copied with the value, or the copy would fall back to its default.
  Copy.Assign(&Style);
  EXPECT_EQ(Copy.GetSelectionStyle(), gsdsGridThemedKv);
  EXPECT_TRUE(Copy.GetDrawFocusFrameStored());
  EXPECT_TRUE(Copy.GetDrawFocusFrame());
}

// The program's themes turned off for the test.
class GridPartsClassic : public testing::Test {
 protected:
  void SetUp() override {
    FSaved = GetThemeAppProperties();
    // Clearing the flags affects the whole process, which is why they are saved first. The style
    // services take up the change through the update that follows.
    SetThemeAppProperties(0);
    StyleServices()->UpdateThemes();
    // A fatal failure here keeps the test body from running with themes still on. TearDown runs
    // even so and puts the saved flags back.
    ASSERT_FALSE(StyleServices()->Enabled());
  }
  void TearDown() override {
    SetThemeAppProperties(FSaved);
    StyleServices()->UpdateThemes();
  }
  DWORD FSaved = 0;
};

TEST_F(GridPartsClassic, SelectionLookWithoutThemes) {
  TGridOnForm G;
  TGridSelectionDrawParamsKv* P = G->GetSelectionDrawParams();
  EXPECT_EQ(GetDefaultGridDrawStyle()->GetActualSelectionStyle(), gsdsClassicKv);
  EXPECT_TRUE(GetDefaultGridDrawStyle()->DefaultDrawFocusFrame());
  EXPECT_EQ(P->GetActualSelectionStyle(), gsdsClassicKv);
  EXPECT_TRUE(P->GetDrawFocusFrame());
  // The list-view look needs themes and falls back to the classic one. The grid-themed look is
  // kept as set, and with it the focus frame is off by default.
  P->SetSelectionStyle(gsdsListViewThemedKv);
  EXPECT_EQ(P->GetActualSelectionStyle(), gsdsClassicKv) << "no list-view look without themes";
  P->SetSelectionStyle(gsdsGridThemedKv);
  EXPECT_EQ(P->GetActualSelectionStyle(), gsdsGridThemedKv);
  EXPECT_FALSE(P->DefaultDrawFocusFrame());
  // Even a focused and selected cell does not count as themed while themes are off.
  EXPECT_FALSE(G->IsThemedSelectionCell(TGridDrawState{gdFocused, gdSelected})) << "themes are off";
}

TEST(GridParts, SelectionLookUnderTheSystemTheme) {
  // The expected look exists only when the system draws with themes, so the test is skipped
  // elsewhere and not failed.
  if (!ThemesEnabledVistaKv()) GTEST_SKIP() << "the system draws without themes here";
  TGridOnForm G;
  EXPECT_EQ(G->GetSelectionDrawParams()->GetActualSelectionStyle(), gsdsListViewThemedKv);
  EXPECT_FALSE(G->GetSelectionDrawParams()->GetDrawFocusFrame());
  // Being the current cell is enough for the themed look, being selected alone is not.
  EXPECT_TRUE(G->IsThemedSelectionCell(TGridDrawState{gdCurrent}));
  EXPECT_FALSE(G->IsThemedSelectionCell(TGridDrawState{gdSelected}));
}

class GridPartsCustomStyle : public testing::Test {
 protected:
  // Fails at once when the style cannot be set, so the test body does not run under another style.
  void SetUp() override { ASSERT_TRUE(TStyleManager::TrySetStyle(L"Material Black Pearl")); }
  // The active style is shared by the whole program, so later tests need the system style back.
  void TearDown() override { TStyleManager::TrySetStyle(TStyleManager::SystemStyleName); }
};

TEST_F(GridPartsCustomStyle, SelectionLookAndLinesFromTheStyle) {
  TGridOnForm G;
  EXPECT_EQ(G->GetSelectionDrawParams()->GetActualSelectionStyle(), gsdsGridThemedKv);
  EXPECT_FALSE(G->GetSelectionDrawParams()->GetDrawFocusFrame());
  // Filled in by the call below with the border colour of a normal fixed cell. Under a custom
  // style both line colours take it, so the usual split into gray and silver disappears.
  TColor StyleLine = clNone;
  StyleServices()->GetElementColor(StyleServices()->GetElementDetails(tgGradientFixedCellNormal), ecBorderColor,
                                   StyleLine);
  EXPECT_EQ(G->GetGridLineColors()->GetDarkColor(), StyleLine);
  EXPECT_EQ(G->GetGridLineColors()->GetBrightColor(), StyleLine);
}

}  // namespace
