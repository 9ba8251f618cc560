#pragma once
// TInplaceFilterEditKv: the editor of the filter row, a combo owned by the grid that edits one
// column's filter text at a time; and the row objects of the filter drop-down lists (a
// separator, the two sort commands, the six special commands and the data rows), one shared
// instance of each for the whole program.

#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/editors/dbctrls/DBComboBoxKv.h"
#include "kvlib/grids/gridskv/ListBoxes.h"

class TGridDataGroupLevelKv;
class TSTColumnFilterKv;

class TInplaceFilterEditKv : public TDBComboBoxKv {
  DECLARE_CLASS(TInplaceFilterEditKv, TDBComboBoxKv)
 public:
  explicit TInplaceFilterEditKv(TComponent* AOwner) : TDBComboBoxKv(AOwner) {}
  // The column whose filter is edited; nil while idle.
  TColumnKv* GetColumn() const { return FColumn; }
  void SetColumn(TColumnKv* Value) { FColumn = Value; }
  TCustomDBGridKv* GetGrid();
  // The whole text.
  void SelectAll();
  // Keeps the list open while a data row rebuilds the filter from it.
  void CloseUp(bool Accept) override;
  // Starts with no row selected, in the grid's selection look.
  void DropDown(TEditButtonKv* AEditButton) override;
  // Steps to the next (or previous) data row of the list; command rows are passed over.
  void SelectNextValue(bool IsPrior) override;
  // Typing never moves the list's selection.
  void UpdateItemIndex() override {}
  void UpdatePopupItemIndex() override {}
  // The list in the grid's colour and font.
  TColor GetPopupColor() override;
  TFont* GetPopupFont() override;
  TRect GetEditRect(const TRect& ClientRect) override;

 protected:
  bool DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) override;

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
 public:
  // ---- New virtual operations, in slot order --------------------------------------------------
  // The column the list filters: the grid's in-title list column, or the filter editor's column.
  virtual TColumnKv* GetColumn(TCustomListboxKv* Sender);
  // The group level whose in-title list this is; nil otherwise.
  virtual TGridDataGroupLevelKv* GetGroupLevel(TCustomListboxKv* Sender);

 protected:
  // The row's rectangle less the marker area at its leading edge (always the left with Left).
  static TRect TextRect(TCustomListboxKv* Sender, const TRect& ARect, bool Left);
  static TRect MarkerRect(TCustomListboxKv* Sender, const TRect& ARect);
  static Integer MarkerWidth();
};

// A separator row.
class TPopupListboxItemKvLine : public TDBGridFilterPopupListboxItemKv {
  DECLARE_CLASS(TPopupListboxItemKvLine, TDBGridFilterPopupListboxItemKv)
 public:
  bool IsDataItem() override { return false; }
  void DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State, const TRect& ARect) override;
  bool CloseOnExecute(TCustomListboxKv*, Integer) override { return false; }
};

// A sort command: ascending (smUpKv) or descending (smDownKv).
class TPopupListboxItemKvSort : public TDBGridFilterPopupListboxItemKv {
  DECLARE_CLASS(TPopupListboxItemKvSort, TDBGridFilterPopupListboxItemKv)
 public:
  explicit TPopupListboxItemKvSort(TSortMarkerKv ASortState) : FSortState(ASortState) {}
  bool IsDataItem() override { return false; }
  TSortMarkerKv GetSortState() const { return FSortState; }
  void DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State, const TRect& ARect) override;
  void Execute(TCustomListboxKv* Sender, Integer ItemIndex, const TPoint& InItemPos, TShiftState Shift) override;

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
  void DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State, const TRect& ARect) override;
  void Execute(TCustomListboxKv* Sender, Integer ItemIndex, const TPoint& InItemPos, TShiftState Shift) override;

 private:
  Byte FType;
};

// A data value row with a check box.
class TPopupListboxItemKvData : public TDBGridFilterPopupListboxItemKv {
  DECLARE_CLASS(TPopupListboxItemKvData, TDBGridFilterPopupListboxItemKv)
 public:
  // An empty value shows the language text for empties.
  void GetDisplayText(TCustomListboxKv* Sender, Integer ItemIndex, String& Text) override;
  void DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State, const TRect& ARect) override;
  // A press and a release on other rows set the whole range to the negation of the pressed row.
  void MouseDown(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button, TShiftState Shift,
                 const TPoint& Pos) override;
  void MouseMove(TCustomListboxKv* Sender, Integer ItemIndex, TShiftState Shift, const TPoint& Pos) override;
  void MouseUp(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button, TShiftState Shift,
               const TPoint& Pos) override;
  void KeyPress(TCustomListboxKv*, Integer, Char&, TShiftState, bool&) override {}
  // Toggles the row; without the editor's keep-flag the other rows are unchecked first.
  void Execute(TCustomListboxKv* Sender, Integer ItemIndex, const TPoint& InItemPos, TShiftState Shift) override;
  bool CloseOnExecute(TCustomListboxKv*, Integer) override { return false; }

 private:
  // The range rebuild of a release; the list stays open.
  void CheckRange(TCustomListboxKv* Sender, TSTColumnFilterKv* Filter, Integer Down, Integer Hover);
};
