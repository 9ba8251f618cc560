// The empty space of the data grid through the recording canvas: right of the last column the
// title, and with the grid-wide style the data rows and the selected row's band, continue to the
// right edge; below the last row a column's own colour continues, fading into the grid colour
// with the gradient style.

#include <gtest/gtest.h>

#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"

using namespace dbgridtest;
using namespace recordingcanvas;

namespace {

// Two narrow columns in a wide grid: most of the client is empty space.
struct TEmptySpaceFixture {
  TNoThemesScope Classic;
  TDBGridKvFixture F;
  TEmptySpaceFixture() {
    F.Grid->SetBounds(0, 0, 700, 300);
    F.Customize({L"ID", L"NAME"});
    F.Column(0)->SetWidth(60);
    F.Column(1)->SetWidth(80);
    F.Grid->LayoutChanged();
  }
  TDBGridLineParamsKv* Lines() const { return F.Grid->GetGridLineParams(); }
  const TRecording& Paint(TRecordingCanvas& Rec) {
    F.Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
    return Rec.Finish();
  }
  // The space right of the last column on a grid row, up to the cells' end (the scroll bar's edge).
  TRect RightOf(Integer Row) const {
    const TRect Cell = F.Grid->CellRect(F.Grid->GetColCount() - 1, Row);
    TGridAxisDataKv* H = F.Grid->GetHorzAxis();
    return TRect(H->GetRolInClientBoundary(), Cell.Top, H->GetContraStart(), Cell.Bottom);
  }
  // The colour of the widest solid fill inside R, the last of equals (clNone for none).
  static TColor FillIn(const TRecording& Rec, const TRect& R) {
    TColor Color = clNone;
    Integer Widest = 0;
    for (const TRecordedFill& Fill : Rec.FillsIn(R))
      if (Fill.Rect.Width() * Fill.Rect.Height() >= Widest) {
        Widest = Fill.Rect.Width() * Fill.Rect.Height();
        Color = Fill.Color;
      }
    return Color;
  }
};

}  // namespace

TEST(DBGridKvEmptyArea, GridWideStyleContinuesTheSelectedRowsBand) {
  TEmptySpaceFixture E;
  E.F.Grid->SetOptions(E.F.Grid->GetOptions() + TDBGridOptions{dgRowSelect, dgAlwaysShowSelection});
  E.Lines()->SetHorzEmptySpaceStyle(deshExtendGridWideSpaceKv);
  E.F.Go(2);
  const Integer Current = E.F.Grid->GetRow();
  const Integer Other = E.F.Grid->GetTopDataOffset();  // the row of record 1
  TRecordingCanvas Rec;
  const TRecording& R = E.Paint(Rec);
  const TRect Band = E.RightOf(Current);
  const TColor Grid = Rgb(E.F.Grid->GetColor());
  const TColor InBand = TEmptySpaceFixture::FillIn(R, Band);
  EXPECT_NE(InBand, clNone);
  EXPECT_NE(InBand, Grid);
  // The band is the selected cells' colour, and reaches the right edge (the row's right line
  // closes it there).
  const TRect LastCell = E.F.Grid->CellRect(E.F.Grid->GetColCount() - 1, Current);
  EXPECT_EQ(InBand, TEmptySpaceFixture::FillIn(R, TRect(LastCell.Left, LastCell.Top, LastCell.Right - 1, LastCell.Bottom)));
  bool ToTheEdge = false;
  for (const TRecordedFill& Fill : R.FillsIn(Band)) ToTheEdge |= Fill.Color == InBand && Fill.Rect.Right >= Band.Right - E.F.Grid->GetGridLineWidth();
  EXPECT_TRUE(ToTheEdge);
  // Another row continues in the grid colour; the title in the title colour.
  EXPECT_EQ(TEmptySpaceFixture::FillIn(R, E.RightOf(Other)), Grid);
  EXPECT_EQ(TEmptySpaceFixture::FillIn(R, E.RightOf(0)), Rgb(E.F.Grid->TitleParams()->GetColor()));
}

TEST(DBGridKvEmptyArea, TitleWideStyleExtendsOnlyTheTitle) {
  TEmptySpaceFixture E;
  E.F.Grid->SetOptions(E.F.Grid->GetOptions() + TDBGridOptions{dgRowSelect, dgAlwaysShowSelection});
  E.F.Grid->TitleParams()->SetColor(clYellow);
  E.Lines()->SetHorzEmptySpaceStyle(deshExtendTitleWideSpaceKv);
  E.F.Go(2);
  TRecordingCanvas Rec;
  const TRecording& R = E.Paint(Rec);
  EXPECT_EQ(TEmptySpaceFixture::FillIn(R, E.RightOf(0)), Rgb(clYellow));
  EXPECT_EQ(TEmptySpaceFixture::FillIn(R, E.RightOf(E.F.Grid->GetRow())), Rgb(E.F.Grid->GetColor()));
  // Without either style the title's space is the grid colour too.
  E.Lines()->SetHorzEmptySpaceStyle(deshNonKv);
  TRecordingCanvas Rec2;
  const TRecording& R2 = E.Paint(Rec2);
  EXPECT_EQ(TEmptySpaceFixture::FillIn(R2, E.RightOf(0)), Rgb(E.F.Grid->GetColor()));
}

TEST(DBGridKvEmptyArea, ColumnColourBelowTheLastRow) {
  struct {
    TDrawEmptySpaceStyle Style;
    bool Gradient;
  } Cases[] = {{dessGradiendKv, true}, {dessSolidKv, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Gradient);
    TEmptySpaceFixture E;
    E.F.Column(1)->SetColor(clAqua);
    E.Lines()->SetVertEmptySpaceStyle(C.Style);
    TRecordingCanvas Rec;
    const TRecording& R = E.Paint(Rec);
    const Integer Col = E.F.Grid->DataColToGridCol(1);
    const TRect Cell = E.F.Grid->CellRect(Col, E.F.Grid->GetTopDataOffset());
    const TRect Below(Cell.Left, E.F.Grid->GetVertAxis()->GetRolInClientBoundary(), Cell.Right,
                      E.F.Grid->GetVertAxis()->GetContraStart());
    ASSERT_GT(Below.Height(), 50);
    const TColor Grid = Rgb(E.F.Grid->GetColor());
    bool Faded = false, Solid = false, LineFades = false;
    for (const TRecordedGradient& G : R.Gradients) {
      if (G.Rect.Left < Below.Left || G.Rect.Right > Below.Right || G.Rect.Top < Below.Top) continue;
      EXPECT_TRUE(G.Vertical);
      if (G.From == Rgb(clAqua) && G.To == Grid && G.Rect.Width() > 1) Faded = true;
      if (G.Rect.Width() == 1 && G.To == Grid) LineFades = true;
    }
    for (const TRecordedFill& Fill : R.FillsIn(Below)) Solid |= Fill.Color == Rgb(clAqua) && Fill.Rect.Height() == Below.Height();
    EXPECT_EQ(Faded, C.Gradient);
    EXPECT_EQ(LineFades, C.Gradient);
    EXPECT_EQ(Solid, !C.Gradient);
    // A column of the grid's colour fills solid in the grid colour.
    const TRect Plain = E.F.Grid->CellRect(E.F.Grid->DataColToGridCol(0), E.F.Grid->GetTopDataOffset());
    EXPECT_EQ(TEmptySpaceFixture::FillIn(R, TRect(Plain.Left, Below.Top, Plain.Right, Below.Bottom)), Grid);
  }
}
