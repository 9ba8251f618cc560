/*
 * Keeps one compiled expression and its last value for each aggregate field of a dataset. A
 * collection reset rebuilds the items from the fields, links each field to its item through the
 * field's handle, and then recalculates. Compiling and calculating are separate steps: an item's
 * reset decides whether it is in use, and its recalculation yields Null when it is not. The
 * collection's update count holds back calculation while items are being filled.
 */
#include "kvlib/memtable/memtabledata/Aggregates.h"

#include "kvlib/memtable/memtabledata/ExprEvaluator.h"
#include "kvlib/memtable/memtabledata/RecordsView.h"

namespace AggregatesKv {

// The dataset's cursor is open. A table opens its cursor, and resets its aggregates, before its
// state counts as active.
bool CursorOpen(TDataSet* DataSet) {
  struct TCursor : TDataSet {
    // Naming the member through a derived struct gives access to a protected method; the pointer
    // is then applied to the dataset itself, so no cast to TCursor is needed.
    static bool Open(TDataSet* D) { return (D->*&TCursor::IsCursorOpen)(); }
  };
  return DataSet && TCursor::Open(DataSet);
}

// The dataset can compute: its cursor open, and not being loaded.
bool DataSetComputes(TDataSet* DataSet) {
  return CursorOpen(DataSet) && !DataSet->GetComponentState().Contains(csLoading);
}

}  // namespace AggregatesKv

// ---- Item ----------------------------------------------------------------------------------------

TMTAggregateKv::TMTAggregateKv(TMTAggregatesKv* AAggregates, TDataSet* ADataSet)
    : FAggregates(AAggregates), FAggrExpr(new TDataSetExprParserKv(ADataSet, dsptAggregateKv)), FDataSet(ADataSet) {}

TMTAggregateKv::~TMTAggregateKv() {
  if (FDataSet && FDataSet->GetAggFields()) {
    TFields* Fields = FDataSet->GetAggFields();
    for (Integer I = 0; I < Fields->GetCount(); ++I)
      if (auto* F = dynamic_cast<TAggregateField*>(Fields->GetField(I)))
        if (F->GetHandle() == this) F->SetHandle(nullptr);
  }
}

void TMTAggregateKv::Assign(const TMTAggregateKv* Source) {
  SetActive(Source->GetActive());
  SetExpression(Source->GetExpression());
}

void TMTAggregateKv::Assign(TAggregateField* Source) {
  SetActive(Source->GetActive());
  SetExpression(Source->GetExpression());
}

String TMTAggregateKv::GetDisplayName() const { return FExpression.empty() ? String(L"TMTAggregateKv") : FExpression; }

void TMTAggregateKv::Reset() {
  // Cleared before parsing, so an expression that throws leaves the item out of use.
  FInUse = false;
  if (AggregatesKv::CursorOpen(FDataSet) && FActive && !FExpression.empty() && FAggregates->GetActive()) {
    FAggrExpr->ParseExpression(FExpression);
    FDataType = ftFloat;
    FInUse = true;
  } else {
    FValue = Null;
  }
}

void TMTAggregateKv::Recalc() {
  FValue = FInUse ? FAggrExpr->CalcAggregateValue(FAggregates->GetOwner()) : Variant(Null);
}

void TMTAggregateKv::SetExpression(const String& Value) {
  if (Value == FExpression) return;
  String Old = FExpression;
  bool OldInUse = FInUse;
  FExpression = Value;
  try {
    Reset();
  } catch (...) {
    // An expression that does not compile leaves the previous one in force (the evaluator
    // kept its byte code).
    FExpression = Old;
    FInUse = OldInUse;
    throw;
  }
  if (FAggregates->GetUpdateCount() == 0) Recalc();
}

void TMTAggregateKv::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  // During an update only the flag is stored; compiling is left to a later Reset.
  if (FDataSet && FAggregates->GetUpdateCount() == 0) {
    try {
      Reset();
      Recalc();
    } catch (...) {
      // FActive is already true when an activation fails, so it is undone along with the in-use
      // state.
      FActive = false;
      FInUse = false;
      FValue = Null;
      throw;
    }
  }
}

// ---- Collection ----------------------------------------------------------------------------------

TMTAggregatesKv::TMTAggregatesKv(TRecordsViewKv* AOwner) : FOwner(AOwner) {}

TMTAggregatesKv::~TMTAggregatesKv() = default;

TDataSet* TMTAggregatesKv::GetDataSet() const { return FOwner ? FOwner->GetDataSet() : nullptr; }

TMTAggregateKv* TMTAggregatesKv::Add() {
  FItems.push_back(std::make_unique<TMTAggregateKv>(this, GetDataSet()));
  return FItems.back().get();
}

void TMTAggregatesKv::Clear() { FItems.clear(); }

TMTAggregateKv* TMTAggregatesKv::GetItem(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return FItems[size_t(Index)].get();
}

void TMTAggregatesKv::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  Reset();
}

void TMTAggregatesKv::Reset() {
  BeginUpdate();
  try {
    // Destroying the old items first also clears the field handles that point to them.
    Clear();
    TDataSet* DS = GetDataSet();
    TFields* Fields = DS ? DS->GetAggFields() : nullptr;
    for (Integer I = 0; Fields && I < Fields->GetCount(); ++I) {
      auto* F = dynamic_cast<TAggregateField*>(Fields->GetField(I));
      if (!F) continue;
      TMTAggregateKv* Item = Add();
      // With the update count at 1, the setters called here compile but do not calculate.
      Item->Assign(F);
      Item->Reset();
      F->SetHandle(Item);
      F->SetResultType(Item->GetDataType());
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Must follow EndUpdate, because Recalc sets every value to Null while the count is above zero,
  // as it still is when a caller has its own BeginUpdate open.
  Recalc();
}

void TMTAggregatesKv::Recalc() {
  if (FItems.empty()) return;  // the usual table: asked every posted record
  bool Computes = AggregatesKv::DataSetComputes(GetDataSet()) && FUpdateCount == 0;
  for (auto& Item : FItems) {
    if (Computes) Item->Recalc();
    else Item->ClearValue();
  }
}
