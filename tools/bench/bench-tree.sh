# Sourced by every benchmark script: the -O2 bench tree, configured on first use.
# Expects $root; sets $build: ${QAL_BENCH_BUILD:-build-bench}; QAL_CCACHE=1 compiles it through ccache.
# QAL_BENCH_BUILD=$root/build measures the README's build instead (Release: the libraries as users
# get them), its benchmarks added to the tree that exists.
build=${QAL_BENCH_BUILD:-$root/build-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if [ -n "$QAL_CCACHE" ] && command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Bench \
    -DCMAKE_CXX_FLAGS_BENCH=-O2 -DCMAKE_C_FLAGS_BENCH=-O2 -DQAL_TESTS=OFF >/dev/null
fi
