#pragma once
// The data grid's accessories, started and ended together: export and import with the clipboard's
// cut, copy, paste and delete; the find dialog; the title filter lists; the custom filter and
// columns dialogs; the search panel with its hit count, the navigator and the title drag window;
// the lookup grid (its class registration, style hooks and the list box a column drops down).
// Each unit hands itself to the grid through the grid's seams (kvlib/dbgrid/dbgridkv/Seams.h).
//
// DBGridKvStartup runs the start and DBGridKvShutdown the end. A static object in each unit did
// this before, which put an accessory in the program only when something else drew its file in
// (a unity batch did; a library compiled file by file did not): this call is what links them.

// Counted, so that nested pairs run once. The start needs the screen (after FrameworkStartup). A
// seam the program filled with a routine of its own before the start keeps it.
void DBGridKvAccessoriesStartup();
// Empties the seams the start filled (those a program set to its own routines stay).
void DBGridKvAccessoriesShutdown();
