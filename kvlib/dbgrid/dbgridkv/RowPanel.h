#pragma once
// TGridRowPanelKv: the row panel's settings: when active, every record is one grid row whose
// columns are placed in lines of a master cell.

#include "framework/Classes.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

class TGridRowPanelKv : public TPersistent {
  DECLARE_CLASS(TGridRowPanelKv, TPersistent)
 public:
  explicit TGridRowPanelKv(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}
  // From another row panel: Active.
  void Assign(TPersistent* Source) override;
  TCustomDBGridKv* GetGrid() const { return FGrid; }
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  TGridRowPanelNavKeysNavigationTypeKv GetNavKeysNavigationType() const { return FNavKeysNavigationType; }
  void SetNavKeysNavigationType(TGridRowPanelNavKeysNavigationTypeKv Value) { FNavKeysNavigationType = Value; }
  TGridRowPanelTabNavigationTypeKv GetTabNavigationType() const { return FTabNavigationType; }
  void SetTabNavigationType(TGridRowPanelTabNavigationTypeKv Value) { FTabNavigationType = Value; }
  PUBLISHED_DECL(TGridRowPanelKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  bool FActive = false;
  TCustomDBGridKv* FGrid;
  TGridRowPanelNavKeysNavigationTypeKv FNavKeysNavigationType = rpntRowToRowKv;
  TGridRowPanelTabNavigationTypeKv FTabNavigationType = rpntUpToDownPriorityKv;
};
