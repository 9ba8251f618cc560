// Cell buttons driven through their place boxes, with the repeat timer driven by hand: the
// up/down split, holding and cancelling, a failing step, clicks, disabled and unpressable
// drawing, the drop-down menu's re-press guard and the shortcut's full press.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/ExtCtrls.h"
#include "framework/Menus.h"
#include "framework/TypInfo.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"

using namespace axisgridtest;

namespace {

// A menu that counts its popups instead of running a menu loop.
class TCellButtonCountingMenu : public TPopupMenu {
 public:
  TCellButtonCountingMenu() : TPopupMenu(nullptr) {}
  void Popup(Integer, Integer) override { ++Popups; }
  Integer Popups = 0;
};

// The test grid with a cell button on the ID bar and a stand-alone place box of 16 x 17 for it.
struct TCellButtonFixture : TAxisGridFixture {
  TCellButtonKv* Button;
  TInCellPlaceBoxKv Box;
  // Column 0, row 1: the first record's ID cell, below the title row. ID starts at 1 there.
  TGridCoord Cell{0, 1};
  TCellButtonFixture() {
    Button = Bar(0)->GetCellButtons()->Add();
    Button->SetStyle(ebsUpDownKv);
    // With the default action on, a press steps the ID field without any handler, so Id() shows
    // what the button did.
    Button->SetDefaultAction(true);
    Box.SetControl(Button);
    Box.SetCtrlClientRect(TRect(0, 0, 16, 17));
    Box.SetAreaRect(TRect(0, 0, 16, 17));
  }
  // A press stores the address of Box in the grid. Box is a member of this derived struct and is
  // destroyed before the base part that holds the grid, so the pointer is cleared first.
  ~TCellButtonFixture() { Grid->SetMouseDownInCellPlaceBox(nullptr); }
  void Press(Integer Y) { Button->InCellMouseDown(Cell, TPoint(3, Y), mbLeft, TShiftState(), &Box); }
  // The default point lies inside the 16 x 17 box; tests pass other points to release outside it.
  void Release(Integer X = 3, Integer Y = 3) { Button->InCellMouseUp(Cell, TPoint(X, Y), mbLeft, TShiftState(), &Box); }
  Integer Id() { return DS->FieldByName(L"ID")->GetAsInteger(); }
  // A timer that was not made yet counts as not repeating.
  bool Repeating() { return Button->GetTimerIfMade() && Button->GetTimerIfMade()->GetEnabled(); }
};

}  // namespace

TEST(CellButton, UpDownSplitsAtHalfTheHeight) {
  // Half of 17 in whole pixels is 8, so Y 0 to 7 steps ID from 1 up to 2 and Y 8 to 16 steps it
  // down to 0. Each Y gets a new fixture so that ID starts at 1 again.
  for (Integer Y = 0; Y <= 16; ++Y) {
    TCellButtonFixture F;
    F.Press(Y);
    F.Release();
    EXPECT_EQ(F.Id(), Y < 8 ? 2 : 0) << "Y " << Y;
  }
}

// Only a drop-down form that opens holds the button down; a press that opens none leaves it up
// (it would be drawn pressed in the current row until some form closed).
TEST(CellButton, APressThatOpensNoFormLeavesTheButtonUp) {
  for (TEditButtonStyleKv Style : {ebsUpDownKv, ebsEllipsisKv}) {
    TCellButtonFixture F;
    F.Button->SetStyle(Style);
    Integer Asked = 0;
    // The handler counts the request and leaves the form reference untouched, so no form opens
    // although one was asked for.
    F.Bar(0)->SetOnOpenDropDownForm(
        [&](TCustomDBAxisGridKv*, TAxisBarKv*, TEditButtonKv*, TCustomForm*&, TDynVarsKv*) { ++Asked; });
    F.Press(2);
    EXPECT_EQ(Asked, 1) << Integer(Style);
    EXPECT_FALSE(F.Button->GetPersistentDown()) << Integer(Style);
    F.Release();
    EXPECT_FALSE(F.Button->GetPersistentDown()) << Integer(Style);
  }
}

TEST(CellButton, HoldingRepeatsAndCancelStopsIt) {
  TCellButtonFixture F;
  // The press itself makes the first step, 1 to 2, and starts the timer at 400 ms. The ticks are
  // called by hand, so the test does not depend on real time; the first one shortens the interval
  // to 100 ms, where it stays.
  F.Press(2);
  EXPECT_EQ(F.Id(), 2);
  ASSERT_TRUE(F.Repeating());
  EXPECT_EQ(F.Button->GetTimer()->GetInterval(), 400u);
  F.Button->RepeatTimerTick(nullptr);
  EXPECT_EQ(F.Id(), 3);
  EXPECT_EQ(F.Button->GetTimer()->GetInterval(), 100u);
  F.Button->RepeatTimerTick(nullptr);
  EXPECT_EQ(F.Id(), 4);
  EXPECT_EQ(F.Button->GetTimer()->GetInterval(), 100u);
  // What the grid does on WM_CANCELMODE.
  F.Box.CancelMode();
  EXPECT_FALSE(F.Repeating());
  // 0 means that neither half is held any more.
  EXPECT_EQ(F.Button->GetUpDownButtonNum(), 0);
}

TEST(CellButton, ReleaseAnywhereStopsTheRepeat) {
  TCellButtonFixture F;
  TInCellPlaceBoxKv Other;
  Other.SetCtrlClientRect(TRect(0, 0, 16, 17));
  F.Press(12);
  EXPECT_EQ(F.Id(), 0);
  ASSERT_TRUE(F.Repeating());
  // Both the point and the box are wrong for a click, yet the release still has to end the repeat;
  // otherwise the value would go on stepping with no mouse button held.
  F.Button->InCellMouseUp(F.Cell, TPoint(100, 100), mbLeft, TShiftState(), &Other);
  EXPECT_FALSE(F.Repeating());
}

TEST(CellButton, FailingStepStopsTheTimerWithOneReport) {
  TCellButtonFixture F;
  F.Press(2);
  ASSERT_TRUE(F.Repeating());
  // Installed after the press, so the first step succeeds and the timer is running; the tick is
  // what fails.
  F.Bar(0)->SetOnUpdateData([](TObject*, String&, Variant&, bool&, bool&) { throw Exception(L"step refused"); });
  Integer Reports = 0;
  // The error of a tick is expected here, at the application's handler, and must not leave
  // RepeatTimerTick, since that would fail the test at the call below.
  Application->SetOnException([&](TObject*, Exception* E) {
    ++Reports;
    EXPECT_EQ(E->Message(), L"step refused");
  });
  F.Button->RepeatTimerTick(nullptr);
  EXPECT_EQ(Reports, 1);
  EXPECT_FALSE(F.Repeating());
  // Application outlives this test while the lambda refers to the local Reports, so the handler
  // has to be removed before returning.
  Application->SetOnException(nullptr);
}

TEST(CellButton, OnlyAReleaseOverThePressedButtonClicks) {
  TCellButtonFixture F;
  F.Button->SetStyle(ebsEllipsisKv);
  // The default action is switched off so that only the two events show what happened.
  F.Button->SetDefaultAction(false);
  Integer Downs = 0, Clicks = 0;
  F.Button->SetOnMouseDown([&](TCustomDBAxisGridKv*, TAxisBarKv*, TCellButtonKv*, TMouseButton, TShiftState,
                               const TPoint&, TCellButtonMouseParamsKv*, bool&) { ++Downs; });
  F.Button->SetOnMouseClick([&](TCustomDBAxisGridKv*, TAxisBarKv*, TCellButtonKv*, TMouseButton, TShiftState,
                                const TPoint&, TCellButtonMouseParamsKv* P, bool&) {
    ++Clicks;
    EXPECT_EQ(P->GetButtonRect(), TRect(0, 0, 16, 17));
  });
  TInCellPlaceBoxKv Other;
  Other.SetCtrlClientRect(TRect(0, 0, 16, 17));
  F.Press(3);
  EXPECT_EQ(Downs, 1);
  // The grid remembers the box that took the press; a release is compared with it.
  EXPECT_EQ(F.Grid->GetMouseDownInCellPlaceBox(), &F.Box);
  F.Release(40, 3);  // outside
  F.Release(3, 17);  // the bottom edge is outside too
  // The point is inside, but the box is not the one that was pressed, so this is no click either.
  F.Button->InCellMouseUp(F.Cell, TPoint(3, 3), mbLeft, TShiftState(), &Other);
  EXPECT_EQ(Clicks, 0);
  // The three refused releases did not end the press, so a release inside the right box still
  // clicks.
  F.Release(3, 3);
  EXPECT_EQ(Clicks, 1);
}

TEST(CellButton, DisabledButtonIgnoresPressesAndDrawsDisabledImages) {
  TImageList Normal(nullptr), Disabled(nullptr);
  // Two ways to disable a button, by its property and by its event, have to behave alike.
  struct TCase {
    const char* Name;
    std::function<void(TCellButtonFixture&)> Disable;
  };
  const TCase Cases[] = {
      {"Enabled off", [](TCellButtonFixture& F) { F.Button->SetEnabled(false); }},
      {"OnGetEnabledState", [](TCellButtonFixture& F) {
         F.Button->SetOnGetEnabledState(
             [](TCustomDBAxisGridKv*, TAxisBarKv*, TCellButtonKv*, bool& Enabled) { Enabled = false; });
       }},
  };
  for (const TCase& C : Cases) {
    TCellButtonFixture F;
    F.Button->GetImages()->SetNormalImages(&Normal);
    F.Button->GetImages()->SetDisabledImages(&Disabled);
    C.Disable(F);
    F.Press(2);
    EXPECT_EQ(F.Id(), 1) << C.Name;
    // A refused press must not be recorded in the grid, or a later release could count as a click.
    EXPECT_EQ(F.Grid->GetMouseDownInCellPlaceBox(), nullptr) << C.Name;
    // Both variables start at values the checks reject, so a draw event that is not raised fails
    // the test too.
    TCustomImageList* Drawn = nullptr;
    bool DrawnEnabled = true;
    F.Button->SetOnDraw([&](TCustomDBAxisGridKv*, TAxisBarKv*, TCellButtonKv*, TCanvas*, const TGridCoord&,
                            const TGridCoord&, const TRect&, TCellButtonDrawParamsKv* P, bool& Handled) {
      Drawn = P->GetImageList();
      DrawnEnabled = P->GetEnabled();
      Handled = true;
    });
    F.Button->InCellDraw(F.Grid->GetCanvas(), F.Cell, F.Cell, F.Bar(0), TRect(0, 0, 64, 17), nullptr, &F.Box);
    EXPECT_EQ(Drawn, &Disabled) << C.Name;
    EXPECT_FALSE(DrawnEnabled) << C.Name;
    F.Button->GetImages()->SetNormalImages(nullptr);
    F.Button->GetImages()->SetDisabledImages(nullptr);
  }
}

TEST(CellButton, PressableOffIsNeverDrawnPressed) {
  for (bool Pressable : {true, false}) {
    TCellButtonFixture F;
    F.Button->SetStyle(ebsEllipsisKv);
    F.Button->SetPressable(Pressable);
    // Both reasons for a pressed look are set at once, the box under the mouse and the persistent
    // state, so Pressable alone decides the outcome.
    F.Grid->SetMouseDownInCellPlaceBox(&F.Box);
    F.Button->SetPersistentDown(true);
    // Starts as the opposite of the expected value, and Down starts at -1, so a missing draw event
    // is noticed.
    bool Pressed = !Pressable;
    Integer Down = -1;
    F.Button->SetOnDraw([&](TCustomDBAxisGridKv*, TAxisBarKv*, TCellButtonKv*, TCanvas*, const TGridCoord&,
                            const TGridCoord&, const TRect&, TCellButtonDrawParamsKv* P, bool& Handled) {
      Pressed = P->GetPressed();
      Down = P->GetDownButton();
      Handled = true;
    });
    F.Button->InCellDraw(F.Grid->GetCanvas(), F.Cell, F.Cell, F.Bar(0), TRect(0, 0, 64, 17), nullptr, &F.Box);
    EXPECT_EQ(Pressed, Pressable);
    // A pressed ellipsis button reports part 1 as down, an unpressed one reports 0.
    EXPECT_EQ(Down, Pressable ? 1 : 0);
  }
}

TEST(CellButton, MenuIsNotReopenedByThePressThatClosedIt) {
  TCellButtonFixture F;
  F.Button->SetStyle(ebsDropDownKv);
  TCellButtonCountingMenu Menu;
  F.Button->SetDropdownMenu(&Menu);
  F.Press(2);
  EXPECT_EQ(Menu.Popups, 1);
  EXPECT_TRUE(F.Button->GetWaitingForRepress());
  EXPECT_FALSE(F.Button->GetPersistentDown());
  // This second press comes during the wait and must be swallowed, so the popup count stays at 1.
  F.Press(2);
  EXPECT_EQ(Menu.Popups, 1);
  // Called by hand in place of the timer; afterwards a press opens the menu again.
  F.Button->EndWaitForRepress(nullptr);  // the 100 ms are over
  EXPECT_FALSE(F.Button->GetWaitingForRepress());
  F.Press(2);
  EXPECT_EQ(Menu.Popups, 2);
  F.Button->EndWaitForRepress(nullptr);
  // Menu is declared after F and so is destroyed first; the button must not keep a pointer to it.
  F.Button->SetDropdownMenu(nullptr);
}

TEST(CellButton, ShortcutPressesTheButtonInTheCurrentCell) {
  TCellButtonFixture F;
  // DoDownUpAction gets no cell and works on the current one, so the button's own cell is made
  // current first.
  F.Grid->SetCol(0);
  F.Grid->SetRow(1);
  ASSERT_NE(F.Grid->GetCellPlaceBox(0, 1), nullptr);
  ASSERT_NE(F.Grid->GetCellPlaceBox(0, 1)->FindChildBoxByControl(F.Button), nullptr);
  F.Button->DoDownUpAction();
  // The direction is left open: ID may go from 1 to 0 or to 2, but by a single step. The action
  // includes the release, so no repeat may be left running.
  EXPECT_EQ(std::abs(F.Id() - 1), 1);
  EXPECT_FALSE(F.Repeating());
}

TEST(CellButtons, ShortcutLookupAndInContentCount) {
  TAxisGridFixture F;
  TCellButtonsKv* Buttons = F.Bar(0)->GetCellButtons();
  TCellButtonKv* A = Buttons->Add();
  TCellButtonKv* B = Buttons->Add();
  B->SetShortCut(0x4041);
  B->SetHorzPlacement(ebhpInContentKv);
  TCellButtonKv* C = Buttons->Add();
  C->SetHorzPlacement(ebhpInContentKv);
  C->SetVisible(false);
  // A was given no shortcut, so 0x8028 is the default one. C has it as well, and the earlier of
  // the two buttons is returned.
  EXPECT_EQ(Buttons->GetButtonByShortCut(0x8028), A);
  EXPECT_EQ(Buttons->GetButtonByShortCut(0x4041), B);
  EXPECT_EQ(Buttons->GetButtonByShortCut(0x1234), nullptr);
  // B and C lie in the content and A does not. The first count includes the hidden C, the second
  // leaves it out.
  EXPECT_EQ(Buttons->InContentButtonCount(), 2);
  EXPECT_EQ(Buttons->InContentVisibleButtonCount(), 1);
}

TEST(CellButtons, FontFollowsTheBarUntilTheUserSetsOne) {
  TAxisGridFixture F;
  TFont* BarFont = F.Bar(0)->GetFont();
  TCellButtonKv* B = F.Bar(0)->GetCellButtons()->Add();
  EXPECT_EQ(B->GetFont()->GetName(), BarFont->GetName());
  EXPECT_FALSE(B->IsFontStored());
  // The bar's own font reaches the buttons that follow it.
  TFont Big;
  // Copying the bar's font first makes the size the only difference that can reach the button.
  Big.Assign(BarFont);
  Big.SetSize(17);
  F.Bar(0)->SetFont(&Big);
  EXPECT_EQ(B->GetFont()->GetSize(), 17);
  EXPECT_FALSE(B->IsFontStored());
  // Changing the button's own font ends its link to the bar: the font is now stored, and
  // refreshing the default font leaves the size at 21.
  B->GetFont()->SetSize(21);
  EXPECT_TRUE(B->IsFontStored());
  B->RefreshDefaultFont();
  EXPECT_EQ(B->GetFont()->GetSize(), 21);
}

TEST(CellButtons, OwnPropertiesTravelInTheBarsStream) {
  // The bytes are kept outside the block, so the first grid is gone before the second one loads
  // them and nothing can be shared between the two.
  std::string Saved;
  {
    TAxisGridFixture F;
    F.Bars()->AddAllBars(true);
    TCellButtonKv* B = F.Bar(0)->GetCellButtons()->Add();
    B->SetCaption(L"Seç");
    B->SetHorzPlacement(ebhpLeftKv);
    B->SetPressable(false);
    B->SetStyle(ebsEllipsisKv);
    B->SetWidth(22);
    B->GetFont()->SetSize(15);
    B->GetMargins()->SetLeft(3);
    B->SetAutoFade(false);
    B->SetDefaultAction(true);
    F.Bar(0)->GetCellButtons()->Add();  // a button left at its defaults
    TMemoryStream M;
    F.Bars()->SaveToStream(&M);
    // The stream frees its buffer at the end of the block, so the bytes are copied, with an
    // explicit length because binary data may contain zeros.
    Saved.assign(static_cast<const char*>(M.GetMemory()), size_t(M.GetSize()));
  }
  TAxisGridFixture F;
  TMemoryStream M;
  M.Write(Saved.data(), Integer(Saved.size()));
  // Writing leaves the position at the end; without the rewind there would be nothing to read.
  M.SetPosition(0);
  F.Bars()->LoadFromStream(&M);
  ASSERT_EQ(F.Bar(0)->GetCellButtons()->GetCount(), 2);
  TCellButtonKv* B = F.Bar(0)->GetCellButtons()->GetCellButton(0);
  EXPECT_EQ(B->GetCaption(), L"Seç");
  EXPECT_EQ(B->GetHorzPlacement(), ebhpLeftKv);
  EXPECT_FALSE(B->GetPressable());
  EXPECT_EQ(B->GetStyle(), ebsEllipsisKv);
  EXPECT_EQ(B->GetWidth(), 22);
  EXPECT_EQ(B->GetFont()->GetSize(), 15);
  EXPECT_TRUE(B->IsFontStored());
  EXPECT_EQ(B->GetMargins()->GetLeft(), 3);
  EXPECT_FALSE(B->GetAutoFade());
  EXPECT_TRUE(B->GetDefaultAction());
  // The second button shows that values left at their defaults come back as defaults and that
  // nothing of the first button's settings spills over. Its font still follows the bar.
  TCellButtonKv* Plain = F.Bar(0)->GetCellButtons()->GetCellButton(1);
  EXPECT_EQ(Plain->GetHorzPlacement(), ebhpRightKv);
  EXPECT_TRUE(Plain->GetPressable());
  EXPECT_FALSE(Plain->IsFontStored());
  EXPECT_EQ(Plain->GetFont()->GetSize(), F.Bar(0)->GetFont()->GetSize());
  // The events a form binds by name are published too.
  for (const wchar_t* Name : {L"OnGetEnabledState", L"OnDraw", L"OnMouseDown", L"OnMouseClick", L"OnClick"})
    EXPECT_NE(GetPropInfo(TCellButtonKv::StaticClass(), Name), nullptr) << Name;
}
