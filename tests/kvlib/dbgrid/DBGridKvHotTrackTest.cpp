// The data grid's hover states and the repaints they cause, read from the window's update region
// after mouse moves: whole hot rows, the title row of row-hot filter buttons, the hot buttons of
// titles and filter-row cells, and the selection's repaint when the grid's focus state changes.

#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvSelectionTestUtil.h"

using namespace dbgridtest;

namespace {

// A region that frees itself.
struct TRegion {
  HRGN H;
  TRegion() : H(CreateRectRgn(0, 0, 0, 0)) {}
  explicit TRegion(const TRect& R) : H(CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom)) {}
  ~TRegion() { DeleteObject(H); }
  void Add(const TRect& R) {
    TRegion Part(R);
    CombineRgn(H, H, Part.H, RGN_OR);
  }
  bool Equals(const TRegion& Other) const { return EqualRgn(H, Other.H); }
};

struct THotFixture : TSelectionFixture {
  THotFixture() : TSelectionFixture(8) {
    Form->Show();
    Grid->Repaint();
  }
  // The application keeps the control under the mouse for its hint past the control's end.
  ~THotFixture() { Application->CancelHint(); }
  TPoint At(Integer ACol, Integer ARow) {
    TRect R = Grid->CellRect(ACol, ARow, true);
    return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  }
  void Move(const TPoint& P) { Grid->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(P.X, P.Y)); }
  // What a call repainted: the update region it left behind.
  template <class F>
  void Invalidated(TRegion& Out, F&& Action) {
    ValidateRect(Grid->GetHandle(), nullptr);
    Action();
    GetUpdateRgn(Grid->GetHandle(), Out.H, FALSE);
  }
  // The cells of a grid row, from column 0 to the last column.
  TRect RowRect(Integer ARow) {
    TRect First = Grid->CellRect(0, ARow, true);
    TRect Last = Grid->CellRect(Grid->GetColCount() - 1, ARow, true);
    return TRect(First.Left, First.Top, Last.Right, Last.Bottom);
  }
};

}  // namespace

TEST(DBGridKvHotTrack, MovingToTheNextRowRepaintsExactlyTheTwoRows) {
  THotFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghHotTrack << dghRowHighlight);
  const Integer Row = F.Grid->GetTopDataOffset() + 2;
  F.Move(F.At(2, Row));
  TRegion Got;
  F.Invalidated(Got, [&] { F.Move(F.At(2, Row + 1)); });
  TRegion Expected(F.RowRect(Row));
  Expected.Add(F.RowRect(Row + 1));
  EXPECT_TRUE(Got.Equals(Expected));
  // Along the row only the two hot cells repaint.
  TRegion Along;
  F.Invalidated(Along, [&] { F.Move(F.At(3, Row + 1)); });
  TRegion Cells(F.Grid->CellRect(2, Row + 1, true));
  Cells.Add(F.Grid->CellRect(3, Row + 1, true));
  EXPECT_TRUE(Along.Equals(Cells));
}

TEST(DBGridKvHotTrack, RowHotFilterButtonsRepaintTheTitleRowOnEnteringAndLeavingIt) {
  THotFixture F;
  F.Grid->GetSTFilter()->SetVisible(true);
  F.Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  F.Grid->GetSTFilter()->SetFilterButtonDrawTime(fbdtWhenRowHotKv);
  F.Grid->Repaint();
  const Integer Data = F.Grid->GetTopDataOffset() + 1;
  F.Move(F.At(2, Data));
  const TRect Title = F.RowRect(0);
  auto Covers = [](const TRegion& R, const TRect& Rect) {
    TRegion Missing(Rect);
    return CombineRgn(Missing.H, Missing.H, R.H, RGN_DIFF) == NULLREGION;
  };
  TRegion Enter;
  F.Invalidated(Enter, [&] { F.Move(F.At(2, 0)); });
  EXPECT_TRUE(Covers(Enter, Title));
  // Moving along the title row leaves the rest of it alone.
  TRegion Along;
  F.Invalidated(Along, [&] { F.Move(F.At(3, 0)); });
  EXPECT_FALSE(Covers(Along, Title));
  TRegion Leave;
  F.Invalidated(Leave, [&] { F.Move(F.At(2, Data)); });
  EXPECT_TRUE(Covers(Leave, Title));
}

TEST(DBGridKvHotTrack, CellButtonAtFindsTheFilterButtonsOfTitlesAndFilterRowCells) {
  struct TCase {
    const char* Name;
    TSTFilterLocationKv Location;
    bool FilterRowCell;  // else the title cell
  };
  const TCase Cases[] = {{"in-title button", stflInTitleFilterKv, false},
                         {"filter-row cell button", stflUnderTitleFilterKv, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    THotFixture F;
    F.Grid->GetSTFilter()->SetVisible(true);
    F.Grid->GetSTFilter()->SetLocation(C.Location);
    // Button heights are stored by a paint.
    F.Grid->Repaint();
    const Integer Col = F.Grid->DataColToGridCol(1);
    const Integer Row = C.FilterRowCell ? F.Grid->GetTitleRowCount() : 0;
    TRect R = F.Grid->CellRect(Col, Row, true);
    TColumnKv* Column = F.Column(1);
    EXPECT_EQ(F.Grid->GetCellButtonAt(Col, Row, Column, R.Width() - 3, 2), 0);
    EXPECT_EQ(F.Grid->GetCellButtonAt(Col, Row, Column, 3, 2), -1);
    const Integer DataRow = F.Grid->GetTopDataOffset();
    EXPECT_EQ(F.Grid->GetCellButtonAt(Col, DataRow, Column, R.Width() - 3, 2), -1);
  }
}

TEST(DBGridKvHotTrack, SelectionActiveRepaintsTheSelectionAndTheCurrentRow) {
  THotFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
  F.Sel()->GetRect()->Select(1, F.Mark(3), false);
  F.Sel()->GetRect()->Select(2, F.Mark(5), true);
  F.Go(7);
  ASSERT_EQ(F.Sel()->GetSelectionType(), gstRectangle);
  TRegion Got;
  F.Invalidated(Got, [&] { F.Grid->UpdateSelectionActive(); });
  TGridRect Box = F.Sel()->SelectionToGridRect();
  TRect First = F.Grid->CellRect(Box.Left, Box.Top, true), Last = F.Grid->CellRect(Box.Right, Box.Bottom, true);
  TRegion Expected(TRect(First.Left, First.Top, Last.Right, Last.Bottom));
  Expected.Add(F.RowRect(F.Grid->GetRow()));
  EXPECT_TRUE(Got.Equals(Expected));
}

TEST(DBGridKvHotTrack, HotRowsRepaintOverAnInMemoryTableToo) {
  TTableGridFixture F(50);
  struct TCancelHint {
    ~TCancelHint() { Application->CancelHint(); }
  } CancelHint;
  F.Form->Show();
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghHotTrack << dghRowHighlight);
  F.Grid->Repaint();
  const Integer Row = F.Grid->GetTopDataOffset() + 3;
  auto Mid = [&](Integer ARow) {
    TRect R = F.Grid->CellRect(1, ARow, true);
    return MAKELPARAM((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  };
  F.Grid->Perform(WM_MOUSEMOVE, 0, Mid(Row));
  ValidateRect(F.Grid->GetHandle(), nullptr);
  F.Grid->Perform(WM_MOUSEMOVE, 0, Mid(Row + 1));
  EXPECT_EQ(F.Grid->GetHotTrackCell().Y, Row + 1);
  TRegion Got;
  GetUpdateRgn(F.Grid->GetHandle(), Got.H, FALSE);
  TRect First = F.Grid->CellRect(0, Row, true), Last = F.Grid->CellRect(F.Grid->GetColCount() - 1, Row + 1, true);
  EXPECT_TRUE(Got.Equals(TRegion(TRect(First.Left, First.Top, Last.Right, Last.Bottom))));
}
