#!/bin/bash
# The in-memory table as a new user of the family meets it, beside SQLite 3.50.4 built with the same
# flags in the same program (MemTableProductsBench.cpp says what each job does), on the Release bench
# tree: a library user's build (docs/using-the-libraries.md). A table of products (code "P-0001234",
# a name of 20-30 characters, category, price, stock, date, active, memo) of [records] records;
# each job runs on each side in a fresh process, under a Turkish user and then an English one, so
# that round 1 is the first the process does after making its rows. SQLite is taken twice: as a
# program gets it that asks for nothing (its default encoding, UTF-8), and keeping its texts in
# UTF-16 as the table does (the line "SQLite-16"); both are given the texts as the program holds
# them (UTF-16, sqlite3_bind_text16: SQLite's conversion counts). Prints per user and job the
# table's time and each reference's in round 1 and as the median of the later rounds, and round 1's
# time on the timing thread's processor (steadier than the clock on a busy machine), their ratios
# (goal: at most 1 in round 1), whether all sides came to the same result, and the load average at
# the job's start and end (the clock's figures count only under a load average of 2). The fills
# (append, namesrecord, orders, ordersrecord) also print the bytes a record of round 1's fill and
# the working set's peak over it, against both references (goals: at most 1.2 and 1.3 times
# SQLite's).
#   products-sqlite.sh [records] [rounds]          (default 1000000 records, 3 rounds)
#   QAL_PRODUCTS_JOBS="append locate" ...          only those jobs (default: all below)
#   QAL_BENCH_LOCALES="tr_TR" ...                  only those users (glibc locale names)
#   QAL_CALC_RECORDS=100000                        the calculated-field job's records (its default)
#   QAL_BENCH_PROCESSES=7 ...                      N processes a side, job and user (default 1), the
#                                                  sides in turn: each job's line then shows the medians
#                                                  over the processes and their ratios, and a line for
#                                                  each turn of the sides follows
# Jobs: append (Append, three field writes through FieldByName, Post: an id, a name of 20-30
# characters, an amount), namesrecord (the same by AppendRecord), orders (the order lines of
# orderlines-sqlite.sh by Append, writes through Fields[i], Post), ordersrecord (the same by
# AppendRecord), appendrecord (AppendRecord of eight fields), calc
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
jobs=${QAL_PRODUCTS_JOBS:-append namesrecord orders ordersrecord appendrecord calc group groupbinary locate locatemixed locateplain locatecase locatefiltered sort filter indexed}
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
    sides=(table sqlite sqlite16)
    [ "$job" = calc ] && { n=$calc_records; sides=(calc plain); }
    k=${#sides[@]}
    from=$(load)
    # Each process lands in a fast or a slow mode for its whole life: the sides take turns, so that a
    # drift of the machine falls on all.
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
    same="same result"
    for line in "${lines[@]}"; do field digest "$line"; done | sort -u | wc -l | grep -qx 1 || { same="RESULTS DIFFER"; status=1; }
    load_seen="$from-$(load)"
    # Against each reference in turn: a process a line of the table's round 1, later rounds and round
    # 1's processor time, then the reference's.
    for ((r = 1; r < k; r++)); do
      figures=()
      for ((p = 0; p < ${#lines[@]}; p += k)); do
        t=${lines[p]}
        o=${lines[p + r]}
        b1=$(field round1 "$o"); bl=$(field later "$o"); bc=$(field cpu1 "$o")
        if [ "$job" = calc ]; then
          # The fill with the calculated field against the same fill without it plus the handler's own
          # work run once per record (timed while every row is read; the fill itself runs it no more).
          h1=$(field handleronce "$t")
          b1=$(awk -v b="$b1" -v h="$h1" 'BEGIN { printf "%.4f", b + h }')
          bl=$(awk -v b="$bl" -v h="$h1" 'BEGIN { printf "%.4f", b + h }')
          bc=$(awk -v b="$bc" -v h="$h1" 'BEGIN { printf "%.4f", b + h }')
        fi
        figures+=("$(field round1 "$t") $(field later "$t") $(field cpu1 "$t") $b1 $bl $bc")
      done
      a1=$(over 1); al=$(over 2); ac=$(over 3); b1=$(over 4); bl=$(over 5); bc=$(over 6)
      ref=SQLite
      [ "${sides[r]}" = sqlite16 ] && ref=SQLite-16
      note="$same, load $load_seen"
      if [ "$job" = calc ]; then
        h1=$(for ((p = 0; p < ${#lines[@]}; p += k)); do field handleronce "${lines[p]}"; done | median)
        calls=$(for ((p = 0; p < ${#lines[@]}; p += k)); do field calls1 "${lines[p]}"; done | median)
        reads=$(for ((p = 0; p < ${#lines[@]}; p += k)); do field readcalls "${lines[p]}"; done | median)
        ref="plain+handl"
        note="handler $(awk -v c="$calls" -v r="$reads" -v n="$n" 'BEGIN { printf "%.2f calls/record in the fill, %.2f reading every row twice", c / n, r / n }'), once a record ${h1}s, load $load_seen"
      fi
      [ "$r" = 1 ] || note=
      awk -v job="$([ "$r" = 1 ] && echo "$job")" -v n="$([ "$r" = 1 ] && echo "$n")" -v s1="$a1" -v sl="$al" -v sc="$ac" \
        -v r1="$b1" -v rl="$bl" -v rc="$bc" -v side="${sides[0]}" -v ref="$ref" -v note="$note" 'BEGIN {
          printf "%-14s %8s | %-11s %8.3f %8.3f %8.3f | %-11s %8.3f %8.3f %8.3f | %-6.2f %-6.2f %-6.2f | %s%s\n", job, n,
                 side, s1, sl, sc, ref, r1, rl, rc, s1 / r1, sl / rl, (rc > 0 ? sc / rc : 0), note,
                 (s1 / r1 > 1 || sl / rl > 1 ? "  OVER 1" : "")
        }'
      [ "$processes" = 1 ] || printf '%s\n' "${figures[@]}" | awk -v side="${sides[0]}" -v ref="$ref" '{
        printf "  #%-11d %8s | %-11s %8.3f %8.3f %8.3f | %-11s %8.3f %8.3f %8.3f |\n", NR, "", side, $1, $2, $3, ref, $4, $5, $6
      }'
    done
    # The fills' memory, round 1 (medians over the processes): bytes a record of private memory and
    # of each side's own count, the working set's peak over the fill.
    if [ -n "$(field bytes1 "${lines[0]}")" ]; then
      mem=()
      for ((s = 0; s < k; s++)); do
        for what in bytes1 own1 peak1; do
          mem+=("$(for ((p = s; p < ${#lines[@]}; p += k)); do field $what "${lines[p]}"; done | median)")
        done
      done
      awk -v m="${mem[*]}" 'BEGIN {
        split(m, v, " ")
        printf "%-14s %8s   bytes a record %.1f (own count %.1f), peak %.1f MB; SQLite %.1f (%.1f), %.1f MB: %.2f, peak %.2f%s%s;" \
               " SQLite-16 %.1f (%.1f), %.1f MB: %.2f, peak %.2f\n", "", "", v[1], v[2], v[3], v[4], v[5], v[6], v[1] / v[4],
               v[3] / v[6], (v[1] / v[4] > 1.2 ? " OVER 1.2" : ""), (v[3] / v[6] > 1.3 ? " PEAK OVER 1.3" : ""), v[7], v[8], v[9],
               v[1] / v[7], v[3] / v[9]
      }'
    fi
  done
done
exit $status
