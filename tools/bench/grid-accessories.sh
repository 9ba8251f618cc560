#!/bin/bash
# The grid accessories' steps, each timed beside its references in one run under a Turkish user,
# over an in-memory table of [records] records (id, Turkish name, amount BCD, date, Boolean,
# 40-character note) under a data grid with six columns and a sum footer: the whole grid exported
# as text, Unicode text and CSV against a direct loop over the table writing the same bytes (and
# SQLite stepping a table of the same display texts for CSV); the exported text imported into an
# empty table against a direct loop of Append, AsString and Post, with SQLite's INSERT in one
# transaction as the second reference. Step rich: the whole grid as RTF and as an XML spreadsheet
# against direct loops writing the same bytes, and the XML export whose OnGetCellParams gives the
# rows 64 backgrounds against one background. Step clipboard: the interchange format ("VCLDBIF")
# written and read against direct loops of the same typed values, a copy of all rows to the
# clipboard against the six exports alone, a paste of the copied interchange format into an empty
# table against a paste of the copied Unicode text. Step lookup: a 20-row lookup grid view-scrolled over
# 1,000,000 records (QAL_LOOKUP_RECORDS) with an index on the key: 10,000 KeyValue assignments of
# random keys (QAL_LOOKUP_ASSIGNMENTS), painted and unpainted, against the table's indexed Locate
# of the same keys; 1,000 searches of three typed letters (QAL_LOOKUP_SEARCHES) against Locate with
# a partial key of the same texts. Step popupbox: a data grid's lookup column over 1,000,000 records
# (QAL_POPUP_RECORDS) dropping its popup box down on a key in the middle and painting it, 20 times
# (QAL_POPUP_DROPS), against a plain data grid of the box's size made, positioned, painted and
# freed. Step dragwin: 1,000 title drag window moves with a repaint (QAL_DRAGWIN_MOVES) against the
# grid's DefaultDrawTitleCell of the same title into a bitmap, with the move's parts and an empty
# form's repaint and move as the window system's floor. Step hitcount: the search panel's count of a find
# text in about 1 % of 1,000,000 x 4 cells (QAL_HITCOUNT_RECORDS) on its thread, this thread running
# a message loop with a 10 ms probe, against the panel's synchronous count; the probe's largest
# gap, the shortest time between interim totals and a key-down's time to end the count, for
# hand-overs of 5 ms and of one row (QAL_HITCOUNT_SLICES=5000 or 0: only that one). Step aggr:
# the navigator's sums (count, sum, average, minimum, maximum) of a whole-grid selection of
# 1,000,000 rows (QAL_AGGR_RECORDS) with a text, an integer and a BCD amount column, against
# SQLite's COUNT, SUM, AVG, MIN and MAX of the same values (goal: at most SQLite's time), the exact
# sum checked against SQLite's in integer cents. Then the
# dialogs (grid_dialogs_bench): a press of the find
# dialog over ${QAL_FIND_RECORDS:-1000000} records whose only match is the last (all columns, any
# part, case ignored) against the grid's LocateText with the same options; the columns setup
# dialog over 200 columns opened, and its write-back after hiding 100, against a direct loop in one
# update bracket of the column collection; the grid's filter drop-down form over 1,000,000 records
# with 100,000 distinct names (QAL_FILTERFORM_RECORDS) opened from the title, and each character of
# a three-character search typed into it against a plain loop of the same upper-cased substring
# test (QAL_DIALOG_STEPS=filterform: only that step; or find, columns). Each line prints the medians (rounds 2 and later), the
# ratio to the reference and whether the results agree.
#   grid-accessories.sh [records] [rounds]          (default 100,000 records, 5 rounds)
#   QAL_GRID_BENCHES=dialogs grid-accessories.sh    only the dialogs (or: impexp, the export,
#                                                   import and lookup program)
#   QAL_ACCESSORY_STEPS=lookup grid-accessories.sh  only the steps named (export, import, rich, clipboard, lookup,
#                                                   popupbox, dragwin, hitcount, aggr)
# SQLite and the Release bench tree come from sqlite-tree.sh; QAL_BENCH_JOBS caps the jobs (default 4).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/sqlite-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target grid_accessories_bench grid_dialogs_bench
if [ "${QAL_GRID_BENCHES:-all}" != dialogs ]; then
  QAL_ACCESSORY_STEPS="$QAL_ACCESSORY_STEPS" QAL_LOOKUP_RECORDS="$QAL_LOOKUP_RECORDS" \
    QAL_LOOKUP_ASSIGNMENTS="$QAL_LOOKUP_ASSIGNMENTS" QAL_LOOKUP_SEARCHES="$QAL_LOOKUP_SEARCHES" \
    QAL_HITCOUNT_RECORDS="$QAL_HITCOUNT_RECORDS" QAL_HITCOUNT_SLICES="$QAL_HITCOUNT_SLICES" QAL_AGGR_RECORDS="$QAL_AGGR_RECORDS" QAL_LOCALE=tr_TR \
    "$root/tools/wine-run.sh" "$build/bin/grid_accessories_bench.exe" "${1:-100000}" "${2:-5}"
fi
if [ "${QAL_GRID_BENCHES:-all}" != impexp ]; then
  QAL_LOCALE=tr_TR "$root/tools/wine-run.sh" "$build/bin/grid_dialogs_bench.exe" "${QAL_FIND_RECORDS:-1000000}" "${2:-5}"
fi
