#pragma once
// Navigation and editing in a grouped data grid (TCustomDBGridKv's operations in
// GroupedNavigation.cpp; the grid's operations are declared with the grid). The current row of a
// grouped grid is a node of its group tree (a group row, a record row or a group footer row),
// while the dataset can stand on records only: every move of the one keeps the other in step,
// guarded by FInternalUpdatingDatasetPos so that the dataset's scroll notice does not move the
// node back. Moves by rows, to the first and the last row, the keys of group and footer rows,
// inserting and appending records into the right group, and Escape on a record being inserted
// inside a group (which returns to the record before without posting anything) live here.
