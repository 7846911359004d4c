#!/usr/bin/env bash
# The Debian packages built by scripts/package.sh, checked as a user would meet them:
#   tests/dist/test_package.sh DIR        (DIR: where package.sh left the .deb files)
# Their file lists and dependencies, lintian (no error), then, as root on a machine where Purgell is
# not installed yet: apt install of both, the installed command line, manual and jobs' folder,
# purgell@demo.service run once (by systemd when it runs as PID 1, else its ExecStart= line run as
# written), and apt remove, after which nothing of them is left.
set -euo pipefail
dir=$1
tmp=$(mktemp -d /tmp/purgell-package-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; }

cli=$(ls "$dir"/purgell_*_*.deb)
gui=$(ls "$dir"/purgell-gui_*_*.deb 2>/dev/null || true)
version=$(dpkg-deb -f "$cli" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$cli")" = "purgell_${version}_${arch}.deb" ] || fail "the package's name is not purgell_VERSION_ARCH.deb"

# The files of a package, and of its folders only the jobs' folder, which the package makes.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||' | grep -E -x -v '.*/' | grep -x -v '' || true
             dpkg-deb -c "$1" | awk '{print $6}' | grep -x '\./etc/purgell/' | sed 's|^\./||' || true; }
expectedCli="etc/purgell/
lib/systemd/system/purgell@.service
lib/systemd/system/purgell@.timer
usr/bin/purgell
usr/share/bash-completion/completions/purgell
usr/share/doc/purgell/changelog.gz
usr/share/doc/purgell/copyright
usr/share/fish/vendor_completions.d/purgell.fish
usr/share/man/man1/purgell.1.gz
usr/share/man/man5/purgell.job.5.gz
usr/share/zsh/vendor-completions/_purgell"
diff <(echo "$expectedCli") <(contents "$cli" | sort) || fail "purgell's file list (< expected, > in the package)"
depends=$(dpkg-deb -f "$cli" Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "purgell's Depends ($depends) do not come from dpkg-shlibdeps"
[[ $depends != *qt* ]] || fail "the command line's package depends on Qt: $depends"
if [ -n "$gui" ]; then
  expectedGui="usr/bin/prjTestPurgell
usr/share/applications/purgell.desktop
usr/share/doc/purgell-gui/changelog.gz
usr/share/doc/purgell-gui/copyright
usr/share/icons/hicolor/scalable/apps/purgell.svg
usr/share/man/man1/prjTestPurgell.1.gz
usr/share/metainfo/org.purgell.purgell.metainfo.xml"
  diff <(echo "$expectedGui") <(contents "$gui" | sort) || fail "purgell-gui's file list (< expected, > in the package)"
  [[ $(dpkg-deb -f "$gui" Depends) == *libqt6widgets6* ]] || fail "purgell-gui does not depend on Qt Widgets"
fi

if command -v lintian >/dev/null; then
  # Run as root, lintian says it would rather not; that line is not a finding.
  lintian --tag-display-limit 0 -I "$cli" $gui 2>&1 | grep -v 'running with root privileges' | tee "$tmp/lintian" || true
  ! grep -q '^E: ' "$tmp/lintian" || fail "lintian reports errors"
else
  skip "lintian is not installed (scripts/setup.sh tests)"
fi

if [ "$(id -u)" -ne 0 ]; then skip "installing needs root: apt install, the service and apt remove not tried"; echo "ok: package"; exit 0; fi
if dpkg-query -W -f='${Status}' purgell purgell-gui 2>/dev/null | grep -q 'ok installed'; then
  skip "Purgell is installed on this machine already: the install test would replace it"; echo "ok: package"; exit 0
fi
if [ -e /etc/purgell ]; then skip "/etc/purgell exists already: the install test leaves it alone"; echo "ok: package"; exit 0; fi

export DEBIAN_FRONTEND=noninteractive
# Another apt on this machine holds the lock for a while at most.
apt() { command apt -o DPkg::Lock::Timeout=300 "$@"; }
apt install -y "$(realpath "$cli")" ${gui:+"$(realpath "$gui")"} >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt install"; }
removed=0
cleanup() {
  rm -f /etc/purgell/demo.job
  [ "$removed" = 1 ] || apt remove -y purgell purgell-gui >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

[ "$(command -v purgell)" = /usr/bin/purgell ] || fail "purgell is not on the PATH as /usr/bin/purgell"
purgell --version | head -1 | grep -qx "purgell (Purgell) $version" || fail "the installed purgell --version"
[ -d /etc/purgell ] || fail "the package did not make /etc/purgell"
if command -v man >/dev/null; then man -w purgell >/dev/null || fail "man purgell finds no page"; fi

mkdir -p "$tmp/scratch/sub"
touch "$tmp/scratch/a.tmp" "$tmp/scratch/keep.txt" "$tmp/scratch/sub/b.tmp"
LC_ALL=C.UTF-8 purgell -r -m '*.tmp' "$tmp/scratch" --save /etc/purgell/demo.job 2>/dev/null || fail "saving /etc/purgell/demo.job"
if [ -d /run/systemd/system ] && [ "$(ps -p 1 -o comm=)" = systemd ]; then
  systemctl start purgell@demo.service || fail "systemctl start purgell@demo.service"
  journalctl -u purgell@demo --no-pager | grep -q "$tmp/scratch/a.tmp" || fail "the journal has no line of the run"
else
  echo "systemd is not PID 1 here: running purgell@.service's ExecStart= line as written, %i = demo"
  exec=$(sed -n 's/^ExecStart=//p' /lib/systemd/system/purgell@.service)
  env LC_ALL=C.UTF-8 ${exec//%i/demo} >"$tmp/lines" || fail "ExecStart=${exec//%i/demo}"
  diff <(printf '%s\n' "$tmp/scratch/a.tmp" "$tmp/scratch/sub/b.tmp") "$tmp/lines" || fail "the demo job's lines"
fi
[ -e "$tmp/scratch/keep.txt" ] && [ ! -e "$tmp/scratch/a.tmp" ] && [ ! -e "$tmp/scratch/sub/b.tmp" ] ||
  fail "the demo job did not delete exactly the *.tmp files"

rm /etc/purgell/demo.job
apt remove -y purgell ${gui:+purgell-gui} >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt remove"; }
removed=1
for path in /usr/bin/purgell /usr/bin/prjTestPurgell /etc/purgell /lib/systemd/system/purgell@.service \
            /usr/share/applications/purgell.desktop /usr/share/doc/purgell; do
  [ ! -e "$path" ] || fail "$path is left after apt remove"
done
echo "ok: package"
