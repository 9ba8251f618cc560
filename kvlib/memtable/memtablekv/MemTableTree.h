#pragma once
// Two settings objects every in-memory table owns: the tree list (TMemTableTreeListKv), whose
// properties forward to the table's records view and its record tree, and the extra filters
// (TMemTableFiltersKv of TMemTableFilterItemKv), filters a record must pass besides the table's
// own, combined with AND in collection order.

#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"

class TCustomMemTableKv;
class TDataSetExprParserKv;
class TMemoryRecordKv;
class TMemTableFiltersKv;

class TMemTableTreeListKv : public TPersistent {
  DECLARE_CLASS(TMemTableTreeListKv, TPersistent)
 public:
  explicit TMemTableTreeListKv(TCustomMemTableKv* AMemTable);

  bool GetActive() const;
  void SetActive(bool Value);
  const String& GetKeyFieldName() const;
  void SetKeyFieldName(const String& Value);
  const String& GetRefParentFieldName() const;
  void SetRefParentFieldName(const String& Value);
  bool GetDefaultNodeExpanded() const;
  void SetDefaultNodeExpanded(bool Value);
  bool GetDefaultNodeHasChildren() const;
  void SetDefaultNodeHasChildren(bool Value);
  bool GetFullBuildCheck() const;
  void SetFullBuildCheck(bool Value);
  bool GetFilterNodeIfParentVisible() const;
  void SetFilterNodeIfParentVisible(bool Value);
  // The streamed Active value the table applies when loading ends.
  bool GetLoadingActive() const { return FLoadingActive; }
  // The streamed value, taken once when loading ends.
  bool TakeLoadingActive() {
    bool Value = FLoadingActive;
    FLoadingActive = false;
    return Value;
  }

  virtual bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options);
  virtual void FullCollapse();
  virtual void FullExpand();
  void Assign(TPersistent* Source) override;
  PUBLISHED_DECL(TMemTableTreeListKv);

 private:
  TCustomMemTableKv* FMemTable;
  bool FLoadingActive = false;
};

class TMemTableFilterItemKv : public TCollectionItem {
  DECLARE_CLASS(TMemTableFilterItemKv, TCollectionItem)
 public:
  explicit TMemTableFilterItemKv(TCollection* Collection);
  ~TMemTableFilterItemKv() override;

  TMemTableFiltersKv* MemTableFilters() const;
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  const String& GetFilter() const { return FFilter; }
  void SetFilter(const String& Value);
  TFilterRecordEvent GetOnFilterRecord() const { return FOnFilterRecord; }
  void SetOnFilterRecord(const TFilterRecordEvent& Value);
  // Active, with a filter text or a handler.
  bool Filtered() const;
  bool IsCurRecordInFilter(TMemoryRecordKv* Rec);
  // The filter text's answers for Count records where Pass is true (the handler is not called).
  void FilterRecords(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass);
  void RecreateFilterExpr();
  // TableOpen: the table's fields can be named (it may be opening, not yet active).
  void RecreateFilterExpr(bool TableOpen);
  // The same handler now filters otherwise: filter again.
  void FilterProcChanged();
  void Assign(TPersistent* Source) override;

 private:
  std::unique_ptr<TDataSetExprParserKv> FFilterExpr;
  bool FActive = false;
  String FFilter;
  TFilterRecordEvent FOnFilterRecord;
};

class TMemTableFiltersKv : public TCollection {
  DECLARE_CLASS(TMemTableFiltersKv, TCollection)
 public:
  explicit TMemTableFiltersKv(TCustomMemTableKv* AMemTable);
  ~TMemTableFiltersKv() override;

  TMemTableFilterItemKv* Add() { return static_cast<TMemTableFilterItemKv*>(TCollection::Add()); }
  TMemTableFilterItemKv* GetFilterItem(Integer Index) const {
    return static_cast<TMemTableFilterItemKv*>(GetItem(Index));
  }
  TMemTableFilterItemKv* GetActiveFilterItem(Integer Index) const { return FActiveFilterItems[size_t(Index)]; }
  Integer GetActiveFilterCount() const { return Integer(FActiveFilterItems.size()); }
  Integer IndexOfFilter(TMemTableFilterItemKv* FilterItem) const;
  bool HasTextActiveFilter() const;
  bool HasEventActiveFilter() const;
  // Active filters there are, each a text without a handler, and none changed since they were
  // read: a record is tested by the texts alone.
  bool TextsOnly() const { return FTextsOnly && GetUpdateCount() == 0; }
  bool IsCurRecordInFilter(TMemoryRecordKv* Rec);
  // IsCurRecordInFilter of Count records at once where Pass is true, while TextsOnly holds.
  void FilterRecords(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass);
  void RecreateFilterExpr();
  void RecreateFilterExpr(bool TableOpen);
  TCustomMemTableKv* GetMemTable() const { return FMemTable; }
  TNotifyEvent GetOnChanged() const { return FOnChanged; }
  void SetOnChanged(const TNotifyEvent& Value) { FOnChanged = Value; }

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TNotifyEvent FOnChanged;
  std::vector<TMemTableFilterItemKv*> FActiveFilterItems;
  bool FTextsOnly = false;
  TCustomMemTableKv* FMemTable;
};
