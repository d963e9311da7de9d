#!/usr/bin/env bash
# Builds the model container into the build folder ($1) and installs it, with the
# factory presets generated from it ("Default.pelmora" and the style kits of
# tools/factory-kits.json in their sub-folders), into the machine-wide data folder: $PELMORA_DATA_ROOT/common/Quillmere/Pelmora when that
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

# The factory presets: playable kits generated from the installed container.
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target make_factory_presets >/dev/null
# The tool's own processors get a scratch data root, so they touch no user folder.
rm -rf "$BUILD/factory-presets"
PELMORA_DATA_ROOT="$BUILD/factory-presets-root" \
    "$BUILD/tools/make_factory_presets" "$DEST/model.onnx" "$ROOT/tools/factory-kits.json" "$BUILD/factory-presets"
# The folder holds only what this script installs: presets of an earlier set go.
"${SUDO[@]}" rm -rf "$DEST/Presets"
(cd "$BUILD/factory-presets" && find . -type f -name '*.pelmora' -print0) |
    while IFS= read -r -d '' preset; do
        "${SUDO[@]}" install -D -m 0644 "$BUILD/factory-presets/$preset" "$DEST/Presets/$preset"
    done
echo "installed $(find "$DEST/Presets" -name '*.pelmora' | wc -l) factory presets into $DEST/Presets"
