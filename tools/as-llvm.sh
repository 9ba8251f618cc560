#!/bin/bash
# Assembles the tests' unoptimised code with LLVM's assembler in place of GNU as. It is g++'s
# -wrapper for those units (QAL_TEST_ASSEMBLER in tests/CMakeLists.txt): every other program g++
# starts runs as it came. GNU as took a quarter of the compile of a batch of grid tests, looking up
# each COMDAT section's symbol over the whole symbol table (some 15,000 sections in such a batch);
# llvm-mc assembles the same file in a third of that time or less. GCC states a COMDAT section's
# kind each time it returns to the section, which llvm-mc refuses, and names itself in an .ident
# that llvm-mc does not know: both are dropped on the way. Where llvm-mc is missing or fails, GNU as
# assembles the file.
prog=$1
shift
case ${prog##*/} in
  as|*-as) ;;
  *) exec "$prog" "$@" ;;
esac
command -v llvm-mc >/dev/null || exec "$prog" "$@"
set -o pipefail
out= in=
for ((i = 1; i <= $#; i++)); do
  case ${!i} in
    -o) ((i++)); out=${!i} ;;
    -*) ;;
    *) in=${!i} ;;
  esac
done
if [ -n "$out" ] && [ -f "$in" ]; then
  awk '/^\t\.section\t/ { sec = $2 } /^\t\.linkonce/ { if (seen[sec]++) next } /^\t\.ident\t/ { next } { print }' "$in" |
    llvm-mc --triple=x86_64-w64-windows-gnu -filetype=obj -o "$out" - && exit 0
  echo "as-llvm.sh: llvm-mc could not assemble $out; GNU as does" >&2
fi
exec "$prog" "$@"
