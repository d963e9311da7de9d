#!/usr/bin/env bash
# Builds and runs the whole test suite (and builds the benchmarks).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/tools/install-deps.sh"

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$ROOT"
JOBS="$(nproc)"
BUILD="$ROOT/build-tests"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS"

cd "$BUILD"
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j "$JOBS" --timeout 600

# The threading tests again under ThreadSanitizer, in a build of their own.
TSAN="$ROOT/build-tsan"
cmake -S "$ROOT" -B "$TSAN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMORA_SANITIZE=thread -DPELMORA_BUILD_HOST_TEST=OFF >/dev/null
cmake --build "$TSAN" -j "$JOBS" --target pelmora_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    xvfb-run -a -s "-screen 0 1600x1200x24" "$TSAN/tests/pelmora_tests" --gtest_filter='*Threads*'
