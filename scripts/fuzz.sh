#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>. New inputs go to build-fuzz/corpus/<target>
# (the seeds in the checkout are never changed); a crash leaves its input in build-fuzz/crashes.
#   scripts/fuzz.sh                      # every target, 5 seconds each (what ./test.sh runs)
#   FUZZ_SECONDS=600 scripts/fuzz.sh     # a longer run
#   FUZZ_SECONDS=3600 scripts/fuzz.sh jobfile   # one target
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-5}
build=${FUZZ_BUILD:-build-fuzz}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(jobfile strtoint datetime wildcard cmdline)

scripts/build.sh "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPURGELL_FUZZ=ON -DPURGELL_WINDOW=OFF -DPURGELL_TESTS=OFF

mkdir -p "$build/crashes"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  log="$build/fuzz_$target.log"
  # -timeout: one input that takes longer than this is a hang and fails the run.
  if ! "$build/bin/fuzz_$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" \
       -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/crashes/$target-" >"$log" 2>&1; then
    echo "fuzz_$target: FAILED (input in $build/crashes, log in $log)" >&2
    tail -n 40 "$log" >&2
    status=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  echo "fuzz_$target: ${runs:-?} runs in ${seconds}s, no crash"
done
exit $status
