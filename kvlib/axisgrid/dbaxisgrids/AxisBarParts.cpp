#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"

#include "framework/DB.h"
#include "framework/Menus.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"

// ---- TColumnDropDownBoxKv ----------------------------------------------------------------------------

TColumnDropDownBoxKv::~TColumnDropDownBoxKv() = default;
TDataSource* TColumnDropDownBoxKv::GetListSource() const { return FListSource; }
void TColumnDropDownBoxKv::SetListSource(TDataSource* Value) { FListSource = Value; }

void TColumnDropDownBoxKv::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TColumnDropDownBoxKv*>(Source);
  if (!Src) {
    TPersistent::Assign(Source);
    return;
  }
  SetListSource(Src->GetListSource());
  FListField = Src->FListField;
  FRows = Src->FRows;
  FWidth = Src->FWidth;
  FSizable = Src->FSizable;
  FShowTitles = Src->FShowTitles;
}

PUBLISHED_DEF(TColumnDropDownBoxKv) {
  PROP(ListSource);
  PROP(ListField);
  PROP(Rows).Default(7);
  PROP(Width).Default(0);
  PROP(Sizable).Default(false);
  PROP(ShowTitles).Default(false);
}

// ---- Cell buttons -------------------------------------------------------------------------------------

void TCellButtonKv::SetHorzPlacement(TEditButtonHorzPlacementKv Value) {
  if (FHorzPlacement == Value) return;
  FHorzPlacement = Value;
  Changed();
}

void TCellButtonKv::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Changed();
}

PUBLISHED_DEF(TCellButtonKv) {
  PROP(HorzPlacement).Default(ebhpRightKv);
  PROP(Pressable).Default(true);
  PROP(Caption);
  PROP(Font).Stored(&TCellButtonKv::IsFontStored);
  PROP(Margins);
}

Integer TCellButtonsKv::InContentButtonCount() const {
  Integer N = 0;
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetCellButton(I)->GetHorzPlacement() == ebhpInContentKv) ++N;
  return N;
}

Integer TCellButtonsKv::InContentVisibleButtonCount() const {
  Integer N = 0;
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetCellButton(I)->GetHorzPlacement() == ebhpInContentKv && GetCellButton(I)->GetVisible()) ++N;
  return N;
}
