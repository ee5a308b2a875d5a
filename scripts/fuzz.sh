#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in their own folder and runs each one
# for a bounded time, starting from the committed seeds. New inputs go to the build folder only.
#   scripts/fuzz.sh [build folder, default build-fuzz]   FUZZ_SECONDS=35 per target by default
# MOVARIN_JOBS sets the build's parallelism (default: the cores). Warnings are errors here.
# Exits non-zero when a target finds an input that breaks a rule; the input is kept under
# <build>/artifacts/ and should become a test case.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds=${FUZZ_SECONDS:-35}
cxx=${FUZZ_CXX:-clang++}
jobs=${MOVARIN_JOBS:-$(nproc)}

generator=()
command -v ninja > /dev/null && generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] && generator=()
cmake -S "$root/fuzz" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" -DMOVARIN_WERROR=ON \
    > /dev/null
cmake --build "$build" -j"$jobs"

status=0
mkdir -p "$build/artifacts"
for target in encoder_line store paths probe_json; do
    work="$build/work/$target"
    mkdir -p "$work"
    log="$build/fuzz_$target.log"
    echo "== fuzz_$target: ${seconds}s"
    if ! "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$work" "$root/fuzz/corpus/$target" > "$log" 2>&1; then
        status=1
        grep -E "rule broken|ERROR|SUMMARY|runtime error" "$log" | head -5 || true
        echo "fuzz_$target found a failing input: see $log and $build/artifacts/"
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | sed 's/^/   /' || true
done
exit $status
