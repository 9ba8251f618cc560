// The grid's operations not built yet: the inactive answer, or the inherited behaviour for an
// override. Some small answers are complete already and stay here until their part moves them.

#include "kvlib/dbgrid/dbgridkv/Stubs.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/Menus.h"
#include "kvlib/grids/GridToolCtrlsKv.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/dbgrid/dbgridkv/Titles.h"

bool TCustomDBGridKv::CanShowFilterEditor() {
  return FFilterEditMode && !(FSelection->GetSelectionType() != gstNon && FOptionsKv.Contains(dghClearSelection));
}
void TCustomDBGridKv::GroupTreeUpdateAllDataRowHeights() {}
Integer TCustomDBGridKv::GroupTreeInstantReadRowHeight() { return 0; }
bool TCustomDBGridKv::IsUseMultiTitle() { return GetUseMultiTitle() && !FGridRowPanel->GetActive(); }
Integer TCustomDBGridKv::HiddenColumnWidth() { return 0; }
Integer TCustomDBGridKv::EmptyRowHeight() { return 0; }
bool TCustomDBGridKv::CanEditModifyCell() { return TCustomDBAxisGridKv::CanEditModifyCell(); }
bool TCustomDBGridKv::CanAppendOrEdit() { return TCustomDBAxisGridKv::CanAppendOrEdit(); }
void TCustomDBGridKv::RecordChanged(TField* Field) { TCustomDBAxisGridKv::RecordChanged(Field); }
void TCustomDBGridKv::UpdateData() { TCustomDBAxisGridKv::UpdateData(); }
TSizeGripPanelKv* TCustomDBGridKv::CreateCornerPanel() { return TCustomDBAxisGridKv::CreateCornerPanel(); }
void TCustomDBGridKv::CreateParams(TCreateParams& Params) { TCustomDBAxisGridKv::CreateParams(Params); }
void TCustomDBGridKv::CelLenChanged(TGridAxisDataKv* Axis, Integer Index, Integer OldLen) {
  if (Axis == GetVertAxis()) {
    FDataRowHeightsStandard = false;
    FGroupRowHeightsWalkedRows = -1;
  }
  TCustomDBAxisGridKv::CelLenChanged(Axis, Index, OldLen);
}
void TCustomDBGridKv::GetHorzScrollBarParams(Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) { TCustomDBAxisGridKv::GetHorzScrollBarParams(Position, Min, Max, PageSize); }
void TCustomDBGridKv::DblClick() { TCustomDBAxisGridKv::DblClick(); }
// The filter row's entry points; a column takes filter editing when it shows its filter under the
// titles.
bool TCustomDBGridKv::IsFilterEditColumn(Integer Index) {
  if (Index < 0 || Index >= GetColumns()->GetCount()) return false;
  TColumnKv* Column = GetColumns()->GetColumn(Index);
  return Column->GetVisible() && Column->GetSTFilter()->GetVisible() && FSTFilter->GetLocation() == stflUnderTitleFilterKv;
}
