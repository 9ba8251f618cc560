// The loading status: the grid's image dimmed under a grey veil with a caption box, faded in when
// loading starts and out when the last nested start is finished, by frames painted on the
// user-interface thread for a fixed time.

#include "kvlib/dbgrid/dbgridkv/LoadingStatus.h"

#include <algorithm>

#include "framework/Graphics.h"
#include "framework/WinApi.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Layout.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/grids/gridskv/GridFinally.h"

namespace {

// Blends Source over the whole of Target at the constant opacity Alpha.
void LoadingStatusBlendOver(TBitmap* Target, TBitmap* Source, Byte Alpha) {
  if (Alpha == 0) return;
  // A source format of 0 makes Alpha count for the whole picture and ignores alpha in the pixels.
  // Source is stretched when its size differs from Target's.
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, Alpha, 0};
  GdiAlphaBlend(Target->GetCanvas()->GetHandle(), 0, 0, Target->GetWidth(), Target->GetHeight(),
                Source->GetCanvas()->GetHandle(), 0, 0, Source->GetWidth(), Source->GetHeight(), Blend);
}

}  // namespace

// With Duration 100 and steady frames of 20 ms the positions are 1, 21, 41, 61 and 81. The next
// one, 101, ends the loop, so 5 frames run and the last has opacity 207 of 255. The complete new
// image is therefore left to the caller's next paint.
Integer DBGridKvRunFade(Integer Duration, const std::function<UInt64()>& Clock,
                        const std::function<void(Byte Alpha)>& Frame) {
  if (Duration <= 0) return 0;
  const UInt64 Start = Clock();
  Integer Frames = 0;
  for (Integer T = 1; T < Duration;) {
    Frame(Byte(std::clamp(DBGridKvRound(255.0 * T / Duration), 0, 255)));
    ++Frames;
    UInt64 Elapsed = Clock() - Start;
    // The step of at least 1 ms ends the loop even when the clock stands still between frames.
    T += std::max(DBGridKvRound(Extended(Elapsed) / Frames), 1);
  }
  return Frames;
}

void TCustomDBGridKv::CaptureGridImage(TBitmap* Image) {
  // The grid's own picture, not the loading image it may be showing.
  bool Showing = FShowingLoadingMode;
  TBitmap* Frame = FLoadingFrame;
  FShowingLoadingMode = false;
  FLoadingFrame = nullptr;
  TGridFinallyKv Restore([&] {
    FShowingLoadingMode = Showing;
    FLoadingFrame = Frame;
  });
  Image->SetSize(GetClientWidth(), GetClientHeight());
  // The message goes straight to the window procedure with the image's device context in WParam,
  // so the picture is painted there and not on the screen.
  Perform(WM_PAINT, WPARAM(Image->GetCanvas()->GetHandle()), 0);
}

void TCustomDBGridKv::RenderLoadingFade(TBitmap* From, TBitmap* To, Integer Duration) {
  TBitmap Frame;
  Frame.SetSize(From->GetWidth(), From->GetHeight());
  FLoadingFrame = &Frame;
  // FLoadingFrame points at a local bitmap. This guard is declared after Frame and so runs before
  // Frame is destroyed, also when a frame throws.
  TGridFinallyKv Done([this] { FLoadingFrame = nullptr; });
  DBGridKvRunFade(Duration, [] { return UInt64(::GetTickCount64()); },
                  [&](Byte Alpha) {
                    TCanvas* C = Frame.GetCanvas();
                    C->GetBrush()->SetColor(GetStyledSystemColor(clWindow));
                    C->FillRect(TRect(0, 0, Frame.GetWidth(), Frame.GetHeight()));
                    // The old image is laid over the window colour first and the new one over
                    // both. At Alpha 128 the shares are about 25% window colour, 25% old image and
                    // 50% new image.
                    LoadingStatusBlendOver(&Frame, From, Byte(255 - Alpha));
                    LoadingStatusBlendOver(&Frame, To, Alpha);
                    Invalidate();
                    // The loop handles no messages between frames, so Update has to paint at once.
                    // Its time also enters the mean frame time that sets the next position.
                    Update();
                  });
}

// Starts nest: each call raises the count, takes over its caption, captures the grid again and
// runs its own fade. A duration of -1 means the style's value, or 300 ms without a style.
void TCustomDBGridKv::StartLoadingStatus(const String& LoadingCaption, Integer RenderDuration, bool ShowCaption) {
  // 1, 2
  FLoadingModeText = LoadingCaption.empty() ? KvLibLanguageConsts()->GetGridLoadingModeTextKv() : LoadingCaption;
  FLoadingShowText = ShowCaption;
  if (!FLoadingModeBitmap) FLoadingModeBitmap = std::make_unique<TBitmap>();
  ++FLoadingModeCallCount;
  // 3
  if (RenderDuration == -1) RenderDuration = FStyle ? FStyle->GetStartLoadingStatusRenderDuration() : 300;
  // 4
  if (HandleAllocated()) {
    TBitmap Grid;
    CaptureGridImage(&Grid);
    Integer W = Grid.GetWidth(), H = Grid.GetHeight();
    TBitmap* Loading = FLoadingModeBitmap.get();
    Loading->SetSize(W, H);
    TCanvas* C = Loading->GetCanvas();
    C->GetBrush()->SetColor(TColor(0x808080));
    C->FillRect(TRect(0, 0, W, H));
    // Opacity 102 of 255 leaves 40% of the grid over 60% grey: white (255) turns into about 179,
    // black into about 77.
    LoadingStatusBlendOver(Loading, &Grid, 102);
    if (ShowCaption) {
      C->GetFont()->Assign(GetFont());
      Integer TextW = C->TextWidth(FLoadingModeText), TextH = C->TextHeight(FLoadingModeText) + 2;
      TRect Box((W - TextW) / 2, (H - TextH) / 2, (W - TextW) / 2 + TextW, (H - TextH) / 2 + TextH);
      InflateRect(Box, 5, 5);
      C->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
      C->FillRect(Box);
      TRect Text = Box;
      Cardinal Flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
      if (UseRightToLeftReading()) Flags |= DT_RTLREADING;
      C->GetBrush()->SetStyle(bsClear);
      WinDrawText(C->GetHandle(), FLoadingModeText, Text, Flags);
      // The frame lies one pixel outside the filled box. FrameRect paints with the brush, which
      // must be solid again after the text.
      InflateRect(Box, 1, 1);
      C->GetBrush()->SetStyle(bsSolid);
      C->GetBrush()->SetColor(MixColorsByPercent(GetFont()->GetColor(), GetColor(), 50));
      C->FrameRect(Box);
    }
    RenderLoadingFade(&Grid, Loading, RenderDuration);
  }
  FShowingLoadingMode = true;
  Invalidate();
}

void TCustomDBGridKv::FinishLoadingStatus(Integer RenderDuration) {
  // 1, 2
  if (FLoadingModeCallCount <= 0) throw Exception(L"FinishLoadingStatus occurred before StartLoadingStatus");
  // Inner finishes just lower the count; the last one fades out and frees the bitmap.
  if (--FLoadingModeCallCount > 0) return;
  // 3
  if (RenderDuration == -1) RenderDuration = FStyle ? FStyle->GetFinishLoadingStatusRenderDuration() : 500;
  // 4, 5: the image goes whatever the fade does
  TGridFinallyKv Close([this] {
    FShowingLoadingMode = false;
    FLoadingModeBitmap.reset();
  });
  // A status started without a window handle has an empty bitmap, so there is nothing to fade
  // from.
  if (HandleAllocated() && FLoadingModeBitmap && !FLoadingModeBitmap->GetEmpty()) {
    TBitmap Real;
    CaptureGridImage(&Real);
    RenderLoadingFade(FLoadingModeBitmap.get(), &Real, RenderDuration);
  }
  // Repeated here because the guard runs at the end of the method, while Invalidate and
  // UpdateScrollBars must already find the status closed.
  FShowingLoadingMode = false;
  FLoadingModeBitmap.reset();
  Invalidate();
  UpdateScrollBars();
}
