#include <gtest/gtest.h>

#include <vector>

#include "framework/Classes.h"
#include "framework/controls/ControlsTestUtil.h"

namespace {

// A receiver that records the messages its window hears.
class TListener : public TObject {
 public:
  std::vector<Cardinal> Heard;
  HWND Wnd = nullptr;
  bool Raise = false;
  bool FreeOnMessage = false;
  void WndProc(TMessage& Message) {
    Heard.push_back(Message.Msg);
    if (Message.Msg == WM_USER + 1) {
      if (Raise) throw EConvertError(L"bad value");
      if (FreeOnMessage) {
        DeallocateHWnd(Wnd);
        Wnd = nullptr;
      }
      Message.Result = 42;
      return;
    }
    Message.Result = DefWindowProcW(Wnd, Message.Msg, Message.WParam, Message.LParam);
  }
  bool HeardMessage(Cardinal Msg) const { return std::find(Heard.begin(), Heard.end(), Msg) != Heard.end(); }
};

struct TListenerWindow {
  TListener L;
  TListenerWindow() { L.Wnd = AllocateHWnd(TWndMethod(&L, &TListener::WndProc)); }
  ~TListenerWindow() { DeallocateHWnd(L.Wnd); }
};

}  // namespace

TEST(WindowHandle, MessagesReachTheMethodWithTheirResult) {
  TListenerWindow W;
  ASSERT_NE(W.L.Wnd, nullptr);
  EXPECT_EQ(SendMessageW(W.L.Wnd, WM_USER + 1, 0, 0), 42);
  EXPECT_TRUE(W.L.HeardMessage(WM_USER + 1));
  // Passed on, the default answer comes back.
  wchar_t Text[8] = L"x";
  EXPECT_EQ(SendMessageW(W.L.Wnd, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(Text)), 0);
}

// Hidden and top level: a broadcast reaches it, which a message-only window would not hear.
TEST(WindowHandle, TheWindowIsHiddenAndHearsBroadcasts) {
  TListenerWindow W;
  EXPECT_FALSE(IsWindowVisible(W.L.Wnd));
  EXPECT_EQ(GetAncestor(W.L.Wnd, GA_PARENT), GetDesktopWindow());
  // A message of this test's own: other programs' windows pass it to their default procedure.
  UINT Msg = RegisterWindowMessageW(L"QalWindowHandleTestBroadcast");
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, Msg, 0, 0));
  EXPECT_TRUE(ctltest::PumpUntil([&] { return W.L.HeardMessage(Msg); }));
}

TEST(WindowHandle, AnExceptionGoesToTheApplicationsHandler) {
  ctltest::TExceptionLog Log;
  TListenerWindow W;
  W.L.Raise = true;
  SendMessageW(W.L.Wnd, WM_USER + 1, 0, 0);
  ASSERT_EQ(Log.Messages.size(), 1u);
  EXPECT_EQ(Log.Messages[0], L"bad value");
  EXPECT_EQ(Log.Senders[0], &W.L);
}

TEST(WindowHandle, DeallocatedWindowIsGoneAndTellsNothing) {
  TListener L;
  L.Wnd = AllocateHWnd(TWndMethod(&L, &TListener::WndProc));
  HWND Wnd = L.Wnd;
  L.Heard.clear();
  DeallocateHWnd(Wnd);
  EXPECT_FALSE(IsWindow(Wnd));
  EXPECT_TRUE(L.Heard.empty());  // not even WM_DESTROY
  DeallocateHWnd(nullptr);
}

// The method may give its own window back while it runs.
TEST(WindowHandle, MethodMayDeallocateItsWindow) {
  TListener L;
  L.Wnd = AllocateHWnd(TWndMethod(&L, &TListener::WndProc));
  HWND Wnd = L.Wnd;
  L.FreeOnMessage = true;
  EXPECT_EQ(SendMessageW(Wnd, WM_USER + 1, 0, 0), 42);
  EXPECT_FALSE(IsWindow(Wnd));
  EXPECT_EQ(L.Wnd, nullptr);
}
