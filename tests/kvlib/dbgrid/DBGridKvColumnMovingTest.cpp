// Moving columns by their titles, driven by mouse messages: in the row panel a dragged title
// scrolls the panel beyond the grid's edge on every timer tick, lands on a line and after a
// column, sizes widths and line counts with the neighbours that end with it (or alone with
// Shift) and snaps to other edges; a grouped column dragged back into the panel shows again. In
// the plain grid the moved title shows in the title drag window (a recording fake here).

#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace {

enum TKeys : WPARAM { kNone = 0, kShift = MK_SHIFT };

// The grid's parts that no published property reaches.
struct TMovingAccess : TCustomDBGridKv {
  using TCustomDBGridKv::FGroupDataMovingIndex;
  using TCustomDBGridKv::FPressedDataCol;
  using TCustomDBGridKv::FToMoveColumnIndex;
  using TCustomDBGridKv::FToMoveInRowLinePos;
  using TCustomGridKv::CalcMoveTarget;
  using TCustomGridKv::FGridState;
};

struct TMouseDriver : TDBGridKvFixture {
  TMouseDriver() {
    Form.Form->Show();
    Grid->SetFocus();
  }
  ~TMouseDriver() { Application->CancelHint(); }
  void Press(const TPoint& P, WPARAM Keys = kNone) { Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON | Keys, MAKELPARAM(P.X, P.Y)); }
  void Move(const TPoint& P, WPARAM Keys = kNone) {
    Grid->Perform(WM_MOUSEMOVE, MK_LBUTTON | Keys, MAKELPARAM(P.X, P.Y));
  }
  void Release(const TPoint& P, WPARAM Keys = kNone) { Grid->Perform(WM_LBUTTONUP, Keys, MAKELPARAM(P.X, P.Y)); }
  void ExpectNormal() {
    EXPECT_EQ(Grid->GetGridState(), gsNormalKv);
    EXPECT_FALSE(Grid->GetMouseCapture());
    EXPECT_FALSE(Grid->GetTimerActive());
  }
};

// ID, NAME and PRICE in the row panel with the given widths and lines (first line, line count).
struct TRowPanelMouseFixture : TMouseDriver {
  struct TCol {
    Integer Width, Line, Lines;
  };
  explicit TRowPanelMouseFixture(std::initializer_list<TCol> Cols) {
    Customize({L"ID", L"NAME", L"PRICE"});
    Columns()->BeginUpdate();
    Integer I = 0;
    for (const TCol& C : Cols) {
      Column(I)->SetWidth(C.Width);
      Column(I)->SetInRowLinePos(C.Line);
      Column(I)->SetInRowLineHeight(C.Lines);
      Column(I++)->SetVisible(true);
    }
    for (; I < Columns()->GetCount(); ++I) Column(I)->SetVisible(false);
    Columns()->EndUpdate();
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghColumnMove);
    Grid->GetRowPanel()->SetActive(true);
    Grid->Update();
  }
  Integer H() { return Grid->InRowPanelLineHeight(); }
  // A point of the title's master cell, X and Y relative to the cell.
  TPoint Title(Integer X, Integer Y) {
    TPoint O = Grid->RowPanelOrigin(0);
    return TPoint(O.X + X, O.Y + Y);
  }
  // Presses at From, starts moving with a first step and moves on to To.
  void Drag(const TPoint& From, const TPoint& To, WPARAM Keys = kNone) {
    Press(From, Keys);
    Move(TPoint(From.X + 5, From.Y), Keys);
    Move(To, Keys);
  }
  std::vector<Integer> Widths() const {
    std::vector<Integer> R;
    for (Integer I = 0; I < Columns()->GetCount(); ++I) R.push_back(Column(I)->GetWidth());
    return R;
  }
};

}  // namespace

TEST(DBGridKvColumnMoving, ATitleDraggedBeyondTheRightEdgeScrollsThePanelOnEveryTick) {
  TRowPanelMouseFixture F({{300, 0, 1}, {300, 0, 1}, {300, 0, 1}});
  ASSERT_GT(F.Grid->GetGridMasterCellWidth(), F.Grid->GetClientWidth());
  const Integer Y = F.Title(0, 5).Y;
  F.Drag(F.Title(50, 5), TPoint(F.Grid->GetClientWidth() + 20, Y));
  ASSERT_EQ(F.Grid->GetGridState(), gsColMovingKv);
  const Int64 First = F.Grid->GetLeftPos();
  EXPECT_GT(First, 0);
  EXPECT_TRUE(F.Grid->GetTimerActive());
  EXPECT_EQ(F.Grid->TimerInterval(), 60);
  // The mouse stays there: every tick scrolls on, up to the panel's end.
  Int64 Last = First;
  for (Integer Tick = 0; Tick < 3; ++Tick) {
    F.Grid->GridTimerTick(nullptr);
    EXPECT_GT(F.Grid->GetLeftPos(), Last);
    Last = F.Grid->GetLeftPos();
  }
  for (Integer Tick = 0; Tick < 200; ++Tick) F.Grid->GridTimerTick(nullptr);
  const Int64 End = F.Grid->GetLeftPos();
  F.Grid->GridTimerTick(nullptr);
  EXPECT_EQ(F.Grid->GetLeftPos(), End);
  // Back inside the grid the scrolling stops.
  F.Move(TPoint(F.Grid->GetClientWidth() / 2, Y));
  EXPECT_FALSE(F.Grid->GetTimerActive());
  F.Release(TPoint(F.Grid->GetClientWidth() / 2, Y));
  F.ExpectNormal();
}

TEST(DBGridKvColumnMoving, DroppingAfterThePreviousColumnChangesOnlyTheLine) {
  // ID spans lines 0-1; NAME follows it on line 0.
  TRowPanelMouseFixture F({{100, 0, 2}, {80, 0, 1}});
  const Integer H = F.H();
  const TPoint Drop = F.Title(120, 5 + H + 1);
  F.Drag(F.Title(140, 5), Drop);
  auto* Access = static_cast<TCustomDBGridKv*>(F.Grid);
  EXPECT_EQ(Access->*(&TMovingAccess::FToMoveColumnIndex), 0);
  EXPECT_EQ(Access->*(&TMovingAccess::FToMoveInRowLinePos), 1);
  F.Release(Drop);
  EXPECT_EQ(F.ColumnFields(), (std::vector<String>{L"ID", L"NAME", L"PRICE"}));
  EXPECT_EQ(F.Column(1)->GetInRowLinePos(), 1);
  EXPECT_EQ(F.Column(1)->GetRowPlacement().Top, H + 1);
  EXPECT_EQ(F.Column(1)->GetRowPlacement().Left, 101);
  F.ExpectNormal();
}

TEST(DBGridKvColumnMoving, DroppingAfterTheLastColumnPutsItLast) {
  TRowPanelMouseFixture F({{100, 0, 1}, {80, 0, 1}, {60, 0, 1}});
  const TPoint Drop = F.Title(250, 5);
  F.Drag(F.Title(50, 5), Drop);
  F.Release(Drop);
  EXPECT_EQ(F.ColumnFields(), (std::vector<String>{L"NAME", L"PRICE", L"ID"}));
  EXPECT_EQ(F.Column(2)->GetRowPlacement().Left, 142);
  F.ExpectNormal();
}

TEST(DBGridKvColumnMoving, ADropOnThePressedColumnItselfChangesNothing) {
  TRowPanelMouseFixture F({{100, 0, 1}, {80, 0, 1}, {60, 0, 1}});
  F.Drag(F.Title(50, 5), F.Title(60, 5));
  F.Release(F.Title(60, 5));
  EXPECT_EQ(F.ColumnFields(), (std::vector<String>{L"ID", L"NAME", L"PRICE"}));
  EXPECT_EQ(F.Column(0)->GetInRowLinePos(), 0);
  F.ExpectNormal();
}

TEST(DBGridKvColumnMoving, SizingAColumnSizesTheOnesEndingAtItsEdgeUnlessShiftIsHeld) {
  struct Case {
    WPARAM Keys;
    Integer Dx;
    std::vector<Integer> Widths;
  };
  const Case Cases[] = {
      {kNone, 20, {120, 120, 50}},
      {kShift, 20, {120, 100, 50}},
      // A width of 1 or less changes nothing.
      {kNone, -100, {100, 100, 50}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Keys << " " << C.Dx);
    // ID on line 0 and NAME on line 1 both end at 100; PRICE follows ID on line 0.
    TRowPanelMouseFixture F({{100, 0, 1}, {100, 1, 1}, {50, 0, 1}});
    const TPoint Edge = F.Title(100, 5);
    F.Press(Edge, C.Keys);
    ASSERT_EQ(F.Grid->GetGridState(), gsColSizingKv);
    F.Move(TPoint(Edge.X + C.Dx, Edge.Y), C.Keys);
    F.Release(TPoint(Edge.X + C.Dx, Edge.Y), C.Keys);
    EXPECT_EQ(F.Widths(), C.Widths);
    F.ExpectNormal();
  }
}

TEST(DBGridKvColumnMoving, AWidthDraggedNearAnotherRightEdgeSnapsToIt) {
  TRowPanelMouseFixture F({{100, 0, 1}, {150, 1, 1}});
  const TPoint Edge = F.Title(100, 5);
  F.Press(Edge);
  F.Release(TPoint(Edge.X + 48, Edge.Y));
  EXPECT_EQ(F.Column(0)->GetWidth(), 150);
  EXPECT_EQ(F.Column(1)->GetWidth(), 150);
  F.ExpectNormal();
}

TEST(DBGridKvColumnMoving, SizingALineCountTakesTheColumnsEndingOnTheSameLine) {
  struct Case {
    WPARAM Keys;
    Integer Lines;  // dragged by this many line heights
    std::vector<Integer> Counts;
  };
  const Case Cases[] = {{kNone, 1, {2, 2}}, {kShift, 1, {2, 1}}, {kNone, -2, {1, 1}}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Keys << " " << C.Lines);
    TRowPanelMouseFixture F({{100, 0, 1}, {80, 0, 1}});
    F.Grid->SetRowSizingAllowed(true);
    const TPoint Edge = F.Title(50, F.H());
    F.Press(Edge, C.Keys);
    ASSERT_EQ(F.Grid->GetGridState(), gsRowSizingKv);
    F.Release(TPoint(Edge.X, Edge.Y + C.Lines * F.H()), C.Keys);
    EXPECT_EQ((std::vector<Integer>{F.Column(0)->GetInRowLineHeight(), F.Column(1)->GetInRowLineHeight()}), C.Counts);
    F.ExpectNormal();
  }
}

TEST(DBGridKvColumnMoving, DoubleClickOnARightBorderFillsTheColumnToItsNeighbour) {
  // ID on line 0, NAME on line 1, PRICE on both after them (at 101).
  TRowPanelMouseFixture F({{50, 0, 1}, {100, 1, 1}, {40, 0, 2}});
  ASSERT_EQ(F.Column(2)->GetRowPlacement().Left, 101);
  F.Grid->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(F.Title(50, 5).X, F.Title(50, 5).Y));
  F.Release(F.Title(50, 5));
  EXPECT_EQ(F.Column(0)->GetWidth(), 100);
  EXPECT_EQ(F.Column(2)->GetRowPlacement().Left, 101);
}

TEST(DBGridKvColumnMoving, ARowPanelTitleClickDoesNotCheckWhetherTheColumnCanBeCompared) {
  TRowPanelMouseFixture F({{100, 0, 1}, {80, 0, 1}});
  F.DS->Close();
  F.DS->GetFieldDefs()->Add(L"NOTE", ftBlob);
  F.DS->Open();
  F.Column(1)->SetFieldName(L"NOTE");
  F.Column(1)->GetTitle()->SetTitleButton(true);
  std::vector<Integer> Clicks;
  F.Grid->SetOnTitleBtnClick([&](TObject*, Integer ACol, TColumnKv*) { Clicks.push_back(ACol); });
  const TPoint P = F.Title(140, 5);
  F.Press(P);
  EXPECT_NO_THROW(F.Release(P));
  EXPECT_EQ(Clicks, std::vector<Integer>{1});
  F.ExpectNormal();
}

TEST(DBGridKvColumnMoving, AGroupedColumnDraggedBackIntoThePanelShowsAndLeavesTheGrouping) {
  TRowPanelMouseFixture F({{100, 0, 1}, {80, 0, 1}, {60, 0, 1}});
  auto* Level = F.Grid->GetDataGrouping()->GetGroupLevels()->Add();
  Level->SetColumn(F.Column(1));
  F.Grid->GetDataGrouping()->SetActive(true);
  ASSERT_EQ(F.Grid->GetDataGrouping()->GetActiveGroupLevelsCount(), 1);
  F.Column(1)->SetVisible(false);
  auto* Grid = static_cast<TCustomDBGridKv*>(F.Grid);
  // Where the group panel hands the drag over: the level's column moves after ID.
  Grid->*(&TMovingAccess::FGridState) = gsColMovingKv;
  Grid->*(&TMovingAccess::FPressedDataCol) = 1;
  Grid->*(&TMovingAccess::FGroupDataMovingIndex) = 0;
  Grid->*(&TMovingAccess::FToMoveColumnIndex) = 0;
  Grid->*(&TMovingAccess::FToMoveInRowLinePos) = 0;
  Grid->FinishColumnMoving(true);
  EXPECT_TRUE(F.Column(1)->GetVisible());
  EXPECT_EQ(F.Grid->GetDataGrouping()->GetGroupLevels()->GetCount(), 0);
  EXPECT_EQ(F.Grid->GetGridState(), gsNormalKv);
}

// ---- The plain grid's title drag window ----------------------------------------------------------

namespace {

struct TRecordingDragWin : IDBGridTitleDragWinKv {
  void SetBounds(Integer X, Integer Y, Integer Width, Integer Height, Integer MovePointPos, Integer MoveSize) override {
    ++Moves;
    Bounds = TRect(X, Y, X + Width, Y + Height);
    Line = MovePointPos;
  }
  void StartShowAnimated(TColumnTitleKv* DrawObject, const TRect& SourceBounds, const TPoint& Pos, Integer Width,
                         Integer Height, Integer MovePointPos, Integer MoveSize) override {
    ++Starts;
    Title = DrawObject;
    Source = SourceBounds;
    Bounds = TRect(Pos.X, Pos.Y, Pos.X + Width, Pos.Y + Height);
    Line = MovePointPos;
  }
  void HideAnimated(const TRect& TargetBounds) override {
    ++Hides;
    Target = TargetBounds;
  }
  Integer Starts = 0, Moves = 0, Hides = 0, Line = 0;
  TColumnTitleKv* Title = nullptr;
  TRect Source, Bounds, Target;
};

TRecordingDragWin* Recording = nullptr;
IDBGridTitleDragWinKv* RecordingProc() { return Recording; }

// Puts the recording window in the grid's seam for one test.
struct TRecordingSeam {
  TRecordingSeam() : Saved(GetDBGridTitleDragWinProc) {
    Recording = &Win;
    GetDBGridTitleDragWinProc = &RecordingProc;
  }
  ~TRecordingSeam() {
    GetDBGridTitleDragWinProc = Saved;
    Recording = nullptr;
  }
  TGetDBGridTitleDragWinProc Saved;
  TRecordingDragWin Win;
};

TRect OnScreen(TControl* C, const TRect& R) {
  TPoint P = C->ClientToScreen(R.TopLeft());
  return TRect(P.X, P.Y, P.X + R.Width(), P.Y + R.Height());
}

}  // namespace

TEST(DBGridKvColumnMoving, AMovedTitleFollowsTheMouseInTheDragWindowAndSlidesIntoItsPlace) {
  TRecordingSeam Seam;
  TMouseDriver F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghColumnMove);
  for (Integer I = 0; I < F.Columns()->GetCount(); ++I) F.Column(I)->GetTitle()->SetTitleButton(true);
  const Integer From = F.Grid->DataColToGridCol(1), To = F.Grid->DataColToGridCol(3);
  const TRect Cell = F.Grid->CellRect(From, 0, true);
  const TPoint Press(Cell.Left + 6, (Cell.Top + Cell.Bottom) / 2);
  F.Press(Press);
  F.Move(TPoint(Press.X + 10, Press.Y));
  ASSERT_EQ(F.Grid->GetGridState(), gsColMovingKv);
  EXPECT_EQ(Seam.Win.Starts, 1);
  EXPECT_EQ(Seam.Win.Title, F.Column(1)->GetTitle());
  EXPECT_EQ(Seam.Win.Source, OnScreen(F.Grid, Cell));
  // The base grid's tracking finds the target; the window reaches its line and follows the mouse.
  const TRect ToCell = F.Grid->CellRect(To, 0, true);
  const TPoint Over(ToCell.Left + 4, Press.Y);
  (static_cast<TCustomDBGridKv*>(F.Grid)->*(&TMovingAccess::CalcMoveTarget))(Over.X, To, F.Grid->GetHorzAxis(), false,
                                                                                Over);
  F.Move(Over);
  EXPECT_EQ(Seam.Win.Starts, 1);
  EXPECT_GE(Seam.Win.Moves, 2);
  const Integer Line = F.Grid->ClientToScreen(TPoint(ToCell.Left - 1, 0)).X;
  EXPECT_EQ(Seam.Win.Line, Line);
  EXPECT_LE(Seam.Win.Bounds.Left, Line);
  EXPECT_GE(Seam.Win.Bounds.Right, Line);
  EXPECT_LT(Seam.Win.Bounds.Bottom, F.Grid->ClientToScreen(Cell.TopLeft()).Y);
  // On the drop the title slides into the cell it takes: before the target, as wide as itself.
  F.Release(Over);
  EXPECT_EQ(Seam.Win.Hides, 1);
  const TRect Into(ToCell.Left - Cell.Width(), ToCell.Top, ToCell.Left, ToCell.Bottom);
  EXPECT_EQ(Seam.Win.Target, OnScreen(F.Grid, Into));
  EXPECT_EQ(F.ColumnFields(), (std::vector<String>{L"ID", L"PRICE", L"NAME", L"CREATED"}));
  F.ExpectNormal();
}
