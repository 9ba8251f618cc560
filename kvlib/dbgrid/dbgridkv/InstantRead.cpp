// Instant reading: a row other than the current one is read without moving the dataset, through
// the in-memory table's instant read of a view row, or by making another record of the data
// link's buffer active. Enters nest; each leave goes back one level.

#include "kvlib/dbgrid/dbgridkv/InstantRead.h"

#include "framework/DB.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/foundation/KvLibCore.h"

TDBGridKvInstantReadScope::TDBGridKvInstantReadScope(TCustomDBGridKv* Grid, Integer Index) : FGrid(Grid) {
  FGrid->InstantReadRowEnter(Index);
}

TDBGridKvInstantReadScope::~TDBGridKvInstantReadScope() { FGrid->InstantReadRowLeave(); }

// (While grouping works, the rows are the group tree's visible nodes, which the group tree reads
// in its own part; until then a table's rows are its view rows.)

void TCustomDBGridKv::InstantReadRowEnter(Integer Index) {
  if (ReadsViewRows()) {
    FIntMemTable->InstantReadEnter(Index);
    return;
  }
  TAxisGridDataLinkKv* Link = GetDataLink();
  if (Index < 0 || Index >= Link->GetRecordCount()) throw EInvalidGridOperationKv(L"Grid index out of range");
  // Each level keeps the record active before it, so that nested reads give back the right one.
  FInstantReadSavedRecords.push_back(Link->GetActiveRecord());
  if (FInstantReadSavedRecords.size() == 1) FOldActiveRecord = FInstantReadSavedRecords.back();
  Link->SetActiveRecord(Index);
}

void TCustomDBGridKv::InstantReadRowLeave() {
  if (ReadsViewRows()) {
    FIntMemTable->InstantReadLeave();
    FOldActiveRecord = -1;
    return;
  }
  // A leave without an enter changes nothing.
  if (FInstantReadSavedRecords.empty()) return;
  Integer Saved = FInstantReadSavedRecords.back();
  FInstantReadSavedRecords.pop_back();
  if (FInstantReadSavedRecords.empty()) FOldActiveRecord = -1;
  TAxisGridDataLinkKv* Link = GetDataLink();
  if (Link->GetActive() && Saved >= 0 && Saved < Link->GetBufferCount()) Link->SetActiveRecord(Saved);
}

TGroupDataTreeNodeKv* TCustomDBGridKv::InstantReadCurDataNode() {
  // The stack holds group nodes, which only the group tree's reads push.
  return nullptr;
}

Integer TCustomDBGridKv::InstantReadRecordCount() {
  if (ReadsViewRows() && DataSetActive()) return FIntMemTable->InstantReadRowCount();
  return GetDataLink()->GetRecordCount();
}

bool TCustomDBGridKv::IsCurrentDataRow(Integer Index) {
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  if (!Link->GetActive() || !DataSet || DataSet->IsEmpty()) return false;
  if (ReadsViewRows()) return Index == FIntMemTable->GetInstantReadCurRow();
  return Index == Link->GetActiveRecord();
}
