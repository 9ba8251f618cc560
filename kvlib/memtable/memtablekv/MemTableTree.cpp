// Tree mode through the table: the node properties of the current record, expanding and
// collapsing with their events, the tree-line queries; the tree list settings object and the
// extra filters.

#include "kvlib/memtable/memtablekv/MemTableTree.h"

#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/memtablekv/MemTable.h"

// Gives the memory table its tree mode and its list of extra filters. Node properties are read
// through the active record buffer to the record view it points at, while expanding and collapsing
// go to the memory tree list. Where the table is in a state that allows it, a Resync then brings
// the dataset's buffers in line with the changed rows. The settings object mostly forwards to the
// records view and its tree list, and holds a value of its own for Active during loading. A filter
// item reports a change to its collection, which must rebuild the expressions and the list of
// active items before the table refilters.
PUBLISHED_DEF(TMemTableTreeListKv) {
  PROP_RW(Active, GetActive, SetActive).Default(false);
  PROP_RW(KeyFieldName, GetKeyFieldName, SetKeyFieldName);
  PROP_RW(RefParentFieldName, GetRefParentFieldName, SetRefParentFieldName);
  PROP_RW(DefaultNodeExpanded, GetDefaultNodeExpanded, SetDefaultNodeExpanded).Default(false);
  PROP_RW(DefaultNodeHasChildren, GetDefaultNodeHasChildren, SetDefaultNodeHasChildren).Default(false);
  PROP_RW(FullBuildCheck, GetFullBuildCheck, SetFullBuildCheck).Default(true);
  PROP_RW(FilterNodeIfParentVisible, GetFilterNodeIfParentVisible, SetFilterNodeIfParentVisible).Default(true);
}

namespace MemTableTreeKv {
// Runs EnableControls whatever happens inside.
class TControlsOff {
 public:
  explicit TControlsOff(TDataSet* DataSet) : FDataSet(DataSet) { DataSet->DisableControls(); }
  ~TControlsOff() { FDataSet->EnableControls(); }
  // A copy would call EnableControls a second time for a single DisableControls.
  TControlsOff(const TControlsOff&) = delete;
  TControlsOff& operator=(const TControlsOff&) = delete;

 private:
  // Not owned; the dataset must outlive the guard.
  TDataSet* FDataSet;
};
}  // namespace MemTableTreeKv

// ---- Node properties of the current record ---------------------------------------------------------------

TMemRecViewKv* TCustomMemTableKv::CurrentTreeNode() {
  TRecordBuffer B = 0;
  if (!GetActiveRecBuf(B)) return nullptr;
  TMemRecViewKv* N = RecBuf(B)->RecView;
  // A buffer without a record view and a table outside tree mode both give null, so callers need
  // no separate test of the mode.
  return N && FRecordsView->GetViewAsTreeList() ? N : nullptr;
}

TMemRecViewKv* TCustomMemTableKv::GetTreeNode() {
  CheckActive();
  return CurrentTreeNode();
}

Integer TCustomMemTableKv::GetTreeNodeLevel() {
  CheckActive();
  TMemRecViewKv* N = CurrentTreeNode();
  return N ? N->GetNodeLevel() : -1;
}

// Returns -1 when there is no node, which keeps that case apart from a node whose count is 0.
Integer TCustomMemTableKv::GetTreeNodeChildCount() {
  CheckActive();
  TMemRecViewKv* N = CurrentTreeNode();
  return N ? N->GetVisibleNodesCount() : -1;
}

// A record not yet in the view has no node, so the answer comes from the flag that
// SetTreeNodeExpanded left in its buffer. The negative record number marks that case; a numbered
// row without a node answers false whatever the flag holds.
bool TCustomMemTableKv::GetTreeNodeExpanded() {
  CheckActive();
  TMemRecViewKv* N = CurrentTreeNode();
  if (N) return N->GetNodeExpanded();
  TRecordBuffer B = 0;
  return GetActiveRecBuf(B) && RecBuf(B)->RecordNumber < 0 && RecBuf(B)->NewTreeNodeExpanded;
}

// Has no fallback to the buffer flag: a new record without a node answers false here.
bool TCustomMemTableKv::GetTreeNodeHasChildren() {
  CheckActive();
  TMemRecViewKv* N = CurrentTreeNode();
  return N && N->GetNodeHasChildren();
}

bool TCustomMemTableKv::GetTreeNodeHasVisibleChildren() {
  CheckActive();
  TMemRecViewKv* N = CurrentTreeNode();
  if (N) return N->GetNodeHasVisibleChildren();
  TRecordBuffer B = 0;
  return GetActiveRecBuf(B) && RecBuf(B)->RecordNumber < 0 && RecBuf(B)->NewTreeNodeHasChildren;
}

void TCustomMemTableKv::SetTreeNodeExpanded(bool Value) {
  CheckActive();
  TRecordBuffer B = 0;
  if (!GetActiveRecBuf(B)) return;
  TMemRecViewKv* N = CurrentTreeNode();
  if (!N) {
    // Without a node the wish is only kept in the buffer; no tree change and no Resync follow.
    RecBuf(B)->NewTreeNodeExpanded = Value;
    return;
  }
  FRecordsView->GetMemoryTreeList()->SetExpanded(N, Value);
  // Resync refetches the record buffers, so it is limited to browse state and an edit in progress
  // is left alone.
  if (GetState() == dsBrowse) Resync({});
}

void TCustomMemTableKv::SetTreeNodeHasVisibleChildren(bool Value) {
  CheckActive();
  TRecordBuffer B = 0;
  if (!GetActiveRecBuf(B)) return;
  TMemRecViewKv* N = CurrentTreeNode();
  if (!N) {
    RecBuf(B)->NewTreeNodeHasChildren = Value;
    return;
  }
  // Writes the node's has-children flag, whereas the getter of this property asks
  // GetNodeHasVisibleChildren.
  N->SetNodeHasChildren(Value);
  if (GetState() == dsBrowse) Resync({});
}

bool TCustomMemTableKv::GetViewAsTreeList() { return FRecordsView->GetViewAsTreeList(); }

// ---- Expanding and collapsing ---------------------------------------------------------------------------

void TCustomMemTableKv::TreeExpandedChanging(TMemRecViewKv* Node, bool& Allow) {
  if (Node->GetNodeExpanded()) return;  // collapsing is never asked
  // Raised even while the table is closed. Its answer stays in Allow and is handed on to the
  // second event, which still runs after a refusal and can change it.
  if (FOnRecordsViewTreeNodeExpanding) FOnRecordsViewTreeNodeExpanding(this, Node, Allow);
  if (!FActive || !FOnTreeNodeExpanding) return;
  TRecordBuffer B = 0;
  // The active buffer serves only when no instant read is under way and it already holds the
  // expanding node; otherwise the node's record is brought in for the length of the call.
  if (!FInstantBuffers.empty() || !GetActiveRecBuf(B) || RecBuf(B)->RecView != Node) {
    // The handler reads the expanding node's record through the fields.
    Integer Row = FRecordsView->IndexOfRec(Node->GetRec());
    InstantReadEnter(Node, Row);
    try {
      FOnTreeNodeExpanding(this, Row + 1, Allow);
    } catch (...) {
      // Every InstantReadEnter needs its InstantReadLeave, on the throwing path too, or the fields
      // would go on reading the expanding node's record.
      InstantReadLeave();
      throw;
    }
    InstantReadLeave();
    return;
  }
  // The handler gets row numbers counted from one: record number 4 is passed as 5.
  FOnTreeNodeExpanding(this, RecBuf(B)->RecordNumber + 1, Allow);
}

void TCustomMemTableKv::TreeExpandedChanged(TMemRecViewKv* Node) {
  if (!FActive) return;
  TMemoryTreeListKv* Tree = FRecordsView->GetMemoryTreeList();
  if (ControlsDisabled()) {
    // With controls disabled the visible list is only marked as out of date, which spares a Resync
    // for each node when many change together.
    Tree->SetVisibleItemsObsolete(true);
  } else if (GetState() == dsBrowse && FInstantBuffers.empty()) {
    Resync({});
    DoAfterScroll();
  }
  // Receivers are told before the user's events, and also when no Resync was made.
  NotifyEventReceivers(-1, mtViewDataChangedKv, -1);
  // The node has already changed by now, so its new state picks the event.
  if (Node->GetNodeExpanded()) {
    if (FOnRecordsViewTreeNodeExpanded) FOnRecordsViewTreeNodeExpanded(this, Node);
  } else if (FOnRecordsViewTreeNodeCollapsed) {
    FOnRecordsViewTreeNodeCollapsed(this, Node);
  }
}

// Takes a row counted from zero and returns a row counted from one, or -1 when the current record
// needs no move. Example: A is row 0 and its child B, at level 2, is current. Collapsing row 0
// gives B the index -1, the climb reaches A at index 0, and the result is 1.
Integer TCustomMemTableKv::SetTreeNodeExpanded(Integer RowNum, bool Value) {
  CheckActive();
  // Taken before the change, because a Resync may leave another record in the active buffer.
  TMemRecViewKv* Current = CurrentTreeNode();
  if (RowNum < 0 || RowNum >= FRecordsView->ViewItemsCount() || !FRecordsView->GetViewAsTreeList()) return -1;
  TMemRecViewKv* N = FRecordsView->RecordView(RowNum);
  if (!N) return -1;
  FRecordsView->GetMemoryTreeList()->SetExpanded(N, Value);
  Integer Result = -1;
  if (Current) {
    TMemRecViewKv* C = Current;
    bool Stepped = false;
    // The climb stops at level 1, so it does not go on to the root.
    while (FRecordsView->IndexOfRec(C->GetRec()) < 0 && C->GetNodeLevel() > 1) {
      C = C->GetNodeParent();
      Stepped = true;
    }
    Integer Row = FRecordsView->IndexOfRec(C->GetRec());
    // The current record went out of sight: the grid moves to its shown ancestor.
    if (Stepped && Row >= 0) Result = Row + 1;
  }
  if (GetState() == dsBrowse) Resync({});
  DoAfterScroll();
  return Result;
}

// ---- Tree-line queries ---------------------------------------------------------------------------------

// The neighbours of the row being read: an instant-read row's, not the current record's.
Integer TCustomMemTableKv::GetPrevVisibleTreeNodeLevel() {
  CheckActive();
  TRecordBuffer B = 0;
  if (!FRecordsView->GetViewAsTreeList() || !GetActiveRecBuf(B)) return -1;
  Integer Row = RecBuf(B)->RecordNumber;
  // Row 0 has nothing above it, and a new record's negative number also ends here. The upper test
  // keeps the index inside the view.
  if (Row < 1 || Row - 1 >= FRecordsView->ViewItemsCount()) return -1;
  return FRecordsView->RecordView(Row - 1)->GetNodeLevel();
}

Integer TCustomMemTableKv::GetNextVisibleTreeNodeLevel() {
  CheckActive();
  TRecordBuffer B = 0;
  if (!FRecordsView->GetViewAsTreeList() || !GetActiveRecBuf(B)) return -1;
  Integer Row = RecBuf(B)->RecordNumber;
  // With 5 rows, row 4 is the last: 4 + 1 >= 5 gives -1.
  if (Row < 0 || Row + 1 >= FRecordsView->ViewItemsCount()) return -1;
  return FRecordsView->RecordView(Row + 1)->GetNodeLevel();
}

// Climbs from the current node: from level 4 with ParentLevel 2 it goes up twice. A ParentLevel at
// or below the node's own depth returns the node itself, so the sibling queries can ask about the
// current row as well.
TMemRecViewKv* TCustomMemTableKv::ParentAtLevel(Integer ParentLevel) {
  if (ParentLevel <= 0) return nullptr;
  TMemRecViewKv* A = CurrentTreeNode();
  while (A && A->GetNodeLevel() > ParentLevel) A = A->GetNodeParent();
  return A;
}

bool TCustomMemTableKv::ParentHasNextSibling(Integer ParentLevel) {
  CheckActive();
  TMemRecViewKv* A = ParentAtLevel(ParentLevel);
  return A && FRecordsView->GetMemoryTreeList()->GetNextVisibleSibling(A);
}

bool TCustomMemTableKv::ParentHasPriorSibling(Integer ParentLevel) {
  CheckActive();
  TMemRecViewKv* A = ParentAtLevel(ParentLevel);
  return A && FRecordsView->GetMemoryTreeList()->GetPriorVisibleSibling(A);
}

// ---- TMemTableTreeListKv -----------------------------------------------------------------------------

TMemTableTreeListKv::TMemTableTreeListKv(TCustomMemTableKv* AMemTable) : FMemTable(AMemTable) {}

bool TMemTableTreeListKv::GetActive() const {
  // During loading the view has not been switched, so the remembered value is the one to report.
  if (FMemTable->GetComponentState().Contains(csLoading)) return FLoadingActive;
  return FMemTable->GetRecordsView()->GetViewAsTreeList();
}

void TMemTableTreeListKv::SetActive(bool Value) {
  if (FMemTable->GetComponentState().Contains(csLoading)) {
    FLoadingActive = Value;
    return;
  }
  {
    // The guard ends with this block, so the refresh below runs with controls enabled again.
    MemTableTreeKv::TControlsOff Off(FMemTable);
    FMemTable->GetRecordsView()->SetViewAsTreeList(Value);
  }
  if (FMemTable->GetActive()) {
    // The cursor is first put on the current record; Resync then refetches the buffers around it.
    FMemTable->UpdateCursorPos();
    FMemTable->Resync({});
  }
}

// No copy is kept here or in the accessors below, so a change made directly on the view or its
// tree list shows at once.
const String& TMemTableTreeListKv::GetKeyFieldName() const {
  return FMemTable->GetRecordsView()->GetTreeViewKeyFieldName();
}

void TMemTableTreeListKv::SetKeyFieldName(const String& Value) {
  FMemTable->GetRecordsView()->SetTreeViewKeyFieldName(Value);
}

const String& TMemTableTreeListKv::GetRefParentFieldName() const {
  return FMemTable->GetRecordsView()->GetTreeViewRefParentFieldName();
}

void TMemTableTreeListKv::SetRefParentFieldName(const String& Value) {
  FMemTable->GetRecordsView()->SetTreeViewRefParentFieldName(Value);
}

bool TMemTableTreeListKv::GetDefaultNodeExpanded() const {
  return FMemTable->GetRecordsView()->GetMemoryTreeList()->GetDefaultNodeExpanded();
}

void TMemTableTreeListKv::SetDefaultNodeExpanded(bool Value) {
  FMemTable->GetRecordsView()->GetMemoryTreeList()->SetDefaultNodeExpanded(Value);
}

bool TMemTableTreeListKv::GetDefaultNodeHasChildren() const {
  return FMemTable->GetRecordsView()->GetMemoryTreeList()->GetDefaultNodeHasChildren();
}

void TMemTableTreeListKv::SetDefaultNodeHasChildren(bool Value) {
  FMemTable->GetRecordsView()->GetMemoryTreeList()->SetDefaultNodeHasChildren(Value);
}

bool TMemTableTreeListKv::GetFullBuildCheck() const {
  return FMemTable->GetRecordsView()->GetMemoryTreeList()->GetFullBuildCheck();
}

void TMemTableTreeListKv::SetFullBuildCheck(bool Value) {
  FMemTable->GetRecordsView()->GetMemoryTreeList()->SetFullBuildCheck(Value);
}

bool TMemTableTreeListKv::GetFilterNodeIfParentVisible() const {
  return FMemTable->GetRecordsView()->GetMemoryTreeList()->GetFilterNodeIfParentVisible();
}

void TMemTableTreeListKv::SetFilterNodeIfParentVisible(bool Value) {
  FMemTable->GetRecordsView()->GetMemoryTreeList()->SetFilterNodeIfParentVisible(Value);
}

void TMemTableTreeListKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TMemTableTreeListKv*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  SetKeyFieldName(S->GetKeyFieldName());
  SetRefParentFieldName(S->GetRefParentFieldName());
  SetDefaultNodeExpanded(S->GetDefaultNodeExpanded());
  SetDefaultNodeHasChildren(S->GetDefaultNodeHasChildren());
  SetFullBuildCheck(S->GetFullBuildCheck());
  SetFilterNodeIfParentVisible(S->GetFilterNodeIfParentVisible());
  // Active goes last, so the view enters tree mode with the field names and node options already
  // in place.
  SetActive(S->GetActive());
}

bool TMemTableTreeListKv::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  // A pending edit is settled before the search may move to another record.
  FMemTable->CheckBrowseMode();
  // Bof and Eof together mean an empty dataset.
  if (FMemTable->GetBof() && FMemTable->GetEof()) return false;
  TRecordsViewKv* View = FMemTable->GetRecordsView();
  TMemoryTreeListKv* Tree = View->GetMemoryTreeList();
  // Options count only for a single key field: "A;B" is compared exactly even when loPartialKey is
  // given.
  bool Exact = Options.Empty() || KeyFields.find(L';') != String::npos;
  String KeyText = Exact ? String() : VarToStr(KeyValues);
  for (Integer I = 0; I < Tree->AccountableCount(); ++I) {
    TMemRecViewKv* Node = Tree->GetAccountableItem(I);
    Variant V = Node->GetRec()->GetDataValues(KeyFields, dvvValueKv);
    bool Match;
    if (Exact) {
      // Two integers are compared as numbers and two strings with case; in other pairings a null
      // or empty field value never matches.
      if (V.Type() == varInteger && KeyValues.Type() == varInteger) Match = V.AsInteger() == KeyValues.AsInteger();
      else if (VarIsStr(V) && VarIsStr(KeyValues)) Match = TextCompareWithCaseKv(VarToStr(V), VarToStr(KeyValues)) == 0;
      else Match = !V.IsNull() && !V.IsEmpty() && V == KeyValues;
    } else {
      String Text = VarToStr(V);
      // Only the start of the field is compared: with key "Sm" the text "Smith" is cut to "Sm" and
      // matches.
      if (Options.Contains(loPartialKey)) Text = Copy(Text, 1, Length(KeyText));
      Match = (Options.Contains(loCaseInsensitive) ? TextCompareNoCaseKv(Text, KeyText)
                                                   : TextCompareWithCaseKv(Text, KeyText)) == 0;
    }
    if (!Match) continue;
    // The walk covers nodes in collapsed branches too, so the parents up to the root are expanded
    // before going to the record.
    for (TMemRecViewKv* P = Node->GetNodeParent(); P && P != Tree->GetRoot(); P = P->GetNodeParent())
      Tree->SetExpanded(P, true);
    return FMemTable->GotoRec(Node->GetRec());
  }
  return false;
}

void TMemTableTreeListKv::FullCollapse() {
  TMemoryTreeListKv* Tree = FMemTable->GetRecordsView()->GetMemoryTreeList();
  {
    // While controls are off, TreeExpandedChanged marks the visible list instead of resyncing for
    // each node.
    MemTableTreeKv::TControlsOff Off(FMemTable);
    Tree->Collapse(nullptr, true);
    if (FMemTable->GetActive() && FMemTable->GetState() == dsBrowse) FMemTable->Resync({});
  }
  // Runs after the guard is gone, so this refresh happens with controls enabled.
  if (FMemTable->GetActive()) FMemTable->Resync({});
}

void TMemTableTreeListKv::FullExpand() {
  TMemoryTreeListKv* Tree = FMemTable->GetRecordsView()->GetMemoryTreeList();
  {
    MemTableTreeKv::TControlsOff Off(FMemTable);
    Tree->Expand(nullptr, true);
  }
  if (FMemTable->GetActive()) FMemTable->Resync({});
}

// ---- Extra filters ------------------------------------------------------------------------------------

TMemTableFilterItemKv::TMemTableFilterItemKv(TCollection* Collection) : TCollectionItem(Collection) {}

TMemTableFilterItemKv::~TMemTableFilterItemKv() = default;

// The cast relies on items living only in a TMemTableFiltersKv. An item that has not joined a
// collection gives null, which callers must test.
TMemTableFiltersKv* TMemTableFilterItemKv::MemTableFilters() const {
  return static_cast<TMemTableFiltersKv*>(GetCollection());
}

void TMemTableFilterItemKv::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  Changed(false);
}

void TMemTableFilterItemKv::SetFilter(const String& Value) {
  if (Value == FFilter) return;
  FFilter = Value;
  // Text set on an inactive item is only stored; switching the item on parses it.
  if (FActive) Changed(false);
}

void TMemTableFilterItemKv::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  if (Value == FOnFilterRecord) return;
  FOnFilterRecord = Value;
  if (FActive) Changed(false);
}

// Lets a caller ask for a new filtering when the handler's outcome has changed but the handler
// itself has not.
void TMemTableFilterItemKv::FilterProcChanged() {
  if (FActive) Changed(false);
}

void TMemTableFilterItemKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TMemTableFilterItemKv*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  // The fields are written directly, not through the setters, so the table refilters once and not
  // once per field.
  FFilter = S->FFilter;
  FOnFilterRecord = S->FOnFilterRecord;
  FActive = S->FActive;
  Changed(false);
}

// An active item with neither text nor handler does not count as a filter.
bool TMemTableFilterItemKv::Filtered() const { return FActive && (!FFilter.empty() || bool(FOnFilterRecord)); }

void TMemTableFilterItemKv::RecreateFilterExpr() {
  TMemTableFiltersKv* Filters = MemTableFilters();
  RecreateFilterExpr(Filters && Filters->GetMemTable() && Filters->GetMemTable()->GetActive());
}

void TMemTableFilterItemKv::RecreateFilterExpr(bool Open) {
  TMemTableFiltersKv* Filters = MemTableFilters();
  // Fields are known only while the table is open; a closed table parses again when it opens.
  // Made here: an item is made before it joins its collection, so it learns its table late.
  TDataSet* Table = Filters ? Filters->GetMemTable() : nullptr;
  if (!FFilterExpr || FFilterExpr->GetDataSet() != Table)
    FFilterExpr = std::make_unique<TDataSetExprParserKv>(Table, dsptFilterKv);
  // An inactive item, blank text or a closed table hands the parser an empty string, so an earlier
  // expression does not stay in force.
  if (FActive && !Trim(FFilter).empty() && Open) FFilterExpr->ParseExpression(FFilter);
  else FFilterExpr->ParseExpression(String());
}

// The text is judged first and its verdict is passed to the handler in Accept, so the handler has
// the last word and can overturn it.
bool TMemTableFilterItemKv::IsCurRecordInFilter(TMemoryRecordKv* Rec) {
  bool Accept = true;
  if (FFilterExpr && FFilterExpr->HasData()) {
    try {
      Accept = FFilterExpr->IsCurRecordInFilter(Rec);
    } catch (const EAbort&) {
      // EAbort is the silent exception, used to stop the whole filtering, so it must not be turned
      // into a refused record.
      throw;
    } catch (...) {
      // Said once a filtering, naming this item's text; the record is not accepted.
      TMemTableFiltersKv* Filters = MemTableFilters();
      // With no table to report through, the error goes on to the caller.
      if (!Filters || !Filters->GetMemTable()) throw;
      Filters->GetMemTable()->SayFilterError(FFilter);
      Accept = false;
    }
  }
  if (FActive && FOnFilterRecord) {
    TMemTableFiltersKv* Filters = MemTableFilters();
    FOnFilterRecord(Filters ? Filters->GetMemTable() : nullptr, Accept);
  }
  return Accept;
}

// Applies only the text; handlers are not called here, so this is the full verdict only for items
// without one.
void TMemTableFilterItemKv::FilterRecords(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass) {
  if (FFilterExpr && FFilterExpr->HasData()) FFilterExpr->FilterRecords(Recs, Count, Pass);
}

TMemTableFiltersKv::TMemTableFiltersKv(TCustomMemTableKv* AMemTable)
    : TCollection(TMemTableFilterItemKv::StaticClass()), FMemTable(AMemTable) {}

TMemTableFiltersKv::~TMemTableFiltersKv() {
  // Items leaving now must not refilter the table.
  FMemTable = nullptr;
  // Each notification this causes reaches Update, which returns at once on the null table.
  Clear();
}

Integer TMemTableFiltersKv::IndexOfFilter(TMemTableFilterItemKv* FilterItem) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetItem(I) == FilterItem) return I;
  return -1;
}

bool TMemTableFiltersKv::HasTextActiveFilter() const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetFilterItem(I)->GetActive() && !GetFilterItem(I)->GetFilter().empty()) return true;
  return false;
}

bool TMemTableFiltersKv::HasEventActiveFilter() const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetFilterItem(I)->GetActive() && GetFilterItem(I)->GetOnFilterRecord()) return true;
  return false;
}

// Items are joined by AND and the first refusal ends the loop, so later handlers do not see that
// record. With no active items every record passes.
bool TMemTableFiltersKv::IsCurRecordInFilter(TMemoryRecordKv* Rec) {
  for (TMemTableFilterItemKv* Item : FActiveFilterItems)
    if (!Item->IsCurRecordInFilter(Rec)) return false;
  return true;
}

void TMemTableFiltersKv::FilterRecords(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass) {
  // Item by item, as a record meets them: one refused is not read by the later ones.
  for (TMemTableFilterItemKv* Item : FActiveFilterItems) Item->FilterRecords(Recs, Count, Pass);
}

void TMemTableFiltersKv::RecreateFilterExpr() { RecreateFilterExpr(FMemTable && FMemTable->GetActive()); }

void TMemTableFiltersKv::RecreateFilterExpr(bool TableOpen) {
  FActiveFilterItems.clear();
  // Stays false if a parse below throws, so a half-built list is not taken for a text-only one.
  FTextsOnly = false;
  for (Integer I = 0; I < GetCount(); ++I) {
    TMemTableFilterItemKv* Item = GetFilterItem(I);
    Item->RecreateFilterExpr(TableOpen);
    // The list holds plain pointers to items the collection owns, so it must be rebuilt whenever
    // items come or go.
    if (Item->Filtered()) FActiveFilterItems.push_back(Item);
  }
  // True only when there is at least one active filter and none has a handler, the case in which
  // FilterRecords alone decides.
  FTextsOnly = !FActiveFilterItems.empty() && !HasEventActiveFilter();
}

void TMemTableFiltersKv::Update(TCollectionItem* Item) {
  TCollection::Update(Item);
  if (!FMemTable) return;
  // A null Item means the collection as a whole changed, for example by adding or removing an
  // item.
  if (!Item) {
    bool AnyFiltered = false;
    for (Integer I = 0; I < GetCount() && !AnyFiltered; ++I) AnyFiltered = GetFilterItem(I)->Filtered();
    // The old list is tested as well as the current items: after the only active item is removed
    // AnyFiltered is false, but the list still has one entry, so the rebuild goes on and the table
    // drops that filter.
    if (!AnyFiltered && FActiveFilterItems.empty()) return;
  }
  RecreateFilterExpr();
  if (FMemTable->GetActive() && !FMemTable->GetComponentState().Contains(csDestroying)) {
    // The view is refiltered before Resync, so the buffers are refetched from the new set of rows.
    FMemTable->RefilterView();
    FMemTable->Resync({});
  }
}
