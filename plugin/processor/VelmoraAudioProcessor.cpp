#include "plugin/processor/VelmoraAudioProcessor.h"

#include "engine/samples/LoadTiming.h"

#include <cmath>

namespace velmora::plugin
{
namespace
{
using TimingSpan = brevont::load_timing::Span<brevont::load_timing::Lane::sfz>;

constexpr double fallbackSampleRate = 44100.0;

float clampedOrKept (double value, float low, float high, float kept) noexcept
{
    return std::isfinite (value) ? static_cast<float> (juce::jlimit ((double) low, (double) high, value)) : kept;
}
} // namespace

VelmoraAudioProcessor::VelmoraAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

VelmoraAudioProcessor::~VelmoraAudioProcessor()
{
    releaseResources();
}

//==================================================================================================
bool VelmoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.inputBuses.isEmpty() || layouts.getMainInputChannelSet().isDisabled();
}

juce::AudioProcessorEditor* VelmoraAudioProcessor::createEditor()
{
    // JUCE's generic editor until the instrument's own editor exists: its window carries the
    // standalone wrapper's Options button for the audio and MIDI settings.
    return new juce::GenericAudioProcessorEditor (*this);
}

void VelmoraAudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void VelmoraAudioProcessor::setStateInformation (const void*, int) {}

//==================================================================================================
void VelmoraAudioProcessor::setOutputTrim (double volumeDb, double pan) noexcept
{
    outputTrimVolumeDb.store (clampedOrKept (volumeDb, minOutputTrimDb, maxOutputTrimDb, getOutputTrimVolumeDb()),
                              std::memory_order_relaxed);
    outputTrimPan.store (clampedOrKept (pan, -maxOutputTrimPan, maxOutputTrimPan, getOutputTrimPan()),
                         std::memory_order_relaxed);
}

int VelmoraAudioProcessor::getOutputTrimRampLength (double sampleRate) noexcept
{
    const auto rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : fallbackSampleRate;
    // std::round takes halves away from zero. The ramp is this integer itself: deriving it back from
    // seconds (floor (r / rate * rate)) loses a step at some rates through rounding.
    return std::max (1, static_cast<int> (std::round (0.02 * rate)));
}

void VelmoraAudioProcessor::notePhase (const char* phase) const
{
    if (preparationPhaseObserver)
        preparationPhaseObserver (phase);
}

//==================================================================================================
void VelmoraAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    TimingSpan span ("sfz.dsp_prepare", {});
    const auto numChannels = getTotalNumOutputChannels();

    if (sampleRate == preparedSampleRate && maximumBlockSize == preparedBlockSize &&
        numChannels == preparedOutputChannels)
    {
        span.mark ("sfz.dsp_reuse_reset", {});
        notePhase ("sfz.dsp_reuse_reset");
    }
    else
    {
        span.mark ("sfz.sampler_prepare", {});
        notePhase ("sfz.sampler_prepare");
        span.mark ("sfz.fx_prepare", {});
        notePhase ("sfz.fx_prepare");

        preparedSampleRate = sampleRate;
        preparedBlockSize = maximumBlockSize;
        preparedOutputChannels = numChannels;
    }

    const auto rampLength = getOutputTrimRampLength (sampleRate);
    outputTrimVolumeSmoother.setRampLength (rampLength);
    outputTrimPanSmoother.setRampLength (rampLength);
    outputTrimVolumeSmoother.setCurrentAndTargetValue (getOutputTrimVolumeDb());
    outputTrimPanSmoother.setCurrentAndTargetValue (getOutputTrimPan());

    cpuLoadPercent.store (0.0f, std::memory_order_relaxed);
    for (auto& meter : outputPeakDb)
        meter.store (meterFloorDb, std::memory_order_relaxed);

    midiActivity.resetBankSelects();
    notePhase ("sfz.dsp_prepare");
}

void VelmoraAudioProcessor::releaseResources() {}

//==================================================================================================
void VelmoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    midiActivity.scan (midi);
    buffer.clear();
}
} // namespace velmora::plugin

// The wrappers' entry point: every Standalone window and VST3 instance gets a processor of its own.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new velmora::plugin::VelmoraAudioProcessor();
}
