// The data grid's layout pass: the default row height, widths fitted to the client, rescaling,
// the indicator's width, the option setters and the column counts.

#include <gtest/gtest.h>

#include "tests/kvlib/dbgrid/DBGridKvLayoutTestUtil.h"

using namespace dbgridlayouttest;
using dbgridtest::CaughtMessage;

namespace {

TDBGridOptions DefaultGridOptions() {
  return TDBGridOptions{dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                        dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};
}

std::vector<Integer> Widths(const std::vector<TDBGridKvAutoFitColumn>& Columns) {
  std::vector<Integer> R;
  for (const TDBGridKvAutoFitColumn& C : Columns) R.push_back(C.Width);
  return R;
}

std::vector<Integer> ColumnWidths(TDBGridColumnsKv* Columns) {
  std::vector<Integer> R;
  for (Integer I = 0; I < Columns->GetCount(); ++I) R.push_back(Columns->GetColumn(I)->GetWidth());
  return R;
}

Integer TextHeightOf(TCanvas* Canvas, TFont* Font) {
  Canvas->GetFont()->Assign(Font);
  return Canvas->TextHeight(L"Wg");
}

}  // namespace

// ---- The default row height ---------------------------------------------------------------------------

TEST(DBGridKvLayout, RowHeightFitsWholeTextLines) {
  struct TCase {
    Integer RowHeight, TextHeight, Margin, Expected, Lines;
  } Cases[] = {
      {30, 13, 3, 29, 2},  // 27 = 2 lines and 1 pixel: down
      {40, 13, 3, 42, 3},  // 37 = 2 lines and 11 pixels: up
      {22, 13, 3, 16, 1},  // a remainder of exactly half a line stays down
      {23, 13, 3, 29, 2},
      {3, 13, 3, 16, 1},   // no whole line: one
      {16, 13, 3, 16, 1},
      {20, 0, 3, 20, 0},   // a font without height divides nothing
  };
  for (const TCase& C : Cases) {
    Integer Lines = -1;
    EXPECT_EQ(DBGridKvFitRowHeightToText(C.RowHeight, C.TextHeight, C.Margin, Lines), C.Expected) << C.RowHeight;
    EXPECT_EQ(Lines, C.Lines) << C.RowHeight;
  }
}

TEST(DBGridKvLayout, DefaultRowHeightFromTheFontOrTheRowProperties) {
  TLayoutFixture F;
  TCanvas* Canvas = F.Grid->GetCanvas();
  Integer H = TextHeightOf(Canvas, F.Grid->GetFont());
  // Margin 3, plus the row line.
  EXPECT_EQ(F.Grid->StdRowHeight(), H + 3 + 1);
  EXPECT_EQ(F.Grid->TCustomGridKv::GetDefaultRowHeight(), H + 4);
  EXPECT_EQ(F.Grid->GetDefaultRowHeight(), H + 3);
  EXPECT_EQ(F.Grid->GetRowHeights(F.Grid->GetTopDataOffset()), H + 4);

  F.Grid->SetFlat(true);
  EXPECT_EQ(F.Grid->StdRowHeight(), H + 1 + 1);

  F.Grid->SetRowHeight(30);
  EXPECT_EQ(F.Grid->StdRowHeight(), 30);
  EXPECT_EQ(F.Grid->GetRowHeights(F.Grid->GetTopDataOffset()), 30);

  // Fitted to whole lines: kept as the margin and the number of lines.
  F.Grid->SetFlat(false);
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghFitRowHeightToText);
  Integer Lines = 0;
  Integer Fitted = DBGridKvFitRowHeightToText(30, H, 4, Lines);
  EXPECT_EQ(F.Grid->StdRowHeight(), Fitted);
  EXPECT_EQ(F.Grid->GetRowLines(), Lines);
  EXPECT_EQ(F.Grid->GetRowHeight(), 4);
  F.Grid->LayoutChanged();
  EXPECT_EQ(F.Grid->StdRowHeight(), Fitted);
}

TEST(DBGridKvLayout, TitleRowTakesTheTallestTitleFont) {
  TLayoutFixture F;
  TCanvas* Canvas = F.Grid->GetCanvas();
  Integer Plain = TextHeightOf(Canvas, F.Grid->GetTitleFont());
  EXPECT_EQ(F.Grid->TitleRowHeight(), Plain + F.Grid->GetInterlinear());
  EXPECT_EQ(F.Grid->GetRowHeights(0), F.Grid->TitleRowHeight());

  F.Column(2)->GetTitle()->GetFont()->SetSize(20);
  F.Grid->LayoutChanged();
  Integer Big = TextHeightOf(Canvas, F.Column(2)->GetTitle()->GetFont());
  EXPECT_GT(Big, Plain);
  EXPECT_EQ(F.Grid->TitleRowHeight(), Big + F.Grid->GetInterlinear());

  // Set title height and lines: lines of the tallest font, the height, 2 and the row line.
  F.Grid->SetTitleLines(2);
  F.Grid->SetTitleHeight(5);
  F.Grid->LayoutChanged();
  TEXTMETRICW Metrics{};
  Canvas->GetFont()->Assign(F.Column(2)->GetTitle()->GetFont());
  ::GetTextMetricsW(Canvas->GetHandle(), &Metrics);
  EXPECT_EQ(F.Grid->TitleRowHeight(), 2 * (Metrics.tmHeight + Metrics.tmExternalLeading) + 2 + 5 + 1);
}

// ---- Widths fitted to the client -----------------------------------------------------------------------

TEST(DBGridKvLayout, WidthsFitTheClientByWeight) {
  auto Fit = [](std::vector<TDBGridKvAutoFitColumn> Columns, Integer Room) {
    DBGridKvFitWidths(Columns, Room, 0);
    return Widths(Columns);
  };
  using V = std::vector<Integer>;
  EXPECT_EQ(Fit({{100}, {100}, {200}}, 400), (V{100, 100, 200}));
  // The first column's limit clamps it; the others share the rest in a second round.
  EXPECT_EQ(Fit({{100, 0, 0, 50}, {100}, {200}}, 400), (V{50, 117, 233}));
  // The pixel rounding leaves goes to the last column.
  EXPECT_EQ(Fit({{100}, {100}, {100}}, 400), (V{133, 133, 134}));
  // A column that does not fit keeps its width, the others share what it leaves.
  EXPECT_EQ(Fit({{100, 100, 0, 0, false}, {100}, {100}}, 400), (V{100, 150, 150}));
  // A minimum wins over a share that is too small.
  EXPECT_EQ(Fit({{100, 0, 300}, {100}}, 400), (V{300, 100}));
  // No weight at all: nothing is shared and the widths stay.
  EXPECT_EQ(Fit({{0, 10}, {0, 20}, {0, 30}}, 400), (V{10, 20, 30}));
  // What is reserved (indicator, lines) comes off first; a client too small shares nothing.
  std::vector<TDBGridKvAutoFitColumn> Reserved{{100}, {100}};
  DBGridKvFitWidths(Reserved, 400, 12 + 2);
  EXPECT_EQ(Widths(Reserved), (V{193, 193}));
  EXPECT_EQ(Fit({{100}, {100}}, -50), (V{0, 0}));
}

TEST(DBGridKvLayout, AutoFitOnTheGridFillsTheClientWidth) {
  TLayoutFixture F;
  TDBGridOptions Options = DefaultGridOptions();
  F.Grid->SetOptions(Options >> dgIndicator >> dgColLines);
  F.Columns()->BeginUpdate();
  F.Columns()->Clear();
  for (const wchar_t* Field : {L"ID", L"NAME", L"PRICE"}) F.Columns()->Add()->SetFieldName(Field);
  F.Columns()->EndUpdate();
  F.SetCellAreaWidth(400);
  // Switching auto-fit on makes the widths the weights; the weights are set after it.
  F.Grid->SetAutoFitColWidths(true);
  for (Integer I = 0; I < 3; ++I) F.Column(I)->SetInitWidth(I == 2 ? 200 : 100);
  F.Grid->LayoutChanged();
  ASSERT_EQ(F.Grid->GetGridClientWidth(), 400);
  EXPECT_EQ(ColumnWidths(F.Columns()), (std::vector<Integer>{100, 100, 200}));
  EXPECT_EQ(F.Grid->GetColWidths(2), 200);

  // A limit set while the widths are the user's (a limit set under auto-fit moves the column's
  // weight to its neighbour, as a new width does); the weights stay 100, 100, 200.
  F.Grid->SetAutoFitColWidths(false);
  F.Column(0)->SetMaxWidth(50);
  F.Grid->SetAutoFitColWidths(true);
  for (Integer I = 0; I < 3; ++I) F.Column(I)->SetInitWidth(I == 2 ? 200 : 100);
  F.Grid->LayoutChanged();
  EXPECT_EQ(ColumnWidths(F.Columns()), (std::vector<Integer>{50, 117, 233}));
  EXPECT_TRUE(F.Column(0)->GetNotInWidthRange());
  EXPECT_FALSE(F.Column(1)->GetNotInWidthRange());

  // Without weights nothing is fitted.
  for (Integer I = 0; I < 3; ++I) F.Column(I)->SetInitWidth(0);
  F.Grid->LayoutChanged();
  EXPECT_EQ(ColumnWidths(F.Columns()), (std::vector<Integer>{50, 117, 233}));
}

// ---- Rescaling -------------------------------------------------------------------------------------------

TEST(DBGridKvLayout, ScaledWidthsKeepTheirScaledSum) {
  using V = std::vector<Integer>;
  V W{10, 11, 12};
  DBGridKvScaleWidths(W, 3, 2);
  EXPECT_EQ(W, (V{15, 17, 18}));
  V Zero{10, 11};
  DBGridKvScaleWidths(Zero, 3, 0);
  EXPECT_EQ(Zero, (V{10, 11}));

  TLayoutFixture F;
  F.Columns()->BeginUpdate();
  F.Columns()->Clear();
  for (Integer I = 0; I < 3; ++I) F.Columns()->Add()->SetWidth(10 + I);
  F.Columns()->EndUpdate();
  F.Grid->ChangeScale(3, 2, false);
  EXPECT_EQ(ColumnWidths(F.Columns()), (V{15, 17, 18}));
}

TEST(DBGridKvLayout, RescalingScalesTheSortMarkerAndTheOwnFonts) {
  TLayoutFixture F;
  F.Grid->TitleParams()->SetParentFont(false);
  F.Grid->TitleParams()->GetFont()->SetHeight(-10);
  F.Column(1)->GetFooter()->GetFont()->SetHeight(-12);
  F.Grid->ChangeScale(144, 96, true);
  EXPECT_EQ(F.Grid->SortMarkerFont()->GetHeight(), -12);
  EXPECT_EQ(F.Grid->TitleParams()->GetFont()->GetHeight(), -15);
  EXPECT_EQ(F.Column(1)->GetFooter()->GetFont()->GetHeight(), -18);
}

// ---- The indicator ---------------------------------------------------------------------------------------

TEST(DBGridKvLayout, IndicatorSampleHasAZeroPerDigit) {
  struct TCase {
    Integer Records;
    const wchar_t* Sample;
  } Cases[] = {{0, L"0"}, {9, L"0"}, {10, L"00"}, {99, L"00"}, {12345, L"00000"}, {-3, L"0"}, {2147483647, L"0000000000"}};
  for (const TCase& C : Cases) EXPECT_EQ(DBGridKvRecNoSampleText(C.Records), C.Sample) << C.Records;
}

TEST(DBGridKvLayout, IndicatorWidth) {
  EXPECT_EQ(DBGridKvRound(11 * 1.5), 16);
  EXPECT_EQ(DBGridKvRound(2.5), 2);
  EXPECT_EQ(DBGridKvRound(3.5), 4);

  TLayoutFixture F(9);
  EXPECT_EQ(F.Grid->CalcIndicatorColWidth(), 11);
  EXPECT_EQ(F.Grid->GetColWidths(0), 11 + 1);
  // The record numbers: at least 11 wide, wider for more digits.
  Integer Nine = F.Grid->DefaultCalcIndicatorRowNumAreaWidth();
  EXPECT_GE(Nine, 11);
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghShowRecNo);
  EXPECT_TRUE(F.Grid->GetIndicatorOptions().Contains(gioShowRecNoKv));
  EXPECT_EQ(F.Grid->CalcIndicatorColWidth(), 11 + Nine);
  AddNumberedRecords(F.DS, 1);
  EXPECT_GT(F.Grid->DefaultCalcIndicatorRowNumAreaWidth(), Nine);

  TLayoutFixture Scaled;
  Scaled.Grid->ChangeScale(3, 2, false);
  EXPECT_EQ(Scaled.Grid->CalcIndicatorColWidth(), 16);
}

// ---- Options ---------------------------------------------------------------------------------------------

TEST(DBGridKvLayout, RowSelectDropsEditing) {
  TLayoutFixture F;
  F.Grid->SetOptions(DefaultGridOptions() << dgRowSelect << dgAlwaysShowEditor);
  EXPECT_TRUE(F.Grid->GetOptions().Contains(dgRowSelect));
  EXPECT_FALSE(F.Grid->GetOptions().Contains(dgEditing));
  EXPECT_FALSE(F.Grid->GetOptions().Contains(dgAlwaysShowEditor));
  EXPECT_TRUE(F.Grid->GetBaseGridOptions().Contains(goRowSelectKv));
  EXPECT_FALSE(F.Grid->GetBaseGridOptions().Contains(goEditingKv));
}

TEST(DBGridKvLayout, ColumnResizeStandsForSizingAndMoving) {
  TLayoutFixture F;
  auto Kv = [&] { return F.Grid->GetOptionsKv(); };
  auto Base = [&] { return F.Grid->GetBaseGridOptions(); };
  F.Grid->SetOptions(DefaultGridOptions() >> dgColumnResize);
  EXPECT_FALSE(Kv().Contains(dghColumnResize));
  EXPECT_FALSE(Kv().Contains(dghColumnMove));
  EXPECT_FALSE(Base().Contains(goColSizingKv));
  EXPECT_FALSE(Base().Contains(goColMovingKv));

  F.Grid->SetOptions(DefaultGridOptions());
  EXPECT_TRUE(Kv().Contains(dghColumnResize));
  EXPECT_TRUE(Kv().Contains(dghColumnMove));
  EXPECT_TRUE(Base().Contains(goColSizingKv));
  EXPECT_TRUE(Base().Contains(goColMovingKv));

  // The pair in OptionsKv: moving dropped takes dgColumnResize along, both back bring it back.
  F.Grid->SetOptionsKv(Kv() >> dghColumnMove);
  EXPECT_FALSE(F.Grid->GetOptions().Contains(dgColumnResize));
  EXPECT_TRUE(Base().Contains(goColSizingKv));
  EXPECT_FALSE(Base().Contains(goColMovingKv));
  F.Grid->SetOptionsKv(Kv() << dghColumnMove);
  EXPECT_TRUE(F.Grid->GetOptions().Contains(dgColumnResize));
  EXPECT_TRUE(Base().Contains(goColMovingKv));
}

TEST(DBGridKvLayout, SwitchingTheIndicatorKeepsTheCurrentColumn) {
  for (Integer DataCol : {0, 2}) {
    TLayoutFixture F;
    F.Grid->SetOptions(DefaultGridOptions() >> dgIndicator);
    F.Grid->SetSelectedIndex(DataCol);
    ASSERT_EQ(F.Grid->GetCol(), DataCol);
    F.Grid->SetOptions(DefaultGridOptions());
    EXPECT_EQ(F.Grid->GetCol(), DataCol + 1) << DataCol;
    EXPECT_EQ(F.Grid->GetSelectedIndex(), DataCol);
    EXPECT_TRUE(F.Grid->GetIndicatorOptions().Contains(gioShowRowIndicatorKv));

    // Through the indicator options the same.
    F.Grid->SetIndicatorOptions({});
    EXPECT_FALSE(F.Grid->GetOptions().Contains(dgIndicator));
    EXPECT_EQ(F.Grid->GetCol(), DataCol) << DataCol;
    F.Grid->SetIndicatorOptions({gioShowRowIndicatorKv});
    EXPECT_EQ(F.Grid->GetCol(), DataCol + 1) << DataCol;
    EXPECT_EQ(F.Grid->GetSelectedIndex(), DataCol);
  }
}

// ---- Column counts ---------------------------------------------------------------------------------------

TEST(DBGridKvLayout, FrozenAndTrailingColumnsBecomeTheBaseGridsCounts) {
  TLayoutFixture F;
  F.Grid->SetFrozenCols(1);
  F.Grid->SetContraColCount(1);
  EXPECT_EQ(F.Grid->GetFixedColCount(), 2);
  EXPECT_EQ(F.Grid->GetFrozenColCount(), 1);
  EXPECT_EQ(F.Grid->TCustomGridKv::GetContraColCount(), 1);
  EXPECT_EQ(F.Grid->GetColCount(), 4);
  EXPECT_EQ(F.Grid->GetFullColCount(), 5);
  EXPECT_EQ(F.Columns()->FirstScrollVisibleColumn(), F.Column(1));
  EXPECT_EQ(F.Columns()->LastScrollVisibleColumn(), F.Column(2));
  // A hidden column is no scrolling column.
  F.Column(2)->SetVisible(false);
  F.Grid->LayoutChanged();
  EXPECT_EQ(F.Columns()->LastScrollVisibleColumn(), F.Column(1));
  EXPECT_EQ(F.Grid->GetColWidths(3), 0);
}

TEST(DBGridKvLayout, ScrollingFollowsTheActiveRecord) {
  TLayoutFixture F(30);
  Integer Top = F.Grid->GetTopDataOffset();
  TAxisGridDataLinkKv* Link = F.Grid->GetDataLink();
  for (Integer Steps : {1, 2, 10, 25}) {
    F.DS->MoveBy(Steps);
    EXPECT_EQ(F.Grid->GetRow(), Top + Link->GetActiveRecord()) << Steps;
  }
  F.DS->Last();
  EXPECT_EQ(F.Grid->GetRow(), Top + Link->GetActiveRecord());
  EXPECT_EQ(F.Grid->GetRow(), F.Grid->GetRowCount() - 1);
}

TEST(DBGridKvLayout, TheSumListTakesTheDataSource) {
  TLayoutFixture F;
  EXPECT_EQ(F.Grid->GetSumList()->GetDataSet(), F.DS);
  F.Grid->SetDataSource(nullptr);
  EXPECT_EQ(F.Grid->GetSumList()->GetDataSet(), nullptr);
}

TEST(DBGridKvLayout, AFailingPassGivesItsLocksBack) {
  TLayoutFixture F;
  F.Grid->FailRowHeights = true;
  EXPECT_EQ(CaughtMessage([&] { F.Grid->LayoutChanged(); }), L"row heights failed");
  EXPECT_FALSE(F.Grid->PaintLocked());
  EXPECT_EQ(F.Grid->GetLayoutLock(), 0);
  EXPECT_EQ(F.Grid->GetUpdateLock(), 0);
  F.Grid->FailRowHeights = false;
  F.Grid->LayoutChanged();
  EXPECT_EQ(F.Grid->GetRowCount(), F.Grid->GetTopDataOffset() + 3);
}
