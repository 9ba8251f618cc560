#!/bin/bash
# Installs what is missing, builds everything and runs every test through CTest under Wine.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QAL_BUILD:-$root/build}
# What building needs first; Wine and the tests' tools are installed beside the build (on a new
# machine about half of the packages' time).
"$root/tools/install-deps.sh" build
mkdir -p "$build"
# Then the tests' Wine prefixes (wineboot: some 16 CPU seconds and 20 s that CTest's start would wait
# for; the Turkish user's too, whose batches start first), side by side, at the lowest priority so
# that they take what the build leaves idle. Their servers are stopped once they are made: the
# tests' servers run at the usual priority.
(
  "$root/tools/install-deps.sh" test >"$build/install-test.log" 2>&1 || exit 1
  for locale in "" tr_TR; do
    ( QAL_BUILD_DIR=$build QAL_LOCALE=$locale nice -n 19 "$root/tools/wine-run.sh" cmd.exe /c exit </dev/null >/dev/null 2>&1
      WINEPREFIX=$build/wine-null${locale:+-$locale}-0 wineserver -k >/dev/null 2>&1 ) &
  done
  wait
) &
setup=$!
QAL_BUILD=$build "$root/tools/build.sh" || { wait $setup; exit 1; }
if ! wait $setup; then
  echo "run-tests.sh: installing what the tests need failed:" >&2
  cat "$build/install-test.log" >&2
  exit 1
fi
cat "$build/install-test.log"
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
# took 712 s where 2 took 858 s, on a shared machine); at most 12: on eight cores 16 jobs kept
# them all busy switching between Wine's processes (197 s, 1,500 CPU-s, against 12 jobs' 177-185 s
# and 1,250-1,300 CPU-s). QAL_JOBS (or -j on the command line) overrides.
jobs=$(( $(nproc) * 4 ))
[ "$jobs" -gt 12 ] && jobs=12
ctest -j "${QAL_JOBS:-$jobs}" --timeout 900 --output-on-failure "$@"
