#!/usr/bin/env bash
# Builds the Debian packages with CPack into a build folder of their own:
#   scripts/package.sh [DIR] [cmake options...]      (DIR: build-package)
# gives DIR/purgell_VERSION_ARCH.deb (the command line) and DIR/purgell-gui_VERSION_ARCH.deb (the
# window; not with -DPURGELL_WINDOW=OFF). Debian's build flags (dpkg-buildflags, all hardening on),
# dependencies from dpkg-shlibdeps, Debian's places for the manuals, completions and units.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-package}
shift || true

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
unitDir=$(pkg-config --variable=systemdsystemunitdir systemd 2>/dev/null || echo /lib/systemd/system)
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DPURGELL_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DPURGELL_DEBIAN_LAYOUT=ON -DPURGELL_SYSTEMD_UNIT_DIR="$unitDir" "$@" >/dev/null
cmake --build "$dir" -- -j"$(nproc)"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/*.deb
