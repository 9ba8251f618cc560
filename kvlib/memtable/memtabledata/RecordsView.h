#pragma once
// The records view (TRecordsViewKv): the part of the in-memory table a dataset navigates. Over the
// storage's records it keeps a sorted list (one node per record) and a view list (the nodes that
// pass the filters, in the view's order), follows the storage's change notifications
// incrementally, and tells its own listeners what changed in terms of view rows.
//
// A record finds its node through an identity map keyed by the record's never-reused hash code;
// the nodes know their positions, renumbered lazily after a change in the middle of a list.
//
// A view whose rows are every record of the storage in the storage's order (no filter, no order of
// its own, no tree, no prefiltered source, no lookup values: what a table shows after a load or
// appends) keeps no node at all: its rows are read from the storage's records list, a row's
// position is its record's. The nodes are made, all at once, when something first asks for one
// or the rows stop being the records; a refresh that finds the rows the records again lets them go.
// A view filtered in the storage's order (a filter or status filter, nothing else of the above)
// keeps nodes for its rows only: its sorted list is the storage's records, read there. Filtered in
// an order of its own, it keeps nodes for its rows only too: its sorted list is every record in
// that order (TMTRecordOrderKv), without nodes.
// A view with an order of its own whose rows are every record (nothing else of the above) keeps no
// node either: its rows are the records in its order (TMTRecordOrderKv), which is also its sorted
// list.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/memtable/memtabledata/MemoryTree.h"
#include "kvlib/memtable/memtabledata/NodeList.h"
#include "kvlib/memtable/memtabledata/RecordOrder.h"
#include "kvlib/memtable/memtabledata/RecordsList.h"
#include "kvlib/memtable/memtabledata/Storage.h"

class TRecordsViewKv;
class TMTAggregatesKv;
class TMemRecViewKv;

// Compares two nodes of a view by ParamSort (the list OnParseOrderByStr made).
using TCompareRecViewNodesKv = Closure<Integer(TMemRecViewKv* Node1, TMemRecViewKv* Node2, TObject* ParamSort)>;
// Parses an order text into a list that the caller frees.
using TParseOrderByStrEventKv = Closure<TObject*(const String& OrderByStr)>;

// Asks for a record's head and first values (its first two lines) in the cache: a search reading
// a key of many records calls it for a record some rows ahead. A null record is no harm.
[[gnu::always_inline]] inline void PrefetchRecordHead(const TMemoryRecordKv* Rec) {
  const uintptr_t At = reinterpret_cast<uintptr_t>(Rec);
  __builtin_prefetch(reinterpret_cast<const void*>(At));
  __builtin_prefetch(reinterpret_cast<const void*>(At + 64));
}

// The node of one record in one records view, from the storage's pool.
class TMemRecViewKv {
 public:
  explicit TMemRecViewKv(TMemoryRecordKv* ARec) : FRec(ARec) {}
  ~TMemRecViewKv();
  TMemRecViewKv(const TMemRecViewKv&) = delete;
  TMemRecViewKv& operator=(const TMemRecViewKv&) = delete;
  static void* operator new(size_t Size) { return MemTableAllocKv(Size); }
  static void operator delete(void* P, size_t Size) noexcept { MemTableFreeKv(P, Size); }

  TMemoryRecordKv* GetRec() const { return FRec; }
  // The view whose list or tree holds the node (found through its list's chunk); null for a node
  // in neither.
  TRecordsViewKv* GetRecordsView() const;
  // The position in the view's sorted list, found from the node's place (O(log n)).
  Integer GetInSortedListIndex() const;
  // Values of the table's calculated and lookup fields; made on first use only.
  TRecDataValues& GetLookupBuffer();
  bool HasLookupBuffer() const;
  // The values kept go (computed again when next asked for).
  void DropLookupBuffer();
  void SetLookupBufferLength(Integer NewLength) { GetLookupBuffer().resize(size_t(NewLength)); }

  // ---- In the view's record tree
  bool GetNodeExpanded() const;
  bool GetNodeHasChildren() const;
  void SetNodeHasChildren(bool Value);
  bool GetNodeHasVisibleChildren() const;
  Integer GetNodeIndex();
  Integer GetNodeLevel() const;
  bool GetNodeVisible() const;
  // The parent node (the tree's root for a top-level record); null apart from the tree.
  TMemRecViewKv* GetNodeParent() const;
  Integer GetNodesCount() const;
  TMemRecViewKv* GetNodeItems(Integer Index) const;
  Integer GetVisibleNodesCount() const;
  // Orders the node's children (not deeper levels) by the text, parsed through the view's
  // OnParseOrderByStr and compared with its OnCompareTreeNode. Siblings follow the storage's order
  // (the view's SortOrder, when it has one, first), so the children's records take one another's
  // places in the storage, and the order stays until the records move again.
  void SortByFields(const String& SortByStr);

 private:
  friend class TRecordsViewKv;
  friend class TMTNodeListKv;
  friend class TMemoryTreeListKv;
  TMemoryRecordKv* FRec;
  // The node's place in the sorted list: the chunk's address, the position in the chunk in the
  // top 16 bits (a process's addresses take fewer than 48); 0 while the node is not in it.
  UInt64 FPlace = 0;
  // The node's place in the view list (while the rows keep chunks of their own) with the low bit
  // set, or the structure of what only some nodes keep (owned, made when first needed: the tree's
  // links, the lookup values), which then holds that place; 0 for neither.
  UInt64 FX = 0;

  static constexpr int PlaceShift = 48;
  TMTNodeExtraKv* Extra() const { return FX & 1 ? nullptr : reinterpret_cast<TMTNodeExtraKv*>(uintptr_t(FX)); }
  TMTNodeExtraKv* MakeExtra();
  // The place in the view list [0] or the sorted list [1].
  UInt64 PlaceWord(int Which) const {
    if (Which) return FPlace;
    if (FX & 1) return FX & ~UInt64(1);
    return FX ? Extra()->ViewPlace : 0;
  }
  TMTNodeChunkKv* PlaceChunk(int Which) const {
    return reinterpret_cast<TMTNodeChunkKv*>(uintptr_t(PlaceWord(Which) & ((UInt64(1) << PlaceShift) - 1)));
  }
  Integer PlaceAt(int Which) const {
    UInt64 W = PlaceWord(Which);
    return W ? Integer(W >> PlaceShift) : -1;
  }
  void SetPlace(int Which, TMTNodeChunkKv* Chunk, Integer At) {
    UInt64 W = Chunk ? UInt64(uintptr_t(Chunk)) | UInt64(At) << PlaceShift : 0;
    if (Which) FPlace = W;
    else if (FX && !(FX & 1)) Extra()->ViewPlace = W;
    else FX = W ? W | 1 : 0;
  }
  // Lets go of the lookup values and tree links.
  void DropExtra();
};

// The sort order of a view: field names resolved to storage field indexes.
class TRecordsViewOrderByList : public TOrderByList {
  DECLARE_CLASS(TRecordsViewOrderByList, TOrderByList)
 public:
  explicit TRecordsViewOrderByList(TRecordsViewKv* AView = nullptr) : TOrderByList(true), FRecordsView(AView) {}

 protected:
  void SetItemFieldIndex(TOrderByItemKv* Item, Integer Index) override { Item->MTFieldIndex = Index; }
  Integer GetFieldIndex(const String& FieldName) override;

 private:
  TRecordsViewKv* FRecordsView;
};

using TRecordsViewFilterEventKv = Closure<bool(TMemoryRecordKv* Rec, TMemRecViewKv* Node)>;
// The filter event's answers for Count records at once (no node), written where Pass is true; false
// when the handler cannot answer so (the records then go to the filter event one by one).
using TRecordsViewFilterRecordsEventKv = Closure<bool(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass)>;
using TRecordsListCalcLookupBufferEventKv = Closure<void(TMemoryRecordKv* Item, TMemRecViewKv* RecView)>;
// Asked once before every record is passed to a handler: false spares the calls (a table that
// filters nothing, or has no calculated fields).
using TRecordsViewNeededEventKv = Closure<bool()>;
// The records a view's rows are chosen from, in the storage's order (null: every record).
using TGetPrefilteredListEventKv = Closure<const std::vector<TMemoryRecordKv*>*()>;
// One sort key per record for the view's order (byte order of the keys is the records' order);
// false when the record has none, and the sort then compares records.
using TGetSortKeyEventKv = Closure<bool(TMemoryRecordKv* Rec, TOrderByList* OrderBy, std::string& Key)>;
using TUpdateStatusSetKv = Set<TUpdateStatus, 8>;

class TRecordsViewKv : public TRecordsListNotificatorKv {
  DECLARE_CLASS(TRecordsViewKv, TRecordsListNotificatorKv)
 public:
  explicit TRecordsViewKv(TDataSet* ADataSet);
  ~TRecordsViewKv() override;

  TMemTableDataKv* GetMemTableDataObject() const { return GetMemTableData(); }
  void SetMemTableData(TMemTableDataKv* Value);
  TDataSet* GetDataSet() const { return FDataSet; }

  // ---- Reading
  Integer Count() const { return FDirect ? DirectCount() : FViewList.Count(); }
  // The view keeps nodes (else its rows are the storage's records, read there).
  bool HasNodes() const { return !FDirect; }
  Integer ViewItemsCount() const { return Count(); }
  // The visible records, collapsed or not, in tree mode; else the rows.
  Integer AccountableItemsCount() const;
  TMemoryRecordKv* Rec(Integer Index) const;
  // The first row from From whose record Test accepts, or -1.
  template <class F>
  Integer FindRow(Integer From, F Test) const {
    if (FDirect) return DirectFindRow(From, Test);
    return FViewList.FindFrom(
        From, [&](TMemRecViewKv* N) { return Test(N->GetRec()); },
        [](TMemRecViewKv* N) { PrefetchRecordHead(N->GetRec()); });
  }
  TMemoryRecordKv* ViewRecord(Integer Index) const { return Rec(Index); }
  TMemRecViewKv* RecordView(Integer Index) const;
  // RecordView for rows read one after another, as a grid reads them: the nodes and records of the
  // rows ahead are fetched into the cache meanwhile (in a sorted view they lie anywhere in memory).
  TMemRecViewKv* ReadRow(Integer Index) const;
  // The record of the row, read as ReadRow reads it; Node gets the row's node, null in a view that
  // keeps none (no node is made for it).
  TMemoryRecordKv* ReadRowRec(Integer Index, TMemRecViewKv*& Node) const;
  // The node of the row when the view keeps nodes, else null (none is made).
  TMemRecViewKv* RowNode(Integer Index) const { return FDirect ? nullptr : RecordView(Index); }
  TMemoryRecordKv* AccountableRecord(Integer Index) const;
  // The view row of Rec, -1 when it has none; through the identity map.
  Integer IndexOfRec(TMemoryRecordKv* ARec);
  // IndexOfRec that also gives the record's node, null in a view that keeps none.
  Integer IndexOfRec(TMemoryRecordKv* ARec, TMemRecViewKv*& Node);
  TMemRecViewKv* SortedListItem(Integer Index) const;
  Integer SortedListItemCount() const { return FDirect || FSparse ? DirectCount() : FSortedList.Count(); }
  // The record of SortedListItem(Index), or null; no node is made for it.
  TMemoryRecordKv* SortedListRec(Integer Index) const;
  Integer IndexOfSortedListRec(TMemoryRecordKv* ARec);
  // The node of a record of the storage, or null.
  TMemRecViewKv* NodeOfRec(TMemoryRecordKv* ARec) const;
  // The nodes of records of the storage, in their order, those without one left out: the memory
  // of the records ahead is asked for meanwhile, so that many lookups do not wait one by one.
  void NodesOfRecs(const std::vector<TMemoryRecordKv*>& Recs, std::vector<TMemRecViewKv*>& Nodes) const;
  // The node of the record whose hash code is RecId, or null: an identity kept elsewhere (a
  // bookmark) finds its record here, never another one.
  TMemRecViewKv* NodeOfRecId(UInt64 RecId) const;
  // The record of the storage whose hash code is RecId and that has a node or (in a view that keeps
  // none) a row, or null; Node gets its node, null in a view that keeps none.
  TMemoryRecordKv* RecOfRecId(UInt64 RecId, TMemRecViewKv*& Node) const;
  // Asks for the memory a lookup of the record whose hash code is RecId reads (a hint: its slot
  // is read, its node asked for).
  void PrefetchRecId(UInt64 RecId) const;
  // How the identity map departs from its rules (below), empty when it keeps them: for tests,
  // which check it against a walk of the view. It reads no entry but those of the view's records,
  // and changes nothing.
  String IdentityMapFault() const;
  // The view row of a node of this view, -1 when it has none.
  Integer RowOfNode(const TMemRecViewKv* Node) const { return Node ? FViewList.IndexOf(Node) : -1; }
  Variant Value(Integer RecNo, Integer ValNo) const;

  // ---- Changing, forwarded to the records list
  TMemoryRecordKv* NewRecord();
  Integer AddRecord(TMemoryRecordKv* ARec);
  void InsertRecord(Integer Index, TMemoryRecordKv* ARec);
  void DeleteRecord(Integer Index);
  void SetValue(Integer RecNo, Integer ValNo, const Variant& AValue);
  void RevertRecord(Integer Index);
  void RefreshRecord(Integer Index, TMemoryRecordKv* FromRec);
  void MergeChangeLog();
  void CancelUpdates();
  // A copy of the old values of the record at view row Index.
  TRecDataValues OldRecVals(Integer Index) const;
  void LockCachedUpdates();
  void UnlockCachedUpdates();

  // ---- Settings
  const String& GetSortOrder() const { return FSortOrder; }
  void SetSortOrder(const String& Value);
  bool GetSortOrderCaseInsensitive() const { return FSortOrderCaseInsensitive; }
  void SetSortOrderCaseInsensitive(bool Value);
  TUpdateStatusSetKv GetStatusFilter() const { return FStatusFilter; }
  void SetStatusFilter(TUpdateStatusSetKv Value);
  void InstantDisableFilter();
  void InstantEnableFilter();
  bool GetFilterAborted() const { return FFilterAborted; }
  void SetFilterAborted(bool Value) { FFilterAborted = Value; }
  // Counts the filterings: each pass over the records, and each change a notification brings (a
  // filter's error is said once for each).
  UInt64 GetFilterRound() const { return FFilterRound; }
  bool GetCatchChanged() const { return FCatchChanged; }
  void SetCatchChanged(bool Value) { FCatchChanged = Value; }
  TRecordsViewOrderByList* GetOrderByList() const { return FOrderByList.get(); }
  TMTAggregatesKv* GetAggregates() const { return FAggregates.get(); }

  // ---- Tree mode: the rows are the record tree's visible nodes whose ancestors are expanded,
  // the sorted list is the tree's nodes depth-first.
  bool GetViewAsTreeList() const { return FViewAsTreeList; }
  void SetViewAsTreeList(bool Value);
  TMemoryTreeListKv* GetMemoryTreeList() const { return FMemoryTreeList.get(); }
  const String& GetTreeViewKeyFieldName() const { return FTreeViewKeyFieldName; }
  void SetTreeViewKeyFieldName(const String& Value);
  const String& GetTreeViewRefParentFieldName() const { return FTreeViewRefParentFieldName; }
  void SetTreeViewRefParentFieldName(const String& Value);
  const TIntArray& GetTreeViewKeyFields() const { return FTreeViewKeyFields; }
  const TIntArray& GetTreeViewRefParentFields() const { return FTreeViewRefParentFields; }
  void UpdateFields();
  void RebuildMemoryTreeList();
  // Fresh: the tree was just made, every node of it visible.
  void RefreshFilteredRecsTreeList(bool Fresh = false);
  void SortTreeNodes();

  // ---- Operations
  virtual bool IsRecordInFilter(TMemoryRecordKv* ARec, Integer, TMemRecViewKv* Node);
  virtual void AddNotificator(TRecordsListNotificatorKv* Notificator);
  virtual void RemoveNotificator(TRecordsListNotificatorKv* Notificator);
  virtual void ViewDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action);
  virtual void ViewRecordMovedEvent(TMemoryRecordKv* MemRec, Integer OldIndex, Integer NewIndex);
  virtual void ApplySortOrder();
  virtual void SortViewLists();
  void SortData(TObject* ParamSort, const TCompareRecords& Compare);
  void RefreshFilteredRecsList(bool NotifyListChanged);
  // For a filter that now refuses every record it refused before and maybe more: only the rows
  // shown are tested again, as RefreshFilteredRecsList would test every record. Done only while
  // the rows are those a pass over every record chose and neither they nor the records changed
  // since; false, with nothing done, otherwise.
  bool RefineRows();
  // The rows made again of the nodes given (nodes of the sorted list) that pass the filter, in the
  // sorted list's order; the other nodes stay as they are. A few rows cost a few nodes' work.
  // Ordered: Nodes come in the sorted list's order.
  void RefilterNodes(const std::vector<TMemRecViewKv*>& Nodes, bool Ordered = false);
  // The same for records (of the storage, in its order when Ordered). A view without a node for
  // every record that may keep nodes for its rows only (see SparseWanted) makes nodes for the rows
  // that pass and no others; else the records' nodes are refiltered.
  void RefilterRecs(const std::vector<TMemoryRecordKv*>& Recs, bool Ordered);
  void UpdateSortedListIndexes();
  void UpdateAllLookupBuffer();
  Integer CompareViewRecords(TMemoryRecordKv* Rec1, TMemoryRecordKv* Rec2);
  // An aggregate over the view rows: "COUNT" of "*", or SUM, COUNT, MIN, MAX, AVG of a field.
  Variant CalcAggrFieldFunc(const String& FieldName, const String& AggrFuncName);

  void DataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action) override;
  void RecordMoved(TMemoryRecordKv* MemRec, Integer OldIndex, Integer NewIndex) override;

  // ---- Events
  void SetOnCompareRecords(TCompareRecords Value) { FOnCompareRecords = Value; }
  void SetOnGetSortKey(TGetSortKeyEventKv Value) { FOnGetSortKey = Value; }
  // The view's own key for a record by its order-by fields, when the table compares nothing
  // itself: numbers by value, texts by the Turkish collation under a Turkish user (without its
  // case level for a case-insensitive order). False for a value of another kind, or for a text
  // under any other user.
  bool MakeSortKey(TMemoryRecordKv* ARec, std::string& Key);
  // Needed, when given, is asked before a refresh of all rows; a handler set without it is always called.
  void SetOnFilterRecord(TRecordsViewFilterEventKv Value, TRecordsViewNeededEventKv Needed = nullptr) {
    FOnFilterRecord = Value;
    FOnFilterNeeded = Needed;
  }
  void SetOnFilterRecords(TRecordsViewFilterRecordsEventKv Value) { FOnFilterRecords = Value; }
  // KeptOnly: the handler only lets go of what a row's node keeps (the values are made when the row
  // is read, which makes the nodes): rows without nodes need no call, and the view keeps none for
  // them until then.
  void SetOnCalcLookupBuffer(TRecordsListCalcLookupBufferEventKv Value, TRecordsViewNeededEventKv Needed = nullptr,
                             bool KeptOnly = false) {
    FOnCalcLookupBuffer = Value;
    FOnCalcLookupNeeded = Needed;
    FCalcLookupKeptOnly = KeptOnly;
  }
  void SetOnGetPrefilteredList(TGetPrefilteredListEventKv Value) { FOnGetPrefilteredList = Value; }
  TParseOrderByStrEventKv GetOnParseOrderByStr() const { return FOnParseOrderByStr; }
  void SetOnParseOrderByStr(TParseOrderByStrEventKv Value) { FOnParseOrderByStr = Value; }
  TCompareRecViewNodesKv GetOnCompareTreeNode() const { return FOnCompareTreeNode; }
  void SetOnCompareTreeNode(TCompareRecViewNodesKv Value) { FOnCompareTreeNode = Value; }
  void SetOnViewDataEvent(TRecordsListNotificatorDataEventKv Value) { FOnViewDataEvent = Value; }
  void SetOnViewRecordMovedEvent(TRecordsListRecordMovedEventKv Value) { FOnViewRecordMovedEvent = Value; }

 protected:
  void DestroyContents() override;

 private:
  friend class TMemRecViewKv;
  friend class TMemoryTreeListKv;
  // ---- Tree mode's handling of the storage's notifications and of a refresh.
  void TreeDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action);
  void AddTreeNode(TMemoryRecordKv* MemRec);
  void DeleteTreeNode(TMemRecViewKv* Node);
  void RefreshTree(bool NotifyListChanged);
  // ---- The identity map: record hash code to entry, open addressing with linear probing; a slot
  // holds the entry (whose record gives the key) and a tag of the key, 0 when empty, RemovedSlot
  // when its entry was taken out. Unless stale (FMapStale: made again, whole, on first use), the
  // slots and FMapPending (put, not placed yet) hold one entry for each record below, and no other:
  //  - rows without nodes in the storage's order (FDirect): each row's record, the entry itself;
  //  - rows without nodes in the view's own order (FDirect with FOrder): none (FOrder finds them);
  //  - nodes for the rows only in the storage's order (FSparse): every record of the storage, by
  //    its row's node where it has one, else by the record's entry (RecEntry);
  //  - nodes for the rows only in the view's own order (FSparse with FOrder): each row's node;
  //  - a node for every record (flat, or a tree): each node of the sorted list.
  // So every entry's record is in the storage and every node entry is a live node of this view: a
  // probe may read any entry whose tag it meets. A slot lies where a probe from its key's own slot
  // reaches it (no empty slot between), FMapUsed counts the slots not empty, at most half of them.
  // A change that takes records or nodes away without taking their entries out one by one (a
  // change of the whole list: a cancel or an apply of cached updates, a clear, a load, a batch
  // deletion), or that changes which of the kinds above the view is, makes the map stale.
  // (While notifications are not followed, InstantDisableFilter, the view is not read.)
  void MapClear();
  // A slot's entry is a node, or a record in a view without nodes: the record it stands for. In a
  // view with nodes for its rows only, a record without one is its entry with the low bit set.
  static bool IsRecEntry(const void* Entry) { return reinterpret_cast<uintptr_t>(Entry) & 1; }
  static void* RecEntry(TMemoryRecordKv* Rec) { return reinterpret_cast<char*>(Rec) + 1; }
  TMemoryRecordKv* EntryRec(const void* Entry) const {
    if (FDirect) return static_cast<TMemoryRecordKv*>(const_cast<void*>(Entry));
    if (IsRecEntry(Entry)) return reinterpret_cast<TMemoryRecordKv*>(const_cast<char*>(static_cast<const char*>(Entry)) - 1);
    return static_cast<const TMemRecViewKv*>(Entry)->FRec;
  }
  // The entry's node, null for a record's entry.
  static TMemRecViewKv* EntryNode(void* Entry) {
    return Entry && !IsRecEntry(Entry) ? static_cast<TMemRecViewKv*>(Entry) : nullptr;
  }
  void MapPut(void* Entry);
  // The nodes put and not yet placed go to their slots.
  void MapFlush();
  void MapPlace(void* Entry);
  void MapRemove(TMemoryRecordKv* ARec);
  TMemRecViewKv* MapGet(const TMemoryRecordKv* ARec) const;
  // The entry of the record, or null.
  void* MapEntry(const TMemoryRecordKv* ARec) const;
  // The map is made again on first use (from the nodes, or from the storage's records).
  void MapInvalidate() const {
    FMapStale = true;
    FMapPending.clear();
  }
  void MapGrow(size_t NewCapacity);
  template <class TMatch>
  size_t MapFind(UInt64 Key, TMatch Match, bool& Found) const;
  // The map is made again from the sorted list on first use after a full refresh, or by the
  // next sort, which meets every node anyway.
  void MapEnsure() const;
  // An empty map with room for every node, no longer waiting to be made.
  void MapRestart();

  void FreeNodes();
  // ---- Without nodes (FDirect): the rows are the records of the storage's list, or of FOrder.
  // Inline: a dataset's append or post asks them a dozen times.
  TRecordsListKv* DirectList() const {
    TMemTableDataKv* Data = GetMemTableData();
    return Data ? Data->GetRecordsList() : nullptr;
  }
  Integer DirectCount() const {
    if (FOrder) return FOrder->Count();
    TRecordsListKv* L = DirectList();
    Integer N = L ? L->GetCount() : 0;
    return FDirectFrozen >= 0 ? std::min(N, FDirectFrozen) : N;
  }
  TMemoryRecordKv* DirectRec(Integer Index) const { return FOrder ? FOrder->Get(Index) : DirectList()->GetRec(Index); }
  // The records from row Index to the end of its run (how many; 0 past the rows).
  Integer DirectRun(Integer Index, TMemoryRecordKv* const*& Recs) const;
  template <class F>
  Integer DirectFindRow(Integer From, F Test) const;
  // Each row's record in turn.
  template <class F>
  void ForEachRowRec(F Action) const;
  // The rows may be read from the storage without nodes: every record is a row (its status passes,
  // no filter or lookup values are wanted: Filter, Lookup) and the view has no order of its own,
  // tree or source.
  bool DirectWanted(bool Filter, bool Lookup);
  // The rows may be every record in the view's own order without nodes (FOrder): as DirectWanted,
  // but for the order.
  bool OrderWanted(bool Filter, bool Lookup);
  // Every record of the storage has a status the view shows.
  bool AllStatusesShown();
  // The rows made the records of the storage in the view's order (FOrder), from rows without nodes.
  void SortRecords();
  // The filter handler or the lookup values' handler is wanted now.
  bool FilterWanted() const;
  bool CalcLookupWanted() const;
  // Whether rows without nodes would miss the handler's call (CalcLookupWanted, unless it only lets
  // go of what nodes keep).
  bool CalcLookupNeedsNodes() const { return !FCalcLookupKeptOnly && CalcLookupWanted(); }
  // A node for every record (but Skip, just added), both lists holding all of them in the
  // storage's order, as a refresh makes them: the view keeps nodes from then on. The nodes of a
  // view's rows, when only they had nodes, stay.
  void MakeNodes(TMemoryRecordKv* Skip = nullptr) const;
  // The rows may be some records in the storage's order with nodes of their own only (FSparse): as
  // DirectWanted, but for the filter, the status filter and a prefiltered source.
  bool SparseWanted(bool Lookup) const;
  // The refresh of such a view: every record tested (or those of Candidates, in the storage's
  // order; or of Order, in its order), a node made for each that passes.
  void RefreshSparse(const std::vector<TMemoryRecordKv*>* Candidates = nullptr, const TMTRecordOrderKv* Order = nullptr);
  // The rows may be some records in the view's own order with nodes of their own only (FSparse with
  // FOrder, which holds every record in the order): as SparseWanted, but for the order.
  bool OrderSparseWanted(bool Lookup) const;
  // The refresh of such a view: the rows chosen from Order's records in its order (null: every
  // record sorted first), which stays the view's sorted list.
  void RefreshOrderSparse(std::unique_ptr<TMTRecordOrderKv> Order);
  // The rows' nodes put in the sorted list's order (FOrder's, else the storage's), after it changed.
  void ReorderSparseRows();
  // The rows now shown are what the filter chose of every record (RefineRows starts from them).
  void NotePassOverEveryRecord();
  // Lets the nodes go: the rows are read from the storage.
  void DropNodes();
  // The refresh that follows a change of the storage's whole list (FListChanged meanwhile).
  void RefreshAfterListChange();
  // The record's status is one the view shows.
  bool StatusShown(const TMemoryRecordKv* ARec) const {
    Integer Status = Integer(ARec->GetUpdateStatus());
    return Status <= 7 && FStatusFilter.Contains(TUpdateStatus(Status));
  }
  // The list the rows are marks of (see TMTNodeListKv::RowsOf) while they are some of its nodes in
  // its order: a view without an order of its own, out of tree mode, without a prefiltered source;
  // else null.
  TMTNodeListKv* RowsBase() {
    return !FViewAsTreeList && FSortOrder.empty() && !FOnGetPrefilteredList ? &FSortedList : nullptr;
  }
  // A refresh that shows every record, where the rows are the sorted list node for node and as
  // many as the records: each node takes the record of its position, and both lists stay as they
  // are. False (nothing changed) otherwise.
  bool RebindNodes(TRecordsListKv* List);
  // The row a record takes among the rows by the view's order (Hint: a row to try first).
  Integer FindInsertPos(TMemoryRecordKv* R, Integer Hint);
  // The place a record takes in FOrder by the view's order (Hint: a place to try first).
  Integer FindOrderPos(TMemoryRecordKv* R, Integer Hint);
  // The place among N records (the I-th read by Get) that R takes by the view's order.
  template <class FGet>
  Integer FindPos(Integer N, FGet Get, TMemoryRecordKv* R, Integer Hint);
  Integer FindInsertPos(TMemRecViewKv* Node, Integer Hint) { return FindInsertPos(Node->FRec, Hint); }
  void InsertIntoView(Integer Pos, TMemRecViewKv* Node);
  void RemoveFromView(Integer Pos);
  void CalcLookupBuffer(TMemRecViewKv* Node);
  void RecalcAggregates();
  struct TSortScratch;
  // Sorts a list by one key per record made once; false (the list untouched) when a record has none.
  bool SortByKeys(TMTNodeListKv& List);
  // The sort by keys of Total entries, each given with its record by ForEach(Add), into Out.
  template <class TEntry, class FEach>
  bool SortEntriesByKeys(size_t Total, FEach ForEach, std::vector<TEntry*>& Out);
  // MakeSortKey into the scratch's key, with the keys of texts met before kept there.
  bool MakeSortKey(TMemoryRecordKv* ARec, TSortScratch& S);
  void SortByComparison(TMTNodeListKv& List);
  // What a sort by keys works in, kept between sorts: memory met for the first time costs more
  // under Wine than the sort itself.
  std::unique_ptr<TSortScratch> FSortScratch;
  struct TPost {
    TMemoryRecordKv* Rec = nullptr;
    Integer Index = -1;
    TRecordsListNotification Action = rlnRecAddingKv;
    bool Set = false;
  };
  static void Remember(TPost& Post, TMemoryRecordKv* ARec, Integer Index, TRecordsListNotification Action);
  // A storage notification handled without nodes, its row event left in Post; false when it is to
  // be handled as with nodes (the view made its nodes, or it is not about one record).
  bool DirectDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action, TPost& Post);
  // A storage notification handled in a view whose rows are in FOrder, as DirectDataEvent.
  bool OrderDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action, TPost& Post);
  // The same for a view with nodes for its rows only.
  bool SparseDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action, TPost& Post);
  // The row a node of a record at storage place Index takes among rows in the storage's order.
  Integer SparseRowFor(TMemRecViewKv* Node, Integer Index);

  TDataSet* FDataSet;
  std::unique_ptr<TMTAggregatesKv> FAggregates;
  bool FCachedUpdates = true;
  Integer FCachedUpdatesLockCount = 0;
  bool FCatchChanged = false;
  bool FFilterAborted = false;
  UInt64 FFilterRound = 1;
  TMTNodeListKv FViewList{this, 0};
  std::vector<TRecordsListNotificatorKv*> FNotificators;
  std::unique_ptr<TRecordsViewOrderByList> FOrderByList;
  TMTNodeListKv FSortedList{this, 1};
  // The two lists' versions when they last held the same nodes in the same order.
  UInt64 FSameSortedVersion = 0, FSameViewVersion = 0;
  // The storage's change count and the rows' version when a pass over every record chose the
  // rows (RefineRows); no list: not since the last pass.
  const TRecordsListKv* FPassList = nullptr;
  UInt64 FPassChanges = 0, FPassRowsVersion = 0;
  String FSortOrder;
  bool FSortOrderCaseInsensitive = false;
  TUpdateStatusSetKv FStatusFilter{usUnmodified, usModified, usInserted};
  Integer FDisableFilterCount = 0;
  mutable std::vector<UInt64, TMemTableAllocatorKv<UInt64>> FMap;
  mutable size_t FMapUsed = 0;  // filled and removed slots
  mutable bool FMapStale = false;
  mutable std::vector<void*> FMapPending;  // put, not placed yet (MapEnsure places them)
  // The node of the row Rec answered last, or of the record added last: the change or deletion of
  // that record that follows (a dataset's post or delete), or the row the dataset asks of the
  // record it has just added, finds its node without the map, which a refresh leaves to be made
  // again and a run of appends places a batch at a time. Forgotten when nodes go.
  mutable TMemRecViewKv* FRecentNode = nullptr;
  void Forget(const TMemRecViewKv* Node) {
    if (FRecentNode == Node) FRecentNode = nullptr;
  }
  mutable Integer FReadRowNext = -1;  // the row a read in turn asks for next
  // The nodes some rows ahead of a read in turn through rows that are marks (see ReadRow), for
  // the row FAheadFrom asks for, while both lists stay as they were (their versions).
  mutable TMemRecViewKv* FAheadFar = nullptr;
  mutable TMemRecViewKv* FAheadHalf = nullptr;
  mutable Integer FAheadFrom = -1;
  mutable UInt64 FAheadVersions[2] = {0, 0};
  TCompareRecords FOnCompareRecords;
  TGetSortKeyEventKv FOnGetSortKey;
  TRecordsViewFilterEventKv FOnFilterRecord;
  TRecordsViewFilterRecordsEventKv FOnFilterRecords;
  TRecordsListCalcLookupBufferEventKv FOnCalcLookupBuffer;
  TRecordsViewNeededEventKv FOnFilterNeeded;
  TRecordsViewNeededEventKv FOnCalcLookupNeeded;
  bool FCalcLookupKeptOnly = false;
  bool FFilterUnneeded = false;  // during a refresh whose filter handler would accept every record
  bool FStatusesPass = false;    // during a refresh of records all unmodified, which the status filter shows
  TGetPrefilteredListEventKv FOnGetPrefilteredList;
  TParseOrderByStrEventKv FOnParseOrderByStr;
  TCompareRecViewNodesKv FOnCompareTreeNode;
  TRecordsListNotificatorDataEventKv FOnViewDataEvent;
  TRecordsListRecordMovedEventKv FOnViewRecordMovedEvent;
  std::unique_ptr<TMemoryTreeListKv> FMemoryTreeList;
  bool FViewAsTreeList = false;
  // No node: the rows are the storage's records (see above). The identity map then holds records.
  mutable bool FDirect = true;
  // Nodes for the rows only, which are some of the storage's records in its order (never with FDirect):
  // the sorted list is the storage's records and stays empty; the rows keep chunks of their own.
  // With FOrder, the rows are in the view's own order, and the sorted list is FOrder; the identity
  // map then holds the rows' nodes only (FOrder finds every record).
  mutable bool FSparse = false;
  // With FDirect, the rows in the view's own order (see above); with FSparse, every record in it;
  // null when they are in the storage's.
  mutable std::unique_ptr<TMTRecordOrderKv> FOrder;
  // While notifications are not followed, the rows a view without nodes had then (else -1).
  Integer FDirectFrozen = -1;
  bool FListChanged = false;
  String FTreeViewKeyFieldName;
  TIntArray FTreeViewKeyFields;
  String FTreeViewRefParentFieldName;
  TIntArray FTreeViewRefParentFields;
};

template <class F>
Integer TRecordsViewKv::DirectFindRow(Integer From, F Test) const {
  // A search reads a few bytes of each record, the records lying apart in memory: each record is
  // asked for some records ahead of its turn, so that the waits for memory overlap instead of
  // coming one after another.
  constexpr Integer Ahead = 16;
  TMemoryRecordKv* const* Recs;
  for (Integer I = std::max(From, 0), K; (K = DirectRun(I, Recs)) > 0; I += K)
    for (Integer J = 0; J < K; ++J) {
      if (J + Ahead < K) PrefetchRecordHead(Recs[J + Ahead]);
      if (Recs[J] && Test(Recs[J])) return I + J;
    }
  return -1;
}

template <class F>
void TRecordsViewKv::ForEachRowRec(F Action) const {
  if (!FDirect) {
    FViewList.ForEach([&](TMemRecViewKv* N) { Action(N->FRec); });
    return;
  }
  TMemoryRecordKv* const* Recs;
  for (Integer I = 0, K; (K = DirectRun(I, Recs)) > 0; I += K)
    for (Integer J = 0; J < K; ++J)
      if (Recs[J]) Action(Recs[J]);
}
