#!/bin/bash
# Installs what is missing, builds everything and runs every test through CTest under Wine.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QAL_BUILD:-$root/build}
# What building needs first; Wine and the tests' tools are installed beside the build, which needs
# them only once it is done.
"$root/tools/install-deps.sh" build
mkdir -p "$build"
# Then the tests' Wine prefixes (wineboot, which CTest's start would otherwise wait for; the Turkish
# user's too, whose batches start first), side by side, at the lowest priority so that they take what
# the build leaves idle. Their servers are stopped once they are made: the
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
# The build's plan first: the header and source checks (CTest label before_build) need nothing
# built, so a run of every test starts them beside the build, at the lowest priority, on the cores
# the build leaves idle (while its longest units end); the checks' cheap entries are not among them:
# at that priority a short entry waits for a core as long as the build is busy, while among the
# tests it runs at once. Once the build is done and
# the tests' packages are in, it stops: its entries that passed are not run again, the others run
# with the tests, at the usual priority (a check left at the lowest priority beside the tests, on a
# busy machine, might wait for a core without end). Its process group is its own (set -m), to be
# stopped, but not its session (setsid): the kernel shares the cores between sessions before it
# weighs priorities, and the check then took cores from the build. (A tree that an
# earlier configure gave another generator than Ninja runs the check among the tests.)
headers=
stop_headers() {
  [ -z "$headers" ] || kill -- -"$headers" 2>/dev/null || true
}
if [ $# -eq 0 ] && { [ ! -f "$build/CMakeCache.txt" ] || [ -f "$build/build.ninja" ]; }; then
  QAL_BUILD=$build "$root/tools/build.sh" --target build.ninja || { wait $setup; exit 1; }
  set -m
  (cd "$build/tests" && QAL_TESTS_BEFORE_BUILD=1 exec nice -n 19 ctest -L "^before_build$" -j "$(nproc)" --output-on-failure) \
    >"$build/headers-test.log" 2>&1 &
  headers=$!
  set +m
  trap stop_headers EXIT
fi
QAL_BUILD=$build "$root/tools/build.sh" || { wait $setup; exit 1; }
if ! wait $setup; then
  echo "run-tests.sh: installing what the tests need failed:" >&2
  cat "$build/install-test.log" >&2
  exit 1
fi
cat "$build/install-test.log"
done_beside=
if [ -n "$headers" ]; then
  stop_headers
  wait "$headers" 2>/dev/null || true
  headers=
  passed=$(grep -E "Test +#[0-9]+: .* Passed " "$build/headers-test.log" || true)
  if [ -n "$passed" ]; then
    echo "Passed beside the build:"
    echo "$passed"
    done_beside="^($(echo "$passed" | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .*/\1/' | paste -sd'|'))\$"
  fi
fi
cd "$build"
# The tests' prefixes keep their wineservers up between programs (tools/wine-run.sh): once the
# run ends, those servers and what still runs under them are stopped, whatever the outcome; side by
# side, since each stop waits for its server to go.
stop_test_wineservers() {
  local prefix
  for prefix in "$build"/wine-*/; do
    [ -f "$prefix/system.reg" ] || continue
    case $prefix in "$build"/wine-demo/) continue ;; esac
    WINEPREFIX=${prefix%/} wineserver -k >/dev/null 2>&1 &
  done
  wait
}
trap 'stop_headers; stop_test_wineservers' EXIT
# The tests mostly wait on Wine: more jobs than cores keep the cores busy. Six a core on one or two
# cores, where fewer left the cores idle; eight on more, where more processes side by side cost more
# of Wine's switching between them than they gained (docs/testing.md gives the measured runs).
# QAL_JOBS (or -j on the command line) overrides.
jobs=$(( $(nproc) * 6 ))
[ "$(nproc)" -gt 2 ] && jobs=8
exclude=()
[ -z "$done_beside" ] || exclude=(-E "$done_beside")
ctest -j "${QAL_JOBS:-$jobs}" --timeout 900 --output-on-failure "${exclude[@]}" "$@"
