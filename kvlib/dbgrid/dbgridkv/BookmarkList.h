#pragma once
// TBookmarkListKv: the grid's selected records (SelectedRows), a sorted bookmark list over the
// grid's dataset that repaints the grid and keeps the grid's selection in step.

#include <memory>

#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/foundation/DBUtilsKv.h"

class TObjectListKv;

class TBookmarkListKv : public TBMListKv {
  DECLARE_CLASS(TBookmarkListKv, TBMListKv)
 public:
  explicit TBookmarkListKv(TCustomDBGridKv* AGrid);
  ~TBookmarkListKv() override;

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  void Clear() override;

 protected:
  // The dataset of the grid's data source; nil without one.
  TDataSet* GetDataSet() override;
  void Invalidate() override;

 private:
  TCustomDBGridKv* FGrid;  // nil once the grid's destruction began
  std::unique_ptr<TObjectListKv> FRowsRef;
};
