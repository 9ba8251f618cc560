#pragma once
// TDBGridInplaceEdit: the data grid's cell editor, on the axis grid's.

#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"

class TDBGridInplaceEdit : public TDBAxisGridInplaceEdit {
  DECLARE_CLASS(TDBGridInplaceEdit, TDBAxisGridInplaceEdit)
 public:
  explicit TDBGridInplaceEdit(TComponent* AOwner) : TDBAxisGridInplaceEdit(AOwner) {}
};
