/*
 * Shows a field, or a value of its own when unbound, as a check box with two or three states. Data
 * arrives through DataChange, which derives the state in GetFieldState and applies it with
 * InternalSetState. A user's click runs Toggle, which asks the link for edit mode and marks it
 * modified but leaves the field alone; leaving the control asks the link to update the record.
 * Assigning the state from code writes at once through UpdateData. FClicksDisabled mutes click
 * reactions, FDataPosting prevents nested posting, and FModified marks a state not loaded from the
 * data.
 */
#include "kvlib/editors/dbctrls/DBCheckBoxKv.h"

#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/editors/dbctrls/PaintCanvasScopeKv.h"

#include "framework/ActnList.h"
#include "framework/DB.h"
#include "framework/Themes.h"
#include "framework/classes/Reader.h"
#include "framework/classes/Writer.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

namespace {

// One item after another from the ";"-separated list, each trimmed; an empty text also matches an
// empty list and one that ends with ";" (its empty last item).
bool DBCheckBoxValueMatch(const String& List, const String& Text) {
  // For "Yes; Y" the items start at 0 and 4, and the second is trimmed to "Y". The comparison
  // ignores case, but Text itself is not trimmed.
  size_t Start = 0;
  while (Start < List.size()) {
    size_t End = List.find(L';', Start);
    if (End == String::npos) End = List.size();
    if (AnsiSameText(Trim(List.substr(Start, End - Start)), Text)) return true;
    Start = End + 1;
  }
  return Text.empty() && (List.empty() || List.back() == L';');
}

// A list may accept several texts on reading, but only its first is written: "Yes;Y" gives "Yes".
// Without a separator the search returns npos and the whole list is taken.
String DBCheckBoxFirstItem(const String& List) { return Trim(List.substr(0, List.find(L';'))); }

}  // namespace

PUBLISHED_DEF(TDBCheckBoxKv) {
  PROP(Alignment).Default(taRightJustify);
  PROP(AllowGrayed).Default(false);
  PROP(AlwaysShowBorder).Default(false);
  PROP(Caption);
  PROP(DataField);
  PROP(DataSource);
  PROP(DynProps);
  PROP(Flat).Default(false);
  PROP(ReadOnly).Default(false);
  PROP(TabStop).Default(true);
  PROP(Checked).Default(false);
  PROP(State).Stored(&TDBCheckBoxKv::IsStateStored);
  PROP(WordWrap).Default(false);
  EVENT(OnUpdateData);
}

TCustomDBCheckBoxKv::TCustomDBCheckBoxKv(TComponent* AOwner)
    : TCustomCheckBox(AOwner),
      FCanvas(std::make_unique<TControlCanvas>()),
      FDataLink(std::make_unique<TFieldDataLinkKv>()),
      FDynProps(std::make_unique<TDynVarsKv>(this)),
      FValueCheck(STextTrue),
      FValueUncheck(STextFalse) {
  FCanvas->SetControl(this);
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
  // Without this style a quick second press counts as an ordinary click, so fast clicking toggles
  // every time.
  FControlStyle >> csDoubleClicks;
  // Lets the box be painted as a copy for other records; Paint handles that case through
  // csPaintCopy.
  FControlStyle << csReplicatable;
  FDataLink->SetControl(this);
  FDataLink->SetOnDataChange({this, &TCustomDBCheckBoxKv::DataChange});
  FDataLink->SetOnUpdateData({this, &TCustomDBCheckBoxKv::LinkUpdateData});
  // An unbound box starts unchecked this way, as GetFieldState answers cbGrayed for a value that
  // equals neither boolean.
  FDataLink->DataIndependentValue = false;
}

TCustomDBCheckBoxKv::~TCustomDBCheckBoxKv() {
  // The handlers are detached before the source is cleared, so that clearing it cannot call back
  // into a box being destroyed.
  FDataLink->SetOnDataChange(nullptr);
  FDataLink->SetOnUpdateData(nullptr);
  FDataLink->SetDataSource(nullptr);
}

// ---- State and posting ------------------------------------------------------------------------

void TCustomDBCheckBoxKv::SetState(TCheckBoxState Value) {
  // At design time a bound box ignores the assignment, so the designer cannot edit live data.
  if (GetComponentState().Contains(csDesigning) && !DataIndepended()) return;
  if (!DataIndepended())
    if (TDataSource* Source = GetDataSource())
      if (TDataSet* DataSet = Source->GetDataSet()) DataSet->Edit();
  InternalSetState(Value);
  // True when an OnUpdateData handler assigns the state. The box changes, but posting is left to
  // the UpdateData call already running, which writes the final state unless the handler reports
  // it as handled.
  if (FDataPosting) return;
  try {
    UpdateData();
  } catch (...) {
    // A failed write puts the field's value back into the box before the exception goes on.
    FDataLink->Reset();
    throw;
  }
}

void TCustomDBCheckBoxKv::InternalSetState(TCheckBoxState Value) {
  // An equal state ends here with no message, click event or modified mark, so reloading the same
  // value goes unnoticed.
  if (FState == Value) return;
  FState = Value;
  // The enum's order matches the button's check values: 0 unchecked, 1 checked, 2 indeterminate.
  if (FHandle) SendMessageW(FHandle, BM_SETCHECK, WPARAM(Value), 0);
  if (!FClicksDisabled && !GetComponentState().Contains(csLoading)) {
    // A handler may free the box, so the scope is asked before any member is touched again.
    TDispatchScope Scope(this);
    Perform(CM_CHANGED, 0, LPARAM(this));
    // The base version is named explicitly because this class's Click would toggle again. The
    // click event therefore also runs when a record change alters the state.
    TCustomCheckBox::Click();
    if (Scope.Deleted()) return;
  }
  Invalidate();
  FModified = true;
}

void TCustomDBCheckBoxKv::UpdateData() {
  bool Handled = false;
  FDataPosting = true;
  try {
    DoEvent(FOnUpdateData, this, Handled);
  } catch (...) {
    // Were the flag left set after an exception, later assignments to the state would no longer be
    // posted.
    FDataPosting = false;
    throw;
  }
  FDataPosting = false;
  if (!Handled) InternalUpdatePostData();
}

void TCustomDBCheckBoxKv::InternalUpdatePostData() {
  if (DataIndepended()) {
    FDataLink->SetValue(FState == cbGrayed ? Variant(Null) : Variant(FState == cbChecked));
    return;
  }
  // A bound box whose dataset is not open has no field to write.
  TField* Field = GetField();
  if (!Field) return;
  // Grayed is written as null. A boolean field gets a real boolean whatever the two texts are;
  // other types get the first item of the matching list.
  if (FState == cbGrayed) Field->Clear();
  else if (Field->GetDataType() == ftBoolean) Field->SetAsBoolean(FState == cbChecked);
  else Field->SetText(DBCheckBoxFirstItem(FState == cbChecked ? FValueCheck : FValueUncheck));
}

TCheckBoxState TCustomDBCheckBoxKv::GetFieldState() {
  if (DataIndepended()) {
    const Variant& Value = FDataLink->DataIndependentValue;
    if (DBVarValuesEqual(Value, Variant(true))) return cbChecked;
    if (DBVarValuesEqual(Value, Variant(false))) return cbUnchecked;
    return cbGrayed;
  }
  TField* Field = GetField();
  if (!Field) return cbUnchecked;
  // This shortcut needs both default texts. A boolean field with changed texts is compared by its
  // text below, like any other type.
  if (Field->GetDataType() == ftBoolean && FValueCheck == STextTrue && FValueUncheck == STextFalse) {
    if (Field->IsNull()) return cbGrayed;
    return Field->GetAsBoolean() ? cbChecked : cbUnchecked;
  }
  String Text = Field->GetText();
  // The checked list is tried first, so a text found in both lists means checked. A null field
  // with an empty text is grayed unless a list accepts the empty text, as "Y;" does.
  if (DBCheckBoxValueMatch(FValueCheck, Text)) return cbChecked;
  if (DBCheckBoxValueMatch(FValueUncheck, Text)) return cbUnchecked;
  return cbGrayed;
}

void TCustomDBCheckBoxKv::DataChange(TObject*) {
  if (GetComponentState().Contains(csDestroying)) return;
  InternalSetState(GetFieldState());
  // InternalSetState marks a changed box as modified, so the mark is removed afterwards: a value
  // just loaded is not an edit.
  FModified = false;
}

void TCustomDBCheckBoxKv::Toggle() {
  // The link may refuse, for instance when it is read-only, and the state then stays as it is.
  if (!FDataLink->Edit()) return;
  switch (FState) {
    // With AllowGrayed the cycle is unchecked, grayed, checked, unchecked. Without it, a box that
    // is grayed by a null field goes to checked and cannot be toggled back to grayed.
    case cbUnchecked: InternalSetState(GetAllowGrayed() ? cbGrayed : cbChecked); break;
    case cbChecked: InternalSetState(cbUnchecked); break;
    case cbGrayed: InternalSetState(cbChecked); break;
  }
  // Tells the link that there is something to write; otherwise its UpdateRecord would have nothing
  // to do at exit.
  FDataLink->Modified();
  Invalidate();
}

void TCustomDBCheckBoxKv::Click() {
  Toggle();
  Perform(CM_CHANGED, 0, LPARAM(this));
}

// ---- Properties -------------------------------------------------------------------------------

TLeftRight TCustomDBCheckBoxKv::GetControlsAlignment() const {
  if (UseRightToLeftAlignment() && GetAlignment() == taRightJustify) return taLeftJustify;
  return taRightJustify;
}

String TCustomDBCheckBoxKv::GetDataField() const { return FDataLink->GetFieldName(); }
void TCustomDBCheckBoxKv::SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }
TDataSource* TCustomDBCheckBoxKv::GetDataSource() const { return FDataLink->GetDataSource(); }
TField* TCustomDBCheckBoxKv::GetField() const { return FDataLink->GetField(); }
bool TCustomDBCheckBoxKv::GetReadOnly() const { return FDataLink->GetReadOnly(); }
void TCustomDBCheckBoxKv::SetReadOnly(bool Value) { FDataLink->SetReadOnly(Value); }
bool TCustomDBCheckBoxKv::DataIndepended() const { return FDataLink->GetDataIndepended(); }

// A bound box gets its state from the field, and unchecked is the starting state, so neither needs
// streaming.
bool TCustomDBCheckBoxKv::IsStateStored() const { return DataIndepended() && FState != cbUnchecked; }

void TCustomDBCheckBoxKv::SetAlwaysShowBorder(bool Value) {
  if (FAlwaysShowBorder == Value) return;
  FAlwaysShowBorder = Value;
  Invalidate();
}

void TCustomDBCheckBoxKv::SetDataSource(TDataSource* Value) {
  TComponentState CS = GetComponentState();
  // A link whose source is fixed keeps it while the box is being loaded or destroyed; at other
  // times the assignment goes through.
  bool Fixed = FDataLink->GetDataSourceFixed() && (CS.Contains(csLoading) || CS.Contains(csDestroying));
  if (!Fixed) FDataLink->SetDataSource(Value);
  // Asks to be told when the source is freed, so that Notification can clear the reference.
  if (Value) Value->FreeNotification(this);
}

void TCustomDBCheckBoxKv::SetDynProps(TDynVarsKv* Value) { FDynProps->Assign(Value); }

void TCustomDBCheckBoxKv::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  if (FHandle) RecreateWnd();
}

void TCustomDBCheckBoxKv::SetValueChecked(const String& Value) {
  FValueCheck = Value;
  // Reads the state again under the new text. A toggle not yet written is replaced by the field's
  // state.
  DataChange(this);
}

void TCustomDBCheckBoxKv::SetValueUnchecked(const String& Value) {
  FValueUncheck = Value;
  DataChange(this);
}

bool TCustomDBCheckBoxKv::ExecuteAction(TBasicAction* Action) {
  return ExecuteDataControlActionKv(this, FDataLink.get(), Action);
}

bool TCustomDBCheckBoxKv::UpdateAction(TBasicAction* Action) {
  return UpdateDataControlActionKv(this, FDataLink.get(), Action);
}

void TCustomDBCheckBoxKv::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // GetDataSource dereferences the link, so the link has to be tested first.
  if (Operation == opRemove && FDataLink && AComponent == GetDataSource()) SetDataSource(nullptr);
}

void TCustomDBCheckBoxKv::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  // Both texts are streamed by hand and written only when they differ from the constructor's
  // defaults.
  Filer->DefineProperty(L"ValueChecked", {this, &TCustomDBCheckBoxKv::ReadValueChecked},
                        {this, &TCustomDBCheckBoxKv::WriteValueChecked}, FValueCheck != STextTrue);
  Filer->DefineProperty(L"ValueUnchecked", {this, &TCustomDBCheckBoxKv::ReadValueUnchecked},
                        {this, &TCustomDBCheckBoxKv::WriteValueUnchecked}, FValueUncheck != STextFalse);
}

void TCustomDBCheckBoxKv::ReadValueChecked(TReader* Reader) { SetValueChecked(Reader->ReadString()); }
void TCustomDBCheckBoxKv::WriteValueChecked(TWriter* Writer) { Writer->WriteString(FValueCheck); }
void TCustomDBCheckBoxKv::ReadValueUnchecked(TReader* Reader) { SetValueUnchecked(Reader->ReadString()); }
void TCustomDBCheckBoxKv::WriteValueUnchecked(TWriter* Writer) { Writer->WriteString(FValueUncheck); }

// ---- Keys and mouse ---------------------------------------------------------------------------

void TCustomDBCheckBoxKv::KeyPress(Char& Key) {
  inherited::KeyPress(Key);
  // Space only prepares the dataset here; the toggle follows when the button reports its click.
  // Escape drops the pending change and reloads the field.
  if (Key == 8 || Key == L' ') FDataLink->Edit();
  else if (Key == 27) FDataLink->Reset();
}

void TCustomDBCheckBoxKv::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  // The flag filters out key repeat while space is held, and Paint uses it for the pressed look.
  if (Key == VK_SPACE && !FToggleKeyDown) {
    FToggleKeyDown = true;
    Invalidate();
  }
}

void TCustomDBCheckBoxKv::KeyUp(Word& Key, TShiftState Shift) {
  inherited::KeyUp(Key, Shift);
  if (Key == VK_SPACE && FToggleKeyDown) {
    FToggleKeyDown = false;
    Invalidate();
  }
}

void TCustomDBCheckBoxKv::WMLButtonDown(TWMMouse& Message) {
  // Taking the focus must not click the box; a box the focus cannot reach is not pressed.
  if (!GetComponentState().Contains(csDesigning) && !Focused()) {
    FClicksDisabled = true;
    try {
      if (CanFocus()) SetFocus();
    } catch (...) {
      // If this stayed set after a failure, CNCommand would ignore every later click.
      FClicksDisabled = false;
      throw;
    }
    FClicksDisabled = false;
    if (!Focused()) return;
  }
  inherited::Dispatch(&Message);
  Invalidate();
}

void TCustomDBCheckBoxKv::RepaintAfter(TMessage& Message) {
  inherited::Dispatch(&Message);
  Invalidate();
}

void TCustomDBCheckBoxKv::CMMouseEnter(TCMMouseEnter& Message) {
  FMouseAboveControl = true;
  Invalidate();
  inherited::Dispatch(&Message);
}

void TCustomDBCheckBoxKv::CMMouseLeave(TCMMouseLeave& Message) {
  FMouseAboveControl = false;
  Invalidate();
  inherited::Dispatch(&Message);
}

void TCustomDBCheckBoxKv::CMCtl3DChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (FHandle) RecreateWnd();
}

void TCustomDBCheckBoxKv::CNCommand(TWMCommand& Message) {
  if (FClicksDisabled) return;
  // Toggle is called rather than Click, since InternalSetState already raises the click event and
  // the change message.
  if (Message.NotifyCode == BN_CLICKED) Toggle();
}

void TCustomDBCheckBoxKv::CMWantSpecialKey(TCMWantSpecialKey& Message) {
  // Escape is claimed only while there is a change to undo, so KeyPress can reset the box.
  // Otherwise the key stays free for the form, such as for its cancel button.
  if (Message.CharCode == VK_ESCAPE && FModified) {
    Message.Result = 1;
    return;
  }
  inherited::Dispatch(&Message);
}

void TCustomDBCheckBoxKv::CMExit(TCMExit& Message) {
  try {
    FDataLink->UpdateRecord();
  } catch (...) {
    // The focus returns to the box so the value can be corrected, and the inherited exit handling
    // is skipped.
    SetFocus();
    throw;
  }
  inherited::Dispatch(&Message);
}

// The caller gets a plain pointer; the box keeps ownership of the link.
void TCustomDBCheckBoxKv::CMGetDataLink(TMessage& Message) { Message.Result = LRESULT(FDataLink.get()); }

// ---- Painting ---------------------------------------------------------------------------------

void TCustomDBCheckBoxKv::WMPaint(TWMPaint& Message) {
  // With this flag the inherited handler paints through PaintWindow instead of leaving the drawing
  // to the native button. It is cleared on failure as well.
  FControlState << csCustomPaint;
  try {
    inherited::Dispatch(&Message);
  } catch (...) {
    FControlState >> csCustomPaint;
    throw;
  }
  FControlState >> csCustomPaint;
}

void TCustomDBCheckBoxKv::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  if (!ThemesEnabledKv() || !FHandle) {
    inherited::Dispatch(&Message);
    return;
  }
  // Themed, the box is erased with the brush its static-control colour answers.
  auto Brush = HBRUSH(Perform(CN_CTLCOLORSTATIC, WPARAM(Message.DC), LPARAM(FHandle)));
  RECT R;
  ::GetClientRect(FHandle, &R);
  FillRect(Message.DC, &R, Brush);
  Message.Result = 1;
}

void TCustomDBCheckBoxKv::PaintWindow(HDC DC) {
  TPaintCanvasScopeKv Scope(FCanvas.get(), DC);
  FCanvas->UpdateTextFlags();
  Paint();
}

void TCustomDBCheckBoxKv::Paint() {
  // A copy is painted for whichever record is current at that moment, so the state comes from the
  // field, not from FState, and no focus or hover look is drawn.
  if (FControlState.Contains(csPaintCopy)) {
    DrawCheckBoxAndCaption(GetFieldState(), false, false, false);
    return;
  }
  bool Hot = FMouseAboveControl;
  bool BeingClicked = FHandle && (SendMessageW(FHandle, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // A mouse press looks pressed only while the pointer is over the box, whereas a held space key
  // shows it anywhere.
  DrawCheckBoxAndCaption(FState, Focused(), Hot, (Hot && BeingClicked) || FToggleKeyDown);
}

void TCustomDBCheckBoxKv::DrawCheckBoxAndCaption(TCheckBoxState AState, bool IsFocused, bool IsHot, bool IsPressed) {
  FCanvas->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
  TRect Client = GetClientRect();
  bool RightToLeft = UseRightToLeftAlignment();
  // taLeftJustify puts the caption left and the glyph right; a right-to-left layout reverses this.
  bool GlyphRight = GetAlignment() == (RightToLeft ? taRightJustify : taLeftJustify);
  TRect Glyph = AlignCheckBoxRect(Client, GlyphRight ? taRightJustify : taLeftJustify, taVerticalCenter);
  // Five pixels separate glyph and caption: a glyph ending at 13 in a box 97 wide leaves the
  // caption 18 to 97.
  TRect Caption = GlyphRight ? TRect(0, 0, Glyph.Left - 5, Client.Height())
                             : TRect(Glyph.Right + 5, 0, Client.Width(), Client.Height());
  DrawCaption(Caption, IsFocused, IsHot, IsPressed);
  DrawCheckBoxGlyph(Glyph, AState, IsPressed, IsHot, IsFocused);
}

void TCustomDBCheckBoxKv::DrawCheckBoxGlyph(const TRect& Rect, TCheckBoxState AState, bool IsPressed, bool IsHot,
                                            bool IsFocused) {
  bool Designing = GetComponentState().Contains(csDesigning);
  // AlwaysShowBorder counts only without themes. A disabled box is still drawn as enabled at
  // design time.
  bool Active = IsHot || IsFocused || (FAlwaysShowBorder && !ThemesEnabledKv());
  PaintButtonControlKv(FCanvas.get(), Rect, GetColor(), bcsCheckboxKv, IsPressed ? 1 : 0, FFlat, Active,
                       IsEnabledWithParents() || Designing, AState, 1.0, true);
}

void TCustomDBCheckBoxKv::DrawCaption(const TRect& Rect, bool IsFocused, bool, bool) {
  TCanvas* C = FCanvas.get();
  C->SetFont(GetFont());
  C->GetFont()->SetColor(GetStyledSystemColor(GetFont()->GetColor()));
  C->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
  C->GetBrush()->SetStyle(bsClear);
  String Text = GetCaption();
  TTextFormat Format{GetWordWrap() ? tfWordBreak : tfSingleLine};
  if (UseRightToLeftReading()) Format << tfRtlReading;
  TRect TextRect(Rect.Left, 0, Rect.Right, 0);
  // A single line is measured from zero width and grows to its text; wrapped text keeps the
  // available width as its limit.
  if (!GetWordWrap()) TextRect.Right = Rect.Left;
  C->TextRect(TextRect, Text, Format + TTextFormat{tfCalcRect});
  Integer TextWidth = TextRect.Width(), TextHeight = TextRect.Height();
  TextRect.Left = Rect.Left;
  // In a box 17 high, a text 13 high gets top 8 - 6 = 2 and bottom 15.
  TextRect.Top = GetHeight() / 2 - TextHeight / 2;
  if (UseRightToLeftAlignment() && GetAlignment() == taRightJustify) TextRect.Left = Rect.Right - TextWidth;
  TextRect.Right = TextRect.Left + TextWidth;
  TextRect.Bottom = TextRect.Top + TextHeight;
  if (IsEnabledWithParents() || GetComponentState().Contains(csDesigning)) {
    C->TextRect(TextRect, Text, Format);
  } else {
    // Disabled text is drawn twice: a highlight copy one pixel right and down, then the gray text
    // over it, giving an engraved look.
    TRect Shadow(TextRect.Left + 1, TextRect.Top + 1, TextRect.Right + 1, TextRect.Bottom + 1);
    C->GetFont()->SetColor(GetStyledSystemColor(clHighlightText));
    C->TextRect(Shadow, Text, Format);
    C->GetFont()->SetColor(GetStyledSystemColor(clGrayText));
    C->TextRect(TextRect, Text, Format);
  }
  // The glyph is drawn next on the same canvas, so the clear brush must not outlive the caption,
  // even when the focus frame is skipped.
  C->GetBrush()->SetStyle(bsSolid);
  if (!IsFocused) return;
  // The frame surrounds the text, not the whole box, and is clipped to the control. A text from
  // top 2 to bottom 15 gets a frame from 1 to 17, just inside a height of 17.
  TRect Focus(TextRect.Left - 1, TextRect.Top - 1, TextRect.Right + 1, TextRect.Bottom + 2);
  Focus.Left = std::max(Focus.Left, 0);
  Focus.Top = std::max(Focus.Top, 0);
  Focus.Right = std::min(Focus.Right, GetWidth());
  Focus.Bottom = std::min(Focus.Bottom, GetHeight());
  C->DrawFocusRect(Focus);
}
