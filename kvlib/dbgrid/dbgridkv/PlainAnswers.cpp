// The grid's overrides and operations whose answer is plain: 0 where the grid keeps no such
// measure, or the axis grid's own behaviour where the grid adds nothing to it.

#include "kvlib/dbgrid/dbgridkv/PlainAnswers.h"

#include "framework/DB.h"
#include "kvlib/grids/GridToolCtrlsKv.h"

Integer TCustomDBGridKv::HiddenColumnWidth() { return 0; }
Integer TCustomDBGridKv::EmptyRowHeight() { return 0; }
bool TCustomDBGridKv::CanEditModifyCell() { return TCustomDBAxisGridKv::CanEditModifyCell(); }
bool TCustomDBGridKv::CanAppendOrEdit() { return TCustomDBAxisGridKv::CanAppendOrEdit(); }
void TCustomDBGridKv::RecordChanged(TField* Field) { TCustomDBAxisGridKv::RecordChanged(Field); }
void TCustomDBGridKv::UpdateData() { TCustomDBAxisGridKv::UpdateData(); }
TSizeGripPanelKv* TCustomDBGridKv::CreateCornerPanel() { return TCustomDBAxisGridKv::CreateCornerPanel(); }
void TCustomDBGridKv::CreateParams(TCreateParams& Params) { TCustomDBAxisGridKv::CreateParams(Params); }
void TCustomDBGridKv::GetHorzScrollBarParams(Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) { TCustomDBAxisGridKv::GetHorzScrollBarParams(Position, Min, Max, PageSize); }
void TCustomDBGridKv::DblClick() { TCustomDBAxisGridKv::DblClick(); }
