// Actions that no list handles go to the focused control and its parents; the standard edit
// actions work on the focused edit; the screen's hint font.

#include <gtest/gtest.h>

#include <vector>

#include "framework/Clipbrd.h"
#include "framework/ExtCtrls.h"
#include "framework/StdActns.h"
#include "framework/StdCtrls.h"
#include "framework/controls/ControlsTestUtil.h"

using namespace ctltest;

namespace {

// An action that takes any target of class T and counts what it did there.
template <class T>
class TCountingAction : public TAction {
 public:
  explicit TCountingAction(TComponent* AOwner) : TAction(AOwner) {}
  // The cast also accepts classes derived from T, and a null target gives false.
  bool HandlesTarget(TObject* Target) override { return dynamic_cast<T*>(Target) != nullptr; }
  void ExecuteTarget(TObject* Target) override {
    ++Executed;
    LastTarget = Target;
  }
  void UpdateTarget(TObject* Target) override {
    ++Updated;
    LastTarget = Target;
  }
  // Kept apart because executing an action also updates it, so the two counts can differ.
  Integer Executed = 0, Updated = 0;
  TObject* LastTarget = nullptr;
};

struct TEditForm {
  // Has to stay the first member: the controls below take Form.Form as their owner while they are
  // being initialised.
  TFormHolder Form{300, 200};
  TEdit* Edit1 = new TEdit(Form.Form);
  TEdit* Edit2 = new TEdit(Form.Form);
  TPanel* Panel = new TPanel(Form.Form);
  TEdit* InPanel = new TEdit(Form.Form);
  TEditForm() {
    Edit1->SetParent(Form.Form);
    Edit2->SetParent(Form.Form);
    Edit2->SetTop(40);
    Panel->SetParent(Form.Form);
    Panel->SetBounds(0, 80, 200, 80);
    InPanel->SetParent(Panel);
    Edit1->SetText(L"Merhaba dünya");
    // The form is shown and its messages are handled here, because the tests set the focus and a
    // hidden form's control refuses it.
    Form->Show();
    Pump();
  }
};

}  // namespace

TEST(ActionDispatch, AComponentTakesAnActionThatHandlesIt) {
  TEditForm F;
  TCountingAction<TEdit> Action(nullptr);
  EXPECT_TRUE(F.Edit1->ExecuteAction(&Action));
  EXPECT_TRUE(F.Edit1->UpdateAction(&Action));
  // A panel is not a TEdit, so HandlesTarget says no, nothing runs and both counts stay at 1.
  EXPECT_FALSE(F.Panel->ExecuteAction(&Action));
  EXPECT_EQ(Action.Executed, 1);
  EXPECT_EQ(Action.Updated, 1);
}

TEST(ActionDispatch, AnUnhandledActionGoesToTheFocusedControlThenItsParents) {
  TEditForm F;
  TActionList List(nullptr);
  // Taken by the focused edit itself.
  TCountingAction<TEdit> ForEdits(nullptr);
  ForEdits.SetActionList(&List);
  F.InPanel->SetFocus();
  ASSERT_TRUE(F.InPanel->Focused());
  // Neither the action nor the list has a handler, so the action goes on to the focused edit.
  EXPECT_TRUE(ForEdits.Execute());
  EXPECT_EQ(ForEdits.LastTarget, F.InPanel);
  // Taken by the panel holding it.
  TCountingAction<TPanel> ForPanels(nullptr);
  ForPanels.SetActionList(&List);
  // The focus is still on InPanel, which is no TPanel, so the search climbs to its parent.
  EXPECT_TRUE(ForPanels.Execute());
  EXPECT_EQ(ForPanels.LastTarget, F.Panel);
  EXPECT_EQ(ForPanels.Executed, 1);
  // Execute updates first; an update alone reaches the panel as well.
  const Integer Updates = ForPanels.Updated;
  EXPECT_TRUE(ForPanels.Update());
  EXPECT_EQ(ForPanels.Updated, Updates + 1);
  // Nobody takes it.
  TCountingAction<TButton> ForButtons(nullptr);
  ForButtons.SetActionList(&List);
  // Neither the edit nor the panel nor the form is a button, so the search ends without a taker
  // and Execute returns false.
  EXPECT_FALSE(ForButtons.Execute());
  // The actions leave the list while all of them still exist; at the end of the scope they are
  // destroyed before List.
  ForEdits.SetActionList(nullptr);
  ForPanels.SetActionList(nullptr);
  ForButtons.SetActionList(nullptr);
}

TEST(ActionDispatch, AListOrAHandlerStillComesFirst) {
  TEditForm F;
  F.Edit1->SetFocus();
  TActionList List(nullptr);
  TCountingAction<TEdit> Action(nullptr);
  Action.SetActionList(&List);
  Integer Own = 0;
  Action.SetOnExecute(TNotifyEvent([&](TObject*) { ++Own; }));
  // The focused edit would match as a target, yet Executed stays 0 because the action's own
  // handler has already taken the call.
  EXPECT_TRUE(Action.Execute());
  EXPECT_EQ(Own, 1);
  EXPECT_EQ(Action.Executed, 0);
  Action.SetActionList(nullptr);
}

TEST(StandardEditActions, WorkOnTheFocusedEdit) {
  TEditForm F;
  F.Edit1->SetFocus();
  ASSERT_TRUE(F.Edit1->Focused());
  TActionList List(nullptr);
  TEditSelectAll SelectAll(nullptr);
  TEditCopy Copy(nullptr);
  TEditDelete Delete(nullptr);
  TEditPaste Paste(nullptr);
  for (TEditAction* A : std::vector<TEditAction*>{&SelectAll, &Copy, &Delete, &Paste}) A->SetActionList(&List);
  // Clears whatever selection focusing the edit may have made, so that Copy starts with nothing to
  // take.
  F.Edit1->SetSelLength(0);
  // The result says that a target took the update, not that the action is usable; GetEnabled tells
  // that. Here it is true and false respectively.
  EXPECT_TRUE(Copy.Update());
  EXPECT_FALSE(Copy.GetEnabled());  // nothing selected
  EXPECT_TRUE(SelectAll.Update());
  EXPECT_TRUE(SelectAll.GetEnabled());
  // Each step feeds the next: the selection of 13 characters is copied, deleted, and then pasted
  // back from the clipboard into the empty edit.
  EXPECT_TRUE(SelectAll.Execute());
  EXPECT_EQ(F.Edit1->GetSelLength(), Integer(F.Edit1->GetText().length()));
  EXPECT_TRUE(Copy.Execute());
  EXPECT_EQ(Clipboard()->GetAsText(), L"Merhaba dünya");
  EXPECT_TRUE(Delete.Execute());
  EXPECT_EQ(F.Edit1->GetText(), L"");
  EXPECT_TRUE(Paste.Update());
  EXPECT_TRUE(Paste.GetEnabled());
  EXPECT_TRUE(Paste.Execute());
  EXPECT_EQ(F.Edit1->GetText(), L"Merhaba dünya");
  F.Edit1->SetReadOnly(true);
  // The clipboard still holds text, so it is the read-only edit alone that turns Paste off.
  EXPECT_TRUE(Paste.Update());
  EXPECT_FALSE(Paste.GetEnabled());
  for (TEditAction* A : std::vector<TEditAction*>{&SelectAll, &Copy, &Delete, &Paste}) A->SetActionList(nullptr);
}

TEST(StandardEditActions, ATiedActionIgnoresOtherEdits) {
  TEditForm F;
  F.Edit1->SetFocus();
  TEditSelectAll SelectAll(nullptr);
  SelectAll.SetControl(F.Edit2);
  // Edit1 has the focus, but being tied to Edit2 counts for more.
  EXPECT_FALSE(SelectAll.HandlesTarget(F.Edit1));
  SelectAll.SetControl(F.Edit1);
  EXPECT_TRUE(SelectAll.HandlesTarget(F.Edit1));
  EXPECT_FALSE(SelectAll.HandlesTarget(F.Panel));
}

TEST(ScreenHintFont, IsTheSystemsAndTakesACopyOfAnother) {
  TFont* Font = Screen->GetHintFont();
  ASSERT_NE(Font, nullptr);
  EXPECT_FALSE(Font->GetName().empty());
  TFont Other;
  Other.SetName(L"Courier New");
  Other.SetSize(17);
  TFont Saved;
  // Saved has to be a copy of the values, because SetHintFont changes the object behind Font in
  // place.
  Saved.Assign(Font);
  Screen->SetHintFont(&Other);
  // The pointer stays the same while name and size change, so code holding the hint font sees the
  // new values.
  EXPECT_EQ(Screen->GetHintFont(), Font);
  EXPECT_EQ(Font->GetName(), L"Courier New");
  EXPECT_EQ(Font->GetSize(), 17);
  // Screen is shared by the tests, so its font is put back.
  Screen->SetHintFont(&Saved);
}
