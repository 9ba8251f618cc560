// Pictures to and from the clipboard, and the screen's menu font.

#include <gtest/gtest.h>

#include "framework/Clipbrd.h"
#include "framework/Forms.h"
#include "framework/Graphics.h"
#include "framework/WinApi.h"

namespace {

// Width and height differ, so a test that reads back 4 and 3 would also notice swapped dimensions.
// The fill covers the whole bitmap, which makes every pixel a valid probe.
void ClipboardPictureFill(TBitmap* B, TColor C) {
  B->SetWidth(4);
  B->SetHeight(3);
  B->GetCanvas()->GetBrush()->SetColor(C);
  B->GetCanvas()->FillRect(TRect(0, 0, 4, 3));
}

}  // namespace

TEST(ClipboardPicture, BitmapRoundTripsThroughThePicture) {
  TPicture Source;
  ClipboardPictureFill(Source.GetBitmap(), clRed);
  Clipboard()->Assign(&Source);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));

  TPicture Target;
  Target.Assign(Clipboard());
  ASSERT_NE(Target.GetGraphic(), nullptr);
  EXPECT_EQ(Target.GetWidth(), 4);
  EXPECT_EQ(Target.GetHeight(), 3);
  // Both sides pass through ColorToRGB, so the comparison is between plain RGB values and not
  // between two ways of writing a colour.
  EXPECT_EQ(ColorToRGB(Target.GetBitmap()->GetCanvas()->GetPixel(1, 1)), ColorToRGB(clRed));

  // A bitmap takes it as well.
  TBitmap Direct;
  Direct.Assign(Clipboard());
  EXPECT_EQ(Direct.GetWidth(), 4);
}

TEST(ClipboardPicture, TextOnlyIsNoPictureAndLeavesTheTargetAlone) {
  Clipboard()->SetAsText(L"not a picture");
  TPicture Target;
  ClipboardPictureFill(Target.GetBitmap(), clBlue);
  // The target already holds a 4-pixel-wide bitmap, so the width check after the throw shows that
  // the failed assignment did not replace it.
  EXPECT_THROW(Target.Assign(Clipboard()), EInvalidGraphic);
  EXPECT_EQ(Target.GetWidth(), 4);
  EXPECT_EQ(Clipboard()->GetAsText(), L"not a picture");
}

TEST(ClipboardPicture, EmptyPictureEmptiesTheClipboard) {
  // Text goes in first; without it the final check would pass on a clipboard that was empty from
  // the start.
  Clipboard()->SetAsText(L"old");
  TPicture Empty;
  Clipboard()->Assign(&Empty);
  EXPECT_FALSE(Clipboard()->HasFormat(CF_UNICODETEXT));
}

TEST(ScreenMenuFont, IsTheSystemsMenuFontAndStaysTheSameObject) {
  TFont* F = Screen->GetMenuFont();
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(Screen->GetMenuFont(), F);
  NONCLIENTMETRICSW NCM{};
  // SystemParametersInfoW reads cbSize to learn which layout of the structure it is given, so it
  // must be set before the call.
  NCM.cbSize = sizeof(NCM);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(NCM), &NCM, 0));
  EXPECT_EQ(F->GetName(), String(NCM.lfMenuFont.lfFaceName));
}
