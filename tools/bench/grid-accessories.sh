#!/bin/bash
# The grid accessories' steps, each timed beside its reference in one run under a Turkish user;
# each step prints its median (rounds 2 and later) beside the reference's, the ratio and whether
# both sides came to the same result.
#   grid-accessories.sh [records] [rounds] [assignments] [searches]
#                       (default 1,000,000 records, 5 rounds, 10,000 assignments, 1,000 searches)
#   QAL_ACCESSORY_STEPS=lookup grid-accessories.sh  only the steps named (a comma list; default all)
# Steps: lookup (a stand-alone lookup grid of 20 rows view-scrolled over an in-memory table with
# an index on the key: 10,000 KeyValue assignments of random keys, painted and unpainted, against
# the table's indexed Locate of the same keys; 1,000 searches of three typed letters against
# Locate with a partial key of the same texts).
# The -O2 bench tree comes from bench-tree.sh; QAL_BENCH_JOBS caps the jobs (default 4).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target grid_accessories_bench
QAL_ACCESSORY_STEPS="$QAL_ACCESSORY_STEPS" QAL_LOCALE=tr_TR "$root/tools/wine-run.sh" "$build/bin/grid_accessories_bench.exe" "${1:-1000000}" "${2:-5}" "${3:-10000}" "${4:-1000}"
