// The data-aware edit's buttons (part of the unit DBCtrlsKv): the strip, the routing of presses
// and clicks, the buttons' own drop-down forms and menus, and the family-wide default action.

#include "framework/DB.h"
#include "framework/Menus.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"

// Builds an edit's button strip and decides what a press or a click on it does. Entry 0 of the
// strip is the edit's main button and the collection's buttons follow it, so a control's Tag leads
// back to its button. A press passes through an ordered chain (event handler, the button's own
// form, its menu, the default action) and stops at the first step that sets Handled; a click has a
// shorter chain of its own. Both the default action and a button's own form run through the
// parameter object kept by the button, so each route sets its callbacks anew before showing
// anything. A control held down marks an open drop-down and has to be released when that closes.
TEditButtonDefaultActionProcKv DBEditDefaultEditButtonActionProc = nullptr;
// Names the window class for the shared text editor. While it is null, the lookups below yield no
// window.
TClass DefaultTextDropDownFormClass = nullptr;

namespace DBEditButtonsKv {

// Which button a strip control shows: its Tag is its entry.
TEditButtonKv* ButtonOfControl(TEditButtonsBoxKv* Box, TObject* Sender) {
  auto* Control = dynamic_cast<TControl*>(Sender);
  if (!Box || !Control) return nullptr;
  // A negative Tag turns into a huge unsigned index and fails the range test. The entry must also
  // hold this very control, so an outdated Tag gives null rather than another button.
  auto Index = size_t(Control->GetTag());
  TEditButtonControlList& List = Box->GetBtnCtlList();
  return Index < List.size() && List[Index].EditButtonControl == Sender ? List[Index].EditButton : nullptr;
}

// The button's menu under its control (right-aligned menus end at the control's right edge);
// the press the menu swallowed is let go, so the control does not stay down.
bool PopupDropdownMenu(TEditButtonKv* Button, TEditButtonControlKv* Control) {
  TPopupMenu* Menu = Button->GetDropdownMenu();
  if (!Menu || !Control) return false;
  // Popup takes screen coordinates, so the offset is first chosen inside the control: for a
  // control 17 wide, X is 17 with a right-aligned menu and 0 otherwise.
  Integer X = Menu->GetAlignment() == paRight ? Control->GetWidth() : 0;
  TPoint P = Control->ClientToScreen(TPoint(X, Control->GetHeight()));
  Menu->Popup(P.X, P.Y);
  PeekMouseDownAtControl(Control);
  Control->Perform(WM_LBUTTONUP, 0, 0);
  // True means the menu was shown, whether or not an item was picked, and this keeps
  // EditButtonDown from going on to the default action.
  return true;
}

// The edit's text in the shared memo editor, shown modally; OK writes it back (which posts).
// False when the window cannot take parameters.
bool EditTextInMemoWindow(TCustomDBEditKv* Edit) {
  TCustomDropDownFormKv* Window =
      DefaultTextDropDownFormClass ? GetGlobalDropDownFormKv(DefaultTextDropDownFormClass) : nullptr;
  String Text = Edit->GetText();
  bool Accepted = false;
  // The edit's own read-only state, not what an earlier drop-down left, decides.
  if (!EditTextInWindowKv(Window, Text, Edit->GetReadOnly(), Accepted)) return false;
  if (Accepted) Edit->SetText(Text);
  // A cancelled window also returns true, so the click counts as handled even though the text
  // stays as it was.
  return true;
}

}  // namespace DBEditButtonsKv

// ---- The default action and the buttons' own forms ---------------------------------------------

void DefaultEditButtonAction(TWinControl* EditControl, TEditButtonKv* EditButton,
                             TEditButtonControlKv* EditButtonControl, bool IsMouseDown, bool& Handled) {
  // A control of another class, or null, raises here before the button or its parameters are
  // touched.
  auto* Edit = dynamic_cast<TCustomDBEditKv*>(EditControl);
  if (!Edit) throw EInvalidCast(L"Invalid class typecast");
  TEditButtonStyleKv Style = EditButton->GetStyle();
  // This function is called for the press and again for the click. Drop-down styles act only on
  // the press, ellipsis and glyph styles only on the click, so one gesture does not act twice.
  if ((Style == ebsDropDownKv || Style == ebsAltDropDownKv) && IsMouseDown) {
    // The parameters belong to the button and outlive this call. ShowButtonDropDownForm fills the
    // same object differently, so nothing left from an earlier use may be relied on.
    TDropDownFormCallParamsKv* P = EditButton->GetDropDownFormParams();
    P->SetEditButton(EditButton);
    P->SetEditButtonControl(EditButtonControl);
    P->SetEditControl(Edit);
    P->SetOnOpenDropDownFormProc({Edit, &TCustomDBEditKv::DoOpenDropDownForm});
    P->SetOnCloseDropDownFormProc({Edit, &TCustomDBEditKv::DefaultDropDownFormClosed});
    P->SetDataLink(Edit->GetDataLink());
    P->SetField(Edit->GetField());
    // The strip lets go before the value is written, so a refused value leaves no button held.
    P->SetOnSetVarValueProc([Edit](const Variant& V) {
      Edit->ReleaseButtonControls();
      Edit->SetValueFromDropDown(V);
    });
    P->SetOnGetVarValueProc({Edit, &TCustomDBEditKv::GetValueForDropDown});
    // GetMemoEditWindow supplies the shared text window at the moment the form is needed.
    P->SetOnGetActualDropDownFormProc({Edit, &TCustomDBEditKv::GetMemoEditWindow});
    // The form is read-only for a read-only edit too, not only for a read-only field.
    P->SetOnCheckDataIsReadOnly([Edit](bool& ReadOnly) {
      // The incoming flag is kept by the OR: this callback can make the form read-only but can't
      // make a read-only one writable.
      ReadOnly = ReadOnly || Edit->GetReadOnly() || !Edit->GetDataLink()->GetCanModify();
    });
    P->CheckShowDropDownForm(Handled);
  } else if ((Style == ebsEllipsisKv || Style == ebsGlyphKv) && !IsMouseDown) {
    if (DBEditButtonsKv::EditTextInMemoWindow(Edit)) Handled = true;
  }
}

bool EditClosedMarkerQueuedKv(TWinControl* EditControl, TEditButtonKv* Button) {
  // Asking for the handle of a control without a window would create one, so HandleAllocated is
  // tested first.
  if (!EditControl || !EditControl->HandleAllocated()) return false;
  HWND Wnd = EditControl->GetHandle();
  MSG Msg{};
  // PM_NOREMOVE leaves the marker in the queue. The message number is tested again because
  // PeekMessage can return WM_QUIT whatever the filter. The window and the button must both match,
  // so a marker for another button doesn't count.
  return PeekMessageW(&Msg, Wnd, WM_USER, WM_USER, PM_NOREMOVE) && Msg.message == WM_USER &&
         Msg.wParam == WPARAM(Wnd) && Msg.lParam == LPARAM(static_cast<TObject*>(Button));
}

// Opens the form a button has of its own. Handled stays false when there is nothing to open, which
// lets EditButtonDown try the menu and the default action next.
void ShowButtonDropDownForm(TWinControl* EditControl, TDataLink* DataLink, TField* Field, bool& Handled,
                            const TEditControlCloseDropDownFormEventKv& CloseProc,
                            const TEditControlShowDropDownFormEventKv& OnOpenDropDownForm,
                            TEditButtonControlKv* ButtonControl, TEditButtonKv* Button,
                            const TSetVarValueProcKv& SetValueProc, const Variant& Value) {
  Handled = false;
  // A control that is held down already has its drop-down open.
  if (!Button || (ButtonControl && ButtonControl->GetAlwaysDown())) return;
  // The press that closed the form (by taking the activation from it) must not open it again.
  if (EditClosedMarkerQueuedKv(EditControl, Button)) {
    // Reporting the press as handled also stops the later steps of EditButtonDown, which could
    // otherwise open something else.
    Handled = true;
    return;
  }
  TDropDownFormCallParamsKv* P = Button->GetDropDownFormParams();
  if (!P->GetDropDownForm() && P->GetDropDownFormClassName().empty()) return;
  P->SetEditControl(EditControl);
  P->SetEditButton(Button);
  P->SetEditButtonControl(ButtonControl);
  P->SetDataLink(DataLink);
  P->SetField(Field);
  P->SetOnOpenDropDownFormProc(OnOpenDropDownForm);
  P->SetOnCloseDropDownFormProc(CloseProc);
  // The default action leaves its own callbacks in these two slots; without clearing them, the
  // shared text window could take the place of the button's own form.
  P->SetOnGetActualDropDownFormProc(nullptr);
  P->SetOnCheckDataIsReadOnly(nullptr);
  P->SetOnSetVarValueProc(SetValueProc);
  // The lambda holds its own copy of Value, so the form receives the value as it was at the press,
  // even if it asks after this function has returned.
  P->SetOnGetVarValueProc([Value](Variant& V) { V = Value; });
  // A button's own form gets the named fields whatever PassParams says; other calls of the same
  // parameters (the default action) keep the plain rule.
  P->SetPassNamedFieldsAlways(true);
  try {
    P->CheckShowDropDownForm(Handled);
  } catch (...) {
    // The flag must be reset on the failing path too, or it would stay on for the default action's
    // next use of the same parameters.
    P->SetPassNamedFieldsAlways(false);
    throw;
  }
  P->SetPassNamedFieldsAlways(false);
}

// ---- The strip --------------------------------------------------------------------------------

void TCustomDBEditKv::CreateEditButtonControl(TEditButtonControlKv*& EditButtonControl) {
  // The edit becomes the owner, so the control is freed with it. No parent is set here.
  EditButtonControl = new TEditButtonControlKv(this);
  EditButtonControl->SetBounds(0, 0, 10, 17);
}

void TCustomDBEditKv::EditButtonsChanged(TObject* Sender) {
  // Before the window exists there is no strip to lay out.
  if (!FHandle) return;
  // A button enabled or disabled keeps the strip as it is laid out: only its control's look changes.
  if (auto* Button = dynamic_cast<TEditButtonKv*>(Sender); Button && Button->GetEnabledChangeOnly()) {
    UpdateEditButtonsState();
    return;
  }
  // The strip is rebuilt first, so that the state pass runs over the entries it now has.
  UpdateEditButtonsBox();
  UpdateEditButtonsState();
  UpdateEditRect();
  Invalidate();
}

void TCustomDBEditKv::EditButtonImagesChanged(TObject*, TComponent* RefComponent) {
  Invalidate();
  // FreeNotification makes the component tell this edit when it is destroyed;
  // ForgetButtonsReference is the matching cleanup that drops the pointers to it.
  if (RefComponent) RefComponent->FreeNotification(this);
}

void TCustomDBEditKv::ForgetButtonsReference(TComponent* AComponent) {
  auto Forget = [AComponent](TEditButtonKv* B) {
    // One image list may fill several slots at once, so each slot is tested on its own instead of
    // stopping at the first match.
    TEditButtonImagesKv* I = B->GetImages();
    if (I->GetNormalImages() == AComponent) I->SetNormalImages(nullptr);
    if (I->GetHotImages() == AComponent) I->SetHotImages(nullptr);
    if (I->GetPressedImages() == AComponent) I->SetPressedImages(nullptr);
    if (I->GetDisabledImages() == AComponent) I->SetDisabledImages(nullptr);
    if (B->GetDropdownMenu() == AComponent) B->SetDropdownMenu(nullptr);
  };
  // The main button and the collection are each tested for null, so the call also works while
  // either doesn't exist.
  if (FEditButton) Forget(FEditButton.get());
  if (FEditButtons)
    for (Integer I = 0; I < FEditButtons->GetCount(); ++I) Forget(FEditButtons->GetItem(I));
}

void TCustomDBEditKv::UpdateEditButtonsBox() {
  if (!FButtonsBox) return;
  FButtonsBox->BeginLayout();
  try {
    FButtonsBox->SetButtonsCount(FEditButtons->GetCount() + 1);
    FButtonsBox->SetFlat(FFlat);
    FButtonsBox->SetMaxButtonHeight(GetClientRect().Height());
    TEditButtonControlList& List = FButtonsBox->GetBtnCtlList();
    List[0].EditButton = FEditButton.get();
    for (Integer I = 0; I < FEditButtons->GetCount(); ++I) List[size_t(I) + 1].EditButton = FEditButtons->GetItem(I);
  } catch (...) {
    // BeginLayout needs its EndLayout on the failing path as well, otherwise the strip would be
    // left in the middle of a layout.
    FButtonsBox->EndLayout();
    throw;
  }
  FButtonsBox->EndLayout();
  TRect R = ButtonsRect();
  // The width is read only after EndLayout, when the new entries have been laid out. A strip with
  // no width is hidden rather than given empty bounds.
  if (FButtonsBox->GetButtonsWidth() <= 0) {
    FButtonsBox->SetVisible(false);
  } else {
    FButtonsBox->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    FButtonsBox->SetVisible(true);
  }
}

void TCustomDBEditKv::UpdateEditButtonsState() {
  if (!FButtonsBox) return;
  FButtonsBox->SetBorderActive(FBorderActive);
  FButtonsBox->UpdateEditButtonControlsState();
  // Whether a button falls back to the default action depends on its handlers, form and menu, so
  // the answer is worked out again on each refresh.
  FEditButton->SetOwnerDefaultAction(IsButtonDefaultAction(FEditButton.get()));
  for (Integer I = 0; I < FEditButtons->GetCount(); ++I)
    FEditButtons->GetItem(I)->SetOwnerDefaultAction(IsButtonDefaultAction(FEditButtons->GetItem(I)));
}

Integer TCustomDBEditKv::GetEditButtonsWidth() { return FButtonsBox ? FButtonsBox->GetButtonsWidth() : 0; }

bool TCustomDBEditKv::IsButtonDefaultAction(TEditButtonKv* EditButton) {
  // The main button has the default action whenever it is visible, even with handlers of its own.
  // An extra button has it only when it has no handler, form or menu: one with just a menu gives
  // false.
  if (EditButton == FEditButton.get()) return EditButton->GetVisible();
  TDropDownFormCallParamsKv* P = EditButton->GetDropDownFormParams();
  return !EditButton->GetOnClick() && !EditButton->GetOnDown() && !P->GetDropDownForm() &&
         P->GetDropDownFormClassName().empty() && !EditButton->GetDropdownMenu();
}

TEditButtonControlKv* TCustomDBEditKv::GetEditButtonControlByEditButton(TEditButtonKv* EditButton) {
  if (!FButtonsBox) return nullptr;
  for (TEditButtonControlLineRec& Entry : FButtonsBox->GetBtnCtlList())
    if (Entry.EditButton == EditButton) return Entry.EditButtonControl;
  return nullptr;
}

TEditButtonKv* TCustomDBEditKv::GetFirstDefaultActionEditButton() {
  // The main button wins over the extra ones, which are then tried in collection order. Hidden
  // buttons are passed over.
  if (FEditButton->GetDefaultAction() && FEditButton->GetVisible()) return FEditButton.get();
  for (Integer I = 0; I < FEditButtons->GetCount(); ++I) {
    TEditButtonKv* B = FEditButtons->GetItem(I);
    if (B->GetDefaultAction() && B->GetVisible()) return B;
  }
  return nullptr;
}

TEditButtonKv* TCustomDBEditKv::GetEditButtonByShortCut(TShortCut ShortCut) {
  // Zero means no shortcut. Without this test it would match the first visible button that has
  // none assigned.
  if (ShortCut == 0) return nullptr;
  if (FEditButton->GetVisible() && FEditButton->GetShortCut() == ShortCut) return FEditButton.get();
  for (Integer I = 0; I < FEditButtons->GetCount(); ++I)
    if (FEditButtons->GetItem(I)->GetVisible() && FEditButtons->GetItem(I)->GetShortCut() == ShortCut)
      return FEditButtons->GetItem(I);
  return nullptr;
}

// ---- Presses and clicks -----------------------------------------------------------------------

void TCustomDBEditKv::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
  // Each step below runs only while Handled is still false, so their order is the order of
  // precedence.
  Handled = false;
  if (CanFocus() && !Focused()) SetFocus();
  // The focus may not have arrived, and then the press does nothing: no handler runs and no form
  // opens.
  if (!Focused()) return;
  TEditButtonKv* Button = DBEditButtonsKv::ButtonOfControl(FButtonsBox, Sender);
  auto* Control = dynamic_cast<TEditButtonControlKv*>(Sender);
  if (!Button || !Control) return;
  bool Main = Button == FEditButton.get();
  if (Main && !Control->GetEnabled()) return;
  // Handlers may have been given to the button since the strip last looked.
  Button->SetOwnerDefaultAction(IsButtonDefaultAction(Button));
  // The main button reports to the edit's own event, an extra button to the event stored in the
  // button.
  if (Main)
    DoEvent(FOnButtonDown, Sender, TopButton, AutoRepeat, Handled);
  else
    DoEvent(Button->GetOnDown(), Sender, TopButton, AutoRepeat, Handled);
  if (!Handled)
    ShowButtonDropDownForm(this, FDataLink.get(), GetField(), Handled,
                           {this, &TCustomDBEditKv::DefaultDropDownFormClosed}, FOnOpenDropDownForm, Control, Button,
                           [this](const Variant& V) {
                             // The strip is released before the value is set, so an exception from
                             // SetValue can't leave a button held down.
                             ReleaseButtonControls();
                             SetValue(V);
                           },
                           Variant(GetText()));
  if (!Handled) Handled = DBEditButtonsKv::PopupDropdownMenu(Button, Control);
  // A main button with an Action gets no default action on the press.
  if (!Handled && Button->GetDefaultAction() && (!Main || !Button->GetAction()))
    DefaultEditButtonDown(Button, Control, Handled, AutoRepeat, TopButton);
}

void TCustomDBEditKv::EditButtonClick(TObject* Sender) {
  bool Handled = false;
  TEditButtonKv* Button = DBEditButtonsKv::ButtonOfControl(FButtonsBox, Sender);
  if (Button) {
    Button->SetOwnerDefaultAction(IsButtonDefaultAction(Button));
    // The button's own click comes first; the edit's event, for the main button only, and the
    // default action follow while it stays unhandled.
    Button->Click(Sender, Handled);
    if (!Handled && Button == FEditButton.get()) DoEvent(FOnButtonClick, Sender, Handled);
    if (!Handled && Button->GetDefaultAction())
      DefaultEditButtonClick(Button, dynamic_cast<TEditButtonControlKv*>(Sender), Handled);
  }
  // A second click on the button that holds the drop-down open closes it without accepting.
  // FNoClickCloseUp suppresses this for one click only, as it is cleared right after.
  if (!Handled && FDroppedDown && !FNoClickCloseUp && Sender == FDroppedDownButtonControl) CloseUp(false);
  FNoClickCloseUp = false;
}

void TCustomDBEditKv::EditButtonMouseMove(TObject* Sender, TShiftState, Integer X, Integer Y) {
  auto* Control = dynamic_cast<TControl*>(Sender);
  // Once the pointer is dragged off the control, say to X = -1, the next click is no longer exempt
  // from closing the drop-down.
  if (Control && (X < 0 || X >= Control->GetWidth() || Y < 0 || Y > Control->GetHeight())) FNoClickCloseUp = false;
}

void TCustomDBEditKv::EditButtonDropDown(TEditButtonKv*, TEditButtonControlKv*, bool&) {
  // An open MRU list is closed without accepting, so that it doesn't stay open beside the new
  // drop-down.
  if (FMRUList && FMRUList->GetDroppedDown()) FMRUList->CloseUp(false);
}

void TCustomDBEditKv::DefaultEditButtonDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                            bool& Handled, bool, bool) {
  // The hook receives true for a press. Without a hook, only the styles that would have opened the
  // text window on a press ask for the startup.
  if (DBEditDefaultEditButtonActionProc)
    DBEditDefaultEditButtonActionProc(this, EditButton, EditButtonControl, true, Handled);
  else if (EditButton->GetStyle() == ebsDropDownKv || EditButton->GetStyle() == ebsAltDropDownKv)
    NeedDBCtrlsKvStartup(L"The edit's text window");
}

void TCustomDBEditKv::DefaultEditButtonClick(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                             bool& Handled) {
  // The click's counterpart of DefaultEditButtonDown: the hook receives false, and the styles
  // tested are those that act on a click.
  if (DBEditDefaultEditButtonActionProc)
    DBEditDefaultEditButtonActionProc(this, EditButton, EditButtonControl, false, Handled);
  else if (EditButton->GetStyle() == ebsEllipsisKv || EditButton->GetStyle() == ebsGlyphKv)
    NeedDBCtrlsKvStartup(L"The edit's text window");
}

// ---- Drop-down forms --------------------------------------------------------------------------

void TCustomDBEditKv::DoOpenDropDownForm(TWinControl* EditControl, TEditButtonKv* Button, TCustomForm*& DropDownForm,
                                         TDynVarsKv* DynParams) {
  // The state is set on each opening because a shared window keeps what the last edit gave it.
  // This happens before the event, so a handler can still change it. Forms of other classes are
  // left alone.
  if (auto* Form = dynamic_cast<TCustomDropDownFormKv*>(DropDownForm))
    Form->SetReadOnly(FReadOnly || !FDataLink->GetCanModify());
  DoEvent(FOnOpenDropDownForm, EditControl, Button, DropDownForm, DynParams);
}

void TCustomDBEditKv::GetMemoEditWindow(TCustomForm*& DropDownForm, bool& FreeFormOnClose) {
  DropDownForm = DefaultTextDropDownFormClass ? GetGlobalDropDownFormKv(DefaultTextDropDownFormClass) : nullptr;
  // The shared window must outlive this use, so the caller is told not to free it. With no window,
  // the flag keeps the caller's value.
  if (DropDownForm) FreeFormOnClose = false;
}

void TCustomDBEditKv::DefaultDropDownFormClosed(TWinControl* EditControl, TEditButtonKv* Button, bool Accept,
                                                TCustomForm* DropDownForm, TDynVarsKv* DynParams) {
  // The button comes up before the event fires, so it isn't left down if the handler raises.
  ReleaseButtonControls();
  DoEvent(FOnCloseDropDownForm, EditControl, Button, Accept, DropDownForm, DynParams);
}

void TCustomDBEditKv::ReleaseButtonControls() {
  if (!FButtonsBox) return;
  // Only the pressed look is undone here. The record of which button is dropped down is reset by
  // ClearDroppedDownButton.
  for (TEditButtonControlLineRec& Entry : FButtonsBox->GetBtnCtlList())
    if (Entry.EditButtonControl && Entry.EditButtonControl->GetAlwaysDown()) {
      Entry.EditButtonControl->SetAlwaysDown(false);
      Entry.EditButtonControl->Invalidate();
    }
}

void TCustomDBEditKv::SetDroppedDownButton(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl) {
  FDroppedDown = true;
  FDroppedDownButton = EditButton;
  FDroppedDownButtonControl = EditButtonControl;
  // A drop-down can be opened without a strip control; the state is then recorded with no control
  // to hold down.
  if (EditButtonControl) {
    EditButtonControl->SetAlwaysDown(true);
    EditButtonControl->Invalidate();
  }
}

void TCustomDBEditKv::ClearDroppedDownButton() {
  // The control is released while the pointer to it is still known; the fields are cleared
  // afterwards.
  if (FDroppedDownButtonControl) {
    FDroppedDownButtonControl->SetAlwaysDown(false);
    FDroppedDownButtonControl->Invalidate();
  }
  FDroppedDown = false;
  FDroppedDownButton = nullptr;
  FDroppedDownButtonControl = nullptr;
}
