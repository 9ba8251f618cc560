// The axis grid's cell editor: the bar's edit style, buttons and image, key routing, completion
// of typed and pasted text, and the grid's edit values.

#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"

#include <algorithm>

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/WinApi.h"
#include "framework/menus/ShortCut.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/axisgrid/dbaxisgrids/EditButtons.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"

// Edits the text of a data grid's focused cell, completing it from lists and storing the outcome
// in the grid. UpdateContents loads a cell by turning the bar's settings into an edit style, text,
// colour and read-only state. Key messages reach the inner edit control's WndProc first, which
// offers them to an open list before normal handling. Typed and pasted text is matched against the
// bar's pick list or lookup data, then kept as the grid's edit text together with an edit key. The
// bar is looked up from the grid's selected index on demand, so these paths check for a missing
// bar.
bool IsPickListEditStyleKv(TEditStyle Style) { return Style == esPickList || Style == esAltPickList; }

bool IsLookupEditStyleKv(TEditStyle Style) {
  return Style == esLookupDataList || Style == esAltLookupDataList || Style == esDataList || Style == esAltDataList;
}

bool IsCalendarEditStyleKv(TEditStyle Style) { return Style == esDateCalendar || Style == esAltCalendar; }

namespace inplaceeditkv {

bool IsDateFieldType(TFieldType T, bool WithTime) {
  return T == ftDate || T == ftDateTime || T == ftTimeStamp || (WithTime && T == ftTime);
}

bool Ctrl(TShiftState Shift) { return Shift.Contains(ssCtrl); }
bool OnlyCtrl(TShiftState Shift) {
  return Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt);
}
bool NoModifiers(TShiftState Shift) {
  return !Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt);
}

// An unassigned variant counts as null too, so callers need a single test for both kinds of
// missing value.
bool IsNull(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }

// The lookup's key fields, resolved in the grid's dataset, exist and may all be changed.
bool LookupKeysModifiable(TAxisBarKv* Bar) {
  TFieldsArrKv Keys;
  Bar->GetLookupParams()->GetKeyFields(Keys);
  return !Keys.empty() && FieldsArrCanModify(Keys);
}

// Removes a queued character message of Wnd; true when one was there.
bool RemoveQueuedChar(HWND Wnd, MSG* Removed = nullptr) {
  MSG M{};
  // A null window has to be refused here: PeekMessageW would then take a character queued for
  // another window of the thread. The range from WM_CHAR to WM_CHAR leaves other kinds of queued
  // messages in place.
  if (!Wnd || !PeekMessageW(&M, Wnd, WM_CHAR, WM_CHAR, PM_REMOVE)) return false;
  if (Removed) *Removed = M;
  return true;
}

}  // namespace inplaceeditkv

TInplaceEdit* TCustomDBAxisGridKv::CreateEditor() { return new TDBAxisGridInplaceEdit(this); }

// ---- The bar's side -----------------------------------------------------------------------------------

namespace inplaceeditkv {
// The grid's editor while it edits Bar; else none.
TDBAxisGridInplaceEdit* EditorOfBar(TAxisBarKv* Bar) {
  TCustomDBAxisGridKv* G = Bar->GetGrid();
  auto* Editor = G ? dynamic_cast<TDBAxisGridInplaceEdit*>(G->GetInplaceEditor()) : nullptr;
  return Editor && Editor->IsShown() && Editor->GetAxisBar() == Bar ? Editor : nullptr;
}
}  // namespace inplaceeditkv

// The pressed state belongs to the editor, not to the bar. A bar that is not being edited at the
// moment reads as not pressed, and setting its state does nothing.
bool TAxisBarKv::GetEditButtonPressed() {
  TDBAxisGridInplaceEdit* Editor = inplaceeditkv::EditorOfBar(this);
  return Editor && Editor->GetEditButtonPressed();
}

void TAxisBarKv::SetEditButtonPressed(bool Value) {
  if (TDBAxisGridInplaceEdit* Editor = inplaceeditkv::EditorOfBar(this)) Editor->SetEditButtonPressed(Value);
}

void TAxisBarKv::DropDown() {
  TCustomDBAxisGridKv* G = GetGrid();
  auto* Editor = G ? dynamic_cast<TDBAxisGridInplaceEdit*>(G->GetInplaceEditor()) : nullptr;
  if (Editor && Editor->IsShown()) Editor->DropDown();
}

// ---- TDBAxisGridnplaceEditCoreControl ----------------------------------------------------------------

TDBAxisGridnplaceEditCoreControl::TDBAxisGridnplaceEditCoreControl(TComponent* AOwner)
    : TInplaceEditCoreControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  SetAutoSize(false);
}

TDBAxisGridnplaceEditCoreControl::~TDBAxisGridnplaceEditCoreControl() = default;

TCanvas* TDBAxisGridnplaceEditCoreControl::GetCoreCanvas() const { return FCanvas.get(); }

TDBAxisGridInplaceEdit* TDBAxisGridnplaceEditCoreControl::Frame() const {
  return dynamic_cast<TDBAxisGridInplaceEdit*>(GetParentEdit());
}

void TDBAxisGridnplaceEditCoreControl::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // A multi-line edit wraps its text when ES_AUTOHSCROLL is absent and scrolls sideways when it is
  // present. The choice is made as the window is created, which is why SetWordWrap recreates the
  // window to change it.
  Params.Style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_CLIPCHILDREN;
  TDBAxisGridInplaceEdit* F = Frame();
  if (F && F->GetWordWrap())
    Params.Style &= ~DWORD(ES_AUTOHSCROLL);
  else
    Params.Style |= ES_AUTOHSCROLL;
}

void TDBAxisGridnplaceEditCoreControl::Resize() {
  inherited::Resize();
  // The formatting rectangle of a multi-line edit is a property of the window, so there is nothing
  // to set before the handle exists. It is stretched over the whole client area so that the edit
  // adds no margins of its own; the NP form of the message sets it without a redraw.
  if (!HandleAllocated()) return;
  RECT R{};
  ::GetClientRect(FHandle, &R);
  SendMessageW(FHandle, EM_SETRECTNP, 0, LPARAM(&R));
}

// Key messages pass through three stages: the drop-down list of a list style, then the recently
// used list, then the edit itself. A stage that consumes the key returns, so the edit does not see
// it. After the edit has had its turn, the recently used list is brought in line with the changed
// text.
void TDBAxisGridnplaceEditCoreControl::WndProc(TMessage& Message) {
  TDBAxisGridInplaceEdit* F = Frame();
  bool KeyMessage = Message.Msg == WM_KEYDOWN || Message.Msg == WM_CHAR || Message.Msg == WM_SYSKEYDOWN;
  if (!F || !KeyMessage) {
    inherited::WndProc(Message);
    return;
  }
  Word Code = Word(Message.WParam);
  TShiftState Shift = KeyDataToShiftState(LongInt(Message.LParam));
  // Navigation keys are key-down messages only: the characters that share their codes ("!" to
  // "(") are typed into the edit, even while a list is open.
  bool KeyDownMsg = Message.Msg != WM_CHAR;
  // The code of a character message is a character, not a virtual key: "&" is 38, the same number
  // as VK_UP. Without the key-down test, typing it would move the selection in an open list.
  bool Navigation = KeyDownMsg && (Code == VK_PRIOR || Code == VK_NEXT || Code == VK_UP || Code == VK_DOWN);
  bool CtrlHomeEnd = KeyDownMsg && (Code == VK_HOME || Code == VK_END) && Shift.Contains(ssCtrl);
  if (F->IsListStyle()) {
    Word Key = Code;
    // Return and Escape have the same codes as characters and as virtual keys, 13 and 27, so their
    // character messages may go through the same handler. The handler works on a copy and sets it
    // to zero when it has used the key.
    if (KeyDownMsg || Code == VK_RETURN || Code == VK_ESCAPE) F->HandleDropDownKeys(Key, Shift);
    if (Key == 0) return;
    // The list is opened before the character reaches the edit, so the same character can already
    // filter the list or select in it. Codes below 32 are control characters and do not open it.
    if (Message.Msg == WM_CHAR && Code >= 32 && !F->FListVisible) {
      TAxisBarKv* Bar = F->GetAxisBar();
      if (Bar && Bar->GetAutoDropDown()) F->DropDown();
    }
    if (F->FListVisible && F->FActiveList) {
      bool Calculator = F->FActiveList == F->FPopupCalculator;
      if (Calculator) {
        // An open calculator takes over the input: printable characters, Backspace, Return and
        // Escape go to it and not to the cell's text. HandleDropDownKeys leaves Return and Escape
        // alone for the calculator, so that they arrive here.
        if (Code == VK_BACK || Code == VK_RETURN || Code == VK_ESCAPE || (Code >= 32 && Code <= 126)) {
          F->SendKeyToActiveList(Message);
          return;
        }
      } else {
        bool Sideways = KeyDownMsg && (Code == VK_LEFT || Code == VK_RIGHT) && IsCalendarEditStyleKv(F->FEditStyle);
        // Navigation keys held with Shift stay with the edit instead of moving the list. Left and
        // Right go to the list just for calendar styles, since elsewhere they are needed to move
        // the caret in the text.
        if ((Navigation && !Shift.Contains(ssShift)) || CtrlHomeEnd || Sideways) {
          F->SendKeyToActiveList(Message);
          F->TextFollowsActiveList();
          return;
        }
      }
    }
  }
  if (F->IsMRUListDroppedDown()) {
    // Arrow and page keys move through the recently used list unless Alt or Shift+Alt style
    // combinations with Alt are held; Return closes it with acceptance and Escape without.
    bool ToPopup = (Message.Msg == WM_KEYDOWN && Navigation && !Shift.Contains(ssAlt)) || CtrlHomeEnd;
    if (ToPopup) {
      F->SendKeyToMRUList(Message);
      return;
    }
    if (Message.Msg == WM_CHAR && (Code == VK_RETURN || Code == VK_ESCAPE)) {
      F->CloseMRUList(Code == VK_RETURN);
      return;
    }
  }
  inherited::WndProc(Message);
  // The flag is set by UserTextChanged when the edit reports a change, which happens inside the
  // inherited call above. It is therefore tested after that call and cleared, so that one change
  // updates the list once.
  if (F->FUserTextChanged && F->FMRUList) {
    F->FUserTextChanged = false;
    // A masked edit without input still holds the literals and blanks of its mask, so its text is
    // not an empty string. The comparison is made with the mask formatted over an empty value.
    String Empty = IsMasked() ? TEditMaskInfo::Parse(GetEditMask()).Format(String(), false) : String();
    bool TextEmpty = GetEditText() == Empty;
    if (F->IsMRUListDroppedDown() && TextEmpty)
      F->CloseMRUList(false);
    else if (F->FMRUList->GetActive() && HandleAllocated() && ::IsWindowVisible(FHandle) && !F->FDroppedDown && !TextEmpty)
      F->UpdateMRUList();
  }
}

void TDBAxisGridnplaceEditCoreControl::KeyDown(Word& Key, TShiftState Shift) {
  TDBAxisGridInplaceEdit* F = Frame();
  if (F && F->FCaretOnlyKey) {
    // The arrow stays in the edit and moves its caret; the grid does not see it.
    F->FCaretOnlyKey = false;
    TCustomMaskEdit::KeyDown(Key, Shift);
    return;
  }
  inherited::KeyDown(Key, Shift);
}

bool TDBAxisGridnplaceEditCoreControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  TDBAxisGridInplaceEdit* F = Frame();
  // While something is dropped down, the wheel belongs to it; otherwise the base handling would
  // get the movement.
  if (F && F->FDroppedDown) return F->ListMouseWheel(Shift, WheelDelta, MousePos);
  return inherited::DoMouseWheel(Shift, WheelDelta, MousePos);
}

void TDBAxisGridnplaceEditCoreControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  TDBAxisGridInplaceEdit* F = Frame();
  TAxisBarKv* Bar = F ? F->GetAxisBar() : nullptr;
  // A double click steps to the next value, with Shift to the previous one. StepBy turns the sign
  // round for list bars, so +1 and -1 are given here without regard to the kind of bar.
  if (Button == mbLeft && Shift.Contains(ssDouble) && Bar && Bar->GetDblClickNextVal())
    F->StepBy(Shift.Contains(ssShift) ? -1 : 1);
}

// ---- TDBAxisGridInplaceEdit: life ---------------------------------------------------------------------

TDBAxisGridInplaceEdit::TDBAxisGridInplaceEdit(TComponent* AOwner) : TInplaceEdit(AOwner) {
  FLookupSource = new TDataSource(this);
  SetDoubleBuffered(false);
  // The box starts hidden and without size. UpdateEditButtons gives it its buttons and bounds once
  // there is a bar to take them from. The handlers connected below route presses, clicks and drags
  // on its buttons back to this editor.
  FButtonsBox = new TEditButtonsBoxKv(this);
  FButtonsBox->SetBounds(0, 0, 0, 0);
  FButtonsBox->SetVisible(false);
  FButtonsBox->SetParent(this);
  FButtonsBox->SetOnDown(TEditButtonDownEventKv(this, &TDBAxisGridInplaceEdit::EditButtonDown));
  FButtonsBox->SetOnButtonClick(TNotifyEvent(this, &TDBAxisGridInplaceEdit::EditButtonClick));
  FButtonsBox->SetOnButtonMouseMove(TMouseMoveEvent(this, &TDBAxisGridInplaceEdit::EditButtonMouseMove));
  FButtonsBox->SetOnButtonMouseUp(TMouseEvent(this, &TDBAxisGridInplaceEdit::EditButtonMouseUp));
  FButtonsBox->SetOnCreateEditButtonControl(
      TCreateEditButtonControlEvent(this, &TDBAxisGridInplaceEdit::CreateEditButtonControl));
}

TDBAxisGridInplaceEdit::~TDBAxisGridInplaceEdit() {
  // The box goes while this class is still whole, and the pointer is cleared because many methods
  // test it for null and may be reached during the base destructor.
  delete FButtonsBox;
  FButtonsBox = nullptr;
}

TInplaceEditCoreControl* TDBAxisGridInplaceEdit::CreateEditCoreControl() {
  return new TDBAxisGridnplaceEditCoreControl(this);
}

TCustomDBAxisGridKv* TDBAxisGridInplaceEdit::GetInplaceEditGrid() const {
  return dynamic_cast<TCustomDBAxisGridKv*>(GetGrid());
}

TAxisBarKv* TDBAxisGridInplaceEdit::GetAxisBar() const {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (!G) return nullptr;
  Integer I = G->GetSelectedIndex();
  // The selected index can be out of range, for instance -1 or an index past the last bar; callers
  // get null then and must test for it.
  if (I < 0 || I >= G->GetAxisBars()->GetCount()) return nullptr;
  return G->GetAxisBars()->GetAxisBar(I);
}

void TDBAxisGridInplaceEdit::AxisBarDeleting(TAxisBarKv* Bar) {
  if (!Bar) return;
  // The bar is still the grid's: the editor may be over it with one of its lists open.
  if (GetAxisBar() == Bar) {
    if (IsMRUListDroppedDown()) CloseMRUList(false);
    if (FDroppedDown) CloseUp(false);
  }
  // UpdateContents keeps the bar's recently used list as a plain pointer. It is dropped here,
  // after the open lists were closed with the bar's help, so that later key messages do not reach
  // a list of a deleted bar.
  if (FMRUList == Bar->GetMRUList()) FMRUList = nullptr;
  if (FButtonsBox) Bar->ReleaseEditButtonsBox(FButtonsBox);
}

bool TDBAxisGridInplaceEdit::IsNumericFieldBar() {
  TAxisBarKv* Bar = GetAxisBar();
  return Bar && dynamic_cast<TNumericField*>(Bar->GetField()) != nullptr;
}

bool TDBAxisGridInplaceEdit::IsListStyle() {
  if (IsPickListEditStyleKv(FEditStyle) || IsLookupEditStyleKv(FEditStyle) || IsCalendarEditStyleKv(FEditStyle))
    return true;
  // A plain drop-down style counts as a list over a numeric field and not over other fields. This
  // lets the key routing in WndProc serve the calculator, while a text field with the same style
  // keeps its keys.
  return (FEditStyle == esDropDown || FEditStyle == esAltDropDown) && IsNumericFieldBar();
}

// ---- Loading a cell --------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::UpdateContents() {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  if (!G || !Bar) return;
  TAxisBarKvType Type = Bar->GetBarType();
  TField* F = Bar->GetField();
  bool LookupActive = Bar->GetLookupParams()->GetLookupActive();
  // A read-only bar does not count as a pick list bar, so it falls through to the later choices of
  // the switch below.
  bool PickListBar = (Type == ctPickList || Type == ctKeyPickList) && !Bar->GetReadOnly();
  TFieldType FT = F ? F->GetDataType() : ftUnknown;
  TDropDownFormCallParamsKv* FormParams = Bar->GetEditButton()->GetDropDownFormParams();
  bool HasForm = FormParams && (FormParams->GetDropDownForm() || !FormParams->GetDropDownFormClassName().empty());
  TEditStyle Style = esSimple;
  // The order of the tests decides when several fit: a date field with an active lookup gets the
  // lookup list, not the calendar. The automatic style offers a calendar for dates but not for
  // pure times and ends in no button at all, while the explicit drop-down styles end in a plain
  // drop-down. The alternative drop-down also accepts time fields.
  switch (Bar->GetButtonStyle()) {
    case cbsAuto:
      if (LookupActive) Style = esLookupDataList;
      else if (PickListBar) Style = esPickList;
      else if (Type == ctDataList) Style = esDataList;
      else if (inplaceeditkv::IsDateFieldType(FT, false) && !Bar->GetReadOnly()) Style = esDateCalendar;
      else if (HasForm) Style = esDropDown;
      break;
    case cbsEllipsis: Style = esEllipsis; break;
    case cbsNone: Style = esSimple; break;
    case cbsUpDown: Style = esUpDown; break;
    case cbsDropDown:
      if (LookupActive) Style = esLookupDataList;
      else if (PickListBar) Style = esPickList;
      else if (Type == ctDataList) Style = esDataList;
      else Style = esDropDown;
      break;
    case cbsAltUpDown: Style = esAltUpDown; break;
    case cbsAltDropDown:
      if (LookupActive) Style = esAltLookupDataList;
      else if (PickListBar) Style = esAltPickList;
      else if (Type == ctDataList) Style = esAltDataList;
      else if (inplaceeditkv::IsDateFieldType(FT, true)) Style = esAltCalendar;
      else Style = esAltDropDown;
      break;
  }
  SetEditButtonStyle(Style);

  GetFont()->Assign(Bar->GetFont());
  bool ReadOnly = !Bar->CanModify(false);
  TAxisColCellParamsKv* P = G->GetColCellParams();
  // The shared parameters are first filled with the bar's own values, then GetColCellParams may
  // change them, and the results are read back below. The values have to be complete before that
  // call. It is skipped while the grid is loading, and the bar's own values then stand.
  Bar->FillColCellParams(P);
  P->SetBackground(Bar->GetColor());
  P->SetFont(GetFont());
  P->SetState(TGridDrawState{gdFocused});
  P->SetText(GetAxisBarEditText(Bar));
  P->SetReadOnly(ReadOnly);
  G->GetDataCellParams();
  if (!G->GetLoading()) Bar->GetColCellParams(true, P);

  SetColor(P->GetBackground());
  FImageIndex = P->GetImageIndex();
  // When the parameters come back with the bar's own read-only state, that state is applied and
  // marked as stored. When they differ, the editor's read-only property is left as it is and the
  // mark is cleared.
  if (P->GetReadOnly() == ReadOnly) {
    FReadOnlyStored = true;
    SetReadOnly(ReadOnly);
  } else {
    FReadOnlyStored = false;
  }
  String Text = P->GetText();
  SetWordWrap(Bar->GetWordWrap() && Bar->CurLineWordWrap(Bar->GetCellHeight(G->GetRow())));
  // The old text is removed before the mask changes, so that the previous cell's text is not
  // fitted to the new cell's mask. Mask and length limit are then in force when the new text goes
  // in.
  SetText(String());
  SetEditMask(GetAxisBarEditMask(Bar));
  SetMaxLength(G->GetEditLimit());
  SetText(Text);
  FMRUList = Bar->GetMRUList();
  SetEditButtonPressed(false);
}

void TDBAxisGridInplaceEdit::SetEditButtonStyle(TEditStyle Value) {
  // Two styles are kept: this one is what the bar asks for, while FEditStyle is what
  // UpdateEditStyle makes of it and what the key and click handling goes by.
  FEditButtonStyle = Value;
  UpdateEditStyle();
  Invalidate();
}

void TDBAxisGridInplaceEdit::SetEditStyle(TEditStyle Value) {
  if (FEditStyle == Value) return;
  FEditStyle = Value;
  Invalidate();
}

// The style asked for by the bar wins. When that is esSimple, the first visible button decides, so
// an extra button can still give the cell a list, an ellipsis or up-down behaviour. An entry
// without a button is treated as a glyph button and leaves the simple style.
void TDBAxisGridInplaceEdit::UpdateEditStyle() {
  TEditStyle Style = esSimple;
  Integer First = FirstVisibleButtonIndex();
  if (FEditButtonStyle != esSimple) {
    Style = FEditButtonStyle;
  } else if (First >= 0) {
    TEditButtonKv* Button = FButtonsBox->GetBtnCtlList()[size_t(First)].EditButton;
    TAxisBarKv* Bar = GetAxisBar();
    TCustomDBAxisGridKv* G = GetInplaceEditGrid();
    TField* F = Bar ? Bar->GetField() : nullptr;
    switch (Button ? Button->GetStyle() : ebsGlyphKv) {
      case ebsDropDownKv:
      case ebsAltDropDownKv:
        // Wherever nothing fits, the plain style: a previous cell's calendar must not stay.
        if (!F || !G) break;
        // A lookup that is set up settles the matter: if its key fields or the grid cannot be
        // changed, the style stays simple and the pick list and calendar are not tried.
        if (Bar->GetLookupParams()->LookupIsSetUp()) {
          TAxisGridDataLinkKv* Link = G->GetDataLink();
          if (inplaceeditkv::LookupKeysModifiable(Bar) && !Bar->GetReadOnly() && !G->GetReadOnly() &&
              Link->GetActive() && !Link->GetReadOnly())
            Style = esLookupDataList;
        } else if (Bar->HasPickList() && !Bar->GetReadOnly()) {
          Style = esPickList;
        } else if (inplaceeditkv::IsDateFieldType(F->GetDataType(), true) && !Bar->GetReadOnly()) {
          Style = esDateCalendar;
        }
        break;
      case ebsEllipsisKv: Style = esEllipsis; break;
      case ebsUpDownKv: Style = esUpDown; break;
      case ebsAltUpDownKv: Style = esAltUpDown; break;
      default: break;
    }
  }
  SetEditStyle(Style);
  // Done after the style is set, because the list that goes with the cell depends on it.
  UpdateActiveList();
}

void TDBAxisGridInplaceEdit::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  TInplaceEditCoreControl* Core = GetEditCoreControl();
  // Wrapping is fixed by the window's creation style, so an existing window has to be made anew.
  // Without a handle the flag is enough, and CreateParams reads it later.
  if (Core->HandleAllocated()) Core->RecreateWnd();
}

TRect TDBAxisGridInplaceEdit::GetEditRect() {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  bool Flat = G && G->GetFlat();
  Integer Indent = G ? G->GetAxisBarDataCellHorzOffset() : 3;
  TRect R(Indent, Flat ? 1 : 2, GetWidth() - 2, Flat ? GetHeight() - 1 : GetHeight());
  Integer H = GetFontTextHeight(GetCanvas(), GetFont(), false);
  // Tall text gets the spare pixels of the cell, first above and then below. In a flat cell 17
  // high the rectangle runs from 1 to 16, which is 15 high. A font height of 17 moves the top to
  // 0, giving 16, and since that is still too little, the bottom to 17. In a cell that is not flat
  // the bottom already is the cell's height and just the top can move.
  if (H - 1 >= R.Height()) --R.Top;
  if (R.Height() < H && R.Bottom < GetHeight()) ++R.Bottom;
  bool RightToLeft = G && G->UseRightToLeftAlignment();
  Integer ButtonsWidth = FButtonsBox && FButtonsBox->GetVisible() ? FButtonsBox->GetButtonsWidth() : 0;
  if (RightToLeft)
    R.Left += ButtonsWidth;
  else
    R.Right -= ButtonsWidth;
  if (Bar && Bar->GetImageList() && Bar->GetShowImageAndText()) {
    // Paint draws the image from 2 to its width plus 2, and the text has to start beyond it. With
    // an indent of 3 and an image 16 wide the text begins at 3 + 16 + 5 = 24, leaving a gap after
    // the image's right edge at 18.
    Integer W = Bar->GetImageList()->GetWidth() + 5;
    if (RightToLeft)
      R.Right -= W;
    else
      R.Left += W;
  }
  return R;
}

void TDBAxisGridInplaceEdit::UpdateEditCoreControlBounds() {
  TInplaceEdit::UpdateEditCoreControlBounds();
  if (HandleAllocated()) {
    MSG M{};
    PeekMessageW(&M, FHandle, WM_USER + 102, WM_USER + 102, PM_REMOVE);
  }
  // The buttons have to be set up before the style is worked out, since UpdateEditStyle reads the
  // first visible button from the box.
  UpdateEditButtons();
  UpdateEditButtonsState();
  UpdateEditStyle();
  // The strip took its width: the text rectangle follows it.
  TInplaceEdit::UpdateEditCoreControlBounds();
}

void TDBAxisGridInplaceEdit::Hide() {
  // The list is closed before the editor disappears and without accepting its choice, so leaving
  // the cell does not change the value.
  CloseUp(false);
  TInplaceEdit::Hide();
}

// ---- Image -----------------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::Paint() {
  TAxisBarKv* Bar = GetAxisBar();
  if (!Bar || !Bar->GetImageList() || !Bar->GetShowImageAndText() || !IsShown() || FImageIndex < 0) return;
  TCustomImageList* Images = Bar->GetImageList();
  TRect R(2, 0, Images->GetWidth() + 2, GetHeight());
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  // The image moves to the other end of the cell for right-to-left grids. With a client width of
  // 100 and an image 16 wide, the rectangle from 2 to 18 moves by 82 and ends exactly at 100.
  if (G && G->UseRightToLeftAlignment()) OffsetRect(R, GetClientWidth() - Images->GetWidth() - 2, 0);
  DrawImageListCentered(GetCanvas(), R, Images, FImageIndex, false);
}

void TDBAxisGridInplaceEdit::UpdateImageIndex() {
  TAxisBarKv* Bar = GetAxisBar();
  if (!Bar) return;
  Integer Index = FImageIndex;
  TField* F = Bar->GetField();
  // With a pick list the image follows the position of the text in the list, so the text of the
  // third item shows image 2. Without one, a numeric field asks the bar and other fields keep the
  // image loaded with the cell. An index of -1 is replaced below by the bar's image for values
  // outside the list.
  if (!Bar->HasPickList()) {
    if (F && IsNumericFieldType(F->GetDataType())) Index = Bar->GetImageIndex();
  } else {
    Index = StringsIndexOfKv(Bar->GetPickList(), GetText());
  }
  if (Index == -1) Index = Bar->GetNotInKeyListIndex();
  if (Index == FImageIndex) return;
  FImageIndex = Index;
  Invalidate();
}

// ---- Edit buttons ----------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::UpdateEditButtons() {
  if (!FButtonsBox) return;
  TAxisBarKv* Bar = GetAxisBar();
  if (!Bar) {
    FButtonsBox->SetVisible(false);
    return;
  }
  Bar->SetupEditButtonsBox(FButtonsBox, TRect(0, 0, GetWidth(), GetHeight()));
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (FButtonsBox->GetVisible() && G && G->UseRightToLeftAlignment())
    FButtonsBox->SetBounds(0, 0, FButtonsBox->GetButtonsWidth(), GetHeight());
}

void TDBAxisGridInplaceEdit::UpdateEditButtonsState() {
  TAxisBarKv* Bar = GetAxisBar();
  if (Bar && FButtonsBox) Bar->UpdateEditButtonsBoxState(FButtonsBox);
}

void TDBAxisGridInplaceEdit::CreateEditButtonControl(TEditButtonControlKv*& EditButtonControl) {
  auto* Control = new TEditButtonControlKv(this);
  // The flag is added to the styles the control already has. The editor is the owner of the new
  // control, which ties its life to the editor's.
  Control->SetControlStyle(Control->GetControlStyle() + TControlStyle{csReplicatable});
  Control->SetParent(this);
  Control->SetWidth(10);
  Control->SetHeight(17);
  Control->SetVisible(true);
  Control->SetTransparent(false);
  EditButtonControl = Control;
}

// The result is an index into the box's list, not a count of visible buttons. Index 0 is the main
// button; if it is hidden and the next one is shown, the result is 1. With no visible button it is
// -1, which callers must test before indexing.
Integer TDBAxisGridInplaceEdit::FirstVisibleButtonIndex() {
  if (!FButtonsBox) return -1;
  TEditButtonControlList& List = FButtonsBox->GetBtnCtlList();
  for (size_t I = 0; I < List.size(); ++I)
    if (List[I].EditButtonControl && List[I].EditButtonControl->GetVisible() && List[I].EditButton &&
        List[I].EditButton->GetVisible())
      return Integer(I);
  return -1;
}

bool TDBAxisGridInplaceEdit::GetEditButtonPressed() {
  if (!FButtonsBox) return false;
  TEditButtonControlList& List = FButtonsBox->GetBtnCtlList();
  // The main button's control holds the pressed state itself and no copy is kept.
  // IsDropDownFormClosePending relies on the same state.
  return !List.empty() && List[0].EditButtonControl && List[0].EditButtonControl->GetAlwaysDown();
}

void TDBAxisGridInplaceEdit::SetEditButtonPressed(bool Value) {
  if (!FButtonsBox) return;
  TEditButtonControlList& List = FButtonsBox->GetBtnCtlList();
  if (!List.empty() && List[0].EditButtonControl) List[0].EditButtonControl->SetAlwaysDown(Value);
}

TEditButtonKv* TDBAxisGridInplaceEdit::FindEditButtonByShortCut(TShortCut ShortCut) {
  TAxisBarKv* Bar = GetAxisBar();
  // A shortcut of 0 stands for none, and buttons without a shortcut hold it as well, so it must
  // not be searched for. The main button is asked first, then the extra ones in their order, and
  // the first match wins.
  if (!Bar || ShortCut == 0) return nullptr;
  if (Bar->GetEditButton()->GetShortCut() == ShortCut) return Bar->GetEditButton();
  TAxisBarEditButtonsKv* Extras = Bar->GetEditButtons();
  for (Integer I = 0; I < Extras->GetCount(); ++I)
    if (Extras->GetItem(I)->GetShortCut() == ShortCut) return Extras->GetItem(I);
  return nullptr;
}

bool TDBAxisGridInplaceEdit::IsDropDownFormClosePending(TEditButtonControlKv*, TEditButtonKv* Button) {
  if (!FButtonsBox) return false;
  TEditButtonControlList& List = FButtonsBox->GetBtnCtlList();
  // A main button that is held down means the form is still open, so no closing is pending.
  if (!List.empty() && List[0].EditButtonControl && List[0].EditButtonControl->GetAlwaysDown()) return false;
  if (!HandleAllocated()) return false;
  MSG M{};
  // A queued message naming this window and the same button marks a form that has just been
  // closed, and the press that closed it must not open the form again. The message is looked at
  // without being removed, because EditButtonDown may ask twice during one press.
  if (!PeekMessageW(&M, FHandle, WM_USER, WM_USER, PM_NOREMOVE)) return false;
  TObject* Target = Button ? static_cast<TObject*>(Button) : static_cast<TObject*>(this);
  // Compared at full width: the guard carries a pointer.
  return M.wParam == WPARAM(FHandle) && M.lParam == reinterpret_cast<LPARAM>(Target);
}

void TDBAxisGridInplaceEdit::OpenButtonDropDownForm(TEditButtonKv* Button, TEditButtonControlKv* Control,
                                                    bool& Handled) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  TDropDownFormCallParamsKv* Params = Button ? Button->GetDropDownFormParams() : nullptr;
  if (!G || !Bar || !Params) return;
  // The parameters belong to the button and outlive a single call, so values left from an earlier
  // call, perhaps one from a cell, are overwritten. The place box is cleared because this call
  // comes from the editor, and the screen rectangle is emptied.
  Params->SetEditButtonControl(Control);
  Params->SetDataLink(G->GetDataLink());
  Params->SetField(Bar->GetField());
  Params->SetOnGetActualDropDownFormProc(TGetDropDownFormEventKv());
  if (auto* AxisParams = dynamic_cast<TAxisBarDropDownFormCallParamsKv*>(Params)) AxisParams->SetPlaceBox(nullptr);
  Params->SetEditControl(this);
  Params->SetEditControlScreenRect(TRect());
  Params->CheckShowDropDownForm(Handled);
}

void TDBAxisGridInplaceEdit::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
  if (CanFocus() && IsShown()) SetFocus();
  Handled = false;
  if (!FButtonsBox) return;
  TEditButtonControlList& List = FButtonsBox->GetBtnCtlList();
  auto It = std::find_if(List.begin(), List.end(),
                         [Sender](const TEditButtonControlLineRec& E) { return E.EditButtonControl == Sender; });
  if (It == List.end() || !It->EditButton) return;
  TEditButtonKv* Button = It->EditButton;
  TEditButtonControlKv* Control = It->EditButtonControl;
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  // The main button's events are the bar's.
  TEditButtonDownEventKv OnDown = It == List.begin() && Bar ? Bar->GetOnEditButtonDown() : Button->GetOnDown();
  // From here the press is offered in turn to the event, the drop-down form, the menu, the
  // editor's own list or stepping, and finally the grid's default action. A stage that sets
  // Handled stops the ones after it, so their order is also their priority.
  if (OnDown) OnDown(Sender, TopButton, AutoRepeat, Handled);
  if (!Handled && !IsDropDownFormClosePending(Control, Button)) OpenButtonDropDownForm(Button, Control, Handled);
  if (!Handled && Button->GetDropdownMenu()) {
    TPopupMenu* Menu = Button->GetDropdownMenu();
    Integer X = Menu->GetAlignment() == paRight ? Control->GetWidth() : 0;
    TPoint P = Control->ClientToScreen(TPoint(X, Control->GetHeight()));
    Menu->Popup(P.X, P.Y);
    PeekMouseDownAtControl(Control);
    // The popup menu runs its own message loop, and the release of the mouse goes to it. The
    // button is told of a release here, as it would otherwise stay pressed.
    Control->Perform(WM_LBUTTONUP, 0, 0);
    Handled = true;
  }
  // The upper half of an up-down button means stepping up, hence the negation for a parameter that
  // asks for down.
  if (!Handled && Button->GetDefaultAction()) DefaultEditButtonDown(!TopButton, Handled);
  if (!Handled && FEditStyle != esEllipsis && Button->GetDefaultAction() && G && Bar &&
      !IsDropDownFormClosePending(Control, Button)) {
    TEditButtonControlKv* MainControl = List.empty() ? nullptr : List[0].EditButtonControl;
    G->EditButtonDefaultAction(Bar, Bar->GetEditButton(), MainControl, true, Handled);
  }
}

void TDBAxisGridInplaceEdit::DefaultEditButtonDown(bool Down, bool& Handled) {
  if (FEditStyle == esUpDown || FEditStyle == esAltUpDown) {
    StepValue(Down);
    Handled = true;
    return;
  }
  // A press while the list is open changes nothing and leaves the flag below unset, so that the
  // click which follows closes the list.
  if (FDroppedDown) return;
  DropDown();
  if (FDroppedDown) Handled = true;
  // Keeps the click of the same press from closing the list just opened. The first press opens the
  // list and sets the flag, its click finds the flag and clears it; the second press returns
  // above, and its click closes the list in EditButtonClick.
  FNoClickCloseUp = true;
}

void TDBAxisGridInplaceEdit::EditButtonClick(TObject* Sender) {
  if (!FButtonsBox) return;
  TEditButtonControlList& List = FButtonsBox->GetBtnCtlList();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  TObject* MainControl = List.empty() ? nullptr : List[0].EditButtonControl;
  bool Handled = false;
  if (G && Sender == MainControl && (FEditStyle == esEllipsis || FEditStyle == esDropDown || FEditStyle == esAltDropDown))
    G->DoEditButtonClick();
  auto It = std::find_if(List.begin(), List.end(),
                         [Sender](const TEditButtonControlLineRec& E) { return E.EditButtonControl == Sender; });
  if (It != List.end() && It->EditButton) {
    // The main button's click event comes from the bar, while extra buttons raise their own. The
    // grid's default action follows if neither has handled the click.
    if (It != List.begin())
      It->EditButton->Click(Sender, Handled);
    else if (Bar && Bar->GetOnEditButtonClick())
      Bar->GetOnEditButtonClick()(Sender, Handled);
    if (!Handled && It->EditButton->GetDefaultAction() && G && Bar)
      G->EditButtonDefaultAction(Bar, It->EditButton, It->EditButtonControl, false, Handled);
  }
  Integer First = FirstVisibleButtonIndex();
  TObject* FirstControl = First >= 0 ? List[size_t(First)].EditButtonControl : nullptr;
  // A click closes the list when it comes from the main button or from the first visible one,
  // since either may have opened it. The flag is cleared below in both cases, as it concerns one
  // click.
  if (!Handled && FDroppedDown && !FNoClickCloseUp && (Sender == MainControl || Sender == FirstControl))
    CloseUp(false);
  FNoClickCloseUp = false;
}

void TDBAxisGridInplaceEdit::EditButtonMouseMove(TObject* Sender, TShiftState, Integer X, Integer Y) {
  if (!FButtonsBox) return;
  TEditButtonControlList& List = FButtonsBox->GetBtnCtlList();
  auto* Control = List.empty() ? nullptr : List[0].EditButtonControl;
  if (!Control || Sender != Control || !FListVisible || !FActiveList || !FActiveList->HandleAllocated()) return;
  // Captured mouse input means that the button is still held since the press, so this is a drag
  // and not mere passing over.
  if (GetCaptureControl() != Control) return;
  TPoint P = FActiveList->ScreenToClient(Control->ClientToScreen(TPoint(X, Y)));
  TRect Area = FActiveList->GetClientRect();
  if (P.X < Area.Left || P.X >= Area.Right || P.Y < Area.Top || P.Y >= Area.Bottom) return;
  // Dragging from the button into the open list hands the gesture over: the button is made to give
  // up the mouse, then the list receives a press at the same point. The user can thus press, drag
  // to a row and release there. The order matters, because the list could not take the mouse while
  // the button holds it.
  Control->Perform(WM_CANCELMODE, 0, 0);
  SendMessageW(FActiveList->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(P.X, P.Y));
}

void TDBAxisGridInplaceEdit::EditButtonMouseUp(TObject* Sender, TMouseButton, TShiftState, Integer X, Integer Y) {
  auto* Control = dynamic_cast<TControl*>(Sender);
  if (!Control) return;
  // A release outside the button brings no click, and EditButtonClick would not clear the flag.
  // Left set, it would swallow the next real click that is meant to close the list.
  if (X < 0 || Y < 0 || X >= Control->GetWidth() || Y >= Control->GetHeight()) FNoClickCloseUp = false;
}

// ---- Values ----------------------------------------------------------------------------------------

Variant TDBAxisGridInplaceEdit::GetVariantValue() { return Variant(GetText()); }

void TDBAxisGridInplaceEdit::SetVarValue(const Variant& Value) {
  // A null value becomes an empty text here, and the same text goes to the editor and to the bar
  // so that the two agree.
  String Text = inplaceeditkv::IsNull(Value) ? String() : VarToStr(Value);
  SetText(Text);
  if (TAxisBarKv* Bar = GetAxisBar()) Bar->SetValueAsText(Text);
}

void TDBAxisGridInplaceEdit::StepValue(bool Down) {
  TAxisBarKv* Bar = GetAxisBar();
  if (!Bar) return;
  StepBy(Down ? -Bar->GetIncrement() : Bar->GetIncrement());
}

void TDBAxisGridInplaceEdit::StepBy(Extended Step) {
  TAxisBarKv* Bar = GetAxisBar();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (!Bar || !G || !Bar->CanModify(true)) return;
  // Reading the starting text resets the edit values; a chosen key must survive it.
  Variant Key = G->GetEditKeyValue();
  String Start = GetAxisBarEditText(Bar);
  G->SetEditKeyValue(Key);
  // Text typed but not yet stored is written to the data first, so that the step starts from what
  // the user sees and not from the old field value.
  if (GetText() != Start) {
    G->SetEditTextValue(GetText());
    G->UpdateData();
  }
  // List bars step through their lists the other way round.
  Bar->SetNextFieldValue(Bar->GetBarType() == ctCommon ? Step : -Step);
}

void TDBAxisGridInplaceEdit::UpdateEditValues() {
  TAxisBarKv* Bar = GetAxisBar();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (!Bar || !G || !Bar->CanModify(true)) return;
  G->SetEditTextValue(GetText());
  if (!IsLookupEditStyleKv(FEditStyle)) return;
  TDataSet* List = GetListDataSet(Bar);
  String Display = Bar->GetLookupParams()->GetLookupDisplayFieldName();
  if (!List || Display.empty()) return;
  // The whole text has to match a row here, apart from letter case; a beginning is not enough.
  // Text without such a row keeps its edit text but gets a null key, so a key from an earlier
  // match cannot remain.
  if (List->Locate(Display, GetText(), {loCaseInsensitive}))
    G->SetEditKeyValue(List->GetFieldValues(Bar->GetLookupParams()->GetLookupKeyFieldNames()));
  else
    G->SetEditKeyValue(Null);
}

Variant TDBAxisGridInplaceEdit::PickListKey(Integer Index) {
  TAxisBarKv* Bar = GetAxisBar();
  // Keys belong to pick list items by position. If the key list is shorter than the pick list, the
  // items beyond its end have no key and give Null, as does the index -1 of a failed search.
  if (!Bar || !Bar->HasKeyList() || Index < 0 || Index >= Bar->GetKeyList()->GetCount()) return Null;
  return Variant(Bar->GetKeyList()->GetStrings(Index));
}

void TDBAxisGridInplaceEdit::SetTextAndEditValues(const String& Text, Integer SelStart, Integer SelLength,
                                                  const Variant& Key) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  SetText(Text);
  SetSel(SelStart, SelLength);
  // A multi-line edit reports no change for a text set from here.
  UpdateImageIndex();
  if (!G) return;
  G->SetEditKeyValue(Key);
  // The text is read back from the control instead of using the parameter, so the grid stores what
  // the edit really holds.
  G->SetEditTextValue(GetText());
}

// ---- Keys ------------------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::HandleDropDownKeys(Word& Key, TShiftState Shift) {
  bool Alt = Shift.Contains(ssAlt);
  bool Calculator = FActiveList && FActiveList == FPopupCalculator;
  if ((Key == VK_UP || Key == VK_DOWN) && Alt) {
    if (FListVisible)
      CloseUp(true);
    else
      DropDown();
    Key = 0;
  } else if ((Key == VK_RETURN || Key == VK_ESCAPE) && FListVisible && !Alt && !Calculator) {
    TAxisBarKv* Bar = GetAxisBar();
    bool Accept = Key == VK_RETURN;
    if (Accept && Bar && FActiveList && FActiveList == FDataList && Bar->GetOnNotInList()) {
      TDataSet* List = GetListDataSet(Bar);
      String Display = Bar->GetDropDownBoxListField();  // a data-list bar shows its list field
      // When the bar handles values outside its list, Return on a text without a matching row
      // closes the list without accepting. The list's current row then does not replace what the
      // user typed.
      if (List && !List->Locate(Display, GetText(), {loCaseInsensitive})) Accept = false;
    }
    CloseUp(Accept);
    Key = 0;
  } else if (Key == VK_RETURN && inplaceeditkv::OnlyCtrl(Shift) && !FListVisible) {
    DropDown();
    Key = 0;
  }
}

bool TDBAxisGridInplaceEdit::DeleteKeyDown(Word& Key) {
  TAxisBarKv* Bar = GetAxisBar();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (!Bar || !G) return false;
  TAxisBarKvType Type = Bar->GetBarType();
  // Bars whose text has to belong to a list get special treatment; for the others the result false
  // leaves the key to the edit. A plain pick list is included when it limits its text to the list.
  bool ListBound = Type == ctLookupField || Type == ctKeyPickList || (Type == ctPickList && Bar->GetLimitTextToListValues());
  if (!ListBound || !Bar->CanModify(false)) return false;
  Integer Len = GetTextLen();
  // Deleting the whole text means clearing the value, so the key becomes null along with the text.
  // An empty text passes this test as well, because 0 selected characters equal its length of 0.
  if (GetSelStart() == 0 && GetSelLength() == Len && Bar->CanModify(true)) {
    if (IsLookupEditStyleKv(FEditStyle)) {
      if (inplaceeditkv::LookupKeysModifiable(Bar)) {
        G->GetDataLink()->Edit();
        G->GetDataLink()->Modified();
        SetTextAndEditValues(String(), 0, 0, Null);
        DataListTakeKey(Null);
        if (FListVisible && IsListAutoFiltering()) ApplyListTextFilter(String());
      }
    } else if (IsPickListEditStyleKv(FEditStyle) && Type == ctKeyPickList) {
      SetTextAndEditValues(String(), 0, 0, Null);
    }
    return true;
  }
  if (Bar->GetOnNotInList() && Bar->CanModify(true)) {
    // One deletion, made here, so that the edit values follow the text the user sees.
    Integer Caret = GetSelStart();
    if (GetSelLength() == 0) SetSel(Caret, 1);
    SetSelText(String());
    SetSel(Caret, 0);
    Key = 0;
    UpdateEditValues();
    OpenListsFollowEditValues();
    return true;
  }
  // Part of a list text may not be deleted here, since the rest might be no list value. The key is
  // swallowed and the text stays.
  Key = 0;
  return true;
}

void TDBAxisGridInplaceEdit::OpenListsFollowEditValues() {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  if (!G || !Bar) return;
  if (IsLookupEditStyleKv(FEditStyle))
    DataListTakeKey(G->GetEditKeyValue());
  else
    PickListSelect(Bar->LocatePickList(G->GetEditTextValue(), false));
}

bool TDBAxisGridInplaceEdit::BackspaceKeyDown() {
  TAxisBarKv* Bar = GetAxisBar();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (!Bar || !G) return false;
  TAxisBarKvType Type = Bar->GetBarType();
  if (Type != ctPickList && Type != ctLookupField && Type != ctKeyPickList && Type != ctDataList) return false;
  Integer Caret = GetSelStart();
  if (Bar->GetLimitTextToListValues()) {
    // Only the caret moves; the character itself is swallowed when it is typed.
    SetSel(std::max<Integer>(Caret - 1, 0), 0);
    return true;
  }
  // An unlimited plain pick list leaves Backspace to the edit, as its text has no key that would
  // have to follow.
  if (Type == ctPickList || !Bar->CanModify(true)) return false;
  if (TDataSet* DS = G->GetDataLink()->GetDataSet()) DS->Edit();
  String Text = GetText();
  Integer From = std::max<Integer>(Caret - 1, 0);
  // With "abcd" and the caret at 3 the "c" is removed, giving "abd" with the caret at 2; at 0
  // nothing is removed. The backspace character that follows the key is swallowed by the typing
  // methods, as otherwise a second character would go.
  if (Caret > 0) Text.erase(size_t(From), 1);
  SetText(Text);
  SetSel(From, 0);
  UpdateEditValues();
  OpenListsFollowEditValues();
  return true;
}

bool TDBAxisGridInplaceEdit::SpecRowKeyDown(Word& Key, TShiftState Shift) {
  TAxisBarKv* Bar = GetAxisBar();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (!Bar || !G || !IsLookupEditStyleKv(FEditStyle)) return false;
  TSpecRowKv* Spec = Bar->GetDropDownSpecRow();
  if (!Spec || !Spec->GetVisible() || Spec->GetShortCut() == 0 || Spec->GetShortCut() != ShortCut(Key, Shift))
    return false;
  if (!Bar->CanModify(false)) return false;
  // The key counts as used even if the bar turns out not to be changeable at this point, so the
  // shortcut does not fall through to another handler.
  if (Bar->CanModify(true)) {
    String Text = Spec->GetCellText(0);
    SetTextAndEditValues(Text, 0, Integer(Text.length()), Spec->GetValue());
    DataListTakeKey(Spec->GetValue());
  }
  Key = 0;
  return true;
}

void TDBAxisGridInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (Key == VK_RETURN && inplaceeditkv::OnlyCtrl(Shift) && (FEditStyle == esEllipsis || FEditStyle == esDropDown)) {
    // The line feed that Ctrl+Enter types must not reach the edit.
    inplaceeditkv::RemoveQueuedChar(HandleAllocated() ? FHandle : nullptr);
    // The character may be queued for the frame or for the inner edit, depending on which one has
    // the focus, so both queues are searched.
    inplaceeditkv::RemoveQueuedChar(GetEditCoreControl()->HandleAllocated() ? GetEditCoreControl()->GetHandle() : nullptr);
    if (G) G->DoEditButtonClick();
    Key = 0;
    return;
  }
  if (Key == VK_DELETE && inplaceeditkv::NoModifiers(Shift) && DeleteKeyDown(Key)) return;
  if (Key == VK_BACK && BackspaceKeyDown()) return;
  if ((Key == VK_UP || Key == VK_DOWN) && FWordWrap && GetEditCoreControl()->HandleAllocated()) {
    HWND E = GetEditCoreControl()->GetHandle();
    Integer Lines = Integer(SendMessageW(E, EM_GETLINECOUNT, 0, 0));
    // The argument -1 asks for the line that holds the caret. Lines count from 0, so in a text of
    // three lines the last is 2.
    Integer Line = Integer(SendMessageW(E, EM_LINEFROMCHAR, WPARAM(-1), 0));
    bool AllSelected = GetSelLength() == GetTextLen();
    bool AtEdge = Key == VK_UP ? Line == 0 : Line >= Lines - 1;
    bool ToGrid = G && G->GetOptions().Contains(goAlwaysShowEditorKv) && (AtEdge || AllSelected);
    if (!ToGrid) {
      FCaretOnlyKey = true;
      return;
    }
  }
  if (SpecRowKeyDown(Key, Shift)) return;
  TEditButtonKv* ShortCutButton = FButtonsBox ? FindEditButtonByShortCut(ShortCut(Key, Shift)) : nullptr;
  if (TEditButtonKv* Button = ShortCutButton) {
    TEditButtonControlList& List = FButtonsBox->GetBtnCtlList();
    auto It = std::find_if(List.begin(), List.end(),
                           [Button](const TEditButtonControlLineRec& E) { return E.EditButton == Button; });
    if (It != List.end() && It->EditButtonControl) {
      bool AutoRepeat = false, Handled = false;
      // A shortcut repeats what the mouse does: the press first, then the click. The press may set
      // the flag that protects a newly opened list and the click clears it, so the two belong
      // together in this order.
      EditButtonDown(It->EditButtonControl, false, AutoRepeat, Handled);
      It->EditButtonControl->Click();
    }
    Key = 0;
    return;
  }
  TInplaceEdit::KeyDown(Key, Shift);
}

void TDBAxisGridInplaceEdit::KeyPress(Char& Key) {
  if ((Key == L'.' || Key == L',') && IsNumericFieldBar()) Key = FormatSettings.DecimalSeparator;
  // A high surrogate and the low one queued after it are typed as one character.
  FCharKeyStr = String(1, Key);
  HWND Core = GetEditCoreControl()->HandleAllocated() ? GetEditCoreControl()->GetHandle() : nullptr;
  bool Pair = false;
  MSG Next{};
  // The search covers messages of every kind, so the low half is accepted just when it is the next
  // message in the queue. Otherwise the high half is processed by itself.
  if (IS_HIGH_SURROGATE(Key) && Core && PeekMessageW(&Next, Core, 0, 0, PM_NOREMOVE) && Next.message == WM_CHAR &&
      IS_LOW_SURROGATE(wchar_t(Next.wParam))) {
    FCharKeyStr += wchar_t(Next.wParam);
    Pair = true;
  }
  ProcessTypedText(FCharKeyStr);
  if (FCharKeyStr.empty()) {
    Key = 0;
    // If the first half was consumed, its partner has to leave the queue too, or half a character
    // would be typed afterwards.
    if (Pair) inplaceeditkv::RemoveQueuedChar(Core);
    return;
  }
  // Ctrl+Enter produces a line feed, code 10, which a multi-line edit would insert. It is dropped
  // unless the cell wraps its text.
  if (Key == 10 && !FWordWrap && (GetKeyState(VK_CONTROL) < 0)) {
    Key = 0;
    return;
  }
  TInplaceEdit::KeyPress(Key);
  // Backspace that finds no text brings up the recently used list. The update after a text change
  // in WndProc leaves empty text out, so this is done here.
  if (Key == VK_BACK && GetTextLen() == 0 && FMRUList && FMRUList->GetActive() && IsShown() && !FDroppedDown)
    UpdateMRUList();
}

void TDBAxisGridInplaceEdit::KeyUp(Word& Key, TShiftState Shift) {
  // The open data-list box's inner grid hears the release of Ctrl.
  if (Key == VK_CONTROL && IsLookupEditStyleKv(FEditStyle) && FDataList && FListVisible && FDataList->HandleAllocated())
    SendMessageW(FDataList->GetHandle(), WM_KEYUP, Key, 0);
  TInplaceEdit::KeyUp(Key, Shift);
}

// ---- Typing ----------------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::ProcessTypedText(String& S) {
  // The contract with KeyPress is that an emptied string means the input was used up. Control
  // characters other than Backspace pass unchanged, so that Return or Escape is not searched for
  // in a list.
  if (S.length() == 1 && S[0] < 32 && S[0] != VK_BACK) return;
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  if (!G || !Bar) return;
  if (IsLookupEditStyleKv(FEditStyle) && G->CanEditModifyCell() && G->CanAppendOrEdit() && GetListDataSet(Bar)) {
    LookupTypedText(S);
    return;
  }
  TAxisBarKvType Type = Bar->GetBarType();
  if ((Type == ctPickList || Type == ctKeyPickList) && G->CanEditModifyCell()) PickListTypedText(S);
}

void TDBAxisGridInplaceEdit::PickListTypedText(String& S) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  if (S.length() == 1 && S[0] == VK_BACK) {
    if (Bar->GetLimitTextToListValues() || Bar->GetBarType() == ctKeyPickList) S.clear();
    ApplyPickListFilter();
    return;
  }
  // The search uses the text before the selection plus the new input; a tail completed earlier is
  // selected and so drops out. With the item "Green", typing "G" shows "Green" with "reen"
  // selected. Typing "r" then searches for "Gr" and leaves "een" selected.
  String Prefix = GetText().substr(0, size_t(std::max<Integer>(GetSelStart(), 0))) + S;
  Integer I = Bar->LocatePickList(Prefix, true);
  // An unknown beginning is refused when the text is limited to the list. Otherwise the string
  // stays filled, and the edit inserts the character in the ordinary way.
  if (I < 0) {
    if (Bar->GetLimitTextToListValues()) S.clear();
    return;
  }
  S.clear();
  TAxisGridDataLinkKv* Link = G->GetDataLink();
  Link->Edit();
  if (Link->GetEditing()) Link->Modified();
  String Item = Bar->GetPickList()->GetStrings(I);
  // A list without keys leaves the grid's current edit key as it was.
  Variant Key = Bar->HasKeyList() ? PickListKey(I) : G->GetEditKeyValue();
  // The completed tail is selected, the caret after what was typed.
  SetTextAndEditValues(Item, Integer(Prefix.length()), Integer(Item.length()) - Integer(Prefix.length()), Key);
  PickListSelect(I);
  ApplyPickListFilter();
}

void TDBAxisGridInplaceEdit::LookupTypedText(String& S) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  TAxisBarKvType Type = Bar->GetBarType();
  String Before = GetText().substr(0, size_t(std::max<Integer>(GetSelStart(), 0)));
  if (S.length() == 1 && S[0] == VK_BACK) {
    // The filter is loosened to the text before the caret, which BackspaceKeyDown has already
    // moved or shortened, before the character itself is discarded.
    if (FListVisible && IsListAutoFiltering()) ApplyListTextFilter(Before);
    if (Type == ctPickList || Type == ctLookupField || Type == ctKeyPickList || Type == ctDataList) S.clear();
    return;
  }
  String Prefix = Before + S;
  // From here the input counts as used, whatever follows. A refused character or a dataset that
  // cannot enter edit mode leaves the text unchanged.
  S.clear();
  TDataSet* List = GetListDataSet(Bar);
  String ListField = Bar->GetDropDownBoxListField();
  // An exact beginning is preferred; letter case is ignored in a second search if the bar allows
  // it. This lets "a" find "apple" even when "Avocado" comes first.
  bool Found = List->Locate(ListField, Prefix, {loPartialKey});
  if (!Found && Bar->GetCaseInsensitiveTextSearch())
    Found = List->Locate(ListField, Prefix, {loPartialKey, loCaseInsensitive});
  if (!Found && Bar->GetLimitTextToListValues()) return;
  String Text = Prefix;
  Variant Key = Null;
  if (Found) {
    Text = List->FieldByName(ListField)->GetText();
    // A data list bar stores the shown value itself as its key, while a lookup takes the values of
    // its key fields from the row found.
    Key = Type == ctDataList ? List->FieldByName(ListField)->GetAsVariant()
                             : List->GetFieldValues(Bar->GetLookupParams()->GetLookupKeyFieldNames());
  }
  TAxisGridDataLinkKv* Link = G->GetDataLink();
  Link->Edit();
  if (!Link->GetEditing()) return;
  // An open filtering list takes the key among all its rows, and is narrowed again after it.
  bool Filtering = FListVisible && IsListAutoFiltering();
  if (Filtering) {
    DisableListSourceControls();
    ApplyListTextFilter(String());
  }
  // Turns the list's controls on again at the end of the method, after the last filter has been
  // applied, and also when an exception leaves it. Errors are caught inside because a destructor
  // that throws would end the program.
  struct TEnable {
    TDBAxisGridInplaceEdit* Editor;
    bool On;
    ~TEnable() {
      try {
        if (On) Editor->EnableListSourceControls();
      } catch (...) {
      }
    }
  } Enable{this, Filtering};
  Link->Modified();
  // A match selects the part beyond the typed beginning, so the next character replaces it.
  // Without a match the beginning becomes the whole text, with the caret at its end and a null
  // key.
  if (Found)
    SetTextAndEditValues(Text, Integer(Prefix.length()), Integer(Text.length()) - Integer(Prefix.length()), Key);
  else
    SetTextAndEditValues(Text, Integer(Text.length()), 0, Key);
  DataListTakeKey(Key);
  if (Filtering) ApplyListTextFilter(Prefix);
}

// ---- Clipboard -------------------------------------------------------------------------------------

bool TDBAxisGridInplaceEdit::IsCutRefused(TMessage& Message) {
  TAxisBarKv* Bar = GetAxisBar();
  // Cutting a part would leave a text that may not be in the list, so a limited bar allows a cut
  // just when the whole text is selected. Clearing follows the same rule below.
  if (Bar && Bar->GetLimitTextToListValues() && GetSelLength() != GetTextLen()) return true;
  return TInplaceEdit::IsCutRefused(Message);
}

bool TDBAxisGridInplaceEdit::IsClearRefused(TMessage& Message) {
  TAxisBarKv* Bar = GetAxisBar();
  if (Bar && Bar->GetLimitTextToListValues() && GetSelLength() != GetTextLen()) return true;
  return TInplaceEdit::IsClearRefused(Message);
}

bool TDBAxisGridInplaceEdit::IsPasteRefused(TMessage& Message) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  if (!G || !Bar) return TInplaceEdit::IsPasteRefused(Message);
  if (!G->CanAppendOrEdit() || !Bar->CanModify(false)) return true;
  // Refusing means that the edit control does not paste by itself. PasteText returning true has
  // already dealt with the clipboard, and a second insertion would follow without this.
  if (PasteText()) return true;
  return TInplaceEdit::IsPasteRefused(Message);
}

bool TDBAxisGridInplaceEdit::PasteText() {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  TAxisBarKvType Type = Bar->GetBarType();
  bool Limit = Bar->GetLimitTextToListValues();
  // These bars need their text matched with a list. Lookup and keyed bars do so without a limit
  // too, because a key has to be found along with the text.
  bool ListBound = Type == ctLookupField || Type == ctKeyPickList || ((Type == ctPickList || Type == ctDataList) && Limit);
  TClipboard* Clip = Clipboard();
  bool HasText = Clip->HasFormat(CF_TEXT) || Clip->HasFormat(CF_OEMTEXT) || Clip->HasFormat(CF_UNICODETEXT);
  if (!HasText || !EditCanModify()) return false;
  // Every paste is filtered by what the bar takes and cut to the length limit.
  String Pasted = Bar->GetAcceptableEditText(Clip->GetAsText());
  String Text = GetText();
  Integer Start = std::clamp<Integer>(GetSelStart(), 0, Integer(Text.length()));
  Integer Len = std::clamp<Integer>(GetSelLength(), 0, Integer(Text.length()) - Start);
  Integer Max = GetMaxLength();
  if (Max > 0) {
    // The selected characters are replaced and so make room. With a limit of 10, a text of 8 and 3
    // selected, there is room for 10 - (8 - 3) = 5 characters; the rest of the clipboard text is
    // cut off. A limit of 0 means none.
    Integer Room = std::max<Integer>(Max - (Integer(Text.length()) - Len), 0);
    if (Integer(Pasted.length()) > Room) Pasted.resize(size_t(Room));
  }
  String New = Text.substr(0, size_t(Start)) + Pasted + Text.substr(size_t(Start + Len));
  TAxisGridDataLinkKv* Link = G->GetDataLink();
  if (!ListBound) {
    Link->Edit();
    if (Link->GetEditing()) Link->Modified();
    SetText(New);
    Integer Caret = Start + Integer(Pasted.length());
    SetSel(Caret, 0);
    // Setting the text from code reports no change for a multi-line edit, so the grid is given the
    // new text directly.
    G->SetEditTextValue(GetText());
    if (GetEditCoreControl()->HandleAllocated()) SendMessageW(GetEditCoreControl()->GetHandle(), EM_SCROLLCARET, 0, 0);
    return true;
  }
  TDataSet* List = GetListDataSet(Bar);
  if ((Type == ctLookupField || Type == ctDataList) && List) {
    String ListField = Bar->GetDropDownBoxListField();
    bool Found = List->Locate(ListField, New, {loPartialKey});
    if (!Found && Bar->GetCaseInsensitiveTextSearch()) Found = List->Locate(ListField, New, {loPartialKey, loCaseInsensitive});
    // The paste is dropped without touching the text, yet reported as dealt with, so that the edit
    // does not insert it after all.
    if (!Found && Limit) return true;
    String Result = New;
    Variant Key = Null;
    if (Found) {
      Result = List->FieldByName(ListField)->GetText();
      Key = Type == ctDataList ? List->FieldByName(ListField)->GetAsVariant()
                               : List->GetFieldValues(Bar->GetLookupParams()->GetLookupKeyFieldNames());
    }
    Link->Edit();
    if (!Link->GetEditing()) return true;
    Link->Modified();
    if (Found)
      SetTextAndEditValues(Result, Integer(New.length()), Integer(Result.length()) - Integer(New.length()), Key);
    else
      SetTextAndEditValues(Result, Integer(Result.length()), 0, Key);
    DataListTakeKey(Key);
    return true;
  }
  Integer I = Bar->LocatePickList(New, true);
  bool Found = I >= 0 && G->CanEditModifyCell();
  if (!Found && Limit) return true;
  String Result = Found ? Bar->GetPickList()->GetStrings(I) : New;
  Link->Edit();
  if (Link->GetEditing()) Link->Modified();
  // Without a match the index -1 gives a null key, so unlisted text does not keep the key of the
  // earlier item. A list without keys leaves the grid's edit key alone.
  Variant Key = Bar->HasKeyList() ? PickListKey(Found ? I : -1) : G->GetEditKeyValue();
  // As typing does: the completed tail selected after what was pasted.
  Integer Typed = std::min<Integer>(Integer(New.length()), Integer(Result.length()));
  SetTextAndEditValues(Result, Found ? Typed : Integer(Result.length()), Found ? Integer(Result.length()) - Typed : 0,
                       Key);
  if (Found) PickListSelect(I);
  return true;
}

// ---- Focus, cancel mode, messages -------------------------------------------------------------------

void TDBAxisGridInplaceEdit::WMSetFocusEdit(TWMSetFocus& Message) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (G && G->IsFocusWithin() != G->FSelectionActive) G->UpdateSelectionActive();
  inherited::Dispatch(&Message);
}

void TDBAxisGridInplaceEdit::CoreControlKillFocus(HWND FocusedWnd) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (!G) return;
  if (G->IsFocusWithin() != G->FSelectionActive) G->UpdateSelectionActive();
  // When the grid itself moves the focus around, open lists must survive the moment; the active
  // state of the selection has been updated by then.
  if (G->FInternalFocusResetting) return;
  if (FListVisible && !FVisibleListWantFocus && FActiveList && FActiveList->HandleAllocated()) {
    HWND L = FActiveList->GetHandle();
    // The list stays open if the focus went to it or to a direct child window of it, such as an
    // inner control. Another target closes it without accepting.
    if (FocusedWnd != L && ::GetParent(FocusedWnd) != L) CloseUp(false);
  }
  if (IsMRUListDroppedDown() && (!FMRUListControl || !FMRUListControl->HandleAllocated() ||
                                 FocusedWnd != FMRUListControl->GetHandle()))
    CloseMRUList(false);
}

void TDBAxisGridInplaceEdit::CMCancelModeEdit(TCMCancelMode& Message) {
  inherited::Dispatch(&Message);
  TControl* Sender = Message.Sender;
  if (!Sender || Sender == this) return;
  // Senders inside the editor, at whatever depth, leave the lists open. The button that opened a
  // list is one of them, and its own click decides about closing.
  for (TControl* P = Sender->GetParent(); P; P = P->GetParent())
    if (P == this) return;
  bool FromList = FActiveList && (Sender == FActiveList || Sender->GetParent() == FActiveList);
  if (!FromList) CloseUp(false);
  bool FromMRU = FMRUListControl && (Sender == FMRUListControl || Sender->GetParent() == FMRUListControl);
  if (!FromMRU) CloseMRUList(false);
}

void TDBAxisGridInplaceEdit::WMCommandEdit(TWMCommand& Message) {
  // The edit reports a change by user input with this code. The flag it sets is picked up in
  // WndProc of the inner control once the key message has been processed.
  if (Message.NotifyCode == EN_CHANGE) UserTextChanged();
  inherited::Dispatch(&Message);
}

void TDBAxisGridInplaceEdit::UserTextChanged() {
  FUserTextChanged = true;
  UpdateImageIndex();
}

void TDBAxisGridInplaceEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TInplaceEdit::Notification(AComponent, Operation);
  if (Operation != opRemove || !AComponent) return;
  if (AComponent == FDataList) {
    // The list may be destroyed by someone else, so both pointers to it are cleared. The style
    // falls back to simple, except while the editor itself is being destroyed and must not be
    // repainted.
    FDataList = nullptr;
    if (FActiveList == AComponent) FActiveList = nullptr;
    if (!GetComponentState().Contains(csDestroying)) SetEditStyle(esSimple);
  }
  if (AComponent == FButtonsBox) FButtonsBox = nullptr;
}

void TDBAxisGridInplaceEdit::DefaultHandler(void* Message) {
  auto* M = static_cast<TMessage*>(Message);
  // The range covers presses, releases and double clicks of the left, right and middle buttons.
  // While the window holds the mouse they pass through, so that a drag begun in the text can end
  // outside it.
  if (M->Msg >= WM_LBUTTONDOWN && M->Msg <= WM_MBUTTONDBLCLK && HandleAllocated() && ::GetCapture() != FHandle) {
    // A press beside the text (on the image or a strip gap) does not reach the window's default.
    Integer X = Integer(short(LOWORD(M->LParam)));
    TRect R = GetEditRect();
    if (X < R.Left || X >= R.Right) return;
  }
  TInplaceEdit::DefaultHandler(Message);
}

bool TDBAxisGridInplaceEdit::DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) {
  // Reporting the wheel as handled keeps the movement from going further while a list is open.
  if (FListVisible) return true;
  return TInplaceEdit::DoMouseWheelDown(Shift, MousePos);
}

bool TDBAxisGridInplaceEdit::DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) {
  if (FListVisible) return true;
  return TInplaceEdit::DoMouseWheelUp(Shift, MousePos);
}

// ---- Drop-down lists --------------------------------------------------------------------------------
// Filled in by InplaceEditLists.cpp.

TWinControl* TDBAxisGridInplaceEdit::GetMRUListControl() {
  // Created on first use and then kept. Code that merely asks whether the focus or a click belongs
  // to this list reads the field directly, so it does not create the control by asking.
  if (!FMRUListControl) FMRUListControl = CreateMRUListControl();
  return FMRUListControl;
}
