#pragma once
// TDBGridInplaceEdit: the data grid's cell editor, on the axis grid's. It hands the grid's own keys
// (Enter as Tab, the copy of the previous record's value, in-place search, the find dialog and the
// search panel's short cut) to the grid before the axis editor sees them, and marks a required
// field that is still empty with a red dotted line under its text. ExecuteFindDialog opens the
// find dialog for a grid, through its center when it has one.

#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"

class TCanvas;
class TCustomDBGridKv;

class TDBGridInplaceEdit : public TDBAxisGridInplaceEdit {
  DECLARE_CLASS(TDBGridInplaceEdit, TDBAxisGridInplaceEdit)
 public:
  explicit TDBGridInplaceEdit(TComponent* AOwner) : TDBAxisGridInplaceEdit(AOwner) {}

  // In row-panel mode the editor tells itself with CM_INVALIDATE.
  void Invalidate() override;
  // Paints the mark when the current column's required field is still empty in an edited record.
  void DrawRequiredState(TCanvas* ACanvas);
  TCustomDBGridKv* GetDBGrid() const;

 protected:
  void KeyDown(Word& Key, TShiftState Shift) override;
  // The framework's handling only (OnMouseDown).
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // The mark goes over what the editor painted.
  void Paint() override;
};

// Opens the find dialog for Grid starting with Text.
void ExecuteFindDialog(TCustomDBGridKv* Grid, const String& Text, bool Modal);
