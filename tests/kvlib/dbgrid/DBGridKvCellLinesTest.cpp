// The data grid's cell border lines: the rules as a table over their facts, then the grid's own
// answers for its settings.

#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace {

using namespace dbgridtest;

// TColor keeps red in the low byte and blue in the high one, so 0x0000FF is red and 0xFF0000 is
// blue. The cases lean on an order of darkness: Navy is expected to win over Red and Bright, and
// Red over Bright.
constexpr TColor Dark = TColor(0x404040), Bright = TColor(0xE0E0E0);
constexpr TColor Red = TColor(0x0000FF), Blue = TColor(0xFF0000), Navy = TColor(0x800000);

// A data cell in a grid with the default line settings.
TCellLineFactsKv DataCell(TGridCellBorderTypeKv Border) {
  // Facts not assigned here keep the defaults of the struct. The data line colours are among them,
  // which is how the plain data cases come to expect Bright.
  TCellLineFactsKv F;
  F.Border = Border;
  F.Area = {hctDataKv, vctDataKv};
  F.ColLines = F.RowLines = true;
  F.DarkColor = Dark;
  F.BrightColor = Bright;
  F.DataHorzLines = F.DataVertLines = true;
  // The braces give the vertical switch and colour first, then the horizontal pair. {true, Red,
  // true, Navy} thus means Red vertical and Navy horizontal lines.
  F.Title = F.Indicator = F.Footer = {true, Dark, true, Dark};
  return F;
}

TCellLineFactsKv Cell(TGridCellBorderTypeKv Border, THorzCellAreaTypeKv H, TVertCellAreaTypeKv V) {
  TCellLineFactsKv F = DataCell(Border);
  F.Area = {H, V};
  // The fixed flag has to agree with the area, so it is derived here and not left to each case. A
  // footer cell counts as fixed only in the indicator column: hctDataKv with vctFooterKv gives
  // false.
  F.InFixed = H == hctIndicatorKv || V == vctTitleKv || V == vctSubTitleKv;
  return F;
}

// One row of a rule table: the facts go in, the visibility and colour are expected out. Rows that
// expect no line carry clNone as a filler, which is not compared.
struct TLineCase {
  const char* Name;
  TCellLineFactsKv Facts;
  bool Visible;
  TColor Color;  // checked when Visible
};

// Runs each row through CellLineParamsKv. The checks are EXPECT and print the row's name, so one
// failing rule does not hide the rows after it.
void Check(const std::vector<TLineCase>& Cases) {
  for (const TLineCase& C : Cases) {
    TCellLineKv L = CellLineParamsKv(C.Facts);
    EXPECT_EQ(L.Visible, C.Visible) << C.Name;
    // Both sides must be visible before the colours are compared. A row that already failed on
    // visibility would otherwise report a second, meaningless failure.
    if (C.Visible && L.Visible) { EXPECT_EQ(L.Color, C.Color) << C.Name; }
    // Whatever the area, a visible line is also expected to have Extends set.
    if (L.Visible) { EXPECT_TRUE(L.Extends) << C.Name; }
  }
}

// Facts is taken by value, so the change lands on a copy and the builder's result can be adjusted
// inside the table. Each case then shows just the facts in which it differs from the plain cell.
template <class F>
TCellLineFactsKv With(TCellLineFactsKv Facts, F Change) {
  Change(Facts);
  return Facts;
}

// Rules for cells away from the outer edges, grouped by data, title, filter row, indicator and
// footer. Many cases change a single fact, so the expected result can be put down to it. Where
// areas meet, as in the indicator's title or footer cells, the case gives the competing sources
// different colours to show which one wins.
TEST(DBGridKvCellLines, AreaRules) {
  Check({
      {"data right", DataCell(cbtRightKv), true, Bright},
      {"data bottom", DataCell(cbtBottomKv), true, Bright},
      {"data lines off", With(DataCell(cbtRightKv), [](auto& F) { F.DataVertLines = false; }), false, clNone},
      {"data colour set", With(DataCell(cbtBottomKv), [](auto& F) { F.DataHorzColor = Red; }), true, Red},
      {"last frozen column is dark",
       With(DataCell(cbtRightKv), [](auto& F) { F.LastFrozenColumn = true; F.DataVertLines = false; }), true, Dark},
      {"zero width column", With(DataCell(cbtRightKv), [](auto& F) { F.ZeroWidthColumn = true; }), false, clNone},
      {"zero width only stops vertical lines", With(DataCell(cbtBottomKv), [](auto& F) { F.ZeroWidthColumn = true; }),
       true, Bright},
      {"title vertical", Cell(cbtRightKv, hctDataKv, vctTitleKv), true, Dark},
      {"title vertical lines off",
       With(Cell(cbtRightKv, hctDataKv, vctTitleKv), [](auto& F) { F.Title.VertLines = false; }), false, clNone},
      {"title horizontal colour",
       With(Cell(cbtBottomKv, hctDataKv, vctTitleKv), [](auto& F) { F.Title.HorzLineColor = Blue; }), true, Blue},
      {"title border in fill: data title", With(Cell(cbtRightKv, hctDataKv, vctTitleKv),
                                               [](auto& F) { F.TitleBorderInFillStyle = true; }), false, clNone},
      {"title border in fill: indicator title keeps its vertical line",
       With(Cell(cbtRightKv, hctIndicatorKv, vctTitleKv), [](auto& F) { F.TitleBorderInFillStyle = true; }), true,
       Dark},
      {"title border in fill: no horizontal line",
       With(Cell(cbtBottomKv, hctIndicatorKv, vctTitleKv), [](auto& F) { F.TitleBorderInFillStyle = true; }), false,
       clNone},
      {"indicator title takes a darker indicator colour",
       With(Cell(cbtRightKv, hctIndicatorKv, vctTitleKv),
            [](auto& F) { F.Title.VertLineColor = Bright; F.Indicator = {true, Red, true, Navy}; }),
       true, Red},
      {"filter row: its own colour", With(Cell(cbtBottomKv, hctDataKv, vctSubTitleKv),
                                          [](auto& F) { F.FilterHorzLineColor = Red; }), true, Red},
      {"filter row: unset colour keeps the title's", Cell(cbtRightKv, hctDataKv, vctSubTitleKv), true, Dark},
      {"filter row: clNone keeps the title's",
       With(Cell(cbtRightKv, hctDataKv, vctSubTitleKv), [](auto& F) { F.FilterVertLineColor = clNone; }), true, Dark},
      {"indicator data row", With(Cell(cbtBottomKv, hctIndicatorKv, vctDataKv),
                                  [](auto& F) { F.Indicator.HorzLineColor = Navy; }), true, Navy},
      {"indicator without vertical lines",
       With(Cell(cbtRightKv, hctIndicatorKv, vctDataKv), [](auto& F) { F.Indicator.VertLines = false; }), false,
       clNone},
      {"indicator colour clNone", With(Cell(cbtRightKv, hctIndicatorKv, vctDataKv),
                                       [](auto& F) { F.Indicator.VertLineColor = clNone; }), false, clNone},
      {"indicator first footer row top", With(Cell(cbtTopKv, hctIndicatorKv, vctFooterKv), [](auto& F) {
         // The top of the first footer row is also the end of the data. With row lines off the
         // boundaries alone must bring the line out; the data-column case with both off expects
         // none.
         F.FirstFooterRow = true;
         F.RowLines = false;
         F.GridBoundaries = true;
         F.Indicator.HorzLineColor = Red;
         F.Indicator.VertLineColor = Bright;  // lighter: the horizontal colour stays
       }), true, Red},
      {"indicator last row takes the footer's horizontal lines",
       With(Cell(cbtBottomKv, hctIndicatorKv, vctFooterKv), [](auto& F) { F.LastRow = true; F.Footer.HorzLines = false; }),
       false, clNone},
      {"indicator footer edge takes the darker vertical colour",
       With(Cell(cbtBottomKv, hctIndicatorKv, vctFooterKv),
            [](auto& F) { F.LastRow = true; F.Indicator = {true, Navy, true, Bright}; }),
       true, Navy},
      {"indicator without horizontal lines: the footer rule",
       With(Cell(cbtBottomKv, hctIndicatorKv, vctFooterKv), [](auto& F) {
         // With the indicator's own horizontal lines off, the line is still drawn and takes the
         // footer's Blue, not the indicator's Dark.
         F.Indicator.HorzLines = false;
         F.Footer.HorzLineColor = Blue;
       }), true, Blue},
      {"footer vertical", With(Cell(cbtRightKv, hctDataKv, vctFooterKv), [](auto& F) { F.Footer.VertLineColor = Red; }),
       true, Red},
      {"footer without vertical lines", With(Cell(cbtRightKv, hctDataKv, vctFooterKv),
                                             [](auto& F) { F.Footer.VertLines = false; }), false, clNone},
      {"footer top without row lines or boundaries",
       With(Cell(cbtTopKv, hctDataKv, vctFooterKv), [](auto& F) { F.FirstFooterRow = true; F.RowLines = false; }),
       false, clNone},
      {"footer top edge takes the darker vertical colour", With(Cell(cbtTopKv, hctDataKv, vctFooterKv), [](auto& F) {
         F.FirstFooterRow = true;
         // Vertical is Navy and horizontal is Bright. The top line is horizontal, yet Navy is
         // expected, because this edge picks the darker of the two.
         F.Footer = {true, Navy, true, Bright};
       }), true, Navy},
      {"footer bottom without horizontal lines",
       With(Cell(cbtBottomKv, hctDataKv, vctFooterKv), [](auto& F) { F.Footer.HorzLines = false; }), false, clNone},
  });
}

// Rules for the outer border of the grid. Such an edge can be drawn although the lines inside are
// off, and its colour is chosen differently: an unset data colour gives Dark here, where an inner
// data line gives Bright. The last cases cover multi-title, which drops the vertical lines between
// data titles.
TEST(DBGridKvCellLines, OuterEdges) {
  // A cell of the last visible column with boundaries on. Cases without an edge switch
  // GridBoundaries off again through With.
  auto RightEdge = [](TVertCellAreaTypeKv V) {
    TCellLineFactsKv F = Cell(cbtRightKv, hctDataKv, V);
    F.LastVisibleColumn = true;
    F.GridBoundaries = true;
    return F;
  };
  // The bottom edge is tested in data rows, so the parameter is the horizontal area, which tells
  // data from indicator cells.
  auto BottomEdge = [](THorzCellAreaTypeKv H) {
    TCellLineFactsKv F = Cell(cbtBottomKv, H, vctDataKv);
    F.LastVisibleRow = true;
    F.GridBoundaries = true;
    return F;
  };
  Check({
      {"data edge, colours unset: dark", RightEdge(vctDataKv), true, Dark},
      {"data edge with data vertical lines off", With(RightEdge(vctDataKv), [](auto& F) { F.DataVertLines = false; }),
       true, Dark},
      {"data edge: equal colours", With(RightEdge(vctDataKv), [](auto& F) { F.DataHorzColor = F.DataVertColor = Red; }),
       true, Red},
      {"data edge: the darker colour",
       With(RightEdge(vctDataKv), [](auto& F) { F.DataHorzColor = Navy; F.DataVertColor = Bright; }), true, Navy},
      {"data edge: the boundary colour", With(RightEdge(vctDataKv), [](auto& F) { F.DataBoundaryColor = Red; }), true,
       Red},
      {"data edge: boundary colour clNone", With(RightEdge(vctDataKv), [](auto& F) { F.DataBoundaryColor = clNone; }),
       false, clNone},
      {"no edge without boundaries",
       With(RightEdge(vctDataKv), [](auto& F) { F.GridBoundaries = false; F.DataVertLines = false; }), false, clNone},
      {"the cell after the last column with column lines", With(Cell(cbtLeftKv, hctDataKv, vctDataKv), [](auto& F) {
         // This is the left border of the cell past the last column. GridBoundaries is not set and
         // the data's vertical lines are off, yet a Dark line is expected while ColLines stays on.
         F.AfterLastColumn = true;
         F.DataVertLines = false;
       }), true, Dark},
      {"title edge", With(RightEdge(vctTitleKv), [](auto& F) { F.Title.HorzLineColor = Navy; F.Title.VertLineColor = Red; }),
       true, Navy},
      {"title edge without boundaries keeps vertical lines",
       With(RightEdge(vctTitleKv), [](auto& F) { F.GridBoundaries = false; F.MultiTitle = true; }), true, Dark},
      {"title edge under auto-fit without boundaries is the title's",
       With(RightEdge(vctTitleKv), [](auto& F) { F.GridBoundaries = false; F.AutoFit = true; F.Title.VertLines = false; }),
       false, clNone},
      {"footer edge", With(RightEdge(vctFooterKv), [](auto& F) { F.Footer.HorzLineColor = Navy; }), true, Navy},
      {"filter edge, colours unset: dark", RightEdge(vctSubTitleKv), true, Dark},
      {"bottom edge of the data", With(BottomEdge(hctDataKv), [](auto& F) { F.DataHorzLines = false; }), true, Dark},
      {"bottom edge of the indicator", With(BottomEdge(hctIndicatorKv), [](auto& F) { F.Indicator.HorzLines = false; }),
       true, Dark},
      {"bottom edge: boundary colour clNone",
       With(BottomEdge(hctDataKv), [](auto& F) { F.DataBoundaryColor = clNone; }), false, clNone},
      {"bottom edge left to the empty-space painting",
       With(BottomEdge(hctDataKv), [](auto& F) { F.EmptySpaceStyleNone = false; F.DataHorzColor = Red; }), true, Red},
      {"multi-title: no vertical lines inside the title",
       With(Cell(cbtRightKv, hctDataKv, vctTitleKv), [](auto& F) { F.MultiTitle = true; }), false, clNone},
      {"multi-title: the indicator title keeps its line",
       With(Cell(cbtRightKv, hctIndicatorKv, vctTitleKv), [](auto& F) { F.MultiTitle = true; }), true, Dark},
      {"multi-title: horizontal lines stay",
       With(Cell(cbtBottomKv, hctDataKv, vctTitleKv), [](auto& F) { F.MultiTitle = true; }), true, Dark},
  });
}

// Grouping changes lines by the kind of row and by the kind of the row that follows. Group rows
// lose the lines under and between their cells, a record above a group row gets a line even with
// horizontal data lines off, and group footer rows follow the footer settings.
TEST(DBGridKvCellLines, GroupRows) {
  // RowNode is the kind of the cell's own row. HasNextRow is set, but NextRowNode keeps its
  // default unless a case changes it.
  auto Grouped = [](TGridCellBorderTypeKv Border, TGroupDataTreeNodeTypeKv Node) {
    TCellLineFactsKv F = DataCell(Border);
    F.Grouping = true;
    F.RowNode = Node;
    F.HasNextRow = true;
    return F;
  };
  Check({
      {"group row: no line under it", Grouped(cbtBottomKv, dntDataGroupKv), false, clNone},
      {"group row: no line between its cells", Grouped(cbtRightKv, dntDataGroupKv), false, clNone},
      {"group row: its right end",
       With(Grouped(cbtRightKv, dntDataGroupKv), [](auto& F) { F.LastVisibleColumn = true; }), true, Bright},
      {"group row: left border unchanged", Grouped(cbtLeftKv, dntDataGroupKv), true, Bright},
      {"record before a group row",
       With(Grouped(cbtBottomKv, dntDataSetRecordKv), [](auto& F) { F.NextRowNode = dntDataGroupKv; F.DataHorzLines = false; }),
       true, Bright},
      {"record row: no line under the group indent",
       With(Grouped(cbtBottomKv, dntDataSetRecordKv), [](auto& F) { F.FirstVisibleColumn = true; }), false, clNone},
      {"group footer row: drawn with the footer's lines",
       With(Grouped(cbtRightKv, dntDataGroupFooterKv), [](auto& F) { F.Footer.VertLineColor = Red; }), true, Red},
  });
}

// ---- The grid's answers ---------------------------------------------------------------------------

struct TLine {
  bool Visible;
  TColor Color;
};

// GetCellLineParams answers through its reference arguments, so they start as no line and clNone.
// Extends is required by the call but dropped, as the table tests already cover it.
TLine LineOf(TCustomDBGridKv* Grid, Integer ACol, Integer ARow, TGridCellBorderTypeKv Border) {
  bool Visible = false, Extends = false;
  TColor Color = clNone;
  Grid->GetCellLineParams(ACol, ARow, Border, Visible, Color, Extends);
  return {Visible, Color};
}

TEST(DBGridKvCellLines, DefaultsGiveDarkFixedAndBrightDataLines) {
  TDBGridKvFixture F;
  TCustomDBGridKv* G = F.Grid;
  TDBGridLineParamsKv* Lines = G->GetGridLineParams();
  const Integer Top = G->GetTopDataOffset();
  // The cell positions below count on these offsets: column 0 is the indicator and row 0 the
  // title. ASSERT stops the test if they differ, since the wrong cells would be compared.
  ASSERT_EQ(G->GetIndicatorOffset(), 1);
  ASSERT_EQ(Top, 1);
  for (TGridCellBorderTypeKv B : {cbtRightKv, cbtBottomKv}) {
    // The three cells are (1, 0) in the title, (0, 1) in the indicator and (1, 1) in the data,
    // each asked for its right and its bottom line.
    TLine Title = LineOf(G, 1, 0, B), Indicator = LineOf(G, 0, Top, B), Data = LineOf(G, 1, Top, B);
    EXPECT_TRUE(Title.Visible && Indicator.Visible && Data.Visible);
    EXPECT_EQ(Title.Color, Lines->GetDarkColor());
    EXPECT_EQ(Indicator.Color, Lines->GetDarkColor());
    EXPECT_EQ(Data.Color, Lines->GetBrightColor());
  }
}

TEST(DBGridKvCellLines, ColumnLinesOffKeepTheBoundaryOfTheLastColumn) {
  TDBGridKvFixture F;
  TCustomDBGridKv* G = F.Grid;
  G->GetGridLineParams()->SetGridBoundaries(true);
  // GetOptions is copied into O, and >> takes the flag out of that copy. The grid sees the change
  // only through SetOptions.
  TDBGridOptions O = G->GetOptions();
  O >> dgColLines;
  G->SetOptions(O);
  // The column count includes the indicator column, so the last grid column is the count less one.
  const Integer Top = G->GetTopDataOffset(), Last = G->GetColCount() - 1;
  // Row 0 is the title and Top the first data row. In both, the indicator and the first data
  // column lose their line and the last column keeps its boundary.
  for (Integer Row : {0, Top}) {
    EXPECT_FALSE(LineOf(G, 0, Row, cbtRightKv).Visible) << Row;
    EXPECT_FALSE(LineOf(G, 1, Row, cbtRightKv).Visible) << Row;
    EXPECT_TRUE(LineOf(G, Last, Row, cbtRightKv).Visible) << Row;
  }
  // Horizontal lines stay.
  EXPECT_TRUE(LineOf(G, 1, Top, cbtBottomKv).Visible);
}

TEST(DBGridKvCellLines, AHiddenColumnDrawsNoVerticalLine) {
  TDBGridKvFixture F;
  // Column(1) counts from zero without the indicator, while grid columns include it. The hidden
  // column is therefore grid column 2, and 3 is its visible neighbour.
  F.Column(1)->SetVisible(false);
  // The hidden column stays in the grid with width 0, and that width is what the checks below
  // depend on.
  ASSERT_EQ(F.Grid->GetColWidths(2), 0);
  EXPECT_FALSE(LineOf(F.Grid, 2, 1, cbtRightKv).Visible);
  EXPECT_FALSE(LineOf(F.Grid, 2, 0, cbtRightKv).Visible);
  EXPECT_TRUE(LineOf(F.Grid, 3, 1, cbtRightKv).Visible);
}

// The grid-level counterpart of the multi-title rules. Boundaries are switched on because the last
// title cell draws its right line as an edge of the grid.
TEST(DBGridKvCellLines, MultiTitleLeavesOnlyTheRightEdgeOfTheTitle) {
  TDBGridKvFixture F;
  TCustomDBGridKv* G = F.Grid;
  G->GetGridLineParams()->SetGridBoundaries(true);
  G->SetUseMultiTitle(true);
  const Integer Last = G->GetColCount() - 1;
  // Starts at 1 to leave out the indicator title and stops before Last, as both of these keep
  // their line.
  for (Integer C = 1; C < Last; ++C) EXPECT_FALSE(LineOf(G, C, 0, cbtRightKv).Visible) << C;
  EXPECT_TRUE(LineOf(G, Last, 0, cbtRightKv).Visible);
  EXPECT_TRUE(LineOf(G, 0, 0, cbtRightKv).Visible);
  // A data cell in the same column still has its line, so multi-title affects the title alone.
  EXPECT_TRUE(LineOf(G, 1, 1, cbtRightKv).Visible);
}

TEST(DBGridKvCellLines, BoundaryColorNoneRemovesTheOuterLines) {
  TDBGridKvFixture F;
  TCustomDBGridKv* G = F.Grid;
  G->GetGridLineParams()->SetGridBoundaries(true);
  G->GetGridLineParams()->SetVertEmptySpaceStyle(dessNonKv);
  const Integer Last = G->GetColCount() - 1, LastRow = G->GetRowCount() - 1;
  // Both edges must be there first. Without this check the later absence could have another cause
  // than the boundary colour.
  ASSERT_TRUE(LineOf(G, Last, 1, cbtRightKv).Visible);
  ASSERT_TRUE(LineOf(G, 1, LastRow, cbtBottomKv).Visible);
  // clNone as the boundary colour means no line, unlike an unset colour, which falls back to a
  // dark line.
  G->GetGridLineParams()->SetDataBoundaryColor(clNone);
  EXPECT_FALSE(LineOf(G, Last, 1, cbtRightKv).Visible);
  EXPECT_FALSE(LineOf(G, 1, LastRow, cbtBottomKv).Visible);
  // The lines inside stay.
  EXPECT_TRUE(LineOf(G, 1, 1, cbtRightKv).Visible);
}

}  // namespace
