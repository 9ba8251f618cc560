#pragma once
// The title cells of the data grid (the grid's operations are declared with the grid): how a title
// cell's drawing parameters are formed, the default title painting with its image, sort marker,
// sort index and in-title filter button, and the merged captions of multi-level titles, drawn
// once per paint. The room rule of the caption is a free function of its widths.

#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

// What a title keeps of its sort marker and sort index when the caption's room is short.
struct TTitleSortRoomKv {
  Integer TextWidth = 0;  // the caption's room after the marker and index took theirs
  bool Marker = false;
  bool Index = false;
};

// TextWidth: the caption's room before the marker; HasMarker: the title shows a marker (it takes
// 16 pixels); IndexWidth: the sort index's text width (0 without one); ImageWidth: the title
// image's width (0 without one). A room narrower than the image drops the marker first, then the
// index.
TTitleSortRoomKv TitleSortRoomKv(Integer TextWidth, bool HasMarker, Integer IndexWidth, Integer ImageWidth);
