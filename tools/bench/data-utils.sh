#!/bin/bash
# The bookmark list's search and the tree list's walks at 1k, 10k and 100k entries: time per
# operation. Builds its own Release tree (first run: several minutes) in ${QAL_BENCH_BUILD:-build-bench}.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target datautils_bench
"$root/tools/wine-run.sh" "$build/bin/datautils_bench.exe" "$@"
