#include "kvlib/memtable/memtabledata/RecordsList.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#include "framework/SysUtils.h"
#include "kvlib/memtable/memtabledata/DataFields.h"
#include "kvlib/memtable/memtabledata/Indexes.h"
#include "kvlib/memtable/memtabledata/Internal.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"
#include "kvlib/memtable/memtabledata/RecordsView.h"
#include "kvlib/memtable/memtabledata/Storage.h"

namespace {

using TRecordPtrKv = std::unique_ptr<TMemoryRecordKv>;

// A record's place word holds its chunk's number in 24 bits.
constexpr size_t RecordsChunkIdLimit = 0x00FFFFFF;

// Record identities are never reused across every list of the process: a bookmark kept from one
// list (a table that then shares another's storage) never names a record of another list. Each
// list takes a high half of its own and counts the low halves of its records under it.
std::atomic<UInt64> RecordsListNextIdBase{1};
UInt64 RecordsListNewIdBase() { return RecordsListNextIdBase.fetch_add(1, std::memory_order_relaxed) << 32; }

}  // namespace

namespace RecordsListCopyKv {
// A and B lay values out alike (in the same room too, when SameRoom).
bool SameLayout(const TRecordLayoutKv* A, const TRecordLayoutKv* B, bool SameRoom);
}  // namespace RecordsListCopyKv

TMemoryRecordListKv::~TMemoryRecordListKv() { Clear(); }

void TMemoryRecordListKv::Notify(Pointer Ptr, TListNotification Action) {
  if (FOwnsRecords && Action == lnDeleted) delete static_cast<TMemoryRecordKv*>(Ptr);
  TList::Notify(Ptr, Action);
}

TRecordsListKv::TRecordsListKv(TComponent* AOwner) : TComponent(nullptr) {
  if (AOwner) {
    FMemTableData = dynamic_cast<TMemTableDataKv*>(AOwner);
    if (!FMemTableData) throw Exception(AOwner->ClassName());
  }
  FIndexes = std::make_unique<TMTIndexesKv>(this);
  FChunkSums.push_back(0);
  FIdBase = RecordsListNewIdBase();
}

TRecordsListKv::~TRecordsListKv() {
  // The indexes go first: they only point at the records.
  FIndexes.reset();
  FKeptRead.reset();
  for (Pointer O : FDeltaList)
    if (O) static_cast<TMemoryRecordKv*>(O)->SetUpdateIndex(-1);
  FDeltaList.Clear();
  FDeletedList.Clear();
  FreeAll();
}

TMTDataStructKv* TRecordsListKv::GetDataStruct() const {
  return FMemTableData ? FMemTableData->GetDataStruct() : nullptr;
}

Integer TRecordsListKv::GetRecValCount() const {
  TMTDataStructKv* S = GetDataStruct();
  return S ? S->GetCount() : 0;
}

// ---- Positions ----------------------------------------------------------------------------------

Integer TRecordsListKv::ChunkBase(const TChunk* C) const {
  if (C->Ordinal == FHintOrdinal) return FHintBase;
  size_t O = size_t(C->Ordinal);
  if (O < FBasesKnown) return FBases[O];
  // Summed up the tree while the list changes between lookups; once the lookups since the last
  // change have paid for it, every base from the first changed chunk on is counted in one pass.
  if (++FBaseMisses * 8 >= FChunks.size() - FBasesKnown) {
    FBases.resize(FChunks.size());
    Integer Base = FBasesKnown == 0 ? 0 : FBases[FBasesKnown - 1] + FChunks[FBasesKnown - 1]->Count;
    for (size_t I = FBasesKnown; I < FChunks.size(); ++I) {
      FBases[I] = Base;
      Base += FChunks[I]->Count;
    }
    FBasesKnown = FChunks.size();
    return FBases[O];
  }
  Integer Sum = 0;
  for (size_t I = O; I > 0; I -= I & (~I + 1)) Sum += FChunkSums[I];
  return Sum;
}

void TRecordsListKv::BasesChangedFrom(Integer Ordinal) const {
  FBasesKnown = std::min(FBasesKnown, size_t(std::max(0, Ordinal)));
  FBaseMisses = 0;
  ++FPlaceChanges;
}

// Inline wherever used: a row read, an edit's post and the row after it each ask for a record, and
// out of line its answer comes back through memory, where loading the 4-byte At just stored as 8
// bytes waits for the store (a walk with Next paid a tenth of its time for that).
[[gnu::always_inline]] inline TRecordsListKv::TChunkPlace TRecordsListKv::PlaceOf(Integer Index) const {
  if (Index >= 0 && Index < FCount && FHintOrdinal >= 0 && size_t(FHintOrdinal) < FChunks.size()) {
    TChunk* C = FChunks[size_t(FHintOrdinal)];
    if (Index >= FHintBase && Index < FHintBase + C->Count) return {C, Index - FHintBase};
  }
  return PlaceOfFar(Index);
}

TRecordsListKv::TChunkPlace TRecordsListKv::PlaceOfFar(Integer Index) const {
  if (Index < 0 || Index >= FCount) TList::Error(SListIndexError, Index);
  // A walk in order stays in a chunk or steps to the next one.
  if (FHintOrdinal >= 0 && size_t(FHintOrdinal) < FChunks.size()) {
    TChunk* C = FChunks[size_t(FHintOrdinal)];
    if (Index >= FHintBase && Index < FHintBase + C->Count) return {C, Index - FHintBase};
    if (Index >= FHintBase + C->Count && size_t(FHintOrdinal) + 1 < FChunks.size()) {
      TChunk* Next = FChunks[size_t(FHintOrdinal) + 1];
      Integer Base = FHintBase + C->Count;
      if (Index < Base + Next->Count) {
        FHintOrdinal = Next->Ordinal;
        FHintBase = Base;
        return {Next, Index - Base};
      }
    }
  }
  // Down the Fenwick sums: the last chunk whose records before it are not more than Index.
  size_t N = FChunks.size(), At = 0, Step = 1;
  while (Step * 2 <= N) Step *= 2;
  Integer Rest = Index;
  for (; Step; Step >>= 1)
    if (At + Step <= N && FChunkSums[At + Step] <= Rest) {
      At += Step;
      Rest -= FChunkSums[At];
    }
  FHintOrdinal = Integer(At);
  FHintBase = Index - Rest;
  return {FChunks[At], Rest};
}

Integer TRecordsListKv::PositionOf(const TMemoryRecordKv* Rec) const {
  Cardinal Id = Rec->Chunk();
  if (Id == 0 || Id > FChunkById.size() || !FChunkById[Id - 1]) return -1;
  const TChunk* C = FChunkById[Id - 1];
  Integer At = SlotIn(C, Rec);
  if (At < 0) return -1;
  // The caller most likely asks for the record at this position next.
  FHintBase = ChunkBase(C);
  FHintOrdinal = C->Ordinal;
  return FHintBase + At;
}

void TRecordsListKv::PlacesOf(TMemoryRecordKv* const* Recs, size_t N, TFoundPlace* Places) const {
  const TChunk* Chunks[PlacesAtOnce];
  N = std::min(N, PlacesAtOnce);
  for (size_t K = 0; K < N; ++K) {
    // The rest of the record is read soon after (an index's key).
    __builtin_prefetch(reinterpret_cast<const char*>(Recs[K]) + 64);
    Cardinal Id = Recs[K]->Chunk();
    Chunks[K] = Id == 0 || Id > FChunkById.size() ? nullptr : FChunkById[Id - 1];
  }
  for (size_t K = 0; K < N; ++K) {
    const TChunk* C = Chunks[K];
    Integer Hint = Recs[K]->SlotHint();
    if (C && Hint < C->Count && C->Items[Hint] == Recs[K]) Places[K] = {C->Ordinal, ChunkBase(C), Hint};
    else Places[K] = {};
  }
  // Those moved from their hints, one by one.
  for (size_t K = 0; K < N; ++K) {
    if (Places[K].At >= 0 || !Chunks[K]) continue;
    Integer Position = PositionOf(Recs[K]);
    if (Position >= 0) Places[K] = {FHintOrdinal, FHintBase, Position - FHintBase};
  }
}

Integer TRecordsListKv::SlotIn(const TChunk* C, const TMemoryRecordKv* Rec) {
  Integer Hint = Rec->SlotHint();
  if (Hint < C->Count && C->Items[Hint] == Rec) return Hint;
  // Inserts and deletes in the chunk since the record was placed moved it by as many slots.
  constexpr Integer Near = 8;
  for (Integer D = 1; D <= Near; ++D) {
    if (Hint - D >= 0 && Hint - D < C->Count && C->Items[Hint - D] == Rec) {
      Rec->SetSlotHint(Hint - D);
      return Hint - D;
    }
    if (Hint + D < C->Count && C->Items[Hint + D] == Rec) {
      Rec->SetSlotHint(Hint + D);
      return Hint + D;
    }
  }
  for (Integer I = 0; I < C->Count; ++I)
    if (C->Items[I] == Rec) {
      Rec->SetSlotHint(I);
      return I;
    }
  return -1;
}

void TRecordsListKv::PositionsOf(const std::vector<TMemoryRecordKv*>& Recs, std::vector<Integer>& Positions) const {
  Positions.assign(Recs.size(), -1);
  // The asked records by chunk (a counting sort on the chunk's number).
  std::vector<Integer> Starts(FChunkById.size() + 2, 0);
  auto ChunkNo = [this](const TMemoryRecordKv* R) -> Cardinal {
    Cardinal Id = R->Chunk();
    return Id == 0 || Id > FChunkById.size() || !FChunkById[Id - 1] ? 0 : Id;
  };
  std::vector<Cardinal> Chunks(Recs.size());
  for (size_t I = 0; I < Recs.size(); ++I) ++Starts[(Chunks[I] = ChunkNo(Recs[I])) + 1];
  for (size_t I = 1; I < Starts.size(); ++I) Starts[I] += Starts[I - 1];
  std::vector<Integer> Asked(Recs.size());
  for (size_t I = 0; I < Recs.size(); ++I) Asked[size_t(Starts[Chunks[I]]++)] = Integer(I);
  // Each chunk's records in a small table by address, then its asked records looked up there.
  constexpr size_t Slots = 256;
  static_assert(Slots >= 2 * TChunk::Capacity, "a chunk's table stays half empty");
  const TMemoryRecordKv* Key[Slots];
  Byte At[Slots];
  auto SlotOf = [](const TMemoryRecordKv* R) {
    return size_t((UInt64(reinterpret_cast<uintptr_t>(R)) * 0x9E3779B97F4A7C15ULL) >> 56) & (Slots - 1);
  };
  Integer From = Starts[0];  // the records of no chunk of the list stay at -1
  for (Cardinal Id = 1; Id <= FChunkById.size(); ++Id) {
    Integer To = Starts[Id];
    if (To == From) continue;
    const TChunk* C = FChunkById[Id - 1];
    std::fill(std::begin(Key), std::end(Key), nullptr);
    for (Integer I = 0; I < C->Count; ++I) {
      size_t S = SlotOf(C->Items[I]);
      while (Key[S]) S = (S + 1) & (Slots - 1);
      Key[S] = C->Items[I];
      At[S] = Byte(I);
    }
    Integer Base = ChunkBase(C);
    for (Integer A = From; A < To; ++A) {
      const TMemoryRecordKv* R = Recs[size_t(Asked[size_t(A)])];
      for (size_t S = SlotOf(R); Key[S]; S = (S + 1) & (Slots - 1))
        if (Key[S] == R) {
          Positions[size_t(Asked[size_t(A)])] = Base + At[S];
          break;
        }
    }
    From = To;
  }
}

TRecordsListKv::TChunk* TRecordsListKv::NewChunk(Integer Ordinal) {
  std::unique_ptr<TChunk> C(new TChunk());
  if (FFreeChunkIds.empty()) {
    if (FChunkById.size() >= RecordsChunkIdLimit) throw EListError(L"Too many records");
    FChunkById.push_back(nullptr);
    FFreeChunkIds.push_back(Cardinal(FChunkById.size() - 1));
  }
  // Room beforehand, so the insert below cannot fail; grown by half, not by one, or a list filled
  // from empty copies the chunk table once per chunk.
  if (FChunks.size() == FChunks.capacity()) FChunks.reserve(FChunks.size() + FChunks.size() / 2 + 16);
  C->Id = FFreeChunkIds.back();
  C->Ordinal = Ordinal;
  FFreeChunkIds.pop_back();
  FChunkById[C->Id] = C.get();
  FChunks.insert(FChunks.begin() + Ordinal, C.get());
  return C.release();
}

void TRecordsListKv::FreeChunk(TChunk* C) {
  FChunks.erase(FChunks.begin() + C->Ordinal);
  FChunkById[C->Id] = nullptr;
  FFreeChunkIds.push_back(C->Id);
  delete C;
}

void TRecordsListKv::ReindexChunks(Integer From) {
  size_t N = FChunks.size();
  for (size_t I = size_t(std::max(0, From)); I < N; ++I) FChunks[I]->Ordinal = Integer(I);
  BasesChangedFrom(From);
  FChunkSums.assign(N + 1, 0);
  for (size_t I = 1; I <= N; ++I) {
    FChunkSums[I] += FChunks[I - 1]->Count;
    size_t Up = I + (I & (~I + 1));
    if (Up <= N) FChunkSums[Up] += FChunkSums[I];
  }
  FHintOrdinal = -1;
}

void TRecordsListKv::ChunkResized(const TChunk* C, Integer Delta) {
  for (size_t I = size_t(C->Ordinal) + 1; I < FChunkSums.size(); I += I & (~I + 1)) FChunkSums[I] += Delta;
  FCount += Delta;
  // The chunks after this one begin elsewhere now.
  if (FHintOrdinal > C->Ordinal) FHintOrdinal = -1;
  BasesChangedFrom(C->Ordinal + 1);
}

void TRecordsListKv::PutRecord(TMemoryRecordKv* Rec, TChunk* C, Integer At) {
  // An append moves nothing (and calls nothing).
  if (At < C->Count) std::memmove(C->Items + At + 1, C->Items + At, size_t(C->Count - At) * sizeof(TMemoryRecordKv*));
  C->Items[At] = Rec;
  ++C->Count;
  Rec->SetChunk(C->Id + 1, At);
  ChunkResized(C, 1);
}

void TRecordsListKv::AppendRecord(TMemoryRecordKv* Rec) {
  TChunk* C = FChunks.empty() ? nullptr : FChunks.back();
  if (!C || C->Count == TChunk::Capacity) {
    C = NewChunk(Integer(FChunks.size()));
    // A chunk at the end joins the sums without counting them all anew.
    size_t I = FChunks.size();
    Integer Below = 0;
    for (size_t K = I - 1; K > I - (I & (~I + 1)); K -= K & (~K + 1)) Below += FChunkSums[K];
    FChunkSums.push_back(Below);
  }
  PutRecord(Rec, C, C->Count);
}

void TRecordsListKv::PutIn(Integer Index, TMemoryRecordKv* Rec) {
  if (Index == FCount) {
    AppendRecord(Rec);
    return;
  }
  TChunkPlace P = PlaceOf(Index);
  if (P.Chunk->Count == TChunk::Capacity) {
    // Full: its second half goes to a new chunk after it.
    TChunk* C = P.Chunk;
    TChunk* D = NewChunk(C->Ordinal + 1);
    Integer Half = C->Count / 2;
    D->Count = C->Count - Half;
    std::memcpy(D->Items, C->Items + Half, size_t(D->Count) * sizeof(TMemoryRecordKv*));
    C->Count = Half;
    for (Integer I = 0; I < D->Count; ++I) D->Items[I]->SetChunk(D->Id + 1, I);
    ReindexChunks(C->Ordinal);
    P = P.At < Half ? TChunkPlace{C, P.At} : TChunkPlace{D, P.At - Half};
  }
  PutRecord(Rec, P.Chunk, P.At);
}

TMemoryRecordKv* TRecordsListKv::TakeOut(Integer Index) {
  TChunkPlace P = PlaceOf(Index);
  TChunk* C = P.Chunk;
  TMemoryRecordKv* Rec = C->Items[P.At];
  std::memmove(C->Items + P.At, C->Items + P.At + 1, size_t(C->Count - P.At - 1) * sizeof(TMemoryRecordKv*));
  --C->Count;
  Rec->SetChunk(0);
  ChunkResized(C, -1);
  if (C->Count == 0) {
    ChunkEmptied();
  } else if (size_t(C->Ordinal) + 1 < FChunks.size() && FChunks[size_t(C->Ordinal) + 1]->Count > 0 &&
             C->Count + FChunks[size_t(C->Ordinal) + 1]->Count <= TChunk::Capacity / 2) {
    // Two thin chunks become one, so deletions leave no trail of near-empty ones.
    TChunk* Next = FChunks[size_t(C->Ordinal) + 1];
    Integer Moved = Next->Count;
    std::memcpy(C->Items + C->Count, Next->Items, size_t(Moved) * sizeof(TMemoryRecordKv*));
    for (Integer I = 0; I < Moved; ++I) Next->Items[I]->SetChunk(C->Id + 1, C->Count + I);
    C->Count += Moved;
    Next->Count = 0;
    ChunkResized(C, Moved);
    ChunkResized(Next, -Moved);
    ChunkEmptied();
  }
  return Rec;
}

void TRecordsListKv::ChunkEmptied() {
  // An emptied chunk stays in its place, counting nothing: taking it out would number every chunk
  // after it again. They go all at once when they are a good part of the chunks.
  if (++FEmptyChunks <= 16 || size_t(FEmptyChunks) * 4 <= FChunks.size()) return;
  size_t Kept = 0;
  for (TChunk* C : FChunks) {
    if (C->Count > 0) {
      FChunks[Kept++] = C;
      continue;
    }
    FChunkById[C->Id] = nullptr;
    FFreeChunkIds.push_back(C->Id);
    delete C;
  }
  FChunks.resize(Kept);
  FEmptyChunks = 0;
  ReindexChunks(0);
}

std::vector<TMemoryRecordKv*> TRecordsListKv::AllRecords() const {
  std::vector<TMemoryRecordKv*> Recs;
  Recs.reserve(size_t(FCount));
  for (const TChunk* C : FChunks) Recs.insert(Recs.end(), C->Items, C->Items + C->Count);
  return Recs;
}

void TRecordsListKv::RebuildChunks(const std::vector<TMemoryRecordKv*>& Recs) {
  FEmptyChunks = 0;
  for (TChunk* C : FChunks) delete C;
  FChunks.clear();
  FChunkById.clear();
  FFreeChunkIds.clear();
  FCount = 0;
  size_t Chunks = (Recs.size() + TChunk::Capacity - 1) / TChunk::Capacity;
  FChunks.reserve(Chunks);
  FChunkById.reserve(Chunks);
  size_t At = 0;
  while (At < Recs.size()) {
    std::unique_ptr<TChunk> C(new TChunk());
    C->Id = Cardinal(FChunkById.size());
    C->Ordinal = Integer(FChunks.size());
    C->Count = Integer(std::min<size_t>(TChunk::Capacity, Recs.size() - At));
    for (Integer I = 0; I < C->Count; ++I) {
      C->Items[I] = Recs[At + size_t(I)];
      C->Items[I]->SetChunk(C->Id + 1, I);
    }
    At += size_t(C->Count);
    FCount += C->Count;
    FChunkById.push_back(C.get());
    FChunks.push_back(C.release());
  }
  ReindexChunks(0);
}

void TRecordsListKv::Pack() {
  std::vector<TMemoryRecordKv*> Recs;
  Recs.reserve(size_t(FCount));
  for (const TChunk* C : FChunks)
    for (Integer I = 0; I < C->Count; ++I)
      if (C->Items[I]) Recs.push_back(C->Items[I]);
  if (Integer(Recs.size()) != FCount) RebuildChunks(Recs);
}

void TRecordsListKv::FreeAll() {
  {
    TMemTableFreeBatchKv Batch;
    for (TChunk* C : FChunks)
      for (Integer I = 0; I < C->Count; ++I)
        if (TMemoryRecordKv* Rec = C->Items[I]) {
          // Bound by memory: the records ahead are fetched, both lines of a record.
          if (I + 16 < C->Count) {
            __builtin_prefetch(C->Items[I + 16], 1);
            __builtin_prefetch(reinterpret_cast<const char*>(C->Items[I + 16]) + 64, 1);
          }
          Rec->SetChunk(0);
          TMemoryRecordKv::FreeInto(Rec, Batch);
        }
  }
  RebuildChunks({});
  FAllUnmodified = true;
}

TMemoryRecordKv* TRecordsListKv::RecAt(Integer Index) const {
  TChunkPlace P = PlaceOf(Index);
  return P.Chunk->Items[P.At];
}

Integer TRecordsListKv::RunFrom(Integer Index, TMemoryRecordKv* const*& First) const {
  First = nullptr;
  if (Index < 0 || Index >= FCount) return 0;
  TChunkPlace P = PlaceOf(Index);
  First = P.Chunk->Items + P.At;
  return P.Chunk->Count - P.At;
}

Integer TRecordsListKv::RunAfter(Integer Index, TMemoryRecordKv* const*& First) const {
  First = nullptr;
  if (Index < 0 || Index >= FCount) return 0;
  size_t Next = size_t(PlaceOf(Index).Chunk->Ordinal) + 1;
  if (Next >= FChunks.size()) return 0;
  First = FChunks[Next]->Items;
  return FChunks[Next]->Count;
}

void TRecordsListKv::SetRec(Integer Index, TMemoryRecordKv* Value) {
  TChunkPlace P = PlaceOf(Index);
  TMemoryRecordKv*& Slot = P.Chunk->Items[P.At];
  if (Slot == Value) return;
  ++FChangeCount;
  ++FPlaceChanges;
  // The record put out leaves the list unless it stands elsewhere in it (records swapped in turn).
  if (Slot && Slot->Chunk() == P.Chunk->Id + 1) {
    bool Stays = false;
    for (Integer I = 0; I < P.Chunk->Count && !Stays; ++I) Stays = I != P.At && P.Chunk->Items[I] == Slot;
    if (!Stays) Slot->SetChunk(0);
  }
  Slot = Value;
  if (Value) Value->SetChunk(P.Chunk->Id + 1, P.At);
  FIndexes->MarkStale();
}

Integer TRecordsListKv::IndexOf(TMemoryRecordKv* Item) const {
  if (!Item || Item->GetRecordsList() != this) return -1;
  return PositionOf(Item);
}

// ---- Layouts ------------------------------------------------------------------------------------

TRecordLayoutKv* TRecordsListKv::MakeLayout(Word TextRoom, bool NarrowRoom, const TNarrowSlotsKv& Small) {
  UInt64 Wide = WideSlots();
  auto L = std::make_unique<TRecordLayoutKv>(this, GetDataStruct(), TextRoom, Wide, NarrowRoom, Small);
  if (L->HasTexts()) {
    // The record's block ends on its grain: what it rounds up to goes to the texts.
    size_t Rounded = TMemoryRecordKv::BlockSize(L.get());
    if (Rounded - TMemoryRecordKv::ValuesOffset - L->TextRoomAt <= 0xFFFF)
      L = std::make_unique<TRecordLayoutKv>(this, GetDataStruct(),
                                            Word(Rounded - TMemoryRecordKv::ValuesOffset - L->TextRoomAt), Wide,
                                            NarrowRoom, Small);
  }
  L->IdBase = FIdBase;
  FLayouts.push_back(std::move(L));
  return FLayouts.back().get();
}

UInt64 TRecordsListKv::WideSlots() {
  TMTDataStructKv* S = GetDataStruct();
  Int64 Version = S ? S->GetLayoutVersion() : 0;
  if (FWideStruct != S || FWideVersion != Version) {
    FWide = 0;
    FWideMisses.clear();
    FWideStruct = S;
    FWideVersion = Version;
  }
  return FWide;
}

void TRecordsListKv::NoteWideValue(const TRecordLayoutKv* L, Integer Field) {
  if (Field < 0 || Field >= 64 || !L->Current() || L->Struct != GetDataStruct() || WideSlots() >> Field & 1) return;
  if (FWideMisses.size() <= size_t(Field)) FWideMisses.resize(size_t(Field) + 1);
  if (++FWideMisses[size_t(Field)] < WideAfter) return;
  // New records take 8 bytes for the field.
  FWide |= UInt64(1) << Field;
  FNewLayout = nullptr;
  FFitLayouts.clear();
  FFitStruct = nullptr;
}

TRecordLayoutKv* TRecordsListKv::LayoutOfIds(TRecordLayoutKv* To, UInt64 IdBase) {
  if (To->IdBase == IdBase) return To;
  for (std::unique_ptr<TRecordLayoutKv>& L : FLayouts)
    if (L->IdBase == IdBase && L->Struct == To->Struct && L->Version == To->Version &&
        RecordsListCopyKv::SameLayout(L.get(), To, true))
      return L.get();
  auto L = std::make_unique<TRecordLayoutKv>(*To);
  L->IdBase = IdBase;
  FLayouts.push_back(std::move(L));
  return FLayouts.back().get();
}

void TRecordsListKv::NewIdBase() {
  FIdBase = RecordsListNewIdBase();
  FNextId = 1;
  // New records take layouts of the new high half.
  FNewLayout = nullptr;
  FFitLayouts.clear();
  FFitStruct = nullptr;
}

TRecordLayoutKv* TRecordsListKv::FitLayout(Word Room, bool NarrowRoom, const TNarrowSlotsKv& Small) {
  TMTDataStructKv* S = GetDataStruct();
  Int64 Version = S ? S->GetLayoutVersion() : 0;
  if (FFitStruct != S || FFitVersion != Version) {
    FFitLayouts.clear();
    FFitStruct = S;
    FFitVersion = Version;
  }
  size_t Slot = Room / 4 * 2 + NarrowRoom;
  if (Slot >= FFitLayouts.size()) FFitLayouts.resize(Slot + 1);
  for (const TFitLayout& F : FFitLayouts[Slot])
    if (F.Small == Small) return F.Layout;
  TRecordLayoutKv* L = MakeLayout(Room, NarrowRoom, Small);
  FFitLayouts[Slot].push_back({Small, L});
  return L;
}

TRecordLayoutKv* TRecordsListKv::FittedLayout(const TRecordLayoutKv* L, size_t Bytes, size_t Longest, bool NarrowRoom,
                                              TNarrowSlotsKv Small) {
  if (Longest >= L->LongTextMark()) return nullptr;  // too long for any room: out of line in any block
  // Only integers and dates L keeps in 4 bytes narrow, each to one width.
  Small.Int8 &= L->Int32Fields;
  Small.Int16 &= L->Int32Fields & ~Small.Int8;
  Small.Int24 &= L->Int32Fields & ~(Small.Int8 | Small.Int16);
  Small.Day16 &= L->Date32Fields;
  // What the narrowed integers leave out of the fixed part (a few bits: counted inline, where
  // std::popcount without the processor's instruction is a call).
  auto Bits = [](UInt64 X) {
    size_t N = 0;
    for (; X; X &= X - 1) ++N;
    return N;
  };
  const size_t Saved = 3 * Bits(Small.Int8) + 2 * Bits(Small.Int16) + Bits(Small.Int24) + 2 * Bits(Small.Day16);
  // The least room that holds the texts and ends the block on its grain (8 bytes at least, where
  // texts too long for any room keep the address of their block), in a block no smaller than any
  // record's (values narrowed by their integers may leave less than that).
  size_t RoomAt = L->TextRoomAt - Saved;
  size_t Lead = TMemoryRecordKv::ValuesOffset + RoomAt, Grain = L->BlockGrain();
  size_t End = std::max(Lead + std::max(Bytes, sizeof(void*)), TMemoryRecordKv::ValuesOffset + TMemoryRecordKv::MinValueBytes);
  size_t Room = L->HasTexts() ? ((End + Grain - 1) & ~(Grain - 1)) - Lead : 0;
  // A block past the pool's small ones would come from the system heap, record by record.
  if ((Room == L->TextRoom && NarrowRoom == L->NarrowRoom && !Saved) || Lead + Room > 1024) return nullptr;
  TRecordLayoutKv* To = FitLayout(Word(Room), NarrowRoom && L->HasTexts(), Small);
  if ((L->HasTexts() && To->TextRoom != Room) || To->TextRoomAt != RoomAt || To->LengthBytes != L->LengthBytes ||
      To->Narrow != L->Narrow || !(To->Small == Small))
    return nullptr;
  return To;
}

TMemoryRecordKv* TRecordsListKv::FitRecord(TMemoryRecordKv* Rec) {
  const TRecordLayoutKv* L = Rec->Layout();
  if (!L || L->List != this || !L->Current() || L->IdBase != FIdBase || Rec->HasChanges() || Rec->ValuesOut() ||
      Rec->GetAttached())
    return Rec;
  TPackedValuesKv From = Rec->Current();
  // Integers in 1, 2 or 3 bytes and dates in 2 where their values fit (a Null one keeps its 4).
  TNarrowSlotsKv Small;
  for (size_t I = 0; I < L->Fields.size() && I < 64; ++I) {
    if (From.State(Integer(I)) != pstValueKv) continue;
    if (L->Fields[I].Kind == pskInteger) Small.NoteInteger(Integer(I), From.Ref(Integer(I)).Int);
    else if (L->Fields[I].Kind == pskDate32) Small.NoteDate(Integer(I), From.Ref(Integer(I)).Float);
  }
  size_t Chars = 0, Longest = 0;
  // A byte a character when every text is of the narrow alphabet.
  bool Narrow = true;
  for (Word F : L->TextFields) {
    const TPackedTextKv T = From.Text(F);
    Longest = std::max(Longest, T.Size);
    Chars += T.Size;
    Narrow = Narrow && (T.Narrow || MTNarrowableKv(static_cast<const Char*>(T.At), T.Size));
  }
  TRecordLayoutKv* To = FittedLayout(L, Chars * (Narrow ? 1 : sizeof(Char)), Longest, Narrow, Small);
  if (!To) return Rec;
  size_t Room = To->TextRoom;
  void* Block = MemTableAllocFineKv(TMemoryRecordKv::BlockSize(To));
  auto* Fit = ::new (Block) TMemoryRecordKv();
  Fit->SetLayout(To);
  Fit->FId = Rec->FId;
  Fit->FPlace = Rec->FPlace;
  TPackedValuesKv Into = Fit->Current();
  const size_t Bytes = Chars * To->RoomCharBytes();
  if (To->TextRoomAt != L->TextRoomAt) {
    // Integers narrowed: the values go over one by one.
    Into.Init();
    Into.CopyAcross(From);
  } else if (L->VariantCount == 0 && !From.TextsOutOfLine() && To->NarrowRoom == L->NarrowRoom) {
    // Plain values: the fixed part and the texts are bytes, copied as they are.
    std::memcpy(Into.Data(), From.Data(), L->TextRoomAt + Bytes);
    std::memset(Into.Data() + L->TextRoomAt + Bytes, 0, Room - Bytes);
  } else if (L->VariantCount == 0 && !From.TextsOutOfLine() && To->NarrowRoom) {
    // The fixed part as it is, the texts' units made bytes.
    std::memcpy(Into.Data(), From.Data(), L->TextRoomAt);
    MTNarrowKv(reinterpret_cast<const Char*>(From.Data() + L->TextRoomAt), Chars, Into.Data() + L->TextRoomAt);
    std::memset(Into.Data() + L->TextRoomAt + Bytes, 0, Room - Bytes);
  } else {
    Into.Init();
    Into.CopyFrom(From);
  }
  delete Rec;
  return Fit;
}

TRecordLayoutKv* TRecordsListKv::CurrentLayout() {
  TMTDataStructKv* S = GetDataStruct();
  if (FNewLayout && FNewLayout->Struct == S && FNewLayout->Current()) return FNewLayout;
  // Room for texts of the declared sizes, up to 16 characters each, until texts are seen.
  size_t Room = 0;
  for (Integer I = 0; S && I < S->GetCount(); ++I) {
    TMTDataFieldKv* F = S->GetDataField(I);
    TVarType T = F->VarDataType();
    if (T == varUString || T == varString || T == varOleStr) Room += size_t(std::clamp(F->GetSize(), 0, 16)) * sizeof(Char);
  }
  if (FTextRecords > 0) {
    TRecordLayoutKv Probe(this, S, 0, WideSlots());
    Room = BestTextRoom(Probe);
  }
  FNewLayout = MakeLayout(Word(std::min<size_t>(Room, 4096)));
  return FNewLayout;
}

size_t TRecordsListKv::BestTextRoom(const TRecordLayoutKv& L) const {
  // What a room costs a record: itself, and for texts it cannot hold a block of their own (their
  // lengths and characters) beside it. The room that costs least over the texts taken so far,
  // counted for a record block that ends on the pool's grain.
  size_t Texts = L.TextFields.size();
  auto Block = [Texts](size_t Chars) { return (sizeof(Cardinal) * (2 + Texts) + Chars * sizeof(Char) + 7) / 8 * 8; };
  size_t Lead = TMemoryRecordKv::ValuesOffset + L.TextRoomAt, Grain = L.BlockGrain();
  size_t First = (Grain - Lead % Grain) % Grain;
  while (First < sizeof(void*)) First += Grain;
  size_t Best = First;
  double BestCost = -1;
  double Records = double(FTextRecords);
  for (size_t Room = First; Room <= TextSizeBuckets * sizeof(Char); Room += Grain) {
    double Out = 0;
    for (size_t Chars = Room / sizeof(Char) + 1; Chars < TextSizeBuckets; ++Chars)
      Out += double(FTextSizes[Chars]) * double(Block(Chars));
    // Longer texts than the buckets count: at their own average.
    Int64 Long = FTextSizes[TextSizeBuckets];
    if (Long > 0) Out += double(Long) * double(Block(size_t(FLongTextChars / Long)));
    double Cost = double(Room) + Out / Records;
    if (BestCost < 0 || Cost < BestCost) {
      BestCost = Cost;
      Best = Room;
    }
  }
  return Best;
}

void TRecordsListKv::NoteTexts(const TMemoryRecordKv* Rec) {
  const TRecordLayoutKv* L = Rec->Layout();
  if (!L || !L->HasTexts()) return;
  // A record just made keeps its values in its own block: read there (a load notes every record).
  TPackedValuesKv V(nullptr, nullptr);
  size_t Chars = Rec->PlainValues(V) ? V.TextChars() : Rec->Current().TextChars();
  if (Chars < TextSizeBuckets) {
    ++FTextSizes[Chars];
  } else {
    ++FTextSizes[TextSizeBuckets];
    FLongTextChars += Int64(Chars);
  }
  if (++FTextRecords < FNextRoomCheck) return;
  FNextRoomCheck *= 4;
  // New records keep the room that costs least for the texts taken so far.
  if (FNewLayout && FNewLayout->Current() &&
      std::abs(Int64(FNewLayout->TextRoom) - Int64(BestTextRoom(*FNewLayout))) < 8)
    return;
  FNewLayout = nullptr;
  CurrentLayout();
}

void TRecordsListKv::RelayoutAll() {
  // The layout asked for each record: once a field's values have often not fit its 4 bytes, the
  // records after take 8 (else every record of such values would keep them beside it).
  for (TChunk* C : FChunks)
    for (Integer I = 0; I < C->Count; ++I) {
      TMemoryRecordKv* Rec = C->Items[I];
      if (Rec && !Rec->Layout()->Current()) Rec->Relayout(CurrentLayout());
    }
  FIndexes->MarkStale();
}

void TRecordsListKv::TakeLaidValues(TLaidValuesKv& Laid) {
  for (Integer R = 0; R < FCount && size_t(R) < Laid.size(); ++R) {
    TMemoryRecordKv* Rec = GetRec(R);
    Rec->CheckLayout();
    Rec->SetCurrentValues(Laid[size_t(R)].first);
    if (!Laid[size_t(R)].second.empty()) Rec->SetOldValues(Laid[size_t(R)].second);
  }
  FIndexes->MarkStale();
}

// ---- The indexes behind the notifications ---------------------------------------------------------

bool TRecordsListKv::HasActiveIndexes() const {
  for (Integer I = 0; I < FIndexes->GetCount(); ++I)
    if (FIndexes->GetItems(I)->IsMaintained()) return true;
  return false;
}

bool TRecordsListKv::KeysField(Integer Field) const {
  for (Integer I = 0; I < FIndexes->GetCount(); ++I)
    if (FIndexes->GetItems(I)->UsesField(Field)) return true;
  return false;
}

void TRecordsListKv::Rekey(TMemoryRecordKv* Rec, const std::function<void()>& Write) {
  ++FChangeCount;
  FIndexes->BeginRekey(Rec);
  TMTScopeExitKv Done([&] { FIndexes->EndRekey(Rec); });
  Write();
}

void TRecordsListKv::ReplaceInIndexes(TMemoryRecordKv* Rec) {
  ++FChangeCount;
  if (FIndexes->GetCount() > 0) FIndexes->Notify(Rec, Rec->GetIndex(), rlnRecChangedKv);
}

// ---- Records ------------------------------------------------------------------------------------

TMemoryRecordKv* TRecordsListKv::NewRecord() {
  if (FNextId == 0) NewIdBase();  // every low half of this high half taken
  TMemoryRecordKv* Rec = TMemoryRecordKv::Make(CurrentLayout());
  Rec->FId = FNextId++;
  return Rec;
}

TMemoryRecordKv* TRecordsListKv::NewRecordFitting(const std::vector<Integer>& CharsOf, bool* Fitted, bool Narrow,
                                                  const TNarrowSlotsKv& Small) {
  if (FNextId == 0) NewIdBase();
  TRecordLayoutKv* L = CurrentLayout();
  if (Fitted) *Fitted = true;
  if (!L->HasTexts() && Small.Any()) {
    if (TRecordLayoutKv* To = FittedLayout(L, 0, 0, false, Small)) L = To;
  } else if (L->HasTexts()) {
    size_t Bytes = 0, Longest = 0;
    bool Known = true;
    for (Word F : L->TextFields) {
      if (F >= CharsOf.size() || CharsOf[F] < 0) {
        Known = false;
        break;
      }
      Longest = std::max(Longest, size_t(CharsOf[F]));
      Bytes += size_t(CharsOf[F]) * (Narrow ? 1 : sizeof(Char));
    }
    // One block, made at its size, instead of a block of the list's room and its copy.
    if (Fitted) *Fitted = Known;
    if (Known)
      if (TRecordLayoutKv* To = FittedLayout(L, Bytes, Longest, Narrow, Small)) L = To;
  }
  TMemoryRecordKv* Rec = TMemoryRecordKv::Make(L);
  Rec->FId = FNextId++;
  return Rec;
}

namespace RecordsListCopyKv {
bool SameLayout(const TRecordLayoutKv* A, const TRecordLayoutKv* B, bool SameRoom) {
  if (A == B) return true;
  if ((SameRoom && (A->Size != B->Size || A->TextRoom != B->TextRoom)) || A->VariantsAt != B->VariantsAt ||
      A->VariantCount != B->VariantCount || A->StatesAt != B->StatesAt || A->LengthBytes != B->LengthBytes ||
      A->NarrowRoom != B->NarrowRoom ||
      A->TextRoomAt != B->TextRoomAt || A->Fields.size() != B->Fields.size() || A->TextFields != B->TextFields)
    return false;
  for (size_t I = 0; I < A->Fields.size(); ++I) {
    const TPackedFieldKv &FA = A->Fields[I], &FB = B->Fields[I];
    if (FA.Kind != FB.Kind || FA.VarType != FB.VarType || FA.Offset != FB.Offset || FA.TextNo != FB.TextNo)
      return false;
  }
  return true;
}
}  // namespace RecordsListCopyKv

TMemoryRecordKv* TRecordsListKv::NewRecordCopy(TMemoryRecordKv* Source) {
  TPackedValuesKv From(nullptr, nullptr);
  if (!Source->PlainValues(From)) return nullptr;
  TRecordLayoutKv* L = CurrentLayout();
  // A source whose block was fitted to its texts differs from the list's layout in its room alone.
  if (!RecordsListCopyKv::SameLayout(L, From.Layout(), false)) return nullptr;
  std::unique_ptr<TMemoryRecordKv> Rec(NewRecord());
  Rec->Current().CopyFrom(From);
  return FitRecord(Rec.release());
}

void TRecordsListKv::Notify(TMemoryRecordKv* Rec, Integer Index, TRecordsListNotification Action) {
  ++FChangeCount;
  if (FUpdateCount > 0) {
    // Dropped: the indexes are rebuilt when the update ends, or when used before.
    FIndexes->MarkStale();
    return;
  }
  if (!FIndexesCurrent && FIndexes->GetCount() > 0) FIndexes->Notify(Rec, Index, Action);
  if (FMemTableData) FMemTableData->Notify(Rec, Index, Action);
}

void TRecordsListKv::RecordMoved(TMemoryRecordKv* Item, Integer OldIndex, Integer NewIndex) {
  ++FChangeCount;
  FIndexes->RecordMoved(Item, OldIndex, NewIndex);
  if (FMemTableData) FMemTableData->RecordMoved(Item, OldIndex, NewIndex);
}

void TRecordsListKv::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Notify(nullptr, -1, rlnListChangedKv);
}

void TRecordsListKv::TakeDeltaSlot(TMemoryRecordKv* Rec) { Rec->SetUpdateIndex(FDeltaList.Add(Rec)); }

void TRecordsListKv::EmptyDeltaSlot(TMemoryRecordKv* Rec) {
  Integer Slot = Rec->GetUpdateIndex();
  if (Slot >= 0 && Slot < FDeltaList.GetCount() && FDeltaList.GetItems(Slot) == Rec) FDeltaList.SetItems(Slot, nullptr);
  Rec->SetUpdateIndex(-1);
}

bool TRecordsListKv::HasApplier() const { return FMemTableData && FMemTableData->HasApplier(); }

void TRecordsListKv::SetAutoIncValue(TMemoryRecordKv* Rec) {
  if (FMemTableData) FMemTableData->SetAutoIncValue(Rec);
}

void TRecordsListKv::InternalAddRecord(TMemoryRecordKv* Rec, Integer Index, bool Fetching, bool Append) {
  if (Rec->GetRecordsList() != this) throw Exception(L"Record.RecordsList is not the same.");
  if (Rec->GetAttached()) throw Exception(L"The record is already attached to RecordsList.");
  Integer At = Append ? FCount : Index;
  if (At < 0 || At > FCount) TList::Error(SListIndexError, At);
  Rec->CheckLayout();
  Notify(Rec, At, rlnRecAddingKv);
  if (!Fetching) SetAutoIncValue(Rec);
  if (!FCachedUpdates && !Fetching && HasApplier()) ApplyImmediately(Rec, akInsert);
  PutIn(At, Rec);
  NoteTexts(Rec);
  if (FCachedUpdates) {
    Rec->SetUpdateStatus(usInserted);
    if (Rec->GetUpdateIndex() < 0) TakeDeltaSlot(Rec);
  } else {
    Rec->SetUpdateStatus(usUnmodified);
  }
  Rec->SetEditState(resBrowseKv);
  Notify(Rec, At, rlnRecAddedKv);
}

Integer TRecordsListKv::AddRecord(TMemoryRecordKv* Rec) {
  InternalAddRecord(Rec, -1, false, true);
  return FCount - 1;
}

void TRecordsListKv::InsertRecord(Integer Index, TMemoryRecordKv* Rec) { InternalAddRecord(Rec, Index, false, false); }

Integer TRecordsListKv::FetchRecord(TMemoryRecordKv* Rec) {
  bool Saved = FCachedUpdates;
  FCachedUpdates = false;
  TMTScopeExitKv Restore([&] { FCachedUpdates = Saved; });
  InternalAddRecord(Rec, -1, true, true);
  return FCount - 1;
}

void TRecordsListKv::DeleteRecord(Integer Index) {
  TMemoryRecordKv* Rec = GetRec(Index);
  if (!FCachedUpdates) {
    PersistDeleteRecord(Index);
    return;
  }
  if (Rec->GetUpdateStatus() == usDeleted) throw Exception(L"Can't MarkDel the Deleted record");
  if (Rec->GetUpdateStatus() == usInserted) {
    EmptyDeltaSlot(Rec);
    PersistDeleteRecord(Index);
    return;
  }
  // A modified record keeps the values it had before its first change, so cancelling the
  // deletion gives back the original record rather than its edited form.
  Rec->SetUpdateError(nullptr);
  Rec->SetUpdateStatus(usDeleted);
  if (Rec->GetUpdateIndex() < 0) TakeDeltaSlot(Rec);
  Notify(Rec, Index, rlnRecMarkedForDelKv);
}

void TRecordsListKv::PersistDeleteRecord(Integer Index) {
  TMemoryRecordKv* Rec = GetRec(Index);
  Notify(Rec, Index, rlnRecDeletingKv);
  if (!FCachedUpdates && HasApplier()) ApplyImmediately(Rec, akDelete);
  TRecordPtrKv Gone(TakeOut(Index));
  EmptyDeltaSlot(Rec);
  Notify(Rec, Index, rlnRecDeletedKv);
}

void TRecordsListKv::DeleteRecords(const std::vector<TRecordsRangeKv>& RecordsRanges) {
  if (FCachedUpdates) throw Exception(L"Delete a range of record in CachedUpdates mode is not supported");
  PersistDeleteRecords(RecordsRanges);
}

void TRecordsListKv::PersistDeleteRecords(const std::vector<TRecordsRangeKv>& RecordsRanges) {
  for (const TRecordsRangeKv& R : RecordsRanges)
    if (R.LowIndex < 0 || R.HighIndex >= FCount || R.LowIndex > R.HighIndex)
      TList::Error(SListIndexError, R.LowIndex < 0 ? R.LowIndex : R.HighIndex);
  bool Apply = !FCachedUpdates && HasApplier();
  std::vector<TMemoryRecordKv*> Gone;
  size_t Most = 0;
  for (const TRecordsRangeKv& R : RecordsRanges) Most += size_t(R.HighIndex - R.LowIndex + 1);
  Gone.reserve(Most);  // taking a record out never fails for want of room
  {
    // The records whose deletion was made leave the list even when the applier refuses a later one.
    TMTScopeExitKv Finish([&] {
      Pack();
      // The indexes drop the entries of the records that went in one pass instead of sorting anew.
      for (Integer I = 0; I < FIndexes->GetCount(); ++I) FIndexes->GetItems(I)->RecordsRemoved();
      for (TMemoryRecordKv* Rec : Gone) {
        EmptyDeltaSlot(Rec);
        delete Rec;
      }
    });
    for (const TRecordsRangeKv& R : RecordsRanges)
      for (Integer I = R.LowIndex; I <= R.HighIndex; ++I) {
        TChunkPlace P = PlaceOf(I);
        TMemoryRecordKv* Rec = P.Chunk->Items[P.At];
        if (!Rec) continue;
        if (Apply) ApplyImmediately(Rec, akDelete);
        P.Chunk->Items[P.At] = nullptr;
        ++FPlaceChanges;
        Rec->SetChunk(0);
        Gone.push_back(Rec);
      }
  }
  FIndexesCurrent = true;
  TMTScopeExitKv Current([this] { FIndexesCurrent = false; });
  Notify(nullptr, -1, rlnListChangedKv);
}

void TRecordsListKv::PersistRemoveRecord(Integer Index) {
  TMemoryRecordKv* Rec = GetRec(Index);
  Notify(Rec, Index, rlnRecDeletingKv);
  FDeletedList.Add(Rec);
  TakeOut(Index);
  Notify(Rec, Index, rlnRecDeletedKv);
}

void TRecordsListKv::PersistRemoveRecordInBatch(TMemoryRecordKv* Rec) {
  Integer Index = Rec->GetIndex();
  Notify(Rec, Index, rlnRecDeletingKv);
  FDeletedList.Add(Rec);
  TChunkPlace P = PlaceOf(Index);
  P.Chunk->Items[P.At] = nullptr;
  ++FPlaceChanges;
  Rec->SetChunk(0);
  Notify(Rec, Index, rlnRecDeletedKv);
}

void TRecordsListKv::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  TMemoryRecordKv* Rec = GetRec(CurIndex);
  if (NewIndex < 0 || NewIndex >= FCount) TList::Error(SListIndexError, NewIndex);
  TakeOut(CurIndex);
  PutIn(NewIndex, Rec);
  RecordMoved(Rec, CurIndex, NewIndex);
}

Variant TRecordsListKv::GetValue(Integer RecNo, Integer ValNo) const {
  TMemoryRecordKv* Rec = GetRec(RecNo);
  if (ValNo < 0 || ValNo >= Rec->FieldCount()) TList::Error(SListIndexError, ValNo);
  Rec->CheckLayout();
  return Rec->RefIn(Rec->Current(), TMemoryRecordKv::vsCurrent, ValNo).ToVariant();
}

void TRecordsListKv::SetValue(Integer RecNo, Integer ValNo, const Variant& Value) {
  TMemoryRecordKv* Rec = GetRec(RecNo);
  if (ValNo < 0 || ValNo >= Rec->FieldCount()) TList::Error(SListIndexError, ValNo);
  Rec->CheckLayout();
  ChangeValues(Rec, RecNo, [&] {
    TPackedValuesKv Cur = Rec->Current();
    Rec->StoreIn(Cur, TMemoryRecordKv::vsCurrent, ValNo, Value);
  });
  Notify(Rec, RecNo, rlnRecChangedKv);
}

void TRecordsListKv::ChangeValues(TMemoryRecordKv* Rec, Integer Index, const std::function<void()>& Change) {
  // The new values are in place while the listeners are asked, so a unique index sees the new
  // key and can refuse it; the values before stand as the record's current ones meanwhile (an
  // open edit keeps its own copy). A refusal puts the values back.
  Rec->CheckLayout();
  bool OwnCopy = !Rec->HasTmpOld();
  TValuesCopyPtrKv Before(TValuesCopyKv::Make(Rec->Layout(), nullptr));
  TPackedValuesKv Saved = Before->Values();
  Rec->CopySet(Saved, TMemoryRecordKv::vsSaved, Rec->Current(), TMemoryRecordKv::vsCurrent);
  if (OwnCopy) Rec->TakeTmpOld();
  TMTScopeExitKv DropCopy([&] {
    if (OwnCopy) Rec->DropTmpOld();
  });
  TMTScopeExitKv DropSaved([&] {
    Rec->DropOddSet(TMemoryRecordKv::vsSaved);
    Rec->ReleaseChanges();
  });
  TMTScopeExitKv PutBack([&] {
    TPackedValuesKv Cur = Rec->Current();
    Rec->CopySet(Cur, TMemoryRecordKv::vsCurrent, Saved, TMemoryRecordKv::vsSaved);
  });
  Change();
  Notify(Rec, Index, rlnRecChangingKv);
  PutBack.Dismiss();
}

void TRecordsListKv::SortData(const TCompareRecords& Compare, TObject* ParamSort) {
  if (FCount > 1) QuickSort(0, FCount - 1, Compare, ParamSort);
  Notify(nullptr, -1, rlnListChangedKv);
}

namespace {

void RecordsQuickSort(std::vector<TMemoryRecordKv*>& Items, Integer L, Integer R, const TCompareRecords& Compare,
                      TObject* ParamSort) {
  while (L < R) {
    Integer I = L, J = R;
    TMemoryRecordKv* P = Items[size_t((L + R) >> 1)];
    do {
      while (Compare(Items[size_t(I)], P, ParamSort) < 0) ++I;
      while (Compare(Items[size_t(J)], P, ParamSort) > 0) --J;
      if (I <= J) {
        if (I != J) std::swap(Items[size_t(I)], Items[size_t(J)]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) RecordsQuickSort(Items, L, J, Compare, ParamSort);
    L = I;
  }
}

}  // namespace

void TRecordsListKv::QuickSort(Integer L, Integer R, const TCompareRecords& Compare, TObject* ParamSort) {
  if (L < 0 || R >= FCount || L >= R) return;
  std::vector<TMemoryRecordKv*> Items = AllRecords();
  RecordsQuickSort(Items, L, R, Compare, ParamSort);
  RebuildChunks(Items);
  FIndexes->MarkStale();
}

void TRecordsListKv::Clear() {
  FKeptRead.reset();
  FDeletedList.Clear();
  for (Pointer O : FDeltaList)
    if (O) static_cast<TMemoryRecordKv*>(O)->SetUpdateIndex(-1);
  FDeltaList.Clear();
  for (Integer I = 0; I < FIndexes->GetCount(); ++I) FIndexes->GetItems(I)->ClearIndex();
  FreeAll();
  Notify(nullptr, -1, rlnListChangedKv);
}

bool TRecordsListKv::HasCachedChanges() const {
  for (Pointer O : FDeltaList)
    if (O) return true;
  return false;
}

void TRecordsListKv::MergeChangeLog() {
  Integer Live = 0;
  TMemoryRecordKv* Single = nullptr;
  for (Pointer O : FDeltaList)
    if (O) {
      ++Live;
      Single = static_cast<TMemoryRecordKv*>(O);
    }
  if (FDeltaList.GetCount() == 0) return;
  if (Live == 1) {
    Single->MergeChanges();
  } else if (Live > 1) {
    BeginUpdate();
    TMTScopeExitKv Close([this] {
      Pack();
      EndUpdate();
    });
    std::vector<TMemoryRecordKv*> Recs;
    for (Pointer O : FDeltaList)
      if (O) Recs.push_back(static_cast<TMemoryRecordKv*>(O));
    for (TMemoryRecordKv* Rec : Recs) Rec->MergeChangesInList(true);
  }
  FDeletedList.Clear();
  FDeltaList.Clear();
}

void TRecordsListKv::CancelUpdates() {
  for (Integer I = FCount - 1; I >= 0; --I) {
    TMemoryRecordKv* Rec = GetRec(I);
    switch (Rec->GetUpdateStatus()) {
      case usModified:
      case usDeleted:
        if (Rec->HasOldData()) {
          TPackedValuesKv Cur = Rec->Current();
          Rec->CopySet(Cur, TMemoryRecordKv::vsCurrent, Rec->FindChanges()->Old->Values(), TMemoryRecordKv::vsOld);
        }
        Rec->ClearOldData();
        Rec->SetUpdateStatus(usUnmodified);
        Rec->SetUpdateIndex(-1);
        Rec->SetUpdateError(nullptr);
        break;
      case usInserted: {
        EmptyDeltaSlot(Rec);
        TRecordPtrKv Gone(TakeOut(I));
        break;
      }
      default:
        break;
    }
  }
  FDeltaList.Clear();
  FIndexes->MarkStale();
  Notify(nullptr, -1, rlnListChangedKv);
}

void TRecordsListKv::RevertRecord(Integer Index) {
  TMemoryRecordKv* Rec = GetRec(Index);
  if (Rec->GetUpdateStatus() == usInserted) {
    EmptyDeltaSlot(Rec);
    PersistDeleteRecord(Index);
  } else {
    // A reverted record keeps no change: its slot no longer counts as one waiting.
    bool Logged = Rec->GetUpdateStatus() != usUnmodified;
    Rec->RevertRecord();
    if (Logged) EmptyDeltaSlot(Rec);
  }
}

void TRecordsListKv::RefreshRecord(Integer Index, TMemoryRecordKv* FromRec) { GetRec(Index)->RefreshRecord(FromRec); }

void TRecordsListKv::CleanupChangedRecs() {
  FDeletedList.Clear();
  FDeltaList.Pack();
  // The slots moved: each record learns its new one.
  for (Integer I = 0; I < FDeltaList.GetCount(); ++I) static_cast<TMemoryRecordKv*>(FDeltaList.GetItems(I))->SetUpdateIndex(I);
}

void TRecordsListKv::ApplyImmediately(TMemoryRecordKv* Rec, TApplyKind Kind) {
  auto ValuesOf = [Rec](TDataValueVersionKv Version) {
    TRecDataValues V;
    for (Integer I = 0; I < Rec->FieldCount(); ++I) V.push_back(Rec->GetDataValue(I, Version));
    return V;
  };
  std::unique_ptr<TMemTableDataShadowKv> Shadow(new TMemTableDataShadowKv(FMemTableData));
  TRecordsListKv* SL = Shadow->GetRecordsList();
  SL->SetCachedUpdates(true);
  TRecordPtrKv Made(SL->NewRecord());
  TMemoryRecordKv* S = Made.get();
  switch (Kind) {
    case akModify:
      S->SetCurrentValues(ValuesOf(dvvOldestValue));
      SL->FetchRecord(S);
      Made.release();  // the shadow list has it
      S->Edit();
      S->SetCurrentValues(ValuesOf(dvvValueKv));
      S->Post();
      break;
    case akInsert:
      S->SetCurrentValues(ValuesOf(dvvValueKv));
      S->Post();
      Made.release();
      break;
    case akDelete:
      S->SetCurrentValues(ValuesOf(dvvOldestValue));
      SL->FetchRecord(S);
      Made.release();
      SL->DeleteRecord(S->GetIndex());
      break;
  }
  FMemTableData->ApplyUpdates(Shadow.get());
  if (Kind != akDelete) Rec->SetCurrentValues(S->GetCurrentValues());
}

void TRecordsListKv::LinkLayout(TRecordLayoutKv* L) {
  TMTDataStructKv* S = GetDataStruct();
  bool Same = S && L->Count() == S->GetCount();
  for (Integer I = 0; Same && I < L->Count(); ++I) Same = L->Fields[size_t(I)].VarType == S->GetDataField(I)->VarDataType();
  if (Same) {
    for (Integer I = 0; I < L->Count(); ++I) L->Fields[size_t(I)].GUID = S->GetDataField(I)->GetGUID();
    L->Struct = S;
    L->Version = S->GetLayoutVersion();
  }
  L->List = this;
}

void TRecordsListKv::RelinkLayouts() {
  for (std::unique_ptr<TRecordLayoutKv>& L : FLayouts) LinkLayout(L.get());
}

namespace {

// The items of two lists exchanged, neither freeing what it owns meanwhile.
void SwapListItems(TMemoryRecordListKv& A, TMemoryRecordListKv& B) {
  std::vector<Pointer> ItemsA(A.begin(), A.end()), ItemsB(B.begin(), B.end());
  const bool OwnsA = A.GetOwnsRecords(), OwnsB = B.GetOwnsRecords();
  A.SetOwnsRecords(false);
  B.SetOwnsRecords(false);
  A.Clear();
  B.Clear();
  for (Pointer P : ItemsB) A.TList::Add(P);
  for (Pointer P : ItemsA) B.TList::Add(P);
  A.SetOwnsRecords(OwnsA);
  B.SetOwnsRecords(OwnsB);
}

}  // namespace

void TRecordsListKv::SwapRecords(TRecordsListKv* Other) {
  // The indexes' entries point at the records: they go, and are made again when next used.
  for (TRecordsListKv* L : {this, Other})
    for (Integer I = 0; I < L->FIndexes->GetCount(); ++I) L->FIndexes->GetItems(I)->ClearIndex();
  std::swap(FChunks, Other->FChunks);
  std::swap(FChunkById, Other->FChunkById);
  std::swap(FFreeChunkIds, Other->FFreeChunkIds);
  std::swap(FChunkSums, Other->FChunkSums);
  std::swap(FCount, Other->FCount);
  std::swap(FLayouts, Other->FLayouts);
  std::swap(FNewLayout, Other->FNewLayout);
  std::swap(FIdBase, Other->FIdBase);  // the high half goes with the layouts that carry it
  std::swap(FNextId, Other->FNextId);
  std::swap(FTextSizes, Other->FTextSizes);
  std::swap(FLongTextChars, Other->FLongTextChars);
  std::swap(FTextRecords, Other->FTextRecords);
  std::swap(FNextRoomCheck, Other->FNextRoomCheck);
  std::swap(FChanges, Other->FChanges);
  std::swap(FWide, Other->FWide);  // what the records' values need goes with them
  std::swap(FWideMisses, Other->FWideMisses);
  std::swap(FWideStruct, Other->FWideStruct);
  std::swap(FWideVersion, Other->FWideVersion);
  std::swap(FAllUnmodified, Other->FAllUnmodified);
  std::swap(FKeptRead, Other->FKeptRead);
  SwapListItems(FDeltaList, Other->FDeltaList);
  SwapListItems(FDeletedList, Other->FDeletedList);
  for (TRecordsListKv* L : {this, Other}) {
    L->FFitLayouts.clear();  // layouts of the other list now
    L->FFitStruct = nullptr;
    L->FHintOrdinal = -1;
    L->FHintBase = 0;
    L->BasesChangedFrom(0);
    L->RelinkLayouts();
    L->Notify(nullptr, -1, rlnListChangedKv);
  }
}

void TRecordsListKv::AdoptRecords(TRecordsListKv* From) {
  // The records a scratch list kept from its read, or those in its list.
  std::unique_ptr<TReadRecords> Kept = std::move(From->FKeptRead);
  TReadRecords Listed;
  TReadRecords& Recs = Kept ? *Kept : Listed;
  for (TMemoryRecordKv* Rec : From->AllRecords()) {
    TRecordPtrKv Owned(Rec);
    Rec->SetChunk(0);
    Recs.Add(Owned);
  }
  From->RebuildChunks({});
  Clear();
  // The scratch's layouts describe fields of the same types in the same order as this list's
  // structure: they become this list's, so the records keep their values where they are.
  TMTDataStructKv* S = GetDataStruct();
  // The records take new identities of this list's high half.
  if (FNextId == 0 || 0xFFFFFFFFull - FNextId < Recs.Count()) NewIdBase();
  for (std::unique_ptr<TRecordLayoutKv>& L : From->FLayouts) {
    LinkLayout(L.get());
    L->IdBase = FIdBase;
    FLayouts.push_back(std::move(L));
  }
  From->FLayouts.clear();
  From->FNewLayout = nullptr;
  From->FFitLayouts.clear();
  From->FFitStruct = nullptr;
  // What records keep beside them (values their slots cannot hold) comes with them.
  FChanges.merge(From->FChanges);
  static_assert(sizeof(TChunk) == TReadRecords::ChunkBytes, "a chunk of records read serves a chunk of the list");
  for (size_t I = 0; I < Recs.Count(); ++I) {
    if (I + 8 < Recs.Count()) __builtin_prefetch(Recs.Peek(I + 8), 1);
    TRecordPtrKv Rec(Recs.TakeInTurn(I));
    Rec->FId = FNextId++;
    if (Rec->Layout()->Struct != S) Rec->Relayout(CurrentLayout());
    FetchRecord(Rec.get());
    Rec.release();
  }
}
// ---- Notificators -------------------------------------------------------------------------------

TRecordsListNotificatorKv::TRecordsListNotificatorKv(TComponent* AOwner) : TComponent(AOwner) {}

TRecordsListNotificatorKv::~TRecordsListNotificatorKv() {
  // One on the stack is torn down after its derived parts are gone: it detaches here, quietly.
  if (FDataObject) {
    TRecordsListNotificatorKv::DetachFrom(FDataObject);
    FDataObject->RemoveFreeNotification(this);
    FDataObject = nullptr;
  }
}

void TRecordsListNotificatorKv::DestroyContents() {
  // Detached while whole, so a descendant's own detaching runs.
  SetDataObject(nullptr);
  TComponent::DestroyContents();
}

Integer TRecordsListNotificatorKv::FetchRecords(Integer Count) { return FOnFetchRecords ? FOnFetchRecords(Count) : 0; }

void TRecordsListNotificatorKv::AfterDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action) {
  DoEvent(FOnAfterDataEvent, MemRec, Index, Action);
}

void TRecordsListNotificatorKv::DataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action) {
  DoEvent(FOnDataEvent, MemRec, Index, Action);
  switch (Action) {
    case rlnRecAddedKv: RecordAdded(MemRec, Index); break;
    case rlnRecChangedKv: RecordChanged(MemRec, Index); break;
    case rlnRecDeletedKv: RecordDeleted(MemRec, Index); break;
    case rlnListChangedKv: RecordListChanged(); break;
    default: break;
  }
}

void TRecordsListNotificatorKv::RecordMoved(TMemoryRecordKv* Item, Integer OldIndex, Integer NewIndex) {
  DoEvent(FOnRecordMoved, Item, OldIndex, NewIndex);
}

void TRecordsListNotificatorKv::StructChanged(TMemTableDataKv* AMemTableData) { DoEvent(FOnStructChanged, AMemTableData); }

void TRecordsListNotificatorKv::CallApplyUpdates(TMemTableDataKv* AMemTableData) { DoEvent(FOnApplyUpdates, AMemTableData); }

bool TRecordsListNotificatorKv::AttachTo(TComponent* ADataObject) {
  if (auto* M = dynamic_cast<TMemTableDataKv*>(ADataObject)) {
    M->AddNotificator(this);
    FMemTableData = M;
    return true;
  }
  if (auto* V = dynamic_cast<TRecordsViewKv*>(ADataObject)) {
    // The view's rows, not the storage's records, reach this notificator.
    V->AddNotificator(this);
    FMemTableData = V->GetMemTableData();
    return true;
  }
  return false;
}

void TRecordsListNotificatorKv::DetachFrom(TComponent* ADataObject) {
  if (auto* M = dynamic_cast<TMemTableDataKv*>(ADataObject)) M->RemoveNotificator(this);
  else if (auto* V = dynamic_cast<TRecordsViewKv*>(ADataObject)) V->RemoveNotificator(this);
  FMemTableData = nullptr;
}

void TRecordsListNotificatorKv::SetDataObject(TComponent* Value) {
  if (FDataObject == Value) return;
  DataEvent(nullptr, -1, rlnListChangingKv);
  if (FDataObject) {
    DetachFrom(FDataObject);
    FDataObject->RemoveFreeNotification(this);
    FDataObject = nullptr;
  }
  if (Value) {
    AttachTo(Value);
    Value->FreeNotification(this);
  }
  FDataObject = Value;
  DataEvent(nullptr, -1, rlnListChangedKv);
}

void TRecordsListNotificatorKv::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataObject) SetDataObject(nullptr);
}

