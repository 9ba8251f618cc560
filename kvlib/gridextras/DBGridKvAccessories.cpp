// The accessories' start and end, unit by unit.

#include "kvlib/gridextras/DBGridKvAccessories.h"

#include "framework/System.h"
#include "kvlib/gridextras/DBGridFilterDropDownFormsKv.h"
#include "kvlib/gridextras/DBGridKvCustomizeColumnsDialogs.h"
#include "kvlib/gridextras/DBGridKvFindDlgs.h"
#include "kvlib/gridextras/DBGridKvImpExp.h"
#include "kvlib/gridextras/DBGridKvSimpleFilterDlg.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "kvlib/gridextras/DBLookupGridsKv.h"
#include "kvlib/gridextras/FilterDropDownFormsKv.h"

namespace dbgridkvaccessories {

Integer StartCount = 0;

}  // namespace dbgridkvaccessories

void DBGridKvAccessoriesStartup() {
  if (dbgridkvaccessories::StartCount++ > 0) return;
  DBGridKvImpExpStartup();
  DBGridKvFindDlgsStartup();
  FilterDropDownFormsKvStartup();
  DBGridFilterDropDownFormsKvStartup();
  DBGridKvSimpleFilterDlgStartup();
  DBGridKvCustomizeColumnsDialogsStartup();
  DBGridKvToolCtrlsStartup();
  DBLookupGridsKvStartup();
}

void DBGridKvAccessoriesShutdown() {
  if (dbgridkvaccessories::StartCount == 0 || --dbgridkvaccessories::StartCount > 0) return;
  DBLookupGridsKvShutdown();
  DBGridKvToolCtrlsShutdown();
  DBGridKvCustomizeColumnsDialogsShutdown();
  DBGridKvSimpleFilterDlgShutdown();
  DBGridFilterDropDownFormsKvShutdown();
  FilterDropDownFormsKvShutdown();
  DBGridKvFindDlgsShutdown();
  DBGridKvImpExpShutdown();
}
