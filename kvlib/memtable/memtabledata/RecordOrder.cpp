/*
 * Keeps a sequence of record pointers in blocks and answers both which record stands at a row and
 * which row a record has. A row is found through BlockOf, by the last block read or by a descent
 * of the sums in FSums. Insert and Delete shift pointers within one block and adjust its sum, and
 * Renumber remakes ordinals and sums when the list of blocks changes. Once FMapped is set, each
 * such change is also written to the identity map in FSlots and FPlaces. Only the blocks are freed
 * here, not the records.
 */
#include "kvlib/memtable/memtabledata/RecordOrder.h"

#include <algorithm>
#include <cstring>

#include "framework/SysUtils.h"
#include "kvlib/memtable/memtabledata/NodeList.h"

namespace RecordOrderKv {
// A record's address is a multiple of 4 below 2^48: 46 bits, and 18 for the block.
constexpr int IdBits = 18;
constexpr UInt64 IdMask = (UInt64(1) << IdBits) - 1;
// A block made whole leaves a little room, so that the first inserts there split nothing.
constexpr Integer BlockFill = 1008;

// Packs address and block id into one word: address 0x1000 with id 5 gives 0x400 << 18 | 5 =
// 0x10000005. A record's address is not null, so the word is never 0, which marks an empty slot.
UInt64 SlotWord(const TMemoryRecordKv* Rec, Cardinal Id) {
  UInt64 P = UInt64(reinterpret_cast<uintptr_t>(Rec));
  // The shifts would drop the two low bits and the bits from 48 up, and SlotRec would then give
  // back another address.
  if ((P & 3) || (P >> 48)) throw EListError(L"Record out of the record order's reach");
  return (P >> 2) << IdBits | Id;
}
TMemoryRecordKv* SlotRec(UInt64 W) { return reinterpret_cast<TMemoryRecordKv*>(uintptr_t((W >> IdBits) << 2)); }
Cardinal SlotId(UInt64 W) { return Cardinal(W & IdMask); }
}  // namespace RecordOrderKv

using namespace RecordOrderKv;

TMTRecordOrderKv::~TMTRecordOrderKv() {
  for (TBlock* B : FBlocks) delete B;
}

TMTRecordOrderKv::TBlock* TMTRecordOrderKv::NewBlock() {
  auto* B = new TBlock;
  if (!FFreeIds.empty()) {
    B->Id = FFreeIds.back();
    FFreeIds.pop_back();
  } else {
    B->Id = Cardinal(FById.size());
    FById.push_back(nullptr);
  }
  FById[B->Id] = B;
  return B;
}

// The block must be empty: its records have left the map by then, so no slot still names the id
// when NewBlock hands it out again.
void TMTRecordOrderKv::FreeBlock(TBlock* B) {
  FById[B->Id] = nullptr;
  FFreeIds.push_back(B->Id);
  delete B;
}

void TMTRecordOrderKv::Renumber() {
  for (size_t I = 0; I < FBlocks.size(); ++I) FBlocks[I]->Ordinal = Integer(I);
  NodeListKv::Build(FSums, FBlocks.size(), [this](size_t I) { return FBlocks[I]->Count; });
  FHintOrdinal = -1;
}

// Callers check the range first, so null comes back only when there are no blocks. Index == FCount
// gives the place after the last record, where Insert appends.
TMTRecordOrderKv::TBlock* TMTRecordOrderKv::BlockOf(Integer Index, Integer& Rest) const {
  if (FBlocks.empty()) return nullptr;
  if (Index == FCount) {
    Rest = FBlocks.back()->Count;
    return FBlocks.back();
  }
  if (FHintOrdinal >= 0 && size_t(FHintOrdinal) < FBlocks.size()) {
    TBlock* B = FBlocks[size_t(FHintOrdinal)];
    // With FHintBase 1008 and a block of 1008, row 1500 is place 492 here, and row 2016 is place 0
    // of the next block.
    if (Index >= FHintBase && Index < FHintBase + B->Count) {
      Rest = Index - FHintBase;
      return B;
    }
    // Rows read in turn step into the next block.
    if (Index == FHintBase + B->Count && size_t(FHintOrdinal) + 1 < FBlocks.size()) {
      FHintBase += B->Count;
      ++FHintOrdinal;
      Rest = 0;
      return FBlocks[size_t(FHintOrdinal)];
    }
  }
  Rest = Index;
  // Rest goes in as the row and comes back as the place within the block, so Index - Rest is the
  // block's first row.
  size_t Ordinal = NodeListKv::Descend(FSums, Rest);
  FHintOrdinal = Integer(Ordinal);
  FHintBase = Index - Rest;
  return FBlocks[Ordinal];
}

TMemoryRecordKv* TMTRecordOrderKv::Get(Integer Index) const {
  if (Index < 0 || Index >= FCount) return nullptr;
  Integer Rest;
  return BlockOf(Index, Rest)->Items[Rest];
}

Integer TMTRecordOrderKv::RunFrom(Integer Index, TMemoryRecordKv* const*& Recs) const {
  if (Index < 0 || Index >= FCount) return 0;
  Integer Rest;
  TBlock* B = BlockOf(Index, Rest);
  // Points into the block itself, so the run holds only until the rows next change.
  Recs = B->Items + Rest;
  return B->Count - Rest;
}

Integer TMTRecordOrderKv::IndexOf(const TMemoryRecordKv* Rec) const {
  if (!Rec) return -1;
  // The first four lookups after an Assign scan the blocks; the fifth builds the map.
  if (!MapWanted(true)) {
    Integer Base = 0;
    for (const TBlock* B : FBlocks) {
      for (Integer I = 0; I < B->Count; ++I)
        if (B->Items[I] == Rec) return Base + I;
      Base += B->Count;
    }
    return -1;
  }
  ptrdiff_t S = FindSlot(Rec, 0);
  if (S < 0) return -1;
  const TBlock* B = FById[SlotId(FSlots[size_t(S)])];
  // Outwards from where the map saw it: a read of a line or two, not of half the block.
  Integer N = B->Count, At = std::min<Integer>(Integer(FPlaces[size_t(S)]) << 2, N - 1);
  if (N == 0) return -1;
  for (Integer D = 0; At + D < N || At - D >= 0; ++D) {
    if (At + D < N && B->Items[At + D] == Rec) return NodeListKv::Prefix(FSums, size_t(B->Ordinal)) + At + D;
    if (D > 0 && At - D >= 0 && B->Items[At - D] == Rec) return NodeListKv::Prefix(FSums, size_t(B->Ordinal)) + At - D;
  }
  return -1;
}

TMemoryRecordKv* TMTRecordOrderKv::FindById(UInt64 Id) const {
  // A scan would read every record: the map costs about as much once.
  if (!Id) return nullptr;
  MapWanted(false);
  ptrdiff_t S = Id ? FindSlot(nullptr, Id) : -1;
  return S < 0 ? nullptr : SlotRec(FSlots[size_t(S)]);
}

// Uses at most about half the ids, leaving the rest for splits: 132,119,567 records pass, one more
// does not.
bool TMTRecordOrderKv::Holds(size_t Count) { return Count / size_t(BlockFill) < IdMask / 2; }

// Makes blocks of 1008 records, so 2500 become 1008, 1008 and 484. Recs must not point into this
// order's own blocks, which are freed before the copying.
void TMTRecordOrderKv::Assign(TMemoryRecordKv* const* Recs, size_t Count) {
  if (!Holds(Count)) throw EListError(L"Too many records for a record order");
  for (TBlock* B : FBlocks) delete B;
  FBlocks.clear();
  FById.clear();
  FFreeIds.clear();
  FCount = 0;
  for (size_t I = 0; I < Count; I += size_t(BlockFill)) {
    TBlock* B = NewBlock();
    FBlocks.push_back(B);
    B->Count = Integer(std::min(Count - I, size_t(BlockFill)));
    std::memcpy(B->Items, Recs + I, size_t(B->Count) * sizeof(TMemoryRecordKv*));
    FCount += B->Count;
  }
  Renumber();
  // The map waits for a lookup that needs it.
  std::vector<UInt64>().swap(FSlots);
  std::vector<Byte>().swap(FPlaces);
  FUsed = 0;
  FMapped = false;
  FScans = 0;
}

bool TMTRecordOrderKv::MapWanted(bool ScanAllowed) const {
  if (FMapped) return true;
  if (ScanAllowed && FScans < ScansBeforeMap) {
    ++FScans;
    return false;
  }
  MapBuild();
  return true;
}

void TMTRecordOrderKv::MapBuild() const {
  const size_t Count = size_t(FCount);
  // At most three quarters full.
  FSlots.assign(Count + Count / 3 + 64, 0);
  FPlaces.assign(FSlots.size(), 0);
  FUsed = Count;
  FMapped = true;
  // The records lie anywhere in memory: each is asked for Ahead records before its key is read,
  // its slot Ahead records before it is placed.
  constexpr size_t Ahead = 16, Ring = 2 * Ahead + 1;
  struct TAt {
    TMemoryRecordKv* Rec;
    Cardinal Id;
    Integer Place;
  };
  TAt Ats[Ring];
  size_t Homes[Ring];
  size_t Block = 0;
  Integer Place = 0;
  // The 32 steps past Count bring the last records through the two later stages.
  for (size_t I = 0; I < Count + 2 * Ahead; ++I) {
    if (I < Count) {
      // The records in order, each with its block and place.
      while (Place >= FBlocks[Block]->Count) {
        ++Block;
        Place = 0;
      }
      const TBlock* B = FBlocks[Block];
      Ats[I % Ring] = {B->Items[Place], B->Id, Place};
      ++Place;
      __builtin_prefetch(Ats[I % Ring].Rec);
    }
    if (I >= Ahead && I - Ahead < Count) {
      size_t K = (I - Ahead) % Ring;
      Homes[K] = Home(Ats[K].Rec->GetHashCode());
      __builtin_prefetch(&FSlots[Homes[K]], 1);
    }
    if (I >= 2 * Ahead && I - 2 * Ahead < Count) {
      size_t K = (I - 2 * Ahead) % Ring, At = Homes[K];
      while (FSlots[At]) At = At + 1 == FSlots.size() ? 0 : At + 1;
      FSlots[At] = SlotWord(Ats[K].Rec, Ats[K].Id);
      FPlaces[At] = PlaceByte(Ats[K].Place);
    }
  }
}

void TMTRecordOrderKv::Insert(Integer Index, TMemoryRecordKv* Rec) {
  if (Index < 0 || Index > FCount) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  if (FBlocks.empty()) {
    FBlocks.push_back(NewBlock());
    Renumber();
  }
  Integer Rest;
  TBlock* B = BlockOf(Index, Rest);
  if (B->Count == BlockMax) {
    // Too many blocks for the map's ids (inserts and deletes left many small ones): made whole again.
    if (FFreeIds.empty() && FById.size() > IdMask) {
      // Copied out first, because Assign frees the blocks. The new blocks hold at most 1008, so
      // the repeated Insert finds room without a split.
      std::vector<TMemoryRecordKv*> All;
      All.reserve(size_t(FCount));
      ForEach([&All](TMemoryRecordKv* R) { All.push_back(R); });
      Assign(All.data(), All.size());
      return Insert(Index, Rec);
    }
    // The upper half goes to a new block after it.
    TBlock* Next = NewBlock();
    constexpr Integer Half = BlockMax / 2;
    Next->Count = BlockMax - Half;
    std::memcpy(Next->Items, B->Items + Half, size_t(Next->Count) * sizeof(TMemoryRecordKv*));
    B->Count = Half;
    // Only the moved records need a new id and place; those in the lower half keep theirs.
    if (FMapped)
      for (Integer I = 0; I < Next->Count; ++I) MapSet(Next->Items[I], Next->Id, I);
    FBlocks.insert(FBlocks.begin() + B->Ordinal + 1, Next);
    Renumber();
    // Place 700 becomes 188 in the new block; place 512 stays as the end of the old one.
    if (Rest > Half) {
      B = Next;
      Rest -= Half;
    }
  }
  // Done before the block changes, so that a record SlotWord refuses is not left among the rows.
  if (FMapped) MapPut(Rec, B->Id, Rest);
  std::memmove(B->Items + Rest + 1, B->Items + Rest, size_t(B->Count - Rest) * sizeof(TMemoryRecordKv*));
  B->Items[Rest] = Rec;
  ++B->Count;
  ++FCount;
  NodeListKv::Add(FSums, B->Ordinal, 1);
  FHintOrdinal = -1;
}

void TMTRecordOrderKv::Delete(Integer Index) {
  if (Index < 0 || Index >= FCount) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  Integer Rest;
  TBlock* B = BlockOf(Index, Rest);
  // Comes before the memmove, which overwrites the pointer read here.
  if (FMapped) MapRemove(B->Items[Rest]);
  std::memmove(B->Items + Rest, B->Items + Rest + 1, size_t(B->Count - Rest - 1) * sizeof(TMemoryRecordKv*));
  --B->Count;
  --FCount;
  NodeListKv::Add(FSums, B->Ordinal, -1);
  FHintOrdinal = -1;
  // The last block stays even when empty, ready for the next Insert.
  if (B->Count == 0 && FBlocks.size() > 1) {
    FBlocks.erase(FBlocks.begin() + B->Ordinal);
    FreeBlock(B);
    Renumber();
  }
}

// ---- The identity map ----------------------------------------------------------------------------

size_t TMTRecordOrderKv::Home(UInt64 Key) const {
  UInt64 H = Key * 0x9E3779B97F4A7C15ULL;
  return size_t((unsigned __int128)(H ^ (H >> 29)) * FSlots.size() >> 64);
}

ptrdiff_t TMTRecordOrderKv::FindSlot(const TMemoryRecordKv* Rec, UInt64 Id) const {
  if (FSlots.empty()) return -1;
  size_t N = FSlots.size(), Start = Home(Rec ? Rec->GetHashCode() : Id);
  if (!Rec) {
    // Each entry probed is told by its record's hash code: the first few records are asked for
    // together, so that their reads wait as one.
    for (size_t K = 0, J = Start; K < 4 && FSlots[J]; ++K, J = J + 1 == N ? 0 : J + 1)
      __builtin_prefetch(SlotRec(FSlots[J]));
  }
  // Ends because MapPut keeps at least a fifth of the slots empty.
  for (size_t I = Start;; I = I + 1 == N ? 0 : I + 1) {
    UInt64 W = FSlots[I];
    if (!W) return -1;
    TMemoryRecordKv* R = SlotRec(W);
    if (Rec ? R == Rec : R->GetHashCode() == Id) return ptrdiff_t(I);
  }
}

void TMTRecordOrderKv::MapPut(TMemoryRecordKv* Rec, Cardinal Id, Integer Place) {
  UInt64 W = SlotWord(Rec, Id);
  // Grows past four fifths full: with 4064 slots the 3252nd entry asks for 4942. The home slot is
  // taken afterwards, as it depends on the size.
  if ((FUsed + 1) * 5 > FSlots.size() * 4) MapRehash((FUsed + 1) * 3 / 2 + 64);
  size_t N = FSlots.size(), I = Home(Rec->GetHashCode());
  while (FSlots[I]) I = I + 1 == N ? 0 : I + 1;
  FSlots[I] = W;
  FPlaces[I] = PlaceByte(Place);
  ++FUsed;
}

void TMTRecordOrderKv::MapSet(const TMemoryRecordKv* Rec, Cardinal Id, Integer Place) {
  ptrdiff_t S = FindSlot(Rec, 0);
  if (S < 0) return;
  FSlots[size_t(S)] = SlotWord(Rec, Id);
  FPlaces[size_t(S)] = PlaceByte(Place);
}

// Closes the gap instead of leaving a mark, so an empty slot still ends a probe. The record must
// still be alive, since its hash code leads to its slot.
void TMTRecordOrderKv::MapRemove(const TMemoryRecordKv* Rec) {
  ptrdiff_t S = FindSlot(Rec, 0);
  if (S < 0) return;
  // The entries after it that would not be found past an empty slot move back.
  size_t N = FSlots.size(), Hole = size_t(S);
  for (size_t J = Hole + 1 == N ? 0 : Hole + 1; FSlots[J]; J = J + 1 == N ? 0 : J + 1) {
    size_t H = Home(SlotRec(FSlots[J])->GetHashCode());
    // An entry moves unless its home lies after the hole and up to J, going round the end. With
    // the hole at 10 and J at 12, home 10 moves and home 11 stays; with the hole at 98 and J at 1
    // of 100, home 98 moves and 99 stays.
    bool Moves = Hole <= J ? (H <= Hole || H > J) : (H <= Hole && H > J);
    if (Moves) {
      FSlots[Hole] = FSlots[J];
      FPlaces[Hole] = FPlaces[J];
      Hole = J;
    }
  }
  FSlots[Hole] = 0;
  --FUsed;
}

void TMTRecordOrderKv::MapRehash(size_t Capacity) {
  std::vector<UInt64> Old(Capacity, 0);
  std::vector<Byte> OldPlaces(Capacity, 0);
  // Both new vectors exist before the swaps, so a failed allocation leaves the map as it was. Home
  // must see the new size before any entry is placed.
  Old.swap(FSlots);
  OldPlaces.swap(FPlaces);
  size_t N = FSlots.size();
  for (size_t K = 0; K < Old.size(); ++K) {
    UInt64 W = Old[K];
    if (!W) continue;
    size_t I = Home(SlotRec(W)->GetHashCode());
    while (FSlots[I]) I = I + 1 == N ? 0 : I + 1;
    FSlots[I] = W;
    FPlaces[I] = OldPlaces[K];
  }
}
