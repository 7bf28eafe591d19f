#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{
/** Note names as the program shows and writes them: upper-case letters, sharps only and the octave
    number in which middle C (60) is "C4", so 0 is "C-1" and 127 is "G9". sfz::parseMidiNote reads every
    name back to its number. Static and pure; any thread but the audio thread (it builds strings). */
struct MidiNoteName
{
    /** The note clamped to 0..127 first, so it never fails. */
    static juce::String format (int note);
};
} // namespace velmora
