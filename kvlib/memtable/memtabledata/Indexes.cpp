#include "kvlib/memtable/memtabledata/Indexes.h"

#include <algorithm>
#include <cstring>

#include "framework/SysUtils.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/memtabledata/Collation.h"
#include "kvlib/memtable/memtabledata/DataFields.h"
#include "kvlib/memtable/memtabledata/Internal.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"

namespace {

const wchar_t* const SIndexNotComparable = L"TMTIndexKv.FindKeyValueIndex: values is not comparable.";

// Keys are read into a few parts on the stack.
constexpr size_t IndexInlineParts = 8;

// Runs a rebuild leaves: half the most a run holds, so the first changes split none.
constexpr size_t IndexBuiltRun = 128;
// The room such a run (and a piece of a split) is made with: a few entries more, so that an entry
// a change moves into it goes in place. Grown by the C runtime's heap instead, each such insert
// took a new block there and gave one back, and under Wine a search of its free blocks took
// longer than the edit around it.
constexpr size_t IndexRunRoom = IndexBuiltRun + 8;
// Texts of equal numbers that a rebuild orders by comparing them in place, without grouping them
// first by their characters.
constexpr size_t IndexFewTexts = 8;
// The longest key a text index keeps a copy of: longer ones (rare as index keys) are read from the
// record, so that the copies stay about as large as the keys of names and codes.
constexpr Integer IndexKeyCopyMax = 64;

// An order-keeping number for a value of one of the kinds read by value; false for the others. A
// text's next letters go to Next (TextSortPrefixKv), when asked for.
bool IndexPrefixOf(const TMTValueRefKv& V, bool Keyed, UInt64& Prefix, bool& Whole, UInt64* Next = nullptr) {
  auto Flip = [](Int64 X) { return UInt64(X) ^ (UInt64(1) << 63); };
  Whole = true;
  switch (V.Kind) {
    case mvkIntegerKv: case mvkCurrencyKv:
      Prefix = Flip(V.Int);
      return true;
    case mvkFloatKv: case mvkDateKv: {
      if (V.Float != V.Float) return false;  // NaN compares with nothing
      Double D = V.Float == 0 ? 0.0 : V.Float;
      UInt64 Bits;
      std::memcpy(&Bits, &D, sizeof(Bits));
      Prefix = Bits >> 63 ? ~Bits : Bits | (UInt64(1) << 63);
      return true;
    }
    case mvkBooleanKv:
      Prefix = V.Bool ? 1 : 0;
      return true;
    case mvkTextKv: {
      if (!Keyed) return false;
      TMTWideScratchKv Wide;
      const Char* Text = V.Wide(Wide).data();
      if (Next) Prefix = TextSortPrefixKv(*UserTextCollationKv(), Text, size_t(V.Length), *Next);
      else Prefix = TextSortPrefixKv(*UserTextCollationKv(), Text, size_t(V.Length));
      Whole = false;
      return true;
    }
    default:
      return false;
  }
}


}  // namespace

EUniqueKeyViolationKv::EUniqueKeyViolationKv(const String& AFieldNames, const Variant& AValue)
    : EDatabaseError(L"Unique key violation \r\n FieldNames: " + AFieldNames + L"\r\n Value: \"" +
                     (VarIsArray(AValue) ? VarArrayToStrKv(AValue) : VarToStr(AValue)) + L"\""),
      FieldNames(AFieldNames),
      Value(AValue) {}

TMTIndexKv::TMTIndexKv(TCollection* Collection) : TCollectionItem(Collection) {}

TMTIndexKv* TMTIndexKv::CreateApart(TRecordsListKv* ARecordsList) {
  auto* I = new TMTIndexKv(nullptr);
  I->FRecordsList = ARecordsList;
  return I;
}

TMTIndexKv::~TMTIndexKv() = default;

TRecordsListKv* TMTIndexKv::RecordsList() const {
  if (FRecordsList) return FRecordsList;
  auto* C = dynamic_cast<TMTIndexesKv*>(GetCollection());
  return C ? C->GetRecList() : nullptr;
}

void TMTIndexKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (Value) RebuildIndex();
  else ClearIndex();
}

void TMTIndexKv::ActivateLater() {
  if (FActive) return;
  ClearIndex();
  FActive = true;
  FStale = true;
}

void TMTIndexKv::SetFields(const String& Value) {
  if (FFields == Value) return;
  FFields = Value;
  FKeyStruct = nullptr;  // resolved again
  RebuildIndex();
}

void TMTIndexKv::SetPrimary(bool Value) {
  if (FPrimary == Value) return;
  FPrimary = Value;
  RebuildIndex();
}

void TMTIndexKv::SetUnique(bool Value) {
  if (FUnique == Value) return;
  FUnique = Value;
  RebuildIndex();
}

void TMTIndexKv::ClearIndex() {
  FRuns.clear();
  FRuns.shrink_to_fit();
  FRunSums.clear();
  FRunPlaces.clear();
  FRunKeys.clear();
  FRunKeys.shrink_to_fit();
  FCopiesKeys = false;
  FFences.clear();
  FSubFences.clear();
  FCount = 0;
  FStale = false;
  Changed();
}

// ---- Keys ---------------------------------------------------------------------------------------

// Inline: asked for each item a walk hands out. The names are set only by SetFields, which forgets
// the fields resolved.
inline const TIntArray& TMTIndexKv::KeyFields(const TMTDataStructKv* S) {
  if (S && S == FKeyStruct && S->GetLayoutVersion() == FKeyLayout) return FKeyFields;
  return ResolveKeyFields(S);
}

const TIntArray& TMTIndexKv::ResolveKeyFields(const TMTDataStructKv* S) {
  // Resolved once per layout: names are looked up the way the record looks them up, so an
  // unknown name raises the same error.
  TIntArray Fields;
  if (Pos(L";", FFields) > 0) {
    TList List;
    const_cast<TMTDataStructKv*>(S)->GetFieldList(&List, FFields);
    for (Integer I = 0; I < List.GetCount(); ++I) Fields.push_back(static_cast<TMTDataFieldKv*>(List[I])->GetIndex());
  } else {
    Integer I = S->FieldIndex(FFields);
    if (I < 0) DatabaseErrorFmt(SFieldNotFound, {FFields});
    Fields.push_back(I);
  }
  FKeyFields = std::move(Fields);
  FKeyStruct = S;
  FKeyLayout = S->GetLayoutVersion();
  return FKeyFields;
}

bool TMTIndexKv::UsesField(Integer Field) {
  if (!IsMaintained()) return false;
  TRecordsListKv* L = RecordsList();
  const TMTDataStructKv* S = L ? L->GetDataStruct() : nullptr;
  if (!S) return false;
  try {
    const TIntArray& F = KeyFields(S);
    return std::find(F.begin(), F.end(), Field) != F.end();
  } catch (const Exception&) {
    return false;  // an index on no field of the structure keys none
  }
}

Variant TMTIndexKv::KeyOf(TMemoryRecordKv* Rec, TDataValueVersionKv Version) {
  const TMTDataStructKv* S = Rec->GetDataStruct();
  if (!S) return Rec->GetDataValues(FFields, Version);
  const TIntArray& F = KeyFields(S);
  if (F.size() == 1) return Rec->GetDataValue(F[0], Version);
  if (Version == dvvOldValueKv && !Rec->HasOldData())
    throw Exception(L"TMemoryRecordKv.GetDataValues: Old values is not accessible.");
  Variant R = VarArrayCreate({0, Integer(F.size()) - 1}, varVariant);
  for (size_t I = 0; I < F.size(); ++I) R[Integer(I)] = Rec->GetDataValue(F[I], Version);
  return R;
}

void TMTIndexKv::ReadKey(TMemoryRecordKv* Rec, TMTValueRefKv* Parts) {
  const TIntArray& F = KeyFields(Rec->GetDataStruct());
  TMemoryRecordKv::TValueSet Set;
  TPackedValuesKv V = Rec->IndexValues(Set);
  for (size_t I = 0; I < F.size(); ++I) Parts[I] = Rec->RefIn(V, Set, F[I]);
}

Variant TMTIndexKv::EntryKeyOf(TMemoryRecordKv* Rec) {
  const TIntArray& F = KeyFields(Rec->GetDataStruct());
  TMTValueRefKv Parts[IndexInlineParts];
  std::vector<TMTValueRefKv> More(F.size() > IndexInlineParts ? F.size() : 0);
  TMTValueRefKv* P = More.empty() ? Parts : More.data();
  ReadKey(Rec, P);
  if (F.size() == 1) return P[0].ToVariant();
  Variant R = VarArrayCreate({0, Integer(F.size()) - 1}, varVariant);
  for (size_t I = 0; I < F.size(); ++I) R[Integer(I)] = P[I].ToVariant();
  return R;
}

// Inline: a walk makes each item's key here.
[[gnu::always_inline]] inline bool TMTIndexKv::EntryKeyText(TMemoryRecordKv* Rec, TMTValueRefKv& Part) {
  // A record that keeps its values in place, as most do, is read there as a filter reads it.
  TPackedValuesKv V(nullptr, nullptr);
  if (!Rec->PlainValues(V) || !V.RefInPlace(FKeyFields[0], Part)) ReadKey(Rec, &Part);
  return Part.Kind == mvkTextKv && Part.VarType == varUString;
}

[[gnu::always_inline]] inline void TMTIndexKv::AssignEntryKey(TMemoryRecordKv* Rec, Variant& Out) {
  const TRecordLayoutKv* Layout = Rec->Layout();
  if (KeyFields(Layout ? Layout->Struct : nullptr).size() != 1) {
    Out = EntryKeyOf(Rec);
    return;
  }
  TMTValueRefKv Part;
  if (EntryKeyText(Rec, Part)) {
    TMTWideScratchKv Wide;
    Out.AssignText(Part.Wide(Wide).data(), size_t(Part.Length));
  } else {
    Out = Part.ToVariant();
  }
}

bool TMTIndexKv::CopyRunKeys(size_t Run) {
  TRecordsListKv* L = RecordsList();
  if (!FCopiesKeys || !L) return false;
  if (FRunKeys.size() != FRuns.size()) FRunKeys.resize(FRuns.size());
  const TEntryRun& R = FRuns[Run];
  const size_t N = R.size();
  TRunKeys& K = FRunKeys[Run];
  K.ListChanges = 0;
  // Each record read once: where its key's characters are and how many (none: a key of another
  // kind, or a longer one, read from the record when asked for).
  struct TKeyAt {
    const void* Text;
    Integer Length;
    bool Narrow;
  };
  TKeyAt Near[RunMax];
  std::vector<TKeyAt> Far(N > RunMax ? N : 0);
  TKeyAt* Keys = N > RunMax ? Far.data() : Near;
  constexpr size_t Ahead = 8;
  size_t Chars = 0;
  for (size_t I = 0; I < N; ++I) {
    // The records lie anywhere in memory: each asked for a few entries ahead.
    if (I + Ahead < N) {
      const char* Next = reinterpret_cast<const char*>(R[I + Ahead].Rec);
      __builtin_prefetch(Next);
      __builtin_prefetch(Next + 64);
    }
    TMemoryRecordKv* Rec = R[I].Rec;
    const TRecordLayoutKv* Layout = Rec->Layout();
    TMTValueRefKv Part;
    if (KeyFields(Layout ? Layout->Struct : nullptr).size() == 1 && EntryKeyText(Rec, Part) &&
        Part.Length <= IndexKeyCopyMax) {
      Keys[I] = {Part.Chars, Part.Length, Part.Narrow};
      Chars += size_t(Part.Length);
    } else {
      Keys[I] = {nullptr, -1, false};
    }
  }
  if (Chars >= NoKeyCopy) return false;
  K.At.resize(N + 1);
  K.Text.resize(Chars);
  Cardinal At = 0;
  for (size_t I = 0; I < N; ++I) {
    if (Keys[I].Length < 0) {
      K.At[I] = At | NoKeyCopy;
      continue;
    }
    K.At[I] = At;
    if (Keys[I].Narrow) MTWidenKv(static_cast<const Byte*>(Keys[I].Text), size_t(Keys[I].Length), K.Text.data() + At);
    else CopyShortBytes(K.Text.data() + At, Keys[I].Text, size_t(Keys[I].Length) * sizeof(Char));
    At += Cardinal(Keys[I].Length);
  }
  K.At[N] = At;
  FKeysList = L;
  K.ListChanges = L->GetChangeCount() + 1;
  K.EntryChanges = FEntryChanges;
  return true;
}

TMTIndexKv::TProbe TMTIndexKv::MakeProbe(const Variant& Value) {
  TProbe P;
  TRecordsListKv* L = RecordsList();
  size_t N = L && L->GetDataStruct() ? KeyFields(L->GetDataStruct()).size() : 1;
  // A key of several fields is an array of as many values; anything else compares with nothing.
  if (N == 1) {
    if (VarIsArray(Value)) {
      P.Comparable = false;
      return P;
    }
    // Read in place: Value outlives the probe.
    P.Resize(1);
    P.Parts()[0] = TMTValueRefKv::Of(Value);
    P.HasPrefix = FFenced && FencePrefix(P.Parts()[0], P.Prefix);
    return P;
  } else {
    if (!VarIsArray(Value) || VarArrayDimCount(Value) != 1 ||
        VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1 != Integer(N)) {
      P.Comparable = false;
      return P;
    }
    for (Integer I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I) P.Held.push_back(Value[I]);
  }
  P.Resize(P.Held.size());
  for (size_t I = 0; I < P.Held.size(); ++I) P.Parts()[I] = TMTValueRefKv::Of(P.Held[I]);
  return P;
}

TVariantRelationship TMTIndexKv::ComparePart(const TMTValueRefKv& A, const TMTValueRefKv& B) const {
  if (FKeyed && A.Kind == mvkTextKv && B.Kind == mvkTextKv) {
    TMTWideScratchKv WA, WB;
    Integer C = TextCompareKv(*UserTextCollationKv(), A.Wide(WA).data(), A.Length, B.Wide(WB).data(), B.Length);
    return C < 0 ? vrLessThan : C > 0 ? vrGreaterThan : vrEqual;
  }
  return CompareValueRefsKv(A, B);
}

TVariantRelationship TMTIndexKv::CompareEntry(TMemoryRecordKv* Rec, const TProbe& Key) {
  if (!Key.Comparable) return vrNotEqual;
  const TProbe* Own = Rec == FOverride ? FOverrideKey : nullptr;
  TMTValueRefKv Parts[IndexInlineParts];
  std::vector<TMTValueRefKv> More;
  const TMTValueRefKv* P = Parts;
  size_t N = Key.Count;
  if (Own) {
    P = Own->Parts();
  } else {
    if (N > IndexInlineParts) {
      More.resize(N);
      P = More.data();
    }
    ReadKey(Rec, const_cast<TMTValueRefKv*>(P));
  }
  for (size_t I = 0; I < N; ++I) {
    TVariantRelationship R = ComparePart(P[I], Key.Parts()[I]);
    if (R != vrEqual) return R;
  }
  return vrEqual;
}

bool TMTIndexKv::CopyEntryKey(TMemoryRecordKv* Rec) {
  size_t N = KeyFields(Rec->GetDataStruct()).size();
  FOldParts.resize(N);
  if (FOldTexts.size() < N) FOldTexts.resize(N);
  ReadKey(Rec, FOldParts.data());
  for (size_t I = 0; I < N; ++I) {
    TMTValueRefKv& P = FOldParts[I];
    if (P.Kind == mvkVariantKv) return false;
    if (P.Kind != mvkTextKv) continue;
    FOldTexts[I].resize(size_t(P.Length));
    for (Integer K = 0; K < P.Length; ++K) FOldTexts[I][size_t(K)] = P.UnitAt(K);
    P.SetText(FOldTexts[I].data(), P.Length);
  }
  return true;
}

Variant TMTIndexKv::CopiedKey() const {
  if (FOldParts.size() == 1) return FOldParts[0].ToVariant();
  Variant R = VarArrayCreate({0, Integer(FOldParts.size()) - 1}, varVariant);
  for (size_t I = 0; I < FOldParts.size(); ++I) R[Integer(I)] = FOldParts[I].ToVariant();
  return R;
}

bool TMTIndexKv::KeyAsCopied(TMemoryRecordKv* Rec) {
  const TIntArray& F = KeyFields(Rec->GetDataStruct());
  if (F.size() != FOldParts.size()) return false;
  for (size_t I = 0; I < F.size(); ++I) {
    TMTValueRefKv R = Rec->GetValueRef(F[I], dvvValueKv);
    const TMTValueRefKv& O = FOldParts[I];
    if (R.Kind != O.Kind || R.VarType != O.VarType) return false;
    switch (R.Kind) {
      case mvkNullKv: case mvkEmptyKv: break;
      case mvkIntegerKv: case mvkCurrencyKv: case mvkFloatKv: case mvkDateKv:
        if (R.Int != O.Int) return false;  // a double's bits: the same number stored
        break;
      case mvkBooleanKv:
        if (R.Bool != O.Bool) return false;
        break;
      case mvkTextKv:
        if (!R.SameText(O)) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

TMTIndexKv::TProbe TMTIndexKv::ProbeOfRecord(TMemoryRecordKv* Rec) {
  TProbe P;
  P.Resize(KeyFields(Rec->GetDataStruct()).size());
  ReadKey(Rec, P.Parts());
  P.HasPrefix = FFenced && P.Count == 1 && FencePrefix(P.Parts()[0], P.Prefix);
  return P;
}

TVariantRelationship TMTIndexKv::CompareRecordKeys(TMemoryRecordKv* A, TMemoryRecordKv* B) {
  size_t N = KeyFields(A->GetDataStruct()).size();
  if (N > IndexInlineParts) return CompareEntry(A, ProbeOfRecord(B));
  TMTValueRefKv PA[IndexInlineParts], PB[IndexInlineParts];
  ReadKey(A, PA);
  ReadKey(B, PB);
  for (size_t I = 0; I < N; ++I) {
    TVariantRelationship R = ComparePart(PA[I], PB[I]);
    if (R != vrEqual) return R;
  }
  return vrEqual;
}

bool TMTIndexKv::FencePrefix(const TMTValueRefKv& Part, UInt64& Prefix) const {
  if (Part.IsNull()) {
    Prefix = 0;
    return true;
  }
  bool Whole;
  return Part.Kind == FFenceKind && IndexPrefixOf(Part, FKeyed, Prefix, Whole);
}

UInt64 TMTIndexKv::EntryPrefix(TMemoryRecordKv* Rec) {
  TMTValueRefKv Part;
  if (Rec == FOverride && FOverrideKey && FOverrideKey->Count == 1) Part = FOverrideKey->Parts()[0];
  else ReadKey(Rec, &Part);
  UInt64 Prefix = 0;
  // A key of another kind (a value written raw) ends the fences until the next rebuild.
  if (!FencePrefix(Part, Prefix)) FFenced = false;
  return Prefix;
}

void TMTIndexKv::SetFence(size_t Run) {
  if (!FFenced) return;
  const TEntryRun& R = FRuns[Run];
  FFences[Run] = R.back().Prefix;
  size_t N = R.size(), Part = (N + 7) / 8;
  for (size_t K = 0; K < 8; ++K) FSubFences[Run].At[K] = R[std::min((K + 1) * Part, N) - 1].Prefix;
}

void TMTIndexKv::SetFences() {
  FFences.assign(FRuns.size(), 0);
  FSubFences.assign(FRuns.size(), TSubFences{});
  for (size_t R = 0; R < FRuns.size() && FFenced; ++R) SetFence(R);
}

bool TMTIndexKv::NarrowByFences(size_t Run, const TProbe& Key, size_t& L, size_t& H) const {
  if (!FFenced || !Key.HasPrefix) return false;
  const UInt64* Sub = FSubFences[Run].At;
  size_t K = 0;
  while (K < 7 && Sub[K] < Key.Prefix) ++K;
  size_t N = FRuns[Run].size(), Part = (N + 7) / 8;
  L = std::min(K * Part, N - 1);
  // Entries of Key's number may go on past an eighth that ends on it.
  H = Sub[K] == Key.Prefix ? N - 1 : std::min((K + 1) * Part, N) - 1;
  return true;
}

TVariantRelationship TMTIndexKv::CompareLast(size_t Run, const TProbe& Key) {
  if (FFenced && Key.HasPrefix && FFences[Run] != Key.Prefix) return FFences[Run] < Key.Prefix ? vrLessThan : vrGreaterThan;
  return CompareEntry(FRuns[Run].back().Rec, Key);
}

Int64 TMTIndexKv::PositionKey(TMemoryRecordKv* Rec) const {
  if (Rec == FGone) return FGonePosition;
  return Int64(Rec->GetIndex()) * 2;
}

// ---- The runs of entries ------------------------------------------------------------------------

TMemoryRecordKv* TMTIndexKv::Entry(Integer Index) {
  Sync();
  if (Index < 0 || Index >= FCount) TList::Error(SListIndexError, Index);
  return EntryAt(SlotOf(Index));
}

TMTIndexKv::TSlot TMTIndexKv::SlotOf(Integer Index) const {
  if (FRuns.empty()) return {};
  if (Index >= FCount) return {FRuns.size() - 1, FRuns.back().size()};
  if (FRuns.size() == 1) return {0, size_t(Index)};
  // Down the Fenwick sums: the last run whose entries before it are not more than Index.
  size_t N = FRuns.size(), Run = 0, Step = 1;
  while (Step * 2 <= N) Step *= 2;
  Integer Rest = Index;
  for (; Step; Step >>= 1)
    if (Run + Step <= N && FRunSums[Run + Step] <= Rest) {
      Run += Step;
      Rest -= FRunSums[Run];
    }
  return {Run, size_t(Rest)};
}

Integer TMTIndexKv::PositionOf(TSlot S) const {
  Integer P = Integer(S.At);
  for (size_t I = S.Run; I > 0; I -= I & (~I + 1)) P += FRunSums[I];
  return P;
}

void TMTIndexKv::IndexRuns() {
  Changed();
  size_t N = FRuns.size();
  if (FFences.size() != N) SetFences();
  // Runs came or went where their places were not carried along.
  if (FRunPlaces.size() != N) FRunPlaces.assign(N, 0);
  FRunSums.assign(N + 1, 0);
  FCount = 0;
  for (size_t I = 1; I <= N; ++I) {
    Integer Size = Integer(FRuns[I - 1].size());
    FCount += Size;
    FRunSums[I] += Size;
    size_t Up = I + (I & (~I + 1));
    if (Up <= N) FRunSums[Up] += FRunSums[I];
  }
}

void TMTIndexKv::RunResized(size_t Run, Integer Delta) {
  for (size_t I = Run + 1; I < FRunSums.size(); I += I & (~I + 1)) FRunSums[I] += Delta;
  FCount += Delta;
}

void TMTIndexKv::SplitRun(size_t Run) {
  const size_t Half = RunMax / 2;
  TEntryRun& Long = FRuns[Run];
  size_t Pieces = (Long.size() + Half - 1) / Half;
  // Everything that may fail to allocate comes before the first entry moves.
  std::vector<TEntryRun> Parts(Pieces);
  for (size_t P = 0; P < Pieces; ++P) {
    Parts[P].reserve(std::max(IndexRunRoom, Half));
    Parts[P].assign(Long.begin() + ptrdiff_t(P * Half), Long.begin() + ptrdiff_t(std::min(Long.size(), (P + 1) * Half)));
  }
  FRuns.reserve(FRuns.size() + Pieces - 1);
  FEntryMoves += Int64(FRuns[Run].size());
  FFences.reserve(FFences.size() + Pieces - 1);
  FSubFences.reserve(FSubFences.size() + Pieces - 1);
  FRuns.erase(FRuns.begin() + ptrdiff_t(Run));
  FRuns.insert(FRuns.begin() + ptrdiff_t(Run), std::make_move_iterator(Parts.begin()), std::make_move_iterator(Parts.end()));
  FFences.insert(FFences.begin() + ptrdiff_t(Run), Pieces - 1, 0);
  FSubFences.insert(FSubFences.begin() + ptrdiff_t(Run), Pieces - 1, TSubFences{});
  FRunPlaces.insert(FRunPlaces.begin() + ptrdiff_t(Run), Pieces - 1, FRunPlaces[Run]);
  for (size_t P = 0; P < Pieces; ++P) SetFence(Run + P);
  IndexRuns();
}

void TMTIndexKv::JoinRuns() {
  if (FRuns.size() <= 1) return;
  TEntryRun All;
  All.reserve(size_t(FCount));
  for (TEntryRun& R : FRuns) All.insert(All.end(), R.begin(), R.end());
  FEntryMoves += FCount;
  // The entries carry their positions: they serve on if every run's did.
  UInt64 Places = FRunPlaces[0];
  for (UInt64 P : FRunPlaces)
    if (P != Places) Places = 0;
  FRuns.clear();
  FRuns.push_back(std::move(All));
  FRunPlaces.assign(1, Places);
  SetFences();
  IndexRuns();
}

void TMTIndexKv::InsertAt(TSlot S, TMemoryRecordKv* Rec) {
  Changed();
  if (FRuns.empty()) {
    TEntry E = MakeEntry(Rec);
    FRuns.emplace_back();
    FRuns[0].push_back(E);
    SetFences();
    IndexRuns();
    return;
  }
  if (FRuns[S.Run].size() >= RunMax) {
    const size_t Half = RunMax / 2;
    size_t Last = (FRuns[S.Run].size() - 1) / Half, Piece = std::min(S.At / Half, Last);
    SplitRun(S.Run);
    S = {S.Run + Piece, S.At - Piece * Half};
  }
  TEntry E = MakeEntry(Rec);
  TEntryRun& R = FRuns[S.Run];
  FRunPlaces[S.Run] = 0;  // the new entry's position is not known
  FEntryMoves += Int64(R.size() - S.At);
  R.insert(R.begin() + ptrdiff_t(S.At), E);
  SetFence(S.Run);
  RunResized(S.Run, 1);
}

void TMTIndexKv::EraseAt(TSlot S) {
  Changed();
  if (FRuns[S.Run].size() > RunMax) {
    const size_t Half = RunMax / 2;
    size_t Piece = S.At / Half;
    SplitRun(S.Run);
    S = {S.Run + Piece, S.At - Piece * Half};
  }
  TEntryRun& R = FRuns[S.Run];
  FEntryMoves += Int64(R.size() - S.At - 1);
  R.erase(R.begin() + ptrdiff_t(S.At));
  if (R.empty()) {
    FRuns.erase(FRuns.begin() + ptrdiff_t(S.Run));
    FFences.erase(FFences.begin() + ptrdiff_t(S.Run));
    FSubFences.erase(FSubFences.begin() + ptrdiff_t(S.Run));
    FRunPlaces.erase(FRunPlaces.begin() + ptrdiff_t(S.Run));
    IndexRuns();
  } else {
    SetFence(S.Run);
    RunResized(S.Run, -1);
  }
}

bool TMTIndexKv::Next(TSlot& S) const {
  if (S.At + 1 < FRuns[S.Run].size()) {
    ++S.At;
    return true;
  }
  if (S.Run + 1 >= FRuns.size()) return false;
  S = {S.Run + 1, 0};
  return true;
}

bool TMTIndexKv::Prev(TSlot& S) const {
  if (S.At > 0) {
    --S.At;
    return true;
  }
  if (S.Run == 0) return false;
  --S.Run;
  S.At = FRuns[S.Run].size() - 1;
  return true;
}

// ---- Building -----------------------------------------------------------------------------------

namespace {

// An entry being sorted: its record and position, and two numbers whose order is the key's as far
// as they go, Null before values: a number's key is (0 for Null, else 1; the number), a text's (its
// prefix, with the top bit set unless Null; the next letters' number). Kept small: a million of
// them are fresh memory in a first rebuild.
struct TIndexSortEntry {
  UInt64 Order[2];
  TMemoryRecordKv* Rec;
  Integer Pos;
  Cardinal IdLow;  // the low half of the record's hash code, read with its key
};
constexpr UInt64 IndexTextValue = UInt64(1) << 63;

// Orders N entries, in position order, by their key of one text field (Null first), each distinct
// text compared with the others once: a key of few values (a city, a status) repeats a few texts
// over and over, and comparing record with record would read both records every time. Equal keys
// keep their position order. False, nothing moved, for a key of another kind.
template <class FRead, class FCompare>
bool OrderByTexts(TIndexSortEntry* E, size_t N, FRead&& Read, FCompare&& Compare) {
  struct TText {
    TMTValueRefKv Ref;
    UInt64 Hash;
  };
  std::vector<TText> Texts;
  std::vector<Cardinal> Group(N);
  size_t Slots = 16;
  while (Slots < 2 * N) Slots *= 2;
  std::vector<Integer> Table(Slots, -1);
  Integer NullGroup = -1;
  for (size_t I = 0; I < N; ++I) {
    // The records lie spread over memory: those a few steps ahead are fetched meanwhile.
    if (I + 8 < N) {
      __builtin_prefetch(E[I + 8].Rec);
      __builtin_prefetch(reinterpret_cast<const char*>(E[I + 8].Rec) + 64);
    }
    TMTValueRefKv P = Read(E[I].Rec);
    if (P.IsNull()) {
      if (NullGroup < 0) {
        NullGroup = Integer(Texts.size());
        Texts.push_back({P, 0});
      }
      Group[I] = Cardinal(NullGroup);
      continue;
    }
    if (P.Kind != mvkTextKv) return false;
    UInt64 H = 1469598103934665603ull;
    for (Integer K = 0; K < P.Length; ++K) H = (H ^ UInt64(P.UnitAt(K))) * 1099511628211ull;
    for (size_t At = size_t(H ^ (H >> 32)) & (Slots - 1);; At = (At + 1) & (Slots - 1)) {
      Integer G = Table[At];
      if (G < 0) {
        Table[At] = Integer(Texts.size());
        Group[I] = Cardinal(Texts.size());
        Texts.push_back({P, H});
        break;
      }
      const TMTValueRefKv& T = Texts[size_t(G)].Ref;
      if (Texts[size_t(G)].Hash == H && !T.IsNull() && T.SameText(P)) {
        Group[I] = Cardinal(G);
        break;
      }
    }
  }
  // The distinct texts in order, equal ones (by the collation) under one rank.
  std::vector<Cardinal> Order(Texts.size()), Rank(Texts.size());
  for (size_t G = 0; G < Order.size(); ++G) Order[G] = Cardinal(G);
  std::sort(Order.begin(), Order.end(),
            [&](Cardinal A, Cardinal B) { return Compare(Texts[A].Ref, Texts[B].Ref) == vrLessThan; });
  for (size_t K = 1; K < Order.size(); ++K)
    Rank[Order[K]] = Rank[Order[K - 1]] + (Compare(Texts[Order[K - 1]].Ref, Texts[Order[K]].Ref) != vrEqual);
  // The entries by rank, in their order within each.
  std::vector<size_t> Start(Texts.size() + 1, 0);
  for (size_t I = 0; I < N; ++I) ++Start[Rank[Group[I]] + 1];
  for (size_t R = 1; R < Start.size(); ++R) Start[R] += Start[R - 1];
  std::vector<TIndexSortEntry> Sorted(N);
  for (size_t I = 0; I < N; ++I) Sorted[Start[Rank[Group[I]]]++] = E[I];
  std::copy(Sorted.begin(), Sorted.end(), E);
  return true;
}

}  // namespace

void TMTIndexKv::RebuildIndex() {
  ClearIndex();
  TRecordsListKv* L = RecordsList();
  if (!IsMaintained() || !L) return;
  TMTDataStructKv* S = L->GetDataStruct();
  const TIntArray& F = S ? KeyFields(S) : FKeyFields;
  // A text key compares by the user locale's collation, made once per character: the order of the
  // system's comparison without a system call per comparison.
  FKeyed = false;
  if (UserTextCollationKv() && S && F.size() == 1) {
    TVarType T = S->GetDataField(F[0])->VarDataType();
    FKeyed = T == varString || T == varUString || T == varOleStr;
  }
  std::vector<TIndexSortEntry> All;
  All.reserve(size_t(L->GetCount()));
  // Tens of megabytes of a large table's, fresh in a first rebuild: present at once, not page by page.
  if (All.capacity() * sizeof(TIndexSortEntry) >= (size_t(1) << 20))
    MemTableMakePresentKv(All.data(), All.capacity() * sizeof(TIndexSortEntry));
  // Prefixes serve while every key is one value of one kind (Nulls aside).
  bool Prefixed = S && F.size() == 1;
  TMTValueKindKv Kind = mvkNullKv;
  // The records a chunk at a time, in the list's order.
  TMemoryRecordKv* const* Chunk;
  for (Integer At = 0, N; (N = L->RunFrom(At, Chunk)) > 0; At += N)
    for (Integer K = 0; K < N; ++K) {
      TMemoryRecordKv* Rec = Chunk[K];
      // A record marked deleted has no entry, as when it was marked.
      if (Rec->GetUpdateStatus() == usDeleted) continue;
      TIndexSortEntry E{{0, 0}, Rec, At + K, Cardinal(Rec->GetHashCode())};
      if (Prefixed) {
        // Read in place where the record keeps its values so, as most do.
        TMTValueRefKv Part;
        TPackedValuesKv V(nullptr, nullptr);
        if (!Rec->PlainValues(V) || !V.RefInPlace(F[0], Part)) ReadKey(Rec, &Part);
        if (!Part.IsNull()) {
          if (Kind == mvkNullKv) Kind = Part.Kind;
          UInt64 Prefix = 0, Next = 0;
          bool Whole;
          Prefixed = Part.Kind == Kind && IndexPrefixOf(Part, FKeyed, Prefix, Whole, &Next);
          if (Whole) E.Order[0] = 1, E.Order[1] = Prefix;
          else E.Order[0] = IndexTextValue | Prefix, E.Order[1] = Next;
        }
      }
      All.push_back(E);
    }
  if (!All.empty()) FIdHigh = All.back().Rec->GetHashCode() & ~UInt64(0xFFFFFFFF);
  auto ReadPart = [this](TMemoryRecordKv* Rec) {
    TMTValueRefKv Part;
    ReadKey(Rec, &Part);
    return Part;
  };
  auto ComparePartOf = [this](const TMTValueRefKv& A, const TMTValueRefKv& B) { return ComparePart(A, B); };
  bool TextKey = false;
  if (S && F.size() == 1) {
    TVarType T = S->GetDataField(F[0])->VarDataType();
    TextKey = T == varString || T == varUString || T == varOleStr;
  }
  const bool Texts = Prefixed && FKeyed && Kind == mvkTextKv;
  if (Prefixed) {
    // By the numbers, equal ones in position order. Numbers, dates and Booleans: the number is the
    // key. Texts under the collation: the first eighteen letters, where those are letters and
    // digits, spaces and the like (names sharing their first words part there); then the texts of
    // equal numbers.
    std::sort(All.begin(), All.end(), [](const TIndexSortEntry& A, const TIndexSortEntry& B) {
      if (A.Order[0] != B.Order[0]) return A.Order[0] < B.Order[0];
      if (A.Order[1] != B.Order[1]) return A.Order[1] < B.Order[1];
      return A.Pos < B.Pos;
    });
    for (size_t I = 0; Texts && I < All.size();) {
      size_t J = I + 1;
      while (J < All.size() && All[J].Order[0] == All[I].Order[0] && All[J].Order[1] == All[I].Order[1]) ++J;
      if (J - I > 1 && (All[I].Order[0] & IndexTextValue)) {
        if (J - I <= IndexFewTexts) {
          // A few (names that part after their numbers): in place, equal texts in position order.
          for (size_t K = I + 1; K < J; ++K)
            for (size_t M = K; M > I && ComparePartOf(ReadPart(All[M - 1].Rec), ReadPart(All[M].Rec)) == vrGreaterThan; --M)
              std::swap(All[M - 1], All[M]);
        } else {
          OrderByTexts(All.data() + I, J - I, ReadPart, ComparePartOf);
        }
      }
      I = J;
    }
  } else if (TextKey && OrderByTexts(All.data(), All.size(), ReadPart, ComparePartOf)) {
    // Texts by the user's collation: in order.
  } else {
    // The classic partition, which stops at entries that do not compare.
    auto Compare = [&](const TIndexSortEntry& A, const TIndexSortEntry& B) {
      TVariantRelationship R = CompareRecordKeys(A.Rec, B.Rec);
      if (R != vrEqual) return R;
      return A.Pos < B.Pos ? vrLessThan : A.Pos > B.Pos ? vrGreaterThan : vrEqual;
    };
    std::function<void(Integer, Integer)> Sort = [&](Integer Lo, Integer Hi) {
      while (Lo < Hi) {
        Integer I = Lo, J = Hi, P = (Lo + Hi) >> 1;
        do {
          while (I < Hi && Compare(All[size_t(I)], All[size_t(P)]) == vrLessThan) ++I;
          while (J > Lo && Compare(All[size_t(J)], All[size_t(P)]) == vrGreaterThan) --J;
          if (I <= J) {
            if (I != J) {
              std::swap(All[size_t(I)], All[size_t(J)]);
              if (P == I) P = J;
              else if (P == J) P = I;
            }
            ++I;
            --J;
          }
        } while (I <= J);
        if (Lo < J) Sort(Lo, J);
        Lo = I;
      }
    };
    if (All.size() > 1) Sort(0, Integer(All.size()) - 1);
  }
  // The fences serve keys of one field of a kind read by value (texts under the collation).
  FFenced = false;
  if (S && F.size() == 1) {
    switch (S->GetDataField(F[0])->VarDataType()) {
      case varShortInt: case varByte: case varSmallint: case varWord: case varInteger: case varLongWord: case varInt64:
        FFenceKind = mvkIntegerKv;
        FFenced = true;
        break;
      case varSingle: case varDouble: FFenceKind = mvkFloatKv; FFenced = true; break;
      case varDate: FFenceKind = mvkDateKv; FFenced = true; break;
      case varCurrency: FFenceKind = mvkCurrencyKv; FFenced = true; break;
      case varBoolean: FFenceKind = mvkBooleanKv; FFenced = true; break;
      case varString: case varUString: case varOleStr: FFenceKind = mvkTextKv; FFenced = FKeyed; break;
      default: break;
    }
  }
  // The entries' numbers: those of the sort where they are the fences' (Nulls' are 0 in both).
  bool SortNumbers = Prefixed && (Kind == mvkNullKv || Kind == FFenceKind);
  for (size_t At = 0; At < All.size(); At += IndexBuiltRun) {
    size_t End = std::min(All.size(), At + IndexBuiltRun);
    FRuns.emplace_back();
    FRuns.back().reserve(IndexRunRoom);
    for (size_t I = At; I < End; ++I) {
      const TIndexSortEntry& E = All[I];
      const UInt64 Prefix = E.Order[0] & IndexTextValue ? E.Order[0] & ~IndexTextValue : E.Order[1];
      FRuns.back().push_back(SortNumbers || !FFenced ? TEntry{E.Rec, FFenced ? Prefix : 0, E.IdLow, E.Pos}
                                                     : MakeEntry(E.Rec, E.Pos));
    }
  }
  SetFences();
  IndexRuns();
  // The positions were read with the keys, in the list's order.
  FRunPlaces.assign(FRuns.size(), L->PlaceChanges() + 1);
  FPlacesList = L;
  // The keys' copies, made now: a walk after the rebuild reads no record for its items.
  FCopiesKeys = S && F.size() == 1 && S->GetDataField(F[0])->VarDataType() == varUString;
  if (FCopiesKeys)
    for (size_t Run = 0; Run < FRuns.size(); ++Run) CopyRunKeys(Run);
  if (IsUniqueKind()) CheckUnique();
}

void TMTIndexKv::QuickSort(Integer L, Integer R) {
  Sync();
  JoinRuns();
  if (FRuns.empty() || L < 0 || R >= FCount || L >= R) return;
  Changed();
  TEntryRun& E = FRuns[0];
  auto Before = [&](TMemoryRecordKv* A, TMemoryRecordKv* B) {
    TVariantRelationship C = CompareRecordKeys(A, B);
    if (C != vrEqual) return C;
    Int64 PA = PositionKey(A), PB = PositionKey(B);
    return PA < PB ? vrLessThan : PA > PB ? vrGreaterThan : vrEqual;
  };
  std::function<void(Integer, Integer)> Sort = [&](Integer Lo, Integer Hi) {
    while (Lo < Hi) {
      Integer I = Lo, J = Hi;
      TMemoryRecordKv* P = E[size_t((Lo + Hi) >> 1)].Rec;
      do {
        while (I < Hi && Before(E[size_t(I)].Rec, P) == vrLessThan) ++I;
        while (J > Lo && Before(E[size_t(J)].Rec, P) == vrGreaterThan) --J;
        if (I <= J) {
          std::swap(E[size_t(I)], E[size_t(J)]);
          ++I;
          --J;
        }
      } while (I <= J);
      if (Lo < J) Sort(Lo, J);
      Lo = I;
    }
  };
  Sort(L, R);
  SetFence(0);
}

void TMTIndexKv::CheckUnique() {
  TMemoryRecordKv* Prev = nullptr;
  for (const TEntryRun& R : FRuns)
    for (const TEntry& E : R) {
      TMemoryRecordKv* Rec = E.Rec;
      // Several Null keys are allowed here (a key of several fields is never Null).
      if (Prev && CompareRecordKeys(Prev, Rec) == vrEqual) {
        Variant PrevKey = EntryKeyOf(Prev);
        if (!PrevKey.IsNull()) throw EUniqueKeyViolationKv(FFields, PrevKey);
      }
      Prev = Rec;
    }
}

// ---- Lookups ------------------------------------------------------------------------------------

bool TMTIndexKv::FindKey(const TProbe& Key, TSlot& S) {
  size_t L, H;
  const TEntry* Likely;
  return FindKeyPart(Key, S, L, H, Likely) && FindKeyIn(Key, S.Run, L, H, S);
}

bool TMTIndexKv::FindKeyPart(const TProbe& Key, TSlot& S, size_t& L, size_t& H, const TEntry*& Likely) {
  Likely = nullptr;
  if (FRuns.empty()) {
    S = {};
    return false;
  }
  // The run: the first whose last entry is not less than Key.
  size_t Lo = 0, Hi = FRuns.size();
  while (Lo < Hi) {
    size_t Mid = (Lo + Hi) >> 1;
    TVariantRelationship C = CompareLast(Mid, Key);
    if (C == vrNotEqual) throw Exception(SIndexNotComparable);
    if (C == vrLessThan) Lo = Mid + 1;
    else Hi = Mid;
  }
  if (Lo == FRuns.size()) {
    S = {Lo - 1, FRuns.back().size()};
    return false;
  }
  S = {Lo, 0};
  const TEntryRun& Run = FRuns[Lo];
  L = 0;
  H = Run.size() - 1;
  if (NarrowByFences(Lo, Key, L, H)) {
    // The part's lines are asked for at once rather than one bisection step after another.
    const char* P = reinterpret_cast<const char*>(&Run[L]);
    const char* End = reinterpret_cast<const char*>(&Run[H] + 1);
    for (; P < End; P += 64) __builtin_prefetch(P);
    for (size_t I = L; I <= H && Run[I].Prefix <= Key.Prefix; ++I)
      if (Run[I].Prefix == Key.Prefix) {
        Likely = &Run[I];
        // Its record's lines at once: the header that leads to the values, and the values.
        const char* R = reinterpret_cast<const char*>(Likely->Rec);
        __builtin_prefetch(R);
        __builtin_prefetch(R + 64);
        __builtin_prefetch(R + 128);
        break;
      }
  }
  return true;
}

bool TMTIndexKv::FindKeyIn(const TProbe& Key, size_t RunIndex, size_t From, size_t To, TSlot& S) {
  auto Compare = [&](const TEntry& E) {
    TVariantRelationship C = CompareSlot(E, Key);
    if (C == vrNotEqual) throw Exception(SIndexNotComparable);
    return C;
  };
  // The bisection stops at the first equal entry it meets.
  const TEntryRun& Run = FRuns[RunIndex];
  Integer L = Integer(From), H = Integer(To);
  bool Found = false;
  while (L <= H) {
    Integer Mid = (L + H) >> 1;
    switch (Compare(Run[size_t(Mid)])) {
      case vrLessThan:
        L = Mid + 1;
        break;
      case vrGreaterThan:
        H = Mid - 1;
        break;
      default:
        Found = true;
        L = Mid;
        H = L - 1;
        break;
    }
  }
  S = {RunIndex, size_t(L)};
  return Found;
}

bool TMTIndexKv::FindPlace(const TProbe& Key, TMemoryRecordKv* Rec, TSlot& S) {
  if (FRuns.empty()) {
    S = {};
    return false;
  }
  Int64 Position = PositionKey(Rec);
  auto Before = [&](const TEntry& Entry) {
    TVariantRelationship C = CompareSlot(Entry, Key);
    if (C == vrNotEqual) throw Exception(SIndexNotComparable);
    return C == vrLessThan || (C == vrEqual && Entry.Rec != Rec && PositionKey(Entry.Rec) < Position);
  };
  size_t Lo = 0, Hi = FRuns.size();
  while (Lo < Hi) {
    size_t Mid = (Lo + Hi) >> 1;
    // A fence that differs from the key decides without the record.
    bool LastBefore;
    if (FFenced && Key.HasPrefix && FFences[Mid] != Key.Prefix) LastBefore = FFences[Mid] < Key.Prefix;
    else LastBefore = Before(FRuns[Mid].back());
    if (LastBefore) Lo = Mid + 1;
    else Hi = Mid;
  }
  if (Lo == FRuns.size()) {
    S = {Lo - 1, FRuns.back().size()};
    return false;
  }
  const TEntryRun& Run = FRuns[Lo];
  size_t L = 0, H = Run.size();
  while (L < H) {
    size_t Mid = (L + H) >> 1;
    if (Before(Run[Mid])) L = Mid + 1;
    else H = Mid;
  }
  S = {Lo, L};
  return L < Run.size() && Run[L].Rec == Rec;
}

bool TMTIndexKv::FindEntryOfRecord(const TProbe& Key, TMemoryRecordKv* Rec, TSlot& S) {
  // The record's entry counts with the key it was placed under while it is looked for.
  const TProbe* SavedKey = FOverrideKey;
  TMemoryRecordKv* Saved = FOverride;
  FOverride = Rec;
  FOverrideKey = &Key;
  TMTScopeExitKv Restore([&] {
    FOverride = Saved;
    FOverrideKey = SavedKey;
  });
  bool Found = false;
  try {
    Found = FindPlace(Key, Rec, S);
  } catch (const Exception&) {
    Found = false;  // a key that compares with nothing: the walk below finds the entry
  }
  if (Found) return true;
  for (size_t R = 0; R < FRuns.size(); ++R)
    for (size_t I = 0; I < FRuns[R].size(); ++I)
      if (FRuns[R][I].Rec == Rec) {
        S = {R, I};
        return true;
      }
  return false;
}

void TMTIndexKv::EnterRecord(TMemoryRecordKv* Rec, const Variant* Key) {
  TProbe Probe = Key ? MakeProbe(*Key) : ProbeOfRecord(Rec);
  const TProbe* SavedKey = FOverrideKey;
  TMemoryRecordKv* Saved = FOverride;
  FOverride = Rec;
  FOverrideKey = &Probe;
  TMTScopeExitKv Restore([&] {
    FOverride = Saved;
    FOverrideKey = SavedKey;
  });
  TSlot S;
  FindPlace(Probe, Rec, S);
  InsertAt(S, Rec);
}

// Inline: a call of it, which only prefetches, would be dropped as doing nothing.
[[gnu::always_inline]] inline void TMTIndexKv::PrefetchAhead(TSlot S, size_t Bytes) const {
  constexpr size_t Together = 8;
  constexpr size_t Ahead = 16;
  for (size_t Left = Ahead; Left > 0;) {
    size_t Step = std::min(Left, FRuns[S.Run].size() - 1 - S.At);
    if (Step == 0) {
      if (S.Run + 1 >= FRuns.size()) return;
      S = {S.Run + 1, 0};
      --Left;
      continue;
    }
    S.At += Step;
    Left -= Step;
  }
  // Within the run at hand without a call a step, then on into the next ones.
  const TEntryRun* R = &FRuns[S.Run];
  for (size_t K = 0; K < Together; ++K) {
    const char* Rec = reinterpret_cast<const char*>((*R)[S.At].Rec);
    __builtin_prefetch(Rec);
    __builtin_prefetch(Rec + Bytes - 1);
    if (++S.At < R->size()) continue;
    if (++S.Run >= FRuns.size()) return;
    R = &FRuns[S.Run];
    S.At = 0;
  }
}

TIndexItemKv* TMTIndexKv::CalmItem() {
  const TEntry& E = *FCalm.Entry++;
  const Cardinal KeyAt = *FCalm.At++;
  TIndexItemKv& It = CopiedKeyItem(FCalm.Text + KeyAt, size_t((*FCalm.At & ~NoKeyCopy) - KeyAt));
  It.RecIndex = E.Pos;
  if (E.Pos >= 0) FPlacesList->HandOut(E.Pos, E.Rec);
  const Integer Index = FCalm.Index++;
  FWalkAt = Index;
  ++FWalkSlot.At;
  if (FWalkedSincePlaces < WalkCalm) ++FWalkedSincePlaces;
  if ((Index & 7) == 0) PrefetchAhead(FWalkSlot, 24);
  return &It;
}

void TMTIndexKv::StayCalm(TSlot S, Integer Index) {
  if (!FCopiesKeys || FKeysList != FPlacesList || !PlacesKnown(S.Run, FPlacesList) || !KeysKnown(S.Run)) return;
  const TEntryRun& Run = FRuns[S.Run];
  const TRunKeys& K = FRunKeys[S.Run];
  FCalm.Index = Index + 1;
  FCalm.Entry = Run.data() + S.At + 1;
  FCalm.End = Run.data() + Run.size();
  FCalm.At = K.At.data() + S.At + 1;
  FCalm.Text = K.Text.data();
  FCalm.EntryChanges = FEntryChanges;
  FCalm.PlaceChanges = FPlacesList->PlaceChanges();
}

TIndexItemKv* TMTIndexKv::GetItemsSlowly(Integer Index) {
  FCalm = {};
  Sync();
  if (Index < 0 || Index >= FCount) TList::Error(SListIndexError, Index);
  const bool InOrder = FWalkAt >= 0 && Index == FWalkAt + 1;
  // The slot is stepped where it is kept and read back a half at a time: a copy made of it as a
  // whole right after a half was written waits for the write to reach the cache.
  if (InOrder) {
    if (FWalkSlot.At + 1 < FRuns[FWalkSlot.Run].size()) ++FWalkSlot.At;
    else Next(FWalkSlot);
  } else if (Index != FWalkAt) {
    FWalkSlot = SlotOf(Index);
  }
  FWalkAt = Index;
  const TSlot S{FWalkSlot.Run, FWalkSlot.At};
  const TEntry& E = FRuns[S.Run][S.At];
  // Positions and key copies a run at a time, unless the list changed within the last few items:
  // then from the records one by one for a while, so that a walk that changes the list at each
  // item does not pay for a run each time.
  if (FWalkedSincePlaces < WalkCalm) ++FWalkedSincePlaces;
  if (InOrder && FWalkedSincePlaces >= WalkCalm) {
    bool Found = !PlacesKnown(S.Run, FPlacesList) && FindRunPlaces(S.Run);
    if (FCopiesKeys && !KeysKnown(S.Run) && CopyRunKeys(S.Run)) Found = true;
    if (Found) FWalkedSincePlaces = 0;
  }
  // A record's position is the one its entry keeps while the run's places serve: every record of
  // the run was then in the index's list or in none, and nothing moved since.
  const bool Placed = PlacesKnown(S.Run, FPlacesList);
  Cardinal KeyAt = KeysKnown(S.Run) ? FRunKeys[S.Run].At[S.At] : NoKeyCopy;
  // The records of the entries ahead lie anywhere in memory: asked for now, they have come when
  // the walk (or its caller) reaches them. Asked for eight at a time, so that finding their pages
  // (a walk of the page tables each, on a machine that reads many records) overlaps too. With the
  // keys copied, only the records' heads (their states and first slots), for a caller's reads.
  if (InOrder && (Index & 7) == 0) PrefetchAhead(S, KeyAt & NoKeyCopy ? 65 : 24);
  TIndexItemKv* It;
  if (!(KeyAt & NoKeyCopy)) {
    const TRunKeys& K = FRunKeys[S.Run];
    It = &CopiedKeyItem(K.Text.data() + KeyAt, size_t((K.At[S.At + 1] & ~NoKeyCopy) - KeyAt));
  } else {
    It = &FItems.Take();
    AssignEntryKey(E.Rec, It->Value);
  }
  if (Placed) {
    // The caller reads the record at that position next.
    if (E.Pos >= 0) FPlacesList->HandOut(E.Pos, E.Rec);
    It->RecIndex = E.Pos;
  } else {
    It->RecIndex = E.Rec->GetAttached() ? E.Rec->GetIndex() : -1;
  }
  // The next items in order, from the rest of the run alone while nothing changes.
  StayCalm(S, Index);
  return It;
}

bool TMTIndexKv::FindRunPlaces(size_t Run) {
  TRecordsListKv* L = RecordsList();
  if (!L) return false;
  TEntryRun& R = FRuns[Run];
  TMemoryRecordKv* Recs[TRecordsListKv::PlacesAtOnce];
  TRecordsListKv::TFoundPlace Places[TRecordsListKv::PlacesAtOnce];
  for (size_t From = 0; From < R.size(); From += TRecordsListKv::PlacesAtOnce) {
    size_t N = std::min(R.size() - From, TRecordsListKv::PlacesAtOnce);
    for (size_t K = 0; K < N; ++K) Recs[K] = R[From + K].Rec;
    // Each entry's record and chunk lie anywhere in memory: found together, the waits overlap.
    L->PlacesOf(Recs, N, Places);
    for (size_t K = 0; K < N; ++K) {
      if (Places[K].At < 0 && Recs[K]->GetAttached()) return false;  // in another list
      R[From + K].Pos = Places[K].At < 0 ? -1 : Places[K].Base + Places[K].At;
    }
  }
  // Runs counted against another list before are forgotten.
  if (FPlacesList != L) FRunPlaces.assign(FRuns.size(), 0);
  FPlacesList = L;
  FRunPlaces[Run] = L->PlaceChanges() + 1;
  return true;
}

Variant TMTIndexKv::GetKeyValue(Integer Index) { return EntryKeyOf(Entry(Index)); }

void TMTIndexKv::SetKeyValue(Integer Index, const Variant& Value) {
  TMemoryRecordKv* Rec = Entry(Index);
  if (DBVarCompareValue(EntryKeyOf(Rec), Value) != vrEqual)
    throw Exception(L"TMTIndexKv.SetKeyValue: an entry's key is its record's; change the record instead.");
}

bool TMTIndexKv::FindKeyValueIndex(const Variant& Value, Integer& Index) {
  Sync();
  TSlot S;
  bool Found = FindKey(MakeProbe(Value), S);
  Index = PositionOf(S);
  return Found;
}

bool TMTIndexKv::FindRecordIndexByKey(const Variant& Value, Integer& Index) {
  Sync();
  TSlot S;
  if (!FindKey(MakeProbe(Value), S)) return false;
  Index = EntryAt(S)->GetIndex();
  return true;
}

void TMTIndexKv::FillMatchedKeyList(const Variant& Value, std::vector<TIndexItemKv>& List) {
  Sync();
  TProbe Key = MakeProbe(Value);
  TSlot Found;
  if (!FindKey(Key, Found)) return;
  auto Add = [&](TSlot S) {
    TIndexItemKv& It = List.emplace_back();
    AssignEntryKey(EntryAt(S), It.Value);
    It.RecIndex = EntryAt(S)->GetIndex();
  };
  for (TSlot S = Found; Prev(S) && CompareSlot(FRuns[S.Run][S.At], Key) == vrEqual;) Add(S);
  TSlot S = Found;
  do {
    if (CompareSlot(FRuns[S.Run][S.At], Key) != vrEqual) break;
    Add(S);
  } while (Next(S));
}

void TMTIndexKv::FillMatchedRecsList(const Variant& Value, TList* List) {
  Sync();
  TProbe Key = MakeProbe(Value);
  TSlot Found;
  if (!FindKey(Key, Found)) return;
  for (TSlot S = Found; Prev(S) && CompareSlot(FRuns[S.Run][S.At], Key) == vrEqual;) List->Add(EntryAt(S));
  TSlot S = Found;
  do {
    if (CompareSlot(FRuns[S.Run][S.At], Key) != vrEqual) break;
    List->Add(EntryAt(S));
  } while (Next(S));
}

void TMTIndexKv::InsertItem(Integer Index, const Variant&, Integer RecIndexValue) {
  Sync();
  if (Index < 0 || Index > FCount) TList::Error(SListIndexError, Index);
  TRecordsListKv* L = RecordsList();
  InsertAt(SlotOf(Index), L->GetRec(RecIndexValue));
}

// ---- Following the records list ------------------------------------------------------------------

void TMTIndexKv::Notify(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action) {
  if (!IsMaintained()) return;
  if (Action == rlnListChangedKv) {
    RebuildIndex();
    return;
  }
  // A unique index must refuse from a whole list; otherwise a stale one is rebuilt when used.
  if (Action == rlnRecAddingKv || Action == rlnRecChangingKv) {
    if (IsUniqueKind()) Sync();
  }
  if (FStale) return;
  switch (Action) {
    case rlnRecAddingKv: {
      if (!IsUniqueKind()) break;
      Variant Key = KeyOf(MemRec, dvvValueKv);
      TSlot S;
      if (FindKey(MakeProbe(Key), S)) throw EUniqueKeyViolationKv(FFields, Key);
      break;
    }
    case rlnRecAddedKv:
      EnterRecord(MemRec);
      break;
    case rlnRecChangingKv: {
      // The key copied as stored; made a variant only where one is needed.
      FOldPlain = CopyEntryKey(MemRec);
      FOldHeld = !FOldPlain || IsUniqueKind();
      FOldValue = FOldHeld ? EntryKeyOf(MemRec) : Variant();
      FAnnounced = MemRec;
      // A record marked deleted has no entry: one that comes back is entered anew.
      FReturning = MemRec->GetUpdateStatus() == usDeleted;
      if (IsUniqueKind()) {
        Variant Key = KeyOf(MemRec, dvvValueKv);
        TSlot S;
        // One that comes back must not meet its key either.
        if ((FReturning || DBVarCompareValue(Key, FOldValue) != vrEqual) && FindKey(MakeProbe(Key), S))
          throw EUniqueKeyViolationKv(FFields, Key);
      }
      break;
    }
    case rlnRecChangedKv: {
      bool Announced = FAnnounced == MemRec;
      FAnnounced = nullptr;
      // Posted with the key it had, value for value (a change of other fields): the entry stays,
      // with no variant made nor compared by the user's collation.
      if (Announced && FOldPlain && !FReturning && MemRec->GetUpdateStatus() != usDeleted && KeyAsCopied(MemRec)) break;
      // The entry under the announced former key, or under the key the record had before a
      // refresh (a change nobody announced).
      Variant Old = !Announced ? EntryKeyOf(MemRec) : FOldHeld ? FOldValue : CopiedKey();
      Variant Key = KeyOf(MemRec, dvvValueKv);
      // An entry whose key keeps its place (a change of other fields) stays as it is, unlooked for.
      if (Announced && !FReturning && MemRec->GetUpdateStatus() != usDeleted && DBVarCompareValue(Old, Key) == vrEqual)
        break;
      TSlot P;
      bool Has = !(Announced && FReturning) && FindEntryOfRecord(MakeProbe(Old), MemRec, P);
      if (MemRec->GetUpdateStatus() == usDeleted) {
        // Still marked deleted: it keeps no entry.
        if (Has) EraseAt(P);
        break;
      }
      // An entry whose key keeps its place (a change of other fields) stays as it is.
      if (Has && DBVarCompareValue(Old, Key) == vrEqual) break;
      if (Has) EraseAt(P);
      EnterRecord(MemRec, &Key);
      break;
    }
    case rlnRecDeletingKv:
      break;
    case rlnRecDeletedKv: {
      // The record has left: it counts where it was, before the one that took its place.
      FGone = MemRec;
      FGonePosition = Int64(Index) * 2 - 1;
      TMTScopeExitKv Forget([this] { FGone = nullptr; });
      TSlot P;
      if (FindEntryOfRecord(ProbeOfRecord(MemRec), MemRec, P)) EraseAt(P);
      break;
    }
    case rlnRecMarkedForDelKv: {
      TSlot P;
      if (FindEntryOfRecord(ProbeOfRecord(MemRec), MemRec, P)) EraseAt(P);
      break;
    }
    default:
      break;
  }
}

void TMTIndexKv::BeginRekey(TMemoryRecordKv* Rec) {
  if (!IsMaintained() || FStale) return;
  FRekeyOld = EntryKeyOf(Rec);
}

void TMTIndexKv::EndRekey(TMemoryRecordKv* Rec) {
  if (!IsMaintained() || FStale) return;
  Variant Key = EntryKeyOf(Rec);
  if (DBVarCompareValue(Key, FRekeyOld) == vrEqual) return;
  TSlot P;
  if (FindEntryOfRecord(MakeProbe(FRekeyOld), Rec, P)) EraseAt(P);
  EnterRecord(Rec, &Key);
}

bool TMTIndexKv::KeepsEntry(TMemoryRecordKv* Rec, const Integer* Fields, const TMTValueRefKv* Values, size_t Count) {
  if (!IsMaintained()) return true;
  // A stale index is made again when it hears of the post, from values already written: a unique
  // one may refuse them then.
  if (FStale) return false;
  const TMTDataStructKv* S = Rec->GetDataStruct();
  if (!S) return false;
  const TIntArray* F;
  try {
    F = &KeyFields(S);
  } catch (const Exception&) {
    return false;
  }
  for (size_t I = 0; I < Count; ++I)
    if (std::find(F->begin(), F->end(), Fields[I]) != F->end() && ComparePart(Rec->GetValueRef(Fields[I]), Values[I]) != vrEqual)
      return false;
  return true;
}

void TMTIndexKv::RecordsRemoved() {
  if (!IsMaintained() || FStale) return;
  Changed();
  // The records that stay keep their order, and so their entries theirs.
  size_t Kept = 0;
  for (size_t Run = 0; Run < FRuns.size(); ++Run) {
    TEntryRun& R = FRuns[Run];
    R.erase(std::remove_if(R.begin(), R.end(), [](const TEntry& E) { return !E.Rec->GetAttached(); }), R.end());
    if (R.empty()) continue;
    if (Kept != Run) FRuns[Kept] = std::move(R);
    ++Kept;
  }
  FRuns.erase(FRuns.begin() + ptrdiff_t(Kept), FRuns.end());
  FRunPlaces.assign(FRuns.size(), 0);
  FEntryMoves += FCount;
  SetFences();
  IndexRuns();
}

void TMTIndexKv::RecordMoved(TMemoryRecordKv* Item, Integer OldIndex, Integer NewIndex) {
  if (!IsMaintained() || FStale) return;
  // Among equal keys the entry takes its place by its new position; until then it counts where it
  // was among the records around it.
  FGone = Item;
  FGonePosition = NewIndex < OldIndex ? Int64(OldIndex) * 2 + 1 : Int64(OldIndex) * 2 - 1;
  TSlot P;
  bool Has;
  {
    TMTScopeExitKv Forget([this] { FGone = nullptr; });
    Has = FindEntryOfRecord(ProbeOfRecord(Item), Item, P);
  }
  if (!Has) return;
  EraseAt(P);
  EnterRecord(Item);
}

// ---- The collection -------------------------------------------------------------------------------

TMTIndexesKv::TMTIndexesKv(TRecordsListKv* ARecList) : TCollection(TMTIndexKv::StaticClass()), FRecList(ARecList) {}

TMTIndexKv* TMTIndexesKv::GetIndexForFields(const String& Fields) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (AnsiSameText(GetItems(I)->GetFields(), Fields)) return GetItems(I);
  return nullptr;
}

void TMTIndexesKv::UpdateIndexes() { Notify(nullptr, -1, rlnListChangedKv); }

void TMTIndexesKv::Notify(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action) {
  for (Integer I = 0; I < GetCount(); ++I) GetItems(I)->Notify(MemRec, Index, Action);
}

void TMTIndexesKv::RecordMoved(TMemoryRecordKv* Item, Integer OldIndex, Integer NewIndex) {
  for (Integer I = 0; I < GetCount(); ++I) GetItems(I)->RecordMoved(Item, OldIndex, NewIndex);
}

void TMTIndexesKv::MarkStale() {
  for (Integer I = 0; I < GetCount(); ++I) GetItems(I)->MarkStale();
}

void TMTIndexesKv::BeginRekey(TMemoryRecordKv* Rec) {
  for (Integer I = 0; I < GetCount(); ++I) GetItems(I)->BeginRekey(Rec);
}

void TMTIndexesKv::EndRekey(TMemoryRecordKv* Rec) {
  for (Integer I = 0; I < GetCount(); ++I) GetItems(I)->EndRekey(Rec);
}
