#!/bin/bash
# Configures and builds everything into ${QAL_BUILD:-build} with the MinGW-w64 toolchain, as the
# tests and the wizard's demo are built (the build type CI: a library user's Release is configured
# with CMake itself, see docs/using-the-libraries.md).
# QAL_JOBS caps the parallel jobs (default: every core); QAL_CCACHE=1 compiles through ccache
# when a new build tree is configured (several trees of one machine then share their objects).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QAL_BUILD:-$root/build}
mkdir -p "$build"
# Two builds of one tree at once would both write Ninja's logs and the same outputs: a second one
# (a wizard run started while another builds) waits for the first, then finds little left to do.
# The lock stays with flock's own process (-o), so nothing the build starts can keep it.
if [ "$QAL_BUILD_LOCKED" != "$build" ]; then
  QAL_BUILD_LOCKED=$build exec flock -o "$build/.build.lock" bash "${BASH_SOURCE[0]}" "$@"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  # Ninja: it starts faster and rebuilds after a header change in about half the time of make.
  # A build tree configured earlier keeps its generator.
  launcher=()
  if [ -n "$QAL_CCACHE" ] && command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=CI >/dev/null
elif ! grep -qx "CMAKE_BUILD_TYPE:STRING=CI" "$build/CMakeCache.txt"; then
  # This script builds the tests' and the demo's tree (the build type CI, see CMakeLists.txt); a
  # tree it configured as Release before takes that type, rather than becoming a Release build.
  cmake "$build" -DCMAKE_BUILD_TYPE=CI >/dev/null
fi
cmake --build "$build" -j "${QAL_JOBS:-$(nproc)}" "$@"
