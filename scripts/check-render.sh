#!/usr/bin/env bash
# Smoke run of the offline renderer: writes a tiny instrument (one 0.25 s sine sample) and a MIDI file
# of two notes into a scratch folder, renders them, and checks the WAV and the figures it prints; then
# checks that a refused argument exits with 1 and writes no WAV. Usage: check-render.sh <velmora-render>
set -euo pipefail

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

python3 - "$work" <<'PY'
import math, struct, sys, wave
work = sys.argv[1]
with wave.open(work + "/sine.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", int(16000 * math.sin(2 * math.pi * 440 * n / 48000)))
                           for n in range(12000)))
open(work + "/tiny.sfz", "w").write("// Velmora: Tone\n<region> sample=sine.wav pitch_keycenter=69\n")
track = bytes([0, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0, 0, 0x90, 76, 100, 0x83, 0x60, 0x80, 76, 0,
               0, 0xff, 0x2f, 0])
open(work + "/two.mid", "wb").write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
                                    + b"MTrk" + struct.pack(">I", len(track)) + track)
PY

out=$("$program" --sfz "$work/tiny.sfz" --midi "$work/two.mid" --wav "$work/out.wav")
echo "$out"
echo "$out" | tail -n 3 | head -n 1 | grep -Eq '^load: [0-9]+\.[0-9]+ s$'
echo "$out" | tail -n 2 | head -n 1 | grep -Eq '^real-time factor: [0-9]+\.[0-9]+$'
echo "$out" | tail -n 1 | grep -Eq '^peak voices: [1-9][0-9]*$'
python3 - "$work/out.wav" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
fmt = data.index(b"fmt ")
tag, channels, rate = struct.unpack("<HHI", data[fmt + 8:fmt + 16])
bits = struct.unpack("<H", data[fmt + 22:fmt + 24])[0]
assert (tag, channels, rate, bits) == (3, 2, 48000, 32), (tag, channels, rate, bits)
body = data.index(b"data")
size = struct.unpack("<I", data[body + 4:body + 8])[0]
samples = struct.unpack("<%df" % (size // 4), data[body + 8:body + 8 + size])
assert max(abs(s) for s in samples) > 0.01, "the render is silent"
PY

if "$program" --sfz "$work/tiny.sfz" --midi "$work/two.mid" --wav "$work/refused.wav" --voices 12 2> "$work/err"; then
    echo "velmora-render accepted --voices 12"; exit 1
fi
grep -q -- "--voices must be 160" "$work/err"
[ ! -e "$work/refused.wav" ]
mkfifo "$work/pipe.wav"
if "$program" --sfz "$work/tiny.sfz" --midi "$work/two.mid" --wav "$work/pipe.wav" 2> "$work/err"; then
    echo "velmora-render wrote into a FIFO"; exit 1
fi
grep -q "is a FIFO" "$work/err"
[ -p "$work/pipe.wav" ]

printf '// Velmora: Tone\n<region> sample=sine.wav key=69\n<region> sample=gone.wav key=76\n' > "$work/gaps.sfz"
"$program" --sfz "$work/gaps.sfz" --midi "$work/two.mid" --wav "$work/gaps.wav" 2> "$work/err" > /dev/null
grep -q "gone.wav" "$work/err"
[ -f "$work/gaps.wav" ]
if "$program" --sfz "$work/gaps.sfz" --midi "$work/two.mid" --wav "$work/strict.wav" --strict 2> "$work/err"; then
    echo "velmora-render --strict rendered with a missing sample"; exit 1
fi
grep -q -- "--strict: 1 sample is missing" "$work/err"
[ ! -e "$work/strict.wav" ]
echo "velmora-render smoke run passed"
