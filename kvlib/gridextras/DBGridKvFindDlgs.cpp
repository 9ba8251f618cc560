/*
 * Runs the grid's text search window: one shared dialog is bound to a grid by Execute, which
 * refills the column list and shows the form, and each press of the find button turns the state of
 * the controls into one LocateText call on that grid. The choice lists are read by position, so
 * the order in which UpdateLanguageTexts fills them must match the switches in bFindClick.
 * IsFirstTry carries the search from press to press: a new text or column sets it, a hit clears
 * it, and the direction "all" depends on it.
 */
#include "kvlib/gridextras/DBGridKvFindDlgs.h"

#include "framework/StdCtrls.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/MemTableIntfKv.h"

PUBLISHED_DEF(TDBGridKvFindDlg) {
  METHOD(bFindClick);
  METHOD(bCancelClick);
  METHOD(cbTextChange);
  METHOD(cbFindInChange);
  METHOD(FormCreate);
  METHOD(FormDestroy);
  METHOD(FormKeyDown);
}

namespace DBGridKvFindDlgs {

// The reference is a function-local static, so it exists from the first call on, whichever
// function asks for it first.
TComponentRef<TDBGridKvFindDlg>& Shared() {
  static TComponentRef<TDBGridKvFindDlg> Dialog;
  return Dialog;
}


// Replaces a list's texts, keeping the chosen entry and the keys equal to the texts.
void SetComboItems(TDBComboBoxKv* Combo, std::initializer_list<String> Texts) {
  // Read before Clear and put back at the end. The new texts stand for the same choices in the
  // same order, so the position is what carries over and not the text.
  Integer Index = Combo->GetItemIndex();
  TStrings* Items = Combo->GetItems();
  Items->BeginUpdate();
  Items->Clear();
  for (const String& T : Texts) Items->Add(T);
  Items->EndUpdate();
  Combo->GetKeyItems()->Assign(Items);
  Combo->SetItemIndex(Index);
}

}  // namespace DBGridKvFindDlgs

TDBGridKvFindDlg::TDBGridKvFindDlg(TComponent* AOwner) : TForm(AOwner) {}

// The controls are looked up by name before the inherited Loaded runs, so whatever that sets off
// already finds the fields filled.
void TDBGridKvFindDlg::Loaded() {
  Label1 = RequireComponent<TLabel>(this, L"Label1");
  cbText = RequireComponent<TDBComboBoxKv>(this, L"cbText");
  Label2 = RequireComponent<TLabel>(this, L"Label2");
  cbFindIn = RequireComponent<TDBComboBoxKv>(this, L"cbFindIn");
  cbMatchType = RequireComponent<TLabel>(this, L"cbMatchType");
  cbMatchinType = RequireComponent<TDBComboBoxKv>(this, L"cbMatchinType");
  Label3 = RequireComponent<TLabel>(this, L"Label3");
  cbFindDirection = RequireComponent<TDBComboBoxKv>(this, L"cbFindDirection");
  cbCharCase = RequireComponent<TDBCheckBoxKv>(this, L"cbCharCase");
  cbUseFormat = RequireComponent<TDBCheckBoxKv>(this, L"cbUseFormat");
  bFind = RequireComponent<TButton>(this, L"bFind");
  bCancel = RequireComponent<TButton>(this, L"bCancel");
  Label4 = RequireComponent<TLabel>(this, L"Label4");
  dbcTreeFindRange = RequireComponent<TDBComboBoxKv>(this, L"dbcTreeFindRange");
  inherited::Loaded();
}

void TDBGridKvFindDlg::FormCreate(TObject*) {
  GetFont()->SetName(L"Segoe UI");
  // The designed height is kept before any Execute can cut the form down; Execute goes back to it
  // when the grid shows a tree.
  FSourceHeight = GetHeight();
  UpdateLanguageTexts();
}

void TDBGridKvFindDlg::FormDestroy(TObject*) {
  FGrid = nullptr;
  FColumnFields.clear();
}

void TDBGridKvFindDlg::UpdateLanguageTexts() {
  using DBGridKvFindDlgs::SetComboItems;
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  SetCaption(T->GetDBGridKvFindDlg_Caption());
  Label1->SetCaption(T->GetDBGridKvFindDlg_FindWhat());
  Label2->SetCaption(T->GetDBGridKvFindDlg_FindIn());
  cbMatchType->SetCaption(T->GetDBGridKvFindDlg_Match());
  Label3->SetCaption(T->GetDBGridKvFindDlg_Search());
  Label4->SetCaption(T->GetDBGridKvFindDlg_FindInTree());
  bFind->SetCaption(T->GetDBGridKvFindDlg_FindNext());
  bCancel->SetCaption(T->GetDBGridKvFindDlg_Close());
  // The position is the value: bFindClick reads 1 as the whole field, 2 as from the beginning and
  // anything else, no choice included, as any part.
  SetComboItems(cbMatchinType, {T->GetDBGridKvFindDlg_FromAnyPart(), T->GetDBGridKvFindDlg_WholeField(),
                                T->GetDBGridKvFindDlg_FromBeging()});
  // Read by position as well: 0 is up, 1 is down, and anything else counts as all.
  SetComboItems(cbFindDirection, {T->GetDBGridKvFindDlg_Direction_Up(), T->GetDBGridKvFindDlg_Direction_Down(),
                                  T->GetDBGridKvFindDlg_Direction_All()});
  cbCharCase->SetCaption(T->GetDBGridKvFindDlg_MatchCase());
  cbUseFormat->SetCaption(T->GetDBGridKvFindDlg_MatchFormat());
  SetComboItems(dbcTreeFindRange,
                {T->GetDBGridKvFindDlg_TreeRange_InAllNodes(), T->GetDBGridKvFindDlg_TreeRange_InExpandedNodes(),
                 T->GetDBGridKvFindDlg_TreeRange_InCurrentLevel(), T->GetDBGridKvFindDlg_TreeRange_InCurrentNode()});
  // The all-columns entry is the last one, the only one without a column.
  TStrings* Items = cbFindIn->GetItems();
  Integer Last = Items->GetCount() - 1;
  // FormCreate calls this method before Execute has bound a grid, so FGrid may still be null here;
  // the list is then left for FillColumnsList to fill.
  if (Last >= 0 && !Items->GetObjects(Last) && FGrid && !FGrid->GetOptions().Contains(dgRowSelect)) {
    Integer Index = cbFindIn->GetItemIndex();
    TNotifyEvent Change = cbFindIn->GetOnChange();
    // The handler is taken off while the entry is replaced and the choice put back, so that
    // cbFindInChange cannot take this for a new choice and start the search over.
    cbFindIn->SetOnChange(nullptr);
    Items->SetStrings(Last, T->GetFindItemNameAllKv());
    cbFindIn->GetKeyItems()->Assign(Items);
    cbFindIn->SetItemIndex(Index);
    cbFindIn->SetOnChange(Change);
  }
}

void TDBGridKvFindDlg::WMSettingChange(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateLanguageTexts();
}

void TDBGridKvFindDlg::CMBiDiModeChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  // FlipChildren mirrors whatever layout it finds, so it may run only when the wanted side differs
  // from the remembered one. A second message with the same alignment would otherwise turn the
  // controls back.
  if (UseRightToLeftAlignment() != ChildrenRightToLeft) {
    FlipChildren(true);
    ChildrenRightToLeft = !ChildrenRightToLeft;
  }
}

// Each entry carries its column as its object, which ChosenColumn reads; the all-columns entry is
// added without one, and bFindClick knows it by that. The change handler is off while the list is
// rebuilt and is put back on the error path too.
void TDBGridKvFindDlg::FillColumnsList() {
  TNotifyEvent Change = cbFindIn->GetOnChange();
  cbFindIn->SetOnChange(nullptr);
  try {
    TStrings* Items = cbFindIn->GetItems();
    Items->BeginUpdate();
    Items->Clear();
    if (!FColumnFields.empty()) {
      for (const TColumnFieldItemKv& Item : FColumnFields) Items->AddObject(Item.Caption, Item.Column);
    } else if (FGrid) {
      TColumnsKvList* Visible = FGrid->GetVisibleColumns();
      for (Integer I = 0; I < Visible->Count(); ++I)
        if (auto* Column = dynamic_cast<TColumnKv*>(Visible->GetColumn(I)))
          Items->AddObject(Column->GetTitle()->GetCaption(), Column);
    }
    if (FGrid && !FGrid->GetOptions().Contains(dgRowSelect)) Items->Add(KvLibLanguageConsts()->GetFindItemNameAllKv());
    Items->EndUpdate();
    cbFindIn->GetKeyItems()->Assign(Items);
  } catch (...) {
    cbFindIn->SetOnChange(Change);
    throw;
  }
  cbFindIn->SetOnChange(Change);
}

void TDBGridKvFindDlg::Execute(TCustomDBGridKv* AGrid, const String& Text, const String&,
                               const TColumnFieldsArrKv& ColumnFields, bool Modal) {
  TDataSet* DataSet = AGrid && AGrid->GetDataSource() ? AGrid->GetDataSource()->GetDataSet() : nullptr;
  auto* Table = DataSet && DataSet->GetActive() ? dynamic_cast<IMemTableKv*>(DataSet) : nullptr;
  bool Tree = Table && Table->GetViewAsTreeList();
  // Without a tree the client area ends where the tree range row begins, which cuts that row off;
  // with a tree the form gets its designed height back.
  if (Tree)
    SetHeight(FSourceHeight);
  else
    SetClientHeight(dbcTreeFindRange->GetTop());
  Label4->SetVisible(Tree);
  dbcTreeFindRange->SetVisible(Tree);

  cbText->SetText(Text);
  FGrid = AGrid;
  FColumnFields = ColumnFields;
  FillColumnsList();

  // The list opens on the grid's selected column, found by its caption. The first entry with that
  // caption wins when two are equal, and entry 0 is taken when none matches or no column is
  // selected.
  Integer Chosen = 0;
  Integer Selected = AGrid ? AGrid->GetSelectedIndex() : -1;
  if (Selected >= 0) {
    String Caption = AGrid->GetColumns()->GetColumn(Selected)->GetTitle()->GetCaption();
    TStrings* Items = cbFindIn->GetItems();
    for (Integer I = 0; I < Items->GetCount(); ++I)
      if (Items->GetStrings(I) == Caption) {
        Chosen = I;
        break;
      }
  }
  cbFindIn->SetItemIndex(Chosen);

  IsFirstTry = true;
  // A form still showing from an earlier call is closed first, since this call may show it in the
  // other mode, modal or on top.
  if (GetVisible()) Close();
  SetActiveControl(cbText);
  if (cbFindIn->GetItemIndex() < 0) cbFindIn->SetItemIndex(cbFindIn->GetItems()->GetCount() - 1);
  if (Modal) {
    SetFormStyle(fsNormal);
    ShowModal();
  } else {
    SetFormStyle(fsStayOnTop);
    Show();
    SetFocus();
  }
}

TColumnKv* TDBGridKvFindDlg::ChosenColumn() {
  Integer Index = cbFindIn->GetItemIndex();
  if (Index < 0 || Index >= cbFindIn->GetItems()->GetCount() || !FGrid) return nullptr;
  // The pointer may have outlived its column, so it is only compared with the grid's present
  // columns below and handed out once it is found among them.
  auto* Column = static_cast<TColumnKv*>(cbFindIn->GetItems()->GetObjects(Index));
  if (!Column) return nullptr;
  // The list was made at Execute; a column deleted since then is not searched.
  TDBGridColumnsKv* Columns = FGrid->GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I)
    if (Columns->GetColumn(I) == Column) return Column;
  return nullptr;
}

void TDBGridKvFindDlg::bFindClick(TObject*) {
  // A negative key state means that the key is down at the moment; Ctrl turns the search direction
  // round further below.
  const bool Ctrl = GetKeyState(VK_CONTROL) < 0;
  const String Text = cbText->GetText();
  // The drop-down's history of searched texts; the box itself keeps taking any text.
  if (cbText->GetItems()->IndexOf(Text) < 0) cbText->GetItems()->Add(Text);
  // The text has entered the history by now, even when there is no open dataset to search.
  if (!FGrid || !FGrid->GetDataSource() || !FGrid->GetDataSource()->GetDataSet() ||
      !FGrid->GetDataSource()->GetDataSet()->GetActive())
    return;

  TLocateTextOptionsKv Options;
  // The box asks for matching case while the option means ignoring it, hence the negation.
  if (!cbCharCase->GetChecked()) Options << ltoCaseInsensitiveKv;
  if (cbUseFormat->GetChecked()) Options << ltoMatchFormatKv;
  Integer FindIn = cbFindIn->GetItemIndex();
  if (FindIn >= 0 && FindIn < cbFindIn->GetItems()->GetCount() && !cbFindIn->GetItems()->GetObjects(FindIn) &&
      !FGrid->GetOptions().Contains(dgRowSelect))
    Options << ltoAllFieldsKv;

  TLocateTextDirectionKv Direction;
  switch (cbFindDirection->GetItemIndex()) {
    case 0: Direction = ltdUpKv; break;
    case 1: Direction = ltdDownKv; break;
    default: Direction = ltdAllKv; break;
  }
  // Up becomes down, and both down and "all" become up. With Ctrl held the "all" rule below
  // therefore has nothing left to change.
  if (Ctrl) Direction = Direction == ltdUpKv ? ltdDownKv : ltdUpKv;
  // "All" starts at the top once, then goes on downward.
  if (Direction == ltdAllKv && !IsFirstTry) Direction = ltdDownKv;

  TLocateTextMatchingKv Matching;
  switch (cbMatchinType->GetItemIndex()) {
    case 1: Matching = ltmWholeKv; break;
    case 2: Matching = ltmFromBegingKv; break;
    default: Matching = ltmAnyPartKv; break;
  }

  TColumnKv* Column = ChosenColumn();
  String FieldName = Column ? Column->GetFieldName() : String();

  TLocateTextTreeFindRangeKv Range;
  switch (dbcTreeFindRange->GetItemIndex()) {
    case 1: Range = lttInExpandedNodesKv; break;
    case 2: Range = lttInCurrentLevelKv; break;
    case 3: Range = lttInCurrentNodeKv; break;
    default: Range = lttInAllNodesKv; break;
  }
  // Only a hit clears the flag. With "all", a first press that finds nothing starts at the top
  // again next time, while after a hit the following presses go on downward, also past a later
  // miss.
  if (FGrid->LocateText(FGrid, FieldName, Text, Options, Direction, Matching, Range, 0, nullptr)) IsFirstTry = false;
}

void TDBGridKvFindDlg::bCancelClick(TObject*) { Close(); }

void TDBGridKvFindDlg::cbTextChange(TObject*) { IsFirstTry = true; }

void TDBGridKvFindDlg::cbFindInChange(TObject*) {
  // A text that matches no entry falls back to the last one, which is the all-columns entry
  // wherever the list has it.
  if (cbFindIn->GetItemIndex() < 0) cbFindIn->SetItemIndex(cbFindIn->GetItems()->GetCount() - 1);
  IsFirstTry = true;
}

void TDBGridKvFindDlg::FormKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_RETURN && Key != VK_ESCAPE) return;
  // An open drop-down list takes the key itself.
  if (TWinControl* Active = GetActiveControl())
    if (Active->Perform(CM_WANTSPECIALKEY, Key, 0) != 0) return;
  if (Key == VK_ESCAPE) {
    // Escape closes the window here only when it was shown without ShowModal; in a modal run this
    // handler leaves the key alone.
    if (!GetFormState().Contains(fsModal)) Close();
  } else {
    bFindClick(bFind);
  }
  cbText->SetModified(false);
}

TDBGridKvFindDlg* DBGridKvFindDlg() { return DBGridKvFindDlgs::Shared(); }

void ExecuteDBGridKvFindDialog(TCustomDBGridKv* Grid, const String& Text, const String& ColumnFieldName,
                               const TColumnFieldsArrKv& ColumnFields, bool Modal) {
  auto& Shared = DBGridKvFindDlgs::Shared();
  if (!Shared) {
    // Plain new runs just the constructor, so AfterConstruction is called by hand before the
    // dialog is shared. If it throws, Shared stays empty and the next call makes another dialog.
    auto* D = new TDBGridKvFindDlg(Application);
    D->AfterConstruction();
    Shared = D;
  }
  Shared->Execute(Grid, Text, ColumnFieldName, ColumnFields, Modal);
}

void DBGridKvFindDlgsStartup() {
  RegisterClasses({TLabel::StaticClass(), TButton::StaticClass()});
  RegisterDBCtrlsKv();
  if (!GetClass(TDBGridKvFindDlg::StaticClass()->ClassName())) RegisterClass(TDBGridKvFindDlg::StaticClass());
  // The seam is filled only when it is empty, so a procedure put there earlier stays. The shutdown
  // follows the same rule and clears it only while it still holds this one.
  if (!ExecuteDBGridKvFindDialogProc) ExecuteDBGridKvFindDialogProc = &ExecuteDBGridKvFindDialog;
}

void DBGridKvFindDlgsShutdown() {
  if (ExecuteDBGridKvFindDialogProc == &ExecuteDBGridKvFindDialog) ExecuteDBGridKvFindDialogProc = nullptr;
}
