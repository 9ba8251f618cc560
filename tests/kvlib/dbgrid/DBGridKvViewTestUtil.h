#pragma once
// The grid over an in-memory table, so that it reads every view row (view-scroll mode): the test
// grid on a form over a TMemTableKv of Count records (ID 1..Count, NAME "R<ID>", PRICE, CREATED),
// and a table stand-in whose row count a test sets, for the view events.

#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace dbgridviewtest {

using dbgridtest::TDBGridKvUnit;
using dbgridtest::TTestDBGridKv;

struct TViewFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TTestDBGridKv* Grid;

  explicit TViewFixture(Integer Count = 3)
      : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TTestDBGridKv(Form.Form)) {
    dbgridtest::AddTestFields(Table);
    Table->CreateDataSet();
    Table->DisableControls();
    for (Integer I = 1; I <= Count; ++I) Table->AppendRecord({I, L"R" + IntToStr(I), Double(I), EncodeDate(2024, 1, 1)});
    Table->First();
    Table->EnableControls();
    Source->SetDataSet(Table);
    Grid->SetName(L"Grid1");
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
  }
  Integer Id() const { return Table->FieldByName(L"ID")->GetAsInteger(); }
  Integer Top() const { return Grid->GetTopDataOffset(); }
};

// An array dataset answering the in-memory table's interface with a view of Rows rows (the
// records while Rows is negative).
class TRowsTable : public axisgridtest::TFakeMemTableDataSet {
 public:
  using TFakeMemTableDataSet::TFakeMemTableDataSet;
  Integer InstantReadRowCount() override { return Rows >= 0 ? Rows : GetRecordCount(); }
  Integer GetInstantReadCurRow() override { return GetActive() ? GetRecNo() - 1 : -1; }
  Integer Rows = -1;
};

// A data source over Table and a test grid bound to it, both owned by Form; a Parented grid is
// placed on the form before it is bound.
inline TTestDBGridKv* NewBoundGrid(TForm* Form, TDataSet* Table, bool Parented = true) {
  auto* Source = new TDataSource(Form);
  Source->SetDataSet(Table);
  auto* Grid = new TTestDBGridKv(Form);
  if (Parented) Grid->SetParent(Form);
  Grid->SetDataSource(Source);
  return Grid;
}

}  // namespace dbgridviewtest
