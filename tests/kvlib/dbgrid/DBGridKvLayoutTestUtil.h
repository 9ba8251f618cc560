#pragma once
// The layout tests' grid and fixture: a data grid reaching the parts the layout pass and the rows
// keep to themselves, on a form over an array dataset of as many records as a test asks for, or
// over an in-memory table stand-in whose view and fetches the test controls.

#include <functional>

#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace dbgridlayouttest {

using dbgridtest::TDBGridKvUnit;

class TLayoutGrid : public TDBGridKv {
  DECLARE_CLASS(TLayoutGrid, TDBGridKv)
 public:
  using TDBGridKv::TDBGridKv;
  using TCustomDBGridKv::ChangeScale;
  using TCustomDBGridKv::GetVertScrollBarParams;
  using TCustomDBGridKv::GetHorzScrollBarParams;
  Integer StdRowHeight() const { return FStdDefaultRowHeight; }
  Integer TitleRowHeight() const { return FTitleRowHeight; }
  const String& LoadingText() const { return FLoadingModeText; }
  bool LoadingTextShown() const { return FLoadingShowText; }
  Integer LoadingCalls() const { return FLoadingModeCallCount; }
  bool HasLoadingImage() const { return bool(FLoadingModeBitmap); }
  Integer OldActiveRecord() const { return FOldActiveRecord; }
  TFont* SortMarkerFont() const { return FSortMarkerFont.get(); }
  Integer InplaceButtonWidth() const { return FInplaceEditorButtonWidth; }
  // The layout pass fails in its row heights while this is set.
  bool FailRowHeights = false;
  void UpdateAllGridDataRowHeights() override {
    if (FailRowHeights) throw Exception(L"row heights failed");
    TDBGridKv::UpdateAllGridDataRowHeights();
  }
  // Each row or column length the base grid stores reaches these.
  Integer RowWrites = 0;
  void RowHeightsChanged() override {
    ++RowWrites;
    TDBGridKv::RowHeightsChanged();
  }
};

// An array dataset answering the in-memory table's interface: its view has Rows rows (the records
// by default), its current row is the cursor's, and it counts fetches and instant reads.
class TViewTable : public axisgridtest::TFakeMemTableDataSet {
 public:
  using TFakeMemTableDataSet::TFakeMemTableDataSet;
  Integer InstantReadRowCount() override { return Rows >= 0 ? Rows : GetRecordCount(); }
  Integer GetInstantReadCurRow() override { return GetActive() ? GetRecNo() - 1 : -1; }
  Integer FetchRecords(Integer Count) override {
    Fetches.push_back(Count);
    return 0;
  }
  void InstantReadEnter(Integer Row) override { Entered.push_back(Row); }
  void InstantReadLeave() override { ++Left; }
  Integer Rows = -1;
  std::vector<Integer> Fetches;
  std::vector<Integer> Entered;
  Integer Left = 0;
};

inline void AddNumberedRecords(TDataSet* DS, Integer Count) {
  DS->DisableControls();
  for (Integer I = 1; I <= Count; ++I) DS->AppendRecord({I, L"R" + IntToStr(I), Double(I), EncodeDate(2024, 1, 1)});
  DS->First();
  DS->EnableControls();
}

// The grid on a form, its window made, over a dataset of Records records (the fixture's
// array dataset, or the one Make creates on the form).
struct TLayoutFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* DS;
  TDataSource* Source;
  TLayoutGrid* Grid;

  explicit TLayoutFixture(Integer Records = 3, const std::function<TArrayDataSet*(TComponent*)>& Make = {},
                          bool Connect = true)
      : DS(Make ? Make(Form.Form) : new TArrayDataSet(Form.Form)),
        Source(new TDataSource(Form.Form)),
        Grid(new TLayoutGrid(Form.Form)) {
    dbgridtest::AddTestFields(DS);
    DS->Open();
    AddNumberedRecords(DS, Records);
    Source->SetDataSet(DS);
    Grid->SetName(L"Grid1");
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    if (Connect) Grid->SetDataSource(Source);
  }
  TDBGridColumnsKv* Columns() const { return Grid->GetColumns(); }
  TColumnKv* Column(Integer I) const { return Columns()->GetColumn(I); }
  // Client height of the cell area: the grid grows or shrinks until it is Height.
  void SetCellAreaHeight(Integer Height) {
    for (int I = 0; I < 3 && Grid->GetGridClientHeight() != Height; ++I)
      Grid->SetHeight(Grid->GetHeight() + Height - Grid->GetGridClientHeight());
  }
  void SetCellAreaWidth(Integer Width) {
    for (int I = 0; I < 3 && Grid->GetGridClientWidth() != Width; ++I)
      Grid->SetWidth(Grid->GetWidth() + Width - Grid->GetGridClientWidth());
  }
};

}  // namespace dbgridlayouttest
