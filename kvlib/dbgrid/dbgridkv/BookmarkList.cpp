#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"

#include "framework/DB.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/foundation/KvLibCore.h"

TBookmarkListKv::TBookmarkListKv(TCustomDBGridKv* AGrid)
    : FGrid(AGrid), FRowsRef(std::make_unique<TObjectListKv>(false)) {}

TBookmarkListKv::~TBookmarkListKv() {
  FGrid = nullptr;  // nothing reaches a grid that is going away
  Clear();
}

void TBookmarkListKv::Clear() {
  FRowsRef->Clear();
  if (GetCount() > 0) TBMListKv::Clear();
}

TDataSet* TBookmarkListKv::GetDataSet() {
  TDataSource* Source = FGrid ? FGrid->GetDataSource() : nullptr;
  return Source ? Source->GetDataSet() : nullptr;
}

void TBookmarkListKv::Invalidate() {
  if (FGrid) FGrid->Invalidate();
}
