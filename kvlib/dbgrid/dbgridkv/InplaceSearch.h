#pragma once
// Text location and in-place incremental search of the data grid (TCustomDBGridKv's part in
// InplaceSearch.cpp). LocateText hands every text search (the find dialog's, the search
// panel's, the in-place search's) to the grid center. In-place search extends a typed prefix
// key by key over the current column, moving to the first record whose cell begins with it; the
// prefix takes the case and form of the value found, and the mode ends after a time-out on the
// grid's own timer, or by a key or a caller. The registered text highlights (the lookup grid's)
// are drawn into the cells of their columns.
