#!/bin/bash
# The README's first command in a fresh clone writes nothing into the home folder and fetches
# nothing the wizard does not need: a new build tree configured as tools/build.sh configures it,
# under an empty home folder, leaves that folder empty; what tools/run-wizard.sh builds runs no
# fetch; the tests' SQLite is fetched by the tests' own build, into the build tree. (The runs of
# run-wizard.sh itself under an empty home folder are checked by its own tests.)
#   wizard-road-home-test.sh BUILD
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$1/wizard-road-home-test
rm -rf "$work"
mkdir -p "$work/home"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Configured only (the build.ninja target), as tools/run-tests.sh does before it builds.
HOME=$work/home QAL_BUILD=$work/tree bash "$root/tools/build.sh" --target build.ninja >"$work/configure.log" 2>&1 ||
  fail "the configure failed: $(tail -20 "$work/configure.log")"
left=$(find "$work/home" -mindepth 1 | head -20)
[ -z "$left" ] || fail "the configure wrote into the home folder: $left"
targets=$(sed -n 's/.*tools\/build.sh" --target \(.*\)$/\1/p' "$root/tools/run-wizard.sh")
[ -n "$targets" ] || fail "no build of tools/run-wizard.sh found"
commands=$(ninja -C "$work/tree" -t commands $targets) || fail "ninja knows no targets $targets"
fetches=$(echo "$commands" | grep -E "fetch-sqlite|npm ")
[ -z "$fetches" ] || fail "building $targets fetches: $fetches"
# The tests' build fetches SQLite into the tree.
echo "$(ninja -C "$work/tree" -t commands kvlib_tests)" | grep -q "fetch-sqlite.sh $work/tree/" ||
  fail "the tests' SQLite is not fetched into the build tree"
echo "a new tree configured under an empty home folder left it empty; $targets fetch nothing"
