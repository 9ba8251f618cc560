#!/bin/bash
# Runs a GoogleTest program through wine-run.sh, as CTest's command for it:
#   gtest-run.sh PROGRAM.exe ARGS...
# Once in some hundreds of starts, with many programs starting side by side, Wine ends a program
# before its code runs: exit 1 within a second, not a byte written (not even GoogleTest's first
# line). That start is made again, once, with a line that says so. A run that wrote anything is
# never started again, so a test that fails, crashes or hangs still fails; a program that cannot
# start at all fails on its second start too. QAL_WINE_RUN names another runner (for its own test).
here=${BASH_SOURCE[0]%/*}
[ "$here" = "${BASH_SOURCE[0]}" ] && here=.
runner=${QAL_WINE_RUN:-$here/wine-run.sh}
seen=$(mktemp -d) || exit 1
trap 'rm -rf "$seen"' EXIT
for attempt in 1 2; do
  # The output goes on as it comes (CTest shows what a program wrote before its time-out); a copy
  # of each stream tells whether anything came.
  exec 3> >(exec tee "$seen/out")
  out_copy=$!
  exec 4> >(exec tee "$seen/err" >&2)
  err_copy=$!
  "$runner" "$@" >&3 2>&4 3>&- 4>&-
  rc=$?
  exec 3>&- 4>&-
  [ $rc -ne 0 ] && [ $attempt -eq 1 ] || exit $rc
  # Did anything come? The copies end with the output, but Wine's desktop process holds it about a
  # second after the program: up to 5 s for a first byte or for both copies' end.
  for ((i = 0; i < 500; i++)); do
    [ -s "$seen/out" ] || [ -s "$seen/err" ] && exit $rc
    kill -0 $out_copy 2>/dev/null || kill -0 $err_copy 2>/dev/null || break
    sleep 0.01
  done
  [ -s "$seen/out" ] || [ -s "$seen/err" ] && exit $rc
  echo "gtest-run.sh: the program ended without a word (exit $rc); started again" >&2
done
