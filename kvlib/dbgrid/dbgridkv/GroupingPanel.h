#pragma once
// The grouping panel above the data grid's titles (TCustomDBGridKv's operations in
// GroupingPanel.cpp; the grid's operations are declared with the grid). The panel holds one title
// box per active group level, laid out as a descending staircase joined by connector lines; the
// user groups by dragging a column title into it, regroups by dragging boxes within it, ungroups
// by dragging a box down onto the grid, and reverses a level's sort order by clicking its box.
// The panel and the in-grid search panel above it make the grid's top indent.
//
// A drag over the panel is held in dgsGroupPanelTitleMoving: FGroupDataMovingIndex is the active
// level of a dragged box, or -1 for a column (of the base grid's or the row panel's column move)
// handed over by StartGroupPanelTitleMoving, which notes the column before it ends that move.
// Below the top indent TrackGroupPanelTitleMoving hands the drag back as a column move (with the
// box's level still in FGroupDataMovingIndex, so that dropping it on the grid ungroups).

#include "framework/Types.h"

class TCustomDBGridKv;

// The box of active level Index in the grid's client coordinates, as presses hit it (moved down by
// the panel's top, mirrored for right-to-left, 1 pixel in); empty outside the active levels.
TRect DBGridKvGroupPanelBoxHitRect(TCustomDBGridKv* Grid, Integer Index);
