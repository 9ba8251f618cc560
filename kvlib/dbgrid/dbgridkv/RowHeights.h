#pragma once
// The heights of the grid's data, footer and group footer rows (TCustomDBGridKv's row heights in
// RowHeights.cpp). A data row is as high as its record needs when the rows fit their records
// (dghAutoFitRowHeight), each row read through instant reading, never by moving the dataset.
// A height already counts the row line, as the standard data row height does.

#include <vector>

#include "framework/System.h"

class TCustomDBGridKv;

class TFont;

// The height a group footer row needs: for the tallest of its column items' fonts ("Wg"), the
// footer parameters' RowLines lines plus their RowHeight when either is set, else one line and
// the cell margin (1 on a flat grid, 3 otherwise); plus the row line with dgRowLines. At least 1.
Integer DBGridKvGroupFooterAutoHeight(TCustomDBGridKv* Grid, const std::vector<TFont*>& ItemFonts);
