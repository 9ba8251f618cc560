/*
 * Gives the cell editor the grid's own keys and marks required fields that are still empty. A key
 * press is compared with the grid's short cuts first; a match is carried out by the grid and the
 * key cleared, and other keys go on to the inherited editor. Painting runs the inherited paint and
 * then adds the mark.
 */
#include "kvlib/dbgrid/dbgridkv/InplaceEdit.h"

#include "framework/DB.h"
#include "framework/Graphics.h"
#include "framework/menus/ShortCut.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"

// A grid's center takes precedence over the global hook; with neither, or with no grid, nothing
// happens.
void ExecuteFindDialog(TCustomDBGridKv* Grid, const String& Text, bool Modal) {
  if (!Grid) return;
  if (TDBGridKvCenter* Center = Grid->GetDBGridCenter())
    Center->ExecuteFindDialog(Grid, Text, 0, Modal);
  else if (ExecuteDBGridKvFindDialogProc)
    ExecuteDBGridKvFindDialogProc(Grid, Text, String(), TColumnFieldsArrKv(), Modal);
}

// Null when the editor sits in another kind of grid, so callers test the result.
TCustomDBGridKv* TDBGridInplaceEdit::GetDBGrid() const { return dynamic_cast<TCustomDBGridKv*>(GetInplaceEditGrid()); }

void TDBGridInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  TCustomDBGridKv* Grid = GetDBGrid();
  if (!Grid) {
    TDBAxisGridInplaceEdit::KeyDown(Key, Shift);
    return;
  }
  const TShortCut Pressed = ShortCut(Key, Shift);
  const TDBGridKvOptions Options = Grid->GetOptionsKv();
  // Enter is compared by key alone, so it counts with any shift state, but an open MRU list keeps
  // it for itself.
  if ((Key == VK_RETURN && !IsMRUListDroppedDown() && Options.Contains(dghEnterAsTab)) ||
      Pressed == DBGridKvSetValueFromPrevRecordKey) {
    Grid->KeyDown(Key, Shift);
    Key = 0;
  } else if (Pressed == DBGridKvInplaceSearchKey && Options.Contains(dghIncSearch)) {
    // When both features share one key, the first press starts the search and a second one during
    // the search ends it and opens the find dialog.
    if (Grid->GetInplaceSearching() && Options.Contains(dghDialogFind) &&
        DBGridKvFindDialogKey == DBGridKvInplaceSearchKey) {
      Grid->StopInplaceSearch();
      ExecuteFindDialog(Grid, GetSelText(), Grid->IsFindDialogShowAsModal());
    } else {
      // The time-out of -1 starts no timer, so the search stays until something else stops it.
      Grid->StartInplaceSearch(String(), -1, ltdAllKv);
    }
    Key = 0;
  } else if (Pressed == DBGridKvFindDialogKey && Options.Contains(dghDialogFind)) {
    ExecuteFindDialog(Grid, GetSelText(), Grid->IsFindDialogShowAsModal());
    Key = 0;
  } else if (Pressed == Grid->GetSearchPanel()->GetShortCut() && Grid->GetSearchPanel()->GetEnabled()) {
    Grid->SetSearchPanelMode(true);
    Key = 0;
  } else {
    TDBAxisGridInplaceEdit::KeyDown(Key, Shift);
  }
}

void TDBGridInplaceEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TControl::MouseDown(Button, Shift, X, Y);
}

void TDBGridInplaceEdit::Invalidate() {
  TCustomDBGridKv* Grid = GetDBGrid();
  if (Grid && Grid->GetGridRowPanel()->GetActive())
    Perform(CM_INVALIDATE, 0, 0);
  else
    TDBAxisGridInplaceEdit::Invalidate();
}

void TDBGridInplaceEdit::Paint() {
  TDBAxisGridInplaceEdit::Paint();
  DrawRequiredState(GetCanvas());
}

void TDBGridInplaceEdit::DrawRequiredState(TCanvas* ACanvas) {
  TCustomDBGridKv* Grid = GetDBGrid();
  if (!Grid || !ACanvas) return;
  const Integer Index = Grid->GetSelectedIndex();
  if (Index < 0 || Index >= Grid->GetColumns()->GetCount()) return;
  TColumnKv* Column = Grid->GetColumns()->GetColumn(Index);
  TField* Field = Column->GetField();
  TDataSet* DataSet = Grid->GetDataLink()->GetActive() ? Grid->GetDataLink()->GetDataSet() : nullptr;
  // Evaluated left to right, so the dataset and the field are tested for null before they are
  // used.
  bool Due = Column->GetHighlightRequired() && DataSet &&
             (DataSet->GetState() == dsEdit || DataSet->GetState() == dsInsert) && Field && Field->GetRequired() &&
             Field->IsNull();
  // The column's handler runs even when Due is false, and before the test that leaves.
  if (auto Check = Column->GetOnCheckDrawRequiredState()) Check(Column, GetText(), Due);
  if (!Due) return;
  const TRect R = GetEditRect();
  const Integer Y = GetHeight() - 2;
  // Every second pixel, on the row above the editor's last: with R from 0 to 20, X runs 2, 4 and
  // so on to 16.
  for (Integer X = R.Left + 2; X < R.Right - 3; X += 2) ACanvas->SetPixel(X, Y, clRed);
}
