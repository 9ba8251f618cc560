#!/bin/bash
# cmake/QalTestSuites.cmake lists a program again when a listing fails (up to three listings), and
# a listing that fails every time leaves one failing test that shows the program's own words.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A stand-in for the runner: what it does on each listing is the word of that listing in $STARTS.
cat >"$work/runner.sh" <<'RUNNER'
#!/bin/bash
n=$(($(cat "$COUNT" 2>/dev/null || echo 0) + 1))
echo $n >"$COUNT"
set -- $STARTS
case ${!n} in
  lost) echo "wine: lost its start $n" >&2; exit 1 ;;
  empty) exit 0 ;;
  list) printf 'Alpha.\n  One\n  Two\nBeta.\n  Three\n' ;;
esac
RUNNER
chmod +x "$work/runner.sh"
failed=0
# listings of the stand-in | listings made | the tests written hold | and do not hold
while IFS='|' read -r starts want_starts want want_not; do
  rm -f "$work/count" "$work/out.cmake" "$work/out.cmake.reason"
  COUNT=$work/count STARTS=$starts cmake -D EXE=prog.exe -D EMULATOR="$work/runner.sh" \
    -D OUT="$work/out.cmake" -D PREFIX=prog: -D TIMEOUT=60 -P "$root/cmake/QalTestSuites.cmake" \
    >/dev/null 2>&1
  got_starts=$(cat "$work/count")
  written=$(cat "$work/out.cmake" "$work/out.cmake.reason" 2>/dev/null)
  if [ "$got_starts" != "$want_starts" ] || ! grep -q -- "$want" <<<"$written" ||
     grep -q -- "$want_not" <<<"$written"; then
    echo "FAILED: '$starts': $got_starts listings, wrote [$written]"
    failed=1
  fi
done <<'CASES'
list|1|prog:Alpha..Beta|listing-failed
lost list|2|prog:Alpha..Beta|listing-failed
empty lost list|3|prog:Alpha..Beta|listing-failed
lost lost lost list|3|lost its start 3|Alpha
CASES
[ $failed = 0 ] && echo "QalTestSuites.cmake: all cases passed"
exit $failed
