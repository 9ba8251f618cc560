/*
 * Implements the behaviour common to all controls, windowless ones included: bounds, inherited
 * properties, text, mouse events, hints, actions and dragging. A message enters through Perform,
 * runs through the replaceable FWindowProc to WndProc, which diverts drag traffic and adjusts
 * mouse messages, and is then dispatched to a handler that raises the user's event. Many setters
 * store the value first and then Perform a CM_ message, so that handlers read the new state. Moves
 * and sizes go through SetBounds, which clamps, asks for permission, repaints and has the parent
 * realign. The mouse and capture pointers are shared by all controls and own nothing, so the
 * destructor must clear them.
 */
#include "framework/Controls.h"

#include <unordered_map>

#include "framework/ActnList.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/Windows.h"
#include "framework/controls/Internal.h"

bool NewStyleControls = true;

// ---- Mouse, capture and exceptions ------------------------------------------------------------

namespace fw_controls {
namespace {
// Not owned. ControlDestroyed clears it, otherwise the next mouse move would send CM_MOUSELEAVE to
// freed memory.
TControl* MouseControl = nullptr;
}  // namespace

// Set only while a windowless control holds the capture. Windows itself then sees just the
// parent's window as the holder.
TControl* CaptureControl = nullptr;

void SetMouseControl(TControl* Control) {
  if (Control == MouseControl) return;
  TControl* Old = MouseControl;
  MouseControl = Control;
  if (Old) Old->Perform(CM_MOUSELEAVE);
  // The leave handler of the old control may have moved the mouse on or destroyed the new control.
  // The second test skips the enter message in both cases.
  if (Control && MouseControl == Control) Control->Perform(CM_MOUSEENTER);
}

TControl* GetMouseControl() { return MouseControl; }

// Only forgets the pointers and sends no CM_MOUSELEAVE, because it runs from the control's
// destructor, when its handlers must no longer be called.
void ControlDestroyed(TControl* Control) {
  if (MouseControl == Control) MouseControl = nullptr;
  if (CaptureControl == Control) CaptureControl = nullptr;
}

void HandleControlException(TObject* Sender) {
  if (Application)
    Application->HandleException(Sender);
}

}  // namespace fw_controls

using namespace fw_controls;

// ---- TMargins / TSizeConstraints --------------------------------------------------------------

TMargins::TMargins(TControl* Control, Integer Default)
    : FControl(Control), FLeft(Default), FTop(Default), FRight(Default), FBottom(Default) {}

// Copies the four distances only. FControl and the change handler stay with the target, and going
// through SetMargins gives at most one change event.
void TMargins::Assign(TPersistent* Source) {
  if (auto* M = dynamic_cast<TMargins*>(Source)) {
    SetMargins(M->FLeft, M->FTop, M->FRight, M->FBottom);
    return;
  }
  inherited::Assign(Source);
}

// Sets all four sides before the event, so a handler never sees a half-changed set. Equal values
// raise nothing, which spares the parent a layout.
void TMargins::SetMargins(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom) {
  if (ALeft == FLeft && ATop == FTop && ARight == FRight && ABottom == FBottom) return;
  FLeft = ALeft;
  FTop = ATop;
  FRight = ARight;
  FBottom = ABottom;
  DoEvent(FOnChange, this);
}

PUBLISHED_DEF(TMargins) {
  PROP(Left).Default(3);
  PROP(Top).Default(3);
  PROP(Right).Default(3);
  PROP(Bottom).Default(3);
}

PUBLISHED_DEF(TPadding) {
  PROP(Left).Default(0);
  PROP(Top).Default(0);
  PROP(Right).Default(0);
  PROP(Bottom).Default(0);
}

PUBLISHED_DEF(TSizeConstraints) {
  PROP(MaxHeight).Default(0);
  PROP(MaxWidth).Default(0);
  PROP(MinHeight).Default(0);
  PROP(MinWidth).Default(0);
}

// Copies the fields directly instead of using the setters, whose adjustment of the opposite limit
// would depend on the order of the calls. The control is then fitted once.
void TSizeConstraints::Assign(TPersistent* Source) {
  if (auto* C = dynamic_cast<TSizeConstraints*>(Source)) {
    FMinWidth = C->FMinWidth;
    FMinHeight = C->FMinHeight;
    FMaxWidth = C->FMaxWidth;
    FMaxHeight = C->FMaxHeight;
    Change();
    return;
  }
  inherited::Assign(Source);
}

// The limit set last wins, and the opposite one gives way. With a maximum of 100, setting a
// minimum of 150 raises the maximum to 150. A maximum of 0 means no limit and stays 0.
void TSizeConstraints::SetMinWidth(Integer Value) {
  if (Value == FMinWidth) return;
  FMinWidth = Value;
  if (FMaxWidth > 0 && FMaxWidth < FMinWidth) FMaxWidth = FMinWidth;
  Change();
}
void TSizeConstraints::ChangeScale(Integer M, Integer D) {
  if (M == D || D <= 0 || M <= 0) return;
  auto Scale = [&](Integer V) { return V > 0 ? Integer(MulDiv(V, M, D)) : V; };
  // Written to the fields and not through the setters, which would compare a scaled limit with an
  // unscaled one. Doubling 50 to 80 through SetMinWidth would first push the maximum from 80 to
  // 100.
  FMinWidth = Scale(FMinWidth);
  FMinHeight = Scale(FMinHeight);
  FMaxWidth = Scale(FMaxWidth);
  FMaxHeight = Scale(FMaxHeight);
  Change();
}

void TSizeConstraints::SetMinHeight(Integer Value) {
  if (Value == FMinHeight) return;
  FMinHeight = Value;
  if (FMaxHeight > 0 && FMaxHeight < FMinHeight) FMaxHeight = FMinHeight;
  Change();
}
// The mirror of SetMinWidth: a maximum below the minimum pulls the minimum down. A value of 0
// lifts the limit and leaves the minimum alone.
void TSizeConstraints::SetMaxWidth(Integer Value) {
  if (Value == FMaxWidth) return;
  FMaxWidth = Value;
  if (FMaxWidth > 0 && FMinWidth > FMaxWidth) FMinWidth = FMaxWidth;
  Change();
}
void TSizeConstraints::SetMaxHeight(Integer Value) {
  if (Value == FMaxHeight) return;
  FMaxHeight = Value;
  if (FMaxHeight > 0 && FMinHeight > FMaxHeight) FMinHeight = FMaxHeight;
  Change();
}
// Hands the control its own current bounds, so that SetBounds clamps them to the new limits. If
// they already fit, SetBounds returns early and only the event below is raised.
void TSizeConstraints::Change() {
  if (FControl) FControl->SetBounds(FControl->GetLeft(), FControl->GetTop(), FControl->GetWidth(), FControl->GetHeight());
  DoEvent(FOnChange, this);
}

// ---- Shift states ------------------------------------------------------------------------------

TShiftState KeysToShiftState(Word Keys) {
  TShiftState S;
  if (Keys & MK_SHIFT) S << ssShift;
  if (Keys & MK_CONTROL) S << ssCtrl;
  if (Keys & MK_LBUTTON) S << ssLeft;
  if (Keys & MK_RBUTTON) S << ssRight;
  if (Keys & MK_MBUTTON) S << ssMiddle;
  // The MK_ flags of a mouse message have no bit for Alt, so it is read from the keyboard state
  // that belongs to the message being handled. A negative result means the key is down.
  if (GetKeyState(VK_MENU) < 0) S << ssAlt;
  return S;
}

TShiftState KeyDataToShiftState(LongInt KeyData) {
  TShiftState S;
  if (GetKeyState(VK_SHIFT) < 0) S << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) S << ssCtrl;
  if (KeyData & 0x20000000) S << ssAlt;  // the context bit: Alt held
  return S;
}

// For callers with no message to decode. GetKeyState follows the thread's processed input, so the
// answer matches the message in hand and not the keys at this very instant.
TShiftState KeyboardStateToShiftState() {
  TShiftState S;
  if (GetKeyState(VK_SHIFT) < 0) S << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) S << ssCtrl;
  if (GetKeyState(VK_MENU) < 0) S << ssAlt;
  if (GetKeyState(VK_LBUTTON) < 0) S << ssLeft;
  if (GetKeyState(VK_RBUTTON) < 0) S << ssRight;
  if (GetKeyState(VK_MBUTTON) < 0) S << ssMiddle;
  return S;
}

// ---- Free functions -----------------------------------------------------------------------------

String GetShortHint(const String& Hint) {
  auto P = Hint.find(L'|');
  return P == String::npos ? Hint : Hint.substr(0, P);
}

String GetLongHint(const String& Hint) {
  auto P = Hint.find(L'|');
  return P == String::npos ? Hint : Hint.substr(P + 1);
}

TControl* GetCaptureControl() {
  HWND Wnd = GetCapture();
  TControl* Result = Wnd ? FindControl(Wnd) : nullptr;
  // The window found is the parent when a windowless child has the capture. The parent test
  // ignores a CaptureControl whose parent's window is no longer the one capturing.
  if (Result && CaptureControl && CaptureControl->GetParent() == Result) Result = CaptureControl;
  return Result;
}

void SetCaptureControl(TControl* Control) {
  // The old capture is released and forgotten first, so null simply ends it. A windowless control
  // without a parent also ends up with no capture, having no window to take it through.
  ReleaseCapture();
  CaptureControl = nullptr;
  if (!Control) return;
  auto* Win = dynamic_cast<TWinControl*>(Control);
  if (!Win) {
    if (!Control->GetParent()) return;
    CaptureControl = Control;
    Win = Control->GetParent();
  }
  SetCapture(Win->GetHandle());
}

// Climbs from the window under the point until one belongs to a control, since a control may
// contain windows that are not controls themselves. The deepest answer is a child of that control
// at the point, or the control itself. Returns null when no window on the way up is known.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
  HWND Wnd = WindowFromPoint(POINT{Pos.X, Pos.Y});
  TWinControl* Win = nullptr;
  while (Wnd && !(Win = FindControl(Wnd))) Wnd = GetParent(Wnd);
  if (!Win) return nullptr;
  TControl* Child = Win->ControlAtPos(Win->ScreenToClient(Pos), AllowDisabled);
  return Child ? Child : Win;
}

// With TopForm the walk goes on to the outermost parent; without it, it stops at the nearest form,
// which matters for a form placed inside another. A control that is itself a form counts as its
// own. The result is null when the root is not a form.
TCustomForm* GetParentForm(TControl* Control, bool TopForm) {
  while (Control && Control->GetParent()) {
    if (!TopForm && dynamic_cast<TCustomForm*>(Control)) break;
    Control = Control->GetParent();
  }
  return dynamic_cast<TCustomForm*>(Control);
}

// The throwing variant of GetParentForm, for callers that cannot go on without a form. A null
// Control is reported with an empty name.
TCustomForm* ValidParentForm(TControl* Control, bool TopForm) {
  TCustomForm* Form = GetParentForm(Control, TopForm);
  if (!Form) throw EInvalidOperation(L"Control '%s' has no parent form", {Control ? Control->GetName() : String()});
  return Form;
}

// ---- TControl -----------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner),
      FMargins(std::make_unique<TMargins>(this)),
      FConstraints(std::make_unique<TSizeConstraints>(this)) {
  FWindowProc = TWndMethod(this, &TControl::WndProc);
  FMargins->SetOnChange([this](TObject*) {
    if (FAlignWithMargins) RequestAlign();
  });
  FFont = std::make_unique<TFont>();
  FFont->SetOnChange(TNotifyEvent(this, &TControl::FontChanged));
}

TControl::~TControl() {
  // A windowless control holding the capture gives it back (a window's own capture ends with the
  // window, destroyed by now); the server is asked whose it is only then.
  if (CaptureControl == this && GetCaptureControl() == this) SetCaptureControl(nullptr);
  // Both registries forget the control before it leaves its parent, so nothing triggered by the
  // removal can find it through them.
  ControlDestroyed(this);
  TDragManager::ControlDestroyed(this);
  SetParent(nullptr);
  FActionLink.reset();
}

// ---- Touch ------------------------------------------------------------------------------------

void TTouchManager::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TTouchManager*>(Source)) {
    FInteractiveGestures = S->FInteractiveGestures;
    FInteractiveGestureOptions = S->FInteractiveGestureOptions;
    return;
  }
  TPersistent::Assign(Source);
}

// A manager without a control has no one to ask and reports its value as stored. Otherwise the
// control decides in IsTouchPropertyStored.
bool TTouchManager::IsInteractiveGesturesStored() const {
  return !FControl || FControl->IsTouchPropertyStored(tpInteractiveGestures);
}

bool TTouchManager::IsInteractiveGestureOptionsStored() const {
  return !FControl || FControl->IsTouchPropertyStored(tpInteractiveGestureOptions);
}

TPersistent* TTouchManager::GetOwner() { return FControl; }

PUBLISHED_DEF(TTouchManager) {
  PROP(InteractiveGestures).Stored(&TTouchManager::IsInteractiveGesturesStored);
  PROP(InteractiveGestureOptions).Stored(&TTouchManager::IsInteractiveGestureOptionsStored);
}

// Created on first use, so controls that never touch gestures carry only a null pointer.
TTouchManager* TControl::GetTouch() {
  if (!FTouch) FTouch = std::make_unique<TTouchManager>(this);
  return FTouch.get();
}

bool TControl::IsTouchPropertyStored(TTouchProperty AProperty) {
  // Looks at FTouch directly. Going through GetTouch would create a manager for each control that
  // is merely asked whether it has something to store.
  if (!FTouch) return false;
  if (AProperty == tpInteractiveGestures) return !FTouch->GetInteractiveGestures().Empty();
  return FTouch->GetInteractiveGestureOptions() != TTouchManager::AllGestureOptions();
}

PUBLISHED_DEF(TControl) {
  PROP(Left);
  PROP(Top);
  PROP(Width);
  PROP(Height);
  PROP(Align).Default(alNone);
  PROP(Anchors);
  PROP(AlignWithMargins).Default(false);
  PROP_READONLY(Margins);
  PROP_READONLY(Constraints);
  PROP(Visible).Default(true);
  PROP(Enabled).Default(true);
  PROP(Hint);
  PROP(ShowHint).Stored(&TControl::IsShowHintStored);  // a parent's hint setting is not the control's
  PROP(ParentShowHint).Default(true);
  PROP(Cursor).Default(crDefault);
  PROP_READONLY(Font);
  PROP(ParentFont).Default(true);
  PROP(Color).Idents(&IdentToColor, &ColorToIdent);
  PROP(ParentColor);
  PROP(BiDiMode).Default(bdLeftToRight);
  PROP(ParentBiDiMode).Default(true);
  PROP(DragMode).Default(dmManual);
  PROP(DragKind).Default(dkDrag);
  PROP(DragCursor).Default(crDrag);
  PROP(StyleElements);
  PROP(PopupMenu);
  EVENT(OnClick);
  EVENT(OnDblClick);
  EVENT(OnMouseDown);
  EVENT(OnMouseUp);
  EVENT(OnMouseMove);
  EVENT(OnMouseEnter);
  EVENT(OnMouseLeave);
  EVENT(OnMouseWheel);
  EVENT(OnMouseWheelDown);
  EVENT(OnMouseWheelUp);
  EVENT(OnResize);
  EVENT(OnCanResize);
  EVENT(OnContextPopup);
  EVENT(OnDragOver);
  EVENT(OnDragDrop);
  EVENT(OnStartDrag);
  EVENT(OnEndDrag);
  EVENT(OnStartDock);
  EVENT(OnEndDock);
  EVENT(OnGesture);
}

LRESULT TControl::Perform(Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  TMessage Message;
  Message.Msg = Msg;
  Message.WParam = WParam;
  Message.LParam = LParam;
  return Perform(Message);
}

// Calls FWindowProc and not WndProc, so a replaced window procedure sees sent messages too. The
// handler may free the control; after the call only the caller's Message is read, never a member.
LRESULT TControl::Perform(TMessage& Message) {
  TDispatchScope Scope(this);
  FWindowProc(Message);
  return Message.Result;
}

void TControl::WndProc(TMessage& Message) {
  // During a drag the moves, the release, a cancel and Escape belong to the drag manager and never
  // reach the handlers. Only a left button release ends the drag as a drop; the other endings pass
  // false to Done.
  if (Dragging()) {
    if (Message.Msg == WM_MOUSEMOVE) {
      TDragManager::MouseMoved(ClientToScreen(LParamToPoint(Message.LParam)));
      return;
    }
    if (Message.Msg == WM_LBUTTONUP || Message.Msg == WM_CANCELMODE ||
        (Message.Msg == WM_KEYDOWN && Message.WParam == VK_ESCAPE)) {
      TDragManager::Done(Message.Msg == WM_LBUTTONUP);
      return;
    }
  }
  if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST) {
    // Without csDoubleClicks a double click is handled as a second press. The distance between the
    // two messages is 2 for each of these buttons, so one subtraction serves all three: 0x206, the
    // right double click, becomes 0x204, the right press.
    if (!FControlStyle.Contains(csDoubleClicks) &&
        (Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK || Message.Msg == WM_MBUTTONDBLCLK))
      Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    switch (Message.Msg) {
      case WM_MOUSEMOVE:
        if (Application) Application->HintMouseMessage(this, Message);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // An automatic drag swallows the press: it is not dispatched, so no OnMouseDown comes, and
        // csLButtonDown stays unset.
        if (FDragMode == dmAutomatic) {
          BeginDrag(false);
          return;
        }
        FControlState << csLButtonDown;
        break;
      case WM_LBUTTONUP:
        FControlState >> csLButtonDown;
        break;
    }
  }
  Dispatch(&Message);
}

// Answers the text messages from FText, which lets a control without a window be read and written
// through the same messages as a real one.
void TControl::DefaultHandler(void* Message) {
  auto& M = *static_cast<TMessage*>(Message);
  switch (M.Msg) {
    case WM_GETTEXT: {
      auto* Buffer = reinterpret_cast<wchar_t*>(M.LParam);
      size_t Max = M.WParam;
      if (!Buffer || Max == 0) {
        M.Result = 0;
        break;
      }
      // WParam counts the terminator too. A buffer of 5 given "Hello" receives "Hell" and the
      // zero, and the result is 4.
      size_t N = std::min(FText.size(), Max - 1);
      std::memcpy(Buffer, FText.data(), N * sizeof(wchar_t));
      Buffer[N] = 0;
      M.Result = LRESULT(N);
      break;
    }
    case WM_GETTEXTLENGTH:
      M.Result = LRESULT(FText.size());
      break;
    case WM_SETTEXT: {
      auto* P = reinterpret_cast<const wchar_t*>(M.LParam);
      FText = P ? P : L"";
      M.Result = 1;
      break;
    }
    case WM_SETCURSOR:
      break;
    default:
      break;
  }
}

// Leaves the old parent before joining the new one. The CM_PARENT messages come last because their
// handlers read FParent, and only properties still following the parent are refreshed. Null just
// detaches.
void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation(L"A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) {
    AParent->InsertControl(this);
    if (FParentFont) Perform(CM_PARENTFONTCHANGED);
    if (FParentColor) Perform(CM_PARENTCOLORCHANGED);
    if (FParentShowHint) Perform(CM_PARENTSHOWHINTCHANGED);
    if (FParentBiDiMode) Perform(CM_PARENTBIDIMODECHANGED);
  }
}

// A parent that is not a windowed control is ignored, leaving the current one in place.
void TControl::SetParentComponent(TComponent* Value) {
  if (auto* W = dynamic_cast<TWinControl*>(Value)) SetParent(W);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

// ConstrainedResize may change the local copies of the limits before they are applied, without
// altering the stored ones. The minimum is tested after the maximum and so wins a conflict: limits
// of 80 at most and 100 at least give 100. Sizes below zero become 0.
void TControl::ApplyConstraints(Integer& AWidth, Integer& AHeight) {
  Integer MinW = FConstraints->GetMinWidth(), MinH = FConstraints->GetMinHeight();
  Integer MaxW = FConstraints->GetMaxWidth(), MaxH = FConstraints->GetMaxHeight();
  ConstrainedResize(MinW, MinH, MaxW, MaxH);
  if (MaxW > 0 && AWidth > MaxW) AWidth = MaxW;
  if (MinW > 0 && AWidth < MinW) AWidth = MinW;
  if (MaxH > 0 && AHeight > MaxH) AHeight = MaxH;
  if (MinH > 0 && AHeight < MinH) AHeight = MinH;
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
}

// The handler may change the size through the reference parameters as well as refuse it. SetBounds
// uses what comes back without clamping it again.
bool TControl::CanResize(Integer& NewWidth, Integer& NewHeight) {
  bool Result = true;
  if (FOnCanResize) FOnCanResize(this, NewWidth, NewHeight, Result);
  return Result;
}

void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  ApplyConstraints(AWidth, AHeight);
  // A refusal keeps the old size but not the old position, so a move combined with a resize still
  // moves. A pure move does not ask.
  if ((AWidth != FWidth || AHeight != FHeight) && !CanResize(AWidth, AHeight)) {
    AWidth = FWidth;
    AHeight = FHeight;
  }
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  bool Resized = AWidth != FWidth || AHeight != FHeight;
  // Invalidated twice on purpose: here the area being left, and after the fields change the area
  // being taken.
  InvalidateControl(FVisible, false);
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  // A move made by the parent's layout must neither become the new anchor reference, or distances
  // would drift with each layout, nor request another layout from inside the running one.
  if (!FLayoutMove) UpdateAnchorRules();
  InvalidateControl(FVisible, false);
  if (!FLayoutMove) RequestAlign();
  if (Resized) Resize();
}

// Runs SetBounds with FLayoutMove set. The former value is restored, also after an exception, so
// nested calls keep the outer one's flag.
void TControl::SetBoundsByLayout(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  bool Old = FLayoutMove;
  FLayoutMove = true;
  try {
    SetBounds(ALeft, ATop, AWidth, AHeight);
  } catch (...) {
    FLayoutMove = Old;
    throw;
  }
  FLayoutMove = Old;
}

void TControl::UpdateAnchorRules() {
  // The bounds are recorded at once, but the parent's size only when its window exists and loading
  // is over. Until then the client size is not final, and distances measured from it would be
  // wrong.
  FAnchorOrigin = GetBoundsRect();
  if (FParent && FParent->HandleAllocated() && !GetComponentState().Contains(csLoading)) {
    TRect R = FParent->GetClientRect();
    FOriginalParentSize = {R.Width(), R.Height()};
    FAnchorRulesValid = true;
  } else {
    FAnchorRulesValid = false;  // recorded on the parent's first layout, with its real client size
  }
}

TRect TControl::GetClientRect() { return Rect(0, 0, FWidth, FHeight); }

void TControl::SetClientSize(const TSize& Value) {
  TRect Client = GetClientRect();
  // Keeps the difference between outer and client size. A control 200 wide with a client width of
  // 196 becomes 304 wide when 300 is asked for.
  SetBounds(FLeft, FTop, FWidth - Client.Width() + Value.cx, FHeight - Client.Height() + Value.cy);
}

// Adds the position within the parent to the parent's own screen origin. Without a parent there is
// no screen position, hence the exception.
TPoint TControl::GetClientOrigin() {
  if (!FParent) throw EInvalidOperation(L"Control '%s' has no parent window", {GetName()});
  TPoint P = FParent->GetClientOrigin();
  return {P.X + FLeft, P.Y + FTop};
}

// Adds up offsets while climbing from the control to AParent, by default the direct parent.
// Running out of parents first means AParent is not an ancestor, and that throws.
TPoint TControl::ClientToParent(const TPoint& P, TWinControl* AParent) {
  if (!AParent) AParent = FParent;
  TPoint Result = P;
  TControl* C = this;
  while (C && C != AParent) {
    Result.X += C->FLeft;
    Result.Y += C->FTop;
    C = C->FParent;
  }
  if (C != AParent) throw EInvalidOperation(L"Control '%s' is not a child of the given parent", {GetName()});
  return Result;
}

TPoint TControl::ParentToClient(const TPoint& P, TWinControl* AParent) {
  TPoint Origin = ClientToParent({0, 0}, AParent);
  return {P.X - Origin.X, P.Y - Origin.Y};
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  TAlign Old = FAlign;
  FAlign = Value;
  // Each alignment brings its own anchor set, replacing anchors chosen earlier. A caller wanting
  // both must therefore set Align first and Anchors second.
  FAnchors = AnchorAlign[Value];
  // Changes between two real alignments need no new reference, since the parent places the control
  // in both. Entering or leaving alNone does.
  if (Old == alNone || Value == alNone) UpdateAnchorRules();
  RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
  if (FAnchors == Value) return;
  FAnchors = Value;
  // New anchors take effect from where the control stands now, so the reference bounds are taken
  // afresh and the control does not jump.
  UpdateAnchorRules();
}

void TControl::SetAlignWithMargins(bool Value) {
  if (FAlignWithMargins == Value) return;
  FAlignWithMargins = Value;
  RequestAlign();
}

void TControl::RequestAlign() {
  // A hidden control without alignment takes no space from its siblings and is skipped. A hidden
  // aligned one still asks, because hiding it frees room for others.
  if (FParent && (FAlign != alNone || FVisible)) FParent->AlignControl(this);
}

// The parent's list runs from bottom to top, so the last entry is the topmost. Aligned controls
// request a layout as well, since the order in the list changed.
void TControl::SetZOrder(bool TopMost) {
  if (!FParent) return;
  auto& L = FParent->FControls;
  auto It = std::find(L.begin(), L.end(), this);
  if (It == L.end()) return;
  L.erase(It);
  if (TopMost)
    L.push_back(this);
  else
    L.insert(L.begin(), this);
  if (FAlign != alNone) RequestAlign();
  InvalidateControl(FVisible, true);
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  VisibleChanging();
  FVisible = Value;
  // The message goes out after the field has changed and before the layout, so the handler sees
  // the new visibility while the bounds are still the old ones.
  Perform(CM_VISIBLECHANGED, Value);
  RequestAlign();
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED);
}

bool TControl::IsEnabledWithParents() const {
  for (const TControl* C = this; C; C = C->FParent)
    if (!C->GetEnabled()) return false;
  return true;
}

bool TControl::IsShowing() const {
  for (const TControl* C = this; C; C = C->FParent)
    if (!C->FVisible) return false;
  return true;
}

// Reads the text through messages, which gives the same path for FText and for a real window's
// text. The buffer has one extra place for the terminator, and the returned count is held between
// 0 and Len before it cuts the string.
String TControl::GetText() {
  Integer Len = Integer(Perform(WM_GETTEXTLENGTH));
  String S(Len + 1, L'\0');
  Integer N = Integer(Perform(WM_GETTEXT, WPARAM(Len + 1), LPARAM(S.data())));
  S.resize(std::max(0, std::min(N, Len)));
  return S;
}

void TControl::SetText(const String& Value) {
  // Unchanged text sends neither message, which also ends loops where a change handler writes the
  // same text back.
  if (GetText() == Value) return;
  Perform(WM_SETTEXT, 0, LPARAM(Value.c_str()));
  Perform(CM_TEXTCHANGED);
}

void TControl::SetShowHint(bool Value) {
  // An explicit value cuts the tie to the parent even when it equals the inherited one, so the
  // early return also requires that the tie is already cut.
  if (FShowHint == Value && !FParentShowHint) return;
  FShowHint = Value;
  FParentShowHint = false;
  Perform(CM_SHOWHINTCHANGED);
}

// Switching it on fetches the parent's value at once. Switching it off keeps the value last
// inherited.
void TControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value) return;
  FParentShowHint = Value;
  if (Value) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (FParentShowHint && FParent) {
    FShowHint = FParent->GetShowHint();
    FParentShowHint = true;
    Perform(CM_SHOWHINTCHANGED);
  }
}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* Value) { FPopupMenu = Value; }

void TControl::SetBiDiMode(TBiDiMode Value) {
  if (FBiDiMode == Value && !FParentBiDiMode) return;
  FBiDiMode = Value;
  FParentBiDiMode = false;
  Perform(CM_BIDIMODECHANGED);
}

void TControl::SetParentBiDiMode(bool Value) {
  if (FParentBiDiMode == Value) return;
  FParentBiDiMode = Value;
  if (Value) Perform(CM_PARENTBIDIMODECHANGED);
}

void TControl::CMParentBiDiModeChanged(TMessage&) {
  // Only a change is passed on: the controls whose reading order is a window style make their
  // windows again for it, and every control is told once as the form is read.
  if (!FParentBiDiMode || !FParent || FBiDiMode == FParent->GetBiDiMode()) return;
  FBiDiMode = FParent->GetBiDiMode();
  Perform(CM_BIDIMODECHANGED);
}

// Mirrors horizontal alignment for right-to-left controls: right becomes left, left becomes right,
// and centred stays. Left is the absence of both DT_RIGHT and DT_CENTER, so it can only be
// recognised by testing for those.
LongInt TControl::DrawTextBiDiModeFlags(LongInt Flags) const {
  LongInt Result = Flags;
  if (UseRightToLeftAlignment()) {
    if ((Flags & DT_RIGHT) == DT_RIGHT)
      Result &= ~DT_RIGHT;
    else if ((Flags & DT_CENTER) == 0)
      Result |= DT_RIGHT;
  }
  return Result | DrawTextBiDiModeFlagsReadingOnly();
}

LongInt TControl::DrawTextBiDiModeFlagsReadingOnly() const { return UseRightToLeftReading() ? DT_RTLREADING : 0; }

void TControl::SetStyleElements(TStyleElements Value) {
  if (FStyleElements == Value) return;
  FStyleElements = Value;
  Perform(CM_STYLECHANGED);
}

bool TControl::GetMouseCapture() { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool Value) {
  if (GetMouseCapture() == Value) return;
  SetCaptureControl(Value ? this : nullptr);
}

void TControl::ScaleForPPI(Integer NewPPI) {
  if (NewPPI <= 0 || NewPPI == FCurrentPPI) return;
  ChangeScale(NewPPI, FCurrentPPI, true);
}

void TControl::ChangeScale(Integer M, Integer D, bool IsDpiChange) {
  if (M == D || D <= 0 || M <= 0) return;
  auto Scale = [&](Integer V) { return Integer(MulDiv(V, M, D)); };
  // The limits first: the old ones would clamp the new bounds.
  FConstraints->ChangeScale(M, D);
  // Scales both edges and takes the width from them, so neighbours keep touching despite rounding.
  // At 5/4, a control at 1 with width 5 and no limits gets edges 1 and 8, thus width 7; a
  // neighbour starting at 6 also lands on 8.
  SetBounds(Scale(FLeft), Scale(FTop), Scale(FLeft + FWidth) - Scale(FLeft), Scale(FTop + FHeight) - Scale(FTop));
  // The factor accumulates over calls: scaling by 3/2 and then by 2 leaves three times the
  // starting factor.
  FScaleFactor = FScaleFactor * Single(M) / Single(D);
  if (IsDpiChange) {
    FCurrentPPI = MulDiv(FCurrentPPI, M, D);
    // Points stay points at the new DPI; a parent's font assigned later converts by size.
    FFont->SetPixelsPerInch(FCurrentPPI);
  }
  // A font of the control's own has an explicit height in pixels; a parent's font follows the parent.
  if (!FParentFont) FFont->SetHeight(Scale(FFont->GetHeight()));
}

void TControl::Invalidate() { InvalidateControl(FVisible, FControlStyle.Contains(csOpaque)); }

// A windowless control is painted by its parent, so its rectangle is invalidated in the parent's
// window. An opaque control covers its whole area and skips the background erase, which avoids
// flicker.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  if (!IsVisible || !FParent || !FParent->HandleAllocated()) return;
  if (!WindowStyleVisible(NativeUInt(FParent->GetHandle()))) return;  // painted whole once shown
  RECT R{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
  InvalidateRect(FParent->GetHandle(), &R, !IsOpaque);
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

// Unlike Invalidate, this waits for the painting: the parent's Update has it done now and not with
// the next paint message.
void TControl::Repaint() {
  if (!FVisible || !FParent || !FParent->HandleAllocated()) return;
  Invalidate();
  FParent->Update();
}

void TControl::Loaded() {
  inherited::Loaded();
  // Bounds read while loading were measured against a parent of unsettled size, so the anchor
  // reference is discarded and taken again at the next layout.
  FAnchorRulesValid = false;
  if (FParentShowHint) Perform(CM_PARENTSHOWHINTCHANGED);
  if (FParentBiDiMode) Perform(CM_PARENTBIDIMODECHANGED);
  RequestAlign();
}

// ---- Font and colour ----------------------------------------------------------------------------

void TControl::FontChanged(TObject*) {
  // A change made by hand gives the control a font of its own. The flag tells this apart from the
  // assignment in CMParentFontChanged, which fires the same event and must not cut the tie.
  if (!FSettingParentFont) FParentFont = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value && FParent) Perform(CM_PARENTFONTCHANGED);
}

void TControl::CMParentFontChanged(TMessage&) {
  if (!FParentFont || !FParent) return;
  // The flag must be lowered on the exception path too, or later changes by hand would be mistaken
  // for inherited ones.
  FSettingParentFont = true;
  try {
    FFont->Assign(FParent->GetFont());
  } catch (...) {
    FSettingParentFont = false;
    throw;
  }
  FSettingParentFont = false;
}

void TControl::CMFontChanged(TMessage& Message) {
  Invalidate();
  inherited::Dispatch(&Message);
}

// Choosing a different colour ends the inheritance. CMParentColorChanged writes FColor directly
// for that reason, as a call to this setter would clear FParentColor.
void TControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  if (Value && FParent) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::CMParentColorChanged(TMessage&) {
  if (!FParentColor || !FParent) return;
  if (FColor != FParent->GetColor()) {
    FColor = FParent->GetColor();
    Perform(CM_COLORCHANGED);
  }
}

void TControl::CMColorChanged(TMessage& Message) {
  Invalidate();
  inherited::Dispatch(&Message);
}

// Borrows the parent's device context, moves the origin to the control's corner and clips to its
// size. Drawing code can then work from 0,0 and cannot spill over siblings. The window returned is
// the parent's.
HDC TControl::GetDeviceContext(HWND& WindowHandle) {
  if (!FParent) throw EInvalidOperation(L"Control '%s' has no parent window", {GetName()});
  HDC DC = FParent->GetDeviceContext(WindowHandle);
  SetViewportOrgEx(DC, FLeft, FTop, nullptr);
  IntersectClipRect(DC, 0, 0, FWidth, FHeight);
  return DC;
}

// ---- Mouse ------------------------------------------------------------------------------------

void TControl::SendCancelMode(TControl* Sender) {
  if (TCustomForm* Form = GetParentForm(this)) Form->SendCancelMode(Sender);
}

void TControl::DoMouseDown(TWMMouse& Message, TMouseButton Button, TShiftState Shift) {
  // csNoStdEvents silences only the mouse events. Capture and click handling in the callers go on
  // as usual.
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseDown(Button, KeysToShiftState(Word(Message.Keys)) + Shift, Message.XPos, Message.YPos);
}

void TControl::DoMouseUp(TWMMouse& Message, TMouseButton Button) {
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseUp(Button, KeysToShiftState(Word(Message.Keys)), Message.XPos, Message.YPos);
}

TMouseActivate TControl::MouseActivate(TMouseButton Button, TShiftState Shift, Integer X, Integer Y, Integer HitTest) {
  TMouseActivate Result = maDefault;
  if (FOnMouseActivate) FOnMouseActivate(this, Button, Shift, X, Y, HitTest, Result);
  return Result;
}

// Open popups and the like are told to cancel before the press is handled. Capture is taken so
// that the release arrives even outside the control, and csClicked remembers that the press began
// here.
void TControl::WMLButtonDown(TWMMouse& Message) {
  SendCancelMode(this);
  inherited::Dispatch(&Message);
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (FControlStyle.Contains(csClickEvents)) FControlState << csClicked;
  DoMouseDown(Message, mbLeft, {});
}

void TControl::WMRButtonDown(TWMMouse& Message) {
  inherited::Dispatch(&Message);
  DoMouseDown(Message, mbRight, {});
}

void TControl::WMMButtonDown(TWMMouse& Message) {
  inherited::Dispatch(&Message);
  DoMouseDown(Message, mbMiddle, {});
}

void TControl::WMLButtonDblClk(TWMMouse& Message) {
  SendCancelMode(this);
  inherited::Dispatch(&Message);
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  // Raises the double click at once and leaves csClicked unset, so the release that follows does
  // not add another click.
  if (FControlStyle.Contains(csClickEvents)) DblClick();
  DoMouseDown(Message, mbLeft, {ssDouble});
}

void TControl::WMRButtonDblClk(TWMMouse& Message) {
  inherited::Dispatch(&Message);
  DoMouseDown(Message, mbRight, {ssDouble});
}

void TControl::WMMButtonDblClk(TWMMouse& Message) {
  inherited::Dispatch(&Message);
  DoMouseDown(Message, mbMiddle, {ssDouble});
}

void TControl::WMLButtonUp(TWMMouse& Message) {
  // A system button's own handling of the release clicks it, and the click may free the control.
  TDispatchScope Scope(this);
  inherited::Dispatch(&Message);
  if (Scope.Deleted()) return;
  // Capture ends before Click runs, so a handler that opens a dialog or a menu does not start with
  // the mouse still bound to this control.
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
  if (FControlState.Contains(csClicked)) {
    // Cleared before the call, so a nested release during the click handler cannot click a second
    // time. Releasing outside the client area clears it without a click.
    FControlState >> csClicked;
    if (GetClientRect().Contains(TPoint(Message.XPos, Message.YPos))) Click();
    if (Scope.Deleted()) return;
  }
  DoMouseUp(Message, mbLeft);
}

void TControl::WMRButtonUp(TWMMouse& Message) {
  TDispatchScope Scope(this);
  inherited::Dispatch(&Message);
  if (!Scope.Deleted()) DoMouseUp(Message, mbRight);
}

void TControl::WMMButtonUp(TWMMouse& Message) {
  TDispatchScope Scope(this);
  inherited::Dispatch(&Message);
  if (!Scope.Deleted()) DoMouseUp(Message, mbMiddle);
}

void TControl::WMMouseMove(TWMMouse& Message) {
  inherited::Dispatch(&Message);
  if (!FControlStyle.Contains(csNoStdEvents))
    MouseMove(KeysToShiftState(Word(Message.Keys)), Message.XPos, Message.YPos);
}

// Loss of the mouse in mid-press is turned into a release, so that code waiting for a mouse up
// gets one.
void TControl::WMCancelMode(TWMCancelMode& Message) {
  inherited::Dispatch(&Message);
  if (GetMouseCapture()) {
    SetMouseCapture(false);
    // The position decodes to -1,-1, outside the client area, so WMLButtonUp ends the press
    // without raising a click.
    if (FControlState.Contains(csLButtonDown)) Perform(WM_LBUTTONUP, 0, LPARAM(0xFFFFFFFF));
  }
  FControlState >> csLButtonDown;
}

void TControl::WMContextMenu(TWMContextMenu& Message) {
  if (Message.Result != 0) return;
  TPoint Pos(Message.XPos, Message.YPos);
  // A position of -1,-1 marks a menu asked for from the keyboard. It is passed on unconverted so
  // that a handler can recognise it.
  TPoint Local = (Pos.X == -1 && Pos.Y == -1) ? Pos : ScreenToClient(Pos);
  // A windowless child under the mouse offers its own menu first.
  if (auto* W = dynamic_cast<TWinControl*>(this); W && !(Pos.X == -1 && Pos.Y == -1))
    if (TControl* Child = W->ControlAtPos(Local, false); Child && !dynamic_cast<TWinControl*>(Child)) {
      Message.Result = Child->Perform(WM_CONTEXTMENU, WPARAM(W->GetHandle()), MAKELPARAM(Pos.X, Pos.Y));
      if (Message.Result != 0) return;
    }
  bool Handled = false;
  // The handler runs before the automatic menu and can suppress it by setting Handled. A keyboard
  // request opens the menu at the control's top left corner.
  DoContextPopup(Local, Handled);
  if (!Handled && FPopupMenu && FPopupMenu->GetAutoPopup()) {
    if (Pos.X == -1 && Pos.Y == -1) Pos = ClientToScreen({0, 0});
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(Pos.X, Pos.Y);
    Handled = true;
  }
  Message.Result = Handled ? 1 : 0;
  if (!Handled) inherited::Dispatch(&Message);
}

void TControl::DoContextPopup(const TPoint& MousePos, bool& Handled) {
  if (FOnContextPopup) FOnContextPopup(this, MousePos, Handled);
}

// The parents are told first, with the original control in LParam. A non-null Control thus means
// the mouse entered a descendant, and the event is raised only by the control actually entered.
void TControl::CMMouseEnter(TCMMouseEnter& Message) {
  if (FParent) FParent->Perform(CM_MOUSEENTER, 0, LPARAM(Message.Control ? Message.Control : this));
  if (!Message.Control) DoEvent(FOnMouseEnter, this);
}

void TControl::CMMouseLeave(TCMMouseLeave& Message) {
  if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, LPARAM(Message.Control ? Message.Control : this));
  if (!Message.Control) DoEvent(FOnMouseLeave, this);
}

void TControl::CMMouseWheel(TCMMouseWheel& Message) {
  TShiftState Shift = TShiftState::FromInt(Message.ShiftState);
  // An unhandled wheel message climbs from parent to parent. Shift state and delta are packed back
  // into the low and high words, so each level decodes the same message.
  if (DoMouseWheel(Shift, Message.WheelDelta, TPoint(Message.XPos, Message.YPos))) Message.Result = 1;
  else if (FParent) Message.Result = FParent->Perform(CM_MOUSEWHEEL, Message.ShiftState | (WPARAM(Word(Message.WheelDelta)) << 16),
                                                      MAKELPARAM(Word(Message.XPos), Word(Message.YPos)));
}

// OnMouseWheel comes first and, if it handles the message, nothing is added to the accumulator.
// The result is true when at least one notch was handled.
bool TControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  bool Handled = false;
  if (FOnMouseWheel) FOnMouseWheel(this, Shift, WheelDelta, MousePos, Handled);
  if (Handled) return true;
  // Whole notches are handed out one by one; the remainder waits for the next message.
  FWheelAccumulator += WheelDelta;
  // A delta of 300 gives two steps up and leaves 60 waiting; a further 60 completes the third.
  // With -150 there is one step down and -30 remains.
  while (std::abs(FWheelAccumulator) >= WHEEL_DELTA) {
    bool IsNeg = FWheelAccumulator < 0;
    // The remainder is stored with its sign before the event is raised, so a nested wheel message
    // continues from a correct value.
    FWheelAccumulator = std::abs(FWheelAccumulator) - WHEEL_DELTA;
    if (IsNeg) {
      FWheelAccumulator = -FWheelAccumulator;
      Handled = DoMouseWheelDown(Shift, MousePos) || Handled;
    } else {
      Handled = DoMouseWheelUp(Shift, MousePos) || Handled;
    }
  }
  return Handled;
}

bool TControl::DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) {
  bool Handled = false;
  if (FOnMouseWheelDown) FOnMouseWheelDown(this, Shift, MousePos, Handled);
  return Handled;
}

bool TControl::DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) {
  bool Handled = false;
  if (FOnMouseWheelUp) FOnMouseWheelUp(this, Shift, MousePos, Handled);
  return Handled;
}

// The whole rectangle counts as the control. A derived control with another shape can answer 0 for
// points outside it.
void TControl::CMHitTest(TCMHitTest& Message) { Message.Result = 1; }

void TControl::CMVisibleChanged(TMessage& Message) {
  // When hiding, FVisible is already false, so true is passed to get the area repainted at all.
  // The opaque shortcut is off in that case, because the parent's background must be erased where
  // the control stood.
  InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque));
  inherited::Dispatch(&Message);
}

void TControl::CMEnabledChanged(TMessage& Message) {
  Invalidate();
  inherited::Dispatch(&Message);
}

void TControl::Click() {
  TBasicAction* Action = GetAction();  // null when the action was freed
  // A handler that differs from the action's own replaces the action. One that equals it runs
  // through the link instead, so the action executes once and as an action.
  if (FOnClick && (!Action || FOnClick != Action->GetOnExecute()))
    FOnClick(this);
  else if (FActionLink)
    FActionLink->Execute(this);
  else
    DoEvent(FOnClick, this);
}

void TControl::DblClick() { DoEvent(FOnDblClick, this); }

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FOnMouseDown) FOnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FOnMouseMove) FOnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FOnMouseUp) FOnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Resize() { DoEvent(FOnResize, this); }

// ---- Actions ----------------------------------------------------------------------------------

TBasicAction* TControl::GetAction() const { return FActionLink ? FActionLink->GetAction() : nullptr; }

// Null drops the link and leaves the caption, hint and other values last copied from the action.
// Otherwise the link is reused if there is one.
void TControl::SetAction(TBasicAction* Value) {
  if (!Value) {
    FActionLink.reset();
    FControlStyle >> csActionClient;
    return;
  }
  FControlStyle << csActionClient;
  if (!FActionLink) FActionLink = std::make_unique<TControlActionLink>(this);
  FActionLink->SetAction(Value);
  FActionLink->SetOnChange([this](TObject* Sender) { ActionChange(Sender, false); });
  // The initial copy respects values already read while loading. Later changes of the action
  // arrive through the handler above with false and overwrite.
  ActionChange(Value, GetComponentState().Contains(csLoading));
}

// With CheckDefaults each property is taken over only if it still looks untouched: an empty
// caption or one equal to the name, enabled, visible, an empty hint, no click handler. Senders
// that are not custom actions are ignored.
void TControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* Action = dynamic_cast<TCustomAction*>(Sender);
  if (!Action) return;
  if (!CheckDefaults || GetText().empty() || GetText() == GetName()) SetText(Action->GetCaption());
  if (!CheckDefaults || FEnabled) SetEnabled(Action->GetEnabled());
  if (!CheckDefaults || FHint.empty()) SetHint(Action->GetHint());
  if (!CheckDefaults || FVisible) SetVisible(Action->GetVisible());
  if (!CheckDefaults || !FOnClick) FOnClick = Action->GetOnExecute();
}

void TControl::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

// ---- Dragging ---------------------------------------------------------------------------------

void TControl::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  // Without a handler nothing may be dropped here. With one, acceptance starts as true, so a
  // handler that does not touch Accept agrees.
  Accept = false;
  if (FOnDragOver) {
    Accept = true;
    FOnDragOver(this, Source, X, Y, State, Accept);
  }
}

void TControl::DragDrop(TObject* Source, Integer X, Integer Y) {
  if (FOnDragDrop) FOnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (FOnStartDrag) FOnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(TObject* Target, Integer X, Integer Y) {
  if (FOnEndDrag) FOnEndDrag(this, Target, X, Y);
}

void TControl::DoStartDock(TDragDockObject*& DragObject) {
  if (FOnStartDock) FOnStartDock(this, DragObject);
}

void TControl::DoEndDock(TObject* Target, Integer X, Integer Y) {
  if (FOnEndDock) FOnEndDock(this, Target, X, Y);
}

void TControl::CMGesture(TMessage& Message) {
  // LParam carries a pointer to the gesture data, so this message must be sent and not posted, and
  // a null pointer is not allowed.
  const auto& Info = *reinterpret_cast<const TGestureEventInfo*>(Message.LParam);
  bool Handled = false;
  DoEvent(FOnGesture, this, Info, Handled);
  // The user's event has the first word; the built-in reaction runs only when it left the gesture
  // unhandled.
  if (!Handled) DoGesture(Info, Handled);
  Message.Result = Handled ? 1 : 0;
}
