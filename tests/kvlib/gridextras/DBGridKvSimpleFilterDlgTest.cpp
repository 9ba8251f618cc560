// The custom filter dialog: what it reads from a column filter, what it writes back, the
// operators it offers, the modal path with OK, Cancel and a text the filter refuses, and the
// mirrored layout. The texts come from the language constants.

#include "kvlib/gridextras/DBGridKvSimpleFilterDlg.h"

#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/LanguageResManKv.h"
#include "tests/kvlib/gridextras/FilterDialogsTestUtil.h"

using namespace filterdialogstest;
using namespace simplefilterdlg;

namespace simplefilterdlgtest {

// The shared dialog bound to a column as an opening binds it, without showing it.
struct TDialogFixture : TTableGridFixture {
  // Borrowed, not owned: the dialog belongs to Application and is shared by the tests, so the
  // fixture only puts its state back and does not delete it.
  TDBGridKvSimpleFilterDialog* D;
  // The closing driver has to exist before the dialog is opened, because the opening does not
  // return until its modal loop ends. When an earlier test has already made the dialog, the
  // opening is skipped.
  TDialogFixture() {
    // The first opening makes the dialog; it is closed at once.
    dlgtest::TDialogDriver Close({[] {
      // False means "not yet": the step is answered with true only once the dialog exists and is
      // visible, since a modal result set earlier would have no running loop to end.
      if (TDBGridKvSimpleFilterDialog* Dlg = DBGridKvSimpleFilterDialog(); Dlg && Dlg->GetVisible()) {
        Dlg->SetModalResult(mrCancel);
        return true;
      }
      return false;
    }});
    if (!DBGridKvSimpleFilterDialog()) ExecuteDBGridKvSimpleFilterDialog(Column(L"NAME"));
    D = DBGridKvSimpleFilterDialog();
  }
  // The dialog outlives the fixture, so what a test changed must be undone here. This body runs
  // before the base class destructor takes the grid away, so Column is cleared while the column it
  // points to still exists.
  ~TDialogFixture() {
    if (D->GetBiDiMode() != bdLeftToRight) D->SetBiDiMode(bdLeftToRight);
    D->Column = nullptr;
  }
  // The filter text is set before Init, because Init fills the controls from the column's filter.
  // An empty text clears what an earlier case left on the same column. No modal loop runs, so a
  // test can work the controls directly afterwards.
  void Open(const wchar_t* Field, const String& FilterText) {
    Column(Field)->GetSTFilter()->SetExpressionStr(FilterText);
    D->Column = Column(Field);
    D->Init();
  }
  String Phrase(TCustomComboBox* Box) {
    const Integer I = Box->GetItemIndex();
    return I < 0 ? String(L"<none>") : Box->GetItems()->GetStrings(I);
  }
  // The operator is picked by its code and not by its index, because the list differs by column:
  // 19 entries for a text column, 11 for a number or a date.
  void Choose(TCustomComboBox* Box, Integer Code, TDBComboBoxKv* Operand, const String& Text) {
    TDBGridKvSimpleFilterDialog::SelectCode(Box, Code);
    Operand->SetText(Text);
  }
};

TKvLibLanguageConsts* DlgTexts() { return KvLibLanguageConsts(); }

}  // namespace simplefilterdlgtest

using namespace simplefilterdlgtest;

TEST(DBGridKvSimpleFilterDialog, TheUnitFillsTheSeamWithOneDialogInTheProgramsLanguage) {
  TDialogFixture F;
  EXPECT_EQ(ExecuteDBGridKvSimpleFilterDialogProc, &ExecuteDBGridKvSimpleFilterDialog);
  EXPECT_EQ(F.D->GetOwner(), Application);
  EXPECT_EQ(F.D->GetCaption(), DlgTexts()->GetDBGridKvSimpleFilterDialog_Caption());
  // The comparison with the constant alone would also pass in a wrong language; the literal text
  // fixes the language as well.
  EXPECT_EQ(F.D->GetCaption(), L"Özel filtre");
  EXPECT_EQ(F.D->Label1->GetCaption(), DlgTexts()->GetDBGridKvSimpleFilterDialog_ShowRecordsWhere());
  EXPECT_EQ(F.D->rbAnd->GetCaption(), DlgTexts()->GetDBGridKvSimpleFilterDialog_And_Caption());
  EXPECT_EQ(F.D->bOk->GetCaption(), DlgTexts()->GetOKButtonKv());
  EXPECT_EQ(F.D->GetFont()->GetName(), L"Segoe UI");
  EXPECT_EQ(F.D->GetClientWidth(), 410);
  EXPECT_EQ(F.D->GetClientHeight(), 218);
  EXPECT_EQ(F.D->bOk->GetModalResult(), mrOk);
  EXPECT_TRUE(F.D->bCancel->GetCancel());
  // The checks from here on need a bound column, because the operand boxes are placed and filled
  // for a column by Init.
  F.Open(L"NAME", String());
  // The operand boxes stand where the hidden edits mark.
  EXPECT_EQ(F.D->DBComboBoxKv1->GetBoundsRect(), F.D->Edit1->GetBoundsRect());
  EXPECT_EQ(F.D->DBComboBoxKv2->GetBoundsRect(), F.D->Edit2->GetBoundsRect());
  EXPECT_TRUE(F.D->DBComboBoxKv1->GetVisible());
  EXPECT_FALSE(F.D->Edit1->GetVisible());
  // The column's distinct values to pick from.
  TStrings* Items = F.D->DBComboBoxKv1->GetItems();
  // An assertion that ends the test, since the next line reads entry 0 and must not do so on an
  // empty list.
  ASSERT_EQ(Items->GetCount(), 3);
  EXPECT_EQ(Items->GetStrings(0), L"Ankara");
  // The list drops down as long as it has entries, so each operator shows without scrolling.
  EXPECT_EQ(F.D->ComboBox1->GetDropDownCount(), F.D->ComboBox1->GetItems()->GetCount());
}

// A text column gets 19 entries and a number or date column 11, so eight operators are held back
// there, "contains" among them. Both operator boxes must agree for a column.
TEST(DBGridKvSimpleFilterDialog, OffersPatternOperatorsOnlyWhereTheOperandMayBeText) {
  TDialogFixture F;
  struct {
    const wchar_t* Field;
    Integer Count;
  } Cases[] = {{L"NAME", 19}, {L"AMOUNT", 11}, {L"BORN", 11}};
  for (const auto& C : Cases) {
    F.Open(C.Field, String());
    EXPECT_EQ(F.D->ComboBox1->GetItems()->GetCount(), C.Count) << C.Field;
    EXPECT_EQ(F.D->ComboBox2->GetItems()->GetCount(), C.Count) << C.Field;
    // The expected answer follows from the count: 19 means that "contains" must be found, 11 that
    // IndexOf must give a negative index.
    EXPECT_EQ(F.D->ComboBox1->GetItems()->IndexOf(DlgTexts()->GetSimpFilter_contains()) >= 0, C.Count == 19) << C.Field;
  }
  // A column without a field offers every operator.
  TColumnKv* Free = F.Grid->GetColumns()->Add();
  // Open finds its column by name and this one has no field, so the binding and Init are done by
  // hand.
  F.D->Column = Free;
  F.D->Init();
  EXPECT_EQ(F.D->ComboBox1->GetItems()->GetCount(), 19);
  // The two ends of the list are checked: the empty operator at 0 and "is not blank" at 18, the
  // last of 19.
  EXPECT_EQ(F.D->ComboBox1->GetItems()->GetStrings(0), L"");
  EXPECT_EQ(F.D->ComboBox1->GetItems()->GetStrings(18), DlgTexts()->GetSimpFilter_is_not_blank());
}

// Each filter is read into the controls and written back with no change between, so Written equals
// Filter in every row. The operand is shown without its quotes and wildcards: ~'%abc%' opens as
// "contains" with abc, and writing puts both percent signs back. ~'a%%' stays "like" with the raw
// a%%, because reading it as "begins with" would leave a wildcard inside the operand.
TEST(DBGridKvSimpleFilterDialog, ReadsTheColumnFilterAndWritesItBackUnchanged) {
  TDialogFixture F;
  // The phrases are taken from the language constants when the table is built, so the rows hold
  // whatever the language is. An empty Phrase2 stands for a filter with one condition.
  struct {
    const wchar_t* Field;
    const wchar_t* Filter;
    String Phrase1;
    const wchar_t* Operand1;
    bool Or;
    String Phrase2;
    const wchar_t* Operand2;
    const wchar_t* Written;
  } Cases[] = {
      {L"NAME", L"~'%abc%'", DlgTexts()->GetSimpFilter_contains(), L"abc", false, L"", L"", L"~'%abc%'"},
      {L"NAME", L"~'a%%'", DlgTexts()->GetSimpFilter_like(), L"a%%", false, L"", L"", L"~'a%%'"},
      {L"NAME", L"~'abc%'", DlgTexts()->GetSimpFilter_begins_with(), L"abc", false, L"", L"", L"~'abc%'"},
      {L"NAME", L"!~'%abc'", DlgTexts()->GetSimpFilter_does_not_end_with(), L"abc", false, L"", L"", L"!~'%abc'"},
      {L"AMOUNT", L">5 AND <10", DlgTexts()->GetSimpFilter_is_greate_than(), L"5", false, DlgTexts()->GetSimpFilter_is_less_than(),
       L"10", L">5 AND <10"},
      {L"AMOUNT", L"<=3 OR =9", DlgTexts()->GetSimpFilter_is_less_than_or_equall_to(), L"3", true,
       DlgTexts()->GetSimpFilter_equals(), L"9", L"<=3 OR =9"},
      {L"AMOUNT", L"in(1,2)", DlgTexts()->GetSimpFilter_in_list(), L"1,2", false, L"", L"", L"in(1,2)"},
      {L"NAME", L"='O''Neil'", DlgTexts()->GetSimpFilter_equals(), L"O'Neil", false, L"", L"", L"='O''Neil'"},
      {L"NAME", L"=Null", DlgTexts()->GetSimpFilter_is_blank(), L"", false, L"", L"", L"=Null"},
      {L"NAME", L"<>Null", DlgTexts()->GetSimpFilter_is_not_blank(), L"", false, L"", L"", L"<>Null"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Filter);
    // Each case sets its own filter text first, so rows that share a column do not see each
    // other's result.
    F.Open(C.Field, C.Filter);
    EXPECT_EQ(F.Phrase(F.D->ComboBox1), C.Phrase1);
    EXPECT_EQ(F.D->DBComboBoxKv1->GetText(), C.Operand1);
    EXPECT_EQ(F.D->rbOr->GetChecked(), C.Or);
    EXPECT_EQ(F.D->rbAnd->GetChecked(), !C.Or);
    EXPECT_EQ(F.D->ComboBox2->GetItemIndex() < 0 ? String() : F.Phrase(F.D->ComboBox2), C.Phrase2);
    EXPECT_EQ(F.D->DBComboBoxKv2->GetText(), C.Operand2);
    F.D->SetFilterFromDialog();
    EXPECT_EQ(F.Column(C.Field)->GetSTFilter()->GetExpressionStr(), C.Written);
  }
}

// Here the controls are set first and the text is judged. In the row with a lone quote as operand,
// the quote is doubled, the wildcard goes before it and quotes go round the whole: ' becomes ''
// and then '%'''. After that the text is read again, to show that nothing was lost on the way.
TEST(DBGridKvSimpleFilterDialog, WritesWhatTheUserChoseAsATextTheFilterReadsBack) {
  TDialogFixture F;
  struct {
    const wchar_t* Field;
    Integer Code1;
    const wchar_t* Operand1;
    bool Or;
    Integer Code2;
    const wchar_t* Operand2;
    const wchar_t* Written;
    Integer ReadCode = -1;  // the code it opens with again, when not Code1
  } Cases[] = {
      // The blank tests take no operand; the empty operator writes the operand alone.
      {L"NAME", CodeBlank, L"ignored", false, CodeNone, L"", L"=Null"},
      {L"AMOUNT", CodeNone, L"7", false, CodeNone, L"", L"7", CodeEquals},
      {L"AMOUNT", CodeGreaterOrEqual, L"2", true, CodeNotBlank, L"", L">=2 OR <>Null"},
      // Quotes inside an operand are doubled; wildcards, commas and parentheses stay inside.
      {L"NAME", CodeEquals, L"O'Neil", false, CodeNone, L"", L"='O''Neil'"},
      {L"NAME", CodeContains, L"a'b", false, CodeNone, L"", L"~'%a''b%'"},
      {L"NAME", CodeNotBeginsWith, L"x,y (z)", false, CodeNone, L"", L"!~'x,y (z)%'"},
      {L"NAME", CodeEndsWith, L"'", true, CodeLike, L"_a%", L"~'%''' OR ~'_a%'"},
      {L"NAME", CodeNotEqual, L"AND", false, CodeNone, L"", L"<>'AND'"},
      {L"NAME", CodeInList, L"Ankara,Bursa", false, CodeNone, L"", L"in(Ankara,Bursa)"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Written);
    // Starting from an empty filter clears the shared controls of the previous row's choice.
    F.Open(C.Field, String());
    F.Choose(F.D->ComboBox1, C.Code1, F.D->DBComboBoxKv1, C.Operand1);
    (C.Or ? F.D->rbOr : F.D->rbAnd)->SetChecked(true);
    F.Choose(F.D->ComboBox2, C.Code2, F.D->DBComboBoxKv2, C.Operand2);
    F.D->SetFilterFromDialog();
    TSTColumnFilterKv* Filter = F.Column(C.Field)->GetSTFilter();
    EXPECT_EQ(Filter->GetExpressionStr(), C.Written);
    // Opening again shows what was chosen (the blank tests drop their operand).
    F.D->Init();
    // ReadCode is set only where the text reads back as another operator: 7 written with the empty
    // operator comes back as "equals". In the other rows it stays -1 and Code1 is expected.
    EXPECT_EQ(TDBGridKvSimpleFilterDialog::SelectedCode(F.D->ComboBox1), C.ReadCode >= 0 ? C.ReadCode : C.Code1);
    // Only the first condition is compared after the second Init; the second one is covered by the
    // written text alone.
    if (C.Code1 != CodeBlank) {
      EXPECT_EQ(F.D->DBComboBoxKv1->GetText(), C.Operand1);
    }
  }
  // O'Neil selects O'Neil.
  F.Table->AppendRecord({9, L"O'Neil", 1, EncodeDate(2020, 2, 2)});
  F.Open(L"NAME", String());
  F.Choose(F.D->ComboBox1, CodeEquals, F.D->DBComboBoxKv1, L"O'Neil");
  F.D->SetFilterFromDialog();
  F.Grid->ApplyFilter();
  EXPECT_EQ(F.Names(), (std::vector<String>{L"O'Neil"}));
}

TEST(DBGridKvSimpleFilterDialog, OkWritesCancelLeavesAndARefusedTextKeepsTheDialogOpen) {
  TDialogFixture F;
  // The column keeps one filter object through all the openings below, so this pointer shows what
  // each of them left behind.
  TSTColumnFilterKv* Filter = F.Column(L"AMOUNT")->GetSTFilter();
  Filter->SetExpressionStr(L">1");
  // Cancel after changing the conditions: the filter stays.
  {
    // The driver is made before the modal call, which blocks until a step closes the dialog. Its
    // step runs inside that call.
    dlgtest::TDialogDriver Driver({[&] {
      if (!F.D->GetVisible()) return false;
      F.Choose(F.D->ComboBox1, CodeLess, F.D->DBComboBoxKv1, L"4");
      F.D->bCancel->Click();
      return true;
    }});
    EXPECT_FALSE(ExecuteDBGridKvSimpleFilterDialog(F.Column(L"AMOUNT")));
    // Checked as well as the result, because it shows that the dialog was closed by the driver's
    // step and not in some other way.
    EXPECT_TRUE(Driver.Finished());
  }
  EXPECT_EQ(Filter->GetExpressionStr(), L">1");
  // Text for a number: the parser's error shows, the dialog stays, the filter is as it was;
  // then a sound condition and OK.
  String Shown;
  {
    // The three steps run in turn within one opening: enter abc and press OK, read and close the
    // error box, then enter 5 and press OK again. A step that returns false is asked again later.
    dlgtest::TDialogDriver Driver({[&] {
                                     if (!F.D->GetVisible()) return false;
                                     F.Choose(F.D->ComboBox1, CodeGreater, F.D->DBComboBoxKv1, L"abc");
                                     F.D->bOk->Click();
                                     return true;
                                   },
                                   [&] {
                                     // The filter dialog is itself a modal form, so it has to be
                                     // left out when looking for the error box.
                                     TCustomForm* Box = ModalFormOtherThan(F.D);
                                     if (!Box) return false;
                                     // The message is copied before Enter closes the box, because
                                     // its labels can no longer be read after that.
                                     Shown = LabelTexts(Box);
                                     PostEnter(Box);
                                     return true;
                                   },
                                   [&] {
                                     // Waits until the error box is gone while the dialog is still
                                     // visible. If the refused text had closed the dialog, this
                                     // step could not finish.
                                     if (ModalFormOtherThan(F.D) || !F.D->GetVisible()) return false;
                                     // Read before the new condition is entered, so it shows that
                                     // the failed OK left the old filter alone.
                                     EXPECT_EQ(Filter->GetExpressionStr(), L">1");
                                     F.Choose(F.D->ComboBox1, CodeGreater, F.D->DBComboBoxKv1, L"5");
                                     F.D->bOk->Click();
                                     return true;
                                   }});
    // The refused OK does not count: the one opening returns true because of the last step's OK.
    EXPECT_TRUE(ExecuteDBGridKvSimpleFilterDialog(F.Column(L"AMOUNT")));
    EXPECT_TRUE(Driver.Finished());
  }
  EXPECT_NE(Shown.find(L"abc"), String::npos) << Shown;
  EXPECT_EQ(Filter->GetExpressionStr(), L">5");
}

TEST(DBGridKvSimpleFilterDialog, ARightToLeftChangeMirrorsTheControlsOnceAndBack) {
  TDialogFixture F;
  F.Open(L"NAME", String());
  // Taken before the change, since both the mirrored positions and the way back are measured
  // against them.
  const TRect Ok = F.D->bOk->GetBoundsRect(), Combo = F.D->ComboBox1->GetBoundsRect();
  const Integer W = F.D->GetClientWidth();
  F.D->SetBiDiMode(bdRightToLeft);
  EXPECT_TRUE(F.D->ChildrenRightToLeft);
  // The mirrored left edge is the old distance to the right side. In a client width of 410, a
  // control that ended at 400 would start at 10.
  EXPECT_EQ(F.D->bOk->GetLeft(), W - Ok.Right);
  EXPECT_EQ(F.D->ComboBox1->GetLeft(), W - Combo.Right);
  // The same message comes again with the mode unchanged. ChildrenRightToLeft tells that the
  // controls are already mirrored; a second mirroring would put them back where they started.
  F.D->Perform(CM_BIDIMODECHANGED, 0, 0);
  EXPECT_EQ(F.D->bOk->GetLeft(), W - Ok.Right) << "mirrored once";
  F.D->SetBiDiMode(bdLeftToRight);
  EXPECT_FALSE(F.D->ChildrenRightToLeft);
  EXPECT_EQ(F.D->bOk->GetBoundsRect(), Ok);
  EXPECT_EQ(F.D->ComboBox1->GetBoundsRect(), Combo);
}

TEST(DBGridKvSimpleFilterDialog, ASettingChangeRereadsTheTextsAndKeepsTheChoice) {
  TDialogFixture F;
  F.Open(L"NAME", L"~'%abc%'");
  // A caption that no language has, so the check below can pass only if the texts were really read
  // again.
  F.D->SetCaption(L"x");
  F.D->Perform(WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(F.D->GetCaption(), L"Özel filtre");
  // The choice is compared by its code, which does not depend on the phrase or its place in the
  // list.
  EXPECT_EQ(TDBGridKvSimpleFilterDialog::SelectedCode(F.D->ComboBox1), CodeContains);
}

// The dialog belongs to the application and outlives the grids it served: a language change
// after a grid was freed must not reach the grid's columns through it.
TEST(DBGridKvSimpleFilterDialog, ALanguageChangeAfterTheGridWasFreedRereadsOnlyTheDialog) {
  // Declared outside the block, because the dialog is still used after the grid fixture is gone.
  TDBGridKvSimpleFilterDialog* D = nullptr;
  {
    TTableGridFixture F;
    dlgtest::TDialogDriver Driver({[&] {
      // Fetched again on each try, since the opening below may be the one that makes the dialog.
      D = DBGridKvSimpleFilterDialog();
      if (!D || !D->GetVisible()) return false;
      D->bCancel->Click();
      return true;
    }});
    EXPECT_FALSE(ExecuteDBGridKvSimpleFilterDialog(F.Column(L"AMOUNT")));
    ASSERT_TRUE(Driver.Finished());
    // Closing has to clear the column while the grid still lives; a pointer kept here would dangle
    // after the block.
    EXPECT_EQ(D->Column, nullptr);
  }
  ASSERT_EQ(D, DBGridKvSimpleFilterDialog());
  D->SetCaption(L"x");
  // The notice goes to the dialog through the manager, with no grid taking part.
  LanguageResourceManager()->NotifyAllConsumersChange();
  EXPECT_EQ(D->GetCaption(), L"Özel filtre");
  // With no column every operator is offered.
  EXPECT_EQ(D->ComboBox1->GetItems()->GetCount(), 19);
}

TEST(DBGridKvSimpleFilterDialog, ALookupColumnOffersTheDisplayTextsOfTheKeysItFinds) {
  TDialogFixture F;
  // AMOUNT holds 3, 6, 9 and a Null; the lookup knows 3 and 6.
  F.Table->AppendRecord({4, L"Bolu", Null, EncodeDate(2020, 1, 9)});
  // Made with the form as its owner, which frees it, so the test does not delete it.
  auto* Cities = new TMemTableKv(F.Form.Form);
  Cities->GetFieldDefs()->Add(L"ID", ftInteger);
  Cities->GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  Cities->CreateDataSet();
  Cities->AppendRecord({3, L"Adana"});
  Cities->AppendRecord({6, L"Çankırı"});
  // The value of AMOUNT is looked up in ID, and the CITY of the record found is the text shown: 3
  // gives Adana.
  TDBLookupDataKv* Lookup = F.Column(L"AMOUNT")->GetLookupParams();
  Lookup->SetLookupDataSet(Cities);
  Lookup->SetKeyFieldNames(L"AMOUNT");
  Lookup->SetLookupKeyFieldNames(L"ID");
  Lookup->SetLookupDisplayFieldName(L"CITY");
  // Without an active lookup the items would not be looked-up texts and the comparison below would
  // say little, so the test stops here.
  ASSERT_TRUE(Lookup->GetLookupActive());
  F.Open(L"AMOUNT", String());
  std::vector<String> Items;
  for (Integer I = 0; I < F.D->DBComboBoxKv1->GetItems()->GetCount(); ++I)
    Items.push_back(F.D->DBComboBoxKv1->GetItems()->GetStrings(I));
  // The Null key shows as an empty entry; 9, which the lookup cannot find, gives none.
  EXPECT_EQ(Items, (std::vector<String>{L"", L"Adana", L"Çankırı"}));
  // A lookup's operand is text: the pattern operators are offered.
  EXPECT_EQ(F.D->ComboBox1->GetItems()->GetCount(), 19);
}
