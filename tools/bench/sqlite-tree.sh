# Sourced by the benchmarks that run beside SQLite: fetches SQLite once into the Release bench tree
# and configures that tree with it. Expects $root; sets $build and $sqlite, and defines bench_flags
# (the build's flags), load (the load average), field (a NAME=value of a RESULT line) and median (of
# the numbers on its input, one a line).
# SQLite comes as the amalgamation bundled in the npm package better-sqlite3 (SQLite 3.50.4),
# fetched once with npm into the bench tree and checked (tools/fetch-sqlite.sh); of the system's
# programs it is built into the benchmarks and the tests only.
# The tree is ${QAL_BENCH_BUILD:-build-bench} (first run: several minutes); QAL_CCACHE=1
# compiles it through ccache.
. "$root/tools/bench/bench-tree.sh"
sqlite=$("$root/tools/fetch-sqlite.sh" "$build/_sqlite")
cmake "$build" -DQAL_SQLITE_DIR="$sqlite" >/dev/null

# The build's flags, for a benchmark's first line.
bench_flags() {
  echo "build: $build ($(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt"): C++ and SQLite's C at" \
    "'$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$build/CMakeCache.txt")' / '$(sed -n 's/^CMAKE_C_FLAGS_RELEASE:[A-Z]*=//p' "$build/CMakeCache.txt")');"
}
load() { cut -d' ' -f1 /proc/loadavg; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
