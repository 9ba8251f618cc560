/*
 * Runs the single drag kept in the file-wide Drag record. Begin fills it and captures the mouse,
 * MouseMoved waits for the threshold and then tracks the target under the cursor, and Done drops
 * or cancels. Ordinary drags ask each target through DragOver whether it accepts, while dock drags
 * accept any dock site found. ControlDestroyed must be told of a dying control, because the record
 * holds plain pointers to the source and target.
 */
#include "framework/Forms.h"

namespace {
struct TDragState_ {
  TControl* Source = nullptr;
  TDragObject* Object = nullptr;
  bool OwnObject = false;
  bool Started = false;  // false while the mouse has not yet passed the threshold
  TPoint StartPos;
  Integer Threshold = 5;
  TControl* Target = nullptr;
  bool Accepted = false;
  bool Dock = false;  // a dock drag: the targets are dock sites, which take the control
} Drag;

// The innermost dock site under a screen point, other than the docked control and what it holds.
TWinControl* DockSiteAt(const TPoint& Pos, TControl* Source) {
  for (TControl* C = FindDragTarget(Pos, false); C; C = C->GetParent()) {
    // Reaching the source on the way up means the point lies in the dragged control or in
    // something it holds, so it cannot dock into itself.
    if (C == Source) return nullptr;
    if (auto* W = dynamic_cast<TWinControl*>(C); W && W->GetDockSite()) return W;
  }
  return nullptr;
}

TObject* SourceOf() {
  // Handlers see the dragged control itself when the object wraps one; any other drag object is
  // passed as it is.
  if (auto* D = dynamic_cast<TDragControlObject*>(Drag.Object)) return D->GetControl();
  return Drag.Object;
}

// Tells the targets under the drag what passes over them: enter, move and leave.
void DragOverTargets(const TPoint& Pos) {
  TControl* Target = FindDragTarget(Pos, false);
  if (Target != Drag.Target) {
    if (Drag.Target) {
      bool Dummy = false;
      TPoint P = Drag.Target->ScreenToClient(Pos);
      Drag.Target->DragOver(SourceOf(), P.X, P.Y, dsDragLeave, Dummy);
    }
    Drag.Target = Target;
    // A new target starts as refusing. On later moves its handler is handed its previous answer,
    // which stands unless changed.
    Drag.Accepted = false;
    if (Target) {
      TPoint P = Target->ScreenToClient(Pos);
      Target->DragOver(SourceOf(), P.X, P.Y, dsDragEnter, Drag.Accepted);
    }
  } else if (Target) {
    TPoint P = Target->ScreenToClient(Pos);
    Target->DragOver(SourceOf(), P.X, P.Y, dsDragMove, Drag.Accepted);
  }
}

}  // namespace

TCursor TDragControlObject::GetDragCursor(bool Accepted, Integer, Integer) {
  return Accepted ? FControl->GetDragCursor() : crNoDrop;
}

bool TDragManager::Active() { return Drag.Source != nullptr; }
TControl* TDragManager::DragControl() { return Drag.Source; }

void TDragManager::Begin(TControl* Control, bool Immediate, Integer Threshold) {
  if (Drag.Source) return;
  Drag = TDragState_();
  Drag.Source = Control;
  Drag.StartPos = Mouse ? Mouse->GetCursorPos() : TPoint();
  // A negative threshold means the mouse's own setting, or 5 while there is no Mouse object.
  Drag.Threshold = Threshold < 0 ? (Mouse ? Mouse->GetDragThreshold() : 5) : Threshold;
  TDragObject* Obj = nullptr;
  Drag.Dock = Control->GetDragKind() == dkDock;
  if (Drag.Dock) {
    TDragDockObject* DockObj = nullptr;
    Control->DoStartDock(DockObj);
    Obj = DockObj;
  } else {
    Control->DoStartDrag(Obj);
  }
  if (!Obj) {
    Obj = Drag.Dock ? new TDragDockObject(Control) : new TDragControlObject(Control);
    // Only an object made here is deleted by the manager; one supplied by the start handler is
    // left to its supplier.
    Drag.OwnObject = true;
  }
  Drag.Object = Obj;
  Drag.Started = Immediate;
  SetCaptureControl(Control);
}

void TDragManager::MouseMoved(const TPoint& Pos) {
  if (!Drag.Source) return;
  if (!Drag.Started) {
    // Either axis is enough to start. With a threshold of 5 and a start at (100, 100), (104, 103)
    // still waits and (105, 100) begins the drag.
    if (std::abs(Pos.X - Drag.StartPos.X) < Drag.Threshold && std::abs(Pos.Y - Drag.StartPos.Y) < Drag.Threshold) return;
    Drag.Started = true;
  }
  Drag.Object->FDragPos = Pos;
  if (Drag.Dock) {
    Drag.Target = DockSiteAt(Pos, Drag.Source);
    Drag.Accepted = Drag.Target != nullptr;
  } else {
    DragOverTargets(Pos);
  }
  Drag.Object->FDragTarget = Drag.Accepted ? Drag.Target : nullptr;
  if (Screen) ::SetCursor(Screen->GetCursors(Drag.Object->GetDragCursor(Drag.Accepted, Pos.X, Pos.Y)));
}

void TDragManager::Done(bool Drop) {
  if (!Drag.Source) return;
  TDragState_ D = Drag;
  // The shared record is cleared before any handler runs, so a nested Done returns at once and a
  // handler may begin a new drag. The rest works on the copy D.
  Drag = TDragState_();
  if (GetCaptureControl() == D.Source) SetCaptureControl(nullptr);
  // No target means a cancel: the drag never passed the threshold, the target refused, or Drop is
  // false.
  TControl* Target = D.Started && D.Accepted && Drop ? D.Target : nullptr;
  TPoint Pos = D.Object->FDragPos;
  TPoint P = Target ? Target->ScreenToClient(Pos) : Pos;
  D.Object->FDropped = Target != nullptr;
  try {
    if (D.Dock) {
      // Docked where it was dropped, at the drop point of the site's client area.
      if (Target) {
        D.Source->SetParent(static_cast<TWinControl*>(Target));
        D.Source->SetBounds(P.X, P.Y, D.Source->GetWidth(), D.Source->GetHeight());
      }
      if (D.Started) D.Source->DoEndDock(Target, P.X, P.Y);
    } else {
      // The target gets the source control when the manager made the object or the control is
      // dropped on itself, otherwise the custom object.
      if (Target) Target->DragDrop(D.Source == Target ? static_cast<TObject*>(D.Source) : (D.OwnObject ? static_cast<TObject*>(D.Source) : D.Object), P.X, P.Y);
      if (D.Started) D.Source->DoEndDrag(Target, P.X, P.Y);
    }
  } catch (...) {
    if (D.OwnObject) delete D.Object;
    throw;
  }
  if (D.OwnObject) delete D.Object;
}

void TDragManager::ControlDestroyed(TControl* Control) {
  // Losing the source ends the drag without calling any end handler.
  if (Drag.Source == Control) {
    if (Drag.OwnObject) delete Drag.Object;
    Drag = TDragState_();
  } else if (Drag.Target == Control) {
    // Forgetting the target keeps the next move from sending a leave to a destroyed control.
    Drag.Target = nullptr;
    Drag.Accepted = false;
  }
}

bool TControl::Dragging() const { return TDragManager::DragControl() == this; }

void TControl::BeginDrag(bool Immediate, Integer Threshold) {
  TDragManager::Begin(this, Immediate, Threshold);
}

void TControl::EndDrag(bool Drop) {
  if (Dragging()) TDragManager::Done(Drop);
}
