#include "kvlib/dbgrid/dbgridkv/Actions.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/StdActns.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/grids/gridskv/GridFinally.h"

bool DBGridKvEditCommandOf(TBasicAction* Action, TGridEditActionKv& Command) {
  if (dynamic_cast<TEditCopy*>(Action))
    Command = geaCopyKv;
  else if (dynamic_cast<TEditPaste*>(Action))
    Command = geaPasteKv;
  else if (dynamic_cast<TEditCut*>(Action))
    Command = geaCutKv;
  else if (dynamic_cast<TEditSelectAll*>(Action))
    Command = geaSelectAllKv;
  else if (dynamic_cast<TEditDelete*>(Action))
    Command = geaDeleteKv;
  else
    return false;
  return true;
}

Word DBGridKvInterchangeFormat() {
  static const Word Format = Word(::RegisterClipboardFormatW(L"VCLDBIF"));
  return Format;
}

namespace {

// The accessory routine behind a clipboard or delete command (nil for select all).
TDBGridKvClipboardProc RoutineOf(TGridEditActionKv Command) {
  switch (Command) {
    case geaCopyKv: return CopyDBGridKvToClipboardProc;
    case geaPasteKv: return PasteDBGridKvFromClipboardProc;
    case geaCutKv: return CutDBGridKvToClipboardProc;
    case geaDeleteKv: return DeleteDBGridKvSelectionProc;
    default: return nullptr;
  }
}

// The enabling rule of a command.
bool CommandCheck(TCustomDBGridKv* Grid, TGridEditActionKv Command) {
  switch (Command) {
    case geaCopyKv: return Grid->CheckCopyAction();
    case geaPasteKv: return Grid->CheckPasteAction();
    case geaCutKv: return Grid->CheckCutAction();
    case geaSelectAllKv: return Grid->CheckSelectAllAction();
    case geaDeleteKv: return Grid->CheckDeleteAction();
  }
  return false;
}

}  // namespace

// ---- Actions ----------------------------------------------------------------------------------------

bool TCustomDBGridKv::ExecuteAction(TBasicAction* Action) {
  bool Result = GetDataLink()->ExecuteAction(Action);
  if (Result) return true;
  TGridEditActionKv Command;
  if (!Focused() || !DBGridKvEditCommandOf(Action, Command) || !FEditActions.Contains(Command)) return Result;
  const bool Check = CommandCheck(this, Command);
  if (!Check) return Result;
  if (Command == geaSelectAllKv) {
    FSelection->SelectAll();
    return true;
  }
  // A command whose routine is not installed is declined: the framework looks further.
  TDBGridKvClipboardProc Routine = RoutineOf(Command);
  if (!Routine) return Result;
  Routine(this, false);
  return true;
}

bool TCustomDBGridKv::UpdateAction(TBasicAction* Action) {
  if (GetDataLink()->UpdateAction(Action)) return true;
  TGridEditActionKv Command;
  if (!Focused() || !DBGridKvEditCommandOf(Action, Command) || !FEditActions.Contains(Command)) return false;
  auto* Custom = dynamic_cast<TCustomAction*>(Action);
  if (!Custom) return false;
  const bool Check = CommandCheck(this, Command);
  Custom->SetEnabled(Check && (Command == geaSelectAllKv || RoutineOf(Command)));
  return true;
}

bool TCustomDBGridKv::CheckCopyAction() { return GetDataLink()->GetActive(); }

bool TCustomDBGridKv::CheckPasteAction() {
  TGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive() || GetReadOnly()) return false;
  TDataSet* DataSet = Link->GetDataSet();
  if (!DataSet->CanModify()) return false;
  TClipboard* Clip = Clipboard();
  if (!Clip->HasFormat(DBGridKvInterchangeFormat()) && !Clip->HasFormat(CF_UNICODETEXT) && !Clip->HasFormat(CF_TEXT))
    return false;
  return DataSet->GetState() == dsInsert || GetAllowedOperations().Contains(alopUpdateKv);
}

bool TCustomDBGridKv::CheckCutAction() { return CheckCopyAction() && CheckDeleteAction(); }

bool TCustomDBGridKv::CheckSelectAllAction() {
  TGridDataLinkKv* Link = GetDataLink();
  return Link->GetActive() && !Link->GetDataSet()->IsEmpty() && FAllowedSelections.Contains(gstAll);
}

bool TCustomDBGridKv::CheckDeleteAction() {
  TGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive() || GetReadOnly()) return false;
  TDataSet* DataSet = Link->GetDataSet();
  if (DataSet->IsEmpty() || !DataSet->CanModify()) return false;
  switch (FSelection->GetSelectionType()) {
    case gstRecordBookmarks:
    case gstAll: return GetAllowedOperations().Contains(alopDeleteKv);
    case gstRectangle:
    case gstColumns: return GetAllowedOperations().Contains(alopUpdateKv);
    default: return false;
  }
}

TRect TCustomDBGridKv::DataRect() {
  TRect R;
  GridRectToClientRect(DataBox(), R, true, false);
  return R;
}

// ---- Sort marking -------------------------------------------------------------------------------------

void TCustomDBGridKv::SortMarkingChanged() {
  if (!FOptionsKv.Contains(dghAutoSortMarking)) return;
  if (FOnSortMarkingChanged)
    FOnSortMarkingChanged(this);
  else
    DefaultApplySorting();
}

void TCustomDBGridKv::EndSortMarking() {
  if (!FSortMarking) return;
  FSortMarking = false;
  SortMarkingChanged();
}

void TCustomDBGridKv::SetSortMarkedColumns() {
  // The markers decide what is sorted, the indexes only in which order: an unmarked title holds
  // no index, and the marked ones are numbered 1..n in the order of their indexes (those without
  // one, or with a place beyond the columns, after them in column order), so that the titles
  // show the order the list sorts by.
  FSortMarkedColumns->Clear();
  TDBGridColumnsKv* Columns = GetColumns();
  std::vector<std::pair<Integer, TColumnKv*>> Marked;
  // The count is read on every turn: a title made on first use may bring a column update that
  // changes the columns under the loop.
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* Column = Columns->GetColumn(I);
    TColumnTitleKv* Title = Column->GetTitle();
    if (Title->FSortMarker == smNoneKv) {
      Title->FSortIndex = 0;
      continue;
    }
    Marked.emplace_back(Title->FSortIndex >= 1 ? Title->FSortIndex : std::numeric_limits<Integer>::max(), Column);
  }
  // A place beyond the columns (a form or a store edited by hand) counts as none.
  for (auto& [SortIndex, Column] : Marked)
    if (SortIndex > Columns->GetCount()) SortIndex = std::numeric_limits<Integer>::max();
  std::stable_sort(Marked.begin(), Marked.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  for (size_t I = 0; I < Marked.size(); ++I) {
    Marked[I].second->GetTitle()->FSortIndex = Integer(I) + 1;
    FSortMarkedColumns->Add(Marked[I].second);
  }
}

bool TCustomDBGridKv::TakeSortMarkedColumnLeft() { return std::exchange(FSortMarkedColumnLeft, false); }

void TCustomDBGridKv::ClearSortMarkers() {
  TDBGridColumnsKv* Columns = GetColumns();
  Columns->BeginUpdate();
  TGridFinallyKv End([Columns] { Columns->EndUpdate(); });
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    Columns->GetColumn(I)->GetTitle()->SetSortIndex(0);
    Columns->GetColumn(I)->GetTitle()->SetSortMarker(smNoneKv);
  }
}

void TCustomDBGridKv::KeyUp(Word& Key, TShiftState Shift) {
  if (Key == VK_CONTROL) EndSortMarking();
  TCustomDBAxisGridKv::KeyUp(Key, Shift);
}
