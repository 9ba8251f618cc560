#pragma once
// The space the cells leave empty (TCustomDBGridKv::FillEmptyArea in EmptyArea.cpp): below the
// last row each column's space continues its colour and, with extended vertical lines, its
// lines (solid or fading into the grid colour); right of the last column the title, filter,
// footer and data rows continue as the line parameters' HorzEmptySpaceStyle asks, the selection
// band included.
