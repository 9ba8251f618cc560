#include "kvlib/dbgrid/dbgridkv/Center.h"

#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/foundation/KvLibCore.h"

namespace {
TDBGridKvCenter* GlobalCenter = nullptr;
}

TDBGridKvCenter* DBGridKvDefaultCenter() { return GlobalCenter; }
void SetDBGridKvDefaultCenter(TDBGridKvCenter* Value) { GlobalCenter = Value; }

TDBGridKvCenter::TDBGridKvCenter()
    : FGrids(std::make_unique<TObjectListKv>(false)), FHolders(std::make_unique<TObjectListKv>(false)) {}

TDBGridKvCenter::~TDBGridKvCenter() {
  if (GlobalCenter == this) GlobalCenter = nullptr;
  for (TObjectListKv* List : {FGrids.get(), FHolders.get()})
    for (Integer I = List->GetCount() - 1; I >= 0; --I) {
      if (I >= List->GetCount()) continue;
      auto* Grid = static_cast<TCustomDBGridKv*>(List->GetItems(I));
      if (Grid->GetDBGridCenter() == this) Grid->SetCenter(nullptr);
      List->Remove(Grid);
    }
}

void TDBGridKvCenter::AddChangeNotification(TCustomDBGridKv* Grid) {
  if (Grid && FGrids->IndexOf(Grid) < 0) FGrids->Add(Grid);
}
void TDBGridKvCenter::RemoveChangeNotification(TCustomDBGridKv* Grid) {
  FGrids->Remove(Grid);
  FHolders->Remove(Grid);
}
void TDBGridKvCenter::AddHolder(TCustomDBGridKv* Grid) {
  if (Grid && FHolders->IndexOf(Grid) < 0) FHolders->Add(Grid);
}
bool TDBGridKvCenter::GridInChangeNotification(TCustomDBGridKv* Grid) const { return FGrids->IndexOf(Grid) >= 0; }
Integer TDBGridKvCenter::GridCount() const { return FGrids->GetCount(); }

bool TDBGridKvCenter::LocateText(TCustomDBGridKv* Grid, const String& FieldName, const String& Text,
                                 TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction,
                                 TLocateTextMatchingKv Matching, TLocateTextTreeFindRangeKv TreeFindRange,
                                 Cardinal TimeOut, const TCheckColumnValueAcceptEventKv& CheckValueEvent) {
  if (FOnLocateText) return FOnLocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange);
  return DefaultLocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange, TimeOut,
                           CheckValueEvent);
}

bool TDBGridKvCenter::DefaultLocateText(TCustomDBGridKv*, const String&, const String&, TLocateTextOptionsKv,
                                        TLocateTextDirectionKv, TLocateTextMatchingKv, TLocateTextTreeFindRangeKv,
                                        Cardinal, const TCheckColumnValueAcceptEventKv&) {
  return false;
}

bool TDBGridKvCenter::MoveRecords(TCustomDBGridKv* Grid, TBMListKv* BookmarkList, Integer ToRecNo, bool CheckOnly) {
  return DefaultMoveRecords(Grid, BookmarkList, ToRecNo, CheckOnly);
}

bool TDBGridKvCenter::DefaultMoveRecords(TCustomDBGridKv*, TBMListKv*, Integer, bool) { return false; }

void TDBGridKvCenter::GetColumnTitleCaption(TCustomDBGridKv*, TColumnKv* Column, String& Caption) {
  Caption = Column ? Column->GetTitle()->GetCaption() : String();
}

void TDBGridKvCenter::ApplyFilter(TCustomDBGridKv* Grid) {
  if (FOnApplyFilter)
    FOnApplyFilter(Grid);
  else
    DefaultApplyFilter(Grid);
}

void TDBGridKvCenter::ApplySorting(TCustomDBGridKv* Grid) {
  if (FOnApplySorting)
    FOnApplySorting(Grid);
  else
    DefaultApplySorting(Grid);
}

void TDBGridKvCenter::DefaultApplyFilter(TCustomDBGridKv*) {}
void TDBGridKvCenter::DefaultApplySorting(TCustomDBGridKv*) {}

void TDBGridKvCenter::ExecuteFindDialog(TCustomDBGridKv* Grid, const String& Text, Integer, bool IsModal) {
  if (ExecuteDBGridKvFindDialogProc) ExecuteDBGridKvFindDialogProc(Grid, Text, String(), nullptr, IsModal);
}

Integer TDBGridKvCenter::CalcIndicatorRowNumAreaWidth(TCustomDBGridKv* Grid) {
  return Grid ? Grid->DefaultCalcIndicatorRowNumAreaWidth() : 0;
}

bool TDBGridKvCenter::CanColumnValueReadAsText(TCustomDBGridKv* Grid, TColumnKv* Column) {
  return ColumnValueTypeIsComparable(Grid, Column);
}

bool TDBGridKvCenter::ColumnValueTypeIsComparable(TCustomDBGridKv*, TColumnKv* Column) {
  TField* Field = Column ? Column->GetField() : nullptr;
  if (!Field) return true;
  switch (Field->GetDataType()) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
    case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftMemo: case ftFmtMemo:
    case ftFixedChar: case ftWideString: case ftLargeint: case ftADT: case ftVariant: case ftGuid:
    case ftTimeStamp: case ftFMTBcd: case ftFixedWideChar: case ftWideMemo: case ftOraTimeStamp:
    case ftOraInterval: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
      return true;
    default:
      return false;
  }
}

TPopupMenu* TDBGridKvCenter::GetCellPopupMenu(TCustomDBGridKv* Grid, const TPoint& MousePos, const TGridCoord& Cell,
                                              const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                              const TGridCoord& InAreaCell, bool InplaceEditorVisible,
                                              TColumnKv* AColumn, TGroupDataTreeNodeKv* AGroupDataNode) {
  return Grid ? Grid->InternalGetCellPopupMenu(MousePos, Cell, InCellMousePos, CellAreaType, InAreaCell,
                                               InplaceEditorVisible, AColumn, AGroupDataNode)
              : nullptr;
}

void TDBGridKvCenter::BuildCellPopupMenu(TCustomDBGridKv* Grid, TPopupMenu* PopupMenu, const TPoint& MousePos,
                                         const TGridCoord& Cell, const TPoint& InCellMousePos,
                                         TCellAreaTypeKv CellAreaType, const TGridCoord& InAreaCell,
                                         bool InplaceEditorVisible, TColumnKv* AColumn,
                                         TGroupDataTreeNodeKv* AGroupDataNode) {
  if (Grid)
    Grid->InternalBuildCellPopupMenu(PopupMenu, MousePos, Cell, InCellMousePos, CellAreaType, InAreaCell,
                                     InplaceEditorVisible, AColumn, AGroupDataNode);
}

TColumnKvSettingsKeeperOptions TDBGridKvCenter::GetColumnSettingsKeeperOptions(TCustomDBGridKv*) { return {}; }
TDBGridKvSettingsKeeperOptions TDBGridKvCenter::GetGridSettingsKeeperOptions(TCustomDBGridKv*) { return {}; }
TSortMarkerKv TDBGridKvCenter::GetFirstSortMarkerState(TCustomDBGridKv*, TColumnKv*) { return smDownKv; }
String TDBGridKvCenter::GetGroupFooterFunctionNames(TGroupFooterValueTypeKv) { return String(); }
TSortOrderKv TDBGridKvCenter::GetSortOrderForSortMarker(TCustomDBGridKv*, TColumnKv*, TSortMarkerKv SortMarker) {
  return SortMarker == smUpKv ? soDescKv : soAscKv;
}
TSTFilterDefaultOperatorKv TDBGridKvCenter::GetSTFilterDefaultOperator(TCustomDBGridKv*, TColumnKv*,
                                                                       TSTFilterExpressionKv&) {
  return fdoAuto;
}

void TDBGridKvCenter::BuildIndicatorTitleMenu(TCustomDBGridKv* Grid, TPopupMenu*& PopupMenu) {
  if (FOnBuildIndicatorTitleMenu)
    FOnBuildIndicatorTitleMenu(Grid, PopupMenu);
  else
    DefaultBuildIndicatorTitleMenu(Grid, PopupMenu);
}
void TDBGridKvCenter::DefaultBuildIndicatorTitleMenu(TCustomDBGridKv*, TPopupMenu*&) {}
void TDBGridKvCenter::BuildSearchPanelOptionsPopupMenu(TCustomDBGridKv*, TPopupMenu*&) {}

void TDBGridKvCenter::DefaultFillSTFilterListCommandValues(TCustomDBGridKv*, TColumnKv*, TStrings*) {}
void TDBGridKvCenter::DefaultFillSTFilterListDataValues(TCustomDBGridKv*, TColumnKv*, TStrings*) {}

void TDBGridKvCenter::IndicatorTitleMouseDown(TCustomDBGridKv* Grid, const TGridCoord& Cell, TMouseButton Button,
                                              TShiftState Shift, Integer X, Integer Y) {
  bool Processed = false;
  if (FOnIndicatorTitleMouseDown) FOnIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y, Processed);
  if (!Processed) DefaultIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y);
}

void TDBGridKvCenter::DefaultIndicatorTitleMouseDown(TCustomDBGridKv* Grid, const TGridCoord& Cell,
                                                     TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Grid) Grid->DefaultIndicatorTitleMouseDown(Cell, Button, Shift, X, Y);
}

void TDBGridKvCenter::CellMouseClick(TCustomDBGridKv* Grid, const TGridCoord& Cell, TMouseButton Button,
                                     TShiftState Shift, Integer X, Integer Y) {
  bool Processed = false;
  if (FOnCellMouseClick) FOnCellMouseClick(Grid, Cell, Button, Shift, X, Y, Processed);
  if (!Processed) DefaultCellMouseClick(Grid, Cell, Button, Shift, X, Y);
}

void TDBGridKvCenter::DefaultFillSTFilterListValues(TCustomDBGridKv* Grid, TColumnKv* Column, TStrings* Items) {
  if (Grid) Grid->DefaultFillSTFilterListValues(Column, Items);
}

void TDBGridKvCenter::ShowCustomizeColumnsDialog(TObject* Sender) {
  auto* Grid = dynamic_cast<TCustomDBGridKv*>(Sender);
  if (Grid && ExecuteDBGridKvCustomizeColumnsDialogProc)
    ExecuteDBGridKvCustomizeColumnsDialogProc(Grid, FDBGridKvCustomizeColumnsDialogSize,
                                              FCustomizeColumnsDialogFormClass);
}
