#!/bin/bash
# Paints, scrolls, jumps and hit-tests the base grid at 1,000 rows, 1,000,000 rows and 1,000,000
# rows of 3,000 pixels, side by side with a minimal owner-drawn list, and prints medians and ratios.
# Builds its own Release tree (first run: several minutes) in ${QAL_BENCH_BUILD:-build-bench}.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target grid_rows_bench
"$root/tools/wine-run.sh" "$build/bin/grid_rows_bench.exe" "$@"
