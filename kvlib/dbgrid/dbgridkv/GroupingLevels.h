#pragma once
// The data grid's grouping (DataGrouping): TDBGridKvDataGroupsKv on the grouping unit's settings,
// with its group levels bound to the grid's columns by name, the key and row-text events of the
// grid, its columns and its levels, and the grouping panel's look.

#include "kvlib/dbgrid/DBGridKvGrouping.h"

class TDBGridKvDataGroupsKv;
class TDBGridKvDataGroupLevelKv;

// A level's key of the current record, which the handler may change.
using TDBGridKvGroupLevelGetKeyValueEvent =
    Closure<void(TCustomDBGridKv* Grid, TDBGridKvDataGroupLevelKv* Level, Variant& KeyValue)>;

class TDBGridKvDataGroupLevelKv : public TGridDataGroupLevelKv {
  DECLARE_CLASS(TDBGridKvDataGroupLevelKv, TGridDataGroupLevelKv)
 public:
  explicit TDBGridKvDataGroupLevelKv(TCollection* Collection) : TGridDataGroupLevelKv(Collection) {}
  // From another data grid level: the look, the column name, sort order, heights and events.
  void Assign(TPersistent* Source) override;
  // Repaints the grid and renews its row heights (a level with a column in a grid).
  void Changed() override;
  // "Title: value (n)", then the grid's and the level's row-text events.
  String GetGroupRowText(TGroupDataTreeNodeKv* Node) override;
  // The base key, then the column's and the level's key events.
  Variant GetKeyValue() override;
  // The base's field while neither key event is assigned.
  TField* KeyField() override;
  // The column's display text of the current record, then the column's and the level's events.
  String GetKeyValueAsText(TGroupDataTreeNodeKv* Node) override;

  TCustomDBGridKv* GetGrid() const;
  TColumnKv* GetColumnKv() const;
  // The grouped column's name; while the grid loads it is kept to be bound afterwards.
  String GetColumnName() const;
  void SetColumnName(const String& Value);
  const String& GetLoadingColumnName() const { return FLoadingColumnName; }

  TDBGridKvGroupLevelGetKeyValueEvent GetOnGetKeyValue() const { return FOnGetKeyValue; }
  void SetOnGetKeyValue(const TDBGridKvGroupLevelGetKeyValueEvent& Value) { FOnGetKeyValue = Value; }
  TDBGridKvGroupGetKeyValueAsTextEvent GetOnGetKeyValueAsText() const { return FOnGetKeyValueAsText; }
  void SetOnGetKeyValueAsText(const TDBGridKvGroupGetKeyValueAsTextEvent& Value) { FOnGetKeyValueAsText = Value; }
  TDBGridKvDataGroupGetRowTextEvent GetOnGetGroupRowText() const { return FOnGetGroupRowText; }
  void SetOnGetGroupRowText(const TDBGridKvDataGroupGetRowTextEvent& Value) { FOnGetGroupRowText = Value; }

  PUBLISHED_DECL(TDBGridKvDataGroupLevelKv);

 private:
  String FLoadingColumnName;
  TDBGridKvGroupLevelGetKeyValueEvent FOnGetKeyValue;
  TDBGridKvDataGroupGetRowTextEvent FOnGetGroupRowText;
  TDBGridKvGroupGetKeyValueAsTextEvent FOnGetKeyValueAsText;
};

class TDBGridKvGroupingPanelKv : public TPersistent {
  DECLARE_CLASS(TDBGridKvGroupingPanelKv, TPersistent)
 public:
  explicit TDBGridKvGroupingPanelKv(TDBGridKvDataGroupsKv* DataGroups) : FDataGroups(DataGroups) {}
  void Assign(TPersistent* Source) override;
  // Color, or the grid style's grouping panel colour while it is clDefault.
  virtual TColor GetColor();
  void SetColor(TColor Value);
  // The Color stored with the form: clDefault until set.
  TColor GetOwnColor() const { return FColor; }
  TDBGridKvDataGroupsKv* GetDataGroups() const { return FDataGroups; }
  PUBLISHED_DECL(TDBGridKvGroupingPanelKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  TDBGridKvDataGroupsKv* FDataGroups;
  TColor FColor = clDefault;
};

class TDBGridKvDataGroupsKv : public TGridDataGroupsKv {
  DECLARE_CLASS(TDBGridKvDataGroupsKv, TGridDataGroupsKv)
 public:
  explicit TDBGridKvDataGroupsKv(TCustomDBGridKv* AGrid);
  ~TDBGridKvDataGroupsKv() override;

  TGridDataGroupLevelsKv* CreateGroupLevels() override;
  // The grid's footer colour and font.
  TColor DefaultFooterColor() override;
  TFont* DefaultFooterFont() override;
  // Warns at design time over a dataset without the table interface; rebuilds the tree, renews
  // the link's state, the grouping panel and fires OnActiveGroupingStructChanged.
  void ActiveChanged() override;
  void ActiveGroupingStructChanged() override;
  // Repaints the grid and renews its row heights.
  void Changed() override;
  // The active levels again; the panel's hot level is forgotten and the sort markers repainted.
  void RebuildActiveGroupLevels() override;
  // The level's groups re-sorted, then the sort markers repainted.
  void SortOrderChanged(Integer LevelIndex, TSortOrderKv SortOrder) override;
  // Active, over the grid's in-memory table, with an active link.
  bool IsGroupingWorks() override;
  // Every level bound to Column forgets it.
  virtual void ColumnDeleting(TColumnKv* Column);

  // Grouping works and some level has a column.
  bool IsGroupingWorksWithLevel() { return IsGroupingWorks() && GetActiveGroupLevelsCount() > 0; }
  // The levels take their columns by the names read with the form, then the columns count as
  // loaded.
  void ResolveLoadingColumnNames();

  TCustomDBGridKv* GetGrid() const;
  TDBGridKvGroupingPanelKv* GetGroupPanel() const { return FGroupPanel.get(); }
  void SetGroupPanel(TDBGridKvGroupingPanelKv* Value) { FGroupPanel->Assign(Value); }
  Integer GetTop() const { return FTop; }
  void SetTop(Integer Value) { FTop = Value; }
  Integer GetHotTrackGroupLevelIdx() const { return FHotTrackGroupLevelIdx; }
  void SetHotTrackGroupLevelIdx(Integer Value) { FHotTrackGroupLevelIdx = Value; }
  // The grid's current group node, nil without a grid.
  TGroupDataTreeNodeKv* GetCurDataNode() const;

  PUBLISHED_DECL(TDBGridKvDataGroupsKv);

 private:
  std::unique_ptr<TDBGridKvGroupingPanelKv> FGroupPanel;
  Integer FTop = 0;
  Integer FHotTrackGroupLevelIdx = -1;
};
