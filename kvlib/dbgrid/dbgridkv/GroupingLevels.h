#pragma once
// The data grid's grouping (DataGrouping): TDBGridKvDataGroupsKv on the grouping unit's settings,
// with its group levels bound to the grid's columns by name, and the grouping panel's look.

#include "kvlib/dbgrid/DBGridKvGrouping.h"

class TDBGridKvDataGroupsKv;

class TDBGridKvDataGroupLevelKv : public TGridDataGroupLevelKv {
  DECLARE_CLASS(TDBGridKvDataGroupLevelKv, TGridDataGroupLevelKv)
 public:
  explicit TDBGridKvDataGroupLevelKv(TCollection* Collection) : TGridDataGroupLevelKv(Collection) {}
  void Assign(TPersistent* Source) override;
  TColumnKv* GetColumnKv() const;
  // The grouped column's name; kept as text while the grid loads.
  String GetColumnName() const;
  void SetColumnName(const String& Value);
  PUBLISHED_DECL(TDBGridKvDataGroupLevelKv);

 private:
  String FLoadingColumnName;
};

class TDBGridKvGroupingPanelKv : public TPersistent {
  DECLARE_CLASS(TDBGridKvGroupingPanelKv, TPersistent)
 public:
  explicit TDBGridKvGroupingPanelKv(TDBGridKvDataGroupsKv* DataGroups) : FDataGroups(DataGroups) {}
  void Assign(TPersistent* Source) override;
  virtual TColor GetColor() { return FColor; }
  void SetColor(TColor Value);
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
  // Grouping needs an in-memory table; it works once the tree is built.
  bool IsGroupingWorks() override { return false; }
  // Grouping works and some level has a column.
  bool IsGroupingWorksWithLevel() { return IsGroupingWorks() && GetActiveGroupLevelsCount() > 0; }
  // Every level bound to Column forgets it.
  virtual void ColumnDeleting(TColumnKv* Column);

  TCustomDBGridKv* GetGrid() const;
  TDBGridKvGroupingPanelKv* GetGroupPanel() const { return FGroupPanel.get(); }
  void SetGroupPanel(TDBGridKvGroupingPanelKv* Value) { FGroupPanel->Assign(Value); }
  Integer GetTop() const { return FTop; }
  TGroupDataTreeNodeKv* GetCurDataNode() const { return nullptr; }

  PUBLISHED_DECL(TDBGridKvDataGroupsKv);

 private:
  std::unique_ptr<TDBGridKvGroupingPanelKv> FGroupPanel;
  Integer FTop = 0;
  Integer FHotTrackGroupLevelIdx = -1;
};
