#!/usr/bin/env bash
# Writes the canonical save texts of the save benchmark's documents and of every instrument of the shared
# test data with two builds of velmora_save_texts (bench/tools) and compares them byte for byte: a change
# meant only to make the save faster must give identical texts. Exits with 1 when any pair differs or a
# build fails to write its texts.
# Usage: compare-saves.sh <velmora_save_texts before> <velmora_save_texts after> [more .sfz files ...]
#   (e.g. build/rel/bench/bench-workloads/synth352.sfz, which the benchmarks generate)
set -uo pipefail

before=$1
after=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
testdata="$root/../shared/testdata/sfz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=("$testdata"/*.sfz "$@")
failures=0
"$before" "$work/before" "${inputs[@]}" || { echo "FAILED   the build before did not write every text"; failures=1; }
"$after" "$work/after" "${inputs[@]}" || { echo "FAILED   the build after did not write every text"; failures=1; }

count=0
for text in "$work/before"/*.sfz; do
    name=$(basename "$text")
    count=$((count + 1))
    if ! cmp -s "$text" "$work/after/$name"; then
        echo "DIFFERS  $name ($(cmp "$text" "$work/after/$name" 2>&1 | head -n 1))"
        failures=$((failures + 1))
    fi
done
for text in "$work/after"/*.sfz; do
    [ -e "$work/before/$(basename "$text")" ] || { echo "DIFFERS  $(basename "$text"): written after only"; failures=$((failures + 1)); }
done

echo "$count save texts compared ($(cat "$work/before"/*.sfz | wc -c) bytes), $failures differing"
[ "$failures" -eq 0 ]
