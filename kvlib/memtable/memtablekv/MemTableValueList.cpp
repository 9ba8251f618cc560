// The distinct values of a field, the object-reference field and the sorted variant list.

#include "kvlib/memtable/memtablekv/MemTableValueList.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "framework/db/DBConsts.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/memtabledata/Collation.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/memtablekv/MemTable.h"

namespace MemTableValueListKv {
const wchar_t* const SNotComparable = L"TSortedVarlistKv.FindKeyValueIndex: values is not comparable.";
const wchar_t* const SNoDataSet = L"Field '%s' has no dataset";

// Decides by field type whether RefreshValues lists a storage field at all. A type named here
// leaves the list empty, and a type not named is listed, so a new type that has no usable text
// must be added to the cases.
bool Listable(TFieldType T) {
  switch (T) {
    case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor:
    case ftArray: case ftReference: case ftDataSet: case ftOraBlob: case ftVariant: case ftConnection:
    case ftParams: case ftStream: case ftObject:
      return false;
    default:
      return true;
  }
}
}  // namespace MemTableValueListKv

// ---- TMemTableDataFieldValueListKv ---------------------------------------------------------------------

TMemTableDataFieldValueListKv::TMemTableDataFieldValueListKv(TDataSet* ADataSet)
    : FDataSet(ADataSet),
      FFilterExpr(std::make_unique<TDataSetExprParserKv>(ADataSet, dsptFilterKv)),
      FNotificator(std::make_unique<TRecordsListNotificatorKv>(nullptr)),
      FValues(std::make_unique<TStringList>()) {
  FValues->SetDuplicates(dupIgnore);
  // Every notification, whatever its record or kind, only marks the values stale. A run of many
  // changes between two reads therefore costs one rebuild, in the next GetValues.
  FNotificator->SetOnDataEvent(
      [this](TMemoryRecordKv*, Integer, TRecordsListNotification) { DataObsolete(); });
}

// Detaches from the storage or view while the members are still alive, as the notificator's
// handler captures this object.
TMemTableDataFieldValueListKv::~TMemTableDataFieldValueListKv() { FNotificator->SetDataObject(nullptr); }

TComponent* TMemTableDataFieldValueListKv::GetDataObject() const { return FNotificator->GetDataObject(); }

// The values are marked stale even when the same object is set again, so this also forces a
// rebuild on the next read.
void TMemTableDataFieldValueListKv::SetDataObject(TComponent* Value) {
  FNotificator->SetDataObject(Value);
  DataObsolete();
}

void TMemTableDataFieldValueListKv::SetFieldName(const String& Value) {
  if (Value == FFieldName) return;
  DataObsolete();
  FFieldName = Value;
  RefreshValues();
}

// The text is parsed before it is stored: if parsing throws, FFilter keeps the old text and the
// same filter can be tried again. A text of blanks only is parsed as an empty expression.
void TMemTableDataFieldValueListKv::SetFilter(const String& Filter) {
  if (Filter == FFilter) return;
  FFilterExpr->ParseExpression(Trim(Filter).empty() ? String() : Filter);
  DataObsolete();
  FFilter = Filter;
}

// The list stays owned by this object and is refilled in place, so a caller that keeps the pointer
// sees its contents change after a later rebuild.
TStrings* TMemTableDataFieldValueListKv::GetValues() {
  if (FDataObsoleted) RefreshValues();
  return FValues.get();
}

// Clearing comes first, so each early return leaves an empty list. Those returns also leave
// FDataObsoleted set, so the next GetValues looks for the object and field again.
void TMemTableDataFieldValueListKv::RefreshValues() {
  FValues->Clear();
  TComponent* Object = GetDataObject();
  if (!Object) return;
  if (auto* Data = dynamic_cast<TMemTableDataKv*>(Object)) {
    TMTDataFieldKv* Field = Data->GetDataStruct()->FindField(FFieldName);
    if (!Field || !MemTableValueListKv::Listable(Field->GetDataType())) return;
    TRecordsListKv* Records = Data->GetRecordsList();
    auto Passes = [this](TMemoryRecordKv* Rec) { return !FFilterExpr->HasData() || FFilterExpr->IsCurRecordInFilter(Rec); };
    TFieldType T = Field->GetDataType();
    // Distinct keys in key order from a detached index: one pass, no sort of texts. Texts come
    // in the table's own order (the user's collation), where the case variants of a text mostly
    // stand together; a case-insensitive list keeps the first of them, also where a text the
    // order puts between them (one with a hyphen) parts them: by the case-free keys it kept.
    const bool Text = T == ftString || T == ftWideString;
    const bool FoldCase = Text && FDataSet && FDataSet->GetFilterOptions().Contains(foCaseInsensitive);
    const TTextCollationKv* Collation = FoldCase ? UserTextCollationKv() : nullptr;
    std::unordered_set<std::string> Kept;
    std::string Key;
    std::unique_ptr<TMTIndexKv> Index(TMTIndexKv::CreateApart(Records));
    Index->SetFields(FFieldName);
    Index->SetActive(true);
    // Add has to append here, because the index already delivers the values in the wanted order.
    FValues->SetSorted(false);
    FValues->SetCaseSensitive(!FoldCase);
    bool Any = false;
    String Last;
    for (Integer I = 0; I < Index->GetCount(); ++I) {
      TIndexItemKv* Item = Index->GetItems(I);
      // The filter is tested before the duplicate checks, so a rejected record does not mark its
      // value as seen. If two records hold the same value and only the second passes, the value is
      // still listed.
      if (!Passes(Records->GetRec(Item->RecIndex))) continue;
      String Value = Text ? VarToStr(Item->Value) : VarToStrDateTime(Item->Value);
      // Any tells "nothing kept yet" apart from a kept empty text: without it a first value of ""
      // would equal the initial Last and be lost.
      if (Any && Value == Last) continue;
      if (Collation) {
        TextSortKeyNoCaseKv(*Collation, Value.data(), Value.size(), Key);
        if (!Kept.insert(Key).second) continue;
      } else if (Any && FoldCase && TextSameNoCaseKv(Value, Last)) {
        // Without a collation only the last kept value is compared: "Abc", "ABC", "abd" gives
        // "Abc", "abd".
        continue;
      }
      FValues->Add(Value);
      Last = std::move(Value);
      Any = true;
    }
  } else if (auto* View = dynamic_cast<TRecordsViewKv*>(Object)) {
    TMemTableDataKv* Data = View->GetMemTableDataObject();
    TMTDataFieldKv* Field = Data ? Data->GetDataStruct()->FindField(FFieldName) : nullptr;
    if (!Field) return;
    Integer DataIndex = Data->GetDataStruct()->FieldIndex(FFieldName);
    TStringList Texts;
    for (Integer I = 0; I < View->Count(); ++I) Texts.Add(VarToStr(View->Rec(I)->GetDataValue(DataIndex, dvvValueKv)));
    Texts.SetCaseSensitive(false);
    Texts.Sort();
    FValues->SetSorted(false);
    String Last;
    for (Integer I = 0; I < Texts.GetCount(); ++I) {
      if (Texts[I] == Last) continue;
      FValues->Add(Texts[I]);
      Last = Texts[I];
    }
  }
  // Cleared only once the list has been filled, or when the object is neither a storage nor a view
  // and the list stays empty.
  FDataObsoleted = false;
}

// ---- TRefObjectField --------------------------------------------------------------------------------------

TRefObjectField::TRefObjectField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftUnknown); }

// Gives null when the dataset is not an in-memory table, so null does not prove that an empty
// reference was stored.
TObject* TRefObjectField::GetValue() {
  if (!GetDataSet()) DatabaseErrorFmt(MemTableValueListKv::SNoDataSet, {GetDisplayName()});
  TObject* Value = nullptr;
  if (auto* Table = dynamic_cast<TCustomMemTableKv*>(GetDataSet())) Table->GetFieldDataAsObject(this, Value);
  return Value;
}

// With a dataset of another kind the value is dropped without an error.
void TRefObjectField::SetValue(TObject* Value) {
  if (!GetDataSet()) DatabaseErrorFmt(MemTableValueListKv::SNoDataSet, {GetDisplayName()});
  if (auto* Table = dynamic_cast<TCustomMemTableKv*>(GetDataSet())) Table->SetFieldDataAsObject(this, Value);
}

// A null reference is given as the variant Null, not as a variant that carries a null pointer.
Variant TRefObjectField::GetAsVariant() {
  TObject* O = GetValue();
  Variant V = Null;
  if (O) RefObjectToVariant(O, V);
  return V;
}

void TRefObjectField::SetAsVariant(const Variant& Value) { SetValue(RefObjectFromVariant(Value)); }

// ---- TSortedVarlistKv --------------------------------------------------------------------------------------

bool TSortedVarlistKv::FindKeyValueIndex(const Variant& Value, Integer& Index) {
  // Binary search that ends at the first match it meets, which among equal values need not be the
  // leftmost. Without a match, Index is where the value belongs: for 25 in 10, 20, 30, Mid 1 (20)
  // moves Lo to 2, Mid 2 (30) moves Hi to 1, and Index is 2. An empty list gives 0 and false.
  Integer Lo = 0, Hi = GetCount() - 1;
  bool Found = false;
  while (Hi >= Lo) {
    Integer Mid = (Lo + Hi) / 2;
    TVariantRelationship R = DBVarCompareValue(static_cast<TSortedVarItemKv*>(GetItems(Mid))->Value, Value);
    // Values without an order give no direction to search in. The exception leaves Index as the
    // caller set it.
    if (R == vrNotEqual) throw Exception(MemTableValueListKv::SNotComparable);
    if (R == vrLessThan) {
      Lo = Mid + 1;
    } else if (R == vrGreaterThan) {
      Hi = Mid - 1;
    } else {
      // Hi falls below Lo, which ends the loop with Lo on the match.
      Hi = Mid - 1;
      Lo = Mid;
      Found = true;
    }
  }
  Index = Lo;
  return Found;
}

// The object must be a TSortedVarItemKv, as the cast is unchecked. A value equal to a listed one
// is accepted and goes before the match found. Changing an item's Value after it is added breaks
// the order the search relies on.
Integer TSortedVarlistKv::Add(TObject* AObject) {
  Integer Index = 0;
  FindKeyValueIndex(static_cast<TSortedVarItemKv*>(AObject)->Value, Index);
  // The base class's Insert is named explicitly, because this class's own Insert calls Add and
  // would recurse without end.
  TObjectListKv::Insert(Index, AObject);
  return Index;
}

void TSortedVarlistKv::Insert(Integer, TObject* AObject) { Add(AObject); }

// Raises the same exception as the search when Value cannot be ordered against an item it meets.
bool TSortedVarlistKv::KeyValueExists(const Variant& Value) {
  Integer Index = 0;
  return FindKeyValueIndex(Value, Index);
}
