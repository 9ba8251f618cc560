/*
 * Keeps the settings of a bar's drop-down list, makes the window that shows the list on first
 * demand, and filters the list's dataset by typed text. Settings held by the window travel from
 * TColumnDropDownBoxKv through ILookupGridOwner to the bar and on to its box, so most reads make
 * the box, while the Is...Stored checks look only at one already made. The text filter installs a
 * handler on the dataset and remembers the one it found there, and RemoveListFilter puts that
 * back. A change of list source therefore has to go through ListSourceChanged, which takes the
 * filter off first.
 */
#include "kvlib/axisgrid/dbaxisgrids/DropDownBox.h"

#include "framework/DB.h"
#include "framework/Forms.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBars.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/TextCaseKv.h"

// Stays null until a factory is installed. GetDataListBox tests it at each call while the bar has
// no box, so a factory installed late still takes effect.
TPopupDataGridBoxFactoryKv PopupDataGridBoxFactoryKv = nullptr;

TColumnDropDownBoxKv::TColumnDropDownBoxKv(TPersistent* Owner)
    : FOwner(Owner), FSpecRow(std::make_unique<TSpecRowKv>(this)) {}

TColumnDropDownBoxKv::~TColumnDropDownBoxKv() = default;

// Gives null both for a missing owner and for one that does not implement the interface; the
// callers treat the two alike.
ILookupGridOwner* TColumnDropDownBoxKv::LookupGridOwner() const { return dynamic_cast<ILookupGridOwner*>(FOwner); }

// With a bar as owner this ends in GetDataListBox, so merely asking for the grid makes the box.
// Code that must not do that uses OwnerBox(false).
TCustomDBAxisGridKv* TColumnDropDownBoxKv::LookupGrid() const {
  ILookupGridOwner* Owner = LookupGridOwner();
  return Owner ? Owner->GetLookupGrid() : nullptr;
}

TDataSource* TColumnDropDownBoxKv::GetListSource() const { return FListSource; }

// The same source returns early, so a running filter survives a repeated assignment. The field may
// change before the owner is told, because the bar finds the filtered dataset in
// FSearchFilterDataSet and not through this source.
void TColumnDropDownBoxKv::SetListSource(TDataSource* Value) {
  if (FListSource == Value) return;
  FListSource = Value;
  if (ILookupGridOwner* Owner = LookupGridOwner()) Owner->ListSourceChanged(Value);
}

TAxisBarDefValuesKv* TColumnDropDownBoxKv::GetColumnDefValues() {
  TCustomDBAxisGridKv* Grid = LookupGrid();
  return Grid ? Grid->GetAxisBarDefValues() : nullptr;
}

void TColumnDropDownBoxKv::SetColumnDefValues(TAxisBarDefValuesKv* Value) {
  if (TAxisBarDefValuesKv* Own = GetColumnDefValues()) Own->Assign(Value);
}

TGridAxisBarsKv* TColumnDropDownBoxKv::GetColumns() {
  TCustomDBAxisGridKv* Grid = LookupGrid();
  return Grid ? Grid->GetAxisBars() : nullptr;
}

void TColumnDropDownBoxKv::SetColumns(TGridAxisBarsKv* Value) {
  if (TGridAxisBarsKv* Own = GetColumns()) Own->Assign(Value);
}

// A box not made yet has nothing of its own to stream; asking would make one for every bar.
bool TColumnDropDownBoxKv::IsColumnsStored() {
  IPopupDataGridBoxKv* Box = OwnerBox(false);
  TCustomDBAxisGridKv* Grid = Box ? Box->GetInnerGrid() : nullptr;
  return Grid && Grid->GetAxisBars()->GetState() == csCustomized;
}

bool TColumnDropDownBoxKv::IsColumnDefValuesStored() { return OwnerBox(false) != nullptr; }

TDBLookupGridKvOptions TColumnDropDownBoxKv::GetOptions() {
  ILookupGridOwner* Owner = LookupGridOwner();
  return Owner ? Owner->GetLookupGridOptions() : TDBLookupGridKvOptions();
}

void TColumnDropDownBoxKv::SetOptions(TDBLookupGridKvOptions Value) {
  if (ILookupGridOwner* Owner = LookupGridOwner()) Owner->SetLookupGridOptions(Value);
}

// The box is tested first because GetOptions would make one. A set of just dlgColLinesKv counts as
// the default and is not stored; an empty set differs from it and is.
bool TColumnDropDownBoxKv::IsOptionsStored() {
  return OwnerBox(false) && GetOptions() != TDBLookupGridKvOptions{dlgColLinesKv};
}

// An owner that is not a bar has no box, whatever Make says.
IPopupDataGridBoxKv* TColumnDropDownBoxKv::OwnerBox(bool Make) const {
  auto* Bar = dynamic_cast<TAxisBarKv*>(FOwner);
  if (!Bar) return nullptr;
  return Make ? Bar->GetDataListBox() : Bar->GetDataListBoxIfMade();
}

bool TColumnDropDownBoxKv::GetSortLocal() {
  IPopupDataGridBoxKv* Box = OwnerBox(true);
  return Box && Box->GetSortLocal();
}

void TColumnDropDownBoxKv::SetSortLocal(bool Value) {
  if (IPopupDataGridBoxKv* Box = OwnerBox(true)) Box->SetSortLocal(Value);
}

bool TColumnDropDownBoxKv::IsSortLocalStored() {
  IPopupDataGridBoxKv* Box = OwnerBox(false);
  return Box && Box->GetSortLocal();
}

// Reaching the columns, defaults and options makes the boxes on both sides where a factory exists.
// Another kind of source goes to the base class and nothing here is touched.
void TColumnDropDownBoxKv::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TColumnDropDownBoxKv*>(Source);
  if (!Src) {
    TPersistent::Assign(Source);
    return;
  }
  FAlign = Src->FAlign;
  FAutoDrop = Src->FAutoDrop;
  FAutoFitColWidths = Src->FAutoFitColWidths;
  // Without a box the source has no defaults to give, and the target keeps its own.
  if (TAxisBarDefValuesKv* Defs = Src->GetColumnDefValues()) SetColumnDefValues(Defs);
  TGridAxisBarsKv* SrcColumns = Src->GetColumns();
  // Columns the source builds by itself are not copied as if they were customized; the target's
  // are emptied instead.
  if (SrcColumns && SrcColumns->GetState() == csCustomized)
    SetColumns(SrcColumns);
  else if (TGridAxisBarsKv* Own = GetColumns())
    Own->Clear();
  // Without a lookup grid the source's options read as an empty set, which would wipe the
  // target's, so they are skipped.
  if (Src->LookupGrid()) SetOptions(Src->GetOptions());
  FRows = Src->FRows;
  FWidth = Src->FWidth;
  FSizable = Src->FSizable;
  FShowTitles = Src->FShowTitles;
  FUseMultiTitle = Src->FUseMultiTitle;
  SetListSource(Src->GetListSource());
}

String TColumnDropDownBoxKv::GetNamePath() {
  String Path = FOwner ? FOwner->GetNamePath() : String();
  return Path.empty() ? String(L"DropDownBox") : Path + L".DropDownBox";
}

// For " Name ; City" the text is cut at the semicolon to " Name " and trimmed to "Name". A list
// that starts with a semicolon gives an empty name.
String TColumnDropDownBoxKv::GetActualListField() {
  String Names = FListFieldNames;
  size_t Semi = Names.find(L';');
  if (Semi != String::npos) Names.resize(Semi);
  return Trim(Names);
}

String TColumnDropDownBoxKv::GetLikeWildcardForSeveralCharacters() {
  TDataSet* DataSet = FListSource ? FListSource->GetDataSet() : nullptr;
  if (!DataSet) return L"*";
  // The in-memory table is asked before any provider, and its answer is taken as it is. A
  // provider's empty answer falls back to "*".
  if (auto* Table = dynamic_cast<IMemTableKv*>(DataSet)) return Table->GetLikeManyCharsWildcard();
  if (TDatasetFeaturesKv* Provider = GetDatasetFeatureProvider(DataSet)) {
    String Wildcard = Provider->GetLikeWildcardForSeveralCharacters();
    if (!Wildcard.empty()) return Wildcard;
  }
  return L"*";
}

// The defaults given here have to match the field initialisers in the class, or a value left out
// when writing would come back different. Options and SortLocal live in the box and have no fixed
// default, so their Stored checks decide alone.
PUBLISHED_DEF(TColumnDropDownBoxKv) {
  PROP(AutoFitColWidths).Default(true);
  PROP(ColumnDefValues).Stored(&TColumnDropDownBoxKv::IsColumnDefValuesStored);
  PROP(Columns).Stored(&TColumnDropDownBoxKv::IsColumnsStored);
  PROP(ListFieldNames);
  PROP(ListSource);
  PROP(ListSourceAutoFilter).Default(false);
  PROP(ListSourceAutoFilterType).Default(lsftBeginsWithKv);
  PROP(ListSourceAutoFilterAllColumns).Default(false);
  PROP(Options).NoDefault().Stored(&TColumnDropDownBoxKv::IsOptionsStored);
  PROP(SortLocal).NoDefault().Stored(&TColumnDropDownBoxKv::IsSortLocalStored);
  PROP(UseMultiTitle).Default(false);
}

// ---- The bar's drop-down lists ---------------------------------------------------------------------

IPopupDataGridBoxKv* TAxisBarKv::GetDataListBox() {
  // Once made, the same box is returned until FreeDataListBox.
  if (FDataListBox || !PopupDataGridBoxFactoryKv) return FDataListBox;
  FDataListBox = PopupDataGridBoxFactoryKv();
  if (!FDataListBox) return nullptr;
  FDataListBox->GetForm()->SetName(L"DropDownBox");
  FDataListBox->SetAxisBarOwner(FDropDownBox.get());
  FDataListBox->SetSpecRow(FDropDownSpecRow.get());
  return FDataListBox;
}

// The form is the object behind the box pointer, so deleting it ends both. The field is cleared
// beforehand, so that nothing running during the deletion reaches the dying box through this bar.
void TAxisBarKv::FreeDataListBox() {
  if (!FDataListBox) return;
  TCustomForm* Form = FDataListBox->GetForm();
  FDataListBox = nullptr;
  delete Form;
}

void TAxisBarKv::ListSourceChanged(TDataSource* Source) {
  // The filter comes off the old dataset before the new source is watched; otherwise that dataset
  // would keep calling this bar's handler.
  RemoveListFilter();
  if (Source && FGrid) Source->FreeNotification(FGrid);
}

TCustomDBAxisGridKv* TAxisBarKv::GetLookupGrid() {
  IPopupDataGridBoxKv* Box = GetDataListBox();
  return Box ? Box->GetInnerGrid() : nullptr;
}

TDBLookupGridKvOptions TAxisBarKv::GetLookupGridOptions() {
  IPopupDataGridBoxKv* Box = GetDataListBox();
  return Box ? Box->GetOptions() : TDBLookupGridKvOptions();
}

void TAxisBarKv::SetLookupGridOptions(TDBLookupGridKvOptions Value) {
  if (IPopupDataGridBoxKv* Box = GetDataListBox()) Box->SetOptions(Value);
}

void TAxisBarKv::FillMRUAutogenItems(TMRUListKv*, TStrings* Items) {
  TField* Field = GetField();
  TDataSet* DataSet = Field ? Field->GetDataSet() : nullptr;
  if (!DataSet || !DataSet->GetActive()) return;
  if (TDatasetFeaturesKv* Provider = GetDatasetFeatureProvider(DataSet)) Provider->FillFieldValues(Field, Items);
}

// Operation is passed on but not used by the default: the match kind comes from
// ListSourceAutoFilterType.
void TAxisBarKv::DropDownBoxApplyTextFilter(TDataSet* DataSet, const String& FieldName, TSTFilterOperatorKv Operation,
                                            const String& FilterText) {
  DefaultDropDownBoxApplyTextFilter(DataSet, FieldName, Operation, FilterText);
}

namespace dropdownboxkv {

// Filters the dataset again under its current handler.
void Refilter(TDataSet* DataSet) {
  // Controls stay disabled across both switches so that they do not show the unfiltered records in
  // between. They are enabled again on the error path too, since the disabling must be balanced.
  DataSet->DisableControls();
  try {
    DataSet->SetFiltered(false);
    DataSet->SetFiltered(true);
  } catch (...) {
    DataSet->EnableControls();
    throw;
  }
  DataSet->EnableControls();
}

}  // namespace dropdownboxkv

void TAxisBarKv::DefaultDropDownBoxApplyTextFilter(TDataSet* DataSet, const String& FieldName, TSTFilterOperatorKv,
                                                   const String& FilterText) {
  if (!DataSet) return;
  // Comparing the dataset's handler with this one tells whether the bar's filter is installed
  // there.
  const TFilterRecordEvent Handler(this, &TAxisBarKv::ApplyFilterPanelEvent);
  // Installed on another dataset (the list source moved on): taken off there first, so that the
  // handler remembered for that dataset is not lost.
  if (FSearchFilterDataSet && FSearchFilterDataSet != DataSet) RemoveListFilter();
  if (!FilterText.empty()) {
    TList Found;
    FieldListByNames(&Found, DataSet, nullptr, FieldName);
    // Text and fields are set before filtering starts, because ApplyFilterPanelEvent reads them
    // for each record.
    FSearchFilterText = FilterText;
    FSearchFilterFieldName = FieldName;
    FSearchFilterFields.clear();
    for (Integer I = 0; I < Found.GetCount(); ++I)
      FSearchFilterFields.emplace_back(static_cast<TField*>(Found.GetItems(I)));
    // The handler is remembered only when it is not the bar's own; otherwise ApplyFilterPanelEvent
    // would call itself without end. Typing "a" and then "ab" installs once and just filters again
    // the second time.
    if (DataSet->GetActive() && DataSet->GetOnFilterRecord() != Handler) {
      FLastFilterPanelEvent = DataSet->GetOnFilterRecord();
      DataSet->SetOnFilterRecord(Handler);
      FSearchFilterDataSet = DataSet;
    }
    // A dataset already filtered has to be switched off and on to test its records against the new
    // text.
    if (DataSet->GetFiltered())
      dropdownboxkv::Refilter(DataSet);
    else
      DataSet->SetFiltered(true);
    return;
  }
  FSearchFilterText = FilterText;
  FSearchFilterFieldName = FieldName;
  if (DataSet->GetOnFilterRecord() == Handler) RemoveListFilter();
}

void TAxisBarKv::RemoveListFilter() {
  // Both values are taken into locals and the fields cleared before the dataset is touched, so a
  // nested call finds nothing left to remove.
  TDataSet* DataSet = FSearchFilterDataSet;
  TFilterRecordEvent Last = FLastFilterPanelEvent;
  FSearchFilterFields.clear();
  FLastFilterPanelEvent = nullptr;
  FSearchFilterDataSet = nullptr;
  // If other code has replaced the handler since, it stays in place and the remembered one is
  // dropped.
  if (!DataSet || DataSet->GetOnFilterRecord() != TFilterRecordEvent(this, &TAxisBarKv::ApplyFilterPanelEvent)) return;
  DataSet->SetOnFilterRecord(Last);
  dropdownboxkv::Refilter(DataSet);
}

void TAxisBarKv::ApplyFilterPanelEvent(TDataSet* DataSet, bool& Accept) {
  // The earlier handler has the first say, so a record must pass both filters.
  if (FLastFilterPanelEvent) {
    FLastFilterPanelEvent(DataSet, Accept);
    if (!Accept) return;
  }
  // One matching field is enough to accept the record; with no fields every record is rejected.
  Accept = false;
  const bool IgnoreCase = FCaseInsensitiveTextSearch;
  const bool Contains = FDropDownBox->GetListSourceAutoFilterType() == lsftContainsKv;
  const String Text = IgnoreCase ? TextCaseUpperKv(FSearchFilterText) : FSearchFilterText;
  for (TField* Field : FSearchFilterFields) {
    if (!Field) continue;
    String Value = Field->GetAsString();
    if (IgnoreCase) Value = TextCaseUpperKv(Value);
    if (Value.empty() && Text.empty()) {
      Accept = true;
      return;
    }
    // Positions count from 1, and a failed find gives 0 because npos plus 1 wraps round.
    // Case-sensitively, "Ba" is at 1 in "Banana" and passes either way, while "an" is at 2 and
    // passes only for lsftContainsKv.
    Integer Pos = IgnoreCase ? FindTextPosProcKv(Text, Value, 1, true, false) : Integer(Value.find(Text) + 1);
    if (Pos == 1 || (Pos > 1 && Contains)) {
      Accept = true;
      return;
    }
  }
}
