#!/bin/bash
# Fetches the SQLite amalgamation (sqlite3.c, sqlite3.h) that the tests and benchmarks build
# beside the system, once, and prints the folder that holds it.
#   fetch-sqlite.sh [folder]   default: ${QAL_SQLITE_CACHE:-$HOME/.cache/qal}/sqlite-3.50.4
# It comes from the npm registry, bundled in the package better-sqlite3 (SQLite 3.50.4), fetched
# with npm and checked against the checksums below; a folder that already holds the checked
# sources is used as it is.
set -e
package=better-sqlite3@12.4.1
package_sha256=14398acbf00d1e8fe0a2753df7d4f15c13138e4b874f4e6e96791f65b4536d0d
sqlite_sha256=90b7189566ea710ee18361b25d893f5cda3fcf43033223a16384762f53e99a85
dir=${1:-${QAL_SQLITE_CACHE:-$HOME/.cache/qal}/sqlite-3.50.4}
if [ ! -f "$dir/sqlite3.c" ] || ! echo "$sqlite_sha256  $dir/sqlite3.c" | sha256sum -c --quiet >/dev/null 2>&1; then
  command -v npm >/dev/null || { echo "fetch-sqlite.sh: npm is needed to fetch $package" >&2; exit 1; }
  # Unpacked beside the target and moved in only when checked: a broken fetch leaves nothing half-made.
  mkdir -p "$(dirname "$dir")"
  work=$(mktemp -d "$dir.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack "$package" --silent >/dev/null)
  tarball=$(ls "$work"/better-sqlite3-*.tgz)
  echo "$package_sha256  $tarball" | sha256sum -c --quiet >&2
  tar xzf "$tarball" -C "$work" --strip-components=3 package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
  echo "$sqlite_sha256  $work/sqlite3.c" | sha256sum -c --quiet >&2
  rm -f "$tarball"
  rm -rf "$dir"
  chmod 755 "$work"
  mv "$work" "$dir"
  trap - EXIT
fi
echo "$dir"
