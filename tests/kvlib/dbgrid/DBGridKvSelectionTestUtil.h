#pragma once
// The selection tests' fixtures: the data grid fixture over more records and, when asked, columns
// of its own, counting the grid's selection notices; and a grid over an in-memory table.

#include <set>

#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace dbgridtest {

// The grid over Count records (IDs 1..Count); Columns other than 4 gives that many columns on ID.
struct TSelectionFixture : TDBGridKvFixture {
  explicit TSelectionFixture(Integer Count = 3, Integer Columns = 4) {
    // The grid hears of the records once, not at each of them.
    DS->DisableControls();
    for (Integer Id = 4; Id <= Count; ++Id) DS->AppendRecord({Id, L"R" + IntToStr(Id), 1.0, EncodeDate(2024, 1, 1)});
    DS->First();
    DS->EnableControls();
    if (Columns != 4) {
      this->Columns()->BeginUpdate();
      this->Columns()->Clear();
      for (Integer I = 0; I < Columns; ++I) this->Columns()->Add()->SetFieldName(L"ID");
      this->Columns()->EndUpdate();
      Grid->LayoutChanged();
    }
    Grid->SetOnSelectionChanged([this](TObject*) { ++Notices; });
  }
  TDBGridKvSelection* Sel() const { return Grid->GetSelection(); }
  TBookmarkListKv* Rows() const { return Grid->GetSelectedRows(); }
  // The record's bookmark; the dataset moves there.
  TBookmark Mark(Integer Id) {
    Go(Id);
    return DS->GetBookmark();
  }
  std::set<Integer> SelectedColumns() const {
    std::set<Integer> R;
    for (Integer I = 0; I < Sel()->GetColumns()->Count(); ++I) R.insert(Sel()->GetColumns()->GetColumnKv(I)->GetIndex());
    return R;
  }
  Integer Notices = 0;
};

// A grid over an in-memory table of Count records (IDs 1..Count), which it reads as view rows.
struct TTableGridFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TTestDBGridKv* Grid;

  explicit TTableGridFixture(Integer Count)
      : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TTestDBGridKv(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Table->CreateDataSet();
    for (Integer Id = 1; Id <= Count; ++Id) Table->AppendRecord({Id, L"R" + IntToStr(Id)});
    Table->First();
    Source->SetDataSet(Table);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
  }
  TBookmark Mark(Integer Id) {
    Table->Locate(L"ID", Id, {});
    return Table->GetBookmark();
  }
};

}  // namespace dbgridtest
