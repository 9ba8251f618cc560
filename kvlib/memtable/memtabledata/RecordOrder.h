#pragma once
// The rows of a sorted view that shows every record, kept without a node per record: the records
// in the view's order, in blocks of at most BlockMax with a Fenwick tree over the blocks' sizes,
// and an identity map from a record to its block. A row's record, a record's row, an insert and a
// delete cost O(log n) plus a scan of one block (a record's row from the place in its block where
// the map last saw it, a look or two after a sort); the rows cost about 8 bytes a record and the
// map about 12. The map is made on the first lookup by identity that needs it: a few rows asked
// for by record are found by a scan of the blocks, so that an order only read row by row (a sorted
// view read, filtered, saved) never holds one.

#include <vector>

#include "framework/System.h"
#include "kvlib/memtable/memtabledata/Records.h"

class TMTRecordOrderKv {
 public:
  TMTRecordOrderKv() = default;
  ~TMTRecordOrderKv();
  TMTRecordOrderKv(const TMTRecordOrderKv&) = delete;
  TMTRecordOrderKv& operator=(const TMTRecordOrderKv&) = delete;

  // Whether the rows of Count records fit (a hundred million and more do not).
  static bool Holds(size_t Count);
  Integer Count() const { return FCount; }
  // Null outside the rows.
  TMemoryRecordKv* Get(Integer Index) const;
  // The records from Index to the end of its block (how many; 0 outside the rows).
  Integer RunFrom(Integer Index, TMemoryRecordKv* const*& Recs) const;
  // The row of the record, -1 when it has none.
  Integer IndexOf(const TMemoryRecordKv* Rec) const;
  // Whether the identity map is made.
  bool Mapped() const { return FMapped; }
  // The record of the rows whose hash code is Id, or null.
  TMemoryRecordKv* FindById(UInt64 Id) const;
  // The rows made of Recs, in their order (each record once).
  void Assign(TMemoryRecordKv* const* Recs, size_t Count);
  void Insert(Integer Index, TMemoryRecordKv* Rec);
  void Delete(Integer Index);
  template <class F>
  void ForEach(F Action) const {
    for (const TBlock* B : FBlocks)
      for (Integer I = 0; I < B->Count; ++I) Action(B->Items[I]);
  }

 private:
  static constexpr Integer BlockMax = 1024;
  struct TBlock {
    Integer Ordinal = 0;  // place among the blocks
    Cardinal Id = 0;      // stable while the block lives: the map names the block by it
    Integer Count = 0;
    TMemoryRecordKv* Items[BlockMax];
  };
  std::vector<TBlock*> FBlocks;  // in order
  std::vector<TBlock*> FById;    // null for an id free again
  std::vector<Cardinal> FFreeIds;
  std::vector<Integer> FSums;  // Fenwick sums of the blocks' counts
  Integer FCount = 0;
  // The block a read found last and the row of its first record: rows read in turn find it first.
  mutable Integer FHintOrdinal = -1, FHintBase = 0;
  // Open addressing with linear probing: a slot holds the record's address shifted up past the
  // block's id; 0 is empty. Keyed by the record's hash code.
  mutable std::vector<UInt64> FSlots;
  // Beside each slot, the record's place in its block when the slot was written, in fours (a
  // byte a slot): a block's scan starts there (inserts and deletes in the block move its records
  // by a few places at most).
  mutable std::vector<Byte> FPlaces;
  static Byte PlaceByte(Integer Place) { return Byte(Place >> 2); }
  mutable size_t FUsed = 0;
  // Made on demand (see above); the lookups answered by a scan since the rows were assigned.
  mutable bool FMapped = false;
  mutable Integer FScans = 0;
  static constexpr Integer ScansBeforeMap = 4;

  TBlock* NewBlock();
  void FreeBlock(TBlock* B);
  // The block holding row Index (Index == Count: the last block), Rest the place within it.
  TBlock* BlockOf(Integer Index, Integer& Rest) const;
  // Ordinals and sums made again after blocks came or went.
  void Renumber();
  size_t Home(UInt64 Key) const;
  // The slot of Rec, or of the record whose hash code is Id (Rec null); -1 when none.
  ptrdiff_t FindSlot(const TMemoryRecordKv* Rec, UInt64 Id) const;
  void MapPut(TMemoryRecordKv* Rec, Cardinal Id, Integer Place);
  void MapSet(const TMemoryRecordKv* Rec, Cardinal Id, Integer Place);
  void MapRemove(const TMemoryRecordKv* Rec);
  void MapRehash(size_t Capacity);
  // The map made of the blocks as they are.
  void MapBuild() const;
  // The map made unless a scan of the blocks is still cheaper; false: scan.
  bool MapWanted(bool ScanAllowed) const;
};
