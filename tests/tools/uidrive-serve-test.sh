#!/bin/bash
# uidrive.exe serving a script: every line is answered by exactly one line, whatever comes in
# (wrong commands, broken UTF-8, an endless line, random bytes), and the script's helper reads the
# answers back as the one-shot program would print them.
#   uidrive-serve-test.sh BUILD [LOCALE]      (LOCALE: the user's, tr_TR for instance)
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
home=$build/uidrive-serve-test${2:+-$2}
rm -rf "$home"
mkdir -p "$home"
fail() { echo "FAILED: $*"; exit 1; }
. "$root/tools/wine-prefix.sh"
# A prefix of its own, copied from the build tree's headless one.
qal_make_template "$build" null null
qal_copy_prefix "$build/wine-null" "$home/prefix"
export WINEPREFIX=$home/prefix WINEDEBUG=-all DISPLAY= LANG=C.UTF-8
if [ -n "${2:-}" ]; then
  qal_user_locale "$build" "$2" || fail "cannot make the locale $2"
  # (bash itself cannot take the locale from LOCPATH and would say so)
  { export LOCPATH=$build/locale LANG=$2.UTF-8 LC_ALL=$2.UTF-8; } 2>/dev/null
fi
trap 'qal_ui_stop; wineserver -k 2>/dev/null' EXIT

# Through the helper: status and output as the one-shot program gives them.
qal_ui_start "$build" "$home"
usage=$(qal_ui bogus)
[ $? = 2 ] || fail "a wrong command did not answer 2"
[ "$(echo "$usage" | head -1)" = "usage: uidrive [--pid N] [--timeout MS] COMMAND ARGS..." ] || fail "the usage came as: $usage"
[ "$(echo "$usage" | wc -l)" -gt 10 ] || fail "the usage's lines came as: $usage"
check() {
  local want_status=$1 want=$2 got rc
  shift 2
  got=$(qal_ui "$@")
  rc=$?
  [ "$rc" = "$want_status" ] && [ "$got" = "$want" ] || fail "$* answered $rc \"$got\", not $want_status \"$want\""
}
# status  output  command...
check 1 "uidrive: no window TfrmQalMain > TButton:Güncelle" --timeout 0 wait 'TfrmQalMain > TButton:Güncelle'
check 1 "uidrive: no window X#99999999999" --timeout 0 text 'X#99999999999'
check 1 'uidrive: cannot start C:\no\such.exe' start 'C:\no\such.exe'
check 0 "" --timeout 0 gone 'TfrmQalMain'
check 1 "" running no-such-program.exe
[ "$(qal_ui --timeout -1 wait X)" = "$usage" ] || fail "a negative time-out was taken"
qal_ui wait $'a\tb' 2>/dev/null && fail "a tab in a word was sent"
qal_ui_stop
qal_ui --timeout 0 wait X 2>/dev/null
[ $? = 2 ] || fail "an action after the driver's end did not answer 2"

# Straight to the program: lines no script sends, then random ones, then a last line without its
# line end. Every line has its answer, in order, and the driver ends when its input ends.
seed=${QAL_FUZZ_SEED:-$RANDOM}
"${QAL_PYTHON:-python3}" - "$seed" "$home/input" <<'PY'
import random, sys
rng = random.Random(int(sys.argv[1]))
out = open(sys.argv[2], "wb")
out.write(b"running\tno-such-program.exe\r\n")
out.write(b"\xff\xfe\n")
out.write(b"a" * 1000000 + b"\n")
out.write(b"\n")
words = ["wait", "gone", "text", "state", "panel", "click", "type", "key", "close", "answer", "running",
         "--pid", "--timeout", "0", "-1", "99999999999", "F13", "Tab", "#32770", "TfrmQalMain", "*",
         "*:OK", " > ", "#", ":", "Güncelle", "\\", "\x00", "select", "Plus", "Down", "SysTreeView32",
         "Masaüstü\\C:"]
for _ in range(500):
    if rng.random() < 0.5:
        line = bytes(rng.choice([b for b in range(256) if b != 10]) for _ in range(rng.randint(0, 300)))
    else:
        n = rng.randint(0, 6)
        line = "\t".join("".join(rng.choice(words) for _ in range(rng.randint(1, 3))) for _ in range(n))
        line = ("--timeout\t0\t" + line).encode()
    out.write(line + b"\n")
out.write(b"--timeout\t0\twait\tX")
PY
timeout 300 wine "$build/bin/uidrive.exe" serve <"$home/input" >"$home/output" 2>/dev/null
rc=$?
[ $rc = 0 ] || fail "the driver ended with $rc (seed $seed)"
"${QAL_PYTHON:-python3}" - "$home/output" "$seed" <<'PY' || exit 1
import re, sys
lines = open(sys.argv[1], "rb").read().split(b"\n")
def fail(why):
    print("FAILED: %s (seed %s)" % (why, sys.argv[2]))
    sys.exit(1)
if lines[-1] != b"":
    fail("the last answer has no line end")
lines = lines[:-1]
if len(lines) != 4 + 500 + 1:
    fail("%d answers to 505 lines" % len(lines))
expected = {0: b"1", 1: b"2\tuidrive: the line is not UTF-8", 2: b"2\tuidrive: the line is longer than 65536 bytes",
            504: b"1\tuidrive: no window X"}
for i, want in expected.items():
    if lines[i] != want:
        fail("line %d answered %r, not %r" % (i + 1, lines[i][:200], want))
if not lines[3].startswith(b"2\tusage: "):
    fail("the empty line answered %r" % lines[3][:200])
for i, line in enumerate(lines):
    if not re.fullmatch(rb"[012](\t[^\t\r\n]*)*", line):
        fail("line %d answered %r" % (i + 1, line[:200]))
PY
echo "uidrive serve: every line answered once, the helper's statuses and texts as the program's"
