#!/bin/bash
# A program of one's own over an installed tree: the build tree installed under a prefix, the data
# grid tasks example (its own CMakeLists.txt) configured with the installed toolchain file in a
# project that finds the libraries with find_package(Qal) alone, built, and its tasks run through
# the installed run script under the user locale the environment gives and checked as the guide's
# test checks the tree's own build of it.
#   install-test.sh SOURCE_DIR BUILD_DIR PYTHON
set -e
src=$1
build=$2
python=$3
work=$build/install-test
rm -rf "$work"
mkdir -p "$work/project"
# Building the three libraries alone builds everything their install takes (the family's resource
# object among it).
if [ -f "$build/build.ninja" ] && ! ninja -C "$build" -t commands framework htmllabel kvlib | grep -q "KvLib\.rc"; then
  echo "FAILED: building the libraries does not build the family's resource object their install takes"
  exit 1
fi
cmake --install "$build" --component Qal --prefix "$work/prefix" >"$work/install.log"
for f in include/framework/Forms.h include/kvlib/dbgrid/DBGridKv.h include/htmllabel/MarkupLabel.h \
         lib/libframework.a lib/libhtmllabel.a lib/libkvlib.a lib/qal/KvLib.res.obj lib/cmake/Qal/QalConfig.cmake \
         share/qal/cmake/mingw-w64.cmake share/qal/tools/wine-run.sh share/qal/tools/install-deps.sh; do
  [ -f "$work/prefix/$f" ] || { echo "FAILED: the install has no $f"; exit 1; }
done
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Tasks LANGUAGES CXX)
find_package(Qal 1.0 REQUIRED)
add_subdirectory($src/examples/data-grid-tasks tasks)
CMAKE
# The tree's own compiler launcher and linker, when it has them: they only make the build shorter.
options=()
launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -z "$launcher" ] || options+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
! command -v ld.lld >/dev/null || options+=(-DCMAKE_CXX_LINKER_LAUNCHER="$src/tools/link-lld.sh")
# Unoptimised: the program's own code is small, and the libraries come optimised.
cmake -S "$work/project" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/prefix/share/qal/cmake/mingw-w64.cmake" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE= "${options[@]}" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
# Nothing of the build tree but its installed copy: the include folder and the libraries are the prefix's.
if ! grep -q "$work/prefix/lib/libkvlib.a" "$work/build/build.ninja" ||
   grep -qE -- "-I$src( |\$)|$build/(kvlib|framework|htmllabel)/" "$work/build/build.ninja"; then
  echo "FAILED: the program was built from the build tree, not from the install"
  exit 1
fi
# Wine's prefixes are the build tree's (QAL_BUILD_DIR), made once for every test.
QAL_BUILD_DIR=$build "$python" "$src/tests/examples/data-grid-guide-test.py" tasks \
  "$work/prefix/share/qal/tools/wine-run.sh" "$work/build/tasks/data_grid_tasks.exe" "$work/report"
