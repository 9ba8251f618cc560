// How the axis grid hosts its editor and decides what may be edited, follows the focus and the
// mouse over cell texts and in-cell controls, builds data hints, handles its window messages and
// IME settings, and keeps the repeat timer for the data grid.

#include "kvlib/axisgrid/dbaxisgrids/AxisGridInteraction.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

namespace axisgridinteractionkv {

// Answers the base grid's questions about editing, focus and hot tracking from the current axis
// bar, the data link and the in-place editor. Before an edit, the permission methods check the bar
// and field and put the dataset into edit mode. Mouse tracking keeps the text and image rectangles
// of the one hot cell, in that cell's own coordinates, and the link tests read the index found
// among them. Hints are built from the same bar parameters that describe a cell, using one shared
// font. IME settings start from the grid's originals, are overridden by the current bar and then
// go to the editor.
constexpr const wchar_t* MustBeRewrited = L"Must be rewrited in the inherited class";

bool IsMemoFieldType(TFieldType T) { return T == ftMemo || T == ftOraClob || T == ftWideMemo; }

// A lookup field can be written through its key fields: all of them, and at least one.
bool FieldCanModifyForCell(TField* F) {
  if (!F->GetLookup()) return F->CanModify();
  TDataSet* DS = F->GetDataSet();
  if (!DS || F->GetKeyFields().empty()) return false;
  TFieldsArrKv Keys;
  FieldsArrByNames(DS, nullptr, F->GetKeyFields(), Keys);
  return !Keys.empty() && FieldsArrCanModify(Keys);
}

// The right and bottom edges lie outside, so two adjoining rectangles never both hold a point, and
// a rectangle of zero width holds none.
bool InsideRect(const TRect& R, const TPoint& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

}  // namespace axisgridinteractionkv

// ---- Editing permissions ---------------------------------------------------------------------------

bool TCustomDBAxisGridKv::CanEditAcceptKey(Char Key) {
  Integer Index = GetSelectedIndex();
  TAxisBarKv* Bar = Index >= 0 && Index < GetAxisBars()->GetCount() ? GetAxisBars()->GetAxisBar(Index) : nullptr;
  TField* F = Bar ? Bar->GetField() : nullptr;
  // The editor's read-only state, when it was set for this cell, speaks first.
  auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetInplaceEditor());
  bool Stored = Editor && Editor->GetReadOnlyStored();
  // With no active data or no field there is no bar to judge the key, so only an editor explicitly
  // set writable lets it through.
  if (!GetDataLink()->GetActive() || !F) return Stored && !Editor->GetReadOnly();
  if (Stored && Editor->GetReadOnly()) return false;
  return Bar->CanEditAcceptKey(Key);
}

// Besides answering, this puts the dataset into edit mode and marks the link modified, so it must
// be called when a change is about to happen and not as a mere query.
bool TCustomDBAxisGridKv::CanEditModifyCell() {
  TAxisGridDataLinkKv* Link = GetDataLink();
  auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetInplaceEditor());
  bool SoFar = false;
  // Read-only set on the visible editor refuses at once. When it is set to writable, the yes kept
  // in SoFar is returned only if the grid or link is read-only or inactive; otherwise the checks
  // of the bar below replace it.
  if (Editor && Editor->IsShown() && Editor->GetReadOnlyStored()) {
    if (Editor->GetReadOnly()) return false;
    if (Link->Edit()) Link->Modified();
    SoFar = true;
  }
  if (FReadOnly || !Link->GetActive() || Link->GetReadOnly()) return SoFar;
  Integer Index = GetSelectedIndex();
  if (Index < 0 || Index >= GetAxisBars()->GetCount()) return false;
  TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(Index);
  bool Result;
  if (Bar->GetLookupParams()->GetLookupActive()) {
    // A lookup bar stores its choice in the key fields, so those must be writable, whatever the
    // field on display allows.
    TFieldsArrKv Keys;
    Bar->GetLookupParams()->GetKeyFields(Keys);
    Result = FieldsArrCanModify(Keys);
  } else {
    // A blob has no plain text form to write back: it passes only with an OnSetText handler, or as
    // a memo type while the grid draws memo text. Other field types need only be modifiable.
    TField* F = Bar->GetField();
    if (!F || !axisgridinteractionkv::FieldCanModifyForCell(F))
      Result = false;
    else if (F->IsBlob())
      Result = bool(F->GetOnSetText()) || (FDrawMemoText && axisgridinteractionkv::IsMemoFieldType(F->GetDataType()));
    else
      Result = true;
  }
  if (Result && !Bar->GetReadOnly() && Bar->GetTextEditing() && Bar->CanModify(false)) {
    // The dataset's own errors from entering edit mode go on to the caller.
    Link->Edit();
    // The link is asked again because the call to Edit alone does not prove that the dataset
    // entered edit mode; Modified is called only once it did.
    Result = Link->GetEditing();
    if (Result) Link->Modified();
    return Result;
  }
  return false;
}

bool TCustomDBAxisGridKv::CanEditShow() {
  if (FLayoutLock > 0) return false;
  if (!TCustomGridKv::CanEditShow()) return false;
  Integer Index = GetSelectedIndex();
  if (Index < 0 || Index >= GetAxisBars()->GetCount() || !GetDataLink()->GetActive()) return false;
  TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(Index);
  TAxisColCellParamsKv* Params = GetColCellParams();
  // The parameters are filled from the bar first, then GetColCellParams may change them, and only
  // then is the verdict read. While loading, the second step is left out.
  Bar->FillColCellParams(Params);
  if (!GetLoading()) Bar->GetColCellParams(true, Params);
  return Params->GetTextEditing();
}

bool TCustomDBAxisGridKv::CanAppendOrEdit() {
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  if (!Link->GetActive() || !DataSet) return false;
  // A record being inserted may still be filled in when updates are not allowed. An empty dataset
  // has no record to change, so it also needs the right to insert or append: with only
  // alopUpdateKv allowed, the answer there is false.
  if (!FAllowedOperations.Contains(alopUpdateKv) && DataSet->GetState() != dsInsert) return false;
  return !DataSet->IsEmpty() || FAllowedOperations.Contains(alopInsertKv) ||
         FAllowedOperations.Contains(alopAppendKv);
}

// Returns true when editing may go on: the focus is already inside, the grid is set not to take
// it, or the form is being designed. Otherwise the focus is requested and then checked, since a
// request does not prove that it arrived.
bool TCustomDBAxisGridKv::AcquireEditFocus() {
  if (IsFocusWithin() || !FAcquireFocus || GetComponentState().Contains(csDesigning)) return true;
  // A grid that cannot take the focus cannot edit: no success reported for it.
  if (!CanFocus() || !HandleAllocated() || !IsWindowVisible(GetHandle())) return false;
  SetFocus();
  if (IsFocusWithin()) return true;
  // When the active form is an MDI frame, a second attempt goes directly to the Windows call, and
  // its outcome is checked in the same way.
  TCustomForm* Active = Screen ? Screen->GetActiveForm() : nullptr;
  if (Active && Active->GetFormStyle() == fsMDIForm) {
    ::SetFocus(GetHandle());
    return IsFocusWithin();
  }
  return false;
}

// ---- Editor hosting --------------------------------------------------------------------------------

Integer TCustomDBAxisGridKv::GetEditLimit() {
  // Zero stands for no limit. Only the two string types have one, their field size; a bar with a
  // key list has none, because the text shown there need not be the key that the field stores.
  Integer Index = GetSelectedIndex();
  if (Index < 0 || Index >= GetAxisBars()->GetCount()) return 0;
  TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(Index);
  if (Bar->HasKeyList()) return 0;
  TField* F = GetSelectedField();
  if (!F) return 0;
  TFieldType T = F->GetDataType();
  return T == ftString || T == ftWideString ? F->GetSize() : 0;
}

String TCustomDBAxisGridKv::GetEditMask(Integer, Integer) { return axisgridinteractionkv::MustBeRewrited; }

bool TCustomDBAxisGridKv::IsEditorVisible() {
  TInplaceEdit* Editor = GetInplaceEditor();
  return Editor && Editor->GetVisible();
}

void TCustomDBAxisGridKv::EditorWndProc(TCustomDBEditKv* Editor, TMessage& Message) {
  // A hook that took the message but left Result at 0 gets 1, so a handled message always carries
  // a nonzero result. A result that the hook set itself is kept.
  if (EditorHook(Editor, Message) && Message.Result == 0) Message.Result = 1;
}

void TCustomDBAxisGridKv::EditorKeyDown(TCustomDBEditKv* Editor, Word& Key, TShiftState Shift) {
  EditorKeyDownHook(Editor, Key, Shift);
}

void TCustomDBAxisGridKv::EditorKeyPress(TCustomDBEditKv* Editor, Char& Key) {
  EditorKeyPressHook(Editor, Key);
}

void TCustomDBAxisGridKv::EditorKeyUp(TCustomDBEditKv* Editor, Word& Key, TShiftState Shift) {
  EditorKeyHook(Editor, Key, Shift);
}

void TCustomDBAxisGridKv::SetFocusToControl(HWND Window) {
  // FindControl gives null for a window that belongs to no control of the framework; the focus
  // then stays where it is.
  if (TWinControl* Control = FindControl(Window)) InternalSetFocus(Control);
}

// ---- Edit-buttons box ------------------------------------------------------------------------------

TEditButtonsBoxKv* TCustomDBAxisGridKv::GetEditButtonsBox() {
  // Made on first use and owned by the grid. It starts hidden and with no size, and the creation
  // event is set before the parent, so any button made from then on comes from
  // CreateEditButtonControl.
  if (!FEditButtonsBox) {
    auto* Box = new TEditButtonsBoxKv(this);
    Box->SetVisible(false);
    Box->SetBounds(0, 0, 0, 0);
    Box->SetOnCreateEditButtonControl(
        TCreateEditButtonControlEvent(this, &TCustomDBAxisGridKv::EditButtonsBoxCreateControl));
    Box->SetParent(this);
    FEditButtonsBox = Box;
  }
  return FEditButtonsBox;
}

// Drops each reference the grid holds to a bar while that bar is still whole; a pointer left
// behind would dangle. During the grid's own destruction nothing is touched, as the members used
// here may already be gone.
void TCustomDBAxisGridKv::AxisBarDeleting(TAxisBarKv* Bar) {
  if (!Bar || GetDestroying()) return;
  if (auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetInplaceEditor())) Editor->AxisBarDeleting(Bar);
  if (FEditButtonsBox) Bar->ReleaseEditButtonsBox(FEditButtonsBox);
  if (FHotTrackAxisBar == Bar) FHotTrackAxisBar = nullptr;
  // The visible bars are listed again at the next layout pass; until then (an update of the bars)
  // the list names none that went.
  if (FVisibleAxisBars) FVisibleAxisBars->Remove(Bar);
  // The place boxes hold buttons of the bars; a press on one is given up while the bar is whole,
  // and the boxes are made again at the next paint.
  if (TInCellPlaceBoxKv* Box = FMouseDownInCellPlaceBox) {
    // The field is cleared before the call, so that a CancelMode of the grid raised from inside it
    // finds no box and does not cancel a second time.
    FMouseDownInCellPlaceBox = nullptr;
    Box->CancelMode();
  }
  // The hot control may be one of the boxes cleared next, so it is forgotten first, whichever bar
  // it belongs to.
  FHotTrackInCellControl = nullptr;
  if (FPlaceBoxList) {
    FPlaceBoxList->Clear();
    FPlaceBoxList->Invalidate();
  }
}

void TCustomDBAxisGridKv::EditButtonsBoxCreateControl(TEditButtonControlKv*& Control) {
  Control = CreateEditButtonControl();
}

TEditButtonControlKv* TCustomDBAxisGridKv::CreateEditButtonControl() {
  auto* Control = new TEditButtonControlKv(this);
  // csReplicatable marks the control as one that can be painted onto other canvases, so one button
  // can draw its image in many cells. The size set below is only a starting value.
  Control->SetControlStyle(Control->GetControlStyle() + TControlStyle{csReplicatable});
  Control->SetWidth(10);
  Control->SetHeight(17);
  Control->SetVisible(true);
  Control->SetTransparent(false);
  return Control;
}

bool TCustomDBAxisGridKv::IsEditButtonsBoxVisible() { return FEditButtonsBox && FEditButtonsBox->GetVisible(); }

void TCustomDBAxisGridKv::HideEditButtonsBox() {
  if (IsEditButtonsBoxVisible()) FEditButtonsBox->SetVisible(false);
}

// Brings the buttons box in line with the current cell: it is placed over the cell when the bar
// uses a graphic editor and hidden in every other case, including when no bar is selected.
// CurrentCellMoved calls this after each move; the box itself is first created when such a bar is
// reached.
void TCustomDBAxisGridKv::UpdateEditorGraphicMode() {
  Integer Index = GetSelectedIndex();
  if (Index >= 0 && Index < GetAxisBars()->GetCount()) {
    TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(Index);
    if (Bar->UseGraphicEditor()) {
      TRect R = CellRect(GetCol(), GetRow(), true);
      TRect Adjusted;
      Bar->AdjustCellRect(R, Adjusted);
      Bar->SetupEditButtonsBox(GetEditButtonsBox(), Adjusted);
      return;
    }
  }
  HideEditButtonsBox();
}

// ---- Mouse and hot tracking ------------------------------------------------------------------------

void TCustomDBAxisGridKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  // Stored before the base class runs, so that IsMouseInRect already answers for the new position
  // if it is asked during this move.
  FMoveMousePos = TPoint(X, Y);
  TCustomGridKv::MouseMove(Shift, X, Y);
}

bool TCustomDBAxisGridKv::IsMouseInRect(const TRect& ARect) {
  return FMouseInControl && axisgridinteractionkv::InsideRect(ARect, FMoveMousePos);
}

void TCustomDBAxisGridKv::CancelMode() {
  TCustomGridKv::CancelMode();
  if (TInCellPlaceBoxKv* Box = FMouseDownInCellPlaceBox) {
    FMouseDownInCellPlaceBox = nullptr;
    Box->CancelMode();
  }
}

void TCustomDBAxisGridKv::UpdateHotTrack(Integer X, Integer Y) {
  // Saved before the base call, which moves FHotTrackCell; comparing the two afterwards shows
  // whether the mouse entered another cell.
  TGridCoord Old = FHotTrackCell;
  TGridCoord Cell = MouseCoord(X, Y);
  TCustomGridKv::UpdateHotTrack(X, Y);
  if (Old != FHotTrackCell) {
    // The rectangles still describe the cell just left, so they are worked out anew and the search
    // inside the cell waits for the next mouse move.
    UpdateCellTextBoundsAtPos(TPoint(FHotTrackCell.X, FHotTrackCell.Y));
    return;
  }
  if (Cell.X < 0 || Cell.Y < 0) return;
  TRect R = CellRect(Cell.X, Cell.Y, true);
  // Boxes and text rectangles are kept relative to the cell's corner. With the cell at (50, 20), a
  // mouse at (57, 25) becomes (7, 5).
  TPoint InCell(X - R.Left, Y - R.Top);
  TObject* Box = GetInCellPlaceBoxAt(Cell.X, Cell.Y, InCell);
  // The cell is repainted only when the control under the mouse changes, and likewise for the text
  // index below; repainting on each move would be wasted work.
  if (Box != FHotTrackInCellControl) InvalidateCell(Cell.X, Cell.Y);
  FHotTrackInCellControl = Box;
  Integer OldIndex = FMousePointInCellTextBoundIndex;
  FMousePointInCellTextBoundIndex = GetCellTextBoundIndexAt(Cell.X, Cell.Y, InCell.X, InCell.Y);
  if (OldIndex != FMousePointInCellTextBoundIndex) InvalidateCell(Cell.X, Cell.Y);
}

Integer TCustomDBAxisGridKv::GetCellTextBoundIndexAt(Integer ACol, Integer ARow, Integer X, Integer Y) {
  // The stored rectangles belong to the hot cell alone, so for another cell they would give a
  // false match.
  if (FHotTrackCell.X != ACol || FHotTrackCell.Y != ARow) return -1;
  return GetCellTextBoundIndexAt(TPoint(X, Y));
}

Integer TCustomDBAxisGridKv::GetCellTextBoundIndexAt(const TPoint& InCellPos) {
  // The first match wins. When a bar shows image and text, index 0 is the image and 1 the text;
  // with only one of them, that one is index 0.
  for (size_t I = 0; I < FMouseCellTextBounds.size(); ++I)
    if (axisgridinteractionkv::InsideRect(FMouseCellTextBounds[I], InCellPos)) return Integer(I);
  return -1;
}

void TCustomDBAxisGridKv::GetCellParamsAt(Integer ACol, Integer ARow, TAxisBarKv* AxisBar) {
  TRect R = CellRect(ACol, ARow, true);
  FillCellTextBounds(TSize{R.Width(), R.Height()}, AxisBar);
}

// Rebuilds the rectangles of image and text for one cell, relative to its corner. It must follow
// the same margins and alignment as the drawing, or the link areas will not lie under what the
// user sees. It also changes the canvas font, which is needed to measure the text.
void TCustomDBAxisGridKv::FillCellTextBounds(const TSize& CellSize, TAxisBarKv* AxisBar) {
  FMouseCellTextBounds.clear();
  TCustomImageList* Images = AxisBar->GetImageList();
  bool ImageAndText = Images && AxisBar->GetShowImageAndText();
  TSize TextSize{0, 0};
  TAlignment Alignment = AxisBar->GetAlignment();
  if (!Images || ImageAndText) {
    String Text = GetDataLink()->GetActive() ? AxisBar->GetTextValue(true) : String();
    GetCanvas()->GetFont()->Assign(AxisBar->GetFont());
    TextSize = GetCanvas()->TextExtent(Text);
  } else {
    // A bar showing only its image treats the image as the content and centres it, whatever the
    // bar's own alignment is.
    TextSize = TSize{Images->GetWidth(), Images->GetHeight()};
    Alignment = taCenter;
  }
  if (ImageAndText) FMouseCellTextBounds.push_back(TRect(0, 0, Images->GetWidth(), Images->GetHeight()));

  Integer LeftMargin = AxisBar->GetCellEditorLeftMargin();
  Integer RightMargin = AxisBar->GetCellEditorRightMargin();
  Integer ButtonsWidth = AxisBar->IsAlwaysShowEditButton() ? AxisBar->EditButtonsWidth() : 0;
  // Side buttons and the always visible edit buttons narrow the area. In a cell 100 wide with no
  // buttons, text of 40 by 13 gives (2, 2, 42, 15) aligned left, (58, 2, 98, 15) aligned right and
  // (30, 0, 70, 13) centred. Longer text is cut at the area's edges.
  TRect Area(LeftMargin, 0, CellSize.cx - RightMargin - ButtonsWidth, CellSize.cy);
  TRect T(LeftMargin, 0, LeftMargin + TextSize.cx, TextSize.cy);
  switch (Alignment) {
    case taLeftJustify:
      OffsetRect(T, 2, 2);
      T.Right = std::min(T.Right, Area.Right);
      T.Bottom = std::min(T.Bottom, Area.Bottom);
      break;
    case taRightJustify:
      T = TRect(Area.Right - 2 - TextSize.cx, 2, Area.Right - 2, 2 + TextSize.cy);
      T.Left = std::max(T.Left, Area.Left);
      T.Bottom = std::min(T.Bottom, Area.Bottom - 2);
      break;
    case taCenter: {
      Integer Mid = (Area.Left + Area.Right) / 2;
      T = TRect(Mid - TextSize.cx / 2, T.Top, Mid - TextSize.cx / 2 + TextSize.cx, T.Bottom);
      T.Left = std::max(T.Left, Area.Left);
      T.Right = std::min(T.Right, Area.Right);
      T.Bottom = std::min(T.Bottom, Area.Bottom - 2);
      break;
    }
  }
  // The height is taken after the cut above. For bottom and centre layout the rectangle is moved
  // vertically with that height: 13 in a cell of 20 runs from 7 to 20 at the bottom and from 3 to
  // 16 in the centre.
  Integer H = T.Height();
  if (AxisBar->GetLayout() == tlBottom)
    T = TRect(T.Left, CellSize.cy - H, T.Right, CellSize.cy);
  else if (AxisBar->GetLayout() == tlCenter)
    T = TRect(T.Left, (CellSize.cy - H) / 2, T.Right, (CellSize.cy - H) / 2 + H);
  // Mirrored about the cell's width, so left and right change places: in a cell 100 wide, 2 to 42
  // becomes 58 to 98.
  if (AxisBar->UseRightToLeftAlignment()) T = TRect(CellSize.cx - T.Right, T.Top, CellSize.cx - T.Left, T.Bottom);
  FMouseCellTextBounds.push_back(T);
  FMouseCellTextBoundsObsolete = false;
  // The old index pointed into the list just replaced, so it is reset until the next search.
  FMousePointInCellTextBoundIndex = -1;
  FCellDataWantAsLink = AxisBar->GetCellDataIsLink();
  FCellImageWantAsLink = AxisBar->GetCellImageIsLink();
}

bool TCustomDBAxisGridKv::IsMouseOverCellText() {
  // When the hot bar shows both image and text, index 0 is the image, so text begins at 1. An
  // index of -1 fails in either case.
  Integer Least = FHotTrackAxisBar && FHotTrackAxisBar->GetImageList() && FHotTrackAxisBar->GetShowImageAndText() ? 1 : 0;
  return FMousePointInCellTextBoundIndex >= Least && FCellDataWantAsLink;
}

bool TCustomDBAxisGridKv::IsMouseOverCellImage() {
  if (!FHotTrackAxisBar || !FHotTrackAxisBar->GetImageList() || !FCellImageWantAsLink) return false;
  if (FHotTrackAxisBar->GetShowImageAndText()) return FMousePointInCellTextBoundIndex == 0;
  return FMousePointInCellTextBoundIndex >= 0;
}

bool TCustomDBAxisGridKv::IsMouseOverCellLink() { return IsMouseOverCellText() || IsMouseOverCellImage(); }

// ---- Timer and repaint -----------------------------------------------------------------------------

void TCustomDBAxisGridKv::StartTimer(Integer Interval) {
  // A timer already running at this interval is left alone, so repeated calls do not keep putting
  // off its next tick. With another interval the old timer is ended before the new one is set.
  if (FTimerActive && FTimerInterval == Interval) return;
  if (FTimerActive) SetGridTimer(false, 0);
  SetGridTimer(true, Interval);
  FTimerInterval = Interval;
  FTimerActive = true;
}

void TCustomDBAxisGridKv::StopTimer() {
  if (!FTimerActive) return;
  SetGridTimer(false, 0);
  FTimerActive = false;
  // The interval is set to -1 so that none is remembered for a stopped timer.
  FTimerInterval = -1;
}

void TCustomDBAxisGridKv::CurrentCellMoved(const TGridCoord& OldCurrent) {
  TCustomGridKv::CurrentCellMoved(OldCurrent);
  UpdateEditorGraphicMode();
}

// ---- Hints -----------------------------------------------------------------------------------------

TFont* TCustomDBAxisGridKv::GetHintFont() {
  // Created on first use and kept by the grid. Hint parameters only borrow the pointer, and the
  // next hint overwrites the same font.
  if (!FHintFont) FHintFont = std::make_unique<TFont>();
  return FHintFont.get();
}

// Fills Params in three stages: the bar's tooltip text is chosen, a button under the mouse
// replaces it with its own hint, and otherwise the text is offered only if the cell cannot show it
// in full. An empty HintStr means that there is nothing to show.
void TCustomDBAxisGridKv::DefaultFillDataHintShowInfo(const TPoint& CursorPos, const TGridCoord& Cell,
                                                      TAxisBarKv* AxisBar, TDBAxisGridDataHintParamsKv* Params) {
  TAxisBarKvType Type = AxisBar->GetBarType();
  String Text;
  if (AxisBar->GetToolTips()) {
    TField* F = AxisBar->GetField();
    TStrings* Picks = AxisBar->HasPickList() ? AxisBar->GetPickList() : nullptr;
    if (Type == ctKeyImageList) {
      // The field's key is looked up in the key list, and the pick at the same position is the
      // text: a key found at index 2 shows the third pick. A key not found, or a pick list that is
      // too short, leaves the text empty.
      Integer I = F && AxisBar->HasKeyList() ? AxisBar->GetKeyList()->IndexOf(F->GetText()) : -1;
      if (Picks && I >= 0 && I < Picks->GetCount()) Text = Picks->GetStrings(I);
    } else if (Type == ctCheckboxes) {
      TAxisColCellParamsKv* P = GetColCellParams();
      AxisBar->FillColCellParams(P);
      Integer I = Integer(P->GetCheckboxState());
      if (Picks && I < Picks->GetCount()) Text = Picks->GetStrings(I);
    } else if (F) {
      Text = F->GetDisplayText();
    }
  }

  // A copy, because Params->CursorRect is overwritten below while the original corner is still
  // needed.
  TRect CellR = Params->CursorRect;
  TPoint InCell(CursorPos.X - CellR.Left, CursorPos.Y - CellR.Top);
  if (TInCellPlaceBoxKv* Box = GetInCellPlaceBoxAt(Cell.X, Cell.Y, InCell)) {
    if (auto* Button = dynamic_cast<TEditButtonKv*>(Box->GetControl())) {
      TInCellPlaceBoxKv* CellBox = GetCellPlaceBox(Cell.X, Cell.Y);
      TPoint Margin = CellBox ? CellBox->CellMargin : TPoint(0, 0);
      // The button's rectangle is relative to the cell's contents, so the cell corner and margin
      // are added to bring it into grid coordinates. The hint then stays only while the mouse is
      // over that button.
      TRect R = Box->GetCtrlClientRect();
      OffsetRect(R, CellR.Left + Margin.X, CellR.Top + Margin.Y);
      Params->HintStr = Button->GetHint();
      Params->CursorRect = R;
      Params->EditButtonControl = Button;
      Params->HideTimeout = Application ? Application->GetHintHidePause() : 2500;
      return;
    }
  }

  // The text area: the cell without its own lines, within the cursor rectangle that came in (a
  // grid of several columns to a cell narrows it to the column's own), less the buttons beside
  // the text.
  TRect TextRect = CellRect(Cell.X, Cell.Y, false);
  TextRect = TRect(std::max(TextRect.Left, CellR.Left), std::max(TextRect.Top, CellR.Top),
                   std::min(TextRect.Right, CellR.Right), std::min(TextRect.Bottom, CellR.Bottom));
  TextRect.Left += AxisBar->GetCellEditorLeftMargin();
  TextRect.Right -= AxisBar->GetCellEditorRightMargin();
  if (AxisBar->IsAlwaysShowEditButton()) TextRect.Right -= AxisBar->EditButtonsWidth();
  Integer TextRight = TextRect.Right;
  if (AxisBar->IsAlwaysShowEditButton()) {
    // The cursor rectangle ends where the buttons begin, so moving onto them leaves the hint's
    // area. To the right of the text the cell's own text is dropped.
    Params->CursorRect.Right = std::min(Params->CursorRect.Right, TextRight);
    if (CursorPos.X > TextRight) Text = String();
  }

  TAlignment Alignment = Type == ctKeyImageList || Type == ctCheckboxes ? taLeftJustify : AxisBar->GetAlignment();
  bool WordWrap = AxisBar->GetWordWrap() && AxisBar->CurLineWordWrap(TextRect.Height());

  TFont* Font = GetHintFont();
  Font->Assign(AxisBar->GetFont());
  TAxisColCellParamsKv* P = GetColCellParams();
  // The order matters: the bar fills in its defaults, the hint's values are laid over them, then
  // the bar may change the result, and text and alignment are read back from it afterwards.
  AxisBar->FillColCellParams(P);
  P->SetBackground(GetCanvas()->GetBrush()->GetColor());
  P->SetFont(Font);
  P->SetState(TGridDrawState{});
  P->SetAlignment(Alignment);
  P->SetText(Text);
  P->SetCol(Cell.X);
  P->SetRow(Cell.Y);
  GetDataCellParams();
  AxisBar->GetColCellParams(false, P);
  // The bar's font brought its own colour along; the hint is drawn in the window text colour
  // instead, set last so that it holds.
  Font->SetColor(clWindowText);
  Text = P->GetText();
  Alignment = P->GetAlignment();
  GetCanvas()->GetFont()->Assign(Font);
  Params->HintFont = Font;

  Integer W = 0, H = 0;
  // Key images and check boxes do not draw their text in the cell, so it counts as overflowing and
  // the hint is always offered. Their text is only measured, as W is needed for the position.
  bool Overflowing = true;
  if (Type != ctKeyImageList && Type != ctCheckboxes)
    Overflowing = IsTextOverflowing(AxisBar->DrawTextBiDiModeFlagsReadingOnly(), GetCanvas(), WordWrap ? 2 : 0,
                                    FInterlinear, Text, TextRect, WordWrap, !WordWrap, W, H, Alignment,
                                    AxisBar->GetEndEllipsis());
  else
    W = GetCanvas()->TextWidth(Text);
  // Text that fits needs no hint, except right-aligned text whose cursor rectangle stops more than
  // 2 pixels short: with TextRight at 100, a rectangle ending at 97 still gets the hint and one
  // ending at 98 does not.
  if (!Overflowing && (Alignment != taRightJustify || Params->CursorRect.Right >= TextRight - 2)) {
    Params->HintStr = String();
    return;
  }
  Params->HintStr = Text;
  Params->CursorRect = TextRect;
  Integer Y = TextRect.Top - (GetFlat() ? 2 : 1);
  // Places the hint so that its text lies over the cell's own. For a text area from 0 to 100 and
  // text 140 wide, the final X, with the 1 added below, is 0 aligned left, -45 aligned right and
  // -22 centred.
  Integer X;
  if (Alignment == taLeftJustify)
    X = TextRect.Left - 1;
  else if (Alignment == taRightJustify)
    X = TextRight - W - 6;
  else
    X = TextRight - W + W / 2 - (TextRight - TextRect.Left - 4) / 2 - 5;
  X += 1;
  // In right-to-left layout the position is mirrored within the client width.
  if (AxisBar->UseRightToLeftAlignment()) X = GetClientWidth() - X;
  Params->HintPos = TPoint(X, Y);
  if (WordWrap) Params->HintMaxWidth = TextRect.Width() - 4;
}

// ---- Focus and messages ----------------------------------------------------------------------------

void TCustomDBAxisGridKv::WMSetFocusAxis(TWMSetFocus& Message) {
  TInplaceEdit* Editor = GetInplaceEditor();
  // The editor may have child windows of its own, so these count as the editor too. Focus coming
  // back from it stays within the same cell, and the IME settings need no renewal.
  bool FromEditor = Editor && Editor->HandleAllocated() &&
                    (Message.FocusedWnd == Editor->GetHandle() || IsChild(Editor->GetHandle(), Message.FocusedWnd));
  if (!FromEditor) UpdateIme();
  inherited::Dispatch(&Message);
  // Compared with the stored state first, so focus moving between grid and editor causes no
  // needless update of the selection.
  if (IsFocusWithin() != FSelectionActive) UpdateSelectionActive();
}

void TCustomDBAxisGridKv::WMKillFocusAxis(TWMKillFocus& Message) {
  inherited::Dispatch(&Message);
  if (!GetDestroying() && IsFocusWithin() != FSelectionActive) UpdateSelectionActive();
}

void TCustomDBAxisGridKv::DoEnter() {
  TWinControl::DoEnter();
  UpdateSelectionActive();
}

void TCustomDBAxisGridKv::DoExit() {
  TCustomGridKv::DoExit();
  UpdateSelectionActive();
}

// A nonzero result tells Windows that the background is done, so it is not filled before the grid
// paints, which would flicker.
void TCustomDBAxisGridKv::WMEraseBkgndAxis(TWMEraseBkgnd& Message) { Message.Result = 1; }

void TCustomDBAxisGridKv::CMWantSpecialKeyAxis(TMessage& Message) {
  inherited::Dispatch(&Message);
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  // Claiming Escape while the record has changes sends the key to the grid; otherwise a dialog's
  // cancel button could take it and close the form.
  if (Message.WParam == VK_ESCAPE && GetDataLink()->GetActive() && DataSet && DataSet->GetModified())
    Message.Result = 1;
}

void TCustomDBAxisGridKv::CMSysColorChangeAxis(TMessage& Message) {
  inherited::Dispatch(&Message);
  // The cached button bitmaps were drawn in the old system colours and must be made again.
  ClearButtonsBitmapCache();
}

void TCustomDBAxisGridKv::CMHintShowPauseAxis(TMessage& Message) { DefaultHandler(&Message); }

void TCustomDBAxisGridKv::WMImeStartCompositionAxis(TMessage& Message) {
  inherited::Dispatch(&Message);
  // Opens the editor as soon as an IME composition begins, so that composed text has a place to
  // go, as typed keys do.
  ShowEditor();
}

// ---- IME -------------------------------------------------------------------------------------------

void TCustomDBAxisGridKv::UpdateIme() {
  if (!SysLocale.FarEast) return;
  // The grid's original settings are restored first, so that those of the bar left behind do not
  // carry over to a bar that stores none. The current bar's stored values then override them, and
  // the editor gets the result last.
  if (GetAxisBars()->GetCount() > 0) {
    SetImeName(FOriginalImeName);
    SetImeMode(FOriginalImeMode);
  }
  Integer Index = GetSelectedIndex();
  if (Index >= 0 && Index < GetAxisBars()->GetCount()) {
    TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(Index);
    if (Bar->IsImeNameStored()) SetImeName(Bar->GetImeName());
    if (Bar->IsImeModeStored()) SetImeMode(Bar->GetImeMode());
  }
  if (TInplaceEdit* Editor = GetInplaceEditor()) {
    Editor->SetImeName(GetImeName());
    Editor->SetImeMode(GetImeMode());
  }
}

void TCustomDBAxisGridKv::SetIme() {
  if (!SysLocale.FarEast) return;
  // The base class applies the name and mode now set on the grid, so they must be brought up to
  // date before it runs.
  UpdateIme();
  TWinControl::SetIme();
}
