#!/bin/bash
# The framework's memory manager against the C runtime's heap (malloc/free) on small blocks, Strings
# and threads, and the cost of a thread-local lookup; medians of 5 rounds, side by side.
#   memory-manager.sh [operations per round]
# QAL_BENCH_HEAP=crt in the environment runs memtable-sqlite.sh's storage part and memtable-stream.sh
# on the C runtime's heap instead, for a before and after from one build.
# The Release bench tree is ${QAL_BENCH_BUILD:-build-bench} (configured here when missing; QAL_CCACHE=1
# compiles it through ccache); QAL_BENCH_JOBS caps the jobs (default 4).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target memory_manager_bench
"$root/tools/wine-run.sh" "$build/bin/memory_manager_bench.exe" "$@"
