#pragma once
// A list of records-view nodes with positions in O(log n): the nodes sit in chunks of at most 256,
// a Fenwick tree sums the chunks' sizes, and a node knows its chunk and its place there. Inserting
// or deleting in the middle shifts one chunk; a node's position is found from its chunk. A view
// keeps two of them (its sorted list and its view list); a node has a place for each.
//
// A view list whose rows are some of the sorted list's nodes in the sorted list's order (a view
// without an order of its own) keeps no chunks: it reads its rows as the nodes marked in the sorted
// list's chunks (a bit a node), counted by a second Fenwick tree there (RowsOf). Its nodes' own
// places are then unused.

#include <vector>

#include "framework/System.h"
#include "kvlib/memtable/memtabledata/Values.h"

class TMemRecViewKv;
class TRecordsViewKv;
struct TMTNodeChunkKv;

namespace NodeListKv {
// Fenwick sums (from 1) of the sizes or marks of a list's chunks (or a record order's blocks): the
// sum of the first Chunks chunks.
inline Integer Prefix(const std::vector<Integer>& Sums, size_t Chunks) {
  Integer Sum = 0;
  for (size_t I = Chunks; I > 0; I -= I & (~I + 1)) Sum += Sums[I];
  return Sum;
}
inline void Add(std::vector<Integer>& Sums, Integer Ordinal, Integer Delta) {
  for (size_t I = size_t(Ordinal) + 1; I < Sums.size(); I += I & (~I + 1)) Sums[I] += Delta;
}
// The sums made of Size(chunk) for every chunk, in one pass.
template <class F>
void Build(std::vector<Integer>& Sums, size_t Chunks, F Size) {
  Sums.assign(Chunks + 1, 0);
  for (size_t I = 1; I < Sums.size(); ++I) {
    Sums[I] += Size(I - 1);
    size_t Up = I + (I & (~I + 1));
    if (Up < Sums.size()) Sums[Up] += Sums[I];
  }
}
// The last chunk whose preceding sum is at most Rest, by descending the tree; Rest becomes the
// place within it.
inline size_t Descend(const std::vector<Integer>& Sums, Integer& Rest) {
  size_t Pos = 0;
  size_t Step = 1;
  while (Step * 2 < Sums.size()) Step *= 2;
  for (; Step; Step /= 2)
    if (Pos + Step < Sums.size() && Sums[Pos + Step] <= Rest) {
      Pos += Step;
      Rest -= Sums[Pos];
    }
  return Pos;
}
}  // namespace NodeListKv

class TMTNodeListKv {
 public:
  // Which of the node's two places this list of View's keeps (0 or 1).
  TMTNodeListKv(TRecordsViewKv* View, int Which) : FView(View), FWhich(Which) {}
  ~TMTNodeListKv();
  TMTNodeListKv(const TMTNodeListKv&) = delete;
  TMTNodeListKv& operator=(const TMTNodeListKv&) = delete;

  Integer Count() const { return FRowsOf ? FRowsOf->FMarked : FCount; }
  TRecordsViewKv* View() const { return FView; }
  // Moves on at every change of the nodes the list holds or of their order.
  UInt64 Version() const { return FVersion; }
  bool Empty() const { return Count() == 0; }
  TMemRecViewKv* Get(Integer Index) const;
  TMemRecViewKv* Last() const { return Count() ? Get(Count() - 1) : nullptr; }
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
  // Frees the emptied chunks kept for the next list made whole.
  void FreeSpares();
  // The list made of Nodes, in their order.
  void Assign(const std::vector<TMemRecViewKv*>& Nodes);
  // Appends without counting positions until EndBulk: the way a list is made whole.
  void AppendBulk(TMemRecViewKv* Node);
  // AppendBulk of Count nodes in turn, a chunk's share at a time.
  void AppendBulk(TMemRecViewKv* const* Nodes, size_t Count);
  void EndBulk();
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
  // chunk per node. Ahead is handed each node a few places before Test, to fetch what Test will
  // read through it.
  template <class F, class A>
  Integer FindFrom(Integer Index, F Test, A Ahead) const;

  // The node after Node (one of this list's) in the list's order, or null: rows read in turn step
  // on without a descent of the sums (through a list of marks, past the chunks without any).
  TMemRecViewKv* After(const TMemRecViewKv* Node) const;

  // The list whose marked nodes this list's nodes are, or null (the list keeps its own chunks).
  TMTNodeListKv* RowsOf() const { return FRowsOf; }
  // Makes the list read its nodes as Base's marked ones (null: its own chunks again), keeping
  // them; nodes not in Base in its order keep the list on its own chunks. O(nodes) when the list
  // holds any.
  void SetRowsOf(TMTNodeListKv* Base);
  // True when Node sits in this list and in no other place: membership checked against the chunk.
  static bool NodeAt(const TMTNodeChunkKv* C, Integer At, const TMemRecViewKv* Node);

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

  // ---- As the base of a list of rows: marks of the nodes that are rows.
  bool IsMarked(const TMemRecViewKv* Node) const;
  // The marked nodes before Node's place (Node in this list).
  Integer MarkedBefore(const TMemRecViewKv* Node) const;
  TMemRecViewKv* MarkedGet(Integer Index) const;
  // The chunk holding the marked node Index, and how many marked nodes of that chunk precede it.
  TMTNodeChunkKv* MarkedChunkOf(Integer Index, Integer& Rank) const;
  // Marks or unmarks the node at At of C; Counted keeps the marks' sums (else RenumberMarks does).
  void SetMark(TMTNodeChunkKv* C, Integer At, bool Value, bool Counted);
  void ClearMarks();
  void RenumberMarks();
  Integer PrefixMarks(size_t Chunks) const;
  void AddToMarkSums(Integer Ordinal, Integer Delta);
  // The list on its own chunks again, holding the rows it read in the base.
  void OwnRows();
  // Node as a row of the base at Index (its place there gives the row): false when it is not.
  bool MarkRow(Integer Index, TMemRecViewKv* Node);
  // Marks Node behind the rows marked so far in a list made whole: false when it does not follow them.
  bool MarkRowBulk(TMemRecViewKv* Node);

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
  // As a base: the marked nodes, the Fenwick sums of the chunks' marked nodes and the chunk a
  // read of marked nodes found last.
  Integer FMarked = 0;
  std::vector<Integer> FMarkSums;
  mutable Integer FMarkHintOrdinal = -1, FMarkHintBase = 0;
  // As rows of a base: the base, and the node marked last while the list is made whole.
  TMTNodeListKv* FRowsOf = nullptr;
  const TMemRecViewKv* FLastMarked = nullptr;
};

struct TMTNodeChunkKv {
  static void* operator new(size_t Size) { return MemTableAllocKv(Size); }
  static void operator delete(void* P, size_t Size) noexcept { MemTableFreeKv(P, Size); }
  explicit TMTNodeChunkKv(const TMTNodeListKv* AList) : List(AList) {}
  const TMTNodeListKv* List;  // the list it belongs to, spares included: a node finds its view here
  Integer Ordinal = 0;
  // Bit I: the node at I is a row of the list that reads its rows here (bits past the nodes are 0).
  UInt64 Marks[2] = {0, 0};
  std::vector<TMemRecViewKv*, TMemTableAllocatorKv<TMemRecViewKv*>> Items;
  Integer MarkedCount() const { return Integer(__builtin_popcountll(Marks[0]) + __builtin_popcountll(Marks[1])); }
  bool AllMarked() const { return size_t(MarkedCount()) == Items.size(); }
  // Action for the marked nodes in turn, the first Skip of them passed over, while it answers true.
  template <class F>
  bool ForEachMarked(Integer Skip, F Action) const {
    for (int W = 0; W < 2; ++W)
      for (UInt64 M = Marks[W]; M; M &= M - 1) {
        if (Skip > 0) {
          --Skip;
          continue;
        }
        if (!Action(Items[size_t(W * 64 + __builtin_ctzll(M))])) return false;
      }
    return true;
  }
};

template <class F>
void TMTNodeListKv::ForEach(F Action) const {
  if (FRowsOf) {
    for (TMTNodeChunkKv* C : FRowsOf->FChunks)
      C->ForEachMarked(0, [&](TMemRecViewKv* N) {
        Action(N);
        return true;
      });
    return;
  }
  // The nodes lie apart from their chunk: each is asked for a few nodes ahead of its turn.
  constexpr size_t Ahead = 12;
  for (TMTNodeChunkKv* C : FChunks) {
    TMemRecViewKv* const* Items = C->Items.data();
    size_t N = C->Items.size();
    for (size_t I = 0; I < N; ++I) {
      if (I + Ahead < N) __builtin_prefetch(Items[I + Ahead]);
      Action(Items[I]);
    }
  }
}

template <class F, class A>
Integer TMTNodeListKv::FindFrom(Integer Index, F Test, A Ahead) const {
  if (Index < 0) Index = 0;
  if (Index >= Count()) return -1;
  // The nodes, and what Test reads through them, lie anywhere in memory: a search fetches the node
  // Far places ahead of Test's turn into the cache, and asks Ahead of the one Near places ahead
  // (whose node has come by then), so that the waits for memory overlap.
  constexpr size_t Near = 8, Far = 16;
  auto Scan = [&](TMemRecViewKv* const* Items, size_t From, size_t N) {
    for (size_t I = From; I < N; ++I, ++Index) {
      if (I + Far < N) __builtin_prefetch(Items[I + Far]);
      if (I + Near < N) Ahead(Items[I + Near]);
      if (Test(Items[I])) return true;
    }
    return false;
  };
  if (FRowsOf) {
    Integer Rank;
    TMTNodeChunkKv* C = FRowsOf->MarkedChunkOf(Index, Rank);
    const auto& Chunks = FRowsOf->FChunks;
    TMemRecViewKv* Rows[128];
    for (size_t Chunk = size_t(C->Ordinal); Chunk < Chunks.size(); ++Chunk, Rank = 0) {
      size_t N = 0;
      Chunks[Chunk]->ForEachMarked(Rank, [&](TMemRecViewKv* Node) {
        Rows[N++] = Node;
        return true;
      });
      if (Scan(Rows, 0, N)) return Index;
    }
    return -1;
  }
  Integer At;
  TMTNodeChunkKv* C = ChunkOf(Index, At);
  for (size_t Chunk = size_t(C->Ordinal); Chunk < FChunks.size(); ++Chunk, At = 0) {
    const auto& Items = FChunks[Chunk]->Items;
    if (Scan(Items.data(), size_t(At), Items.size())) return Index;
  }
  return -1;
}
