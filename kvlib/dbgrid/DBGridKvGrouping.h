#pragma once
// DBGridKvGrouping: grouping a grid's rows by the values of its columns. The settings
// (TGridDataGroupsKv) hold the group levels (TGridDataGroupLevelsKv of TGridDataGroupLevelKv), the
// footers and the defaults of group rows; the group tree (TGridGroupDataTreeKv of
// TGroupDataTreeNodeKv) holds one group node per key of each active level, one record node per
// view row of the in-memory table and the footer nodes of each group, and keeps the flat list of
// the nodes the grid shows as rows.
//
// Group keys are ordered totally (GroupKeyCompareKv): values that cannot be compared never share
// a group.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/controls/Alignment.h"
#include "framework/stdctrls/StdTypes.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/foundation/MemTreeKv.h"

class IMemTableKv;
class TCustomDBGridKv;
class TField;
class TGridDataGroupsKv;
class TGridDataGroupLevelKv;
class TGridDataGroupLevelsKv;
class TGridDataGroupFootersKv;
class TGridGroupDataTreeKv;
class TObjectListKv;

// The order of group keys: Null, then Empty, then numbers, date-times, strings and any other
// value, each kind by value (strings by the family's comparison); arrays element by element.
// Negative, 0 or positive; 0 only for keys that are equal.
Integer GroupKeyCompareKv(const Variant& A, const Variant& B);

// ---- Footers (the definitions; their values live in the tree's footer nodes) --------------------

class TGridDataGroupFooterColumnItemsKv;

// What one footer computes for one grid column, and how it shows it.
class TGridDataGroupFooterColumnItemKv : public TCollectionItem {
  DECLARE_CLASS(TGridDataGroupFooterColumnItemKv, TCollectionItem)
 public:
  explicit TGridDataGroupFooterColumnItemKv(TCollection* Collection);
  ~TGridDataGroupFooterColumnItemKv() override;
  // The look, the value type and the function-name and customising settings; the binding to a
  // column stays.
  void Assign(TPersistent* Source) override;
  // The footer's name, then "[field]" when the column has a field name.
  String GetDisplayName() const override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  // Repaints (the footer's Changed).
  virtual void Changed();
  virtual bool DefaultRunTimeCustomizable();
  virtual bool IsShowFunctionNameStored() const { return FShowFunctionNameStored; }
  // Adds one record (the table positioned on it) to AValue, which starts empty.
  virtual void AggregateValue(Variant& AValue, TGroupDataTreeNodeKv* Node);
  // Turns the accumulated value into the one shown.
  virtual void FinalizeValue(Variant& AValue);

  String ConvertToDisplayText(const Variant& AValue);
  // The footer node's value of this item's column.
  Variant AggrValue(TGroupDataTreeNodeKv* FooterNode);
  // The column's and then the grid's events; each answers Processed (false without a grid).
  bool CheckCustomAggregateValue(Variant& AValue, TGroupDataTreeNodeKv* Node);
  bool CheckCustomFinalizeValue(Variant& AValue);
  bool CheckCustomConvertToDisplayText(const Variant& AValue, String& DisplayValue);

  TGridDataGroupFooterColumnItemsKv* GetItems() const;
  TGridDataGroupFooterKv* GetFooter() const;
  TPersistent* GetColumn() const { return FColumn; }
  void SetColumn(TPersistent* Value) { FColumn = Value; }
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& Value) { FFieldName = Value; }

  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored() const { return !FParentColor; }
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& Value);
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  bool GetRunTimeCustomizable();
  void SetRunTimeCustomizable(bool Value);
  bool GetRunTimeCustomizableStored() const { return FRunTimeCustomizableStored; }
  void SetRunTimeCustomizableStored(bool Value);
  bool GetShowFunctionName();
  void SetShowFunctionName(bool Value);
  bool GetShowFunctionNameStored() const { return FShowFunctionNameStored; }
  void SetShowFunctionNameStored(bool Value);
  const String& GetText() const { return FText; }
  void SetText(const String& Value);
  TGroupFooterValueTypeKv GetValueType() const { return FValueType; }
  void SetValueType(TGroupFooterValueTypeKv Value);
  // Takes the footer's font again when ParentFont is on and the two differ.
  void RefreshParentFont();
  PUBLISHED_DECL(TGridDataGroupFooterColumnItemKv);

 protected:
  TAlignment FAlignment = taRightJustify;
  std::unique_ptr<TFont> FFont;
  TColor FColor = clWindow;
  bool FParentColor = true;
  bool FParentFont = true;
  TGroupFooterValueTypeKv FValueType = gfvNonKv;
  TPersistent* FColumn = nullptr;  // a column of the grid, not owned
  String FFieldName;
  String FDisplayFormat;
  bool FShowFunctionName = false;
  bool FShowFunctionNameStored = false;
  bool FRunTimeCustomizable = false;
  bool FRunTimeCustomizableStored = false;
  String FText;

 private:
  void FontChanged(TObject* Sender);
  void ValuesChanged();
};

class TGridDataGroupFooterColumnItemsKv : public TCollection {
  DECLARE_CLASS(TGridDataGroupFooterColumnItemsKv, TCollection)
 public:
  TGridDataGroupFooterColumnItemsKv(TGridDataGroupFooterKv* Owner, TCollectionItemClass ItemClass)
      : TCollection(ItemClass), FOwner(Owner) {}
  // Sizes this collection to the source's first (adding or deleting items), then assigns item by
  // item, in one update: a source of another size never leaves the items half assigned.
  void Assign(TPersistent* Source) override;
  TGridDataGroupFooterColumnItemKv* Add() {
    return static_cast<TGridDataGroupFooterColumnItemKv*>(TCollection::Add());
  }
  TGridDataGroupFooterColumnItemKv* GetItem(Integer Index) const {
    return static_cast<TGridDataGroupFooterColumnItemKv*>(TCollection::GetItem(Index));
  }
  void SetItem(Integer Index, TGridDataGroupFooterColumnItemKv* Value) { GetItem(Index)->Assign(Value); }
  TGridDataGroupFooterKv* GetFooter() const { return FOwner; }
  // The item bound to Column, or -1.
  Integer ItemIndexByColumn(TPersistent* Column) const;
  void RefreshParentFonts();

  // ---- New virtual operations -------------------------------------------------------------------
  virtual void ValuesChanged();

 protected:
  TPersistent* GetOwner() override;

 private:
  TGridDataGroupFooterKv* FOwner;
};

class TGridDataGroupFooterKv : public TCollectionItem {
  DECLARE_CLASS(TGridDataGroupFooterKv, TCollectionItem)
 public:
  explicit TGridDataGroupFooterKv(TCollection* Collection);
  ~TGridDataGroupFooterKv() override;
  // The look, Visible, the column items and the function-name and customising settings.
  void Assign(TPersistent* Source) override;
  // The grid's name and ".DataGrouping"; a grid-level footer adds ".Footers[index]".
  String GetDisplayName() const override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  // Brings the items in line with the grid's columns (item i for column i); answers whether
  // anything changed.
  virtual bool SyncColumnItems(TCollection* Columns);
  virtual void Changed();
  virtual void ValuesChanged();
  virtual bool DefaultRunTimeCustomizable();

  TGridDataGroupFootersKv* GetFooters() const;
  // The owner's footer colour and font.
  TColor DefaultColor();
  TFont* DefaultFont();

  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored() const { return !FParentColor; }
  TGridDataGroupFooterColumnItemsKv* GetColumnItems() const { return FColumnItems.get(); }
  void SetColumnItems(TGridDataGroupFooterColumnItemsKv* Value) { FColumnItems->Assign(Value); }
  bool IsColumnItemsStored() const;
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  bool GetRunTimeCustomizable();
  void SetRunTimeCustomizable(bool Value);
  bool GetRunTimeCustomizableStored() const { return FRunTimeCustomizableStored; }
  void SetRunTimeCustomizableStored(bool Value);
  bool GetShowFunctionName();
  void SetShowFunctionName(bool Value);
  bool GetShowFunctionNameStored() const { return FShowFunctionNameStored; }
  void SetShowFunctionNameStored(bool Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  // The grid measures footer rows itself.
  Integer GetRowHeight() const { return 0; }
  void SetRowHeight(Integer) {}
  bool GetRowHeightNeedUpdate() const { return FRowHeightNeedUpdate; }
  void SetRowHeightNeedUpdate(bool Value) { FRowHeightNeedUpdate = Value; }
  // The height the grid worked out for the footer's row in the footer area.
  Integer GetAutoCalcHeight() const { return FAutoCalcHeight; }
  void SetAutoCalcHeight(Integer Value) { FAutoCalcHeight = Value; }
  // Takes the default font again when ParentFont is on, and the items take this one.
  void RefreshParentFont();
  PUBLISHED_DECL(TGridDataGroupFooterKv);

 protected:
  std::unique_ptr<TGridDataGroupFooterColumnItemsKv> FColumnItems;
  std::unique_ptr<TFont> FFont;
  TColor FColor = clWindow;
  bool FParentColor = true;
  bool FParentFont = true;
  bool FVisible = false;
  bool FRowHeightNeedUpdate = false;
  bool FShowFunctionName = false;
  bool FRunTimeCustomizable = false;
  bool FRunTimeCustomizableStored = false;
  bool FShowFunctionNameStored = false;
  Integer FAutoCalcHeight = 0;

 private:
  void FontChanged(TObject* Sender);
};

class TGridDataGroupFootersKv : public TCollection {
  DECLARE_CLASS(TGridDataGroupFootersKv, TCollection)
 public:
  // Owner: the grouping or one of its levels.
  TGridDataGroupFootersKv(TPersistent* Owner, TCollectionItemClass FooterClass);
  TGridDataGroupFooterKv* Add() { return static_cast<TGridDataGroupFooterKv*>(TCollection::Add()); }
  TGridDataGroupFooterKv* GetFooter(Integer Index) const {
    return static_cast<TGridDataGroupFooterKv*>(TCollection::GetItem(Index));
  }
  void SetFooter(Integer Index, TGridDataGroupFooterKv* Value) { GetFooter(Index)->Assign(Value); }
  Integer GetVisibleItemsCount() const { return Integer(FVisibleFooters.size()); }
  TGridDataGroupFooterKv* GetVisibleFooter(Integer Index) const { return FVisibleFooters.at(size_t(Index)); }
  // The owning level, or nil.
  TGridDataGroupLevelKv* GroupLevel() const;
  // The owning grouping, or nil.
  TGridDataGroupsKv* Groups() const;
  // The owning grouping, or the grouping of the owning level.
  TGridDataGroupsKv* GetMasterGroups() const;
  TComponent* GetGrid() const;
  void RefreshParentFonts();
  virtual void Changed();
  virtual void ValuesChanged();
  // Footers added, removed, shown or hidden: the visible list, then the tree's footer nodes.
  virtual void StructureChanged();

 protected:
  TPersistent* GetOwner() override { return FOwner; }
  void Update(TCollectionItem* Item) override;
  // A new footer takes the default font and, unless the grid is loading, one item per column.
  void Added(TCollectionItem* Item) override;

 private:
  TPersistent* FOwner;
  std::vector<TGridDataGroupFooterKv*> FVisibleFooters;
};

class TGridDataGroupFootersDefValuesKv : public TPersistent {
  DECLARE_CLASS(TGridDataGroupFootersDefValuesKv, TPersistent)
 public:
  explicit TGridDataGroupFootersDefValuesKv(TGridDataGroupsKv* DataGroups) : FDataGroups(DataGroups) {}
  void Assign(TPersistent* Source) override;
  bool GetShowFunctionName() const { return FShowFunctionName; }
  void SetShowFunctionName(bool Value);
  bool GetRunTimeCustomizable() const { return FRunTimeCustomizable; }
  void SetRunTimeCustomizable(bool Value) { FRunTimeCustomizable = Value; }
  PUBLISHED_DECL(TGridDataGroupFootersDefValuesKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  bool FShowFunctionName = false;
  bool FRunTimeCustomizable = false;
  TGridDataGroupsKv* FDataGroups;
};

// ---- Group-row defaults -------------------------------------------------------------------------

class TGridDataGroupRowDefValuesKv;

// The pen of a group row's bottom line.
class TGridGroupLinePenKv : public TPersistent {
  DECLARE_CLASS(TGridGroupLinePenKv, TPersistent)
 public:
  explicit TGridGroupLinePenKv(TGridDataGroupRowDefValuesKv* Owner) : FOwner(Owner) {}
  void Assign(TPersistent* Source) override;
  virtual TColor GetColor() { return FColor; }
  virtual Integer GetWidth() { return FWidth; }
  virtual void SetColor(TColor Value);
  virtual void SetWidth(Integer Value);
  PUBLISHED_DECL(TGridGroupLinePenKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  TGridDataGroupRowDefValuesKv* FOwner;
  TColor FColor = clDefault;
  Integer FWidth = 1;
};

class TGridDataGroupRowDefValuesKv : public TPersistent {
  DECLARE_CLASS(TGridDataGroupRowDefValuesKv, TPersistent)
 public:
  explicit TGridDataGroupRowDefValuesKv(TGridDataGroupsKv* DataGroups);
  ~TGridDataGroupRowDefValuesKv() override;
  // Copies the bottom line and the three defaults.
  void Assign(TPersistent* Source) override;
  TGridGroupLinePenKv* GetBottomLine() const { return FBottomLine.get(); }
  void SetBottomLine(TGridGroupLinePenKv* Value) { FBottomLine->Assign(Value); }
  bool GetFooterInGroupRow() const { return FFooterInGroupRow; }
  void SetFooterInGroupRow(bool Value);
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value);
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer Value);
  TGridDataGroupsKv* GetDataGroups() const { return FDataGroups; }
  PUBLISHED_DECL(TGridDataGroupRowDefValuesKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  std::unique_ptr<TGridGroupLinePenKv> FBottomLine;
  bool FFooterInGroupRow = false;
  Integer FRowHeight = 0;
  Integer FRowLines = 0;
  TGridDataGroupsKv* FDataGroups;
};

// ---- Levels ---------------------------------------------------------------------------------------

class TGridDataGroupLevelKv : public TCollectionItem {
  DECLARE_CLASS(TGridDataGroupLevelKv, TCollectionItem)
 public:
  explicit TGridDataGroupLevelKv(TCollection* Collection);
  ~TGridDataGroupLevelKv() override;
  void Assign(TPersistent* Source) override;
  // The grid's name and ".DataGrouping", then "['field']" for a column with a field name.
  String GetDisplayName() const override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TColor DefaultFooterColor();
  virtual TFont* DefaultFooterFont();
  virtual void Changed();
  virtual String GetGroupRowText(TGroupDataTreeNodeKv*) { return String(); }
  // The key of the current record: Null; the notify event when assigned; else the column's
  // field value in an active dataset. The caller positions the table.
  virtual Variant GetKeyValue();
  virtual String GetKeyValueAsText(TGroupDataTreeNodeKv* Node);
  // The field whose value alone is GetKeyValue's answer, nil when an event or a class of the
  // application's may take part: a rebuild then reads the field itself, without the level.
  virtual TField* KeyField();

  TGridDataGroupLevelsKv* GridDataGroupLevels() const;
  TGridDataGroupsKv* GetDataGroups() const;
  // Every group of this level (when active) collapsed, or expanded.
  void CollapseNodes();
  void ExpandNodes();
  void ExtractNodes();
  // The grouping's footers with ParentFooters, else the level's own.
  TGridDataGroupFootersKv* UsedFooters() const;
  TGridDataGroupFooterKv* GetVisibleFooter(Integer Index) const;
  // The used footers, visible or not.
  Integer GetVisibleFootersCount() const;

  TPersistent* GetColumn() const { return FColumn; }
  void SetColumn(TPersistent* Value);
  // Lets go of a column that is being freed, telling nobody: it cannot be read any more.
  void ForgetColumn() { FColumn = nullptr; }
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored() const { return !FParentColor; }
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  bool GetParentFooters() const { return FParentFooters; }
  void SetParentFooters(bool Value) { FParentFooters = Value; }
  TGridDataGroupFootersKv* GetFooters() const { return FFooters.get(); }
  void SetFooters(TGridDataGroupFootersKv* Value);
  bool IsFootersStored() const;
  TSortOrderKv GetSortOrder() const { return FSortOrder; }
  void SetSortOrder(TSortOrderKv Value);
  bool GetFooterInGroupRow() const;
  void SetFooterInGroupRow(bool Value);
  bool GetFooterInGroupRowStored() const { return FFooterInGroupRowStored; }
  void SetFooterInGroupRowStored(bool Value);
  Integer GetRowHeight() const;
  void SetRowHeight(Integer Value);
  bool GetRowHeightStored() const { return FRowHeightStored; }
  void SetRowHeightStored(bool Value);
  Integer GetRowLines() const;
  void SetRowLines(Integer Value);
  bool GetRowLinesStored() const { return FRowLinesStored; }
  void SetRowLinesStored(bool Value);
  const TRect& GetGroupPanelRect() const { return FGroupPanelRect; }
  void SetGroupPanelRect(const TRect& Value) { FGroupPanelRect = Value; }
  TNotifyEvent GetOnGetKeyValue() const { return FOnGetKeyValue; }
  void SetOnGetKeyValue(const TNotifyEvent& Value) { FOnGetKeyValue = Value; }
  TNotifyEvent GetOnGetTitleText() const { return FOnGetTitleText; }
  void SetOnGetTitleText(const TNotifyEvent& Value) { FOnGetTitleText = Value; }
  // Takes the grouping's font again when ParentFont is on and the two differ.
  void RefreshParentFont();

 protected:
  TColor FColor = clWindow;
  TPersistent* FColumn = nullptr;  // a column of the grid; the grid clears it when the column goes
  std::unique_ptr<TFont> FFont;
  bool FFooterInGroupRow = false;
  bool FFooterInGroupRowStored = false;
  std::unique_ptr<TGridDataGroupFootersKv> FFooters;
  TRect FGroupPanelRect;
  TNotifyEvent FOnGetKeyValue;
  TNotifyEvent FOnGetTitleText;
  bool FParentColor = true;
  bool FParentFont = true;
  bool FParentFooters = true;
  Integer FRowHeight = 0;
  bool FRowHeightStored = false;
  Integer FRowLines = 0;
  bool FRowLinesStored = false;
  TSortOrderKv FSortOrder = soAscKv;
  // The key field as this class reads the key: the column's field in an active dataset, nil
  // while the notify event is assigned.
  TField* OwnKeyField();

 private:
  friend class TGridDataGroupFootersKv;
  bool FDestroying = false;
  void FontChanged(TObject* Sender);
  // The group-row defaults, nil outside a grouping.
  TGridDataGroupRowDefValuesKv* RowDefValues() const;
};

class TGridDataGroupLevelsKv : public TCollection {
  DECLARE_CLASS(TGridDataGroupLevelsKv, TCollection)
 public:
  TGridDataGroupLevelsKv(TGridDataGroupsKv* DataGroups, TCollectionItemClass ItemClass);
  // Reaches the grouping's SortOrderChanged when the level is active.
  virtual void SortOrderChanged(TGridDataGroupLevelKv* Level);
  TGridDataGroupLevelKv* Add() { return static_cast<TGridDataGroupLevelKv*>(TCollection::Add()); }
  TGridDataGroupLevelKv* GetDataGroup(Integer Index) const {
    return static_cast<TGridDataGroupLevelKv*>(GetItem(Index));
  }
  void SetDataGroup(Integer Index, TGridDataGroupLevelKv* Value) { GetDataGroup(Index)->Assign(Value); }
  TGridDataGroupsKv* DataGroup() const { return FDataGroups; }
  TComponent* GetGrid() const;

 protected:
  TPersistent* GetOwner() override;
  // After the change the grouping works out its active levels again.
  void Update(TCollectionItem* Item) override;
  // A new level takes the grouping's font.
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

 private:
  TGridDataGroupsKv* FDataGroups;
};

// ---- The grouping settings ------------------------------------------------------------------------

class TGridDataGroupsKv : public TPersistent {
  DECLARE_CLASS(TGridDataGroupsKv, TPersistent)
 public:
  explicit TGridDataGroupsKv(TComponent* AGrid);
  ~TGridDataGroupsKv() override;
  // From another grouping: Active, the levels and GroupPanelVisible.
  void Assign(TPersistent* Source) override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TGridDataGroupLevelsKv* CreateGroupLevels();
  virtual TColor DefaultColor();
  virtual TFont* DefaultFont();
  virtual TColor DefaultFooterColor() { return DefaultColor(); }
  virtual TFont* DefaultFooterFont() { return DefaultFont(); }
  virtual void ActiveChanged() {}
  virtual void ActiveGroupingStructChanged() {}
  virtual void Changed();
  virtual void RebuildActiveGroupLevels();
  virtual void SortOrderChanged(Integer LevelIndex, TSortOrderKv SortOrder);
  virtual bool IsGroupingWorks() { return FActive; }
  virtual void ColumnsChanged();
  virtual void ColumnsLoaded();
  virtual void FooterStructureChanged();
  virtual void FooterValuesChanged();

  // Runs after every change of the levels: the groups from the first changed level down go, the
  // active levels are worked out again, and an active grouping rebuilds its tree.
  void CheckActiveGroupLevels();
  // The full key of a view row: the key of each active level, then the row.
  Variant GetKeyValueForViewRecNo(Integer ViewRecNo);
  // The full key the next inserted record takes (empty for none).
  void SetInsertingKeyValue(const Variant& KeyValue) { FInsertingKeyValue = KeyValue; }
  const Variant& GetInsertingKeyValue() const { return FInsertingKeyValue; }
  void ClearInsertingKeyValue() { FInsertingKeyValue = Variant(); }
  // The own font takes the parent's again when ParentFont is on and the two differ; the levels
  // follow.
  void RefreshParentFont();
  // The full key of the record the table stands on now (the caller positions it).
  Variant CurrentRecordKey(Integer ViewRecNo);
  // The grid's table interface, nil without one.
  IMemTableKv* GetIntMemTable() const;

  TComponent* GetGridComponent() const { return FGrid; }
  TGridGroupDataTreeKv* GetGroupDataTree() const { return FGroupDataTree.get(); }
  Integer GetActiveGroupLevelsCount() const;
  TGridDataGroupLevelKv* GetActiveGroupLevels(Integer Index) const;
  // The column recorded with active level Index.
  TPersistent* GetActiveGroupColumns(Integer Index) const;
  // Index among the active levels, -1 for a level without a column.
  Integer IndexOfActiveGroupLevel(TGridDataGroupLevelKv* Level) const;

  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored() const { return !FParentColor; }
  bool GetDefaultStateExpanded() const { return FDefaultStateExpanded; }
  void SetDefaultStateExpanded(bool Value) { FDefaultStateExpanded = Value; }
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  TGridDataGroupFootersKv* GetFooters() const { return FFooters.get(); }
  void SetFooters(TGridDataGroupFootersKv* Value);
  bool IsFootersStored() const;
  TGridDataGroupFootersDefValuesKv* GetFootersDefValues() const { return FFootersDefValues.get(); }
  void SetFootersDefValues(TGridDataGroupFootersDefValuesKv* Value) { FFootersDefValues->Assign(Value); }
  TGridDataGroupLevelsKv* GetGroupLevels();
  void SetGroupLevels(TGridDataGroupLevelsKv* Value) { GetGroupLevels()->Assign(Value); }
  bool IsGroupLevelsStored() { return GetGroupLevels()->GetCount() > 0; }
  bool GetGroupPanelVisible() const { return FGroupPanelVisible; }
  void SetGroupPanelVisible(bool Value);
  TGridDataGroupRowDefValuesKv* GetGroupRowDefValues() const { return FGroupRowDefValues.get(); }
  void SetGroupRowDefValues(TGridDataGroupRowDefValuesKv* Value) { FGroupRowDefValues->Assign(Value); }
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  bool GetShiftFolldataGroupRow() const { return FShiftFolldataGroupRow; }
  void SetShiftFolldataGroupRow(bool Value);
  bool GetColumsLoaded() const { return FColumsLoaded; }
  // True while the settings are being freed: the footers going then rebuild nothing.
  bool GetDestroying() const { return FDestroying; }

  PUBLISHED_DECL(TGridDataGroupsKv);

 protected:
  TPersistent* GetOwner() override;

  bool FActive = false;
  std::unique_ptr<TObjectListKv> FActiveGroupColumns;
  std::unique_ptr<TObjectListKv> FActiveGroupLevels;
  TColor FColor = clWindow;
  bool FColumsLoaded = false;
  bool FDefaultStateExpanded = false;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TGridDataGroupFootersKv> FFooters;
  std::unique_ptr<TGridDataGroupFootersDefValuesKv> FFootersDefValues;
  TComponent* FGrid;
  std::unique_ptr<TGridGroupDataTreeKv> FGroupDataTree;
  // Made on first use: the level class comes from the descendant's CreateGroupLevels.
  std::unique_ptr<TGridDataGroupLevelsKv> FGroupLevels;
  bool FGroupPanelVisible = false;
  std::unique_ptr<TGridDataGroupRowDefValuesKv> FGroupRowDefValues;
  Variant FInsertingKeyValue;
  bool FParentColor = true;
  bool FParentFont = true;
  bool FShiftFolldataGroupRow = true;

 private:
  bool FDestroying = false;
  void FontChanged(TObject* Sender);
};

// ---- The group tree ---------------------------------------------------------------------------------

struct TGroupRowBlockKv;

// A node's place in the flat list of shown rows (TGroupNodeSeqKv). Made apart from the node, and
// only while the node is shown, so that a node stays within the memory manager's small blocks.
struct TGroupNodeLinkKv {
  TGroupNodeLinkKv* Left = nullptr;
  TGroupNodeLinkKv* Right = nullptr;
  TGroupNodeLinkKv* Up = nullptr;
  TGroupDataTreeNodeKv* Node = nullptr;
  Integer Size = 1;  // the nodes of this subtree of the sequence
  Cardinal Priority = 0;
};

// A float sum kept exactly as well, in units of 2^-64: a record taken out and put back leaves
// the very total a pass over every record makes, whatever the order. The sum is 192 bits wide
// (High * 2^128 + Low), so that values held (below 2^62 in size, under 2^126 units) never overflow
// it, however many and in whatever order they come.
struct TFooterExactSumKv {
  unsigned __int128 Low = 0;
  std::int64_t High = 0;
  Integer Count = 0;     // the values that came, held or not
  bool Valid = true;     // off once a value came that it cannot hold
  bool Counted = true;   // off once the application aggregated instead: Count tells nothing
};

// A footer node's values, shown and accumulated, one of each per column item.
struct TGroupFooterDataKv {
  std::vector<Variant> Values;
  std::vector<Variant> Accums;
  std::vector<TFooterExactSumKv> Exact;
};

// What a group or footer node keeps beyond the fields every node has.
struct TGroupNodePartKv {
  TGridDataGroupFooterKv* DataGroupFooter = nullptr;
  TGridDataGroupLevelKv* DataGroupLevel = nullptr;
  String DisplayValue;
  Variant Key;
  TGroupFooterDataKv FooterValue;
  Integer FooterItemCount = 0;  // the last children
  // A group of the last level whose records are not all made: how many it holds. Its list holds
  // its first record (made) and its footer nodes; the sequence of rows holds the others as
  // tags of the group until the list is first read.
  Integer UnmadeRecords = 0;
};

// One node of the group tree: a group (one key of one level), a record (one view row) or a footer
// (the values of one footer over the records of its parent). A group keeps its footer nodes as its
// last children, after its data items.
class TGroupDataTreeNodeKv : public TBaseTreeNodeKv {
  DECLARE_CLASS(TGroupDataTreeNodeKv, TBaseTreeNodeKv)
 public:
  TGroupDataTreeNodeKv() = default;
  // A record node that goes tells its tree, whose index of record nodes by view row then no
  // longer holds unless the tree let go of it first.
  ~TGroupDataTreeNodeKv() override;

  // The data items only (children less the footer nodes); FullItemCount counts all children.
  Integer GetCount() const;
  Integer GetFullItemCount() const { return TBaseTreeNodeKv::GetCount(); }
  TGroupDataTreeNodeKv* GetDataItem(Integer Index) const;
  TGroupDataTreeNodeKv* GetFooterItem(Integer Index) const;
  // The first data item, nil without one; a group's records are not made for it.
  TGroupDataTreeNodeKv* FirstDataItem() const;
  // Whether some of the group's records are not made yet.
  bool HasUnmadeRecords() const { return FPart && FPart->UnmadeRecords > 0; }
  // A copy of footer value Index (Null outside the values).
  Variant GetFooterValues(Integer Index) const;
  Integer GetFooterValueCount() const;
  // The footer values, one per column item of the footer (made on first use).
  std::vector<Variant>& FooterValue();
  // The same values before they were finalised (an average's sum and count), from which a
  // change of one record updates them.
  std::vector<Variant>& FooterAccum();
  std::vector<TFooterExactSumKv>& FooterExact();
  // Accumulated values and exact sums emptied, Count of each.
  void ResetFooterAccum(Integer Count);

  TGridDataGroupFooterKv* GetDataGroupFooter() const { return FPart ? FPart->DataGroupFooter : nullptr; }
  TGridDataGroupLevelKv* GetDataGroupLevel() const { return FPart ? FPart->DataGroupLevel : nullptr; }
  // A record's view row; a group's is the row of its first record; -1 for the rest. Records keep
  // no row number of their own (a row coming or going would renumber every record after it):
  // the row is the record's place in the tree's sequence of records.
  Integer GetDataSetRecordViewNo() const;
  const String& GetDisplayValue() const;
  // A record's full key ends with its view row; Empty for other nodes.
  Variant GetFullKey() const;
  // A group's key; a record's view row.
  Variant GetKeyValue() const;
  TGroupDataTreeNodeTypeKv GetNodeType() const { return TGroupDataTreeNodeTypeKv(FGroupDataTreeNodeType); }
  bool GetRowHeightNeedUpdate() const;
  Integer GetFooterItemCount() const { return FPart ? FPart->FooterItemCount : 0; }
  void SetFooterItemCount(Integer Value);
  TGridGroupDataTreeKv* GetOwner() const;
  TGroupDataTreeNodeKv* GetParent() const { return static_cast<TGroupDataTreeNodeKv*>(FParent); }

  void RowDataChanged() { FRowHeightEpoch = 0; }
  Integer GetRowHeight();
  void SetRowHeight(Integer Value);
  void UpdateRowHeight();
  // Makes the footer nodes again: the grid-level footers for the root, the level's used footers
  // for a group.
  void ResetFooters();
  bool RecordNodeLastInGroup() const;
  // A group of the last active level, or the first footer node of one.
  bool CanAppendDataRec() const;
  // Appends (or inserts) a record into this group: the new record takes the group's keys.
  void AppendDataRec(IMemTableKv* AIntMemTable, TDataSet* ADataSet);
  // How many of the records below this group are selected in the grid.
  TCheckBoxState GetChildSelectionState();

  // Sorts the data items only, so that the footer nodes stay last.
  void SortData(TObject* ParamSort, bool Recurse, const TCompareNodesKv& Compare) override;

 protected:
  void MakeChildren() override;

 private:
  friend class TGridGroupDataTreeKv;
  friend class TGroupRowSeqKv;
  // A tree of a million records holds a million record nodes: what groups and footers alone need
  // lies apart (made for them), so that a record node stays a small block of the memory manager.
  // The narrow fields first: they take the base's tail padding, and the 32-bit ones pair up.
  Byte FGroupDataTreeNodeType = dntDataSetRecordKv;
  Word FRowSlot = 0;  // the place in its block of the sequence of rows
  Integer FRowHeight = 0;
  // The tree's height epoch when the height was taken (0: not taken): every row's height is
  // made stale at once by the tree moving to the next epoch.
  Cardinal FRowHeightEpoch = 0;
  // While in the sequence of rows, its block's number there plus 1 (0: not in it).
  Cardinal FRowBlockId = 0;
  std::unique_ptr<TGroupNodePartKv> FPart;
  TGroupNodeLinkKv* FFlatLink = nullptr;  // while in the flat list
  TGroupNodePartKv& Part();
  // The grid no longer holds this node as its current row.
  void LeaveGrid();
  // A group's key (a record has none: its groups hold it); Empty without one.
  const Variant& Key() const;
  // Frees the children Drop picks, compacting the child list once (dropping them one at a time
  // would move the rest every time); answers whether any went.
  // With Detached, the dropped go there (those not in the tree's sequence of rows) instead of
  // being freed.
  bool DropChildren(const std::function<bool(TGroupDataTreeNodeKv*)>& Drop,
                    std::vector<TGroupDataTreeNodeKv*>* Detached = nullptr);
  // Lets go of the data items, keeping the footer nodes, without touching the items (each must be
  // placed again or freed by the caller).
  void CutDataItems();
  // Taking Count detached records as the last data items, before the footer nodes: the footers
  // go to Footers and the list makes room; the records (parent, level and index set already) are
  // added in order, then CloseForRecords puts the footers back after them.
  void OpenForRecords(Integer Count, std::vector<TGroupDataTreeNodeKv*>& Footers);
  void CloseForRecords(const std::vector<TGroupDataTreeNodeKv*>& Footers);
  // A detached node as a new record node is.
  void ResetAsRecord();
  // Puts the data items in the given order (the same nodes); the footer nodes stay last.
  void SetDataItemOrder(const std::vector<TGroupDataTreeNodeKv*>& Order);
};

// A sequence of nodes by position, threaded through the nodes' links (a treap with subtree sizes
// and parent links): the node at a position, the position of a node, inserting and removing one
// node in logarithmic time; a run of k nodes is inserted or removed in O(k + log n).
class TGroupNodeSeqKv {
 public:
  explicit TGroupNodeSeqKv(TGroupNodeLinkKv* TGroupDataTreeNodeKv::*Link) : FLink(Link) {}
  ~TGroupNodeSeqKv() { Clear(); }
  TGroupNodeSeqKv(const TGroupNodeSeqKv&) = delete;
  TGroupNodeSeqKv& operator=(const TGroupNodeSeqKv&) = delete;
  Integer Count() const;
  bool Contains(const TGroupDataTreeNodeKv* Node) const;
  // Nil outside the sequence.
  TGroupDataTreeNodeKv* At(Integer Index) const;
  // -1 for a node not in the sequence.
  Integer IndexOf(const TGroupDataTreeNodeKv* Node) const;
  void Insert(Integer Index, TGroupDataTreeNodeKv* Node);
  void InsertRange(Integer Index, const std::vector<TGroupDataTreeNodeKv*>& Nodes);
  void Remove(TGroupDataTreeNodeKv* Node);
  void RemoveRange(Integer Index, Integer Count);
  void Assign(const std::vector<TGroupDataTreeNodeKv*>& Nodes);
  void Clear();
  // Every node in order with its position.
  void ForEach(const std::function<void(TGroupDataTreeNodeKv*, Integer)>& Visit) const;

 private:
  using TLink = TGroupNodeLinkKv;
  TLink* TGroupDataTreeNodeKv::*FLink;
  TLink* FRoot = nullptr;
  Cardinal FSeed = 0x9E3779B9u;
  // The link At found last: the grid reads its rows in order, each the next of the one before.
  mutable TLink* FCursor = nullptr;
  mutable Integer FCursorIndex = -1;
  TLink* LinkOf(const TGroupDataTreeNodeKv* Node) const;
  static Integer SizeOf(const TLink* L) { return L ? L->Size : 0; }
  static void Pull(TLink* L);
  static TLink* Merge(TLink* A, TLink* B);
  // The first K of T to A, the rest to B.
  static void Split(TLink* T, Integer K, TLink*& A, TLink*& B);
  static void FixSizes(TLink* L);
  TLink* Build(const std::vector<TGroupDataTreeNodeKv*>& Nodes);
  // Takes every node of the subtree out, freeing the links.
  void Release(TLink* L);
};

// The record nodes in row order, without a link per node: blocks of at most 1,024 nodes, a
// Fenwick tree over the blocks' sizes, and in each node its block and its place there. A node's
// row, the node of a row, an insert and a remove cost O(log n) plus one block's shift.
//
// A row may hold, instead of a node, a tag of the group of the last level the record belongs to
// (the group's reference with its lowest bit set): a record no one asked for yet has no node.
class TGroupRowSeqKv {
 public:
  static bool IsTag(const TGroupDataTreeNodeKv* Entry) { return reinterpret_cast<uintptr_t>(Entry) & 1; }
  static TGroupDataTreeNodeKv* TagOf(TGroupDataTreeNodeKv* Leaf) {
    return reinterpret_cast<TGroupDataTreeNodeKv*>(reinterpret_cast<uintptr_t>(Leaf) | 1);
  }
  static TGroupDataTreeNodeKv* LeafOfTag(const TGroupDataTreeNodeKv* Entry) {
    return reinterpret_cast<TGroupDataTreeNodeKv*>(reinterpret_cast<uintptr_t>(Entry) & ~uintptr_t(1));
  }
  // The group of the last level a row's record is in, made or not.
  static TGroupDataTreeNodeKv* GroupOf(TGroupDataTreeNodeKv* Entry);
  TGroupRowSeqKv() = default;
  ~TGroupRowSeqKv() { Clear(); }
  TGroupRowSeqKv(const TGroupRowSeqKv&) = delete;
  TGroupRowSeqKv& operator=(const TGroupRowSeqKv&) = delete;
  Integer Count() const { return FCount; }
  // The node or tag of a row; nil outside the sequence.
  TGroupDataTreeNodeKv* At(Integer Index) const;
  // -1 for a node not in the sequence.
  Integer IndexOf(const TGroupDataTreeNodeKv* Node) const;
  void Insert(Integer Index, TGroupDataTreeNodeKv* Node);
  void Remove(TGroupDataTreeNodeKv* Node);
  void Assign(const std::vector<TGroupDataTreeNodeKv*>& Nodes);
  // Every row in order (entry, row): Make answers the node that takes the row's place (nil: the
  // row stays).
  template <class F>
  void Replace(F Make);
  // Appends without counting rows until EndBulk: the way the sequence is made whole.
  void AppendBulk(TGroupDataTreeNodeKv* Node);
  void EndBulk() { Renumber(); }
  void Clear();
  template <class F>
  void ForEach(F Visit) const;

 private:
  std::vector<TGroupRowBlockKv*> FBlocks;  // in order
  std::vector<Integer> FSums;              // Fenwick sums (from 1) of the blocks' counts
  Integer FCount = 0;
  // The blocks by number (a node keeps its block's number, half a reference); numbers of blocks
  // gone are taken again.
  std::vector<TGroupRowBlockKv*> FById;
  std::vector<Cardinal> FFreeIds;
  TGroupRowBlockKv* NewBlock();
  void FreeBlock(TGroupRowBlockKv* Block);
  TGroupRowBlockKv* BlockOfNode(const TGroupDataTreeNodeKv* Node) const;
  static void Place(TGroupRowBlockKv* Block, Integer Slot, TGroupDataTreeNodeKv* Node);
  // The block holding row Index (Index == Count: the last block); Rest is the place in it.
  TGroupRowBlockKv* BlockOf(Integer Index, Integer& Rest) const;
  // The rows before the block.
  Integer RowsBefore(const TGroupRowBlockKv* Block) const;
  void AddToSums(Integer Ordinal, Integer Delta);
  // Ordinals and sums made again after blocks came or went.
  void Renumber();
};

struct TGroupRowBlockKv {
  static constexpr Integer Max = 1024;
  Integer Ordinal = 0;  // place among the blocks
  Integer Count = 0;
  Cardinal Id = 0;  // its number among the sequence's blocks, from 1
  TGroupDataTreeNodeKv* Items[Max];
};

template <class F>
void TGroupRowSeqKv::ForEach(F Visit) const {
  Integer Row = 0;
  for (const TGroupRowBlockKv* B : FBlocks)
    for (Integer I = 0; I < B->Count; ++I) Visit(B->Items[I], Row++);
}

template <class F>
void TGroupRowSeqKv::Replace(F Make) {
  Integer Row = 0;
  for (TGroupRowBlockKv* B : FBlocks)
    for (Integer I = 0; I < B->Count; ++I, ++Row)
      if (TGroupDataTreeNodeKv* Node = Make(B->Items[I], Row)) Place(B, I, Node);
}

class TGridGroupDataTreeKv : public TTreeListKv {
  DECLARE_CLASS(TGridGroupDataTreeKv, TTreeListKv)
 public:
  TGridGroupDataTreeKv(TGridDataGroupsKv* AGridDataGroups, TTreeNodeClassKv ItemClass);
  ~TGridGroupDataTreeKv() override;

  // Every node goes; the sequences let go of them first (the rows may hold records not made).
  void Clear();

  // A plain counter: while it is above 0 nothing rebuilds the flat list on its own.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  Integer GetUpdateCount() const { return FUpdateCount; }

  // From nothing (not called by the grid).
  void RebuildDataTree(IMemTableKv* AIntMemTable);
  // The record level again; existing groups stay with their expanded state.
  void RebuildDataTreeEx(IMemTableKv* AIntMemTable);
  void RecordInserted(Integer RecNum);
  void RecordDeleted(Integer RecNum);
  void RecordChanged(Integer RecordViewNo);
  // The record of view row OldRecNum stands at RecNum now (the table's order moved it, before it
  // tells the change): its node takes its new row and its place by it among its group's records.
  void RecordMoved(Integer RecNum, Integer OldRecNum);
  // The values of the fields the footers read, of one record.
  using TRecordValues = std::vector<std::pair<TField*, Variant>>;
  // The record of view row RecordViewNo is about to change (its edit began): the values its
  // footers hold are kept, so that its change moves the footers by the difference alone.
  void RememberRecordValues(Integer RecordViewNo);
  // Places a record node for a full key, making the groups that are missing.
  TGroupDataTreeNodeKv* AddRecordNodeForKey(const Variant& AKey, Integer RecViewNo);
  // Bisection among ParentNode's data items: the item to attach at with InsertMode, or the group
  // of the key (naAddChildKv); nil with naAddChildKv when there is no data item.
  TGroupDataTreeNodeKv* GetNodeToInsertForKey1(TGroupDataTreeNodeKv* ParentNode, const Variant& Key1,
                                               TSortOrderKv SortOrder, TNodeAttachModeKv& InsertMode);
  // A new last data item of Parent (the text and data are not used).
  TGroupDataTreeNodeKv* AddChildDataNode(const String& Text, TGroupDataTreeNodeKv* Parent, TObject* Data);
  // Attaches a detached node relative to Destination, keeping the footer nodes last.
  void AddDataNode(TGroupDataTreeNodeKv* Node, TGroupDataTreeNodeKv* Destination, TNodeAttachModeKv Mode,
                   bool ReIndex);
  // Deletes a record node and the groups it leaves without data items.
  void DeleteRecordNode(TGroupDataTreeNodeKv* RecNode);
  void DeleteRecordNodes();
  void DeleteEmptyNodes();
  // Every group node at tree level Level, with its subtree.
  void DeleteRecordNodesUpToLevel(Integer Level);
  // Places a record node again for its record's key as the table holds it now.
  void UpdateRecordNodePosInTree(TGroupDataTreeNodeKv* RecNode);
  // Writes the grouping's inserting key into the new record's fields.
  void SetDataSetkeyValue();
  void ExpandNodePathToView(TGroupDataTreeNodeKv* Node);
  void RebuildFlatVisibleList();
  void RebuildFooters();
  void RecalculateFootersValues();
  // The footers of Group and of every group above it, the root's included, after a change of
  // records below Group alone: a group merges its subgroups' values where it can and reads its
  // own records otherwise.
  void RecalculateFootersOfPath(TGroupDataTreeNodeKv* Group);
  void UpdateAllDataRowHeights();
  void ResortLevel(Integer LevelIndex, TSortOrderKv SortOrder);
  // Group nodes by key in the order ParamSort gives; a first node of another kind is equal.
  Integer CompareNodes(TBaseTreeNodeKv* Node1, TBaseTreeNodeKv* Node2, TSortOrderKv ParamSort);
  void CollapseLevel(Integer Level);
  void ExpandLevel(Integer Level);

  TGroupDataTreeNodeKv* GetFirst() { return Typed(TTreeListKv::GetFirst()); }
  TGroupDataTreeNodeKv* GetNext(TGroupDataTreeNodeKv* Node) { return Typed(TTreeListKv::GetNext(Node)); }
  TGroupDataTreeNodeKv* GetPrevious(TGroupDataTreeNodeKv* Node) { return Typed(TTreeListKv::GetPrevious(Node)); }
  TGroupDataTreeNodeKv* GetFirstVisible() { return Typed(TTreeListKv::GetFirstVisible()); }
  TGroupDataTreeNodeKv* GetNextVisible(TGroupDataTreeNodeKv* Node, bool ConsiderCollapsed) {
    return Typed(TTreeListKv::GetNextVisible(Node, ConsiderCollapsed));
  }
  bool GetPathVisible(TGroupDataTreeNodeKv* Node, bool ConsiderCollapsed) {
    return TTreeListKv::GetPathVisible(Node, ConsiderCollapsed);
  }
  void Expand(TGroupDataTreeNodeKv* Node, bool Recurse) { TTreeListKv::Expand(Node, Recurse); }
  void Collapse(TGroupDataTreeNodeKv* Node, bool Recurse) { TTreeListKv::Collapse(Node, Recurse); }
  // Walking every node, collapsed or not; nil when none is at Level.
  TGroupDataTreeNodeKv* GetFirstNodeAtLevel(Integer Level);
  TGroupDataTreeNodeKv* GetNextNodeAtLevel(TGroupDataTreeNodeKv* Node, Integer Level);
  // The first record node (depth first) of the view row, or nil. A record not made yet is made
  // with the other records of its group.
  TGroupDataTreeNodeKv* GetNodeByRecordViewNo(Integer RecordViewNo);
  // The records of Leaf not made yet are made (nil: those of every group), in one pass over the
  // rows.
  void MakeRecords(TGroupDataTreeNodeKv* Leaf);
  TGroupDataTreeNodeKv* GetFlatVisibleItem(Integer Index) const;
  Integer GetFlatVisibleCount() const;
  // The view rows the tree holds a record or a place for.
  Integer GetHeldRowCount() const { return FRows.Count(); }
  Integer IndexOfVisibleNode(TGroupDataTreeNodeKv* Node) const;
  // The first node of any kind in the flat list with that view row: a group row can come before
  // its record's row.
  Integer IndexOfVisibleRecordViewNo(Integer RecordViewNo) const;

  // The changes of the flat list the grid has not heard of yet, in order: Count rows came at
  // Index (Count > 0) or went from there (Count < 0); and the groups whose records changed (their
  // rows may read another record now). Unknown (FlatEditsKnown false) once the list was made again
  // or the log grew long: the grid then takes every row again.
  struct TFlatEditKv {
    Integer Index;
    Integer Count;
  };
  bool FlatEditsKnown() const { return FFlatEditsKnown; }
  const std::vector<TFlatEditKv>& GetFlatEdits() const { return FFlatEdits; }
  const std::vector<TGroupDataTreeNodeKv*>& GetFlatTouched() const { return FFlatTouched; }
  // The grid follows the flat list as it is now (Known), or it will take every row again.
  void ResetFlatEdits(bool Known);

  TGridDataGroupsKv* GetGridDataGroups() const { return FGridDataGroups; }
  TGroupDataTreeNodeKv* GetRoot() const { return static_cast<TGroupDataTreeNodeKv*>(FRoot); }
  // Replaces the reference only: the tree keeps owning the nodes it had.
  void SetRoot(TGroupDataTreeNodeKv* Value) { FRoot = Value; }

 protected:
  // Outside an update bracket a node expanded or collapsed rebuilds the flat list.
  void ExpandedChanged(TBaseTreeNodeKv* Node) override;

 private:
  TGridDataGroupsKv* FGridDataGroups;
  Integer FUpdateCount = 0;
  // A node's height is current while it was taken in this epoch (never 0).
  Cardinal FHeightEpoch = 1;
  // The record nodes in view-row order: a record's row is its place here, so a row coming or
  // going moves no number. Kept by the rebuild and the row events.
  TGroupRowSeqKv FRows;
  // A record's view row.
  Integer RowOf(const TGroupDataTreeNodeKv* Record) const { return FRows.IndexOf(Record); }
  // The nodes the grid shows as rows, in order: kept node by node by the row events and by a
  // group expanded or collapsed; rebuilt whole after the tree's bulk work.
  TGroupNodeSeqKv FFlat{&TGroupDataTreeNodeKv::FFlatLink};
  // The flat list no longer follows the tree (changed inside an update bracket): the next
  // RebuildFlatVisibleList makes it again, and nothing keeps it node by node till then.
  bool FFlatStale = false;
  // While above 0 the grid hears of no change of the flat list (a run of changes tells it once).
  Integer FFlatNoticeHeld = 0;
  std::vector<TFlatEditKv> FFlatEdits;
  std::vector<TGroupDataTreeNodeKv*> FFlatTouched;
  bool FFlatEditsKnown = false;
  // Count rows came at Index of the flat list (negative: went from there).
  void FlatEdited(Integer Index, Integer Count);
  // The groups above Node will show their rows again.
  void FlatTouched(TGroupDataTreeNodeKv* Node);
  friend class TGroupDataTreeNodeKv;

  static TGroupDataTreeNodeKv* Typed(TBaseTreeNodeKv* Node) { return static_cast<TGroupDataTreeNodeKv*>(Node); }
  static void FillRecordNode(TGroupDataTreeNodeKv* Node);
  // Takes a record node out and places it again for Key (a full key), with the groups it needs.
  void PlaceRecordNode(TGroupDataTreeNodeKv* RecNode, const Variant& Key);
  // What a rebuild does beside placing the records: a group just made; a group of the last level
  // met first, whose answer comes back with each of its records; a record just placed in that
  // group (the instant read still on its row).
  struct TRowLoopHooks {
    std::function<void(TGroupDataTreeNodeKv* Group)> GroupMade;
    std::function<Integer(TGroupDataTreeNodeKv* Leaf)> LeafMet;
    std::function<void(Integer Leaf, TGroupDataTreeNodeKv* Record)> RecordPlaced;
  };
  // Places a record node for every view row, each read by instant read; row R takes Spare's
  // node R where there is one (the rest are freed). Lazy: the records of a closed group of the
  // last level after its first are left unmade (RecordPlaced then has no record).
  void RowLoop(IMemTableKv* AIntMemTable, std::vector<TGroupDataTreeNodeKv*>& Spare,
               const TRowLoopHooks* Hooks = nullptr, bool Lazy = false);
  // Every record node out of the tree and the sequences, in row order, for the caller to own.
  std::vector<TGroupDataTreeNodeKv*> DetachRecordNodes();
  // A new group of Level for Key.
  void InitGroup(TGroupDataTreeNodeKv* Group, TGridDataGroupLevelKv* Level, const Variant& Key);
  // Places the record node of view row Row (its row not yet in the sequence) in Group, among its
  // records in row order, and takes it into the sequence of rows; Kept (detached, still in the
  // sequence at Row) is placed instead of a new node.
  TGroupDataTreeNodeKv* AddRecordNodeAt(TGroupDataTreeNodeKv* Group, Integer Row, TGroupDataTreeNodeKv* Kept);
  // The group of the last level for a full key, with the groups that are missing made.
  TGroupDataTreeNodeKv* GroupForKey(const Variant& AKey);
  // Parent and the groups above it that hold no data item any more go.
  void DeleteEmptiedGroups(TGroupDataTreeNodeKv* Parent);
  // Both sequences let go of every node (before the nodes go in bulk).
  void DropSequences();
  // Whether the flat list shows Node (by its flags, parents and the footer rules).
  bool IsShownRow(TGroupDataTreeNodeKv* Node);
  // Whether Node and every parent below the root are visible and the parents expanded.
  bool IsPathOpen(TGroupDataTreeNodeKv* Node);
  // The shown nodes of Node's subtree in order, Node itself first when WithNode.
  void CollectShown(TGroupDataTreeNodeKv* Node, bool WithNode, std::vector<TGroupDataTreeNodeKv*>& Out);
  // The first and the last node of Node's subtree (Node included) in the flat list, or nil.
  TGroupDataTreeNodeKv* FirstFlatIn(TGroupDataTreeNodeKv* Node);
  TGroupDataTreeNodeKv* LastFlatIn(TGroupDataTreeNodeKv* Node);
  // The place in the flat list a node just attached under an open path takes.
  Integer FlatPlaceOf(TGroupDataTreeNodeKv* Node);
  // A node just attached (with its subtree) takes its rows in the flat list.
  void FlatAdded(TGroupDataTreeNodeKv* Node);
  // A group's children are shown or hidden with it.
  void FlatExpandedChanged(TGroupDataTreeNodeKv* Node);
  // The flat list changed: the grid hears of it (its row count), unless held or in a bracket.
  void FlatChanged();
  // Sets Expanded on the ancestors of Node below the root; answers whether any changed.
  bool ExpandPath(TGroupDataTreeNodeKv* Node);
  // The table the grid reads, nil without one.
  IMemTableKv* Table() const;
  // The footers of one group (or the root) made again.
  void RecalculateGroupFooters(TGroupDataTreeNodeKv* Group);
  // Whether the grouping or any level has footers.
  bool AnyFooters() const;
  // The full pass's parts: every footer node's values emptied (or one group's); then, the records
  // added, the values finalised, merging subgroups upward where Merges.
  void ResetFooterValues();
  static void ResetGroupFooterValues(TGroupDataTreeNodeKv* Parent);
  void FinishFooterValues(bool Merges);
  // The group that is left of a record's path once the record goes with the groups it empties.
  TGroupDataTreeNodeKv* PathLeftAfterRemoving(TGroupDataTreeNodeKv* Record);

  // The grid the grouping belongs to (nil under another owner), found on first use: every node
  // that goes asks whether the grid holds it.
  TCustomDBGridKv* Grid() const;
  mutable TCustomDBGridKv* FGrid = nullptr;
  mutable bool FGridFound = false;

  // The record whose values, as its footers hold them, are FKnownValues (nil: none).
  TGroupDataTreeNodeKv* FKnownRecord = nullptr;
  TRecordValues FKnownValues;
  // The footers' fields read from the record of the instant read in progress.
  TRecordValues ReadFooterFields();
  void ForgetRecordValues() { FKnownRecord = nullptr; }
  // The footers of the groups from Group up to Stop (not included; nil: the root too) take Old out
  // and New in (nil: nothing); a group whose footers cannot follow is made again.
  void ShiftFooters(TGroupDataTreeNodeKv* Group, TGroupDataTreeNodeKv* Stop, const TRecordValues* Old,
                    const TRecordValues* New);
};
