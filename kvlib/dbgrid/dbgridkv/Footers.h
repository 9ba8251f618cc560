#pragma once
// The footer rows below the data: a column footer's value text (a total of the sum list, a field
// of the current record or a fixed text), the painting of the column footer rows and of the
// grid-level group totals above them, the footer row count and repaint, and the sum list's notices
// to the grid. The grid's operations are declared with the grid; the number formats are free
// functions of their inputs.

#include "framework/SysUtils.h"
#include "framework/Variants.h"

class TField;

// The text of a sum, average, minimum or maximum Value of Field. DisplayFormat (the footer's, else
// the field's own) formats it; without one the field's type picks the general format at 15
// digits (a float or FMT BCD field: its Precision), or the currency format with the application's
// currency decimals for a field with its Currency flag. Null gives an empty text.
String FooterAggregateTextKv(const Variant& Value, TField* Field, const String& DisplayFormat);

// The text of a record count: formatted as a number by DisplayFormat, else the bare count. Null
// gives an empty text.
String FooterCountTextKv(const Variant& Value, const String& DisplayFormat);
