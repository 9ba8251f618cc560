#pragma once
// The data grid's mouse handling (TCustomDBGridKv's MouseDown, MouseMove and MouseUp in Mouse.cpp;
// the grid's operations are declared with the grid). A press decides which area it fell into and
// starts what belongs there: title buttons and sort clicks, the in-title filter button, column
// sizing (traced live with dghTraceColSizing), column selection, row, rectangle and indicator
// selection, dragging selected cells, check-box cells and in-cell controls, double clicks. A move
// tracks what the press started; a release completes it. Every release leaves the grid in its
// normal mouse state with the capture released and the tracking timer stopped.

#include "framework/System.h"

class TColumnKv;

// The width a traced column takes at sizing position Pos when its left edge is at Start: never
// below 1.
Integer DBGridKvTracedColWidth(Integer Pos, Integer Start);

// Whether a traced width at sizing position Pos may be applied while the columns fit the client
// width: one pixel stays free for every column after SizingIndex (of ColumnCount columns and a
// rolling area ending at RolBoundary).
bool DBGridKvTracedWidthFits(Integer Pos, Integer RolBoundary, Integer SizingIndex, Integer ColumnCount);

namespace mousekv {
// A column whose cells step their value on a click (check boxes, key image lists).
bool IsCheckType(TColumnKv* Column);
}  // namespace mousekv
