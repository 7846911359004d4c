#!/usr/bin/env bash
# The cost of plans, warm cache: a preview that writes its plan (--plan) against the same preview
# without it, and an apply of that plan (--apply) against a delete of the same files by the same
# job (the act of a plan is the Delete Listed act, reached folder by folder from the plan).
#
#   bench/plan_rows.sh [FILES] [DIR]
#
# FILES: the files of the tree (default 100,000, in folders of 100); DIR: where it is made (default
# /tmp/purgell-plan-bench, which this script empties and removes). Needs hyperfine and a build in
# build/. Prints hyperfine's table for each pair and the ratios of the medians.
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-100000}
dir=${2:-/tmp/purgell-plan-bench}
purgell=$PWD/build/bin/purgell
[ -x "$purgell" ] || { echo "build/bin/purgell is missing: build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/plans"
chmod 700 "$dir/plans"
make_tree() {
  rm -rf "$dir/t"
  mkdir -p "$dir/t"
  (cd "$dir/t" && for ((f = 0; f < files / 100; f++)); do
     mkdir "d$f" && (cd "d$f" && touch $(seq -f 'f%g.tmp' 1 100))
   done)
}
make_tree
median() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"])' "$@"; }
hyperfine -N -w 2 -r 10 --export-json "$dir/preview.json" \
  "$purgell -q -n -r -m '*.tmp' $dir/t" \
  "$purgell -q -r -m '*.tmp' --plan $dir/plans/p.jsonl $dir/t"
echo "plan / preview: $(python3 -c "print(round($(median "$dir/preview.json" 1) / $(median "$dir/preview.json" 0), 3))")"
hyperfine -N -r 5 --export-json "$dir/apply.json" \
  --prepare "bash -c 'rm -rf $dir/t; mkdir -p $dir/t; cd $dir/t; for ((f = 0; f < $files / 100; f++)); do mkdir d\$f; (cd d\$f; touch \$(seq -f f%g.tmp 1 100)); done'" \
  "$purgell -q -r -m '*.tmp' $dir/t" \
  --prepare "bash -c 'rm -rf $dir/t; mkdir -p $dir/t; cd $dir/t; for ((f = 0; f < $files / 100; f++)); do mkdir d\$f; (cd d\$f; touch \$(seq -f f%g.tmp 1 100)); done; $purgell -q -r -m \"*.tmp\" --plan $dir/plans/a.jsonl $dir/t'" \
  "$purgell -q --apply $dir/plans/a.jsonl"
echo "apply / delete: $(python3 -c "print(round($(median "$dir/apply.json" 1) / $(median "$dir/apply.json" 0), 3))")"
rm -rf "$dir"
