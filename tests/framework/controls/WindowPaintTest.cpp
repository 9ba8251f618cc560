#include <gtest/gtest.h>

#include <algorithm>

#include "framework/StdCtrls.h"
#include "framework/controls/ControlsTestUtil.h"
#include "framework/graphics/Bitmap.h"

using namespace ctltest;

namespace {

TEST(WindowPaint, AFormPaintsItsWindowlessChildrenAfterItself) {
  TFormHolder F(200, 100);
  auto* L = new TLabel(F.Form);
  L->SetParent(F.Form);
  L->SetAutoSize(false);
  L->SetBounds(10, 10, 80, 20);
  L->SetCaption(L"Sürüm 7.8");
  L->SetTransparent(false);
  L->SetColor(clYellow);
  L->GetFont()->SetColor(clRed);
  F->HandleNeeded();
  TBitmap B(200, 100);
  B.GetCanvas()->GetBrush()->SetColor(clWhite);
  B.GetCanvas()->FillRect(TRect(0, 0, 200, 100));
  F->Perform(WM_PAINT, WPARAM(B.GetCanvas()->GetHandle()), 0);
  Integer Red = 0;
  for (Integer Y = 10; Y < 30; ++Y)
    for (Integer X = 10; X < 90; ++X) Red += B.GetCanvas()->GetPixel(X, Y) == clRed;
  EXPECT_GT(Red, 5);
  EXPECT_EQ(B.GetCanvas()->GetPixel(88, 28), clYellow);
  EXPECT_EQ(B.GetCanvas()->GetPixel(150, 50), clWhite) << "outside the label the form left the DC alone";
}

// A canvas keeps the DC it borrowed from its control's window between uses. When the window is
// recreated the system takes that DC back with the old window and may hand it to another one: the
// canvas must then draw on its control's new window, with its own font. So must the canvas of a
// windowless child, which borrows its parent's DCs.
TEST(WindowPaint, ARecreatedWindowsCanvasDrawsOnTheNewWindow) {
  TFormHolder F(200, 100);
  auto* Box = new TCustomControl(F.Form);
  Box->SetParent(F.Form);
  Box->SetBounds(10, 10, 80, 40);
  auto* Mark = new TGraphicControl(Box);
  Mark->SetParent(Box);
  Mark->SetBounds(2, 2, 20, 20);
  F->HandleNeeded();
  TCanvas* C = Box->GetCanvas();
  C->GetFont()->SetName(L"Tahoma");
  C->GetFont()->SetSize(20);
  const Integer Width = C->TextWidth(L"Sürüm");
  ASSERT_GT(Width, 0);
  ASSERT_NE(Mark->GetCanvas()->GetHandle(), nullptr);
  const HWND Old = Box->GetHandle();
  Box->RecreateWnd();
  ASSERT_NE(Box->GetHandle(), Old);
  // Another window borrows a DC meanwhile: the old window's one, if nobody gave it back.
  auto* Other = new TCustomControl(F.Form);
  Other->SetParent(F.Form);
  Other->SetBounds(100, 10, 80, 40);
  ASSERT_NE(Other->GetCanvas()->GetHandle(), nullptr);
  EXPECT_NE(Other->GetCanvas()->GetHandle(), C->GetHandle());
  EXPECT_EQ(WindowFromDC(C->GetHandle()), Box->GetHandle());
  EXPECT_EQ(WindowFromDC(Mark->GetCanvas()->GetHandle()), Box->GetHandle());
  EXPECT_NE(GetCurrentObject(C->GetHandle(), OBJ_FONT), nullptr);
  EXPECT_EQ(C->TextWidth(L"Sürüm"), Width);
}

class TPaintCounter : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  Integer Paints = 0;

 protected:
  void Paint() override { ++Paints; }
};

// Invalidating a hidden window is left out (the system paints a window whole when it is shown): a
// control changed while it, or a parent, was hidden is painted once shown, and a shown one's
// invalidation still reaches the system.
TEST(WindowPaint, AControlInvalidatedWhileHiddenIsPaintedOnceShown) {
  enum THide { Itself, ItsParent, TheForm };
  for (THide Hide : {Itself, ItsParent, TheForm}) {
    TFormHolder F(200, 100);
    auto* Panel = new TCustomControl(F.Form);
    Panel->SetParent(F.Form);
    Panel->SetBounds(0, 0, 200, 100);
    auto* Box = new TPaintCounter(F.Form);
    Box->SetParent(Panel);
    Box->SetBounds(10, 10, 80, 40);
    F->Show();
    Pump();
    ASSERT_GT(Box->Paints, 0) << Hide;
    Box->Invalidate();
    EXPECT_TRUE(GetUpdateRect(Box->GetHandle(), nullptr, FALSE)) << Hide;
    Pump();
    TControl* Hidden = Hide == Itself      ? static_cast<TControl*>(Box)
                       : Hide == ItsParent ? static_cast<TControl*>(Panel)
                                           : F.Form;
    Hidden->SetVisible(false);
    Pump();
    Box->Paints = 0;
    Box->Invalidate();
    Box->Update();
    EXPECT_EQ(Box->Paints, 0) << Hide;
    Hidden->SetVisible(true);
    Pump();
    EXPECT_GT(Box->Paints, 0) << Hide;
  }
}

// Sibling windows overlap in the order of the child list, the last on top (the system puts a new
// child window at the bottom).
TEST(WindowPaint, SiblingWindowsStackInTheChildListsOrder) {
  TFormHolder F(200, 100);
  std::vector<TCustomControl*> Boxes;
  for (Integer I = 0; I < 3; ++I) {
    Boxes.push_back(new TCustomControl(F.Form));
    Boxes.back()->SetParent(F.Form);
    Boxes.back()->SetBounds(10 * I, 10, 80, 40);
  }
  F->HandleNeeded();
  auto Stack = [&] {
    std::vector<HWND> Order;
    for (HWND W = GetWindow(F->GetHandle(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT)) Order.push_back(W);
    return Order;
  };
  EXPECT_EQ(Stack(), (std::vector<HWND>{Boxes[2]->GetHandle(), Boxes[1]->GetHandle(), Boxes[0]->GetHandle()}));
}

}  // namespace
