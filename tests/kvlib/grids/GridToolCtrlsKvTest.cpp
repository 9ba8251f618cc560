// The grid's tool windows: the scroll-bar panel's parameters, its cancel-mode guard and mirrored
// positions; the size grip's drags; the layered drag box and move line and their shared
// instances.

#include <gtest/gtest.h>

#include "framework/WinApi.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"
#include "tests/kvlib/grids/GridsKvTestUtil.h"

using namespace gridinputtest;
using ctltest::Pump;

namespace {

// A grid that records what its bars ask of it.
class TScrollRecordGridKv : public TTextGridKv {
  DECLARE_CLASS(TScrollRecordGridKv, TTextGridKv)
 public:
  using TTextGridKv::TTextGridKv;
  // Holds the positions of the horizontal bar only, in the order they arrive and as the grid sees
  // them, after any mirroring.
  std::vector<Integer> Positions;
  void DoScroll(TScrollBarKind Kind, Integer Code, Integer Pos, bool Mirror) override {
    if (Kind == sbHorizontal) Positions.push_back(Pos);
    // Passed on after recording, so the grid still scrolls as it would without the recorder.
    TTextGridKv::DoScroll(Kind, Code, Pos, Mirror);
  }
};

struct TParamsCase {
  const char* Name;
  Integer Position, Min, Max, Page;
  // The maximum the panel should report back. It differs from the one asked only when that lies
  // below the minimum: for 10 and 5 it is raised to 10, which leaves an empty range.
  Integer WantMax;
  bool Enabled;
};

TEST(GridScrollBarPanel, SetParams) {
  const TParamsCase Cases[] = {
      {"a range to scroll", 5, 0, 100, 20, 100, true},
      {"max below min", 0, 10, 5, 1, 10, false},
      {"page larger than the range", 0, 0, 10, 50, 10, false},
      {"nothing to scroll", 0, 0, 0, 0, 0, false},
  };
  // One grid goes through all the cases, so the bar is enabled by the first and has to be disabled
  // again by the second.
  TInputGrid G;
  TGridScrollBarPanelControlKv* P = G->GetHorzScrollBarPanelControl();
  for (const TParamsCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    P->SetParams(C.Position, C.Min, C.Max, C.Page);
    Integer Pos, Min, Max, Page;
    P->GetParams(Pos, Min, Max, Page);
    EXPECT_EQ(Max, C.WantMax);
    EXPECT_EQ(Min, C.Min);
    EXPECT_EQ(P->GetScrollBar()->GetEnabled(), C.Enabled);
    // The guard may be up only while SetParams runs, so it must be down again after each call.
    EXPECT_FALSE(P->GetIgnoreCancelMode());
  }
}

TEST(GridScrollBarPanel, ParametersItShowsAlreadyLeaveTheBarAlone) {
  // A page wider than the range (a grid narrower than its client) is kept clamped by the bar:
  // asked again, the bar is neither enabled nor disabled again.
  TInputGrid G;
  TGridScrollBarPanelControlKv* P = G->GetHorzScrollBarPanelControl();
  TControlScrollBarKv* Bar = P->GetScrollBar();
  // Without a window the bar would get no WM_ENABLE, and the count would stay 0 for the wrong
  // reason.
  Bar->HandleNeeded();
  Integer Enables = 0;
  TWndMethod Old = Bar->GetWindowProc();
  // Old is captured by value and called for each message, so the bar behaves as usual. Enables is
  // a local captured by reference, which is why the procedure has to be put back before the test
  // returns.
  Bar->SetWindowProc([&, Old](TMessage& M) {
    if (M.Msg == WM_ENABLE) ++Enables;
    Old(M);
  });
  // In both cases the bar may keep other values than those asked. A Windows scroll bar over 0 to
  // 100 with a page of 20 stops at 100 - 20 + 1 = 81, so a panel comparing 95 with the bar's own
  // position would see a change each time.
  for (const TParamsCase& C : {TParamsCase{"wide page", 0, 0, 203, 467, 203, false},
                               TParamsCase{"position past the page", 95, 0, 100, 20, 100, true}}) {
    SCOPED_TRACE(C.Name);
    P->SetParams(C.Position, C.Min, C.Max, C.Page);
    // The first call may well switch the bar, so counting starts here: only the repeated call has
    // to stay silent.
    Enables = 0;
    P->SetParams(C.Position, C.Min, C.Max, C.Page);
    EXPECT_EQ(Enables, 0);
    EXPECT_EQ(Bar->GetEnabled(), C.Enabled);
  }
  Bar->SetWindowProc(Old);
}

TEST(GridScrollBarPanel, DisablingIgnoresItsCancelMode) {
  TInputGrid G;
  TGridScrollBarPanelControlKv* P = G->GetVertScrollBarPanelControl();
  // Starts with a bar that can scroll, so the second SetParams really disables it; Windows sends
  // WM_CANCELMODE to a window being disabled.
  P->SetParams(0, 0, 100, 10);
  TControlScrollBarKv* Bar = P->GetScrollBar();
  Bar->HandleNeeded();
  std::vector<bool> CancelModes;  // whether the panel ignored each one
  TWndMethod Old = Bar->GetWindowProc();
  Bar->SetWindowProc([&, Old](TMessage& M) {
    if (M.Msg == WM_CANCELMODE) {
      CancelModes.push_back(P->GetIgnoreCancelMode());
      // A drag of the bar in progress would end here; the guard keeps it.
      if (!P->GetIgnoreCancelMode()) Bar->SetMouseCapture(false);
    }
    Old(M);
  });
  Bar->SetMouseCapture(true);
  // A page of 50 over a range of 10 leaves nothing to scroll, so the bar is disabled while it
  // holds the mouse capture.
  P->SetParams(0, 0, 10, 50);
  Bar->SetWindowProc(Old);
  // Without this the loop would pass over an empty list and prove nothing.
  ASSERT_FALSE(CancelModes.empty());
  for (bool Ignored : CancelModes) EXPECT_TRUE(Ignored);
  EXPECT_FALSE(Bar->GetEnabled());
  EXPECT_FALSE(P->GetIgnoreCancelMode());
  // Outside SetParams the message does its usual work.
  Bar->SetMouseCapture(true);
  // With the guard down, the same message has to end the capture; the test's own procedure is
  // already removed, so it is the bar that lets go.
  SendMessageW(Bar->GetHandle(), WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(Bar->GetMouseCapture());
}

TEST(GridScrollBarPanel, RightToLeftBarPositionsAreMirrored) {
  ctltest::TFormHolder Form(700, 500);
  auto* G = new TScrollRecordGridKv(Form.Form);
  G->SetBounds(0, 0, 200, 120);
  G->SetParent(Form.Form);
  G->SetColCount(20);
  G->SetBiDiMode(bdRightToLeft);
  G->HandleNeeded();
  TGridScrollBarPanelControlKv* P = G->GetHorzScrollBarPanelControl();
  // Sets the range 0 to 900 that the mirrored position is worked out in.
  P->SetParams(0, 0, 900, 150);
  TScrollBar* Bar = P->GetScrollBar();
  Integer Pos = 100;
  // Calls the panel's handler directly, as the bar would for a thumb drag. Pos is passed by
  // reference and comes back changed.
  P->GetOnScroll()(Bar, scTrack, Pos);
  ASSERT_EQ(G->Positions.size(), 1u);
  // Counted from the other end of the range: 100 on the bar reaches the grid as 800.
  EXPECT_EQ(G->Positions[0], 900 - 100);
  // The thumb stays until the grid sets new parameters.
  EXPECT_EQ(Pos, Bar->GetPosition());
  G->SetBiDiMode(bdLeftToRight);
  Pos = 100;
  P->GetOnScroll()(Bar, scTrack, Pos);
  // Left to right, the position goes through unchanged. Only the last entry is looked at, so
  // scrolls caused by the switch itself don't matter.
  EXPECT_EQ(G->Positions.back(), 100);
}

TEST(GridScrollBarPanel, BarNeverActivates) {
  TInputGrid G;
  TControlScrollBarKv* Bar = G->GetVertScrollBarPanelControl()->GetScrollBar();
  // The answer lets the click through to the bar but keeps it from activating the window, so using
  // the bar doesn't pull the activation away.
  EXPECT_EQ(SendMessageW(Bar->GetHandle(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
}

// ---- Size grip --------------------------------------------------------------------------------

struct TGripForm {
  ctltest::TFormHolder Form{300, 200};
  TSizeGripPanelKv* Grip;
  explicit TGripForm(TSizeGripPosition Position, TGripActiveStatusKv Status, TFormBorderStyle Border = bsSizeable) {
    Form->SetBorderStyle(Border);
    // The sizes expected by the tests start here: left and top at 100, width 300 and height 200,
    // so the right edge is at 400 and the bottom at 300.
    Form->SetBounds(100, 100, 300, 200);
    Grip = new TSizeGripPanelKv(Form.Form);
    Grip->SetPosition(Position);
    Grip->SetGripActiveStatus(Status);
    Grip->SetBounds(0, 0, 16, 16);
    Grip->SetParent(Form.Form);
    Form->Show();
    Pump();
  }
  // Points are relative to the grip, pressed at (5, 5), so DX and DY are the distance dragged.
  // Each message is pumped before the next is posted, because the grip may have moved with its
  // form by then. The release repeats the last point and must not size the form again.
  void Drag(Integer DX, Integer DY) {
    HWND H = Grip->GetHandle();
    PostMessageW(H, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Pump();
    PostMessageW(H, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5 + DX, 5 + DY));
    Pump();
    PostMessageW(H, WM_LBUTTONUP, 0, MAKELPARAM(5 + DX, 5 + DY));
    Pump();
  }
};

TEST(GridSizeGrip, TopLeftDragKeepsTheRightAndBottomEdges) {
  TGripForm F(sgpTopLeft, gasAlwaysKv);
  F.Drag(10, 5);
  // Dragged inwards, the form shrinks by as much as it moves: the left goes to 110 and the width
  // to 290, still ending at 400; the top goes to 105 and the height to 195, still ending at 300.
  EXPECT_EQ(F.Form->GetWidth(), 290);
  EXPECT_EQ(F.Form->GetHeight(), 195);
  EXPECT_EQ(F.Form->GetLeft() + F.Form->GetWidth(), 400);
  EXPECT_EQ(F.Form->GetTop() + F.Form->GetHeight(), 300);
}

TEST(GridSizeGrip, BottomRightDragKeepsTheTopLeft) {
  TGripForm F(sgpBottomRight, gasAlwaysKv);
  F.Drag(10, 5);
  // Here the drag goes outwards, so the same 10 and 5 are added to the size and the position
  // stays.
  EXPECT_EQ(F.Form->GetWidth(), 310);
  EXPECT_EQ(F.Form->GetHeight(), 205);
  EXPECT_EQ(F.Form->GetLeft(), 100);
  EXPECT_EQ(F.Form->GetTop(), 100);
}

TEST(GridSizeGrip, AutoGripInAFixedFormSizesNothing) {
  // The automatic status follows the form: a fixed border makes the grip inactive, with the plain
  // cursor, and the same drag that sizes the form in the test above does nothing.
  TGripForm F(sgpBottomRight, gasAutoKv, bsSingle);
  EXPECT_FALSE(F.Grip->IsGripActive());
  EXPECT_EQ(F.Grip->GetCursor(), crDefault);
  F.Drag(10, 5);
  EXPECT_EQ(F.Form->GetWidth(), 300);
  EXPECT_EQ(F.Form->GetHeight(), 200);
}

// ---- Drag windows -----------------------------------------------------------------------------

TEST(GridMoveLine, StartShowPlacesTheWindowAroundTheLine) {
  TGridMoveLineKv* L = GetGridMoveLine();
  L->StartShow(TPoint(100, 50), true, 30, nullptr);
  RECT R;
  GetWindowRect(L->GetHandle(), &R);
  // The window is wider than the line to leave room around it: 7 pixels across, starting 3 before
  // the line (100 - 3 = 97), and 8 longer than it (30 + 8 = 38), starting 4 before its end (50 - 4
  // = 46).
  EXPECT_EQ(R.left, 97);
  EXPECT_EQ(R.top, 46);
  EXPECT_EQ(R.right - R.left, 7);
  EXPECT_EQ(R.bottom - R.top, 38);
  L->StartShow(TPoint(100, 50), false, 30, nullptr);
  GetWindowRect(L->GetHandle(), &R);
  // For a horizontal line the two sizes change places.
  EXPECT_EQ(R.right - R.left, 38);
  EXPECT_EQ(R.bottom - R.top, 7);
  // Moving keeps the direction and the length given to StartShow; the window again starts 3 to the
  // left of the point and 4 above it, at 197 and 76.
  L->MoveToFor(TPoint(200, 80));
  GetWindowRect(L->GetHandle(), &R);
  EXPECT_EQ(R.left, 197);
  EXPECT_EQ(R.top, 76);
  EXPECT_EQ(R.right - R.left, 38);
  // The instance is shared by the whole process, so a test that shows it has to hide it again.
  L->Hide();
}

TEST(GridMoveLine, SharedInstancesAreLayeredAndNeverActivate) {
  EXPECT_EQ(GetGridMoveLine(), GetGridMoveLine());
  EXPECT_EQ(GetGridDragBox(), GetGridDragBox());
  TGridMoveLineKv* L = GetGridMoveLine();
  L->StartShow(TPoint(10, 10), true, 30, nullptr);
  LONG Ex = GetWindowLongW(L->GetHandle(), GWL_EXSTYLE);
  EXPECT_TRUE(Ex & WS_EX_LAYERED);
  EXPECT_TRUE(Ex & WS_EX_NOACTIVATE);
  COLORREF Key = 0;
  BYTE Alpha = 0;
  DWORD Flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(L->GetHandle(), &Key, &Alpha, &Flags));
  EXPECT_TRUE(Flags & LWA_COLORKEY);
  // White is the transparent colour, so what the window paints white shows the grid through it.
  EXPECT_EQ(Key, RGB(255, 255, 255));
  L->Hide();
  TGridDragBoxKv* B = GetGridDragBox();
  B->StartShow(TPoint(20, 20), 40, 30);
  Ex = GetWindowLongW(B->GetHandle(), GWL_EXSTYLE);
  EXPECT_TRUE(Ex & WS_EX_LAYERED);
  EXPECT_TRUE(Ex & WS_EX_TOPMOST);
  ASSERT_TRUE(GetLayeredWindowAttributes(B->GetHandle(), &Key, &Alpha, &Flags));
  EXPECT_EQ(Alpha, 200);
  // Compared as a whole, unlike the line's flags: the box is see-through evenly, at alpha 200 of
  // 255, and has no transparent colour.
  EXPECT_EQ(Flags, DWORD(LWA_ALPHA));
  EXPECT_EQ(SendMessageW(B->GetHandle(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  B->TemporaryHide();
  // The temporary hiding takes the width down to 0, so a later StartShow has to give the size
  // again.
  EXPECT_EQ(B->GetWidth(), 0);
  B->SetVisible(false);
  // The box has no size or place of its own to show, so a plain Show must raise instead of
  // appearing wherever it was last.
  EXPECT_EQ(gridtest::CaughtMessage([&] { B->Show(); }), L"Show is not supported. Use StartShow");
}

TEST(GridMoveLine, AnEditUnderTheLineKeepsTypingIntoIt) {
  TInputGrid G;
  G->Texts[{2, 2}] = L"";
  G->FocusCell(2, 2, true);
  PostKey(G->GetHandle(), VK_F2);
  HWND Edit = G->GetInplaceEditor()->GetEditCoreControl()->GetHandle();
  ASSERT_EQ(GetFocus(), Edit);
  // The line and the box are placed in screen coordinates, so the grid's point has to be converted
  // first.
  TPoint P = G->ClientToScreen(TPoint(120, 40));
  GetGridMoveLine()->StartShow(P, true, 40, G.Grid);
  GetGridDragBox()->StartShow(P, 30, 30);
  Pump();
  // The check that matters: the character below is posted straight to the edit and would reach it
  // even without the focus.
  EXPECT_EQ(GetFocus(), Edit);
  PostChar(Edit, L'k');
  EXPECT_EQ(G->GetInplaceEditor()->GetText(), L"k");
  GetGridMoveLine()->Hide();
  GetGridDragBox()->SetVisible(false);
}

}  // namespace

namespace {

// On a real screen: a click on the drag box or the move line leaves the activation and the focus
// with the edit under them.
TEST(GridDragWindowsOnScreen, AClickLeavesTheEditTyping) {
  TInputGrid G;
  G->Texts[{2, 2}] = L"";
  G->FocusCell(2, 2, true);
  G.Form->BringToFront();
  // Real clicks and the activation checks need the form in front before the editor opens.
  SetForegroundWindow(G.Form->GetHandle());
  Pump();
  PostKey(G->GetHandle(), VK_F2);
  HWND Edit = G->GetInplaceEditor()->GetEditCoreControl()->GetHandle();
  ASSERT_EQ(GetFocus(), Edit);
  TPoint P = G->ClientToScreen(TPoint(120, 40));
  // Placed 60 pixels to the right, so the box doesn't cover the narrow line at P and each can be
  // clicked on its own.
  GetGridDragBox()->StartShow(TPoint(P.X + 60, P.Y), 30, 30);
  GetGridMoveLine()->StartShow(P, true, 40, G.Grid);
  Pump();
  // The middle of the box (60 + 15 across, 15 down) and the middle of the line (half of its length
  // of 40).
  for (TPoint At : {TPoint(P.X + 75, P.Y + 15), TPoint(P.X, P.Y + 20)}) {
    SetCursorPos(At.X, At.Y);
    // Real input goes to whatever window lies under the cursor, so the system itself decides about
    // the activation, which messages sent to a window would bypass.
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    // The condition is never true, so the messages are pumped for the whole wait and a late change
    // of activation still shows in the checks below.
    ctltest::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(GetForegroundWindow(), G.Form->GetHandle());
    EXPECT_EQ(GetFocus(), Edit);
  }
  PostChar(Edit, L'k');
  EXPECT_EQ(G->GetInplaceEditor()->GetText(), L"k");
  GetGridMoveLine()->Hide();
  GetGridDragBox()->SetVisible(false);
}

}  // namespace
