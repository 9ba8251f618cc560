#pragma once
// The data grid's hints (TCustomDBGridKv's part in Hints.cpp). Titles and footers show their text
// as a hint, over the cell, when it does not fit (or a right-aligned text is cut off on the
// right); data cells go through OnDataHintShow of the grid and the column, then the axis grid's
// data hint. The hint pause is 0 over cells whose tooltips are on. Hints show in THintWindowKv
// with the grid's hint font, which starts as the screen's hint font.

#include "framework/controls/Alignment.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGridInteraction.h"

// What OnDataHintShow may change before a data cell's hint shows.
class TDBGridKvDataHintParams : public TDBAxisGridDataHintParamsKv {
  DECLARE_CLASS(TDBGridKvDataHintParams, TDBAxisGridDataHintParamsKv)
 public:
  TDBGridKvDataHintParams() = default;
};

// The hint's left for a text of measured width W whose right end is E in a rectangle starting at
// Left, as the alignment places it (left: Left - 1; right: E - W - 6; centre: over the middle).
Integer DBGridKvHintLeft(TAlignment Alignment, Integer Left, Integer E, Integer W);
