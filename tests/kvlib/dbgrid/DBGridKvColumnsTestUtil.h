#pragma once
// The column and footer tests' grid: the fixture's dataset shown by a grid whose column collection
// counts the changes its columns report.

#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace dbgridtest {

class TColumnChangesKv : public TDBGridColumnsKv {
 public:
  using TDBGridColumnsKv::TDBGridColumnsKv;
  Integer Updates = 0;

 protected:
  void Update(TCollectionItem* Item) override {
    ++Updates;
    TDBGridColumnsKv::Update(Item);
  }
};

class TColumnChangesGridKv : public TTestDBGridKv {
 public:
  using TTestDBGridKv::TTestDBGridKv;
  TColumnChangesKv* Counting() { return static_cast<TColumnChangesKv*>(GetColumns()); }
  TGridAxisBarsKv* CreateAxisBars() override { return new TColumnChangesKv(this, TDBGridColumnKv::StaticClass()); }
};

// The fixture's form and dataset with a counting grid in place of the fixture's own.
struct TColumnChangesFixture {
  TDBGridKvFixture F{false};
  TColumnChangesGridKv* Grid;

  TColumnChangesFixture() : Grid(new TColumnChangesGridKv(F.Form.Form)) {
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(F.Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(F.Source);
  }
  TDBGridColumnsKv* Columns() const { return Grid->GetColumns(); }
  TColumnKv* Column(Integer I) const { return Columns()->GetColumn(I); }
  Integer Updates() const { return Grid->Counting()->Updates; }
  void Customize(std::initializer_list<const wchar_t*> Fields) {
    Columns()->BeginUpdate();
    Columns()->Clear();
    for (const wchar_t* Name : Fields) Columns()->Add()->SetFieldName(Name);
    Columns()->EndUpdate();
    Grid->LayoutChanged();
  }
};

}  // namespace dbgridtest
