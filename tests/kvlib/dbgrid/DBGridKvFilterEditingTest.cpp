#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/SettingsKeepersKv.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"

using namespace dbgridtest;

namespace filtereditingtest {

// The grid with its filter row shown under the titles.
struct TFilterRowFixture : TDBGridKvFixture {
  TFilterRowFixture() { Grid->GetSTFilter()->SetVisible(true); }
  TCustomDBEditKv* Edit() const { return Grid->GetFilterEdit(); }
  // The IDs the dataset shows, in order.
  std::vector<Integer> Ids() const {
    std::vector<Integer> R;
    TBookmark Mark = DS->GetBookmark();
    for (DS->First(); !DS->GetEof(); DS->Next()) R.push_back(DS->FieldByName(L"ID")->GetAsInteger());
    if (DS->BookmarkValid(Mark)) DS->GotoBookmark(Mark);
    return R;
  }
  // Key on the filter editor as the editor hands it to the grid; answers whether it was taken.
  bool Key(Word K, TShiftState Shift = {}) {
    Word Pressed = K;
    Grid->EditorKeyDown(Edit(), Pressed, Shift);
    return Pressed == 0;
  }
};

// The errors the application would show in a box, while it lives.
struct TShownErrors {
  std::vector<String> Messages;
  TShownErrors() {
    Application->SetOnException([this](TObject*, Exception* E) { Messages.push_back(E->Message()); });
  }
  ~TShownErrors() { Application->SetOnException(nullptr); }
};

// Drains the posted click-guard messages of a window.
void DropUserMessages(HWND Wnd) {
  MSG M;
  while (PeekMessageW(&M, Wnd, WM_USER, WM_USER, PM_REMOVE)) {
  }
}

}  // namespace filtereditingtest

using namespace filtereditingtest;

// ---- Entering, moving and leaving ---------------------------------------------------------------------

TEST(DBGridKvFilterEditing, TabAndTheArrowsMoveBetweenTheEditableFilterColumns) {
  struct {
    bool Tabs;
    Word K;
    TShiftState Shift;
    const wchar_t* Text;
    Integer Caret;
    Integer Expected;
    bool Taken;
  } Cases[] = {
      {false, VK_TAB, {}, L"", 0, 5, false},           // without dgTabs the editor keeps Tab
      {true, VK_TAB, {}, L"", 0, 1, true},             // past the last (a column without a filter
                                                       // after it): wraps to the first
      {true, VK_TAB, {ssShift}, L"", 0, 3, true},      // back to the previous filter column
      {true, VK_LEFT, {}, L"abc", 1, 5, false},        // inside the text: the caret moves
      {true, VK_LEFT, {}, L"abc", 0, 3, true},         // at the start: the previous column
      {true, VK_RIGHT, {}, L"abc", 3, 1, true},        // at the end: the next, wrapping
      {true, VK_HOME, {ssCtrl}, L"abc", 2, 1, true},   // the first filter column
      {true, VK_UP, {}, L"abc", 2, 5, true},           // swallowed
  };
  for (auto& C : Cases) {
    TFilterRowFixture F;
    F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED", L"ID", L"NAME", L"PRICE"});
    for (Integer I : {0, 2, 4, 6}) F.Column(I)->GetSTFilter()->SetVisible(false);
    F.Grid->SetOptions(C.Tabs ? F.Grid->GetOptions() << dgTabs : F.Grid->GetOptions() >> dgTabs);
    F.Grid->StartFilterEdit(5);
    ASSERT_TRUE(F.Grid->GetFilterEditMode());
    ASSERT_EQ(F.Grid->GetFilterCol(), 5);
    F.Edit()->SetText(C.Text);
    F.Edit()->SetSelStart(C.Caret);
    F.Edit()->SetSelLength(0);
    EXPECT_EQ(F.Key(C.K, C.Shift), C.Taken) << C.K << " " << C.Caret;
    EXPECT_EQ(F.Grid->GetFilterCol(), C.Expected) << C.K << " " << C.Caret;
  }
}

// The editor edits a column, not a place: moved by the program, dragged (with row selection too),
// put elsewhere by a keeper or shifted by a column freed before it, the column takes the editor
// along, and what was typed is stored into it alone.
TEST(DBGridKvFilterEditing, TheEditorFollowsItsColumnWhereverItMoves) {
  const auto Drag = [](TFilterRowFixture& F) {
    F.Grid->MoveColumn(F.Grid->DataColToGridCol(0), F.Grid->DataColToGridCol(3));
  };
  struct {
    const char* Way;
    bool RowSelect;
    std::function<void(TFilterRowFixture&)> Move;
  } const Ways[] = {
      {"SetIndex", false, [](TFilterRowFixture& F) { F.Column(2)->SetIndex(0); }},
      {"a drag", false, Drag},
      {"a drag, rows selected", true, Drag},
      {"a keeper", false,
       [](TFilterRowFixture& F) {
         TSettingsKeeperKv Keeper;
         auto* Columns = new TSettingsKeeperKv;
         auto* Price = new TSettingsKeeperKv;
         Price->Add(L"ColIndex", 0);
         Columns->Add(L"PRICE", Price);
         Keeper.Add(L"Columns", Columns);
         F.Grid->ReadSettings(&Keeper);
       }},
      {"a column before it freed", false, [](TFilterRowFixture& F) { F.Columns()->Delete(0); }},
  };
  for (const auto& W : Ways) {
    TFilterRowFixture F;
    F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED"});
    if (W.RowSelect) F.Grid->SetOptions(F.Grid->GetOptions() << dgRowSelect);
    TColumnKv* Price = F.Column(2);
    F.Grid->StartFilterEdit(2);
    ASSERT_TRUE(F.Grid->GetFilterEditMode()) << W.Way;
    F.Edit()->SetText(L"> 1");
    W.Move(F);
    EXPECT_TRUE(F.Grid->GetFilterEditMode()) << W.Way;
    EXPECT_EQ(F.Grid->GetFilterCol(), Price->GetIndex()) << W.Way;
    EXPECT_EQ(F.Edit()->GetText(), L"> 1") << W.Way;
    F.Grid->StopFilterEditing();
    for (Integer I = 0; I < F.Columns()->GetCount(); ++I)
      EXPECT_EQ(F.Column(I)->GetSTFilter()->GetExpressionStr(), F.Column(I) == Price ? L"> 1" : L"") << W.Way;
  }
}

TEST(DBGridKvFilterEditing, DownLeavesTheRowForTheFirstVisibleRecordUnlessCtrlIsHeld) {
  for (bool Ctrl : {false, true}) {
    TFilterRowFixture F;
    ASSERT_TRUE(F.Go(3));
    F.Grid->StartFilterEdit(1);
    ASSERT_TRUE(F.Grid->GetFilterEditMode());
    EXPECT_TRUE(F.Key(VK_DOWN, Ctrl ? TShiftState{ssCtrl} : TShiftState{}));
    EXPECT_FALSE(F.Grid->GetFilterEditMode());
    EXPECT_FALSE(F.Edit()->GetVisible());
    EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), Ctrl ? 3 : 1);
    EXPECT_EQ(F.Grid->GetSelectedIndex(), 1);
  }
}

TEST(DBGridKvFilterEditing, NothingStartsInTheTitlesOrOnAColumnWithoutAFilter) {
  TFilterRowFixture F;
  F.Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  F.Grid->StartFilterEdit(1);
  EXPECT_FALSE(F.Grid->GetFilterEditMode());
  F.Grid->GetSTFilter()->SetLocation(stflUnderTitleFilterKv);
  F.Column(1)->GetSTFilter()->SetVisible(false);
  F.Grid->StartFilterEdit(1);
  EXPECT_FALSE(F.Grid->GetFilterEditMode());
  F.Grid->StartFilterEdit(2);
  EXPECT_TRUE(F.Grid->GetFilterEditMode());
  EXPECT_EQ(F.Grid->GetFilterCol(), 2);
}

TEST(DBGridKvFilterEditing, TheEditorLoadsTheColumnsTextAndStoresWhatWasTyped) {
  TFilterRowFixture F;
  F.Column(1)->GetSTFilter()->SetExpressionStr(L"=Elma");
  F.Grid->StartFilterEdit(1);
  EXPECT_EQ(F.Edit()->GetText(), L"=Elma");
  F.Edit()->SetText(L"~ 'A%'");
  F.Grid->StartFilterEdit(3);
  EXPECT_EQ(F.Column(1)->GetSTFilter()->GetExpressionStr(), L"~ 'A%'");
  EXPECT_EQ(F.Edit()->GetText(), L"");
  // A column without a field keeps nothing.
  F.Column(3)->SetFieldName(L"");
  F.Edit()->SetText(L"> 3");
  F.Grid->StoreCurrentFilterEditText();
  EXPECT_EQ(F.Column(3)->GetSTFilter()->GetExpressionStr(), L"");
  // A text that does not parse raises and stays in the editor; the filter keeps what it held.
  F.Grid->StartFilterEdit(2);
  F.Column(2)->GetSTFilter()->SetExpressionStr(L"> 3");
  F.Edit()->SetText(L"> x1");
  EXPECT_ANY_THROW(F.Grid->StoreCurrentFilterEditText());
  EXPECT_EQ(F.Edit()->GetText(), L"> x1");
  EXPECT_EQ(F.Column(2)->GetSTFilter()->GetExpressionStr(), L"> 3");
}

// Typing parses nothing: no error while a text is half typed, and the column keeps its filter
// until Enter, which applies the typed text or refuses it with the parser's message, the editor
// keeping what was typed.
TEST(DBGridKvFilterEditing, TypingParsesNothingUntilEnterAppliesOrRefusesIt) {
  struct {
    const wchar_t* Typed;
    bool Applies;
    std::vector<Integer> Ids;
  } const Cases[] = {
      {L"> 1", true, {1, 2, 3}},
      {L"> 10", true, {}},
      {L"> 100", true, {}},
      {L"> 5 AND", false, {1, 2, 3}},
  };
  for (const auto& C : Cases) {
    TFilterRowFixture F;
    TShownErrors Shown;
    F.Grid->StartFilterEdit(2);
    ASSERT_TRUE(F.Grid->GetFilterEditMode());
    const HWND Wnd = F.Edit()->GetHandle();
    for (Char Ch : String(C.Typed)) {
      gridinputtest::PostChar(Wnd, Ch);
      EXPECT_TRUE(Shown.Messages.empty()) << UTF8Encode(C.Typed);
      EXPECT_EQ(F.Column(2)->GetSTFilter()->GetExpressionStr(), L"") << UTF8Encode(C.Typed);
    }
    EXPECT_EQ(F.Edit()->GetText(), C.Typed);
    gridinputtest::PostChar(Wnd, 13);
    EXPECT_EQ(Shown.Messages.size(), C.Applies ? 0u : 1u) << UTF8Encode(C.Typed);
    EXPECT_EQ(F.Column(2)->GetSTFilter()->GetExpressionStr(), C.Applies ? String(C.Typed) : String());
    EXPECT_EQ(F.Edit()->GetText(), C.Typed);
    EXPECT_EQ(F.Ids(), C.Ids) << UTF8Encode(C.Typed);
  }
}

// Leaving the cell by Tab or by a click on a data cell refuses a text its number column does not
// parse, as Enter does: the error shows once, the editor stays open over the cell holding what
// was typed, the grid stays in filter editing and the column keeps its filter. Once the text
// parses, the same way out stores it and leaves.
TEST(DBGridKvFilterEditing, TabOrAClickAfterARefusedTextKeepsTheTextAndTheMode) {
  for (const bool ByTab : {true, false}) {
    TFilterRowFixture F;
    F.Grid->SetOptions(F.Grid->GetOptions() << dgTabs);
    ctltest::ShowSettled(F.Form.Form);
    F.Grid->SetFocus();
    TShownErrors Shown;
    F.Column(2)->GetSTFilter()->SetExpressionStr(L"> 1");
    F.Grid->StartFilterEdit(2);
    ASSERT_TRUE(F.Grid->GetFilterEditMode());
    const HWND Wnd = F.Edit()->GetHandle();
    const TRect Data = F.Grid->CellRect(F.Grid->DataColToGridCol(1), F.Grid->GetTopDataOffset() + 1, false);
    auto Leave = [&] {
      if (ByTab) {
        gridinputtest::PostKey(Wnd, VK_TAB);
      } else {
        gridinputtest::PostMouse(F.Grid->GetHandle(), WM_LBUTTONDOWN, Data.Left + 5, Data.Top + 3, MK_LBUTTON);
        gridinputtest::PostMouse(F.Grid->GetHandle(), WM_LBUTTONUP, Data.Left + 5, Data.Top + 3);
      }
    };
    F.Edit()->SetText(String());
    for (Char Ch : String(L"> ")) gridinputtest::PostChar(Wnd, Ch);
    Leave();
    const char* Way = ByTab ? "Tab" : "click";
    EXPECT_EQ(Shown.Messages.size(), 1u) << Way;
    EXPECT_TRUE(F.Grid->GetFilterEditMode()) << Way;
    EXPECT_EQ(F.Grid->GetFilterCol(), 2) << Way;
    EXPECT_TRUE(IsWindowVisible(Wnd)) << Way;
    EXPECT_EQ(F.Edit()->GetText(), L"> ") << Way;
    EXPECT_EQ(F.Column(2)->GetSTFilter()->GetExpressionStr(), L"> 1") << Way;
    EXPECT_EQ(GetFocus(), Wnd) << Way;
    // Typing goes on in the same editor; the finished text is stored on the way out.
    gridinputtest::PostChar(Wnd, L'3');
    Leave();
    EXPECT_EQ(Shown.Messages.size(), 1u) << Way;
    EXPECT_EQ(F.Column(2)->GetSTFilter()->GetExpressionStr(), L"> 3") << Way;
    EXPECT_EQ(F.Grid->GetFilterEditMode(), ByTab) << Way;
    EXPECT_EQ(F.Grid->GetFilterCol(), ByTab ? 3 : 2) << Way;
    EXPECT_EQ(IsWindowVisible(Wnd) != FALSE, ByTab) << Way;
  }
}

// The ways out that code and the other keys take refuse such a text the same way: the error
// reaches the caller, and the filter row, the editor, its text and the current record stay.
TEST(DBGridKvFilterEditing, OtherWaysOutOfARefusedTextRaiseAndChangeNothing) {
  enum TWay { Stop, HideRow, Down, OtherColumn };
  for (const TWay Way : {Stop, HideRow, Down, OtherColumn}) {
    TFilterRowFixture F;
    ctltest::ShowSettled(F.Form.Form);
    ASSERT_TRUE(F.Go(3));
    F.Grid->StartFilterEdit(2);
    ASSERT_TRUE(F.Grid->GetFilterEditMode());
    F.Edit()->SetText(L"> ");
    switch (Way) {
      case Stop:
        EXPECT_ANY_THROW(F.Grid->StopFilterEditing());
        break;
      case HideRow:
        EXPECT_ANY_THROW(F.Grid->GetSTFilter()->SetVisible(false));
        break;
      case Down:
        EXPECT_ANY_THROW(F.Key(VK_DOWN));
        break;
      case OtherColumn:
        EXPECT_ANY_THROW(F.Grid->StartFilterEdit(1));
        break;
    }
    EXPECT_TRUE(F.Grid->GetSTFilter()->GetVisible()) << Way;
    EXPECT_TRUE(F.Grid->GetFilterEditMode()) << Way;
    EXPECT_EQ(F.Grid->GetFilterCol(), 2) << Way;
    EXPECT_TRUE(IsWindowVisible(F.Edit()->GetHandle())) << Way;
    EXPECT_EQ(F.Edit()->GetText(), L"> ") << Way;
    EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 3) << Way;
  }
}

// A layout pass that hides the editor for a selection raises nothing: the text waits unstored in
// the editor.
TEST(DBGridKvFilterEditing, ASelectionHidingTheEditorKeepsARefusedTextUnstored) {
  TFilterRowFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgMultiSelect);
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghClearSelection);
  ctltest::ShowSettled(F.Form.Form);
  F.Grid->StartFilterEdit(2);
  ASSERT_TRUE(IsWindowVisible(F.Edit()->GetHandle()));
  F.Edit()->SetText(L"> ");
  F.Grid->GetSelection()->SelectAll();
  EXPECT_NO_THROW(F.Grid->UpdateFilterEditor());
  EXPECT_FALSE(IsWindowVisible(F.Edit()->GetHandle()));
  EXPECT_EQ(F.Edit()->GetText(), L"> ");
  EXPECT_EQ(F.Column(2)->GetSTFilter()->GetExpressionStr(), L"");
}

// A column freed while its editor holds a text that was never confirmed (and would be refused)
// closes the editor without storing it.
TEST(DBGridKvFilterEditing, AColumnFreedWhileEditedDropsTheUnconfirmedText) {
  TFilterRowFixture F;
  F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED"});
  F.Grid->StartFilterEdit(2);
  ASSERT_TRUE(F.Grid->GetFilterEditMode());
  F.Edit()->SetText(L"> 5 AND");
  F.Columns()->Delete(2);
  EXPECT_FALSE(F.Grid->GetFilterEditMode());
  EXPECT_EQ(F.Columns()->GetCount(), 3);
  F.Grid->ApplyFilter();
  EXPECT_EQ(F.Ids(), (std::vector<Integer>{1, 2, 3}));
}

TEST(DBGridKvFilterEditing, ClearFilterEmptiesEveryTextWithoutApplyingAndApplyShowsAll) {
  TFilterRowFixture F;
  F.Column(1)->GetSTFilter()->SetExpressionStr(L"=Elma");
  F.Grid->ApplyFilter();
  EXPECT_EQ(F.Ids(), (std::vector<Integer>{1}));
  F.Grid->StartFilterEdit(1);
  F.Grid->ClearFilter();
  EXPECT_FALSE(F.Grid->GetFilterEditMode());
  EXPECT_EQ(F.Column(1)->GetSTFilter()->GetExpressionStr(), L"");
  EXPECT_EQ(F.Ids(), (std::vector<Integer>{1}));
  F.Grid->ApplyFilter();
  EXPECT_EQ(F.Ids(), (std::vector<Integer>{1, 2, 3}));
  EXPECT_FALSE(bool(F.DS->GetOnFilterRecord()));
}

TEST(DBGridKvFilterEditing, EnterInTheEditorAppliesWhatWasTyped) {
  TFilterRowFixture F;
  F.Grid->StartFilterEdit(1);
  F.Edit()->SetText(L"~ 'A%'");
  Char Enter = 13;
  F.Edit()->GetOnKeyPress()(F.Edit(), Enter);
  EXPECT_EQ(Enter, 0);
  EXPECT_EQ(F.Ids(), (std::vector<Integer>{2, 3}));
  EXPECT_TRUE(F.Grid->GetFilterEditMode());
}

// The value list costs a pass over every record: typing and applying leave it alone, the drop-down fills it.
TEST(DBGridKvFilterEditing, TypingAndEnterDoNotFillTheValueListDroppingDownDoes) {
  TFilterRowFixture F;
  Integer Fills = 0;
  F.Grid->SetOnFillSTFilterListValues([&Fills](TCustomDBGridKv*, TColumnKv*, TStrings*, bool&) { ++Fills; });
  F.Grid->StartFilterEdit(1);
  for (Char C : String(L"A%\r")) SendMessageW(F.Edit()->GetHandle(), WM_CHAR, WPARAM(C), 1);
  EXPECT_EQ(F.Ids(), (std::vector<Integer>{2, 3}));
  EXPECT_EQ(F.Edit()->GetText(), L"A%");
  EXPECT_EQ(Fills, 0);
  auto* Combo = dynamic_cast<TInplaceFilterEditKv*>(F.Edit());
  ASSERT_NE(Combo, nullptr);
  Combo->DropDown(nullptr);
  EXPECT_EQ(Fills, 1);
  Combo->CloseUp(false);
}

// Applying asks for the whole grid many times over (the text, the new rows, the editor's return):
// made once at the end, none of it may be lost, neither the grid's nor its bars'.
TEST(DBGridKvFilterEditing, AnAppliedFilterLeavesTheWholeGridAndItsBarsToRepaint) {
  TFilterRowFixture F;
  ctltest::ShowSettled(F.Form.Form);
  const HWND Wnd = F.Grid->GetHandle();
  F.Grid->StartFilterEdit(1);
  RedrawWindow(Wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  ASSERT_FALSE(GetUpdateRect(Wnd, nullptr, FALSE));
  for (Char C : String(L"A%\r")) SendMessageW(F.Edit()->GetHandle(), WM_CHAR, WPARAM(C), 1);
  EXPECT_EQ(F.Ids(), (std::vector<Integer>{2, 3}));
  EXPECT_FALSE(F.Grid->PaintLocked());
  RECT U{};
  ASSERT_TRUE(GetUpdateRect(Wnd, &U, FALSE));
  EXPECT_EQ(TRect(U.left, U.top, U.right, U.bottom), F.Grid->GetClientRect());
  ExpectShownChildrenToRepaint(F.Grid, F.Edit());
}

// A refilter's notices and layout passes ask again and again for the place the editor already
// has: it is not moved for them, yet it follows its cell when the cell moves.
TEST(DBGridKvFilterEditing, TheEditorIsMovedOnlyWhenItsCellMoves) {
  TFilterRowFixture F;
  ctltest::ShowSettled(F.Form.Form);
  F.Grid->StartFilterEdit(1);
  const HWND Edit = F.Edit()->GetHandle();
  ASSERT_TRUE(IsWindowVisible(Edit));
  static HWND Watched;
  static Integer Moves;
  Watched = Edit;
  Moves = 0;
  HHOOK Hook = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int Code, WPARAM W, LPARAM L) -> LRESULT {
        const auto* M = reinterpret_cast<const CWPSTRUCT*>(L);
        if (Code == HC_ACTION && M->hwnd == Watched && M->message == WM_WINDOWPOSCHANGING) ++Moves;
        return CallNextHookEx(nullptr, Code, W, L);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_NE(Hook, nullptr);
  for (Char C : String(L"A%\r")) SendMessageW(Edit, WM_CHAR, WPARAM(C), 1);
  F.Grid->UpdateFilterEditor();
  F.Grid->LayoutChanged();
  const Integer Unmoved = Moves;
  TColumnKv* First = F.Grid->GetColumns()->GetColumn(0);
  First->SetWidth(First->GetWidth() + 30);
  const Integer Moved = Moves;
  UnhookWindowsHookEx(Hook);
  EXPECT_EQ(F.Ids(), (std::vector<Integer>{2, 3}));
  EXPECT_EQ(Unmoved, 0);
  EXPECT_GT(Moved, 0);
  RECT W;
  GetWindowRect(Edit, &W);
  MapWindowPoints(nullptr, F.Grid->GetHandle(), reinterpret_cast<POINT*>(&W), 2);
  TRect Cell = F.Grid->CellRect(F.Grid->DataColToGridCol(1), F.Grid->GetTopDataOffset() - 1, false);
  Cell.Left += 1;
  EXPECT_EQ(TRect(W.left, W.top, W.right, W.bottom), Cell);
  EXPECT_TRUE(IsWindowVisible(Edit));
}

TEST(DBGridKvFilterEditing, ARaisingOnApplyFilterKeepsTheScrollPositionAndPassesTheError) {
  TFilterRowFixture F;
  F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED", L"ID", L"NAME", L"PRICE", L"CREATED"});
  for (Integer I = 0; I < F.Columns()->GetCount(); ++I) F.Column(I)->SetWidth(150);
  F.Grid->SetLeftPos(120);
  const Int64 Left = F.Grid->GetLeftPos();
  ASSERT_GT(Left, 0);
  Integer Calls = 0;
  F.Grid->SetOnApplyFilter([&](TObject*) {
    ++Calls;
    F.Grid->SetLeftPos(0);
    throw Exception(L"refused");
  });
  EXPECT_THROW(F.Grid->ApplyFilter(), Exception);
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(F.Grid->GetLeftPos(), Left);
}

TEST(DBGridKvFilterEditing, ACommandRowChosenWithEnterRunsAndKeepsTheEditorsText) {
  TFilterRowFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghAutoSortMarking);
  F.Column(1)->GetTitle()->SetTitleButton(true);
  // The application sorts: the marker the command sets stays.
  Integer Sorted = 0;
  F.Grid->SetOnSortMarkingChanged([&](TObject*) { ++Sorted; });
  F.Grid->StartFilterEdit(1);
  auto* Combo = dynamic_cast<TInplaceFilterEditKv*>(F.Edit());
  ASSERT_NE(Combo, nullptr);
  Combo->SetText(L"=Elma");
  Combo->DropDown(Combo->GetEditButton());
  ASSERT_TRUE(Combo->GetListVisible());
  TStrings* Items = Combo->GetPopupListbox()->GetItems();
  Integer SortRow = -1;
  for (Integer I = 0; I < Items->GetCount() && SortRow < 0; ++I)
    if (dynamic_cast<TPopupListboxItemKvSort*>(Items->GetObjects(I))) SortRow = I;
  ASSERT_GE(SortRow, 0);
  // Every data row carries the shared data item.
  for (Integer I = 0; I < Items->GetCount(); ++I) EXPECT_NE(Items->GetObjects(I), nullptr);
  Combo->GetPopupListbox()->SetItemIndex(SortRow);
  Combo->CloseUp(true);
  EXPECT_EQ(Combo->GetText(), L"=Elma");
  EXPECT_NE(F.Column(1)->GetTitle()->GetSortMarker(), smNoneKv);
  EXPECT_EQ(Sorted, 1);
}

// Lead: a blank meant for the filter editor must not tick the check box under it.
TEST(DBGridKvFilterEditing, ABlankTypedIntoTheFilterEditorLeavesTheCheckBoxCell) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  auto* DS = new TArrayDataSet(Form.Form);
  DS->GetFieldDefs()->Add(L"ID", ftInteger);
  DS->GetFieldDefs()->Add(L"DONE", ftBoolean);
  DS->Open();
  DS->AppendRecord({1, false});
  DS->First();
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(DS);
  auto* Grid = new TTestDBGridKv(Form.Form);
  Grid->SetBounds(0, 0, 500, 300);
  Grid->SetParent(Form.Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(Source);
  Grid->SetOptions(Grid->GetOptions() << dgEditing);
  Grid->GetSTFilter()->SetVisible(true);
  Grid->SetSelectedIndex(1);
  ASSERT_EQ(Grid->GetColumns()->GetColumn(1)->GetBarType(), ctCheckboxes);
  Grid->StartFilterEdit(1);
  ASSERT_TRUE(Grid->GetFilterEditMode());
  gridinputtest::PostChar(Grid->GetHandle(), L' ');
  EXPECT_EQ(DS->FieldByName(L"DONE")->GetValue(), Variant(false));
}

// ---- In-title filter lists ------------------------------------------------------------------------------

namespace filtereditingtest {
Integer FormRequests = 0;
TCustomDropDownFormKv* CountingForm() {
  ++FormRequests;
  return nullptr;
}
}  // namespace filtereditingtest

TEST(DBGridKvFilterEditing, TheClickThatClosedATitleListDoesNotReopenIt) {
  TFilterRowFixture F;
  F.Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  const TFilterDropDownFormProc Saved = DBGridFilterDropDownFormProc;
  DBGridFilterDropDownFormProc = CountingForm;
  FormRequests = 0;
  const HWND Wnd = F.Grid->GetHandle();
  DropUserMessages(Wnd);
  // The list of column 1 just closed: its guard waits in the queue.
  PostInTitleFilterListClosed(Wnd, F.Column(1));
  F.Grid->DropDownInTitleFilterList(F.Column(1));
  EXPECT_EQ(FormRequests, 0);
  // Another column's button opens its list.
  F.Grid->DropDownInTitleFilterList(F.Column(2));
  EXPECT_EQ(FormRequests, 1);
  DropUserMessages(Wnd);
  F.Grid->DropDownInTitleFilterList(F.Column(1));
  EXPECT_EQ(FormRequests, 2);
  DBGridFilterDropDownFormProc = Saved;
}

TEST(DBGridKvFilterEditing, TheGuardCarriesTheWholePointer) {
  ctltest::TFormHolder Form;
  const HWND Wnd = Form.Form->GetHandle();
  DropUserMessages(Wnd);
  // A column above 4 GB differs from one with the same low 32 bits.
  const auto* High = reinterpret_cast<const void*>(uintptr_t(0x123456789ABCull));
  const auto* Low = reinterpret_cast<const void*>(uintptr_t(0x56789ABCull));
  PostInTitleFilterListClosed(Wnd, High);
  EXPECT_TRUE(InTitleFilterListJustClosed(Wnd, High));
  EXPECT_FALSE(InTitleFilterListJustClosed(Wnd, Low));
  DropUserMessages(Wnd);
}
