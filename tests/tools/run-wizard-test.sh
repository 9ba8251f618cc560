#!/bin/bash
# The README's first command as a newcomer runs it over a plain ssh session: DISPLAY empty, a fresh
# demo (its prefix made anew), an empty home folder. It must end by itself and well, with the
# pictures of its steps and the wizard's log, and leave the home folder empty; a second start while
# it runs is refused at once; once it has ended, the download server it started is gone and a new
# run may start, which drives nothing more.
#   run-wizard-test.sh BUILD
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
home=$build/run-wizard-test
out=$home.out
gone=$home-gone
user=$home-user
rm -rf "$home" "$gone" "$user" "$out" "$out.second" "$out.gone"
mkdir -p "$user"
fail() { echo "FAILED: $*"; echo "---- run-wizard.sh said:"; cat "$out" 2>/dev/null; exit 1; }
run() {
  env DISPLAY= HOME="$user" QAL_BUILD="$build" QAL_DEMO_HOME="$home" QAL_JOBS=2 timeout 800 bash "$root/tools/run-wizard.sh" "$@"
}

run >"$out" 2>&1 &
first=$!
# While it runs (its lock taken), a second start on the same demo is refused with a clear message.
for i in $(seq 600); do
  [ -f "$home/.run-wizard.lock" ] && ! flock -n "$home/.run-wizard.lock" true && break
  kill -0 $first 2>/dev/null || break
  sleep 0.1
done
if kill -0 $first 2>/dev/null; then
  start=$SECONDS
  run >"$out.second" 2>&1 && fail "a second run-wizard.sh on the same demo was not refused"
  [ $((SECONDS - start)) -le 30 ] || fail "the second run-wizard.sh took $((SECONDS - start)) s to be refused"
  grep -q "another run-wizard.sh" "$out.second" || fail "the second run-wizard.sh said: $(cat "$out.second")"
fi
# Meanwhile, in a prefix of its own: a wizard that ends at once (here a program that only prints its
# usage) is noticed within seconds, and the demo says so with the log's path.
. "$root/tools/wine-prefix.sh"
mkdir -p "$gone/demo"
cp "$build/bin/uidrive.exe" "$gone/demo/Qal.exe"
gone_log=$gone/demo/Qal_20260105.log
echo "- [10:00:00] Yeni versiyon indiriliyor.." >"$gone_log"
(
  qal_make_template "$build" null null
  qal_copy_prefix "$build/wine-null" "$gone/prefix"
  start=$SECONDS
  env DISPLAY= WINEPREFIX="$gone/prefix" WINEDEBUG=-all timeout 300 bash "$root/tools/demo-drive.sh" "$build" "$gone" \
    >"$out.gone" 2>&1
  echo $? $((SECONDS - start)) >"$gone/ended"
  WINEPREFIX="$gone/prefix" wineserver -k 2>/dev/null
) &
goner=$!
wait $first || fail "run-wizard.sh ended with $?"

# Its pictures and its log, named in what it printed.
grep -q "there is no display" "$out" || fail "no word of the missing display"
pictures=$(grep -o "$home/artifacts/demo-[^ ]*\.png" "$out")
for step in 1-start 2-options 3-confirm 4-running 5-end; do
  echo "$pictures" | grep -q "demo-$step.png" || fail "no picture of the step $step"
done
log=$(sed -n 's/^Log: //p' "$out")
[ -f "$log" ] || fail "no log named ($log)"
tail -1 "$log" | grep -q "Kurulumu Tamamlandı" || fail "the log does not end well: $(tail -3 "$log")"
grep -q "Pelmo60.cfg: veritabanı sunucusu localhost" "$log" || fail "the log names no database server"
# Every picture is one of the whole form (the end one with the box over it, not a crop of the box).
"${QAL_PYTHON:-python3}" - "$home"/artifacts/demo-*.png <<'PY' || fail "the pictures differ in size"
import struct, sys
sizes = {}
for name in sys.argv[1:]:
    with open(name, "rb") as f:
        head = f.read(24)
    sizes[name] = struct.unpack(">II", head[16:24])
if len(set(sizes.values())) != 1:
    print(sizes)
    sys.exit(1)
w, h = next(iter(sizes.values()))
if w < 600 or h < 400:
    print(sizes)
    sys.exit(1)
PY

# Everything it started has ended: the download server, by its own process id; and the lock is free.
[ -f "$home/demo-server/pid" ] && fail "the download server's process id is still recorded"
flock -n "$home/.run-wizard.lock" true || fail "the demo's lock is still held"
# The README's command once more: the installation is there, so nothing is driven, and the demo
# store announced its new wizard to the demo's first wizard only.
run >"$out.again" 2>&1 || fail "the second run-wizard.sh ended with $?: $(cat "$out.again")"
grep -q "nothing is driven" "$out.again" || fail "the second run-wizard.sh said: $(cat "$out.again")"
fetched=$(grep -c '^GET .*Qal\.exe' "$home/demo-server/requests.log")
[ "$fetched" = 1 ] || fail "the demo store's new wizard was fetched $fetched times, not once"
left=$(find "$user" -mindepth 1 | head -20)
[ -z "$left" ] || fail "run-wizard.sh wrote into the empty home folder: $left"
wait $goner
read -r rc took <"$gone/ended" || fail "the demo without a wizard left no word: $(cat "$out.gone")"
[ "$rc" != 0 ] || fail "the demo went on without a wizard: $(cat "$out.gone")"
[ "$took" -le 60 ] || fail "the demo took $took s to notice that no wizard runs"
grep -q "the wizard ended before its form was ready" "$out.gone" || fail "the demo said: $(cat "$out.gone")"
grep -q "The wizard's log: $gone_log" "$out.gone" || fail "the demo named no log: $(cat "$out.gone")"
echo "run-wizard.sh without a display: ended well in its own time, with $(echo "$pictures" | wc -l) pictures and $log"
