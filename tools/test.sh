#!/usr/bin/env bash
# Builds and runs the whole test suite: the main run (with the VST3 host test and
# the benchmarks built), the suite again under AddressSanitizer with
# UndefinedBehaviorSanitizer, the threading tests under ThreadSanitizer, and short
# runs of the fuzz programs.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/tools/install-deps.sh"

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$ROOT"
JOBS="$(nproc)"
XVFB=(xvfb-run -a -s "-screen 0 1600x1200x24")
status=0

echo "=== main build and run"
BUILD="$ROOT/build-tests"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS"
(cd "$BUILD" && "${XVFB[@]}" ctest --output-on-failure -j "$JOBS" --timeout 600) 2>&1 | tee "$BUILD/ctest-main.log" || status=1

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer run"
ASAN_BUILD="$ROOT/build-asan"
cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMORA_SANITIZE=address -DPELMORA_BUILD_HOST_TEST=OFF >/dev/null
cmake --build "$ASAN_BUILD" -j "$JOBS" --target pelmora_tests pelmora_e2e pelmora_soak
export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp"
(cd "$ASAN_BUILD" && "${XVFB[@]}" ctest --output-on-failure -j "$JOBS" --timeout 900 -L main) || status=1

echo "=== soak run (AddressSanitizer build)"
SOAK_ROOT="$(mktemp -d /tmp/pelmora-soak-XXXXXX)"
PELMORA_DATA_ROOT="$SOAK_ROOT" bash "$ROOT/tools/install-data.sh" "$ASAN_BUILD" >/dev/null
(PELMORA_DATA_ROOT="$SOAK_ROOT" SOAK_SECONDS="${SOAK_SECONDS:-60}" timeout 600 "${XVFB[@]}" \
    "$ASAN_BUILD/tests/soak/pelmora_soak") || status=1
rm -rf "$SOAK_ROOT"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

# The crash-report tests crash helper processes on purpose and report from inside
# signal handlers, which ThreadSanitizer flags by design; they run in the other two stages.
echo "=== ThreadSanitizer run of the threading tests"
TSAN_BUILD="$ROOT/build-tsan"
cmake -S "$ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMORA_SANITIZE=thread -DPELMORA_BUILD_HOST_TEST=OFF >/dev/null
cmake --build "$TSAN_BUILD" -j "$JOBS" --target pelmora_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp ${TSAN_OPTIONS:-}" \
    "${XVFB[@]}" "$TSAN_BUILD/tests/pelmora_tests" --gtest_filter='*Threads*:-CrashReportThreads.*' || status=1

echo "=== fuzz programs, short runs"
bash "$ROOT/tools/fuzz.sh" || status=1

echo "=== main run summary"
grep -E "tests passed|tests failed" "$BUILD/ctest-main.log" || true
exit $status
