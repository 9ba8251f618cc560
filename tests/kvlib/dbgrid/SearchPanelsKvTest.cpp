/*
 * Drives a search panel and its find editor from outside and checks what reaches the control being
 * searched, which a logging subclass of the panel replaces. A fixture puts that panel on a form;
 * tests type characters into the editor's window, hand keys or button clicks to the panel, and
 * compare the recorded calls, in order, with those expected. Other tests read back bounds, button
 * states, painted pixels, the shared options menu, the limit on the text's length and the life of
 * the image lists. The grid unit object must exist before the panels and outlive them, so it is
 * declared ahead of the form wherever the two appear together.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "framework/Clipbrd.h"
#include "framework/ImgList.h"
#include "framework/graphics/Bitmap.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/controls/ControlsTestUtil.h"
#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/foundation/KvLibImageReses.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using ctltest::TFormHolder;
using dbgridtest::TDBGridKvUnit;

namespace {

// A panel whose master control is a log: each hook records its name, and the answers are set
// by the test.
class TLoggingSearchPanel : public TSearchPanelControlKv {
  DECLARE_CLASS(TLoggingSearchPanel, TSearchPanelControlKv)
 public:
  using TSearchPanelControlKv::TSearchPanelControlKv;
  using TSearchPanelControlKv::FindNext;

  // Width the hook reports for the info box; at 0 the box takes no room in the layout.
  Integer InfoBoxWidth = 0;
  // Answers returned by the hooks below. They are plain fields, so a test can change them while
  // the panel lives, but those that decide which buttons show are set in the fixture's Setup,
  // before the panel has a parent or a window.
  bool ShowFilter = false, ShowOptions = false, Filtering = true, OnTyping = false, SearchEditMode = false;
  std::vector<String> Log;

  Integer CalcSearchInfoBoxWidth() override { return InfoBoxWidth; }
  bool CancelSearchFilterEnable() override { return true; }
  bool GetMasterControlSearchEditMode() override { return SearchEditMode; }
  bool OptionsButtonVisible() override { return ShowOptions; }
  bool FilterButtonVisible() override { return ShowFilter; }
  bool FilterEnabled() override { return Filtering; }
  bool FilterOnTyping() override { return OnTyping; }
  void AcquireMasterControlFocus() override { Log.push_back(L"AcquireFocus"); }
  void MasterControlApplySearchFilter() override { Log.push_back(L"ApplyFilter"); }
  void MasterControlCancelSearchEditorMode() override { Log.push_back(L"CancelEditorMode"); }
  void MasterControlFindNext() override { Log.push_back(L"FindNext"); }
  void MasterControlFindPrev() override { Log.push_back(L"FindPrev"); }
  void MasterControlProcessFindEditorKeyDown(Word&, TShiftState) override {}
  void ProcessMasterControlSearchPanelFindEditorKeyPress(Char&) override {}
  // Stores the value besides logging it, so that GetMasterControlSearchEditMode answers truthfully
  // afterwards. The button test relies on it: "EditMode on" is logged for the first click and not
  // again for the later ones.
  void SetMasterControlSearchEditMode(bool Value) override {
    SearchEditMode = Value;
    Log.push_back(Value ? L"EditMode on" : L"EditMode off");
  }
  bool CanPerformSearchActionInMasterControl() override { return true; }
  // White as the first colour gives the painting test a known pixel value at the top of the
  // gradient.
  void GetPaintColors(TColor& FromColor, TColor& ToColor) override {
    FromColor = clWhite;
    ToColor = clSilver;
  }
};

// Members are built in order and destroyed in reverse: the unit comes up before the form and goes
// down after it. The panel is created with the form as its owner, so the fixture holds a plain
// pointer and does not delete it.
struct TPanelFixture {
  TDBGridKvUnit Unit;
  TFormHolder Form{500, 200};
  TLoggingSearchPanel* Panel;
  explicit TPanelFixture(std::function<void(TLoggingSearchPanel*)> Setup = nullptr)
      : Panel(TComponent::Create<TLoggingSearchPanel>(Form.Form)) {
    // Runs before the panel gets its parent, bounds and window, so whatever those steps ask of the
    // hooks is answered with the test's settings and not with the defaults.
    if (Setup) Setup(Panel);
    Panel->SetParent(Form.Form);
    Panel->SetBounds(0, 0, 300, 24);
    Panel->HandleNeeded();
    Panel->UpdateLanguageVars();
  }
  TSearchPanelTextEditKv* Editor() const { return Panel->GetFindEditor(); }
  // Typed into the editor's window, as the user types (Backspace is L'\b').
  void Type(const String& Text) {
    // SendMessageW returns only once the message is handled, so the effects of the text can be
    // checked right after Type. The message goes straight to the editor's window, which therefore
    // needs no focus.
    for (Char C : Text) SendMessageW(Editor()->GetHandle(), WM_CHAR, WPARAM(C), 0);
  }
  TNavFindButtonKv* Button(TDBGridKvNavigatorFindBtn Kind) const { return Panel->GetFindButtons(Kind); }
  // The key as the editor's key handling gets it; answers the key left over.
  Word Press(Word Key, TShiftState Shift = {}) {
    // The panel changes Key through a reference: zero means it consumed the key, and an unchanged
    // value means the key is left for others.
    Panel->FindEditorKeyDown(Key, Shift);
    return Key;
  }
};

TEST(SearchPanelControl, AutoWidthIsFourHeightsAnd120) {
  TPanelFixture F;
  // The width is four times the height plus 120: a height of 24 gives 96 + 120 = 216, and a height
  // of 0 leaves the bare 120.
  for (auto [Height, Width] : {std::pair{24, 216}, {0, 120}, {30, 240}})
    EXPECT_EQ(F.Panel->CalcAutoWidthForHeight(Height), Width) << Height;
  EXPECT_EQ(F.Panel->CalcAutoHeight(), F.Editor()->CalcEditorHeight() + 7);
}

struct TLayoutCase {
  const char* Name;
  bool RightToLeft;
  TSearchPanelLocationKv Location;
  // Shows or hides the filter and options buttons together; the find buttons and the info box are
  // there in either case.
  bool AllButtons;
  // Expected left of the options, previous, next, filter and info buttons (-1: empty rectangle).
  Integer Lefts[5];
  // What is left for the editor: it starts 3 pixels from its own edge of the panel and stops 1
  // pixel short of the info box.
  TRect Editor;
};

// Worked example for a panel 300 wide and 24 high: buttons are 23 wide and start 3 pixels from the
// right edge. Options takes 274 to 297, previous 251 to 274, next 228 to 251, filter 205 to 228
// and the 40 pixel info box 165 to 205, so the editor ends at 164. Right to left is the mirror
// image. Without options and filter the others close up, previous moving to 274.
TEST(SearchPanelControl, LaysTheButtonsOutFromTheFarEdgeAndGivesTheEditorTheRest) {
  const TLayoutCase Cases[] = {
      {"all buttons, left to right", false, splGridTopKv, true, {274, 251, 228, 205, 165}, TRect(3, 3, 164, 20)},
      {"all buttons, right to left", true, splGridTopKv, true, {3, 26, 49, 72, 95}, TRect(136, 3, 297, 20)},
      {"no filter or options button", false, splGridTopKv, false, {-1, 274, 251, -1, 211}, TRect(3, 3, 210, 20)},
  };
  for (const TLayoutCase& C : Cases) {
    TPanelFixture F([&](TLoggingSearchPanel* P) {
      P->InfoBoxWidth = 40;
      P->ShowFilter = P->ShowOptions = C.AllButtons;
    });
    if (C.RightToLeft) F.Panel->SetBiDiMode(bdRightToLeft);
    F.Panel->SetLocation(C.Location);
    F.Panel->SetBounds(0, 0, 300, 24);
    // The bounds just set repeat the fixture's, so the layout is asked for explicitly; it must
    // take in the location and the reading direction set above.
    F.Panel->RealignControls();
    EXPECT_EQ(F.Panel->GetButtonWidth(), 23) << C.Name;
    // Same order as Lefts, since one index reads both arrays.
    const TDBGridKvNavigatorFindBtn Order[] = {gnfbOptionsKv, gnfbFindPrevKv, gnfbFindNextKv,
                                               gnfbCancelSearchFilterKv, gnfbSearchInfoBoxKv};
    for (Integer I = 0; I < 5; ++I) {
      TNavFindButtonKv* B = F.Button(Order[I]);
      // A hidden button must have an empty rectangle, not merely be invisible at its old place;
      // the size check below does not apply to it.
      if (C.Lefts[I] < 0) {
        EXPECT_EQ(B->GetBoundsRect(), TRect(0, 0, 0, 0)) << C.Name << " button " << I;
        continue;
      }
      // The info box is as wide as its hook says, while the other buttons are one pixel narrower
      // than the panel's height of 24.
      const Integer W = Order[I] == gnfbSearchInfoBoxKv ? 40 : 23;
      EXPECT_EQ(B->GetBoundsRect(), TRect(C.Lefts[I], 0, C.Lefts[I] + W, 23)) << C.Name << " button " << I;
    }
    EXPECT_EQ(F.Editor()->GetBoundsRect(), C.Editor) << C.Name;
  }
}

TEST(SearchPanelControl, AwayFromTheGridTopTheEditorIsCentredAtItsOwnHeight) {
  TPanelFixture F;
  F.Panel->SetLocation(splExternal);
  F.Panel->SetBounds(0, 0, 200, 40);
  F.Panel->RealignControls();
  // The expected top and bottom derive from the editor's own height, which is asked for here and
  // not written as a number. The right edge is fixed: 200 less a margin of 3, two buttons of 39
  // and a gap of 1 gives 118.
  const Integer H = F.Editor()->CalcEditorHeight();
  // The division rounds down, and an active custom style moves the editor one pixel lower.
  const Integer Top = (40 - H) / 2 + (IsCustomStyleActiveKv() ? 1 : 0);
  // Left of the find buttons (the panel's height less one wide) and the empty info box.
  EXPECT_EQ(F.Editor()->GetBoundsRect(), TRect(3, Top, 200 - 3 - 2 * 39 - 1, Top + H));
  // In the scroll-bar panel it is the compact editor.
  EXPECT_FALSE(F.Editor()->GetMiniHeight());
  // Changing the location alone switches the editor to its compact form, which is 2 pixels lower
  // than the H measured before.
  F.Panel->SetLocation(splHorzScrollBarExtraPanelKv);
  EXPECT_TRUE(F.Editor()->GetMiniHeight());
  EXPECT_EQ(F.Editor()->CalcEditorHeight(), H - 2);
  // Too narrow a panel gives the editor no width rather than a negative one.
  F.Panel->SetBounds(0, 0, 2, 40);
  F.Panel->RealignControls();
  EXPECT_EQ(F.Editor()->GetWidth(), 0);
}

struct TKeyCase {
  const char* Name;
  Word Key;
  TShiftState Shift;
  const wchar_t* Text;
  bool FilterButton;
  // Whether the key must come back as zero. It is checked apart from Log, because a key could be
  // swallowed without any call to the master control.
  bool Consumed;
  std::vector<String> Log;
};

// The cases for Enter fix an order of precedence: an empty text cancels even though the filter
// button is shown; with a text, the filter button decides between filtering and finding the next
// match. The Ctrl cases must come back unconsumed and log nothing.
TEST(SearchPanelControl, TheFindEditorsKeysActOnlyWithoutShiftKeys) {
  const TKeyCase Cases[] = {
      {"Down finds next", VK_DOWN, {}, L"a", false, true, {L"FindNext"}},
      {"Up finds previous", VK_UP, {}, L"a", false, true, {L"FindPrev"}},
      {"Ctrl+Down is left alone", VK_DOWN, TShiftState{ssCtrl}, L"a", false, false, {}},
      {"Ctrl+Up is left alone", VK_UP, TShiftState{ssCtrl}, L"a", false, false, {}},
      {"Tab leaves the search mode", VK_TAB, {}, L"a", false, true, {L"EditMode off"}},
      {"Enter in an empty editor cancels", VK_RETURN, {}, L"", true, true, {L"CancelEditorMode"}},
      {"Enter with the filter button filters", VK_RETURN, {}, L"a", true, true, {L"ApplyFilter"}},
      {"Enter without it finds next", VK_RETURN, {}, L"a", false, true, {L"FindNext"}},
      {"Escape cancels", VK_ESCAPE, {}, L"a", false, true, {L"CancelEditorMode"}},
      {"other keys pass", 'A', {}, L"a", false, false, {}},
  };
  for (const TKeyCase& C : Cases) {
    TPanelFixture F([&](TLoggingSearchPanel* P) { P->ShowFilter = C.FilterButton; });
    F.Editor()->SetTextSilently(C.Text);
    // Drops what building the panel and setting the text may have logged, so that the comparison
    // covers the key alone.
    F.Panel->Log.clear();
    const Word Left = F.Press(C.Key, C.Shift);
    EXPECT_EQ(Left == 0, C.Consumed) << C.Name;
    EXPECT_EQ(F.Panel->Log, C.Log) << C.Name;
  }
}

TEST(SearchPanelControl, CancellingEmptiesTheTextSilentlyAndUnappliesIt) {
  TPanelFixture F;
  F.Type(L"elma");
  // Sets the applied mark directly, without filtering, so that cancelling has something to clear.
  F.Editor()->SetTextAppliedAsFilter(true);
  F.Panel->Log.clear();
  F.Panel->CancelSearchEditorMode();
  EXPECT_EQ(F.Editor()->GetText(), L"");
  EXPECT_FALSE(F.Editor()->GetTextAppliedAsFilter());
  EXPECT_FALSE(F.Editor()->GetModified());
  // Only the master control heard of it: no typing was reported.
  EXPECT_EQ(F.Panel->Log, std::vector<String>{L"CancelEditorMode"});
}

TEST(SearchPanelControl, TypingKeepsTheAppliedStateOnlyWhileFilteringOnTyping) {
  TKvLibImageResources* Images = KvLibImageResources();
  for (bool OnTyping : {true, false}) {
    TPanelFixture F([&](TLoggingSearchPanel* P) {
      P->ShowFilter = true;
      P->OnTyping = OnTyping;
    });
    // Applying marks the text as applied even though nothing has been typed yet. The filter button
    // then offers to cancel, which is the starting point for the typing below.
    F.Panel->ApplySearchFilter();
    ASSERT_TRUE(F.Editor()->GetTextAppliedAsFilter());
    TNavFindButtonKv* Filter = F.Button(gnfbCancelSearchFilterKv);
    EXPECT_EQ(Filter->GetResourceImageItem(), Images->GetSearchPanelCancelSearchImageItem());
    F.Type(L"ay");
    // With filtering on typing the applied mark survives the new text and the button keeps its
    // cancel image and hint. Without it the typed text is not yet filtered by, so the mark drops
    // and the button offers to apply again.
    EXPECT_EQ(F.Editor()->GetTextAppliedAsFilter(), OnTyping) << OnTyping;
    EXPECT_EQ(Filter->GetResourceImageItem(), OnTyping ? Images->GetSearchPanelCancelSearchImageItem()
                                                       : Images->GetSearchPanelFilterImageItem())
        << OnTyping;
    EXPECT_EQ(Filter->GetHint(), OnTyping ? KvLibLanguageConsts()->GetSearchPanelCancelFilterKv()
                                          : KvLibLanguageConsts()->GetSearchPanelApplyFilterKv())
        << OnTyping;
    EXPECT_TRUE(F.Button(gnfbFindNextKv)->GetEnabled());
  }
}

TEST(SearchPanelControl, FindButtonsAreEnabledExactlyWithAText) {
  TPanelFixture F;
  F.Type(L"x");
  EXPECT_TRUE(F.Button(gnfbFindNextKv)->GetEnabled());
  EXPECT_TRUE(F.Button(gnfbFindPrevKv)->GetEnabled());
  // Backspace removes the only character, so the buttons must follow the text back to empty and
  // not just react to the first character typed.
  F.Type(L"\b");
  EXPECT_FALSE(F.Button(gnfbFindNextKv)->GetEnabled());
  EXPECT_FALSE(F.Button(gnfbFindPrevKv)->GetEnabled());
}

TEST(SearchPanelControl, AButtonClickSwitchesTheSearchModeOnFirst) {
  TPanelFixture F;
  F.Type(L"x");
  F.Panel->Log.clear();
  F.Panel->FindButtonClick(F.Button(gnfbFindPrevKv));
  EXPECT_EQ(F.Panel->Log, (std::vector<String>{L"EditMode on", L"FindPrev"}));
  F.Panel->Log.clear();
  // One button does both jobs. The first click applies the filter, since the text is not applied
  // yet; that marks it as applied, so the second click cancels.
  F.Panel->FindButtonClick(F.Button(gnfbCancelSearchFilterKv));
  F.Panel->FindButtonClick(F.Button(gnfbCancelSearchFilterKv));
  EXPECT_EQ(F.Panel->Log, (std::vector<String>{L"ApplyFilter", L"CancelEditorMode"}));
}

TEST(SearchPanelControl, TheBaseOptionsMenuIsOneSharedMenuWithTheItemTest) {
  TPanelFixture F;
  auto* Other = TComponent::Create<TLoggingSearchPanel>(F.Form.Form);
  TPopupMenu* Menu = nullptr;
  TPopupMenu* OtherMenu = nullptr;
  F.Panel->BuildOptionsPopupMenu(Menu);
  // Building again with the same variable must not add a second item, as the count of 1 below
  // shows.
  F.Panel->BuildOptionsPopupMenu(Menu);
  ASSERT_NE(Menu, nullptr);
  ASSERT_EQ(Menu->GetItems()->GetCount(), 1);
  EXPECT_EQ(Menu->GetItems()->GetItems(0)->GetCaption(), L"Test");
  EXPECT_TRUE(Menu->GetItems()->GetItems(0)->GetEnabled());
  Other->BuildOptionsPopupMenu(OtherMenu);
  EXPECT_EQ(OtherMenu, Menu);
  // The count is still 1 although two panels have built the menu: the second panel's item replaced
  // the first one's. That is why deleting Other empties the menu, while F.Panel still exists.
  ASSERT_EQ(Menu->GetItems()->GetCount(), 1);
  // A panel that goes takes its item out of the shared menu.
  delete Other;
  EXPECT_EQ(Menu->GetItems()->GetCount(), 0);
}

TEST(SearchPanelControl, TheBasePanelRaisesForEveryMasterControlOperation) {
  TDBGridKvUnit Unit;
  TFormHolder Form;
  // The base class itself, with no parent and no window: the calls below must raise or answer
  // without either.
  auto* P = TComponent::Create<TSearchPanelControlKv>(Form.Form);
  // Arguments for the hooks that take references. The lambdas capture them by reference, so they
  // must live until the loop has run.
  Word Key = 0;
  Char Ch = 0;
  TColor A, B;
  const std::pair<const wchar_t*, std::function<void()>> Cases[] = {
      {L"Method TSearchPanelControlKv.CancelSearchFilterEnable is not implemented.",
       [&] { P->CancelSearchFilterEnable(); }},
      {L"Method TSearchPanelControlKv.GetMasterControlSearchEditMode is not implemented.",
       [&] { P->GetMasterControlSearchEditMode(); }},
      {L"Method TSearchPanelControlKv.AcquireMasterControlFocus is not implemented.",
       [&] { P->AcquireMasterControlFocus(); }},
      {L"Method TSearchPanelControlKv.MasterControlApplySearchFilter is not implemented.",
       [&] { P->MasterControlApplySearchFilter(); }},
      {L"Method TSearchPanelControlKv.MasterControlCancelSearchEditorMode is not implemented.",
       [&] { P->MasterControlCancelSearchEditorMode(); }},
      {L"Method TSearchPanelControlKv.MasterControlFindNext is not implemented.", [&] { P->MasterControlFindNext(); }},
      {L"Method TSearchPanelControlKv.MasterControlFindPrev is not implemented.", [&] { P->MasterControlFindPrev(); }},
      {L"Method TSearchPanelControlKv.MasterControlProcessFindEditorKeyDown is not implemented.",
       [&] { P->MasterControlProcessFindEditorKeyDown(Key, {}); }},
      {L"Method TSearchPanelControlKv.ProcessMasterControlSearchPanelFindEditorKeyPress is not implemented.",
       [&] { P->ProcessMasterControlSearchPanelFindEditorKeyPress(Ch); }},
      {L"Method TSearchPanelControlKv.SetGetMasterControlSearchEditMode is not implemented.",
       [&] { P->SetMasterControlSearchEditMode(true); }},
      {L"Method TSearchPanelControlKv.CanPerformSearchActionInMasterControl is not implemented.",
       [&] { P->CanPerformSearchActionInMasterControl(); }},
      {L"Method TSearchPanelControlKv.FilterOnTyping is not implemented ", [&] { P->FilterOnTyping(); }},
      {L"Method TSearchPanelControlKv.FilterEnabled is not implemented ", [&] { P->FilterEnabled(); }},
      {L"Method TSearchPanelControlKv.GetPaintColors is not implemented.", [&] { P->GetPaintColors(A, B); }},
  };
  for (const auto& [Message, Call] : Cases) {
    // Fresh for each case, so a call that raises nothing cannot pass on the message of the one
    // before. The whole message is compared, down to its closing full stop or space.
    String Caught;
    try {
      Call();
    } catch (const Exception& E) {
      Caught = E.Message();
    }
    EXPECT_EQ(Caught, Message);
  }
  // The quiet ones answer plainly.
  P->MasterControlProcessFindEditorKeyUp(Key, {});
  P->MasterControlRestartFind();
  P->ClearSearchFilter();
  EXPECT_EQ(P->CalcSearchInfoBoxWidth(), 0);
  EXPECT_EQ(P->GetSearchInfoText(), L"");
  EXPECT_FALSE(P->OptionsButtonVisible());
  EXPECT_FALSE(P->FilterButtonVisible());
  EXPECT_EQ(P->GetBorderColor(), cl3DDkShadow);
  EXPECT_EQ(P->GetFindEditorBorderColor(), cl3DDkShadow);
}

TEST(SearchPanelTextEdit, ASilentTextSetLeavesTheFlagOffEvenWhenItsHandlerRaises) {
  TPanelFixture F;
  // The handler raises in the middle of the silent set. The exception must reach the caller, and
  // the internal-change flag must be reset on the way out.
  F.Editor()->SetOnUpdateModified([](TObject*) { throw Exception(L"refused"); });
  EXPECT_THROW(F.Editor()->SetTextSilently(L"x"), Exception);
  EXPECT_FALSE(F.Editor()->GetInternalChanging());
  // A change typed afterwards is the user's again.
  F.Editor()->SetOnUpdateModified(nullptr);
  F.Panel->Log.clear();
  // Filtering is off and filtering on typing is off by default, so a typed character has to clear
  // the applied mark set next. The mark would tell if the change were still taken for an internal
  // one.
  F.Panel->Filtering = false;
  F.Editor()->SetTextAppliedAsFilter(true);
  F.Type(L"y");
  // Two characters: the "x" was already in place when the handler raised, and "y" joined it. Only
  // the length is checked, so the test does not depend on where the caret stood.
  EXPECT_EQ(Length(F.Editor()->GetText()), 2);
  EXPECT_FALSE(F.Editor()->GetTextAppliedAsFilter());
}

// The system's edit takes seconds over a line of 30,000 digits: the find editor holds at most
// SearchPanelMaxFindTextLength characters however a text comes, and takes it at once (the bound
// on the time is generous: a cut text takes milliseconds, a whole one seconds).
TEST(SearchPanelTextEdit, AFindTextIsCutToTheEditorsLengthHoweverItComes) {
  const Integer Max = SearchPanelMaxFindTextLength;
  const String Digits(30000, L'7');
  // One way for a text to reach the editor. Each must end at exactly Max characters, so the ways
  // need no expected value of their own.
  struct TCase {
    const char* Way;
    std::function<void(TPanelFixture&)> Give;
  } Cases[] = {
      {"set", [&](TPanelFixture& F) { F.Editor()->SetText(Digits); }},
      {"set silently", [&](TPanelFixture& F) { F.Editor()->SetTextSilently(Digits); }},
      {"set as a control's text", [&](TPanelFixture& F) { static_cast<TControl*>(F.Editor())->SetText(Digits); }},
      {"pasted", [&](TPanelFixture& F) {
         // Pasting goes through the system clipboard, so running the test replaces what the
         // clipboard held.
         Clipboard()->SetAsText(Digits);
         F.Editor()->Perform(WM_PASTE);
       }},
      {"typed past the end", [&](TPanelFixture& F) {
         // One place is left free, so of the three characters typed only the first fits: this
         // shows that typing is accepted up to the limit and refused beyond it.
         F.Editor()->SetText(String(size_t(Max - 1), L'1'));
         // Puts the caret behind the text, so that the typing adds at the end.
         F.Editor()->SetSelStart(Max - 1);
         F.Type(L"234");
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Way);
    TPanelFixture F;
    // The clock starts after the fixture is built, so creating the windows does not count towards
    // the limit.
    const auto Start = std::chrono::steady_clock::now();
    C.Give(F);
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    EXPECT_EQ(Length(F.Editor()->GetText()), Max);
    // The window's own length is checked besides the control's text, so the control cannot report
    // a cut text while the window still holds the long one.
    EXPECT_EQ(GetWindowTextLengthW(F.Editor()->GetHandle()), Max);
    EXPECT_LT(Seconds, 2.0);
  }
}

TEST(SearchPanelTextEdit, ACutTextKeepsSurrogatePairsWhole) {
  const String Pair = L"\xD83D\xDE00";  // one character outside the basic plane
  struct {
    String Text;
    // The limit counts UTF-16 units, so a surrogate pair uses up two; 0 means no limit.
    Integer Max;
    String Cut;
  } const Cases[] = {
      {L"abcdef", 4, L"abcd"},
      {L"abc" + Pair + L"d", 4, L"abc"},
      {L"abc" + Pair + L"d", 5, L"abc" + Pair},
      {L"abc", 0, L"abc"},
      {L"abc", 3, L"abc"},
  };
  // "abc", the pair and "d" make 6 units. A limit of 4 would fall between the halves of the pair,
  // so the cut steps back to 3 units; a limit of 5 has room for the whole pair and drops only the
  // "d".
  for (const auto& C : Cases) EXPECT_EQ(CutSearchPanelText(C.Text, C.Max), C.Cut) << C.Max;
}

TEST(SearchPanelTextEdit, TheMRUButtonShowsWhileTheListIsActiveAndTheTextRectIsNarrowed) {
  TPanelFixture F;
  TEditButtonKv* MRU = F.Editor()->GetMRUEditButton();
  ASSERT_NE(MRU, nullptr);
  EXPECT_FALSE(MRU->GetVisible());
  EXPECT_EQ(MRU->GetStyle(), ebsAltDropDownKv);
  F.Editor()->GetMRUList()->SetActive(true);
  EXPECT_TRUE(MRU->GetVisible());
  F.Editor()->GetMRUList()->SetActive(false);
  EXPECT_FALSE(MRU->GetVisible());
  // The combo box's ordinary button stays hidden; the list button checked above is a separate one.
  EXPECT_FALSE(F.Editor()->GetEditButton()->GetVisible());
  const TRect Client(0, 0, 100, 20);
  // The qualified call bypasses the editor's override and gives the base class's rectangle, from
  // which the narrowing is measured: 2 pixels at each side and 1 at top and bottom, the latter
  // dropped in the compact form.
  const TRect Full = F.Editor()->TDBComboBoxKv::GetEditRect(Client);
  EXPECT_EQ(F.Editor()->GetEditRect(Client), TRect(Full.Left + 2, Full.Top + 1, Full.Right - 2, Full.Bottom - 1));
  F.Editor()->SetMiniHeight(true);
  EXPECT_EQ(F.Editor()->GetEditRect(Client), TRect(Full.Left + 2, Full.Top, Full.Right - 2, Full.Bottom));
}

TEST(SearchPanelTextEdit, TheBevelFrameOfTheEditorIsFlatAndItsPromptTheLanguageText) {
  TPanelFixture F;
  F.Editor()->HandleNeeded();
  EXPECT_EQ(F.Editor()->GetBevelKind(), bkFlat);
  EXPECT_EQ(F.Editor()->GetBorderStyle(), bsNone);
  EXPECT_EQ(F.Editor()->BevelEdgeSize(), 2);
  // The bevel takes 2 pixels at the top and 2 at the bottom, hence 4 less than the full height.
  EXPECT_EQ(F.Editor()->GetClientRect().Height(), F.Editor()->GetHeight() - 4);
  EXPECT_EQ(F.Editor()->GetEmptyDataInfo()->GetText(), KvLibLanguageConsts()->GetSearchPanelEditorPromptText());
  // Without this answer the dialog-style keyboard handling would use Tab to move the focus, and
  // the editor would not get the key that leaves the search mode.
  EXPECT_TRUE(F.Editor()->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB);
}

TEST(SearchPanelControl, AtTheGridTopAGradientWithALineAlongTheBottomAndUpTheRight) {
  for (TSearchPanelLocationKv Location : {splGridTopKv, splExternal}) {
    TPanelFixture F;
    F.Panel->SetLocation(Location);
    F.Panel->SetBounds(0, 0, 100, 20);
    TBitmap B(100, 20);
    // Filled beforehand with a colour the gradient does not contain, so a pixel the panel failed
    // to paint cannot pass for a painted one.
    B.GetCanvas()->GetBrush()->SetColor(clFuchsia);
    B.GetCanvas()->FillRect(TRect(0, 0, 100, 20));
    // The device context handed over in the message makes the panel paint into the bitmap instead
    // of its window, so the form need not be shown.
    F.Panel->Perform(WM_PAINT, WPARAM(B.GetCanvas()->GetHandle()), 0);
    TCanvas* C = B.GetCanvas();
    // Turns the system colour into a plain RGB value, the form in which GetPixel returns colours.
    const TColor Line = ColorToRGB(cl3DDkShadow);
    EXPECT_EQ(C->GetPixel(1, 0), clWhite) << "the gradient starts at the top";
    if (Location == splGridTopKv) {
      // The bitmap is 100 by 20, so row 19 is the bottom edge and column 99 the right edge;
      // neither point lies in the corner the two lines share.
      EXPECT_EQ(C->GetPixel(50, 19), Line);
      EXPECT_EQ(C->GetPixel(99, 10), Line);
    } else {
      EXPECT_NE(C->GetPixel(50, 19), Line);
      EXPECT_NE(C->GetPixel(99, 10), Line);
    }
  }
}

TEST(SearchPanelTextEdit, TheEditorIsWindowColouredOnlyWhileFocusedAndAddsAnAppliedTextToItsList) {
  TPanelFixture F;
  // Somewhere for the focus to go, since the editor's colour has to be checked after losing it
  // too.
  auto* Other = new TEdit(F.Form.Form);
  Other->SetParent(F.Form.Form);
  Other->SetBounds(0, 100, 80, 20);
  // A control can take the focus only in a visible window, so the form is shown before the colours
  // are read.
  ctltest::ShowSettled(F.Form.Form);
  const TColor Inactive = MixColors(F.Panel->GetColor(), clWindow, 170);
  EXPECT_EQ(F.Editor()->GetColor(), Inactive);
  TMRUListKv* List = F.Editor()->GetMRUList();
  // The list must be active and adding on its own; applying the filter below is then what puts the
  // text in it.
  List->SetActive(true);
  List->SetAutoAdd(true);
  F.Editor()->SetFocus();
  ASSERT_TRUE(F.Editor()->Focused());
  EXPECT_EQ(F.Editor()->GetColor(), clWindow);
  F.Type(L"elma");
  F.Panel->ApplySearchFilter();
  EXPECT_NE(List->GetItems()->IndexOf(L"elma"), -1);
  // Left empty, the editor is in its empty state and takes the panel's shade again.
  F.Panel->CancelSearchEditorMode();
  Other->SetFocus();
  EXPECT_FALSE(F.Editor()->Focused());
  EXPECT_TRUE(F.Editor()->GetIsEmptyState());
  EXPECT_EQ(F.Editor()->GetColor(), Inactive);
}

TEST(SearchPanelRes, TheUnitMakesTheSixListsAndFreesThemAtItsEnd) {
  {
    // The inner block ends the unit's life before the last check, which has to see the state after
    // its destruction.
    TDBGridKvUnit Unit;
    TSearchPanelRes* Res = SearchPanelRes();
    ASSERT_NE(Res, nullptr);
    for (TCustomImageList* L : {Res->IMList10, Res->IMList10D, Res->IMList10Bmp, Res->IMList10DBmp}) {
      EXPECT_EQ(L->GetWidth(), 10);
      EXPECT_EQ(L->GetCount(), SearchPanelResImageCount);
    }
    for (TCustomImageList* L : {Res->IMList12, Res->IMList12_D}) {
      EXPECT_EQ(L->GetHeight(), 12);
      EXPECT_EQ(L->GetCount(), SearchPanelResImageCount);
    }
    // The accessors choose between the two sets of 10 pixel lists by whether themes are on, so the
    // expected list is worked out the same way and the test holds in either setting.
    EXPECT_EQ(Res->GetIMList10(), ThemesEnabledKv() ? Res->IMList10 : Res->IMList10Bmp);
    EXPECT_EQ(Res->GetIMList10Disabled(), ThemesEnabledKv() ? Res->IMList10D : Res->IMList10DBmp);
  }
  // Asks the function anew: Res belonged to the block above, and what it pointed to is gone.
  EXPECT_EQ(SearchPanelRes(), nullptr);
}

}  // namespace
