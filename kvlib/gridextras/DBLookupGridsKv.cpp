/*
 * Implements a grid that picks a key from a list dataset, its popup variant and the box that hosts
 * that variant. Data flows two ways: changes in the data link or list resolve the fields and end
 * in KeyValueChanged, which finds the key's record, while keys and mouse move the list and go
 * through SelectCurrent to SelectKeyValue, which stores the key in the master fields. Flags such
 * as FLockPosition, FLocatingKey and FInternalHeightSetting keep one direction from setting off
 * the other. The box passes its properties on to the inner grid, and the startup and shutdown
 * functions register and remove the classes' hooks and the popup factory.
 */
#include "kvlib/gridextras/DBLookupGridsKv.h"

#include <algorithm>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "framework/Windows.h"
#include "framework/db/DBConsts.h"
#include "framework/themes/StyleServices.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/ScrollBars.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/Painting.h"

namespace {

// Runs an action when the scope ends, however it ends.
template <class F>
class TLookupFinally {
 public:
  explicit TLookupFinally(F Action) : FAction(std::move(Action)) {}
  // The action runs inside a destructor, so an exception that escapes it would end the program.
  ~TLookupFinally() { FAction(); }
  // A copy would run the action a second time, hence no copying.
  TLookupFinally(const TLookupFinally&) = delete;
  TLookupFinally& operator=(const TLookupFinally&) = delete;

 private:
  F FAction;
};

uint64_t DefaultLookupTick() { return GetTickCount64(); }
TLookupGridTickSourceKv& LookupTickSource() {
  // Built at first use, so it is ready however early another unit asks for it.
  static TLookupGridTickSourceKv Source = DefaultLookupTick;
  return Source;
}
// The last search key of any lookup grid: typing into one grid and then another continues one text.
uint64_t GLastSearchTick = 0;
// Says whether GLastSearchTick holds a real time; while false, the next search key starts a new
// text.
bool GSearchTicked = false;

String JoinFieldNames(const TFieldsArrKv& Fields) {
  // Builds the "A;B" form that the dataset's multi-field calls take; no fields give an empty
  // string.
  String Names;
  for (TField* F : Fields) {
    if (!Names.empty()) Names += L";";
    Names += F->GetFieldName();
  }
  return Names;
}

bool IsMemoField(TField* Field) {
  TFieldType T = Field->GetDataType();
  return T == ftMemo || T == ftOraClob || T == ftWideMemo;
}

}  // namespace


void SetLookupGridTickSourceKv(const TLookupGridTickSourceKv& Source) {
  // An empty source puts the system tick back. The ticked flag is cleared because times from two
  // different clocks cannot be subtracted from each other.
  LookupTickSource() = Source ? Source : TLookupGridTickSourceKv(DefaultLookupTick);
  GSearchTicked = false;
}

// Counts rather than sets a flag, because scopes nest: KeyDown opens one, and the LocateKey it can
// lead to opens another. InrenalListDataChanging stays true until the outermost scope ends.
struct TDBLookupGridKv::TListChangingScope {
  explicit TListChangingScope(TDBLookupGridKv* G) : Grid(G) { ++Grid->FInrenalListDataChanging; }
  ~TListChangingScope() { --Grid->FInrenalListDataChanging; }
  TDBLookupGridKv* Grid;
};

// ---- TLookupGridDataLinkKv ---------------------------------------------------------------------------

void TLookupGridDataLinkKv::ActiveChanged() {
  // The pointer is null once the grid's destructor has cut the link, and notices that still arrive
  // are dropped.
  if (FDBLookupGrid) FDBLookupGrid->UpdateDataFields();
}

void TLookupGridDataLinkKv::LayoutChanged() {
  if (FDBLookupGrid) FDBLookupGrid->UpdateDataFields();
}

void TLookupGridDataLinkKv::RecordChanged(TField* Field) {
  if (FDBLookupGrid) FDBLookupGrid->DataLinkRecordChanged(Field);
}

void TLookupGridDataLinkKv::FocusControl(TField*& Field) {
  // Answers a request to focus the grid's own field. Clearing Field marks the request as met, so
  // it is left alone when the grid cannot take the focus.
  if (!FDBLookupGrid || !Field || Field != FDBLookupGrid->GetField() || !FDBLookupGrid->CanFocus()) return;
  Field = nullptr;
  FDBLookupGrid->SetFocus();
}

// ---- TGridColumnSpecCellKv ---------------------------------------------------------------------------

TGridColumnSpecCellKv::TGridColumnSpecCellKv(TColumnKv* AOwner) : FOwner(AOwner), FFont(std::make_unique<TFont>()) {
  // From here on a change to the font counts as an assignment of the cell's own, so a copy that
  // should not count has to switch this handler off first, as GetFont does.
  FFont->SetOnChange({this, &TGridColumnSpecCellKv::FontChanged});
}

TGridColumnSpecCellKv::~TGridColumnSpecCellKv() = default;

TPersistent* TGridColumnSpecCellKv::GetOwner() { return FOwner; }

TSpecRowKv* TGridColumnSpecCellKv::GridSpecRow() {
  // Null when the column has no owner grid or sits in another kind of grid; the getters below then
  // fall back on the cell's own values.
  auto* Grid = dynamic_cast<TDBLookupGridKv*>(FOwner ? FOwner->GetGrid() : nullptr);
  return Grid ? Grid->GetSpecRow() : nullptr;
}

void TGridColumnSpecCellKv::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TGridColumnSpecCellKv*>(Source);
  if (!Other) {
    TPersistent::Assign(Source);
    return;
  }
  // Text and colour are taken as they show, so values the source borrowed from its special row
  // become assigned ones here. The font is copied only when the source reports it as stored.
  SetText(Other->GetText());
  SetColor(Other->GetColor());
  if (Other->IsFontStored()) SetFont(Other->GetFont());
  SetImageIndex(Other->GetImageIndex());
}

String TGridColumnSpecCellKv::GetText() {
  // An assigned text wins even when it is empty; otherwise the special row's text for this
  // column's index shows through.
  if (FTextAssigned) return FText;
  TSpecRowKv* Row = GridSpecRow();
  return Row ? Row->GetCellText(FOwner->GetIndex()) : FText;
}

void TGridColumnSpecCellKv::SetText(const String& Value) {
  // The assigned flag is part of the test, so that setting an empty text on a new cell still marks
  // it as the cell's own.
  if (FTextAssigned && FText == Value) return;
  FText = Value;
  FTextAssigned = true;
}

TColor TGridColumnSpecCellKv::GetColor() {
  if (FColorAssigned) return FColor;
  TSpecRowKv* Row = GridSpecRow();
  return Row ? Row->GetColor() : FColor;
}

void TGridColumnSpecCellKv::SetColor(TColor Value) {
  if (FColorAssigned && FColor == Value) return;
  FColor = Value;
  FColorAssigned = true;
}

TFont* TGridColumnSpecCellKv::GetFont() {
  if (FFontAssigned) return FFont.get();
  TSpecRowKv* Row = GridSpecRow();
  // The copy is made only when the font handles differ, so repeated calls during painting do not
  // keep reassigning the font.
  if (Row && Row->GetFont()->GetHandle() != FFont->GetHandle()) {
    // A copy of the row's font, which is not an assignment of the cell's own.
    TNotifyEvent Saved = FFont->GetOnChange();
    // With the handler left on, FontChanged would mark the font as assigned and the cell would
    // stop following the row.
    FFont->SetOnChange(TNotifyEvent());
    FFont->Assign(Row->GetFont());
    FFont->SetOnChange(Saved);
  }
  return FFont.get();
}

// The assignment fires the change handler, and FontChanged is what marks the font as the cell's
// own.
void TGridColumnSpecCellKv::SetFont(TFont* Value) { FFont->Assign(Value); }

void TGridColumnSpecCellKv::SetImageIndex(Integer Value) { FImageIndex = Value; }

void TGridColumnSpecCellKv::FontChanged(TObject*) { FFontAssigned = true; }

PUBLISHED_DEF(TGridColumnSpecCellKv) {
  PROP(Text).Stored(&TGridColumnSpecCellKv::IsTextStored);
  PROP(Color).Stored(&TGridColumnSpecCellKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(Font).Stored(&TGridColumnSpecCellKv::IsFontStored);
  PROP(ImageIndex).Default(-1);
}

// ---- TDBLookupGridColumnKv -------------------------------------------------------------------------------

TDBLookupGridColumnKv::TDBLookupGridColumnKv(TCollection* Collection)
    : TColumnKv(Collection), FSpecCell(std::make_unique<TGridColumnSpecCellKv>(this)) {}

TDBLookupGridColumnKv::~TDBLookupGridColumnKv() = default;

TDBLookupGridKv* TDBLookupGridColumnKv::GetLookupGrid() const { return dynamic_cast<TDBLookupGridKv*>(GetGrid()); }

void TDBLookupGridColumnKv::SetIndex(Integer Value) {
  TDBLookupGridKv* Grid = GetLookupGrid();
  const Integer OldIndex = GetIndex();
  // Without an active list, or when the index is unchanged or out of range, no texts need to move
  // and the base method decides what happens.
  if (!Grid || !Grid->GetListLink()->GetActive() || Value == OldIndex || Value < 0 ||
      Value >= GetCollection()->GetCount()) {
    TColumnKv::SetIndex(Value);
    return;
  }
  // The special row's cell texts follow the column.
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  // The texts are reordered as the columns will be: "a;b;c" with column 0 moved to 2 becomes
  // "b;c;a". They are read before the move, while index and column still agree.
  std::vector<String> Texts;
  for (Integer I = 0; I < Columns->GetCount(); ++I) Texts.push_back(Grid->GetSpecRow()->GetCellText(I));
  String Moved = Texts[OldIndex];
  Texts.erase(Texts.begin() + OldIndex);
  Texts.insert(Texts.begin() + Value, Moved);
  String CellsText;
  for (size_t I = 0; I < Texts.size(); ++I) CellsText += (I ? L";" : L"") + Texts[I];
  Grid->GetSpecRow()->SetCellsText(CellsText);
  // User-defined columns are done here. Default columns mirror ListField, so for them the field
  // list and its index have to follow as well.
  if (!IsDefaultBar()) {
    TColumnKv::SetIndex(Value);
    return;
  }
  Grid->BeginUpdate();
  TLookupFinally EndUpdate([Grid] { Grid->EndUpdate(); });
  Integer ListIndex = Grid->FListFieldIndex;
  if (ListIndex == OldIndex) {
    ListIndex = Value;
  } else {
    // Keeps the index on the same field. With index 2 and a move from 0 to 2 it drops to 1 and
    // stays there; with index 1 and a move from 3 to 0 it rises to 2.
    if (OldIndex < ListIndex) --ListIndex;
    if (ListIndex >= Value) ++ListIndex;
  }
  // Set before SetListField below, whose UpdateListFields picks the list field by this index.
  Grid->FListFieldIndex = ListIndex;
  // Moved as a user-defined column, so that the list dataset's own field order stays.
  SetStored(true);
  {
    // The inner block ends the stored state before the names are read, so the column is a default
    // one again when SetListField runs, even if the move throws.
    TLookupFinally Restore([this] { SetStored(false); });
    TColumnKv::SetIndex(Value);
  }
  // The new column order is written back as the list field names, which resolves the fields again
  // in that order.
  String Names;
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    if (I) Names += L";";
    Names += Columns->GetColumn(I)->GetFieldName();
  }
  Grid->SetListField(Names);
}

void TDBLookupGridColumnKv::SetWidth(Integer Value) {
  if (!IsDefaultBar()) {
    TColumnKv::SetWidth(Value);
    return;
  }
  // A user-defined column keeps its width to itself: the field's DisplayWidth stays.
  SetStored(true);
  // The column becomes a default one again however the width change ends.
  TLookupFinally Restore([this] { SetStored(false); });
  TColumnKv::SetWidth(Value);
}

PUBLISHED_DEF(TDBLookupGridColumnKv) {
  PROP(AutoFitColWidth).Default(true);
  PROP(MaxWidth).Default(0);
  PROP(MinWidth).Default(0);
  PROP(SpecCell);
  PROP(Width).Stored(&TColumnKv::IsWidthStored);
  EVENT(OnGetCellParams);
}

PUBLISHED_DEF(TDBLookupGridColumnDefValuesKv) {}

// ---- TDBLookupGridKv: creation ----------------------------------------------------------------------------

TDBLookupGridKv::TDBLookupGridKv(TComponent* AOwner) : TCustomDBGridKv(AOwner, 0) {
  TControlStyle Style = GetControlStyle();
  Style << csReplicatable;
  SetControlStyle(Style);
  SetParentColor(false);
  // Has no owner and belongs to the grid; it feeds the list link while the data field is a lookup
  // field.
  FLookupSource = std::make_unique<TDataSource>(nullptr);
  FDataLink = std::make_unique<TLookupGridDataLinkKv>(this);
  FListFields = std::make_unique<TFieldListKv>();
  FSpecRow = std::make_unique<TSpecRowKv>(this);
  FSpecRow->SetOnChanged({this, &TDBLookupGridKv::SpecRowChanged});
  FKeyValue = Null;
  // The base method is named because the grid's own SetOptions takes the lookup option set. The
  // column lines set here match FOptions below; the two must agree, as SetOptions returns at once
  // when the value equals FOptions.
  TCustomDBGridKv::SetOptions(TDBGridOptions{dgColLines, dgRowSelect});
  TDBGridKvOptions Kv = GetOptionsKv();
  Kv << dghTraceColSizing;
  SetOptionsKv(Kv);
  FOptions = TDBLookupGridKvOptions{dlgColLinesKv};
  GetHorzScrollBar()->SetTracking(true);
  GetVertScrollBar()->SetTracking(true);
  SetFlat(true);
  SetDrawMemoText(true);
  SetTabStop(false);
  SetVTitleMargin(5);
  FHighlightTextParams = std::make_unique<TGridHighlightTextParamsKv>();
}

TDBLookupGridKv::~TDBLookupGridKv() {
  // Marked as going while whole: link notices from here on change nothing.
  Teardown();
  // The back pointer goes first: dropping the data source would otherwise send notices that make a
  // grid under destruction resolve its fields.
  FDataLink->FDBLookupGrid = nullptr;
  FDataLink->SetDataSource(nullptr);
  FSpecRow->SetOnChanged(TNotifyEvent());
  // The list link lets go of the grid's own lookup source before that goes.
  if (FLookupMode) TCustomDBGridKv::SetDataSource(nullptr);
}

// ---- Small answers -------------------------------------------------------------------------------------------

bool TDBLookupGridKv::SpecRowVisible() const { return FSpecRow && FSpecRow->GetVisible(); }
bool TDBLookupGridKv::SpecRowSelected() const { return SpecRowVisible() && FSpecRow->GetSelected(); }

bool TDBLookupGridKv::KeyValueIsNull() const { return VarIsNull(FKeyValue) || VarIsEmpty(FKeyValue); }

bool TDBLookupGridKv::KeyValueFitsKeyFields(const Variant& Value) const {
  const Integer Count = Integer(FKeyFields.size());
  // A single value fits one key field, or none. An array must have as many parts as there are key
  // fields, so bounds 0 to 1 fit "A;B" and nothing shorter or longer.
  if (!VarIsArray(Value)) return Count <= 1;
  return VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1 == Count;
}

Variant TDBLookupGridKv::CurrentKeyValue() {
  Variant V;
  GetFieldsValues(FKeyFields, V);
  return V;
}

bool TDBLookupGridKv::ListDataSetAtBof() {
  TDataSet* DS = GetListLink()->GetDataSet();
  // No dataset or a closed one counts as the beginning, so an upward key then goes to a visible
  // special row.
  return !DS || !DS->GetActive() || DS->GetBof();
}

void TDBLookupGridKv::ListFirst() {
  if (TDataSet* DS = GetListLink()->GetDataSet()) DS->First();
}

void TDBLookupGridKv::ListLast() {
  if (TDataSet* DS = GetListLink()->GetDataSet()) DS->Last();
}

Integer TDBLookupGridKv::ListMoveBy(Integer Distance) {
  TDataSet* DS = GetListLink()->GetDataSet();
  // The result is the distance really moved, which can be less than asked at either end; KeyDown
  // and TimerScroll read 0 as no row left in that direction.
  return DS && Distance != 0 ? DS->MoveBy(Distance) : 0;
}

Integer TDBLookupGridKv::TitleRowHeight() {
  // Row 0 is the title row when titles show, so its height is asked for only then.
  return GetShowTitles() && TCustomDBGridKv::GetRowCount() > 0 ? GetRowHeights(0) : 0;
}

bool TDBLookupGridKv::InrenalListDataChanging() { return FInrenalListDataChanging > 0; }

bool TDBLookupGridKv::ExtendedScrollingActive() { return TCustomDBAxisGridKv::IsMemTableDataSet(); }

bool TDBLookupGridKv::CanLocateKeyValue(const TFieldsArrKv&, const Variant&) { return true; }

bool TDBLookupGridKv::CanModify() {
  if (!FListActive || GetReadOnly()) return false;
  // Without a data source the key lives in the grid alone and may change. With one, each master
  // field has to accept changes; the empty list is refused first because all_of is true for it.
  if (!FDataLink->GetDataSource()) return true;
  if (FMasterFields.empty()) return false;
  return std::all_of(FMasterFields.begin(), FMasterFields.end(), [](TField* F) { return F->CanModify(); });
}

// ---- Properties ----------------------------------------------------------------------------------------------

void TDBLookupGridKv::SetFieldDataSource(TDataSource* Value) {
  if (Value == FDataLink->GetDataSource()) return;
  FDataLink->SetDataSource(Value);
  // Asks to be told when the source is destroyed, so that Notification can let go of it in time.
  if (Value) Value->FreeNotification(this);
}

void TDBLookupGridKv::SetDataField(const String& Value) {
  if (Value == FDataFieldName) return;
  String Old = FDataFieldName;
  FDataFieldName = Value;
  try {
    UpdateDataFields();
  } catch (const Exception&) {
    // A name that does not resolve leaves the grid as it was.
    FDataFieldName = Old;
    // Resolving again from the old name undoes what the failed attempt may have changed before it
    // threw.
    UpdateDataFields();
    throw;
  }
}

// In lookup mode the link holds the grid's internal source, which is not shown to callers as a
// list source.
TDataSource* TDBLookupGridKv::GetListSource() { return FLookupMode ? nullptr : GetListLink()->GetDataSource(); }

void TDBLookupGridKv::SetListSource(TDataSource* Value) {
  // In lookup mode the list and its key come from the lookup field, so setting them by hand raises
  // an exception here and in SetKeyField.
  CheckNotLookup();
  TCustomDBGridKv::SetDataSource(Value);
}

void TDBLookupGridKv::SetKeyField(const String& Value) {
  CheckNotLookup();
  if (Value == FKeyFieldName) return;
  String Old = FKeyFieldName;
  FKeyFieldName = Value;
  try {
    UpdateListFields();
  } catch (const Exception&) {
    FKeyFieldName = Old;
    UpdateListFields();
    throw;
  }
  // The new fields may bring other columns, so widths and height are worked out again once the
  // names have resolved.
  UpdateColumnsWidths();
}

void TDBLookupGridKv::SetListField(const String& Value) {
  if (Value == FListFieldName) return;
  String Old = FListFieldName;
  FListFieldName = Value;
  try {
    UpdateListFields();
  } catch (const Exception&) {
    FListFieldName = Old;
    UpdateListFields();
    throw;
  }
  UpdateColumnsWidths();
}

void TDBLookupGridKv::SetListFieldIndex(Integer Value) {
  if (Value == FListFieldIndex) return;
  FListFieldIndex = Value;
  // An index out of range is kept as given and TakeListField uses field 0 instead. The selected
  // text is then read again, from the current record only if that record carries the key.
  TakeListField();
  UpdateSelectedItem(FListActive && DBVarValuesEqual(CurrentKeyValue(), FKeyValue));
}

void TDBLookupGridKv::SetKeyValue(const Variant& Value) {
  // An equal key stops here, so writing the value that just came back from the master fields does
  // not start another search.
  if (DBVarValuesEqual(FKeyValue, Value)) return;
  FKeyValue = Value;
  KeyValueChanged();
}

void TDBLookupGridKv::SetOptions(TDBLookupGridKvOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  TDBGridOptions Grid = TCustomDBGridKv::GetOptions();
  // Copies the lookup options that have a grid counterpart into the base option sets; grid options
  // without one keep their state.
  auto Map = [&Value](auto& Set, TDBLookupGridKvOption From, auto To) {
    if (Value.Contains(From))
      Set << To;
    else
      Set >> To;
  };
  Map(Grid, dlgColumnResizeKv, dgColumnResize);
  Map(Grid, dlgColLinesKv, dgColLines);
  Map(Grid, dlgRowLinesKv, dgRowLines);
  TCustomDBGridKv::SetOptions(Grid);
  TDBGridKvOptions Kv = GetOptionsKv();
  Map(Kv, dlgAutoSortMarkingKv, dghAutoSortMarking);
  Map(Kv, dlgMultiSortMarkingKv, dghMultiSortMarking);
  Map(Kv, dlgAutoFitRowHeightKv, dghAutoFitRowHeight);
  SetOptionsKv(Kv);
}

void TDBLookupGridKv::SetSpecRow(TSpecRowKv* Value) { FSpecRow->Assign(Value); }

bool TDBLookupGridKv::GetShowTitles() const { return TCustomDBGridKv::GetOptions().Contains(dgTitles); }

void TDBLookupGridKv::SetShowTitles(bool Value) {
  if (Value == GetShowTitles()) return;
  TDBGridOptions O = TCustomDBGridKv::GetOptions();
  if (Value)
    O << dgTitles;
  else
    O >> dgTitles;
  TCustomDBGridKv::SetOptions(O);
  // The height is rebuilt for the same number of rows, so the title adds to the grid rather than
  // taking a row away. Five rows of 18 and a border of 2 make 92; a title of 20 makes it 112.
  SetHeight(GetDataRowHeight() * FRowCount + GetBorderSize() + TitleRowHeight() + FSpecRowHeight);
}

void TDBLookupGridKv::SetRowCount(Integer Value) {
  // The count is held between 1 and 100, and the control's height is then derived from it.
  Value = std::clamp(Value, 1, 100);
  FRowCount = Value;
  SetHeight(CalcAutoHeightForRowCount(Value));
}

void TDBLookupGridKv::SetAutoFitColWidths(bool Value) {
  if (Value == FLGAutoFitColWidths) return;
  FLGAutoFitColWidths = Value;
  // Columns fitted to the width leave nothing to scroll sideways, so the horizontal bar goes while
  // fitting is on.
  GetHorzScrollBar()->SetVisible(!Value);
  SetRowCount(FRowCount);
  UpdateScrollBars();
  UpdateColumnsWidths();
}

void TDBLookupGridKv::SetUseMultiTitle(bool Value) {
  TCustomDBGridKv::SetUseMultiTitle(Value);
  // Titles of several levels can have another height, so the control's height is set again for the
  // same rows.
  SetRowCount(FRowCount);
}

// ---- The checks --------------------------------------------------------------------------------------------------

void TDBLookupGridKv::CheckNotLookup() {
  if (FLookupMode) DatabaseError(SPropDefByLookup, this);
  if (FDataLink->GetDataSourceFixed()) DatabaseError(SNotAllowedInDBCtrlGrid, this);
}

void TDBLookupGridKv::CheckNotCircular() {
  TDataSet* List = GetListLink()->GetDataSet();
  // A list that depends on the grid's own data source would move whenever the grid follows that
  // source, so the combination is refused with an exception.
  if (GetListLink()->GetActive() && List && List->IsLinkedTo(FDataLink->GetDataSource()))
    DatabaseError(SCircularDataLink, this);
}

// ---- The data fields and lookup mode -------------------------------------------------------------------------

void TDBLookupGridKv::UpdateDataFields() {
  // The names are resolved into locals, so a name that fails leaves the member lists untouched.
  // For a plain field both lists are the same; for a lookup field the data field is the lookup
  // field itself and the master fields are its key fields, the ones a selection writes to.
  TFieldsArrKv DataFields, Master;
  if (FDataLink->GetActive() && !FDataFieldName.empty()) {
    CheckNotCircular();
    TDataSet* DS = FDataLink->GetDataSet();
    FieldsArrByNames(DS, this, FDataFieldName, DataFields);
    if (DataFields.size() == 1 && DataFields[0]->GetLookup()) {
      TField* F = DataFields[0];
      FieldsArrByNames(DS, this, F->GetKeyFields(), Master);
      // A missing result field is told before the grid takes anything of the lookup field.
      TDataSet* Lookup = F->GetLookupDataSet();
      if (Lookup && Lookup->GetActive() && !Lookup->FindField(F->GetLookupResultField()))
        DatabaseErrorFmt(SFieldNotFound, {F->GetLookupResultField()}, this);
    } else {
      Master = DataFields;
    }
  }
  FDataFields = DataFields;
  FMasterFields = Master;
  FMasterFieldNames = JoinFieldNames(FMasterFields);
  // Runs after FDataFields is set, because the switch into lookup mode reads its first entry.
  SetLookupMode(FDataFields.size() == 1 && FDataFields[0]->GetLookup());
  // Null stands for the whole record, so the key is read afresh whichever field changed.
  DataLinkRecordChanged(nullptr);
}

void TDBLookupGridKv::SetLookupMode(bool Value) {
  if (Value == FLookupMode) return;
  if (Value) {
    TField* F = FDataFields[0];
    FieldsArrByNames(FDataLink->GetDataSet(), this, F->GetKeyFields(), FMasterFields);
    FMasterFieldNames = JoinFieldNames(FMasterFields);
    FLookupSource->SetDataSet(F->GetLookupDataSet());
    FKeyFieldName = F->GetLookupKeyFields();
    // The flag and the key field name are set before the source is attached: attaching can
    // activate the list link, and UpdateListFields reads both. The base SetDataSource is called
    // directly because SetListSource refuses lookup mode.
    FLookupMode = true;
    TCustomDBGridKv::SetDataSource(FLookupSource.get());
  } else {
    TCustomDBGridKv::SetDataSource(nullptr);
    FLookupMode = false;
    FKeyFieldName = String();
    FLookupSource->SetDataSet(nullptr);
    FMasterFields = FDataFields;
    FMasterFieldNames = JoinFieldNames(FMasterFields);
  }
}

void TDBLookupGridKv::DataLinkRecordChanged(TField* Field) {
  // A change in a field the key does not come from is ignored; a null field means that more than
  // one may have changed.
  if (Field && std::find(FMasterFields.begin(), FMasterFields.end(), Field) == FMasterFields.end()) return;
  if (FMasterFields.empty())
    SetKeyValue(Null);
  else
    SetKeyValue(FDataLink->GetDataSet()->GetFieldValues(FMasterFieldNames));
}

// ---- The list fields ------------------------------------------------------------------------------------------

void TDBLookupGridKv::TakeListField() {
  Integer Count = FListFields->GetCount();
  if (Count == 0) {
    FListField = nullptr;
    return;
  }
  // An index outside the list falls back to the first field: index 3 with two fields gives field
  // 0.
  FListField = static_cast<TField*>(FListFields->GetItems(FListFieldIndex >= 0 && FListFieldIndex < Count ? FListFieldIndex : 0));
}

void TDBLookupGridKv::ResolveKeyFields() {
  // Resolved into a local first, so the old key fields stay if the name does not resolve.
  TFieldsArrKv Keys;
  FieldsArrByNames(GetListLink()->GetDataSet(), this, FKeyFieldName, Keys);
  FKeyFields = Keys;
}

void TDBLookupGridKv::UpdateListFields() {
  // The list counts as inactive until the fields below are resolved. If that throws, the guard
  // finds the flag still false and updates only the position instead of searching with half-made
  // lists.
  FListActive = false;
  FListField = nullptr;
  FListFields->Clear();
  TLookupFinally Finally([this] {
    if (FListActive)
      KeyValueChanged();
    else
      UpdateRecordPosition();
  });
  TAxisGridDataLinkKv* Link = GetListLink();
  if (Link->GetActive() && !FKeyFieldName.empty()) {
    CheckNotCircular();
    TDataSet* DS = Link->GetDataSet();
    ResolveKeyFields();
    TFieldListKv Fields;
    try {
      FieldListByNames(&Fields, DS, this, FListFieldName);
    } catch (const Exception&) {
      DatabaseErrorFmt(SFieldNotFound, {FListFieldName}, this);
    }
    // The result field must be among the list fields in lookup mode, so it is put first when the
    // names leave it out: "City" with the result field "Name" becomes Name, City.
    if (FLookupMode) {
      const String& Result = FDataFields[0]->GetLookupResultField();
      TField* ResultField = DS->FindField(Result);
      if (!ResultField) DatabaseErrorFmt(SFieldNotFound, {Result}, this);
      if (Fields.IndexOf(ResultField) < 0) Fields.Insert(0, ResultField);
    } else if (Fields.GetCount() == 0) {
      // Without list field names the key fields themselves are shown.
      for (TField* F : FKeyFields) Fields.Add(F);
    }
    for (Integer I = 0; I < Fields.GetCount(); ++I) FListFields->Add(Fields.GetItems(I));
    TakeListField();
    FListActive = true;
  }
  if (FLookupMode) FKeyFieldName = FDataFields[0]->GetLookupKeyFields();
  if (Link->GetActive() && !FKeyFieldName.empty() && FListActive) {
    ResolveKeyFields();
    TakeListField();
  }
}

// ---- The key value -------------------------------------------------------------------------------------------

void TDBLookupGridKv::KeyValueChanged() {
  // Located says that the special row's part has already searched the list, and Found what came of
  // it, so that the second part does not search again.
  bool Located = false, Found = false;
  if (SpecRowVisible()) {
    FSpecRow->SetSelected(FSpecRow->LocateKey(FKeyValue));
    // The row can stand in for a key that is in neither the row nor the list, but that is known
    // only after the list has been searched. With FLockPosition set the list must not move, so no
    // search is made.
    if (!FLockPosition && !FSpecRow->GetSelected() && FSpecRow->GetShowIfNotInKeyList()) {
      Located = true;
      Found = LocateKey();
      if (Found)
        UpdateRecordPosition();
      else
        FSpecRow->SetSelected(true);
    }
  } else {
    FSpecRow->SetSelected(false);
  }
  {
    // A key found, or a selected special row, leaves the list where it stands; with neither, the
    // list goes back to its first record.
    TListChangingScope Changing(this);
    if (FListActive && !FLockPosition) {
      // The special row's search found or missed the key already: one locate per change.
      bool KeyFound = Located ? Found : LocateKey();
      if (KeyFound || FSpecRow->GetSelected())
        UpdateRecordPosition();
      else
        ListFirst();
    }
  }
  TDataSet* DS = GetListLink()->GetDataSet();
  // The current record is compared rather than the search result, since under FLockPosition no
  // search ran although the list may already stand on the key.
  if (FListActive && DS && DS->GetActive() && !DS->IsEmpty() && DBVarValuesEqual(CurrentKeyValue(), FKeyValue))
    UpdateSelectedItem(true);
  else
    UpdateSelectedItem(Located && Found);
  Invalidate();
}

bool TDBLookupGridKv::LocateKey() {
  TListChangingScope Changing(this);
  bool Result = false;
  try {
    // Locate sends notices that can change FKeyValue on the way, so the value searched for is put
    // back after a hit.
    Variant Kept = FKeyValue;
    TDataSet* DS = GetListLink()->GetDataSet();
    // A key with more or fewer parts than the key fields matches no record.
    if (!KeyValueIsNull() && DS && DS->GetActive() && !FKeyFields.empty() && KeyValueFitsKeyFields(FKeyValue) &&
        CanLocateKeyValue(FKeyFields, FKeyValue)) {
      // The grid follows the list once, after the view is centred on the key: the layout that
      // brings the current row into view then has nothing left to scroll.
      FLocatingKey = true;
      TLookupFinally Reset([this] { FLocatingKey = false; });
      if (DS->Locate(FKeyFieldName, FKeyValue, TLocateOptions())) {
        Result = true;
        FKeyValue = Kept;
      }
    }
  } catch (const Exception&) {
    // A list that refuses the key, or a key of the wrong type: not found.
  }
  if (Result && ExtendedScrollingActive() && HandleAllocated()) {
    TDataSet* DS = GetListLink()->GetDataSet();
    const Integer Row = DS->GetRecNo() - 1 + GetTopDataOffset();
    // Centres the key in the view: record 50 with a top offset of 1 is grid row 50, and with 10
    // visible rows the top row becomes 45. Near the start the result is held at the first data
    // row.
    SetTopRow(std::max(Row - VisibleDataRowCount() / 2, GetTopDataOffset()));
  }
  // The notices put off during the search are answered once here, after FLocatingKey has been
  // cleared by its scope.
  if (FDataChangedWhileLocating) {
    FDataChangedWhileLocating = false;
    DataChanged();
  }
  UpdateSelectedItem(Result);
  return Result;
}

void TDBLookupGridKv::UpdateSelectedItem(bool Found) {
  // Found has to mean that the list stands on the key's record, because the text is read from the
  // current one. A selected special row comes before that and gives its own text for the list
  // field's index.
  if (!FListField)
    FSelectedItem = String();
  else if (SpecRowSelected())
    FSelectedItem = FSpecRow->GetCellText(FListFieldIndex);
  else if (Found && GetDrawMemoText() && IsMemoField(FListField))
    FSelectedItem = FListField->GetAsString();
  else if (Found)
    FSelectedItem = FListField->GetDisplayText();
  else
    FSelectedItem = String();
}

void TDBLookupGridKv::UpdateRecordPosition() {
  TDataSet* DS = GetListLink()->GetDataSet();
  if (FListActive && DS) {
    // A memory table is numbered over the whole dataset, with record 1 at index 0. Other datasets
    // are numbered within the rows the link has buffered, and scrolling and hit testing calculate
    // with that index.
    if (ExtendedScrollingActive()) {
      FRecordIndex = DS->GetRecNo() - 1;
      FRecordCount = DS->GetRecordCount();
    } else {
      FRecordIndex = GetListLink()->GetActiveRecord();
      FRecordCount = GetListLink()->GetRecordCount();
    }
    FKeySelected = !(KeyValueIsNull() && DS->GetBof());
  } else {
    FRecordIndex = 0;
    FRecordCount = 0;
    FKeySelected = false;
  }
  // Scroll bars and layout need a window; without one only the numbers are refreshed.
  if (HandleAllocated()) {
    UpdateScrollBars();
    LayoutChanged();
  }
}

void TDBLookupGridKv::SelectKeyValue(const Variant& Value) {
  // Without master fields the grid keeps the key itself. Otherwise the key is written to the data
  // record, and FKeyValue follows when the data link reports the change. When the record cannot be
  // edited nothing is written, but Click still runs.
  if (FMasterFields.empty()) {
    SetKeyValue(Value);
  } else if (FDataLink->Edit()) {
    SetFieldsValues(FDataLink->GetDataSet(), FMasterFieldNames, Value);
  }
  UpdateActive();
  Invalidate();
  Click();
}

void TDBLookupGridKv::SelectCurrent() {
  // The list already stands on the chosen record, so the key change that follows must not search
  // for it and shift the view.
  FLockPosition = true;
  TLookupFinally Unlock([this] { FLockPosition = false; });
  TDataSet* DS = GetListLink()->GetDataSet();
  if (!DS || !DS->GetActive() || DS->IsEmpty()) return;
  Variant Key = CurrentKeyValue();
  // Choosing the record that already holds the key does nothing, so it raises no Click.
  if (!DBVarValuesEqual(Key, FKeyValue)) SelectKeyValue(Key);
}

void TDBLookupGridKv::SelectSpecRow() {
  FLockPosition = true;
  TLookupFinally Unlock([this] { FLockPosition = false; });
  if (!DBVarValuesEqual(FSpecRow->GetValue(), FKeyValue)) SelectKeyValue(FSpecRow->GetValue());
  // Selected explicitly, because an unchanged key does not pass through KeyValueChanged. The text
  // is then taken from the row, not from the list's record.
  FSpecRow->SetSelected(true);
  UpdateSelectedItem(false);
  Invalidate();
}

void TDBLookupGridKv::SpecRowChanged(TObject*) {
  if (HandleAllocated()) {
    LayoutChanged();
    // The row may have appeared or gone, so the height is set again for the same number of data
    // rows. The key is checked afterwards, as the row's own key may now match it.
    SetRowCount(FRowCount);
  }
  KeyValueChanged();
}

// ---- Incremental search -------------------------------------------------------------------------------------------

void TDBLookupGridKv::ProcessSearchKey(Char Key) {
  if (!FListField) return;
  TFieldKind Kind = FListField->GetFieldKind();
  TFieldType Type = FListField->GetDataType();
  // Searching by typed text works on string fields that are stored or calculated; other kinds,
  // such as lookup fields, ignore the keys.
  if ((Kind != fkData && Kind != fkCalculated && Kind != fkInternalCalc) || (Type != ftString && Type != ftWideString))
    return;
  // Backspace drops the whole search text, not its last character.
  if (Key == VK_BACK || Key == VK_ESCAPE) {
    FSearchText = String();
    return;
  }
  if (Key < 32 || !CanModify()) return;
  uint64_t Now = LookupTickSource()();
  // A pause of more than two seconds starts a new text. After "a" at 1000 ms, "b" at 2500 gives
  // "ab", but at 3100 it gives just "b".
  if (!GSearchTicked || Now - GLastSearchTick > 2000) FSearchText = String();
  GLastSearchTick = Now;
  GSearchTicked = true;
  // At 32 characters further keys are ignored, though the pause is still measured from the latest
  // one.
  if (FSearchText.length() >= 32) return;
  String Candidate = FSearchText + String(1, Key);
  TListChangingScope Changing(this);
  try {
    TDataSet* DS = GetListLink()->GetDataSet();
    // Finds the first record whose text begins with the candidate, whatever its case. Without a
    // hit the old text stays: after "sm" a failing "x" leaves "sm", ready for the next key.
    if (DS->Locate(FListField->GetFieldName(), Candidate, TLocateOptions{loCaseInsensitive, loPartialKey})) {
      FSearchText = Candidate;
      // The list stands on the found record already.
      FLockPosition = true;
      TLookupFinally Unlock([this] { FLockPosition = false; });
      SelectKeyValue(CurrentKeyValue());
    }
  } catch (const Exception&) {
    FSearchText = Candidate;
  }
}

// ---- Keys -----------------------------------------------------------------------------------------------------

void TDBLookupGridKv::KeyDown(Word& Key, TShiftState Shift) {
  TListChangingScope Changing(this);
  // A grid that cannot change its key leaves the keys to the base grid.
  if (!CanModify()) {
    TCustomDBGridKv::KeyDown(Key, Shift);
    return;
  }
  enum TMoveKind { mkNone, mkBy, mkFirst, mkLast } Kind = mkBy;
  Integer Delta = 0;
  const bool HorzShown = GetHorzScrollBar()->IsScrollBarShowing();
  switch (Key) {
    case VK_PRIOR: Delta = -VisibleDataRowCount(); break;
    case VK_NEXT: Delta = VisibleDataRowCount(); break;
    case VK_END: Kind = mkLast; break;
    case VK_HOME: Kind = mkFirst; break;
    case VK_UP: Delta = -1; break;
    case VK_DOWN: Delta = 1; break;
    // Left and right step through the records unless a horizontal bar is showing, in which case
    // the step is 0.
    case VK_LEFT: Delta = HorzShown ? 0 : -1; break;
    case VK_RIGHT: Delta = HorzShown ? 0 : 1; break;
    default: Kind = mkNone;
  }
  if (Kind == mkNone) {
    TCustomDBGridKv::KeyDown(Key, Shift);
    return;
  }
  // Moving by key ends the typed search, so the next character starts a new text.
  FSearchText = String();
  const bool Backward = Kind == mkFirst || (Kind == mkBy && Delta < 0);
  const bool Forward = Kind == mkLast || (Kind == mkBy && Delta > 0);
  // Going up from the first record, or while already on the special row, selects the special row;
  // the list is then put at its start so that a later step down begins there.
  if (Backward && SpecRowVisible() && (ListDataSetAtBof() || SpecRowSelected())) {
    SelectSpecRow();
    ListFirst();
    return;
  }
  // Leaving the special row downwards lands on the first record, with no further step; only End
  // goes on to the last.
  if (Forward && SpecRowSelected()) {
    ListFirst();
    if (Kind == mkLast) ListLast();
  } else if (Kind == mkFirst) {
    ListFirst();
  } else if (Kind == mkLast) {
    ListLast();
  } else {
    // The wheel or scroll bar may have moved the list away from the key, so the step has to count
    // from the key's record. With the list on buffered row 4 and the key in row 2 it first moves
    // back by 2. When the key is not buffered, KeyValueChanged searches for it and this key press
    // takes no step.
    if (!ExtendedScrollingActive()) {
      Integer Index = GetKeyIndex();
      if (Index < 0) {
        KeyValueChanged();
        Delta = 0;
      } else {
        ListMoveBy(Index - GetListLink()->GetActiveRecord());
      }
    }
    Integer Moved = ListMoveBy(Delta);
    // A dataset on its first record need not report its beginning until a move past it is tried,
    // so an upward step that moved nothing also leads to the special row.
    if (Moved == 0 && Delta < 0 && SpecRowVisible() && !SpecRowSelected()) {
      SelectSpecRow();
      return;
    }
  }
  SelectCurrent();
}

Integer TDBLookupGridKv::GetKeyIndex() {
  TAxisGridDataLinkKv* Link = GetListLink();
  if (KeyValueIsNull() || !Link->GetActive() || FKeyFields.empty()) return -1;
  const Integer Saved = Link->GetActiveRecord();
  // Reading another row's key needs the link's active record to point at it, so the record is
  // switched during the loop and put back on return. The result is -1 when the key is null or not
  // among the buffered rows.
  TLookupFinally Restore([Link, Saved] { Link->SetActiveRecord(Saved); });
  for (Integer I = 0; I < Link->GetRecordCount(); ++I) {
    Link->SetActiveRecord(I);
    if (DBVarValuesEqual(CurrentKeyValue(), FKeyValue)) return I;
  }
  return -1;
}

// ---- Mouse ---------------------------------------------------------------------------------------------------

void TDBLookupGridKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGridCoord Cell = MouseCoord(X, Y);
  const bool InData = Cell.X >= GetIndicatorOffset() && Cell.Y >= GetTopDataOffset() &&
                      !CheckTreeNodeButtonClick(X, Y, true);
  const bool OnSpecRow = SpecRowVisible() && Cell.Y == SpecGridRow() && Cell.X >= 0;
  // Clicks on titles, the indicator or a tree button are left to the base grid.
  if (!InData && !OnSpecRow) {
    TCustomDBGridKv::MouseDown(Button, Shift, X, Y);
    return;
  }
  // The event is raised here because the base handler, which would otherwise do it, is skipped for
  // data and the special row.
  DoEvent(GetOnMouseDown(), this, Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FSearchText = String();
  // A popup grid leaves the focus where it is. An ordinary one goes on only if it really got the
  // focus.
  if (!FPopup) {
    if (CanFocus()) SetFocus();
    if (!Focused()) return;
  }
  if (!CanModify()) return;
  if (Shift.Contains(ssDouble)) {
    // A double click counts only on the row that is current; its second press does not select
    // again.
    if (Cell.Y == TCustomGridKv::GetRow()) DblClick();
    return;
  }
  // Tracking starts only with the mouse captured, since the release that ends it may happen
  // outside the grid.
  if (GetMouseCapture()) {
    FTracking = true;
    FDataTracking = true;
    if (Y >= TitleRowHeight()) SelectItemAt(X, Y);
  }
}

void TDBLookupGridKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (!FTracking) {
    TCustomDBGridKv::MouseMove(Shift, X, Y);
    return;
  }
  SelectItemAt(X, Y);
  // Kept for TimerScroll, which goes on scrolling from the timer while the mouse rests outside the
  // grid.
  FMousePos = Y;
  TimerScroll();
  DoEvent(GetOnMouseMove(), this, Shift, X, Y);
}

void TDBLookupGridKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (!FTracking) {
    TCustomDBGridKv::MouseUp(Button, Shift, X, Y);
    return;
  }
  StopTracking();
  FTracking = false;
  FDataTracking = false;
  StopTimer();
  if (Y >= TitleRowHeight()) SelectItemAt(X, Y);
  DoEvent(GetOnMouseUp(), this, Button, Shift, X, Y);
}

void TDBLookupGridKv::SelectItemAt(Integer X, Integer Y) {
  TListChangingScope Changing(this);
  const Integer Title = TitleRowHeight();
  // From the top come the title, the special row and the data. A point in the title selects
  // nothing, and one below the client area counts as its last pixel line, so a drag downwards
  // keeps the last row selected.
  if (Y >= Title && Y < Title + FSpecRowHeight) {
    SelectSpecRow();
    return;
  }
  if (Y < Title + FSpecRowHeight) return;
  Y = std::min(Y, GetClientHeight() - 1);
  TGridCoord Cell = MouseCoord(X, Y);
  TGridRect Box = DataBox();
  if (Cell.Y >= Box.Top && Cell.Y <= Box.Bottom && Cell.X >= Box.Left && Cell.X <= Box.Right) {
    // Moves by the difference between the row hit and the current one: grid row 5 with a top
    // offset of 1 is data row 4, so from record index 2 the list moves by 2.
    ListMoveBy(Cell.Y - GetTopDataOffset() - FRecordIndex);
    SelectCurrent();
  }
}

void TDBLookupGridKv::TimerScroll() {
  TListChangingScope Changing(this);
  const Integer ClientHeight = GetClientHeight();
  Integer Direction = 0, Distance = 0;
  if (FMousePos < 0) {
    Direction = -1;
    Distance = -FMousePos;
  } else if (FMousePos >= ClientHeight) {
    Direction = 1;
    // The first pixel below the client area counts as distance 1, as the first one above it does.
    Distance = FMousePos - ClientHeight + 1;
  }
  if (Direction == 0) {
    StopTimer();
    return;
  }
  // Above the grid the special row comes after the first record is reached; a step that moves
  // nothing selects nothing.
  if (Direction < 0 && SpecRowVisible() && ListDataSetAtBof())
    SelectSpecRow();
  else if (ListMoveBy(Direction) != 0)
    SelectCurrent();
  // The farther the mouse is outside, the faster the repeat: 10 pixels away waits 50 ms, and from
  // 14 pixels on the wait is 0.
  StartTimer(std::max(0, 200 - 15 * Distance));
}

void TDBLookupGridKv::GridTimerTick(TObject* Sender) {
  // The timer is shared with the base grid, which gets the ticks when no selection is being
  // dragged.
  if (FTracking && FDataTracking)
    TimerScroll();
  else
    TCustomDBGridKv::GridTimerTick(Sender);
}

bool TDBLookupGridKv::DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) {
  TListChangingScope Changing(this);
  if (!GetListLink()->GetDataSet()) return true;
  if (ExtendedScrollingActive()) {
    if (!Shift.Contains(ssShift)) TCustomDBGridKv::DoMouseWheelDown(Shift, MousePos);
  } else {
    // Aims at the row just below the buffered ones, which scrolls the view by one: with 10 rows
    // and the current index 3 it moves by 7. The key stays as it is, because nothing is selected
    // here.
    ListMoveBy(FRecordCount - FRecordIndex);
  }
  return true;
}

bool TDBLookupGridKv::DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) {
  TListChangingScope Changing(this);
  if (!GetListLink()->GetDataSet()) return true;
  if (ExtendedScrollingActive()) {
    if (!Shift.Contains(ssShift)) TCustomDBGridKv::DoMouseWheelUp(Shift, MousePos);
  } else {
    // Goes to the row just above the buffered ones: from index 3 it moves by -4.
    ListMoveBy(-FRecordIndex - 1);
  }
  return true;
}

// ---- The vertical scroll bar ----------------------------------------------------------------------------------

void TDBLookupGridKv::VertScroll(Integer ScrollCode, Integer Pos) {
  FSearchText = String();
  TAxisGridDataLinkKv* Link = GetListLink();
  if (!Link->GetActive()) return;
  if (ExtendedScrollingActive()) {
    TCustomDBGridKv::VertScroll(ScrollCode, Pos);
    return;
  }
  TListChangingScope Changing(this);
  TDataSet* DS = Link->GetDataSet();
  switch (ScrollCode) {
    case SB_LINEUP: ListMoveBy(-FRecordIndex - 1); break;
    case SB_LINEDOWN: ListMoveBy(FRecordCount - FRecordIndex); break;
    // Pages keep one row in common. With 10 rows and index 3, page up moves by -12, which leaves
    // the old first row at the bottom; page down moves by 15, which leaves the old last row at the
    // top.
    case SB_PAGEUP: ListMoveBy(1 - FRecordIndex - FRecordCount); break;
    case SB_PAGEDOWN: ListMoveBy(2 * FRecordCount - FRecordIndex - 2); break;
    case SB_THUMBPOSITION:
      // These positions belong to the range of 0 to 4 that GetVertScrollBarParams gives a dataset
      // without record numbers: the ends go to the first and last record, 1 and 3 move a page, and
      // 2 is the resting place.
      switch (Pos) {
        case 0: DS->First(); break;
        case 1: ListMoveBy(1 - FRecordIndex - FRecordCount); break;
        case 3: ListMoveBy(2 * FRecordCount - FRecordIndex - 2); break;
        case 4: DS->Last(); break;
        default: break;
      }
      break;
    case SB_THUMBTRACK:
      if (DS->IsSequenced()) {
        const Integer Active = Link->GetActiveRecord();
        // Making the first buffered row active lets RecNo tell which record heads the view.
        Link->SetActiveRecord(0);
        const Integer First = DS->GetRecNo() - 1;
        if (Pos < First) {
          ListMoveBy(Pos - First);
        } else if (Pos > First) {
          Link->SetActiveRecord(Active);
          // Brings the last buffered row to where the view must end. With 10 rows, the first at
          // 20, active row 3 and a target of 25 it moves by 11, from record index 23 to 34, so the
          // view shows 25 to 34.
          ListMoveBy(Link->GetRecordCount() + Pos - First - 1 - Active);
        } else {
          Link->SetActiveRecord(Active);
        }
      }
      break;
    case SB_TOP: DS->First(); break;
    case SB_BOTTOM: DS->Last(); break;
    default: break;
  }
}

void TDBLookupGridKv::GetVertScrollBarParams(Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) {
  if (ExtendedScrollingActive()) {
    TCustomDBGridKv::GetVertScrollBarParams(Position, Min, Max, PageSize);
    return;
  }
  Min = 0;
  TAxisGridDataLinkKv* Link = GetListLink();
  if (!Link->GetActive()) {
    Position = 0;
    Max = 2;
    PageSize = 0;
    return;
  }
  TDataSet* DS = Link->GetDataSet();
  if (DS->IsSequenced()) {
    PageSize = DataRowCount();
    Max = DS->GetRecordCount() - 1;
    TDataSetState S = DS->GetState();
    // The position is that of the first row in view: record 24 in active row 3 gives 20. In states
    // other than browse and edit 0 is used.
    Position = S == dsBrowse || S == dsEdit ? DS->GetRecNo() - Link->GetActiveRecord() - 1 : 0;
  } else if (DataRowCount() == FRecordCount) {
    Max = 4;
    // Without record numbers the thumb shows just three places: start, end or somewhere between.
    // The range is empty when the buffered rows do not fill the view.
    Position = DS->GetBof() ? 0 : DS->GetEof() ? 4 : 2;
    PageSize = 0;
  } else {
    Position = Max = PageSize = 0;
  }
}

// ---- The current row ------------------------------------------------------------------------------------------

void TDBLookupGridKv::UpdateActive() {
  if (!GetInplaceSearching()) StopInplaceSearch();
  // Cleared first, so that each early return below leaves no focus frame drawn; CanDrawFocusRect
  // answers with this flag.
  FKeyRowVisible = false;
  TAxisGridDataLinkKv* Link = GetListLink();
  if (!Link->GetActive() || !HandleAllocated() || GetLoading()) return;
  Integer Row = -1;
  if (ExtendedScrollingActive()) {
    Row = Link->GetDataSet()->GetRecNo() - 1;
  } else {
    Row = GetKeyIndex();
  }
  if (Row < 0) return;
  const Integer GridRow = Row + GetTopDataOffset();
  if (GridRow >= TCustomGridKv::GetRowCount() || GridRow < GetTopDataOffset()) return;
  // Moves the grid's own cell to the key's row, closing an editor that is not meant to stay open,
  // so that the editor does not remain over the old row.
  if (GridRow != TCustomGridKv::GetRow()) {
    if (!TCustomDBGridKv::GetOptions().Contains(dgAlwaysShowEditor)) HideEditor();
    FocusCell(GetCol(), GridRow, true);
    InvalidateEditor();
  }
  FKeyRowVisible = true;
}

bool TDBLookupGridKv::CanDrawFocusRect() { return FKeyRowVisible; }

// ---- Heights --------------------------------------------------------------------------------------------------

Integer TDBLookupGridKv::GetDataRowHeight() {
  return GetDefaultRowHeight() + (TCustomDBGridKv::GetOptions().Contains(dgRowLines) ? GetGridLineWidth() : 0);
}

Integer TDBLookupGridKv::GetSpecRowHeight() { return GetDataRowHeight(); }

Integer TDBLookupGridKv::GetBorderSize() {
  // The frame alone: the grid's scroll bars lie inside its client area (a shown horizontal bar
  // covers the lowest row, as a system scroll bar outside the rows would not).
  return HandleAllocated() ? GetHeight() - GetClientHeight() : 0;
}

bool TDBLookupGridKv::AutoHeight() { return true; }

Integer TDBLookupGridKv::AdjustHeight(Integer AHeight) {
  // Rows fitted to their text differ in height, so there is no whole-row height to round to.
  if (TCustomDBGridKv::GetOptionsKv().Contains(dghAutoFitRowHeight) && GetListLink()->GetActive()) return AHeight;
  FSpecRowHeight = SpecRowVisible() ? GetSpecRowHeight() : 0;
  const Integer Border = GetBorderSize(), Title = TitleRowHeight(), RowHeight = std::max(1, GetDataRowHeight());
  // Rounds down to whole rows but keeps at least one. A height of 100 with a border of 2, a title
  // of 20 and rows of 18 leaves 78, which is 4 rows, and gives a height of 94.
  const Integer Rows = std::max(1, (AHeight - Border - Title - FSpecRowHeight) / RowHeight);
  // Whole rows whatever AutoHeight says: a grid that does not size itself (the popup box's) has
  // its owner ask for them.
  return Title + Border + RowHeight * Rows + FSpecRowHeight +
         (TCustomDBGridKv::GetOptions().Contains(dgRowLines) ? GetGridLineWidth() : 0);
}

void TDBLookupGridKv::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // A height set from outside decides the row count. Heights that come from the grid's own row
  // update are passed on unchanged, or the two would keep adjusting each other.
  if (!(TCustomDBGridKv::GetOptionsKv().Contains(dghAutoFitRowHeight) && GetListLink()->GetActive()) &&
      !FInternalHeightSetting) {
    FSpecRowHeight = SpecRowVisible() ? GetSpecRowHeight() : 0;
    const Integer RowHeight = std::max(1, GetDataRowHeight());
    FRowCount = std::max(1, (AHeight - GetBorderSize() - TitleRowHeight() - FSpecRowHeight) / RowHeight);
    if (AutoHeight()) AHeight = AdjustHeight(AHeight);
  }
  TCustomDBGridKv::SetBounds(ALeft, ATop, AWidth, AHeight);
}

bool TDBLookupGridKv::CanResize(Integer& NewWidth, Integer& NewHeight) {
  if (AutoHeight()) NewHeight = AdjustHeight(NewHeight);
  return TCustomDBGridKv::CanResize(NewWidth, NewHeight);
}

Integer TDBLookupGridKv::CalcAutoHeightForRowCount(Integer ARowCount) {
  const bool RowLines = TCustomDBGridKv::GetOptions().Contains(dgRowLines);
  Integer Height = TitleRowHeight() + (RowLines ? GetGridLineWidth() : 0);
  if (TCustomDBGridKv::GetOptionsKv().Contains(dghAutoFitRowHeight) && GetListLink()->GetActive()) {
    // Fitted rows are measured and added up one by one; if fewer exist than asked for, the height
    // covers those there are.
    UpdateAllDataRowHeights();
    const Integer First = GetTopDataOffset();
    for (Integer R = First; R < First + ARowCount && R < TCustomGridKv::GetRowCount(); ++R) Height += GetRowHeights(R);
  } else {
    // Five rows of 17 with a line of 1 make 90, and the extra line at the top makes 91; dividing
    // by 18 in SetBounds gives 5 again.
    Height += ARowCount * GetDefaultRowHeight() + (RowLines ? ARowCount * GetGridLineWidth() : 0);
  }
  FSpecRowHeight = SpecRowVisible() ? GetSpecRowHeight() : 0;
  return Height + GetBorderSize() + FSpecRowHeight;
}

void TDBLookupGridKv::CreateWnd() {
  TCustomDBGridKv::CreateWnd();
  // The border size is 0 until a window exists, so the height is set again once it can be
  // measured.
  SetRowCount(FRowCount);
}

void TDBLookupGridKv::UpdateRowCount() {
  // Blocks a nested call and tells SetBounds to leave the row count alone while the base class
  // works. The record position is refreshed in either case.
  if (!FInternalHeightSetting) {
    FInternalHeightSetting = true;
    TLookupFinally Reset([this] { FInternalHeightSetting = false; });
    TCustomDBGridKv::UpdateRowCount();
  }
  UpdateRecordPosition();
}

// ---- Widths -------------------------------------------------------------------------------------------------

void TDBLookupGridKv::UpdateColumnsWidths() {
  if (FInternalWidthSetting) return;
  FInternalWidthSetting = true;
  TLookupFinally Reset([this] { FInternalWidthSetting = false; });
  if (FLGAutoFitColWidths) {
    // The base class's fitting is switched on just long enough to stretch the columns. The
    // resulting widths are stored as the starting ones for the next fit, and fitting goes off
    // again so that a user can size a column freely.
    TCustomDBGridKv::SetAutoFitColWidths(true);
    for (Integer I = 0; I < GetColumns()->GetCount(); ++I) GetColumns()->GetColumn(I)->SetInitWidth(GetColumns()->GetColumn(I)->GetWidth());
    TCustomDBGridKv::SetAutoFitColWidths(false);
  }
  SetRowCount(FRowCount);
}

void TDBLookupGridKv::ColWidthsChanged() {
  TCustomDBGridKv::ColWidthsChanged();
  if (GetGridState() != gsColSizingKv || !FLGAutoFitColWidths || !HandleAllocated() || FInternalWidthSetting) return;
  const Integer Line = TCustomDBGridKv::GetOptions().Contains(dgColLines) ? GetGridLineWidth() : 0;
  Integer Sum = 0;
  for (Integer I = 0; I < GetColCount(); ++I) Sum += GetColWidthWithoutLine(I) + Line;
  {
    FInternalWidthSetting = true;
    TLookupFinally Reset([this] { FInternalWidthSetting = false; });
    // When a user sizes a column of a fitted grid, the control takes the new total width instead
    // of squeezing the other columns. The guard stops the size change from fitting the columns
    // again.
    SetColResizedControlWidth(Sum + GetWidth() - GetClientWidth());
  }
  for (Integer I = 0; I < GetColumns()->GetCount(); ++I) GetColumns()->GetColumn(I)->SetInitWidth(GetColumns()->GetColumn(I)->GetWidth());
}

void TDBLookupGridKv::SetColResizedControlWidth(Integer W) {
  if (!UseRightToLeftAlignment()) {
    SetWidth(W);
    return;
  }
  TRect Client = GetClientRect();
  W += GetClientWidth() + Client.Left - Client.Right;
  const Integer Right = GetLeft() + GetWidth();
  // In a right-to-left layout the right edge stays put: with the edge at 300 and a new width of
  // 220 the left becomes 80.
  SetBounds(Right - W, GetTop(), W, GetHeight());
}

void TDBLookupGridKv::WMSize(TWMSize& Message) {
  if (FInternalWidthSetting) {
    inherited::Dispatch(&Message);
    return;
  }
  const bool Fit = FLGAutoFitColWidths;
  // Fitting is on while the size message is handled, so the columns stretch to the new width. A
  // size change the grid itself causes skips this.
  if (Fit) TCustomDBGridKv::SetAutoFitColWidths(true);
  TLookupFinally Reset([this, Fit] {
    if (Fit) TCustomDBGridKv::SetAutoFitColWidths(false);
  });
  inherited::Dispatch(&Message);
}

void TDBLookupGridKv::CMRecreateWnd(TMessage& Message) {
  // Sizing columns must not rebuild the window halfway, so the request is dropped while widths are
  // being set.
  if (!FInternalWidthSetting) inherited::Dispatch(&Message);
}

TRect TDBLookupGridKv::DataRect() {
  const Integer Top = SpecRowVisible() ? SpecGridRow() : GetTopDataOffset();
  const Integer Rows = TCustomGridKv::GetRowCount();
  // With footers the box ends above them and the one row before them: 10 rows with 1 footer end at
  // row 7.
  const Integer Bottom = GetFooterRowCount() > 0 ? Rows - GetFooterRowCount() - 2 : Rows - 1;
  TRect R;
  BoxRect(TGridRect{GetIndicatorOffset(), Top, GetColCount() - 1, Bottom}, R);
  return R;
}

Integer TDBLookupGridKv::GetColumnsWidthToFit() {
  const bool Lines = TCustomDBGridKv::GetOptions().Contains(dgColLines);
  Integer Result = 0;
  for (Integer I = 0; I < GetColumns()->GetCount(); ++I) {
    TColumnKv* C = GetColumns()->GetColumn(I);
    // A fitted column is already stretched to the control, so its starting width is used to tell
    // how much room it wants.
    if (C->TAxisBarKv::GetVisible()) Result += FLGAutoFitColWidths ? C->GetInitWidth() : C->GetWidth();
    if (Lines) Result += GetGridLineWidth();
  }
  return Result;
}

// ---- Columns and the field map --------------------------------------------------------------------------------

TGridAxisBarsKv* TDBLookupGridKv::CreateAxisBars() {
  // Makes the columns the lookup kind, whose special cells the special row's drawing reads.
  return new TDBGridColumnsKv(this, TAxisBarKvClass(TDBLookupGridColumnKv::StaticClass()));
}

TAxisBarDefValuesKv* TDBLookupGridKv::CreateAxisBarDefValues() { return new TDBLookupGridColumnDefValuesKv(this); }

void TDBLookupGridKv::GetDatasetFieldList(TList* FieldList) {
  // Default columns are built from the resolved list fields, not from the whole dataset.
  for (Integer I = 0; I < FListFields->GetCount(); ++I) FieldList->Add(FListFields->GetItems(I));
}

void TDBLookupGridKv::DefineFieldMap() {
  TAxisGridDataLinkKv* Link = GetListLink();
  // Customized columns name their own fields; otherwise the mapping follows the list fields, in
  // the same order as the default columns.
  if (GetColumns()->GetState() == csCustomized) {
    Link->SetSparseMap(true);
    for (Integer I = 0; I < GetColumns()->GetCount(); ++I) Link->AddMapping(GetColumns()->GetColumn(I)->GetFieldName());
  } else {
    Link->SetSparseMap(false);
    for (Integer I = 0; I < FListFields->GetCount(); ++I)
      Link->AddMapping(static_cast<TField*>(FListFields->GetItems(I))->GetFieldName());
  }
}

// ---- Painting ---------------------------------------------------------------------------------------------------

Integer TDBLookupGridKv::GetFilterRowCount() { return TCustomDBGridKv::GetFilterRowCount() + (SpecRowVisible() ? 1 : 0); }

bool TDBLookupGridKv::CellIs3D(Integer ACol, Integer ARow, TGridDrawState AState) {
  // The special row is counted and drawn as one more filter row but stays flat.
  if (SpecRowVisible() && ARow == SpecGridRow()) return false;
  return TCustomDBGridKv::CellIs3D(ACol, ARow, AState);
}

void TDBLookupGridKv::DrawFilterRowCell(Integer ACol, Integer ARow, Integer ColumnIndex, Integer AreaRow,
                                        TCellAreaTypeKv AreaType, const TRect& ARect, TGridDrawState AState,
                                        bool& Highlight) {
  if (!SpecRowVisible() || ARow != SpecGridRow()) {
    TCustomDBGridKv::DrawFilterRowCell(ACol, ARow, ColumnIndex, AreaRow, AreaType, ARect, AState, Highlight);
    return;
  }
  TCanvas* C = GetCanvas();
  TDBGridColumnsKv* Columns = GetColumns();
  // Null for the indicator and other cells outside the data columns; those get the background and
  // no text.
  auto* Column = ColumnIndex >= 0 && ColumnIndex < Columns->GetCount() && AreaType.HorzType == hctDataKv
                     ? dynamic_cast<TDBLookupGridColumnKv*>(Columns->GetColumn(ColumnIndex))
                     : nullptr;
  C->GetFont()->Assign(FSpecRow->GetFont());
  C->GetFont()->SetColor(StyleServices()->GetSystemColor(FSpecRow->GetFont()->GetColor()));
  TColor Back = FSpecRow->GetColor();
  String Text;
  if (Column) {
    TGridColumnSpecCellKv* Cell = Column->GetSpecCell();
    // The cell's font and colour replace the row's, and they fall back to the row's when the cell
    // has none assigned.
    C->GetFont()->Assign(Cell->GetFont());
    Back = Cell->GetColor();
    Text = Cell->GetText();
  }
  Highlight = false;
  if (SpecRowSelected()) {
    HighlightLookupGridCellColor(ColumnIndex, -1, Text, AState, true, Back, C->GetFont());
    Highlight = true;
  }
  C->GetBrush()->SetColor(Back);
  C->FillRect(ARect);
  if (!Column) return;
  TCustomImageList* Images = Column->GetImageList();
  const Integer Image = Column->GetSpecCell()->GetImageIndex();
  // An image takes the place of the text instead of standing beside it.
  if (Images && Image >= 0) {
    Images->Draw(C, ARect.Left + 2, ARect.Top + (ARect.Height() - Images->GetHeight()) / 2, Image);
  } else {
    const Integer TextWidth = C->TextWidth(Text);
    // In a cell 100 wide, text of width 40 starts 30 in when centred, 58 in when right-aligned and
    // 2 in otherwise.
    Integer X = ARect.Left + 2;
    if (Column->GetAlignment() == taRightJustify) X = ARect.Right - 2 - TextWidth;
    if (Column->GetAlignment() == taCenter) X = ARect.Left + (ARect.Width() - TextWidth) / 2;
    // A clear brush keeps the text from painting over the background just filled; it is made solid
    // again for the cells after this one.
    C->GetBrush()->SetStyle(bsClear);
    C->TextRect(ARect, X, ARect.Top + 2, Text);
    C->GetBrush()->SetStyle(bsSolid);
  }
  // The focus frame of a selected special row spans the data columns; it is drawn with the last one.
  if (SpecRowSelected() && ColumnIndex == Columns->GetCount() - 1) {
    TRect Frame = ARect;
    Frame.Left = CellRect(GetIndicatorOffset(), ARow).Left;
    C->GetFont()->SetColor(clWindowText);
    C->GetBrush()->SetColor(clWindow);
    C->DrawFocusRect(Frame);
  }
}

bool TDBLookupGridKv::HighlightDataCellColor(Integer DataCol, Integer DataRow, const String& Value,
                                             TGridDrawState AState, TColor& AColor, TFont* AFont) {
  bool Result = TCustomDBGridKv::HighlightDataCellColor(DataCol, DataRow, Value, AState, AColor, AFont);
  // While a row is painted, the link's active record is that row, so its key can be compared with
  // the selected one. This marks the key's row even where the grid's own cell is elsewhere;
  // colours the base class has already set are kept.
  if (GetListLink()->GetActive() && !GetUpdateLock() && !FKeyFields.empty() &&
      DBVarValuesEqual(CurrentKeyValue(), FKeyValue)) {
    if (!Result) HighlightLookupGridCellColor(DataCol, DataRow, Value, AState, true, AColor, AFont);
    Result = true;
  }
  return Result;
}

void TDBLookupGridKv::HighlightLookupGridCellColor(Integer, Integer, const String&, TGridDrawState, bool Highlight,
                                                   TColor& AColor, TFont* AFont) {
  if (!Highlight) return;
  // A custom style gives both colours and the plain look uses the system highlight. Under system
  // themes only the font colour is set and AColor stays as the caller gave it.
  if (IsCustomStyleActiveKv()) {
    AColor = StyleServices()->GetSystemColor(clHighlight);
    AFont->SetColor(StyleServices()->GetStyleFontColor(sfListItemTextSelected));
  } else if (ThemesEnabledVistaKv()) {
    TColor ThemeText = clNone;
    const bool HasText =
        StyleServices()->GetElementColor(StyleServices()->GetElementDetails(tgCellSelected), ecTextColor, ThemeText) &&
        ThemeText != clNone;
    AFont->SetColor(HasText ? clWindowText : clHighlightText);
  } else {
    AColor = clHighlight;
    AFont->SetColor(clHighlightText);
  }
}

TColor TDBLookupGridKv::GetColumnFontColor(TColumnKv* Column, TGridDrawState AState) {
  // Asked as for a cell that is not highlighted: the lookup grid colours its selection itself.
  TGridDrawState State = AState;
  State >> gdSelected;
  return TCustomDBGridKv::GetColumnFontColor(Column, State);
}

// ---- Other overrides -------------------------------------------------------------------------------------------

void TDBLookupGridKv::LinkActive(bool Value) {
  if (GetDestroying()) return;
  // The list fields have to be resolved before the base class reacts, since default columns and
  // the field map are built from them; widths come last, when the columns exist.
  UpdateListFields();
  TCustomDBGridKv::LinkActive(Value);
  UpdateColumnsWidths();
}

void TDBLookupGridKv::DataChanged() {
  if (FLocatingKey) {
    FDataChangedWhileLocating = true;
    return;
  }
  TCustomDBGridKv::DataChanged();
  UpdateRecordPosition();
}

void TDBLookupGridKv::Scroll(Integer Distance) {
  BeginUpdate();
  {
    TLookupFinally End([this] { EndUpdate(); });
    TCustomDBGridKv::Scroll(Distance);
  }
  // Runs after the inner block has ended the update, so the layout is not refreshed under the
  // update lock.
  UpdateRecordPosition();
}

void TDBLookupGridKv::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomDBGridKv::Notification(AComponent, Operation);
  // Without this the data link would keep pointing at a source that no longer exists.
  if (Operation == opRemove && FDataLink && AComponent == FDataLink->GetDataSource()) SetFieldDataSource(nullptr);
}

// Asks for arrow keys and characters, which a dialog would otherwise use to move between controls.
void TDBLookupGridKv::WMGetDlgCode(TWMGetDlgCode& Message) { Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; }

void TDBLookupGridKv::WMSetFocus(TWMSetFocus& Message) {
  // A new visit starts with an empty search text; the repaint here and on leaving lets the
  // selection show the focus state.
  FSearchText = String();
  FHasFocus = true;
  inherited::Dispatch(&Message);
  Invalidate();
}

void TDBLookupGridKv::WMKillFocus(TWMKillFocus& Message) {
  FHasFocus = false;
  inherited::Dispatch(&Message);
  Invalidate();
}

void TDBLookupGridKv::WMSetCursor(TWMSetCursor& Message) {
  if (SpecRowVisible() && HandleAllocated()) {
    POINT Cursor{};
    ::GetCursorPos(&Cursor);
    TPoint P = ScreenToClient(TPoint(Cursor.x, Cursor.y));
    if (MouseCoord(P.X, P.Y).Y == SpecGridRow()) {
      // The special row is not sizable: the cursor stays as it is.
      Message.Result = 1;
      return;
    }
  }
  inherited::Dispatch(&Message);
}

void TDBLookupGridKv::CMHintShow(TCMHintShow& Message) {
  if (Message.HintInfo) Message.HintInfo->HintStr = GetHint();
  inherited::Dispatch(&Message);
}

// ---- TPopupInnerDataGridKv ----------------------------------------------------------------------------------------

namespace {

// Sets a flag for the length of a handler, then puts its old value back.
struct TUserChangeScope {
  bool& Flag;
  bool Old;
  // The old value is kept, so a handler that runs inside another leaves the flag set until the
  // outer one ends.
  explicit TUserChangeScope(bool& F) : Flag(F), Old(F) { Flag = true; }
  ~TUserChangeScope() { Flag = Old; }
  TUserChangeScope(const TUserChangeScope&) = delete;
  TUserChangeScope& operator=(const TUserChangeScope&) = delete;
};

}  // namespace

TPopupInnerDataGridKv::TPopupInnerDataGridKv(TComponent* AOwner) : TDBLookupGridKv(AOwner) {
  TControlStyle Style = GetControlStyle();
  Style << csNoDesignVisible << csReplicatable;
  SetControlStyle(Style);
  // Makes MouseDown select without taking the focus, so the control that opened the popup keeps
  // it.
  FPopup = true;
  SetShowHint(true);
  SetSizeGripAlwaysShow(true);
  SetParentCtl3D(true);
  GetConstraints()->SetMinWidth(GetSystemMetrics(SM_CXVSCROLL));
  GetConstraints()->SetMinHeight(GetSystemMetrics(SM_CYVSCROLL));
}

TPopupInnerDataGridKv::~TPopupInnerDataGridKv() = default;

// Keeps room for two scroll bar widths and for one data row plus a visible special row. It does
// not round to whole rows; the box does that in its SetBounds.
bool TPopupInnerDataGridKv::CanResize(Integer& NewWidth, Integer& NewHeight) {
  NewWidth = std::max(NewWidth, 2 * GetSystemMetrics(SM_CXVSCROLL));
  Integer Least = GetBorderSize() + GetDataRowHeight();
  if (GetSpecRow() && GetSpecRow()->GetVisible()) Least += GetSpecRowHeight();
  NewHeight = std::max(NewHeight, Least);
  return true;
}

void TPopupInnerDataGridKv::SetColResizedControlWidth(Integer W) {
  // The grid fills its box, so the box is what has to be resized; outside a box the grid resizes
  // itself.
  if (auto* Box = dynamic_cast<TPopupDataGridBoxKv*>(GetOwner()))
    Box->SetColResizedControlWidth(W);
  else
    TDBLookupGridKv::SetColResizedControlWidth(W);
}

void TPopupInnerDataGridKv::KeyDown(Word& Key, TShiftState Shift) {
  // While the flag is set, a key change is reported through OnUserKeyValueChange; changes made by
  // code outside the handlers are not.
  TUserChangeScope User(FUserKeyValueChanged);
  TDBLookupGridKv::KeyDown(Key, Shift);
}

void TPopupInnerDataGridKv::KeyUp(Word& Key, TShiftState Shift) {
  TUserChangeScope User(FUserKeyValueChanged);
  TDBLookupGridKv::KeyUp(Key, Shift);
}

void TPopupInnerDataGridKv::KeyValueChanged() {
  // The base class goes first, so the handler sees the new position and selected text.
  TDBLookupGridKv::KeyValueChanged();
  if (FUserKeyValueChanged && FOnUserKeyValueChange) FOnUserKeyValueChange(this);
}

void TPopupInnerDataGridKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TUserChangeScope User(FUserKeyValueChanged);
  // Marks that the press began in this grid, which MouseUp requires before it closes the popup.
  FKeySelection = true;
  // Asked before the press changes anything: a press on a tree node's button only folds the tree.
  const bool OnTreeButton = CheckTreeNodeButtonClick(X, Y, true);
  TDBLookupGridKv::MouseDown(Button, Shift, X, Y);
  if (OnTreeButton) FKeySelection = false;
}

void TPopupInnerDataGridKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TUserChangeScope User(FUserKeyValueChanged);
  TDBLookupGridKv::MouseMove(Shift, X, Y);
  const bool Held = Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle);
  // With no button held, the row under the mouse is selected as it moves; with one held, the
  // tracking in the base class does that.
  if (!Held && !GetReadOnly()) SelectItemAt(X, Y);
}

void TPopupInnerDataGridKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Read before the base handler runs, since that may end a column sizing and put the state back
  // to normal; the release that ends a sizing must not close the popup.
  const TGridStateKv State = GetGridState();
  TDispatchScope Alive(this);
  TDBLookupGridKv::MouseUp(Button, Shift, X, Y);
  // The handlers called above may have freed the grid, so Deleted is asked before a member is
  // touched.
  if (Alive.Deleted() || State != gsNormalKv || !FKeySelection) return;
  FKeySelection = false;
  if (!TRect(0, 0, GetWidth(), GetHeight()).Contains(TPoint(X, Y))) {
    // A release outside closes the popup without accepting the row; one on a data row or the
    // special row accepts it, and one elsewhere inside leaves the popup open.
    if (FOnMouseCloseUp) FOnMouseCloseUp(this, false);
    return;
  }
  const TGridCoord Cell = MouseCoord(X, Y);
  const TGridRect Box = DataBox();
  const bool OnData = Cell.X >= Box.Left && Cell.X <= Box.Right && Cell.Y >= Box.Top && Cell.Y <= Box.Bottom;
  const bool OnSpecRow = GetSpecRow()->GetVisible() && Cell.Y == GetTopDataOffset() - 1 && Cell.X >= 0;
  if ((OnData || OnSpecRow) && FOnMouseCloseUp) FOnMouseCloseUp(this, true);
}

void TPopupInnerDataGridKv::WMEraseBkgnd(TWMEraseBkgnd& Message) { WMEraseBkgndAxis(Message); }

void TPopupInnerDataGridKv::WMSize(TWMSize& Message) {
  TDBLookupGridKv::WMSize(Message);
  // Set on every size change, whoever causes it, so the box offers SetSizeGripResized to put it
  // back.
  FSizeGripResized = true;
  Invalidate();
}

void TPopupInnerDataGridKv::CMSizeGripChangePosition(TMessage& Message) {
  SetSizeGripPostion(SizeGripPositionAfterChange(GetSizeGripPostion(), TSizeGripChangePosition(Message.WParam)));
}

bool TPopupInnerDataGridKv::RaisedBorder() { return GetCtl3D() != IsCustomStyleActiveKv(); }

void TPopupInnerDataGridKv::UpdateBorderWidth() { FBorderWidth = GetCtl3D() && !IsCustomStyleActiveKv() ? 1 : 0; }

void TPopupInnerDataGridKv::CreateParams(TCreateParams& Params) {
  TDBLookupGridKv::CreateParams(Params);
  UpdateBorderWidth();
}

void TPopupInnerDataGridKv::CMCtl3DChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateBorderWidth();
  // The window is made again, because the border width is worked out while it is created.
  RecreateWnd();
}

void TPopupInnerDataGridKv::PaintBorder() {
  if (!RaisedBorder() || !HandleAllocated()) {
    TDBLookupGridKv::PaintBorder();
    return;
  }
  HDC DC = GetWindowDC(GetHandle());
  if (!DC) return;
  RECT W{};
  GetWindowRect(GetHandle(), &W);
  // A window DC counts from the window's own corner, so the screen rectangle is shifted to start
  // at 0, 0.
  RECT R{0, 0, W.right - W.left, W.bottom - W.top};
  DrawEdge(DC, &R, BDR_RAISEDOUTER, BF_RECT);
  ReleaseDC(GetHandle(), DC);
}

void TPopupInnerDataGridKv::ResetHighlightSubstr(const String& Text, bool AllColumns) {
  TGridHighlightTextParamsKv* Params = FHighlightTextParams.get();
  // The parameters are taken off the grid before they change and put back at the end. An empty
  // text stops after the removal, which leaves nothing highlighted.
  RemoveHighlightTextParams(Params);
  Params->GetColumnsList()->Clear();
  if (Text.empty()) return;
  Params->SetCaseInsensitivity(true);
  Params->SetText(Text);
  Params->SetColor(TColor(RGB(255, 255, 150)));
  TColumnsKvList* List = Params->GetColumnsList();
  if (AllColumns) {
    TColumnsKvList* Visible = GetVisibleColumns();
    for (Integer I = 0; I < Visible->Count(); ++I) List->Add(Visible->GetColumn(I));
  } else if (FListField) {
    TDBGridColumnsKv* Columns = GetColumns();
    // Only the column that shows the list field is searched, and the first match is enough.
    for (Integer I = 0; I < Columns->GetCount(); ++I)
      if (SameText(Columns->GetColumn(I)->GetFieldName(), FListField->GetFieldName())) {
        List->Add(Columns->GetColumn(I));
        break;
      }
  }
  AddHighlightTextParams(Params);
}

// ---- TPopupDataGridBoxKv --------------------------------------------------------------------------------------

TPopupDataGridBoxKv::TPopupDataGridBoxKv(TComponent* AOwner) : TPopupInactiveFormKv(AOwner) {
  // The box is the grid's owner as well as its parent, so the grid is freed with it.
  FInnerDataGrid = new TPopupInnerDataGridKv(this);
  FInnerDataGrid->SetParent(this);
  FInnerDataGrid->SetAlign(alClient);
  FInnerDataGrid->SetParentColor(true);
  SetMasterActionsControl(FInnerDataGrid);
}

TPopupDataGridBoxKv::~TPopupDataGridBoxKv() = default;

bool TPopupDataGridBoxKv::InrenalListDataChanging() { return FInnerDataGrid->InrenalListDataChanging(); }
bool TPopupDataGridBoxKv::LocateKey() { return FInnerDataGrid->LocateKey(); }

void TPopupDataGridBoxKv::SetColResizedControlWidth(Integer Width) {
  if (!UseRightToLeftAlignment()) {
    SetWidth(Width);
    return;
  }
  TRect Client = FInnerDataGrid->GetClientRect();
  Width += FInnerDataGrid->GetClientWidth() + Client.Left - Client.Right;
  // The right edge is kept in a right-to-left layout, as the grid does for itself.
  const Integer Right = GetLeft() + GetWidth();
  SetBounds(Right - Width, GetTop(), Width, GetHeight());
}

void TPopupDataGridBoxKv::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // The inner grid fills the box, so the box's height is rounded to whole rows of that grid.
  if (FInnerDataGrid) AHeight = FInnerDataGrid->AdjustHeight(AHeight);
  TPopupInactiveFormKv::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TPopupDataGridBoxKv::StartInitSize() {
  // While unaligned, the grid can take a size of its own instead of following the box.
  // StopInitSize must follow, as it gives the box that height and aligns the grid again.
  FInnerDataGrid->SetAlign(alNone);
  FInnerDataGrid->SetBounds(0, 0, FInnerDataGrid->GetWidth(), FInnerDataGrid->GetHeight());
}

void TPopupDataGridBoxKv::StopInitSize() {
  SetHeight(FInnerDataGrid->GetHeight());
  FInnerDataGrid->SetAlign(alClient);
}

// The accessors from here on keep no values in the box: they read from and write to the inner
// grid, whose checks and exceptions therefore apply.
TRect TPopupDataGridBoxKv::DataRect() { return FInnerDataGrid->DataRect(); }
TDBGridTitleParamsKv* TPopupDataGridBoxKv::GetTitleParams() { return FInnerDataGrid->TitleParams(); }
bool TPopupDataGridBoxKv::GetReadOnly() { return FInnerDataGrid->GetReadOnly(); }
void TPopupDataGridBoxKv::SetReadOnly(bool Value) { FInnerDataGrid->SetReadOnly(Value); }
TSpecRowKv* TPopupDataGridBoxKv::GetSpecRow() { return FInnerDataGrid->GetSpecRow(); }
void TPopupDataGridBoxKv::SetSpecRow(TSpecRowKv* Value) { FInnerDataGrid->SetSpecRow(Value); }
Integer TPopupDataGridBoxKv::GetRowCount() { return FInnerDataGrid->GetRowCount(); }

void TPopupDataGridBoxKv::SetRowCount(Integer Value) {
  Value = std::clamp(Value, 1, 100);
  // The inner grid keeps the count while it is unaligned; aligned, it follows the box's height.
  FInnerDataGrid->SetRowCount(Value);
  SetHeight(FInnerDataGrid->CalcAutoHeightForRowCount(Value));
}

TNotifyEvent TPopupDataGridBoxKv::GetOnUserKeyValueChange() { return FInnerDataGrid->GetOnUserKeyValueChange(); }
void TPopupDataGridBoxKv::SetOnUserKeyValueChange(const TNotifyEvent& Value) {
  FInnerDataGrid->SetOnUserKeyValueChange(Value);
}
TDataListMouseCloseUpEventKv TPopupDataGridBoxKv::GetOnMouseCloseUp() { return FInnerDataGrid->GetOnMouseCloseUp(); }
String TPopupDataGridBoxKv::GetSearchText() { return FInnerDataGrid->GetSearchText(); }
// Written straight to the field, so no search runs and the list does not move.
void TPopupDataGridBoxKv::SetSearchText(const String& Value) { FInnerDataGrid->FSearchText = Value; }
TAxisGridDataLinkKv* TPopupDataGridBoxKv::GetListLink() { return FInnerDataGrid->GetListLink(); }
bool TPopupDataGridBoxKv::GetShowTitles() { return FInnerDataGrid->GetShowTitles(); }
void TPopupDataGridBoxKv::SetShowTitles(bool Value) { FInnerDataGrid->SetShowTitles(Value); }
String TPopupDataGridBoxKv::GetKeyField() { return FInnerDataGrid->GetKeyField(); }
void TPopupDataGridBoxKv::SetKeyField(const String& Value) { FInnerDataGrid->SetKeyField(Value); }
Integer TPopupDataGridBoxKv::GetListFieldIndex() { return FInnerDataGrid->GetListFieldIndex(); }
// Sets the index without choosing the field or refreshing the selected text; it takes effect when
// the list fields are next resolved.
void TPopupDataGridBoxKv::SetListFieldIndex(Integer Value) { FInnerDataGrid->FListFieldIndex = Value; }
String TPopupDataGridBoxKv::GetListField() { return FInnerDataGrid->GetListField(); }
void TPopupDataGridBoxKv::SetListField(const String& Value) { FInnerDataGrid->SetListField(Value); }

TFieldsArrKv TPopupDataGridBoxKv::GetListFields() {
  TFieldsArrKv Fields;
  TFieldListKv* List = FInnerDataGrid->GetListFields();
  for (Integer I = 0; I < List->GetCount(); ++I) Fields.push_back(static_cast<TField*>(List->GetItems(I)));
  return Fields;
}

bool TPopupDataGridBoxKv::GetAutoFitColWidths() { return FInnerDataGrid->GetAutoFitColWidths(); }
void TPopupDataGridBoxKv::SetAutoFitColWidths(bool Value) { FInnerDataGrid->SetAutoFitColWidths(Value); }
bool TPopupDataGridBoxKv::GetUseMultiTitle() { return FInnerDataGrid->GetUseMultiTitle(); }
void TPopupDataGridBoxKv::SetUseMultiTitle(bool Value) { FInnerDataGrid->SetUseMultiTitle(Value); }
TDataSource* TPopupDataGridBoxKv::GetListSource() { return FInnerDataGrid->GetListSource(); }
void TPopupDataGridBoxKv::SetListSource(TDataSource* Value) { FInnerDataGrid->SetListSource(Value); }
Integer TPopupDataGridBoxKv::GetColumnsWidthToFit() { return FInnerDataGrid->GetColumnsWidthToFit(); }
Variant TPopupDataGridBoxKv::GetKeyValue() { return FInnerDataGrid->GetKeyValue(); }
void TPopupDataGridBoxKv::SetKeyValue(const Variant& Value) { FInnerDataGrid->SetKeyValue(Value); }
void TPopupDataGridBoxKv::SetOnColumnMoved(const TDataListColumnMovedEventKv& Value) {
  FInnerDataGrid->SetOnColumnMoved(Value);
}
void TPopupDataGridBoxKv::SetTitleSortMarkerStyle(Integer Value) {
  FInnerDataGrid->TitleParams()->SetSortMarkerStyle(TSortMarkerStyleKv(Value));
}

void TPopupDataGridBoxKv::HandleNeeded() {
  TPopupInactiveFormKv::HandleNeeded();
  // The inner grid needs its own window before its borders and row heights can be measured.
  FInnerDataGrid->HandleNeeded();
}

Integer TPopupDataGridBoxKv::CalcAutoHeightForRowCount(Integer Rows) {
  return FInnerDataGrid->CalcAutoHeightForRowCount(Rows);
}
bool TPopupDataGridBoxKv::GetSizeGripAlwaysShow() { return FInnerDataGrid->GetSizeGripAlwaysShow(); }
void TPopupDataGridBoxKv::SetSizeGripAlwaysShow(bool Value) { FInnerDataGrid->SetSizeGripAlwaysShow(Value); }
bool TPopupDataGridBoxKv::GetSizeGripResized() { return FInnerDataGrid->GetSizeGripResized(); }
void TPopupDataGridBoxKv::SetSizeGripResized(bool Value) { FInnerDataGrid->FSizeGripResized = Value; }
String TPopupDataGridBoxKv::GetSelectedItem() { return FInnerDataGrid->GetSelectedItem(); }
void TPopupDataGridBoxKv::SetOnMouseCloseUp(const TDataListMouseCloseUpEventKv& Value) {
  FInnerDataGrid->SetOnMouseCloseUp(Value);
}
void TPopupDataGridBoxKv::SetDrawMemoText(bool Value) { FInnerDataGrid->SetDrawMemoText(Value); }
void TPopupDataGridBoxKv::ResetHighlightSubstr(const String& Text, bool AllColumns) {
  FInnerDataGrid->ResetHighlightSubstr(Text, AllColumns);
}
TCustomDBAxisGridKv* TPopupDataGridBoxKv::GetInnerGrid() { return FInnerDataGrid; }
TPersistent* TPopupDataGridBoxKv::GetAxisBarOwner() { return FInnerDataGrid->GetAxisBarOwner(); }
void TPopupDataGridBoxKv::SetAxisBarOwner(TPersistent* Value) { FInnerDataGrid->FAxisBarOwner = Value; }
TDBLookupGridKvOptions TPopupDataGridBoxKv::GetOptions() { return FInnerDataGrid->GetOptions(); }
void TPopupDataGridBoxKv::SetOptions(TDBLookupGridKvOptions Value) { FInnerDataGrid->SetOptions(Value); }
bool TPopupDataGridBoxKv::GetSortLocal() { return FInnerDataGrid->GetSortLocal(); }
void TPopupDataGridBoxKv::SetSortLocal(bool Value) { FInnerDataGrid->SetSortLocal(Value); }
TCheckTitleKvBtnEvent TPopupDataGridBoxKv::GetOnCheckButton() { return FInnerDataGrid->GetOnCheckButton(); }
void TPopupDataGridBoxKv::SetOnCheckButton(const TCheckTitleKvBtnEvent& Value) { FInnerDataGrid->SetOnCheckButton(Value); }
TDrawColumnCellEvent TPopupDataGridBoxKv::GetOnDrawColumnCell() { return FInnerDataGrid->GetOnDrawColumnCell(); }
void TPopupDataGridBoxKv::SetOnDrawColumnCell(const TDrawColumnCellEvent& Value) {
  FInnerDataGrid->SetOnDrawColumnCell(Value);
}
TGetCellKvParamsEvent TPopupDataGridBoxKv::GetOnGetCellParams() { return FInnerDataGrid->GetOnGetCellParams(); }
void TPopupDataGridBoxKv::SetOnGetCellParams(const TGetCellKvParamsEvent& Value) {
  FInnerDataGrid->SetOnGetCellParams(Value);
}
TNotifyEvent TPopupDataGridBoxKv::GetOnSortMarkingChanged() { return FInnerDataGrid->GetOnSortMarkingChanged(); }
void TPopupDataGridBoxKv::SetOnSortMarkingChanged(const TNotifyEvent& Value) {
  FInnerDataGrid->SetOnSortMarkingChanged(Value);
}
TTitleKvClickEvent TPopupDataGridBoxKv::GetOnTitleBtnClick() { return FInnerDataGrid->GetOnTitleBtnClick(); }
void TPopupDataGridBoxKv::SetOnTitleBtnClick(const TTitleKvClickEvent& Value) {
  FInnerDataGrid->SetOnTitleBtnClick(Value);
}

bool TPopupDataGridBoxKv::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  // The inner grid gets the wheel only when the form has not used it.
  if (TPopupInactiveFormKv::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  return FInnerDataGrid->DoMouseWheel(Shift, WheelDelta, MousePos);
}

void TPopupDataGridBoxKv::CMMouseWheel(TCMMouseWheel& Message) {
  inherited::Dispatch(&Message);
  // A message the inner grid leaves unhandled can come back to the box as its parent; the flag
  // stops the two from passing it back and forth.
  if (Message.Result != 0 || FMouseWheelInInnerDataGrid || !FInnerDataGrid) return;
  FMouseWheelInInnerDataGrid = true;
  TLookupFinally Reset([this] { FMouseWheelInInnerDataGrid = false; });
  // The delta goes into the high word. The cast to Word keeps a negative one within 16 bits: -120
  // becomes 65416, and no sign bits spill over.
  Message.Result = FInnerDataGrid->Perform(CM_MOUSEWHEEL, Message.ShiftState | (WPARAM(Word(Message.WheelDelta)) << 16),
                                           MAKELPARAM(Word(Message.XPos), Word(Message.YPos)));
}

// ---- The unit's start and end ------------------------------------------------------------------------------------

namespace {

// Created without an owner, so whoever asks for the box has to free it.
IPopupDataGridBoxKv* MakeLookupGridsPopupBox() { return TComponent::Create<TPopupDataGridBoxKv>(nullptr); }

}  // namespace

void DBLookupGridsKvStartup() {
  // Form streams name the lookup grid and its columns, as they name the data grid's.
  for (TClass C : {TDBLookupGridKv::StaticClass(), TDBLookupGridColumnKv::StaticClass()})
    if (!GetClass(C->ClassName())) RegisterClass(C);
  TStyleManager::RegisterStyleHook(TDBLookupGridKv::StaticClass(), TPopupDataGridKvStyleHook::StaticClass());
  TStyleManager::RegisterStyleHook(TPopupInnerDataGridKv::StaticClass(), TPopupDataGridKvStyleHook::StaticClass());
  // A factory that is already installed stays; the shutdown likewise removes the factory only if
  // it is this one.
  if (!PopupDataGridBoxFactoryKv) PopupDataGridBoxFactoryKv = &MakeLookupGridsPopupBox;
}

void DBLookupGridsKvShutdown() {
  if (PopupDataGridBoxFactoryKv == &MakeLookupGridsPopupBox) PopupDataGridBoxFactoryKv = nullptr;
  TStyleManager::UnRegisterStyleHook(TPopupInnerDataGridKv::StaticClass(), TPopupDataGridKvStyleHook::StaticClass());
  TStyleManager::UnRegisterStyleHook(TDBLookupGridKv::StaticClass(), TPopupDataGridKvStyleHook::StaticClass());
}

// ---- TPopupDataGridKvStyleHook -------------------------------------------------------------------------------

bool TPopupDataGridKvStyleHook::WndProc(TMessage& Message) {
  if (Message.Msg != WM_PAINT) return TScrollingStyleHook::WndProc(Message);
  // Painting can run handlers that destroy the control and this hook with it, so the token is
  // taken before the call and tested before the hook is used again.
  auto Token = AliveToken();
  CallDefaultProc(Message);
  if (Alive(Token)) RepaintNC();
  return true;
}

// ---- Published ---------------------------------------------------------------------------------------------------

PUBLISHED_DEF(TDBLookupGridKv) {
  PROP(AutoFitColWidths).Default(false);
  PROP(Color).Idents(&IdentToColor, &ColorToIdent);
  PROP(DataField);
  // The property needs named accessors because the base grid's data source is the list; this one
  // is the source of the record that receives the key.
  PROP_RW(DataSource, GetFieldDataSource, SetFieldDataSource);
  PROP(KeyField);
  PROP(ListField);
  PROP(ListFieldIndex).Default(0);
  PROP(ListSource);
  // Matches the option set made in the constructor; the two must change together, or a grid with
  // the default options would be streamed wrongly.
  PROP(Options).Default(TDBLookupGridKvOptions{dlgColLinesKv});
  PROP(ReadOnly).Default(false);
  PROP(SpecRow);
  PROP(ShowTitles).Default(false);
  PROP(UseMultiTitle).Default(false);
  EVENT(OnClick);
  EVENT(OnColumnMoved);
  EVENT(OnDblClick);
  EVENT(OnDragDrop);
  EVENT(OnDragOver);
  EVENT(OnEndDrag);
  EVENT(OnEnter);
  EVENT(OnExit);
  EVENT(OnKeyDown);
  EVENT(OnKeyPress);
  EVENT(OnKeyUp);
  EVENT(OnMouseDown);
  EVENT(OnMouseMove);
  EVENT(OnMouseUp);
  EVENT(OnMouseEnter);
  EVENT(OnMouseLeave);
  EVENT(OnMouseWheel);
  EVENT(OnMouseWheelDown);
  EVENT(OnMouseWheelUp);
  EVENT(OnStartDrag);
}
