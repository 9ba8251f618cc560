/*
 * Runs the edit commands and sets their enabled state on a target that HandlesTarget has accepted.
 * That check is the one place where the target's type and focus are tested; ExecuteTarget and
 * UpdateTarget then reach the edit through EditOf, an unchecked cast. The update methods read the
 * selection, text, read-only state or clipboard afresh at each call.
 */
#include "framework/StdActns.h"

#include "framework/Clipbrd.h"
#include "framework/StdCtrls.h"

bool TEditAction::HandlesTarget(TObject* Target) {
  auto* Edit = dynamic_cast<TCustomEdit*>(Target);
  // A tied control shuts out other edits, even a focused one; with none tied, type and focus
  // decide.
  if (!Edit || (FControl && Edit != FControl)) return false;
  return Edit->Focused();
}

void TEditAction::SetControl(TCustomEdit* Value) { FControl = Value; }

TCustomEdit* TEditAction::EditOf(TObject* Target) const { return static_cast<TCustomEdit*>(Target); }

void TEditCut::ExecuteTarget(TObject* Target) { EditOf(Target)->CutToClipboard(); }

void TEditCut::UpdateTarget(TObject* Target) {
  TCustomEdit* Edit = EditOf(Target);
  SetEnabled(Edit->GetSelLength() > 0 && !Edit->GetReadOnly());
}

void TEditCopy::ExecuteTarget(TObject* Target) { EditOf(Target)->CopyToClipboard(); }

void TEditCopy::UpdateTarget(TObject* Target) { SetEnabled(EditOf(Target)->GetSelLength() > 0); }

void TEditPaste::ExecuteTarget(TObject* Target) { EditOf(Target)->PasteFromClipboard(); }

void TEditPaste::UpdateTarget(TObject* Target) {
  SetEnabled(!EditOf(Target)->GetReadOnly() &&
             (Clipboard()->HasFormat(CF_UNICODETEXT) || Clipboard()->HasFormat(CF_TEXT)));
}

void TEditSelectAll::ExecuteTarget(TObject* Target) { EditOf(Target)->SelectAll(); }

void TEditSelectAll::UpdateTarget(TObject* Target) { SetEnabled(!EditOf(Target)->GetText().empty()); }

void TEditDelete::ExecuteTarget(TObject* Target) { EditOf(Target)->ClearSelection(); }

void TEditDelete::UpdateTarget(TObject* Target) {
  TCustomEdit* Edit = EditOf(Target);
  SetEnabled(Edit->GetSelLength() > 0 && !Edit->GetReadOnly());
}
