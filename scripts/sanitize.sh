#!/usr/bin/env bash
# Builds everything (engine, command line, window and their tests) with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan and runs the whole test suite there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${SANITIZE_BUILD:-build-asan}
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPURGELL_SANITIZE=ON
# detect_leaks: every test must also free what it allocates; halt on the first UB report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
