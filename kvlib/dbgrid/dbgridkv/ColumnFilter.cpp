/*
 * Turns the text of a column's filter cell into a parsed condition and back, and translates
 * between the names a user sees and the keys the dataset holds. Text goes through
 * ExpressionOfText, which picks a type, parses, recodes names to keys and tries the result on the
 * grid's dataset; after that FExpression and FExpressionStr are replaced together. SetExpression
 * runs the other way, from record to text. The drop-down list uses both directions: checked rows
 * are written as text and parsed, and the parsed record ticks the rows. The Current... methods
 * settle which key, data and list fields are in effect, and the recoding relies on their answers.
 */
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"

#include <utility>

#include "framework/DB.h"
#include "framework/Dialogs.h"
#include "framework/SysUtils.h"
#include "framework/Variants.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/DataSetFeatures.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/gridskv/ListBoxes.h"

// The list source's link: only its active state matters, for it makes the column's cached value
// list stale.
class TSTColumnFilterListLinkKv : public TDataLink {
 public:
  explicit TSTColumnFilterListLinkKv(TSTColumnFilterKv* AFilter) : FFilter(AFilter) {}

 protected:
  void ActiveChanged() override { FFilter->ListLinkActiveChanged(); }

 private:
  // Not owned: the filter owns this link through FListLink, so the pointer lives as long as the
  // link needs it.
  TSTColumnFilterKv* FFilter;
};

namespace columnfilterkv {

// While the grid's dataset is closed its columns have no fields: the dataset's definition of the
// column's field gives the type a text is read with. Nil without one.
TFieldDef* ClosedFieldDef(TCustomDBGridKv* Grid, TColumnKv* Column) {
  TDataSet* DataSet = Grid && Column ? Grid->GetDataLink()->GetDataSet() : nullptr;
  // An open dataset yields nil as well, since the column's field then supplies the type.
  if (!DataSet || DataSet->GetActive() || Column->GetFieldName().empty()) return nullptr;
  TFieldDefs* Defs = DataSet->GetFieldDefs();
  const Integer I = Defs->IndexOf(Column->GetFieldName());
  return I >= 0 ? Defs->GetItem(I) : nullptr;
}

bool IsAbsent(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V) || VarIsEmptyParam(V); }

bool IsNumberVariant(const Variant& V) {
  // The mask strips the array and by-reference flags, leaving the element type to compare.
  switch (VarType(V) & varTypeMask) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varShortInt:
    case varByte: case varWord: case varLongWord: case varInt64: case varUInt64:
      return true;
    default:
      return false;
  }
}

// One value as the filter row writes it, so that the parser reads the same value back: numbers
// and dates bare (a number holding the list separator quoted inside a list), a date with its
// time when it has one, an absent value as Null, everything else quoted with its quotes doubled.
String FilterValueText(const Variant& V, bool InList) {
  if (IsAbsent(V)) return L"Null";
  if (IsNumberVariant(V)) {
    String S = FloatToStr(V.AsDouble());
    // Where the locale writes decimals with a comma, 1.5 becomes 1,5 and would read as two list
    // elements; inside a list it is therefore written '1,5'.
    return InList && Pos(L",", S) > 0 ? QuotedStr(S) : S;
  }
  if ((VarType(V) & varTypeMask) == varDate) {
    TDateTime D = V.AsDateTime();
    // The fraction of a date value is its time of day, so a midnight value is written as a date
    // alone.
    String S = Frac(D) != 0 ? DateTimeToStr(D) : DateToStr(D);
    return InList && Pos(L",", S) > 0 ? QuotedStr(S) : S;
  }
  return QuotedStr(VarToStr(V));
}

bool EndsWithText(const String& S, const String& Tail) {
  // Copy counts from 1. For "Smith OR" and " OR" the start is 8 - 3 + 1 = 6, which takes the last
  // three characters; case is ignored.
  return Length(S) >= Length(Tail) && SameText(Copy(S, Length(S) - Length(Tail) + 1, Length(Tail)), Tail);
}

// Operands the user typed can hold what the parser would take for syntax; these are quoted.
bool OperandNeedsQuotes(TSTFilterOperatorKv Operator, const String& S) {
  // A comma separates values just in the list operators; elsewhere it is ordinary text and needs
  // no quotes.
  if ((Operator == foIn || Operator == foNotIn) && Pos(L",", S) > 0) return true;
  // Must precede the next test, which reads the first and last characters.
  if (S.empty()) return false;
  if (S[0] == L' ' || S[0] == L'\'' || S[S.size() - 1] == L' ') return true;
  // A text ending in a bare OR or AND would look like the start of a second condition.
  if (EndsWithText(S, L" OR") || EndsWithText(S, L" AND")) return true;
  return SameText(S, L"OR") || SameText(S, L"AND");
}

// Element I (0-based) of a one-dimensional array.
Variant ArrayItem(const Variant& A, Integer I) { return A[VarArrayLowBound(A, 1) + I]; }
Integer ArrayLength(const Variant& A) { return VarArrayHighBound(A, 1) - VarArrayLowBound(A, 1) + 1; }

// A row without an attached object is a plain value. A row with one counts as data only if the
// object is a list box item that says so, which keeps command rows out of the filter.
bool IsDataRow(TStrings* Items, Integer I) {
  TObject* Obj = Items->GetObjects(I);
  auto* Item = dynamic_cast<TCustomListboxItemKv*>(Obj);
  return Obj == nullptr || (Item && Item->IsDataItem());
}

}  // namespace columnfilterkv

using namespace columnfilterkv;

TSTColumnFilterKv::TSTColumnFilterKv(TColumnKv* AColumn)
    : FColumn(AColumn),
      FKeys(std::make_unique<TStringList>()),
      FList(std::make_unique<TStringList>()),
      FKeyValues(Null),
      FListLink(std::make_unique<TSTColumnFilterListLinkKv>(this)),
      FPopupFilterItems(std::make_unique<TStringList>()),
      FDropDownFormParams(std::make_unique<TDropDownFormCallParamsKv>()) {}

// Defined here, where the link class is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
TSTColumnFilterKv::~TSTColumnFilterKv() = default;

TPersistent* TSTColumnFilterKv::GetOwner() { return FColumn; }

TCustomDBGridKv* TSTColumnFilterKv::GetGrid() const { return FColumn ? FColumn->GetGrid() : nullptr; }

// The condition in force, its text, the key values and the drop-down sizes are left as they are. A
// source of another class goes to the base class.
void TSTColumnFilterKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TSTColumnFilterKv*>(Source)) {
    SetDataField(S->FDataField);
    SetVisible(S->FVisible);
    SetKeyField(S->FKeyField);
    SetListField(S->FListField);
    SetListSource(S->GetListSource());
    return;
  }
  TPersistent::Assign(Source);
}

TDataSource* TSTColumnFilterKv::GetListSource() const { return FListLink->GetDataSource(); }

void TSTColumnFilterKv::SetListSource(TDataSource* Value) {
  TCustomDBGridKv* Grid = GetGrid();
  // The warning is limited to design time, and loading is excluded so that opening a form does not
  // show it. The assignment below happens whether or not the message was shown.
  if (Value && Grid && Value == Grid->GetDataSource() && Grid->GetComponentState().Contains(csDesigning) &&
      !Grid->GetComponentState().Contains(csLoading))
    ShowMessage(L"The assignment of the same object to \"Column.StFilter.DataSource\" and \"Grid.DataSource\" \r"
                L"properties can lead to malfunction of the component.\rPlease make sure that it works correctly.");
  FListLink->SetDataSource(Value);
}

void TSTColumnFilterKv::ListLinkActiveChanged() {
  if (FColumn) FColumn->FFieldValueList.Reset();
}

void TSTColumnFilterKv::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (FColumn) FColumn->Changed(false);
}

void TSTColumnFilterKv::RepaintTitle() {
  // A grid without a window has nothing on screen to repaint.
  if (TCustomDBGridKv* Grid = GetGrid())
    if (Grid->HandleAllocated()) Grid->InvalidateTitle();
}

// ---- Resolving the lists ----------------------------------------------------------------------------

TField* TSTColumnFilterKv::DataSetField() {
  TCustomDBGridKv* Grid = GetGrid();
  // Yields nil rather than raising, also for a column whose name is not in the dataset; callers
  // then fall through to their next source.
  if (!Grid || !FColumn || !Grid->GetDataLink()->GetActive()) return nullptr;
  TDataSet* DataSet = Grid->GetDataLink()->GetDataSet();
  return DataSet ? DataSet->FindField(FColumn->GetFieldName()) : nullptr;
}

bool TSTColumnFilterKv::ColumnLookupActive() {
  return FColumn && FColumn->TAxisBarKv::GetLookupParams()->GetLookupActive();
}

// The list side of a lookup names its own key fields; without them the data side's names serve.
String TSTColumnFilterKv::CurrentKeyField() {
  // The column's own setting wins, then a lookup field's definition, then the column's lookup
  // parameters. An empty result means that no keys are in play, and GetOperand1 and ListIsLookup
  // test for exactly that.
  if (!FKeyField.empty()) return FKeyField;
  TField* F = DataSetField();
  if (F && F->GetFieldKind() == fkLookup) return F->GetLookupKeyFields();
  if (ColumnLookupActive()) {
    TDBLookupDataKv* Lookup = FColumn->TAxisBarKv::GetLookupParams();
    String Names = Lookup->GetLookupKeyFieldNames();
    return Names.empty() ? Lookup->GetKeyFieldNames() : Names;
  }
  return String();
}

// Names the dataset field the condition is applied to. An explicit DataField wins, then a lookup
// field's key fields, then the name computed first. A lookup field CityName with the key field
// CityID is thus filtered by CityID, since the shown name is not what the dataset stores.
String TSTColumnFilterKv::CurrentDataField() {
  if (!FColumn) return FDataField;
  String Result =
      ColumnLookupActive() ? FColumn->TAxisBarKv::GetLookupParams()->GetKeyFieldNames() : FColumn->GetFieldName();
  if (!FDataField.empty()) return FDataField;
  TField* F = DataSetField();
  if (F && F->GetFieldKind() == fkLookup) return F->GetKeyFields();
  return Result;
}

TDataSet* TSTColumnFilterKv::CurrentListDataSet() {
  // An assigned list source ends the search even if it has no dataset; the result is then nil,
  // with no fallback to the lookup.
  if (TDataSource* Source = GetListSource()) return Source->GetDataSet();
  TField* F = DataSetField();
  if (F && F->GetFieldKind() == fkLookup) return F->GetLookupDataSet();
  if (ColumnLookupActive()) return FColumn->TAxisBarKv::GetLookupParams()->GetLookupDataSet();
  return nullptr;
}

String TSTColumnFilterKv::CurrentListField() {
  if (!FListField.empty()) return FListField;
  TField* F = DataSetField();
  if (F && F->GetFieldKind() == fkLookup) return F->GetLookupResultField();
  if (ColumnLookupActive()) return FColumn->TAxisBarKv::GetLookupParams()->GetLookupDisplayFieldName();
  return String();
}

bool TSTColumnFilterKv::ListIsLookup() {
  // All three are needed: the key and list fields to translate between, and the dataset to search.
  return !CurrentKeyField().empty() && CurrentListDataSet() && !CurrentListField().empty();
}

void TSTColumnFilterKv::GetFilterFieldName(String& Name) { Name = CurrentDataField(); }

// With a key field in effect the first operand is FKeyValues, as stored by SetKeyListValues, and
// not the operand of the parsed record.
Variant TSTColumnFilterKv::GetOperand1() { return CurrentKeyField().empty() ? FExpression.Operand1 : FKeyValues; }
Variant TSTColumnFilterKv::GetOperand2() { return FExpression.Operand2; }

// ---- Text and record --------------------------------------------------------------------------------

void TSTColumnFilterKv::Clear() {
  // Emptied before the text is, because setting the text notifies the grid, which should not find
  // old keys then.
  FKeyValues = Null;
  SetExpressionStr(String());
}

void TSTColumnFilterKv::SetExpressionStr(const String& Value) {
  // If the text is refused, the exception leaves here, before the grid is told of a change.
  InternalSetExpressionStr(Value);
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid) return;
  Grid->Invalidate();
  Grid->ColumnFilterTextSet(FColumn);
}

// Parsed and recoded into a record of its own: the filter in force changes only when the whole
// text was understood, so a typo never leaves a half-read condition behind.
void TSTColumnFilterKv::InternalSetExpressionStr(const String& Value) {
  FExpression = ExpressionOfText(Value);
  // For a lookup or pick-list column the two now differ on purpose: the text keeps the names as
  // typed, while the record holds their keys.
  FExpressionStr = Value;
  RepaintTitle();
}

void TSTColumnFilterKv::ReadTextForField() {
  // The type botNon marks a text that was read without a field. Once a reading succeeds with a
  // real type, further calls return here; a refused text is tried again at the next call.
  if (FExpressionStr.empty() || FExpression.ExpressionType != botNon || !FColumn || !FColumn->GetField()) return;
  try {
    FExpression = ExpressionOfText(FExpressionStr);
  } catch (const Exception&) {
  }
}

// The order of steps matters. The type must be set before the default operator is asked for and
// before parsing, names are turned into keys after parsing, and the dataset is tried last because
// it has to see keys. The result is returned by value, so an exception at any step leaves the
// filter in force untouched.
TSTFilterExpressionKv TSTColumnFilterKv::ExpressionOfText(const String& Value) {
  // Starting from the current record keeps its type when neither a field nor a field definition
  // can be found below.
  TSTFilterExpressionKv E = FExpression;
  // In a lookup column the user types display names, so the text is read as strings whatever type
  // the key has.
  if (ColumnLookupActive())
    E.ExpressionType = botString;
  else if (TField* Field = FColumn ? FColumn->GetField() : nullptr)
    E.ExpressionType = STFldTypeMapKv[Field->GetDataType()];
  else if (TFieldDef* Def = columnfilterkv::ClosedFieldDef(GetGrid(), FColumn))
    E.ExpressionType = STFldTypeMapKv[Def->GetDataType()];
  // With both lists filled the user types pick-list texts, which overrides the field's own type: a
  // numeric field shown as Open and Closed must accept those words.
  if (FColumn && FColumn->GetKeyList()->GetCount() > 0 && FColumn->GetPickList()->GetCount() > 0)
    E.ExpressionType = botString;

  TSTFilterDefaultOperatorKv DefaultOperator = fdoAuto;
  TCustomDBGridKv* Grid = GetGrid();
  if (Grid && Grid->GetDBGridCenter()) DefaultOperator = Grid->GetDBGridCenter()->GetSTFilterDefaultOperator(Grid, FColumn, E);
  ParseSTFilterExpression(Value, E, DefaultOperator);
  // With a list source the names belong to its dataset, and RecodeToKeys handles them instead of
  // the pick list.
  if (!GetListSource()) CheckRecodeKeyList(E, rdDisplayToDataKv);
  if (ListIsLookup() || ColumnLookupActive()) RecodeToKeys(E, Value);
  // A condition the dataset would refuse is refused now, before every later apply of the grid
  // fails on it; a cleared one never is, so that a grid can always be cleared.
  if (E.Operator1 != foNon && Grid) {
    // The grid's filter is built from its columns' records: this one is tried in place.
    struct TTried {
      TSTFilterExpressionKv& Field;
      TSTFilterExpressionKv Kept;
      // Runs on return as well as on an exception, so the trial record does not stay in the
      // filter; storing the result is left to the caller.
      ~TTried() { Field = std::move(Kept); }
    } Tried{FExpression, std::exchange(FExpression, E)};
    CheckGridFilterForDataSet(Grid);
  }
  return E;
}

void TSTColumnFilterKv::RecodeToKeys(TSTFilterExpressionKv& AExpression, const String& Text) {
  TDataSet* ListDataSet = CurrentListDataSet();
  // A closed list cannot be searched; the operands then remain the texts that were typed.
  if (!ListDataSet || !ListDataSet->GetActive()) return;
  const String KeyField = CurrentKeyField(), ListField = CurrentListField();
  TSpecRowKv* Spec = FColumn ? FColumn->GetDropDownSpecRow() : nullptr;
  auto KeyOf = [&](const Variant& V) -> Variant {
    if (IsAbsent(V)) return Null;
    // The special row's caption stands for the row's own value. It is tested before the search
    // because the list dataset need not contain it, and an unknown name raises below.
    if (Spec && Spec->GetVisible() && DBVarCompareValue(V, Spec->GetCellText(0)) == vrEqual) return Spec->GetValue();
    // An absent answer is read as no match, and so is a row that was found but holds a null key.
    Variant Key = ListDataSet->Lookup(ListField, V, KeyField);
    if (!IsAbsent(Key)) return Key;
    // The blanks after the commas of a typed list are no part of the names.
    const String Trimmed = Trim(VarToStr(V));
    // A name of blanks alone means no value, not an unknown one.
    if (Trimmed.empty()) return Null;
    // A second search is worth making only when trimming changed the text: " Oslo" is looked up
    // again as "Oslo".
    if (Trimmed != VarToStr(V)) {
      Key = ListDataSet->Lookup(ListField, Trimmed, KeyField);
      if (!IsAbsent(Key)) return Key;
    }
    // A name the list does not hold would otherwise filter for empty keys.
    throw EFilterExpressionErrorKv(KvLibLanguageConsts()->GetIncorrectExpressionKv() + Text, 1);
  };
  auto Recode = [&](TSTFilterOperatorKv& Operator, Variant& Operand) {
    if (Operator == foNon) return;
    // Lists are handled before the null operators and keep their operator even when an element's
    // key is null.
    if (VarIsArray(Operand)) {
      // The copy receives the keys, so if one name is unknown and KeyOf raises, the operand has
      // not been half replaced.
      Variant Result = Operand;
      for (Integer I = VarArrayLowBound(Operand, 1); I <= VarArrayHighBound(Operand, 1); ++I)
        Result[I] = KeyOf(Operand[I]);
      Operand = Result;
      return;
    }
    // These operators compare with no value, so there is nothing to translate.
    if (Operator == foNull || Operator == foNotNull) return;
    Operand = KeyOf(Operand);
    // A database comparison with null matches no row, so "equals null" has to become the is-null
    // test. This is why the operator is passed by reference.
    if (Operator == foEqual && VarIsNull(Operand)) Operator = foNull;
  };
  Recode(AExpression.Operator1, AExpression.Operand1);
  Recode(AExpression.Operator2, AExpression.Operand2);
}

void TSTColumnFilterKv::CheckRecodeKeyList(TSTFilterExpressionKv& AExpression, TSTFilterRecodeDirectionKv Direction) {
  if (!FColumn) return;
  TStrings* KeyList = FColumn->GetKeyList();
  TStrings* PickList = FColumn->GetPickList();
  // The lists work as pairs by position, so with either one empty there is no mapping to make.
  if (KeyList->GetCount() == 0 || PickList->GetCount() == 0) return;
  TStrings* From = Direction == rdDisplayToDataKv ? PickList : KeyList;
  TStrings* To = Direction == rdDisplayToDataKv ? KeyList : PickList;
  auto Map = [&](const Variant& V) -> Variant {
    if (IsAbsent(V)) return V;
    // With the pick list Open, Closed and the key list 1, 2, the text Closed is found at position
    // 1 and becomes "2"; in the other direction "2" becomes Closed. The upper limit covers a
    // target list shorter than the source list.
    Integer I = From->IndexOf(VarToStr(V));
    return I >= 0 && I < To->GetCount() ? Variant(To->GetStrings(I)) : V;
  };
  auto Recode = [&](TSTFilterOperatorKv Operator, Variant& Operand) {
    // A range test on the enumeration: it relies on the value operators being declared together
    // from foEqual to foNotIn, so reordering them changes what is recoded.
    if (Operator < foEqual || Operator > foNotIn) return;
    if (!VarIsArray(Operand)) {
      Operand = Map(Operand);
      return;
    }
    Variant Result = Operand;
    for (Integer I = VarArrayLowBound(Operand, 1); I <= VarArrayHighBound(Operand, 1); ++I) Result[I] = Map(Operand[I]);
    Operand = Result;
  };
  Recode(AExpression.Operator1, AExpression.Operand1);
  Recode(AExpression.Operator2, AExpression.Operand2);
}

void TSTColumnFilterKv::SetExpression(const TSTFilterExpressionKv& Value) {
  // The record is stored as given, without the parsing, recoding or dataset trial of
  // ExpressionOfText. It must be in place before the next line, which builds the text from it.
  FExpression = Value;
  FExpressionStr = GetExpressionAsString();
  RepaintTitle();
  if (TCustomDBGridKv* Grid = GetGrid()) Grid->ColumnFilterTextSet(FColumn);
}

String TSTColumnFilterKv::GetExpressionAsString() {
  if (FExpression.ExpressionType == botNon || FExpression.Operator1 == foNon) return String();
  // With a list source the text is just the first operand, without operator or second condition.
  // An array of Rome and Oslo gives 'Rome','Oslo'; the already joined text that SetKeyListValues
  // stores comes back unchanged.
  if (GetListSource()) {
    const Variant& V = FExpression.Operand1;
    if (!VarIsArray(V)) return VarToStr(V);
    String S;
    for (Integer I = 0; I < ArrayLength(V); ++I) {
      if (I > 0) S += L",";
      S += QuotedStr(VarToStr(ArrayItem(V, I)));
    }
    return S;
  }
  auto Part = [](TSTFilterOperatorKv Operator, const Variant& Operand) -> String {
    // The null operators are written out without looking at the operand, which holds nothing to
    // show.
    if (Operator == foNull) return L"=Null";
    if (Operator == foNotNull) return L"<>Null";
    String OperatorText = STFilterOperatorsStrMapKv[Operator];
    if (Operator == foIn || Operator == foNotIn) {
      String List;
      if (VarIsArray(Operand)) {
        for (Integer I = 0; I < ArrayLength(Operand); ++I) List += FilterValueText(ArrayItem(Operand, I), true) + L",";
      } else {
        List = FilterValueText(Operand, true) + L",";
      }
      // Every element was followed by a comma and the last one is cut here: the values 1 and 5
      // give "1,5," and then (1,5).
      return OperatorText + L" (" + Copy(List, 1, Length(List) - 1) + L")";
    }
    return OperatorText + L" " + FilterValueText(Operand, false);
  };
  String Result = Part(FExpression.Operator1, FExpression.Operand1);
  if (FExpression.Relation != foNon)
    Result += String(L" ") + STFilterOperatorsStrMapKv[FExpression.Relation] + L" " +
              Part(FExpression.Operator2, FExpression.Operand2);
  return Result;
}

String TSTColumnFilterKv::GetOperandAsString(TSTFilterOperatorKv Operator, const Variant& Value) {
  const bool Lookup = ListIsLookup();
  const String KeyField = Lookup ? CurrentKeyField() : String();
  const bool SeveralKeys = Pos(L";", KeyField) > 0;
  bool IsList = VarIsArray(Value);
  // With a composite key such as Dept;No one value is itself an array. [10, 3] is therefore a
  // single key, while [[10, 3], [10, 4]] is a list of two; looking at the first element tells them
  // apart.
  if (Lookup && SeveralKeys) IsList = IsList && ArrayLength(Value) > 0 && VarIsArray(ArrayItem(Value, 0));
  auto ElementText = [&](const Variant& V) -> String {
    Variant Shown = V;
    if (Lookup) {
      TDataSet* ListDataSet = CurrentListDataSet();
      Variant Key = V;
      // A lookup over several key fields needs one value per field, so a plain null for Dept;No is
      // widened to [Null, Null].
      if (IsAbsent(V) && SeveralKeys) {
        std::vector<Variant> Nulls;
        TStringList Names;
        Names.SetDelimiter(L';');
        // Splits at semicolons alone, so a field name containing a blank stays whole.
        Names.SetStrictDelimiter(true);
        Names.SetDelimitedText(KeyField);
        Nulls.assign(size_t(Names.GetCount()), Variant(Null));
        Key = VarArrayOf(Nulls);
      }
      // While the list is closed the key itself is shown in place of its name.
      if (ListDataSet && ListDataSet->GetActive()) Shown = ListDataSet->Lookup(KeyField, Key, CurrentListField());
    }
    String S = VarToStr(Shown);
    // Tested on the shown text, not on the key, because the shown text is what gets parsed again.
    return OperandNeedsQuotes(Operator, S) ? QuotedStr(S) : S;
  };
  if (!IsList) return ElementText(Value);
  String Result;
  for (Integer I = 0; I < ArrayLength(Value); ++I) {
    if (I > 0) Result += L",";
    Result += ElementText(ArrayItem(Value, I));
  }
  return Result;
}

// ---- The drop-down list --------------------------------------------------------------------------

void TSTColumnFilterKv::SetExpressionFromListItems(TStrings* Items, std::vector<bool>& CheckStates) {
  // The checked rows are written as filter text and take the same path as typed text, so names are
  // recoded and the dataset can refuse the result; in that case the grid is neither told nor
  // filtered.
  TField* Field = FColumn ? FColumn->GetField() : nullptr;
  const TSTOperandTypeKv Type = Field ? STFldTypeMapKv[Field->GetDataType()] : botNon;
  const bool Lookup = ColumnLookupActive();
  String Values;
  Integer Checked = 0;
  // Both limits are checked because the states may be fewer than the rows; rows beyond them count
  // as unchecked.
  for (Integer I = 0; I < Items->GetCount() && I < Integer(CheckStates.size()); ++I) {
    if (!CheckStates[size_t(I)] || !IsDataRow(Items, I)) continue;
    String Text = Items->GetStrings(I);
    // An empty Values reliably means the first checked row, since even an empty text is appended
    // as two quotes.
    if (!Values.empty()) Values += L",";
    // An empty row in a number, date or boolean column stands for null, as an empty string is no
    // value of those types. In a text or lookup column it remains a quoted empty string.
    if (Text.empty() && !Lookup && (Type == botNumber || Type == botDateTime || Type == botBoolean))
      Values += L"Null";
    else
      Values += QuotedStr(Text);
    ++Checked;
  }
  // No checked row clears the filter, one row A gives ='A', and rows A and B give in ('A','B').
  String Text = Checked == 0 ? String() : Checked == 1 ? L"=" + Values : L"in (" + Values + L")";
  InternalSetExpressionStr(Text);
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid) return;
  Grid->ColumnFilterTextSet(FColumn);
  if (Grid->GetSTFilter()->GetInstantApply()) Grid->ApplyFilter();
}

void TSTColumnFilterKv::SetListItemsCheckStates(TStrings* Items, std::vector<bool>& CheckStates) {
  // All rows start unticked, so a condition that cannot be shown as ticks leaves the list blank
  // when the switch returns early.
  CheckStates.assign(size_t(Items->GetCount()), false);
  std::vector<Variant> Values;
  auto AddSecond = [&]() {
    // Only "equal to a or equal to b" is a choice of rows; a second condition of another kind is
    // not shown as a tick.
    if (FExpression.Relation == foOR && FExpression.Operator2 == foEqual) Values.push_back(FExpression.Operand2);
  };
  switch (FExpression.Operator1) {
    case foIn:
      if (VarIsArray(FExpression.Operand1))
        for (Integer I = 0; I < ArrayLength(FExpression.Operand1); ++I) Values.push_back(ArrayItem(FExpression.Operand1, I));
      else
        Values.push_back(FExpression.Operand1);
      break;
    case foEqual:
      Values.push_back(FExpression.Operand1);
      AddSecond();
      break;
    case foNull:
      // Null turns into an empty text in the comparison below and so ticks the empty row, unless
      // the list supplies a name for it.
      Values.push_back(Null);
      AddSecond();
      break;
    default:
      return;
  }
  const String KeyField = CurrentKeyField(), ListField = CurrentListField();
  TDataSet* ListDataSet = CurrentListDataSet();
  if (!KeyField.empty() && ListDataSet && !ListField.empty()) {
    TSpecRowKv* Spec = FColumn ? FColumn->GetDropDownSpecRow() : nullptr;
    for (Variant& V : Values) {
      // The record holds keys but the rows show names, so keys are turned back first. The special
      // row is asked before the dataset, mirroring RecodeToKeys.
      if (Spec && DBVarValuesEqual(V, Spec->GetValue()))
        V = Spec->GetCellText(0);
      else if (ListDataSet->GetActive())
        V = ListDataSet->Lookup(KeyField, V, ListField);
    }
  }
  const TAxisBarKvType BarType = FColumn ? FColumn->GetBarType() : ctCommon;
  // In these columns the rows show pick-list texts while the record holds keys. The flag also
  // implies that a column exists, since a missing one counts as ctCommon, so the loop below can
  // use FColumn.
  const bool KeyMapped = BarType == ctKeyPickList || BarType == ctKeyImageList || BarType == ctCheckboxes;
  for (const Variant& V : Values) {
    const String ValueText = VarToStr(V);
    for (Integer I = 0; I < Items->GetCount(); ++I) {
      if (!IsDataRow(Items, I)) continue;
      String ItemText = Items->GetStrings(I);
      if (KeyMapped) {
        // Here the row is translated rather than the value: a row Closed at position 1 becomes the
        // key "2" and matches a condition on 2.
        Integer P = StringsIndexOfKv(FColumn->GetPickList(), ItemText);
        if (P >= 0 && P < FColumn->GetKeyList()->GetCount()) ItemText = FColumn->GetKeyList()->GetStrings(P);
      }
      // The match is exact, including case, and every row with the same text is ticked.
      if (ItemText == ValueText) CheckStates[size_t(I)] = true;
    }
  }
}

void TSTColumnFilterKv::SetKeyListValues(const String& Text, const Variant& KeyValues) {
  // Removes the old condition first, so the early return below leaves the column unfiltered.
  SetExpressionStr(String());
  if (IsAbsent(KeyValues)) {
    FKeyValues = Null;
    return;
  }
  TSTFilterExpressionKv E;
  E.ExpressionType = botString;
  E.Operator1 = foIn;
  // The operand is the whole joined text and not an array; it serves for display, while the
  // separate keys are handed out by GetOperand1.
  E.Operand1 = Text;
  // The keys first: a filter editor on the column shows them with the text.
  FKeyValues = KeyValues;
  SetExpression(E);
}

void TSTColumnFilterKv::SetKeysFromListValues(TStrings* Values) {
  if (!FListLink->GetActive() || FListField.empty()) return;
  // Without a key field the listed values are their own keys.
  const String KeyField = FKeyField.empty() ? FListField : FKeyField;
  TDataSet* ListDataSet = FListLink->GetDataSet();
  std::vector<Variant> Keys;
  String Text;
  for (Integer I = 0; I < Values->GetCount(); ++I) {
    const String Value = Values->GetStrings(I);
    // A value missing from the list yields an empty string rather than an error, which keeps the
    // keys in step with Values by position.
    Keys.push_back(VarToStr(ListDataSet->Lookup(FListField, Value, KeyField)));
    if (I > 0) Text += L",";
    Text += QuotedStr(Value);
  }
  // Stays null for an empty selection, and SetKeyListValues then only clears the filter.
  Variant KeyArray = Null;
  if (!Keys.empty()) {
    KeyArray = VarArrayCreate({0, Integer(Keys.size()) - 1}, varVariant);
    for (size_t I = 0; I < Keys.size(); ++I) KeyArray[Integer(I)] = Keys[I];
  }
  SetKeyListValues(Text, KeyArray);
}

IPtr<IMemTableDataFieldValueListKv> TSTColumnFilterKv::GetFieldValueList() {
  TCustomDBGridKv* Grid = GetGrid();
  TDataSource* Source = GetListSource();
  if (!Grid || !Grid->GetDataLink()->GetActive() || !Source || !Source->GetDataSet() ||
      !Source->GetDataSet()->GetActive())
    return nullptr;
  // The column's own field name is the fallback and must also exist in the list dataset, or no
  // list is returned.
  const String Name = !FListField.empty() ? FListField : FColumn ? FColumn->GetFieldName() : String();
  if (!Source->GetDataSet()->FindField(Name)) return nullptr;
  auto* List = new TDatasetFieldValueListKv();
  // The interface reference is taken before the setters run, so the object is released if one of
  // them raises.
  IPtr<IMemTableDataFieldValueListKv> Result(List);
  List->SetDataSource(Source);
  List->SetFieldName(Name);
  return Result;
}

PUBLISHED_DEF(TSTColumnFilterKv) {
  PROP(DataField);
  PROP(KeyField);
  PROP(ListField);
  PROP(ListSource);
  // Must agree with the initial value of FVisible: a value equal to the declared default is left
  // out when the form is saved.
  PROP(Visible).Default(true);
}
