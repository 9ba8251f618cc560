// The navigator under the data grid's horizontal scroll bar, under Wine's null driver over an
// in-memory table: the resource module's pictures and copy menu, the buttons' states, actions and
// repeat, the record count, the layout right to left, the scroll-bar box heights, the search panel
// moving into the navigator and back, and the sums of the selected cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "framework/Clipbrd.h"
#include "framework/ExtCtrls.h"
#include "framework/FMTBcd.h"
#include "framework/ImgList.h"
#include "framework/graphics/Bitmap.h"
#include "framework/Menus.h"
#include "framework/WinApi.h"
#include "framework/db/DBConsts.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ScrollBars.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"
#include "kvlib/foundation/KvLibImageListRes.h"
#include "kvlib/foundation/KvLibImageReses.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "tests/kvlib/gridextras/DBGridKvImpExpTestUtil.h"

using impexptest::TAnswers;
using impexptest::TFieldSpec;
using impexptest::TFormatScope;
using impexptest::TImpExpFixture;

namespace {

// A grid over a table of the fields, one column per field, showing the navigator.
struct TNavGrid : TImpExpFixture {
  // Shows the navigator and allows all four operations, so a test that needs fewer narrows the set
  // itself. The rest of the setup (form, grid, table, source) comes from the base fixture and
  // exists before this body runs.
  TNavGrid(std::initializer_list<TFieldSpec> Fields, std::initializer_list<const wchar_t*> ColumnFields)
      : TImpExpFixture(Fields, ColumnFields) {
    Grid->GetHorzScrollBar()->GetExtraPanel()->SetVisible(true);
    Grid->SetAllowedOperations({alopInsertKv, alopUpdateKv, alopDeleteKv, alopAppendKv});
  }
  // The cast yields null when the horizontal bar's panel control is of another class. Nav() and
  // Button() use the result unchecked, so a test that doubts it must assert Panel() first.
  TDBGridKvScrollBarPanelControl* Panel() const {
    return dynamic_cast<TDBGridKvScrollBarPanelControl*>(Grid->GetHorzScrollBarPanelControl());
  }
  TDBGridKvNavigatorPanel* Nav() const { return Panel()->GetExtraPanel(); }
  TNavButtonKv* Button(TNavigateBtnKv B) const { return Nav()->GetNavButton(B); }
  // The buttons enabled, in button order.
  String Enabled() const {
    // Indexed by the button's enumerator, so the names must stand in enum order: nbFirstKv is 0
    // and nbLastKv is 3. A new or moved button needs its name at the same index, or the expected
    // strings of the tests shift.
    static const wchar_t* Names[] = {L"first", L"prior", L"next", L"last", L"insert",
                                     L"delete", L"edit", L"post", L"cancel", L"refresh"};
    String R;
    // Hidden buttons are listed as well, since the enabled state alone counts. On the first of
    // three records with all operations allowed the result is "next last insert delete edit
    // refresh"; with nothing enabled it is the empty string.
    for (Integer I = nbFirstKv; I <= nbRefreshKv; ++I)
      if (Button(TNavigateBtnKv(I))->GetEnabled()) R += (R.empty() ? L"" : L" ") + String(Names[I]);
    return R;
  }
  // A left press on the button's middle, through the navigator's window.
  void Press(TNavigateBtnKv B) {
    TNavButtonKv* Btn = Button(B);
    // The button's position is relative to the navigator, whose window gets the message, so no
    // conversion is needed. A button at left 32 and 16 wide is pressed at x = 32 + 8 = 40.
    const LPARAM At = MAKELPARAM(Btn->GetLeft() + Btn->GetWidth() / 2, Btn->GetTop() + Btn->GetHeight() / 2);
    SendMessageW(Nav()->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, At);
  }
  // Ends a press begun by Press(). The point is worked out again from the button's present place,
  // and the key state is 0 because the left button is no longer down at that moment.
  void Release(TNavigateBtnKv B) {
    TNavButtonKv* Btn = Button(B);
    const LPARAM At = MAKELPARAM(Btn->GetLeft() + Btn->GetWidth() / 2, Btn->GetTop() + Btn->GetHeight() / 2);
    SendMessageW(Nav()->GetHandle(), WM_LBUTTONUP, 0, At);
  }
  Integer Id() { return Table->FieldByName(L"ID")->GetAsInteger(); }
};

// ID 1..Records, A = ID * 10.
struct TNumbered : TNavGrid {
  // The records are appended in ID order, so ID equals the record number as long as no sort,
  // insert or delete intervenes. First() is needed because appending leaves the cursor on the last
  // record added. With 0 records the table stays open and empty.
  explicit TNumbered(Integer Records) : TNavGrid({{L"ID", ftInteger}, {L"A", ftInteger}}, {L"ID", L"A"}) {
    for (Integer I = 1; I <= Records; ++I) Table->AppendRecord({I, I * 10});
    Table->First();
  }
};

// The repeat timer of a pressed button, fired once as the system would.
bool Tick(TNavButtonKv* B) {
  // Looks for an enabled timer among the components the button owns and calls its handler
  // directly, so no test waits or pumps messages. False means that nothing would repeat: either
  // there is no timer or it is switched off.
  for (Integer I = 0; I < B->GetComponentCount(); ++I)
    if (auto* T = dynamic_cast<TTimer*>(B->GetComponents(I)); T && T->GetEnabled()) {
      T->GetOnTimer()(T);
      return true;
    }
  return false;
}

}  // namespace

// ---- The resource module ---------------------------------------------------------------------------

TEST(DBGridKvRes, ListsHoldTheFamilysPicturesAndTheGridsOwn) {
  // The first local of the test, so it is destroyed after everything declared below it. The tests
  // that build no grid fixture need it to have the grid unit running before they ask for the
  // resource module.
  dbgridtest::TDBGridKvUnit Unit;
  TDBGridKvRes* Res = DBGridKvRes();
  ASSERT_NE(Res, nullptr);
  EXPECT_EQ(DBGridKvRes(), Res) << "one module";
  // The lists share one count, so a picture index valid in one is valid in all six, and code may
  // swap the themed list for the bitmap one without changing indices.
  struct {
    TImageList* List;
    Integer Size;
  } const Lists[] = {{Res->IMList10, 10},   {Res->IMList10D, 10},   {Res->IMList12, 12},
                     {Res->IMList12_D, 12}, {Res->IMList10Bmp, 10}, {Res->IMList10DBmp, 10}};
  for (const auto& L : Lists) {
    ASSERT_NE(L.List, nullptr);
    EXPECT_EQ(L.List->GetWidth(), L.Size);
    EXPECT_EQ(L.List->GetHeight(), L.Size);
    EXPECT_EQ(L.List->GetCount(), DBGridKvResImageCount);
  }
  // The expected list is chosen by the same theme check at run time, so the test holds with themes
  // on or off.
  EXPECT_EQ(Res->GetIMList10(), ThemesEnabledKv() ? Res->IMList10 : Res->IMList10Bmp);
  EXPECT_EQ(Res->GetIMList10Disabled(), ThemesEnabledKv() ? Res->IMList10D : Res->IMList10DBmp);
  // The grid reads the same lists through its seam.
  ASSERT_NE(DBGridKvGetIMList10Proc, nullptr);
  EXPECT_EQ(DBGridKvGetIMList10Proc(), Res->GetIMList10());
  EXPECT_EQ(DBGridKvGetIMList10DisabledProc(), Res->GetIMList10Disabled());
  EXPECT_EQ(Res->Copy1->GetCaption(), L"Copy");
  EXPECT_EQ(Res->Copy1->GetParent(), Res->PopupMenu1->GetItems());
}

TEST(DBGridKvRes, PicturesAreDrawnNotEmpty) {
  dbgridtest::TDBGridKvUnit Unit;
  // Each picture of the themed list has opaque pixels: 10 is the search box's cross, 17 the
  // active-filter mark; 15 and 16 are the light insert and edit marks.
  TImageList* List = DBGridKvRes()->IMList10;
  for (Integer I = 0; I < DBGridKvResImageCount; ++I) {
    // The returned graphic belongs to the caller, and the unique_ptr frees it after each picture.
    // The static_cast below relies on that graphic being a bitmap.
    std::unique_ptr<TGraphic> G(TKvLibImageListDataMod::GetImageFromImageList(List, I));
    Integer Opaque = 0;
    // The top byte of a 32-bit pixel is its alpha. 0xFF102030 gives 255 and counts as opaque,
    // 0x40102030 gives 64 and does not. A picture needs at least five such pixels to pass.
    for (Cardinal P : static_cast<TBitmap*>(G.get())->GetPixelsBGRA()) Opaque += (P >> 24) > 128;
    EXPECT_GT(Opaque, 4) << "picture " << I;
  }
}

TEST(DBGridKvRes, CopyPutsTheItemsHintOnTheClipboard) {
  dbgridtest::TDBGridKvUnit Unit;
  TDBGridKvRes* Res = DBGridKvRes();
  // The menu item's hint carries the text to copy, so whoever opens the menu sets the hint first.
  // Click() runs the item's action without the menu being shown.
  Res->Copy1->SetHint(L"1,5");
  Res->Copy1->Click();
  EXPECT_EQ(Clipboard()->GetAsText(), L"1,5");
}

// ---- Buttons -----------------------------------------------------------------------------------------

TEST(DBGridKvNavigator, BuiltUnderTheHorizontalBarOnly) {
  TNumbered F(3);
  ASSERT_NE(F.Panel(), nullptr);
  EXPECT_TRUE(F.Nav()->GetVisible());
  // The vertical bar gets the same class of panel control, with a navigator in it too. What
  // differs is that this navigator stays hidden, even though the fixture has shown the horizontal
  // one.
  auto* Vert = dynamic_cast<TDBGridKvScrollBarPanelControl*>(F.Grid->GetVertScrollBarPanelControl());
  ASSERT_NE(Vert, nullptr);
  EXPECT_FALSE(Vert->GetExtraPanel()->GetVisible());
  EXPECT_EQ(F.Nav()->GetDataSource(), F.Source);
  EXPECT_TRUE(F.Nav()->GetFlat());
  // The navigator stands before the bar, as high as the panel; its buttons are square.
  TControl* Bar = F.Panel()->GetScrollBar();
  EXPECT_EQ(F.Nav()->GetLeft(), 0);
  EXPECT_EQ(Bar->GetLeft(), F.Nav()->GetWidth());
  EXPECT_EQ(F.Nav()->GetHeight(), F.Panel()->GetHeight());
  // One pixel of the navigator's height is left out of the button: a navigator 17 high has buttons
  // 16 by 16. Width and height are both checked against the same value, which makes them square.
  EXPECT_EQ(F.Button(nbFirstKv)->GetWidth(), F.Nav()->GetHeight() - 1);
  EXPECT_EQ(F.Button(nbFirstKv)->GetHeight(), F.Nav()->GetHeight() - 1);
  EXPECT_LE(F.Nav()->GetWidth(), F.Panel()->MaxSizeForExtraPanel());
  // Off again: no navigator, the bar over the whole panel.
  F.Grid->GetHorzScrollBar()->GetExtraPanel()->SetVisible(false);
  EXPECT_FALSE(F.Nav()->GetVisible());
}

TEST(DBGridKvNavigator, OnlyTheButtonsShowWithoutDividers) {
  TNumbered F(3);
  F.Grid->GetHorzScrollBar()->GetExtraPanel()->SetVisibleItems({gsbiNavigator});
  EXPECT_EQ(F.Nav()->GetVisibleItems(), TGridSBItemsKv{gsbiNavigator});
  for (Integer I = nbFirstKv; I <= nbRefreshKv; ++I) EXPECT_TRUE(F.Button(TNavigateBtnKv(I))->GetVisible()) << I;
  EXPECT_FALSE(F.Nav()->GetRecordsInfoPanel()->GetVisible());
  EXPECT_FALSE(F.Nav()->GetNavButtonsDivider()->GetVisible());
  EXPECT_FALSE(F.Nav()->GetSelectionInfoDivider()->GetVisible());
  EXPECT_FALSE(F.Nav()->GetSelectionInfoPanel()->GetVisible());
  // The first button starts at the left edge.
  EXPECT_EQ(F.Button(nbFirstKv)->GetLeft(), 0);
  // Buttons left out of NavigatorButtons hide.
  F.Grid->GetHorzScrollBar()->GetExtraPanel()->SetNavigatorButtons({nbFirstKv, nbLastKv});
  EXPECT_FALSE(F.Button(nbNextKv)->GetVisible());
  EXPECT_TRUE(F.Button(nbLastKv)->GetVisible());
  // Hidden buttons take up no room: with first and last alone left, last starts exactly where
  // first ends.
  EXPECT_EQ(F.Button(nbLastKv)->GetLeft(), F.Button(nbFirstKv)->GetWidth());
}

TEST(DBGridKvNavigator, ButtonStates) {
  // Each case gives the record count, the allowed operations, an optional step that changes the
  // state, and the buttons then expected. In an empty table edit needs a way to add a record:
  // update with append gives "insert edit refresh", while update and delete without insert or
  // append leave refresh alone.
  struct {
    const char* What;
    Integer Records;
    TDBGridKvAllowedOperations Ops;
    std::function<void(TNavGrid&)> Setup;
    const wchar_t* Enabled;
  } const Cases[] = {
      {"empty", 0, {alopInsertKv, alopUpdateKv, alopDeleteKv, alopAppendKv}, nullptr, L"insert edit refresh"},
      {"empty, no insert", 0, {alopUpdateKv, alopDeleteKv}, nullptr, L"refresh"},
      {"empty, append only", 0, {alopAppendKv, alopUpdateKv}, nullptr, L"insert edit refresh"},
      {"at the first", 3, {alopInsertKv, alopUpdateKv, alopDeleteKv}, nullptr, L"next last insert delete edit refresh"},
      {"at the last", 3, {alopUpdateKv}, [](TNavGrid& F) { F.Table->Last(); }, L"first prior edit refresh"},
      {"editing", 3, {alopUpdateKv, alopInsertKv}, [](TNavGrid& F) { F.Table->Edit(); },
       L"next last insert post cancel refresh"},
      {"read only", 3, {alopInsertKv, alopUpdateKv, alopDeleteKv}, [](TNavGrid& F) {
         F.Grid->SetReadOnly(true);
         F.Nav()->DataChanged();
       },
       L"next last refresh"},
      {"closed", 3, {alopInsertKv}, [](TNavGrid& F) { F.Table->Close(); }, L""},
      {"disabled", 3, {alopInsertKv}, [](TNavGrid& F) { F.Nav()->SetEnabled(false); }, L""},
  };
  for (const auto& C : Cases) {
    TNumbered F(C.Records);
    F.Grid->SetAllowedOperations(C.Ops);
    // The allowed operations are applied before Setup runs. Afterwards the buttons must follow by
    // themselves when the table moves, edits or closes; the read-only case calls DataChanged in
    // its own Setup.
    F.Nav()->DataChanged();
    if (C.Setup) C.Setup(F);
    EXPECT_EQ(F.Enabled(), C.Enabled) << C.What;
  }
}

// The buttons' states follow the dataset at once; they are shown (and their part of the navigator
// repainted) once the notices are through, so an edit posted before that repaints nothing of the
// navigator, and an edit left open repaints the buttons it changed and no other.
TEST(DBGridKvNavigator, ButtonsFollowAnEditAtOnceAndRepaintOnlyWhatChanged) {
  TNumbered F(3);
  F.Grid->SetAllowedOperations({alopInsertKv, alopUpdateKv, alopDeleteKv});
  ctltest::ShowSettled(F.Form.Form);
  // Record 2 of 3 has neighbours on both sides, so all four moves are enabled. From there an edit
  // changes edit, post and cancel and leaves the others as they were.
  F.Table->SetRecNo(2);
  const HWND Nav = F.Nav()->GetHandle();
  // The navigator's own queued work, without the paints a full pump would make.
  auto Settle = [Nav] {
    // The filter takes WM_USER for the navigator's window and leaves paint messages waiting, so
    // the update region can still be examined afterwards. The loop goes on until none is left, as
    // a dispatched message may post another.
    MSG M;
    while (PeekMessageW(&M, Nav, WM_USER, WM_USER, PM_REMOVE)) DispatchMessageW(&M);
  };
  Settle();
  // No invalidate flag is given, so this just paints what is already pending. The assertion after
  // it makes sure the update region starts empty; otherwise a later check could see old damage.
  RedrawWindow(Nav, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  ASSERT_FALSE(GetUpdateRect(Nav, nullptr, FALSE));
  const String Browsing = L"first prior next last insert delete edit refresh";
  ASSERT_EQ(F.Enabled(), Browsing);
  // True when every button was last drawn in its present state, which is a separate matter from
  // GetEnabled(): the real state may already have changed while the picture still waits.
  auto Shown = [&] {
    for (Integer I = nbFirstKv; I <= nbRefreshKv; ++I)
      if (!F.Button(TNavigateBtnKv(I))->EnabledShown()) return false;
    return true;
  };
  auto Repaints = [&](TNavigateBtnKv B) {
    TNavButtonKv* Btn = F.Button(B);
    // The rectangle is one pixel smaller on each side because RectInRegion is true for any
    // overlap; damage that merely touches a shared edge must not count. A button at left 16 and 16
    // wide is tested from 17 to 31.
    const RECT R{Btn->GetLeft() + 1, Btn->GetTop() + 1, Btn->GetLeft() + Btn->GetWidth() - 1,
                 Btn->GetTop() + Btn->GetHeight() - 1};
    // GetUpdateRgn fills a region that must already exist, hence the empty one made first. It is
    // the caller's to delete. Passing FALSE for the erase flag keeps the query from sending an
    // erase message.
    HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(Nav, Rgn, FALSE);
    const bool In = RectInRegion(Rgn, &R) != FALSE;
    DeleteObject(Rgn);
    return In;
  };
  // Edited and posted before the navigator settles: nothing to repaint.
  F.Table->Edit();
  // Read before Settle(), so it proves that the enabled states change with the dataset and do not
  // wait for the queued work.
  EXPECT_EQ(F.Enabled(), L"first prior next last insert delete post cancel refresh");
  F.Table->FieldByName(L"A")->SetAsInteger(5);
  F.Table->Post();
  EXPECT_EQ(F.Enabled(), Browsing);
  Settle();
  EXPECT_TRUE(Shown());
  EXPECT_FALSE(GetUpdateRect(Nav, nullptr, FALSE));
  // Left editing: the buttons that changed repaint, the others do not.
  F.Table->Edit();
  Settle();
  EXPECT_TRUE(Shown());
  for (TNavigateBtnKv B : {nbEditKv, nbPostKv, nbCancelKv}) EXPECT_TRUE(Repaints(B)) << Integer(B);
  for (TNavigateBtnKv B : {nbFirstKv, nbNextKv, nbDeleteKv, nbRefreshKv}) EXPECT_FALSE(Repaints(B)) << Integer(B);
  // A paint that comes first draws the states as they are.
  F.Table->Cancel();
  EXPECT_EQ(F.Enabled(), Browsing);
  // Post was last shown enabled and is disabled again by the cancel. The damage from the edit has
  // not been painted yet, so UpdateWindow sends a paint at once, without the queued WM_USER being
  // handled first.
  EXPECT_FALSE(F.Button(nbPostKv)->EnabledShown());
  UpdateWindow(Nav);
  EXPECT_TRUE(Shown());
}

// The record-count box is measured again when its text or the grid's font changes.
TEST(DBGridKvNavigator, RecordCountWidthFollowsItsTextAndFont) {
  TNumbered F(9);
  // The box is never narrower than the indicator column. Without that column this lower limit
  // cannot hide the difference between a one-digit count and a five-digit one.
  F.Grid->SetOptions(F.Grid->GetOptions() >> dgIndicator);
  F.Nav()->UpdateInfoPanels();
  const Integer Nine = F.Nav()->GetRecordsInfoPanel()->GetWidth();
  ASSERT_GT(Nine, 0);
  // Keeps the 9991 appends from notifying the grid one by one. The count goes from 9 to 10000, so
  // the text grows from one digit to five.
  F.Table->DisableControls();
  for (Integer I = 10; I <= 10000; ++I) F.Table->AppendRecord({I, I});
  F.Table->EnableControls();
  F.Nav()->UpdateInfoPanels();
  const Integer Thousands = F.Nav()->GetRecordsInfoPanel()->GetWidth();
  EXPECT_GT(Thousands, Nine);
  F.Grid->GetFont()->SetSize(F.Grid->GetFont()->GetSize() * 2);
  F.Nav()->UpdateInfoPanels();
  EXPECT_GT(F.Nav()->GetRecordsInfoPanel()->GetWidth(), Thousands);
}

TEST(DBGridKvNavigator, AGroupRowAllowsNoDeleteEditOrInsert) {
  TNavGrid F({{L"KEY", ftWideString, 10}, {L"N", ftInteger}}, {L"KEY", L"N"});
  // Grouping by KEY gives two groups, "a" with two records and "b" with one. The tree's first item
  // is thus group "a", and its own first item is a data record.
  for (const wchar_t* Key : {L"a", L"a", L"b"}) F.Table->AppendRecord({String(Key), 1});
  F.Table->First();
  auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(F.Grid->GetDataGrouping()->GetGroupLevels()->Add());
  Level->SetColumn(F.Grid->FindFieldColumn(L"KEY"));
  F.Grid->GetDataGrouping()->SetActive(true);
  ASSERT_TRUE(F.Grid->GetDataGrouping()->IsGroupingWorks());
  TGroupDataTreeNodeKv* Group = F.Grid->GetDataGrouping()->GetGroupDataTree()->GetRoot()->GetDataItem(0);
  ASSERT_EQ(Group->GetNodeType(), dntDataGroupKv);
  // The accessor returns a reference, so the current node is replaced directly and the dataset's
  // cursor stays on the first record. Nothing announces the change, which is why DataChanged() is
  // called by hand after it.
  F.Grid->CurGroupDataNode() = Group;
  F.Nav()->DataChanged();
  EXPECT_EQ(F.Enabled(), L"next last refresh");
  F.Grid->CurGroupDataNode() = Group->GetDataItem(0);
  ASSERT_EQ(Group->GetDataItem(0)->GetNodeType(), dntDataSetRecordKv);
  F.Nav()->DataChanged();
  EXPECT_EQ(F.Enabled(), L"next last insert delete edit refresh");
}

TEST(DBGridKvNavigator, HoldingNextRepeatsAndFirstDoesNot) {
  TNumbered F(10);
  EXPECT_TRUE(F.Button(nbNextKv)->GetNavStyle().Contains(nsAllowTimer));
  EXPECT_TRUE(F.Button(nbPriorKv)->GetNavStyle().Contains(nsAllowTimer));
  EXPECT_FALSE(F.Button(nbFirstKv)->GetNavStyle().Contains(nsAllowTimer));
  // The press steps from record 1 to 2 at once; each of the three ticks then adds one step, ending
  // on 5.
  F.Press(nbNextKv);
  EXPECT_EQ(F.Id(), 2) << "the press itself moves";
  for (Integer Expected = 3; Expected <= 5; ++Expected) {
    ASSERT_TRUE(Tick(F.Button(nbNextKv)));
    EXPECT_EQ(F.Id(), Expected);
  }
  F.Release(nbNextKv);
  // The release switches the timer off, so Tick() finds no enabled one and moves nothing. For the
  // first button the same result is expected even while it is held down.
  EXPECT_FALSE(Tick(F.Button(nbNextKv))) << "released: no more steps";
  EXPECT_EQ(F.Id(), 5);
  F.Press(nbFirstKv);
  EXPECT_EQ(F.Id(), 1);
  EXPECT_FALSE(Tick(F.Button(nbFirstKv)));
  F.Release(nbFirstKv);
}

TEST(DBGridKvNavigator, RecordCountWithSelectedRows) {
  TNumbered F(120);
  EXPECT_EQ(F.Nav()->RecordsInfoText(), L"120");
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
  // Three bookmarks put "(3)" behind the total. The total stays the number of records in the
  // table, 120, whatever is selected.
  for (Integer I : {5, 6, 9}) F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(I));
  EXPECT_EQ(F.Nav()->RecordsInfoText(), L"120 (3)");
  // Never narrower than the indicator column.
  F.Nav()->UpdateInfoPanels();
  EXPECT_GE(F.Nav()->GetRecordsInfoPanel()->GetWidth(), F.Grid->CalcIndicatorColWidth());
  F.Table->Close();
  EXPECT_EQ(F.Nav()->RecordsInfoText(), L"");
}

TEST(DBGridKvNavigator, DeleteAsksAndDeletesTheSelectedRows) {
  // Selected holds the record numbers to bookmark; Left is what Dump() must give for ID
  // afterwards. Rows 1, 2 and 4 of five answered with yes leave "3|5". With no rows selected the
  // question is a different one and concerns the current record.
  struct {
    const char* What;
    std::vector<Integer> Selected;
    TMsgDlgBtn Answer;
    String Question;
    const wchar_t* Left;
  } const Cases[] = {
      {"three selected rows", {1, 2, 4}, mbYes, L"Seçilen 3 kayıt silinsin mi ?", L"3|5"},
      {"three rows, cancelled", {1, 2, 4}, mbNo, L"Seçilen 3 kayıt silinsin mi ?", L"1|2|3|4|5"},
      {"the current record", {}, mbYes, SDeleteRecordQuestion, L"2|3|4|5"},
      {"the current record, cancelled", {}, mbNo, SDeleteRecordQuestion, L"1|2|3|4|5"},
  };
  for (const auto& C : Cases) {
    TNumbered F(5);
    F.Grid->SetOptions(F.Grid->GetOptions() << dgConfirmDelete << dgMultiSelect);
    for (Integer I : C.Selected) F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(I));
    // Puts the cursor on record 1, so the cases without selected rows have a known record to
    // delete: yes leaves "2|3|4|5".
    F.Table->First();
    {
      // Holds the one answer to the question and keeps its text. The enclosing block ends its life
      // before the table is dumped.
      TAnswers Answers({C.Answer});
      F.Nav()->NavBtnClick(nbDeleteKv);
      EXPECT_EQ(Answers.Shown, 1) << C.What;
      // EXPECT_EQ does not stop the test, so without this check a missing question would read
      // Texts[0] from an empty list.
      if (Answers.Shown) {
        EXPECT_EQ(Answers.Texts[0], C.Question) << C.What;
      }
    }
    EXPECT_EQ(F.Dump(L"ID"), C.Left) << C.What;
  }
}

TEST(DBGridKvNavigator, InsertGoesThroughTheGrid) {
  struct {
    // With insert allowed the new record takes the place of record 2 and pushes the old one down.
    // With append alone it goes behind the three existing records and becomes number 4.
    TDBGridKvAllowedOperations Ops;
    Integer RecNoAfter;  // inserted before the current record, or appended at the end
  } const Cases[] = {{{alopInsertKv, alopAppendKv}, 2}, {{alopAppendKv}, 4}};
  for (const auto& C : Cases) {
    TNumbered F(3);
    F.Grid->SetAllowedOperations(C.Ops);
    F.Table->SetRecNo(2);
    F.Nav()->NavBtnClick(nbInsertKv);
    EXPECT_EQ(F.Table->GetState(), dsInsert);
    F.Table->FieldByName(L"ID")->SetAsInteger(99);
    F.Table->Post();
    EXPECT_EQ(F.Table->GetRecNo(), C.RecNoAfter);
  }
}

TEST(DBGridKvNavigator, ProcessedClickSkipsTheActionButStillReports) {
  TNumbered F(3);
  std::vector<String> Log;
  bool Process = true;
  // The grid's handler runs between the navigator's own two events and decides through Processed
  // whether the action still takes place. Process is captured by reference, so changing it later
  // alters what the installed handler answers.
  F.Grid->SetOnNavigatorPanelButtonClick([&](TCustomDBGridKv*, TNavigateBtnKv B, bool& Processed) {
    Log.push_back(L"grid " + IntToStr(Integer(B)));
    Processed = Process;
  });
  F.Nav()->SetBeforeAction([&](TObject*, TNavigateBtnKv B) { Log.push_back(L"before " + IntToStr(Integer(B))); });
  F.Nav()->SetOnNavClick([&](TObject*, TNavigateBtnKv B) { Log.push_back(L"click " + IntToStr(Integer(B))); });
  F.Nav()->NavBtnClick(nbLastKv);
  EXPECT_EQ(F.Id(), 1) << "processed by the grid";
  // 3 is nbLastKv. All three reports come, in this order, though the cursor has stayed on record
  // 1.
  EXPECT_EQ(Log, (std::vector<String>{L"before 3", L"grid 3", L"click 3"}));
  Process = false;
  Log.clear();
  F.Nav()->NavBtnClick(nbLastKv);
  EXPECT_EQ(F.Id(), 3);
  EXPECT_EQ(Log, (std::vector<String>{L"before 3", L"grid 3", L"click 3"}));
  // Without an active dataset only OnNavClick fires.
  F.Table->Close();
  Log.clear();
  F.Nav()->NavBtnClick(nbFirstKv);
  EXPECT_EQ(Log, (std::vector<String>{L"click 0"}));
}

TEST(DBGridKvNavigator, RightToLeftPutsTheMovesInMirrorOrder) {
  TNumbered F(3);
  F.Grid->SetBiDiMode(bdRightToLeft);
  // Lays the grid out again before any position is read; the checks below compare the places after
  // the change of direction.
  F.Grid->UpdateBoundaries();
  std::vector<std::pair<Integer, TNavigateBtnKv>> Moves;
  for (TNavigateBtnKv B : {nbFirstKv, nbPriorKv, nbNextKv, nbLastKv}) Moves.push_back({F.Button(B)->GetLeft(), B});
  // Pairs compare by their first member, so the buttons end up ordered by left edge, whatever the
  // order they were collected in.
  std::sort(Moves.begin(), Moves.end());
  std::vector<TNavigateBtnKv> FromLeft;
  for (const auto& M : Moves) FromLeft.push_back(M.second);
  EXPECT_EQ(FromLeft, (std::vector<TNavigateBtnKv>{nbLastKv, nbNextKv, nbPriorKv, nbFirstKv}));
  // The record count stands at the right edge, the bar at the left of the panel.
  EXPECT_EQ(F.Nav()->GetRecordsInfoPanel()->GetLeft() + F.Nav()->GetRecordsInfoPanel()->GetWidth(),
            F.Nav()->GetClientWidth());
  EXPECT_EQ(F.Panel()->GetScrollBar()->GetLeft(), 0);
  EXPECT_EQ(F.Nav()->GetLeft(), F.Panel()->GetScrollBar()->GetWidth());
}

TEST(DBGridKvNavigator, HintsAndImageItems) {
  TNumbered F(1);
  TDBGridKvNavigatorPanel* Nav = F.Nav();
  EXPECT_EQ(F.Button(nbFirstKv)->GetHint(), L"İlk Kayıt");
  TStringList Lines;
  Lines.Add(L"Başa git");
  Lines.Add(L"");
  Lines.Add(L"Sonraki");
  Nav->SetHints(&Lines);
  EXPECT_EQ(F.Button(nbFirstKv)->GetHint(), L"Başa git");
  EXPECT_EQ(F.Button(nbPriorKv)->GetHint(), KvLibLanguageConsts()->GetPriorRecordKv()) << "an empty line keeps it";
  EXPECT_EQ(F.Button(nbNextKv)->GetHint(), L"Sonraki");
  // A list equal to the default hints clears them.
  TStringList Defaults;
  for (Integer I = nbFirstKv; I <= nbRefreshKv; ++I) {
    // A null list brings the default hints back. It has to come before the reading, since the
    // buttons still carry the texts set above, and those would end up in Defaults.
    Nav->SetHints(nullptr);
    Defaults.Add(F.Button(TNavigateBtnKv(I))->GetHint());
  }
  Nav->SetHints(&Defaults);
  EXPECT_EQ(Nav->GetHints()->GetCount(), 0);
  EXPECT_EQ(F.Button(nbFirstKv)->GetHint(), L"İlk Kayıt");
  // Image items: the family's by default, none restores it.
  TResourceImageItemKv* Default = KvLibImageResources()->GetGridScrollBarNavFirstImageItem();
  EXPECT_EQ(Nav->GetFirstImageItem(), Default);
  TResourceImageItemKv* Other = KvLibImageResources()->GetGridScrollBarNavLastImageItem();
  // The item is kept as the pointer it was given: the button must return the very same object, and
  // null brings back the family's item.
  Nav->SetFirstImageItem(Other);
  EXPECT_EQ(F.Button(nbFirstKv)->GetResourceImageItem(), Other);
  Nav->SetFirstImageItem(nullptr);
  EXPECT_EQ(F.Button(nbFirstKv)->GetResourceImageItem(), Default);
}

// ---- The scroll-bar panel -------------------------------------------------------------------------------

TEST(DBGridKvNavigator, ScrollBarBoxHeightFollowsTheVerticalBar) {
  TNumbered F(3);
  // Higher than either limit in the table, so the bar has room to exceed them in the panel and its
  // own limit is what decides its height.
  F.Grid->GetHorzScrollBar()->SetHeight(30);
  struct {
    Integer VertWidth;
    Integer MaxBar;  // the bar's greatest height
  } const Cases[] = {{0, GetSystemMetrics(SM_CYHSCROLL)}, {10, 10}};
  for (const auto& C : Cases) {
    F.Grid->GetVertScrollBar()->SetWidth(C.VertWidth);
    F.Grid->UpdateBoundaries();
    EXPECT_LE(F.Panel()->GetScrollBar()->GetHeight(), C.MaxBar) << C.VertWidth;
    // With a set width of 10 the bar must be exactly that high. For 0, which leaves the width to
    // the system, just the upper limit is checked.
    if (C.VertWidth) {
      EXPECT_EQ(F.Panel()->GetScrollBar()->GetHeight(), C.VertWidth);
    }
  }
}

// A whole repaint of the grid leaves its scroll bars and their panels valid (drawing a bar is
// dear under Wine) but still repaints the navigator, whose record count follows the data; a bar
// whose position or range changed repaints. (Buffered, 200 records leave the bar still.)
TEST(DBGridKvNavigator, AWholeGridRepaintRepaintsABarOnlyWhenItChanged) {
  dbgridtest::TDBGridKvUnit Unit;  // the center lives while the unit runs
  // Puts the center's setting back in its destructor, so it is restored even when an ASSERT leaves
  // the test early. Kept is declared after Unit and so is destroyed before it, while the center
  // still exists.
  struct TViewScrollKept {
    // Must stay ahead of Saved: members are initialised in the order of declaration, and Saved
    // reads through this pointer.
    TDBGridKvCenter* Center = DBGridKvDefaultCenter();
    const bool Saved = Center->GetTryUseViewScroll();
    ~TViewScrollKept() { Center->SetTryUseViewScroll(Saved); }
  } Kept;
  struct TCase {
    const char* Name;
    bool ViewScroll;
    std::function<void(TNumbered&)> Change;  // moves the vertical bar
  } const Cases[] = {
      {"view-scrolled, moved to the last record", true, [](TNumbered& F) { F.Table->Last(); }},
      {"view-scrolled, records added", true,
       [](TNumbered& F) {
         // The 300 added records make 500 in all. First() then returns to the starting position,
         // so this case changes the bar's range, where the case before it changes its position.
         for (Integer I = 0; I < 300; ++I) F.Table->AppendRecord({1000 + I, I});
         F.Table->First();
       }},
      {"buffered", false, nullptr},
  };
  for (const TCase& C : Cases) {
    Kept.Center->SetTryUseViewScroll(C.ViewScroll);
    TNumbered F(200);
    ctltest::ShowSettled(F.Form.Form);
    TGridScrollBarPanelControlKv* Vert = F.Grid->GetVertScrollBarPanelControl();
    // The order is vertical panel, vertical bar, horizontal panel, horizontal bar. Indices 1 and 3
    // are therefore the bars themselves, which the checks below rely on.
    HWND Bars[] = {Vert->GetHandle(), Vert->GetScrollBar()->GetHandle(), F.Panel()->GetHandle(),
                   F.Panel()->GetScrollBar()->GetHandle()};
    ASSERT_TRUE(IsWindowVisible(Bars[1]) && IsWindowVisible(Bars[3])) << C.Name;
    // Paints everything pending first, so the damage found after Invalidate() can have no other
    // source. The same is done again before the bar is moved.
    RedrawWindow(F.Form->GetHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    F.Grid->Invalidate();
    EXPECT_TRUE(GetUpdateRect(F.Grid->GetHandle(), nullptr, FALSE)) << C.Name;
    EXPECT_TRUE(GetUpdateRect(F.Nav()->GetHandle(), nullptr, FALSE)) << C.Name;
    for (HWND Wnd : Bars) EXPECT_FALSE(GetUpdateRect(Wnd, nullptr, FALSE)) << C.Name;
    if (!C.Change) continue;
    RedrawWindow(F.Form->GetHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Integer Before[4], After[4];
    Vert->GetParams(Before[0], Before[1], Before[2], Before[3]);
    C.Change(F);
    Vert->GetParams(After[0], After[1], After[2], After[3]);
    // Makes sure the step really altered one of the bar's four parameters; if it had not, the
    // repaint expected next would say nothing about a changed bar.
    ASSERT_FALSE(std::equal(Before, Before + 4, After)) << C.Name;
    EXPECT_TRUE(GetUpdateRect(Bars[1], nullptr, FALSE)) << C.Name;
  }
}

TEST(DBGridKvNavigator, SearchPanelMovesIntoTheNavigatorAndBack) {
  TNumbered F(3);
  TDBGridSearchPanelKv* Settings = F.Grid->GetSearchPanel();
  TSearchPanelControlKv* Control = F.Grid->GetSearchPanelControl();
  Settings->SetVisible(true);
  Settings->SetLocation(splGridTopKv);
  F.Grid->RealignSearchPanel();
  EXPECT_EQ(Control->GetParent(), F.Grid);
  EXPECT_TRUE(Control->GetVisible());
  // Kept, with the navigator's width, to compare at the end: moving the panel into the navigator
  // and back must restore both values exactly.
  const Integer TopIndentAtTop = F.Grid->GetOutBoundaryData()->GetTopIndent();
  const Integer NavWidth = F.Nav()->GetWidth();

  Settings->SetLocation(splHorzScrollBarExtraPanelKv);
  F.Grid->RealignSearchPanel();
  EXPECT_EQ(Control->GetParent(), F.Nav());
  EXPECT_EQ(F.Nav()->GetSearchPanelControl(), Control);
  EXPECT_TRUE(Control->GetVisible());
  EXPECT_GT(F.Nav()->GetWidth(), NavWidth) << "the navigator grew by the panel";
  EXPECT_LE(F.Grid->GetOutBoundaryData()->GetTopIndent(), TopIndentAtTop);

  Settings->SetLocation(splGridTopKv);
  F.Grid->RealignSearchPanel();
  EXPECT_EQ(Control->GetParent(), F.Grid);
  EXPECT_EQ(F.Nav()->GetSearchPanelControl(), nullptr);
  EXPECT_EQ(F.Grid->GetOutBoundaryData()->GetTopIndent(), TopIndentAtTop);
  EXPECT_EQ(F.Nav()->GetWidth(), NavWidth);
}

// ---- Selection sums -------------------------------------------------------------------------------------

namespace {

// NAME and N over three records; N is 1, null, 2.
struct TSumGrid : TNavGrid {
  TSumGrid() : TNavGrid({{L"NAME", ftWideString, 20}, {L"N", ftInteger}}, {L"NAME", L"N"}) {
    Table->AppendRecord({String(L"elma"), 1});
    Table->AppendRecord({String(L"armut"), Null});
    Table->AppendRecord({String(L"kiraz"), 2});
    Table->First();
  }
  void SelectRect(Integer Col1, Integer Rec1, Integer Col2, Integer Rec2) {
    // The first call sets one corner of the rectangle, the second, with true, extends it to the
    // opposite corner. Columns count from 0 and records from 1. The corners are bookmarks, so they
    // stay with their records when the order changes.
    Grid->GetSelection()->GetRect()->Select(Col1, Mark(Rec1), false);
    Grid->GetSelection()->GetRect()->Select(Col2, Mark(Rec2), true);
  }
};

// Takes the sums anew from the selection and returns one of them as text. A null is spelt out as
// "null", which keeps it apart from an empty string.
String AggrText(TNavGrid& F, Integer Index) {
  TGridAggrInfoKv R;
  F.Nav()->GetGridAggrInfo(R);
  return VarIsNull(R[Index]) ? String(L"null") : VarToStr(R[Index]);
}

}  // namespace

TEST(DBGridKvSelectionInfo, RectangleOverTextAndNumbers) {
  TFormatScope Turkish(L"tr-TR");
  TSumGrid F;
  // Two columns by three records are six cells; the null one is not counted, hence 5. The average
  // divides by the numbers alone: (1 + 2) / 2 = 1,5, not 3 / 5. The comma comes from the Turkish
  // format set above.
  F.SelectRect(0, 1, 1, 3);
  EXPECT_EQ(F.Nav()->GetSelectionInfoPanelText(),
            L" Toplam: 3    Adet: 5    Ortalama: 1,5    En küçük: 1    En büyük: 2 ");
  // The box shows the same text after the selection changed.
  EXPECT_EQ(F.Nav()->GetSelectionInfoPanelTextValue(), F.Nav()->GetSelectionInfoPanelText());
  EXPECT_TRUE(F.Nav()->GetSelectionInfoPanel()->GetVisible());
  EXPECT_TRUE(F.Nav()->GetSelectionInfoDivider()->GetVisible());
  // Sorted the other way, the rectangle still covers its records.
  F.Table->SetSortOrder(L"NAME DESC");
  // In descending order the names run kiraz, elma, armut, so the corner set second now stands
  // above the first one. The sum must not depend on which corner comes first: 2 + 1 = 3.
  EXPECT_EQ(AggrText(F, gaiSumKv), L"3");
  // The original order is needed again, because the next selection is given by record numbers.
  F.Table->SetSortOrder(L"");
  // Text cells alone: the count only.
  F.SelectRect(0, 1, 0, 3);
  EXPECT_EQ(F.Nav()->GetSelectionInfoPanelText(), L" Adet: 3 ");
  // No selection: nothing, and the box hides.
  F.Grid->GetSelection()->Clear();
  EXPECT_EQ(F.Nav()->GetSelectionInfoPanelText(), L"");
  EXPECT_FALSE(F.Nav()->GetSelectionInfoPanel()->GetVisible());
}

// The box's sums follow the selection and the values, not the cursor: a move reads none of the
// selected records (with a million selected it would read them all at every move); a post takes
// the sums again.
TEST(DBGridKvSelectionInfo, AMoveKeepsTheSumsAPostTakesThemAgain) {
  TNumbered F(5);
  F.Grid->GetSelection()->SelectAll();
  // This is the text the box holds, while GetSelectionInfoPanelText() works it out afresh;
  // comparing the two shows whether the held one is current. At the start the sum covers both
  // columns: 15 + 150 = 165.
  const String Shown = F.Nav()->GetSelectionInfoPanelTextValue();
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown, F.Nav()->GetSelectionInfoPanelText());
  // A stored value changed behind the table's back: only a new reading of the records sees it.
  F.Table->GetMemTableData()->GetRecordsList()->GetRec(4)->SetDataValue(1, dvvValueKv, Variant(Integer(1000)));
  F.Table->Next();
  F.Table->MoveBy(2);
  EXPECT_EQ(F.Nav()->GetSelectionInfoPanelTextValue(), Shown);
  F.Table->Edit();
  // The cursor is on record 4 after Next() and MoveBy(2). Its A goes from 40 to 20, and the post
  // makes the box read all selected records, including the one changed directly.
  F.Table->FieldByName(L"A")->SetAsInteger(20);
  F.Table->Post();
  EXPECT_NE(F.Nav()->GetSelectionInfoPanelTextValue(), Shown);
  EXPECT_EQ(F.Nav()->GetSelectionInfoPanelTextValue(), F.Nav()->GetSelectionInfoPanelText());
}

TEST(DBGridKvSelectionInfo, EmptyStringsAreNotCountedBlanksAre) {
  TNavGrid F({{L"S", ftWideString, 10}}, {L"S"});
  for (const wchar_t* S : {L"", L" ", L"x"}) F.Table->AppendRecord({String(S)});
  F.Grid->GetSelection()->SelectAll();
  EXPECT_EQ(AggrText(F, gaiCountKv), L"2");
  // With no number among the cells the sum is null and not 0, so a selection of text can be told
  // from numbers that add up to nothing.
  EXPECT_EQ(AggrText(F, gaiSumKv), L"null");
}

TEST(DBGridKvSelectionInfo, SumsAreExact) {
  TFormatScope Invariant(L"en-US");
  // Every type must add up without rounding. Ten times 0.1 in plain binary doubles gives
  // 0.9999999999999999, while "1" is expected. The two large integers add up to more than an Int64
  // can hold, whose limit is 9223372036854775807, yet no digit may be lost.
  struct {
    const char* What;
    TFieldType Type;
    // Currency::FromRaw takes ten-thousandths, so 1234567891234 is 123456789.1234. With 1.25 and
    // -0.5 added the sum is 123456789.8734.
    std::vector<Variant> Values;
    const wchar_t *Sum, *Min, *Max;
  } const Cases[] = {
      {"0.1 ten times", ftFloat, std::vector<Variant>(10, Variant(0.1)), L"1", L"0.1", L"0.1"},
      {"currency", ftBCD,
       {Variant(Currency(1.25)), Variant(Currency(-0.5)), Variant(Currency::FromRaw(1234567891234))},
       L"123456789.8734", L"-0.5", L"123456789.1234"},
      {"BCD", ftFMTBcd, {VarFMTBcdCreate(L"1234567.1234", 12, 4), VarFMTBcdCreate(L"0.0001", 12, 4)},
       L"1234567.1235", L"0.0001", L"1234567.1234"},
      {"integers", ftLargeint,
       {Variant(Int64(9000000000000000000)), Variant(Int64(9000000000000000000)), Variant(Int64(-1))},
       L"17999999999999999999", L"-1", L"9000000000000000000"},
  };
  for (const auto& C : Cases) {
    // For the two BCD types the third value is the number of decimals, 4, which the four-place
    // values need; the other types take 0.
    TNavGrid F({{L"V", C.Type, C.Type == ftFMTBcd || C.Type == ftBCD ? 4 : 0}}, {L"V"});
    for (const Variant& V : C.Values) F.Table->AppendRecord({V});
    F.Grid->GetSelection()->SelectAll();
    EXPECT_EQ(AggrText(F, gaiSumKv), C.Sum) << C.What;
    EXPECT_EQ(AggrText(F, gaiMinKv), C.Min) << C.What;
    EXPECT_EQ(AggrText(F, gaiMaxKv), C.Max) << C.What;
    EXPECT_EQ(AggrText(F, gaiCountKv), IntToStr(Integer(C.Values.size()))) << C.What;
  }
  // The average of 1 and 2 is exact too.
  TNavGrid F({{L"V", ftInteger}}, {L"V"});
  for (Integer V : {1, 2}) F.Table->AppendRecord({V});
  F.Grid->GetSelection()->SelectAll();
  EXPECT_EQ(AggrText(F, gaiAverageKv), L"1.5");
}

TEST(DBGridKvSelectionInfo, BookmarksWithoutAViewRowArePassedOver) {
  TNumbered F(4);
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
  for (Integer I : {1, 3, 4}) F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(I));
  // Record 3 filtered away: its bookmark has no view row.
  F.Table->SetFilter(L"ID <> 3");
  // Switched on after the bookmarks were taken, so the selection still holds three of them while
  // the view has rows for two.
  F.Table->SetFiltered(true);
  EXPECT_EQ(AggrText(F, gaiSumKv), L"55") << "1 + 10 + 4 + 40";
  // Each selected row brings both of its columns: two remaining rows by two columns are four
  // cells.
  EXPECT_EQ(AggrText(F, gaiCountKv), L"4");
}

TEST(DBGridKvSelectionInfo, NoSelectionBoxWithoutTheTableInterface) {
  dbgridtest::TDBGridKvFixture F;
  F.Grid->GetHorzScrollBar()->GetExtraPanel()->SetVisible(true);
  auto* Panel = dynamic_cast<TDBGridKvScrollBarPanelControl*>(F.Grid->GetHorzScrollBarPanelControl());
  ASSERT_NE(Panel, nullptr);
  // Everything is selected, so the empty text and the hidden box below cannot be put down to a
  // missing selection.
  F.Grid->GetSelection()->SelectAll();
  EXPECT_EQ(Panel->GetExtraPanel()->GetSelectionInfoPanelText(), L"");
  EXPECT_FALSE(Panel->GetExtraPanel()->GetSelectionInfoPanel()->GetVisible());
  TGridAggrInfoKv R;
  Panel->GetExtraPanel()->GetGridAggrInfo(R);
  // Even here the result is filled in: the count is 0, so callers may read it without testing for
  // null first.
  EXPECT_EQ(VarToStr(R[gaiCountKv]), L"0");
}

TEST(DBGridKvSelectionInfo, AClickOnAValueOffersItsCopy) {
  TFormatScope Turkish(L"tr-TR");
  TSumGrid F;
  F.SelectRect(0, 1, 1, 3);
  F.Nav()->UpdateInfoPanels();
  const auto& Items = F.Nav()->GetSelectionInfoPanelData();
  // The five values stand in the order of the text: sum, count, average, smallest, greatest. Index
  // 2 is therefore the average, 3 / 2 = 1,5.
  ASSERT_EQ(Items.size(), 5u);
  EXPECT_EQ(Items[2].Text, L"1,5");
  TDBGridKvRes* Res = DBGridKvRes();
  Integer Popups = 0;
  // Answers the menu from inside its opening: Down selects the first item and Return picks it. The
  // keys are posted, not sent, so that they wait in the queue until the open menu reads them;
  // without them the click below would wait for a user.
  Res->PopupMenu1->SetOnPopup([&](TObject*) {
    ++Popups;
    PostMessageW(GetPopupList()->GetWindow(), WM_KEYDOWN, VK_DOWN, 1);
    PostMessageW(GetPopupList()->GetWindow(), WM_KEYDOWN, VK_RETURN, 1);
  });
  // Emptied so that the hint found afterwards can only come from this click and not from an
  // earlier use of the shared module.
  Res->Copy1->SetHint(L"");
  // The click takes a horizontal position in the box; the middle between Start and Finish lies
  // surely within the value's text.
  F.Nav()->SelectionInfoPanelClick((Items[2].Start + Items[2].Finish) / 2);
  EXPECT_EQ(Popups, 1);
  EXPECT_EQ(Res->Copy1->GetHint(), L"1,5");
  EXPECT_EQ(Clipboard()->GetAsText(), L"1,5");
  // Between two values (the label of the average) nothing opens.
  F.Nav()->SelectionInfoPanelClick(Items[2].Start - 3);
  // Together with the click before it, this tries both ends of the gap: 3 pixels ahead of the
  // average and 2 past the count. The popup counter must stay at 1.
  F.Nav()->SelectionInfoPanelClick(Items[1].Finish + 2);
  EXPECT_EQ(Popups, 1);
  // The handler refers to the local Popups, and the module is not owned by this test, so it must
  // be removed before the test returns.
  Res->PopupMenu1->SetOnPopup(nullptr);
}
