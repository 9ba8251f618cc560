// The axis grid's cell editor driven through posted messages: the edit style a bar gives it,
// completion of typed and pasted text from pick lists, the keys it takes before the grid, the
// edit buttons, and the edit values the grid posts.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/Clipbrd.h"
#include "framework/WinApi.h"
#include "framework/menus/ShortCut.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"
#include "tests/kvlib/axisgrid/InplaceEditTestUtil.h"

namespace inplaceedittest {

using namespace axisgridtest;
using ctltest::Pump;

// Records what the grid cannot show from outside: the typed strings and the forms it opens.
class TRecordingEditKv : public TDBAxisGridInplaceEdit {
  DECLARE_CLASS(TRecordingEditKv, TDBAxisGridInplaceEdit)
 public:
  using TDBAxisGridInplaceEdit::TDBAxisGridInplaceEdit;
  // S arrives by reference and the base call may rewrite it, so the copy is taken first. Typed
  // then holds the string as it was handed in, before completion from a list can change it.
  void ProcessTypedText(String& S) override {
    Typed.push_back(S);
    TDBAxisGridInplaceEdit::ProcessTypedText(S);
  }
  // Counts the calls; no form opens.
  void OpenButtonDropDownForm(TEditButtonKv*, TEditButtonControlKv*, bool&) override { ++FormsOpened; }
  // A stand-in list: it opens and closes and records the keys it is sent.
  void DropDown() override {
    if (FListVisible || !ListStandIn) return;
    Log.push_back(L"drop down");
    // The base method is not called, so the state an open list leaves behind is set by hand here:
    // the active control, and the two flags the rest of the editor reads to tell that a list is
    // showing.
    FActiveList = ListStandIn;
    FListVisible = FDroppedDown = true;
  }
  void CloseUp(bool Accept) override {
    // Closing may be asked for when no list is open. Such a call leaves no entry, so a "close" in
    // Log proves that a list was open at that moment.
    if (!FListVisible) return;
    Log.push_back(Accept ? L"close accepting" : L"close");
    FListVisible = FDroppedDown = false;
  }
  // The answer is true for whatever key comes, which tells the caller that the list took it. The
  // entry holds the decimal virtual key code: VK_DOWN is 0x28 and gives "list key 40", VK_END is
  // 0x23 and gives "list key 35".
  bool SendKeyToActiveList(TMessage& Message) override {
    Log.push_back(L"list key " + IntToStr(Integer(Message.WParam)));
    return true;
  }
  std::vector<String> Typed;
  Integer FormsOpened = 0;
  TWinControl* ListStandIn = nullptr;
  std::vector<String> Log;
};

// A test grid that puts the recording editor in its cells, so that the fixture can reach what the
// editor saw. It also notes the keys that get past the editor to the grid, in the order of
// arrival.
class TEditGridKv : public TTestAxisGridKv {
  DECLARE_CLASS(TEditGridKv, TTestAxisGridKv)
 public:
  using TTestAxisGridKv::TTestAxisGridKv;
  // TEditFixture::Editor casts the grid's editor to TRecordingEditKv without a check. That cast
  // holds because this override is where the grid gets its editor, so returning another class here
  // would break it.
  TInplaceEdit* CreateEditor() override { return new TRecordingEditKv(this); }
  // As the data grid answers.
  bool CanEditModify() override { return CanEditModifyCell(); }
  // Key is a reference that a handler may clear to mark the key as used. It is stored before the
  // base call, so GridKeys keeps the code that really came in.
  void KeyDown(Word& Key, TShiftState Shift) override {
    GridKeys.push_back(Key);
    TTestAxisGridKv::KeyDown(Key, Shift);
  }
  std::vector<Word> GridKeys;
};

// A text field that takes digits only.
class TDigitsFieldKv : public TWideStringField {
  DECLARE_CLASS(TDigitsFieldKv, TWideStringField)
 public:
  using TWideStringField::TWideStringField;
  // Letters, signs, separators and blanks are all refused. Typing or pasting "1x2" into such a
  // field is therefore expected to leave "12".
  bool IsValidChar(Char C) override { return C >= L'0' && C <= L'9'; }
};

// The test dataset (ID, NAME, PRICE), a D (date) and a T (time) field and a CODE of digits, shown
// and focused.
struct TEditFixture {
  // This must stay the first member. Members are constructed in the order of declaration, and the
  // dataset, the source and the grid are all given Form.Form as their owner in the constructor's
  // initializer list.
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* DS;
  TDataSource* Source;
  TEditGridKv* Grid;

  // Builds the dataset first, then connects the grid, then shows the form and gives the grid the
  // focus. Tests can post keys as soon as the constructor returns.
  TEditFixture() : DS(new TArrayDataSet(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TEditGridKv(Form.Form)) {
    DS->GetFieldDefs()->Add(L"ID", ftInteger);
    DS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    DS->GetFieldDefs()->Add(L"PRICE", ftFloat);
    DS->GetFieldDefs()->Add(L"D", ftDate);
    DS->GetFieldDefs()->Add(L"T", ftTime);
    // Creates ordinary fields for the five definitions added so far. CODE is defined after this
    // loop on purpose: inside it, CODE would get a plain text field as well as the digits-only one
    // made below.
    for (TFieldDef* D : DS->GetFieldDefList()) D->CreateField(DS);
    DS->GetFieldDefs()->Add(L"CODE", ftWideString, 5);
    // Made by hand because the definition alone would not yield a TDigitsFieldKv. Its name and
    // size repeat those of the definition, and it has to be attached to the dataset before Open.
    auto* Code = new TDigitsFieldKv(DS);
    Code->SetFieldName(L"CODE");
    Code->SetSize(5);
    Code->SetDataSet(DS);
    DS->Open();
    DS->AppendRecord({1, L"Elma", 2.5, 46000.0, 0.5, L"1"});
    DS->AppendRecord({2, L"Armut", 4.0, 46001.0, 0.25, L"2"});
    // Appending leaves the second record current. Going back to the first is what lets the tests
    // expect "Elma", 2.5 and the code "1" in a freshly opened editor.
    DS->First();
    Source->SetDataSet(DS);
    PlaceEditingGrid(Grid, Form.Form, Source);
    // The form is shown before the focus is set, since Windows gives the focus to visible windows.
    // The Pump at the end lets the messages of both steps run before a test posts its own.
    ctltest::ShowSettled(Form.Form);
    Grid->SetFocus();
    Pump();
  }
  TAxisBarKv* Bar(Integer I) const { return Grid->GetAxisBars()->GetAxisBar(I); }
  // A null editor passes through the cast as null, so a test can still check the result with
  // ASSERT_NE.
  TRecordingEditKv* Editor() const { return static_cast<TRecordingEditKv*>(Grid->GetInplaceEditor()); }
  // The window of the inner text control, which is where typed characters and keys are posted. The
  // editor itself has another window, the one E->GetHandle() gives, and the click guard message is
  // posted there.
  HWND EditWnd() const { return Editor()->GetEditCoreControl()->GetHandle(); }
  // The editor on bar Col of the current record.
  TRecordingEditKv* Edit(Integer Col) {
    // Showing the editor again makes it take up the bar's present settings. Tests that change a
    // bar therefore call Edit after the change, and call it again after a further one.
    ShowEditorAt(Grid, Col);
    return Editor();
  }
};

// Bar indexes, counted from zero in the order in which the fixture adds its field definitions.
// Adding a definition anywhere but at the end shifts those after it.
constexpr Integer ColId = 0, ColName = 1, ColPrice = 2, ColD = 3, ColT = 4, ColCode = 5;

// Sets the modifier state the code under test will see. The state outlasts the call, so a test
// that sets a modifier has to clear it again with SetKeys(false, false).
void SetKeys(bool Shift, bool Ctrl, bool Alt = false) { SetEditKeyState(Shift, Ctrl, Alt); }
void PostKey(HWND Wnd, Word Key, bool Shift = false, bool Ctrl = false) { PostEditKey(Wnd, Key, Shift, Ctrl); }

// The queue is emptied after each character, so the next one meets the text and selection left by
// this one. Completion depends on that: the tail selected after one letter is what the next letter
// replaces.
void PostChar(HWND Wnd, wchar_t Ch) {
  PostMessageW(Wnd, WM_CHAR, Ch, 1);
  Pump();
}

void Type(HWND Wnd, const String& Text) {
  for (wchar_t C : Text) PostChar(Wnd, C);
}

Integer InplaceEditMemoCalls = 0;
// Stands in for the memo dialog: it changes the text in place and returns true, as if the user had
// edited and confirmed, and no window opens.
bool InplaceEditMemoProc(String& Text, const TRect&, bool) {
  ++InplaceEditMemoCalls;
  Text = L"Memo";
  return true;
}

// ---- The grid's editor ---------------------------------------------------------------------------

TEST(AxisGridInplaceEdit, TheGridMakesItAndTypedTextIsPosted) {
  TEditFixture F;
  TRecordingEditKv* E = F.Edit(ColName);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->GetEditStyle(), esSimple);
  EXPECT_EQ(E->GetText(), L"Elma");
  EXPECT_EQ(E->GetMaxLength(), 20);
  // True here for a writable bar and true again in the read-only test further down. It does not
  // tell whether the cell is read-only; GetReadOnly answers that.
  EXPECT_TRUE(E->GetReadOnlyStored());
  // The loaded text is wholly selected, so the first letter replaces "Elma" and the rest are added
  // to it. The grid has the new value at once, while the field gets it through UpdateData and the
  // record through Post.
  Type(F.EditWnd(), L"Kiwi");
  EXPECT_EQ(E->GetText(), L"Kiwi");
  EXPECT_EQ(F.Grid->GetEditTextValue(), L"Kiwi");
  F.Grid->UpdateData();
  F.DS->Post();
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Kiwi");
}

TEST(AxisGridInplaceEdit, WithoutABarNothingHappens) {
  TEditFixture F;
  TRecordingEditKv* E = F.Edit(ColName);
  // The editor outlives the bars here. Each of the calls below then has to cope with a null bar:
  // they return quietly, the typed string stays "x", and no button answers to Alt+Down.
  F.Grid->GetAxisBars()->Clear();
  EXPECT_EQ(E->GetAxisBar(), nullptr);
  E->UpdateContents();
  E->StepValue(false);
  E->UpdateEditValues();
  String S = L"x";
  E->ProcessTypedText(S);
  EXPECT_EQ(S, L"x");
  EXPECT_EQ(E->FindEditButtonByShortCut(ShortCut(VK_DOWN, {ssAlt})), nullptr);
}

TEST(AxisGridInplaceEdit, TheCenterFindsTheEditorByItsClass) {
  TEditFixture F;
  TRecordingEditKv* E = F.Edit(ColName);
  // The dialog procedure is a global shared by all tests in the process, so the present one is
  // kept and put back.
  TMemoEditDialogProcKv Saved = MemoEditDialogProc;
  MemoEditDialogProc = &InplaceEditMemoProc;
  InplaceEditMemoCalls = 0;
  bool Handled = false;
  F.Bar(ColName)->SetButtonStyle(cbsEllipsis);
  AxisGridCenter()->EditButtonDefaultActionText(F.Grid, F.Bar(ColName), E, nullptr, F.Bar(ColName)->GetEditButton(),
                                                nullptr, TRect(), false, Handled);
  MemoEditDialogProc = Saved;
  ASSERT_EQ(InplaceEditMemoCalls, 1);
  EXPECT_TRUE(Handled);
  // Through the editor's text into the field.
  EXPECT_EQ(E->GetText(), L"Memo");
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Memo");
}

// ---- Edit styles ---------------------------------------------------------------------------------

TEST(AxisGridInplaceEdit, EditStyleFromTheBar) {
  struct TCase {
    const char* Name;
    Integer Col;
    TCellButtonStyleKv ButtonStyle;
    bool ReadOnly, DropDownForm;
    TEditStyle Expected;
  };
  // The style depends on the field, the button style, the read-only flag and the drop-down form
  // together. With cbsAuto a writable date gives the calendar, a read-only one gives none, and a
  // time gives a drop-down once a form class is named. With cbsAltDropDown a time keeps its
  // calendar style even when read-only.
  const TCase Cases[] = {
      {"date, auto", ColD, cbsAuto, false, false, esDateCalendar},
      {"date, auto, read-only", ColD, cbsAuto, true, false, esSimple},
      {"time, auto", ColT, cbsAuto, false, false, esSimple},
      {"time, auto, drop-down form", ColT, cbsAuto, false, true, esDropDown},
      {"time, alt drop-down", ColT, cbsAltDropDown, false, false, esAltCalendar},
      {"time, alt drop-down, read-only", ColT, cbsAltDropDown, true, false, esAltCalendar},
      {"text, up/down", ColName, cbsUpDown, false, false, esUpDown},
      {"text, alt up/down", ColName, cbsAltUpDown, false, false, esAltUpDown},
      {"text, ellipsis", ColName, cbsEllipsis, false, false, esEllipsis},
      {"text, none", ColName, cbsNone, false, false, esSimple},
      {"text, drop-down", ColName, cbsDropDown, false, false, esDropDown},
      {"number, alt drop-down", ColPrice, cbsAltDropDown, false, false, esAltDropDown},
  };
  // One grid: each case sets all that decides its bar's style before the editor is shown again.
  TEditFixture F;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAxisBarKv* Bar = F.Bar(C.Col);
    Bar->SetButtonStyle(C.ButtonStyle);
    Bar->SetReadOnly(C.ReadOnly);
    // The empty name matters as much as the filled one. The fourth row names a form class on the T
    // bar and the fifth uses the same bar, so the name has to be wiped for the fifth to yield
    // esAltCalendar.
    Bar->GetEditButton()->GetDropDownFormParams()->SetDropDownFormClassName(C.DropDownForm ? L"TSomeFormKv" : L"");
    EXPECT_EQ(F.Edit(C.Col)->GetEditStyle(), C.Expected);
  }
}

TEST(AxisGridInplaceEdit, PickListBarsGetThePickListStyle) {
  TEditFixture F;
  SetBarLists(F.Bar(ColName), {}, {L"Apple", L"Banana"});
  EXPECT_EQ(F.Edit(ColName)->GetEditStyle(), esPickList);
  F.Bar(ColName)->SetButtonStyle(cbsAltDropDown);
  EXPECT_EQ(F.Edit(ColName)->GetEditStyle(), esAltPickList);
  // A read-only bar can't choose from its list, so the same alternative button now yields the
  // general drop-down style in place of the pick-list one.
  F.Bar(ColName)->SetReadOnly(true);
  EXPECT_EQ(F.Edit(ColName)->GetEditStyle(), esAltDropDown);
}

TEST(AxisGridInplaceEdit, AButtonThatGivesNoStyleLeavesNoStaleCalendar) {
  TEditFixture F;
  ASSERT_EQ(F.Edit(ColD)->GetEditStyle(), esDateCalendar);
  // A glyph main button reads as cbsAuto; on a text field it gives nothing to drop down.
  TAxisBarMainEditButtonKv* Main = F.Bar(ColName)->GetEditButton();
  Main->SetVisible(true);
  Main->SetStyle(ebsGlyphKv);
  EXPECT_EQ(F.Edit(ColName)->GetEditStyle(), esSimple);
  // Goes back to the date cell so that the editor holds the calendar style again. Without this
  // step the second text case would start from esSimple and could not show that the calendar is
  // dropped.
  ASSERT_EQ(F.Edit(ColD)->GetEditStyle(), esDateCalendar);
  // A drop-down button on a text field without a pick list: the same.
  Main->SetStyle(ebsDropDownKv);
  F.Bar(ColName)->SetButtonStyle(cbsAuto);
  F.Bar(ColName)->GetEditButtons()->Add();
  EXPECT_EQ(F.Edit(ColName)->GetEditStyle(), esSimple);
}

// ---- Typing into pick-list bars ------------------------------------------------------------------

TEST(AxisGridInplaceEdit, TypingCompletesFromThePickList) {
  struct TCase {
    const char* Name;
    std::initializer_list<const wchar_t*> Keys;
    bool CaseInsensitive, Limit;
    wchar_t Typed;
    const wchar_t* Text;
    Integer SelStart, SelLength;
    Variant Key;  // Unassigned: the key is not looked at
  };
  // A match fills in the whole item, puts the caret after the typed part and selects the rest: "A"
  // gives "Apple" with the caret at 1 and 4 characters selected. "Banana" is item 1, so with the
  // keys 10 and 20 its key is 20, and with the single key 10 it is Null.
  const TCase Cases[] = {
      {"upper case", {}, true, false, L'A', L"Apple", 1, 4, Variant()},
      {"lower case, case-insensitive", {}, true, false, L'a', L"Apple", 1, 4, Variant()},
      {"lower case, case-sensitive", {}, false, false, L'a', L"a", 1, 0, Variant()},
      {"with keys", {L"10", L"20"}, true, false, L'B', L"Banana", 1, 5, Variant(L"20")},
      {"key list too short", {L"10"}, true, false, L'B', L"Banana", 1, 5, Variant(Null)},
      {"limited, no match", {}, true, true, L'Z', L"Elma", 0, 4, Variant()},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new fixture for each row, since every row types into the editor. Each then starts from
    // "Elma", wholly selected, which is also what the row without a match expects to find
    // unchanged.
    TEditFixture F;
    TAxisBarKv* Bar = F.Bar(ColName);
    SetBarLists(Bar, C.Keys, {L"Apple", L"Banana"});
    Bar->SetCaseInsensitiveTextSearch(C.CaseInsensitive);
    Bar->SetLimitTextToListValues(C.Limit);
    // The whole text is selected: what is typed replaces it.
    TRecordingEditKv* E = F.Edit(ColName);
    PostChar(F.EditWnd(), C.Typed);
    EXPECT_EQ(E->GetText(), C.Text);
    EXPECT_EQ(E->GetSelStart(), C.SelStart);
    EXPECT_EQ(E->GetSelLength(), C.SelLength);
    EXPECT_EQ(F.Grid->GetEditTextValue(), C.Text);
    // Unassigned and Null mean different things in this table. Unassigned skips the check, while
    // Null is itself an expected key: the text matched an item that has no key.
    if (!VarIsEmpty(C.Key)) {
      const Variant& Key = F.Grid->GetEditKeyValue();
      if (VarIsNull(C.Key))
        EXPECT_TRUE(VarIsNull(Key));
      else
        EXPECT_EQ(VarToStr(Key), VarToStr(C.Key));
    }
  }
}

TEST(AxisGridInplaceEdit, LimitedPickListBackspaceOnlyMovesTheCaret) {
  TEditFixture F;
  SetBarLists(F.Bar(ColName), {}, {L"Apple", L"Banana"});
  F.Bar(ColName)->SetLimitTextToListValues(true);
  TRecordingEditKv* E = F.Edit(ColName);
  E->SetText(String());
  PostChar(F.EditWnd(), L'A');
  ASSERT_EQ(E->GetText(), L"Apple");
  // The caret stands after "App" with nothing selected. In a limited list, removing a letter would
  // leave a text that is not in the list, so Backspace moves the caret from 3 to 2 and keeps
  // "Apple".
  E->SetSel(3, 0);
  PostKey(F.EditWnd(), VK_BACK);
  EXPECT_EQ(E->GetText(), L"Apple");
  EXPECT_EQ(E->GetSelStart(), 2);
  EXPECT_EQ(E->GetSelLength(), 0);
}

TEST(AxisGridInplaceEdit, ASurrogatePairIsTypedAsOneCharacter) {
  TEditFixture F;
  const String Math = String(L"\xD835\xDC9C") + L"pple";  // MATHEMATICAL SCRIPT CAPITAL A
  SetBarLists(F.Bar(ColName), {}, {Math.c_str(), L"Banana"});
  TRecordingEditKv* E = F.Edit(ColName);
  E->SetText(String());
  E->Typed.clear();
  // Both halves are queued before the queue is run, as they are for one typed character. The
  // editor has to hold the first half until the second arrives and hand both on as one string.
  PostMessageW(F.EditWnd(), WM_CHAR, 0xD835, 1);
  PostMessageW(F.EditWnd(), WM_CHAR, 0xDC9C, 1);
  Pump();
  ASSERT_EQ(E->Typed.size(), 1u);
  EXPECT_EQ(E->Typed[0], String(L"\xD835\xDC9C"));
  EXPECT_EQ(E->GetText(), Math);
  // Positions count UTF-16 units, not characters. The one visible character takes two, so the
  // caret is at 2 and the completed "pple" makes up the 4 selected units.
  EXPECT_EQ(E->GetSelStart(), 2);
  EXPECT_EQ(E->GetSelLength(), 4);
}

TEST(AxisGridInplaceEdit, KeyPickListTextAndKeyArePostedTogether) {
  TEditFixture F;
  SetBarLists(F.Bar(ColId), {L"1", L"2"}, {L"one", L"two"});
  TRecordingEditKv* E = F.Edit(ColId);
  EXPECT_EQ(E->GetText(), L"one");
  // The editor shows the item text for the stored key, so ID 1 reads "one". Typing "t" replaces it
  // and completes to "two", whose key is 2. That key, not the shown text, is what reaches the
  // integer field.
  PostChar(F.EditWnd(), L't');
  EXPECT_EQ(E->GetText(), L"two");
  EXPECT_EQ(VarToStr(F.Grid->GetEditKeyValue()), L"2");
  F.Grid->UpdateData();
  F.DS->Post();
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 2);
}

TEST(AxisGridInplaceEdit, DeleteOfTheWholeTextEmptiesAKeyPickList) {
  TEditFixture F;
  SetBarLists(F.Bar(ColId), {L"1", L"2"}, {L"one", L"two"});
  TRecordingEditKv* E = F.Edit(ColId);
  ASSERT_EQ(E->GetEditStyle(), esPickList);
  E->SelectAll();
  // With everything selected the key empties the cell, though an empty text is no item of the
  // list. The key has to become Null along with the text, or the old ID would still be posted.
  PostKey(F.EditWnd(), VK_DELETE);
  EXPECT_EQ(E->GetText(), L"");
  EXPECT_EQ(F.Grid->GetEditTextValue(), L"");
  EXPECT_TRUE(VarIsNull(F.Grid->GetEditKeyValue()));
}

// ---- Keys ----------------------------------------------------------------------------------------

TEST(AxisGridInplaceEdit, CtrlEnterInAnEllipsisCellClicksTheButtonOnce) {
  TEditFixture F;
  Integer Clicks = 0;
  F.Grid->SetOnEditButtonClick([&](TObject*) { ++Clicks; });
  F.Bar(ColName)->SetButtonStyle(cbsEllipsis);
  F.Bar(ColName)->SetWordWrap(false);
  TRecordingEditKv* E = F.Edit(ColName);
  // The caret is at the end and nothing is selected, so a line feed that got through would show up
  // as a longer text.
  E->SetSel(4, 0);
  PostKey(F.EditWnd(), VK_RETURN, false, true);
  EXPECT_EQ(E->GetText(), L"Elma");
  // The line feed Ctrl+Enter types, posted late, is dropped too.
  SetKeys(false, true);
  // PostChar leaves the modifiers alone, so Ctrl is held down through SetKeys around the call. The
  // click count stays at one, since the character must not press the button a second time.
  PostChar(F.EditWnd(), 10);
  SetKeys(false, false);
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(E->GetText(), L"Elma");
}

TEST(AxisGridInplaceEdit, ACommaInANumberIsTheDecimalSeparator) {
  TEditFixture F;
  // FormatSettings is shared by the whole process. The separator is put back before the
  // expectation is checked, so the outcome of this test can't affect later ones.
  Char Old = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = L'.';
  TRecordingEditKv* E = F.Edit(ColPrice);
  E->SelectAll();
  Type(F.EditWnd(), L"1,5");
  FormatSettings.DecimalSeparator = Old;
  EXPECT_EQ(E->GetText(), L"1.5");
}

TEST(AxisGridInplaceEdit, UpInAWrappedEditorReachesTheGridOnlyWhenTheEditorAlwaysShows) {
  for (bool AlwaysShow : {false, true}) {
    SCOPED_TRACE(AlwaysShow ? "always shown" : "shown on demand");
    TEditFixture F;
    F.Bar(ColName)->SetWordWrap(true);
    F.Grid->SetRowHeights(2, 60);
    if (AlwaysShow) F.Grid->SetOptions(F.Grid->GetOptions() + TGridOptionsKv{goAlwaysShowEditorKv});
    // The second record is made current and row 2 selected, so there is a row above for the grid
    // to move to when Up gets through.
    F.DS->Next();
    F.Grid->SetRow(2);
    TRecordingEditKv* E = F.Edit(ColName);
    ASSERT_TRUE(E->GetWordWrap());
    E->SetSel(2, 0);
    // Preparing the cell may itself send keys to the grid. Clearing the record here ties whatever
    // is found below to the Up key posted next.
    F.Grid->GridKeys.clear();
    PostKey(F.EditWnd(), VK_UP);
    bool GridHeard = std::find(F.Grid->GridKeys.begin(), F.Grid->GridKeys.end(), VK_UP) != F.Grid->GridKeys.end();
    EXPECT_EQ(GridHeard, AlwaysShow);
  }
}

TEST(AxisGridInplaceEdit, AnEditButtonsShortCutPressesAndClicksIt) {
  TEditFixture F;
  TAxisBarEditButtonKv* Extra = F.Bar(ColName)->GetEditButtons()->Add();
  Extra->SetShortCut(ShortCut(L'K', {ssCtrl}));
  Integer Downs = 0, Clicks = 0;
  Extra->SetOnDown([&](TObject*, bool, bool&, bool& Handled) {
    ++Downs;
    Handled = true;
  });
  Extra->SetOnClick([&](TObject*, bool& Handled) {
    ++Clicks;
    Handled = true;
  });
  TRecordingEditKv* E = F.Edit(ColName);
  // The one key press has to run both steps of a mouse click, the press and the release. The text
  // is checked as well, since a letter that reached the cell would replace the selected "Elma".
  PostKey(F.EditWnd(), L'K', false, true);
  EXPECT_EQ(Downs, 1);
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(E->GetText(), L"Elma");
}

TEST(AxisGridInplaceEdit, AnUpDownButtonStepsByIncrementAfterPostingTheText) {
  TEditFixture F;
  F.Bar(ColPrice)->SetButtonStyle(cbsUpDown);
  F.Bar(ColPrice)->SetIncrement(2.5);
  TRecordingEditKv* E = F.Edit(ColPrice);
  ASSERT_EQ(E->GetEditStyle(), esUpDown);
  E->SelectAll();
  Type(F.EditWnd(), L"10");
  // Entry 0 of the box's list is the control of the bar's main button; extra buttons come after
  // it.
  TEditButtonControlKv* Main = E->GetButtonsBox()->GetBtnCtlList()[0].EditButtonControl;
  ASSERT_NE(Main, nullptr);
  bool AutoRepeat = false, Handled = false;
  // The typed 10 is still in the editor when the button goes down. It has to be posted before the
  // step: 10 + 2.5 gives 12.5, whereas stepping the stored 2.5 would give 5. The second call steps
  // down and returns to 10.
  E->EditButtonDown(Main, true, AutoRepeat, Handled);
  EXPECT_TRUE(Handled);
  EXPECT_DOUBLE_EQ(F.DS->FieldByName(L"PRICE")->GetAsFloat(), 12.5);
  E->EditButtonDown(Main, false, AutoRepeat, Handled);
  EXPECT_DOUBLE_EQ(F.DS->FieldByName(L"PRICE")->GetAsFloat(), 10.0);
}

TEST(AxisGridInplaceEdit, ASecondPressWhileTheFormsGuardWaitsDoesNotReopenIt) {
  TEditFixture F;
  F.Bar(ColName)->SetButtonStyle(cbsDropDown);
  TRecordingEditKv* E = F.Edit(ColName);
  TEditButtonControlKv* Main = E->GetButtonsBox()->GetBtnCtlList()[0].EditButtonControl;
  ASSERT_NE(Main, nullptr);
  bool AutoRepeat = false, Handled = false;
  E->EditButtonDown(Main, false, AutoRepeat, Handled);
  EXPECT_EQ(E->FormsOpened, 1);
  // The form closed and posted its guard; the press that closed it comes before the guard is read.
  TObject* Button = F.Bar(ColName)->GetEditButton();
  // The message is only queued here and stays so until Pump runs. The pending check finds it by
  // its window and button, and the press that follows must leave FormsOpened at 1.
  PostMessageW(E->GetHandle(), WM_USER, WPARAM(E->GetHandle()), reinterpret_cast<LPARAM>(Button));
  EXPECT_TRUE(E->IsDropDownFormClosePending(Main, F.Bar(ColName)->GetEditButton()));
  E->EditButtonDown(Main, false, AutoRepeat, Handled);
  EXPECT_EQ(E->FormsOpened, 1);
  // Reading the guard takes it out of the queue. From then on a press counts as a new one, so the
  // next call opens the form a second time.
  Pump();
  E->EditButtonDown(Main, false, AutoRepeat, Handled);
  EXPECT_EQ(E->FormsOpened, 2);
}

// ---- Clipboard -----------------------------------------------------------------------------------

TEST(AxisGridInplaceEdit, PastesAreFilteredAndCut) {
  struct TCase {
    const char* Name;
    Integer Col;
    std::initializer_list<const wchar_t*> Picks;
    bool Limit;
    const wchar_t* Clip;
    const wchar_t* Text;
    Integer SelStart, SelLength;
  };
  // Refused characters go first, then the text is cut or matched. In the digits field "1x2"
  // becomes "12", which is in the list, while "9" is not and leaves the old "1" selected. In NAME
  // the 26 letters are cut to the field's 20.
  const TCase Cases[] = {
      {"longer than the limit", ColName, {}, false, L"abcdefghijklmnopqrstuvwxyz", L"abcdefghijklmnopqrst", 20, 0},
      {"refused characters", ColCode, {}, false, L"1x2", L"12", 2, 0},
      {"refused characters on a limited pick list", ColCode, {L"12", L"345"}, true, L"1x2", L"12", 2, 0},
      {"no match on a limited pick list", ColCode, {L"12", L"345"}, true, L"9", L"1", 0, 1},
      {"cut on a limited pick list", ColCode, {L"12345"}, true, L"1234567", L"12345", 5, 0},
      // As typing does: the completed tail is selected.
      {"a limited pick list completes", ColName, {L"Apple", L"Banana"}, true, L"Ba", L"Banana", 2, 4},
      {"an open pick list takes it as it is", ColName, {L"Apple", L"Banana"}, false, L"Ba", L"Ba", 2, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEditFixture F;
    F.Bar(C.Col)->SetLimitTextToListValues(C.Limit);
    if (C.Picks.size()) SetBarLists(F.Bar(C.Col), {}, C.Picks);
    TRecordingEditKv* E = F.Edit(C.Col);
    E->SelectAll();
    Clipboard()->SetAsText(C.Clip);
    // Sent rather than posted, so the paste is finished when the call returns and no Pump is
    // needed before the checks.
    SendMessageW(F.EditWnd(), WM_PASTE, 0, 0);
    EXPECT_EQ(E->GetText(), C.Text);
    EXPECT_EQ(F.Grid->GetEditTextValue(), C.Text);
    EXPECT_EQ(E->GetSelStart(), C.SelStart);
    EXPECT_EQ(E->GetSelLength(), C.SelLength);
  }
}

// ---- Reloading -----------------------------------------------------------------------------------

TEST(AxisGridInplaceEdit, AnotherControlsChangeReloadsItAndEqualTextsKeepTheSelection) {
  TEditFixture F;
  TRecordingEditKv* E = F.Edit(ColName);
  F.DS->Edit();
  F.DS->FieldByName(L"NAME")->SetAsString(L"Kiraz");
  Pump();
  EXPECT_EQ(E->GetText(), L"Kiraz");
  // Two characters in the middle are selected and the field is then set to the text it already
  // has. A reload that wrote the text again would lose that selection.
  E->SetSel(1, 2);
  F.DS->FieldByName(L"NAME")->SetAsString(L"Kiraz");
  Pump();
  EXPECT_EQ(E->GetSelStart(), 1);
  EXPECT_EQ(E->GetSelLength(), 2);
}

// ---- Lookup bars ---------------------------------------------------------------------------------

TEST(AxisGridInplaceEdit, LookupTypingCompletesAndTheKeyIsPosted) {
  TEditFixture F;
  auto* Cities = new TArrayDataSet(F.Form.Form);
  Cities->GetFieldDefs()->Add(L"CODE", ftInteger);
  Cities->GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  Cities->Open();
  Cities->AppendRecord({6, L"Ankara"});
  Cities->AppendRecord({34, L"Istanbul"});
  Cities->AppendRecord({35, L"Izmir"});
  // This is a second bar on ID, next to the plain one the grid already has. The first one stays
  // free of lookup settings, and the new bar is addressed by its own index.
  TAxisBarKv* Bar = F.Grid->GetAxisBars()->Add();
  Bar->SetFieldName(L"ID");
  TDBLookupDataKv* L = Bar->GetLookupParams();
  L->SetKeyFieldNames(L"ID");
  L->SetLookupDataSet(Cities);
  L->SetLookupKeyFieldNames(L"CODE");
  L->SetLookupDisplayFieldName(L"CITY");
  ASSERT_TRUE(L->GetLookupActive());
  TRecordingEditKv* E = F.Edit(Bar->GetIndex());
  ASSERT_EQ(E->GetEditStyle(), esLookupDataList);

  struct TStep {
    bool Limit;
    wchar_t Typed;
    const wchar_t* Text;
    Integer SelStart, SelLength;
    Integer Key;  // -1: Null
  };
  // A lookup bar takes only what its list holds until that limit is lifted.
  const TStep Steps[] = {{true, L'I', L"Istanbul", 1, 7, 34},
                         {true, L'z', L"Izmir", 2, 3, 35},
                         {true, L'q', L"Izmir", 2, 3, 35},
                         {false, L'q', L"Izq", 3, 0, -1}};
  // The steps run in one editor and build on each other. "I" finds Istanbul first, then "z"
  // replaces the selected tail, and "Iz" leads to Izmir with key 35. A limited "q" changes
  // nothing; with the limit lifted it replaces "mir", giving "Izq", which matches no city, so the
  // key becomes Null.
  E->SelectAll();
  for (const TStep& S : Steps) {
    SCOPED_TRACE(testing::Message() << char(S.Typed) << (S.Limit ? " limited" : ""));
    Bar->SetLimitTextToListValues(S.Limit);
    PostChar(F.EditWnd(), S.Typed);
    EXPECT_EQ(E->GetText(), S.Text);
    EXPECT_EQ(E->GetSelStart(), S.SelStart);
    EXPECT_EQ(E->GetSelLength(), S.SelLength);
    EXPECT_EQ(F.Grid->GetEditTextValue(), S.Text);
    if (S.Key < 0)
      EXPECT_TRUE(VarIsNull(F.Grid->GetEditKeyValue()));
    else
      EXPECT_EQ(VarToStr(F.Grid->GetEditKeyValue()), IntToStr(S.Key));
  }
  // Delete with the whole text selected empties the text and the key.
  E->SelectAll();
  PostKey(F.EditWnd(), VK_DELETE);
  EXPECT_EQ(E->GetText(), L"");
  EXPECT_EQ(F.Grid->GetEditTextValue(), L"");
  EXPECT_TRUE(VarIsNull(F.Grid->GetEditKeyValue()));
  // A chosen city is what the grid posts.
  PostChar(F.EditWnd(), L'A');
  // "A" completes to Ankara, and its CODE of 6 is written to the bar's field, ID. The city name
  // stays a display value.
  F.Grid->UpdateData();
  F.DS->Post();
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 6);
}

// ---- Read-only cells, buttons, the image ---------------------------------------------------------

TEST(AxisGridInplaceEdit, AReadOnlyBarMakesAReadOnlyEditorTheGridTrusts) {
  TEditFixture F;
  F.Bar(ColName)->SetReadOnly(true);
  TRecordingEditKv* E = F.Edit(ColName);
  EXPECT_TRUE(E->GetReadOnly());
  EXPECT_TRUE(E->GetReadOnlyStored());
  EXPECT_FALSE(F.Grid->CanEditAcceptKey(L'x'));
  EXPECT_FALSE(F.Grid->CanEditModifyCell());
  PostChar(F.EditWnd(), L'x');
  EXPECT_EQ(E->GetText(), L"Elma");
  // Reloading forgets the flag until the cell is loaded again.
  F.Bar(ColName)->SetReadOnly(false);
  // Loading the editor stored the read-only state, so changing the bar is not enough. Once the
  // editor is invalidated, the state is worked out anew from the bar.
  F.Grid->InvalidateEditor();
  EXPECT_FALSE(E->GetReadOnly());
  EXPECT_TRUE(F.Grid->CanEditAcceptKey(L'x'));
}

TEST(AxisGridInplaceEdit, TheMainButtonsClickFiresBothEditButtonClickEvents) {
  TEditFixture F;
  Integer GridClicks = 0, BarClicks = 0;
  F.Grid->SetOnEditButtonClick([&](TObject*) { ++GridClicks; });
  F.Bar(ColName)->SetOnEditButtonClick([&](TObject*, bool& Handled) {
    ++BarClicks;
    Handled = true;
  });
  F.Bar(ColName)->SetButtonStyle(cbsEllipsis);
  TRecordingEditKv* E = F.Edit(ColName);
  TEditButtonControlKv* Main = E->GetButtonsBox()->GetBtnCtlList()[0].EditButtonControl;
  E->EditButtonClick(Main);
  EXPECT_EQ(GridClicks, 1);
  EXPECT_EQ(BarClicks, 1);
  // The bar's pressed state is the editor's while the editor edits it.
  F.Bar(ColName)->SetEditButtonPressed(true);
  EXPECT_TRUE(Main->GetAlwaysDown());
  EXPECT_TRUE(F.Bar(ColName)->GetEditButtonPressed());
  EXPECT_FALSE(F.Bar(ColPrice)->GetEditButtonPressed());
  // Pressing another bar's button must leave this editor's main button as it is: the pressed state
  // is passed on only for the bar being edited.
  F.Bar(ColPrice)->SetEditButtonPressed(true);
  EXPECT_TRUE(Main->GetAlwaysDown());
}

TEST(AxisGridInplaceEdit, TheTextLeavesRoomForTheButtonsAndTheImage) {
  TEditFixture F;
  auto* Images = new TImageList(F.Form.Form);
  Images->SetWidth(16);
  Images->SetHeight(16);
  TAxisBarKv* Bar = F.Bar(ColName);
  SetBarLists(Bar, {}, {L"Apple", L"Banana"});
  Bar->SetImageList(Images);
  Bar->SetShowImageAndText(true);
  Bar->SetButtonStyle(cbsEllipsis);
  TRecordingEditKv* E = F.Edit(ColName);
  TRect R = E->GetEditRect();
  Integer ButtonsWidth = E->GetButtonsBox()->GetButtonsWidth();
  ASSERT_GT(ButtonsWidth, 0);
  // From the left come the grid's cell offset, the 16 pixel image and 5 more. From the right the
  // buttons and 2 more are taken off. The inner text control has to fill just what is left.
  EXPECT_EQ(R.Left, F.Grid->GetAxisBarDataCellHorzOffset() + 16 + 5);
  EXPECT_EQ(R.Right, E->GetWidth() - 2 - ButtonsWidth);
  TInplaceEditCoreControl* Core = E->GetEditCoreControl();
  EXPECT_EQ(Core->GetLeft(), R.Left);
  EXPECT_EQ(Core->GetLeft() + Core->GetWidth(), R.Right);
  // The image follows the text: the index of the pick-list item, else the not-in-list image.
  Bar->SetNotInKeyListIndex(7);
  E->SelectAll();
  Type(F.EditWnd(), L"B");
  EXPECT_EQ(E->GetText(), L"Banana");
  EXPECT_EQ(E->GetImageIndex(), 1);
  E->SelectAll();
  PostChar(F.EditWnd(), L'Q');
  // "Banana" is item 1 of the list and so shows image 1. "Q" matches nothing, so the index set as
  // not-in-list, 7, is used.
  EXPECT_EQ(E->GetImageIndex(), 7);
}

TEST(AxisGridInplaceEdit, ADoubleClickStepsTheValue) {
  TEditFixture F;
  F.Bar(ColPrice)->SetDblClickNextVal(true);
  TRecordingEditKv* E = F.Edit(ColPrice);
  TRect R = E->GetEditCoreControl()->GetClientRect();
  // The middle of the inner text control, in its own client coordinates, so the click falls on the
  // text and not on a button.
  LPARAM At = MAKELPARAM(R.Width() / 2, R.Height() / 2);
  PostMessageW(F.EditWnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, At);
  PostMessageW(F.EditWnd(), WM_LBUTTONUP, 0, At);
  Pump();
  EXPECT_DOUBLE_EQ(F.DS->FieldByName(L"PRICE")->GetAsFloat(), 3.5);
  // Shift is given both as key state and as a flag in the messages, so the two agree whichever one
  // is read. It reverses the step: 2.5 goes up to 3.5 on the plain double click and back to 2.5 on
  // this one.
  SetKeys(true, false);
  PostMessageW(F.EditWnd(), WM_LBUTTONDBLCLK, MK_LBUTTON | MK_SHIFT, At);
  PostMessageW(F.EditWnd(), WM_LBUTTONUP, MK_SHIFT, At);
  Pump();
  SetKeys(false, false);
  EXPECT_DOUBLE_EQ(F.DS->FieldByName(L"PRICE")->GetAsFloat(), 2.5);
}

TEST(AxisGridInplaceEdit, DeleteInALimitedListWithANotInListHandlerDeletesOnce) {
  struct TCase {
    Integer SelStart, SelLength;
    const wchar_t* Text;
  };
  // Both rows start from "Apple". Deleting the two selected letters leaves "Ale", and deleting one
  // letter after the caret leaves "Aple". Were the key handled twice, the results would be "Ae"
  // and "Ale".
  const TCase Cases[] = {{1, 2, L"Ale"}, {1, 0, L"Aple"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.SelStart << "," << C.SelLength);
    TEditFixture F;
    TAxisBarKv* Bar = F.Bar(ColName);
    SetBarLists(Bar, {}, {L"Apple", L"Banana"});
    Bar->SetLimitTextToListValues(true);
    // The handler does nothing. What counts is that one is set: with it, a limited list lets
    // Delete leave a text that is not among its items.
    Bar->SetOnNotInList([](TObject*, const String&, bool&) {});
    TRecordingEditKv* E = F.Edit(ColName);
    E->SelectAll();
    PostChar(F.EditWnd(), L'A');
    ASSERT_EQ(E->GetText(), L"Apple");
    E->SetSel(C.SelStart, C.SelLength);
    PostKey(F.EditWnd(), VK_DELETE);
    EXPECT_EQ(E->GetText(), C.Text);
    EXPECT_EQ(E->GetSelStart(), C.SelStart);
    EXPECT_EQ(F.Grid->GetEditTextValue(), C.Text);
  }
}

void PostAltKey(HWND Wnd, Word Key) {
  // Windows sends keys pressed with Alt as WM_SYSKEYDOWN and WM_SYSKEYUP. Bit 29 of the last
  // parameter says that Alt is down, and the release also carries bits 30 and 31. The key state is
  // set to match and cleared afterwards.
  SetKeys(false, false, true);
  PostMessageW(Wnd, WM_SYSKEYDOWN, Key, LPARAM(0x20000001));
  Pump();
  PostMessageW(Wnd, WM_SYSKEYUP, Key, LPARAM(0xE0000001));
  Pump();
  SetKeys(false, false);
}

TEST(AxisGridInplaceEdit, ListKeysOpenCloseAndGoToTheOpenList) {
  TEditFixture F;
  SetBarLists(F.Bar(ColName), {}, {L"Apple", L"Banana"});
  TRecordingEditKv* E = F.Edit(ColName);
  ASSERT_EQ(E->GetEditStyle(), esPickList);
  auto* StandIn = new TEdit(F.Form.Form);
  E->ListStandIn = StandIn;
  HWND W = F.EditWnd();
  struct TStep {
    const char* Name;
    std::function<void()> Press;
    std::vector<String> Log;
  };
  const TStep Steps[] = {
      {"Alt+Down opens", [&] { PostAltKey(W, VK_DOWN); }, {L"drop down"}},
      {"Down goes to the list", [&] { PostKey(W, VK_DOWN); }, {L"list key 40"}},
      {"Ctrl+End goes to the list", [&] { PostKey(W, VK_END, false, true); }, {L"list key 35"}},
      {"a character with a key's code is typed", [&] { PostChar(W, L'('); }, {}},
      {"Alt+Up closes accepting", [&] { PostAltKey(W, VK_UP); }, {L"close accepting"}},
      {"Ctrl+Enter opens", [&] { PostKey(W, VK_RETURN, false, true); }, {L"drop down"}},
      {"Escape closes", [&] { PostKey(W, VK_ESCAPE); }, {L"close"}},
      {"Down without a list goes on", [&] { PostKey(W, VK_DOWN); }, {}},
  };
  // The order of the steps matters, as one leaves the list open or closed for the next. The
  // character "(" has code 40, the same as VK_DOWN, so it shows that characters are not taken for
  // list keys while the list is open.
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.Name);
    E->Log.clear();
    S.Press();
    EXPECT_EQ(E->Log, S.Log);
  }
  EXPECT_NE(E->GetText().find(L'('), String::npos);
}

TEST(AxisGridInplaceEdit, AnOpenListClosesWhenTheFocusGoesElsewhere) {
  TEditFixture F;
  SetBarLists(F.Bar(ColName), {}, {L"Apple", L"Banana"});
  TRecordingEditKv* E = F.Edit(ColName);
  auto* Other = new TEdit(F.Form.Form);
  Other->SetParent(F.Form.Form);
  Other->SetBounds(0, 300, 100, 20);
  E->ListStandIn = new TEdit(F.Form.Form);
  PostAltKey(F.EditWnd(), VK_DOWN);
  ASSERT_TRUE(E->GetListVisible());
  // Drops the "drop down" entry, so that the comparison below sees only what the change of focus
  // causes. The expected "close" is the one without accepting: leaving the editor must not choose
  // an item.
  E->Log.clear();
  Other->SetFocus();
  Pump();
  EXPECT_EQ(E->Log, std::vector<String>{L"close"});
}

TEST(AxisGridInplaceEdit, ARefusedCharacterIsEaten) {
  TEditFixture F;
  TRecordingEditKv* E = F.Edit(ColCode);
  E->SelectAll();
  Type(F.EditWnd(), L"4x2");
  EXPECT_EQ(E->GetText(), L"42");
  EXPECT_EQ(F.Grid->GetEditTextValue(), L"42");
}

TEST(AxisGridInplaceEdit, ANumberFieldEatsLettersAndTakesDigits) {
  // "." and "," are both the decimal separator here, converted before the field is asked.
  const Char D = FormatSettings.DecimalSeparator;
  struct TCase {
    const char* Name;
    Integer Col;
    String Typed, Text;
  };
  // An integer drops both separators, so "1.5,0" turns into "150". A float takes either one as the
  // decimal separator, keeps the sign and the exponent letter, and drops what can't belong to a
  // number, such as the final "q".
  const TCase Cases[] = {
      {"integer, letters", ColId, L"4x2", L"42"},
      {"integer, sign and exponent letter", ColId, L"-7e", L"-7"},
      {"integer, separators", ColId, L"1.5,0", L"150"},
      {"float, letters", ColPrice, L"7ab", L"7"},
      {"float, dot", ColPrice, L"1.5", String(L"1") + D + L"5"},
      {"float, comma and exponent", ColPrice, L"-2,5E3q", String(L"-2") + D + L"5E3"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEditFixture F;
    TRecordingEditKv* E = F.Edit(C.Col);
    E->SelectAll();
    Type(F.EditWnd(), C.Typed);
    EXPECT_EQ(E->GetText(), C.Text);
    EXPECT_EQ(F.Grid->GetEditTextValue(), C.Text);
  }
}

}  // namespace inplaceedittest
