#pragma once
// Where a press starts sizing in the data grid (TCustomDBGridKv's CalcSizingState,
// CalcFrozenColSizingState, IsSizingHitTest, FrozenColSizingHitTest), the lines drawn while it
// sizes (DrawTraceSizingLine, PaintSizingLine), and the small overrides beside them
// (InvalidateHotTrackCell, GetColumnAtTitlePoint, ScrollByPixels). The zones themselves are
// functions of positions and the grid line width, so that they can be checked as tables.

#include <vector>

#include "framework/System.h"

// A frozen column's border at p is grabbed from p - Before to p - Before + Width, both ends
// included: a 7-pixel zone around thin lines, the line itself (from the border on) when it is
// wider than 6 pixels.
struct TDBGridKvBorderZone {
  Integer Before = 0;
  Integer Width = 0;
};
TDBGridKvBorderZone DBGridKvFrozenBorderZone(Integer LineWidth);
bool DBGridKvInFrozenBorderZone(Integer X, Integer Border, Integer LineWidth);

// The title area's frozen columns, as the zone search sees them.
struct TDBGridKvFrozenSizingGeometry {
  Integer Start = 0;            // the end of the indicator columns
  std::vector<Integer> Widths;  // the frozen columns' cell widths, without their line
  Integer FirstCol = 0;         // the grid column of the first of them
  Integer LineWidth = 1;
  Integer VisibleEnd = 0;       // the end of the visible rolling area
  Integer ClientWidth = 0;
};

struct TDBGridKvSizingHit {
  bool Hit = false;
  Integer Index = -1;  // the grid column sized
  Integer Pos = 0;     // the border
  Integer Offset = 0;  // border - X
};

// The frozen column whose border zone holds X (already mirrored for right to left). A border
// past the visible rolling area is not offered; when the rolling area ends exactly at the client
// width short of the frozen columns, the client width's edge sizes the column cut there.
TDBGridKvSizingHit DBGridKvFrozenColSizingAt(Integer X, const TDBGridKvFrozenSizingGeometry& G);

// The base grid's row sizing stands only on the indicator columns (ending at IndicatorEnd) and
// never with the row panel.
bool DBGridKvRowSizingStands(Integer X, Integer IndicatorEnd, bool RowPanel);
