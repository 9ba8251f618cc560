#pragma once
// DBGridKvGrouping: the grouping settings of a grid (TGridDataGroupsKv) and its group levels
// (TGridDataGroupLevelsKv of TGridDataGroupLevelKv): which columns the records are grouped by,
// how group rows look, and whether the grouping panel shows above the titles.

#include <memory>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

class TGridDataGroupsKv;
class TObjectListKv;

class TGridDataGroupLevelKv : public TCollectionItem {
  DECLARE_CLASS(TGridDataGroupLevelKv, TCollectionItem)
 public:
  explicit TGridDataGroupLevelKv(TCollection* Collection);
  ~TGridDataGroupLevelKv() override;
  void Assign(TPersistent* Source) override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TColor DefaultFooterColor();
  virtual TFont* DefaultFooterFont();
  virtual void Changed();
  virtual String GetGroupRowText(TGroupDataTreeNodeKv*) { return String(); }
  virtual Variant GetKeyValue();
  virtual String GetKeyValueAsText(TGroupDataTreeNodeKv* Node);

  TGridDataGroupsKv* GetDataGroups() const;
  TPersistent* GetColumn() const { return FColumn; }
  void SetColumn(TPersistent* Value);
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored() const { return !FParentColor; }
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TSortOrderKv GetSortOrder() const { return FSortOrder; }
  void SetSortOrder(TSortOrderKv Value);
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value) {
    FRowHeight = Value;
    FRowHeightStored = true;
  }
  bool GetRowHeightStored() const { return FRowHeightStored; }
  void SetRowHeightStored(bool Value) { FRowHeightStored = Value; }
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer Value) {
    FRowLines = Value;
    FRowLinesStored = true;
  }
  bool GetRowLinesStored() const { return FRowLinesStored; }
  void SetRowLinesStored(bool Value) { FRowLinesStored = Value; }
  const TRect& GetGroupPanelRect() const { return FGroupPanelRect; }
  void SetGroupPanelRect(const TRect& Value) { FGroupPanelRect = Value; }

 protected:
  TColor FColor = clBtnFace;
  TPersistent* FColumn = nullptr;  // a column of the grid; the grid clears it when the column goes
  std::unique_ptr<TFont> FFont;
  bool FFooterInGroupRow = false;
  bool FFooterInGroupRowStored = false;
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
};

class TGridDataGroupLevelsKv : public TCollection {
  DECLARE_CLASS(TGridDataGroupLevelsKv, TCollection)
 public:
  TGridDataGroupLevelsKv(TGridDataGroupsKv* DataGroups, TCollectionItemClass ItemClass);
  virtual void SortOrderChanged(TGridDataGroupLevelKv*) {}
  TGridDataGroupLevelKv* Add() { return static_cast<TGridDataGroupLevelKv*>(TCollection::Add()); }
  TGridDataGroupLevelKv* GetDataGroup(Integer Index) const {
    return static_cast<TGridDataGroupLevelKv*>(GetItem(Index));
  }
  TGridDataGroupsKv* DataGroup() const { return FDataGroups; }

 protected:
  TPersistent* GetOwner() override;

 private:
  TGridDataGroupsKv* FDataGroups;
};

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
  virtual void RebuildActiveGroupLevels() {}
  virtual void SortOrderChanged(Integer, TSortOrderKv) {}
  virtual bool IsGroupingWorks() { return FActive; }
  virtual void ColumnsChanged() {}
  virtual void ColumnsLoaded() { FColumsLoaded = true; }
  virtual void FooterStructureChanged() {}
  virtual void FooterValuesChanged() {}

  TComponent* GetGridComponent() const { return FGrid; }
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored() const { return !FParentColor; }
  bool GetDefaultStateExpanded() const { return FDefaultStateExpanded; }
  void SetDefaultStateExpanded(bool Value) { FDefaultStateExpanded = Value; }
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  TGridDataGroupLevelsKv* GetGroupLevels();
  void SetGroupLevels(TGridDataGroupLevelsKv* Value) { GetGroupLevels()->Assign(Value); }
  bool IsGroupLevelsStored() { return GetGroupLevels()->GetCount() > 0; }
  bool GetGroupPanelVisible() const { return FGroupPanelVisible; }
  void SetGroupPanelVisible(bool Value);
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  bool GetShiftFolldataGroupRow() const { return FShiftFolldataGroupRow; }
  void SetShiftFolldataGroupRow(bool Value) { FShiftFolldataGroupRow = Value; }
  Integer GetActiveGroupLevelsCount() const;

  PUBLISHED_DECL(TGridDataGroupsKv);

 protected:
  TPersistent* GetOwner() override;

  bool FActive = false;
  std::unique_ptr<TObjectListKv> FActiveGroupColumns;
  std::unique_ptr<TObjectListKv> FActiveGroupLevels;
  TColor FColor = clBtnFace;
  bool FColumsLoaded = false;
  bool FDefaultStateExpanded = false;
  std::unique_ptr<TFont> FFont;
  TComponent* FGrid;
  std::unique_ptr<TGridDataGroupLevelsKv> FGroupLevels;  // made on first use, by the descendant's factory
  bool FGroupPanelVisible = false;
  Variant FInsertingKeyValue;
  bool FParentColor = true;
  bool FParentFont = true;
  bool FShiftFolldataGroupRow = true;
};
