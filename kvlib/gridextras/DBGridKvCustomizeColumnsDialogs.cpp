/*
 * Lets the user hide, show, reorder and resize a grid's columns on a copy, and writes the result
 * back on OK. ExecuteDBGridKvCustomizeColumnsDialog creates the form, and InitDialog puts one
 * record per column into MemTableKv1. Two grids show the records through opposite filters on the
 * Visible field, and the buttons, double clicks and keys change only those records. FormCloseQuery
 * passes them to AssignBackColumnSettings when the modal result is mrOk, so the columns stay
 * untouched on Cancel. The order of the records stands for the order of the columns, and the
 * RefColumn field ties each record to its column.
 */
#include "kvlib/gridextras/DBGridKvCustomizeColumnsDialogs.h"

#include <algorithm>
#include <unordered_set>

#include "framework/Dialogs.h"
#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/StrUtils.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/KvLibImageReses.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/memtable/MemTableKv.h"

// The resource binds its events to these names, so renaming a method means changing the resource
// as well, including that of a descendant.
PUBLISHED_DEF(TDBGridKvCustomizeColumnsDialog) {
  METHOD(FormCreate);
  METHOD(FormActivate);
  METHOD(FormResize);
  METHOD(FormCloseQuery);
  METHOD(bHideClick);
  METHOD(bShowClick);
  METHOD(bMoveUpClick);
  METHOD(bMoveDownClick);
  METHOD(bSetWidthClick);
  METHOD(GridVisibleColumnsCellMouseClick);
  METHOD(GridHiddenColumnsCellMouseClick);
  METHOD(GridVisibleColumnsKeyDown);
  METHOD(GridHiddenColumnsKeyDown);
}

namespace DBGridKvCustomizeColumnsDialogs {


// The storage's field positions, fixed by the form resource.
Integer FieldIndex(TCustomMemTableKv* Table, const wchar_t* Name) {
  return Table->GetMemTableData()->GetDataStruct()->FieldIndex(Name);
}

// Sets one value of a record at record level (no dataset state involved).
void SetRecordValue(TMemoryRecordKv* Rec, Integer Field, const Variant& Value) {
  Rec->Edit();
  try {
    Rec->SetDataValue(Field, dvvValueKv, Value);
  } catch (...) {
    // A value that is refused must not leave the record in its editing state, so the edit is
    // dropped before the error goes on.
    Rec->Cancel();
    throw;
  }
  Rec->Post();
}

// The records behind a grid's selected rows, in the selection's order.
std::vector<TMemoryRecordKv*> SelectedRecords(TDBGridKv* Grid, TCustomMemTableKv* Table) {
  std::vector<TMemoryRecordKv*> Recs;
  TBookmarkListKv* Rows = Grid->GetSelectedRows();
  for (Integer I = 0; I < Rows->GetCount(); ++I)
    if (TMemoryRecordKv* Rec = Table->BookmarkToRec(Rows->GetItem(I))) Recs.push_back(Rec);
  return Recs;
}

// Controls off on both tables for the length of a change.
struct TControlsOff {
  TDataSet* A;
  TDataSet* B;
  TControlsOff(TDataSet* AA, TDataSet* AB) : A(AA), B(AB) {
    A->DisableControls();
    B->DisableControls();
  }
  ~TControlsOff() {
    B->EnableControls();
    A->EnableControls();
  }
};

}  // namespace DBGridKvCustomizeColumnsDialogs

using namespace DBGridKvCustomizeColumnsDialogs;

TDBGridKvCustomizeColumnsDialog::TDBGridKvCustomizeColumnsDialog(TComponent* AOwner) : TForm(AOwner) {}

void TDBGridKvCustomizeColumnsDialog::Loaded() {
  // A descendant with a resource of its own loads twice: the components are found once.
  if (!Panel1) {
    Panel1 = RequireComponent<TPanel>(this, L"Panel1");
    PanelVisibleColumns = RequireComponent<TPanel>(this, L"PanelVisibleColumns");
    Label1 = RequireComponent<TLabel>(this, L"Label1");
    GridVisibleColumns = RequireComponent<TDBGridKv>(this, L"GridVisibleColumns");
    PanelButtons = RequireComponent<TPanel>(this, L"PanelButtons");
    bSetWidth = RequireComponent<TSpeedButtonKv>(this, L"bSetWidth");
    bMoveUp = RequireComponent<TSpeedButtonKv>(this, L"bMoveUp");
    bMoveDown = RequireComponent<TSpeedButtonKv>(this, L"bMoveDown");
    bHide = RequireComponent<TSpeedButtonKv>(this, L"bHide");
    bShow = RequireComponent<TSpeedButtonKv>(this, L"bShow");
    PanelHiddenColumns = RequireComponent<TPanel>(this, L"PanelHiddenColumns");
    Label2 = RequireComponent<TLabel>(this, L"Label2");
    GridHiddenColumns = RequireComponent<TDBGridKv>(this, L"GridHiddenColumns");
    bOk = RequireComponent<TButton>(this, L"bOk");
    bCancel = RequireComponent<TButton>(this, L"bCancel");
    MemTableKv1 = RequireComponent<TMemTableKv>(this, L"MemTableKv1");
    MemTableKv2 = RequireComponent<TMemTableKv>(this, L"MemTableKv2");
    DataSource1 = RequireComponent<TDataSource>(this, L"DataSource1");
    DataSource2 = RequireComponent<TDataSource>(this, L"DataSource2");
  }
  // Comes after the lookup, so that whatever runs from the inherited call finds the component
  // fields set.
  inherited::Loaded();
}

void TDBGridKvCustomizeColumnsDialog::FormCreate(TObject*) {
  // Both filters test the same field, so a record moves from one list to the other just by a
  // change of its Visible value.
  MemTableKv1->SetFilter(L"[Visible] = True");
  MemTableKv2->SetFilter(L"[Visible] = False");
  TKvLibImageResources* Images = KvLibImageResources();
  bMoveDown->SetResourceImageItem(Images->GetCustomizeColumnsDialogDown());
  bMoveUp->SetResourceImageItem(Images->GetCustomizeColumnsDialogUp());
  bHide->SetResourceImageItem(Images->GetCustomizeColumnsDialogRight());
  bShow->SetResourceImageItem(Images->GetCustomizeColumnsDialogLeft());
  bSetWidth->SetResourceImageItem(Images->GetCustomizeColumnsDialogSetColWidth());
  UpdateLanguageTexts();
}

void TDBGridKvCustomizeColumnsDialog::UpdateLanguageTexts() {
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  SetCaption(T->GetDBGridKvCustomizeColumnsDialog_Caption());
  Label1->SetCaption(T->GetDBGridKvCustomizeColumnsDialog_VisibleColumns());
  Label2->SetCaption(T->GetDBGridKvCustomizeColumnsDialog_HiddenColumns());
  // Columns are reached by position: name then width in the visible grid, name first in the hidden
  // one. A descendant's resource has to keep that order.
  GridVisibleColumns->GetColumns()->GetColumn(0)->GetTitle()->SetCaption(
      T->GetDBGridKvCustomizeColumnsDialog_ColumnName());
  GridVisibleColumns->GetColumns()->GetColumn(1)->GetTitle()->SetCaption(
      T->GetDBGridKvCustomizeColumnsDialog_ColumnWidth());
  GridHiddenColumns->GetColumns()->GetColumn(0)->GetTitle()->SetCaption(
      T->GetDBGridKvCustomizeColumnsDialog_ColumnName());
  bSetWidth->SetHint(T->GetDBGridKvCustomizeColumnsDialog_SetWidth_Hint());
  bMoveUp->SetHint(T->GetDBGridKvCustomizeColumnsDialog_MoveUp_Hint());
  bMoveDown->SetHint(T->GetDBGridKvCustomizeColumnsDialog_MoveDown_Hint());
  bHide->SetHint(T->GetDBGridKvCustomizeColumnsDialog_Hide_Hint());
  bShow->SetHint(T->GetDBGridKvCustomizeColumnsDialog_Show_Hint());
  bOk->SetCaption(T->GetOKButtonKv());
  bCancel->SetCaption(T->GetCancelButtonKv());
}

void TDBGridKvCustomizeColumnsDialog::WMSettingChange(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateLanguageTexts();
}

void TDBGridKvCustomizeColumnsDialog::CMBiDiModeChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  // FlipChildren mirrors the present layout, so doing it twice would undo it. ChildrenRightToLeft
  // remembers how the children stand now, and a message that brings no change flips nothing.
  if (UseRightToLeftAlignment() != ChildrenRightToLeft) {
    FlipChildren(true);
    ChildrenRightToLeft = !ChildrenRightToLeft;
  }
}

void TDBGridKvCustomizeColumnsDialog::FillColumnsList(TCustomDBGridKv* Grid, std::vector<TColumnKv*>& List) {
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  // Adds to the end of List without clearing it. The order matters: it becomes the order of the
  // records, and so of the columns on OK.
  for (Integer I = 0; I < Columns->GetCount(); ++I) List.push_back(Columns->GetColumn(I));
}

String TDBGridKvCustomizeColumnsDialog::GetColumnCaption(TColumnKv* Column) {
  // A title of several levels is put on one line: "Address|City" becomes "Address - City".
  return ReplaceStr(Column->GetTitle()->GetCaption(), L"|", L" - ");
}

void TDBGridKvCustomizeColumnsDialog::InitDialog(TCustomDBGridKv* Grid, const TSize& AFormSize) {
  DBGrid = Grid;
  FormSize = AFormSize;
  // Both sides must be given: a size with a zero in it, such as 0 by 300, leaves the form as its
  // resource made it.
  if (AFormSize.cx != 0 && AFormSize.cy != 0) {
    SetWidth(AFormSize.cx);
    SetHeight(AFormSize.cy);
  }
  std::vector<TColumnKv*> Columns;
  // Without a grid the list stays empty, and AssignBackColumnSettings later returns at once.
  if (Grid) FillColumnsList(Grid, Columns);
  {
    TControlsOff Off(MemTableKv1, MemTableKv2);
    MemTableKv1->EmptyTable();
    TField* Name = MemTableKv1->FieldByName(L"ColumnName");
    TField* Width = MemTableKv1->FieldByName(L"Width");
    TField* Visible = MemTableKv1->FieldByName(L"Visible");
    // The cast is not checked, so the resource must define RefColumn as a TRefObjectField.
    auto* Ref = static_cast<TRefObjectField*>(MemTableKv1->FieldByName(L"RefColumn"));
    for (TColumnKv* Column : Columns) {
      // Hidden columns are appended here as well; the filters sort them into the two lists.
      MemTableKv1->Append();
      Name->SetAsString(GetColumnCaption(Column));
      Width->SetAsInteger(Column->GetWidth());
      Visible->SetAsBoolean(Column->GetVisible());
      Ref->SetValue(Column);
      MemTableKv1->Post();
    }
    // Appending leaves the cursor on the last record, so it is put back on the first column.
    MemTableKv1->First();
  }
}

void TDBGridKvCustomizeColumnsDialog::SetVisibleOfChosen(TDBGridKv* Grid, TMemTableKv* Table, bool Visible) {
  // Edit on an empty dataset would begin a new record, which would belong to no column.
  if (Table->IsEmpty()) return;
  {
    TControlsOff Off(MemTableKv1, MemTableKv2);
    if (Grid->GetSelectedRows()->GetCount() > 0) {
      Integer Field = FieldIndex(Table, L"Visible");
      // The records are collected before the first change, because a changed record no longer
      // passes this table's filter.
      for (TMemoryRecordKv* Rec : SelectedRecords(Grid, Table)) SetRecordValue(Rec, Field, Visible);
      // The selected records have just left this grid's list, so the selection must not go on
      // naming them.
      Grid->GetSelectedRows()->Clear();
    } else {
      // With nothing selected, the record under the cursor is the one that moves.
      Table->Edit();
      Table->FieldByName(L"Visible")->SetAsBoolean(Visible);
      Table->Post();
    }
  }
  // Its footer counts the visible columns.
  GridVisibleColumns->GetSumList()->RecalcAll();
}

void TDBGridKvCustomizeColumnsDialog::bHideClick(TObject*) {
  SetVisibleOfChosen(GridVisibleColumns, MemTableKv1, false);
}

void TDBGridKvCustomizeColumnsDialog::bShowClick(TObject*) { SetVisibleOfChosen(GridHiddenColumns, MemTableKv2, true); }

std::vector<TMemoryRecordKv*> TDBGridKvCustomizeColumnsDialog::ChosenVisibleRecords() {
  if (MemTableKv1->IsEmpty()) return {};
  TBookmarkListKv* Rows = GridVisibleColumns->GetSelectedRows();
  // With no selection the current row becomes selected and stays so, which lets repeated clicks
  // carry the same record along.
  if (Rows->GetCount() == 0) Rows->SetCurrentRowSelected(true);
  return SelectedRecords(GridVisibleColumns, MemTableKv1);
}

void TDBGridKvCustomizeColumnsDialog::bMoveUpClick(TObject*) {
  std::vector<TMemoryRecordKv*> Recs = ChosenVisibleRecords();
  if (Recs.empty()) return;
  // The bookmark is taken before the moves, so that the cursor ends on the same record wherever it
  // lands.
  TBookmark First = MemTableKv1->RecToBookmark(Recs.front());
  Integer M = Recs.front()->GetIndex();
  // The selection need not be in list order, so the lowest index has to be searched for.
  for (TMemoryRecordKv* Rec : Recs) M = std::min(M, Rec->GetIndex());
  // When the topmost chosen record already stands first nothing moves, even if there are gaps
  // between the chosen ones.
  if (M > 0) {
    // Into one block where the record before the first of them stood.
    TRecordsListKv* List = MemTableKv1->GetMemTableData()->GetRecordsList();
    Integer Target = M - 1;
    // Of A B C D E with C and E chosen, M is 2 and Target starts at 1: C goes to 1 and E to 2,
    // giving A C E B D. The index is read afresh for each record, since earlier moves shift the
    // others.
    for (TMemoryRecordKv* Rec : Recs) List->Move(Rec->GetIndex(), Target++);
  }
  MemTableKv1->GotoBookmark(First);
}

void TDBGridKvCustomizeColumnsDialog::bMoveDownClick(TObject*) {
  std::vector<TMemoryRecordKv*> Recs = ChosenVisibleRecords();
  if (Recs.empty()) return;
  TBookmark Last = MemTableKv1->RecToBookmark(Recs.back());
  TRecordsListKv* List = MemTableKv1->GetMemTableData()->GetRecordsList();
  Integer X = Recs.front()->GetIndex();
  // Searched for, since the last record of the selection need not be the lowest in the list.
  for (TMemoryRecordKv* Rec : Recs) X = std::max(X, Rec->GetIndex());
  if (X + 1 < List->GetCount()) {
    // Into one block just after the record that followed the last of them.
    Integer Target = X + 1;
    // Taken from the back with a falling target, so that records already placed keep their
    // positions. Of A B C D E with A and C chosen, X is 2: C goes to 3, then A to 2, giving B D A
    // C E.
    for (auto It = Recs.rbegin(); It != Recs.rend(); ++It) List->Move((*It)->GetIndex(), Target--);
  }
  MemTableKv1->GotoBookmark(Last);
}

void TDBGridKvCustomizeColumnsDialog::bSetWidthClick(TObject*) {
  if (MemTableKv1->IsEmpty()) return;
  std::vector<TMemoryRecordKv*> Recs = SelectedRecords(GridVisibleColumns, MemTableKv1);
  Integer Field = FieldIndex(MemTableKv1, L"Width");
  // The input box starts with the width of the first selected record, or of the current one when
  // none is selected; the answer then goes to all the selected ones.
  TMemoryRecordKv* Rec = Recs.empty() ? MemTableKv1->GetRec() : Recs.front();
  String Text = VarToStr(Rec->GetDataValue(Field, dvvValueKv));
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  if (!InputQuery(T->GetDBGridKvCustomizeColumnsDialog_EnterNumericalValue(),
                  T->GetDBGridKvCustomizeColumnsDialog_EnterColumnWidthS(), Text))
    return;
  // Converted before anything changes: a wrong number changes no record.
  Integer Width = StrToInt(Text);
  // A single current record goes through the dataset's own edit; several are written at record
  // level, which leaves the cursor where it is.
  if (Recs.empty()) {
    MemTableKv1->Edit();
    MemTableKv1->FieldByName(L"Width")->SetAsInteger(Width);
    MemTableKv1->Post();
    return;
  }
  TControlsOff Off(MemTableKv1, MemTableKv2);
  for (TMemoryRecordKv* R : Recs) SetRecordValue(R, Field, Width);
}

void TDBGridKvCustomizeColumnsDialog::GridVisibleColumnsCellMouseClick(TCustomGridKv*, TGridCoord Cell,
                                                                       TMouseButton Button, TShiftState Shift,
                                                                       Integer, Integer, bool& Processed) {
  // Takes only a double click with the left button below the title rows; other clicks stay with
  // the grid.
  if (Button != mbLeft || !Shift.Contains(ssDouble) || Cell.Y < GridVisibleColumns->GetFixedRowCount()) return;
  // An earlier selection is dropped first, so that the double click hides the current row alone
  // and not every selected one.
  GridVisibleColumns->GetSelectedRows()->Clear();
  if (!MemTableKv1->IsEmpty()) GridVisibleColumns->GetSelectedRows()->SetCurrentRowSelected(true);
  bHideClick(GridVisibleColumns);
  Processed = true;
}

void TDBGridKvCustomizeColumnsDialog::GridHiddenColumnsCellMouseClick(TCustomGridKv*, TGridCoord Cell,
                                                                      TMouseButton Button, TShiftState Shift,
                                                                      Integer, Integer, bool& Processed) {
  if (Button != mbLeft || !Shift.Contains(ssDouble) || Cell.Y < GridHiddenColumns->GetFixedRowCount()) return;
  // As in the visible list, the selection is cut down to the current row, so that just this column
  // is shown.
  GridHiddenColumns->GetSelectedRows()->Clear();
  if (!MemTableKv2->IsEmpty()) GridHiddenColumns->GetSelectedRows()->SetCurrentRowSelected(true);
  bShowClick(GridHiddenColumns);
  Processed = true;
}

void TDBGridKvCustomizeColumnsDialog::GridVisibleColumnsKeyDown(TObject*, Word& Key, TShiftState Shift) {
  // Shift must hold Ctrl and nothing else: Ctrl+Shift+Right is left to the grid.
  if (Key != VK_RIGHT || Shift != TShiftState{ssCtrl}) return;
  bHideClick(GridVisibleColumns);
  // A zero key tells the grid that the keystroke is used up; otherwise it would act on the arrow
  // as well.
  Key = 0;
}

void TDBGridKvCustomizeColumnsDialog::GridHiddenColumnsKeyDown(TObject*, Word& Key, TShiftState Shift) {
  // The mirror of the visible list's key: Ctrl+Left brings the chosen columns back.
  if (Key != VK_LEFT || Shift != TShiftState{ssCtrl}) return;
  bShowClick(GridHiddenColumns);
  Key = 0;
}

void TDBGridKvCustomizeColumnsDialog::AssignBackColumnSettings(TCustomMemTableKv* Table, TCustomDBGridKv* Grid) {
  if (!Grid) return;
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  // Only columns the grid still has are touched.
  std::unordered_set<TColumnKv*> Present;
  for (Integer I = 0; I < Columns->GetCount(); ++I) Present.insert(Columns->GetColumn(I));
  // Goes through the record list and not through the dataset, so hidden columns are written back
  // too and the cursor stays put.
  TRecordsListKv* List = Table->GetMemTableData()->GetRecordsList();
  const Integer RefField = FieldIndex(Table, L"RefColumn");
  const Integer WidthField = FieldIndex(Table, L"Width");
  const Integer VisibleField = FieldIndex(Table, L"Visible");
  // Groups the changes into one update. Each BeginUpdate needs its EndUpdate, so the error path
  // below calls it as well before passing the exception on.
  Columns->BeginUpdate();
  try {
    Integer Index = 0;
    for (Integer I = 0; I < List->GetCount(); ++I) {
      TMemoryRecordKv* Rec = List->GetRec(I);
      Variant Ref = Rec->GetDataValue(RefField, dvvValueKv);
      auto* Column = VarIsNull(Ref) || VarIsEmpty(Ref) ? nullptr : dynamic_cast<TColumnKv*>(RefObjectFromVariant(Ref));
      // A record whose column has left the grid is passed over without using up an index.
      if (!Column || !Present.count(Column)) continue;
      Column->SetWidth(Rec->GetDataValue(WidthField, dvvValueKv).AsInteger());
      Column->SetVisible(Rec->GetDataValue(VisibleField, dvvValueKv).AsBoolean());
      // Positions are filled from 0 upwards, so a later column always comes from behind and does
      // not shift those already placed. If the first of three records is passed over, the other
      // two get 0 and 1. Columns without a record end up after them.
      Column->SetIndex(Index++);
    }
  } catch (...) {
    Columns->EndUpdate();
    throw;
  }
  Columns->EndUpdate();
}

void TDBGridKvCustomizeColumnsDialog::FormCloseQuery(TObject*, bool&) {
  // The flag that could stop the closing is left as it came, so this handler does not veto it.
  if (GetModalResult() == mrOk) AssignBackColumnSettings(MemTableKv1, DBGrid);
}

void TDBGridKvCustomizeColumnsDialog::FormActivate(TObject*) { Activated = true; }

void TDBGridKvCustomizeColumnsDialog::FormResize(TObject*) {
  // Sized while the resource is read, before the panels are known.
  if (!PanelButtons) return;
  // Whole-number division: 600 less a button panel of 41 leaves 559, so each list gets 279 and one
  // pixel is left over.
  Integer Half = (Panel1->GetWidth() - PanelButtons->GetWidth()) / 2;
  PanelVisibleColumns->SetWidth(Half);
  PanelHiddenColumns->SetWidth(Half);
  // Sizes set by the resource or by InitDialog before the form is first active are not recorded as
  // the user's choice.
  if (Activated) FormSize = TSize(GetWidth(), GetHeight());
}

bool ExecuteDBGridKvCustomizeColumnsDialog(TCustomDBGridKv* Grid, TSize& FormSize, TFormClass FormClass) {
  // A null FormClass selects the standard dialog; another class has to descend from it, which is
  // tested once the form exists.
  TFormClass Class = FormClass ? FormClass : TFormClass(TDBGridKvCustomizeColumnsDialog::StaticClass());
  // Held from the start, so that a form of the wrong class is freed when the exception below is
  // thrown.
  std::unique_ptr<TCustomForm> Form(Class.Create(Application));
  auto* Dialog = dynamic_cast<TDBGridKvCustomizeColumnsDialog*>(Form.get());
  if (!Dialog)
    throw EInvalidCast(L"A columns setup dialog must descend from TDBGridKvCustomizeColumnsDialog, not " +
                       String(Form->ClassName()));
  Dialog->AfterConstruction();
  bool Ok = false;
  try {
    Dialog->InitDialog(Grid, FormSize);
    Ok = Dialog->ShowModal() == mrOk;
  } catch (...) {
    // The size goes back to the caller after a failure as well as after OK or Cancel, so the next
    // opening can use it. If the form was never active, it is the size passed in.
    FormSize = Dialog->FormSize;
    throw;
  }
  FormSize = Dialog->FormSize;
  return Ok;
}

void DBGridKvCustomizeColumnsDialogsStartup() {
  // The classes of the components in the form's resource must be registered by name before the
  // resource can be read.
  RegisterClasses({TPanel::StaticClass(), TLabel::StaticClass(), TButton::StaticClass(), TSpeedButtonKv::StaticClass(),
                   TDBGridKv::StaticClass(), TMemTableKv::StaticClass(), TDataSource::StaticClass()});
  if (!GetClass(TDBGridKvCustomizeColumnsDialog::StaticClass()->ClassName()))
    RegisterClass(TDBGridKvCustomizeColumnsDialog::StaticClass());
  if (!ExecuteDBGridKvCustomizeColumnsDialogProc)
    ExecuteDBGridKvCustomizeColumnsDialogProc = &ExecuteDBGridKvCustomizeColumnsDialog;
}

void DBGridKvCustomizeColumnsDialogsShutdown() {
  // Clears the hook only if it still holds this unit's routine.
  if (ExecuteDBGridKvCustomizeColumnsDialogProc == &ExecuteDBGridKvCustomizeColumnsDialog)
    ExecuteDBGridKvCustomizeColumnsDialogProc = nullptr;
}
