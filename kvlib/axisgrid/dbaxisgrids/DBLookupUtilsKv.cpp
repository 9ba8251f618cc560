#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "framework/DB.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

namespace dblookuputilskv {

bool Destroying(TComponent* C) { return C && C->GetComponentState().Contains(csDestroying); }

// Integer kinds that fit Int64: their numeric order is DBVarCompareValue's.
bool IntKey(const Variant& V, Int64& Out) {
  switch (V.Type()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      Out = V.AsInt64();
      return true;
    default:
      return false;
  }
}

// An in-place byte-wise radix sort (most significant byte first) of A[0..N): no scratch memory,
// which under Wine costs more to touch than the sort itself.
void SortIntKeysFlag(uint64_t* A, size_t N, unsigned Shift) {
  if (N <= 32) {
    for (size_t I = 1; I < N; ++I) {
      uint64_t V = A[I];
      size_t J = I;
      for (; J > 0 && A[J - 1] > V; --J) A[J] = A[J - 1];
      A[J] = V;
    }
    return;
  }
  size_t Count[256] = {};
  for (size_t I = 0; I < N; ++I) ++Count[(A[I] >> Shift) & 255];
  size_t Next[256], End[256], Sum = 0;
  for (unsigned B = 0; B < 256; ++B) {
    Next[B] = Sum;
    Sum += Count[B];
    End[B] = Sum;
  }
  for (unsigned B = 0; B < 256; ++B)
    while (Next[B] < End[B]) {
      uint64_t V = A[Next[B]];
      unsigned D = (V >> Shift) & 255;
      while (D != B) {
        std::swap(V, A[Next[D]++]);
        D = (V >> Shift) & 255;
      }
      A[Next[B]++] = V;
    }
  if (Shift == 0) return;
  size_t Start = 0;
  for (unsigned B = 0; B < 256; ++B) {
    if (Count[B] > 1) SortIntKeysFlag(A + Start, Count[B], Shift - 8);
    Start += Count[B];
  }
}

// Orders Keys ascending and sets Order[I] to the original position of Keys[I]; stable. Each key's
// offset from the smallest and its position are packed into one number and sorted in place.
void SortIntKeys(std::vector<Int64>& Keys, std::vector<Integer>& Order) {
  const size_t N = Keys.size();
  Order.resize(N);
  if (N == 0) return;
  auto [MinIt, MaxIt] = std::minmax_element(Keys.begin(), Keys.end());
  const Int64 Min = *MinIt;
  const uint64_t Range = uint64_t(*MaxIt) - uint64_t(Min);
  const unsigned PosBits = unsigned(std::bit_width(uint64_t(N - 1)));
  if (std::bit_width(Range) + PosBits > 64) {
    // Keys spread over nearly the whole range: pairs, sorted by comparison.
    std::vector<std::pair<Int64, Integer>> Pairs(N);
    for (size_t I = 0; I < N; ++I) Pairs[I] = {Keys[I], Integer(I)};
    std::sort(Pairs.begin(), Pairs.end());
    for (size_t I = 0; I < N; ++I) {
      Keys[I] = Pairs[I].first;
      Order[I] = Pairs[I].second;
    }
    return;
  }
  // Packed in the keys' own memory (an integer may be read through its unsigned kind).
  uint64_t* Packed = reinterpret_cast<uint64_t*>(Keys.data());
  for (size_t I = 0; I < N; ++I) Packed[I] = ((uint64_t(Keys[I]) - uint64_t(Min)) << PosBits) | I;
  const unsigned Bits = unsigned(std::bit_width((Range << PosBits) | (N - 1)));
  SortIntKeysFlag(Packed, N, ((std::max(Bits, 1u) - 1) / 8) * 8);
  const uint64_t Mask = (uint64_t(1) << PosBits) - 1;
  for (size_t I = 0; I < N; ++I) {
    Order[I] = Integer(Packed[I] & Mask);
    Packed[I] = (Packed[I] >> PosBits) + uint64_t(Min);
  }
}

// Fills under way on this (the user-interface) thread: the controls bracket of one bar's fill is
// no change of the data for another bar on the same lookup dataset.
Integer GFillDepth = 0;

// Restores a dataset's controls and Active state when a fill ends, by any path.
struct TFillGuard {
  TDataSet* DataSet;
  bool WasActive;
  bool& Filling;
  ~TFillGuard() {
    try {
      DataSet->EnableControls();
      if (DataSet->GetActive() != WasActive) DataSet->SetActive(WasActive);
    } catch (...) {
    }
    Filling = false;
    --GFillDepth;
  }
};

}  // namespace dblookuputilskv

// ---- Data links ---------------------------------------------------------------------------------

void TDataSourceLinkKv::ActiveChanged() {
  TDataLink::ActiveChanged();
  if (FLookupData) FLookupData->UpdateDataFields();
}

void TDataSourceLinkKv::LayoutChanged() {
  if (FLookupData) FLookupData->UpdateDataFields();
}

TListSourceLinkKv::TListSourceLinkKv() { SetVisualControl(true); }

void TListSourceLinkKv::ActiveChanged() {
  if (!FLookupData) return;
  FLookupData->UpdateLookupFields();
  FLookupData->UpdateIntMemTable();
}

void TListSourceLinkKv::DataSetChanged() {
  if (FLookupData) FLookupData->ListDataSetChanged();
  FControlsWereDisabled = false;
}

void TListSourceLinkKv::DataEvent(TDataEvent Event, NativeInt Info) {
  if (Event == deDisabledStateChange && Info == 0 && dblookuputilskv::GFillDepth == 0) FControlsWereDisabled = true;
  TDataLink::DataEvent(Event, Info);
}

void TListSourceLinkKv::EditingChanged() {
  if (FLookupData) FLookupData->LookupDataSetChanged();
}

void TListSourceLinkKv::LayoutChanged() {
  if (FLookupData) FLookupData->UpdateLookupFields();
}

void TListSourceLinkKv::RecordChanged(TField*) {
  if (FLookupData) FLookupData->LookupDataSetChanged();
}

// ---- TLookupListKv ------------------------------------------------------------------------------

TLookupListKv::~TLookupListKv() { Clear(); }

void TLookupListKv::Add(Variant KeyValue, Variant DisplayValue) {
  // Integer keys are taken here, while the variant is at hand, so the sort needs no second pass.
  if (!FIntOrder.empty()) {
    // Added to after a sort: the keys go back to the list's order for the next sort.
    std::vector<Int64> InListOrder(FIntKeys.size());
    for (size_t I = 0; I < FIntKeys.size(); ++I) InListOrder[size_t(FIntOrder[I])] = FIntKeys[I];
    FIntKeys.swap(InListOrder);
    FIntOrder.clear();
  }
  Int64 K;
  if (FList.size() == FIntKeys.size() && dblookuputilskv::IntKey(KeyValue, K)) FIntKeys.push_back(K);
  FList.emplace_back(std::move(KeyValue), std::move(DisplayValue));
  FIntKeyed = false;
}

void TLookupListKv::Reserve(Integer Count) {
  if (Count <= 0) return;
  FList.reserve(size_t(Count));
  FIntKeys.reserve(size_t(Count));
}

void TLookupListKv::Clear() {
  FList.clear();
  FIntKeys.clear();
  FIntOrder.clear();
  FIntKeyed = false;
}

void TLookupListKv::SortData() {
  FIntOrder.clear();
  FIntKeyed = !FList.empty() && FIntKeys.size() == FList.size();
  if (!FIntKeyed) {
    FIntKeys.clear();
    // A merge sort: no recursion deeper than log n, and keys that cannot be ordered (treated
    // as equal) cannot drive it out of the list.
    std::stable_sort(FList.begin(), FList.end(), [](const TLookupPairKv& A, const TLookupPairKv& B) {
      return DBVarCompareValue(A.KeyValue, B.KeyValue) == vrLessThan;
    });
    return;
  }
  // The pairs stay in the dataset's order and are reached through the positions; equal keys
  // keep that order, so a search finds the first of them.
  dblookuputilskv::SortIntKeys(FIntKeys, FIntOrder);
}

Integer TLookupListKv::LowerBound(const Variant& KeyValue, bool& Comparable, bool& Found) const {
  Comparable = true;
  Found = false;
  Int64 K;
  if (FIntKeyed && dblookuputilskv::IntKey(KeyValue, K)) {
    auto It = std::lower_bound(FIntKeys.begin(), FIntKeys.end(), K);
    Found = It != FIntKeys.end() && *It == K;
    return Found ? FIntOrder[size_t(It - FIntKeys.begin())] : -1;
  }
  // The list index of sorted position P.
  auto At = [this](Integer P) { return FIntKeyed ? FIntOrder[size_t(P)] : P; };
  Integer Lo = 0, Hi = GetCount() - 1;
  while (Lo <= Hi) {
    Integer Mid = Lo + (Hi - Lo) / 2;
    switch (DBVarCompareValue(FList[size_t(At(Mid))].KeyValue, KeyValue)) {
      case vrLessThan:
        Lo = Mid + 1;
        break;
      case vrGreaterThan:
        Hi = Mid - 1;
        break;
      case vrEqual:
        Found = true;
        Hi = Mid - 1;
        break;
      default:
        Comparable = false;
        return -1;
    }
  }
  return Found ? At(Lo) : -1;
}

bool TLookupListKv::FindValue(const Variant& KeyValue, Variant& DisplayValue) const {
  bool Comparable, Found;
  Integer I = LowerBound(KeyValue, Comparable, Found);
  DisplayValue = Unassigned;
  if (!Comparable || !Found) return false;
  DisplayValue = FList[size_t(I)].DisplayValue;
  return true;
}

Variant TLookupListKv::ValueOfKey(const Variant& KeyValue) const {
  bool Comparable, Found;
  Integer I = LowerBound(KeyValue, Comparable, Found);
  if (!Comparable) throw Exception(L"TMTIndexKv.FindKeyValueIndex: values is not comparable.");
  return Found ? FList[size_t(I)].DisplayValue : Variant(Unassigned);
}

// ---- TDBLookupDataKv ----------------------------------------------------------------------------

TDBLookupDataKv::TDBLookupDataKv(TAxisBarKv* AxisBar)
    : FAxisBar(AxisBar),
      FDataLink(std::make_unique<TDataSourceLinkKv>()),
      FInternalLookupSource(std::make_unique<TDataSource>(nullptr)),
      FLookupLink(std::make_unique<TListSourceLinkKv>()),
      FLookupListCache(std::make_unique<TLookupListKv>()) {
  FDataLink->FLookupData = this;
  FInternalLookupSource->SetName(L"FInternalLookupSource");
  FLookupLink->FLookupData = this;
  FLookupLink->SetDataSource(FInternalLookupSource.get());
  FLookupCache = true;
}

TDBLookupDataKv::~TDBLookupDataKv() {
  FDestroying = true;
  try {
    SetLookupDataSet(nullptr);
    FInternalLookupSource->SetDataSet(nullptr);
  } catch (...) {
  }
  if (FIntMemTable && FIntMemTableDataSet) FIntMemTable->UnregisterEventReceiver(this);
  FIntMemTable = nullptr;
  FLookupLink->FLookupData = nullptr;
  FDataLink->FLookupData = nullptr;
  FDataLink->SetDataSource(nullptr);
  FLookupLink->SetDataSource(nullptr);
}

TPersistent* TDBLookupDataKv::GetOwner() { return FAxisBar; }

TDataSource* TDBLookupDataKv::GetDataSource() const {
  TCustomDBAxisGridKv* Grid = FAxisBar ? FAxisBar->GetGrid() : nullptr;
  return Grid ? Grid->GetDataSource() : nullptr;
}

TField* TDBLookupDataKv::BoundLookupField() const {
  TField* F = FAxisBar ? FAxisBar->GetFieldRef() : nullptr;
  if (!F || dblookuputilskv::Destroying(F) || !F->GetLookup()) return nullptr;
  return F;
}

void TDBLookupDataKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TDBLookupDataKv*>(Source)) {
    SetKeyFieldNames(S->GetKeyFieldNames());
    SetLookupCache(S->GetLookupCache());
    SetLookupDataSet(S->GetLookupDataSet());
    SetLookupDisplayFieldName(S->GetLookupDisplayFieldName());
    SetLookupKeyFieldNames(S->GetLookupKeyFieldNames());
    return;
  }
  TPersistent::Assign(Source);
}

// ---- Properties -----------------------------------------------------------------------------------

TField* TDBLookupDataKv::DataFieldLookup() const { return FLookupInDataField ? BoundLookupField() : nullptr; }

String TDBLookupDataKv::GetKeyFieldNames() const {
  TField* F = DataFieldLookup();
  return F ? F->GetKeyFields() : FKeyFieldNames;
}

void TDBLookupDataKv::SetKeyFieldNames(const String& Value) {
  CheckNotFixed();
  if (Value == FKeyFieldNames) return;
  FKeyFieldNames = Value;
  UpdateDataFields();
}

TDataSet* TDBLookupDataKv::GetLookupDataSet() const {
  TField* F = DataFieldLookup();
  return F ? F->GetLookupDataSet() : FLookupDataSet.Get();
}

void TDBLookupDataKv::SetLookupDataSet(TDataSet* Value) {
  if (Value == FLookupDataSet) return;
  if (!FDestroying) CheckNotFixed();
  // Refused before the private source moves: raising from inside its link notices would leave
  // the source half attached.
  if (Value && Value->IsLinkedTo(GetDataSource())) DatabaseError(SCircularDataLink);
  FLookupDataSet = Value;
  TCustomDBAxisGridKv* Grid = FAxisBar ? FAxisBar->GetGrid() : nullptr;
  if (Value && Grid) Value->FreeNotification(Grid);
  UpdateLookupSource();
}

String TDBLookupDataKv::GetLookupDisplayFieldName() const {
  TField* F = DataFieldLookup();
  return F ? F->GetLookupResultField() : FLookupDisplayFieldName;
}

void TDBLookupDataKv::SetLookupDisplayFieldName(const String& Value) { SetLookupSideName(FLookupDisplayFieldName, Value); }

String TDBLookupDataKv::GetLookupKeyFieldNames() const {
  TField* F = DataFieldLookup();
  return F ? F->GetLookupKeyFields() : FLookupKeyFieldNames;
}

void TDBLookupDataKv::SetLookupKeyFieldNames(const String& Value) { SetLookupSideName(FLookupKeyFieldNames, Value); }

void TDBLookupDataKv::SetLookupSideName(String& Name, const String& Value) {
  CheckNotFixed();
  if (Value == Name) return;
  Name = Value;
  UpdateLookupFields();
}

void TDBLookupDataKv::SetLookupCache(bool Value) {
  if (Value == FLookupCache) return;
  FLookupCache = Value;
  RefreshLookupListCache();
}

bool TDBLookupDataKv::GetKeyFieldsIsNull() const {
  if (!FLookupActive) return false;
  for (TField* F : FKeyFields)
    if (!F->IsNull()) return false;
  return true;
}

// ---- Checks -----------------------------------------------------------------------------------------

void TDBLookupDataKv::CheckNotFixed() {
  if (FLookupInDataField) DatabaseError(SPropDefByLookup);
  if (FDataLink->GetDataSourceFixed()) DatabaseError(SNotAllowedInDBCtrlGrid);
}

void TDBLookupDataKv::CheckNotCircular() {
  TDataSet* DataSet = FLookupLink->GetDataSet();
  if (FLookupLink->GetActive() && DataSet && DataSet->IsLinkedTo(GetDataSource())) DatabaseError(SCircularDataLink);
}

// ---- Data side ----------------------------------------------------------------------------------------

void TDBLookupDataKv::UpdateDataFields() {
  if (FDataFieldsUpdating) return;
  FDataFieldsUpdating = true;
  try {
    FKeyFields.clear();
    CheckNotCircular();
    TField* F = FAxisBar ? FAxisBar->GetFieldRef() : nullptr;
    if (!F || dblookuputilskv::Destroying(F) || !F->GetLookup()) {
      FDataLink->SetDataSource(!FKeyFieldNames.empty() ? GetDataSource() : nullptr);
      if (TDataSet* DS = FDataLink->GetDataSet()) FieldsArrByNames(DS, nullptr, FKeyFieldNames, FKeyFields);
      SetLookupInDataField(false);
    } else {
      FDataLink->SetDataSource(!F->GetKeyFields().empty() ? GetDataSource() : nullptr);
      TDataSet* DS = FDataLink->GetDataSet();
      if (DS && DS->GetActive()) FieldsArrByNames(DS, nullptr, F->GetKeyFields(), FKeyFields);
      SetLookupInDataField(true);
    }
    UpdateLookupFields();
  } catch (...) {
    FKeyFields.clear();
    FLookupActive = false;
    FDataFieldsUpdating = false;
    throw;
  }
  FDataFieldsUpdating = false;
  UpdateLookupIsSetUp();
  UpdateLookupActive();
}

void TDBLookupDataKv::SetLookupInDataField(bool Value) {
  TField* F = FAxisBar ? FAxisBar->GetFieldRef() : nullptr;
  TDataSet* FieldLookup = F ? F->GetLookupDataSet() : nullptr;
  if (Value == FLookupInDataField && FInternalLookupSource->GetDataSet() == FieldLookup) return;
  FLookupInDataField = Value;
  FInternalLookupSource->SetDataSet(Value ? FieldLookup : FLookupDataSet.Get());
  FLookupLink->SetDataSource(FInternalLookupSource.get());
  UpdateLookupFields();
}

// ---- Lookup side --------------------------------------------------------------------------------------

void TDBLookupDataKv::UpdateLookupFields() {
  FLookupDisplayField = nullptr;
  FLookupKeyFields.clear();
  FLookupLink->SetDataSource(FInternalLookupSource.get());
  bool ListActive = false;
  bool WasActive = FLookupListActive;
  // A name that fails to resolve leaves the lookup inactive, not half resolved.
  FLookupListActive = false;
  FLookupActive = false;
  String KeyNames = GetLookupKeyFieldNames();
  if (FLookupLink->GetActive() && !KeyNames.empty()) {
    TDataSet* DS = FLookupLink->GetDataSet();
    try {
      CheckNotCircular();
      FieldsArrByNames(DS, nullptr, KeyNames, FLookupKeyFields);
      String DisplayName = GetLookupDisplayFieldName();
      if (!DisplayName.empty()) FLookupDisplayField = DS->FieldByName(DisplayName);
    } catch (...) {
      FLookupKeyFields.clear();
      FLookupDisplayField = nullptr;
      RefreshLookupListCache();
      throw;
    }
    ListActive = !FLookupKeyFields.empty() && FLookupDisplayField;
  }
  bool Changed = ListActive != WasActive;
  FLookupListActive = ListActive;
  // Outside a data-side update any resolved lookup side may name other fields than the cache
  // was filled from: it is refilled.
  if (!FDataFieldsUpdating && (FLookupDisplayField || !FLookupKeyFields.empty())) Changed = true;
  if (Changed) RefreshLookupListCache();
  if (!FDataFieldsUpdating) {
    UpdateLookupIsSetUp();
    UpdateLookupActive();
  }
}

void TDBLookupDataKv::UpdateLookupSource() { FInternalLookupSource->SetDataSet(GetLookupDataSet()); }

bool TDBLookupDataKv::CanUseDataSet(TDataSet* DataSet) const {
  return DataSet && !dblookuputilskv::Destroying(DataSet);
}

void TDBLookupDataKv::UpdateIntMemTable() {
  TDataSet* DS = FLookupLink->GetActive() ? FLookupLink->GetDataSet() : nullptr;
  IMemTableKv* Table = nullptr;
  if (!CanUseDataSet(DS) || !Supports(DS, Table)) Table = nullptr;
  if (Table != FIntMemTable) {
    IMemTableKv* Old = FIntMemTable;
    TDataSet* OldDataSet = FIntMemTableDataSet;
    FIntMemTable = Table;
    FIntMemTableDataSet = Table ? DS : nullptr;
    if (Table) Table->RegisterEventReceiver(this);
    // Even a table marked as going is told to forget this lookup: its owner marks it so before it
    // frees the grid, and the table still reports to its receivers as it closes. A table is held
    // here only while open, and closing is the first thing it does when freed: it can be called.
    if (Old && OldDataSet) Old->UnregisterEventReceiver(this);
  }
  RefreshLookupListCache();
}

void TDBLookupDataKv::ReceiveMTEvent(Integer, TMTViewEventTypeKv, Integer) {
  if (!FFilling) UpdateLookupState();
  LookupDataSetChanged();
}

void TDBLookupDataKv::ListDataSetChanged() {
  TDataSet* DS = FLookupLink->GetDataSet();
  if (FCacheState == TCacheStateKv::Stale || FFilling) return;
  if (!DS || FLookupLink->FControlsWereDisabled || DS->GetRecordCount() != FFilledRecordCount) LookupDataSetChanged();
}

void TDBLookupDataKv::LookupDataSetChanged() {
  if (FFilling) return;
  // The pairs stay: while the lookup dataset is edited they are the best answer there is.
  FCacheState = TCacheStateKv::Stale;
  RequestCacheRefill();
}

void TDBLookupDataKv::RequestCacheRefill() {
  if (FDestroying || !FLookupCache || !FLookupListActive) return;
  if (TCustomDBAxisGridKv* Grid = FAxisBar ? FAxisBar->GetGrid() : nullptr) Grid->RequestLookupCacheRefill();
}

// ---- State flags -----------------------------------------------------------------------------------------

bool TDBLookupDataKv::ComputeLookupActive() const {
  // Keys that cannot pair up element by element would make every look-up fail: not active.
  return !FKeyFields.empty() && FKeyFields.size() == FLookupKeyFields.size() && FLookupDisplayField &&
         FDataLink->GetActive() && FLookupLink->GetActive();
}

void TDBLookupDataKv::Notify() {
  if (!FDestroying && FAxisBar) FAxisBar->NotifyLookupChanged();
}

void TDBLookupDataKv::UpdateLookupIsSetUp() {
  FLookupActive = ComputeLookupActive();
  bool SetUp = !GetKeyFieldNames().empty() && !GetLookupKeyFieldNames().empty() &&
               !GetLookupDisplayFieldName().empty() && GetLookupDataSet();
  bool Changed = SetUp != FLookupIsSetUp;
  FLookupIsSetUp = SetUp;
  if (SetUp || Changed) Notify();
}

void TDBLookupDataKv::UpdateLookupActive() {
  bool Active = ComputeLookupActive();
  bool Changed = Active != FLookupActive;
  FLookupActive = Active;
  if (Active || Changed) Notify();
}

// ---- Values ------------------------------------------------------------------------------------------------

void TDBLookupDataKv::GetKeyValue(Variant& Value) { GetFieldsValues(FKeyFields, Value); }

void TDBLookupDataKv::GetLookupValue(Variant& Value) {
  Value = Null;
  if (!FDataLink->GetActive() || !FLookupListActive || FKeyFields.empty()) return;
  Variant Key;
  GetKeyValue(Key);
  TDataSet* DS = FLookupLink->GetDataSet();
  if (FLookupCache) {
    if (FCacheState == TCacheStateKv::Valid) {
      FLookupListCache->FindValue(Key, Value);
      return;
    }
    if (FCacheState == TCacheStateKv::Stale) {
      RequestCacheRefill();
      // Lookup would post the edit in progress: the last fill answers until it ends.
      if (DS && DS->GetState() != dsBrowse) {
        FLookupListCache->FindValue(Key, Value);
        return;
      }
    }
  }
  if (DS && DS->GetActive() && FKeyFields.size() == FLookupKeyFields.size())
    Value = DS->Lookup(GetLookupKeyFieldNames(), Key, GetLookupDisplayFieldName());
}

void TDBLookupDataKv::GetLookupValueOfRow(Integer RowNum, Variant& Value) {
  Value = Null;
  TDataSet* DS = FDataLink->GetDataSet();
  IMemTableKv* Table = nullptr;
  if (!CanUseDataSet(DS) || !Supports(DS, Table)) return;
  Table->InstantReadEnter(RowNum);
  try {
    GetLookupValue(Value);
  } catch (...) {
    Table->InstantReadLeave();
    throw;
  }
  Table->InstantReadLeave();
}

// ---- Cache --------------------------------------------------------------------------------------------------

void TDBLookupDataKv::RefreshLookupListCache() {
  if (FFilling) return;
  FLookupListCache->Clear();
  FCacheState = TCacheStateKv::Stale;
  // A field bound while a cell is painted may land here: the fill then waits for the message.
  TCustomDBAxisGridKv* Grid = FAxisBar ? FAxisBar->GetGrid() : nullptr;
  if (Grid && Grid->GetPainting())
    RequestCacheRefill();
  else
    FillCache();
}

bool TDBLookupDataKv::RefillStaleCache() {
  if (FCacheState != TCacheStateKv::Stale || FFilling) return false;
  Integer Fills = FCacheFillCount;
  FillCache();
  return FCacheFillCount != Fills;
}

void TDBLookupDataKv::FillCache() {
  TDataSet* DS = FLookupLink->GetDataSet();
  if (!FLookupListActive || !FLookupDisplayField || !FLookupCache || !DS || DS->GetState() != dsBrowse) return;
  FLookupListCache->Clear();
  FCacheState = TCacheStateKv::Failed;
  try {
    FFilling = true;
    ++dblookuputilskv::GFillDepth;
    dblookuputilskv::TFillGuard Guard{DS, DS->GetActive(), FFilling};
    DS->DisableControls();
    TBookmark Bookmark = DS->GetBookmark();
    FLookupListCache->Reserve(DS->GetRecordCount());
    DS->First();
    Variant Key;
    while (!DS->GetEof()) {
      GetFieldsValues(FLookupKeyFields, Key);
      FLookupListCache->Add(std::move(Key), FLookupDisplayField->GetAsVariant());
      DS->Next();
    }
    if (DataSetBookmarkValid(DS, Bookmark)) DS->GotoBookmark(Bookmark);
  } catch (...) {
    // Pairs read so far are not sorted: answer through Lookup until the next refill.
    FLookupListCache->Clear();
    ++FCacheFillCount;
    return;
  }
  FLookupListCache->SortData();
  FFilledRecordCount = DS->GetRecordCount();
  FCacheState = TCacheStateKv::Valid;
  ++FCacheFillCount;
}

PUBLISHED_DEF(TDBLookupDataKv) {
  PROP(KeyFieldNames).Stored(&TDBLookupDataKv::LookupDataIsStored);
  PROP(LookupCache).Default(true);
  PROP(LookupDataSet).Stored(&TDBLookupDataKv::LookupDataIsStored);
  PROP(LookupDisplayFieldName).Stored(&TDBLookupDataKv::LookupDataIsStored);
  PROP(LookupKeyFieldNames).Stored(&TDBLookupDataKv::LookupDataIsStored);
}

// ---- A text's key in the lookup list ----------------------------------------------------------------------

bool LookupListKeyOfText(TDataSet* List, const String& DisplayField, const String& Text, const String& KeyFields,
                         Variant& Key) {
  IMemTableKv* Table = nullptr;
  const bool Own = Supports(List, Table);
  if (!Own && List->GetState() != dsBrowse)
    throw EDatabaseError(L"The lookup list '" + List->GetName() + L"' is being edited: the text '" + Text +
                         L"' cannot be located in it");
  // The table's Lookup neither posts nor moves; another dataset's does neither while it is browsed.
  Variant Exact = List->Lookup(DisplayField, Text, KeyFields);
  if (!VarIsEmpty(Exact) && !VarIsNull(Exact)) {
    Key = Exact;
    return true;
  }
  if (!Own) {
    if (!List->Locate(DisplayField, Text, {loCaseInsensitive})) return false;
    Key = List->GetFieldValues(KeyFields);
    return true;
  }
  // Without case, row by row read in place: the rows as the list shows them.
  TField* Display = List->FieldByName(DisplayField);
  for (Integer Row = 0; Row < Table->InstantReadRowCount(); ++Row) {
    Table->InstantReadEnter(Row);
    bool Found = false;
    try {
      Found = !Display->IsNull() && TextSameNoCaseKv(Display->GetAsString(), Text);
      if (Found) Key = List->GetFieldValues(KeyFields);
    } catch (...) {
      Table->InstantReadLeave();
      throw;
    }
    Table->InstantReadLeave();
    if (Found) return true;
  }
  return false;
}
