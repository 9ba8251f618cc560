#pragma once
// The grid over an in-memory table shown as a tree: ID, PARENT (the parent's ID, null at the top)
// and NAME, records appended in the given order, every node expanded; and the grid with the
// record-moving state the tests read.

#include <utility>
#include <vector>

#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace dbgridtreetest {

using dbgridtest::TDBGridKvUnit;

class TTreeTestGrid : public dbgridtest::TTestDBGridKv {
  DECLARE_CLASS(TTreeTestGrid, dbgridtest::TTestDBGridKv)
 public:
  using TTestDBGridKv::TTestDBGridKv;
  Integer MoveRowSour() const { return FMoveRowSour; }
  Integer MoveRowDest() const { return FMoveRowDest; }
  Integer MoveRowDestLevel() const { return FMoveRowDestLevel; }
  bool Tracking() const { return FTracking; }
  bool MoveLineVisible() const { return FDataRowMoveVisible; }
};

struct TTreeNodeSpec {
  Integer Id;
  Integer Parent;  // 0: a top node
};

struct TTreeGridFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TTreeTestGrid* Grid;

  explicit TTreeGridFixture(const std::vector<TTreeNodeSpec>& Nodes)
      : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TTreeTestGrid(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"PARENT", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Table->CreateDataSet();
    for (const TTreeNodeSpec& N : Nodes)
      Table->AppendRecord({N.Id, N.Parent ? Variant(N.Parent) : Variant(Null), L"N" + IntToStr(N.Id)});
    Table->GetTreeList()->SetKeyFieldName(L"ID");
    Table->GetTreeList()->SetRefParentFieldName(L"PARENT");
    Table->GetTreeList()->SetDefaultNodeExpanded(true);
    Table->GetTreeList()->SetActive(true);
    Table->First();
    Source->SetDataSet(Table);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
  }
  Integer Top() const { return Grid->GetTopDataOffset(); }
  Integer Id() const { return Table->FieldByName(L"ID")->GetAsInteger(); }
  // The IDs and levels of the view's rows in order (the current record kept).
  std::vector<std::pair<Integer, Integer>> Rows() {
    std::vector<std::pair<Integer, Integer>> R;
    TBookmark Mark = Table->GetBookmark();
    Table->DisableControls();
    for (Table->First(); !Table->GetEof(); Table->Next()) R.push_back({Id(), Table->GetTreeNodeLevel()});
    Table->GotoBookmark(Mark);
    Table->EnableControls();
    return R;
  }
  // The cell of the first data column at data row DataRow, and the indicator's.
  TRect FirstColumnCell(Integer DataRow) { return Grid->CellRect(Grid->GetIndicatorOffset(), Top() + DataRow); }
  TPoint IndicatorPoint(Integer DataRow) {
    TRect R = Grid->CellRect(0, Top() + DataRow);
    return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  }
};

// 8 and 1 at the top, 2 and 3 under 1; 4 the last top node with 5 (over 6) and 7 under it.
inline const std::vector<TTreeNodeSpec> SampleTree{{8, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 4}, {6, 5}, {7, 4}};

}  // namespace dbgridtreetest
