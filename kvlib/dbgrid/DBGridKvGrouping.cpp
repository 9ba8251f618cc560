#include "kvlib/dbgrid/DBGridKvGrouping.h"

#include "framework/Controls.h"
#include "kvlib/foundation/KvLibCore.h"

// ---- TGridDataGroupLevelKv ------------------------------------------------------------------------

TGridDataGroupLevelKv::TGridDataGroupLevelKv(TCollection* Collection)
    : TCollectionItem(Collection), FFont(std::make_unique<TFont>()) {}

TGridDataGroupLevelKv::~TGridDataGroupLevelKv() = default;

void TGridDataGroupLevelKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TGridDataGroupLevelKv*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  FColor = S->FColor;
  FColumn = S->FColumn;
  FFont->Assign(S->FFont.get());
  FParentColor = S->FParentColor;
  FParentFont = S->FParentFont;
  FSortOrder = S->FSortOrder;
  FRowHeight = S->FRowHeight;
  FRowHeightStored = S->FRowHeightStored;
  FRowLines = S->FRowLines;
  FRowLinesStored = S->FRowLinesStored;
}

TGridDataGroupsKv* TGridDataGroupLevelKv::GetDataGroups() const {
  auto* Levels = dynamic_cast<TGridDataGroupLevelsKv*>(GetCollection());
  return Levels ? Levels->DataGroup() : nullptr;
}

TColor TGridDataGroupLevelKv::DefaultFooterColor() {
  TGridDataGroupsKv* Groups = GetDataGroups();
  return Groups ? Groups->DefaultFooterColor() : clWindow;
}

TFont* TGridDataGroupLevelKv::DefaultFooterFont() {
  TGridDataGroupsKv* Groups = GetDataGroups();
  return Groups ? Groups->DefaultFooterFont() : FFont.get();
}

void TGridDataGroupLevelKv::Changed() {
  if (TGridDataGroupsKv* Groups = GetDataGroups()) Groups->Changed();
}

Variant TGridDataGroupLevelKv::GetKeyValue() { return Null; }

String TGridDataGroupLevelKv::GetKeyValueAsText(TGroupDataTreeNodeKv*) { return String(); }

void TGridDataGroupLevelKv::SetColumn(TPersistent* Value) {
  if (FColumn == Value) return;
  FColumn = Value;
  TCollectionItem::Changed(false);
}

TColor TGridDataGroupLevelKv::GetColor() {
  TGridDataGroupsKv* Groups = GetDataGroups();
  return FParentColor && Groups ? Groups->GetColor() : FColor;
}

void TGridDataGroupLevelKv::SetColor(TColor Value) {
  FColor = Value;
  FParentColor = false;
  Changed();
}

void TGridDataGroupLevelKv::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  Changed();
}

void TGridDataGroupLevelKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  Changed();
}

void TGridDataGroupLevelKv::SetSortOrder(TSortOrderKv Value) {
  if (FSortOrder == Value) return;
  FSortOrder = Value;
  if (auto* Levels = dynamic_cast<TGridDataGroupLevelsKv*>(GetCollection())) Levels->SortOrderChanged(this);
}

// ---- TGridDataGroupLevelsKv -----------------------------------------------------------------------

TGridDataGroupLevelsKv::TGridDataGroupLevelsKv(TGridDataGroupsKv* DataGroups, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), FDataGroups(DataGroups) {}

TPersistent* TGridDataGroupLevelsKv::GetOwner() { return FDataGroups; }

// ---- TGridDataGroupsKv ----------------------------------------------------------------------------

TGridDataGroupsKv::TGridDataGroupsKv(TComponent* AGrid)
    : FActiveGroupColumns(std::make_unique<TObjectListKv>(false)),
      FActiveGroupLevels(std::make_unique<TObjectListKv>(false)),
      FFont(std::make_unique<TFont>()),
      FGrid(AGrid) {}

TGridDataGroupsKv::~TGridDataGroupsKv() = default;

TPersistent* TGridDataGroupsKv::GetOwner() { return FGrid; }

void TGridDataGroupsKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TGridDataGroupsKv*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  SetActive(S->FActive);
  GetGroupLevels()->Assign(S->GetGroupLevels());
  SetGroupPanelVisible(S->FGroupPanelVisible);
}

TGridDataGroupLevelsKv* TGridDataGroupsKv::CreateGroupLevels() {
  return new TGridDataGroupLevelsKv(this, TCollectionItemClass(TGridDataGroupLevelKv::StaticClass()));
}

TGridDataGroupLevelsKv* TGridDataGroupsKv::GetGroupLevels() {
  if (!FGroupLevels) FGroupLevels.reset(CreateGroupLevels());
  return FGroupLevels.get();
}

TColor TGridDataGroupsKv::DefaultColor() {
  auto* Control = dynamic_cast<TControl*>(FGrid);
  return Control ? Control->GetColor() : FColor;
}

TFont* TGridDataGroupsKv::DefaultFont() {
  auto* Control = dynamic_cast<TControl*>(FGrid);
  return Control ? Control->GetFont() : FFont.get();
}

void TGridDataGroupsKv::Changed() {
  if (auto* Control = dynamic_cast<TControl*>(FGrid)) Control->Invalidate();
}

void TGridDataGroupsKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  ActiveChanged();
}

TColor TGridDataGroupsKv::GetColor() { return FParentColor ? DefaultColor() : FColor; }

void TGridDataGroupsKv::SetColor(TColor Value) {
  if (!FParentColor && FColor == Value) return;
  FColor = Value;
  FParentColor = false;
  Changed();
}

void TGridDataGroupsKv::SetGroupPanelVisible(bool Value) {
  if (FGroupPanelVisible == Value) return;
  FGroupPanelVisible = Value;
  Changed();
}

void TGridDataGroupsKv::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  Changed();
}

void TGridDataGroupsKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  Changed();
}

Integer TGridDataGroupsKv::GetActiveGroupLevelsCount() const { return FActiveGroupLevels->GetCount(); }

PUBLISHED_DEF(TGridDataGroupsKv) {
  PROP(Active).Default(false);
  PROP(Color).NoDefault().Stored(&TGridDataGroupsKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(DefaultStateExpanded).Default(false);
  PROP(Font).Stored(&TGridDataGroupsKv::IsFontStored);
  PROP(GroupLevels).Stored(&TGridDataGroupsKv::IsGroupLevelsStored);
  PROP(GroupPanelVisible).Default(false);
  PROP(ParentColor).Default(true);
  PROP(ParentFont).Default(true);
  PROP(ShiftFolldataGroupRow).Default(true);
}
