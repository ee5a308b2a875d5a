#!/usr/bin/env bash
# Runs every test of a build folder. Window tests start their own X server; the rest run with
# Qt's offscreen platform, so no display is needed.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$build" --output-on-failure -j2 --repeat until-pass:2
