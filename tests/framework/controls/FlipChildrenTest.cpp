// Mirroring a container's children for a right-to-left layout.

#include <gtest/gtest.h>

#include "framework/Classes.h"
#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/controls/ControlsTestUtil.h"

using namespace ctltest;

namespace {

// A form 505 wide holding a plain control, an anchored one, a left-aligned panel and a panel with
// a child of its own.
struct TFlipFixture {
  // Declared first because the constructor's initializers pass this form as owner to every
  // control; the form frees them, so the fixture has no destructor.
  TFormHolder Form{505, 200};
  TButton* Plain;
  TButton* RightAnchored;
  TPanel* Aligned;
  TPanel* Outer;
  TButton* Inner;

  TFlipFixture()
      : Plain(new TButton(Form.Form)),
        RightAnchored(new TButton(Form.Form)),
        Aligned(new TPanel(Form.Form)),
        Outer(new TPanel(Form.Form)),
        Inner(new TButton(Form.Form)) {
    Form->HandleNeeded();
    Plain->SetParent(Form.Form);
    Plain->SetBounds(8, 10, 100, 25);
    RightAnchored->SetParent(Form.Form);
    RightAnchored->SetBounds(400, 40, 90, 25);
    // The right anchor lets the test see that a flip swaps the anchor side as well as the
    // position.
    RightAnchored->SetAnchors({akTop, akRight});
    Aligned->SetParent(Form.Form);
    Aligned->SetWidth(60);
    Aligned->SetAlign(alLeft);
    Outer->SetParent(Form.Form);
    Outer->SetBounds(100, 100, 200, 80);
    Inner->SetParent(Outer);
    Inner->SetBounds(5, 5, 50, 25);
  }
};

}  // namespace

TEST(FlipChildren, MirrorsPositionsAnchorsAndAlignmentsAndBackAgain) {
  TFlipFixture F;
  const Integer Client = F.Form->GetClientWidth();
  ASSERT_EQ(Client, 505);
  const TRect InnerBefore = F.Inner->GetBoundsRect();
  const TRect OuterBefore = F.Outer->GetBoundsRect();

  F.Form->FlipChildren(true);
  // The new left is client width minus old left minus width: 505 - 8 - 100 = 397. The top stays as
  // it was.
  EXPECT_EQ(F.Plain->GetLeft(), 397);
  EXPECT_EQ(F.Plain->GetTop(), 10);
  // 490 is the old right edge, 400 + 90, so the button lands at 15.
  EXPECT_EQ(F.RightAnchored->GetLeft(), 505 - 490);
  EXPECT_EQ(F.RightAnchored->GetAnchors(), (TAnchors{akTop, akLeft}));
  EXPECT_EQ(F.Aligned->GetAlign(), alRight);
  // An aligned control changes its side rather than its bounds: alRight puts the 60-wide panel at
  // 445.
  EXPECT_EQ(F.Aligned->GetLeft(), Client - 60);
  EXPECT_EQ(F.Outer->GetLeft(), 505 - 300);
  // The inner button's right edge, 55, is measured in the 200-wide panel, which gives 145.
  EXPECT_EQ(F.Inner->GetLeft(), 200 - 55) << "nested children are mirrored within their own parent";

  // A second flip must undo the first exactly: 505 - 397 - 100 is 8 again.
  F.Form->FlipChildren(true);
  EXPECT_EQ(F.Plain->GetBoundsRect(), TRect(8, 10, 108, 35));
  EXPECT_EQ(F.RightAnchored->GetBoundsRect(), TRect(400, 40, 490, 65));
  EXPECT_EQ(F.RightAnchored->GetAnchors(), (TAnchors{akTop, akRight}));
  EXPECT_EQ(F.Aligned->GetAlign(), alLeft);
  EXPECT_EQ(F.Aligned->GetLeft(), 0);
  EXPECT_EQ(F.Outer->GetBoundsRect(), OuterBefore);
  EXPECT_EQ(F.Inner->GetBoundsRect(), InnerBefore);
}

TEST(FlipChildren, WithoutAllLevelsOnlyTheDirectChildrenMove) {
  TFlipFixture F;
  F.Form->FlipChildren(false);
  EXPECT_EQ(F.Plain->GetLeft(), 397);
  EXPECT_EQ(F.Outer->GetLeft(), 205);
  // With all levels this would be 145; the panel moved and carried its child along unmirrored.
  EXPECT_EQ(F.Inner->GetLeft(), 5);
}

TEST(FlipChildren, ARadioGroupPlacesItsOwnButtons) {
  TFormHolder Form(300, 200);
  Form->HandleNeeded();
  auto* Group = new TRadioGroup(Form.Form);
  Group->SetParent(Form.Form);
  Group->SetBounds(10, 10, 200, 100);
  Group->GetItems()->Add(L"Bir");
  Group->GetItems()->Add(L"İki");
  const TRect First = Group->GetButtons(0)->GetBoundsRect();
  Form->FlipChildren(true);
  // 300 - 10 - 200 = 90, so the group itself is mirrored.
  EXPECT_EQ(Group->GetLeft(), 90);
  EXPECT_EQ(Group->GetButtons(0)->GetBoundsRect(), First) << "not mirrored a second time by the group";
}
