#!/usr/bin/env python3
"""Helpers of the Ardour bounce check (see README.md): writes the MIDI files, puts the plug-in's state, a
MIDI region and the session range into a session Ardour saved, and compares WAV files sample by sample.
Standard library only.

    session_tool.py midi <phrase> <out.mid>                 phrase: "flute", "late" or "piano"
    session_tool.py patch <session.ardour> <instrument.sfz> <song.mid> <seconds>
    session_tool.py join <out.wav> <left.wav> <right.wav>       the mono files of a track bounce
    session_tool.py compare <label> <reference.wav> <other.wav> [from seconds]
    session_tool.py dropouts <label> <full load.wav> <other.wav>
"""

import array
import base64
import math
import os
import re
import shutil
import struct
import sys
from xml.sax.saxutils import quoteattr

TICKS_PER_BEAT = 480          # of the MIDI files written here
ARDOUR_TICKS_PER_BEAT = 1920  # Ardour's beat time in the session file
TEMPO_BPM = 120.0             # Ardour's default tempo, and the MIDI file's when it states none
PLUGIN_CLASS_ID = b"ABCDEF019182FAEB42726576566C6D72"


# ----------------------------------------------------------------------------------------------
# MIDI files

def variable_length (value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert (0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes (out)


def write_midi (notes, path):
    """notes: (start tick, length in ticks, key, velocity). A type 0 file with no tempo event."""
    events = []
    for start, length, key, velocity in notes:
        events.append ((start, 1, bytes ([0x90, key, velocity])))
        events.append ((start + length, 0, bytes ([0x80, key, 0])))
    events.sort (key=lambda e: (e[0], e[1]))  # a note-off before a note-on at the same tick
    track = bytearray()
    last = 0
    for tick, _, message in events:
        track += variable_length (tick - last) + message
        last = tick
    track += b"\x00\xff\x2f\x00"
    with open (path, "wb") as out:
        out.write (b"MThd" + struct.pack (">IHHH", 6, 0, 1, TICKS_PER_BEAT))
        out.write (b"MTrk" + struct.pack (">I", len (track)) + track)
    return max (start + length for start, length, _, _ in notes)


def flute_phrase():
    """Four held notes, then silence for the reverb: about 4 s of notes."""
    beat = TICKS_PER_BEAT
    keys = [60, 64, 67, 72]
    return [(i * 2 * beat, 2 * beat - beat // 4, key, 90 + 8 * i) for i, key in enumerate (keys)]


def late_flute_phrase():
    """The flute's notes a second later: the score begins with a silence, on which the reverb falls
    asleep before the first note wakes it."""
    return [(start + 2 * TICKS_PER_BEAT, length, key, velocity) for start, length, key, velocity in flute_phrase()]


def piano_phrase():
    """Ten seconds of piano at 120 beats a minute: eighth-note arpeggios over four octaves with a chord
    on every bar, the velocities spread over the instrument's layers."""
    beat = TICKS_PER_BEAT
    notes = []
    roots = [36, 41, 43, 38, 45]
    for bar in range (5):
        root = roots[bar]
        start = bar * 4 * beat
        for key in (root, root + 12, root + 19, root + 24):
            notes.append ((start, 4 * beat - beat // 8, key, 70 + 10 * (bar % 3)))
        for step in range (8):
            key = root + 24 + (0, 4, 7, 12, 16, 19, 24, 28)[step]
            velocity = (40, 64, 90, 115, 127, 100, 76, 52)[(step + bar) % 8]
            notes.append ((start + step * beat // 2, beat // 2, min (key, 108), velocity))
    return notes


# ----------------------------------------------------------------------------------------------
# The session file

def plugin_state_chunk (sfz_path):
    """The VST3 state Ardour keeps for the plug-in: a preset-file layout ("VST3", version, class ID,
    chunk list) whose component chunk is the processor's own state naming the instrument file. The
    processor gives a file named by its state the default effects a load gives it."""
    xml = ('<?xml version="1.0" encoding="UTF-8"?> <VelmoraPluginState version="3" sfzPath=%s '
           'playbackMode="tone" outputTrimVolumeDb="0" outputTrimPan="0"/>' % quoteattr (sfz_path)).encode()
    component = struct.pack ("<II", 0x21324356, len (xml)) + xml + b"\0"
    header_size = 4 + 4 + 32 + 8
    chunk_list_at = header_size + len (component)
    data = b"VST3" + struct.pack ("<i", 1) + PLUGIN_CLASS_ID + struct.pack ("<q", chunk_list_at) + component
    data += b"List" + struct.pack ("<i", 1) + b"Comp" + struct.pack ("<qq", header_size, len (component))
    return base64.b64encode (data).decode()


def take_ids (text, count):
    """The first of count new object IDs from the session's counter, and the text with the counter
    moved past them."""
    counter = re.search (r'<Session [^>]*\bid-counter="(\d+)"', text)
    if counter is None:
        sys.exit ("the session file has no ID counter")
    first = int (counter.group (1))
    start, end = counter.span (1)
    return first, text[:start] + str (first + count) + text[end:]


def patch_session (session_file, sfz_path, midi_path, seconds):
    text = open (session_file, encoding="utf-8").read()
    folder = os.path.dirname (os.path.abspath (session_file))

    # The plug-in's state: the instrument it plays.
    chunks = re.findall (r"<chunk>[^<]*</chunk>", text)
    if len (chunks) != 1:
        sys.exit ("expected one plug-in state chunk in %s, found %d" % (session_file, len (chunks)))
    text = text.replace (chunks[0], "<chunk>%s</chunk>" % plugin_state_chunk (os.path.abspath (sfz_path)))

    # The MIDI file as the session's own source, in the folder Ardour keeps MIDI files in (named
    # after the session folder).
    midi_folder = os.path.join (folder, "interchange", os.path.basename (folder), "midifiles")
    os.makedirs (midi_folder, exist_ok=True)
    name = os.path.basename (midi_path)
    shutil.copyfile (midi_path, os.path.join (midi_folder, name))

    source_id, text = take_ids (text, 4)
    region_id = source_id + 1
    whole_id = source_id + 2
    location_id = source_id + 3
    beats = int (math.ceil (seconds * TEMPO_BPM / 60.0))
    length = "b%d@b0" % (beats * ARDOUR_TICKS_PER_BEAT)
    source = ('<Source name=%s take-id="" type="midi" flags="" id="%d" natural-position="b0" origin=""/>'
              % (quoteattr (name), source_id))

    def region (region_id, whole_file):
        return ('<Region name="song" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" '
                'whole-file="%d" import="0" external="0" sync-marked="0" left-of-split="0" '
                'right-of-split="0" hidden="0" position-locked="0" valid-transients="0" start="b0" '
                'length="%s" sync-position="b0" ancestral-start="b0" ancestral-length="b0@b0" stretch="1" '
                'shift="1" layering-index="0" tags="" contents="0" id="%d" type="midi" '
                'first-edit="nothing" source-0="%d" master-source-0="%d"/>'
                % (whole_file, length, region_id, source_id, source_id))

    text = text.replace ("<Sources/>", "<Sources>%s</Sources>" % source, 1)
    text = text.replace ("<Regions/>", "<Regions>%s</Regions>" % region (whole_id, 1), 1)
    playlist = re.search (r'<Playlist [^>]*type="midi"[^>]*/>', text)
    if playlist is None:
        sys.exit ("no empty MIDI playlist in %s" % session_file)
    text = text.replace (playlist.group (0), playlist.group (0)[:-2] + ">" + region (region_id, 0) + "</Playlist>")

    # The session range, which an export covers.
    end = beats * ARDOUR_TICKS_PER_BEAT
    location = ('<Location id="%d" name="session" start="b0" end="b%d" flags="IsSessionRange" locked="0" '
                'timestamp="0" cue="0"/>' % (location_id, end))
    text = text.replace ("<Locations/>", "<Locations>%s</Locations>" % location, 1)

    with open (session_file, "w", encoding="utf-8") as out:
        out.write (text)


# ----------------------------------------------------------------------------------------------
# WAV files

def read_wav (path):
    """Every channel of a 16/24-bit integer or 32-bit float WAV file as lists of floats."""
    data = open (path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit ("%s: not a WAV file" % path)
    at, fmt, samples = 12, None, None
    while at + 8 <= len (data):
        chunk, size = data[at:at + 4], struct.unpack ("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack ("<HHI", body[:8])
            bits = struct.unpack ("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack ("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        at += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit ("%s: no format or data" % path)
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = array.array ("f")
        values.frombytes (samples[:len (samples) // 4 * 4])
    elif tag == 1 and bits == 16:
        ints = array.array ("h")
        ints.frombytes (samples[:len (samples) // 2 * 2])
        values = [v / 32768.0 for v in ints]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes (samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range (0, len (samples) - 2, 3)]
    else:
        sys.exit ("%s: unsupported format %s" % (path, fmt))
    return rate, [list (values[c::channels]) for c in range (channels)]


def write_float_wav (path, rate, channels):
    frames = len (channels[0])
    interleaved = array.array ("f", [0.0]) * (frames * len (channels))
    for c, samples in enumerate (channels):
        interleaved[c::len (channels)] = array.array ("f", samples)
    body = interleaved.tobytes()
    with open (path, "wb") as out:
        out.write (b"RIFF" + struct.pack ("<I", 36 + len (body)) + b"WAVE")
        out.write (b"fmt " + struct.pack ("<IHHIIHH", 16, 3, len (channels), rate, rate * 4 * len (channels),
                                          4 * len (channels), 32))
        out.write (b"data" + struct.pack ("<I", len (body)) + body)


def join (out_path, in_paths):
    """One file of the mono files a track bounce writes, one a channel."""
    rate, channels = None, []
    for path in in_paths:
        rate, (samples,) = read_wav (path)
        channels.append (samples)
    write_float_wav (out_path, rate, channels)


def first_sound (channels, threshold=1.0e-5):
    for i in range (len (channels[0])):
        if any (abs (c[i]) > threshold for c in channels):
            return i
    return -1


def decibels (value, reference):
    if value <= 0.0:
        return float ("-inf")
    return 20.0 * math.log10 (value / reference)


def compare (label, reference_path, other_path, from_seconds=0.0):
    """The largest difference between two files over their common length (from from_seconds on), in dB
    of the reference's peak, after aligning them by their first sound; and the lag found doing so."""
    _, reference = read_wav (reference_path)
    _, other = read_wav (other_path)
    lag = first_sound (other) - first_sound (reference)
    start_ref, start_other = max (0, -lag), max (0, lag)
    count = min (len (reference[0]) - start_ref, len (other[0]) - start_other)
    peak = max (max (abs (v) for v in c) for c in reference)
    largest, at = 0.0, 0
    for r, o in zip (reference, other[:len (reference)]):
        for i in range (int (from_seconds * 48000), count):
            d = abs (r[start_ref + i] - o[start_other + i])
            if d > largest:
                largest, at = d, i
    print ("%s: lag %d samples, %d samples compared%s, largest difference %.3g (%.1f dB of the peak %.3f) at %.3f s"
           % (label, lag, count, " from %.2f s on" % from_seconds if from_seconds > 0 else "", largest,
              decibels (largest, peak), peak, at / 48000.0))
    return reference, other, start_ref, start_other, count


def dropouts (label, reference_path, other_path, block=256, depth_db=20.0):
    """Stretches of a block or more where the other file falls far below the reference's level while
    the reference sounds: how a voice that read silence for a missing page shows."""
    reference, other, start_ref, start_other, count = compare (label, reference_path, other_path)
    peak = max (max (abs (v) for v in c) for c in reference)
    found, deepest, inside, starts = 0, 0.0, False, []
    for b in range (0, count - block, block):
        def rms (channels, start):
            total = sum (v * v for c in channels for v in c[start + b:start + b + block])
            return math.sqrt (total / (block * len (channels)))
        r, o = rms (reference, start_ref), rms (other, start_other)
        if r > peak * 1.0e-3:
            depth = 20.0 * math.log10 (r / max (o, 1.0e-12))
            if depth >= depth_db:
                deepest = max (deepest, depth)
                if not inside:
                    found += 1
                    starts.append ("%.2f s" % (b / 48000.0))
                inside = True
                continue
        inside = False
    print ("%s: %d dropouts (blocks of %d samples at least %.0f dB below the full load), deepest %.1f dB%s"
           % (label, found, block, depth_db, deepest, ", from " + ", ".join (starts) if starts else ""))


def main (argv):
    if len (argv) >= 3 and argv[1] == "midi":
        phrases = {"flute": flute_phrase, "late": late_flute_phrase, "piano": piano_phrase}
        ticks = write_midi (phrases[argv[2]](), argv[3])
        print ("%.3f" % (ticks / TICKS_PER_BEAT * 60.0 / TEMPO_BPM))
    elif len (argv) == 6 and argv[1] == "patch":
        patch_session (argv[2], argv[3], argv[4], float (argv[5]))
    elif len (argv) in (5, 6) and argv[1] == "compare":
        compare (argv[2], argv[3], argv[4], float (argv[5]) if len (argv) == 6 else 0.0)
    elif len (argv) >= 4 and argv[1] == "join":
        join (argv[2], argv[3:])
    elif len (argv) == 5 and argv[1] == "dropouts":
        dropouts (argv[2], argv[3], argv[4])
    else:
        sys.exit (__doc__)


if __name__ == "__main__":
    main (sys.argv)
