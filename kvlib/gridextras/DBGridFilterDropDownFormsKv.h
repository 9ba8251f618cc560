#pragma once
// DBGridFilterDropDownFormsKv: the filter drop-down form of a data grid column, the one a title's
// filter button opens. Above the search box and the value list it has a column of commands: sort
// ascending and descending (only for a title button of a grid that marks sorting itself), clear
// every filter, clear the column's filter and the custom filter dialog. A command closes the form
// with Cancel before it runs, so the ticks are never applied with it. The shared command rows live as
// long as the program; the unit's start (run by DBGridKvAccessoriesStartup) puts
// GetDBGridFilterDropDownForm into the grid's DBGridFilterDropDownFormProc.

#include "kvlib/dbgrid/dbgridkv/FilterEditing.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/gridextras/FilterDropDownFormsKv.h"

class TCustomDBGridKv;
class TDBGridFilterDropDownForm;

// This unit's own command kinds and row base (the grid's filter list has rows of the same names).
namespace DBGridFilterDropDownFormsKv {

DECLARE_ENUM(TPopupListboxItemKvSpecType, ptFilterSpecItemClearFilter, ptFilterSpecItemClearColumnFilter,
             ptFilterSpecItemDialog, ptFilterApply)

// A command row of the grid form; Sender of its Execute is the form's check list.
class TDDFormFilterPopupListboxItemKv : public TCustomListboxItemKv {
  DECLARE_CLASS(TDDFormFilterPopupListboxItemKv, TCustomListboxItemKv)
 public:
  bool IsDataItem() override { return false; }
  static TDBGridFilterDropDownForm* FormOf(TCustomListboxKv* Sender);
};

}  // namespace DBGridFilterDropDownFormsKv

// Sorts the form's column: its title's marker becomes the state, then the grid sorts.
class TDDFormListboxItemKvSort : public DBGridFilterDropDownFormsKv::TDDFormFilterPopupListboxItemKv {
  DECLARE_CLASS(TDDFormListboxItemKvSort, DBGridFilterDropDownFormsKv::TDDFormFilterPopupListboxItemKv)
 public:
  explicit TDDFormListboxItemKvSort(TSortMarkerKv ASortState) : FSortState(ASortState) {}
  TSortMarkerKv GetSortState() const { return FSortState; }
  void Execute(TCustomListboxKv* Sender, Integer ItemIndex, const TPoint& InItemPos, TShiftState Shift) override;

 private:
  TSortMarkerKv FSortState;
};

// Clears every filter, clears the column's, runs the custom filter dialog or applies the ticks.
class TDDFormListboxItemKvSpec : public DBGridFilterDropDownFormsKv::TDDFormFilterPopupListboxItemKv {
  DECLARE_CLASS(TDDFormListboxItemKvSpec, DBGridFilterDropDownFormsKv::TDDFormFilterPopupListboxItemKv)
 public:
  explicit TDDFormListboxItemKvSpec(DBGridFilterDropDownFormsKv::TPopupListboxItemKvSpecType AType) : FType(AType) {}
  DBGridFilterDropDownFormsKv::TPopupListboxItemKvSpecType GetType() const { return FType; }
  void Execute(TCustomListboxKv* Sender, Integer ItemIndex, const TPoint& InItemPos, TShiftState Shift) override;

 private:
  DBGridFilterDropDownFormsKv::TPopupListboxItemKvSpecType FType;
};

// A menu command that shows its sort direction's marker at its leading end.
class TDBGridMenuButtonKv : public TMenuButtonKv {
  DECLARE_CLASS(TDBGridMenuButtonKv, TMenuButtonKv)
 public:
  using TMenuButtonKv::TMenuButtonKv;
  virtual void DrawSortMarker(const TRect& ARect);
  TSortMarkerKv GetSortState() const { return FSortState; }
  void SetSortState(TSortMarkerKv Value) { FSortState = Value; }

 protected:
  void Paint() override;

  TSortMarkerKv FSortState = smNoneKv;
};

class TDBGridFilterDropDownForm : public TFilterDropDownForm, public IDBGridFilterDropDownFormKv {
  DECLARE_CLASS(TDBGridFilterDropDownForm, TFilterDropDownForm)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_SETTINGCHANGE, TMessage, WMSettingChange)
  END_MESSAGE_MAP
 public:
  // Streams the form's resource.
  explicit TDBGridFilterDropDownForm(TComponent* AOwner);
  ~TDBGridFilterDropDownForm() override;

  // Closes the form with Cancel, then runs the button's command.
  virtual void MenuButtonClick(TObject* Sender);
  void RealignControls() override;
  // The list shows whole rows: the offered height loses what would show of a partial row.
  bool CanResize(Integer& NewWidth, Integer& NewHeight) override;

  void CustomDropDownFormKvCreate(TObject* Sender);

  // What the grid asks of its filter form.
  void SetFilterColumn(TColumnKv* Column) override;
  TStrings* GetBaseList() override { return FBaseList.get(); }
  void InitDataForBaseList() override { TFilterDropDownForm::InitDataForBaseList(); }
  std::vector<bool>& GetListValuesCheckingState() override { return FListValuesCheckingState; }

  // The column of the last opening while its grid lives and still has it, else nil: the form
  // outlives every grid.
  TColumnKv* GetColumn() const;
  // The column's grid, or nil.
  TCustomDBGridKv* GetGrid() const;

  PUBLISHED_DECL(TDBGridFilterDropDownForm);

  TColumnKv* FColumn = nullptr;  // set by the grid before each opening
  TComponentRef<TCustomDBGridKv> FColumnGrid;
  TDBGridMenuButtonKv* FSortButton1 = nullptr;
  TDBGridMenuButtonKv* FSortButton2 = nullptr;
  TDBGridMenuButtonKv* FLineMenuButton1 = nullptr;
  TDBGridMenuButtonKv* FClearFilterButton = nullptr;
  TDBGridMenuButtonKv* FClearColumnFilterButton = nullptr;
  TDBGridMenuButtonKv* FCustomFilterButton = nullptr;
  TDBGridMenuButtonKv* FLineMenuButton2 = nullptr;

 protected:
  void WMSettingChange(TMessage& Message);

 private:
  void UpdateCommandCaptions();
};

// The shared grid form, made on first use with the application as owner.
TCustomDropDownFormKv* GetDBGridFilterDropDownForm();

// The unit's start and end, run by DBGridKvAccessoriesStartup and DBGridKvAccessoriesShutdown.
void DBGridFilterDropDownFormsKvStartup();
void DBGridFilterDropDownFormsKvShutdown();
