#pragma once
// The rows of a column's filter list as the grid center fills them by default: the command rows
// (sorting, clearing, applying, the custom filter, all, non-empties, empties) and the column's
// distinct values, restricted by what the other columns filter. The center's two standard
// fillers live in FilterLists.cpp; this header gives the value list they read.

class TColumnKv;
class TCustomDBGridKv;

class IMemTableDataFieldValueListKv;

// The column's distinct-value list, made on the first call and kept by the column: over the
// lookup's keys or display texts, the filter's list source, or the grid's in-memory table. Nil
// when the grid offers none.
IMemTableDataFieldValueListKv* DBGridKvColumnFilterValueList(TCustomDBGridKv* Grid, TColumnKv* Column);
