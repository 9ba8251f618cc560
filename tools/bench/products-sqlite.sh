#!/bin/bash
# The in-memory table as a new user of the family meets it, beside SQLite 3.50.4 built with the same
# flags in the same program (MemTableProductsBench.cpp says what each job does), on the Release bench
# tree: a library user's build (docs/using-the-libraries.md). A table of products (code "P-0001234",
# a name of 20-30 characters, category, price, stock, date, active, memo) of [records] records;
# each job runs on each side in a fresh process, under a Turkish user and then an English one, so
# that round 1 is the first the process does after making its rows. Prints per user and job the
# table's time and SQLite's in round 1 and as the median of the later rounds, and round 1's time on
# the timing thread's processor (steadier than the clock on a busy machine), their ratios (goal: at
# most 1 in round 1), whether both came to the same result, and the load average at the job's start
# and end (the clock's figures count only under a load average of 2).
#   products-sqlite.sh [records] [rounds]          (default 1000000 records, 3 rounds)
#   QAL_PRODUCTS_JOBS="append locate" ...          only those jobs (default: all below)
#   QAL_BENCH_LOCALES="tr_TR" ...                  only those users (glibc locale names)
#   QAL_CALC_RECORDS=100000                        the calculated-field job's records (its default)
#   QAL_PRODUCTS_UTF8=1                            SQLite keeps its texts as UTF-8 (default UTF-16, as the table)
#   QAL_BENCH_PROCESSES=7 ...                      N processes a side, job and user (default 1), the
#                                                  sides in turn: each job's line then shows the medians
#                                                  over the processes and their ratios, and a line for
#                                                  each pair of processes follows
# Jobs: append (Append, three field writes, Post), appendrecord (AppendRecord of eight fields), calc
# (the eight fields' fill with a calculated field, against the same fill without it plus the
# handler's own work run once per record: goal at most 1, the handler's calls per record shown), group (the data grid
# grouped by category with a footer, against GROUP BY in the grid's order, COLLATE TR), groupbinary
# (the same against GROUP BY in SQLite's order of bytes), locate, locatemixed, locateplain (100
# Locates without an index on codes "P-0001234", of mixed shapes with blanks, dots and Turkish
# letters, and of letters and digits only), locatecase (the mixed codes case-insensitively),
# locatefiltered (the codes "P-0001234" with a filter on the active products: a view of nodes),
# sort, filter, indexed (100,000 Locates through an index on the code).
# SQLite and the bench tree come from sqlite-tree.sh; QAL_BENCH_JOBS caps the build's jobs (default 4).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/sqlite-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target products_bench
records=${1:-1000000}
rounds=${2:-3}
calc_records=${QAL_CALC_RECORDS:-100000}
jobs=${QAL_PRODUCTS_JOBS:-append appendrecord calc group groupbinary locate locatemixed locateplain locatecase locatefiltered sort filter indexed}
locales=${QAL_BENCH_LOCALES:-tr_TR en_US}
processes=${QAL_BENCH_PROCESSES:-1}
echo "$(bench_flags)" "$records records ($calc_records for calc), $rounds rounds; $(nproc) cores"
[ "$processes" = 1 ] || echo "$processes processes a side, the sides in turn; figures are medians over them"
status=0
# The median over the processes of the figures' column N.
over() { printf '%s\n' "${figures[@]}" | cut -d' ' -f"$1" | median; }
for locale in $locales; do
  echo
  echo "=== user locale $locale"
  printf '%-14s %8s | %-11s %8s %8s %8s | %-11s %8s %8s %8s | %-6s %-6s %-6s | %s\n' job records side "round 1" later "cpu 1" \
    reference "round 1" later "cpu 1" "ratio1" later cpu1 "result, load average"
  for job in $jobs; do
    n=$records
    sides=(table sqlite)
    [ "$job" = calc ] && { n=$calc_records; sides=(calc plain); }
    from=$(load)
    # Each process lands in a fast or a slow mode for its whole life: the sides take turns, so that a
    # drift of the machine falls on both.
    lines=()
    failed=
    for ((p = 0; p < processes; p++)); do
      for side in "${sides[@]}"; do
        line=$(QAL_LOCALE=$locale "$root/tools/wine-run.sh" "$build/bin/products_bench.exe" "$job" "$side" "$n" "$rounds" |
          tr -d '\r' | grep '^RESULT ' || true)
        if [ -z "$line" ]; then
          echo "$job: the $side side failed" >&2
          status=1
          failed=1
        fi
        lines+=("$line")
      done
    done
    [ -z "$failed" ] || continue
    # A process a line: the side's round 1, later rounds and round 1's processor time, the reference's.
    figures=()
    for ((p = 0; p < ${#lines[@]}; p += 2)); do
      b1=$(field round1 "${lines[p + 1]}"); bl=$(field later "${lines[p + 1]}"); bc=$(field cpu1 "${lines[p + 1]}")
      if [ "$job" = calc ]; then
        # The fill with the calculated field against the same fill without it plus the handler's own
        # work run once per record (timed while every row is read; the fill itself runs it no more).
        h1=$(field handleronce "${lines[p]}")
        b1=$(awk -v b="$b1" -v h="$h1" 'BEGIN { printf "%.4f", b + h }')
        bl=$(awk -v b="$bl" -v h="$h1" 'BEGIN { printf "%.4f", b + h }')
        bc=$(awk -v b="$bc" -v h="$h1" 'BEGIN { printf "%.4f", b + h }')
      fi
      figures+=("$(field round1 "${lines[p]}") $(field later "${lines[p]}") $(field cpu1 "${lines[p]}") $b1 $bl $bc")
    done
    a1=$(over 1); al=$(over 2); ac=$(over 3); b1=$(over 4); bl=$(over 5); bc=$(over 6)
    same="same result"
    for line in "${lines[@]}"; do field digest "$line"; done | sort -u | wc -l | grep -qx 1 || { same="RESULTS DIFFER"; status=1; }
    ref=SQLite
    if [ "$job" = calc ]; then
      h1=$(for ((p = 0; p < ${#lines[@]}; p += 2)); do field handleronce "${lines[p]}"; done | median)
      calls=$(for ((p = 0; p < ${#lines[@]}; p += 2)); do field calls1 "${lines[p]}"; done | median)
      reads=$(for ((p = 0; p < ${#lines[@]}; p += 2)); do field readcalls "${lines[p]}"; done | median)
      ref="plain+handl"
      same="handler $(awk -v c="$calls" -v r="$reads" -v n="$n" 'BEGIN { printf "%.2f calls/record in the fill, %.2f reading every row twice", c / n, r / n }'), once a record ${h1}s"
    fi
    awk -v job="$job" -v n="$n" -v s1="$a1" -v sl="$al" -v sc="$ac" -v r1="$b1" -v rl="$bl" -v rc="$bc" -v side="${sides[0]}" \
      -v ref="$ref" -v same="$same" -v load="$from-$(load)" 'BEGIN {
        printf "%-14s %8d | %-11s %8.3f %8.3f %8.3f | %-11s %8.3f %8.3f %8.3f | %-6.2f %-6.2f %-6.2f | %s, load %s%s\n", job, n,
               side, s1, sl, sc, ref, r1, rl, rc, s1 / r1, sl / rl, (rc > 0 ? sc / rc : 0), same, load,
               (s1 / r1 > 1 ? "  OVER 1" : "")
      }'
    [ "$processes" = 1 ] || printf '%s\n' "${figures[@]}" | awk -v side="${sides[0]}" -v ref="$ref" '{
      printf "  #%-11d %8s | %-11s %8.3f %8.3f %8.3f | %-11s %8.3f %8.3f %8.3f |\n", NR, "", side, $1, $2, $3, ref, $4, $5, $6
    }'
  done
done
exit $status
