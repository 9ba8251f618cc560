/*
 * Exercises live forms through the real message queue: layout from a resource, focus and keys,
 * modal loops, closing, exceptions, timers and calls from other threads. Input is mostly posted
 * rather than called, then Pump, PumpUntil or ShowModal dispatches it, so results have to be read
 * after the pumping. TLayoutHolder supplies the resource form that the layout, focus and modal
 * tests share.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "framework/Classes.h"
#include "framework/ExtCtrls.h"
#include "framework/controls/ControlsTestUtil.h"
#include "framework/forms/TestControls.h"

using namespace ctltest;

namespace {

// The layout form from its resource, shown, freed at the end.
struct TLayoutHolder {
  TLayoutForm* Form;
  TLayoutHolder() {
    // The resource is read in AfterConstruction, so the control classes it names have to be
    // registered before that.
    RegisterTestControls();
    Form = new TLayoutForm(nullptr);
    Form->AfterConstruction();
  }
  ~TLayoutHolder() {
    delete Form;
    // Handles whatever messages the destroyed form left in the queue, so they do not run into the
    // next test.
    Pump();
  }
  TControl* operator[](const wchar_t* Name) const { return Form->Find<TControl>(Name); }
};

// Needs a control with a parent, because Left and Top are relative to the parent's client area.
TRect ScreenRect(TControl* C) {
  TPoint P = C->GetParent()->ClientToScreen(TPoint(C->GetLeft(), C->GetTop()));
  return Bounds(P.X, P.Y, C->GetWidth(), C->GetHeight());
}

TEST(FormResource, AlignedAndAnchoredChildrenTakeTheirRectangles) {
  TLayoutHolder H;
  TLayoutForm* F = H.Form;
  EXPECT_EQ(F->GetCaption(), L"Düzen");
  EXPECT_EQ(H[L"pnlTop"]->GetColor(), clBtnFace);  // colours stream by name
  F->Show();
  Pump();
  EXPECT_EQ(F->GetClientRect(), Rect(0, 0, 400, 300));
  struct Case {
    const wchar_t* Name;
    TRect Designed, Grown;  // in the parent's client area; grown: the form made 100x100 larger
  };
  // pnlClient gets what the others leave: 400x300 less 40 at the top, 40 at the bottom and 100 at
  // the left is (100, 40) to (400, 260). Its width of 300 less margins of 3 puts pnlNested at 3 to
  // 297.
  const Case Cases[] = {
      {L"pnlTop", Rect(0, 0, 400, 40), Rect(0, 0, 500, 40)},
      {L"pnlBottom", Rect(0, 260, 400, 300), Rect(0, 360, 500, 400)},
      {L"pnlLeft", Rect(0, 40, 100, 260), Rect(0, 40, 100, 360)},
      {L"pnlClient", Rect(100, 40, 400, 260), Rect(100, 40, 500, 360)},
      {L"pnlNested", Rect(3, 3, 297, 53), Rect(3, 3, 397, 53)},  // aligned inside its margins
      {L"edtName", Rect(8, 8, 208, 32), Rect(8, 8, 308, 32)},     // left and right anchors stretch
      {L"btnOk", Rect(300, 8, 390, 32), Rect(400, 8, 490, 32)},   // right anchor moves
      {L"btnCancel", Rect(310, 8, 390, 32), Rect(410, 8, 490, 32)},
      {L"btnCorner", Rect(250, 170, 290, 210), Rect(350, 270, 390, 310)},
  };
  for (const auto& C : Cases) {
    ASSERT_NE(H[C.Name], nullptr) << C.Name;
    EXPECT_EQ(H[C.Name]->GetBoundsRect(), C.Designed) << C.Name;
  }
  // These are outer bounds, yet the client area is expected to grow from 400x300 to 500x400, so
  // the form must have no border.
  F->SetBounds(F->GetLeft(), F->GetTop(), 500, 400);
  Pump();
  for (const auto& C : Cases) EXPECT_EQ(H[C.Name]->GetBoundsRect(), C.Grown) << C.Name;
  // The windows are where the controls say.
  RECT R;
  // Asks Windows for the position, since a control's own fields could be right while its window
  // was never moved.
  GetWindowRect(static_cast<TWinControl*>(H[L"btnCorner"])->GetHandle(), &R);
  EXPECT_EQ(Rect(R.left, R.top, R.right, R.bottom), ScreenRect(H[L"btnCorner"]));
}

TEST(FormResource, ClassWithoutResourceRaisesResNotFound) {
  class TNoResForm : public TForm {
    DECLARE_CLASS(TNoResForm, TForm)
   public:
    using TForm::TForm;
  };
  TNoResForm* F = new TNoResForm(nullptr);
  EXPECT_THROW(F->AfterConstruction(), EResNotFound);
  // The exception comes from AfterConstruction, not the constructor, so the object exists and has
  // to be deleted here.
  delete F;
}

// ---- Focus and keys --------------------------------------------------------------------------

TWinControl* FocusedFormControl() { return FindControl(GetFocus()); }

// The keys are posted to the focused window so that they pass through the message loop, where
// form-level handling such as Tab can see them. The key-up's lParam carries a repeat count of 1
// and the two top bits that Windows sets on release.
void PostFormKey(Word Key) {
  HWND Wnd = GetFocus();
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  PostMessageW(Wnd, WM_KEYUP, Key, LPARAM(0xC0000001));
  Pump();
}

TEST(Focus, StartsAtActiveControlAndTabFollowsTabOrder) {
  TLayoutHolder H;
  H.Form->Show();
  Pump();
  ASSERT_EQ(FocusedFormControl(), H[L"edtName"]);
  EXPECT_EQ(Screen->GetActiveControl(), H[L"edtName"]);
  EXPECT_EQ(Screen->GetActiveForm(), H.Form);
  // Starting from edtName, the fourth Tab wraps round to it again.
  const wchar_t* Order[] = {L"btnOk", L"btnCancel", L"btnCorner", L"edtName"};
  for (const wchar_t* Name : Order) {
    PostFormKey(VK_TAB);
    EXPECT_EQ(FocusedFormControl(), H[Name]) << Name;
    EXPECT_EQ(H.Form->GetActiveControl(), H[Name]) << Name;
  }
}

TEST(Focus, EnterAndExitFollowTheFocus) {
  TLayoutHolder H;
  std::vector<String> Log;
  for (const wchar_t* Name : {L"edtName", L"btnOk"}) {
    auto* W = static_cast<TWinControl*>(H[Name]);
    // Name is captured by value because the loop variable changes; Log is shared by reference and
    // has to outlive the handlers' use.
    W->SetOnEnter([&Log, Name](TObject*) { Log.push_back(String(L"enter ") + Name); });
    W->SetOnExit([&Log, Name](TObject*) { Log.push_back(String(L"exit ") + Name); });
  }
  H.Form->Show();
  Pump();
  static_cast<TWinControl*>(H[L"btnOk"])->SetFocus();
  Pump();
  // The handlers are attached before Show, so the log also holds the first focus that showing the
  // form gives to edtName.
  EXPECT_EQ(Log, (std::vector<String>{L"enter edtName", L"exit edtName", L"enter btnOk"}));
  // A control that cannot take the focus refuses it.
  H[L"btnCorner"]->SetVisible(false);
  EXPECT_FALSE(static_cast<TWinControl*>(H[L"btnCorner"])->CanFocus());
  EXPECT_THROW(H.Form->SetActiveControl(static_cast<TWinControl*>(H[L"btnCorner"])), EInvalidOperation);
}

TEST(Keys, PreviewSeesKeysFirstAndAConsumedKeyStopsThere) {
  TLayoutHolder H;
  H.Form->Show();
  Pump();
  auto* Edit = H.Form->Find<TTestButton>(L"edtName");
  ASSERT_EQ(FocusedFormControl(), Edit);
  PostFormKey('A');
  PostFormKey(VK_F2);
  PostFormKey('B');
  EXPECT_EQ(H.Form->PreviewKeys, (std::vector<Word>{'A', VK_F2, 'B'}));
  // VK_F2 is missing here: the form's preview consumed it, so the control never saw it.
  EXPECT_EQ(Edit->KeysSeen, (std::vector<Word>{'A', 'B'}));
  // Without KeyPreview the form sees nothing.
  H.Form->SetKeyPreview(false);
  PostFormKey('C');
  // The count stays at the three earlier keys, while 'C' still reaches the control.
  EXPECT_EQ(H.Form->PreviewKeys.size(), 3u);
  EXPECT_EQ(Edit->KeysSeen.back(), 'C');
}

// ---- Modal forms -----------------------------------------------------------------------------

void PostClick(TWinControl* C, Integer X = 5, Integer Y = 5) {
  // The test clicks controls of a form not yet shown, so asking for the handle has to create the
  // window when there is none.
  PostMessageW(C->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
  PostMessageW(C->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
}

TEST(ShowModal, ReturnsTheModalResultOfTheButtonClicked) {
  TLayoutHolder H;
  // Posted before ShowModal, which does not return until the form closes; the click waits in the
  // queue for the modal loop to pick it up.
  PostClick(H.Form->Find<TTestButton>(L"btnOk"));
  EXPECT_EQ(H.Form->ShowModal(), mrOk);
  EXPECT_FALSE(H.Form->GetVisible());
  EXPECT_FALSE(H.Form->GetFormState().Contains(fsModal));
}

TEST(ShowModal, TimersTickInsideTheModalLoop) {
  TLayoutHolder H;
  TTimer* Timer = new TTimer(H.Form);
  Timer->SetInterval(20);
  Integer Ticks = 0;
  Timer->SetOnTimer([&](TObject*) {
    // Tests for exactly 3, so that one click is posted however many ticks follow.
    if (++Ticks == 3) PostClick(H.Form->Find<TTestButton>(L"btnCancel"));
  });
  EXPECT_EQ(H.Form->ShowModal(), mrCancel);
  EXPECT_GE(Ticks, 3);
}

TEST(ShowModal, CloseQueryCanRefuseAndEscapesTheLoopOnlyWhenAllowed) {
  TLayoutHolder H;
  Integer Asked = 0;
  // Refuses the first request and allows later ones. The OK click makes Asked 1 and is turned
  // down; the Cancel click makes it 2 and closes the form, so the result is mrCancel.
  H.Form->SetOnCloseQuery([&](TObject*, bool& CanClose) { CanClose = ++Asked >= 2; });
  PostClick(H.Form->Find<TTestButton>(L"btnOk"));
  PostClick(H.Form->Find<TTestButton>(L"btnCancel"));
  EXPECT_EQ(H.Form->ShowModal(), mrCancel);  // the first close was refused
  EXPECT_EQ(Asked, 2);
}

TEST(ShowModal, VisibleFormCannotBeMadeModal) {
  TFormHolder F;
  F->Show();
  EXPECT_THROW(F->ShowModal(), EInvalidOperation);
}

// ---- Closing and releasing -------------------------------------------------------------------

TEST(Close, ActionsHideOrFreeAfterTheCurrentMessage) {
  Integer Destroyed = 0;
  // No holder owns this form, because caFree makes it free itself.
  TForm* F = new TForm(nullptr, 0);
  F->AfterConstruction();
  F->SetOnDestroy([&](TObject*) { ++Destroyed; });
  F->SetOnClose([](TObject*, TCloseAction& Action) { Action = caFree; });
  F->Show();
  Pump();
  F->Close();
  EXPECT_EQ(Destroyed, 0);  // still alive: freed once the release message comes
  ASSERT_TRUE(PumpUntil([&] { return Destroyed == 1; }));

  TFormHolder G;
  G->Show();
  // Without an OnClose handler, closing only hides the form, and the holder still frees it.
  G->Close();
  EXPECT_FALSE(G->GetVisible());
}

TEST(Close, AFormFreedByItsOwnButtonsHandlerIsReleasedSafely) {
  Integer Destroyed = 0;
  TForm* F = new TForm(nullptr, 0);
  F->AfterConstruction();
  F->SetOnDestroy([&](TObject*) { ++Destroyed; });
  auto* B = new TTestButton(F);
  B->SetParent(F);
  // Deletes the form, and with it this button, in the middle of the button's click, so the code
  // the handler returns to must not use either object.
  B->SetOnClick([&](TObject*) { delete F; });  // the button's own handler is on the stack
  F->Show();
  PostClick(B);
  ASSERT_TRUE(PumpUntil([&] { return Destroyed == 1; }));
  // Handles messages still queued for the form's windows after it is gone.
  Pump();
}

TEST(Close, MessagesToADestroyedWindowAreDropped) {
  TFormHolder F;
  auto* B = new TTestButton(F.Form);
  B->SetParent(F.Form);
  Integer Clicks = 0;
  B->SetOnClick([&](TObject*) { ++Clicks; });
  // Kept in a local because the button cannot be asked for it after the delete.
  HWND Wnd = B->GetHandle();
  // The click is queued but not dispatched when the button goes, so its handler must not run.
  PostClick(B);
  delete B;
  Pump();
  EXPECT_EQ(Clicks, 0);
  EXPECT_FALSE(IsWindow(Wnd));
  EXPECT_EQ(SendMessageW(Wnd, WM_LBUTTONDOWN, 0, 0), 0);
}

// ---- Exceptions ------------------------------------------------------------------------------

TEST(Exceptions, AnExceptionEscapingAHandlerReachesTheApplicationAndTheLoopGoesOn) {
  TExceptionLog Log;
  TFormHolder F;
  auto* B = new TTestButton(F.Form);
  B->SetParent(F.Form);
  Integer Clicks = 0;
  B->SetOnClick([&](TObject*) {
    // Click 1 raises an ordinary error that gets logged, click 2 raises EAbort, and click 3 does
    // nothing but prove that the loop still runs.
    ++Clicks;
    if (Clicks == 1) throw EConvertError(L"'x' is not a valid integer value");
    if (Clicks == 2) Abort();
  });
  F->Show();
  PostClick(B);
  PostClick(B);
  PostClick(B);
  ASSERT_TRUE(PumpUntil([&] { return Clicks == 3; }));
  ASSERT_EQ(Log.Messages.size(), 1u);  // EAbort is silent
  EXPECT_EQ(Log.Messages[0], L"'x' is not a valid integer value");
  // The sender is the control whose handler raised the exception, not the form.
  EXPECT_EQ(Log.Senders[0], B);
}

// ---- Timers and threads ----------------------------------------------------------------------

TEST(Timer, FiresUntilDisabledAndRestartsOnChange) {
  std::unique_ptr<TTimer> T(new TTimer(nullptr));
  Integer Ticks = 0;
  T->SetInterval(10);
  T->SetOnTimer([&](TObject*) { ++Ticks; });
  ASSERT_TRUE(PumpUntil([&] { return Ticks >= 3; }));
  T->SetEnabled(false);
  Integer Stopped = Ticks;
  // Five intervals of 10 ms, long enough for a timer still running to show itself once the queue
  // is pumped.
  Sleep(50);
  Pump();
  EXPECT_EQ(Ticks, Stopped);
  T->SetInterval(0);  // no interval: no timer even when enabled
  T->SetEnabled(true);
  Sleep(30);
  Pump();
  EXPECT_EQ(Ticks, Stopped);
  T->SetInterval(10);
  EXPECT_TRUE(PumpUntil([&] { return Ticks > Stopped; }));
}

TEST(Timer, AnExceptionInOnTimerGoesToTheApplicationAndATimerMayFreeItself) {
  TExceptionLog Log;
  TTimer* T = new TTimer(nullptr);
  T->SetInterval(5);
  Integer Ticks = 0;
  T->SetOnTimer([&](TObject*) {
    if (++Ticks == 1) throw Exception(L"tick failed");
    // Left as the last statement, because the handler and what it captured may go away with the
    // timer.
    delete T;
  });
  ASSERT_TRUE(PumpUntil([&] { return Ticks == 2; }));
  Pump();
  ASSERT_EQ(Log.Messages.size(), 1u);
  EXPECT_EQ(Log.Messages[0], L"tick failed");
}

TEST(Threads, SynchronizeAndQueueRunOnTheMainThreadFromTheLoop) {
  DWORD Main = GetCurrentThreadId();
  // 0 is not a valid thread id, so it stands for "has not run yet".
  std::atomic<DWORD> SyncThread{0}, QueueThread{0};
  std::atomic<bool> WorkerDone{false};
  std::thread Worker([&] {
    // Synchronize blocks the worker until the main thread has run the call, while Queue returns at
    // once. WorkerDone can therefore be set before the queued call has run.
    TThread::Synchronize(nullptr, [&] { SyncThread = GetCurrentThreadId(); });
    TThread::Queue(nullptr, [&] { QueueThread = GetCurrentThreadId(); });
    WorkerDone = true;
  });
  // Waits for both marks, so that the queued call, which refers to locals, is over before the test
  // ends. A failure here must not leave the test, because destroying a thread that was not joined
  // ends the process.
  EXPECT_TRUE(PumpUntil([&] { return WorkerDone && QueueThread != 0; }));
  // Joining comes after the pumping: a main thread waiting here would never serve Synchronize, and
  // both threads would hang.
  Worker.join();
  EXPECT_EQ(SyncThread, Main);
  EXPECT_EQ(QueueThread, Main);
}

}  // namespace
