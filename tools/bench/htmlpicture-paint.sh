#!/bin/bash
# Paints a label-sized picture 10,000 times through THTMLPicture and reports how often it was
# decoded, the time per paint and the process's memory and handles before and after.
# Builds its own Release tree (first run: several minutes) in ${QAL_BENCH_BUILD:-build-bench}.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target htmlpicture_bench
"$root/tools/wine-run.sh" "$build/bin/htmlpicture_bench.exe" "$@"
