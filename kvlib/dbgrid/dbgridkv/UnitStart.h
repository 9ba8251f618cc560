#pragma once
// The grid unit's start and end, and what it hands every grid: the global style and center, the
// key short cuts and in-place search values, the glyph lists of the indicator and the sort
// markers, two scratch cell-parameter objects and the shared rows of the filter lists. Also the
// settings keeper's stand-ins for a column (its width) and for the columns (their order).

#include <vector>

#include "framework/Classes.h"
#include "framework/menus/ShortCut.h"
#include "kvlib/dbgrid/dbgridkv/FilterEdit.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/foundation/PropFilerKv.h"

class TCustomImageList;

// ---- Start and end ------------------------------------------------------------------------------

// Counted, so that nested pairs run once; the start needs the screen (after FrameworkStartup),
// starts the axis grid's unit first and the grid's accessories last (DBGridKvAccessoriesStartup).
// A missing glyph resource stops the start with the framework's resource error and leaves the
// unit ended.
void DBGridKvStartup();
// Ends the accessories, then frees the unit's objects in order (each reads nil afterwards); the
// style and center first let go of the grids that still use them.
void DBGridKvShutdown();

// ---- Short cuts and values (set by the start) -----------------------------------------------------

extern TShortCut DBGridKvInplaceSearchKey;
extern TShortCut DBGridKvInplaceSearchNextKey;
extern TShortCut DBGridKvInplaceSearchPriorKey;
extern TShortCut DBGridKvSetValueFromPrevRecordKey;
extern TShortCut DBGridKvFindDialogKey;
extern TShortCut DBGridKvSTFilterEditorKey;
// Milliseconds without typing that end an in-place search.
extern Integer DBGridKvInplaceSearchTimeOut;
// The in-place search's highlight, also the background of the indicator's search glyph (rebuilt
// only by BuildInplaceSearchGlyph).
extern TColor DBGridKvInplaceSearchColor;
extern TColor DBGridKvInplaceSearchTextColor;

// ---- Objects of the unit (nil before the start and after the end) --------------------------------

// The indicator's glyphs (6 x 11): current row, editing, inserting, selected, current and
// selected, current row on a dark background, and the in-place search glyph.
TCustomImageList* DBGridKvIndicatorImages();
// The sort markers (10 x 9): down, up, the drop-down sign, and the lighter down and up.
TCustomImageList* DBGridKvSortMarkerImages();
// Puts the search glyph (image 6 of the indicator list) on DBGridKvInplaceSearchColor again.
void BuildInplaceSearchGlyph();

// Scratch parameters for a column's row height and cell painting, and for a column's text value.
TColCellParamsKv* DBGridKvColumnCellParams();
TColCellParamsKv* DBGridKvColumnTextCellParams();

// The rows of the filter lists, one object of each kind for every list.
TPopupListboxItemKvLine* DBGridKvFilterLineItem();
// smUpKv or smDownKv; nil for smNoneKv.
TPopupListboxItemKvSort* DBGridKvFilterSortItem(TSortMarkerKv SortState);
TPopupListboxItemKvSpec* DBGridKvFilterSpecItem(TPopupListboxItemKvSpecType Type);
TPopupListboxItemKvData* DBGridKvFilterDataItem();

// The menus the center and the grids make on first use, owned by the screen; the unit's end frees
// those still there.
struct TDBGridKvSharedMenusKv {
  std::vector<TComponentRef<TComponent>> IndicatorTitleItems;
  TComponentRef<TComponent> IndicatorTitleMenu;
  TComponentRef<TComponent> CellMenu;
  std::vector<TComponentRef<TComponent>> SearchPanelOptionsItems;
};
TDBGridKvSharedMenusKv& DBGridKvSharedMenus();

// ---- Settings keeper stand-ins --------------------------------------------------------------------

// Stands in for a TColumnKv: its width is restored, never stored.
class TColumnKvPropertyInterceptor : public TStoragePropertyInterceptor {
  DECLARE_CLASS(TColumnKvPropertyInterceptor, TStoragePropertyInterceptor)
 public:
  using TStoragePropertyInterceptor::TStoragePropertyInterceptor;
  // Under the grid's AutoFitColWidths the width the fit starts from, else the column's width.
  void SetWidth(Integer Value);
  PUBLISHED_DECL(TColumnKvPropertyInterceptor);
};

// Stands in for a TDBGridColumnsKv: the column order as the columns' field names.
class TColumnsKvPropertyInterceptor : public TStoragePropertyInterceptor {
  DECLARE_CLASS(TColumnsKvPropertyInterceptor, TStoragePropertyInterceptor)
 public:
  using TStoragePropertyInterceptor::TStoragePropertyInterceptor;
  void Readed() override {}
  // Every column's field name in double quotes, in collection order, separated by commas.
  String GetColumnsIndex();
  // Gives the first column named by the I-th name the index I (the last index when I is past
  // it), inside one update bracket of the collection. Names without a column are skipped, and a
  // text that is no comma text changes what it can: nothing here raises.
  void SetColumnsIndex(const String& Value);
  PUBLISHED_DECL(TColumnsKvPropertyInterceptor);

 private:
  String FColumnsIndex;
};
