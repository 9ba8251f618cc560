#!/bin/bash
# The data grid's search panel without case over [records] records (default 1,000,000; four text
# columns of Turkish words and a number, one cell in a thousand with a soft hyphen, ß, a combining
# accent or a foreign letter), beside the panel's former road (each cell read unit by unit through
# the capitals, which missed the runs the user's comparison takes for the text) in a grid of its
# own over the same table: the search filter "kap" set until the filtered count is known, and the
# panel's count of the cells holding it. Each of [processes] fresh processes (default 7) times one
# round of each step, the sides taking turns at going first, so every figure is a first round in
# fresh memory; printed per user: the medians of both sides, the median of the processes' ratios
# (goal: at most 1.1; a process's two sides meet the same load), the load average at the start and
# the end, and whether both sides found the same rows and cells.
#   search-case.sh [records] [processes]
#   QAL_BENCH_LOCALES="tr_TR en_US de_DE" search-case.sh ...   the users (default: these three)
# The Release bench tree comes from bench-tree.sh; QAL_BENCH_JOBS caps the jobs (default 4).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/bench-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target search_case_bench
records=${1:-1000000}
processes=${2:-7}
load() { cut -d' ' -f1 /proc/loadavg; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
echo "build: $build ($(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt"), '$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$build/CMakeCache.txt")');" \
  "$records records, $processes processes per user"
for locale in ${QAL_BENCH_LOCALES:-tr_TR en_US de_DE}; do
  start=$(load)
  declare -A side=() ref=() ratio=() same=()
  for ((p = 0; p < processes; ++p)); do
    out=$(QAL_LOCALE=$locale "$root/tools/wine-run.sh" "$build/bin/search_case_bench.exe" "$records" $((p % 2)) | tr -d '\r')
    while read -r line; do
      step=$(field step "$line")
      side[$step]+="$(field side "$line") "
      ref[$step]+="$(field reference "$line") "
      ratio[$step]+="$(awk -v s="$(field side "$line")" -v r="$(field reference "$line")" 'BEGIN { print s / r }') "
      [ "$(field side_rows "$line")" = "$(field reference_rows "$line")" ] || same[$step]="DIFFER ($(field side_rows "$line") / $(field reference_rows "$line"))"
      [ -n "${same[$step]}" ] || same[$step]="same ($(field side_rows "$line"))"
    done < <(grep '^RESULT' <<<"$out")
  done
  echo "$locale (load average $start at the start, $(load) at the end): ms, median of $processes first rounds"
  for step in filter count; do
    s=$(tr ' ' '\n' <<<"${side[$step]}" | grep . | median)
    r=$(tr ' ' '\n' <<<"${ref[$step]}" | grep . | median)
    q=$(tr ' ' '\n' <<<"${ratio[$step]}" | grep . | median)
    awk -v st="$step" -v s="$s" -v r="$r" -v q="$q" -v same="${same[$step]}" \
      'BEGIN { printf "  %-7s | runs %9.1f | former road %9.1f | ratio %5.2f (goal <= 1.1) | %s\n", st, s / 1000, r / 1000, q, same }'
  done
  unset side ref ratio same
done
