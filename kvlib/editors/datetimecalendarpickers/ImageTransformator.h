#pragma once
// The image transformer (part of the unit DateTimeCalendarPickersKv): a control that plays one
// animation from an old picture to a new one (fade, slide either way, zoom in or out) over
// TransformTime milliseconds, painting as many frames as the time allows. The picker lays it over
// its views while a view or a period changes.

#include <memory>

#include "kvlib/foundation/KvLibVCL.h"

class TBitmap;

DECLARE_ENUM(TImageTransformStyleKv, itsTransparentTransformKv, itsLeftToRightTransformKv, itsRightToLeftTransformKv,
             itsZoomInTransformKv, itsZoomOutTransformKv)

// The clock the animations read (milliseconds); tests install a stepped one. Answers the one it
// replaced.
using TImageTransformTickFuncKv = UInt64 (*)();
TImageTransformTickFuncKv SetImageTransformTickFunc(TImageTransformTickFuncKv Func);

class TImageTransformatorKv : public TCustomControlKv {
  DECLARE_CLASS(TImageTransformatorKv, TCustomControlKv)
 public:
  explicit TImageTransformatorKv(TComponent* AOwner);
  ~TImageTransformatorKv() override;

  // Both pictures (and the frame) take the control's size; Control1 is painted into the old
  // picture, Control2 into the new one and the frame. Either may be nil.
  void Reset(TWinControl* Control1, TWinControl* Control2);
  // Plays the animation; the last frame always shows the new picture whole (t = 1).
  void AnimatedTransform();
  // One frame at the fraction T (0 to 1) of the transform into the result bitmap.
  void PaintFrame(Double T);

  TBitmap* GetBitmap1() const { return FBitmap1.get(); }
  TBitmap* GetBitmap2() const { return FBitmap2.get(); }
  TBitmap* GetResultBitmap() const { return FResultBitmap.get(); }
  Integer GetTransformTime() const { return FTransformTime; }
  void SetTransformTime(Integer Value) { FTransformTime = Value; }
  TImageTransformStyleKv GetTransformStyle() const { return FTransformStyle; }
  void SetTransformStyle(TImageTransformStyleKv Value) { FTransformStyle = Value; }
  TRect GetZoomWinRect() const { return FZoomWinRect; }
  void SetZoomWinRect(const TRect& Value) { FZoomWinRect = Value; }
  bool GetOutputDebugString() const { return FOutputDebugString; }
  void SetOutputDebugString(bool Value) { FOutputDebugString = Value; }
  // Frames painted by the last animation and the fraction of its last one.
  Integer GetFrameCount() const { return FFrameCount; }
  Double GetLastFraction() const { return FLastFraction; }

 protected:
  void Paint() override;

 private:
  void PaintZoom(HDC DC, TBitmap* Magnified, TBitmap* Shrunk, Double T, Byte MagnifiedAlpha, Byte ShrunkAlpha);

  std::unique_ptr<TBitmap> FBitmap1;
  Integer FBitmap1Transparency = 0;
  std::unique_ptr<TBitmap> FBitmap2;
  Integer FBitmap2Transparency = 255;
  std::unique_ptr<TBitmap> FResultBitmap;
  TImageTransformStyleKv FTransformStyle = itsTransparentTransformKv;
  Integer FTransformTime = 1000;
  TRect FZoomWinRect;
  bool FOutputDebugString = false;
  Integer FFrameCount = 0;
  Double FLastFraction = 0;
};
