#pragma once
// The data grid's hover states and the repaints that keep them and the selection current
// (TCustomDBGridKv's UpdateHotTrack, CanHotTrackCell, GetCellButtonAt, the cell text bounds under
// the mouse, EditingChanged, UpdateSelectionActive and SelectionChanged in HotTrack.cpp; the
// grid's operations are declared with the grid). A move repaints exactly what its hover change
// touched: the old and new hot cells, whole rows for a hot row, the title row when its filter
// buttons show while the mouse is over it.

#include "framework/System.h"

// The hot button of the indicator cell (1 over the row-selection check box, else -1): the check
// box lies BoxWidth wide left of the 11-pixel glyph area (when GlyphShown) at the cell's right
// edge CellRight.
Integer DBGridKvIndicatorHotButton(Integer X, Integer CellRight, Integer BoxWidth, bool GlyphShown);
