#!/usr/bin/env bash
# Builds the standalone program and the VST3 plug-in, installs the model container
# and the factory presets, and starts the standalone program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/tools/install-deps.sh"

export CCACHE_SLOPPINESS=time_macros
BUILD="$ROOT/build-release"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target Pelmora_Standalone Pelmora_VST3

if [ -f "$ROOT/tools/install-data.sh" ]; then
    bash "$ROOT/tools/install-data.sh" "$BUILD"
fi

exec "$BUILD/Pelmora_artefacts/Release/Standalone/Pelmora" "$@"
