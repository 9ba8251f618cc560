#pragma once
// Column widths of the data grid (ColumnWidths.cpp): cell widths written back into the columns,
// auto-fit weights kept in proportion, a block of selected columns sized together, the optimal
// width commands that measure titles, records and footers, and the heights of the multi-level
// title tree.

#include "framework/System.h"

// Value x Numerator / Denominator, rounded half away from zero, without overflow. A divisor of 0
// or less cannot scale: Value comes back as it was.
Integer DBGridKvScaleWidth(Integer Value, Integer Numerator, Integer Denominator);
