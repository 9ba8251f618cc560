#include "kvlib/grids/gridskv/AxisLens.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace {

// A leaf holds up to this many lengths and an inner node this many children: a million cells
// make a tree of four or five levels, and a leaf is shifted or summed in a few hundred nanoseconds.
constexpr size_t AxisLensLeafCap = 256;
constexpr size_t AxisLensInnerCap = 32;

}  // namespace

struct TAxisLensKv::TNode {
  Int64 Sum = 0;
  Integer Size = 0;  // the cells below
  bool Leaf = true;
  std::vector<Integer> Lens;                 // a leaf's lengths
  std::vector<std::unique_ptr<TNode>> Kids;  // an inner node's children, all of one height

  size_t Fill() const { return Leaf ? Lens.size() : Kids.size(); }
  size_t Cap() const { return Leaf ? AxisLensLeafCap : AxisLensInnerCap; }
  void Recount() {
    if (Leaf) {
      Size = Integer(Lens.size());
      Sum = std::accumulate(Lens.begin(), Lens.end(), Int64(0));
      return;
    }
    Size = 0;
    Sum = 0;
    for (const auto& Kid : Kids) {
      Size += Kid->Size;
      Sum += Kid->Sum;
    }
  }
};

struct TAxisLensKv::TFinger {
  std::vector<TNode*> Path;  // from the root to the leaf
  Integer First = 0;         // the leaf's first cell
  Int64 Start = 0;           // and where it starts
  bool Valid = false;

  bool Holds(Integer Index) const { return Valid && Index >= First && Index < First + Path.back()->Size; }
};

// The last two leaves located, the latest first. A paint reads the shown cells and, between
// them, a far one (such as the last): with one finger every such pair walked down from the root,
// a walk that grows with the cell count and misses the cache on every node.
struct TAxisLensKv::TFingers {
  TFinger Latest, Former;

  void Invalidate() { Latest.Valid = Former.Valid = false; }
};

namespace {

using TAxisLensNode = TAxisLensKv::TNode;
using TAxisLensNodes = std::vector<std::unique_ptr<TAxisLensNode>>;

// Cuts an overfull node into pieces of even fill: the node keeps the first, the others are
// returned in order, to go after it in its parent.
TAxisLensNodes AxisLensSplit(TAxisLensNode* N) {
  TAxisLensNodes Out;
  const size_t Fill = N->Fill(), Cap = N->Cap();
  if (Fill <= Cap) return Out;
  const size_t Pieces = (Fill + Cap - 1) / Cap;
  for (size_t P = 1; P < Pieces; ++P) {
    const size_t From = Fill * P / Pieces, To = Fill * (P + 1) / Pieces;
    auto Piece = std::make_unique<TAxisLensNode>();
    Piece->Leaf = N->Leaf;
    if (N->Leaf)
      Piece->Lens.assign(N->Lens.begin() + From, N->Lens.begin() + To);
    else
      Piece->Kids.assign(std::make_move_iterator(N->Kids.begin() + From), std::make_move_iterator(N->Kids.begin() + To));
    Piece->Recount();
    Out.push_back(std::move(Piece));
  }
  const size_t Keep = Fill / Pieces;
  if (N->Leaf) {
    N->Lens.resize(Keep);
    // A bulk insert left the first leaf with the whole run's room.
    if (N->Lens.capacity() > 2 * Cap) N->Lens.shrink_to_fit();
  } else {
    N->Kids.resize(Keep);
  }
  N->Recount();
  return Out;
}

TAxisLensNodes AxisLensInsert(TAxisLensNode* N, Integer Index, Integer Count, Integer Value) {
  if (N->Leaf) {
    N->Lens.insert(N->Lens.begin() + Index, size_t(Count), Value);
  } else {
    // Into the child that holds Index or ends at it.
    size_t K = 0;
    while (K + 1 < N->Kids.size() && Index > N->Kids[K]->Size) Index -= N->Kids[K++]->Size;
    TAxisLensNodes Extras = AxisLensInsert(N->Kids[K].get(), Index, Count, Value);
    N->Kids.insert(N->Kids.begin() + Integer(K) + 1, std::make_move_iterator(Extras.begin()),
                   std::make_move_iterator(Extras.end()));
  }
  N->Size += Count;
  N->Sum += Int64(Count) * Value;
  return AxisLensSplit(N);
}

bool AxisLensTryMerge(TAxisLensNode* N, size_t K);

// B's cells go after A's (two nodes of one height).
void AxisLensMergeInto(TAxisLensNode* A, std::unique_ptr<TAxisLensNode> B) {
  A->Size += B->Size;
  A->Sum += B->Sum;
  if (A->Leaf) {
    A->Lens.insert(A->Lens.end(), B->Lens.begin(), B->Lens.end());
    return;
  }
  const size_t Seam = A->Kids.size();
  A->Kids.insert(A->Kids.end(), std::make_move_iterator(B->Kids.begin()), std::make_move_iterator(B->Kids.end()));
  // The children meeting at the seam may both be small now.
  if (Seam > 0 && Seam < A->Kids.size()) AxisLensTryMerge(A, Seam - 1);
}

// Children K and K + 1 become one when they fit one node.
bool AxisLensTryMerge(TAxisLensNode* N, size_t K) {
  if (N->Kids[K]->Fill() + N->Kids[K + 1]->Fill() > N->Kids[K]->Cap()) return false;
  std::unique_ptr<TAxisLensNode> Next = std::move(N->Kids[K + 1]);
  N->Kids.erase(N->Kids.begin() + Integer(K) + 1);
  AxisLensMergeInto(N->Kids[K].get(), std::move(Next));
  return true;
}

// Removes the cells From .. To - 1 (0 <= From < To <= Size). Neighbouring children that fit
// one node afterwards are merged, so that no two neighbours are both less than half full.
void AxisLensDelete(TAxisLensNode* N, Integer From, Integer To) {
  if (N->Leaf) {
    N->Sum -= std::accumulate(N->Lens.begin() + From, N->Lens.begin() + To, Int64(0));
    N->Lens.erase(N->Lens.begin() + From, N->Lens.begin() + To);
    N->Size -= To - From;
    return;
  }
  Integer Start = 0;
  for (size_t K = 0; K < N->Kids.size() && Start < To;) {
    TAxisLensNode* Kid = N->Kids[K].get();
    const Integer KidStart = Start, KidEnd = Start + Kid->Size;
    Start = KidEnd;
    if (KidEnd <= From) {
      ++K;
      continue;
    }
    const Integer A = std::max(From, KidStart) - KidStart, B = std::min(To, KidEnd) - KidStart;
    const Integer OldSize = Kid->Size;
    const Int64 OldSum = Kid->Sum;
    if (A == 0 && B == OldSize) {
      N->Kids.erase(N->Kids.begin() + Integer(K));
      N->Size -= OldSize;
      N->Sum -= OldSum;
      continue;
    }
    AxisLensDelete(Kid, A, B);
    N->Size -= OldSize - Kid->Size;
    N->Sum -= OldSum - Kid->Sum;
    ++K;
  }
  for (size_t K = 0; K + 1 < N->Kids.size();)
    if (!AxisLensTryMerge(N, K)) ++K;
}

}  // namespace

TAxisLensKv::TAxisLensKv() : FRoot(std::make_unique<TNode>()), FFingers(std::make_unique<TFingers>()) {}

TAxisLensKv::~TAxisLensKv() = default;

Integer TAxisLensKv::Count() const { return FRoot->Size; }

Int64 TAxisLensKv::Total() const { return FRoot->Sum; }

const TAxisLensKv::TFinger& TAxisLensKv::Locate(Integer Index) const {
  TFingers& Fs = *FFingers;
  if (Fs.Latest.Holds(Index)) return Fs.Latest;
  // The former becomes the latest, found or walked anew; the latest is kept as the former.
  std::swap(Fs.Latest, Fs.Former);
  TFinger& F = Fs.Latest;
  if (F.Holds(Index)) return F;
  F.Path.clear();
  F.First = 0;
  F.Start = 0;
  TNode* N = FRoot.get();
  F.Path.push_back(N);
  while (!N->Leaf) {
    size_t K = 0;
    for (; K + 1 < N->Kids.size() && Index >= F.First + N->Kids[K]->Size; ++K) {
      F.First += N->Kids[K]->Size;
      F.Start += N->Kids[K]->Sum;
    }
    N = N->Kids[K].get();
    F.Path.push_back(N);
  }
  F.Valid = true;
  return F;
}

Integer TAxisLensKv::Get(Integer Index) const {
  const TFinger& F = Locate(Index);
  return F.Path.back()->Lens[size_t(Index - F.First)];
}

void TAxisLensKv::Set(Integer Index, Integer Value) {
  const TFinger& F = Locate(Index);
  Integer& Len = F.Path.back()->Lens[size_t(Index - F.First)];
  const Int64 Delta = Int64(Value) - Len;
  Len = Value;
  // The leaf keeps its place and its start: the finger stays good, and the other one (always
  // another leaf) moves by the change when it lies after.
  for (TNode* N : F.Path) N->Sum += Delta;
  TFinger& Other = FFingers->Former;
  if (Other.Valid && Other.First > Index) Other.Start += Delta;
}

Int64 TAxisLensKv::StartOf(Integer Index) const {
  if (Index >= Count()) return Total();
  const TFinger& F = Locate(Index);
  const std::vector<Integer>& Lens = F.Path.back()->Lens;
  return std::accumulate(Lens.begin(), Lens.begin() + (Index - F.First), F.Start);
}

Integer TAxisLensKv::FirstEndingAfter(Int64 Pos) const {
  if (Pos >= Total()) return Count();
  // Every node on the way holds the answer: its cells end past Pos, those before it do not.
  const TNode* N = FRoot.get();
  Integer Index = 0;
  Int64 Acc = 0;
  while (!N->Leaf) {
    size_t K = 0;
    for (; K + 1 < N->Kids.size() && Acc + N->Kids[K]->Sum <= Pos; ++K) {
      Acc += N->Kids[K]->Sum;
      Index += N->Kids[K]->Size;
    }
    N = N->Kids[K].get();
  }
  size_t J = 0;
  for (; J + 1 < N->Lens.size() && (Acc += N->Lens[J]) <= Pos; ++J) {
  }
  return Index + Integer(J);
}

void TAxisLensKv::Insert(Integer Index, Integer Count, Integer Value) {
  if (Count <= 0) return;
  FFingers->Invalidate();
  TAxisLensNodes Extras = AxisLensInsert(FRoot.get(), Index, Count, Value);
  // A root that split gets a parent (as often as the pieces overfill it).
  while (!Extras.empty()) {
    auto Root = std::make_unique<TNode>();
    Root->Leaf = false;
    Root->Kids.push_back(std::move(FRoot));
    Root->Kids.insert(Root->Kids.end(), std::make_move_iterator(Extras.begin()), std::make_move_iterator(Extras.end()));
    Root->Recount();
    FRoot = std::move(Root);
    Extras = AxisLensSplit(FRoot.get());
  }
}

void TAxisLensKv::Delete(Integer Index, Integer Count) {
  if (Count <= 0) return;
  FFingers->Invalidate();
  AxisLensDelete(FRoot.get(), Index, Index + Count);
  while (!FRoot->Leaf && FRoot->Kids.size() == 1) {
    std::unique_ptr<TNode> Only = std::move(FRoot->Kids[0]);
    FRoot = std::move(Only);
  }
  if (!FRoot->Leaf && FRoot->Kids.empty()) FRoot = std::make_unique<TNode>();
}

void TAxisLensKv::Move(Integer FromIndex, Integer ToIndex) {
  if (FromIndex == ToIndex) return;
  const Integer Value = Get(FromIndex);
  Delete(FromIndex, 1);
  Insert(ToIndex, 1, Value);
}

void TAxisLensKv::Resize(Integer NewCount, Integer Value) {
  if (NewCount > Count())
    Insert(Count(), NewCount - Count(), Value);
  else
    Delete(NewCount, Count() - NewCount);
}
