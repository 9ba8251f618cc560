#pragma once
// DBGridKvCustomizeColumnsDialogs: the "Columns setup" dialog. It lists a data grid's columns in
// one record storage shown by two in-memory tables, the visible columns on the left and the hidden
// ones on the right, where the user hides, shows, orders and sizes them; only OK writes the
// settings back to the grid. Each call makes a dialog and frees it. The unit's start (run by
// DBGridKvAccessoriesStartup) fills the data grid's customise-columns seam.

#include <vector>

#include "framework/Forms.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"

class TButton;
class TCustomGridKv;
class TMemoryRecordKv;
struct TGridCoord;
class TCustomMemTableKv;
class TDataSource;
class TDBGridKv;
class TLabel;
class TMemTableKv;
class TPanel;
class TSpeedButtonKv;

class TDBGridKvCustomizeColumnsDialog : public TForm {
  DECLARE_CLASS(TDBGridKvCustomizeColumnsDialog, TForm)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_SETTINGCHANGE, TMessage, WMSettingChange)
    MESSAGE_HANDLER(CM_BIDIMODECHANGED, TMessage, CMBiDiModeChanged)
  END_MESSAGE_MAP

 public:
  // Read from the form resource of its class or of the nearest ancestor that has one.
  explicit TDBGridKvCustomizeColumnsDialog(TComponent* AOwner);

  // ---- New virtual operations, in slot order
  // The texts from the family's language constants.
  virtual void UpdateLanguageTexts();
  // Every column of the grid's collection, in index order.
  virtual void FillColumnsList(TCustomDBGridKv* Grid, std::vector<TColumnKv*>& List);
  // The title caption, its levels ("A|B") joined by " - ".
  virtual String GetColumnCaption(TColumnKv* Column);
  // Lists Grid's columns, one record each in the grid's order; a size with both sides non-zero
  // becomes the form's.
  virtual void InitDialog(TCustomDBGridKv* Grid, const TSize& AFormSize);
  // Each record in storage order gives its column the width, the visibility and its position,
  // inside one update bracket of the column collection.
  virtual void AssignBackColumnSettings(TCustomMemTableKv* Table, TCustomDBGridKv* Grid);

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void bHideClick(TObject* Sender);
  void bShowClick(TObject* Sender);
  void bMoveUpClick(TObject* Sender);
  void bMoveDownClick(TObject* Sender);
  void bSetWidthClick(TObject* Sender);
  void GridVisibleColumnsCellMouseClick(TCustomGridKv* Grid, TGridCoord Cell, TMouseButton Button, TShiftState Shift,
                                        Integer X, Integer Y, bool& Processed);
  void GridHiddenColumnsCellMouseClick(TCustomGridKv* Grid, TGridCoord Cell, TMouseButton Button, TShiftState Shift,
                                       Integer X, Integer Y, bool& Processed);
  void GridVisibleColumnsKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void GridHiddenColumnsKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

  PUBLISHED_DECL(TDBGridKvCustomizeColumnsDialog);

  TPanel* Panel1 = nullptr;
  TPanel* PanelVisibleColumns = nullptr;
  TLabel* Label1 = nullptr;
  TDBGridKv* GridVisibleColumns = nullptr;
  TPanel* PanelButtons = nullptr;
  TSpeedButtonKv* bSetWidth = nullptr;
  TSpeedButtonKv* bMoveUp = nullptr;
  TSpeedButtonKv* bMoveDown = nullptr;
  TSpeedButtonKv* bHide = nullptr;
  TSpeedButtonKv* bShow = nullptr;
  TPanel* PanelHiddenColumns = nullptr;
  TLabel* Label2 = nullptr;
  TDBGridKv* GridHiddenColumns = nullptr;
  TButton* bOk = nullptr;
  TButton* bCancel = nullptr;
  TMemTableKv* MemTableKv1 = nullptr;
  TMemTableKv* MemTableKv2 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TDataSource* DataSource2 = nullptr;

  // The grid being set up.
  TComponentRef<TCustomDBGridKv> DBGrid;
  // The size given and handed back: it follows the form once the form has been activated.
  TSize FormSize{0, 0};
  bool Activated = false;
  // The controls are mirrored for a right-to-left layout.
  bool ChildrenRightToLeft = false;

 protected:
  void Loaded() override;
  void WMSettingChange(TMessage& Message);
  void CMBiDiModeChanged(TMessage& Message);

 private:
  // Sets Visible on the selected records of Grid's table, or on its current one.
  void SetVisibleOfChosen(TDBGridKv* Grid, TMemTableKv* Table, bool Visible);
  // The selected records of the left list in the selection's order (the current one selected
  // first when none is); empty when the list is empty.
  std::vector<TMemoryRecordKv*> ChosenVisibleRecords();
};
using TDBGridKvCustomizeColumnsDialogClass = TClassRef<TDBGridKvCustomizeColumnsDialog>;

// Runs a dialog of FormClass (null: TDBGridKvCustomizeColumnsDialog; another class must descend
// from it) for Grid, owned by the application and freed afterwards. FormSize goes in and comes
// back as the dialog left it, whatever the result; true when the user chose OK.
bool ExecuteDBGridKvCustomizeColumnsDialog(TCustomDBGridKv* Grid, TSize& FormSize, TFormClass FormClass);

// The unit's start and end, run by DBGridKvAccessoriesStartup and DBGridKvAccessoriesShutdown: the
// dialog's classes registered and the grid's customise-columns seam filled, then emptied.
void DBGridKvCustomizeColumnsDialogsStartup();
void DBGridKvCustomizeColumnsDialogsShutdown();
