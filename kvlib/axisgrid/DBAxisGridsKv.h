#pragma once
// DBAxisGridsKv: the data-aware axis grid and its column model. The grid and its data link
// (dbaxisgrids/AxisGrid), the bar and the parts it owns (dbaxisgrids/AxisBar, AxisBarParts,
// AxisCellParams) and the bars collection (dbaxisgrids/AxisBars); cell drawing (CellDrawing), the
// in-cell place boxes (PlaceBoxes) and the line parameters and border (LineParams); the grid's
// interaction and data hints (AxisGridInteraction) and the edit buttons' call parameters
// (EditButtons); the bar's value services (BarValues), the cell buttons (CellButtons) and the
// shared center with the unit's start and end (Center); the drop-down list settings and the seam
// to the data-list box (DropDownBox); the cell editor (InplaceEdit) and its drop-down lists
// (InplaceEditLists).

#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBars.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisCellParams.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGridInteraction.h"
#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"
#include "kvlib/axisgrid/dbaxisgrids/EditButtons.h"
#include "kvlib/axisgrid/dbaxisgrids/LineParams.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/axisgrid/dbaxisgrids/DropDownBox.h"
#include "kvlib/axisgrid/dbaxisgrids/BarValues.h"
#include "kvlib/axisgrid/dbaxisgrids/CellButtons.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
