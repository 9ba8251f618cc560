#!/bin/bash
# Links every program through LLD in place of GNU ld, which took some twenty CPU seconds for a test
# program that LLD links in one. It is the link launcher of every target (CMAKE_CXX_LINKER_LAUNCHER):
# it runs the g++ link line with itself as g++'s -wrapper, and then stands in for collect2. Where
# LLD is missing, everything runs as it came.
if [ -z "$QAL_LINK_WRAPPED" ]; then
  export QAL_LINK_WRAPPED=1
  command -v ld.lld >/dev/null || exec "$@"
  exec "$@" -wrapper "${BASH_SOURCE[0]}"
fi
prog=$1
shift
case ${prog##*/} in
  collect2|collect2.exe) ;;
  *) exec "$prog" "$@" ;;
esac
args=()
while [ $# -gt 0 ]; do
  case $1 in
    # GCC's link-time optimisation plugin: nothing here is compiled for it.
    -plugin) shift ;;
    -plugin-opt=*) ;;
    *) args+=("$1") ;;
  esac
  shift
done
exec ld.lld "${args[@]}"
