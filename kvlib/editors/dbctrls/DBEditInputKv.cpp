// The data-aware edit's keys, characters, clipboard and focus (part of the unit DBCtrlsKv).

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/Forms.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"

namespace DBEditInputKv {

// Codes from 256 up are refused first, because the cast to BYTE would fold 0x4E81 into 0x81 and
// test the wrong value.
bool IsMultiByteLeadByte(Char C) { return C < 256 && IsDBCSLeadByte(BYTE(C)); }

}  // namespace DBEditInputKv

// ---- Keys -------------------------------------------------------------------------------------

void TCustomDBEditKv::KeyDown(Word& Key, TShiftState Shift) {
  // The holder sees the key before the edit and consumes it by setting Key to 0.
  if (FInplaceMode && FIntfInplaceEditHolder) {
    FIntfInplaceEditHolder->EditorKeyDown(this, Key, Shift);
    if (Key == 0) return;
  }
  // Kept because the inherited handler may set Key to 0, and Escape must still be recognised
  // afterwards.
  Word Pressed = Key;
  inherited::KeyDown(Key, Shift);
  // Escape reloads the field whatever the mask edit did with it.
  if (Pressed == VK_ESCAPE) {
    FDataLink->Reset();
    SelectAll();
    Key = 0;
    return;
  }
  if (Key == 0) return;
  if (TEditButtonKv* Button = GetEditButtonByShortCut(ShortCut(Key, Shift))) {
    // A disabled button, or the main button when nothing can drop down, does not claim its
    // shortcut; the key goes on to the checks below.
    if (Button->GetEnabled() && (Button != FEditButton.get() || CanDropDown())) {
      // A button with a control on screen goes through the same down and click steps as a mouse
      // press. One without a control is clicked directly, and only the main button falls back to
      // FOnButtonClick if that click was not handled.
      if (TEditButtonControlKv* Control = GetEditButtonControlByEditButton(Button)) {
        bool AutoRepeat = false, Handled = false;
        EditButtonDown(Control, true, AutoRepeat, Handled);
        EditButtonClick(Control);
      } else {
        bool Handled = false;
        Button->Click(this, Handled);
        if (!Handled && Button == FEditButton.get()) DoEvent(FOnButtonClick, this, Handled);
      }
      Key = 0;
      return;
    }
  }
  if (Key == 'A' && Shift == TShiftState{ssCtrl}) {
    SelectAll();
    Key = 0;
    return;
  }
  if (Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))) {
    // Delete and Shift+Insert change the text without passing through KeyPress, so the dataset
    // must enter edit mode here. If it cannot, the key is swallowed and the text stays as it was.
    if (!FReadOnly && !FDataLink->Edit()) Key = 0;
  } else if ((Key == VK_RETURN && FWantReturns) || (Key == VK_TAB && FWantTabs)) {
    if (!FReadOnly) FDataLink->Edit();
  }
}

void TCustomDBEditKv::KeyUp(Word& Key, TShiftState Shift) {
  if (FInplaceMode && FIntfInplaceEditHolder) FIntfInplaceEditHolder->EditorKeyUp(this, Key, Shift);
  if (Key != 0) inherited::KeyUp(Key, Shift);
}

void TCustomDBEditKv::KeyPress(Char& Key) {
  if (FInplaceMode && FIntfInplaceEditHolder) FIntfInplaceEditHolder->EditorKeyPress(this, Key);
  // Ctrl+A arrives as character 1; in a masked edit it stops here and never reaches MaskKeyPress.
  if (Key == 0 || (Key == 1 && IsMasked())) return;
  // Characters are refused before the mask edit takes them into its places.
  if (Key > 31 && !DataIndepended() && GetField() && !IsValidChar(Key)) {
    MessageBeep(0);
    Key = 0;
    return;
  }
  // Backspace, Ctrl+V (22), Ctrl+X (24) and printable characters alter the text, so they need edit
  // mode first. Other control characters pass without opening the dataset for editing.
  if ((Key == VK_BACK || Key == 22 || Key == 24 || Key > 31) && !FReadOnly && !FDataLink->Edit()) {
    Key = 0;
    return;
  }
  MaskKeyPress(Key);
}

// FCompleteKeyPress holds the whole character only while the message is being dispatched, and is
// cleared on the normal and the exception path alike.
void TCustomDBEditKv::WMChar(TWMChar& Message) {
  FCompleteKeyPress = String(1, Char(Message.CharCode));
  bool TrailQueued = false;
  MSG Trail{};
  // The trail byte is only peeked at, so it stays queued for its own turn. PeekMessage can return
  // WM_QUIT in spite of the filter, hence the check on the message.
  if (DBEditInputKv::IsMultiByteLeadByte(Char(Message.CharCode)) && FHandle &&
      PeekMessageW(&Trail, FHandle, WM_CHAR, WM_CHAR, PM_NOREMOVE) && Trail.message != WM_QUIT) {
    FCompleteKeyPress += Char(Trail.wParam);
    TrailQueued = true;
  }
  try {
    inherited::Dispatch(&Message);
  } catch (...) {
    FCompleteKeyPress.clear();
    throw;
  }
  // When the lead byte was refused, its trail byte is taken off the queue too, or half a character
  // would be typed.
  if (TrailQueued && Message.CharCode == 0) PeekMessageW(&Trail, FHandle, WM_CHAR, WM_CHAR, PM_REMOVE);
  FCompleteKeyPress.clear();
}

void TCustomDBEditKv::WMGetDlgCode(TWMGetDlgCode& Message) {
  Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
  if (FWantTabs) Message.Result |= DLGC_WANTTAB;
  if (FWantReturns) Message.Result |= DLGC_WANTALLKEYS;
  // A holder that wants Tab gets it through the edit: the edit must claim the key so that its key
  // handlers can pass it on.
  if (FInplaceMode && FInplaceEditHolder && FInplaceEditHolder->HandleAllocated() &&
      (SendMessageW(FInplaceEditHolder->GetHandle(), WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB))
    Message.Result |= DLGC_WANTTAB;
}

void TCustomDBEditKv::DefaultHandler(void* Message) {
  auto& M = *static_cast<TMessage*>(Message);
  if (M.Msg == WM_CHAR) {
    Char C = Char(M.WParam);
    if ((C == VK_RETURN && !FWantReturns) || (C == VK_TAB && !FWantTabs) || C == 10) return;
  } else if (M.Msg >= WM_LBUTTONDOWN && M.Msg <= WM_MBUTTONDBLCLK && GetCapture() != FHandle) {
    TPoint P = LParamToPoint(M.LParam);
    if (ButtonsRect().Contains(P) || ImageRect().Contains(P)) return;
  }
  inherited::DefaultHandler(Message);
}

void TCustomDBEditKv::WMSetCursor(TWMSetCursor& Message) {
  if (FHandle && Message.HitTest == HTCLIENT) {
    POINT P;
    GetCursorPos(&P);
    ::ScreenToClient(FHandle, &P);
    if (ButtonsRect().Contains(TPoint(P.x, P.y)) || ImageRect().Contains(TPoint(P.x, P.y))) {
      ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      Message.Result = 1;
      return;
    }
  }
  inherited::Dispatch(&Message);
}

// ---- Clipboard --------------------------------------------------------------------------------

void TCustomDBEditKv::WMPaste(TMessage& Message) {
  // Puts the dataset into edit mode as well as asking, so it has to come before any change to the
  // text.
  if (!EditCanModify()) return;
  if (IsMasked() || !GetAutoSize() ||
      !(IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_OEMTEXT) ||
        IsClipboardFormatAvailable(CF_UNICODETEXT))) {
    inherited::Dispatch(&Message);
    return;
  }
  String Pasted = Clipboard()->GetAsText();
  String Flat = FlattenLineBreaks(Pasted);
  // With no line breaks to flatten, the native paste does the work.
  if (Flat == Pasted) {
    inherited::Dispatch(&Message);
    return;
  }
  String Text = GetEditText();
  Integer SelStart = GetSelStart(), SelLength = GetSelLength();
  if (GetMaxLength() > 0) {
    // Room counts the selection as free, since the paste replaces it: a limit of 10 with 8
    // characters, 3 of them selected, leaves 10 - (8 - 3) = 5. The max guards against text already
    // over the limit.
    Integer Room = GetMaxLength() - (Integer(Text.size()) - SelLength);
    Flat = Flat.substr(0, size_t(std::max(Room, 0)));
  }
  Text = Text.substr(0, size_t(SelStart)) + Flat + Text.substr(size_t(SelStart + SelLength));
  SetText(Text);
  SetSelStart(SelStart + Integer(Flat.size()));
  SetSelLength(0);
}

void TCustomDBEditKv::WMCut(TMessage& Message) {
  // Text that may not be changed is still copied, so Cut acts as Copy.
  if (!EditCanModify()) {
    Perform(WM_COPY);
    return;
  }
  inherited::Dispatch(&Message);
}

void TCustomDBEditKv::WMClear(TMessage& Message) {
  if (EditCanModify()) inherited::Dispatch(&Message);
}

void TCustomDBEditKv::WMUndo(TMessage& Message) {
  if (EditCanModify()) inherited::Dispatch(&Message);
}

// ---- Focus ------------------------------------------------------------------------------------

void TCustomDBEditKv::CMEnter(TCMEnter& Message) {
  // Comes first because it reloads the text in its editing form; selecting before that would
  // select text about to be replaced.
  SetFocused(true);
  inherited::Dispatch(&Message);
  // With the left button down the click itself is placing the caret, and selecting everything
  // would undo that.
  if (GetAutoSelect() && !IsMouseButtonDown(mbLeft)) SelectAll();
  if (SysLocale.FarEast && FDataLink->GetCanModify()) TCustomMaskEdit::SetReadOnly(FReadOnly);
  UpdateBorderActive();
}

void TCustomDBEditKv::CMExit(TCMExit& Message) {
  // The list stays open when the focus has moved into the list window itself.
  if (FMRUList->GetDroppedDown() && !(FMRUListControl && FMRUListControl->HandleAllocated() &&
                                      IsChild(FMRUListControl->GetHandle(), GetFocus())))
    FMRUList->CloseUp(false);
  // The mask edit validates (and keeps the focus on a fault) before the exit event.
  inherited::Dispatch(&Message);
  try {
    // Must run before SetFocused(false), which reloads the field and would discard the typed text.
    FDataLink->UpdateRecord();
  } catch (...) {
    // A refused value keeps the user here: the text is selected, the focus is taken back, and
    // FFocused stays true because the exception skips the rest.
    SelectAll();
    SetFocus();
    throw;
  }
  SetFocused(false);
  if (IsMasked() && GetSelLength() == 0) SetCursor(std::max(GetSelStart() - 2, 0));
  UpdateBorderActive();
}

void TCustomDBEditKv::SetFocused(bool Value) {
  if (FFocused == Value) return;
  FFocused = Value;
  if (GetAlignment() != taLeftJustify && !IsMasked()) Invalidate();
  // DataChanged picks the editing or the display text by FFocused, so the reload has to follow the
  // change of the flag.
  FDataLink->Reset();
}
