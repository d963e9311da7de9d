#!/usr/bin/env bash
# Builds the model container into the build folder ($1) and installs it, with the
# factory default preset generated from it, into the machine-wide data folder: $PELMORA_DATA_ROOT/common/Quillmere/Pelmora when that
# variable is set, else /opt/Quillmere/Pelmora (through sudo when not root).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:?usage: install-data.sh BUILD_DIR}"
mkdir -p "$BUILD"

/usr/bin/python3 "$ROOT/tools/pelmora_models.py" container "$BUILD/model.onnx"

if [ -n "${PELMORA_DATA_ROOT:-}" ]; then
    DEST="$PELMORA_DATA_ROOT/common/Quillmere/Pelmora"
    SUDO=()
else
    DEST="/opt/Quillmere/Pelmora"
    SUDO=()
    if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
fi

"${SUDO[@]}" mkdir -p "$DEST"
"${SUDO[@]}" install -m 0644 "$BUILD/model.onnx" "$DEST/model.onnx"
echo "installed $DEST/model.onnx"

# The factory default preset: a playable kit generated from the installed container.
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target make_default_preset >/dev/null
# The tool's own processor gets a scratch data root, so it touches no user folder.
PELMORA_DATA_ROOT="$BUILD/default-preset-root" \
    "$BUILD/tools/make_default_preset" "$DEST/model.onnx" "$BUILD/Default.pelmora"
"${SUDO[@]}" mkdir -p "$DEST/Presets"
"${SUDO[@]}" install -m 0644 "$BUILD/Default.pelmora" "$DEST/Presets/Default.pelmora"
echo "installed $DEST/Presets/Default.pelmora"
