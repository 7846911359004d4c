#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh window
scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: the window needs one; use the command line build/bin/purgell (see --help) instead." >&2
  exit 1
fi
exec build/bin/prjTestPurgell "$@"
