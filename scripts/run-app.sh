#!/usr/bin/env bash
# Installs what is missing, builds Velmora in Release and starts it. Until the standalone application
# exists this builds every library and tool and lists what was built.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)"

app=$(find "$build" -type f -name Velmora -perm -u+x 2>/dev/null | head -n 1)
if [ -n "$app" ]; then
    exec "$app" "$@"
fi

echo "The standalone application is not part of the build yet. Built:"
find "$build" -maxdepth 3 -type f \( -name 'libvelmora_*.a' -o -name 'velmora_*' \) -perm -u+r | sort | sed 's/^/  /'
