/*
 * Checks drawing by reading pixels back from small off-screen bitmaps, so the tests need no
 * window. Surface makes a bitmap filled with one colour, a test draws on its canvas, and Px or
 * CountColour compares points or whole areas with the expected colours. The bitmap tests add
 * alpha, masks, pixel formats and handle ownership. The last two tests swap the global
 * ControlCanvasHooks for fakes to watch control canvases borrow and return device contexts, and
 * put the saved hooks back at the end.
 */
#include <gtest/gtest.h>

#include "framework/Graphics.h"
#include "framework/WinApi.h"

namespace {

// An off-screen picture filled with one colour.
std::unique_ptr<TBitmap> Surface(Integer W, Integer H, TColor Fill, TPixelFormat Format = pf24bit) {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(Format);
  B->SetSize(W, H);
  // The brush keeps Fill after the call, so a test that paints in another colour sets the brush
  // again.
  B->GetCanvas()->GetBrush()->SetColor(Fill);
  B->GetCanvas()->FillRect(Rect(0, 0, W, H));
  return B;
}

TColor Px(TBitmap& B, Integer X, Integer Y) { return B.GetCanvas()->GetPixel(X, Y); }

// Right and Bottom are exclusive: Rect(5, 5, 10, 12) visits 5 * 7 = 35 pixels, and an empty
// rectangle gives 0.
int CountColour(TBitmap& B, const TRect& R, TColor C) {
  int N = 0;
  for (Integer Y = R.Top; Y < R.Bottom; ++Y)
    for (Integer X = R.Left; X < R.Right; ++X) N += Px(B, X, Y) == C;
  return N;
}

TEST(Canvas, FillRectPaintsExactlyTheRectangle) {
  auto B = Surface(20, 20, clWhite);
  B->GetCanvas()->GetBrush()->SetColor(clRed);
  B->GetCanvas()->FillRect(Rect(5, 5, 10, 12));
  // Counting over the whole surface also catches red painted outside the rectangle.
  EXPECT_EQ(CountColour(*B, Rect(0, 0, 20, 20), clRed), 5 * 7);
  EXPECT_EQ(Px(*B, 5, 5), clRed);
  // (9, 11) is the last pixel inside; the two checks after it step one past the right and the
  // bottom edge.
  EXPECT_EQ(Px(*B, 9, 11), clRed);
  EXPECT_EQ(Px(*B, 10, 11), clWhite);
  EXPECT_EQ(Px(*B, 9, 12), clWhite);
}

TEST(Canvas, LinesLeaveTheirEndPointUnpainted) {
  auto B = Surface(10, 10, clWhite);
  TCanvas* C = B->GetCanvas();
  C->GetPen()->SetColor(clBlue);
  C->MoveTo(1, 1);
  // Paints x from 1 to 5. The pen still moves to (6, 1), so a following LineTo would start on the
  // pixel left out here.
  C->LineTo(6, 1);
  EXPECT_EQ(Px(*B, 5, 1), clBlue);
  EXPECT_EQ(Px(*B, 6, 1), clWhite);
  EXPECT_EQ(C->GetPenPos(), Point(6, 1));
  C->Polyline({Point(1, 3), Point(1, 8)});
  EXPECT_EQ(Px(*B, 1, 7), clBlue);
  EXPECT_EQ(Px(*B, 1, 8), clWhite);
}

TEST(Canvas, DottedXorLineDrawnTwiceDisappears) {
  auto B = Surface(40, 10, clWhite);
  TCanvas* C = B->GetCanvas();
  C->GetBrush()->SetColor(clGreen);
  C->FillRect(Rect(0, 0, 20, 10));  // two backgrounds under the line
  C->GetPen()->SetStyle(psDot);
  C->GetPen()->SetMode(pmXor);
  // Xor with white inverts every colour bit, so a dot shows on both backgrounds and a second
  // inversion restores them.
  C->GetPen()->SetColor(clWhite);
  // With an opaque background the gaps of a dotted pen would be filled too; the clear brush leaves
  // them untouched.
  C->GetBrush()->SetStyle(bsClear);
  auto Before = B->GetPixelsBGRA();
  C->MoveTo(0, 5);
  C->LineTo(40, 5);
  auto Drawn = B->GetPixelsBGRA();
  int Changed = 0, Gaps = 0;
  // Pixels lie row after row, 40 to a row, so 5 * 40 + X is (X, 5). The conditional yields the
  // counter itself, which is then raised.
  for (Integer X = 0; X < 40; ++X) (Drawn[5 * 40 + X] != Before[5 * 40 + X] ? Changed : Gaps)++;
  EXPECT_GT(Changed, 5);
  EXPECT_GT(Gaps, 5);  // dotted: not every pixel
  C->MoveTo(0, 5);
  C->LineTo(40, 5);
  EXPECT_EQ(B->GetPixelsBGRA(), Before);
}

TEST(Canvas, AlternatePenPaintsEveryOtherPixel) {
  auto B = Surface(20, 3, clWhite);
  TCanvas* C = B->GetCanvas();
  C->GetPen()->SetStyle(psAlternate);
  C->GetPen()->SetColor(clBlack);
  C->MoveTo(0, 1);
  C->LineTo(20, 1);
  // The line covers x from 0 to 19, so every other pixel makes 10. The next check rules out ten in
  // one run from the left edge.
  EXPECT_EQ(CountColour(*B, Rect(0, 1, 20, 2), clBlack), 10);
  EXPECT_NE(Px(*B, 0, 1), Px(*B, 1, 1));
}

TEST(Canvas, TextIsOpaqueWithASolidBrushAndTransparentWithAClearOne) {
  for (bool Clear : {false, true}) {
    auto B = Surface(60, 30, clWhite);
    TCanvas* C = B->GetCanvas();
    C->GetFont()->SetColor(clBlack);
    C->GetFont()->SetSize(12);
    C->GetBrush()->SetColor(clYellow);
    // The style comes after the colour, because setting a colour makes a clear brush solid again.
    if (Clear) C->GetBrush()->SetStyle(bsClear);
    TSize S = C->TextExtent(L"Wg");
    ASSERT_GT(S.cx, 0);
    EXPECT_EQ(C->TextHeight(L"Wg"), S.cy);
    C->TextOut(2, 2, L"Wg");
    TRect Cell = Bounds(2, 2, S.cx, S.cy);
    EXPECT_GT(CountColour(*B, Cell, clBlack), 0) << Clear;
    if (Clear) EXPECT_EQ(CountColour(*B, Cell, clYellow), 0);
    else EXPECT_GT(CountColour(*B, Cell, clYellow), 0);
    // The cell ends at x = S.cx + 1, so this pixel lies just to its right and must stay unpainted
    // with either brush.
    EXPECT_EQ(Px(*B, 2 + S.cx + 1, 2), clWhite);
  }
}

TEST(Canvas, TextRectClipsAndFillsItsRectangle) {
  auto B = Surface(60, 30, clWhite);
  TCanvas* C = B->GetCanvas();
  C->GetBrush()->SetColor(clAqua);
  C->GetFont()->SetColor(clBlack);
  C->TextRect(Rect(10, 5, 20, 25), 10, 5, L"WWWWWWWW");
  EXPECT_EQ(Px(*B, 9, 10), clWhite);
  EXPECT_EQ(CountColour(*B, Rect(20, 0, 60, 30), clBlack), 0);  // clipped
  EXPECT_GT(CountColour(*B, Rect(10, 5, 20, 25), clAqua), 0);
  // No white left means that the brush filled the whole rectangle, not just the part behind the
  // letters.
  EXPECT_EQ(CountColour(*B, Rect(10, 5, 20, 25), clWhite), 0);
}

TEST(Canvas, TextRectWithFormatMeasuresAndEllipsises) {
  auto B = Surface(10, 10, clWhite);
  TCanvas* C = B->GetCanvas();
  String Text = L"Lütfen Bekleyiniz...";
  // tfCalcRect sizes the rectangle to the text and draws nothing, so it may start empty.
  TRect R(0, 0, 0, 0);
  C->TextRect(R, Text, {tfCalcRect, tfSingleLine});
  EXPECT_EQ(R.Width(), C->TextWidth(Text));
  EXPECT_EQ(R.Height(), C->TextHeight(Text));
  String Long = L"abcdefghijklmnopqrstuvwxyz";
  TRect Narrow(0, 0, C->TextWidth(L"abcdef"), 20);
  // tfModifyString writes the shortened text back into Long; without it the ellipsis would be
  // drawn but Long would stay as it was.
  C->TextRect(Narrow, Long, {tfSingleLine, tfEndEllipsis, tfModifyString});
  EXPECT_NE(Long, L"abcdefghijklmnopqrstuvwxyz");
  EXPECT_NE(Long.find(L"..."), String::npos);
}

TEST(Canvas, HandleSelectsFontPenAndBrush) {
  auto B = Surface(4, 4, clWhite);
  TCanvas* C = B->GetCanvas();
  C->GetFont()->SetName(L"Courier New");
  C->GetPen()->SetWidth(3);
  C->GetBrush()->SetColor(clLime);
  // The objects are compared after GetHandle, which must return a DC with the current font, pen
  // and brush selected.
  HDC DC = C->GetHandle();
  EXPECT_EQ(GetCurrentObject(DC, OBJ_FONT), C->GetFont()->GetHandle());
  EXPECT_EQ(GetCurrentObject(DC, OBJ_PEN), C->GetPen()->GetHandle());
  EXPECT_EQ(GetCurrentObject(DC, OBJ_BRUSH), C->GetBrush()->GetHandle());
  // The DC's background colour follows the brush. A COLORREF holds red in its low byte, so lime is
  // 0x00FF00 here and the red text colour below is 0x0000FF.
  EXPECT_EQ(GetBkColor(DC), 0x00FF00u);
  // Changing a colour and back selects the objects again.
  C->GetFont()->SetColor(clBlack);
  C->GetFont()->SetColor(clRed);
  DC = C->GetHandle();
  EXPECT_EQ(GetTextColor(DC), 0x0000FFu);
}

TEST(Canvas, TheSelectedFontIsTheFontsOwnLiveHandleThroughManyChanges) {
  auto B = Surface(4, 4, clWhite);
  TCanvas* C = B->GetCanvas();
  TFont Twin;
  const DWORD ObjectsBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int I = 0; I < 200; ++I) {
    // Heights run from -9 to -21 and start over, so each step asks for a different font than the
    // one before.
    C->GetFont()->SetHeight(-9 - I % 13);
    C->GetFont()->SetStyle(I % 2 ? TFontStyles{fsBold} : TFontStyles());
    // Measuring needs the font in the DC, so it has a handle before the twin is assigned.
    C->TextWidth(L"x");
    // An equal description from a font without a handle changes nothing, not even the handle.
    Twin.SetData(C->GetFont()->GetData());
    Twin.SetColor(C->GetFont()->GetColor());
    C->SetFont(&Twin);
    HGDIOBJ Selected = GetCurrentObject(C->GetHandle(), OBJ_FONT);
    ASSERT_EQ(Selected, C->GetFont()->GetHandle()) << "change " << I;
    // GetObjectType returns 0 for a deleted handle, so this shows that the selected font still
    // exists, beyond the two handles being equal.
    ASSERT_EQ(GetObjectType(Selected), DWORD(OBJ_FONT));
  }
  // Where the system counts them, the changes leave no objects behind.
  if (ObjectsBefore) {
    // One font left behind at each change would add about 200; the margin of 20 leaves room for
    // objects made once.
    EXPECT_LT(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), ObjectsBefore + 20);
  }
}

TEST(Canvas, PlainCanvasWithoutHandleRaises) {
  // Nothing supplies a DC to a bare TCanvas, so drawing has to raise rather than silently paint
  // nothing.
  TCanvas C;
  EXPECT_THROW(C.FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
}

TEST(Canvas, CopyRectStretchesWithCopyMode) {
  auto Src = Surface(2, 2, clBlue);
  auto B = Surface(8, 8, clWhite);
  B->GetCanvas()->CopyRect(Rect(0, 0, 4, 4), Src->GetCanvas(), Rect(0, 0, 2, 2));
  // The 2 x 2 source is stretched to 4 x 4, which makes 16 pixels.
  EXPECT_EQ(CountColour(*B, Rect(0, 0, 8, 8), clBlue), 16);
  B->GetCanvas()->SetCopyMode(cmSrcInvert);
  // This copy combines source and target by xor: blue over the blue already there gives 0, which
  // is black.
  B->GetCanvas()->CopyRect(Rect(0, 0, 4, 4), Src->GetCanvas(), Rect(0, 0, 2, 2));
  EXPECT_EQ(Px(*B, 0, 0), clBlack);
}

TEST(Canvas, FloodFillAndPixels) {
  auto B = Surface(10, 10, clWhite);
  TCanvas* C = B->GetCanvas();
  C->GetBrush()->SetStyle(bsClear);
  C->GetPen()->SetColor(clBlack);
  C->Rectangle(2, 2, 8, 8);
  // Setting the colour also ends the clear style; FloodFill would paint nothing with a clear
  // brush.
  C->GetBrush()->SetColor(clRed);
  // fsBorder spreads over any colour until it meets black, so the outline at 2 and 7 holds the red
  // in and (0, 0) stays white.
  C->FloodFill(4, 4, clBlack, fsBorder);
  EXPECT_EQ(Px(*B, 4, 4), clRed);
  EXPECT_EQ(Px(*B, 0, 0), clWhite);
  C->SetPixel(0, 0, clFuchsia);
  EXPECT_EQ(C->GetPixel(0, 0), clFuchsia);
  EXPECT_EQ(C->GetClipRect(), Rect(0, 0, 10, 10));
}

TEST(Bitmap, AlphaBitmapBlendsOverTheBackground) {
  TBitmap A;
  A.SetPixelFormat(pf32bit);
  A.SetSize(3, 1);
  auto* Row = static_cast<Cardinal*>(A.GetScanLine(0));
  Row[0] = 0x80FF0000;  // red at half (BGRA: blue in the low byte)
  Row[1] = 0x00FF0000;  // clear
  Row[2] = 0xFF00FF00;  // opaque green
  A.SetAlphaFormat(afDefined);
  auto B = Surface(3, 1, clWhite);
  B->GetCanvas()->Draw(0, 0, &A);
  // Alpha 0x80 is 128 of 255. Over white, red stays 255, while green and blue keep 255 * 127 / 255
  // = 127; the tolerance of 2 allows for rounding.
  Cardinal P0 = ColorToRGB(Px(*B, 0, 0));
  EXPECT_EQ(int(P0 & 0xFF), 255);                // red
  EXPECT_NEAR(int((P0 >> 8) & 0xFF), 127, 2);    // green
  EXPECT_NEAR(int((P0 >> 16) & 0xFF), 127, 2);   // blue
  EXPECT_EQ(Px(*B, 1, 0), clWhite);
  EXPECT_EQ(Px(*B, 2, 0), clLime);
  // Premultiplying keeps what is drawn.
  A.SetAlphaFormat(afPremultiplied);
  // Red becomes 0xFF * 0x80 / 0xFF = 0x80 and the alpha byte stays 0x80.
  EXPECT_EQ(static_cast<Cardinal*>(A.GetScanLine(0))[0], 0x80800000u);
  auto C = Surface(3, 1, clWhite);
  C->GetCanvas()->Draw(0, 0, &A);
  EXPECT_EQ(C->GetPixelsBGRA(), B->GetPixelsBGRA());
  // With constant opacity too.
  auto D = Surface(3, 1, clBlack);
  D->GetCanvas()->Draw(0, 0, &A, 128);
  // Opaque green at opacity 128 over black gives 255 * 128 / 255 = 128.
  EXPECT_NEAR(int((ColorToRGB(Px(*D, 2, 0)) >> 8) & 0xFF), 128, 2);
}

TEST(Bitmap, TransparentBitmapIsDrawnThroughItsMask) {
  TBitmap G;
  G.SetSize(4, 4);
  G.GetCanvas()->GetBrush()->SetColor(clFuchsia);
  G.GetCanvas()->FillRect(Rect(0, 0, 4, 4));
  G.GetCanvas()->GetBrush()->SetColor(clBlue);
  G.GetCanvas()->FillRect(Rect(1, 1, 3, 3));
  G.SetTransparent(true);
  EXPECT_EQ(G.GetTransparentMode(), tmAuto);
  EXPECT_EQ(G.GetTransparentColor(), clFuchsia);  // the bottom-left pixel
  auto B = Surface(8, 8, clGreen);
  B->GetCanvas()->Draw(0, 0, &G);
  EXPECT_EQ(Px(*B, 0, 0), clGreen);
  EXPECT_EQ(Px(*B, 3, 3), clGreen);
  EXPECT_EQ(Px(*B, 1, 1), clBlue);
  EXPECT_EQ(Px(*B, 2, 2), clBlue);
  auto S = Surface(8, 8, clGreen);
  S->GetCanvas()->StretchDraw(Rect(0, 0, 8, 8), &G);
  // Each source pixel becomes 2 x 2, so the 2 x 2 blue centre covers 16 pixels and the other 48
  // keep the background. The exact counts leave no room for a fuchsia fringe.
  EXPECT_EQ(CountColour(*S, Rect(0, 0, 8, 8), clBlue), 16);
  EXPECT_EQ(CountColour(*S, Rect(0, 0, 8, 8), clGreen), 48);
  // The mask: white where the transparent colour is.
  TBitmap M;
  // The mask passes from G to M, which takes it over. G is drawn again below and must then have a
  // mask for its new colour.
  M.SetHandle(G.ReleaseMaskHandle());
  EXPECT_TRUE(M.GetMonochrome() || M.GetPixelFormat() == pfDevice);
  EXPECT_EQ(Px(M, 0, 0), clWhite);
  EXPECT_EQ(Px(M, 1, 1), clBlack);
  // A fixed colour replaces the automatic one.
  G.SetTransparentColor(clBlue);
  EXPECT_EQ(G.GetTransparentMode(), tmFixed);
  auto F = Surface(8, 8, clGreen);
  F->GetCanvas()->Draw(0, 0, &G);
  // With blue transparent, the fuchsia frame is painted and the background shows through the
  // centre.
  EXPECT_EQ(Px(*F, 0, 0), clFuchsia);
  EXPECT_EQ(Px(*F, 1, 1), clGreen);
}

TEST(Bitmap, PixelFormatsConvertAndScanLinesAreTopDown) {
  auto B = Surface(5, 3, clWhite);
  B->GetCanvas()->SetPixel(0, 0, clRed);
  B->GetCanvas()->SetPixel(4, 2, clBlue);
  auto* Top = static_cast<Byte*>(B->GetScanLine(0));
  EXPECT_EQ(Top[0], 0);  // BGR of red
  EXPECT_EQ(Top[2], 255);
  // Valid rows are 0 to 2, so 3 is the first that must raise.
  EXPECT_THROW(B->GetScanLine(3), EInvalidGraphicOperation);
  // The conversions are chained: each starts from the result of the one before, so the three
  // colours must survive the palette formats as well as the return to 24 bits.
  const TPixelFormat Formats[] = {pf32bit, pf16bit, pf15bit, pf8bit, pf4bit, pf24bit};
  for (auto F : Formats) {
    B->SetPixelFormat(F);
    EXPECT_EQ(B->GetPixelFormat(), F);
    EXPECT_EQ(Px(*B, 0, 0), clRed) << F;
    EXPECT_EQ(Px(*B, 4, 2), clBlue) << F;
    EXPECT_EQ(Px(*B, 2, 1), clWhite) << F;
  }
  B->SetMonochrome(true);
  EXPECT_EQ(B->GetPixelFormat(), pf1bit);
  EXPECT_EQ(Px(*B, 2, 1), clWhite);
  // Going to one bit per pixel, blue falls to black while white stays white.
  EXPECT_EQ(Px(*B, 4, 2), clBlack);
}

TEST(Bitmap, ResizingKeepsThePictureAtTheTopLeft) {
  auto B = Surface(2, 2, clRed);
  B->SetSize(4, 3);
  EXPECT_EQ(B->GetWidth(), 4);
  EXPECT_EQ(Px(*B, 1, 1), clRed);
  // The added area is white although the canvas brush is still red from Surface.
  EXPECT_EQ(Px(*B, 3, 2), clWhite);
  // A zero width is enough to make the bitmap empty, whatever the height.
  B->SetSize(0, 3);
  EXPECT_TRUE(B->GetEmpty());
}

TEST(Bitmap, ReleaseHandleGivesOwnershipAndKeepsPixels) {
  auto B = Surface(3, 3, clTeal);
  // The caller owns H from here until C takes it over below. B keeps its picture under a new
  // handle, so the two share no GDI object.
  HBITMAP H = B->ReleaseHandle();
  ASSERT_NE(H, nullptr);
  EXPECT_NE(B->GetHandle(), H);
  EXPECT_EQ(Px(*B, 1, 1), clTeal);
  TBitmap C;
  C.SetHandle(H);  // takes it over
  EXPECT_EQ(C.GetWidth(), 3);
  EXPECT_EQ(Px(C, 2, 2), clTeal);
}

}  // namespace

namespace {

// Counts the DCs that FakeControlDC hands out. Both tests below raise it, so the one that checks
// it sets it to 0 first.
int DCsGiven = 0;

// The control is ignored, since the tests pass small numbers cast to pointers that must not be
// dereferenced. The null window matches GetDC(nullptr), because ReleaseDC needs the window the DC
// came from.
HDC FakeControlDC(TControl*, HWND& Window) {
  Window = nullptr;
  ++DCsGiven;
  return GetDC(nullptr);
}

// Only the control numbered 2 reads right to left; as numbering starts at 1, that is Canvases[1].
bool FakeRightToLeft(TControl* Control) { return Control == reinterpret_cast<TControl*>(2); }

TEST(ControlCanvas, BorrowsTheControlsDCAndGivesOldOnesBack) {
  // The hooks are global, so they must be restored for later tests. Using EXPECT throughout lets a
  // failed check still reach the restore, where an ASSERT would return early.
  auto Saved = ControlCanvasHooks;
  ControlCanvasHooks.GetDeviceContext = &FakeControlDC;
  ControlCanvasHooks.UseRightToLeftReading = &FakeRightToLeft;
  DCsGiven = 0;
  {
    // The inner block destroys the canvases while the fake hooks are still in place.
    std::vector<std::unique_ptr<TControlCanvas>> Canvases;
    for (int I = 1; I <= 5; ++I) {
      Canvases.push_back(std::make_unique<TControlCanvas>());
      Canvases.back()->SetControl(reinterpret_cast<TControl*>(NativeUInt(I)));
      EXPECT_NE(Canvases.back()->GetHandle(), nullptr);
    }
    EXPECT_EQ(DCsGiven, 5);
    EXPECT_FALSE(Canvases[0]->HandleAllocated());  // only a few DCs are kept
    EXPECT_TRUE(Canvases[4]->HandleAllocated());
    EXPECT_TRUE(Canvases[1]->GetTextFlags() & ETO_RTLREADING);
    EXPECT_FALSE(Canvases[2]->GetTextFlags() & ETO_RTLREADING);
    // Detaching a canvas from its control gives its DC back at once, without waiting for other
    // borrowers.
    Canvases[4]->SetControl(nullptr);
    EXPECT_FALSE(Canvases[4]->HandleAllocated());
    FreeDeviceContexts();
    for (auto& C : Canvases) EXPECT_FALSE(C->HandleAllocated());
  }
  ControlCanvasHooks = Saved;
}

TEST(ControlCanvas, ACanvasInUseKeepsItsDCWhenOthersBorrow) {
  auto Saved = ControlCanvasHooks;
  ControlCanvasHooks.GetDeviceContext = &FakeControlDC;
  ControlCanvasHooks.UseRightToLeftReading = &FakeRightToLeft;
  // Stands in for a DC supplied from outside, as during painting. The test creates and deletes it;
  // the canvases merely use it.
  HDC PaintDC = CreateCompatibleDC(nullptr);
  {
    std::vector<std::unique_ptr<TControlCanvas>> Canvases;
    for (int I = 1; I <= 5; ++I) {
      Canvases.push_back(std::make_unique<TControlCanvas>());
      Canvases.back()->SetControl(reinterpret_cast<TControl*>(NativeUInt(I)));
    }
    // The oldest borrower is painting, on this thread, when four others borrow.
    TControlCanvas* Painting = Canvases[0].get();
    // Borrowing first makes this canvas the oldest, the one that would otherwise give its DC up
    // first.
    Painting->GetHandle();
    // The lock marks the canvas as in use, so both the later borrowers and FreeDeviceContexts must
    // pass it over.
    Painting->Lock();
    Painting->SetHandle(PaintDC);
    for (int I = 1; I <= 4; ++I) Canvases[I]->GetHandle();
    EXPECT_EQ(Painting->GetHandle(), PaintDC);
    EXPECT_FALSE(Canvases[1]->HandleAllocated());  // the oldest one not in use gave its DC back
    FreeDeviceContexts();
    EXPECT_EQ(Painting->GetHandle(), PaintDC);
    // PaintDC is taken out while the canvas is still locked, so it is no longer attached once the
    // canvas can be reclaimed.
    Painting->SetHandle(nullptr);
    Painting->Unlock();
    FreeDeviceContexts();
    for (auto& C : Canvases) EXPECT_FALSE(C->HandleAllocated());
  }
  DeleteDC(PaintDC);
  ControlCanvasHooks = Saved;
}

}  // namespace
