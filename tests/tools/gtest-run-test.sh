#!/bin/bash
# gtest-run.sh starts a program again only when its first start ended in failure without writing
# anything; whatever a program wrote reaches the caller once, on the stream it was written to.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A stand-in for wine-run.sh: what it does on each start is the word of that start in $1.
cat >"$work/runner.sh" <<'RUNNER'
#!/bin/bash
n=$(($(cat "$COUNT" 2>/dev/null || echo 0) + 1))
echo $n >"$COUNT"
set -- $1
case ${!n} in
  silent) exit 1 ;;
  pass) echo "[  PASSED  ] 1 test."; echo "note" >&2; exit 0 ;;
  fail) echo "[  FAILED  ] 1 test."; exit 1 ;;
  crash) echo "Crash: exception 0xc0000005" >&2; exit 3 ;;
esac
RUNNER
chmod +x "$work/runner.sh"
failed=0
# starts of the stand-in | exit | starts made | stdout | stderr holds (empty: nothing on stderr)
while IFS='|' read -r starts want_rc want_starts want_out want_err; do
  rm -f "$work/count"
  COUNT=$work/count QAL_WINE_RUN=$work/runner.sh bash "$root/tools/gtest-run.sh" "$starts" \
    >"$work/out" 2>"$work/err"
  rc=$?
  got_starts=$(cat "$work/count")
  out=$(cat "$work/out")
  if [ -z "$want_err" ]; then [ ! -s "$work/err" ]; else grep -q -- "$want_err" "$work/err"; fi
  err_ok=$?
  if [ "$rc" != "$want_rc" ] || [ "$got_starts" != "$want_starts" ] || [ "$out" != "$want_out" ] || [ $err_ok != 0 ]; then
    echo "FAILED: '$starts': exit $rc after $got_starts starts, out [$out], err [$(cat "$work/err")]"
    failed=1
  fi
done <<'CASES'
silent pass|0|2|[  PASSED  ] 1 test.|started again
silent silent|1|2||started again
fail pass|1|1|[  FAILED  ] 1 test.|
crash pass|3|1||Crash: exception
pass|0|1|[  PASSED  ] 1 test.|note
CASES
[ $failed = 0 ] && echo "gtest-run.sh: all cases passed"
exit $failed
