#!/usr/bin/env bash
# Installs what is missing, then:
#  1. builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test
#     suite (under CI=true a test that needs ../shared and cannot find it fails instead of skipping),
#     then the tests labelled "display" (the suites named ...Display that open windows, and the real
#     standalone program opening an instrument), each on a virtual screen of its own;
#  2. starts the standalone program on a virtual screen for 5 seconds (it must keep running with its
#     window open), renders a tiny instrument with the offline renderer (scripts/check-render.sh), then
#     runs every benchmark once so none rots (a benchmark reporting an error fails the run);
#  3. builds the layer libraries and the test files with a suite named ...Threaded with
#     ThreadSanitizer and runs those suites (a data race fails the run);
#  4. when clang is present, builds the fuzz targets and runs each over its seed corpus for its own
#     fixed, seeded number of runs (a target that stops short of it fails the run).
# At the end it prints each step's time and the compiler cache's hit rate.
# VELMORA_SKIP_TSAN=1 and VELMORA_SKIP_FUZZ=1 leave out steps 3 and 4 locally.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
build=build/test

# Each step's time is printed at the end (when a step fails too), for the CI time budget.
timings=()
step_name=
step_started=$SECONDS
end_step() {
    [ -n "$step_name" ] && timings+=("$(printf '%6ds  %s' $((SECONDS - step_started)) "$step_name")")
    step_name=
}
step() {
    end_step
    step_name=$*
    step_started=$SECONDS
    echo "== $* ($(date -u +%H:%M:%S))"
}
summary() {
    end_step
    echo "== step times (total $((SECONDS - run_started))s)"
    printf '%s\n' "${timings[@]}"
    if command -v ccache >/dev/null; then
        ccache --show-stats 2>/dev/null | grep -E 'Hits|Misses|Cacheable' || true
    fi
}
run_started=$SECONDS
trap summary EXIT

step "sanitizer build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON
cmake --build "$build" --parallel "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unset DISPLAY

step "test suite"
ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$jobs" -LE display

step "window tests, each on a virtual screen of its own"
# The tests labelled "display" open windows (suites named ...Display, the real standalone program); leaks
# at exit are JUCE's and the X libraries', not checked here. Each test starts a virtual screen of its
# own (tests/support/virtual-screen.sh), a desktop's, so that the editor's window fits on it at its
# design size and its pixels can be read back from the screen. Most of their time is spent waiting on
# the programs they drive (a window mapped, a menu drawn, a JACK period), so they run twice as many at a
# time as there are cores.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel $((jobs * 2)) -L display

step "standalone program on a virtual screen for 5 s"
# The sanitizer build's program: leaks at exit are JUCE's and the X libraries', not checked here.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    scripts/check-standalone.sh "$build/Velmora_artefacts/RelWithDebInfo/Standalone/Velmora"

step "offline renderer smoke run"
scripts/check-render.sh "$build/tools/velmora-render"

step "benchmarks, once each"
# The program's own main fails the run when a benchmark reports an error (its self-checks do). Most of
# a benchmark's time here is its set-up, on one core: the list is cut into sixteen runs of neighbouring
# benchmarks (which share their fixtures), run $jobs at a time, each printed whole when all are done.
# (Cut in eight, one run held the dense end-to-end renders, a minute and a half on two cores.)
# The idle-cost benchmarks watch an idle process for twelve seconds each, on no core: they make a run of
# their own, started first beside the others.
bench=$build/bench/velmora_bench
bench_work=$(mktemp -d)
# Benchmarks whose set-up is large (the 4,000-file FLAC kit) make a smaller one for this single run.
export VELMORA_BENCH_QUICK=1
"$bench" --benchmark_list_tests=true > "$bench_work/all"
[ -s "$bench_work/all" ] || { echo "the benchmark program lists no benchmark"; exit 1; }
grep '^BM_Idle' "$bench_work/all" > "$bench_work/part00" || true
grep -v '^BM_Idle' "$bench_work/all" > "$bench_work/busy"
split -n l/16 -d --numeric-suffixes=1 "$bench_work/busy" "$bench_work/part"
bench_runs=$jobs
[ -s "$bench_work/part00" ] && bench_runs=$((jobs + 1))
run_bench_part() {
    local filter
    filter="^($(sed 's/[][\\.*^$+?(){}|]/\\&/g' "$1" | paste -sd '|'))\$"
    "$bench" --benchmark_min_time=0.01 --benchmark_filter="$filter" > "$1.log" 2>&1 || { echo "failed" > "$1.failed"; }
}
export -f run_bench_part
export bench
printf '%s\n' "$bench_work"/part?? | xargs -P "$bench_runs" -I{} bash -c 'run_bench_part {}'
bench_failed=0
for part in "$bench_work"/part??; do
    cat "$part.log"
    [ -f "$part.failed" ] && bench_failed=1
done
# Every listed benchmark prints one line of figures (or of its error): none may be left out.
listed=$(wc -l < "$bench_work/all")
reported=$(awk 'NR == FNR { listed[$1] = 1; next } ($1 in listed) { n++ } END { print n + 0 }' \
    "$bench_work/all" "$bench_work"/part??.log)
rm -rf "$bench_work"
[ "$bench_failed" = 0 ] || { echo "a benchmark run failed (see its output above)"; exit 1; }
[ "$reported" = "$listed" ] || { echo "$listed benchmarks listed but $reported reported"; exit 1; }

if [ "${VELMORA_SKIP_TSAN:-0}" != "1" ]; then
    step "ThreadSanitizer build"
    tsan_build=build/tsan
    # The benchmarks and the tools run no threaded suite: left out (of the editor's layer only the library
    # browser and the files its threaded suites and the file loaders link are built, see
    # cmake/VelmoraLayers.cmake).
    cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TSAN=ON \
        -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_TOOLS=OFF
    cmake --build "$tsan_build" --parallel "$jobs"

    step "threaded suites under ThreadSanitizer"
    # halt_on_error stops a test at its first race, which ctest then reports as failed.
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir "$tsan_build" --output-on-failure --no-tests=error --parallel "$jobs" -R 'Threaded($|\.)'
fi

if [ "${VELMORA_SKIP_FUZZ:-0}" != "1" ] && command -v clang++ >/dev/null; then
    step "fuzz build"
    fuzz_build=build/fuzz
    CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_UI=OFF
    cmake --build "$fuzz_build" --parallel "$jobs"

    # A fixed seed and a fixed number of runs make the fuzz step repeatable: every input CI tries was
    # tried before the change landed. Each target's count lies beside its corpus, in
    # fuzz/corpus/<Name>.runs, chosen so the target finishes well inside the time cap on a 2-core
    # machine; a target that stops short of its count (the cap reached, or any other early end) fails
    # the step, so the sequence is never silently cut. The cap only guards against a hang.
    # A target without a count file runs 300 units. VELMORA_FUZZ_SEED=random and VELMORA_FUZZ_RUNS
    # explore new ground (locally, not in CI).
    seconds=${VELMORA_FUZZ_SECONDS:-30}
    default_runs=300
    seed=${VELMORA_FUZZ_SEED:-1}
    seed_arg=-seed=$seed
    [ "$seed" = "random" ] && seed_arg=
    targets=("$fuzz_build"/fuzz/*Fuzz)
    [ -x "${targets[0]}" ] || { echo "no fuzz targets were built"; exit 1; }

    # Each target runs on one core: $jobs run at a time, each target's report printed whole, in order,
    # once all have ended.
    fuzz_target() {
        local target=$1 name corpus runs work scratch log started executed
        name=$(basename "$target")
        corpus=fuzz/corpus/${name%Fuzz}
        runs=$default_runs
        [ -f "$corpus.runs" ] && runs=$(tr -d '[:space:]' < "$corpus.runs") || echo "$name has no $corpus.runs: $runs runs by default"
        runs=${VELMORA_FUZZ_RUNS:-$runs}
        work=$(mktemp -d)
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
        echo "== fuzzing $name: $runs runs, at most ${seconds}s"
        log=$(mktemp)
        started=$SECONDS
        # The harness's own files go to a folder of the run's, removed however the run ends.
        scratch=$(mktemp -d)
        if ! TMPDIR="$scratch" "$target" "$work" $seed_arg -runs="$runs" -max_total_time="$seconds" \
            -rss_limit_mb=2048 -timeout=5 -artifact_prefix="$work/" -print_final_stats=1 > "$log" 2>&1; then
            rm -rf "$scratch"
            echo "$name failed:"
            grep -v -E '^#[0-9]+' "$log" | tail -n 60
            for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
                [ -f "$artifact" ] && { echo "input $artifact:"; od -A x -t x1z "$artifact" | head -n 40; }
            done
            return 1
        fi
        rm -rf "$scratch"
        executed=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
        echo "$name executed ${executed:-no} units of $runs in $((SECONDS - started))s"
        if [ -z "$executed" ] || [ "$executed" -lt "$runs" ]; then
            echo "$name stopped before its $runs runs (time cap ${seconds}s): lower the count in $corpus.runs"
            echo "or make the target faster; the seeded sequence must run whole on every machine."
            grep -v -E '^#[0-9]+' "$log" | tail -n 20
            return 1
        fi
        rm -rf "$work" "$log"
    }
    export -f fuzz_target
    export seconds default_runs seed_arg
    # Leaks of libraries we call but cannot mend, each named with its reason in the file.
    export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    step "fuzz targets, $jobs at a time"
    reports=$(mktemp -d)
    printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} \
        bash -c 'fuzz_target "$1" > "$2/$(basename "$1").out" 2>&1 || touch "$2/$(basename "$1").failed"' _ {} "$reports"
    fuzz_failed=()
    for target in "${targets[@]}"; do
        name=$(basename "$target")
        cat "$reports/$name.out"
        [ -f "$reports/$name.failed" ] && fuzz_failed+=("$name")
        [ -f "$reports/$name.out" ] || fuzz_failed+=("$name (no report)")
    done
    rm -rf "$reports"
    if [ "${#fuzz_failed[@]}" -gt 0 ]; then
        echo "fuzz targets that failed: ${fuzz_failed[*]}"
        exit 1
    fi
fi

echo "All tests passed."
