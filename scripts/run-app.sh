#!/usr/bin/env bash
# Installs what is missing, builds Velmora in Release and starts the standalone program; arguments are
# passed on to it. Without an audio device it says so once and keeps running (pick one under Options).
# Without a screen, run it under a virtual one: xvfb-run -a scripts/run-app.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)" --target Velmora_Standalone

exec "$build/Velmora_artefacts/Release/Standalone/Velmora" "$@"
