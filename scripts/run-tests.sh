#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs the whole test suite, runs every benchmark once so none rots, and, when clang is present,
# builds the fuzz targets and gives each a short run over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
build=build/test

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON
cmake --build "$build" --parallel "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unset DISPLAY

ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$jobs"

"$build/bench/velmora_bench" --benchmark_min_time=0.01

if [ "${VELMORA_SKIP_FUZZ:-0}" != "1" ] && command -v clang++ >/dev/null; then
    fuzz_build=build/fuzz
    CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
    cmake --build "$fuzz_build" --parallel "$jobs"
    # A fixed seed and a fixed number of runs make the fuzz step repeatable: every input CI tries was
    # tried before the change landed. The time cap only shortens the same sequence on a slow machine.
    # VELMORA_FUZZ_SEED=random explores new ground (use it locally, not in CI).
    seconds=${VELMORA_FUZZ_SECONDS:-30}
    runs=${VELMORA_FUZZ_RUNS:-20000}
    seed=${VELMORA_FUZZ_SEED:-1}
    seed_args=(-seed="$seed")
    [ "$seed" = "random" ] && seed_args=()
    for target in "$fuzz_build"/fuzz/*Fuzz; do
        name=$(basename "$target")
        corpus=fuzz/corpus/${name%Fuzz}
        work=$(mktemp -d)
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
        echo "== fuzzing $name: ${runs} runs, at most ${seconds}s"
        log=$(mktemp)
        if ! "$target" "$work" "${seed_args[@]}" -runs="$runs" -max_total_time="$seconds" \
            -rss_limit_mb=2048 -timeout=5 -artifact_prefix="$work/" -print_final_stats=1 > "$log" 2>&1; then
            echo "$name failed:"
            grep -v -E '^#[0-9]+' "$log" | tail -n 60
            for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
                [ -f "$artifact" ] && { echo "input $artifact:"; od -A x -t x1z "$artifact" | head -n 40; }
            done
            exit 1
        fi
        tail -n 3 "$log"
        rm -rf "$work" "$log"
    done
fi

echo "All tests passed."
