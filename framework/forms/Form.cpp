/*
 * Implements the life of a form window and of a data module, from reading the resource to
 * deletion. A form is registered with Screen when constructed, AfterConstruction reads its
 * resource and fires OnCreate, CreateParams and CreateWnd make the native window, and
 * CMShowingChanged places and shows it. A client size asked for too early waits in
 * FPendingClientSize until a window can take it. Closing a modal form runs through FModalResult:
 * Close sets it, the loop in ShowModal sees it, and CloseModal may reset it to keep the form open.
 * Because event handlers may delete the form, code that goes on after one asks a TDispatchScope
 * first.
 */
#include "framework/Forms.h"

#include "framework/classes/ObjectText.h"
#include "framework/controls/Internal.h"

using namespace fw_controls;


namespace {

// A null on either side gives false, so callers can pass an unset FActiveControl or a failed
// dynamic_cast without testing it first. A control counts as containing itself.
bool ContainsOrIs(TControl* Parent, TControl* Control) {
  if (!Parent || !Control) return false;
  if (Parent == Control) return true;
  auto* W = dynamic_cast<TWinControl*>(Parent);
  return W && W->ContainsControl(Control);
}

// Disables the thread's other enabled top-level windows for a modal form; gives them back after.
struct TTaskWindows {
  // Holds just the windows this object disabled itself. With nested modal forms, a window the
  // outer one had already disabled is not listed by the inner one, so it stays disabled when the
  // inner one ends.
  std::vector<HWND> Disabled;
  HWND Active;

  static BOOL CALLBACK Disable(HWND Wnd, LPARAM Data) {
    auto* Self = reinterpret_cast<TTaskWindows*>(Data);
    if (Wnd != Self->Active && IsWindowVisible(Wnd) && IsWindowEnabled(Wnd)) {
      Self->Disabled.push_back(Wnd);
      EnableWindow(Wnd, FALSE);
    }
    // EnumThreadWindows stops at the first FALSE, so skipped windows must return TRUE as well.
    return TRUE;
  }
  explicit TTaskWindows(HWND Except) : Active(Except) {
    EnumThreadWindows(GetCurrentThreadId(), &Disable, reinterpret_cast<LPARAM>(this));
  }
  // Runs on a normal end and when an exception leaves the modal loop. A listed window may have
  // been destroyed in the meantime, hence the IsWindow test.
  ~TTaskWindows() {
    for (HWND W : Disabled)
      if (IsWindow(W)) EnableWindow(W, TRUE);
  }
};

}  // namespace

TCustomForm::TCustomForm(TComponent* AOwner) : TScrollingWinControl(AOwner) { InitForm(); }

// The Integer only selects this overload. FCreatedNew makes AfterConstruction skip the resource,
// so a form class without one can be built this way.
TCustomForm::TCustomForm(TComponent* AOwner, Integer) : TScrollingWinControl(AOwner) {
  FCreatedNew = true;
  InitForm();
}

PUBLISHED_DEF(TCustomForm) {
  PROP(Caption);
  PROP(ClientWidth).Stored(false);
  PROP(ClientHeight).Stored(false);
  PROP(ActiveControl);
  PROP(Color).Default(clBtnFace).Idents(&IdentToColor, &ColorToIdent);
  PROP(BorderIcons);
  PROP(BorderStyle).Default(bsSizeable);
  PROP(FormStyle).Default(fsNormal);
  PROP(Position).Default(poDefaultPosOnly);
  PROP(WindowState).Default(wsNormal);
  PROP(KeyPreview).Default(false);
  PROP(Menu);
  PROP(Scaled).Default(true);
  PROP(PixelsPerInch);
  PROP(TextHeight);
  PROP(OldCreateOrder).Stored(false);
  PROP(PopupMode).Default(pmNone);
  PROP(PopupParent);
  PROP(AlphaBlend).Default(false);
  PROP(AlphaBlendValue).Default(255);
  PROP(TransparentColor).Default(false);
  PROP(TransparentColorValue).Default(clBlack);
  PROP(AutoScroll);
  PROP(DefaultMonitor).Default(dmActiveForm);
  EVENT(OnCreate);
  EVENT(OnDestroy);
  EVENT(OnShow);
  EVENT(OnHide);
  EVENT(OnActivate);
  EVENT(OnDeactivate);
  EVENT(OnClose);
  EVENT(OnCloseQuery);
}

// Common to both constructors. fsCreating stays set until AfterConstruction has read the resource;
// CreateWnd relies on it to refuse a window for a form whose construction was not completed. The
// bounds go straight into the fields, with no window to move yet.
void TCustomForm::InitForm() {
  FFormState << fsCreating;
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FVisible = false;
  FLeft = 0;
  FTop = 0;
  FWidth = 320;
  FHeight = 240;
  FColor = clBtnFace;
  FBrush->SetColor(FColor);
  if (Screen) {
    FPixelsPerInch = Screen->GetPixelsPerInch();
    SetCurrentPPI(FPixelsPerInch);
    Screen->AddForm(this);
  }
}

// Screen and Application are tested because a form can be destroyed when they do not exist. The
// pointers they hold to this form are cleared here, or they would dangle.
TCustomForm::~TCustomForm() {
  if (Screen) {
    Screen->RemoveForm(this);
    if (Screen->GetActiveForm() == this) Screen->SetActiveForm(nullptr);
    // The screen's active control may be a child at some depth, not just the form itself.
    if (Screen->GetActiveControl() && ContainsOrIs(this, Screen->GetActiveControl())) Screen->SetActiveControl(nullptr);
  }
  if (Application && Application->GetMainForm() == this) Application->SetMainForm(nullptr);
  FActiveControl = nullptr;
  FFocusedControl = nullptr;
}

// FConstructing lets CreateWnd through while fsCreating is still set, since reading the resource
// may need the window. TForm and TCustomForm themselves are exempt from the resource; for a
// derived class a missing one raises EResNotFound. fsCreating is cleared before DoCreate, so
// OnCreate sees a finished form.
void TCustomForm::AfterConstruction() {
  FConstructing = true;
  inherited::AfterConstruction();
  if (!FCreatedNew && !FResourceLoaded && ClassType() != TForm::StaticClass() &&
      ClassType() != TCustomForm::StaticClass()) {
    if (!InitInheritedComponent(this, TForm::StaticClass()))
      throw EResNotFound(L"Resource %s not found", {ClassName()});
    FResourceLoaded = true;
  }
  // A client size from the resource or the constructor is the window's to give: made now, the
  // form's bounds are what it shows with when OnCreate and the program read them.
  if (FPendingClientSize.cx >= 0 && !HandleAllocated()) HandleNeeded();
  FFormState >> fsCreating;
  DoCreate();
}

// The hint goes first, as it may belong to a control of this form. OnDestroy then runs before the
// inherited step.
void TCustomForm::BeforeDestruction() {
  if (Application && Application->GetHintWindow()) Application->CancelHint();
  DoDestroy();
  inherited::BeforeDestruction();
}

// An exception from the OnCreate handler is caught here and passed to HandleControlException,
// unlike a missing resource, which leaves AfterConstruction as an exception.
void TCustomForm::DoCreate() {
  try {
    DoEvent(FOnCreate, this);
  } catch (...) {
    HandleControlException(this);
  }
}

void TCustomForm::DoDestroy() {
  try {
    DoEvent(FOnDestroy, this);
  } catch (...) {
    HandleControlException(this);
  }
}

namespace {
// Records the DPI throughout the control tree without resizing anything; ChangeScale does the
// resizing.
void SetCurrentPPIOfAll(TControl* Control, Integer PPI) {
  Control->SetCurrentPPI(PPI);
  if (auto* W = dynamic_cast<TWinControl*>(Control))
    for (Integer I = 0; I < W->GetControlCount(); ++I) SetCurrentPPIOfAll(W->GetControl(I), PPI);
}
}  // namespace

void TCustomForm::Loaded() {
  inherited::Loaded();
  // A Scaled form authored at another DPI is brought to the screen's: bounds, limits and fonts.
  if (Integer ScreenPPI = Screen ? Screen->GetPixelsPerInch() : 96; FScaled && FPixelsPerInch != ScreenPPI) {
    Integer Authored = FPixelsPerInch;
    // InitForm had marked the form with the screen's DPI, but the values just read are in the
    // authored one, so the tree is marked with that before scaling. A pending client size is not
    // part of the bounds and is scaled on its own: 400 wide authored at 96 becomes 400 * 144 / 96
    // = 600 on a 144 DPI screen.
    SetCurrentPPIOfAll(this, Authored);
    if (FPendingClientSize.cx >= 0)
      FPendingClientSize = {MulDiv(FPendingClientSize.cx, ScreenPPI, Authored), MulDiv(FPendingClientSize.cy, ScreenPPI, Authored)};
    ChangeScale(ScreenPPI, Authored, true);
    // From here on the form counts as being at the screen's DPI, so the test above would not scale
    // it a second time.
    FPixelsPerInch = ScreenPPI;
  }
  // Without a window the size stays pending and CreateWnd applies it.
  if (FPendingClientSize.cx >= 0 && HandleAllocated()) SetClientSize(FPendingClientSize);
}

void TCustomForm::ChangeScale(Integer M, Integer D, bool IsDpiChange) {
  // A form keeps its place on the screen; only its size and contents scale.
  Integer L = FLeft, T = FTop;
  // A form has no parent to take a font from: its font is its own.
  bool ParentFont = GetParentFont();
  inherited::ChangeScale(M, D, IsDpiChange);
  // The flag was read before the inherited call. The positive test keeps a zero divisor from
  // MulDiv, which would return -1 as the height. Going from 96 to 144, a height of -12 becomes
  // -18.
  if (ParentFont && M > 0 && D > 0) GetFont()->SetHeight(MulDiv(GetFont()->GetHeight(), M, D));
  // Puts back the old corner but keeps the width and height the inherited call has just scaled.
  if (FLeft != L || FTop != T) SetBounds(L, T, FWidth, FHeight);
}

void TCustomForm::WMDpiChanged(TMessage& Message) {
  // The low word of WParam is the new horizontal DPI; for a window it equals the vertical one.
  // Contents are scaled first and the suggested rectangle is applied last, so the rectangle
  // decides the final outer size. A form that is not Scaled still takes the rectangle.
  Integer NewPPI = LOWORD(Message.WParam);
  if (FScaled && NewPPI > 0 && NewPPI != GetCurrentPPI()) {
    ChangeScale(NewPPI, GetCurrentPPI(), true);
    FPixelsPerInch = NewPPI;
  }
  // Windows suggests where the form goes on the new monitor.
  if (const auto* R = reinterpret_cast<const RECT*>(Message.LParam))
    SetBounds(R->left, R->top, R->right - R->left, R->bottom - R->top);
  Message.Result = 0;
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The component going away may be a container of the active control, so equality would not be
  // enough. If it is not a control, the cast gives null and nothing changes.
  if (ContainsOrIs(dynamic_cast<TControl*>(AComponent), FActiveControl))
    FActiveControl = nullptr;
}

// ---- The window ---------------------------------------------------------------------------------

void TCustomForm::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // Assigns instead of adding: nothing the inherited method put into Style or ExStyle survives,
  // and the form's properties decide them from here.
  Params.Style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  Params.ExStyle = 0;
  switch (FBorderStyle) {
    case bsNone: Params.Style |= WS_POPUP; break;
    case bsSingle: Params.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: Params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog: Params.Style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME; Params.ExStyle |= WS_EX_DLGMODALFRAME; break;
    case bsToolWindow: Params.Style |= WS_CAPTION; Params.ExStyle |= WS_EX_TOOLWINDOW; break;
    case bsSizeToolWin: Params.Style |= WS_CAPTION | WS_THICKFRAME; Params.ExStyle |= WS_EX_TOOLWINDOW; break;
  }
  if (FBorderStyle != bsNone) {
    if (FBorderIcons.Contains(biSystemMenu)) Params.Style |= WS_SYSMENU;
    if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
      if (FBorderIcons.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
      if (FBorderIcons.Contains(biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
    }
    // Windows does not combine the help button with minimize or maximize boxes, so this test has
    // to follow the lines that add them. With biHelp and biMaximize both set, a bsSizeable form
    // gets the maximize box and a bsDialog form gets the help button.
    if (FBorderIcons.Contains(biHelp) && !(Params.Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) Params.ExStyle |= WS_EX_CONTEXTHELP;
  }
  if (!FEnabled) Params.Style |= WS_DISABLED;
  if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
  if (FAlphaBlend || FTransparentColor) Params.ExStyle |= WS_EX_LAYERED;
  // Chooses the owner window, which this one stays above and is minimized with. An explicit popup
  // parent comes first; pmAuto takes the active form, else the main form. Otherwise it is the main
  // form if that is on the taskbar and has a window, else the application window. A main form on
  // the taskbar gets no owner here. pmExplicit without a usable parent is treated like pmNone.
  Params.WndParent = nullptr;
  TCustomForm* MainForm = Application ? Application->GetMainForm() : nullptr;
  if (FPopupMode == pmExplicit && FPopupParent && FPopupParent != this) {
    Params.WndParent = FPopupParent->GetHandle();
  } else if (FPopupMode == pmAuto) {
    TCustomForm* Active = Screen ? Screen->GetActiveForm() : nullptr;
    if (Active && Active != this) Params.WndParent = Active->GetHandle();
    else if (MainForm && MainForm != this) Params.WndParent = MainForm->GetHandle();
  } else if (MainForm && MainForm != this && Application->GetMainFormOnTaskbar() && MainForm->HandleAllocated()) {
    Params.WndParent = MainForm->GetHandle();
  } else if (Application && (!MainForm || MainForm != this || !Application->GetMainFormOnTaskbar())) {
    Params.WndParent = Application->GetHandle();
  }
  if (Application && MainForm == this && Application->GetMainFormOnTaskbar()) Params.ExStyle |= WS_EX_APPWINDOW;
  // Without CS_DBLCLKS Windows sends the window no double-click messages. A system colour used as
  // a class brush must be given as its index plus one.
  Params.WindowClass.style = CS_DBLCLKS;
  Params.WindowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  static const HICON Icon = LoadIconW(nullptr, IDI_APPLICATION);  // shared: one load serves every form
  Params.WindowClass.hIcon = Icon;
  // CW_USEDEFAULT leaves the choice to Windows. Positions that centre the form are handled later
  // by ApplyPosition, when the form is first shown.
  if (FPosition == poDefault || FPosition == poDefaultPosOnly) {
    Params.X = CW_USEDEFAULT;
    Params.Y = CW_USEDEFAULT;
  }
  if (FPosition == poDefault || FPosition == poDefaultSizeOnly) {
    Params.Width = CW_USEDEFAULT;
    Params.Height = CW_USEDEFAULT;
  }
}

void TCustomForm::GetChildren(TGetChildProc Proc, TComponent* Root) {
  inherited::GetChildren(Proc, Root);
  // Adds owned components that have no parent. Those with a parent are left out here because they
  // belong to their parent's children.
  for (Integer I = 0; I < GetComponentCount(); ++I)
    if (TComponent* C = GetComponents(I); !C->HasParent()) Proc(C);
}

void TCustomForm::CreateWnd() {
  // A form made with new and no AfterConstruction has read no resource and fired no OnCreate.
  // While its resource is read, a control may already need the form's window.
  if (FFormState.Contains(fsCreating) && !FConstructing)
    throw EInvalidOperation(L"Form '%s' is still being created: make it with TComponent::Create<T>(Owner) "
                            L"or Application->CreateForm",
                            {ClassName()});
  inherited::CreateWnd();
  // These attributes are lost with the old window, so they are set again after a recreation. A
  // window with WS_EX_LAYERED stays invisible until they have been set.
  ApplyLayeredAttributes();
  // The menu bar first: the client size set below is the size under it.
  if (FMenu) {
    FMenu->SetWindowHandle(FHandle);
    ::SetMenu(FHandle, FMenu->GetHandle());
  }
  // While the resource is loading the size is left to Loaded, which may have to scale it first. A
  // negative cx means nothing is pending; the field is reset before SetClientSize so that the size
  // is not applied again by a call made from there.
  if (FPendingClientSize.cx >= 0 && !GetComponentState().Contains(csLoading)) {
    TSize S = FPendingClientSize;
    FPendingClientSize = {-1, -1};
    SetClientSize(S);
  }
}

// Without a window, or during loading, the value is parked. The half not yet given is filled from
// the outer size: on a new form of 320 by 240, a ClientWidth of 400 parks {400, 240}, and a
// ClientHeight of 300 then makes it {400, 300}.
void TCustomForm::SetClientWidth(Integer Value) {
  if (GetComponentState().Contains(csLoading) || !HandleAllocated())
    FPendingClientSize = {Value, FPendingClientSize.cy >= 0 ? FPendingClientSize.cy : FHeight};
  else
    SetClientSize({Value, GetClientHeight()});
}

void TCustomForm::SetClientHeight(Integer Value) {
  if (GetComponentState().Contains(csLoading) || !HandleAllocated())
    FPendingClientSize = {FPendingClientSize.cx >= 0 ? FPendingClientSize.cx : FWidth, Value};
  else
    SetClientSize({GetClientWidth(), Value});
}

// ---- The menu bar -------------------------------------------------------------------------------

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (FMenu == Value) return;
  // The old menu is detached only if it still points at this window; it may have been attached to
  // another one since.
  if (FMenu && FMenu->GetWindowHandle() == FHandle) FMenu->SetWindowHandle(nullptr);
  FMenu = Value;
  // With no window yet, storing the menu is enough: CreateWnd attaches it.
  if (!FHandle) return;
  if (Value) Value->SetWindowHandle(FHandle);
  ::SetMenu(FHandle, Value ? Value->GetHandle() : nullptr);
}

bool TCustomForm::IsShortCut(TWMKey& Message) {
  return FMenu && FMenu->IsShortCut(Message.CharCode, KeyDataToShiftState(Message.KeyData));
}

void TCustomForm::WMCommand(TWMCommand& Message) {
  // A menu command carries no control and notification code 0.
  if (!Message.Ctl && Message.NotifyCode == 0 && FMenu && FMenu->DispatchCommand(Message.ItemID)) return;
  inherited::Dispatch(&Message);
}

void TCustomForm::WMInitMenuPopup(TMessage& Message) {
  if (FMenu && FMenu->DispatchPopup(reinterpret_cast<HMENU>(Message.WParam))) return;
  inherited::Dispatch(&Message);
}

void TCustomForm::WMMenuSelect(TMessage& Message) {
  if (FMenu && Application) {
    UINT Flags = HIWORD(Message.WParam);
    TMenuItem* Item = nullptr;
    if (Flags == 0xFFFF && Message.LParam == 0)
      Item = nullptr;  // the menu closed
    else if (Flags & MF_POPUP) {
      // For an item that opens a submenu, the low word is its position in the menu and not a
      // command id, so the item is looked up by the submenu's handle.
      HMENU Sub = GetSubMenu(reinterpret_cast<HMENU>(Message.LParam), LOWORD(Message.WParam));
      Item = Sub ? FMenu->FindItem(NativeUInt(Sub), fkHandle) : nullptr;
    } else
      Item = FMenu->FindItem(LOWORD(Message.WParam), fkCommand);
    // A closed menu or an unknown item passes an empty string, which clears the hint of the item
    // selected before.
    Application->SetHint(Item ? GetLongHint(Item->GetHint()) : String());
    return;
  }
  inherited::Dispatch(&Message);
}

// TRUE tells Windows that the item was drawn. An item the menu does not recognise goes on to the
// inherited handling, as the message also serves owner-drawn controls.
void TCustomForm::WMDrawItem(TWMDrawItem& Message) {
  if (FMenu && FMenu->DrawItemMessage(Message.DrawItemStruct)) {
    Message.Result = TRUE;
    return;
  }
  inherited::Dispatch(&Message);
}

void TCustomForm::WMMeasureItem(TWMMeasureItem& Message) {
  if (FMenu && FMenu->MeasureItemMessage(Message.MeasureItemStruct)) {
    Message.Result = TRUE;
    return;
  }
  inherited::Dispatch(&Message);
}

void TCustomForm::WMDestroy(TWMDestroy& Message) {
  // The menu bar belongs to the menu component: the window must not destroy it with itself.
  if (FHandle && ::GetMenu(FHandle)) ::SetMenu(FHandle, nullptr);
  if (FMenu && FMenu->GetWindowHandle() == FHandle) FMenu->SetWindowHandle(nullptr);
  inherited::Dispatch(&Message);
}

void TCustomForm::AdjustClientRect(TRect& Rect) { inherited::AdjustClientRect(Rect); }

namespace {

// Depth first, in control order. A hidden control is skipped together with its whole subtree. A
// window control adds no text of its own, just that of its children. Texts end with a null
// character, so "OK" and "No" give "OK\0No\0".
void AddShownTexts(TWinControl* Parent, String& Into) {
  for (Integer I = 0; I < Parent->GetControlCount(); ++I) {
    TControl* C = Parent->GetControl(I);
    if (!C->GetVisible()) continue;
    if (auto* W = dynamic_cast<TWinControl*>(C)) {
      AddShownTexts(W, Into);
    } else if (String Text = C->GetShownText(); !Text.empty()) {
      Into += Text;
      Into += L'\0';
    }
  }
}

}  // namespace

// Programs that register the same name get the same number, which is how asker and form agree on
// it. Registration returns 0 when it fails.
UINT ShownTextsMessage() {
  static const UINT Message = RegisterWindowMessageW(ShownTextsMessageName);
  return Message;
}

void TCustomForm::WndProc(TMessage& Message) {
  // The test against 0 matters if registration failed: message 0 is WM_NULL, and an ordinary
  // WM_NULL would otherwise be answered as a request.
  if (Message.Msg == ShownTextsMessage() && Message.Msg != 0) {
    // The system copies WM_COPYDATA into the asker's process: no address of the asker is written.
    // The asker waits for this answer, so it takes the message however long it has not taken
    // others (SMTO_ABORTIFHUNG would take it for hung).
    const HWND Asker = reinterpret_cast<HWND>(Message.WParam);
    String Texts;
    AddShownTexts(this, Texts);
    // The size is in bytes: six characters of two bytes give 12. Texts must outlive the send,
    // which returns after the asker has answered or the time has run out.
    COPYDATASTRUCT Data{ShownTextsMessage(), DWORD(Texts.size() * sizeof(wchar_t)), Texts.data()};
    DWORD_PTR Ignored = 0;
    Message.Result = IsWindow(Asker) &&
                     SendMessageTimeoutW(Asker, WM_COPYDATA, WPARAM(FHandle), LPARAM(&Data), SMTO_NORMAL, 5000, &Ignored);
    return;
  }
  inherited::WndProc(Message);
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  // Border icons and style are turned into window styles by CreateParams, so a change takes effect
  // through a new window. The same holds for the popup settings and the two layered switches
  // below.
  RecreateWnd();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (FFormStyle == Value) return;
  FFormStyle = Value;
  // Topmost can be changed on a living window, so no recreation is needed. Without a window,
  // CreateParams sets it later.
  if (HandleAllocated())
    SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState Value) {
  if (FWindowState == Value) return;
  FWindowState = Value;
  // On a form that is not showing, the state is just remembered; CMShowingChanged picks the
  // matching show command from it.
  if (HandleAllocated() && FShowing)
    ShowWindow(FHandle, Value == wsMaximized ? SW_SHOWMAXIMIZED : Value == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

void TCustomForm::SetPixelsPerInch(Integer Value) {
  if (Value > 0) FPixelsPerInch = Value;  // 0 from a damaged resource would scale everything away
}

void TCustomForm::SetPopupMode(TPopupMode Value) {
  if (FPopupMode == Value) return;
  FPopupMode = Value;
  RecreateWnd();
}

void TCustomForm::SetPopupParent(TCustomForm* Value) {
  if (FPopupParent == Value) return;
  FPopupParent = Value;
  // Setting a parent also switches the mode to explicit. Clearing the parent leaves the mode
  // alone, and CreateParams then chooses an owner as for pmNone.
  if (Value) FPopupMode = pmExplicit;
  RecreateWnd();
}

void TCustomForm::SetAlphaBlend(bool Value) {
  if (FAlphaBlend == Value) return;
  FAlphaBlend = Value;
  RecreateWnd();
}

void TCustomForm::SetAlphaBlendValue(Byte Value) {
  FAlphaBlendValue = Value;
  if (HandleAllocated()) ApplyLayeredAttributes();
}

void TCustomForm::SetTransparentColor(bool Value) {
  if (FTransparentColor == Value) return;
  FTransparentColor = Value;
  RecreateWnd();
}

void TCustomForm::SetTransparentColorValue(TColor Value) {
  FTransparentColorValue = Value;
  if (HandleAllocated()) ApplyLayeredAttributes();
}

void TCustomForm::ApplyLayeredAttributes() {
  // With neither feature on, the window lacks WS_EX_LAYERED and the call would fail. Flags tells
  // Windows which of the two values to use, so the colour passed without LWA_COLORKEY has no
  // effect.
  if (!HandleAllocated() || (!FAlphaBlend && !FTransparentColor)) return;
  DWORD Flags = 0;
  if (FAlphaBlend) Flags |= LWA_ALPHA;
  if (FTransparentColor) Flags |= LWA_COLORKEY;
  SetLayeredWindowAttributes(FHandle, COLORREF(ColorToRGB(FTransparentColorValue)), FAlphaBlend ? FAlphaBlendValue : 255,
                             Flags);
}

TMonitor* TCustomForm::GetMonitor() { return Screen ? Screen->MonitorFromWindow(GetHandle()) : nullptr; }

// Called once, at the first showing. Positions that do not centre the form return without touching
// its bounds.
void TCustomForm::ApplyPosition() {
  TRect Area;
  TCustomForm* Center = nullptr;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      break;
    case poMainFormCenter:
      Center = Application ? Application->GetMainForm() : nullptr;
      break;
    case poOwnerFormCenter:
      Center = dynamic_cast<TCustomForm*>(GetOwner());
      break;
    default:
      return;
  }
  // A form cannot be centred on itself or on a form without a window; it then falls back to the
  // screen.
  if (Center == this || (Center && !Center->HandleAllocated())) Center = nullptr;
  if (Center) {
    Area = Center->GetBoundsRect();
  } else if (FPosition == poDesktopCenter) {
    Area = Screen ? Screen->GetDesktopRect() : Rect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  } else {
    Area = Rect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  }
  // On a 1920 by 1080 area a 320 by 240 form lands at 800, 420.
  Integer L = Area.Left + (Area.Width() - FWidth) / 2;
  Integer T = Area.Top + (Area.Height() - FHeight) / 2;
  if (Screen) {
    // Keeps the form within the work area of the monitor that Area is on, so a form centred on
    // another stays on its monitor. The lower bound is applied last: a form 2000 wide on a 1920
    // work area gives -40, then -80, then 0, which keeps its left edge in view.
    TRect Work = Screen->MonitorFromRect(Area)->GetWorkareaRect();
    L = std::max(Work.Left, std::min(L, Work.Right - FWidth));
    T = std::max(Work.Top, std::min(T, Work.Bottom - FHeight));
  }
  SetBounds(L, T, FWidth, FHeight);
}

void TCustomForm::CMShowingChanged(TMessage&) {
  if (FShowing) {
    // Placed just the first time, so a form hidden and shown again keeps the place it was moved
    // to.
    if (!FPositioned) {
      FPositioned = true;
      ApplyPosition();
    }
    TDispatchScope Scope(this);
    DoShow();
    // OnShow runs before the window appears. Its handler may delete the form, hide it again or
    // cause the window to go, and in those cases there is nothing left to show.
    if (Scope.Deleted() || !FShowing || !FHandle) return;
    Integer Cmd = FWindowState == wsMaximized ? SW_SHOWMAXIMIZED : FWindowState == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    ShowWindow(FHandle, Cmd);
    if (!FActive && GetForegroundWindow() != FHandle && !(GetWindowLongW(FHandle, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
      SetForegroundWindow(FHandle);
    FFormState << fsVisible;
  } else {
    TDispatchScope Scope(this);
    DoHide();
    if (Scope.Deleted()) return;
    FFormState >> fsVisible;
    if (FHandle) {
      // Give the activation back to the window that owns this one before it disappears.
      if (GetActiveWindow() == FHandle) {
        HWND Owner = GetWindow(FHandle, GW_OWNER);
        // During ShowModal the owner is normally still disabled at this point, so this step is
        // skipped and ShowModal restores the activation itself.
        if (Owner && IsWindowVisible(Owner) && IsWindowEnabled(Owner)) SetActiveWindow(Owner);
      }
      ShowWindow(FHandle, SW_HIDE);
    }
  }
}

void TCustomForm::DoShow() { DoEvent(FOnShow, this); }
void TCustomForm::DoHide() { DoEvent(FOnHide, this); }

void TCustomForm::Show() {
  SetVisible(true);
  // Raises the window even if the form was already visible.
  if (HandleAllocated()) BringWindowToTop(FHandle);
}

void TCustomForm::Hide() { SetVisible(false); }

// ---- Closing ------------------------------------------------------------------------------------

bool TCustomForm::CloseQuery() {
  // Without a handler the form may close.
  bool CanClose = true;
  if (FOnCloseQuery) FOnCloseQuery(this, CanClose);
  return CanClose;
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (FOnClose) FOnClose(this, Action);
}

void TCustomForm::Close() {
  // A modal form is not closed here: the result makes the loop in ShowModal call CloseModal, and
  // OnCloseQuery and OnClose run from there.
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  TDispatchScope Scope(this);
  if (!CloseQuery() || Scope.Deleted()) return;
  TCloseAction Action = caHide;
  DoClose(Action);
  if (Scope.Deleted() || Action == caNone) return;
  // For the main form, an action other than caNone ends the program; caMinimize or caFree is not
  // carried out.
  if (Application && Application->GetMainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (Action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
}

void TCustomForm::CloseModal() {
  // Starting from caNone makes a refusal by CloseQuery take the same path as an OnClose that
  // answers caNone: FModalResult goes back to mrNone and the modal loop continues. With caHide the
  // result stands, the loop ends and ShowModal hides the form. An exception also resets the
  // result, so the form stays open.
  TCloseAction Action = caNone;
  TDispatchScope Scope(this);
  try {
    if (CloseQuery()) {
      Action = caHide;
      DoClose(Action);
    }
    if (Scope.Deleted()) return;
    switch (Action) {
      case caNone: FModalResult = mrNone; break;
      case caFree: Release(); break;
      default: break;
    }
  } catch (...) {
    if (!Scope.Deleted()) FModalResult = mrNone;
    HandleControlException(this);
  }
}

// The deletion is posted, so that handlers of this form still on the stack can return first. The
// flag keeps a second call from posting a second CM_RELEASE, which would arrive for a form already
// deleted.
void TCustomForm::Release() {
  if (FReleasePosted) return;
  FReleasePosted = true;
  PostMessageW(GetHandle(), CM_RELEASE, 0, 0);
}

// Requires a form made with new. Nothing may touch a member after this line.
void TCustomForm::CMRelease(TCMRelease&) { delete this; }

void TCustomForm::WMClose(TWMClose&) { Close(); }

Integer TCustomForm::ShowModal() {
  if (FVisible || !FEnabled || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
    throw EInvalidOperation(L"Cannot make a visible window modal");
  // Ends a drag or a pressed button in progress: the window holding the capture may be about to be
  // disabled.
  if (HWND Capture = GetCapture()) SendMessageW(Capture, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  if (Application) Application->CancelHint();
  TDispatchScope Scope(this);
  FFormState << fsModal;
  // Remembered before other windows are disabled, to be activated again at the end.
  HWND ActiveWindow = GetActiveWindow();
  // This is the value returned if the form is deleted while the loop runs, when FModalResult can
  // no longer be read.
  TModalResult Result = mrCancel;
  {
    // The block's end matters: it enables the other windows again before SetActiveWindow below, as
    // a disabled window should not receive the activation.
    TTaskWindows Disabled(GetHandle());
    try {
      Show();
      if (!Scope.Deleted()) {
        SendMessageW(FHandle, CM_ACTIVATE, 0, 0);
        // Cleared after the form is shown and activated, so the loop starts without a result.
        FModalResult = mrNone;
        while (!Scope.Deleted()) {
          Application->HandleMessage();
          if (Scope.Deleted()) break;
          // When the application is ending, the result is set without CloseModal, so OnCloseQuery
          // is not asked and cannot hold the loop. In nested modal loops this ends them one after
          // another.
          if (Application->GetTerminated()) FModalResult = mrCancel;
          else if (FModalResult != mrNone) CloseModal();
          if (Scope.Deleted() || FModalResult != mrNone) break;
        }
      }
      if (!Scope.Deleted()) {
        Result = FModalResult;
        SendMessageW(FHandle, CM_DEACTIVATE, 0, 0);
        // If another window has become active meanwhile, the earlier one is not brought back over
        // it.
        if (GetActiveWindow() != FHandle) ActiveWindow = nullptr;
        Hide();
      }
    } catch (...) {
      // Leaves the form hidden and no longer modal, so it can be shown again, before the exception
      // goes on to the caller.
      if (!Scope.Deleted()) {
        FFormState >> fsModal;
        Hide();
      }
      throw;
    }
  }
  if (ActiveWindow && IsWindow(ActiveWindow)) SetActiveWindow(ActiveWindow);
  if (!Scope.Deleted()) FFormState >> fsModal;
  return Result;
}

// ---- Activation and focus -----------------------------------------------------------------------

void TCustomForm::WMActivate(TWMActivate& Message) {
  inherited::Dispatch(&Message);
  SetActive(Message.Active != WA_INACTIVE);
}

void TCustomForm::SetActive(bool Value) {
  // Repeated messages with the same state stop here, so OnActivate and OnDeactivate do not fire
  // twice for one change by this path.
  if (FActive == Value) return;
  FActive = Value;
  if (Value) {
    if (Screen) Screen->SetActiveForm(this);
    if (!FActiveControl) FActiveControl = FindNextControl(nullptr, true, true, false);
    SetWindowFocus();
    Perform(CM_ACTIVATE);
  } else {
    Perform(CM_DEACTIVATE);
  }
}

void TCustomForm::CMActivate(TMessage&) {
  FFormState << fsActivated;
  Activate();
}

void TCustomForm::CMDeactivate(TMessage&) { Deactivate(); }

void TCustomForm::Activate() { DoEvent(FOnActivate, this); }
void TCustomForm::Deactivate() { DoEvent(FOnDeactivate, this); }

void TCustomForm::SetWindowFocus() {
  // Falls back to the form itself when the active control cannot take the focus, for example
  // because it is disabled. A control whose window does not exist yet is left alone.
  TWinControl* Target = (FActiveControl && FActiveControl->CanFocus()) ? FActiveControl : this;
  if (Target->HandleAllocated() || Target == this) ::SetFocus(Target->GetHandle());
}

bool TCustomForm::CanFocus() { return FVisible && FEnabled; }

void TCustomForm::SetFocus() {
  if (!FActive) {
    if (!FVisible || !FEnabled) throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
    SetWindowFocus();
  }
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (FActiveControl == Control) return;
  // During loading the form is not ready to focus anything, so CanFocus is not asked; the control
  // must still belong to this form. On an inactive form the choice is stored, and SetActive moves
  // the focus later. Null is accepted and clears it.
  bool Loading = GetComponentState().Contains(csLoading);
  if (Control && (Control == this || GetParentForm(Control) != this || (!Loading && !Control->CanFocus())))
    throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
  FActiveControl = Control;
  if (!Loading && FActive) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* Control) {
  bool WasActive = FActive;
  SetActiveControl(Control);
  if (!WasActive) SetFocus();
}

// Sends CM_EXIT and CM_ENTER for the containers that change. From Edit1 in Panel1 to Edit3 in
// Panel2, Edit1 and Panel1 are left, then Panel2 and Edit3 entered; between two edits of one
// panel, the panel gets neither. Returns false when a handler deleted the form or moved the focus
// on, since the rest would then be out of date.
bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  // Focus on the form itself does not replace the remembered active control.
  if (Control != this) FActiveControl = Control;
  if (Screen) {
    Screen->SetActiveControl(Control);
    Screen->SetActiveForm(this);
  }
  if (FFocusedControl == Control) return true;
  TDispatchScope Scope(this);
  TWinControl* Old = FFocusedControl;
  // Stored before the messages go out, so that a focus change made by a handler shows up as a
  // different value in the checks below.
  FFocusedControl = Control;
  // Leave the old chain up to the first container that also holds the new control...
  for (TWinControl* C = Old; C && !ContainsOrIs(C, Control); C = C->GetParent()) {
    C->Perform(CM_EXIT);
    if (Scope.Deleted() || FFocusedControl != Control) return false;
  }
  // ...then enter the new chain from there down.
  std::vector<TWinControl*> Chain;
  for (TWinControl* C = Control; C && C != this && !ContainsOrIs(C, Old); C = C->GetParent()) Chain.push_back(C);
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
    (*It)->Perform(CM_ENTER);
    if (Scope.Deleted() || FFocusedControl != Control) return false;
  }
  Perform(CM_FOCUSCHANGED, 0, LPARAM(Control));
  return true;
}

void TCustomForm::DefocusControl(TControl* Control, bool Removing) {
  // A control being removed hands its place to its parent, so the next CM_EXIT chain starts from a
  // control that still exists. When it is not being removed, FFocusedControl stays as it is.
  if (Removing && ContainsOrIs(Control, FFocusedControl)) FFocusedControl = Control->GetParent();
  if (ContainsOrIs(Control, FActiveControl)) FActiveControl = nullptr;
  if (Screen && ContainsOrIs(Control, Screen->GetActiveControl())) Screen->SetActiveControl(nullptr);
}

void TCustomForm::SendCancelMode(TControl* Sender) {
  if (FActive && FActiveControl) FActiveControl->Perform(CM_CANCELMODE, 0, LPARAM(Sender));
}

void TCustomForm::CMDialogKey(TCMDialogKey& Message) {
  // GetKeyState is negative while the key is down, so these tests mean Alt up, Ctrl up and, for
  // the direction, Shift up for forward. Ctrl+Tab and Alt combinations go to the inherited
  // handling.
  if (GetKeyState(VK_MENU) >= 0) {
    switch (Message.CharCode) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
          Message.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        // Arrow keys move among the controls of the active control's parent, right and down
        // forward, left and up backward, while Tab searches from the form.
        if (FActiveControl && FActiveControl->GetParent()) {
          FActiveControl->GetParent()->SelectNext(FActiveControl,
                                                  Message.CharCode == VK_RIGHT || Message.CharCode == VK_DOWN, false);
          Message.Result = 1;
          return;
        }
        break;
    }
  }
  inherited::Dispatch(&Message);
}

void TCustomForm::WMSysCommand(TWMSysCommand& Message) {
  // Windows uses the low four bits of the command internally, so they are masked off: 0xF012
  // compares as 0xF010. The field just records the new state; the inherited handling carries the
  // command out.
  switch (Message.CmdType & 0xFFF0) {
    case SC_MINIMIZE: FWindowState = wsMinimized; break;
    case SC_MAXIMIZE: FWindowState = wsMaximized; break;
    case SC_RESTORE: FWindowState = wsNormal; break;
  }
  inherited::Dispatch(&Message);
}

void TCustomForm::WMGetMinMaxInfo(TWMGetMinMaxInfo& Message) {
  inherited::Dispatch(&Message);
  if (!Message.MinMaxInfo) return;
  TSizeConstraints* C = GetConstraints();
  // Applied after the inherited handling so that these limits win. A constraint of 0 means no
  // limit and leaves the value already in the structure.
  if (C->GetMinWidth() > 0) Message.MinMaxInfo->ptMinTrackSize.x = C->GetMinWidth();
  if (C->GetMinHeight() > 0) Message.MinMaxInfo->ptMinTrackSize.y = C->GetMinHeight();
  if (C->GetMaxWidth() > 0) Message.MinMaxInfo->ptMaxTrackSize.x = C->GetMaxWidth();
  if (C->GetMaxHeight() > 0) Message.MinMaxInfo->ptMaxTrackSize.y = C->GetMaxHeight();
}

void TCustomForm::WMEraseBkgnd(TWMEraseBkgnd& Message) { inherited::Dispatch(&Message); }

// ---- TDataModule ------------------------------------------------------------------------------

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {
  // Screen may not exist, in which case the module is simply not listed; the destructor makes the
  // same test.
  if (Screen) Screen->FDataModules.push_back(this);
}

TDataModule::TDataModule(TComponent* AOwner, Integer) : TComponent(AOwner) {
  FCreatedNew = true;
  if (Screen) Screen->FDataModules.push_back(this);
}

TDataModule::~TDataModule() {
  if (Screen) {
    auto& L = Screen->FDataModules;
    // Removing an entry that is not there does nothing, so a module created before Screen existed
    // causes no trouble.
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  }
}

PUBLISHED_DEF(TDataModule) {
  PROP(OldCreateOrder).Stored(false);
  PROP(HorizontalOffset);
  PROP(VerticalOffset);
  PROP(Height);
  PROP(Width);
  EVENT(OnCreate);
  EVENT(OnDestroy);
}

void TDataModule::AfterConstruction() {
  inherited::AfterConstruction();
  // As with forms, a module made through the Integer constructor, or of the plain TDataModule
  // class, reads no resource. OnCreate follows the reading, so its handler finds the components in
  // place.
  if (!FCreatedNew && ClassType() != TDataModule::StaticClass()) {
    if (!InitInheritedComponent(this, TDataModule::StaticClass()))
      throw EResNotFound(L"Resource %s not found", {ClassName()});
  }
  try {
    DoEvent(FOnCreate, this);
  } catch (...) {
    HandleControlException(this);
  }
}

void TDataModule::GetChildren(TGetChildProc Proc, TComponent* Root) {
  (void)Root;
  // Reports the owned components that have no parent of their own; Root plays no part in the
  // choice.
  for (Integer I = 0; I < GetComponentCount(); ++I)
    if (TComponent* C = GetComponents(I); !C->HasParent()) Proc(C);
}

void TDataModule::BeforeDestruction() {
  // OnDestroy runs before the inherited step, and an exception from it is caught so that the
  // destruction continues to that step once HandleControlException returns.
  try {
    DoEvent(FOnDestroy, this);
  } catch (...) {
    HandleControlException(this);
  }
  inherited::BeforeDestruction();
}
