#pragma once
// In-cell place boxes: the one layout of a data cell's pieces (left cell buttons, the value, the
// always-shown edit buttons, right cell buttons, in-content buttons over the value) that painting,
// hit tests and hints share. A box is a small tree of rectangles in cell coordinates; the boxes
// of the visible cells live in a buffer the grid rebuilds lazily after a scroll or a repaint
// request. Children are pooled: clearing a box keeps them, so repainting an unchanged layout
// makes no new objects.

#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/controls/ControlTypes.h"
#include "kvlib/grids/gridskv/CustomGrid.h"

class TAxisBarKv;
class TAxisColCellParamsKv;
class TCustomDBAxisGridKv;
class TInCellPlaceBoxKv;

// An object placed in a cell that draws itself and takes the mouse: the bar's edit buttons and
// the cell buttons. The grid finds it by casting the box's control.
class IInCellControlKv {
 public:
  virtual ~IInCellControlKv() = default;
  // Whether a press on it shows the in-place editor first.
  virtual bool InCellMouseDownShowsEditor() = 0;
  virtual void InCellCancelPress(TInCellPlaceBoxKv* PlaceBox) = 0;
  virtual void InCellDraw(TCanvas* Canvas, const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                          const TRect& AreaRect, TAxisColCellParamsKv* Params, TInCellPlaceBoxKv* PlaceBox) = 0;
  virtual void InCellMouseDown(const TGridCoord& Cell, const TPoint& InCellPos, TMouseButton Button,
                               TShiftState Shift, TInCellPlaceBoxKv* PlaceBox) = 0;
  virtual void InCellMouseUp(const TGridCoord& Cell, const TPoint& InCellPos, TMouseButton Button,
                             TShiftState Shift, TInCellPlaceBoxKv* PlaceBox) = 0;
  virtual void InCellMouseMove(const TGridCoord& Cell, const TPoint& InCellPos, TShiftState Shift,
                               TInCellPlaceBoxKv* PlaceBox) = 0;
};

class TInCellPlaceBoxKv : public TPersistent {
  DECLARE_CLASS(TInCellPlaceBoxKv, TPersistent)
 public:
  TInCellPlaceBoxKv();
  ~TInCellPlaceBoxKv() override;

  // The next child: a pooled one when there is one, else a new one.
  TInCellPlaceBoxKv* AddChild();
  Integer GetChildCount() const { return FCount; }
  TInCellPlaceBoxKv* GetChildItem(Integer Index) const { return FChildItems[size_t(Index)].get(); }
  // Clears the children in use (theirs first) and keeps them in the pool.
  void ClearChildList();
  // ClearChildList, no control, empty control rectangles; the area rectangle stays.
  void Clear();
  // Frees every pooled child.
  void ResetChildList();
  TObject* GetControl() const { return FControl; }
  void SetControl(TObject* Value) { FControl = Value; }
  const TRect& GetCtrlClientRect() const { return FCtrlClientRect; }
  void SetCtrlClientRect(const TRect& Value) { FCtrlClientRect = Value; }
  const TRect& GetAreaRect() const { return FAreaRect; }
  void SetAreaRect(const TRect& Value) { FAreaRect = Value; }
  // Tells the held object, when it is an in-cell control, to cancel a press in progress.
  void CancelMode();
  // The last child in use whose control rectangle holds the point (right and bottom edges
  // excluded); nil when none does.
  TInCellPlaceBoxKv* GetChildAtPos(Integer X, Integer Y) const;
  // Depth first: each child, then its children.
  TInCellPlaceBoxKv* FindChildBoxByControl(TObject* Control) const;

  // Offset of the rectangles from the cell's top-left corner; descendants of the grid set it.
  TPoint CellMargin;

  // Boxes made so far in the program: a rebuild of an unchanged layout must not add to it.
  static Int64 CreatedCount();

 private:
  Integer FCount = 0;
  std::vector<std::unique_ptr<TInCellPlaceBoxKv>> FChildItems;
  TObject* FControl = nullptr;  // a button of the bar, which outlives the layout
  TRect FControlRect;
  TRect FCtrlClientRect;
  TRect FAreaRect;
};

// The boxes of the visible cells, [buffer column][buffer row]. Along each axis the fixed cells
// keep their index, the visible rolling cells follow, then the trailing (contra) cells.
// A repaint request for a part of the grid refills only the cells of that part, as long as the
// visible cells are the ones the buffer was laid out for.
class TCellPlaceBoxVisibleListKv : public TPersistent {
  DECLARE_CLASS(TCellPlaceBoxVisibleListKv, TPersistent)
 public:
  explicit TCellPlaceBoxVisibleListKv(TCustomDBAxisGridKv* Grid);
  ~TCellPlaceBoxVisibleListKv() override;

  void Invalidate();
  // The cells of the rectangle (grid coordinates) are refilled at the next validation.
  void InvalidateCells(const TGridRect& Cells);
  // False while any box waits to be refilled.
  bool GetBufferValid() const { return FBufferValid && FStaleCells.empty(); }
  void ValidateBuffer();
  // Nil outside the buffer.
  TInCellPlaceBoxKv* GetPlaceBox(Integer BufCol, Integer BufRow) const;
  // -1 for a cell that is not visible.
  void GridToPlaceBoxArrayCoord(Integer ACol, Integer ARow, Integer& BufCol, Integer& BufRow);
  // Grows to at least the given size, never shrinks, and fills every empty slot.
  void SetColRowCount(Integer ColCount, Integer RowCount);
  Integer GetBufferColCount() const { return Integer(FBuffer.size()); }
  Integer GetBufferRowCount() const { return FBuffer.empty() ? 0 : Integer(FBuffer[0].size()); }
  void Clear();
  void Reset();
  void UpdateData();
  TCustomDBAxisGridKv* GetGrid() const { return FGrid; }

 private:
  // The visible cells of both axes as the buffer was laid out for them, and the button heights.
  struct TLayoutKey {
    Integer Spans[10] = {};
    std::vector<Integer> ButtonHeights;
    bool operator==(const TLayoutKey&) const = default;
  };
  TLayoutKey CurrentLayout();
  void RefillStaleCells();

  std::vector<std::vector<std::unique_ptr<TInCellPlaceBoxKv>>> FBuffer;
  bool FBufferValid = false;
  std::vector<TGridRect> FStaleCells;  // parts to refill in a valid buffer; a few at most
  TLayoutKey FLayout;
  TCustomDBAxisGridKv* FGrid;  // the grid owns the list
};
