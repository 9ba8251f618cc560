// The row panel under the mouse: a panel cell holds several columns, and what the mouse does
// there belongs to the column under the point: clicks, presses on the filter row, hints, the hot
// cell and its text bounds, the title filter buttons and the cursor; and the columns' Tab order
// in the panel.

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "tests/kvlib/dbgrid/DBGridKvRowPanelTestUtil.h"

using namespace dbgridtest;

namespace {

struct TShownPanel : TRowPanelFixture {
  TShownPanel() {
    Form->Show();
    ctltest::Pump();
  }
  // The application keeps the control under the mouse for its hint past the control's end.
  ~TShownPanel() { Application->CancelHint(); }
  Integer DataRow(Integer I = 0) { return Grid->GetTopDataOffset() + I; }
  void Move(const TPoint& P) { Grid->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(P.X, P.Y)); }
  void Click(const TPoint& P) {
    Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(P.X, P.Y));
    Grid->Perform(WM_LBUTTONUP, 0, MAKELPARAM(P.X, P.Y));
  }
  String FieldOf(TColumnKv* C) { return C ? C->GetFieldName() : String(L"-"); }
};

// Points inside the panel, with the column found there (-1: the empty end of line 1).
struct TPanelPoint {
  const char* Name;
  Integer X;
  Integer Line;  // the point lies 5 pixels below the line's top
  Integer Column;
};

const TPanelPoint kPoints[] = {
    {"ID", 10, 0, 0},
    {"NAME", 120, 0, 1},
    {"PRICE under ID", 10, 1, 2},
    {"after PRICE", 120, 1, -1},
};

TPoint At(TShownPanel& F, Integer ARow, const TPanelPoint& P) {
  return F.InPanel(ARow, P.X, P.Line * (F.LineHeight() + 1) + 5);
}

String FieldAt(TShownPanel& F, Integer Index) { return Index < 0 ? String(L"-") : F.Column(Index)->GetFieldName(); }

}  // namespace

TEST(DBGridKvRowPanelPointer, ACellClickNamesTheColumnUnderThePoint) {
  for (const TPanelPoint& P : kPoints) {
    SCOPED_TRACE(P.Name);
    TShownPanel F;
    std::vector<String> Clicked;
    F.Grid->SetOnCellClick([&](TColumnKv* C) { Clicked.push_back(C->GetFieldName()); });
    // Another record than the current one: the press moves there and shows no editor.
    F.Click(At(F, F.DataRow(1), P));
    EXPECT_EQ(Clicked, P.Column < 0 ? std::vector<String>{} : std::vector<String>{FieldAt(F, P.Column)});
  }
}

TEST(DBGridKvRowPanelPointer, APressOnTheFilterRowEditsTheColumnUnderThePoint) {
  // The filter row is one line high: the columns of line 0 lie in it.
  for (const TPanelPoint& P : {kPoints[0], kPoints[1]}) {
    SCOPED_TRACE(P.Name);
    TShownPanel F;
    F.Grid->GetSTFilter()->SetVisible(true);
    F.Grid->SetInRowPanelCol(2);
    F.Click(At(F, F.Grid->GetTitleRowCount(), P));
    ASSERT_TRUE(F.Grid->GetFilterEditMode());
    EXPECT_EQ(F.Grid->GetFilterCol(), P.Column);
  }
}

TEST(DBGridKvRowPanelPointer, TitleHintsSpeakForTheColumnUnderThePointOverItsOwnCell) {
  TShownPanel F;
  for (Integer I : {0, 1, 2}) F.Column(I)->GetTitle()->SetToolTips(true);
  F.Column(0)->GetTitle()->SetCaption(L"No");
  F.Column(1)->GetTitle()->SetCaption(L"Ürünün uzun adı");
  F.Column(2)->GetTitle()->SetCaption(L"Fiyatın çok uzun başlığı burada");
  struct Case {
    TPanelPoint P;
    const wchar_t* Hint;
  };
  const Case Cases[] = {
      {kPoints[0], L""},  // the caption fits
      {kPoints[1], L"Ürünün uzun adı"},
      {kPoints[2], L"Fiyatın çok uzun başlığı burada"},
      {kPoints[3], L""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.P.Name);
    const THintInfo Info = AskHint(F.Grid, At(F, 0, C.P));
    EXPECT_EQ(Info.HintStr, String(C.Hint));
    if (!Info.HintStr.empty()) {
      // Over the column's own title, less what the title keeps off its right edge.
      const TRect Cell = F.PanelCell(0, C.P.Column, true);
      EXPECT_EQ(TRect(Info.CursorRect.Left, Info.CursorRect.Top, Cell.Right, Info.CursorRect.Bottom), Cell);
      EXPECT_GE(Info.CursorRect.Right, Cell.Right - 3);
    }
  }
  // A title's own hint shows over that title only.
  F.Column(2)->GetTitle()->SetHint(L"Satış fiyatı");
  EXPECT_EQ(AskHint(F.Grid, At(F, 0, kPoints[2])).HintStr, L"Satış fiyatı");
  EXPECT_EQ(AskHint(F.Grid, At(F, 0, kPoints[2])).CursorRect, F.PanelCell(0, 2, true));
  EXPECT_EQ(AskHint(F.Grid, At(F, 0, kPoints[1])).HintStr, L"Ürünün uzun adı");
}

TEST(DBGridKvRowPanelPointer, DataHintsMeasureTheTextInTheColumnsOwnCell) {
  TShownPanel F;
  // NAME narrowed to 20 pixels: "Armut" no longer fits, while the panel cell would hold it.
  F.Column(1)->SetWidth(20);
  for (Integer I : {0, 1, 2}) F.Column(I)->SetToolTips(true);
  const Integer Row = F.DataRow(1);
  struct Case {
    TPanelPoint P;
    const wchar_t* Hint;
  };
  const Case Cases[] = {
      {{"ID", 10, 0, 0}, L""},
      {{"NAME", 110, 0, 1}, L"Armut"},
      {{"PRICE", 10, 1, 2}, L""},
      {{"after PRICE", 100, 1, -1}, L""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.P.Name);
    EXPECT_EQ(AskHint(F.Grid, At(F, Row, C.P)).HintStr, String(C.Hint));
  }
}

TEST(DBGridKvRowPanelPointer, TheHotCellIsTheColumnUnderTheMouse) {
  TShownPanel F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghHotTrack);
  const Integer Row = F.DataRow(1);
  const Integer Offset = F.Grid->GetIndicatorOffset();
  for (const TPanelPoint& P : kPoints) {
    SCOPED_TRACE(P.Name);
    F.Move(At(F, Row, P));
    const TGridCoord Hot = F.Grid->GetHotTrackCell();
    EXPECT_EQ(Hot.X, P.Column < 0 ? -1 : Offset + P.Column);
    EXPECT_EQ(Hot.Y, Row);
  }
  // The title row's columns are hot the same way; off the panel the grid cell is again.
  F.Move(At(F, 0, kPoints[1]));
  EXPECT_EQ(F.Grid->GetHotTrackCell().X, Offset + 1);
  const TRect Indicator = F.Grid->CellRect(0, Row, true);
  F.Move(TPoint(Indicator.Left + 2, Indicator.Top + 2));
  EXPECT_EQ(F.Grid->GetHotTrackCell(), MakeGridCoord(0, Row));
}

TEST(DBGridKvRowPanelPointer, TextBoundsUnderTheMouseLieInTheHotColumnsOwnBox) {
  TShownPanel F;
  // PRICE is right-aligned in its 80 pixels: its text ends 2 pixels before the box's right edge.
  F.Move(At(F, F.DataRow(1), kPoints[2]));
  ASSERT_FALSE(F.Grid->GetMouseCellTextBounds().empty());
  EXPECT_EQ(F.Grid->GetMouseCellTextBounds().back().Right, 80 - 2 - F.Column(2)->GetCellEditorRightMargin());
  // NAME's text starts at the left of its own box, not of the panel.
  F.Move(At(F, F.DataRow(1), kPoints[1]));
  ASSERT_FALSE(F.Grid->GetMouseCellTextBounds().empty());
  EXPECT_EQ(F.Grid->GetMouseCellTextBounds().back().Left, F.Column(1)->GetCellEditorLeftMargin() + 2);
  // Between the columns nothing has text bounds.
  F.Move(At(F, F.DataRow(1), kPoints[3]));
  EXPECT_TRUE(F.Grid->GetMouseCellTextBounds().empty());
}

TEST(DBGridKvRowPanelPointer, TheLinkCursorFollowsTheLinkColumnUnderTheMouse) {
  TShownPanel F;
  F.Column(1)->SetCellDataIsLink(true);
  const Integer Row = F.DataRow(1);
  // Over NAME's text the hand shows; over ID's text and beside NAME's it does not.
  F.Move(At(F, Row, kPoints[1]));
  ASSERT_FALSE(F.Grid->GetMouseCellTextBounds().empty());
  const TRect Text = F.Grid->GetMouseCellTextBounds().back();
  const TRect Name = F.PanelCell(Row, 1, false);
  const TPoint OnText(Name.Left + (Text.Left + Text.Right) / 2, Name.Top + (Text.Top + Text.Bottom) / 2);
  struct Case {
    const char* Name;
    TPoint P;
    bool Hand;
  };
  const Case Cases[] = {
      {"NAME's text", OnText, true},
      {"ID's text at the same place in its cell", TPoint(OnText.X - 101, OnText.Y), false},
      {"beside NAME's text", TPoint(Name.Right - 2, Name.Bottom - 2), false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    F.Move(C.P);
    EXPECT_EQ(F.Grid->GetHitTestCursor(C.P) == crHandPoint, C.Hand);
  }
}

TEST(DBGridKvRowPanelPointer, PanelTitlesShowNoColumnSelectCursor) {
  TShownPanel F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
  ASSERT_NE(DownCursorKv(), 0);
  const TCursor Col = TCursor(DownCursorKv());
  // The low edge of the title row (PRICE's title) and of ID's title on line 0: a press there
  // moves or sizes the column and never selects columns.
  const TRect Price = F.PanelCell(0, 2, true), Id = F.PanelCell(0, 0, true);
  EXPECT_NE(F.Grid->GetHitTestCursor(TPoint(Price.Left + 20, Price.Bottom - 3)), Col);
  EXPECT_NE(F.Grid->GetHitTestCursor(TPoint(Id.Left + 20, Id.Bottom - 3)), Col);
  // Without the panel the low edge of a title selects its column.
  F.Grid->GetRowPanel()->SetActive(false);
  const TRect Title = F.Grid->CellRect(F.Grid->GetIndicatorOffset(), 0, true);
  EXPECT_EQ(F.Grid->GetHitTestCursor(TPoint(Title.Left + 20, Title.Bottom - 3)), Col);
}

TEST(DBGridKvRowPanelPointer, TitleFilterButtonsAreTheColumnsUnderThePoint) {
  TShownPanel F;
  F.Grid->GetSTFilter()->SetVisible(true);
  F.Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  auto ButtonMiddle = [&](Integer I) {
    TRect Button;
    F.Grid->FilterButtonRect(TPoint(0, 0), F.PanelCell(0, I, true), Button);
    return TPoint((Button.Left + Button.Right) / 2, (Button.Top + Button.Bottom) / 2);
  };
  struct Case {
    const char* Name;
    TPoint P;
    Integer Hit;
    Integer Column;
  };
  const Case Cases[] = {
      {"NAME's button", ButtonMiddle(1), 8, 1},
      {"PRICE's button on line 1", ButtonMiddle(2), 8, 2},
      {"ID's caption", At(F, 0, kPoints[0]), 0, 0},
      {"after PRICE", At(F, 0, kPoints[3]), 0, -1},
  };
  const TGridCoord Title = MakeGridCoord(F.Grid->GetIndicatorOffset(), 0);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TColumnKv* Column = F.Column(0);  // what the caller passes in does not decide
    TRect Cell = F.Grid->CellRect(Title.X, 0, true), Button;
    EXPECT_EQ(F.Grid->CheckTitleFilterButtonHit(Title, C.P, Button, Column, Cell), C.Hit);
    EXPECT_EQ(F.FieldOf(Column), FieldAt(F, C.Column));
    if (C.Column >= 0) {
      EXPECT_EQ(Cell, F.PanelCell(0, C.Column, true));
    }
  }
  // A column whose filter is hidden has no button.
  F.Column(1)->GetSTFilter()->SetVisible(false);
  TColumnKv* Column = nullptr;
  TRect Cell, Button;
  EXPECT_EQ(F.Grid->CheckTitleFilterButtonHit(Title, ButtonMiddle(1), Button, Column, Cell), 0);
}

TEST(DBGridKvRowPanelPointer, InRowTabIndexFollowsThePanelsTabOrder) {
  TRowPanelFixture F;
  // By left, then top: ID, PRICE (under ID), NAME.
  F.Grid->SortColumnsByRowPlacement();
  ASSERT_EQ(F.ColumnFields(), (std::vector<String>{L"ID", L"PRICE", L"NAME"}));
  auto Order = [&] {
    std::vector<Integer> R;
    for (Integer I = 0; I < F.Columns()->GetCount(); ++I) R.push_back(F.Column(I)->GetInRowTabIndex());
    return R;
  };
  TGridRowPanelKv* Panel = F.Grid->GetRowPanel();
  EXPECT_EQ(Order(), (std::vector<Integer>{0, 1, 2}));  // up to down: the collection's order
  Panel->SetTabNavigationType(rpntLeftToRightPriorityKv);
  EXPECT_EQ(Order(), (std::vector<Integer>{0, 2, 1}));  // line 0 first: ID, NAME, then PRICE
  // A hidden column is never reached and takes no place.
  F.Column(2)->SetVisible(false);
  EXPECT_EQ(Order(), (std::vector<Integer>{0, 1, -1}));
  Panel->SetTabNavigationType(rpntUpToDownPriorityKv);
  EXPECT_EQ(Order(), (std::vector<Integer>{0, 1, -1}));
  TColumnKv Loose(nullptr);
  EXPECT_EQ(Loose.GetInRowTabIndex(), -1);
}
