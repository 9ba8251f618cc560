#include <gtest/gtest.h>

#include "framework/controls/ControlsTestUtil.h"

using namespace ctltest;

namespace {

// Records where each paint drew and what was under its middle before it drew.
class TProbeControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  std::vector<DWORD> DCKinds;
  std::vector<COLORREF> Before;

 protected:
  void Paint() override {
    HDC DC = GetCanvas()->GetHandle();
    DCKinds.push_back(GetObjectType(DC));
    Before.push_back(GetPixel(DC, GetWidth() / 2, GetHeight() / 2));
    GetCanvas()->GetBrush()->SetColor(clRed);
    GetCanvas()->FillRect(Rect(0, 0, 4, 4));
  }
};

TEST(DoubleBuffered, PaintsIntoAnErasedBitmapAndTheWindowIsNotErasedApart) {
  TFormHolder F;
  F->Show();
  for (bool Buffered : {false, true}) {
    auto* C = new TProbeControl(F.Form);
    C->SetParent(F.Form);
    C->SetBounds(10, 10, 50, 30);
    C->SetColor(clYellow);
    C->SetDoubleBuffered(Buffered);
    Pump();
    C->DCKinds.clear();
    C->Before.clear();
    C->Invalidate();
    C->Update();
    // A stray repaint from the system may come on top; every paint must go the same way.
    ASSERT_FALSE(C->DCKinds.empty()) << Buffered;
    for (DWORD Kind : C->DCKinds) EXPECT_EQ(Kind, DWORD(Buffered ? OBJ_MEMDC : OBJ_DC)) << Buffered;
    if (Buffered) {
      EXPECT_EQ(C->Before[0], ColorToRGB(clYellow));  // the buffer was erased first
    }

    // The window's own erase leaves a double-buffered control untouched.
    HDC Screen = GetDC(nullptr);
    HDC DC = CreateCompatibleDC(Screen);
    HBITMAP Bmp = CreateCompatibleBitmap(Screen, 50, 30);
    ReleaseDC(nullptr, Screen);
    HGDIOBJ Old = SelectObject(DC, Bmp);
    RECT R{0, 0, 50, 30};
    HBRUSH Blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(DC, &R, Blue);
    DeleteObject(Blue);
    SendMessageW(C->GetHandle(), WM_ERASEBKGND, WPARAM(DC), 0);
    EXPECT_EQ(GetPixel(DC, 25, 15), Buffered ? RGB(0, 0, 255) : ColorToRGB(clYellow)) << Buffered;
    SelectObject(DC, Old);
    DeleteObject(Bmp);
    DeleteDC(DC);
    delete C;
  }
}

// Leaves its buffer's state changed on purpose, and records the state each paint found.
class TStateProbe : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  std::vector<RECT> Clips;
  std::vector<POINT> Origins;
  std::vector<COLORREF> Before;

 protected:
  void Paint() override {
    HDC DC = GetCanvas()->GetHandle();
    RECT Clip;
    GetClipBox(DC, &Clip);
    Clips.push_back(Clip);
    POINT Org;
    GetViewportOrgEx(DC, &Org);
    Origins.push_back(Org);
    Before.push_back(GetPixel(DC, GetWidth() - 1, GetHeight() - 1));
    SetViewportOrgEx(DC, 7, 9, nullptr);
    IntersectClipRect(DC, 0, 0, 2, 2);
  }
};

TEST(DoubleBuffered, EveryPaintFindsItsBufferFreshWhateverThePaintBeforeLeft) {
  TFormHolder F;
  F->Show();
  // Growing sizes, then a small one again: a buffer kept from an earlier paint serves the next.
  const SIZE Sizes[] = {{40, 20}, {120, 70}, {30, 90}, {20, 10}};
  const TColor Colors[] = {clYellow, clAqua, clLime, clFuchsia};
  std::vector<TStateProbe*> Probes;
  for (size_t I = 0; I < std::size(Sizes); ++I) {
    auto* C = new TStateProbe(F.Form);
    C->SetParent(F.Form);
    C->SetBounds(5 + Integer(I % 2) * 130, 5 + Integer(I / 2) * 100, Sizes[I].cx, Sizes[I].cy);
    C->SetColor(Colors[I]);
    C->SetDoubleBuffered(true);
    Probes.push_back(C);
  }
  Pump();
  for (int Pass = 0; Pass < 2; ++Pass)
    for (size_t I = 0; I < Probes.size(); ++I) {
      TStateProbe* C = Probes[I];
      C->Clips.clear();
      C->Origins.clear();
      C->Before.clear();
      C->Invalidate();
      C->Update();
      ASSERT_FALSE(C->Clips.empty()) << I;
      const RECT& Clip = C->Clips.back();
      EXPECT_EQ(Clip.left, 0) << I;
      EXPECT_EQ(Clip.top, 0) << I;
      EXPECT_EQ(Clip.right, Sizes[I].cx) << I;
      EXPECT_EQ(Clip.bottom, Sizes[I].cy) << I;
      EXPECT_EQ(C->Origins.back().x, 0) << I;
      EXPECT_EQ(C->Origins.back().y, 0) << I;
      EXPECT_EQ(C->Before.back(), ColorToRGB(Colors[I])) << I;  // erased, corner included
    }
}

}  // namespace
