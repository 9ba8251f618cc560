// The date-time edit (part of the unit DBCtrlsKv): the edit format and mask, value and text,
// validation and writing back, stepping and separator jumps, and the drop-down calendar.

#include "kvlib/editors/dbctrls/DBDateTimeEditKv.h"

#include <algorithm>

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/controls/Mouse.h"
#include "kvlib/editors/DateTimeCalendarPickersKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/LibManager.h"

PUBLISHED_DEF(TDBDateTimeEditKv) {
  PublishDBEditKvProps<TDBDateTimeEditKv>(FwD_);
  PROP(EditButton);
  PROP(Kind).Stored(&TDBDateTimeEditKv::IsKindStored);
  PROP(EditFormat).Stored(&TDBDateTimeEditKv::IsEditFormatStored);
  PROP(Value).Stored(&TDBDateTimeEditKv::IsValueStored);
  EVENT(OnCloseUp);
  EVENT(OnDropDown);
}

namespace DBDateTimeEditKv {

// The field run of Layout holding the 1-based position Pos; Len 0 when Pos is on no field.
void FieldAt(const String& Layout, Integer& Pos, Integer& Len) {
  // Both results change together: when Pos is out of range or on a separator it keeps the value
  // passed in and Len stays 0, which the caller tests.
  Len = 0;
  if (Pos < 1 || Pos > Integer(Layout.size())) return;
  const Char C = Layout[size_t(Pos - 1)];
  if (C == L'/' || C == L':' || C == L' ') return;
  // The run grows from Pos in both directions while the letter stays the same. In dd/mm/yyyy, Pos
  // 5 moves back to Start 4, End stays 5, and the result is Pos 4, Len 2.
  Integer Start = Pos;
  while (Start > 1 && Layout[size_t(Start - 2)] == C) --Start;
  Integer End = Pos;
  while (End < Integer(Layout.size()) && Layout[size_t(End)] == C) ++End;
  Pos = Start;
  Len = End - Start + 1;
}

// Whether Text is written in the edit's picture: digits or blanks in the fields, the picture's own
// literals between them, nothing but blanks past its end. The fields read a text by position, so
// a word or a date in another form would otherwise pass as blank fields.
bool FitsPicture(const String& Text, const String& Picture, const TDateTimeElementsMaskPosKv& Positions) {
  const TElementMaskPosKv* Elements[] = {&Positions.Year, &Positions.Month, &Positions.Day,
                                         &Positions.Hour, &Positions.Min,   &Positions.Sec};
  // The loop ends with Text, so a text shorter than the picture fits, and so does the empty text.
  for (size_t I = 0; I < Text.size(); ++I) {
    const Char C = Text[I];
    if (I >= Picture.size()) {
      if (C != L' ') return false;
      continue;
    }
    // Element positions are 1-based, the index is not. With a picture of two blanks, a slash, two
    // blanks, a slash and four blanks, 3/7/2024 fails at its second character: place 2 belongs to
    // a field, and a slash is neither digit nor blank.
    const Integer Pos = Integer(I) + 1;
    bool InField = false;
    for (const TElementMaskPosKv* E : Elements)
      if (E->Present && Pos >= E->Pos && Pos < E->Pos + E->Length) InField = true;
    if (InField ? !(C == L' ' || (C >= L'0' && C <= L'9')) : C != Picture[I]) return false;
  }
  return true;
}

}  // namespace DBDateTimeEditKv

namespace dtek = DBDateTimeEditKv;


// ---- Construction -----------------------------------------------------------------------------

TCustomDBDateTimeEditKv::TCustomDBDateTimeEditKv(TComponent* AOwner) : TCustomDBEditKv(AOwner) {
  FValue = Null;
  // The base made its main button before this class was there to choose it.
  TEditButtonKv* Visible = CreateEditButton();
  Visible->Assign(FEditButton.get());
  // Set after Assign, so it wins over whatever visibility the base's button had.
  Visible->SetVisible(true);
  Visible->SetOnChanged({this, &TCustomDBDateTimeEditKv::EditButtonsChanged});
  Visible->SetOnRefComponentChanged({this, &TCustomDBDateTimeEditKv::EditButtonImagesChanged});
  FEditButton.reset(Visible);
  // Must come before UpdateMask, which builds the default date format from this flag.
  FFourDigitYear = LocaleUsesFourDigitYear();
  UpdateMask();
}

TCustomDBDateTimeEditKv::~TCustomDBDateTimeEditKv() {
  // The calendar is closed while the link still exists. The data-change handler is then detached
  // before the source is cleared, so clearing it cannot call back into an object being destroyed.
  CloseUp(false);
  FDataLink->SetOnDataChange(nullptr);
  FDataLink->SetDataSource(nullptr);
}

TEditButtonKv* TCustomDBDateTimeEditKv::CreateEditButton() {
  // The caller takes ownership; the constructor puts the new button into FEditButton.
  return new TVisibleEditButtonKv(static_cast<TWinControl*>(this));
}

// ---- Format and mask --------------------------------------------------------------------------

void TCustomDBDateTimeEditKv::ApplyEditFormat(const String& Format) {
  // Everything is computed into locals first, so a format that raises leaves the current format,
  // display format and positions untouched. An empty format gives an empty mask, an empty display
  // format and no field positions.
  TDateTimeElementsMaskPosKv Positions;
  String Mask, Display;
  if (!Format.empty()) {
    ParseDateTimeEditFormat(Format, Positions, Mask);
    Display = EditFormatToDateTimeFormat(Format);
  }
  FEditFormat = Format;
  FDateTimeFormat = Display;
  FDateTimeMaskPos = Positions;
  FAssignedValues << evEditMaskKv;
  TCustomMaskEdit::SetEditMask(Mask);
}

void TCustomDBDateTimeEditKv::UpdateMask() {
  // The three fixed kinds overwrite FEditFormat with a default one, the combined kind joining date
  // and time with one blank. The custom kind applies its own FEditFormat again.
  switch (FKind) {
    case dtkDateKv: ApplyEditFormat(DefaultDateEditFormat(FFourDigitYear)); break;
    case dtkTimeKv: ApplyEditFormat(DefaultTimeEditFormat()); break;
    case dtkDateTimeKv: ApplyEditFormat(DefaultDateEditFormat(FFourDigitYear) + L" " + DefaultTimeEditFormat()); break;
    case dtkCustomKv: ApplyEditFormat(FEditFormat); break;
  }
}

void TCustomDBDateTimeEditKv::UpdateFourDigitYear() {
  bool Four = LocaleUsesFourDigitYear();
  // Applying a format resets the mask, so it is done only when the locale's year width really
  // differs from the remembered one.
  if (Four == FFourDigitYear) return;
  FFourDigitYear = Four;
  UpdateMask();
}

void TCustomDBDateTimeEditKv::SetKind(TDateTimeKindKv Value) {
  if (Value == FKind) return;
  const TDateTimeKindKv Old = FKind;
  // UpdateMask picks the format from FKind, so the new kind has to be in place first and is put
  // back if the format raises. The reload after the try block shows the value in the new format.
  FKind = Value;
  try {
    UpdateMask();
  } catch (...) {
    FKind = Old;
    throw;
  }
  DataChanged();
}

void TCustomDBDateTimeEditKv::SetEditFormat(const String& Value) {
  // The format is applied before Kind changes, so a format that raises leaves both as they were.
  // Assigning the format already in use still switches Kind to custom, but without a reload.
  const bool Changed = Value != FEditFormat;
  if (Changed) ApplyEditFormat(Value);
  FKind = dtkCustomKv;
  if (Changed) DataChanged();
}

// ---- Value and text ---------------------------------------------------------------------------

bool TCustomDBDateTimeEditKv::TextToValue(const String& Text, Variant& Value, bool Fix) {
  // Value goes both ways: it comes in with the old value, and the parts the picture has no field
  // for are kept from it. Callers pass a copy of FValue, or Null when they want just what the text
  // says.
  TDateTimeElementsKv Elements;
  TextToElements(Text, FDateTimeMaskPos, Elements);
  return ElementsToValue(Elements, FDateTimeMaskPos, Value, Fix);
}

// Calls the base setter directly, past this class's InternalSetText, so the text is not parsed
// again. The caller sets FValue itself.
void TCustomDBDateTimeEditKv::SetTextInternal(const String& Text) { TCustomDBEditKv::InternalSetText(Text); }

void TCustomDBDateTimeEditKv::InternalSetValue(const Variant& AValue) {
  if (VarIsNull(AValue) || VarIsEmpty(AValue)) {
    FValue = Null;
    SetTextInternal(String());
    return;
  }
  // The conversion comes before any assignment, so a value that is no date raises with the old
  // value and text in place. FValue keeps the whole date-time even when the picture shows only a
  // part of it.
  TDateTime D = VarToDateTime(AValue);
  FValue = Variant(D);
  SetTextInternal(Masked() ? FormatDateTime(FDateTimeFormat, D) : DateTimeToStr(D));
}

void TCustomDBDateTimeEditKv::InternalSetText(const String& AText) {
  // Works on a copy: until the text is accepted FValue keeps its old value, and an exception
  // leaves it so.
  Variant V = FValue;
  if (!Masked()) {
    try {
      V = AText.empty() ? Null : Variant(StrToDateTime(AText));
    } catch (const EConvertError& E) {
      // Raised again to add the name of the edited item to the message.
      throw EConvertError(E.Message() + L" for " + EditedName());
    }
  } else if (!dtek::FitsPicture(AText, FormatMaskText(TCustomMaskEdit::GetEditMask(), String()), FDateTimeMaskPos) ||
             !TextToValue(AText, V, false)) {
    // The user's own forms (3/7/2024 from an English user's DateToStr, where the picture wants
    // 03/07/2024), taken only when the picture shows the value whole.
    TDateTime D = 0;
    // Date and time kinds accept only their own form; the combined and custom kinds read a full
    // date-time.
    const bool Read = FKind == dtkDateKv   ? TryStrToDate(AText, D)
                      : FKind == dtkTimeKv ? TryStrToTime(AText, D)
                                           : TryStrToDateTime(AText, D);
    const String Shown = Read ? FormatDateTime(FDateTimeFormat, D) : String();
    Variant Whole = Null;
    // The round trip guards against silent loss. With a custom picture of month, day and year,
    // 3/7/2024 10:15 is shown as 03/07/2024, which reads back without the time; the values differ,
    // so the text is refused. Whole is tested for Null before it is converted.
    if (!Read || !TextToValue(Shown, Whole, false) || VarIsNull(Whole) || VarToDateTime(Whole).Val != D.Val)
      throw Exception(L"Invalid datetime: \"" + AText + L"\" for " + EditedName());
    // Then as the picture's own text: what the picture does not show is kept.
    TextToValue(Shown, V, false);
    FValue = V;
    SetTextInternal(Shown);
    return;
  }
  FValue = V;
  SetTextInternal(AText);
}

void TCustomDBDateTimeEditKv::ValueFromTypedText() {
  // While the control sets its own text, FValue has already been set by the caller. Reading it
  // back from the text could lose what the text does not show.
  if (FInternalTextSetting || GetComponentState().Contains(csDestroying)) return;
  if (Masked()) {
    Variant V = FValue;
    // The result is ignored on purpose: a half-typed date is normal here and must not raise.
    // ValidateEdit reads the text again with Fix set.
    TextToValue(GetEditText(), V, false);
    FValue = V;
    return;
  }
  TDateTime D;
  try {
    // A text that cannot be read makes the value Null while typing goes on. InternalUpdatePostData
    // converts the text itself, so posting such a text raises instead of writing Null.
    FValue = TryStrToDateTime(GetText(), D) ? Variant(D) : Null;
  } catch (const EConvertError&) {
    FValue = Null;
  }
}

void TCustomDBDateTimeEditKv::Change() {
  // Comes before the base call, so an OnChange handler already sees the new value.
  ValueFromTypedText();
  TCustomDBEditKv::Change();
}

void TCustomDBDateTimeEditKv::ValidateEdit() {
  // Keeps validation from entering itself. The flag is cleared on the error path too, or every
  // later validation would be skipped.
  if (FEditValidating) return;
  FEditValidating = true;
  try {
    TCustomDBEditKv::ValidateEdit();
    if (Masked()) {
      Variant V = FValue;
      TextToValue(GetEditText(), V, true);
      FValue = V;
      // The text is written again from the value, so it shows exactly what FValue holds after
      // fixing; a Null value empties the edit.
      SetTextInternal(VarIsNull(V) ? String() : FormatDateTime(FDateTimeFormat, VarToDateTime(V)));
    }
  } catch (...) {
    FEditValidating = false;
    throw;
  }
  FEditValidating = false;
}

void TCustomDBDateTimeEditKv::DataChanged() {
  if (GetComponentState().Contains(csDestroying)) return;
  TField* Field = GetField();
  if (Field) {
    Variant Value;
    bool Handled = false;
    // The handler may supply Value itself; with Handled true the field is not read. Without a
    // field the value comes from the link when the edit is data-independent, and is Null
    // otherwise.
    DoEvent(FOnGetFieldData, this, Value, Handled);
    if (!Handled) {
      if (!FAssignedValues.Contains(evAlignmentKv) && Field->GetAlignment() != FAlignment) Invalidate();
      Value = Field->GetValue();
    }
    InternalSetValue(Value);
  } else {
    InternalSetValue(DataIndepended() ? FDataLink->DataIndependentValue : Variant(Null));
  }
  UpdateReadOnlyState();
  // Comes last, after the text has been loaded, so a freshly loaded value does not count as a
  // user's change.
  SetModified(false);
}

void TCustomDBDateTimeEditKv::InternalUpdatePostData() {
  TField* Field = GetField();
  Variant Old = Field ? Field->GetValue() : FDataLink->DataIndependentValue;
  Variant Result;
  if (Masked()) {
    TDateTimeElementsKv Elements;
    VariantToElements(FValue, Elements);
    // Starts from the stored value so that parts outside the picture survive. With a time-only
    // picture, a field holding 2024-03-07 08:00 and an edit showing 09:30, the result is
    // 2024-03-07 09:30.
    Result = Old;
    ElementsToValue(Elements, FDateTimeMaskPos, Result, true);
  } else {
    const String Text = GetText();
    Result = Text.empty() ? Null : Variant(StrToDateTime(Text));
  }
  FDataLink->SetValue(Result);
}

bool TCustomDBDateTimeEditKv::IsEmpty() {
  const String Mask = TCustomMaskEdit::GetEditMask();
  // A masked edit without input is not an empty string: it still holds the picture's blanks and
  // separators, so the text is compared with the mask formatted from nothing.
  return GetEditText() == (Mask.empty() ? String() : FormatMaskText(Mask, String()));
}

String TCustomDBDateTimeEditKv::GetDisplayTextForPaintCopy() {
  if (GetComponentState().Contains(csDesigning) && !FDataLink->GetActive()) return GetName();
  if (TField* Field = GetField()) {
    // The text comes from the field and not from FValue, because a paint copy can stand for a
    // record other than the one being edited. A Null field gives an empty text, without the
    // picture's separators.
    if (Field->IsNull()) return String();
    TDateTime D = Field->GetAsDateTime();
    return Masked() ? FormatDateTime(FDateTimeFormat, D) : DateTimeToStr(D);
  }
  return GetEditText();
}

void TCustomDBDateTimeEditKv::MRUListAccepts(const String& Item, bool& Accept) {
  // Blanks and date separators at the end are unfilled picture: 03 followed by a slash, two
  // blanks, a slash and four blanks shrinks to 03, and items beginning with 03 are accepted. An
  // empty text accepts every item.
  String Text = GetText();
  while (!Text.empty() && (Text.back() == L' ' || Text.back() == FormatSettings.DateSeparator)) Text.pop_back();
  Accept = Item.size() >= Text.size() && AnsiCompareText(Item.substr(0, Text.size()), Text) == 0;
  // The handler receives the prefix result and can overrule it.
  if (TFilterMRUItemEventKv OnFilterItem = FMRUList->GetOnFilterItem()) OnFilterItem(this, Accept);
}

// ---- Stepping and typing ----------------------------------------------------------------------

void TCustomDBDateTimeEditKv::StepElementAtCaret(bool Up) {
  String NewText;
  // The selection counts from 0, the layout from 1, hence the +1 here and the -1 below. Pos and
  // Len come back as the stepped element; Len 0 means there was none and the text stays.
  Integer Pos = GetSelStart() + 1, Len = 0;
  IncrementFormatElement(GetEditText(), EditFormatToElementLayout(FEditFormat), Up, NewText, Pos, Len);
  if (Len == 0) return;
  // Replacing the text moves the caret, so the element is selected afterwards; it stays selected
  // for the next step.
  SetEditText(NewText);
  SetSelStart(Pos - 1);
  SetSelLength(Len);
}

void TCustomDBDateTimeEditKv::SelectFieldAt(Integer Pos) {
  Integer Len = 0;
  dtek::FieldAt(EditFormatToElementLayout(FEditFormat), Pos, Len);
  if (Len == 0) return;
  SetSelStart(Pos - 1);
  SetSelLength(Len);
}

void TCustomDBDateTimeEditKv::KeyDown(Word& Key, TShiftState Shift) {
  const bool NoMods = !Shift.Contains(ssShift) && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl);
  // Up and Down do not reach the base, so OnKeyDown and the in-place holder are called here, in
  // that order, and either can take the key by setting it to 0. The key is consumed even when the
  // link refuses to edit.
  if (Masked() && NoMods && (Key == VK_UP || Key == VK_DOWN) && !FReadOnly) {
    DoEvent(GetOnKeyDown(), this, Key, Shift);
    if (Key && FInplaceMode && FIntfInplaceEditHolder) FIntfInplaceEditHolder->EditorKeyDown(this, Key, Shift);
    if (Key == 0) return;
    if (FDataLink->Edit()) StepElementAtCaret(Key == VK_UP);
    Key = 0;
    return;
  }
  // Only a selection of more than one character is collapsed; a mask edit normally keeps one
  // character selected at the caret.
  if (Masked() && Shift.Empty() && (Key == VK_LEFT || Key == VK_RIGHT) && GetSelLength() > 1) {
    DoEvent(GetOnKeyDown(), this, Key, Shift);
    if (Key && FInplaceMode && FIntfInplaceEditHolder) FIntfInplaceEditHolder->EditorKeyDown(this, Key, Shift);
    if (Key == 0) return;
    // The caret starts from the selection's edge the key points away from.
    const Integer Start = GetSelStart(), Last = Start + GetSelLength() - 1;
    // With SelStart 3 and SelLength 2, Last is 4: Left puts the caret at 3, Right at 4, and the
    // base then handles the key from there.
    SetSelStart(Key == VK_LEFT ? Start : Last);
    SetSelLength(0);
  }
  TCustomDBEditKv::KeyDown(Key, Shift);
}

void TCustomDBDateTimeEditKv::KeyPress(Char& Key) {
  // With the calendar open, Enter accepts and Esc cancels, and the key goes no further.
  if (FCalendarVisible && (Key == VK_RETURN || Key == VK_ESCAPE)) {
    CloseUp(Key == VK_RETURN);
    Key = 0;
    return;
  }
  // Tested before the base call, which may change Key, and again after it: both must hold for the
  // jump.
  const bool Separator = IsSeparatorKey(Key);
  TCustomDBEditKv::KeyPress(Key);
  // A separator the holder, OnKeyPress and the edit's own checks let through is never typed into
  // the picture: it selects the field after the next separator of its kind, in the edit's layout.
  if (!Separator || !IsSeparatorKey(Key)) return;
  const String Text = GetEditText();
  size_t Found = Text.find(Key, size_t(std::max(GetSelStart(), 0)));
  // Found is a 0-based index, so +1 makes it a position and another +1 steps past the separator.
  // In 03/07/2024 with the caret at 1, Found is 2 and position 4 selects 07. With no separator
  // left the jump wraps to the first field.
  SelectFieldAt(Found == String::npos ? 1 : Integer(Found) + 2);
  Key = 0;
}

bool TCustomDBDateTimeEditKv::IsSeparatorKey(Char Key) const {
  return Masked() && (Key == FormatSettings.DateSeparator || Key == FormatSettings.TimeSeparator);
}

void TCustomDBDateTimeEditKv::MaskKeyPress(Char& Key) {
  // Separators go around the mask handling, which could swallow them; KeyPress needs the key
  // intact to jump to the next field.
  if (IsSeparatorKey(Key)) TWinControl::KeyPress(Key);
  else TCustomDBEditKv::MaskKeyPress(Key);
}

void TCustomDBDateTimeEditKv::WMPasteDateTime(TMessage& Message) {
  // A mask edit selects one character at the caret, so this is the state of a caret simply resting
  // at the start. The whole text is then replaced instead of one place, but only when there is
  // text to paste.
  if (GetSelStart() == 0 && GetSelLength() == 1 &&
      (IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_OEMTEXT) ||
       IsClipboardFormatAvailable(CF_UNICODETEXT)))
    SelectAll();
  WMPaste(Message);
}

bool TCustomDBDateTimeEditKv::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  if (FCalendarVisible && FDropDownCalendar && !FWheelInPopup) {
    // Stops a wheel message that the calendar passes back to this edit from being forwarded to it
    // again without end.
    FWheelInPopup = true;
    LRESULT R = 0;
    try {
      auto* Form = dynamic_cast<TPopupDateTimeCalendarFormKv*>(FDropDownCalendar);
      TWinControl* Target = Form ? static_cast<TWinControl*>(Form->Calendar) : FDropDownCalendar;
      R = Target->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WheelDelta), MAKELPARAM(MousePos.X, MousePos.Y));
    } catch (...) {
      FWheelInPopup = false;
      throw;
    }
    FWheelInPopup = false;
    if (R) return true;
  }
  if (TCustomDBEditKv::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Edit is asked last, so a wheel turn with modifiers or over a read-only edit does not put the
  // dataset into edit mode.
  if (!Shift.Empty() || !Masked() || FReadOnly || !FDataLink->Edit()) return false;
  StepElementAtCaret(WheelDelta > 0);
  return true;
}

void TCustomDBDateTimeEditKv::WndProc(TMessage& Message) {
  if (FCalendarVisible && FDropDownCalendar) {
    const bool Key = Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN || Message.Msg == WM_CHAR;
    const bool EnterOrEsc = Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE;
    if (Key && EnterOrEsc) {
      // Only the key-down closes the calendar. The other Enter and Esc messages that arrive while
      // it is open are dropped, so they do not reach the edit.
      if (Message.Msg == WM_KEYDOWN) CloseUp(Message.WParam == VK_RETURN);
      return;
    }
    if (Key) {
      auto* Form = dynamic_cast<TPopupDateTimeCalendarFormKv*>(FDropDownCalendar);
      TWinControl* Target = Form ? static_cast<TWinControl*>(Form->Calendar) : FDropDownCalendar;
      // The edit keeps the focus while the calendar is open, so other keys are handed to the
      // calendar's window and do not change the text.
      if (Target->HandleAllocated()) SendMessageW(Target->GetHandle(), Message.Msg, Message.WParam, Message.LParam);
      return;
    }
    if (Message.Msg == CM_WANTSPECIALKEY && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
      // Claims Enter and Esc for this control; otherwise the form's default or cancel button would
      // take them before the calendar could close.
      Message.Result = 1;
      return;
    }
  }
  TCustomDBEditKv::WndProc(Message);
  // A text the mask edit sets whole (WM_SETTEXT) comes without the window's change notice: the
  // value follows it here. Typed keys replace their places and come with the notice (Change).
  if (Message.Msg == WM_SETTEXT && !FInternalTextSetting) {
    ValueFromTypedText();
    FDataLink->Modified();
  }
}

void TCustomDBDateTimeEditKv::CMEnterDateTime(TCMEnter& Message) {
  // The locale may have changed since the last visit, so the mask is settled before the base
  // handles entry.
  UpdateFourDigitYear();
  CMEnter(Message);
}

bool TCustomDBDateTimeEditKv::IsPopupWindow(HWND Wnd) const {
  if (!FDropDownCalendar || !FDropDownCalendar->HandleAllocated() || !Wnd) return false;
  HWND Popup = FDropDownCalendar->GetHandle();
  // Covers the popup and its direct children, not deeper levels.
  return Wnd == Popup || ::GetParent(Wnd) == Popup;
}

void TCustomDBDateTimeEditKv::CMExitDateTime(TCMExit& Message) {
  // Focus moving into the calendar is not leaving. Otherwise the calendar closes without taking
  // its date, before the base handles the exit.
  if (FCalendarVisible && !IsPopupWindow(GetFocus())) CloseUp(false);
  CMExit(Message);
}

void TCustomDBDateTimeEditKv::CMCancelModeDateTime(TCMCancelMode& Message) {
  CMCancelMode(Message);
  if (!FCalendarVisible) return;
  TControl* Sender = Message.Sender;
  // Clicks in the edit, on its direct children such as buttons, or in the calendar keep it open;
  // any other sender, including none, closes it.
  if (Sender == this || (Sender && Sender->GetParent() == this) || Sender == FDropDownCalendar ||
      (Sender && Sender->GetParent() == FDropDownCalendar))
    return;
  CloseUp(false);
}

// ---- The drop-down calendar -------------------------------------------------------------------

IPopupDateTimePickerKv* TCustomDBDateTimeEditKv::PopupIntf() const {
  // Null when there is no popup or it does not support the interface; callers have to test for it.
  IPopupDateTimePickerKv* Intf = nullptr;
  if (FDropDownCalendar) Supports(FDropDownCalendar, Intf);
  return Intf;
}

void TCustomDBDateTimeEditKv::DropDown() {
  if (FCalendarVisible) return;
  // Fired before FValue is read, so a handler can still change the date the calendar opens on.
  DoEvent(FOnDropDown, this);
  TDateTime Start = VarIsNull(FValue) || VarIsEmpty(FValue) ? CalendarPickerToday() : VarToDateTime(FValue);
  TClass Class = KvLibManager()->GetPopupDateTimePickerClass();
  if (!Class) Class = TPopupDateTimeCalendarFormKv::StaticClass();
  // The popup is kept between drop-downs and made anew only when the registered class has changed.
  if (FDropDownCalendar && FDropDownCalendarClass != Class) {
    delete FDropDownCalendar;
    FDropDownCalendar = nullptr;
  }
  if (!FDropDownCalendar) {
    // The edit owns the popup as a component; the smart pointer only covers a failure in
    // AfterConstruction, then gives it up.
    std::unique_ptr<TWinControl> Made(TWinControlClass(Class).Create(static_cast<TComponent*>(this)));
    Made->AfterConstruction();
    FDropDownCalendar = Made.release();
    FDropDownCalendarClass = Class;
  }
  FDropDownCalendar->HandleNeeded();
  IPopupDateTimePickerKv* Popup = PopupIntf();
  if (!Popup) return;
  Popup->SetTimeUnits(DateTimeFormatToUnits(FDateTimeFormat));
  Popup->SetFont(TControl::GetFont());
  // Units, font and size must be settled before the position is computed, since the placement
  // depends on the popup's bounds.
  Popup->UpdateSize();
  TPoint Pos;
  AdjustPopupBoundsForControl(this, FDropDownCalendar, UseRightToLeftAlignment() ? Integer(daRight) : Integer(daLeft),
                              Pos);
  Popup->DropDown(Pos, {this, &TCustomDBDateTimeEditKv::PopupCloseUp}, Start);
  // Set once the popup has really been shown; on the early return above the flag stays false, and
  // EditButtonDropDown lets its button up again.
  FCalendarVisible = true;
  // Dropped down from code too, not only from the button (CloseUp clears it with the button).
  FDroppedDown = true;
  FIgnoreNextDropDown = false;
}

void TCustomDBDateTimeEditKv::PopupCloseUp(TWinControl*, bool Accept) {
  const bool ButtonHeld =
      GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0 || GetAsyncKeyState(VK_MBUTTON) < 0;
  POINT P;
  // A press on the drop-down button closes the popup first and would then open it again.
  // Remembering that the press fell into the button's rectangle lets EditButtonDropDown skip that
  // one request.
  if (ButtonHeld && GetCursorPos(&P) && FIgnoreMouseScreenRect.Contains(TPoint(P.x, P.y))) FIgnoreNextDropDown = true;
  CloseUp(Accept);
}

void TCustomDBDateTimeEditKv::CloseUp(bool Accept) {
  if (!FCalendarVisible) return;
  // Cleared first, because moving the focus and cancelling the popup can lead back here; the
  // nested call then returns at once.
  FCalendarVisible = false;
  if (HWND Captured = GetCapture()) SendMessageW(Captured, WM_CANCELMODE, 0, 0);
  // The focus is taken back before the popup is cancelled, and only if the popup had it.
  if (HandleAllocated() && IsPopupWindow(GetFocus()) && CanFocus()) SetFocus();
  IPopupDateTimePickerKv* Popup = PopupIntf();
  if (Popup) Popup->Cancel();
  if (HandleAllocated()) {
    WPARAM Tag = 0;
    if (FButtonsBox && !FButtonsBox->GetBtnCtlList().empty() && FButtonsBox->GetBtnCtlList()[0].EditButtonControl)
      Tag = WPARAM(FButtonsBox->GetBtnCtlList()[0].EditButtonControl->GetTag());
    PostMessageW(GetHandle(), DropDownCloseUpMarkerMsgKv(), Tag, 0);
    if (Accept && Popup && !FReadOnly && FDataLink->Edit()) {
      TDateTimeElementsKv Elements;
      DateTimeToElements(Popup->GetDateTime(), Elements);
      // Starts from the current value so that unshown parts are kept: with a date-only picture,
      // 2024-03-07 14:30 and a pick of 2024-03-09 give 2024-03-09 14:30.
      Variant V = FValue;
      ElementsToValue(Elements, FDateTimeMaskPos, V, true);
      InternalSetValue(V);
      FDataLink->Modified();
      if (Focused()) SelectAll();
      // Dropped down from code into an edit without the focus: no leaving will write the pick.
      if (!FFocused) PostOrReload();
    }
  }
  // Done before the event, so an OnCloseUp handler finds the button released. Accept is passed as
  // received, even if the link refused the edit.
  ClearDroppedDownButton();
  DoEvent(FOnCloseUp, this, Accept);
}

void TCustomDBDateTimeEditKv::EditButtonDropDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                                 bool& Handled) {
  Handled = true;
  if (!FCalendarVisible && FIgnoreNextDropDown) {
    FIgnoreNextDropDown = false;
    return;
  }
  if (EditButtonControl) EditButtonControl->SetAlwaysDown(true);
  TCustomDBEditKv::EditButtonDropDown(EditButton, EditButtonControl, Handled);
  Handled = true;
  if (EditButtonControl) {
    TPoint TL = EditButtonControl->ClientToScreen(TPoint(0, 0));
    // Kept in screen coordinates for PopupCloseUp, which compares it with the cursor position.
    FIgnoreMouseScreenRect = TRect(TL.X, TL.Y, TL.X + EditButtonControl->GetWidth(), TL.Y + EditButtonControl->GetHeight());
  }
  DropDown();
  if (FCalendarVisible) SetDroppedDownButton(EditButton, EditButtonControl);
  else if (EditButtonControl) EditButtonControl->SetAlwaysDown(false);
}

void TCustomDBDateTimeEditKv::DefaultEditButtonDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                                    bool& Handled, bool, bool TopButton) {
  TEditButtonStyleKv Style = EditButton->GetStyle();
  if (Style == ebsUpDownKv || Style == ebsAltUpDownKv) {
    // Steps once per call, auto-repeated calls included; the top half steps up. The press counts
    // as handled even when nothing can be edited.
    if (Masked() && !FReadOnly && FDataLink->Edit()) StepElementAtCaret(TopButton);
    Handled = true;
    return;
  }
  if (FDroppedDown) return;
  EditButtonDropDown(EditButton, EditButtonControl, Handled);
  FNoClickCloseUp = true;
}

void TCustomDBDateTimeEditKv::EditButtonMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y) {
  TCustomDBEditKv::EditButtonMouseMove(Sender, Shift, X, Y);
  auto* Control = dynamic_cast<TControl*>(Sender);
  if (!FCalendarVisible || !FDropDownCalendar || !Control || Sender != FDroppedDownButtonControl) return;
  auto* Win = dynamic_cast<TWinControl*>(Control);
  // The button must still hold the mouse capture, which means the press that opened the calendar
  // has not ended.
  if (!Win || !Win->HandleAllocated() || GetCapture() != Win->GetHandle()) return;
  // A press on the button dragged into the calendar becomes a press there.
  TPoint P = FDropDownCalendar->ScreenToClient(Control->ClientToScreen(TPoint(X, Y)));
  if (!FDropDownCalendar->GetClientRect().Contains(P)) return;
  // Ends the button's press and frees the capture first, so that the calendar can take over the
  // mouse.
  Win->Perform(WM_CANCELMODE, 0, 0);
  HWND Target = ChildWindowFromPoint(FDropDownCalendar->GetHandle(), POINT{P.X, P.Y});
  if (!Target) Target = FDropDownCalendar->GetHandle();
  POINT TP{P.X, P.Y};
  // A mouse message carries coordinates relative to the window that receives it, so the point is
  // converted from the popup to the child found under it.
  MapWindowPoints(FDropDownCalendar->GetHandle(), Target, &TP, 1);
  SendMessageW(Target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(TP.x, TP.y));
}
