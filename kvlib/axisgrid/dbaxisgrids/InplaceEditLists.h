#pragma once
// The in-place editor's drop-down lists (TDBAxisGridInplaceEdit, declared in InplaceEdit.h): the
// pick list, the bar's data-list box, the calendar and the calculator, one at a time for the edit
// style, and the MRU popup beside them; how each is filled, sized and placed, and how closing it
// writes the grid's edit values. These routines are the rules the lists share with their tests.

#include "framework/Variants.h"

// Where the calculator starts: the editor's text as a number, 0 for an empty text or one that is
// no number.
Double CalculatorStartValueKv(const String& Text);
// Whether a calculator's value is a number to accept (an error state is not).
bool IsCalculatorNumberKv(const Variant& Value);
