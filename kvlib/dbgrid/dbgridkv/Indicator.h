#pragma once
// The indicator column (the record-state glyph, record numbers, the row-selection check boxes and
// the indicator title), the filter row's cells and the corner between the scroll bars; the rows
// above the data. The grid's operations are declared with the grid; the record-number rule is a
// free function of its inputs.

#include "framework/SysUtils.h"

// The indicator's text for a row of record number RecNo: the number on the first and the last
// record (RecordCount), on the current row and on every Step-th record; between them a middle dot,
// or "-" halfway between two numbers when Step is even. Empty for a number below 1, for the
// current row while a record is inserted and for group and footer rows. A Step of 0 or below
// numbers only the ends and the current row.
String IndicatorRecNoTextKv(Integer RecNo, Integer Step, Integer RecordCount, bool CurrentRow, bool Inserting,
                            bool GroupRow);
