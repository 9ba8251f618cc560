#!/bin/bash
# Lays out 1 KB, 10 KB and 100 KB of marked-up text with word wrap and prints the time per KB.
# Builds its own Release tree (first run: several minutes) in ${QAL_BENCH_BUILD:-build-bench}.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target markup_layout_bench
"$root/tools/wine-run.sh" "$build/bin/markup_layout_bench.exe" "$@"
