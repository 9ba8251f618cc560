# Sourced by the scripts that make Wine prefixes (wine-run.sh, run-wizard.sh).
# A new prefix's shell folders (Desktop, Documents, Downloads...) are links into the user's home,
# and Wine's menu builder turns every shortcut into a .desktop file there: a program run in the
# prefix would write outside the build tree. The links become folders of the prefix and the menu
# builder is turned off in the prefix's registry, whatever environment a program is started with.
# qal_seal_prefix PREFIX: once per prefix (marked by PREFIX/.sealed); its wineserver may run.
qal_seal_prefix() {
  local prefix=$1
  [ -f "$prefix/.sealed" ] && return 0
  qal_seal_links "$prefix"
  WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f \
    </dev/null >/dev/null 2>&1 8>&- 9>&- || return 1
  WINEPREFIX=$prefix wineserver -w 8>&- 9>&-
  touch "$prefix/.sealed"
}
# The seal in parts, for a caller that writes its own settings into the registry too (one Wine
# start for all of them): qal_seal_links PREFIX, then the lines of qal_seal_reg in a REGEDIT4 file
# it imports, then PREFIX/.sealed.
qal_seal_links() {
  local link
  for link in "$1"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    rm -f "$link" && mkdir -p "$link"
  done
}
qal_seal_reg() {
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]\r\n"winemenubuilder.exe"=""\r\n\r\n'
}

# Wine takes the Windows user locale from the Unix one when a process starts. The machine may have
# no such locale and no right to add one, so it is compiled into the build tree.
# qal_user_locale BUILD LOCALE: true when BUILD/locale/LOCALE.UTF-8 is there (made if needed);
# the caller then runs Wine with LOCPATH=BUILD/locale and LANG/LC_ALL=LOCALE.UTF-8.
qal_user_locale() {
  local locales=$1/locale name=$2
  mkdir -p "$locales"
  (
    flock 9
    if [ ! -f "$locales/$name.UTF-8/LC_CTYPE" ]; then
      # Made beside and moved into place, so that an interrupted run leaves no half locale.
      rm -rf "$locales/.new" "$locales/$name.UTF-8"
      localedef -i "$name" -f UTF-8 "$locales/.new" >/dev/null 2>&1 || true
      [ -f "$locales/.new/LC_CTYPE" ] && mv "$locales/.new" "$locales/$name.UTF-8"
    fi
    [ -f "$locales/$name.UTF-8/LC_CTYPE" ]
  ) 9>"$1/.locale-lock"
}

# qal_running EXE-NAME: true while a program of that name runs in $WINEPREFIX. Read from the
# process table (Wine names a process after its program and hands WINEPREFIX down to the programs
# it starts): asking a Wine program costs seconds a look on a busy machine.
qal_running() {
  local comm
  for comm in $(grep -lx -- "$1" /proc/[0-9]*/comm 2>/dev/null); do
    grep -qzx -- "WINEPREFIX=$WINEPREFIX" "${comm%/comm}/environ" 2>/dev/null && return 0
  done
  return 1
}
