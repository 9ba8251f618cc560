#include "kvlib/memtable/memtabledata/RecordsView.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <exception>
#include <functional>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "framework/SysUtils.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/memtabledata/Aggregates.h"
#include "kvlib/memtable/memtabledata/Collation.h"
#include "kvlib/memtable/memtabledata/DataFields.h"
#include "kvlib/memtable/memtabledata/Internal.h"
#include "kvlib/memtable/memtabledata/Storage.h"

namespace RecordsViewKv {

const wchar_t* const SPostNotifyInfoDefined = L"PostNotifyInfo already defined";
const wchar_t* const SInvalidFieldName = L"Invalid field name: ";
const wchar_t* const SUnsupportedAggrFunc = L"Unsupported aggrigate function: ";
const wchar_t* const SReferenceLoop = L"Reference-loop found";

// A slot of the identity map: the entry's address (a node, or a record in a view without nodes) in
// the low 48 bits (where user addresses lie), 16 bits of its record's hash code above them. 0 is empty; a removed slot has no tag and an
// address no node has: probes pass over it.
constexpr UInt64 TagMask = 0xFFFF000000000000ULL;
constexpr UInt64 RemovedSlot = alignof(std::max_align_t);
UInt64 SlotTag(UInt64 Key) { return (Key * 0x9E3779B97F4A7C15ULL) & TagMask; }
UInt64 SlotWord(const void* Entry, UInt64 Key) { return UInt64(reinterpret_cast<uintptr_t>(Entry)) | SlotTag(Key); }
void* SlotEntry(UInt64 W) { return reinterpret_cast<void*>(uintptr_t(W & ~TagMask)); }
// Nodes put into the map wait for this many to be placed together.
constexpr size_t MapBatch = 128;

const TTextCollationKv* UserCollation() { return UserTextCollationKv(); }

UInt64 HashBytes(const void* Data, size_t Size, UInt64 Seed) {
  const Byte* P = static_cast<const Byte*>(Data);
  UInt64 H = Seed ^ (Size * 0x9E3779B97F4A7C15ULL);
  for (; Size >= 8; P += 8, Size -= 8) {
    UInt64 W;
    std::memcpy(&W, P, 8);
    H = (H ^ W) * 0xFF51AFD7ED558CCDULL;
    H ^= H >> 29;
  }
  UInt64 W = 0;
  std::memcpy(&W, P, Size);
  H = (H ^ W) * 0xC4CEB9FE1A85EC53ULL;
  return H ^ (H >> 32);
}

// The key bytes of texts met before in a sort: a field of few values (a city) has the collation
// key of each value made once. Given up for the rest of the sort when most texts are new.
class TTextKeyCache {
 public:
  void Reset() {
    FEntries.clear();
    FSlots.assign(2 * MaxEntries, 0);
    FLookups = FMisses = 0;
    FOff = false;
  }
  // The key bytes kept for the text, or null (then Add may keep them).
  const std::string* Find(const Char* Text, Integer Length, bool CaseIns) {
    if (FOff || FSlots.empty() || Length > MaxText) return nullptr;
    ++FLookups;
    FHash = HashBytes(Text, size_t(Length) * sizeof(Char), CaseIns ? 1 : 2);
    for (size_t I = FHash & (FSlots.size() - 1);; I = (I + 1) & (FSlots.size() - 1)) {
      Cardinal E = FSlots[I];
      if (!E) {
        FFree = I;
        break;
      }
      const TEntry& X = FEntries[E - 1];
      if (X.Hash == FHash && X.CaseIns == CaseIns && X.Text.size() == size_t(Length) &&
          std::wmemcmp(X.Text.data(), Text, size_t(Length)) == 0)
        return &X.Key;
    }
    ++FMisses;
    if (FLookups >= 4096 && FMisses * 2 > FLookups) FOff = true;
    return nullptr;
  }
  // Keeps the key of the text Find missed last.
  void Add(const Char* Text, Integer Length, bool CaseIns, const char* Key, size_t KeyLength) {
    if (FOff || FSlots.empty() || Length > MaxText || FEntries.size() >= MaxEntries) return;
    FEntries.push_back({String(Text, size_t(Length)), std::string(Key, KeyLength), FHash, CaseIns});
    FSlots[FFree] = Cardinal(FEntries.size());
  }

 private:
  static constexpr size_t MaxEntries = 4096;
  static constexpr Integer MaxText = 64;  // longer texts (notes, memos) are rarely repeated
  struct TEntry {
    String Text;
    std::string Key;
    UInt64 Hash;
    bool CaseIns;
  };
  std::vector<TEntry> FEntries;
  std::vector<Cardinal> FSlots;  // entry + 1, 0 when empty
  UInt64 FHash = 0;
  size_t FFree = 0;
  size_t FLookups = 0, FMisses = 0;
  bool FOff = false;
};

// Appends V's bytes in an order that is the comparison's; false for a value without one.
bool AppendValueKey(const TMTValueRefKv& V, bool CaseIns, bool Desc, std::string& Key, std::string& Scratch,
                    TTextKeyCache* Texts = nullptr) {
  size_t From = Key.size();
  switch (V.Kind) {
    case mvkNullKv:
      Key += char(0);
      break;
    case mvkIntegerKv:
      if (V.Int > (Int64(1) << 53) || V.Int < -(Int64(1) << 53)) return false;
      [[fallthrough]];
    case mvkFloatKv: case mvkCurrencyKv: case mvkDateKv: case mvkBooleanKv: {
      // False before True, as the values compare (a Boolean's number is -1).
      double D = V.Kind == mvkBooleanKv ? double(V.Bool) : V.AsDouble();
      if (D != D) return false;
      if (D == 0) D = 0;  // -0 equals 0
      UInt64 Bits;
      std::memcpy(&Bits, &D, 8);
      Bits = (Bits >> 63) ? ~Bits : Bits ^ (UInt64(1) << 63);
      Key += char(1);
      for (int S = 56; S >= 0; S -= 8) Key += char(Byte(Bits >> S));
      break;
    }
    case mvkTextKv: {
      if (!UserCollation()) return false;
      TMTWideScratchKv Wide;
      const Char* Text = V.Wide(Wide).data();
      if (const std::string* Known = Texts ? Texts->Find(Text, V.Length, CaseIns) : nullptr) {
        Key += *Known;
        break;
      }
      if (CaseIns) TextSortKeyNoCaseKv(*UserCollation(), Text, size_t(V.Length), Scratch);
      else TextSortKeyKv(*UserCollation(), Text, size_t(V.Length), Scratch);
      Key += char(2);
      // Zero bytes doubled, two zeros at the end: a key never runs into the next field's.
      for (char C : Scratch) {
        Key += C;
        if (C == 0) Key += char(0xFF);
      }
      Key += char(0);
      Key += char(0);
      if (Texts) Texts->Add(Text, V.Length, CaseIns, Key.data() + From, Key.size() - From);
      break;
    }
    default:
      return false;
  }
  if (Desc)
    for (size_t I = From; I < Key.size(); ++I) Key[I] = char(~Byte(Key[I]));
  return true;
}

size_t SlotOf(UInt64 Key, size_t Mask) { return size_t((Key * 0x9E3779B97F4A7C15ULL) >> 17) & Mask; }

}  // namespace RecordsViewKv

// A node per record of every view: its bytes count toward the table's size per record.
static_assert(sizeof(TMemRecViewKv) <= 24, "a records view node grew");

TRecordsViewKv* TMemRecViewKv::GetRecordsView() const {
  for (int Which : {1, 0})
    if (TMTNodeChunkKv* C = PlaceChunk(Which)) return C->List->View();
  return Extra() ? Extra()->View : nullptr;
}

Integer TMemRecViewKv::GetInSortedListIndex() const {
  if (TMTNodeChunkKv* C = PlaceChunk(1)) return C->List->IndexOf(this);
  // A row of a view whose sorted list is the storage's records: its record's place there.
  TRecordsViewKv* V = GetRecordsView();
  return V && V->FSparse && V->FViewList.Contains(this) ? V->IndexOfSortedListRec(FRec) : -1;
}

TRecDataValues& TMemRecViewKv::GetLookupBuffer() {
  TMTNodeExtraKv* E = MakeExtra();
  if (!E->LookupBuffer) E->LookupBuffer = std::make_unique<TRecDataValues>();
  return *E->LookupBuffer;
}

bool TMemRecViewKv::HasLookupBuffer() const { return Extra() && Extra()->LookupBuffer; }

void TMemRecViewKv::DropLookupBuffer() {
  if (TMTNodeExtraKv* E = Extra()) E->LookupBuffer.reset();
}

TMTNodeExtraKv* TMemRecViewKv::MakeExtra() {
  if (TMTNodeExtraKv* E = Extra()) return E;
  auto* E = new TMTNodeExtraKv;
  E->ViewPlace = FX & ~UInt64(1);  // the view place the word held, if any
  FX = UInt64(reinterpret_cast<uintptr_t>(E));
  return E;
}

void TMemRecViewKv::DropExtra() {
  TMTNodeExtraKv* E = Extra();
  if (!E) return;
  UInt64 Place = E->ViewPlace;
  delete E;
  FX = Place ? Place | 1 : 0;
}

Integer TRecordsViewOrderByList::GetFieldIndex(const String& FieldName) {
  TMemTableDataKv* Data = FRecordsView ? FRecordsView->GetMemTableData() : nullptr;
  if (!Data) return -1;
  return Data->GetDataStruct()->FieldIndex(FieldName);
}


TRecordsViewKv::TRecordsViewKv(TDataSet* ADataSet)
    : TRecordsListNotificatorKv(nullptr),
      FDataSet(ADataSet),
      FAggregates(new TMTAggregatesKv(this)),
      FOrderByList(new TRecordsViewOrderByList(this)),
      FMemoryTreeList(new TMemoryTreeListKv(this)) {}

TRecordsViewKv::~TRecordsViewKv() { Teardown(); }

void TRecordsViewKv::DestroyContents() {
  // Going away: the handlers (whose owners may be gone already) hear nothing more.
  FOnViewDataEvent = nullptr;
  FOnViewRecordMovedEvent = nullptr;
  FOnFilterRecord = nullptr;
  FOnCalcLookupBuffer = nullptr;
  FOnGetPrefilteredList = nullptr;
  FOnCompareRecords = nullptr;
  FOnGetSortKey = nullptr;
  SetOnDataEvent(nullptr);
  SetOnAfterDataEvent(nullptr);
  SetOnRecordMoved(nullptr);
  SetDataObject(nullptr);
  FreeNodes();
  FSortScratch.reset();
  // Listeners of this view lose their data object.
  while (!FNotificators.empty()) FNotificators.back()->SetDataObject(nullptr);
  TRecordsListNotificatorKv::DestroyContents();
}

void TRecordsViewKv::SetMemTableData(TMemTableDataKv* Value) { SetDataObject(Value); }

// ---- The identity map ----------------------------------------------------------------------------

// Empties the map and keeps its room: a refresh fills it again.
void TRecordsViewKv::MapClear() {
  std::fill(FMap.begin(), FMap.end(), 0);
  FMapUsed = 0;
  FMapPending.clear();
}

void TRecordsViewKv::MapEnsure() const {
  // The rows in an order of their own keep a map of their own.
  if (FOrder && FDirect) return;
  if (!FMapStale) {
    if (!FMapPending.empty()) const_cast<TRecordsViewKv*>(this)->MapFlush();
    return;
  }
  auto* Self = const_cast<TRecordsViewKv*>(this);
  Self->MapRestart();
  // Each entry has a record of its own: an entry goes to the first free slot from its own, with no
  // look at the entries met on the way; each slot is asked for a few entries ahead (they lie anywhere).
  constexpr size_t Ahead = 16;
  size_t Home[Ahead];
  UInt64 Ring[Ahead];
  size_t N = 0, Mask = FMap.size() - 1;
  auto Place = [&](size_t I) {
    size_t At = Home[I % Ahead];
    while (FMap[At]) At = (At + 1) & Mask;
    FMap[At] = Ring[I % Ahead];
  };
  auto Add = [&](void* Entry, TMemoryRecordKv* Rec) {
    UInt64 Key = Rec->GetHashCode();
    size_t At = RecordsViewKv::SlotOf(Key, Mask);
    __builtin_prefetch(&FMap[At], 1);
    if (N >= Ahead) Place(N);
    Home[N % Ahead] = At;
    Ring[N++ % Ahead] = RecordsViewKv::SlotWord(Entry, Key);
  };
  if (FDirect) {
    ForEachRowRec([&](TMemoryRecordKv* Rec) { Add(Rec, Rec); });
  } else if (FSparse && FOrder) {
    // The rows' nodes alone: the order finds every record.
    FViewList.ForEach([&](TMemRecViewKv* Node) { Add(Node, Node->FRec); });
  } else if (FSparse) {
    // The storage's records; the rows' nodes then take their records' slots.
    if (TRecordsListKv* L = DirectList()) {
      TMemoryRecordKv* const* Recs;
      for (Integer I = 0, K; (K = L->RunFrom(I, Recs)) > 0; I += K)
        for (Integer J = 0; J < K; ++J)
          if (Recs[J]) Add(RecEntry(Recs[J]), Recs[J]);
    }
  } else {
    FSortedList.ForEach([&](TMemRecViewKv* Node) { Add(Node, Node->FRec); });
  }
  for (size_t I = N > Ahead ? N - Ahead : 0; I < N; ++I) Place(I);
  FMapUsed = N;
  if (FSparse && !FOrder) FViewList.ForEach([Self](TMemRecViewKv* Node) { Self->MapPlace(Node); });
}

void TRecordsViewKv::MapRestart() {
  FMapStale = false;
  FMapPending.clear();
  // Room for every record at most half full: 8 to 16 bytes a record.
  size_t Cap = 64;
  const size_t Entries = size_t(FSparse && FOrder ? FViewList.Count() : SortedListItemCount());
  while (Cap < Entries * 2) Cap *= 2;
  if (FMap.size() < Cap || FMap.size() > Cap * 4) {
    FMap.assign(Cap, 0);
    FMapUsed = 0;
  } else {
    MapClear();
  }
}

void TRecordsViewKv::MapGrow(size_t NewCapacity) {
  std::vector<UInt64, TMemTableAllocatorKv<UInt64>> Old(NewCapacity, 0);
  Old.swap(FMap);
  FMapUsed = 0;
  // Every entry has a record of its own, so each goes to the first free slot from its own. Its key
  // is up to two reads away (the node, then its record), each a miss anywhere: an entry is asked
  // for, its record Ahead entries later, its slot Ahead after that, and it is placed Ahead after that.
  constexpr size_t Ahead = 8, Ring = 4 * Ahead;
  void* Entries[Ring];
  UInt64 Keys[Ring];
  size_t Slots[Ring];
  size_t N = 0, Mask = FMap.size() - 1;
  auto Step = [&](size_t I) {
    if (I >= Ahead && I - Ahead < N) __builtin_prefetch(EntryRec(Entries[(I - Ahead) % Ring]));
    if (I >= 2 * Ahead && I - 2 * Ahead < N) {
      size_t K = (I - 2 * Ahead) % Ring;
      Keys[K] = EntryRec(Entries[K])->GetHashCode();
      Slots[K] = RecordsViewKv::SlotOf(Keys[K], Mask);
      __builtin_prefetch(&FMap[Slots[K]], 1);
    }
    if (I >= 3 * Ahead && I - 3 * Ahead < N) {
      size_t K = (I - 3 * Ahead) % Ring, At = Slots[K];
      while (FMap[At]) At = (At + 1) & Mask;
      FMap[At] = RecordsViewKv::SlotWord(Entries[K], Keys[K]);
    }
  };
  for (UInt64 W : Old) {
    if (!W || W == RecordsViewKv::RemovedSlot) continue;
    Entries[N % Ring] = RecordsViewKv::SlotEntry(W);
    __builtin_prefetch(Entries[N % Ring]);
    Step(N++);
  }
  for (size_t I = N; I < N + 3 * Ahead; ++I) Step(I);
  FMapUsed = N;
}

// The slot of Key's record: its entry, or where it would go (Found false); passes over other
// records' slots by their tags without reading their entries.
template <class TMatch>
size_t TRecordsViewKv::MapFind(UInt64 Key, TMatch Match, bool& Found) const {
  size_t Mask = FMap.size() - 1;
  UInt64 Tag = RecordsViewKv::SlotTag(Key);
  for (size_t I = RecordsViewKv::SlotOf(Key, Mask);; I = (I + 1) & Mask) {
    UInt64 W = FMap[I];
    if (!W) {
      Found = false;
      return I;
    }
    if ((W & RecordsViewKv::TagMask) == Tag && W != RecordsViewKv::RemovedSlot &&
        Match(EntryRec(RecordsViewKv::SlotEntry(W)))) {
      Found = true;
      return I;
    }
  }
}

void TRecordsViewKv::MapPut(void* Entry) {
  // A map made again later takes the entry from the sorted list or the storage.
  if (FMapStale) return;
  // A run of appends writes its slots (each a miss anywhere in a large map) a batch at a time,
  // asked for ahead; anything that reads or changes the map first places what waits.
  FMapPending.push_back(Entry);
  if (FMapPending.size() >= RecordsViewKv::MapBatch) MapFlush();
}

void TRecordsViewKv::MapFlush() {
  std::vector<void*> Batch;
  Batch.swap(FMapPending);
  size_t N = Batch.size();
  // Kept at most half full, removed slots counted, so a probe ends soon.
  if ((FMapUsed + N) * 2 > FMap.size()) {
    size_t Live = 0;
    for (UInt64 W : FMap) Live += W && W != RecordsViewKv::RemovedSlot;
    size_t Cap = 64;
    while (Cap < (Live + N) * 3) Cap *= 2;
    MapGrow(Cap);
  }
  constexpr size_t Ahead = 8;
  size_t Mask = FMap.size() - 1;
  for (size_t I = 0; I < N; ++I) {
    if (I + Ahead < N) __builtin_prefetch(&FMap[RecordsViewKv::SlotOf(EntryRec(Batch[I + Ahead])->GetHashCode(), Mask)], 1);
    MapPlace(Batch[I]);
  }
  Batch.clear();
  if (FMapPending.empty()) Batch.swap(FMapPending);  // its room serves the next batch
}

void TRecordsViewKv::MapPlace(void* Entry) {
  TMemoryRecordKv* Rec = EntryRec(Entry);
  UInt64 Key = Rec->GetHashCode();
  bool Found;
  size_t I = MapFind(Key, [Rec](TMemoryRecordKv* S) { return S == Rec; }, Found);
  if (!Found) ++FMapUsed;
  FMap[I] = RecordsViewKv::SlotWord(Entry, Key);
}

void* TRecordsViewKv::MapEntry(const TMemoryRecordKv* ARec) const {
  MapEnsure();
  if (FMap.empty() || !ARec) return nullptr;
  bool Found;
  size_t I = MapFind(ARec->GetHashCode(), [ARec](TMemoryRecordKv* S) { return S == ARec; }, Found);
  return Found ? RecordsViewKv::SlotEntry(FMap[I]) : nullptr;
}

TMemRecViewKv* TRecordsViewKv::MapGet(const TMemoryRecordKv* ARec) const {
  if (FDirect) return nullptr;
  if (FRecentNode && ARec && FRecentNode->FRec == ARec) return FRecentNode;
  return EntryNode(MapEntry(ARec));
}

void TRecordsViewKv::MapRemove(TMemoryRecordKv* ARec) {
  // The entry has left the sorted list or the storage, from which a map made again later is made.
  if (FMapStale) return;
  MapEnsure();
  if (FMap.empty()) return;
  bool Found;
  size_t I = MapFind(ARec->GetHashCode(), [ARec](TMemoryRecordKv* S) { return S == ARec; }, Found);
  if (Found) FMap[I] = RecordsViewKv::RemovedSlot;
}

TMemRecViewKv* TRecordsViewKv::NodeOfRec(TMemoryRecordKv* ARec) const {
  if (FDirect || FSparse) MakeNodes();
  return MapGet(ARec);
}

void TRecordsViewKv::NodesOfRecs(const std::vector<TMemoryRecordKv*>& Recs,
                                 std::vector<TMemRecViewKv*>& Nodes) const {
  if (FDirect || FSparse) MakeNodes();
  MapEnsure();
  if (FMap.empty()) return;
  // Three steps ahead of the lookup: a record's header (its hash code), its slot, its node.
  constexpr size_t RecAhead = 12, SlotAhead = 8, NodeAhead = 4;
  size_t Mask = FMap.size() - 1, N = Recs.size();
  for (size_t I = 0; I < N; ++I) {
    if (I + RecAhead < N) __builtin_prefetch(Recs[I + RecAhead]);
    if (I + SlotAhead < N) __builtin_prefetch(&FMap[RecordsViewKv::SlotOf(Recs[I + SlotAhead]->GetHashCode(), Mask)]);
    if (I + NodeAhead < N) PrefetchRecId(Recs[I + NodeAhead]->GetHashCode());
    if (TMemRecViewKv* Node = MapGet(Recs[I])) Nodes.push_back(Node);
  }
}

TMemoryRecordKv* TRecordsViewKv::RecOfRecId(UInt64 RecId, TMemRecViewKv*& Node) const {
  Node = nullptr;
  if (FOrder) {
    // Every record of the view is in the order; a row's node, in a view that keeps them, in the map.
    TMemoryRecordKv* Rec = RecId ? FOrder->FindById(RecId) : nullptr;
    if (Rec && !FDirect) Node = MapGet(Rec);
    return Rec;
  }
  MapEnsure();
  if (FMap.empty() || RecId == 0) return nullptr;
  bool Found;
  size_t I = MapFind(RecId, [RecId](TMemoryRecordKv* S) { return S->GetHashCode() == RecId; }, Found);
  if (!Found) return nullptr;
  void* Entry = RecordsViewKv::SlotEntry(FMap[I]);
  if (!FDirect) Node = EntryNode(Entry);
  return EntryRec(Entry);
}

TMemRecViewKv* TRecordsViewKv::NodeOfRecId(UInt64 RecId) const {
  if (FDirect || FSparse) MakeNodes();
  TMemRecViewKv* Node;
  RecOfRecId(RecId, Node);
  return Node;
}

void TRecordsViewKv::PrefetchRecId(UInt64 RecId) const {
  if (FMapStale || !FMapPending.empty() || FMap.empty()) return;
  // The slot, and the entry of the first slot with RecId's tag (the lookup itself decides).
  size_t Mask = FMap.size() - 1, I = RecordsViewKv::SlotOf(RecId, Mask);
  UInt64 Tag = RecordsViewKv::SlotTag(RecId);
  for (int K = 0; K < 4; ++K, I = (I + 1) & Mask) {
    UInt64 W = FMap[I];
    if (!W) return;
    if ((W & RecordsViewKv::TagMask) == Tag && W != RecordsViewKv::RemovedSlot) {
      __builtin_prefetch(RecordsViewKv::SlotEntry(W));
      return;
    }
  }
}

String TRecordsViewKv::IdentityMapFault() const {
  using namespace RecordsViewKv;
  if (FMapStale || (FDirect && FOrder)) return String();
  // The entries the rules ask for, each with its record (one of the storage's, safe to read).
  std::unordered_map<const void*, const TMemoryRecordKv*> Want;
  if (FDirect) {
    ForEachRowRec([&](TMemoryRecordKv* Rec) { Want.emplace(Rec, Rec); });
  } else if (FSparse) {
    std::unordered_set<const TMemoryRecordKv*> Rows;
    FViewList.ForEach([&](TMemRecViewKv* Node) {
      Want.emplace(Node, Node->FRec);
      Rows.insert(Node->FRec);
    });
    if (TRecordsListKv* L = FOrder ? nullptr : DirectList())
      for (Integer I = 0; I < L->GetCount(); ++I)
        if (TMemoryRecordKv* Rec = L->GetRec(I); Rec && !Rows.count(Rec)) Want.emplace(RecEntry(Rec), Rec);
  } else {
    FSortedList.ForEach([&](TMemRecViewKv* Node) { Want.emplace(Node, Node->FRec); });
  }
  std::unordered_set<const TMemoryRecordKv*> Waiting, Placed;
  for (const void* Entry : FMapPending) {
    auto It = Want.find(Entry);
    if (It == Want.end()) return L"an entry of no record of the view waits to be placed";
    Waiting.insert(It->second);
  }
  size_t Used = 0, Mask = FMap.size() - 1;
  for (size_t I = 0; I < FMap.size(); ++I) {
    const UInt64 W = FMap[I];
    if (!W) continue;
    ++Used;
    if (W == RemovedSlot) continue;
    const String Slot = L"slot " + IntToStr(Integer(I)) + L": ";
    void* Entry = SlotEntry(W);
    auto It = Want.find(Entry);
    if (It == Want.end()) {
      // A record's entry that the node of its new row, waiting, takes the place of.
      if (IsRecEntry(Entry) && Waiting.count(EntryRec(Entry))) continue;
      return Slot + L"an entry of no record of the view";
    }
    const UInt64 Key = It->second->GetHashCode();
    if ((W & TagMask) != SlotTag(Key)) return Slot + L"the tag of another key";
    for (size_t At = SlotOf(Key, Mask); At != I; At = (At + 1) & Mask)
      if (!FMap[At]) return Slot + L"out of a lookup's reach";
    if (!Placed.insert(It->second).second) return Slot + L"a second entry of its record";
  }
  if (Used != FMapUsed) return L"slots taken " + IntToStr(Integer(Used)) + L", counted " + IntToStr(Integer(FMapUsed));
  if (Used * 2 > FMap.size()) return L"more than half the slots taken";
  for (const auto& [Entry, Rec] : Want)
    if (!Placed.count(Rec) && !Waiting.count(Rec)) return L"a record of the view without an entry";
  return String();
}

// ---- Reading -------------------------------------------------------------------------------------

TMemoryRecordKv* TRecordsViewKv::Rec(Integer Index) const {
  if (FDirect) return Index >= 0 && Index < DirectCount() ? DirectRec(Index) : nullptr;
  TMemRecViewKv* N = RecordView(Index);
  if (N) FRecentNode = N;
  return N ? N->FRec : nullptr;
}

TMemRecViewKv* TRecordsViewKv::RecordView(Integer Index) const {
  if (FDirect) MakeNodes();
  return FViewList.Get(Index);
}

TMemoryRecordKv* TRecordsViewKv::ReadRowRec(Integer Index, TMemRecViewKv*& Node) const {
  if (!FDirect) {
    Node = ReadRow(Index);
    return Node ? Node->FRec : nullptr;
  }
  Node = nullptr;
  TMemoryRecordKv* const* Recs;
  Integer Run = DirectRun(Index, Recs);
  if (Run == 0) return nullptr;
  // Rows read in turn: the record of a row some rows on (in its chunk) is asked for meanwhile.
  // Near a chunk's end that row lies in the next chunk.
  constexpr Integer Ahead = 16;
  if (Index == FReadRowNext) {
    const TMemoryRecordKv* Far = nullptr;
    if (Run > Ahead) {
      Far = Recs[Ahead];
    } else if (!FOrder && Index + Run < DirectCount()) {  // (the last rows, as a table appended to reads them: none)
      TMemoryRecordKv* const* Next;
      if (Ahead - Run < DirectList()->RunAfter(Index, Next)) Far = Next[Ahead - Run];
    }
    if (Far) {
      const char* P = reinterpret_cast<const char*>(Far);
      __builtin_prefetch(P);
      __builtin_prefetch(P + 64);
      __builtin_prefetch(P + 128);
    }
  }
  FReadRowNext = Index + 1;
  return Recs[0];
}

TMemRecViewKv* TRecordsViewKv::ReadRow(Integer Index) const {
  if (FDirect) MakeNodes();
  TMemRecViewKv* Node = FViewList.Get(Index);
  if (Index == FReadRowNext && Node) {
    // The node some rows on, and the record of a row half way there (its node asked for earlier),
    // from the row's own chunk when it holds them: no lookups of their own.
    constexpr size_t Ahead = 32;
    // Rows read as marks of the sorted list lie in its chunk when every node there is a row.
    int Which = FViewList.RowsOf() ? 1 : 0;
    const TMTNodeChunkKv* C = Node->PlaceChunk(Which);
    size_t At = size_t(Node->PlaceAt(Which));
    TMemRecViewKv *Far, *Half;
    if (C && At + Ahead < C->Items.size() && C->Items[At] == Node && (Which == 0 || C->AllMarked())) {
      Far = C->Items[At + Ahead];
      Half = C->Items[At + Ahead / 2];
    } else if (Which == 1) {
      // Rows apart in the sorted list's chunks: the nodes ahead step on with the rows read, a
      // lookup of their own (a descent of the marks' sums each) only when the reads begin.
      UInt64 Versions[2] = {FViewList.Version(), FSortedList.Version()};
      if (FAheadFrom == Index && Versions[0] == FAheadVersions[0] && Versions[1] == FAheadVersions[1]) {
        if (FAheadFar) FAheadFar = FViewList.After(FAheadFar);
        if (FAheadHalf) FAheadHalf = FViewList.After(FAheadHalf);
      } else {
        FAheadFar = FViewList.Get(Index + Integer(Ahead));
        FAheadHalf = FViewList.Get(Index + Integer(Ahead / 2));
        FViewList.Get(Index);  // its chunk, where the next row is looked for first
        FAheadVersions[0] = Versions[0];
        FAheadVersions[1] = Versions[1];
      }
      FAheadFrom = Index + 1;
      Far = FAheadFar;
      Half = FAheadHalf;
    } else {
      Far = FViewList.Get(Index + Integer(Ahead));
      Half = FViewList.Get(Index + Integer(Ahead / 2));
    }
    if (Far) __builtin_prefetch(Far);
    if (Half) {
      const char* R = reinterpret_cast<const char*>(Half->FRec);
      // A record's texts follow its numbers: three lines hold a record of a few fields.
      __builtin_prefetch(R);
      __builtin_prefetch(R + 64);
      __builtin_prefetch(R + 128);
    }
  }
  FReadRowNext = Index + 1;
  return Node;
}

TMemRecViewKv* TRecordsViewKv::SortedListItem(Integer Index) const {
  if (FDirect || FSparse) MakeNodes();
  return FSortedList.Get(Index);
}

TMemoryRecordKv* TRecordsViewKv::SortedListRec(Integer Index) const {
  if (FDirect || FSparse) return Index >= 0 && Index < DirectCount() ? DirectRec(Index) : nullptr;
  TMemRecViewKv* N = FSortedList.Get(Index);
  return N ? N->FRec : nullptr;
}

// A record has at most one row: its node's place answers what a scan of the rows would; without
// nodes, its place in the storage.
Integer TRecordsViewKv::IndexOfRec(TMemoryRecordKv* ARec) {
  TMemRecViewKv* N;
  return IndexOfRec(ARec, N);
}

Integer TRecordsViewKv::IndexOfRec(TMemoryRecordKv* ARec, TMemRecViewKv*& Node) {
  if (FDirect) {
    Node = nullptr;
    if (FOrder) return FOrder->IndexOf(ARec);
    TRecordsListKv* L = DirectList();
    return L ? L->IndexOf(ARec) : -1;
  }
  Node = MapGet(ARec);
  return Node ? FViewList.IndexOf(Node) : -1;
}

Integer TRecordsViewKv::IndexOfSortedListRec(TMemoryRecordKv* ARec) {
  if (FDirect) return IndexOfRec(ARec);
  if (FSparse && FOrder) return FOrder->IndexOf(ARec);
  if (FSparse) return DirectList() ? DirectList()->IndexOf(ARec) : -1;
  TMemRecViewKv* N = MapGet(ARec);
  return N ? FSortedList.IndexOf(N) : -1;
}

// Positions are found from the nodes' places when asked: nothing waits to be renumbered.
void TRecordsViewKv::UpdateSortedListIndexes() {}

namespace RecordsViewKv {
TMemoryRecordKv* RowRec(const TRecordsViewKv* V, Integer Index) {
  TMemoryRecordKv* R = V->Rec(Index);
  if (!R) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return R;
}
}  // namespace RecordsViewKv

Variant TRecordsViewKv::Value(Integer RecNo, Integer ValNo) const {
  return RecordsViewKv::RowRec(this, RecNo)->GetDataValue(ValNo, dvvValueKv);
}

// ---- Changing ------------------------------------------------------------------------------------

namespace RecordsViewKv {
TRecordsListKv* ListOf(TRecordsViewKv* V) {
  TMemTableDataKv* D = V->GetMemTableData();
  if (!D) throw Exception(L"The records view has no storage");
  return D->GetRecordsList();
}
}  // namespace RecordsViewKv

TMemoryRecordKv* TRecordsViewKv::NewRecord() { return RecordsViewKv::ListOf(this)->NewRecord(); }
Integer TRecordsViewKv::AddRecord(TMemoryRecordKv* ARec) { return RecordsViewKv::ListOf(this)->AddRecord(ARec); }

void TRecordsViewKv::InsertRecord(Integer Index, TMemoryRecordKv* ARec) {
  TRecordsListKv* L = RecordsViewKv::ListOf(this);
  if (FViewAsTreeList) {
    // Behind the record of the row before, so it lands among that row's family.
    TMemoryRecordKv* Before = Index > 0 ? Rec(std::min(Index, Count()) - 1) : nullptr;
    L->InsertRecord(Before ? Before->GetIndex() + 1 : 0, ARec);
    return;
  }
  TMemoryRecordKv* At = Count() > 0 ? Rec(std::min(Index, Count() - 1)) : nullptr;
  L->InsertRecord(At ? At->GetIndex() : 0, ARec);
}

void TRecordsViewKv::DeleteRecord(Integer Index) {
  RecordsViewKv::ListOf(this)->DeleteRecord(RecordsViewKv::RowRec(this, Index)->GetIndex());
}

void TRecordsViewKv::SetValue(Integer RecNo, Integer ValNo, const Variant& AValue) {
  RecordsViewKv::ListOf(this)->SetValue(RecordsViewKv::RowRec(this, RecNo)->GetIndex(), ValNo, AValue);
}

void TRecordsViewKv::RevertRecord(Integer Index) {
  RecordsViewKv::ListOf(this)->RevertRecord(RecordsViewKv::RowRec(this, Index)->GetIndex());
}

void TRecordsViewKv::RefreshRecord(Integer Index, TMemoryRecordKv* FromRec) {
  RecordsViewKv::ListOf(this)->RefreshRecord(RecordsViewKv::RowRec(this, Index)->GetIndex(), FromRec);
}

void TRecordsViewKv::MergeChangeLog() { RecordsViewKv::ListOf(this)->MergeChangeLog(); }
void TRecordsViewKv::CancelUpdates() { RecordsViewKv::ListOf(this)->CancelUpdates(); }

TRecDataValues TRecordsViewKv::OldRecVals(Integer Index) const { return RecordsViewKv::RowRec(this, Index)->GetOldData(); }

void TRecordsViewKv::LockCachedUpdates() {
  ++FCachedUpdatesLockCount;
  if (GetMemTableData()) GetMemTableData()->GetRecordsList()->SetCachedUpdates(false);
}

void TRecordsViewKv::UnlockCachedUpdates() {
  if (FCachedUpdatesLockCount > 0) --FCachedUpdatesLockCount;
  if (FCachedUpdatesLockCount == 0 && GetMemTableData())
    GetMemTableData()->GetRecordsList()->SetCachedUpdates(FCachedUpdates);
}

// ---- Settings ------------------------------------------------------------------------------------

void TRecordsViewKv::SetSortOrder(const String& Value) {
  if (Value == FSortOrder) return;
  FOrderByList->ParseOrderByStr(Value);  // a parse error leaves everything as it was
  for (Integer I = 0; I < FOrderByList->GetCount(); ++I) FOrderByList->GetItem(I)->CaseIns = FSortOrderCaseInsensitive;
  FSortOrder = Value;
  ApplySortOrder();
}

void TRecordsViewKv::SetSortOrderCaseInsensitive(bool Value) {
  if (Value == FSortOrderCaseInsensitive) return;
  FSortOrderCaseInsensitive = Value;
  for (Integer I = 0; I < FOrderByList->GetCount(); ++I) FOrderByList->GetItem(I)->CaseIns = Value;
  ApplySortOrder();
}

void TRecordsViewKv::SetStatusFilter(TUpdateStatusSetKv Value) {
  if (Value == FStatusFilter) return;
  FStatusFilter = Value;
  RefreshFilteredRecsList(true);
}

// ---- Filtering and sorting -----------------------------------------------------------------------

bool TRecordsViewKv::IsRecordInFilter(TMemoryRecordKv* ARec, Integer, TMemRecViewKv* Node) {
  if (!FStatusesPass && !StatusShown(ARec)) return false;
  return FOnFilterRecord && !FFilterUnneeded ? FOnFilterRecord(ARec, Node) : true;
}

Integer TRecordsViewKv::CompareViewRecords(TMemoryRecordKv* Rec1, TMemoryRecordKv* Rec2) {
  if (!FSortOrder.empty()) {
    if (FOnCompareRecords) return FOnCompareRecords(Rec1, Rec2, FOrderByList.get());
    // Without the table's comparison: the order-by fields, then the storage order. Texts go by the
    // user locale's collation, as the keys do.
    for (Integer I = 0; I < FOrderByList->GetCount(); ++I) {
      TOrderByItemKv* It = FOrderByList->GetItem(I);
      TMTValueRefKv A = Rec1->GetValueRef(It->MTFieldIndex), B = Rec2->GetValueRef(It->MTFieldIndex);
      Integer C;
      const TTextCollationKv* Coll = RecordsViewKv::UserCollation();
      TMTWideScratchKv WA, WB;
      if (A.Kind == mvkTextKv && B.Kind == mvkTextKv && Coll) {
        const Char *TA = A.Wide(WA).data(), *TB = B.Wide(WB).data();
        if (It->CaseIns) {
          thread_local std::string KA, KB;
          TextSortKeyNoCaseKv(*Coll, TA, size_t(A.Length), KA);
          TextSortKeyNoCaseKv(*Coll, TB, size_t(B.Length), KB);
          Integer R = KA.compare(KB);
          C = R < 0 ? -1 : (R > 0 ? 1 : 0);
        } else {
          C = TextCompareKv(*Coll, TA, A.Length, TB, B.Length);
        }
      } else if (It->CaseIns && A.Kind == mvkTextKv && B.Kind == mvkTextKv) {
        C = TextCompareNoCaseKv(A.Wide(WA).data(), size_t(A.Length), B.Wide(WB).data(), size_t(B.Length));
      } else {
        TVariantRelationship R = CompareValueRefsKv(A, B);
        C = R == vrLessThan ? -1 : (R == vrGreaterThan ? 1 : 0);
      }
      if (C != 0) return It->Desc ? -C : C;
    }
  }
  return Rec1->GetIndex() - Rec2->GetIndex();
}

Integer TRecordsViewKv::FindInsertPos(TMemoryRecordKv* R, Integer Hint) {
  if (FDirect && FOrder) return FindOrderPos(R, Hint);
  return FindPos(Count(), [this](Integer I) { return FViewList.Get(I)->FRec; }, R, Hint);
}

Integer TRecordsViewKv::FindOrderPos(TMemoryRecordKv* R, Integer Hint) {
  return FindPos(FOrder->Count(), [this](Integer I) { return FOrder->Get(I); }, R, Hint);
}

template <class FGet>
Integer TRecordsViewKv::FindPos(Integer N, FGet Get, TMemoryRecordKv* R, Integer Hint) {
  auto Cmp = [&](Integer I) { return CompareViewRecords(Get(I), R); };
  if (N == 0 || Cmp(0) > 0) return 0;
  if (Cmp(N - 1) < 0) return N;
  if (Hint >= 0 && Hint <= N) {
    bool BeforeOk = Hint == 0 || Cmp(Hint - 1) <= 0;
    bool AtOk = Hint == N || Cmp(Hint) >= 0;
    if (BeforeOk && AtOk) return Hint;
  }
  Integer Lo = 0, Hi = N - 1, Mid = Hi / 2;
  for (;;) {
    Integer C = Cmp(Mid);
    if (C == 0) return Mid;
    if (C > 0) Hi = Mid;
    else Lo = Mid;
    Integer Next = (Lo + Hi) / 2;
    if (Next == Mid) return Mid + 1;
    Mid = Next;
  }
}

void TRecordsViewKv::InsertIntoView(Integer Pos, TMemRecViewKv* Node) { FViewList.Insert(std::min(Pos, Count()), Node); }

void TRecordsViewKv::RemoveFromView(Integer Pos) { FViewList.Delete(Pos); }

void TRecordsViewKv::CalcLookupBuffer(TMemRecViewKv* Node) {
  if (FOnCalcLookupBuffer) FOnCalcLookupBuffer(Node->FRec, Node);
}

void TRecordsViewKv::InstantDisableFilter() {
  // Rows without nodes read the storage: they stop following it at the count they had. A sorted
  // list read there would follow it too: the view takes a node for every record instead.
  if (FOrder) MakeNodes();
  if (FDisableFilterCount++ == 0 && FDirect) FDirectFrozen = DirectCount();
  if (FSparse) MakeNodes();
}

void TRecordsViewKv::InstantEnableFilter() {
  if (--FDisableFilterCount <= 0) FDirectFrozen = -1;
}

void TRecordsViewKv::UpdateAllLookupBuffer() {
  if (FDirect || FSparse) {
    // Rows without nodes keep nothing for a handler that only lets go of it.
    if (!CalcLookupWanted() || (FDirect && FCalcLookupKeptOnly)) return;
    MakeNodes();
  }
  FViewList.ForEach([this](TMemRecViewKv* N) {
    if (TMTNodeExtraKv* E = N->Extra()) E->LookupBuffer.reset();
    CalcLookupBuffer(N);
  });
}

void TRecordsViewKv::ApplySortOrder() {
  if (FViewAsTreeList) SortTreeNodes();
  else SortViewLists();
}

void TRecordsViewKv::SortViewLists() {
  // The order's fields are found anew when there are records to sort: the structure may have
  // changed since the order was set (a stream loaded), and a field found at its former place
  // would sort by another field, or by none.
  if (!FSortOrder.empty() && SortedListItemCount() > 0) {
    FOrderByList->ParseOrderByStr(FSortOrder);
    for (Integer I = 0; I < FOrderByList->GetCount(); ++I) FOrderByList->GetItem(I)->CaseIns = FSortOrderCaseInsensitive;
  }
  SortData(FOrderByList.get(), FOnCompareRecords);
}

// One record's key in a sort: its first 16 bytes in two numbers (most comparisons end there),
// the rest in the scratch's block.
struct TRecordsViewKv::TSortScratch {
  struct TKeyed {
    UInt64 Head[2];   // while records are grouped, Head[0] is the record's group
    Cardinal Tail;    // where the bytes after the first 16 start in Tails
    Cardinal Length;  // of the whole key
    Integer Index;    // storage index: ties go by it
    void* Entry;      // what is sorted: a node, or the record itself
  };
  std::vector<TKeyed> Keyed;
  std::string Tails;
  std::string Key, TextKey;
  std::vector<TMemRecViewKv*> Rows, ViewRows;
  Integer InView = 0;  // nodes of the list sorted last that are rows of the view
  RecordsViewKv::TTextKeyCache Texts;
  // Records of equal whole keys share a group: with few groups (a sort by a city) the groups'
  // keys are sorted and the records dealt out to them, instead of a sort of every record.
  std::vector<std::string> GroupKeys;
  std::vector<Cardinal> GroupSlots;  // open addressing by the key's hash: group + 1, 0 when empty
  std::vector<Integer> GroupStarts;
  std::vector<TMemoryRecordKv*> Recs;
  std::vector<Integer> Positions;
  std::vector<std::pair<Cardinal, void*>> ByIndex;  // group and entry by storage index
  std::vector<TMemoryRecordKv*> SortedRecs;
};

bool TRecordsViewKv::MakeSortKey(TMemoryRecordKv* ARec, std::string& Key) {
  if (!FSortScratch) FSortScratch = std::make_unique<TSortScratch>();
  bool Result = MakeSortKey(ARec, *FSortScratch);
  Key = FSortScratch->Key;
  return Result;
}

bool TRecordsViewKv::MakeSortKey(TMemoryRecordKv* ARec, TSortScratch& S) {
  std::string& Key = S.Key;
  Key.clear();
  if (FOnGetSortKey) return FOnGetSortKey(ARec, FOrderByList.get(), Key);
  if (FSortOrder.empty()) return true;
  // The table's own comparison may order otherwise than any key the view could make.
  if (FOnCompareRecords) return false;
  for (Integer I = 0; I < FOrderByList->GetCount(); ++I) {
    TOrderByItemKv* It = FOrderByList->GetItem(I);
    if (!RecordsViewKv::AppendValueKey(ARec->GetValueRef(It->MTFieldIndex), It->CaseIns, It->Desc, Key, S.TextKey,
                                       &S.Texts))
      return false;
  }
  return true;
}

namespace RecordsViewKv {
UInt64 KeyHead(const std::string& Key, size_t From) {
  // Big-endian, padded with zeros: a shorter key orders first, as byte order has it.
  UInt64 V = 0;
  for (size_t I = From; I < From + 8; ++I) V = (V << 8) | (I < Key.size() ? Byte(Key[I]) : 0);
  return V;
}

constexpr size_t MaxSortGroups = 4096;
}  // namespace RecordsViewKv

bool TRecordsViewKv::SortByKeys(TMTNodeListKv& List) {
  if (!FSortScratch) FSortScratch = std::make_unique<TSortScratch>();
  TSortScratch& S = *FSortScratch;
  S.InView = 0;
  // A map left to be made again (after a refresh) is made before the nodes are sorted, while the
  // list's order is the order their memory lies in: made of the sorted nodes it costs several times more.
  if (&List == &FSortedList) MapEnsure();
  auto Each = [&](auto Add) {
    List.ForEach([&](TMemRecViewKv* N) {
      S.InView += FViewList.Contains(N);
      Add(N, N->FRec);
    });
  };
  if (!SortEntriesByKeys(size_t(List.Count()), Each, S.Rows)) return false;
  List.Assign(S.Rows);
  return true;
}

template <class TEntry, class FEach>
bool TRecordsViewKv::SortEntriesByKeys(size_t Total, FEach ForEach, std::vector<TEntry*>& Out) {
  using TKeyed = TSortScratch::TKeyed;
  TSortScratch& S = *FSortScratch;
  S.Keyed.clear();
  S.Tails.clear();
  S.Keyed.reserve(Total);
  S.Texts.Reset();
  S.GroupKeys.clear();
  S.GroupSlots.assign(2 * RecordsViewKv::MaxSortGroups, 0);
  bool Grouping = true;
  size_t Appended = 0;
  auto Append = [&S, &Appended, Total](TKeyed& K, const std::string& Key) {
    if (Key.size() > 0xFFFFFFF0u || S.Tails.size() > 0xFFFFFFF0u - Key.size()) return false;
    // Room for every record's tail, judged from the first ones: a block grown by doubling copies
    // itself each time and touches that much fresh memory again, the dearest part of a first sort.
    constexpr size_t Judged = 1024;
    if (++Appended == Judged && Total > 2 * Judged)
      S.Tails.reserve(std::min<size_t>(0xFFFFFFF0u, S.Tails.size() * Total / Judged / 8 * 9 + 4096));
    K.Head[0] = RecordsViewKv::KeyHead(Key, 0);
    K.Head[1] = RecordsViewKv::KeyHead(Key, 8);
    K.Tail = Cardinal(S.Tails.size());
    K.Length = Cardinal(Key.size());
    if (Key.size() > 16) S.Tails.append(Key, 16, std::string::npos);
    return true;
  };
  // Too many groups: the records grouped so far take their keys, and every record is sorted.
  auto StopGrouping = [&] {
    Grouping = false;
    for (TKeyed& K : S.Keyed)
      if (!Append(K, S.GroupKeys[size_t(K.Head[0])])) return false;
    return true;
  };
  // While the list holds the storage's records in storage order, a node's place is its record's
  // index; after the first that is not, the record is asked.
  TMemTableDataKv* Data = GetMemTableData();
  TRecordsListKv* Stored = Data ? Data->GetRecordsList() : nullptr;
  bool InStorageOrder = Stored && size_t(Stored->GetCount()) == Total;
  S.Recs.clear();  // the records whose storage index is asked after the loop, in their order
  Integer At = 0;
  bool Ok = true;
  ForEach([&](TEntry* E, TMemoryRecordKv* R) {
    if (!Ok) return;
    if (!MakeSortKey(R, S)) {
      Ok = false;
      return;
    }
    InStorageOrder = InStorageOrder && Stored->GetRec(At) == R;
    TKeyed K{{0, 0}, 0, 0, InStorageOrder ? At : (Stored ? -1 : R->GetIndex()), E};
    if (K.Index < 0 && Stored) S.Recs.push_back(R);
    ++At;
    if (Grouping) {
      size_t Mask = S.GroupSlots.size() - 1;
      size_t Slot = RecordsViewKv::HashBytes(S.Key.data(), S.Key.size(), 3) & Mask;
      for (; S.GroupSlots[Slot] && S.GroupKeys[S.GroupSlots[Slot] - 1] != S.Key; Slot = (Slot + 1) & Mask) {
      }
      if (!S.GroupSlots[Slot]) {
        // Groups are worth it while records mostly repeat a key met before.
        if (S.GroupKeys.size() >= RecordsViewKv::MaxSortGroups ||
            (S.GroupKeys.size() >= 256 && S.GroupKeys.size() * 8 > S.Keyed.size())) {
          if (!StopGrouping()) {
            Ok = false;
            return;
          }
        } else {
          S.GroupKeys.push_back(S.Key);
          S.GroupSlots[Slot] = Cardinal(S.GroupKeys.size());
        }
      }
      if (Grouping) K.Head[0] = S.GroupSlots[Slot] - 1;
    }
    if (!Grouping && !Append(K, S.Key)) {
      Ok = false;
      return;
    }
    S.Keyed.push_back(K);
  });
  if (!Ok) return false;
  if (!InStorageOrder && Stored) {
    // The storage indexes of the records met after the list left storage order, all at once.
    Stored->PositionsOf(S.Recs, S.Positions);
    size_t P = 0;
    for (TKeyed& K : S.Keyed)
      if (K.Index < 0) K.Index = S.Positions[P++];
  }
  Out.clear();
  Out.reserve(S.Keyed.size());
  if (Grouping) {
    // The groups in their keys' byte order, then each record to its group's next place: records
    // met in storage order stay in it.
    std::vector<Cardinal> Order(S.GroupKeys.size());
    for (size_t G = 0; G < Order.size(); ++G) Order[G] = Cardinal(G);
    std::sort(Order.begin(), Order.end(), [&S](Cardinal A, Cardinal B) { return S.GroupKeys[A] < S.GroupKeys[B]; });
    std::vector<Integer>& Starts = S.GroupStarts;
    Starts.assign(Order.size() + 1, 0);
    for (const TKeyed& K : S.Keyed) ++Starts[size_t(K.Head[0]) + 1];
    std::vector<Integer> Place(Order.size());
    Integer Sum = 0;
    for (Cardinal G : Order) {
      Place[G] = Sum;
      Sum += Starts[size_t(G) + 1];
    }
    Out.resize(S.Keyed.size());
    bool Dealt = true;
    if (InStorageOrder) {
      for (const TKeyed& K : S.Keyed) Out[size_t(Place[size_t(K.Head[0])]++)] = static_cast<TEntry*>(K.Entry);
    } else {
      // The records are first laid out by their storage indexes (each names one record of the
      // storage), then dealt out in that order.
      Integer Count = Stored ? Stored->GetCount() : 0;
      S.ByIndex.assign(size_t(Count), {0, nullptr});
      for (const TKeyed& K : S.Keyed) {
        if (K.Index < 0 || K.Index >= Count || S.ByIndex[size_t(K.Index)].second) {
          Dealt = false;
          break;
        }
        S.ByIndex[size_t(K.Index)] = {Cardinal(K.Head[0]), K.Entry};
      }
      if (Dealt)
        for (const auto& [G, E] : S.ByIndex)
          if (E) Out[size_t(Place[G]++)] = static_cast<TEntry*>(E);
      S.ByIndex.clear();
    }
    if (Dealt) return true;
    // A record the storage does not know where to put: the whole keys are compared after all.
    if (!StopGrouping()) return false;
    Out.clear();
  }
  const Byte* T = reinterpret_cast<const Byte*>(S.Tails.data());
  // Byte order of the whole keys; ties go by storage index, as the comparison's do.
  std::sort(S.Keyed.begin(), S.Keyed.end(), [T](const TKeyed& X, const TKeyed& Y) {
    if (X.Head[0] != Y.Head[0]) return X.Head[0] < Y.Head[0];
    if (X.Head[1] != Y.Head[1]) return X.Head[1] < Y.Head[1];
    if (X.Length > 16 && Y.Length > 16) {
      const Byte *A = T + X.Tail, *B = T + Y.Tail;
      for (Cardinal I = 0, N = std::min(X.Length, Y.Length) - 16; I < N; ++I)
        if (A[I] != B[I]) return A[I] < B[I];
    }
    if (X.Length != Y.Length) return X.Length < Y.Length;
    return X.Index < Y.Index;
  });
  for (const TKeyed& K : S.Keyed) Out.push_back(static_cast<TEntry*>(K.Entry));
  return true;
}

void TRecordsViewKv::SortByComparison(TMTNodeListKv& List) {
  if (&List == &FSortedList) MapEnsure();  // before the sort, as SortByKeys makes it
  // Ties go by storage index, so the order is total and equals any correct sort's.
  auto Less = [this](TMemRecViewKv* A, TMemRecViewKv* B) {
    Integer C = CompareViewRecords(A->FRec, B->FRec);
    if (C == 0) C = A->FRec->GetIndex() - B->FRec->GetIndex();
    return C < 0;
  };
  std::vector<TMemRecViewKv*> Rows = List.ToVector();
  std::sort(Rows.begin(), Rows.end(), Less);
  List.Assign(Rows);
}

void TRecordsViewKv::SortRecords() {
  TRecordsListKv* L = DirectList();
  FOrder.reset();
  MapInvalidate();
  if (!FSortScratch) FSortScratch = std::make_unique<TSortScratch>();
  // The keys of a sort of every record would stay as large as the rows themselves.
  TMTScopeExitKv Done([this] { FSortScratch.reset(); });
  std::vector<TMemoryRecordKv*>& Recs = FSortScratch->SortedRecs;
  auto Each = [L](auto Add) {
    TMemoryRecordKv* const* Run;
    for (Integer I = 0, K; (K = L->RunFrom(I, Run)) > 0; I += K)
      for (Integer J = 0; J < K; ++J) Add(Run[J], Run[J]);
  };
  if (!SortEntriesByKeys(size_t(L->GetCount()), Each, Recs)) {
    Recs.clear();
    Each([&Recs](TMemoryRecordKv* R, TMemoryRecordKv*) { Recs.push_back(R); });
    // Ties go by storage index, so the order is total and equals any correct sort's.
    std::sort(Recs.begin(), Recs.end(), [this](TMemoryRecordKv* A, TMemoryRecordKv* B) {
      Integer C = CompareViewRecords(A, B);
      return (C != 0 ? C : A->GetIndex() - B->GetIndex()) < 0;
    });
  }
  auto Order = std::make_unique<TMTRecordOrderKv>();
  Order->Assign(Recs.data(), Recs.size());
  FOrder = std::move(Order);
}

void TRecordsViewKv::SortData(TObject*, const TCompareRecords&) {
  // Without an order of its own the rows of a view without nodes are the records in the storage's
  // order already. (A view that has nodes keeps them: an order or filter set again finds them.)
  if (FSortOrder.empty() && (FDirect || FSparse)) {
    const bool Rows = FSparse && FOrder;
    FOrder.reset();
    // Rows that were in an order of the view's own go back to the storage's.
    if (Rows) ReorderSparseRows();
    ViewDataEvent(nullptr, -1, rlnListChangedKv);
    return;
  }
  // Every record a row, in the order: still no nodes.
  if (FDirect && OrderWanted(FilterWanted(), CalcLookupWanted())) {
    SortRecords();
    ViewDataEvent(nullptr, -1, rlnListChangedKv);
    return;
  }
  // Some records rows: every record sorted without nodes, the rows' nodes put in that order.
  if (FSparse && OrderSparseWanted(CalcLookupWanted())) {
    SortRecords();
    ReorderSparseRows();
    ViewDataEvent(nullptr, -1, rlnListChangedKv);
    return;
  }
  MakeNodes();
  // Rows read as marks of the sorted list lose them to its new order: when every node is a row the
  // count says so; a part of them goes on chunks of its own first.
  bool AllRows = FViewList.RowsOf() && FViewList.Count() == FSortedList.Count();
  if (FViewList.RowsOf() && !AllRows) FViewList.SetRowsOf(nullptr);
  // One sort of all records: the view's rows are the sorted records it holds, in that order (the
  // order is total, so sorting the rows apart would give the same).
  bool Keyed = SortByKeys(FSortedList);
  if (!Keyed) SortByComparison(FSortedList);
  if (!FSortScratch) FSortScratch = std::make_unique<TSortScratch>();
  std::vector<TMemRecViewKv*>& Rows = FSortScratch->ViewRows;
  Rows.clear();
  auto Assign = [this](const std::vector<TMemRecViewKv*>& Nodes) {
    FViewList.Clear();
    FViewList.SetRowsOf(RowsBase());
    FViewList.Assign(Nodes);
  };
  if (AllRows || (Keyed && FViewList.Count() == FSortedList.Count() && FSortScratch->InView == FSortedList.Count())) {
    // Every record is a row: the rows are the sorted list (a node is in the view list at most once).
    if (Keyed) {
      Assign(FSortScratch->Rows);
    } else {
      Rows = FSortedList.ToVector();
      Assign(Rows);
    }
  } else {
    Rows.reserve(size_t(FViewList.Count()));
    FSortedList.ForEach([&](TMemRecViewKv* N) {
      if (FViewList.Contains(N)) Rows.push_back(N);
    });
    // A prefiltered source may hold nodes of its own; those rows keep the comparison.
    if (Integer(Rows.size()) == FViewList.Count()) Assign(Rows);
    else if (!SortByKeys(FViewList)) SortByComparison(FViewList);
  }
  // The keys and lists of a sort of every record would stay as large as the view itself.
  FSortScratch.reset();
  ViewDataEvent(nullptr, -1, rlnListChangedKv);
}

namespace RecordsViewKv {
// Back to the pool from the highest address down: the pool hands out the last given back first,
// so the next nodes made lie in memory in the order they are made (after a sort they would lie
// anywhere, and a walk of them costs several times more).
void FreeInAddressOrder(std::vector<TMemRecViewKv*>& Nodes) {
  // Nodes made in turn and never sorted lie in their list's order already.
  if (std::is_sorted(Nodes.begin(), Nodes.end())) std::reverse(Nodes.begin(), Nodes.end());
  else std::sort(Nodes.begin(), Nodes.end(), std::greater<TMemRecViewKv*>());
  for (TMemRecViewKv* N : Nodes) delete N;
}
}  // namespace RecordsViewKv

void TRecordsViewKv::FreeNodes() {
  FOrder.reset();
  FRecentNode = nullptr;
  FMemoryTreeList->Clear();
  // With nodes for the rows only, the rows hold them.
  std::vector<TMemRecViewKv*> Nodes = FSparse ? FViewList.ToVector() : FSortedList.ToVector();
  FSparse = false;
  FViewList.Clear();
  FViewList.SetRowsOf(RowsBase());
  RecordsViewKv::FreeInAddressOrder(Nodes);
  FSortedList.Clear();
  // A map to be made again stays so (its room is cleared then, not each time nodes go: a detail's
  // rows made again for each master would clear the room of a map of every record each time).
  if (FMapStale) {
    FMapPending.clear();
  } else {
    MapClear();
  }
}

bool TRecordsViewKv::RebindNodes(TRecordsListKv* List) {
  // Only where the rows are the sorted list itself, node for node, and as many as the records.
  Integer N = List->GetCount();
  if (N == 0 || FSortedList.Count() != N) return false;
  bool Unchanged = FSortedList.Version() == FSameSortedVersion && FViewList.Version() == FSameViewVersion;
  if (!Unchanged && !FViewList.SameNodes(FSortedList)) return false;
  TMemoryRecordKv* const* Recs = nullptr;
  Integer Left = 0, I = 0;
  FSortedList.ForEach([&](TMemRecViewKv* Node) {
    if (Left == 0) Left = List->RunFrom(I, Recs);
    Node->DropExtra();
    Node->FRec = *Recs++;
    --Left;
    ++I;
  });
  return true;
}

void TRecordsViewKv::RefreshFilteredRecsList(bool NotifyListChanged) {
  ++FFilterRound;
  if (FViewAsTreeList) return RefreshTree(NotifyListChanged);
  // Coming from tree mode: the tree lets go of the nodes before they are made anew.
  FMemoryTreeList->Clear();
  FRecentNode = nullptr;
  // Whether the handlers are wanted at all is asked once, not for every record.
  bool FilterOn = FilterWanted(), CalcLookup = CalcLookupWanted();
  // Nodes once made stay while the records stay (a filter or order cleared is often set again);
  // a change of the storage's whole list lets them go when the rows are every record.
  // Rows in an order of their own are made again from the storage's records; the order of every
  // record is kept for rows chosen again in it while the records are the same (it follows their
  // changes), and the rows are nodes of their own only.
  std::unique_ptr<TMTRecordOrderKv> Order = std::move(FOrder);
  if (FListChanged) Order.reset();
  bool Fresh = FDirect || FSparse || FListChanged;
  if (Fresh && OrderWanted(FilterOn, CalcLookup)) {
    FFilterAborted = false;
    DropNodes();
    SortViewLists();
    return;
  }
  // Filtered in an order of its own: nodes for the rows only.
  if (Fresh && OrderSparseWanted(CalcLookup)) {
    RefreshOrderSparse(std::move(Order));
    // Told as the sort that ends a refresh in an order tells it.
    ViewDataEvent(nullptr, -1, rlnListChangedKv);
    return;
  }
  Order.reset();
  if (Fresh && DirectWanted(FilterOn, CalcLookup && !FCalcLookupKeptOnly)) {
    FFilterAborted = false;
    DropNodes();
    if (NotifyListChanged) ViewDataEvent(nullptr, -1, rlnListChangedKv);
    else RecalcAggregates();
    return;
  }
  // Filtered in the storage's order: nodes for the rows only.
  if (Fresh && SparseWanted(CalcLookup)) {
    FFilterUnneeded = FOnFilterRecord && !FilterOn;
    TMTScopeExitKv Done([this] { FFilterUnneeded = false; });
    const bool EveryRecord = !FOnGetPrefilteredList;
    RefreshSparse(FOnGetPrefilteredList ? FOnGetPrefilteredList() : nullptr);
    FFilterUnneeded = false;
    if (EveryRecord && FilterOn) NotePassOverEveryRecord();
    if (NotifyListChanged) ViewDataEvent(nullptr, -1, rlnListChangedKv);
    else RecalcAggregates();
    return;
  }
  // From rows without nodes: a node for every record first, made a run at a time, which the
  // refresh then passes over as it does over the nodes of a view that had them.
  MakeNodes();
  // Every record gets a node made anew. The old nodes' memory is taken for them in list order
  // (no trip through the pool), and the identity map is made again when first asked.
  std::vector<TMTNodeChunkKv*> Old;
  size_t OldChunk = 0, OldAt = 0;
  auto NextOld = [&]() -> TMemRecViewKv* {
    while (OldChunk < Old.size()) {
      auto& Items = Old[OldChunk]->Items;
      if (OldAt < Items.size()) {
        // After a sort the old nodes lie anywhere in memory: asked for early, they come in time.
        if (OldAt + 16 < Items.size()) __builtin_prefetch(Items[OldAt + 16], 1);
        return Items[OldAt++];
      }
      FSortedList.Recycle(Old[OldChunk++]);
      OldAt = 0;
    }
    return nullptr;
  };
  FMapStale = true;
  FFilterAborted = false;
  TMemTableDataKv* Data = GetMemTableData();
  FFilterUnneeded = FOnFilterRecord && !FilterOn;
  // Without a handler to change them meanwhile, statuses known to be all unmodified are not read.
  FStatusesPass = (!FOnFilterRecord || FFilterUnneeded) && FStatusFilter.Contains(usUnmodified) && Data &&
                  Data->GetRecordsList()->GetAllUnmodified();
  TMTScopeExitKv FilterWanted([this] { FFilterUnneeded = FStatusesPass = false; });
  // Without a prefiltered source each record is tested as its node is made: one visit per node.
  bool Testing = Data && !FOnGetPrefilteredList;
  // Every record is a row when no filter handler is asked and the statuses pass unread.
  bool AllPass = Testing && FStatusesPass && (!FOnFilterRecord || FFilterUnneeded) &&
                 typeid(*this) == typeid(TRecordsViewKv);
  bool Made = AllPass && RebindNodes(Data->GetRecordsList());
  // Rows of a part of the records (a filter), a node for every record: the sorted list keeps its
  // nodes, each taking the record of its position as a node made anew would, and only the rows
  // are chosen again, in one pass over the nodes. The rows' nodes are the sorted list's, whose
  // row places that pass clears.
  Integer Records = Data ? Data->GetRecordsList()->GetCount() : 0;
  bool Kept = !Made && Testing && Records > 0 && FSortedList.Count() == Records &&
              typeid(*this) == typeid(TRecordsViewKv);
  if (Kept) {
    FViewList.Clear();
  } else if (!Made) {
    FViewList.Clear();
    Old = FSortedList.TakeChunks();
  }
  // Empty unless the rows stay as they were (then, on a change of kind, taken over once).
  FViewList.SetRowsOf(RowsBase());
  // An old node of this view that holds nothing of its own changes its record and places only.
  auto Renew = [this](TMemRecViewKv* Node, TMemoryRecordKv* R) {
    if (!Node) return new TMemRecViewKv(R);
    if (Node->Extra()) {
      Node->~TMemRecViewKv();
      return ::new (static_cast<void*>(Node)) TMemRecViewKv(R);
    }
    Node->FRec = R;
    Node->SetPlace(0, nullptr, 0);
    Node->SetPlace(1, nullptr, 0);
    return Node;
  };
  Integer At = 0;
  std::exception_ptr Failed;
  if (Kept) {
    TRecordsListKv* L = Data->GetRecordsList();
    TMemoryRecordKv* const* Recs = nullptr;
    Integer Left = 0;
    FSortedList.ForEach([&](TMemRecViewKv* Node) {
      if (Left == 0) Left = L->RunFrom(At, Recs);
      // The records ahead, which the test reads, asked for meanwhile (a record spans two lines).
      if (Left > 8) {
        const char* Ahead = reinterpret_cast<const char*>(Recs[8]);
        __builtin_prefetch(Ahead);
        __builtin_prefetch(Ahead + 64);
      }
      if (Node->Extra()) Node->DropExtra();
      Node->FRec = *Recs++;
      --Left;
      Node->SetPlace(0, nullptr, 0);
      if (!Testing) {
        ++At;
        return;
      }
      try {
        // This very class (Kept asks): the test is called, and inlined, without the table of virtuals.
        if (TRecordsViewKv::IsRecordInFilter(Node->FRec, At++, nullptr)) FViewList.AppendBulk(Node);
      } catch (...) {
        Failed = std::current_exception();
        Testing = false;
      }
      if (FFilterAborted) Testing = false;
    });
    Made = true;
  }
  // Rows of every record: the nodes go to both lists a run of records at a time, untested.
  if (AllPass && !Made) {
    TRecordsListKv* L = Data->GetRecordsList();
    constexpr Integer RunMax = 128;
    TMemRecViewKv* Run[RunMax];
    TMemoryRecordKv* const* Recs;
    for (Integer I = 0, K; (K = std::min(L->RunFrom(I, Recs), RunMax)) > 0; I += K) {
      for (Integer J = 0; J < K; ++J) Run[J] = Renew(NextOld(), Recs[J]);
      FSortedList.AppendBulk(Run, size_t(K));
      FViewList.AppendBulk(Run, size_t(K));
    }
    Made = true;
  }
  if (AllPass) {
    FSameSortedVersion = FSortedList.Version();
    FSameViewVersion = FViewList.Version();
  }
  if (Data && !Made) {
    TRecordsListKv* L = Data->GetRecordsList();
    Integer N = L->GetCount();
    for (Integer I = 0; I < N; ++I) {
      TMemoryRecordKv* R = L->GetRec(I);
      TMemRecViewKv* Node = Renew(NextOld(), R);
      FSortedList.AppendBulk(Node);
      if (!Testing) continue;
      try {
        if (IsRecordInFilter(R, At++, nullptr)) FViewList.AppendBulk(Node);
      } catch (...) {
        // The lists are made whole before the error goes on; the view is left empty.
        Failed = std::current_exception();
        Testing = false;
      }
      if (FFilterAborted) Testing = false;
    }
  }
  std::vector<TMemRecViewKv*> Spare;
  while (TMemRecViewKv* Node = NextOld()) Spare.push_back(Node);
  RecordsViewKv::FreeInAddressOrder(Spare);
  FRecentNode = nullptr;  // a handler may have read a row meanwhile
  FSortedList.EndBulk();
  // A filter that asked the map meanwhile had it made of part of the nodes.
  FMapStale = true;
  if (Failed) {
    FViewList.Clear();
    std::rethrow_exception(Failed);
  }
  if (Data) {
    if (FOnGetPrefilteredList) {
      const std::vector<TMemoryRecordKv*>* Source = FOnGetPrefilteredList();
      auto Test = [&](TMemRecViewKv* Node) {
        if (FFilterAborted) return;
        if (IsRecordInFilter(Node->FRec, At++, nullptr)) FViewList.AppendBulk(Node);
      };
      if (Source) {
        std::vector<TMemRecViewKv*> Nodes;
        NodesOfRecs(*Source, Nodes);
        for (TMemRecViewKv* Node : Nodes) Test(Node);
      } else {
        FSortedList.ForEach(Test);
      }
    }
    if (FFilterAborted) {
      FViewList.Clear();
    } else {
      FViewList.EndBulk();
      if (CalcLookup) FViewList.ForEach([this](TMemRecViewKv* Node) { CalcLookupBuffer(Node); });
    }
  }
  FFilterUnneeded = FStatusesPass = false;
  FilterWanted.Dismiss();
  if (!FSortOrder.empty()) SortViewLists();
  else if (NotifyListChanged) ViewDataEvent(nullptr, -1, rlnListChangedKv);
  else RecalcAggregates();
}

void TRecordsViewKv::NotePassOverEveryRecord() {
  FPassList = FFilterAborted ? nullptr : DirectList();
  FPassChanges = FPassList ? FPassList->GetChangeCount() : 0;
  FPassRowsVersion = FViewList.Version();
}

bool TRecordsViewKv::RefineRows() {
  TRecordsListKv* L = DirectList();
  if (!L || L != FPassList || L->GetChangeCount() != FPassChanges || FViewList.Version() != FPassRowsVersion ||
      !FSparse || FDirect || FOrder || FOnGetPrefilteredList || !SparseWanted(CalcLookupWanted()) || !FilterWanted())
    return false;
  FPassList = nullptr;
  std::vector<TMemoryRecordKv*> Recs;
  Recs.reserve(size_t(FViewList.Count()));
  FViewList.ForEach([&Recs](TMemRecViewKv* Node) { Recs.push_back(Node->FRec); });
  RefreshSparse(&Recs);
  // The rows kept are again those a pass over every record would choose.
  NotePassOverEveryRecord();
  ViewDataEvent(nullptr, -1, rlnListChangedKv);
  return true;
}

void TRecordsViewKv::RefilterNodes(const std::vector<TMemRecViewKv*>& Nodes, bool Ordered) {
  ++FFilterRound;
  MakeNodes();
  FViewList.Release();
  FViewList.SetRowsOf(RowsBase());
  FFilterAborted = false;
  std::vector<std::pair<Integer, TMemRecViewKv*>> Rows;
  Integer At = 0;
  for (size_t I = 0; I < Nodes.size(); ++I) {
    if (FFilterAborted) break;
    TMemRecViewKv* Node = Nodes[I];
    // The records ahead, which the filter reads, asked for meanwhile (a record spans two lines).
    if (I + 8 < Nodes.size()) {
      const char* Ahead = reinterpret_cast<const char*>(Nodes[I + 8]->FRec);
      __builtin_prefetch(Ahead);
      __builtin_prefetch(Ahead + 64);
    }
    // Nodes in order need no places to be sorted by.
    if (IsRecordInFilter(Node->FRec, At++, nullptr)) Rows.emplace_back(Ordered ? At : FSortedList.IndexOf(Node), Node);
  }
  if (!FFilterAborted) {
    // Rows of an order of the view's own are put in that order by the comparison itself: the
    // sorted list keeps a record added or changed since the order was applied where the storage
    // has it (a detail's rows chosen again for its master came in the storage's order).
    if (!Ordered && !FSortOrder.empty())
      std::stable_sort(Rows.begin(), Rows.end(),
                       [this](const auto& A, const auto& B) { return CompareViewRecords(A.second->FRec, B.second->FRec) < 0; });
    else if (!Ordered)
      std::sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TMemRecViewKv*> List;
    List.reserve(Rows.size());
    for (const auto& R : Rows) List.push_back(R.second);
    FViewList.Assign(List);
    if (FOnCalcLookupBuffer) FViewList.ForEach([this](TMemRecViewKv* Node) { CalcLookupBuffer(Node); });
  }
  ViewDataEvent(nullptr, -1, rlnListChangedKv);
}

void TRecordsViewKv::RefilterRecs(const std::vector<TMemoryRecordKv*>& Recs, bool Ordered) {
  if ((FDirect || FSparse) && Ordered && SparseWanted(CalcLookupWanted())) {
    RefreshSparse(&Recs);
    ViewDataEvent(nullptr, -1, rlnListChangedKv);
    return;
  }
  std::vector<TMemRecViewKv*> Nodes;
  NodesOfRecs(Recs, Nodes);
  RefilterNodes(Nodes, Ordered);
}

void TRecordsViewKv::RecalcAggregates() { FAggregates->Recalc(); }

// ---- Without nodes --------------------------------------------------------------------------------


Integer TRecordsViewKv::DirectRun(Integer Index, TMemoryRecordKv* const*& Recs) const {
  if (FOrder) return FOrder->RunFrom(Index, Recs);
  TRecordsListKv* L = DirectList();
  return L ? L->RunFrom(Index, Recs) : 0;
}

bool TRecordsViewKv::FilterWanted() const { return FOnFilterRecord && (!FOnFilterNeeded || FOnFilterNeeded()); }

bool TRecordsViewKv::CalcLookupWanted() const {
  return FOnCalcLookupBuffer && (!FOnCalcLookupNeeded || FOnCalcLookupNeeded());
}

bool TRecordsViewKv::SparseWanted(bool Lookup) const {
  // (While notifications are not followed the sorted list must stay as it is: a list of nodes.)
  return !FViewAsTreeList && FSortOrder.empty() && !Lookup && DirectList() && FDisableFilterCount <= 0 &&
         typeid(*this) == typeid(TRecordsViewKv);
}

void TRecordsViewKv::RefreshSparse(const std::vector<TMemoryRecordKv*>* Candidates, const TMTRecordOrderKv* Order) {
  ++FFilterRound;
  FFilterAborted = false;
  FPassList = nullptr;
  // From rows only to rows only with the identity map made (a detail's rows chosen again for each
  // master row): the map follows the rows that go and come, not made again of every record.
  bool KeepMap = FSparse && !FMapStale;
  if (KeepMap) {
    MapEnsure();  // what waits is placed: no entry of a node to go stays behind
    std::vector<TMemRecViewKv*> Nodes = FViewList.ToVector();
    for (TMemRecViewKv* Node : Nodes) MapPlace(RecEntry(Node->FRec));
    FRecentNode = nullptr;
    FViewList.Clear();
    RecordsViewKv::FreeInAddressOrder(Nodes);
  } else if (!FDirect || FOrder) {
    // The nodes there are (of every record, or of the rows) go; the rows' chunks are kept for the new rows.
    bool Full = !FSparse;
    FreeNodes();
    if (Full) FSortedList.FreeSpares();
  }
  FDirect = false;
  FSparse = true;
  FRecentNode = nullptr;
  if (!KeepMap) MapInvalidate();
  FViewList.SetRowsOf(nullptr);
  FViewList.Clear();
  std::exception_ptr Failed;
  Integer At = 0;
  // Tests the record and makes the node of a row; false to stop.
  auto Test = [&](TMemoryRecordKv* Rec) {
    try {
      // This very class (SparseWanted asks): the test is called, and inlined, without the table of virtuals.
      if (TRecordsViewKv::IsRecordInFilter(Rec, At++, nullptr)) {
        auto* Node = new TMemRecViewKv(Rec);
        FViewList.AppendBulk(Node);
        if (KeepMap) MapPut(Node);
      }
    } catch (...) {
      Failed = std::current_exception();
      return false;
    }
    return !FFilterAborted;
  };
  // The records ahead, which the test reads, asked for meanwhile (a record spans two lines).
  auto Ahead = [](const TMemoryRecordKv* Rec) {
    __builtin_prefetch(Rec);
    __builtin_prefetch(reinterpret_cast<const char*>(Rec) + 64);
  };
  // Where the handler answers for many records at once (a table's filter texts alone), a run of
  // records costs one call, not a call through the table's layers for each.
  const bool InRuns = FOnFilterRecords && FOnFilterRecord && !FFilterUnneeded;
  constexpr Integer RunMax = 256;
  bool Pass[RunMax];
  // Tests Count records, an emptied slot (null) passed over; false to stop.
  auto TestRun = [&](TMemoryRecordKv* const* Recs, Integer Count) {
    for (Integer From = 0; From < Count; From += RunMax) {
      const Integer N = std::min(Count - From, RunMax);
      TMemoryRecordKv* const* R = Recs + From;
      bool Tested = false;
      if (InRuns) {
        for (Integer J = 0; J < N; ++J) {
          // Read here first: the handler finds them in the cache.
          if (J + 32 < N && R[J + 32]) Ahead(R[J + 32]);
          Pass[J] = R[J] && (FStatusesPass || StatusShown(R[J]));
        }
        Tested = FOnFilterRecords(R, N, Pass);
      }
      if (!Tested) {
        for (Integer J = 0; J < N; ++J) {
          if (J + 8 < N && R[J + 8]) Ahead(R[J + 8]);
          if (R[J] && !Test(R[J])) return false;
        }
        continue;
      }
      try {
        for (Integer J = 0; J < N; ++J) {
          if (!R[J]) continue;
          ++At;
          if (!Pass[J]) continue;
          auto* Node = new TMemRecViewKv(R[J]);
          FViewList.AppendBulk(Node);
          if (KeepMap) MapPut(Node);
        }
      } catch (...) {
        Failed = std::current_exception();
        return false;
      }
    }
    return true;
  };
  if (Candidates) {
    TestRun(Candidates->data(), Integer(Candidates->size()));
  } else if (Order) {
    TMemoryRecordKv* const* Recs;
    for (Integer I = 0, K; (K = Order->RunFrom(I, Recs)) > 0; I += K)
      if (!TestRun(Recs, K)) break;
  } else if (TRecordsListKv* L = DirectList()) {
    TMemoryRecordKv* const* Recs;
    for (Integer I = 0, K; (K = L->RunFrom(I, Recs)) > 0; I += K)
      if (!TestRun(Recs, K)) break;
  }
  FRecentNode = nullptr;  // a handler may have read a row meanwhile
  FViewList.EndBulk();
  // A filter that asked the map meanwhile had it made of part of the rows.
  if (!KeepMap) MapInvalidate();
  if (Failed || FFilterAborted) {
    // No rows: the nodes made go (an error goes on after that).
    std::vector<TMemRecViewKv*> Nodes = FViewList.ToVector();
    FViewList.Clear();
    MapInvalidate();
    RecordsViewKv::FreeInAddressOrder(Nodes);
    if (Failed) std::rethrow_exception(Failed);
  }
}

bool TRecordsViewKv::OrderSparseWanted(bool Lookup) const {
  // (While notifications are not followed the sorted list must stay as it is: a list of nodes.)
  TRecordsListKv* L = DirectList();
  if (FViewAsTreeList || FSortOrder.empty() || Lookup || FOnGetPrefilteredList || !L || FDisableFilterCount > 0 ||
      typeid(*this) != typeid(TRecordsViewKv) || !TMTRecordOrderKv::Holds(size_t(L->GetCount())))
    return false;
  // Every record goes into the order: an emptied slot (a removal in progress) keeps the nodes.
  TMemoryRecordKv* const* Recs;
  for (Integer I = 0, K; (K = L->RunFrom(I, Recs)) > 0; I += K)
    if (std::find(Recs, Recs + K, nullptr) != Recs + K) return false;
  return true;
}

void TRecordsViewKv::RefreshOrderSparse(std::unique_ptr<TMTRecordOrderKv> Order) {
  if (!Order) {
    SortRecords();
    Order = std::move(FOrder);
  }
  // The map held the rows' nodes alone: made again as the rows are.
  MapInvalidate();
  // The order stays the sorted list whatever the filter does (no rows after an error).
  TMTScopeExitKv Back([&] {
    FOrder = std::move(Order);
    MapInvalidate();
  });
  RefreshSparse(nullptr, Order.get());
}

void TRecordsViewKv::ReorderSparseRows() {
  std::vector<std::pair<Integer, TMemRecViewKv*>> Rows;
  Rows.reserve(size_t(FViewList.Count()));
  FViewList.ForEach([&](TMemRecViewKv* Node) {
    Rows.emplace_back(FOrder ? FOrder->IndexOf(Node->FRec) : Node->FRec->GetIndex(), Node);
  });
  std::sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<TMemRecViewKv*> Nodes;
  Nodes.reserve(Rows.size());
  for (const auto& R : Rows) Nodes.push_back(R.second);
  FRecentNode = nullptr;
  FViewList.SetRowsOf(nullptr);
  FViewList.Assign(Nodes);
  // The map holds the rows' nodes alone in an order of the view's own, else every record too.
  MapInvalidate();
}

bool TRecordsViewKv::DirectWanted(bool Filter, bool Lookup) {
  return FSortOrder.empty() && !FViewAsTreeList && !FOnGetPrefilteredList &&
         typeid(*this) == typeid(TRecordsViewKv) && !Filter && !Lookup && AllStatusesShown();
}

bool TRecordsViewKv::OrderWanted(bool Filter, bool Lookup) {
  // (While notifications are not followed the rows must stay as they are: a list of nodes.)
  return !FSortOrder.empty() && !FViewAsTreeList && !FOnGetPrefilteredList && FDisableFilterCount <= 0 &&
         typeid(*this) == typeid(TRecordsViewKv) && !Filter && !Lookup && DirectList() &&
         TMTRecordOrderKv::Holds(size_t(DirectList()->GetCount())) && AllStatusesShown();
}

bool TRecordsViewKv::AllStatusesShown() {
  TRecordsListKv* L = DirectList();
  if (!L || (FStatusFilter.Contains(usUnmodified) && L->GetAllUnmodified())) return true;
  // Statuses read once: an emptied slot (a removal in progress) keeps the nodes.
  TMemoryRecordKv* const* Recs;
  for (Integer I = 0, K; (K = L->RunFrom(I, Recs)) > 0; I += K)
    for (Integer J = 0; J < K; ++J)
      if (!Recs[J] || !StatusShown(Recs[J])) return false;
  return true;
}

void TRecordsViewKv::MakeNodes(TMemoryRecordKv* Skip) const {
  if (!FDirect && !FSparse) return;
  auto* Self = const_cast<TRecordsViewKv*>(this);
  bool Sparse = FSparse;
  // The rows' nodes, when only they had nodes: they stay, as marks of the sorted list.
  std::vector<TMemRecViewKv*> Rows;
  if (Sparse) Rows = FViewList.ToVector();
  FDirect = FSparse = false;
  MapInvalidate();
  Self->FRecentNode = nullptr;
  Self->FViewList.Clear();
  Self->FViewList.SetRowsOf(Self->RowsBase());
  // The records in the view's order when it keeps one (both lists take them in it), else the storage's.
  std::unique_ptr<TMTRecordOrderKv> Order = std::move(Self->FOrder);
  TRecordsListKv* L = Order ? nullptr : DirectList();
  auto RunFrom = [&](Integer I, TMemoryRecordKv* const*& Recs) { return Order ? Order->RunFrom(I, Recs) : L->RunFrom(I, Recs); };
  if (Order || L) {
    // A run of records at a time, as a refresh of every record makes them.
    constexpr Integer RunMax = 128;
    TMemRecViewKv* Run[RunMax];
    TMemoryRecordKv* const* Recs;
    size_t Row = 0;
    for (Integer I = 0, K; (K = std::min(RunFrom(I, Recs), RunMax)) > 0; I += K) {
      Integer Made = 0;
      for (Integer J = 0; J < K; ++J) {
        if (!Recs[J] || Recs[J] == Skip) continue;
        if (Row < Rows.size() && Rows[Row]->FRec == Recs[J]) {
          TMemRecViewKv* Node = Rows[Row++];
          Node->SetPlace(0, nullptr, 0);
          Run[Made++] = Node;
        } else {
          Run[Made++] = new TMemRecViewKv(Recs[J]);
        }
      }
      Self->FSortedList.AppendBulk(Run, size_t(Made));
      if (!Sparse) Self->FViewList.AppendBulk(Run, size_t(Made));
    }
  }
  Self->FSortedList.EndBulk();
  if (Sparse)
    for (TMemRecViewKv* Node : Rows) Self->FViewList.AppendBulk(Node);
  Self->FViewList.EndBulk();
  if (Sparse) return;
  Self->FSameSortedVersion = FSortedList.Version();
  Self->FSameViewVersion = FViewList.Version();
}

void TRecordsViewKv::RefreshAfterListChange() {
  // Records may have gone with no word of each (a cancel or a merge of cached updates, a clear, a
  // batch deletion): no entry of the map, placed or waiting, is read again.
  MapInvalidate();
  FListChanged = true;
  TMTScopeExitKv Done([this] { FListChanged = false; });
  RefreshFilteredRecsList(false);
}

void TRecordsViewKv::DropNodes() {
  FOrder.reset();
  if (!FDirect) {
    FreeNodes();
    FDirect = true;
    // Nothing is kept for nodes to come: their chunks and the identity map's room go too.
    FSortedList.FreeSpares();
    FViewList.FreeSpares();
    std::vector<UInt64, TMemTableAllocatorKv<UInt64>>().swap(FMap);
    FMapUsed = 0;
  }
  MapInvalidate();
}

bool TRecordsViewKv::DirectDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action,
                                     TPost& Post) {
  TRecordsListKv* L = DirectList();
  switch (Action) {
    case rlnRecAddedKv:
    case rlnRecChangedKv:
    case rlnRecMarkedForDelKv: {
      // Lookup values to be made: the nodes are made (those of every record before this
      // notification) and it is handled there.
      if (!L || !MemRec || CalcLookupNeedsNodes()) {
        MakeNodes(Action == rlnRecAddedKv ? MemRec : nullptr);
        return false;
      }
      Integer Row = Index >= 0 && Index < L->GetCount() && L->GetRec(Index) == MemRec ? Index : L->IndexOf(MemRec);
      if (Row < 0) break;
      if (!IsRecordInFilter(MemRec, Index, nullptr)) {
        // No longer a row: every record gets its node, and this one leaves the rows.
        MakeNodes();
        RemoveFromView(Row);
        if (Action != rlnRecAddedKv) Remember(Post, MemRec, Row, rlnRecDeletedKv);
        break;
      }
      if (Action == rlnRecAddedKv) MapPut(MemRec);
      Remember(Post, MemRec, Row, Action);
      break;
    }
    case rlnRecDeletedKv:
      if (!MemRec || Index < 0) break;
      MapRemove(MemRec);
      // The record's row was its place in the storage.
      Remember(Post, MemRec, Index, rlnRecDeletedKv);
      // Taken out in a batch, its slot stays empty until the list is packed: the rows are nodes
      // from then on, so that the next records' rows are counted without it.
      if (L && Index < L->GetCount() && !L->GetRec(Index)) MakeNodes();
      break;
    default:
      // A change of the whole list is handled as with nodes; other notifications ask nothing.
      return false;
  }
  return true;
}

bool TRecordsViewKv::OrderDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action,
                                    TPost& Post) {
  switch (Action) {
    case rlnRecAddedKv:
    case rlnRecChangedKv:
    case rlnRecMarkedForDelKv: {
      // A record that is no row, or lookup values to be made: the nodes are made (those of every
      // record before this notification) and it is handled there.
      if (!MemRec || CalcLookupWanted() || !IsRecordInFilter(MemRec, Index, nullptr)) {
        MakeNodes(Action == rlnRecAddedKv ? MemRec : nullptr);
        return false;
      }
      Integer Old = -1;
      if (Action != rlnRecAddedKv) {
        Old = FOrder->IndexOf(MemRec);
        if (Old < 0) break;  // not a record of the view
        FOrder->Delete(Old);
      }
      Integer New = FindInsertPos(MemRec, Old);
      FOrder->Insert(New, MemRec);
      if (Old >= 0 && Old != New) ViewRecordMovedEvent(MemRec, Old, New);
      Remember(Post, MemRec, New, Action);
      break;
    }
    case rlnRecDeletedKv: {
      Integer Row = MemRec ? FOrder->IndexOf(MemRec) : -1;
      if (Row < 0) break;
      FOrder->Delete(Row);
      Remember(Post, MemRec, Row, rlnRecDeletedKv);
      break;
    }
    default:
      // A change of the whole list is handled as with nodes; other notifications ask nothing.
      return false;
  }
  return true;
}

Integer TRecordsViewKv::SparseRowFor(TMemRecViewKv* Node, Integer Index) {
  // Appended to the storage: behind every row.
  TRecordsListKv* L = DirectList();
  if (!FOrder && Index == L->GetCount() - 1 && L->GetRec(Index) == Node->FRec) return Count();
  return std::min(FindInsertPos(Node, -1), Count());
}

bool TRecordsViewKv::SparseDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action,
                                     TPost& Post) {
  switch (Action) {
    case rlnRecAddedKv:
    case rlnRecChangedKv:
    case rlnRecMarkedForDelKv: {
      // Lookup values to be made: the nodes are made (those of every record before this
      // notification) and it is handled there.
      if (!MemRec || CalcLookupWanted()) {
        MakeNodes(Action == rlnRecAddedKv ? MemRec : nullptr);
        return false;
      }
      void* Entry = nullptr;
      if (FOrder) {
        // In an order of the view's own: the record's place among every record moves with its values.
        Integer Old = -1;
        if (Action != rlnRecAddedKv) {
          Old = FOrder->IndexOf(MemRec);
          if (Old < 0) break;  // not a record of the view
          FOrder->Delete(Old);
        }
        FOrder->Insert(FindOrderPos(MemRec, Old), MemRec);
        Entry = Action != rlnRecAddedKv ? MapGet(MemRec) : nullptr;
      } else if (Action != rlnRecAddedKv) {
        Entry = FRecentNode && FRecentNode->FRec == MemRec ? FRecentNode : MapEntry(MemRec);
        if (!Entry) break;  // not a record of the view
      }
      TMemRecViewKv* Node = EntryNode(Entry);
      bool In = IsRecordInFilter(MemRec, Index, nullptr);
      if (Node && In) {
        Integer Row = FViewList.IndexOf(Node);
        if (FOrder) {
          // The row goes where its values now put it among the rows.
          RemoveFromView(Row);
          Integer New = std::min(FindInsertPos(Node, Row), Count());
          InsertIntoView(New, Node);
          if (New != Row) ViewRecordMovedEvent(MemRec, Row, New);
          Row = New;
        }
        Remember(Post, MemRec, Row, Action);
      } else if (Node) {
        // Leaves the rows, and its node goes.
        Integer Row = FViewList.IndexOf(Node);
        RemoveFromView(Row);
        // The record's entry replaces the node's before the node goes (a probe reads entries); in an
        // order of the view's own the map keeps nodes only.
        MapRemove(MemRec);
        if (!FOrder) MapPut(RecEntry(MemRec));
        Forget(Node);
        delete Node;
        Remember(Post, MemRec, Row, rlnRecDeletedKv);
      } else if (In) {
        Node = new TMemRecViewKv(MemRec);
        Integer Row = SparseRowFor(Node, Index);
        InsertIntoView(Row, Node);
        MapPut(Node);
        FRecentNode = Node;
        Remember(Post, MemRec, Row, rlnRecAddedKv);
      } else if (!FOrder) {
        MapPut(RecEntry(MemRec));
      }
      break;
    }
    case rlnRecDeletedKv: {
      if (FOrder) {
        Integer At = MemRec ? FOrder->IndexOf(MemRec) : -1;
        if (At < 0) break;  // not a record of the view
        FOrder->Delete(At);
      }
      void* Entry = FRecentNode && FRecentNode->FRec == MemRec ? FRecentNode : MapEntry(MemRec);
      if (!Entry) break;
      MapRemove(MemRec);
      if (TMemRecViewKv* Node = EntryNode(Entry)) {
        Integer Row = FViewList.IndexOf(Node);
        RemoveFromView(Row);
        Remember(Post, MemRec, Row, rlnRecDeletedKv);
        Forget(Node);
        delete Node;
      }
      break;
    }
    default:
      // A change of the whole list is handled as with nodes; other notifications ask nothing.
      return false;
  }
  return true;
}

// ---- Notifications -------------------------------------------------------------------------------

void TRecordsViewKv::Remember(TPost& Post, TMemoryRecordKv* ARec, Integer Index, TRecordsListNotification Action) {
  if (Post.Set && Post.Action != Action && Action != rlnListChangedKv)
    throw Exception(RecordsViewKv::SPostNotifyInfoDefined);
  Post.Rec = ARec;
  Post.Index = Index;
  Post.Action = Action;
  Post.Set = true;
}

void TRecordsViewKv::DataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action) {
  ++FFilterRound;
  TRecordsListNotificatorKv::DataEvent(MemRec, Index, Action);
  if (FDisableFilterCount >= 1) return;
  if (FViewAsTreeList) return TreeDataEvent(MemRec, Index, Action);
  // A record about to be added: a flat view takes it once it is in (told next, every append).
  if (Action == rlnRecAddingKv) return;
  TPost Post;
  bool Done = FDirect && FOrder ? OrderDataEvent(MemRec, Index, Action, Post)
              : FDirect ? DirectDataEvent(MemRec, Index, Action, Post)
                        : FSparse && SparseDataEvent(MemRec, Index, Action, Post);
  if (!Done) switch (Action) {
    case rlnRecAddedKv: {
      auto* Node = new TMemRecViewKv(MemRec);
      Integer At = Index >= 0 && Index < SortedListItemCount() ? Index : SortedListItemCount();
      FSortedList.Insert(At, Node);
      MapPut(Node);
      FRecentNode = Node;
      if (IsRecordInFilter(MemRec, Index, nullptr)) {
        // Appended to rows in the storage's order: behind every row.
        Integer Row = FSortOrder.empty() && At == SortedListItemCount() - 1 ? Count() : FindInsertPos(Node, -1);
        InsertIntoView(Row, Node);
        CalcLookupBuffer(Node);
        Remember(Post, MemRec, FViewList.IndexOf(Node), rlnRecAddedKv);
      }
      break;
    }
    case rlnRecChangedKv:
    case rlnRecMarkedForDelKv: {
      TMemRecViewKv* Node = MapGet(MemRec);
      if (!Node) break;
      Integer Old = IndexOfRec(MemRec);
      // Without an order of the view's own the rows keep the storage's order, which a change of
      // values does not move: a row that stays keeps its place.
      bool Known = Old >= 0 && FSortOrder.empty(), In = Known && IsRecordInFilter(MemRec, Index, nullptr);
      if (Known && In) {
        CalcLookupBuffer(Node);
        Remember(Post, MemRec, Old, Action);
        break;
      }
      if (Old >= 0) RemoveFromView(Old);
      Integer New = -1;
      if (Known ? In : IsRecordInFilter(MemRec, Index, nullptr)) {
        New = std::min(FindInsertPos(Node, Old), Count());
        InsertIntoView(New, Node);
        CalcLookupBuffer(Node);
      }
      if (Old >= 0 && New >= 0) {
        if (Old != New) ViewRecordMovedEvent(MemRec, Old, New);
        Remember(Post, MemRec, New, Action);
      } else if (New >= 0) {
        Remember(Post, MemRec, New, rlnRecAddedKv);
      } else if (Old >= 0) {
        Remember(Post, MemRec, Old, rlnRecDeletedKv);
      }
      break;
    }
    case rlnRecDeletedKv: {
      TMemRecViewKv* Node = MapGet(MemRec);
      if (!Node) break;
      Integer Row = IndexOfRec(MemRec);
      if (Row >= 0) {
        RemoveFromView(Row);
        Remember(Post, MemRec, Row, rlnRecDeletedKv);
      }
      FSortedList.Delete(FSortedList.IndexOf(Node));
      MapRemove(MemRec);
      Forget(Node);
      delete Node;
      break;
    }
    case rlnListChangedKv:
      RefreshAfterListChange();
      Remember(Post, MemRec, Index, rlnListChangedKv);
      break;
    default:
      return;
  }
  if (Post.Set) ViewDataEvent(Post.Rec, Post.Index, Post.Action);
  else RecalcAggregates();
}

void TRecordsViewKv::RecordMoved(TMemoryRecordKv* MemRec, Integer OldIndex, Integer NewIndex) {
  TRecordsListNotificatorKv::RecordMoved(MemRec, OldIndex, NewIndex);
  if (FDisableFilterCount >= 1) return;
  if (FViewAsTreeList) FMemoryTreeList->IndexesRecordMoved(MemRec, OldIndex, NewIndex);
  if (FSparse && FOrder) {
    // The storage's order breaks ties of the view's order: the record may move among every record.
    Integer Old = FOrder->IndexOf(MemRec);
    if (Old < 0) return;
    FOrder->Delete(Old);
    FOrder->Insert(FindOrderPos(MemRec, Old), MemRec);
  }
  if (FSparse) {
    // A row moves among the rows as its record among the records; other records have no row.
    TMemRecViewKv* Node = MapGet(MemRec);
    Integer Old = Node ? FViewList.IndexOf(Node) : -1;
    if (Old < 0) return;
    RemoveFromView(Old);
    Integer New = std::min(FindInsertPos(Node, Old), Count());
    InsertIntoView(New, Node);
    if (New != Old) {
      ViewRecordMovedEvent(MemRec, Old, New);
      ViewDataEvent(nullptr, -1, rlnListChangingKv);
    }
    return;
  }
  if (FOrder) {
    // The storage's order breaks ties of the view's order: the row may move.
    Integer Old = FOrder->IndexOf(MemRec);
    if (Old < 0) return;
    FOrder->Delete(Old);
    Integer New = FindInsertPos(MemRec, Old);
    FOrder->Insert(New, MemRec);
    if (New != Old) {
      ViewRecordMovedEvent(MemRec, Old, New);
      ViewDataEvent(nullptr, -1, rlnListChangingKv);
    }
    return;
  }
  if (FDirect) {
    // The row moves with its record.
    TRecordsListKv* L = DirectList();
    Integer New = L ? L->IndexOf(MemRec) : -1;
    if (New >= 0 && New != OldIndex) {
      ViewRecordMovedEvent(MemRec, OldIndex, New);
      ViewDataEvent(nullptr, -1, rlnListChangingKv);
    }
    return;
  }
  TMemRecViewKv* Node = MapGet(MemRec);
  if (!Node) return;
  if (FViewAsTreeList) {
    FMemoryTreeList->RecordMoved(Node);
    if (FMemoryTreeList->GetVisibleItemsObsolete()) {
      FMemoryTreeList->SetVisibleItemsObsolete(false);
      ViewDataEvent(nullptr, -1, rlnListChangedKv);
    }
    return;
  }
  // The row leaves first: its place may be a mark on the node's place in the sorted list.
  Integer Old = IndexOfRec(MemRec);
  if (Old >= 0) RemoveFromView(Old);
  // The sorted list follows the storage's order when the view has no order of its own.
  if (FSortOrder.empty()) {
    FSortedList.Delete(FSortedList.IndexOf(Node));
    FSortedList.Insert(std::clamp(NewIndex, 0, SortedListItemCount()), Node);
  }
  if (Old < 0) return;
  Integer New = std::min(FindInsertPos(Node, Old), Count());
  InsertIntoView(New, Node);
  if (New != Old) {
    ViewRecordMovedEvent(MemRec, Old, New);
    ViewDataEvent(nullptr, -1, rlnListChangingKv);
  }
}

void TRecordsViewKv::ViewDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action) {
  FCatchChanged = true;
  RecalcAggregates();
  if (FOnViewDataEvent) FOnViewDataEvent(MemRec, Index, Action);
  for (size_t I = 0; I < FNotificators.size(); ++I) FNotificators[I]->DataEvent(MemRec, Index, Action);
}

void TRecordsViewKv::ViewRecordMovedEvent(TMemoryRecordKv* MemRec, Integer OldIndex, Integer NewIndex) {
  if (FOnViewRecordMovedEvent) FOnViewRecordMovedEvent(MemRec, OldIndex, NewIndex);
  for (size_t I = 0; I < FNotificators.size(); ++I) FNotificators[I]->RecordMoved(MemRec, OldIndex, NewIndex);
}

void TRecordsViewKv::AddNotificator(TRecordsListNotificatorKv* Notificator) {
  if (std::find(FNotificators.begin(), FNotificators.end(), Notificator) == FNotificators.end())
    FNotificators.push_back(Notificator);
}

void TRecordsViewKv::RemoveNotificator(TRecordsListNotificatorKv* Notificator) {
  FNotificators.erase(std::remove(FNotificators.begin(), FNotificators.end(), Notificator), FNotificators.end());
}

// ---- Tree mode -----------------------------------------------------------------------------------

Integer TRecordsViewKv::AccountableItemsCount() const {
  return FViewAsTreeList ? FMemoryTreeList->AccountableCount() : Count();
}

TMemoryRecordKv* TRecordsViewKv::AccountableRecord(Integer Index) const {
  if (!FViewAsTreeList) return Rec(Index);
  TMemRecViewKv* N = FMemoryTreeList->GetAccountableItem(Index);
  return N ? N->FRec : nullptr;
}

void TRecordsViewKv::SetViewAsTreeList(bool Value) {
  if (Value == FViewAsTreeList) return;
  FViewAsTreeList = Value;
  RefreshFilteredRecsList(true);
}

void TRecordsViewKv::SetTreeViewKeyFieldName(const String& Value) {
  FTreeViewKeyFieldName = Value;
  UpdateFields();
}

void TRecordsViewKv::SetTreeViewRefParentFieldName(const String& Value) {
  FTreeViewRefParentFieldName = Value;
  UpdateFields();
}

void TRecordsViewKv::UpdateFields() {
  TMemTableDataKv* Data = GetMemTableData();
  auto Resolve = [&](const String& Names, TIntArray& Fields) {
    Fields.clear();
    // A storage without a structure yet (a form still being read, a driver's table before it
    // opens) keeps the names; they are resolved when the structure comes.
    if (Names.empty() || !Data || Data->GetDataStruct()->GetCount() == 0) return;
    TList List;
    Data->GetDataStruct()->GetFieldList(&List, Names);
    for (Integer I = 0; I < List.GetCount(); ++I)
      Fields.push_back(static_cast<TMTDataFieldKv*>(List.GetItems(I))->GetIndex());
  };
  Resolve(FTreeViewKeyFieldName, FTreeViewKeyFields);
  Resolve(FTreeViewRefParentFieldName, FTreeViewRefParentFields);
}

void TRecordsViewKv::RebuildMemoryTreeList() {
  FDirect = false;
  FreeNodes();
  TMemTableDataKv* Data = GetMemTableData();
  if (!FViewAsTreeList || !Data) return;
  UpdateFields();
  FMemoryTreeList->PrepareIndexes();
  TRecordsListKv* L = Data->GetRecordsList();
  Integer N = L->GetCount();
  std::vector<TMemRecViewKv*> Nodes;
  Nodes.reserve(size_t(N));
  // Every record has its node before any is placed: a parent found by an index whose node is
  // not in the tree yet counts as absent, as it would for a search of the tree. The identity map
  // is made of them when first asked.
  for (Integer I = 0; I < N; ++I) {
    auto* Node = new TMemRecViewKv(L->GetRec(I));
    Nodes.push_back(Node);
    FSortedList.AppendBulk(Node);
  }
  FMapStale = true;
  FSortedList.EndBulk();
  FMemoryTreeList->SetSortOrder(FSortOrder);
  FMemoryTreeList->BeginBulk();
  TMTScopeExitKv End([this] { FMemoryTreeList->EndBulk(); });
  if (FMemoryTreeList->AddChildrenByKeys(Nodes)) return;
  for (TMemRecViewKv* Node : Nodes) FMemoryTreeList->AddChildAtKey(Node);
}

void TRecordsViewKv::RefreshFilteredRecsTreeList(bool Fresh) {
  if (!FViewAsTreeList) return;
  TMemoryTreeListKv* T = FMemoryTreeList.get();
  T->BeginBulk();
  {
    TMTScopeExitKv End([T] { T->EndBulk(); });
    // A tree just made has every node visible: when every record passes (no filter handler is
    // wanted, no status is read) and no lookup values are made, the states stay as they are.
    TMemTableDataKv* Data = GetMemTableData();
    bool Pass = Fresh && (!FOnFilterRecord || (FOnFilterNeeded && !FOnFilterNeeded())) &&
                FStatusFilter.Contains(usUnmodified) && Data && Data->GetRecordsList()->GetAllUnmodified() &&
                !(FOnCalcLookupBuffer && (!FOnCalcLookupNeeded || FOnCalcLookupNeeded()));
    if (!Pass) T->UpdateNodesState(nullptr);
    if (!T->GetFilterNodeIfParentVisible()) T->ShowSubtreesOfFilteredNodes(nullptr);
    if (!FSortOrder.empty()) T->SortData(true);
  }
  T->SetVisibleItemsObsolete(false);
}

void TRecordsViewKv::SortTreeNodes() {
  if (!FViewAsTreeList) return;
  if (FMemoryTreeList->GetSortOrder() != FSortOrder) FMemoryTreeList->SetSortOrder(FSortOrder);
  else FMemoryTreeList->Resort();
  FMemoryTreeList->SetVisibleItemsObsolete(false);
}

void TRecordsViewKv::RefreshTree(bool NotifyListChanged) {
  // Made and its states found under one bulk: the flat lists are made once, at the end.
  FMemoryTreeList->BeginBulk();
  {
    TMTScopeExitKv End([this] { FMemoryTreeList->EndBulk(); });
    RebuildMemoryTreeList();
    RefreshFilteredRecsTreeList(true);
  }
  if (NotifyListChanged) ViewDataEvent(nullptr, -1, rlnListChangedKv);
  else RecalcAggregates();
}

void TRecordsViewKv::AddTreeNode(TMemoryRecordKv* MemRec) {
  TMemRecViewKv* Node = MapGet(MemRec);
  if (!Node) {
    Node = new TMemRecViewKv(MemRec);
    MapPut(Node);
  }
  try {
    FMemoryTreeList->AddChildAtKey(Node);
  } catch (...) {
    // A node the tree refused stays with no list and no map entry.
    MapRemove(MemRec);
    Forget(Node);
    delete Node;
    throw;
  }
  FMemoryTreeList->UpdateNodeState(Node, true);
}

// The node goes with its record; its descendants are placed anew by key, so they find another
// parent of the same key or go to the top level.
void TRecordsViewKv::DeleteTreeNode(TMemRecViewKv* Node) {
  TMemoryTreeListKv* T = FMemoryTreeList.get();
  std::vector<TMemRecViewKv*> Desc;
  for (Integer I = 0; I < Node->GetNodesCount(); ++I) {
    std::vector<TMemRecViewKv*> Todo{Node->GetNodeItems(I)};
    while (!Todo.empty()) {
      TMemRecViewKv* N = Todo.back();
      Todo.pop_back();
      Desc.push_back(N);
      for (Integer C = N->GetNodesCount() - 1; C >= 0; --C) Todo.push_back(N->GetNodeItems(C));
    }
  }
  TMemRecViewKv* Parent = Node->GetNodeParent();
  T->ExtractNode(Node);
  MapRemove(Node->FRec);
  Forget(Node);
  delete Node;  // its links go, and with them the subtree's links to it
  for (TMemRecViewKv* N : Desc) T->AddChildAtKey(N);
  // Children before parents, so each parent counts its children as they are now.
  for (auto It = Desc.rbegin(); It != Desc.rend(); ++It) T->UpdateNodeState(*It, true);
  if (Parent) T->UpdateNodeState(Parent, true);
}

void TRecordsViewKv::TreeDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action) {
  TMemoryTreeListKv* T = FMemoryTreeList.get();
  if (Action != rlnListChangedKv) T->NotifyIndexes(MemRec, Index, Action);
  switch (Action) {
    case rlnRecAddingKv:
    case rlnRecChangingKv:
      // Refused before the storage changes.
      if (T->CheckReferenceLoop(MemRec, Variant())) throw Exception(RecordsViewKv::SReferenceLoop);
      return;
    case rlnRecAddedKv:
      AddTreeNode(MemRec);
      break;
    case rlnRecChangedKv: {
      TMemRecViewKv* Node = MapGet(MemRec);
      // A record that had left the tree (a cancelled deletion) comes back.
      if (!Node || !Node->GetNodeParent()) {
        AddTreeNode(MemRec);
        break;
      }
      T->UpdateParent(Node);
      T->UpdateNodeState(Node, true);
      break;
    }
    case rlnRecDeletedKv:
    case rlnRecMarkedForDelKv: {
      TMemRecViewKv* Node = MapGet(MemRec);
      if (!Node) return;
      DeleteTreeNode(Node);
      break;
    }
    case rlnListChangedKv:
      RefreshTree(false);
      T->SetVisibleItemsObsolete(true);
      break;
    default:
      return;
  }
  if (T->GetVisibleItemsObsolete()) {
    T->SetVisibleItemsObsolete(false);
    ViewDataEvent(nullptr, -1, rlnListChangedKv);
  } else {
    RecalcAggregates();
  }
}

// ---- Aggregates over the rows --------------------------------------------------------------------

Variant TRecordsViewKv::CalcAggrFieldFunc(const String& FieldName, const String& AggrFuncName) {
  if (FieldName == L"*" && AggrFuncName == L"COUNT") return Variant(Count());
  TMemTableDataKv* Data = GetMemTableData();
  Integer Field = Data ? Data->GetDataStruct()->FieldIndex(FieldName) : -1;
  if (Field < 0) throw Exception(String(RecordsViewKv::SInvalidFieldName) + FieldName);
  enum { afSum, afCount, afMin, afMax, afAvg } Func;
  if (AggrFuncName == L"SUM") Func = afSum;
  else if (AggrFuncName == L"COUNT") Func = afCount;
  else if (AggrFuncName == L"MIN") Func = afMin;
  else if (AggrFuncName == L"MAX") Func = afMax;
  else if (AggrFuncName == L"AVG") Func = afAvg;
  else throw Exception(String(RecordsViewKv::SUnsupportedAggrFunc) + AggrFuncName);
  Variant Result(0), Running = Null;
  ForEachRowRec([&](TMemoryRecordKv* Rec) {
    Variant V = Rec->GetDataValue(Field, dvvValueKv);
    if (VarIsNull(V) || V.IsEmpty()) return;
    switch (Func) {
      case afCount: Result = Result + Variant(1); break;
      case afSum: case afAvg: Result = Result + V; break;
      // Texts in the order the view's sort gives them (the user's collation), not the variants'.
      case afMin: if (VarIsNull(Running) || SortOrderCompareKv(V, Running, FSortOrderCaseInsensitive) < 0) Running = V; break;
      case afMax: if (VarIsNull(Running) || SortOrderCompareKv(V, Running, FSortOrderCaseInsensitive) > 0) Running = V; break;
    }
  });
  if (Func == afMin || Func == afMax) return Running;
  // AVG divides by every row, those without a value included; an empty view has no average.
  if (Func == afAvg) return Count() == 0 ? Variant(Null) : Result / Variant(Count());
  return Result;
}
