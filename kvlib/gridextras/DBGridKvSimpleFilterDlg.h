#pragma once
// DBGridKvSimpleFilterDlg: the "custom filter" dialog of a grid column. It edits the column's
// filter as at most two conditions (an operator phrase and an operand) joined by "and" or "or",
// and on OK writes them as the column filter's text, which the filter parses; a text the parser
// refuses keeps the dialog open with the parser's message and the filter as it was. One dialog,
// made on first use and owned by the application, serves every grid; the unit's start (run by
// DBGridKvAccessoriesStartup) puts ExecuteDBGridKvSimpleFilterDialog into the grid's custom-filter
// seam.

#include "framework/Forms.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

class TBevel;
class TButton;
class TComboBox;
class TCustomComboBox;
class TDBComboBoxKv;
class TEdit;
class TLabel;
class TRadioButton;
class TSTColumnFilterKv;

// The operator codes the operator lists carry as item objects: 0 is the empty entry (the operand
// alone), 7 to 14 the patterns, 17 and 18 the blank tests.
namespace simplefilterdlg {
constexpr Integer CodeNone = 0, CodeEquals = 1, CodeNotEqual = 2, CodeGreater = 3, CodeGreaterOrEqual = 4,
                  CodeLess = 5, CodeLessOrEqual = 6, CodeBeginsWith = 7, CodeNotBeginsWith = 8, CodeEndsWith = 9,
                  CodeNotEndsWith = 10, CodeContains = 11, CodeNotContains = 12, CodeLike = 13, CodeNotLike = 14,
                  CodeInList = 15, CodeNotInList = 16, CodeBlank = 17, CodeNotBlank = 18;
}  // namespace simplefilterdlg

class TDBGridKvSimpleFilterDialog : public TForm {
  DECLARE_CLASS(TDBGridKvSimpleFilterDialog, TForm)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_SETTINGCHANGE, TMessage, WMSettingChange)
    MESSAGE_HANDLER(CM_BIDIMODECHANGED, TMessage, CMBiDiModeChanged)
  END_MESSAGE_MAP

 public:
  // Read from its form resource.
  explicit TDBGridKvSimpleFilterDialog(TComponent* AOwner);

  // The texts from the family's language constants; the operator lists keep their choice.
  virtual void UpdateLanguageTexts();

  // Fills the dialog for Column: both operator lists, both operand boxes, and the conditions of
  // the column's filter.
  void Init();
  // The operator phrases; the pattern operators only where the column's operand may be text.
  void InitSignComboBox(TCustomComboBox* SignComboBox);
  // Places the operand box over the hidden edit at Pos and fills it with the column's values.
  void InitValuesComboBox(TDBComboBoxKv* ValuesCombo, const TRect& Pos);
  // The column's distinct values; a lookup column's keys become the display texts.
  void FillColumnValueList(TStrings* Items);
  void FillDialogFromColumnFilter(TSTColumnFilterKv* ColumnFilter);
  void FillDialogFromColumnFilter1(TSTFilterOperatorKv Operator, const Variant& Operand, TDBComboBoxKv* ValuesCombo,
                                   TCustomComboBox* SignComboBox);
  // Writes both conditions to the column filter (which parses them; its error passes out).
  void SetFilterFromDialog();
  // One condition's text; empty when neither an operator nor an operand is given.
  void SetFilterFromDialog1(String& Text, TCustomComboBox* SignComboBox, TDBComboBoxKv* ValuesCombo);
  // The operator code chosen in a list (0 when none).
  static Integer SelectedCode(TCustomComboBox* SignComboBox);
  // Chooses the entry of Code; nothing chosen when the list does not offer it.
  static void SelectCode(TCustomComboBox* SignComboBox, Integer Code);

  void FormCreate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void DBComboBoxKv1Change(TObject* Sender);

  PUBLISHED_DECL(TDBGridKvSimpleFilterDialog);

  TLabel* Label1 = nullptr;
  TBevel* Bevel1 = nullptr;
  TComboBox* ComboBox1 = nullptr;
  TEdit* Edit1 = nullptr;
  TRadioButton* rbAnd = nullptr;
  TRadioButton* rbOr = nullptr;
  TComboBox* ComboBox2 = nullptr;
  TEdit* Edit2 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TButton* bOk = nullptr;
  TButton* bCancel = nullptr;
  TDBComboBoxKv* DBComboBoxKv1 = nullptr;
  TDBComboBoxKv* DBComboBoxKv2 = nullptr;

  // The column being edited (set on every opening, null again once the dialog closed).
  TColumnKv* Column = nullptr;
  // The controls are mirrored for a right-to-left layout.
  bool ChildrenRightToLeft = false;

 protected:
  void Loaded() override;
  void WMSettingChange(TMessage& Message);
  void CMBiDiModeChanged(TMessage& Message);

 private:
  // The operand type the column's filter text is read with.
  TSTOperandTypeKv OperandType();
};

// Runs the program's one custom filter dialog (made on first use) for Column; true when it closed
// with OK (the column filter is then written).
bool ExecuteDBGridKvSimpleFilterDialog(TColumnKv* Column);
// The program's custom filter dialog; null before its first use.
TDBGridKvSimpleFilterDialog* DBGridKvSimpleFilterDialog();

// The unit's start and end, run by DBGridKvAccessoriesStartup and DBGridKvAccessoriesShutdown: the
// dialog's classes registered and the grid's custom-filter seam filled, then emptied.
void DBGridKvSimpleFilterDlgStartup();
void DBGridKvSimpleFilterDlgShutdown();
