// The data-aware edit's buttons: the road of a press and a click through the down event, the
// button's own form, its menu and the default action (the shared memo editor dropped down or
// shown modally), the press that closed a form, the size kept between calls, the named fields a
// button's own form gets, and the errors.

#include <gtest/gtest.h>

#include "framework/DB.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/MemoEditFormsKvTestUtil.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"
#include "tests/framework/db/ArrayDataSet.h"

using namespace ctltest;

namespace {

// An unbound edit on a shown form with the focus, its main button visible.
struct TDropEditForm {
  TFormHolder F{320, 120};
  // Created with the form as its owner, so this is a plain pointer that the struct does not
  // delete.
  TDBEditKv* Edit;
  // Collects the messages of exceptions that reach the application instead of the caller. Tests
  // expect it to be empty after a clean run and to hold the field's message after a refused value.
  TExceptionLog Errors;
  TDropEditForm() {
    Edit = new TDBEditKv(F.Form);
    Edit->SetParent(F.Form);
    Edit->SetBounds(10, 10, 200, 21);
    Edit->GetEditButton()->SetVisible(true);
    F->Show();
    Edit->SetFocus();
    Pump();
  }
  // The memo window is shared by all the tests, so one left open here would still be open in the
  // next test. It is looked up rather than created, and closed only when visible. The pump then
  // delivers what the closing left in the queue while the form and the edit still exist, since
  // members are destroyed after this body.
  ~TDropEditForm() {
    if (TCustomDropDownFormKv* W = TCustomDropDownFormKv::GetGlobalRef(TMemoEditWinKv::StaticClass()))
      if (W->GetVisible()) W->Close();
    Pump();
  }
  TEditButtonControlKv* ControlOf(TEditButtonKv* B) { return Edit->GetEditButtonControlByEditButton(B); }
  // Goes straight to the edit's down handler, without a mouse message, so an exception thrown
  // while opening a form reaches the test. The result is the handler's Handled flag; AutoRepeat is
  // dropped.
  bool Press(TEditButtonKv* B) {
    bool AutoRepeat = false, Handled = false;
    Edit->EditButtonDown(ControlOf(B), true, AutoRepeat, Handled);
    return Handled;
  }
  void Click(TEditButtonKv* B) { Edit->EditButtonClick(ControlOf(B)); }
  TEditButtonKv* Main() { return Edit->GetEditButton(); }
  TEditButtonKv* AddButton(TEditButtonStyleKv Style) {
    TEditButtonKv* B = Edit->GetEditButtons()->Add();
    B->SetStyle(Style);
    B->SetVisible(true);
    return B;
  }
};

// The same instance on every call, which is why tests can fetch it before or after the press that
// shows it.
TMemoEditWinKv* MemoWindow() { return TMemoEditWinKv::GlobalInstance(); }

}  // namespace

// Follows the text all the way round: from the edit into the memo on the press, then on OK back
// into the edit and on into the data link's value. The button's AlwaysDown state has to begin and
// end with the form's visibility.
TEST(DBEditDropDown, APlainDropDownButtonDropsTheSharedMemoEditorDownAndOkPostsTheText) {
  TDropEditForm E;
  E.Edit->SetText(L"abc");
  ASSERT_TRUE(E.Main()->GetDefaultAction());
  ASSERT_TRUE(E.Press(E.Main()));
  TMemoEditWinKv* W = MemoWindow();
  ASSERT_TRUE(W->GetVisible());
  EXPECT_TRUE(W->GetDropDownMode());
  EXPECT_EQ(W->Memo1->GetText(), L"abc");
  EXPECT_TRUE(E.ControlOf(E.Main())->GetAlwaysDown()) << "held down while the form is open";
  // Below the edit.
  RECT EditRect;
  GetWindowRect(E.Edit->GetHandle(), &EditRect);
  // Both values are screen coordinates; two pixels of difference are allowed for the borders.
  EXPECT_NEAR(W->GetTop(), EditRect.bottom, 2);
  W->Memo1->SetText(L"abcx");
  W->sbOkClick(nullptr);
  EXPECT_FALSE(W->GetVisible());
  EXPECT_EQ(E.Edit->GetText(), L"abcx");
  EXPECT_EQ(E.Edit->GetDataLink()->DataIndependentValue.AsString(), L"abcx") << "posted";
  EXPECT_FALSE(E.ControlOf(E.Main())->GetAlwaysDown());
  EXPECT_TRUE(E.Errors.Messages.empty());
}

// Pressing the button while its form is open closes the form first and then arrives as a press of
// its own. The closing leaves a marker in the message queue, and a press that finds it there is
// reported as handled without opening anything. Pumping between Close and the second press would
// remove the marker and defeat the test.
TEST(DBEditDropDown, ThePressThatClosedTheFormDoesNotOpenItAgain) {
  TDropEditForm E;
  E.Edit->SetText(L"abc");
  TMemoEditWinKv* W = MemoWindow();
  ASSERT_TRUE(E.Press(E.Main()));
  // The press outside takes the activation from the form, which closes without OK.
  W->Close();
  ASSERT_FALSE(W->GetVisible());
  // No pumping: the closed marker still waits in the edit's queue when the press arrives.
  EXPECT_TRUE(E.Press(E.Main())) << "the press counts as handled";
  EXPECT_FALSE(W->GetVisible());
  EXPECT_EQ(E.Edit->GetText(), L"abc");
  Pump();
  // Once the marker is gone, a press opens it again.
  EXPECT_TRUE(E.Press(E.Main()));
  EXPECT_TRUE(W->GetVisible());
  W->sbCancelClick(nullptr);
  EXPECT_EQ(E.Edit->GetText(), L"abc");
}

// Handled says that the default action ran, not that the text was accepted. In both cases the memo
// is changed to the longer text, but with Cancel the edit still holds abc.
TEST(DBEditDropDown, EllipsisShowsTheMemoEditorModallyAndCancelStillCountsAsHandled) {
  const struct {
    bool Ok;
    const wchar_t* Text;
  } Cases[] = {{true, L"satır bir"}, {false, L"abc"}};
  for (const auto& C : Cases) {
    TDropEditForm E;
    E.Main()->SetStyle(ebsEllipsisKv);
    E.Edit->SetText(L"abc");
    // Has to exist before the click: the modal call returns only after the form is closed, so the
    // answer must come from this callback while the form is up.
    TMemoModalAnswer Answer([&](TMemoEditWinKv* W) {
      EXPECT_EQ(W->Memo1->GetText(), L"abc");
      W->Memo1->SetText(L"satır bir");
      if (C.Ok) W->sbOkClick(nullptr);
      else W->sbCancelClick(nullptr);
    });
    bool Handled = false;
    E.Edit->DefaultEditButtonClick(E.Main(), E.ControlOf(E.Main()), Handled);
    EXPECT_EQ(Answer.Shown(), 1);
    EXPECT_TRUE(Handled);
    EXPECT_EQ(E.Edit->GetText(), C.Text);
    // A press on an ellipsis button opens nothing.
    EXPECT_FALSE(E.Press(E.Main()));
    EXPECT_FALSE(MemoWindow()->GetVisible());
  }
}

// Two ways to keep the memo editor away: a collection button loses its default action by having an
// OnClick, while the main button keeps its own but is stopped by a handler that sets Handled.
TEST(DBEditDropDown, AClickRunsTheEllipsisDefaultActionOnlyWhenNothingElseHandledIt) {
  TDropEditForm E;
  E.Main()->SetStyle(ebsEllipsisKv);
  TEditButtonKv* Own = E.AddButton(ebsEllipsisKv);
  int OwnClicks = 0, EditClicks = 0;
  Own->SetOnClick([&](TObject*, bool&) { ++OwnClicks; });
  E.Edit->SetOnButtonClick([&](TObject*, bool& Handled) {
    ++EditClicks;
    Handled = true;
  });
  // Cancels the editor if it does open, so a failure shows up as a count above zero instead of a
  // test waiting in a modal loop.
  TMemoModalAnswer Answer([](TMemoEditWinKv* W) { W->sbCancelClick(nullptr); });
  // A collection button with OnClick has no default action though none is assigned.
  E.Click(Own);
  EXPECT_EQ(OwnClicks, 1);
  EXPECT_FALSE(Own->GetDefaultAction());
  // The edit's OnButtonClick hears the main button only, and handling it skips the default.
  E.Click(E.Main());
  EXPECT_EQ(EditClicks, 1);
  // An opening that was only posted would happen here, so the count is read after the queue has
  // run.
  Pump();
  EXPECT_EQ(Answer.Shown(), 0) << "the memo editor never opened";
}

// The down event comes before the menu and the default action. Once it sets Handled, neither the
// popup counter nor the memo window may change, yet the press itself still reports true.
TEST(DBEditDropDown, AHandlingDownEventKeepsTheMenuAndTheDefaultActionAway) {
  TDropEditForm E;
  TPopupMenu Menu(E.F.Form);
  int Popups = 0;
  Menu.SetOnPopup([&](TObject*) { ++Popups; });
  E.Main()->SetDropdownMenu(&Menu);
  int Downs = 0;
  // The sender is the button's control on the strip, not the TEditButtonKv that describes it.
  E.Edit->SetOnButtonDown([&](TObject* Sender, bool, bool&, bool& Handled) {
    EXPECT_EQ(Sender, E.ControlOf(E.Main()));
    ++Downs;
    Handled = true;
  });
  EXPECT_TRUE(E.Press(E.Main()));
  EXPECT_EQ(Downs, 1);
  EXPECT_EQ(Popups, 0);
  EXPECT_FALSE(MemoWindow()->GetVisible());
  // A collection button's own OnDown does the same for it.
  TEditButtonKv* B = E.AddButton(ebsDropDownKv);
  B->SetDropdownMenu(&Menu);
  B->SetOnDown([](TObject*, bool, bool&, bool& Handled) { Handled = true; });
  EXPECT_TRUE(E.Press(B));
  EXPECT_EQ(Popups, 0);
  // A freed menu leaves the buttons.
  E.Main()->SetDropdownMenu(nullptr);
}

// Two sizes are kept apart: the window's own, restored at each close, and the one in the button's
// call parameters, updated from what the user left. With 60 taken off the width, the parameters
// hold DesignW - 60 while the closed window is back at DesignW, and the next press applies the
// smaller size again.
TEST(DBEditDropDown, TheSizeTheUserLeftIsTheNextCallsWhileTheFormKeepsItsOwn) {
  TDropEditForm E;
  TMemoEditWinKv* W = MemoWindow();
  // Read before the first press, because an open form may already have a size from the parameters.
  const Integer DesignW = W->GetWidth(), DesignH = W->GetHeight();
  TDropDownFormCallParamsKv* P = E.Main()->GetDropDownFormParams();
  ASSERT_TRUE(P->GetSaveFormSize());
  ASSERT_TRUE(E.Press(E.Main()));
  W->SetBounds(W->GetLeft(), W->GetTop(), DesignW - 60, DesignH - 50);
  W->sbCancelClick(nullptr);
  // Also needed for the second press below: with the closed marker still queued, that press would
  // be swallowed and the form would stay hidden.
  Pump();
  EXPECT_EQ(P->GetFormWidth(), DesignW - 60);
  EXPECT_EQ(P->GetFormHeight(), DesignH - 50);
  EXPECT_EQ(W->GetWidth(), DesignW) << "the window gets its own size back between calls";
  EXPECT_EQ(W->GetHeight(), DesignH);
  ASSERT_TRUE(E.Press(E.Main()));
  EXPECT_EQ(W->GetWidth(), DesignW - 60);
  EXPECT_EQ(W->GetHeight(), DesignH - 50);
  W->sbCancelClick(nullptr);
}

// A button counts when it is visible and has a default action, and the main button is asked before
// the collection. Both collection buttons have an OnClick and so no default action of their own;
// assigning one to the second makes the search pass over the first and return the second.
TEST(DBEditDropDown, TheFirstDefaultActionButtonIsTheFirstVisibleOne) {
  const struct {
    bool MainVisible;
    bool SecondDefault;  // assigned
    int Expected;        // -1 none, 0 main, 1 and 2 the collection's
  } Cases[] = {
      {true, false, 0},
      {false, true, 2},
      {false, false, -1},
  };
  for (const auto& C : Cases) {
    TDropEditForm E;
    TEditButtonKv* First = E.AddButton(ebsGlyphKv);
    First->SetOnClick([](TObject*, bool&) {});
    TEditButtonKv* Second = E.AddButton(ebsGlyphKv);
    Second->SetOnClick([](TObject*, bool&) {});
    if (C.SecondDefault) Second->SetDefaultAction(true);
    E.Main()->SetVisible(C.MainVisible);
    // Brings the buttons' state up to date after the changes above, before the search is made.
    E.Edit->UpdateEditButtonsState();
    TEditButtonKv* Want = C.Expected == 0 ? E.Main() : C.Expected == 1 ? First : C.Expected == 2 ? Second : nullptr;
    EXPECT_EQ(E.Edit->GetFirstDefaultActionEditButton(), Want) << C.Expected;
  }
}

// The shared memo window serves here as the button's own form. That alone takes the default action
// from the button, yet text still travels both ways, with the open and close events each raised
// once around it.
TEST(DBEditDropDown, TheButtonsOwnFormOpensWithTheTextAndWritesBack) {
  TDropEditForm E;
  E.Edit->SetText(L"ilk");
  TMemoEditWinKv* W = MemoWindow();
  TEditButtonKv* B = E.AddButton(ebsGlyphKv);
  B->GetDropDownFormParams()->SetDropDownForm(W);
  E.Edit->UpdateEditButtonsState();
  ASSERT_FALSE(B->GetDefaultAction()) << "a button with a form of its own";
  int Opened = 0, Closed = 0;
  // The form parameter is a reference, so a handler could put another form in its place; this one
  // only checks that it receives the assigned one.
  E.Edit->SetOnOpenDropDownForm([&](TWinControl* Edit, TEditButtonKv* Button, TCustomForm*& Form, TDynVarsKv*) {
    EXPECT_EQ(Edit, E.Edit);
    EXPECT_EQ(Button, B);
    EXPECT_EQ(Form, W);
    ++Opened;
  });
  E.Edit->SetOnCloseDropDownForm([&](TWinControl*, TEditButtonKv*, bool Accept, TCustomForm*, TDynVarsKv*) {
    EXPECT_TRUE(Accept);
    ++Closed;
  });
  ASSERT_TRUE(E.Press(B));
  EXPECT_EQ(Opened, 1);
  EXPECT_EQ(W->Memo1->GetText(), L"ilk");
  W->Memo1->SetText(L"son");
  W->sbOkClick(nullptr);
  EXPECT_EQ(Closed, 1);
  EXPECT_EQ(E.Edit->GetText(), L"son");
  EXPECT_FALSE(E.ControlOf(B)->GetAlwaysDown());
}

// Two different failures: an unregistered class name throws out of the press, while a form that
// lacks the drop-down interface just leaves the press unhandled. In both, the button must not stay
// held down.
TEST(DBEditDropDown, AnUnknownClassOrAFormWithoutTheInterfaceOpensNothing) {
  TDropEditForm E;
  TEditButtonKv* B = E.AddButton(ebsDropDownKv);
  B->GetDropDownFormParams()->SetDropDownFormClassName(L"TYokFormKv");
  // A plain try is used because the text of the message is checked as well as the fact that
  // something was thrown.
  try {
    E.Press(B);
    ADD_FAILURE() << "no error";
  } catch (const Exception& Ex) {
    EXPECT_EQ(Ex.Message(), L"Class 'TYokFormKv' is not registered");
  }
  EXPECT_FALSE(E.ControlOf(B)->GetAlwaysDown());
  auto* Plain = new TForm(E.F.Form, 0);
  Plain->AfterConstruction();
  // The class name from the first half is cleared so that the form assigned next is the one under
  // test.
  B->GetDropDownFormParams()->SetDropDownFormClassName(L"");
  B->GetDropDownFormParams()->SetDropDownForm(Plain);
  EXPECT_FALSE(E.Press(B));
  EXPECT_FALSE(Plain->GetVisible());
  EXPECT_FALSE(E.ControlOf(B)->GetAlwaysDown());
  EXPECT_FALSE(MemoWindow()->GetVisible());
}

// The dataset starts in browse state, so it is the OK that begins the edit. Writing bad makes
// OnValidate throw; the message is logged rather than thrown out of sbOkClick, the edit is
// cancelled, and the field still reads iyi.
TEST(DBEditDropDown, AValueTheFieldRefusesIsShownAndCancelsTheEditTheCloseBegan) {
  TDropEditForm E;
  TArrayDataSet DS{nullptr};
  DS.GetFieldDefs()->Add(L"NAME", ftWideString, 30);
  DS.Open();
  DS.AppendRecord({L"iyi"});
  DS.FieldByName(L"NAME")->SetOnValidate([](TField* F) {
    if (F->GetAsString() == L"bad") throw EDatabaseError(L"reddedildi");
  });
  TDataSource Source{nullptr};
  Source.SetDataSet(&DS);
  E.Edit->SetDataSource(&Source);
  E.Edit->SetDataField(L"NAME");
  ASSERT_EQ(DS.GetState(), dsBrowse);
  ASSERT_TRUE(E.Press(E.Main()));
  TMemoEditWinKv* W = MemoWindow();
  EXPECT_EQ(W->Memo1->GetText(), L"iyi");
  W->Memo1->SetText(L"bad");
  W->sbOkClick(nullptr);
  ASSERT_EQ(E.Errors.Messages.size(), 1u);
  EXPECT_EQ(E.Errors.Messages[0], L"reddedildi");
  EXPECT_EQ(DS.GetState(), dsBrowse) << "the edit the close began is cancelled";
  EXPECT_EQ(DS.FieldByName(L"NAME")->GetAsString(), L"iyi");
  EXPECT_FALSE(E.ControlOf(E.Main())->GetAlwaysDown());
  // The source and the dataset are declared after E and are destroyed before it, so the edit is
  // unbound while all three still exist.
  E.Edit->SetDataSource(nullptr);
}

// A button's own form gets the fields PassFieldNames names whatever PassParams says; without names
// it gets the edit's text under the field's name. The default action's call keeps the plain rule.
TEST(DBEditDropDown, TheButtonsOwnFormGetsTheNamedFields) {
  TArrayDataSet DS{nullptr};
  DS.GetFieldDefs()->Add(L"NAME", ftWideString, 30);
  DS.GetFieldDefs()->Add(L"CITY", ftWideString, 30);
  DS.GetFieldDefs()->Add(L"AGE", ftInteger);
  DS.Open();
  DS.AppendRecord({L"Ayşe", L"Muğla", 41});
  TDataSource Source{nullptr};
  Source.SetDataSet(&DS);
  // Each row gives the names to pass, the PassParams value, whether the button has its own form,
  // and the variables expected on opening. The last row repeats the names of the first without an
  // own form, and there the names are ignored: only NAME arrives.
  const struct {
    const wchar_t* Names;
    TDropDownPassParamsKv Pass;
    bool OwnForm;
    const wchar_t* Passed;
  } Cases[] = {
      {L"CITY;AGE", pspFieldValueKv, true, L"CITY=Muğla,AGE=41"},
      {L"AGE", pspRecordValuesKv, true, L"AGE=41"},
      {L"AGE", pspCustomValuesKv, true, L"AGE=41"},
      {L"", pspFieldValueKv, true, L"NAME=Ayşe"},
      {L"CITY;AGE", pspFieldValueKv, false, L"NAME=Ayşe"},  // the default action's call
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Names << " " << Integer(C.Pass) << " " << C.OwnForm);
    TDropEditForm E;
    E.Edit->SetDataSource(&Source);
    E.Edit->SetDataField(L"NAME");
    TEditButtonKv* B = C.OwnForm ? E.AddButton(ebsGlyphKv) : E.Main();
    TDropDownFormCallParamsKv* P = B->GetDropDownFormParams();
    if (C.OwnForm) P->SetDropDownForm(MemoWindow());
    P->SetPassFieldNames(C.Names);
    P->SetPassParams(C.Pass);
    String Passed;
    // The open event is where the variables can be seen, already filled. They are joined in order
    // as name=value with commas between, as in CITY=Muğla,AGE=41.
    E.Edit->SetOnOpenDropDownForm([&](TWinControl*, TEditButtonKv*, TCustomForm*&, TDynVarsKv* Vars) {
      for (Integer I = 0; I < Vars->GetCount(); ++I)
        Passed += (I ? L"," : L"") + Vars->GetItem(I)->GetName() + L"=" + VarToStr(Vars->GetItem(I)->GetValue());
    });
    ASSERT_TRUE(E.Press(B));
    EXPECT_EQ(Passed, C.Passed);
    MemoWindow()->sbCancelClick(nullptr);
    // Clears the closed marker before the next case presses a button that opens the same shared
    // window.
    Pump();
    E.Edit->SetDataSource(nullptr);
  }
  // A name the dataset does not have is the field lookup's error, and nothing opens.
  TDropEditForm E;
  E.Edit->SetDataSource(&Source);
  E.Edit->SetDataField(L"NAME");
  TEditButtonKv* B = E.AddButton(ebsGlyphKv);
  B->GetDropDownFormParams()->SetDropDownForm(MemoWindow());
  B->GetDropDownFormParams()->SetPassFieldNames(L"CITY;YOK");
  // CITY exists and YOK does not, so one bad name is enough to stop the whole opening. The error
  // comes out of the press itself, unlike one raised while the form closes, which is logged.
  EXPECT_THROW(E.Press(B), EDatabaseError);
  EXPECT_FALSE(MemoWindow()->GetVisible());
  EXPECT_FALSE(E.ControlOf(B)->GetAlwaysDown());
  E.Edit->SetDataSource(nullptr);
}

// ---- The MRU list -------------------------------------------------------------------------------

TEST(DBEditMRU, TypingFiltersTheListAndDownEnterOrEscapeEndIt) {
  // Both endings start from the same list, narrowed to abc and abd by typing ab. Down and Enter
  // take the first match into the edit; Escape closes the list and leaves the typed ab.
  enum TEnd { DownEnter, Escape };
  const struct {
    TEnd End;
    const wchar_t* Text;
  } Cases[] = {{DownEnter, L"abc"}, {Escape, L"ab"}};
  for (const auto& C : Cases) {
    TDropEditForm E;
    // With the main button hidden, only the MRU list can drop down.
    E.Main()->SetVisible(false);
    TMRUListKv* MRU = E.Edit->GetMRUList();
    MRU->SetActive(true);
    for (const wchar_t* Item : {L"x", L"abc", L"abd"}) MRU->Add(Item);
    HWND Wnd = E.Edit->GetHandle();
    // SendMessage returns after the edit has handled the character, so the text and the list can
    // be checked without pumping.
    SendMessageW(Wnd, WM_CHAR, L'a', 0);
    SendMessageW(Wnd, WM_CHAR, L'b', 0);
    ASSERT_EQ(E.Edit->GetText(), L"ab");
    // The streamed text is evaluated only when the assertion fails, so indexing the first message
    // never touches an empty list.
    ASSERT_TRUE(E.Errors.Messages.empty()) << E.Errors.Messages[0];
    ASSERT_TRUE(MRU->GetDroppedDown());
    TMRUListboxKv* List = E.Edit->GetMRUListControl();
    ASSERT_TRUE(List->GetVisible());
    ASSERT_EQ(List->GetItems()->GetCount(), 2);
    EXPECT_EQ(List->GetItems()->GetStrings(0), L"abc");
    EXPECT_EQ(List->GetItems()->GetStrings(1), L"abd");
    EXPECT_EQ(GetFocus(), Wnd) << "the edit keeps the focus";
    if (C.End == DownEnter) {
      SendMessageW(Wnd, WM_KEYDOWN, VK_DOWN, 0);
      // No item is selected while typing; the first Down moves to index 0. The list gets the key
      // although the focus stays in the edit.
      EXPECT_EQ(List->GetItemIndex(), 0);
      EXPECT_EQ(E.Edit->GetText(), L"ab") << "the arrow went to the list";
      SendMessageW(Wnd, WM_KEYDOWN, VK_RETURN, 0);
    } else {
      SendMessageW(Wnd, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    EXPECT_FALSE(MRU->GetDroppedDown());
    EXPECT_FALSE(List->GetVisible());
    EXPECT_EQ(E.Edit->GetText(), C.Text);
  }
}

// Backspace takes the text from a to blank. The list stays open and shows both items, since a
// blank text filters nothing out.
TEST(DBEditMRU, ABlankTextClosesTheListUnlessBackspaceMadeIt) {
  TDropEditForm E;
  E.Main()->SetVisible(false);
  TMRUListKv* MRU = E.Edit->GetMRUList();
  MRU->SetActive(true);
  for (const wchar_t* Item : {L"abc", L"abd"}) MRU->Add(Item);
  HWND Wnd = E.Edit->GetHandle();
  SendMessageW(Wnd, WM_CHAR, L'a', 0);
  ASSERT_TRUE(MRU->GetDroppedDown());
  SendMessageW(Wnd, WM_CHAR, VK_BACK, 0);
  ASSERT_EQ(E.Edit->GetText(), L"");
  EXPECT_TRUE(MRU->GetDroppedDown()) << "Backspace keeps every item on show";
  EXPECT_EQ(E.Edit->GetMRUListControl()->GetItems()->GetCount(), 2);
  // Leaving the edit closes it.
  E.F->SetFocusedControl(nullptr);
  // Moves the focus to the form's own window, so the edit loses it and the list has to close by
  // itself.
  SetFocus(E.F->GetHandle());
  Pump();
  EXPECT_FALSE(MRU->GetDroppedDown());
}
