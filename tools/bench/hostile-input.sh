#!/bin/bash
# Builds the hostile-input benchmark in the Release bench tree and runs it under Wine.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target hostile_input_bench
exec "$root/tools/wine-run.sh" "$build/tools/bench/hostile_input_bench.exe"
