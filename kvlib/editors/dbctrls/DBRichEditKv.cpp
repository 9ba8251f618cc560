/*
 * Binds a rich edit window to a data set field, or lets it hold formatted text of its own, with
 * edit buttons, drop-down forms and a caption label. The data link's events drive it: DataChange
 * shows the field, LoadMemo loads blobs, UpdateData writes the text back. FMemoLoaded tells real
 * content from a placeholder, and FSettingText tells the code's own text changes from the user's.
 * A bound window stays read-only until EditCanModify has put the link into editing, so keys, cut,
 * paste and clear ask it first. A drop-down form's value returns through SetRtfText.
 */
#include "kvlib/editors/dbctrls/DBRichEditKv.h"

#include <richedit.h>

#include <algorithm>

#include "framework/DB.h"
#include "framework/DBCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/RichEditFormsKv.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/KvLibVCL.h"

// While this is null, buttons whose default action needs the text window end in
// NeedDBCtrlsKvStartup instead.
void (*DBRichEditDefaultEditButtonActionProc)(TWinControl*, TEditButtonKv*, TEditButtonControlKv*, bool,
                                              bool&) = nullptr;

TCustomDBRichEditKv::TCustomDBRichEditKv(TComponent* AOwner) : TCustomRichEdit(AOwner) {
  // The base setter is named outright because this class's SetReadOnly writes to the data link,
  // which is made only on the next line.
  TCustomEdit::SetReadOnly(true);
  FDataLink = std::make_unique<TFieldDataLinkKv>();
  FDataLink->SetControl(this);
  FDataLink->SetOnDataChange({this, &TCustomDBRichEditKv::DataChange});
  FDataLink->SetOnEditingChange({this, &TCustomDBRichEditKv::EditingChange});
  FDataLink->SetOnUpdateData({this, &TCustomDBRichEditKv::UpdateData});
  FDynProps = std::make_unique<TDynVarsKv>(this);
  FButtonsBox = new TEditButtonsBoxKv(this);
  FButtonsBox->SetBounds(0, 0, 0, 0);
  FButtonsBox->SetVisible(false);
  FButtonsBox->SetParent(this);
  FButtonsBox->SetOnDown({this, &TCustomDBRichEditKv::EditButtonDown});
  FButtonsBox->SetOnButtonClick({this, &TCustomDBRichEditKv::EditButtonClick});
  FButtonsBox->SetOnButtonMouseMove({this, &TCustomDBRichEditKv::EditButtonMouseMove});
  FButtonsBox->SetOnButtonMouseUp({this, &TCustomDBRichEditKv::EditButtonMouseUp});
  FEditButtons = std::make_unique<TEditButtonsKv>(this, TVisibleEditButtonKv::StaticClass());
  FEditButtons->SetOnChanged({this, &TCustomDBRichEditKv::EditButtonsChanged});
  FControlLabel = new TControlLabelKv(this);
  // Lets Notification clear the pointer when the label is freed before the edit.
  FControlLabel->FreeNotification(this);
  FControlLabel->SetFocusControl(this);
  FControlLabelLocation = std::make_unique<TControlLabelLocationKv>(this);
}

// The link's handlers go before its data source does, so that detaching cannot call DataChange or
// UpdateData on a control being taken apart.
TCustomDBRichEditKv::~TCustomDBRichEditKv() {
  FDataLink->SetOnDataChange(nullptr);
  FDataLink->SetOnEditingChange(nullptr);
  FDataLink->SetOnUpdateData(nullptr);
  FDataLink->SetDataSource(nullptr);
  FEditButtons.reset();
  FDataLink.reset();
  FControlLabelLocation.reset();
}

void TCustomDBRichEditKv::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FControlLabel) FControlLabel = nullptr;
  if (AComponent == FButtonsBox) FButtonsBox = nullptr;
  if (FDataLink && AComponent == FDataLink->GetDataSource()) SetDataSource(nullptr);
}

// ---- Properties -------------------------------------------------------------------------------

String TCustomDBRichEditKv::GetDataField() { return FDataLink->GetFieldName(); }
void TCustomDBRichEditKv::SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }
TDataSource* TCustomDBRichEditKv::GetDataSource() { return FDataLink->GetDataSource(); }

void TCustomDBRichEditKv::SetDataSource(TDataSource* Value) {
  FDataLink->SetDataSource(Value);
  // Asks for word when the data source is freed, even under another owner; Notification then
  // detaches the link.
  if (Value) Value->FreeNotification(this);
}

TField* TCustomDBRichEditKv::GetField() { return FDataLink->GetField(); }
bool TCustomDBRichEditKv::GetReadOnly() const { return FDataLink->GetReadOnly(); }

// The property lives in the link. The window's own flag is a different thing, worked out again
// from the link's state.
void TCustomDBRichEditKv::SetReadOnly(bool Value) {
  FDataLink->SetReadOnly(Value);
  UpdateReadOnlyState();
}

bool TCustomDBRichEditKv::DataIndepended() { return FDataLink->IsDataIndepended(); }

// Turning it on loads a waiting blob at once; turning it off leaves the shown text until the next
// DataChange.
void TCustomDBRichEditKv::SetAutoDisplay(bool Value) {
  if (FAutoDisplay == Value) return;
  FAutoDisplay = Value;
  if (Value) LoadMemo();
}

// ---- Text -------------------------------------------------------------------------------------

void TCustomDBRichEditKv::ShowText(const String& Text) {
  // While the flag stands, Change neither reports a modification nor marks the memo loaded. The
  // local struct drops it on every way out, exceptions included.
  FSettingText = true;
  struct TReset {
    bool& F;
    ~TReset() { F = false; }
  } Reset{FSettingText};
  GetLines()->SetText(Text);
}

// The counterpart of ShowText for formatted text. An EStreamError passes to the caller; LoadMemo
// and CreateWnd answer it by showing the text as plain.
void TCustomDBRichEditKv::SetRichText(const String& Text) {
  FSettingText = true;
  struct TReset {
    bool& F;
    ~TReset() { F = false; }
  } Reset{FSettingText};
  SetRichTextKv(this, Text);
}

String TCustomDBRichEditKv::GetRtfText() {
  // Between loading and window creation, or while the window is being recreated, the kept copy is
  // the value.
  if (!HandleAllocated() && FHasInternalText) return FInternalRtfText;
  return GetRichTextKv(this);
}

// Assigns the value and, when bound, carries it through to the field. A bound control ignores it
// at design time, so that designing a form does not change data.
void TCustomDBRichEditKv::SetRtfText(const String& Value) {
  bool Bound = !DataIndepended();
  if (Bound && GetComponentState().Contains(csDesigning)) return;
  if (Bound) FDataLink->Edit();
  // Text is held back only while the form is loading and there is no window yet; CreateWnd hands
  // it over.
  if (HandleAllocated() || !GetComponentState().Contains(csLoading)) {
    SetRichText(Value);
  } else {
    FInternalRtfText = Value;
    FHasInternalText = true;
  }
  FMemoLoaded = true;
  // Set while UpdateData is writing the field: posting again from here would nest one update in
  // another.
  if (FDataPosting) return;
  try {
    FDataLink->Modified();
    // Leads to UpdateData, which reads the text back from the window. If the field refuses it, the
    // link is reset to show the field's value again and the exception goes on to the caller.
    FDataLink->UpdateRecord();
  } catch (...) {
    FDataLink->Reset();
    throw;
  }
}

void TCustomDBRichEditKv::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  // Only unbound text is stored with the form; bound text belongs to the field. Reading goes
  // through SetRtfText, which keeps the text until the window exists.
  bool Store = HandleAllocated() && GetTextLen() > 0 && DataIndepended();
  Filer->DefineProperty(
      L"RtfText", [this](TReader* Reader) { SetRtfText(Reader->ReadString()); },
      [this](TWriter* Writer) { Writer->WriteString(GetRtfText()); }, Store);
}

void TCustomDBRichEditKv::CreateWnd() {
  inherited::CreateWnd();
  UpdateEditButtonsBox();
  if (FHasInternalText) {
    // The flag falls and the text moves out before it is shown, so that from here on GetRtfText
    // reads the window and no stale copy remains, even if showing it fails.
    FHasInternalText = false;
    String Text;
    Text.swap(FInternalRtfText);
    try {
      SetRichText(Text);
    } catch (const EStreamError&) {
      // Formatted text the window must not be given (read with the form) shows as it is stored.
      ShowText(Text);
    }
  }
}

void TCustomDBRichEditKv::DestroyWnd() {
  // Only a recreation keeps the text, for the CreateWnd that follows. It must be read before the
  // inherited call, which destroys the window holding it.
  if (GetControlState().Contains(csRecreating)) {
    FInternalRtfText = GetRichTextKv(this);
    FHasInternalText = true;
  }
  inherited::DestroyWnd();
}

// ---- Data -------------------------------------------------------------------------------------

void TCustomDBRichEditKv::LoadMemo() {
  // Loads a blob once; DataChange clears FMemoLoaded to force another load. Fields that are not
  // blobs are shown by DataChange itself.
  if (FMemoLoaded) return;
  TField* Field = GetField();
  if (!Field || !Field->IsBlob()) return;
  try {
    try {
      SetRichText(Field->GetAsString());
    } catch (const EStreamError&) {
      // Formatted text the window cannot read shows as it is stored.
      ShowText(Field->GetAsString());
    }
    FMemoLoaded = true;
  } catch (const EOutOfResources& E) {
    // FMemoLoaded stays false here, so the message in the window stays read-only and cannot be
    // edited into the field.
    ShowText(L"(" + E.Message() + L")");
  }
  // The read-only state depends on FMemoLoaded, which may just have changed.
  EditingChange(this);
}

void TCustomDBRichEditKv::DataChange(TObject*) {
  // Chooses what the window shows: a plain field's text, a blob's content, a blob's placeholder,
  // or nothing without a field. An unbound control matches no branch and keeps its text.
  TField* Field = GetField();
  if (Field && !Field->IsBlob()) {
    // The focused edit shows the text to be edited, otherwise the formatted one: a number field
    // might show 1,234.50 and, once entered, 1234.5.
    ShowText(FFocused && Field->CanModify() ? Field->GetText() : Field->GetDisplayText());
    FMemoLoaded = true;
  } else if (Field && (FAutoDisplay || (FDataLink->GetEditing() && FMemoLoaded))) {
    // The user's own edit stays while the field still holds what it held when editing began.
    if (!(FDataLink->GetEditing() && FMemoLoaded && Field->GetAsString() == FDataSave)) {
      // Without this LoadMemo would return at its first test.
      FMemoLoaded = false;
      LoadMemo();
    }
  } else if (Field) {
    // With AutoDisplay off, a blob labelled Notes shows as (Notes) until Enter or a double click
    // loads it.
    ShowText(L"(" + Field->GetDisplayLabel() + L")");
    FMemoLoaded = false;
  } else if (!DataIndepended()) {
    ShowText(GetComponentState().Contains(csDesigning) ? GetName() : String());
    FMemoLoaded = false;
  }
  if (HandleAllocated()) RedrawWindow(GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
  if (FControlLabel) FControlLabel->RefreshCaption();
  // Comes after the branches, since they decide FMemoLoaded.
  UpdateReadOnlyState();
}

// A bound window is writable only while the link is editing and real content is loaded. Typing
// still works from the read-only state: KeyPress starts the edit before the character reaches the
// window, and the link's EditingChange lifts the flag.
void TCustomDBRichEditKv::UpdateReadOnlyState() {
  if (DataIndepended()) TCustomEdit::SetReadOnly(FDataLink->GetReadOnly());
  else TCustomEdit::SetReadOnly(!(FDataLink->GetEditing() && FMemoLoaded));
}

void TCustomDBRichEditKv::EditingChange(TObject*) { UpdateReadOnlyState(); }

bool TCustomDBRichEditKv::EditCanModify() {
  if (FDataLink->GetEditing()) return true;
  // Remembers the blob as it was before editing, so that DataChange can tell a changed field from
  // one that still holds the old value. It must precede Edit, which may itself set off DataChange.
  // An edit already running keeps its first copy.
  if (TField* Field = GetField(); Field && Field->IsBlob()) FDataSave = Field->GetAsString();
  return FDataLink->Edit();
}

void TCustomDBRichEditKv::UpdateData(TObject*) {
  if (DataIndepended()) return;
  TField* Field = GetField();
  if (!Field) return;
  // A SetRtfText call made while this stands changes the window but does not post again.
  FDataPosting = true;
  struct TReset {
    bool& F;
    ~TReset() { F = false; }
  } Reset{FDataPosting};
  // A blob receives the formatted text; other fields receive the bare text, without formatting.
  if (Field->IsBlob()) Field->SetAsString(GetRichTextKv(this));
  else Field->SetText(GetText());
}

void TCustomDBRichEditKv::Change() {
  // Text set by ShowText or SetRichText is not a modification. A change by the user in an edit not
  // yet marked loaded makes its content count as loaded.
  if (FMemoLoaded && !FSettingText) FDataLink->Modified();
  if (!FSettingText) FMemoLoaded = true;
  inherited::Change();
}

// ---- Focus and keys ---------------------------------------------------------------------------

void TCustomDBRichEditKv::CMEnter(TCMEnter& Message) {
  // Set before the reset, because the DataChange that follows uses it to pick the edit text over
  // the display text.
  FFocused = true;
  if (!DataIndepended() && GetField() && !GetField()->IsBlob()) FDataLink->Reset();
  inherited::Dispatch(&Message);
}

void TCustomDBRichEditKv::CMExit(TCMExit& Message) {
  // Posts the text before the focus is given up. If the field refuses it, the focus returns here,
  // FFocused stays true and the exit is not passed on.
  try {
    FDataLink->UpdateRecord();
  } catch (...) {
    SetFocus();
    throw;
  }
  FFocused = false;
  inherited::Dispatch(&Message);
}

// Hands out a bare pointer; the control keeps ownership of the link.
void TCustomDBRichEditKv::CMGetDataLink(TMessage& Message) { Message.Result = LRESULT(FDataLink.get()); }

void TCustomDBRichEditKv::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  if (!FMemoLoaded) return;
  // These keys change the text without necessarily arriving as a printable character: Delete,
  // Backspace, Shift+Insert, Ctrl+V and Ctrl+X. Each must start an edit first, and is swallowed
  // when that is refused.
  bool Editing = Key == VK_DELETE || Key == VK_BACK || (Key == VK_INSERT && Shift.Contains(ssShift)) ||
                 ((Key == L'V' || Key == L'X') && Shift.Contains(ssCtrl));
  if (Editing && !EditCanModify()) Key = 0;
}

void TCustomDBRichEditKv::KeyPress(Char& Key) {
  inherited::KeyPress(Key);
  if (DataIndepended() || Key == 0) return;
  // A placeholder takes no typing: Enter loads the blob, and every key is swallowed, Enter too, so
  // that it adds no line break.
  if (!FMemoLoaded) {
    if (Key == VK_RETURN) LoadMemo();
    Key = 0;
    return;
  }
  TField* Field = GetField();
  if (Key >= 32 && Field && !Field->IsValidChar(Key)) {
    MessageBeep(0);
    Key = 0;
    return;
  }
  // Control characters that do not change the text pass.
  static const bool Pass[32] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1,
                                1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 1};
  // Ctrl+C arrives as 3 and passes without starting an edit; Enter (13) and Escape (27) have a 0
  // entry and go on to the tests below.
  if (Key < 32 && Pass[Key]) return;
  if (Key == VK_ESCAPE) {
    // Marked not loaded first: a reset would otherwise keep the user's edit of a blob.
    FMemoLoaded = false;
    FDataLink->Reset();
    // With AutoDisplay off the reset leaves only the placeholder, so a blob the user had open is
    // loaded again here. A plain field is already marked loaded by DataChange.
    if (!FMemoLoaded) LoadMemo();
    Key = 0;
    return;
  }
  if (!EditCanModify()) Key = 0;
}

// Cut, paste and clear can come from a menu or from code without any key, so each message starts
// the edit itself and is dropped when that is refused.
void TCustomDBRichEditKv::WMCut(TMessage& Message) {
  if (EditCanModify()) inherited::Dispatch(&Message);
}

void TCustomDBRichEditKv::WMPaste(TMessage& Message) {
  if (EditCanModify()) inherited::Dispatch(&Message);
}

void TCustomDBRichEditKv::WMClear(TMessage& Message) {
  if (EditCanModify()) inherited::Dispatch(&Message);
}

void TCustomDBRichEditKv::WMLButtonDblClk(TMessage& Message) {
  // On a placeholder the double click loads the blob; on loaded text it keeps its usual meaning.
  if (!FMemoLoaded) LoadMemo();
  else inherited::Dispatch(&Message);
}

bool TCustomDBRichEditKv::UseRightToLeftAlignment() const {
  if (!inherited::UseRightToLeftAlignment()) return false;
  return DBUseRightToLeftAlignment(const_cast<TCustomDBRichEditKv*>(this), FDataLink ? FDataLink->GetField() : nullptr);
}

// ---- Edit buttons -----------------------------------------------------------------------------

void TCustomDBRichEditKv::EditButtonsChanged(TObject*) { UpdateEditButtonsBox(); }

// Matches the button controls to the button collection, places the box at the edge and narrows the
// text rectangle. It needs the window handle, so CreateWnd calls it again for buttons set up
// earlier.
void TCustomDBRichEditKv::UpdateEditButtonsBox() {
  if (!FButtonsBox || !HandleAllocated()) return;
  FButtonsBox->BeginLayout();
  FButtonsBox->SetButtonsCount(FEditButtons->GetCount());
  FButtonsBox->SetMaxButtonHeight(GetClientRect().Height());
  bool DefaultGiven = false;
  for (Integer I = 0; I < FEditButtons->GetCount(); ++I) {
    TEditButtonKv* B = FEditButtons->GetItem(I);
    FButtonsBox->GetBtnCtlList()[size_t(I)].EditButton = B;
    // Only the first button without handlers of its own gets the default action. Of three buttons
    // where the first has OnClick, the second gets it and the third does not.
    bool Free = !B->GetOnClick() && !B->GetOnDown();
    B->SetOwnerDefaultAction(Free && !DefaultGiven);
    DefaultGiven = DefaultGiven || Free;
  }
  FButtonsBox->EndLayout();
  // Asked after EndLayout, when the buttons are laid out. With a client width of 200 and buttons
  // 17 wide, the box starts at 183 and the text ends there; right to left, the box starts at 0 and
  // the text at 17.
  Integer W = FButtonsBox->GetButtonsWidth();
  TRect C = GetClientRect();
  Integer Left = UseRightToLeftAlignment() ? 0 : C.Right - W;
  if (W <= 0) {
    FButtonsBox->SetVisible(false);
  } else {
    FButtonsBox->SetBounds(Left, 0, W, FButtonsBox->GetButtonHeight());
    FButtonsBox->SetVisible(true);
  }
  // The text keeps clear of the buttons.
  RECT R{C.Left, C.Top, C.Right, C.Bottom};
  if (UseRightToLeftAlignment()) R.left += std::max(W, 0);
  else R.right -= std::max(W, 0);
  SendMessageW(GetHandle(), EM_SETRECT, 0, LPARAM(&R));
}

void TCustomDBRichEditKv::WMSize(TWMSize& Message) {
  inherited::Dispatch(&Message);
  UpdateEditButtonsBox();
  UpdateLabelPos();
}

// Finds the collection's button behind a clicked control; null for a sender that is not in the
// box.
TEditButtonKv* TCustomDBRichEditKv::ButtonOfControl(TObject* Sender) {
  auto* Control = dynamic_cast<TEditButtonControlKv*>(Sender);
  if (!Control || !FButtonsBox) return nullptr;
  for (const TEditButtonControlLineRec& Entry : FButtonsBox->GetBtnCtlList())
    if (Entry.EditButtonControl == Control) return Entry.EditButton;
  return nullptr;
}

void TCustomDBRichEditKv::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
  if (CanFocus()) SetFocus();
  auto* Control = dynamic_cast<TEditButtonControlKv*>(Sender);
  TEditButtonKv* B = ButtonOfControl(Sender);
  if (!Control || !B) return;
  // The steps run in order until one sets Handled: the button's own event, its drop-down form, its
  // menu, then the default action.
  DoEvent(B->GetOnDown(), Sender, TopButton, AutoRepeat, Handled);
  if (!Handled) DoOpenDropDownForm(B, Control, Handled);
  if (!Handled && B->GetDropdownMenu()) {
    // The menu opens at the lower left corner of the button.
    TPoint P = Control->ClientToScreen(TPoint(0, Control->GetHeight()));
    B->GetDropdownMenu()->Popup(P.X, P.Y);
    Handled = true;
  }
  if (!Handled && B->GetDefaultAction()) {
    if (DBRichEditDefaultEditButtonActionProc)
      DBRichEditDefaultEditButtonActionProc(this, B, Control, true, Handled);
    else if (B->GetStyle() == ebsDropDownKv || B->GetStyle() == ebsAltDropDownKv)
      NeedDBCtrlsKvStartup(L"The rich edit's text window");
  }
}

void TCustomDBRichEditKv::EditButtonClick(TObject* Sender) {
  TEditButtonKv* B = ButtonOfControl(Sender);
  if (!B) return;
  bool Handled = false;
  B->Click(this, Handled);
  if (!Handled) {
    TEditButtonControlKv* First =
        FButtonsBox && !FButtonsBox->GetBtnCtlList().empty() ? FButtonsBox->GetBtnCtlList()[0].EditButtonControl : nullptr;
    // A click on the first button closes an open form, except the click that ends the very press
    // which opened it: OpenDropDownCall sets FNoClickCloseUp for that one, and it is cleared below
    // so that the next click closes.
    if (FDroppedDown && !FNoClickCloseUp && Sender == First)
      CloseUp();
    else if (B->GetDefaultAction() && DBRichEditDefaultEditButtonActionProc)
      DBRichEditDefaultEditButtonActionProc(this, B, dynamic_cast<TEditButtonControlKv*>(Sender), false, Handled);
    else if (B->GetDefaultAction() && B->GetStyle() == ebsEllipsisKv)
      NeedDBCtrlsKvStartup(L"The rich edit's text window");
  }
  FNoClickCloseUp = false;
}

void TCustomDBRichEditKv::EditButtonMouseMove(TObject*, TShiftState, Integer, Integer) {}

void TCustomDBRichEditKv::EditButtonMouseUp(TObject* Sender, TMouseButton, TShiftState, Integer X, Integer Y) {
  auto* Control = dynamic_cast<TControl*>(Sender);
  // A release outside the button brings no click to clear the flag, so it is cleared here;
  // otherwise the next real click would fail to close the form.
  if (Control && !Control->GetClientRect().Contains(TPoint(X, Y))) FNoClickCloseUp = false;
}

// ---- Drop-down --------------------------------------------------------------------------------

void TCustomDBRichEditKv::PrepareDropDownCall(TEditButtonKv* Button, TEditButtonControlKv* Control,
                                              const TGetDropDownFormEventKv& FormGetter) {
  // Fills the button's call parameters afresh for every opening. The form reads and writes the
  // value through the callbacks below, as formatted text. A null FormGetter leaves the choice to
  // the form or class name set in the parameters.
  TDropDownFormCallParamsKv* P = Button->GetDropDownFormParams();
  P->SetEditButton(Button);
  P->SetEditButtonControl(Control);
  P->SetEditControl(this);
  P->SetOnOpenDropDownFormProc(FOnOpenDropDownForm);
  P->SetOnCloseDropDownFormProc({this, &TCustomDBRichEditKv::DropDownFormClosed});
  P->SetDataLink(FDataLink.get());
  P->SetField(GetField());
  P->SetOnGetVarValueProc([this](Variant& V) { V = Variant(GetRtfText()); });
  P->SetOnSetVarValueProc([this](const Variant& V) {
    ReleaseButtonControls();
    SetRtfText(VarToStr(V));
  });
  P->SetOnGetActualDropDownFormProc(FormGetter);
  P->SetOnCheckDataIsReadOnly([this](bool& ReadOnly) {
    // Can only add a reason for read-only; a true passed in stays true.
    ReadOnly = ReadOnly || GetReadOnly() || (!DataIndepended() && !FDataLink->GetCanModify());
  });
}

void TCustomDBRichEditKv::OpenDropDownCall(TEditButtonKv* Button, bool& Handled) {
  // The press that closed the form (by taking the activation from it) must not open it again.
  if (EditClosedMarkerQueuedKv(this, Button)) {
    // Counts as handled, so that EditButtonDown does not go on to the menu or the default action.
    Handled = true;
    return;
  }
  Button->GetDropDownFormParams()->CheckShowDropDownForm(Handled);
  if (!Handled) return;
  // Recorded only once a form was shown; CloseUp relies on both the flag and the button.
  FDroppedDown = true;
  FDroppedDownButton = Button;
  FNoClickCloseUp = true;
}

void TCustomDBRichEditKv::DoOpenDropDownForm(TEditButtonKv* Button, TEditButtonControlKv* Control, bool& Handled) {
  TDropDownFormCallParamsKv* P = Button->GetDropDownFormParams();
  // Without a form or class name, Handled stays as it was and EditButtonDown tries its next step.
  if (!P->GetDropDownForm() && P->GetDropDownFormClassName().empty()) return;
  PrepareDropDownCall(Button, Control, nullptr);
  OpenDropDownCall(Button, Handled);
}

void TCustomDBRichEditKv::DropDownRichEditWindow(TEditButtonKv* Button, TEditButtonControlKv* Control, bool& Handled) {
  PrepareDropDownCall(Button, Control, {this, &TCustomDBRichEditKv::GetRichEditWindow});
  OpenDropDownCall(Button, Handled);
}

void TCustomDBRichEditKv::DropDownFormClosed(TWinControl* EditControl, TEditButtonKv* Button, bool Accept,
                                             TCustomForm* DropDownForm, TDynVarsKv* DynParams) {
  // The state is cleared before the event runs, so a handler already sees the edit as closed. The
  // value is not written here; it comes through the set-value callback of PrepareDropDownCall.
  FDroppedDown = false;
  FDroppedDownButton = nullptr;
  ReleaseButtonControls();
  DoEvent(FOnCloseDropDownForm, EditControl, Button, Accept, DropDownForm, DynParams);
}

// Only asks the form to close; FDroppedDown falls when the form reports back through
// DropDownFormClosed.
void TCustomDBRichEditKv::CloseUp() {
  if (!FDroppedDown || !FDroppedDownButton) return;
  TCustomForm* Form = FDroppedDownButton->GetDropDownFormParams()->GetOpenForm();
  IDropDownFormKv* Intf = nullptr;
  if (Form && Supports(Form, Intf)) Intf->Close();
  ReleaseButtonControls();
}

// Lets go of buttons held down for a drop-down, repainting only those that change.
void TCustomDBRichEditKv::ReleaseButtonControls() {
  if (!FButtonsBox) return;
  for (TEditButtonControlLineRec& Entry : FButtonsBox->GetBtnCtlList())
    if (Entry.EditButtonControl && Entry.EditButtonControl->GetAlwaysDown()) {
      Entry.EditButtonControl->SetAlwaysDown(false);
      Entry.EditButtonControl->Invalidate();
    }
}

void TCustomDBRichEditKv::GetRichEditWindow(TCustomForm*& Form, bool& FreeFormOnClose) {
  // The window's resource names classes the editors' start registers.
  NeedDBCtrlsKvStartup(L"The rich edit's text window");
  Form = TRichEditWinKv::GlobalInstance();
  // The window is one shared instance, so the caller must not free it.
  if (Form) FreeFormOnClose = false;
}

// Has the signature of DBRichEditDefaultEditButtonActionProc. Drop-down styles act on the press
// and the ellipsis on the click, so each call for the other phase leaves Handled alone.
void DBRichEditDefaultEditButtonAction(TWinControl* EditControl, TEditButtonKv* EditButton,
                                       TEditButtonControlKv* EditButtonControl, bool IsMouseDown, bool& Handled) {
  auto* Edit = dynamic_cast<TCustomDBRichEditKv*>(EditControl);
  if (!Edit) throw EInvalidCast(L"Invalid class typecast");
  TEditButtonStyleKv Style = EditButton->GetStyle();
  if ((Style == ebsDropDownKv || Style == ebsAltDropDownKv) && IsMouseDown) {
    Edit->DropDownRichEditWindow(EditButton, EditButtonControl, Handled);
  } else if (Style == ebsEllipsisKv && !IsMouseDown) {
    Edit->EditInRichEditWindow();
    Handled = true;
  }
}

// ---- Change notification ----------------------------------------------------------------------

void TCustomDBRichEditKv::SetChangeEvents(bool Value) {
  if (!HandleAllocated()) return;
  // Changes only the ENM_CHANGE bit; the other notifications in the mask stay as they are.
  auto Mask = LPARAM(SendMessageW(GetHandle(), EM_GETEVENTMASK, 0, 0));
  SendMessageW(GetHandle(), EM_SETEVENTMASK, 0, Value ? (Mask | ENM_CHANGE) : (Mask & ~LPARAM(ENM_CHANGE)));
}

void TCustomDBRichEditKv::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_USER:
      // The drop-down's close marker, only ever peeked at: it must not reach the rich edit,
      // where the number means something else.
      if (HandleAllocated() && Message.WParam == WPARAM(GetHandle())) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // A click only moves the caret or selects: no change to report.
      SetChangeEvents(false);
      struct TRestore {
        TCustomDBRichEditKv* E;
        // Restores the notification even when the inherited handler throws.
        ~TRestore() { E->SetChangeEvents(true); }
      } Restore{this};
      inherited::WndProc(Message);
      return;
    }
    default: break;
  }
  inherited::WndProc(Message);
}

// Edits a copy of the text in the shared window and assigns it only on acceptance; returns whether
// it did.
bool TCustomDBRichEditKv::EditInRichEditWindow() {
  TCustomForm* Window = nullptr;
  bool FreeFormOnClose = true;
  GetRichEditWindow(Window, FreeFormOnClose);
  auto* Form = dynamic_cast<TCustomDropDownFormKv*>(Window);
  String Text = GetRtfText();
  bool Accepted = false;
  bool ReadOnly = GetReadOnly() || (!DataIndepended() && GetField() && !GetField()->CanModify());
  if (!EditTextInWindowKv(Form, Text, ReadOnly, Accepted) || !Accepted) return false;
  SetRtfText(Text);
  return true;
}

// ---- Label ------------------------------------------------------------------------------------

void TCustomDBRichEditKv::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!GetComponentState().Contains(csLoading)) UpdateLabelPos();
}

void TCustomDBRichEditKv::SetParent(TWinControl* AParent) {
  inherited::SetParent(AParent);
  if (!FControlLabel) return;
  FControlLabel->UpdateParent();
  FControlLabel->UpdateVisibility();
  FControlLabel->RefreshCaption();
}

String TCustomDBRichEditKv::GetFieldDisplayName() {
  TField* Field = GetField();
  return Field ? Field->GetDisplayName() : GetName();
}

Integer TCustomDBRichEditKv::GetTextBaseline() {
  // A font height of 13 with a border of 1 gives 13 + 2 + 1 = 16.
  return GetFontTextHeight(nullptr, GetFont(), false) + 2 * GetSystemMetrics(SM_CYBORDER) + 1;
}

void TCustomDBRichEditKv::UpdateLabelPos() {
  // Either can be null, the label for instance once Notification has seen it freed.
  if (!FControlLabel || !FControlLabelLocation) return;
  TPoint Pos;
  FControlLabelLocation->CalcLabelPosForControl(FControlLabel->GetWidth(), FControlLabel->GetHeight(), Pos);
  FControlLabel->SetBounds(Pos.X, Pos.Y, FControlLabel->GetWidth(), FControlLabel->GetHeight());
}

void TCustomDBRichEditKv::LabelPositionChanged() {
  if (!GetComponentState().Contains(csLoading)) UpdateLabelPos();
}
