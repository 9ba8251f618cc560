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
}  // namespace NodeListKv

TMTNodeListKv::~TMTNodeListKv() {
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
  return C;
}

void TMTNodeListKv::AppendBulk(TMemRecViewKv* Node) {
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
  FHintOrdinal = -1;
  for (size_t I = size_t(Ordinal) + 1; I < FSums.size(); I += I & (~I + 1)) FSums[I] += Delta;
}

// Chunks from FromChunk on take their ordinals anew, and the sums are made again.
void TMTNodeListKv::Renumber(Integer FromChunk) {
  FHintOrdinal = -1;
  for (size_t I = size_t(FromChunk); I < FChunks.size(); ++I) FChunks[I]->Ordinal = Integer(I);
  FSums.assign(FChunks.size() + 1, 0);
  for (size_t I = 1; I < FSums.size(); ++I) {
    FSums[I] += Integer(FChunks[I - 1]->Items.size());
    size_t Up = I + (I & (~I + 1));
    if (Up < FSums.size()) FSums[Up] += FSums[I];
  }
}

Integer TMTNodeListKv::PrefixSum(size_t Chunks) const {
  Integer Sum = 0;
  for (size_t I = Chunks; I > 0; I -= I & (~I + 1)) Sum += FSums[I];
  return Sum;
}

TMTNodeChunkKv* TMTNodeListKv::ChunkOf(Integer Index, Integer& At) const {
  // The last chunk whose preceding sum is at most Index, by descending the Fenwick tree.
  size_t Pos = 0;
  Integer Rest = Index;
  size_t Step = 1;
  while (Step * 2 < FSums.size()) Step *= 2;
  for (; Step; Step /= 2)
    if (Pos + Step < FSums.size() && FSums[Pos + Step] <= Rest) {
      Pos += Step;
      Rest -= FSums[Pos];
    }
  At = Rest;
  return FChunks[Pos];
}

TMemRecViewKv* TMTNodeListKv::Get(Integer Index) const {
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

bool TMTNodeListKv::Contains(const TMemRecViewKv* Node) const { return Node->FPlace[FWhich] != 0; }

Integer TMTNodeListKv::IndexOf(const TMemRecViewKv* Node) const {
  TMTNodeChunkKv* C = Node->PlaceChunk(FWhich);
  if (!C) return -1;
  return PrefixSum(size_t(C->Ordinal)) + Node->PlaceAt(FWhich);
}

void TMTNodeListKv::Insert(Integer Index, TMemRecViewKv* Node) {
  FHintOrdinal = -1;
  if (Index < 0 || Index > FCount) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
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
    }
    At = Integer(C->Items.size());
  } else {
    C = ChunkOf(Index, At);
  }
  // Grown past its room, a chunk takes the most it can hold at once (never twice its room).
  if (C->Items.size() == C->Items.capacity() && C->Items.size() * 2 > NodeListKv::ChunkRoom)
    C->Items.reserve(NodeListKv::ChunkRoom);
  C->Items.insert(C->Items.begin() + At, Node);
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
  for (size_t I = 0; I < N->Items.size(); ++I) SetPlace(N->Items[I], N, Integer(I));
  FChunks.insert(FChunks.begin() + C->Ordinal + 1, N);
  Renumber(C->Ordinal);
}

TMemRecViewKv* TMTNodeListKv::Delete(Integer Index) {
  FHintOrdinal = -1;
  if (Index < 0 || Index >= FCount) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  Integer At;
  TMTNodeChunkKv* C = ChunkOf(Index, At);
  TMemRecViewKv* Node = C->Items[size_t(At)];
  C->Items.erase(C->Items.begin() + At);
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
  for (TMTNodeChunkKv* C : FChunks) {
    C->Items.clear();
    FSpare.push_back(C);
  }
  FChunks.clear();
  FSums.assign(1, 0);
  FCount = 0;
  FEmptyChunks = 0;
  ++FVersion;
  FHintOrdinal = -1;
}

void TMTNodeListKv::Release() {
  for (TMTNodeChunkKv* C : FChunks)
    for (TMemRecViewKv* N : C->Items) SetPlace(N, nullptr, -1);
  Clear();
}

std::vector<TMTNodeChunkKv*> TMTNodeListKv::TakeChunks() {
  FHintOrdinal = -1;
  std::vector<TMTNodeChunkKv*> Taken;
  Taken.swap(FChunks);
  FSums.assign(1, 0);
  FCount = 0;
  FEmptyChunks = 0;
  ++FVersion;
  FHintOrdinal = -1;
  return Taken;
}

void TMTNodeListKv::Recycle(TMTNodeChunkKv* Chunk) {
  Chunk->Items.clear();
  FSpare.push_back(Chunk);
}

void TMTNodeListKv::Assign(const std::vector<TMemRecViewKv*>& Nodes) {
  Clear();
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
  if (FCount != Other.FCount || FChunks.size() != Other.FChunks.size()) return false;
  for (size_t C = 0; C < FChunks.size(); ++C)
    if (FChunks[C]->Items != Other.FChunks[C]->Items) return false;
  return true;
}

std::vector<TMemRecViewKv*> TMTNodeListKv::ToVector() const {
  std::vector<TMemRecViewKv*> R;
  R.reserve(size_t(FCount));
  ForEach([&](TMemRecViewKv* N) { R.push_back(N); });
  return R;
}
