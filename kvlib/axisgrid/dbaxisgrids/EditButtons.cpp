// The bar's edit buttons: the visible extra buttons and the main button's visibility, which the
// bar's ButtonStyle reads and writes.

#include "framework/DB.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"
#include "kvlib/foundation/DropDownFormKv.h"

namespace editbuttonskv {
constexpr TShortCut AltDown = 0x8028;
}

TAxisBarVisibleEditButtonKv::TAxisBarVisibleEditButtonKv(TCollection* Collection) : TAxisBarEditButtonKv(Collection) {
  SetVisible(true);
  FShortCut = editbuttonskv::AltDown;
}

PUBLISHED_DEF(TAxisBarVisibleEditButtonKv) {
  PROP(ShortCut).Stored(&TEditButtonKv::IsShortCutStored).Default(editbuttonskv::AltDown);
  PROP(Visible).Stored(&TEditButtonKv::IsVisibleStored).Default(true);
}

// ---- Main button -------------------------------------------------------------------------------------

TAxisBarMainEditButtonKv::TAxisBarMainEditButtonKv(TAxisBarKv* AxisBar)
    : TAxisBarEditButtonKv(static_cast<TCollection*>(nullptr)), FAxisBar(AxisBar) {}

bool TAxisBarMainEditButtonKv::DefaultVisible() const {
  if (!FAxisBar) return false;
  if (FAxisBar->GetLookupParams()->GetLookupActive()) return true;
  TAxisBarKvType Type = FAxisBar->GetBarType();
  if ((Type == ctPickList || Type == ctKeyPickList) && !FAxisBar->GetReadOnly()) return true;
  if (Type == ctDataList) return true;
  if (TField* F = FAxisBar->GetField()) {
    TFieldType T = F->GetDataType();
    if ((T == ftDate || T == ftDateTime || T == ftTimeStamp) && !FAxisBar->GetReadOnly()) return true;
  }
  TDropDownFormCallParamsKv* Params = GetDropDownFormParams();
  return Params && (Params->GetDropDownForm() || !Params->GetDropDownFormClassName().empty());
}

void TAxisBarMainEditButtonKv::SetVisible(bool Value) {
  if (FVisibleStored && FVisible == Value) return;
  FVisibleStored = true;
  FVisible = Value;
  Changed();
}

void TAxisBarMainEditButtonKv::SetVisibleStored(bool Value) {
  if (FVisibleStored == Value) return;
  FVisible = DefaultVisible();
  FVisibleStored = Value;
  Changed();
}

TCellButtonStyleKv TAxisBarMainEditButtonKv::GetButtonStyle() const {
  if (!FVisibleStored) return cbsAuto;
  if (!FVisible) return cbsNone;
  switch (GetStyle()) {
    case ebsDropDownKv: return cbsDropDown;
    case ebsEllipsisKv: return cbsEllipsis;
    case ebsUpDownKv: return cbsUpDown;
    case ebsAltDropDownKv: return cbsAltDropDown;
    case ebsAltUpDownKv: return cbsAltUpDown;
    default: return cbsAuto;  // glyph, plus and minus have no cell style of their own
  }
}

void TAxisBarMainEditButtonKv::SetButtonStyle(TCellButtonStyleKv Value) {
  if (Value == GetButtonStyle()) return;
  switch (Value) {
    case cbsAuto: SetVisibleStored(false); return;
    case cbsNone: SetVisible(false); SetStyle(ebsDropDownKv); return;
    case cbsEllipsis: SetVisible(true); SetStyle(ebsEllipsisKv); return;
    case cbsUpDown: SetVisible(true); SetStyle(ebsUpDownKv); return;
    case cbsDropDown: SetVisible(true); SetStyle(ebsDropDownKv); return;
    case cbsAltUpDown: SetVisible(true); SetStyle(ebsAltUpDownKv); return;
    case cbsAltDropDown: SetVisible(true); SetStyle(ebsAltDropDownKv); return;
  }
}

PUBLISHED_DEF(TAxisBarMainEditButtonKv) {
  // Written whenever it was set, hidden included: unset, it follows DefaultVisible.
  PROP(Visible).NoDefault().Stored(&TAxisBarMainEditButtonKv::GetVisibleStored);
  PROP(VisibleStored).Stored(false);
}
