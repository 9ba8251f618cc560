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

// While grouping works the rows are the group tree's visible nodes: a node read goes on the
// stack and the table reads its record's row (a group row reads its first record; a footer row
// reads none). The stack keeps its slots: a leave empties the top one.

namespace {

// The slot of the top node read, or -1.
Integer TopDataNodeSlot(TObjectListKv* Stack) {
  for (Integer I = Stack->GetCount() - 1; I >= 0; --I)
    if (Stack->GetItems(I)) return I;
  return -1;
}

bool ReadsWithoutTable(TGroupDataTreeNodeKv* Node) { return Node->GetNodeType() == dntDataGroupFooterKv; }

}  // namespace

bool TCustomDBGridKv::ReadsGroupNodes() {
  return ReadsViewRows() && FDataGrouping->IsGroupingWorks() && FDataGrouping->GetGroupDataTree()->GetFlatVisibleCount() > 0;
}

void TCustomDBGridKv::InstantReadRowEnter(Integer Index) {
  if (ReadsGroupNodes()) {
    TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
    if (Index < 0 || Index >= Tree->GetFlatVisibleCount()) throw EInvalidGridOperationKv(L"Grid index out of range");
    TGroupDataTreeNodeKv* Node = Tree->GetFlatVisibleItem(Index);
    if (!ReadsWithoutTable(Node)) FIntMemTable->InstantReadEnter(Node->GetDataSetRecordViewNo());
    Integer Slot = TopDataNodeSlot(FInstantReadDataNodes.get()) + 1;
    if (Slot < FInstantReadDataNodes->GetCount())
      FInstantReadDataNodes->SetItems(Slot, Node);
    else
      FInstantReadDataNodes->Add(Node);
    return;
  }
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
  if (Integer Slot = TopDataNodeSlot(FInstantReadDataNodes.get()); Slot >= 0) {
    auto* Node = static_cast<TGroupDataTreeNodeKv*>(FInstantReadDataNodes->GetItems(Slot));
    FInstantReadDataNodes->SetItems(Slot, nullptr);
    FOldActiveRecord = -1;
    if (!ReadsWithoutTable(Node) && FIntMemTable) FIntMemTable->InstantReadLeave();
    return;
  }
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
  Integer Slot = TopDataNodeSlot(FInstantReadDataNodes.get());
  return Slot >= 0 ? static_cast<TGroupDataTreeNodeKv*>(FInstantReadDataNodes->GetItems(Slot)) : nullptr;
}

Integer TCustomDBGridKv::InstantReadRecordCount() {
  if (ReadsViewRows() && DataSetActive())
    return FDataGrouping->IsGroupingWorks() ? FDataGrouping->GetGroupDataTree()->GetFlatVisibleCount()
                                            : FIntMemTable->InstantReadRowCount();
  return GetDataLink()->GetRecordCount();
}

bool TCustomDBGridKv::IsCurrentDataRow(Integer Index) {
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  if (!Link->GetActive() || !DataSet || DataSet->IsEmpty()) return false;
  if (ReadsViewRows() && FDataGrouping->IsGroupingWorks()) {
    TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
    if (Index < 0 || Index >= Tree->GetFlatVisibleCount()) return false;
    TGroupDataTreeNodeKv* Node = Tree->GetFlatVisibleItem(Index);
    return Node->GetNodeType() == dntDataSetRecordKv &&
           Node->GetDataSetRecordViewNo() == FIntMemTable->GetInstantReadCurRow() && Index == GetRow() - GetTopDataOffset();
  }
  if (ReadsViewRows()) return Index == FIntMemTable->GetInstantReadCurRow();
  return Index == Link->GetActiveRecord();
}
