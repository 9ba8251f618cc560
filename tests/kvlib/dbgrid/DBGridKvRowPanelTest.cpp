// The row panel: the placements of columns on lines, the widths scaled and fitted per line, the hit
// tests and sizing zones as tables over placements; and in a grid the panel's row heights, the
// current column when the panel is switched on, the sorting after loading, the mirrored hit test
// and the sizing started by a press on an in-row title border.

#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvRowPanelTestUtil.h"

using namespace dbgridtest;

namespace {

using TCols = std::vector<TDBGridKvRowPanelColumn>;

TDBGridKvRowPanelMetrics Lines(Integer Extra = 0) {
  TDBGridKvRowPanelMetrics M;
  M.LineHeight = 20;
  M.GridLineWidth = 1;
  M.ExtraFirstColumnWidth = Extra;
  return M;
}

std::vector<Integer> Lefts(const TDBGridKvRowPanelLayout& L) {
  std::vector<Integer> R;
  for (const TColumnKvInRowPanelPlacement& P : L.Placements) R.push_back(P.Left);
  return R;
}

std::vector<TDBGridKvRowPanelCell> Cells(const TDBGridKvRowPanelLayout& L, const TCols& Columns) {
  std::vector<TDBGridKvRowPanelCell> R;
  for (size_t I = 0; I < L.Placements.size(); ++I) R.push_back({L.Placements[I], Columns[I].Visible});
  return R;
}

// Columns of widths 100 and 50 on line 0, 80 on lines 0-1 and 40 on line 1.
const TCols kFour = {{0, 1, 100}, {0, 1, 50}, {0, 2, 80}, {1, 1, 40}};

}  // namespace

TEST(DBGridKvRowPanelLayout, ColumnsFollowTheColumnsBeforeThemOnEveryLineTheySpan) {
  struct Case {
    const char* Name;
    TCols Columns;
    Integer Extra;
    std::vector<Integer> Lefts;
    Integer MasterWidth, MasterHeight;
  };
  const Case Cases[] = {
      {"two lines", kFour, 0, {0, 101, 152, 233}, 273, 41},
      // The hidden column takes no width; both lines it spans end at the larger edge (101).
      {"hidden", {{0, 1, 100}, {1, 1, 60}, {0, 2, 30, false}, {1, 1, 20}, {0, 1, 10}}, 0, {0, 0, 101, 101, 101}, 121, 41},
      // Every column at the panel's left edge takes the extra width in its title and footer cells.
      {"extra", {{0, 1, 100}, {1, 1, 60}, {0, 1, 50}}, 16, {0, 0, 117}, 167, 41},
      {"none shown", {{0, 1, 100, false}}, 0, {0}, 0, 20},
      // Negative lines and line counts read as line 0 and one line.
      {"bad lines", {{-3, 0, 100}, {0, -1, 50}}, 0, {0, 101}, 151, 20},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDBGridKvRowPanelLayout L = DBGridKvLayoutRowPanel(C.Columns, Lines(C.Extra));
    EXPECT_EQ(Lefts(L), C.Lefts);
    EXPECT_EQ(L.MasterWidth, C.MasterWidth);
    EXPECT_EQ(L.MasterHeight, C.MasterHeight);
  }
}

TEST(DBGridKvRowPanelLayout, PlacementOfASpanningColumnAndTheExtraFirstColumnWidth) {
  TDBGridKvRowPanelLayout L = DBGridKvLayoutRowPanel(kFour, Lines());
  const TColumnKvInRowPanelPlacement& Third = L.Placements[2];
  EXPECT_EQ(Third.Top, 0);
  EXPECT_EQ(Third.Height, 41);  // two lines of 20 and the line between them
  EXPECT_EQ(L.Placements[3].Top, 21);
  EXPECT_EQ(L.Placements[3].Height, 20);

  TDBGridKvRowPanelLayout E = DBGridKvLayoutRowPanel({{0, 1, 100}, {0, 1, 50}}, Lines(16));
  EXPECT_EQ(E.Placements[0].Width, 116);
  EXPECT_EQ(E.Placements[0].DataCellLeft, 16);
  EXPECT_EQ(E.Placements[0].DataCellWidth, 100);
  EXPECT_EQ(E.Placements[1].Width, E.Placements[1].DataCellWidth);

  // Without lines the columns touch and the lines have no gap.
  TDBGridKvRowPanelMetrics Bare = Lines();
  Bare.RowLines = Bare.ColLines = false;
  TDBGridKvRowPanelLayout B = DBGridKvLayoutRowPanel(kFour, Bare);
  EXPECT_EQ(Lefts(B), (std::vector<Integer>{0, 100, 150, 230}));
  EXPECT_EQ(B.Placements[2].Height, 40);
}

TEST(DBGridKvRowPanelLayout, ScalingRoundsTheEdgesSoErrorsDoNotAddUpAlongALine) {
  struct Case {
    const char* Name;
    std::vector<Integer> Widths, Lefts;
    Integer M, D;
    std::vector<Integer> Expected;
  };
  const Case Cases[] = {
      {"4/3", {100, 50}, {0, 101}, 4, 3, {134, 67}},
      // Edges at 16.5 and 49.5 round to the even 16 and 50: the third column still ends at 50.
      {"halves", {10, 10, 10}, {0, 11, 22}, 3, 2, {15, 16, 16}},
      {"no divisor", {100, 50}, {0, 101}, 4, 0, {100, 50}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(DBGridKvScaleRowPanelWidths(C.Widths, C.Lefts, 1, C.M, C.D), C.Expected);
  }
  // The second column then ends at 203, the rounded scaled place of its old right edge 152.
  TDBGridKvRowPanelLayout L = DBGridKvLayoutRowPanel({{0, 1, 134}, {0, 1, 67}}, Lines());
  EXPECT_EQ(L.Placements[1].Left + L.Placements[1].Width + 1, 203);
}

TEST(DBGridKvRowPanelLayout, FittingSharesEachLineAmongItsAutoFitColumns) {
  struct Case {
    const char* Name;
    TCols Columns;
    Integer LineWidth, GridWidth;
    std::vector<Integer> Expected;
  };
  const Case Cases[] = {
      // Line 1 has no auto-fit column and keeps its widths.
      {"untouched line", {{0, 1, 100}, {0, 1, 50, true, true}, {1, 1, 70}}, 1, 300, {100, 195, 70}},
      // Cumulative rounding: 33.3, 33.3, 33.3 become 33, 34, 33 and fill the line exactly.
      {"cumulative", {{0, 1, 10, true, true}, {0, 1, 10, true, true}, {0, 1, 10, true, true}}, 0, 100, {33, 34, 33}},
      // A share rounding to 0 becomes 1.
      {"zero share", {{0, 1, 100}, {0, 1, 1, true, true}, {0, 1, 1000, true, true}}, 1, 200, {100, 1, 99}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(DBGridKvFitRowPanelWidths(C.Columns, C.LineWidth, C.GridWidth), C.Expected);
  }
}

TEST(DBGridKvRowPanelLayout, HitTestsAnswerTheShownColumnUnderThePoint) {
  const TCols Columns = {{0, 1, 100}, {0, 1, 50}, {0, 1, 30, false}, {1, 1, 40}};
  std::vector<TDBGridKvRowPanelCell> C = Cells(DBGridKvLayoutRowPanel(Columns, Lines(16)), Columns);
  struct Case {
    TPoint P;
    bool Title;
    Integer Expected;
  };
  const Case Cases[] = {
      {{0, 0}, true, 0},
      {{5, 5}, false, -1},      // the extra width belongs to the title and footer cells only
      {{116, 5}, true, 0},      // the line after a cell counts with it
      {{117, 5}, true, 1},
      {{167, 5}, true, 1},
      {{168, 5}, true, -1},     // the hidden column at the second one's end takes nothing
      {{50, 20}, true, 0},      // the row line under a cell
      {{50, 21}, true, 3},
      {{50, 42}, true, -1},
      {{-1, 5}, true, -1},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(testing::Message() << K.P.X << "," << K.P.Y);
    EXPECT_EQ(DBGridKvRowPanelColumnAt(C, K.P, K.Title, 1, 1), K.Expected);
  }
}

TEST(DBGridKvRowPanelLayout, SizingZonesLieWithinThreePixelsOfAnEdge) {
  std::vector<TDBGridKvRowPanelCell> C = Cells(DBGridKvLayoutRowPanel(kFour, Lines()), kFour);
  struct Case {
    Integer X, Y;
    bool ColSizing, RowSizing;
    Integer Index;
    TDBGridKvRowPanelSizingKv Kind;
    Integer Edge;
  };
  using K = TDBGridKvRowPanelSizingKv;
  const Case Cases[] = {
      {97, 5, true, true, 0, K::Col, 100},  {103, 5, true, true, 0, K::Col, 100},
      {96, 5, true, true, -1, K::None, 0},  {148, 5, true, true, 1, K::Col, 151},
      {50, 18, true, true, 0, K::Row, 20},  {50, 18, true, false, -1, K::None, 0},
      {240, 39, true, true, 3, K::Row, 41}, {97, 5, false, true, -1, K::None, 0},
  };
  for (const Case& S : Cases) {
    SCOPED_TRACE(testing::Message() << S.X << "," << S.Y);
    K Kind;
    Integer Edge = -5;
    EXPECT_EQ(DBGridKvRowPanelSizingAt(C, S.X, S.Y, S.ColSizing, S.RowSizing, Kind, Edge), S.Index);
    EXPECT_EQ(Kind, S.Kind);
    if (S.Index >= 0) {
      EXPECT_EQ(Edge, S.Edge);
    }
  }
}

TEST(DBGridKvRowPanelLayout, LoadedOrderIsByLeftThenTopWithHiddenColumnsFirst) {
  std::vector<TDBGridKvRowPanelCell> C = {{{101, 0, 50, 20}, true}, {{0, 21, 60, 20}, true}, {{0, 0, 100, 20}, true},
                                          {{101, 0, 0, 20}, false}};
  EXPECT_EQ(DBGridKvRowPanelOrder(C), (std::vector<Integer>{2, 1, 3, 0}));
}

TEST(DBGridKvRowPanelLayout, FillWidthReachesTheNextColumnOrTheMasterEdge) {
  // 50 on line 0, 100 on line 1, 40 on lines 0-1 (at 101).
  const TCols Columns = {{0, 1, 50}, {1, 1, 100}, {0, 2, 40}};
  TDBGridKvRowPanelLayout L = DBGridKvLayoutRowPanel(Columns, Lines());
  std::vector<TDBGridKvRowPanelCell> C = Cells(L, Columns);
  ASSERT_EQ(L.Placements[2].Left, 101);
  EXPECT_EQ(DBGridKvRowPanelFillWidth(C, 0, 50, L.MasterWidth, 1), 100);  // ends at 100, its line at 100
  EXPECT_EQ(DBGridKvRowPanelFillWidth(C, 1, 100, L.MasterWidth, 1), 100);  // nothing to fill
  EXPECT_EQ(DBGridKvRowPanelFillWidth(C, 2, 40, L.MasterWidth, 1), 40);
  // Up to the master cell's edge the column ends where the widest line ends.
  const TCols Two = {{0, 1, 50}, {1, 1, 100}};
  TDBGridKvRowPanelLayout T = DBGridKvLayoutRowPanel(Two, Lines());
  EXPECT_EQ(DBGridKvRowPanelFillWidth(Cells(T, Two), 0, 50, T.MasterWidth, 1), 100);
}

TEST(DBGridKvRowPanelLayout, MovedColumnIndexAndSnappedWidth) {
  // 100 on lines 0-1, 80 and 60 on line 0.
  const TCols Columns = {{0, 2, 100}, {0, 1, 80}, {0, 1, 60}};
  std::vector<TDBGridKvRowPanelCell> C = Cells(DBGridKvLayoutRowPanel(Columns, Lines()), Columns);
  EXPECT_EQ(DBGridKvRowPanelMoveIndex(C, 1, 0), 1);   // the column before it: the index stays
  EXPECT_EQ(DBGridKvRowPanelMoveIndex(C, 0, 2), 2);   // onto the last column: last
  EXPECT_EQ(DBGridKvRowPanelMoveIndex(C, 2, -1), 0);  // to the panel's start
  // The second column's right edge lies at 181: the first one sized to 178..184 snaps to it,
  // 177 does not.
  EXPECT_EQ(DBGridKvRowPanelSnapWidth(C, 0, 178), 181);
  EXPECT_EQ(DBGridKvRowPanelSnapWidth(C, 0, 184), 181);
  EXPECT_EQ(DBGridKvRowPanelSnapWidth(C, 0, 177), 177);
}

// ---- In a grid ----------------------------------------------------------------------------------

TEST(DBGridKvRowPanel, TheGridLaysTheColumnsOutAndRowsHoldTheMasterCell) {
  TRowPanelFixture F;
  const Integer H = F.LineHeight();
  EXPECT_GT(H, 4);
  EXPECT_EQ(F.Column(1)->GetRowPlacement().Left, 101);
  EXPECT_EQ(F.Column(2)->GetRowPlacement().Top, H + 1);
  EXPECT_EQ(F.Grid->GetGridMasterCellWidth(), 151);
  EXPECT_EQ(F.Grid->GetGridMasterCellHeight(), 2 * H + 1);
  // Every row holds the master cell and the grid line under it; the one grid column holds all.
  EXPECT_EQ(F.Grid->GetRowHeights(F.Grid->GetTopDataOffset()), 2 * H + 2);
  EXPECT_EQ(F.Grid->GetRowHeights(0), 2 * H + 2);
  EXPECT_EQ(F.Grid->GetColWidths(F.Grid->GetIndicatorOffset()), 152);
  // A wider column relays the panel out.
  F.Column(0)->SetWidth(120);
  EXPECT_EQ(F.Column(1)->GetRowPlacement().Left, 121);
  F.Column(2)->SetInRowLinePos(0);
  EXPECT_EQ(F.Column(2)->GetRowPlacement().Left, 172);
  EXPECT_EQ(F.Grid->GetRowHeights(F.Grid->GetTopDataOffset()), H + 1);
}

TEST(DBGridKvRowPanel, SwitchingThePanelOnMakesTheFirstDataColumnCurrent) {
  TDBGridKvFixture F;
  F.Grid->SetCol(F.Grid->GetIndicatorOffset() + 2);
  F.Grid->GetRowPanel()->SetActive(true);
  EXPECT_EQ(F.Grid->GetCol(), F.Grid->GetIndicatorOffset());
  TGridRowPanelKv Other(nullptr);
  Other.SetActive(false);
  F.Grid->GetRowPanel()->Assign(&Other);
  EXPECT_FALSE(F.Grid->GetRowPanel()->GetActive());
}

TEST(DBGridKvRowPanel, ColumnsTakeThePlacementOrderAfterLoading) {
  TRowPanelFixture F;
  // NAME moves to line 1 under ID: by left, then top, the order is ID, NAME, PRICE at 101.
  F.Column(1)->SetInRowLinePos(1);
  F.Column(2)->SetInRowLinePos(0);
  F.Grid->SortColumnsByRowPlacement();
  EXPECT_EQ(F.ColumnFields(), (std::vector<String>{L"ID", L"NAME", L"PRICE"}));
  F.Column(0)->SetInRowLinePos(1);
  F.Column(1)->SetInRowLinePos(0);
  F.Grid->SortColumnsByRowPlacement();
  // NAME (line 0) and ID (line 1) both start at 0: the top one first.
  EXPECT_EQ(F.ColumnFields(), (std::vector<String>{L"NAME", L"ID", L"PRICE"}));
}

TEST(DBGridKvRowPanel, HitTestMirrorsXInTheMasterWidthRightToLeft) {
  TRowPanelFixture F;
  EXPECT_EQ(F.Grid->GetColumnInRowPanelAtPos(TPoint(10, 2), true), F.Column(0));
  EXPECT_EQ(F.Grid->GetColumnInRowPanelAtPos(TPoint(500, 2), true), nullptr);
  TRect R;
  EXPECT_EQ(F.Grid->GetCellRectInRowPanelAtPos(TPoint(120, 2), R, false), F.Column(1));
  EXPECT_EQ(R, TRect(101, 0, 151, F.LineHeight()));
  F.Grid->SetBiDiMode(bdRightToLeft);
  ASSERT_TRUE(F.Grid->UseRightToLeftAlignment());
  // 10 from the right end lies in the second column (101..151 of 151).
  EXPECT_EQ(F.Grid->GetColumnInRowPanelAtPos(TPoint(10, 2), true), F.Column(1));
  EXPECT_EQ(F.Grid->GetColumnInRowPanelAtPos(TPoint(140, 2), true), F.Column(0));
}

TEST(DBGridKvRowPanel, APressOnAnInRowTitleBorderStartsColumnSizingWithinThreePixels) {
  for (Integer Dx : {-4, -3, 0, 3, 4}) {
    SCOPED_TRACE(Dx);
    TRowPanelFixture F;
    F.Form.Form->Show();
    const TPoint Origin = F.Grid->RowPanelOrigin(0);
    const TPoint P(Origin.X + 100 + Dx, Origin.Y + 5);
    F.Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(P.X, P.Y));
    EXPECT_EQ(F.Grid->GetGridState() == gsColSizingKv, std::abs(Dx) <= 3);
    F.Grid->Perform(WM_LBUTTONUP, 0, MAKELPARAM(P.X, P.Y));
    EXPECT_EQ(F.Grid->GetGridState(), gsNormalKv);
    EXPECT_EQ(F.Column(0)->GetWidth(), 100);
  }
}

// ---- The cell editor in the panel ---------------------------------------------------------------------

namespace {

// The editor's window in the grid's client coordinates.
TRect EditorRect(TCustomDBGridKv* Grid) {
  RECT W;
  ::GetWindowRect(Grid->GetInplaceEditor()->GetHandle(), &W);
  ::MapWindowPoints(nullptr, Grid->GetHandle(), reinterpret_cast<POINT*>(&W), 2);
  return TRect(W.left, W.top, W.right, W.bottom);
}

// Column I's data cell in the current row, inside the column's editor margins.
TRect PanelEditorCell(TRowPanelFixture& F, Integer I) {
  const TColumnKvInRowPanelPlacement& P = F.Column(I)->GetRowPlacement();
  const TPoint Origin = F.Grid->RowPanelOrigin(F.Grid->GetRow());
  return TRect(Origin.X + P.DataCellLeft + F.Column(I)->GetCellEditorLeftMargin(), Origin.Y + P.Top,
               Origin.X + P.DataCellLeft + P.DataCellWidth - F.Column(I)->GetCellEditorRightMargin(),
               Origin.Y + P.Top + P.Height);
}

String FieldText(TDBGridKvFixture& F, Integer I) { return F.DS->FieldByName(F.Column(I)->GetFieldName())->GetText(); }

}  // namespace

TEST(DBGridKvRowPanel, TheEditorLiesInTheCurrentColumnsDataCellAndFollowsIt) {
  TRowPanelFixture F;
  F.Form.Form->Show();
  F.Grid->SetFocus();
  F.Go(2);
  // PRICE lies on the second line, under ID.
  F.Grid->SetInRowPanelCol(2);
  F.Grid->ShowEditor();
  ASSERT_TRUE(F.Grid->GetInplaceEditor() && F.Grid->GetInplaceEditor()->GetVisible());
  EXPECT_EQ(EditorRect(F.Grid), PanelEditorCell(F, 2));
  EXPECT_GT(EditorRect(F.Grid).Top, F.Grid->RowPanelOrigin(F.Grid->GetRow()).Y + F.LineHeight());
  EXPECT_EQ(F.Grid->GetInplaceEditor()->GetText(), FieldText(F, 2));
  // Another panel column takes the editor with its own text; so does the way back.
  for (Integer I : {1, 0, 2}) {
    SCOPED_TRACE(I);
    F.Grid->SetInRowPanelCol(I);
    ASSERT_TRUE(F.Grid->GetInplaceEditor()->GetVisible());
    EXPECT_EQ(EditorRect(F.Grid), PanelEditorCell(F, I));
    EXPECT_EQ(F.Grid->GetInplaceEditor()->GetText(), FieldText(F, I));
  }
  // Another record keeps the column and brings the record's text.
  F.Go(3);
  F.Grid->ShowEditor();
  EXPECT_EQ(EditorRect(F.Grid), PanelEditorCell(F, 2));
  EXPECT_EQ(F.Grid->GetInplaceEditor()->GetText(), FieldText(F, 2));
}

TEST(DBGridKvRowPanel, WithoutThePanelTheEditorTakesTheGridCell) {
  TDBGridKvFixture F;
  F.Form.Form->Show();
  F.Grid->SetFocus();
  F.Go(2);
  F.Grid->SetSelectedIndex(1);
  F.Grid->ShowEditor();
  ASSERT_TRUE(F.Grid->GetInplaceEditor() && F.Grid->GetInplaceEditor()->GetVisible());
  const TRect Cell = F.Grid->CellRect(F.Grid->GetCol(), F.Grid->GetRow());
  const TRect R = EditorRect(F.Grid);
  EXPECT_TRUE(R.Left >= Cell.Left && R.Right <= Cell.Right && R.Top >= Cell.Top && R.Bottom <= Cell.Bottom)
      << R.Left << "," << R.Top << " " << R.Right << "," << R.Bottom;
  EXPECT_GT(R.Right - R.Left, (Cell.Right - Cell.Left) / 2);
  EXPECT_EQ(F.Grid->GetInplaceEditor()->GetText(), FieldText(F, 1));
}
