// The popup data grid box under Wine's null driver: its sizes, how the mouse closes it and follows
// the rows, its size grip, its highlight, and the axis grid's editor dropping it down.

#include <gtest/gtest.h>

#include <vector>

#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEditLists.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/gridextras/DBLookupGridsKv.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"
#include "tests/kvlib/axisgrid/InplaceEditTestUtil.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using dbgridtest::TDBGridKvUnit;

namespace {

// Going through SmallInt and Word keeps a negative coordinate inside its own 16 bits: -5 becomes
// 0xFFFB and reads back as -5 once sign-extended, which the release outside the box needs.
LPARAM At(Integer X, Integer Y) { return MAKELPARAM(Word(SmallInt(X)), Word(SmallInt(Y))); }

// A box over a list (ID, NAME) of Count records (ID 1..Count, NAME "N<ID>"), keyed by ID and
// listing NAME, with its windows made.
struct TBoxFixture {
  // The order of the members matters: Unit is made before the form and the box, and is the last to
  // go.
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{300, 200};
  TArrayDataSet* List;
  TDataSource* Source;
  // Made without an owner, so nothing but the fixture's destructor frees it; List and Source
  // belong to Form and go with it.
  TPopupDataGridBoxKv* Box;
  TPopupInnerDataGridKv* Inner;

  // Inner is read from Box in the initializer list, so Box must stay declared before it. SetBounds
  // and SetRowCount both decide the height; the row count comes last, so the box starts with five
  // rows whatever the 100 pixels would have held.
  explicit TBoxFixture(Integer Count = 8)
      : List(new TArrayDataSet(Form.Form)),
        Source(new TDataSource(Form.Form)),
        Box(TComponent::Create<TPopupDataGridBoxKv>(nullptr)),
        Inner(Box->GetInnerDataGrid()) {
    List->GetFieldDefs()->Add(L"ID", ftInteger);
    List->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    List->Open();
    // The record of list row R has ID R + 1, which the tests rely on: DataCell(3) lies on the
    // record with ID 4.
    for (Integer I = 1; I <= Count; ++I) List->AppendRecord({I, L"N" + IntToStr(I)});
    List->First();
    Source->SetDataSet(List);
    Box->SetBounds(50, 50, 200, 100);
    Box->HandleNeeded();
    Box->SetListSource(Source);
    Box->SetKeyField(L"ID");
    Box->SetListField(L"NAME");
    Box->SetRowCount(5);
  }
  ~TBoxFixture() {
    // The body runs before the members are destroyed, so the box goes while its source, its list
    // and the form still exist, and the messages it leaves behind are pumped with Form and Unit
    // alive.
    delete Box;
    ctltest::Pump();
  }
  // The middle of the data cell of list row Row (0 is the first row shown).
  TPoint DataCell(Integer Row) {
    // CellRect counts every grid column and row, so the indicator offset steps over the indicator
    // column and the top data offset over the fixed rows above the data.
    TRect R = Inner->CellRect(Inner->GetIndicatorOffset(), Inner->GetTopDataOffset() + Row);
    return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  }
  // The spec row is the one directly above the first data row, so the point means something only
  // while that row is visible.
  TPoint SpecCell() {
    TRect R = Inner->CellRect(Inner->GetIndicatorOffset(), Inner->GetTopDataOffset() - 1);
    return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  }
  // Perform runs the window procedure at once instead of posting, so a test can check the outcome
  // straight after it. The point is in the inner grid's client coordinates, not the box's or the
  // screen's.
  void Press(const TPoint& P) { Inner->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(P.X, P.Y)); }
  void Release(const TPoint& P) { Inner->Perform(WM_LBUTTONUP, 0, At(P.X, P.Y)); }
};

}  // namespace

TEST(PopupDataGridBoxKv, RowCountIsClampedAndSizesTheBox) {
  // Anything below 1 becomes 1 and anything above 100 becomes 100: -3 gives 1 and 1000 gives 100.
  // The height must match the clamped count, not the one asked.
  struct TCase {
    Integer Asked, Rows;
  } Cases[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}, {100, 100}, {1000, 100}};
  TBoxFixture F;
  for (const TCase& C : Cases) {
    F.Box->SetRowCount(C.Asked);
    EXPECT_EQ(F.Box->GetRowCount(), C.Rows) << C.Asked;
    EXPECT_EQ(F.Box->GetHeight(), F.Box->CalcAutoHeightForRowCount(C.Rows)) << C.Asked;
  }
}

TEST(PopupDataGridBoxKv, SetBoundsKeepsWholeRows) {
  TBoxFixture F;
  const Integer Three = F.Box->CalcAutoHeightForRowCount(3);
  const Integer Row = F.Inner->GetDataRowHeight();
  // One pixel short of a fourth row: the height is rounded down to whole rows, so the box falls
  // back to exactly three and the row count follows it.
  F.Box->SetBounds(10, 20, 180, Three + Row - 1);
  EXPECT_EQ(F.Box->GetHeight(), Three);
  EXPECT_EQ(F.Box->GetRowCount(), 3);
  F.Box->SetBounds(10, 20, 180, 1);  // never below one row
  EXPECT_EQ(F.Box->GetHeight(), F.Box->CalcAutoHeightForRowCount(1));
}

TEST(PopupDataGridBoxKv, MouseReleaseClosesTheList) {
  enum TWhere { wData, wOutside, wSpec, wTitle };
  enum TFired { fNone, fFalse, fTrue };
  // A release outside closes without accepting, one on a data row or the spec row closes
  // accepting, and one on the title leaves the list open.
  struct TCase {
    TWhere Release;
    bool Titles;
    TFired Expected;
  } Cases[] = {{wOutside, false, fFalse}, {wData, false, fTrue}, {wSpec, false, fTrue}, {wTitle, true, fNone}};
  for (const TCase& C : Cases) {
    // A fresh box for each case, so a press or a capture left by one release can't reach the next.
    TBoxFixture F;
    F.Box->SetShowTitles(C.Titles);
    F.Inner->GetSpecRow()->SetCellsText(L"(none)");
    F.Inner->GetSpecRow()->SetVisible(C.Release == wSpec);
    F.Box->SetRowCount(5);
    // Keeps each call's argument, so a list that closes twice fails the size check instead of
    // hiding behind the last value.
    std::vector<bool> Fired;
    F.Box->SetOnMouseCloseUp([&Fired](TObject*, bool Accept) { Fired.push_back(Accept); });
    // Each case presses on a data row first, because a release with no press before it fires
    // nothing. Only the place of the release differs between the cases.
    F.Press(F.DataCell(1));
    // The outside point misses on both axes, 5 pixels to the left and 20 below the bottom. The
    // title point takes its X from a data cell and lies 2 pixels below the top edge, inside the
    // title row.
    TPoint P = C.Release == wOutside ? TPoint(-5, F.Box->GetHeight() + 20)
               : C.Release == wSpec  ? F.SpecCell()
               : C.Release == wTitle ? TPoint(F.DataCell(0).X, 2)
                                     : F.DataCell(2);
    F.Release(P);
    if (C.Expected == fNone) {
      EXPECT_TRUE(Fired.empty()) << C.Release;
    } else {
      // Must stop the test on a wrong size, since Fired[0] is read next.
      ASSERT_EQ(Fired.size(), 1u) << C.Release;
      EXPECT_EQ(Fired[0], C.Expected == fTrue) << C.Release;
    }
  }
}

// This is what a box gets when the button went down in another window: the release alone must
// neither accept nor cancel.
TEST(PopupDataGridBoxKv, AReleaseWithoutAPressInsideFiresNothing) {
  TBoxFixture F;
  Integer Fired = 0;
  F.Box->SetOnMouseCloseUp([&Fired](TObject*, bool) { ++Fired; });
  F.Release(F.DataCell(1));
  EXPECT_EQ(Fired, 0);
}

TEST(PopupDataGridBoxKv, TheSelectionFollowsTheMouseAndReportsTheUser) {
  TBoxFixture F;
  F.Box->SetKeyValue(1);
  Integer UserChanges = 0;
  F.Box->SetOnUserKeyValueChange([&UserChanges](TObject*) { ++UserChanges; });
  F.Box->SetKeyValue(2);  // the program's own change is not the user's
  EXPECT_EQ(UserChanges, 0);
  // List row 3 holds ID 4, so a move with no button down must carry the key from 2 to 4.
  const TPoint P = F.DataCell(3);
  F.Inner->Perform(WM_MOUSEMOVE, 0, At(P.X, P.Y));
  EXPECT_EQ(F.Box->GetKeyValue(), Variant(4));
  // One move may report more than once, so only a lower bound is checked; the exact count is saved
  // next to show that the held move adds nothing.
  EXPECT_GE(UserChanges, 1);
  const Integer Before = UserChanges;
  // Row 1 holds ID 2; with tracking on, the key would have become 2.
  F.Inner->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(F.DataCell(1).X, F.DataCell(1).Y));  // a held button: no hot tracking
  EXPECT_EQ(F.Box->GetKeyValue(), Variant(4));
  EXPECT_EQ(UserChanges, Before);
}

TEST(PopupDataGridBoxKv, ThePlacementMovesTheSizeGrip) {
  // A way changes only its own axis: to the top turns bottom right into top right and keeps the
  // right side. A grip already on the asked side stays, and so does one given an unlisted way.
  struct TCase {
    TSizeGripPosition From;
    Integer Way;
    TSizeGripPosition To;
  } Cases[] = {{sgpBottomRight, sgcpToTop, sgpTopRight},    {sgpBottomLeft, sgcpToTop, sgpTopLeft},
               {sgpTopRight, sgcpToBottom, sgpBottomRight}, {sgpTopLeft, sgcpToBottom, sgpBottomLeft},
               {sgpTopRight, sgcpToLeft, sgpTopLeft},       {sgpBottomRight, sgcpToLeft, sgpBottomLeft},
               {sgpTopLeft, sgcpToRight, sgpTopRight},      {sgpBottomLeft, sgcpToRight, sgpBottomRight},
               {sgpTopLeft, sgcpToTop, sgpTopLeft},         {sgpBottomRight, sgcpToRight, sgpBottomRight},
               {sgpBottomRight, 17, sgpBottomRight}};  // a way no table row lists
  TBoxFixture F;
  for (const TCase& C : Cases) {
    // Set anew for each row, because the message of the row before may have moved the grip.
    F.Inner->SetSizeGripPostion(C.From);
    F.Inner->Perform(CM_SIZEGRIPCHANGEPOSITION, WPARAM(C.Way), 0);
    EXPECT_EQ(F.Inner->GetSizeGripPostion(), C.To) << C.From << " " << C.Way;
  }
}

TEST(PopupDataGridBoxKv, TheInnerGridNeverTakesTheFocus) {
  TBoxFixture F;
  // These two answers differ: the grid refuses the focus yet calls itself focused. Focused() on it
  // therefore tells nothing about where the keyboard input goes.
  EXPECT_FALSE(F.Inner->CanFocus());
  EXPECT_TRUE(F.Inner->Focused());
  EXPECT_FALSE(F.Inner->AutoHeight());
  EXPECT_EQ(F.Box->GetMasterActionsControl(), F.Inner);
  EXPECT_EQ(F.Box->GetInnerGrid(), F.Inner);
  // The box answers itself as its form, so code that asks for the form ends at the box and not at
  // the window that dropped it.
  EXPECT_EQ(F.Box->GetForm(), F.Box);
}

TEST(PopupDataGridBoxKv, HighlightOfTheTypedText) {
  TBoxFixture F;
  // As the editor fills it: the index first, then the fields, which take the list field by it.
  F.Box->SetListFieldIndex(1);
  F.Box->SetListField(L"ID;NAME");
  TObjectListKv* Registered = F.Inner->GetHighlightTextParamsList();
  // With false the highlight covers the list field's column alone; with true, further down, it
  // covers every visible column.
  F.Box->ResetHighlightSubstr(L"ab", false);
  ASSERT_EQ(Registered->GetCount(), 1);
  // Held across the next reset and read again there, so the test also relies on the box refilling
  // this same object rather than registering a new one.
  auto* P = static_cast<TGridHighlightTextParamsKv*>(Registered->GetItems(0));
  EXPECT_EQ(P->GetText(), L"ab");
  EXPECT_TRUE(P->GetCaseInsensitivity());
  EXPECT_EQ(ColorToRGB(P->GetColor()), TColor(RGB(255, 255, 150)));
  ASSERT_EQ(P->GetColumnsList()->Count(), 1);
  // The field index counts from 0, so index 1 in "ID;NAME" picks NAME.
  EXPECT_EQ(dynamic_cast<TColumnKv*>(P->GetColumnsList()->GetColumn(0))->GetFieldName(), L"NAME");

  F.Box->ResetHighlightSubstr(L"ab", true);
  ASSERT_EQ(Registered->GetCount(), 1);  // registered once, over every visible column
  EXPECT_EQ(P->GetColumnsList()->Count(), F.Inner->GetVisibleColumns()->Count());

  F.Box->ResetHighlightSubstr(L"", false);
  EXPECT_EQ(Registered->GetCount(), 0);
}

TEST(PopupDataGridBoxKv, AListThatClosesOrGoesWhileShownRaisesNothing) {
  TBoxFixture F;
  // The fixture made IDs 1 to 8, so 99 is a key that can't be located; showing the box with it
  // must still work.
  F.Box->SetKeyValue(99);  // no record holds it
  EXPECT_FALSE(F.Box->LocateKey());
  F.Box->Show();
  // From here on the box is shown over a closed list. There is little to compare: an exception out
  // of the painting, the clicks or the key change is what fails the test.
  F.List->Close();
  F.Box->Repaint();
  F.Press(F.DataCell(0));
  F.Release(F.DataCell(0));
  F.Box->SetKeyValue(3);
  EXPECT_FALSE(F.Box->LocateKey());
  // The list goes before its owner Form and while Source still refers to it. F.List dangles
  // afterwards and must not be touched again.
  delete F.List;
  F.Box->Repaint();
  // Sizing the box needs no dataset: the count is kept and read back with the list gone.
  F.Box->SetRowCount(4);
  EXPECT_EQ(F.Box->GetRowCount(), 4);
  F.Box->SetVisible(false);
}

// ---- Through the axis grid's editor ---------------------------------------------------------------

namespace {

// An axis grid editing ID, NAME over two records, with NAME a data list over a list dataset of
// three names; the real box is the one the unit installed.
struct TEditorFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* DS;
  TDataSource* Source;
  TArrayDataSet* ListDS;
  TDataSource* ListSource;
  axisgridtest::TTestAxisGridKv* Grid;

  TEditorFixture()
      : DS(new TArrayDataSet(Form.Form)),
        Source(new TDataSource(Form.Form)),
        ListDS(new TArrayDataSet(Form.Form)),
        ListSource(new TDataSource(Form.Form)),
        Grid(new axisgridtest::TTestAxisGridKv(Form.Form)) {
    DS->GetFieldDefs()->Add(L"ID", ftInteger);
    DS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    DS->Open();
    DS->AppendRecord({1, L"Table"});
    DS->AppendRecord({2, L"Other"});
    DS->First();
    ListDS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    ListDS->Open();
    for (const wchar_t* N : {L"Table", L"Stable", L"Other"}) ListDS->AppendRecord({N});
    ListDS->First();
    ListSource->SetDataSet(ListDS);
    Source->SetDataSet(DS);
    axisgridtest::PlaceEditingGrid(Grid, Form.Form, Source);
    // The bars are made from the dataset's fields, so the source has to be attached first; ID
    // becomes bar 0 and NAME bar 1.
    Grid->GetAxisBars()->AddAllBars(true);
    ctltest::ShowSettled(Form.Form);
    Grid->SetFocus();
    ctltest::Pump();
    // More rows than the three records of the list, so a test can tell the rows asked for from the
    // rows shown.
    Bar()->SetDropDownRows(7);
    Bar()->GetDropDownBox()->SetListSource(ListSource);
  }
  TAxisBarKv* Bar() const { return Grid->GetAxisBars()->GetAxisBar(1); }
  TDBAxisGridInplaceEdit* Edit() { return axisgridtest::ShowEditorAt(Grid, 1); }
  // Null when the bar's list box is of another class, which the tests catch with ASSERT_TRUE
  // before using it.
  TPopupDataGridBoxKv* Box() { return dynamic_cast<TPopupDataGridBoxKv*>(Bar()->GetDataListBox()); }
  // The window that holds the focus and receives the keys is the editor's inner edit control, not
  // the editor itself.
  HWND EditWnd(TDBAxisGridInplaceEdit* E) const { return E->GetEditCoreControl()->GetHandle(); }
};

}  // namespace

TEST(PopupDataGridBoxKv, TheEditorDropsDownTheRealBoxAndReadsTheKeyBack) {
  TEditorFixture F;
  TDBAxisGridInplaceEdit* E = F.Edit();
  ASSERT_TRUE(E);
  // Set before dropping down, since the box takes its starting key from the cell's value; the Down
  // key below then steps from Table to Stable, the next record.
  F.Grid->SetEditKeyValue(L"Table");
  E->DropDown();
  ASSERT_TRUE(E->GetListVisible());
  TPopupDataGridBoxKv* Box = F.Box();
  ASSERT_TRUE(Box);
  EXPECT_EQ(Box->GetName(), L"DropDownBox");
  EXPECT_EQ(Box->GetRowCount(), 3);  // three records, seven rows asked
  EXPECT_EQ(Box->GetHeight(), Box->CalcAutoHeightForRowCount(3));
  EXPECT_EQ(Box->GetKeyValue(), Variant(L"Table"));
  // The key goes to the edit's window although the box's selection is what moves: the editor hands
  // it on, as the box never has the focus.
  axisgridtest::PostEditKey(F.EditWnd(E), VK_DOWN);
  EXPECT_EQ(Box->GetKeyValue(), Variant(L"Stable"));
  axisgridtest::PostEditKey(F.EditWnd(E), VK_RETURN);
  EXPECT_FALSE(E->GetListVisible());
  // Closing the list leaves the new value in the editor; this pushes it into the record, and until
  // then the field would still read Table.
  F.Grid->GetDataLink()->UpdateRecord();
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Stable");
}

TEST(PopupDataGridBoxKv, TheEditorKeepsTheFocusWhileTheBoxIsClicked) {
  TEditorFixture F;
  TDBAxisGridInplaceEdit* E = F.Edit();
  E->DropDown();
  ASSERT_TRUE(E->GetListVisible());
  TPopupDataGridBoxKv* Box = F.Box();
  HWND Edit = F.EditWnd(E);
  EXPECT_EQ(GetFocus(), Edit);
  TPopupInnerDataGridKv* Inner = Box->GetInnerDataGrid();
  // Both windows must answer this way, because a click can land on the inner grid or on the box
  // around it, and either could otherwise take the activation from the editor.
  EXPECT_EQ(Inner->Perform(WM_MOUSEACTIVATE, 0, 0), LRESULT(MA_NOACTIVATE));
  EXPECT_EQ(Box->Perform(WM_MOUSEACTIVATE, 0, 0), LRESULT(MA_NOACTIVATE));
  // Data row 2 is the third record, Other, which the edit's text must show after the release.
  TRect R = Inner->CellRect(Inner->GetIndicatorOffset(), Inner->GetTopDataOffset() + 2);
  const LPARAM P = At((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  Inner->Perform(WM_LBUTTONDOWN, MK_LBUTTON, P);
  EXPECT_EQ(GetFocus(), Edit);
  Inner->Perform(WM_LBUTTONUP, 0, P);  // on a row: closes accepting
  ctltest::Pump();
  EXPECT_FALSE(E->GetListVisible());
  EXPECT_EQ(GetFocus(), Edit);
  EXPECT_EQ(E->GetText(), L"Other");
}

TEST(PopupDataGridBoxKv, AGripResizeIsKeptByTheColumn) {
  TEditorFixture F;
  TDBAxisGridInplaceEdit* E = F.Edit();
  E->DropDown();
  TPopupDataGridBoxKv* Box = F.Box();
  ASSERT_TRUE(Box);
  EXPECT_FALSE(Box->GetSizeGripResized());  // cleared once shown
  // What the size grip does: the box gets a new size, and the inner grid hears it.
  Box->SetBounds(Box->GetLeft(), Box->GetTop(), 260, Box->CalcAutoHeightForRowCount(2));
  EXPECT_TRUE(Box->GetSizeGripResized());
  // Closing without accepting drops the choice but not the size: the rows go from the 7 of the
  // fixture to 2, and the width becomes 260.
  E->CloseUp(false);
  EXPECT_EQ(F.Bar()->GetDropDownRows(), 2u);
  EXPECT_EQ(F.Bar()->GetDropDownWidth(), 260);
}
