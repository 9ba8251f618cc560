/*
 * Works out, for one border of one grid cell, whether a line is drawn, in which colour and whether
 * it extends. GetCellLineParams gathers the grid's settings and the cell's position into one
 * record, and CellLineParamsKv turns that record into a line. It starts from the grid options,
 * applies one rule picked by the cell's area, then the outer-edge rule, then the grouping rule.
 * They all write into the same TCellLineKv, so their order decides which setting wins. During a
 * paint the grid-wide settings can be taken once and reused, while the position is worked out on
 * each call.
 */
#include "kvlib/dbgrid/dbgridkv/CellLines.h"

#include <memory>

#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/foundation/toolctrls/Painting.h"

namespace celllineskv {

bool IsVert(TGridCellBorderTypeKv B) { return B == cbtLeftKv || B == cbtRightKv; }

// Lower luminance; no colour is darker than any.
bool Darker(TColor A, TColor B) {
  // The order of the two tests keeps this a strict comparison: with clNone on both sides the first
  // test answers false, so neither counts as darker. Black against clNone passes the first test
  // and is darker by the second.
  if (A == clNone || A == clDefault) return false;
  if (B == clNone || B == clDefault) return true;
  return ColorLuminance(A) < ColorLuminance(B);
}

// The darker of two colours, the dark colour when neither is one.
TColor DarkerOr(TColor A, TColor B, TColor Dark) {
  bool AIs = A != clNone && A != clDefault, BIs = B != clNone && B != clDefault;
  if (!AIs && !BIs) return Dark;
  if (!AIs) return B;
  if (!BIs) return A;
  // With equal luminance A is kept, so the order of the arguments settles ties.
  return Darker(B, A) ? B : A;
}

// Only clDefault falls back to BrightColor. An explicit clNone passes through, and DataRule reads
// it as no line.
TColor ActualHorz(const TCellLineFactsKv& F) { return F.DataHorzColor != clDefault ? F.DataHorzColor : F.BrightColor; }
TColor ActualVert(const TCellLineFactsKv& F) { return F.DataVertColor != clDefault ? F.DataVertColor : F.BrightColor; }

// The colour of the data area's outer edge; clNone: no line.
TColor DataBoundary(const TCellLineFactsKv& F) {
  if (F.DataBoundaryColor != clDefault) return F.DataBoundaryColor;
  // With neither data colour set the edge is dark. Once one of them is set, the other counts as
  // BrightColor in the comparison below.
  if (F.DataHorzColor == clDefault && F.DataVertColor == clDefault) return F.DarkColor;
  TColor H = ActualHorz(F), V = ActualVert(F);
  // Two clNone colours do not stop here: they go on to DarkerOr, which answers DarkColor.
  // Switching the edge off therefore takes a DataBoundaryColor of clNone, not data colours of
  // clNone.
  if (H == V && V != clNone) return V;
  return DarkerOr(H, V, F.DarkColor);
}

void TitleRule(const TCellLineFactsKv& F, TCellLineKv& L) {
  const bool Vert = IsVert(F.Border);
  const bool IndicatorCell = F.Area.HorzType == hctIndicatorKv;
  if (F.TitleBorderInFillStyle) {
    // The fill draws the borders; only the indicator's title keeps its vertical line.
    L.Visible = Vert && IndicatorCell;
    // The colour stays the start value that CellLineParamsKv set.
    return;
  }
  if (Vert) {
    L.Visible = F.Title.VertLines;
    // A hidden line keeps its start colour; BoundaryRule puts in its own when it marks the border
    // as the outer edge.
    if (L.Visible) L.Color = F.Title.VertLineColor;
    if (IndicatorCell && F.Indicator.VertLineColor != clNone && Darker(F.Indicator.HorzLineColor, F.Title.VertLineColor))
      L.Color = F.Indicator.VertLineColor;
  } else {
    L.Color = F.Title.HorzLineColor;
    L.Visible = F.Title.HorzLines;
  }
}

void FilterRowRule(const TCellLineFactsKv& F, TCellLineKv& L) {
  // The title rule has to run first because it writes Color. A filter-row colour then replaces
  // only the colour and cannot turn on a line the title settings left off.
  TitleRule(F, L);
  TColor Own = IsVert(F.Border) ? F.FilterVertLineColor : F.FilterHorzLineColor;
  if (Own != clNone && Own != clDefault) L.Color = Own;
}

// Serves more than footer cells: IndicatorRule hands over the indicator's footer cells when the
// indicator has no horizontal lines, and GroupingRule uses it for group footer rows and for the
// line above them.
void FooterRule(const TCellLineFactsKv& F, TCellLineKv& L) {
  if (IsVert(F.Border)) {
    if (F.Footer.VertLines) {
      L.Color = F.Footer.VertLineColor;
      L.Visible = L.Color != clNone;
    } else {
      L.Visible = false;
      // The colour matters although the line is hidden: for a group footer row GroupingRule may
      // turn the line on again without choosing a colour.
      L.Color = F.Indicator.VertLineColor;
    }
    if (F.Area.HorzType == hctIndicatorKv && F.Indicator.VertLineColor != clNone &&
        Darker(F.Indicator.HorzLineColor, F.Title.VertLineColor))
      L.Color = F.Indicator.VertLineColor;
    return;
  }
  if (F.Border == cbtTopKv) {
    // The line above a footer row follows the grid's row lines or boundaries, not the footer's own
    // HorzLines; only its colour is the footer's.
    L.Visible = F.RowLines || F.GridBoundaries;
    L.Color = F.Footer.HorzLineColor;
  } else if (F.Footer.HorzLines) {
    L.Color = F.Footer.HorzLineColor;
    L.Visible = L.Color != clNone;
  } else {
    L.Visible = false;
  }
  // The outer edges of the footer block take the vertical colour when that is darker. Only the
  // colour changes here, so a hidden edge stays hidden.
  const bool Edge = (F.Border == cbtTopKv && F.FirstFooterRow) || (F.Border == cbtBottomKv && F.LastRow);
  if (Edge && Darker(F.Footer.VertLineColor, F.Footer.HorzLineColor)) L.Color = F.Footer.VertLineColor;
}

void IndicatorRule(const TCellLineFactsKv& F, TCellLineKv& L) {
  if (F.Area.VertType == vctFooterKv && !F.Indicator.HorzLines) {
    FooterRule(F, L);
    return;
  }
  if (IsVert(F.Border)) {
    L.Visible = F.Indicator.VertLines && F.Indicator.VertLineColor != clNone;
    if (F.Indicator.VertLines) L.Color = F.Indicator.VertLineColor;
  } else {
    L.Visible = F.Indicator.HorzLines && F.Indicator.HorzLineColor != clNone;
    if (F.Indicator.HorzLines) L.Color = F.Indicator.HorzLineColor;
  }
  // The rest adjusts only the footer's outer edges; inner borders keep what the indicator settings
  // gave.
  if (F.Area.VertType != vctFooterKv) return;
  bool Edge = false;
  if (F.Border == cbtTopKv && F.FirstFooterRow) {
    L.Visible = F.RowLines || F.GridBoundaries;
    L.Color = F.Indicator.HorzLineColor;
    Edge = true;
  } else if (F.Border == cbtBottomKv && F.LastRow) {
    // The colour stays the indicator's, but the footer settings decide whether the bottom line
    // shows.
    L.Visible = F.Footer.HorzLines;
    Edge = true;
  }
  if (Edge && Darker(F.Indicator.VertLineColor, F.Indicator.HorzLineColor)) L.Color = F.Indicator.VertLineColor;
}

void DataRule(const TCellLineFactsKv& F, TCellLineKv& L) {
  if (IsVert(F.Border)) {
    // The end of the frozen columns is drawn in DarkColor even when the vertical data lines are
    // off.
    if (F.Border == cbtRightKv && F.LastFrozenColumn)
      L.Color = F.DarkColor;
    else
      L.Color = F.DataVertLines ? ActualVert(F) : clNone;
  } else {
    L.Color = F.DataHorzLines ? ActualHorz(F) : clNone;
  }
  // Visibility follows from the colour alone, which discards the start value taken from the grid's
  // column and row line options.
  L.Visible = L.Color != clNone;
  L.Extends = true;
}

// Answers whether the edge rule marked the line (it is then drawn and extends).
bool BoundaryRule(const TCellLineFactsKv& F, TCellLineKv& L) {
  auto Mark = [&L](TColor Color) {
    L.Color = Color;
    L.Visible = true;
    L.Extends = true;
    return true;
  };
  const bool Vert = IsVert(F.Border);
  // The right edge can be asked for from two sides: as the right border of the last visible
  // column, or as the left border of the cell just past the last column. Both have to be
  // recognised for either request to get the edge line.
  const bool RightEdge = (F.Border == cbtRightKv && F.LastVisibleColumn) || (F.Border == cbtLeftKv && F.AfterLastColumn);
  const bool AfterLastWithLines = F.Border == cbtLeftKv && F.AfterLastColumn && F.ColLines;
  if (Vert && RightEdge) {
    switch (F.Area.VertType) {
      case vctTitleKv:
        if (F.GridBoundaries || (!F.AutoFit && F.Title.VertLines) || AfterLastWithLines)
          return Mark(DarkerOr(F.Title.VertLineColor, F.Title.HorzLineColor, F.DarkColor));
        return false;
      case vctDataKv:
        if (F.GridBoundaries || AfterLastWithLines) {
          TColor C = DataBoundary(F);
          // An edge without a colour is hidden and reported as unmarked.
          if (C == clNone) {
            L.Visible = false;
            return false;
          }
          return Mark(C);
        }
        return false;
      case vctFooterKv:
        if (F.GridBoundaries || (!F.AutoFit && F.Footer.HorzLines && F.LastVisibleColumn) || AfterLastWithLines)
          return Mark(DarkerOr(F.Footer.HorzLineColor, F.Footer.VertLineColor, F.DarkColor));
        return false;
      case vctSubTitleKv:
        if (F.GridBoundaries || (!F.AutoFit && F.Title.VertLines) || AfterLastWithLines)
          return Mark(DarkerOr(F.FilterHorzLineColor, F.FilterVertLineColor, F.DarkColor));
        return false;
      default:
        // In the remaining areas the colour from the earlier rules stays, unless the horizontal
        // data colour is darker or column lines are off.
        if (F.GridBoundaries && F.RowLines) {
          TColor H = ActualHorz(F);
          if (Darker(H, ActualVert(F)) || !F.ColLines) L.Color = H;
          L.Visible = true;
          L.Extends = true;
          return true;
        }
        return false;
    }
  }
  if (!Vert && F.GridBoundaries && F.LastVisibleRow && F.EmptySpaceStyleNone) {
    TColor C = F.Area.HorzType == hctIndicatorKv ? F.DarkColor : DataBoundary(F);
    if (C == clNone) {
      L.Visible = false;
      return false;
    }
    return Mark(C);
  }
  return false;
}

// Runs last and sees left, right and bottom borders only, since CellLineParamsKv leaves top
// borders out. Marked is a local copy, so changing it here has no effect on the caller.
void GroupingRule(const TCellLineFactsKv& F, bool Marked, TCellLineKv& L) {
  switch (F.RowNode) {
    case dntDataGroupKv:
      // A group row has no vertical lines between its columns. Its right border can show only at
      // the last visible column or the last column of the grid.
      if (F.Border == cbtRightKv) {
        if (F.LastVisibleColumn)
          L.Visible = F.DataVertLines || F.GridBoundaries;
        else if (F.LastGridColumn)
          L.Visible = F.DataVertLines;
        else
          L.Visible = false;
        // DataRule leaves clNone when the vertical data lines are off, yet GridBoundaries may have
        // just made the line visible, so it needs a colour.
        if (L.Visible && L.Color == clNone) L.Color = ActualVert(F);
      } else if (F.Border == cbtBottomKv) {
        L.Visible = false;
      }
      return;
    case dntDataGroupFooterKv:
      FooterRule(F, L);
      // FooterRule has just overwritten what the edge rule set, so the edge rule is applied again
      // on top of it.
      if (BoundaryRule(F, L)) Marked = true;
      if (!L.Visible && !Marked) {
        if (IsVert(F.Border))
          L.Visible = F.ColLines || F.DataVertLines || F.Footer.VertLines;
        else
          L.Visible = F.RowLines || F.DataHorzLines || F.Footer.HorzLines;
      }
      break;
    default:
      if (F.Border == cbtBottomKv) {
        // A record followed by a group row gets a line below it even when the horizontal data
        // lines are off.
        if (F.HasNextRow && F.NextRowNode == dntDataGroupKv) {
          L.Color = ActualHorz(F);
          L.Visible = true;
        } else if (F.HasNextRow && F.NextRowNode == dntDataGroupFooterKv) {
          FooterRule(F, L);
          L.Visible = F.RowLines || F.DataHorzLines || F.Footer.HorzLines;
        } else if (!F.HasNextRow && !F.GridBoundaries) {
          // The last row closes the list with a line of its own when there are no grid boundaries
          // to do it.
          L.Color = ActualHorz(F);
          L.Visible = true;
        }
      }
      break;
  }
  // The group indent of the first visible column has no line under it.
  if (F.Border == cbtBottomKv && F.FirstVisibleColumn) L.Visible = false;
}

// The group tree's node kinds of a data row and of the row after it, from the grid's flat list of
// grouped rows; false for a row outside it.
bool GroupRowKinds(TCustomDBGridKv* Grid, Integer AreaRow, TGroupDataTreeNodeTypeKv& RowNode, bool& HasNextRow,
                   TGroupDataTreeNodeTypeKv& NextRowNode) {
  TGridGroupDataTreeKv* Tree = Grid->GetDataGrouping()->GetGroupDataTree();
  Integer Count = Tree->GetFlatVisibleCount();
  if (AreaRow < 0 || AreaRow >= Count) return false;
  RowNode = Tree->GetFlatVisibleItem(AreaRow)->GetNodeType();
  // For five visible nodes, row 4 gives 5 < 5, so there is no next row and NextRowNode keeps the
  // value the caller had.
  HasNextRow = AreaRow + 1 < Count;
  if (HasNextRow) NextRowNode = Tree->GetFlatVisibleItem(AreaRow + 1)->GetNodeType();
  return true;
}

}  // namespace celllineskv

TCellLineKv CellLineParamsKv(const TCellLineFactsKv& F) {
  using namespace celllineskv;
  TCellLineKv L;
  const bool Vert = IsVert(F.Border);
  // A column of width 0 skips all rules. The answer keeps the defaults of TCellLineKv, clNone with
  // Extends true.
  if (Vert && F.ZeroWidthColumn) {
    L.Visible = false;
    return L;
  }
  L.Visible = Vert ? F.ColLines : F.RowLines;
  L.Extends = true;
  L.Color = F.InFixed ? F.DarkColor : F.BrightColor;

  const bool DataCell = F.Area.HorzType == hctDataKv && F.Area.VertType == vctDataKv;
  // The order of the tests matters for cells that belong to two areas: the indicator's title cell
  // follows the title rule, but its footer cell goes to the indicator rule. A cell that matches no
  // test keeps the start values above.
  if (F.Area.VertType == vctTitleKv)
    TitleRule(F, L);
  else if (F.Area.VertType == vctSubTitleKv)
    FilterRowRule(F, L);
  else if (F.Area.HorzType == hctIndicatorKv)
    IndicatorRule(F, L);
  else if (DataCell)
    DataRule(F, L);
  else if (F.Area.VertType == vctFooterKv)
    FooterRule(F, L);

  const bool Marked = BoundaryRule(F, L);
  // The merged titles draw their own separators.
  if (F.Area.VertType == vctTitleKv && F.Area.HorzType == hctDataKv && F.MultiTitle && Vert && !Marked)
    L.Visible = false;
  if (F.Grouping && DataCell && F.Border != cbtTopKv) GroupingRule(F, Marked, L);
  return L;
}

// ---- The grid's answer ------------------------------------------------------------------------------

void TCustomDBGridKv::GetGridLineFacts(TCellLineFactsKv& F) {
  // Only settings that are the same for the whole grid belong here, because a paint reuses the
  // result for other cells. Anything that depends on the cell must be set in GetCellLineParams.
  F.ColLines = FOptions.Contains(dgColLines);
  F.RowLines = FOptions.Contains(dgRowLines);
  TDBGridLineParamsKv* Lines = GetGridLineParams();
  F.GridBoundaries = Lines->GetGridBoundaries();
  F.AutoFit = AutoFitColWidthsActive();
  F.MultiTitle = GetUseMultiTitle();
  F.EmptySpaceStyleNone = Lines->GetVertEmptySpaceStyle() == dessNonKv;
  F.DarkColor = Lines->GetDarkColor();
  F.BrightColor = Lines->GetBrightColor();
  F.DataHorzLines = Lines->GetDataHorzLines();
  F.DataVertLines = Lines->GetDataVertLines();
  // clDefault stands for a colour that was not set, which lets the rules tell it from a chosen one
  // and pick their own fallback.
  F.DataHorzColor = Lines->IsDataHorzColorStored() ? Lines->GetDataHorzColor() : clDefault;
  F.DataVertColor = Lines->IsDataVertColorStored() ? Lines->GetDataVertColor() : clDefault;
  F.DataBoundaryColor = Lines->IsDataBoundaryColorStored() ? Lines->GetDataBoundaryColor() : clDefault;
  TDBGridTitleParamsKv* Title = TitleParams();
  F.TitleBorderInFillStyle = Title->GetBorderInFillStyle();
  F.Title = {Title->GetVertLines(), Title->GetVertLineColor(), Title->GetHorzLines(), Title->GetHorzLineColor()};
  TDBGridIndicatorParamsKv* Indicator = GetIndicatorParams();
  F.Indicator = {Indicator->GetVertLines(), Indicator->GetVertLineColor(), Indicator->GetHorzLines(),
                 Indicator->GetHorzLineColor()};
  TDBGridFooterParamsKv* Footer = FooterParams();
  F.Footer = {Footer->GetVertLines(), Footer->GetVertLineColor(), Footer->GetHorzLines(), Footer->GetHorzLineColor()};
  F.FilterVertLineColor = FSTFilter->GetVertLineColor();
  F.FilterHorzLineColor = FSTFilter->GetHorzLineColor();
}

void TCustomDBGridKv::GetCellLineParams(Integer ACol, Integer ARow, TGridCellBorderTypeKv LineType, bool& Visible,
                                        TColor& Color, bool& Extends) {
  TCellLineFactsKv F;
  if (FPaintLineFactsOn && FPaintLineFactsTaken) {
    F = *FPaintLineFacts;
  } else {
    GetGridLineFacts(F);
    // The record is kept before any cell fact is written to F. Copying it later would carry one
    // cell's Grouping or node kinds over to the next cell, since some of those fields are set only
    // under a condition.
    if (FPaintLineFactsOn) {
      if (!FPaintLineFacts) FPaintLineFacts = std::make_unique<TCellLineFactsKv>();
      *FPaintLineFacts = F;
      FPaintLineFactsTaken = true;
    }
  }
  F.Border = LineType;
  Integer AreaCol = 0, AreaRow = 0;
  F.Area = GetCellAreaType(ACol, ARow, AreaCol, AreaRow);
  const Integer FullCols = GetFullColCount(), FullRows = GetFullRowCount();
  const bool Vert = LineType == cbtLeftKv || LineType == cbtRightKv;
  // The range test comes first because ACol may be the column just past the last one, for which
  // AfterLastColumn is set below.
  F.ZeroWidthColumn = Vert && ACol >= 0 && ACol < FullCols && GetColWidths(ACol) == 0;
  F.InFixed = ACol < GetFixedColCount() || ARow < GetFixedRowCount();
  // With an indicator offset of 1 and two frozen columns, the last frozen column is 1 + 2 - 1 = 2.
  F.LastFrozenColumn = FFrozenCols > 0 && ACol == FIndicatorOffset + FFrozenCols - 1;
  // The last visible column and row: the trailing hidden ones are skipped.
  const Integer ColCount = GetColCount(), RowCount = GetRowCount();
  // This value stays if the loop finds no column that is shown. With columns 0 to 5 and column 5
  // hidden, the loop stops at 4.
  Integer LastCol = ColCount - 1;
  for (Integer I = ColCount - 1; I >= GetFixedColCount(); --I)
    if (GetColWidths(I) != HiddenColumnWidth()) {
      LastCol = I;
      break;
    }
  Integer LastRow = RowCount - 1;
  for (Integer I = RowCount - 1; I >= GetFixedRowCount(); --I)
    if (GetRowHeights(I) != EmptyRowHeight()) {
      LastRow = I;
      break;
    }
  F.LastVisibleColumn = ACol == LastCol;
  F.AfterLastColumn = ACol == ColCount;
  F.LastVisibleRow = ARow == LastRow;
  F.FirstFooterRow = F.Area.VertType == vctFooterKv && AreaRow == 0;
  F.LastRow = ARow == FullRows - 1;
  // The group tree is read only while the data link is active; otherwise Grouping stays false and
  // the grouping rule is skipped.
  if (F.Area.HorzType == hctDataKv && F.Area.VertType == vctDataKv && FDataGrouping->IsGroupingWorksWithLevel() &&
      GetDataLink()->GetActive())
    F.Grouping = celllineskv::GroupRowKinds(this, AreaRow, F.RowNode, F.HasNextRow, F.NextRowNode);
  if (F.Grouping) {
    F.LastGridColumn = ACol == FullCols - 1;
    // AreaCol is checked against both ends before it indexes the columns, and the visible list
    // must not be empty before its first entry is read.
    F.FirstVisibleColumn = FVisibleColumns->Count() > 0 && AreaCol >= 0 && AreaCol < GetColumns()->GetCount() &&
                           GetColumns()->GetColumn(AreaCol) == FVisibleColumns->GetColumn(0);
  }
  TCellLineKv L = CellLineParamsKv(F);
  Visible = L.Visible;
  Color = L.Color;
  Extends = L.Extends;
}
