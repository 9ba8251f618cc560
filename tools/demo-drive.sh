#!/bin/bash
# Drives the demo wizard on a screen nobody sees (run by run-wizard.sh when there is no display):
# the self-update, then a new server installation of 6.0 with the Market demo data, through the
# UI driver, saving a picture of the form at each step and at each question it answers into
# HOME/artifacts/. Runs inside the demo's prefix.
#   demo-drive.sh BUILD [HOME]      (HOME: where the demo's files are, BUILD by default)
# Whenever no wizard runs any more, or none came up, it says so within seconds, with the log's path.
set -e
build=$1
home=${2:-$build}
art=$home/artifacts
mkdir -p "$art"
rm -f "$art"/demo-*.png
# Turkish letters on the command line need a UTF-8 locale; under the Turkish user locale that
# run-wizard.sh sets, the boxes answer with Turkish buttons.
[ -n "$LC_ALL" ] || export LANG=C.UTF-8
case $LC_ALL in
  tr_TR*) yes='&Evet' ok='Tamam' ;;
  *) yes='&Yes' ok='OK' ;;
esac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-prefix.sh"
# One UI driver for the whole drive; it starts the wizard in the demo's folder.
qal_ui_start "$build" "$home/demo"
trap qal_ui_stop EXIT
ui() { qal_ui "$@"; }
# A Unix path as the prefix's programs see it (the prefix's drive Z: is the root): winepath starts
# Wine for each path, a second or more on a busy machine.
dos_path() { local p=$1; [[ $p = /* ]] || p=$PWD/$p; echo "Z:${p//\//\\}"; }
log() { ls "$home"/demo/Qal_*.log 2>/dev/null | tail -1; }
fail() {
  echo "demo-drive.sh: $1" >&2
  if [ -n "$(log)" ]; then
    echo "  The wizard's log: $(log)" >&2
  else
    echo "  The wizard wrote no log ($home/demo/Qal_yyyymmdd.log)." >&2
  fi
  exit 1
}
# One action of the operator; the demo ends with a word when the wizard does not take it.
act() { ui "$@" >/dev/null || fail "the wizard did not take: $*"; }
# A wizard runs. The self-update starts the new one before the old one ends, so a moment without
# any is two seconds of looks away from the end.
running() {
  local i
  for i in 1 2 3 4 5; do
    qal_running Qal.exe && return 0
    [ $i = 5 ] || sleep 0.5
  done
  return 1
}
# Waits up to LIMIT seconds for the window SELECTOR, looking every two seconds whether the
# wizard still runs.
await() {
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    ui --timeout 2000 wait "$1" >/dev/null && return 0
    running || fail "the wizard ended while it was awaited ($1)."
  done
  fail "no $1 came within $2 s."
}
# A picture of the window SELECTOR as HOME/artifacts/demo-NAME.png, taken once the wizard has drawn
# it: two captures in a row alike (a window shown a moment ago may not be painted yet); of a form
# that keeps changing (a run's log), the first one after a moment (ONCE given).
#   shot NAME [SELECTOR [once]]
shot() {
  local bmp=$art/demo-$1.bmp last=$art/.last.bmp i tries=20
  [ -n "$3" ] && tries=1
  rm -f "$last"
  for i in $(seq $tries); do
    ui capture "${2:-TfrmQalMain}" "$(dos_path "$bmp")" >/dev/null || return 0
    [ -f "$last" ] && cmp -s "$bmp" "$last" && break
    cp "$bmp" "$last"
    sleep 0.2
  done
  rm -f "$last"
  "${QAL_PYTHON:-python3}" "$here/bmp-to-png.py" "$bmp" && rm -f "$bmp" && echo "  ${bmp%.bmp}.png"
}
exe=$(dos_path "$home/demo/Qal.exe")
pid=$(ui start "$exe")
case $pid in '' | *[!0-9]*) fail "the wizard could not be started ($exe)." ;; esac
# The first wizard updates itself from the demo store and hands over to the new one: the form
# that stays with its inputs enabled is the new one's.
enabled=0
end=$((SECONDS + 180))
while [ $SECONDS -lt $end ]; do
  state=$(ui --timeout 0 state 'TfrmQalMain > TButton:Güncelle') || true
  if [ "${state%% *}" = enabled ]; then
    enabled=$((enabled + 1))
    [ $enabled -ge 3 ] && break
  else
    enabled=0
    running || fail "the wizard ended before its form was ready."
    # A self-update's waiting window: the new wizard is on its way, however slow the line.
    if ui --timeout 0 wait TfrmWait >/dev/null; then end=$((SECONDS + 180)); fi
  fi
  sleep 0.5
done
[ $enabled -ge 3 ] || fail "the wizard's form did not become ready within 180 s."
echo "Screens:"
shot 1-start
act click 'TfrmQalMain > TGroupButton: &Yeni Kurulum'
act click 'TfrmQalMain > TGroupButton:6.0 (PostgreSQL)'
act click 'TfrmQalMain > TGroupButton: &Sunucu'
demo='TfrmQalMain > TDBCheckBoxKv: Örnek Veritabanı (DEMO)'
case $(ui state "$demo") in *unchecked*) act click "$demo" ;; esac
await 'TfrmQalMain > TGroupButton:Market' 10
act click 'TfrmQalMain > TGroupButton:Market'
shot 2-options
act click 'TfrmQalMain > TButton:Qal'
await TMessageForm 30
shot 3-confirm
act answer 'TMessageForm' "$yes"
# The installation runs with the inputs locked (the form is drawn again at its first log line);
# it ends with its message box over the log.
for i in $(seq 40); do
  case $(ui --timeout 0 state 'TfrmQalMain > TButton:Qal') in disabled*) break ;; esac
  sleep 0.25
done
for i in $(seq 40); do
  [ -z "$(ui --timeout 0 text 'TfrmQalMain > TRichEdit')" ] || break
  sleep 0.25
done
shot 4-running TfrmQalMain once
await TMessageForm 600
shot 5-end
act answer 'TMessageForm' "$ok"
# A run that ended well closes the wizard; after a failure it stays open with its log.
if ! ui --timeout 60000 gone 'TfrmQalMain' >/dev/null; then
  shot 6-after-failure
  ui close 'TfrmQalMain' >/dev/null || true
  fail "the installation did not end well."
fi
echo "The log's last line: $(tail -1 "$(log)" | tr -d '\r')"
