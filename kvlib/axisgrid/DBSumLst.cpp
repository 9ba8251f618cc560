/*
 * Keeps sums, averages, counts and extremes over a dataset's records up to date while the dataset
 * is opened, edited, filtered or closed. The producer replaces the dataset's event handlers with
 * its own, which also call the ones they replaced. A full pass fills one accumulator per summary
 * item, either by walking the records or by asking a memory table for its totals. Later posts and
 * deletes then go through a before and after pair of events: the first notes the old values, the
 * second applies the difference to copies of the accumulators. Whenever that shortcut cannot be
 * shown to hold, the full pass runs again. FValuesComplete tells whether the accumulators are a
 * base the shortcut may build on.
 */
#include "kvlib/axisgrid/DBSumLst.h"

#include <algorithm>
#include <cmath>

#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "framework/TypInfo.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/foundation/TextCaseKv.h"

namespace dbsumlst {

TBcd Int128ToBcd(__int128 Value, Integer Scale) {
  bool Neg = Value < 0;
  // Negating in the unsigned type gives the right magnitude even for the lowest 128-bit value,
  // whose positive counterpart has no signed form.
  unsigned __int128 U = Neg ? (unsigned __int128)0 - (unsigned __int128)Value : (unsigned __int128)Value;
  std::wstring Digits;
  // The loop runs at least once, so zero yields the digit 0 and not an empty text.
  do {
    Digits.insert(Digits.begin(), wchar_t(L'0' + Integer(U % 10)));
    U /= 10;
  } while (U != 0);
  // Scale is the number of decimals held in Value. Zeros are put in front until a digit stands
  // before the point: with Scale 4, 123456 becomes 12.3456, and -5 is padded to 00005, then
  // 0.0005, and gets its sign last as -0.0005.
  if (Scale > 0) {
    while (Integer(Digits.size()) <= Scale) Digits.insert(Digits.begin(), L'0');
    Digits.insert(Digits.end() - Scale, L'.');
  }
  if (Neg) Digits.insert(Digits.begin(), L'-');
  TFormatSettings Settings;
  // The text above is built with a point, so the parse must not depend on the machine's regional
  // decimal separator.
  Settings.DecimalSeparator = L'.';
  return StrToBcd(String(Digits.c_str()), Settings);
}

// A float as FMTBcd when BCD can hold it, else as it is.
Variant FloatResult(Double Value) {
  // BCD has no form for infinity or NaN, so such a result stays a float.
  if (!std::isfinite(Value)) return Variant(Value);
  try {
    return VarFMTBcdCreate(DoubleToBcd(Value));
  } catch (const EBcdException&) {
    return Variant(Value);
  }
}

// Currency values are summed as raw integers in ten-thousandths, so 12.34 is held as 123400 and
// the point is put back four digits from the right when the result is made.
constexpr Integer CurrencyScale = 4;

using TGetEvent = TDataSetNotifyEvent (TDataSet::*)() const;
using TSetEvent = void (TDataSet::*)(const TDataSetNotifyEvent&);
struct TEventAccess {
  TGetEvent Get;
  TSetEvent Set;
};
// By THookEvent; the master's AfterScroll last.
const TEventAccess EventAccess[] = {
    {&TDataSet::GetAfterOpen, &TDataSet::SetAfterOpen},     {&TDataSet::GetAfterPost, &TDataSet::SetAfterPost},
    {&TDataSet::GetAfterScroll, &TDataSet::SetAfterScroll}, {&TDataSet::GetAfterDelete, &TDataSet::SetAfterDelete},
    {&TDataSet::GetAfterClose, &TDataSet::SetAfterClose},   {&TDataSet::GetBeforePost, &TDataSet::SetBeforePost},
    {&TDataSet::GetBeforeDelete, &TDataSet::SetBeforeDelete}, {&TDataSet::GetAfterScroll, &TDataSet::SetAfterScroll},
};

bool Destroying(TComponent* C) { return C->GetComponentState().Contains(csDestroying); }

}  // namespace dbsumlst

// ---- TDBSumAccumulatorKv -----------------------------------------------------------------------

TDBSumAccumulatorKv::TKind TDBSumAccumulatorKv::KindOf(TField* Field, TGroupOperation Operation) {
  // The kind decides which member of TValue carries the field's value and which running sum is
  // used, so values taken with one kind must not be mixed with an accumulator of another. A text
  // field is ordered as text for goMin and goMax; for a sum its texts are converted to numbers, so
  // "12" and "30" give 42.
  switch (Field->GetDataType()) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftMemo: case ftWideMemo:
    case ftFmtMemo: case ftGuid:
      return Operation == goMin || Operation == goMax ? akText : akBcd;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
    case ftShortint: case ftByte:
      return akInt;
    case ftCurrency:
      return akCurrency;
    case ftFloat: case ftExtended: case ftSingle:
      return akFloat;
    default:
      return akBcd;
  }
}

// A null field returns a TValue whose IsNull is still set, and the accumulator methods skip it.
// The conversion for akBcd can raise on a text that is no number, which ends the pass or the
// update that asked for the value.
TDBSumAccumulatorKv::TValue TDBSumAccumulatorKv::Read(TKind Kind, TField* Field) {
  TValue V;
  if (Field->IsNull()) return V;
  V.IsNull = false;
  switch (Kind) {
    case akInt: V.I = Field->GetAsLargeInt(); break;
    case akCurrency: V.I = Field->GetAsCurrency().Raw(); break;
    case akFloat: V.F = Field->GetAsFloat(); break;
    case akText: V.T = Field->GetAsString(); break;
    case akBcd:
      // Anything else goes through the variant's BCD conversion, which refuses a text that is
      // no number.
      if (Field->GetDataType() == ftBCD || Field->GetDataType() == ftFMTBcd)
        V.B = Field->GetAsBCD();
      else
        V.B = VarToBcd(Field->GetAsVariant());
      break;
  }
  return V;
}

// The counterpart of Read for values that arrive as variants: the old value of an edited field and
// the totals a memory table returns. It must fill the same member as Read for the same kind, since
// ChangeRecalc subtracts what one gave from what the other added.
TDBSumAccumulatorKv::TValue TDBSumAccumulatorKv::FromVariant(TKind Kind, const Variant& Source) {
  TValue V;
  if (Source.IsNull() || Source.IsEmpty()) return V;
  V.IsNull = false;
  switch (Kind) {
    case akInt: V.I = Source.AsInt64(); break;
    case akCurrency: V.I = Source.AsCurrency().Raw(); break;
    case akFloat: V.F = Source.AsDouble(); break;
    case akBcd: V.B = VarToBcd(Source); break;
    case akText: V.T = VarToStr(Source); break;
  }
  return V;
}

// Expects two values that are not null and were read with the same kind. Currency shares the
// integer comparison because both sides carry the same scale.
Integer TDBSumAccumulatorKv::Compare(TKind Kind, const TValue& A, const TValue& B) {
  switch (Kind) {
    case akInt:
    case akCurrency: return A.I < B.I ? -1 : A.I > B.I ? 1 : 0;
    case akFloat: return A.F < B.F ? -1 : A.F > B.F ? 1 : 0;
    case akBcd: return BcdCompare(A.B, B.B);
    case akText: return SortOrderCompareKv(A.T, B.T);
  }
  return 0;
}

// Builds the accumulator anew, so sums, counters and the held extreme go back to their defaults
// and just the kind is carried in.
void TDBSumAccumulatorKv::Reset(TKind AKind) { *this = TDBSumAccumulatorKv{.Kind = AKind}; }

void TDBSumAccumulatorKv::AddSum(const TValue& V) {
  if (V.IsNull) return;
  ++NotNullCount;
  switch (Kind) {
    case akInt: case akCurrency: SumI += V.I; break;
    case akFloat: SumF += V.F; break;
    case akBcd: {
      TBcd R;
      BcdAdd(SumB, V.B, R);
      SumB = R;
      break;
    }
    case akText: break;  // texts are summed as numbers (akBcd)
  }
}

// Takes one value out of a sum it was added to before. False means the sum cannot be corrected in
// place and the caller must make a full pass; the accumulator is then unchanged.
bool TDBSumAccumulatorKv::RemoveSum(const TValue& V) {
  if (V.IsNull) return true;
  switch (Kind) {
    case akInt: case akCurrency: SumI -= V.I; break;
    case akFloat:
      // inf - inf is no way back to the finite sum of the others.
      if (!std::isfinite(SumF) || !std::isfinite(V.F)) return false;
      SumF -= V.F;
      break;
    case akBcd: {
      TBcd R;
      BcdSubtract(SumB, V.B, R);
      SumB = R;
      break;
    }
    case akText: break;
  }
  --NotNullCount;
  return true;
}

// Sign turns one comparison into both extremes: 1 keeps the greatest value, -1 the smallest.
// ExtremeHolders counts how many records share the extreme, so that removing one of several equal
// values needs no new pass. Adding 5, 9, 9 with Sign 1 leaves 9 with two holders.
void TDBSumAccumulatorKv::AddExtreme(const TValue& V, Integer Sign) {
  if (V.IsNull) return;
  ++NotNullCount;
  if (!HasExtreme) {
    HasExtreme = true;
    Extreme = V;
    ExtremeHolders = 1;
    return;
  }
  Integer C = Compare(Kind, V, Extreme) * Sign;
  if (C > 0) {
    Extreme = V;
    ExtremeHolders = 1;
  } else if (C == 0) {
    ++ExtremeHolders;
  }
}

bool TDBSumAccumulatorKv::RemoveExtreme(const TValue& V) {
  if (V.IsNull) return true;
  --NotNullCount;
  // A value that is not the extreme can leave without changing it, since the records that hold the
  // extreme are still there.
  if (!HasExtreme || Compare(Kind, V, Extreme) != 0) return true;
  // The last holder is leaving and the runner-up was never stored, so only a new pass can find the
  // next extreme. With 5, 9, 9, removing one 9 succeeds and removing the second returns false.
  if (ExtremeHolders <= 1) return false;
  --ExtremeHolders;
  return true;
}

Variant TDBSumAccumulatorKv::ToResult(TKind Kind, const TValue& V) {
  if (V.IsNull) return Null;
  switch (Kind) {
    case akInt: return VarFMTBcdCreate(dbsumlst::Int128ToBcd(V.I, 0));
    case akCurrency: return VarFMTBcdCreate(dbsumlst::Int128ToBcd(V.I, dbsumlst::CurrencyScale));
    case akFloat: return dbsumlst::FloatResult(V.F);
    case akBcd: return VarFMTBcdCreate(V.B);
    case akText: return V.T;
  }
  return Null;
}

Variant TDBSumAccumulatorKv::SumResult() const {
  // A sum over no values is Null, not zero, so a caller can tell an empty column from one whose
  // values cancel out. AvgResult differs and gives 0 for the same case.
  if (NotNullCount == 0) return Null;
  TValue S;
  S.IsNull = false;
  S.I = SumI;
  S.F = SumF;
  S.B = SumB;
  return ToResult(Kind, S);
}

Variant TDBSumAccumulatorKv::AvgResult() const {
  if (NotNullCount == 0) return 0;
  if (Kind == akFloat) return dbsumlst::FloatResult(SumF / NotNullCount);
  // Integer and currency sums are turned into BCD before the division, so the average keeps its
  // fraction: 7 over 2 values gives 3.5 where an integer division would give 3.
  TBcd Sum = Kind == akBcd ? SumB : dbsumlst::Int128ToBcd(SumI, Kind == akCurrency ? dbsumlst::CurrencyScale : 0);
  TBcd R;
  BcdDivide(Sum, NotNullCount, R);
  return VarFMTBcdCreate(R);
}

Variant TDBSumAccumulatorKv::ExtremeResult() const { return HasExtreme ? ToResult(Kind, Extreme) : Variant(Null); }

// ---- TDBSum ------------------------------------------------------------------------------------

PUBLISHED_DEF(TDBSum) {
  PROP(FieldName);
  PROP(GroupOperation);
}

TDBSum::TDBSum(TCollection* Collection)
    : TCollectionItem(Collection), Value(Null), FSumValueAsSum(Null), VarValue(Null), SumValue(Null) {}

void TDBSum::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TDBSum*>(Source)) {
    SetGroupOperation(S->FGroupOperation);
    SetFieldName(S->FFieldName);
    // The values are copied after the two setters, because a changed setting can start a
    // recalculation in the owning collection that would overwrite them. The accumulator is not
    // copied.
    Value = S->Value;
    SumValue = S->SumValue;
    return;
  }
  TCollectionItem::Assign(Source);
}

void TDBSum::SetFieldName(const String& Value) {
  // Changed leads to the collection's Update and from there to RecalcAll, so setting the same name
  // again must not cost a pass over the dataset.
  if (FFieldName == Value) return;
  FFieldName = Value;
  Changed(false);
}

void TDBSum::SetGroupOperation(TGroupOperation Value) {
  if (FGroupOperation == Value) return;
  FGroupOperation = Value;
  Changed(false);
}

// ---- TDBSumCollection --------------------------------------------------------------------------

TDBSumCollection::TDBSumCollection(TDBSumListProducer* AOwner) : TCollection(TDBSum::StaticClass()), FOwner(AOwner) {}

TPersistent* TDBSumCollection::GetOwner() { return FOwner; }

// Field names are compared without regard to case, and the first match wins when two items have
// the same operation and field. Returns nullptr when there is none.
TDBSum* TDBSumCollection::GetSumByOpAndFName(TGroupOperation AGroupOperation, const String& AFieldName) const {
  for (Integer I = 0; I < GetCount(); ++I) {
    TDBSum* S = GetItem(I);
    if (S->GetGroupOperation() == AGroupOperation && AnsiSameText(S->GetFieldName(), AFieldName)) return S;
  }
  return nullptr;
}

void TDBSumCollection::Update(TCollectionItem*) {
  if (!FOwner) return;
  TComponent* Owner = FOwner->GetOwner();
  // While the owner is loading, its dataset and items may be set only in part, and while it is
  // being destroyed they may be half gone; neither is a state to calculate in.
  if (Owner && (Owner->GetComponentState().Contains(csLoading) || dbsumlst::Destroying(Owner))) return;
  FOwner->RecalcAll();
}

// ---- TSLBookmarkListKv -------------------------------------------------------------------------

TDataSet* TSLBookmarkListKv::GetDataSet() { return FSumListProducer->GetDataSet(); }

// ---- TDBSumListProducer ------------------------------------------------------------------------

// Tells the producer when its dataset or master dataset is freed.
class TDBSumListProducer::TWatcher : public TComponent {
 public:
  explicit TWatcher(TDBSumListProducer* AProducer) : TComponent(nullptr), FProducer(AProducer) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) FProducer->DataSetFreed(AComponent);
  }

 private:
  // Not owned. The producer owns the watcher and resets it in its destructor, so the pointer stays
  // valid for the watcher's life.
  TDBSumListProducer* FProducer;
};

// What a hooked event calls: the producer while it is attached, else straight the handler it
// replaced, for a link left inside a chain that another component hooked on top of it.
struct TDBSumListProducer::THookLink {
  // Null once the producer has unhooked. The handler stored in the dataset shares ownership of the
  // link, so it can still be called after the producer is gone.
  TDBSumListProducer* Producer = nullptr;
  THookEvent Event = heAfterOpen;
  TDataSetNotifyEvent Old;
};

TDBSumListProducer::TDBSumListProducer(TComponent* AOwner)
    : FOwner(AOwner),
      FSumCollection(std::make_unique<TDBSumCollection>(this)),
      FVirtualRecList(std::make_unique<TSLBookmarkListKv>(this)),
      FWatcher(std::make_unique<TWatcher>(this)) {}

TDBSumListProducer::~TDBSumListProducer() {
  // Unhook whatever the owner's state, so no hook keeps calling into freed memory.
  FActive = false;
  ResetDataSetEvents();
  // This must follow ResetDataSetEvents: Unwatch refuses a dataset whose events are still marked
  // as hooked.
  Unwatch(FDataSet);
  FDataSet = nullptr;
  FWatcher.reset();
  FVirtualRecList.reset();
  FSumCollection.reset();
}

void TDBSumListProducer::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TDBSumListProducer*>(Source)) {
    SetActive(S->FActive);
    SetDataSet(S->FDataSet);
    SetExternalRecalc(S->FExternalRecalc);
    FSumCollection->Assign(S->FSumCollection.get());
    FSumListChanged = S->FSumListChanged;
    SetVirtualRecords(S->FVirtualRecords);
    FOnAfterRecalcAll = S->FOnAfterRecalcAll;
    FOnRecalcAll = S->FOnRecalcAll;
    return;
  }
  TPersistent::Assign(Source);
}

bool TDBSumListProducer::OwnerLoading() const {
  return FOwner && FOwner->GetComponentState().Contains(csLoading);
}

bool TDBSumListProducer::OwnerDesignIdle() const {
  return FOwner && FOwner->GetComponentState().Contains(csDesigning) && !FDesignTimeWork;
}

void TDBSumListProducer::DoSumListChanged() {
  // Set by RecalcAllSilently for the length of one pass. The two recalculation events,
  // FOnRecalcAll and FOnAfterRecalcAll, are not held back by it.
  if (!FRecalcAllSilently) DoEvent(FSumListChanged, this);
}

void TDBSumListProducer::SetActive(bool Value) {
  if (Value == FActive) return;
  if (Value)
    Activate(true);
  else
    Deactivate(true);
}

void TDBSumListProducer::Activate(bool ARecalcAll) {
  // The flag is set even when the owner is loading or idle in the designer; hooking and
  // calculating are then left for later, and ActivateIfReady calls this method again for a
  // producer that is already marked active.
  FActive = true;
  if (OwnerLoading() || OwnerDesignIdle()) return;
  SetDataSetEvents();
  if (ARecalcAll) RecalcAll();
}

void TDBSumListProducer::Deactivate(bool AClearSumValues) {
  FActive = false;
  if (OwnerLoading() || OwnerDesignIdle()) return;
  ResetDataSetEvents();
  if (AClearSumValues && !FDataSetChanging) ClearSumValues();
}

void TDBSumListProducer::ActivateIfReady() {
  if (FDataSet && FActive) Activate(true);
}

void TDBSumListProducer::Watch(TDataSet* Target) {
  if (Target) FWatcher->FreeNotification(Target);
}

void TDBSumListProducer::Unwatch(TDataSet* Target) {
  // The same component may be both the dataset and the master.
  if (!Target || !FWatcher || (Target == FDataSet && FEventsOverloaded) || Target == FMasterDataset) return;
  FWatcher->RemoveFreeNotification(Target);
}

void TDBSumListProducer::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) {
    // Setting the same dataset again normally does nothing, but if it is being destroyed it is let
    // go here, so no later call reaches it.
    if (Value && dbsumlst::Destroying(Value)) {
      ResetDataSetEvents();
      FDataSet = nullptr;
    }
    return;
  }
  if (OwnerLoading() || OwnerDesignIdle()) {
    TDataSet* Old = FDataSet;
    FDataSet = Value;
    Unwatch(Old);
    Watch(Value);
    return;
  }
  // The flag has to drop even when a handler or the recalculation raises, or later deactivations
  // would no longer clear their values.
  struct TChangingScope {
    bool& Flag;
    explicit TChangingScope(bool& F) : Flag(F) { Flag = true; }
    ~TChangingScope() { Flag = false; }
  } Scope(FDataSetChanging);
  bool WasActive = FActive;
  Deactivate(true);
  TDataSet* Old = FDataSet;
  // The pointer is switched before Unwatch is called, since Unwatch compares its argument with the
  // dataset currently held.
  FDataSet = Value;
  Unwatch(Old);
  Watch(Value);
  if (WasActive)
    Activate(true);
  else
    ClearSumValues();
}

void TDBSumListProducer::DataSetFreed(TComponent* AComponent) {
  if (FMasterDataset && AComponent == FMasterDataset) {
    // The handler is not put back, as the master is going away; the link is merely cut from the
    // producer. The dataset's own hooks stay in place.
    Unhook(FMasterDataset, heMasterAfterScroll, false);
    FMasterDataset = nullptr;
  }
  if (FDataSet && AComponent == FDataSet) {
    ResetDataSetEvents();
    FDataSet = nullptr;
  }
}

void TDBSumListProducer::SetExternalRecalc(bool Value) {
  if (Value == FExternalRecalc) return;
  FExternalRecalc = Value;
  RecalcAll();
}

void TDBSumListProducer::SetVirtualRecords(bool Value) {
  if (Value == FVirtualRecords) return;
  FVirtualRecords = Value;
  // Turning the mode on needs a pass to fill the bookmark list. Turning it off needs none, because
  // the record number methods test the flag before they look at the list.
  if (Value) RecalcAll();
}

void TDBSumListProducer::SetSumCollection(TDBSumCollection* Value) { FSumCollection->Assign(Value); }

// ---- Hooking ----

void TDBSumListProducer::Hook(TDataSet* Target, THookEvent Event) {
  // Saves the current handler in a new link and installs a handler that routes through it. The two
  // after-scroll events differ in the link's Event, so the same dataset can be hooked both as the
  // dataset and as the master, each link calling the one before it.
  const auto& A = dbsumlst::EventAccess[Event];
  auto Link = std::make_shared<THookLink>();
  Link->Producer = this;
  Link->Event = Event;
  Link->Old = (Target->*A.Get)();
  FHooks[Event] = Link;
  (Target->*A.Set)(TDataSetNotifyEvent([Link](TDataSet* DataSet) {
    TDBSumListProducer* P = Link->Producer;
    if (!P) {
      DoEvent(Link->Old, DataSet);
      return;
    }
    switch (Link->Event) {
      case heAfterOpen: P->DataSetAfterOpen(DataSet); break;
      case heAfterPost: P->DataSetAfterPost(DataSet); break;
      case heAfterScroll: P->DataSetAfterScroll(DataSet); break;
      case heAfterDelete: P->DataSetAfterDelete(DataSet); break;
      case heAfterClose: P->DataSetAfterClose(DataSet); break;
      case heBeforePost: P->DataSetBeforePost(DataSet); break;
      case heBeforeDelete: P->DataSetBeforeDelete(DataSet); break;
      case heMasterAfterScroll: P->MasterDataSetAfterScroll(DataSet); break;
      case heCount: break;
    }
  }));
  // The handler is read back from the dataset, so that Unhook later compares like with like when
  // it checks whether the producer's handler is still the outermost one.
  FInstalled[Event] = (Target->*A.Get)();
}

void TDBSumListProducer::Unhook(TDataSet* Target, THookEvent Event, bool Restore) {
  // Link and handler are moved out of the arrays first, so the slot is already free while the
  // dataset is being changed, and a second call finds no link and returns.
  std::shared_ptr<THookLink> Link = std::move(FHooks[Event]);
  TDataSetNotifyEvent Installed = std::move(FInstalled[Event]);
  FHooks[Event].reset();
  FInstalled[Event].Clear();
  if (!Link) return;
  const auto& A = dbsumlst::EventAccess[Event];
  // Someone who hooked after the producer still calls the link: it passes calls on from now.
  if (Restore && Target && (Target->*A.Get)() == Installed) (Target->*A.Set)(Link->Old);
  Link->Producer = nullptr;
}

void TDBSumListProducer::CallOld(THookEvent Event, TDataSet* DataSet) {
  if (FHooks[Event]) DoEvent(FHooks[Event]->Old, DataSet);
}

void TDBSumListProducer::SetDataSetEvents() {
  // Hooking twice would make the producer's new link call its old one, and each change would then
  // be handled two times.
  if (!FDataSet || FEventsOverloaded) return;
  FMasterDataset = nullptr;
  // The master is found through the published MasterSource property, so a dataset class without
  // such a property simply has no master here.
  if (PPropInfo P = GetPropInfo(FDataSet, L"MasterSource"); P && P->PropType->Kind == tkClass)
    if (auto* Source = dynamic_cast<TDataSource*>(GetObjectProp(FDataSet, P))) FMasterDataset = Source->GetDataSet();
  for (THookEvent E : {heAfterOpen, heAfterPost, heAfterScroll, heAfterDelete, heAfterClose, heBeforePost,
                       heBeforeDelete})
    Hook(FDataSet, E);
  if (FMasterDataset) {
    Hook(FMasterDataset, heMasterAfterScroll);
    Watch(FMasterDataset);
  }
  FEventsOverloaded = true;
}

void TDBSumListProducer::ResetDataSetEvents() {
  if (!FDataSet || !FEventsOverloaded) return;
  // A dataset in destruction gets no handler written back; its links are still cut, so late events
  // pass the producer by.
  bool DataSetAlive = !dbsumlst::Destroying(FDataSet);
  for (THookEvent E : {heAfterOpen, heAfterPost, heAfterScroll, heAfterDelete, heAfterClose, heBeforePost,
                       heBeforeDelete})
    Unhook(FDataSet, E, DataSetAlive);
  TDataSet* Master = FMasterDataset;
  if (Master) Unhook(Master, heMasterAfterScroll, !dbsumlst::Destroying(Master));
  FMasterDataset = nullptr;
  FEventsOverloaded = false;
  Unwatch(Master);
  FVirtualRecList->Clear();
  // Without hooks, changes go unnoticed, so neither a noted change nor the accumulators may serve
  // as a base for a later update in place.
  FPending = TPendingChange();
  FValuesComplete = false;
}

// ---- The hooked handlers ----

void TDBSumListProducer::DataSetAfterOpen(TDataSet* DataSet) {
  // The totals are calculated before the application's handler is called, so that handler already
  // finds them for the newly opened data.
  if (FActive) RecalcAll();
  CallOld(heAfterOpen, DataSet);
}

void TDBSumListProducer::DataSetAfterPost(TDataSet* DataSet) {
  // The application's own handler runs whatever the producer's state.
  CallOld(heAfterPost, DataSet);
  ChangeRecalc(TPendingChange::pcEdit);
}

void TDBSumListProducer::DataSetAfterScroll(TDataSet* DataSet) {
  CallOld(heAfterScroll, DataSet);
  // Changing is set while the full pass moves through the dataset; without this test each step of
  // the walk could start another pass.
  if (!FActive || Changing || !FDataSet) return;
  // No hooked event reports a changed filter, so each scroll compares the dataset's filter with
  // the one seen by the last pass. The filter text counts only while filtering is on.
  if ((FDataSet->GetFiltered() && FDataSet->GetFilter() != Filter) || FDataSet->GetFiltered() != Filtered) RecalcAll();
}

void TDBSumListProducer::DataSetAfterDelete(TDataSet* DataSet) {
  CallOld(heAfterDelete, DataSet);
  ChangeRecalc(TPendingChange::pcDelete);
}

void TDBSumListProducer::DataSetAfterClose(TDataSet* DataSet) {
  if (FActive) {
    ClearSumValues();
    DoSumListChanged();
    Changing = false;
  }
  FVirtualRecList->Clear();
  CallOld(heAfterClose, DataSet);
}

void TDBSumListProducer::MasterDataSetAfterScroll(TDataSet* DataSet) {
  CallOld(heMasterAfterScroll, DataSet);
  if (FActive && !Changing) RecalcAll();
}

void TDBSumListProducer::DataSetBeforePost(TDataSet* DataSet) {
  CallOld(heBeforePost, DataSet);
  // The application's handler has run by now and may have changed the record. A note from an
  // earlier post that never completed is dropped before a new one is made.
  FPending = TPendingChange();
  if (!FActive || !IncrementalPossible()) return;
  TDataSetState State = FDataSet->GetState();
  if (State == dsInsert) {
    FPending.Kind = TPendingChange::pcInsert;
    // An inserted record has no old values, so the row count is all there is to note. The count is
    // -1 for a dataset that is not a memory table, and ChangeRecalc then skips the row check.
    FPending.ViewRows = IntMemTable() ? FDataSet->GetRecordCount() : -1;
    return;
  }
  if (State != dsEdit) return;
  // A dataset may have to look its stored record up for an old value: once per field.
  std::vector<std::pair<TField*, Variant>> Read;
  IMemTableKv* Table = IntMemTable();
  std::vector<TDBSumAccumulatorKv::TValue> Before;
  for (Integer I = 0; I < FSumCollection->GetCount(); ++I) {
    TDBSum* S = FSumCollection->GetItem(I);
    if (!S->FField) {
      // An empty value keeps Before in step with the items, as ChangeRecalc pairs them by index.
      Before.emplace_back();
      continue;
    }
    auto It = std::find_if(Read.begin(), Read.end(), [S](const auto& R) { return R.first == S->FField; });
    // The value the post replaces: under cached updates a table's OldValue is the one from before
    // they began, its CurValue the one stored now.
    if (It == Read.end())
      It = Read.insert(Read.end(), {S->FField, Table ? S->FField->GetCurValue() : S->FField->GetOldValue()});
    Before.push_back(TDBSumAccumulatorKv::FromVariant(S->FAcc.Kind, It->second));
  }
  FPending.Before = std::move(Before);
  FPending.Kind = TPendingChange::pcEdit;
  FPending.ViewRows = IntMemTable() ? FDataSet->GetRecordCount() : -1;
}

void TDBSumListProducer::DataSetBeforeDelete(TDataSet* DataSet) {
  CallOld(heBeforeDelete, DataSet);
  FPending = TPendingChange();
  // An empty dataset has no record to take values from, so nothing is noted and the event after
  // the delete falls back to a full pass.
  if (!FActive || !IncrementalPossible() || FDataSet->IsEmpty()) return;
  std::vector<TDBSumAccumulatorKv::TValue> Before;
  for (Integer I = 0; I < FSumCollection->GetCount(); ++I) {
    TDBSum* S = FSumCollection->GetItem(I);
    Before.push_back(S->FField ? TDBSumAccumulatorKv::Read(S->FAcc.Kind, S->FField) : TDBSumAccumulatorKv::TValue());
  }
  FPending.Before = std::move(Before);
  FPending.Kind = TPendingChange::pcDelete;
  FPending.ViewRows = IntMemTable() ? FDataSet->GetRecordCount() : -1;
}

// ---- Recalculation ----

bool TDBSumListProducer::IncrementalPossible() {
  if (FFullRecalcOnly || !FValuesComplete || FExternalRecalc || FVirtualRecords || FMasterDataset || !FDataSet ||
      !FEventsOverloaded || !FDataSet->GetActive() || FDataSet->GetFiltered() || Filtered)
    return false;
  // The fields the last pass read must still be the dataset's, holding stored data.
  for (Integer I = 0; I < FSumCollection->GetCount(); ++I) {
    TDBSum* S = FSumCollection->GetItem(I);
    if (S->FFieldName.empty()) continue;
    // The stored pointer is used only after FindField has returned the same one, as a field may
    // have been freed and replaced since the last pass. Calculated and lookup fields are turned
    // down because a post can change them in other records too.
    if (!S->FField || FDataSet->FindField(S->FFieldName) != S->FField || S->FField->GetFieldKind() != fkData)
      return false;
  }
  return true;
}

void TDBSumListProducer::ChangeRecalc(TPendingChange::TKind Kind) {
  // The note is taken out before use, so one change cannot be applied twice, whatever the handlers
  // called below do.
  TPendingChange Pending = std::move(FPending);
  FPending = TPendingChange();
  bool Matches = Kind == TPendingChange::pcDelete
                     ? Pending.Kind == TPendingChange::pcDelete
                     : Pending.Kind == TPendingChange::pcInsert || Pending.Kind == TPendingChange::pcEdit;
  // The record went where the table shows it (an insert one row more, a delete one fewer), and
  // the window holds it for its values: else only a pass over the view knows the totals.
  if (Matches && Pending.ViewRows >= 0) {
    const Integer Moved = Pending.Kind == TPendingChange::pcInsert   ? 1
                          : Pending.Kind == TPendingChange::pcDelete ? -1
                                                                     : 0;
    // With 10 rows noted before an insert the table must now show 11, after a delete 9, and after
    // an edit still 10. Any other count means the record landed outside the view or other rows
    // moved with it.
    Matches = FDataSet && FDataSet->GetActive() && FDataSet->GetRecordCount() == Pending.ViewRows + Moved;
  }
  if (FActive && Matches && IncrementalPossible()) {
    // Work on copies: a change that needs a full pass leaves the items as they were.
    Integer Count = FSumCollection->GetCount();
    std::vector<TDBSumAccumulatorKv> Accs;
    Accs.reserve(Count);
    // Items added or removed since the note was made would pair old values with the wrong
    // summaries; an insert has no old values to pair.
    bool Done = Integer(Pending.Before.size()) == Count || Pending.Kind == TPendingChange::pcInsert;
    for (Integer I = 0; Done && I < Count; ++I) {
      TDBSum* S = FSumCollection->GetItem(I);
      TDBSumAccumulatorKv A = S->FAcc;
      TDBSumAccumulatorKv::TValue Before, After;
      if (Pending.Kind == TPendingChange::pcEdit || Pending.Kind == TPendingChange::pcDelete) Before = Pending.Before[I];
      if (Pending.Kind != TPendingChange::pcDelete && S->FField) After = TDBSumAccumulatorKv::Read(A.Kind, S->FField);
      switch (S->FGroupOperation) {
        case goSum:
        case goAvg:
          // An insert has a null Before and a delete a null After, so both calls serve all three
          // changes. Editing 10 to 15 in a sum of 100 goes over 115 to 105, and the count of
          // values ends where it was.
          A.AddSum(After);
          Done = A.RemoveSum(Before);
          break;
        case goCount:
          if (S->FField) {
            // Only a change between null and a value moves this count: filling an empty field
            // gives 1 - 0, clearing one gives 0 - 1, and replacing a value gives 1 - 1.
            A.NotNullCount += (After.IsNull ? 0 : 1) - (Before.IsNull ? 0 : 1);
          } else if (Pending.Kind == TPendingChange::pcInsert) {
            ++A.RecordCount;
          } else if (Pending.Kind == TPendingChange::pcDelete) {
            --A.RecordCount;
          }
          break;
        case goMin:
        case goMax:
          // Adding comes before removing. If the greatest value 9 is edited to 12, then 12 becomes
          // the extreme first and the departing 9 no longer matters. Removing first would find 9's
          // last holder and force a full pass.
          A.AddExtreme(After, S->FGroupOperation == goMax ? 1 : -1);
          Done = A.RemoveExtreme(Before);
          break;
      }
      Accs.push_back(A);
    }
    if (Done) {
      FOldRecNo = -1;
      DoEvent(FOnRecalcAll, this);
      // The copies are taken over together, after each item has accepted the change, so the
      // summaries never mix old and new totals.
      for (Integer I = 0; I < Count; ++I) FSumCollection->GetItem(I)->FAcc = Accs[I];
      FinishResults();
      RememberFilter();
      DoEvent(FOnAfterRecalcAll, this);
      DoSumListChanged();
      return;
    }
  }
  RecalcAll();
}

void TDBSumListProducer::RememberFilter() {
  if (!FDataSet) return;
  Filtered = FDataSet->GetFiltered();
  Filter = FDataSet->GetFilter();
}

void TDBSumListProducer::FinishResults() {
  for (Integer I = 0; I < FSumCollection->GetCount(); ++I) {
    TDBSum* S = FSumCollection->GetItem(I);
    const TDBSumAccumulatorKv& A = S->FAcc;
    switch (S->FGroupOperation) {
      case goSum:
        // An item without a field has nothing to sum; it keeps the value the reset gave it.
        if (!S->FField) break;
        S->SumValue = A.SumResult();
        break;
      case goAvg:
        if (!S->FField) break;
        S->FNotNullRecordCount = A.NotNullCount;
        S->FSumValueAsSum = A.SumResult();
        S->SumValue = A.AvgResult();
        break;
      case goCount:
        // With a field the count covers its values that are not null, without one it covers
        // records.
        S->SumValue = S->FField ? A.NotNullCount : A.RecordCount;
        break;
      case goMin:
      case goMax:
        if (!S->FField) break;
        S->VarValue = A.ExtremeResult();
        S->SumValue = S->VarValue;
        break;
    }
  }
}

void TDBSumListProducer::ClearSumValues() {
  // Cleared accumulators look like those of an empty dataset, so updates in place must stop until
  // a full pass has completed.
  FValuesComplete = false;
  for (Integer I = 0; I < FSumCollection->GetCount(); ++I) {
    TDBSum* S = FSumCollection->GetItem(I);
    S->SumValue = S->FGroupOperation == goCount ? Variant(0) : Variant(Null);
    S->Value = Null;
    S->FSumValueAsSum = Null;
    S->VarValue = Null;
    S->FNotNullRecordCount = 0;
    S->FAcc.Reset(S->FAcc.Kind);
  }
  DoSumListChanged();
}

void TDBSumListProducer::RecalcAllSilently() {
  bool Old = FRecalcAllSilently;
  FRecalcAllSilently = true;
  try {
    RecalcAll();
  } catch (...) {
    // The previous state is put back and not simply false, so that a silent call inside another
    // leaves the outer one silent.
    FRecalcAllSilently = Old;
    throw;
  }
  FRecalcAllSilently = Old;
}

IMemTableKv* TDBSumListProducer::IntMemTable() const {
  IMemTableKv* Table = nullptr;
  if (!FDataSet || dbsumlst::Destroying(FDataSet) || !Supports(FDataSet, Table)) return nullptr;
  return Table;
}

bool TDBSumListProducer::IntMemTablePathPossible() {
  if (OwnerLoading() || !FActive || !FDataSet || !FDataSet->GetActive() || FVirtualRecords || !IntMemTable())
    return false;
  // The table aggregates stored values only.
  for (Integer I = 0; I < FSumCollection->GetCount(); ++I) {
    const String& Name = FSumCollection->GetItem(I)->FFieldName;
    if (Name.empty()) continue;
    TField* Field = FDataSet->FindField(Name);
    // A calculated field among the items sends the whole recalculation to the record walk, which
    // reads values through the fields.
    if (Field && Field->GetCalculated()) return false;
  }
  return true;
}

void TDBSumListProducer::RecalcAllForIntMemTable() {
  IMemTableKv* Table = IntMemTable();
  if (OwnerLoading() || !FActive || !FDataSet || !FDataSet->GetActive() || !Table) return;
  FPending = TPendingChange();
  FValuesComplete = false;
  Integer Count = FSumCollection->GetCount();
  // Every field is found before the table is asked, as the walk finds them.
  for (Integer I = 0; I < Count; ++I) {
    TDBSum* S = FSumCollection->GetItem(I);
    S->FField = S->FFieldName.empty() ? nullptr : FDataSet->FieldByName(S->FFieldName);
    S->FAcc.Reset(S->FField ? TDBSumAccumulatorKv::KindOf(S->FField, S->FGroupOperation) : TDBSumAccumulatorKv::akInt);
    S->FNotNullRecordCount = 0;
    S->FSumValueAsSum = Null;
    S->VarValue = Null;
    S->SumValue = S->FGroupOperation == goCount || S->FGroupOperation == goAvg ? Variant(0) : Variant(Null);
  }
  Table->FetchRecords(-1);
  DoEvent(FOnRecalcAll, this);
  // One question per field: the table walks its view once for all of that field's summaries.
  struct TAsk {
    TField* Field;
    TAggrFunctionsKv Funcs;
    TAggrResultArr Results;
  };
  std::vector<TAsk> Asks;
  // Maps each item to its entry in Asks, with -1 for an item that asks nothing. Positions are kept
  // because iterators would not survive the vector's growth.
  std::vector<Integer> AskOf(size_t(Count), -1);
  for (Integer I = 0; I < Count; ++I) {
    TDBSum* S = FSumCollection->GetItem(I);
    if (S->FGroupOperation != goCount && !S->FField) continue;
    auto It = std::find_if(Asks.begin(), Asks.end(), [S](const TAsk& A) { return A.Field == S->FField; });
    // Each entry asks for the count, as it is needed below whatever the operation. A sum, an
    // average and a maximum on one field share a single entry with count, sum and maximum. Record
    // counts have no field and share the entry with a null one.
    if (It == Asks.end()) It = Asks.insert(Asks.end(), TAsk{S->FField, TAggrFunctionsKv{agfCountKv}, {}});
    if (S->FGroupOperation == goSum || S->FGroupOperation == goAvg) It->Funcs << agfSumKv;
    if (S->FGroupOperation == goMin) It->Funcs << agfMin;
    if (S->FGroupOperation == goMax) It->Funcs << agfMax;
    AskOf[size_t(I)] = Integer(It - Asks.begin());
  }
  try {
    for (TAsk& A : Asks) {
      A.Results.fill(Null);
      Table->GetAggregatedValuesForRange(TBookmark(), TBookmark(), A.Field ? A.Field->GetFieldName() : String(),
                                         A.Results, A.Funcs);
    }
  } catch (...) {
    DoSumListChanged();
    throw;
  }
  // The accumulators take the table's totals, so that later posts and deletes update them in place
  // as after a walk. An extreme counts one holder: taking it away asks the table again.
  for (Integer I = 0; I < Count; ++I) {
    if (AskOf[size_t(I)] < 0) continue;
    TDBSum* S = FSumCollection->GetItem(I);
    TDBSumAccumulatorKv& A = S->FAcc;
    const TAggrResultArr& R = Asks[size_t(AskOf[size_t(I)])].Results;
    Integer NotNull = R[agfCountKv].IsNull() || R[agfCountKv].IsEmpty() ? 0 : R[agfCountKv].AsInteger();
    switch (S->FGroupOperation) {
      case goCount:
        if (!S->FField) A.RecordCount = NotNull;
        break;
      case goSum:
      case goAvg:
        A.AddSum(TDBSumAccumulatorKv::FromVariant(A.Kind, R[agfSumKv]));
        break;
      case goMin:
        A.AddExtreme(TDBSumAccumulatorKv::FromVariant(A.Kind, R[agfMin]), -1);
        break;
      case goMax:
        A.AddExtreme(TDBSumAccumulatorKv::FromVariant(A.Kind, R[agfMax]), 1);
        break;
    }
    // The total went in as if it were a single value, so the counter stands at 1 at most. For 40
    // values it is corrected to 40 here, which AvgResult divides by and later posts and deletes
    // count on from.
    if (S->FField) A.NotNullCount = NotNull;
  }
  FinishResults();
  FValuesComplete = true;
  DoEvent(FOnAfterRecalcAll, this);
  DoSumListChanged();
}

void TDBSumListProducer::RecalcAll() {
  if (IntMemTablePathPossible()) {
    RecalcAllForIntMemTable();
    RememberFilter();
    return;
  }
  if (OwnerDesignIdle() || OwnerLoading() || !FActive || !FDataSet || !FDataSet->GetActive() || !FEventsOverloaded)
    return;
  FPending = TPendingChange();
  // Listeners are told of the cleared values here and of the new ones in Finish, so a pass that is
  // not silent raises the change event twice.
  ClearSumValues();
  FOldRecNo = -1;
  // However the pass ends, the filter it saw is remembered and the change is told.
  auto Finish = [this] {
    RememberFilter();
    Changing = false;
    DoSumListChanged();
  };
  try {
    DoEvent(FOnRecalcAll, this);
    Integer Count = FSumCollection->GetCount();
    // With external recalculation the items were cleared and the FOnRecalcAll handler has had its
    // turn; nothing is read from the records, and FValuesComplete stays false, so posts do not try
    // to update in place.
    if (!FExternalRecalc && Count > 0) {
      // Every field is found before the dataset moves.
      for (Integer I = 0; I < Count; ++I) {
        TDBSum* S = FSumCollection->GetItem(I);
        // FieldByName raises for an unknown name. Here that happens while the user's record is
        // still current and nothing has to be put back.
        S->FField = S->FFieldName.empty() ? nullptr : FDataSet->FieldByName(S->FFieldName);
        S->FAcc.Reset(S->FField ? TDBSumAccumulatorKv::KindOf(S->FField, S->FGroupOperation) : TDBSumAccumulatorKv::akInt);
      }
      std::vector<TDBSum*> Items;
      for (Integer I = 0; I < Count; ++I) {
        TDBSum* S = FSumCollection->GetItem(I);
        if (S->FGroupOperation == goCount || S->FField) Items.push_back(S);
      }
      TBookmark Saved = FDataSet->IsEmpty() ? TBookmark() : FDataSet->GetBookmark();
      // The bookmark brings back the record, but not its row in the visible window; the row is
      // remembered so that the grid does not appear to jump.
      Integer OldActive = FDataSet->GetActiveRecord();
      FDataSet->DisableControls();
      auto RestoreWindow = [this, OldActive] {
        // Moves past the window's edge and back, which scrolls the record to its old row. With 10
        // rows, a record now on row 6 that was on row 2 moves 7 down, which scrolls it to row 2
        // relative to the window, and 7 back. From row 1 to row 4 it moves 4 up and 4 down.
        Integer Now = FDataSet->GetActiveRecord();
        if (Now > OldActive) {
          Integer D = FDataSet->GetBufferCount() - 1 - OldActive;
          FDataSet->MoveBy(D);
          FDataSet->MoveBy(-D);
        } else if (Now < OldActive) {
          FDataSet->MoveBy(-OldActive);
          FDataSet->MoveBy(OldActive);
        }
      };
      try {
        FVirtualRecList->Clear();
        FVirtualRecList->BeginUpdate();
        // Set before the first move, since moving raises the scroll events that the producer
        // itself has hooked.
        Changing = true;
        FDataSet->First();
        while (!FDataSet->Eof()) {
          for (TDBSum* S : Items) {
            TDBSumAccumulatorKv& A = S->FAcc;
            if (!S->FField) {
              ++A.RecordCount;
              continue;
            }
            TDBSumAccumulatorKv::TValue V = TDBSumAccumulatorKv::Read(A.Kind, S->FField);
            switch (S->FGroupOperation) {
              case goSum: case goAvg: A.AddSum(V); break;
              case goCount: A.NotNullCount += V.IsNull ? 0 : 1; break;
              case goMin: A.AddExtreme(V, -1); break;
              case goMax: A.AddExtreme(V, 1); break;
            }
          }
          // Bookmarks are added in walking order, so a record's index in the list is its record
          // number less one.
          if (FVirtualRecords) FVirtualRecList->AppendItem(FDataSet->GetBookmark());
          FDataSet->Next();
        }
        FVirtualRecList->EndUpdate();
        // The record may have dropped out of the view, for instance because the filter changed;
        // the first record is then the fallback.
        if (Saved && BookmarkInVisibleView(Saved))
          FDataSet->GotoBookmark(Saved);
        else
          FDataSet->First();
        FinishResults();
        RestoreWindow();
      } catch (...) {
        // The failure may have come before BeginUpdate or after EndUpdate, so the list is asked
        // before its update is ended.
        if (FVirtualRecList->Updating()) FVirtualRecList->EndUpdate();
        // The values read so far are no summary: they go back to cleared.
        for (Integer I = 0; I < Count; ++I) FSumCollection->GetItem(I)->FAcc.Reset(FSumCollection->GetItem(I)->FAcc.Kind);
        // The user stays on the record he was on, as after a pass that succeeds.
        try {
          if (Saved && BookmarkInVisibleView(Saved)) FDataSet->GotoBookmark(Saved);
          RestoreWindow();
        } catch (...) {
        }
        // Must balance the DisableControls above on this way out too, or the controls attached to
        // the dataset would stay frozen.
        FDataSet->EnableControls();
        throw;
      }
      FDataSet->EnableControls();
      // From here on ChangeRecalc may build on the accumulators, as they now cover the whole view.
      FValuesComplete = true;
      DoEvent(FOnAfterRecalcAll, this);
    } else if (!FExternalRecalc) {
      FValuesComplete = true;
      DoEvent(FOnAfterRecalcAll, this);
    }
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
}

// ---- Record numbers ----

bool TDBSumListProducer::BookmarkInVisibleView(const TBookmark& Bookmark) {
  if (IMemTableKv* Table = IntMemTable()) return Table->BookmarkInVisibleView(Bookmark);
  return FDataSet && FDataSet->BookmarkValid(Bookmark);
}

Integer TDBSumListProducer::GetRecNo() {
  if (!FDataSet) return 0;
  // The search returns -1 for a record that is not in the list, which makes the record number 0.
  if (FVirtualRecords && FActive) return FindVirtualRecord(FDataSet->GetBookmark()) + 1;
  return FDataSet->GetRecNo();
}

void TDBSumListProducer::SetRecNo(Integer Value) {
  if (!FDataSet) return;
  if (FVirtualRecords && FActive) {
    // Numbers start at 1 and the list at 0. A number outside the list is ignored and the cursor
    // stays.
    if (Value >= 1 && Value <= FVirtualRecList->GetCount()) FDataSet->GotoBookmark(FVirtualRecList->GetItem(Value - 1));
    return;
  }
  FDataSet->SetRecNo(Value);
}

Integer TDBSumListProducer::RecordCount() {
  if (!FDataSet) return 0;
  if (FVirtualRecords && FActive) return FVirtualRecList->GetCount();
  return FDataSet->GetRecordCount();
}

bool TDBSumListProducer::IsSequenced() {
  if (!FDataSet) return false;
  if (FDataSet->IsSequenced()) return true;
  // An empty list still counts as sequenced when the dataset is at both its start and its end,
  // which means it has no records and the numbering is complete.
  if (FVirtualRecords && FActive) return FVirtualRecList->GetCount() > 0 || (FDataSet->Bof() && FDataSet->Eof());
  return false;
}

Integer TDBSumListProducer::FindVirtualRecord(const TBookmark& Bookmark) {
  Integer Count = FVirtualRecList->GetCount();
  if (Count == 0 || !FDataSet) return -1;
  // The search starts at the last hit, because the next question is often about a neighbouring
  // record. RecalcAll resets the position to -1, and a list that has become shorter also sends it
  // back to the start.
  Integer I = FOldRecNo < 0 || FOldRecNo >= Count ? 0 : FOldRecNo;
  Integer C = FDataSet->CompareBookmarks(FVirtualRecList->GetItem(I), Bookmark);
  if (C == 0) {
    FOldRecNo = I;
    return I;
  }
  // The sign of the first comparison picks the one direction that is searched, so CompareBookmarks
  // has to order records as the list does. After a hit at index 10, the following record compares
  // as later, the step is 1, and index 11 matches at once.
  Integer Step = C > 0 ? -1 : 1;
  for (I += Step; I >= 0 && I < Count; I += Step)
    if (FDataSet->CompareBookmarks(FVirtualRecList->GetItem(I), Bookmark) == 0) {
      FOldRecNo = I;
      return I;
    }
  return -1;
}
