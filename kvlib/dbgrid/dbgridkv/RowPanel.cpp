// The row panel: every record is one grid row whose columns sit on lines of a master cell. The
// placements, the widths scaled and fitted per line, the painting of title, data and footer rows,
// the hit tests and the scrolling inside the panel.

#include "kvlib/dbgrid/dbgridkv/RowPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "framework/Graphics.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Layout.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowLayout.h"
#include "kvlib/dbgrid/dbgridkv/TreeView.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/grids/gridskv/GridFinally.h"
#include "kvlib/grids/gridskv/InplaceEdit.h"

// ---- The settings object ----------------------------------------------------------------------------

TPersistent* TGridRowPanelKv::GetOwner() { return FGrid; }

// A source that is another row panel hands over its active state through the setter, so the grid
// is laid out again only when the value differs. Any other source goes to the base class.
void TGridRowPanelKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TGridRowPanelKv*>(Source)) {
    SetActive(S->FActive);
    return;
  }
  TPersistent::Assign(Source);
}

// The flag is stored before the grid is touched, because the code reached from SetCol and
// LayoutChanged reads it to choose between panel and plain columns. Without a grid the value is
// just kept.
void TGridRowPanelKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (!FGrid) return;
  // In a panel the whole record is one grid cell, the first one after the indicator, so the
  // current cell must stand there. The test skips a grid that has no column after the indicator.
  if (Value && FGrid->GetIndicatorOffset() < FGrid->GetColCount()) FGrid->SetCol(FGrid->GetIndicatorOffset());
  FGrid->LayoutChanged();
}

PUBLISHED_DEF(TGridRowPanelKv) {
  PROP(Active).Default(false);
  PROP(NavKeysNavigationType).Default(rpntRowToRowKv);
  PROP(TabNavigationType).Default(rpntUpToDownPriorityKv);
}

// ---- The layout arithmetic ------------------------------------------------------------------------

TDBGridKvRowPanelLayout DBGridKvLayoutRowPanel(const std::vector<TDBGridKvRowPanelColumn>& Columns,
                                               const TDBGridKvRowPanelMetrics& M) {
  TDBGridKvRowPanelLayout Out;
  Out.Placements.resize(Columns.size());
  const Integer RowLine = M.RowLines ? M.GridLineWidth : 0;
  const Integer ColLine = M.ColLines ? M.GridLineWidth : 0;
  const Integer Pitch = M.LineHeight + RowLine;
  std::vector<Integer> Edges;  // the right edge of every line
  bool AnyVisible = false;
  for (size_t I = 0; I < Columns.size(); ++I) {
    const TDBGridKvRowPanelColumn& C = Columns[I];
    // A negative line position counts as the first line and a height below one as one line, so the
    // indexes into Edges stay valid.
    const Integer P = std::max(C.LinePos, 0), N = std::max(C.LineHeight, 1);
    if (Edges.size() < size_t(P + N)) Edges.resize(size_t(P + N), 0);
    Integer X = 0;
    // A column over several lines has to clear the longest of them, or it would overlap a
    // neighbour on one line.
    for (Integer L = P; L < P + N; ++L) X = std::max(X, Edges[size_t(L)]);
    TColumnKvInRowPanelPlacement& R = Out.Placements[I];
    R.Left = X;
    R.Top = P * Pitch;
    // A cell of several lines also covers the grid lines between them; only the line below its
    // last one is left out.
    R.Height = N * Pitch - RowLine;
    R.Width = C.Visible ? C.Width : 0;
    R.DataCellLeft = R.Left;
    R.DataCellWidth = R.Width;
    // Whatever starts at the left edge also covers the extra area. With an extra width of 20 and a
    // column width of 100, the title-type cell runs from 0 to 120 and the data cell from 20 to
    // 120. This has to come before the edges are moved, since they include the extra width.
    if (R.Left == 0) {
      R.Width += M.ExtraFirstColumnWidth;
      R.DataCellLeft += M.ExtraFirstColumnWidth;
    }
    // A hidden column takes no room, but it still brings all its lines to the same edge: lines
    // ending at 101 and 61 both end at 101 after a hidden column that spans them.
    for (Integer L = P; L < P + N; ++L) Edges[size_t(L)] = C.Visible ? R.Width + X + ColLine : X;
    if (C.Visible) {
      AnyVisible = true;
      Out.MasterWidth = std::max(Out.MasterWidth, R.Width + R.Left);
      Out.MasterHeight = std::max(Out.MasterHeight, R.Top + R.Height);
    }
  }
  if (!AnyVisible) Out.MasterWidth = 0;
  // Without a visible column the master cell is still one line high, so a row never collapses.
  Out.MasterHeight = std::max(Out.MasterHeight, M.LineHeight);
  return Out;
}

// Scales the edges rather than the widths, so columns that met before still meet and rounding
// errors do not pile up along a line. Lefts must come from the layout the widths belong to. For
// widths 50 and 49 at 0 and 51, a line of 1 and a scale of 3/4, the edges 51 and 101 become 38 and
// 76, which gives widths 37 and 37. A divisor that is not positive leaves the widths alone.
std::vector<Integer> DBGridKvScaleRowPanelWidths(const std::vector<Integer>& Widths, const std::vector<Integer>& Lefts,
                                                 Integer LineWidth, Integer M, Integer D) {
  std::vector<Integer> Out = Widths;
  if (D <= 0) return Out;
  for (size_t I = 0; I < Widths.size() && I < Lefts.size(); ++I) {
    // As a floating-point value it carries both products below out of integer arithmetic, so they
    // neither overflow nor lose their fraction before the rounding.
    const Extended X = Lefts[I];
    Out[I] = DBGridKvRound((Widths[I] + X + LineWidth) * M / D) - DBGridKvRound(M * X / D) - LineWidth;
  }
  return Out;
}

// Shares the grid's width out line by line: the columns that do not fit themselves keep their
// widths, and the others divide the rest in proportion to theirs. A column counts only in the line
// it begins on. With GridWidth 500, a line of 1, a fixed column of 99 and fitting ones of 49 and
// 149, R is 400 and S is 200, so the fitting ones become 98 and 298.
std::vector<Integer> DBGridKvFitRowPanelWidths(const std::vector<TDBGridKvRowPanelColumn>& Columns,
                                               Integer LineWidth, Integer GridWidth) {
  std::vector<Integer> Out;
  Integer LastLine = 0;
  for (const TDBGridKvRowPanelColumn& C : Columns) {
    Out.push_back(C.Width);
    LastLine = std::max(LastLine, std::max(C.LinePos, 0));
  }
  for (Integer J = 0; J <= LastLine; ++J) {
    Integer S = 0, R = GridWidth;
    for (const TDBGridKvRowPanelColumn& C : Columns) {
      if (std::max(C.LinePos, 0) != J) continue;
      if (C.AutoFit)
        S += C.Width + LineWidth;
      else
        R -= C.Width + LineWidth;
    }
    // A line without a fitting column keeps its widths, and the division by S below never meets
    // zero.
    if (S <= 0) continue;
    // Each share is the difference of two rounded running positions: the errors never add up.
    Integer A = 0;
    for (size_t I = 0; I < Columns.size(); ++I) {
      const TDBGridKvRowPanelColumn& C = Columns[I];
      if (std::max(C.LinePos, 0) != J || !C.AutoFit) continue;
      Integer W = DBGridKvRound(Extended(R) * (A + C.Width) / S) - DBGridKvRound(Extended(R) * A / S);
      // A share that rounds to nothing still gets one pixel.
      Out[I] = W == 0 ? 1 : W;
      // The running position adds the old widths, because S was summed from them too.
      A += C.Width;
    }
  }
  return Out;
}

namespace {

// The title-type cell includes the extra area at the left of the first column; the data cell
// starts after it. The two differ only for columns that start at the panel's left edge.
TRect RowPanelRect(const TColumnKvInRowPanelPlacement& P, bool TitleType) {
  return TitleType ? TRect(P.Left, P.Top, P.Left + P.Width, P.Top + P.Height)
                   : TRect(P.DataCellLeft, P.Top, P.DataCellLeft + P.DataCellWidth, P.Top + P.Height);
}

// The right and bottom edges are outside, so a pixel between two touching cells belongs to just
// one of them.
bool Holds(const TRect& R, const TPoint& P) { return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom; }

}  // namespace

// Finds the column by its cell widened by the lines after it, so a click on a grid line counts for
// the cell before that line. The first match in column order wins; -1 means a place that no
// visible column covers.
Integer DBGridKvRowPanelColumnAt(const std::vector<TDBGridKvRowPanelCell>& Cells, const TPoint& P, bool TitleType,
                                 Integer ColLineWidth, Integer RowLineWidth) {
  for (size_t I = 0; I < Cells.size(); ++I) {
    // A hidden column has no width, yet would take the pixel of the lines at its place.
    if (!Cells[I].Visible) continue;
    TRect R = RowPanelRect(Cells[I].P, TitleType);
    R.Right += ColLineWidth;
    R.Bottom += RowLineWidth;
    if (Holds(R, P)) return Integer(I);
  }
  return -1;
}

// Looks for a right or bottom edge within three pixels on either side: a right edge at 100 is
// caught from X 97 to 103. At a corner the column edge wins over the row edge of the same cell.
// Kind and Edge are set to None and 0 when nothing is found.
Integer DBGridKvRowPanelSizingAt(const std::vector<TDBGridKvRowPanelCell>& Cells, Integer X, Integer Y,
                                 bool ColSizing, bool RowSizing, TDBGridKvRowPanelSizingKv& Kind, Integer& Edge) {
  Kind = TDBGridKvRowPanelSizingKv::None;
  Edge = 0;
  for (size_t I = 0; I < Cells.size(); ++I) {
    if (!Cells[I].Visible) continue;
    const TColumnKvInRowPanelPlacement& P = Cells[I].P;
    const Integer Right = P.Left + P.Width, Bottom = P.Top + P.Height;
    if (ColSizing && Y >= P.Top && Y < Bottom && std::abs(X - Right) <= 3) {
      Kind = TDBGridKvRowPanelSizingKv::Col;
      Edge = Right;
      return Integer(I);
    }
    if (RowSizing && X >= P.Left && X < Right && std::abs(Y - Bottom) <= 3) {
      Kind = TDBGridKvRowPanelSizingKv::Row;
      Edge = Bottom;
      return Integer(I);
    }
  }
  return -1;
}

// Returns the old column indexes in their new order: by left edge, then by top.
std::vector<Integer> DBGridKvRowPanelOrder(const std::vector<TDBGridKvRowPanelCell>& Cells) {
  std::vector<Integer> Order(Cells.size());
  std::iota(Order.begin(), Order.end(), 0);
  std::stable_sort(Order.begin(), Order.end(), [&](Integer A, Integer B) {
    const TDBGridKvRowPanelCell &CA = Cells[size_t(A)], &CB = Cells[size_t(B)];
    if (CA.P.Left != CB.P.Left) return CA.P.Left < CB.P.Left;
    if (CA.P.Top != CB.P.Top) return CA.P.Top < CB.P.Top;
    // A hidden column has no width, so the visible one after it is laid out at the same place.
    // Sorting the hidden one first keeps it there; behind the visible one, the next layout would
    // put it further right.
    return !CA.Visible && CB.Visible;
  });
  return Order;
}

// Widens a column over the empty space to its right, up to the nearest visible column that shares
// a line with it or else to the master cell's edge. For a cell at 0 of width 60 with a line of 1,
// a neighbour at 101 gives 101 + 60 - 61 = 100, which leaves pixel 100 for the line. Without a
// neighbour and with a master width of 200 it gives 200.
Integer DBGridKvRowPanelFillWidth(const std::vector<TDBGridKvRowPanelCell>& Cells, Integer Index, Integer Width,
                                  Integer MasterWidth, Integer ColLineWidth) {
  if (Index < 0 || Index >= Integer(Cells.size())) return Width;
  const TColumnKvInRowPanelPlacement& C = Cells[size_t(Index)].P;
  const Integer A = C.Left + C.Width + ColLineWidth;
  Integer E = MasterWidth;
  bool AtColumn = false;
  for (size_t I = 0; I < Cells.size(); ++I) {
    if (Integer(I) == Index || !Cells[I].Visible) continue;
    const TColumnKvInRowPanelPlacement& P = Cells[I].P;
    // Shares a line: the vertical spans overlap.
    if (P.Top >= C.Top + C.Height || C.Top >= P.Top + P.Height) continue;
    // Columns that begin before the end of this cell and its line are passed over, and E shrinks
    // to the closest of the others.
    if (P.Left >= A && P.Left <= E) {
      AtColumn = true;
      E = P.Left;
    }
  }
  // There is no space to take, as when the neighbour follows directly or the column already ends
  // at the master cell's edge.
  if (A >= E) return Width;
  // Up to a neighbour the line stays between the two; up to the master cell's edge the column
  // ends where the widest ones end.
  return E + Width - A + (AtColumn ? 0 : ColLineWidth);
}

// While a column is sized, pulls its right edge onto that of another visible column at most three
// pixels away, on whichever line that one sits. At Left 50 a new width of 98 ends at 148; an edge
// at 150 makes it 100. The first such column in index order wins, not the nearest.
Integer DBGridKvRowPanelSnapWidth(const std::vector<TDBGridKvRowPanelCell>& Cells, Integer Index, Integer NewWidth) {
  if (Index < 0 || Index >= Integer(Cells.size())) return NewWidth;
  const Integer Left = Cells[size_t(Index)].P.Left;
  for (size_t I = 0; I < Cells.size(); ++I) {
    if (Integer(I) == Index || !Cells[I].Visible) continue;
    const Integer Right = Cells[I].P.Left + Cells[I].P.Width;
    if (std::abs(Left + NewWidth - Right) <= 3) return Right - Left;
  }
  return NewWidth;
}

// Turns the column a dragged one is dropped on into the index the dragged one takes. Moving back
// from 4 onto 1 gives 2, just after the target; moving forward from 0 onto 3 gives 3, because
// taking the column out shifts the others down by one. A target of -1 gives 0, the front.
Integer DBGridKvRowPanelMoveIndex(const std::vector<TDBGridKvRowPanelCell>& Cells, Integer From, Integer Target) {
  const Integer Count = Integer(Cells.size());
  if (Target >= 0 && Target < Count) {
    const Integer Limit = Cells[size_t(Target)].P.Left + Cells[size_t(Target)].P.Width;
    // The target becomes the last column that ends no further right than it does, so the moved one
    // also comes after the columns stacked under the target. The target itself meets the
    // condition, so the search never moves it back.
    for (Integer I = Count - 1; I >= 0; --I)
      if (Cells[size_t(I)].P.Left + Cells[size_t(I)].P.Width <= Limit) {
        Target = I;
        break;
      }
  }
  if (Target > From) return Target;
  return Target == Count - 1 ? Target : Target + 1;
}

// ---- The column collection's layout ---------------------------------------------------------------

namespace {

std::vector<TDBGridKvRowPanelColumn> RowPanelColumns(TDBGridColumnsKv* Columns) {
  std::vector<TDBGridKvRowPanelColumn> Out;
  Out.reserve(size_t(Columns->GetCount()));
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* C = Columns->GetColumn(I);
    Out.push_back({C->GetInRowLinePos(), C->GetInRowLineHeight(), C->GetWidth(), C->TAxisBarKv::GetVisible(),
                   C->GetAutoFitColWidth()});
  }
  return Out;
}

}  // namespace

// Works out the placement of each column and the size of the master cell and stores both.
// Painting, hit tests, the editor and scrolling read the stored values and compute nothing
// themselves, so this must run again after a change of widths, line positions, fonts or line
// options.
void TDBGridColumnsKv::RelayoutCellsInRowPanel() {
  TCustomDBGridKv* Grid = GetDBGrid();
  if (!Grid) return;
  TDBGridKvRowPanelMetrics M;
  M.LineHeight = Grid->InRowPanelLineHeight();
  M.GridLineWidth = Grid->GetGridLineWidth();
  M.RowLines = Grid->GetOptions().Contains(dgRowLines);
  M.ColLines = Grid->GetOptions().Contains(dgColLines);
  M.ExtraFirstColumnWidth = Grid->GetExtraFirstColumnWidth();
  TDBGridKvRowPanelLayout L = DBGridKvLayoutRowPanel(RowPanelColumns(this), M);
  for (Integer I = 0; I < GetCount(); ++I) GetColumn(I)->SetRowPlacement(L.Placements[size_t(I)]);
  Grid->FRowPanelLineHeight = M.LineHeight;
  Grid->FGridMasterCellWidth = L.MasterWidth;
  Grid->FGridMasterCellHeight = L.MasterHeight;
}

// Scales all column widths by Multiplier / Divisor. The widths and the lefts are read before any
// column is set, because the scaled edges are correct only when both come from the same layout.
void TDBGridColumnsKv::ScaleWidths(Integer Multiplier, Integer Divisor) {
  TCustomDBGridKv* Grid = GetDBGrid();
  if (!Grid) return;
  std::vector<Integer> Widths, Lefts;
  for (Integer I = 0; I < GetCount(); ++I) {
    Widths.push_back(GetColumn(I)->GetWidth());
    Lefts.push_back(GetColumn(I)->GetRowPlacement().Left);
  }
  std::vector<Integer> Scaled =
      DBGridKvScaleRowPanelWidths(Widths, Lefts, Grid->GetVertLineWidth(), Multiplier, Divisor);
  {
    // The block ends the update before the placements are worked out again, and the guard ends it
    // also when a setter throws.
    BeginUpdate();
    TGridFinallyKv End([this] { EndUpdate(); });
    for (Integer I = 0; I < GetCount(); ++I)
      if (Scaled[size_t(I)] != Widths[size_t(I)]) GetColumn(I)->SetWidth(Scaled[size_t(I)]);
  }
  RelayoutCellsInRowPanel();
}

// Fits the columns to GridWidth. The snapshot taken here feeds the arithmetic and later tells
// which widths really changed, so untouched columns are not set again.
void TDBGridColumnsKv::FixupAutoFitColWidths(Integer GridWidth) {
  TCustomDBGridKv* Grid = GetDBGrid();
  if (!Grid) return;
  std::vector<TDBGridKvRowPanelColumn> Columns = RowPanelColumns(this);
  std::vector<Integer> Fitted = DBGridKvFitRowPanelWidths(Columns, Grid->GetVertLineWidth(), GridWidth);
  {
    BeginUpdate();
    TGridFinallyKv End([this] { EndUpdate(); });
    for (Integer I = 0; I < GetCount(); ++I)
      if (Fitted[size_t(I)] != Columns[size_t(I)].Width) GetColumn(I)->SetWidth(Fitted[size_t(I)]);
  }
  RelayoutCellsInRowPanel();
}

// ---- The grid ---------------------------------------------------------------------------------------

Integer TCustomDBGridKv::InRowPanelLineHeight() {
  // The title font decides the height of a panel line for data as well, which keeps the title and
  // data rows on the same pitch. A text height of 13 gives 17 in a flat grid and 18 otherwise.
  TDBGridKvTextMeasure Measure;
  return Measure.Heights(GetTitleFont()).TextHeight + 4 + (GetFlat() ? 0 : 1);
}

// The cells stand in column order, hidden ones included, so an index that the arithmetic returns
// is a column index as it is.
std::vector<TDBGridKvRowPanelCell> TCustomDBGridKv::RowPanelCells() {
  TDBGridColumnsKv* Columns = GetColumns();
  std::vector<TDBGridKvRowPanelCell> Cells;
  Cells.reserve(size_t(Columns->GetCount()));
  for (Integer I = 0; I < Columns->GetCount(); ++I)
    Cells.push_back({Columns->GetColumn(I)->GetRowPlacement(), Columns->GetColumn(I)->TAxisBarKv::GetVisible()});
  return Cells;
}

// The panel's zero point in client coordinates. It moves left as the grid scrolls: with the fixed
// columns ending at 12 and a left position of 30 it is -18. The cell rectangle supplies only the
// top.
TPoint TCustomDBGridKv::RowPanelOrigin(Integer ARow) {
  TGridAxisDataKv* H = GetHorzAxis();
  const TRect Row = CellRect(FIndicatorOffset, ARow, true);
  return TPoint(H->GetFixedBoundary() - Integer(GetLeftPos()), Row.Top);
}

// Finds the panel column under a client point and, on request, its rectangle in client
// coordinates. The rectangle is written only on a hit and leaves out the grid lines, although a
// point on a line counts as a hit.
TColumnKv* TCustomDBGridKv::RowPanelColumnAtPoint(Integer X, Integer Y, Integer ARow, bool IsTitleTypeCell,
                                                  TRect* ACellRect) {
  const TPoint Origin = RowPanelOrigin(ARow);
  const bool RightToLeft = UseRightToLeftAlignment();
  // GetColumnInRowPanelAtPos mirrors X again in a right-to-left grid, so X is handed over
  // mirrored. With a client width of 400, an origin of 12, a master width of 300 and X at 338, the
  // distance from the right is 50; 250 is passed and turned back into 50.
  const TPoint InPanel(RightToLeft ? FGridMasterCellWidth - (GetClientWidth() - X - Origin.X) : X - Origin.X,
                       Y - Origin.Y);
  TColumnKv* Column = GetColumnInRowPanelAtPos(InPanel, IsTitleTypeCell);
  if (Column && ACellRect) {
    const TColumnKvInRowPanelPlacement& P = Column->GetRowPlacement();
    const Integer Left = Origin.X + (IsTitleTypeCell ? P.Left : P.DataCellLeft);
    const Integer Right = Left + (IsTitleTypeCell ? P.Width : P.DataCellWidth);
    *ACellRect = RightToLeft ? TRect(GetClientWidth() - Right, Origin.Y + P.Top, GetClientWidth() - Left,
                                     Origin.Y + P.Top + P.Height)
                             : TRect(Left, Origin.Y + P.Top, Right, Origin.Y + P.Top + P.Height);
  }
  return Column;
}

void TCustomDBGridKv::SortColumnsByRowPlacement() {
  TDBGridColumnsKv* Columns = GetColumns();
  std::vector<Integer> Order = DBGridKvRowPanelOrder(RowPanelCells());
  // The columns are collected before the first move, because each SetIndex shifts the indexes in
  // Order. Going upwards then works: a column still to be placed stands behind those already in
  // position.
  std::vector<TColumnKv*> Sorted;
  for (Integer I : Order) Sorted.push_back(Columns->GetColumn(I));
  Columns->BeginUpdate();
  TGridFinallyKv End([Columns] { Columns->EndUpdate(); });
  for (size_t I = 0; I < Sorted.size(); ++I)
    if (Sorted[I]->GetIndex() != Integer(I)) Sorted[I]->SetIndex(Integer(I));
}

// Point counts from the panel's origin and is mirrored here for a right-to-left grid. A line width
// counts only when its option is on, as in the layout. Null means that no visible column is there.
TColumnKv* TCustomDBGridKv::GetColumnInRowPanelAtPos(const TPoint& Point, bool IsTitleTypeCell) {
  TPoint P = Point;
  if (UseRightToLeftAlignment()) P.X = FGridMasterCellWidth - P.X;
  const Integer Line = GetGridLineWidth();
  Integer I = DBGridKvRowPanelColumnAt(RowPanelCells(), P, IsTitleTypeCell, FOptions.Contains(dgColLines) ? Line : 0,
                                       FOptions.Contains(dgRowLines) ? Line : 0);
  return I >= 0 ? GetColumns()->GetColumn(I) : nullptr;
}

// Works on title-type cells in panel coordinates and does not mirror the point. With IncludeLines
// the lines belong both to the hit and to the returned rectangle; ACellRect stays as it was when
// null is returned.
TColumnKv* TCustomDBGridKv::GetCellRectInRowPanelAtPos(const TPoint& Point, TRect& ACellRect, bool IncludeLines) {
  const Integer Line = GetGridLineWidth();
  const Integer ColLine = IncludeLines && FOptions.Contains(dgColLines) ? Line : 0;
  const Integer RowLine = IncludeLines && FOptions.Contains(dgRowLines) ? Line : 0;
  std::vector<TDBGridKvRowPanelCell> Cells = RowPanelCells();
  Integer I = DBGridKvRowPanelColumnAt(Cells, Point, true, ColLine, RowLine);
  if (I < 0) return nullptr;
  const TColumnKvInRowPanelPlacement& P = Cells[size_t(I)].P;
  ACellRect = TRect(P.Left, P.Top, P.Left + P.Width + ColLine, P.Top + P.Height + RowLine);
  return GetColumns()->GetColumn(I);
}

// ---- Painting ---------------------------------------------------------------------------------------

namespace {

// Every shown column's cell of a panel row (its title-type or data cell moved to the row's
// origin), with the lines after it in the gap the layout left for them; then Paint(Index, Cell).
template <class TPaint>
void PaintRowPanelCells(TCustomDBGridKv* Grid, const TRect& Row, bool TitleType, TColor LineColor, TPaint&& Paint) {
  TCanvas* Canvas = Grid->GetCanvas();
  const Integer Line = Grid->GetGridLineWidth();
  const bool RowLines = Grid->GetOptions().Contains(dgRowLines), ColLines = Grid->GetOptions().Contains(dgColLines);
  const Integer Shift = Grid->UseRightToLeftAlignment() ? 1 : 0;
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* C = Columns->GetColumn(I);
    if (!C->TAxisBarKv::GetVisible()) continue;
    const TColumnKvInRowPanelPlacement& P = C->GetRowPlacement();
    const Integer Left = TitleType ? P.Left : P.DataCellLeft, Width = TitleType ? P.Width : P.DataCellWidth;
    const TRect Cell(Row.Left + Left, Row.Top + P.Top, Row.Left + Left + Width, Row.Top + P.Top + P.Height);
    // Set anew for each cell, since the Paint callback of the cell before may have left another
    // brush colour.
    Canvas->GetBrush()->SetColor(LineColor);
    // Only a cell that ends above the row's bottom has a gap for a line below it. The line runs on
    // by its own width to the right, so the corner between four cells is filled.
    if (RowLines && Cell.Bottom < Row.Bottom)
      Canvas->FillRect(TRect(Cell.Left, Cell.Bottom, Cell.Right + Line, Cell.Bottom + Line));
    if (ColLines && Cell.Right < Row.Right)
      Canvas->FillRect(TRect(Cell.Right + Shift, Cell.Top, Cell.Right + Shift + Line, Cell.Bottom + Line));
    Paint(I, Cell);
  }
}

// The draw state of a title or data cell of column Index in the panel on grid row ARow.
TGridDrawState RowPanelCellState(TCustomDBGridKv* Grid, TGridDrawState AState, Integer ARow, Integer Index,
                                 bool DataCell, bool Focused, const TGridCoord& HotTrack) {
  // AState describes the one grid cell that holds the whole record, so its selected, focused and
  // hot marks would apply to every column. They are taken off and given back only to the column
  // they belong to.
  TGridDrawState S = AState;
  S >> gdSelected;
  S >> gdFocused;
  S >> gdHotTrack;
  if (DataCell) S >> gdCurrent;
  if (ARow == Grid->GetRow()) {
    const bool Selected = Index == Grid->GetInRowPanelCol();
    if (DataCell && Selected) S << gdCurrent;
    // With whole-row selection each cell of the current row counts as focused, but only the
    // panel's current column is also marked selected.
    if (Focused && (Selected || Grid->GetOptions().Contains(dgRowSelect))) S << gdFocused;
    if (Selected) S << gdSelected;
  }
  if (HotTrack.Y == ARow && HotTrack.X == Grid->GetIndicatorOffset() + Index) S << gdHotTrack;
  return S;
}

}  // namespace

void TCustomDBGridKv::DrawRowPanelTitleRow(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow,
                                           const TRect& ARect, TGridDrawState AState, TCellAreaTypeKv AreaType) {
  TCanvas* Canvas = GetCanvas();
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(GetColumnDefValues()->GetTitle()->GetColor()));
  // The whole row is filled first, because the columns may leave parts of the master cell
  // uncovered.
  Canvas->FillRect(ARect);
  const bool Focused = PaintFocused();
  PaintRowPanelCells(this, ARect, true, GetStyledSystemColor(GetGridLineColors()->GetDarkColor()),
                     [&](Integer I, const TRect& Cell) {
                       DrawTitleCell(ACol, ARow, I, AreaRow, Cell,
                                     RowPanelCellState(this, AState, ARow, I, false, Focused, FHotTrackCell), AreaType);
                     });
}

// Paints a data row of the panel. While the grid reads group nodes, a row that is not a record is
// drawn whole as a group row and ends here; a record row first gets its tree area at the left.
void TCustomDBGridKv::DrawRowPanelDataRow(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow,
                                          const TRect& ARect, TGridDrawState AState, TCellAreaTypeKv AreaType) {
  TRect R = ARect;
  if (ReadsGroupNodes() && AreaRow >= 0 && AreaRow < DataRowCount()) {
    TDBGridKvInstantReadScope Read(this, AreaRow);
    if (TGroupDataTreeNodeKv* Node = InstantReadCurDataNode()) {
      if (!GroupNodeIsRecord(Node)) {
        DrawGroupDataRow(ACol, ARow, ARect, AState, Node, AreaRow, AreaCol);
        return;
      }
      DrawGroupRowTreeArea(ACol, ARow, ARect, AState, Node, AreaRow, AreaCol);
      // Only the background fill moves right, as it would otherwise wipe out the tree area just
      // drawn.
      R.Left += FExtraFirstColumnWidth;
    }
  }
  TCanvas* Canvas = GetCanvas();
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
  Canvas->FillRect(R);
  const TColor Bright = GetStyledSystemColor(GetGridLineColors()->GetBrightColor());
  // Keeps the division below from meeting zero while no panel layout has stored a line height.
  const Integer LineHeight = std::max(FRowPanelLineHeight, 1);
  // The inner lines are paler in a row of several panel lines, except in the current one. With a
  // line height of 17, a master height of 35 gives 2 and the mixed colour, while 17 gives 1 and
  // the full one.
  const TColor LineColor = ARow == GetRow() || FGridMasterCellHeight / LineHeight <= 1
                               ? Bright
                               : MixColorsByPercent(Bright, GetStyledSystemColor(clWindow), 66);
  const bool Focused = PaintFocused();
  // Cells keep the row's own origin also when the group levels took the left part.
  PaintRowPanelCells(this, ARect, false, LineColor, [&](Integer I, const TRect& Cell) {
    PaintDataCell(ACol, ARow, I, AreaRow, Cell, RowPanelCellState(this, AState, ARow, I, true, Focused, FHotTrackCell),
                  AreaType);
  });
}

void TCustomDBGridKv::DrawRowPanelFooterRow(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow,
                                            const TRect& ARect, TGridDrawState AState, TCellAreaTypeKv AreaType) {
  TCanvas* Canvas = GetCanvas();
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
  Canvas->FillRect(ARect);
  // Footers use the title-type cells, so a total in the first column spans the extra area just as
  // its title does.
  PaintRowPanelCells(this, ARect, true, GetStyledSystemColor(GetGridLineColors()->GetBrightColor()),
                     [&](Integer I, const TRect& Cell) { DrawFooterCell(ACol, ARow, AreaType, AState, Cell, AreaRow, I); });
}

// ---- Moving inside a panel --------------------------------------------------------------------------

void TCustomDBGridKv::FocusCell(Integer ACol, Integer ARow, bool MoveAnchor) {
  if (!FGridRowPanel->GetActive()) {
    TCustomDBAxisGridKv::FocusCell(ACol, ARow, MoveAnchor);
    return;
  }
  // The grid cell is the whole master cell, so bringing it into view horizontally would say
  // nothing about the current column. Only the row is shown here; the next step scrolls to the
  // panel column.
  MoveCurrentCell(ACol, ARow, false, true);
  ScrollInRowPanelCellIntoView(FInRowPanelCol);
  InvalidateEditor();
  Click();
}

// Scrolls horizontally by the placement of one panel column, so the placements must be up to date.
// An index out of range or a grid without a window is ignored.
void TCustomDBGridKv::ScrollInRowPanelCellIntoView(Integer ColumnIndex) {
  if (!HandleAllocated() || ColumnIndex < 0 || ColumnIndex >= GetColumns()->GetCount()) return;
  TGridAxisDataKv* H = GetHorzAxis();
  const Integer ClientLen = std::max(H->GetGridClientStop() - H->GetFixedBoundary(), 0);
  Integer V = Integer(GetLeftPos());
  if (UseRightToLeftAlignment()) V = Integer(H->GetRolLen()) - V - ClientLen;
  const TColumnKvInRowPanelPlacement& P = GetColumns()->GetColumn(ColumnIndex)->GetRowPlacement();
  const Integer Right = P.DataCellLeft + P.DataCellWidth;
  if (V + ClientLen < Right) {
    // Brings the right edge and the line after it to the end of the view. In a left-to-right grid
    // at position 0 with 200 pixels to show, a cell from 180 to 260 and a line of 1 give 61.
    Integer T = Right - ClientLen + GetVertLineWidth();
    if (P.DataCellWidth > ClientLen) T = P.DataCellLeft;
    SetLeftPos(GetLeftPos() + (T - V));
  }
  if (P.DataCellLeft < V) SetLeftPos(GetLeftPos() + (P.DataCellLeft - V));
}

// The new index is stored before the editor is invalidated, because UpdateEdit reads it to see
// that the column changed. The old and the new cell lie in the same grid row, so one row repaint
// covers both.
void TCustomDBGridKv::SetInRowPanelCol(Integer Index) {
  if (Index == FInRowPanelCol) return;
  ScrollInRowPanelCellIntoView(Index);
  FInRowPanelCol = Index;
  InvalidateEditor();
  InvalidateRow(GetRow());
}

// ---- The cell editor in the panel ----------------------------------------------------------------------

void TCustomDBGridKv::UpdateEdit() {
  if (!FGridRowPanel || !FGridRowPanel->GetActive()) {
    TCustomDBAxisGridKv::UpdateEdit();
    return;
  }
  if (GetLockEditorCount() > 0 || !CanEditShow()) return;
  bool Load = CreateEditorIfNeeded();
  // All columns of a record share one grid cell, so the cell's coordinates alone cannot show that
  // the editor belongs to another column. The panel column it was loaded for is compared as well.
  if (!Load && (FInplacePanelCol != FInRowPanelCol || FInplacePanelRow != FCurCell.Y)) {
    // Hiding stores the text into the column the editor was loaded for.
    HideEdit();
    Load = true;
  }
  // When the editor already stands in the right column and row, it is only moved, and the text
  // being typed is kept.
  if (Load) {
    FInplacePanelCol = FInRowPanelCol;
    FInplacePanelRow = FCurCell.Y;
    FInplaceCol = FCurCell.X;
    FInplaceRow = FCurCell.Y;
    FInplaceEdit->UpdateContents();
    // A maximum length of -1 is taken to mean that the text cannot be modified.
    FCanEditModify = FInplaceEdit->GetMaxLength() != -1;
    FInplaceEdit->SelectAll();
  }
  if (FInRowPanelCol < 0 || FInRowPanelCol >= GetColumns()->GetCount()) return;
  TColumnKv* Column = GetColumns()->GetColumn(FInRowPanelCol);
  const TColumnKvInRowPanelPlacement& P = Column->GetRowPlacement();
  TRect R(P.DataCellLeft, P.Top, P.DataCellLeft + P.DataCellWidth, P.Top + P.Height);
  R.Left += Column->GetCellEditorLeftMargin();
  R.Right -= Column->GetCellEditorRightMargin();
  // The placement is relative to the panel, so it is moved to where the master cell lies. Right to
  // left it is measured from the cell's right edge: with that edge at 400, 10 to 60 becomes 340 to
  // 390 before the left position is added.
  const TRect Cell = CellRectAbs(FCurCell.X, FCurCell.Y, true);
  if (UseRightToLeftAlignment()) {
    R = TRect(Cell.Right - R.Right, R.Top + Cell.Top, Cell.Right - R.Left, R.Bottom + Cell.Top);
    R.Left += Integer(GetLeftPos());
    R.Right += Integer(GetLeftPos());
  } else {
    R = TRect(R.Left + Cell.Left, R.Top + Cell.Top, R.Right + Cell.Left, R.Bottom + Cell.Top);
  }
  // The first column leaves room for the detail panel's sign.
  const Integer Sign = RowDetailSignWidth();
  if (FRowDetailPanel->GetActive() && Column == DBGridKvFirstVisibleColumn(this) && R.Right - R.Left > Sign) {
    if (UseRightToLeftAlignment())
      R.Right -= Sign;
    else
      R.Left += Sign;
  }
  // Margins and the sign can take more than a narrow column has; the rectangle then becomes empty
  // instead of inverted.
  if (R.Right < R.Left) R.Left = R.Right;
  const Integer FixedBoundary = GetVertAxis()->GetFixedBoundary();
  // A panel row of several lines can be scrolled partly under the fixed rows. The editor's top is
  // then cut at their boundary, so it does not cover the titles; an editor in a fixed row itself
  // is left where it is.
  if (FCurCell.Y >= GetFixedRowCount() && R.Top < FixedBoundary) R.Top = FixedBoundary;
  if (CanEditShow()) FInplaceEdit->Move(R);
}

// Stores the text into the column and row the editor was loaded for, not the current ones.
// SetInRowPanelCol has already changed the current column when the editor is hidden, so using that
// one would write the text into the wrong field.
void TCustomDBGridKv::UpdateText() {
  if (!FGridRowPanel || !FGridRowPanel->GetActive()) {
    TCustomDBAxisGridKv::UpdateText();
    return;
  }
  if (FInplaceEdit && FInplacePanelCol >= 0 && FInplacePanelRow >= 0)
    SetEditText(FInplacePanelCol, FInplacePanelRow, FInplaceEdit->GetText());
}

// ---- Sizing and the small answers ---------------------------------------------------------------------

void TCustomDBGridKv::CalcRowPanelSizingState(Integer X, Integer Y, TGridStateKv& State, Integer& Index,
                                              Integer& SizingPos, Integer& SizingOfs) {
  // Tells whether the mouse is on a sizable edge of a panel title. Only the first grid row after
  // the indicator columns is examined. Without a hit the state is normal, the index is -1 and the
  // two positions keep their old values.
  State = gsNormalKv;
  Index = -1;
  const TGridCoord Cell = MouseCoord(X, Y);
  if (Cell.Y != 0 || Cell.X < FIndicatorOffset) return;
  const bool RightToLeft = UseRightToLeftAlignment();
  const Integer PX = RightToLeft ? GetClientWidth() - X : X;
  const TPoint Origin = RowPanelOrigin(0);
  const TGridOptionsKv Options = GetSizingOptions();
  TDBGridKvRowPanelSizingKv Kind;
  Integer Edge = 0;
  Integer I = DBGridKvRowPanelSizingAt(RowPanelCells(), PX - Origin.X, Y - Origin.Y, Options.Contains(goColSizingKv),
                                       Options.Contains(goRowSizingKv), Kind, Edge);
  if (I < 0) return;
  Index = I;
  if (Kind == TDBGridKvRowPanelSizingKv::Col) {
    State = gsColSizingKv;
    SizingPos = Edge + Origin.X;
    // The offset is the distance from the mouse to the true edge: an edge at 100 with the origin
    // at 12 lies at 112, and with the mouse at 110 the offset is 2. In a right-to-left grid both
    // are measured in mirrored coordinates.
    SizingOfs = SizingPos - PX;
  } else {
    State = gsRowSizingKv;
    SizingPos = Edge + Origin.Y;
    SizingOfs = SizingPos - Y;
  }
}

bool TCustomDBGridKv::PointInRowPanelTitle(Integer X, Integer Y) {
  if (!FGridRowPanel->GetActive()) return false;
  const TGridCoord Cell = MouseCoord(X, Y);
  // This has to come before the area is asked for: GetCellAreaType would count a row of -1 as a
  // title row.
  if (Cell.X < 0 || Cell.Y < 0) return false;
  Integer AreaCol, AreaRow;
  const TCellAreaTypeKv Area = GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow);
  return Area.HorzType == hctDataKv && Area.VertType == vctTitleKv;
}

// At run time the grid's own options decide. In the designer columns can be sized whatever the
// options say, while moving them and sizing rows in the panel require customized columns.
TGridOptionsKv TCustomDBGridKv::GetSizingOptions() {
  if (!GetComponentState().Contains(csDesigning)) return TCustomGridKv::FOptions;
  TGridOptionsKv Options{goColSizingKv};
  if (GetColumns()->GetState() == csCustomized) {
    Options << goColMovingKv;
    if (FGridRowPanel->GetActive()) Options << goRowSizingKv;
  }
  return Options;
}

void TCustomDBGridKv::StartSizingLine() {
  if (!FGridRowPanel->GetActive()) {
    TCustomDBAxisGridKv::StartSizingLine();
    return;
  }
  // No line at the sized cell's start: only the moving line shows.
  FDrawenSizingPos2 = FSizingPos;
  FDrawenSizingPos1 = -1;
}

// When Shift was held as the sizing began, the line covers only the sized cell rather than the
// span the base class gives. A row edge is a horizontal line and takes the cell's left and width;
// a column edge takes its top and height.
void TCustomDBGridKv::GetSizingLineBounds(Integer& Start, Integer& Stop) {
  TDBGridColumnsKv* Columns = GetColumns();
  if (!FGridRowPanel->GetActive() || !FStartShiftState.Contains(ssShift) || FSizingIndex < 0 ||
      FSizingIndex >= Columns->GetCount()) {
    TCustomDBAxisGridKv::GetSizingLineBounds(Start, Stop);
    return;
  }
  const TColumnKvInRowPanelPlacement& P = Columns->GetColumn(FSizingIndex)->GetRowPlacement();
  const TPoint Origin = RowPanelOrigin(0);
  if (FGridState == gsRowSizingKv) {
    Start = Origin.X + P.Left;
    Stop = Start + P.Width;
  } else {
    Start = Origin.Y + P.Top;
    Stop = Start + P.Height;
  }
}

bool TCustomDBGridKv::IsSmoothHorzScroll() {
  // An active panel is a single grid cell that may be wider than the view, so whole-column steps
  // could not reach its middle; it therefore scrolls smoothly whatever the bar's own setting.
  if (TGridScrollBarKv* Bar = TCustomGridKv::GetHorzScrollBar()) return Bar->GetSmoothStep() || FGridRowPanel->GetActive();
  return TCustomDBAxisGridKv::IsSmoothHorzScroll();
}

bool TCustomDBGridKv::IsSmoothVertScroll() {
  if (TGridScrollBarKv* Bar = TCustomGridKv::GetVertScrollBar()) return Bar->GetSmoothStep();
  return TCustomDBAxisGridKv::IsSmoothHorzScroll();
}
