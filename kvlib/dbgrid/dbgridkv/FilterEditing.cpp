// The filter row: the filter editor over a filter cell, its keys and list, storing its text into
// the column filters, applying and clearing them, and the in-title filter lists.

#include "kvlib/dbgrid/dbgridkv/FilterEditing.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/DataSetFeatures.h"
#include "kvlib/dbgrid/dbgridkv/FilterEdit.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/grids/gridskv/ListBoxes.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"

// ---- The click guard of a closing list ------------------------------------------------------------

void PostInTitleFilterListClosed(HWND Wnd, const void* Column) {
  if (Wnd) ::PostMessageW(Wnd, WM_USER, WPARAM(Wnd), reinterpret_cast<LPARAM>(Column));
}

bool InTitleFilterListJustClosed(HWND Wnd, const void* Column) {
  MSG M{};
  return Wnd && ::PeekMessageW(&M, Wnd, WM_USER, WM_USER, PM_NOREMOVE | PM_NOYIELD) && M.wParam == WPARAM(Wnd) &&
         M.lParam == reinterpret_cast<LPARAM>(Column);
}

namespace filtereditingkv {

// The call of an in-title list, with the shared form's own size to give back when it ends.
class TInTitleFilterListSysParamsKv : public TEditControlDropDownFormSysParams {
 public:
  Integer OldWidth = -1;
  Integer OldHeight = -1;
};

// The column filter as it stood before a failed change.
void RestoreColumnFilterText(TSTColumnFilterKv* Filter, const String& Text, const TSTFilterExpressionKv& Expression) {
  try {
    Filter->InternalSetExpressionStr(Text);
  } catch (const Exception&) {
    Filter->SetExpression(Expression);
  }
}

TInplaceFilterEditKv* FilterCombo(TCustomDBEditKv* Edit) { return dynamic_cast<TInplaceFilterEditKv*>(Edit); }

// The editor is placed and shown by its window's own style: a hosted editor counts as visible
// only on screen, and the grid's form may not be shown yet.
bool Shown(TCustomDBEditKv* Edit) {
  return Edit && Edit->HandleAllocated() && (::GetWindowLongW(Edit->GetHandle(), GWL_STYLE) & WS_VISIBLE);
}

// The popup list's current row and its item (Shown: only while the list shows; a closing list
// is already hidden).
TCustomListboxItemKv* CurrentListItem(TInplaceFilterEditKv* Edit, Integer& Index, bool Shown = true) {
  Index = -1;
  if (!Edit || (Shown && !Edit->GetListVisible())) return nullptr;
  TPopupListboxFormKv* List = Edit->GetPopupListbox();
  Index = List->GetItemIndex();
  TStrings* Items = List->GetItems();
  if (Index < 0 || !Items || Index >= Items->GetCount()) return nullptr;
  return dynamic_cast<TCustomListboxItemKv*>(Items->GetObjects(Index));
}

// Runs at the end of a scope, on failure too.
template <class F>
struct TFinally {
  F Func;
  ~TFinally() { Func(); }
};
template <class F>
TFinally(F) -> TFinally<F>;

}  // namespace filtereditingkv

using namespace filtereditingkv;

// ---- Entering and leaving ----------------------------------------------------------------------------

bool TCustomDBGridKv::IsFilterRow(Integer Row) { return Row + 1 == GetTopDataOffset(); }

Integer TCustomDBGridKv::GetFilterCol() {
  // A column moved by a drag, a restore or the program takes its editor along.
  if (FFilterEditMode && FFilterEditColumn)
    FFilterCol = FFilterEditColumn->GetCollection() == GetColumns() ? FFilterEditColumn->GetIndex() : -1;
  return FFilterCol;
}

void TCustomDBGridKv::ColumnFilterTextSet(TColumnKv* Column) {
  TCustomDBEditKv* Edit = FFilterEdit;
  if (!Edit) return;
  if (FFilterEditMode && Column && Column == FFilterEditColumn) {
    TSTColumnFilterKv* Filter = Column->GetSTFilter();
    if (Edit->GetText() != Filter->GetExpressionStr()) {
      if (TInplaceFilterEditKv* Combo = FilterCombo(Edit); Combo && !Filter->CurrentKeyField().empty())
        Combo->SetValue(Filter->GetKeyValues());
      Edit->SetText(Filter->GetExpressionStr());
    }
  }
  if (Edit->GetVisible()) UpdateFilterEditor();
}

void TCustomDBGridKv::FilterEditColumnFreed(TColumnKv* Column) {
  if (!Column) return;
  if (FInTitleFilterListboxColumn == Column) FInTitleFilterListboxColumn = nullptr;
  if (Column == FFilterEditColumn) {
    // What it holds goes unstored: a text typed but never confirmed could be refused, and nothing
    // may be raised while a column leaves.
    FFilterEditColumn = nullptr;
    FFilterCol = -1;
    if (!GetDestroying() && FFilterEditMode) StopFilterEditing();
  }
  if (TInplaceFilterEditKv* Combo = FilterCombo(FFilterEdit); Combo && Combo->GetColumn() == Column) Combo->SetColumn(nullptr);
}

String TCustomDBGridKv::GetColumnFilterText(Integer Index) {
  if (Index < 0 || Index >= GetColumns()->GetCount()) return String();
  return GetColumns()->GetColumn(Index)->GetSTFilter()->GetExpressionStr();
}

void TCustomDBGridKv::SetFilterEditMode(bool Value) {
  if (FFilterEditMode == Value) return;
  if (Value)
    StartFilterEdit(GetSelectedIndex());
  else
    StopFilterEdit();
}

void TCustomDBGridKv::StartFilterEdit(Integer Index) {
  if (!FSTFilter->GetVisible() || !IsFilterEditColumn(Index) || FSTFilter->GetLocation() != stflUnderTitleFilterKv)
    return;
  LockPaint();
  TFinally UnlockAll{[this] { UnlockPaint(); }};
  if (GetDataLink()->GetActive() && GetDataLink()->GetDataSet()) GetDataLink()->GetDataSet()->CheckBrowseMode();
  if (!FFilterEdit) {
    TCustomDBEditKv* Edit = CreateFilterEdit();
    FFilterEdit = Edit;
    Edit->SetInplaceEditHolder(this);
    Edit->SetVisible(false);
    Edit->SetParent(this);
    Edit->SetBorderStyle(bsNone);
    Edit->GetFont()->Assign(FSTFilter->GetFont());
    Edit->SetColor(FSTFilter->GetColor());
    Edit->SetOnKeyPress({this, &TCustomDBGridKv::FilterEditKeyPress});
    Edit->SetOnExit({this, &TCustomDBGridKv::FilterEditExit});
    Edit->SetFlat(GetFlat());
    if (TInplaceFilterEditKv* Combo = FilterCombo(Edit)) Combo->GetPopupListbox()->SetUseItemObjects(true);
    Edit->SetTabStop(false);
  }
  FFilterEdit->GetEditButton()->SetStyle(FSTFilter->GetFilterButtonDrawBackTime() != edbtAlwaysKv ? ebsAltDropDownKv
                                                                                                   : ebsDropDownKv);
  if (GetFilterCol() != Index && Shown(FFilterEdit)) HideFilterEdit();
  FFilterCol = Index;
  FFilterEditColumn = GetColumns()->GetColumn(Index);
  FFilterEditMode = true;
  HideEditor();
  {
    BeginUpdate();
    LockPaint();
    TFinally Close{[this] {
      UnlockPaint();
      EndUpdate();
    }};
    TColumnKv* Column = GetColumns()->GetColumn(Index);
    if (Column->GetSTFilter()->GetVisible()) {
      const Integer GridCol = DataColToGridCol(Index);
      if (FOptions.Contains(dgRowSelect)) {
        if (GridCol > GetLastFullVisibleCol())
          ScrollToCell(TGridCoord{GridCol, GetRow()}, true, false);
        else if (GridCol >= GetFixedColCount() && GridCol < GetLeftCol())
          SetLeftCol(GridCol);
      } else {
        MoveToDataColumn(Index, 0, false);
      }
      FFilterCol = Index;
      InvalidateCell(DataColToGridCol(Index), GetTopDataOffset() - 1);
    }
    InvalidateRow(GetTopDataOffset() - 1);
    InvalidateRow(GetRow());
  }
  UpdateFilterEdit(true);
}

void TCustomDBGridKv::StopFilterEdit(bool KeepRefusedText) {
  if (FSTFilter->GetUpdateCount() > 0) return;
  // The editor's text is stored before anything changes: a text its column refuses leaves filter
  // editing on, the editor open with what was typed, and the error raised, as Enter does.
  if (!KeepRefusedText && Shown(FFilterEdit)) StoreCurrentFilterEditText();
  // Its column's place taken while the mode still follows it: the hiding repaints that cell.
  GetFilterCol();
  if (FFilterEditMode) {
    FFilterEditMode = false;
    InvalidateRow(GetTopDataOffset() - 1);
    InvalidateRow(GetRow());
  }
  HideFilterEdit(true);
  if (FOptions.Contains(dgAlwaysShowEditor) && !FFilterEditMode && !GetDestroying() && !GetSearchPanelInplaceMode())
    ShowEditor();
}

void TCustomDBGridKv::StopFilterEditing() { StopFilterEdit(); }

void TCustomDBGridKv::HideFilterEdit(bool KeepRefusedText) {
  TInplaceFilterEditKv* Combo = FilterCombo(FFilterEdit);
  TCustomDBEditKv* Edit = FFilterEdit;
  // Stored before anything changes, so that a refusal changes nothing.
  if (Shown(Edit) && GetFilterCol() != -1) {
    if (!KeepRefusedText) {
      StoreCurrentFilterEditText();
    } else {
      try {
        StoreCurrentFilterEditText();
      } catch (const Exception&) {
        // The refused text stays in the hidden editor, unstored.
      }
    }
  }
  if (Combo) Combo->SetColumn(nullptr);
  if (!Shown(Edit)) return;
  if (GetVisible() && CanFocus() && Edit->HandleAllocated() && ::GetFocus() == Edit->GetHandle()) SetFocus();
  Edit->SetVisible(false);
  if (FFilterCol != -1) InvalidateCell(DataColToGridCol(FFilterCol), GetTopDataOffset() - 1);
}

void TCustomDBGridKv::UpdateFilterEditor() {
  // The new rows' notices and layout passes each ask for the editor's place, a look at the focus
  // (a trip to the window system) every time: the end of the apply places it once.
  if (FFilterApplying > 0) return;
  UpdateFilterEdit(false);
}

namespace {

// The editor is visible with exactly the bounds R in its parent.
bool FilterEditShownAt(TCustomDBEditKv* Edit, const TRect& R) {
  if (!Edit->HandleAllocated() || !IsWindowVisible(Edit->GetHandle())) return false;
  RECT W;
  if (!GetWindowRect(Edit->GetHandle(), &W)) return false;
  MapWindowPoints(nullptr, ::GetParent(Edit->GetHandle()), reinterpret_cast<POINT*>(&W), 2);
  return W.left == R.Left && W.top == R.Top && W.right == R.Right && W.bottom == R.Bottom;
}

}  // namespace

void TCustomDBGridKv::UpdateFilterEdit(bool Init) {
  if (FSTFilter->GetUpdateCount() > 0) return;
  if (!FSTFilter->GetVisible() || FSTFilter->GetLocation() != stflUnderTitleFilterKv || !IsFilterEditColumn(GetFilterCol()) ||
      !FFilterEditMode) {
    // A layout pass raises nothing: a refused text stays in the hidden editor.
    if (FFilterEditMode) StopFilterEdit(true);
    return;
  }
  TColumnKv* Column = GetColumns()->GetColumn(FFilterCol);
  const Integer FilterRow = GetTopDataOffset() - 1;
  TRect R;
  if (FGridRowPanel->GetActive()) {
    const TColumnKvInRowPanelPlacement& P = Column->GetRowPlacement();
    const TRect Cell = CellRect(FIndicatorOffset, FilterRow, false);
    R = TRect(P.Left, P.Top, P.Left + P.Width, P.Top + P.Height);
    OffsetRect(R, Cell.Left - Integer(GetLeftPos()), Cell.Top);
  } else {
    R = CellRect(DataColToGridCol(FFilterCol), FilterRow, false);
    if (GetVisibleColumns()->Count() > 0 && GetVisibleColumns()->GetColumn(0) == Column) {
      TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
      if (FDataGrouping->IsGroupingWorksWithLevel() && DataSet && !DataSet->IsEmpty()) R.Left -= FExtraFirstColumnWidth;
      if (FRowDetailPanel->GetActive()) R.Left -= RowDetailSignWidth();
    }
  }
  R.Left += 1;
  TCustomDBEditKv* Edit = FFilterEdit;
  if (!Edit) return;
  if (Column->GetSTFilter()->GetInFilterListBox()) {
    Edit->UpdateLoc(R);
    return;
  }
  // Loaded also when it cannot show yet, so that it never shows another column's text later.
  if (Init) InitFilterEditForColumn(FFilterCol);
  if (!CanShowFilterEditor()) {
    HideFilterEdit(true);
    return;
  }
  // Each look at the focus is a trip to the window system: one serves every test.
  const HWND Focus = HandleAllocated() && FFilterEditMode && !FSearchPanelMode ? ::GetFocus() : nullptr;
  const bool EditFocused = Focus && Edit->HandleAllocated() && Focus == Edit->GetHandle();
  bool FocusGiven = false;
  if (Focus && !EditFocused && (Focus == GetHandle() || IsChild(GetHandle(), Focus)) && Edit->CanFocus()) {
    Edit->SetFocus();
    FocusGiven = true;
  }
  if (Init)
    if (TInplaceFilterEditKv* Combo = FilterCombo(Edit); Combo && HandleAllocated()) Combo->SelectAll();
  if (!HandleAllocated()) return;
  // A refilter's notices and layout passes ask for the place the editor already has, several
  // times over; a move is a dozen trips to the window system and repaints the editor.
  if (FilterEditShownAt(Edit, R)) {
    Edit->Perform(CM_CANCELMODE, 0, LPARAM(static_cast<TWinControl*>(this)));
    if (!FocusGiven && Focus == GetHandle()) ::SetFocus(Edit->GetHandle());
    if (Init) Edit->Perform(EM_SCROLLCARET, 0, 0);
    return;
  }
  Edit->Move(R);
  Edit->Perform(EM_SCROLLCARET, 0, 0);
}

// ---- The editor's contents ------------------------------------------------------------------------------

void TCustomDBGridKv::InitFilterEditForColumn(Integer Index) {
  TInplaceFilterEditKv* Edit = FilterCombo(FFilterEdit);
  if (!Edit || Edit->GetItems()->GetUpdateCount() > 0) return;
  if (Index < 0 || Index >= GetColumns()->GetCount()) return;
  TColumnKv* Column = GetColumns()->GetColumn(Index);
  Edit->SetColumn(Column);
  Edit->GetItems()->Clear();
  Edit->SetOnCloseUp({this, &TCustomDBGridKv::FilterEditCloseUp});
  Edit->SetOnClosingUp({this, &TCustomDBGridKv::FilterEditClosingUp});
  Edit->SetOnGetItemsList({this, &TCustomDBGridKv::FilterEditGetItemsList});
  Edit->SetText(String());
  Edit->SetValue(EmptyParam);
  Edit->GetEditButton()->SetOnClick(nullptr);
  Edit->GetEditButton()->SetVisible(true);
  Edit->GetDropDownBox()->SetSizable(true);
  TSTColumnFilterKv* Filter = Column->GetSTFilter();
  if (!Filter->CurrentKeyField().empty()) Edit->SetValue(Filter->GetKeyValues());
  Edit->SetText(Filter->GetExpressionStr());
  Edit->GetDropDownBox()->SetWidth(Filter->GetDropDownListWidth() > 0 ? Filter->GetDropDownListWidth() : 100);
  Edit->GetDropDownBox()->SetRows(Filter->GetDropDownListRows() > 0 ? Filter->GetDropDownListRows() : 17);
}

void TCustomDBGridKv::StoreFilterEditText(Integer Index) {
  TCustomDBEditKv* Edit = FFilterEdit;
  if (!Edit || Index < 0 || Index >= GetColumns()->GetCount()) return;
  TColumnKv* Column = GetColumns()->GetColumn(Index);
  if (Column->GetFieldName().empty()) return;
  Column->GetSTFilter()->SetExpressionStr(Edit->GetText());
}

void TCustomDBGridKv::StoreCurrentFilterEditText() {
  TColumnKv* Column = FFilterEditColumn;
  if (!FFilterEdit || !Column || Column->GetCollection() != GetColumns()) return;
  if (FFilterEdit->GetText() != Column->GetSTFilter()->GetExpressionStr()) StoreFilterEditText(Column->GetIndex());
}

// ---- The editor's list ------------------------------------------------------------------------------------

void TCustomDBGridKv::FillSTFilterListValues(TSTColumnFilterKv* STFilter, TStrings* Items) {
  TColumnKv* Column = STFilter ? STFilter->GetColumn() : nullptr;
  bool Processed = false;
  if (FOnFillSTFilterListValues) FOnFillSTFilterListValues(this, Column, Items, Processed);
  if (Column && Column->GetOnFillSTFilterListValues()) Column->GetOnFillSTFilterListValues()(this, Column, Items, Processed);
  if (FCenter && FCenter->GetOnFillSTFilterListValues())
    FCenter->GetOnFillSTFilterListValues()(this, Column, Items, Processed);
  if (!Processed) DefaultFillSTFilterListValues(Column, Items);
}

void TCustomDBGridKv::DefaultFillSTFilterListValues(TColumnKv* Column, TStrings* Items) {
  if (FSTFilter->GetLocation() == stflUnderTitleFilterKv) DefaultFillSTFilterListCommandValues(Column, Items);
  DefaultFillSTFilterListDataValues(Column, Items);
}

void TCustomDBGridKv::DefaultFillSTFilterListCommandValues(TColumnKv* Column, TStrings* Items) {
  if (FCenter) FCenter->DefaultFillSTFilterListCommandValues(this, Column, Items);
}

void TCustomDBGridKv::DefaultFillSTFilterListDataValues(TColumnKv* Column, TStrings* Items) {
  if (FCenter) FCenter->DefaultFillSTFilterListDataValues(this, Column, Items);
}

void TCustomDBGridKv::FilterEditGetItemsList(TObject*) {
  TInplaceFilterEditKv* Edit = FilterCombo(FFilterEdit);
  const Integer Index = GetFilterCol();
  if (!Edit || Index < 0 || Index >= GetColumns()->GetCount()) return;
  FillSTFilterListValues(GetColumns()->GetColumn(Index)->GetSTFilter(), Edit->GetItems());
  PrepareFilterListItems();
}

void TCustomDBGridKv::PrepareFilterListItems() {
  TInplaceFilterEditKv* Edit = FilterCombo(FFilterEdit);
  const Integer Index = GetFilterCol();
  if (!Edit || Index < 0 || Index >= GetColumns()->GetCount()) return;
  TSTColumnFilterKv* Filter = GetColumns()->GetColumn(Index)->GetSTFilter();
  TStrings* Items = Edit->GetItems();
  TPopupListboxFormKv* List = Edit->GetPopupListbox();
  // Command rows are never cut: the list grows to the widest of them.
  Integer Width = Edit->GetDropDownBox()->GetWidth();
  TCanvas* Canvas = List->GetCanvas();
  Canvas->GetFont()->Assign(List->GetFont());
  const Integer Extra = CheckBoxSizeKv().cx + MulDiv(GetSystemMetrics(SM_CXVSCROLL), GetCurrentPPI(), 96) +
                        (List->GetWidth() - List->GetClientWidth()) + 4;
  for (Integer I = 0; I < Items->GetCount(); ++I) {
    auto* Item = dynamic_cast<TCustomListboxItemKv*>(Items->GetObjects(I));
    if (Item && !Item->IsDataItem()) Width = std::max(Width, Canvas->TextWidth(Items->GetStrings(I)) + Extra);
  }
  Edit->GetDropDownBox()->SetWidth(Width);
  Filter->SetPopupListboxDownIndex(-1);
  Items->BeginUpdate();
  {
    TFinally End{[Items] { Items->EndUpdate(); }};
    for (Integer I = 0; I < Items->GetCount(); ++I)
      if (!Items->GetObjects(I)) Items->SetObjects(I, DBGridKvFilterDataItem());
  }
  std::vector<bool>& States = Filter->GetListValuesCheckingState();
  States.assign(size_t(Items->GetCount()), false);
  Filter->SetListItemsCheckStates(Items, States);
}

void TCustomDBGridKv::FilterEditClosingUp(TObject*, bool& Accept) {
  FFilterListAccepted = Accept;
  TInplaceFilterEditKv* Edit = FilterCombo(FFilterEdit);
  const Integer Index = GetFilterCol();
  if (!Edit || Index < 0 || Index >= GetColumns()->GetCount()) return;
  TColumnKv* Column = GetColumns()->GetColumn(Index);
  TSTColumnFilterKv* Filter = Column->GetSTFilter();
  Filter->SetPopupListboxDownIndex(-1);
  if (Shown(Edit) && Edit->GetColumn() == Column) {
    Filter->SetDropDownListWidth(Edit->GetDropDownBox()->GetWidth());
    Filter->SetDropDownListRows(Edit->GetDropDownBox()->GetRows());
  }
  if (Accept) {
    Integer Index;
    if (TCustomListboxItemKv* Item = CurrentListItem(Edit, Index, false))
      Item->Execute(Edit->GetPopupListbox()->GetListGrid(), Index, TPoint(-1, -1), TShiftState{});
    // The row's text never replaces what the editor holds.
    Accept = false;
  }
  Filter->SetEnterNotClearData(false);
}

void TCustomDBGridKv::FilterEditCloseUp(TObject*, bool) {
  // The closing turned Accept off so the combo keeps its text; the list was still accepted.
  const bool Accepted = FFilterListAccepted;
  FFilterListAccepted = false;
  if (Accepted && FCenter && FCenter->GetFilterEditCloseUpApplyFilter()) InternalApplyFilter();
}

void TCustomDBGridKv::FilterEditExit(TObject*) {}

// ---- The editor's keys ----------------------------------------------------------------------------------

void TCustomDBGridKv::FilterEditKeyPress(TObject*, Char& Key) {
  if (Key == 13) {
    Key = 0;
    InternalApplyFilter();
    return;
  }
  if (Key != L' ' || KeyboardStateToShiftState() * TShiftState{ssShift, ssCtrl, ssAlt} != TShiftState{ssCtrl}) return;
  TInplaceFilterEditKv* Edit = FilterCombo(FFilterEdit);
  Integer Index;
  TCustomListboxItemKv* Item = CurrentListItem(Edit, Index);
  if (!Item) return;
  TPopupListboxFormKv* List = Edit->GetPopupListbox();
  auto* PopupItem = dynamic_cast<TPopupListboxItemKv*>(Item);
  if (!PopupItem || !PopupItem->CloseOnExecute(List->GetListGrid(), Index)) {
    Item->Execute(List->GetListGrid(), Index, TPoint(-1, -1), KeyboardStateToShiftState());
    if (Edit->GetColumn()) Edit->GetColumn()->GetSTFilter()->SetEnterNotClearData(true);
  }
  List->SetItemIndex(Index);
  Key = 0;
}

void TCustomDBGridKv::MoveFilterEditColumn(Integer Step) {
  const Integer Count = GetColumns()->GetCount(), From = GetFilterCol();
  if (Count == 0 || From < 0) return;
  // The search wraps at either end, past columns that take no filter editing (hidden ones after
  // the last shown): Tab from the last filter column reaches the first.
  const Integer Delta = Step < 0 ? Count - 1 : 1;
  for (Integer Index = (From + Delta) % Count; Index != From; Index = (Index + Delta) % Count)
    if (IsFilterEditColumn(Index)) {
      StartFilterEdit(Index);
      return;
    }
}

void TCustomDBGridKv::MoveFilterEditColumnToEnd(bool Last) {
  const Integer Count = GetColumns()->GetCount();
  Integer Index = Last ? Count - 1 : 0;
  while (Index >= 0 && Index < Count && !IsFilterEditColumn(Index)) Index += Last ? -1 : 1;
  if (Index < 0 || Index >= Count || Index == GetFilterCol()) return;
  StartFilterEdit(Index);
}

void TCustomDBGridKv::EditorKeyDownHook(TObject* Sender, Word& Key, TShiftState Shift) {
  TCustomDBAxisGridKv::EditorKeyDownHook(Sender, Key, Shift);
  TCustomDBEditKv* Edit = FFilterEdit;
  if (Key == 0 || !Edit || Sender != Edit) return;
  if (UseRightToLeftAlignment()) {
    if (Key == VK_LEFT)
      Key = VK_RIGHT;
    else if (Key == VK_RIGHT)
      Key = VK_LEFT;
  }
  if (TInplaceFilterEditKv* Combo = FilterCombo(Edit); Combo && Combo->GetListVisible()) return;
  const TShiftState Keys = Shift * TShiftState{ssShift, ssCtrl, ssAlt};
  const bool Ctrl = Keys.Contains(ssCtrl);
  const String Text = Edit->GetText();
  const Integer Length = Integer(Text.length());
  const Integer SelStart = Edit->GetSelStart(), SelLength = Edit->GetSelLength();
  const bool AtStart = SelStart == 0 && (SelLength == 0 || SelLength == Length);
  const bool AtEnd = SelStart == Length && SelLength == 0;
  switch (Key) {
    case VK_TAB:
      if (!FOptions.Contains(dgTabs)) return;
      MoveFilterEditColumn(Keys.Contains(ssShift) ? -1 : 1);
      break;
    case VK_END:
      if (!Ctrl && !AtEnd) return;
      MoveFilterEditColumnToEnd(true);
      break;
    case VK_HOME:
      if (!Ctrl && !AtStart) return;
      MoveFilterEditColumnToEnd(false);
      break;
    case VK_LEFT:
      if (Ctrl)
        MoveFilterEditColumnToEnd(false);
      else if (AtStart)
        MoveFilterEditColumn(-1);
      else
        return;
      break;
    case VK_RIGHT:
      if (Ctrl)
        MoveFilterEditColumnToEnd(true);
      else if (AtEnd)
        MoveFilterEditColumn(1);
      else
        return;
      break;
    case VK_UP:
      if (!Keys.Empty()) return;
      break;
    case VK_DOWN: {
      if ((!Keys.Empty() && Keys != TShiftState{ssCtrl}) || !GetDataLink()->GetActive()) return;
      // A text the column refuses keeps the row and the record where they are.
      StoreCurrentFilterEditText();
      SetSelectedIndex(GetFilterCol());
      if (!Ctrl) GetDataLink()->GetDataSet()->MoveBy(-GetDataLink()->GetActiveRecord());
      StopFilterEdit();
      break;
    }
    case VK_F2:
      Edit->SetSelStart(Length);
      Edit->SetSelLength(0);
      break;
    default:
      return;
  }
  Key = 0;
}

void TCustomDBGridKv::EditorKeyPressHook(TObject* Sender, Char& Key) {
  TCustomDBAxisGridKv::EditorKeyPressHook(Sender, Key);
  if (Key == 9 && Sender && Sender == static_cast<TCustomDBEditKv*>(FFilterEdit)) Key = 0;
}

// ---- Applying and clearing --------------------------------------------------------------------------------

void TCustomDBGridKv::ApplyFilter() { InternalApplyFilter(); }

void TCustomDBGridKv::InternalApplyFilter(bool StoreTypedText) {
  // The text's repaint, the new rows' notices and the editor's return each ask for the whole
  // grid: it is invalidated once, at the end.
  LockPaint();
  TFinally Unlock{[this] { UnlockPaint(); }};
  if (StoreTypedText && Shown(FFilterEdit)) StoreCurrentFilterEditText();
  const Int64 LeftPos = GetLeftPos();
  ++FFilterApplying;
  TFinally After{[this, LeftPos, StoreTypedText] {
    SetLeftPos(LeftPos);
    --FFilterApplying;
    // An unstored text is not reloaded away.
    UpdateFilterEdit(StoreTypedText);
    if (FSumList->GetActive()) FSumList->RecalcAll();
    Invalidate();
  }};
  if (FOnApplyFilter)
    FOnApplyFilter(this);
  else
    DefaultApplyFilter();
}

void TCustomDBGridKv::DefaultApplyFilter() {
  {
    LockPaint();
    TFinally Unlock{[this] { UnlockPaint(); }};
    if (FCenter) FCenter->ApplyFilter(this);
  }
  UpdateScrollBars();
  Invalidate();
}

void TCustomDBGridKv::ClearFilter() {
  // What the editor holds goes too: a text that does not parse cannot stop the clearing.
  if (FFilterEdit) FFilterEdit->SetText(String());
  StopFilterEdit();
  for (Integer I = 0; I < GetColumns()->GetCount(); ++I) GetColumns()->GetColumn(I)->GetSTFilter()->Clear();
  Invalidate();
}

void TCustomDBGridKv::ApplyFilterViaDataSetFilterEvent() {
  // The record test applies the filters as they stand now, not as they are typed later.
  const bool Any = TakeGridFilterSnapshot(this);
  if (!Any)
    FSTFilter->SetDataSetFilterEventNeeded(false);
  else if (FSTFilter->GetDataSetFilterEventNeeded())
    RefilterSearchFilter();
  else
    FSTFilter->SetDataSetFilterEventNeeded(true);
}

// ---- In-title filter lists ----------------------------------------------------------------------------------

void TCustomDBGridKv::DropDownInTitleFilterList(TColumnKv* Column) {
  if (!Column || Column->GetGrid() != this) return;
  const Integer GridCol = DataColToGridCol(Column->GetIndex());
  TRect R;
  if (FGridRowPanel->GetActive()) {
    const TColumnKvInRowPanelPlacement& P = Column->GetRowPlacement();
    const TRect Cell = CellRect(FIndicatorOffset, 0, false);
    R = TRect(P.Left, P.Top, P.Left + P.Width, P.Top + P.Height);
    if (FOptions.Contains(dgColLines)) R.Right += GetGridLineWidth();
    if (FOptions.Contains(dgRowLines)) R.Bottom += GetGridLineWidth();
    OffsetRect(R, Cell.Left - Integer(GetLeftPos()), Cell.Top);
    R.Left = std::max(R.Left, Cell.Left);
  } else {
    R = CellRect(GridCol, 0);
    R.Bottom = std::max(R.Bottom, CellRect(GridCol, std::max(GetTitleRowCount() - 1, 0)).Bottom);
  }
  ShowInTitleFilterList(Column, R);
  InvalidateCell(GridCol, 0);
}

void TCustomDBGridKv::ShowInTitleFilterList(TColumnKv* Column, const TRect& ARect) {
  if (!Column || !HandleAllocated()) return;
  // The click that just closed this list must not open it again.
  if (InTitleFilterListJustClosed(GetHandle(), Column)) return;
  const TPoint TopLeft = ClientToScreen(TPoint(ARect.Left, ARect.Top));
  const TPoint BottomRight = ClientToScreen(TPoint(ARect.Right, ARect.Bottom));
  TCustomDropDownFormKv* Form = DBGridFilterDropDownFormProc ? DBGridFilterDropDownFormProc() : nullptr;
  if (!Form) return;
  Form->SetBiDiMode(GetBiDiMode());
  TSTColumnFilterKv* Filter = Column->GetSTFilter();
  if (auto* FilterForm = dynamic_cast<IDBGridFilterDropDownFormKv*>(Form)) {
    FilterForm->SetFilterColumn(Column);
    TStrings* Base = FilterForm->GetBaseList();
    Base->Clear();
    FillSTFilterListValues(Filter, Base);
    FilterForm->InitDataForBaseList();
    Filter->SetListItemsCheckStates(Base, FilterForm->GetListValuesCheckingState());
  }
  auto DynParams = std::make_unique<TDynVarsKv>(this);
  DynParams->CreateDynVar(L"Column", static_cast<TObject*>(Column));
  auto SysParams = std::make_unique<TInTitleFilterListSysParamsKv>();
  SysParams->SetEditControl(this);
  SysParams->SetEditButton(nullptr);
  SysParams->SetEditButtonObj(Column);
  SysParams->SetFreeFormOnClose(false);
  Form->SetReadOnly(false);
  auto* DropDown = dynamic_cast<IDropDownFormKv*>(Form);
  if (!DropDown) return;
  if (TDropDownFormCallParamsKv* Params = Filter->GetDropDownFormParams(); Params && Params->GetSaveFormSize()) {
    // The shared form gets its own size back when this call ends.
    SysParams->OldWidth = Form->GetWidth();
    SysParams->OldHeight = Form->GetHeight();
    if (Params->GetFormWidth() > 0) Form->SetWidth(Params->GetFormWidth());
    if (Params->GetFormHeight() > 0) Form->SetHeight(Params->GetFormHeight());
  }
  FInTitleFilterListboxColumn = Column;
  FInTitleFilterListboxVisible = true;
  FInTitleFilterForm = Form;
  TDynVarsKv* Dyn = DynParams.release();
  TEditControlDropDownFormSysParams* Sys = SysParams.release();
  try {
    DropDown->ExecuteNomodal(TRect(TopLeft.X, TopLeft.Y, BottomRight.X, BottomRight.Y), nullptr,
                             {this, &TCustomDBGridKv::InTitleFilterListClosed}, Sys, Dyn,
                             UseRightToLeftAlignment() ? daRight : daLeft);
  } catch (...) {
    // A form that never opened never calls back.
    if (Form->HasCallback() || Form->GetVisible()) throw;
    FInTitleFilterListboxVisible = false;
    FInTitleFilterForm = nullptr;
    delete Dyn;
    delete Sys;
    throw;
  }
}

void TCustomDBGridKv::InTitleFilterListClosed(TCustomForm* Form, bool Accept, TDynVarsKv* DynParams,
                                              TDropDownFormSysParams* SysParams) {
  auto* Sys = dynamic_cast<TEditControlDropDownFormSysParams*>(SysParams);
  TObject* Button = Sys ? Sys->GetEditButtonObj() : nullptr;
  Integer OldWidth = -1, OldHeight = -1;
  if (auto* InTitle = dynamic_cast<TInTitleFilterListSysParamsKv*>(SysParams)) {
    OldWidth = InTitle->OldWidth;
    OldHeight = InTitle->OldHeight;
  }
  if (Button && HandleAllocated()) PostInTitleFilterListClosed(GetHandle(), Button);
  delete DynParams;
  delete SysParams;
  FInTitleFilterListboxVisible = false;
  FInTitleFilterForm = nullptr;
  // The column may have gone while its list was open: only a column the grid still has is written.
  TColumnKv* Column = nullptr;
  for (Integer I = 0; I < GetColumns()->GetCount() && !Column; ++I)
    if (GetColumns()->GetColumn(I) == Button) Column = GetColumns()->GetColumn(I);
  // The size the user left is kept by the column; the shared form returns to its own.
  if (Column && Form && (OldWidth > 0 || OldHeight > 0))
    if (TDropDownFormCallParamsKv* Params = Column->GetSTFilter()->GetDropDownFormParams(); Params && Params->GetSaveFormSize()) {
      Params->SetFormWidth(Form->GetWidth());
      Params->SetFormHeight(Form->GetHeight());
    }
  if (Form && OldWidth > 0) Form->SetWidth(OldWidth);
  if (Form && OldHeight > 0) Form->SetHeight(OldHeight);
  if (Accept && Column) {
    TSTColumnFilterKv* Filter = Column->GetSTFilter();
    // A tick set the dataset's filter refuses (too long a value list) changes nothing: the
    // column's filter goes back to its former text, and the error is shown.
    const String FormerText = Filter->GetExpressionStr();
    const TSTFilterExpressionKv FormerExpression = Filter->GetExpressionRec();
    try {
      if (auto* FilterForm = dynamic_cast<IDBGridFilterDropDownFormKv*>(Form))
        Filter->SetExpressionFromListItems(FilterForm->GetBaseList(), FilterForm->GetListValuesCheckingState());
      InternalApplyFilter();
    } catch (const Exception&) {
      // The dataset may hold the refused text: the former filter is applied again.
      RestoreColumnFilterText(Filter, FormerText, FormerExpression);
      try {
        InternalApplyFilter();
      } catch (const Exception&) {
      }
      Invalidate();
      if (Application) Application->HandleException(this);
      return;
    }
  }
  Invalidate();
}

// ---- The cell editor beside the filter editor ------------------------------------------------------------

void TCustomDBGridKv::ShowEditor() {
  if (FFilterEditMode) StopFilterEdit();
  if (FGridRowPanel && FGridRowPanel->GetActive()) ScrollInRowPanelCellIntoView(FInRowPanelCol);
  TCustomDBAxisGridKv::ShowEditor();
}

void TCustomDBGridKv::HideEditor() {
  TCustomDBAxisGridKv::HideEditor();
  if (FGridRowPanel && FGridRowPanel->GetActive()) {
    InvalidateCell(GetCol(), GetRow());
    FInplacePanelCol = -1;
    FInplacePanelRow = -1;
  }
}

WPARAM TCustomDBGridKv::GetDeferredLayoutParam() {
  // While the filter editor's list is open the deferred layout names it.
  if (TInplaceFilterEditKv* Edit = FilterCombo(FFilterEdit); Edit && Edit->GetListVisible())
    return reinterpret_cast<WPARAM>(Edit->GetPopupListbox());
  return 0;
}

// The filter editor shows only while no selection is to be cleared first.
bool TCustomDBGridKv::CanShowFilterEditor() {
  return FFilterEditMode && !(FSelection->GetSelectionType() != gstNon && FOptionsKv.Contains(dghClearSelection));
}

// The filter row's entry points; a column takes filter editing when it shows its filter under the
// titles.
bool TCustomDBGridKv::IsFilterEditColumn(Integer Index) {
  if (Index < 0 || Index >= GetColumns()->GetCount()) return false;
  TColumnKv* Column = GetColumns()->GetColumn(Index);
  return Column->GetVisible() && Column->GetSTFilter()->GetVisible() && FSTFilter->GetLocation() == stflUnderTitleFilterKv;
}
