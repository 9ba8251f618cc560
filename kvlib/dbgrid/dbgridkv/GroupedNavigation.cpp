// The grouped grid's current node kept in step with the dataset, grouped moves, the keys of group
// and footer rows, inserting and appending into groups, and cancelling an insert inside a group.

#include "kvlib/dbgrid/dbgridkv/GroupedNavigation.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/grids/GridToolCtrlsKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"

namespace {

// Sets a flag of the grid for a scope and puts it back on every path, an error's too.
struct TFlagScope {
  bool& Flag;
  bool Old;
  explicit TFlagScope(bool& F) : Flag(F), Old(F) { Flag = true; }
  ~TFlagScope() { Flag = Old; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;
};

// The record a node stands for: itself, a group's first record, the last record before a footer.
TGroupDataTreeNodeKv* RecordOfNode(TGridGroupDataTreeKv* Tree, TGroupDataTreeNodeKv* Node) {
  if (!Node) return nullptr;
  if (Node->GetNodeType() == dntDataGroupFooterKv) {
    do Node = Tree->GetPrevious(Node);
    while (Node && Node->GetNodeType() != dntDataSetRecordKv);
    return Node;
  }
  while (Node && Node->GetNodeType() == dntDataGroupKv) Node = Node->FirstDataItem();
  return Node;
}

TShiftState Modifiers(TShiftState Shift) { return Shift * TShiftState{ssShift, ssAlt, ssCtrl}; }

}  // namespace

// ---- The current node ------------------------------------------------------------------------------------

void TCustomDBGridKv::SelectGroupNodeForViewRow(Integer ViewRow, bool Select) {
  if (!FDataGrouping->IsGroupingWorks()) return;
  // The tree keeps its record nodes by view row: no walk of the tree per move.
  TGroupDataTreeNodeKv* Node = FDataGrouping->GetGroupDataTree()->GetNodeByRecordViewNo(ViewRow);
  // A row without a node leaves the current node where it is.
  if (!Node) return;
  if (Select)
    SetCurGroupNode(Node, true);
  else
    SetCurGroupNodeVisible(Node, false);
}

void TCustomDBGridKv::SetCurGroupNodeVisible(TGroupDataTreeNodeKv* Node, bool Select) {
  if (!Node) {
    FCurGroupDataNode = nullptr;
    return;
  }
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  TGroupDataTreeNodeKv* Root = Tree->GetRoot();
  // The outermost collapsed group above the node stands for it.
  TGroupDataTreeNodeKv* Shown = Node;
  for (TGroupDataTreeNodeKv* P = Node->GetParent(); P && P != Root; P = P->GetParent())
    if (!P->GetExpanded()) Shown = P;
  SetCurGroupNode(Shown, Select);
}

void TCustomDBGridKv::SetCurGroupNode(TGroupDataTreeNodeKv* Node, bool Select) {
  if (!FDataGrouping->IsGroupingWorks()) return;
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  TGroupDataTreeNodeKv* OldNode = FCurGroupDataNode;
  // 1
  if (Node && Node != Tree->GetRoot() && Node->GetOwner() == Tree && Node->GetVisible()) {
    FCurGroupDataNode = Node;
    Tree->ExpandNodePathToView(Node);
  }
  // 2
  const Integer Index = FCurGroupDataNode ? Tree->IndexOfVisibleNode(FCurGroupDataNode) : -1;
  Integer Target = Index + GetTopDataOffset();
  if (Index < 0 || Target >= GetRowCount()) Target = GetFixedRowCount();
  const Integer OldTop = GetTopRow();
  // 3
  if (Target != GetRow() && Target < GetRowCount()) {
    InvalidateRow(GetRow());
    const bool Record = GroupNodeIsRecord(FCurGroupDataNode);
    if (!Record) HideEditor();
    const bool RowPanel = FGridRowPanel->GetActive();
    // The row is always brought into view; the columns follow only for a record the user moved to.
    const bool ScrollHorz =
        !FLockAutoShowCurCell && !RowPanel && Record && Select && !FOptions.Contains(dgRowSelect);
    MoveCurrentCell(GetCol(), Target, ScrollHorz, !FLockAutoShowCurCell);
    UpdateEdit();
    InvalidateRow(GetRow());
    SyncDataSetWithGroupNode();
  }
  // 4
  const Integer Selected = GetSelectedIndex();
  TColumnKv* Column = Selected >= 0 && Selected < GetColumns()->GetCount() ? GetColumns()->GetColumn(Selected) : nullptr;
  if (Column && Column->GetBarType() != ctKeyImageList && Column->GetBarType() != ctCheckboxes && FOptions.Contains(dgAlwaysShowEditor) && !FFilterEditMode &&
      GroupNodeIsRecord(FCurGroupDataNode))
    ShowEditor();
  // 5
  if (TInplaceEdit* Editor = GetInplaceEditor(); Editor && Editor->GetVisible())
    if (TField* Field = GetSelectedField(); Field && Field->GetText() != Editor->GetText()) InvalidateEditor();
  // 6
  if (GetTopRow() != OldTop)
    for (Integer I = 0; I < GetColumns()->GetCount(); ++I)
      if (GetColumns()->GetColumn(I)->GetHideDuplicates()) {
        InvalidateRow(OldTop);
        InvalidateRow(GetTopRow());
        break;
      }
  // 7: the navigator's record information follows the current row.
  if (FCurGroupDataNode != OldNode)
    for (TGridScrollBarPanelControlKv* Panel : {GetHorzScrollBarPanelControl(), GetVertScrollBarPanelControl()})
      if (auto* Listener = dynamic_cast<IDBGridKvScrollBarPanelListenerKv*>(Panel); Listener && Panel->GetVisible())
        Listener->DataSetChanged();
}

void TCustomDBGridKv::SyncDataSetWithGroupNode() {
  TGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive() || FInternalUpdatingDatasetPos || !FDataGrouping->IsGroupingWorks() || !FCurGroupDataNode)
    return;
  TGroupDataTreeNodeKv* Record = RecordOfNode(FDataGrouping->GetGroupDataTree(), FCurGroupDataNode);
  if (!Record) return;
  const Integer Row = Record->GetDataSetRecordViewNo();
  if (Row < 0) return;
  TDataSet* DataSet = Link->GetDataSet();
  TFlagScope Guard(FInternalUpdatingDatasetPos);
  const Integer RecNo = DataSet->GetRecNo();
  // A long way is gone in one step (a record-by-record move would cost its length); a short one,
  // up to a few pages, record by record (a jump makes the dataset resynchronise its buffers).
  if (RecNo <= 0 || std::abs(Row + 1 - RecNo) > 1000)
    DataSet->SetRecNo(Row + 1);
  else
    DataSet->MoveBy(Row + 1 - RecNo);
}

void TCustomDBGridKv::SyncGroupNodeWithDataSet() {
  if (FInternalUpdatingDatasetPos || FLockRowPosFromDatasetPos > 0 || !FDataGrouping->IsGroupingWorks()) return;
  TFlagScope Guard(FInternalUpdatingDatasetPos);
  SelectGroupNodeForViewRow(FIntMemTable->GetInstantReadCurRow(), false);
}

void TCustomDBGridKv::GotoGroupNodeOfViewRow(Integer ViewRow, bool Expand) { SelectGroupNodeForViewRow(ViewRow, Expand); }

// ---- Moves -----------------------------------------------------------------------------------------------

Integer TCustomDBGridKv::GroupDataMoveBy(Integer Distance, bool AppendAtEnd) {
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  TGridDataLinkKv* Link = GetDataLink();
  // 1
  FCurGroupDataListEof = false;
  Integer I = FCurGroupDataNode ? Tree->IndexOfVisibleNode(FCurGroupDataNode) : -1;
  Link->UpdateRecord();
  // 2
  if (Distance != 0 && Link->GetActive()) {
    TDataSet* DataSet = Link->GetDataSet();
    const TDataSetState State = DataSet->GetState();
    if (State == dsEdit || State == dsInsert || State == dsSetKey) {
      if (DataSet->GetModified())
        DataSet->Post();
      else
        DataSet->Cancel();
      // The record that went (or came) moved the rows.
      I = FCurGroupDataNode ? Tree->IndexOfVisibleNode(FCurGroupDataNode) : -1;
    }
  }
  // 3
  const Integer Count = Tree->GetFlatVisibleCount();
  if (Count == 0) {
    FCurGroupDataListBof = true;
    FCurGroupDataListEof = true;
    return 0;
  }
  I = std::max(I, Integer(0));
  if (Distance <= 0) {
    // 4
    if (I + Distance < 0) {
      FCurGroupDataListBof = true;
      Distance = -I;
    }
    SetCurGroupNode(Tree->GetFlatVisibleItem(I + Distance), true);
  } else {
    // 5
    FCurGroupDataListBof = false;
    if (I + Distance >= Count) {
      FCurGroupDataListEof = true;
      if (GroupNodeIsRecord(FCurGroupDataNode) && FCurGroupDataNode && I == Count - 1) {
        // Past the last record row: a new record there belongs to its group, right after it.
        const Integer Row = FIntMemTable->GetInstantReadCurRow();
        Variant Key = FDataGrouping->GetKeyValueForViewRecNo(Row);
        if (VarIsArray(Key)) {
          const Integer High = VarArrayHighBound(Key, 1);
          Key[High] = Variant(Variant(Key[High]).AsInteger() + 1);
        }
        FDataGrouping->SetInsertingKeyValue(Key);
        if (!AppendAtEnd) return 0;
        TDataSet* DataSet = Link->GetDataSet();
        if (Row + 1 >= FIntMemTable->InstantReadRowCount()) {
          DataAppend();
        } else {
          // Not the table's last record: the new one goes in before the next, keeping the key.
          FDataAdding = true;
          TGridFinallyKv Clear([this] { FDataAdding = false; });
          DataSet->Next();
          DataSet->Insert();
        }
        return 0;
      }
      Distance = Count - 1 - I;
    }
    SetCurGroupNode(Tree->GetFlatVisibleItem(I + Distance), true);
  }
  // 6
  SyncDataSetWithGroupNode();
  return Distance;
}

Integer TCustomDBGridKv::MoveBy(Integer Distance) { return MoveByAppending(Distance, false); }

Integer TCustomDBGridKv::MoveByAppending(Integer Distance, bool AppendAtEnd) {
  if (Distance == 0) return 0;
  if (!GetBaseGridOptions().Contains(goAlwaysShowEditorKv)) HideEditor();
  // A move leaves the row the detail panel belongs to: the panel closes first, and a panel that
  // stays open (its hide handler refused, or no data to move in) keeps the record.
  if (FRowDetailPanel->GetVisible()) {
    if (GetDataLink()->GetActive()) FRowDetailPanel->SetVisible(false);
    if (FRowDetailPanel->GetVisible()) return 0;
  }
  if (!GetDataLink()->GetActive()) return 0;
  if (FDataGrouping && FDataGrouping->IsGroupingWorks()) return GroupDataMoveBy(Distance, AppendAtEnd);
  return GetDataLink()->MoveBy(Distance);
}

void TCustomDBGridKv::DataFirst() {
  if (FDataGrouping->IsGroupingWorks() && FCurGroupDataNode) {
    GroupDataMoveBy(-FDataGrouping->GetGroupDataTree()->IndexOfVisibleNode(FCurGroupDataNode), false);
    return;
  }
  if (TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr) DataSet->First();
}

void TCustomDBGridKv::DataLast() {
  if (FDataGrouping->IsGroupingWorks() && FCurGroupDataNode) {
    // On the last record row this stores the key a new record would take and does not move, as
    // the grouped move past the end always does.
    TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
    GroupDataMoveBy(Tree->GetFlatVisibleCount() - Tree->IndexOfVisibleNode(FCurGroupDataNode), false);
    return;
  }
  if (TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr) DataSet->Last();
}

void TCustomDBGridKv::DataInsert() {
  TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
  if (!DataSet) return;
  if (FDataGrouping->IsGroupingWorks())
    FDataGrouping->SetInsertingKeyValue(FDataGrouping->GetKeyValueForViewRecNo(FIntMemTable->GetInstantReadCurRow()));
  FDataAdding = true;
  TGridFinallyKv Clear([this] { FDataAdding = false; });
  DataSet->Insert();
}

void TCustomDBGridKv::DataAppend() {
  TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
  if (!DataSet) return;
  FDataAdding = true;
  TGridFinallyKv Clear([this] { FDataAdding = false; });
  DataSet->Append();
}

// ---- Cancelling ------------------------------------------------------------------------------------------

void TCustomDBGridKv::CancelEditing() {
  TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
  if (!DataSet) return;
  TGroupDataTreeNodeKv* Node = FCurGroupDataNode;
  // The record being inserted is a row of the table's view while it is inserted, and the current
  // row: the last record of its group when it was added after the group's records.
  if (FDataGrouping->IsGroupingWorks() && DataSet->GetState() == dsInsert && Node && GroupNodeIsRecord(Node) &&
      Node->RecordNodeLastInGroup()) {
    const Integer Row = Node->GetDataSetRecordViewNo();
    if (Row > 0 && Row + 1 < FIntMemTable->InstantReadRowCount()) {
      // Not at the table's end: the cursor goes back to the record before, the group's last, not on
      // to the next group's first. The insert is cancelled first, so that nothing typed is posted.
      const Integer Back = Row - 1;
      {
        TFlagScope Guard(FInternalUpdatingDatasetPos);
        DataSet->Cancel();
        if (DataSet->GetRecNo() != Back + 1) DataSet->SetRecNo(Back + 1);
      }
      SelectGroupNodeForViewRow(FIntMemTable->GetInstantReadCurRow(), true);
      return;
    }
  }
  DataSet->Cancel();
}

// ---- Keys ------------------------------------------------------------------------------------------------

void TCustomDBGridKv::GroupNodeAppendRecord(TGroupDataTreeNodeKv* Node) {
  TGridDataLinkKv* Link = GetDataLink();
  if (!Node || !Link->GetActive()) return;
  TDataSet* DataSet = Link->GetDataSet();
  if (!DataSet->GetCanModify() || GetReadOnly() || !FOptions.Contains(dgEditing)) return;
  CancelShiftSelection();
  if (Node->CanAppendDataRec()) Node->AppendDataRec(FIntMemTable, DataSet);
}

void TCustomDBGridKv::GroupRowTabStep(bool GoForward) {
  CancelShiftSelection();
  MoveBy(GoForward ? 1 : -1);
  if (GroupNodeType(FCurGroupDataNode) == dntDataGroupKv) return;
  if (TColumnKv* Tab = GoForward ? GetColumns()->GetFirstTabColumn() : GetColumns()->GetLastTabColumn())
    SetSelectedIndex(Tab->GetIndex());
}

void TCustomDBGridKv::GroupRowKeyDown(Word& Key, TShiftState Shift) {
  TGroupDataTreeNodeKv* Node = FCurGroupDataNode;
  if (!Node) return;
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  const TShiftState Mods = Modifiers(Shift);
  // The screen's left and right, whatever the reading order (the keys came swapped for it).
  auto ScrollSide = [this](bool Forward) { HorzScroll(Forward == UseRightToLeftAlignment() ? SB_LINELEFT : SB_LINERIGHT, 0); };
  if (Mods.Empty()) {
    switch (Key) {
      case VK_TAB: GroupRowTabStep(true); break;
      case VK_ESCAPE: PlainKeyDown(Key, Shift); break;  // as on a record row
      case VK_PRIOR: MoveBy(-VisibleDataRowCount()); break;
      case VK_NEXT: MoveBy(VisibleDataRowCount()); break;
      case VK_LEFT:
        if (Node->GetExpanded())
          Node->SetExpanded(false);
        else
          ScrollSide(false);
        break;
      case VK_RIGHT:
        if (!Node->GetExpanded())
          Node->SetExpanded(true);
        else
          ScrollSide(true);
        break;
      case VK_UP: MoveBy(-1); break;
      case VK_DOWN: MoveBy(1); break;
      case VK_INSERT: GroupNodeAppendRecord(Node); break;
      case VK_MULTIPLY: Node->SetExpanded(!Node->GetExpanded()); break;
      case VK_ADD: Node->SetExpanded(true); break;
      case VK_SUBTRACT: Node->SetExpanded(false); break;
      default: return;
    }
  } else if (Mods == TShiftState{ssCtrl}) {
    TGridDataGroupLevelKv* Level = Node->GetDataGroupLevel();
    if (!Level) return;
    switch (Key) {
      case VK_MULTIPLY:
        if (Node->GetExpanded())
          Level->CollapseNodes();
        else
          Level->ExpandNodes();
        break;
      case VK_ADD: Level->ExpandNodes(); break;
      case VK_SUBTRACT: Level->CollapseNodes(); break;
      default: return;
    }
  } else if (Key == VK_TAB && !Mods.Contains(ssAlt)) {
    GroupRowTabStep(!Mods.Contains(ssShift));
  } else {
    return;
  }
  // A collapse can hide nothing the current row needs, but the row may have moved with it.
  if (FCurGroupDataNode && Tree->IndexOfVisibleNode(FCurGroupDataNode) < 0) SetCurGroupNodeVisible(FCurGroupDataNode, false);
  Key = 0;
}

void TCustomDBGridKv::GroupFooterRowKeyDown(Word& Key, TShiftState Shift) {
  TGroupDataTreeNodeKv* Node = FCurGroupDataNode;
  if (!Node) return;
  TDBGridColumnsKv* Columns = GetColumns();
  const TShiftState Mods = Modifiers(Shift);
  const Integer Index = GetSelectedIndex();
  TColumnKv* Current = Index >= 0 && Index < Columns->GetCount() ? Columns->GetColumn(Index) : nullptr;
  // Tab goes along the row's tab columns and on to the next (or previous) row at its end.
  auto TabStep = [&](bool GoForward) {
    TColumnKv* Next = Current ? Columns->GetNextTabColumn(Current, GoForward) : nullptr;
    if (Next && Next != Current) {
      SetSelectedIndex(Next->GetIndex());
      return;
    }
    CancelShiftSelection();
    MoveBy(GoForward ? 1 : -1);
    if (TColumnKv* Tab = GoForward ? Columns->GetFirstTabColumn() : Columns->GetLastTabColumn())
      SetSelectedIndex(Tab->GetIndex());
  };
  if (Mods.Empty()) {
    switch (Key) {
      case VK_TAB: TabStep(true); break;
      case VK_PRIOR: MoveBy(-VisibleDataRowCount()); break;
      case VK_NEXT: MoveBy(VisibleDataRowCount()); break;
      case VK_HOME: MoveToDataColumn(0, 1, false); break;
      case VK_END: MoveToDataColumn(Columns->GetCount() - 1, -1, false); break;
      case VK_LEFT:
      case VK_RIGHT:
        // To the previous or next cell, as on a record row; a row-select grid has no cells.
        if (FOptions.Contains(dgRowSelect)) return;
        PlainKeyDown(Key, Shift);
        break;
      case VK_UP: MoveBy(-1); break;
      case VK_DOWN: MoveBy(1); break;
      case VK_INSERT: GroupNodeAppendRecord(Node->GetParent()); break;
      default: return;
    }
  } else if (Key == VK_TAB && Mods.Contains(ssShift) && !Mods.Contains(ssAlt)) {
    TabStep(false);
  } else {
    return;
  }
  Key = 0;
}
