/*
 * Holds the process-wide hook pointers through which the data grid reaches its accessories, and
 * the two plain factories that serve until an accessory puts in its own.
 */
#include "kvlib/dbgrid/dbgridkv/Seams.h"

#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/grids/GridToolCtrlsKv.h"

// Null means the accessory is absent, so test the pointer before calling through it. The starting
// values are constants, set before any run-time initialiser in another unit, so a hook filled
// during start-up is not overwritten afterwards.
TExecuteDBGridKvFindDialogProc ExecuteDBGridKvFindDialogProc = nullptr;
TFilterDropDownFormProc FilterDropDownFormProc = nullptr;
TFilterDropDownFormProc DBGridFilterDropDownFormProc = nullptr;
TDBGridKvClipboardProc CutDBGridKvToClipboardProc = nullptr;
TDBGridKvClipboardProc CopyDBGridKvToClipboardProc = nullptr;
TDBGridKvClipboardProc PasteDBGridKvFromClipboardProc = nullptr;
TDBGridKvClipboardProc DeleteDBGridKvSelectionProc = nullptr;
TExecuteDBGridKvCustomizeColumnsDialogProc ExecuteDBGridKvCustomizeColumnsDialogProc = nullptr;
TExecuteDBGridKvSimpleFilterDialogProc ExecuteDBGridKvSimpleFilterDialogProc = nullptr;
TGetDBGridTitleDragWinProc GetDBGridTitleDragWinProc = nullptr;
TDBGridKvImageListProc DBGridKvGetIMList10Proc = nullptr;
TDBGridKvImageListProc DBGridKvGetIMList10DisabledProc = nullptr;
// Starts at a working routine instead of null, so a plain panel can be made with no accessory
// started.
TDBGridSearchPanelControlFactory DBGridSearchPanelControlFactory = &DefaultDBGridSearchPanelControl;
IDBGridKvDesignControlerKv* DBGridKvDesignControler = nullptr;
TDBGridScrollBarPanelFactory DBGridScrollBarPanelFactory = &DefaultDBGridScrollBarPanel;

TSearchPanelControlKv* DefaultDBGridSearchPanelControl(TCustomDBGridKv* Grid) {
  return TComponent::Create<TSearchPanelControlKv>(Grid);
}

// Kind passes straight through, so one factory serves both the horizontal and the vertical bar.
TGridScrollBarPanelControlKv* DefaultDBGridScrollBarPanel(TCustomDBGridKv* Grid, TScrollBarKind Kind) {
  return new TGridScrollBarPanelControlKv(Grid, Kind);
}
