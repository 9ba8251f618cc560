#!/bin/bash
# The grid accessories' dialogs, each beside its reference in one run: a press of the find dialog
# over an in-memory table of [records] records whose only match is the last (all columns, any part,
# case ignored) against the grid's LocateText with the same options; the columns setup dialog over
# 200 columns opened, and its write-back after hiding 100, against a direct loop in one update
# bracket of the column collection.
#   grid-accessories.sh [records] [rounds]      (default 1,000,000 records, 5 rounds)
# Builds its own -O2 tree (first run: several minutes) in ${QAL_BENCH_BUILD:-build-bench}.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target grid_accessories_bench
QAL_LOCALE=tr_TR "$root/tools/wine-run.sh" "$build/bin/grid_accessories_bench.exe" "${1:-1000000}" "${2:-5}"
