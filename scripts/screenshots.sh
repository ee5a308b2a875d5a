#!/usr/bin/env bash
# Screenshots of Movarin's windows on a private X server, for a person to look at.
#
#   scripts/screenshots.sh OUTDIR [BUILD_DIR]
#
# Saves into OUTDIR: program-splash.png and program-main.png (the real program as a user starts
# it), then splash, main, main-filled, hint, about, options, error, open-dialog and save-dialog
# (every window and dialog, made by the gallery helper). BUILD_DIR defaults to ./build and must
# hold a build with the tests (the helper is tests/identity/movarin_gallery).
# Needs Xvfb and xvfb-run (Debian packages xvfb and xauth).
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 OUTDIR [BUILD_DIR]" >&2
    exit 2
fi
out=$1
build=${2:-build}
program="$build/movarin"
gallery="$build/tests/identity/movarin_gallery"
for f in "$program" "$gallery"; do
    if [ ! -x "$f" ]; then
        echo "$f is missing: build first (cmake --build $build)" >&2
        exit 1
    fi
done
mkdir -p "$out"

# The windows must not touch the user's own settings or tool folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=xcb

screen=(-s "-screen 0 1280x800x24 -nolisten tcp")
xvfb-run -a "${screen[@]}" "$gallery" --program "$program" "$out"
xvfb-run -a "${screen[@]}" "$gallery" "$out"
echo "screenshots in $out"
