/*
 * Models a three-step chain: an action list holds actions, an action holds the links registered
 * with it, and a link stands for one client. Pointers run both ways but differ in kind. A link's
 * action, an action's list and its component are TComponentRef values that follow the life of the
 * target, while FClients and FActions are plain pointers that must be removed before their targets
 * die. Link classes specialise by overriding: the base setters do nothing, and a derived link
 * overrides the ones its client can take.
 */
#pragma once
// Actions: a command with its caption, enabling, hint, shortcut and handler, shared by the
// controls linked to it (action links keep them in step), grouped in action lists.

#include <memory>
#include <vector>

#include "framework/classes/Component.h"
#include "framework/menus/ShortCut.h"

class TBasicAction;
class TCustomActionList;
class TControl;

class TBasicActionLink : public TObject {
  DECLARE_CLASS(TBasicActionLink, TObject)
 public:
  // The client is dropped at this level. A derived link that needs it must keep its own pointer,
  // as TControlActionLink does in FClient.
  explicit TBasicActionLink(TObject* AClient) { (void)AClient; }
  ~TBasicActionLink() override;
  virtual bool Execute(TComponent* AComponent = nullptr);
  virtual bool Update();
  TBasicAction* GetAction() const { return FAction; }
  virtual void SetAction(TBasicAction* Value);
  TNotifyEvent GetOnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }

 protected:
  // Lets an action reach the protected Change and FAction of the links in its FClients.
  friend class TBasicAction;
  virtual void Change();

  TComponentRef<TBasicAction> FAction;  // null once the action is freed
  TNotifyEvent FOnChange;
};

class TBasicAction : public TComponent {
  DECLARE_CLASS(TBasicAction, TComponent)
 public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  // Runs here and not in a base destructor: once ~TBasicAction has finished, the object counts as
  // a plain TComponent, and a virtual call would no longer reach the DestroyContents below.
  // Overrides in classes derived from this one are already out of reach at this point.
  ~TBasicAction() override { Teardown(); }
  // Fires OnExecute (through the action list first); false when nobody handled it.
  virtual bool Execute();
  virtual bool Update();
  // Refuses every target by default, and the two methods below do nothing. An action that works on
  // a target has to override HandlesTarget along with them.
  virtual bool HandlesTarget(TObject* Target) { (void)Target; return false; }
  virtual void ExecuteTarget(TObject* Target) { (void)Target; }
  virtual void UpdateTarget(TObject* Target) { (void)Target; }
  void RegisterChanges(TBasicActionLink* Value);
  void UnRegisterChanges(TBasicActionLink* Value);
  TComponent* GetActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* Value) { FActionComponent = Value; }
  TNotifyEvent GetOnExecute() const { return FOnExecute; }
  void SetOnExecute(const TNotifyEvent& Value);
  TNotifyEvent GetOnUpdate() const { return FOnUpdate; }
  void SetOnUpdate(const TNotifyEvent& Value) { FOnUpdate = Value; }
  TNotifyEvent GetOnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }

 protected:
  virtual void Change();
  // Tells the links the action is going and forgets them (it no longer hears them unregister).
  void DestroyContents() override;

  // Not owned. A link has to be taken out with UnRegisterChanges before it is destroyed, or the
  // next walk over this vector meets a dead pointer.
  std::vector<TBasicActionLink*> FClients;
  // A tracked reference, so GetActionComponent can turn null between two calls when the component
  // is freed.
  TComponentRef<TComponent> FActionComponent;
  TNotifyEvent FOnExecute, FOnUpdate, FOnChange;
};

class TContainedAction : public TBasicAction {
  DECLARE_CLASS(TContainedAction, TBasicAction)
 public:
  explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
  ~TContainedAction() override;
  bool Execute() override;
  bool Update() override;
  TCustomActionList* GetActionList() const { return FActionList; }
  void SetActionList(TCustomActionList* Value);
  String GetCategory() const { return FCategory; }
  void SetCategory(const String& Value) { FCategory = Value; }
  Integer GetIndex() const;
  // The action list plays the part of the parent, so an action has one just as long as FActionList
  // is set.
  bool HasParent() const override { return FActionList != nullptr; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* AParent) override;

 protected:
  friend class TCustomActionList;
  // One end of a two-way relation whose other end is the list's FActions. Both ends must change
  // together; the friend declarations in the two classes give each side access to the other's.
  TComponentRef<TCustomActionList> FActionList;
  String FCategory;
};

class TCustomAction : public TContainedAction {
  DECLARE_CLASS(TCustomAction, TContainedAction)
 public:
  explicit TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}
  bool Execute() override;
  String GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  String GetHint() const { return FHint; }
  void SetHint(const String& Value);
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  bool GetAutoCheck() const { return FAutoCheck; }
  // A plain store, as for GroupIndex and HelpContext: the assignment itself notifies no link and
  // fires no change event.
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  Integer GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Integer Value) { FGroupIndex = Value; }
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  Integer GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer Value) { FHelpContext = Value; }
  // The action is being streamed in: its changes are not pushed to clients yet.
  bool GetLoading() const { return GetComponentState().Contains(csLoading); }

 private:
  String FCaption, FHint;
  bool FChecked = false, FEnabled = true, FVisible = true, FAutoCheck = false;
  TShortCut FShortCut = 0;
  Integer FGroupIndex = 0, FImageIndex = -1, FHelpContext = 0;
};

class TAction : public TCustomAction {
  DECLARE_CLASS(TAction, TCustomAction)
 public:
  explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}

  PUBLISHED_DECL(TAction);
};

using TActionEvent = Closure<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
  DECLARE_CLASS(TCustomActionList, TComponent)
 public:
  explicit TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}
  // Its own actions go while their list is whole: each leaves it as it goes.
  ~TCustomActionList() override { Teardown(); }
  // Offers the action to OnExecute/OnUpdate; true when the list handled it.
  bool ExecuteAction(TBasicAction* Action) override;
  bool UpdateAction(TBasicAction* Action) override;
  bool IsShortCut(TShortCut ShortCut);
  Integer GetActionCount() const { return Integer(FActions.size()); }
  // Checks the range through at(): a negative Index becomes a huge unsigned number, so -1 throws
  // std::out_of_range just as GetActionCount() does.
  TContainedAction* GetAction(Integer Index) const { return FActions.at(Index); }
  // The state is the single flag FEnabled. Setting it leaves the actions' own Enabled values as
  // they are.
  bool GetState() const { return FEnabled; }
  void SetState(bool Value) { FEnabled = Value; }
  TActionEvent GetOnExecute() const { return FOnExecute; }
  void SetOnExecute(const TActionEvent& Value) { FOnExecute = Value; }
  TActionEvent GetOnUpdate() const { return FOnUpdate; }
  void SetOnUpdate(const TActionEvent& Value) { FOnUpdate = Value; }
  void GetChildren(TGetChildProc Proc, TComponent* Root) override;

  PUBLISHED_DECL(TCustomActionList);

 private:
  friend class TContainedAction;
  // Plain pointers in the order GetAction counts them. The vector deletes nothing, so an action
  // still listed here after its death would be handed out by GetAction.
  std::vector<TContainedAction*> FActions;
  bool FEnabled = true;
  // Handlers answer through the Handled reference, not a return value; one that never writes to it
  // leaves the value the caller put there.
  TActionEvent FOnExecute, FOnUpdate;
};

class TActionList : public TCustomActionList {
  DECLARE_CLASS(TActionList, TCustomActionList)
 public:
  explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
};

// The link between an action and a client: which of the client's properties follow the action.
class TActionLink : public TBasicActionLink {
  DECLARE_CLASS(TActionLink, TBasicActionLink)
 public:
  using TBasicActionLink::TBasicActionLink;
  virtual bool IsCaptionLinked() const;
  virtual bool IsCheckedLinked() const;
  virtual bool IsEnabledLinked() const;
  virtual bool IsHintLinked() const;
  virtual bool IsShortCutLinked() const;
  virtual bool IsVisibleLinked() const;
  virtual bool IsOnExecuteLinked() const;
  // Empty on purpose for this and the setters below: a client without such a property needs no
  // override, and the value is dropped.
  virtual void SetCaption(const String&) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetHint(const String&) {}
  virtual void SetShortCut(TShortCut) {}
  virtual void SetVisible(bool) {}
  virtual void SetOnExecute(const TNotifyEvent&) {}
};

// A control's link: caption, enabling, hint and visibility follow the action; a click executes it.
class TControlActionLink : public TActionLink {
  DECLARE_CLASS(TControlActionLink, TActionLink)
 public:
  // Passes null up because the base ignores its argument; the typed pointer is kept in FClient.
  explicit TControlActionLink(TControl* AClient) : TActionLink(nullptr), FClient(AClient) {}
  bool IsCaptionLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHintLinked() const override;
  bool IsVisibleLinked() const override;
  bool IsOnExecuteLinked() const override;
  // SetChecked and SetShortCut have no override in this class, so a checked state or shortcut sent
  // to a plain control's link ends in the empty base setters.
  void SetCaption(const String& Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const String& Value) override;
  void SetVisible(bool Value) override;
  void SetOnExecute(const TNotifyEvent& Value) override;

 protected:
  // Not tracked, unlike FAction: it does not turn null when the control is freed, so the link must
  // not be used after its control is gone.
  TControl* FClient;
};
