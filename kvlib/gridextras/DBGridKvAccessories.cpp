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

void EndUnits() {
  DBLookupGridsKvShutdown();
  DBGridKvToolCtrlsShutdown();
  DBGridKvCustomizeColumnsDialogsShutdown();
  DBGridKvSimpleFilterDlgShutdown();
  DBGridFilterDropDownFormsKvShutdown();
  FilterDropDownFormsKvShutdown();
  DBGridKvFindDlgsShutdown();
  DBGridKvImpExpShutdown();
}

}  // namespace dbgridkvaccessories

void DBGridKvAccessoriesStartup() {
  using namespace dbgridkvaccessories;
  if (StartCount > 0) {
    ++StartCount;
    return;
  }
  // A start that fails half way empties the seams it filled (each end empties only its own) and
  // counts nothing, so that the next start fills them all.
  try {
    DBGridKvImpExpStartup();
    DBGridKvFindDlgsStartup();
    FilterDropDownFormsKvStartup();
    DBGridFilterDropDownFormsKvStartup();
    DBGridKvSimpleFilterDlgStartup();
    DBGridKvCustomizeColumnsDialogsStartup();
    DBGridKvToolCtrlsStartup();
    DBLookupGridsKvStartup();
  } catch (...) {
    EndUnits();
    throw;
  }
  StartCount = 1;
}

void DBGridKvAccessoriesShutdown() {
  using namespace dbgridkvaccessories;
  if (StartCount == 0 || --StartCount > 0) return;
  EndUnits();
}
