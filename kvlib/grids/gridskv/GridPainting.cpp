// The grid's painting: the paint message with its off-screen buffer, the areas in their order
// with their clips, cell lines and who owns the corner pixel, the contra boundary lines, the empty
// space beside and below the cells, the placeholder cells, the themed selection, the resolved
// colours and the right-to-left mirroring helpers.
//
// Every area starts at its first visible cell and stops at its far edge, so a paint costs the
// same at a million rows as at a thousand.

#include <algorithm>

#include "framework/SysUtils.h"
#include "framework/Themes.h"
#include "framework/controls/PaintBuffer.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/gridskv/CustomGrid.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// Takes a paint message through an optional off-screen buffer to Paint, which draws the fixed,
// rolling and contra cells, the lines between them and the space they leave over. WMPaint runs
// twice for a buffered paint: the outer call prepares a memory DC and sends the message again with
// it, and the inner call goes on to the inherited handling. Paint refreshes the axes and colours
// before it uses them, then walks each area through DrawAreaCells, PaintCell, DrawCellBorders and
// DrawCell. The helpers share the canvas, its clip and FCanvasRightToLeftReflected, so clips and
// mirroring have to be undone in the reverse order.
bool GridsKvDebugPaint = false;

namespace {

const TColor GridPaintingPaleGreen = TColor(0xC0DCC0);  // red 192, green 220, blue 192

// The clip narrowed to R until the scope ends.
class TGridPaintingClip {
 public:
  // The old clip is saved while the new one is set, and the destructor puts it back. The guards in
  // Paint therefore sit in their own braces or at the end of a block: a guard's clip lasts until
  // its scope closes, and one that lived longer would cut off the next area. Copying is deleted
  // because two copies would restore the same region twice.
  TGridPaintingClip(TCanvas* Canvas, const TRect& R) : FCanvas(Canvas), FOld(SetClipRectKv(Canvas, R)) {}
  ~TGridPaintingClip() { RestoreClipRgnKv(FCanvas, FOld); }
  TGridPaintingClip(const TGridPaintingClip&) = delete;
  TGridPaintingClip& operator=(const TGridPaintingClip&) = delete;

 private:
  TCanvas* FCanvas;
  HRGN FOld;
};

// Cell edges far outside the window are kept just beyond GDI's reach instead of overflowing.
Integer GridPaintingNarrow(Int64 Value) { return Integer(std::clamp<Int64>(Value, -(Int64(1) << 26), Int64(1) << 26)); }

// Each edge is clamped on its own after the 64-bit sums are done. A cell from 3,000,000,000 to
// 3,000,000,100 gets 67,108,864 for both edges and so becomes an empty rectangle, where a plain
// cast to Integer would wrap to a wrong position.
TRect GridPaintingRect(Int64 Left, Int64 Top, Int64 Right, Int64 Bottom) {
  return TRect(GridPaintingNarrow(Left), GridPaintingNarrow(Top), GridPaintingNarrow(Right), GridPaintingNarrow(Bottom));
}

// The buffer's clip: the region the paint DC may draw in (a row and the footers far below it
// are two strips, not the box around both), else the box; the cells outside are then skipped.
void ClipToPaintRegion(HDC PaintDC, HDC MemDC, const RECT& Area) {
  // GetRandomRgn needs an existing region to fill, so an empty one is made first. It stays owned
  // here: SelectClipRgn works on a copy, so the handle is deleted at the end on both paths.
  HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
  POINT Org{};
  // GetRandomRgn returns 1 when it has filled the region, 0 when there is none and -1 on an error.
  // A DC with a right-to-left layout, or any failed call, falls back to the plain box, which is
  // larger but still correct.
  if (Rgn && !(GetLayout(PaintDC) & LAYOUT_RTL) && GetRandomRgn(PaintDC, Rgn, SYSRGN) == 1 &&
      GetDCOrgEx(PaintDC, &Org)) {
    // The system region is in screen pixels; the buffer's device pixels start at the area.
    OffsetRgn(Rgn, -Org.x - Area.left, -Org.y - Area.top);
    // SelectClipRgn takes device pixels, hence the shift above. With the client origin at screen
    // (100, 50) and the area starting at (0, 200), a strip at screen row 250 moves to 250 - 50 -
    // 200 = 0, the buffer's first row.
    SelectClipRgn(MemDC, Rgn);
  } else {
    // IntersectClipRect takes logical coordinates, so the area goes in unshifted. That relies on
    // WMPaint having moved the viewport origin before calling this function.
    IntersectClipRect(MemDC, Area.left, Area.top, Area.right, Area.bottom);
  }
  if (Rgn) DeleteObject(Rgn);
}

}  // namespace

// ---- The paint message and the lock ------------------------------------------------------------

void TCustomGridKv::WMPaint(TWMPaint& Message) {
  // A locked grid draws nothing at all. Only a real window paint is remembered for later; a paint
  // into a DC supplied with the message is simply dropped.
  if (PaintLocked()) {
    // The region is kept and validated, so that a message loop running under the lock is not
    // flooded with paint messages; the lock's end invalidates it again.
    if (!Message.DC && HandleAllocated()) {
      HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
      // The update region must be read before BeginPaint below, which validates the window and
      // leaves nothing to read.
      if (GetUpdateRgn(FHandle, Rgn, FALSE) != ERROR) {
        if (!FLockedPaintRgn.Rgn) {
          // The first region kept under a lock is handed over to the field, and the local is
          // cleared so that the DeleteObject below leaves it alone. Later regions are merged into
          // the kept one and then deleted.
          FLockedPaintRgn.Rgn = Rgn;
          Rgn = nullptr;
        } else {
          CombineRgn(FLockedPaintRgn.Rgn, FLockedPaintRgn.Rgn, Rgn, RGN_OR);
        }
      }
      if (Rgn) DeleteObject(Rgn);
      PAINTSTRUCT PS;
      BeginPaint(FHandle, &PS);
      EndPaint(FHandle, &PS);
    }
    return;
  }
  if ((NeedBufferedPaint() || GetDoubleBuffered()) && !GridsKvDebugPaint) FBufferedPaint = true;
  // A DC in the message means that this is the inner call made by Perform below, or a caller
  // drawing into its own DC. Both go to the inherited handler; without this test the buffered path
  // would call itself without end.
  if (!FBufferedPaint || Message.DC) {
    inherited::Dispatch(&Message);
    return;
  }
  PAINTSTRUCT PS;
  HDC DC = BeginPaint(FHandle, &PS);
  // EndPaint has to follow BeginPaint on each way out, including the early returns for an empty
  // area or a missing buffer DC. The buffer is declared after this guard, so it is destroyed
  // before the window DC is released.
  TGridFinallyKv Release([&] { EndPaint(FHandle, &PS); });
  const RECT Area = PS.rcPaint;
  const Integer W = Area.right - Area.left, H = Area.bottom - Area.top;
  if (W <= 0 || H <= 0) return;
  // Only the area to repaint is buffered: a row repainted after a post costs a row's bitmap.
  TPaintBuffer Buffer(DC, W, H, &FPaintBufferStore);
  HDC MemDC = Buffer.GetDC();
  if (!MemDC) return;
  const Integer Saved = SaveDC(MemDC);
  // The drawing code keeps using client coordinates while the bitmap holds just the area. For an
  // area from (0, 200) to (300, 220) the bitmap is 300 by 20, and client row 205 lands on bitmap
  // row 5.
  SetViewportOrgEx(MemDC, -Area.left, -Area.top, nullptr);
  ClipToPaintRegion(DC, MemDC, Area);
  Perform(WM_ERASEBKGND, WPARAM(MemDC), LPARAM(MemDC));
  Perform(WM_PAINT, WPARAM(MemDC), 0);
  // Restoring comes before the copy because BitBlt reads its source position through the memory
  // DC's origin. With the shifted origin still set, source point (0, 0) would no longer be the
  // bitmap's first pixel.
  RestoreDC(MemDC, Saved);
  BitBlt(DC, Area.left, Area.top, W, H, MemDC, 0, 0, SRCCOPY);
}

void TCustomGridKv::UnlockPaint() {
  // Locks are counted, so nothing is repainted until the last one is released. An unlock without a
  // lock is ignored, which keeps the count from going below zero.
  if (FLockPaint == 0) return;
  if (--FLockPaint > 0) return;
  if (FWholeInvalidDeferred) {
    // The whole grid covers the region kept meanwhile.
    FWholeInvalidDeferred = false;
    if (FLockedPaintRgn.Rgn) {
      DeleteObject(FLockedPaintRgn.Rgn);
      FLockedPaintRgn.Rgn = nullptr;
    }
    Invalidate();
    return;
  }
  if (!FLockedPaintRgn.Rgn) return;
  HRGN Rgn = FLockedPaintRgn.Rgn;
  // The field is emptied before the region is used, so a new lock starts with nothing kept.
  // InvalidateRgn copies the region, so it is still deleted here, also when the window handle is
  // gone.
  FLockedPaintRgn.Rgn = nullptr;
  if (HandleAllocated()) InvalidateRgn(FHandle, Rgn, FALSE);
  DeleteObject(Rgn);
}

// ---- Paint --------------------------------------------------------------------------------------

void TCustomGridKv::Paint() {
  if (PaintLocked()) return;
  TCanvas* Canvas = GetCanvas();
  TRect Client = GetClientRect();
  bool RTL = UseRightToLeftAlignment();
  // The client size is set as the viewport extent here, and ReflectCanvas later reads it back to
  // switch the mirroring off or on again.
  if (RTL) SetCanvasReflection(Canvas, true, Client.Height(), Client.Width());
  // The guard reads RTL by reference when the scope ends. On the normal path Paint undoes the
  // mirroring itself and sets RTL to false, so the guard acts only if the function is left
  // earlier.
  TGridFinallyKv Unreflect([&] {
    if (RTL) ReflectCanvas(Canvas, false);
  });
  if (GridsKvDebugPaint) {
    Canvas->GetBrush()->SetColor(GridPaintingPaleGreen);
    Canvas->FillRect(Client);
  }
  // The axes are brought up to date before any of their positions are read below, and the colours
  // before the first fill. FillEmptyArea paints with FInternalColor, which UpdateInternalColors
  // sets.
  CheckUpdateAxes();
  UpdateInternalColors();
  if (IsBackgroundShowing()) GetBackgroundData()->PaintBackgroundData(Canvas);
  PaintOutBoundaries();

  TGridAxisDataKv* H = FHorzAxis.get();
  TGridAxisDataKv* V = FVertAxis.get();
  const Integer FixedCols = GetFixedColCount(), FixedRows = GetFixedRowCount();
  const Integer Cols = GetColCount(), Rows = GetRowCount();
  const Integer FullCols = GetFullColCount(), FullRows = GetFullRowCount();
  // The axis counts its first visible cell from the first rolling one, so the fixed count is
  // added: 2 fixed columns and a start of 100 give column 102.
  const Integer FirstCol = FixedCols + H->GetRolStartVisCel(), FirstRow = FixedRows + V->GetRolStartVisCel();
  // A partly scrolled cell starts before the fixed boundary. With the boundary at 40 and 15 pixels
  // scrolled away, FirstX is 25, and the clips below keep those 15 pixels off the fixed cells.
  const Int64 FirstX = Int64(H->GetFixedBoundary()) - H->GetRolStartVisCelOfst();
  const Int64 FirstY = Int64(V->GetFixedBoundary()) - V->GetRolStartVisCelOfst();
  const Integer HSta = H->GetGridClientStart(), VSta = V->GetGridClientStart();
  const Integer HFix = H->GetFixedBoundary(), VFix = V->GetFixedBoundary();
  const Integer HCon = H->GetContraStart(), VCon = V->GetContraStart();
  const Integer HSto = H->GetGridClientStop(), VSto = V->GetGridClientStop();
  const TGridDrawState Fixed{gdFixed};

  // Fixed corner, then the fixed rows, the fixed columns and the data cells, each in its clip.
  DrawAreaCells(0, 0, HSta, VSta, HFix, VFix, FixedCols, FixedRows, Fixed);
  {
    TGridPaintingClip Clip(Canvas, TRect(HFix, 0, HCon, VCon));
    DrawAreaCells(FirstCol, 0, FirstX, VSta, HCon, VFix, Cols, FixedRows, Fixed);
  }
  {
    TGridPaintingClip Clip(Canvas, TRect(0, VFix, HCon, VCon));
    DrawAreaCells(0, FirstRow, HSta, FirstY, HFix, VCon, FixedCols, Rows, Fixed);
  }
  {
    TGridPaintingClip Clip(Canvas, TRect(HFix, VFix, HCon, VCon));
    DrawAreaCells(FirstCol, FirstRow, FirstX, FirstY, HCon, VCon, Cols, Rows, TGridDrawState());
  }

  const bool HasContraCols = GetContraColCount() > 0, HasContraRows = GetContraRowCount() > 0;
  const bool VLine = FOptions.Contains(goContraVertBoundaryLineKv);
  const bool HLine = FOptions.Contains(goContraHorzBoundaryLineKv);
  // Contra cells begin after the boundary line when there is one. With HCon at 500 and a line
  // width of 1, the line is at 500 and the cells start at 501.
  const Integer X0 = HCon + (VLine ? FGridLineWidth : 0), Y0 = VCon + (HLine ? FGridLineWidth : 0);
  if (HasContraCols) {
    if (VLine) DrawAreaLines(true, HCon, Cols, 0, VSta, VFix);
    DrawAreaCells(Cols, 0, X0, VSta, HSto, VFix, FullCols, FixedRows, Fixed);
    // The clip starts only now because the fixed rows' part above lies outside it. It then holds
    // to the end of the block, for both the line and the cells, whose first row may start above
    // VFix.
    TGridPaintingClip Clip(Canvas, TRect(HCon, VFix, HSto, VCon));
    if (VLine) DrawAreaLines(true, HCon, Cols, FirstRow, FirstY, VCon);
    DrawAreaCells(Cols, FirstRow, X0, FirstY, HSto, VCon, FullCols, Rows, Fixed);
  }
  if (HasContraRows) {
    if (HLine) DrawAreaLines(false, VCon, Rows, 0, HSta, HFix);
    DrawAreaCells(0, Rows, HSta, Y0, HFix, VSto, FixedCols, FullRows, Fixed);
    TGridPaintingClip Clip(Canvas, TRect(HFix, VCon, HCon, VSto));
    if (HLine) DrawAreaLines(false, VCon, Rows, FirstCol, FirstX, HCon);
    DrawAreaCells(FirstCol, Rows, FirstX, Y0, HCon, VSto, Cols, FullRows, Fixed);
  }
  if (HasContraCols && HasContraRows) {
    if (VLine) DrawAreaLines(true, HCon, Cols, Rows, Y0, VSto);
    if (HLine) DrawAreaLines(false, VCon, Rows, Cols, X0, HSto);
    // The two boundary lines start at Y0 and X0 here, so neither covers the pixel where they
    // cross. It is drawn on its own, in the colour of the left line of the first contra cell.
    if (VLine && HLine) {
      bool Visible = false, OwnsCorner = false;
      TColor Color = clNone;
      GetCellLineParams(Cols, Rows, cbtLeftKv, Visible, Color, OwnsCorner);
      if (Visible) {
        Canvas->GetPen()->SetColor(GetStyledSystemColor(Color));
        PolylineRTL(Canvas, {TPoint(HCon, VCon), TPoint(HCon + 1, VCon)});
      }
    }
    DrawAreaCells(Cols, Rows, X0, Y0, HSto, VSto, FullCols, FullRows, Fixed);
  }

  // The empty space right of the rolling columns, row by row.
  const Integer HRolEnd = H->GetRolInClientBoundary(), VRolEnd = V->GetRolInClientBoundary();
  // A column index of -1 tells FillEmptyArea that the strip belongs to a row but to no column;
  // below, a row index of -1 does the same for columns, and both are -1 in the corner that is
  // beyond the last column and the last row.
  if (HRolEnd < HCon) {
    Int64 Y = VSta;
    for (Integer R = 0; R < FixedRows; ++R) {
      Integer Len = GetRowHeights(R);
      FillEmptyArea(-1, R, GridPaintingRect(HRolEnd, Y, HCon, Y + Len));
      Y += Len;
    }
    {
      TGridPaintingClip Clip(Canvas, TRect(HRolEnd, VFix, HCon, VCon));
      Y = FirstY;
      for (Integer R = FirstRow; R < Rows && Y < VCon; ++R) {
        Integer Len = GetRowHeights(R);
        FillEmptyArea(-1, R, GridPaintingRect(HRolEnd, Y, HCon, Y + Len));
        Y += Len;
      }
    }
    if (VRolEnd < VCon) FillEmptyArea(-1, -1, TRect(HRolEnd, VRolEnd, HCon, VCon));
    Y = VCon;
    for (Integer R = Rows; R < FullRows; ++R) {
      // The first contra row's strip also covers the boundary line's thickness. With a line of 1
      // and a height of 20 it runs from VCon to VCon + 21, so the next strip lines up with the
      // next row of cells.
      Integer Len = GetRowHeights(R) + (R == Rows && HLine ? FGridLineWidth : 0);
      FillEmptyArea(-1, R, GridPaintingRect(HRolEnd, Y, HCon, Y + Len));
      Y += Len;
    }
  }
  // And below the rolling rows, column by column.
  if (VRolEnd < VCon) {
    Int64 X = HSta;
    for (Integer C = 0; C < FixedCols; ++C) {
      Integer Len = GetColWidths(C);
      FillEmptyArea(C, -1, GridPaintingRect(X, VRolEnd, X + Len, VCon));
      X += Len;
    }
    {
      // The first rolling column may start left of HFix, so its strip is clipped, as the rolling
      // rows' strips were above. The fixed and contra strips start exactly at their areas and need
      // no clip.
      TGridPaintingClip Clip(Canvas, TRect(HFix, VRolEnd, HCon, VCon));
      X = FirstX;
      for (Integer C = FirstCol; C < Cols && X < HCon; ++C) {
        Integer Len = GetColWidths(C);
        FillEmptyArea(C, -1, GridPaintingRect(X, VRolEnd, X + Len, VCon));
        X += Len;
      }
    }
    X = HCon;
    for (Integer C = Cols; C < FullCols; ++C) {
      Integer Len = GetColWidths(C) + (C == Cols && VLine ? FGridLineWidth : 0);
      FillEmptyArea(C, -1, GridPaintingRect(X, VRolEnd, X + Len, VCon));
      X += Len;
    }
  }
  // The sizing line is drawn on the unmirrored canvas, so the mirroring ends before it. Clearing
  // RTL keeps the guard from doing this a second time.
  if (RTL) {
    ReflectCanvas(Canvas, false);
    RTL = false;
  }
  if (FGridState == gsRowSizingKv || FGridState == gsColSizingKv) PaintSizingLine();
}

void TCustomGridKv::DrawAreaCells(Integer ACol, Integer ARow, Int64 X, Int64 Y, Integer StopX, Integer StopY,
                                  Integer ColLimit, Integer RowLimit, TGridDrawState BaseState) {
  TCanvas* Canvas = GetCanvas();
  HDC DC = Canvas->GetHandle();
  const TGridRect Selection = GetSelection();
  const bool RowSelect = FOptions.Contains(goRowSelectKv);
  // The focus as the grid last heard of it: asking the system costs a round trip per area.
  const bool HasFocus = FFocused;
  // Cells outside the clip's bounds are passed over without asking GDI; a scroll repaints a strip.
  RECT Box{0, 0, 0, 0};
  if (GetClipBox(DC, &Box) == NULLREGION) return;
  // Under the mirrored mapping the box comes back reversed; a pixel of slack covers its rounding.
  if (Box.left > Box.right) std::swap(Box.left, Box.right);
  if (Box.top > Box.bottom) std::swap(Box.top, Box.bottom);
  --Box.left;
  --Box.top;
  ++Box.right;
  ++Box.bottom;
  // The stops shrink to the clip box, so the loops end soon after the strip to repaint. For a box
  // from 200 to 220, widened to 199 and 221, rows of 20 that end at 180 are stepped over, and the
  // loop stops at the row starting at 240.
  StopY = std::min<Integer>(StopY, Box.bottom);
  StopX = std::min<Integer>(StopX, Box.right);
  Int64 CY = Y;
  for (Integer Row = ARow; Row < RowLimit && CY < StopY; ++Row) {
    Integer RowLen = GetRowHeights(Row);
    if (CY + RowLen <= Box.top) {
      CY += RowLen;
      continue;
    }
    Int64 CX = X;
    for (Integer Col = ACol; Col < ColLimit && CX < StopX; ++Col) {
      Integer ColLen = GetColWidths(Col);
      TRect R = GridPaintingRect(CX, CY, CX + ColLen, CY + RowLen);
      CX += ColLen;
      if (ColLen == 0 || R.Right <= Box.left) continue;
      RECT WR{R.Left, R.Top, R.Right, R.Bottom};
      // The box spans all strips of the clip region, so a cell between two strips passes the
      // earlier tests. RectVisible checks the region itself and drops it.
      if (!RectVisible(DC, &WR)) continue;
      TGridDrawState State = BaseState;
      // The current cell counts as selected even if the selection does not contain it. The flags
      // add up, so one cell can be current, focused, hot and row-selected together.
      if (Col == FCurCell.X && Row == FCurCell.Y) {
        State << gdSelected << gdCurrent;
        if (HasFocus) State << gdFocused;
      }
      if (Col == FHotTrackCell.X && Row == FHotTrackCell.Y) State << gdHotTrack;
      if (RowSelect && Row == FCurCell.Y) State << gdRowSelected;
      if (CellInGridRect(Col, Row, Selection)) State << gdSelected;
      PaintCell(Col, Row, R, State);
    }
    CY += RowLen;
  }
}

// For a vertical line, Fixed is its x position and the index runs down the rows; for a horizontal
// one, Fixed is y and the index runs along the columns. The line is drawn piece by piece because
// each cell next to the boundary decides whether its piece shows and in which colour. A hidden
// piece still moves the position on.
void TCustomGridKv::DrawAreaLines(bool Vert, Integer Fixed, Integer BoundaryIndex, Integer Index, Int64 Start,
                                  Integer Stop) {
  TCanvas* Canvas = GetCanvas();
  Integer Limit = Vert ? GetFullRowCount() : GetFullColCount();
  Int64 P = Start;
  for (Integer I = Index; I < Limit && P < Stop; ++I) {
    Integer Len = Vert ? GetRowHeights(I) : GetColWidths(I);
    bool Visible = false, OwnsCorner = false;
    TColor Color = clNone;
    if (Vert)
      GetCellLineParams(BoundaryIndex, I, cbtLeftKv, Visible, Color, OwnsCorner);
    else
      GetCellLineParams(I, BoundaryIndex, cbtTopKv, Visible, Color, OwnsCorner);
    if (Visible && Len > 0) {
      Canvas->GetPen()->SetColor(GetStyledSystemColor(Color));
      if (Vert)
        PolylineRTL(Canvas, {TPoint(Fixed, GridPaintingNarrow(P)), TPoint(Fixed, GridPaintingNarrow(P + Len))});
      else
        PolylineRTL(Canvas, {TPoint(GridPaintingNarrow(P), Fixed), TPoint(GridPaintingNarrow(P + Len), Fixed)});
    }
    P += Len;
  }
}

// ---- Cells ------------------------------------------------------------------------------------

void TCustomGridKv::PaintCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) {
  TRect R = ARect;
  // The borders come first because they take their pixels off R, and DrawCell must not paint over
  // them. A cell of 100 by 20 with both lines leaves 99 by 19 for its content.
  DrawCellBorders(ACol, ARow, R, State, TGridCellBorderTypesKv{cbtBottomKv, cbtRightKv});
  DrawCell(ACol, ARow, R, State);
}

void TCustomGridKv::DrawCellBorders(Integer ACol, Integer ARow, TRect& ARect, TGridDrawState,
                                    TGridCellBorderTypesKv Borders) {
  bool RightVisible = false, RightCorner = false, BottomVisible = false, BottomCorner = false;
  TColor RightColor = clNone, BottomColor = clNone;
  if (Borders.Contains(cbtRightKv)) GetCellLineParams(ACol, ARow, cbtRightKv, RightVisible, RightColor, RightCorner);
  if (Borders.Contains(cbtBottomKv))
    GetCellLineParams(ACol, ARow, cbtBottomKv, BottomVisible, BottomColor, BottomCorner);
  // The corner is contested only when both lines are visible, both claim it and their colours
  // differ. At equal brightness the right line keeps it.
  if (RightVisible && BottomVisible && RightCorner && BottomCorner && RightColor != BottomColor) {
    // The darker line keeps the corner pixel.
    if (ColorLuminance(GetStyledSystemColor(BottomColor)) < ColorLuminance(GetStyledSystemColor(RightColor)))
      RightCorner = false;
    else
      BottomCorner = false;
  }
  TCanvas* Canvas = GetCanvas();
  if (RightVisible) {
    Canvas->GetPen()->SetColor(GetStyledSystemColor(RightColor));
    // Polyline leaves out its last point. In a cell from 0 to 20, a right line that owns the
    // corner covers rows 0 to 19, and one that does not stops at row 18.
    PolylineRTL(Canvas, {TPoint(ARect.Right - 1, ARect.Top), TPoint(ARect.Right - 1, ARect.Bottom - (RightCorner ? 0 : 1))});
  }
  if (BottomVisible) {
    Canvas->GetPen()->SetColor(GetStyledSystemColor(BottomColor));
    PolylineRTL(Canvas, {TPoint(ARect.Left, ARect.Bottom - 1), TPoint(ARect.Right - (BottomCorner ? 0 : 1), ARect.Bottom - 1)});
  }
  // The rectangle shrinks only after both lines are drawn, since each is placed from the original
  // edges.
  if (RightVisible) --ARect.Right;
  if (BottomVisible) --ARect.Bottom;
}

void TCustomGridKv::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) {
  TCanvas* Canvas = GetCanvas();
  TColor FontColor = clWindowText, BrushColor = clWindow;
  // Frozen cells are part of the fixed count but look like data. With 3 fixed columns, 1 of them
  // frozen, columns 0 and 1 turn green and column 2 keeps the window colour. A selected cell
  // overrides either colour.
  if (ACol < GetFixedColCount() - GetFrozenColCount() || ARow < GetFixedRowCount() - GetFrozenRowCount())
    BrushColor = GridPaintingPaleGreen;
  if (State.Contains(gdSelected)) {
    if (IsActiveControl()) {
      FontColor = clHighlightText;
      BrushColor = clHighlight;
    } else {
      BrushColor = clBtnShadow;
    }
  }
  Canvas->GetFont()->SetColor(GetStyledSystemColor(FontColor));
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(BrushColor));
  Canvas->FillRect(ARect);
  Canvas->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, IntToStr(ACol) + L":" + IntToStr(ARow));
}

// The grid style marks the focused cell, while the list view style also marks the current cell
// without focus. With row selection, both styles take in selected and row-selected cells too.
bool TCustomGridKv::IsThemedSelectionCell(TGridDrawState State) {
  if (!ThemesEnabledKv()) return false;
  TGridSelectionDrawStyleKv S = FSelectionDrawParams->GetActualSelectionStyle();
  if (S == gsdsGridThemedKv && State.Contains(gdFocused)) return true;
  if (S == gsdsListViewThemedKv && (State.Contains(gdFocused) || State.Contains(gdCurrent))) return true;
  return (S == gsdsGridThemedKv || S == gsdsListViewThemedKv) && FOptions.Contains(goRowSelectKv) &&
         (State.Contains(gdSelected) || State.Contains(gdRowSelected));
}

void TCustomGridKv::DrawThemedSelection(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) {
  TGridSelectionDrawStyleKv S = FSelectionDrawParams->GetActualSelectionStyle();
  // The grid's own focus flag is used besides the cell's state, so the list view style can switch
  // to its unfocused look, while the grid style draws nothing without focus.
  bool Focus = FFocused;
  TThemedElementDetails Details;
  if (S == gsdsListViewThemedKv) {
    if ((State.Contains(gdSelected) || State.Contains(gdFocused)) && Focus)
      Details = StyleServices()->GetElementDetails(tlGroupHeaderCloseSelected);
    else if (State.Contains(gdSelected) || State.Contains(gdCurrent))
      Details = StyleServices()->GetElementDetails(tlGroupHeaderCloseSelectedNotFocused);
    else
      return;
  } else if (S == gsdsGridThemedKv) {
    if (!((State.Contains(gdSelected) || State.Contains(gdFocused)) && Focus)) return;
    Details = StyleServices()->GetElementDetails(tgCellSelected);
  } else {
    return;
  }
  HDC DC = GetCanvas()->GetHandle();
  if (!FOptions.Contains(goRowSelectKv)) {
    StyleServices()->DrawElement(DC, Details, ARect);
    return;
  }
  // One continuous band across the row: each cell draws a piece of a wider element.
  TRect Band = ARect, Clip = ARect;
  // The element's own left and right ends are pushed 10 pixels outside the clip, so neighbouring
  // cells join without a seam. A middle cell from 100 to 200 draws an element from 90 to 210 and
  // shows 100 to 200 of it. The first data column keeps its left end and the last column its right
  // end.
  if (ACol > GetFixedColCount()) Band.Left -= 10;
  if (ACol < GetFullColCount() - 1) Band.Right += 10;
  // The clip reaches one pixel further where the cell has a right line, so the line does not cut
  // the band.
  if (IsCellLineVisible(ACol, ARow, cbtRightKv)) ++Clip.Right;
  StyleServices()->DrawElement(DC, Details, Band, &Clip);
}

// ---- Empty space and out-boundary strips --------------------------------------------------------

void TCustomGridKv::FillEmptyArea(Integer, Integer, const TRect& ARect) {
  GetCanvas()->GetBrush()->SetColor(FInternalColor);
  GetCanvas()->FillRect(ARect);
}

void TCustomGridKv::PaintOutBoundaries() {
  TRect R;
  // R is reused for each side, and a side without a strip is skipped when GetOutBoundaryRect
  // returns false.
  if (FOutBoundaryData->GetOutBoundaryRect(R, cbtTopKv)) PaintOutBoundaryTop(R);
  if (FOutBoundaryData->GetOutBoundaryRect(R, cbtLeftKv)) PaintOutBoundaryLeft(R);
  if (FOutBoundaryData->GetOutBoundaryRect(R, cbtBottomKv)) PaintOutBoundaryBottom(R);
  if (FOutBoundaryData->GetOutBoundaryRect(R, cbtRightKv)) PaintOutBoundaryRight(R);
}

namespace {

void GridPaintingFixedStrip(TCanvas* Canvas, TColor Color, const TRect& ARect) {
  Canvas->GetBrush()->SetColor(Color);
  Canvas->FillRect(ARect);
}

}  // namespace

void TCustomGridKv::PaintOutBoundaryTop(const TRect& ARect) { GridPaintingFixedStrip(GetCanvas(), FFixedColor, ARect); }
void TCustomGridKv::PaintOutBoundaryLeft(const TRect& ARect) { GridPaintingFixedStrip(GetCanvas(), FFixedColor, ARect); }
void TCustomGridKv::PaintOutBoundaryBottom(const TRect& ARect) {
  GridPaintingFixedStrip(GetCanvas(), FFixedColor, ARect);
}
void TCustomGridKv::PaintOutBoundaryRight(const TRect& ARect) {
  GridPaintingFixedStrip(GetCanvas(), FFixedColor, ARect);
}

// ---- Colours ----------------------------------------------------------------------------------

void TCustomGridKv::UpdateInternalColors() {
  // Plain colours are set first, so each field has a value even when no style is active or the
  // style lacks that colour. Take replaces a field only when the style gives a colour other than
  // clNone.
  FInternalColor = GetStyledSystemColor(GetColor());
  FInternalFontColor = GetStyledSystemColor(GetFont()->GetColor());
  FInternalFixedColor = GetStyledSystemColor(FFixedColor);
  FInternalFixedFontColor = FInternalFontColor;
  if (!IsCustomStyleActiveKv()) return;
  // The style's own cell colours, where it has them.
  auto Take = [](TThemedGrid Element, TElementColor Which, TColor& Target) {
    TColor C = clNone;
    if (StyleServices()->GetElementColor(StyleServices()->GetElementDetails(Element), Which, C) && C != clNone)
      Target = C;
  };
  Take(tgCellNormal, ecFillColor, FInternalColor);
  Take(tgCellNormal, ecTextColor, FInternalFontColor);
  Take(tgClassicFixedCellNormal, ecFillColor, FInternalFixedColor);
  Take(tgClassicFixedCellNormal, ecTextColor, FInternalFixedFontColor);
}

bool TCustomGridKv::NeedBufferedPaint() { return ThemesEnabledKv(); }

// ---- Right to left ----------------------------------------------------------------------------

void TCustomGridKv::ReflectCanvas(TCanvas* Canvas, bool Reflect) {
  SIZE Extent{0, 0};
  GetViewportExtEx(Canvas->GetHandle(), &Extent);
  SetCanvasReflection(Canvas, Reflect, Extent.cy, Extent.cx);
}

// The window extent is negative when mirrored, with the origin at the right edge. At a width of
// 300, x = 0 maps to 300 and x = 10 to 290. The mapping mode has to be set first, because the
// extents are ignored in the default mode. The viewport origin is left alone, so the paint
// buffer's offset stays in force.
void TCustomGridKv::SetCanvasReflection(TCanvas* Canvas, bool Reflect, Integer Height, Integer Width) {
  HDC DC = Canvas->GetHandle();
  SetMapMode(DC, MM_ANISOTROPIC);
  SetWindowOrgEx(DC, Reflect ? Width : 0, 0, nullptr);
  SetViewportExtEx(DC, Width, Height, nullptr);
  SetWindowExtEx(DC, Reflect ? -Width : Width, Height, nullptr);
  FCanvasRightToLeftReflected = Reflect;
}

// Converts a mirrored rectangle to plain coordinates and switches the mirroring off: at a width of
// 300, 10 to 50 becomes 250 to 290. After a true result the caller has to call ReflectOwnCanvas
// before it draws mirrored again; after false nothing has changed.
bool TCustomGridKv::CanvasReflectRect(TRect& ARect) {
  if (!FCanvasRightToLeftReflected) return false;
  Integer W = GetClientWidth();
  ARect = TRect(W - ARect.Right, ARect.Top, W - ARect.Left, ARect.Bottom);
  ReflectCanvas(GetCanvas(), false);
  return true;
}

void TCustomGridKv::ReflectOwnCanvas() { ReflectCanvas(GetCanvas(), true); }

void TCustomGridKv::PolylineRTL(TCanvas* Canvas, const std::vector<TPoint>& Points) {
  if (!UseRightToLeftAlignment()) {
    Canvas->Polyline(Points);
    return;
  }
  // A mirrored pixel column lands one pixel left of its rectangle's edge.
  std::vector<TPoint> Moved = Points;
  // At a width of 300, a fill from 10 to 11 covers device column 289, while a line at x = 10 lands
  // on 290. Drawing it at 11 brings it to 289, in line with the fills. This is right only while
  // the canvas is mirrored, though the test above looks at the alignment setting.
  for (TPoint& P : Moved) ++P.X;
  Canvas->Polyline(Moved);
}

void TCustomGridKv::FillRectRTL(TCanvas* Canvas, const TRect& ARect, TColor Color1, TColor Color2) {
  TRect R = ARect;
  // Only a rectangle one pixel wide is moved, so 10 to 11 becomes 11 to 12; wider ones are filled
  // as given.
  if (UseRightToLeftAlignment() && R.Width() == 1) {
    ++R.Left;
    ++R.Right;
  }
  FillGradientRect(Canvas, R, Color1, Color2);
}

void TCustomGridKv::FillLineRect(TCustomControl* Control, const TPoint& P1, const TPoint& P2, Integer LineWidth) {
  TCanvas* Canvas = Control->GetCanvas();
  TRect R;
  // The thickness grows right from a vertical line and down from a horizontal one, and the ends
  // may come in either order. From (10, 50) to (10, 20) with a width of 2, the fill is 10 to 12
  // across and 20 to 50 down. Points with different X are treated as horizontal at P1.Y. Two equal
  // points draw nothing.
  if (P1.X == P2.X) {
    if (P1.Y == P2.Y) return;
    R = TRect(P1.X, std::min(P1.Y, P2.Y), P1.X + LineWidth, std::max(P1.Y, P2.Y));
  } else {
    R = TRect(std::min(P1.X, P2.X), P1.Y, std::max(P1.X, P2.X), P1.Y + LineWidth);
  }
  // The line takes the pen's colour but is filled with the brush, so the brush colour is saved and
  // put back for the caller.
  TColor SavedBrush = Canvas->GetBrush()->GetColor();
  Canvas->GetBrush()->SetColor(Canvas->GetPen()->GetColor());
  Canvas->FillRect(R);
  Canvas->GetBrush()->SetColor(SavedBrush);
}
