#include "kvlib/memtable/memtabledata/NodeList.h"

#include <algorithm>

#include "framework/SysUtils.h"
#include "kvlib/memtable/memtabledata/RecordsView.h"

namespace NodeListKv {
constexpr size_t MaxChunk = 127;
constexpr size_t FillChunk = 96;   // a list made whole leaves room for inserts
// A chunk of a list past its first takes its room at once: as many nodes as a list made whole puts
// there, or room for the most a chunk holds where nodes are inserted (a chunk made whole takes that
// room at its first insert). Never more: the room stays within the pool's largest block.
constexpr size_t ChunkRoom = MaxChunk + 1;

// A chunk's marks as one number (a chunk holds at most 128 nodes, for a moment before it splits).
using TBits = unsigned __int128;
TBits LoadMarks(const TMTNodeChunkKv* C) { return TBits(C->Marks[1]) << 64 | C->Marks[0]; }
void StoreMarks(TMTNodeChunkKv* C, TBits M) {
  C->Marks[0] = UInt64(M);
  C->Marks[1] = UInt64(M >> 64);
}
TBits Low(size_t N) { return N >= 128 ? ~TBits(0) : (TBits(1) << N) - 1; }
Integer BitCount(TBits M) { return Integer(__builtin_popcountll(UInt64(M)) + __builtin_popcountll(UInt64(M >> 64))); }
// Room for an unmarked node at At: the marks from At on move up one.
TBits OpenBit(TBits M, size_t At) { return (M & Low(At)) | ((M & ~Low(At)) << 1); }
// The node at At gone: the marks after it move down one.
TBits CloseBit(TBits M, size_t At) { return (M & Low(At)) | ((M >> 1) & ~Low(At)); }

}  // namespace NodeListKv

TMTNodeListKv::~TMTNodeListKv() {
  FRowsOf = nullptr;  // the base may be gone already: its marks go with it
  Clear();
  for (TMTNodeChunkKv* C : FSpare) delete C;
}

TMTNodeChunkKv* TMTNodeListKv::NewChunk(size_t Room) {
  if (FSpare.empty()) {
    auto* C = new TMTNodeChunkKv(this);
    // A node keeps its chunk's address below its position (TMemRecViewKv::SetPlace).
    if (UInt64(uintptr_t(C)) >> TMemRecViewKv::PlaceShift) {
      delete C;
      throw EListError(L"Node list chunk out of the node's reach");
    }
    if (FCount > 0) C->Items.reserve(Room);
    return C;
  }
  TMTNodeChunkKv* C = FSpare.back();
  FSpare.pop_back();
  C->Marks[0] = C->Marks[1] = 0;
  return C;
}

bool TMTNodeListKv::NodeAt(const TMTNodeChunkKv* C, Integer At, const TMemRecViewKv* Node) {
  return C && At >= 0 && size_t(At) < C->Items.size() && C->Items[size_t(At)] == Node;
}

void TMTNodeListKv::AppendBulk(TMemRecViewKv* Node) {
  if (FRowsOf) {
    if (MarkRowBulk(Node)) return;
    OwnRows();
  }
  FHintOrdinal = -1;
  if (FChunks.empty() || FChunks.back()->Items.size() >= NodeListKv::FillChunk) {
    TMTNodeChunkKv* C = NewChunk(NodeListKv::FillChunk);
    C->Ordinal = Integer(FChunks.size());
    FChunks.push_back(C);
  }
  TMTNodeChunkKv* C = FChunks.back();
  SetPlace(Node, C, Integer(C->Items.size()));
  C->Items.push_back(Node);
  ++FCount;
  ++FVersion;
}

void TMTNodeListKv::AppendBulk(TMemRecViewKv* const* Nodes, size_t Count) {
  if (FRowsOf) {
    for (; Count > 0 && MarkRowBulk(*Nodes); ++Nodes, --Count) {
    }
    if (Count == 0) return;
    OwnRows();
  }
  FHintOrdinal = -1;
  while (Count > 0) {
    if (FChunks.empty() || FChunks.back()->Items.size() >= NodeListKv::FillChunk) {
      TMTNodeChunkKv* C = NewChunk(NodeListKv::FillChunk);
      C->Ordinal = Integer(FChunks.size());
      FChunks.push_back(C);
    }
    TMTNodeChunkKv* C = FChunks.back();
    size_t From = C->Items.size(), Take = std::min(Count, NodeListKv::FillChunk - From);
    C->Items.insert(C->Items.end(), Nodes, Nodes + Take);
    for (size_t I = 0; I < Take; ++I) SetPlace(Nodes[I], C, Integer(From + I));
    FCount += Integer(Take);
    ++FVersion;
    Nodes += Take;
    Count -= Take;
  }
}

void TMTNodeListKv::SetPlace(TMemRecViewKv* Node, TMTNodeChunkKv* C, Integer At) const { Node->SetPlace(FWhich, C, At); }

void TMTNodeListKv::AddToSums(Integer Ordinal, Integer Delta) {
  FHintOrdinal = FMarkHintOrdinal = -1;
  NodeListKv::Add(FSums, Ordinal, Delta);
}

void TMTNodeListKv::AddToMarkSums(Integer Ordinal, Integer Delta) {
  FMarkHintOrdinal = -1;
  NodeListKv::Add(FMarkSums, Ordinal, Delta);
}

// Chunks from FromChunk on take their ordinals anew, and the sums are made again.
void TMTNodeListKv::Renumber(Integer FromChunk) {
  FHintOrdinal = -1;
  for (size_t I = size_t(FromChunk); I < FChunks.size(); ++I) FChunks[I]->Ordinal = Integer(I);
  NodeListKv::Build(FSums, FChunks.size(), [this](size_t C) { return Integer(FChunks[C]->Items.size()); });
  RenumberMarks();
}

void TMTNodeListKv::RenumberMarks() {
  FMarkHintOrdinal = -1;
  if (FMarked == 0) FMarkSums.assign(FChunks.size() + 1, 0);
  else NodeListKv::Build(FMarkSums, FChunks.size(), [this](size_t C) { return FChunks[C]->MarkedCount(); });
}

Integer TMTNodeListKv::PrefixMarks(size_t Chunks) const { return NodeListKv::Prefix(FMarkSums, Chunks); }

void TMTNodeListKv::ClearMarks() {
  if (FMarked > 0)
    for (TMTNodeChunkKv* C : FChunks) C->Marks[0] = C->Marks[1] = 0;
  FMarked = 0;
  FMarkSums.assign(FChunks.size() + 1, 0);
  FMarkHintOrdinal = -1;
}

void TMTNodeListKv::SetMark(TMTNodeChunkKv* C, Integer At, bool Value, bool Counted) {
  NodeListKv::TBits M = NodeListKv::LoadMarks(C), Bit = NodeListKv::TBits(1) << At;
  if (bool(M & Bit) == Value) return;
  NodeListKv::StoreMarks(C, Value ? M | Bit : M & ~Bit);
  FMarked += Value ? 1 : -1;
  FMarkHintOrdinal = -1;
  if (Counted) AddToMarkSums(C->Ordinal, Value ? 1 : -1);
}

bool TMTNodeListKv::IsMarked(const TMemRecViewKv* Node) const {
  TMTNodeChunkKv* C = Node->PlaceChunk(FWhich);
  Integer At = Node->PlaceAt(FWhich);
  return NodeAt(C, At, Node) && C->List == this && (C->Marks[At >> 6] >> (At & 63) & 1);
}

Integer TMTNodeListKv::MarkedBefore(const TMemRecViewKv* Node) const {
  TMTNodeChunkKv* C = Node->PlaceChunk(FWhich);
  return PrefixMarks(size_t(C->Ordinal)) + NodeListKv::BitCount(NodeListKv::LoadMarks(C) & NodeListKv::Low(size_t(Node->PlaceAt(FWhich))));
}

TMTNodeChunkKv* TMTNodeListKv::MarkedChunkOf(Integer Index, Integer& Rank) const {
  // The chunk whose preceding marks are at most Index and that holds more.
  Rank = Index;
  return FChunks[NodeListKv::Descend(FMarkSums, Rank)];
}

TMemRecViewKv* TMTNodeListKv::MarkedGet(Integer Index) const {
  if (Index < 0 || Index >= FMarked) return nullptr;
  TMTNodeChunkKv* C = nullptr;
  if (FMarkHintOrdinal >= 0) {
    // Rows read in turn stay in the chunk read last or step to a neighbour.
    size_t H = size_t(FMarkHintOrdinal);
    Integer Size = FChunks[H]->MarkedCount();
    if (Index >= FMarkHintBase && Index < FMarkHintBase + Size) {
      C = FChunks[H];
    } else if (Index >= FMarkHintBase + Size) {
      // Or a few chunks on, past chunks without rows (a filter's rows lie apart).
      Integer Base = FMarkHintBase + Size;
      for (size_t K = H + 1; K < FChunks.size() && K <= H + 8; ++K) {
        Integer Marked = FChunks[K]->MarkedCount();
        if (Index < Base + Marked) {
          C = FChunks[K];
          FMarkHintBase = Base;
          break;
        }
        Base += Marked;
      }
    } else if (Index < FMarkHintBase && H > 0 && Index >= FMarkHintBase - FChunks[H - 1]->MarkedCount()) {
      C = FChunks[H - 1];
      FMarkHintBase -= C->MarkedCount();
    }
  }
  Integer Rank;
  if (C) {
    Rank = Index - FMarkHintBase;
  } else {
    C = MarkedChunkOf(Index, Rank);
    FMarkHintBase = Index - Rank;
  }
  FMarkHintOrdinal = C->Ordinal;
  if (C->AllMarked()) return C->Items[size_t(Rank)];
  TMemRecViewKv* Found = nullptr;
  C->ForEachMarked(Rank, [&](TMemRecViewKv* N) {
    Found = N;
    return false;
  });
  return Found;
}

TMemRecViewKv* TMTNodeListKv::After(const TMemRecViewKv* Node) const {
  const TMTNodeListKv* L = FRowsOf ? FRowsOf : this;
  TMTNodeChunkKv* C = Node ? Node->PlaceChunk(L->FWhich) : nullptr;
  Integer At = Node ? Node->PlaceAt(L->FWhich) : -1;
  if (!NodeAt(C, At, Node) || C->List != L) return nullptr;
  size_t From = size_t(C->Ordinal);
  if (From >= L->FChunks.size() || L->FChunks[From] != C) return nullptr;
  if (!FRowsOf) {
    if (size_t(At) + 1 < C->Items.size()) return C->Items[size_t(At) + 1];
    for (size_t K = From + 1; K < FChunks.size(); ++K)
      if (!FChunks[K]->Items.empty()) return FChunks[K]->Items[0];
    return nullptr;
  }
  // The marks past Node's in its chunk, then the first marked node of a chunk after it.
  NodeListKv::TBits M = NodeListKv::LoadMarks(C) & ~NodeListKv::Low(size_t(At) + 1);
  for (size_t K = From;;) {
    if (M) {
      UInt64 Lo = UInt64(M);
      return L->FChunks[K]->Items[Lo ? size_t(__builtin_ctzll(Lo)) : 64 + size_t(__builtin_ctzll(UInt64(M >> 64)))];
    }
    if (++K >= L->FChunks.size()) return nullptr;
    // The chunks lie apart: those the next steps read are asked for meanwhile.
    if (K + 8 < L->FChunks.size()) __builtin_prefetch(L->FChunks[K + 8]);
    M = NodeListKv::LoadMarks(L->FChunks[K]);
  }
}

bool TMTNodeListKv::MarkRow(Integer Index, TMemRecViewKv* Node) {
  TMTNodeListKv* B = FRowsOf;
  TMTNodeChunkKv* C = Node->PlaceChunk(B->FWhich);
  Integer At = Node->PlaceAt(B->FWhich);
  if (!NodeAt(C, At, Node) || C->List != B || B->IsMarked(Node) || B->MarkedBefore(Node) != Index) return false;
  B->SetMark(C, At, true, true);
  FLastMarked = nullptr;
  ++FVersion;
  return true;
}

bool TMTNodeListKv::MarkRowBulk(TMemRecViewKv* Node) {
  TMTNodeListKv* B = FRowsOf;
  TMTNodeChunkKv* C = Node->PlaceChunk(B->FWhich);
  Integer At = Node->PlaceAt(B->FWhich);
  if (!NodeAt(C, At, Node) || C->List != B) return false;
  if (B->FMarked > 0) {
    // Behind the node marked last (outside a list being made: the last row).
    const TMemRecViewKv* Last = FLastMarked ? FLastMarked : B->MarkedGet(B->FMarked - 1);
    TMTNodeChunkKv* LC = Last ? Last->PlaceChunk(B->FWhich) : nullptr;
    Integer LA = Last ? Last->PlaceAt(B->FWhich) : -1;
    if (!NodeAt(LC, LA, Last) || LC->Ordinal > C->Ordinal || (LC == C && LA >= At)) return false;
  }
  B->SetMark(C, At, true, false);
  FLastMarked = Node;
  ++FVersion;
  return true;
}

void TMTNodeListKv::OwnRows() {
  std::vector<TMemRecViewKv*> Nodes = ToVector();
  FRowsOf->ClearMarks();
  FRowsOf = nullptr;
  FLastMarked = nullptr;
  Assign(Nodes);
}

void TMTNodeListKv::SetRowsOf(TMTNodeListKv* Base) {
  if (Base == FRowsOf) return;
  if (FRowsOf) OwnRows();
  if (!Base) return;
  std::vector<TMemRecViewKv*> Nodes = ToVector();
  Clear();
  FRowsOf = Base;
  Assign(Nodes);  // back on its own chunks when the nodes are not the base's in its order
}

void TMTNodeListKv::EndBulk() {
  if (FRowsOf) {
    FRowsOf->RenumberMarks();
    FLastMarked = nullptr;
    return;
  }
  Renumber(0);
}

Integer TMTNodeListKv::PrefixSum(size_t Chunks) const { return NodeListKv::Prefix(FSums, Chunks); }

TMTNodeChunkKv* TMTNodeListKv::ChunkOf(Integer Index, Integer& At) const {
  At = Index;
  return FChunks[NodeListKv::Descend(FSums, At)];
}

TMemRecViewKv* TMTNodeListKv::Get(Integer Index) const {
  if (FRowsOf) return FRowsOf->MarkedGet(Index);
  if (Index < 0 || Index >= FCount) return nullptr;
  if (FHintOrdinal >= 0) {
    TMTNodeChunkKv* C = FChunks[size_t(FHintOrdinal)];
    Integer Size = Integer(C->Items.size());
    if (Index >= FHintBase && Index < FHintBase + Size) return C->Items[size_t(Index - FHintBase)];
    if (Index < FHintBase && FHintOrdinal > 0) {
      TMTNodeChunkKv* Prior = FChunks[size_t(FHintOrdinal) - 1];
      if (Index >= FHintBase - Integer(Prior->Items.size())) {
        FHintOrdinal = Prior->Ordinal;
        FHintBase -= Integer(Prior->Items.size());
        return Prior->Items[size_t(Index - FHintBase)];
      }
    }
    if (Index >= FHintBase + Size && size_t(FHintOrdinal) + 1 < FChunks.size()) {
      TMTNodeChunkKv* Next = FChunks[size_t(FHintOrdinal) + 1];
      if (Index < FHintBase + Size + Integer(Next->Items.size())) {
        FHintOrdinal = Next->Ordinal;
        FHintBase += Size;
        return Next->Items[size_t(Index - FHintBase)];
      }
    }
  }
  Integer At;
  TMTNodeChunkKv* C = ChunkOf(Index, At);
  FHintOrdinal = C->Ordinal;
  FHintBase = Index - At;
  return C->Items[size_t(At)];
}

// A node's place may be one it left without being told (a list cleared): its chunk must hold it there.
bool TMTNodeListKv::Contains(const TMemRecViewKv* Node) const {
  if (FRowsOf) return FRowsOf->IsMarked(Node);
  return NodeAt(Node->PlaceChunk(FWhich), Node->PlaceAt(FWhich), Node);
}

Integer TMTNodeListKv::IndexOf(const TMemRecViewKv* Node) const {
  if (FRowsOf) return FRowsOf->IsMarked(Node) ? FRowsOf->MarkedBefore(Node) : -1;
  TMTNodeChunkKv* C = Node->PlaceChunk(FWhich);
  Integer At = Node->PlaceAt(FWhich);
  if (!NodeAt(C, At, Node)) return -1;
  return PrefixSum(size_t(C->Ordinal)) + At;
}

void TMTNodeListKv::Insert(Integer Index, TMemRecViewKv* Node) {
  FHintOrdinal = -1;
  if (Index < 0 || Index > Count()) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  if (FRowsOf) {
    if (MarkRow(Index, Node)) return;
    // Not the base's order (or not its node): the rows go on chunks of their own.
    OwnRows();
  }
  if (FChunks.empty()) {
    FChunks.push_back(NewChunk(NodeListKv::ChunkRoom));
    Renumber(0);
  }
  TMTNodeChunkKv* C;
  Integer At;
  if (Index == FCount) {
    C = FChunks.back();
    if (C->Items.size() >= NodeListKv::MaxChunk) {
      // Appending: a new chunk after the full one, which stays full; the sums take one more.
      C = NewChunk(NodeListKv::ChunkRoom);
      C->Ordinal = Integer(FChunks.size());
      FChunks.push_back(C);
      size_t I = FChunks.size();
      FSums.push_back(PrefixSum(I - 1) - PrefixSum(I - (I & (~I + 1))));
      FMarkSums.push_back(PrefixMarks(I - 1) - PrefixMarks(I - (I & (~I + 1))));
    }
    At = Integer(C->Items.size());
  } else {
    C = ChunkOf(Index, At);
  }
  // Grown past its room, a chunk takes the most it can hold at once (never twice its room).
  if (C->Items.size() == C->Items.capacity() && C->Items.size() * 2 > NodeListKv::ChunkRoom)
    C->Items.reserve(NodeListKv::ChunkRoom);
  C->Items.insert(C->Items.begin() + At, Node);
  if (C->Marks[0] | C->Marks[1]) NodeListKv::StoreMarks(C, NodeListKv::OpenBit(NodeListKv::LoadMarks(C), size_t(At)));
  for (size_t I = size_t(At); I < C->Items.size(); ++I) SetPlace(C->Items[I], C, Integer(I));
  ++FCount;
  ++FVersion;
  if (C->Items.size() <= NodeListKv::MaxChunk) {
    AddToSums(C->Ordinal, 1);
    return;
  }
  // A full chunk gives its second half to a new one after it.
  TMTNodeChunkKv* N = NewChunk(NodeListKv::ChunkRoom);
  size_t Half = C->Items.size() / 2;
  N->Items.assign(C->Items.begin() + Half, C->Items.end());
  C->Items.resize(Half);
  NodeListKv::TBits M = NodeListKv::LoadMarks(C);
  NodeListKv::StoreMarks(N, M >> Half);
  NodeListKv::StoreMarks(C, M & NodeListKv::Low(Half));
  for (size_t I = 0; I < N->Items.size(); ++I) SetPlace(N->Items[I], N, Integer(I));
  FChunks.insert(FChunks.begin() + C->Ordinal + 1, N);
  Renumber(C->Ordinal);
}

TMemRecViewKv* TMTNodeListKv::Delete(Integer Index) {
  FHintOrdinal = -1;
  if (Index < 0 || Index >= Count()) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  if (FRowsOf) {
    TMemRecViewKv* Row = FRowsOf->MarkedGet(Index);
    FRowsOf->SetMark(Row->PlaceChunk(FRowsOf->FWhich), Row->PlaceAt(FRowsOf->FWhich), false, true);
    FLastMarked = nullptr;
    ++FVersion;
    return Row;
  }
  Integer At;
  TMTNodeChunkKv* C = ChunkOf(Index, At);
  TMemRecViewKv* Node = C->Items[size_t(At)];
  C->Items.erase(C->Items.begin() + At);
  // A row of a list reading its rows here goes with its node.
  NodeListKv::TBits M = NodeListKv::LoadMarks(C);
  if (M) {
    NodeListKv::StoreMarks(C, NodeListKv::CloseBit(M, size_t(At)));
    if (M >> At & 1) {
      --FMarked;
      AddToMarkSums(C->Ordinal, -1);
    }
  }
  for (size_t I = size_t(At); I < C->Items.size(); ++I) SetPlace(C->Items[I], C, Integer(I));
  SetPlace(Node, nullptr, -1);
  --FCount;
  ++FVersion;
  AddToSums(C->Ordinal, -1);
  // An emptied chunk stays in its place, counting nothing: taking it out would number every chunk
  // after it again. They go all at once when they are a good part of the chunks.
  if (C->Items.empty() && ++FEmptyChunks > 16 && size_t(FEmptyChunks) * 4 > FChunks.size()) {
    size_t Kept = 0;
    for (TMTNodeChunkKv* K : FChunks) {
      if (K->Items.empty()) FSpare.push_back(K);
      else FChunks[Kept++] = K;
    }
    FChunks.resize(Kept);
    FEmptyChunks = 0;
    Renumber(0);
  }
  return Node;
}

void TMTNodeListKv::Clear() {
  FHintOrdinal = -1;
  if (FRowsOf) {
    FRowsOf->ClearMarks();
    FLastMarked = nullptr;
    ++FVersion;
    return;
  }
  for (TMTNodeChunkKv* C : FChunks) {
    C->Items.clear();
    C->Marks[0] = C->Marks[1] = 0;
    FSpare.push_back(C);
  }
  FChunks.clear();
  FSums.assign(1, 0);
  FMarked = 0;
  FMarkSums.assign(1, 0);
  FMarkHintOrdinal = -1;
  FCount = 0;
  FEmptyChunks = 0;
  ++FVersion;
  FHintOrdinal = -1;
}

void TMTNodeListKv::FreeSpares() {
  for (TMTNodeChunkKv* C : FSpare) delete C;
  FSpare.clear();
  FSpare.shrink_to_fit();
}

void TMTNodeListKv::Release() {
  if (FRowsOf) return Clear();
  for (TMTNodeChunkKv* C : FChunks)
    for (TMemRecViewKv* N : C->Items) SetPlace(N, nullptr, -1);
  Clear();
}

std::vector<TMTNodeChunkKv*> TMTNodeListKv::TakeChunks() {
  FHintOrdinal = -1;
  std::vector<TMTNodeChunkKv*> Taken;
  Taken.swap(FChunks);
  FSums.assign(1, 0);
  FMarked = 0;
  FMarkSums.assign(1, 0);
  FMarkHintOrdinal = -1;
  FCount = 0;
  FEmptyChunks = 0;
  ++FVersion;
  FHintOrdinal = -1;
  return Taken;
}

void TMTNodeListKv::Recycle(TMTNodeChunkKv* Chunk) {
  Chunk->Items.clear();
  Chunk->Marks[0] = Chunk->Marks[1] = 0;
  FSpare.push_back(Chunk);
}

void TMTNodeListKv::Assign(const std::vector<TMemRecViewKv*>& Nodes) {
  Clear();
  if (FRowsOf) {
    size_t Marked = 0;
    while (Marked < Nodes.size() && MarkRowBulk(Nodes[Marked])) ++Marked;
    if (Marked == Nodes.size()) {
      FRowsOf->RenumberMarks();
      FLastMarked = nullptr;
      return;
    }
    // Not the base's nodes in its order: the rows go on chunks of their own.
    FRowsOf->ClearMarks();
    FRowsOf = nullptr;
    FLastMarked = nullptr;
  }
  for (size_t From = 0; From < Nodes.size(); From += NodeListKv::FillChunk) {
    TMTNodeChunkKv* C = NewChunk(NodeListKv::FillChunk);
    size_t To = std::min(Nodes.size(), From + NodeListKv::FillChunk);
    C->Items.assign(Nodes.begin() + From, Nodes.begin() + To);
    for (size_t I = 0; I < C->Items.size(); ++I) SetPlace(C->Items[I], C, Integer(I));
    FChunks.push_back(C);
  }
  FCount = Integer(Nodes.size());
  ++FVersion;
  Renumber(0);
}

bool TMTNodeListKv::SameNodes(const TMTNodeListKv& Other) const {
  if (FRowsOf) return FRowsOf == &Other && !Other.FRowsOf && Count() == Other.Count();
  if (Other.FRowsOf) return false;
  if (FCount != Other.FCount || FChunks.size() != Other.FChunks.size()) return false;
  for (size_t C = 0; C < FChunks.size(); ++C)
    if (FChunks[C]->Items != Other.FChunks[C]->Items) return false;
  return true;
}

std::vector<TMemRecViewKv*> TMTNodeListKv::ToVector() const {
  std::vector<TMemRecViewKv*> R;
  R.reserve(size_t(Count()));
  ForEach([&](TMemRecViewKv* N) { R.push_back(N); });
  return R;
}
