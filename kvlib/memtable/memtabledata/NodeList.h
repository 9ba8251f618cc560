#pragma once
// A list of records-view nodes with positions in O(log n): the nodes sit in chunks of at most 256,
// a Fenwick tree sums the chunks' sizes, and a node knows its chunk and its place there. Inserting
// or deleting in the middle shifts one chunk; a node's position is found from its chunk. A view
// keeps two of them (its sorted list and its view list); a node has a place for each.

#include <vector>

#include "framework/System.h"
#include "kvlib/memtable/memtabledata/Values.h"

class TMemRecViewKv;
class TRecordsViewKv;
struct TMTNodeChunkKv;

class TMTNodeListKv {
 public:
  // Which of the node's two places this list of View's keeps (0 or 1).
  TMTNodeListKv(TRecordsViewKv* View, int Which) : FView(View), FWhich(Which) {}
  ~TMTNodeListKv();
  TMTNodeListKv(const TMTNodeListKv&) = delete;
  TMTNodeListKv& operator=(const TMTNodeListKv&) = delete;

  Integer Count() const { return FCount; }
  TRecordsViewKv* View() const { return FView; }
  // Moves on at every change of the nodes the list holds or of their order.
  UInt64 Version() const { return FVersion; }
  bool Empty() const { return FCount == 0; }
  TMemRecViewKv* Get(Integer Index) const;
  TMemRecViewKv* Last() const { return FCount ? Get(FCount - 1) : nullptr; }
  // The node's position, -1 when it is not in this list.
  Integer IndexOf(const TMemRecViewKv* Node) const;
  bool Contains(const TMemRecViewKv* Node) const;
  void Insert(Integer Index, TMemRecViewKv* Node);
  void Append(TMemRecViewKv* Node) { Insert(FCount, Node); }
  // Takes the node at Index out of the list; answers it.
  TMemRecViewKv* Delete(Integer Index);
  // Forgets every node without touching them (they may be freed already).
  void Clear();
  // Empties the list of live nodes, each of which knows it is no longer in it.
  void Release();
  // The list made of Nodes, in their order.
  void Assign(const std::vector<TMemRecViewKv*>& Nodes);
  // Appends without counting positions until EndBulk: the way a list is made whole.
  void AppendBulk(TMemRecViewKv* Node);
  // AppendBulk of Count nodes in turn, a chunk's share at a time.
  void AppendBulk(TMemRecViewKv* const* Nodes, size_t Count);
  void EndBulk() { Renumber(0); }
  // Empties the list and hands its chunks over, nodes still in them (a list made again reads the
  // old one's nodes meanwhile); each goes back through Recycle.
  std::vector<TMTNodeChunkKv*> TakeChunks();
  void Recycle(TMTNodeChunkKv* Chunk);
  std::vector<TMemRecViewKv*> ToVector() const;
  // Other holds the same nodes in the same order, in chunks of the same sizes.
  bool SameNodes(const TMTNodeListKv& Other) const;
  template <class F>
  void ForEach(F Action) const;
  // The position of the first node from Index on that Test accepts, or -1: a scan that finds no
  // chunk per node.
  template <class F>
  Integer FindFrom(Integer Index, F Test) const;

 private:
  struct TPlace {
    Integer Chunk;
    Integer At;
  };
  TMTNodeChunkKv* ChunkOf(Integer Index, Integer& At) const;
  void SetPlace(TMemRecViewKv* Node, TMTNodeChunkKv* C, Integer At) const;
  void Renumber(Integer FromChunk);
  void AddToSums(Integer Ordinal, Integer Delta);
  // The nodes in the first Chunks chunks.
  Integer PrefixSum(size_t Chunks) const;
  // A chunk from the spares (emptied chunks keep their room for the next list made whole), or a
  // new one with room for Room nodes (past the list's first chunk).
  TMTNodeChunkKv* NewChunk(size_t Room);

  TRecordsViewKv* FView;
  int FWhich;
  Integer FCount = 0;
  Integer FEmptyChunks = 0;  // emptied chunks still in place (about)
  UInt64 FVersion = 0;
  // The chunk Get found last and the position of its first node (-1: none): rows read in turn
  // stay in it or step to a neighbour without a descent of the sums.
  mutable Integer FHintOrdinal = -1, FHintBase = 0;
  std::vector<TMTNodeChunkKv*> FChunks;
  std::vector<Integer> FSums;  // Fenwick sums of the chunks' sizes, from 1
  std::vector<TMTNodeChunkKv*> FSpare;
};

struct TMTNodeChunkKv {
  static void* operator new(size_t Size) { return MemTableAllocKv(Size); }
  static void operator delete(void* P, size_t Size) noexcept { MemTableFreeKv(P, Size); }
  explicit TMTNodeChunkKv(const TMTNodeListKv* AList) : List(AList) {}
  const TMTNodeListKv* List;  // the list it belongs to, spares included: a node finds its view here
  Integer Ordinal = 0;
  std::vector<TMemRecViewKv*, TMemTableAllocatorKv<TMemRecViewKv*>> Items;
};

template <class F>
void TMTNodeListKv::ForEach(F Action) const {
  for (TMTNodeChunkKv* C : FChunks)
    for (TMemRecViewKv* N : C->Items) Action(N);
}

template <class F>
Integer TMTNodeListKv::FindFrom(Integer Index, F Test) const {
  if (Index < 0) Index = 0;
  if (Index >= FCount) return -1;
  Integer At;
  TMTNodeChunkKv* C = ChunkOf(Index, At);
  for (size_t Chunk = size_t(C->Ordinal); Chunk < FChunks.size(); ++Chunk, At = 0) {
    const auto& Items = FChunks[Chunk]->Items;
    for (size_t I = size_t(At); I < Items.size(); ++I, ++Index)
      if (Test(Items[I])) return Index;
  }
  return -1;
}
