#!/usr/bin/env bash
# Plays two instruments through the Velmora VST3 in Ardour, headless, and compares what Ardour writes with
# velmora-render of the same instrument and MIDI file: a session export twice in a row, and the track's
# "bounce with processing" twice. See README.md. Needs Debian's ardour package (7.3).
# Usage: run-bounces.sh <build folder with Velmora.vst3 and velmora-render> <work folder> [flute|late|piano]
#   e.g. scripts/ardour/run-bounces.sh build/release /tmp/ardour-bounces
set -euo pipefail

build=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
testdata=$(cd "$here/../../../shared/testdata" && pwd)
tool=(python3 "$here/session_tool.py")
bundle="$build/Velmora_artefacts/Release/VST3/Velmora.vst3"
render="$build/tools/velmora-render"
[ -d "$bundle" ] || { echo "no $bundle: build the target Velmora_VST3 in Release" >&2; exit 1; }
[ -x "$render" ] || { echo "no $render: build the target velmora-render" >&2; exit 1; }
command -v ardour7-lua > /dev/null || { echo "Ardour 7 is not installed (apt-get install ardour)" >&2; exit 1; }

# Ardour and the plug-in keep their settings and caches inside the work folder; Ardour finds the
# bundle through VST3_PATH, and its plug-in cache is written by its own scanner.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VST3_PATH="$work/vst3"
mkdir -p "$work/vst3"
ln -sfn "$bundle" "$work/vst3/Velmora.vst3"
# The cache entry counts as stale where the module is newer than it; the scanner stamps it in whole
# seconds, so a module linked within the second of the scan would need scanning again.
sleep 1
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$work/vst3/Velmora.vst3"

# The instruments: one of this program's own, a looped flute that plays through the default send
# reverb and its modulation, and the Splendid Grand Piano, whose samples stream from the disk.
mkdir -p "$work/flute"
cp "$testdata/sfz/looped_flute.wav" "$work/flute/"
printf '%s\n' '// Velmora: Tone' '<group> group_label=Flute' \
    '<region> sample=looped_flute.wav loop_mode=loop_continuous pitch_keycenter=60 ampeg_release=0.3' \
    > "$work/flute/flute.sfz"
piano="$testdata/sfz-real/SplendidGrandPiano/Splendid Grand Piano.sfz"

run() {
    local name=$1 sfz=$2 seconds=$3
    local session="$work/$name-session"
    echo "== $name"
    "${tool[@]}" midi "$name" "$work/$name.mid" > /dev/null
    "$render" --sfz "$sfz" --midi "$work/$name.mid" --wav "$work/$name-render.wav" > "$work/$name-render.log" 2>&1

    rm -rf "$session"
    ardour7-lua "$here/make_session.lua" "$session" "$name" > "$work/$name-make.log" 2>&1
    "${tool[@]}" patch "$session/$name.ardour" "$sfz" "$work/$name.mid" "$seconds"

    # ardour7-export of Ardour 7.3 now and then crashes while it tears its export down; a run that
    # crashed is run again, at most three times.
    for n in 1 2; do
        for attempt in 1 2 3; do
            if ardour7-export -b float -o "$work/$name-export$n.wav" "$session" "$name" > "$work/$name-export$n.log" 2>&1; then
                break
            fi
            echo "$name: ardour7-export failed (attempt $attempt, see $name-export$n.log)"
            [ "$attempt" -lt 3 ] || exit 1
        done
    done
    for n in 1 2; do
        ardour7-lua "$here/bounce_track.lua" "$session" "$name" "$seconds" > "$work/$name-bounce$n.log" 2>&1
        grep '^bounce: ' "$work/$name-bounce$n.log"
        mapfile -t files < <(sed -n 's/^bounce file: //p' "$work/$name-bounce$n.log")
        "${tool[@]}" join "$work/$name-bounce$n.wav" "${files[@]}"
    done

    "${tool[@]}" compare "$name: export 2 against export 1" "$work/$name-export1.wav" "$work/$name-export2.wav"
    "${tool[@]}" compare "$name: export 1 against the render" "$work/$name-render.wav" "$work/$name-export1.wav"
    "${tool[@]}" compare "$name: bounce 2 against bounce 1" "$work/$name-bounce1.wav" "$work/$name-bounce2.wav"
    # The track bounce's first three blocks of 8192 samples come before the plug-in can tell its pace.
    "${tool[@]}" compare "$name: bounce 2 against bounce 1" "$work/$name-bounce1.wav" "$work/$name-bounce2.wav" 0.6
    "${tool[@]}" compare "$name: bounce 1 against the render" "$work/$name-render.wav" "$work/$name-bounce1.wav" 0.6
    for n in 1 2; do
        "${tool[@]}" dropouts "$name: bounce $n against the render" "$work/$name-render.wav" "$work/$name-bounce$n.wav"
    done
    "${tool[@]}" dropouts "$name: export 1 against the render" "$work/$name-render.wav" "$work/$name-export1.wav"
}

only=${3:-}
[ -n "$only" ] && [ "$only" != flute ] || run flute "$work/flute/flute.sfz" 11
[ -n "$only" ] && [ "$only" != late ] || run late "$work/flute/flute.sfz" 12
[ -n "$only" ] && [ "$only" != piano ] || run piano "$piano" 21
