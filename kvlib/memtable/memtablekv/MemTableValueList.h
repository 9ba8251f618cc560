#pragma once
// Small classes the in-memory table hands out or keeps beside its records:
//   - TMemTableDataFieldValueListKv: the sorted distinct values of one field of a storage or a
//     records view (a grid's filter drop-down), rebuilt on the first read after a change;
//   - TRefObjectField: a field whose value is an object reference;
//   - TSortedVarlistKv/TSortedVarItemKv: variant values kept sorted;
//   - TMTOrderByList: a sort order over the table's own fields, and the external sort's types.

#include <memory>

#include "framework/DB.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/memtable/memtabledata/RecordsList.h"

class TDataSetExprParserKv;

class TMemTableDataFieldValueListKv : public TInterfacedObject, public IMemTableDataFieldValueListKv {
  DECLARE_CLASS(TMemTableDataFieldValueListKv, TInterfacedObject)
 public:
  explicit TMemTableDataFieldValueListKv(TDataSet* ADataSet);
  ~TMemTableDataFieldValueListKv() override;
  Integer _AddRef() override { return TInterfacedObject::_AddRef(); }
  Integer _Release() override { return TInterfacedObject::_Release(); }

  TStrings* GetValues() override;
  void SetFilter(const String& Filter) override;
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& Value);
  // A storage (TMemTableDataKv) or a records view (TRecordsViewKv).
  TComponent* GetDataObject() const;
  void SetDataObject(TComponent* Value);
  bool GetDataObsoleted() const { return FDataObsoleted; }
  virtual void DataObsolete() { FDataObsoleted = true; }

 private:
  void RefreshValues();
  bool FDataObsoleted = true;
  TDataSet* FDataSet;
  String FFieldName;
  String FFilter;
  std::unique_ptr<TDataSetExprParserKv> FFilterExpr;
  std::unique_ptr<TRecordsListNotificatorKv> FNotificator;
  std::unique_ptr<TStringList> FValues;
};

// An object reference as a field value, carried in a variant (RefObjectToVariant).
class TRefObjectField : public TField {
  DECLARE_CLASS(TRefObjectField, TField)
 public:
  explicit TRefObjectField(TComponent* AOwner);
  // Without a dataset both raise "Field '%s' has no dataset".
  TObject* GetValue();
  void SetValue(TObject* Value);
  Integer GetDataSize() const override { return Integer(sizeof(Variant)); }
  Variant GetAsVariant() override;
  void SetAsVariant(const Variant& Value) override;
  void CheckTypeSize(Integer) override {}
};

class TSortedVarItemKv : public TObject {
  DECLARE_CLASS(TSortedVarItemKv, TObject)
 public:
  explicit TSortedVarItemKv(const Variant& NewValue) : Value(NewValue) {}
  Variant Value;
};

// Does not own its items.
class TSortedVarlistKv : public TObjectListKv {
  DECLARE_CLASS(TSortedVarlistKv, TObjectListKv)
 public:
  TSortedVarlistKv() = default;
  Integer Add(TObject* AObject);
  // The index is not used: the item goes where its value belongs.
  void Insert(Integer Index, TObject* AObject);
  // Raises "TSortedVarlistKv.FindKeyValueIndex: values is not comparable." for values that
  // cannot be ordered against the items.
  bool FindKeyValueIndex(const Variant& Value, Integer& Index);
  bool KeyValueExists(const Variant& Value);
};

// A sort order over the table's fields (FieldIndex: the field's Index in the table).
class TMTOrderByList : public TOrderByList {
  DECLARE_CLASS(TMTOrderByList, TOrderByList)
 public:
  explicit TMTOrderByList(TDataSet* ADataSet = nullptr) : TOrderByList(true), FDataSet(ADataSet) {}

 protected:
  void SetItemFieldIndex(TOrderByItemKv* Item, Integer Index) override { Item->FieldIndex = Index; }
  Integer GetFieldIndex(const String& FieldName) override;

 private:
  TDataSet* FDataSet;
};

using TGetOrderVarValueProcKv = Closure<void(Variant& VarValue, Integer Index)>;
struct TExternalSortDataItemKv {
  bool Desc = false;
  TFieldType DataType = ftUnknown;
};
using TExternalSortDataArrKv = std::vector<TExternalSortDataItemKv>;
