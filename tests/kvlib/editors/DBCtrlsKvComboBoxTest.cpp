// The combo edit: completion by case, key items and a missing key, stepping, Backspace in a
// limited combo, the default of LimitTextToListValues, the popup list, a bound field, the wheel,
// the mouse on a limited combo, the text of a painted copy and the list's auto-filter.

#include <gtest/gtest.h>

#include "framework/DB.h"
#include "framework/StdCtrls.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/grids/gridskv/ListBoxes.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"
#include "tests/framework/controls/ControlsTestUtil.h"
#include "tests/framework/db/ArrayDataSet.h"

using namespace ctltest;

namespace {

// An unbound combo with focus on a shown form.
struct TComboForm {
  TFormHolder F{320, 120};
  TDBComboBoxKv* Combo;
  TExceptionLog Errors;
  explicit TComboForm(std::initializer_list<const wchar_t*> Items, std::initializer_list<const wchar_t*> Keys = {}) {
    Combo = new TDBComboBoxKv(F.Form);
    Combo->SetParent(F.Form);
    Combo->SetBounds(10, 10, 200, 21);
    for (const wchar_t* I : Items) Combo->GetItems()->Add(I);
    for (const wchar_t* K : Keys) Combo->GetKeyItems()->Add(K);
    F->Show();
    Combo->SetFocus();
    Pump();
  }
  void Type(const String& Text) {
    for (Char C : Text) SendMessageW(Combo->GetHandle(), WM_CHAR, C, 0);
  }
  void Key(Word K) { SendMessageW(Combo->GetHandle(), WM_KEYDOWN, K, 0); }
};

// A dataset of one text field and one record, the combo bound to that field.
struct TComboData {
  TArrayDataSet DS{nullptr};
  TDataSource Source{nullptr};
  TComboData(TComboForm& E, const wchar_t* Field, Integer Size, const wchar_t* Value) {
    DS.GetFieldDefs()->Add(Field, ftWideString, Size);
    DS.Open();
    DS.AppendRecord({Value});
    Source.SetDataSet(&DS);
    E.Combo->SetDataSource(&Source);
    E.Combo->SetDataField(Field);
  }
};

}  // namespace

TEST(DBComboBox, TypingIntoALimitedComboCompletesCaseSensitiveFirst) {
  const struct {
    const wchar_t* Typed;
    const wchar_t* Text;
    Integer Index;
    Integer SelStart;
  } Cases[] = {
      {L"is", L"istanbul", 2, 2},
      {L"IS", L"Istanbul", 1, 2},
      {L"iZ", L"istanbul", 2, 1},  // nothing begins with "iZ": the text stays
      {L"an", L"Ankara", 0, 2},
  };
  for (const auto& C : Cases) {
    TComboForm E{{L"Ankara", L"Istanbul", L"istanbul"}};
    E.Combo->SetLimitTextToListValues(true);
    E.Type(C.Typed);
    EXPECT_EQ(E.Combo->GetText(), C.Text) << C.Typed;
    EXPECT_EQ(E.Combo->GetItemIndex(), C.Index) << C.Typed;
    EXPECT_EQ(E.Combo->GetSelStart(), C.SelStart) << C.Typed;
    EXPECT_EQ(E.Combo->GetSelStart() + E.Combo->GetSelLength(), Integer(String(C.Text).size())) << C.Typed;
    EXPECT_TRUE(E.Errors.Messages.empty());
  }
}

// Filling the list may be costly: a free combo with its list closed keeps typed text as it is and
// does not ask for the list; a consumed key (Enter) asks for nothing either.
TEST(DBComboBox, TypingIntoAFreeComboWithItsListClosedLeavesTheListUnasked) {
  TComboForm E{std::initializer_list<const wchar_t*>{}};
  Integer Asked = 0;
  E.Combo->SetOnGetItemsList([&Asked](TObject* Sender) {
    ++Asked;
    static_cast<TDBComboBoxKv*>(Sender)->GetItems()->Add(L"Ankara");
  });
  E.Combo->SetOnKeyPress([](TObject*, Char& Key) {
    if (Key == VK_RETURN) Key = 0;
  });
  E.Type(L"an\r");
  EXPECT_EQ(E.Combo->GetText(), L"an");
  EXPECT_EQ(E.Combo->GetSelStart(), 2);
  EXPECT_EQ(Asked, 0);
  E.Combo->DropDown(nullptr);
  EXPECT_EQ(Asked, 1);
  E.Combo->CloseUp(false);
}

TEST(DBComboBox, BackspaceInALimitedComboWidensTheSelectionAndDeletesNothing) {
  TComboForm E{{L"Ankara", L"Istanbul", L"istanbul"}};
  E.Combo->SetLimitTextToListValues(true);
  E.Type(L"is");
  const struct {
    Integer Start, Length;
  } Steps[] = {{1, 7}, {0, 8}, {7, 1}};
  for (const auto& S : Steps) {
    E.Type(String(1, Char(VK_BACK)));
    EXPECT_EQ(E.Combo->GetText(), L"istanbul");
    EXPECT_EQ(E.Combo->GetSelStart(), S.Start);
    EXPECT_EQ(E.Combo->GetSelLength(), S.Length);
  }
}

TEST(DBComboBox, KeyItemsShowTheItemOfTheKeyAndAMissingKeyShowsNothing) {
  TComboForm E{{L"A", L"B", L"C"}, {L"1", L"2"}};
  EXPECT_TRUE(E.Combo->GetKeyBased());
  EXPECT_EQ(E.Combo->GetItemsCount(), 2) << "C has no key";
  const struct {
    const wchar_t* Key;
    const wchar_t* Text;
    Integer Index;
  } Cases[] = {{L"2", L"B", 1}, {L"3", L"", -1}, {L"1", L"A", 0}};
  for (const auto& C : Cases) {
    E.Combo->SetValue(Variant(String(C.Key)));
    EXPECT_EQ(E.Combo->GetText(), C.Text) << C.Key;
    EXPECT_EQ(E.Combo->GetItemIndex(), C.Index) << C.Key;
  }
  E.Combo->SetItemIndex(2);
  EXPECT_EQ(E.Combo->GetItemIndex(), -1) << "C can never be selected";
  EXPECT_EQ(E.Combo->GetText(), L"");
}

TEST(DBComboBox, UpAndDownStepThroughTheUsableItems) {
  TComboForm E{{L"A", L"B", L"C"}, {L"1", L"2"}};
  const struct {
    Word Key;
    Integer Index;
  } Steps[] = {{VK_UP, 1}, {VK_UP, 0}, {VK_UP, 0}, {VK_DOWN, 1}, {VK_DOWN, 1}};
  // From no item Up selects the last usable one; Up on the first does nothing.
  for (const auto& S : Steps) {
    E.Key(S.Key);
    EXPECT_EQ(E.Combo->GetItemIndex(), S.Index);
  }
  EXPECT_EQ(E.Combo->GetValue().AsString(), L"2");
}

TEST(DBComboBox, LimitingDefaultsToKeyItemsWithoutANotInListHandlerUnlessStored) {
  TComboForm E{{L"A"}};
  EXPECT_FALSE(E.Combo->GetLimitTextToListValues());
  E.Combo->GetKeyItems()->Add(L"1");
  EXPECT_TRUE(E.Combo->GetLimitTextToListValues());
  E.Combo->SetOnNotInList([](TObject*, const String&, bool&) {});
  EXPECT_FALSE(E.Combo->GetLimitTextToListValues());
  E.Combo->SetLimitTextToListValues(true);
  EXPECT_TRUE(E.Combo->GetLimitTextToListValuesStored());
  EXPECT_TRUE(E.Combo->GetLimitTextToListValues());
  E.Combo->SetLimitTextToListValuesStored(false);
  EXPECT_FALSE(E.Combo->GetLimitTextToListValues());
}

TEST(DBComboBox, AssigningTheDropDownBoxCopiesEverySetting) {
  TDropDownBoxKv A, B;
  A.SetAlign(daRight);
  A.SetAutoDrop(true);
  A.SetAutoFilter(true);
  A.SetAutoFilterType(lsftContainsKv);
  A.SetRows(3);
  A.SetSizable(true);
  A.SetWidth(-1);
  B.Assign(&A);
  EXPECT_EQ(B.GetAlign(), daRight);
  EXPECT_TRUE(B.GetAutoDrop());
  EXPECT_TRUE(B.GetAutoFilter());
  EXPECT_EQ(B.GetAutoFilterType(), lsftContainsKv);
  EXPECT_EQ(B.GetRows(), 3);
  EXPECT_TRUE(B.GetSizable());
  EXPECT_EQ(B.GetWidth(), -1);
}

TEST(DBComboBox, ANotInListHandlerThatAddsTheTextKeepsItsKey) {
  TComboForm E{{L"A", L"B"}, {L"1", L"2"}};
  E.Combo->SetOnNotInList([&](TObject*, const String& NewText, bool& Recheck) {
    EXPECT_EQ(NewText, L"D");
    E.Combo->GetItems()->Add(NewText);
    E.Combo->GetKeyItems()->Add(L"4");
    Recheck = true;
  });
  E.Type(L"D");
  ASSERT_EQ(E.Combo->GetText(), L"D");
  E.Combo->UpdateData();
  EXPECT_EQ(E.Combo->GetItemIndex(), 2);
  EXPECT_EQ(E.Combo->GetDataLink()->DataIndependentValue.AsString(), L"4");
}

TEST(DBComboBox, AFailureWhileSearchingPassesOnWithTheIndexKept) {
  TComboForm E{{L"Ankara", L"Istanbul"}};
  E.Combo->SetOnGetItemImageIndex([](TObject*, Integer Index, Integer&) {
    if (Index >= 0) throw Exception(L"olmadı");
  });
  try {
    E.Combo->LocateStr(L"Ank", true);
    ADD_FAILURE() << "the error was swallowed";
  } catch (const Exception& Ex) {
    EXPECT_EQ(Ex.Message(), L"olmadı");
  }
  EXPECT_EQ(E.Combo->GetItemIndex(), -1);
}

TEST(DBComboBox, ThePopupListShowsTheItemsAndClosingWithOkTakesTheChosenOne) {
  TComboForm E{{L"Ankara", L"Istanbul", L"İzmir"}};
  int Drops = 0, Closes = 0;
  E.Combo->SetOnDropDown([&](TObject*) { ++Drops; });
  E.Combo->SetOnCloseUp([&](TObject*, bool Accept) {
    EXPECT_TRUE(Accept);
    ++Closes;
  });
  E.Combo->DropDown(nullptr);
  ASSERT_TRUE(E.Combo->GetListVisible());
  TPopupListboxFormKv* P = E.Combo->GetPopupListbox();
  EXPECT_TRUE(P->GetVisible());
  EXPECT_EQ(P->GetCount(), 3);
  EXPECT_GE(P->GetWidth(), E.Combo->GetWidth());
  EXPECT_EQ(GetFocus(), E.Combo->GetHandle()) << "the combo keeps the focus";
  P->SetItemIndex(2);
  // Enter closes the list, taking the chosen item.
  E.Type(String(1, Char(VK_RETURN)));
  EXPECT_FALSE(E.Combo->GetListVisible());
  EXPECT_FALSE(P->GetVisible());
  EXPECT_EQ(E.Combo->GetText(), L"İzmir");
  EXPECT_EQ(Drops, 1);
  EXPECT_EQ(Closes, 1);
}

TEST(DBComboBox, AKeyBasedComboEditsItsField) {
  TComboForm E{{L"Bir", L"İki"}, {L"1", L"2"}};
  TComboData Data(E, L"CODE", 10, L"3");
  TArrayDataSet& DS = Data.DS;
  EXPECT_EQ(E.Combo->GetText(), L"") << "a key that is not among the keys";
  EXPECT_EQ(E.Combo->GetItemIndex(), -1);
  E.Combo->SetItemIndex(1);
  EXPECT_EQ(DS.FieldByName(L"CODE")->GetAsString(), L"2");
  EXPECT_EQ(E.Combo->GetText(), L"İki");
  DS.Post();
  DS.Edit();
  DS.FieldByName(L"CODE")->SetAsString(L"1");
  EXPECT_EQ(E.Combo->GetText(), L"Bir");
  DS.Cancel();
  E.Combo->SetDataSource(nullptr);
}

// A text from code that is no item raises, quoting it and naming the field, and changes neither
// the combo nor the field, where the list limits the text: LimitTextToListValues, or key items
// (a text without a key has nothing to store). An item is stored (its key with key items); the
// empty text clears.
TEST(DBComboBox, ATextFromCodeThatIsNoItemIsRefusedWhereTheListLimitsIt) {
  const struct {
    const char* What;
    bool Keys;
    bool Limit;
    const wchar_t* Text;
    const wchar_t* Stored;  // nullptr: refused
  } Cases[] = {
      {"limited, an item", false, true, L"İçecek", L"İçecek"},
      {"limited, no item", false, true, L"Yok Böyle", nullptr},
      {"limited, an item in another case", false, true, L"içecek", nullptr},
      {"limited, the empty text", false, true, L"", L""},
      {"free, no item", false, false, L"Yok Böyle", L"Yok Böyle"},
      {"keys, an item", true, false, L"İçecek", L"2"},
      {"keys, no item", true, false, L"Yok Böyle", nullptr},
      {"keys and limited, no item", true, true, L"Yok Böyle", nullptr},
      {"keys, the empty text", true, false, L"", L""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TComboForm E{{L"Gıda", L"İçecek"}};
    if (C.Keys)
      for (const wchar_t* K : {L"1", L"2"}) E.Combo->GetKeyItems()->Add(K);
    E.Combo->SetLimitTextToListValues(C.Limit);
    TComboData Data(E, L"CATEGORY", 20, C.Keys ? L"1" : L"Gıda");
    TArrayDataSet& DS = Data.DS;
    String Raised;
    try {
      E.Combo->SetText(C.Text);
    } catch (const EDBEditError& Error) {
      Raised = Error.Message();
    }
    if (C.Stored) {
      EXPECT_EQ(Raised, L"");
      EXPECT_EQ(DS.FieldByName(L"CATEGORY")->GetAsString(), C.Stored);
      EXPECT_EQ(E.Combo->GetText(), C.Text);
    } else {
      EXPECT_EQ(Raised, L"\"" + String(C.Text) + L"\" is not an item of the list of the field 'CATEGORY'");
      EXPECT_EQ(DS.FieldByName(L"CATEGORY")->GetAsString(), C.Keys ? L"1" : L"Gıda");
      EXPECT_EQ(E.Combo->GetText(), L"Gıda");
    }
    DS.Cancel();
    E.Combo->SetDataSource(nullptr);
  }
}

// Items that differ only in case each keep their own key: a text from code stores the key of the
// item written exactly so, under every user, and the key shows its own item again.
TEST(DBComboBox, ItemsThatDifferOnlyInCaseKeepTheirOwnKeys) {
  const struct {
    const wchar_t* Text;
    const wchar_t* Stored;
    const wchar_t* Shown;
  } Cases[] = {
      {L"Adet", L"1", L"Adet"}, {L"adet", L"2", L"adet"}, {L"Kilo", L"3", L"Kilo"},
      {L"KILO", L"4", L"KILO"}, {L"Litre", L"5", L"Litre"},
  };
  TComboForm E{{L"Adet", L"adet", L"Kilo", L"KILO", L"Litre"}, {L"1", L"2", L"3", L"4", L"5"}};
  TComboData Data(E, L"UNIT", 10, L"5");
  TArrayDataSet& DS = Data.DS;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    E.Combo->SetText(C.Text);
    EXPECT_EQ(DS.FieldByName(L"UNIT")->GetAsString(), C.Stored);
    EXPECT_EQ(E.Combo->GetText(), C.Shown);
    DS.Post();
    // The field's key shows its own item again.
    DS.Edit();
    DS.FieldByName(L"UNIT")->SetAsString(L"5");
    DS.FieldByName(L"UNIT")->SetAsString(C.Stored);
    EXPECT_EQ(E.Combo->GetText(), C.Shown);
    DS.Post();
  }
  E.Combo->SetDataSource(nullptr);
}

// The wheel steps the items (up: the previous one) while the list is closed; with modifier keys or
// read-only it does nothing, and an open list takes the turn itself.
TEST(DBComboBox, WheelStepsTheItemsOrScrollsTheOpenList) {
  TComboForm E{{L"Ankara", L"Bursa", L"Çorum", L"Denizli"}};
  auto Wheel = [&](Integer Delta, WPARAM Keys = 0) {
    E.Combo->Perform(WM_MOUSEWHEEL, MAKEWPARAM(Keys, Delta), 0);
  };
  Wheel(-120);
  EXPECT_EQ(E.Combo->GetItemIndex(), 0);
  Wheel(-120);
  Wheel(-120);
  EXPECT_EQ(E.Combo->GetText(), L"Çorum");
  Wheel(120);
  EXPECT_EQ(E.Combo->GetItemIndex(), 1);
  Wheel(-120, MK_SHIFT);
  EXPECT_EQ(E.Combo->GetItemIndex(), 1);
  E.Combo->SetReadOnly(true);
  Wheel(-120);
  EXPECT_EQ(E.Combo->GetItemIndex(), 1);
  E.Combo->SetReadOnly(false);
  E.Combo->DropDown(nullptr);
  ASSERT_TRUE(E.Combo->GetListVisible());
  Wheel(-120);
  EXPECT_EQ(E.Combo->GetItemIndex(), 1) << "the open list took the turn";
  E.Combo->CloseUp(false);
  EXPECT_TRUE(E.Errors.Messages.empty());
}

// A press on a limited combo opens its list and the release leaves it open; the next press
// closes it without taking anything. A right-button release asks for the context menu there.
// A free combo keeps the mouse for its text.
TEST(DBComboBox, MouseOnALimitedComboOpensAndClosesTheList) {
  TComboForm E{{L"Bir", L"İki"}, {L"1", L"2"}};
  ASSERT_TRUE(E.Combo->GetLimitTextToListValues());
  std::vector<bool> Closes;
  E.Combo->SetOnCloseUp([&](TObject*, bool Accept) { Closes.push_back(Accept); });
  std::vector<TPoint> Menus;
  E.Combo->SetOnContextPopup([&](TObject*, TPoint At, bool& Handled) {
    Menus.push_back(At);
    Handled = true;
  });
  auto Mouse = [&](UINT Msg, Integer X, Integer Y) {
    PostMessageW(E.Combo->GetHandle(), Msg, Msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(X, Y));
    Pump();
  };
  E.F->SetFocus();
  Pump();
  Mouse(WM_LBUTTONDOWN, 20, 8);
  EXPECT_TRUE(E.Combo->GetListVisible());
  EXPECT_EQ(GetFocus(), E.Combo->GetHandle());
  Mouse(WM_LBUTTONUP, 20, 8);
  EXPECT_TRUE(E.Combo->GetListVisible());
  E.Combo->GetPopupListbox()->SetItemIndex(1);
  Mouse(WM_LBUTTONDOWN, 20, 8);
  Mouse(WM_LBUTTONUP, 20, 8);
  EXPECT_FALSE(E.Combo->GetListVisible());
  EXPECT_EQ(Closes, std::vector<bool>{false});
  EXPECT_EQ(E.Combo->GetItemIndex(), -1);
  Mouse(WM_RBUTTONUP, 30, 5);
  ASSERT_EQ(Menus.size(), 1u);
  EXPECT_EQ(Menus[0], TPoint(30, 5));

  TComboForm Free{{L"Bir", L"İki"}};
  PostMessageW(Free.Combo->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 8));
  PostMessageW(Free.Combo->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 8));
  Pump();
  EXPECT_FALSE(Free.Combo->GetListVisible());
}

// While a grid paints a copy of a bound combo the text is the field's: a key shows its item, in
// the combo's letter case; otherwise the combo paints its own text.
TEST(DBComboBox, PaintCopyShowsTheFieldsItemInTheCombosCase) {
  TArrayDataSet DS{nullptr};
  DS.GetFieldDefs()->Add(L"CODE", ftWideString, 10);
  DS.GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  DS.Open();
  DS.AppendRecord({L"2", L"Zonguldak"});
  TDataSource Source{nullptr};
  Source.SetDataSet(&DS);
  const struct {
    const wchar_t* Field;
    bool KeyBased;
    TEditCharCase Case;
    const wchar_t* Copy;
  } Cases[] = {
      {L"CODE", true, ecNormal, L"Dolu"},
      {L"CODE", true, ecUpperCase, L"DOLU"},
      {L"CITY", false, ecUpperCase, L"ZONGULDAK"},
      {L"CITY", false, ecLowerCase, L"zonguldak"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Field << " " << Integer(C.Case));
    TDBComboBoxKv Combo(nullptr);
    Combo.GetItems()->SetCommaText(L"Kar,Dolu");
    if (C.KeyBased) Combo.GetKeyItems()->SetCommaText(L"1,2");
    Combo.SetCharCase(C.Case);
    Combo.SetDataSource(&Source);
    Combo.SetDataField(C.Field);
    Combo.SetEditText(L"yazılan");  // what the combo shows itself
    Combo.SetControlState(Combo.GetControlState() + TControlState{csPaintCopy});
    EXPECT_EQ(Combo.GetDisplayTextForPaintCopy(), C.Copy);
    Combo.SetControlState(Combo.GetControlState() - TControlState{csPaintCopy});
    EXPECT_EQ(Combo.GetDisplayTextForPaintCopy(), L"yazılan");
    Combo.SetDataSource(nullptr);
  }
}

// With AutoFilter the open list keeps the items that begin with (or contain) the text before the
// caret; closing the list shows them all again.
TEST(DBComboBox, AutoFilterNarrowsTheOpenListToTheTypedText) {
  for (TLSAutoFilterTypeKv Type : {lsftBeginsWithKv, lsftContainsKv}) {
    SCOPED_TRACE(Integer(Type));
    TComboForm E{{L"Ankara", L"Bursa", L"Manisa", L"Balıkesir"}};
    E.Combo->GetDropDownBox()->SetAutoFilter(true);
    E.Combo->GetDropDownBox()->SetAutoFilterType(Type);
    E.Combo->DropDown(nullptr);
    TPopupListboxFormKv* P = E.Combo->GetPopupListbox();
    EXPECT_EQ(P->GetListGrid()->GetVisibleCount(), 4);
    E.Type(L"an");
    EXPECT_EQ(E.Combo->GetText(), L"Ankara");
    std::vector<String> Shown;
    for (Integer I = 0; I < P->GetListGrid()->GetVisibleCount(); ++I)
      Shown.push_back(E.Combo->GetItems()->GetStrings(P->GetListGrid()->VisibleIndexToDataIndex(I)));
    const std::vector<String> Expected =
        Type == lsftBeginsWithKv ? std::vector<String>{L"Ankara"} : std::vector<String>{L"Ankara", L"Manisa"};
    EXPECT_EQ(Shown, Expected);
    E.Combo->CloseUp(false);
    EXPECT_EQ(P->GetListGrid()->GetVisibleCount(), 4);
  }
}
