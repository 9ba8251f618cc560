#pragma once
// DBGridKv: the data grid. The grid and its published form (dbgridkv/Grid: TCustomDBGridKv,
// TDBGridKv, the data link TGridDataLinkKv) with its option sets and event types (GridTypes); its
// layout pass (Layout), rows and heights (RowLayout), instant reading of other rows (InstantRead)
// and loading status (LoadingStatus); the overrides with plain answers (PlainAnswers); the columns (Columns,
// ColumnFooters, ColumnFilter); the parameter objects (Params); the selection and selected rows
// (Selection, BookmarkList); the filter row (FilterRow, FilterEdit, FilterLists) with its editing and
// applying (FilterEditing), the search panel settings (SearchPanel) and the search filter
// (SearchFilter), the dataset-feature providers (DataSetFeatures), the grouping (GroupingLevels, over the DBGridKvGrouping unit), group row
// parameters (GroupRows), navigation and editing in grouped mode (GroupedNavigation) and the
// grouping panel (GroupingPanel); the title cells and the multi-level titles (Titles, MultiTitle); the
// indicator and filter-row cells (Indicator); the cell border lines (CellLines); the row panel and
// the row detail panel (RowPanel, RowDetailPanel), moving columns by their titles and editing the
// row panel's layout by mouse (ColumnMoving); the empty-data text (EmptyDataInfo); the cell
// text marks (TextMarks), the saved layouts (Layouts) and the popup menus (Menus); the mouse
// handling (Mouse) and the hover states with their repaints (HotTrack); the global style and
// center (Style, Center); the painting of the data cells (DataCells); the cell editor
// (InplaceEdit); text location and in-place search (InplaceSearch); the scroll-bar settings and
// the search panel's place (ScrollBars); where the grid accessories plug in (Seams); and the unit's
// start and end with its short cuts, glyphs and the settings keeper's column stand-ins
// (UnitStart); the keyboard (Keyboard); the editing actions and sort marking (Actions), the
// window messages and timer scrolling (Messages), the hints (Hints) and the footer rows' values
// and painting (Footers); the tree view of an in-memory table (TreeView), record moving and the
// end of tracking (RecordMoving), and the column widths, optimal widths and multi-title heights
// (ColumnWidths); the sizing zones and lines (Sizing) and the painting of the empty space (EmptyArea).
// The search panel control is the SearchPanelsKv unit's.

#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Layout.h"
#include "kvlib/dbgrid/dbgridkv/LoadingStatus.h"
#include "kvlib/dbgrid/dbgridkv/RowLayout.h"
#include "kvlib/dbgrid/dbgridkv/PlainAnswers.h"
#include "kvlib/dbgrid/dbgridkv/Actions.h"
#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/dbgrid/dbgridkv/CellLines.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/ColumnMoving.h"
#include "kvlib/dbgrid/dbgridkv/ColumnWidths.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/DataCells.h"
#include "kvlib/dbgrid/dbgridkv/DataSetFeatures.h"
#include "kvlib/dbgrid/dbgridkv/EmptyArea.h"
#include "kvlib/dbgrid/dbgridkv/EmptyDataInfo.h"
#include "kvlib/dbgrid/dbgridkv/FilterEdit.h"
#include "kvlib/dbgrid/dbgridkv/FilterEditing.h"
#include "kvlib/dbgrid/dbgridkv/FilterLists.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Footers.h"
#include "kvlib/dbgrid/dbgridkv/GroupRows.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/GroupedNavigation.h"
#include "kvlib/dbgrid/dbgridkv/GroupingPanel.h"
#include "kvlib/dbgrid/dbgridkv/Hints.h"
#include "kvlib/dbgrid/dbgridkv/HotTrack.h"
#include "kvlib/dbgrid/dbgridkv/Indicator.h"
#include "kvlib/dbgrid/dbgridkv/InplaceEdit.h"
#include "kvlib/dbgrid/dbgridkv/Keyboard.h"
#include "kvlib/dbgrid/dbgridkv/Layouts.h"
#include "kvlib/dbgrid/dbgridkv/Menus.h"
#include "kvlib/dbgrid/dbgridkv/Messages.h"
#include "kvlib/dbgrid/dbgridkv/InplaceSearch.h"
#include "kvlib/dbgrid/dbgridkv/Mouse.h"
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/Position.h"
#include "kvlib/dbgrid/dbgridkv/RecordMoving.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowHeights.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/ScrollBars.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/SearchFilter.h"
#include "kvlib/dbgrid/dbgridkv/SearchPanel.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"
#include "kvlib/dbgrid/dbgridkv/Sizing.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/dbgrid/dbgridkv/TextMarks.h"
#include "kvlib/dbgrid/dbgridkv/Titles.h"
#include "kvlib/dbgrid/dbgridkv/TreeView.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
