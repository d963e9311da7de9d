#!/usr/bin/env bash
# Builds the model container into the build folder ($1) and installs it into the
# machine-wide data folder: $PELMORA_DATA_ROOT/common/Quillmere/Pelmora when that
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
