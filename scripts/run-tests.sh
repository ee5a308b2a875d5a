#!/usr/bin/env bash
# Runs every test of a build folder. Window tests start their own X server; the rest run with
# Qt's offscreen platform, so no display is needed.
#   scripts/run-tests.sh [build folder, default build]
# MOVARIN_JOBS sets how many tests run at once (default: the cores).
# Tests that must not overlap hold a CTest RESOURCE_LOCK, so any parallelism is safe.
set -euo pipefail
build=${1:-build}
jobs=${MOVARIN_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-pass:2
