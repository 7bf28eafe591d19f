#pragma once

#include "engine/instrument/PlaybackInstrument.h"

#include <juce_core/juce_core.h>

namespace velmora::ui
{
/** The samples of a loaded instrument that play no audio, each once in region order and named as the
    file writes them: those whose file is not there, and those whose file is there but could not be read
    (a damaged or unsupported file, which locating the folder would not mend). Built on the message
    thread after a load; asks the file system whether each such file exists. */
struct SamplesWithoutAudio
{
    juce::StringArray missing;
    juce::StringArray unreadable;

    static SamplesWithoutAudio of (const engine::PlaybackInstrument& instrument);

    bool isEmpty() const noexcept { return missing.isEmpty() && unreadable.isEmpty(); }

    /** What the dialog after the load says: the samples that could not be read, then those that were not
        found with the question whether to locate their folder ("1 sample could not be read: a.wav.
        2 samples were not found: b.wav, c.wav. Locate the folder that holds them?"), each list naming
        the first three and counting the rest. */
    juce::String describe() const;
};
} // namespace velmora::ui
