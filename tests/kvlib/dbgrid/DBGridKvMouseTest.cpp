// The data grid's mouse handling, driven by mouse messages sent to the grid's window: moving to a
// pressed record and column, selection by presses and drags, dragging selected cells, check-box
// cells, title clicks with sort marking, the column move started from a title, traced column
// sizing; and after every release the grid back in its normal state.

#include <gtest/gtest.h>

#include <set>

#include "framework/ImgList.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/DBGridServicesKv.h"
#include "tests/kvlib/dbgrid/DBGridKvSelectionTestUtil.h"

using namespace dbgridtest;

namespace {

// The grid's field that no published property sets.
struct TAutoDragAccess : TCustomDBGridKv {
  using TCustomDBGridKv::FAutoDrag;
};
// The using-declaration makes the field nameable, but its address still has the base class's
// member type, so `Grid->*AutoDragField` works on a grid that is no TAutoDragAccess.
constexpr bool TCustomDBGridKv::*AutoDragField = &TAutoDragAccess::FAutoDrag;

// Modifier bits as a mouse message carries them in its WPARAM; Press adds the button's own bit to
// them.
enum TKeys : WPARAM { kNone = 0, kCtrl = MK_CONTROL, kShift = MK_SHIFT };

// The form is shown and the grid focused up front because the grid ignores presses while it cannot
// take the focus, as the last mouse test before the check-box ones shows.
struct TMouseFixture : TSelectionFixture {
  explicit TMouseFixture(Integer Count = 8) : TSelectionFixture(Count) {
    Form->Show();
    Grid->SetFocus();
  }
  // The application keeps the control under the mouse for its hint past the control's end.
  ~TMouseFixture() { Application->CancelHint(); }
  // The middle of a cell of data column DataCol on the row showing record Id (the first record is
  // on the first data row).
  TPoint At(Integer DataCol, Integer Id) {
    // Holds only while the grid is unscrolled and its records stand in ID order from 1: with a
    // data offset of 1, record 3 is on grid row 3.
    Integer Row = Grid->GetTopDataOffset() + Id - 1;
    TRect R = Grid->CellRect(Grid->DataColToGridCol(DataCol), Row, true);
    return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  }
  TPoint TitleAt(Integer DataCol) {
    TRect R = Grid->CellRect(Grid->DataColToGridCol(DataCol), 0, true);
    return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  }
  void Press(const TPoint& P, WPARAM Keys = kNone, UINT Msg = WM_LBUTTONDOWN) {
    // A button-down message has the bit of its own button set. Whatever is not WM_RBUTTONDOWN
    // counts as a left press here.
    WPARAM Button = Msg == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON;
    Grid->Perform(Msg, Button | Keys, MAKELPARAM(P.X, P.Y));
  }
  // The left button counts as held by default, so a move after Press reads as a drag.
  void Move(const TPoint& P, WPARAM Keys = MK_LBUTTON) { Grid->Perform(WM_MOUSEMOVE, Keys, MAKELPARAM(P.X, P.Y)); }
  // No button bit is added: by the time of the up message the button is no longer down, and only
  // the modifiers remain.
  void Release(const TPoint& P, WPARAM Keys = kNone, UINT Msg = WM_LBUTTONUP) {
    Grid->Perform(Msg, Keys, MAKELPARAM(P.X, P.Y));
  }
  void Click(const TPoint& P, WPARAM Keys = kNone) {
    Press(P, Keys);
    Release(P, Keys);
  }
  Integer CurrentId() const { return DS->FieldByName(L"ID")->GetAsInteger(); }
  // Reads each selected record by moving the dataset to its bookmark, so the position is saved
  // first and restored at the end; otherwise a CurrentId check after this call would see the last
  // selected record. The set makes the order of selection irrelevant.
  std::set<Integer> SelectedIds() {
    std::set<Integer> R;
    TBookmark Saved = DS->GetBookmark();
    for (Integer I = 0; I < Rows()->GetCount(); ++I) {
      DS->GotoBookmark(Rows()->GetItem(I));
      R.insert(CurrentId());
    }
    DS->GotoBookmark(Saved);
    return R;
  }
  // Selection acts on the current record, hence the Go before each one. The final Go(1) gives the
  // tests a known starting record, so a later press on another record has to move there.
  void SelectIds(std::initializer_list<Integer> Ids) {
    for (Integer Id : Ids) {
      Go(Id);
      Rows()->SetCurrentRowSelected(true);
    }
    Go(1);
  }
  // Every release leaves the grid in its normal state.
  void ExpectNormal() {
    // The inherited grid state is checked beside the grid's own, together with the mouse capture
    // and the timer, since a drag can leave one of them behind while the others are already reset.
    EXPECT_EQ(Grid->GetDBGridKvState(), dgsNormal);
    EXPECT_EQ(Grid->GetGridState(), gsNormalKv);
    EXPECT_FALSE(Grid->GetMouseCapture());
    EXPECT_FALSE(Grid->GetTimerActive());
  }
};

}  // namespace

TEST(DBGridKvMouse, PressMovesToTheRecordAndColumnAndASecondPressShowsTheEditor) {
  TMouseFixture F;
  F.Click(F.At(1, 3));
  EXPECT_EQ(F.CurrentId(), 3);
  EXPECT_EQ(F.Grid->GetSelectedIndex(), 1);
  EXPECT_FALSE(F.Grid->GetEditorMode());
  F.ExpectNormal();
  // The cell is already current this time, so the same press that only moved before now opens the
  // editor.
  F.Click(F.At(1, 3));
  EXPECT_TRUE(F.Grid->GetEditorMode());
  ASSERT_NE(F.Grid->GetInplaceEditor(), nullptr);
  EXPECT_TRUE(F.Grid->GetInplaceEditor()->GetVisible());
  F.ExpectNormal();
}

TEST(DBGridKvMouse, PressesSelectRecordsInARowSelectGrid) {
  struct TCase {
    const char* Name;
    std::initializer_list<Integer> Before;
    WPARAM Keys;
    Integer Pressed;
    std::set<Integer> After;
  };
  const TCase Cases[] = {
      {"Ctrl adds an unselected record", {1}, kCtrl, 3, {1, 3}},
      {"Ctrl removes a selected record", {1, 3}, kCtrl, 3, {1}},
      {"a plain press selects only the record", {1, 2}, kNone, 4, {4}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMouseFixture F;
    F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect << dgRowSelect);
    F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghClearSelection);
    // Leaves record 1 current and no case presses record 1, so the CurrentId check below proves
    // the press moved, even where Ctrl takes the pressed record out of the selection.
    F.SelectIds(C.Before);
    F.Click(F.At(1, C.Pressed), C.Keys);
    EXPECT_EQ(F.SelectedIds(), C.After);
    EXPECT_EQ(F.CurrentId(), C.Pressed);
    F.ExpectNormal();
  }
}

TEST(DBGridKvMouse, ShiftPressWalksTheSelectionFromTheCurrentRecord) {
  TMouseFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect << dgRowSelect);
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghClearSelection);
  F.Click(F.At(1, 2));
  // The range runs from the record the first click made current to the pressed one, both ends
  // included: 2 to 5 gives four records.
  F.Click(F.At(1, 5), kShift);
  EXPECT_EQ(F.SelectedIds(), (std::set<Integer>{2, 3, 4, 5}));
  EXPECT_EQ(F.CurrentId(), 5);
  F.ExpectNormal();
}

TEST(DBGridKvMouse, DraggingFromACellSelectsARectangle) {
  TMouseFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghClearSelection);
  // The drag goes from column 0, record 2 to column 2, record 4 through a point between them, so
  // the rectangle must follow the last position and not the first move.
  F.Press(F.At(0, 2));
  F.Move(F.At(1, 3));
  F.Move(F.At(2, 4));
  F.Release(F.At(2, 4));
  ASSERT_EQ(F.Sel()->GetSelectionType(), gstRectangle);
  EXPECT_EQ(F.Sel()->GetRect()->GetLeftCol(), 0);
  EXPECT_EQ(F.Sel()->GetRect()->GetRightCol(), 2);
  // One probe inside and two just outside: column 3 lies right of columns 0 to 2, and record 5
  // lies below records 2 to 4.
  EXPECT_TRUE(F.Sel()->DataCellSelected(1, F.Mark(3)));
  EXPECT_FALSE(F.Sel()->DataCellSelected(3, F.Mark(3)));
  EXPECT_FALSE(F.Sel()->DataCellSelected(1, F.Mark(5)));
  F.ExpectNormal();
}

TEST(DBGridKvMouse, RightPressKeepsASelectionItHitsAndClearsOneItMisses) {
  struct TCase {
    const char* Name;
    Integer Pressed;
    std::set<Integer> After;
  };
  // A right press on record 3 leaves nothing selected: it clears 2 and 4 without selecting the
  // record it hit.
  for (const TCase& C : {TCase{"on a selected record", 2, {2, 4}}, TCase{"on an unselected record", 3, {}}}) {
    SCOPED_TRACE(C.Name);
    TMouseFixture F;
    F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
    F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghClearSelection);
    F.SelectIds({2, 4});
    F.Press(F.At(1, C.Pressed), kNone, WM_RBUTTONDOWN);
    F.Release(F.At(1, C.Pressed), kNone, WM_RBUTTONUP);
    EXPECT_EQ(F.SelectedIds(), C.After);
    F.ExpectNormal();
  }
}

TEST(DBGridKvMouse, PressingASelectedCellWithAutoDragStartsADragOnMove) {
  TMouseFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghClearSelection);
  // Lets a press on a selected cell start a drag instead of changing the selection at once.
  F.Grid->*AutoDragField = true;
  F.SelectIds({2, 4});
  F.Press(F.At(1, 2));
  // The press alone must not drag, because it may still turn out to be a plain click; the first
  // move decides.
  EXPECT_FALSE(F.Grid->Dragging());
  F.Move(F.At(1, 3));
  EXPECT_TRUE(F.Grid->Dragging());
  // Ends the drag without a drop. No release is sent, so nothing but the press and the move could
  // have changed the selection checked below.
  F.Grid->EndDrag(false);
  // The drag took the press over: the selection stays.
  EXPECT_EQ(F.SelectedIds(), (std::set<Integer>{2, 4}));
}

TEST(DBGridKvMouse, ReleasingAPressedSelectedCellWithoutMoveResetsOrTogglesTheSelection) {
  struct TCase {
    const char* Name;
    bool RowSelect;
    WPARAM Keys;
    std::set<Integer> After;
  };
  // With auto-drag on, a press on a selected cell leaves the selection for the release to settle.
  // From {2, 4}, a plain click on 2 drops both records, while Ctrl takes out only 2.
  const TCase Cases[] = {
      {"a plain release clears the selection", false, kNone, {}},
      {"Ctrl in a row-select grid toggles the record", true, kCtrl, {4}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMouseFixture F;
    F.Grid->SetOptions(C.RowSelect ? F.Grid->GetOptions() << dgMultiSelect << dgRowSelect
                                   : F.Grid->GetOptions() << dgMultiSelect);
    F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghClearSelection);
    F.Grid->*AutoDragField = true;
    F.SelectIds({2, 4});
    F.Click(F.At(1, 2), C.Keys);
    EXPECT_FALSE(F.Grid->Dragging());
    EXPECT_EQ(F.SelectedIds(), C.After);
    F.ExpectNormal();
  }
}

TEST(DBGridKvMouse, KeyImageCellStepsOnReleaseAndBackWithShiftOrOnlyOnDoubleClick) {
  struct TCase {
    const char* Name;
    bool DblClickNextVal;
    WPARAM Keys;
    bool Double;
    Integer After;  // from 2 of keys 1, 2, 3
  };
  const TCase Cases[] = {
      {"a click steps forward", false, kNone, false, 3},
      {"Shift+click steps back", false, kShift, false, 1},
      {"with DblClickNextVal a click does not step", true, kNone, false, 2},
      {"with DblClickNextVal a double click steps", true, kNone, true, 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMouseFixture F;
    auto* Images = new TImageList(F.Form.Form);
    Images->SetWidth(8);
    Images->SetHeight(8);
    // One image for each of the three keys set below, which are listed one to a line.
    for (Integer I = 0; I < 3; ++I) {
      TBitmap B;
      B.SetWidth(8);
      B.SetHeight(8);
      Images->Add(&B, nullptr);
    }
    TColumnKv* Column = F.Column(0);
    Column->SetImageList(Images);
    Column->GetKeyList()->SetText(L"1\r\n2\r\n3");
    Column->SetDblClickNextVal(C.DblClickNextVal);
    // The steps below mean something only if the image list and the keys made this a key-image
    // column.
    ASSERT_EQ(Column->GetBarType(), ctKeyImageList);
    // Clicking the neighbouring column makes record 2 current without touching the image cell, so
    // the click that follows is on a cell of the current record.
    F.Click(F.At(1, 2));  // the record of ID 2 is current
    TPoint P = F.At(0, 2);
    if (C.Double) {
      F.Click(P, C.Keys);
      // Windows reports the second press of a double click as WM_LBUTTONDBLCLK in place of a
      // second button-down. The click before it does not step under DblClickNextVal, so the whole
      // sequence moves 2 to 3, not further.
      F.Grid->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON | C.Keys, MAKELPARAM(P.X, P.Y));
      F.Release(P, C.Keys);
    } else {
      F.Click(P, C.Keys);
    }
    // Column 0 shows ID itself, so a step changes the value CurrentId reads while the record stays
    // the same.
    EXPECT_EQ(F.CurrentId(), C.After);
    F.ExpectNormal();
  }
}

namespace {

// Both events write into one log, so a test can check their order and that each came once, not
// just that they came.
struct TTitleFixture : TMouseFixture {
  TTitleFixture() {
    for (Integer I = 0; I < Columns()->GetCount(); ++I) Column(I)->GetTitle()->SetTitleButton(true);
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoSortMarking << dghMultiSortMarking);
    Grid->SetOnTitleBtnClick([this](TObject*, Integer ACol, TColumnKv*) { Log.push_back(L"btn " + IntToStr(ACol)); });
    Grid->SetOnSortMarkingChanged([this](TObject*) { Log.push_back(L"sort"); });
  }
  std::vector<String> Log;
};

}  // namespace

TEST(DBGridKvMouse, TitleClickFiresTheButtonEventAdvancesTheMarkerAndSortsOnce) {
  TTitleFixture F;
  F.Click(F.TitleAt(1));
  EXPECT_EQ(F.Log, (std::vector<String>{L"btn 1", L"sort"}));
  // Only that a marker was set is checked, not its direction.
  EXPECT_NE(F.Column(1)->GetTitle()->GetSortMarker(), smNoneKv);
  F.ExpectNormal();
}

TEST(DBGridKvMouse, CtrlTitleClicksAccumulateMarkersWithoutSorting) {
  TTitleFixture F;
  F.Click(F.TitleAt(1), kCtrl);
  F.Click(F.TitleAt(2), kCtrl);
  // No "sort" entry may appear: with Ctrl held, the markers gather on both columns and the sort
  // event stays out.
  EXPECT_EQ(F.Log, (std::vector<String>{L"btn 1", L"btn 2"}));
  EXPECT_NE(F.Column(1)->GetTitle()->GetSortMarker(), smNoneKv);
  EXPECT_NE(F.Column(2)->GetTitle()->GetSortMarker(), smNoneKv);
  EXPECT_EQ(F.Grid->GetSortMarkedColumns()->Count(), 2);
  F.ExpectNormal();
}

TEST(DBGridKvMouse, TitleClickOnAnIncomparableColumnRaisesAfterTheButtonEventAndKeepsTheMarkers) {
  TTitleFixture F;
  // A column whose field cannot be compared.
  F.DS->Close();
  // The definition is added while the dataset is closed, so the next Open creates the blob field.
  F.DS->GetFieldDefs()->Add(L"NOTE", ftBlob);
  F.DS->Open();
  F.Customize({L"ID", L"NOTE"});
  // The fixture's constructor set the buttons on the columns of that time, so the ones made by
  // Customize need it again.
  for (Integer I = 0; I < 2; ++I) F.Column(I)->GetTitle()->SetTitleButton(true);
  F.Column(0)->GetTitle()->SetSortMarker(smUpKv);
  TPoint P = F.TitleAt(1);
  F.Press(P);
  // The error comes out of the release, not the press, which is why only the release is wrapped.
  // The text says that sorting by this column is not possible.
  EXPECT_EQ(CaughtMessage([&] { F.Release(P); }), L"Bu sütuna göre sıralama yapılamıyor");
  EXPECT_EQ(F.Log, (std::vector<String>{L"btn 1"}));
  // The refused click must leave the old sort as it was: ID keeps its upward marker and NOTE gets
  // none.
  EXPECT_EQ(F.Column(0)->GetTitle()->GetSortMarker(), smUpKv);
  EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), smNoneKv);
  // Checked after the error too: the raise must not leave the grid in its pressed state or holding
  // the mouse.
  F.ExpectNormal();
}

namespace {

// Counts the filter lists the grid asks the accessories for, and gives none.
struct TFilterListRequests {
  // Static, so the captureless lambda can count in it. The constructor sets it back to zero for
  // each test.
  static inline Integer Count = 0;
  // Initialised before the constructor's body installs the counting procedure, so it holds the
  // previous one.
  TFilterDropDownFormProc Saved = DBGridFilterDropDownFormProc;
  TFilterListRequests() {
    Count = 0;
    DBGridFilterDropDownFormProc = []() -> TCustomDropDownFormKv* {
      ++Count;
      return nullptr;
    };
  }
  // The hook is global; without this, later tests would get the counting procedure and no filter
  // list.
  ~TFilterListRequests() { DBGridFilterDropDownFormProc = Saved; }
};

}  // namespace

// The press on the button drops the column's filter list down instead.
TEST(DBGridKvMouse, PressOnAnInTitleFilterButtonIsNoTitleClick) {
  TTitleFixture F;
  TFilterListRequests Lists;
  F.Grid->GetSTFilter()->SetVisible(true);
  F.Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  F.Grid->Repaint();
  TRect R = F.Grid->CellRect(F.Grid->DataColToGridCol(1), 0, true);
  // Four pixels in from the right edge, where the in-title button sits. In a title from 0 to 100
  // this presses at 96, and the later click beside the button at 25.
  F.Click(TPoint(R.Right - 4, (R.Top + R.Bottom) / 2));
  EXPECT_TRUE(F.Log.empty());
  EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), smNoneKv);
  EXPECT_EQ(Lists.Count, 1);
  // Beside the button the title is a button again.
  F.Click(TPoint(R.Left + R.Width() / 4, (R.Top + R.Bottom) / 2));
  // The log holds this click alone, and the unchanged count below shows that it asked for no list.
  EXPECT_EQ(F.Log, (std::vector<String>{L"btn 1", L"sort"}));
  EXPECT_EQ(Lists.Count, 1);
  F.ExpectNormal();
}

TEST(DBGridKvMouse, TitlePressMovedBeyondThreePixelsBecomesAColumnMove) {
  // The two sides of the limit: 3 pixels still count as a held press, 4 start the move.
  for (Integer Dx : {3, 4}) {
    SCOPED_TRACE(Dx);
    TTitleFixture F;
    F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghColumnMove);
    TPoint P = F.TitleAt(1);
    F.Press(P);
    F.Move(TPoint(P.X + Dx, P.Y));
    EXPECT_EQ(F.Grid->GetGridState() == gsColMovingKv, Dx > 3);
    F.Release(TPoint(P.X + Dx, P.Y));
    // A move ends without a title click; a held press ends in one.
    EXPECT_EQ(F.Log.empty(), Dx > 3);
    F.ExpectNormal();
  }
}

TEST(DBGridKvMouse, TracedWidthRule) {
  // The width is the first argument less the second, but at least 1: 150 - 100 gives 50, while 100
  // - 100 = 0 and 60 - 100 = -40 both give 1.
  EXPECT_EQ(DBGridKvTracedColWidth(150, 100), 50);
  EXPECT_EQ(DBGridKvTracedColWidth(100, 100), 1);
  EXPECT_EQ(DBGridKvTracedColWidth(60, 100), 1);
  // Sizing grid column 2 of 4 columns (indicator at 0): two pixels stay free for the two after it.
  EXPECT_TRUE(DBGridKvTracedWidthFits(497, 500, 2, 4));
  // The position must stay below 500 - 2 = 498, so 497 fits and 498 no longer does.
  EXPECT_FALSE(DBGridKvTracedWidthFits(498, 500, 2, 4));
}

TEST(DBGridKvMouse, TracedSizingWithAutoFitStopsWideningWhenTheFollowingColumnsNeedTheRest) {
  TMouseFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghTraceColSizing);
  F.Grid->SetAutoFitColWidths(true);
  const Integer Col = F.Grid->DataColToGridCol(1);
  TRect R = F.Grid->CellRect(Col, 0, true);
  // One pixel inside the title's right edge, close enough for the press to take hold of the column
  // border.
  TPoint Border(R.Right - 1, (R.Top + R.Bottom) / 2);
  F.Press(Border);
  // Stops here if the border was missed, since the moves below would then size nothing.
  ASSERT_EQ(F.Grid->GetGridState(), gsColSizingKv);
  // A live width while the mouse moves.
  F.Move(TPoint(Border.X + 10, Border.Y));
  const Integer Widened = F.Grid->GetColWidths(Col);
  EXPECT_GT(Widened, R.Width());
  // Far right, beyond the pixels the following columns need: no wider.
  F.Move(TPoint(F.Grid->GetClientWidth() - 1, Border.Y));
  // A move that goes too far is dropped, not cut down to the widest allowed width, so the width of
  // the earlier 10-pixel move stands.
  EXPECT_EQ(F.Grid->GetColWidths(Col), Widened);
  F.Release(TPoint(F.Grid->GetClientWidth() - 1, Border.Y));
  // The release at the same far point must not apply the refused width either.
  EXPECT_EQ(F.Grid->GetColWidths(Col), Widened);
  F.ExpectNormal();
}

TEST(DBGridKvMouse, PressIsIgnoredWhileTheGridCannotTakeTheFocus) {
  TMouseFixture F;
  Integer Downs = 0;
  F.Grid->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++Downs; });
  // Shows first that the counter works and leaves record 2 current, so the unchanged values below
  // are proof that the presses were ignored.
  F.Click(F.At(1, 2));
  EXPECT_EQ(Downs, 1);
  F.Grid->SetEnabled(false);
  // Windows sends no mouse input to a disabled window, but Perform hands the message to the
  // control directly, so the grid's own check is what is tested.
  F.Press(F.At(1, 4));
  EXPECT_EQ(Downs, 1);
  EXPECT_EQ(F.CurrentId(), 2);
  // A right press captures the mouse only for a press the grid takes.
  F.Press(F.At(1, 4), kNone, WM_RBUTTONDOWN);
  EXPECT_EQ(Downs, 1);
  EXPECT_FALSE(F.Grid->GetMouseCapture());
  F.Grid->SetEnabled(true);
  // A release whose press was never taken must also leave the grid normal.
  F.Release(F.At(1, 4));
  F.ExpectNormal();
}

// ---- Check boxes and the rows that hold no record's value ------------------------------------------------

namespace {

enum TCheckRowKind { crTitle, crFilterRow, crFooter, crIndicator, crGroupRow, crGroupFooterRow, crCurrentRecord };

// Six records whose AKTIF shows as check boxes (ticked for even IDs), under a grid with every
// kind of row that holds no record's value: titles with sort buttons, the filter row, a footer,
// the indicator, and, grouped by GRP with a footer of each group, group and group footer rows.
struct TCheckRowsFixture {
  TDBGridKvUnit Unit;
  // The form owns the table, the source and the grid created on it, so the plain pointers below
  // need no delete.
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TTestDBGridKv* Grid;
  bool RowPanel;

  TCheckRowsFixture(bool ARowPanel, bool Grouped)
      : Table(new TMemTableKv(Form.Form)),
        Source(new TDataSource(Form.Form)),
        Grid(new TTestDBGridKv(Form.Form)),
        RowPanel(ARowPanel) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"AKTIF", ftBoolean);
    Table->GetFieldDefs()->Add(L"GRP", ftInteger);
    Table->CreateDataSet();
    // GRP is 1 for IDs 1 to 3 and 2 for IDs 4 to 6, so grouping gives two groups of three records.
    for (Integer Id = 1; Id <= 6; ++Id) Table->AppendRecord({Id, Id % 2 == 0, Id <= 3 ? 1 : 2});
    // Appending leaves the last record current; the tests start from ID 1.
    Table->First();
    Source->SetDataSet(Table);
    Grid->SetBounds(0, 0, 560, 380);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->SetOptions(Grid->GetOptions() << dgEditing << dgIndicator);
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoSortMarking);
    for (Integer I = 0; I < Grid->GetColumns()->GetCount(); ++I)
      Grid->GetColumns()->GetColumn(I)->GetTitle()->SetTitleButton(true);
    Grid->GetSTFilter()->SetVisible(true);
    Grid->SetFooterRowCount(1);
    Check()->GetFooter()->SetValueType(fvtCount);
    if (RowPanel) Grid->GetRowPanel()->SetActive(true);
    if (Grouped) {
      TDBGridKvDataGroupsKv* Groups = Grid->GetDataGrouping();
      // Groups must be open, because FlatRow searches visible rows only and a closed group hides
      // what is below it.
      Groups->SetDefaultStateExpanded(true);
      auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add());
      Level->SetColumn(Grid->FindFieldColumn(L"GRP"));
      // Gives the group's footer a row of its own, apart from the group row, so that each can be
      // clicked separately.
      Level->SetFooterInGroupRow(false);
      TGridDataGroupFooterKv* Footer = Groups->GetFooters()->Add();
      Footer->SetVisible(true);
      // Item 1 belongs to the column at index 1, AKTIF, so the footer has a value right where the
      // click lands.
      Footer->GetColumnItems()->GetItem(1)->SetValueType(gfvCountKv);
      Groups->SetActive(true);
    }
    Form->Show();
    Grid->SetFocus();
    ctltest::Pump();
  }
  ~TCheckRowsFixture() { Application->CancelHint(); }
  // Column 1 because the columns follow the field order ID, AKTIF, GRP.
  TColumnKv* Check() const { return Grid->GetColumns()->GetColumn(1); }
  // The grid row of the first flat row of that kind (a group or a group's footer).
  Integer FlatRow(bool Footer) {
    TGridGroupDataTreeKv* Tree = Grid->GetDataGrouping()->GetGroupDataTree();
    for (Integer I = 0; I < Tree->GetFlatVisibleCount(); ++I) {
      TGroupDataTreeNodeKv* Node = Tree->GetFlatVisibleItem(I);
      // A footer is recognised as a node that is neither a group nor a record.
      if (Footer ? Node->GetNodeType() != dntDataGroupKv && Node->GetNodeType() != dntDataSetRecordKv
                 : Node->GetNodeType() == dntDataGroupKv)
        return Grid->GetTopDataOffset() + I;
    }
    // A missing row fails the test here instead of letting it click some other row and pass.
    throw Exception(L"no such row");
  }
  Integer RowOf(TCheckRowKind Kind) {
    switch (Kind) {
      case crTitle: return 0;
      case crFilterRow: return Grid->GetTitleRowCount();
      // Data rows end at the row count less one, so the footer is addressed as the row just past
      // them.
      case crFooter: return Grid->GetRowCount();
      case crGroupRow: return FlatRow(false);
      case crGroupFooterRow: return FlatRow(true);
      // The indicator is clicked on the current record's row, so it shares this answer with
      // crCurrentRecord.
      default: return Grid->GetRow();
    }
  }
  // The middle of AKTIF's cell in that row (of the indicator's, for crIndicator).
  TPoint At(TCheckRowKind Kind) {
    const Integer Row = RowOf(Kind);
    // The indicator lies outside the row panel, so its cell is measured the ordinary way in both
    // layouts.
    if (Kind == crIndicator || !RowPanel) {
      const TRect R = Grid->CellRect(Kind == crIndicator ? 0 : Grid->DataColToGridCol(1), Row, true);
      return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
    }
    const TColumnKvInRowPanelPlacement& P = Check()->GetRowPlacement();
    // The rows above the data, title and filter row alike, use the column's title placement; the
    // others use its data cell placement.
    const bool TitleType = Row < Grid->GetTopDataOffset();
    const TPoint O = Grid->RowPanelOrigin(Row);
    const Integer Left = TitleType ? P.Left : P.DataCellLeft, Width = TitleType ? P.Width : P.DataCellWidth;
    // The height is capped by the row's own, so the point stays in a row lower than the placement:
    // a height of 40 in a row of 20 aims 10 below the top.
    return TPoint(O.X + Left + Width / 2, O.Y + P.Top + std::min(P.Height, Grid->GetRowHeights(Row)) / 2);
  }
  // AKTIF of every record as the table stores it, by ID.
  std::vector<bool> Stored() {
    std::vector<bool> R(6);
    TRecordsViewKv* View = Table->GetRecordsView();
    // Values 0 and 1 are ID and AKTIF. Storing at ID - 1 makes the result independent of the
    // view's order, and reading the view leaves the current record alone.
    for (Integer I = 0; I < View->ViewItemsCount(); ++I)
      R[size_t(View->Rec(I)->GetDataValue(0, dvvValueKv).AsInteger() - 1)] =
          View->Rec(I)->GetDataValue(1, dvvValueKv).AsBoolean();
    return R;
  }
};

}  // namespace

TEST(DBGridKvMouse, ACheckBoxStepsOnlyUnderAClickOnItsRecordsOwnCell) {
  struct TCase {
    const char* Name;
    TCheckRowKind Kind;
    WPARAM Keys;
    bool Double;  // a double click, on a column that steps only by one
    bool Grouped;
  };
  const TCase Cases[] = {
      {"a title click", crTitle, kNone, false, false},
      {"a Ctrl+click on the title", crTitle, kCtrl, false, false},
      {"a click on the filter row", crFilterRow, kNone, false, false},
      {"a click on the footer", crFooter, kNone, false, false},
      {"a double click on the footer", crFooter, kNone, true, false},
      {"a click on the indicator", crIndicator, kNone, false, false},
      {"a click on a group row", crGroupRow, kNone, false, true},
      {"a double click on a group row", crGroupRow, kNone, true, true},
      {"a click on a group's footer row", crGroupFooterRow, kNone, false, true},
      {"a click on the footer of a grouped grid", crFooter, kNone, false, true},
      {"a click on a record's cell", crCurrentRecord, kNone, false, false},
      {"a click on a record's cell of a grouped grid", crCurrentRecord, kNone, false, true},
  };
  // Each case runs in both layouts, because they find the cell under the mouse from different
  // geometry.
  for (const bool RowPanel : {false, true}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (RowPanel ? " in the row panel" : ""));
      TCheckRowsFixture F(RowPanel, C.Grouped);
      // For the double-click cases the column ignores single clicks, so a wrong step could come
      // only from the double click.
      F.Check()->SetDblClickNextVal(C.Double);
      ASSERT_EQ(F.Check()->GetBarType(), ctCheckboxes);
      // Record 3 is unticked and not the first, so the click must turn it on and must not fall
      // back to record 1.
      if (C.Kind == crCurrentRecord) F.Table->Locate(L"ID", 3, {});
      const Integer Current = F.Table->FieldByName(L"ID")->GetAsInteger();
      const TPoint P = F.At(C.Kind);
      F.Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON | C.Keys, MAKELPARAM(P.X, P.Y));
      F.Grid->Perform(WM_LBUTTONUP, C.Keys, MAKELPARAM(P.X, P.Y));
      if (C.Double) {
        F.Grid->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON | C.Keys, MAKELPARAM(P.X, P.Y));
        F.Grid->Perform(WM_LBUTTONUP, C.Keys, MAKELPARAM(P.X, P.Y));
      }
      // Ticks by ID - 1, as the fixture filled them: only even IDs are set.
      std::vector<bool> Expected = {false, true, false, true, false, true};
      if (C.Kind == crCurrentRecord) {
        // Only the record's own cell steps it, and leaves the table editing it.
        ASSERT_EQ(F.Table->GetState(), dsEdit);
        EXPECT_EQ(F.Table->FieldByName(L"ID")->GetAsInteger(), Current);
        // The step is still an open edit; without posting it, the stored values would not show it.
        F.Table->Post();
        Expected[size_t(Current - 1)] = !Expected[size_t(Current - 1)];
      } else {
        // Elsewhere the click must not even begin an edit, which comparing stored values alone
        // would miss.
        EXPECT_EQ(F.Table->GetState(), dsBrowse);
      }
      // All six records are compared, so a step that landed on another record fails too. Clicking
      // record 3 changes only the third entry, from false to true.
      EXPECT_EQ(F.Stored(), Expected);
    }
  }
}
