#!/usr/bin/env bash
# What `cmake --install` puts in place, checked with the tools that read it:
#   test_install.sh CHECK BUILD_DIR WINDOW(ON|OFF)
# CHECK is files, man, desktop, systemd, completions or server. A check whose tool is missing exits 77
# (CTest: skipped) and says which; scripts/setup.sh tests installs them all.
set -euo pipefail
check=$1 build=$2 window=$3

tmp=$(mktemp -d /tmp/purgell-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed (scripts/setup.sh tests)"; exit 77; }; }

# Installs the build as a package would (prefix /usr) into the temporary DESTDIR.
install_destdir() {
  DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >/dev/null
  root=$tmp/root
}

# The long options of `purgell --help`: its option lines, such as "  -m, --mask MASK".
help_options() {
  "$build/bin/purgell" --help | sed -nE 's/^ +(-[^ ], )?--([a-z0-9][a-z0-9-]*).*/\2/p'
}

check_files() {
  install_destdir
  local expected=(
    usr/bin/purgell
    usr/share/man/man1/purgell.1
    usr/share/man/man5/purgell.job.5
    usr/share/bash-completion/completions/purgell
    usr/share/zsh/site-functions/_purgell
    usr/share/fish/vendor_completions.d/purgell.fish
    usr/lib/systemd/system/purgell@.service
    usr/lib/systemd/system/purgell@.timer
    etc/purgell/
    usr/share/doc/purgell/LICENSE
  )
  [ "$window" = ON ] && expected+=(
    usr/bin/prjTestPurgell
    usr/share/man/man1/prjTestPurgell.1
    usr/share/applications/purgell.desktop
    usr/share/icons/hicolor/scalable/apps/purgell.svg
    usr/share/metainfo/org.purgell.purgell.metainfo.xml
  )
  local actual
  actual=$(cd "$root" && find . \( -type f -o -type d -empty \) -printf '%P%Y\n' | sed 's/d$/\//; s/f$//' | sort)
  diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$actual") || fail "the installed files differ (< expected, > installed)"
  [ -x "$root/usr/bin/purgell" ] || fail "bin/purgell is not executable"
  cmp -s "$root/usr/share/doc/purgell/LICENSE" "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")/LICENSE" ||
    fail "share/doc/purgell/LICENSE is not the licence"
  "$root/usr/bin/purgell" --version | grep -q '^purgell (Purgell) ' || fail "the installed purgell --version does not run"
  # The changelog (installed by the packages) has an entry for the version built.
  if command -v dpkg-parsechangelog >/dev/null; then
    local version logged
    version=$("$root/usr/bin/purgell" --version | sed -n '1s/^purgell (Purgell) //p')
    logged=$(dpkg-parsechangelog -l "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")/dist/debian/changelog" -S Version)
    [ "$logged" = "$version" ] || fail "dist/debian/changelog's latest entry is $logged, the version built $version"
  fi
  grep -qx "ExecStart=/usr/bin/purgell /etc/purgell/%i.job" "$root/usr/lib/systemd/system/purgell@.service" ||
    fail "prefix /usr: the service does not run /usr/bin/purgell /etc/purgell/%i.job"

  # Another prefix moves the binary and the jobs' folder, and the units follow.
  DESTDIR=$tmp/local cmake --install "$build" --prefix /usr/local >/dev/null
  grep -qx "ExecStart=/usr/local/bin/purgell /usr/local/etc/purgell/%i.job" \
    "$tmp/local/usr/local/lib/systemd/system/purgell@.service" || fail "prefix /usr/local: ExecStart= does not follow"
  [ -d "$tmp/local/usr/local/etc/purgell" ] || fail "prefix /usr/local: no etc/purgell"
}

# The command lines of a page's EXAMPLES as a shell reads them when pasted: the lines of its
# .nf blocks, unescaped, a line ending in a backslash joined to the next.
example_commands() {
  sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$1" | sed -n '/^\.nf/,/^\.fi/{/^\./!p}' |
    sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' | sed -e ':a' -e '/\\$/{N;s/\\\n *//;ba}'
}

check_man() {
  need mandoc
  install_destdir
  local page
  for page in "$root"/usr/share/man/man1/*.1 "$root"/usr/share/man/man5/*.5; do
    mandoc -T lint -W all "$page" || fail "mandoc -T lint -W all $(basename "$page")"
  done
  local option
  for option in $(help_options); do
    grep -q -- "\\\\-\\\\-$option\\b" "$root/usr/share/man/man1/purgell.1" || fail "purgell(1) does not describe --$option"
  done
  # Each example pastes as it stands: every line is a whole command that starts with a program's
  # name, and purgell's options are ones it has.
  local line words
  while IFS= read -r line; do
    eval "words=($line)"
    [[ ${words[0]} =~ ^[a-z][a-z0-9-]*$ ]] || fail "purgell(1) EXAMPLES: a line that is not a command: $line"
    [ "${words[0]}" = sudo ] && words=("${words[@]:1}")
    [ "${words[0]}" = purgell ] || continue
    for option in "${words[@]}"; do
      [[ $option == --* ]] || continue
      help_options | grep -qx -- "${option#--}" || fail "purgell(1) EXAMPLES: purgell has no option $option: $line"
    done
  done < <(example_commands "$root/usr/share/man/man1/purgell.1")
  # The window's page describes each of its tabs, by the tab's title.
  if [ "$window" = ON ]; then
    local source title
    source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
    # One title a line: a title may have blanks.
    while IFS= read -r title; do
      grep -qx "\.SS $title" "$root/usr/share/man/man1/prjTestPurgell.1" ||
        fail "prjTestPurgell(1) has no section for the tab $title"
    done < <(sed -n '/<attribute name="title">/{n;s/.*<string>\(.*\)<\/string>.*/\1/p}' "$source/app/testPurgell.ui" |
             sed 's/&amp;//g')
  fi
}

check_desktop() {
  [ "$window" = ON ] || { echo "SKIP: built without the window"; exit 77; }
  need desktop-file-validate
  install_destdir
  local entry=$root/usr/share/applications/purgell.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate purgell.desktop"
  grep -qx 'Name=Purgell' "$entry" || fail "Name=Purgell"
  grep -qx 'Exec=prjTestPurgell' "$entry" || fail "Exec= names the window's binary"
  grep -qx 'Icon=purgell' "$entry" || fail "Icon=purgell"
  grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/purgell.svg" || fail "the icon is not an SVG"
  need appstreamcli
  local metainfo=$root/usr/share/metainfo/org.purgell.purgell.metainfo.xml
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate --no-net the metainfo"
  grep -q '<launchable type="desktop-id">purgell.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch purgell.desktop"
}

# The units installed under a real prefix (the temporary folder), so that ExecStart= names a
# binary that exists; the job demo.job in place; then ExecStart= run as written, with %i = demo.
check_systemd() {
  need systemd-analyze
  local prefix=$tmp/usr units=$tmp/usr/lib/systemd/system
  cmake --install "$build" --prefix "$prefix" >/dev/null
  mkdir -p "$tmp/scratch/sub"
  touch "$tmp/scratch/a.tmp" "$tmp/scratch/keep.txt" "$tmp/scratch/sub/b.tmp"
  "$prefix/bin/purgell" -r -m '*.tmp' "$tmp/scratch" --save "$prefix/etc/purgell/demo.job" 2>/dev/null
  ln -s purgell@.service "$units/purgell@demo.service"
  ln -s purgell@.timer "$units/purgell@demo.timer"
  MANPATH=$prefix/share/man systemd-analyze verify "$units/purgell@demo.service" "$units/purgell@demo.timer" ||
    fail "systemd-analyze verify purgell@demo.service purgell@demo.timer"
  grep -qx 'Type=oneshot' "$units/purgell@.service" || fail "Type=oneshot"
  grep -qx 'SuccessExitStatus=1 143' "$units/purgell@.service" ||
    fail "SuccessExitStatus= takes a run with refusals (1) and one stopped by systemctl stop (143)"
  grep -qx 'OnCalendar=daily' "$units/purgell@.timer" && grep -qx 'Persistent=true' "$units/purgell@.timer" ||
    fail "the timer runs daily with Persistent=true"
  grep -qx 'RandomizedDelaySec=1h' "$units/purgell@.timer" && grep -qx 'FixedRandomDelay=true' "$units/purgell@.timer" &&
    grep -qx 'AccuracySec=1min' "$units/purgell@.timer" ||
    fail "the timer spreads a fleet's starts (RandomizedDelaySec=, FixedRandomDelay=, AccuracySec=)"
  grep -q '^#ExecStart=.* --quiet --metrics ' "$units/purgell@.service" ||
    fail "the unit's commented metrics line runs with --quiet"

  local exec
  exec=$(sed -n 's/^ExecStart=//p' "$units/purgell@.service")
  exec=${exec//%i/demo}
  local trace=()
  command -v strace >/dev/null && [ "${PURGELL_SANITIZED:-0}" != 1 ] && trace=(strace -f -qq -o "$tmp/trace")
  env LC_ALL=C.UTF-8 "${trace[@]}" $exec >"$tmp/lines" || fail "ExecStart= ($exec) failed"
  diff <(printf '%s\n' "$tmp/scratch/a.tmp" "$tmp/scratch/sub/b.tmp") "$tmp/lines" || fail "the demo job's lines"
  [ -e "$tmp/scratch/keep.txt" ] && [ ! -e "$tmp/scratch/a.tmp" ] || fail "the demo job deleted the wrong files"

  # SystemCallFilter=@system-service kills the run on any other call: the run must make none.
  if [ ${#trace[@]} -gt 0 ]; then
    expand() {
      systemd-analyze syscall-filter "$1" | tail -n +2 | sed -e 's/#.*//' -e '/^\s*$/d' | while read -r call; do
        case $call in @*) expand "$call" ;; *) echo "$call" ;; esac
      done
    }
    local outside
    outside=$(comm -23 <(sed -nE 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' "$tmp/trace" | sort -u) <(expand @system-service | sort -u))
    [ -z "$outside" ] || fail "the run makes system calls outside @system-service: $outside"
  else
    echo "not checked against SystemCallFilter=: strace is missing, or the build has sanitizers"
  fi
}

check_completions() {
  need zsh
  need fish
  install_destdir
  local bash_file=$root/usr/share/bash-completion/completions/purgell
  local zsh_file=$root/usr/share/zsh/site-functions/_purgell
  local fish_file=$root/usr/share/fish/vendor_completions.d/purgell.fish
  bash -n "$bash_file" || fail "bash -n"
  zsh -n "$zsh_file" || fail "zsh -n"
  fish --no-execute "$fish_file" || fail "fish --no-execute"

  local expected offered
  expected=$(help_options | sort)
  [ -n "$expected" ] || fail "no options found in purgell --help"
  offered=$(bash -c 'source "$1"; COMP_WORDS=(purgell --); COMP_CWORD=1; _purgell; printf "%s\n" "${COMPREPLY[@]}"' _ "$bash_file" |
            sed 's/^--//' | sort)
  diff <(echo "$expected") <(echo "$offered") || fail "bash offers other options than purgell --help lists (< help, > bash)"
  offered=$(fish --no-config -c "source $fish_file; complete -C 'purgell --'" | cut -f1 | sed 's/^--//' | sort)
  diff <(echo "$expected") <(echo "$offered") || fail "fish offers other options than purgell --help lists (< help, > fish)"
  local option
  for option in $expected; do
    grep -q -- "--$option\\b" "$zsh_file" || fail "the zsh completion lacks --$option"
  done
}

# The server build as the README writes it (-DCMAKE_BUILD_TYPE=Release -DPURGELL_WINDOW=OFF
# -DPURGELL_TESTS=OFF) needs no package beyond the compiler's own (Threads): with find_package of any
# other made an error, it still configures, its install rules hold no window file, and it builds with
# no warning at -O3. It is kept in BUILD_DIR/server-release, so that a later run builds only what
# changed (and the build's compiler launcher, ccache, is passed on where it has one).
check_server() {
  local source launcher server=$build/server-release
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build/CMakeCache.txt")
  mkdir -p "$server"
  cat >"$server/no-packages.cmake" <<'CMAKE'
macro(find_package)
  if(NOT "${ARGV0}" STREQUAL "Threads")
    message(FATAL_ERROR "the server build looks for the package ${ARGV0}")
  endif()
  _find_package(${ARGV})
endmacro()
CMAKE
  cmake -S "$source" -B "$server" -DCMAKE_BUILD_TYPE=Release -DPURGELL_WINDOW=OFF -DPURGELL_TESTS=OFF \
    ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} \
    -DCMAKE_PROJECT_INCLUDE="$server/no-packages.cmake" >"$tmp/configure.log" 2>&1 ||
    { cat "$tmp/configure.log"; fail "the server build does not configure without packages"; }
  ! grep -q prjTestPurgell "$server/dist/cmake_install.cmake" || fail "the server build installs the window"
  # The instrumented suites configure it only: the plain suite has built it once.
  [ "${PURGELL_SANITIZED:-0}" = 1 ] && return
  cmake --build "$server" >"$tmp/build.log" 2>&1 ||
    { tail -40 "$tmp/build.log"; fail "the server build does not build"; }
  ! grep -q 'warning:' "$tmp/build.log" || { grep -A5 'warning:' "$tmp/build.log"; fail "the server build warns"; }
  "$server/bin/purgell" --version >/dev/null || fail "the server build's purgell does not start"
}

"check_$check"
echo "ok: $check"
