#!/usr/bin/env bash
# Starts the standalone program on the test display, waits for its window, asks it
# to quit (SIGINT, which the program answers by quitting its application) and
# expects a clean exit.
set -u
PROGRAM="$1"
ROOT="$(mktemp -d /tmp/pelmora-standalone-XXXXXX)"
trap 'rm -rf "$ROOT"' EXIT
export PELMORA_DATA_ROOT="$ROOT" HOME="$ROOT"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a bash "$0" "$@"
fi

"$PROGRAM" >"$ROOT/out.log" 2>&1 &
PID=$!
found=0
for _ in $(seq 1 200); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Pelmora"'; then found=1; break; fi
    if ! kill -0 "$PID" 2>/dev/null; then break; fi
    sleep 0.1
done
if [ "$found" -ne 1 ]; then
    echo "no Pelmora window appeared"; cat "$ROOT/out.log"; kill -9 "$PID" 2>/dev/null; exit 1
fi
sleep 1
kill -INT "$PID"
for _ in $(seq 1 100); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$PID" 2>/dev/null; then
    echo "program did not quit"; kill -9 "$PID"; exit 1
fi
wait "$PID"
rc=$?
[ "$rc" -eq 0 ] || { echo "exit code $rc"; cat "$ROOT/out.log"; exit 1; }
echo "standalone started, showed its window and quit cleanly"
