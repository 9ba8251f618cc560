#!/bin/bash
# The header check's processor time (its parts and its self-test, as CTest runs them) against a
# reference commit's check over the same headers, one after the other in one run (QAL_BENCH_ROUNDS
# rounds, 1 by default). CPU seconds (user + system of the whole process tree) are what a two-core machine
# pays; wall seconds depend on what else runs.
#   tools/bench/header-check-cpu.sh [BUILD_DIR] [REFERENCE_COMMIT]   (defaults: build, main)
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
ref=${2:-main}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The reference's scripts, over this tree's headers.
mkdir -p "$work/ref/tools" "$work/ref/tests/tools"
git -C "$root" show "$ref:tools/check-headers.py" >"$work/ref/tools/check-headers.py"
git -C "$root" show "$ref:tests/tools/check-headers-test.py" >"$work/ref/tests/tools/check-headers-test.py"
for d in framework kvlib htmllabel installer; do ln -s "$root/$d" "$work/ref/$d"; done

# The commands CTest runs, one a line (arguments NUL-free, split on tabs).
(cd "$build" && ctest --show-only=json-v1 -R '^headers_') | python3 -c '
import json, sys
for t in json.load(sys.stdin)["tests"]:
    print("\t".join(t["command"]))' >"$work/commands"
[ -s "$work/commands" ] || { echo "no header check in $build" >&2; exit 1; }

cpu_of() {  # runs the commands (with this tree's scripts, or the reference's) and prints CPU-s
  local scripts=$1
  python3 - "$scripts" "$root" "$work/commands" <<'EOF'
import os, subprocess, sys
scripts, root, commands = sys.argv[1:]
failed = 0
for line in open(commands):
    args = line.rstrip('\n').split('\t')
    args = [a.replace(os.path.join(root, 'tools/check-headers.py'), os.path.join(scripts, 'tools/check-headers.py'))
             .replace(os.path.join(root, 'tests/tools/check-headers-test.py'),
                      os.path.join(scripts, 'tests/tools/check-headers-test.py'))
            for a in args]
    if args[-1 - args[::-1].index('--') - 1] == root and scripts != root:
        args[-1 - args[::-1].index('--') - 1] = scripts  # the self-test's source folder
    if scripts != root and any(a.endswith('QalSyntaxCheck.cmake') for a in args):
        args = args[args.index('--') + 1:] + ['-fsyntax-only']  # a compile the build makes here, the test's own before
    failed += subprocess.run(args, stdout=subprocess.DEVNULL).returncode != 0
before = os.times()
print(round(before.children_user + before.children_system, 1), failed)
EOF
}

printf '%-10s %10s %10s\n' run this ref
for round in $(seq "${QAL_BENCH_ROUNDS:-1}"); do
  read -r ours ours_failed < <(cpu_of "$root")
  read -r theirs theirs_failed < <(cpu_of "$work/ref")
  printf '%-10s %10s %10s   ratio %s   (failed: %s / %s)\n' "round $round" "$ours" "$theirs" \
    "$(python3 -c "print(round($ours / $theirs, 2))")" "$ours_failed" "$theirs_failed"
done
uptime
