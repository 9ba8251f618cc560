#!/bin/bash
# A restaurant's order lines in the in-memory table beside SQLite 3.50.4 built with the same flags in
# the same program (MemTableProductsBench.cpp, job orderlines, says what each step does), on the
# Release bench tree: [records] lines (an id, a code of ten characters, the day, a waiter's name of up
# to 30 characters with Turkish letters, the quantity, the table's number, the price), each side in a
# fresh process under a Turkish and then an English user. Prints per user the bytes a line the fill
# grew the process's private memory by (and each side's own count: the table's pool, SQLite's heap),
# the working set's peak over the steps beyond what the process held before them, each step's time in
# round 1 and as the median of the later rounds, their ratios (goals: bytes at most 1.2 times
# SQLite's, the peak at most 1.3 times, each step at most 1), whether all sides came to the same
# result and the load average. SQLite is taken in its default encoding (UTF-8, as a program gets
# it that asks for nothing) and, as a second reference ("SQLite-16"), keeping UTF-16 as the table
# does; both are given the texts as UTF-16 (sqlite3_bind_text16), as the program holds them.
#   orderlines-sqlite.sh [records] [rounds]        (default 1000000 records, 3 rounds)
#   QAL_BENCH_LOCALES="tr_TR" ...                  only those users (glibc locale names)
#   QAL_BENCH_PROCESSES=7 ...                      N processes a side and user (default 1), the
#                                                  sides in turn: each step's line then shows the
#                                                  medians over the processes (memory too) and their
#                                                  ratios, and a line for each turn of the sides follows
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/sqlite-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target products_bench
records=${1:-1000000}
rounds=${2:-3}
locales=${QAL_BENCH_LOCALES:-tr_TR en_US}
processes=${QAL_BENCH_PROCESSES:-1}
echo "$(bench_flags)" "$records records, $rounds rounds; $(nproc) cores"
[ "$processes" = 1 ] || echo "$processes processes a side, the sides in turn; figures are medians over them"
status=0
sides=(table sqlite sqlite16)
# The figures NAME of the lines starting with PATTERN of side 0 (table), 1 (SQLite) or 2 (SQLite-16),
# a process a line.
pick() { local p; for ((p = $1; p < ${#out[@]}; p += ${#sides[@]})); do field "$3" "$(grep "^$2" <<<"${out[p]}")"; done; }
for locale in $locales; do
  echo
  echo "=== user locale $locale"
  from=$(load)
  # Each process lands in a fast or a slow mode for its whole life: the sides take turns, so that a
  # drift of the machine falls on all.
  out=()
  for ((p = 0; p < processes; p++)); do
    for side in "${sides[@]}"; do
      o=$(QAL_LOCALE=$locale "$root/tools/wine-run.sh" "$build/bin/products_bench.exe" orderlines "$side" "$records" "$rounds" | tr -d '\r')
      if ! grep -q '^MEMORY ' <<<"$o"; then
        echo "the $side side failed" >&2
        status=1
      fi
      out+=("$o")
    done
  done
  [ "$status" = 0 ] || continue
  echo "load average $from-$(load)"
  m=()
  for s in 0 1 2; do
    for what in bytesperline ownperline peakmb; do m+=("$(pick $s 'MEMORY ' $what | median)"); done
  done
  awk -v m="${m[*]}" 'BEGIN {
    split(m, v, " ")
    printf "%-28s %10s %10s %8s %10s %8s\n", "memory", "table", "SQLite", "ratio", "SQLite-16", "ratio"
    printf "%-28s %10.1f %10.1f %8.2f %10.1f %8.2f%s\n", "bytes a line (private)", v[1], v[4], v[1] / v[4], v[7], v[1] / v[7],
           (v[1] / v[4] > 1.2 ? "  OVER 1.2" : "")
    printf "%-28s %10.1f %10.1f %8.2f %10.1f %8.2f\n", "bytes a line (own count)", v[2], v[5], v[2] / v[5], v[8], v[2] / v[8]
    printf "%-28s %10.1f %10.1f %8.2f %10.1f %8.2f%s\n", "peak working set, MB", v[3], v[6], v[3] / v[6], v[9], v[3] / v[9],
           (v[3] / v[6] > 1.3 ? "  OVER 1.3" : "")
  }'
  printf '%-8s | %8s %8s | %8s %8s | %-6s %-6s | %9s %8s | %-6s %-6s | %s\n' step "table 1" later "SQLite 1" later ratio1 later \
    "SQLite-16" later ratio1 later result
  for step in append group locate sort filter save load; do
    same="same result"
    [ "$( (pick 0 "STEP $step " digest; pick 1 "STEP $step " digest; pick 2 "STEP $step " digest) | sort -u | wc -l)" = 1 ] ||
      { same="RESULTS DIFFER"; status=1; }
    awk -v step="$step" -v a1="$(pick 0 "STEP $step " round1 | median)" -v al="$(pick 0 "STEP $step " later | median)" \
        -v b1="$(pick 1 "STEP $step " round1 | median)" -v bl="$(pick 1 "STEP $step " later | median)" \
        -v c1="$(pick 2 "STEP $step " round1 | median)" -v cl="$(pick 2 "STEP $step " later | median)" -v same="$same" 'BEGIN {
      printf "%-8s | %8.3f %8.3f | %8.3f %8.3f | %-6.2f %-6.2f | %9.3f %8.3f | %-6.2f %-6.2f | %s%s\n", step, a1, al, b1, bl,
             a1 / b1, al / bl, c1, cl, a1 / c1, al / cl, same, (a1 / b1 > 1 || al / bl > 1 ? "  OVER 1" : "")
    }'
    [ "$processes" = 1 ] ||
      paste <(pick 0 "STEP $step " round1) <(pick 0 "STEP $step " later) <(pick 1 "STEP $step " round1) \
        <(pick 1 "STEP $step " later) <(pick 2 "STEP $step " round1) <(pick 2 "STEP $step " later) |
        awk '{ printf "  #%-5d | %8.3f %8.3f | %8.3f %8.3f | %-6s %-6s | %9.3f %8.3f |\n", NR, $1, $2, $3, $4, "", "", $5, $6 }'
  done
done
exit $status
