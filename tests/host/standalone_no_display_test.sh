#!/usr/bin/env bash
# Starts the standalone program with no display (DISPLAY unset, then naming one
# that does not exist) and expects one line naming the reason, exit status 1 and
# no crash report in its data folders.
set -u
PROGRAM="$1"
ROOT="$(mktemp -d /tmp/pelmora-nodisplay-XXXXXX)"
trap 'rm -rf "$ROOT"' EXIT
export PELMORA_DATA_ROOT="$ROOT" HOME="$ROOT"
failed=0

check() { # name expected-line env-args...
    local name="$1" expected="$2"
    shift 2
    timeout 60 env "$@" "$PROGRAM" >"$ROOT/out.log" 2>&1
    local rc=$?
    local out
    out="$(cat "$ROOT/out.log")"
    if [ "$rc" -ne 1 ]; then
        echo "$name: exit status $rc, expected 1"; failed=1
    fi
    if [ "$out" != "$expected" ]; then
        echo "$name: printed:"; cat "$ROOT/out.log"; echo "expected: $expected"; failed=1
    fi
    if [ -n "$(find "$ROOT" -name crash.dmp)" ]; then
        echo "$name: a crash report was written"; failed=1
        find "$ROOT" -name crash.dmp -delete
    fi
}

check "DISPLAY unset" \
    "Pelmora needs a graphical display; none was found (DISPLAY is not set)." \
    -u DISPLAY
check "DISPLAY empty" \
    "Pelmora needs a graphical display; none was found (DISPLAY is not set)." \
    DISPLAY=
check "DISPLAY unreachable" \
    "Pelmora needs a graphical display; none was found (the display \":987\" named by DISPLAY could not be opened)." \
    DISPLAY=:987

[ "$failed" -eq 0 ] && echo "without a display the standalone program explains and exits"
exit "$failed"
