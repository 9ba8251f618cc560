#!/bin/bash
# Times the CI run (.ci/run) of one commit in a fresh clone, as a CI machine would see it: on one
# core, on two (taskset) and on every core. Prints, per run, the seconds of each phase (installing
# packages, configuring, building, testing), the CPU seconds the compiler took, how many cores the
# test phase kept busy on average, the longest CTest entries and those nearest their time-out (an
# entry's seconds over its TIMEOUT: a loaded machine must leave each well under 1).
#   tools/bench/ci-time.sh [--cores 1|2|all|both|every] [--loaded] [COMMIT]
#     both: 2 and all (the default); every: 1, 2 and all. HEAD by default.
#     --loaded: a second clean build of the same commit runs beside each run, over and over, on the
#     same cores (the shared, busy machine).
# Wall seconds depend on what else the machine runs; CPU seconds much less so.
# No ccache; a temporary folder per run, removed afterwards (QAL_CI_TIME_KEEP=1 keeps it).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cores=both
loaded=
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --loaded) loaded=1; shift ;;
    *) break ;;
  esac
done
commit=$(git -C "$root" rev-parse "${1:-HEAD}")
real_cmake=$(command -v cmake)
real_ctest=$(command -v ctest)

now() { date +%s.%N; }

# Prints "user+sys" CPU seconds of the processes still alive that run in PREFIX (Wine's servers
# and background programs, which leave the process tree of the test that started them).
stray_cpu() {
  local prefix=$1 total=0 pid tick
  tick=$(getconf CLK_TCK)
  for pid in $(pgrep -u "$(id -u)" .); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -q "^WINEPREFIX=$prefix"; then
      total=$(awk -v t="$total" -v tick="$tick" '{ print t + ($14 + $15) / tick }' "/proc/$pid/stat" 2>/dev/null || echo "$total")
    fi
  done
  echo "$total"
}

run_once() {
  local label=$1; shift
  local tmp log shims start end
  tmp=$(mktemp -d /tmp/qal-ci-time.XXXXXX)
  log=$tmp/phases
  shims=$tmp/shims
  mkdir -p "$shims"
  git clone -q "$root" "$tmp/src"
  git -C "$tmp/src" checkout -q "$commit"
  # Shims in front of PATH: each phase's wall time and the CPU time of all it started.
  cat >"$shims/cmake" <<EOF
#!/bin/bash
phase=configure
for a in "\$@"; do [ "\$a" = --build ] && phase=build; done
s=\$(date +%s.%N)
/usr/bin/time -o "$log.\$\$" -f "%U %S" "$real_cmake" "\$@"; rc=\$?
echo "\$phase \$s \$(date +%s.%N) \$(tail -1 "$log.\$\$")" >>"$log"; rm -f "$log.\$\$"
exit \$rc
EOF
  cat >"$shims/ctest" <<EOF
#!/bin/bash
s=\$(date +%s.%N)
phase=test
[ -n "\$QAL_TESTS_BEFORE_BUILD" ] && phase=headers
# The header check beside the build is stopped once the build is done: its phase ends there.
trap 'echo "\$phase \$s \$(date +%s.%N) 0 0" >>"$log"; exit 143' TERM
/usr/bin/time -o "$log.\$\$" -f "%U %S" "$real_ctest" "\$@" | tee -a "$tmp/ctest\${phase#test}.out"; rc=\${PIPESTATUS[0]}
echo "\$phase \$s \$(date +%s.%N) \$(tail -1 "$log.\$\$")" >>"$log"; rm -f "$log.\$\$"
exit \$rc
EOF
  # The compiler's own CPU time, per translation unit.
  cat >"$shims/compile" <<EOF
#!/bin/bash
exec /usr/bin/time -a -o "$tmp/compile" -f "%U %S" "\$@"
EOF
  chmod +x "$shims"/*
  echo "== $label${loaded:+, loaded}: .ci/run of ${commit:0:10} in $tmp"
  local load_pid=
  if [ -n "$loaded" ]; then
    # The load: the same tree built from scratch again and again beside the run, on its cores.
    git clone -q "$root" "$tmp/load"
    git -C "$tmp/load" checkout -q "$commit"
    cat >"$tmp/load.sh" <<EOF
#!/bin/bash
while :; do
  rm -rf "$tmp/load-build"
  cmake -S "$tmp/load" -B "$tmp/load-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tmp/load/cmake/mingw-w64.cmake" \\
    -DCMAKE_BUILD_TYPE=CI >/dev/null 2>&1 || sleep 5
  CCACHE_DISABLE=1 cmake --build "$tmp/load-build" >/dev/null 2>&1 || sleep 5
done
EOF
    # A session of its own, so that the whole build stops with it.
    setsid "$@" bash "$tmp/load.sh" &
    load_pid=$!
  fi
  start=$(now)
  set +e
  (cd "$tmp/src" && PATH=$shims:$PATH CI=true CCACHE_DISABLE=1 QAL_CCACHE= QAL_BUILD= \
     CMAKE_CXX_COMPILER_LAUNCHER=$shims/compile CMAKE_C_COMPILER_LAUNCHER=$shims/compile \
     "$@" bash .ci/run >"$tmp/ci.log" 2>&1)
  local rc=$?
  set -e
  end=$(now)
  if [ -n "$load_pid" ]; then
    kill -- -"$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
  fi
  local stray
  stray=$(stray_cpu "$tmp/src/build/wine-")
  local ncores
  ncores=$("$@" nproc)
  awk -v start="$start" -v end="$end" -v stray="$stray" -v n="$ncores" -v compile="$tmp/compile" '
    { wall[$1] += $3 - $2; cpu[$1] += $4 + $5; if (!($1 in first)) first[$1] = $2 }
    END {
      while ((getline line < compile) > 0) { split(line, f, " "); cc += f[1] + f[2]; units++ }
      install = ("configure" in first ? first["configure"] : end) - start
      printf "  cores             %d\n", n
      printf "  install           %7.1f s\n", install
      printf "  configure         %7.1f s\n", wall["configure"]
      printf "  build             %7.1f s   (CPU %.0f s)\n", wall["build"], cpu["build"]
      printf "  compiler CPU      %7.1f s   (%d compiler runs, %.1f s each)\n", cc, units, units ? cc / units : 0
      # Stopped by the run, the check leaves no CPU figure.
      if ("headers" in wall)
        printf "  header check      %7.1f s   (%s beside the build, ending %.1f s after it)\n", wall["headers"], cpu["headers"] ? sprintf("CPU %.0f s;", cpu["headers"]) : "stopped", first["headers"] + wall["headers"] - first["build"] - wall["build"]
      printf "  test              %7.1f s   (CPU %.0f s: tests %.0f, Wine servers %.0f)\n", wall["test"], cpu["test"] + stray, cpu["test"], stray
      if (wall["test"] > 0)
        printf "  test core use     %7.0f %%  of %d cores\n", 100 * (cpu["test"] + stray) / (wall["test"] * n), n
      printf "  total             %7.1f s\n", end - start
    }' "$log"
  grep -E "tests passed|tests failed out of" "$tmp/ci.log" | tail -1 | sed 's/^/  /'
  entries "$tmp"
  # Stop the persistent wineservers of the clone's prefixes before the folder goes: the run's, and
  # those that listing the entries above started.
  for p in "$tmp"/src/build/wine-*/; do
    [ -f "$p/.ready" ] && WINEPREFIX=${p%/} wineserver -k 2>/dev/null || true
  done
  if [ $rc -ne 0 ]; then
    echo "  .ci/run failed ($rc); last lines of its log:"
    tail -20 "$tmp/ci.log" | sed 's/^/    /'
    # The failed entries, and the whole log kept beside the folder (which goes): a failure seen
    # once on a busy machine must be readable afterwards.
    sed -n '/The following tests FAILED/,$p' "$tmp/ci.log" | head -20 | sed 's/^/    /'
    cp "$tmp/ci.log" "$tmp.log" && echo "  its whole log: $tmp.log"
  fi
  if [ -n "$QAL_CI_TIME_KEEP" ]; then echo "  kept $tmp"; else rm -rf "$tmp"; fi
  return $rc
}

# The CTest entries of a run: the five longest, those over 90 s (a quiet two-core run should have
# none), and the five nearest their time-out.
entries() {
  local tmp=$1 timeouts=$1/timeouts
  [ -f "$tmp/src/build/CTestTestfile.cmake" ] || return 0
  # The run's log first: listing the entries below writes CTest's log anew.
  cp "$tmp/src/build/Testing/Temporary/LastTest.log" "$tmp/lasttest.log" 2>/dev/null || true
  (cd "$tmp/src/build" && "$real_ctest" --show-only=json-v1 2>/dev/null) | python3 -c '
import json, sys
for t in json.load(sys.stdin).get("tests", []):
    timeout = next((p["value"] for p in t.get("properties", []) if p["name"] == "TIMEOUT"), 600)
    print("%s\t%s" % (t["name"], timeout))' >"$timeouts" || return 0
  touch "$tmp/ctestheaders.out"
  python3 - "$tmp/ctest.out" "$timeouts" "$tmp/lasttest.log" "$tmp/ctestheaders.out" <<'PY'
import re, sys
timeout = dict(line.rstrip("\n").split("\t") for line in open(sys.argv[2]))
def entries(path):
    runs = []
    for line in open(path, errors="replace"):
        m = re.search(r"Test +#\d+: (\S+) \.*\s*(?:\*\*\*)?(\w+).*?([\d.]+) sec", line)
        if m:
            runs.append((float(m.group(3)), m.group(1), float(timeout.get(m.group(1), 600))))
    return runs
runs = entries(sys.argv[1])
# The header check's entries beside the build, at the lowest priority: their time is mostly waiting
# for a core the build leaves, and one stopped or timed out there runs again among the tests, so
# they are shown apart from the run's longest and nearest their time-out.
beside = entries(sys.argv[4])
if not runs:
    sys.exit(0)
print("  longest entries:")
for secs, name, limit in sorted(runs, reverse=True)[:5]:
    print("    %7.1f s  %s" % (secs, name))
# Entries run a batch of GoogleTest cases each: their sum is the count to keep when batches regroup.
cases = 0
try:
    for line in open(sys.argv[3], errors="replace"):
        m = re.match(r"\[  PASSED  \] (\d+) tests?\.", line)
        if m:
            cases += int(m.group(1))
except OSError:
    pass
print("  GoogleTest cases passed: %d" % cases)
over = [name for secs, name, limit in runs if secs > 90]
print("  entries over 90 s: %d%s" % (len(over), (" (" + ", ".join(over) + ")") if over else ""))
if beside:
    print("  beside the build: %s" % ", ".join("%s %.1f s" % (name, secs) for secs, name, limit in sorted(beside, reverse=True)))
print("  nearest their time-out (seconds / TIMEOUT):")
for ratio, secs, name, limit in sorted(((s / l, s, n, l) for s, n, l in runs), reverse=True)[:5]:
    print("    %5.2f  %7.1f s of %5.0f  %s" % (ratio, secs, limit, name))
PY
}

# The first N cores this script may use: started under taskset (taskset -c 4,5 ci-time.sh --cores 2),
# the runs stay on the cores given, rather than moving to cores 0 and 1.
first_cores() {
  python3 -c 'import os, sys; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:int(sys.argv[1])])))' "$1"
}
status=0
if [ "$cores" = 1 ] || [ "$cores" = every ]; then run_once "1 core" taskset -c "$(first_cores 1)" || status=1; fi
if [ "$cores" = 2 ] || [ "$cores" = every ] || [ "$cores" = both ]; then run_once "2 cores" taskset -c "$(first_cores 2)" || status=1; fi
if [ "$cores" = all ] || [ "$cores" = both ] || [ "$cores" = every ]; then run_once "all cores" env || status=1; fi
exit $status
