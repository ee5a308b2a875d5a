#!/usr/bin/env bash
# Fails when the project's units include each other in a circle. A unit is a header and its
# source (UFormats.h with UFormats.cpp); an edge goes from a unit to each project header it
# includes. tsort finds the circles.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
# Project headers by file name: an include of a header no project folder has (Qt's, the
# generated ui_ files) is no edge.
mapfile -t headers < <(find LIB main options identity platform -name '*.h' -printf '%f\n' | sort -u)
declare -A known
for h in "${headers[@]}"; do known[${h%.h}]=1; done
while IFS= read -r -d '' file; do
    unit=$(basename "${file%.*}")
    while IFS= read -r included; do
        target=${included%.h}
        [ -n "${known[$target]:-}" ] && [ "$target" != "$unit" ] && echo "$unit $target" >> "$edges"
    done < <(sed -n 's/^#include "\([^"]*\.h\)".*/\1/p' "$file")
done < <(find LIB main options identity platform \( -name '*.h' -o -name '*.cpp' \) -print0)
if ! out=$(tsort "$edges" 2>&1 > /dev/null) || [ -n "$out" ]; then
    echo "include circle among the project's units:"
    echo "$out" | sed 's/^tsort: //'
    exit 1
fi
echo "includes: no circle among $(cut -d' ' -f1 "$edges" | sort -u | wc -l) units"
