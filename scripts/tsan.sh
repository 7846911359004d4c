#!/usr/bin/env bash
# Builds the engine, the command line and the engine's tests with ThreadSanitizer into build-tsan
# and runs the tests whose code runs on threads: the walk with its readers of the folders ahead on,
# the pool of workers that deletes across folders, and the walk with its deletes (and the
# retention rules' looks) on those workers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${TSAN_BUILD:-build-tsan}
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPURGELL_TSAN=ON -DPURGELL_WINDOW=OFF \
  -DPURGELL_INSTALL=OFF
# halt_on_error: the first data race fails the test that found it.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 -R '^readahead\.|^ReadAhead\.|FolderPool|RunWorkers|^workers\.(Run|FilterRun|WalkSafety|MountPoints|FolderMovedAway|UnsearchableFolder|LowOpenFileLimit|RetentionRunTest|MaxTotalTest)'
