#pragma once

#include "plugin/processor/VelmoraAudioProcessor.h"

#include <juce_core/juce_core.h>

namespace velmora::bench
{
/** Writes a tone instrument of one group with a region on every key (128) into the folder, its sample a
    short sine ("sine.wav"), and returns the SFZ file ("keys.sfz"). */
juce::File writeKeysInstrument (const juce::File& folder);

/** Loads the instrument into the processor at once, as a host's state does without an audio device;
    false with the loader's message in error when it does not load. */
bool loadInstrumentDirectly (plugin::VelmoraAudioProcessor& processor, const juce::File& file, juce::String& error);
} // namespace velmora::bench
