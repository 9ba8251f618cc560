#pragma once
// Moving columns by their titles: in the plain grid the moved title follows the mouse in the
// title drag window (with its landing marker) while the base grid tracks the move; in the row
// panel the grid moves, sizes and fills columns inside the panel itself (ColumnMoving.cpp).

#include "framework/Types.h"

// The title drag window's bounds: the source title cell grown by 2 pixels, left at the mouse less
// the press's distance from the cell's origin, 5 pixels above the cell; then stretched so that it
// reaches the landing line at LineX (4 pixels past it on the side it lies on).
TRect DBGridKvTitleDragBounds(const TRect& Source, Integer LineX, Integer MouseX, Integer OriginDistance);

// The landing line of a moved title: left of the target cell (right-to-left: its right edge) less
// 1, or the last cell's far edge past the last column; held between the fixed boundary and the
// start of the trailing columns (or the end of the rolling cells, when that comes first).
Integer DBGridKvTitleDragLineX(const TRect& Target, bool PastLast, bool RightToLeft, Integer FixedBoundary,
                               Integer ContraStart, Integer RollingEnd);
