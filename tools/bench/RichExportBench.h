#pragma once
// The rich writers' step of the grid accessories benchmark (RichExportBench.cpp).

class TDataSet;
class TDBGridKv;

// RTF and XML spreadsheet export of the whole grid against direct loops over the table writing
// the same bytes; the XML export with 64 row backgrounds against one background. Prints a line
// each; false when a result differs.
bool StepRichExport(TDataSet* Table, TDBGridKv* Grid, int Rounds);
