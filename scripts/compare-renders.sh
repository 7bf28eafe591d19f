#!/usr/bin/env bash
# Renders every instrument of the shared test data and the benchmark workloads with two builds of
# velmora-render and compares the WAV files byte for byte: a change meant to keep the output as it was
# (a faster load, say) must give identical files. Also renders the 10,000-region instrument with an empty
# MIDI file, an instrument with every effect and one that takes the voice through pitched reads, loops,
# filters and an offset. The lines each render prints (warnings, missing samples, peak voices) must be the
# same too, the timings apart. Exits with 1 when any pair differs or a render fails.
# Usage: compare-renders.sh <velmora-render before> <velmora-render after> <workload folder>
#   (the workload folder is the one the benchmarks generate: build/rel/bench/bench-workloads)
set -uo pipefail

before=$1
after=$2
workloads=$3
root=$(cd "$(dirname "$0")/.." && pwd)
testdata="$root/../shared/testdata/sfz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

# Every effect in every rack, so the renders also cover the effects' preparation.
mkdir -p "$work/effects"
cp "$testdata/looped_flute.wav" "$work/effects/"
cat > "$work/effects/effects.sfz" <<'SFZ'
<global> brevont_master_fx1=amplifier brevont_master_fx2=reverb brevont_send_fx1=delay brevont_send_fx2=chorus
<group> brevont_group_fx1=eq brevont_group_fx2=compressor brevont_group_fx3=phaser
<region> sample=looped_flute.wav loop_mode=loop_continuous
SFZ

# The voice's kernels off the shared instruments' beaten track: pitched reads (rates other than 1),
# short and long loops, four-pole, high-pass and band-pass filters, a filter envelope, pan, volume,
# tune and an offset, on a stereo and a mono sample.
mkdir -p "$work/kernels"
cp "$testdata/looped_flute.wav" "$testdata/stereo_sample.wav" "$testdata/mono_sample.wav" "$work/kernels/"
cat > "$work/kernels/kernels.sfz" <<'SFZ'
<global> ampeg_attack=0.01 ampeg_decay=0.3 ampeg_sustain=50 ampeg_release=0.25
<group> fil_type=lpf_4p cutoff=1200 resonance=6
<region> sample=looped_flute.wav lokey=0 hikey=55 pitch_keycenter=60 loop_mode=loop_continuous
<group> volume=4
<region> sample=looped_flute.wav lokey=56 hikey=62 pitch_keycenter=57 loop_mode=loop_continuous loop_start=1000 loop_end=1037
<group> fil_type=hpf_2p cutoff=300 fileg_depth=1200 fileg_decay=0.2 pan=-40 volume=-3
<region> sample=stereo_sample.wav lokey=63 hikey=72 pitch_keycenter=66
<group> fil_type=bpf_2p cutoff=900
<region> sample=mono_sample.wav lokey=73 hikey=127 tune=37 offset=10
SFZ

pairs=("$work/effects/effects.sfz|$workloads/light60.mid" "$work/kernels/kernels.sfz|$workloads/light60.mid"
       "$work/kernels/kernels.sfz|$workloads/dense60.mid")
for sfz in "$testdata"/*.sfz; do
    pairs+=("$sfz|$workloads/light60.mid")
done
pairs+=("$workloads/synth352.sfz|$workloads/light60.mid" "$workloads/synth352.sfz|$workloads/dense60.mid"
        "$workloads/big10k.sfz|$workloads/light60.mid" "$workloads/big10k.sfz|$workloads/empty.mid")

# What a render printed but the figures that change from run to run (and the output's name).
printed() {
    grep -v -E '^(rendered |load: |real-time factor: )' "$1"
}

failures=0
for pair in "${pairs[@]}"; do
    sfz=${pair%%|*}
    midi=${pair##*|}
    name="$(basename "$sfz" .sfz)-$(basename "$midi" .mid)"

    if ! "$before" --sfz "$sfz" --midi "$midi" --wav "$work/$name-before.wav" > "$work/$name-before.txt" 2>&1; then
        # An instrument the renderer refuses must be refused alike by both builds.
        if "$after" --sfz "$sfz" --midi "$midi" --wav "$work/$name-after.wav" > "$work/$name-after.txt" 2>&1; then
            echo "DIFFERS  $name: refused before, rendered after"
            failures=$((failures + 1))
        else
            echo "same     $name (refused by both: $(head -n 1 "$work/$name-before.txt"))"
        fi
        continue
    fi

    if ! "$after" --sfz "$sfz" --midi "$midi" --wav "$work/$name-after.wav" > "$work/$name-after.txt" 2>&1; then
        echo "DIFFERS  $name: rendered before, refused after: $(head -n 1 "$work/$name-after.txt")"
        failures=$((failures + 1))
    elif ! cmp -s "$work/$name-before.wav" "$work/$name-after.wav"; then
        echo "DIFFERS  $name"
        failures=$((failures + 1))
    elif ! diff -q <(printed "$work/$name-before.txt") <(printed "$work/$name-after.txt") > /dev/null; then
        echo "DIFFERS  $name: what it printed (warnings, missing samples, peak voices)"
        diff <(printed "$work/$name-before.txt") <(printed "$work/$name-after.txt") | head -n 10
        failures=$((failures + 1))
    else
        echo "same     $name ($(stat -c %s "$work/$name-after.wav") bytes, the same lines printed)"
    fi
done

echo "$failures of ${#pairs[@]} renders differ"
[ "$failures" -eq 0 ]
