#pragma once
// The standard edit actions: cut, copy, paste, select all and delete on the focused edit control
// (or on the one edit control they are tied to). Any other control that knows these commands
// (a data grid) recognises them by class and handles them itself through ExecuteAction and
// UpdateAction when the application offers them to it.

#include "framework/ActnList.h"

class TCustomEdit;

class TEditAction : public TAction {
  DECLARE_CLASS(TEditAction, TAction)
 public:
  explicit TEditAction(TComponent* AOwner) : TAction(AOwner) {}
  // The tied edit control when it has the focus, else any focused edit control.
  bool HandlesTarget(TObject* Target) override;
  TCustomEdit* GetControl() const { return FControl; }
  void SetControl(TCustomEdit* Value);

 protected:
  TCustomEdit* EditOf(TObject* Target) const;

 private:
  TComponentRef<TCustomEdit> FControl;
};

class TEditCut : public TEditAction {
  DECLARE_CLASS(TEditCut, TEditAction)
 public:
  using TEditAction::TEditAction;
  void ExecuteTarget(TObject* Target) override;
  // Enabled with selected text in a writable edit.
  void UpdateTarget(TObject* Target) override;
};

class TEditCopy : public TEditAction {
  DECLARE_CLASS(TEditCopy, TEditAction)
 public:
  using TEditAction::TEditAction;
  void ExecuteTarget(TObject* Target) override;
  // Enabled with selected text.
  void UpdateTarget(TObject* Target) override;
};

class TEditPaste : public TEditAction {
  DECLARE_CLASS(TEditPaste, TEditAction)
 public:
  using TEditAction::TEditAction;
  void ExecuteTarget(TObject* Target) override;
  // Enabled with text on the clipboard and a writable edit.
  void UpdateTarget(TObject* Target) override;
};

class TEditSelectAll : public TEditAction {
  DECLARE_CLASS(TEditSelectAll, TEditAction)
 public:
  using TEditAction::TEditAction;
  void ExecuteTarget(TObject* Target) override;
  // Enabled while the edit holds text.
  void UpdateTarget(TObject* Target) override;
};

class TEditDelete : public TEditAction {
  DECLARE_CLASS(TEditDelete, TEditAction)
 public:
  using TEditAction::TEditAction;
  void ExecuteTarget(TObject* Target) override;
  // Enabled with selected text in a writable edit.
  void UpdateTarget(TObject* Target) override;
};
