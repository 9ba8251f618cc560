#pragma once
// DBGridKvFindDlgs: the data grid's "find text" window. It collects the text, the column (or all
// of them), the kind of match, the direction and the tree range, and each press of its find button
// is one LocateText of the grid. One dialog, made on first use and owned by the application,
// serves every grid; the unit's start (DBGridKvAccessoriesStartup's) puts ExecuteDBGridKvFindDialog
// into the grid's find-dialog seam.

#include "framework/Forms.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"

class TButton;
class TDBCheckBoxKv;
class TDBComboBoxKv;
class TLabel;

class TDBGridKvFindDlg : public TForm {
  DECLARE_CLASS(TDBGridKvFindDlg, TForm)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_SETTINGCHANGE, TMessage, WMSettingChange)
    MESSAGE_HANDLER(CM_BIDIMODECHANGED, TMessage, CMBiDiModeChanged)
  END_MESSAGE_MAP

 public:
  // Read from its form resource.
  explicit TDBGridKvFindDlg(TComponent* AOwner);

  // Binds the dialog to AGrid and shows it: modal, or on top of the application while the user
  // goes on in the grid. ColumnFields, when not empty, replaces the grid's visible columns in the
  // column list; ColumnFieldName goes unread.
  virtual void Execute(TCustomDBGridKv* AGrid, const String& Text, const String& ColumnFieldName,
                       const TColumnFieldsArrKv& ColumnFields, bool Modal);
  // The texts from the family's language constants; the lists keep their chosen entries.
  virtual void UpdateLanguageTexts();
  // Refills the column list from the given columns or the grid's visible ones, with the
  // all-columns entry last unless the grid selects whole rows.
  void FillColumnsList();
  TCustomDBGridKv* GetGrid() const { return FGrid; }

  // One search step.
  void bFindClick(TObject* Sender);
  void bCancelClick(TObject* Sender);
  void cbTextChange(TObject* Sender);
  void cbFindInChange(TObject* Sender);
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

  PUBLISHED_DECL(TDBGridKvFindDlg);

  TLabel* Label1 = nullptr;
  TDBComboBoxKv* cbText = nullptr;
  TLabel* Label2 = nullptr;
  TDBComboBoxKv* cbFindIn = nullptr;
  TLabel* cbMatchType = nullptr;
  TDBComboBoxKv* cbMatchinType = nullptr;
  TLabel* Label3 = nullptr;
  TDBComboBoxKv* cbFindDirection = nullptr;
  TDBCheckBoxKv* cbCharCase = nullptr;
  TDBCheckBoxKv* cbUseFormat = nullptr;
  TButton* bFind = nullptr;
  TButton* bCancel = nullptr;
  TLabel* Label4 = nullptr;
  TDBComboBoxKv* dbcTreeFindRange = nullptr;

  // No search has found anything since the parameters last changed.
  bool IsFirstTry = true;
  // The form's height as designed, with the tree row.
  Integer FSourceHeight = 0;
  // The controls are mirrored for a right-to-left layout.
  bool ChildrenRightToLeft = false;

 protected:
  void Loaded() override;
  void WMSettingChange(TMessage& Message);
  void CMBiDiModeChanged(TMessage& Message);

 private:
  // The column of the chosen entry; null for none, for the all-columns entry and for a column the
  // grid no longer has.
  TColumnKv* ChosenColumn();

  TComponentRef<TCustomDBGridKv> FGrid;
  TColumnFieldsArrKv FColumnFields;
};

// Runs the program's one find dialog (made on first use) for Grid.
void ExecuteDBGridKvFindDialog(TCustomDBGridKv* Grid, const String& Text, const String& ColumnFieldName,
                               const TColumnFieldsArrKv& ColumnFields, bool Modal);
// The program's find dialog; null before its first use.
TDBGridKvFindDlg* DBGridKvFindDlg();

// The unit's start and end, run by DBGridKvAccessoriesStartup and DBGridKvAccessoriesShutdown: the
// dialog's classes registered and the grid's find-dialog seam filled, then emptied.
void DBGridKvFindDlgsStartup();
void DBGridKvFindDlgsShutdown();
