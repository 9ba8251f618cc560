// The in-place editor's drop-down lists: which list the edit style uses, dropping it down under
// the cell, closing it with or without the choice, the text filters that follow typing, and the
// MRU popup.

#include "kvlib/axisgrid/dbaxisgrids/InplaceEditLists.h"

#include <algorithm>
#include <memory>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/editors/CalculatorKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/foundation/toolctrls/PopupDateTimePicker.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"
#include "kvlib/foundation/TextCaseKv.h"

// Seeds the calculator from the editor's text. Empty text, or text that does not parse as a
// number, gives 0 instead of an error, so "12" starts at 12 and "abc" at 0.
Double CalculatorStartValueKv(const String& Text) {
  Extended Value = 0;
  if (Text.empty() || !TryStrToFloat(Text, Value)) return 0;
  return Double(Value);
}

// Decides whether a calculator result can be written to the cell. Types outside this list, such as
// null, empty or string variants, are refused, and AcceptCalculator then leaves the editor's text
// alone.
bool IsCalculatorNumberKv(const Variant& Value) {
  TVarType T = VarType(Value);
  return T == varSmallint || T == varInteger || T == varSingle || T == varDouble || T == varCurrency;
}

namespace inplaceeditlistskv {

IPopupDataGridBoxKv* BoxOf(TWinControl* DataList) { return dynamic_cast<IPopupDataGridBoxKv*>(DataList); }

// Hides a popup where it stands, without activating anything.
void HidePopup(TWinControl* List) {
  // A list without a window skips the native call and is just marked hidden.
  if (List->HandleAllocated())
    SetWindowPos(List->GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  List->SetVisible(false);
}

// Whether the focus is in List or in a window of its own.
bool HasFocusIn(TWinControl* List) {
  if (!List || !List->HandleAllocated()) return false;
  HWND Focus = GetFocus();
  // Looks one level down: the list's window or a direct child of it counts, a window nested deeper
  // does not.
  return Focus && (Focus == List->GetHandle() || ::GetParent(Focus) == List->GetHandle());
}

// Bar is dereferenced at once, so callers need a bar here. A null result means there is no list
// data to filter, and IsListAutoFiltering then reports false.
TDataSet* ListSourceDataSet(TAxisBarKv* Bar) {
  TDataSource* Source = Bar->GetDropDownBox()->GetListSource();
  return Source ? Source->GetDataSet() : nullptr;
}

// The key fields the data list writes: the lookup's, or for a data list the bar's own field.
bool DataListKeysModifiable(TAxisBarKv* Bar) {
  TFieldsArrKv Keys;
  Bar->GetLookupParams()->GetKeyFields(Keys);
  if (Keys.empty() && Bar->GetField()) Keys.push_back(Bar->GetField());
  // An empty key list counts as not modifiable, so a bar with neither lookup keys nor a field of
  // its own cannot take a choice.
  return !Keys.empty() && FieldsArrCanModify(Keys);
}

// Sizes a list popup without counting it as the user's resize.
struct TInternalResizing {
  TPopupListboxFormKv* List;
  explicit TInternalResizing(TPopupListboxFormKv* L) : List(L) { List->SetInternalResizing(true); }
  ~TInternalResizing() { List->SetInternalResizing(false); }
  TInternalResizing(const TInternalResizing&) = delete;
  TInternalResizing& operator=(const TInternalResizing&) = delete;
};

}  // namespace inplaceeditlistskv

// ---- The list of the edit style ------------------------------------------------------------------

void TDBAxisGridInplaceEdit::UpdateActiveList() {
  using namespace inplaceeditlistskv;
  TAxisBarKv* Bar = GetAxisBar();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  // The pick list is made once and reused for whichever bar the editor stands on. What depends on
  // the bar is set again later: the images below, the items, font and size in DropDownPickList.
  if (IsPickListEditStyleKv(FEditStyle)) {
    if (!FPickList) {
      FPickList = TComponent::Create<TPopupListboxFormKv>(this);
      FPickList->SetVisible(false);
      FPickList->SetOnMouseUp({this, &TDBAxisGridInplaceEdit::PickListMouseUp});
      FPickList->SetOnGetImageIndex([](TObject*, Integer, Integer&) {});
      FPickList->SetItemHeight(FPickList->GetTextHeight());
      FPickList->SetCtl3D(true);
    }
    FPickList->SetImageList(Bar ? Bar->GetImageList() : nullptr);
    FActiveList = FPickList;
  } else if (IsLookupEditStyleKv(FEditStyle)) {
    IPopupDataGridBoxKv* Box = Bar ? Bar->GetDataListBox() : nullptr;
    TWinControl* Form = Box ? Box->GetForm() : nullptr;
    // The data list belongs to the bar's box, not to this editor. Handlers are swapped when the
    // form differs from the last one; with the same form the existing hooks stay in place.
    if (Form != FDataList) {
      // The box stays with its bar: it must not call back into this editor once it is another's.
      if (IPopupDataGridBoxKv* Old = BoxOf(FDataList)) Old->SetOnMouseCloseUp(nullptr);
      if (FDataList) FDataList->RemoveFreeNotification(this);
      FDataList = Form;
      if (Form) {
        HidePopup(Form);
        Form->SetCtl3D(true);
        Box->SetOnMouseCloseUp({this, &TDBAxisGridInplaceEdit::DataListMouseCloseUp});
        // The form can be destroyed independently of this editor, so the editor asks to be
        // notified when that happens.
        Form->FreeNotification(this);
      }
    }
    if (Box && G) Box->SetDrawMemoText(G->GetDrawMemoText());
    FActiveList = FDataList;
  } else if (IsCalendarEditStyleKv(FEditStyle)) {
    if (!FPopupMonthCalendar) {
      TWinControlClass Class = KvLibManager()->GetPopupDateTimePickerClass();
      if (Class) {
        // The unique_ptr owns the control until AfterConstruction has succeeded. If that throws,
        // the control is freed and the member stays null, so the next call tries again.
        std::unique_ptr<TWinControl> Made(Class.Create(this));
        Made->AfterConstruction();
        FPopupMonthCalendar = Made.release();
      }
    }
    FActiveList = FPopupMonthCalendar;
  } else if ((FEditStyle == esDropDown || FEditStyle == esAltDropDown) && IsNumericFieldBar()) {
    FActiveList = GetPopupCalculator();
  } else {
    // With no active list, DropDown returns at once and SendKeyToActiveList reports the key as not
    // handled.
    FActiveList = nullptr;
  }
}

// Creates the calculator on first use and keeps it for later calls. Returns null when the library
// manager supplies no class, which leaves the editor without a list to drop.
TWinControl* TDBAxisGridInplaceEdit::GetPopupCalculator() {
  if (FPopupCalculator) return FPopupCalculator;
  TWinControlClass Class = KvLibManager()->GetPopupCalculatorClass();
  if (!Class) return nullptr;
  std::unique_ptr<TWinControl> Made(Class.Create(this));
  Made->AfterConstruction();
  FPopupCalculator = Made.release();
  return FPopupCalculator;
}

// ---- Dropping down -----------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::DropDown() {
  using namespace inplaceeditlistskv;
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  // Repeated requests end here while a list is showing. The DropDown helpers rely on this test and
  // use the grid and the bar without checking them again.
  if (FListVisible || !FActiveList || !G || !GetAxisBar()) return;
  // A list that sizes itself needs its window first, and starts as wide as the editor.
  if (FActiveList->GetAutoSize()) {
    FActiveList->HandleNeeded();
    FActiveList->SetWidth(GetWidth());
  }
  // Cleared before the helpers run, because the calendar and the calculator may set it. If it is
  // still false afterwards, the focus goes to the editor.
  FVisibleListWantFocus = false;
  Integer Align = UseRightToLeftAlignment() ? Integer(daRight) : Integer(daLeft);
  if (FActiveList == FDataList) {
    // A data list that cannot be shown leaves before the visible flags, the button and the MRU
    // popup are touched.
    if (!DropDownDataList(Align)) return;
  } else if (FActiveList == FPopupMonthCalendar) {
    DropDownCalendar(Align);
  } else if (FActiveList == FPopupCalculator) {
    DropDownCalculator(Align);
  } else if (FActiveList == FPickList) {
    DropDownPickList(Align);
  }
  if (IsMRUListDroppedDown()) CloseMRUList(false);
  // Forget earlier resizing. CloseUp stores rows and width in the bar when this flag is set, so it
  // must reflect just the current drop-down.
  if (FActiveList == FDataList) BoxOf(FDataList)->SetSizeGripResized(false);
  if (FActiveList == FPickList) FPickList->SetSizeGripResized(false);
  FListVisible = true;
  Invalidate();
  if (!FVisibleListWantFocus) G->InternalSetFocus(this);
  Integer First = FirstVisibleButtonIndex();
  // Keeps the first visible button pressed while the list is open; CloseUp releases it.
  if (First >= 0) FButtonsBox->GetBtnCtlList()[size_t(First)].EditButtonControl->SetAlwaysDown(true);
  // Set last on purpose: CloseUp needs both FListVisible and FDroppedDown, so a close request
  // raised by the focus change above is ignored until the list is fully open.
  FDroppedDown = true;
}

// Binds the bar's box to the list data set, sizes it, then places and shows it. The settings go
// between StartInitSize and StopInitSize; height and position follow once the window exists.
// Returns false, with nothing shown, when there is no box or no list data set.
bool TDBAxisGridInplaceEdit::DropDownDataList(Integer Align) {
  TAxisBarKv* Bar = GetAxisBar();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  IPopupDataGridBoxKv* Box = inplaceeditlistskv::BoxOf(FDataList);
  TDataSet* ListDataSet = GetListDataSet(Bar);
  if (!Box || !ListDataSet) return false;
  TCustomForm* Form = Box->GetForm();
  Box->StartInitSize();
  Form->SetColor(GetColor());
  Form->SetFont(GetFont());
  Box->SetSpecRow(Bar->GetDropDownSpecRow());
  Integer Rows = Integer(Bar->GetDropDownRows());
  // Shrinks the list to the records present when the data set can count them. With 7 rows
  // configured, 3 records give 3 rows and 20 give 7. A count of 0 keeps the configured 7.
  if (ListDataSet->IsSequenced()) {
    Integer Count = ListDataSet->GetRecordCount();
    if (Count > 0 && Count < Rows) Rows = Count;
  }
  Box->SetRowCount(Rows);
  Box->SetShowTitles(Bar->GetDropDownShowTitles());
  // The box reads through the editor's own FLookupSource. CloseUp detaches both ends, so the list
  // is not left bound to this data set.
  FLookupSource->SetDataSet(ListDataSet);
  // A data list has no separate key: the list field serves as the key, and is also the displayed
  // field when no list field names are set. A lookup list uses the lookup's key fields and display
  // fields.
  if (FEditStyle == esDataList || FEditStyle == esAltDataList) {
    String ListField = Bar->GetDropDownBoxListField();
    String Names = Bar->GetDropDownBox()->GetListFieldNames();
    Box->SetKeyField(ListField);
    Box->SetListFieldIndex(0);
    Box->SetListField(Names.empty() ? ListField : Names);
  } else {
    Box->SetKeyField(Bar->GetLookupParams()->GetLookupKeyFieldNames());
    Box->SetListFieldIndex(0);
    Box->SetListField(Bar->GetLookupDisplayFields());
  }
  // Column fitting stays off while widths are measured and set, and is turned on once the form has
  // its final bounds.
  Box->SetAutoFitColWidths(false);
  Box->SetUseMultiTitle(Bar->GetDropDownBox()->GetUseMultiTitle());
  Box->SetListSource(FLookupSource);
  Integer Width = Bar->GetDropDownWidth();
  // A width of -1 fits the columns, a positive one is taken as it is, and other values use the
  // editor's width. The next check widens a result narrower than the editor.
  if (Width == -1)
    Form->SetClientWidth(Box->GetColumnsWidthToFit());
  else if (Width > 0)
    Form->SetWidth(Width);
  else
    Form->SetWidth(GetWidth());
  if (Form->GetWidth() < GetWidth()) Form->SetWidth(GetWidth());
  // Puts the list on the cell's current key, so closing it without moving gives the same key back.
  Box->SetKeyValue(G->GetEditKeyValue());
  // DataListColumnMoved raises this flag. CloseUp then knows that the special row's cell texts
  // must be copied back to the bar.
  FListColumnMothed = false;
  Box->SetOnColumnMoved({this, &TDBAxisGridInplaceEdit::DataListColumnMoved});
  Box->SetTitleSortMarkerStyle(G->GetTitleSortMarkerStyle());
  Box->StopInitSize();
  Box->HandleNeeded();
  // A window made only now may have taken the client width asked for above.
  if (Form->GetWidth() < GetWidth()) Form->SetWidth(GetWidth());
  Box->SetAutoFitColWidths(false);
  Form->SetHeight(Box->CalcAutoHeightForRowCount(Rows));
  TPoint Pos;
  // Placement works from the form's size, so width and height have to be final before this call.
  AdjustPopupBoundsForControl(this, Form, Align, Pos);
  Form->SetBounds(Pos.X, Pos.Y, Form->GetWidth(), Form->GetHeight());
  Form->SetVisible(true);
  Box->SetSizeGripAlwaysShow(Bar->GetDropDownSizing());
  Box->SetAutoFitColWidths(true);
  return true;
}

void TDBAxisGridInplaceEdit::DropDownCalendar(Integer Align) {
  TAxisBarKv* Bar = GetAxisBar();
  auto* Picker = dynamic_cast<IPopupDateTimePickerKv*>(FPopupMonthCalendar);
  if (!Picker) return;
  FPopupMonthCalendar->HandleNeeded();
  Picker->SetTimeUnits(GetBarDateTimeUnits(Bar));
  Picker->SetFont(GetFont());
  // The picker decides whether it takes the focus; if it does, DropDown leaves the focus where it
  // is.
  FVisibleListWantFocus = Picker->GetWantFocus();
  TField* Field = Bar->GetField();
  // Without a field, or with a null value, the calendar opens on today's date.
  TDateTime Start = !Field || Field->IsNull() ? Date() : Field->GetAsDateTime();
  // The size must be current before the position is worked out from it.
  Picker->UpdateSize();
  TPoint Pos;
  AdjustPopupBoundsForControl(this, FPopupMonthCalendar, Align, Pos);
  // The picker reports its end through PickerCloseUp, which leads into CloseUp like the other
  // lists.
  Picker->DropDown(Pos, {this, &TDBAxisGridInplaceEdit::PickerCloseUp}, Start);
}

void TDBAxisGridInplaceEdit::DropDownCalculator(Integer Align) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  auto* Calc = dynamic_cast<IPopupCalculatorKv*>(FPopupCalculator);
  if (!Calc) return;
  FPopupCalculator->HandleNeeded();
  Calc->SetValue(Variant(CalculatorStartValueKv(GetText())));
  Calc->SetFlat(G->GetFlat());
  TInplaceEditCoreControl* Core = GetEditCoreControl();
  // The caret would otherwise go on blinking in the editor behind the calculator. CloseUp calls
  // ShowCaret to match, which is needed because HideCaret calls add up.
  if (Core->HandleAllocated()) ::HideCaret(Core->GetHandle());
  SetSelLength(0);
  Calc->SetFlat(G->GetFlat());
  Calc->SetTextHeight(Variant(GetFontTextHeight(GetCanvas(), GetFont(), true)));
  TPoint Pos;
  AdjustPopupBoundsForControl(this, FPopupCalculator, Align, Pos);
  Calc->Show(Pos, {this, &TDBAxisGridInplaceEdit::PopupCloseUp});
  // The calculator takes the keys itself.
  FVisibleListWantFocus = true;
}

// Refills the shared list from the bar, sizes it to its items, selects the current value and shows
// it. Size changes made here run under the Sizing guard and so do not count as the user's.
void TDBAxisGridInplaceEdit::DropDownPickList(Integer Align) {
  TAxisBarKv* Bar = GetAxisBar();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  inplaceeditlistskv::TInternalResizing Sizing(FPickList);
  FPickList->SetColor(GetColor());
  FPickList->SetFont(GetFont());
  FPickList->SetItemHeight(FPickList->GetTextHeight());
  // The filter from an earlier drop-down goes first, so that the new items start out unfiltered.
  FPickList->ClearFilter();
  TStrings* Picks = Bar->GetPickList();
  if (Bar->HasKeyList()) {
    TStrings* Items = FPickList->GetItems();
    // Texts and keys are paired by position, so the longer list is cut: 5 texts with 3 keys give 3
    // rows, and no row lacks a key.
    Integer Count = std::min(Picks->GetCount(), Bar->GetKeyList()->GetCount());
    Items->BeginUpdate();
    try {
      Items->Clear();
      for (Integer I = 0; I < Count; ++I) Items->AddObject(Picks->GetStrings(I), Picks->GetObjects(I));
    } catch (...) {
      // Ends the update before passing the exception on; otherwise the items would stay in their
      // updating state.
      Items->EndUpdate();
      throw;
    }
    Items->EndUpdate();
  } else {
    FPickList->SetItems(Picks);
  }
  Integer Count = FPickList->GetItems()->GetCount();
  Integer Rows = Integer(Bar->GetDropDownRows());
  Integer ItemHeight = FPickList->GetItemHeight();
  // Room for the items, up to the configured rows. With 7 rows and a 16 pixel item height, 3 items
  // give 48 plus the border and 20 items give 112 plus the border.
  FPickList->SetHeight((Count < Rows ? Count : Rows) * ItemHeight + FPickList->GetBorderSize());
  if (Bar->GetDropDownWidth() > 0) FPickList->SetWidth(Bar->GetDropDownWidth());
  TField* Field = Bar->GetField();
  Integer Selected = -1;
  if (Field && !Field->IsNull()) {
    // With a key list the row is found by the edit key, since the text need not identify it;
    // without one, by the editor's text. A null field or a value not in the list leaves -1, no
    // selection.
    if (Bar->HasKeyList())
      Selected = Bar->GetKeyList()->IndexOf(VarToStr(G->GetEditKeyValue()));
    else
      Selected = FPickList->GetItems()->IndexOf(GetText());
  }
  FPickList->SetItemIndex(Selected);
  TCanvas* Canvas = FPickList->GetCanvas();
  Canvas->SetFont(FPickList->GetFont());
  Integer Widest = 0;
  for (Integer I = 0; I < Count; ++I) Widest = std::max(Widest, Canvas->TextWidth(FPickList->GetItems()->GetStrings(I)));
  // Grows the list to its widest text plus 4 pixels. A client width of 100 and a text of 130 give
  // 134; a client width of 150 gives 154. A configured width is therefore a minimum.
  FPickList->SetClientWidth(std::max(FPickList->GetClientWidth(), Widest) + 4);
  TPoint Pos;
  AdjustPopupBoundsForControl(this, FPickList, Align, Pos);
  FPickList->SetBounds(Pos.X, Pos.Y, FPickList->GetWidth(), FPickList->GetHeight());
  FPickList->Show();
  FPickList->SetSizeGripAlwaysShow(Bar->GetDropDownSizing());
}

// ---- Closing -----------------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::CloseUp(bool Accept) {
  using namespace inplaceeditlistskv;
  // Makes repeated calls harmless: several events can ask for the same close, and the first to
  // finish clears the flags.
  if (!FListVisible || !FDroppedDown) return;
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  if (!G || !Bar) return;
  TWinControl* List = FActiveList;
  // Moves the focus back while the list is still visible; hiding a window that holds the focus
  // would leave Windows to choose where it goes.
  if (HasFocusIn(List) && CanFocus()) SetFocus();
  Integer First = FirstVisibleButtonIndex();
  if (First >= 0) FButtonsBox->GetBtnCtlList()[size_t(First)].EditButtonControl->SetAlwaysDown(false);
  // While closing is locked, the focus and the button have been reset but the list stays open,
  // with both flags still set for a later call.
  if (FLockCloseList) return;
  // Cleared before the cancel message below, so a CloseUp triggered by that message returns at the
  // top.
  FDroppedDown = false;
  // Ends any mouse capture, such as a drag begun in the list, before its window disappears.
  if (HWND Captured = GetCapture()) SendMessageW(Captured, WM_CANCELMODE, 0, 0);

  Variant Value = Null;
  bool Selected = false;
  String SelectedItem;
  Integer PickIndex = -1;
  IPopupDataGridBoxKv* Box = List && List == FDataList ? BoxOf(FDataList) : nullptr;
  if (Box) {
    Value = Box->GetKeyValue();
    // The special row counts as a choice even though its key need not be found among the records.
    Selected = Box->LocateKey() || Box->GetSpecRow()->GetSelected();
    // Read now: the box gives its list source up before the choice is written.
    if (Selected) SelectedItem = Box->GetSelectedItem();
    if (Box->GetSizeGripResized()) {
      Bar->SetDropDownRows(Cardinal(Box->GetRowCount()));
      Bar->SetDropDownWidth(Box->GetForm()->GetWidth());
    }
    // The special row's texts follow the columns, so after a column move the new arrangement is
    // kept in the bar.
    if (FListColumnMothed) Bar->GetDropDownSpecRow()->SetCellsText(Box->GetSpecRow()->GetCellsText());
  } else if (List && List == FPopupMonthCalendar) {
    if (auto* Picker = dynamic_cast<IPopupDateTimePickerKv*>(List)) Picker->Cancel();
  } else if (List && List == FPopupCalculator) {
    if (auto* Calc = dynamic_cast<IPopupCalculatorKv*>(List)) Calc->Hide();
  } else if (List && List == FPickList) {
    PickIndex = FPickList->GetItemIndex();
    // An index outside the items leaves Value null, which AcceptPickList treats as nothing chosen.
    if (PickIndex >= 0 && PickIndex < FPickList->GetItems()->GetCount())
      Value = Bar->HasKeyList() ? Variant(Bar->GetKeyList()->GetStrings(PickIndex))
                                : Variant(FPickList->GetItems()->GetStrings(PickIndex));
    else
      PickIndex = -1;
    if (FPickList->GetSizeGripResized() && FPickList->GetItemHeight() > 0) {
      // Whole rows are stored: a client height of 130 with 16 pixel items gives 8. The test for a
      // positive item height prevents a division by zero.
      Bar->SetDropDownRows(Cardinal(FPickList->GetClientHeight() / FPickList->GetItemHeight()));
      Bar->SetDropDownWidth(FPickList->GetWidth());
    }
  }
  if (List) HidePopup(List);
  FListVisible = false;
  // The list is released after its key and text were read above, and before the accept step writes
  // to the grid.
  if (Box) {
    Box->SetAutoFitColWidths(false);
    Box->SetListSource(nullptr);
  }
  FLookupSource->SetDataSet(nullptr);
  Invalidate();
  TInplaceEditCoreControl* Core = GetEditCoreControl();
  if (Core->HandleAllocated()) ::ShowCaret(Core->GetHandle());

  // Text shown while moving through the list is replaced by the grid's edit text, and the typed
  // filter is taken off. The calendar and the calculator leave the text as it was.
  if (!Accept) {
    if (Box) {
      SetText(G->GetEditTextValue());
      if (IsListAutoFiltering()) ApplyListTextFilter(String());
    } else if (List && List == FPickList) {
      SetText(G->GetEditTextValue());
      FPickList->ClearFilter();
    }
    return;
  }
  if (Box)
    AcceptDataList(Value, Selected, SelectedItem);
  else if (List && List == FPopupMonthCalendar)
    AcceptCalendar();
  else if (List && List == FPopupCalculator)
    AcceptCalculator();
  else if (List && List == FPickList)
    AcceptPickList(Value, PickIndex);
}

// Writes the chosen key and text as one edit. Two scope guards cover the exits: locals are
// destroyed in reverse order, so a failed write is rolled back first and the list filter is
// dropped after that.
void TDBAxisGridInplaceEdit::AcceptDataList(const Variant& Value, bool Selected, const String& Item) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  IPopupDataGridBoxKv* Box = inplaceeditlistskv::BoxOf(FDataList);
  // The list's text filter is dropped however the accept ends.
  struct TDropFilter {
    TDBAxisGridInplaceEdit* Edit;
    ~TDropFilter() {
      if (Edit->IsListAutoFiltering()) Edit->ApplyListTextFilter(String());
    }
  } DropFilter{this};
  TAxisGridDataLinkKv* Link = G->GetDataLink();
  // A write the field refuses leaves nothing of the choice behind to be posted later: the
  // editor shows the field's text again, unmodified, with the edit values as they were.
  struct TRestoreOnFailure {
    TDBAxisGridInplaceEdit* Edit;
    TCustomDBAxisGridKv* Grid;
    TAxisBarKv* Bar;
    const String OldText;
    const Variant OldKey;
    const bool WasModified;
    bool Done = false;
    ~TRestoreOnFailure() {
      if (Done) return;
      TAxisGridDataLinkKv* L = Grid->GetDataLink();
      Edit->SetText(GetAxisBarEditText(Bar));
      // Resets the link just when this accept made it modified; edits that were pending before are
      // not thrown away.
      if (!WasModified && L->GetModified()) L->Reset();
      // The old edit values go in last, so they stand whatever the text change and the reset did
      // to them.
      Grid->SetEditTextValue(OldText);
      Grid->SetEditKeyValue(OldKey);
    }
  } Restore{this, G, Bar, G->GetEditTextValue(), G->GetEditKeyValue(), Link->GetModified()};
  // Asking whether the cell may change already marks the link modified.
  if (!Box || !inplaceeditlistskv::DataListKeysModifiable(Bar) || !G->CanEditModifyCell() || !Bar->CanModify(true)) {
    // No value has been written at this point, so the rollback is switched off. DropFilter still
    // runs.
    Restore.Done = true;
    return;
  }
  Link->Edit();
  if (Link->GetEditing()) {
    Link->Modified();
    G->SetEditKeyValue(Value);
    // When the key matched no row there is no text to take: the key is written and the edit text
    // stays.
    if (Selected) G->SetEditTextValue(Item);
  }
  if (Selected) SetText(Item);
  SelectAll();
  G->UpdateData();
  // Reached when UpdateData did not throw. An exception before this line leaves Done false and
  // triggers the rollback.
  Restore.Done = true;
}

void TDBAxisGridInplaceEdit::AcceptCalendar() {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  auto* Picker = dynamic_cast<IPopupDateTimePickerKv*>(FPopupMonthCalendar);
  // The picker is hidden by now but still holds its date, which is read further down.
  if (!Picker || !Bar->CanModify(true) || !G->CanEditModifyCell()) return;
  TField* Field = Bar->GetField();
  if (Field && Field->GetDataSet()) Field->GetDataSet()->Edit();
  TDateTime Chosen = Picker->GetDateTime();
  Bar->UpdateDataValues(DateTimeToStr(Chosen), Variant(Chosen), false);
  if (Field) {
    // Reads the text back from the field, so the editor shows the date as the field presents it
    // and not as DateTimeToStr wrote it.
    SetText(Field->GetText());
    G->SetEditTextValue(GetText());
  }
}

void TDBAxisGridInplaceEdit::AcceptCalculator() {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  auto* Calc = dynamic_cast<IPopupCalculatorKv*>(FPopupCalculator);
  if (!Calc || !Bar->CanModify(true) || !G->CanEditModifyCell()) return;
  Variant Value = Calc->GetValue();
  if (!IsCalculatorNumberKv(Value)) return;
  SetText(FloatToStr(Value.AsDouble()));
  G->SetEditTextValue(GetText());
  SelectAll();
  G->UpdateData();
}

// Without a key list the chosen text is itself the value. With one, text and key come from the
// same position: texts "Open", "Closed" with keys "1", "2" and index 1 give the text "Closed" and
// the key "2".
void TDBAxisGridInplaceEdit::AcceptPickList(const Variant& Value, Integer Index) {
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  TAxisBarKv* Bar = GetAxisBar();
  if (VarIsNull(Value) || VarIsEmpty(Value) || !G->CanEditModifyCell()) return;
  if (!Bar->HasKeyList()) {
    SetText(VarToStr(Value));
    G->SetEditTextValue(GetText());
  } else if (Index >= 0) {
    SetText(FPickList->GetItems()->GetStrings(Index));
    G->SetEditTextValue(GetText());
    G->SetEditKeyValue(Variant(Bar->GetKeyList()->GetStrings(Index)));
  }
  UpdateImageIndex();
  G->UpdateData();
}

// ---- Typing into an open list ------------------------------------------------------------------------

bool TDBAxisGridInplaceEdit::IsListAutoFiltering() {
  TAxisBarKv* Bar = GetAxisBar();
  return Bar && Bar->GetDropDownBox()->GetListSourceAutoFilter() && inplaceeditlistskv::ListSourceDataSet(Bar);
}

// Must be paired with EnableListSourceControls, because a data set counts nested disables and its
// controls stay frozen until the count is back at zero.
void TDBAxisGridInplaceEdit::DisableListSourceControls() {
  if (TDataSet* DS = inplaceeditlistskv::ListSourceDataSet(GetAxisBar())) DS->DisableControls();
}

void TDBAxisGridInplaceEdit::EnableListSourceControls() {
  if (TDataSet* DS = inplaceeditlistskv::ListSourceDataSet(GetAxisBar())) DS->EnableControls();
}

// Filters the list's data set by Text and updates the highlighting in the box. An empty Text
// removes the filter, which is how CloseUp and AcceptDataList undo it.
void TDBAxisGridInplaceEdit::ApplyListTextFilter(const String& Text) {
  TAxisBarKv* Bar = GetAxisBar();
  if (!Bar) return;
  TColumnDropDownBoxKv* Settings = Bar->GetDropDownBox();
  IPopupDataGridBoxKv* Box = inplaceeditlistskv::BoxOf(FDataList);
  bool AllColumns = Settings->GetListSourceAutoFilterAllColumns();
  String FieldNames;
  TGridAxisBarsKv* Columns = AllColumns ? Settings->GetColumns() : nullptr;
  // Searching all columns joins their field names: CODE and NAME become "CODE;NAME". If no columns
  // are defined, the search falls back to the box's current list field.
  if (Columns && Columns->GetCount() > 0) {
    for (Integer I = 0; I < Columns->GetCount(); ++I) {
      if (I > 0) FieldNames += L";";
      FieldNames += Columns->GetAxisBar(I)->GetFieldName();
    }
  } else if (Box) {
    TFieldsArrKv Fields = Box->GetListFields();
    Integer I = Box->GetListFieldIndex();
    if (I >= 0 && I < Integer(Fields.size())) FieldNames = Fields[size_t(I)]->GetFieldName();
  }
  // Without a field to search nothing is filtered; an empty text takes the filter off anyway.
  if (!FieldNames.empty() || Text.empty())
    Bar->DropDownBoxApplyTextFilter(inplaceeditlistskv::ListSourceDataSet(Bar), FieldNames, foLike, Text);
  if (!Box) return;
  // Matches are highlighted for the "contains" filter; for other types the empty string clears the
  // highlight.
  bool Contains = Settings->GetListSourceAutoFilterType() == lsftContainsKv;
  Box->ResetHighlightSubstr(Contains ? Text : String(), AllColumns);
}

void TDBAxisGridInplaceEdit::ApplyPickListFilter() {
  TAxisBarKv* Bar = GetAxisBar();
  if (!FListVisible || !Bar || !FPickList || !IsPickListEditStyleKv(FEditStyle)) return;
  TColumnDropDownBoxKv* Settings = Bar->GetDropDownBox();
  if (!Settings->GetListSourceAutoFilter() || !Bar->HasPickList()) return;
  // Filters by the text before the selection start. With "London" in the editor and "don"
  // selected, the filter is "Lon", so a selected tail does not narrow the list. The clamp keeps
  // the length within the text.
  String Typed = GetText().substr(0, size_t(std::clamp<Integer>(GetSelStart(), 0, GetTextLen())));
  FPickList->ApplyFilter(Typed, Settings->GetListSourceAutoFilterType(), Bar->GetCaseInsensitiveTextSearch());
}

// Moves the open data list to Key and leaves the editor's text alone. TextFollowsActiveList works
// in the other direction.
void TDBAxisGridInplaceEdit::DataListTakeKey(const Variant& Key) {
  if (!FListVisible || !FDataList || FActiveList != FDataList) return;
  if (IPopupDataGridBoxKv* Box = inplaceeditlistskv::BoxOf(FDataList)) Box->SetKeyValue(Key);
}

void TDBAxisGridInplaceEdit::PickListSelect(Integer Index) {
  if (FListVisible && FPickList && FActiveList == FPickList) FPickList->SetItemIndex(Index);
}

// Copies the list's current row into the editor without setting the grid's edit value, so
// CloseUp(false) can still bring the old text back. With no current row, or with the calendar or
// the calculator open, the text stays.
void TDBAxisGridInplaceEdit::TextFollowsActiveList() {
  if (!FListVisible || !FActiveList) return;
  if (FActiveList == FDataList) {
    IPopupDataGridBoxKv* Box = inplaceeditlistskv::BoxOf(FDataList);
    if (Box && Box->LocateKey()) SetText(Box->GetSelectedItem());
  } else if (FActiveList == FPickList) {
    Integer I = FPickList->GetItemIndex();
    if (I < 0 || I >= FPickList->GetItems()->GetCount()) return;
    SetText(FPickList->GetItems()->GetStrings(I));
  } else {
    return;
  }
  SelectAll();
}

// Passes a key message to the window that does the list's work: the inner grid where there is one,
// else the list itself. False means there was no list to take it.
bool TDBAxisGridInplaceEdit::SendKeyToActiveList(TMessage& Message) {
  if (!FActiveList) return false;
  TWinControl* Target = FActiveList;
  if (FActiveList == FPickList)
    Target = FPickList->GetListGrid();
  else if (IPopupDataGridBoxKv* Box = FActiveList == FDataList ? inplaceeditlistskv::BoxOf(FDataList) : nullptr)
    if (Box->GetInnerGrid()) Target = Box->GetInnerGrid();
  // The list need not be dropped down for this call, so its window may not exist yet.
  Target->HandleNeeded();
  Message.Result = SendMessageW(Target->GetHandle(), Message.Msg, Message.WParam, Message.LParam);
  return true;
}

bool TDBAxisGridInplaceEdit::ListMouseWheel(TShiftState, Integer WheelDelta, const TPoint& MousePos) {
  if (!FListVisible || !FActiveList) return false;
  TWinControl* Target = FActiveList;
  if (FActiveList == FPickList) Target = FPickList->GetListGrid();
  if (!Target->HandleAllocated()) return false;
  // The wheel delta is signed and travels in the high word: -120 is sent as 0xFF88. The low word
  // is 0, so no key or button state is passed on.
  SendMessageW(Target->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(WheelDelta))),
               MAKELPARAM(WORD(short(MousePos.X)), WORD(short(MousePos.Y))));
  return true;
}

// ---- The lists' events ---------------------------------------------------------------------------------

void TDBAxisGridInplaceEdit::PickListMouseUp(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
  if (Button != mbLeft || !FPickList) return;
  // Releasing the button inside the list's client area accepts the row; dragging out and releasing
  // there closes without a choice.
  CloseUp(FPickList->GetListGrid()->GetClientRect().Contains(TPoint(X, Y)));
}

void TDBAxisGridInplaceEdit::MRUListMouseUp(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
  auto* List = dynamic_cast<TMRUListboxKv*>(FMRUListControl);
  if (Button != mbLeft || !List) return;
  CloseMRUList(List->GetListGrid()->GetClientRect().Contains(TPoint(X, Y)));
}

// Attached to the box in UpdateActiveList and detached there when the editor moves to another box.
void TDBAxisGridInplaceEdit::DataListMouseCloseUp(TObject*, bool Accept) { CloseUp(Accept); }

void TDBAxisGridInplaceEdit::DataListColumnMoved(TObject*, Integer, Integer) { FListColumnMothed = true; }

void TDBAxisGridInplaceEdit::PopupCloseUp(TObject*, bool Accept) { CloseUp(Accept); }

void TDBAxisGridInplaceEdit::PickerCloseUp(TWinControl*, bool Accept) { CloseUp(Accept); }

// ---- MRU popup -----------------------------------------------------------------------------------------

TWinControl* TDBAxisGridInplaceEdit::CreateMRUListControl() {
  auto* List = TComponent::Create<TMRUListboxKv>(this);
  inplaceeditlistskv::TInternalResizing Sizing(List);
  List->SetVisible(false);
  List->SetCtl3D(false);
  List->SetParentCtl3D(false);
  // The popup sorts its items, so their order can differ from that of the MRU list they come from.
  List->SetSorted(true);
  List->SetOnMouseUp({this, &TDBAxisGridInplaceEdit::MRUListMouseUp});
  return List;
}

bool TDBAxisGridInplaceEdit::IsMRUListDroppedDown() { return FMRUList && FMRUList->GetDroppedDown() && FMRUListControl; }

// Accepts items that begin with the editor's text. With "ber", "Berlin" is cut to "Ber" and
// matches unless case counts; text longer than the item cannot match, and empty text matches
// everything. The filter handler runs last and can overrule the result.
void TDBAxisGridInplaceEdit::MRUListAccepts(const String& Item, bool& Accept) {
  String Text = GetText();
  String Prefix = Item.substr(0, std::min(Item.size(), Text.size()));
  bool CaseSensitive = FMRUList && FMRUList->GetCaseSensitive();
  Accept = (CaseSensitive ? TextCompareWithCaseKv(Prefix, Text) : TextCompareNoCaseKv(Prefix, Text)) == 0;
  if (FMRUList && FMRUList->GetOnFilterItem()) FMRUList->GetOnFilterItem()(GetAxisBar(), Accept);
}

// Refills the popup for the current text and opens it, or adjusts it if it is already open. When
// no item is left it closes the popup.
void TDBAxisGridInplaceEdit::UpdateMRUList() {
  auto* List = dynamic_cast<TMRUListboxKv*>(GetMRUListControl());
  if (!List || !FMRUList) return;
  // Remembered before the sizing below and put back for an open popup, so that refiltering does
  // not lose the user's resize.
  bool UserResized = List->GetSizeGripResized();
  inplaceeditlistskv::TInternalResizing Sizing(List);
  bool WasDroppedDown = FMRUList->GetDroppedDown();
  // Prepared once per opening; while the popup is open, typing filters the same prepared items
  // again.
  if (!WasDroppedDown) FMRUList->PrepareActiveItems();
  TStrings* Items = List->GetItems();
  TStrings* Source = FMRUList->GetActiveItems();
  Items->BeginUpdate();
  try {
    Items->Clear();
    for (Integer I = 0; I < Source->GetCount(); ++I) {
      bool Accept = false;
      MRUListAccepts(Source->GetStrings(I), Accept);
      if (Accept) Items->Add(Source->GetStrings(I));
    }
  } catch (...) {
    Items->EndUpdate();
    throw;
  }
  Items->EndUpdate();
  Integer Count = Items->GetCount();
  if (Count == 0) {
    CloseMRUList(false);
    return;
  }
  List->SetItemHeight(List->GetTextHeight());
  Integer Rows = std::min(Count, FMRUList->GetRows());
  List->SetRowCount(Rows);
  TRect Area = GetEditRect();
  TPoint TopLeft = ClientToScreen(TPoint(Area.Left, Area.Top));
  TPoint BottomRight = ClientToScreen(TPoint(Area.Right, Area.Bottom));
  // In a mirrored window the left corner can land to the right of the other one on screen; min and
  // max keep the width from going negative.
  TRect Host(std::min(TopLeft.X, BottomRight.X), TopLeft.Y, std::max(TopLeft.X, BottomRight.X), BottomRight.Y);
  TPoint Pos;
  if (WasDroppedDown) {
    AdjustPopupBounds(Host, List, 0, Pos);
    List->SetBounds(Pos.X, Pos.Y, List->GetWidth(), List->GetHeight());
    List->Show();
    List->SetSizeGripResized(UserResized);
    return;
  }
  List->SetColor(GetColor());
  List->SetFont(GetFont());
  List->SetRowCount(Rows);
  // Nothing is preselected, so accepting without picking a row leaves the text unchanged.
  List->SetItemIndex(-1);
  // The stored width applies when it exceeds the edit area: 260 stored against 200 gives 260,
  // while 150 gives 200.
  Integer Width = FMRUList->GetWidth() > Host.Width() ? FMRUList->GetWidth() : Host.Width();
  List->SetWidth(Width);
  AdjustPopupBounds(Host, List, 0, Pos);
  List->SetBounds(Pos.X, Pos.Y, List->GetWidth(), List->GetHeight());
  List->Show();
  FMRUList->SetDroppedDown(true);
  List->SetSizeGripResized(false);
}

// Hides the popup, stores a size the user gave it and, with Accept, writes the chosen item. A
// read-only editor, a link that refuses to edit or a missing selection leaves the text as it is.
void TDBAxisGridInplaceEdit::CloseMRUList(bool Accept) {
  auto* List = dynamic_cast<TMRUListboxKv*>(FMRUListControl);
  if (!FMRUList || !FMRUList->GetDroppedDown()) return;
  // Cleared before the cancel message and the focus change, so a nested call returns at the test
  // above.
  FMRUList->SetDroppedDown(false);
  if (!List) return;
  if (HWND Captured = GetCapture()) SendMessageW(Captured, WM_CANCELMODE, 0, 0);
  // Must be asked before the popup is hidden, since hiding can move the focus away.
  bool HadFocus = inplaceeditlistskv::HasFocusIn(List);
  List->SetVisible(false);
  if (List->GetSizeGripResized()) {
    FMRUList->SetRows(List->GetResizedRowCount());
    FMRUList->SetWidth(List->GetResizedWidth());
  }
  if (HadFocus && CanFocus()) SetFocus();
  TCustomDBAxisGridKv* G = GetInplaceEditGrid();
  if (!Accept || GetReadOnly() || !G) return;
  TAxisGridDataLinkKv* Link = G->GetDataLink();
  if (!Link->Edit()) return;
  Integer I = List->GetItemIndex();
  if (I < 0 || I >= List->GetItems()->GetCount()) return;
  SetText(List->GetItems()->GetStrings(I));
  G->SetEditTextValue(GetText());
  // Chosen text is the user's: the grid posts it when the cell is left.
  Link->Modified();
  if (Focused()) SelectAll();
}

bool TDBAxisGridInplaceEdit::SendKeyToMRUList(TMessage& Message) {
  auto* List = dynamic_cast<TMRUListboxKv*>(FMRUListControl);
  if (!List) return false;
  // Perform hands the message straight to the list grid's own handling, and the result goes back
  // to the sender.
  Message.Result = List->GetListGrid()->Perform(Message.Msg, Message.WParam, Message.LParam);
  return true;
}
