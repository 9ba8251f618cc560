// The row detail panel: its settings and height clamps, opening and closing with the center's
// hooks and the grid's events, the window's place under the current row, its sizing bar, Ctrl+Up
// back to the grid, the plus/minus sign, and the panel closing when the record moves.

#include <gtest/gtest.h>

#include "framework/StdCtrls.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"

using namespace dbgridtest;

namespace {

// A center whose hooks count the calls and answer as told (-1: leave Allowed alone).
class TDetailHookCenter : public TDBGridKvCenter {
 public:
  void RowDetailPanelShow(TCustomDBGridKv*, bool& Allowed) override {
    ++Shows;
    if (ShowAnswer >= 0) Allowed = ShowAnswer > 0;
  }
  void RowDetailPanelHide(TCustomDBGridKv*, bool& Allowed) override {
    ++Hides;
    if (HideAnswer >= 0) Allowed = HideAnswer > 0;
  }
  Integer Shows = 0, Hides = 0, ShowAnswer = -1, HideAnswer = -1;
};

struct TDetailPanelFixture : TDBGridKvFixture {
  TRowDetailPanelKv* Panel() const { return Grid->GetRowDetailPanel(); }
  TRowDetailPanelControlKv* Window() const { return Grid->GetRowDetailPanelControl(); }
  TDetailPanelFixture() {
    Form->Show();
    ctltest::Pump();
    Panel()->SetActive(true);
  }
  TForm* const Form = TDBGridKvFixture::Form.Form;
  // The point in the middle of the window's sizing bar, in screen coordinates.
  TPoint BarPoint() {
    RECT W{};
    GetWindowRect(Window()->GetHandle(), &W);
    return TPoint((W.left + W.right) / 2, W.bottom - 1 - Panel()->GetSizingBarHeight() / 2);
  }
};

}  // namespace

TEST(DBGridKvRowDetailPanel, Defaults) {
  TDBGridKvFixture F;
  TRowDetailPanelKv* P = F.Grid->GetRowDetailPanel();
  EXPECT_FALSE(P->GetActive());
  EXPECT_FALSE(P->GetVisible());
  EXPECT_EQ(P->GetHeight(), 120);
  EXPECT_EQ(P->GetMinHeight(), 1);
  EXPECT_EQ(P->GetMaxHeight(), 0);
  EXPECT_EQ(P->GetSizingBarHeight(), 8);
  EXPECT_EQ(P->GetWidth(), 0);
  EXPECT_TRUE(P->GetParentPopupMenu());
  EXPECT_EQ(P->GetColor(), F.Grid->GetFixedColor());
  EXPECT_FALSE(P->IsColorStored());
  // A window of its own, as the grid's is before it is placed.
  TRowDetailPanelControlKv Window(F.Form.Form);
  Window.SetParent(F.Form.Form);
  EXPECT_EQ(Window.GetWidth(), 185);
  EXPECT_EQ(Window.GetHeight(), 41);
  EXPECT_EQ(Window.GetBorderStyle(), bsSingle);
  EXPECT_TRUE(GetWindowLongW(Window.GetHandle(), GWL_STYLE) & WS_BORDER);
  EXPECT_TRUE(Window.GetControlStyle().Contains(csReplicatable));
  Window.SetBorderStyle(bsNone);
  EXPECT_FALSE(GetWindowLongW(Window.GetHandle(), GWL_STYLE) & WS_BORDER);
  // Activating lets the grid's window take controls; Assign copies Active only.
  TDBGridKvFixture G;
  P->SetActive(true);
  P->SetHeight(77);
  EXPECT_TRUE(F.Grid->GetRowDetailPanelControl()->GetControlStyle().Contains(csAcceptsControls));
  G.Grid->SetRowDetailPanel(P);
  EXPECT_TRUE(G.Grid->GetRowDetailPanel()->GetActive());
  EXPECT_EQ(G.Grid->GetRowDetailPanel()->GetHeight(), 120);
  P->SetActive(false);
  EXPECT_FALSE(F.Grid->GetRowDetailPanelControl()->GetControlStyle().Contains(csAcceptsControls));
}

TEST(DBGridKvRowDetailPanel, HeightClamps) {
  TDBGridKvFixture F;
  TRowDetailPanelKv* P = F.Grid->GetRowDetailPanel();
  P->SetMaxHeight(200);
  P->SetHeight(500);
  EXPECT_EQ(P->GetHeight(), 200);
  // A lower maximum keeps the height until the height or VertSizing is set again.
  P->SetMaxHeight(100);
  EXPECT_EQ(P->GetHeight(), 200);
  P->SetHeight(150);
  EXPECT_EQ(P->GetHeight(), 100);
  P->SetMaxHeight(50);
  P->SetVertSizing(true);
  EXPECT_EQ(P->GetHeight(), 50);
  // Below the minimum, and a minimum raised over the height.
  P->SetMaxHeight(0);
  P->SetMinHeight(30);
  P->SetHeight(5);
  EXPECT_EQ(P->GetHeight(), 30);
  P->SetMinHeight(60);
  EXPECT_EQ(P->GetHeight(), 60);
}

TEST(DBGridKvRowDetailPanel, OpeningOnAnEmptyDatasetAsksBothHooks) {
  struct {
    const char* Name;
    Integer CenterAnswer, EventAnswer;
    bool Opens;
  } Cases[] = {
      {"both leave it", -1, -1, false},
      {"the center allows", 1, -1, true},
      {"the event allows", -1, 1, true},
      {"the center allows, the event refuses", 1, 0, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDetailHookCenter Center;
    Center.ShowAnswer = C.CenterAnswer;
    TDetailPanelFixture F;
    F.Grid->SetCenter(&Center);
    while (!F.DS->IsEmpty()) F.DS->Delete();
    Integer Events = 0;
    F.Grid->SetOnRowDetailPanelShow([&](TCustomDBGridKv*, bool& Allowed) {
      ++Events;
      if (C.EventAnswer >= 0) Allowed = C.EventAnswer > 0;
    });
    F.Panel()->SetVisible(true);
    EXPECT_EQ(Center.Shows, 1);
    EXPECT_EQ(Events, 1);
    EXPECT_EQ(F.Panel()->GetVisible(), C.Opens);
    F.Grid->SetCenter(nullptr);
  }
}

TEST(DBGridKvRowDetailPanel, RefusedCloseKeepsItOpenAndMoveByDoesNotMove) {
  TDetailHookCenter Center;
  TDetailPanelFixture F;
  F.Grid->SetCenter(&Center);
  F.Panel()->SetVisible(true);
  ASSERT_TRUE(F.Panel()->GetVisible());
  const Integer Row = F.Grid->GetRow();
  F.Grid->SetOnRowDetailPanelHide([](TCustomDBGridKv*, bool& Allowed) { Allowed = false; });
  EXPECT_EQ(F.Grid->MoveBy(1), 0);
  EXPECT_TRUE(F.Panel()->GetVisible());
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 1);
  EXPECT_EQ(F.Grid->GetRow(), Row);
  EXPECT_EQ(Center.Hides, 1);
  // Allowed, the move closes the panel first.
  F.Grid->SetOnRowDetailPanelHide(nullptr);
  EXPECT_EQ(F.Grid->MoveBy(1), 1);
  EXPECT_FALSE(F.Panel()->GetVisible());
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 2);
  F.Grid->SetCenter(nullptr);
}

TEST(DBGridKvRowDetailPanel, MovingToAnotherRecordClosesIt) {
  TDetailPanelFixture F;
  F.Panel()->SetVisible(true);
  ASSERT_TRUE(F.Panel()->GetVisible());
  EXPECT_TRUE(F.Window()->GetVisible());
  const Integer Opened = F.Grid->GetRow();
  F.DS->Next();
  EXPECT_FALSE(F.Panel()->GetVisible());
  EXPECT_FALSE(F.Window()->GetVisible());
  // No row keeps the panel's height.
  for (Integer Row = F.Grid->GetTopDataOffset(); Row < F.Grid->GetRowCount(); ++Row)
    EXPECT_LT(F.Grid->GetRowHeights(Row), 100) << Row << " (the panel opened on " << Opened << ")";
}

TEST(DBGridKvRowDetailPanel, WindowUnderTheCurrentRow) {
  TDetailPanelFixture F;
  F.Go(2);
  F.Panel()->SetVisible(true);
  const Integer Row = F.Grid->GetRow();
  const TRect Cell = F.Grid->CellRect(F.Grid->GetLeftCol(), Row);
  const Integer Own = F.Grid->CalcDataRowHeight(Row - F.Grid->GetTopDataOffset());
  // The row grew by the panel's height; the window lies below the row's own height.
  EXPECT_EQ(F.Grid->GetRowHeights(Row), Own + 120);
  EXPECT_EQ(F.Window()->GetTop(), Cell.Top + Own);
  EXPECT_EQ(F.Window()->GetHeight(), 120);
  // Width 0: from after the sign to the end of the visible data area.
  EXPECT_EQ(F.Window()->GetLeft(), Cell.Left + 18);
  EXPECT_EQ(F.Window()->GetLeft() + F.Window()->GetWidth(),
            F.Grid->GetHorzAxis()->GetRolInClientBoundary() - F.Grid->GetGridLineWidth());
  F.Panel()->SetWidth(100);
  EXPECT_EQ(F.Window()->GetWidth(), 100);
  // Taller than the space down to the grid's end: it takes that space.
  F.Panel()->SetHeight(5000);
  EXPECT_EQ(F.Window()->GetTop() + F.Window()->GetHeight(), F.Grid->GetVertAxis()->GetContraStart());
  // Closed, the row is back to its own height.
  F.Panel()->SetVisible(false);
  EXPECT_EQ(F.Grid->GetRowHeights(Row), Own);
  EXPECT_FALSE(F.Window()->GetVisible());
}

TEST(DBGridKvRowDetailPanel, CtrlUpGoesBackToTheGrid) {
  struct {
    const char* Name;
    bool Shift, Ctrl, ToGrid;
  } Cases[] = {
      {"Ctrl+Up", false, true, true},
      {"Up", false, false, false},
      {"Ctrl+Shift+Up", true, true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDetailPanelFixture F;
    TEdit* Edit = new TEdit(F.Form);
    Edit->SetParent(F.Window());
    F.Panel()->SetVisible(true);
    ctltest::ShowSettled(F.Form);
    Edit->SetFocus();
    ctltest::Pump();
    ASSERT_TRUE(Edit->Focused());
    gridinputtest::PostKey(Edit->GetHandle(), VK_UP, C.Shift, C.Ctrl);
    EXPECT_EQ(F.Grid->Focused(), C.ToGrid);
    EXPECT_EQ(Edit->Focused(), !C.ToGrid);
  }
}

TEST(DBGridKvRowDetailPanel, SizingBar) {
  TDetailPanelFixture F;
  F.Panel()->SetVertSizing(true);
  F.Panel()->SetMinHeight(50);
  F.Panel()->SetVisible(true);
  TRowDetailPanelControlKv* W = F.Window();
  ASSERT_TRUE(W->GetVertSizing());
  // The bar lies below the client area.
  EXPECT_EQ(W->GetClientHeight(), W->GetHeight() - 2 - 8);
  const TPoint Bar = F.BarPoint();
  EXPECT_EQ(W->Perform(WM_NCHITTEST, 0, MAKELPARAM(Bar.X, Bar.Y)), HTBORDER);
  W->Perform(WM_SETCURSOR, WPARAM(W->GetHandle()), MAKELPARAM(HTBORDER, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), Screen->GetCursors(crVSplit));
  // Inside the client area the default answers.
  const TPoint Inside = W->ClientToScreen(TPoint(10, 10));
  EXPECT_EQ(W->Perform(WM_NCHITTEST, 0, MAKELPARAM(Inside.X, Inside.Y)), HTCLIENT);
  // A drag far up stops at MinHeight; down it grows by the distance.
  W->Perform(WM_NCHITTEST, 0, MAKELPARAM(Bar.X, Bar.Y));
  W->Perform(WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(Bar.X, Bar.Y));
  ASSERT_TRUE(W->GetMouseCapture());
  const TPoint Down = W->ScreenToClient(Bar);
  W->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Down.X, Down.Y - 500));
  EXPECT_EQ(F.Panel()->GetHeight(), 50);
  W->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Down.X, Down.Y + 30));
  EXPECT_EQ(F.Panel()->GetHeight(), 150);
  W->Perform(WM_NCLBUTTONUP, HTBORDER, MAKELPARAM(Bar.X, Bar.Y));
  EXPECT_FALSE(W->GetMouseCapture());
}

TEST(DBGridKvRowDetailPanel, SignWidthAndClick) {
  struct {
    Double Scale;
    Integer Width;
  } Cases[] = {{1.0, 18}, {1.25, 22}, {1.5, 27}, {2.0, 36}};
  for (const auto& C : Cases) EXPECT_EQ(DBGridKvRowDetailSignWidth(C.Scale), C.Width) << C.Scale;

  TDetailPanelFixture F;
  F.Grid->ScaleForPPI(120);
  EXPECT_EQ(F.Grid->RowDetailSignWidth(), 22);
  const TRect Cell = F.Grid->CellRect(F.Grid->GetLeftCol(), F.Grid->GetRow(), true);
  const Integer Y = Cell.Top + 3;
  auto Click = [&](Integer X) {
    F.Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
    F.Grid->Perform(WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
  };
  EXPECT_TRUE(F.Grid->CheckRowDetailSignHit(Cell.Left + 21, Y));
  EXPECT_FALSE(F.Grid->CheckRowDetailSignHit(Cell.Left + 22, Y));
  Click(Cell.Left + 5);
  EXPECT_TRUE(F.Panel()->GetVisible());
  Click(Cell.Left + 5);
  EXPECT_FALSE(F.Panel()->GetVisible());
  // Past the sign the click only selects the cell.
  Click(Cell.Left + 30);
  EXPECT_FALSE(F.Panel()->GetVisible());
  // A row without a panel has no sign to click.
  F.Grid->SetOnCheckRowHaveDetailPanel([](TCustomDBGridKv*, bool& Has) { Has = false; });
  EXPECT_FALSE(F.Grid->CheckRowDetailSignHit(Cell.Left + 5, Y));
}

TEST(DBGridKvRowDetailPanel, FreedActiveControlIsForgotten) {
  TDetailPanelFixture F;
  TEdit* Edit = new TEdit(F.Form);
  Edit->SetParent(F.Window());
  F.Panel()->SetActiveControl(Edit);
  EXPECT_EQ(F.Panel()->GetActiveControl(), Edit);
  delete Edit;
  EXPECT_EQ(F.Panel()->GetActiveControl(), nullptr);
}

// A search filter that raises while the panel is active, closed or open, ends in its error: the
// panel's update, which runs on every data change, does not raise again on the way out.
TEST(DBGridKvRowDetailPanel, AFailingFilterRaisesItsError) {
  for (bool Open : {false, true}) {
    SCOPED_TRACE(Open);
    TDetailPanelFixture F;
    if (Open) F.Panel()->SetVisible(true);
    ASSERT_EQ(F.Panel()->GetVisible(), Open);
    TDBGridSearchPanelKv* Search = F.Grid->GetSearchPanel();
    Search->SetOnCheckCellHitSearch([](TCustomDBGridKv*, TColumnKv*, bool&) { throw Exception(L"refused"); });
    EXPECT_THROW(F.Grid->SetSearchFilter(L"rm"), Exception);
    Search->SetOnCheckCellHitSearch(nullptr);
    F.Grid->CancelSearchFilter();
  }
}
