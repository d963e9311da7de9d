#!/usr/bin/env bash
# Builds the test command's main build from an empty folder several times in a row
# with the full job count, and lists every test program's tests after each build:
# a build step that rewrote a library a test program loads fails here.
# Usage: tools/check-clean-builds.sh [RUNS] [BUILD_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-5}"
BUILD="${2:-$ROOT/build-clean-check}"
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$ROOT"
JOBS="$(nproc)"
passed=0
for run in $(seq 1 "$RUNS"); do
    rm -rf "$BUILD"
    ok=1
    start=$(date +%s)
    if cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD.log" 2>&1 &&
       cmake --build "$BUILD" -j "$JOBS" >>"$BUILD.log" 2>&1; then
        for program in tests/pelmora_tests tests/e2e/pelmora_e2e tests/host/PelmoraHostTest_artefacts/RelWithDebInfo/PelmoraHostTest; do
            [ -x "$BUILD/$program" ] || continue
            if ! xvfb-run -a "$BUILD/$program" --gtest_list_tests >/dev/null 2>>"$BUILD.log"; then
                echo "run $run: $program --gtest_list_tests failed"; ok=0
            fi
        done
    else
        echo "run $run: build failed"; tail -30 "$BUILD.log"; ok=0
    fi
    echo "run $run: $([ $ok -eq 1 ] && echo passed || echo FAILED) in $(( $(date +%s) - start )) s"
    passed=$(( passed + ok ))
done
echo "$passed of $RUNS clean builds passed"
rm -rf "$BUILD" "$BUILD.log"
[ "$passed" -eq "$RUNS" ]
