#include "kvlib/dbgrid/dbgridkv/Columns.h"

#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"

// ---- TColumnTitleKv -------------------------------------------------------------------------------

void TColumnTitleKv::Assign(TPersistent* Source) {
  TAxisBarTitleKv::Assign(Source);
  if (auto* S = dynamic_cast<TColumnTitleKv*>(Source)) {
    SetSortIndex(S->FSortIndex);
    SetSortMarker(S->FSortMarker);
    if (S->FShowImageAndTextStored) SetShowImageAndText(S->FShowImageAndText);
  }
}

TColumnKv* TColumnTitleKv::GetColumn() const { return static_cast<TColumnKv*>(GetAxisBar()); }

void TColumnTitleKv::SetSortIndex(Integer Value) { FSortIndex = Value; }

void TColumnTitleKv::SetSortMarker(TSortMarkerKv Value) {
  if (FSortMarker == Value) return;
  FSortMarker = Value;
  if (TCustomDBAxisGridKv* Grid = GetAxisBar() ? GetAxisBar()->GetGrid() : nullptr) Grid->Invalidate();
}

bool TColumnTitleKv::GetShowImageAndText() { return FShowImageAndTextStored && FShowImageAndText; }

void TColumnTitleKv::SetShowImageAndText(bool Value) {
  if (FShowImageAndTextStored && FShowImageAndText == Value) return;
  FShowImageAndTextStored = true;
  FShowImageAndText = Value;
  if (TCustomDBAxisGridKv* Grid = GetAxisBar() ? GetAxisBar()->GetGrid() : nullptr) Grid->Invalidate();
}

PUBLISHED_DEF(TColumnTitleKv) {
  PROP(ShowImageAndText).Stored(&TColumnTitleKv::IsShowImageAndTextStored);
  PROP(SortIndex).Default(0);
  PROP(SortMarker).Default(smNoneKv);
}

// ---- TColumnKv ------------------------------------------------------------------------------------

TColumnKv::TColumnKv(TCollection* Collection) : TBaseColumnKv(Collection) {
  FFooter.reset(CreateFooter());
  FFooters.reset(CreateFooters());
  FSTFilter.reset(CreateSTFilter());
  FAutoFitColWidth = true;
  FInitWidth = GetWidth();
}

TColumnKv::~TColumnKv() = default;

TColumnFooterKv* TColumnKv::CreateFooter() { return new TColumnFooterKv(this); }
TColumnFootersKv* TColumnKv::CreateFooters() { return new TColumnFootersKv(this, TCollectionItemClass(TColumnFooterKv::StaticClass())); }
TSTColumnFilterKv* TColumnKv::CreateSTFilter() { return new TSTColumnFilterKv(this); }
TAxisBarTitleKv* TColumnKv::CreateTitle() { return new TColumnTitleKv(this); }

void TColumnKv::GetRowLookupValue(Integer, Variant& Value) { Value = Null; }

void TColumnKv::SetHideDuplicates(bool Value) {
  if (FHideDuplicates == Value) return;
  FHideDuplicates = Value;
  Changed(false);
}

void TColumnKv::OptimizeWidth() {}

TCustomDBGridKv* TColumnKv::GetGrid() const { return static_cast<TCustomDBGridKv*>(TAxisBarKv::GetGrid()); }

Integer TColumnKv::DefaultWidth() {
  TCustomDBAxisGridKv* Grid = TAxisBarKv::GetGrid();
  return Grid ? Grid->GetDefaultColWidth() : 64;
}

Integer TColumnKv::GetWidth() { return GetAssignedValues().Contains(cvWidth) ? FWidth : DefaultWidth(); }

void TColumnKv::SetWidth(Integer Value) {
  if (GetAssignedValues().Contains(cvWidth) && FWidth == Value) return;
  FWidth = Value;
  SetAssignedValues(GetAssignedValues() << cvWidth);
  Changed(false);
}

bool TColumnKv::IsWidthStored() { return GetAssignedValues().Contains(cvWidth) && FWidth != DefaultWidth(); }

void TColumnKv::SetFooter(TColumnFooterKv* Value) { FFooter->Assign(Value); }
void TColumnKv::SetFooters(TColumnFootersKv* Value) { FFooters->Assign(Value); }
void TColumnKv::SetSTFilter(TSTColumnFilterKv* Value) { FSTFilter->Assign(Value); }

void TColumnKv::Assign(TPersistent* Source) {
  TBaseColumnKv::Assign(Source);
  auto* S = dynamic_cast<TColumnKv*>(Source);
  if (!S) return;
  if (S->GetAssignedValues().Contains(cvWidth)) SetWidth(S->FWidth);
  FMinWidth = S->FMinWidth;
  FMaxWidth = S->FMaxWidth;
  FAutoFitColWidth = S->FAutoFitColWidth;
  FInitWidth = S->FInitWidth;
  SetHideDuplicates(S->FHideDuplicates);
  FRowLine = S->FRowLine;
  FHeight = S->FHeight;
  FFooter->Assign(S->FFooter.get());
  FFooters->Assign(S->FFooters.get());
  FSTFilter->Assign(S->FSTFilter.get());
}

PUBLISHED_DEF(TDBGridColumnKv) {
  PROP(AutoFitColWidth).Default(true);
  PROP(Footer);
  PROP(Footers);
  PROP(HideDuplicates).Default(false);
  PROP(MaxWidth).Default(0);
  PROP(MinWidth).Default(0);
  PROP(STFilter);
  PROP(Width).Stored(&TColumnKv::IsWidthStored);
  PROP(InRowLinePos).Default(0);
  PROP(InRowLineHeight).Default(1);
}

// ---- TDBGridColumnsKv -----------------------------------------------------------------------------

TDBGridColumnsKv::TDBGridColumnsKv(TCustomDBGridKv* Grid, TAxisBarKvClass ColumnClass)
    : TBaseColumnsKv(Grid, ColumnClass) {}

TCustomDBGridKv* TDBGridColumnsKv::GetDBGrid() const { return static_cast<TCustomDBGridKv*>(GetGrid()); }

// ---- TColumnDefValuesKv ---------------------------------------------------------------------------

TColumnDefValuesKv::TColumnDefValuesKv(TCustomDBAxisGridKv* Grid)
    : TCustomColumnDefValuesKv(Grid), FFooter(std::make_unique<TColumnFooterDefValuesKv>()) {}

TColumnDefValuesKv::~TColumnDefValuesKv() = default;

void TColumnDefValuesKv::Assign(TPersistent* Source) {
  TCustomColumnDefValuesKv::Assign(Source);
  if (auto* S = dynamic_cast<TColumnDefValuesKv*>(Source)) FFooter->Assign(S->FFooter.get());
}

PUBLISHED_DEF(TColumnDefValuesKv) { PROP(Footer); }
