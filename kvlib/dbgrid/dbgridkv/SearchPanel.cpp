/*
 * Holds a grid's search settings and turns them into actions on the grid: searches through
 * LocateText, a search filter, and the showing, focusing and hiding of the panel control. The
 * searching text is stored by SetSearchingText, or by SetSearchingTextInternal with none of the
 * follow-up work, and the find commands read it together with the scope and matching flags. Hiding
 * goes through SetVisible, which also takes the grid out of its search mode and can drop the
 * filter. With the location outside the grid, the focus steps are skipped and activity is a plain
 * flag. The code allows for a null grid: the commands then do nothing or return false.
 */
#include "kvlib/dbgrid/dbgridkv/SearchPanel.h"

#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"

TDBGridSearchPanelKv::TDBGridSearchPanelKv(TCustomDBGridKv* AGrid)
    : TComponent(nullptr),
      FGrid(AGrid),
      FOptionsPopupMenuItems{gsmuSearchScopesKv, gsmuCaseSensitiveKv, gsmuWholeWordsKv, gsmuBeginsWithKv},
      FShortCut(ShortCut('F', TShiftState{ssCtrl})) {
  // Marks the object as part of the grid, so that streaming writes its properties inside the
  // grid's own and not as a reference to a separate component.
  SetSubComponent(true);
}

TDBGridSearchPanelKv::~TDBGridSearchPanelKv() = default;

// The fields are copied directly, not through the setters, so that the visibility, layout and
// repaint steps run once, on a complete set of settings. A source of another class goes to the
// base. Event handlers and the MRU list stay this panel's own.
void TDBGridSearchPanelKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDBGridSearchPanelKv*>(Source);
  if (!S) {
    TComponent::Assign(Source);
    return;
  }
  FCaseSensitive = S->FCaseSensitive;
  FCellBeginsWithMode = S->FCellBeginsWithMode;
  FFilterOnTyping = S->FFilterOnTyping;
  FOptionsPopupMenuItems = S->FOptionsPopupMenuItems;
  FPreferSearchToEdit = S->FPreferSearchToEdit;
  FSearchScope = S->FSearchScope;
  FShortCut = S->FShortCut;
  FWholeWords = S->FWholeWords;
  FFilterEnabled = S->FFilterEnabled;
  FLocation = S->FLocation;
  FPersistentShowing = S->FPersistentShowing;
  FEnabled = S->FEnabled;
  // Needs FEnabled and FPersistentShowing already copied. An enabled source that is not persistent
  // leaves this panel hidden if its own text is empty.
  UpdateVisible();
  RealignGridSearchPanel();
  InvalidateGrid();
}

// Null without a grid and also while the grid has no control, so callers test the result before
// they use it.
TSearchPanelControlKv* TDBGridSearchPanelKv::PanelControl() const {
  return FGrid ? FGrid->GetSearchPanelControl() : nullptr;
}

void TDBGridSearchPanelKv::InvalidateGrid() {
  if (FGrid) FGrid->Invalidate();
}

void TDBGridSearchPanelKv::RealignGridSearchPanel() {
  if (FGrid) FGrid->RealignSearchPanel();
}

// ---- Commands -----------------------------------------------------------------------------------------

namespace {

// The options every command passes, with the scope's.
TLocateTextOptionsKv CommandOptions(TDBGridSearchPanelScopeKv Scope) {
  TLocateTextOptionsKv Options{ltoCaseInsensitiveKv, ltoIgnoteCurrentPosKv, ltoStopOnEscapeKv,
                               ltoRestartAfterLastHitKv, ltoStopKeyMessageKv};
  if (Scope == gssEntireGridKv) Options << ltoAllFieldsKv;
  return Options;
}

// The grid's LocateText with the commands' common arguments: the grid itself, every column, all
// nodes, and the grid's search-panel cell check.
bool Locate(TCustomDBGridKv* Grid, const String& Text, TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction,
            TLocateTextMatchingKv Matching, Cardinal TimeOut) {
  if (!Grid) return false;
  return Grid->LocateText(Grid, String(), Text, Options, Direction, Matching, lttInAllNodesKv, TimeOut,
                          [Grid](IColumnKv* Column, bool& Accept, const String& SearchText) {
                            // The search walks the grid's own columns only; this runs for every cell.
                            Grid->CheckCellHitSearchPanelData(static_cast<TColumnKv*>(Column), Accept,
                                                              SearchText);
                          });
}

// An empty text is a part of every text, so a part match could not tell cells apart; a whole match
// is asked for instead. The begins-with setting plays no part here, only in TryFindText.
TLocateTextMatchingKv CommandMatching(const String& Text) { return Text.empty() ? ltmWholeKv : ltmAnyPartKv; }

}  // namespace

bool TDBGridSearchPanelKv::FindNext() {
  TLocateTextOptionsKv Options = CommandOptions(FSearchScope);
  if (FWholeWords) Options << ltoWholeWordsKv;
  return Locate(FGrid, FSearchingText, Options, ltdDownKv, CommandMatching(FSearchingText), 0);
}

// Whole words never go backwards.
bool TDBGridSearchPanelKv::FindPrev() {
  return Locate(FGrid, FSearchingText, CommandOptions(FSearchScope), ltdUpKv, CommandMatching(FSearchingText), 0);
}

// Searches in the ltdAllKv direction, not up or down from a place, and is the one command that
// passes a time limit on; the others pass 0.
bool TDBGridSearchPanelKv::RestartFind(Cardinal TimeOut) {
  return Locate(FGrid, FSearchingText, CommandOptions(FSearchScope), ltdAllKv, CommandMatching(FSearchingText),
                TimeOut);
}

// Works on its argument and leaves FSearchingText alone, so a caller can try a text without
// changing what the panel searches for.
bool TDBGridSearchPanelKv::TryFindText(const String& Text) {
  TLocateTextOptionsKv Options = CommandOptions(FSearchScope);
  if (FWholeWords) Options << ltoWholeWordsKv;
  // The empty test comes first: with begins-with mode on, "ab" is matched from the beginning of
  // the cell, but "" still asks for a whole match.
  TLocateTextMatchingKv Matching = Text.empty() ? ltmWholeKv : FCellBeginsWithMode ? ltmFromBegingKv : ltmAnyPartKv;
  return Locate(FGrid, Text, Options, ltdAllKv, Matching, 0);
}

void TDBGridSearchPanelKv::ApplySearchFilter() {
  if (FGrid) FGrid->SetSearchFilter(FSearchingText);
}

void TDBGridSearchPanelKv::CancelSearchFilter() {
  if (FGrid) FGrid->CancelSearchFilter();
}

void TDBGridSearchPanelKv::CancelSearchPanelMode() {
  if (TSearchPanelControlKv* Control = PanelControl()) Control->CancelSearchEditorMode();
}

Integer TDBGridSearchPanelKv::InGridVertCaptureSize() {
  TSearchPanelControlKv* Control = PanelControl();
  return FVisible && FLocation == splGridTopKv && Control ? Control->GetHeight() : 0;
}

// The flag is stored before the grid is told, so that the grid reads the new value when it updates
// its filter state. DropSearchFilter later takes the same flag as the sign that a filter is in
// force.
void TDBGridSearchPanelKv::SetDataSetFilterEventNeeded(bool Value) {
  if (FDataSetFilterEventNeeded == Value) return;
  FDataSetFilterEventNeeded = Value;
  if (FGrid) FGrid->UpdateSearchFilterState();
}

// ---- Activity -----------------------------------------------------------------------------------------

bool TDBGridSearchPanelKv::GetActive() {
  if (FLocation == splExternal || !FGrid) return FActive;
  return FGrid->GetSearchPanelMode();
}

// Chooses between the flag and the grid's mode by the same test as GetActive, so a value is read
// back from the side it was written to.
void TDBGridSearchPanelKv::SetActive(bool Value) {
  if (FLocation == splExternal || !FGrid)
    ActivateEditor(Value);
  else
    FGrid->SetSearchPanelMode(Value);
}

// At the top of the grid the real focus decides and FActive is not asked: focus can leave the
// editor without a call to ActivateEditor(false).
bool TDBGridSearchPanelKv::IsEditorActive() {
  if (FLocation == splExternal || FLocation == splCellInplaceKv) return FActive;
  TSearchPanelControlKv* Control = PanelControl();
  TSearchPanelTextEditKv* Editor = Control ? Control->GetFindEditor() : nullptr;
  return Editor && Editor->GetVisible() && Editor->Focused();
}

namespace {
// In the cell the grid's own editor shows only where its options keep it shown.
void UpdateGridEditor(TCustomDBGridKv* Grid) {
  if (Grid->GetOptions().Contains(dgAlwaysShowEditor))
    Grid->ShowEditor();
  else
    Grid->HideEditor();
}
}  // namespace

void TDBGridSearchPanelKv::ActivateEditor(bool Value) {
  if (Value == IsEditorActive()) return;
  if (Value) {
    if (FLocation != splExternal && FGrid) {
      // Shown before the focus is asked for, since a hidden editor cannot take it.
      if (!FVisible) SetVisible(true);
      TSearchPanelControlKv* Control = PanelControl();
      if (Control && Control->IsShowing() && Control->GetVisible() && Control->GetFindEditor() &&
          Control->GetFindEditor()->CanFocus())
        Control->GetFindEditor()->SetFocus();
      if (FLocation == splCellInplaceKv) UpdateGridEditor(FGrid);
    }
    FActive = true;
  } else {
    if (FLocation != splExternal && FGrid) {
      // The focus goes back to the grid before the panel may hide below, so it is not left on a
      // control that disappears. The handle test comes first, so that only a grid with a window is
      // asked.
      if (FGrid->HandleAllocated() && FGrid->CanFocus()) FGrid->SetFocus();
      if (!FPersistentShowing && FSearchingText.empty()) SetVisible(false);
      if (FLocation == splCellInplaceKv) UpdateGridEditor(FGrid);
    }
    FActive = false;
  }
  InvalidateGrid();
}

// ---- Visibility ---------------------------------------------------------------------------------------

void TDBGridSearchPanelKv::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  // Before the panel goes, so that its editor gives the focus back to the grid.
  if (!Value) LeaveGridSearchPanelMode();
  RealignGridSearchPanel();
  // HiddenWithoutText reads FVisible, so it is asked after the new value is stored. A panel hidden
  // while it still holds "abc" keeps its filter here; SetEnabled(false) drops it in that case too.
  if (HiddenWithoutText()) DropSearchFilter();
}

// A search filter must stay where the user can see and clear it: a panel disabled, or hidden in
// the grid with no text, lets go of the filter it applied.
void TDBGridSearchPanelKv::DropSearchFilter() {
  // Without the flag no filter of this panel is in force, and the grid and the editor are left as
  // they are.
  if (!FGrid || !FDataSetFilterEventNeeded) return;
  CancelSearchFilter();
  // The filter button offers to apply again when the panel comes back.
  if (TSearchPanelControlKv* Control = PanelControl(); Control && Control->GetFindEditor()) {
    Control->GetFindEditor()->SetTextAppliedAsFilter(false);
    Control->GetFindEditor()->UpdateModified();
  }
}

bool TDBGridSearchPanelKv::HiddenWithoutText() const {
  return !FVisible && FSearchingText.empty() && FLocation != splExternal;
}

// A panel put away takes the grid out of its search mode: the found cell would keep the search
// look with nothing left to search in.
void TDBGridSearchPanelKv::LeaveGridSearchPanelMode() {
  if (FGrid && FLocation != splExternal && FGrid->GetSearchPanelMode()) FGrid->SetSearchPanelMode(false);
}

void TDBGridSearchPanelKv::UpdateVisible() {
  // A disabled panel is hidden whatever its text; an enabled one that is not persistent shows for
  // "a" and hides for "".
  SetVisible(FEnabled && (FPersistentShowing || !FSearchingText.empty()));
}

void TDBGridSearchPanelKv::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  UpdateVisible();
  if (Value) return;
  // UpdateVisible does not cover these two steps: SetVisible returns early for a panel that is
  // already hidden, and it keeps the filter while there is a text.
  LeaveGridSearchPanelMode();
  DropSearchFilter();
}

void TDBGridSearchPanelKv::SetPersistentShowing(bool Value) {
  if (FPersistentShowing == Value) return;
  FPersistentShowing = Value;
  // Turning persistence off does not take away a panel in use: with a text it stays shown, and
  // with its editor active it stays until ActivateEditor(false) hides it.
  if ((Value || !FSearchingText.empty()) && FEnabled)
    SetVisible(true);
  else if (!Value && !IsEditorActive())
    SetVisible(false);
}

// ---- Searching text and columns -----------------------------------------------------------------------

void TDBGridSearchPanelKv::SetSearchingText(const String& AValue) {
  // The cut comes before the comparison, so a long text that is cut down to the stored one counts
  // as no change.
  const String Value = CutSearchPanelText(AValue, SearchPanelMaxFindTextLength);
  if (Value == FSearchingText) return;
  FSearchingText = Value;
  if (FLocation != splExternal)
    if (TSearchPanelControlKv* Control = PanelControl(); Control && Control->GetFindEditor()) {
      Control->GetFindEditor()->SetTextSilently(Value);
      if (Value.empty()) Control->GetFindEditor()->SetIsEmptyState(true);
    }
  // A disabled panel stays hidden: its text still marks the cells.
  if (FEnabled && (FPersistentShowing || !Value.empty())) SetVisible(true);
  // The column is fixed when a search in the current column begins. With column 2 selected, "a"
  // stores 2, and going on to "ab" keeps 2 even if the selection has moved to 4. An empty text
  // forgets it, and GetSearchingColumnIndex follows the selection again.
  if (Value.empty())
    FSearchingColumnIndex = -1;
  else if (FSearchScope == gssCurrentColumnKv && FSearchingColumnIndex == -1 && FGrid)
    FSearchingColumnIndex = FGrid->GetSelectedIndex();
  // Emptying the text hides nothing by itself, but a panel already out of sight now has no text
  // left to show for its filter.
  if (HiddenWithoutText()) DropSearchFilter();
  InvalidateGrid();
}

void TDBGridSearchPanelKv::SetSearchingTextInternal(const String& Value) {
  FSearchingText = CutSearchPanelText(Value, SearchPanelMaxFindTextLength);
  if (Value.empty()) FSearchingColumnIndex = -1;
}

Integer TDBGridSearchPanelKv::GetSearchingColumnIndex() {
  if (FSearchingColumnIndex != -1 || !FGrid) return FSearchingColumnIndex;
  return FGrid->GetSelectedIndex();
}

void TDBGridSearchPanelKv::SetFoundColumnIndex(Integer Index) {
  if (FFoundColumnIndex == Index) return;
  if (FGrid) {
    // With row select the column is only scrolled into view on the current row, and a negative
    // index (no column found) scrolls nothing.
    if (FGrid->GetOptions().Contains(dgRowSelect)) {
      if (FGrid->HandleAllocated() && Index >= 0)
        FGrid->ScrollToCell(TGridCoord{FGrid->DataColToGridCol(Index), FGrid->GetRow()}, true, false);
    } else {
      FGrid->SetSelectedIndex(Index);
    }
  }
  FFoundColumnIndex = Index;
  if (FGrid) FGrid->InvalidateRow(FGrid->GetRow());
}

// ---- Settings with their change effects -------------------------------------------------------------

void TDBGridSearchPanelKv::SetCaseSensitive(bool Value) {
  // This setter and the next three only repaint: the cells that match may change, but no new
  // search runs and the current cell stays.
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  InvalidateGrid();
}

void TDBGridSearchPanelKv::SetCellBeginsWithMode(bool Value) {
  if (FCellBeginsWithMode == Value) return;
  FCellBeginsWithMode = Value;
  InvalidateGrid();
}

void TDBGridSearchPanelKv::SetSearchScope(TDBGridSearchPanelScopeKv Value) {
  if (FSearchScope == Value) return;
  FSearchScope = Value;
  InvalidateGrid();
}

void TDBGridSearchPanelKv::SetWholeWords(bool Value) {
  if (FWholeWords == Value) return;
  FWholeWords = Value;
  InvalidateGrid();
}

void TDBGridSearchPanelKv::SetFilterEnabled(bool Value) {
  if (FFilterEnabled == Value) return;
  FFilterEnabled = Value;
  RealignGridSearchPanel();
}

void TDBGridSearchPanelKv::SetLocation(TSearchPanelLocationKv Value) {
  if (FLocation == Value) return;
  FLocation = Value;
  RealignGridSearchPanel();
}

void TDBGridSearchPanelKv::SetOptionsPopupMenuItems(TDBGridSearchPanelOptionMenuItemsKv Value) {
  if (FOptionsPopupMenuItems == Value) return;
  FOptionsPopupMenuItems = Value;
  if (TSearchPanelControlKv* Control = PanelControl()) Control->ResetVisibleControls();
}

TMRUListKv* TDBGridSearchPanelKv::GetMRUList() {
  TSearchPanelControlKv* Control = PanelControl();
  return Control && Control->GetFindEditor() ? Control->GetFindEditor()->GetMRUList() : nullptr;
}

// Nothing is kept here: the list belongs to the find editor, and without a control the call has no
// effect.
void TDBGridSearchPanelKv::SetMRUList(TMRUListKv* Value) {
  TSearchPanelControlKv* Control = PanelControl();
  if (Control && Control->GetFindEditor()) Control->GetFindEditor()->SetMRUList(Value);
}

// A property equal to its default is not written, and on loading it keeps the value the
// constructor gave it. Each default here must therefore equal the field's initial value, the menu
// item set included; change the two together.
PUBLISHED_DEF(TDBGridSearchPanelKv) {
  PROP(Enabled).Default(false);
  PROP(CaseSensitive).Default(false);
  PROP(CellBeginsWithMode).Default(false);
  PROP(FilterEnabled).Default(true);
  PROP(FilterOnTyping).Default(false);
  PROP(Location).Default(splGridTopKv);
  PROP(MRUList);
  PROP(OptionsPopupMenuItems)
      .Default(TDBGridSearchPanelOptionMenuItemsKv{gsmuSearchScopesKv, gsmuCaseSensitiveKv, gsmuWholeWordsKv,
                                                   gsmuBeginsWithKv});
  PROP(PersistentShowing).Default(true);
  PROP(PreferSearchToEdit).Default(false);
  PROP(SearchScope).Default(gssEntireGridKv);
  PROP(ShortCut).Stored(&TDBGridSearchPanelKv::IsShortCutStored);
  PROP(WholeWords).Default(false);
  EVENT(OnCheckCellHitSearch);
  EVENT(OnGetHighlightStrings);
  EVENT(OnSearchEditChange);
  EVENT(OnSearchEditKeyDown);
  EVENT(OnSearchEditKeyPress);
  EVENT(OnSearchEditKeyUp);
}
