#!/usr/bin/env bash
# Fails when the units of a source folder include one another in a circle. A unit is a file name
# without its extension (Walk.h and Walk.cpp are the unit Walk); an #include "X.h" of a header in
# the same folder is an edge from the including unit to X. tsort names the units of a circle.
#   check_include_circles.sh FOLDER     checks FOLDER
#   check_include_circles.sh --self-test checks that a circle made in a temporary folder is found
set -euo pipefail

edges() {
    local folder=$1 file unit header
    for file in "$folder"/*.h "$folder"/*.cpp; do
        [ -e "$file" ] || continue
        unit=$(basename "${file%.*}")
        echo "$unit $unit"  # every unit is a node, also one that includes nothing
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\.h".*/\1/p' "$file" |
            while read -r header; do
                [ -e "$folder/$header.h" ] && [ "$header" != "$unit" ] && echo "$unit $header"
            done
    done
}

check() {
    local loops
    loops=$(edges "$1" | tsort 2>&1 >/dev/null) || true
    if [ -n "$loops" ]; then
        echo "include circle in $1:" >&2
        echo "$loops" >&2
        return 1
    fi
}

if [ "${1:-}" = --self-test ]; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    printf '#include "B.h"\n' >"$tmp/A.h"
    printf '#pragma once\n' >"$tmp/B.h"
    printf '#include "C.h"\n' >"$tmp/B.cpp"
    printf '#include "A.h"\n' >"$tmp/C.cpp"
    printf '#pragma once\n' >"$tmp/C.h"
    check "$tmp" 2>/dev/null && { echo "the circle A -> B -> C -> A was not found" >&2; exit 1; }
    printf '#pragma once\n' >"$tmp/C.cpp"
    check "$tmp" || { echo "a folder without a circle was refused" >&2; exit 1; }
    exit 0
fi
check "${1:?usage: check_include_circles.sh FOLDER | --self-test}"
