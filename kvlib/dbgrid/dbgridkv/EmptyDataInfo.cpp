#include "kvlib/dbgrid/dbgridkv/EmptyDataInfo.h"

#include "kvlib/dbgrid/dbgridkv/Grid.h"

String GridEmptyDataInfoDefaultText;

TGridEmptyDataInfoKv::TGridEmptyDataInfoKv(TCustomDBGridKv* AGrid) : FFont(std::make_unique<TFont>()), FGrid(AGrid) {
  if (FGrid) FFont->Assign(FGrid->GetFont());
  FFont->SetColor(clGray);
  FFont->SetOnChange({this, &TGridEmptyDataInfoKv::FontChanged});
}

TGridEmptyDataInfoKv::~TGridEmptyDataInfoKv() = default;

TPersistent* TGridEmptyDataInfoKv::GetOwner() { return FGrid; }

void TGridEmptyDataInfoKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TGridEmptyDataInfoKv*>(Source)) {
    FActive = S->FActive;
    if (!S->FParentFont) SetFont(S->FFont.get());
    FParentFont = S->FParentFont;
    FText = S->FText;
    if (FGrid) FGrid->Invalidate();
    return;
  }
  TPersistent::Assign(Source);
}

void TGridEmptyDataInfoKv::FontChanged(TObject*) {
  if (FFontUpdating) return;
  FParentFont = false;
  if (FGrid) FGrid->Invalidate();
}

void TGridEmptyDataInfoKv::GetDrawRect(TRect& ADrawRect) { ADrawRect = TRect(); }

void TGridEmptyDataInfoKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (FGrid) FGrid->Invalidate();
}

void TGridEmptyDataInfoKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (FGrid) FGrid->Invalidate();
}

void TGridEmptyDataInfoKv::RefreshDefaultFont() {
  if (!FParentFont || !FGrid) return;
  FFontUpdating = true;
  FFont->Assign(FGrid->GetFont());
  FFontUpdating = false;
}

void TGridEmptyDataInfoKv::SetText(const String& Value) {
  if (FText == Value) return;
  FText = Value;
  if (FGrid) FGrid->Invalidate();
}

PUBLISHED_DEF(TGridEmptyDataInfoKv) {
  PROP(Active).Default(false);
  PROP(Font).Stored(&TGridEmptyDataInfoKv::IsFontStored);
  PROP(ParentFont).Default(true);
  PROP(Text);
}
