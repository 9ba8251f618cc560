// The data grid's grouping classes, and the grid's side of grouping: the tree kept in step with
// the table's row events, group node heights and the current group node.

#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"

#include <algorithm>
#include <typeinfo>

#include "framework/DB.h"
#include "framework/Dialogs.h"
#include "framework/ImgList.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupRows.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// ---- TDBGridKvDataGroupLevelKv --------------------------------------------------------------------

TCustomDBGridKv* TDBGridKvDataGroupLevelKv::GetGrid() const {
  // The component is cast dynamically, so a level outside any groups object, or one whose groups
  // belong to another kind of component, gets null here. Callers have to allow for that.
  TGridDataGroupsKv* Groups = GetDataGroups();
  return Groups ? dynamic_cast<TCustomDBGridKv*>(Groups->GetGridComponent()) : nullptr;
}

// One null covers both an unbound level and a bound bar that is not a TColumnKv, so callers need a
// single test.
TColumnKv* TDBGridKvDataGroupLevelKv::GetColumnKv() const { return dynamic_cast<TColumnKv*>(GetColumn()); }

void TDBGridKvDataGroupLevelKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDBGridKvDataGroupLevelKv*>(Source);
  if (!S) {
    TGridDataGroupLevelKv::Assign(Source);
    return;
  }
  SetColor(S->FColor);
  // The column travels by name, not by pointer. SetColumnName looks the name up in this level's
  // own grid, so a level copied between two grids binds to the target's column of that name, or to
  // none when no name matches.
  SetColumnName(S->GetColumnName());
  SetFont(S->FFont.get());
  SetParentColor(S->FParentColor);
  SetParentFont(S->FParentFont);
  SetSortOrder(S->FSortOrder);
  SetRowHeight(S->FRowHeight);
  // The flag is copied after the value: whatever the value's setter does to it, the source's flag
  // is what stays. RowLines and its flag below follow the same order.
  SetRowHeightStored(S->FRowHeightStored);
  SetRowLines(S->FRowLines);
  SetRowLinesStored(S->FRowLinesStored);
  FOnGetKeyValue = S->FOnGetKeyValue;
  FOnGetKeyValueAsText = S->FOnGetKeyValueAsText;
  FOnGetGroupRowText = S->FOnGetGroupRowText;
}

void TDBGridKvDataGroupLevelKv::Changed() {
  TCustomDBGridKv* Grid = GetGrid();
  // A level without a column forms no groups, so a change of its look has nothing on screen to
  // renew.
  if (!GetColumn() || !Grid) return;
  Grid->Invalidate();
  Grid->UpdateAllDataRowHeights();
}

String TDBGridKvDataGroupLevelKv::GetColumnName() const {
  TColumnKv* Column = GetColumnKv();
  return Column ? Column->GetName() : String();
}

void TDBGridKvDataGroupLevelKv::SetColumnName(const String& Value) {
  TCustomDBGridKv* Grid = GetGrid();
  // While the form is being read the columns cannot be relied on to exist yet, so the name is only
  // kept. The present binding stays as it is until ResolveLoadingColumnNames calls this method
  // again with the kept name.
  if (Grid && Grid->GetLoading()) {
    FLoadingColumnName = Value;
    return;
  }
  // An empty name or one that no column bears leaves Found null, and the call below then unbinds
  // the level instead of keeping its old column. Among columns with equal names the first in
  // collection order wins.
  TColumnKv* Found = nullptr;
  if (Grid && !Value.empty()) {
    TDBGridColumnsKv* Columns = Grid->GetColumns();
    for (Integer I = 0; I < Columns->GetCount() && !Found; ++I)
      if (Columns->GetColumn(I)->GetName() == Value) Found = Columns->GetColumn(I);
  }
  SetColumn(Found);
}

Variant TDBGridKvDataGroupLevelKv::GetKeyValue() {
  Variant Result = TGridDataGroupLevelKv::GetKeyValue();
  TColumnKv* Column = GetColumnKv();
  TCustomDBGridKv* Grid = GetGrid();
  if (Column && Column->GetOnGroupGetKeyValue()) Column->GetOnGroupGetKeyValue()(Grid, Column, Result);
  // Result goes from handler to handler by reference, so the level's handler has the last word. A
  // base key of 17 that the column's handler turned into 10 arrives here as 10.
  if (Column && FOnGetKeyValue) FOnGetKeyValue(Grid, this, Result);
  return Result;
}

TField* TDBGridKvDataGroupLevelKv::KeyField() {
  // A field may stand for the key only where GetKeyValue would return the plain base key. The
  // exact typeid test shuts out descendants, which may override GetKeyValue and which a
  // dynamic_cast would let through; an assigned key event rules the field out as well.
  if (typeid(*this) != typeid(TDBGridKvDataGroupLevelKv) || FOnGetKeyValue) return nullptr;
  TColumnKv* Column = GetColumnKv();
  return Column && Column->GetOnGroupGetKeyValue() ? nullptr : OwnKeyField();
}

String TDBGridKvDataGroupLevelKv::GetKeyValueAsText(TGroupDataTreeNodeKv* Node) {
  TColumnKv* Column = GetColumnKv();
  if (!Column) return TGridDataGroupLevelKv::GetKeyValueAsText(Node);
  // DisplayText is not told the node: the text follows the record being read, while Key comes from
  // the node. The two agree only if the caller has the grid reading a record of that node's group.
  String Text = Column->DisplayText();
  TCustomDBGridKv* Grid = GetGrid();
  // Without a node the handlers get a Null key. Key is a local, so of what they change only Text
  // leaves this method.
  Variant Key = Node ? Node->GetKeyValue() : Variant(Null);
  if (Column->GetOnGroupGetKeyValueAsText()) Column->GetOnGroupGetKeyValueAsText()(Grid, Node, Text, Key);
  if (FOnGetKeyValueAsText) FOnGetKeyValueAsText(Grid, Node, Text, Key);
  return Text;
}

String TDBGridKvDataGroupLevelKv::GetGroupRowText(TGroupDataTreeNodeKv* Node) {
  if (!Node) return String();
  TColumnKv* Column = GetColumnKv();
  String Text;
  if (Column) Text = Column->GetTitle()->GetCaption() + L": ";
  // With the title "City", the display value "Oslo" and 12 as the node's count the text is "City:
  // Oslo (12)". A level without a column gives "Oslo (12)" and fires neither event.
  Text += Node->GetDisplayValue() + L" (" + IntToStr(Node->GetCount()) + L")";
  if (Column) {
    TCustomDBGridKv* Grid = GetGrid();
    if (Grid && Grid->GetOnDataGroupGetRowText()) Grid->GetOnDataGroupGetRowText()(Grid, Node, Text);
    // The level's handler runs after the grid's and receives the text as that one left it, so a
    // level can override what the grid sets for all its groups.
    if (FOnGetGroupRowText) FOnGetGroupRowText(Grid, Node, Text);
  }
  return Text;
}

PUBLISHED_DEF(TDBGridKvDataGroupLevelKv) {
  PROP(Color).NoDefault().Stored(&TGridDataGroupLevelKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(ColumnName);
  PROP(Font).Stored(&TGridDataGroupLevelKv::IsFontStored);
  PROP(FooterInGroupRow).NoDefault().Stored(&TGridDataGroupLevelKv::GetFooterInGroupRowStored);
  // The three Stored flags are kept out of the form themselves. Each shows there only through the
  // presence or absence of the value it governs.
  PROP(FooterInGroupRowStored).Stored(false);
  PROP(Footers).Stored(&TGridDataGroupLevelKv::IsFootersStored);
  PROP(ParentColor).Default(true);
  PROP(ParentFont).Default(true);
  PROP(ParentFooters).Default(true);
  PROP(RowHeight).NoDefault().Stored(&TGridDataGroupLevelKv::GetRowHeightStored);
  PROP(RowHeightStored).Stored(false);
  PROP(RowLines).NoDefault().Stored(&TGridDataGroupLevelKv::GetRowLinesStored);
  PROP(RowLinesStored).Stored(false);
  PROP(SortOrder).Default(soAscKv);
  EVENT(OnGetKeyValue);
  EVENT(OnGetKeyValueAsText);
  EVENT(OnGetGroupRowText);
}

// ---- TDBGridKvGroupingPanelKv ---------------------------------------------------------------------

TPersistent* TDBGridKvGroupingPanelKv::GetOwner() { return FDataGroups; }

void TDBGridKvGroupingPanelKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TDBGridKvGroupingPanelKv*>(Source)) {
    SetColor(S->FColor);
    return;
  }
  TPersistent::Assign(Source);
}

TColor TDBGridKvGroupingPanelKv::GetColor() {
  if (FColor != clDefault) return FColor;
  return clBtnFace;
}

void TDBGridKvGroupingPanelKv::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  if (TCustomDBGridKv* Grid = FDataGroups ? FDataGroups->GetGrid() : nullptr) Grid->Invalidate();
}

PUBLISHED_DEF(TDBGridKvGroupingPanelKv) {
  // The property reads GetOwnColor, not GetColor. The resolved clBtnFace would differ from the
  // default clDefault and be written to the form as though it had been set.
  PROP_RW(Color, GetOwnColor, SetColor).Default(clDefault).Idents(&IdentToColor, &ColorToIdent);
}

// ---- TDBGridKvDataGroupsKv ------------------------------------------------------------------------

TDBGridKvDataGroupsKv::TDBGridKvDataGroupsKv(TCustomDBGridKv* AGrid)
    : TGridDataGroupsKv(AGrid), FGroupPanel(std::make_unique<TDBGridKvGroupingPanelKv>(this)) {}

TDBGridKvDataGroupsKv::~TDBGridKvDataGroupsKv() = default;

// The static cast relies on the constructor, which accepts nothing but a TCustomDBGridKv. The
// pointer may still be null, hence the tests in the methods that use it.
TCustomDBGridKv* TDBGridKvDataGroupsKv::GetGrid() const { return static_cast<TCustomDBGridKv*>(FGrid); }

TGridDataGroupLevelsKv* TDBGridKvDataGroupsKv::CreateGroupLevels() {
  // The item class given here makes the collection's Add create data grid levels, with column
  // names and events. ResolveLoadingColumnNames and GroupedRecordChanged look for that class.
  return new TGridDataGroupLevelsKv(this, TCollectionItemClass(TDBGridKvDataGroupLevelKv::StaticClass()));
}

TColor TDBGridKvDataGroupsKv::DefaultFooterColor() {
  TCustomDBGridKv* Grid = GetGrid();
  return Grid && Grid->FooterParams() ? Grid->GetFooterColor() : DefaultColor();
}

TFont* TDBGridKvDataGroupsKv::DefaultFooterFont() {
  TCustomDBGridKv* Grid = GetGrid();
  return Grid && Grid->FooterParams() ? Grid->GetFooterFont() : DefaultFont();
}

bool TDBGridKvDataGroupsKv::IsGroupingWorks() {
  TCustomDBGridKv* Grid = GetGrid();
  // FActive alone is just the setting. The methods that walk the tree or use FIntMemTable ask this
  // one first, as grouping can be switched on over a closed dataset or one without the table
  // interface. The grid is tested before it is used.
  return FActive && Grid && Grid->HasIntMemTable() && Grid->GetDataLink()->GetActive();
}

// Runs for switching on and off alike. The order matters: record nodes go first when grouping
// ends, then the view event renews the data, then the link and the panel, and the user's handler
// comes last so that it meets the finished state.
void TDBGridKvDataGroupsKv::ActiveChanged() {
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid) return;
  TGridDataLinkKv* Link = Grid->GetDataLink();
  // 1: at run time grouping over such a dataset silently does not work.
  if (Grid->GetComponentState().Contains(csDesigning) && !Grid->GetLoading() && FActive && Link->GetActive() &&
      !Grid->HasIntMemTable())
    ShowMessage(L"DataSet doesn't support IMemTableKv interface. Grouping won't work.");
  // Ungrouped, the grid gives back its groups and their rows (a million records' worth): grouping
  // again builds them anew from the table.
  if (!FActive) Grid->DropGroupRecordNodes();
  // 2
  if (Grid->HasIntMemTable()) Grid->MTViewEvent(-1, mtViewDataChangedKv, -1);
  // 3
  Grid->LinkActive(Link->GetActive());
  // 4
  Grid->GroupPanelVisibleChanged();
  if (Grid->GetOnActiveGroupingStructChanged()) Grid->GetOnActiveGroupingStructChanged()(Grid);
}

void TDBGridKvDataGroupsKv::ActiveGroupingStructChanged() {
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid) return;
  // Both row numbers are -1 because the whole view is concerned; the mtViewDataChangedKv branch of
  // GroupTreeViewEvent reads neither.
  Grid->MTViewEvent(-1, mtViewDataChangedKv, -1);
  Grid->GroupPanelVisibleChanged();
  if (Grid->GetOnActiveGroupingStructChanged()) Grid->GetOnActiveGroupingStructChanged()(Grid);
}

void TDBGridKvDataGroupsKv::Changed() {
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid) return;
  Grid->Invalidate();
  Grid->UpdateAllDataRowHeights();
}

void TDBGridKvDataGroupsKv::RebuildActiveGroupLevels() {
  TGridDataGroupsKv::RebuildActiveGroupLevels();
  // The index was taken against the former active levels and could now name another level or lie
  // past the end.
  FHotTrackGroupLevelIdx = -1;
  TCustomDBGridKv* Grid = GetGrid();
  if (Grid && Grid->GetDataLink()->GetActive()) Grid->SortMarkingChanged();
}

void TDBGridKvDataGroupsKv::SortOrderChanged(Integer LevelIndex, TSortOrderKv SortOrder) {
  TGridDataGroupsKv::SortOrderChanged(LevelIndex, SortOrder);
  TCustomDBGridKv* Grid = GetGrid();
  if (Grid && Grid->GetDataLink()->GetActive()) Grid->SortMarkingChanged();
}

void TDBGridKvDataGroupsKv::ColumnDeleting(TColumnKv* Column) {
  // A column freed outright (not deleted through its collection) is a column no more while it
  // leaves: its levels let go of it quietly, since a rebuild now would read the columns; the next
  // change of the levels or of the view's data regroups.
  bool Freed = !dynamic_cast<TColumnKv*>(static_cast<TAxisBarKv*>(Column));
  TGridDataGroupLevelsKv* Levels = GetGroupLevels();
  bool Forgot = false;
  // The loop runs over the whole collection, not over the active levels: clearing a column takes
  // its level out of the active list and would shift the indexes under the loop. It does not stop
  // at the first match, so several levels on one column are all released.
  for (Integer I = 0; I < Levels->GetCount(); ++I) {
    TGridDataGroupLevelKv* Level = Levels->GetDataGroup(I);
    if (Level->GetColumn() != Column) continue;
    if (Freed) {
      Level->ForgetColumn();
      Forgot = true;
    } else {
      Level->SetColumn(nullptr);
    }
  }
  // The footers' items name their columns by address: an item of this one names none, and the
  // next matching of the items to the columns drops it.
  TGridDataGroupFootersKv* Footers = GetFooters();
  for (Integer F = 0; F < Footers->GetCount(); ++F) {
    TGridDataGroupFooterColumnItemsKv* Items = Footers->GetFooter(F)->GetColumnItems();
    for (Integer I = 0; I < Items->GetCount(); ++I)
      if (Items->GetItem(I)->GetColumn() == Column) Items->GetItem(I)->SetColumn(nullptr);
  }
  // The base version is called by name. It renews the active levels without the SortMarkingChanged
  // of the override, which must not run while the column is half gone.
  if (Forgot) TGridDataGroupsKv::RebuildActiveGroupLevels();
}

void TDBGridKvDataGroupsKv::ResolveLoadingColumnNames() {
  // Call this once the grid no longer reports loading. Earlier, SetColumnName would merely store
  // each name again and bind nothing. A level for which no name was read ends up without a column.
  TGridDataGroupLevelsKv* Levels = GetGroupLevels();
  for (Integer I = 0; I < Levels->GetCount(); ++I)
    if (auto* Level = dynamic_cast<TDBGridKvDataGroupLevelKv*>(Levels->GetDataGroup(I)))
      Level->SetColumnName(Level->GetLoadingColumnName());
  ColumnsLoaded();
}

TGroupDataTreeNodeKv* TDBGridKvDataGroupsKv::GetCurDataNode() const {
  TCustomDBGridKv* Grid = GetGrid();
  return Grid ? Grid->GetCurGroupDataNode() : nullptr;
}

PUBLISHED_DEF(TDBGridKvDataGroupsKv) { PROP(GroupPanel); }

// ---- The grid's side ---------------------------------------------------------------------------------

bool TCustomDBGridKv::GroupNodeIsRecord(TGroupDataTreeNodeKv* Node) {
  // Rows of an ungrouped grid have no node and are plain records, so null counts as a record;
  // GroupNodeType answers in the same way.
  return !Node || Node->GetNodeType() == dntDataSetRecordKv;
}

TGroupDataTreeNodeTypeKv TCustomDBGridKv::GroupNodeType(TGroupDataTreeNodeKv* Node) {
  return Node ? Node->GetNodeType() : dntDataSetRecordKv;
}

bool TCustomDBGridKv::GroupTreeUpdating() {
  return FDataGrouping && FDataGrouping->IsGroupingWorks() && FDataGrouping->GetGroupDataTree()->GetUpdateCount() > 0;
}

void TCustomDBGridKv::DropGroupRecordNodes() {
  if (!FDataGrouping) return;
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  // The current node and the instant read list hold pointers into the tree, so both are cleared
  // before the nodes are deleted.
  FCurGroupDataNode = nullptr;
  FInstantReadDataNodes->Clear();
  Tree->DeleteRecordNodes();
  // This has to follow the deletion of the records: before it the groups still have children and
  // would not count as empty.
  Tree->DeleteEmptyNodes();
  // The flat list named the nodes that went.
  Tree->RebuildFlatVisibleList();
}

void TCustomDBGridKv::GroupTreeViewEvent(Integer RowNum, TMTViewEventTypeKv Event, Integer OldRowNum) {
  if (!FIntMemTable || !FDataGrouping || !FDataGrouping->IsGroupingWorks()) return;
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  switch (Event) {
    // The events of single rows touch the tree alone. Row counts, heights and repainting are left
    // to the caller, unlike the view change below, which renews everything itself.
    case mtRowInsertedKv: Tree->RecordInserted(RowNum); break;
    case mtRowChangedKv: Tree->RecordChanged(RowNum); break;
    case mtRowDeletedKv: Tree->RecordDeleted(RowNum); break;
    case mtRowMovedKv: Tree->RecordMoved(RowNum, OldRowNum); break;
    case mtViewDataChangedKv:
      // The tree's own work (a level rebuilt, a record appended) brings it up to date itself.
      if (GroupTreeUpdating()) return;
      Tree->RebuildDataTreeEx(FIntMemTable);
      // The rebuild may have replaced the nodes, so the current node is found again from the
      // dataset's record before the layout and the heights are taken from the new tree.
      SyncGroupNodeWithDataSet();
      LayoutChanged();
      UpdateAllDataRowHeights();
      break;
    default: break;
  }
}

// A record that stays in its group, on its row and at its height repaints its row and what shows
// its groups' totals; a move to another group lays the rows out again.
void TCustomDBGridKv::GroupedRecordChanged(Integer RowNum) {
  // Call this only while grouping works, since the tree is used without a test. The record's node,
  // place and height and the length of the flat list are noted first, then the tree takes the
  // change, and the two states are compared to choose between repainting a few rows and a new
  // layout.
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  TGroupDataTreeNodeKv* Node = Tree->GetNodeByRecordViewNo(RowNum);
  // Only a record that keeps its group keeps its node.
  const bool SameGroup = Node && Node->GetNodeType() == dntDataSetRecordKv &&
                         GroupKeyCompareKv(FDataGrouping->GetKeyValueForViewRecNo(RowNum), Node->GetFullKey()) == 0;
  const Integer Top = GetTopDataOffset();
  const Integer Count = Tree->GetFlatVisibleCount();
  const Integer Index = SameGroup ? Tree->IndexOfVisibleNode(Node) : -1;
  // The height is -1 for a record that is regrouped, sits in a collapsed group or lies beyond the
  // grid's present rows, as the flat list can run ahead of the row count.
  const Integer Height = Index >= 0 && Top + Index < GetRowCount() ? GetRowHeights(Top + Index) : -1;
  // Remembered so that only a whole repaint asked for by this very change is withdrawn below; one
  // already pending has to stay.
  const bool Deferred = FWholeInvalidDeferred;
  GroupTreeViewEvent(RowNum, mtRowChangedKv);
  if (!SameGroup || Tree->GetNodeByRecordViewNo(RowNum) != Node || Tree->GetFlatVisibleCount() != Count ||
      Tree->IndexOfVisibleNode(Node) != Index ||
      (Index >= 0 && (Top + Index >= GetRowCount() || GetRowHeights(Top + Index) != Height))) {
    FViewReshaped = true;
    return;
  }
  // The tree asked for the whole grid: the rows below stand for it.
  if (!Deferred) FWholeInvalidDeferred = false;
  auto Add = [&](TGroupDataTreeNodeKv* Shown) {
    const Integer I = Tree->IndexOfVisibleNode(Shown);
    if (I >= 0) FGroupRowsToRepaint.push_back(Top + I);
  };
  if (Index >= 0) FGroupRowsToRepaint.push_back(Top + Index);
  const bool RowTextHooked = bool(FOnDataGroupGetRowText) || bool(FOnDataGroupGetRowParams);
  // The walk goes from the innermost group outwards and stops short of the root, which has no row.
  // For a record under Country and City with one footer each, both footer rows are repainted along
  // with the record.
  for (TGroupDataTreeNodeKv* Group = Node->GetParent(); Group && Group != Tree->GetRoot(); Group = Group->GetParent()) {
    for (Integer F = 0; F < Group->GetFooterItemCount(); ++F) Add(Group->GetFooterItem(F));
    auto* Level = dynamic_cast<TDBGridKvDataGroupLevelKv*>(Group->GetDataGroupLevel());
    // A group row showing just its key and count cannot change when a record keeps its group, so
    // it is skipped. A footer in the row or a text or params handler may show the record's values,
    // and then the row is repainted.
    if (RowTextHooked || (Level && (Level->GetFooterInGroupRow() || Level->GetOnGetGroupRowText()))) Add(Group);
  }
}

void TCustomDBGridKv::GroupTreeRebuild() {
  if (FIntMemTable && FDataGrouping && FDataGrouping->IsGroupingWorks())
    FDataGrouping->GetGroupDataTree()->RebuildDataTreeEx(FIntMemTable);
}

void TCustomDBGridKv::GroupTreeUpdateAllDataRowHeights() { FDataGrouping->GetGroupDataTree()->UpdateAllDataRowHeights(); }

// A row read through instant read takes its node's height: a group or footer row is as high as its
// level or footer makes it, a record row as high as its record.
Integer TCustomDBGridKv::GroupTreeInstantReadRowHeight() {
  TGroupDataTreeNodeKv* Node = InstantReadCurDataNode();
  if (!Node || FDataGrouping->GetGroupDataTree()->GetFlatVisibleCount() == 0) return 0;
  return Node->GetRowHeight();
}

Integer TCustomDBGridKv::CalcGroupNodeRowHeight(TGroupDataTreeNodeKv* Node) {
  // Text can be measured only on the canvas of a created window, so without a handle the answer is
  // 0.
  if (!HandleAllocated() || !Node) return 0;
  TCanvas* Canvas = GetCanvas();
  if (Node->GetNodeType() == dntDataGroupFooterKv) return GroupFooterRowHeight(Node->GetDataGroupFooter());
  TGridDataGroupLevelKv* Level = Node->GetDataGroupLevel();
  if (!Level) return FStdDefaultRowHeight;
  Integer Lines = Level->GetRowLines(), Extra = Level->GetRowHeight();
  Integer TextHeight = GetFontTextHeight(Canvas, Level->GetFont(), false);
  Integer Result;
  if (Lines == 0 && Extra == 0)
    Result = TextHeight + (GetFlat() ? 1 : 3) +
             (FOptions.Contains(dgRowLines) || GetGridLineParams()->GetDataHorzLines() ? GetGridLineWidth() : 0);
  else
    Result = (Lines > 0 ? Lines * TextHeight : 0) + Extra;
  if (FOnDataGroupGetRowParams) {
    TGroupRowParamsKv* Params = FGroupRowParams.get();
    // One params object serves all group rows, so what the handler set for another node is wiped
    // before each call.
    Params->Color = clNone;
    Params->ImageList = nullptr;
    Params->ImageIndex = -1;
    {
      // The text and the handler must read this node's record, so it is entered for instant read
      // and left by the guard even if the handler throws. The pointer is kept in a local so that
      // enter and leave reach the same table.
      IMemTableKv* Table = FIntMemTable;
      if (Table) Table->InstantReadEnter(Node->GetDataSetRecordViewNo());
      TGridFinallyKv Leave([Table] {
        if (Table) Table->InstantReadLeave();
      });
      Params->GroupRowText = Level->GetGroupRowText(Node);
      Params->Font = Canvas->GetFont();
      Params->State = TGridDrawState();
      FOnDataGroupGetRowParams(this, Node, Params);
    }
    // Of what the handler sets, the image alone affects the height. An image 24 high needs 26, so
    // a row of 17 grows to 26 and one of 31 stays.
    if (Params->ImageList) Result = std::max(Result, Params->ImageList->GetHeight() + 2);
  }
  return Result;
}

void TCustomDBGridKv::UpdateGroupedRowCount() {
  // After this the rows are the flat list's, and a change of it is followed row by row again.
  const bool Takes = FDataGrouping->IsGroupingWorks() && !GetLoading();
  FDataGrouping->GetGroupDataTree()->ResetFlatEdits(Takes);
  if (!Takes) return;
  // The rows are other nodes now: the walk below gives them their heights.
  FGroupRowHeightsWalkedRows = -1;
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  Integer Top = GetTopDataOffset();
  Integer Footers = GetFullFooterRowCount();
  // With 2 rows above the data and 40 visible nodes the grid gets 42 rows. An empty table with no
  // nodes still counts one data row and gets 3.
  Integer Rows = Tree->GetFlatVisibleCount() + (FIntMemTable->InstantReadRowCount() == 0 ? 1 : 0);
  BeginBoundariesUpdate();
  {
    TGridFinallyKv End([this] { EndBoundariesUpdate(); });
    // The footer rows are the contra rows, apart from the row count (as without grouping).
    SetRowCount(Top + std::max(Rows, Integer(1)));
    // Set after the row count, which is at least Top + 1, so a row remains below the fixed ones.
    SetFixedRowCount(Top);
    SetContraRowCount(Footers);
  }
  UpdateAllDataRowHeights();
  // The boundaries and the scroll bars are renewed only when the rows changed what they follow.
  if (HandleAllocated()) RenewBoundaries();
  Invalidate();
}

