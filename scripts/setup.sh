#!/usr/bin/env bash
# Installs the Debian packages a task needs when they are missing (apt-get update once, then
# apt-get install of the missing ones only). Quiet when everything is there.
#   scripts/setup.sh [LIST]... [PACKAGE]...
# LIST is window (what building and running the window needs: ./run.sh), tests (what ./test.sh
# needs: the window's list, GoogleTest, clang for fuzzing, the checkers of the packaging tests,
# every glibc locale and the Unicode data for the date and case tests) or
# bench (the tests' list, the microbenchmark library and the tools bench/run.sh measures against
# or with). Without a LIST: tests.
set -euo pipefail

window=(cmake ninja-build g++ qt6-base-dev libqt6svg6)
tests=("${window[@]}" googletest libgtest-dev clang libclang-rt-dev
       mandoc man-db desktop-file-utils zsh fish strace lintian dpkg-dev file trash-cli
       locales-all unicode-data prometheus jq appstream faketime)
bench=("${tests[@]}" libbenchmark-dev hyperfine fd-find time linux-perf)

packages=()
listed=0
for arg in "$@"; do
  case $arg in
    window) packages+=("${window[@]}"); listed=1 ;;
    tests) packages+=("${tests[@]}"); listed=1 ;;
    bench) packages+=("${bench[@]}"); listed=1 ;;
    *) packages+=("$arg") ;;
  esac
done
[ "$listed" = 1 ] || packages+=("${tests[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
