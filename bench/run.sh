#!/usr/bin/env bash
# Benchmarks the purgell command line side by side with find, fd and rm on generated trees, warm
# cache, same run, and prints the table of ratios (Purgell ÷ the other, medians), peak memory and
# system calls per file.
#
#   bench/run.sh [--small] [--dir FOLDER] [--runs N] [--delete-runs N] [--delete-files N] [--cold]
#                [--window]
#
#   --small        a tenth of every tree: 100,000 files in the balanced and mixed trees instead of
#                  1,000,000, 11,111 and 55,000 one-file folders instead of 111,111 and 550,000
#   --dir FOLDER   where the trees are made (default $PURGELL_BENCH_DIR or /tmp/purgell-bench); the
#                  folder must be empty or one this script made before (it holds .purgell-bench)
#   --runs N       timed runs per command for the previews (default 5)
#   --delete-runs N  rounds of the deleting runs, each command on a fresh tree in each round
#                  (default 3); every round's ratio is printed, with the load average
#   --delete-files N  files of the deleting rounds' balanced tree (default a fifth of the balanced
#                  tree: 200,000, or 20,000 with --small; a fifth of them match *.tmp)
#   --cold         also the previews on a cold cache: the page cache is dropped before each run
#                  (needs root: without it these rows are skipped and the table says so)
#   --window       also the window: its preview into the memo against the command line's (builds
#                  build-bench-win with Qt), and its memory with every file's line in the memo
#
# Everything this script deletes lies in its own trees below FOLDER. Results (hyperfine CSV and
# JSON, time -v and strace -c reports, the table) are kept in FOLDER/results. The machine's load
# average is printed before each measurement and kept beside it (FOLDER/results/load.txt), since
# a shared machine moves wall-clock ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

small=0
base=${PURGELL_BENCH_DIR:-/tmp/purgell-bench}
runs=5
deleteRuns=3
deleteFiles=""
window=0
cold=0
while [ $# -gt 0 ]; do
  case $1 in
    --small) small=1 ;;
    --dir) base=$2; shift ;;
    --runs) runs=$2; shift ;;
    --delete-runs) deleteRuns=$2; shift ;;
    --delete-files) deleteFiles=$2; shift ;;
    --window) window=1 ;;
    --cold) cold=1 ;;
    -h|--help) awk 'NR > 1 && /^#/ {sub(/^# ?/, ""); print; next} NR > 1 {exit}' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
files=1000000
sparseFolders=111111
bigSparseFolders=550000
if [ "$small" = 1 ]; then
  files=100000 sparseFolders=11111 bigSparseFolders=55000
fi
deleteFiles=${deleteFiles:-$((files / 5))}
# Dropping the page cache needs root; the cold rows are skipped otherwise.
coldNote=""
if [ "$cold" = 1 ] && ! { [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; }; then
  coldNote="Cold-cache rows skipped: dropping the page cache needs root (/proc/sys/vm/drop_caches)."
  echo "run.sh: $coldNote" >&2
  cold=0
fi
dropCaches="sync; echo 3 > /proc/sys/vm/drop_caches"

# ---- Tools and build -------------------------------------------------------------------------
# The bench list of scripts/setup.sh: the tests' packages and the tools measured against.
scripts/setup.sh bench
scripts/build.sh build-bench -DPURGELL_WINDOW=OFF -DPURGELL_BENCH=ON >/dev/null
bin=$root/build-bench/bin
purgell=$bin/purgell
makeTree=$bin/make_tree
# One locale and time zone for every tool, so that dates read and print the same way.
export LC_ALL=C TZ=UTC

# ---- The bench folder: only ever our own --------------------------------------------------------
mkdir -p "$base"
base=$(cd "$base" && pwd)
marker=$base/.purgell-bench
if [ ! -e "$marker" ]; then
  # The microbenchmarks' own folder may already be there.
  if [ -n "$(ls -A "$base" | grep -vx micro)" ]; then
    echo "run.sh: $base is not empty and was not made by this script; give an empty --dir" >&2
    exit 2
  fi
  echo "Made by purgell bench/run.sh; everything in here may be deleted by it." >"$marker"
fi
results=$base/results
mkdir -p "$results"

# Removes one of our trees (a plain name below the bench folder, nothing else).
removeTree() {
  case $1 in */*|.*|'') echo "run.sh: refusing to remove '$1'" >&2; exit 2 ;; esac
  [ -e "$marker" ] || { echo "run.sh: $base lost its marker; stopping" >&2; exit 2; }
  rm -rf -- "${base:?}/$1"
}

makeTree() {  # NAME KIND [options]
  local name=$1; shift
  removeTree "$name"
  "$makeTree" "$1" "$base/$name" "${@:2}" >/dev/null
}

echo "== Trees in $base"
makeTree balanced balanced --files "$files"
makeTree flat flat --files 100000
makeTree deep deep --depth 5000
makeTree balanced10k balanced --files 10000
makeTree mixed mixed --files "$files"
makeTree sparse sparse --folders "$sparseFolders"
makeTree bigsparse sparse --folders "$bigSparseFolders"
# The retention rules count disk usage: the same layout, each file holding a block.
makeTree retained balanced --files "$files" --allocated
sync
R=$base/retained B=$base/balanced F=$base/flat D=$base/deep W=$base/work M=$base/mixed S=$base/sparse S2=$base/bigsparse
folders=$(find "$B" -type d | wc -l)
matches=$(find "$B" -type f -iname '*.tmp' | wc -l)
echo "balanced: $files files in $folders folders, $matches match *.tmp; flat: 100,000 files; deep: 5,000 folders"
echo "mixed: $files files, ten extensions; sparse: $sparseFolders and $bigSparseFolders folders with one file each"
# Rebuilds the work tree before each deleting run (not timed); sync so that no write-back of the
# new tree falls into the timed run.
prepare="rm -rf '$base/work' && '$makeTree' balanced '$base/work' --files $deleteFiles >/dev/null 2>&1 && sync"

# The lower bound for the advanced runs: an even second, so that no file (odd seconds) sits on it.
fromText='01/01/22 00:00:00'   # C locale: mm/dd/yy
fromFind='2022-01-01 00:00:00'
fiveMasks=(-m '*.tmp' -m '*.log' -m '*.bak' -m '*.old' -m '*.swp')
fiveFind="\\( -iname '*.tmp' -o -iname '*.log' -o -iname '*.bak' -o -iname '*.old' -o -iname '*.swp' \\)"
# N of the sparse trees' 50 kinds: purgell's masks and find's expression.
kindMasks() {  # N
  local i
  for ((i = 0; i < $1; i++)); do printf -- "-m '*.e%02d' " "$i"; done
}
kindFind() {  # N
  local i sep=""
  printf '\\( '
  for ((i = 0; i < $1; i++)); do printf -- "%s-iname '*.e%02d' " "$sep" "$i"; sep="-o "; done
  printf '\\)'
}

# ---- Outputs compared: every tool found the same files -----------------------------------------
same=0 differ=0
compareSorted() {  # LABEL FILE-A FILE-B
  if diff -q <(sort "$2") <(sort "$3") >/dev/null; then
    same=$((same + 1)); printf '  same  %-44s %8d lines\n' "$1" "$(wc -l <"$2")"
  else
    differ=$((differ + 1)); printf '  DIFF  %-44s %s vs %s lines\n' "$1" "$(wc -l <"$2")" "$(wc -l <"$3")"
    diff <(sort "$2") <(sort "$3") | head -5 | sed 's/^/        /'
  fi
}

echo "== Outputs compared (sort | diff)"
out=$results/out
mkdir -p "$out"
"$purgell" -n -r -m '*.tmp' "$B" >"$out/p1" 2>/dev/null
find "$B" -type f -iname '*.tmp' >"$out/f1"
fdfind -u -t f -i -g '*.tmp' "$B" >"$out/d1"
compareSorted "preview *.tmp: purgell vs find" "$out/p1" "$out/f1"
compareSorted "preview *.tmp: purgell vs fd" "$out/p1" "$out/d1"
"$purgell" -n -r --from "$fromText" -m '*.tmp' "$B" >"$out/p2" 2>/dev/null
find "$B" -type f -iname '*.tmp' -newermt "$fromFind" -printf '%p-%TD-%TT-%sb\n' |
  sed 's/\.0000000000-\([0-9]*b\)$/-\1/' >"$out/f2"
compareSorted "advanced lines: purgell vs find -printf" "$out/p2" "$out/f2"
"$purgell" -n -r "${fiveMasks[@]}" "$B" >"$out/p4" 2>/dev/null
eval "find '$B' -type f $fiveFind" >"$out/f4"
compareSorted "five masks: purgell vs find -o" "$out/p4" "$out/f4"
"$purgell" -n -r -m '*.tmp' "$F" >"$out/p5" 2>/dev/null
find "$F" -type f -iname '*.tmp' >"$out/f5"
compareSorted "flat *.tmp: purgell vs find" "$out/p5" "$out/f5"
"$purgell" -n -r -m '*.tmp' "$D" >"$out/p6" 2>/dev/null
find "$D" -type f -iname '*.tmp' >"$out/f6"
compareSorted "deep *.tmp: purgell vs find" "$out/p6" "$out/f6"
"$purgell" -n -r "${fiveMasks[@]}" "$M" >"$out/p8" 2>/dev/null
eval "find '$M' -type f $fiveFind" >"$out/f8"
compareSorted "five masks, 70% match: purgell vs find -o" "$out/p8" "$out/f8"
# The nightly job: one mask, an age and one exclusion. find's bound is the same moment, read once
# here; the two may differ by a file written in the seconds between (none in these trees).
nightlyCutoff=$(($(date +%s) - 1000 * 86400))
"$purgell" -n -r -m '*.log' --older-than 1000d -x '*7*' "$M" >"$out/p10" 2>/dev/null
find "$M" -type f -iname '*.log' ! -iname '*7*' ! -newermt "@$nightlyCutoff" >"$out/f10"
compareSorted "nightly (age, exclusion): purgell vs find" "$out/p10" "$out/f10"
floorCount=$("$bin/floor_walk" "$B" 2>&1 >/dev/null | awk '{print $3}')
[ "$floorCount" = "$files" ] && same=$((same + 1)) || { differ=$((differ + 1)); echo "  DIFF  floor walker saw $floorCount files"; }
for n in 5 20; do
  eval "'$purgell' -n -r $(kindMasks $n) '$S'" >"$out/p9" 2>/dev/null
  eval "find '$S' -type f $(kindFind $n)" >"$out/f9"
  compareSorted "$n masks, one file a folder: purgell vs find -o" "$out/p9" "$out/f9"
done
eval "'$purgell' -n -r $(kindMasks 50) '$S2'" >"$out/p9" 2>/dev/null
eval "find '$S2' -type f $(kindFind 50)" >"$out/f9"
compareSorted "50 masks, one file a folder: purgell vs find -o" "$out/p9" "$out/f9"
# Deleting: the lines name exactly the files that were there, and exactly those are gone.
makeTree work balanced --files "$deleteFiles"
find "$W" -type f -iname '*.tmp' >"$out/f3"
find "$W" -type f ! -iname '*.tmp' >"$out/k3"
"$purgell" -r -m '*.tmp' "$W" >"$out/p3" 2>/dev/null || true
find "$W" -type f >"$out/r3"
compareSorted "delete *.tmp: lines vs files that matched" "$out/p3" "$out/f3"
compareSorted "delete *.tmp: files left vs files kept" "$out/r3" "$out/k3"
# The same lines in the same order (no sort) as a run on one thread, on a fresh copy of the tree.
makeTree work balanced --files "$deleteFiles"
PURGELL_DELETE_WORKERS=1 "$purgell" -r -m '*.tmp' "$W" >"$out/q3" 2>/dev/null || true
if cmp -s "$out/p3" "$out/q3"; then
  same=$((same + 1)); printf '  same  %-44s %8d lines\n' "delete *.tmp: lines and order vs one thread" "$(wc -l <"$out/p3")"
else
  differ=$((differ + 1)); echo "  DIFF  delete *.tmp: lines or their order differ from one thread's"
  diff "$out/p3" "$out/q3" | head -5 | sed 's/^/        /'
fi
# The delete floor removes the same files.
makeTree work balanced --files "$deleteFiles"
floorDeleted=$("$bin/floor_delete" "$W" '*.tmp' 2>&1 >/dev/null | awk '{print $5}')
floorLeft=$(find "$W" -type f | wc -l)
if [ "$floorDeleted" = "$(wc -l <"$out/f3")" ] && [ "$floorLeft" = "$(wc -l <"$out/k3")" ]; then
  same=$((same + 1)); printf '  same  %-44s %8d files\n' "delete floor: files removed vs files that matched" "$floorDeleted"
else
  differ=$((differ + 1)); echo "  DIFF  delete floor removed $floorDeleted files and left $floorLeft"
fi
makeTree work balanced --files "$deleteFiles"
find "$W" -type f >"$out/f7"
"$purgell" -r -m '*' "$W" >"$out/p7" 2>/dev/null || true
compareSorted "delete *: lines vs every file" "$out/p7" "$out/f7"
left=$(find "$W" -type f | wc -l)
[ "$left" = 0 ] && same=$((same + 1)) || { differ=$((differ + 1)); echo "  DIFF  delete *: $left files left"; }
# Retention: --max-total against the find | sort | awk | xargs pipeline an administrator writes
# (newest first, disk usage in 512-byte blocks, a hard-linked file once), on the tree whose files
# hold disk space; half the usage of the matches is the bound.
maxTotal=$(find "$R" -type f -iname '*.tmp' -printf '%b\n' | awk '{s += $1} END {printf "%.0f", s * 512 / 2}')
capPipe() {  # DIR ACTION: the files over the bound, newest first; ACTION "list" or "rm"
  local tail=cat
  [ "$2" = rm ] && tail="tr '\\n' '\\0' | xargs -0 -r rm -f --"
  echo "find '$1' -type f -iname '*.tmp' -printf '%T@ %b %i %p\\n' | sort -k1,1nr |" \
    "awk -v max=$maxTotal '{n = length(\$1) + length(\$2) + length(\$3) + 3;" \
    "if (!(\$3 in seen)) {seen[\$3] = 1; total += \$2 * 512} if (total > max) print substr(\$0, n + 1)}' | $tail"
}
"$purgell" -n -r -m '*.tmp' --max-total "${maxTotal}b" "$R" >"$out/p11" 2>/dev/null
bash -c "$(capPipe "$R" list)" >"$out/f11"
compareSorted "max-total preview: purgell vs find|sort|awk" "$out/p11" "$out/f11"
makeTree work balanced --files "$files" --allocated
"$purgell" -n -r -m '*.tmp' --max-total "${maxTotal}b" "$W" >"$out/p13" 2>/dev/null
"$purgell" -r -m '*.tmp' --max-total "${maxTotal}b" "$W" >"$out/p12" 2>/dev/null || true
compareSorted "max-total: delete lines vs its preview" "$out/p12" "$out/p13"
advancedLines=$(wc -l <"$out/p2")
fiveLines=$(wc -l <"$out/p4")
rm -f "$out"/*

# ---- Timings -------------------------------------------------------------------------------------
# Each comparison is one hyperfine call, Purgell first, so both commands share the machine's state.
rm -f "$results"/*.csv "$results"/*.json "$results"/*.rounds "$results/load.txt"
loadAverage() { cut -d' ' -f1-3 /proc/loadavg; }
loadStart=$(loadAverage)
hf() {  # NAME RUNS [hyperfine options and commands]
  local name=$1 n=$2; shift 2
  local load; load=$(loadAverage)
  echo "$name $load" >>"$results/load.txt"
  echo "== $name (load average $load)"
  hyperfine --style basic --runs "$n" --export-csv "$results/$name.csv" \
    --export-json "$results/$name.json" "$@" 2>&1 | grep -E '^(Benchmark|  Time|  Range)' || true
}
hf preview "$runs" --warmup 1 \
  "$purgell -n -r -m '*.tmp' '$B'" \
  "find '$B' -type f -iname '*.tmp'" \
  "fdfind -u -t f -i -g '*.tmp' '$B'" \
  "'$bin/floor_walk' '$B'"
# The same with the lines going to a file rather than /dev/null: what writing them costs.
hf tofile "$runs" --warmup 1 \
  "$purgell -n -r -m '*' '$B' >'$results/lines.txt'" \
  "find '$B' -type f >'$results/lines.txt'"
rm -f "$results/lines.txt"
hf advanced "$runs" --warmup 1 \
  "$purgell -n -r --from '$fromText' -m '*.tmp' '$B'" \
  "find '$B' -type f -iname '*.tmp' -newermt '$fromFind' -printf '%p-%TD-%TT-%sb\n'"
hf five "$runs" --warmup 1 \
  "$purgell -n -r -m '*.tmp' -m '*.log' -m '*.bak' -m '*.old' -m '*.swp' '$B'" \
  "find '$B' -type f $fiveFind"
hf flat "$runs" --warmup 1 \
  "$purgell -n -r -m '*.tmp' '$F'" \
  "find '$F' -type f -iname '*.tmp'"
hf deep "$runs" --warmup 1 \
  "$purgell -n -r -m '*.tmp' '$D'" \
  "find '$D' -type f -iname '*.tmp'"
hf nightly "$runs" --warmup 1 \
  "$purgell -n -r -m '*.log' --older-than 1000d -x '*7*' '$M'" \
  "find '$M' -type f -iname '*.log' ! -iname '*7*' ! -newermt '@$nightlyCutoff'"
hf mixed "$runs" --warmup 1 \
  "$purgell -n -r -m '*.tmp' -m '*.log' -m '*.bak' -m '*.old' -m '*.swp' '$M'" \
  "find '$M' -type f $fiveFind"
hf sparse5 "$runs" --warmup 1 \
  "$purgell -n -r $(kindMasks 5) '$S'" \
  "find '$S' -type f $(kindFind 5)"
hf sparse20 "$runs" --warmup 1 \
  "$purgell -n -r $(kindMasks 20) '$S'" \
  "find '$S' -type f $(kindFind 20)"
hf sparse50 3 --warmup 1 \
  "$purgell -n -r $(kindMasks 50) '$S2'" \
  "find '$S2' -type f $(kindFind 50)"
# The same five and twenty masks deleting, where a later mask must open the folders it acts in.
prepareSparse="rm -rf '$base/work' && '$makeTree' sparse '$base/work' --folders $sparseFolders >/dev/null 2>&1 && sync"
hf sparse20_delete "$deleteRuns" --prepare "$prepareSparse" \
  "$purgell -r $(kindMasks 20) '$W'" \
  "find '$W' -type f $(kindFind 20) -delete"
hf maxtotal "$runs" --warmup 1 \
  "$purgell -n -r -m '*.tmp' --max-total ${maxTotal}b '$R'" \
  "$(capPipe "$R" list)"
hf keepnewest "$runs" --warmup 1 \
  "$purgell -n -r -m '*.tmp' --keep-newest 10 '$B'" \
  "$purgell -n -r -m '*.tmp' '$B'"
if [ "$cold" = 1 ]; then
  hf cold "$runs" --prepare "$dropCaches" \
    "$purgell -n -r -m '*.tmp' '$B'" \
    "find '$B' -type f -iname '*.tmp'" \
    "fdfind -u -t f -i -g '*.tmp' '$B'"
fi

# Deleting runs: in each round every command runs once, each on a fresh tree (made and synced
# untimed), Purgell first; every round's ratio to each other command is kept, wall and processor
# time, with the load average when the round began.
rounds() {  # NAME PREPARE PURGELL-COMMAND OTHER-COMMAND...
  local name=$1 prepare=$2 r
  shift 2
  echo "== $name ($deleteRuns rounds)"
  : >"$results/$name.rounds"
  for ((r = 1; r <= deleteRuns; r++)); do
    local times=() load
    load=$(loadAverage)
    for command in "$@"; do
      bash -c "$prepare"
      /usr/bin/time -f '%e %U %S' -o "$results/time.txt" bash -c "$command >/dev/null 2>&1" || true
      times+=("$(cat "$results/time.txt")")
    done
    echo "${times[*]}" >>"$results/$name.rounds"
    echo "$name round $r $load" >>"$results/load.txt"
    awk -v r="$r" -v load="$load" '{
      printf "  round %d (load average %s): Purgell %.3f s", r, load, $1
      for (c = 4; c < NF; c += 3)
        printf "; vs %.3f s: wall ratio %.2f, processor %.2f", $c, $1 / $c, ($2 + $3) / ($(c + 1) + $(c + 2))
      printf "\n"
    }' <<<"${times[*]}"
  done
}
rounds delete "$prepare" "$purgell -r -m '*.tmp' '$W'" "find '$W' -type f -iname '*.tmp' -delete" \
  "'$bin/floor_delete' '$W' '*.tmp'"
rounds delete_all "$prepare" "$purgell -r -m '*' '$W'" "rm -rf '$W'"
prepareAllocated="rm -rf '$base/work' && '$makeTree' balanced '$base/work' --files $files --allocated >/dev/null 2>&1 && sync"
# The pipeline's removals alone, of the list it makes (made untimed, beside each fresh tree): what
# the disk asks of any tool for this row.
capPipe "$W" list >"$results/maxtotal-list.sh"
prepareListed="$prepareAllocated && bash '$results/maxtotal-list.sh' | tr '\n' '\0' >'$results/maxtotal.list'"
rounds maxtotal_delete "$prepareListed" "$purgell -r -m '*.tmp' --max-total ${maxTotal}b '$W'" "$(capPipe "$W" rm)" \
  "xargs -0 -r rm -f -- <'$results/maxtotal.list'"
rm -f "$results/maxtotal-list.sh" "$results/maxtotal.list"
loadEnd=$(loadAverage)
removeTree work

# ---- The window ---------------------------------------------------------------------------------
windowReport=""
if [ "$window" = 1 ]; then
  echo "== window"
  scripts/build.sh build-bench-win -DPURGELL_WINDOW=ON -DPURGELL_BENCH=ON -DPURGELL_TESTS=OFF >/dev/null
  windowBin=$root/build-bench-win/bin/window_vs_cli
  "$windowBin" --tree "$B" --cli "$purgell" --mask '*.tmp' --runs "$runs" 2>/dev/null >"$results/window-tmp.txt"
  "$windowBin" --tree "$B" --cli "$purgell" --mask '*' --runs 1 2>/dev/null >"$results/window-all.txt"
  windowReport=$(cat "$results/window-tmp.txt" "$results/window-all.txt")
fi

# ---- Microbenchmarks of the kernels ---------------------------------------------------------------
echo "== microbenchmarks"
PURGELL_BENCH_DIR=$base "$bin/purgell_micro" 2>/dev/null | grep -E '^BM_' >"$results/micro.txt" || true

# ---- Peak memory --------------------------------------------------------------------------------
peakKb() {  # ARGS... : the largest resident set of purgell ARGS, in kB
  /usr/bin/time -v -o "$results/time-v.txt" "$purgell" "$@" >/dev/null 2>&1 || true
  awk -F': ' '/Maximum resident set size/ {print $2}' "$results/time-v.txt"
}
memSmall=$(peakKb -n -r -m '*.tmp' "$base/balanced10k")
memTmp=$(peakKb -n -r -m '*.tmp' "$B")
memAll=$(peakKb -n -r -m '*' "$B")
memDeep=$(peakKb -n -r -m '*.tmp' "$D")
memFive=$(peakKb -n -r "${fiveMasks[@]}" "$B")
memMaxTotal=$(peakKb -n -r -m '*' --max-total 1mi "$R")

# ---- System calls per file ------------------------------------------------------------------------
# strace -c of one run: calls of each kind divided by the tree's files (and folders, matches).
straceCounts() {  # FILE ARGS... : prints "getdents openat stat unlinkat write"
  local file=$1; shift
  strace -c -f -o "$file" "$@" >/dev/null 2>&1 || true
  awk '
    $NF == "getdents64" {g += $4}
    $NF == "openat" {o += $4}
    $NF ~ /^(newfstatat|fstatat64|statx|fstat|lstat|stat)$/ {s += $4}
    $NF == "unlinkat" {u += $4}
    $NF == "write" {w += $4}
    END {printf "%d %d %d %d %d\n", g, o, s, u, w}' "$file"
}
declare -A sc
sc[preview]=$(straceCounts "$results/strace-preview.txt" "$purgell" -n -r -m '*.tmp' "$B")
sc[advanced]=$(straceCounts "$results/strace-advanced.txt" "$purgell" -n -r --from "$fromText" -m '*.tmp' "$B")
sc[five]=$(straceCounts "$results/strace-five.txt" "$purgell" -n -r "${fiveMasks[@]}" "$B")
sc[findpreview]=$(straceCounts "$results/strace-find.txt" find "$B" -type f -iname '*.tmp')
makeTree work balanced --files "$files"
sc[delete]=$(straceCounts "$results/strace-delete.txt" "$purgell" -r -m '*.tmp' "$W")
makeTree work balanced --files "$files"
sc[finddelete]=$(straceCounts "$results/strace-find-delete.txt" find "$W" -type f -iname '*.tmp' -delete)
removeTree work

# ---- The table ----------------------------------------------------------------------------------------
median() {  # NAME ROW : the median in seconds of the ROWth command of hyperfine run NAME
  if [ -f "$results/$1.rounds" ]; then
    awk -v c=$((($2 - 1) * 3 + 1)) '{print $c}' "$results/$1.rounds" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
    return
  fi
  awk -F, -v row="$2" 'NR == row + 1 {print $4}' "$results/$1.csv"
}
cpu() {  # NAME ROW : the mean user + system time in seconds
  if [ -f "$results/$1.rounds" ]; then
    awk -v c=$((($2 - 1) * 3 + 2)) '{s += $c + $(c + 1)} END {print s / NR}' "$results/$1.rounds"
    return
  fi
  awk -F, -v row="$2" 'NR == row + 1 {print $5 + $6}' "$results/$1.csv"
}

report=$results/table.md
{
  echo "Machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, $(uname -r), $(findmnt -no FSTYPE -T "$base")"
  echo "Tree: balanced $files files in $folders folders (fan-out 10, $matches match *.tmp);"
  echo "flat 100,000 files in one folder; deep chain of 5,000 folders. Warm cache; medians of"
  echo "$runs runs ($deleteRuns rounds for deleting runs, each command on a fresh tree of $deleteFiles files"
  echo "in each round)."
  echo "Mixed: the balanced layout, ten extensions in mixed case, five masks match 70%; sparse:"
  echo "$sparseFolders folders (5 and 20 masks) and $bigSparseFolders folders (50 masks) with one file each."
  echo "Load average (1, 5, 15 minutes) when the timings began: $loadStart; when the deleting rounds ended:"
  echo "$loadEnd; before each measurement: results/load.txt."
  echo
  echo "| measure | Purgell | other | ratio of medians | ratio of CPU (user+sys) | target |"
  echo "|---|---|---|---|---|---|"
  row() {  # LABEL NAME OTHER-ROW TARGET
    awk -v label="$1" -v p="$(median "$2" 1)" -v o="$(median "$2" "$3")" -v target="$4" \
        -v pc="$(cpu "$2" 1)" -v oc="$(cpu "$2" "$3")" 'BEGIN {
      r = p / o
      met = (target == "") ? "" : (r <= target + 0 ? " (met)" : " (MISSED)")
      printf "| %s | %.3f s | %.3f s | %.2f | %.2f | %s%s |\n", label, p, o, r, pc / oc,
             (target == "" ? "-" : "<= " target), met
    }'
  }
  row "preview, one mask, vs find" preview 2 0.42
  row "preview, one mask, vs the floor (openat + getdents64, prints nothing)" preview 4 1.10
  row "preview, one mask, vs fd (a thread per core)" preview 3 ""
  row "preview, every file, lines to a file, vs find" tofile 2 ""
  row "preview, advanced lines, vs find -printf" advanced 2 1.0
  row "delete, one mask, vs find -delete (median round)" delete 2 0.70
  row "delete, one mask, vs the delete floor (openat, getdents64, unlinkat; median round)" delete 3 1.0
  row "delete everything, vs rm -rf (median round)" delete_all 2 1.1
  row "five masks, vs find with -o" five 2 1.5
  row "five masks matching 70%, vs find with -o" mixed 2 0.44
  row "nightly job (*.log, older than 1000d, one exclusion), vs find ! -newermt ! -iname" nightly 2 ""
  row "5 masks, one file a folder, vs find with -o" sparse5 2 0.8
  row "20 masks, one file a folder, vs find with -o" sparse20 2 0.37
  row "50 masks, one file a folder, vs find with -o" sparse50 2 1.0
  row "20 masks deleting, one file a folder, vs find -o -delete" sparse20_delete 2 ""
  row "max-total (half the usage of *.tmp), preview, vs find | sort | awk" maxtotal 2 0.5
  row "max-total, delete, vs find | sort | awk | xargs rm (median round)" maxtotal_delete 2 0.5
  row "max-total, delete, vs that pipeline's removals alone (xargs rm of its list; median round)" maxtotal_delete 3 ""
  row "keep-newest 10, preview, vs a plain preview of the same mask" keepnewest 2 1.3
  if [ -f "$results/cold.csv" ]; then
    row "cold cache, preview, one mask, vs find" cold 2 0.45
    row "cold cache, preview, one mask, vs fd (a thread per core)" cold 3 0.60
  elif [ -n "$coldNote" ]; then
    echo "| $coldNote | | | | | |"
  fi
  row "flat 100,000, preview, vs find" flat 2 ""
  row "deep chain 5,000, preview, vs find" deep 2 ""
  echo
  echo "Deleting rounds (wall Purgell / other, processor Purgell / other, load average at the round's start):"
  echo
  roundsLine() {  # NAME OTHER-ROW LABEL
    paste -d' ' "$results/$1.rounds" <(awk -v name="$1" '$1 == name && $2 == "round" {print $4}' "$results/load.txt") |
      awk -v label="$3" -v c=$((($2 - 1) * 3 + 1)) '{
        w = w sprintf(" %.2f", $1 / $c); p = p sprintf(" %.2f", ($2 + $3) / ($(c + 1) + $(c + 2))); l = l " " $NF
      } END {printf "- %s: wall%s; processor%s; load%s\n", label, w, p, l}'
  }
  roundsLine delete 2 "delete *.tmp vs find -delete"
  roundsLine delete 3 "delete *.tmp vs the delete floor"
  roundsLine delete_all 2 "delete everything vs rm -rf"
  roundsLine maxtotal_delete 2 "max-total delete vs find | sort | awk | xargs rm"
  roundsLine maxtotal_delete 3 "max-total delete vs that pipeline's removals alone"
  echo
  awk -v a="$memSmall" -v b="$memTmp" -v c="$memAll" -v d="$memDeep" -v e="$memFive" -v n="$files" 'BEGIN {
    printf "Peak memory (time -v, max RSS): preview *.tmp %.1f MB on 10,000 files, %.1f MB on %d files", a/1024, b/1024, n
    printf " (target <= 16 MB%s); preview * %.1f MB; deep chain %.1f MB;", (b/1024 <= 16 ? ", met" : ", MISSED"), c/1024, d/1024
    printf " five masks %.1f MB (the names the later masks need are kept, at most 32 MiB)\n", e/1024
  }'
  awk -v m="$memMaxTotal" -v n="$files" 'BEGIN {
    printf "Peak memory of --max-total over every file (%d files in the set): %.1f MB (target <= 64 MB%s)\n", n, m/1024,
           (m/1024 <= 64 ? ", met" : ", MISSED")
  }'
  if [ -n "$windowReport" ]; then
    echo
    echo "The window (offscreen; targets: preview <= 1.5 x the command line, <= 400 MB with every line in the memo):"
    echo
    echo '```'
    echo "$windowReport"
    echo '```'
  fi
  echo
  echo "Microbenchmarks (Google Benchmark, in process):"
  echo
  echo '```'
  awk '{printf "%-28s %10s %-3s %10s %-3s\n", $1, $2, $3, $4, $5}' "$results/micro.txt"
  echo '```'
  echo
  echo "System calls (strace -c), per file of the tree unless said:"
  echo
  echo "| run | getdents64 / folder | openat / folder | stat family / file | stat family / matched file | unlinkat / matched file | write / line |"
  echo "|---|---|---|---|---|---|---|"
  scRow() {  # LABEL KEY MATCHED-FILES LINES
    read -r g o s u w <<<"${sc[$2]}"
    awk -v label="$1" -v g="$g" -v o="$o" -v s="$s" -v u="$u" -v w="$w" -v f="$files" -v d="$folders" \
        -v m="$3" -v l="$4" 'BEGIN {
      printf "| %s | %.2f | %.2f | %.3f | %.3f | %.3f | %.3f |\n", label, g/d, o/d, s/f, s/m, u/m, w/l
    }'
  }
  scRow "purgell preview *.tmp" preview "$matches" "$matches"
  scRow "purgell advanced preview (date range)" advanced "$matches" "$advancedLines"
  scRow "purgell five masks" five "$fiveLines" "$fiveLines"
  scRow "purgell delete *.tmp" delete "$matches" "$matches"
  scRow "find preview *.tmp" findpreview "$matches" "$matches"
  scRow "find -delete *.tmp" finddelete "$matches" "$matches"
} >"$report"
echo
cat "$report"
echo
echo "Outputs compared: $same same, $differ differing. Results in $results."
[ "$differ" = 0 ]
