# Sourced by every benchmark script: the bench tree, configured on first use as a library user
# configures the tree (the build type Release with CMake's own flags, docs/using-the-libraries.md),
# without the tests.
# Expects $root; sets $build: ${QAL_BENCH_BUILD:-build-bench}; QAL_CCACHE=1 compiles it through ccache.
# QAL_BENCH_BUILD=$root/build measures the tests' build instead (tools/build.sh, the build type CI),
# its benchmarks added to the tree that exists.
build=${QAL_BENCH_BUILD:-$root/build-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if [ -n "$QAL_CCACHE" ] && command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DQAL_TESTS=OFF >/dev/null
elif grep -qx "CMAKE_BUILD_TYPE:STRING=Bench" "$build/CMakeCache.txt"; then
  # A bench tree of the former build type Bench (-O2) measures the Release build from now on.
  cmake "$build" -DCMAKE_BUILD_TYPE=Release -UCMAKE_CXX_FLAGS_BENCH -UCMAKE_C_FLAGS_BENCH >/dev/null
fi
