#pragma once
// Saved grid layouts: the column order, widths, sort markers, visibility, drop-down sizes and
// row-panel places of a data grid, and its row height, kept in the registry, an ini file or a
// settings keeper. The operations are TCustomDBGridKv's (Grid.h); the free routines here are the
// pieces they share.

#include <vector>

#include "framework/System.h"
#include "kvlib/dbgrid/dbgridkv/GridOptions.h"

class TComponent;
class TCustomDBGridKv;

// A grid's restore flags as column flags: the low four bits stay, the drop-down and row-panel bits
// move down one place, the row height has no column counterpart.
TColumnKvRestoreParams GridRestoreToColumnRestore(TDBGridKvRestoreParams Params);

// The section a component's layout is kept under when none is given: the owners' names up to the
// form, dot-separated, after the form's class name ("TForm1Frame1.Grid1", "TForm1Grid1"); a form
// itself gives its class name, no component the empty name.
String ComponentSectionName(TComponent* Component);

// The words of a saved value: commas and spaces separate, a run of them counts as one.
std::vector<String> LayoutValueWords(const String& Value);
// The 1-based word N as a decimal integer; Default when missing or not a number.
Integer LayoutValueWord(const std::vector<String>& Words, Integer N, Integer Default);
