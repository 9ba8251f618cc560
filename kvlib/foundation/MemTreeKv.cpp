/*
 * Implements an ordered tree in which the tree object attaches, detaches and walks nodes, while
 * each node holds its own child list. A node is made apart with its owner set, then AddNode checks
 * owner and depth and links parent, list position, index and level; MoveTo detaches first and then
 * takes the same path. Stored indexes may lag behind the real positions when a caller skips
 * reindexing, so sibling lookups go through ActualIndex. Visible children are tracked by a count,
 * a flag and an optional second list, which BuildVisibleItems brings up to date on the next query
 * after the flag is set.
 */
#include "kvlib/foundation/MemTreeKv.h"

#include "framework/SysUtils.h"
#include "framework/classes/Lists.h"

namespace {

const wchar_t* const SDifferentOwners = L"TBaseTreeNodeKv.Add: Tree nodes can not has different Owners";
const wchar_t* const SMaxLevelExceed = L"TBaseTreeNodeKv.SetLevel: Max level exceed - ";
const wchar_t* const SReferenceLoop = L"Reference-loop found";
const wchar_t* const SNodeAttached = L"TTreeListKv.AddNode: the node is attached already";

// In these two modes the destination becomes the parent; in the others it is a sibling, and its
// parent receives the node.
bool IsChildMode(TNodeAttachModeKv Mode) { return Mode == naAddChildKv || Mode == naAddChildFirstKv; }

}  // namespace

// ---- TBaseTreeNodeKv ----------------------------------------------------------------------------

TBaseTreeNodeKv::TBaseTreeNodeKv() = default;

TBaseTreeNodeKv::~TBaseTreeNodeKv() {
  // Children never made are not made to be freed.
  if (FMore) FMore->Unmade = false;
  // A child's destructor does not touch its parent's list, so the indexes hold while the children
  // go. Each delete recurses into that child's own subtree.
  for (Integer I = GetCount() - 1; I >= 0; --I) delete GetItem(I);
}

// Gives the block that holds the child list, text and data, creating it on first use. Pending
// children are made here too, so even setting a text on a node with unmade children makes them.
TBaseTreeNodeKv::TMore& TBaseTreeNodeKv::More() {
  if (!FMore) FMore = std::make_unique<TMore>();
  if (FMore->Unmade) MakeNow();
  return *FMore;
}

// Const because plain readers such as GetCount and GetItem trigger it. Unmade is still set while
// MakeChildren runs, so an override that reaches the list through GetCount, GetItem or Items must
// clear the flag first, or the call comes back here without end.
void TBaseTreeNodeKv::MakeNow() const {
  auto* Self = const_cast<TBaseTreeNodeKv*>(this);
  Self->MakeChildren();
  // A maker that made nothing leaves the list as it is for good.
  FMore->Unmade = false;
}

const String& TBaseTreeNodeKv::GetText() const {
  // One shared empty string, so that a reference can be returned for a node that has no block.
  static const String None;
  return FMore ? FMore->Text : None;
}

void TBaseTreeNodeKv::SetText(const String& Value) {
  // A node without a block already reads as empty text, so storing an empty one would only cost an
  // allocation. SetData treats nil the same way.
  if (!Value.empty() || FMore) More().Text = Value;
}

void TBaseTreeNodeKv::SetData(TObject* Value) {
  if (Value || FMore) More().Data = Value;
}

TBaseTreeNodeKv* TBaseTreeNodeKv::GetItem(Integer Index) const {
  // Without a block there are no children, so any index is out of range.
  if (!FMore) TList::Error(SListIndexError, Index);
  if (FMore->Unmade) MakeNow();
  return static_cast<TBaseTreeNodeKv*>(FMore->Items.GetItems(Index));
}

Integer TBaseTreeNodeKv::GetVisibleCount() {
  if (FVisibleItemsObsolete) BuildVisibleItems();
  return VisibleCountField();
}

TBaseTreeNodeKv* TBaseTreeNodeKv::GetVisibleItem(Integer VisibleIndex) {
  return static_cast<TBaseTreeNodeKv*>(GetVisibleItems()->GetItems(VisibleIndex));
}

TObjectListKv* TBaseTreeNodeKv::GetVisibleItems() {
  if (FVisibleItemsObsolete) BuildVisibleItems();
  // Equal counts mean that no child is hidden, and the child list itself is handed out: 5 of 5
  // visible gives the child list, 3 of 5 the separate one. Callers can tell the cases apart by
  // comparing the pointer with ItemList. A leaf gets an empty list, not nil, because Items creates
  // the block.
  if (GetCount() == VisibleCountField()) return &Items();
  return OwnVisibleItems();
}

bool TBaseTreeNodeKv::GetHasVisibleChildren() {
  if (FVisibleItemsObsolete) BuildVisibleItems();
  return FHasVisibleChildren;
}

void TBaseTreeNodeKv::CheckSameOwner(TBaseTreeNodeKv* Node) const {
  if (Node->FOwner != FOwner) throw Exception(SDifferentOwners);
}

Integer TBaseTreeNodeKv::Add(TBaseTreeNodeKv* Node) {
  CheckSameOwner(Node);
  bool AllVisible = !FVisibleItemsObsolete && GetCount() == VisibleCountField();
  Integer Result = Items().Add(Node);
  if (AllVisible && Node->FVisible) {
    Node->FVisibleIndex = Result;
    ++FMore->VisibleCount;
  }
  VisibleItemsBecomeObsolete();
  return Result;
}

void TBaseTreeNodeKv::Insert(Integer Index, TBaseTreeNodeKv* Node) {
  CheckSameOwner(Node);
  // Must be read before the list grows, since the comparison needs both counts from the same
  // moment.
  bool AllVisible = !FVisibleItemsObsolete && GetCount() == VisibleCountField();
  Items().Insert(Index, Node);
  // A visible child added to a fully visible node keeps the counts equal, 4 of 4 becoming 5 of 5,
  // so the child list goes on serving as the visible list.
  if (AllVisible && Node->FVisible)
    ++FMore->VisibleCount;
  else
    VisibleItemsBecomeObsolete();
}

void TBaseTreeNodeKv::Delete(Integer Index) {
  Items().Delete(Index);
  VisibleItemsBecomeObsolete();
}

void TBaseTreeNodeKv::Exchange(Integer Index1, Integer Index2) {
  if (Index1 == Index2) return;
  Items().Exchange(Index1, Index2);
  // Both stored indexes are rewritten at once, so a sort leaves them current without a reindexing
  // pass.
  GetItem(Index1)->FIndex = Index1;
  GetItem(Index2)->FIndex = Index2;
}

void TBaseTreeNodeKv::Clear() {
  if (!FMore) return;
  FMore->Items.Clear();
  if (FMore->VisibleItems) FMore->VisibleItems->Clear();
}

Integer TBaseTreeNodeKv::SubtreeHeight() const {
  // Spares leaves, the common case when attaching, the two vectors below.
  if (GetCount() == 0) return 0;
  // Iterative, level by level: deep chains do not grow the stack.
  Integer Height = 0;
  // Level holds the nodes of one depth and Next gathers their children. For a node with a child
  // and a grandchild, Next is the child (height 1), then the grandchild (height 2), then empty,
  // and 2 is returned. Reading the counts also makes any unmade children in the subtree.
  std::vector<const TBaseTreeNodeKv*> Level{this}, Next;
  for (;;) {
    Next.clear();
    for (const TBaseTreeNodeKv* N : Level)
      for (Integer I = 0; I < N->GetCount(); ++I) Next.push_back(N->GetItem(I));
    if (Next.empty()) return Height;
    ++Height;
    Level.swap(Next);
  }
}

Integer TBaseTreeNodeKv::ActualIndex() const {
  if (!FParent) return -1;
  // The stored index is believed only if that slot really holds this node; otherwise the list is
  // searched. If the first of three siblings is detached without reindexing, the second still
  // stores 1, but slot 1 now holds the third, and the search finds 0.
  if (FIndex >= 0 && FIndex < FParent->GetCount() && FParent->GetItem(FIndex) == this) return FIndex;
  return FParent->Items().IndexOf(const_cast<TBaseTreeNodeKv*>(this));
}

void TBaseTreeNodeKv::SetLevel(Integer Value) {
  // An equal level ends the walk, because the subtree is taken to be numbered from this node
  // already. Detaching leaves levels alone, so a move between parents of equal level costs nothing
  // here.
  if (Value == FLevel) return;
  if (FOwner && Value > FOwner->FMaxLevel) throw Exception(SMaxLevelExceed + IntToStr(FOwner->FMaxLevel));
  FLevel = Value;
  // When AddNode calls this, CheckAttach has already measured the whole subtree against the
  // maximum, so the recursion does not stop halfway with only some levels changed.
  for (Integer I = 0; I < GetCount(); ++I) GetItem(I)->SetLevel(FLevel + 1);
}

void TBaseTreeNodeKv::SetExpanded(bool Value) {
  // The unchanged value is tested first, so handlers hear only of real changes and can refuse them
  // before the flag is written.
  if (Value == FExpanded || !ExpandedChanging()) return;
  FExpanded = Value;
  ExpandedChanged();
}

void TBaseTreeNodeKv::SetVisible(bool Value) {
  if (Value == FVisible || !CanChangeVisible()) return;
  FVisible = Value;
  // The flag has to be set by now: the parent is told here and marks its visible list obsolete.
  VisibleChanged();
}

bool TBaseTreeNodeKv::ExpandedChanging() { return FOwner ? FOwner->ExpandedChanging(this) : true; }

void TBaseTreeNodeKv::ChildVisibleChanged(TBaseTreeNodeKv*) { VisibleItemsBecomeObsolete(); }

void TBaseTreeNodeKv::ExpandedChanged() {
  if (FOwner) FOwner->ExpandedChanged(this);
}

void TBaseTreeNodeKv::VisibleChanged() {
  if (FParent) FParent->ChildVisibleChanged(this);
}

// Sorts the children from L to R in place by partitioning around a middle node. The range must not
// be empty, which SortData checks. Equal nodes may be exchanged, so their previous order is not
// kept. With keys 3, 1, 2 the pivot is 1: the first pass gives 1, 3, 2, and the loop then sorts
// the last two around 3 into 1, 2, 3.
void TBaseTreeNodeKv::QuickSort(Integer L, Integer R, TObject* ParamSort, const TCompareNodesKv& Compare) {
  Integer I;
  do {
    I = L;
    Integer J = R;
    // The pivot is held by pointer, not by index, because the exchanges may move it. Compare must
    // answer 0 for a node against itself, or the scans below could run past the range.
    TBaseTreeNodeKv* P = GetItem((L + R) >> 1);
    do {
      while (Compare(GetItem(I), P, ParamSort) < 0) ++I;
      while (Compare(GetItem(J), P, ParamSort) > 0) --J;
      // Equality is included so that both indexes step past a shared position; otherwise the loop
      // would not end.
      if (I <= J) {
        Exchange(I, J);
        ++I;
        --J;
      }
    } while (I <= J);
    // Only the left part recurses; the right part is handled by the outer loop, which saves stack.
    if (L < J) QuickSort(L, J, ParamSort, Compare);
    L = I;
  } while (I < R);
  // With every child visible, the child list serves as the visible list and is already in the new
  // order. A separate list still has the old order and needs a rebuild.
  if (FVisibleItemsObsolete || GetCount() != VisibleCountField()) VisibleItemsBecomeObsolete();
}

void TBaseTreeNodeKv::SortData(TObject* ParamSort, bool Recurse, const TCompareNodesKv& Compare) {
  if (GetCount() == 0) return;
  QuickSort(0, GetCount() - 1, ParamSort, Compare);
  if (Recurse)
    for (Integer I = 0; I < GetCount(); ++I) GetItem(I)->SortData(ParamSort, Recurse, Compare);
}

// Starts with this node and stops at one without a parent, so the root is not compared and asking
// for it answers false.
bool TBaseTreeNodeKv::HasAncestor(TBaseTreeNodeKv* Node) const {
  for (const TBaseTreeNodeKv* N = this; N && N->FParent; N = N->FParent)
    if (N == Node) return true;
  return false;
}

bool TBaseTreeNodeKv::BuildVisibleItems() {
  // A list of its own only when some child is hidden; otherwise the child list serves.
  bool AllVisible = true;
  // Stops at the first hidden child, since one is enough to require a separate list.
  for (Integer I = 0; I < GetCount() && AllVisible; ++I) AllVisible = GetItem(I)->FVisible;
  if (AllVisible) {
    // A list left from a time when a child was hidden is emptied but kept, so its mere existence
    // does not mean that a child is hidden now; the counts decide that.
    if (TObjectListKv* Own = OwnVisibleItems()) Own->Clear();
    for (Integer I = 0; I < GetCount(); ++I) GetItem(I)->FVisibleIndex = I;
    if (FMore) FMore->VisibleCount = GetCount();
  } else {
    TMore& M = More();
    if (!M.VisibleItems) M.VisibleItems = std::make_unique<TObjectListKv>();
    M.VisibleItems->Clear();
    for (Integer I = 0; I < GetCount(); ++I) {
      TBaseTreeNodeKv* Child = GetItem(I);
      // Visible children are numbered without gaps and hidden ones keep their old number. With the
      // second of four hidden, the others get 0, 1 and 2, and the count is 3 against 4.
      if (Child->FVisible) Child->FVisibleIndex = M.VisibleItems->Add(Child);
    }
    M.VisibleCount = M.VisibleItems->GetCount();
  }
  // Must be cleared before GetVisibleCount is called, which would otherwise start this rebuild
  // again without end.
  FVisibleItemsObsolete = false;
  FHasVisibleChildren = GetVisibleCount() > 0;
  return FHasVisibleChildren;
}

// ---- TTreeListKv --------------------------------------------------------------------------------

TTreeListKv::TTreeListKv(TTreeNodeClassKv ItemClass) : TComponent(nullptr), FItemClass(ItemClass) {
  // The root is an ordinary node of the tree's node class at level 0. It needs the owner too,
  // because attaching compares the owners of parent and child.
  FRoot = FItemClass.Create();
  FRoot->FOwner = this;
}

// The root's destructor takes the whole tree with it, without calls to NodeParentChanged.
TTreeListKv::~TTreeListKv() { delete FRoot; }

// The node belongs to the caller until it is attached. Nil data and empty text allocate nothing.
TBaseTreeNodeKv* TTreeListKv::CreateNodeApart(const String& Text, TObject* Data) {
  TBaseTreeNodeKv* Node = FItemClass.Create();
  Node->FOwner = this;
  Node->SetData(Data);
  Node->SetText(Text);
  return Node;
}

TBaseTreeNodeKv* TTreeListKv::AddChild(const String& Text, TBaseTreeNodeKv* Parent, TObject* Data) {
  // Held here until AddNode returns, so a node refused for its depth or its owner is freed.
  std::unique_ptr<TBaseTreeNodeKv> Node(CreateNodeApart(Text, Data));
  AddNode(Node.get(), Parent, true, naAddChildKv);
  return Node.release();  // its parent has it
}

// Works out the future parent and tests the deepest level the subtree would reach. With a maximum
// of 1000 and a parent at level 998, a node with one level of children fits (998 + 1 + 1), while
// one with two levels would reach 1001 and is refused.
void TTreeListKv::CheckAttach(TBaseTreeNodeKv* Node, TBaseTreeNodeKv* Destination, TNodeAttachModeKv Mode) {
  if (Node->FOwner != this || Destination->FOwner != this) throw Exception(SDifferentOwners);
  TBaseTreeNodeKv* NewParent = IsChildMode(Mode) ? Destination : Destination->FParent;
  if (!NewParent) return;
  // The whole subtree must fit before any node is moved, so a refusal leaves the tree as it was.
  if (NewParent->FLevel + 1 + Node->SubtreeHeight() > FMaxLevel)
    throw Exception(SMaxLevelExceed + IntToStr(FMaxLevel));
}

void TTreeListKv::AddNode(TBaseTreeNodeKv* Node, TBaseTreeNodeKv* Destination, bool ReIndex,
                          TNodeAttachModeKv Mode) {
  if (!Node || Node == FRoot) return;
  if (!Destination) Destination = FRoot;
  if (Destination == FRoot && !IsChildMode(Mode)) return;
  // A sibling mode needs a destination that is itself attached.
  if (!IsChildMode(Mode) && !Destination->FParent) return;
  if (Node->FParent) throw Exception(SNodeAttached);
  CheckAttach(Node, Destination, Mode);
  switch (Mode) {
    case naAddKv:
      AddNode(Node, Destination->FParent, false, naAddChildKv);
      break;
    case naAddFirstKv:
      AddNode(Node, Destination->FParent, ReIndex, naAddChildFirstKv);
      break;
    case naAddChildKv:
      Node->FParent = Destination;
      Destination->FHasChildren = true;
      // Appending shifts no sibling, so this mode has no use for ReIndex.
      Node->FIndex = Destination->Add(Node);
      Node->SetLevel(Destination->FLevel + 1);
      break;
    case naAddChildFirstKv:
      Node->FParent = Destination;
      Destination->FHasChildren = true;
      Destination->Insert(0, Node);
      Node->FIndex = 0;
      Node->SetLevel(Destination->FLevel + 1);
      // The insertion moved each older sibling up by one. Without ReIndex their stored indexes
      // stay behind, and ActualIndex has to search for them.
      if (ReIndex) ReIndexChildren(Destination, false, -1, 0);
      break;
    case naInsertKv: {
      TBaseTreeNodeKv* P = Destination->FParent;
      // Taken before the insertion and through ActualIndex, as the destination's stored index may
      // be out of date.
      Integer At = Destination->ActualIndex();
      Node->FParent = P;
      P->FHasChildren = true;
      P->Insert(At, Node);
      Node->FIndex = At;
      Node->SetLevel(P->FLevel + 1);
      // Siblings before the new node have not moved. Inserting at 2 among five children renumbers
      // 2 to 5 only.
      if (ReIndex) ReIndexChildren(P, false, -1, Node->FIndex);
      break;
    }
    case naAddAfterKv: {
      TBaseTreeNodeKv* P = Destination->FParent;
      Integer At = Destination->ActualIndex();
      // After the last child means appending; otherwise the node goes in front of the next
      // sibling. After index 1 of four, it is inserted before the child at 2 and becomes 2 itself.
      if (At == P->GetCount() - 1)
        AddNode(Node, Destination, ReIndex, naAddKv);
      else
        AddNode(Node, P->GetItem(At + 1), ReIndex, naInsertKv);
      break;
    }
  }
  NodeParentChanged(Node, 0, nullptr, -1);
}

Integer TTreeListKv::Detach(TBaseTreeNodeKv* Node, bool ReIndex) {
  TBaseTreeNodeKv* P = Node->FParent;
  // Position and count are read while the node is still in the list; both are needed after the
  // removal.
  Integer I = Node->ActualIndex();
  Integer N = P->GetCount();
  P->Delete(I);
  P->FHasChildren = P->GetCount() > 0;
  // Removing the last child shifts nobody, so there is nothing to renumber.
  if (ReIndex && I < N - 1) ReIndexChildren(P, false, -1, -1);
  Node->FParent = nullptr;
  Node->FIndex = -1;
  return I;
}

void TTreeListKv::MoveTo(TBaseTreeNodeKv* Node, TBaseTreeNodeKv* Destination, bool ReIndex,
                         TNodeAttachModeKv Mode) {
  if (!Destination) Destination = FRoot;
  if (!Node || Node == FRoot) return;
  if (Destination == FRoot && !IsChildMode(Mode)) return;
  if (Destination == Node || Destination->HasAncestor(Node)) throw Exception(SReferenceLoop);
  if (!IsChildMode(Mode) && !Destination->FParent) return;
  CheckAttach(Node, Destination, Mode);
  // Detach is called instead of ExtractNode, so NodeParentChanged does not report the removal,
  // only the attachment. AddNode then looks up the destination's position in the shortened list:
  // moving the first of four behind the third finds that sibling at 1 and inserts at 2.
  if (Node->FParent) Detach(Node, ReIndex);
  AddNode(Node, Destination, ReIndex, Mode);
}

void TTreeListKv::ExtractNode(TBaseTreeNodeKv* Node, bool ReIndex) {
  if (!Node || !Node->FParent) return;
  // Parent and index are kept for NodeParentChanged, because Detach clears both on the node.
  TBaseTreeNodeKv* P = Node->FParent;
  Integer I = Detach(Node, ReIndex);
  NodeParentChanged(Node, 1, P, I);
}

void TTreeListKv::DeleteChildren(TBaseTreeNodeKv* Node) {
  if (!Node) return;
  // Children are deleted without being extracted, so NodeParentChanged is not called for them. The
  // list holds dead pointers until Clear empties it, and nothing may read it in between.
  for (Integer I = Node->GetCount() - 1; I >= 0; --I) delete Node->GetItem(I);
  Node->Clear();
}

void TTreeListKv::DeleteNode(TBaseTreeNodeKv* Node, bool ReIndex) {
  if (!Node) return;
  DeleteChildren(Node);
  // The root is emptied but stays, as the tree needs it for its whole life.
  if (Node == FRoot) return;
  // Does nothing for a node apart, which is then simply deleted.
  ExtractNode(Node, ReIndex);
  delete Node;
}

void TTreeListKv::Clear() { DeleteChildren(FRoot); }

void TTreeListKv::ReIndexChildren(TBaseTreeNodeKv* Node, bool Recurse, Integer ToIndex, Integer FromIndex) {
  if (!Node) Node = FRoot;
  // The emptied list is paired with the obsolete mark at the end, which makes the next visible
  // query fill it again.
  if (TObjectListKv* Own = Node->OwnVisibleItems()) Own->Clear();
  if (FromIndex == -1) FromIndex = 0;
  // The range includes ToIndex. For a node without children it becomes -1 and the loop does not
  // run.
  if (ToIndex == -1) ToIndex = Node->GetCount() - 1;
  for (Integer I = FromIndex; I <= ToIndex; ++I) {
    TBaseTreeNodeKv* Child = Node->GetItem(I);
    Child->FIndex = I;
    if (Recurse) ReIndexChildren(Child, true, -1, -1);
  }
  Node->VisibleItemsBecomeObsolete();
}

void TTreeListKv::Expand(TBaseTreeNodeKv* Node, bool Recurse) {
  if (!Node) Node = FRoot;
  // Leaves are passed over, so they keep their expanded flag as it was.
  if (Node->GetCount() == 0) return;
  // The root's flag is left alone; the visible walks stop at the root before testing it. A refused
  // change does not stop the recursion into the children.
  if (Node != FRoot) Node->SetExpanded(true);
  if (Recurse)
    for (Integer I = 0; I < Node->GetCount(); ++I) Expand(Node->GetItem(I), true);
}

void TTreeListKv::Collapse(TBaseTreeNodeKv* Node, bool Recurse) {
  if (!Node) Node = FRoot;
  Node->SetExpanded(false);
  if (Recurse)
    for (Integer I = 0; I < Node->GetCount(); ++I) Collapse(Node->GetItem(I), true);
}

// Searches depth-first below Node, without testing Node itself. Nil data finds the first node that
// has none.
TBaseTreeNodeKv* TTreeListKv::FindNodeByData(TBaseTreeNodeKv* Node, TObject* Data) {
  if (!Node) Node = FRoot;
  for (Integer I = 0; I < Node->GetCount(); ++I) {
    TBaseTreeNodeKv* Child = Node->GetItem(I);
    if (Child->GetData() == Data) return Child;
    if (TBaseTreeNodeKv* Found = FindNodeByData(Child, Data)) return Found;
  }
  return nullptr;
}

TBaseTreeNodeKv* TTreeListKv::GetPrevSibling(TBaseTreeNodeKv* Node) {
  if (!Node || !Node->FParent) return nullptr;
  Integer I = Node->ActualIndex();
  return I > 0 ? Node->FParent->GetItem(I - 1) : nullptr;
}

TBaseTreeNodeKv* TTreeListKv::GetNextSibling(TBaseTreeNodeKv* Node) {
  if (!Node || !Node->FParent) return nullptr;
  Integer I = Node->ActualIndex();
  return I < Node->FParent->GetCount() - 1 ? Node->FParent->GetItem(I + 1) : nullptr;
}

TBaseTreeNodeKv* TTreeListKv::GetFirstChild(TBaseTreeNodeKv* Node) {
  return Node && Node->GetCount() > 0 ? Node->GetItem(0) : nullptr;
}

TBaseTreeNodeKv* TTreeListKv::GetLastChild(TBaseTreeNodeKv* Node) {
  return Node && Node->GetCount() > 0 ? Node->GetItem(Node->GetCount() - 1) : nullptr;
}

TBaseTreeNodeKv* TTreeListKv::GetFirst() { return GetFirstChild(FRoot); }

TBaseTreeNodeKv* TTreeListKv::GetLast(TBaseTreeNodeKv* Node) {
  if (!Node) Node = FRoot;
  // Follows last children down to a leaf. A starting node without children gives nil, which is why
  // GetPrevious falls back to the sibling itself.
  TBaseTreeNodeKv* Result = GetLastChild(Node);
  while (Result && Result->GetCount() > 0) Result = GetLastChild(Result);
  return Result;
}

TBaseTreeNodeKv* TTreeListKv::GetNext(TBaseTreeNodeKv* Node) {
  if (!Node || Node == FRoot) return Node;
  if (Node->GetCount() > 0) return Node->GetItem(0);
  // From a leaf, the next node is the next sibling of the nearest ancestor that has one, starting
  // with the leaf itself.
  for (TBaseTreeNodeKv* N = Node; N && N != FRoot; N = N->FParent)
    if (TBaseTreeNodeKv* Sibling = GetNextSibling(N)) return Sibling;
  return nullptr;
}

TBaseTreeNodeKv* TTreeListKv::GetPrevious(TBaseTreeNodeKv* Node) {
  if (!Node || Node == FRoot) return Node;
  // What comes right before a node in depth-first order is the deepest last descendant of its
  // previous sibling, or else its parent.
  if (TBaseTreeNodeKv* Sibling = GetPrevSibling(Node)) {
    TBaseTreeNodeKv* Last = GetLast(Sibling);
    return Last ? Last : Sibling;
  }
  return Node->FParent == FRoot ? nullptr : Node->FParent;
}

bool TTreeListKv::HasChildren(TBaseTreeNodeKv* Node) { return (Node ? Node : FRoot)->GetCount() > 0; }

bool TTreeListKv::IsShown(TBaseTreeNodeKv* Node, bool ConsiderCollapsed) {
  return Node->FVisible && GetPathVisible(Node, ConsiderCollapsed);
}

bool TTreeListKv::GetPathVisible(TBaseTreeNodeKv* Node, bool ConsiderCollapsed) {
  if (!Node || Node == FRoot) return false;
  TBaseTreeNodeKv* A = Node->FParent;
  while (A && A != FRoot && A->FVisible && (!ConsiderCollapsed || A->FExpanded)) A = A->FParent;
  // The climb stops early at a hidden or, if asked, collapsed ancestor, so only an open path
  // reaches the root. A node apart ends at nil and answers false. Node's own flag is not looked
  // at.
  return A == FRoot;
}

TBaseTreeNodeKv* TTreeListKv::GetVisibleAncestor(TBaseTreeNodeKv* Node, bool ConsiderCollapsed) {
  // The nearest ancestor that is on screen: under a collapsed branch that is the branch's
  // topmost collapsed node, so a walk that goes on from it skips the hidden part.
  for (TBaseTreeNodeKv* A = Node ? Node->FParent : nullptr; A && A != FRoot; A = A->FParent)
    if (IsShown(A, ConsiderCollapsed)) return A;
  return FRoot;
}

TBaseTreeNodeKv* TTreeListKv::GetFirstVisible() {
  // Top-level nodes are enough: a hidden one hides its subtree too, so there is no need to look
  // below it.
  for (TBaseTreeNodeKv* N = GetFirst(); N; N = GetNextSibling(N))
    if (N->FVisible) return N;
  return nullptr;
}

TBaseTreeNodeKv* TTreeListKv::GetNextVisible(TBaseTreeNodeKv* Node, bool ConsiderCollapsed) {
  if (!Node || Node == FRoot || !Node->FParent) return nullptr;
  // Leaves a branch without entering it: the next sibling of N or of its nearest ancestor that has
  // one.
  auto NextOrClimb = [this](TBaseTreeNodeKv* N) -> TBaseTreeNodeKv* {
    for (; N && N != FRoot; N = N->FParent)
      if (TBaseTreeNodeKv* Sibling = GetNextSibling(N)) return Sibling;
    return nullptr;
  };
  TBaseTreeNodeKv* N = Node;
  bool Descend = true;
  if (!IsShown(N, ConsiderCollapsed)) {
    // Go on after the whole hidden branch that holds Node, never back into what came before: the
    // branch of its topmost ancestor that hides what is under it (hidden itself, or collapsed),
    // or Node's own when it alone is hidden.
    for (TBaseTreeNodeKv* A = Node->FParent; A && A != FRoot; A = A->FParent)
      if (!A->FVisible || (ConsiderCollapsed && !A->FExpanded)) N = A;
    Descend = false;
  }
  // Only a node that is shown and open is entered. Say the first top-level node is collapsed, the
  // second hidden and the third visible: starting from a child of the first, N becomes the first,
  // the climb meets the second, skips it, and answers the third.
  TBaseTreeNodeKv* C = Descend && (!ConsiderCollapsed || N->FExpanded) && N->GetCount() > 0 ? N->GetItem(0)
                                                                                             : NextOrClimb(N);
  // A hidden candidate is skipped with all its children, because the step goes to a sibling or
  // upwards, not down.
  for (; C; C = NextOrClimb(C))
    if (C->FVisible) return C;
  return nullptr;
}

TBaseTreeNodeKv* TTreeListKv::GetNextVisibleSibling(TBaseTreeNodeKv* Node) {
  if (!Node || !Node->FParent) return nullptr;
  TBaseTreeNodeKv* P = Node->FParent;
  // Must come before FVisibleIndex is read, since this call rebuilds the numbers when they are
  // obsolete.
  TObjectListKv* Visible = P->GetVisibleItems();
  // The same list means that no child is hidden, so the plain sibling is the visible one.
  if (Visible == P->ItemList()) return GetNextSibling(Node);
  Integer I = Node->FVisibleIndex + 1;
  return I < Visible->GetCount() ? static_cast<TBaseTreeNodeKv*>(Visible->GetItems(I)) : nullptr;
}

TBaseTreeNodeKv* TTreeListKv::GetPriorVisibleSibling(TBaseTreeNodeKv* Node) {
  if (!Node || !Node->FParent) return nullptr;
  TBaseTreeNodeKv* P = Node->FParent;
  TObjectListKv* Visible = P->GetVisibleItems();
  if (Visible == P->ItemList()) return GetPrevSibling(Node);
  Integer I = Node->FVisibleIndex - 1;
  return I >= 0 && I < Visible->GetCount() ? static_cast<TBaseTreeNodeKv*>(Visible->GetItems(I)) : nullptr;
}

void TTreeListKv::SortData(TObject* ParamSort, bool Recurse, const TCompareNodesKv& Compare) {
  FRoot->SortData(ParamSort, Recurse, Compare ? Compare : TCompareNodesKv(this, &TTreeListKv::CompareTreeNodes));
}

// Treats all nodes as equal, so a descendant that sorts without passing a Compare has to override
// this to get a meaningful order.
Integer TTreeListKv::CompareTreeNodes(TBaseTreeNodeKv*, TBaseTreeNodeKv*, TObject*) { return 0; }

bool TTreeListKv::ExpandedChanging(TBaseTreeNodeKv* Node) {
  // Starts as true, so a handler has to write to it only to refuse the change.
  bool Result = true;
  DoEvent(FOnExpandedChanging, Node, Result);
  return Result;
}

void TTreeListKv::ExpandedChanged(TBaseTreeNodeKv* Node) { DoEvent(FOnExpandedChanged, Node); }

// A hook for descendants. AddNode calls it once index and level are set, and ExtractNode once the
// node has lost its parent, so an override sees the finished state.
void TTreeListKv::NodeParentChanged(TBaseTreeNodeKv*, Integer, TBaseTreeNodeKv*, Integer) {}
