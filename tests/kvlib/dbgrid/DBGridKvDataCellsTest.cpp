// Data cell painting: the decisions every cell shares (3D frames, fill styles, highlights without
// a style, the overlay) as tables of facts, and the painting itself through the recording canvas:
// colours, highlight, focus frames, check boxes, the events and their order, and what a failing
// event leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "framework/Themes.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"

using namespace dbgridtest;
using namespace recordingcanvas;

namespace {

// A grid that remembers the rectangle and state of every cell it paints, and may answer the
// themed-selection test itself.
class TPaintGrid : public TTestDBGridKv {
 public:
  using TTestDBGridKv::TTestDBGridKv;
  // Setting ThemedSelection to 0 answers false for all cells, 1 answers true for cells whose state
  // holds gdFocused or gdSelected, and -1 leaves the answer to the base class. A test can so fix
  // the themed or the plain path without depending on the machine's theme.
  bool CellHighlighted(Integer ACol, Integer ARow, TGridDrawState AState, Integer DataRow,
                       Integer ColumnIndex) override {
    if (ThemedSelection >= 0) return ThemedSelection > 0 && (AState.Contains(gdFocused) || AState.Contains(gdSelected));
    return TTestDBGridKv::CellHighlighted(ACol, ARow, AState, DataRow, ColumnIndex);
  }
  Integer ThemedSelection = -1;  // -1: the base grid's answer
  // Keyed by {column, row} in grid coordinates. Paint empties the map first, so after a paint it
  // holds just the cells that paint drew.
  std::map<std::pair<Integer, Integer>, TRect> Rects;
  std::map<std::pair<Integer, Integer>, TGridDrawState> States;
  // Runs once, right after the first cell of the next paint has been drawn, while the grid is
  // still painting.
  std::function<void()> DuringPaint;

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) override {
    // Recorded before the base class draws, so the rectangle is known even if an event throws in
    // the middle of the cell.
    Rects[{ACol, ARow}] = ARect;
    States[{ACol, ARow}] = State;
    TTestDBGridKv::DrawCell(ACol, ARow, ARect, State);
    if (DuringPaint) {
      // The callable is copied and the member cleared before the call. Otherwise a cell drawn
      // through DrawCell by the callback would start it again, and clearing the member afterwards
      // would let later cells of the same paint run it too.
      auto Run = DuringPaint;
      DuringPaint = nullptr;
      Run();
    }
  }
};

// The painting grid over the test dataset (ID, NAME, PRICE, CREATED; three records), themes off.
struct TPaintFixture {
  // Declared first on purpose: members are built in order and destroyed in reverse, so themes are
  // off before the form and its grids exist and stay off until they are gone.
  TNoThemesScope Classic;
  TDBGridKvFixture F{false};
  TPaintGrid* Grid;
  // The initializer uses F.Form, which works because F is declared before Grid. The grid gets the
  // form as its owner, so the fixture keeps a plain pointer and has no destructor.
  TPaintFixture() : Grid(new TPaintGrid(F.Form.Form)) {
    // The base fixture brings a grid of its own. It is hidden so that the painting grid alone
    // shows on the form and can take the focus.
    F.Grid->SetVisible(false);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(F.Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(F.Source);
  }
  // The grid's whole picture; Rec must outlive the answer.
  const TRecording& Paint(TRecordingCanvas& Rec) {
    // Without this a rectangle from an earlier layout could answer for a cell that the new paint
    // did not draw.
    Grid->Rects.clear();
    // The recorder's device context travels in WPARAM, so the grid draws into the recording
    // instead of on the screen.
    Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
    return Rec.Finish();
  }
  // The form must be visible before SetFocus, since a hidden window can't take the focus. The
  // pumped messages may already paint the grid, so a test that counts events resets its counters
  // after this call.
  void Focus() {
    ctltest::ShowSettled(F.Form.Form);
    Grid->SetFocus();
    ctltest::Pump();
  }
  // Coordinates include the indicator column and the title row: {1, 1} is the ID of the first
  // record and {2, 2} the NAME of the second. A cell the last paint did not draw makes at() throw,
  // so call Paint first.
  TRect CellRect(Integer ACol, Integer ARow) const { return Grid->Rects.at({ACol, ARow}); }
  // The colours of every plain fill covering the cell, in order: its background, then a tint.
  static std::vector<TColor> FillsAt(const TRecording& R, const TRect& Cell) {
    // A fill counts when it contains the whole cell, so a larger area fill is included and a
    // partial one, such as a grid line, is not. Other raster operations than PATCOPY are left out.
    std::vector<TColor> Colors;
    for (const TRecordedFill& Fill : R.Fills)
      if (Fill.Rop == PATCOPY && Fill.Rect.Left <= Cell.Left && Fill.Rect.Top <= Cell.Top &&
          Fill.Rect.Right >= Cell.Right && Fill.Rect.Bottom >= Cell.Bottom)
        Colors.push_back(Fill.Color);
    return Colors;
  }
  // Takes the first fill, which is the background; a tint drawn later does not change the answer.
  // With no covering fill the answer is clNone, which then fails the colour comparison in the
  // test.
  static TColor FillAt(const TRecording& R, const TRect& Cell) {
    std::vector<TColor> Colors = FillsAt(R, Cell);
    return Colors.empty() ? clNone : Colors.front();
  }
};

}  // namespace

// ---- The shared decisions -----------------------------------------------------------------------------

TEST(DBGridKvDataCells, CellIs3DByAreaAndOption) {
  // Indicator column 0, a title row and a filter row (top data offset 2), rows up to 10, footer rows
  // after them, one frozen column.
  struct {
    const char* What;
    TDBGridKvOptions Options;
    TGridDrawState State;
    Integer ACol, ARow;
    // Matters on row 1, the filter row: the same cell with the same options loses its 3D frame
    // when this is true and keeps it when false.
    bool ColumnFilterVisible;
    bool Expected;
  } Cases[] = {
      {"indicator, fixed 3D", {dghFixed3D}, {gdFixed}, 0, 5, false, true},
      {"title, fixed 3D", {dghFixed3D}, {gdFixed}, 3, 0, false, true},
      {"title without the option", {dghData3D}, {gdFixed}, 3, 0, false, false},
      {"filter row with a visible filter", {dghFixed3D}, {gdFixed}, 3, 1, true, false},
      {"filter row without one", {dghFixed3D}, {gdFixed}, 3, 1, false, true},
      {"footer, footer 3D", {dghFooter3D}, {gdFixed}, 3, 11, false, true},
      {"footer, data 3D", {dghData3D}, {}, 3, 11, false, false},
      {"data, data 3D", {dghData3D}, {}, 3, 5, false, true},
      {"data, fixed 3D only", {dghFixed3D}, {}, 3, 5, false, false},
      {"frozen data cell", {dghFrozen3D}, {}, 1, 5, false, true},
      {"data cell after the frozen one", {dghFrozen3D}, {}, 2, 5, false, false},
      {"frozen column's title", {dghFrozen3D}, {gdFixed}, 1, 0, false, false},
  };
  for (const auto& C : Cases) {
    // The cases share one layout: column 0 is the indicator, column 1 is frozen and column 2 is
    // the first that scrolls; rows 0 and 1 lie above the data.
    TCellIs3DFactsKv F;
    F.OptionsKv = C.Options;
    F.State = C.State;
    F.ACol = C.ACol;
    F.ARow = C.ARow;
    F.IndicatorOffset = 1;
    F.TopDataOffset = 2;
    // Row 11 equals this count, so it is the first footer row, while row 5 is well inside the
    // data.
    F.RowCount = 11;
    F.HasFooterRows = true;
    F.FrozenCols = 1;
    F.FilterRowUnderTitle = true;
    F.ColumnFilterVisible = C.ColumnFilterVisible;
    EXPECT_EQ(CellIs3DKv(F), C.Expected) << C.What;
  }
}

TEST(DBGridKvDataCells, FixedFillStylesAndThemedCells) {
  struct {
    // Flat wins over themes: flat with 3D gives a gradient, flat without 3D a solid fill. A cell
    // that is not flat is themed when 3D and themes are both on, and solid otherwise.
    bool Flat, Fixed3D, Themes;
    TGridCellFillStyleKv Expected;
  } Fills[] = {
      {true, true, true, cfstGradientKv}, {true, false, true, cfstSolidKv}, {false, true, true, cfstThemedKv},
      {false, true, false, cfstSolidKv},  {false, false, false, cfstSolidKv},
  };
  for (const auto& C : Fills)
    EXPECT_EQ(FixedCellFillStyleKv(C.Flat, C.Fixed3D, C.Themes), C.Expected) << C.Flat << C.Fixed3D << C.Themes;

  // The fill styles that should not count are set to the opposite of the one that should. For
  // example the solid title has a themed indicator and footer and must still answer false, and a
  // data cell answers false although all three are themed.
  struct {
    const char* What;
    THorzCellAreaTypeKv H;
    TVertCellAreaTypeKv V;
    TGridCellFillStyleKv Title, Indicator, Footer;
    bool Expected;
  } Cells[] = {
      {"themed title", hctDataKv, vctTitleKv, cfstThemedKv, cfstSolidKv, cfstSolidKv, true},
      {"solid title", hctDataKv, vctTitleKv, cfstSolidKv, cfstThemedKv, cfstThemedKv, false},
      {"indicator title by the titles", hctIndicatorKv, vctTitleKv, cfstThemedKv, cfstSolidKv, cfstSolidKv, true},
      {"indicator cell by the indicator", hctIndicatorKv, vctDataKv, cfstSolidKv, cfstThemedKv, cfstSolidKv, true},
      {"themed footer", hctDataKv, vctFooterKv, cfstSolidKv, cfstSolidKv, cfstThemedKv, true},
      {"data cell", hctDataKv, vctDataKv, cfstThemedKv, cfstThemedKv, cfstThemedKv, false},
  };
  for (const auto& C : Cells) {
    TFixedCellByStyleFactsKv F;
    F.StyledOrThemed = true;
    F.AreaType = {C.H, C.V};
    F.TitleFill = C.Title;
    F.IndicatorFill = C.Indicator;
    F.FooterFill = C.Footer;
    EXPECT_EQ(DrawFixedCellByStyleKv(F), C.Expected) << C.What;
    // The same facts again with neither style nor theme: the answer must be false whatever the
    // area and its fill.
    F.StyledOrThemed = false;
    EXPECT_FALSE(DrawFixedCellByStyleKv(F)) << C.What;
  }
}

// Without a style: the highlight colours of a focused grid, and the current cell and the others
// of an unfocused one.
TEST(DBGridKvDataCells, HighlightWithoutAStyle) {
  struct {
    const char* What;
    // Each setter starts from default facts and turns on just what its case needs, so a fact not
    // named there is at its default.
    std::function<void(TFallbackHighlightFactsKv&)> Set;
    bool Highlighted;
    TColor Background, Font;
  } Cases[] = {
      {"a selected cell, focused", [](auto& F) { F.InSelection = F.Focused = true; }, true, clHighlight,
       clHighlightText},
      {"the current cell, focused", [](auto& F) {
         F.State = {gdSelected, gdFocused};
         F.Focused = F.HighlightFocus = F.InCurrentRow = F.InCurrentColumn = true;
       }, true, clHighlight, clHighlightText},
      {"the current cell, unfocused, shown always", [](auto& F) {
         F.State = {gdSelected};
         F.AlwaysShowSelection = F.InCurrentRow = F.InCurrentColumn = true;
       }, true, clBtnShadow, clHighlightText},
      {"a selected cell of another row, unfocused", [](auto& F) { F.InSelection = true; }, true, clBtnFace, clNone},
      {"another cell of the current row with the row highlight", [](auto& F) {
         F.RowHighlight = F.InCurrentRow = true;
       }, true, clBtnFace, clNone},
      {"the current cell, unfocused, not shown", [](auto& F) {
         F.State = {gdSelected};
         F.InCurrentRow = F.InCurrentColumn = true;
       }, false, clWindow, clNone},
      {"the current cell under an update lock", [](auto& F) {
         // The same facts as the focused current cell above plus the update lock, which alone
         // takes the highlight away.
         F.State = {gdSelected, gdFocused};
         F.Focused = F.HighlightFocus = F.InCurrentRow = F.InCurrentColumn = F.UpdateLocked = true;
       }, false, clWindow, clNone},
      {"row select ignores the lock", [](auto& F) {
         // RowSelect decides before the lock is looked at, so the highlight stays even though
         // UpdateLocked is set.
         F.Focused = F.HighlightFocus = F.InCurrentRow = F.RowSelect = F.UpdateLocked = true;
       }, true, clHighlight, clHighlightText},
  };
  for (const auto& C : Cases) {
    TFallbackHighlightFactsKv F;
    C.Set(F);
    // clWindow goes in as the cell's own background. Cases without a highlight expect it back
    // unchanged.
    TDataCellHighlightKv R = FallbackDataCellHighlightKv(F, clWindow);
    EXPECT_EQ(R.Highlighted, C.Highlighted) << C.What;
    EXPECT_EQ(R.Background, C.Background) << C.What;
    // FontColor has a meaning only when FontColorSet is true; clNone in the table stands for a
    // font colour left alone.
    EXPECT_EQ(R.FontColorSet ? R.FontColor : clNone, C.Font) << C.What;
  }
}

TEST(DBGridKvDataCells, FixedSelectionColoursWithoutAStyle) {
  // clHighlight is a system colour that differs between machines, so the expected mix is computed
  // at run time instead of being written as a constant.
  const TColor Dark = MixColors(TColor(RGB(64, 64, 64)), clHighlight, 63);
  struct {
    // Titles and subtitles expect the dark mix both with and without the focus. The indicator and
    // footer cases that have the focus expect the highlight colours; without it the indicator
    // expects the dark mix and the footer clBtnFace with no font colour.
    THorzCellAreaTypeKv H;
    TVertCellAreaTypeKv V;
    bool Focused;
    TColor Background, Font;
  } Cases[] = {
      {hctDataKv, vctTitleKv, false, Dark, clWhite},          {hctDataKv, vctSubTitleKv, true, Dark, clWhite},
      {hctIndicatorKv, vctDataKv, false, Dark, clWhite},      {hctIndicatorKv, vctAboveFooterKv, true, clHighlight, clHighlightText},
      {hctDataKv, vctFooterKv, true, clHighlight, clHighlightText}, {hctDataKv, vctFooterKv, false, clBtnFace, clNone},
  };
  for (const auto& C : Cases) {
    TColor Background = clWindow, Font;
    EXPECT_TRUE(FallbackCellSelectionColorsKv(true, {C.H, C.V}, C.Focused, Background, Font)) << C.H << C.V;
    EXPECT_EQ(Background, C.Background) << C.H << C.V;
    EXPECT_EQ(Font, C.Font) << C.H << C.V;
  }
  // With false as the first argument the function must decline and leave the caller's background
  // as it was, even for a focused title.
  TColor Background = clWindow, Font;
  EXPECT_FALSE(FallbackCellSelectionColorsKv(false, {hctDataKv, vctTitleKv}, true, Background, Font));
  EXPECT_EQ(Background, clWindow);
}

TEST(DBGridKvDataCells, OverlayDecision) {
  // Every colour source gets a different colour, and the two alphas differ from each other and
  // from 255, so the result shows which branch was taken. clTeal with 40, for instance, can come
  // from the row highlight alone.
  auto Facts = [] {
    TDataCellOverlayFactsKv F;
    F.Highlight = true;
    F.Focused = true;
    F.CurrentCellColor = clNavy;
    F.InactiveColor = clGray;
    F.RowHighlightColor = clTeal;
    F.RowHighlightAlpha = 40;
    F.SelectionColor = clPurple;
    F.SelectionAlpha = 60;
    return F;
  };
  struct {
    const char* What;
    std::function<void(TDataCellOverlayFactsKv&)> Set;
    TColor Color;
    Byte Alpha;
  } Cases[] = {
      {"not highlighted", [](auto& F) { F.Highlight = false; }, clNone, 255},
      {"a themed band not drawn yet", [](auto& F) { F.CellHighlighted = true; }, clNone, 255},
      {"the current cell, focused", [](auto& F) { F.State = {gdCurrent, gdSelected}; }, clNavy, 255},
      {"the current cell, unfocused", [](auto& F) { F.State = {gdCurrent}, F.Focused = false; }, clGray, 255},
      {"the current cell under a custom style", [](auto& F) {
         // Focused is still true here, so clMaroon instead of clNavy shows that the custom style
         // is asked before the current cell colour.
         F.State = {gdCurrent}, F.CustomStyle = true, F.CustomSelectedFill = clMaroon;
       }, clMaroon, 255},
      {"the current row's other cells", [](auto& F) { F.RowHighlight = F.InCurrentRow = true; }, clTeal, 40},
      {"the current row under row select", [](auto& F) {
         // Row select changes the source: the cell gets the selection colour with alpha 60, not
         // the row highlight's clTeal with 40, although RowHighlight is on.
         F.RowHighlight = F.InCurrentRow = F.RowSelect = true, F.State = {gdSelected};
       }, clPurple, 60},
      {"a selected cell", [](auto& F) { F.State = {gdSelected}; }, clPurple, 60},
      {"a selected cell of the selected row", [](auto& F) { F.State = {gdSelected, gdRowSelected}; }, clPurple, 255},
      {"a highlight without selection", [](auto&) {}, clNone, 255},
      {"a themed band already drawn", [](auto& F) {
         // CellHighlighted alone suppresses the overlay, as the second case shows. Once the band
         // has been drawn by the theme the selection tint goes over it as usual.
         F.CellHighlighted = F.DrawnByThemed = true, F.State = {gdSelected};
       }, clPurple, 60},
  };
  for (const auto& C : Cases) {
    TDataCellOverlayFactsKv F = Facts();
    C.Set(F);
    TDataCellOverlayKv R = DataCellOverlayKv(F);
    EXPECT_EQ(R.Color, C.Color) << C.What;
    // Without a colour nothing is overlaid, so the alpha has no meaning and is not compared.
    if (C.Color != clNone) {
      EXPECT_EQ(R.Alpha, C.Alpha) << C.What;
    }
  }
}

// ---- Painting -----------------------------------------------------------------------------------------

// The focus frame of a focused cell: its rectangle, 1 pixel inside under a themed selection.
TEST(DBGridKvDataCells, FocusFrameAroundTheCurrentCell) {
  for (bool Themed : {false, true}) {
    TPaintFixture P;
    // Both values override the base grid's answer, so the -1 default never applies in this test.
    P.Grid->ThemedSelection = Themed ? 1 : 0;
    P.Focus();
    TRecordingCanvas Rec;
    const TRecording& R = P.Paint(Rec);
    TRect Cell = P.CellRect(1, 1);
    if (Themed) InflateRect(Cell, -1, -1);
    ASSERT_EQ(R.FocusRects().size(), 1u) << Themed;
    EXPECT_EQ(R.FocusRects()[0], Cell) << Themed;
  }
}

// A paint takes the focus once for all its cells, and the next paint takes it anew.
TEST(DBGridKvDataCells, EachPaintTakesTheFocusAnew) {
  TPaintFixture P;
  P.Focus();
  {
    // Each paint has its own recorder, so the frames of the first can't be counted in the second.
    TRecordingCanvas Rec;
    EXPECT_EQ(P.Paint(Rec).FocusRects().size(), 1u);
  }
  ::SetFocus(nullptr);
  // Lets the messages of the focus change reach the grid before it is asked.
  ctltest::Pump();
  // If the grid still had the focus, the empty frame list expected below would prove nothing, so
  // the test stops here.
  ASSERT_FALSE(P.Grid->Focused());
  // Outside a paint the answer is the window manager's.
  EXPECT_FALSE(P.Grid->PaintFocused());
  TRecordingCanvas Rec;
  EXPECT_TRUE(P.Paint(Rec).FocusRects().empty());
}

// With row select every cell of the current row draws its piece of one frame: the frame reaches
// 2 pixels into the neighbours and the cell's clip cuts it.
TEST(DBGridKvDataCells, RowSelectDrawsOneFrameAcrossTheRow) {
  TPaintFixture P;
  P.Grid->SetOptions(P.Grid->GetOptions() + TDBGridOptions{dgRowSelect});
  P.Focus();
  TRecordingCanvas Rec;
  const TRecording& R = P.Paint(Rec);
  const Integer Last = P.Grid->GetColumns()->GetCount() - 1;
  const bool ColLines = P.Grid->GetOptions().Contains(dgColLines);
  std::vector<TRect> Frames = R.FocusRects();
  // One frame per column is expected; the loop below indexes Frames by column and relies on this
  // count.
  ASSERT_EQ(Integer(Frames.size()), Last + 1);
  for (Integer I = 0; I <= Last; ++I) {
    TRect Clip = P.CellRect(I + 1, 1);
    // The clip takes in the one pixel column line after the cell, so the frame runs on without a
    // gap. The last column has no neighbour to join, so its clip stays at the cell.
    if (ColLines && I != Last) Clip.Right += 1;
    // With column lines, a middle cell from 100 to 200 has a clip from 100 to 201 and a frame from
    // 98 to 203: both vertical sides fall outside the clip and just the top and bottom are seen.
    // The first cell keeps its left edge and the last its right edge, which closes the frame.
    TRect Frame = Clip;
    if (I != 0) Frame.Left -= 2;
    if (I != Last) Frame.Right += 2;
    EXPECT_EQ(Frames[size_t(I)], Frame) << I;
    // The clip comes just before its frame.
    const TRecordedRectangle* Drawn = nullptr;
    for (const TRecordedRectangle& Rc : R.Rectangles)
      if (Rc.Rect == Frame) Drawn = &Rc;
    ASSERT_NE(Drawn, nullptr) << I;
    // Each match replaces the one before, so with clips listed in drawing order the loop ends on
    // the latest clip set before the frame.
    const TRecordedClip* Before = nullptr;
    for (const TRecordedClip& C : R.Clips)
      if (C.Seq < Drawn->Seq) Before = &C;
    ASSERT_NE(Before, nullptr) << I;
    EXPECT_EQ(Before->Kind, TRecordedClip::Intersect) << I;
    EXPECT_EQ(Before->Rect, Clip) << I;
  }
}

// Alternating row colours need two colours and a column without a colour of its own.
TEST(DBGridKvDataCells, OddAndEvenRowColours) {
  struct {
    const char* What;
    TColor Odd, Even, ColumnColor;
    TColor Rows[3];
  } Cases[] = {
      {"equal colours", clWindow, clWindow, clDefault, {clWindow, clWindow, clWindow}},
      {"two colours", clYellow, clAqua, clDefault, {clYellow, clAqua, clYellow}},
      {"a column of its own colour", clYellow, clAqua, clLime, {clLime, clLime, clLime}},
  };
  for (const auto& C : Cases) {
    TPaintFixture P;
    P.Grid->SetOddRowColor(C.Odd);
    P.Grid->SetEvenRowColor(C.Even);
    // Columns are counted from 0 without the indicator, so column 1 here is grid column 2, the one
    // whose fills are checked below.
    if (C.ColumnColor != clDefault) P.Grid->GetColumns()->GetColumn(1)->SetColor(C.ColumnColor);
    TRecordingCanvas Rec;
    const TRecording& R = P.Paint(Rec);
    // Row 0 is the title, so data rows run from 1 to 3: rows 1 and 3 take the odd colour and row 2
    // the even one.
    for (Integer Row = 1; Row <= 3; ++Row)
      EXPECT_EQ(TPaintFixture::FillAt(R, P.CellRect(2, Row)), Rgb(C.Rows[Row - 1])) << C.What << " row " << Row;
  }
}

// OnGetCellParams can keep the current cell in its own background.
TEST(DBGridKvDataCells, SuppressActiveCellColorKeepsTheBackground) {
  for (bool Suppress : {false, true}) {
    TPaintFixture P;
    // The handler runs for the painted data cells and sets the flag for all of them; the current
    // cell is the one checked.
    P.Grid->SetOnGetCellParams([&](TObject*, TColumnKv*, TFont*, TColor&, TGridDrawState) {
      if (Suppress) P.Grid->GetColCellParams()->FSuppressActiveCellColor = true;
    });
    P.Focus();
    TRecordingCanvas Rec;
    const TRecording& R = P.Paint(Rec);
    // The first fill is compared, so without suppression the background itself must already have
    // the selection colour, before any tint goes over it.
    TColor Expected = Suppress ? Rgb(clWindow) : Rgb(P.Grid->GetStyle()->GetSelectionColor());
    EXPECT_EQ(TPaintFixture::FillAt(R, P.CellRect(1, 1)), Expected) << Suppress;
    // The tint over a solid background is a fill of its own.
    EXPECT_EQ(TPaintFixture::FillsAt(R, P.CellRect(1, 1)).size(), Suppress ? 1u : 2u) << Suppress;
    EXPECT_TRUE(R.Blends.empty()) << Suppress;
  }
}

// An empty dataset shows its first row as a data row without values; without a dataset the data
// cells are only filled.
TEST(DBGridKvDataCells, EmptyDatasetAndNoDataset) {
  {
    TPaintFixture P;
    while (!P.F.DS->IsEmpty()) P.F.DS->Delete();
    std::vector<String> Texts;
    P.Grid->SetOnAdvDrawDataCell([&](TCustomDBGridKv*, const TGridCoord& Cell, const TGridCoord&, TColumnKv*,
                                     const TRect&, TColCellParamsKv*& Params, bool&) {
      if (Cell.Y == 1) Texts.push_back(Params->GetText());
    });
    TRecordingCanvas Rec;
    P.Paint(Rec);
    // Four empty strings prove two things: the event fired once for each of the four columns, and
    // the missing record gave no leftover text from a deleted one.
    EXPECT_EQ(Texts, std::vector<String>(4, String()));
  }
  {
    TPaintFixture P;
    P.Grid->SetDataSource(nullptr);
    // No column parameters can be filled without a dataset, so the event must not fire at all; the
    // cell still gets its window colour.
    bool Fired = false;
    P.Grid->SetOnAdvDrawDataCell(
        [&](TCustomDBGridKv*, const TGridCoord&, const TGridCoord&, TColumnKv*, const TRect&, TColCellParamsKv*&, bool&) {
          Fired = true;
        });
    TRecordingCanvas Rec;
    const TRecording& R = P.Paint(Rec);
    EXPECT_FALSE(Fired);
    EXPECT_EQ(TPaintFixture::FillAt(R, P.CellRect(1, 1)), Rgb(clWindow));
  }
}

// A row past the record count paints only its background.
TEST(DBGridKvDataCells, RowPastTheRecordsPaintsItsBackground) {
  TPaintFixture P;
  // The grid is 500 pixels wide, so nothing else is painted at 600 and what is recorded there
  // comes from the extra call alone.
  const TRect Far(600, 0, 650, 20);
  // The call has to happen inside a paint, while the grid draws into the recorder. Grid column 2
  // and row 10 go with data column 1 and data row 9, far past the three records.
  P.Grid->DuringPaint = [&] {
    P.Grid->PaintDataCell(2, 10, 1, 9, Far, {}, TCellAreaTypeKv{hctDataKv, vctDataKv});
  };
  Integer Events = 0;
  P.Grid->SetOnGetCellParams([&](TObject*, TColumnKv*, TFont*, TColor&, TGridDrawState) { ++Events; });
  TRecordingCanvas Rec;
  const TRecording& R = P.Paint(Rec);
  std::vector<TRecordedFill> Fills = R.FillsIn(Far);
  ASSERT_EQ(Fills.size(), 1u);
  EXPECT_EQ(Fills[0].Color, Rgb(clWindow));
  // A text at 600 or beyond could only belong to the far cell, which must draw no value.
  for (const TRecordedText& T : R.Texts) EXPECT_LT(T.Pos.X, 600) << T.Text.c_str();
  EXPECT_EQ(Events, 12);  // the twelve cells on view, not the far one
}

// A check box keeps the system's size, centred, and the cell's clip cuts what does not fit.
TEST(DBGridKvDataCells, CheckBoxInANarrowCellIsCentredAndClipped) {
  TPaintFixture P;
  TColumnKv* Column = P.Grid->GetColumns()->GetColumn(0);
  Column->SetCheckboxes(true);
  Column->SetWidth(6);
  // Lays the grid out again so that the new width is in the cell rectangles before the paint.
  P.Grid->LayoutChanged();
  TRecordingCanvas Rec;
  const TRecording& R = P.Paint(Rec);
  TRect Cell = P.CellRect(1, 2);
  // Makes sure the cell really is narrower than the box; otherwise nothing would be clipped and
  // the checks below would have no sense.
  ASSERT_LT(Cell.Width(), CheckBoxSizeKv().cx);
  const TRecordedClip* Clip = nullptr;
  for (const TRecordedClip& C : R.Clips)
    if (C.Kind == TRecordedClip::Intersect && C.Rect == Cell) Clip = &C;
  ASSERT_NE(Clip, nullptr);
  // What is drawn after the clip, until it is given back, spans the box.
  TRect Drawn(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  // Becomes the sequence number of the first clip operation after the cell's clip that is not
  // another intersection. INT_MAX means that none follows and everything after the clip counts.
  Integer End = INT_MAX;
  for (const TRecordedClip& C : R.Clips)
    if (C.Seq > Clip->Seq && C.Kind != TRecordedClip::Intersect) End = std::min(End, C.Seq);
  // Widens Drawn by a rectangle if it was drawn strictly between the cell's clip and End, so the
  // painting of other cells stays out.
  auto Take = [&](Integer Seq, const TRect& Rc) {
    if (Seq <= Clip->Seq || Seq >= End) return;
    Drawn.Left = std::min(Drawn.Left, Rc.Left);
    Drawn.Top = std::min(Drawn.Top, Rc.Top);
    Drawn.Right = std::max(Drawn.Right, Rc.Right);
    Drawn.Bottom = std::max(Drawn.Bottom, Rc.Bottom);
  };
  for (const auto& X : R.Fills) Take(X.Seq, X.Rect);
  for (const auto& X : R.Copies) Take(X.Seq, X.Rect);
  // A line may run in either direction, so its ends are sorted, and 1 is added because Right and
  // Bottom are exclusive. A line from (5, 3) to (2, 3) becomes the rectangle 2, 3, 6, 4.
  for (const auto& X : R.Lines) Take(X.Seq, TRect(std::min(X.From.X, X.To.X), std::min(X.From.Y, X.To.Y),
                                                  std::max(X.From.X, X.To.X) + 1, std::max(X.From.Y, X.To.Y) + 1));
  ASSERT_LT(Drawn.Left, Drawn.Right);
  // The recorded rectangles are compared before clipping: reaching past the cell on both sides
  // shows that the box was not shrunk to fit.
  EXPECT_LT(Drawn.Left, Cell.Left);
  EXPECT_GT(Drawn.Right, Cell.Right);
  // The tolerance covers rounding when box and cell differ by an odd number of pixels. A box 13
  // wide in a cell 6 wide has 7 pixels over, so its centre is half a pixel off.
  EXPECT_NEAR((Drawn.Left + Drawn.Right) / 2.0, (Cell.Left + Cell.Right) / 2.0, 1.0);
}

// The grid's OnAdvDrawDataCell takes the cell: the column's event and the default drawing stay
// out, the focus frame is still drawn.
TEST(DBGridKvDataCells, ProcessedByTheGridSkipsTheRest) {
  TPaintFixture P;
  Integer GridCalls = 0, ColumnCalls = 0;
  P.Grid->SetOnAdvDrawDataCell([&](TCustomDBGridKv*, const TGridCoord&, const TGridCoord&, TColumnKv*, const TRect&,
                                   TColCellParamsKv*&, bool& Processed) {
    ++GridCalls;
    Processed = true;
  });
  for (Integer I = 0; I < 4; ++I)
    P.Grid->GetColumns()->GetColumn(I)->SetOnAdvDrawDataCell(
        [&](TCustomDBGridKv*, const TGridCoord&, const TGridCoord&, TColumnKv*, const TRect&, TColCellParamsKv*&,
            bool&) { ++ColumnCalls; });
  P.Focus();
  // Focus shows the form and may have painted the grid already; from here the counts belong to the
  // recorded paint alone.
  GridCalls = ColumnCalls = 0;
  TRecordingCanvas Rec;
  const TRecording& R = P.Paint(Rec);
  // Four columns by three records; the title row and the indicator do not raise this event.
  EXPECT_EQ(GridCalls, 12);
  EXPECT_EQ(ColumnCalls, 0);
  // The name is in the data, so its absence shows that the default drawing was skipped.
  EXPECT_EQ(R.FindText(L"Elma"), nullptr);
  EXPECT_EQ(R.FocusRects().size(), 1u);
}

// The events' order for one cell, and the column's event after the grid's when the grid leaves it.
TEST(DBGridKvDataCells, EventsRunInOrder) {
  TPaintFixture P;
  // Handlers add to the trace for the NAME column alone, so entries of other cells don't come
  // between the four steps of one cell.
  std::vector<std::string> Trace;
  TColumnKv* Name = P.Grid->GetColumns()->GetColumn(1);
  P.Grid->SetOnGetCellParams([&](TObject*, TColumnKv* Column, TFont*, TColor&, TGridDrawState) {
    if (Column == Name) Trace.push_back("params");
  });
  P.Grid->SetOnAdvDrawDataCell([&](TCustomDBGridKv*, const TGridCoord&, const TGridCoord&, TColumnKv* Column,
                                   const TRect&, TColCellParamsKv*&, bool&) {
    if (Column == Name) Trace.push_back("grid");
  });
  Name->SetOnAdvDrawDataCell([&](TCustomDBGridKv*, const TGridCoord&, const TGridCoord&, TColumnKv*, const TRect&,
                                 TColCellParamsKv*&, bool&) { Trace.push_back("column"); });
  P.Grid->SetOnDrawColumnCell([&](TObject*, const TRect&, Integer DataCol, TColumnKv*, TGridDrawState) {
    // Here the column is known by its data index, which is 1 for NAME.
    if (DataCol == 1) Trace.push_back("draw");
  });
  TRecordingCanvas Rec;
  const TRecording& R = P.Paint(Rec);
  std::vector<std::string> One = {"params", "grid", "column", "draw"};
  std::vector<std::string> Expected;
  for (Integer Row = 0; Row < 3; ++Row) Expected.insert(Expected.end(), One.begin(), One.end());
  EXPECT_EQ(Trace, Expected);
  // None of the handlers sets Processed, so the default drawing must still put the text into the
  // cell.
  EXPECT_NE(R.FindText(L"Armut"), nullptr);
}

// A failing event passes on after the reading position is given back; the next paint is whole.
TEST(DBGridKvDataCells, FailingEventLeavesTheGridAsItWas) {
  for (const char* Event : {"OnGetCellParams", "OnAdvDrawDataCell", "OnDrawColumnCell"}) {
    TPaintFixture P;
    P.F.Go(2);
    TAxisGridDataLinkKv* Link = P.Grid->GetDataLink();
    const Integer Active = Link->GetActiveRecord();
    // Fails at PRICE, the third column, so the paint has already begun with other cells when the
    // exception comes.
    auto Fail = [](TColumnKv* Column) {
      if (Column->GetFieldName() == L"PRICE") throw EConvertError(L"bad price");
    };
    // Comparing the const char* itself with a literal would compare addresses; the std::string
    // compares the characters.
    const std::string Which = Event;
    if (Which == "OnGetCellParams")
      P.Grid->SetOnGetCellParams([&](TObject*, TColumnKv* Column, TFont*, TColor&, TGridDrawState) { Fail(Column); });
    else if (Which == "OnAdvDrawDataCell")
      P.Grid->SetOnAdvDrawDataCell([&](TCustomDBGridKv*, const TGridCoord&, const TGridCoord&, TColumnKv* Column,
                                       const TRect&, TColCellParamsKv*&, bool&) { Fail(Column); });
    else
      P.Grid->SetOnDrawColumnCell(
          [&](TObject*, const TRect&, Integer, TColumnKv* Column, TGridDrawState) { Fail(Column); });
    TRecordingCanvas Rec;
    bool Raised = false;
    try {
      // The paint is broken off by the exception, so its recording is not finished or read; what
      // counts is the state of the grid afterwards.
      P.Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
    } catch (const EConvertError& E) {
      // The message is compared as well, so a conversion error from somewhere else does not pass
      // for the one thrown by the event.
      Raised = E.Message() == L"bad price";
    }
    EXPECT_TRUE(Raised) << Event;
    // Painting moves the link's active record from row to row to read the values. If the exception
    // skipped the way back, the link and the dataset's fields would stay on a painted row instead
    // of record 2.
    EXPECT_EQ(Link->GetActiveRecord(), Active) << Event;
    EXPECT_EQ(P.F.DS->FieldByName(L"ID")->GetAsInteger(), 2) << Event;
    // All three handlers are removed, whichever was set, so that the second paint can run to its
    // end.
    P.Grid->SetOnGetCellParams(nullptr);
    P.Grid->SetOnAdvDrawDataCell(nullptr);
    P.Grid->SetOnDrawColumnCell(nullptr);
    TRecordingCanvas Again;
    EXPECT_NE(P.Paint(Again).FindText(L"Ayva"), nullptr) << Event;
  }
}

// Every grid follows a change of the shared style at its next paint.
TEST(DBGridKvDataCells, GridsFollowTheSharedStyle) {
  TPaintFixture P;
  TDBGridKvStyle* Style = P.Grid->GetStyle();
  // The test rests on the grid using the shared style object itself, not one of its own.
  ASSERT_EQ(Style, DBGridKvDefaultStyle());
  P.Focus();
  {
    TRecordingCanvas Rec;
    EXPECT_EQ(TPaintFixture::FillAt(P.Paint(Rec), P.CellRect(1, 1)), Rgb(clHighlight));
  }
  Style->SetSelectionColor(clMaroon);
  {
    TRecordingCanvas Rec;
    const TRecording& R = P.Paint(Rec);
    EXPECT_EQ(TPaintFixture::FillAt(R, P.CellRect(1, 1)), Rgb(clMaroon));
    // The last fill is the tint. Mixed over a background of the same colour it gives that colour
    // again, so first and last fill are both maroon.
    EXPECT_EQ(TPaintFixture::FillsAt(R, P.CellRect(1, 1)).back(), Rgb(clMaroon));
    EXPECT_TRUE(R.Blends.empty());
  }
  // The shared style outlives this test, so a colour left here would reach the grids of later
  // ones. The checks since the change use EXPECT, which does not return early, so a failed one
  // does not skip this line.
  Style->SetSelectionColor(clDefault);
}

// The detail sign's strip is left of the first visible column's buttons and value.
TEST(DBGridKvDataCells, PlaceBoxesLeaveTheDetailSignOut) {
  TPaintFixture P;
  // Makes room for the detail sign; without the panel there would be no strip to leave out.
  P.Grid->GetRowDetailPanel()->SetActive(true);
  TInCellPlaceBoxKv* First = P.Grid->GetCellPlaceBox(1, 2);
  TInCellPlaceBoxKv* Second = P.Grid->GetCellPlaceBox(2, 2);
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Second, nullptr);
  // The strip is 18 pixels at scale 1 and grows with the grid: at a scale factor of 1.5 it is 27.
  Integer Sign = Integer(RoundEvenKv(18 * Double(P.Grid->GetScaleFactor())));
  EXPECT_EQ(First->CellMargin.X, Sign);
  EXPECT_EQ(Second->CellMargin.X, 0);
  // The strip is taken from the width left for the value, not added to the cell. The second column
  // loses nothing.
  EXPECT_EQ(First->GetChildItem(0)->GetAreaRect().Width(), P.Grid->CellRectAbs(1, 2, false).Width() - Sign);
  EXPECT_EQ(Second->GetChildItem(0)->GetAreaRect().Width(), P.Grid->CellRectAbs(2, 2, false).Width());
}

// Cell buttons fade by the cell: not at all on the focused cell or a highlighted current row, a
// little under the mouse, most elsewhere; at design time always a little. Asked outside a paint,
// the edit-button answer comes from the current cell.
TEST(DBGridKvDataCells, ButtonFadeLevels) {
  TPaintFixture P;
  // The current row; Row + 1 stands for any other row, so that the current row rule plays no part
  // in those cases.
  const Integer Row = P.Grid->GetRow();
  TColCellParamsKv* Grid = P.Grid->GetColCellParams();
  TColCellParamsKv Params;
  struct {
    const char* What;
    bool Designing, RowHighlight;
    // Given is the state in the parameters passed to the call, GridState the one in the grid's own
    // parameters. The focus is read from the first and the hot cell from the second, as the hot
    // case passes an empty Given and still expects 30.
    TGridDrawState Given, GridState;
    Integer ARow;
    Integer Expected;
  } Cases[] = {
      {"focused cell", false, false, {gdFocused}, {}, Row + 1, 0},
      {"current row, row highlight", false, true, {}, {}, Row, 0},
      {"current row without it", false, false, {}, {}, Row, 80},
      {"hot cell", false, false, {}, {gdHotTrack}, Row + 1, 30},
      {"other cell", false, false, {}, {}, Row + 1, 80},
      {"designing, focused", true, false, {gdFocused}, {}, Row, 30},
  };
  for (const auto& C : Cases) {
    // The design flag and the option stay on the grid between cases, so both are set anew for each
    // one.
    P.Grid->SetDesigning(C.Designing, false);
    P.Grid->SetOptionsKv(C.RowHighlight ? P.Grid->GetOptionsKv() + TDBGridKvOptions{dghRowHighlight}
                                        : P.Grid->GetOptionsKv() - TDBGridKvOptions{dghRowHighlight});
    Params.SetState(C.Given);
    Grid->SetState(C.GridState);
    EXPECT_EQ(P.Grid->GetCellButtonAutoFadeLevel(TGridCoord{1, C.ARow}, &Params, P.Grid->GetColumns()->GetColumn(0)),
              C.Expected)
        << C.What;
  }
  // Back to run time without the row highlight; the edit button answers below would otherwise
  // follow the last case.
  P.Grid->SetDesigning(false, false);
  P.Grid->SetOptionsKv(P.Grid->GetOptionsKv() - TDBGridKvOptions{dghRowHighlight});
  Grid->SetState({});
  // Column and row -1 match no cell, which is how the parameters look when nothing is being
  // painted.
  Grid->SetCol(-1);
  Grid->SetRow(-1);
  EXPECT_EQ(P.Grid->GetEditButtonAutoFade(P.Grid->GetCol(), Row), 0);
  EXPECT_EQ(P.Grid->GetEditButtonAutoFade(P.Grid->GetCol(), Row + 1), 80);
  // While a cell paints its parameters answer: the same cell, focused, does not fade.
  Grid->SetCol(P.Grid->GetCol());
  // The parameters now name the cell one row down as the one being painted. The question that gave
  // 80 above gives 0, because their focused state goes before the grid's current cell.
  Grid->SetRow(Row + 1);
  Grid->SetState({gdFocused});
  EXPECT_EQ(P.Grid->GetEditButtonAutoFade(P.Grid->GetCol(), Row + 1), 0);
  Grid->SetState({});
}

// A registered highlight text is marked in the painted cells of its columns only.
TEST(DBGridKvDataCells, RegisteredHighlightTextsAreMarkedInTheirColumnsCells) {
  TPaintFixture P;
  TGridHighlightTextParamsKv Params;
  TColumnsKvList NameColumn;
  NameColumn.Add(P.Grid->GetColumns()->GetColumn(1));
  // Stands inside "Armut", the second record's name.
  Params.SetText(L"rm");
  Params.SetColumnsList(&NameColumn);
  P.Grid->AddHighlightTextParams(&Params);
  TRecordingCanvas Rec;
  const TRecording& R = P.Paint(Rec);
  // Column 1 of the list is grid column 2, and the second record is row 2.
  const TRect Armut = P.CellRect(2, 2);
  // A mark is drawn as a text of its own holding just the matched letters, so comparing whole
  // texts with "rm" finds the marks and passes over the full names.
  Integer Marks = 0;
  for (const TRecordedText& T : R.Texts)
    if (T.Text == L"rm") {
      ++Marks;
      EXPECT_TRUE(T.Pos.X >= Armut.Left && T.Pos.X < Armut.Right && T.Pos.Y >= Armut.Top && T.Pos.Y < Armut.Bottom)
          << "the mark stands in \"Armut\"'s cell";
    }
  EXPECT_EQ(Marks, 1);
  // The grid was given the addresses of Params and, through it, NameColumn. Both are destroyed
  // before P, which is declared first, so they have to be taken off the grid while they still
  // exist.
  P.Grid->RemoveHighlightTextParams(&Params);
}

// While a row is edited the grid paints every row's calculated field from that row's own data, the
// edited row's from its edit: over the family's table and over another dataset.
TEST(DBGridKvDataCells, ACalculatedFieldPaintsEachRowsOwnValueWhileOneIsEdited) {
  for (bool Table : {true, false}) {
    SCOPED_TRACE(Table ? "table" : "array dataset");
    TNoThemesScope Classic;
    TDBGridKvUnit Unit;
    ctltest::TFormHolder Form{600, 400};
    // The cast gives both branches of the conditional the common type TDataSet*; without it the
    // two pointer types would not match. The form owns either dataset.
    TDataSet* DS = Table ? static_cast<TDataSet*>(new TMemTableKv(Form.Form)) : new TArrayDataSet(Form.Form);
    DS->GetFieldDefs()->Add(L"QTY", ftInteger);
    DS->GetFieldDefs()->Add(L"PRICE", ftInteger);
    // The stored fields are created by hand because TOTAL is added by hand too: a dataset that
    // already has fields does not create its own when it opens.
    for (TFieldDef* D : DS->GetFieldDefList()) D->CreateField(DS);
    auto* Total = new TIntegerField(DS);
    Total->SetFieldName(L"TOTAL");
    // TOTAL has no field definition behind it; its value comes from the OnCalcFields handler
    // alone.
    Total->SetFieldKind(fkCalculated);
    Total->SetDataSet(DS);
    DS->SetOnCalcFields([](TDataSet* D) {
      D->FieldByName(L"TOTAL")->SetAsInteger(D->FieldByName(L"QTY")->GetAsInteger() * D->FieldByName(L"PRICE")->GetAsInteger());
    });
    if (Table) static_cast<TMemTableKv*>(DS)->CreateDataSet();
    else DS->Open();
    // The two values go to QTY and PRICE, so the totals are 11, 30 and 26.
    DS->AppendRecord({1, 11});
    DS->AppendRecord({3, 10});
    DS->AppendRecord({2, 13});
    auto* Source = new TDataSource(Form.Form);
    Source->SetDataSet(DS);
    auto* Grid = new TTestDBGridKv(Form.Form);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    DS->First();
    // Leaves the cursor on the second record, 3 by 10, so the edited row has an unedited one on
    // either side.
    DS->Next();
    // Paints the grid and returns all texts drawn, in any cell; the tests below look for totals
    // among them.
    auto Painted = [&] {
      std::vector<String> Texts;
      TRecordingCanvas Rec;
      Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
      for (const TRecordedText& T : Rec.Finish().Texts) Texts.push_back(T.Text);
      return Texts;
    };
    auto Has = [](const std::vector<String>& Texts, const wchar_t* S) {
      return std::find(Texts.begin(), Texts.end(), String(S)) != Texts.end();
    };
    DS->Edit();
    // Not posted yet: the edited row must show 7 * 10 = 70 from its edit buffer, while the stored
    // 3 * 10 = 30 must not appear.
    DS->FieldByName(L"QTY")->SetAsInteger(7);
    std::vector<String> Texts = Painted();
    EXPECT_TRUE(Has(Texts, L"70"));
    EXPECT_FALSE(Has(Texts, L"30"));
    EXPECT_TRUE(Has(Texts, L"11") && Has(Texts, L"26"));
    // After the paint has read the other rows, the field must again give the edited row's value.
    EXPECT_EQ(Total->GetAsInteger(), 70);
    // A second change within the same edit: 7 * 12 = 84 has to replace the 70 of the last paint,
    // so a calculated value kept from that paint would show up here.
    DS->FieldByName(L"PRICE")->SetAsInteger(12);
    Texts = Painted();
    EXPECT_TRUE(Has(Texts, L"84"));
    EXPECT_FALSE(Has(Texts, L"70"));
    // Posting moves the values from the edit into the record; the total must stay 84.
    DS->Post();
    EXPECT_TRUE(Has(Painted(), L"84"));
    // With the handler off, no calculation can run while the form takes the dataset and its fields
    // down.
    DS->SetOnCalcFields(nullptr);
  }
}
