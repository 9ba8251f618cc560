/*
 * Runs the drop-down editor of a grid's filter cells and the rows of its filter lists: separators,
 * sort commands, special filter commands and checkable values. A row object holds no column; it
 * finds the column through the owner of the list it is called with. The column's filter keeps the
 * shared state: the pressed and hovered rows of a drag and the check states. Mouse down and move
 * only record a range. Mouse up changes the checks and has the filter build its expression from
 * them, with the InFilterListBox flag set so that the editor's list does not close meanwhile.
 */
#include "kvlib/dbgrid/dbgridkv/FilterEdit.h"

#include <algorithm>

#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/grids/gridskv/GridParts.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"

namespace filteredit {

// A row without an object is a plain value and counts as data. A row with one counts only when the
// object is a list item that says so, which leaves out commands and separators.
bool IsDataRow(TStrings* Items, Integer I) {
  TObject* Obj = Items->GetObjects(I);
  auto* Item = dynamic_cast<TCustomListboxItemKv*>(Obj);
  return Obj == nullptr || (Item && Item->IsDataItem());
}

// The check states sized to the list, so that a row index is always valid.
std::vector<bool>& CheckStates(TSTColumnFilterKv* Filter, Integer Count) {
  std::vector<bool>& States = Filter->GetListValuesCheckingState();
  // The states only grow: existing checks stay, and added rows start unchecked. They can thus be
  // longer than the current list.
  if (Integer(States.size()) < Count) States.resize(size_t(Count), false);
  return States;
}

// The list repaints by visible index, which can differ from the data index the row methods
// receive.
void InvalidateRow(TCustomListboxKv* Sender, Integer ItemIndex) {
  Sender->InvalidateIndex(Sender->DataIndexToVisibleIndex(ItemIndex));
}

// Clears the list's in-use flag of a filter however the rebuild ends.
struct TInFilterListBoxScope {
  TSTColumnFilterKv* Filter;
  explicit TInFilterListBoxScope(TSTColumnFilterKv* AFilter) : Filter(AFilter) { Filter->SetInFilterListBox(true); }
  ~TInFilterListBoxScope() { Filter->SetInFilterListBox(false); }
};

}  // namespace filteredit

// ---- TInplaceFilterEditKv ---------------------------------------------------------------------------

TCustomDBGridKv* TInplaceFilterEditKv::GetGrid() { return dynamic_cast<TCustomDBGridKv*>(GetOwner()); }

void TInplaceFilterEditKv::SelectAll() {
  if (HandleAllocated()) Perform(EM_SETSEL, 0, -1);
}

void TInplaceFilterEditKv::CloseUp(bool Accept) {
  // Building the expression from the checks can lead back here. The list has to stay open then, so
  // that more rows can be checked.
  if (FColumn && FColumn->GetSTFilter()->GetInFilterListBox()) return;
  TDBComboBoxKv::CloseUp(Accept);
}

void TInplaceFilterEditKv::DropDown(TEditButtonKv* AEditButton) {
  // Each opening starts the stepping of SelectNextValue anew, before the first row.
  FItemIndex = -1;
  if (TCustomDBGridKv* Grid = GetGrid()) {
    TGridSelectionDrawParamsKv* Own = Grid->GetSelectionDrawParams();
    TGridSelectionDrawParamsKv* List = GetPopupListbox()->GetListGrid()->GetSelectionDrawParams();
    // The look is copied at each opening, so the list follows changes made to the grid since the
    // last one.
    List->SetSelectionStyle(Own->GetActualSelectionStyle());
    List->SetDrawFocusFrame(Own->GetDrawFocusFrame());
  }
  TDBComboBoxKv::DropDown(AEditButton);
}

// Steps to the nearest data row in the given direction, passing over commands and separators. From
// -1, with commands in rows 0 to 2, a step forward lands on row 3.
void TInplaceFilterEditKv::SelectNextValue(bool IsPrior) {
  if (!EditCanModify()) return;
  CheckItemsList();
  TStrings* Items = GetItems();
  const Integer Count = Items->GetCount();
  Integer Index = FItemIndex;
  if (!IsPrior) {
    for (Integer I = FItemIndex + 1; I < Count; ++I)
      if (filteredit::IsDataRow(Items, I)) {
        Index = I;
        break;
      }
  } else if (FItemIndex < 0) {
    Index = -1;
  } else {
    // The list may have become shorter than the remembered index. With index 9 and 5 rows the
    // search starts at row 4.
    for (Integer I = std::min(FItemIndex, Count) - 1; I > 0; --I)
      if (filteredit::IsDataRow(Items, I)) {
        Index = I;
        break;
      }
  }
  // With no further data row the index is unchanged, and the text and its selection are left
  // alone.
  if (Index == FItemIndex) return;
  SelectItemIndex(Index);
  SelectAll();
}

TColor TInplaceFilterEditKv::GetPopupColor() {
  TCustomDBGridKv* Grid = GetGrid();
  return Grid ? Grid->GetColor() : TDBComboBoxKv::GetPopupColor();
}

TFont* TInplaceFilterEditKv::GetPopupFont() {
  TCustomDBGridKv* Grid = GetGrid();
  return Grid ? Grid->GetFont() : TDBComboBoxKv::GetPopupFont();
}

TRect TInplaceFilterEditKv::GetEditRect(const TRect& ClientRect) {
  TRect R = TDBComboBoxKv::GetEditRect(ClientRect);
  // The text area moves down one pixel at the same height and loses a pixel at its trailing edge,
  // which is the left one in a mirrored grid.
  R.Top += 1;
  R.Bottom += 1;
  TCustomDBGridKv* Grid = GetGrid();
  if (Grid && Grid->UseRightToLeftAlignment())
    R.Left += 1;
  else
    R.Right -= 1;
  return R;
}

// The wheel is reported as handled whatever the combo box answers, so it is not passed on to
// scroll something else while the editor is in use.
bool TInplaceFilterEditKv::DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) {
  TDBComboBoxKv::DoMouseWheelDown(Shift, MousePos);
  return true;
}

bool TInplaceFilterEditKv::DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) {
  TDBComboBoxKv::DoMouseWheelUp(Shift, MousePos);
  return true;
}

// ---- The rows of the filter lists -------------------------------------------------------------------

TColumnKv* TDBGridFilterPopupListboxItemKv::GetColumn(TCustomListboxKv* Sender) {
  // A list can have two kinds of owner. The title's filter list belongs to the grid, which knows
  // the column it was opened for. The editor's list belongs to a popup form, so the search goes
  // one owner further to the editor. Any other owner gives null, which callers must expect.
  TComponent* Owner = Sender ? Sender->GetOwner() : nullptr;
  if (auto* Grid = dynamic_cast<TCustomDBGridKv*>(Owner)) return Grid->GetInTitleFilterListboxColumn();
  if (dynamic_cast<TPopupListboxFormKv*>(Owner)) Owner = Owner->GetOwner();
  auto* Edit = dynamic_cast<TInplaceFilterEditKv*>(Owner);
  return Edit ? Edit->GetColumn() : nullptr;
}

// Only a list owned by the grid itself can stand for a group level; the editor's list gets null
// and its rows work on the column.
TGridDataGroupLevelKv* TDBGridFilterPopupListboxItemKv::GetGroupLevel(TCustomListboxKv* Sender) {
  auto* Grid = Sender ? dynamic_cast<TCustomDBGridKv*>(Sender->GetOwner()) : nullptr;
  return Grid ? Grid->GetInTitleFilterListboxGroupLevel() : nullptr;
}

Integer TDBGridFilterPopupListboxItemKv::MarkerWidth() { return CheckBoxSizeKv().cx + 2; }

TRect TDBGridFilterPopupListboxItemKv::MarkerRect(TCustomListboxKv* Sender, const TRect& ARect) {
  if (Sender->UseRightToLeftAlignment()) return TRect(ARect.Right - MarkerWidth(), ARect.Top, ARect.Right, ARect.Bottom);
  return TRect(ARect.Left, ARect.Top, ARect.Left + MarkerWidth(), ARect.Bottom);
}

// Leaves the marker strip out of the row. With a marker 15 wide, a row from 0 to 200 gives text
// from 15 to 200, or from 0 to 185 when mirrored. Left takes the strip from the left side in both
// cases.
TRect TDBGridFilterPopupListboxItemKv::TextRect(TCustomListboxKv* Sender, const TRect& ARect, bool Left) {
  TRect R = ARect;
  if (!Left && Sender->UseRightToLeftAlignment())
    R.Right -= MarkerWidth();
  else
    R.Left += MarkerWidth();
  return R;
}

void TPopupListboxItemKvLine::DrawItem(TCustomListboxKv* Sender, Integer, TGridDrawState, const TRect& ARect) {
  TCanvas* Canvas = Sender->GetCanvas();
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(Sender->GetColor()));
  Canvas->FillRect(ARect);
  const Integer Y = (ARect.Top + ARect.Bottom) / 2;
  Canvas->GetPen()->SetColor(GetStyledSystemColor(clBtnShadow));
  Canvas->MoveTo(ARect.Left, Y);
  Canvas->LineTo(ARect.Right, Y);
}

void TPopupListboxItemKvSort::DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State,
                                       const TRect& ARect) {
  TCanvas* Canvas = Sender->GetCanvas();
  const TRect Marker = MarkerRect(Sender, ARect);
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(Sender->GetColor()));
  Canvas->FillRect(Marker);
  TColumnKv* Column = GetColumn(Sender);
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  // Without a grid, a style or a direction the strip stays blank, but the text is still indented,
  // so it lines up with the other rows.
  if (Grid && Grid->GetStyle() && (FSortState == smDownKv || FSortState == smUpKv)) {
    const TSortMarkerStyleKv MarkerStyle = Grid->TitleParams()->GetSortMarkerStyle();
    const TSize Size = Grid->GetStyle()->GetSortMarkerSize(Canvas, MarkerStyle);
    const Integer L = (Marker.Left + Marker.Right - Size.cx) / 2, T = (Marker.Top + Marker.Bottom - Size.cy) / 2;
    Grid->GetStyle()->DrawSortMarker(Canvas, MarkerStyle, Column, FSortState, false,
                                     TRect(L, T, L + Size.cx, T + Size.cy));
  }
  Sender->DefaultDrawItem(Sender->DataIndexToVisibleIndex(ItemIndex), TextRect(Sender, ARect, false), State);
}

void TPopupListboxItemKvSort::Execute(TCustomListboxKv* Sender, Integer, const TPoint&, TShiftState) {
  // A group level takes precedence, and the column's title marker is then left alone. Down means
  // ascending and up means descending; another state leaves the level's order as it is.
  if (TGridDataGroupLevelKv* Level = GetGroupLevel(Sender)) {
    if (FSortState == smDownKv)
      Level->SetSortOrder(soAscKv);
    else if (FSortState == smUpKv)
      Level->SetSortOrder(soDescKv);
    return;
  }
  TColumnKv* Column = GetColumn(Sender);
  if (!Column) return;
  // The marker has to be set before SortMarkingChanged, as that call has the grid act on the
  // markers.
  Column->GetTitle()->SetSortMarker(FSortState);
  if (TCustomDBGridKv* Grid = Column->GetGrid()) Grid->SortMarkingChanged();
}

void TPopupListboxItemKvSpec::DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State,
                                       const TRect& ARect) {
  TCanvas* Canvas = Sender->GetCanvas();
  TColor Saved = Canvas->GetBrush()->GetColor();
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(Sender->GetColor()));
  Canvas->FillRect(MarkerRect(Sender, ARect));
  // Filling the strip changed the brush, and the default drawing should find it as it was.
  Canvas->GetBrush()->SetColor(Saved);
  Sender->DefaultDrawItem(Sender->DataIndexToVisibleIndex(ItemIndex), TextRect(Sender, ARect, true), State);
}

// The apply command applies once: the row exists to apply, whatever the automatic rule says.
void TPopupListboxItemKvSpec::Execute(TCustomListboxKv* Sender, Integer, const TPoint&, TShiftState) {
  TColumnKv* Column = GetColumn(Sender);
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  if (!Grid) return;
  TSTColumnFilterKv* Filter = Column->GetSTFilter();
  // There are two rules for applying. The commands that set this column's expression apply when
  // either instant apply or the center's close-up setting is on, while the dialog follows instant
  // apply alone. Clearing and applying depend on neither.
  const bool InstantApply = Grid->GetSTFilter()->GetInstantApply();
  const bool AutoApply =
      InstantApply || (Grid->GetDBGridCenter() && Grid->GetDBGridCenter()->GetFilterEditCloseUpApplyFilter());
  switch (GetType()) {
    case ptFilterSpecItemClearFilter:
      // This clears the filters of the whole grid, whereas the "all" command below empties only
      // this column's expression.
      Grid->ClearFilter();
      Grid->ApplyFilter();
      break;
    case ptFilterSpecItemAll:
      Filter->SetExpressionStr(String());
      if (AutoApply) Grid->ApplyFilter();
      break;
    case ptFilterSpecItemEmpties:
      Filter->SetExpressionStr(L"=Null");
      if (AutoApply) Grid->ApplyFilter();
      break;
    case ptFilterSpecItemNotEmties:
      Filter->SetExpressionStr(L"<>Null");
      if (AutoApply) Grid->ApplyFilter();
      break;
    case ptFilterSpecItemDialog: {
      // Text still being typed in this column's filter cell is stored first, so the dialog starts
      // from it. An editor standing on another column is left alone.
      TCustomDBEditKv* Edit = Grid->GetFilterEdit();
      if (Edit && Edit->GetVisible() && Grid->GetFilterCol() >= 0 &&
          Grid->GetColumns()->GetColumn(Grid->GetFilterCol()) == Column)
        Grid->StoreCurrentFilterEditText();
      // The dialog is a hook that may be unset. The filter is applied only when the hook answers
      // true.
      if (ExecuteDBGridKvSimpleFilterDialogProc && ExecuteDBGridKvSimpleFilterDialogProc(Column) && InstantApply)
        Grid->ApplyFilter();
      break;
    }
    case ptFilterApply:
      Grid->ApplyFilter();
      break;
  }
}

void TPopupListboxItemKvData::GetDisplayText(TCustomListboxKv* Sender, Integer ItemIndex, String& Text) {
  TDBGridFilterPopupListboxItemKv::GetDisplayText(Sender, ItemIndex, Text);
  // An empty value would show as a blank row beside its check box, so it gets the language's name
  // for empties.
  if (Text.empty()) Text = KvLibLanguageConsts()->GetSTFilterListItem_Empties();
}

void TPopupListboxItemKvData::DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State,
                                       const TRect& ARect) {
  TCanvas* Canvas = Sender->GetCanvas();
  TColumnKv* Column = GetColumn(Sender);
  TSTColumnFilterKv* Filter = Column ? Column->GetSTFilter() : nullptr;
  bool InRange = false, Checked = false;
  if (Filter) {
    const Integer Down = Filter->GetPopupListboxDownIndex(), Hover = Filter->GetPopupListboxDragHoverIndex();
    // The drag may go either way: pressed on row 7 and hovering over row 4, rows 4 to 7 are
    // marked. A negative Down means no press.
    InRange = Down >= 0 && ItemIndex >= std::min(Down, Hover) && ItemIndex <= std::max(Down, Hover);
    const std::vector<bool>& States = Filter->GetListValuesCheckingState();
    // Drawing does not enlarge the states, so a row beyond their end is drawn unchecked.
    Checked = ItemIndex >= 0 && ItemIndex < Integer(States.size()) && States[size_t(ItemIndex)];
  }
  const TRect Marker = MarkerRect(Sender, ARect);
  Canvas->GetBrush()->SetColor(InRange ? GetStyledSystemColor(clHighlight) : GetStyledSystemColor(Sender->GetColor()));
  Canvas->FillRect(Marker);
  if (InRange) {
    Canvas->GetFont()->SetColor(GetStyledSystemColor(clHighlightText));
    State << gdSelected;
  }
  bool Hot = false;
  // While the mouse is captured, as during a drag, no box is drawn hot, since the range is marked
  // instead.
  if (Sender->HandleAllocated() && !GetCapture()) {
    POINT P;
    GetCursorPos(&P);
    Hot = Sender->ItemAtPos(Sender->ScreenToClient(TPoint(P.x, P.y)), true) == ItemIndex;
  }
  const TSize Box = CheckBoxSizeKv();
  const Integer L = (Marker.Left + Marker.Right - Box.cx) / 2, T = (Marker.Top + Marker.Bottom - Box.cy) / 2;
  PaintButtonControlKv(Canvas, TRect(L, T, L + Box.cx, T + Box.cy), clNone, bcsCheckboxKv, InRange ? 1 : 0, false, Hot,
                       true, Checked ? cbChecked : cbUnchecked, 1.0, false);
  Sender->DefaultDrawItem(Sender->DataIndexToVisibleIndex(ItemIndex), TextRect(Sender, ARect, false), State);
}

void TPopupListboxItemKvData::MouseDown(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button, TShiftState,
                                        const TPoint&) {
  if (Button != mbLeft) return;
  TColumnKv* Column = GetColumn(Sender);
  if (Column) {
    // A press alone checks nothing. It starts a range of one row, which mouse moves extend and the
    // release carries out.
    Column->GetSTFilter()->SetPopupListboxDownIndex(ItemIndex);
    Column->GetSTFilter()->SetPopupListboxDragHoverIndex(ItemIndex);
  }
  filteredit::InvalidateRow(Sender, ItemIndex);
}

void TPopupListboxItemKvData::MouseMove(TCustomListboxKv* Sender, Integer ItemIndex, TShiftState, const TPoint&) {
  TColumnKv* Column = GetColumn(Sender);
  if (!Column) return;
  TSTColumnFilterKv* Filter = Column->GetSTFilter();
  if (Filter->GetPopupListboxDownIndex() < 0 || ItemIndex == Filter->GetPopupListboxDragHoverIndex()) return;
  filteredit::InvalidateRow(Sender, Filter->GetPopupListboxDownIndex());
  Filter->SetPopupListboxDragHoverIndex(ItemIndex);
  // The whole list is repainted, because a drag turning back also has rows that leave the range
  // and must lose their marking.
  Sender->Invalidate();
}

void TPopupListboxItemKvData::MouseUp(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button,
                                      TShiftState Shift, const TPoint& Pos) {
  if (Button != mbLeft) return;
  TColumnKv* Column = GetColumn(Sender);
  if (!Column) {
    filteredit::InvalidateRow(Sender, ItemIndex);
    return;
  }
  TSTColumnFilterKv* Filter = Column->GetSTFilter();
  const Integer Down = Filter->GetPopupListboxDownIndex(), Hover = Filter->GetPopupListboxDragHoverIndex();
  // The press ends whatever the rebuild does.
  struct TPressEnd {
    // Its destructor ends the press even when Execute or CheckRange throws; otherwise later mouse
    // moves would go on extending the old range.
    TSTColumnFilterKv* Filter;
    ~TPressEnd() { Filter->SetPopupListboxDownIndex(-1); }
  } PressEnd{Filter};
  // Released on the row where it was pressed, this is a plain click. EnterNotClearData makes
  // Execute toggle that row and keep the other checks.
  if (ItemIndex == Down) {
    Filter->SetEnterNotClearData(true);
    Execute(Sender, ItemIndex, Pos, Shift);
    // The row under the mouse is looked up again after Execute, and the position may by then be
    // over no row at all.
    Integer Under = Sender->ItemAtPos(Pos, true);
    if (Under >= 0) Sender->SetItemIndex(Under);
  } else if (Down >= 0 && Hover >= 0) {
    CheckRange(Sender, Filter, Down, Hover);
  }
  Filter->SetPopupListboxDownIndex(-1);
  filteredit::InvalidateRow(Sender, ItemIndex);
}

void TPopupListboxItemKvData::CheckRange(TCustomListboxKv* Sender, TSTColumnFilterKv* Filter, Integer Down,
                                         Integer Hover) {
  TStrings* Items = Sender->GetItems();
  // The states must cover both ends of the drag as well as the list, since the loop below indexes
  // them without a check.
  std::vector<bool>& States = filteredit::CheckStates(Filter, std::max({Items->GetCount(), Down + 1, Hover + 1}));
  // The whole range takes the opposite of the pressed row's state and is not toggled row by row.
  // Dragging from unchecked row 2 to row 5 checks rows 2 to 5, and a row 4 that was already
  // checked stays so.
  const bool Value = !States[size_t(Down)];
  for (Integer I = std::min(Down, Hover); I <= std::max(Down, Hover); ++I) States[size_t(I)] = Value;
  {
    filteredit::TInFilterListBoxScope InList(Filter);
    Filter->SetExpressionFromListItems(Items, States);
  }
  Sender->Invalidate();
}

void TPopupListboxItemKvData::Execute(TCustomListboxKv* Sender, Integer ItemIndex, const TPoint&, TShiftState) {
  TColumnKv* Column = GetColumn(Sender);
  if (!Column || ItemIndex < 0) {
    if (ItemIndex >= 0) filteredit::InvalidateRow(Sender, ItemIndex);
    return;
  }
  TSTColumnFilterKv* Filter = Column->GetSTFilter();
  TStrings* Items = Sender->GetItems();
  filteredit::TInFilterListBoxScope InList(Filter);
  std::vector<bool>& States = filteredit::CheckStates(Filter, std::max(Items->GetCount(), ItemIndex + 1));
  // Unless checks are to be kept, all are cleared before the toggle, so the row always ends as the
  // single checked one. With rows 1 and 3 checked, executing row 3 leaves only 3; with
  // EnterNotClearData set it leaves only 1.
  if (!Filter->GetEnterNotClearData()) std::fill(States.begin(), States.end(), false);
  States[size_t(ItemIndex)] = !States[size_t(ItemIndex)];
  Filter->SetExpressionFromListItems(Items, States);
  filteredit::InvalidateRow(Sender, ItemIndex);
}
