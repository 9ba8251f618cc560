#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"

#include "framework/DB.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"

// ---- TColumnFooterKv ------------------------------------------------------------------------------

TColumnFooterKv::TColumnFooterKv(TCollection* Collection) : TCollectionItem(Collection) {
  if (auto* Footers = dynamic_cast<TColumnFootersKv*>(Collection)) FColumn = Footers->GetColumn();
  Init();
}

TColumnFooterKv::TColumnFooterKv(TColumnKv* Column) : TCollectionItem(nullptr), FColumn(Column) { Init(); }

void TColumnFooterKv::Init() {
  FFont = std::make_unique<TFont>();
  if (TFont* Default = DefaultFont()) FFont->Assign(Default);
  FFont->SetOnChange({this, &TColumnFooterKv::FontChanged});
}

TColumnFooterKv::~TColumnFooterKv() = default;

void TColumnFooterKv::FontChanged(TObject*) {
  if (!FFontUpdating) FAssignedValues << cvFooterFont;
}

void TColumnFooterKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TColumnFooterKv*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  if (S->IsAlignmentStored()) SetAlignment(S->FAlignment);
  if (S->IsColorStored()) SetColor(S->FColor);
  if (S->IsFontStored()) SetFont(S->FFont.get());
  FEndEllipsis = S->FEndEllipsis;
  FValueType = S->FValueType;
  FFieldName = S->FFieldName;
  FValue = S->FValue;
  FWordWrap = S->FWordWrap;
  FDisplayFormat = S->FDisplayFormat;
  SetToolTips(S->GetToolTips());
}

void TColumnFooterKv::RestoreDefaults() {
  FAssignedValues.Clear();
  GetFont();
}

TAlignment TColumnFooterKv::DefaultAlignment() {
  TField* Field = FColumn ? FColumn->GetField() : nullptr;
  return Field ? Field->GetAlignment() : taLeftJustify;
}

TColor TColumnFooterKv::DefaultColor() {
  TCustomDBGridKv* Grid = FColumn ? FColumn->GetGrid() : nullptr;
  return Grid && Grid->FooterParams() ? Grid->GetFooterColor() : clWindow;
}

TFont* TColumnFooterKv::DefaultFont() {
  if (!FColumn) return nullptr;
  TCustomDBGridKv* Grid = FColumn->GetGrid();
  return Grid && Grid->FooterParams() ? Grid->GetFooterFont() : FColumn->TAxisBarKv::GetFont();
}

bool TColumnFooterKv::DefaultToolTips() {
  TCustomDBGridKv* Grid = FColumn ? FColumn->GetGrid() : nullptr;
  return Grid ? Grid->GetColumnDefValues()->GetFooter()->GetToolTips() : false;
}

TAlignment TColumnFooterKv::GetAlignment() { return IsAlignmentStored() ? FAlignment : DefaultAlignment(); }
void TColumnFooterKv::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  FAssignedValues << cvFooterAlignment;
}

TColor TColumnFooterKv::GetColor() { return IsColorStored() ? FColor : DefaultColor(); }
void TColumnFooterKv::SetColor(TColor Value) {
  FColor = Value;
  FAssignedValues << cvFooterColor;
}

bool TColumnFooterKv::GetToolTips() { return IsToolTipsStored() ? FToolTips : DefaultToolTips(); }
void TColumnFooterKv::SetToolTips(bool Value) {
  FToolTips = Value;
  FAssignedValues << cvFooterToolTips;
}

TFont* TColumnFooterKv::GetFont() {
  if (!IsFontStored()) {
    TFont* Default = DefaultFont();
    if (Default && Default != FFont.get()) {
      FFontUpdating = true;
      FFont->Assign(Default);
      FFontUpdating = false;
    }
  }
  return FFont.get();
}

PUBLISHED_DEF(TColumnFooterKv) {
  PROP(Alignment).NoDefault().Stored(&TColumnFooterKv::IsAlignmentStored);
  PROP(Color).NoDefault().Stored(&TColumnFooterKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(DisplayFormat);
  PROP(EndEllipsis).Default(false);
  PROP(FieldName);
  PROP(Font).Stored(&TColumnFooterKv::IsFontStored);
  PROP(ToolTips).NoDefault().Stored(&TColumnFooterKv::IsToolTipsStored);
  PROP(Value);
  PROP(ValueType).Default(fvtNon);
  PROP(WordWrap).Default(false);
}

// ---- TColumnFootersKv -----------------------------------------------------------------------------

TColumnFootersKv::TColumnFootersKv(TColumnKv* Column, TCollectionItemClass FooterClass)
    : TCollection(FooterClass), FColumn(Column) {}

TPersistent* TColumnFootersKv::GetOwner() { return FColumn; }

// ---- TDBGridKvSumList -----------------------------------------------------------------------------

TDBGridKvSumList::TDBGridKvSumList(TComponent* AOwner) : TDBSumListProducer(AOwner) {
  FActive = false;
  FDesignTimeWork = true;
}

PUBLISHED_DEF(TDBGridKvSumList) {
  PROP(Active).Default(false);
  PROP(ExternalRecalc).Default(false);
  PROP(VirtualRecords).Default(false);
  EVENT(SumListChanged);
  EVENT(OnRecalcAll);
  EVENT(OnAfterRecalcAll);
}
