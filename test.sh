#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh tests
scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each
# fuzz target (FUZZ_SECONDS=600 scripts/fuzz.sh for a long one).
scripts/sanitize.sh
scripts/fuzz.sh
