#!/usr/bin/env bash
# Builds the fuzz programs with clang and runs each over seeds written by the
# system's own writers plus the committed regression inputs (tests/fuzz/regressions/<kind>,
# every input that ever found a fault).
#
# By default (the test command's stage) each program makes a fixed number of runs
# from a fixed random seed, so the same commit passes or fails the same way every time.
# Exploratory fuzzing: FUZZ_SECONDS=600 bash tools/fuzz.sh runs each program that long
# from a fresh random seed; what it finds lands in build-fuzz/artifacts, and goes into
# the regression folder together with its fix.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${FUZZ_BUILD:-$ROOT/build-fuzz}"
RUNS="${FUZZ_RUNS:-2000}"
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$ROOT"

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMORA_FUZZ=ON -DPELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target make_fuzz_seeds $(cd "$ROOT/tests/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')

WORK="$(mktemp -d /tmp/pelmora-fuzz-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
export PELMORA_DATA_ROOT="$WORK/data"
mkdir -p "$PELMORA_DATA_ROOT"
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$WORK" && "$BUILD/tests/fuzz/make_fuzz_seeds" seeds)
/usr/bin/python3 "$ROOT/tests/fuzz/make_fuzz_seeds.py" "$WORK/seeds/model"
# An MP3 seed from an independent encoder (the first byte 4 selects ".mp3").
if sox -n -r 44100 -c 1 "$WORK/seed.mp3" synth 0.05 sine 440 2>/dev/null; then
    { printf '\004'; cat "$WORK/seed.mp3"; } > "$WORK/seeds/import/seed-mp3"
fi

status=0
for target in $(cd "$ROOT/tests/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//'); do
    kind="${target#fuzz_}"
    corpus="$WORK/corpus-$kind"
    mkdir -p "$corpus"
    [ -d "$WORK/seeds/$kind" ] && cp "$WORK/seeds/$kind"/* "$corpus"/ 2>/dev/null || true
    runs="$RUNS"
    # Some readers do far more per input (inference sessions, whole presets with
    # eight pads): fewer runs keep each target's short run to well under a minute.
    case "$kind" in
        model) runs=$(( RUNS / 20 )) ;;
        preset) runs=$(( RUNS / 8 )) ;;
        sample) runs=$(( RUNS / 4 )) ;;
    esac
    if [ -n "${FUZZ_SECONDS:-}" ]; then limit="-max_total_time=$FUZZ_SECONDS"; else limit="-runs=$runs -seed=1"; fi
    regressions="$ROOT/tests/fuzz/regressions/$kind"
    inputs=("$corpus")
    [ -d "$regressions" ] && inputs+=("$regressions")
    echo "fuzzing $kind ($limit)"
    mkdir -p "$BUILD/artifacts"
    if ! (cd "$WORK" && xvfb-run -a "$BUILD/tests/fuzz/$target" "${inputs[@]}" $limit -max_len=65536 -timeout=20 \
              -artifact_prefix="$BUILD/artifacts/$kind-" \
              -rss_limit_mb=4096 -print_final_stats=1 2>"$WORK/$kind.log"); then
        status=1
        tail -60 "$WORK/$kind.log"
    else
        grep -E "stat::number_of_executed_units|Done" "$WORK/$kind.log" | tail -2
    fi
done
exit $status
