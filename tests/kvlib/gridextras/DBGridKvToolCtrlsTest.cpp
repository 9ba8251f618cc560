// The title drag window and its arrow under Wine's null driver, with the animation clock stepped:
// where the window stands and how opaque it is through its animations, where the arrow stands,
// what the picture shows (the selected-columns badge, a title that reads normally right to left),
// and a title that is gone before painting.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "framework/Graphics.h"
#include "framework/StdCtrls.h"
#include "framework/WinApi.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using dbgridtest::TDBGridKvFixture;

namespace {

// Answers the given times in turn (the last one from then on), and runs Probe on each read.
struct TSteppedClock {
  // Must hold at least one time, because each read takes the front. The last entry is never
  // removed: with 5000, 5060, 5120 the fourth read gives 5120 again.
  std::deque<uint64_t> Times;
  // Runs after the time is taken but before the reader gets it, so it sees the window as the
  // previous step left it.
  std::function<void(uint64_t)> Probe;
  // The installed function holds this object's address, so the clock must stay where it was made
  // for as long as it is installed.
  explicit TSteppedClock(std::initializer_list<uint64_t> T) : Times(T) {
    SetDBGridTitleDragWinClockKv([this] {
      uint64_t Now = Times.front();
      if (Times.size() > 1) Times.pop_front();
      if (Probe) Probe(Now);
      return Now;
    });
  }
  // Takes the function out before the object it refers to is gone.
  ~TSteppedClock() { SetDBGridTitleDragWinClockKv(nullptr); }
};

// The grid's style with the given animation times, put back afterwards.
struct TAnimationTimes {
  // Declared before the two old times, because members are initialised in this order and both
  // times are read from it.
  TDBGridKvStyle* Style;
  Cardinal OldStart, OldFinish;
  // A grid without a style of its own falls back to the default style, which other grids use too.
  // That is why the old times must be put back.
  TAnimationTimes(TCustomDBGridKv* Grid, Cardinal Start, Cardinal Finish)
      : Style(Grid->GetStyle() ? Grid->GetStyle() : DBGridKvDefaultStyle()),
        OldStart(Style->GetTitleStartColumnMovingAnimationTime()),
        OldFinish(Style->GetTitleFinishColumnMovingAnimationTime()) {
    Style->SetTitleStartColumnMovingAnimationTime(Start);
    Style->SetTitleFinishColumnMovingAnimationTime(Finish);
  }
  ~TAnimationTimes() {
    Style->SetTitleStartColumnMovingAnimationTime(OldStart);
    Style->SetTitleFinishColumnMovingAnimationTime(OldFinish);
  }
};

// The window's own picture in a bitmap of its size.
std::unique_ptr<TBitmap> Picture(TWinControl* W) {
  // The bitmap is first filled with white, so places the control does not paint stay recognisable.
  // WM_PAINT with a device context in WPARAM makes the control paint there and not on the screen,
  // which also works while it is hidden.
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(pf32bit);
  B->SetSize(W->GetWidth(), W->GetHeight());
  B->GetCanvas()->GetBrush()->SetColor(clWhite);
  B->GetCanvas()->FillRect(TRect(0, 0, W->GetWidth(), W->GetHeight()));
  W->Perform(WM_PAINT, WPARAM(B->GetCanvas()->GetHandle()), 0);
  return B;
}

// The mask keeps only the three colour bytes, so the result can be compared with ColorToRGB.
TColor Pixel(TBitmap* B, Integer X, Integer Y) { return TColor(B->GetCanvas()->GetPixel(X, Y) & 0xFFFFFF); }

// Ink of text: dark whatever the smoothing of the glyph's edges.
bool Inked(TBitmap* B, Integer X, Integer Y) {
  // The three channels together must stay below 288: a grey of 95 each gives 285 and counts as
  // ink, 96 each gives 288 and does not.
  const TColor C = Pixel(B, X, Y);
  return GetRValue(C) + GetGValue(C) + GetBValue(C) < 3 * 96;
}

struct TDragFixture : TDBGridKvFixture {
  // The one window of the program, fetched and not owned. The destructor hides it and makes it
  // opaque again, so the next test does not start in the middle of a state.
  TDBGridTitleDragWin* Win = TDBGridTitleDragWin::GetTitleDragWin();
  ~TDragFixture() {
    Win->SetVisible(false);
    Win->SetAlphaBlendValue(255);
  }
  TColumnTitleKv* Title(Integer I) const { return Column(I)->GetTitle(); }
};

}  // namespace

TEST(DBGridTitleDragWin, OneWindowForTheProgramThroughTheGridsSeam) {
  TDragFixture F;
  ASSERT_TRUE(GetDBGridTitleDragWinProc);
  // The procedure returns the interface, whose address within the object may differ from the
  // object's own. The cast makes both sides the same kind of pointer.
  EXPECT_EQ(GetDBGridTitleDragWinProc(), static_cast<IDBGridTitleDragWinKv*>(F.Win));
  EXPECT_EQ(TDBGridTitleDragWin::GetTitleDragWin(), F.Win);
  EXPECT_EQ(F.Win->GetOwner(), Application);
  EXPECT_EQ(F.Win->GetAlphaBlendValue(), 255);
  EXPECT_EQ(F.Win->GetTransparentColorValue(), clNone);
  EXPECT_FALSE(F.Win->CanFocus());
  TDBGridMovePointKv* Arrow = F.Win->GetMovePoint();
  // The arrow's picture has a white ground, and this colour cuts it away so that only the arrow's
  // lines remain.
  EXPECT_EQ(Arrow->GetTransparentColorValue(), clWhite);
  EXPECT_TRUE(Arrow->GetTransparentColor());
  EXPECT_FALSE(Arrow->GetDropShadow());
  EXPECT_TRUE(F.Win->GetDropShadow());
}

TEST(DBGridTitleDragWin, WithoutAnimationTimeItShowsAndHidesAtOnce) {
  TDragFixture F;
  TAnimationTimes Times(F.Grid, 0, 0);
  // A single time is enough: with no animation time, the start is already the end.
  TSteppedClock Clock({1000});
  F.Win->StartShowAnimated(F.Title(1), TRect(10, 10, 90, 30), TPoint(200, 100), 80, 20, 240, 10);
  EXPECT_TRUE(F.Win->GetVisible());
  // The target comes as a corner and a size: 200 + 80 and 100 + 20 give the right and bottom
  // edges.
  EXPECT_EQ(F.Win->GetBoundsRect(), TRect(200, 100, 280, 120));
  EXPECT_EQ(F.Win->GetAlphaBlendValue(), 255);
  F.Win->HideAnimated(TRect(0, 0, 80, 20));
  EXPECT_FALSE(F.Win->GetVisible());
  // Hiding ends with full opacity, so a later plain show is not left transparent.
  EXPECT_EQ(F.Win->GetAlphaBlendValue(), 255);
}

TEST(DBGridTitleDragWin, HalfWayThroughItsAnimationsTheWindowStandsHalfWay) {
  TDragFixture F;
  TAnimationTimes Times(F.Grid, 120, 150);
  // The sizes differ, so the window must change its size as well as its place. The right edge half
  // way between 101 and 300 is 200.5; the expected bounds go through InterpolatePoint to be
  // rounded the same way.
  const TRect Source(0, 0, 101, 21), Target(200, 100, 300, 120);
  TRect SeenBounds;
  Integer SeenAlpha = -1;
  {
    // Start, one step at 60 ms, then the end: what the window showed is read at the last read.
    TSteppedClock Clock({5000, 5060, 5120});
    Clock.Probe = [&](uint64_t Now) {
      // Skips the earlier reads. When 5120 is read, the window still stands as the step at 5060
      // put it, 60 of 120 ms into the animation.
      if (Now != 5120) return;
      SeenBounds = F.Win->GetBoundsRect();
      SeenAlpha = F.Win->GetAlphaBlendValue();
    };
    F.Win->StartShowAnimated(F.Title(0), Source, Target.TopLeft(), Target.Width(), Target.Height(), 250, 10);
  }
  // Both corners are interpolated on their own, which gives the size between the two sizes as
  // well.
  const TPoint TopLeft = InterpolatePoint(Source.TopLeft(), Target.TopLeft(), 0.5);
  const TPoint BottomRight = InterpolatePoint(Source.BottomRight(), Target.BottomRight(), 0.5);
  EXPECT_EQ(SeenBounds, TRect(TopLeft.X, TopLeft.Y, BottomRight.X, BottomRight.Y));
  // Half of 255 is 127.5, and the fraction is dropped.
  EXPECT_EQ(SeenAlpha, 127);
  EXPECT_EQ(F.Win->GetBoundsRect(), Target);
  EXPECT_EQ(F.Win->GetAlphaBlendValue(), 255);

  {
    // Hiding has its own time of 150 ms, so its middle is read at 7075.
    TSteppedClock Clock({7000, 7075, 7150});
    Clock.Probe = [&](uint64_t Now) {
      if (Now != 7150) return;
      SeenBounds = F.Win->GetBoundsRect();
      SeenAlpha = F.Win->GetAlphaBlendValue();
      // The window must stay visible until the animation has ended; it is hidden only after this
      // read.
      EXPECT_TRUE(F.Win->GetVisible());
    };
    F.Win->HideAnimated(Source);
  }
  // Hiding runs from where the window stands back to the source, so the two ends change places.
  const TPoint BackTopLeft = InterpolatePoint(Target.TopLeft(), Source.TopLeft(), 0.5);
  const TPoint BackBottomRight = InterpolatePoint(Target.BottomRight(), Source.BottomRight(), 0.5);
  EXPECT_EQ(SeenBounds, TRect(BackTopLeft.X, BackTopLeft.Y, BackBottomRight.X, BackBottomRight.Y));
  EXPECT_EQ(SeenAlpha, 127);
  EXPECT_FALSE(F.Win->GetVisible());
  EXPECT_EQ(F.Win->GetAlphaBlendValue(), 255);
}

TEST(DBGridTitleDragWin, TheArrowStandsUnderTheLandingPlace) {
  TDragFixture F;
  TDBGridMovePointKv* Arrow = F.Win->GetMovePoint();
  F.Win->StartShow(F.Title(0), TPoint(100, 50), 80, 20, 150, 12);
  EXPECT_TRUE(Arrow->GetVisible());
  // The arrow's tip is at x 3 of its own window, so its left edge is 150 - 3 = 147. Its top is the
  // lower edge of the title window, 50 + 20 = 70, and its height is the given 12 plus 5.
  EXPECT_EQ(Arrow->GetLeft(), 147);
  EXPECT_EQ(Arrow->GetTop(), 70);
  EXPECT_EQ(Arrow->GetHeight(), 17);
  EXPECT_EQ(Arrow->GetForePaintColor(), cl3DDkShadow);
  EXPECT_EQ(Arrow->GetBackPaintColor(), F.Title(0)->GetColor());
  // Moving the window takes the arrow along by the same sums: 210 - 3 = 207, 60 + 25 = 85 and 6 +
  // 5 = 11.
  F.Win->SetBounds(120, 60, 80, 25, 210, 6);
  EXPECT_EQ(Arrow->GetLeft(), 207);
  EXPECT_EQ(Arrow->GetTop(), 85);
  EXPECT_EQ(Arrow->GetHeight(), 11);
  F.Win->SetVisible(false);
  // The arrow is a window of its own, so it has to be hidden together with the title window.
  EXPECT_FALSE(Arrow->GetVisible());

  // The arrow's own lines: a triangle pointing down, then a stem from its tip at x 3.
  std::unique_ptr<TBitmap> B = Picture(Arrow);
  const TColor Fore = ColorToRGB(cl3DDkShadow);
  // The top row reaches from x 0 to 6, and by row 3 only x 3 is left, with white on both sides.
  // The last row shows that the stem goes down to the bottom edge.
  EXPECT_EQ(Pixel(B.get(), 0, 0), Fore);
  EXPECT_EQ(Pixel(B.get(), 6, 0), Fore);
  EXPECT_EQ(Pixel(B.get(), 3, 3), Fore);
  EXPECT_EQ(Pixel(B.get(), 2, 3), clWhite);
  EXPECT_EQ(Pixel(B.get(), 4, 3), clWhite);
  EXPECT_EQ(Pixel(B.get(), 3, Arrow->GetClientHeight() - 1), Fore);
  EXPECT_EQ(Pixel(B.get(), 2, Arrow->GetClientHeight() - 1), clWhite);
}

TEST(DBGridTitleDragWin, ThreeSelectedColumnsShowABadge) {
  TDragFixture F;
  F.Win->StartShow(F.Title(1), TPoint(100, 50), 120, 24, 150, 10);
  const TColor Dark = ColorToRGB(cl3DDkShadow);
  const Integer W = F.Win->GetClientWidth();
  // The badge's frame: its top-right pixel two from the corner.
  std::unique_ptr<TBitmap> Plain = Picture(F.Win);
  // The same pixel without a selection, so that the dark one found later must come from the badge
  // and not from the window's own border.
  EXPECT_NE(Pixel(Plain.get(), W - 3, 2), Dark);
  for (Integer I = 0; I < 3; ++I) F.Grid->GetSelection()->GetColumns()->Select(F.Column(I), true);
  ASSERT_EQ(F.Grid->GetSelection()->GetColumns()->Count(), 3);
  std::unique_ptr<TBitmap> Badged = Picture(F.Win);
  EXPECT_EQ(Pixel(Badged.get(), W - 3, 2), Dark);
  // One pixel to the left and one down from the corner show that two sides of the frame meet here;
  // the pixel further right lies outside it.
  EXPECT_EQ(Pixel(Badged.get(), W - 4, 2), Dark);
  EXPECT_EQ(Pixel(Badged.get(), W - 3, 3), Dark);
  EXPECT_NE(Pixel(Badged.get(), W - 2, 2), Dark);
  // The text "3" inside it.
  Integer Inked = 0;
  const TColor Paper = TColor(ColorToRGB(clWindow));
  // Counts the pixels inside the frame that differ from the paper colour. The digit's exact shape
  // depends on the font, so only a small minimum is asked for.
  for (Integer Y = 4; Y < 16; ++Y)
    for (Integer X = W - 14; X < W - 4; ++X) Inked += Pixel(Badged.get(), X, Y) != Paper ? 1 : 0;
  EXPECT_GT(Inked, 3);
}

TEST(DBGridTitleDragWin, RightToLeftTheTitleReadsNormally) {
  // An "L" is told from its mirror image by the side its stem stands on.
  for (bool RightToLeft : {false, true}) {
    // Made anew in each pass, so the caption, font and colours set for one direction do not reach
    // the other.
    TDragFixture F;
    F.Grid->SetBiDiMode(RightToLeft ? bdRightToLeft : bdLeftToRight);
    TColumnTitleKv* Title = F.Title(0);
    Title->SetCaption(L"L");
    // A negative height asks for the size of the characters themselves. At 30 pixels the stem is
    // far taller than the foot of the letter.
    Title->GetFont()->SetHeight(-30);
    Title->GetFont()->SetColor(clBlack);
    Title->SetColor(clWhite);
    F.Win->StartShow(Title, TPoint(100, 50), 120, 44, 150, 10);
    std::unique_ptr<TBitmap> B = Picture(F.Win);
    // Starting values that any inked pixel replaces. If nothing is painted, Right stays below Left
    // and the assertion after the scan stops the test.
    Integer Left = 1 << 30, Right = -1;
    // The scan stays two pixels inside the 120 by 44 window, so a border is not taken for part of
    // the letter.
    for (Integer Y = 2; Y < 42; ++Y)
      for (Integer X = 2; X < 118; ++X)
        if (Inked(B.get(), X, Y)) {
          Left = std::min(Left, X);
          Right = std::max(Right, X);
        }
    ASSERT_GE(Right, Left) << RightToLeft;  // the caption was painted
    Integer LeftColumn = 0, RightColumn = 0;
    for (Integer Y = 2; Y < 42; ++Y) {
      // Each inked row adds one. The left edge of an upright L is its stem, inked over its full
      // height, while the right edge is only the end of its foot; a mirrored letter would turn the
      // two counts round.
      LeftColumn += Inked(B.get(), Left, Y);
      RightColumn += Inked(B.get(), Right, Y);
    }
    EXPECT_GT(LeftColumn, RightColumn) << RightToLeft;
  }
}

TEST(DBGridTitleDragWin, ATitleThatIsGoneIsNotPainted) {
  TDragFixture F;
  F.Win->StartShow(F.Title(2), TPoint(100, 50), 120, 24, 150, 10);
  // Deleting the column takes its title away while the window is still showing it, so painting
  // must not reach for the title any more.
  delete F.Columns()->GetColumn(2);
  std::unique_ptr<TBitmap> B = Picture(F.Win);
  EXPECT_EQ(Pixel(B.get(), 0, 0), clWhite);  // nothing painted over the bitmap
  F.Win->StartShow(F.Title(0), TPoint(100, 50), 120, 24, 150, 10);
  // Now the whole grid goes, and the shown title with it; the window itself belongs to Application
  // and stays.
  delete F.Grid;
  B = Picture(F.Win);
  EXPECT_EQ(Pixel(B.get(), 0, 0), clWhite);
  // The start is read at 0 and each later read gives 1000, so an animation of up to a second is
  // over at its first step.
  TSteppedClock Clock({0, 1000});
  F.Win->HideAnimated(TRect(0, 0, 10, 10));  // the default times need no grid
  EXPECT_FALSE(F.Win->GetVisible());
}

TEST(DBGridTitleDragWinOnScreen, TheFloatingWindowsAreLayeredAndLeaveTheEditTyping) {
  TDragFixture F;
  auto* Edit = new TEdit(F.Form.Form);
  Edit->SetParent(F.Form.Form);
  Edit->SetBounds(10, 320, 150, 24);
  F.Form->Show();
  SetForegroundWindow(F.Form->GetHandle());
  Edit->SetFocus();
  ctltest::Pump();
  // The later focus checks mean something only if the edit had the focus to begin with.
  ASSERT_EQ(GetFocus(), Edit->GetHandle());
  TAnimationTimes Times(F.Grid, 120, 150);
  {
    // Passes through the start, the middle and the end of the 120 ms, so the windows are checked
    // after a whole animation and not after a plain show.
    TSteppedClock Clock({0, 60, 120});
    F.Win->StartShowAnimated(F.Title(1), TRect(20, 20, 100, 40), TPoint(200, 100), 80, 20, 240, 10);
  }
  ctltest::Pump();
  TDBGridMovePointKv* Arrow = F.Win->GetMovePoint();
  EXPECT_TRUE(IsWindowVisible(F.Win->GetHandle()));
  EXPECT_TRUE(IsWindowVisible(Arrow->GetHandle()));
  // The layered style is what lets Windows blend a window or cut out a colour, so both the title
  // window and the arrow need it.
  EXPECT_TRUE(GetWindowLongW(F.Win->GetHandle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongW(Arrow->GetHandle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_EQ(GetForegroundWindow(), F.Form->GetHandle());
  EXPECT_EQ(GetFocus(), Edit->GetHandle());
  // A click on the picture neither activates it nor takes the focus.
  TPoint Q = F.Win->ClientToScreen(TPoint(10, 10));
  // The click goes through the system's own mouse input at a screen position, so activation
  // happens as it would for a user.
  SetCursorPos(Q.X, Q.Y);
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  // The condition is never met, so messages are handled for the whole 200 ms. A late activation
  // would then show in the checks that follow.
  ctltest::PumpUntil([] { return false; }, 200);
  EXPECT_EQ(GetForegroundWindow(), F.Form->GetHandle());
  EXPECT_EQ(GetFocus(), Edit->GetHandle());
  // Posted straight to the edit, so it arrives whichever window has the focus. It shows that the
  // edit still takes text; the focus itself is checked above.
  PostMessageW(Edit->GetHandle(), WM_CHAR, L'k', 1);
  ctltest::Pump();
  EXPECT_EQ(Edit->GetText(), L"k");
  {
    TSteppedClock Clock({0, 1000});
    F.Win->HideAnimated(TRect(20, 20, 100, 40));
  }
  EXPECT_FALSE(IsWindowVisible(F.Win->GetHandle()));
  EXPECT_FALSE(IsWindowVisible(Arrow->GetHandle()));
}
