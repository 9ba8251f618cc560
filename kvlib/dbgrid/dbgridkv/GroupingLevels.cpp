#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"

#include "kvlib/dbgrid/dbgridkv/Grid.h"

// ---- TDBGridKvDataGroupLevelKv --------------------------------------------------------------------

void TDBGridKvDataGroupLevelKv::Assign(TPersistent* Source) {
  TGridDataGroupLevelKv::Assign(Source);
  if (auto* S = dynamic_cast<TDBGridKvDataGroupLevelKv*>(Source)) FLoadingColumnName = S->FLoadingColumnName;
}

TColumnKv* TDBGridKvDataGroupLevelKv::GetColumnKv() const { return dynamic_cast<TColumnKv*>(GetColumn()); }

String TDBGridKvDataGroupLevelKv::GetColumnName() const {
  TColumnKv* Column = GetColumnKv();
  return Column ? Column->GetName() : FLoadingColumnName;
}

void TDBGridKvDataGroupLevelKv::SetColumnName(const String& Value) { FLoadingColumnName = Value; }

PUBLISHED_DEF(TDBGridKvDataGroupLevelKv) {
  PROP(Color).NoDefault().Stored(&TGridDataGroupLevelKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(ColumnName);
  PROP(Font).Stored(&TGridDataGroupLevelKv::IsFontStored);
  PROP(ParentColor).Default(true);
  PROP(ParentFont).Default(true);
  PROP(RowHeight).Stored(&TGridDataGroupLevelKv::GetRowHeightStored);
  PROP(RowHeightStored).Stored(false);
  PROP(RowLines).Stored(&TGridDataGroupLevelKv::GetRowLinesStored);
  PROP(RowLinesStored).Stored(false);
  PROP(SortOrder).Default(soAscKv);
}

// ---- TDBGridKvGroupingPanelKv ---------------------------------------------------------------------

TPersistent* TDBGridKvGroupingPanelKv::GetOwner() { return FDataGroups; }

void TDBGridKvGroupingPanelKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TDBGridKvGroupingPanelKv*>(Source)) {
    SetColor(S->FColor);
    return;
  }
  TPersistent::Assign(Source);
}

void TDBGridKvGroupingPanelKv::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  if (FDataGroups) FDataGroups->Changed();
}

PUBLISHED_DEF(TDBGridKvGroupingPanelKv) { PROP(Color).Default(clDefault).Idents(&IdentToColor, &ColorToIdent); }

// ---- TDBGridKvDataGroupsKv ------------------------------------------------------------------------

TDBGridKvDataGroupsKv::TDBGridKvDataGroupsKv(TCustomDBGridKv* AGrid)
    : TGridDataGroupsKv(AGrid), FGroupPanel(std::make_unique<TDBGridKvGroupingPanelKv>(this)) {}

TDBGridKvDataGroupsKv::~TDBGridKvDataGroupsKv() = default;

TCustomDBGridKv* TDBGridKvDataGroupsKv::GetGrid() const { return static_cast<TCustomDBGridKv*>(FGrid); }

TGridDataGroupLevelsKv* TDBGridKvDataGroupsKv::CreateGroupLevels() {
  return new TGridDataGroupLevelsKv(this, TCollectionItemClass(TDBGridKvDataGroupLevelKv::StaticClass()));
}

void TDBGridKvDataGroupsKv::ColumnDeleting(TColumnKv* Column) {
  TGridDataGroupLevelsKv* Levels = GetGroupLevels();
  for (Integer I = 0; I < Levels->GetCount(); ++I)
    if (Levels->GetDataGroup(I)->GetColumn() == Column) Levels->GetDataGroup(I)->SetColumn(nullptr);
}

PUBLISHED_DEF(TDBGridKvDataGroupsKv) { PROP(GroupPanel); }
