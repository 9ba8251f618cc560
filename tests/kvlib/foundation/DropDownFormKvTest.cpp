// Drop-down forms and their call parameters under Wine: a form found by instance, by registered
// class name or as a class's shared instance, values passed in and assigned back, the WM_USER
// click guard, placement in the work area, the size kept between calls, deactivation, and a form
// whose edit is freed while it is open.

#include "kvlib/foundation/DropDownFormKv.h"

#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/foundation/ButtonsKvTestUtil.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "tests/framework/db/ArrayDataSet.h"
#include "tests/kvlib/foundation/FoundationTestUtil.h"

using namespace ctltest;

// A drop-down form that shows the first value it gets and answers Answer; WM_APP + 1 accepts.
class TTestPickFormKv : public TCustomDropDownFormKv {
  DECLARE_CLASS(TTestPickFormKv, TCustomDropDownFormKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_APP + 1, TMessage, WMAccept)
  END_MESSAGE_MAP

 public:
  using TCustomDropDownFormKv::TCustomDropDownFormKv;
  // Set afresh by each InitForm from the first variable, and Unassigned when the call brings none,
  // so a value from an earlier call does not linger.
  Variant Seen;
  // Read when the call returns its values, not when it opens, so a test may change it while the
  // form is showing.
  Variant Answer = String(L"yeni");
  // Never cleared here: a form used for two calls has the entries of both.
  std::vector<String> Log;
  // The modal result has to be set before Close, because the close reads it to choose between
  // handing values back and cancelling. Close without mrOk ends the call with Accept false.
  void Accept() {
    SetModalResult(mrOk);
    Close();
  }

 protected:
  // DynParams may be null or hold no variables; both end as an Unassigned Seen instead of reading
  // an item that is not there.
  void InitForm(TWinControl* Host, TDynVarsKv* DynParams) override {
    inherited::InitForm(Host, DynParams);
    Seen = DynParams && DynParams->GetCount() ? DynParams->GetItem(0)->GetValue() : Unassigned;
    Log.push_back(L"init");
  }
  // Reached only by an accepted close; after a cancelled one the log holds "init" alone. Answer
  // goes into variable 0, whichever that is: when a whole record travels, that is its first field
  // and not the one being edited.
  void ReturnParams(TWinControl* Host, TDynVarsKv* DynParams) override {
    inherited::ReturnParams(Host, DynParams);
    if (DynParams && DynParams->GetCount()) DynParams->GetItem(0)->SetValue(Answer);
    Log.push_back(L"return");
  }
  // Lets a test accept by posting a message beforehand, which is the way in while a modal loop
  // keeps the test's own code from running.
  void WMAccept(TMessage&) { Accept(); }
};

// The same form, of which the class keeps one shared instance.
class TTestSharedFormKv : public TTestPickFormKv {
  DECLARE_CLASS(TTestSharedFormKv, TTestPickFormKv)
 public:
  using TTestPickFormKv::TTestPickFormKv;
  // Registers each new instance as the one its class shares. A call by class name then finds it
  // through GetGlobalRef, opens it again and leaves it alive on close.
  void AfterConstruction() override {
    inherited::AfterConstruction();
    SetAsGlobalRef();
  }
};

using namespace kvfoundationtest;

namespace {

// An edit with its own drop-down button, which notes the click guard messages it receives.
class TDropTestEdit : public TEdit {
  DECLARE_CLASS(TDropTestEdit, TEdit)
 public:
  explicit TDropTestEdit(TComponent* AOwner)
      : TEdit(AOwner), Button(std::make_unique<TVisibleEditButtonKv>(static_cast<TWinControl*>(this))) {}
  // Owned by the edit and destroyed before its TEdit part. The call parameters are reached through
  // this button, so Params() must not be used once the edit is gone.
  std::unique_ptr<TVisibleEditButtonKv> Button;
  // WPARAM and LPARAM of each WM_USER in order of arrival; the tests expect the edit's window
  // handle in the first and the address of its button in the second.
  std::vector<std::pair<WPARAM, LPARAM>> Guards;
  TDropDownFormCallParamsKv* Params() { return Button->GetDropDownFormParams(); }
  // Sets the edit, the button and both value procedures again on each call, then asks for the
  // form. The result is false when nothing was opened. The procedures capture this edit, so they
  // are valid only as long as it lives.
  bool Drop() {
    TDropDownFormCallParamsKv* P = Params();
    P->SetEditControl(this);
    P->SetEditButton(Button.get());
    P->SetOnGetVarValueProc([this](Variant& V) { V = GetText(); });
    P->SetOnSetVarValueProc([this](const Variant& V) { SetText(VarToStr(V)); });
    // Starts false so that a true can only come from CheckShowDropDownForm.
    bool Handled = false;
    P->CheckShowDropDownForm(Handled);
    return Handled;
  }

 protected:
  void WndProc(TMessage& Message) override {
    // Noted before the inherited handling, so the entry is there whatever that does with the
    // message.
    if (Message.Msg == WM_USER) Guards.push_back({Message.WParam, Message.LParam});
    inherited::WndProc(Message);
  }
};

// A form with the edit at (20, 20).
struct TDropDownEditForm {
  TFormHolder F{300, 120};
  TDropTestEdit* Edit;
  TDropDownEditForm() {
    // The form is the owner, so this struct needs no destructor for the edit. Several tests delete
    // the edit early to see what becomes of an open drop-down.
    Edit = new TDropTestEdit(F.Form);
    Edit->SetParent(F.Form);
    Edit->SetBounds(20, 20, 120, 21);
    F->Show();
    // Comes after Show because a window that is not visible cannot take the focus. The tests that
    // ask for the master focus control expect this edit.
    Edit->SetFocus();
    Pump();
  }
};

// Without an owner the caller must free the form, which the tests do by holding it in a
// unique_ptr. The size of 180 by 120 is the one the placement and size tests calculate with.
TTestPickFormKv* NewPickForm(TComponent* Owner = nullptr) {
  auto* F = TComponent::Create<TTestPickFormKv>(Owner, 0);
  F->SetBounds(0, 0, 180, 120);
  return F;
}


// The constructor of the namespace-level object below registers both classes during static
// initialisation, before a test runs. Without it a call by class name would raise, as it does for
// TNoSuchFormKv, which is left out here.
struct RegisterTestForms {
  RegisterTestForms() { RegisterClasses({TTestPickFormKv::StaticClass(), TTestSharedFormKv::StaticClass()}); }
} TestFormsRegistered;

TEST(DropDownFormCall, AnInstancePassesTheValueAndAssignsItBackOnOk) {
  TDropDownEditForm T;
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  // Set before Drop, since the value procedure reads the edit's text when the call opens.
  T.Edit->SetText(L"42");
  T.Edit->Params()->SetDropDownForm(Form.get());
  std::vector<String> Closes;
  T.Edit->Params()->SetOnCloseDropDownFormProc(
      [&](TWinControl* E, TEditButtonKv* B, bool Accept, TCustomForm* F, TDynVarsKv*) {
        EXPECT_EQ(E, T.Edit);
        // The close procedure gets no button here, although the system parameters checked further
        // down do name the edit's button.
        EXPECT_EQ(B, nullptr);
        EXPECT_EQ(F, Form.get());
        Closes.push_back(Accept ? L"ok" : L"cancel");
      });
  ASSERT_TRUE(T.Edit->Drop());
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_TRUE(Form->HasCallback());
  EXPECT_EQ(Form->Seen.AsString(), L"42");
  ASSERT_EQ(Form->GetDynParams()->GetCount(), 1);
  EXPECT_EQ(Form->GetDynParams()->GetItem(0)->GetName(), L"") << "no field: the variable has no name";
  auto* Sys = dynamic_cast<TEditControlDropDownFormSysParams*>(Form->GetSysParams());
  ASSERT_NE(Sys, nullptr);
  EXPECT_EQ(Sys->GetEditControl(), T.Edit);
  EXPECT_EQ(Sys->GetEditButton(), T.Edit->Button.get());
  // The caller's unique_ptr owns this instance, so a close that freed it would lead to a second
  // delete.
  EXPECT_FALSE(Sys->GetFreeFormOnClose());
  EXPECT_EQ(T.Edit->Params()->GetOpenForm(), Form.get());

  Form->Answer = String(L"43");
  Form->Accept();
  EXPECT_EQ(T.Edit->GetText(), L"43");
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_FALSE(Form->HasCallback());
  EXPECT_EQ(Form->GetDynParams(), nullptr);
  EXPECT_EQ(Closes, (std::vector<String>{L"ok"}));
  EXPECT_EQ(Form->Log, (std::vector<String>{L"init", L"return"})) << "ReturnParams before the callback";
  EXPECT_EQ(T.Edit->Params()->GetOpenForm(), nullptr);
  // Works off the message queue first, so that a guard message still waiting in it is counted
  // below.
  Pump();
  ASSERT_EQ(T.Edit->Guards.size(), 1u);
  EXPECT_EQ(HWND(T.Edit->Guards[0].first), T.Edit->GetHandle());
  // The button is converted to TObject* before it becomes a number, because a pointer to a base
  // class may differ from the pointer to the whole object. Whoever compares the LPARAM must
  // convert the same way.
  EXPECT_EQ(T.Edit->Guards[0].second, LPARAM(static_cast<TObject*>(T.Edit->Button.get())));
}

TEST(DropDownFormCall, CancellingLeavesTheValueAndStillReportsTheClose) {
  TDropDownEditForm T;
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  T.Edit->SetText(L"42");
  T.Edit->Params()->SetDropDownForm(Form.get());
  std::vector<bool> Accepts;
  T.Edit->Params()->SetOnCloseDropDownFormProc(
      [&](TWinControl*, TEditButtonKv*, bool Accept, TCustomForm*, TDynVarsKv*) { Accepts.push_back(Accept); });
  ASSERT_TRUE(T.Edit->Drop());
  // No modal result was set, so this counts as cancelling: ReturnParams is skipped and the edit
  // keeps "42", but the close procedure and the click guard still follow.
  Form->Close();
  EXPECT_EQ(T.Edit->GetText(), L"42");
  EXPECT_EQ(Accepts, (std::vector<bool>{false}));
  EXPECT_EQ(Form->Log, (std::vector<String>{L"init"}));
  Pump();
  EXPECT_EQ(T.Edit->Guards.size(), 1u);
}

TEST(DropDownFormCall, AClassNameMakesAFormPerCallOwnedByTheEditAndFreedOnClose) {
  TDropDownEditForm T;
  T.Edit->Params()->SetDropDownFormClassName(L"TTestPickFormKv");
  ASSERT_TRUE(T.Edit->Drop());
  // A reference that turns empty when the component is destroyed, so the test can ask about the
  // form after it has been freed; a plain pointer would dangle.
  TComponentRef<TCustomForm> Form(T.Edit->Params()->GetOpenForm());
  ASSERT_TRUE(Form);
  EXPECT_EQ(Form->GetOwner(), T.Edit);
  EXPECT_EQ(Form->GetWidth(), 180) << "read from its form resource";
  auto* Pick = static_cast<TTestPickFormKv*>(Form.Get());
  EXPECT_TRUE(Pick->GetSysParams()->GetFreeFormOnClose());
  Pick->Accept();
  // The form need not be gone when Accept returns. Waiting with the messages running allows for a
  // free that comes later.
  EXPECT_TRUE(PumpUntil([&] { return !Form; }));

  // Another call makes another form.
  ASSERT_TRUE(T.Edit->Drop());
  TComponentRef<TCustomForm> Second(T.Edit->Params()->GetOpenForm());
  ASSERT_TRUE(Second);
  Second->Close();
  EXPECT_TRUE(PumpUntil([&] { return !Second; }));
}

TEST(DropDownFormCall, AClassThatKeepsASharedInstanceIsReusedAndNotFreed) {
  TDropDownEditForm T;
  T.Edit->Params()->SetDropDownFormClassName(L"TTestSharedFormKv");
  ASSERT_TRUE(T.Edit->Drop());
  TCustomDropDownFormKv* Shared = TCustomDropDownFormKv::GetGlobalRef(TTestSharedFormKv::StaticClass());
  ASSERT_NE(Shared, nullptr);
  EXPECT_EQ(T.Edit->Params()->GetOpenForm(), Shared);
  EXPECT_FALSE(Shared->GetSysParams()->GetFreeFormOnClose());
  TComponentRef<TCustomForm> Ref(Shared);
  Shared->Close();
  // Gives a delayed free the chance to happen, so that the reference still being set shows the
  // shared form was really kept.
  Pump();
  ASSERT_TRUE(Ref);
  ASSERT_TRUE(T.Edit->Drop());
  EXPECT_EQ(T.Edit->Params()->GetOpenForm(), Shared);
  Shared->Close();
  // No call frees the shared form, so the test has to. Its destruction also clears the class's
  // entry, which would otherwise point at a dead object.
  delete Shared;
  EXPECT_EQ(TCustomDropDownFormKv::GetGlobalRef(TTestSharedFormKv::StaticClass()), nullptr);
}

TEST(DropDownFormCall, AnUnregisteredClassNameRaisesBeforeAnythingIsMade) {
  TDropDownEditForm T;
  T.Edit->Params()->SetDropDownFormClassName(L"TNoSuchFormKv");
  // A form made for a call is owned by the edit and would raise this count, so an equal count
  // afterwards shows that none was left behind.
  Integer Components = T.Edit->GetComponentCount();
  try {
    T.Edit->Drop();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Class 'TNoSuchFormKv' is not registered");
  }
  EXPECT_EQ(T.Edit->GetComponentCount(), Components);
  EXPECT_EQ(T.Edit->Params()->GetOpenForm(), nullptr);
}

TEST(DropDownFormCall, NoFormOrAFormWithoutTheInterfaceOpensNothing) {
  TDropDownEditForm T;
  // Neither a form nor a class name has been set, so Handled stays false and no exception is
  // raised.
  EXPECT_FALSE(T.Edit->Drop());
  std::unique_ptr<TForm> Plain(TComponent::Create<TForm>(nullptr, 0));
  T.Edit->Params()->SetDropDownForm(Plain.get());
  EXPECT_FALSE(T.Edit->Drop());
  EXPECT_FALSE(Plain->GetVisible());
}

TEST(DropDownFormCall, TheOpenProcedureMayPutAnotherFormIn) {
  TDropDownEditForm T;
  std::unique_ptr<TTestPickFormKv> Other(NewPickForm());
  T.Edit->Params()->SetDropDownFormClassName(L"TTestPickFormKv");
  // The form arrives by reference and may be replaced. The call then goes on with the new form,
  // and the one already made from the class name must be disposed of.
  T.Edit->Params()->SetOnOpenDropDownFormProc(
      [&](TWinControl*, TEditButtonKv*, TCustomForm*& F, TDynVarsKv*) { F = Other.get(); });
  Integer Components = T.Edit->GetComponentCount();
  ASSERT_TRUE(T.Edit->Drop());
  EXPECT_EQ(T.Edit->Params()->GetOpenForm(), Other.get());
  EXPECT_EQ(T.Edit->GetComponentCount(), Components) << "the form made for the call is not kept";
  // Whether to free on close has to follow the form actually shown. The replaced one would have
  // been freed, but Other belongs to the test.
  EXPECT_FALSE(Other->GetSysParams()->GetFreeFormOnClose());
  Other->Close();
}

TEST(DropDownFormCall, TheSizeTheUserLeftIsTheSizeOfTheNextCall) {
  TDropDownEditForm T;
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  T.Edit->Params()->SetDropDownForm(Form.get());
  ASSERT_TRUE(T.Edit->Drop());
  EXPECT_EQ(Form->GetWidth(), 180) << "FormWidth -1 leaves the designed width";
  // Stands for the user's resizing. On close 300 by 200 goes into the call parameters and the form
  // itself returns to 180 by 120, so another edit using the same form does not inherit the size;
  // the next Drop applies 300 by 200 again.
  Form->SetBounds(Form->GetLeft(), Form->GetTop(), 300, 200);
  Form->Close();
  EXPECT_EQ(T.Edit->Params()->GetFormWidth(), 300);
  EXPECT_EQ(T.Edit->Params()->GetFormHeight(), 200);
  EXPECT_EQ(Form->GetWidth(), 180);
  EXPECT_EQ(Form->GetHeight(), 120);
  ASSERT_TRUE(T.Edit->Drop());
  EXPECT_EQ(Form->GetWidth(), 300);
  EXPECT_EQ(Form->GetHeight(), 200);
  Form->Close();
}

TEST(DropDownFormCall, ReadOnlyDataMakesTheFormReadOnlyAndTheButtonIsHeldDown) {
  TDropDownEditForm T;
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  auto* Control = T.Edit->Button->CreateEditButtonControl();
  T.Edit->Params()->SetDropDownForm(Form.get());
  T.Edit->Params()->SetEditButtonControl(Control);
  T.Edit->Params()->SetOnCheckDataIsReadOnly([](bool& RO) { RO = true; });
  ASSERT_TRUE(T.Edit->Drop());
  EXPECT_TRUE(Form->GetReadOnly());
  EXPECT_TRUE(Control->GetAlwaysDown());
  Form->Close();
}

TEST(DropDownFormCall, AFormWhoseEditIsFreedFirstClosesWithoutCallingBack) {
  // Declared outside the block so that it outlives the edit and the edit's parent form.
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  Integer Closes = 0;
  {
    TDropDownEditForm T;
    T.Edit->Params()->SetDropDownForm(Form.get());
    T.Edit->Params()->SetOnCloseDropDownFormProc(
        [&](TWinControl*, TEditButtonKv*, bool, TCustomForm*, TDynVarsKv*) { ++Closes; });
    ASSERT_TRUE(T.Edit->Drop());
    ASSERT_TRUE(Form->GetVisible());
    EXPECT_EQ(Form->GetMasterFocusControl(), T.Edit);
    // Freeing the edit must close the form at once and drop the callback, the variables and the
    // focus control, since all of them lead back to the edit. The close procedure is not called,
    // so Closes stays 0.
    delete T.Edit;
    EXPECT_FALSE(Form->GetVisible());
    EXPECT_FALSE(Form->HasCallback());
    EXPECT_EQ(Form->GetDynParams(), nullptr);
    EXPECT_EQ(Form->GetMasterFocusControl(), nullptr);
  }
  // Closing or freeing it later touches nothing of the edit.
  Form->Show();
  Form->Close();
  Pump();
  EXPECT_EQ(Closes, 0);
}

TEST(DropDownFormCall, AnEditFreedAfterAnotherTookItsFormLeavesTheOtherCallAlone) {
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  // Two edits on forms of their own, both pointing at the same drop-down form, which can serve
  // only one call at a time.
  TDropDownEditForm First, Second;
  First.Edit->Params()->SetDropDownForm(Form.get());
  Second.Edit->Params()->SetDropDownForm(Form.get());
  // Opening the form for the second call ends the first one, with the first call's own values.
  std::vector<TDynVarsKv*> FirstCloses;
  First.Edit->Params()->SetOnCloseDropDownFormProc(
      [&](TWinControl*, TEditButtonKv*, bool Accept, TCustomForm*, TDynVarsKv* Dyn) {
        EXPECT_FALSE(Accept);
        FirstCloses.push_back(Dyn);
      });
  ASSERT_TRUE(First.Edit->Drop());
  TDynVarsKv* FirstValues = Form->GetDynParams();
  // Taking the form over ends the first call as cancelled, and its close procedure must see its
  // own variables and not those of the call now starting.
  ASSERT_TRUE(Second.Edit->Drop());
  EXPECT_NE(Form->GetDynParams(), nullptr);
  EXPECT_NE(Form->GetDynParams(), FirstValues);
  // Only addresses are compared. The first call is over, so its variables must not be read through
  // these pointers.
  EXPECT_EQ(FirstCloses, (std::vector<TDynVarsKv*>{FirstValues}));
  // The first edit no longer has a claim on the form, so its destruction must not close it or
  // remove the second call's callback.
  delete First.Edit;
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_TRUE(Form->HasCallback());
  Second.Edit->SetText(L"");
  Form->Accept();
  EXPECT_EQ(Second.Edit->GetText(), L"yeni");
}

TEST(DropDownFormCall, ChoosingTheFormReportsAChange) {
  TDropDownFormCallParamsKv P;
  Integer Changes = 0;
  // The first class name counts 1, the same name again counts nothing, and setting the form makes
  // it 2.
  P.SetOnChanged([&](TObject*) { ++Changes; });
  P.SetDropDownFormClassName(L"TTestPickFormKv");
  P.SetDropDownFormClassName(L"TTestPickFormKv");
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  P.SetDropDownForm(Form.get());
  EXPECT_EQ(Changes, 2);
  TDropDownFormCallParamsKv Copy;
  Copy.Assign(&P);
  // The copy refers to the same form instance; no second form is made.
  EXPECT_EQ(Copy.GetDropDownForm(), Form.get());
  Form.reset();
  EXPECT_EQ(P.GetDropDownForm(), nullptr) << "a freed form is forgotten";
}

TEST(DropDownFormCall, APerCallFormGoesWithTheEditThatOwnsIt) {
  TDropDownEditForm T;
  T.Edit->Params()->SetDropDownFormClassName(L"TTestPickFormKv");
  ASSERT_TRUE(T.Edit->Drop());
  TComponentRef<TCustomForm> Form(T.Edit->Params()->GetOpenForm());
  ASSERT_TRUE(Form);
  // The edit owns the form made for the call, so the form goes within this delete, and the
  // reference is empty before any message is handled.
  delete T.Edit;
  EXPECT_FALSE(Form);
  Pump();
}

TEST(DropDownFormCall, PressingAgainEndsTheCallStillOpen) {
  TDropDownEditForm T;
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  T.Edit->Params()->SetDropDownForm(Form.get());
  std::vector<bool> Accepts;
  T.Edit->Params()->SetOnCloseDropDownFormProc(
      [&](TWinControl*, TEditButtonKv*, bool Accept, TCustomForm*, TDynVarsKv*) { Accepts.push_back(Accept); });
  ASSERT_TRUE(T.Edit->Drop());
  // The form is still open from the line above. The first call is ended with Accept false and the
  // same form is opened again, so the later Close adds a second false.
  ASSERT_TRUE(T.Edit->Drop());
  EXPECT_EQ(Accepts, (std::vector<bool>{false}));
  EXPECT_TRUE(Form->GetVisible());
  Form->Close();
  EXPECT_EQ(Accepts, (std::vector<bool>{false, false}));
}

// ---- Values of a dataset ----------------------------------------------------------------------

struct TPriceData {
  TArrayDataSet DS{nullptr};
  TDataSource Source{nullptr};
  TDataLink Link;
  TPriceData() {
    DS.GetFieldDefs()->Add(L"ID", ftInteger);
    DS.GetFieldDefs()->Add(L"PRICE", ftInteger);
    DS.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    DS.Open();
    DS.AppendRecord({1, 10, String(L"Çay")});
    Source.SetDataSet(&DS);
    Link.SetDataSource(&Source);
  }
  // Detaches the link before the members go. They are then destroyed in reverse order: link,
  // source, dataset.
  ~TPriceData() { Link.SetDataSource(nullptr); }
};

TEST(DropDownFormCall, WhatTravelsFollowsPassParams) {
  TDropDownEditForm T;
  TPriceData D;
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  TDropDownFormCallParamsKv* P = T.Edit->Params();
  P->SetDropDownForm(Form.get());
  P->SetDataLink(&D.Link);
  P->SetField(D.DS.FieldByName(L"PRICE"));
  // With pspFieldValueKv PRICE is 42, the edit's text, and not the 10 in the record. By names, the
  // variables follow the list and not the dataset, and the blank after the semicolon is ignored:
  // "NAME; ID" gives NAME, then ID. An empty list passes nothing, and custom values add nothing
  // even when names are given.
  struct {
    TDropDownPassParamsKv Pass;
    String Names;
    std::vector<String> Expected;  // name=value of each variable
  } Cases[] = {
      {pspFieldValueKv, L"", {L"PRICE=42"}},  // the edit's own value under the field's name
      {pspByFieldNamesKv, L"NAME; ID", {L"NAME=Çay", L"ID=1"}},
      {pspByFieldNamesKv, L"", {}},
      {pspRecordValuesKv, L"", {L"ID=1", L"PRICE=10", L"NAME=Çay"}},
      {pspCustomValuesKv, L"NAME", {}},
  };
  T.Edit->SetText(L"42");
  for (auto& C : Cases) {
    P->SetPassParams(C.Pass);
    P->SetPassFieldNames(C.Names);
    std::vector<String> Got;
    // Set again for each case because it captures Got, which lives for one pass of the loop. The
    // form is closed before that pass ends.
    P->SetOnOpenDropDownFormProc([&](TWinControl*, TEditButtonKv*, TCustomForm*&, TDynVarsKv* Dyn) {
      for (Integer I = 0; I < Dyn->GetCount(); ++I)
        Got.push_back(Dyn->GetItem(I)->GetName() + L"=" + VarToStr(Dyn->GetItem(I)->GetValue()));
    });
    ASSERT_TRUE(T.Edit->Drop());
    EXPECT_EQ(Got, C.Expected) << int(C.Pass) << " " << C.Names;
    Form->Close();
  }
}

TEST(DropDownFormCall, AssignBackWritesTheNamedFieldsAndPostsTheEditItBegan) {
  TDropDownEditForm T;
  TPriceData D;
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  TDropDownFormCallParamsKv* P = T.Edit->Params();
  P->SetDropDownForm(Form.get());
  P->SetDataLink(&D.Link);
  P->SetPassParams(pspRecordValuesKv);
  P->SetAssignBackFieldNames(L"PRICE");
  // PRICE is changed here because the form's Answer only reaches variable 0, which is ID when the
  // whole record travels.
  P->SetOnOpenDropDownFormProc([](TWinControl*, TEditButtonKv*, TCustomForm*&, TDynVarsKv* Dyn) {
    Dyn->FindDynVar(L"PRICE")->SetValue(99);
  });
  ASSERT_TRUE(T.Edit->Drop());
  Form->Answer = String(L"Kahve");  // goes to ID, the first variable, which is not assigned back
  Form->Accept();
  // Back in browse state: the write-back put the dataset into edit state itself, so it also has to
  // post.
  EXPECT_EQ(D.DS.GetState(), dsBrowse);
  EXPECT_EQ(D.DS.FieldByName(L"PRICE")->GetAsInteger(), 99);
  EXPECT_EQ(D.DS.FieldByName(L"NAME")->GetAsString(), L"Çay");
}

TEST(DropDownFormCall, AFailedWriteBackCancelsTheEditItBegan) {
  TDropDownEditForm T;
  TPriceData D;
  // Collects the error of the write-back, which is expected here as a logged message and not as an
  // exception out of Accept.
  ctltest::TExceptionLog Errors;
  std::unique_ptr<TTestPickFormKv> Form(NewPickForm());
  TDropDownFormCallParamsKv* P = T.Edit->Params();
  P->SetDropDownForm(Form.get());
  P->SetDataLink(&D.Link);
  P->SetPassParams(pspRecordValuesKv);
  // PRICE exists and comes first, NOPE does not. The failure therefore strikes with an edit
  // already begun, and cancelling it must leave PRICE at 10 and not 99.
  P->SetAssignBackFieldNames(L"PRICE;NOPE");
  P->SetOnOpenDropDownFormProc([](TWinControl*, TEditButtonKv*, TCustomForm*&, TDynVarsKv* Dyn) {
    Dyn->FindDynVar(L"PRICE")->SetValue(99);
  });
  ASSERT_TRUE(T.Edit->Drop());
  Form->Accept();
  ASSERT_EQ(Errors.Messages.size(), 1u);
  EXPECT_NE(Errors.Messages[0].find(L"NOPE"), String::npos) << Errors.Messages[0];
  EXPECT_EQ(D.DS.GetState(), dsBrowse);
  EXPECT_EQ(D.DS.FieldByName(L"PRICE")->GetAsInteger(), 10) << "nothing half written";
  EXPECT_EQ(P->GetOpenForm(), nullptr) << "the call is over all the same";
}

TEST(DropDownFormCall, AnUnknownPassedFieldRaisesAndFreesTheFormMadeForTheCall) {
  TDropDownEditForm T;
  TPriceData D;
  TDropDownFormCallParamsKv* P = T.Edit->Params();
  P->SetDropDownFormClassName(L"TTestPickFormKv");
  P->SetDataLink(&D.Link);
  P->SetPassParams(pspByFieldNamesKv);
  P->SetPassFieldNames(L"PRICE;NOPE");
  Integer Components = T.Edit->GetComponentCount();
  // The values are gathered by field name, so NOPE raises before the form is shown. The form made
  // for this call must not stay behind as a component of the edit.
  EXPECT_ANY_THROW(T.Edit->Drop());
  EXPECT_EQ(T.Edit->GetComponentCount(), Components);
}

// ---- The form itself --------------------------------------------------------------------------

struct TOpenedForm {
  // Declared first and so destroyed last, after Sys and Dyn, which an open call still uses. A test
  // has to end its call before this struct goes out of scope.
  std::unique_ptr<TTestPickFormKv> Form{NewPickForm()};
  TDynVarsKv Dyn{nullptr};
  TDropDownFormSysParams Sys;
  std::vector<bool> Accepts;
  void Open(const TRect& R, TDropDownAlign Align = daLeft) {
    // Returns while the form is still open; the outcome arrives later as an entry in Accepts, one
    // for each call that ends.
    Form->ExecuteNomodal(R, nullptr,
                         [this](TCustomForm*, bool Accept, TDynVarsKv*, TDropDownFormSysParams*) {
                           Accepts.push_back(Accept);
                         },
                         &Sys, &Dyn, Align);
  }
};

TEST(DropDownForm, OpensUnderTheControlOrAboveItWhenThereIsMoreRoomThere) {
  TRect W = WorkArea();
  TOpenedForm T;
  // Near the top: under the control.
  T.Open(TRect(W.Left + 50, W.Top + 10, W.Left + 150, W.Top + 31));
  EXPECT_EQ(T.Form->GetDropLayout(), dlUnderControlKv);
  // The control ends at 31 and the form starts one pixel below it, at 32. Opened above, as further
  // down, it ends exactly at the control's top edge.
  EXPECT_EQ(T.Form->GetBoundsRect(), Bounds(W.Left + 50, W.Top + 32, 180, 120));
  // The grips sit on the side away from the control, where the form can grow, and so change
  // corners with the layout.
  EXPECT_EQ(T.Form->GetSizeGrip()->GetPosition(), sgpBottomRight);
  EXPECT_EQ(T.Form->GetSizeGrip2()->GetPosition(), sgpBottomLeft);
  T.Form->Close();
  // At the bottom of the screen: above it, grips at the top corners, close button top-right.
  T.Open(TRect(W.Left + 50, W.Bottom - 30, W.Left + 150, W.Bottom - 9));
  EXPECT_EQ(T.Form->GetDropLayout(), dlAboveControlKv);
  EXPECT_EQ(T.Form->GetBoundsRect(), Bounds(W.Left + 50, W.Bottom - 30 - 120, 180, 120));
  EXPECT_EQ(T.Form->GetSizeGrip()->GetPosition(), sgpTopRight);
  EXPECT_EQ(T.Form->GetSizeGrip2()->GetPosition(), sgpTopLeft);
  TDDFCloseButtonKv* Close = T.Form->GetCloseButton();
  EXPECT_TRUE(Close->GetVisible());
  EXPECT_EQ(Close->GetLeft(), T.Form->GetClientWidth() - Close->GetWidth() - 18);
  EXPECT_EQ(Close->GetTop(), T.Form->GetBorderWidth());
  EXPECT_EQ(T.Form->GetSizingBar()->GetAlign(), alTop);
  T.Form->Close();
  EXPECT_EQ(T.Accepts, (std::vector<bool>{false, false}));
}

TEST(DropDownForm, IsCutToTheWorkAreaAndAligned) {
  TRect W = WorkArea();
  TOpenedForm T;
  // The top is the control's bottom plus one, such as 30 + 1 = 31. Aligned right, the right edges
  // meet: 400 - 180 = 220. Centred on a control 101 wide, the odd difference is halved downwards:
  // (180 - 101) / 2 = 39, so the left is 300 - 39 = 261.
  struct {
    TRect Control;
    TDropDownAlign Align;
    Integer Width, Height;
    TRect Expected;
  } Cases[] = {
      {TRect(W.Left + 100, W.Top + 10, W.Left + 200, W.Top + 30), daLeft, 180, 120,
       Bounds(W.Left + 100, W.Top + 31, 180, 120)},
      {TRect(W.Left + 300, W.Top + 10, W.Left + 400, W.Top + 30), daRight, 180, 120,
       Bounds(W.Left + 400 - 180, W.Top + 31, 180, 120)},
      {TRect(W.Left + 300, W.Top + 10, W.Left + 401, W.Top + 30), daCenter, 180, 120,
       Bounds(W.Left + 300 - (180 - 101) / 2, W.Top + 31, 180, 120)},
      // Past the right edge: moved back inside; wider than the work area: narrowed to it.
      {TRect(W.Right - 20, W.Top + 10, W.Right, W.Top + 30), daLeft, 180, 120,
       Bounds(W.Right - 180, W.Top + 31, 180, 120)},
      {TRect(W.Left + 100, W.Top + 10, W.Left + 200, W.Top + 30), daLeft, W.Width() + 50, 120,
       Bounds(W.Left, W.Top + 31, W.Width(), 120)},
      // Taller than the room below, and more room below than above: under it, cut at the bottom.
      {TRect(W.Left + 10, W.Top + 100, W.Left + 50, W.Top + 120), daLeft, 180, W.Height(),
       TRect(W.Left + 10, W.Top + 121, W.Left + 190, W.Bottom)},
  };
  for (auto& C : Cases) {
    // Sets the size anew for each case, as the previous one may have left the form moved, narrowed
    // or cut.
    T.Form->SetBounds(0, 0, C.Width, C.Height);
    T.Open(C.Control, C.Align);
    EXPECT_EQ(T.Form->GetBoundsRect(), C.Expected) << C.Control.Left << " " << int(C.Align);
    T.Form->Close();
  }
}

TEST(DropDownForm, ClosingWithOkReturnsTheParamsBeforeTheCallback) {
  TOpenedForm T;
  T.Dyn.CreateDynVar(L"V", 1);
  T.Open(TRect(100, 100, 200, 120));
  EXPECT_EQ(T.Form->Seen.AsInteger(), 1);
  // Posted, so WMAccept runs from the message loop and not from within the test's own call.
  PostMessageW(T.Form->GetHandle(), WM_APP + 1, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !T.Accepts.empty(); }));
  EXPECT_EQ(T.Accepts, (std::vector<bool>{true}));
  EXPECT_EQ(T.Dyn.FindDynVar(L"V")->GetAsString(), L"yeni");
  EXPECT_FALSE(T.Form->GetVisible());
}

TEST(DropDownForm, ASecondCloseDuringACloseDoesNothing) {
  TOpenedForm T;
  Integer Closes = 0;
  // The handler closes the form from within its own close. Without a guard against re-entry the
  // two would call each other without end; with it there is one close and one callback.
  T.Form->SetOnClose([&](TObject*, TCloseAction&) {
    ++Closes;
    T.Form->Close();
  });
  T.Open(TRect(100, 100, 200, 120));
  T.Form->Close();
  EXPECT_EQ(Closes, 1);
  EXPECT_EQ(T.Accepts.size(), 1u);
}

TEST(DropDownForm, LosingTheActivationClosesItUnlessItIsKeptVisible) {
  TDropDownEditForm E;
  TOpenedForm T;
  T.Open(TRect(100, 100, 200, 120));
  ASSERT_TRUE(PumpUntil([&] { return T.Form->GetActive(); })) << "a drop-down takes the activation";
  T.Form->SetKeepFormVisible(true);
  SetActiveWindow(E.F->GetHandle());
  Pump();
  EXPECT_TRUE(T.Form->GetVisible());
  EXPECT_TRUE(T.Accepts.empty());
  // Clearing the flag does not close a form that is already inactive, since only losing the
  // activation does. The form is therefore activated once more before the edit's form takes over.
  T.Form->SetKeepFormVisible(false);
  SetActiveWindow(T.Form->GetHandle());
  ASSERT_TRUE(PumpUntil([&] { return T.Form->GetActive(); }));
  SetActiveWindow(E.F->GetHandle());
  EXPECT_TRUE(PumpUntil([&] { return !T.Form->GetVisible(); }));
  EXPECT_EQ(T.Accepts, (std::vector<bool>{false}));
  EXPECT_EQ(GetFocus(), E.Edit->GetHandle()) << "closed by deactivation: the focus is where it went";
}

TEST(DropDownForm, CloseGivesTheFocusBackToTheControlThatHadIt) {
  TDropDownEditForm E;
  TOpenedForm T;
  T.Open(TRect(100, 100, 200, 120));
  // Noted when the form opens: the edit had the focus at that moment, and Close uses this to give
  // it back.
  EXPECT_EQ(T.Form->GetMasterFocusControl(), E.Edit);
  EXPECT_EQ(T.Form->GetMasterForm(), E.F.Form);
  T.Form->Close();
  Pump();
  EXPECT_EQ(GetFocus(), E.Edit->GetHandle());
}

TEST(DropDownForm, ModalExecuteAnswersWhetherItClosedWithOk) {
  TTestPickFormKv* Form = NewPickForm();
  std::unique_ptr<TTestPickFormKv> Hold(Form);
  TFormHolder Host;
  Host->Show();
  TDynVarsKv Dyn(nullptr);
  Dyn.CreateDynVar(L"V", 5);
  // Posted before Execute, which does not return until the form closes; its own message loop then
  // delivers the message. The WM_CLOSE below works the same way but sets no mrOk.
  PostMessageW(Form->GetHandle(), WM_APP + 1, 0, 0);
  EXPECT_TRUE(Form->Execute(Host.Form, nullptr, &Dyn, daLeft));
  EXPECT_EQ(Dyn.FindDynVar(L"V")->GetAsString(), L"yeni");
  EXPECT_FALSE(Form->GetVisible());
  PostMessageW(Form->GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(Form->Execute(Host.Form, nullptr, &Dyn, daLeft)) << "closed without OK";
}

TEST(DropDownForm, ShowModalAssignsTheValuesBackOnOk) {
  TTestPickFormKv* Form = NewPickForm();
  std::unique_ptr<TTestPickFormKv> Hold(Form);
  TDynVarsKv Dyn(nullptr);
  Dyn.CreateDynVar(L"V", 5);
  // ShowModal takes no parameters, so the variables have to be attached beforehand for InitForm
  // and ReturnParams to find them.
  Form->SetDynParams(&Dyn);
  // Accepted from inside the loop: showing as a dialog makes the window anew.
  TTimer* Timer = new TTimer(Form);
  Timer->SetInterval(20);
  Timer->SetOnTimer([&](TObject*) {
    // Turned off first so that the timer acts only once.
    Timer->SetEnabled(false);
    // Setting the result is enough to end the modal loop; Close is not called here.
    Form->SetModalResult(mrOk);
  });
  EXPECT_EQ(Form->ShowModal(), mrOk);
  EXPECT_EQ(Form->Seen, Variant(5));
  EXPECT_EQ(Dyn.FindDynVar(L"V")->GetAsString(), L"yeni") << "the close must not lose the call's values";
}

TEST(DropDownForm, BorderAndElements) {
  TOpenedForm T;
  TRect Client = T.Form->GetClientRect();
  Integer B = T.Form->GetBorderWidth();
  EXPECT_GE(B, 1);
  // The top inset is twice the border width, the other three sides have it once.
  EXPECT_EQ(T.Form->GetControlClientRect(), TRect(B, 2 * B, Client.Right - B, Client.Bottom - B));
  T.Form->SetFormElements(TDropDownFormElementsKv{ddfeLeftGripKv});
  T.Open(TRect(100, 100, 200, 120));
  EXPECT_FALSE(T.Form->GetCloseButton()->GetVisible());
  EXPECT_FALSE(T.Form->GetSizingBar()->GetVisible());
  EXPECT_TRUE(T.Form->GetSizeGrip2()->GetVisible());
  EXPECT_FALSE(T.Form->GetSizeGrip()->GetVisible());
  T.Form->Close();
  // Under the control with a sizing bar and the left grip: the close button at the bottom left.
  T.Form->SetFormElements(TDropDownFormElementsKv{ddfeLeftGripKv, ddfeCloseButtonKv, ddfeSizingBarKv});
  T.Open(TRect(100, 100, 200, 120));
  TDDFCloseButtonKv* Close = T.Form->GetCloseButton();
  EXPECT_EQ(Close->GetLeft(), 18);
  EXPECT_EQ(Close->GetTop(), T.Form->GetClientHeight() - Close->GetHeight() - B);
  EXPECT_EQ(T.Form->GetSizingBar()->GetAlign(), alBottom);
  // The close button closes the form.
  Close->GetButton()->Click();
  EXPECT_FALSE(T.Form->GetVisible());
  // One entry for the Close above and one for the click: the close button cancels and never
  // accepts.
  EXPECT_EQ(T.Accepts, (std::vector<bool>{false, false}));
}

TEST(DropDownForm, TheSizingBarResizesTheForm) {
  TOpenedForm T;
  T.Open(TRect(100, 100, 200, 120));
  TDDFSizingBarKv* Bar = T.Form->GetSizingBar();
  ASSERT_EQ(Bar->GetAlign(), alBottom);
  // Y lies two pixels above the bar's lower edge, inside the strip that InSizingArea accepts.
  Integer H = T.Form->GetHeight(), Y = Bar->GetHeight() - 2;
  ASSERT_TRUE(Bar->InSizingArea(Y));
  PostMessageW(Bar->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, Y));
  Pump();
  // The pointer moves 40 pixels down, and the form grows by as much. The bar is aligned to the
  // bottom and moves along, so in its own coordinates the pointer is back at Y, which is where the
  // button is released.
  PostMessageW(Bar->GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, Y + 40));
  Pump();
  EXPECT_EQ(T.Form->GetHeight(), H + 40);
  PostMessageW(Bar->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(10, Y));
  Pump();
  T.Form->Close();
}

}  // namespace
