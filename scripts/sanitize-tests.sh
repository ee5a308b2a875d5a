#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer in a second
# build folder and runs every test there: memory errors, undefined behaviour and leaks of our
# own code stop the test that meets them.
#   scripts/sanitize-tests.sh [build folder, default build-asan] [more ctest arguments...]
# SANITIZE_JOBS (else MOVARIN_JOBS) sets the build and test parallelism (default: the cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-asan}
shift || true
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=${SANITIZE_JOBS:-${MOVARIN_JOBS:-$(nproc)}}

generator=()
command -v ninja > /dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
start=$(date +%s)
cmake -S "$root" -B "$build" "${generator[@]}" -DMOVARIN_SANITIZE=ON -DMOVARIN_BUILD_BENCH=OFF \
    -DMOVARIN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j"$jobs"
built=$(date +%s)

# Children inherit these: our own helper programs are instrumented too, the real encoder is not
# and ignores them. Leaks are looked for at every exit, with full allocation stacks (Qt is built
# without frame pointers) so that tests/robustness/lsan.supp can name third-party frames
# precisely. handle_segv=0: helpers that crash on purpose must die of their signal, as tests
# expect; a crash of ours still fails its test.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0:halt_on_error=1:handle_segv=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/robustness/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

status=0
# A test that sets no time limit of its own gets 300 s, so one that hangs cannot hold the run.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 --repeat until-pass:2 "$@" || status=$?
done_at=$(date +%s)
echo "sanitizer build: $((built - start)) s, tests: $((done_at - built)) s"
exit $status
