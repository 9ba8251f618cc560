#!/bin/bash
# Installs what building, running and testing need, from Debian's packages; a no-op when all is there.
#   install-deps.sh         all of it
#   install-deps.sh build   what building needs, the package lists read afresh when anything at all is
#                           missing; then `install-deps.sh test` installs the rest (Wine, the screen,
#                           the tests' tools) beside the build, from those lists
#   install-deps.sh wizard  what building and running the wizard need (tools/run-wizard.sh): all but
#                           npm, which only the tests' build uses
set -e
build_pkgs="cmake make ninja-build g++-mingw-w64-x86-64 clang lld llvm libz-mingw-w64-dev googletest python3"
test_pkgs="wine wine64 xvfb xauth imagemagick locales fonts-dejavu-core openssl curl unzip"
# The missing ones of the packages given, in $missing.
find_missing() {
  local p installed
  missing=""
  # One query for them all: a dpkg run each took some four seconds.
  installed=$'\n'$(dpkg-query -W -f '${Package} ${db:Status-Status}\n' "$@" 2>/dev/null || true)$'\n'
  for p; do
    [[ $installed == *$'\n'"$p installed"$'\n'* ]] || missing="$missing $p"
  done
}
find_missing $build_pkgs
build_missing=$missing
# npm fetches the SQLite the tests build beside the system (tools/fetch-sqlite.sh); Debian's only
# where the machine has none of its own.
npm_missing=
command -v npm >/dev/null || npm_missing=" npm"
find_missing $test_pkgs
test_missing=$missing
case ${1:-} in
  build) install=$build_missing$npm_missing; update=$build_missing$npm_missing$test_missing ;;
  test) install=$test_missing; update= ;;
  wizard) install=$build_missing$test_missing; update=$install ;;
  *) install=$build_missing$npm_missing$test_missing; update=$install ;;
esac
export DEBIAN_FRONTEND=noninteractive
[ -z "$update" ] || apt-get update -qq
if [ -n "$install" ]; then
  echo "Installing:$install"
  # wine32 is never wanted: 32-bit programs cannot run here and it breaks the 64-bit launcher.
  apt-get install -y -qq --no-install-recommends $install >/dev/null
fi
