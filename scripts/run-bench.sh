#!/usr/bin/env bash
# Runs every benchmark of a build folder and prints its figures.
# A benchmark is a program named bench_<what> under <build>/bench/ and runs with no arguments;
# the helpers benchmarks start are named otherwise (runner_child, startup_bare_window), so they
# are never run here. A benchmark that fails stops the script with its exit status.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
found=0
for b in "$build"/bench/*/bench_*; do
    # Programs only: the build also leaves folders (bench_*_autogen) with these names.
    [ -f "$b" ] && [ -x "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b"
done
[ "$found" = 1 ] || echo "no benchmark built in $build"
