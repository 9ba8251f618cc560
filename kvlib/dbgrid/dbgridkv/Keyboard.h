#pragma once
// The data grid's keyboard (TCustomDBGridKv's part in Keyboard.cpp): KeyDown runs its steps in a
// fixed order (OnKeyDown, the way up into the filter row, the right-to-left swap, group rows, the
// grid-wide short cuts, then the Ctrl and plain key tables and the clearing of check-box cells);
// Shift moves grow or shrink a row selection around its anchor, or a rectangle of cells; Tab and
// Down past the end append a record where the grid may; typed characters go to in-place search or
// to the search panel instead of the editor where the options say so. Nothing here raises: a key
// that the options, the allowed operations or the dataset forbid is skipped.
