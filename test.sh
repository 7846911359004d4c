#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh tests
# The README's build (Release: GCC's -O3 warnings differ from the default's -O2); the server build of
# the README is built by the Install.server test, the package build below.
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The Debian packages, built in build-package: their files, lintian, and as root apt install, the
# demo service and apt remove (tests/dist/test_package.sh says what it skips and why).
scripts/package.sh build-package
tests/dist/test_package.sh build-package
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each
# fuzz target (FUZZ_SECONDS=600 scripts/fuzz.sh for a long one).
scripts/sanitize.sh
# The walk's tests under ThreadSanitizer with its readers for a cold cache on.
scripts/tsan.sh
scripts/fuzz.sh
