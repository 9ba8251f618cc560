// The data grid's loading status: the frames of a fade, nested starts and finishes, and what the
// grid paints while the status shows.

#include <gtest/gtest.h>

#include "kvlib/foundation/KvLibLangConsts.h"
#include "tests/kvlib/dbgrid/DBGridKvLayoutTestUtil.h"

using namespace dbgridlayouttest;
using dbgridtest::CaughtMessage;

namespace {

// A clock that moves Step milliseconds each time it is read.
std::function<UInt64()> SteppingClock(UInt64 Step) {
  auto Now = std::make_shared<UInt64>(1000);
  return [Now, Step] {
    UInt64 T = *Now;
    *Now += Step;
    return T;
  };
}

std::vector<Byte> Fade(Integer Duration, UInt64 Step) {
  std::vector<Byte> Alphas;
  Integer Frames = DBGridKvRunFade(Duration, SteppingClock(Step), [&](Byte A) { Alphas.push_back(A); });
  EXPECT_EQ(Frames, Integer(Alphas.size()));
  return Alphas;
}

// The grid's picture as it paints it into a context, read at one point.
TColor PixelOf(TLayoutGrid* Grid, Integer X, Integer Y) {
  TBitmap Image;
  Image.SetSize(Grid->GetClientWidth(), Grid->GetClientHeight());
  Grid->Perform(WM_PAINT, WPARAM(Image.GetCanvas()->GetHandle()), 0);
  return TColor(::GetPixel(Image.GetCanvas()->GetHandle(), X, Y));
}

}  // namespace

TEST(DBGridKvLoadingStatus, FadeFramesFollowTheClock) {
  // Frames of 10 ms over 100 ms: the position runs 1, 11, 21 ... 91.
  std::vector<Byte> Even = Fade(100, 10);
  EXPECT_EQ(Even, (std::vector<Byte>{3, 28, 54, 79, 105, 130, 156, 181, 207, 232}));
  // Slow frames jump ahead: 50 ms a frame leaves two.
  EXPECT_EQ(Fade(100, 50), (std::vector<Byte>{3, 130}));
  // A frame that takes no time still moves on by a millisecond.
  EXPECT_EQ(Fade(3, 0).size(), 2u);
  // No duration: no frame at all (and no division by it).
  EXPECT_TRUE(Fade(0, 10).empty());
  EXPECT_TRUE(Fade(-5, 10).empty());
}

TEST(DBGridKvLoadingStatus, NestedStartsFadeOutOnceAtTheLastFinish) {
  const String Message = L"FinishLoadingStatus occurred before StartLoadingStatus";
  TLayoutFixture F;
  F.Grid->StartLoadingStatus(L"Bir", 0, true);
  F.Grid->StartLoadingStatus(L"İki", -5, false);
  EXPECT_EQ(F.Grid->LoadingCalls(), 2);
  EXPECT_TRUE(F.Grid->GetLoadingStatusShowing());
  EXPECT_EQ(F.Grid->LoadingText(), L"İki");
  EXPECT_FALSE(F.Grid->LoadingTextShown());

  F.Grid->FinishLoadingStatus(0);
  EXPECT_TRUE(F.Grid->GetLoadingStatusShowing());
  EXPECT_TRUE(F.Grid->HasLoadingImage());
  F.Grid->FinishLoadingStatus(-5);
  EXPECT_FALSE(F.Grid->GetLoadingStatusShowing());
  EXPECT_FALSE(F.Grid->HasLoadingImage());

  EXPECT_EQ(CaughtMessage([&] { F.Grid->FinishLoadingStatus(0); }), Message);
  EXPECT_EQ(F.Grid->LoadingCalls(), 0);
  EXPECT_FALSE(F.Grid->GetLoadingStatusShowing());
  // A start after the error works as the first one did.
  F.Grid->StartLoadingStatus(String(), 0, true);
  EXPECT_EQ(F.Grid->LoadingText(), KvLibLanguageConsts()->GetGridLoadingModeTextKv());
  F.Grid->FinishLoadingStatus(0);
  EXPECT_FALSE(F.Grid->GetLoadingStatusShowing());
}

TEST(DBGridKvLoadingStatus, TheGridPaintsTheDimmedImageMeanwhile) {
  TLayoutFixture F;
  Integer X = F.Grid->GetClientWidth() - 3, Y = F.Grid->GetClientHeight() - 3;
  TColor Plain = PixelOf(F.Grid, X, Y);
  // A short real fade, painted frame by frame.
  F.Grid->StartLoadingStatus(String(), 20, false);
  TColor Dimmed = PixelOf(F.Grid, X, Y);
  EXPECT_NE(Dimmed, Plain);
  TColorRef D = ColorToRGB(Dimmed), P = ColorToRGB(Plain);
  // Grey 0x80 under 40 % of the grid: between the two.
  EXPECT_LE(std::abs(Integer(D & 0xFF) - (0x80 + (Integer(P & 0xFF) - 0x80) * 102 / 255)), 2);
  F.Grid->FinishLoadingStatus(20);
  EXPECT_EQ(PixelOf(F.Grid, X, Y), Plain);
}

TEST(DBGridKvLoadingStatus, TheCaptionBoxShowsOverTheDimmedImage) {
  TLayoutFixture F;
  TBitmap Measure;
  Measure.GetCanvas()->GetFont()->Assign(F.Grid->GetFont());
  Integer TextH = Measure.GetCanvas()->TextHeight(L"Yükleniyor") + 2;
  Integer X = F.Grid->GetClientWidth() / 2, Y = (F.Grid->GetClientHeight() - TextH) / 2 - 3;
  TColor Window = ColorToRGB(F.Grid->GetColor());
  // Without the caption the middle is dimmed like the rest; with it, the box there is the grid's colour.
  F.Grid->StartLoadingStatus(L"Yükleniyor", 0, false);
  EXPECT_NE(PixelOf(F.Grid, X, Y), Window);
  F.Grid->FinishLoadingStatus(0);
  F.Grid->StartLoadingStatus(L"Yükleniyor", 0, true);
  EXPECT_EQ(PixelOf(F.Grid, X, Y), Window);
  F.Grid->FinishLoadingStatus(0);
}
