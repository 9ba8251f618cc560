#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"

#include "kvlib/dbgrid/dbgridkv/Grid.h"

// ---- TRowDetailPanelKv ----------------------------------------------------------------------------

TRowDetailPanelKv::TRowDetailPanelKv(TCustomDBGridKv* AGrid)
    : FGrid(AGrid), FColor(AGrid ? AGrid->GetFixedColor() : clBtnFace) {}

TRowDetailPanelKv::~TRowDetailPanelKv() = default;

TPersistent* TRowDetailPanelKv::GetOwner() { return FGrid; }

void TRowDetailPanelKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TRowDetailPanelKv*>(Source)) {
    SetActive(S->FActive);
    return;
  }
  TPersistent::Assign(Source);
}

void TRowDetailPanelKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (FGrid) FGrid->LayoutChanged();
}

void TRowDetailPanelKv::SetVisible(bool Value) { FVisible = Value; }

void TRowDetailPanelKv::SetHeight(Integer Value) {
  if (FMinHeight > 0 && Value < FMinHeight) Value = FMinHeight;
  if (FMaxHeight > 0 && Value > FMaxHeight) Value = FMaxHeight;
  FHeight = Value;
}

TWinControl* TRowDetailPanelKv::GetActiveControl() const { return FActiveControl; }
void TRowDetailPanelKv::SetActiveControl(TWinControl* Value) { FActiveControl = Value; }

TColor TRowDetailPanelKv::GetColor() { return FParentColor && FGrid ? FGrid->GetColor() : FColor; }
void TRowDetailPanelKv::SetColor(TColor Value) {
  FColor = Value;
  FParentColor = false;
}
bool TRowDetailPanelKv::IsColorStored() { return !FParentColor && (!FGrid || FColor != FGrid->GetFixedColor()); }

PUBLISHED_DEF(TRowDetailPanelKv) {
  PROP(Active).Default(false);
  PROP(Width).Default(0);
  PROP(Height).Default(120);
  PROP(ActiveControl);
  PROP(BevelEdges).Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
  PROP(BevelInner).Default(bvRaised);
  PROP(BevelOuter).Default(bvLowered);
  PROP(BevelKind).Default(bkNone);
  PROP(BevelWidth).Default(1);
  PROP(BorderStyle).Default(bsSingle);
  PROP(Color).NoDefault().Stored(&TRowDetailPanelKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(ParentColor).Default(false);
  PROP(ParentPopupMenu).Default(true);
  PROP(VertSizing).Default(false);
  PROP(MinHeight).Default(1);
  PROP(MaxHeight).Default(0);
  PROP(SizingBarBeveled).Default(true);
  PROP(SizingBarHeight).Default(8);
}

// ---- TRowDetailPanelControlKv ---------------------------------------------------------------------

TRowDetailPanelControlKv::TRowDetailPanelControlKv(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable});
  SetBounds(GetLeft(), GetTop(), 185, 41);
}

TRowDetailPanelControlKv::~TRowDetailPanelControlKv() = default;
