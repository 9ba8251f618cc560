#include "kvlib/dbgrid/SearchPanelsKv.h"

TSearchPanelControlKv::TSearchPanelControlKv(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  SetDoubleBuffered(true);
}

TSearchPanelControlKv::~TSearchPanelControlKv() = default;
