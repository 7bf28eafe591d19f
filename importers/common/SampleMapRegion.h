#pragma once

#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::importers
{
/** One region of an imported sample map, in the units the SFZ opcodes take; the defaults are the
    opcodes' own, so a default value writes nothing. */
struct SampleMapRegion
{
    int lowKey = 0;
    int highKey = 127;
    int lowVelocity = 0;
    int highVelocity = 127;
    int rootKey = 60;
    double tuneCents = 0.0;
    double volumeDb = 0.0;
    double pan = 0.0;
    bool isPitchKeyTracked = true;
    int startFrame = 0;
    std::optional<int> endFrame;
    bool isLoopEnabled = false;
    int loopStartFrame = 0;
    int loopEndFrame = 0;
};

/** Appends a group block: "group_label", then "volume" (dB), "pan" and "tune" (cents) for each value
    that is given and differs from 0. */
sfz::SfzBlock& addSampleMapGroup (sfz::SfzDocument& document, const juce::String& label, std::optional<double> volumeDb,
                                  std::optional<double> pan, std::optional<double> tuneCents);

/** Appends a region block for the sample file: "sample" (its full path), "region_label" (its name
    without extension), then in this order each of "lokey", "hikey", "lovel", "hivel",
    "pitch_keycenter", "tune", "volume", "pan", "pitch_keytrack", "offset", "end" and the continuous
    loop whose value differs from its default. "offset" is written only above 0, "end" only past the
    start, the loop only when enabled and its end lies past its start. The reference is valid until
    the document's blocks change. */
sfz::SfzBlock& addSampleMapRegion (sfz::SfzDocument& document, const juce::File& sampleFile,
                                   const SampleMapRegion& region);
} // namespace velmora::importers
