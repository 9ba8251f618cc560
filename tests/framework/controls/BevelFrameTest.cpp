/*
 * Checks how a bevel frame narrows a windowed control's client area and which pixels it paints. On
 * each bevelled edge the frame takes the bevel width once per cut, inner and outer. The tests
 * change the frame on a live window, set it before the window exists, and paint it into a bitmap.
 */
#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "framework/controls/ControlsTestUtil.h"
#include "framework/graphics/Bitmap.h"

using namespace ctltest;

namespace {

// A plain windowed control whose frame painting can be sent to a bitmap.
class TFramedControl : public TCustomControl {
  DECLARE_CLASS(TFramedControl, TCustomControl)
 public:
  using TCustomControl::TCustomControl;
  using TWinControl::PaintBevelFrame;
};

// Client is the rectangle expected after the frame is taken off. It starts at 0, 0 whatever the
// left and top edges take, since client coordinates begin inside the frame.
struct TBevelCase {
  const char* Name;
  TBevelKind Kind;
  TBevelCut Inner, Outer;
  Integer Width;
  TBevelEdges Edges;
  TRect Client;  // of a 100 x 50 control
};

const TBevelEdges AllEdges{beLeft, beTop, beRight, beBottom};

TEST(BevelFrame, EachCutTakesItsWidthOffTheBevelledEdges) {
  const TBevelCase Cases[] = {
      {"no kind, no frame", bkNone, bvRaised, bvLowered, 1, AllEdges, TRect(0, 0, 100, 50)},
      {"default cuts, one ring each", bkFlat, bvRaised, bvLowered, 1, AllEdges, TRect(0, 0, 96, 46)},
      {"one cut, three wide, two edges", bkSoft, bvNone, bvRaised, 3, TBevelEdges{beLeft, beTop}, TRect(0, 0, 97, 47)},
      {"no cuts", bkTile, bvNone, bvNone, 2, AllEdges, TRect(0, 0, 100, 50)},
      {"a space counts as a cut", bkTile, bvSpace, bvLowered, 2, TBevelEdges{beBottom}, TRect(0, 0, 100, 46)},
  };
  TFormHolder H;
  for (const TBevelCase& C : Cases) {
    auto* W = new TFramedControl(H.Form);
    W->SetParent(H.Form);
    W->SetBounds(0, 0, 100, 50);
    auto* Child = new TPanel(H.Form);
    Child->SetParent(W);
    Child->SetAlign(alClient);
    // The window is made before the bevel is set, so each setter has to update a live window and
    // realign the child.
    W->HandleNeeded();
    W->SetBevelKind(C.Kind);
    W->SetBevelInner(C.Inner);
    W->SetBevelOuter(C.Outer);
    W->SetBevelWidth(C.Width);
    W->SetBevelEdges(C.Edges);
    EXPECT_EQ(W->GetClientRect(), C.Client) << C.Name;
    EXPECT_EQ(Child->GetBoundsRect(), C.Client) << C.Name << ": children lie inside the frame";
    delete W;
  }
}

TEST(BevelFrame, AFrameSetBeforeTheWindowIsTakenWhenItIsMade) {
  TFormHolder H;
  auto* W = new TFramedControl(H.Form);
  W->SetBevelKind(bkFlat);
  W->SetBevelInner(bvNone);
  W->SetBevelWidth(0);  // below 1: one
  EXPECT_EQ(W->GetBevelWidth(), 1);
  W->SetParent(H.Form);
  W->SetBounds(0, 0, 40, 30);
  W->HandleNeeded();
  // One cut of width 1 on four edges: 40 - 2 = 38 and 30 - 2 = 28.
  EXPECT_EQ(W->GetClientRect(), TRect(0, 0, 38, 28));
  // Too small for its frame: an empty client area, not a negative one.
  W->SetBevelWidth(30);
  // Two edges of 30 need 60 pixels, more than the control has in either direction.
  EXPECT_EQ(W->GetClientRect(), TRect(0, 0, 0, 0));
}

TEST(BevelFrame, PaintsOnlyTheBevelledEdgesAroundTheClientArea) {
  TFormHolder H;
  auto* W = new TFramedControl(H.Form);
  W->SetParent(H.Form);
  W->SetBounds(0, 0, 40, 30);
  W->SetBevelKind(bkSoft);
  W->SetBevelInner(bvNone);
  W->SetBevelOuter(bvRaised);
  W->SetBevelWidth(2);
  W->SetBevelEdges(TBevelEdges{beLeft, beTop});
  W->HandleNeeded();
  TBitmap B(40, 30);
  // A colour the frame does not use fills the bitmap first, so a pixel still in that colour was
  // not painted.
  B.GetCanvas()->GetBrush()->SetColor(clFuchsia);
  B.GetCanvas()->FillRect(TRect(0, 0, 40, 30));
  W->PaintBevelFrame(B.GetCanvas()->GetHandle());
  // One cut of width 2 covers pixels 0 and 1, so pixel 2, checked below, is the first one inside.
  for (Integer I : {0, 1}) {
    EXPECT_NE(B.GetCanvas()->GetPixel(I, 15), clFuchsia) << "left ring " << I;
    EXPECT_NE(B.GetCanvas()->GetPixel(20, I), clFuchsia) << "top ring " << I;
  }
  EXPECT_EQ(B.GetCanvas()->GetPixel(2, 15), clFuchsia) << "the client area is left alone";
  EXPECT_EQ(B.GetCanvas()->GetPixel(39, 15), clFuchsia) << "no right edge";
  EXPECT_EQ(B.GetCanvas()->GetPixel(20, 29), clFuchsia) << "no bottom edge";
}

}  // namespace
