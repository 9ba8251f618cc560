#!/bin/bash
# A copied prefix: never seen with its source's ready mark while it is being made (test programs
# started together look for a template's mark without its lock), its registry its own and naming
# its own path, the rest shared with the source.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/wine-prefix.sh"
fail() { echo "FAILED: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
from=$tmp/wine-null
to=$tmp/wine-screen
mkdir -p "$from/drive_c/windows"
touch "$from/.ready" "$from/.sealed"
printf '"Graphics"="null"\n"Home"="%s\\\\drive_c"\n' "$from" >"$from/user.reg"
echo system >"$from/system.reg"
echo shared >"$from/drive_c/windows/file.dll"

# Every step of the copy is watched from outside: TO must never look ready.
seen=
watch() { [ -e "$to/.ready" ] && seen="after $1"; return 0; }
cp() { command cp "$@"; local rc=$?; watch cp; return $rc; }
sed() { command sed "$@"; local rc=$?; watch sed; return $rc; }
rm() { command rm "$@"; local rc=$?; watch rm; return $rc; }
mv() { command mv "$@"; local rc=$?; watch mv; return $rc; }
qal_copy_prefix "$from" "$to"
unset -f cp sed rm mv
[ -z "$seen" ] || fail "the copy looked ready while it was made ($seen)"
[ ! -e "$to/.ready" ] || fail "the copy has its source's ready mark"
[ -e "$to/.sealed" ] || fail "the copy lost the source's seal"
grep -q "\"Home\"=\"$to" "$to/user.reg" || fail "the copy's registry does not name its own path: $(cat "$to/user.reg")"
grep -q "\"Home\"=\"$from" "$from/user.reg" || fail "the source's registry changed"
[ "$(stat -c %i "$to/user.reg")" != "$(stat -c %i "$from/user.reg")" ] || fail "the registry is shared with the source"
[ "$(stat -c %i "$to/drive_c/windows/file.dll")" = "$(stat -c %i "$from/drive_c/windows/file.dll")" ] ||
  fail "the prefix's files were copied, not linked"
left=$(ls -A "$tmp" | grep -v -x -e wine-null -e wine-screen)
[ -z "$left" ] || fail "left beside the copy: $left"

# Copied again over an old copy: the old one's files go.
touch "$to/stale" "$to/.ready"
qal_copy_prefix "$from" "$to"
[ ! -e "$to/stale" ] && [ ! -e "$to/.ready" ] || fail "the old copy's files stayed"
echo "prefix copies: passed"
