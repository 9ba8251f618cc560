#!/bin/bash
# Makes the README's pictures again, as the demo and the tests take them, and copies them into docs/:
#   docs/qal-main-form.png      the wizard's main form during the demo's new installation (the
#                               picture demo-4-running.png of tools/run-wizard.sh without a display)
#   docs/data-grid-example.png  the data grid example (the test DataGridExample.RowsOnScreen)
# Builds only what those two need and runs only them, side by side, each on a private screen (the
# user's display would give pictures of its own depth and fonts); the demo runs afresh in a folder
# of its own, build/doc-pictures, and leaves the user's demo alone.
#   doc-pictures.sh       QAL_BUILD names another build tree than build/
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QAL_BUILD:-$root/build}
"$root/tools/install-deps.sh" wizard
QAL_BUILD=$build "$root/tools/build.sh" --target Qal demo_store uidrive examples_tests
home=$build/doc-pictures
mkdir -p "$home"
grid=$build/artifacts/example-data-grid.png
rm -f "$grid"
fail() { echo "doc-pictures.sh: $1 failed:" >&2; tail -40 "$2" >&2; return 1; }
( env -u DISPLAY QAL_BUILD=$build QAL_DEMO_HOME=$home bash "$root/tools/run-wizard.sh" --reset \
    >"$home/demo.log" 2>&1 || fail "the demo" "$home/demo.log" ) &
demo=$!
rc=0
env -u DISPLAY QAL_SCREEN=1 QAL_BUILD_DIR=$build "$root/tools/gtest-run.sh" "$build/bin/examples_tests.exe" \
  --gtest_filter=DataGridExample.RowsOnScreen >"$home/grid.log" 2>&1 || fail "the data grid's test" "$home/grid.log" || rc=1
wait $demo || rc=1
# The test's Wine server stays up for the next program (tools/wine-run.sh): those no program uses are
# stopped, as a test run stops its own.
for lock in "$build"/.wine-slot-screen-[0-9]*; do
  prefix=$build/wine-screen-${lock##*-}
  [ -f "$prefix/system.reg" ] || continue
  flock -n "$lock" env WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
done
[ $rc = 0 ] || exit 1
cp "$home/artifacts/demo-4-running.png" "$root/docs/qal-main-form.png"
cp "$grid" "$root/docs/data-grid-example.png"
echo "doc-pictures.sh: docs/qal-main-form.png and docs/data-grid-example.png made again"
