#pragma once
// Where the grid accessories plug into the data grid. The grid unit holds these routines and
// class references empty (or at their plain defaults); each accessory unit fills its own when it
// starts (DBGridKvStartup starts them all, kvlib/gridextras/DBGridKvAccessories.h), and without it
// the grid simply goes without that accessory (no find dialog, no filter form, no clipboard
// exchange...). The data-list box of a column comes through the axis grid's
// PopupDataGridBoxFactoryKv.

#include <vector>

#include "framework/Forms.h"
#include "framework/classes/Collection.h"
#include "kvlib/dbgrid/dbgridkv/GridOptions.h"

class TColumnKv;
class TColumnTitleKv;
class TCustomDBAxisGridKv;
class TCustomDBGridKv;
class TCustomDropDownFormKv;
class TCustomImageList;
class TDataSource;
class TGridScrollBarPanelControlKv;
class TSearchPanelControlKv;

// ---- Find dialog ----------------------------------------------------------------------------------
// A column the find dialog offers, under the caption it shows.
struct TColumnFieldItemKv {
  String Caption;
  TColumnKv* Column = nullptr;
};
using TColumnFieldsArrKv = std::vector<TColumnFieldItemKv>;
// Runs the find dialog for the grid, starting with Text. ColumnFields, when not empty, is what it
// offers instead of the grid's visible columns; ColumnFieldName is the caller's and goes unread.
using TExecuteDBGridKvFindDialogProc = void (*)(TCustomDBGridKv* Grid, const String& Text,
                                                const String& ColumnFieldName, const TColumnFieldsArrKv& ColumnFields,
                                                bool Modal);
extern TExecuteDBGridKvFindDialogProc ExecuteDBGridKvFindDialogProc;

// ---- Filter drop-down forms -------------------------------------------------------------------------
// The shared filter drop-down form (made on first use by the accessory).
using TFilterDropDownFormProc = TCustomDropDownFormKv* (*)();
extern TFilterDropDownFormProc FilterDropDownFormProc;
extern TFilterDropDownFormProc DBGridFilterDropDownFormProc;

// ---- Clipboard and delete -----------------------------------------------------------------------------
// Cut, copy, paste and delete of the grid's selection (WholeGrid: everything).
using TDBGridKvClipboardProc = void (*)(TCustomDBGridKv* Grid, bool WholeGrid);
extern TDBGridKvClipboardProc CutDBGridKvToClipboardProc;
extern TDBGridKvClipboardProc CopyDBGridKvToClipboardProc;
extern TDBGridKvClipboardProc PasteDBGridKvFromClipboardProc;
extern TDBGridKvClipboardProc DeleteDBGridKvSelectionProc;

// ---- Dialogs --------------------------------------------------------------------------------------
// The customise-columns dialog of FormClass (nil: its own) at Size, whose final size is written
// back; true when OK was chosen.
using TExecuteDBGridKvCustomizeColumnsDialogProc = bool (*)(TCustomDBGridKv* Grid, TSize& Size, TFormClass FormClass);
extern TExecuteDBGridKvCustomizeColumnsDialogProc ExecuteDBGridKvCustomizeColumnsDialogProc;
// The "Custom filter" dialog for a column, modal; true when OK was chosen (the filter is written).
using TExecuteDBGridKvSimpleFilterDialogProc = bool (*)(TColumnKv* Column);
extern TExecuteDBGridKvSimpleFilterDialogProc ExecuteDBGridKvSimpleFilterDialogProc;

// ---- Title drag window --------------------------------------------------------------------------------
// The one window that shows a moved column's title while it is dragged, with the landing marker.
class IDBGridTitleDragWinKv {
 public:
  virtual ~IDBGridTitleDragWinKv() = default;
  // Moves and sizes the window (screen coordinates) and the marker.
  virtual void SetBounds(Integer X, Integer Y, Integer Width, Integer Height, Integer MovePointPos,
                         Integer MoveSize) = 0;
  // Shows the title growing from SourceBounds to (Pos, Width, Height) while fading in.
  virtual void StartShowAnimated(TColumnTitleKv* DrawObject, const TRect& SourceBounds, const TPoint& Pos,
                                 Integer Width, Integer Height, Integer MovePointPos, Integer MoveSize) = 0;
  // Slides to TargetBounds while fading out, then hides.
  virtual void HideAnimated(const TRect& TargetBounds) = 0;
};
using TGetDBGridTitleDragWinProc = IDBGridTitleDragWinKv* (*)();
extern TGetDBGridTitleDragWinProc GetDBGridTitleDragWinProc;

// ---- Grid resources ----------------------------------------------------------------------------------
// The 10-pixel image lists of the grid resources (normal and disabled); nil without them.
using TDBGridKvImageListProc = TCustomImageList* (*)();
extern TDBGridKvImageListProc DBGridKvGetIMList10Proc;
extern TDBGridKvImageListProc DBGridKvGetIMList10DisabledProc;

// ---- Search panel control -----------------------------------------------------------------------------
// Makes the grid's visible search panel; by default a plain TSearchPanelControlKv owned by the grid.
// A factory makes its control with TComponent::Create, which builds the control's parts.
using TDBGridSearchPanelControlFactory = TSearchPanelControlKv* (*)(TCustomDBGridKv* Grid);
extern TDBGridSearchPanelControlFactory DBGridSearchPanelControlFactory;
TSearchPanelControlKv* DefaultDBGridSearchPanelControl(TCustomDBGridKv* Grid);

// ---- Scroll-bar panels ----------------------------------------------------------------------------------
// A scroll-bar panel control that shows the grid's records hears its selection and data changes.
class IDBGridKvScrollBarPanelListenerKv {
 public:
  virtual ~IDBGridKvScrollBarPanelListenerKv() = default;
  virtual void GridSelectionChanged() = 0;
  virtual void DataSetChanged() = 0;
};

// The navigator the horizontal scroll-bar panel control of the tool-controls unit carries: the
// grid shows it, links it and hands it the search panel control through this.
class IDBGridKvNavigatorHostKv {
 public:
  virtual ~IDBGridKvNavigatorHostKv() = default;
  // Shows or hides the navigator, linked to Source and framed in BorderColor.
  virtual void UpdateNavigator(bool Visible, TDataSource* Source, TColor BorderColor) = 0;
  virtual TNavButtonSetKv GetNavigatorButtons() = 0;
  virtual void SetNavigatorButtons(TNavButtonSetKv Value) = 0;
  virtual TGridSBItemsKv GetNavigatorVisibleItems() = 0;
  virtual void SetNavigatorVisibleItems(TGridSBItemsKv Value) = 0;
  // The navigator's search panel control; setting one parents it to the navigator.
  virtual TSearchPanelControlKv* GetNavigatorSearchPanel() = 0;
  virtual void SetNavigatorSearchPanel(TSearchPanelControlKv* Control) = 0;
  // The navigator takes its optimal width again.
  virtual void NavigatorResetWidth() = 0;
};
// Makes the grid's scroll-bar panel control of the kind; by default the base grid's plain one.
using TDBGridScrollBarPanelFactory = TGridScrollBarPanelControlKv* (*)(TCustomDBGridKv* Grid, TScrollBarKind Kind);
extern TDBGridScrollBarPanelFactory DBGridScrollBarPanelFactory;
TGridScrollBarPanelControlKv* DefaultDBGridScrollBarPanel(TCustomDBGridKv* Grid, TScrollBarKind Kind);

// ---- Design-time controller ------------------------------------------------------------------------------
// A design environment's controller. Nothing in this system sets it; every call is guarded by the
// grid's FNoDesigntControler and design-mode checks.
class IDBGridKvDesignControlerKv {
 public:
  virtual ~IDBGridKvDesignControlerKv() = default;
  virtual void RegisterGrid(TCustomDBAxisGridKv* Grid) = 0;
  virtual void UnregisterGrid(TCustomDBAxisGridKv* Grid) = 0;
  virtual void GridWindowCreated(TCustomDBAxisGridKv* Grid) = 0;
  virtual TCollectionItemClass DesignInfoItemClass() = 0;
};
extern IDBGridKvDesignControlerKv* DBGridKvDesignControler;
