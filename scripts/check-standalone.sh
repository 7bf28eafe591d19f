#!/usr/bin/env bash
# Starts the built standalone program on a virtual screen (Xvfb) with a fresh home folder, lets it run
# for 5 seconds and checks that it is still running and has opened its window "Velmora". It runs
# without an audio device (it says so once and carries on). Usage: scripts/check-standalone.sh <program>
set -euo pipefail

app=${1:?usage: check-standalone.sh <standalone program>}
[ -x "$app" ] || { echo "no standalone program at $app"; exit 1; }

home=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$home" "$log"' EXIT

status=0
HOME="$home" XDG_CONFIG_HOME="$home/.config" xvfb-run -a bash -c '
    "$1" > "$2" 2>&1 &
    pid=$!
    sleep 5
    if ! kill -0 "$pid" 2> /dev/null; then
        wait "$pid" && code=0 || code=$?
        echo "the standalone program ended within 5 seconds (status $code)"
        exit 1
    fi
    if ! xwininfo -root -tree | grep -q "\"Velmora\""; then
        echo "the standalone program runs but shows no window named Velmora"
        kill -KILL "$pid"
        exit 1
    fi
    kill -TERM "$pid"
    for _ in 1 2 3 4 5; do kill -0 "$pid" 2> /dev/null || exit 0; sleep 1; done
    kill -KILL "$pid" 2> /dev/null || true
' check "$app" "$log" || status=$?

if [ "$status" -ne 0 ]; then
    echo "its output:"
    tail -n 40 "$log"
    exit 1
fi

echo "The standalone program ran for 5 seconds with its window open. It said:"
grep -v "^ALSA lib\|^Cannot connect\|^jack\|^Jack" "$log" | head -n 5 || true
