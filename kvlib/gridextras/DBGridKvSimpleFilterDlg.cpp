/*
 * Runs a modal dialog that edits one grid column's filter as two conditions joined by AND or OR.
 * On opening, the column's parsed expression is split into a phrase and an operand text for each
 * row; on OK the rows are joined into one expression string and handed back to the column filter.
 * Condition codes link both directions: they index the operator table and the phrase list, and
 * travel as the object attached to each combo item. A single form instance is created on first use
 * and then reused, so Column must be set before Init, and Init must run before the form is shown.
 */
#include "kvlib/gridextras/DBGridKvSimpleFilterDlg.h"

#include <memory>

#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

// Publishes the handlers by name, which is how event bindings in a streamed form find them.
PUBLISHED_DEF(TDBGridKvSimpleFilterDialog) {
  METHOD(FormCreate);
  METHOD(FormCloseQuery);
  METHOD(DBComboBoxKv1Change);
}

namespace DBGridKvSimpleFilterDlg {

using namespace simplefilterdlg;

TComponentRef<TDBGridKvSimpleFilterDialog>& Shared() {
  static TComponentRef<TDBGridKvSimpleFilterDialog> Dialog;
  return Dialog;
}


// What each code writes: the operator and the wildcards around the operand.
struct TCodeText {
  const wchar_t* Operator;
  // Wildcards go inside the quotes of a text operand: "contains" with abc is written as ~'%abc%'.
  bool PercentBefore, PercentAfter;
};
// Indexed directly by condition code, so the rows must keep the order of the codes and of the
// phrases in InitSignComboBox. The last two entries carry their operand in the operator text.
const TCodeText CodeTexts[] = {
    {L"", false, false},   {L"=", false, false},   {L"<>", false, false},  {L">", false, false},
    {L">=", false, false}, {L"<", false, false},   {L"<=", false, false},  {L"~", false, true},
    {L"!~", false, true},  {L"~", true, false},    {L"!~", true, false},   {L"~", true, true},
    {L"!~", true, true},   {L"~", false, false},   {L"!~", false, false},  {L"in", false, false},
    {L"!in", false, false}, {L"=Null", false, false}, {L"<>Null", false, false},
};

// Relies on the pattern codes being contiguous, from "begins with" to "not like".
bool IsPatternCode(Integer Code) { return Code >= CodeBeginsWith && Code <= CodeNotLike; }

}  // namespace DBGridKvSimpleFilterDlg

using namespace simplefilterdlg;

TDBGridKvSimpleFilterDialog::TDBGridKvSimpleFilterDialog(TComponent* AOwner) : TForm(AOwner) {}

// Binds each field to the child component of the same name. The other methods use these pointers
// without a null check, so the names here must match those in the form.
void TDBGridKvSimpleFilterDialog::Loaded() {
  Label1 = RequireComponent<TLabel>(this, L"Label1");
  Bevel1 = RequireComponent<TBevel>(this, L"Bevel1");
  ComboBox1 = RequireComponent<TComboBox>(this, L"ComboBox1");
  Edit1 = RequireComponent<TEdit>(this, L"Edit1");
  rbAnd = RequireComponent<TRadioButton>(this, L"rbAnd");
  rbOr = RequireComponent<TRadioButton>(this, L"rbOr");
  ComboBox2 = RequireComponent<TComboBox>(this, L"ComboBox2");
  Edit2 = RequireComponent<TEdit>(this, L"Edit2");
  Label2 = RequireComponent<TLabel>(this, L"Label2");
  Label3 = RequireComponent<TLabel>(this, L"Label3");
  bOk = RequireComponent<TButton>(this, L"bOk");
  bCancel = RequireComponent<TButton>(this, L"bCancel");
  DBComboBoxKv1 = RequireComponent<TDBComboBoxKv>(this, L"DBComboBoxKv1");
  DBComboBoxKv2 = RequireComponent<TDBComboBoxKv>(this, L"DBComboBoxKv2");
  inherited::Loaded();
}

void TDBGridKvSimpleFilterDialog::FormCreate(TObject*) {
  GetFont()->SetName(L"Segoe UI");
  UpdateLanguageTexts();
  // Records that the children stand in their unmirrored layout; CMBiDiModeChanged compares against
  // it.
  ChildrenRightToLeft = false;
}

// Runs at creation and again on every settings change, so it must also cope with combo boxes that
// are already filled and have a selection.
void TDBGridKvSimpleFilterDialog::UpdateLanguageTexts() {
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  SetCaption(T->GetDBGridKvSimpleFilterDialog_Caption());
  Label1->SetCaption(T->GetDBGridKvSimpleFilterDialog_ShowRecordsWhere());
  Label2->SetCaption(T->GetDBGridKvSimpleFilterDialog_OneCharWildcardInfo());
  Label3->SetCaption(T->GetDBGridKvSimpleFilterDialog_SeveralCharsWildcardInfo());
  rbOr->SetCaption(T->GetDBGridKvSimpleFilterDialog_Or_Caption());
  rbAnd->SetCaption(T->GetDBGridKvSimpleFilterDialog_And_Caption());
  bOk->SetCaption(T->GetOKButtonKv());
  bCancel->SetCaption(T->GetCancelButtonKv());
  // The phrases of lists already filled follow the language; the chosen codes stay.
  for (TCustomComboBox* Box : {static_cast<TCustomComboBox*>(ComboBox1), static_cast<TCustomComboBox*>(ComboBox2)})
    if (Box->GetItems()->GetCount() > 0) {
      // The code is saved rather than the index because refilling clears the list. -1 marks a box
      // with no selection, which SelectedCode alone would report as CodeNone.
      const Integer Code = Box->GetItemIndex() >= 0 ? SelectedCode(Box) : -1;
      InitSignComboBox(Box);
      if (Code >= 0) SelectCode(Box, Code);
    }
}

void TDBGridKvSimpleFilterDialog::WMSettingChange(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateLanguageTexts();
}

void TDBGridKvSimpleFilterDialog::CMBiDiModeChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  // Flipping mirrors the current positions, so a second flip would undo the first. The flag limits
  // it to one flip per real change of alignment.
  if (UseRightToLeftAlignment() != ChildrenRightToLeft) {
    FlipChildren(true);
    ChildrenRightToLeft = !ChildrenRightToLeft;
  }
}

// Decides whether operands are quoted and whether pattern conditions are offered.
TSTOperandTypeKv TDBGridKvSimpleFilterDialog::OperandType() {
  // As the column filter reads its text: a lookup or a key pick list is text, else the field's type.
  if (!Column) return botNon;
  // Tested before the field type because the user sees display text, not keys: an integer key
  // field with an active lookup counts as text here.
  if (TDBLookupDataKv* Lookup = Column->GetLookupParams(); Lookup && Lookup->GetLookupActive()) return botString;
  if (Column->GetKeyList()->GetCount() > 0 && Column->GetPickList()->GetCount() > 0) return botString;
  if (TField* Field = Column->GetField()) return STFldTypeMapKv[Field->GetDataType()];
  // With no field to ask, the type comes from the expression the filter currently holds.
  return Column->GetSTFilter()->Expression().ExpressionType;
}

void TDBGridKvSimpleFilterDialog::InitSignComboBox(TCustomComboBox* SignComboBox) {
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  const TSTOperandTypeKv Type = OperandType();
  // Patterns are left out only when a field exists and its type is number, date or boolean. A
  // column without a field gets them whatever type its expression has.
  const bool Patterns =
      !Column || !Column->GetField() || (Type != botNumber && Type != botDateTime && Type != botBoolean);
  // The position of each phrase is its condition code, in the same order as CodeTexts.
  const String Phrases[] = {String(),
                            T->GetSimpFilter_equals(),
                            T->GetSimpFilter_does_not_equal(),
                            T->GetSimpFilter_is_greate_than(),
                            T->GetSimpFilter_is_greate_than_or_equall_to(),
                            T->GetSimpFilter_is_less_than(),
                            T->GetSimpFilter_is_less_than_or_equall_to(),
                            T->GetSimpFilter_begins_with(),
                            T->GetSimpFilter_does_not_begin_with(),
                            T->GetSimpFilter_ends_with(),
                            T->GetSimpFilter_does_not_end_with(),
                            T->GetSimpFilter_contains(),
                            T->GetSimpFilter_does_not_contain(),
                            T->GetSimpFilter_like(),
                            T->GetSimpFilter_not_like(),
                            T->GetSimpFilter_in_list(),
                            T->GetSimpFilter_not_in_list(),
                            T->GetSimpFilter_is_blank(),
                            T->GetSimpFilter_is_not_blank()};
  TStrings* Items = SignComboBox->GetItems();
  Items->BeginUpdate();
  Items->Clear();
  // The code is stored with the item because skipped patterns make index and code differ: for a
  // number field "in list" sits at index 7 but has code 15.
  for (Integer Code = CodeNone; Code <= CodeNotBlank; ++Code)
    if (Patterns || !DBGridKvSimpleFilterDlg::IsPatternCode(Code))
      Items->AddObject(Phrases[Code], reinterpret_cast<TObject*>(intptr_t(Code)));
  Items->EndUpdate();
  SignComboBox->SetDropDownCount(Items->GetCount());
}

// Gives CodeNone both for the empty entry and for no selection; a caller that must tell them apart
// checks the item index first.
Integer TDBGridKvSimpleFilterDialog::SelectedCode(TCustomComboBox* SignComboBox) {
  const Integer Index = SignComboBox->GetItemIndex();
  if (Index < 0 || Index >= SignComboBox->GetItems()->GetCount()) return CodeNone;
  return Integer(reinterpret_cast<intptr_t>(SignComboBox->GetItems()->GetObjects(Index)));
}

// Searches by stored code, since the index depends on whether patterns were listed. A code that is
// not in the list clears the selection.
void TDBGridKvSimpleFilterDialog::SelectCode(TCustomComboBox* SignComboBox, Integer Code) {
  TStrings* Items = SignComboBox->GetItems();
  for (Integer I = 0; I < Items->GetCount(); ++I)
    if (Integer(reinterpret_cast<intptr_t>(Items->GetObjects(I))) == Code) {
      SignComboBox->SetItemIndex(I);
      return;
    }
  SignComboBox->SetItemIndex(-1);
}

void TDBGridKvSimpleFilterDialog::InitValuesComboBox(TDBComboBoxKv* ValuesCombo, const TRect& Pos) {
  ValuesCombo->SetBounds(Pos.Left, Pos.Top, Pos.Width(), Pos.Height());
  ValuesCombo->SetVisible(true);
  ValuesCombo->GetItems()->Clear();
  if (Column && Column->GetCurrentFieldValueList()) FillColumnValueList(ValuesCombo->GetItems());
  // The form is reused, so text left from the previous opening has to be cleared.
  ValuesCombo->SetText(String());
}

// Offers the column's distinct values as operands. For an active lookup with a single key field on
// a memory table grid, the listed values are keys and are translated to display text; otherwise
// they are added unchanged.
void TDBGridKvSimpleFilterDialog::FillColumnValueList(TStrings* Items) {
  IMemTableDataFieldValueListKv* List = Column ? Column->GetCurrentFieldValueList() : nullptr;
  if (!List) return;
  TStrings* Values = List->GetValues();
  TDBLookupDataKv* Lookup = Column->GetLookupParams();
  TCustomDBGridKv* Grid = Column->GetGrid();
  // A semicolon separates several key field names, and one text value cannot locate a compound
  // key.
  const bool KeyLookup = Lookup && Lookup->GetLookupActive() && Grid && Grid->IsMemTableDataSet() &&
                         Pos(L";", Lookup->GetKeyFieldNames()) == 0;
  TDataSet* LookupDataSet = KeyLookup ? Lookup->GetLookupDataSet() : nullptr;
  // The const reference keeps the temporary array alive until the method ends.
  const TFieldsArrKv& LookupKeys = KeyLookup ? Lookup->GetLookupKeyFields() : TFieldsArrKv();
  const bool TextKey = !LookupKeys.empty() && IsStringFieldType(LookupKeys[0]->GetDataType());
  Items->BeginUpdate();
  try {
    for (Integer I = 0; I < Values->GetCount(); ++I) {
      const String Text = Values->GetStrings(I);
      if (!KeyLookup) {
        Items->Add(Text);
        continue;
      }
      if (!LookupDataSet || !LookupDataSet->GetActive() || !Lookup->GetLookupDisplayField()) continue;
      // Empty text can be a real key only in a text field; for other key types it stands for null.
      const Variant Key = Text.empty() && !TextKey ? Variant(Null) : Variant(Text);
      // Locate positions the lookup dataset on the matching row, so the display field must be read
      // after it succeeds. A key without a match is dropped, except null, which becomes an empty
      // entry.
      if (LookupDataSet->Locate(Lookup->GetLookupKeyFieldNames(), Key, {}))
        Items->Add(Lookup->GetLookupDisplayField()->GetAsString());
      else if (VarIsNull(Key))
        Items->Add(String());
    }
  } catch (...) {
    // Balances BeginUpdate before rethrowing; otherwise the list would stay locked for updates.
    Items->EndUpdate();
    throw;
  }
  Items->EndUpdate();
}

void TDBGridKvSimpleFilterDialog::FillDialogFromColumnFilter(TSTColumnFilterKv* ColumnFilter) {
  TSTFilterExpressionKv E = ColumnFilter->GetExpressionRec();
  // Recoding works on the local record E and must precede both row fills, which read their
  // operands from it.
  if (!ColumnFilter->GetListSource()) ColumnFilter->CheckRecodeKeyList(E, rdDataToDisplayKv);
  FillDialogFromColumnFilter1(E.Operator1, E.Operand1, DBComboBoxKv1, ComboBox1);
  // Any relation other than OR selects AND, so a filter with a single condition opens with AND
  // checked.
  if (E.Relation == foOR)
    rbOr->SetChecked(true);
  else
    rbAnd->SetChecked(true);
  FillDialogFromColumnFilter1(E.Operator2, E.Operand2, DBComboBoxKv2, ComboBox2);
}

// Shows one condition as a phrase and an operand text, the reverse of SetFilterFromDialog1. A
// pattern is recognised by its outer percent signs, which are stripped from the text because the
// chosen phrase implies them.
void TDBGridKvSimpleFilterDialog::FillDialogFromColumnFilter1(TSTFilterOperatorKv Operator, const Variant& Operand,
                                                              TDBComboBoxKv* ValuesCombo,
                                                              TCustomComboBox* SignComboBox) {
  // An absent operand (no condition, or a blank test) shows as an empty box.
  const bool Absent = VarIsEmptyParam(Operand) || VarIsEmpty(Operand) || (VarIsNull(Operand) && Operator != foIn &&
                                                                          Operator != foNotIn);
  String Text;
  if (!Absent) Text = Column ? Column->GetSTFilter()->GetOperandAsString(Operator, Operand) : VarToStr(Operand);
  // Stays -1 for an operator the switch does not know, and the sign box then keeps its selection.
  Integer Code = -1;
  switch (Operator) {
    case foNon: Code = CodeNone; break;
    case foEqual: Code = CodeEquals; break;
    case foNotEqual: Code = CodeNotEqual; break;
    case foGreaterThan: Code = CodeGreater; break;
    case foLessThan: Code = CodeLess; break;
    case foGreaterOrEqual: Code = CodeGreaterOrEqual; break;
    case foLessOrEqual: Code = CodeLessOrEqual; break;
    case foIn: Code = CodeInList; break;
    case foNotIn: Code = CodeNotInList; break;
    case foNull: Code = CodeBlank; break;
    case foNotNull: Code = CodeNotBlank; break;
    case foLike:
    case foNotLike: {
      const bool Not = Operator == foNotLike;
      SelectCode(SignComboBox, Not ? CodeNotLike : CodeLike);
      // The operand is written back in quotes: the box shows the bare pattern.
      if (Text.size() >= 2 && Text.front() == L'\'' && Text.back() == L'\'') Text = DequotedStr(Text);
      const size_t L = Text.size();
      // Only a single percent sign at an edge counts as a wildcard to strip. With %%abc neither
      // test holds, so the text stays whole under "like".
      const bool LoneStart = L >= 1 && Text[0] == L'%' && (L < 2 || Text[1] != L'%');
      const bool LoneEnd = L >= 1 && Text[L - 1] == L'%' && (L < 2 || Text[L - 2] != L'%');
      // For %abc% both tests hold: L is 5, and substr(1, 3) leaves abc under "contains".
      if (LoneStart && LoneEnd && L >= 2) {
        Code = Not ? CodeNotContains : CodeContains;
        Text = Text.substr(1, L - 2);
      } else if (LoneStart) {
        Code = Not ? CodeNotEndsWith : CodeEndsWith;
        Text = Text.substr(1);
      } else if (LoneEnd) {
        Code = Not ? CodeNotBeginsWith : CodeBeginsWith;
        Text = Text.substr(0, L - 1);
      } else {
        Code = Not ? CodeNotLike : CodeLike;
      }
      break;
    }
    default: break;
  }
  // A single text value is quoted again when written, so the box shows it bare.
  if (Code >= CodeEquals && Code <= CodeLessOrEqual && OperandType() == botString && Text.size() >= 2 &&
      Text.front() == L'\'' && Text.back() == L'\'')
    Text = DequotedStr(Text);
  if (Code >= 0) SelectCode(SignComboBox, Code);
  ValuesCombo->SetText(Text);
}

// Builds one condition as operator plus operand. In a text column "begins with" and O'Neil becomes
// ~'O''Neil%'.
void TDBGridKvSimpleFilterDialog::SetFilterFromDialog1(String& Text, TCustomComboBox* SignComboBox,
                                                       TDBComboBoxKv* ValuesCombo) {
  using DBGridKvSimpleFilterDlg::CodeTexts;
  // No selection is treated as the first entry, CodeNone, whose operator is empty.
  if (SignComboBox->GetItemIndex() < 0 && SignComboBox->GetItems()->GetCount() > 0) SignComboBox->SetItemIndex(0);
  const Integer Code = SelectedCode(SignComboBox);
  const DBGridKvSimpleFilterDlg::TCodeText& Entry = CodeTexts[Code];
  Text = Entry.Operator;
  // The operator text already holds Null, so whatever is in the value box is ignored.
  if (Code == CodeBlank || Code == CodeNotBlank) return;
  String Operand = ValuesCombo->GetText();
  if (Operand.empty()) return;
  // Wildcards are added before quoting so that they end up inside the quotes.
  if (Entry.PercentBefore) Operand = L"%" + Operand;
  if (Entry.PercentAfter) Operand += L"%";
  // Quotes inside the operand are doubled, so O'Neil reads back as O'Neil.
  if (Code >= CodeEquals && Code <= CodeNotLike && OperandType() == botString) Operand = QuotedStr(Operand);
  // List text is wrapped as typed, without quoting: 1,2 becomes in(1,2).
  if (Code == CodeInList || Code == CodeNotInList) Operand = L"(" + Operand + L")";
  Text += Operand;
}

// Joins both rows into one expression: =5 and =9 with OR checked give "=5 OR =9". An empty second
// condition adds neither itself nor the relation.
void TDBGridKvSimpleFilterDialog::SetFilterFromDialog() {
  String Condition1, Condition2;
  SetFilterFromDialog1(Condition1, ComboBox1, DBComboBoxKv1);
  SetFilterFromDialog1(Condition2, ComboBox2, DBComboBoxKv2);
  String Text = Condition1;
  if (!Condition2.empty()) Text += (rbOr->GetChecked() ? L" OR " : L" AND ") + Condition2;
  if (Column) Column->GetSTFilter()->SetExpressionStr(Text);
}

void TDBGridKvSimpleFilterDialog::FormCloseQuery(TObject*, bool& CanClose) {
  // A text the filter refuses raises out of here, which keeps the dialog open.
  CanClose = false;
  // Closing with any result other than mrOk leaves the column's filter as it was.
  if (GetModalResult() == mrOk) SetFilterFromDialog();
  CanClose = true;
}

// Does nothing, but the published table names it, so it has to exist.
void TDBGridKvSimpleFilterDialog::DBComboBoxKv1Change(TObject*) {}

// Resets the reused form and then loads the column's filter. The sign lists must be filled first,
// because SelectCode searches them, and the value boxes must be cleared before the filter's
// operands are put in.
void TDBGridKvSimpleFilterDialog::Init() {
  InitSignComboBox(ComboBox1);
  InitSignComboBox(ComboBox2);
  ComboBox1->SetItemIndex(-1);
  ComboBox2->SetItemIndex(-1);
  InitValuesComboBox(DBComboBoxKv1, Edit1->GetBoundsRect());
  InitValuesComboBox(DBComboBoxKv2, Edit2->GetBoundsRect());
  if (Column) FillDialogFromColumnFilter(Column->GetSTFilter());
}

// Does not create the dialog; the reference is empty until the first execution.
TDBGridKvSimpleFilterDialog* DBGridKvSimpleFilterDialog() { return DBGridKvSimpleFilterDlg::Shared(); }

bool ExecuteDBGridKvSimpleFilterDialog(TColumnKv* Column) {
  auto& Shared = DBGridKvSimpleFilterDlg::Shared();
  if (!Shared) {
    // The unique_ptr frees the form if AfterConstruction throws. After release, Application owns
    // it and the shared reference only points to it. AfterConstruction is called by hand because
    // C++ new does not do so.
    std::unique_ptr<TDBGridKvSimpleFilterDialog> D(new TDBGridKvSimpleFilterDialog(Application));
    D->AfterConstruction();
    Shared = D.release();
  }
  // The dialog outlives every grid: it lets go of the column when it closes, or a later language
  // change would refill its lists from a column whose grid is gone.
  struct TRelease {
    TComponentRef<TDBGridKvSimpleFilterDialog>& Dialog;
    // As a destructor this runs on a normal return and also when Init or ShowModal throws. The
    // reference is tested first in case the form no longer exists.
    ~TRelease() {
      if (Dialog) Dialog->Column = nullptr;
    }
  } Release{Shared};
  // Init reads Column for the operand type, the value lists and the current filter, so it is
  // assigned first.
  Shared->Column = Column;
  Shared->Init();
  return Shared->ShowModal() == mrOk;
}

void DBGridKvSimpleFilterDlgStartup() {
  // Streaming creates components by class name, so these classes must be registered before the
  // form is first loaded.
  RegisterClasses({TLabel::StaticClass(), TButton::StaticClass(), TEdit::StaticClass(), TComboBox::StaticClass(),
                   TRadioButton::StaticClass(), TBevel::StaticClass()});
  RegisterDBCtrlsKv();
  // Skips registration when the class name is already known, so a repeated startup does not
  // register it twice.
  if (!GetClass(TDBGridKvSimpleFilterDialog::StaticClass()->ClassName()))
    RegisterClass(TDBGridKvSimpleFilterDialog::StaticClass());
  // Installs this dialog only if no other function has been set, so an earlier replacement stays
  // in force.
  if (!ExecuteDBGridKvSimpleFilterDialogProc)
    ExecuteDBGridKvSimpleFilterDialogProc = &ExecuteDBGridKvSimpleFilterDialog;
}

void DBGridKvSimpleFilterDlgShutdown() {
  // Clears the hook only while it still points to this dialog, leaving a replacement installed by
  // other code alone.
  if (ExecuteDBGridKvSimpleFilterDialogProc == &ExecuteDBGridKvSimpleFilterDialog)
    ExecuteDBGridKvSimpleFilterDialogProc = nullptr;
}
