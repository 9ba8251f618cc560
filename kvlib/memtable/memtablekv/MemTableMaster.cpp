// The table as the detail of a master data set: the link to the master's data source, the detail
// mode, the three sides (the table filters its own records, the provider delivers them per master
// record, or both) and the master's values for new records and for the provider's parameters.

#include "framework/SysUtils.h"
#include "kvlib/memtable/memtabledata/Indexes.h"
#include "kvlib/memtable/memtabledata/Records.h"
#include "kvlib/memtable/memtabledata/RecordsView.h"
#include "kvlib/memtable/memtabledata/Storage.h"
#include "kvlib/memtable/memtablekv/MemTable.h"

namespace MemTableMasterKv {
// Equal as the detail filter compares: element by element for several fields.
bool SameMasterValues(const Variant& A, const Variant& B) {
  bool ArrA = VarIsArray(A), ArrB = VarIsArray(B);
  if (ArrA != ArrB) return false;
  if (!ArrA) return VarSameValue(A, B);
  Integer Lo = VarArrayLowBound(A, 1), Hi = VarArrayHighBound(A, 1);
  if (Lo != VarArrayLowBound(B, 1) || Hi != VarArrayHighBound(B, 1)) return false;
  for (Integer I = Lo; I <= Hi; ++I)
    if (!VarSameValue(VarArrayGet(A, {I}), VarArrayGet(B, {I}))) return false;
  return true;
}

Variant MasterElement(const Variant& Values, Integer I, Integer Count) {
  if (Count == 1) return Values;
  if (!VarIsArray(Values)) return Variant();
  Integer Lo = VarArrayLowBound(Values, 1);
  return Lo + I <= VarArrayHighBound(Values, 1) ? VarArrayGet(Values, {Lo + I}) : Variant();
}
}  // namespace MemTableMasterKv

// ---- The link ------------------------------------------------------------------------------------------

TMasterDataLinkKv::TMasterDataLinkKv(TDataSet* ADataSet) : FDataSet(ADataSet), FFields(new TFieldListKv()) {}

TMasterDataLinkKv::~TMasterDataLinkKv() = default;

bool TMasterDataLinkKv::DetailAlive() const {
  return FDataSet && FDataSet->GetActive() && !FDataSet->GetComponentState().Contains(csDestroying);
}

void TMasterDataLinkKv::SetFieldNames(const String& Value) {
  if (Value == FFieldNames) return;
  FFieldNames = Value;
  ActiveChanged();
}

void TMasterDataLinkKv::ActiveChanged() {
  FFields->Clear();
  if (GetActive()) {
    try {
      std::vector<TField*> List;
      GetDataSet()->GetFieldList(List, FFieldNames);
      for (TField* F : List) FFields->Add(F);
    } catch (...) {
      FFields->Clear();
      throw;
    }
  }
  if (!DetailAlive()) return;
  if (GetActive()) {
    if (FOnMasterChange) FOnMasterChange(this);
  } else if (FOnMasterDisable) {
    FOnMasterDisable(this);
  }
}

void TMasterDataLinkKv::RecordChanged(TField* Field) {
  if (!GetDataSource() || GetDataSource()->GetState() == dsSetKey || !DetailAlive()) return;
  bool Linked = !Field;
  for (Integer I = 0; I < FFields->GetCount() && !Linked; ++I) Linked = FFields->GetItems(I) == Field;
  if (Linked && FOnMasterChange) FOnMasterChange(this);
}

void TMasterDataLinkKv::CheckBrowseMode() {
  if (FDataSet && FDataSet->GetActive()) FDataSet->CheckBrowseMode();
}

// ---- The table's side ----------------------------------------------------------------------------------

void TCustomMemTableKv::SetMasterSource(TDataSource* Value) {
  FMasterLink->SetDataSource(Value);
  UpdateDetailMode(true);
}

void TCustomMemTableKv::SetMasterFields(const String& Value) {
  FMasterLink->SetFieldNames(Value);
  UpdateDetailMode(true);
}

void TCustomMemTableKv::SetDetailFields(const String& Value) {
  FDetailFields = Value;
  UpdateDetailMode(true);
}

void TCustomMemTableKv::SetMasterDetailSide(TMasterDetailSideKv Value) {
  if (Value == FMasterDetailSide) return;
  FMasterDetailSide = Value;
  UpdateDetailMode(false);
  if (!FDetailMode || !GetActive()) return;
  if (Value == mdsOnProviderKv) {
    Close();
    Open();
  } else {
    RefilterView();
  }
}

Variant TCustomMemTableKv::MasterLinkValues() {
  TFieldListKv* L = FMasterLink->GetFields();
  if (L->GetCount() == 1) return static_cast<TField*>(L->GetItems(0))->GetValue();
  std::vector<Variant> Values;
  for (Integer I = 0; I < L->GetCount(); ++I) Values.push_back(static_cast<TField*>(L->GetItems(I))->GetValue());
  return VarArrayOf(Values);
}

void TCustomMemTableKv::UpdateDetailMode(bool Refresh) {
  bool Active = false;
  FDetailFieldList.clear();
  if (GetFields()->GetCount() > 0) {
    if (!FDetailFields.empty()) GetFieldList(FDetailFieldList, FDetailFields);
    if (FMasterDetailSide == mdsOnProviderKv)
      Active = FMasterLink->GetActive();
    else
      Active = !FDetailFieldList.empty() && FMasterLink->GetActive() && FMasterLink->GetFields()->GetCount() > 0;
  }
  if (Active == FDetailMode) return;
  FDetailMode = Active;
  if (Active && FMasterDetailSide != mdsOnProviderKv) FMasterValues = MasterLinkValues();
  if (!Active) FMasterValues = Variant();
  // The view takes its candidates from the detail index while the table filters its own records.
  if (Active && FMasterDetailSide != mdsOnProviderKv)
    FRecordsView->SetOnGetPrefilteredList([this]() { return DetailPrefilteredList(); });
  else
    FRecordsView->SetOnGetPrefilteredList(nullptr);
  FDetailRecListActive = false;
  FDetailRecList.clear();
  if (!Refresh) return;
  if (FMasterDetailSide == mdsOnSelfKv) RefilterView();
  else RefreshDetailFromProvider();
}

void TCustomMemTableKv::MasterChanged(TObject*) {
  bool WasDetail = FDetailMode;
  UpdateDetailMode(false);
  if (FMasterDetailSide == mdsOnProviderKv) return RefreshDetailFromProvider();
  if (FDetailMode == WasDetail) {
    if (!FDetailMode) return;
    Variant Now = MasterLinkValues();
    if (MemTableMasterKv::SameMasterValues(Now, FMasterValues)) return;
    FMasterValues = Now;
  } else if (FDetailMode) {
    FMasterValues = MasterLinkValues();
  }
  if (FMasterDetailSide == mdsOnSelfAfterProviderKv) return RefreshDetailFromProvider();
  RefilterDetail();
  Resync({});
}

void TCustomMemTableKv::PassMasterParams() {
  TDataSource* Source = GetMasterSource();
  TDataSet* Master = Source ? Source->GetDataSet() : nullptr;
  if (!Master || !Master->GetActive() || Master->GetState() == dsSetKey || !FDataDriver) return;
  FDataDriver->SetReaderParamsFromCursor(Master);
  if (FMasterDetailSide != mdsOnSelfAfterProviderKv || FMasterLink->GetFields()->GetCount() == 0) return;
  Variant Values = MasterLinkValues();
  if (FMasterValList->KeyValueExists(Values)) return;
  FMasterValItems.push_back(std::make_unique<TSortedVarItemKv>(Values));
  FMasterValList->Add(FMasterValItems.back().get());
}

void TCustomMemTableKv::MasterDetailClosed() {
  // The fields may go with the closing: they are looked up again when the table opens.
  FDetailFieldList.clear();
  FMasterValList->Clear();
  FMasterValItems.clear();
}

void TCustomMemTableKv::RefreshDetailFromProvider() {
  DisableControls();
  try {
    TDataSource* Source = GetMasterSource();
    TDataSet* Master = Source ? Source->GetDataSet() : nullptr;
    // A closed table is not opened by its master: it reads the master's values when it opens.
    if (Master && Master->GetActive() && Master->GetState() != dsSetKey && FDataDriver && GetActive()) {
      if (FMasterDetailSide == mdsOnProviderKv) {
        if (FDataDriver->RefreshReaderParamsFromCursor(Master)) {
          Close();
          Open();
        }
      } else if (FMasterDetailSide == mdsOnSelfAfterProviderKv) {
        if (!FMasterValList->KeyValueExists(MasterLinkValues())) {
          // The records of the values before stay; those of the new ones are added to them.
          FetchMore(true);
          FDataDriver->ConsumerClosed(this);
          PassMasterParams();
          FDataSetReader = FDataDriver->GetDataReader();
          if (FDataSetReader) FDataSetReader->FreeNotification(this);
          if (FFetchAllOnOpen) FetchMore(true);
        }
        RefilterDetail();
      }
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// ---- Choosing the detail records -----------------------------------------------------------------------

bool TCustomMemTableKv::DetailFilterActive() { return FDetailMode && FMasterDetailSide != mdsOnProviderKv; }

bool TCustomMemTableKv::DetailFilterAccepts(TMemoryRecordKv* Rec) {
  Integer N = Integer(FDetailFieldList.size());
  for (Integer I = 0; I < N; ++I) {
    Integer DataIndex = DataIndexOf(FDetailFieldList[size_t(I)]);
    if (DataIndex < 0) continue;
    Variant Master = MemTableMasterKv::MasterElement(FMasterValues, I, N);
    // A stored text of the very characters of the master's is the same value under any collation.
    if (const String* M = Master.StringData()) {
      TMTValueRefKv R = Rec->GetValueRef(DataIndex);
      TMTValueRefKv Key;
      Key.SetText(M->data(), Integer(M->size()));
      if (R.Kind == mvkTextKv && R.SameText(Key)) continue;
    }
    if (!VarSameValue(Rec->GetDataValue(DataIndex, dvvValueKv), Master)) return false;
  }
  return true;
}

TMTIndexKv* TCustomMemTableKv::DetailIndex() {
  if (!DetailFilterActive() || FRecordsView->GetViewAsTreeList()) return nullptr;
  TMTIndexKv* Index = GetMemTableData()->GetRecordsList()->GetIndexes()->GetIndexForFields(FDetailFields);
  return Index && Index->GetActive() ? Index : nullptr;
}

const std::vector<TMemoryRecordKv*>* TCustomMemTableKv::DetailPrefilteredList() {
  FDetailRecList.clear();
  TMTIndexKv* Index = DetailIndex();
  FDetailRecListActive = Index != nullptr;
  if (!Index) return nullptr;
  // In the index's order: equal keys by their records' places, the view's own order when it has
  // no other.
  Index->ForEachMatchInOrder(FMasterValues, [this](TMemoryRecordKv* Rec) { FDetailRecList.push_back(Rec); });
  return &FDetailRecList;
}

void TCustomMemTableKv::RefilterDetail() {
  // Only when the view's sorted list is every record (their nodes, or the storage read in place): else
  // it is made anew.
  TMTIndexKv* Index = DetailIndex();
  if (!Index || FRecordsView->SortedListItemCount() != GetMemTableData()->GetRecordsList()->GetCount())
    return RefilterView();
  if (!DetailPrefilteredList()) return RefilterView();
  BeginRecordsViewUpdate();
  try {
    FRecordsView->RefilterRecs(FDetailRecList, FRecordsView->GetSortOrder().empty());
  } catch (...) {
    EndRecordsViewUpdate(false);
    throw;
  }
  EndRecordsViewUpdate(false);
  ViewRefiltered();
}

// ---- New detail records -----------------------------------------------------------------------------------

void TCustomMemTableKv::AssignDetailFieldsFromMaster() {
  TFieldListKv* Master = FMasterLink->GetFields();
  for (size_t I = 0; I < FDetailFieldList.size() && Integer(I) < Master->GetCount(); ++I)
    FDetailFieldList[I]->SetValue(static_cast<TField*>(Master->GetItems(Integer(I)))->GetValue());
}
