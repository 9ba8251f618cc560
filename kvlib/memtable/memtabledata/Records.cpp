#include "kvlib/memtable/memtabledata/Records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include "framework/SysUtils.h"
#include "kvlib/memtable/memtabledata/DataFields.h"
#include "kvlib/memtable/memtabledata/Internal.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"
#include "kvlib/memtable/memtabledata/RecordsList.h"
#include "kvlib/memtable/memtabledata/Storage.h"

static_assert(sizeof(TMemoryRecordKv) == 12, "a record's values begin right after its identity");

// ---- Update errors ------------------------------------------------------------------------------

TUpdateErrorKv::TUpdateErrorKv(std::exception_ptr AException) : FException(std::move(AException)) {
  if (!FException) return;
  try {
    std::rethrow_exception(FException);
  } catch (const Exception& E) {
    FObject = &E;
  } catch (...) {
  }
}

// ---- The memory record --------------------------------------------------------------------------

namespace {

const wchar_t* const SOldValuesNotAccessible = L"TMemoryRecordKv.GetDataValues: Old values is not accessible.";
const wchar_t* const SEditValuesNotAccessible = L"TMemoryRecordKv.GetDataValues: Edit values is not accessible.";

// Where a record's values went when laid out anew for a larger structure: the values' block and
// the size of the record's own block.
struct TOutValuesKv {
  Byte* Block;
  Cardinal RecordBytes;
};

// The values start this far into their block, 4 bytes past an 8-byte boundary as a record's do.
constexpr size_t OutValuesLead = 4;

}  // namespace

// The changes of records without a list (made apart, never listed): rare, and kept here.
struct TMemoryRecordKv::TLonelyChanges {
  std::mutex Lock;
  std::unordered_map<const TMemoryRecordKv*, std::unique_ptr<TChanges>> Map;
};

TMemoryRecordKv::TLonelyChanges& TMemoryRecordKv::LonelyChanges() {
  static TLonelyChanges* L = new TLonelyChanges();  // never freed: records may outlive static destruction
  return *L;
}

TMemoryRecordKv::TMemoryRecordKv() = default;

TMemoryRecordKv::~TMemoryRecordKv() {
  if (HasChanges()) {
    if (TRecordsListKv* L = GetRecordsList()) {
      L->FChanges.erase(this);
    } else {
      TLonelyChanges& C = LonelyChanges();
      std::lock_guard<std::mutex> Guard(C.Lock);
      C.Map.erase(this);
    }
  }
  if (Layout()) {
    Current().Done();
    if (ValuesOut()) {
      TOutValuesKv Out;
      std::memcpy(&Out, InlineValues(), sizeof(Out));
      MemTableFreeKv(Out.Block, OutValuesLead + Layout()->Size);
    }
  }
}

void* TMemoryRecordKv::operator new(size_t Size) { return MemTableAllocFineKv(Size); }

void TMemoryRecordKv::operator delete(void* P, size_t Size) noexcept { MemTableFreeFineKv(P, Size); }

void TMemoryRecordKv::StatusChanged() {
  if (TRecordsListKv* L = GetRecordsList()) L->FAllUnmodified = false;
}

size_t TMemoryRecordKv::OwnBlockBytes() const {
  if (!ValuesOut()) return BlockSize(Layout());
  TOutValuesKv Out;
  std::memcpy(&Out, InlineValues(), sizeof(Out));
  return Out.RecordBytes;
}

void TMemoryRecordKv::operator delete(TMemoryRecordKv* P, std::destroying_delete_t) noexcept {
  size_t Bytes = P->OwnBlockBytes();
  P->~TMemoryRecordKv();
  MemTableFreeFineKv(P, Bytes);
}

void TMemoryRecordKv::FreeInto(TMemoryRecordKv* P, TMemTableFreeBatchKv& Batch) noexcept {
  size_t Bytes = P->OwnBlockBytes();
  P->~TMemoryRecordKv();
  Batch.FreeFine(P, Bytes);
}

size_t TMemoryRecordKv::BlockSize(const TRecordLayoutKv* Layout) {
  if (!Layout) return sizeof(TMemoryRecordKv);
  // Room enough for the address of values laid out anew elsewhere. On the pool's 4-byte grain; on
  // the 8-byte one, which the pool aligns to 8, for values with variants among them.
  static_assert(sizeof(TOutValuesKv) <= MinValueBytes, "a record's block holds the address of its values laid out anew");
  size_t Bytes = ValuesOffset + std::max<size_t>(Layout->Size, MinValueBytes);
  return Layout->VariantCount ? (Bytes + 7) / 8 * 8 : (Bytes + 3) / 4 * 4;
}

TMemoryRecordKv* TMemoryRecordKv::Make(TRecordLayoutKv* Layout) {
  void* Block = MemTableAllocFineKv(BlockSize(Layout));
  auto* Rec = ::new (Block) TMemoryRecordKv();
  Rec->SetLayout(Layout);
  TPackedValuesKv(Layout, Rec->InlineValues()).Init();  // a new record's values are in its block
  return Rec;
}

Byte* TMemoryRecordKv::ValuesData() const {
  if (!ValuesOut()) return InlineValues();
  TOutValuesKv Out;
  std::memcpy(&Out, InlineValues(), sizeof(Out));
  return Out.Block + OutValuesLead;
}

TPackedValuesKv TMemoryRecordKv::Current() const { return {Layout(), ValuesData()}; }

TRecordsListKv* TMemoryRecordKv::GetRecordsList() const { return Layout() ? Layout()->List : nullptr; }

TMTDataStructKv* TMemoryRecordKv::GetDataStruct() const { return Layout() ? Layout()->Struct : nullptr; }

Integer TMemoryRecordKv::GetIndex() const { return GetAttached() ? Layout()->List->PositionOf(this) : -1; }

Integer TMemoryRecordKv::FieldCount() const {
  TMTDataStructKv* S = GetDataStruct();
  return S ? S->GetCount() : 0;
}

void TMemoryRecordKv::CheckFieldIndex(Integer FieldIndex) const {
  if (FieldIndex < 0 || FieldIndex >= FieldCount()) TList::Error(SListIndexError, FieldIndex);
}

void TMemoryRecordKv::CheckLayout() {
  if (!Layout() || Layout()->Current()) return;
  TRecordsListKv* L = Layout()->List;
  if (GetAttached()) L->RelayoutAll();
  else Relayout(L->CurrentLayout());
}

// ---- The changes kept beside the record

TMemoryRecordKv::TChanges* TMemoryRecordKv::FindChanges() const {
  if (!HasChanges()) return nullptr;
  if (TRecordsListKv* L = GetRecordsList()) return L->FChanges.find(this)->second.get();
  TLonelyChanges& C = LonelyChanges();
  std::lock_guard<std::mutex> Guard(C.Lock);
  return C.Map.find(this)->second.get();
}

TMemoryRecordKv::TChanges& TMemoryRecordKv::Changes() {
  if (TChanges* C = FindChanges()) return *C;
  auto Made = std::make_unique<TChanges>();
  TChanges* Result = Made.get();
  if (TRecordsListKv* L = GetRecordsList()) {
    L->FChanges.emplace(this, std::move(Made));
  } else {
    TLonelyChanges& C = LonelyChanges();
    std::lock_guard<std::mutex> Guard(C.Lock);
    C.Map.emplace(this, std::move(Made));
  }
  SetBits(HasChangesBit, 1, 1);
  return *Result;
}

void TMemoryRecordKv::ReleaseChanges() {
  TChanges* C = FindChanges();
  if (!C || !C->Empty()) return;
  if (TRecordsListKv* L = GetRecordsList()) {
    L->FChanges.erase(this);
  } else {
    TLonelyChanges& Lonely = LonelyChanges();
    std::lock_guard<std::mutex> Guard(Lonely.Lock);
    Lonely.Map.erase(this);
  }
  SetBits(HasChangesBit, 1, 0);
}

bool TMemoryRecordKv::HasTmpOld() const {
  TChanges* C = FindChanges();
  return C && C->TmpOld;
}

bool TMemoryRecordKv::HasOldData() const {
  TChanges* C = FindChanges();
  return C && C->Old && Layout() && Layout()->Count() > 0;
}

const Variant* TMemoryRecordKv::OddValue(TValueSet Set, Integer Field) const {
  if (TChanges* C = FindChanges())
    for (const TChanges::TOdd& O : C->Odd)
      if (O.Set == Set && O.Field == Field) return &O.Value;
  return nullptr;
}

void TMemoryRecordKv::DropOdd(TValueSet Set, Integer Field) {
  TChanges* C = FindChanges();
  if (!C) return;
  auto& Odd = C->Odd;
  Odd.erase(std::remove_if(Odd.begin(), Odd.end(), [&](const TChanges::TOdd& O) { return O.Set == Set && O.Field == Field; }),
            Odd.end());
  ReleaseChanges();
}

void TMemoryRecordKv::DropOddSet(TValueSet Set) {
  TChanges* C = FindChanges();
  if (!C) return;
  auto& Odd = C->Odd;
  Odd.erase(std::remove_if(Odd.begin(), Odd.end(), [&](const TChanges::TOdd& O) { return O.Set == Set; }), Odd.end());
}

TMTValueRefKv TMemoryRecordKv::RefIn(const TPackedValuesKv& Values, TValueSet Set, Integer Field) const {
  if (Values.State(Field) == pstOddKv) return Values.Ref(Field, OddValue(Set, Field));
  return Values.Ref(Field);
}

void TMemoryRecordKv::StoreIn(TPackedValuesKv& Values, TValueSet Set, Integer Field, const Variant& Value) {
  bool WasOdd = Values.State(Field) == pstOddKv;
  if (Values.Put(Field, Value)) {
    if (WasOdd) DropOdd(Set, Field);
    return;
  }
  // A value of another type than the field's, or one its narrowed slot cannot hold, is kept as it
  // is, beside the record.
  const TRecordLayoutKv* Laid = Values.Layout();
  if ((Laid->Narrow | Laid->Small.Any()) >> Field & 1 && Value.Type() == Laid->Fields[size_t(Field)].VarType)
    if (TRecordsListKv* L = GetRecordsList()) L->NoteWideValue(Laid, Field);
  TChanges& C = Changes();
  if (WasOdd) {
    for (TChanges::TOdd& O : C.Odd)
      if (O.Set == Set && O.Field == Field) O.Value = Value;
  } else {
    C.Odd.push_back({Set, Field, Value});
  }
  Values.MarkOdd(Field);
}

void TMemoryRecordKv::StoreRefIn(TPackedValuesKv& Values, TValueSet Set, Integer Field, const TMTValueRefKv& Value) {
  bool WasOdd = Values.State(Field) == pstOddKv;
  if (Values.PutRef(Field, Value)) {
    if (WasOdd) DropOdd(Set, Field);
    return;
  }
  StoreIn(Values, Set, Field, Value.ToVariant());
}

void TMemoryRecordKv::CopySet(TPackedValuesKv& To, TValueSet ToSet, const TPackedValuesKv& From, TValueSet FromSet) {
  To.CopyFrom(From);
  TChanges* C = FindChanges();
  if (!C) return;
  DropOddSet(ToSet);
  std::vector<TChanges::TOdd> Copied;
  for (const TChanges::TOdd& O : C->Odd)
    if (O.Set == FromSet) Copied.push_back({ToSet, O.Field, O.Value});
  C->Odd.insert(C->Odd.end(), Copied.begin(), Copied.end());
  ReleaseChanges();
}

void TMemoryRecordKv::TakeTmpOld() {
  TPackedValuesKv Cur = Current();
  TValuesCopyPtrKv Copy(TValuesCopyKv::Make(Layout(), nullptr));
  TPackedValuesKv To = Copy->Values();
  TChanges& C = Changes();
  C.TmpOld = std::move(Copy);
  CopySet(To, vsTmpOld, Cur, vsCurrent);
}

void TMemoryRecordKv::DropTmpOld() {
  TChanges* C = FindChanges();
  if (!C || !C->TmpOld) return;
  C->TmpOld.reset();
  DropOddSet(vsTmpOld);
  ReleaseChanges();
}

void TMemoryRecordKv::TakeRefreshOld() {
  TPackedValuesKv Cur = Current();
  TValuesCopyPtrKv Copy(TValuesCopyKv::Make(Layout(), nullptr));
  TPackedValuesKv To = Copy->Values();
  TChanges& C = Changes();
  C.RefreshOld = std::move(Copy);
  CopySet(To, vsRefreshOld, Cur, vsCurrent);
}

void TMemoryRecordKv::DropRefreshOld() {
  TChanges* C = FindChanges();
  if (!C || !C->RefreshOld) return;
  C->RefreshOld.reset();
  DropOddSet(vsRefreshOld);
  ReleaseChanges();
}

void TMemoryRecordKv::SetOldFromTmpOld() {
  TChanges& C = Changes();
  if (!C.TmpOld) return;
  TPackedValuesKv From = C.TmpOld->Values();
  TValuesCopyPtrKv Copy(TValuesCopyKv::Make(Layout(), nullptr));
  TPackedValuesKv To = Copy->Values();
  C.Old = std::move(Copy);
  CopySet(To, vsOld, From, vsTmpOld);
}

void TMemoryRecordKv::ClearOldData() {
  TChanges* C = FindChanges();
  if (!C || !C->Old) return;
  C->Old.reset();
  DropOddSet(vsOld);
  ReleaseChanges();
}

TRecDataValues TMemoryRecordKv::GetOldData() const {
  TRecDataValues Result;
  if (!HasOldData()) return Result;
  TPackedValuesKv Old = FindChanges()->Old->Values();
  Result.reserve(size_t(Layout()->Count()));
  for (Integer I = 0; I < Layout()->Count(); ++I) Result.push_back(RefIn(Old, vsOld, I).ToVariant());
  return Result;
}

TUpdateErrorKv* TMemoryRecordKv::GetUpdateError() const {
  TChanges* C = FindChanges();
  return C ? C->UpdateError.get() : nullptr;
}

void TMemoryRecordKv::SetUpdateError(TUpdateErrorKv* Value) {
  if (Value) {
    std::unique_ptr<TUpdateErrorKv> Owned(Value);
    Changes().UpdateError = std::move(Owned);
  } else if (TChanges* C = FindChanges()) {
    C->UpdateError.reset();
    ReleaseChanges();
  }
}

Integer TMemoryRecordKv::GetUpdateIndex() const {
  TChanges* C = FindChanges();
  return C ? C->UpdateIndex : -1;
}

void TMemoryRecordKv::SetUpdateIndex(Integer Value) {
  if (Value >= 0) {
    Changes().UpdateIndex = Value;
  } else if (TChanges* C = FindChanges()) {
    C->UpdateIndex = -1;
    ReleaseChanges();
  }
}

// ---- Values

TPackedValuesKv TMemoryRecordKv::ValuesFor(TDataValueVersionKv DataValueVersion, TValueSet& Set) {
  TChanges* C = FindChanges();
  auto Use = [&](const TValuesCopyPtrKv& Copy, TValueSet S) {
    Set = S;
    return Copy->Values();
  };
  switch (DataValueVersion) {
    case dvvOldValueKv:
      if (!HasOldData()) throw Exception(SOldValuesNotAccessible);
      return Use(C->Old, vsOld);
    case dvvCurValueKv:
      if (C && C->TmpOld) return Use(C->TmpOld, vsTmpOld);
      break;
    case dvvEditValueKv:
      if (!C || !C->TmpOld) throw Exception(SEditValuesNotAccessible);
      break;
    case dvvOldestValue:
      if (HasOldData()) return Use(C->Old, vsOld);
      if (C && C->TmpOld) return Use(C->TmpOld, vsTmpOld);
      break;
    case dvvRefreshValue:
      if (HasOldData()) return Use(C->Old, vsOld);
      break;
    case dvvValueKv:
    default:
      break;
  }
  Set = vsCurrent;
  return Current();
}

TPackedValuesKv TMemoryRecordKv::IndexValues(TValueSet& Set) {
  CheckLayout();
  if (TChanges* C = FindChanges()) {
    if (C->RefreshOld) {
      Set = vsRefreshOld;
      return C->RefreshOld->Values();
    }
    if (C->TmpOld) {
      Set = vsTmpOld;
      return C->TmpOld->Values();
    }
  }
  Set = vsCurrent;
  return Current();
}

TMTValueRefKv TMemoryRecordKv::GetValueRef(Integer FieldIndex, TDataValueVersionKv DataValueVersion) {
  // Current values kept all in place, as the structure lays them out now: read straight.
  if (DataValueVersion == dvvValueKv && !HasChanges() && Layout() && Layout()->Current() && FieldIndex >= 0 &&
      FieldIndex < Layout()->Count()) {
    TPackedValuesKv V = Current();
    TMTValueRefKv R;
    if (V.RefInPlace(FieldIndex, R)) return R;
    return V.Ref(FieldIndex);
  }
  CheckFieldIndex(FieldIndex);
  CheckLayout();
  TValueSet Set;
  TPackedValuesKv V = ValuesFor(DataValueVersion, Set);
  return RefIn(V, Set, FieldIndex);
}

TVariantRelationship TMemoryRecordKv::CompareDataValue(Integer FieldIndex, const TMTValueRefKv& Value,
                                                        TDataValueVersionKv DataValueVersion) {
  return CompareValueRefsKv(GetValueRef(FieldIndex, DataValueVersion), Value);
}

Variant TMemoryRecordKv::GetDataValue(Integer FieldIndex, TDataValueVersionKv DataValueVersion) {
  // A current value kept in place, as a program walking the records reads them: read here, and an
  // integer's variant made at once.
  const TRecordLayoutKv* L = Layout();
  TMTValueRefKv R;
  if (DataValueVersion == dvvValueKv && !(FPlace >> HasChangesBit & 3) && L && size_t(FieldIndex) < L->Fields.size() &&
      L->Current() && TPackedValuesKv(L, InlineValues()).RefInPlace(FieldIndex, R)) {
    if (R.Kind == mvkIntegerKv && R.VarType == varInteger) return Variant(static_cast<int>(R.Int));
    return R.ToVariant();
  }
  return GetValueRef(FieldIndex, DataValueVersion).ToVariant();
}

void TMemoryRecordKv::SetDataValue(Integer FieldIndex, TDataValueVersionKv DataValueVersion, const Variant& Value) {
  CheckFieldIndex(FieldIndex);
  CheckLayout();
  TValueSet Set;
  TPackedValuesKv V = ValuesFor(DataValueVersion, Set);
  TMTDataFieldKv* F = GetDataStruct()->GetDataField(FieldIndex);
  Variant Converted;
  const Variant* Stored = &Value;
  // A value of the field's own type is stored as it is, as the conversion would store it, unless
  // the field's rule keeps less of it.
  if (Value.Type() != F->VarDataType() || F->KeepsByRule()) {
    try {
      F->TakeValue(Converted, Value);
    } catch (const EVariantError& E) {
      // The field's name tells which of the record's values was refused; nothing is stored.
      DatabaseError(Format(SFieldValueError, {F->GetFieldName()}) + L": " + E.Message());
    } catch (const EConvertError& E) {
      DatabaseError(Format(SFieldValueError, {F->GetFieldName()}) + L": " + E.Message());
    }
    Stored = &Converted;
  }
  // A listed record's posted values change behind the listeners' backs: the indexes follow, and
  // views know their rows may no longer answer their filter.
  if (Set == vsCurrent && GetAttached()) {
    Layout()->List->NoteChange();
    if (EditState() == resBrowseKv && Layout()->List->KeysField(FieldIndex)) {
      Layout()->List->Rekey(this, [&] { StoreIn(V, Set, FieldIndex, *Stored); });
      return;
    }
  }
  StoreIn(V, Set, FieldIndex, *Stored);
}

namespace RecordsRefKv {
// The kind and the value's bits R takes in a field of FieldType: a double goes into a currency or
// date field as the variant's conversion would put it; false when the value is not of the field's
// type as it is (then the conversion decides).
inline bool FieldTypeBits(const TMTValueRefKv& R, TVarType FieldType, TMTValueKindKv& Kind, Int64& Bits) {
  Kind = R.Kind;
  Bits = R.Int;
  if (R.Kind == mvkFloatKv && R.VarType == varDouble) {
    if (FieldType == varCurrency && MTAmountFitsKv(R.Float)) {  // else the conversion's error
      Kind = mvkCurrencyKv;
      Bits = Currency(R.Float).Raw();
      return true;
    }
    if (FieldType == varDate) {
      Kind = mvkDateKv;
      return true;
    }
  }
  return R.Kind != mvkVariantKv && R.VarType == FieldType;
}

// R converted so, in place; false, and R as it was, when it is not of the field's type as it is.
inline bool AsFieldType(TMTValueRefKv& R, TVarType FieldType) {
  TMTValueKindKv Kind;
  Int64 Bits;
  if (!FieldTypeBits(R, FieldType, Kind, Bits)) return false;
  R.Kind = Kind;
  R.VarType = FieldType;
  R.Int = Bits;
  return true;
}

// A few texts' views on the stack, left unmade: clearing them costs a string instruction a record.
union TFewViews {
  static constexpr size_t Few = 8;
  TFewViews() {}
  std::wstring_view At[Few];
};
}  // namespace RecordsRefKv

bool TMemoryRecordKv::PostInPlace(const Integer* Fields, const TMTValueRefKv* Values, size_t Count) {
  if (EditState() != resBrowseKv || !PutInPlace(Fields, Values, Count)) return false;
  SetEditState(resEditKv);
  SetEditChanged(false);
  return true;
}

bool TMemoryRecordKv::PutInPlace(const Integer* Fields, const TMTValueRefKv* Values, size_t Count, bool Narrowable,
                                 const Byte* const* Bytes) {
  TPackedValuesKv V(nullptr, nullptr);
  if (!PlainValues(V)) return false;
  const TRecordLayoutKv* L = V.Layout();
  const size_t Texts = L->TextFields.size(), FieldsCount = L->Fields.size();
  // A currency kept as a double converted once, here; its units read back by the write below.
  constexpr size_t Many = 32;
  if (Texts > RecordsRefKv::TFewViews::Few || Count > Many) return false;
  RecordsRefKv::TFewViews New;
  Byte Given[RecordsRefKv::TFewViews::Few] = {};
  const Byte* NewBytes[RecordsRefKv::TFewViews::Few];
  size_t GivenTexts = 0;
  Int64 Units[Many];
  // Every value checked first: one SetDataRef would not keep as it is, in the record's own block,
  // leaves the whole post to the usual way.
  for (size_t I = 0; I < Count; ++I) {
    if (Fields[I] < 0 || size_t(Fields[I]) >= FieldsCount) return false;
    const TPackedFieldKv& P = L->Fields[size_t(Fields[I])];
    const TMTValueRefKv& R = Values[I];
    if (P.Kind == pskVariant || R.Kind == mvkVariantKv) return false;
    if (P.Kind == pskText) {
      if (R.Kind != mvkNullKv && R.Kind != mvkEmptyKv && (R.Kind != mvkTextKv || R.VarType != P.VarType || R.Narrow))
        return false;
      New.At[P.TextNo] = R.Kind == mvkTextKv ? std::wstring_view(R.WideChars(), size_t(R.Length)) : std::wstring_view();
      NewBytes[P.TextNo] = Bytes && R.Kind == mvkTextKv ? Bytes[I] : nullptr;
      GivenTexts += !Given[P.TextNo];
      Given[P.TextNo] = 1;
      continue;
    }
    if (R.Kind == mvkNullKv || R.Kind == mvkEmptyKv) continue;
    // Read as scalars, not copied: a copy of a value just written field by field stalls.
    TMTValueKindKv Kind;
    if (!RecordsRefKv::FieldTypeBits(R, P.VarType, Kind, Units[I])) return false;
    std::int32_t X;
    std::uint16_t Day;
    if (P.Kind == pskCurrency32 && !PackedCurrency32Kv(Units[I], X)) return false;
    if (P.Kind == pskDate32 && !PackedDate32Kv(std::bit_cast<Double>(Units[I]), X)) return false;
    if (P.Kind == pskDouble32 && !PackedDouble32Kv(std::bit_cast<Double>(Units[I]), X)) return false;
    if (P.Kind == pskDate16 && !PackedDate16Kv(std::bit_cast<Double>(Units[I]), Day)) return false;
    if (R.Kind == mvkIntegerKv && !PackedIntFitsKv(P.Kind, P.VarType, R.Int)) return false;
  }
  // The texts first, all of them: in the room as they fit, else as PutTexts lays them out, which
  // takes whatever block they need before anything changes.
  if (GivenTexts != Texts) return false;
  if (Texts && !V.PutTextsInRoom(New.At, Narrowable, NewBytes)) V.PutTexts(New.At, Given);
  // The states of the first 32 fields gathered in a word, in the order given, and written once:
  // a byte of states written field after field is read back each time.
  constexpr Integer WordFields = 32;
  UInt64 StateMask = 0, StateBits = 0;
  Byte* const Data = V.Data();
  for (size_t I = 0; I < Count; ++I) {
    const Integer F = Fields[I];
    const TPackedFieldKv& P = L->Fields[size_t(F)];
    const TMTValueRefKv& R = Values[I];
    // A text is in place already; any other value's Null or Empty is its state alone.
    TPackedStateKv S = R.Kind == mvkNullKv ? pstNullKv : R.Kind == mvkEmptyKv ? pstEmptyKv : pstValueKv;
    if (P.Kind != pskText && S == pstValueKv) {
      if (R.VarType == P.VarType) {
        TPackedValuesKv::StoreFixed(Data + P.Offset, P.Kind, R);
      } else {
        // Converted as the check above did.
        TMTValueRefKv C;
        C.Kind = P.VarType == varCurrency ? mvkCurrencyKv : mvkDateKv;
        C.VarType = P.VarType;
        C.Int = Units[I];
        TPackedValuesKv::StoreFixed(Data + P.Offset, P.Kind, C);
      }
    }
    if (F < WordFields) {
      const int Shift = 2 * F;
      StateMask |= UInt64(3) << Shift;
      StateBits = (StateBits & ~(UInt64(3) << Shift)) | UInt64(S) << Shift;
    } else {
      V.SetState(F, S);
    }
  }
  Byte* States = Data + L->StatesAt;
  for (size_t B = 0; B < sizeof(StateMask) && StateMask >> 8 * B; ++B)
    States[B] = Byte((States[B] & ~Byte(StateMask >> 8 * B)) | Byte(StateBits >> 8 * B));
  return true;
}

bool TMemoryRecordKv::StoresAsIs(const Integer* Fields, const TMTValueRefKv* Values, size_t Count) {
  const TRecordLayoutKv* L = Layout();
  bool Current = L && L->Current();
  for (size_t I = 0; I < Count; ++I) {
    const TMTValueRefKv& V = Values[I];
    if (V.Kind == mvkNullKv || V.Kind == mvkEmptyKv) continue;  // stored as the state alone
    if (!Current || Fields[I] < 0 || size_t(Fields[I]) >= L->Fields.size()) return false;
    const TPackedFieldKv& P = L->Fields[size_t(Fields[I])];
    std::int32_t X;
    std::uint16_t Day;
    if (P.Kind == pskCurrency32) {
      if (V.Kind == mvkCurrencyKv && V.VarType == varCurrency) {
        if (PackedCurrency32Kv(V.Int, X)) continue;
        return false;
      }
      // A double well within 32 bits of units fits whatever its rounding (and is no NaN).
      if (V.Kind == mvkFloatKv && V.VarType == varDouble && std::fabs(V.Float) < 214748.0) continue;
    } else if (P.Kind == pskDate32) {
      if (V.Kind == mvkDateKv && V.VarType == varDate) {
        if (PackedDate32Kv(V.Float, X)) continue;
        return false;
      }
    } else if (P.Kind == pskDouble32) {
      if (V.Kind == mvkFloatKv && V.VarType == varDouble) {
        if (PackedDouble32Kv(V.Float, X)) continue;
        return false;
      }
    } else if (P.Kind == pskDate16) {
      if (V.Kind == mvkDateKv && V.VarType == varDate) {
        if (PackedDate16Kv(V.Float, Day)) continue;
        return false;
      }
    } else if (V.Kind != mvkVariantKv && V.VarType == P.VarType) {
      if (V.Kind == mvkIntegerKv && !PackedIntFitsKv(P.Kind, P.VarType, V.Int)) return false;
      continue;  // the field's own type
    }
    TMTValueRefKv R = V;
    if (!RecordsRefKv::AsFieldType(R, P.VarType)) return false;
    // A currency or a date its 4-byte slot cannot hold is kept beside the record.
    if (P.Kind == pskCurrency32 && !PackedCurrency32Kv(R.Int, X)) return false;
    if (P.Kind == pskDate32 && !PackedDate32Kv(R.Float, X)) return false;
    if (P.Kind == pskDouble32 && !PackedDouble32Kv(R.Float, X)) return false;
    if (P.Kind == pskDate16 && !PackedDate16Kv(R.Float, Day)) return false;
    if (R.Kind == mvkIntegerKv && !PackedIntFitsKv(P.Kind, P.VarType, R.Int)) return false;
  }
  return true;
}

void TMemoryRecordKv::SetDataRef(Integer FieldIndex, TDataValueVersionKv DataValueVersion, const TMTValueRefKv& Value) {
  CheckFieldIndex(FieldIndex);
  CheckLayout();
  TMTDataFieldKv* F = GetDataStruct()->GetDataField(FieldIndex);
  TMTValueRefKv R = Value;
  if (!RecordsRefKv::AsFieldType(R, F->VarDataType())) {
    SetDataValue(FieldIndex, DataValueVersion, Value.ToVariant());
    return;
  }
  TValueSet Set;
  TPackedValuesKv V = ValuesFor(DataValueVersion, Set);
  if (Set == vsCurrent && GetAttached()) {
    Layout()->List->NoteChange();
    if (EditState() == resBrowseKv && Layout()->List->KeysField(FieldIndex)) {
      Layout()->List->Rekey(this, [&] { StoreRefIn(V, Set, FieldIndex, R); });
      return;
    }
  }
  StoreRefIn(V, Set, FieldIndex, R);
}

void TMemoryRecordKv::SetDataRefs(const Integer* Fields, const TMTValueRefKv* Values, size_t Count, bool Narrowable,
                                  const Byte* const* Bytes) {
  // A posted record's writes move its index entries: one by one.
  if (EditState() == resBrowseKv || !Layout()) {
    for (size_t I = 0; I < Count; ++I) SetDataRef(Fields[I], dvvValueKv, Values[I]);
    return;
  }
  // A new record's usual values (every one as it is, every text given): checked and written in
  // one pass.
  if (PutInPlace(Fields, Values, Count, Narrowable, Bytes)) return;
  for (size_t I = 0, N = size_t(FieldCount()); I < Count; ++I)
    if (size_t(Fields[I]) >= N) TList::Error(SListIndexError, Fields[I]);
  CheckLayout();
  const TRecordLayoutKv* L = Layout();
  TPackedValuesKv V = Current();
  // Whether a value goes as it is, with no conversion (else AsFieldType's, which makes no text,
  // or SetDataValue's). Read in place: a copy of a value just written field by field stalls.
  auto Plain = [](const TMTValueRefKv& R, const TPackedFieldKv& P) {
    return R.Kind == mvkNullKv || R.Kind == mvkEmptyKv || (R.Kind != mvkVariantKv && R.VarType == P.VarType);
  };
  // A few texts on the stack (PutTexts reads the views of those given only).
  constexpr size_t Few = RecordsRefKv::TFewViews::Few;
  RecordsRefKv::TFewViews NewFew;
  Byte GivenFew[Few] = {};
  std::vector<std::wstring_view> NewMany;
  std::vector<Byte> GivenMany;
  std::wstring_view* New = NewFew.At;
  Byte* Given = GivenFew;
  if (L->TextFields.size() > Few) {
    NewMany.resize(L->TextFields.size());
    GivenMany.assign(L->TextFields.size(), 0);
    New = NewMany.data();
    Given = GivenMany.data();
  }
  bool AnyText = false;
  std::vector<String> Widened;  // narrow texts read from another record, as UTF-16
  for (size_t I = 0; I < Count; ++I) {
    const TPackedFieldKv& P = L->Fields[size_t(Fields[I])];
    const TMTValueRefKv& R = Values[I];
    if (P.Kind != pskText || !Plain(R, P)) continue;
    if (R.Kind == mvkTextKv && R.Narrow) {
      if (Widened.empty()) Widened.reserve(Count);
      TMTWideScratchKv Scratch;
      New[P.TextNo] = Widened.emplace_back(R.Wide(Scratch));
    } else {
      New[P.TextNo] = R.Kind == mvkTextKv ? std::wstring_view(R.WideChars(), size_t(R.Length)) : std::wstring_view();
    }
    Given[P.TextNo] = 1;
    AnyText = true;
  }
  if (AnyText) V.PutTexts(New, Given);
  for (size_t I = 0; I < Count; ++I) {
    Integer F = Fields[I];
    const TPackedFieldKv& P = L->Fields[size_t(F)];
    const TMTValueRefKv& R = Values[I];
    if (!Plain(R, P)) {
      TMTValueRefKv C = R;
      if (RecordsRefKv::AsFieldType(C, P.VarType)) StoreRefIn(V, vsCurrent, F, C);
      else SetDataValue(F, dvvValueKv, R.ToVariant());
    } else if (P.Kind == pskText) {
      bool WasOdd = V.State(F) == pstOddKv;
      V.SetState(F, R.Kind == mvkNullKv ? pstNullKv : R.Kind == mvkEmptyKv ? pstEmptyKv : pstValueKv);
      if (WasOdd) DropOdd(vsCurrent, F);
    } else {
      StoreRefIn(V, vsCurrent, F, R);
    }
  }
}

Variant TMemoryRecordKv::GetDataValues(const String& FieldNames, TDataValueVersionKv DataValueVersion) {
  if (DataValueVersion == dvvOldValueKv && !HasOldData()) throw Exception(SOldValuesNotAccessible);
  TMTDataStructKv* S = GetDataStruct();
  if (Pos(L";", FieldNames) > 0) {
    TList List;
    S->GetFieldList(&List, FieldNames);
    Variant R = VarArrayCreate({0, List.GetCount() - 1}, varVariant);
    for (Integer I = 0; I < List.GetCount(); ++I)
      R[I] = GetDataValue(static_cast<TMTDataFieldKv*>(List[I])->GetIndex(), DataValueVersion);
    return R;
  }
  Integer I = S ? S->FieldIndex(FieldNames) : -1;
  if (I < 0) DatabaseErrorFmt(SFieldNotFound, {FieldNames});
  return GetDataValue(I, DataValueVersion);
}

void TMemoryRecordKv::SetDataValues(const String& FieldNames, TDataValueVersionKv DataValueVersion,
                                    const Variant& VarValue) {
  TMTDataStructKv* S = GetDataStruct();
  if (Pos(L";", FieldNames) > 0) {
    TList List;
    S->GetFieldList(&List, FieldNames);
    for (Integer I = 0; I < List.GetCount(); ++I)
      SetDataValue(static_cast<TMTDataFieldKv*>(List[I])->GetIndex(), DataValueVersion, VarValue[I]);
    return;
  }
  Integer I = S ? S->FieldIndex(FieldNames) : -1;
  if (I < 0) DatabaseErrorFmt(SFieldNotFound, {FieldNames});
  SetDataValue(I, DataValueVersion, VarValue);
}

Variant TMemoryRecordKv::GetDataIndexValues(const TIntArray& FieldIndexes, TDataValueVersionKv DataValueVersion) {
  if (FieldIndexes.empty()) return Variant(String());
  if (FieldIndexes.size() == 1) return GetDataValue(FieldIndexes[0], DataValueVersion);
  Variant R = VarArrayCreate({0, Integer(FieldIndexes.size()) - 1}, varVariant);
  for (size_t I = 0; I < FieldIndexes.size(); ++I) R[Integer(I)] = GetDataValue(FieldIndexes[I], DataValueVersion);
  return R;
}

void TMemoryRecordKv::SetDataIndexValues(const TIntArray& FieldIndexes, TDataValueVersionKv DataValueVersion,
                                         const Variant& VarValue) {
  if (FieldIndexes.empty()) return;
  if (FieldIndexes.size() == 1) {
    SetDataValue(FieldIndexes[0], DataValueVersion, VarValue);
    return;
  }
  for (size_t I = 0; I < FieldIndexes.size(); ++I) SetDataValue(FieldIndexes[I], DataValueVersion, VarValue[Integer(I)]);
}

TRecDataValues TMemoryRecordKv::GetCurrentValues() {
  CheckLayout();
  TRecDataValues Result;
  if (!Layout()) return Result;
  TPackedValuesKv Cur = Current();
  Result.reserve(size_t(Layout()->Count()));
  for (Integer I = 0; I < Layout()->Count(); ++I) Result.push_back(RefIn(Cur, vsCurrent, I).ToVariant());
  return Result;
}

void TMemoryRecordKv::SetCurrentValues(const TRecDataValues& Values) {
  CheckLayout();
  TPackedValuesKv Cur = Current();
  for (Integer I = 0; I < Layout()->Count() && size_t(I) < Values.size(); ++I) StoreIn(Cur, vsCurrent, I, Values[size_t(I)]);
}

void TMemoryRecordKv::SetOldValues(const TRecDataValues& Values) {
  CheckLayout();
  TChanges& C = Changes();
  if (!C.Old) C.Old.reset(TValuesCopyKv::Make(Layout(), nullptr));
  TPackedValuesKv Old = C.Old->Values();
  for (Integer I = 0; I < Layout()->Count() && size_t(I) < Values.size(); ++I) StoreIn(Old, vsOld, I, Values[size_t(I)]);
}

void TMemoryRecordKv::Relayout(TRecordLayoutKv* To) {
  const TRecordLayoutKv* From = Layout();
  if (To == From || !From) return;
  // The identity stays: a layout of its high half.
  To = To->List->LayoutOfIds(To, From->IdBase);
  if (To == From) return;
  // Each field of the new layout takes the value of the field with its identity, converted.
  std::vector<Integer> Source(To->Fields.size(), -1);
  for (size_t I = 0; I < To->Fields.size(); ++I)
    for (size_t J = 0; J < From->Fields.size(); ++J)
      if (From->Fields[J].GUID == To->Fields[I].GUID) {
        Source[I] = Integer(J);
        break;
      }
  // Values of the field's type that its 4-byte slot cannot hold, kept beside the record.
  std::vector<TChanges::TOdd> Wide;
  auto Move = [&](const TPackedValuesKv& Old, TValueSet Set, TPackedValuesKv New) {
    for (size_t I = 0; I < To->Fields.size(); ++I) {
      if (Source[I] < 0) continue;
      TMTValueRefKv R = RefIn(Old, Set, Source[I]);
      if (R.IsNull()) continue;
      Variant V = R.ToVariant();
      TVarType T = To->Fields[I].VarType;
      if (V.Type() != T && T != varVariant) V = MTConvertOrNull(V, T);
      if (New.Put(Integer(I), V)) continue;
      if (V.Type() == T && (To->Narrow | To->Small.Any()) >> I & 1) {
        Wide.push_back({Set, Integer(I), V});
        New.MarkOdd(Integer(I));
        To->List->NoteWideValue(To, Integer(I));
      } else {
        New.PutNull(Integer(I));
      }
    }
  };
  TValuesCopyPtrKv NewCurrent(TValuesCopyKv::Make(To, nullptr));
  Move(Current(), vsCurrent, NewCurrent->Values());
  TChanges* C = FindChanges();
  TValuesCopyPtrKv Copies[3];
  TValueSet Sets[3] = {vsTmpOld, vsOld, vsRefreshOld};
  if (C) {
    TValuesCopyPtrKv* Have[3] = {&C->TmpOld, &C->Old, &C->RefreshOld};
    for (Integer K = 0; K < 3; ++K)
      if (*Have[K]) {
        Copies[K].reset(TValuesCopyKv::Make(To, nullptr));
        Move((*Have[K])->Values(), Sets[K], Copies[K]->Values());
      }
  }
  if (!Wide.empty()) C = &Changes();
  // Everything is made: now the record changes over, which cannot fail.
  if (C) {
    C->TmpOld = std::move(Copies[0]);
    C->Old = std::move(Copies[1]);
    C->RefreshOld = std::move(Copies[2]);
    // Values of other types came over converted; those their 4-byte slot cannot hold stay beside.
    C->Odd = std::move(Wide);
  }
  size_t RecordBytes = BlockSize(From);
  if (ValuesOut()) {
    TOutValuesKv Out;
    std::memcpy(&Out, InlineValues(), sizeof(Out));
    RecordBytes = Out.RecordBytes;
  }
  TPackedValuesKv Old = Current();
  Byte* OldBlock = ValuesOut() ? Old.Data() - OutValuesLead : nullptr;
  // In place only in a block the same (an 8-byte aligned one for variants).
  if (!ValuesOut() && To->Size == From->Size && BlockSize(To) == BlockSize(From)) {
    Old.Done();
    SetLayout(To);
  } else {
    auto* Block = static_cast<Byte*>(MemTableAllocKv(OutValuesLead + To->Size));
    Old.Done();
    if (OldBlock) MemTableFreeKv(OldBlock, OutValuesLead + From->Size);
    TOutValuesKv Out{Block, Cardinal(RecordBytes)};
    std::memcpy(InlineValues(), &Out, sizeof(Out));
    SetBits(ValuesOutBit, 1, 1);
    SetLayout(To);
  }
  TPackedValuesKv New = Current();
  New.Init();
  New.CopyFrom(NewCurrent->Values());
  ReleaseChanges();
}

// ---- The edit protocol

void TMemoryRecordKv::Edit() {
  if (EditState() != resBrowseKv) return;
  CheckLayout();
  TakeTmpOld();
  SetEditState(resEditKv);
  SetEditChanged(false);
}

void TMemoryRecordKv::EditInPlace() {
  if (EditState() != resBrowseKv) return;
  CheckLayout();
  SetEditState(resEditKv);
  SetEditChanged(false);
}

void TMemoryRecordKv::EditForRefresh() {
  if (EditState() == resEditKv || EditState() == resInsertKv)
    throw Exception(L"procedure TMemoryRecordKv.EditForRefresh: The MemoryRecord is in resEditKv state.");
  // The indexes keep the record's key from before the refresh to find its entry by.
  if (GetAttached() && Layout()->List->HasActiveIndexes()) {
    CheckLayout();
    TakeRefreshOld();
  }
  SetEditState(resEditForRefresh);
  SetEditChanged(false);
}

void TMemoryRecordKv::Post(Integer Index) {
  switch (EditState()) {
    case resBrowseKv:
      DatabaseError(SNotEditing);
    case resInsertKv:
      Layout()->List->AddRecord(this);
      return;
    case resEditKv: {
      TRecordsListKv* L = Layout()->List;
      if (Index < 0 || Index >= L->GetCount() || L->GetRec(Index) != this) Index = GetIndex();
      L->Notify(this, Index, rlnRecChangingKv);
      if (L->GetCachedUpdates()) {
        if (GetUpdateStatus() == usUnmodified) SetUpdateStatus(usModified);
        if (GetUpdateIndex() < 0) L->TakeDeltaSlot(this);
        if (GetUpdateStatus() == usModified && !HasOldData()) SetOldFromTmpOld();
      } else if (L->HasApplier()) {
        L->ApplyImmediately(this, TRecordsListKv::akModify);
      }
      DropTmpOld();
      SetEditState(resBrowseKv);
      // Still there unless somebody who heard moved it (counting it again scans its chunk).
      if (Index < 0 || Index >= L->GetCount() || L->GetRec(Index) != this) Index = GetIndex();
      L->Notify(this, Index, rlnRecChangedKv);
      return;
    }
    case resEditForRefresh: {
      TRecordsListKv* L = Layout()->List;
      SetEditState(resBrowseKv);
      TMTScopeExitKv Drop([this] { DropRefreshOld(); });
      L->Notify(this, GetIndex(), rlnRecChangedKv);
      return;
    }
  }
}

void TMemoryRecordKv::Cancel() {
  switch (EditState()) {
    case resBrowseKv:
      DatabaseError(SNotEditing);
    case resInsertKv:
      delete this;
      return;
    case resEditKv:
      if (TChanges* C = FindChanges(); C && C->TmpOld) {
        TPackedValuesKv Cur = Current();
        CopySet(Cur, vsCurrent, C->TmpOld->Values(), vsTmpOld);
      }
      DropTmpOld();
      SetEditState(resBrowseKv);
      return;
    case resEditForRefresh:
      // No pre-edit copy exists: the values written so far stay, and the indexes follow them.
      SetEditState(resBrowseKv);
      if (GetAttached() && FindChanges() && FindChanges()->RefreshOld) {
        TMTScopeExitKv Drop([this] { DropRefreshOld(); });
        Layout()->List->ReplaceInIndexes(this);
      }
      return;
  }
}

void TMemoryRecordKv::MergeChangesInList(bool Batch) {
  if (GetUpdateStatus() == usUnmodified) return;
  TRecordsListKv* L = GetRecordsList();
  if (GetUpdateStatus() == usDeleted) {
    if (Batch) L->PersistRemoveRecordInBatch(this);
    else L->PersistRemoveRecord(GetIndex());
  }
  SetUpdateStatus(usUnmodified);
  if (L) L->EmptyDeltaSlot(this);
  if (TChanges* C = FindChanges()) {
    C->UpdateError.reset();
    ClearOldData();
    ReleaseChanges();
  }
}

void TMemoryRecordKv::MergeChanges() { MergeChangesInList(false); }

void TMemoryRecordKv::RevertRecord() {
  if (GetUpdateStatus() == usModified || GetUpdateStatus() == usDeleted) {
    TRecordsListKv* L = Layout()->List;
    // The values come back before the listeners are asked, as with a posted edit, so a unique
    // index sees the key the record returns to and can refuse it.
    if (HasOldData()) {
      L->ChangeValues(this, GetIndex(), [this] {
        TPackedValuesKv Cur = Current();
        CopySet(Cur, vsCurrent, FindChanges()->Old->Values(), vsOld);
      });
      ClearOldData();
    } else {
      L->ChangeValues(this, GetIndex(), [] {});
    }
    SetUpdateStatus(usUnmodified);
    L->Notify(this, GetIndex(), rlnRecChangedKv);
  }
  SetUpdateError(nullptr);
}

void TMemoryRecordKv::RefreshRecord(TMemoryRecordKv* Rec) {
  TRecDataValues Values = Rec->GetCurrentValues();
  if (GetUpdateStatus() == usModified) {
    SetOldValues(Values);
    return;
  }
  if (GetAttached() && EditState() == resBrowseKv && !HasTmpOld() && Layout()->List->HasActiveIndexes())
    Layout()->List->Rekey(this, [&] { SetCurrentValues(Values); });
  else
    SetCurrentValues(Values);
}

void TMemoryRecordKv::UpdateCalculatedFields() {
  TRecordsListKv* L = GetRecordsList();
  if (L && L->GetMemTableData()) L->GetMemTableData()->CalcRecordFields(this);
}

void TMemoryRecordKv::WriteRecordData(TWriter* Writer) {
  TMTDataStructKv* S = GetDataStruct();
  Writer->WriteListBegin();
  for (Integer I = 0; S && I < S->GetCount(); ++I) S->GetDataField(I)->WriteDataToWriter(GetDataValue(I, dvvValueKv), Writer);
  Writer->WriteListEnd();
}

void TMemoryRecordKv::ReadRecordData(TReader* Reader) {
  TMTDataStructKv* S = GetDataStruct();
  CheckLayout();
  Reader->ReadListBegin();
  for (Integer I = 0; S && I < S->GetCount(); ++I) {
    Variant V;
    S->GetDataField(I)->ReadDataFromReader(V, Reader);
    TPackedValuesKv Cur = Current();
    StoreIn(Cur, vsCurrent, I, V);
  }
  Reader->ReadListEnd();
}
