#pragma once
// SearchPanelsKv: the search panel control (TSearchPanelControlKv), a strip with a find editor
// and find, filter and options buttons that a grid shows at its top, in its scroll-bar panel, or
// outside it.

#include "framework/controls/CustomControl.h"

class TSearchPanelControlKv : public TCustomControl {
  DECLARE_CLASS(TSearchPanelControlKv, TCustomControl)
 public:
  explicit TSearchPanelControlKv(TComponent* AOwner);
  ~TSearchPanelControlKv() override;
};
