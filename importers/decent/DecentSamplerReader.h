#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace velmora::decent
{
/** The amplitude envelope a group or sample gives: times in seconds, the sustain level 0 to 1. */
struct EnvelopeMapping
{
    std::optional<double> attack, decay, sustain, release;
};

/** How a group or sample takes turns with the others on its keys. */
enum class SequenceMode
{
    always,
    roundRobin,
    random
};

/** One sample of a DecentSampler group, its values as the preset gives them. */
struct SampleMapping
{
    juce::String path; // trimmed, never empty
    int rootNote = 60;
    int lowNote = 0;
    int highNote = 127;
    int lowVelocity = 0;
    int highVelocity = 127;
    int startFrame = 0;
    std::optional<int> endFrame;
    bool isLoopEnabled = false;
    int loopStartFrame = 0;
    int loopEndFrame = 0;
    double tuningSemitones = 0.0;
    double volumeDb = 0.0;
    double pan = 0.0;
    bool isPitchKeyTracked = true;
    juce::String trigger{ "attack" }; // trimmed and lower-cased; the group's when the sample has none
    SequenceMode sequenceMode = SequenceMode::always;
    int sequenceLength = 0;
    int sequencePosition = 0;
    EnvelopeMapping envelope; // the sample's own stages over the group's
};

/** One DecentSampler group with its samples in document order. */
struct GroupMapping
{
    juce::String name;
    std::optional<double> volumeDb;
    std::optional<double> pan;
    std::optional<double> tuningSemitones;
    std::optional<bool> isPitchKeyTracked;
    std::optional<double> attack, decay, sustain, release;
    std::optional<juce::String> trigger; // trimmed and lower-cased
    SequenceMode sequenceMode = SequenceMode::always;
    int sequenceLength = 0;
    int sequencePosition = 0;
    std::vector<SampleMapping> samples;
};

/** Reads the sample map of a DecentSampler preset (".dspreset", XML): its groups and their samples.
    Reads no audio and resolves no sample path. Stateless; runs on the import thread; the file is read
    whole into memory and parsed without a DTD. */
class DecentSamplerReader
{
public:
    struct Result
    {
        juce::String name; // the preset's file name without its extension
        std::vector<GroupMapping> groups;
        juce::String error;    // empty on success
        juce::String warnings; // one line per skipped sample, each ending in "\n"
        juce::StringArray unreadParts; // what the preset has beyond its sample map: "effects", "UI", ...
    };

    Result read (const juce::File& presetFile) const;
};
} // namespace velmora::decent
