/*
 * Turns the grid's key messages into moves, selection, editing, clipboard work and searches.
 * KeyDown tries the filter row, then the group rows, then the grid-wide short cuts, and only then
 * the Ctrl or the plain keys; a step that has used a key up sets it to 0. Characters come through
 * WMCharGrid, which keeps the whole character in FCompleteKeyPress while KeyPress offers it to the
 * searches. Row selection with Shift lives in FSelecting and the anchor fields between key
 * presses, so a move that doesn't extend the selection has to go through CancelShiftSelection. The
 * key steps use the dataset without a null test, relying on KeyDown having returned already for an
 * inactive link.
 */
#include "kvlib/dbgrid/dbgridkv/Keyboard.h"

#include <cstdlib>

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/Dialogs.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InplaceEdit.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/MemTableIntfKv.h"

namespace {

const wchar_t* const SDeleteMultipleRecordsQuestionKv = L"Delete all selected records?";

// Runs Leave when the scope ends, on every path.
template <class F>
struct TKeyScope {
  // Held by value, but the lambdas passed in capture locals by reference or this, so a scope must
  // be declared after everything its lambda uses.
  F Leave;
  ~TKeyScope() { Leave(); }
};
// Lets a scope be written as TKeyScope Name{lambda}, since a lambda's type can't be spelled out.
template <class F>
TKeyScope(F) -> TKeyScope<F>;

bool NoModifiers(TShiftState Shift) {
  return !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
}

bool IsCheckKindBar(TColumnKv* Column) {
  TAxisBarKvType Kind = Column->GetBarType();
  return Kind == ctKeyImageList || Kind == ctCheckboxes;
}

// In these states a typed character belongs to the record being edited, so both
// HandleSearchKeyPress and WMCharGrid keep it away from the searches.
bool EditingState(TDataSet* DataSet) {
  TDataSetState State = DataSet->GetState();
  return State == dsEdit || State == dsInsert || State == dsSetKey;
}

}  // namespace

// ---- Small services -----------------------------------------------------------------------------------

Integer TCustomDBGridKv::GetSelectedIndex() {
  // With the row panel active the grid's own column stays on the first data column, so the current
  // data column is kept apart in FInRowPanelCol.
  if (FGridRowPanel && FGridRowPanel->GetActive()) return FInRowPanelCol;
  Integer Index = GridColToDataCol(GetCol());
  // -1 means that the current cell belongs to no data column; callers test for it before asking
  // for the column.
  return Index >= 0 && Index < GetColumns()->GetCount() ? Index : -1;
}

// Step 0 skips no hidden columns: the index is only clamped to the columns that can become
// current.
void TCustomDBGridKv::SetSelectedIndex(Integer Value) { MoveToDataColumn(Value, 0, false); }

String TCustomDBGridKv::GetEditMask(Integer ACol, Integer ARow) {
  Integer Index = GridColToDataCol(ACol);
  return Index >= 0 && Index < GetColumns()->GetCount() ? GetAxisBarEditMask(GetColumns()->GetColumn(Index)) : String();
}

String TCustomDBGridKv::GetEditText(Integer ACol, Integer ARow) {
  Integer Index = GridColToDataCol(ACol);
  if (!GetDataLink()->GetActive() || Index < 0 || Index >= GetColumns()->GetCount()) return String();
  return GetAxisBarEditText(GetColumns()->GetColumn(Index));
}

bool TCustomDBGridKv::ConfirmDeleteRecords() {
  // Without the option nothing is asked and the answer is yes.
  if (!FOptions.Contains(dgConfirmDelete)) return true;
  // No bookmark at all also gets the single-record question, because CtrlKeyDown then deletes the
  // current record.
  const String Question = FBookmarks->GetCount() < 2 ? String(SDeleteRecordQuestion)
                                                      : String(SDeleteMultipleRecordsQuestionKv);
  return MessageDlg(Question, mtConfirmation, mbOKCancel, 0) != mrCancel;
}

void TCustomDBGridKv::CancelShiftSelection() {
  // Without dghClearSelection the marks stay, but the run still ends: the next selecting move
  // takes a new anchor from the record it starts on.
  if (FOptionsKv.Contains(dghClearSelection)) ClearSelection();
  FSelecting = false;
}

// ---- Moving with selection ------------------------------------------------------------------------------

void TCustomDBGridKv::MoveBySelecting(bool Select, Integer Distance, bool ToEnd, bool RowMode) {
  // Moves by Distance records, extending the selection when Select is set. Row mode walks record
  // by record and marks each one; otherwise a cell rectangle is stretched. With ToEnd only the
  // sign of Distance counts, but a Distance of 0 does nothing even then.
  TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
  if (!DataSet || Distance == 0) return;
  const Integer Step = Distance > 0 ? 1 : -1;
  bool StoppedAtEnd = false;

  if (RowMode || FOptions.Contains(dgRowSelect)) {
    // A selection type that isn't allowed turns the call into a plain move rather than refusing
    // it.
    Select = Select && CanSelectType(gstRecordBookmarks);
    BeginUpdate();
    FBookmarks->BeginUpdate();
    ++FLockRowPosFromDatasetPos;
    bool ControlsDisabled = false;
    // Whatever passes through, the dataset's controls and the brackets come back.
    TKeyScope Close{[&] {
      // The controls come back while the brackets are still open, and the row position lock is
      // released last, after a pending size change has been applied.
      if (ControlsDisabled) DataSet->EnableControls();
      FBookmarks->EndUpdate();
      EndUpdate();
      if (GetUpdateLock() == 0 && FSizeChanged) ApplySizeChanged();
      --FLockRowPosFromDatasetPos;
    }};
    // A long move would repaint the grid at every record.
    if (Select && !GetDataLink()->GetModified() && (std::abs(Distance) >= GetDataLink()->GetRecordCount() || ToEnd) &&
        !(Step > 0 ? DataSet->GetEof() : DataSet->GetBof())) {
      // With a record count of 20, a distance of 20 or -20 gets here and 19 doesn't, unless ToEnd
      // is set. A move that already stands at its end is left out, as is one with an unsaved
      // change in the data link.
      DataSet->DisableControls();
      ControlsDisabled = true;
    }
    const bool Multi = FOptions.Contains(dgMultiSelect);
    // In anti-selection the run takes the opposite of the anchor's first state: starting on a
    // selected record, it deselects what it passes. It reads FSelectionAnchorSelected when called,
    // so that field must be set first.
    auto Mark = [&] { FBookmarks->SetCurrentRowSelected(FAntiSelection ? !FSelectionAnchorSelected : true); };
    while (Distance != 0) {
      bool MarkNew = false;
      if (Multi) {
        if (!Select) {
          CancelShiftSelection();
        } else if (FSelecting) {
          // Order is the side of the anchor the current record is on: -1 before it, 1 after it, 0
          // on it.
          Integer Order = DataSet->CompareBookmarks(DataSet->GetBookmark(), FSelectionAnchor);
          Order = Order < 0 ? -1 : Order > 0 ? 1 : 0;
          // Moving back towards the anchor shrinks the run, so the record about to be left loses
          // its mark. With the anchor at 5 and the current record at 8, a step of -1 meets Order 1
          // and unmarks 8 before going to 7. On the anchor Order is 0, which equals neither step,
          // so the run grows instead.
          if (Step == -Order)
            FBookmarks->SetCurrentRowSelected(FAntiSelection ? FSelectionAnchorSelected : false);
          else
            MarkNew = true;
        } else {
          // First step of a run: the anchor's own state has to be read before Mark changes it, as
          // anti-selection is measured against it.
          FSelectionAnchor = DataSet->GetBookmark();
          FSelectionAnchorSelected = FBookmarks->GetCurrentRowSelected();
          Mark();
          FSelecting = true;
          MarkNew = true;
        }
      }
      // A move of 0 records means there is nothing further that way. With ToEnd this is what ends
      // the loop, since Distance is then never reduced.
      if (MoveBy(Step) == 0) {
        StoppedAtEnd = true;
        break;
      }
      // Marking waits until the move has succeeded, so it falls on the record reached and not a
      // second time on the one left.
      if (MarkNew) Mark();
      // Works for both signs: -3 goes to -2, -1 and 0 as Step is -1.
      if (!ToEnd) Distance -= Step;
    }
  } else {
    Select = Select && CanSelectType(gstRectangle);
    if (Select) {
      BeginUpdate();
      TKeyScope Close{[this] { EndUpdate(); }};
      TDBGridKvSelectionRect* Rect = FSelection->GetRect();
      // An existing rectangle keeps its starting cell and is only stretched; any other selection
      // is replaced by a new rectangle that starts at the current cell, taken before the move.
      if (FSelection->GetSelectionType() != gstRectangle) {
        Rect->Clear();
        Rect->Select(GetSelectedIndex(), DataSet->GetBookmark(), false);
      }
      if (!ToEnd)
        MoveBy(Distance);
      else if (Step > 0)
        DataLast();
      else
        DataFirst();
      Rect->Select(GetSelectedIndex(), DataSet->GetBookmark(), true);
    } else {
      MoveBy(Distance);
    }
  }
  // StoppedAtEnd is set only by the row-mode loop; a rectangle or plain move repaints at once even
  // if it couldn't go the whole distance.
  if (!StoppedAtEnd && GetUpdateLock() == 0 && HandleAllocated()) Update();
}

void TCustomDBGridKv::MoveToDataColumn(Integer Index, Integer Step, bool ExtendRect) {
  // Makes data column Index current. A non-zero Step gives the direction in which hidden columns
  // are skipped, and ExtendRect stretches the cell rectangle to the new column. Pending text is
  // stored first, then come ColExit, the move itself and ColEnter.
  TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
  const bool Extend = ExtendRect && DataSet && !FOptions.Contains(dgRowSelect) && CanSelectType(gstRectangle);
  TDBGridKvSelectionRect* Rect = FSelection->GetRect();
  if (Extend && FSelection->GetSelectionType() != gstRectangle) {
    Rect->Clear();
    Rect->Select(GetSelectedIndex(), DataSet->GetBookmark(), false);
  }
  // The trailing fixed columns are never made current here.
  const Integer Last = GetColumns()->GetCount() - FContraColCount - 1;
  // With 10 columns of which 2 are trailing fixed ones, Last is 7. When no other column is left it
  // is -1 and nothing happens.
  if (Last < 0) return;
  // Callers may pass an index one step outside: Left on column 0 asks for -1 and stays on 0.
  Index = std::max(0, std::min(Index, Last));
  if (Step != 0) {
    while (Index >= 0 && Index <= Last && !GetColumns()->GetColumn(Index)->GetVisible()) Index += Step;
    // Only hidden columns lay that way, so the current column stays and a running in-place search
    // isn't stopped.
    if (Index < 0 || Index > Last) return;
  }
  if (Index != GetSelectedIndex()) {
    // Must come before the column changes, as the pending text belongs to the old one. If storing
    // it throws, the column hasn't moved yet.
    GetDataLink()->UpdateRecord();
    // A ColExit handler may itself change the column and come back in here; the flag keeps that
    // inner call from firing ColExit again.
    if (!FInColExit) {
      const Integer Before = GetSelectedIndex();
      FInColExit = true;
      TKeyScope Exit{[this] { FInColExit = false; }};
      ColExit();
      // The handler chose another column, and that choice wins over the one asked for.
      if (GetSelectedIndex() != Before) return;
    }
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
    // In the row panel the data column is held in FInRowPanelCol while the grid's column is pinned
    // to the first one after the indicator; the row is repainted by hand, since the grid's column
    // may not change.
    if (FGridRowPanel->GetActive()) {
      FInRowPanelCol = Index;
      if (GetColCount() > FIndicatorOffset) SetCol(FIndicatorOffset);
      InvalidateRow(GetRow());
    } else if (!FOptions.Contains(dgRowSelect)) {
      SetCol(DataColToGridCol(Index));
    }
    if (FInplaceEdit) FInplaceEdit->FClickTime = 0;
    TColumnKv* Column = GetColumns()->GetColumn(Index);
    // Check box and image columns get no editor, and the filter editor isn't disturbed while it is
    // in use.
    if (FOptions.Contains(dgAlwaysShowEditor) && !FFilterEditMode && !IsCheckKindBar(Column)) ShowEditor();
    ColEnter();
  }
  // Also reached when the column didn't change, so that the rectangle still takes in the current
  // cell.
  if (Extend) Rect->Select(GetSelectedIndex(), DataSet->GetBookmark(), true);
  StopInplaceSearch();
  // Read again, because a ColEnter handler may have moved on. Each call resets the base column of
  // vertical moves; RowPanelVertStep therefore puts its own back afterwards.
  const Integer Current = GetSelectedIndex();
  if (Current >= 0) GetColumns()->SetUpDownBaseColumn(GetColumns()->GetColumn(Current));
}

// ---- The steps of the keys ------------------------------------------------------------------------------

void TCustomDBGridKv::DownStep(bool Select, TShiftState Shift) {
  // One row down, and a new record once the end is passed. Select and Shift matter only for the
  // selecting move.
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  const bool CanAppend = DataSet->GetCanModify() && !GetReadOnly() && FOptions.Contains(dgEditing) &&
                         GetAllowedOperations().Contains(alopAppendKv);
  bool Appended = false;
  if (DataSet->GetState() == dsInsert && !DataSet->GetModified() && !GetDataLink()->GetModified()) {
    // An untouched new record at the end stays; one in the middle goes.
    if (DataSet->GetEof()) return;
    // Dropping the untouched record takes the place of the move.
    DataSet->Cancel();
  } else if (Shift.Contains(ssShift)) {
    // Where rectangles aren't allowed, Shift selects whole rows instead.
    MoveBySelecting(Select, 1, false, !FAllowedSelections.Contains(gstRectangle));
  } else {
    CancelShiftSelection();
    // Grouped, the move past the last record row adds the record to that row's group itself.
    Appended = CanAppend && FDataGrouping->IsGroupingWorks();
    MoveByAppending(1, Appended);
  }
  // Tested after the move, whichever way it was made. Appended stops a second new record when the
  // grouped move was already allowed to add one.
  if (CanAppend && !Appended && GetEof()) DataAppend();
}

void TCustomDBGridKv::UpStep(bool Select, TShiftState Shift) {
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  // The reverse of DownStep: here it is the untouched new record at the end that is dropped, and
  // the cancel stands for the move up.
  if (DataSet->GetState() == dsInsert && !DataSet->GetModified() && !GetDataLink()->GetModified() &&
      DataSet->GetEof()) {
    DataSet->Cancel();
  } else if (Shift.Contains(ssShift)) {
    MoveBySelecting(Select, -1, false, !FAllowedSelections.Contains(gstRectangle));
  } else {
    CancelShiftSelection();
    MoveBy(-1);
  }
}

void TCustomDBGridKv::TabStep(bool GoForward) {
  CancelShiftSelection();
  BeginUpdate();
  TKeyScope Close{[this] { EndUpdate(); }};
  const Integer Index = GetSelectedIndex();
  TColumnKv* Current = Index >= 0 ? GetColumns()->GetColumn(Index) : nullptr;
  if (!Current) return;
  // Getting the same column back is taken to mean that the row has no further tab column that way,
  // and the step goes on to another row.
  TColumnKv* Next = GetColumns()->GetNextTabColumn(Current, GoForward);
  if (Next == Current) {
    if (GoForward) {
      // An empty shift state is passed on purpose here and in the backward case: Shift held with
      // Tab means backwards and must not extend the selection.
      DownStep(false, {});
      if (TColumnKv* First = GetColumns()->GetFirstTabColumn()) SetSelectedIndex(First->GetIndex());
    } else {
      UpStep(false, {});
      if (FDataGrouping->IsGroupingWorks() && !CurrentGroupNodeIsNotRecord())
        if (TColumnKv* LastTab = GetColumns()->GetLastTabColumn()) SetSelectedIndex(LastTab->GetIndex());
    }
  } else if (Next) {
    SetSelectedIndex(Next->GetIndex());
  }
  // The arrival cell's text is selected whole, so that typing replaces it.
  if (GetEditorMode() && FInplaceEdit) FInplaceEdit->SelectAll();
}

// Moves one cell up or down inside the row panel, and to the neighbouring record when
// GetNextVertColumn gives the current column back, which is taken as no cell further that way.
void TCustomDBGridKv::RowPanelVertStep(bool GoDown) {
  TDBGridColumnsKv* Columns = GetColumns();
  const Integer Index = GetSelectedIndex();
  if (Index < 0) return;
  TColumnKv* Current = Columns->GetColumn(Index);
  // Taken before the first move, because every SetSelectedIndex overwrites the base column.
  // Restoring it at the end lets a run of Up or Down keep the column it began from.
  TColumnKv* Base = Columns->GetUpDownBaseColumn() ? Columns->GetUpDownBaseColumn() : Current;
  TColumnKv* Answer = Columns->GetNextVertColumn(Current, GoDown);
  if (!Answer) return;
  if (!GoDown) {
    if (Answer != Current || GetDataLink()->GetBOF()) {
      SetSelectedIndex(Answer->GetIndex());
    } else {
      // The cell at the far end is chosen before the record changes, so that the move enters the
      // upper record from below. If the step ran into the beginning, the old cell is taken again.
      if (TColumnKv* Bottom = Columns->GetBottomColumn(Answer)) SetSelectedIndex(Bottom->GetIndex());
      UpStep(false, {});
      if (GetDataLink()->GetBOF()) SetSelectedIndex(Answer->GetIndex());
    }
  } else if (Answer == Current) {
    if (!GetDataLink()->GetEOF()) {
      if (TColumnKv* Top = Columns->GetTopColumn(Answer)) SetSelectedIndex(Top->GetIndex());
      // Held until the block ends, so it covers both the step and the return to the old cell at
      // the end of the data, and it is lifted even if the step throws.
      FLockAutoShowCurCell = true;
      TKeyScope Unlock{[this] { FLockAutoShowCurCell = false; }};
      DownStep(false, {});
      if (GetDataLink()->GetEOF()) SetSelectedIndex(Answer->GetIndex());
    }
  } else {
    SetSelectedIndex(Answer->GetIndex());
  }
  Columns->SetUpDownBaseColumn(Base);
}

void TCustomDBGridKv::EnterFilterRow() {
  // Without row selection the filter edit starts in the current column. With it, the search begins
  // at the last filter column and goes right to the first one that can be edited.
  if (!FOptions.Contains(dgRowSelect)) {
    StartFilterEdit(GetSelectedIndex());
    return;
  }
  const Integer Count = GetColumns()->GetCount();
  Integer Index = std::max(FFilterCol, 0);
  while (Index < Count && !IsFilterEditColumn(Index)) ++Index;
  const Integer GridCol = Index < Count ? DataColToGridCol(Index) : -1;
  // Fixed columns count as in view at any scroll position. With an indicator offset of 1, 2 fixed
  // columns, the left column 5 and the last full one 9, grid columns 1 and 5 to 8 pass, while 2 to
  // 4 are scrolled away and 9 is already too far.
  const bool InView = GridCol >= FIndicatorOffset && (GridCol < GetFixedColCount() || GridCol >= GetLeftCol()) &&
                      GridCol < GetLastFullVisibleCol();
  if (!InView) {
    // The remembered column can't be seen, so the choice starts afresh from the first scrolled
    // column; if nothing to its right can be edited, no filter edit starts.
    Index = GridColToDataCol(std::max(GetLeftCol(), Integer(FIndicatorOffset)));
    while (Index < Count && !IsFilterEditColumn(Index)) ++Index;
  }
  if (Index >= 0 && Index < Count) StartFilterEdit(Index);
}

// ---- KeyDown --------------------------------------------------------------------------------------------

void TCustomDBGridKv::KeyDown(Word& Key, TShiftState Shift) {
  const bool Ctrl = Shift.Contains(ssCtrl);
  // Set anew for each key, before any return, because MoveBySelecting and its marks depend on it.
  FAntiSelection = Ctrl || !FOptionsKv.Contains(dghClearSelection);
  // The inherited handling goes first, so whatever it calls can swallow the key by setting it to
  // 0.
  TWinControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  const bool Active = GetDataLink()->GetActive();
  // Up leaves the data for the filter row only from the first record, or from anywhere with Ctrl.
  // This precedes the group row test, so it works from a group row as well.
  if (Key == VK_UP && Active && FSTFilter->GetVisible() && FSTFilter->GetLocation() == stflUnderTitleFilterKv &&
      (GetBof() || Ctrl)) {
    EnterFilterRow();
    Key = 0;
    return;
  }
  // From here on the arrows mean column order, not screen direction: under right-to-left reading a
  // pressed Left arrives below as VK_RIGHT. PlainKeyDown turns this back where it scrolls the
  // screen.
  if (UseRightToLeftAlignment()) {
    if (Key == VK_LEFT)
      Key = VK_RIGHT;
    else if (Key == VK_RIGHT)
      Key = VK_LEFT;
  }
  if (!Active || !CanGridAcceptKey(Key, Shift)) return;
  // Group and footer rows have their own keys, and the short cuts below don't reach them.
  if (CurrentGroupNodeIsNotRecord()) {
    if (GroupNodeType(FCurGroupDataNode) == dntDataGroupKv)
      GroupRowKeyDown(Key, Shift);
    else
      GroupFooterRowKeyDown(Key, Shift);
    return;
  }
  if (!ShortCutKeyDown(Key, Shift) || Key == 0) return;
  if (Ctrl)
    CtrlKeyDown(Key, Shift);
  else
    PlainKeyDown(Key, Shift);
  // Does something only for a plain Delete, which PlainKeyDown leaves unused for this step.
  ClearCheckboxValue(Key, Shift);
}

// The grid-wide short cuts; false when processing stops here.
bool TCustomDBGridKv::ShortCutKeyDown(Word& Key, TShiftState Shift) {
  // The first match wins, so the order of the tests decides between equal short cuts. A match
  // alone doesn't use the key up: only the cell button and F2 in the in-cell search set it to 0,
  // and the rest goes on to the Ctrl or plain keys.
  const TShortCut Pressed = ShortCut(Key, Shift);
  const Integer Index = GetSelectedIndex();
  TColumnKv* Column = Index >= 0 ? GetColumns()->GetColumn(Index) : nullptr;
  const bool EditorShown = FInplaceEdit && FInplaceEdit->GetVisible();
  if (Pressed == DBGridKvSTFilterEditorKey && FSTFilter->GetVisible() &&
      FSTFilter->GetLocation() == stflInTitleFilterKv && Column && Column->GetSTFilter()->GetVisible()) {
    DropDownInTitleFilterList(Column);
  } else if (Pressed == FSearchPanel->GetShortCut() && FSearchPanel->GetEnabled()) {
    SetSearchPanelMode(true);
  } else if (Pressed == DBGridKvSetValueFromPrevRecordKey) {
    SetValueFromPrevRecord();
  } else if (Pressed == DBGridKvInplaceSearchKey && FOptionsKv.Contains(dghIncSearch)) {
    // When both short cuts are the same key, the first press starts the in-place search and the
    // second trades it for the find dialog.
    if (FInplaceSearching && FOptionsKv.Contains(dghDialogFind) && DBGridKvFindDialogKey == DBGridKvInplaceSearchKey) {
      StopInplaceSearch();
      ExecuteFindDialog(this, String(), IsFindDialogShowAsModal());
    } else {
      StartInplaceSearch(String(), -1, ltdAllKv);
    }
  } else if (Pressed == DBGridKvFindDialogKey && FOptionsKv.Contains(dghDialogFind)) {
    ExecuteFindDialog(this, String(), IsFindDialogShowAsModal());
  } else if (TCellButtonKv* Button = Column ? Column->GetCellButtons()->GetButtonByShortCut(Pressed) : nullptr) {
    Button->DoDownUpAction();
    Key = 0;
  } else if (FInplaceSearching && !EditorShown) {
    // The key isn't used up, so F2 ends the search and then opens the editor in PlainKeyDown, and
    // Escape goes on to its usual reset.
    if ((Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_F2) && Shift.Empty()) {
      StopInplaceSearch();
    } else if (Key == VK_BACK && Shift.Empty()) {
      String Text = FInplaceSearchText;
      // A character outside the basic plane takes two units and must go whole: a text of 3 units
      // ending in such a pair keeps 1.
      Integer Cut = !Text.empty() && IS_LOW_SURROGATE(Text.back()) && Text.length() > 1 ? 2 : 1;
      if (!Text.empty()) Text.erase(Text.length() - std::min<size_t>(Cut, Text.length()));
      // Shortening the prefix doesn't search again or move the record; it repaints the row and
      // gives the user the full time-out once more.
      FInplaceSearchText = Text;
      InvalidateRow(GetRow());
      StartInplaceSearchTimer();
    } else if (Pressed == DBGridKvInplaceSearchNextKey) {
      StartInplaceSearch(String(), FInplaceSearchTimeOut, ltdDownKv);
    } else if (Pressed == DBGridKvInplaceSearchPriorKey) {
      StartInplaceSearch(String(), FInplaceSearchTimeOut, ltdUpKv);
    }
  } else if (FSearchPanelMode && FSearchPanel->GetLocation() == splCellInplaceKv) {
    // While the search panel works inside the cell it owns the keyboard: whatever the branch does,
    // only plain Left and Right go on to move the column.
    const bool Plain = NoModifiers(Shift);
    if (Plain && Key == VK_F2) {
      SetEditorMode(true);
      Key = 0;
    } else if (Plain && (Key == VK_RETURN || Key == VK_ESCAPE)) {
      FSearchPanel->CancelSearchPanelMode();
    } else if (Plain && Key == VK_BACK) {
      String Text = FSearchPanel->GetSearchingText();
      if (!Text.empty()) Text.erase(Text.length() - 1);
      FSearchPanel->SetSearchingText(Text);
    } else if (Plain && Key == VK_DOWN) {
      FSearchPanel->FindNext();
    } else if (Plain && Key == VK_UP) {
      FSearchPanel->FindPrev();
    }
    return Plain && (Key == VK_LEFT || Key == VK_RIGHT);
  }
  return true;
}

void TCustomDBGridKv::CtrlKeyDown(Word& Key, TShiftState Shift) {
  TGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  const bool Multi = Shift.Contains(ssShift) && FOptions.Contains(dgMultiSelect);
  // Only the unshifted moves between records end a selection run; Ctrl with a letter or Insert
  // must keep it, or there would be nothing left to copy.
  if (!Shift.Contains(ssShift) &&
      (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_END || Key == VK_HOME || Key == VK_UP || Key == VK_DOWN))
    CancelShiftSelection();
  auto MoveInView = [&](Integer Distance) {
    if (Multi)
      MoveBySelecting(true, Distance, false, false);
    else
      MoveBy(Distance);
  };
  // The clipboard procedures are replaceable and may be null; the key then still counts as used.
  auto Clip = [this](TDBGridKvClipboardProc Proc) {
    if (Proc) Proc(this, false);
  };
  switch (Key) {
    case VK_UP:
    // Goes to the first record in view: from buffer row 3 the distance is -3, and from row 0 it is
    // 0.
    case VK_PRIOR: MoveInView(-Link->GetActiveRecord()); break;
    case VK_DOWN:
      // An active detail panel takes Ctrl+Down for itself; even if the handler says that this row
      // has none, the record doesn't move.
      if (FRowDetailPanel->GetActive()) {
        bool HasPanel = true;
        if (FOnCheckRowHaveDetailPanel) FOnCheckRowHaveDetailPanel(this, HasPanel);
        if (HasPanel) {
          FRowDetailPanel->SetVisible(true);
          if (TRowDetailPanelControlKv* Control = FRowDetailControl; Control && Control->CanFocus()) Control->SetFocus();
        }
        break;
      }
      [[fallthrough]];
    // Goes to the last record in view: with a buffer of 10 and the active row 3 the distance is 10
    // - 3 - 1 = 6.
    case VK_NEXT: MoveInView(Link->GetBufferCount() - Link->GetActiveRecord() - 1); break;
    case VK_HOME:
      if (Multi)
        MoveBySelecting(true, -1, true, false);
      else
        DataFirst();
      break;
    case VK_END:
      if (Multi)
        MoveBySelecting(true, 1, true, false);
      else
        DataLast();
      break;
    // Starting at the edge and stepping inwards finds the outermost visible column.
    case VK_LEFT: MoveToDataColumn(0, 1, false); break;
    case VK_RIGHT: MoveToDataColumn(GetColumns()->GetCount() - 1, -1, false); break;
    case VK_INSERT:
    case 'C':
      // An action that is refused still uses the key up, here and in the cases below.
      if (CheckCopyAction() && FEditActions.Contains(geaCopyKv)) Clip(CopyDBGridKvToClipboardProc);
      break;
    case 'X':
      if (CheckCutAction() && FEditActions.Contains(geaCutKv)) Clip(CutDBGridKvToClipboardProc);
      break;
    case 'V':
      // During an in-place search the clipboard text goes to the search and not into the cells.
      if (FInplaceSearching)
        StartInplaceSearch(Clipboard()->GetAsText(), FInplaceSearchTimeOut, ltdAllKv);
      else if (CheckPasteAction() && FEditActions.Contains(geaPasteKv))
        Clip(PasteDBGridKvFromClipboardProc);
      break;
    case 'A':
      // Only Ctrl alone counts; with Shift or Alt added the key is used up without selecting
      // anything.
      if (Shift == TShiftState{ssCtrl}) {
        if (CheckSelectAllAction() && FEditActions.Contains(geaSelectAllKv))
          FSelection->SelectAll();
        else if (Link->GetActive() && CanSelectType(gstRecordBookmarks))
          FBookmarks->SelectAll();
      }
      break;
    case VK_DELETE:
      // Records are deleted when the grid's delete action is off or nothing is selected; otherwise
      // the selection goes to the delete procedure.
      if (!FEditActions.Contains(geaDeleteKv) || FSelection->GetSelectionType() == gstNon) {
        // The question comes last, so the user is asked only about a deletion that is otherwise
        // allowed.
        if (!GetReadOnly() && !DataSet->IsEmpty() && DataSet->GetCanModify() &&
            GetAllowedOperations().Contains(alopDeleteKv) && ConfirmDeleteRecords()) {
          if (FBookmarks->GetCount() > 0)
            FBookmarks->Delete();
          else
            DataSet->Delete();
        }
      } else if (CheckDeleteAction()) {
        Clip(DeleteDBGridKvSelectionProc);
      }
      break;
    // Returning here skips the reset below, so an unknown key stays alive for the caller.
    default: return;
  }
  Key = 0;
}

void TCustomDBGridKv::PlainKeyDown(Word& Key, TShiftState Shift) {
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  const bool Multi = Shift.Contains(ssShift) && FOptions.Contains(dgMultiSelect);
  // Without rectangles, Shift with Up, Down or a page key selects rows.
  const bool RowModeR = !FAllowedSelections.Contains(gstRectangle);
  const bool RowSelect = FOptions.Contains(dgRowSelect);
  const bool CellToCell =
      FGridRowPanel->GetActive() && FGridRowPanel->GetNavKeysNavigationType() == rpntCellToCellKv;
  const Integer Index = GetSelectedIndex();
  switch (Key) {
    case VK_TAB:
      if (Shift.Contains(ssAlt)) return;
      TabStep(!Shift.Contains(ssShift));
      break;
    case VK_RETURN:
      // Without the option Enter isn't used up here and goes on to its other handling.
      if (!FOptionsKv.Contains(dghEnterAsTab)) return;
      TabStep(!Shift.Contains(ssShift));
      break;
    case VK_ESCAPE: {
      GetDataLink()->Reset();
      ClearSelection();
      if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
      const TGridStateKv State = GetGridState();
      // Only a sizing or dragging in progress is called off, through the message Windows itself
      // uses to end mouse capture modes.
      if (State == gsRowSizingKv || State == gsColSizingKv || State == gsColMovingKv ||
          FDBGridKvState == dgsColSizing || FDBGridKvState == dgsRowMoving || FDBGridKvState == dgsGroupPanelTitleMoving)
        Perform(WM_CANCELMODE, 0, 0);
      break;
    }
    case VK_PRIOR:
      if (Multi) {
        MoveBySelecting(true, -VisibleDataRowCount(), false, RowModeR);
      } else {
        CancelShiftSelection();
        MoveBy(-VisibleDataRowCount());
      }
      break;
    case VK_NEXT:
      if (Multi) {
        MoveBySelecting(true, VisibleDataRowCount(), false, RowModeR);
      } else {
        CancelShiftSelection();
        // With 100 rows, top row 60 and 25 for the last full one, 100 - 60 - 25 = 15 is less than
        // 25, so 25 + 60 + 25 - 100 = 10 more records are fetched. From top row 40 the remainder
        // is 35 and nothing is fetched.
        const Integer LastFull = GetLastFullVisibleRow();
        // Near the end of what the table fetched, it fetches a page more before the move.
        if (FIntMemTable && GetRowCount() - GetTopRow() - LastFull < LastFull)
          FIntMemTable->FetchRecords(LastFull + GetTopRow() + LastFull - GetRowCount());
        MoveBy(VisibleDataRowCount());
      }
      break;
    case VK_HOME:
    case VK_END: {
      const bool Home = Key == VK_HOME;
      if (RowSelect) {
        Home ? DataFirst() : DataLast();
      } else if (GetColCount() == FIndicatorOffset + 1) {
        if (Multi) {
          MoveBySelecting(true, Home ? -1 : 1, true, false);
        } else {
          CancelShiftSelection();
          Home ? DataFirst() : DataLast();
        }
      } else {
        MoveToDataColumn(Home ? 0 : GetColumns()->GetCount() - 1, Home ? 1 : -1, Multi);
      }
      break;
    }
    case VK_LEFT:
    case VK_RIGHT: {
      const bool Forward = Key == VK_RIGHT;
      if (RowSelect) {
        // The left and right of the screen, whatever the reading order.
        const bool ScreenLeft = Forward == UseRightToLeftAlignment();
        // KeyDown has swapped the arrows under right-to-left reading, and the comparison undoes
        // it: a pressed Left comes in as VK_RIGHT, true equals true, and the screen scrolls left.
        // Left to right, Left gives false equals false and the same answer.
        HorzScroll(ScreenLeft ? SB_LINELEFT : SB_LINERIGHT, 0);
      } else if (Multi) {
        // Index may be -1 or the sum may fall outside; MoveToDataColumn clamps it.
        MoveToDataColumn(Index + (Forward ? 1 : -1), Forward ? 1 : -1, true);
      } else {
        CancelShiftSelection();
        if (CellToCell && Index >= 0) {
          TColumnKv* Next = GetColumns()->GetNextHorzColumn(GetColumns()->GetColumn(Index), Forward, false, false);
          if (Next) SetSelectedIndex(Next->GetIndex());
        } else {
          MoveToDataColumn(Index + (Forward ? 1 : -1), Forward ? 1 : -1, false);
        }
      }
      break;
    }
    case VK_UP:
      if (CellToCell)
        RowPanelVertStep(false);
      else
        UpStep(true, Shift);
      break;
    case VK_DOWN:
      // A detail panel that is open gets the focus in place of a move down.
      if (FRowDetailPanel->GetVisible()) {
        if (TRowDetailPanelControlKv* Control = FRowDetailControl; Control && Control->CanFocus()) Control->SetFocus();
      } else if (CellToCell) {
        RowPanelVertStep(true);
      } else {
        DownStep(true, Shift);
      }
      break;
    case VK_INSERT:
      if (!Shift.Contains(ssShift)) {
        if (DataSet->GetCanModify() && !GetReadOnly() && FOptions.Contains(dgEditing)) {
          CancelShiftSelection();
          // Inserting is preferred; a grid that may only append adds the record at the end
          // instead.
          if (GetAllowedOperations().Contains(alopInsertKv))
            DataInsert();
          else if (GetAllowedOperations().Contains(alopAppendKv))
            DataAppend();
        }
      } else if (FInplaceSearching) {
        StartInplaceSearch(Clipboard()->GetAsText(), FInplaceSearchTimeOut, ltdAllKv);
      } else if (CheckPasteAction() && FEditActions.Contains(geaPasteKv) && PasteDBGridKvFromClipboardProc) {
        PasteDBGridKvFromClipboardProc(this, false);
      }
      break;
    case VK_DELETE:
      if (!Shift.Contains(ssShift)) return;  // the clearing rule takes it
      if (CheckCutAction() && FEditActions.Contains(geaCutKv) && CutDBGridKvToClipboardProc)
        CutDBGridKvToClipboardProc(this, false);
      break;
    case VK_MULTIPLY:
    case VK_ADD:
    case VK_SUBTRACT: NumericKeyDown(Key); break;
    case VK_F2: SetEditorMode(true); break;
    default: return;
  }
  Key = 0;
}

void TCustomDBGridKv::NumericKeyDown(Word Key) {
  // In a tree the three keys work on the node: + expands, - collapses and * switches to the other
  // state. The detail panel gets them only when the table isn't shown as a tree.
  if (FIntMemTable && FIntMemTable->GetViewAsTreeList()) {
    const bool Expanded = FIntMemTable->GetTreeNodeExpanded();
    const bool Value = Key == VK_MULTIPLY ? !Expanded : Key == VK_ADD;
    const Integer MoveTo = FIntMemTable->SetTreeNodeExpanded(FIntMemTable->GetInstantReadCurRow(), Value);
    // Only a positive answer names a record to go to; otherwise the current one stays.
    if (MoveTo > 0) GetDataLink()->GetDataSet()->SetRecNo(MoveTo);
    return;
  }
  if (!FRowDetailPanel->GetActive()) return;
  bool HasPanel = true;
  if (FOnCheckRowHaveDetailPanel) FOnCheckRowHaveDetailPanel(this, HasPanel);
  if (!HasPanel) return;
  FRowDetailPanel->SetVisible(Key == VK_MULTIPLY ? !FRowDetailPanel->GetVisible() : Key == VK_ADD);
}

// Gives plain Delete a meaning in check box and image columns, where there is no text to erase:
// the value is emptied.
void TCustomDBGridKv::ClearCheckboxValue(Word& Key, TShiftState Shift) {
  if (Key != VK_DELETE || Shift.Contains(ssCtrl) || Shift.Contains(ssShift)) return;
  const Integer Index = GetSelectedIndex();
  if (Index < 0 || FOptions.Contains(dgRowSelect)) return;
  TColumnKv* Column = GetColumns()->GetColumn(Index);
  if (!IsCheckKindBar(Column)) return;
  TField* Field = Column->GetField();
  // A required field can't be left without a value, so it keeps the one it has.
  if (Field && !Field->GetRequired() && Column->CanModify(true)) Column->UpdateDataValues(String(), Variant(), false);
  // Used up even when the value was kept, so Delete does nothing else in such a column.
  Key = 0;
}

// ---- Characters -----------------------------------------------------------------------------------------

void TCustomDBGridKv::KeyPress(Char& Key) {
  // Enter becomes a Tab character here, so the store on the next line is then skipped; TabStep's
  // column change stores the text instead.
  if (FOptionsKv.Contains(dghEnterAsTab) && Key == 13) Key = 9;
  if (!FOptions.Contains(dgAlwaysShowEditor) && Key == 13) GetDataLink()->UpdateRecord();
  TCustomDBAxisGridKv::KeyPress(Key);
  // Filled only while WMCharGrid is handling a character; a key press from elsewhere never reaches
  // the searches.
  if (FCompleteKeyPress.empty() || Key == 0) return;
  // A copy is handed over because emptying it is the sign that the search took the character; Key
  // is then zeroed.
  String Text = FCompleteKeyPress;
  HandleSearchKeyPress(Text);
  if (Text.empty()) Key = 0;
}

void TCustomDBGridKv::HandleSearchKeyPress(String& Text) {
  const Integer Index = GetSelectedIndex();
  TColumnKv* Column = Index >= 0 ? GetColumns()->GetColumn(Index) : nullptr;
  const bool EditorShown = FInplaceEdit && FInplaceEdit->GetVisible();
  const bool InCellMode = FSearchPanelMode && FSearchPanel->GetLocation() == splCellInplaceKv;
  // Typing searches only where it wouldn't edit: in a column that can't be modified, or anywhere
  // if the option prefers searching.
  const bool TypingSearches =
      FOptionsKv.Contains(dghIncSearch) && (FOptionsKv.Contains(dghPreferIncSearch) || !(Column && Column->CanModify(false)));
  const bool StartsInplace = TypingSearches && !FOptions.Contains(dgAlwaysShowEditor) && !EditorShown;
  // The in-cell panel opens by typing only if in-place search doesn't claim the character, and
  // only where no editor would open or the panel is preferred to it.
  const bool ToPanel = !StartsInplace && !InCellMode && FSearchPanel->GetEnabled() &&
                       FSearchPanel->GetLocation() == splCellInplaceKv && GetColumns()->GetCount() > 0 &&
                       (!CanEditShow() || FSearchPanel->GetPreferSearchToEdit()) && !EditorShown;
  if (!StartsInplace && !ToPanel && !FInplaceSearching && !InCellMode) return;
  TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
  // Control characters such as Backspace sort below the space and are left out, as is an empty
  // text.
  if (Text < L" " || !DataSet || EditingState(DataSet)) return;
  if (StartsInplace || FInplaceSearching) {
    // A running search keeps the time-out it was started with; a new one takes the default.
    StartInplaceSearch(Text, FInplaceSearching ? FInplaceSearchTimeOut : DBGridKvInplaceSearchTimeOut, ltdAllKv);
    Text.clear();
    return;
  }
  if (ToPanel) SetSearchPanelMode(true);
  // Text typed for one column would be misleading in another, so a search limited to the current
  // column starts over when the column has changed.
  if (FSearchPanel->GetSearchScope() == gssCurrentColumnKv && Index != FSearchPanel->GetSearchingColumnIndex())
    FSearchPanel->SetSearchingText(String());
  const String Wanted = FSearchPanel->GetSearchingText() + Text;
  // A character that would make the text match nothing is refused.
  if (FSearchPanel->TryFindText(Wanted)) FSearchPanel->SetSearchingText(Wanted);
}

void TCustomDBGridKv::PassCharToFilterEdit(Char Ch) {
  UpdateFilterEditor();
  TCustomDBEditKv* Editor = FFilterEdit;
  // Posted rather than sent, so the editor receives it from the queue as if it had been typed
  // there. Without a visible editor the character is dropped.
  if (Editor && Editor->HandleAllocated() && Editor->GetVisible())
    ::PostMessageW(Editor->GetHandle(), WM_CHAR, WPARAM(Ch), 0);
}

void TCustomDBGridKv::WMCharGrid(TMessage& Message) {
  // The same message under another layout, so a character changed or zeroed by DoKeyPress is
  // changed in Message too.
  auto& KeyMessage = reinterpret_cast<TWMKey&>(Message);
  Char Ch = Char(Message.WParam);
  const Integer Index = GetSelectedIndex();
  TColumnKv* Column = Index >= 0 ? GetColumns()->GetColumn(Index) : nullptr;
  const bool Active = GetDataLink()->GetActive();
  // The decimal key types the locale's separator into a number: under a Turkish user '.' would
  // otherwise be read as the thousands separator and change the value typed.
  if (Ch == L'.' && Column && dynamic_cast<TNumericField*>(Column->GetField()) &&
      FormatSettings.DecimalSeparator != L'.') {
    Ch = FormatSettings.DecimalSeparator;
    // Written back as well, because the inherited handling reads the message and not Ch.
    Message.WParam = WPARAM(Ch);
  }
  // Emptied on every way out, so that KeyPress can't take an old character for a new one.
  FCompleteKeyPress = String(1, Ch);
  TKeyScope Empty{[this] { FCompleteKeyPress.clear(); }};
  // A character for the filter editor goes there and nowhere else, so that it changes no cell.
  if (FFilterEditMode && (Ch == 8 || Ch >= 32)) {
    PassCharToFilterEdit(Ch);
    return;
  }
  // The second half of a pair waits in the queue: the search sees the pair whole.
  bool Paired = false;
  MSG Next{};
  // Only looked at, not removed: whether the second half may go is known after the first has been
  // handled. U+1F600, for example, arrives as D83D and then DE00.
  if (IS_HIGH_SURROGATE(Ch) && HandleAllocated() &&
      ::PeekMessageW(&Next, GetHandle(), WM_CHAR, WM_CHAR, PM_NOREMOVE) && IS_LOW_SURROGATE(Char(Next.wParam))) {
    FCompleteKeyPress += Char(Next.wParam);
    Paired = true;
  }
  if (Column && IsCheckKindBar(Column) && Ch == L' ' && !FOptions.Contains(dgRowSelect)) {
    // The key press handlers see the space first; if they change or clear it, the check box isn't
    // switched. With Shift the value goes one step back instead of forward.
    DoKeyPress(KeyMessage);
    if (Char(KeyMessage.CharCode) == L' ')
      Column->SetNextFieldValue(KeyDataToShiftState(KeyMessage.KeyData).Contains(ssShift) ? -1 : 1);
    return;
  }
  bool Consumed = false;
  if (Active) {
    const bool EditorShown = FInplaceEdit && FInplaceEdit->GetVisible();
    const bool InCellMode = FSearchPanelMode && FSearchPanel->GetLocation() == splCellInplaceKv;
    // The states in which a character belongs to a search: one is already running, or typing would
    // start one because the column can't be edited or searching is preferred.
    const bool Searching =
        FInplaceSearching || InCellMode ||
        (FOptionsKv.Contains(dghIncSearch) &&
         (!IsColumnEditable(Column) ||
          (FOptionsKv.Contains(dghPreferIncSearch) && !FOptions.Contains(dgAlwaysShowEditor) && !EditorShown)));
    if (Searching && (Ch >= 32 || Ch == 8) && !EditingState(GetDataLink()->GetDataSet())) {
      // Goes straight to DoKeyPress, past the inherited window procedure; a character set to 0
      // tells that it was taken.
      Consumed = DoKeyPress(KeyMessage) || KeyMessage.CharCode == 0;
    } else if (((FIntMemTable && FIntMemTable->GetViewAsTreeList()) || FRowDetailPanel->GetActive()) &&
               (Ch == L'*' || Ch == L'+' || Ch == L'-')) {
      // The keypad's versions have already acted in NumericKeyDown, so these characters are kept
      // from the inherited handling too.
      Consumed = DoKeyPress(KeyMessage) || KeyMessage.CharCode == 0;
    } else {
      TCustomDBAxisGridKv::WndProc(Message);
    }
  } else {
    TCustomDBAxisGridKv::WndProc(Message);
  }
  // The search got the pair whole, so the waiting half must go or it would be searched for again
  // on its own. If the first half wasn't taken, the second arrives as a message of its own.
  if (Paired && Consumed) ::PeekMessageW(&Next, GetHandle(), WM_CHAR, WM_CHAR, PM_REMOVE);
}

// ---- The previous record's value ----------------------------------------------------------------------------

void TCustomDBGridKv::SetValueFromPrevRecord() {
  // Copies the value of the row above into the current cell: it reads that row without moving the
  // dataset, leaves it, and only then writes.
  TGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive()) return;
  const bool Grouped = ReadsGroupNodes();
  Integer Position;
  // The row is counted in the table's view rows when there is an in-memory table, and otherwise
  // within the data link's buffer, where the topmost record has no row above it.
  if (FIntMemTable)
    Position = Grouped && FCurGroupDataNode ? FCurGroupDataNode->GetDataSetRecordViewNo()
                                            : FIntMemTable->GetInstantReadCurRow();
  else
    Position = Link->GetActiveRecord();
  if (Position <= 0) return;
  const Integer Index = GetSelectedIndex();
  TColumnKv* Column = Index >= 0 ? GetColumns()->GetColumn(Index) : nullptr;
  if (!Column || !Column->CanModify(true)) return;
  TField* Field = Column->GetField();
  if (!Field) return;
  Variant Value;
  String Text;
  {
    // A grouped position is already a view row of the table, so the table is entered directly;
    // otherwise the grid's own enter chooses the way.
    if (Grouped)
      FIntMemTable->InstantReadEnter(Position - 1);
    else
      InstantReadRowEnter(Position - 1);
    // Made after the enter, so an enter that throws isn't followed by a leave. The leave runs at
    // the closing brace, before the update below, which must meet the current row again.
    TKeyScope Leave{[&] {
      if (Grouped)
        FIntMemTable->InstantReadLeave();
      else
        InstantReadRowLeave();
    }};
    // A lookup copies its keys; the text shown follows from them.
    TDBLookupDataKv* Lookup = Column->GetLookupParams();
    // The value has to be what UpdateDataValues can store, so for both kinds of lookup the key
    // fields are read and not the displayed result.
    if (Lookup->GetLookupActive())
      Value = Field->GetDataSet()->GetFieldValues(Lookup->GetKeyFieldNames());
    else if (Field->GetFieldKind() == fkLookup)
      Value = Field->GetDataSet()->GetFieldValues(Field->GetKeyFields());
    else
      Value = Field->GetValue();
    Text = Field->GetText();
  }
  ClearSelection();
  Column->UpdateDataValues(Text, Value, false);
  ShowEditor();
  if (FInplaceEdit && FInplaceEdit->GetVisible()) FInplaceEdit->SelectAll();
}
