#pragma once
// The data grid's editing actions and sort marking (TCustomDBGridKv's part in Actions.cpp). The
// framework's standard edit actions (cut, copy, paste, select all, delete) reach the grid through
// ExecuteAction and UpdateAction: the data link has the first word, then, while the grid has the
// focus, the command runs the grid accessory's clipboard or delete routine when EditActions allows
// it, its check passes and the routine is installed. The same checks enable the grid's popup menu
// items and its editing short cuts. A Ctrl-held title click changes sort markers without sorting;
// the sorting is applied when Ctrl goes up or the focus leaves the grid and its cell editor.

#include "kvlib/dbgrid/dbgridkv/GridOptions.h"

class TBasicAction;
class TCustomDBGridKv;

// The standard edit command Action stands for; false for any other action.
bool DBGridKvEditCommandOf(TBasicAction* Action, TGridEditActionKv& Command);

// The clipboard interchange format of the family's grids ("VCLDBIF"), registered on first use.
Word DBGridKvInterchangeFormat();
