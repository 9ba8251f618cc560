#!/bin/bash
# Paints, scrolls and jumps the axis grid's data cells (six bars) over an in-memory table of 1,000
# and 1,000,000 records, side by side with a text grid of the same visible cells; prints medians,
# ratios and the place boxes made by repaints. Builds its own Release tree (first run: several minutes)
# in ${QAL_BENCH_BUILD:-build-bench}.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target axis_cells_bench
"$root/tools/wine-run.sh" "$build/bin/axis_cells_bench.exe" "$@"
