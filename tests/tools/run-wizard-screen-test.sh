#!/bin/bash
# The README's first command as a newcomer runs it on a desktop: a display (here the private X
# screen the test runs on), a fresh demo and an empty home folder. The terminal says what it waits
# for, the wizard's window comes up, the demo's first wizard updates itself once, and when the
# operator closes the wizard the run ends by itself, its Wine server ended.
#   run-wizard-screen-test.sh BUILD      (run on a screen: tools/with-xvfb.sh)
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
home=$build/run-wizard-screen-test
out=$home.out
rm -rf "$home" "$out"
mkdir -p "$home/user"
fail() { echo "FAILED: $*"; echo "---- run-wizard.sh said:"; cat "$out" 2>/dev/null; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display to run on"
# The build's SQLite stays where it is should run-wizard.sh configure the build again.
export QAL_SQLITE_CACHE=${QAL_SQLITE_CACHE:-$HOME/.cache/qal}
export HOME=$home/user
. "$root/tools/wine-prefix.sh"
ui() { qal_ui "$@"; }
# Waits up to $2 s for the line $1 of run-wizard.sh while it runs.
await_line() {
  local end=$((SECONDS + $2))
  until grep -q "$1" "$out"; do
    kill -0 $run 2>/dev/null || fail "run-wizard.sh ended before it said \"$1\""
    [ $SECONDS -lt $end ] || fail "run-wizard.sh did not say \"$1\" within $2 s"
    sleep 0.5
  done
}
# The wizard is ready once its inputs are enabled (after the self-update, the new one's).
await_ready() {
  local end=$((SECONDS + 180)) enabled=0 state
  while [ $SECONDS -lt $end ]; do
    state=$(ui --timeout 0 state 'TfrmQalMain > TButton:Güncelle') || true
    if [ "${state%% *}" = enabled ]; then
      enabled=$((enabled + 1))
      [ $enabled -ge 3 ] && return 0
    else
      enabled=0
    fi
    sleep 0.5
  done
  fail "the wizard's form did not become ready within 180 s"
}
downloads() { grep -c '^GET .*Qal\.exe' "$home/demo-server/requests.log" 2>/dev/null; }
# One start: the window comes up, the wizard is closed as an operator closes it, the run ends.
start() {
  env QAL_BUILD="$build" QAL_DEMO_HOME="$home" QAL_JOBS=2 timeout 600 bash "$root/tools/run-wizard.sh" >"$out" 2>&1 &
  run=$!
  await_line "starting the wizard on the display $DISPLAY" 420
  await_line "the wizard's window is up" 200
  # The test's own UI driver joins the wizard's Wine server, started on this screen.
  WINEPREFIX=$home/wine-demo WINEDEBUG=-all qal_ui_start "$build"
  await_ready
  [ "$(downloads)" = 1 ] || fail "the demo store's new wizard was fetched $(downloads) times, not once"
  ui close TfrmQalMain >/dev/null || fail "the wizard's window could not be closed"
  qal_ui_stop
  local end=$((SECONDS + 120))
  while kill -0 $run 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "run-wizard.sh did not end within 120 s of the wizard's closing"
    sleep 0.5
  done
  wait $run || fail "run-wizard.sh ended with $?"
  grep -q "the wizard is closed" "$out" || fail "no word of the wizard's end"
  [ -f "$home/demo-server/pid" ] && fail "the download server's process id is still recorded"
  WINEPREFIX=$home/wine-demo timeout 10 wineserver -w 2>/dev/null || fail "the demo's Wine server outlived the run"
}
start
# A second start of the same demo: no second self-update (the check above), the same end.
start
echo "run-wizard.sh on a screen: the window came up, the demo updated itself once, and both runs ended by themselves"
