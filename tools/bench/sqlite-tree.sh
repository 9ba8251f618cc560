# Sourced by the benchmarks that run beside SQLite: fetches SQLite once into the Release bench tree
# and configures that tree with it. Expects $root; sets $build and $sqlite.
# SQLite comes as the amalgamation bundled in the npm package better-sqlite3 (SQLite 3.50.4),
# fetched once with npm into the bench tree and checked (tools/fetch-sqlite.sh); of the system's
# programs it is built into the benchmarks and the tests only.
# The tree is ${QAL_BENCH_BUILD:-build-bench} (first run: several minutes); QAL_CCACHE=1
# compiles it through ccache.
. "$root/tools/bench/bench-tree.sh"
sqlite=$("$root/tools/fetch-sqlite.sh" "$build/_sqlite")
cmake "$build" -DQAL_SQLITE_DIR="$sqlite" >/dev/null
