#pragma once

#include "engine/instrument/SampleStore.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace velmora::engine
{
/** What an importer of another sampler's format hands the engine's import load: the SFZ document with
    the instrument's name, the importer's error (non-empty: the import failed) and warnings, the
    playback mode (drums only for a SoundFont drum preset) and the audio the importer decoded, keyed by
    the sample file the regions name. */
struct ForeignImport
{
    sfz::SfzDocument document;
    juce::String instrumentName;
    juce::String error;
    juce::String warnings;
    InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone;
    std::vector<SampleStore::MemorySample> memorySamples;
};

/** Runs one importer on the import thread. */
using ForeignImporter = std::function<ForeignImport()>;

/** The file a decoded SoundFont sample is registered under: fileName inside the folder "Samples" beside
    the SoundFont. The name is made harmless first ("/" and "\" become "_", leading dots and spaces go,
    an empty name becomes "Sample"), so the key always lies inside that folder, whatever an export or a
    relocation later does with it. */
juce::File soundFontSampleFile (const juce::File& soundFont, const juce::String& fileName);
} // namespace velmora::engine
