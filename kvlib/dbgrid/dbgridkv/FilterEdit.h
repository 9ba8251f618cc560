#pragma once
// TInplaceFilterEditKv: the editor of the filter row, a combo owned by the grid that edits one
// column's filter text at a time; and the row objects of the filter drop-down lists (a
// separator, the two sort commands, the six special commands and the data rows), one shared
// instance of each for the whole program.

#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/editors/dbctrls/DBComboBoxKv.h"
#include "kvlib/grids/gridskv/ListBoxes.h"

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

// ---- Filter list rows -------------------------------------------------------------------------

// The special commands of a filter list, in the order of their stored type (0 to 5).
DECLARE_ENUM(TPopupListboxItemKvSpecType, ptFilterSpecItemClearFilter, ptFilterSpecItemAll,
             ptFilterSpecItemEmpties, ptFilterSpecItemNotEmties, ptFilterSpecItemDialog, ptFilterApply)

// The common base of the filter lists' rows. The rows hold no state of a list, so one object of
// each kind serves every list, which never owns them.
class TDBGridFilterPopupListboxItemKv : public TPopupListboxItemKv {
  DECLARE_CLASS(TDBGridFilterPopupListboxItemKv, TPopupListboxItemKv)
};

// A separator row.
class TPopupListboxItemKvLine : public TDBGridFilterPopupListboxItemKv {
  DECLARE_CLASS(TPopupListboxItemKvLine, TDBGridFilterPopupListboxItemKv)
 public:
  bool IsDataItem() override { return false; }
};

// A sort command: ascending (smUpKv) or descending (smDownKv).
class TPopupListboxItemKvSort : public TDBGridFilterPopupListboxItemKv {
  DECLARE_CLASS(TPopupListboxItemKvSort, TDBGridFilterPopupListboxItemKv)
 public:
  explicit TPopupListboxItemKvSort(TSortMarkerKv ASortState) : FSortState(ASortState) {}
  bool IsDataItem() override { return false; }
  TSortMarkerKv GetSortState() const { return FSortState; }

 private:
  TSortMarkerKv FSortState;
};

// A special command: clear the filter, all values, empties, non-empties, custom filter, apply.
class TPopupListboxItemKvSpec : public TDBGridFilterPopupListboxItemKv {
  DECLARE_CLASS(TPopupListboxItemKvSpec, TDBGridFilterPopupListboxItemKv)
 public:
  explicit TPopupListboxItemKvSpec(TPopupListboxItemKvSpecType AType) : FType(Byte(AType)) {}
  bool IsDataItem() override { return false; }
  TPopupListboxItemKvSpecType GetType() const { return TPopupListboxItemKvSpecType(FType); }

 private:
  Byte FType;
};

// A data value row with a check box.
class TPopupListboxItemKvData : public TDBGridFilterPopupListboxItemKv {
  DECLARE_CLASS(TPopupListboxItemKvData, TDBGridFilterPopupListboxItemKv)
};
