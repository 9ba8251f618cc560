#!/bin/bash
# The axis grid's lookup cache: 100,000 random keys over lookup tables of 1,000, 100,000 and
# 1,000,000 rows against a sorted std::vector searched by std::lower_bound, the cache's fill against
# a First/Next read of the same fields, and the cache-off Lookup, in one run. The rows sit in an
# in-memory table.
#   lookup-cache.sh [largest rows] [keys]
# Builds its own Release tree (first run: several minutes) in ${QAL_BENCH_BUILD:-build-bench}.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target lookup_bench
"$root/tools/wine-run.sh" "$build/bin/lookup_bench.exe" "$@"
