/*
 * Keeps each windowed control paired with its system window: it registers window classes, creates,
 * shows, recreates and destroys the windows, and routes their messages. A message enters through
 * the shared window procedure, which finds the control, then passes the style hook, mouse and
 * focus handling, the message handlers and at last the class's own procedure. Windows are made on
 * demand, parents first, and a control works without one by keeping its bounds and text in fields.
 * Layout, showing, keys and painting walk the same child list, whose order is back to front.
 * Handlers may free controls in mid-walk, so the loops and key handlers that call them use a
 * dispatch scope and test it before touching members again.
 */
#include "framework/Controls.h"

#include <imm.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "framework/Forms.h"
#include "framework/Windows.h"
#include "framework/sysutils/FormatSettings.h"
#include "framework/controls/Internal.h"
#include "framework/controls/PaintBuffer.h"
#include "framework/themes/StyleHooks.h"

using namespace fw_controls;

namespace {

// Which control each window of this process belongs to. (A window property would do, but under
// Wine every read of one is a round trip to the server, and each message of a control reads it.)
class TWindowControls {
 public:
  TWinControl* Find(HWND Wnd) {
    std::lock_guard<std::mutex> Guard(FLock);
    auto It = FMap.find(Wnd);
    return It == FMap.end() ? nullptr : It->second;
  }
  // Binding a window a second time replaces the earlier control. The map does not own the
  // controls.
  void Bind(HWND Wnd, TWinControl* Control) {
    std::lock_guard<std::mutex> Guard(FLock);
    FMap[Wnd] = Control;
  }
  // Erasing a window that is not in the map does nothing, so both WMNCDestroy and
  // DestroyWindowHandle can unbind the same one.
  void Unbind(HWND Wnd) {
    std::lock_guard<std::mutex> Guard(FLock);
    FMap.erase(Wnd);
  }

 private:
  std::mutex FLock;  // FindControl may be asked from any thread
  std::unordered_map<HWND, TWinControl*> FMap;
};
TWindowControls& WindowControls() {
  static auto* Map = new TWindowControls;  // windows may outlive static destruction
  return *Map;
}

// The control whose window is being created on this thread; it is bound on the first message.
thread_local TWinControl* CreationControl = nullptr;

// Holds the procedure a window class had before CreateWnd put StdWndProc in its place.
// DefaultHandler ends there, which is how a control built on a system class keeps that class's
// behaviour.
struct TRegisteredClass {
  WNDPROC DefWndProc;
};
// Keyed by window class name. An entry is added once the class is registered, so later controls
// with the same name skip the registration.
std::unordered_map<String, TRegisteredClass>& RegisteredClasses() {
  static auto* Map = new std::unordered_map<String, TRegisteredClass>;  // windows may outlive static destruction
  return *Map;
}

}  // namespace

PUBLISHED_DEF(TWinControl) {
  PROP(TabOrder);
  PROP(TabStop);
  PROP_READONLY(Padding);
  PROP(DoubleBuffered).Default(false);
  PROP(Ctl3D).Default(true);
  PROP(ParentCtl3D).Default(true);
  EVENT(OnEnter);
  EVENT(OnExit);
  EVENT(OnKeyDown);
  EVENT(OnKeyUp);
  EVENT(OnKeyPress);
}

// The one window procedure of every control window. Nothing may unwind through the system's
// frames: MainWndProc contains what the handlers raise, and anything left ends the program.
LRESULT CALLBACK TWinControl::StdWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept {
  auto* Control = WindowControls().Find(Wnd);
  if (!Control) {
    // The first messages arrive inside CreateWindowExW, before it has returned a handle.
    // CreateWindowHandle left the control here for them.
    Control = CreationControl;
    if (!Control) return DefWindowProcW(Wnd, Msg, WParam, LParam);
    // Cleared before the message is handled: a handler may create another window, whose first
    // message must not be tied to this control.
    CreationControl = nullptr;
    WindowControls().Bind(Wnd, Control);
    Control->FHandle = Wnd;
  }
  TMessage Message;
  Message.Msg = Msg;
  Message.WParam = WParam;
  Message.LParam = LParam;
  // The message lives on this stack frame, so its result can still be read after a handler has
  // freed the control.
  TDispatchScope Scope(Control);
  Control->MainWndProc(Message);
  return Message.Result;
}

// Returns null for a null handle, for a window that belongs to no control, and for a control that
// is still in the map but no longer live.
TWinControl* FindControl(HWND Handle) {
  if (!Handle) return nullptr;
  auto* C = WindowControls().Find(Handle);
  return C && IsLive(C) ? C : nullptr;
}

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner), FPadding(std::make_unique<TPadding>(this)), FBrush(std::make_unique<TBrush>()) {
  // A change of padding changes the area the aligned children share, so they are placed again.
  // Before the window exists Realign does nothing.
  FPadding->SetOnChange([this](TObject*) { Realign(); });
  FBrush->SetColor(FColor);
  // Screen may be null while the application starts or ends, in which case the name stays empty
  // and SetIme selects no keyboard layout.
  if (Screen) FImeName = Screen->GetDefaultIme();
}

// Selects the input method by its description and then sets whether it is open. It needs a Far
// East locale and an existing window, and does not create one.
void TWinControl::SetIme() {
  if (!SysLocale.FarEast || !HandleAllocated()) return;
  if (!FImeName.empty()) {
    // The keyboard whose input method carries that description, when one is installed.
    HKL Layouts[64];
    Integer Count = GetKeyboardLayoutList(64, Layouts);
    for (Integer I = 0; I < Count; ++I) {
      wchar_t Buf[256] = {};
      UINT N = ImmIsIME(Layouts[I]) ? ImmGetDescriptionW(Layouts[I], Buf, 255) : 0;
      // The length returned by the call decides how much of the buffer is compared. A layout
      // without an input method gives 0 and is passed over.
      if (N > 0 && String(Buf, N < 256 ? N : 255) == FImeName) {
        ActivateKeyboardLayout(Layouts[I], 0);
        break;
      }
    }
  }
  // This mode leaves the open state as the user has it, though the layout named above has been
  // activated by now.
  if (FImeMode == imDontCare) return;
  HIMC Context = ImmGetContext(FHandle);
  if (!Context) return;
  if (FImeMode == imDisable || FImeMode == imClose)
    ImmSetOpenStatus(Context, FALSE);
  else
    ImmSetOpenStatus(Context, TRUE);
  // Each context obtained from ImmGetContext has to be given back with the window it came from.
  ImmReleaseContext(FHandle, Context);
}

// Makes a control that lives in a window which is not a control. No owner is given, so none will
// free it, and no window exists until a handle is asked for.
TWinControl* TWinControl::CreateParented(HWND ParentWindow) {
  auto* C = new TWinControl(nullptr);
  C->FParentWindow = ParentWindow;
  return C;
}

TWinControl::~TWinControl() {
  Teardown();
  if (FHandle) DestroyWindowHandle();
}

// The order matters. Focus is given up while the parent chain to the form is intact, then the
// windows go, then the children. The loop takes the last child until the list is empty, so it
// relies on each deleted child leaving FControls.
void TWinControl::DestroyContents() {
  if (TCustomForm* Form = GetParentForm(this)) Form->DefocusControl(this, true);
  // One DestroyWindow takes the whole tree of windows down (each child hears WM_NCDESTROY and
  // forgets its handle); the children are then freed with no window work and no layout.
  if (FHandle) DestroyWindowHandle();
  while (!FControls.empty()) delete FControls.back();
  inherited::DestroyContents();
}

// Goes through GetWindowProc rather than calling WndProc directly, so a replaced window procedure
// sees the message first.
void TWinControl::MainWndProc(TMessage& Message) {
  try {
    GetWindowProc()(Message);
  } catch (...) {
    HandleControlException(this);
  }
}

// Reports the direct children whose owner is Root, in list order. The live list is walked, so Proc
// must not add or remove children.
void TWinControl::GetChildren(TGetChildProc Proc, TComponent* Root) {
  for (TControl* C : FControls)
    if (C->GetOwner() == Root) Proc(C);
}

// Moves a child within the list without touching its window. The index counts after the removal:
// in A, B, C, order 2 for A first leaves B, C and then gives B, C, A. An unknown child or an index
// outside the list changes nothing.
void TWinControl::SetChildOrder(TComponent* Child, Integer Order) {
  auto It = std::find(FControls.begin(), FControls.end(), Child);
  if (It == FControls.end() || Order < 0 || Order >= Integer(FControls.size())) return;
  TControl* C = *It;
  FControls.erase(It);
  FControls.insert(FControls.begin() + Order, C);
}

bool TWinControl::HasChild(TControl* Control) const {
  return std::find(FControls.begin(), FControls.end(), Control) != FControls.end();
}

void TWinControl::DefaultHandler(void* Message) {
  auto& M = *static_cast<TMessage*>(Message);
  // A system window asks its parent for colours; the parent reflects the question here, and the
  // control's font colour and brush answer it.
  if (M.Msg >= CN_CTLCOLORMSGBOX && M.Msg <= CN_CTLCOLORSTATIC) {
    HDC DC = reinterpret_cast<HDC>(M.WParam);
    ::SetTextColor(DC, ColorToRGB(FFont->GetColor()));
    ::SetBkColor(DC, ColorToRGB(FBrush->GetColor()));
    // The answer is the control's own brush, lent to the system. It must stay alive while the
    // system window paints with it.
    M.Result = LRESULT(FBrush->GetHandle());
    return;
  }
  // Without a window there is no procedure to call, so the message gets the handling of a
  // windowless control.
  if (!FHandle) {
    inherited::DefaultHandler(Message);
    return;
  }
  // The parent is asked for a menu before the class's own procedure runs, and a nonzero answer
  // ends the search. As each parent does the same, the request climbs the chain.
  if (M.Msg == WM_CONTEXTMENU && FParent) {
    M.Result = FParent->Perform(M.Msg, M.WParam, M.LParam);
    if (M.Result) return;
  }
  // CallWindowProcW is used rather than a direct call because the stored value may be a conversion
  // handle instead of a plain function address.
  M.Result = CallWindowProcW(FDefWndProc ? FDefWndProc : DefWindowProcW, FHandle, M.Msg, M.WParam, M.LParam);
}

// Finds the style hook when it is first needed and keeps it until the style generation or the
// control's class changes. It returns true when the hook has dealt with the message, and WndProc
// then stops.
bool TWinControl::DoHandleStyleMessage(TMessage& Message) {
  Cardinal Generation = TStyleManager::Generation();
  if (FStyleHookGeneration != Generation || FStyleHookClass != ClassType()) {
    // A hook inside one of its own handlers is kept until it returns.
    if (FStyleHook && FStyleHook->Busy()) return false;
    // Both keys are stored before the lookup, so finding no hook is remembered too and the engine
    // is not asked again for each message. The early return above leaves them old, which makes the
    // next message try again.
    FStyleHookGeneration = Generation;
    FStyleHookClass = ClassType();
    FStyleHook.reset();
    if (TStyleManager::IsCustomStyleActive() && !GetComponentState().Contains(csDestroying))
      if (TStyleHookClass Hook = TStyleManager::Engine()->FindStyleHook(ClassType())) FStyleHook.reset(Hook.Create(this));
  }
  return FStyleHook && FStyleHook->HandleMessage(Message);
}

// The style hook comes first and can swallow any message. Cases that break out of the switch go on
// to the inherited dispatch, while those that return have ended the message.
void TWinControl::WndProc(TMessage& Message) {
  if (DoHandleStyleMessage(Message)) return;
  switch (Message.Msg) {
    case WM_SETFOCUS:
      // The form may refuse the focus, or move it elsewhere. The message then stops here, and the
      // control's own procedure does not learn that it had the focus.
      if (TCustomForm* Form = GetParentForm(this))
        if (!Form->SetFocusedControl(this)) return;
      break;
    case WM_KILLFOCUS:
      // While csFocusing is set, the loss of focus is part of a change under way and is not
      // reported further.
      if (FControlState.Contains(csFocusing)) return;
      break;
    case WM_CANCELMODE:
      // The system knows just the window that holds the capture. When it was taken on behalf of a
      // windowless child, that child has to hear that it ended.
      if (GetCapture() == FHandle && CaptureControl && CaptureControl->GetParent() == this)
        CaptureControl->Perform(WM_CANCELMODE);
      break;
    default:
      // The wheel is left out because its message carries screen coordinates, while the code below
      // treats the position as relative to this window.
      if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL) {
        auto& Mouse = reinterpret_cast<TWMMouse&>(Message);
        // Windowless children get no mouse messages of their own, so the control under the pointer
        // is tracked here. During a capture it stays as it was.
        if (Message.Msg == WM_MOUSEMOVE && !GetCapture()) {
          TControl* Over = ControlAtPos(TPoint(Mouse.XPos, Mouse.YPos), false);
          SetMouseControl(Over ? Over : this);
        }
        if (IsControlMouseMsg(Mouse)) {
          // The child has handled the message, yet the system's default still has work to do, such
          // as turning a right button release into WM_CONTEXTMENU. The class's own procedure is
          // passed by, since the click was not meant for this control.
          if (Message.Result == 0 && FHandle) DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
          return;
        }
      }
      break;
  }
  inherited::WndProc(Message);
}

// Hands a mouse message to a windowless child and reports whether one took it, with the child's
// answer in Message.Result. WndProc calls it for mouse messages other than the vertical wheel.
bool TWinControl::IsControlMouseMsg(TWMMouse& Message) {
  TControl* Control = nullptr;
  TPoint P(Message.XPos, Message.YPos);
  if (GetCapture() == FHandle) {
    // With the capture held, the position no longer decides: the capturing child gets the message
    // even when the pointer is outside it. If the control holds the capture for itself, Control
    // stays null and the window handles the message.
    if (CaptureControl && CaptureControl->GetParent() == this) Control = CaptureControl;
  } else {
    Control = ControlAtPos(P, false);
  }
  if (!Control) return false;
  // The child expects its own coordinates. A click at (50, 40) on a child placed at (30, 25)
  // arrives there as (20, 15).
  P = TPoint(P.X - Control->GetLeft(), P.Y - Control->GetTop());
  Message.Result = Control->Perform(Message.Msg, WPARAM(Message.Keys), PointToLParam(P));
  return true;
}

// ---- Window life --------------------------------------------------------------------------------

HWND TWinControl::GetHandle() {
  HandleNeeded();
  return FHandle;
}

// The parent's window must exist first, since it is passed to CreateWindowExW. Creating it also
// creates the windows of its children, so this control may have its handle by the time
// CreateHandle is called; that method tests for it again.
void TWinControl::HandleNeeded() {
  if (FHandle) return;
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

// Fills the default creation parameters from the fields. WS_VISIBLE is absent on purpose:
// UpdateShowing shows the window once it has its font, its children and its layout.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams();
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  // A container does not draw over the windows inside it, which spares them a repaint each time it
  // paints.
  if (FControlStyle.Contains(csAcceptsControls)) Params.Style |= WS_CLIPCHILDREN;
  if (!FEnabled) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  if (FParent)
    Params.WndParent = FParent->GetHandle();
  else
    Params.WndParent = FParentWindow;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // This becomes the class's default procedure in CreateWnd, which then puts StdWndProc in its
  // place.
  Params.WindowClass.lpfnWndProc = DefWindowProcW;
  static const HCURSOR Arrow = LoadCursorW(nullptr, IDC_ARROW);  // a shared cursor: one load serves all
  Params.WindowClass.hCursor = Arrow;
  // Without a class brush the system paints no background by itself. Erasing is left to
  // WMEraseBkgnd, which uses the control's brush.
  Params.WindowClass.hbrBackground = nullptr;
  Params.WindowClass.hInstance = reinterpret_cast<HINSTANCE>(HInstance());
  String Name = ClassName();
  // At most 63 characters are taken. CreateWnd uses this name both to register the class and as
  // the key of the class table.
  wcsncpy(Params.WinClassName, Name.c_str(), 63);
}

// Copies an existing window class into the parameters so that the control is built on it under its
// own class name. The copied procedure is the one CreateWnd saves as the default. System classes
// are looked up first, then those of this module.
void TWinControl::CreateSubClass(TCreateParams& Params, const wchar_t* ControlClassName) {
  WNDCLASSW Saved = Params.WindowClass;
  if (!GetClassInfoW(nullptr, ControlClassName, &Params.WindowClass) &&
      !GetClassInfoW(reinterpret_cast<HINSTANCE>(HInstance()), ControlClassName, &Params.WindowClass))
    throw EOutOfResources(L"Cannot find the window class %s", {String(ControlClassName)});
  // The lookup overwrote the module handle. The new class has to be registered under this module,
  // where CreateWindowExW will look for it.
  Params.WindowClass.hInstance = Saved.hInstance;
  // Shared or private device contexts would carry drawing state from one paint to the next, and a
  // global class would be visible outside this module.
  Params.WindowClass.style &= ~(CS_OWNDC | CS_CLASSDC | CS_PARENTDC | CS_GLOBALCLASS);
  Params.WindowClass.style |= Saved.style & CS_DBLCLKS;
}

void TWinControl::CreateWnd() {
  TCreateParams Params;
  CreateParams(Params);
  // A child window needs a parent. Failing here names the control, where the system would give
  // just an error code.
  if (!Params.WndParent && (Params.Style & WS_CHILD))
    throw EInvalidOperation(L"Control '%s' has no parent window", {GetName()});
  auto& Classes = RegisteredClasses();
  auto It = Classes.find(Params.WinClassName);
  if (It == Classes.end()) {
    WNDCLASSW WC = Params.WindowClass;
    // The original procedure must be noted before StdWndProc takes its place, or the class would
    // lose its own behaviour.
    WNDPROC Default = WC.lpfnWndProc ? WC.lpfnWndProc : DefWindowProcW;
    WC.lpfnWndProc = StdWndProc;
    WC.lpszClassName = Params.WinClassName;
    WNDCLASSW Existing;
    // A class that is already registered in this module counts as success. RegisterClassW would
    // fail on the duplicate.
    if (!GetClassInfoW(WC.hInstance, Params.WinClassName, &Existing) && !RegisterClassW(&WC))
      RaiseLastOSError();
    It = Classes.emplace(Params.WinClassName, TRegisteredClass{Default}).first;
  }
  // Set before the window is created, because messages reach DefaultHandler while CreateWindowExW
  // is still running.
  FDefWndProc = It->second.DefWndProc;
  CreateWindowHandle(Params);
  if (!FHandle) RaiseLastOSError();
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  CreationControl = this;
  HWND Wnd = CreateWindowExW(Params.ExStyle, Params.WinClassName, Params.Caption.c_str(), Params.Style, Params.X,
                             Params.Y, Params.Width, Params.Height, Params.WndParent, nullptr,
                             Params.WindowClass.hInstance, Params.Param);
  // Cleared again in case creation failed before any message arrived. Otherwise the next unbound
  // window of this thread would be given this control.
  CreationControl = nullptr;
  // StdWndProc normally binds the window at its first message. This covers a window that was
  // created without passing through it.
  if (Wnd && !FHandle) {
    WindowControls().Bind(Wnd, this);
    FHandle = Wnd;
  }
}

// Creates the window and brings it to the state the fields describe. The steps depend on each
// other: the font first, then the real bounds, the children's windows, the layout, and showing
// last, so that the moves happen while the window is hidden.
void TWinControl::CreateHandle() {
  if (FHandle) return;
  FControlState << csCreating;
  try {
    CreateWnd();
  } catch (...) {
    // The flag is taken back on failure too, so that a later attempt does not start with the
    // control marked as being created.
    FControlState >> csCreating;
    throw;
  }
  FControlState >> csCreating;
  SendMessageW(FHandle, WM_SETFONT, WPARAM(FFont->GetHandle()), 0);
  // Each new sibling is put on top, so windows created in list order end up with the last child in
  // front, which is the order ControlAtPos assumes.
  if (FParent) {
    // Keep the window's place among its siblings (tab and z order follow the child list).
    SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // The window may not have got exactly the size it asked for, so the fields are read back from
  // it.
  UpdateBounds();
  for (TControl* C : std::vector<TControl*>(FControls))
    if (auto* W = dynamic_cast<TWinControl*>(C)) W->HandleNeeded();
  // Alignment requests made before the window existed were ignored by AlignControl, so one pass is
  // made now.
  Realign();
  UpdateShowing();
}

void TWinControl::DestroyWnd() {
  // Keep the text the window held, for the next window.
  Integer Len = GetWindowTextLengthW(FHandle);
  // One place more than the text, because GetWindowTextW writes a terminating null. For "OK" the
  // length is 2 and the buffer 3, and the resize below cuts it back to the 2 characters copied.
  String S(Len + 1, L'\0');
  Integer N = GetWindowTextW(FHandle, S.data(), Len + 1);
  S.resize(std::max(0, N));
  FText = S;
  DestroyWindowHandle();
}

// Destroys the window without saving its text. DestroyWnd is the way in when the control is to
// have another window later.
void TWinControl::DestroyWindowHandle() {
  FControlState << csDestroyingHandle;
  // A copy is needed because WMNCDestroy sets FHandle to null while DestroyWindow is still
  // running.
  HWND Wnd = FHandle;
  if (Wnd && IsWindow(Wnd)) DestroyWindow(Wnd);
  if (Wnd) WindowControls().Unbind(Wnd);
  FHandle = nullptr;
  FShowing = false;
  FControlState >> csDestroyingHandle;
}

// Children go first, each through its own DestroyHandle, so that every one saves its text.
// Destroying this window at once would take theirs down before they could.
void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  for (TControl* C : FControls)
    if (auto* W = dynamic_cast<TWinControl*>(C)) W->DestroyHandle();
  DestroyWnd();
}

// Sent as a message so that derived controls can save and restore state around it. Without a
// window there is nothing to do: the next creation reads the fields anyway.
void TWinControl::RecreateWnd() {
  if (FHandle) Perform(CM_RECREATEWND);
}

void TWinControl::CMRecreateWnd(TMessage&) {
  if (!FHandle) return;
  // Asked before the window goes, since the focus is lost with it.
  bool WasFocused = Focused();
  FControlState << csRecreating;
  DestroyHandle();
  // The flag covers the destruction alone, and handlers that run during the creation below no
  // longer see it.
  FControlState >> csRecreating;
  HandleNeeded();
  if (WasFocused && CanFocus()) ::SetFocus(FHandle);
}

// Has no effect on a control with a parent control, whose window decides. Clearing the value
// destroys the window, as a child window cannot stay without a parent.
void TWinControl::SetParentWindow(HWND Value) {
  if (FParent || FParentWindow == Value) return;
  FParentWindow = Value;
  if (FHandle) {
    if (Value)
      ::SetParent(FHandle, Value);
    else
      DestroyHandle();
  }
}

void TWinControl::WMNCDestroy(TWMNoParams& Message) {
  // While the window still exists: the canvases of its windowless children borrow its DCs too.
  FreeDeviceContextsOf(FHandle);
  // FHandle must still be set here: DefaultHandler passes the message to the class's own procedure
  // just when there is a handle, and a system control frees its data on this message.
  inherited::Dispatch(&Message);
  if (FHandle) WindowControls().Unbind(FHandle);
  FHandle = nullptr;
  FShowing = false;
}

// ---- Showing --------------------------------------------------------------------------------

void TWinControl::UpdateShowing() {
  // A control shows when it is visible, its parent shows, and it is not being destroyed. A parent
  // that is hidden therefore hides the whole tree below it without changing any Visible property.
  bool Showing = FVisible && (!FParent || FParent->FShowing) && !GetComponentState().Contains(csDestroying);
  // Windows are created when they are first to be seen. A hidden control that has no window does
  // not get one here.
  if (Showing) HandleNeeded();
  if (!FHandle) return;
  bool Changed = Showing != FShowing;
  // Stored before the children are visited, because each of them reads FParent->FShowing in its
  // own UpdateShowing.
  FShowing = Showing;
  // A child's handler may free a sibling, or this control: each child still here is updated once.
  TDispatchScope Scope(this);
  std::vector<TControl*> List(FControls);
  // The search through the child list is made only after a removal has been counted, so the usual
  // pass stays linear in the number of children.
  Cardinal Removals = FRemovals;
  for (TControl* C : List) {
    if (FRemovals != Removals && !HasChild(C)) continue;
    if (auto* W = dynamic_cast<TWinControl*>(C)) W->UpdateShowing();
    if (Scope.Deleted()) return;
  }
  // Sent after the children have been updated, so a window that appears has its contents shown
  // already.
  if (Changed) Perform(CM_SHOWINGCHANGED);
}

// Showing does not activate the window, so making a control visible leaves the focus where it is.
void TWinControl::CMShowingChanged(TMessage&) { ShowWindow(FHandle, FShowing ? SW_SHOWNOACTIVATE : SW_HIDE); }

void TWinControl::CMVisibleChanged(TMessage& Message) {
  // During loading the properties are not complete yet. With a parent that has no window the
  // update waits too, because HandleNeeded would create the parent's window as well; CreateHandle
  // makes up for it.
  if (!GetComponentState().Contains(csLoading) && (!FParent || FParent->FHandle)) UpdateShowing();
  if (!FVisible)
    if (TCustomForm* Form = GetParentForm(this)) Form->DefocusControl(this, false);
  inherited::Dispatch(&Message);
}

void TWinControl::CMEnabledChanged(TMessage& Message) {
  // A disabled control cannot keep the focus. The form is told while the window can still give it
  // up in the normal way.
  if (!FEnabled && FParent)
    if (TCustomForm* Form = GetParentForm(this)) Form->DefocusControl(this, false);
  if (FHandle) {
    EnableWindow(FHandle, FEnabled);
    // The windows inside are drawn enabled or disabled with it (IsEnabledWithParents), frames too;
    // a hidden one is drawn whole once shown.
    if (WindowStyleVisible(NativeUInt(FHandle)))
      RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  inherited::Dispatch(&Message);
}

void TWinControl::CMShowHintChanged(TMessage& Message) {
  NotifyControls(CM_PARENTSHOWHINTCHANGED);
  inherited::Dispatch(&Message);
}

void TWinControl::CMBiDiModeChanged(TMessage& Message) {
  NotifyControls(CM_PARENTBIDIMODECHANGED);
  inherited::Dispatch(&Message);
}

// ---- Children ---------------------------------------------------------------------------------

void TWinControl::InsertControl(TControl* AControl) {
  // Announced before the child is in the list. CM_CONTROLCHANGE follows once it is in, and
  // RemoveControl sends the two in the opposite order.
  Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 1);
  FControls.push_back(AControl);
  AControl->FParent = this;
  if (auto* W = dynamic_cast<TWinControl*>(AControl)) {
    FTabList.push_back(W);
    // A control that already has a window keeps it and changes its parent.
    if (W->FHandle && FHandle) ::SetParent(W->FHandle, FHandle);
    if (FHandle) W->UpdateShowing();
  }
  // The stored anchor distances were measured in the former parent. If they cannot be taken now,
  // AlignControls records them at its first pass.
  AControl->FAnchorRulesValid = false;
  if (FHandle && !GetComponentState().Contains(csLoading)) AControl->UpdateAnchorRules();
  AControl->Perform(CM_PARENTSHOWHINTCHANGED);
  Perform(CM_CONTROLCHANGE, WPARAM(AControl), 1);
  AControl->RequestAlign();
  AControl->Invalidate();
}

// Takes the child out without freeing it. Focus, mouse and capture are released and the area is
// invalidated while FParent still points here, since those steps need the parent. A control that
// is not a child is ignored.
void TWinControl::RemoveControl(TControl* AControl) {
  auto It = std::find(FControls.begin(), FControls.end(), AControl);
  if (It == FControls.end()) return;
  Perform(CM_CONTROLCHANGE, WPARAM(AControl), 0);
  if (TCustomForm* Form = GetParentForm(this)) Form->DefocusControl(AControl, true);
  if (GetMouseControl() == AControl) SetMouseControl(nullptr);
  if (CaptureControl == AControl) SetCaptureControl(nullptr);
  AControl->Invalidate();
  // Searched again, because the notifications and the change of focus above may have altered the
  // list and left the first iterator stale.
  FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
  // Tells a running Broadcast or UpdateShowing that its copy of the list may hold a control that
  // has gone.
  ++FRemovals;
  if (auto* W = dynamic_cast<TWinControl*>(AControl)) {
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), W), FTabList.end());
    // When the parent is being destroyed the whole tree of windows goes with it, so children are
    // not taken down one by one.
    if (W->FHandle && !GetComponentState().Contains(csDestroying)) W->DestroyHandle();
  }
  AControl->FParent = nullptr;
  Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 0);
  Realign();
}

// A control contains itself. The walk goes up the parents and ends in null, and so in false, when
// this control is not among them.
bool TWinControl::ContainsControl(TControl* Control) const {
  while (Control && Control != this) Control = Control->GetParent();
  return Control == this;
}

// Finds the front child at a point in this control's client coordinates, or null. The list is
// walked from its end, where the topmost children are. A child that is skipped for being hidden,
// disabled or windowed lets the one behind it be found.
TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls, bool AllLevels) {
  for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
    TControl* C = *It;
    bool IsWin = dynamic_cast<TWinControl*>(C) != nullptr;
    if (IsWin && !AllowWinControls) continue;
    if (!C->GetVisible() || (!AllowDisabled && !C->GetEnabled())) continue;
    TPoint P(Pos.X - C->GetLeft(), Pos.Y - C->GetTop());
    if (!Rect(0, 0, C->GetWidth(), C->GetHeight()).Contains(P)) continue;
    // A child may answer 0 to let the point through, for instance where it is transparent.
    if (C->Perform(CM_HITTEST, 0, PointToLParam(P)) == 0) continue;
    // If nothing inside matches, the container itself is the answer.
    if (AllLevels && IsWin)
      if (TControl* Inner = static_cast<TWinControl*>(C)->ControlAtPos(P, AllowDisabled, true, true)) return Inner;
    return C;
  }
  return nullptr;
}

// Looks among the direct children alone, and skips windowless ones even when the name matches.
TWinControl* TWinControl::FindChildControl(const String& ControlName) const {
  for (TControl* C : FControls)
    if (auto* W = dynamic_cast<TWinControl*>(C); W && SameIdent(W->GetName(), ControlName)) return W;
  return nullptr;
}

// Sends one message to the children in list order until one answers with a nonzero result. The
// same message object goes to each, so what one child changes in it is seen by the next.
void TWinControl::Broadcast(TMessage& Message) {
  // A child's handler may free a sibling, or this control: each child still here hears it once.
  TDispatchScope Scope(this);
  std::vector<TControl*> List(FControls);
  Cardinal Removals = FRemovals;
  for (TControl* C : List) {
    if (FRemovals != Removals && !HasChild(C)) continue;
    C->GetWindowProc()(Message);
    if (Scope.Deleted() || Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(Cardinal Msg) {
  TMessage M;
  M.Msg = Msg;
  Broadcast(M);
}

// ---- Bounds and alignment --------------------------------------------------------------------

TRect TWinControl::GetClientRect() {
  // Asking for the handle here would raise, since CreateWnd refuses a child window without a
  // parent. The full size stands in for the client area.
  if (!FHandle && !FParent && !FParentWindow && !dynamic_cast<TCustomForm*>(this))
    return Rect(0, 0, FWidth, FHeight);
  RECT R;
  ::GetClientRect(GetHandle(), &R);
  return Rect(R.left, R.top, R.right, R.bottom);
}

TPoint TWinControl::GetClientOrigin() {
  POINT P{0, 0};
  ::ClientToScreen(GetHandle(), &P);
  return {P.x, P.y};
}

// Moves or resizes the control. Constraints are applied first; if CanResize then refuses, the old
// size stays but the move is still carried out. Unchanged bounds return early, which ends any
// chain of layout calls.
void TWinControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  ApplyConstraints(AWidth, AHeight);
  if ((AWidth != FWidth || AHeight != FHeight) && !CanResize(AWidth, AHeight)) {
    AWidth = FWidth;
    AHeight = FHeight;
  }
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  bool Resized = AWidth != FWidth || AHeight != FHeight;
  // A minimised window reports the place of its icon, so the new bounds are just stored in the
  // fields, as they are when there is no window.
  if (FHandle && !IsIconic(FHandle)) {
    // Stored before SetWindowPos, because the messages it sends lead to UpdateBounds. Finding the
    // fields already equal, that method does not realign or report the resize a second time.
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // Reads back what the window accepted, which may differ from what was asked for.
    UpdateBounds();
    if (Resized) {
      Realign();
      Resize();
    }
  } else {
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (Resized) Resize();
  }
  // A move made by the layout must not record new anchor distances or ask the parent to align
  // again: the first would spoil the rules the move came from, the second would repeat the pass.
  if (!FLayoutMove) {
    UpdateAnchorRules();
    RequestAlign();
  }
}

// Copies the window's real position into the fields, and realigns and reports a resize if the size
// differs. It follows moves the system made as well as those from SetBounds.
void TWinControl::UpdateBounds() {
  if (!FHandle || IsIconic(FHandle)) return;
  RECT R;
  GetWindowRect(FHandle, &R);
  if (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) {
    HWND ParentWnd = ::GetParent(FHandle);
    // The window rectangle is in screen coordinates, while a child's bounds are relative to its
    // parent. With the parent's client area at (100, 200), a window at (130, 260) is placed at
    // (30, 60). The rectangle is mapped as two points.
    if (ParentWnd) MapWindowPoints(HWND_DESKTOP, ParentWnd, reinterpret_cast<POINT*>(&R), 2);
  }
  WindowRectToBounds(R);
  Integer W = R.right - R.left, H = R.bottom - R.top;
  bool Resized = W != FWidth || H != FHeight;
  FLeft = R.left;
  FTop = R.top;
  FWidth = W;
  FHeight = H;
  if (Resized) {
    Realign();
    Resize();
  }
}

void TWinControl::WMWindowPosChanged(TWMWindowPosChanged& Message) {
  inherited::Dispatch(&Message);
  UpdateBounds();
}

void TWinControl::WMSize(TWMSize& Message) {
  inherited::Dispatch(&Message);
  UpdateBounds();
}

// With neither a window nor a parent the frame's size is unknown, so the wanted client size is
// kept as pending.
void TWinControl::SetClientSize(const TSize& Value) {
  if (!FHandle && !FParent) {
    FPendingClientSize = Value;
    return;
  }
  inherited::SetClientSize(Value);
}

// Shrinks the area the aligned children share. A 200 by 100 client area with padding 8 on each
// side leaves 184 by 84. Anchored children are measured against the unshrunk area.
void TWinControl::AdjustClientRect(TRect& Rect) {
  Rect.Left += FPadding->GetLeft();
  Rect.Top += FPadding->GetTop();
  Rect.Right -= FPadding->GetRight();
  Rect.Bottom -= FPadding->GetBottom();
}

// Calls may be nested, and each needs its EnableAlign, on failure paths too. Otherwise the
// children would not be aligned again.
void TWinControl::DisableAlign() { ++FAlignLevel; }

void TWinControl::EnableAlign() {
  // Realigns at the outermost call, and just when a request came in meanwhile.
  if (--FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::FlipChildren(bool AllLevels) {
  if (FControls.empty()) return;
  // Aligned children are placed once, after every one has been mirrored.
  DisableAlign();
  try {
    DoFlipChildren();
    if (AllLevels)
      for (TControl* C : FControls)
        if (auto* W = dynamic_cast<TWinControl*>(C)) W->FlipChildren(true);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TWinControl::DoFlipChildren() {
  const Integer Width = GetClientWidth();
  for (TControl* C : FControls) {
    TAnchors A = C->GetAnchors();
    // With both sides or neither anchored the anchors are already symmetrical, so they are swapped
    // when exactly one is set.
    if (A.Contains(akLeft) != A.Contains(akRight)) {
      if (A.Contains(akLeft))
        A.Exclude(akLeft).Include(akRight);
      else
        A.Exclude(akRight).Include(akLeft);
    }
    if (C->GetAlign() == alLeft)
      C->SetAlign(alRight);
    else if (C->GetAlign() == alRight)
      C->SetAlign(alLeft);
    // Written after the alignment so that the mirrored anchors stand, whatever setting the
    // alignment did to them.
    C->SetAnchors(A);
    // The distance to the right edge becomes the distance to the left one. In a width of 300, a
    // child at 10 with width 80 moves to 210, which leaves 10 on the right.
    C->SetLeft(Width - C->GetLeft() - C->GetWidth());
  }
}

// Runs one layout pass, or notes that one is needed while alignment is disabled or the control is
// loading. AControl is the child that asked for it, or null. Without a window nothing is noted, as
// CreateHandle aligns anyway.
void TWinControl::AlignControl(TControl* AControl) {
  if (!FHandle || GetComponentState().Contains(csDestroying)) return;
  if (FAlignLevel != 0 || GetComponentState().Contains(csLoading)) {
    FControlState << csAlignmentNeeded;
    return;
  }
  DisableAlign();
  try {
    TRect R = GetClientRect();
    AdjustClientRect(R);
    AlignControls(AControl, R);
  } catch (...) {
    FControlState >> csAlignmentNeeded;
    --FAlignLevel;
    throw;
  }
  // Requests made during the pass set this flag, since the level is not 0. They are dropped here
  // because the pass has placed the children already, and calling EnableAlign instead would start
  // over.
  FControlState >> csAlignmentNeeded;
  --FAlignLevel;
}

// Works in two steps: anchored children follow the size of the client area, then aligned ones
// divide Rect between them. Rect shrinks as each side is taken, and on return holds what is left.
void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  FControlState << csAligning;
  TRect Client = GetClientRect();
  // Anchored controls follow the parent's client size from the size their rules were set at.
  for (TControl* C : FControls) {
    if (C->FAlign != alNone) continue;
    // The first pass after the rules were dropped records the present bounds and parent size as
    // the starting point, and leaves the child where it is.
    if (!C->FAnchorRulesValid) {
      C->FAnchorOrigin = C->GetBoundsRect();
      C->FOriginalParentSize = {Client.Width(), Client.Height()};
      C->FAnchorRulesValid = true;
      continue;
    }
    // Fixed to the top left corner, the child does not depend on the parent's size.
    if (C->FAnchors == TAnchors{akLeft, akTop}) continue;
    const TRect& O = C->FAnchorOrigin;
    // Measured from the recorded size rather than the last one, so that rounding does not add up
    // over many resizes and a parent restored to its size puts the children back.
    Integer DX = Client.Width() - C->FOriginalParentSize.cx, DY = Client.Height() - C->FOriginalParentSize.cy;
    Integer L = O.Left, T = O.Top, W = O.Width(), H = O.Height();
    if (C->FAnchors.Contains(akRight)) {
      // For a child at 10 with width 100 and a parent grown from 300 to 350, DX is 50: anchored
      // right it moves to 60, anchored to both sides it stays and widens to 150.
      if (C->FAnchors.Contains(akLeft)) W += DX; else L += DX;
    } else if (!C->FAnchors.Contains(akLeft) && C->FOriginalParentSize.cx > 0) {
      // With neither side anchored the centre keeps its proportion. A child at 10 with width 100
      // has its centre at 60 of 300; at 600 the centre is 120 and the child starts at 70. The test
      // for a positive size avoids a division by zero.
      L = MulDiv(O.Left + O.Width() / 2, Client.Width(), C->FOriginalParentSize.cx) - W / 2;
    }
    if (C->FAnchors.Contains(akBottom)) {
      if (C->FAnchors.Contains(akTop)) H += DY; else T += DY;
    } else if (!C->FAnchors.Contains(akTop) && C->FOriginalParentSize.cy > 0) {
      T = MulDiv(O.Top + O.Height() / 2, Client.Height(), C->FOriginalParentSize.cy) - H / 2;
    }
    C->SetBoundsByLayout(L, T, std::max(0, W), std::max(0, H));
  }
  // Aligned controls take their side of what is left, in order of their position on that side.
  auto Position = [](TControl* C, TAlign A) {
    switch (A) {
      case alTop: return C->FTop;
      // Negated so that the largest edge sorts first: bottom edges 300 and 250 become -300 and
      // -250, and the child at 300 takes the outermost place.
      case alBottom: return -(C->FTop + C->FHeight);
      case alLeft: return C->FLeft;
      case alRight: return -(C->FLeft + C->FWidth);
      default: return 0;
    }
  };
  // The order decides who owns the corners. Top and bottom take the full width, left and right
  // share the height between them, and the client children get the rest.
  for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> List;
    for (TControl* C : FControls)
      if (C->FAlign == A && C->FVisible) List.push_back(C);
    std::stable_sort(List.begin(), List.end(), [&](TControl* X, TControl* Y) {
      Integer PX = Position(X, A), PY = Position(Y, A);
      // At equal positions the control that asked for the pass goes ahead of the others. For the
      // rest the stable sort keeps the order of the child list.
      if (PX == PY) return X == AControl && Y != AControl;
      return PX < PY;
    });
    for (TControl* C : List) {
      Integer ML = 0, MT = 0, MR = 0, MB = 0;
      if (C->FAlignWithMargins) {
        ML = C->FMargins->GetLeft();
        MT = C->FMargins->GetTop();
        MR = C->FMargins->GetRight();
        MB = C->FMargins->GetBottom();
      }
      Integer W = C->FWidth, H = C->FHeight;
      Integer L = 0, T = 0;
      switch (A) {
        case alTop:
          // In a 200 by 100 area with margins of 3, a top child of height 20 gets left 3, top 3
          // and width 194, and the next one starts at 3 + 20 + 3 = 26.
          L = Rect.Left + ML; T = Rect.Top + MT; W = Rect.Width() - ML - MR;
          break;
        case alBottom:
          L = Rect.Left + ML; T = Rect.Bottom - MB - H; W = Rect.Width() - ML - MR;
          break;
        case alLeft:
          L = Rect.Left + ML; T = Rect.Top + MT; H = Rect.Height() - MT - MB;
          break;
        case alRight:
          L = Rect.Right - MR - W; T = Rect.Top + MT; H = Rect.Height() - MT - MB;
          break;
        default:
          L = Rect.Left + ML; T = Rect.Top + MT; W = Rect.Width() - ML - MR; H = Rect.Height() - MT - MB;
          break;
      }
      C->SetBoundsByLayout(L, T, std::max(0, W), std::max(0, H));
      // Uses the bounds the child really has now, since constraints may have refused the size
      // offered. Client children take nothing away, so several of them cover the same area.
      switch (A) {
        case alTop: Rect.Top = C->FTop + C->FHeight + MB; break;
        case alBottom: Rect.Bottom = C->FTop - MT; break;
        case alLeft: Rect.Left = C->FLeft + C->FWidth + MR; break;
        case alRight: Rect.Right = C->FLeft - ML; break;
        default: break;
      }
    }
  }
  FControlState >> csAligning;
}

void TWinControl::SetZOrder(bool TopMost) {
  inherited::SetZOrder(TopMost);
  if (FHandle) SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Alignment waits until every child and the control itself have been scaled. A pass in between
// would mix old and new sizes.
void TWinControl::ChangeScale(Integer M, Integer D, bool IsDpiChange) {
  DisableAlign();
  try {
    for (TControl* C : FControls) C->ChangeScale(M, D, IsDpiChange);
    inherited::ChangeScale(M, D, IsDpiChange);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TWinControl::Loaded() {
  inherited::Loaded();
  // While csLoading was set AlignControl just noted the requests, so the layout is made here.
  if (FHandle) Realign();
}

// ---- Focus and tab order ----------------------------------------------------------------------

// The chain up to the form only: a form that is not shown yet (OnCreate) may still be given its
// active control, which takes the focus when the form shows.
bool TWinControl::CanFocus() {
  TCustomForm* Form = GetParentForm(this);
  if (!Form) return false;
  // The walk reaches the form because the form was found through the same parents. Asked about the
  // form itself it makes no turn, and the answer is true.
  for (TControl* C = this; C != Form; C = C->GetParent())
    if (!C->GetVisible() || !C->GetEnabled()) return false;
  return true;
}

bool TWinControl::Focused() { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  if (TCustomForm* Form = GetParentForm(this))
    Form->FocusControl(this);
  else if (FParentWindow)
    ::SetFocus(GetHandle());
  else
    ValidParentForm(this);
}

Integer TWinControl::GetTabOrder() const {
  if (!FParent) return -1;
  auto& L = FParent->FTabList;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : Integer(It - L.begin());
}

// Takes the control out and puts it back at the given place, counted without it. In A, B, C,
// moving A to 2 gives B, C, A. A negative or too large value means the end. A control without a
// parent is left alone.
void TWinControl::SetTabOrder(Integer Value) {
  if (!FParent) return;
  auto& L = FParent->FTabList;
  auto It = std::find(L.begin(), L.end(), this);
  if (It == L.end()) return;
  L.erase(It);
  if (Value < 0 || Value > Integer(L.size())) Value = Integer(L.size());
  L.insert(L.begin() + Value, this);
  Perform(CM_TABSTOPCHANGED);
}

void TWinControl::SetTabStop(bool Value) {
  if (FTabStop == Value) return;
  FTabStop = Value;
  // The window carries the tab stop as a style bit too, which CreateParams sets for new windows
  // and which is kept in step here.
  if (FHandle) {
    LONG Style = GetWindowLongW(FHandle, GWL_STYLE);
    SetWindowLongW(FHandle, GWL_STYLE, Value ? (Style | WS_TABSTOP) : (Style & ~WS_TABSTOP));
  }
  Perform(CM_TABSTOPCHANGED);
}

// Lists each control directly before the controls inside it, at all depths, which is the order the
// Tab key follows.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* W : FTabList) {
    List.push_back(W);
    W->GetTabOrderList(List);
  }
}

// Walks the flattened tab order in a circle and returns the first control that can take the focus
// and passes the tests asked for. It returns null when none does, and does not return CurControl
// itself.
TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent) {
  std::vector<TWinControl*> List;
  GetTabOrderList(List);
  if (List.empty()) return nullptr;
  Integer Count = Integer(List.size());
  auto It = std::find(List.begin(), List.end(), CurControl);
  // For a control that is not in the list, the start is chosen so that the first step lands on the
  // first entry going forward, or on the last going back.
  Integer Start = It == List.end() ? (GoForward ? Count - 1 : 0) : Integer(It - List.begin());
  Integer I = Start;
  do {
    // Count is added before the remainder because the remainder of a negative number is negative
    // in C++. From 0 in a list of 5, going back gives 4.
    I = GoForward ? (I + 1) % Count : (I - 1 + Count) % Count;
    TWinControl* C = List[I];
    if (C == CurControl) break;
    if (C->CanFocus() && (!CheckTabStop || C->FTabStop) && (!CheckParent || C->FParent == this)) return C;
  } while (I != Start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // When tab stops count, the whole tree is searched. When they do not, as with arrow keys, the
  // search keeps to the direct children.
  if (TWinControl* Next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) Next->SetFocus();
}

void TWinControl::WMSetFocus(TWMSetFocus& Message) { inherited::Dispatch(&Message); }

void TWinControl::WMKillFocus(TWMKillFocus& Message) { inherited::Dispatch(&Message); }

void TWinControl::CMEnter(TCMEnter& Message) {
  DoEnter();
  inherited::Dispatch(&Message);
}

void TWinControl::CMExit(TCMExit& Message) {
  DoExit();
  inherited::Dispatch(&Message);
}

void TWinControl::DoEnter() { DoEvent(FOnEnter, this); }
void TWinControl::DoExit() { DoEvent(FOnExit, this); }

void TWinControl::CMFocusChanged(TCMFocusChanged& Message) { Broadcast(reinterpret_cast<TMessage&>(Message)); }

// ---- Keyboard -----------------------------------------------------------------------------------

bool TWinControl::DoKeyDown(TWMKey& Message) {
  TCustomForm* Form = GetParentForm(this);
  // The form's handler may free this control: then the key counts as consumed.
  TDispatchScope Scope(this);
  // With key preview on, the form sees the key before the focused control, and true from it ends
  // the matter. The test against this keeps the form from calling itself.
  if (Form && Form != this && Form->GetKeyPreview() && static_cast<TWinControl*>(Form)->DoKeyDown(Message)) return true;
  if (Scope.Deleted()) return true;
  if (!FControlStyle.Contains(csNoStdEvents)) {
    TShiftState Shift = KeyDataToShiftState(Message.KeyData);
    Word Key = Message.CharCode;
    // The handler gets the key by reference. Setting it to 0 consumes it, and another value
    // replaces the key for the handling that follows.
    KeyDown(Key, Shift);
    Message.CharCode = Key;
    if (Key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(TWMKey& Message) {
  TCustomForm* Form = GetParentForm(this);
  // The form's handler may free this control: then the key counts as consumed.
  TDispatchScope Scope(this);
  if (Form && Form != this && Form->GetKeyPreview() && static_cast<TWinControl*>(Form)->DoKeyUp(Message)) return true;
  if (Scope.Deleted()) return true;
  if (!FControlStyle.Contains(csNoStdEvents)) {
    Word Key = Message.CharCode;
    KeyUp(Key, KeyDataToShiftState(Message.KeyData));
    Message.CharCode = Key;
    if (Key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(TWMKey& Message) {
  TCustomForm* Form = GetParentForm(this);
  // The form's handler may free this control: then the key counts as consumed.
  TDispatchScope Scope(this);
  if (Form && Form != this && Form->GetKeyPreview() && static_cast<TWinControl*>(Form)->DoKeyPress(Message)) return true;
  if (Scope.Deleted()) return true;
  if (!FControlStyle.Contains(csNoStdEvents)) {
    // Works as DoKeyDown does, but on the character already translated. A handler that changes it
    // makes the control receive the changed one.
    Char Ch = Char(Message.CharCode);
    KeyPress(Ch);
    Message.CharCode = Word(Ch);
    if (Ch == 0) return true;
  }
  return false;
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  if (FOnKeyDown) FOnKeyDown(this, Key, Shift);
}
void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (FOnKeyUp) FOnKeyUp(this, Key, Shift);
}
void TWinControl::KeyPress(Char& Key) {
  if (FOnKeyPress) FOnKeyPress(this, Key);
}

// The key events run before the default handling, which is skipped when they consumed the key or
// freed the control. The scope is opened here as well because a handler may return false after
// freeing it. The other key handlers follow the same pattern.
void TWinControl::WMKeyDown(TWMKeyDown& Message) {
  TDispatchScope Scope(this);
  if (!DoKeyDown(Message) && !Scope.Deleted()) inherited::Dispatch(&Message);
}
void TWinControl::WMSysKeyDown(TWMSysKeyDown& Message) {
  TDispatchScope Scope(this);
  if (!DoKeyDown(Message) && !Scope.Deleted()) inherited::Dispatch(&Message);
}
void TWinControl::WMKeyUp(TWMKeyUp& Message) {
  TDispatchScope Scope(this);
  if (DoKeyUp(Message) || Scope.Deleted()) return;
  // The context-menu key opens the control's menu at the control, as Shift+F10 does.
  if (Message.CharCode == VK_APPS && FHandle) {
    // A position of (-1, -1) is the system's sign that the menu was asked for by keyboard, so it
    // is not taken for a place on the screen.
    Perform(WM_CONTEXTMENU, WPARAM(FHandle), MAKELPARAM(-1, -1));
    return;
  }
  inherited::Dispatch(&Message);
}
void TWinControl::WMSysKeyUp(TWMSysKeyUp& Message) {
  TDispatchScope Scope(this);
  if (!DoKeyUp(Message) && !Scope.Deleted()) inherited::Dispatch(&Message);
}
void TWinControl::WMChar(TWMChar& Message) {
  TDispatchScope Scope(this);
  if (!DoKeyPress(Message) && !Scope.Deleted()) inherited::Dispatch(&Message);
}

// Looks for the shortcut in the popup menus from this control up through its parents, then in the
// form. The innermost menu wins. Nothing matches while designing, so that shortcuts do not run in
// the designer.
bool TWinControl::IsMenuKey(TWMKey& Message) {
  if (GetComponentState().Contains(csDesigning)) return false;
  TShiftState Shift = KeyDataToShiftState(Message.KeyData);
  for (TControl* C = this; C; C = C->GetParent())
    if (TPopupMenu* Menu = C->GetPopupMenu(); Menu && Menu->IsShortCut(Message.CharCode, Shift)) return true;
  TCustomForm* Form = GetParentForm(this);
  return Form && Form->IsShortCut(Message);
}

// Sees a key before it is dispatched as usual. A result of 1 means it was used up, 0 lets it go on
// as WM_KEYDOWN. Menu shortcuts come first, then the parents through CM_CHILDKEY, then the dialog
// keys of the form.
void TWinControl::CNKeyDown(TWMKeyDown& Message) {
  // Set at the start so that each early return reports the key as used up.
  Message.Result = 1;
  {
    TDispatchScope Scope(this);  // the item's handler may free this control
    if (IsMenuKey(Message) || Scope.Deleted()) return;
  }
  if (Perform(CM_CHILDKEY, Message.CharCode, LPARAM(this)) != 0) return;
  LRESULT Mask = 0;
  switch (Message.CharCode) {
    case VK_TAB: Mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: Mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: Mask = DLGC_WANTALLKEYS; break;
  }
  // The form gets a dialog key just when the control claims it in neither way. A control that
  // answers WM_GETDLGCODE with DLGC_WANTTAB keeps Tab for itself, and for others the form moves
  // the focus. Keys without a mask skip this step.
  if (Mask != 0 && Perform(CM_WANTSPECIALKEY, Message.CharCode, Message.KeyData) == 0 &&
      (Perform(WM_GETDLGCODE) & Mask) == 0) {
    if (TCustomForm* Form = GetParentForm(this))
      if (Form->Perform(CM_DIALOGKEY, Message.CharCode, Message.KeyData) != 0) return;
  }
  Message.Result = 0;
}

void TWinControl::CNChar(TWMChar& Message) {
  Message.Result = 0;
  // A control that takes text keeps its letters. For others, such as a button, a plain letter can
  // act as an accelerator.
  if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0)
    if (TCustomForm* Form = GetParentForm(this))
      if (Form->Perform(CM_DIALOGCHAR, Message.CharCode, Message.KeyData) != 0) Message.Result = 1;
}

// Alt+letter reaches the accelerators of the whole form, whatever the focused control wants.
void TWinControl::CNSysChar(TWMChar& Message) {
  Message.Result = 0;
  // Alt+Space belongs to the window's system menu and must reach the default handling.
  if (Message.CharCode == VK_SPACE) return;
  if (TCustomForm* Form = GetParentForm(this))
    if (Form->Perform(CM_DIALOGCHAR, Message.CharCode, Message.KeyData) != 0) Message.Result = 1;
}

void TWinControl::CMChildKey(TCMChildKey& Message) {
  // Passes the key to the parent's window procedure. Each parent that does not handle it does the
  // same, so the message climbs to the top.
  if (FParent) FParent->GetWindowProc()(reinterpret_cast<TMessage&>(Message));
}

void TWinControl::CMDialogKey(TCMDialogKey& Message) { Broadcast(reinterpret_cast<TMessage&>(Message)); }

void TWinControl::CMDialogChar(TCMDialogChar& Message) { Broadcast(reinterpret_cast<TMessage&>(Message)); }

void TWinControl::WMMouseWheel(TWMMouseWheel& Message) {
  TShiftState Shift = KeysToShiftState(Message.Keys);
  // The casts to Word cut off the sign bits, which would otherwise spill into the neighbouring
  // half. A delta of -120 becomes 0xFF88 in the high word, with the shift state in the low one.
  LRESULT R = Perform(CM_MOUSEWHEEL, WPARAM(Word(Shift.ToInt())) | (WPARAM(Word(Message.WheelDelta)) << 16),
                      MAKELPARAM(Word(Message.XPos), Word(Message.YPos)));
  if (R == 0) inherited::Dispatch(&Message);
  else Message.Result = R;
}

// Asks the control under the pointer, then its parents up to this window, how a click should
// activate it. The first answer other than maDefault decides; without one the default handling
// does.
void TWinControl::WMMouseActivate(TWMMouseActivate& Message) {
  POINT P;
  if (!GetCursorPos(&P)) {
    inherited::Dispatch(&Message);
    return;
  }
  const TPoint Cursor(P.x, P.y);
  TMouseButton Button = mbLeft;
  if (Message.MouseMsg == WM_RBUTTONDOWN) Button = mbRight;
  else if (Message.MouseMsg == WM_MBUTTONDOWN) Button = mbMiddle;
  const TShiftState Shift = KeyboardStateToShiftState();
  TControl* Control = ControlAtPos(ScreenToClient(Cursor), false);
  if (!Control) Control = this;
  for (TControl* C = Control; C; C = C == this ? nullptr : C->GetParent()) {
    const TPoint At = C->ScreenToClient(Cursor);
    const TMouseActivate Answer = C->MouseActivate(Button, Shift, At.X, At.Y, SmallInt(Message.HitTestCode));
    if (Answer == maDefault) continue;
    // Indexed by the answer. The first entry stands for maDefault, which the test above has
    // already passed over.
    static const LRESULT Results[] = {0, MA_ACTIVATE, MA_ACTIVATEANDEAT, MA_NOACTIVATE, MA_NOACTIVATEANDEAT};
    Message.Result = Results[Answer];
    return;
  }
  inherited::Dispatch(&Message);
}

void TWinControl::WMMouseLeave(TMessage& Message) {
  TControl* M = GetMouseControl();
  // Cleared when the pointer was over this control or a windowless child of it. If another window
  // has already taken over as the mouse control, it is left alone.
  if (M == this || (M && M->GetParent() == this && !dynamic_cast<TWinControl*>(M))) SetMouseControl(nullptr);
  inherited::Dispatch(&Message);
}

void TWinControl::WMSetCursor(TWMSetCursor& Message) {
  // Borders, scroll bars and inner windows have cursors of their own, so just the client area of
  // this window is handled here.
  if (Message.CursorWnd == FHandle && Message.HitTest == HTCLIENT) {
    TCursor Cursor = crDefault;
    TControl* Control = nullptr;
    if (Screen) Cursor = Screen->GetCursor();
    // A cursor set for the whole screen goes before those of the controls. Otherwise the
    // windowless child under the pointer decides, or this control when there is none.
    if (Cursor == crDefault) {
      POINT P;
      GetCursorPos(&P);
      Control = ControlAtPos(ScreenToClient(TPoint(P.x, P.y)), false);
      Cursor = Control ? Control->GetCursor() : FCursor;
    }
    if (Cursor != crDefault && Screen) {
      ::SetCursor(Screen->GetCursors(Cursor));
      // A nonzero result keeps the system from setting the class cursor over this one.
      Message.Result = 1;
      return;
    }
  }
  inherited::Dispatch(&Message);
}

// ---- Reflection -------------------------------------------------------------------------------

void TWinControl::ReflectNotification(HWND Child, TMessage& Message) {
  // System controls notify their parent window, but the code that cares sits in the child. The
  // message is sent back to it with CN_BASE added, so that the child can tell it from one of its
  // own. The test against this prevents a loop.
  if (TWinControl* C = FindControl(Child); C && C != this) {
    Message.Result = C->Perform(Message.Msg + CN_BASE, Message.WParam, Message.LParam);
    return;
  }
  inherited::Dispatch(&Message);
}

void TWinControl::WMCommand(TWMCommand& Message) { ReflectNotification(Message.Ctl, reinterpret_cast<TMessage&>(Message)); }
void TWinControl::WMNotify(TWMNotify& Message) {
  ReflectNotification(Message.NMHdr ? Message.NMHdr->hwndFrom : nullptr, reinterpret_cast<TMessage&>(Message));
}
void TWinControl::WMHScroll(TWMHScroll& Message) { ReflectNotification(Message.ScrollBar, reinterpret_cast<TMessage&>(Message)); }
void TWinControl::WMVScroll(TWMVScroll& Message) { ReflectNotification(Message.ScrollBar, reinterpret_cast<TMessage&>(Message)); }
void TWinControl::WMCtlColor(TWMCtlColor& Message) {
  // The inner windows of a system control (a combo box's edit and list) ask the control itself.
  if (FDefWndProc && FDefWndProc != DefWindowProcW && Message.ChildWnd && !FindControl(Message.ChildWnd) &&
      (::GetParent(Message.ChildWnd) == FHandle || GetWindow(Message.ChildWnd, GW_OWNER) == FHandle)) {
    Message.Result = Perform(Message.Msg + CN_BASE, WPARAM(Message.ChildDC), LPARAM(Message.ChildWnd));
    return;
  }
  ReflectNotification(Message.ChildWnd, reinterpret_cast<TMessage&>(Message));
}
void TWinControl::WMDrawItem(TWMDrawItem& Message) {
  ReflectNotification(Message.DrawItemStruct ? Message.DrawItemStruct->hwndItem : nullptr, reinterpret_cast<TMessage&>(Message));
}
void TWinControl::WMMeasureItem(TWMMeasureItem& Message) {
  // This message names the child by its identifier, not by a window handle. An identifier of 0
  // means a menu, which has no child window, and goes to the inherited handling.
  HWND Child = Message.IDCtl && FHandle ? GetDlgItem(FHandle, Integer(Message.IDCtl)) : nullptr;
  ReflectNotification(Child, reinterpret_cast<TMessage&>(Message));
}

// ---- Painting ---------------------------------------------------------------------------------

void TWinControl::Invalidate() {
  // A hidden window is painted whole once shown: invalidating it is a trip to the window server
  // (Wine's: a round trip per call) for nothing. Its style is read in the process.
  if (FHandle && WindowStyleVisible(NativeUInt(FHandle)))
    InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// Lets the class's own procedure draw into the given context by handing it WM_PAINT with the
// context in WParam. It calls DefaultHandler directly, so WMPaint does not run again.
void TWinControl::PaintWindow(HDC DC) {
  TMessage M;
  M.Msg = WM_PAINT;
  M.WParam = WPARAM(DC);
  DefaultHandler(&M);
}

// Paints the windowless children from First on, or all of them, in list order so that later ones
// cover earlier ones. Windowed children are skipped because the system paints them.
void TWinControl::PaintControls(HDC DC, TControl* First) {
  auto It = First ? std::find(FControls.begin(), FControls.end(), First) : FControls.begin();
  for (; It != FControls.end(); ++It) {
    TControl* C = *It;
    if (dynamic_cast<TWinControl*>(C) || !C->GetVisible()) continue;
    RECT R{C->GetLeft(), C->GetTop(), C->GetLeft() + C->GetWidth(), C->GetTop() + C->GetHeight()};
    // Children outside the area being painted are skipped before any state is saved.
    if (!RectVisible(DC, &R)) continue;
    Integer Saved = SaveDC(DC);
    // Each child draws as if its corner were at (0, 0), and the clip keeps it inside its bounds.
    // Restoring the context undoes both before the next one.
    MoveWindowOrg(DC, C->GetLeft(), C->GetTop());
    IntersectClipRect(DC, 0, 0, C->GetWidth(), C->GetHeight());
    C->Perform(WM_PAINT, WPARAM(DC));
    RestoreDC(DC, Saved);
  }
}

namespace {
// The bitmap kept per thread for the next buffered paint. Large ones are not kept, so that no big
// bitmap stays behind.
struct TKeptPaintBuffer {
  // A limit on area, not on the sides: 262144 pixels, so 1024 by 256 still fits.
  static constexpr Integer PixelsKept = 512 * 512;
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  Integer W = 0, H = 0;
  // Set while a paint uses the bitmap. A paint nested in it must get another one.
  bool InUse = false;
  void Free() {
    if (!DC) return;
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
    DeleteDC(DC);
    DC = nullptr;
    Bitmap = nullptr;
    W = H = 0;
  }
  ~TKeptPaintBuffer() { Free(); }
};
thread_local TKeptPaintBuffer KeptPaintBuffer;
}  // namespace

TPaintBufferStore::~TPaintBufferStore() { Release(); }

// A store that is in use is freed later, when the buffer drawn into it ends. Releasing it now
// would pull the context from under the paint.
void TPaintBufferStore::Free() {
  if (FInUse)
    FFreeAfterUse = true;
  else
    Release();
}

void TPaintBufferStore::Release() {
  if (FDC) {
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  FDC = nullptr;
  FBitmap = nullptr;
  FOld = nullptr;
  FW = FH = 0;
  FFreeAfterUse = false;
}

// Gets a bitmap from one of three places: the given store for large areas, the one kept by the
// thread for small ones, or a new one when those are missing, busy or could not be made. The
// destructor gives it back in the matching way.
TPaintBuffer::TPaintBuffer(HDC Target, int W, int H, TPaintBufferStore* Store) {
  // A side of 0 would make the system return a 1 by 1 monochrome bitmap.
  W = std::max(W, 1);
  H = std::max(H, 1);
  // Multiplied in 64 bits because the product of two large sides can exceed an Integer: 50000 by
  // 50000 is 2500000000.
  if (Store && !Store->FInUse && Int64(W) * H > TKeptPaintBuffer::PixelsKept) {
    if (Store->FW < W || Store->FH < H) {
      // Grown to hold both the old and the new area: the largest painted stays.
      const int NW = std::max(W, Store->FW), NH = std::max(H, Store->FH);
      Store->Release();
      HDC DC = CreateCompatibleDC(Target);
      // Made compatible with the target and not with the new context, which starts with a
      // monochrome bitmap and would yield one.
      HBITMAP Bitmap = DC ? CreateCompatibleBitmap(Target, NW, NH) : nullptr;
      if (Bitmap) {
        Store->FDC = DC;
        Store->FBitmap = Bitmap;
        Store->FOld = SelectObject(DC, Bitmap);
        Store->FW = NW;
        Store->FH = NH;
      } else if (DC) {
        DeleteDC(DC);
      }
    }
    // If the bitmap could not be made the store is empty, and the code goes on to a bitmap of its
    // own.
    if (Store->FDC) {
      FStore = Store;
      Store->FInUse = true;
      FDC = Store->FDC;
      FBitmap = Store->FBitmap;
      // The saved state lets the destructor undo clipping and origins, so that the next paint
      // finds the context as it was.
      FSaved = SaveDC(FDC);
      return;
    }
  }
  TKeptPaintBuffer& K = KeptPaintBuffer;
  if (!K.InUse && Int64(W) * H <= TKeptPaintBuffer::PixelsKept) {
    if (K.W < W || K.H < H) {
      // Grown to hold the larger of both sides, within what is kept.
      Integer NW = std::max(W, K.W), NH = std::max(H, K.H);
      // With 1024 by 200 kept and 200 by 1000 asked for, both together would need 1024 by 1000,
      // which is over the limit. The bitmap then gets just the size asked for.
      if (Int64(NW) * NH > TKeptPaintBuffer::PixelsKept) NW = W, NH = H;
      K.Free();
      K.DC = CreateCompatibleDC(Target);
      K.Bitmap = CreateCompatibleBitmap(Target, NW, NH);
      if (!K.DC || !K.Bitmap) {
        if (K.Bitmap) DeleteObject(K.Bitmap);
        if (K.DC) DeleteDC(K.DC);
        K.DC = nullptr;
        K.Bitmap = nullptr;
      } else {
        K.Old = SelectObject(K.DC, K.Bitmap);
        K.W = NW;
        K.H = NH;
      }
    }
    if (K.DC) {
      FKept = true;
      K.InUse = true;
      FDC = K.DC;
      FBitmap = K.Bitmap;
      FSaved = SaveDC(FDC);
      return;
    }
  }
  FDC = CreateCompatibleDC(Target);
  FBitmap = CreateCompatibleBitmap(Target, W, H);
  if (!FDC || !FBitmap) {
    if (FBitmap) DeleteObject(FBitmap);
    if (FDC) DeleteDC(FDC);
    FDC = nullptr;
    FBitmap = nullptr;
    // Without a bitmap the context stays null, which PaintHandler tests before it draws.
    return;
  }
  FOld = SelectObject(FDC, FBitmap);
}

TPaintBuffer::~TPaintBuffer() {
  if (FStore) {
    RestoreDC(FDC, FSaved);
    FStore->FInUse = false;
    // Carries out a Free that was called while the buffer was in use.
    if (FStore->FFreeAfterUse) FStore->Release();
    return;
  }
  if (FKept) {
    RestoreDC(FDC, FSaved);
    KeptPaintBuffer.InUse = false;
    return;
  }
  if (!FDC) return;
  SelectObject(FDC, FOld);
  DeleteObject(FBitmap);
  DeleteDC(FDC);
}

// Paints the control and its windowless children. A double-buffered control runs this twice: the
// outer call opens the paint and makes the bitmap, the inner one, with a context in the message,
// does the drawing.
void TWinControl::PaintHandler(TWMPaint& Message) {
  if (FDoubleBuffered && !Message.DC) {
    // Erase and paint into a bitmap, then copy it once: the window never shows the bare background.
    PAINTSTRUCT PS;
    HDC DC = BeginPaint(FHandle, &PS);
    try {
      RECT CR;
      ::GetClientRect(FHandle, &CR);
      TPaintBuffer Buffer(DC, CR.right, CR.bottom);
      if (HDC BufferDC = Buffer.GetDC()) {
        IntersectClipRect(BufferDC, PS.rcPaint.left, PS.rcPaint.top, PS.rcPaint.right, PS.rcPaint.bottom);
        // The context is passed in both parameters as the mark WMEraseBkgnd looks for. Without it
        // the buffer would keep whatever was painted in it before.
        Perform(WM_ERASEBKGND, WPARAM(BufferDC), LPARAM(BufferDC));
        TWMPaint Inner = Message;
        Inner.DC = BufferDC;
        PaintHandler(Inner);
        BitBlt(DC, PS.rcPaint.left, PS.rcPaint.top, PS.rcPaint.right - PS.rcPaint.left,
               PS.rcPaint.bottom - PS.rcPaint.top, BufferDC, PS.rcPaint.left, PS.rcPaint.top, SRCCOPY);
      }
    } catch (...) {
      // EndPaint has to match BeginPaint on the failure path too. The buffer has been given back
      // by then, as its scope ended with the try block.
      EndPaint(FHandle, &PS);
      throw;
    }
    EndPaint(FHandle, &PS);
    return;
  }
  PAINTSTRUCT PS;
  HDC DC = Message.DC;
  if (!DC) DC = BeginPaint(FHandle, &PS);
  try {
    // Saved so that the areas cut out for opaque children are back in the clip when PaintControls
    // draws them.
    Integer Saved = SaveDC(DC);
    // Windowless children are painted after the window, so clip them out of its own paint.
    for (TControl* C : FControls)
      if (!dynamic_cast<TWinControl*>(C) && C->GetVisible() && C->GetControlStyle().Contains(csOpaque))
        ExcludeClipRect(DC, C->GetLeft(), C->GetTop(), C->GetLeft() + C->GetWidth(), C->GetTop() + C->GetHeight());
    PaintWindow(DC);
    RestoreDC(DC, Saved);
    PaintControls(DC, nullptr);
  } catch (...) {
    if (!Message.DC) EndPaint(FHandle, &PS);
    throw;
  }
  if (!Message.DC) EndPaint(FHandle, &PS);
}

void TWinControl::WMPaint(TWMPaint& Message) {
  // A window with windowless children (a form, a group box holding labels) paints them after
  // itself; one without paints as its class does.
  bool HasGraphicChildren = std::any_of(FControls.begin(), FControls.end(), [](TControl* C) {
    return !dynamic_cast<TWinControl*>(C) && C->GetVisible();
  });
  if (HasGraphicChildren || FControlState.Contains(csCustomPaint))
    PaintHandler(Message);
  else
    inherited::Dispatch(&Message);
}

void TWinControl::PaintTo(HDC DC, Integer X, Integer Y) {
  // The control paints as it does on screen, given the DC: every control answers WM_PAINT with a
  // DC, where few answer WM_PRINTCLIENT. Data-aware controls see csPaintCopy and show the field.
  struct TRestore {
    TWinControl* Control;
    HDC DC;
    Integer Saved;
    // Runs on an exception too, so that neither the caller's context nor the csPaintCopy flag is
    // left changed.
    ~TRestore() {
      RestoreDC(DC, Saved);
      Control->SetControlState(Control->GetControlState() >> csPaintCopy);
    }
  } Restore{this, DC, SaveDC(DC)};
  FControlState << csPaintCopy;
  MoveWindowOrg(DC, X, Y);
  IntersectClipRect(DC, 0, 0, FWidth, FHeight);
  const HWND Window = GetHandle();
  UINT Edge = 0, Flags = 0;
  // WM_PAINT covers just the client area, so the border is drawn by hand. BF_ADJUST shrinks the
  // rectangle to its inside, where the origin is then moved for the contents.
  if (GetWindowLongW(Window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) {
    Edge = EDGE_SUNKEN;
    Flags = BF_RECT | BF_ADJUST;
  } else if (GetWindowLongW(Window, GWL_STYLE) & WS_BORDER) {
    Edge = BDR_OUTER;
    Flags = BF_RECT | BF_ADJUST | BF_MONO;
  }
  if (Flags) {
    RECT R{0, 0, FWidth, FHeight};
    DrawEdge(DC, &R, Edge, Flags);
    MoveWindowOrg(DC, R.left, R.top);
    IntersectClipRect(DC, 0, 0, R.right - R.left, R.bottom - R.top);
  }
  Perform(WM_ERASEBKGND, WPARAM(DC), 0);
  Perform(WM_PAINT, WPARAM(DC), 0);
  // Children's positions are relative to the client area, which is where the origin lies by now.
  // Each one saves and restores the context around its own painting.
  for (TControl* C : FControls)
    if (auto* W = dynamic_cast<TWinControl*>(C); W && W->GetVisible()) W->PaintTo(DC, W->GetLeft(), W->GetTop());
}

// Creates the window if needed. The handle is returned beside the context because ReleaseDC asks
// for both.
HDC TWinControl::GetDeviceContext(HWND& WindowHandle) {
  WindowHandle = GetHandle();
  HDC DC = GetDC(WindowHandle);
  if (!DC) throw EOutOfResources(L"Out of system resources");
  return DC;
}

void TWinControl::CMFontChanged(TMessage& Message) {
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, WPARAM(FFont->GetHandle()), 0);
  NotifyControls(CM_PARENTFONTCHANGED);
  inherited::Dispatch(&Message);
}

void TWinControl::CMColorChanged(TMessage& Message) {
  // The brush answers both erasing and the colour questions of system controls, so it must change
  // before anything repaints.
  FBrush->SetColor(FColor);
  NotifyControls(CM_PARENTCOLORCHANGED);
  inherited::Dispatch(&Message);
}

void TWinControl::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  // Double-buffered: only the erase into the paint buffer (marked by LParam == WParam) fills.
  bool BufferErase = reinterpret_cast<TMessage&>(Message).LParam == LPARAM(Message.DC);
  // A result of 1 says the background is done, so the system does not erase. Opaque controls cover
  // their whole area themselves.
  if (FControlStyle.Contains(csOpaque) || !Message.DC || (FDoubleBuffered && !BufferErase)) {
    Message.Result = 1;
    return;
  }
  RECT R;
  if (FHandle) ::GetClientRect(FHandle, &R);
  else R = RECT{0, 0, FWidth, FHeight};
  FillRect(Message.DC, &R, FBrush->GetHandle());
  Message.Result = 1;
}

void TWinControl::SetCtl3D(bool Value) {
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  // A value set directly ends following the parent. It is cleared before the messages go out, so
  // that handlers see the final state.
  FParentCtl3D = false;
  Perform(CM_CTL3DCHANGED);
  NotifyControls(CM_PARENTCTL3DCHANGED);
}

// ---- The bevel frame --------------------------------------------------------------------------

Integer TWinControl::BevelEdgeSize() const {
  if (FBevelKind == bkNone) return 0;
  // The frame's thickness on one side. With width 2 and both cuts present it is 4, with one cut 2.
  // A cut that is a space still takes up its width.
  return (FBevelInner != bvNone ? FBevelWidth : 0) + (FBevelOuter != bvNone ? FBevelWidth : 0);
}

void TWinControl::SetBevelEdges(TBevelEdges Value) {
  if (FBevelEdges == Value) return;
  FBevelEdges = Value;
  BevelChanged();
}

void TWinControl::SetBevelInner(TBevelCut Value) {
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  BevelChanged();
}

void TWinControl::SetBevelOuter(TBevelCut Value) {
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  BevelChanged();
}

void TWinControl::SetBevelKind(TBevelKind Value) {
  if (FBevelKind == Value) return;
  FBevelKind = Value;
  BevelChanged();
}

void TWinControl::SetBevelWidth(Integer Value) {
  Value = std::max(Value, 1);
  if (FBevelWidth == Value) return;
  FBevelWidth = Value;
  BevelChanged();
}

// The frame is part of the non-client area, so SWP_FRAMECHANGED makes the system send
// WM_NCCALCSIZE again and work out a new client area. The children are then aligned to it.
void TWinControl::BevelChanged() {
  if (HandleAllocated())
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Realign();
  Invalidate();
}

void TWinControl::WMNCCalcSize(TWMNCCalcSize& Message) {
  // The default handling takes borders and scroll bars first, and the bevel comes off what
  // remains. From 10 to 110 with a bevel of 4 on both sides, the client area runs from 14 to 106.
  inherited::Dispatch(&Message);
  const Integer E = BevelEdgeSize();
  // Without NCCALCSIZE_PARAMS the message carries a bare rectangle, the same first member.
  if (E == 0 || !Message.CalcSize_Params) return;
  RECT& R = Message.CalcSize_Params->rgrc[0];
  if (FBevelEdges.Contains(beLeft)) R.left += E;
  if (FBevelEdges.Contains(beTop)) R.top += E;
  if (FBevelEdges.Contains(beRight)) R.right -= E;
  if (FBevelEdges.Contains(beBottom)) R.bottom -= E;
  // A window too small for its frame keeps an empty client area, never a negative one.
  if (R.right < R.left) R.right = R.left;
  if (R.bottom < R.top) R.bottom = R.top;
}

void TWinControl::WMNCPaint(TWMNCPaint& Message) {
  // The default frame is drawn first and the bevel after it, since their areas touch.
  inherited::Dispatch(&Message);
  if (BevelEdgeSize() == 0 || !FHandle) return;
  HDC DC = GetWindowDC(FHandle);
  if (!DC) return;
  PaintBevelFrame(DC);
  ReleaseDC(FHandle, DC);
}

void TWinControl::PaintBevelFrame(HDC DC) {
  // The frame lies right around the client area, inside whatever the default frame took.
  RECT Window, Client;
  ::GetWindowRect(FHandle, &Window);
  ::GetClientRect(FHandle, &Client);
  POINT Origin{0, 0};
  ::ClientToScreen(FHandle, &Origin);
  // Window contexts count from the window's corner, so the client area is converted to that. With
  // the window at 100 and its client area at 106 on the screen, the left edge is 6, and a bevel of
  // 4 starts at 2.
  RECT R{Origin.x - Window.left, Origin.y - Window.top, 0, 0};
  R.right = R.left + Client.right;
  R.bottom = R.top + Client.bottom;
  const Integer E = BevelEdgeSize();
  if (FBevelEdges.Contains(beLeft)) R.left -= E;
  if (FBevelEdges.Contains(beTop)) R.top -= E;
  if (FBevelEdges.Contains(beRight)) R.right += E;
  if (FBevelEdges.Contains(beBottom)) R.bottom += E;
  const UINT Edges = (FBevelEdges.Contains(beLeft) ? BF_LEFT : 0) | (FBevelEdges.Contains(beTop) ? BF_TOP : 0) |
                     (FBevelEdges.Contains(beRight) ? BF_RIGHT : 0) |
                     (FBevelEdges.Contains(beBottom) ? BF_BOTTOM : 0);
  static const UINT KindFlags[] = {0, 0, BF_SOFT, BF_FLAT};
  // BF_ADJUST makes DrawEdge shrink R by the ring just drawn, so the next ring falls inside it.
  const UINT Flags = Edges | BF_ADJUST | KindFlags[FBevelKind] | (FCtl3D ? 0 : BF_MONO);
  // Each cut is BevelWidth rings, the outer one first; a space is a ring of the control's colour.
  auto Rings = [&](TBevelCut Cut, UINT Raised, UINT Sunken) {
    for (Integer I = 0; I < FBevelWidth && Cut != bvNone; ++I) {
      if (Cut == bvSpace) {
        HBRUSH Brush = CreateSolidBrush(ColorToRGB(GetColor()));
        RECT Inner = R;
        if (Edges & BF_LEFT) Inner.left += 1;
        if (Edges & BF_TOP) Inner.top += 1;
        if (Edges & BF_RIGHT) Inner.right -= 1;
        if (Edges & BF_BOTTOM) Inner.bottom -= 1;
        HRGN Ring = CreateRectRgn(R.left, R.top, R.right, R.bottom);
        HRGN Hole = CreateRectRgn(Inner.left, Inner.top, Inner.right, Inner.bottom);
        // The ring is the outer rectangle without the inner one. Sides that have no bevel were not
        // moved in, so nothing is filled there.
        CombineRgn(Ring, Ring, Hole, RGN_DIFF);
        FillRgn(DC, Ring, Brush);
        DeleteObject(Hole);
        DeleteObject(Ring);
        DeleteObject(Brush);
        R = Inner;
      } else {
        DrawEdge(DC, &R, Cut == bvRaised ? Raised : Sunken, Flags);
      }
    }
  };
  Rings(FBevelOuter, BDR_RAISEDOUTER, BDR_SUNKENOUTER);
  Rings(FBevelInner, BDR_RAISEDINNER, BDR_SUNKENINNER);
}

// Moves the drawing origin by an offset relative to where it is, so nested calls add up. The
// window origin goes the opposite way: from 0, a DX of 30 sets it to -30, and a point drawn at 0
// lands at 30.
void MoveWindowOrg(HDC DC, Integer DX, Integer DY) {
  POINT P;
  GetWindowOrgEx(DC, &P);
  SetWindowOrgEx(DC, P.x - DX, P.y - DY, nullptr);
}

void TWinControl::WMGesture(TMessage& Message) {
  GESTUREINFO Info{};
  // GetGestureInfo checks the size field and fails when it is not set.
  Info.cbSize = sizeof(Info);
  HGESTUREINFO Handle = reinterpret_cast<HGESTUREINFO>(Message.LParam);
  if (!GetGestureInfo(Handle, &Info)) {
    DefaultHandler(&Message);
    return;
  }
  TGestureEventInfo Event;
  Event.GestureID = Integer(Info.dwID);
  Event.Location = ScreenToClient(TPoint(Info.ptsLocation.x, Info.ptsLocation.y));
  if (Info.dwFlags & GF_BEGIN) Event.Flags << gfBegin;
  if (Info.dwFlags & GF_INERTIA) Event.Flags << gfInertia;
  if (Info.dwFlags & GF_END) Event.Flags << gfEnd;
  Event.Distance = Integer(Info.ullArguments & 0xFFFFFFFF);
  // The event lives on this stack frame, so a handler may use the pointer during the call but must
  // not keep it.
  if (Perform(CM_GESTURE, 0, LPARAM(&Event)) != 0) {
    // The handle is ours to close once the gesture was taken.
    CloseGestureInfoHandle(Handle);
    Message.Result = 0;
  } else {
    // When the gesture was not taken, its handle is left open for the default handling, which
    // still needs it and closes it.
    DefaultHandler(&Message);
  }
}
