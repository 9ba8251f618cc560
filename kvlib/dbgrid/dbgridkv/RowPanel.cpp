#include "kvlib/dbgrid/dbgridkv/RowPanel.h"

#include "kvlib/dbgrid/dbgridkv/Grid.h"

TPersistent* TGridRowPanelKv::GetOwner() { return FGrid; }

void TGridRowPanelKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TGridRowPanelKv*>(Source)) {
    SetActive(S->FActive);
    return;
  }
  TPersistent::Assign(Source);
}

void TGridRowPanelKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (FGrid) FGrid->LayoutChanged();
}

PUBLISHED_DEF(TGridRowPanelKv) {
  PROP(Active).Default(false);
  PROP(NavKeysNavigationType).Default(rpntRowToRowKv);
  PROP(TabNavigationType).Default(rpntUpToDownPriorityKv);
}
