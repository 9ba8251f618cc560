#include "kvlib/dbgrid/dbgridkv/FilterRow.h"

#include "kvlib/dbgrid/dbgridkv/Grid.h"

TSTDBGridKvFilter::TSTDBGridKvFilter(TCustomDBGridKv* AGrid) : FFont(std::make_unique<TFont>()), FGrid(AGrid) {
  if (TFont* Default = DefaultFont()) FFont->Assign(Default);
  FFont->SetOnChange({this, &TSTDBGridKvFilter::FontChanged});
}

TSTDBGridKvFilter::~TSTDBGridKvFilter() = default;

TPersistent* TSTDBGridKvFilter::GetOwner() { return FGrid; }

void TSTDBGridKvFilter::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TSTDBGridKvFilter*>(Source)) {
    SetVisible(S->FVisible);
    SetLocal(S->FLocal);
    return;
  }
  TPersistent::Assign(Source);
}

TFont* TSTDBGridKvFilter::DefaultFont() { return FGrid ? FGrid->GetFont() : nullptr; }

void TSTDBGridKvFilter::FontChanged(TObject*) {
  if (FFontUpdating) return;
  FParentFont = false;
  Relayout();
}

TFont* TSTDBGridKvFilter::GetFont() {
  TFont* Default = DefaultFont();
  if (FParentFont && Default && Default != FFont.get()) {
    FFontUpdating = true;
    FFont->Assign(Default);
    FFontUpdating = false;
  }
  return FFont.get();
}

void TSTDBGridKvFilter::Relayout() {
  if (FGrid) FGrid->LayoutChanged();
}

void TSTDBGridKvFilter::SetColor(TColor Value) {
  FColor = Value;
  if (FGrid) FGrid->Invalidate();
}

TEditButtonDrawBackTimeKv TSTDBGridKvFilter::GetFilterButtonDrawBackTime() {
  if (FFilterButtonDrawBackTimeStored || !FGrid) return FFilterButtonDrawBackTime;
  return FGrid->GetColumnDefValues()->GetEditButtonDrawBackTime();
}

void TSTDBGridKvFilter::SetFilterButtonDrawBackTime(TEditButtonDrawBackTimeKv Value) {
  FFilterButtonDrawBackTimeStored = true;
  FFilterButtonDrawBackTime = Value;
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetFilterButtonDrawBackTimeStored(bool Value) {
  if (FFilterButtonDrawBackTimeStored == Value) return;
  FFilterButtonDrawBackTimeStored = false;
  FFilterButtonDrawBackTime = GetFilterButtonDrawBackTime();
  FFilterButtonDrawBackTimeStored = Value;
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetFilterButtonDrawTime(TDBGridFilterButtonDrawTimeKv Value) {
  FFilterButtonDrawTime = Value;
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetHorzLineColor(TColor Value) {
  FHorzLineColor = Value;
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetVertLineColor(TColor Value) {
  FVertLineColor = Value;
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetInstantApply(bool Value) {
  FIsInstantApplyStored = true;
  FInstantApply = Value;
}

void TSTDBGridKvFilter::SetLocation(TSTFilterLocationKv Value) {
  if (FLocation == Value) return;
  FLocation = Value;
  Relayout();
}

void TSTDBGridKvFilter::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  GetFont();
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetRowHeight(Integer Value) {
  FRowHeight = Value;
  Relayout();
}

void TSTDBGridKvFilter::SetRowLines(Integer Value) {
  FRowLines = Value;
  Relayout();
}

void TSTDBGridKvFilter::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Relayout();
}

PUBLISHED_DEF(TSTDBGridKvFilter) {
  PROP(Color).Idents(&IdentToColor, &ColorToIdent);
  PROP(FilterButtonDrawBackTime).NoDefault().Stored(&TSTDBGridKvFilter::GetFilterButtonDrawBackTimeStored);
  PROP(FilterButtonDrawBackTimeStored).Stored(false);
  PROP(FilterButtonDrawTime);
  PROP(Font).Stored(&TSTDBGridKvFilter::IsFontStored);
  PROP(HorzLineColor).Idents(&IdentToColor, &ColorToIdent);
  PROP(InstantApply).NoDefault().Stored(&TSTDBGridKvFilter::IsInstantApplyStored);
  PROP(Local);
  PROP(Location);
  PROP(ParentFont);
  PROP(RowHeight);
  PROP(RowLines);
  PROP(VertLineColor).Idents(&IdentToColor, &ColorToIdent);
  PROP(Visible);
}
