/*
 * Feeds controls mouse, drag, gesture and hint messages and checks which events come out, in what
 * order and with which coordinates. Most of these tests put a control on a form, post messages
 * through Post, which pumps the queue so that the handlers have run before the next check, and
 * compare a whole log, so a missing, extra or reordered event fails. The last tests use direct
 * calls for the clipboard, shortcut texts, actions and the Screen object. Capture, cursor
 * position, clipboard and Application outlive a single test, so what one test leaves there can
 * reach the next.
 */
#include <gtest/gtest.h>

#include "framework/ActnList.h"
#include "framework/Clipbrd.h"
#include "framework/Menus.h"
#include "framework/controls/ControlsTestUtil.h"
#include "framework/forms/TestControls.h"

using namespace ctltest;

namespace {

// Logs enter and leave notices whose LParam is zero; one with another LParam is still handled by
// the inherited procedure but stays out of the log.
class TTestGraphic : public TGraphicControl {
  DECLARE_CLASS(TTestGraphic, TGraphicControl)
 public:
  using TGraphicControl::TGraphicControl;
  std::vector<String> Log;

 protected:
  void WndProc(TMessage& Message) override {
    if (Message.Msg == CM_MOUSEENTER && Message.LParam == 0) Log.push_back(L"enter");
    if (Message.Msg == CM_MOUSELEAVE && Message.LParam == 0) Log.push_back(L"leave");
    inherited::WndProc(Message);
  }
};

// X and Y are client coordinates of C's own window and may lie outside it, as they do for a window
// holding the capture. The message takes the queue, so it passes through the application's message
// loop, unlike one given to SendMessage or Perform.
void Post(TWinControl* C, UINT Msg, WPARAM Keys, Integer X, Integer Y) {
  PostMessageW(C->GetHandle(), Msg, Keys, MAKELPARAM(X, Y));
  Pump();
}

TEST(Mouse, PressCapturesAndReleaseInsideClicks) {
  TFormHolder F;
  auto* B = new TTestButton(F.Form);
  B->SetParent(F.Form);
  B->SetBounds(10, 10, 80, 30);
  std::vector<String> Log;
  B->SetOnMouseDown([&](TObject*, TMouseButton Btn, TShiftState S, Integer X, Integer Y) {
    Log.push_back(L"down " + std::to_wstring(X) + L"," + std::to_wstring(Y) + (S.Contains(ssLeft) ? L" left" : L""));
  });
  B->SetOnMouseUp([&](TObject*, TMouseButton, TShiftState, Integer, Integer) { Log.push_back(L"up"); });
  B->SetOnClick([&](TObject*) { Log.push_back(L"click"); });
  F->Show();
  Post(B, WM_LBUTTONDOWN, MK_LBUTTON, 4, 5);
  EXPECT_TRUE(B->GetMouseCapture());
  EXPECT_EQ(GetCapture(), B->GetHandle());
  Post(B, WM_LBUTTONUP, 0, 4, 5);
  EXPECT_FALSE(B->GetMouseCapture());
  // Both last entries come from the one WM_LBUTTONUP, and the click is reported before the
  // button-up event.
  EXPECT_EQ(Log, (std::vector<String>{L"down 4,5 left", L"click", L"up"}));

  // Released outside: no click.
  Log.clear();
  Post(B, WM_LBUTTONDOWN, MK_LBUTTON, 4, 5);
  // X = 200 is beyond the button's width of 80. The message still reaches the button, so OnMouseUp
  // fires, but the click is withheld.
  Post(B, WM_LBUTTONUP, 0, 200, 5);
  EXPECT_EQ(Log, (std::vector<String>{L"down 4,5 left", L"up"}));
}

TEST(Mouse, WindowlessControlGetsTheMouseThroughItsParentAndHoldsTheCapture) {
  TFormHolder F;
  auto* Panel = new TTestPanel(F.Form);
  Panel->SetParent(F.Form);
  Panel->SetBounds(0, 0, 200, 100);
  auto* G1 = new TTestGraphic(F.Form);
  G1->SetParent(Panel);
  G1->SetBounds(10, 10, 50, 50);
  auto* G2 = new TTestGraphic(F.Form);
  G2->SetParent(Panel);
  G2->SetBounds(100, 10, 50, 50);
  Integer Clicks = 0;
  G1->SetOnClick([&](TObject*) { ++Clicks; });
  F->Show();
  // A windowless control has no handle to post to, so the panel gets the press. Its point (20,20)
  // falls inside G1, which covers 10 to 60 both ways.
  Post(Panel, WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
  EXPECT_EQ(GetCaptureControl(), G1);
  // Windows can only give the capture to a window, so the panel holds it there while the framework
  // names G1 as the capturing control.
  EXPECT_EQ(GetCapture(), Panel->GetHandle());
  Post(Panel, WM_LBUTTONUP, 0, 20, 20);
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(GetCaptureControl(), nullptr);

  // Moving across the windowless controls sends them enter and leave notices.
  Post(Panel, WM_MOUSEMOVE, 0, 20, 20);
  // (110,20) is inside G2, so this one move must bring both G1's leave and G2's enter.
  Post(Panel, WM_MOUSEMOVE, 0, 110, 20);
  // (80,80) is below both controls, whose bottom edge is 60, so G2 is left for the bare panel.
  Post(Panel, WM_MOUSEMOVE, 0, 80, 80);
  EXPECT_EQ(G1->Log, (std::vector<String>{L"enter", L"leave"}));
  EXPECT_EQ(G2->Log, (std::vector<String>{L"enter", L"leave"}));
}

// A windowless control freed while it holds the capture gives its parent's capture back; one whose
// capture another window has taken since leaves that window's alone.
TEST(Mouse, WindowlessControlFreedWithTheCaptureReleasesOnlyItsOwn) {
  for (bool OtherTookIt : {false, true}) {
    TFormHolder F;
    auto* Panel = new TTestPanel(F.Form);
    Panel->SetParent(F.Form);
    Panel->SetBounds(0, 0, 200, 100);
    auto* Other = new TTestPanel(F.Form);
    Other->SetParent(F.Form);
    Other->SetBounds(0, 100, 200, 50);
    auto* G = new TTestGraphic(F.Form);
    G->SetParent(Panel);
    G->SetBounds(10, 10, 50, 50);
    F->Show();
    G->SetMouseCapture(true);
    ASSERT_EQ(GetCapture(), Panel->GetHandle());
    // Takes the capture through the Win32 call, bypassing SetMouseCapture, so the framework has to
    // notice that the window holding it has changed.
    if (OtherTookIt) SetCapture(Other->GetHandle());
    delete G;
    EXPECT_EQ(GetCapture(), OtherTookIt ? Other->GetHandle() : nullptr) << OtherTookIt;
    // In the second pass Other is reported although it never asked the framework for the capture,
    // so the answer has to follow the window that really holds it.
    EXPECT_EQ(GetCaptureControl(), OtherTookIt ? static_cast<TControl*>(Other) : nullptr) << OtherTookIt;
    // In the second pass Other still holds the capture here; it is given up before the form is
    // freed.
    ReleaseCapture();
  }
}

// A press that would activate the form asks the windowless control under the cursor first, then
// its parents up to the window; the first answer becomes the window's, none leaves the system's.
TEST(Mouse, MouseActivateAsksTheControlUnderTheCursorThenItsParents) {
  TFormHolder F;
  auto* Panel = new TTestPanel(F.Form);
  Panel->SetParent(F.Form);
  Panel->SetBounds(0, 0, 200, 100);
  auto* G = new TTestGraphic(F.Form);
  G->SetParent(Panel);
  G->SetBounds(10, 10, 50, 50);
  F->Show();
  Pump();
  std::vector<String> Log;
  // The handlers read these by reference, so each case changes the replies without installing new
  // handlers. maDefault stands for no answer.
  TMouseActivate GraphicAnswer = maDefault, PanelAnswer = maDefault;
  G->SetOnMouseActivate([&](TObject*, TMouseButton B, TShiftState, Integer X, Integer Y, Integer HitTest,
                            TMouseActivate& A) {
    Log.push_back(L"graphic " + std::to_wstring(Integer(B)) + L" " + std::to_wstring(X) + L"," + std::to_wstring(Y) +
                  L" " + std::to_wstring(HitTest));
    A = GraphicAnswer;
  });
  Panel->SetOnMouseActivate([&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y, Integer, TMouseActivate& A) {
    Log.push_back(L"panel " + std::to_wstring(X) + L"," + std::to_wstring(Y));
    A = PanelAnswer;
  });
  const TPoint Over = Panel->ClientToScreen(TPoint(20, 25));
  // WM_MOUSEACTIVATE carries no coordinates, so the real cursor must be over the control. The
  // panel's (20,25) is (10,15) in G, which starts at (10,10).
  SetCursorPos(Over.X, Over.Y);
  auto Ask = [&](UINT Button) {
    // The low word of LPARAM is the hit test and the high word the mouse message that caused the
    // activation; WPARAM is the top-level window.
    return SendMessageW(Panel->GetHandle(), WM_MOUSEACTIVATE, WPARAM(F->GetHandle()), MAKELPARAM(HTCLIENT, Button));
  };
  const struct {
    TMouseActivate Graphic, Panel;
    UINT Button;
    LRESULT Result;
    // A graphic entry reads button, position, hit test: "graphic 1 10,15 1" is the right button at
    // (10,15) over HTCLIENT. In the first two cases the graphic control answers and the panel must
    // not appear; in the third it gives no answer, so the panel follows.
    std::vector<String> Log;
  } Cases[] = {
      {maNoActivate, maActivate, WM_LBUTTONDOWN, MA_NOACTIVATE, {L"graphic 0 10,15 1"}},
      {maActivateAndEat, maDefault, WM_RBUTTONDOWN, MA_ACTIVATEANDEAT, {L"graphic 1 10,15 1"}},
      {maDefault, maNoActivateAndEat, WM_MBUTTONDOWN, MA_NOACTIVATEANDEAT, {L"graphic 2 10,15 1", L"panel 20,25"}},
  };
  for (const auto& C : Cases) {
    Log.clear();
    GraphicAnswer = C.Graphic;
    PanelAnswer = C.Panel;
    EXPECT_EQ(Ask(C.Button), C.Result);
    EXPECT_EQ(Log, C.Log);
  }
  // No answer anywhere: the system's, which for a child asks its parent window first.
  GraphicAnswer = PanelAnswer = maDefault;
  F->SetOnMouseActivate([](TObject*, TMouseButton, TShiftState, Integer, Integer, Integer, TMouseActivate& A) {
    A = maNoActivate;
  });
  EXPECT_EQ(Ask(WM_LBUTTONDOWN), MA_NOACTIVATE);
}

TEST(Mouse, WheelNotchesGoUpOrDownAndUnhandledOnesReachTheParent) {
  TFormHolder F;
  auto* B = new TTestButton(F.Form);
  B->SetParent(F.Form);
  Integer Up = 0, Down = 0, ParentSaw = 0;
  B->SetOnMouseWheelUp([&](TObject*, TShiftState, TPoint, bool& Handled) { ++Up, Handled = true; });
  B->SetOnMouseWheelDown([&](TObject*, TShiftState, TPoint, bool&) { ++Down; });
  F->SetOnMouseWheel([&](TObject*, TShiftState, Integer, TPoint, bool&) { ++ParentSaw; });
  // One notch is 120, so 240 fires the up event twice from a single message.
  B->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
  B->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, Word(-60)), 0);  // half a notch: kept for later
  // The two halves add up to -120, one notch down. Word(-60) keeps the signed delta in the high
  // word of WPARAM.
  B->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, Word(-60)), 0);
  EXPECT_EQ(Up, 2);
  EXPECT_EQ(Down, 1);
  // The first half notch fires no event, and the down handler leaves Handled unset, so both
  // messages go on to the form. The upward one was marked as handled and stops at the button.
  EXPECT_EQ(ParentSaw, 2);  // the two messages no one handled
}

TEST(DragDrop, AutomaticDragDropsOnATargetThatAccepts) {
  TFormHolder F;
  auto* Source = new TTestButton(F.Form);
  Source->SetParent(F.Form);
  Source->SetBounds(10, 10, 50, 30);
  // With dmAutomatic the press itself starts the drag, so the test makes no call to begin one.
  Source->SetDragMode(dmAutomatic);
  auto* Target = new TTestPanel(F.Form);
  Target->SetParent(F.Form);
  Target->SetBounds(200, 100, 100, 100);
  std::vector<String> Log;
  Target->SetOnDragOver([&](TObject*, TObject* Src, Integer, Integer, TDragState State, bool& Accept) {
    Accept = Src == Source;
    // Only the entry is logged, since drag-over may be reported many times with other states
    // during one drag.
    if (State == dsDragEnter) Log.push_back(L"enter");
  });
  Target->SetOnDragDrop([&](TObject*, TObject* Src, Integer X, Integer Y) {
    Log.push_back(L"drop " + std::to_wstring(X) + L"," + std::to_wstring(Y) + (Src == Source ? L" source" : L""));
  });
  Source->SetOnEndDrag([&](TObject*, TObject* T, Integer, Integer) { Log.push_back(T == Target ? L"end on target" : L"end"); });
  F->Show();
  Pump();
  // The target's (20,30) in the source's coordinates.
  TPoint P = Source->ScreenToClient(Target->ClientToScreen(TPoint(20, 30)));
  Post(Source, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
  EXPECT_TRUE(Source->Dragging());
  // The messages go on being posted to the source, as they would to a window with the capture. The
  // target's (20,30) is (220,130) on the form and so (210,120) from the source's corner.
  Post(Source, WM_MOUSEMOVE, MK_LBUTTON, P.X, P.Y);
  Post(Source, WM_LBUTTONUP, 0, P.X, P.Y);
  EXPECT_FALSE(Source->Dragging());
  EXPECT_EQ(Log, (std::vector<String>{L"enter", L"drop 20,30 source", L"end on target"}));
}

// A control with DragKind dkDock is docked into the dock site it is dropped on; elsewhere it stays.
TEST(DragDrop, ADockDragDocksIntoTheSiteItIsDroppedOn) {
  for (bool OnSite : {true, false}) {
    SCOPED_TRACE(OnSite);
    TFormHolder F;
    auto* Source = new TTestButton(F.Form);
    Source->SetParent(F.Form);
    Source->SetBounds(10, 10, 50, 30);
    Source->SetDragMode(dmAutomatic);
    // This turns the same mouse gesture into a dock drag, which must raise the dock events; the
    // drag handlers below are there to spoil the log if they run.
    Source->SetDragKind(dkDock);
    auto* Site = new TTestPanel(F.Form);
    Site->SetParent(F.Form);
    Site->SetBounds(200, 100, 100, 100);
    Site->SetDockSite(true);
    auto* Plain = new TTestPanel(F.Form);
    Plain->SetParent(F.Form);
    Plain->SetBounds(200, 220, 60, 60);
    std::vector<String> Log;
    // Accepts any ordinary drag, so a dock drag wrongly offered to this panel would leave an entry
    // in the log.
    Plain->SetOnDragOver([&](TObject*, TObject*, Integer, Integer, TDragState, bool& Accept) {
      Accept = true;
      Log.push_back(L"drag over");
    });
    // The object reference is expected to be null on entry; a handler may use it to supply its
    // own.
    Source->SetOnStartDock([&](TObject*, TDragDockObject*& Object) { Log.push_back(Object ? L"start with object" : L"start"); });
    Source->SetOnStartDrag([&](TObject*, TDragObject*&) { Log.push_back(L"start drag"); });
    Source->SetOnEndDock([&](TObject*, TObject* T, Integer X, Integer Y) {
      Log.push_back(T == Site ? L"end in site " + std::to_wstring(X) + L"," + std::to_wstring(Y) : L"end");
    });
    Source->SetOnEndDrag([&](TObject*, TObject*, Integer, Integer) { Log.push_back(L"end drag"); });
    F->Show();
    Pump();
    TWinControl* Over = OnSite ? static_cast<TWinControl*>(Site) : Plain;
    TPoint P = Source->ScreenToClient(Over->ClientToScreen(TPoint(20, 30)));
    Post(Source, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    Post(Source, WM_MOUSEMOVE, MK_LBUTTON, P.X, P.Y);
    Post(Source, WM_LBUTTONUP, 0, P.X, P.Y);
    EXPECT_FALSE(Source->Dragging());
    if (OnSite) {
      EXPECT_EQ(Log, (std::vector<String>{L"start", L"end in site 20,30"}));
      EXPECT_EQ(Source->GetParent(), Site);
      // The control's corner lands on the drop point itself, although the press was at (5,5)
      // inside the control.
      EXPECT_EQ(Source->GetLeft(), 20);
      EXPECT_EQ(Source->GetTop(), 30);
    } else {
      EXPECT_EQ(Log, (std::vector<String>{L"start", L"end"})) << "a plain control is no dock site";
      EXPECT_EQ(Source->GetParent(), F.Form);
    }
  }
}

// A gesture goes to OnGesture first; what it leaves unhandled goes to the control's own handling.
class TGesturePanel : public TTestPanel {
 public:
  using TTestPanel::TTestPanel;
  std::vector<Integer> Own;

 protected:
  // Runs only for gestures that OnGesture did not mark as handled. Setting Handled here makes the
  // message result 1 for those too.
  void DoGesture(const TGestureEventInfo& EventInfo, bool& Handled) override {
    Own.push_back(EventInfo.GestureID);
    Handled = true;
  }
};

TEST(Gesture, OnGestureComesFirstAndMayKeepTheGestureFromTheControl) {
  TFormHolder F;
  auto* Panel = new TGesturePanel(F.Form);
  Panel->SetParent(F.Form);
  std::vector<Integer> Heard;
  Panel->SetOnGesture([&](TObject* Sender, const TGestureEventInfo& Info, bool& Handled) {
    EXPECT_EQ(Sender, Panel);
    Heard.push_back(Info.GestureID);
    // Zoom stops at the event, while pan is passed on to DoGesture.
    Handled = Info.GestureID == igiZoom;
  });
  for (Integer Id : {igiZoom, igiPan}) {
    TGestureEventInfo Info;
    Info.GestureID = Id;
    Info.Location = TPoint(5, 6);
    // The record is on the stack and is passed by pointer, which works because Perform returns
    // only after the message has been handled.
    EXPECT_EQ(Panel->Perform(CM_GESTURE, 0, LPARAM(&Info)), 1);
  }
  EXPECT_EQ(Heard, (std::vector<Integer>{igiZoom, igiPan}));
  EXPECT_EQ(Panel->Own, std::vector<Integer>{igiPan});
  // Without an event handler the gesture must go straight to the control's own handling.
  Panel->SetOnGesture(nullptr);
  TGestureEventInfo Tap;
  Tap.GestureID = igiTwoFingerTap;
  Panel->Perform(CM_GESTURE, 0, LPARAM(&Tap));
  EXPECT_EQ(Panel->Own, (std::vector<Integer>{igiPan, igiTwoFingerTap}));
}

class THintedButton : public TTestButton {
  DECLARE_CLASS(THintedButton, TTestButton)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_HINTSHOW, TCMHintShow, CMHintShow)
  END_MESSAGE_MAP

 public:
  using TTestButton::TTestButton;
  bool Refuse = false;

 protected:
  // Edits the hint record in place, so the sender sees the longer text. A non-zero Result refuses
  // the hint, and the message is not passed on to the inherited handler.
  void CMHintShow(TCMHintShow& Message) {
    Message.HintInfo->HintStr += L" (F2)";
    Message.Result = Refuse ? 1 : 0;
  }
};

TEST(Hints, ShowAfterThePauseWithWhatTheControlMadeOfTheHint) {
  TFormHolder F;
  auto* B = new THintedButton(F.Form);
  B->SetParent(F.Form);
  B->SetHint(L"Kaydet|Kaydı veritabanına yazar");
  B->SetShowHint(true);
  // A pause of 10 ms keeps the test short. The setting belongs to the shared Application, so it is
  // changed again at the end.
  Application->SetHintPause(10);
  F->Show();
  Pump();
  Post(B, WM_MOUSEMOVE, 0, 5, 5);
  // The hint appears only after the pause, so the queue is pumped until its window exists; before
  // that GetHintWindow may still return null.
  ASSERT_TRUE(PumpUntil([] { return Application->GetHintWindow() && Application->GetHintWindow()->HandleAllocated(); }));
  EXPECT_EQ(Application->GetHintWindow()->GetCaption(), L"Kaydet (F2)");  // the short part of the hint
  Application->CancelHint();
  EXPECT_FALSE(Application->GetHintWindow()->HandleAllocated());

  // A control may refuse its hint.
  B->Refuse = true;
  // Moves off the button first, so that the next move arrives on it anew and asks for a hint
  // again.
  Post(F.Form, WM_MOUSEMOVE, 0, 300, 200);
  Post(B, WM_MOUSEMOVE, 0, 5, 5);
  // There is nothing to wait for when no hint should appear, so the test sleeps well past the 10
  // ms pause and then lets anything due be handled.
  Sleep(50);
  Pump();
  EXPECT_FALSE(Application->GetHintWindow()->HandleAllocated());
  Application->SetHintPause(500);
}

// ---- Clipboard ------------------------------------------------------------------------------

TEST(Clipboard, RegisteredFormatRoundTripsBesideText) {
  // Registered format numbers lie between 0xC000 and 0xFFFF, so they fit a Word; 0 means that
  // registration failed.
  Word Format = Word(RegisterClipboardFormatW(L"VCLDBIF"));
  ASSERT_NE(Format, 0);
  // The zero in the middle shows that the block is copied by length and does not end like a
  // string.
  const Byte Data[] = {1, 2, 3, 0, 255, 7};
  TClipboard* C = Clipboard();
  C->Open();
  C->SetBuffer(Format, Data, sizeof(Data));
  C->SetAsText(L"Kayıt 1");  // the second format joins the first: only the first empties
  C->Close();
  EXPECT_TRUE(C->HasFormat(Format));
  EXPECT_TRUE(C->HasFormat(CF_UNICODETEXT));
  TBytes Got = C->GetBuffer(Format);
  // The memory block behind a clipboard format may be larger than requested, so the size is a
  // lower bound and only the first six bytes are compared.
  ASSERT_GE(Got.size(), sizeof(Data));
  EXPECT_TRUE(std::equal(Data, Data + sizeof(Data), Got.begin()));
  EXPECT_EQ(C->GetAsText(), L"Kayıt 1");
  // Outside an Open/Close pair each assignment replaces what was there.
  C->SetAsText(L"yalnız metin");
  EXPECT_FALSE(C->HasFormat(Format));
  EXPECT_EQ(C->GetAsText(), L"yalnız metin");
}

// ---- Shortcuts and actions ------------------------------------------------------------------

TEST(ShortCuts, BuildTextAndParseBack) {
  // Alt adds 0x8000 to the key code: 32768 + 40 for Down, and 32768 + 46 for Delete below.
  EXPECT_EQ(ShortCut(VK_DOWN, {ssAlt}), 32808);
  EXPECT_EQ(ShortCut(VK_DELETE, {ssAlt}), 32814);
  struct Case {
    TShortCut Cut;
    const wchar_t* Text;
  };
  // Each pair must hold in both directions. Shift is written before Ctrl, whatever order the set
  // was built in.
  const Case Cases[] = {
      {ShortCut('S', {ssCtrl}), L"Ctrl+S"},
      {ShortCut(VK_F5, {ssCtrl, ssShift}), L"Shift+Ctrl+F5"},
      {ShortCut(VK_RETURN, {ssCtrl}), L"Ctrl+Enter"},
      {ShortCut(VK_DOWN, {ssAlt}), L"Alt+Down"},
      {ShortCut('7', {}), L"7"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ShortCutToText(C.Cut), C.Text);
    EXPECT_EQ(TextToShortCut(C.Text), C.Cut) << C.Text;
  }
  EXPECT_EQ(TextToShortCut(L"ctrl+s"), ShortCut('S', {ssCtrl}));
  // An unknown key name makes the whole text invalid; the Ctrl part is not kept by itself.
  EXPECT_EQ(TextToShortCut(L"Ctrl+Bogus"), 0);
  EXPECT_EQ(TextToShortCut(L""), 0);
  EXPECT_EQ(KeysToShiftState(MK_SHIFT | MK_LBUTTON), (TShiftState{ssShift, ssLeft}));
}

TEST(Actions, LinkedControlFollowsTheActionAndClickExecutesIt) {
  TFormHolder F;
  auto* List = new TActionList(F.Form);
  auto* A = new TAction(F.Form);
  A->SetActionList(List);
  A->SetCaption(L"Kaydet");
  Integer Executed = 0;
  A->SetOnExecute([&](TObject*) { ++Executed; });
  auto* B = new TTestButton(F.Form);
  B->SetParent(F.Form);
  B->SetAction(A);
  EXPECT_EQ(B->GetCaption(), L"Kaydet");
  A->SetEnabled(false);
  EXPECT_FALSE(B->GetEnabled());
  A->SetEnabled(true);
  A->SetCaption(L"Kaydet...");
  EXPECT_EQ(B->GetCaption(), L"Kaydet...");
  B->Click();
  EXPECT_EQ(Executed, 1);
  // The list sees the action first and may handle it.
  List->SetOnExecute([](TBasicAction*, bool& Handled) { Handled = true; });
  B->Click();
  EXPECT_EQ(Executed, 1);
  // Freeing the action unlinks the control.
  delete A;
  EXPECT_EQ(B->GetAction(), nullptr);
}

TEST(ScreenAndMonitors, AnswerTheDesktopAndTheCursorTable) {
  ASSERT_GE(Screen->GetMonitorCount(), 1);
  TMonitor* M = Screen->GetPrimaryMonitor();
  ASSERT_NE(M, nullptr);
  EXPECT_TRUE(M->GetPrimary());
  EXPECT_FALSE(M->GetWorkareaRect().IsEmpty());
  EXPECT_GT(Screen->GetPixelsPerInch(), 0);
  // The primary monitor has its top left corner at (0,0), so (1,1) is on it.
  EXPECT_EQ(Screen->MonitorFromPoint(TPoint(1, 1)), M);
  EXPECT_EQ(Screen->GetCursors(1234), Screen->GetCursors(crDefault));  // a free slot
  EXPECT_NE(Screen->GetCursors(crHandPoint), nullptr);
}

}  // namespace
