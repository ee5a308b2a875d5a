#!/usr/bin/env bash
# Installs the Debian packages that Movarin needs to build, run, test and benchmark.
# Only what is missing is installed; run as root or with sudo available.
set -euo pipefail

packages=(
    cmake g++ make pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev
    libx11-dev
    ffmpeg
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils openbox twm fonts-liberation2
    clang clang-format libclang-rt-14-dev
    dpkg-dev fakeroot lintian appstream desktop-file-utils
    # dbus-x11 as on every desktop: its dbus-launch autolaunches a session bus where there is
    # none, which the tests must see the program keep out of.
    dbus-daemon dbus-x11
    qt6-translations-l10n weston xwayland qt6-wayland
    # A real browser plays the outputs in the tests (headless, driven over a pipe).
    chromium
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
