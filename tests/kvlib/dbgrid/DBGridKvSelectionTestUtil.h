#pragma once
// The selection tests' fixture: the data grid fixture over more records and, when asked, columns
// of its own, counting the grid's selection notices.

#include <set>

#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace dbgridtest {

// The grid over Count records (IDs 1..Count); Columns other than 4 gives that many columns on ID.
struct TSelectionFixture : TDBGridKvFixture {
  explicit TSelectionFixture(Integer Count = 3, Integer Columns = 4) {
    for (Integer Id = 4; Id <= Count; ++Id) DS->AppendRecord({Id, L"R" + IntToStr(Id), 1.0, EncodeDate(2024, 1, 1)});
    DS->First();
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

}  // namespace dbgridtest
