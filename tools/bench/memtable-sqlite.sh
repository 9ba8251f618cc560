#!/bin/bash
# One million records (id, a Turkish name of 6-10 letters in a field of 20, one in a thousand with
# punctuation, an accent, a space or ß and one in a thousand all small, amount with two decimals,
# date) through the in-memory table's storage and through SQLite's in-memory database (journal off,
# the storage's Turkish collation registered), in one process: load, index on the name (the two
# orders checked equal), the index walked through its items taking each item's record, then again
# reading each record's id in place and through its variant (GetDataValue) (SQLite, beside each:
# the ordered scan of its index, SELECT id FROM t INDEXED BY t_name ORDER BY name, id; the ids'
# order checked equal; each walk timed as the median of five passes), 100,000 lookups, a records
# view sorted by the name and filtered (orders and ids checked against SQLite's), a table dataset
# walked with Next reading four fields and 100,000
# bookmarks gone to after a re-sort (against stepping a SELECT and a prepared SELECT by rowid; the
# values read checked equal), 10,000 deleted one by one from the middle, 10% deleted at random,
# stored and read back. Prints each step's time and the ratio to SQLite for the first round (fresh
# memory) and the medians of the later ones (memory reused, the sides in turn first), both sides'
# memory per record, and the memory the walk added and the first delete after it. Runs under the
# users QAL_BENCH_LOCALES names.
# Then the same million records through the table as a grid reads it (IMemTableKv, instant read):
# SortOrder by the name (also case-free), Filter, indexed Locate at 1,000, 100,000 and 1,000,000
# records and an unindexed one, groups by city with their range aggregates, and the allocations of
# an instant read; each against SQLite's ORDER BY, WHERE, prepared SELECT and GROUP BY, results
# checked equal. After the Locates, one dependent random read over as much memory as the table's
# gives the least time a call at a million records can take.
# Before its rounds, the private bytes per record that a view sorted by the name and one filtered to
# about 1,110 rows add, against SQLite's index on the name, with their goals, and a post of a name
# in the sorted view against the same post in the table's order.
# Then the dataset part (MemTableDataSetBench.cpp, in the storage's program): the table through its
# public dataset API against SQLite in its default encoding (UTF-8) and, as a second reference
# (SQLite-16), keeping UTF-16, both given the texts as UTF-16: 1M Append/Post, SaveToFile, LoadFromFile and
# LoadFromStream (both into fresh memory in round 1; QAL_BENCH_STREAM_FIRST=1 loads the stream first
# there), a filter on a text and a number, 1,000 Deletes, 10,000 Edit/Posts (five passes, their
# mean), indexes on a field of 81 values and on the name, master-detail over 81 masters and the
# record tree's build, then with an index on the name kept on both sides 1,000 Deletes from the
# middle row and 10,000 Edit/Posts at random rows, each result checked against SQLite's (the indexed
# steps: the records and the index's order), and the memory per record after each way of loading.
# Round 1 of each part is the first step of a fresh process (the storage part and the dataset part
# run in processes of their own, so neither starts on memory the other gave back); its figures are
# printed and judged beside the medians of the later rounds.
#   memtable-sqlite.sh [records] [rounds]
#   QAL_BENCH_PARTS=dataset memtable-sqlite.sh ...   only those parts (storage, dataset, grid)
#   QAL_DATASET_STEPS=filter,edit ...                only those steps of the dataset part (file,
#                                   filter, delete, edit, index, master, tree, indexed; Append/Post
#                                   always)
#   QAL_GRID_STEPS=filter,locate memtable-sqlite.sh ...   only those steps of the grid part (sort,
#                                   filter, locate, direct, group, memory), without the storage part
# The whole run is made under a Turkish user, then under an English one (the same records; SQLite
# given the user locale's collation), and the text steps are set side by side: the English time, the
# Turkish one and their ratio (goal: at most 1.5), for each table that shows them.
#   QAL_BENCH_LOCALES="tr_TR" memtable-sqlite.sh ...  only those users (glibc locale names)
# Each user's storage and dataset parts run again with names of the other shape users have: full
# names and a number, 20 to 30 characters sharing their first words ("Ayşe Nur Yılmaz 100040", a
# field of 40; its dataset part Append/Post and the indexes unless QAL_DATASET_STEPS names steps).
#   QAL_BENCH_NAMES=long memtable-sqlite.sh ...       only that shape (short, long)
# At the end, the goals, each beside its reference, per user and shape with the load average at
# the start and the end of the part that measured it: the index on the name at most 1.2 times the
# view's sort by it, the walk reading ids through GetDataValue at most SQLite's ordered scan, and
# Append/Post in round 1 and later at most SQLite's INSERTs (judged under a load average of 2),
# SQLite-16's beside it. Round 1 of Append/Post is also taken in QAL_BENCH_FRESH (default 7) more
# fresh processes per user and shape, Append/Post alone: the range of each side and the median of
# the ratios, judged by it.
# SQLite and the Release bench tree come from sqlite-tree.sh; QAL_BENCH_JOBS caps the jobs (default 4).
# QAL_BENCH_BUILD=$PWD/build measures the libraries as the README's build compiles them.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/sqlite-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target memtable_bench memtable_grid_bench
echo "build: $build ($(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
parts=${QAL_BENCH_PARTS:-storage,dataset,grid}
locales=${QAL_BENCH_LOCALES:-tr_TR en_US}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
shapes=${QAL_BENCH_NAMES:-short long}
fresh=${QAL_BENCH_FRESH:-7}
load() { cut -d' ' -f1 /proc/loadavg; }
for locale in $locales; do
  run() { QAL_LOCALE=$locale "$root/tools/wine-run.sh" "$build/bin/$@"; }
  if [ -n "$QAL_GRID_STEPS" ]; then
    echo "=== user locale $locale"
    run memtable_grid_bench.exe "${1:-1000000}" "${2:-5}" "$QAL_GRID_STEPS"
    continue
  fi
  for shape in $shapes; do
    echo "=== user locale $locale, names $shape"
    # The long names' dataset part: Append/Post and the indexes, unless steps are named.
    steps=$QAL_DATASET_STEPS
    [ "$shape" = long ] && steps=${steps:-index}
    for part in storage dataset; do
      if [[ $parts == *$part* ]]; then
        from=$(load)
        QAL_BENCH_NAMES=$shape QAL_DATASET_STEPS=$steps QAL_BENCH_PARTS=$part run memtable_bench.exe "$@" | tee "$out/part"
        echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
        echo
        sed -n "s/^\(goal\|beside\|floor\): /$locale $shape (load $from-$(load)): \1 /p" "$out/part" >>"$out/goals"
      fi
    done
    # One fresh process says little about round 1 here: a page's first write costs the virtual
    # machine 5-40 us, and the same run's round 1 moves by a third from start to start. Append/Post
    # alone in more fresh processes, their round 1 taken by the median of its ratios.
    if [[ $parts == *dataset* && $fresh -gt 0 ]]; then
      from=$(load)
      for ((i = 0; i < fresh; i++)); do
        QAL_BENCH_NAMES=$shape QAL_DATASET_STEPS=none QAL_BENCH_PARTS=dataset run memtable_bench.exe "${1:-1000000}" 1 |
          awk '/^Append\/Post of every record/ { print $(NF-4), $(NF-3), $(NF-1); exit }'
      done >"$out/fresh"
      # (mawk has no sort of its own: each column sorted apart, the ratios of each process first)
      column() { cut -d' ' -f"$1" "$out/fresh" | sort -n | tr '\n' ' '; }
      ratios=$(awk '{ printf "%.4f\n", $1 / $2 }' "$out/fresh" | sort -n | tr '\n' ' ')
      ratios16=$(awk '{ printf "%.4f\n", $1 / $3 }' "$out/fresh" | sort -n | tr '\n' ' ')
      echo "$ratios|$(column 1)|$(column 2)|$ratios16|$(column 3)" | awk -F'|' -v who="$locale $shape (load $from-$(load))" -v want="$fresh" '{
        n = split($1, r, " "); split($2, o, " "); split($3, l, " "); split($4, r16, " "); split($5, l16, " ")
        if (n < want) { print who ": Append/Post in fresh processes: a run failed"; exit }
        m = int((n + 1) / 2)
        printf "%s: Append/Post round 1, %d fresh processes: ratios %.2f-%.2f, median %.2f; table %.0f-%.0f ms, SQLite %.0f-%.0f ms (goal <= 1)%s; SQLite-16 %.0f-%.0f ms, ratios median %.2f\n",
               who, n, r[1], r[n], r[m], o[1], o[n], l[1], l[n], (r[m] > 1 ? " MISSED" : ""), l16[1], l16[n], r16[m]
      }' | tee -a "$out/goals"
      echo
    fi
    if [[ $parts == *grid* && $shape == short ]]; then
      run memtable_grid_bench.exe "$@"
      echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    fi
  done
done | tee "$out/all"
if [ -s "$out/goals" ]; then
  echo
  echo "=== goals (${1:-1000000} records; the load average at the part's start and end; judged under 2)"
  cat "$out/goals"
fi
# The text steps of each table (round 1, the medians of later rounds) under the English user
# against the Turkish one: a step line's first figure is the table's time.
[[ " $locales " == *" tr_TR "* && " $locales " == *" en_US "* ]] || exit 0
echo
echo "=== text steps, English user (en_US) against Turkish (tr_TR): the table's times"
awk '
  /^=== user locale / { who = $4; sub(/,$/, "", who); shape = $6; part = ""; next }
  /round/ { title = $0 }
  {
    n = split("sort by name  |index on Name|index on the name|100,000 lookups|100000 Locate, 1000000|1,000 Delete, Name indexed", steps, "|")
    for (i = 1; i <= n; ++i) {
      if (index($0, steps[i]) != 1) continue
      rest = substr($0, length(steps[i]) + 1)
      split(rest, f, " ")
      sub(/~$/, "", f[1])
      key = shape " " title SUBSEP steps[i]
      if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
      t[who, key] = f[1]
    }
  }
  END {
    for (k = 1; k <= keys; ++k) {
      split(order[k], p, SUBSEP)
      en = t["en_US", order[k]]; tr = t["tr_TR", order[k]]
      sub(/ +$/, "", p[2])
      printf "%-38s %-26s en %10s  tr %10s  en/tr %s\n", substr(p[1], 1, 38), p[2], en, tr,
             (tr + 0 > 0 && en != "") ? sprintf("%.2f", en / tr) : "-"
    }
  }' "$out/all"
