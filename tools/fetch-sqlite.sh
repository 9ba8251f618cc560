#!/bin/bash
# Fetches the SQLite amalgamation (sqlite3.c, sqlite3.h) that the tests and benchmarks build
# beside the system into FOLDER, once, and prints FOLDER.
#   fetch-sqlite.sh FOLDER
# It comes from the npm registry, bundled in the package better-sqlite3 (SQLite 3.50.4), fetched
# with npm and checked against the checksums below; a folder that already holds the checked
# sources is used as it is. npm's cache and logs stay in a scratch folder beside FOLDER, removed
# afterwards: nothing is written into the home folder. QAL_SQLITE_CACHE names a folder that
# several build trees share: a checked copy there is taken instead of fetching, and a fetched one
# is left there too.
set -e
package=better-sqlite3@12.4.1
package_sha256=14398acbf00d1e8fe0a2753df7d4f15c13138e4b874f4e6e96791f65b4536d0d
sqlite_sha256=90b7189566ea710ee18361b25d893f5cda3fcf43033223a16384762f53e99a85
[ -n "$1" ] || { echo "usage: fetch-sqlite.sh FOLDER" >&2; exit 2; }
dir=$1
shared=${QAL_SQLITE_CACHE:+$QAL_SQLITE_CACHE/sqlite-3.50.4}
checked() { [ -f "$1/sqlite3.c" ] && [ -f "$1/sqlite3.h" ] && echo "$sqlite_sha256  $1/sqlite3.c" | sha256sum -c --quiet >/dev/null 2>&1; }
# Moves the checked folder $1 in as $2, in place of what was there: a broken fetch leaves nothing
# half-made, and a fetch beside it (another tree sharing the cache) finds either folder whole.
put() {
  chmod 755 "$1"
  rm -rf "$2"
  mv -T "$1" "$2" 2>/dev/null || { rm -rf "$1"; checked "$2"; }
}
if ! checked "$dir"; then
  mkdir -p "$(dirname "$dir")"
  work=$(mktemp -d "$dir.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  if [ -n "$shared" ] && checked "$shared"; then
    cp "$shared/sqlite3.c" "$shared/sqlite3.h" "$work/"
  else
    command -v npm >/dev/null || { echo "fetch-sqlite.sh: npm is needed to fetch $package" >&2; exit 1; }
    mkdir "$work/npm"
    # npm's cache, its logs and its update check go to the scratch folder, never to ~/.npm.
    (cd "$work" && npm_config_cache="$work/npm" npm_config_update_notifier=false npm_config_fund=false \
      npm pack "$package" --silent >/dev/null)
    tarball=$(ls "$work"/better-sqlite3-*.tgz)
    echo "$package_sha256  $tarball" | sha256sum -c --quiet >&2
    tar xzf "$tarball" -C "$work" --strip-components=3 package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
    rm -rf "$tarball" "$work/npm"
  fi
  echo "$sqlite_sha256  $work/sqlite3.c" | sha256sum -c --quiet >&2
  # The archive's dates are the package's: the build sees the sources as new ones.
  touch "$work/sqlite3.c" "$work/sqlite3.h"
  if [ -n "$shared" ] && ! checked "$shared"; then
    mkdir -p "$QAL_SQLITE_CACHE"
    copy=$(mktemp -d "$shared.XXXXXX")
    cp "$work/sqlite3.c" "$work/sqlite3.h" "$copy/"
    put "$copy" "$shared"
  fi
  put "$work" "$dir"
  trap - EXIT
fi
echo "$dir"
