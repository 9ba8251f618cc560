#!/bin/bash
# The README's first command as a newcomer runs it on a desktop: a display (here the private X
# screen the test runs on), a fresh demo and an empty home folder. The terminal says what it waits
# for, the wizard's window comes up, the demo's first wizard updates itself once, and when the
# operator closes the wizard the run ends by itself, its Wine server ended. Before that, on a slow
# line, the self-update's waiting window keeps the run waiting past its bound for the window, and a
# self-update ended from outside leaves the demo's wizard as it was and is offered again.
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
# A start on a line so slow that the new wizard never comes whole, with a short bound for the
# window: the run still waits well past it, until the wizard is ended from outside. The bound
# leaves a loaded machine's Wine time to start the wizard at all, which it needs before its
# waiting window can count.
bound=40
cut_off_start() {
  local rules=$home/slow-rules.json pid comm
  "${QAL_PYTHON:-python3}" - "$root/tools/demo-store/rules.json" "$rules" <<'PY'
import json, sys
rules = json.load(open(sys.argv[1]))
rules["diger/Qal.exe"] = {"drip": 0.01}
json.dump(rules, open(sys.argv[2], "w"))
PY
  env QAL_BUILD="$build" QAL_DEMO_HOME="$home" QAL_JOBS=2 QAL_DEMO_RULES="$rules" QAL_WIZARD_WAIT=$bound \
    timeout 600 bash "$root/tools/run-wizard.sh" >"$out" 2>&1 &
  run=$!
  await_line "starting the wizard on the display $DISPLAY" 420
  await_line "the wizard is downloading its newer version" 200
  # Past its bound (counted from the first word of the download), run-wizard.sh says so again at
  # its next look for the window: it went on waiting, where a run that gave up would have ended.
  local line="the wizard is downloading its newer version" seen end
  sleep $((bound + 1))
  seen=$(grep -c "$line" "$out")
  end=$((SECONDS + 120))
  until [ "$(grep -c "$line" "$out")" -gt "$seen" ]; do
    kill -0 $run 2>/dev/null || fail "run-wizard.sh ended during the self-update's download"
    [ $SECONDS -lt $end ] || fail "run-wizard.sh did not look for the wizard's window again within 120 s"
    sleep 0.5
  done
  kill -0 $run 2>/dev/null || fail "run-wizard.sh ended during the self-update's download"
  grep -q "did not show within" "$out" && fail "run-wizard.sh gave the wizard up during its self-update"
  # Ended as a user ends a hung program.
  for comm in $(grep -lx Qal.exe /proc/[0-9]*/comm 2>/dev/null); do
    pid=${comm%/comm}
    grep -qzx "WINEPREFIX=$home/wine-demo" "$pid/environ" 2>/dev/null && kill -9 "${pid#/proc/}"
  done
  wait $run && fail "run-wizard.sh went on after its wizard was ended"
  cmp -s "$home/demo/Qal.exe" "$build/installer/Qal.exe" || fail "the cut-off self-update changed the demo's Qal.exe"
  [ ! -e "$home/demo/123.exe" ] || fail "the cut-off self-update left 123.exe"
  WINEPREFIX=$home/wine-demo timeout 10 wineserver -w 2>/dev/null || fail "the demo's Wine server outlived the run"
}
# One start: the window comes up, the wizard is closed as an operator closes it, the run ends; the
# demo store's new wizard has been fetched $1 times by then.
start() {
  env QAL_BUILD="$build" QAL_DEMO_HOME="$home" QAL_JOBS=2 timeout 600 bash "$root/tools/run-wizard.sh" >"$out" 2>&1 &
  run=$!
  await_line "starting the wizard on the display $DISPLAY" 420
  await_line "the wizard's window is up" 200
  # The test's own UI driver joins the wizard's Wine server, started on this screen.
  WINEPREFIX=$home/wine-demo WINEDEBUG=-all qal_ui_start "$build"
  await_ready
  [ "$(downloads)" = "$1" ] || fail "the demo store's new wizard was fetched $(downloads) times, not $1"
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
cut_off_start
# The update is offered again, and this time it comes whole: the store's newer wizard is the
# version it announced, so the new one has nothing to say about it.
start 2
grep -qs 'Yeni versiyon indirildi' "$home"/demo/Qal_*.log || fail "the demo's log does not show the new wizard downloaded"
grep -s 'güncelleme tekrarlanmadı' "$home"/demo/Qal_*.log && fail "the demo store's new wizard is not the version it announced"
# A later start of the same demo: no further self-update (the check above), the same end.
start 2
left=$(find "$HOME" -mindepth 1 | head -20)
[ -z "$left" ] || fail "the runs wrote into the empty home folder: $left"
echo "run-wizard.sh on a screen: a slow self-update was waited for, one cut off was offered again, the demo updated"
echo "  itself once, and the runs ended by themselves"
