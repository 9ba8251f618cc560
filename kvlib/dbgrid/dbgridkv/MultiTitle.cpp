#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"

TDBGridMultiTitleTreeListKv::TDBGridMultiTitleTreeListKv(TTreeNodeClassKv ItemClass) : TTreeListKv(ItemClass) {
  if (auto* Root = dynamic_cast<TDBGridMultiTitleNodeKv*>(GetRoot())) Root->SetNodeType(gmtnRootKv);
}
