// The family's check box and edit inside a group box that is disabled as a whole: they cannot be
// used, so they look as they do when disabled themselves, with the visual style and without, and
// they are repainted when the group changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "framework/StdCtrls.h"
#include "framework/controls/ControlsTestUtil.h"
#include "framework/graphics/Bitmap.h"
#include "framework/themes/ThemesTestUtil.h"
#include "kvlib/editors/DBCtrlsKv.h"

using namespace ctltest;

namespace {

// The control's client area as it paints itself (its windowed children apart).
std::vector<TColor> PaintOf(TWinControl* C) {
  TBitmap B(C->GetWidth(), C->GetHeight());
  B.GetCanvas()->GetBrush()->SetColor(clFuchsia);
  B.GetCanvas()->FillRect(TRect(0, 0, C->GetWidth(), C->GetHeight()));
  C->Perform(WM_ERASEBKGND, WPARAM(B.GetCanvas()->GetHandle()), 0);
  C->Perform(WM_PAINT, WPARAM(B.GetCanvas()->GetHandle()), 0);
  std::vector<TColor> Pixels;
  for (Integer Y = 0; Y < C->GetHeight(); ++Y)
    for (Integer X = 0; X < C->GetWidth(); ++X) Pixels.push_back(B.GetCanvas()->GetPixel(X, Y));
  return Pixels;
}

// A picture's surface (its commonest colour) and how far its text stands out from it (the
// greatest difference of luminance).
struct TLook {
  TColor Surface;
  Integer Contrast;
};
TLook LookOf(const std::vector<TColor>& Pixels) {
  std::map<TColor, Integer> Counts;
  for (TColor C : Pixels) ++Counts[C];
  TLook L{clNone, 0};
  Integer Most = 0;
  for (auto [C, N] : Counts)
    if (N > Most) Most = N, L.Surface = C;
  for (TColor C : Pixels)
    if (C != TColor(clFuchsia))
      L.Contrast = std::max(L.Contrast, std::abs(themetest::Luminance(C) - themetest::Luminance(L.Surface)));
  return L;
}

TEST(DBCtrlsKvDisabledLook, InsideADisabledGroupAsWhenDisabledItself) {
  for (bool Styled : {false, true}) {
    SCOPED_TRACE(Styled ? "styled" : "plain");
    std::unique_ptr<themetest::TPearlStyle> Style(Styled ? new themetest::TPearlStyle : nullptr);
    TFormHolder F(320, 200);
    auto* Group = new TGroupBox(F.Form);
    Group->SetParent(F.Form);
    Group->SetBounds(0, 0, 300, 160);
    Group->SetCaption(L"Bileşenler");
    auto* Box = new TDBCheckBoxKv(F.Form);
    Box->SetParent(Group);
    Box->SetBounds(10, 20, 220, 20);
    Box->SetCaption(L"Veritabanı Sunucusu");
    Box->SetChecked(true);
    auto* Edit = new TDBEditKv(F.Form);
    Edit->SetParent(Group);
    Edit->SetBounds(10, 60, 220, 21);
    Edit->SetText(L"C:\\Zelkor");
    F->Show();
    for (TWinControl* C : std::initializer_list<TWinControl*>{Box, Edit}) {
      SCOPED_TRACE(String(C->ClassName()).c_str());
      C->SetEnabled(false);
      const std::vector<TColor> Disabled = PaintOf(C);
      C->SetEnabled(true);
      const std::vector<TColor> Usable = PaintOf(C);
      UpdateWindow(F->GetHandle());
      Group->SetEnabled(false);
      // Told to paint again, frame and all.
      EXPECT_TRUE(GetUpdateRect(C->GetHandle(), nullptr, FALSE));
      const std::vector<TColor> InGroup = PaintOf(C);
      if (C == Box) {
        // The box paints itself: the very same picture.
        EXPECT_EQ(InGroup, Disabled);
      } else {
        // The system paints the edit's text, greyed its own way: the surface of a disabled edit,
        // and its text no more set off from it than there.
        EXPECT_EQ(LookOf(InGroup).Surface, LookOf(Disabled).Surface);
        EXPECT_LE(LookOf(InGroup).Contrast, LookOf(Disabled).Contrast + 8);
        EXPECT_LT(LookOf(Disabled).Contrast + 40, LookOf(Usable).Contrast);
      }
      Group->SetEnabled(true);
      EXPECT_EQ(PaintOf(C), Usable);
    }
  }
}

}  // namespace
