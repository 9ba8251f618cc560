#!/bin/bash
# Installs what is missing, builds everything and runs every test through CTest under Wine.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QAL_BUILD:-$root/build}
"$root/tools/install-deps.sh"
# The tests' Wine prefixes (wineboot: some 16 CPU seconds and 20 s that CTest's start would wait for;
# the Turkish user's too, whose batches start first) are made beside the build, side by side, at the
# lowest priority so that they take what the build leaves idle. Their servers are stopped once they
# are made: the tests' servers run at the usual priority.
mkdir -p "$build"
prefix_jobs=()
for locale in "" tr_TR; do
  ( QAL_BUILD_DIR=$build QAL_LOCALE=$locale nice -n 19 "$root/tools/wine-run.sh" cmd.exe /c exit </dev/null >/dev/null 2>&1
    WINEPREFIX=$build/wine-null${locale:+-$locale}-0 wineserver -k >/dev/null 2>&1 ) &
  prefix_jobs+=($!)
done
QAL_BUILD=$build "$root/tools/build.sh" || { wait "${prefix_jobs[@]}"; exit 1; }
wait "${prefix_jobs[@]}" || true
cd "$build"
# The tests' prefixes keep their wineservers up between programs (tools/wine-run.sh): once the
# run ends, those servers and what still runs under them are stopped, whatever the outcome; side by
# side, since each stop waits some two seconds for its server to go.
stop_test_wineservers() {
  local prefix
  for prefix in "$build"/wine-*/; do
    [ -f "$prefix/system.reg" ] || continue
    case $prefix in "$build"/wine-demo/) continue ;; esac
    WINEPREFIX=${prefix%/} wineserver -k >/dev/null 2>&1 &
  done
  wait
}
trap stop_test_wineservers EXIT
# The tests mostly wait on Wine: more jobs than cores keep the cores busy (on two cores 8 jobs
# took 712 s where 2 took 858 s, on a shared machine); at most 16, which bounds the Wine prefixes.
# QAL_JOBS (or -j on the command line) overrides.
jobs=$(( $(nproc) * 4 ))
[ "$jobs" -gt 16 ] && jobs=16
ctest -j "${QAL_JOBS:-$jobs}" --timeout 900 --output-on-failure "$@"
