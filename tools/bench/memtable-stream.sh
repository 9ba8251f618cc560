#!/bin/bash
# The table's SaveToStream, LoadFromStream and LoadFromMemTableKv against the storage's own, at
# 1,000,000 records (or the count given), medians of five rounds and the ratios.
#   memtable-stream.sh [records]
# The Release bench tree is ${QAL_BENCH_BUILD:-build-bench} (configured here when missing; QAL_CCACHE=1
# compiles it through ccache); QAL_BENCH_JOBS caps the jobs (default 4).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target memtable_stream_bench
QAL_LOCALE=tr_TR "$root/tools/wine-run.sh" "$build/bin/memtable_stream_bench.exe" "$@"
