// The grouping panel above the data grid's titles: the staircase of level boxes with their
// connectors, the empty panel's hint and height, dragging boxes to reorder the levels or down onto
// the grid, dropping a title into the panel to group by its column, and a click on a box that is a
// title button reversing its level's sort order. Driven by mouse messages to the grid's window.

#include <gtest/gtest.h>

#include <algorithm>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"

using namespace dbgridgrouptest;
using dbgridtest::CaughtMessage;
using recordingcanvas::TRecordingCanvas;

namespace {

// Keyed A/x, B/y, A/y with the panel shown and the levels given.
struct TPanelFixture : TGroupFixture {
  explicit TPanelFixture(std::initializer_list<const wchar_t*> Levels) : TGroupFixture({{L"A", L"x"}, {L"B", L"y"}, {L"A", L"y"}}) {
    Form.Form->Show();
    for (const wchar_t* Field : Levels) AddLevel(Field);
    Groups()->SetGroupPanelVisible(true);
    Groups()->SetActive(true);
  }
  // The canvas may still hold a font from earlier drawing, so the grid's font is assigned first;
  // otherwise the width would not match the one the layout is based on.
  Integer W() {
    Grid->GetCanvas()->GetFont()->Assign(Grid->GetFont());
    return Grid->GetCanvas()->TextWidth(L"o");
  }
  // The gap between boxes is two thirds of a letter's width, rounded down: a width of 7 gives 14 /
  // 3 = 4. Multiplying before dividing matters, since 2 / 3 alone is 0 in integers.
  Integer G() { return W() * 2 / 3; }
  TRect Box(Integer Index) const { return Groups()->GetActiveGroupLevels(Index)->GetGroupPanelRect(); }
  TPoint Middle(const TRect& R) const { return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }
  TPoint TitleAt(const String& Field) {
    // CellRect counts grid columns, so the data column's index is converted first. Row 0 is the
    // title row.
    TRect R = Grid->CellRect(Grid->DataColToGridCol(Column(Field)->GetIndex()), 0, true);
    return Middle(R);
  }
  std::vector<String> LevelFields() const {
    std::vector<String> R;
    // Walks the active levels in their order, so the result shows both which columns group and
    // which comes first. An active level has a column, which is why the pointer is used without a
    // null check.
    for (Integer I = 0; I < Groups()->GetActiveGroupLevelsCount(); ++I)
      R.push_back(static_cast<TColumnKv*>(Groups()->GetActiveGroupLevels(I)->GetColumn())->GetFieldName());
    return R;
  }
  // Perform hands the message straight to the grid and returns when it has been handled, so a test
  // can check the state right after each call.
  void Press(const TPoint& P) { Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(P.X, P.Y)); }
  void Move(const TPoint& P) { Grid->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(P.X, P.Y)); }
  void Release(const TPoint& P) { Grid->Perform(WM_LBUTTONUP, 0, MAKELPARAM(P.X, P.Y)); }
  // A title dragged by the mouse into the panel at P.
  void DragTitleTo(const String& Field, const TPoint& P) {
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghColumnMove);
    const TPoint T = TitleAt(Field);
    Press(T);
    // The first move stays in the title row and starts an ordinary column drag; only the second
    // move, into the panel, turns it into a panel drag. Both states are asserted because a failure
    // at either point would make the later drop meaningless.
    Move(TPoint(T.X + 10, T.Y));
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(Grid->GetGridState(), gsColMovingKv);
    Move(P);
    ASSERT_EQ(Grid->GetDBGridKvState(), dgsGroupPanelTitleMoving);
  }
  // A finished or abandoned drag has to reset both state values and give up the mouse capture;
  // each is kept separately, so all three are checked.
  void ExpectNormal() {
    EXPECT_EQ(Grid->GetDBGridKvState(), dgsNormal);
    EXPECT_EQ(Grid->GetGridState(), gsNormalKv);
    EXPECT_FALSE(Grid->GetMouseCapture());
  }
};

}  // namespace

// ---- Layout and painting -----------------------------------------------------------------------------

TEST(DBGridKvGroupingPanel, TwoLevelsMakeAStaircaseJoinedByOneConnector) {
  TPanelFixture F{L"KEY", L"SUB"};
  const Integer W = F.W(), G = F.G();
  const TRect A = F.Box(0), B = F.Box(1);
  EXPECT_EQ(A.TopLeft(), TPoint(W, G));
  // The second box starts one gap to the right of the first and half a box lower. With a first box
  // of height 20 at top 4, the second has its top at 14.
  EXPECT_EQ(B.Left, A.Right + G);
  EXPECT_EQ(B.Top, A.Top + A.Height() / 2);
  EXPECT_EQ(A.Height(), B.Height());
  // The room reserved above the titles follows the lowest box, plus 5 pixels, so another step of
  // the staircase makes the panel higher.
  EXPECT_EQ(F.Grid->GetOutBoundaryData()->GetTopIndent(), B.Bottom + 5);
  TRecordingCanvas Rec;
  // The recording canvas's device context goes in the message's first parameter, so the grid
  // paints there and the calls can be examined afterwards.
  F.Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
  const auto& R = Rec.Finish();
  auto Starts = [&](const TPoint& P) {
    return std::count_if(R.Lines.begin(), R.Lines.end(), [&](const auto& L) { return L.From == P; });
  };
  // A connector leaves the bottom edge of a box one letter width in from its right side. The last
  // box has no successor, so no line starts at the same place on it.
  EXPECT_EQ(Starts(TPoint(A.Right - W, A.Bottom)), 1);
  EXPECT_EQ(Starts(TPoint(B.Right - W, B.Bottom)), 0);
  const auto Texts = R.TextStrings();
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), L"SUB"), Texts.end());
}

TEST(DBGridKvGroupingPanel, AnEmptyPanelShowsItsHintAndReservesItsHeight) {
  TPanelFixture F{};
  TCanvas* C = F.Grid->GetCanvas();
  C->GetFont()->Assign(F.Grid->GetFont());
  // Without boxes the height comes from one line of text: with a gap of 4, a text height of 13 and
  // an interlinear of 4 it is 4 + 13 + 4 + 8 = 29.
  EXPECT_EQ(F.Grid->GetOutBoundaryData()->GetTopIndent(), F.G() + C->TextHeight(L"Wg") + F.Grid->GetInterlinear() + 8);
  TRecordingCanvas Rec;
  F.Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
  const auto Texts = Rec.Finish().TextStrings();
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), L"Gruplamak için bir sütun başlığını bu alana sürükleyiniz"), Texts.end());
  // Hidden, the panel takes no room.
  F.Groups()->SetGroupPanelVisible(false);
  EXPECT_EQ(F.Grid->GetOutBoundaryData()->GetTopIndent(), 0);
}

// ---- Dragging boxes -----------------------------------------------------------------------------------

TEST(DBGridKvGroupingPanel, DraggingABoxReordersTheLevels) {
  struct TCase {
    const wchar_t* Name;
    std::function<TPoint(TPanelFixture&)> Drop;
    std::vector<String> Order;
  };
  // The middle of the second box decides. One pixel past it puts KEY behind SUB; two pixels before
  // it, or a release where the drag began, leaves the order alone.
  for (const TCase& C : std::vector<TCase>{
           {L"just past the second", [](TPanelFixture& F) { return TPoint(F.Middle(F.Box(1)).X + 1, F.Middle(F.Box(1)).Y); },
            {L"SUB", L"KEY"}},
           {L"where it started", [](TPanelFixture& F) { return F.Middle(F.Box(0)); }, {L"KEY", L"SUB"}},
           {L"before the second's middle", [](TPanelFixture& F) { return TPoint(F.Middle(F.Box(1)).X - 2, F.Middle(F.Box(0)).Y); },
            {L"KEY", L"SUB"}}}) {
    SCOPED_TRACE(C.Name);
    TPanelFixture F{L"KEY", L"SUB"};
    const TPoint From = F.Middle(F.Box(0));
    F.Press(From);
    // A title that is no button is dragged at once.
    EXPECT_EQ(F.Grid->GetDBGridKvState(), dgsGroupPanelTitleMoving);
    const TPoint To = C.Drop(F);
    F.Move(To);
    F.Release(To);
    EXPECT_EQ(F.LevelFields(), C.Order);
    // The rows must be regrouped along with the boxes. With SUB first the top group is x, the
    // lowest SUB value; with KEY first it is A.
    EXPECT_EQ(NodeText(F.Tree()->GetFlatVisibleItem(0)), C.Order[0] == L"KEY" ? L"G A" : L"G x");
    F.ExpectNormal();
  }
}

TEST(DBGridKvGroupingPanel, ABoxDraggedBelowThePanelBecomesAColumnDragThatUngroups) {
  TPanelFixture F{L"KEY", L"SUB"};
  // Hidden beforehand so that the check at the end proves something: ungrouping has to make the
  // column visible again.
  F.Column(L"KEY")->SetVisible(false);
  F.Press(F.Middle(F.Box(0)));
  const TPoint Title = F.TitleAt(L"DAY");
  // Forty pixels below a title's middle is out of the panel and over the grid. There the panel
  // drag is handed over to the normal column drag, so the panel state is back to normal while the
  // grid state reports a moving column.
  F.Move(TPoint(Title.X, Title.Y + 40));
  EXPECT_EQ(F.Grid->GetGridState(), gsColMovingKv);
  EXPECT_EQ(F.Grid->GetDBGridKvState(), dgsNormal);
  F.Release(TPoint(Title.X, Title.Y + 40));
  EXPECT_EQ(F.LevelFields(), (std::vector<String>{L"SUB"}));
  EXPECT_TRUE(F.Column(L"KEY")->GetVisible());
  F.ExpectNormal();
}

TEST(DBGridKvGroupingPanel, EscapeEndsABoxDragWithoutADrop) {
  TPanelFixture F{L"KEY", L"SUB"};
  F.Press(F.Middle(F.Box(0)));
  F.Move(TPoint(F.Middle(F.Box(1)).X + 1, F.Middle(F.Box(1)).Y));
  // The drag is ended by WM_CANCELMODE. The release that follows lands just past the second box's
  // middle, where a live drag would have swapped the levels, so the unchanged order shows that
  // nothing was dropped.
  F.Grid->Perform(WM_CANCELMODE, 0, 0);
  EXPECT_EQ(F.Grid->GetDBGridKvState(), dgsNormal);
  F.Release(TPoint(F.Middle(F.Box(1)).X + 1, F.Middle(F.Box(1)).Y));
  EXPECT_EQ(F.LevelFields(), (std::vector<String>{L"KEY", L"SUB"}));
}

// ---- Dropping titles ----------------------------------------------------------------------------------

TEST(DBGridKvGroupingPanel, DroppingATitleGroupsByItsColumn) {
  struct TCase {
    bool OnlyVisible;
    bool VisibleAfter;
  };
  // Grouping by a column normally hides it, but the last visible column stays, as the grid would
  // otherwise have none to show.
  for (const TCase& C : std::vector<TCase>{{true, true}, {false, false}}) {
    SCOPED_TRACE(C.OnlyVisible);
    TPanelFixture F{};
    if (C.OnlyVisible)
      for (const wchar_t* Field : {L"ID", L"SUB", L"DAY"}) F.Column(Field)->SetVisible(false);
    F.DragTitleTo(L"KEY", TPoint(20, 5));
    F.Release(TPoint(20, 5));
    EXPECT_EQ(F.LevelFields(), (std::vector<String>{L"KEY"}));
    EXPECT_EQ(F.Column(L"KEY")->GetVisible(), C.VisibleAfter);
    EXPECT_EQ(F.Flat().front(), L"G A");
    F.ExpectNormal();
  }
}

TEST(DBGridKvGroupingPanel, DroppingATitleBeforeABoxPutsItsLevelFirst) {
  TPanelFixture F{L"KEY"};
  // One pixel inside the left edge is before the box's middle, so the new SUB level goes in front
  // of KEY rather than after it.
  F.DragTitleTo(L"SUB", TPoint(F.Box(0).Left + 1, F.Middle(F.Box(0)).Y));
  F.Release(TPoint(F.Box(0).Left + 1, F.Middle(F.Box(0)).Y));
  EXPECT_EQ(F.LevelFields(), (std::vector<String>{L"SUB", L"KEY"}));
}

TEST(DBGridKvGroupingPanel, DroppingAColumnThatCannotBeComparedRaisesAndAddsNoLevel) {
  TPanelFixture F{};
  // The field definitions change only while the table is closed; CreateDataSet then opens it again
  // with the blob field, and the grid gets a column for it.
  F.Table->Close();
  F.Table->GetFieldDefs()->Add(L"NOTE", ftBlob);
  F.Table->CreateDataSet();
  ASSERT_TRUE(F.Column(L"NOTE"));
  for (const wchar_t* Field : {L"ID", L"SUB", L"DAY"}) F.Column(Field)->SetVisible(false);
  F.DragTitleTo(L"NOTE", TPoint(20, 5));
  // The exception comes out of the button release itself. The checks after it require that the
  // column stays visible, no half-made level remains and the drag state is cleared all the same.
  EXPECT_EQ(CaughtMessage([&] { F.Release(TPoint(20, 5)); }), L"Bu sütuna göre gruplama yapılamıyor");
  EXPECT_EQ(F.Groups()->GetGroupLevels()->GetCount(), 0);
  EXPECT_TRUE(F.Column(L"NOTE")->GetVisible());
  F.ExpectNormal();
}

// ---- Title buttons ------------------------------------------------------------------------------------

TEST(DBGridKvGroupingPanel, AClickOnATitleButtonBoxReversesItsLevelsSortOrder) {
  TPanelFixture F{L"KEY"};
  // With a title button the press waits in dgsGroupPanelTitleDown instead of starting a drag at
  // once, and the sort order is reversed on release.
  F.Column(L"KEY")->GetTitle()->SetTitleButton(true);
  std::vector<Integer> Clicks;
  F.Grid->SetOnTitleBtnClick([&](TObject*, Integer ACol, TColumnKv*) { Clicks.push_back(ACol); });
  const TPoint P = F.Middle(F.Box(0));
  F.Press(P);
  EXPECT_EQ(F.Grid->GetDBGridKvState(), dgsGroupPanelTitleDown);
  F.Release(P);
  EXPECT_EQ(F.Groups()->GetActiveGroupLevels(0)->GetSortOrder(), soDescKv);
  EXPECT_EQ(Clicks, (std::vector<Integer>{F.Column(L"KEY")->GetIndex()}));
  // Descending order puts B before A, so the rows were resorted and not just the level's flag
  // changed.
  EXPECT_EQ(F.Flat().front(), L"G B");
  F.ExpectNormal();
  // The same point can be used again because sorting leaves the single box where it was. The
  // second click takes the order from descending back to ascending.
  F.Press(P);
  F.Release(P);
  EXPECT_EQ(F.Groups()->GetActiveGroupLevels(0)->GetSortOrder(), soAscKv);
}
