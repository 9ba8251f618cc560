#pragma once
// The data grid's tool windows (unit DBGridKvToolCtrls): the floating picture of a column title
// the user drags to move the column (TDBGridTitleDragWin), and the small arrow beneath it that
// points where the column would land (TDBGridMovePointKv). Both are popups that never take
// activation. The unit's start gives the data grid the picture through its drag-window seam.

#include <cstdint>
#include <functional>

#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/grids/GridToolCtrlsKv.h"

class TColumnKv;
class TColumnTitleKv;
class TCustomDBGridKv;

// The milliseconds the fade and move animations read; tests step it. An empty clock puts the
// real one (GetTickCount64) back.
using TDBGridTitleDragWinClockKv = std::function<uint64_t()>;
void SetDBGridTitleDragWinClockKv(const TDBGridTitleDragWinClockKv& Clock);

// The arrow: a triangle pointing down with a stem, its tip at x 3. White is see-through.
class TDBGridMovePointKv : public TGridMoveLineKv {
  DECLARE_CLASS(TDBGridMovePointKv, TGridMoveLineKv)
 public:
  explicit TDBGridMovePointKv(TComponent* AOwner);

  TColor GetLineColor() const { return FLineColor; }
  void SetLineColor(TColor Value) { FLineColor = Value; }
  TColor GetForePaintColor() const { return FForePaintColor; }
  void SetForePaintColor(TColor Value) { FForePaintColor = Value; }
  TColor GetBackPaintColor() const { return FBackPaintColor; }
  void SetBackPaintColor(TColor Value) { FBackPaintColor = Value; }

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;

 private:
  TColor FLineColor = cl3DDkShadow;
  TColor FForePaintColor = cl3DDkShadow;
  TColor FBackPaintColor = clBtnFace;
};

// The picture of the dragged title, painted by the grid's own title painting; one window for the
// program (GetTitleDragWin), owned by the application.
class TDBGridTitleDragWin : public TGridDragFormKv, public IDBGridTitleDragWinKv {
  DECLARE_CLASS(TDBGridTitleDragWin, TGridDragFormKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_SHOWINGCHANGED, TMessage, CMShowingChanged)
  END_MESSAGE_MAP

 public:
  explicit TDBGridTitleDragWin(TComponent* AOwner);
  ~TDBGridTitleDragWin() override;

  static TDBGridTitleDragWin* GetTitleDragWin();

  using TGridDragFormKv::StartShow;
  // Remembers the title and the arrow, then shows at Pos (screen) with that size.
  void StartShow(TColumnTitleKv* DrawObject, const TPoint& Pos, Integer AWidth, Integer AHeight,
                 Integer AMovePointPos, Integer AMoveSize);
  // Grows from SourceBounds to the target while fading in, for the grid style's start time;
  // blocks while it runs.
  void StartShowAnimated(TColumnTitleKv* ADrawObject, const TRect& ASourceBounds, const TPoint& APos,
                         Integer AWidth, Integer AHeight, Integer AMovePointPos, Integer AMoveSize) override;
  using TGridDragFormKv::SetBounds;
  // Moves and sizes the window and the arrow; repaints when the window moved.
  void SetBounds(Integer X, Integer Y, Integer AWidth, Integer AHeight, Integer AMovePointPos,
                 Integer AMoveSize) override;
  // Slides to TargetBounds while fading out, for the grid style's finish time, then hides with
  // the opacity back at 255; blocks while it runs.
  void HideAnimated(const TRect& ATargetBounds) override;

  TDBGridMovePointKv* GetMovePoint() const { return FMovePoint; }
  TColumnTitleKv* GetDrawObject() const { return FDrawObject; }
  Integer GetMovePointPos() const { return FMovePointPos; }
  Integer GetMovePointSize() const { return FMovePointSize; }

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void CMShowingChanged(TMessage& Message);

  TColumnTitleKv* FDrawObject = nullptr;  // not owned
  TDBGridMovePointKv* FMovePoint = nullptr;  // owned as a component
  Integer FMovePointPos = 5;
  Integer FMovePointSize = 4;

 private:
  // The dragged title's column and grid, when both still exist.
  bool ResolveDrawObject(TColumnKv*& Column, TCustomDBGridKv*& Grid);
  void RememberDrawObject(TColumnTitleKv* DrawObject);
  void PlaceMovePoint();
  // The grid's style's animation time, start or finish.
  Cardinal AnimationTime(bool Start);
  TComponentRef<TComponent> FDrawGrid;  // the grid of FDrawObject
};
