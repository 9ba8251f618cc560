// The cell editor's drop-down lists under Wine's null driver: the data-list box (through the fake
// box), the pick list, a calendar and a calculator (stand-ins installed in the library manager),
// their sizes, the keys that open and close them, what an accept writes (and what a failed one
// leaves), the list text filter and the MRU popup.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/DB.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEditLists.h"
#include "kvlib/editors/CalculatorKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/foundation/toolctrls/PopupDateTimePicker.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"
#include "tests/kvlib/axisgrid/FakePopupDataGridBoxKv.h"
#include "tests/kvlib/axisgrid/InplaceEditTestUtil.h"

using namespace axisgridtest;
using ctltest::Pump;

namespace {

// A calendar that opens at nothing and answers the date-time the test chose.
class TFakePickerKv : public TPopupInactiveFormKv, public IPopupDateTimePickerKv {
  // Supplies the StaticClass that TFakePopupsScope registers; the library manager is given a
  // class, not an instance.
  DECLARE_CLASS(TFakePickerKv, TPopupInactiveFormKv)
 public:
  explicit TFakePickerKv(TComponent* AOwner) : TPopupInactiveFormKv(AOwner) {}
  TDateTime GetDateTime() override { return Chosen; }
  TCalendarDateTimeUnitsKv GetTimeUnits() override { return Units; }
  bool GetAllowFocus() override { return false; }
  bool GetWantFocus() override { return false; }
  void Cancel() override { ++Cancels; }
  void SetTimeUnits(TCalendarDateTimeUnitsKv Value) override { Units = Value; }
  void SetFont(TFont*) override {}
  // Shows no window. It keeps the start value and the callback, and the test plays the user by
  // setting Chosen and calling OnClose with true to accept.
  void DropDown(const TPoint&, const TCloseWinCallbackProcKv& Callback, TDateTime DateTime) override {
    Start = DateTime;
    OnClose = Callback;
    ++DropDowns;
  }
  void UpdateSize() override {}
  // Start is what the editor passed in, Chosen what it will read back. They are separate, so a
  // test can check both directions.
  TDateTime Chosen{0.0}, Start{0.0};
  TCalendarDateTimeUnitsKv Units;
  TCloseWinCallbackProcKv OnClose;
  Integer DropDowns = 0, Cancels = 0;
};

// A calculator that keeps the value it is given and answers the one the test sets.
class TFakeCalculatorKv : public TPopupInactiveFormKv, public IPopupCalculatorKv {
  DECLARE_CLASS(TFakeCalculatorKv, TPopupInactiveFormKv)
 public:
  explicit TFakeCalculatorKv(TComponent* AOwner) : TPopupInactiveFormKv(AOwner) {}
  bool GetEnterCanClose() override { return true; }
  bool GetFlat() override { return Flat; }
  Variant GetValue() override { return Value; }
  bool IsReady() override { return true; }
  void SetFlat(bool V) override { Flat = V; }
  // Given logs each value passed through this setter, while tests overwrite Value directly to fake
  // a result. Given.back() therefore still tells what the editor handed over last.
  void SetValue(const Variant& V) override {
    Value = V;
    Given.push_back(V);
  }
  void SetTextHeight(const Variant&) override {}
  // Like the picker, it only keeps the callback; the test calls OnClose to report the end of the
  // input.
  void Show(const TPoint&, const TCloseCallbackKv& Callback) override {
    OnClose = Callback;
    ++Shows;
  }
  void Hide() override { ++Hides; }
  Variant Value;
  std::vector<Variant> Given;
  bool Flat = false;
  TCloseCallbackKv OnClose;
  Integer Shows = 0, Hides = 0;
};

// Installs the stand-in popups in the library manager for one test.
struct TFakePopupsScope {
  TWinControlClass SavedPicker = KvLibManager()->GetPopupDateTimePickerClass();
  TWinControlClass SavedCalculator = KvLibManager()->GetPopupCalculatorClass();
  TFakePopupsScope() {
    KvLibManager()->SetPopupDateTimePickerClass(TFakePickerKv::StaticClass());
    KvLibManager()->SetPopupCalculatorClass(TFakeCalculatorKv::StaticClass());
  }
  ~TFakePopupsScope() {
    KvLibManager()->SetPopupDateTimePickerClass(SavedPicker);
    KvLibManager()->SetPopupCalculatorClass(SavedCalculator);
  }
};

// Routes the grid's edit permission through CanEditModifyCell, so whether an accept may write
// depends on the cell being edited.
class TListsGridKv : public TTestAxisGridKv {
  DECLARE_CLASS(TListsGridKv, TTestAxisGridKv)
 public:
  using TTestAxisGridKv::TTestAxisGridKv;
  // As the data grid answers.
  bool CanEditModify() override { return CanEditModifyCell(); }
};

// An array dataset that cannot say where a record stands.
class TUnsequencedDataSet : public TArrayDataSet {
 public:
  using TArrayDataSet::TArrayDataSet;
  // With this answer the editor cannot size the list by its records and falls back to the bar's
  // DropDownRows.
  bool IsSequenced() override { return false; }
};

// The grid over ID, NAME, PRICE (float), DT (date-time), KEYID (an integer looked up in the list
// as LNAME), shown and focused; the list dataset NAME, CODE holds Table, Stable, Other. The fake
// box factory and the stand-in popups are installed first.
struct TListsFixture {
  // Member order matters: the factories go in before the form and the grid exist. Destruction runs
  // in reverse, so the form goes while the fakes are still installed, and the earlier factories
  // come back last.
  TFakeDataGridBoxScope Boxes;
  TFakePopupsScope Popups;
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* DS;
  TDataSource* Source;
  TArrayDataSet* ListDS;
  TDataSource* ListSource;
  TListsGridKv* Grid;

  // Sequenced picks the list dataset's type and EmptyList leaves out its three records; together
  // they select how the data list gets its row count. The datasets, sources and grid are all
  // created with the form as owner.
  explicit TListsFixture(bool Sequenced = true, bool EmptyList = false)
      : DS(new TArrayDataSet(Form.Form)),
        Source(new TDataSource(Form.Form)),
        ListDS(Sequenced ? new TArrayDataSet(Form.Form) : new TUnsequencedDataSet(Form.Form)),
        ListSource(new TDataSource(Form.Form)),
        Grid(new TListsGridKv(Form.Form)) {
    // The order of these definitions fixes the bar positions, which the Col constants repeat; a
    // field inserted here shifts them.
    DS->GetFieldDefs()->Add(L"ID", ftInteger);
    DS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    DS->GetFieldDefs()->Add(L"PRICE", ftFloat);
    DS->GetFieldDefs()->Add(L"DT", ftDateTime);
    DS->GetFieldDefs()->Add(L"KEYID", ftInteger);
    DS->Open();
    // The null date lets the calendar test see the start value for an empty field, and the 46000.5
    // in the next record the one for a filled field.
    DS->AppendRecord({1, L"Table", 2.5, Variant(), 1});
    DS->AppendRecord({2, L"Other", 4.0, 46000.5, 2});
    // Appending leaves the dataset on the last record, while the tests count on ID 1 with the name
    // "Table".
    DS->First();
    ListDS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    ListDS->GetFieldDefs()->Add(L"CODE", ftWideString, 20);
    ListDS->GetFieldDefs()->Add(L"LID", ftInteger);
    ListDS->Open();
    if (!EmptyList) {
      ListDS->AppendRecord({L"Table", L"t1", 1});
      ListDS->AppendRecord({L"Stable", L"s1", 2});
      ListDS->AppendRecord({L"Other", L"o1", 3});
    }
    ListDS->First();
    ListSource->SetDataSet(ListDS);
    Source->SetDataSet(DS);
    PlaceEditingGrid(Grid, Form.Form, Source);
    Grid->GetAxisBars()->AddAllBars(true);
    // The form is shown before the grid takes the focus, since a window that is not visible cannot
    // hold it; Pump then handles the messages this caused.
    ctltest::ShowSettled(Form.Form);
    Grid->SetFocus();
    Pump();
  }
  TAxisBarKv* Bar(Integer I) const { return Grid->GetAxisBars()->GetAxisBar(I); }
  // Null when the grid has no editor or one of another type, so EditWnd may be called only after
  // one of the Edit methods.
  TDBAxisGridInplaceEdit* Editor() const { return dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->GetInplaceEditor()); }
  // The window that receives the posted keys: the inner edit control's, not the editor's own.
  HWND EditWnd() const { return Editor()->GetEditCoreControl()->GetHandle(); }
  TDBAxisGridInplaceEdit* Edit(Integer Col) { return ShowEditorAt(Grid, Col); }
  // NAME as a data list over the list dataset.
  TDBAxisGridInplaceEdit* EditDataList() {
    // Set before the editor opens, because the editor takes its style from the bar's settings.
    Bar(ColName)->GetDropDownBox()->SetListSource(ListSource);
    return Edit(ColName);
  }
  // KEYID looked up in the list: LID -> NAME.
  TDBAxisGridInplaceEdit* EditLookup() {
    // KEYID holds a list LID and the cell shows that row's NAME: KEYID 1 shows "Table", and 2
    // would show "Stable". The main dataset's own NAME column plays no part in this.
    TDBLookupDataKv* L = Bar(ColKey)->GetLookupParams();
    L->SetKeyFieldNames(L"KEYID");
    L->SetLookupDataSet(ListDS);
    L->SetLookupKeyFieldNames(L"LID");
    L->SetLookupDisplayFieldName(L"NAME");
    return Edit(ColKey);
  }
  // Keys and Picks pair up by position; without Keys the bar has a plain list of texts.
  TDBAxisGridInplaceEdit* EditPickList(std::initializer_list<const wchar_t*> Picks,
                                       std::initializer_list<const wchar_t*> Keys = {}) {
    SetBarLists(Bar(ColName), Keys, Picks);
    return Edit(ColName);
  }
  // Null when the active list is not a pick list, for instance after the bar was given a list
  // source.
  TPopupListboxFormKv* PickList() const { return dynamic_cast<TPopupListboxFormKv*>(Editor()->GetActiveList()); }
  TFakeDataGridBoxKv* Box() const { return Boxes.Last(); }

  // Bar positions, in the order of the field definitions in the constructor.
  static constexpr Integer ColId = 0, ColName = 1, ColPrice = 2, ColDT = 3, ColKey = 4;
};

void PostKey(HWND Wnd, Word Key, bool Ctrl = false, bool Alt = false) { PostEditKey(Wnd, Key, false, Ctrl, Alt); }

}  // namespace

// ---- Which list, and its size ----------------------------------------------------------------------

TEST(InplaceEditLists, DataListRowsFollowASequencedListDataset) {
  // Bar limit 7 in all cases. The sequenced list has 3 records and so gets 3 rows, or 58 pixels in
  // the fake box. An unsequenced or an empty list gives no usable count and gets the full 7 rows,
  // or 130 pixels.
  struct TCase {
    bool Sequenced, Empty;
    Integer Rows;
  } Cases[] = {{true, false, 3}, {false, false, 7}, {true, true, 7}};
  for (const TCase& C : Cases) {
    TListsFixture F(C.Sequenced, C.Empty);
    TDBAxisGridInplaceEdit* E = F.EditDataList();
    ASSERT_EQ(E->GetEditStyle(), esDataList);
    F.Bar(TListsFixture::ColName)->SetDropDownRows(7);
    E->DropDown();
    ASSERT_TRUE(E->GetListVisible()) << C.Sequenced << C.Empty;
    EXPECT_TRUE(E->GetDroppedDown());
    TFakeDataGridBoxKv* Box = F.Box();
    EXPECT_EQ(Box->RowCount, C.Rows) << C.Sequenced << C.Empty;
    EXPECT_EQ(Box->GetHeight(), Box->CalcAutoHeightForRowCount(C.Rows));
    // The settings name no key or list field, so the edited field's own name serves as both.
    EXPECT_EQ(Box->KeyField, L"NAME");
    EXPECT_EQ(Box->ListField, L"NAME");
    EXPECT_EQ(Box->ListFieldIndex, 0);
    EXPECT_EQ(Box->ListSource->GetDataSet(), F.ListDS);
    // Zero shows that each StartInitSize was matched by a StopInitSize while the list opened.
    EXPECT_EQ(Box->InitSizes, 0);
    EXPECT_TRUE(Box->AutoFitColWidths);
    EXPECT_TRUE(Box->GetVisible());
    E->CloseUp(false);
    EXPECT_FALSE(E->GetListVisible());
    EXPECT_FALSE(Box->GetVisible());
    // Closing must detach the dataset, or the hidden box would go on following it.
    EXPECT_EQ(Box->ListSource, nullptr);
  }
}

// A width of -1 asks for the columns' width, 0 for the editor's and a positive one for itself, and
// none goes below the editor's width. So -1 with columns of 400 gives 400, while -1 with columns
// of 10 and a set width of 5 both end at the editor's width.
TEST(InplaceEditLists, DataListWidth) {
  struct TCase {
    Integer DropDownWidth, FitWidth;
    bool EditorWidth;  // else the width below
    Integer Width;
  } Cases[] = {{-1, 400, false, 400}, {-1, 10, true, 0}, {0, 400, true, 0}, {500, 10, false, 500}, {5, 10, true, 0}};
  // One grid: each case sets both widths and drops the list down anew.
  TListsFixture F;
  for (const TCase& C : Cases) {
    TDBAxisGridInplaceEdit* E = F.EditDataList();
    F.Bar(TListsFixture::ColName)->SetDropDownWidth(C.DropDownWidth);
    ASSERT_NE(F.Box(), nullptr);
    // Must come before DropDown, which works out the width; the box already exists once the editor
    // is on the cell.
    F.Box()->FitWidth = C.FitWidth;
    E->DropDown();
    TFakeDataGridBoxKv* Box = F.Box();
    if (C.EditorWidth)
      EXPECT_EQ(Box->GetWidth(), E->GetWidth()) << C.DropDownWidth << " " << C.FitWidth;
    else if (C.DropDownWidth == -1)
      EXPECT_EQ(Box->GetClientWidth(), C.Width) << C.FitWidth;
    else
      EXPECT_EQ(Box->GetWidth(), C.Width);
    E->CloseUp(false);
  }
}

TEST(InplaceEditLists, PickListHeightAndWidth) {
  TListsFixture F;
  TDBAxisGridInplaceEdit* E = F.EditPickList({L"Table", L"A much longer pick-list item than the cell"});
  ASSERT_EQ(E->GetEditStyle(), esPickList);
  // A limit above the two items, so the height must come from the number of items and not from the
  // setting.
  F.Bar(TListsFixture::ColName)->SetDropDownRows(7);
  F.Bar(TListsFixture::ColName)->SetDropDownWidth(40);
  E->DropDown();
  TPopupListboxFormKv* L = F.PickList();
  ASSERT_NE(L, nullptr);
  ASSERT_TRUE(L->GetVisible());
  EXPECT_EQ(L->GetHeight(), 2 * L->GetItemHeight() + L->GetBorderSize());
  TCanvas* C = L->GetCanvas();
  // The canvas must measure with the list's own font, or Widest would not match the width the list
  // worked out.
  C->SetFont(L->GetFont());
  Integer Widest = C->TextWidth(L"A much longer pick-list item than the cell");
  EXPECT_EQ(L->GetClientWidth(), Widest + 4);  // wider than 40 less the border
  EXPECT_EQ(L->GetItemIndex(), 0);             // the field's text
  E->CloseUp(false);

  // A width wider than the items: 4 more than its client width.
  F.Bar(TListsFixture::ColName)->SetDropDownWidth(500);
  // Sets the same outer width by hand to learn which client width it leaves, so the expectation
  // does not depend on the border's size.
  L->SetWidth(500);
  Integer Client = L->GetClientWidth();
  E->DropDown();
  EXPECT_EQ(L->GetClientWidth(), Client + 4);
  E->CloseUp(false);
}

// A list that sizes itself gets its window and the editor's width before the list's own sizing.
TEST(InplaceEditLists, AnAutoSizedListStartsAsWideAsTheEditor) {
  for (bool AutoSize : {false, true}) {
    SCOPED_TRACE(AutoSize ? "auto size" : "fixed size");
    TListsFixture F;
    TDBAxisGridInplaceEdit* E = F.EditPickList({L"A", L"B"});
    // Zero sets no width of its own, so the list grows from the width it has when it opens.
    F.Bar(TListsFixture::ColName)->SetDropDownWidth(0);
    TPopupListboxFormKv* L = F.PickList();
    ASSERT_NE(L, nullptr);
    L->SetAutoSize(AutoSize);
    // Forty wider than the editor, so the two possible starting widths cannot be confused in the
    // check below.
    const Integer Start = E->GetWidth() + 40;
    L->SetWidth(Start);
    // The part of the width lost to the frame, needed to turn an outer width into a client width.
    // With an editor of 100 and a border of 2, the auto-sized list ends at 100 - 2 + 4 = 102 and
    // the fixed one at 140 - 2 + 4 = 142.
    Integer Border = L->GetWidth() - L->GetClientWidth();
    E->DropDown();
    EXPECT_TRUE(L->HandleAllocated());
    // Both items are narrower than either start: the list is 4 wider than where it started.
    EXPECT_EQ(L->GetClientWidth(), (AutoSize ? E->GetWidth() : Start) - Border + 4);
    E->CloseUp(false);
  }
}

TEST(InplaceEditLists, AGripResizeIsKeptByTheBar) {
  TListsFixture F;
  TAxisBarKv* Bar = F.Bar(TListsFixture::ColName);
  TDBAxisGridInplaceEdit* E = F.EditDataList();
  E->DropDown();
  // These three assignments stand for a drag of the size grip: the flag tells the editor that the
  // size is the user's, and the row count and width are what it should keep.
  F.Box()->SizeGripResized = true;
  F.Box()->RowCount = 5;
  F.Box()->SetWidth(333);
  E->CloseUp(false);
  // Both values reach the bar although the list was closed without accepting; the size is kept
  // apart from the choice.
  EXPECT_EQ(Bar->GetDropDownRows(), 5u);
  EXPECT_EQ(Bar->GetDropDownWidth(), 333);
  E->DropDown();
  EXPECT_FALSE(F.Box()->SizeGripResized);  // cleared once shown
  E->CloseUp(false);

  // The bar must lose its list source first, or the editor would go on offering the data list
  // instead of the pick list.
  Bar->GetDropDownBox()->SetListSource(nullptr);
  E = F.EditPickList({L"Table", L"Stable", L"Other"});
  E->DropDown();
  TPopupListboxFormKv* L = F.PickList();
  L->SetSizeGripResized(true);
  // The height of exactly two rows plus the border, so the editor has to turn pixels back into the
  // row count 2.
  L->SetHeight(2 * L->GetItemHeight() + L->GetBorderSize());
  L->SetWidth(210);
  E->CloseUp(false);
  EXPECT_EQ(Bar->GetDropDownRows(), 2u);
  EXPECT_EQ(Bar->GetDropDownWidth(), 210);
}

TEST(InplaceEditLists, WithoutAFactoryALookupCellDropsNothingDown) {
  TPopupDataGridBoxFactoryKv Saved = PopupDataGridBoxFactoryKv;
  TListsFixture F;
  // Cleared after the fixture is built, since its constructor installs the fake factory and would
  // undo an earlier change, and before the editor is made, which is when a box would be asked for.
  PopupDataGridBoxFactoryKv = nullptr;
  TDBAxisGridInplaceEdit* E = F.EditLookup();
  EXPECT_EQ(E->GetEditStyle(), esLookupDataList);
  EXPECT_EQ(E->GetActiveList(), nullptr);
  E->DropDown();
  EXPECT_FALSE(E->GetListVisible());
  EXPECT_FALSE(E->GetDroppedDown());
  // Typing still completes from the list.
  PostMessageW(F.EditWnd(), WM_CHAR, L'S', 1);
  Pump();
  EXPECT_EQ(E->GetText(), L"Stable");
  PopupDataGridBoxFactoryKv = Saved;
}

TEST(InplaceEditLists, TheBarDropsDownTheEditorsList) {
  TListsFixture F;
  TDBAxisGridInplaceEdit* E = F.EditPickList({L"Table", L"Other"});
  F.Bar(TListsFixture::ColId)->DropDown();  // the editor is on another bar: still opens its own
  EXPECT_TRUE(E->GetListVisible());
  E->CloseUp(false);
  // With the editor hidden there is nothing to drop down, so even the bar that owns the pick list
  // opens none.
  F.Grid->HideEditor();
  F.Bar(TListsFixture::ColName)->DropDown();
  EXPECT_FALSE(E->GetListVisible());
}

// ---- Keys ------------------------------------------------------------------------------------------

TEST(InplaceEditLists, KeysOpenAndClose) {
  TListsFixture F;
  TDBAxisGridInplaceEdit* E = F.EditPickList({L"Table", L"Stable", L"Other"});
  // Alt+Down opens a closed list and accepts from an open one. Each round sets the item index by
  // hand while the list is open, so the closing key has a new choice to accept.
  PostKey(F.EditWnd(), VK_DOWN, false, true);
  ASSERT_TRUE(E->GetListVisible());
  F.PickList()->SetItemIndex(2);
  PostKey(F.EditWnd(), VK_UP, false, true);  // closes accepting
  EXPECT_FALSE(E->GetListVisible());
  EXPECT_EQ(E->GetText(), L"Other");
  EXPECT_EQ(F.Grid->GetEditTextValue(), L"Other");

  PostKey(F.EditWnd(), VK_RETURN, true);  // Ctrl+Enter
  ASSERT_TRUE(E->GetListVisible());
  F.PickList()->SetItemIndex(1);
  PostKey(F.EditWnd(), VK_DOWN, false, true);
  EXPECT_FALSE(E->GetListVisible());
  EXPECT_EQ(E->GetText(), L"Stable");

  // Escape restores the grid's edit text and clears the list's filter.
  F.Bar(TListsFixture::ColName)->GetDropDownBox()->SetListSourceAutoFilter(true);
  PostKey(F.EditWnd(), VK_DOWN, false, true);
  ASSERT_TRUE(E->GetListVisible());
  E->SetText(L"O");
  // Puts the caret behind the typed letter with nothing selected, so the filter works on the whole
  // text "O". Of the three items only "Other" matches.
  E->SetSel(1, 0);
  E->ApplyPickListFilter();
  EXPECT_EQ(F.PickList()->GetListGrid()->GetVisibleCount(), 1);
  PostKey(F.EditWnd(), VK_ESCAPE);
  EXPECT_FALSE(E->GetListVisible());
  // The grid's edit text is still the "Stable" accepted in the previous round, so that is what
  // Escape brings back in place of the typed "O".
  EXPECT_EQ(E->GetText(), F.Grid->GetEditTextValue());
  EXPECT_EQ(E->GetText(), L"Stable");
  EXPECT_EQ(F.PickList()->GetListGrid()->GetVisibleCount(), 3);
}

TEST(InplaceEditLists, EnterAcceptsOnlyATextInTheListWhenNotInListIsHandled) {
  // The text is looked for, case-insensitively, in the field the list shows: the lookup's display
  // field, or the data list's list field.
  struct TCase {
    bool DataList;
    const wchar_t* Typed;
    bool Accepted;
  } Cases[] = {{false, L"Nowhere", false}, {true, L"Nowhere", false}, {false, L"stable", true}, {true, L"stable", true}};
  for (const TCase& C : Cases) {
    TListsFixture F;
    Integer Col = C.DataList ? TListsFixture::ColName : TListsFixture::ColKey;
    TDBAxisGridInplaceEdit* E = C.DataList ? F.EditDataList() : F.EditLookup();
    // The handler does nothing; having one is what makes Enter check the typed text against the
    // list.
    F.Bar(Col)->SetOnNotInList([](TObject*, const String&, bool&) {});
    E->DropDown();
    ASSERT_TRUE(E->GetListVisible()) << C.DataList;
    // The box stands on "Stable" in all four cases, so the outcome can depend only on the typed
    // text. A lookup's key is the LID, here 2.
    F.Box()->Choose(C.DataList ? Variant(L"Stable") : Variant(2));  // a data list's key is its text
    E->SetText(C.Typed);
    PostKey(F.EditWnd(), VK_RETURN);
    EXPECT_FALSE(E->GetListVisible()) << C.DataList;
    // Pushes any pending edit into the field, so a rejected text that was still waiting in the
    // editor would show up in the checks below.
    F.Grid->GetDataLink()->UpdateRecord();
    if (C.DataList)
      EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), C.Accepted ? L"Stable" : L"Table") << C.Typed;
    else
      EXPECT_EQ(F.DS->FieldByName(L"KEYID")->GetAsInteger(), C.Accepted ? 2 : 1) << C.Typed;
  }
}

// ---- Accepting -------------------------------------------------------------------------------------

TEST(InplaceEditLists, DataListAcceptWritesTheKey) {
  TListsFixture F;
  TDBAxisGridInplaceEdit* E = F.EditLookup();
  // Gives the cell the key 1, which the box must find by LID when it opens.
  F.Grid->SetEditKeyValue(1);
  E->DropDown();
  EXPECT_EQ(F.Box()->KeyField, L"LID");
  EXPECT_EQ(F.Box()->ListField, L"NAME");
  EXPECT_TRUE(F.Box()->Located);  // on the cell's key
  // Row 3 is "Other". The accept has to write its LID to KEYID rather than the shown name.
  F.Box()->Choose(3);
  E->CloseUp(true);
  EXPECT_FALSE(E->GetListVisible());
  EXPECT_EQ(F.DS->FieldByName(L"KEYID")->GetAsInteger(), 3);
  EXPECT_EQ(E->GetText(), F.Grid->GetEditTextValue());
}

TEST(InplaceEditLists, AFailedDataListAcceptLeavesTheFieldsTextUnmodified) {
  TListsFixture F;
  TDBAxisGridInplaceEdit* E = F.EditDataList();
  TField* Name = F.DS->FieldByName(L"NAME");
  // Makes the write itself fail, after the choice was made and while the accept is under way.
  Name->SetOnValidate([](TField*) { throw EDatabaseError(L"refused"); });
  // Text and key are taken before the attempt, so the checks can show that both were rolled back.
  String EditText = F.Grid->GetEditTextValue();
  Variant EditKey = F.Grid->GetEditKeyValue();
  E->DropDown();
  F.Box()->Choose(L"Stable");
  EXPECT_THROW(E->CloseUp(true), EDatabaseError);
  // Removed before UpdateRecord below: without the handler, a change left pending would be written
  // and caught by the last check.
  Name->SetOnValidate(nullptr);
  EXPECT_EQ(E->GetText(), L"Table");  // exactly, nothing appended
  EXPECT_FALSE(F.Grid->GetDataLink()->GetModified());
  EXPECT_EQ(F.Grid->GetEditTextValue(), EditText);
  EXPECT_EQ(F.Grid->GetEditKeyValue(), EditKey);
  F.Grid->GetDataLink()->UpdateRecord();
  EXPECT_EQ(Name->GetAsString(), L"Table");
}

TEST(InplaceEditLists, ACalendarDateIsStoredAsADateTime) {
  TListsFixture F;
  TDBAxisGridInplaceEdit* E = F.Edit(TListsFixture::ColDT);
  ASSERT_EQ(E->GetEditStyle(), esDateCalendar);
  E->DropDown();
  auto* Picker = dynamic_cast<TFakePickerKv*>(E->GetActiveList());
  ASSERT_NE(Picker, nullptr);
  EXPECT_EQ(Picker->DropDowns, 1);
  EXPECT_DOUBLE_EQ(Picker->Start.Val, Date().Val);  // the field is null: today
  // Milliseconds the text form would lose.
  Picker->Chosen = TDateTime(46001.0 + (13 * 3600 + 14 * 60 + 15.678) / 86400.0);
  // Calls the kept callback as the popup would when the user accepts a date.
  Picker->OnClose(Picker, true);
  EXPECT_FALSE(E->GetListVisible());
  EXPECT_DOUBLE_EQ(F.DS->FieldByName(L"DT")->GetAsDateTime().Val, Picker->Chosen.Val);

  // The first record is posted before moving on, which ends its edit. Picker is used again below,
  // so the second cell must drop down the same popup object.
  F.DS->Post();
  F.DS->Next();
  E = F.Edit(TListsFixture::ColDT);
  E->DropDown();
  EXPECT_DOUBLE_EQ(Picker->Start.Val, 46000.5);  // the field's value
  E->CloseUp(false);
  EXPECT_DOUBLE_EQ(F.DS->FieldByName(L"DT")->GetAsDateTime().Val, 46000.5);
}

TEST(InplaceEditLists, ACalculatorValueIsPostedAsText) {
  TListsFixture F;
  // A float cell needs this button style to drop down the calculator.
  F.Bar(TListsFixture::ColPrice)->SetButtonStyle(cbsDropDown);
  TDBAxisGridInplaceEdit* E = F.Edit(TListsFixture::ColPrice);
  ASSERT_EQ(E->GetEditStyle(), esDropDown);
  E->DropDown();
  auto* Calc = dynamic_cast<TFakeCalculatorKv*>(E->GetActiveList());
  ASSERT_NE(Calc, nullptr);
  ASSERT_FALSE(Calc->Given.empty());
  EXPECT_DOUBLE_EQ(Calc->Given.back().AsDouble(), 2.5);
  // Assigned past SetValue, so the Given log keeps only what the editor passed in.
  Calc->Value = Variant(12.5);
  Calc->OnClose(Calc, true);
  EXPECT_EQ(E->GetText(), FloatToStr(12.5));
  EXPECT_DOUBLE_EQ(F.DS->FieldByName(L"PRICE")->GetAsFloat(), 12.5);

  // An error state is no number: nothing is written.
  E->DropDown();
  Calc->Value = Variant(L"Error");
  E->CloseUp(true);
  EXPECT_DOUBLE_EQ(F.DS->FieldByName(L"PRICE")->GetAsFloat(), 12.5);
}

TEST(InplaceEditLists, CalculatorStartValue) {
  struct TCase {
    const wchar_t* Text;
    Double Value;
  } Cases[] = {{L"", 0}, {L"1.2.3", 0}, {L"abc", 0}, {L"7", 7}, {L"-3", -3}};
  for (const TCase& C : Cases) EXPECT_DOUBLE_EQ(CalculatorStartValueKv(C.Text), C.Value) << C.Text;
  // The text is made with FloatToStr rather than written out, so it carries the decimal separator
  // in force when the test runs.
  EXPECT_DOUBLE_EQ(CalculatorStartValueKv(FloatToStr(2.25)), 2.25);
  EXPECT_TRUE(IsCalculatorNumberKv(Variant(12.5)));
  EXPECT_TRUE(IsCalculatorNumberKv(Variant(Integer(3))));
  // The variant's type decides, not its contents: a string that reads like a number is refused,
  // which keeps a calculator's error text out of the field.
  EXPECT_FALSE(IsCalculatorNumberKv(Variant(L"12.5")));
  EXPECT_FALSE(IsCalculatorNumberKv(Null));

  TListsFixture F;
  F.Bar(TListsFixture::ColPrice)->SetButtonStyle(cbsDropDown);
  TDBAxisGridInplaceEdit* E = F.Edit(TListsFixture::ColPrice);
  // The editor's text is what counts at the start: one that is not a number gives 0, not the
  // field's 2.5.
  E->SetText(L"1.2.3");
  E->DropDown();
  auto* Calc = dynamic_cast<TFakeCalculatorKv*>(E->GetActiveList());
  ASSERT_NE(Calc, nullptr);
  EXPECT_DOUBLE_EQ(Calc->Given.back().AsDouble(), 0);
  E->CloseUp(false);
}

TEST(InplaceEditLists, PickListAccept) {
  struct TCase {
    bool KeyList;
    Integer Index;
    const wchar_t* Text;
    Variant Key;
  } Cases[] = {{false, 1, L"Stable", Variant()}, {true, 2, L"Other", Variant(L"O")}, {false, -1, L"Table", Variant()}};
  for (const TCase& C : Cases) {
    TListsFixture F;
    TDBAxisGridInplaceEdit* E = C.KeyList ? F.EditPickList({L"Table", L"Stable", L"Other"}, {L"T", L"S", L"O"})
                                          : F.EditPickList({L"Table", L"Stable", L"Other"});
    // Remembered for the case with index -1, where an accept with nothing selected must leave key,
    // text and dataset state as they were.
    Variant KeyBefore = F.Grid->GetEditKeyValue();
    E->DropDown();
    // Set after DropDown, because opening selects the item that matches the field's text.
    F.PickList()->SetItemIndex(C.Index);
    E->CloseUp(true);
    EXPECT_EQ(E->GetText(), C.Text) << C.KeyList << C.Index;
    EXPECT_EQ(F.Grid->GetEditTextValue(), C.Text);
    if (C.KeyList) {
      EXPECT_EQ(F.Grid->GetEditKeyValue(), C.Key);
    }
    if (C.Index < 0) {
      EXPECT_EQ(F.Grid->GetEditKeyValue(), KeyBefore);
      EXPECT_FALSE(F.DS->GetState() == dsEdit);  // nothing selected: nothing written
    }
  }
}

// ---- Text filter of an open list --------------------------------------------------------------------

TEST(InplaceEditLists, ListTextFilterFollowsTyping) {
  // The match ignores case: "ta" begins "Table" and also lies within "Stable". A highlight is
  // asked for only by the contains filter.
  struct TCase {
    TLSAutoFilterTypeKv Type;
    std::vector<String> Visible;
    const wchar_t* Highlight;
  } Cases[] = {{lsftBeginsWithKv, {L"Table"}, L""}, {lsftContainsKv, {L"Table", L"Stable"}, L"ta"}};
  for (const TCase& C : Cases) {
    TListsFixture F;
    TColumnDropDownBoxKv* Settings = F.Bar(TListsFixture::ColName)->GetDropDownBox();
    Settings->SetListSourceAutoFilter(true);
    Settings->SetListSourceAutoFilterType(C.Type);
    TDBAxisGridInplaceEdit* E = F.EditDataList();
    E->DropDown();
    E->ApplyListTextFilter(L"ta");
    std::vector<String> Seen;
    // Walks the dataset and not the box, since the filter works on the list dataset itself and
    // hides its records from any reader.
    for (F.ListDS->First(); !F.ListDS->GetEof(); F.ListDS->Next()) Seen.push_back(F.ListDS->FieldByName(L"NAME")->GetAsString());
    EXPECT_EQ(Seen, C.Visible);
    EXPECT_EQ(F.Box()->Highlight, C.Highlight);
    E->CloseUp(false);  // drops the filter
    // All three records must be back after the close, because other users of the dataset would
    // otherwise go on seeing the narrowed list.
    Integer Count = 0;
    for (F.ListDS->First(); !F.ListDS->GetEof(); F.ListDS->Next()) ++Count;
    EXPECT_EQ(Count, 3);
  }
}

// Logs what reaches a dataset's controls: "D" its controls disabled, "E" enabled again, "n" any
// other notice.
class TControlsWatchLinkKv : public TDataLink {
 public:
  std::string Log;

 protected:
  void DataEvent(TDataEvent Event, NativeInt Info) override {
    Log += Event == deDisabledStateChange ? (Info == 0 ? "D" : "E") : "n";
    // Passed on after logging, so the link goes on working as a normal one.
    TDataLink::DataEvent(Event, Info);
  }
};

// A key typed into a filtering list: the filter is dropped, the key taken among all rows and the
// list narrowed again, with the list dataset's controls disabled around it all (one notice).
TEST(InplaceEditLists, TypingIntoAFilteringListDisablesItsControlsAroundTheKeyChange) {
  TListsFixture F;
  TColumnDropDownBoxKv* Settings = F.Bar(TListsFixture::ColName)->GetDropDownBox();
  Settings->SetListSourceAutoFilter(true);
  Settings->SetListSourceAutoFilterType(lsftBeginsWithKv);
  TDBAxisGridInplaceEdit* E = F.EditDataList();
  E->DropDown();
  ASSERT_TRUE(E->GetListVisible());
  TControlsWatchLinkKv Watch;
  // Attached once the list is open, so the log holds just what the typed key causes.
  Watch.SetDataSource(F.ListSource);
  PostMessageW(F.EditWnd(), WM_CHAR, L'S', 1);
  Pump();
  EXPECT_EQ(E->GetText(), L"Stable");
  // The locate comes first; filter off, key taken and filter on again reach the list as one notice.
  ASSERT_EQ(std::count(Watch.Log.begin(), Watch.Log.end(), 'D'), 1) << Watch.Log;
  EXPECT_EQ(Watch.Log.substr(Watch.Log.find('D')), "DEn");
  // The disabling must be fully undone, or the list would stop following its dataset.
  EXPECT_FALSE(F.ListDS->ControlsDisabled());
  std::vector<String> Seen;
  for (F.ListDS->First(); !F.ListDS->GetEof(); F.ListDS->Next()) Seen.push_back(F.ListDS->FieldByName(L"NAME")->GetAsString());
  EXPECT_EQ(Seen, std::vector<String>{L"Stable"});
  // Detached before the close, whose own notices are no part of this check.
  Watch.SetDataSource(nullptr);
  E->CloseUp(false);
}

// ---- MRU popup -------------------------------------------------------------------------------------

TEST(InplaceEditLists, MRUListNarrowsClosesAndAccepts) {
  TListsFixture F;
  TMRUListKv* MRU = F.Bar(TListsFixture::ColName)->GetMRUList();
  MRU->SetActive(true);
  for (const wchar_t* S : {L"Beta", L"Alpha", L"Alps"}) MRU->GetItems()->Add(S);
  TDBAxisGridInplaceEdit* E = F.Edit(TListsFixture::ColName);
  // An empty text matches every entry, so the popup starts with all three.
  E->SetText(String());
  E->UpdateMRUList();
  ASSERT_TRUE(E->IsMRUListDroppedDown());
  auto* Popup = dynamic_cast<TMRUListboxKv*>(E->GetMRUListControl());
  ASSERT_NE(Popup, nullptr);
  EXPECT_TRUE(Popup->GetVisible());
  EXPECT_EQ(Popup->GetItems()->GetCount(), 3);
  // Matches from the start of the entry and ignores case, which keeps "Alpha" and "Alps" and drops
  // "Beta".
  E->SetText(L"al");
  E->UpdateMRUList();
  ASSERT_EQ(Popup->GetItems()->GetCount(), 2);
  EXPECT_EQ(Popup->GetItems()->GetStrings(0), L"Alpha");  // sorted
  // No entry matches, and an empty popup is closed rather than shown without rows.
  E->SetText(L"Zz");
  E->UpdateMRUList();
  EXPECT_FALSE(E->IsMRUListDroppedDown());
  EXPECT_FALSE(Popup->GetVisible());

  E->SetText(L"Al");
  E->UpdateMRUList();
  ASSERT_TRUE(E->IsMRUListDroppedDown());
  // The narrowed list is "Alpha", "Alps", so index 1 is "Alps".
  Popup->SetItemIndex(1);
  // The carriage return is posted as a character to the edit window, which holds the focus while
  // the popup is open.
  PostMessageW(F.EditWnd(), WM_CHAR, VK_RETURN, 1);
  Pump();
  EXPECT_FALSE(E->IsMRUListDroppedDown());
  EXPECT_EQ(E->GetText(), L"Alps");
  EXPECT_EQ(F.Grid->GetEditTextValue(), L"Alps");
}

// ---- Mouse -----------------------------------------------------------------------------------------

TEST(InplaceEditLists, MouseReleasesOnThePickList) {
  // Item 2, "Other", is selected in all three cases. A right release changes nothing, a left
  // release inside accepts the item, and a left release outside closes the list and keeps "Table".
  struct TCase {
    TMouseButton Button;
    bool Inside;
    bool StaysOpen;
    const wchar_t* Text;
  } Cases[] = {{mbRight, true, true, L"Table"}, {mbLeft, true, false, L"Other"}, {mbLeft, false, false, L"Table"}};
  for (const TCase& C : Cases) {
    TListsFixture F;
    TDBAxisGridInplaceEdit* E = F.EditPickList({L"Table", L"Stable", L"Other"});
    E->DropDown();
    F.PickList()->SetItemIndex(2);
    TPoint P = C.Inside ? TPoint(2, 2) : TPoint(-5, -5);
    // The handler is called directly with client coordinates; (-5, -5) lies outside the list on
    // both axes.
    E->PickListMouseUp(F.PickList(), C.Button, {}, P.X, P.Y);
    EXPECT_EQ(E->GetListVisible(), C.StaysOpen) << Integer(C.Button) << C.Inside;
    EXPECT_EQ(E->GetText(), C.Text) << Integer(C.Button) << C.Inside;
  }
}

TEST(InplaceEditLists, TheDataListBoxReportsCloseUpAndMovedColumns) {
  TListsFixture F;
  TDBAxisGridInplaceEdit* E = F.EditLookup();
  E->DropDown();
  ASSERT_TRUE(F.Box()->OnMouseCloseUp);
  ASSERT_TRUE(F.Box()->OnColumnMoved);
  // Tells the editor that the columns were moved, which is what makes the close below take the
  // box's spec row over to the bar.
  F.Box()->OnColumnMoved(F.Box(), 0, 1);
  F.Box()->FSpecRow.SetCellsText(L"(none);-");
  F.Box()->Choose(2);
  F.Box()->OnMouseCloseUp(F.Box(), true);
  EXPECT_FALSE(E->GetListVisible());
  EXPECT_EQ(F.DS->FieldByName(L"KEYID")->GetAsInteger(), 2);
  EXPECT_EQ(F.Bar(TListsFixture::ColKey)->GetDropDownSpecRow()->GetCellsText(), L"(none);-");

  // Without a column move the bar's row stays; a release outside closes without the choice.
  E->DropDown();
  // No column move is reported this time, so this text must stay in the box. It also shows that
  // the earlier report does not outlast its own drop-down.
  F.Box()->FSpecRow.SetCellsText(L"other");
  F.Box()->Choose(3);
  // False reports a release outside the list, so KEYID keeps 2 although the box stands on row 3.
  F.Box()->OnMouseCloseUp(F.Box(), false);
  EXPECT_FALSE(E->GetListVisible());
  EXPECT_EQ(F.DS->FieldByName(L"KEYID")->GetAsInteger(), 2);
  EXPECT_EQ(F.Bar(TListsFixture::ColKey)->GetDropDownSpecRow()->GetCellsText(), L"(none);-");
}
