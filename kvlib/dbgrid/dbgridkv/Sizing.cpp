// The data grid's sizing zones and sizing lines, and the small overrides beside them.

#include "kvlib/dbgrid/dbgridkv/Sizing.h"

#include "framework/Graphics.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"

// Finds which column or row border lies under the mouse, so that a drag can resize it. The plain
// functions at the top work on numbers alone. The grid methods gather the geometry for them,
// mirror X for right-to-left layouts and turn a hit into a sizing state with its index, position
// and offset. Title hit tests, hot-track repainting and pixel scrolling follow. The grab zone is 7
// wide around a thin line, so a line of 1 starts 3 before the border; a line over 6 is its own
// zone.
TDBGridKvBorderZone DBGridKvFrozenBorderZone(Integer LineWidth) {
  if (LineWidth > 6) return {0, LineWidth};
  return {(7 - LineWidth) / 2, 7};
}

// Both ends count: with a border at 62 and a line of 1, X from 59 to 66 hits.
bool DBGridKvInFrozenBorderZone(Integer X, Integer Border, Integer LineWidth) {
  const TDBGridKvBorderZone Z = DBGridKvFrozenBorderZone(LineWidth);
  return X >= Border - Z.Before && X <= Border - Z.Before + Z.Width;
}

// Walks the right borders from left to right, and the first zone that holds X wins. With Start 12,
// widths 50 and 60 and a line of 1, the borders are 62 and 123; X = 60 gives FirstCol, Pos 62,
// Offset 2.
TDBGridKvSizingHit DBGridKvFrozenColSizingAt(Integer X, const TDBGridKvFrozenSizingGeometry& G) {
  TDBGridKvSizingHit R;
  Integer Remembered = -1;
  Integer Sum = G.Start;
  for (size_t I = 0; I < G.Widths.size(); ++I) {
    const Integer Col = G.FirstCol + Integer(I);
    Sum += G.Widths[I];
    if (G.Widths[I] > 0) {
      // The break leaves Sum at this column's real border, past the visible end, which the test
      // after the loop relies on.
      if (Sum > G.VisibleEnd) {
        Remembered = Col;
        break;
      }
      if (DBGridKvInFrozenBorderZone(X, Sum, G.LineWidth)) {
        R.Hit = true;
        R.Index = Col;
        R.Pos = Sum;
        R.Offset = Sum - X;
        return R;
      }
    }
    // A column of zero width offers no border but still takes up its line, so later borders stay
    // in place.
    Sum += G.LineWidth;
  }
  // The frozen columns run past the client's end: its edge sizes the column cut there.
  const Integer E = DBGridKvFrozenBorderZone(G.LineWidth).Before;
  if (Remembered >= 0 && G.VisibleEnd == G.ClientWidth && G.VisibleEnd < Sum && X >= G.ClientWidth - E &&
      X <= G.ClientWidth) {
    R.Hit = true;
    R.Index = Remembered;
    R.Pos = G.ClientWidth;
    R.Offset = G.ClientWidth - X;
  }
  return R;
}

bool DBGridKvRowSizingStands(Integer X, Integer IndicatorEnd, bool RowPanel) {
  return !RowPanel && X >= 0 && X < IndicatorEnd;
}

// ---- The grid ---------------------------------------------------------------------------------------

Integer TCustomDBGridKv::IndicatorColumnsEnd() {
  Integer End = 0;
  for (Integer I = 0; I < FIndicatorOffset && I < GetColCount(); ++I) End += GetColWidths(I);
  return End;
}

void TCustomDBGridKv::CalcSizingState(Integer X, Integer Y, TGridStateKv& State, Integer& Index, Integer& SizingPos,
                                      Integer& SizingOfs) {
  const bool RowPanel = FGridRowPanel->GetActive();
  const TGridOptionsKv Options = GetSizingOptions();
  TGridAxisDataKv* H = GetHorzAxis();
  TGridAxisDataKv* V = GetVertAxis();
  // PX serves only the tests made here; the calls below get the unmirrored X.
  const Integer PX = UseRightToLeftAlignment() ? H->RightToLeftReflect(X) : X;
  if (RowPanel && (Options.Contains(goRowSizingKv) || Options.Contains(goColSizingKv)) &&
      PX > H->GetFixedBoundary() - H->GetFrozenLen() && Y < V->GetFixedBoundary() - V->GetFrozenLen()) {
    CalcRowPanelSizingState(X, Y, State, Index, SizingPos, SizingOfs);
    return;
  }
  TCustomDBAxisGridKv::CalcSizingState(X, Y, State, Index, SizingPos, SizingOfs);
  // Row sizing found by the inherited calculation stands only over the indicator columns, and
  // never with the row panel active.
  if (State == gsRowSizingKv && !DBGridKvRowSizingStands(PX, IndicatorColumnsEnd(), RowPanel)) {
    State = gsNormalKv;
    Index = -1;
  }
}

// SizingPos and SizingOfs are written only on a hit, so callers must check State first. In a
// right-to-left grid SizingPos is a mirrored coordinate.
void TCustomDBGridKv::CalcFrozenColSizingState(Integer X, Integer Y, Integer& SizingOfs, Integer& SizingPos,
                                               Integer& Index, TDBGridKvState& State) {
  State = dgsNormal;
  Index = -1;
  if (!GetSizingOptions().Contains(goColSizingKv)) return;
  CheckUpdateAxes();
  TGridAxisDataKv* H = GetHorzAxis();
  TGridAxisDataKv* V = GetVertAxis();
  if (UseRightToLeftAlignment()) X = H->RightToLeftReflect(X);
  Integer Above = V->GetGridClientStart();
  for (Integer R = 0; R < GetTopDataOffset() && R < GetRowCount(); ++R) Above += GetRowHeights(R);
  // Only the rows above the data can start a column sizing.
  if (Y >= Above) return;
  TDBGridKvFrozenSizingGeometry G;
  G.Start = IndicatorColumnsEnd();
  G.FirstCol = FIndicatorOffset;
  G.LineWidth = GetVertLineWidth();
  // Widths go in without their lines because the walk adds LineWidth itself. Entry 0 is column
  // FIndicatorOffset, matching FirstCol.
  for (Integer C = FIndicatorOffset; C < GetFixedColCount(); ++C) G.Widths.push_back(GetColWidthWithoutLine(C));
  G.VisibleEnd = H->GetRolInClientBoundary();
  G.ClientWidth = GetClientWidth();
  const TDBGridKvSizingHit Hit = DBGridKvFrozenColSizingAt(X, G);
  if (!Hit.Hit) return;
  State = dgsColSizing;
  Index = Hit.Index;
  SizingPos = Hit.Pos;
  SizingOfs = Hit.Offset;
}

bool TCustomDBGridKv::IsSizingHitTest(Integer X, Integer Y) {
  return TCustomDBAxisGridKv::IsSizingHitTest(X, Y) || FrozenColSizingHitTest(X, Y);
}

bool TCustomDBGridKv::FrozenColSizingHitTest(Integer X, Integer Y) {
  // A state already in force counts as a hit wherever the mouse is.
  if (FDBGridKvState != dgsNormal) return true;
  Integer Ofs = 0, Pos = 0, Index = -1;
  TDBGridKvState State = dgsNormal;
  CalcFrozenColSizingState(X, Y, Ofs, Pos, Index, State);
  return State != dgsNormal;
}

// X and Y are the far ends of the line, not the mouse position. Drawing in XOR mode means a second
// call with the same FSizingPos erases the line.
void TCustomDBGridKv::DrawTraceSizingLine(Integer X, Integer Y) {
  TCanvas* C = GetCanvas();
  TPen* Pen = C->GetPen();
  const TColor Color = Pen->GetColor();
  const TPenStyle Style = Pen->GetStyle();
  const TPenMode Mode = Pen->GetMode();
  const Integer Width = Pen->GetWidth();
  Pen->SetStyle(psDot);
  Pen->SetMode(pmXor);
  // Windows draws dotted pens as such only at width 1.
  Pen->SetWidth(1);
  Pen->SetColor(clWhite);
  if (FGridState == gsRowSizingKv) {
    C->MoveTo(0, FSizingPos);
    C->LineTo(X, FSizingPos);
  } else {
    C->MoveTo(FSizingPos, 0);
    C->LineTo(FSizingPos, Y);
  }
  Pen->SetColor(Color);
  Pen->SetStyle(Style);
  Pen->SetMode(Mode);
  Pen->SetWidth(Width);
}

void TCustomDBGridKv::PaintSizingLine() {
  // A traced column follows the mouse itself.
  if (FGridState == gsColSizingKv && FOptionsKv.Contains(dghTraceColSizing)) return;
  TCustomDBAxisGridKv::PaintSizingLine();
}

void TCustomDBGridKv::InvalidateHotTrackCell(TGridHotTrackSpotKv* Spot) {
  TCustomDBAxisGridKv::InvalidateHotTrackCell(Spot);
  if (!FOptions.Contains(dgTitles)) return;
  TGridHotTrackSpotKv* Old = GetOldHotTrackSpot();
  TGridHotTrackSpotKv* New = GetNewHotTrackSpot();
  // Repaints the title only when the hot spot moves between row 0 and another row.
  if (Old && New && (Old->GetRow() == 0) != (New->GetRow() == 0)) InvalidateTitle();
}

TAxisBarKv* TCustomDBGridKv::GetColumnAtTitlePoint(const TPoint& Point) {
  if (GetColumns()->GetState() != csCustomized || !FOptions.Contains(dgTitles)) return nullptr;
  const TGridCoord Cell = MouseCoord(Point.X, Point.Y);
  if (Cell.Y != 0 || Cell.X < FIndicatorOffset) return nullptr;
  if (!FGridRowPanel->GetActive()) return ColumnOfGridCol(Cell.X);
  // The row panel's title cell holds several columns: the one under the point.
  const TPoint Origin = RowPanelOrigin(0);
  // Right to left, the distance is taken from the client's right edge: cell width 300, client
  // width 500, origin 20 and X = 400 give 300 - 80 = 220.
  const TPoint InPanel(UseRightToLeftAlignment() ? FGridMasterCellWidth - (GetClientWidth() - Point.X - Origin.X)
                                                 : Point.X - Origin.X,
                       Point.Y - Origin.Y);
  return GetColumnInRowPanelAtPos(InPanel, true);
}

void TCustomDBGridKv::ScrollByPixels(Integer DX, Integer DY) {
  if (DX != 0) SetLeftPos(GetLeftPos() + DX);
  if (DY != 0) SetTopPos(GetTopPos() + DY);
}
