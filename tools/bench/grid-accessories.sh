#!/bin/bash
# The grid accessories' steps, each timed beside its references in one run under a Turkish user,
# over an in-memory table of [records] records (id, Turkish name, amount BCD, date, Boolean,
# 40-character note) under a data grid with six columns and a sum footer: the whole grid exported
# as text, Unicode text and CSV against a direct loop over the table writing the same bytes (and
# SQLite stepping a table of the same display texts for CSV); the exported text imported into an
# empty table against a direct loop of Append, AsString and Post, with SQLite's INSERT in one
# transaction as the second reference. Each line prints the medians (rounds 2 and later), the
# ratio to the direct loop and whether the results agree.
#   grid-accessories.sh [records] [rounds]          (default 100,000 records, 5 rounds)
# SQLite and the -O2 bench tree come from sqlite-tree.sh; QAL_BENCH_JOBS caps the jobs (default 4).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/sqlite-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target grid_accessories_bench
QAL_LOCALE=tr_TR "$root/tools/wine-run.sh" "$build/bin/grid_accessories_bench.exe" "${1:-100000}" "${2:-5}"
