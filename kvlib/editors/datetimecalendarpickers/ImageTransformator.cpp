/*
 * Plays a timed transition between snapshots of two controls by composing each frame off screen
 * and showing it through Paint. Reset sizes the three bitmaps and fills them; AnimatedTransform
 * then loops on the calling thread, turns elapsed clock time into a fraction and has PaintFrame
 * render that fraction into the result bitmap. Reset therefore has to come before the animation,
 * and the style and zoom rectangle before the frame that uses them. The clock is one function
 * pointer shared by all instances.
 */
#include "kvlib/editors/datetimecalendarpickers/ImageTransformator.h"

#include <algorithm>
#include <cmath>

#include "framework/Graphics.h"
#include "framework/SysUtils.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/toolctrls/Painting.h"

namespace imagetransformatorkv {

TImageTransformTickFuncKv TickFunc = &GetTickCount64Compat;

// Halves round away from zero: 127.5 gives 128 and -2.5 gives -3.
Integer RoundInt(Double V) { return Integer(std::lround(V)); }

// Src stretched into Dest at the constant opacity Alpha.
void BlendInto(HDC DC, const TRect& Dest, TBitmap* Src, Byte Alpha) {
  if (Alpha == 0 || Dest.Width() <= 0 || Dest.Height() <= 0 || Src->GetWidth() <= 0 || Src->GetHeight() <= 0) return;
  // The last 0 leaves the bitmap's own alpha channel out, so Alpha alone weighs the source against
  // what DC already holds.
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, Alpha, 0};
  AlphaBlend(DC, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Src->GetCanvas()->GetHandle(), 0, 0,
             Src->GetWidth(), Src->GetHeight(), Blend);
}

// X may be negative or lie past the right edge; GDI clips the rest, which lets a picture slide in
// or out.
void CopyAt(HDC DC, Integer X, TBitmap* Src) {
  BitBlt(DC, X, 0, Src->GetWidth(), Src->GetHeight(), Src->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
}

void DebugLine(const String& Text) { OutputDebugStringW(Text.c_str()); }

}  // namespace imagetransformatorkv

namespace itk = imagetransformatorkv;

TImageTransformTickFuncKv SetImageTransformTickFunc(TImageTransformTickFuncKv Func) {
  TImageTransformTickFuncKv Old = itk::TickFunc;
  // Null brings back the default clock, so the animation can call the pointer unchecked.
  itk::TickFunc = Func ? Func : &GetTickCount64Compat;
  return Old;
}

TImageTransformatorKv::TImageTransformatorKv(TComponent* AOwner)
    : TCustomControlKv(AOwner),
      FBitmap1(std::make_unique<TBitmap>()),
      FBitmap2(std::make_unique<TBitmap>()),
      FResultBitmap(std::make_unique<TBitmap>()) {
  // Paint covers the area with a bitmap, so erasing the background first would only flicker
  // between frames.
  SetControlStyle(GetControlStyle() << csOpaque);
}

TImageTransformatorKv::~TImageTransformatorKv() = default;

void TImageTransformatorKv::Reset(TWinControl* Control1, TWinControl* Control2) {
  FBitmap1Transparency = 0;
  FBitmap2Transparency = 255;
  const Integer W = std::max(GetWidth(), 0), H = std::max(GetHeight(), 0);
  FBitmap1->SetSize(W, H);
  FResultBitmap->SetSize(W, H);
  FBitmap2->SetSize(W, H);
  if (W == 0 || H == 0) return;
  if (Control1) {
    // PaintTo works through the control's window, which a control not shown yet may lack.
    Control1->HandleNeeded();
    Control1->PaintTo(FBitmap1->GetCanvas()->GetHandle(), 0, 0);
  }
  if (Control2) {
    Control2->HandleNeeded();
    Control2->PaintTo(FBitmap2->GetCanvas()->GetHandle(), 0, 0);
    Control2->PaintTo(FResultBitmap->GetCanvas()->GetHandle(), 0, 0);
  }
}

void TImageTransformatorKv::PaintZoom(HDC DC, TBitmap* Magnified, TBitmap* Shrunk, Double T, Byte MagnifiedAlpha,
                                      Byte ShrunkAlpha) {
  const Double W = GetWidth(), H = GetHeight();
  const TRect& Z = FZoomWinRect;
  // PaintFrame comes here only with a non-empty Z, so neither division is by zero. With W = 200
  // and Z from 50 to 100, Kx is 4: at T = 1 Big runs from -200 to 600, which puts Z exactly on 0
  // to 200, while Small has grown from 50..100 to 0..200.
  const Double Kx = W / Z.Width(), Ky = H / Z.Height();
  // The picture that grows until Z fills the area.
  TRect Big(itk::RoundInt(-Z.Left * Kx * T), itk::RoundInt(-Z.Top * Ky * T),
            itk::RoundInt(W + (W - Z.Right) * Kx * T), itk::RoundInt(H + (H - Z.Bottom) * Ky * T));
  // The picture that grows from Z to the whole area.
  TRect Small(itk::RoundInt(Z.Left - Z.Left * T), itk::RoundInt(Z.Top - Z.Top * T),
              itk::RoundInt(Z.Right + (W - Z.Right) * T), itk::RoundInt(Z.Bottom + (H - Z.Bottom) * T));
  // The magnified picture goes down first, so the smaller one lies over it.
  itk::BlendInto(DC, Big, Magnified, MagnifiedAlpha);
  itk::BlendInto(DC, Small, Shrunk, ShrunkAlpha);
}

void TImageTransformatorKv::PaintFrame(Double T) {
  // Clamping also keeps the alpha below within a Byte.
  T = std::clamp(T, 0.0, 1.0);
  TCanvas* Canvas = FResultBitmap->GetCanvas();
  const Integer W = FResultBitmap->GetWidth(), H = FResultBitmap->GetHeight();
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(clWindow));
  // Blending mixes with what is already there, so the former frame has to be wiped.
  Canvas->FillRect(TRect(0, 0, W, H));
  HDC DC = Canvas->GetHandle();
  const Byte A = Byte(itk::RoundInt(255 * T));
  TImageTransformStyleKv Style = FTransformStyle;
  // A zoom without a rectangle to zoom from (no current cell, a hidden view) fades instead.
  if ((Style == itsZoomInTransformKv || Style == itsZoomOutTransformKv) &&
      (FZoomWinRect.Width() <= 0 || FZoomWinRect.Height() <= 0))
    Style = itsTransparentTransformKv;
  switch (Style) {
    // At T = 0.5 A is 128: the old picture is laid at 127, the new one over it at 128, and about a
    // quarter of the window colour shows through.
    case itsTransparentTransformKv:
      itk::BlendInto(DC, TRect(0, 0, W, H), FBitmap1.get(), Byte(255 - A));
      itk::BlendInto(DC, TRect(0, 0, W, H), FBitmap2.get(), A);
      break;
    case itsLeftToRightTransformKv: {
      // With W = 200 and T = 0.25 D is 50: the old picture starts at 50 and the new one at -150,
      // edge to edge.
      const Integer D = itk::RoundInt(W * T);
      itk::CopyAt(DC, D, FBitmap1.get());
      itk::CopyAt(DC, D - W, FBitmap2.get());
      break;
    }
    case itsRightToLeftTransformKv: {
      const Integer D = itk::RoundInt(W * T);
      itk::CopyAt(DC, -D, FBitmap1.get());
      itk::CopyAt(DC, W - D, FBitmap2.get());
      break;
    }
    case itsZoomInTransformKv:
      PaintZoom(DC, FBitmap1.get(), FBitmap2.get(), T, Byte(255 - A), A);
      break;
    case itsZoomOutTransformKv:
      // Time runs backwards: the new picture settles from magnified, the old one shrinks into Z.
      PaintZoom(DC, FBitmap2.get(), FBitmap1.get(), 1 - T, A, Byte(255 - A));
      break;
  }
  FLastFraction = T;
}

void TImageTransformatorKv::AnimatedTransform() {
  const UInt64 Start = itk::TickFunc();
  // A time of zero or less counts as 1 ms: no division by zero, and since Elapsed starts at 1, the
  // first frame is then the last.
  const UInt64 Total = UInt64(std::max(FTransformTime, 1));
  if (FOutputDebugString) {
    itk::DebugLine(L"--");
    itk::DebugLine(L"Start Time: " + IntToStr(Int64(Start)));
  }
  FFrameCount = 0;
  UInt64 Elapsed = 1;
  // Bounded by the clock: once the elapsed time reaches the transform time, one last frame
  // shows the end state, however long the frame before it took.
  for (;;) {
    const bool Last = Elapsed >= Total;
    PaintFrame(Last ? 1.0 : Double(Elapsed) / Double(Total));
    ++FFrameCount;
    // Update paints at once, because the loop does not return to the message queue between frames.
    // Without a handle the frames are still rendered and counted.
    if (HandleAllocated()) {
      Invalidate();
      Update();
    }
    if (FOutputDebugString)
      itk::DebugLine(L"Step: " + IntToStr(FFrameCount) + L"  Duration: (" + IntToStr(Int64(Elapsed)) + L")");
    if (Last) break;
    const UInt64 Now = itk::TickFunc();
    // A clock that stands still or runs back gives 1; the unsigned difference would otherwise wrap
    // to a huge value and end the animation.
    Elapsed = Now > Start ? Now - Start : 1;
  }
  if (FOutputDebugString) {
    const UInt64 Finish = itk::TickFunc();
    itk::DebugLine(L"Finish Time: " + IntToStr(Int64(Finish)));
    itk::DebugLine(L"Transformation Duration: (" + IntToStr(Int64(Finish - Start)) + L")");
    itk::DebugLine(L"--");
  }
}

void TImageTransformatorKv::Paint() { GetCanvas()->Draw(0, 0, FResultBitmap.get()); }
