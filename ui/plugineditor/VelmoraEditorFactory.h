#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::plugin
{
class VelmoraAudioProcessor;
}

namespace velmora::ui
{
/** The processor's editor window, as the wrappers' processors build it (their editor factory). The
    caller (the wrapper or host) owns it. Message thread. */
juce::AudioProcessorEditor* createVelmoraEditor (plugin::VelmoraAudioProcessor& processor);
} // namespace velmora::ui
