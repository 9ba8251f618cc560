// In-cell place boxes: how a cell is divided between its buttons and its value, hit tests on
// the pieces, the pooled children, the visible-cell buffer and when it is rebuilt; and the
// widths and heights of a bar's buttons.

#include <gtest/gtest.h>

#include <functional>

#include "framework/Themes.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"

#include <uxtheme.h>

using namespace axisgridtest;

namespace {

// Ctrl is the rectangle of the button itself; Area is the strip of the cell it takes up, margins
// included. Without margins the two can still differ in height, as a button may be lower than its
// cell.
struct TBoxPiece {
  TRect Ctrl, Area;
};

TBoxPiece Piece(TInCellPlaceBoxKv* Box, Integer I) {
  TInCellPlaceBoxKv* C = Box->GetChildItem(I);
  return {C->GetCtrlClientRect(), C->GetAreaRect()};
}

// A grid whose editor buttons are 16 wide and 20 high, not flat, on the test dataset.
struct TPlaceBoxFixture : TAxisGridFixture {
  // Fixed sizes keep the expected rectangles below free of the system's scroll bar metrics.
  TPlaceBoxFixture() {
    Grid->SetInplaceEditorButtonWidth(16);
    Grid->SetInplaceEditorButtonHeight(20);
  }
  // A box of the fixture's own, outside the grid's visible-cell list. Each Fill reuses it, so a
  // second call also shows what is left of the first.
  TInCellPlaceBoxKv Box;
  // Heights are stored first so that the layout sees buttons added since the last call. The cell
  // is in row 1 because row 0 holds titles, and its rectangle starts at 0,0, so results read as
  // offsets within the cell.
  void Fill(Integer Width, Integer Height, TAxisBarKv* AxisBar) {
    Grid->StoreInplaceEditorButtonHeights();
    Grid->FillPlaceBoxListForCell(0, 1, TRect(0, 0, Width, Height), AxisBar, &Box);
  }
};

}  // namespace

TEST(AxisPlaceBoxes, InContentButtonsShareTheValueWidthFirstOnesWider) {
  TPlaceBoxFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  for (Integer I = 0; I < 3; ++I) Bar->GetCellButtons()->Add()->SetHorzPlacement(ebhpInContentKv);
  ASSERT_EQ(Bar->GetBarType(), ctInContentCellButton);
  F.Fill(100, 20, Bar);
  // The value is child 0 and the three buttons follow, hence I + 1 below. 100 / 3 leaves one pixel
  // over, which goes to the first button: 34, 33, 33.
  ASSERT_EQ(F.Box.GetChildCount(), 4);
  struct {
    Integer Left, Right;
  } Expected[] = {{0, 34}, {34, 67}, {67, 100}};
  for (Integer I = 0; I < 3; ++I) {
    TBoxPiece P = Piece(&F.Box, I + 1);
    EXPECT_EQ(P.Area.Left, Expected[I].Left) << I;
    EXPECT_EQ(P.Area.Right, Expected[I].Right) << I;
    EXPECT_EQ(P.Ctrl.Bottom, 20) << I;
  }
}

TEST(AxisPlaceBoxes, CellReadsLeftButtonsValueEditButtonsRightButtons) {
  TPlaceBoxFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  // Makes the edit buttons take their room in a cell that has no editor open.
  Bar->SetAlwaysShowEditButton(true);
  Bar->GetEditButton()->SetVisible(true);
  Bar->GetEditButton()->SetWidth(12);
  Bar->GetEditButtons()->Add()->SetVisible(true);  // width 0: the grid's 16
  TCellButtonKv* Left = Bar->GetCellButtons()->Add();
  Left->SetHorzPlacement(ebhpLeftKv);
  Left->SetWidth(10);
  TCellButtonKv* Right = Bar->GetCellButtons()->Add();
  Right->SetWidth(8);
  // Widths come off both ends and the value keeps the rest: 10 on the left, then 8, 16 and 12 from
  // the right, so the right button starts at 92, the extra one at 76, the main one at 64, and the
  // value spans 10 to 64. Buttons are 20 high in a cell of 30.
  F.Fill(100, 30, Bar);
  ASSERT_EQ(F.Box.GetChildCount(), 5);
  // Value, main button, extra button, left cell button, right cell button, in that order.
  struct {
    TObject* Control;
    TRect Ctrl;
  } Expected[] = {
      {nullptr, TRect(10, 0, 64, 30)},
      {Bar->GetEditButton(), TRect(64, 0, 76, 20)},
      {Bar->GetEditButtons()->GetItem(0), TRect(76, 0, 92, 20)},
      {Left, TRect(0, 0, 10, 20)},
      {Right, TRect(92, 0, 100, 20)},
  };
  for (Integer I = 0; I < 5; ++I) {
    EXPECT_EQ(F.Box.GetChildItem(I)->GetControl(), Expected[I].Control) << I;
    EXPECT_EQ(Piece(&F.Box, I).Ctrl, Expected[I].Ctrl) << I;
  }
  // A shared edge belongs to the piece on the right; below the buttons only the value is found.
  EXPECT_EQ(F.Box.GetChildAtPos(64, 5)->GetControl(), Bar->GetEditButton());
  EXPECT_EQ(F.Box.GetChildAtPos(76, 5)->GetControl(), Bar->GetEditButtons()->GetItem(0));
  EXPECT_EQ(F.Box.GetChildAtPos(63, 5)->GetControl(), nullptr);
  // At x = 70 the main button ends at y = 20 and the value ended at x = 64, so no piece covers the
  // point and the result is null. Over the value, a box is returned whose control is null.
  EXPECT_EQ(F.Box.GetChildAtPos(70, 25), nullptr);
  EXPECT_EQ(F.Box.FindChildBoxByControl(Right), F.Box.GetChildItem(4));
}

// A button sits inside its margins, and its strip of the cell holds them: the value shrinks by
// the margins too and the last right button's strip ends at the cell's edge.
TEST(AxisPlaceBoxes, CellButtonsKeepTheirMargins) {
  TPlaceBoxFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  TCellButtonKv* Left = Bar->GetCellButtons()->Add();
  Left->SetHorzPlacement(ebhpLeftKv);
  Left->SetWidth(10);
  // The order is left, top, right, bottom. The strip is 2 + 10 + 4 = 16 wide, with the button from
  // 2 to 12 inside it.
  Left->GetMargins()->SetMargins(2, 3, 4, 1);
  for (Integer I = 0; I < 2; ++I) {
    TCellButtonKv* Right = Bar->GetCellButtons()->Add();
    Right->SetWidth(8);
    Right->GetMargins()->SetMargins(1, 0, 2, 0);
  }
  // Each right strip is 1 + 8 + 2 = 11 wide, so the value keeps 100 - 16 - 22 = 62 pixels, from 16
  // to 78.
  F.Fill(100, 30, Bar);
  ASSERT_EQ(F.Box.GetChildCount(), 4);
  struct {
    TRect Ctrl, Area;
  } Expected[] = {
      {TRect(16, 0, 78, 30), TRect(16, 0, 78, 30)},  // the value
      {TRect(2, 3, 12, 22), TRect(0, 0, 16, 30)},    // 3 + 20 high, less the bottom margin
      {TRect(79, 0, 87, 20), TRect(78, 0, 89, 30)},
      {TRect(90, 0, 98, 20), TRect(89, 0, 100, 30)},
  };
  for (Integer I = 0; I < 4; ++I) {
    EXPECT_EQ(Piece(&F.Box, I).Ctrl, Expected[I].Ctrl) << I;
    EXPECT_EQ(Piece(&F.Box, I).Area, Expected[I].Area) << I;
  }

  // Buttons over the value share it by their strips and sit inside their margins there.
  TAxisBarKv* InContent = F.Bar(1);
  for (Integer I = 0; I < 2; ++I) {
    TCellButtonKv* B = InContent->GetCellButtons()->Add();
    B->SetHorzPlacement(ebhpInContentKv);
    B->GetMargins()->SetMargins(2, 1, 3, 4);
  }
  F.Fill(100, 20, InContent);
  ASSERT_EQ(F.Box.GetChildCount(), 3);
  // Each strip is 50 wide. The first button runs from 2 to 50 - 3 = 47, and its bottom is the
  // cell's 20 less the margin of 4.
  EXPECT_EQ(Piece(&F.Box, 1).Ctrl, TRect(2, 1, 47, 16));
  EXPECT_EQ(Piece(&F.Box, 2).Ctrl, TRect(52, 1, 97, 16));
  EXPECT_EQ(Piece(&F.Box, 2).Area, TRect(50, 0, 100, 20));
}

TEST(AxisPlaceBoxes, CellNarrowerThanItsButtonsGetsAnEmptyValueArea) {
  TPlaceBoxFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  Bar->GetCellButtons()->Add()->SetWidth(30);
  Bar->GetCellButtons()->Add()->SetWidth(30);
  // The buttons want 60 of 40 pixels, which would leave the value -20. Its area must stop at zero
  // width and start at 0, not turn inside out.
  F.Fill(40, 20, Bar);
  TBoxPiece Value = Piece(&F.Box, 0);
  EXPECT_EQ(Value.Area.Width(), 0);
  EXPECT_EQ(Value.Area.Left, 0);
}

TEST(AxisPlaceBoxes, NoBarLeavesTheBoxEmpty) {
  TPlaceBoxFixture F;
  // Fills the box first, so the null bar that follows has to clear a used box and not merely leave
  // a new one empty.
  F.Fill(100, 20, F.Bar(0));
  EXPECT_EQ(F.Box.GetChildCount(), 1);
  F.Fill(100, 20, nullptr);
  EXPECT_EQ(F.Box.GetChildCount(), 0);
  EXPECT_EQ(F.Box.GetControl(), nullptr);
}

TEST(AxisPlaceBoxes, FlatGridWithoutThemesAddsAPixelPerButton) {
  TPlaceBoxFixture F;
  // The theme flags belong to the whole process, so they are saved here and put back before the
  // check, or later tests would run unthemed. UpdateThemes follows both changes so that the style
  // services pick them up.
  DWORD Saved = GetThemeAppProperties();
  SetThemeAppProperties(0);
  StyleServices()->UpdateThemes();
  F.Grid->SetFlat(true);
  F.Grid->SetInplaceEditorButtonWidth(16);
  F.Bar(0)->GetCellButtons()->Add();
  F.Fill(100, 20, F.Bar(0));
  SetThemeAppProperties(Saved);
  StyleServices()->UpdateThemes();
  // The width of 16 becomes 17, so the button starts at 100 - 17 = 83.
  EXPECT_EQ(Piece(&F.Box, 1).Ctrl, TRect(83, 0, 100, 20));
}

TEST(AxisPlaceBoxes, ClearingKeepsPooledChildrenSoARebuildMakesNone) {
  TPlaceBoxFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Bar->GetCellButtons()->Add();
  Bar->GetCellButtons()->Add();
  F.Grid->Invalidate();
  { gridtest::TGridBitmap Painted(F.Grid); }
  ASSERT_TRUE(F.Grid->GetPlaceBoxList()->GetBufferValid());
  ASSERT_EQ(F.Grid->GetCellPlaceBox(1, 1)->GetChildCount(), 3);
  // The counter belongs to the class and not to one box, so an equal value after the second paint
  // means that no box was constructed anywhere in between.
  Int64 Made = TInCellPlaceBoxKv::CreatedCount();
  F.Grid->Invalidate();
  EXPECT_FALSE(F.Grid->GetPlaceBoxList()->GetBufferValid());
  { gridtest::TGridBitmap Painted(F.Grid); }
  EXPECT_TRUE(F.Grid->GetPlaceBoxList()->GetBufferValid());
  EXPECT_EQ(TInCellPlaceBoxKv::CreatedCount(), Made);
  EXPECT_EQ(F.Grid->GetCellPlaceBox(1, 1)->GetChildCount(), 3);
}

TEST(AxisPlaceBoxes, EveryRepaintRequestMarksTheBufferInvalid) {
  TPlaceBoxFixture F;
  // Wider than the grid, so there is room for the scroll case to move.
  F.Grid->SetColWidths(0, 600);
  F.Grid->Update();
  struct {
    const char* Name;
    std::function<void()> Request;
  } Cases[] = {
      {"Invalidate", [&] { F.Grid->Invalidate(); }},
      {"InvalidateCell", [&] { F.Grid->InvalidateCell(1, 1); }},
      {"scroll", [&] { F.Grid->SetLeftPos(F.Grid->GetLeftPos() == 0 ? 64 : 0); }},
  };
  for (auto& C : Cases) {
    // Asking for a box lays out the buffer if needed, so each case starts from a valid one and
    // only its own request can spoil it.
    F.Grid->GetCellPlaceBox(0, 0);
    ASSERT_TRUE(F.Grid->GetPlaceBoxList()->GetBufferValid()) << C.Name;
    C.Request();
    EXPECT_FALSE(F.Grid->GetPlaceBoxList()->GetBufferValid()) << C.Name;
  }
}

TEST(AxisPlaceBoxes, ARepaintRequestRefillsTheCellsItCoversAndKeepsTheOthers) {
  TPlaceBoxFixture F;
  F.Bar(1)->GetCellButtons()->Add();
  F.Bar(1)->GetCellButtons()->Add();
  struct {
    const char* Name;
    std::function<void()> Request;
    // CellRefilled is about cell (1, 1) and BelowRefilled about (1, 2), the same column one row
    // down. The rectangle in the third case spans columns 0 to 1 and rows 1 to 2, so it covers
    // both.
    bool CellRefilled, BelowRefilled;
  } Cases[] = {
      {"InvalidateCell", [&] { F.Grid->InvalidateCell(1, 1); }, true, false},
      {"InvalidateRow", [&] { F.Grid->InvalidateRow(1); }, true, false},
      {"two rows", [&] { F.Grid->InvalidateGridRect(MakeGridRect(0, 1, 1, 2)); }, true, true},
      {"Invalidate", [&] { F.Grid->Invalidate(); }, true, true},
      {"nothing asked", [] {}, false, false},
  };
  for (auto& C : Cases) {
    F.Grid->GetPlaceBoxList()->ValidateBuffer();
    // The pointers are held across the request and the next validation: the boxes are refilled in
    // place, so the same objects can be checked afterwards.
    TInCellPlaceBoxKv* Cell = F.Grid->GetCellPlaceBox(1, 1);
    TInCellPlaceBoxKv* Below = F.Grid->GetCellPlaceBox(1, 2);
    ASSERT_EQ(Cell->GetChildCount(), 3) << C.Name;
    ASSERT_EQ(Below->GetChildCount(), 3) << C.Name;
    // Emptied behind the list's back: only a refill brings the value and the buttons back.
    Cell->Clear();
    Below->Clear();
    C.Request();
    F.Grid->GetPlaceBoxList()->ValidateBuffer();
    EXPECT_EQ(Cell->GetChildCount(), C.CellRefilled ? 3 : 0) << C.Name;
    EXPECT_EQ(Below->GetChildCount(), C.BelowRefilled ? 3 : 0) << C.Name;
    // Cells that a case did not cover are still empty here. A full request makes the next case's
    // first validation fill them again, or its asserts on 3 children would fail.
    F.Grid->Invalidate();
  }
}

TEST(AxisPlaceBoxes, APartAskedAfterTheVisibleCellsChangedLaysOutEveryBox) {
  TPlaceBoxFixture F;
  F.Bar(1)->GetCellButtons()->Add();
  TCellPlaceBoxVisibleListKv* List = F.Grid->GetPlaceBoxList();
  List->ValidateBuffer();
  TInCellPlaceBoxKv* Below = F.Grid->GetCellPlaceBox(1, 2);
  // The request that follows covers only (1, 1), so this box would stay empty if just the
  // requested part were laid out.
  Below->Clear();
  F.Grid->InvalidateCell(1, 1);
  // One row fewer shown, told to no one but the axis.
  F.Grid->GetVertAxis()->SetRolCelCount(F.Grid->GetVertAxis()->GetRolCelCount() - 1);
  List->ValidateBuffer();
  // The value and one button are back, so a change in the number of visible rows makes the list
  // ignore the partial request and lay out everything.
  EXPECT_EQ(Below->GetChildCount(), 2);
}

TEST(AxisPlaceBoxes, ScrollingOneColumnKeepsTheBufferSizeAndRefillsIt) {
  TPlaceBoxFixture F;
  for (Integer I = 0; I < 3; ++I) F.Grid->SetColWidths(I, 300);
  TCellPlaceBoxVisibleListKv* List = F.Grid->GetPlaceBoxList();
  List->ValidateBuffer();
  Integer Cols = List->GetBufferColCount(), Rows = List->GetBufferRowCount();
  ASSERT_EQ(Cols, 2);  // 400 pixels show one 300-pixel column and part of the next
  TInCellPlaceBoxKv* First = F.Grid->GetCellPlaceBox(0, 1);
  ASSERT_NE(First, nullptr);
  // Moves by exactly one column: columns 1 and 2 now fill the 400 pixels as 300 + 100, so two
  // columns are still needed.
  F.Grid->SetLeftPos(300);
  List->ValidateBuffer();
  EXPECT_EQ(List->GetBufferColCount(), Cols);
  EXPECT_EQ(List->GetBufferRowCount(), Rows);
  EXPECT_EQ(F.Grid->GetCellPlaceBox(0, 1), nullptr);  // scrolled out
  EXPECT_EQ(F.Grid->GetCellPlaceBox(1, 1), First);    // the first slot now holds column 1
  // Shrinking the window leaves the extra boxes in the buffer.
  F.Grid->SetBounds(0, 0, 100, 200);
  F.Grid->Invalidate();
  List->ValidateBuffer();
  // 100 pixels need only one column, yet the count stays 2. It tells how many boxes are held, not
  // how many cells show.
  EXPECT_EQ(List->GetBufferColCount(), Cols);
}

TEST(AxisPlaceBoxes, GridLowerThanItsTitleRowStillBuildsItsBuffer) {
  TPlaceBoxFixture F;
  F.Grid->SetBounds(0, 0, 400, 10);
  TCellPlaceBoxVisibleListKv* List = F.Grid->GetPlaceBoxList();
  // Drops the layout made at the former size, so UpdateData has to build the buffer for a grid
  // only 10 pixels high.
  List->Reset();
  EXPECT_NO_THROW(List->UpdateData());
  EXPECT_GE(List->GetBufferRowCount(), 1);
  EXPECT_NE(F.Grid->GetCellPlaceBox(0, 0), nullptr);
  EXPECT_EQ(F.Grid->GetCellPlaceBox(0, 3), nullptr);
}

TEST(AxisPlaceBoxes, HitTestFindsTheButtonUnderAPointOfTheCell) {
  TPlaceBoxFixture F;
  F.Grid->SetColWidths(0, 100);
  TCellButtonKv* B = F.Bar(0)->GetCellButtons()->Add();
  // With the column 100 wide, the button takes 80 to 100: x = 85 falls on it and x = 10 on the
  // value.
  B->SetWidth(20);
  F.Grid->Invalidate();
  // Never painted: the hit test lays the boxes out itself.
  ASSERT_FALSE(F.Grid->GetPlaceBoxList()->GetBufferValid());
  EXPECT_EQ(F.Grid->GetInCellPlaceBoxAt(0, 1, TPoint(85, 3))->GetControl(), B);
  EXPECT_EQ(F.Grid->GetInCellPlaceBoxAt(0, 1, TPoint(10, 3))->GetControl(), nullptr);
  EXPECT_EQ(F.Grid->GetInCellPlaceBoxAt(0, 0, TPoint(85, 3)), nullptr);  // titles hold no boxes
}

TEST(AxisPlaceBoxes, GridWithoutItsOwnLayoutRaises) {
  TAxisGridFixture F;
  TCustomDBAxisGridKv* Base = F.Grid;
  TInCellPlaceBoxKv Box;
  // The qualified name bypasses virtual dispatch, so the base version runs although the object is
  // a test grid with a layout of its own.
  EXPECT_EQ(CaughtMessage([&] { Base->TCustomDBAxisGridKv::UpdatePlaceBoxListForCell(0, 1, &Box); }),
            L"Realize TCustomDBAxisGridKv.UpdatePlaceBoxListForCell in an inherited class");
}

// ---- Button widths and heights ----------------------------------------------------------------------

TEST(AxisBarButtons, WidthsOfEditAndCellButtons) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  // A button without a width of its own falls back to this when the grid sets none either, so the
  // expected sums use the metric and not a fixed number.
  Integer System = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(Bar->GetMainEditButtonWidth(), System);
  Bar->GetEditButton()->SetVisible(false);
  EXPECT_EQ(Bar->EditButtonsWidth(), 0);
  Bar->GetEditButton()->SetVisible(true);
  Bar->GetEditButton()->SetWidth(12);
  Bar->GetEditButtons()->Add()->SetVisible(true);
  Bar->GetEditButtons()->Add()->SetVisible(false);
  // The hidden extra button adds nothing: 12 for the main one plus the default width for the
  // visible extra.
  EXPECT_EQ(Bar->EditButtonsWidth(), 12 + System);
  TCellButtonKv* L = Bar->GetCellButtons()->Add();
  L->SetHorzPlacement(ebhpLeftKv);
  L->SetWidth(7);
  Bar->GetCellButtons()->Add()->SetWidth(9);
  Bar->GetCellButtons()->Add()->SetWidth(5);
  TCellButtonKv* In = Bar->GetCellButtons()->Add();
  In->SetHorzPlacement(ebhpInContentKv);
  In->SetWidth(50);
  // Only left buttons count towards the left margin, here 7, and only right ones towards the
  // right, 9 + 5 = 14. The in-content button of 50 lies over the value and adds to neither.
  EXPECT_EQ(Bar->GetCellEditorLeftMargin(), 7);
  EXPECT_EQ(Bar->GetCellEditorRightMargin(), 14);
}

TEST(AxisBarButtons, EditorButtonHeightFromTheSmallestButton) {
  struct {
    // A CellWidth of 0 means no cell button is added. The expected height is one and a half times
    // the smallest width, with halves going to the even number: 12 gives 18, 11 gives 16.5 and so
    // 16, 13 gives 19.5 and so 20. The grid's height is the lower limit, which lifts 18 to 20 in
    // the second row.
    Integer GridHeight, MainWidth, CellWidth, Expected;
  } Cases[] = {
      {17, 12, 30, 18}, {20, 12, 30, 20}, {10, 11, 0, 16}, {10, 13, 0, 20}, {10, 15, 0, 22},
      {17, 0, 0, 17},   // no widths at all: the grid's height
      {10, 40, 0, 24},  // never above the row height
  };
  for (auto& C : Cases) {
    // A new grid for each case, since added cell buttons would pile up and an earlier, smaller one
    // would decide the height.
    TAxisGridFixture F;
    // This is the upper limit: a width of 40 asks for 60 and gets 24.
    F.Grid->SetDefaultRowHeight(24);
    F.Grid->SetInplaceEditorButtonHeight(C.GridHeight);
    TAxisBarKv* Bar = F.Bar(0);
    Bar->GetEditButton()->SetVisible(true);
    Bar->GetEditButton()->SetWidth(C.MainWidth);
    if (C.CellWidth) Bar->GetCellButtons()->Add()->SetWidth(C.CellWidth);
    EXPECT_EQ(Bar->CalcInplaceEditorButtonHeight(), C.Expected) << C.GridHeight << " " << C.MainWidth;
    // Calc only works the height out; this call is what makes the bar's getter return it.
    F.Grid->StoreInplaceEditorButtonHeights();
    EXPECT_EQ(Bar->GetInplaceEditorButtonHeight(), C.Expected);
  }
}
