/*
 * Arranges the records of a view into a tree by matching a record's reference value to another
 * record's key value, and keeps two lists in the view in step with it: the depth-first list of
 * nodes and the part of it that shows. Links, levels, visibility and expanded state sit in each
 * node's extra, reached through L. Single changes go through Attach and Detach, which update links
 * and lists together; between bulk brackets only the links are kept and EndBulk builds both lists
 * at once. Lookups use an active storage index, then the tree's own index, then a depth-first
 * search. Siblings follow storage order or the sort order, and places among them are counted when
 * asked.
 */
#include "kvlib/memtable/memtabledata/MemoryTree.h"

#include <algorithm>
#include <unordered_set>

#include "framework/SysUtils.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/memtabledata/DataFields.h"
#include "kvlib/memtable/memtabledata/Indexes.h"
#include "kvlib/memtable/memtabledata/NodeList.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"
#include "kvlib/memtable/memtabledata/RecordsView.h"
#include "kvlib/memtable/memtabledata/Storage.h"

namespace MemoryTreeKv {
const wchar_t* const SReferenceLoop = L"Reference-loop found";
const wchar_t* const SMaxLevelExceed = L"TBaseTreeNodeKv.SetLevel: Max level exceed - ";
}  // namespace MemoryTreeKv

namespace MemoryTreeKv {
// The first node below Start, depth-first, whose Value(node) equals Wanted.
template <class F>
TMemRecViewKv* FindBelow(TMemRecViewKv* Start, const Variant& Wanted, F Value) {
  // Start itself is not compared. A node is tested before the nodes below it, and each test reads
  // the record's value anew, so a miss costs a visit to the whole subtree.
  for (Integer I = 0; I < Start->GetNodesCount(); ++I) {
    TMemRecViewKv* C = Start->GetNodeItems(I);
    if (DBVarValuesEqual(Value(C->GetRec()), Wanted)) return C;
    if (TMemRecViewKv* R = FindBelow(C, Wanted, Value)) return R;
  }
  return nullptr;
}
}  // namespace MemoryTreeKv

// ---- The node's tree read-outs -------------------------------------------------------------------

TMemRecViewKv::~TMemRecViewKv() { delete Extra(); }

// These read-outs use Extra() and not MakeExtra(), so asking costs no allocation; a node without
// an extra answers as collapsed, childless and at level 0.
bool TMemRecViewKv::GetNodeExpanded() const { return Extra() && Extra()->Expanded; }
bool TMemRecViewKv::GetNodeHasChildren() const { return Extra() && Extra()->HasChildren; }
void TMemRecViewKv::SetNodeHasChildren(bool Value) {
  // A write needs somewhere to keep the flag, so unlike the read-outs it makes the extra.
  MakeExtra()->HasChildren = Value;
}
bool TMemRecViewKv::GetNodeHasVisibleChildren() const { return Extra() && Extra()->VisibleChildren > 0; }
Integer TMemRecViewKv::GetNodeLevel() const { return Extra() ? Extra()->Level : 0; }
// The default is the opposite of the other flags: a node with no extra counts as visible.
bool TMemRecViewKv::GetNodeVisible() const { return !Extra() || Extra()->Visible; }
TMemRecViewKv* TMemRecViewKv::GetNodeParent() const { return Extra() ? Extra()->Parent : nullptr; }
Integer TMemRecViewKv::GetNodesCount() const { return Extra() ? Integer(Extra()->Children.size()) : 0; }
TMemRecViewKv* TMemRecViewKv::GetNodeItems(Integer Index) const {
  if (!Extra() || Index < 0 || Index >= Integer(Extra()->Children.size())) return nullptr;
  return Extra()->Children[size_t(Index)];
}
Integer TMemRecViewKv::GetVisibleNodesCount() const { return Extra() ? Extra()->VisibleChildren : 0; }
// The stored index may be out of date after inserts and removals, so the list's ChildIndex is
// asked, which counts places again where needed. The root and detached nodes give -1.
Integer TMemRecViewKv::GetNodeIndex() {
  // A node with a parent joined the tree, which gave it its view.
  return Extra() && Extra()->Parent ? Extra()->View->GetMemoryTreeList()->ChildIndex(this) : -1;
}

// Sorts the node's direct children by SortByStr and writes that order into the storage, so that it
// lasts beyond this tree. The nodes are then placed again by the tree's own rule, so a sort order
// set on the tree still decides how they stand in it.
void TMemRecViewKv::SortByFields(const String& SortByStr) {
  TRecordsViewKv* View = GetRecordsView();
  if (!View) return;
  // The parsed order is owned here and must outlive the sort, whose comparisons receive it.
  std::unique_ptr<TObject> List(View->FOnParseOrderByStr ? View->FOnParseOrderByStr(SortByStr) : nullptr);
  if (!View->FOnCompareTreeNode || !Extra() || Extra()->Children.size() < 2) return;
  // A copy is sorted; the node's own child list stays as it is until ResortChildren, so an error
  // in a comparison leaves the tree unchanged.
  std::vector<TMemRecViewKv*> Sorted(Extra()->Children.begin(), Extra()->Children.end());
  // Stable: children that compare equal keep their order.
  std::stable_sort(Sorted.begin(), Sorted.end(), [&](TMemRecViewKv* A, TMemRecViewKv* B) {
    return View->FOnCompareTreeNode(A, B, List.get()) < 0;
  });
  TRecordsListKv* Records = View->GetMemTableData()->GetRecordsList();
  std::vector<TMemoryRecordKv*> Recs;
  Recs.reserve(Sorted.size());
  for (TMemRecViewKv* N : Sorted) Recs.push_back(N->FRec);
  std::vector<Integer> Found;
  Records->PositionsOf(Recs, Found);
  // The sorted records take the places the children hold, in the storage's order.
  std::vector<Integer> Places;
  // Records without a storage position are squeezed out of Recs as Places is filled, which keeps
  // the two the same length and in step for the loop below.
  size_t Kept = 0;
  for (size_t I = 0; I < Recs.size(); ++I)
    if (Found[I] >= 0) {
      Recs[Kept++] = Recs[I];
      Places.push_back(Found[I]);
    }
  Recs.resize(Kept);
  // Children sorted as A, B, C and found at positions 7, 2 and 5 give the places 2, 5, 7: A goes
  // to 2, B to 5 and C to 7. Records at other positions are not touched.
  std::sort(Places.begin(), Places.end());
  bool Moved = false;
  for (size_t I = 0; I < Recs.size(); ++I) {
    // The comparison comes before the write that would make it true. Once Moved is set it stays
    // set, and an order that already held ends below without a notification.
    Moved = Moved || Records->GetRec(Places[I]) != Recs[I];
    Records->SetRec(Places[I], Recs[I]);
  }
  if (!Moved) return;
  // The storage's other views take the new order as a change of the whole list; this one only
  // places the node's children again, its nodes and their expanded states staying as they are.
  View->InstantDisableFilter();
  // The filter has to be enabled again on both ways out, since a listener may raise; the catch
  // does it for the error and passes the error on.
  try {
    Records->Notify(nullptr, -1, rlnListChangedKv);
  } catch (...) {
    View->InstantEnableFilter();
    throw;
  }
  View->InstantEnableFilter();
  View->GetMemoryTreeList()->ResortChildren(this);
}

// Without a tree or table data no field can be found, which is told as -1 like an unknown name
// would be.
Integer TMemoryTreeListOrderByList::GetFieldIndex(const String& FieldName) {
  TMemTableDataKv* Data = FTreeList ? FTreeList->GetRecordsView()->GetMemTableData() : nullptr;
  return Data ? Data->GetDataStruct()->FieldIndex(FieldName) : -1;
}

// ---- The tree ------------------------------------------------------------------------------------

TMemoryTreeListKv::TMemoryTreeListKv(TRecordsViewKv* ARecordsView)
    : FOrderByList(new TMemoryTreeListOrderByList(this)),
      FRecordsViewKv(ARecordsView),
      FRoot(new TMemRecViewKv(nullptr)) {
  // The root stands for no record and is kept out of both lists. SetExpanded refuses to change it,
  // so it stays expanded and the top-level nodes depend on their own visibility alone.
  L(FRoot.get()).Expanded = true;
}

TMemoryTreeListKv::~TMemoryTreeListKv() = default;

// Gives the node's extra, making it on first use and noting the view in it, which GetNodeIndex
// relies on. The reference belongs to the node, so it stays good while child lists and work stacks
// change.
TMTNodeExtraKv& TMemoryTreeListKv::L(TMemRecViewKv* Node) const {
  TMTNodeExtraKv* E = Node->MakeExtra();
  if (!E->View) E->View = FRecordsViewKv;
  return *E;
}

TMTNodeListKv& TMemoryTreeListKv::Flat() const { return FRecordsViewKv->FSortedList; }
TMTNodeListKv& TMemoryTreeListKv::Shown() const { return FRecordsViewKv->FViewList; }

const String& TMemoryTreeListKv::KeyFieldNames() const { return FRecordsViewKv->GetTreeViewKeyFieldName(); }
const String& TMemoryTreeListKv::ParentFieldNames() const { return FRecordsViewKv->GetTreeViewRefParentFieldName(); }

Variant TMemoryTreeListKv::KeyOf(TMemoryRecordKv* Rec) const {
  return Rec->GetDataIndexValues(FRecordsViewKv->GetTreeViewKeyFields(), dvvValueKv);
}

Variant TMemoryTreeListKv::RefOf(TMemoryRecordKv* Rec) const {
  return Rec->GetDataIndexValues(FRecordsViewKv->GetTreeViewRefParentFields(), dvvValueKv);
}

// Being in the tree means having a parent. Nodes below a detached one keep their parents, so for
// them this says nothing about the root being reachable.
bool TMemoryTreeListKv::InTree(TMemRecViewKv* Node) const {
  return Node == FRoot.get() || (Node->Extra() && Node->Extra()->Parent);
}

// An index that is inactive or has no fields counts as absent. Null is a normal answer and sends
// the caller on to the tree's own index or to a search.
TMTIndexKv* TMemoryTreeListKv::ActiveIndexFor(const String& FieldNames) const {
  TMemTableDataKv* Data = FRecordsViewKv->GetMemTableData();
  if (!Data || FieldNames.empty()) return nullptr;
  TMTIndexKv* Ix = Data->GetRecordsList()->GetIndexes()->GetIndexForFields(FieldNames);
  return Ix && Ix->GetActive() && !Ix->GetFields().empty() ? Ix : nullptr;
}

// The node of the record at a storage position, when that node is in the tree.
TMemRecViewKv* TMemoryTreeListKv::NodeOfRecordAt(Integer StorageIndex) const {
  TMemoryRecordKv* Rec = FRecordsViewKv->GetMemTableData()->GetRecordsList()->GetRec(StorageIndex);
  TMemRecViewKv* Node = FRecordsViewKv->MapGet(Rec);
  return Node && InTree(Node) ? Node : nullptr;
}

template <class F>
void TMemoryTreeListKv::PreOrder(TMemRecViewKv* Node, F Action) {
  // Action is passed by value at each level, so anything it counts must be captured by reference,
  // as Attach and Detach do. It must not alter the child lists being walked.
  Action(Node);
  if (Node->Extra())
    for (TMemRecViewKv* C : Node->Extra()->Children) PreOrder(C, Action);
}

// Only marks; the list of accountable nodes is filled again by the next AccountableCount, so a run
// of changes costs one rebuild.
void TMemoryTreeListKv::Changed() {
  FVisibleItemsObsolete = true;
  FAccountableObsolete = true;
}

// Empties the root's links and leaves the nodes' own extras alone; NewLinks resets those when a
// node is added again.
void TMemoryTreeListKv::Clear() {
  TMTNodeExtraKv& R = L(FRoot.get());
  R.Children.clear();
  R.IndexedTo = 0;
  R.VisibleChildren = 0;
  FInsertedNodeStack.clear();
  FVisibleItems.clear();
  Changed();
}

void TMemoryTreeListKv::EndBulk() {
  // Brackets nest: going from 2 to 1 returns, going from 1 to 0 builds the lists. Called with no
  // bracket open, it builds them as well.
  if (FBulk > 0 && --FBulk > 0) return;
  BuildVisibleItems();
}

// ---- Places among siblings -----------------------------------------------------------------------

Integer TMemoryTreeListKv::ChildIndex(TMemRecViewKv* Node) {
  // Node must have a parent. IndexedTo says how many leading children have a correct Index: with
  // five children counted and an insert at 2 it drops to 2, and the next question about a later
  // child counts from there to the end.
  TMTNodeExtraKv& N = L(Node);
  TMTNodeExtraKv& P = L(N.Parent);
  // The last test guards against a stale Index that happens to fall in the counted range while
  // another child stands at that place.
  if (N.Index >= 0 && N.Index < P.IndexedTo && P.Children[size_t(N.Index)] == Node) return N.Index;
  // Places shift after an insert or a removal; they are counted again when next asked.
  for (size_t I = size_t(P.IndexedTo); I < P.Children.size(); ++I) L(P.Children[I]).Index = Integer(I);
  P.IndexedTo = Integer(P.Children.size());
  return N.Index;
}

// Equal values are settled by storage position, so two different stored records never tie.
// OrderedPlace and the unstable sort in SortBranch both depend on that.
Integer TMemoryTreeListKv::CompareTreeNodes(TMemoryRecordKv* Rec1, TMemoryRecordKv* Rec2) {
  Integer C = FRecordsViewKv->CompareViewRecords(Rec1, Rec2);
  return C != 0 ? C : Rec1->GetIndex() - Rec2->GetIndex();
}

// Siblings stay in storage order, or in the view's order with ties by storage order (a total
// order), so the place is a bisection and equals where a sort of all of them puts the record.
Integer TMemoryTreeListKv::OrderedPlace(TMemRecViewKv* Parent, TMemoryRecordKv* Rec, TMemRecViewKv* Skip) {
  // Skip is a child to be left out, normally the record's own node. The answer is then its place
  // once removed, which can be compared with its present ChildIndex or handed to Attach after a
  // Detach.
  auto& C = L(Parent).Children;
  Integer SkipAt = Skip ? ChildIndex(Skip) : -1;
  Integer N = Integer(C.size()) - (SkipAt >= 0 ? 1 : 0);
  // Maps a position among the remaining children to one in the full list. With a, b, c, d and b
  // skipped, 0 gives a, 1 gives c and 2 gives d.
  auto At = [&](Integer I) { return C[size_t(SkipAt >= 0 && I >= SkipAt ? I + 1 : I)]->FRec; };
  bool ByStorage = FSortOrder.empty();
  Integer RecIndex = Rec->GetIndex();
  auto Greater = [&](Integer I) {
    TMemoryRecordKv* R = At(I);
    return ByStorage ? R->GetIndex() > RecIndex : CompareTreeNodes(R, Rec) > 0;
  };
  // A record that belongs at the end, the usual case when loading in order, costs one comparison.
  if (N == 0 || !Greater(N - 1)) return N;
  // Children before Lo are not greater and the one at Hi is. For storage positions 2, 5, 9, 12 and
  // a record at 7, Hi starts at 3; Mid 1 moves Lo to 2, Mid 2 moves Hi to 2, and the answer is 2.
  Integer Lo = 0, Hi = N - 1;  // the first greater one is within
  while (Lo < Hi) {
    Integer Mid = (Lo + Hi) / 2;
    if (Greater(Mid)) Hi = Mid;
    else Lo = Mid + 1;
  }
  return Lo;
}

// Tells where the record would stand under ParentNode, with -1 for the end. Its own node is left
// out of the count if it is already there: under children at 2, 5 and 9 a record at 7 gives 2, and
// one at 11 gives -1.
Integer TMemoryTreeListKv::GetIndexForNode(TMemoryRecordKv* Rec, TMemRecViewKv* ParentNode) {
  if (!ParentNode) ParentNode = FRoot.get();
  TMemRecViewKv* Own = FRecordsViewKv->MapGet(Rec);
  TMemRecViewKv* Skip = Own && InTree(Own) && L(Own).Parent == ParentNode ? Own : nullptr;
  Integer Pos = OrderedPlace(ParentNode, Rec, Skip);
  return Pos >= Integer(L(ParentNode).Children.size()) - (Skip ? 1 : 0) ? -1 : Pos;
}

// ---- Linking ---------------------------------------------------------------------------------------

void TMemoryTreeListKv::SetLevels(TMemRecViewKv* Node, Integer Level) {
  L(Node).Level = Level;
  for (TMemRecViewKv* C : L(Node).Children) SetLevels(C, Level + 1);
}

// A leaf has height 0. Added to the level a node is about to get, the height gives the deepest
// level of the moved subtree, which callers compare with MaxLevel.
Integer TMemoryTreeListKv::SubtreeHeight(TMemRecViewKv* Node) {
  Integer H = 0;
  for (TMemRecViewKv* C : L(Node).Children) H = std::max(H, SubtreeHeight(C) + 1);
  return H;
}

TMemRecViewKv* TMemoryTreeListKv::LastDescendant(TMemRecViewKv* Node) {
  while (Node->Extra() && !Node->Extra()->Children.empty()) Node = Node->Extra()->Children.back();
  return Node;
}

// Links a detached node, with whatever subtree it carries, at Pos from 0 to the child count. Loops
// and the level limit are not tested here; AddChild, MoveTo and AddChildAtKey test before they
// call.
void TMemoryTreeListKv::Attach(TMemRecViewKv* Node, TMemRecViewKv* Parent, Integer Pos) {
  TMTNodeExtraKv& P = L(Parent);
  TMTNodeExtraKv& N = L(Node);
  P.Children.insert(P.Children.begin() + Pos, Node);
  // Children from Pos on have shifted, so their stored places no longer count.
  P.IndexedTo = std::min(P.IndexedTo, Pos);
  N.Parent = Parent;
  N.Index = Pos;
  SetLevels(Node, P.Level + 1);
  if (N.Visible) ++P.VisibleChildren;
  Changed();
  // In a bulk the flat and shown lists are not kept up, and positions in them mean nothing until
  // EndBulk.
  if (FBulk) return;
  // The subtree follows its depth-first predecessor in the flat list.
  TMemRecViewKv* Pred = Pos > 0 ? LastDescendant(P.Children[size_t(Pos - 1)]) : (Parent == FRoot.get() ? nullptr : Parent);
  // If the sibling before Pos is A with children A1 and A2, the predecessor is A2 and the subtree
  // goes right after it. For the first child it is the parent itself, and for the first top-level
  // node there is none, which gives position 0.
  Integer At = Pred ? Flat().IndexOf(Pred) + 1 : 0;
  // The whole subtree must be in the flat list before SyncShown runs, because ShownPlaceOf finds
  // places by flat positions.
  PreOrder(Node, [&](TMemRecViewKv* X) { Flat().Insert(At++, X); });
  SyncShown(Node);
}

// Takes the node out with its subtree intact, so that Attach can put it elsewhere as one piece.
// The levels below stay as they were until Attach sets them again.
void TMemoryTreeListKv::Detach(TMemRecViewKv* Node) {
  TMTNodeExtraKv& N = L(Node);
  TMTNodeExtraKv& P = L(N.Parent);
  if (!FBulk) {
    // A subtree is one unbroken run in the flat list that starts at its top node, so deleting
    // Count times at the same position removes exactly that run. Shown nodes can have gaps between
    // them and are removed one by one.
    Integer At = Flat().IndexOf(Node);
    Integer Count = 0;
    PreOrder(Node, [&](TMemRecViewKv* X) {
      ++Count;
      if (Shown().Contains(X)) Shown().Delete(Shown().IndexOf(X));
    });
    if (At >= 0)
      for (Integer I = 0; I < Count; ++I) Flat().Delete(At);
  }
  // The place is asked while the parent is still linked, since ChildIndex reads it from there.
  Integer I = ChildIndex(Node);
  P.Children.erase(P.Children.begin() + I);
  P.IndexedTo = std::min(P.IndexedTo, I);
  if (N.Visible) --P.VisibleChildren;
  N.Parent = nullptr;
  N.Index = -1;
  // The stack's nodes may have left with the subtree.
  FInsertedNodeStack.clear();
  Changed();
}

// A node that is the root or not in the tree is passed over, as Detach needs a parent.
void TMemoryTreeListKv::ExtractNode(TMemRecViewKv* Node) {
  if (Node != FRoot.get() && InTree(Node)) Detach(Node);
}

// ---- Adding ----------------------------------------------------------------------------------------

TMTNodeExtraKv& TMemoryTreeListKv::NewLinks(TMemRecViewKv* Node) {
  // Gives a node the state of a fresh one: no children, visible, and the list's defaults for the
  // two flags. Parent, index and level are left to Attach or to the bulk build.
  TMTNodeExtraKv& N = L(Node);
  N.Children.clear();
  N.IndexedTo = 0;
  N.VisibleChildren = 0;
  N.Visible = true;
  N.LockUpdate = true;
  N.Expanded = FDefaultNodeExpanded;
  N.LockUpdate = false;
  N.HasChildren = FDefaultNodeHasChildren;
  return N;
}

TMemRecViewKv* TMemoryTreeListKv::AddChild(TMemRecViewKv* Parent, TMemRecViewKv* Node) {
  if (!Parent) Parent = FRoot.get();
  // Checked before anything is written, so a refused node keeps its links. A parent already at
  // MaxLevel can take no child.
  if (L(Parent).Level + 1 > MaxLevel) throw Exception(MemoryTreeKv::SMaxLevelExceed + IntToStr(MaxLevel));
  NewLinks(Node);
  Attach(Node, Parent, OrderedPlace(Parent, Node->FRec, nullptr));
  return Node;
}

// Adds to Found without clearing it. Matching records whose node is not in the tree yet are left
// out, as happens while records are still being added.
void TMemoryTreeListKv::NodesUnder(TMTIndexKv* Index, const Variant& Value, std::vector<TMemRecViewKv*>& Found) {
  std::vector<TIndexItemKv> Items;
  Index->FillMatchedKeyList(Value, Items);
  for (const TIndexItemKv& It : Items)
    if (TMemRecViewKv* N = NodeOfRecordAt(It.RecIndex)) Found.push_back(N);
}

void TMemoryTreeListKv::CollectChildrenByIndex(TMTIndexKv* Index, TMemRecViewKv* NewNode,
                                               std::vector<TMemRecViewKv*>& Found) {
  NodesUnder(Index, KeyOf(NewNode->FRec), Found);
  // A record that names its own key matches itself and must not become its own child.
  Found.erase(std::remove(Found.begin(), Found.end(), NewNode), Found.end());
}

// Needs the tree's own key index. With a single match no order has to be settled, and that is the
// cheap case.
TMemRecViewKv* TMemoryTreeListKv::FirstNodeWithKey(const Variant& Value) {
  std::vector<TMemRecViewKv*> Found;
  NodesUnder(FOwnKeyIndex.get(), Value, Found);
  if (Found.size() <= 1) return Found.empty() ? nullptr : Found[0];
  // Several records of one key: the first depth-first, as the search would meet it.
  if (FBulk) return MemoryTreeKv::FindBelow(FRoot.get(), Value, [this](TMemoryRecordKv* R) { return KeyOf(R); });
  return *std::min_element(Found.begin(), Found.end(),
                           [this](TMemRecViewKv* A, TMemRecViewKv* B) { return Flat().IndexOf(A) < Flat().IndexOf(B); });
}

// The tree makes an index of its own only for fields without an active storage index. The one on
// the reference fields is made only under the full build check, where AddChildAtKey looks for
// children that came early.
void TMemoryTreeListKv::PrepareIndexes() {
  TMemTableDataKv* Data = FRecordsViewKv->GetMemTableData();
  auto Make = [&](std::unique_ptr<TMTIndexKv>& Own, const String& Names, bool Wanted) {
    // The former index goes first, so none is left behind for field names that have changed or are
    // covered by a storage index by now.
    Own.reset();
    if (!Wanted || !Data || Names.empty() || ActiveIndexFor(Names)) return;
    Own.reset(TMTIndexKv::CreateApart(Data->GetRecordsList()));
    Own->SetFields(Names);
    // Made when first asked: a tree of whole-number keys is built without them.
    Own->ActivateLater();
  };
  Make(FOwnKeyIndex, KeyFieldNames(), true);
  Make(FOwnRefIndex, ParentFieldNames(), FFullBuildCheck);
}

// The own indexes hold storage positions, which NodesUnder turns back into records; a change that
// is not passed on would lead it to the wrong ones.
void TMemoryTreeListKv::NotifyIndexes(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action) {
  if (FOwnKeyIndex) FOwnKeyIndex->Notify(MemRec, Index, Action);
  if (FOwnRefIndex) FOwnRefIndex->Notify(MemRec, Index, Action);
}

void TMemoryTreeListKv::IndexesRecordMoved(TMemoryRecordKv* MemRec, Integer OldIndex, Integer NewIndex) {
  if (FOwnKeyIndex) FOwnKeyIndex->RecordMoved(MemRec, OldIndex, NewIndex);
  if (FOwnRefIndex) FOwnRefIndex->RecordMoved(MemRec, OldIndex, NewIndex);
}

// Adds a node under the record its reference names, or at the top. Without the full build check
// the stack holds a path of recent nodes: keys 1, 2 under 1, 3 under 1, 4 under 3 leave 1; 1, 2;
// 1, 3; 1, 3, 4. A next record under 1 drops 4 and 3 and finds 1.
TMemRecViewKv* TMemoryTreeListKv::AddChildAtKey(TMemRecViewKv* Node) {
  TMemoryRecordKv* Rec = Node->FRec;
  TMemRecViewKv* Parent = nullptr;
  bool ReplaceTop = false;
  auto& S = FInsertedNodeStack;
  // Records loaded parent first find their parent among the nodes just added.
  if (S.size() > 1) {
    Variant Ref = RefOf(Rec);
    // The last but one is tried first: a match there means the new node is a sibling of the last
    // one and takes its place on the stack, so a long row of siblings does not make the stack
    // grow.
    if (DBVarValuesEqual(Ref, KeyOf(S[S.size() - 2]->FRec))) {
      Parent = S[S.size() - 2];
      ReplaceTop = true;
    } else if (DBVarValuesEqual(Ref, KeyOf(S.back()->FRec))) {
      Parent = S.back();
    } else {
      S.pop_back();
      S.pop_back();
      while (!S.empty() && !DBVarValuesEqual(Ref, KeyOf(S.back()->FRec))) S.pop_back();
      if (!S.empty()) Parent = S.back();
    }
  }
  // The stack is a shortcut and a miss proves nothing, so the whole tree is asked. A parent whose
  // node is not in the tree yet gives null, and AddChild then uses the root.
  if (!Parent) {
    if (TMTIndexKv* Ix = ActiveIndexFor(KeyFieldNames())) {
      Integer At;
      if (Ix->FindRecordIndexByKey(RefOf(Rec), At)) Parent = NodeOfRecordAt(At);
    } else {
      Parent = GetParentNodeAtKey(nullptr, Rec);
    }
  }
  AddChild(Parent, Node);
  if (FFullBuildCheck) {
    // Children that came before their parent move under it.
    std::vector<TMemRecViewKv*> Kids;
    if (TMTIndexKv* Ix = ActiveIndexFor(ParentFieldNames())) CollectChildrenByIndex(Ix, Node, Kids);
    else GetChildNodesForKey(nullptr, Rec, Kids);
    // An index and a search may give the children in different orders. In storage order each one
    // goes to the end, the quick case of OrderedPlace, when no sort order is set.
    std::sort(Kids.begin(), Kids.end(),
              [](TMemRecViewKv* A, TMemRecViewKv* B) { return A->FRec->GetIndex() < B->FRec->GetIndex(); });
    for (TMemRecViewKv* K : Kids) {
      // A node above the new one cannot go under it (data with a cycle: it stays where it is).
      bool Above = false;
      for (TMemRecViewKv* A = Node; A && A != FRoot.get(); A = L(A).Parent) Above |= A == K;
      if (Above || L(K).Parent == Node) continue;
      // With the new node at level 3 and a child two levels high, the deepest node would be at 3 +
      // 2 + 1 = 6. Past the limit the child stays where it is and no error is raised.
      if (L(Node).Level + SubtreeHeight(K) + 1 > MaxLevel) continue;
      Detach(K);
      Attach(K, Node, OrderedPlace(Node, K->FRec, nullptr));
    }
    // Moved subtrees make the path unreliable. The stack then holds just the new node, and the
    // shortcut above, which needs two, stays out of use under the full build check.
    S.clear();
  }
  if (ReplaceTop && !S.empty()) S.back() = Node;
  else S.push_back(Node);
  return Node;
}

// Builds the whole tree in one pass from numeric keys. Each return of false comes before the first
// change to links or stack, so the caller can still add the nodes one by one.
bool TMemoryTreeListKv::AddChildrenByKeys(const std::vector<TMemRecViewKv*>& Nodes) {
  const TIntArray& KF = FRecordsViewKv->GetTreeViewKeyFields();
  const TIntArray& RF = FRecordsViewKv->GetTreeViewRefParentFields();
  // Needs an open bulk, one key field, one reference field and an empty tree: the code below sets
  // links directly and knows nothing of nodes already there.
  if (!FBulk || KF.size() != 1 || RF.size() != 1 || !L(FRoot.get()).Children.empty()) return false;
  size_t N = Nodes.size();
  // The keys and references as numbers (a reference may be Null); any other kind, a Null key or
  // a key held twice leaves the build to the general way.
  std::vector<Int64> Keys(N), Refs(N);
  std::vector<bool> HasRef(N);
  // A power of two lets a mask stand in for the remainder, and at least twice the number of nodes
  // leaves half the slots free, so a probe ends at an empty one. 100 nodes get 256 slots.
  size_t Slots = 16;
  while (Slots < 2 * N) Slots *= 2;
  std::vector<Integer> Table(Slots, -1);
  // The multiplication spreads neighbouring keys over the table, and the mask brings the result
  // into range.
  auto SlotOf = [&](Int64 K) { return size_t(UInt64(K) * 0x9E3779B97F4A7C15ull >> 20) & (Slots - 1); };
  for (size_t I = 0; I < N; ++I) {
    TMemoryRecordKv* Rec = Nodes[I]->FRec;
    TMTValueRefKv K = Rec->CurrentValueRef(KF[0]), R = Rec->CurrentValueRef(RF[0]);
    if (K.Kind != mvkIntegerKv || (R.Kind != mvkIntegerKv && R.Kind != mvkNullKv)) return false;
    Keys[I] = K.Int;
    HasRef[I] = R.Kind == mvkIntegerKv;
    Refs[I] = R.Int;
    size_t At = SlotOf(K.Int);
    // On a taken slot the next one is tried, wrapping at the end. The lookup of references below
    // must step in the same way to meet the same keys.
    for (; Table[At] >= 0; At = (At + 1) & (Slots - 1))
      if (Keys[size_t(Table[At])] == K.Int) return false;
    Table[At] = Integer(I);
  }
  // Each node's parent: the record of its reference's key, not itself. Records are placed in
  // storage order and a parent not yet placed counts as absent, unless the full build check
  // moves the children that came before their parent under it when it comes: then any record of
  // that key is the parent, as long as no loop and no level past the limit comes of it.
  std::vector<Integer> Parent(N, -1);
  for (size_t I = 0; I < N; ++I) {
    if (!HasRef[I]) continue;
    for (size_t At = SlotOf(Refs[I]); Table[At] >= 0; At = (At + 1) & (Slots - 1))
      if (Keys[size_t(Table[At])] == Refs[I]) {
        size_t P = size_t(Table[At]);
        if (P != I && (FFullBuildCheck || P < I)) Parent[I] = Integer(P);
        break;
      }
  }
  // Levels, each parent's before its children's; a loop or a level past the limit leaves the
  // build to the general way, which knows what to do with them.
  std::vector<Integer> Level(N, 0);  // 0: not known yet, -1: being followed
  std::vector<size_t> Chain;
  for (size_t I = 0; I < N; ++I) {
    for (size_t J = I; Level[J] == 0;) {
      Level[J] = -1;
      Chain.push_back(J);
      if (Parent[J] < 0) break;
      J = size_t(Parent[J]);
      // Nodes of earlier climbs have levels of 1 or more by now, so -1 can only be a node of this
      // same climb.
      if (Level[J] < 0) return false;  // a loop
    }
    for (; !Chain.empty(); Chain.pop_back()) {
      size_t J = Chain.back();
      Level[J] = Parent[J] < 0 ? 1 : Level[size_t(Parent[J])] + 1;
      if (Level[J] > MaxLevel) return false;
    }
  }
  // The stack of nodes just added ends as the one-by-one build leaves it (the full build check
  // empties it at every record).
  std::vector<Integer> S;
  auto Names = [&](size_t I, Integer Holder) { return HasRef[I] && Refs[I] == Keys[size_t(Holder)]; };
  // Under the full build check the last record alone decides the stack, so the loop starts there.
  // Without it the steps mirror those of AddChildAtKey, with positions in place of nodes.
  for (size_t I = FFullBuildCheck && N > 0 ? N - 1 : 0; I < N; ++I) {
    bool ReplaceTop = false;
    if (S.size() > 1) {
      if (Names(I, S[S.size() - 2])) {
        ReplaceTop = true;
      } else if (!Names(I, S.back())) {
        S.pop_back();
        S.pop_back();
        while (!S.empty() && !Names(I, S.back())) S.pop_back();
      }
    }
    if (ReplaceTop && !S.empty()) S.back() = Integer(I);
    else S.push_back(Integer(I));
  }
  FInsertedNodeStack.clear();
  for (Integer I : S) FInsertedNodeStack.push_back(Nodes[size_t(I)]);
  // Done for the whole set before any linking: NewLinks empties a child list, and would drop
  // children already placed if called in the loop below.
  for (size_t I = 0; I < N; ++I) NewLinks(Nodes[I]).Level = Level[I];
  // Siblings in storage order; the view's order, when it has one, then puts them as AddChild would.
  std::vector<Integer> Kids(N + 1, 0);  // the root's last
  // Counts children per parent, so that each list is reserved once at its final size.
  for (size_t I = 0; I < N; ++I) ++Kids[Parent[I] >= 0 ? size_t(Parent[I]) : N];
  L(FRoot.get()).Children.reserve(size_t(Kids[N]));
  for (size_t I = 0; I < N; ++I)
    if (Kids[I] > 0) L(Nodes[I]).Children.reserve(size_t(Kids[I]));
  for (size_t I = 0; I < N; ++I) {
    TMemRecViewKv* Node = Nodes[I];
    TMemRecViewKv* P = Parent[I] >= 0 ? Nodes[size_t(Parent[I])] : FRoot.get();
    TMTNodeExtraKv& PL = L(P);
    TMTNodeExtraKv& NL = L(Node);
    NL.Parent = P;
    NL.Index = Integer(PL.Children.size());
    // The places written here may change in the sort below; zero makes ChildIndex count them when
    // first asked.
    PL.IndexedTo = 0;
    PL.Children.push_back(Node);
    // NewLinks has just made each node visible, so each counts.
    ++PL.VisibleChildren;
  }
  // The bulk is still open, so SortBranch orders the child lists and leaves both flat lists and
  // the event alone.
  if (!FSortOrder.empty()) SortBranch(FRoot.get(), true);
  Changed();
  return true;
}

// Puts a node right after its record's values changed. The lookup answers with the root for no
// match, so NewParent is not null, and a move into the node's own subtree raises from MoveTo.
TMemRecViewKv* TMemoryTreeListKv::UpdateParent(TMemRecViewKv* Node) {
  TMemRecViewKv* NewParent = GetParentNodeAtKey(nullptr, Node->FRec);
  TMemRecViewKv* Old = L(Node).Parent;
  if (NewParent != Old) {
    MoveTo(Node, NewParent, tamAddChildKv);
    // The former parent may have shown only because of this child.
    if (Old != FRoot.get()) UpdateNodeState(Old, true);
  } else if (!FSortOrder.empty()) {
    // Under the same parent a changed value can matter only to the sort order. The place is
    // computed without the node, so for b in a, b, c it is 1 among a, c, equal to its index, and
    // nothing moves.
    Integer Pos = OrderedPlace(Old, Node->FRec, Node);
    if (Pos != ChildIndex(Node)) {
      Detach(Node);
      Attach(Node, Old, Pos);
    }
  }
  return NewParent;
}

// The loop and level tests come before Detach, so a refused move leaves the tree as it was. The
// root has no siblings, so it takes the node as a child whatever the mode.
void TMemoryTreeListKv::MoveTo(TMemRecViewKv* Node, TMemRecViewKv* Destination, TMTTreeAttachModeKv Mode) {
  if (!Destination) Destination = FRoot.get();
  bool AsChild = Mode == tamAddChildKv || Mode == tamAddChildFirstKv || Destination == FRoot.get();
  TMemRecViewKv* NewParent = AsChild ? Destination : L(Destination).Parent;
  for (TMemRecViewKv* A = NewParent; A && A != FRoot.get(); A = L(A).Parent)
    if (A == Node) throw Exception(MemoryTreeKv::SReferenceLoop);
  // The walk above starts at the destination's parent in the sibling modes and would not meet a
  // node that is its own destination.
  if (Destination == Node) throw Exception(MemoryTreeKv::SReferenceLoop);
  if (L(NewParent).Level + 1 + SubtreeHeight(Node) > MaxLevel)
    throw Exception(MemoryTreeKv::SMaxLevelExceed + IntToStr(MaxLevel));
  // Taken out before any place is computed, because within one parent the removal shifts the later
  // siblings.
  Detach(Node);
  Integer Pos;
  if (AsChild) {
    // A record's children keep the tree's order; the first-child mode puts it first.
    Pos = Mode == tamAddChildFirstKv ? 0 : OrderedPlace(NewParent, Node->FRec, nullptr);
  } else {
    Integer D = ChildIndex(Destination);
    Pos = Mode == tamInsertKv ? D : Integer(L(NewParent).Children.size());
  }
  Attach(Node, NewParent, Pos);
}

// A new storage position can change the place even under a sort order, where it settles ties. The
// parent depends on values alone and stays.
void TMemoryTreeListKv::RecordMoved(TMemRecViewKv* Node) {
  if (!InTree(Node) || Node == FRoot.get()) return;
  TMemRecViewKv* P = L(Node).Parent;
  Integer Pos = OrderedPlace(P, Node->FRec, Node);
  if (Pos == ChildIndex(Node)) return;
  Detach(Node);
  Attach(Node, P, Pos);
}

// ---- Lookups ---------------------------------------------------------------------------------------


TMemRecViewKv* TMemoryTreeListKv::GetParentNodeAtKey(TMemRecViewKv* StartNode, TMemoryRecordKv* MemRecord) {
  Variant Ref = RefOf(MemRecord);
  // A record that names itself is a top-level one.
  if (DBVarValuesEqual(KeyOf(MemRecord), Ref)) return FRoot.get();
  if (!StartNode) StartNode = FRoot.get();
  // An index covers the whole storage and cannot tell what lies below a given node, so it serves
  // only searches from the root.
  if (StartNode == FRoot.get())
    if (TMTIndexKv* Ix = ActiveIndexFor(KeyFieldNames())) {
      Integer At;
      TMemRecViewKv* N = Ix->FindRecordIndexByKey(Ref, At) ? NodeOfRecordAt(At) : nullptr;
      return N ? N : FRoot.get();
    }
  return GetParentNodeAtKeyValue(StartNode, Ref);
}

TMemRecViewKv* TMemoryTreeListKv::GetParentNodeAtKeyValue(TMemRecViewKv* StartNode, const Variant& RefKeyValue) {
  if (FOwnKeyIndex && (!StartNode || StartNode == FRoot.get())) {
    TMemRecViewKv* N = FirstNodeWithKey(RefKeyValue);
    return N ? N : FRoot.get();
  }
  TMemRecViewKv* N = MemoryTreeKv::FindBelow(StartNode ? StartNode : FRoot.get(), RefKeyValue,
                                             [this](TMemoryRecordKv* R) { return KeyOf(R); });
  return N ? N : FRoot.get();
}

// Has two ways to say there is no parent: null when a storage index was asked, the root otherwise.
// Callers have to allow for both.
TMemRecViewKv* TMemoryTreeListKv::GetParentNodeForRefValue(const Variant& RefValue) {
  if (TMTIndexKv* Ix = ActiveIndexFor(KeyFieldNames())) {
    Integer At;
    return Ix->FindRecordIndexByKey(RefValue, At) ? NodeOfRecordAt(At) : nullptr;
  }
  return GetParentNodeAtKeyValue(nullptr, RefValue);
}

TMemRecViewKv* TMemoryTreeListKv::GetParentNodeForRec(TMemoryRecordKv* MemRecord) {
  // With the stack of recent nodes empty the answer is null at once and no lookup is made; Clear
  // and Detach both empty it.
  if (FInsertedNodeStack.empty()) return nullptr;
  if (ActiveIndexFor(KeyFieldNames())) return GetParentNodeForRefValue(RefOf(MemRecord));
  return GetParentNodeAtKey(nullptr, MemRecord);
}

TMemRecViewKv* TMemoryTreeListKv::GetNode(TMemRecViewKv* StartNode, TMemoryRecordKv* MemRecord) {
  // The identity map finds the node; it counts when it lies below StartNode.
  TMemRecViewKv* N = FRecordsViewKv->MapGet(MemRecord);
  if (!N || N == FRoot.get() || !InTree(N)) return nullptr;
  if (!StartNode || StartNode == FRoot.get()) return N;
  for (TMemRecViewKv* A = L(N).Parent; A; A = L(A).Parent)
    if (A == StartNode) return N;
  return nullptr;
}

// Uses no index: the named fields are read at each node visited until one matches, so it suits
// occasional lookups.
TMemRecViewKv* TMemoryTreeListKv::GetNodeAtValue(TMemRecViewKv* StartNode, const String& FieldNames, const Variant& Value) {
  return MemoryTreeKv::FindBelow(StartNode ? StartNode : FRoot.get(), Value,
                                 [&](TMemoryRecordKv* R) { return R->GetDataValues(FieldNames, dvvValueKv); });
}

void TMemoryTreeListKv::GetChildNodesForKey(TMemRecViewKv* StartNode, TMemoryRecordKv* MemRecord,
                                            std::vector<TMemRecViewKv*>& ChildList) {
  if (!StartNode) StartNode = FRoot.get();
  Variant Key = KeyOf(MemRecord);
  if (FOwnRefIndex && StartNode == FRoot.get()) {
    std::vector<TMemRecViewKv*> Found;
    NodesUnder(FOwnRefIndex.get(), Key, Found);
    // The search does not look below a node it takes.
    std::unordered_set<TMemRecViewKv*> Taken(Found.begin(), Found.end());
    TMemRecViewKv* Own = FRecordsViewKv->MapGet(MemRecord);
    // The search does go below the record's own node, since it does not take that one; left in the
    // set, it would hide matches beneath it.
    Taken.erase(Own);
    for (TMemRecViewKv* N : Found) {
      if (N == Own) continue;
      bool Below = false;
      // If X and Y both name the key and Y lies below X, the search takes X and stops there. Y has
      // a taken ancestor and is dropped, so both ways give the same nodes.
      for (TMemRecViewKv* A = L(N).Parent; A && !Below; A = L(A).Parent) Below = Taken.count(A) > 0;
      if (!Below) ChildList.push_back(N);
    }
    return;
  }
  for (TMemRecViewKv* C : L(StartNode).Children) {
    if (C->FRec != MemRecord && DBVarValuesEqual(RefOf(C->FRec), Key)) ChildList.push_back(C);
    else GetChildNodesForKey(C, MemRecord, ChildList);
  }
}

bool TMemoryTreeListKv::CheckReferenceLoop(TMemoryRecordKv* MemRecord, const Variant& NewRefValue) {
  // An empty NewRefValue asks about the reference the record has now. A Null reference or one to
  // the record's own key means the top level, where no loop can form.
  Variant Ref = NewRefValue.IsEmpty() ? RefOf(MemRecord) : NewRefValue;
  if (VarIsNull(Ref)) return false;
  Variant Key = KeyOf(MemRecord);
  if (DBVarCompareValue(Ref, Key) == vrEqual) return false;
  TMemRecViewKv* Own = FRecordsViewKv->MapGet(MemRecord);
  bool Adding = !Own || !InTree(Own);
  // Walks up from the parent-to-be; meeting the record itself closes the loop. When adding key 5
  // with reference 7 while node 7 refers to 5, the second test catches it: 7 would be taken under
  // 5, which is to go under 7.
  for (TMemRecViewKv* A = GetParentNodeForRefValue(Ref); A && A != FRoot.get(); A = L(A).Parent) {
    if (A->FRec == MemRecord) return true;
    // A record about to be added adopts the nodes that name it: one of its ancestors-to-be among
    // them would close a loop once the record is in the storage.
    if (Adding && FFullBuildCheck && DBVarValuesEqual(RefOf(A->FRec), Key)) return true;
  }
  return false;
}

// Adds to List, parents before their children. Node's own record is not included, and hidden nodes
// are.
void TMemoryTreeListKv::GetRecordsList(std::vector<TMemoryRecordKv*>& List, TMemRecViewKv* Node, bool ARecurse) {
  if (!Node) Node = FRoot.get();
  for (TMemRecViewKv* C : L(Node).Children) {
    List.push_back(C->FRec);
    if (ARecurse) GetRecordsList(List, C, true);
  }
}

// ---- Visibility ------------------------------------------------------------------------------------

void TMemoryTreeListKv::SetVisible(TMemRecViewKv* Node, bool Value) {
  TMTNodeExtraKv& N = L(Node);
  // Leaving early on an unchanged value keeps the parent's count right, since each pass below
  // shifts it by one.
  if (N.Visible == Value) return;
  N.Visible = Value;
  if (N.Parent) L(N.Parent).VisibleChildren += Value ? 1 : -1;
  Changed();
  SyncShown(Node);
}

// Looks one step up and trusts the shown list for the rest, so a parent must be brought up to date
// before its children.
bool TMemoryTreeListKv::ShouldShow(TMemRecViewKv* Node) {
  if (!InTree(Node) || Node == FRoot.get() || !L(Node).Visible) return false;
  TMemRecViewKv* P = L(Node).Parent;
  return P == FRoot.get() || (L(P).Expanded && Shown().Contains(P));
}

Integer TMemoryTreeListKv::ShownPlaceOf(TMemRecViewKv* Node) {
  // The view list is the flat list's shown nodes in the same order.
  Integer F = Flat().IndexOf(Node);
  // With shown nodes at flat positions 0, 2 and 5, a node at 4 gets place 2. It must already be in
  // the flat list.
  Integer Lo = 0, Hi = Shown().Count();
  while (Lo < Hi) {
    Integer Mid = (Lo + Hi) / 2;
    if (Flat().IndexOf(Shown().Get(Mid)) < F) Lo = Mid + 1;
    else Hi = Mid;
  }
  return Lo;
}

void TMemoryTreeListKv::SyncShown(TMemRecViewKv* Node) {
  if (FBulk) return;
  bool Want = ShouldShow(Node);
  bool Has = Shown().Contains(Node);
  if (Want && !Has) Shown().Insert(ShownPlaceOf(Node), Node);
  else if (!Want && Has) Shown().Delete(Shown().IndexOf(Node));
  // Below a node that neither shows nor showed, nothing shows.
  if (!Want && !Has) return;
  // Reached also when the node itself stays shown: after a change of its expanded state it is the
  // children that come or go. Going top down, each child sees its parent's new state.
  if (Node->Extra())
    for (TMemRecViewKv* C : Node->Extra()->Children) SyncShown(C);
}

void TMemoryTreeListKv::UpdateNodeState(TMemRecViewKv* Node, bool IsUpdateParent) {
  if (!Node) Node = FRoot.get();
  Changed();
  if (Node != FRoot.get() && InTree(Node)) {
    // A visible child is enough, so the ancestors of a record that passes the filter stay in view
    // even if they fail it themselves.
    bool V = L(Node).VisibleChildren > 0 || FRecordsViewKv->IsRecordInFilter(Node->FRec, -1, Node);
    SetVisible(Node, V);
    FRecordsViewKv->CalcLookupBuffer(Node);
  }
  if (!IsUpdateParent || Node == FRoot.get()) return;
  TMemRecViewKv* P = L(Node).Parent;
  // Climbs only while parent and node differ: a node now visible brings up a hidden parent, and
  // one now hidden makes a visible parent ask again whether anything still holds it.
  if (P && P != FRoot.get() && L(P).Visible != L(Node).Visible) UpdateNodeState(P, true);
}

void TMemoryTreeListKv::UpdateNodesState(TMemRecViewKv* Parent) {
  if (!Parent) Parent = FRoot.get();
  for (TMemRecViewKv* C : L(Parent).Children) {
    // Children first: a node's own state depends on how many of them are visible, and that count
    // must be final.
    UpdateNodesState(C);
    UpdateNodeState(C, false);
  }
}

void TMemoryTreeListKv::ShowSubtreesOfFilteredNodes(TMemRecViewKv* Node) {
  if (!Node) Node = FRoot.get();
  for (TMemRecViewKv* C : L(Node).Children) {
    if (!L(C).Visible) continue;
    // A visible node with no visible child is in view for its own sake, and everything below it is
    // made visible. One with visible children may be there for their sake, so the search goes
    // further down.
    if (L(C).VisibleChildren == 0) PreOrder(C, [this](TMemRecViewKv* X) { SetVisible(X, true); });
    else ShowSubtreesOfFilteredNodes(C);
  }
}

void TMemoryTreeListKv::BuildVisibleItems() {
  Flat().Release();
  Shown().Release();
  // Depth first, each node with whether its parent shows and is expanded: a node shows when it is
  // visible below such a parent (the top-level ones below the root).
  std::vector<std::pair<TMemRecViewKv*, bool>> Todo;
  const auto& Top = L(FRoot.get()).Children;
  // Pushed in reverse, so that popping from the back gives the first child first and keeps
  // depth-first order. The explicit stack also spares deep trees the recursion.
  for (auto It = Top.rbegin(); It != Top.rend(); ++It) Todo.emplace_back(*It, true);
  while (!Todo.empty()) {
    auto [X, Under] = Todo.back();
    Todo.pop_back();
    // Hidden nodes go into the flat list too and pass false to their children, which keeps whole
    // subtrees out of the shown list.
    Flat().AppendBulk(X);
    TMTNodeExtraKv& XL = L(X);
    bool Shows = Under && XL.Visible;
    if (Shows) Shown().AppendBulk(X);
    for (auto It = XL.Children.rbegin(); It != XL.Children.rend(); ++It) Todo.emplace_back(*It, Shows && XL.Expanded);
  }
  Flat().EndBulk();
  Shown().EndBulk();
  FAccountableObsolete = true;
}

// ---- The flat lists --------------------------------------------------------------------------------

Integer TMemoryTreeListKv::VisibleExpandedCount() const { return Shown().Count(); }
TMemRecViewKv* TMemoryTreeListKv::GetVisibleExpandedItem(Integer Index) { return Shown().Get(Index); }
Integer TMemoryTreeListKv::FlatListCount() const { return Flat().Count(); }
TMemRecViewKv* TMemoryTreeListKv::GetFlatListItem(Integer Index) { return Flat().Get(Index); }

// Counts nodes that are visible along with their ancestors, whether or not these are expanded,
// which is how it differs from the shown count. The list is filled only after something has
// changed.
Integer TMemoryTreeListKv::AccountableCount() {
  if (FAccountableObsolete) {
    FVisibleItems.clear();
    std::vector<TMemRecViewKv*> Todo(L(FRoot.get()).Children.rbegin(), L(FRoot.get()).Children.rend());
    while (!Todo.empty()) {
      TMemRecViewKv* N = Todo.back();
      Todo.pop_back();
      // Skipping here leaves the children off the stack, so a hidden node takes its subtree out of
      // the count.
      if (!L(N).Visible) continue;
      FVisibleItems.push_back(N);
      Todo.insert(Todo.end(), L(N).Children.rbegin(), L(N).Children.rend());
    }
    FAccountableObsolete = false;
  }
  return Integer(FVisibleItems.size());
}

TMemRecViewKv* TMemoryTreeListKv::GetAccountableItem(Integer Index) {
  // The count call does more than test the range: it refreshes the list before the element is
  // read.
  return Index >= 0 && Index < AccountableCount() ? FVisibleItems[size_t(Index)] : nullptr;
}

// ---- Sorting and expanding -------------------------------------------------------------------------

void TMemoryTreeListKv::SetSortOrder(const String& Value) {
  if (Value == FSortOrder) return;
  // Parsed before the text is stored, so if parsing raises, the old text is kept. The case flag is
  // set on the parsed items, so it must follow the parsing.
  FOrderByList->ParseOrderByStr(Value);
  for (Integer I = 0; I < FOrderByList->GetCount(); ++I)
    FOrderByList->GetItem(I)->CaseIns = FRecordsViewKv->GetSortOrderCaseInsensitive();
  FSortOrder = Value;
  if (!L(FRoot.get()).Children.empty()) Resort();
}

void TMemoryTreeListKv::Resort() { SortData(true); }

void TMemoryTreeListKv::SortData(bool ARecurse) { SortBranch(FRoot.get(), ARecurse); }

void TMemoryTreeListKv::ResortChildren(TMemRecViewKv* Node) {
  // The tree's own indexes order equal keys by the records' places, which changed.
  if (FOwnKeyIndex || FOwnRefIndex) PrepareIndexes();
  SortBranch(Node, false);
}

// Sorts the children of Start and, with ARecurse, of the nodes below it. Expanded and visible
// states travel with the nodes.
void TMemoryTreeListKv::SortBranch(TMemRecViewKv* Start, bool ARecurse) {
  auto Less = [this](TMemRecViewKv* A, TMemRecViewKv* B) { return CompareTreeNodes(A->FRec, B->FRec) < 0; };
  std::vector<TMemRecViewKv*> Todo{Start};
  while (!Todo.empty()) {
    TMTNodeExtraKv& P = L(Todo.back());
    Todo.pop_back();
    // The order is total, so any sort gives it; the storage order needs no comparison of values.
    if (FSortOrder.empty())
      std::sort(P.Children.begin(), P.Children.end(),
                [](TMemRecViewKv* A, TMemRecViewKv* B) { return A->FRec->GetIndex() < B->FRec->GetIndex(); });
    else
      std::sort(P.Children.begin(), P.Children.end(), Less);
    // The sort moves children without touching their stored places, so none of them counts any
    // more.
    P.IndexedTo = 0;
    if (ARecurse)
      for (TMemRecViewKv* C : P.Children)
        if (C->Extra() && !C->Extra()->Children.empty()) Todo.push_back(C);
  }
  Changed();
  if (FBulk) return;
  // The lists are rebuilt before the view is told, so that whoever reacts reads the new order.
  BuildVisibleItems();
  FRecordsViewKv->ViewDataEvent(nullptr, -1, rlnListChangedKv);
}

void TMemoryTreeListKv::SetExpanded(TMemRecViewKv* Node, bool Value) {
  if (!Node || Node == FRoot.get()) return;
  TMTNodeExtraKv& N = L(Node);
  if (N.Expanded == Value) return;
  // The node's lock silences both events; the state changes all the same.
  bool Report = !N.LockUpdate;
  if (Report && FOnExpandedChanging) {
    bool Allow = true;
    FOnExpandedChanging(Node, Allow);
    if (!Allow) return;
  }
  // Set before SyncShown, which reads this flag to decide whether the children show. A refusal
  // above returns with nothing changed.
  N.Expanded = Value;
  Changed();
  SyncShown(Node);
  if (Report && FOnExpandedChanged) FOnExpandedChanged(Node);
}

void TMemoryTreeListKv::Expand(TMemRecViewKv* Node, bool Recurse) {
  if (!Node) Node = FRoot.get();
  SetExpanded(Node, true);
  // Goes over a copy of the child list, since the events of SetExpanded may run code that changes
  // it. For the root SetExpanded does nothing, so without Recurse the call has no effect there.
  if (Recurse)
    for (TMemRecViewKv* C : std::vector<TMemRecViewKv*>(L(Node).Children.begin(), L(Node).Children.end())) Expand(C, true);
}

void TMemoryTreeListKv::Collapse(TMemRecViewKv* Node, bool Recurse) {
  if (!Node) Node = FRoot.get();
  SetExpanded(Node, false);
  // Uses a copy for the same reason as Expand. The node is collapsed first, so its children have
  // already left the shown list when their turn comes.
  if (Recurse)
    for (TMemRecViewKv* C : std::vector<TMemRecViewKv*>(L(Node).Children.begin(), L(Node).Children.end())) Collapse(C, true);
}

// Steps through the flat list, so hidden nodes and those below collapsed ones are met too. From
// the root it goes to the first node.
TMemRecViewKv* TMemoryTreeListKv::GetNext(TMemRecViewKv* Node) {
  if (!Node || !InTree(Node)) return nullptr;
  return Node == FRoot.get() ? Flat().Get(0) : Flat().Get(Flat().IndexOf(Node) + 1);
}

TMemRecViewKv* TMemoryTreeListKv::GetPrevious(TMemRecViewKv* Node) {
  if (!Node || Node == FRoot.get() || !InTree(Node)) return nullptr;
  return Flat().Get(Flat().IndexOf(Node) - 1);
}

// Stays among the children of one parent and passes over hidden ones; whether the parent itself
// shows is not asked. The root has no siblings and gives null.
TMemRecViewKv* TMemoryTreeListKv::GetNextVisibleSibling(TMemRecViewKv* Node) {
  if (!Node || Node == FRoot.get() || !InTree(Node)) return nullptr;
  auto& C = L(L(Node).Parent).Children;
  for (size_t I = size_t(ChildIndex(Node)) + 1; I < C.size(); ++I)
    if (L(C[I]).Visible) return C[I];
  return nullptr;
}

TMemRecViewKv* TMemoryTreeListKv::GetPriorVisibleSibling(TMemRecViewKv* Node) {
  if (!Node || Node == FRoot.get() || !InTree(Node)) return nullptr;
  auto& C = L(L(Node).Parent).Children;
  for (Integer I = ChildIndex(Node) - 1; I >= 0; --I)
    if (L(C[size_t(I)]).Visible) return C[size_t(I)];
  return nullptr;
}
