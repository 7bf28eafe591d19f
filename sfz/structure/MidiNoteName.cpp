/*
 * Splits the clamped note into pitch class and octave: 61 gives 61 % 12 = 1 and 61 / 12 - 1 = 4,
 * so "C#4".
 */
#include "sfz/structure/MidiNoteName.h"

#include <algorithm>

namespace velmora
{
juce::String MidiNoteName::format (int note)
{
    static const char* const pitchClassNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    const auto clamped = std::clamp (note, 0, 127);
    return juce::String (pitchClassNames[clamped % 12]) + juce::String (clamped / 12 - 1);
}
} // namespace velmora
