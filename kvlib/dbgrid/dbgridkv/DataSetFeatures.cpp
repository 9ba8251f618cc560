// The grid's dataset-feature providers, and the grid's sorting through them.

#include "kvlib/dbgrid/dbgridkv/DataSetFeatures.h"

#include <algorithm>
#include <vector>

#include "framework/DB.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/memtabledata/ExprEvaluator.h"
#include "kvlib/memtable/memtablekv/MemTable.h"

namespace datasetfeatureskv {

// The mask strips the array and by-reference flags from the variant type, leaving the base type to
// test against the three string kinds.
bool IsText(const Variant& V) {
  const TVarType T = VarType(V) & varTypeMask;
  return T == varUString || T == varOleStr || T == varString;
}

// Null, unassigned and omitted-parameter variants count as one and the same empty value throughout
// the filter tests below.
bool IsNullValue(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V) || VarIsEmptyParam(V); }

// Value against one operand: -1, 0, 1; Ok false when the two cannot be compared.
Integer Compare(const Variant& Value, const Variant& Operand, bool& Ok) {
  // Failure also returns 0, the same number as equality, so a caller must read Ok before it trusts
  // a 0.
  Ok = true;
  try {
    // One text side is enough to compare both as text without case: the number 5 against the
    // operand "5" becomes "5" against "5". Callers use only the sign of the result.
    if (IsText(Value) || IsText(Operand)) return TextCompareNoCaseKv(VarToStr(Value), VarToStr(Operand));
    switch (DBVarCompareValue(Value, Operand)) {
      case vrLessThan:
        return -1;
      case vrGreaterThan:
        return 1;
      case vrEqual:
        return 0;
      // A result that says only "not equal" gives no order, so it joins the failed conversions
      // caught below and leaves through Ok = false.
      default:
        break;
    }
  } catch (const Exception&) {
  }
  Ok = false;
  return 0;
}

// A list may be an array or a single value, which is treated as a list of one. Null matches only a
// Null in the list, and an empty array matches nothing.
bool InList(const Variant& Value, const Variant& List) {
  if (!VarIsArray(List)) {
    bool Ok;
    // Compare has to stand before Ok in the chain, because Ok has no value until Compare sets it.
    return IsNullValue(List) ? IsNullValue(Value) : !IsNullValue(Value) && Compare(Value, List, Ok) == 0 && Ok;
  }
  // The bounds come from the array itself, so a list need not start at 0.
  for (Integer I = VarArrayLowBound(List, 1); I <= VarArrayHighBound(List, 1); ++I) {
    const Variant Element = List[I];
    if (IsNullValue(Element)) {
      if (IsNullValue(Value)) return true;
      // A Null element can match only a Null value; skipping it here keeps it out of Compare.
      continue;
    }
    bool Ok;
    if (!IsNullValue(Value) && Compare(Value, Element, Ok) == 0 && Ok) return true;
  }
  return false;
}

// Tests one half of a filter expression. The operators that treat Null specially are settled in
// the first switch; the six ordinary comparisons pass through to the second, where only the sign
// of Compare matters.
bool Condition(TSTFilterOperatorKv Operator, const Variant& Operand, const Variant& Value) {
  const bool Null = IsNullValue(Value);
  switch (Operator) {
    // An unset operator restricts nothing, so an AND with an unset second half comes down to the
    // first half alone.
    case foNon:
      return true;
    case foNull:
    case foEqualToNull:
      return Null;
    case foNotNull:
    case foNotEqualToNull:
      return !Null;
    case foIn:
      return InList(Value, Operand);
    case foNotIn:
      // A Null value is refused by "not in" even when the list holds no Null, just as "not like"
      // refuses it below.
      return !Null && !InList(Value, Operand);
    case foLike:
    case foNotLike: {
      if (Null) return false;
      const bool Match = IsLikeMatch(VarToStr(Value), VarToStr(Operand), true);
      return Operator == foLike ? Match : !Match;
    }
    default:
      break;
  }
  // A comparison with an empty operand ("=Null" parsed as a value) is a Null test.
  if (IsNullValue(Operand)) return Operator == foEqual ? Null : Operator == foNotEqual && !Null;
  // A Null value fails every comparison with a real operand, foNotEqual included: Null <> 5 is
  // false here, as a WHERE clause in SQL would drop it.
  if (Null) return false;
  bool Ok;
  const Integer C = Compare(Value, Operand, Ok);
  // Values that cannot be compared fail every operator, so foNotEqual does not accept them merely
  // for being of different kinds.
  if (!Ok) return false;
  switch (Operator) {
    case foEqual:
      return C == 0;
    case foNotEqual:
      return C != 0;
    case foGreaterThan:
      return C > 0;
    case foLessThan:
      return C < 0;
    case foGreaterOrEqual:
      return C >= 0;
    case foLessOrEqual:
      return C <= 0;
    default:
      return false;
  }
}

// The field a column filters: the lookup's key field, the filter's own data field or the column's.
TField* FilterField(TColumnKv* Column, TDataSet* DataSet) {
  // The filter's own data field wins over an active lookup, and the lookup over the column's
  // field. The result can be null, for a name the dataset lacks or a lookup without keys, so the
  // caller has to check it.
  TSTColumnFilterKv* Filter = Column->GetSTFilter();
  if (!Filter->GetDataField().empty()) return DataSet->FindField(Filter->GetDataField());
  if (IDBLookupDataKv* Lookup = Column->GetLookupParams(); Lookup && Lookup->GetLookupActive()) {
    TFieldsArrKv Keys;
    Lookup->GetKeyFields(Keys);
    // For a lookup over several key fields only the first one is filtered.
    return Keys.empty() ? nullptr : Keys[0];
  }
  return Column->GetField();
}

// The extra filter each grid keeps in a table.
struct TGridFilterItem {
  TComponentRef<TComponent> Grid;
  // The plain address serves only for comparison. It still identifies the entry when the guarded
  // reference above has already let go of the grid.
  TComponent* GridKey = nullptr;
  TComponentRef<TDataSet> Table;
  // The handle AddExtraFilter gave out; it means something only to the table of the same entry,
  // and is handed back to that table to change or delete the filter.
  TMemTableFilterItemKv* Item = nullptr;
  std::vector<String> Conditions;  // the columns' conditions the item's text joins, in order
};

std::vector<TGridFilterItem>& GridFilterItems() {
  static std::vector<TGridFilterItem> Items;
  return Items;
}

// Drops the entries whose grid or table went; a table outliving its grid loses the grid's filter.
void Purge() {
  auto& Items = GridFilterItems();
  // The index moves on only past an entry that is kept, since erasing moves the next entry into
  // the same place.
  for (size_t I = 0; I < Items.size();) {
    if (Items[I].Grid && Items[I].Table) {
      ++I;
      continue;
    }
    // The table and the item are read out before the erase, which destroys the entry holding them.
    // If the table is the one that went, the cast gives null and there is no filter left to
    // delete.
    auto* Table = dynamic_cast<TCustomMemTableKv*>(static_cast<TDataSet*>(Items[I].Table));
    TMemTableFilterItemKv* Item = Items[I].Item;
    Items.erase(Items.begin() + I);
    if (Table && !Table->GetComponentState().Contains(csDestroying)) Table->DeleteExtraFilter(Item);
  }
}

// The column filters each grid applied through the filter event: field name and expression.
struct TGridFilterSnapshot {
  TComponentRef<TComponent> Grid;
  // Kept beside the guarded reference so that a lookup can demand both: a new grid may be created
  // at the address of one already destroyed, and must not inherit its conditions.
  TCustomDBGridKv* GridKey = nullptr;
  std::vector<std::pair<String, TSTFilterExpressionKv>> Conditions;
};

std::vector<TGridFilterSnapshot>& Snapshots() {
  static std::vector<TGridFilterSnapshot> List;
  return List;
}

// The pointer leads into the list itself, so it holds only until a snapshot is added or removed.
TGridFilterSnapshot* FindSnapshot(TCustomDBGridKv* Grid) {
  for (TGridFilterSnapshot& S : Snapshots())
    if (S.GridKey == Grid && S.Grid) return &S;
  return nullptr;
}

// These record which registrations succeeded, so that unregistering leaves alone a provider the
// application put there.
bool RegisteredAny = false, RegisteredTable = false;

// The grid's filter text as its one extra filter of the table; an empty text removes it.
// Every condition of Old stays in New, which has more: New refuses whatever Old refused.
bool NarrowsConditions(std::vector<String> Old, std::vector<String> New) {
  // An empty Old would pass the inclusion test below against anything, so it is turned away first.
  // Equal counts are turned away too, even for the same conditions, and take the ordinary update.
  if (Old.empty() || New.size() <= Old.size()) return false;
  // std::includes needs both ranges sorted, and the parameters are copies, so the callers' order
  // is untouched. Old {A, B} against New {B, C, A} sorts to {A, B} within {A, B, C} and gives
  // true; New {A, C, D} lacks B and gives false.
  std::sort(Old.begin(), Old.end());
  std::sort(New.begin(), New.end());
  return std::includes(New.begin(), New.end(), Old.begin(), Old.end());
}

void ApplyTableFilterText(TComponent* GridComponent, TCustomMemTableKv* Table, const String& Text,
                          const std::vector<String>& Conditions) {
  // Purging comes before the search because it erases entries, which would invalidate the iterator
  // found below.
  Purge();
  auto& Items = GridFilterItems();
  // An entry is matched by grid and table together, so two grids showing one table each keep a
  // filter of their own.
  auto It = std::find_if(Items.begin(), Items.end(),
                         [&](const TGridFilterItem& E) { return E.GridKey == GridComponent && E.Table == Table; });
  if (Text.empty()) {
    if (It != Items.end()) {
      // The item is copied out first, as the erase leaves the iterator unusable.
      TMemTableFilterItemKv* Item = It->Item;
      Items.erase(It);
      Table->DeleteExtraFilter(Item);
    }
    return;
  }
  if (It != Items.end()) {
    // Narrowing is chosen only when each old condition is still there: rows refused before stay
    // refused. Any dropped or changed condition may bring rows back and needs the full update.
    const bool Kept = NarrowsConditions(It->Conditions, Conditions) ? Table->NarrowExtraFilter(It->Item, Text)
                                                                    : Table->UpdateExtraFilter(It->Item, Text, nullptr);
    if (Kept) {
      // The conditions are recorded only once the table has taken the text, so the next narrowing
      // test compares with what the table really applies.
      It->Conditions = Conditions;
      return;
    }
  }
  // Reached when this grid has no entry for the table, or when the table did not keep the old
  // item. In the second case the existing entry takes the new item, so the pair never gets two
  // entries.
  TMemTableFilterItemKv* Item = Table->AddExtraFilter(Text, nullptr);
  if (It != Items.end()) {
    It->Item = Item;
    It->Conditions = Conditions;
  } else {
    TGridFilterItem Entry;
    Entry.Grid = GridComponent;
    Entry.GridKey = GridComponent;
    Entry.Table = Table;
    Entry.Item = Item;
    Entry.Conditions = Conditions;
    Items.push_back(Entry);
  }
}

}  // namespace datasetfeatureskv

using namespace datasetfeatureskv;

// An unset first operator accepts every value whatever the second half says. Otherwise the halves
// are joined by the relation: "> 5 AND < 10" accepts 7 and refuses 12. With any other relation the
// first half decides alone.
bool STFilterExpressionAccepts(const TSTFilterExpressionKv& E, const Variant& Value) {
  if (E.Operator1 == foNon) return true;
  const bool First = Condition(E.Operator1, E.Operand1, Value);
  if (E.Relation == foAND) return First && Condition(E.Operator2, E.Operand2, Value);
  if (E.Relation == foOR) return First || Condition(E.Operator2, E.Operand2, Value);
  return First;
}

// ---- Any dataset ----------------------------------------------------------------------------------------

bool TakeGridFilterSnapshot(TCustomDBGridKv* Grid) {
  if (!Grid) return false;
  // The grid's former snapshot goes before the new one is built, so clearing the last column
  // filter leaves none behind and RecordAccepted then lets each record through.
  std::erase_if(Snapshots(), [Grid](const TGridFilterSnapshot& S) { return !S.Grid || S.GridKey == Grid; });
  TGridFilterSnapshot Snapshot;
  Snapshot.Grid = Grid;
  Snapshot.GridKey = Grid;
  TDataSource* Source = Grid->GetDataSource();
  TDataSet* DataSet = Source ? Source->GetDataSet() : nullptr;
  for (Integer I = 0; DataSet && I < Grid->GetColumns()->GetCount(); ++I) {
    TColumnKv* Column = Grid->GetColumns()->GetColumn(I);
    const TSTFilterExpressionKv& E = Column->GetSTFilter()->Expression();
    if (E.Operator1 == foNon && E.Operator2 == foNon) continue;
    // The field's name is stored rather than its pointer, together with a copy of the expression.
    // Later edits to the column's filter therefore have no effect until the next snapshot.
    if (TField* Field = FilterField(Column, DataSet)) Snapshot.Conditions.emplace_back(Field->GetFieldName(), E);
  }
  // Read before the move below, after which the snapshot's contents can no longer be relied on.
  const bool Any = !Snapshot.Conditions.empty();
  if (Any) Snapshots().push_back(std::move(Snapshot));
  return Any;
}

bool TDBGridDatasetFeaturesKv::RecordAccepted(TCustomDBGridKv* Grid, TDataSet* DataSet) {
  TGridFilterSnapshot* Snapshot = DataSet ? FindSnapshot(Grid) : nullptr;
  if (!Snapshot) return true;
  for (const auto& [Name, E] : Snapshot->Conditions) {
    TField* Field = DataSet->FindField(Name);
    // The conditions of different columns are joined by AND, so the first refusal ends the test. A
    // field the dataset no longer has is passed over instead of refusing the record.
    if (Field && !STFilterExpressionAccepts(E, Field->IsNull() ? Variant(Null) : Field->GetValue())) return false;
  }
  return true;
}

bool TDBGridDatasetFeaturesKv::ApplyFilter(IDBGridKv* Grid, TDataSet*, bool DataSetActive) {
  auto* DBGrid = dynamic_cast<TCustomDBGridKv*>(Grid);
  if (!DBGrid) return false;
  if (!DataSetActive)
    DBGrid->ApplyFilterWhenOpen();
  else
    DBGrid->ApplyFilterViaDataSetFilterEvent();
  return true;
}

// ---- The in-memory table -----------------------------------------------------------------------------------

TMemTableDatasetFeaturesKv::TMemTableDatasetFeaturesKv() : TDBGridDatasetFeaturesKv(TCustomMemTableKv::StaticClass()) {}

namespace datasetfeatureskv {

// The text and the list of conditions come from the same build, so they describe the same filter
// when the list is later compared for narrowing. Conditions may be null when only the text is
// wanted.
String TableFilterText(IDBGridKv* Grid, TCustomMemTableKv* Table, std::vector<String>* Conditions) {
  String Text;
  BuildGridFilterString(Grid, DefaultFilterConditionText, nullptr, false, true, false, Table->IsInOperatorSupported(),
                        Text, Conditions);
  return Text;
}

}  // namespace datasetfeatureskv

bool TMemTableDatasetFeaturesKv::ApplyFilter(IDBGridKv* Grid, TDataSet* DataSet, bool DataSetActive) {
  auto* Table = dynamic_cast<TCustomMemTableKv*>(DataSet);
  auto* GridComponent = dynamic_cast<TComponent*>(Grid);
  // A closed table goes the general way too, which leaves the filter to ApplyFilterWhenOpen.
  if (!Table || !GridComponent || !DataSetActive) return TDBGridDatasetFeaturesKv::ApplyFilter(Grid, DataSet, DataSetActive);
  std::vector<String> Conditions;
  const String Text = TableFilterText(Grid, Table, &Conditions);
  // Each refilter tells the grid of its new rows three or four times over (the view, the dataset,
  // the resync), each a layout pass; with the controls off it hears once, when they come back.
  Table->DisableControls();
  try {
    ApplyTableFilterText(GridComponent, Table, Text, Conditions);
  } catch (...) {
    // Disabling is counted, so each call needs its match on the failing path as well; otherwise
    // the controls linked to the table would stop following it.
    Table->EnableControls();
    throw;
  }
  Table->EnableControls();
  return true;
}

void TMemTableDatasetFeaturesKv::CheckFilter(IDBGridKv* Grid, TDataSet* DataSet) {
  auto* Table = dynamic_cast<TCustomMemTableKv*>(DataSet);
  // Field names are known only while the table is open.
  if (!Table || !Table->GetActive()) return;
  const String Text = TableFilterText(Grid, Table, nullptr);
  if (Text.empty()) return;
  // The text is parsed only for the parser's verdict: the result is thrown away and the table's
  // filter and rows stay as they are.
  TDataSetExprParserKv Parser(Table, dsptFilterKv);
  Parser.ParseExpression(Text);
}

void CheckGridFilterForDataSet(TCustomDBGridKv* Grid) {
  // With a handler on the grid, or on its center below, filtering does not go through the
  // provider, so there is no provider text to check.
  if (!Grid || Grid->GetOnApplyFilter()) return;
  TDBGridKvCenter* Center = Grid->GetDBGridCenter();
  if (!Center || Center->GetOnApplyFilter()) return;
  TDataSource* Source = Grid->GetDataSource();
  TDataSet* DataSet = Source ? Source->GetDataSet() : nullptr;
  if (!DataSet || !DataSet->GetActive()) return;
  // A registered provider need not be of this kind; for another one the check is simply left out.
  if (auto* Provider = dynamic_cast<TDBGridDatasetFeaturesKv*>(GetDatasetFeatureProvider(DataSet)))
    Provider->CheckFilter(Grid, DataSet);
}

bool TMemTableDatasetFeaturesKv::ApplySorting(IDBGridKv* Grid, TDataSet* DataSet, bool) {
  auto* Table = dynamic_cast<TCustomMemTableKv*>(DataSet);
  if (!Table || !Grid) return false;
  String Order;
  for (const TDBGridSortKeyKv& Key : Grid->GetSortKeys()) {
    if (Key.FieldName.empty()) continue;
    // Testing the text built so far, not the key's position, keeps a skipped nameless key from
    // leaving a stray comma. Keys Name and Date descending give "Name,Date DESC".
    if (!Order.empty()) Order += L",";
    Order += Key.FieldName + (Key.Descending ? L" DESC" : L"");
  }
  // Without sort keys the order is set to an empty text, replacing the one set before.
  Table->SetSortOrder(Order);
  return true;
}

// ---- Registration ------------------------------------------------------------------------------------------

void RegisterDBGridDatasetFeatures() {
  // A provider the application registered first keeps its place.
  try {
    RegisterDatasetFeaturesKv(new TDBGridDatasetFeaturesKv(TDataSet::StaticClass()));
    RegisteredAny = true;
  } catch (const EStringListError&) {
  }
  // A try block of its own lets this registration go ahead even when the one above was refused.
  try {
    RegisterDatasetFeaturesKv(new TMemTableDatasetFeaturesKv());
    RegisteredTable = true;
  } catch (const EStringListError&) {
  }
}

void UnregisterDBGridDatasetFeatures() {
  if (RegisteredTable) UnregisterDatasetFeaturesKv(TCustomMemTableKv::StaticClass());
  if (RegisteredAny) UnregisterDatasetFeaturesKv(TDataSet::StaticClass());
  // Clearing both flags makes a second call do nothing.
  RegisteredAny = RegisteredTable = false;
}

void ReleaseDatasetFeaturesOfGrid(TCustomDBGridKv* Grid) {
  std::erase_if(Snapshots(), [Grid](const TGridFilterSnapshot& S) { return !S.Grid || S.GridKey == Grid; });
  // By the grid's address: a grid being destroyed may no longer answer its guarded references.
  auto& Items = GridFilterItems();
  for (size_t I = 0; I < Items.size();) {
    if (Items[I].GridKey != Grid) {
      ++I;
      continue;
    }
    TDataSet* Table = Items[I].Table;
    TMemTableFilterItemKv* Item = Items[I].Item;
    Items.erase(Items.begin() + I);
    // The item is deleted only from a table that still exists and is not being destroyed; its
    // entry has left the list by then either way.
    if (auto* T = dynamic_cast<TCustomMemTableKv*>(Table); T && !T->GetComponentState().Contains(csDestroying))
      T->DeleteExtraFilter(Item);
  }
}

// ---- The grid's sorting --------------------------------------------------------------------------------------

void TCustomDBGridKv::DefaultApplySorting() {
  // The center decides: its OnApplySorting, or its DefaultApplySorting (which a subclass may
  // override) asking the provider.
  if (FCenter) FCenter->ApplySorting(this);
}

void TCustomDBGridKv::TakeBackUnappliedSortMarkers() {
  TDataSource* Source = GetDataSource();
  TDataSet* DataSet = Source ? Source->GetDataSet() : nullptr;
  // Nothing sorted the rows: no title may claim it did.
  if (!DataSet || !DataSet->GetActive() || GetComponentState().Contains(csDesigning)) return;
  for (Integer I = 0; I < GetColumns()->GetCount(); ++I) GetColumns()->GetColumn(I)->GetTitle()->SetSortMarker(smNoneKv);
  // One repaint is requested after the loop, when all the titles have lost their markers.
  Invalidate();
}
