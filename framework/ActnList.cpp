/*
 * Connects actions, objects holding a caption, state and handlers, to the controls that present
 * them. A link registers itself with its action; each property setter skips an unchanged value,
 * offers the new one to the links, stores it, then raises a general change notification. That
 * order matters because a control's link compares the control with the action's old value to
 * decide whether to follow. Execution runs the other way: a link or a shortcut starts the action,
 * which refreshes its state, stops if disabled, and is then offered to its list, its own handler
 * and the application until one handles it.
 */
#include "framework/ActnList.h"

#include <algorithm>

#include "framework/Controls.h"
#include "framework/forms/Application.h"

// ---- TBasicActionLink -------------------------------------------------------------------------

TBasicActionLink::~TBasicActionLink() {
  if (FAction) FAction->UnRegisterChanges(this);
}

// The result is false without an action; otherwise it is whatever the action's Execute reports.
// AComponent is recorded on the action only for the length of this call.
bool TBasicActionLink::Execute(TComponent* AComponent) {
  if (!FAction) return false;
  FAction->SetActionComponent(AComponent);
  // Being a destructor, the reset also runs when a handler throws, so the action does not keep a
  // stale component.
  struct TReset {  // the handler may free the action
    TComponentRef<TBasicAction> A;
    ~TReset() {
      if (A) A->SetActionComponent(nullptr);
    }
  } Reset{TComponentRef<TBasicAction>(FAction)};
  return FAction->Execute();
}

bool TBasicActionLink::Update() { return FAction && FAction->Update(); }

// Leaves the old action's client list before joining the new one. The equality test also stops a
// link from registering twice with the same action, which RegisterChanges does not check. No
// property values are copied here.
void TBasicActionLink::SetAction(TBasicAction* Value) {
  if (FAction == Value) return;
  if (FAction) FAction->UnRegisterChanges(this);
  FAction = Value;
  if (Value) Value->RegisterChanges(this);
}

void TBasicActionLink::Change() { DoEvent(FOnChange, FAction); }

// ---- TBasicAction -----------------------------------------------------------------------------

void TBasicAction::DestroyContents() {
  // The list is emptied before the links are told, so a link that unregisters in response edits
  // the empty FClients and not the vector being walked.
  std::vector<TBasicActionLink*> Clients;
  Clients.swap(FClients);
  for (TBasicActionLink* L : Clients) L->Change();
  inherited::DestroyContents();
}

bool TBasicAction::Execute() {
  if (!FOnExecute) return false;
  FOnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!FOnUpdate) return false;
  FOnUpdate(this);
  return true;
}

void TBasicAction::RegisterChanges(TBasicActionLink* Value) { FClients.push_back(Value); }

// Removes every entry equal to Value; a link that is not registered changes nothing.
void TBasicAction::UnRegisterChanges(TBasicActionLink* Value) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), Value), FClients.end());
}

// FOnExecute must still hold the old handler while the links run, since TControlActionLink
// compares it with the control's OnClick.
void TBasicAction::SetOnExecute(const TNotifyEvent& Value) {
  if (FOnExecute == Value) return;
  for (TBasicActionLink* L : std::vector<TBasicActionLink*>(FClients))
    if (auto* AL = dynamic_cast<TActionLink*>(L)) AL->SetOnExecute(Value);
  FOnExecute = Value;
  Change();
}

void TBasicAction::Change() {
  DoEvent(FOnChange, this);
  // Walks a copy because a change handler may register or unregister links, which would invalidate
  // iterators into FClients.
  for (TBasicActionLink* L : std::vector<TBasicActionLink*>(FClients)) L->Change();
}

// ---- TContainedAction -------------------------------------------------------------------------

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// Keeps both sides in step: FActionList points to the list exactly while that list's FActions
// holds this action. New members go to the end, so moving to another list gives the last index
// there. Null only detaches, which is how the destructor uses it.
void TContainedAction::SetActionList(TCustomActionList* Value) {
  if (FActionList == Value) return;
  if (FActionList) {
    auto& L = FActionList->FActions;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  }
  FActionList = Value;
  if (Value) Value->FActions.push_back(this);
}

TComponent* TContainedAction::GetParentComponent() const { return FActionList; }

// A parent that is null or not an action list is ignored, so the current membership stays.
void TContainedAction::SetParentComponent(TComponent* AParent) {
  if (auto* List = dynamic_cast<TCustomActionList*>(AParent)) SetActionList(List);
}

Integer TContainedAction::GetIndex() const {
  if (!FActionList) return -1;
  auto& L = FActionList->FActions;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : Integer(It - L.begin());
}

// The list first, then the action's own handler, then the focused control and its parents.
bool TContainedAction::Execute() {
  if (FActionList && FActionList->ExecuteAction(this)) return true;
  if (inherited::Execute()) return true;
  return Application && Application->DispatchAction(CM_ACTIONEXECUTE, this);
}

// Tries the same chain as Execute, stopping at the first step that returns true.
bool TContainedAction::Update() {
  if (FActionList && FActionList->UpdateAction(this)) return true;
  if (inherited::Update()) return true;
  return Application && Application->DispatchAction(CM_ACTIONUPDATE, this);
}

// ---- TCustomAction ----------------------------------------------------------------------------

bool TCustomAction::Execute() {
  // Runs first because an update handler may change FEnabled, which the next line tests.
  Update();
  if (!FEnabled) return false;
  // Toggled before any execute handler runs, so handlers see the new state. A disabled action
  // never gets this far.
  if (FAutoCheck) SetChecked(!FChecked);
  return inherited::Execute();
}

// With the caption going from "Open" to "Save", a control still showing "Open" matches FCaption
// and is updated, while one set to "Load" by hand differs and keeps its text. Storing FCaption
// before the loop would make the first control look unlinked too.
void TCustomAction::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  for (TBasicActionLink* L : std::vector<TBasicActionLink*>(FClients))
    if (auto* AL = dynamic_cast<TActionLink*>(L)) AL->SetCaption(Value);
  FCaption = Value;
  Change();
}

// If A and B share group 2 and A is checked, checking B stores B's state, then calls A's
// SetChecked(false), and only then raises B's change. The nested call passes false, so it skips
// the group step and the recursion ends there. Group 0 means no grouping.
void TCustomAction::SetChecked(bool Value) {
  if (FChecked == Value) return;
  for (TBasicActionLink* L : std::vector<TBasicActionLink*>(FClients))
    if (auto* AL = dynamic_cast<TActionLink*>(L)) AL->SetChecked(Value);
  FChecked = Value;
  // Checking one action of a group unchecks the others of that group in the same list.
  if (Value && FGroupIndex > 0 && FActionList)
    for (Integer I = 0; I < FActionList->GetActionCount(); ++I)
      if (auto* A = dynamic_cast<TCustomAction*>(FActionList->GetAction(I)); A && A != this && A->FGroupIndex == FGroupIndex)
        A->SetChecked(false);
  Change();
}

void TCustomAction::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  for (TBasicActionLink* L : std::vector<TBasicActionLink*>(FClients))
    if (auto* AL = dynamic_cast<TActionLink*>(L)) AL->SetEnabled(Value);
  FEnabled = Value;
  Change();
}

void TCustomAction::SetHint(const String& Value) {
  if (FHint == Value) return;
  for (TBasicActionLink* L : std::vector<TBasicActionLink*>(FClients))
    if (auto* AL = dynamic_cast<TActionLink*>(L)) AL->SetHint(Value);
  FHint = Value;
  Change();
}

void TCustomAction::SetShortCut(TShortCut Value) {
  if (FShortCut == Value) return;
  for (TBasicActionLink* L : std::vector<TBasicActionLink*>(FClients))
    if (auto* AL = dynamic_cast<TActionLink*>(L)) AL->SetShortCut(Value);
  FShortCut = Value;
  Change();
}

void TCustomAction::SetVisible(bool Value) {
  if (FVisible == Value) return;
  for (TBasicActionLink* L : std::vector<TBasicActionLink*>(FClients))
    if (auto* AL = dynamic_cast<TActionLink*>(L)) AL->SetVisible(Value);
  FVisible = Value;
  Change();
}

// Unlike the other setters, this offers no value to the links; they learn of it only through
// Change.
void TCustomAction::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Change();
}

// ---- TCustomActionList ------------------------------------------------------------------------

PUBLISHED_DEF(TCustomActionList) {
  EVENT(OnExecute);
  EVENT(OnUpdate);
}

// Passes on only actions owned by Root. The loop runs over the live vector, so Proc must not add
// or remove actions.
void TCustomActionList::GetChildren(TGetChildProc Proc, TComponent* Root) {
  for (TContainedAction* A : FActions)
    if (A->GetOwner() == Root) Proc(A);
}

// Handled starts false, so a disabled list, a missing handler or a handler that leaves it alone
// lets the action go on to its own handler.
bool TCustomActionList::ExecuteAction(TBasicAction* Action) {
  bool Handled = false;
  if (FEnabled && FOnExecute) FOnExecute(Action, Handled);
  return Handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* Action) {
  bool Handled = false;
  if (FEnabled && FOnUpdate) FOnUpdate(Action, Handled);
  return Handled;
}

// The first action with this shortcut decides: if it is disabled the result is false and later
// matches are not tried. Shortcut 0 never matches, so actions without one are skipped.
bool TCustomActionList::IsShortCut(TShortCut ShortCut) {
  for (TContainedAction* A : std::vector<TContainedAction*>(FActions))
    if (auto* CA = dynamic_cast<TCustomAction*>(A); CA && CA->GetShortCut() == ShortCut && ShortCut != 0) {
      // Refreshes the enabled state before it is tested; Execute then updates once more.
      CA->Update();
      return CA->GetEnabled() && CA->Execute();
    }
  return false;
}

// ---- TActionLink ------------------------------------------------------------------------------

bool TActionLink::IsCaptionLinked() const { return dynamic_cast<TCustomAction*>(FAction.Get()) != nullptr; }
bool TActionLink::IsCheckedLinked() const { return dynamic_cast<TCustomAction*>(FAction.Get()) != nullptr; }
bool TActionLink::IsEnabledLinked() const { return dynamic_cast<TCustomAction*>(FAction.Get()) != nullptr; }
bool TActionLink::IsHintLinked() const { return dynamic_cast<TCustomAction*>(FAction.Get()) != nullptr; }
bool TActionLink::IsShortCutLinked() const { return dynamic_cast<TCustomAction*>(FAction.Get()) != nullptr; }
bool TActionLink::IsVisibleLinked() const { return dynamic_cast<TCustomAction*>(FAction.Get()) != nullptr; }
bool TActionLink::IsOnExecuteLinked() const { return FAction != nullptr; }

// ---- TControlActionLink -----------------------------------------------------------------------

bool TControlActionLink::IsCaptionLinked() const {
  auto* A = dynamic_cast<TCustomAction*>(FAction.Get());
  return A && FClient->GetCaption() == A->GetCaption();
}
bool TControlActionLink::IsEnabledLinked() const {
  auto* A = dynamic_cast<TCustomAction*>(FAction.Get());
  return A && FClient->GetEnabled() == A->GetEnabled();
}
bool TControlActionLink::IsHintLinked() const {
  auto* A = dynamic_cast<TCustomAction*>(FAction.Get());
  return A && FClient->GetHint() == A->GetHint();
}
bool TControlActionLink::IsVisibleLinked() const {
  auto* A = dynamic_cast<TCustomAction*>(FAction.Get());
  return A && FClient->GetVisible() == A->GetVisible();
}
// Needs no TCustomAction, since the handler belongs to TBasicAction.
bool TControlActionLink::IsOnExecuteLinked() const { return FAction && FClient->GetOnClick() == FAction->GetOnExecute(); }
void TControlActionLink::SetCaption(const String& Value) {
  if (IsCaptionLinked()) FClient->SetCaption(Value);
}
void TControlActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}
void TControlActionLink::SetHint(const String& Value) {
  if (IsHintLinked()) FClient->SetHint(Value);
}
void TControlActionLink::SetVisible(bool Value) {
  if (IsVisibleLinked()) FClient->SetVisible(Value);
}
// Replaces OnClick only while it still equals the action's old handler, so a control's own click
// handler survives.
void TControlActionLink::SetOnExecute(const TNotifyEvent& Value) {
  if (IsOnExecuteLinked()) FClient->SetOnClick(Value);
}

// At these defaults an action stays out of group unchecking, which needs an index above 0, and out
// of shortcut matching, which rejects 0.
PUBLISHED_DEF(TAction) {
  PROP(Category);
  PROP(Caption);
  PROP(Checked).Default(false);
  PROP(Enabled).Default(true);
  PROP(Hint);
  PROP(ShortCut).Default(0);
  PROP(Visible).Default(true);
  PROP(AutoCheck).Default(false);
  PROP(GroupIndex).Default(0);
  PROP(ImageIndex).Default(-1);
  PROP(HelpContext).Default(0);
  EVENT(OnExecute);
  EVENT(OnUpdate);
}
