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
