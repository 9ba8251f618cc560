#!/bin/bash
# Programs linked against the libraries compiled file by file (-DQAL_UNITY=OFF): a static library
# built that way gives a program only the object files it references, so a piece that a static
# object of an unreferenced file put in place would be missing. In a project of one's own that
# takes the tree with add_subdirectory, the editing form example (the editors alone: the popup
# calendar, the calculator, the text, rich text and picture windows) and the data grid tasks (a
# grid whose date cells drop the calendar, with every accessory) are built and checked as their
# guides' tests check the tree's own build of them, under the user locale the environment gives.
#   link-file-by-file.sh SOURCE_DIR BUILD_DIR PYTHON
# Every source of the three libraries is compiled alone: the tree's longest compile by far
# (docs/using-the-libraries.md gives the figure).
set -e
src=$1
build=$2
python=$3
work=$build/link-file-by-file
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(FileByFile LANGUAGES C CXX)
add_subdirectory($src qal)
add_subdirectory($src/examples/editing-form editing-form)
add_subdirectory($src/examples/data-grid-tasks tasks)
CMAKE
# The tree's own compiler launcher and linker, when it has them: they only make the build shorter.
options=()
launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -z "$launcher" ] || options+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher")
! command -v ld.lld >/dev/null || options+=(-DCMAKE_CXX_LINKER_LAUNCHER="$src/tools/link-lld.sh")
# The tests' build type (CI): what is checked is the linking, and Release would compile each source
# longer for nothing.
cmake -S "$work/project" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=CI -DQAL_UNITY=OFF "${options[@]}" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" --target editing_form data_grid_tasks -j "${QAL_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; exit 1; }
# Compiled file by file indeed: the library holds one object per source.
members=$(ar t "$work/build/qal/kvlib/libkvlib.a" | wc -l)
sources=$(find "$src/kvlib" -name '*.cpp' | wc -l)
if [ "$members" -ne "$sources" ]; then
  echo "FAILED: the library has $members objects for $sources sources: it was not compiled file by file"
  exit 1
fi
# Wine's prefixes are the build tree's (QAL_BUILD_DIR), made once for every test.
failed=0
QAL_BUILD_DIR=$build "$python" "$src/tests/examples/editing-form-guide-test.py" "$src/tools/wine-run.sh" \
  "$work/build/editing-form/editing_form.exe" "$work/editing-form" || failed=1
QAL_BUILD_DIR=$build "$python" "$src/tests/examples/data-grid-guide-test.py" tasks "$src/tools/wine-run.sh" \
  "$work/build/tasks/data_grid_tasks.exe" "$work/tasks" || failed=1
exit $failed
