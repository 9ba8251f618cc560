#!/bin/bash
# The profile of one job of products-sqlite.sh on one side, round 1's timed part alone (the process
# waits before it and after it while perf attaches and detaches): the timing thread's share of the
# process's samples, and of the thread's, the share in each library (the kernel's: page faults and
# system calls; Wine's own DLLs), the functions of the program itself and the kernel's. Shows which
# floor a ratio over 1 stands on.
#   products-profile.sh JOB SIDE [records]      (records default 1000000; calc defaults to 100000)
#   QAL_BENCH_LOCALES=en_US ...                 the user (default tr_TR)
#   QAL_PRODUCTS_PROFILE_STEP=filter ... orderlines table   one step of orderlines-sqlite.sh's (default: append)
# Needs perf; the bench tree as products-sqlite.sh makes it.
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
job=${1:?job}
side=${2:?side}
records=${3:-1000000}
[ "$job" = calc ] && records=${3:-100000}
. "$root/tools/bench/sqlite-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target products_bench >/dev/null
exe=$build/bin/products_bench.exe
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
locale=${QAL_BENCH_LOCALES:-tr_TR}
locale=${locale%% *}
QAL_PRODUCTS_PROFILE="Z:${dir//\//\\}" QAL_LOCALE=$locale "$root/tools/wine-run.sh" "$exe" "$job" "$side" "$records" 1 \
  >"$dir/out" 2>&1 &
run=$!
until [ -f "$dir/ready" ]; do
  kill -0 $run 2>/dev/null || { cat "$dir/out"; exit 1; }
  sleep 0.1
done
# The program's own process (its name as the kernel keeps it: the first 15 characters), of this
# tree (others may run the same benchmark from a tree of their own meanwhile).
pid=
for p in $(pgrep -x "$(basename "$exe" | cut -c1-15)"); do
  tr '\0\\' '\n/' <"/proc/$p/cmdline" 2>/dev/null | grep -qF "${build#/}/bin/" && pid=$p
done
[ -n "$pid" ] || { echo "the benchmark's process was not found" >&2; exit 1; }
perf record -q -F 1999 -p "$pid" -o "$dir/perf.data" 2>/dev/null &
perf=$!
sleep 1
touch "$dir/go"
until [ -f "$dir/done" ]; do sleep 0.1; done
kill -INT $perf
wait $perf || true
touch "$dir/stopped"
wait $run || true
grep '^RESULT' "$dir/out" || true
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
perf script -i "$dir/perf.data" -F tid,ip,sym,dso 2>/dev/null | python3 -c '
import bisect, collections, subprocess, sys
exe = sys.argv[1]
syms = []
for line in subprocess.run(["x86_64-w64-mingw32-nm", "-C", "--defined-only", exe], capture_output=True, text=True).stdout.splitlines():
    p = line.split(" ", 2)
    if len(p) == 3 and p[1] in "tTwW":
        syms.append((int(p[0], 16), p[2]))
syms.sort()
addrs = [a for a, _ in syms]
lines = [line.split() for line in sys.stdin]
lines = [f for f in lines if len(f) >= 3]
threads = collections.Counter(f[0] for f in lines)
if not threads:
    sys.exit("no samples")
# The timing thread: the one with most samples; the others (the memory pool'"'"'s helper that makes new
# pages present) shown apart.
main = threads.most_common(1)[0][0]
print("samples: %d, %.1f%% on the timing thread, %.1f%% on the others" % (len(lines), 100.0 * threads[main] / len(lines),
      100.0 * (len(lines) - threads[main]) / len(lines)))
print("the timing thread'"'"'s:")
dsos, own, kernel = collections.Counter(), collections.Counter(), collections.Counter()
total = 0
for f in lines:
    if f[0] != main:
        continue
    f = f[1:]
    total += 1
    dso = f[-1].strip("()").split("/")[-1]
    dsos[dso] += 1
    if dso.endswith(".exe"):
        i = bisect.bisect_right(addrs, int(f[0], 16)) - 1
        own[syms[i][1] if i >= 0 else f[0]] += 1
    elif "kernel" in dso:
        kernel[" ".join(f[1:-1]) or "?"] += 1
for d, n in dsos.most_common(10):
    print("%6.1f%%  [%s]" % (100.0 * n / total, d))
print("the program'"'"'s functions:")
for s, n in own.most_common(25):
    print("%6.1f%%  %s" % (100.0 * n / total, s[:140]))
print("the kernel'"'"'s:")
for s, n in kernel.most_common(10):
    print("%6.1f%%  %s" % (100.0 * n / total, s[:140]))
' "$exe"
