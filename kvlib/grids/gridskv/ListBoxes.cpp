// The list box: items and their two index spaces, the filter with its cached upper-cased texts,
// selection, drawing, and the item objects' hooks into keys and mouse.

#include "kvlib/grids/gridskv/ListBoxes.h"

#include <algorithm>

#include "framework/ImgList.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"
#include "kvlib/foundation/TextCaseKv.h"

namespace {

// Shows a string list as a grid of one column, with one row for each item that passes the filter.
// A change of the items or of the filter first rebuilds two maps, FVisibleIterms (row to item) and
// FDataToVisible (item to row), and then the row count, which is taken from them. Drawing and
// mouse code start from a row and turn it into a data index before they ask an item object. The
// grid keeps a row and a current cell even when the list is empty or nothing is chosen, so
// FRowSeleced decides whether the current row counts as selected.
constexpr TColor ListBoxesHighlightColor = TColor(0x0080FFFF);  // pale yellow behind filter hits

// Compares exactly, so callers fold the case of both strings beforehand. compare stops at the end
// of a shorter Value, so "ab" simply fails against "abc". An empty Filter matches either way.
bool ListBoxesMatch(const String& Value, const String& Filter, TLSAutoFilterTypeKv FilterType) {
  if (FilterType == lsftBeginsWithKv) return Value.compare(0, Filter.size(), Filter) == 0;
  return Value.find(Filter) != String::npos;
}

}  // namespace

// ---- Item objects ------------------------------------------------------------------------------

bool TCustomListboxItemKv::IsPlainItem() { return true; }

void TCustomListboxItemKv::GetDisplayText(TCustomListboxKv* Sender, Integer ItemIndex, String& Text) {
  // Cleared first because GetDataItemText leaves Text alone when the index is out of range.
  Text = String();
  Sender->GetDataItemText(ItemIndex, Text);
}

void TCustomListboxItemKv::DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State,
                                    const TRect& ARect) {
  // Item objects are given data indexes while DefaultDrawItem wants the visible one. It fetches
  // the text through GetItemText, which comes back to this object's GetDisplayText, so overriding
  // that alone changes what is painted.
  Sender->DefaultDrawItem(Sender->DataIndexToVisibleIndex(ItemIndex), ARect, State);
}

// The input hooks do nothing here, so a descendant overrides only those it needs.
void TCustomListboxItemKv::MouseDown(TCustomListboxKv*, Integer, TMouseButton, TShiftState, const TPoint&) {}
void TCustomListboxItemKv::MouseMove(TCustomListboxKv*, Integer, TShiftState, const TPoint&) {}
void TCustomListboxItemKv::MouseUp(TCustomListboxKv*, Integer, TMouseButton, TShiftState, const TPoint&) {}
void TCustomListboxItemKv::KeyPress(TCustomListboxKv*, Integer, Char&, TShiftState, bool&) {}
bool TCustomListboxItemKv::IsDataItem() { return true; }
void TCustomListboxItemKv::Execute(TCustomListboxKv*, Integer, const TPoint&, TShiftState) {}

void TPopupListboxItemKv::PopupMouseUp(TCustomListboxKv* Sender, Integer ItemIndex, bool& IsMouseUpCloseListbox,
                                       TShiftState, TMouseButton, const TPoint&) {
  IsMouseUpCloseListbox = CloseOnExecute(Sender, ItemIndex);
}

bool TPopupListboxItemKv::CloseOnExecute(TCustomListboxKv*, Integer) { return true; }

// ---- Creation ---------------------------------------------------------------------------------

TCustomListboxKv::TCustomListboxKv(TComponent* AOwner)
    : TCustomGridKv(AOwner),
      FItems(std::make_unique<TStringList>()) {
  SetOptions(TGridOptionsKv{goDrawFocusSelectedKv});
  FItems->SetOnChange({this, &TCustomListboxKv::ItemsChanged});
  // Without fixed rows or columns, grid row 0 is visible index 0, and row numbers serve as visible
  // indexes with no offset.
  SetFixedColCount(0);
  SetColCount(1);
  SetFixedRowCount(0);
  SetRowCount(1);
  GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
  SetSizeGripAlwaysShow(true);
}

TCustomListboxKv::~TCustomListboxKv() {
  // A late change notice must not reach a half-destroyed list.
  FItems->SetOnChange(nullptr);
}

void TCustomListboxKv::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // The pointer is dropped before the repaint, so the next drawing takes the layout without
  // images. SetImageList asks for this notice.
  if (Operation == opRemove && AComponent == FImageList) {
    FImageList = nullptr;
    InvalidateGrid();
  }
}

// ---- Items and their texts ----------------------------------------------------------------------

TStrings* TCustomListboxKv::GetItems() { return FItems.get(); }

// With the list's own Items, the assignment reports back through ItemsChanged, which refreshes the
// maps and the rows.
void TCustomListboxKv::SetItems(TStrings* Value) { GetItems()->Assign(Value); }

// Text keeps the caller's value when the index is out of range, so callers set it beforehand.
void TCustomListboxKv::GetDataItemText(Integer DataIndex, String& Text) {
  TStrings* L = GetItems();
  if (DataIndex >= 0 && DataIndex < L->GetCount()) Text = L->GetStrings(DataIndex);
}

void TCustomListboxKv::GetItemText(Integer VisibleIndex, String& Text) {
  Integer D = VisibleIndexToDataIndex(VisibleIndex);
  if (D < 0) return;
  if (TCustomListboxItemKv* Obj = ItemObjectOf(D))
    Obj->GetDisplayText(this, D, Text);
  else
    GetDataItemText(D, Text);
}

// Takes any index, -1 included, so callers can pass the result of an index lookup unchecked. The
// dynamic_cast answers nil for an item with no object or an object of another class, so special
// and plain items can share a list.
TCustomListboxItemKv* TCustomListboxKv::ItemObjectOf(Integer DataIndex) {
  if (!FUseItemObjects) return nullptr;
  TStrings* L = GetItems();
  if (DataIndex < 0 || DataIndex >= L->GetCount()) return nullptr;
  return dynamic_cast<TCustomListboxItemKv*>(L->GetObjects(DataIndex));
}

void TCustomListboxKv::ItemsChanged(TObject*) {
  // The cached texts are marked stale before the maps are rebuilt, since with a filter set the
  // rebuild reads them. The row count follows the maps because it is their size.
  FFilterTextsValid = false;
  ResetVisibleIterms();
  if (FVirtualItems) return;
  UpdateRowCount();
  InvalidateGrid();
}

// Hidden items are counted too; GetVisibleCount gives those that pass the filter.
Integer TCustomListboxKv::GetCount() { return FVirtualItems ? FVirtualRowCount : FItems->GetCount(); }

void TCustomListboxKv::SetCount(Integer Value) {
  if (!FVirtualItems) throw Exception(L"Can't assign Count when list is not virtual");
  // Clamped before the comparison, so assigning -5 to a list whose count is already 0 changes
  // nothing.
  if (Value < 0) Value = 0;
  if (Value == FVirtualRowCount) return;
  FVirtualRowCount = Value;
  UpdateRowCount();
  InvalidateGrid();
}

void TCustomListboxKv::SetVirtualItems(bool Value) {
  if (FVirtualItems == Value) return;
  FVirtualItems = Value;
  UpdateRowCount();
}

void TCustomListboxKv::SetImageList(TCustomImageList* Value) {
  if (FImageList == Value) return;
  // The free notification moves from the old list to the new one; it is what lets Notification
  // clear the pointer when the image list is destroyed.
  if (FImageList) FImageList->RemoveFreeNotification(this);
  FImageList = Value;
  if (FImageList) FImageList->FreeNotification(this);
  InvalidateGrid();
}

void TCustomListboxKv::SetItemHeight(Integer Value) {
  if (Value < 0 || Value == FItemHeight) return;
  FItemHeight = Value;
  // 0 means "not set": the rows take the text height then, never a height of 0.
  SetDefaultRowHeight(Value > 0 ? Value : std::max(1, GetTextHeight()));
  // Must follow the new default height: UpdateRowCount compares that height with FUniformRowHeight
  // and walks the rows only when they differ.
  UpdateRowCount();
}

void TCustomListboxKv::SetUseItemObjects(bool Value) {
  if (FUseItemObjects == Value) return;
  FUseItemObjects = Value;
  InvalidateGrid();
}

void TCustomListboxKv::SetItemAlignment(TAlignment Value) {
  if (FItemAlignment == Value) return;
  FItemAlignment = Value;
  InvalidateGrid();
}

Integer TCustomListboxKv::GetTextHeight() {
  // Measured on the screen, so the height is known before the window exists.
  TCanvas* Measure = ScreenCanvasKv();
  Measure->SetFont(GetFont());
  // Puts the font just set into the device context. GetTextMetricsW reads the handle directly and
  // could otherwise measure a font selected earlier.
  Measure->RequiredState(TCanvasState{csHandleValid, csFontValid});
  TEXTMETRICW M{};
  GetTextMetricsW(Measure->GetHandle(), &M);
  // tmHeight already contains the internal leading, so that part counts twice and gives the row
  // some extra room: a height of 16 with internal leading 3 and no external leading yields 19.
  return M.tmHeight + M.tmExternalLeading + M.tmInternalLeading;
}

// ---- Rows and sizes -----------------------------------------------------------------------------

Integer TCustomListboxKv::GetVisibleCount() const { return Integer(FVisibleIterms.size()); }

void TCustomListboxKv::UpdateRowCount() {
  // At least one row remains, so an empty list has a blank row; code that turns a row into an item
  // has to compare it with GetVisibleCount.
  SetRowCount(std::max(1, GetVisibleCount()));
  // Only rows whose height differs are touched, and only when one may: a keystroke of the
  // owner's filter costs no walk of the rows.
  const Integer H = GetDefaultRowHeight();
  if (FUniformRowHeight == H) return;
  for (Integer R = 0, N = GetRowCount(); R < N; ++R)
    if (GetRowHeights(R) != H) SetRowHeights(R, H);
  // Recorded only after the loop, because each height changed there is reported to CelLenChanged,
  // which resets the field to -1.
  FUniformRowHeight = H;
}

void TCustomListboxKv::CelLenChanged(TGridAxisDataKv* Axis, Integer Index, Integer OldLen) {
  // Only the vertical axis matters here. Resize changes the column width, and reacting to that
  // would force a needless walk of the rows.
  if (Axis == FVertAxis.get()) FUniformRowHeight = -1;
  inherited::CelLenChanged(Axis, Index, OldLen);
}

void TCustomListboxKv::Resize() {
  inherited::Resize();
  // The client width needs a window, so until there is one the control's own width stands in.
  Integer W = HandleAllocated() ? GetGridClientWidth() : GetWidth() - 1;
  // A width of 0 or less leaves the column as it is, and an unchanged width is not set again.
  if (W > 0 && GetColWidths(0) != W) SetColWidths(0, W);
}

// ---- Index spaces -------------------------------------------------------------------------------

Integer TCustomListboxKv::VisibleIndexToDataIndex(Integer VisibleIndex) {
  if (VisibleIndex < 0 || VisibleIndex >= GetVisibleCount()) return -1;
  return FVisibleIterms[size_t(VisibleIndex)];
}

// Hidden items are stored as -1, so a caller can't tell a hidden item from an index out of range.
Integer TCustomListboxKv::DataIndexToVisibleIndex(Integer DataIndex) {
  if (DataIndex < 0 || size_t(DataIndex) >= FDataToVisible.size()) return -1;
  return FDataToVisible[size_t(DataIndex)];
}

Integer TCustomListboxKv::VisibleItemAtPos(const TPoint& Pos, bool) {
  TGridCoord C = MouseCoord(Pos.X, Pos.Y);
  // The upper bound is the number of visible items and not of rows, so a point on the blank row of
  // an empty list gives -1.
  if (C.X < 0 || C.Y < 0 || C.Y >= GetVisibleCount()) return -1;
  return C.Y;
}

Integer TCustomListboxKv::ItemAtPos(const TPoint& Pos, bool Existing) {
  return VisibleIndexToDataIndex(VisibleItemAtPos(Pos, Existing));
}

Integer TCustomListboxKv::StrictVisibleIndexToClient(Integer X, Integer Y) {
  if (X < 0 || X >= GetClientWidth()) X = 0;
  // Above the list the answer is the top row, limited to the last item; an empty list gives -1.
  if (Y < 0) return GetVisibleCount() > 0 ? std::min(GetTopRow(), GetVisibleCount() - 1) : -1;
  // With a client height of 100, a Y of 130 becomes 99. The lookup can still answer -1 when no
  // item reaches down to that pixel.
  if (Y >= GetClientHeight()) Y = GetClientHeight() - 1;
  return VisibleItemAtPos(TPoint(X, Y), true);
}

Integer TCustomListboxKv::StrictIndexToClient(Integer X, Integer Y) {
  return VisibleIndexToDataIndex(StrictVisibleIndexToClient(X, Y));
}

void TCustomListboxKv::InvalidateIndex(Integer AItemIndex) {
  // Checked against the row count, so the blank row of an empty list can be repainted as well.
  if (AItemIndex < 0 || AItemIndex >= GetRowCount()) return;
  InvalidateRow(AItemIndex);
}

// ---- Selection ----------------------------------------------------------------------------------

Integer TCustomListboxKv::GetItemVisibleIndex() {
  // The grid's current row is a selection only while FRowSeleced holds. The second test rules out
  // the blank row and a row beyond the visible items.
  if (!FRowSeleced || GetRow() >= GetVisibleCount()) return -1;
  return GetRow();
}

Integer TCustomListboxKv::GetItemIndex() { return VisibleIndexToDataIndex(GetItemVisibleIndex()); }

void TCustomListboxKv::SetItemVisibleIndex(Integer Value) {
  if (Value >= 0 && Value < GetVisibleCount()) {
    // The row alone is not enough for this early exit: an unselected list may already stand on row
    // 0, and choosing item 0 must still go on to FocusCell, which sets FRowSeleced. Values beyond
    // the last visible item or below -1 match neither branch and leave the selection alone.
    if (FRowSeleced && GetRow() == Value) return;
    FocusCell(0, Value, true);
    InvalidateRow(Value);
  } else if (Value == -1 && FRowSeleced) {
    // Kept before MoveCurrentCell changes it, so the row that loses its highlight can be
    // repainted. The current cell is parked on row 0 because the grid needs one even without a
    // selection.
    Integer Old = GetRow();
    FRowSeleced = false;
    MoveCurrentCell(0, 0, true, true);
    InvalidateIndex(Old);
    InvalidateRow(0);
  }
}

void TCustomListboxKv::SetItemIndex(Integer Value) {
  // Hidden items map to -1, so naming one selects nothing.
  if (!FFilterStr.empty()) Value = DataIndexToVisibleIndex(Value);
  // Without a filter the index passes unchanged, and one past the end is ignored. With a filter
  // such an index has become -1 and clears the selection.
  SetItemVisibleIndex(Value);
}

void TCustomListboxKv::FocusCell(Integer ACol, Integer ARow, bool MoveAnchor) {
  inherited::FocusCell(ACol, ARow, MoveAnchor);
  // The blank row of an empty list can take the focus but is no selected item.
  FRowSeleced = GetVisibleCount() > 0;
}

void TCustomListboxKv::ReselectDataIndex(Integer DataIndex) {
  Integer V = DataIndexToVisibleIndex(DataIndex);
  if (V >= 0) {
    // Cleared so that SetItemVisibleIndex doesn't return early when the item's new row equals the
    // current row, and the cell is focused anew.
    FRowSeleced = false;
    SetItemVisibleIndex(V);
  } else if (FRowSeleced) {
    SetItemVisibleIndex(-1);
  }
}

// ---- Filter -------------------------------------------------------------------------------------

bool TCustomListboxKv::FilterMatches(const String& Value, const String& Upper, bool ByUnits) const {
  // With case ignored, FFilterPart must exist; ApplyFilter creates it before the maps are rebuilt.
  // The quick path compares capitals, so "STONE" begins with "ST" for the filter "st". It needs
  // both a simple filter and a text marked ByUnits; every other pair goes to Holds.
  if (!FFilterCaseInsensitive) return ListBoxesMatch(Value, FFilterStr, FFilterType);
  // Without case, a run the user's comparison without case takes for the filter (TextCaseKv): in
  // most texts a match of their capitals.
  if (ByUnits && FFilterPart->Simple()) return ListBoxesMatch(Upper, FFilterUpperStr, FFilterType);
  return FFilterPart->Holds(Value.data(), Value.size(), FFilterType == lsftBeginsWithKv);
}

// Tests a text that need not be in the list, so it prepares the capitals on the spot and leaves
// the per-item cache alone.
bool TCustomListboxKv::ValueIsHitFilter(const String& Value) {
  if (FFilterStr.empty()) return true;
  if (!FFilterCaseInsensitive) return ListBoxesMatch(Value, FFilterStr, FFilterType);
  return FilterMatches(Value, TextCaseUpperKv(Value), TextSearchedByUnitsKv(Value.data(), Value.size()));
}

void TCustomListboxKv::RebuildFilterTexts() {
  TStrings* L = GetItems();
  const Integer N = L->GetCount();
  const bool Owned = L == FItems.get();
  // The list's own Items report each change through ItemsChanged, so a valid cache of the right
  // size can be kept unread. An outside list is compared text by text below.
  if (Owned && FFilterTextsValid && FFilterTexts.size() == size_t(N)) return;
  // An outside list tells nobody of its changes: keep what still matches, redo the rest.
  FFilterTexts.resize(size_t(N));
  FFilterUpperTexts.resize(size_t(N));
  FFilterByUnits.resize(size_t(N));
  for (Integer I = 0; I < N; ++I) {
    String S = L->GetStrings(I);
    // Only a changed text pays for new capitals. Once ItemsChanged has cleared the flag, every
    // entry is redone.
    if (FFilterTextsValid && FFilterTexts[size_t(I)] == S) continue;
    FFilterUpperTexts[size_t(I)] = TextCaseUpperKv(S);
    FFilterByUnits[size_t(I)] = TextSearchedByUnitsKv(S.data(), S.size());
    // Moved last, since the two lines above still read S.
    FFilterTexts[size_t(I)] = std::move(S);
  }
  FFilterTextsValid = true;
}

// Rebuilds only the maps. The row count, selection and repaint are left to the caller, which
// should call UpdateRowCount afterwards, because the rows are sized from FVisibleIterms.
void TCustomListboxKv::ResetVisibleIterms() {
  const Integer N = GetItems()->GetCount();
  if (FFilterStr.empty()) {
    // The identity maps keep their common part: only the items added are written.
    const size_t From = FVisibleIdentity ? std::min(FVisibleIterms.size(), size_t(N)) : 0;
    FVisibleIterms.resize(size_t(N));
    FDataToVisible.resize(size_t(N));
    // Growing from 3 to 5 unfiltered items writes only entries 3 and 4. After a filter From is 0,
    // because the maps then hold other numbers.
    for (size_t I = From; I < size_t(N); ++I) FVisibleIterms[I] = FDataToVisible[I] = Integer(I);
    FVisibleIdentity = true;
    return;
  }
  FVisibleIdentity = false;
  // Every item starts as hidden, and the loop gives a row to those that match.
  FDataToVisible.assign(size_t(N), -1);
  FVisibleIterms.clear();
  RebuildFilterTexts();
  for (Integer I = 0; I < N; ++I) {
    if (!FilterMatches(FFilterTexts[size_t(I)], FFilterUpperTexts[size_t(I)], FFilterByUnits[size_t(I)])) continue;
    // The size before push_back is the row the item is about to get. For Ann, Bob and Abe with the
    // filter "A", FVisibleIterms becomes 0, 2 and FDataToVisible becomes 0, -1, 1.
    FDataToVisible[size_t(I)] = Integer(FVisibleIterms.size());
    FVisibleIterms.push_back(I);
  }
}

void TCustomListboxKv::ApplyFilter(const String& AFilterStr, TLSAutoFilterTypeKv AFilterType, bool ACaseInsensitive) {
  // Remembered as a data index, and before the maps change, because row numbers mean other items
  // once the filter is applied.
  Integer Selected = GetItemIndex();
  FFilterStr = AFilterStr;
  FFilterType = AFilterType;
  FFilterCaseInsensitive = ACaseInsensitive;
  FFilterUpperStr = ACaseInsensitive ? TextCaseUpperKv(AFilterStr) : String();
  // The prepared part depends on the filter text alone, so a change of the filter type reuses it.
  if (ACaseInsensitive && (!FFilterPart || FFilterPart->Part() != AFilterStr))
    FFilterPart = std::make_shared<const TTextPartKv>(AFilterStr);
  ResetVisibleIterms();
  UpdateRowCount();
  // The new filter may leave fewer rows than the list was scrolled past, so the positions are
  // checked once the row count is known and before a row is focused.
  CheckScrollPositions(false, false, true, true);
  // If item 2 was selected and items 0 and 2 remain, row 1 is focused; if item 2 is now hidden,
  // the selection is cleared.
  ReselectDataIndex(Selected);
  InvalidateGrid();
}

void TCustomListboxKv::ClearFilter() {
  if (FFilterStr.empty()) return;
  Integer Selected = GetItemIndex();
  // Must be emptied before ResetVisibleIterms, which takes the empty text as its sign to restore
  // the identity maps.
  FFilterStr = String();
  FFilterUpperStr = String();
  FFilterType = lsftBeginsWithKv;
  FFilterCaseInsensitive = false;
  ResetVisibleIterms();
  UpdateRowCount();
  ReselectDataIndex(Selected);
  InvalidateGrid();
}

// ---- Drawing ------------------------------------------------------------------------------------

void TCustomListboxKv::DrawCell(Integer, Integer ARow, const TRect& ARect, TGridDrawState State) {
  if (ARow >= GetVisibleCount()) {
    // The blank row of an empty list.
    GetCanvas()->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
    GetCanvas()->FillRect(ARect);
    return;
  }
  // The grid may mark its current cell although no item is chosen; these states are removed so
  // that an unselected list shows no highlight.
  if (!FRowSeleced) State = State - TGridDrawState{gdSelected, gdFocused, gdCurrent};
  DrawItem(ARow, ARect, State);
}

void TCustomListboxKv::DrawItem(Integer VisibleIndex, const TRect& ARect, TGridDrawState State) {
  Integer D = VisibleIndexToDataIndex(VisibleIndex);
  if (TCustomListboxItemKv* Obj = ItemObjectOf(D))
    Obj->DrawItem(this, D, State, ARect);
  else
    DefaultDrawItem(VisibleIndex, ARect, State);
}

// Paints in one of two layouts. Without an image list the text fills the cell, follows
// FItemAlignment and gets its filter hits marked; with one, the cell is split into an image box
// and a text box.
void TCustomListboxKv::DefaultDrawItem(Integer VisibleIndex, const TRect& ARect, TGridDrawState State) {
  TCanvas* Canvas = GetCanvas();
  const bool HasItem = VisibleIndex >= 0 && VisibleIndex < GetVisibleCount();
  String Text;
  if (HasItem) GetItemText(VisibleIndex, Text);
  Canvas->SetFont(GetFont());
  const bool Classic = GetSelectionDrawParams()->GetActualSelectionStyle() == gsdsClassicKv;
  const bool RightToLeft = UseRightToLeftReading();
  auto SetColors = [&](bool Highlight) {
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(Highlight ? clHighlight : GetColor()));
    Canvas->GetFont()->SetColor(GetStyledSystemColor(Highlight ? clHighlightText : GetFont()->GetColor()));
  };
  if (!FImageList) {
    // In the classic style the selected current row is highlighted even when State lacks
    // gdSelected.
    SetColors(Classic && ((FRowSeleced && VisibleIndex == GetRow()) || State.Contains(gdSelected)));
    Canvas->FillRect(ARect);
    if (!Classic) DrawThemedSelection(0, VisibleIndex, ARect, State);
    WriteTextKv(Canvas, ARect, false, 2, 0, Text, Integer(FItemAlignment), 0, false, false, 0, 0, RightToLeft ? 1 : 0,
                true);
    if (!FFilterStr.empty() && HasItem) {
      Integer OutOfView = 0;
      // Uses the same offset of 2, text and alignment as the WriteTextKv call, so the marks fall
      // on the letters just written. OutOfView only receives a result that is not used here.
      DrawTextSearchHighlights(Canvas, ARect, 2, 0, Text, Integer(FItemAlignment), false, false, 0, 0, 0, 0,
                               FFilterStr, FFilterCaseInsensitive, false, FFilterType == lsftBeginsWithKv,
                               ListBoxesHighlightColor, 0, 0, OutOfView);
    }
    return;
  }
  TRect R = ARect;
  // R may be changed to its reflected position, so everything below works from R and not from
  // ARect. The guard reflects the canvas back when the method ends.
  const bool Mirrored = CanvasReflectRect(R);
  TGridFinallyKv Restore([&] {
    if (Mirrored) ReflectOwnCanvas();
  });
  SetColors(Classic && State.Contains(gdSelected));
  // Leaves 2 pixels on each side: a 16 pixel image gets a box of 20. In a cell from 0 to 100 the
  // box is 0 to 20, or 80 to 100 when reading right to left, and the text takes the rest.
  const Integer ImageCellWidth = FImageList->GetWidth() + 4;
  TRect ImageCell = R, TextCell = R;
  if (RightToLeft) {
    ImageCell.Left = R.Right - ImageCellWidth;
    TextCell.Right = ImageCell.Left;
  } else {
    ImageCell.Right = R.Left + ImageCellWidth;
    TextCell.Left = ImageCell.Right;
  }
  // The data index is the default image, so images stay with their items under a filter. The
  // handler gets the item by value and the image by reference, so writing the image doesn't alter
  // the item index it was given.
  Integer ImageIndex = VisibleIndexToDataIndex(VisibleIndex);
  if (FOnGetImageIndex) FOnGetImageIndex(GetOwner(), ImageIndex, ImageIndex);
  Canvas->FillRect(ImageCell);
  Canvas->FillRect(TextCell);
  // The themed selection covers the text box only, leaving the plain background behind the image.
  if (!Classic && State.Contains(gdSelected)) DrawThemedSelection(0, VisibleIndex, TextCell, State);
  FImageList->Draw(Canvas, ImageCell.Left + (ImageCellWidth - FImageList->GetWidth()) / 2,
                   ImageCell.Top + (ImageCell.Height() - FImageList->GetHeight()) / 2, ImageIndex,
                   State.Contains(gdSelected) ? dsSelected : dsNormal, itImage, true);
  if (HasItem)
    WriteTextKv(Canvas, TextCell, false, 2, 0, Text, RightToLeft ? Integer(taRightJustify) : Integer(taLeftJustify), 0,
                false, false, 0, 0, RightToLeft ? 1 : 0, true);
}

// ---- Keys and mouse -----------------------------------------------------------------------------

void TCustomListboxKv::KeyDown(Word& Key, TShiftState Shift) {
  const bool Plain = !Shift.Contains(ssShift) && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl);
  // With nothing selected the current cell may already be row 0, and the grid's own Down would
  // move on to row 1 and skip the first item. Setting Key to 0 marks the key as used.
  if (Key == VK_DOWN && Plain && !FRowSeleced && GetVisibleCount() > 0) {
    SetItemVisibleIndex(0);
    Key = 0;
    return;
  }
  inherited::KeyDown(Key, Shift);
}

void TCustomListboxKv::KeyPress(Char& Key) {
  if (FRowSeleced && FUseItemObjects) {
    Integer D = GetItemIndex();
    if (TCustomListboxItemKv* Obj = ItemObjectOf(D)) {
      bool Flag = false;
      // The object gets Key by reference and runs before the grid, so it can replace or clear the
      // character the grid will see.
      Obj->KeyPress(this, D, Key, GetShiftStateKv(), Flag);
    }
  }
  inherited::KeyPress(Key);
}

void TCustomListboxKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // The grid moves its current cell on a press; the row under the mouse is the selected item.
  Integer V = VisibleItemAtPos(TPoint(X, Y), true);
  // A press on the row that is already current, such as row 0 of an unselected list, may cause no
  // move in the grid, so the row is marked as selected here.
  if (Button == mbLeft && V >= 0 && V == GetRow() && !FRowSeleced) {
    FRowSeleced = true;
    InvalidateRow(V);
  }
  Integer D = VisibleIndexToDataIndex(V);
  if (TCustomListboxItemKv* Obj = ItemObjectOf(D)) Obj->MouseDown(this, D, Button, Shift, TPoint(X, Y));
}

void TCustomListboxKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseMove(Shift, X, Y);
  Integer D = ItemAtPos(TPoint(X, Y), true);
  if (TCustomListboxItemKv* Obj = ItemObjectOf(D)) Obj->MouseMove(this, D, Shift, TPoint(X, Y));
}

void TCustomListboxKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  Integer D = ItemAtPos(TPoint(X, Y), true);
  // A release outside the items goes to the nearest one that StrictIndexToClient finds: above the
  // list, the item of the top row. The item object is called before the grid's own handling, the
  // reverse of MouseDown.
  if (D < 0) D = StrictIndexToClient(X, Y);
  if (TCustomListboxItemKv* Obj = ItemObjectOf(D)) Obj->MouseUp(this, D, Button, Shift, TPoint(X, Y));
  inherited::MouseUp(Button, Shift, X, Y);
}
