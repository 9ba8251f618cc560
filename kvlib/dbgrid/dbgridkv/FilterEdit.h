#pragma once
// TInplaceFilterEditKv: the editor of the filter row, a combo owned by the grid that edits one
// column's filter text at a time.

#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/editors/dbctrls/DBComboBoxKv.h"

class TInplaceFilterEditKv : public TDBComboBoxKv {
  DECLARE_CLASS(TInplaceFilterEditKv, TDBComboBoxKv)
 public:
  explicit TInplaceFilterEditKv(TComponent* AOwner) : TDBComboBoxKv(AOwner) {}
  // The column whose filter is edited; nil while idle.
  TColumnKv* GetColumn() const { return FColumn; }
  void SetColumn(TColumnKv* Value) { FColumn = Value; }

 private:
  TColumnKv* FColumn = nullptr;
};
