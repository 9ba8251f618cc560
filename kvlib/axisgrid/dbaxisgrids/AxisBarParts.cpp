/*
 * Cell button setters, the button's published properties, and counts of in-content buttons in a
 * collection. Each setter ignores a value equal to the one held, and otherwise stores it before
 * calling Changed.
 */
#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"

#include "framework/DB.h"
#include "framework/Menus.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"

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
  // A font that merely follows the default is left out, since IsFontStored is true only once the
  // user has set one.
  PROP(Font).Stored(&TCellButtonKv::IsFontStored);
  PROP(Margins);
  EVENT(OnGetEnabledState);
  EVENT(OnDraw);
  EVENT(OnMouseDown);
  EVENT(OnMouseClick);
}

Integer TCellButtonsKv::InContentButtonCount() const {
  Integer N = 0;
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetCellButton(I)->GetHorzPlacement() == ebhpInContentKv) ++N;
  return N;
}

// With three in-content buttons, one of them hidden, this gives 2 and InContentButtonCount gives
// 3.
Integer TCellButtonsKv::InContentVisibleButtonCount() const {
  Integer N = 0;
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetCellButton(I)->GetHorzPlacement() == ebhpInContentKv && GetCellButton(I)->GetVisible()) ++N;
  return N;
}
