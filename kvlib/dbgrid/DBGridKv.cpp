#include "kvlib/dbgrid/DBGridKv.h"

namespace {
Integer StartCount = 0;
}

void DBGridKvStartup() {
  if (StartCount++ > 0) return;
  RegisterClasses({TDBGridKv::StaticClass(), TRowDetailPanelControlKv::StaticClass(),
                   TDBGridColumnKv::StaticClass(), TColumnFooterKv::StaticClass(),
                   TDBGridKvDataGroupLevelKv::StaticClass()});
  SetDBGridKvDefaultStyle(new TDBGridKvStyle(nullptr));
  SetDBGridKvDefaultCenter(new TDBGridKvCenter());
}

void DBGridKvShutdown() {
  if (StartCount == 0 || --StartCount > 0) return;
  FreeDBGridKvCenterMenus();
  // Each clears its global reference and lets go of the grids that still use it.
  delete DBGridKvDefaultCenter();
  delete DBGridKvDefaultStyle();
}
