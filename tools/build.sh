#!/bin/bash
# Configures and builds everything into ${QAL_BUILD:-build} with the MinGW-w64 toolchain.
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
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "${QAL_JOBS:-$(nproc)}" "$@"
