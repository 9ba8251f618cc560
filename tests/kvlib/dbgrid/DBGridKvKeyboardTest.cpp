// The data grid's keyboard, driven by key and character messages to its window: moves, shift
// selections of rows and rectangles, Home and End, Tab and append, Escape, the in-place search
// keys, check-box cells, the right-to-left swap and the delete confirmation.

#include <gtest/gtest.h>

#include <set>

#include "framework/Dialogs.h"
#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/framework/dialogs/DialogDriver.h"
#include "tests/kvlib/dbgrid/DBGridKvFindDialogRecorder.h"
#include "tests/kvlib/dbgrid/DBGridKvSelectionTestUtil.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"

using namespace dbgridtest;
using gridinputtest::PostChar;
using gridinputtest::PostKey;

namespace {

// The grid over records 1..Count, with the selected-rows notices counted.
struct TKeyFixture : TSelectionFixture {
  explicit TKeyFixture(Integer Count = 20, Integer Columns = 4) : TSelectionFixture(Count, Columns) {
    // Any action other than lnAdded counts as a deletion. The handler keeps a pointer to this
    // fixture, so the fixture has to stay where it was built. A test that sets its own handler
    // loses these counts.
    Grid->SetOnSelectedRowsItemChanged([this](TCustomDBGridKv*, const TBookmark&, TListNotification Action) {
      (Action == lnAdded ? Added : Deleted) += 1;
    });
  }
  HWND Wnd() const { return Grid->GetHandle(); }
  void Key(Word K, bool Shift = false, bool Ctrl = false) { PostKey(Wnd(), K, Shift, Ctrl); }
  Integer Id() const { return DS->FieldByName(L"ID")->GetAsInteger(); }
  // Reads the selected ids by visiting each bookmark, which moves the dataset. The kept bookmark
  // brings it back, so a test can call this between key presses without changing the current
  // record. A set is returned because the order of selecting does not matter.
  std::set<Integer> SelectedIds() {
    std::set<Integer> R;
    TBookmark Keep = DS->GetBookmark();
    for (Integer I = 0; I < Rows()->GetCount(); ++I) {
      DS->GotoBookmark(Rows()->GetItem(I));
      R.insert(Id());
    }
    DS->GotoBookmark(Keep);
    return R;
  }
  // The rectangle's rows as record ids (top, bottom).
  std::pair<Integer, Integer> RectRows() {
    // Works like SelectedIds: the dataset visits both edge rows and returns. It needs a rectangle
    // selection to be present, as the rectangle's bookmarks are followed without a check.
    TBookmark Keep = DS->GetBookmark(), B;
    Sel()->GetRect()->GetTopRow(B);
    DS->GotoBookmark(B);
    Integer Top = Id();
    Sel()->GetRect()->GetBottomRow(B);
    DS->GotoBookmark(B);
    Integer Bottom = Id();
    DS->GotoBookmark(Keep);
    return {Top, Bottom};
  }
  // These start at 0 before the constructor body connects the handler.
  Integer Added = 0, Deleted = 0;
};

}  // namespace

// ---- Shift selections -------------------------------------------------------------------------------

TEST(DBGridKvKeyboard, ShiftDownAndUpGrowAndShrinkARowSelection) {
  // From record 5, three steps down select 5 to 8, which gives four added notices because the
  // starting record counts too. Two steps up release 8 and 7, giving two deleted notices.
  struct TCase {
    const char* Name;
    bool RowSelect;
    TDBGridKvAllowedSelections Allowed;
  };
  // Two ways to the same row selection: whole-row select wins even though rectangles are allowed,
  // and without it rows are selected once rectangles are not allowed.
  const TCase Cases[] = {
      {"row select", true, {gstRecordBookmarks, gstRectangle, gstColumns, gstAll}},
      {"no rectangles", false, {gstRecordBookmarks, gstColumns, gstAll}},
  };
  for (const TCase& C : Cases) {
    TKeyFixture F;
    TDBGridOptions O = F.Grid->GetOptions() << dgMultiSelect;
    if (C.RowSelect) O << dgRowSelect;
    F.Grid->SetOptions(O);
    F.Grid->SetAllowedSelections(C.Allowed);
    F.Go(5);
    for (int I = 0; I < 3; ++I) F.Key(VK_DOWN, true);
    EXPECT_EQ(F.SelectedIds(), (std::set<Integer>{5, 6, 7, 8})) << C.Name;
    EXPECT_EQ(F.Added, 4) << C.Name;
    EXPECT_EQ(F.Id(), 8) << C.Name;
    for (int I = 0; I < 2; ++I) F.Key(VK_UP, true);
    EXPECT_EQ(F.SelectedIds(), (std::set<Integer>{5, 6})) << C.Name;
    EXPECT_EQ(F.Deleted, 2) << C.Name;
    // A plain move ends the shift selection and, with dghClearSelection, the selection too.
    F.Key(VK_DOWN);
    EXPECT_EQ(F.SelectedIds(), std::set<Integer>{}) << C.Name;
  }
}

// The rectangle is anchored at column 1, record 5. Up shrinks it from rows 5 to 8 down to 5 to 6,
// and Right widens it to column 2 without touching the rows.
TEST(DBGridKvKeyboard, ShiftDownSelectsARectangleWhereRectanglesAreAllowed) {
  TKeyFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
  F.Grid->SetSelectedIndex(1);
  F.Go(5);
  for (int I = 0; I < 3; ++I) F.Key(VK_DOWN, true);
  ASSERT_EQ(F.Sel()->GetSelectionType(), gstRectangle);
  EXPECT_EQ(F.RectRows(), std::pair(5, 8));
  EXPECT_EQ(F.Sel()->GetRect()->GetLeftCol(), 1);
  EXPECT_EQ(F.Sel()->GetRect()->GetRightCol(), 1);
  for (int I = 0; I < 2; ++I) F.Key(VK_UP, true);
  EXPECT_EQ(F.RectRows(), std::pair(5, 6));
  F.Key(VK_RIGHT, true);
  EXPECT_EQ(F.Sel()->GetRect()->GetRightCol(), 2);
  // A rectangle is kept apart from the bookmark list, which stays empty.
  EXPECT_EQ(F.Rows()->GetCount(), 0);
}

TEST(DBGridKvKeyboard, WithoutClearSelectionPassedRecordsTakeTheOppositeOfTheAnchor) {
  struct TCase {
    bool ClearSelection;
    std::set<Integer> Selected;  // 5 and 7 selected before
  };
  // With dghClearSelection the old marks on 5 and 7 go first and the passed range 5 to 8 is
  // selected. Without it the anchor 5 was selected, so the passed records become unselected: 7
  // loses its mark, 6 stays without one, and nothing is left.
  for (const TCase& C : {TCase{true, {5, 6, 7, 8}}, TCase{false, {}}}) {
    TKeyFixture F;
    F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect << dgRowSelect);
    TDBGridKvOptions K = F.Grid->GetOptionsKv();
    // The operators change K itself, which is then written back to the grid.
    C.ClearSelection ? K << dghClearSelection : K >> dghClearSelection;
    F.Grid->SetOptionsKv(K);
    for (Integer Id : {5, 7}) {
      F.Go(Id);
      F.Rows()->SetCurrentRowSelected(true);
    }
    F.Go(5);
    for (int I = 0; I < 3; ++I) F.Key(VK_DOWN, true);
    EXPECT_EQ(F.SelectedIds(), C.Selected) << C.ClearSelection;
  }
}

TEST(DBGridKvKeyboard, CtrlShiftEndSelectsARectangleToTheLastRecordOnlyWhereAllowed) {
  struct TCase {
    bool Rectangles;
    Integer IdAfter;
    TDBGridKvSelectionType Kind;
  };
  // With rectangles the key runs from record 3 to record 20 and selects the rows between. Without
  // them it ends on record 4 with no selection.
  for (const TCase& C : {TCase{true, 20, gstRectangle}, TCase{false, 4, gstNon}}) {
    TKeyFixture F;
    F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
    if (!C.Rectangles) F.Grid->SetAllowedSelections({gstRecordBookmarks, gstColumns, gstAll});
    F.Go(3);
    F.Key(VK_END, true, true);
    EXPECT_EQ(F.Id(), C.IdAfter) << C.Rectangles;
    EXPECT_EQ(F.Sel()->GetSelectionType(), C.Kind) << C.Rectangles;
    if (C.Rectangles) {
      EXPECT_EQ(F.RectRows(), std::pair(3, 20));
    }
  }
}

// A distance of 100 over 6 records must end on record 6 without an error. The three checks that
// follow look for what a long move may hold open: the dataset's disabled controls, the grid's
// update lock and the row list's update.
TEST(DBGridKvKeyboard, ASelectingMoveStopsQuietlyAtTheEndWithEverythingClosed) {
  TKeyFixture F(6);
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect << dgRowSelect);
  F.Go(2);
  F.Grid->MoveBySelecting(true, 100, false, true);
  EXPECT_EQ(F.Id(), 6);
  EXPECT_EQ(F.SelectedIds(), (std::set<Integer>{2, 3, 4, 5, 6}));
  EXPECT_FALSE(F.DS->ControlsDisabled());
  EXPECT_EQ(F.Grid->GetUpdateLock(), 0);
  EXPECT_FALSE(F.Rows()->Updating());
  // With true as the third argument the number gives the direction: -1 runs from record 6 to
  // record 1. The anchor is still record 2, so the selection turns over to 1 and 2.
  F.Grid->MoveBySelecting(true, -1, true, true);
  EXPECT_EQ(F.Id(), 1);
  EXPECT_EQ(F.SelectedIds(), (std::set<Integer>{1, 2}));
}

TEST(DBGridKvKeyboard, AnErrorInASelectingMoveLeavesNothingOpen) {
  TKeyFixture F(2000);
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect << dgRowSelect);
  Integer Seen = 0;
  // This replaces the fixture's counting handler. Throwing at the 50th notice breaks into the work
  // with many of the 2000 records still to go.
  F.Grid->SetOnSelectedRowsItemChanged([&](TCustomDBGridKv*, const TBookmark&, TListNotification) {
    if (++Seen == 50) throw Exception(L"refused");
  });
  F.Go(1);
  // The error has to reach the caller, and the move must still undo its locks on the way out;
  // otherwise the grid and dataset would stay frozen.
  EXPECT_THROW(F.Grid->MoveBySelecting(true, 1, true, true), Exception);
  EXPECT_FALSE(F.DS->ControlsDisabled());
  EXPECT_EQ(F.Grid->GetUpdateLock(), 0);
  EXPECT_FALSE(F.Rows()->Updating());
}

// The handler sees the keys as they were pressed: VK_LEFT stays VK_LEFT in a right-to-left grid.
// The character is missing from the list because a character message raises no key-down event.
TEST(DBGridKvKeyboard, WithoutAnActiveLinkKeysOnlyReachOnKeyDown) {
  TDBGridKvFixture F(false);
  std::vector<Word> Seen;
  F.Grid->SetOnKeyDown([&](TObject*, Word& Key, TShiftState) { Seen.push_back(Key); });
  F.Grid->SetBiDiMode(bdRightToLeft);
  for (Word K : {VK_DOWN, VK_LEFT, VK_TAB, VK_DELETE}) PostKey(F.Grid->GetHandle(), K);
  PostKey(F.Grid->GetHandle(), VK_DELETE, false, true);
  PostChar(F.Grid->GetHandle(), L'a');
  EXPECT_EQ(Seen, (std::vector<Word>{VK_DOWN, VK_LEFT, VK_TAB, VK_DELETE, VK_DELETE}));
  EXPECT_FALSE(F.Grid->GetEditorMode());
}

// ---- Moves ------------------------------------------------------------------------------------------------

TEST(DBGridKvKeyboard, HomeAndEndGoToTheEdgeColumnsOrRecords) {
  struct TCase {
    const char* Name;
    Integer Columns;
    bool RowSelect;
    Integer HomeColumn, EndColumn;  // -1: unchanged
    Integer HomeId, EndId;
  };
  // With columns 0 and 3 hidden, the edges are 1 and 2 and the record stays 5. With a single
  // column or whole-row select there is no column to go to, so Home and End go to records 1 and
  // 20.
  const TCase Cases[] = {
      {"columns", 4, false, 1, 2, 5, 5},  // columns 0 and 3 hidden
      {"one column", 1, false, 0, 0, 1, 20},
      {"row select", 4, true, -1, -1, 1, 20},
  };
  for (const TCase& C : Cases) {
    TKeyFixture F(20, C.Columns);
    if (C.RowSelect) F.Grid->SetOptions(F.Grid->GetOptions() << dgRowSelect);
    if (C.Columns == 4) {
      // Column 1 is selected before column 0 is hidden, so the selection stands on a column that
      // remains visible.
      F.Grid->SetSelectedIndex(1);
      F.Column(0)->SetVisible(false);
      F.Column(3)->SetVisible(false);
    }
    // The column expected where the table says -1.
    const Integer Before = F.Grid->GetSelectedIndex();
    F.Go(5);
    F.Key(VK_HOME);
    EXPECT_EQ(F.Grid->GetSelectedIndex(), C.HomeColumn < 0 ? Before : C.HomeColumn) << C.Name;
    EXPECT_EQ(F.Id(), C.HomeId) << C.Name;
    F.Key(VK_END);
    EXPECT_EQ(F.Grid->GetSelectedIndex(), C.EndColumn < 0 ? Before : C.EndColumn) << C.Name;
    EXPECT_EQ(F.Id(), C.EndId) << C.Name;
  }
}

// Left goes from column 1 to 2, the next one in column order; two steps Right then lead back to 0.
TEST(DBGridKvKeyboard, RightToLeftLeftMovesToTheNextColumn) {
  TKeyFixture F;
  F.Grid->SetBiDiMode(bdRightToLeft);
  F.Grid->SetSelectedIndex(1);
  F.Key(VK_LEFT);
  EXPECT_EQ(F.Grid->GetSelectedIndex(), 2);
  F.Key(VK_RIGHT);
  F.Key(VK_RIGHT);
  EXPECT_EQ(F.Grid->GetSelectedIndex(), 0);
}

namespace {

// A table stand-in that records what it is asked to fetch.
class TFetchingTable : public axisgridtest::TFakeMemTableDataSet {
 public:
  using TFakeMemTableDataSet::TFakeMemTableDataSet;
  // Returning 0 tells the grid that nothing more came, so the table keeps its 40 records and the
  // request itself is what the test sees.
  Integer FetchRecords(Integer Count) override {
    Fetched.push_back(Count);
    return 0;
  }
  std::vector<Integer> Fetched;
};

}  // namespace

TEST(DBGridKvKeyboard, PageDownNearTheEndOfTheFetchedRecordsFetchesFirst) {
  TDBGridKvFixture F(false);
  auto* Table = new TFetchingTable(F.Form.Form);
  AddTestFields(Table);
  Table->Open();
  for (Integer Id = 1; Id <= 40; ++Id) Table->AppendRecord({Id, L"R", 1.0, EncodeDate(2024, 1, 1)});
  Table->First();
  auto* Source = new TDataSource(F.Form.Form);
  Source->SetDataSet(Table);
  F.Grid->SetDataSource(Source);
  ASSERT_NE(F.Grid->IntMemTable(), nullptr);
  const Integer Page = F.Grid->VisibleDataRowCount();
  ASSERT_GT(Page, 2);
  PostKey(F.Grid->GetHandle(), VK_NEXT);
  EXPECT_EQ(Table->Fetched, std::vector<Integer>{});  // far from the end
  // Ctrl+End and Up leave the current record at 39, and the top row is then set so that the last
  // page is on view. Another page down would pass record 40, which is when the grid must ask for
  // more.
  PostKey(F.Grid->GetHandle(), VK_END, false, true);
  PostKey(F.Grid->GetHandle(), VK_UP);
  F.Grid->SetTopRow(F.Grid->GetRowCount() - Page);
  PostKey(F.Grid->GetHandle(), VK_NEXT);
  // One request in total, so neither the first Page Down nor Ctrl+End nor Up asked for records.
  ASSERT_EQ(Table->Fetched.size(), 1u);
  EXPECT_GT(Table->Fetched[0], 0);
  // As the fetch brought nothing, the move ends on the last record there is.
  EXPECT_TRUE(Table->GetEof() || Table->FieldByName(L"ID")->GetAsInteger() == 40);
}

// ---- Tab, append and Escape ------------------------------------------------------------------------------

TEST(DBGridKvKeyboard, TabPastTheLastColumnAppendsOnlyWhereAllowed) {
  struct TCase {
    const char* Name;
    bool Editing, Append, ReadOnly;
    bool Appends;
    Integer ColumnAfter;  // a read-only grid has no tab columns
  };
  // Each case but the first takes away one condition for appending. Tab still wraps from column 3
  // to column 0 in a grid that may not append, but a read-only grid stays on column 3.
  const TCase Cases[] = {
      {"allowed", true, true, false, true, 0},
      {"no editing", false, true, false, false, 0},
      {"no append", true, false, false, false, 0},
      {"read-only grid", true, true, true, false, 3},
  };
  for (const TCase& C : Cases) {
    TKeyFixture F(3);
    TDBGridOptions O = F.Grid->GetOptions();
    C.Editing ? O << dgEditing : O >> dgEditing;
    F.Grid->SetOptions(O);
    TDBGridKvAllowedOperations Ops{alopInsertKv, alopUpdateKv, alopDeleteKv};
    if (C.Append) Ops << alopAppendKv;
    F.Grid->SetAllowedOperations(Ops);
    F.Grid->SetReadOnly(C.ReadOnly);
    // The last record and the last column: the one cell from which Tab can append.
    F.Go(3);
    F.Grid->SetSelectedIndex(3);
    F.Key(VK_TAB);
    EXPECT_EQ(F.DS->GetState() == dsInsert, C.Appends) << C.Name;
    EXPECT_EQ(F.Grid->GetSelectedIndex(), C.ColumnAfter) << C.Name;
    if (!C.Appends) continue;
    // An untouched new record stays; Tab only walks its columns.
    F.Grid->SetSelectedIndex(3);
    F.Key(VK_TAB);
    EXPECT_EQ(F.DS->GetState(), dsInsert) << C.Name;
    // The count is still 3, so the second Tab neither stored the new record nor started another
    // one.
    EXPECT_EQ(F.DS->GetRecordCount(), 3) << C.Name;
    EXPECT_EQ(F.Grid->GetSelectedIndex(), 0) << C.Name;
  }
}

// Shift+Tab on column 0 of record 5 goes to record 4 but not to its last column. The following Tab
// then steps to column 1 within record 4.
TEST(DBGridKvKeyboard, ShiftTabOnTheFirstColumnMovesUpAndKeepsTheColumn) {
  TKeyFixture F;
  F.Go(5);
  F.Grid->SetSelectedIndex(0);
  F.Key(VK_TAB, true);
  EXPECT_EQ(F.Id(), 4);
  EXPECT_EQ(F.Grid->GetSelectedIndex(), 0);
  F.Key(VK_TAB);
  EXPECT_EQ(F.Id(), 4);
  EXPECT_EQ(F.Grid->GetSelectedIndex(), 1);
}

TEST(DBGridKvKeyboard, EscapeCancelsTheSizingOfAColumn) {
  TKeyFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgColumnResize);
  F.Form->Show();
  TRect R = F.Grid->CellRect(F.Grid->DataColToGridCol(1), 0, false);
  // Kept before the drag, to compare with after Escape.
  const Integer Width = F.Grid->GetColWidths(F.Grid->DataColToGridCol(1));
  // One pixel inside the right edge of the title cell is close enough to catch the column's
  // border. The state check below makes sure sizing has begun, without which Escape would have
  // nothing to cancel.
  gridinputtest::PostMouse(F.Wnd(), WM_LBUTTONDOWN, R.Right - 1, R.Top + 3, MK_LBUTTON);
  ASSERT_NE(F.Grid->GetGridState(), gsNormalKv);
  gridinputtest::PostMouse(F.Wnd(), WM_MOUSEMOVE, R.Right + 30, R.Top + 3, MK_LBUTTON);
  F.Key(VK_ESCAPE);
  EXPECT_EQ(F.Grid->GetGridState(), gsNormalKv);
  // The button is released after Escape, at the dragged position. This late release must not apply
  // the new width.
  gridinputtest::PostMouse(F.Wnd(), WM_LBUTTONUP, R.Right + 30, R.Top + 3);
  EXPECT_EQ(F.Grid->GetColWidths(F.Grid->DataColToGridCol(1)), Width);
}

// ---- In-place search -------------------------------------------------------------------------------------

TEST(DBGridKvKeyboard, CtrlFStartsInPlaceSearchThenOpensTheFindDialog) {
  TFindDialogRecorder Recorder;
  TKeyFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghIncSearch << dghDialogFind);
  F.Key('F', false, true);
  EXPECT_TRUE(F.Grid->GetInplaceSearching());
  EXPECT_FALSE(F.Grid->GetInplaceSearchTimer()->GetEnabled());  // no time-out
  EXPECT_TRUE(Recorder.Texts.empty());
  F.Key('F', false, true);
  EXPECT_FALSE(F.Grid->GetInplaceSearching());
  EXPECT_EQ(Recorder.Texts.size(), 1u);
}

TEST(DBGridKvKeyboard, TypingInAReadOnlyColumnSearchesAndControlCharactersNever) {
  struct TCase {
    wchar_t Ch;
    bool Searches;
  };
  for (const TCase& C : {TCase{L'A', true}, TCase{L'\x01', false}, TCase{L'\x1b', false}}) {
    TKeyFixture F;
    // Editing is switched on, so it is the read-only column that keeps the character from opening
    // the editor and sends it to the search.
    F.Grid->SetOptions(F.Grid->GetOptions() << dgEditing);
    F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghIncSearch);
    F.Grid->SetSelectedIndex(1);
    F.Column(1)->SetReadOnly(true);
    PostChar(F.Wnd(), C.Ch);
    EXPECT_EQ(F.Grid->GetInplaceSearching(), C.Searches) << int(C.Ch);
    EXPECT_FALSE(F.Grid->GetEditorMode()) << int(C.Ch);
    if (C.Searches) {
      EXPECT_TRUE(F.Grid->GetInplaceSearchTimer()->GetEnabled());
      // A search begun by typing gets a time-out of 1500.
      EXPECT_EQ(F.Grid->GetInplaceSearchTimer()->GetInterval(), 1500u);
      EXPECT_EQ(F.Grid->GetInplaceSearchText(), L"A");  // "Armut"
    }
  }
}

// The smiley is one character made of two UTF-16 units. Removing a single unit would leave half a
// character in the search text, so one Backspace has to take both.
TEST(DBGridKvKeyboard, BackspaceRemovesASurrogatePairWhole) {
  TKeyFixture F(3);
  const String Smile = L"\xD83D\xDE00";
  F.DS->AppendRecord({4, Smile + L"ok", 1.0, EncodeDate(2024, 1, 1)});
  F.DS->First();
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghIncSearch);
  F.Grid->SetSelectedIndex(1);
  // Read-only, so that the typed characters go to the search.
  F.Column(1)->SetReadOnly(true);
  // The two units arrive as separate messages. They are posted together before the pump, and the
  // text is checked once both are in.
  PostMessageW(F.Wnd(), WM_CHAR, Smile[0], 1);
  PostMessageW(F.Wnd(), WM_CHAR, Smile[1], 1);
  ctltest::Pump();
  ASSERT_EQ(F.Grid->GetInplaceSearchText(), Smile);
  EXPECT_EQ(F.Id(), 4);
  PostChar(F.Wnd(), L'o');
  EXPECT_EQ(F.Grid->GetInplaceSearchText(), Smile + L"o");
  F.Key(VK_BACK);
  EXPECT_EQ(F.Grid->GetInplaceSearchText(), Smile);
  F.Key(VK_BACK);
  EXPECT_EQ(F.Grid->GetInplaceSearchText(), L"");
  // Emptying the text with Backspace does not end the search; Escape does.
  EXPECT_TRUE(F.Grid->GetInplaceSearching());
  F.Key(VK_ESCAPE);
  EXPECT_FALSE(F.Grid->GetInplaceSearching());
}

// Runs under the Turkish user too, whose decimal separator is ','.
TEST(DBGridKvKeyboardText, TheDecimalKeyTypesTheLocaleSeparatorIntoANumber) {
  struct TCase {
    Integer Column;  // NAME, PRICE
    wchar_t Typed;
  };
  // In the text column '.' stays '.'. In the number column it becomes the locale's separator, so
  // under Turkish settings the same key gives ','.
  for (const TCase& C : {TCase{1, L'.'}, TCase{2, FormatSettings.DecimalSeparator}}) {
    TKeyFixture F(3);
    F.Grid->SetOptions(F.Grid->GetOptions() << dgEditing);
    F.Form->Show();
    F.Grid->SetSelectedIndex(C.Column);
    PostChar(F.Wnd(), L'.');
    // The editor opens and takes its text while messages are handled, hence the wait. Its result
    // is not used: the assertions below report a wait that ran out.
    ctltest::PumpUntil([&] { return F.Grid->GetInplaceEditor() && F.Grid->GetInplaceEditor()->GetText() == String(1, C.Typed); }, 1000);
    ASSERT_NE(F.Grid->GetInplaceEditor(), nullptr);
    EXPECT_EQ(F.Grid->GetInplaceEditor()->GetText(), String(1, C.Typed)) << C.Column;
  }
}

// ---- Check-box cells -------------------------------------------------------------------------------------

namespace {

// The grid over one record whose DONE is a check box.
struct TCheckFixture {
  // Members are built in the order declared, so Unit and Form must stand before the pointers: the
  // dataset, source and grid are created with the form as their owner.
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* DS;
  TDataSource* Source;
  TTestDBGridKv* Grid;
  TCheckFixture() : DS(new TArrayDataSet(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TTestDBGridKv(Form.Form)) {
    DS->GetFieldDefs()->Add(L"ID", ftInteger);
    DS->GetFieldDefs()->Add(L"DONE", ftBoolean);
    DS->Open();
    DS->AppendRecord({1, false});
    DS->First();
    Source->SetDataSet(DS);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->SetOptions(Grid->GetOptions() << dgEditing);
    Grid->SetSelectedIndex(1);
  }
  // Returned as a Variant so that an emptied field can be told from one holding false.
  Variant Done() { return DS->FieldByName(L"DONE")->GetValue(); }
};

}  // namespace

TEST(DBGridKvKeyboard, BlankStepsACheckBoxAndDeleteEmptiesIt) {
  TCheckFixture C;
  // No column was set up by hand: the Boolean field alone must lead to a check box.
  ASSERT_EQ(C.Grid->GetColumns()->GetColumn(1)->GetBarType(), ctCheckboxes);
  PostChar(C.Grid->GetHandle(), L' ');
  EXPECT_EQ(C.Done(), Variant(true));
  // The held Shift is simulated and must be released afterwards, or the Delete below would arrive
  // as Shift+Delete.
  gridinputtest::SetShiftKeys(true, false);
  PostChar(C.Grid->GetHandle(), L' ');
  gridinputtest::SetShiftKeys(false, false);
  EXPECT_EQ(C.Done(), Variant(false));
  PostKey(C.Grid->GetHandle(), VK_DELETE);
  // Delete clears the field to no value, not to false. Null and empty are both accepted.
  EXPECT_TRUE(VarIsNull(C.Done()) || VarIsEmpty(C.Done()));
  EXPECT_FALSE(C.Grid->GetEditorMode());
}

// A required field may not be left without a value, so the same key that empties the box above
// keeps it at false here.
TEST(DBGridKvKeyboard, DeleteLeavesARequiredCheckBox) {
  TCheckFixture C;
  C.DS->FieldByName(L"DONE")->SetRequired(true);
  PostKey(C.Grid->GetHandle(), VK_DELETE);
  EXPECT_EQ(C.Done(), Variant(false));
}

// ---- Deleting records ------------------------------------------------------------------------------------

namespace {

// Answers the next message dialog with OK or Cancel, keeping its text.
struct TConfirmAnswer {
  // Declared before Driver, so the text is ready before the driver gets the function that fills
  // it.
  String Text;
  dlgtest::TDialogDriver Driver;
  explicit TConfirmAnswer(bool Ok)
      : Driver({[this, Ok] {
          TCustomForm* F = Screen->GetActiveForm();
          // False means the dialog is not ready. The answer waits for a visible active form with a
          // Message component and for a focused window to receive the key.
          if (!F || !F->GetVisible() || !F->FindComponent(L"Message") || !GetFocus()) return false;
          if (auto* L = dynamic_cast<TLabel*>(F->FindComponent(L"Message"))) Text = L->GetCaption();
          gridinputtest::SetShiftKeys(false, false);  // Ctrl+Delete brought the dialog up
          // Return accepts the dialog, Escape cancels it.
          dlgtest::PostKey(GetFocus(), Ok ? VK_RETURN : VK_ESCAPE);
          return true;
        }}) {}
};

}  // namespace

TEST(DBGridKvKeyboard, CtrlDeleteAsksFirstAndCancelDeletesNothing) {
  struct TCase {
    std::vector<Integer> Marked;
    const wchar_t* Question;
    bool Ok;
    Integer CountAfter;
  };
  // With one or no marked record the question is in the singular, with two it speaks of all
  // selected ones. Cancel keeps 6 records. OK removes both marked ones, leaving 4, or just the
  // current record when none is marked, leaving 5.
  const TCase Cases[] = {
      {{4}, L"Delete record?", false, 6},
      {{2, 4}, L"Delete all selected records?", false, 6},
      {{2, 4}, L"Delete all selected records?", true, 4},
      {{}, L"Delete record?", true, 5},
  };
  for (const TCase& C : Cases) {
    TKeyFixture F(6);
    F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect << dgRowSelect << dgConfirmDelete);
    for (Integer Id : C.Marked) {
      F.Go(Id);
      F.Rows()->SetCurrentRowSelected(true);
    }
    // Moves back to record 4 after the marking, so the cases share the same current record.
    F.Go(4);
    {
      // The driver must be waiting before the key is sent, because the dialog holds up the key's
      // handling until it is answered.
      TConfirmAnswer Answer(C.Ok);
      F.Key(VK_DELETE, false, true);
      // Fails if no dialog came up, so a deletion without a question is noticed.
      EXPECT_TRUE(Answer.Driver.Finished());
      EXPECT_EQ(Answer.Text, C.Question);
    }
    EXPECT_EQ(F.DS->GetRecordCount(), C.CountAfter) << C.Question << C.Ok;
  }
}
