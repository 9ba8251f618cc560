#!/bin/bash
# Installs what is missing, builds, and starts Qal.exe under Wine: on $DISPLAY, or under Xvfb.
#   run-wizard.sh [--reset] [ARGS...]
# The demo's files (build/demo with its logs, the prefix build/wine-demo with what was installed
# there) stay from one start to the next, so that an update finds the installation; --reset
# starts them afresh. ARGS go to Qal.exe. QAL_DEMO_HOME puts the demo's files and pictures in
# another folder than the build's (the tests run the demo in a folder of their own).
# One run at a time: a second start while a run uses the same files is refused.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QAL_BUILD:-$root/build}
home=${QAL_DEMO_HOME:-$build}
mkdir -p "$home"
home=$(cd "$home" && pwd)
lock=$home/.run-wizard.lock
if [ "$QAL_DEMO_LOCK" != "$lock" ]; then
  # The lock stays with flock's own process: nothing the run starts holds it (Wine's server may
  # outlive the run a moment), so it is free again as soon as the run ends, however it ends.
  rc=0
  QAL_DEMO_LOCK=$lock flock -n -o -E 75 "$lock" bash "${BASH_SOURCE[0]}" "$@" || rc=$?
  if [ $rc = 75 ]; then
    echo "run-wizard.sh: another run-wizard.sh is running the demo in $home; start again once it has" >&2
    echo "  ended (its wizard closed)." >&2
  fi
  exit $rc
fi
. "$root/tools/wine-prefix.sh"
# A Unix path as the prefix's programs see it (the prefix's drive Z: is the root): winepath starts
# Wine for each path, a second or more on a busy machine.
dos_path() { local p=$1; [[ $p = /* ]] || p=$PWD/$p; echo "Z:${p//\//\\}"; }
# Python itself rather than a version manager's shim in front of it (pyenv's took seconds a start on
# a busy machine); the scripts started here take it too.
[ -n "$QAL_PYTHON" ] || QAL_PYTHON=$(python3 -c 'import sys; print(sys.executable)')
export QAL_PYTHON
reset=
if [ "$1" = --reset ]; then reset=1; shift; fi
say() { echo "run-wizard.sh: $*"; }
# QAL_DEMO_SCREEN=private: the run's second half, on the private screen that the first half made.
if [ "$QAL_DEMO_SCREEN" != private ]; then
  "$root/tools/install-deps.sh" wizard
  if [ ! -f "$build/installer/Qal.exe" ]; then
    say "building the wizard and its libraries into $build: the first build takes minutes (some 4 at"
    say "  2 jobs); the lines [N/TOTAL] below are its progress."
  fi
  QAL_BUILD=$build "$root/tools/build.sh" --target Qal demo_store uidrive
  # Without a display an installation already in the demo's prefix is left alone: nothing is started.
  # A folder that a cut-off run left (it still carries the wizard's mark) is none: the wizard
  # replaces it, as it would refuse an installation.
  product="$home/wine-demo/drive_c/Zelkor 6.0"
  if [ -z "$DISPLAY" ] && [ -z "$reset" ] && [ -d "$product" ] && [ ! -f "$product/Qal-kurulum-yarim.txt" ]; then
    echo "run-wizard.sh: there is no display (DISPLAY is empty), and the demo's installation is there"
    echo "  already (C:\\Zelkor 6.0 of $home/wine-demo): nothing is driven. Start with --reset to drive a"
    echo "  new installation on a private screen, or with a display to run its update yourself."
    exit 0
  fi
  if [ -z "$DISPLAY" ]; then
    # No display: nobody could see or operate the wizard. It runs on a private screen and is driven
    # through its demo there; the pictures of its steps and its log say what it did. The prefix is
    # set up on that screen too, so that one Wine server serves the set-up and the wizard.
    cat <<MSG
run-wizard.sh: there is no display (DISPLAY is empty), so the wizard cannot be shown to you.
  It now runs on a private screen (Xvfb) and is driven there: its self-update, then a new server
  installation of 6.0 with the Market demo data. Pictures of each step go to $home/artifacts/.
  To operate it yourself, start this script again with a display (a desktop session, or ssh -X).
MSG
    rc=0
    QAL_DEMO_SCREEN=private "$root/tools/with-xvfb.sh" bash "${BASH_SOURCE[0]}" ${reset:+--reset} "$@" || rc=$?
    echo "Log: $(ls "$home"/demo/Qal_*.log 2>/dev/null | tail -1)"
    exit $rc
  fi
fi

# The vendor's download server on this machine (127.0.0.1 only), serving the demo store that the
# build made. The wizard runs from a folder of its own, which a self-update may replace, in a Wine
# prefix of its own that trusts the server's authority and reaches the vendor's host through it.
server=$root/tools/download-server.py
state=$home/demo-server
# (QAL_DEMO_RULES: the server's rules of another file, as the tests give a slow line.)
"$QAL_PYTHON" "$server" start --state "$state" --root "$build/demo-store" \
  --rules "${QAL_DEMO_RULES:-$root/tools/demo-store/rules.json}"
trap '"$QAL_PYTHON" "$server" stop --state "$state" >/dev/null' EXIT
export WINEPREFIX=$home/wine-demo WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
# The wizard's users are Turkish: Wine runs under a Turkish user locale (its formats, the language
# of the system's and the framework's boxes), compiled into the build tree when the machine has none.
if qal_user_locale "$build" tr_TR; then
  # (bash itself cannot take the locale from LOCPATH and would say so)
  { export LOCPATH=$build/locale LANG=tr_TR.UTF-8 LC_ALL=tr_TR.UTF-8; } 2>/dev/null
else
  echo "run-wizard.sh: the Turkish locale cannot be made here (localedef); the wizard runs in English boxes"
fi
if [ -n "$reset" ]; then
  wineserver -k 2>/dev/null || true
  rm -rf "$home/demo" "$WINEPREFIX" "$home/demo-com" "$state/requests.log"
  echo "run-wizard.sh: the demo starts afresh"
fi
# The demo store announces its newer wizard to a demo until it has updated itself once: the first
# wizard of a demo (a new one, or after --reset) updates itself; once a wizard has the new one whole
# (its log says so; a download cut off does not count), the version file names the wizard's own
# version on every later start. (The server reads its rules on every request.)
if grep -qs 'Yeni versiyon indirildi' "$home"/demo/Qal_*.log; then
  "$QAL_PYTHON" - "$state/rules.json" <<'PY'
import json, sys
rules = json.load(open(sys.argv[1]))
rules.get("diger/qal.txt", {}).pop("after", None)
json.dump(rules, open(sys.argv[1], "w"))
PY
fi
# The wizard is replaced by the one just built; its logs beside it stay.
mkdir -p "$home/demo" && cp "$build/installer/Qal.exe" "$home/demo/"
# end_server WHAT: ends the prefix's Wine server and waits for it (at most 60 s). The prefix's
# services (svchost.exe among them) would keep it up for ever: it is ended, not waited for.
end_server() {
  wineserver -k 2>/dev/null || true
  if ! timeout 60 wineserver -w 2>/dev/null; then
    say "the Wine server of $WINEPREFIX did not end within 60 s $1." >&2
    say "  Its processes: ps -ef | grep -i wine; end them and start again." >&2
    exit 1
  fi
}
if [ ! -f "$WINEPREFIX/.ready" ]; then
  # A copy of the build tree's headless prefix, made once for it as for the tests' programs (a new
  # prefix's wineboot takes 15 s and more), booted as they boot it: without the Turkish locale.
  if [ ! -f "$build/wine-null/.ready" ]; then
    say "making the build tree's Wine prefix $build/wine-null (about 30 s)"
  fi
  (
    unset LANG LC_ALL LOCPATH
    qal_make_template "$build" null null
  )
  qal_copy_prefix "$build/wine-null" "$WINEPREFIX"
  # Its headless graphics driver gives way to Wine's own choice, the screen the wizard is shown on:
  # before any program starts, as the first one sets the server's driver.
  sed -i '/^"Graphics"="null"/d' "$WINEPREFIX/user.reg"
  touch "$WINEPREFIX/.ready"
fi
# The registry's settings of the seal and of the download server in one file, imported at once:
# each Wine start costs seconds on a busy machine.
reg=$state/prefix.reg
"$QAL_PYTHON" "$server" prepare --state "$state" --reg "$reg"
sealed=$WINEPREFIX/.sealed
if [ ! -f "$sealed" ]; then
  qal_seal_links "$WINEPREFIX"
  qal_seal_reg >>"$reg"
fi
# Wine has no firewall and no WMI network settings: in their place the prefix has the recording
# stand-in of the tests (tools/standins/StandinCom.cpp), which notes the ports opened in
# build/demo-com/calls.log and reports one adapter for the static address.
com=$home/demo-com
mkdir -p "$com"
# The adapter carries the address the wizard finds as its own (the route's towards a public host;
# nothing is sent), so that "İp Sabitlensin" has an adapter to make static.
own=$("$QAL_PYTHON" -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
try:
    s.connect(("1.1.1.1", 80)); print(s.getsockname()[0])
except OSError:
    print("127.0.0.1")' 2>/dev/null || echo 127.0.0.1)
printf 'Description=Demo Loopback\r\nIPEnabled=True\r\nIPAddress=%s\r\nIPSubnet=255.0.0.0\r\nDHCPServer=127.0.0.1\r\n' "$own" >"$com/adapters.txt"
# Under load Wine's first program in a new prefix may fail to load the server; a second try loads it.
# The set-up's programs show nothing; they start Wine's server on the wizard's screen, so that the
# wizard joins it (a program that joins a server started without the screen it is shown on dies at
# once without a word). The stand-in is registered again only when it was built anew.
standin=$(dos_path "$build/bin/standin_com.dll")
registered=$WINEPREFIX/.standin-registered
for try in 1 2 3; do
  rc=0
  wine reg import "$(dos_path "$reg")" >/dev/null 2>&1 || rc=$?
  if [ $rc = 0 ] && [ ! "$registered" -nt "$build/bin/standin_com.dll" ]; then
    wine regsvr32 /s "$standin" >/dev/null 2>&1 || rc=$?
  fi
  [ $rc = 0 ] && break
  end_server "after a failed set-up of the prefix"
  if [ $try = 3 ]; then
    echo "run-wizard.sh: the prefix's settings ($reg) or the stand-in for the firewall and network" >&2
    echo "  settings ($standin) could not be written into $WINEPREFIX (ended with $rc)." >&2
    exit $rc
  fi
  sleep 2
done
touch "$sealed" "$registered"
export QAL_COM_STANDIN=$(dos_path "$com")
# The server search probes the local address's /24: narrowed here to loopback (the variable is
# taken only as a loopback address and only by the search).
export QAL_LOCAL_ADDRESS=127.0.0.1
ui() { qal_ui "$@"; }
log() { ls "$home"/demo/Qal_*.log 2>/dev/null | tail -1; }
# The end of a run that went wrong: what did not come, and where to look.
give_up() {
  say "$1" >&2
  if [ -n "$(log)" ]; then say "  The wizard's log: $(log)" >&2; else say "  The wizard wrote no log ($home/demo)." >&2; fi
  ui close TfrmQalMain >/dev/null 2>&1 || true
  qal_ui_stop
  wineserver -k 2>/dev/null || true
  exit 1
}
if [ "$QAL_DEMO_SCREEN" != private ]; then
  limit=${QAL_WIZARD_WAIT:-180}
  say "starting the wizard on the display $DISPLAY; its window usually shows within a few seconds"
  say "  (longer on a busy machine). The terminal says every few seconds what it waits for."
  exe=$(dos_path "$home/demo/Qal.exe")
  # One UI driver starts the wizard in its folder and waits for its window.
  qal_ui_start "$build" "$home/demo"
  pid=$(ui start "$exe" "$@") || true
  case $pid in '' | *[!0-9]*) give_up "the wizard could not be started ($exe)." ;; esac
  start=$SECONDS
  until ui --timeout 4000 wait TfrmQalMain >/dev/null; do
    qal_running Qal.exe || give_up "the wizard ended before its window showed."
    # While a self-update downloads, its waiting window is the wizard's: the time counts from its end.
    if ui --timeout 0 wait TfrmWait >/dev/null; then
      start=$SECONDS
      say "the wizard is downloading its newer version (its waiting window is up)"
      continue
    fi
    [ $((SECONDS - start)) -lt "$limit" ] || give_up "the wizard's window did not show within $limit s."
    say "waiting for the wizard's window ($((SECONDS - start)) s)"
  done
  say "the wizard's window is up after $((SECONDS - start)) s. When the demo store has a newer wizard, it"
  say "  downloads it, starts it and closes: the new one's window (its log empty again) takes the place."
  say "  This terminal waits until the last wizard is closed."
  qal_ui_stop
  # The wizard that a self-update starts outlives the first: a moment without any is two seconds
  # away from the end.
  while qal_running Qal.exe || { sleep 2; qal_running Qal.exe; }; do sleep 1; done
  end_server "after the wizard closed"
  say "the wizard is closed. Its log: $(log)"
  exit 0
fi
# On the private screen the demo drives the wizard. Its programs end before the screen goes: after a
# good drive they are waited for, after a failed one ended.
bash "$root/tools/demo-drive.sh" "$build" "$home" && wineserver -w && exit 0
rc=$?
wineserver -k 2>/dev/null || true
wineserver -w || true
exit $rc
