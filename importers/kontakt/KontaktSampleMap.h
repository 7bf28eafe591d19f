#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>
#include <vector>

namespace velmora::kontakt
{
/** A Kontakt group as the legacy and modern readers give it. Zones name it by its index field, not by
    its position in the list. */
struct Group
{
    int index = 0;
    juce::String name;     // never empty
    double volumeDb = 0.0; // -96 stands for silence
    double pan = 0.0;      // -100 ... 100
    double tuneCents = 0.0;
};

/** A Kontakt zone: the sample it plays (its path as the instrument stores it), its ranges and one
    loop. Frames count from the sample's start; the loop end is the start plus the length. */
struct Zone
{
    int groupIndex = 0;
    juce::String file; // never empty
    int lowKey = 0;
    int highKey = 127;
    int lowVelocity = 0;
    int highVelocity = 127;
    int rootKey = 60;
    int sampleStartFrame = 0;
    std::optional<int> sampleEndFrame;
    double volumeDb = 0.0;
    double pan = 0.0;
    double tuneCents = 0.0;
    bool isLoopEnabled = false;
    int loopStartFrame = 0;
    int loopEndFrame = 0;
};

/** What the instrument readers give back: the name, the groups and zones in file order, an error
    (empty on success) and warnings (one line each). */
struct SampleMapRead
{
    juce::String name;
    std::vector<Group> groups;
    std::vector<Zone> zones;
    juce::String error;
    juce::String warnings;
};

/** The loop end of a start and a length in frames, or nothing when it would pass the 32-bit signed
    range (both come from the file). */
inline std::optional<int> loopEndFrame (juce::uint32 startFrame, juce::uint32 lengthFrames)
{
    const auto end = (juce::uint64) startFrame + lengthFrames;
    if (end > (juce::uint64) std::numeric_limits<int>::max())
        return std::nullopt;
    return (int) end;
}
} // namespace velmora::kontakt
