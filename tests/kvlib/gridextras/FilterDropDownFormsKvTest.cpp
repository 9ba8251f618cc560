// The filter drop-down forms: opening from a title's filter button, the search box, "(Select
// All)", ticking and dragging, the commands (which close with Cancel first), the whole-row
// height, the size a column keeps, and a tick set too long for the dataset's filter.

#include "kvlib/gridextras/DBGridFilterDropDownFormsKv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "framework/ExtCtrls.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/LanguageResManKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/gridextras/DBGridKvSimpleFilterDlg.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "kvlib/memtable/memtablekv/MemTableTree.h"
#include "tests/kvlib/gridextras/FilterDialogsTestUtil.h"

using namespace filterdialogstest;

namespace filterformstest {

struct TDropDownFixture : TTableGridFixture {
  explicit TDropDownFixture(std::initializer_list<const wchar_t*> Names = {L"Ankara", L"Bursa", L"İzmir"})
      : TTableGridFixture(Names) {
    Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  }
  TDBGridFilterDropDownForm* Form = nullptr;
  ~TDropDownFixture() {
    if (Form && Form->GetVisible()) Form->bCancelClick(Form->bCancel);
  }
  TDBGridFilterDropDownForm* Open(const wchar_t* Field) {
    // A list closed before leaves a guard for the click that closed it: this is a new click.
    MSG M;
    while (PeekMessageW(&M, Grid->GetHandle(), WM_USER, WM_USER, PM_REMOVE)) {
    }
    Grid->DropDownInTitleFilterList(Column(Field));
    Form = dynamic_cast<TDBGridFilterDropDownForm*>(GetDBGridFilterDropDownForm());
    EXPECT_TRUE(Form && Form->GetVisible());
    EXPECT_EQ(Form->GetColumn(), Column(Field));
    return Form;
  }
  TFilterDropDownFormListboxKv* List() const { return Form->GetFilterList(); }
  std::vector<String> Rows() const {
    std::vector<String> R;
    for (Integer I = 0; I < List()->GetVisibleCount(); ++I) {
      String Text;
      List()->GetItemText(I, Text);
      R.push_back(Text);
    }
    return R;
  }
  std::vector<bool> Ticks() const {
    std::vector<bool> R;
    for (Integer I = 1; I < List()->GetVisibleCount(); ++I) R.push_back(Form->RowChecked(I));
    return R;
  }
  // Typed: the box is cleared, then each character goes to its window.
  void Search(const String& Text) {
    Form->ClearSearchText();
    for (Char C : Text) SendMessageW(Form->GetSearchEdit()->GetHandle(), WM_CHAR, WPARAM(C), 1);
    ASSERT_EQ(Form->GetSearchEdit()->GetText(), Text);
  }
  TPoint Centre(Integer Row) const {
    const TRect R = List()->CellRect(0, Row);
    return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  }
  TCustomListboxItemKv* Item(Integer Row) const { return List()->ItemObjectOf(Row); }
  // A press on From, the mouse over every row up to To, and the release there.
  void Drag(Integer From, Integer To) {
    Item(From)->MouseDown(List(), From, mbLeft, {}, Centre(From));
    for (Integer R = From; R != To;) {
      R += To > From ? 1 : -1;
      Item(R)->MouseMove(List(), R, TShiftState{ssLeft}, Centre(R));
    }
    Item(To)->MouseUp(List(), To, mbLeft, {}, Centre(To));
  }
  void Click(Integer Row) { Drag(Row, Row); }
  std::vector<String> ExtraFilters() const {
    std::vector<String> R;
    for (Integer I = 0; I < Table->GetExtraFilters()->GetCount(); ++I)
      R.push_back(Table->GetExtraFilters()->GetFilterItem(I)->GetFilter());
    return R;
  }
};

TKvLibLanguageConsts* LangTexts() { return KvLibLanguageConsts(); }

bool TurkishUser() { return PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())) == LANG_TURKISH; }

}  // namespace filterformstest

using namespace filterformstest;

TEST(FilterDropDownForms, TheUnitsFillTheGridsSeamsAndATitleButtonOpensTheValues) {
  TDropDownFixture F({L"Bursa", L"", L"Ankara", L"Bursa"});
  EXPECT_EQ(DBGridFilterDropDownFormProc, &GetDBGridFilterDropDownForm);
  EXPECT_EQ(FilterDropDownFormProc, &GetFilterDropDownForm);
  EXPECT_NE(GetFilterDropDownForm(), GetDBGridFilterDropDownForm());
  F.Column(L"NAME")->GetSTFilter()->SetExpressionStr(L"=Bursa");
  TDBGridFilterDropDownForm* Form = F.Open(L"NAME");
  EXPECT_EQ(Form->GetOwner(), Application);
  EXPECT_EQ(F.Open(L"NAME"), Form) << "one shared form";
  // "(Select All)" first, an empty value as "(Boş)", the filter's value ticked.
  EXPECT_EQ(F.Rows(), (std::vector<String>{LangTexts()->GetSTFilterListItem_SelectAll(), L"(Boş)", L"Ankara", L"Bursa"}));
  EXPECT_EQ(F.Rows()[0], L"(Tümünü seç)");
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(Form->GetSelectAllState(), cbGrayed);
  EXPECT_EQ(Form->bOk->GetCaption(), LangTexts()->GetOKButtonKv());
  EXPECT_EQ(Form->FClearFilterButton->GetCaption(), LangTexts()->GetSTFilterListItem_ClearFilter());
  EXPECT_EQ(Form->FSortButton1->GetCaption(), L"(Küçükten büyüğe)");
  EXPECT_EQ(Form->FSortButton2->GetCaption(), L"(Büyükten küçüğe)");
  EXPECT_EQ(Form->FSortButton1->GetSortState(), smUpKv);
  Form->FCustomFilterButton->SetCaption(L"x");
  Form->Perform(WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(Form->FCustomFilterButton->GetCaption(), LangTexts()->GetSTFilterListItem_CustomFilter());
  EXPECT_TRUE(Form->FLineMenuButton1->IsLine());
  EXPECT_FALSE(Form->FLineMenuButton1->GetEnabled());
  // The clear button of the search box: image 10, enabled only while there is a text.
  TEditButtonKv* Clear = Form->GetSearchEdit()->GetEditButtons()->GetItem(0);
  EXPECT_EQ(Clear->GetImages()->GetNormalIndex(), 10);
  EXPECT_EQ(Clear->GetImages()->GetNormalImages(), DBGridKvRes()->GetIMList10());
  EXPECT_NE(Clear->GetImages()->GetNormalImages(), nullptr);
  EXPECT_FALSE(Clear->GetEnabled());
  F.Search(L"a");
  EXPECT_TRUE(Clear->GetEnabled());
  bool Handled = false;
  Clear->Click(Clear, Handled);
  EXPECT_EQ(Form->GetSearchEdit()->GetText(), L"");
  EXPECT_FALSE(Clear->GetEnabled());
  // OK writes the ticked values and filters.
  F.Click(2);
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{false, true, true}));
  Form->bOk->Click();
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_EQ(F.Names(), (std::vector<String>{L"Bursa", L"Ankara", L"Bursa"}));
}

// A press on a title's filter button drops that column's list down, with the column's values;
// a press while it is open opens no second one.
TEST(FilterDropDownForms, APressOnATitlesFilterButtonOpensTheColumnsValues) {
  TDropDownFixture F({L"Bursa", L"Ankara", L"Bursa"});
  F.TTableGridFixture::Form->Show();
  F.Grid->SetFocus();
  F.Grid->Repaint();
  const TRect R = F.Grid->CellRect(F.Grid->DataColToGridCol(F.Column(L"NAME")->GetIndex()), 0, true);
  const TPoint Button(R.Right - 4, (R.Top + R.Bottom) / 2);
  F.Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Button.X, Button.Y));
  F.Grid->Perform(WM_LBUTTONUP, 0, MAKELPARAM(Button.X, Button.Y));
  F.Form = dynamic_cast<TDBGridFilterDropDownForm*>(GetDBGridFilterDropDownForm());
  ASSERT_TRUE(F.Form && F.Form->GetVisible());
  EXPECT_EQ(F.Form->GetColumn(), F.Column(L"NAME"));
  EXPECT_TRUE(F.Grid->GetInTitleFilterListboxVisible());
  EXPECT_EQ(F.Rows(), (std::vector<String>{LangTexts()->GetSTFilterListItem_SelectAll(), L"Ankara", L"Bursa"}));
  F.Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Button.X, Button.Y));
  F.Grid->Perform(WM_LBUTTONUP, 0, MAKELPARAM(Button.X, Button.Y));
  EXPECT_EQ(F.Form->GetColumn(), F.Column(L"NAME"));
  EXPECT_EQ(F.Names(), (std::vector<String>{L"Bursa", L"Ankara", L"Bursa"})) << "nothing filtered";
}

TEST(FilterDropDownForms, SearchingListsMatchesInAnyCaseAndSelectAllTouchesOnlyThem) {
  TDropDownFixture F({L"xAbY", L"Bursa", L"abc", L"CAB", L"Denizli"});
  F.Open(L"NAME");
  const String SelectAll = LangTexts()->GetSTFilterListItem_SelectAll();
  F.Click(2);  // Bursa
  F.Search(L"ab");
  EXPECT_EQ(F.Rows(), (std::vector<String>{SelectAll, L"abc", L"CAB", L"xAbY"}));
  EXPECT_EQ(F.Form->GetSelectAllState(), cbUnchecked);
  F.Click(0);
  EXPECT_EQ(F.Form->GetSelectAllState(), cbChecked);
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{true, true, true}));
  F.Click(1);
  EXPECT_EQ(F.Form->GetSelectAllState(), cbGrayed);
  F.Click(1);
  F.Search(String());
  // Bursa kept its tick, Denizli stayed unticked (abc, Bursa, CAB, Denizli, xAbY).
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{true, true, true, false, true}));
  EXPECT_EQ(F.Form->GetSelectAllState(), cbGrayed);
  F.Search(L"AB");
  F.Click(0);
  EXPECT_EQ(F.Form->GetSelectAllState(), cbUnchecked);
  F.Search(String());
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{false, true, false, false, false}));
  // A key for the search box already waiting: the list being built is given up at once.
  const HWND Edit = F.Form->GetSearchEdit()->GetHandle();
  PostMessageW(Edit, WM_KEYDOWN, L'X', 1);
  F.Form->UpdateFilterList();
  EXPECT_EQ(F.Rows(), (std::vector<String>{SelectAll}));
  MSG M;
  while (PeekMessageW(&M, Edit, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
  }
  F.Form->UpdateFilterList();
  EXPECT_EQ(F.Rows().size(), 6u);
  // Space on a row flips it without unticking the others.
  F.List()->SetItemVisibleIndex(5);
  Char Key = L' ';
  F.Form->FilterListKeyPress(F.List(), Key);
  EXPECT_EQ(Key, 0);
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{false, true, false, false, true}));
}

// Under a Turkish user ı goes with I and i with İ; under another i with I, ı and İ standing alone.
TEST(FilterDropDownForms, SearchingFollowsTheUsersCasePairs) {
  TDropDownFixture F({L"Ilık", L"İzmir", L"Kilis"});
  F.Open(L"NAME");
  const String SelectAll = LangTexts()->GetSTFilterListItem_SelectAll();
  const bool Turkish = TurkishUser();
  F.Search(L"ı");
  EXPECT_EQ(F.Rows(), (std::vector<String>{SelectAll, L"Ilık"}));
  F.Search(L"i");
  EXPECT_EQ(F.Rows(), Turkish ? (std::vector<String>{SelectAll, L"İzmir", L"Kilis"})
                              : (std::vector<String>{SelectAll, L"Ilık", L"İzmir", L"Kilis"}));
  F.Search(L"İZ");
  EXPECT_EQ(F.Rows(), (std::vector<String>{SelectAll, L"İzmir"}));
}

// A value holds the search where a run of it is what the user's comparison without case takes for
// it: a soft hyphen passed over, ß as ss, i with a combining dot above as İ where the user's
// comparison composes them.
TEST(FilterDropDownForms, SearchingFindsTheRunsTheUsersComparisonTakesForTheText) {
  TDropDownFixture F({L"Co\u00ADop Market", L"Hauptstra\u00DFe 5", L"STRASSE", L"i\u0307sa", L"Ankara"});
  F.Open(L"NAME");
  const String SelectAll = LangTexts()->GetSTFilterListItem_SelectAll();
  const bool DotComposes = TextSameNoCaseKv(L"i\u0307", L"\u0130");
  const struct {
    const wchar_t* Typed;
    std::vector<String> Listed;
  } Cases[] = {
      {L"coop", {L"Co\u00ADop Market"}},
      {L"OP M", {L"Co\u00ADop Market"}},
      {L"strasse", {L"Hauptstra\u00DFe 5", L"STRASSE"}},
      {L"stra\u00DF", {L"Hauptstra\u00DFe 5", L"STRASSE"}},
      {L"TRAS", {L"STRASSE"}},
      {L"\u0130s", DotComposes ? std::vector<String>{L"i\u0307sa"} : std::vector<String>{}},
      {L"kara", {L"Ankara"}},
  };
  for (const auto& C : Cases) {
    F.Search(C.Typed);
    std::vector<String> Want{SelectAll};
    Want.insert(Want.end(), C.Listed.begin(), C.Listed.end());
    EXPECT_EQ(F.Rows(), Want) << "typed " << C.Typed;
  }
}

TEST(FilterDropDownForms, DraggingOverRowsSetsThemAllToTheOppositeOfTheFirst) {
  TDropDownFixture F({L"A1", L"A2", L"A3", L"A4", L"A5", L"A6"});
  F.Open(L"NAME");
  F.Drag(1, 4);
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{true, true, true, true, false, false}));
  EXPECT_EQ(F.Form->FPopupListboxDownIndex, -1);
  EXPECT_EQ(F.Form->GetSelectAllState(), cbGrayed);
  // Upward from a ticked row unticks.
  F.Drag(3, 1);
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{false, false, false, true, false, false}));
  // From "(Select All)" the range starts at the first value, which decides the state.
  F.Drag(0, 2);
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{true, true, false, true, false, false}));
  // A click alone ticks just its row: the others keep theirs.
  F.Click(6);
  EXPECT_EQ(F.Ticks(), (std::vector<bool>{true, true, false, true, false, true}));
}

TEST(FilterDropDownForms, SortCommandsShowOnlyForATitleButtonOfAGridThatMarksSorting) {
  TDropDownFixture F;
  struct {
    bool AutoSort, TitleButton, Shown;
  } Cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  Integer FirstTop = -1;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.AutoSort * 10 + C.TitleButton);
    F.Grid->SetOptionsKv(C.AutoSort ? F.Grid->GetOptionsKv() << dghAutoSortMarking
                                    : F.Grid->GetOptionsKv() >> dghAutoSortMarking);
    F.Column(L"NAME")->GetTitle()->SetTitleButton(C.TitleButton);
    TDBGridFilterDropDownForm* Form = F.Open(L"NAME");
    EXPECT_EQ(Form->FSortButton1->GetVisible(), C.Shown);
    EXPECT_EQ(Form->FSortButton2->GetVisible(), C.Shown);
    EXPECT_EQ(Form->FLineMenuButton1->GetVisible(), C.Shown);
    if (C.Shown) {
      FirstTop = Form->FSortButton1->GetTop();
      EXPECT_EQ(FirstTop, Form->GetControlClientRect().Top);
      EXPECT_EQ(Form->FSortButton2->GetTop(), FirstTop + Form->GetMenuItemHeight());
      EXPECT_EQ(Form->FLineMenuButton1->GetTop(), FirstTop + 2 * Form->GetMenuItemHeight());
      EXPECT_EQ(Form->FClearFilterButton->GetTop(), Form->FLineMenuButton1->GetTop() + 5);
    } else {
      // The commands move up into the sort commands' place.
      EXPECT_EQ(Form->FClearFilterButton->GetTop(), FirstTop);
    }
    EXPECT_EQ(Form->FCustomFilterButton->GetTop(), Form->FClearFilterButton->GetTop() + 2 * Form->GetMenuItemHeight());
    // The search box 5 under the second line, the list 5 under the search box.
    const Integer LineBottom = Form->FLineMenuButton2->GetTop() + Form->FLineMenuButton2->GetHeight();
    EXPECT_EQ(Form->GetSearchEdit()->GetTop(), LineBottom + 5);
    EXPECT_EQ(F.List()->GetTop(), Form->GetSearchEdit()->GetTop() + Form->GetSearchEdit()->GetHeight() + 5);
    Form->bCancelClick(Form->bCancel);
  }
}

TEST(FilterDropDownForms, ACommandClosesTheFormWithCancelBeforeItRuns) {
  TDropDownFixture F({L"Bursa", L"Ankara", L"Çorum"});
  TSTColumnFilterKv* Filter = F.Column(L"NAME")->GetSTFilter();
  Filter->SetExpressionStr(L"=Bursa");
  F.Grid->ApplyFilter();
  F.Grid->GetColumns()->GetColumn(0)->GetSTFilter()->SetExpressionStr(L">1");
  TDBGridFilterDropDownForm* Form = F.Open(L"NAME");
  F.Click(1);  // Ankara ticked as well: never applied
  Form->FSortButton2->Click();
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_EQ(Filter->GetExpressionStr(), L"=Bursa");
  EXPECT_EQ(F.Column(L"NAME")->GetTitle()->GetSortMarker(), smDownKv);
  EXPECT_EQ(F.Names(), (std::vector<String>{L"Bursa"}));
  // Clearing the column's filter keeps the other column's.
  F.Open(L"NAME");
  F.Click(1);
  Form->FClearColumnFilterButton->Click();
  EXPECT_EQ(Filter->GetExpressionStr(), L"");
  EXPECT_EQ(F.Grid->GetColumns()->GetColumn(0)->GetSTFilter()->GetExpressionStr(), L">1");
  EXPECT_EQ(F.Names(), (std::vector<String>{L"Çorum", L"Ankara"}));
  // Clearing every filter.
  F.Open(L"NAME");
  Form->FClearFilterButton->Click();
  EXPECT_EQ(F.Grid->GetColumns()->GetColumn(0)->GetSTFilter()->GetExpressionStr(), L"");
  EXPECT_EQ(F.Names(), (std::vector<String>{L"Çorum", L"Bursa", L"Ankara"}));
  // The custom filter command opens the dialog (answered with Cancel) after the form closed.
  F.Open(L"NAME");
  bool FormWasHidden = false;
  dlgtest::TDialogDriver Driver({[&] {
    TDBGridKvSimpleFilterDialog* D = DBGridKvSimpleFilterDialog();
    if (!D || !D->GetVisible()) return false;
    FormWasHidden = !Form->GetVisible();
    D->bCancel->Click();
    return true;
  }});
  Form->FCustomFilterButton->Click();
  EXPECT_TRUE(Driver.Finished());
  EXPECT_TRUE(FormWasHidden);
}

// The form belongs to the application and outlives the grids it served: it keeps its column
// after closing (a command runs then) only while the grid still has it.
TEST(FilterDropDownForms, TheSharedFormLetsGoOfAColumnItsGridNoLongerHas) {
  TDBGridFilterDropDownForm* Form = nullptr;
  {
    TDropDownFixture F;
    Form = F.Open(L"AMOUNT");
    Form->bCancel->Click();
    EXPECT_EQ(Form->GetColumn(), F.Column(L"AMOUNT"));
    EXPECT_EQ(Form->GetGrid(), F.Grid);
    delete F.Column(L"AMOUNT");
    EXPECT_EQ(Form->GetColumn(), nullptr);
    EXPECT_EQ(Form->GetGrid(), nullptr);
    F.Open(L"NAME");
    Form->bCancel->Click();
    EXPECT_EQ(Form->GetColumn(), F.Column(L"NAME"));
  }
  EXPECT_EQ(Form->GetColumn(), nullptr);
  EXPECT_EQ(Form->GetGrid(), nullptr);
  LanguageResourceManager()->NotifyAllConsumersChange();
  Form->RealignControls();
  EXPECT_FALSE(Form->FSortButton1->GetVisible());
  EXPECT_EQ(Form->FCustomFilterButton->GetCaption(), LangTexts()->GetSTFilterListItem_CustomFilter());
}

// A grid freed while its title's filter list is open closes the list first: the shared form,
// which outlives the grid, keeps no call back to it for when it closes later (a click elsewhere,
// another form's activation).
TEST(FilterDropDownForms, AGridFreedWithItsListOpenClosesTheList) {
  TDropDownFixture F;
  TDBGridFilterDropDownForm* Form = F.Open(L"NAME");
  ASSERT_TRUE(Form->HasCallback());
  delete F.Grid;
  F.Grid = nullptr;
  EXPECT_FALSE(Form->HasCallback());
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_EQ(Form->GetGrid(), nullptr);
  F.Form = nullptr;
}

TEST(FilterDropDownForms, TheHeightSnapsToWholeListRowsAndAColumnKeepsItsOwnSize) {
  TDropDownFixture F;
  TDBGridFilterDropDownForm* Form = F.Open(L"NAME");
  const Integer Row = F.List()->GetItemHeight();
  ASSERT_GT(Row, 1);
  const TSize Own{Form->GetWidth(), Form->GetHeight()};
  for (Integer H : {Form->GetHeight() + 7, Form->GetHeight() + Row + 1, Form->GetHeight() - 3}) {
    Form->SetHeight(H);
    EXPECT_EQ(F.List()->GetClientHeight() % Row, 0) << H;
    EXPECT_LE(Form->GetHeight(), H);
    EXPECT_GT(Form->GetHeight(), H - Row);
  }
  Form->SetWidth(Own.cx + 60);
  const TSize Left{Form->GetWidth(), Form->GetHeight()};
  Form->bCancel->Click();
  // The column keeps the size it was left at; the shared form has its own back.
  TDropDownFormCallParamsKv* Params = F.Column(L"NAME")->GetSTFilter()->GetDropDownFormParams();
  EXPECT_EQ(Params->GetFormWidth(), Left.cx);
  EXPECT_EQ(Params->GetFormHeight(), Left.cy);
  EXPECT_EQ(Form->GetWidth(), Own.cx);
  F.Open(L"AMOUNT");
  EXPECT_EQ(Form->GetWidth(), Own.cx);
  Form->bCancel->Click();
  F.Open(L"NAME");
  EXPECT_EQ(Form->GetWidth(), Left.cx);
}

TEST(FilterDropDownForms, ATickSetTooLongForTheDatasetsFilterShowsTheErrorAndChangesNothing) {
  TDropDownFixture F({});
  F.Table->DisableControls();
  for (Integer I = 0; I < 5000; ++I) {
    wchar_t Name[32];
    swprintf(Name, 32, L"Customer name %06d", I);
    F.Table->AppendRecord({I, String(Name), I, EncodeDate(2020, 1, 1)});
  }
  F.Table->EnableControls();
  TSTColumnFilterKv* Filter = F.Column(L"NAME")->GetSTFilter();
  Filter->SetExpressionStr(L"in ('Customer name 000001','Customer name 000002')");
  F.Grid->ApplyFilter();
  const std::vector<String> Shown = F.Names(), Extra = F.ExtraFilters();
  const String DataSetFilter = F.Table->GetFilter();
  ASSERT_EQ(Shown.size(), 2u);
  TDBGridFilterDropDownForm* Form = F.Open(L"NAME");
  ASSERT_EQ(Form->GetBaseList()->GetCount(), 5000);
  std::vector<bool>& Ticks = Form->GetListValuesCheckingState();
  std::fill(Ticks.begin(), Ticks.end(), true);
  Ticks[17] = false;
  String Message;
  dlgtest::TDialogDriver Driver({[&] {
    TCustomForm* Box = ModalFormOtherThan(nullptr);
    if (!Box) return false;
    Message = LabelTexts(Box);
    PostEnter(Box);
    return true;
  }});
  SendMessageW(Form->bOk->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(Driver.Finished());
  EXPECT_NE(Message.find(L"65535"), String::npos) << Message;
  EXPECT_EQ(Filter->GetExpressionStr(), L"in ('Customer name 000001','Customer name 000002')");
  EXPECT_EQ(F.Table->GetFilter(), DataSetFilter);
  EXPECT_TRUE(F.ExtraFilters() == Extra) << "the table's filter changed";
  EXPECT_EQ(F.Names(), Shown);
  EXPECT_FALSE(Form->GetVisible());
}

TEST(FilterDropDownForms, SearchingFindsTheValuesThatHoldTheTextWithinThemselves) {
  // Many short values of a few letters, so that a typed text often runs on from one value into
  // the next, and long ones; the list is checked against a test of every value.
  TDropDownFixture F({L"x"});
  std::mt19937 Rng(1171);
  const String Letters = L"ayibş";
  std::set<String> Values{L"x"};
  F.Table->DisableControls();
  for (Integer I = 0; I < 400; ++I) {
    String V;
    for (Integer N = 1 + Integer(Rng() % (I % 4 == 0 ? 30 : 3)); N > 0; --N) V += Letters[Rng() % Letters.size()];
    F.Table->AppendRecord({I + 2, V, 0, EncodeDate(2020, 1, 1)});
    Values.insert(V);
  }
  F.Table->EnableControls();
  F.Open(L"NAME");
  std::vector<String> Typed{L"a", L"AY", L"aya", L"Ş", L"yib", L"iİI", L"bbbbbbbbbbbb", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
  const String Keys = L"ayibşAYIŞ";
  for (Integer I = 0; I < 40; ++I) {
    String T;
    for (Integer N = 1 + Integer(Rng() % 5); N > 0; --N) T += Keys[Rng() % Keys.size()];
    Typed.push_back(T);
  }
  for (const String& T : Typed) {
    F.Search(T);
    std::vector<String> Expected;
    for (const String& V : Values)
      if (TextCaseUpperKv(V).find(TextCaseUpperKv(T)) != String::npos) Expected.push_back(V);
    std::vector<String> Listed = F.Rows();
    ASSERT_FALSE(Listed.empty());
    Listed.erase(Listed.begin());
    std::sort(Listed.begin(), Listed.end());
    EXPECT_EQ(Listed, Expected) << "typed " << T;
  }
}

TEST(FilterDropDownForms, EachTypedCharacterLeavesTheWholeListToRepaint) {
  TDropDownFixture F({L"Ankara", L"Bursa", L"Bolu"});
  F.Open(L"NAME");
  const HWND List = F.List()->GetHandle();
  RECT Client;
  GetClientRect(List, &Client);
  for (Char C : String(L"bu\bx")) {
    ValidateRect(List, nullptr);
    SendMessageW(F.Form->GetSearchEdit()->GetHandle(), WM_CHAR, WPARAM(C), 1);
    RECT Update{};
    ASSERT_TRUE(GetUpdateRect(List, &Update, FALSE)) << "key " << int(C);
    EXPECT_TRUE(EqualRect(&Update, &Client)) << "key " << int(C);
  }
  EXPECT_EQ(F.Rows(), (std::vector<String>{LangTexts()->GetSTFilterListItem_SelectAll()})) << "bx matches nothing";
}
