#!/bin/sh
# A long run of the random GUI exerciser: random sequences of user actions on the real windows,
# every rule checked after each action, each fault made as short as possible.
#   scripts/exercise.sh MINUTES [SEED] [BUILD_DIR]
# SEED defaults to a new one each run (printed, so that the run can be repeated); BUILD_DIR to
# build. Needs the target movarin_exerciser built. Exit status 1 when a fault was found.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 MINUTES [SEED] [BUILD_DIR]" >&2
    exit 2
fi
minutes=$1
seed=${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
build=${3:-build}
exerciser="$build/tests/exerciser/movarin_exerciser"
if [ ! -x "$exerciser" ]; then
    echo "$exerciser is missing: cmake --build $build --target movarin_exerciser" >&2
    exit 2
fi

echo "exercising for $minutes min with seed $seed"
# The whole run has a bound: the sequences stop starting after MINUTES, a fault may take a few
# more minutes to be made short, and the last sequence its own bound.
limit=$(( minutes * 60 + 1800 ))
exec timeout --kill-after=30 "$limit" "$exerciser" --seed "$seed" --sequences 0 --actions 25 \
    --minutes "$minutes" --shrink-minutes 10
