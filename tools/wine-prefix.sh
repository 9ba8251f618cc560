# Sourced by the scripts that make Wine prefixes or drive programs in them (wine-run.sh,
# run-wizard.sh, demo-drive.sh).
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

# qal_copy_prefix FROM TO: TO becomes a hard-linked copy of the prefix FROM. Only the registry is
# written to; the rest stays shared with FROM. The copy is made beside TO and renamed into place
# without FROM's ready mark: programs started together look for a template's mark without its lock,
# and one that saw a half-made copy of the headless template took its headless driver.
qal_copy_prefix() {
  local copy=$2.copy-$$
  rm -rf "$2" "$copy"
  cp -al "$1" "$copy"
  rm -f "$copy/.ready"
  for f in "$copy"/*.reg; do cp --remove-destination "$1/${f##*/}" "$f"; done
  sed -i "s|$1|$2|g" "$copy"/*.reg 2>/dev/null || true
  mv "$copy" "$2"
}

# qal_make_template BUILD KIND DRIVER: the template prefix BUILD/wine-KIND, made once (wineboot, some
# 16 CPU seconds and 20 s). Wine's own processes must not inherit a lock, or a persistent server
# would hold it forever.
qal_make_template() {
  local build=$1 kind=$2 driver=$3 template=$1/wine-$2
  # Made once: later calls (one per test program) need no lock.
  [ -f "$template/.ready" ] && return 0
  (
    flock 9
    if [ ! -f "$template/.ready" ]; then
      if [ "$driver" = x11 ]; then
        # Booted without a display either way, the two kinds differ only in their driver: the
        # screen's template is a copy of the headless one.
        qal_make_template "$build" "null${kind#screen}" null
        qal_copy_prefix "$build/wine-null${kind#screen}" "$template"
      else
        rm -rf "$template"
        WINEPREFIX=$template DISPLAY= wineboot -i >/dev/null 2>&1 9>&- || true
        WINEPREFIX=$template wineserver -w 9>&-
      fi
      WINEPREFIX=$template wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d $driver /f >/dev/null 2>&1 9>&-
      WINEPREFIX=$template wineserver -w 9>&-
      qal_seal_prefix "$template"
      touch "$template/.ready"
    fi
  ) 9>"$build/.wine-lock-$kind"
}

# The UI driver of BUILD (tools/uidriver) for a script: one driver serves every action of a run, as a
# Wine start per action costs a second or more on a busy machine.
# qal_ui_start BUILD [FOLDER]: starts it in $WINEPREFIX; the programs it starts run in FOLDER.
# qal_ui COMMAND ARGS...: one action, as `uidrive COMMAND ARGS...` would do it: its output and exit
#   status; 2 when the driver has ended.
# qal_ui_stop: ends the driver and waits for it.
qal_ui_start() {
  local exe=$1/bin/uidrive.exe
  coproc QAL_UI { cd "${2:-.}" && exec wine "$exe" serve 2>/dev/null; }
  qal_ui_pid=$QAL_UI_PID
}
qal_ui() {
  local arg reply part rc IFS=$'\t'
  for arg; do
    case $arg in *[$'\t\n']*) echo "qal_ui: a tab or a line end in \"$arg\"" >&2; return 2 ;; esac
  done
  { [ -n "${QAL_UI[1]:-}" ] && printf '%s\n' "$*" >&"${QAL_UI[1]}"; } 2>/dev/null || {
    echo "qal_ui: the UI driver has ended" >&2
    return 2
  }
  # The answer comes when the action is done (a wait up to its time-out): the driver's life is
  # looked at meanwhile, as Wine's own processes may hold its output open after it ends.
  reply=
  until IFS= read -r -t 5 part 2>/dev/null <&"${QAL_UI[0]}"; do
    rc=$?
    reply+=$part
    if [ $rc -le 128 ] || ! kill -0 "$qal_ui_pid" 2>/dev/null; then
      echo "qal_ui: the UI driver has ended" >&2
      return 2
    fi
  done
  reply+=$part
  reply=${reply%$'\r'}
  rc=${reply%%$'\t'*}
  # A tab before each line; in a line, \\ \t \n \r (printf's %b reads them back).
  case $reply in *$'\t'*)
    reply=${reply#*$'\t'}
    printf '%b\n' "${reply//$'\t'/\\n}" ;;
  esac
  case $rc in '' | *[!0-9]*) echo "qal_ui: the UI driver answered \"$reply\"" >&2; return 2 ;; esac
  return "$rc"
}
qal_ui_stop() {
  [ -n "${qal_ui_pid:-}" ] || return 0
  [ -z "${QAL_UI[1]:-}" ] || eval "exec ${QAL_UI[1]}>&-"
  wait "$qal_ui_pid" 2>/dev/null || true
  qal_ui_pid=
}
