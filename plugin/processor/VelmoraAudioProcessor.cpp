#include "plugin/processor/VelmoraAudioProcessor.h"

#include "engine/samples/LoadTiming.h"
#include "plugin/midi/MidiEventHandler.h"
#include "plugin/processor/InstrumentFileOpener.h"
#include "settings/interface/UiSettings.h"
#include "settings/library/LibraryPreferences.h"
#include "settings/store/SettingsPaths.h"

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

engine::SharedSamplePool& poolOf (const VelmoraAudioProcessor::Options& options)
{
    if (options.pool != nullptr)
        return *options.pool;

    auto* pool = engine::SharedSamplePool::instance();
    jassert (pool != nullptr); // only null inside the pool's own construction
    return *pool;
}

engine::SamplerEngine::Options engineOptionsOf (engine::SharedSamplePool& pool,
                                                const VelmoraAudioProcessor::Options& options)
{
    engine::SamplerEngine::Options engineOptions;
    engineOptions.pool = &pool;
    engineOptions.temporaryRoot = options.temporaryRoot;
    engineOptions.build = options.build;
    return engineOptions;
}

/** The three modes' profiles; a value that is none of them loads in full. */
engine::SampleLoadingProfile loadingProfileOf (engine::SampleLoadingMode mode) noexcept
{
    switch (mode)
    {
        case engine::SampleLoadingMode::fastDisk:
        case engine::SampleLoadingMode::slowDisk:
            return engine::profileForMode (mode);
        case engine::SampleLoadingMode::fullLoad:
        default:
            return engine::profileForMode (engine::SampleLoadingMode::fullLoad);
    }
}
} // namespace

VelmoraAudioProcessor::VelmoraAudioProcessor() : VelmoraAudioProcessor (Options{}) {}

VelmoraAudioProcessor::VelmoraAudioProcessor (Options options)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      editorFactory (std::move (options.editorFactory)), pool (poolOf (options)),
      samplerEngine (engineOptionsOf (pool, options)),
      fxEngine (options.fxWorker != nullptr ? options.fxWorker : fx::FxPreparationWorker::shared())
{
    groupFxCallback = [this] (const juce::String& group, const juce::String& label, juce::AudioBuffer<float>& buffer)
    { return fxEngine.processGroup (group, label, buffer); };

    pool.registerUser();

    if (brevont::load_timing::enabled())
        brevont::load_timing::sink<brevont::load_timing::Lane::sfz>();

    const auto settings = ui_settings::load();
    libraryPreloadMode.store (settings_paths::isRunningInQuillonHost() ? engine::LibraryPreloadMode::off
                                                                       : settings.libraryPreload);
    pool.initialiseSampleCache (settings.sampleCacheEnabled); // only the process's first processor decides
    setSampleLoadingMode (settings.sampleLoading, nullptr);
    refreshLibraryPreloadConfiguration();
    setSampleInterpolationMode (settings.sampleInterpolation);
}

VelmoraAudioProcessor::~VelmoraAudioProcessor()
{
    fileOpener = nullptr;
    releaseResources();
    samplerEngine.clearInstrument();
    pool.unregisterUser();
}

//==================================================================================================
bool VelmoraAudioProcessor::setSampleLoadingMode (engine::SampleLoadingMode mode, juce::String* error)
{
    const auto profile = loadingProfileOf (mode);

    if (sampleLoadingMode.load() == profile.mode)
        return true;

    if (! samplerEngine.setSampleLoadingProfile (profile, error))
        return false;

    sampleLoadingMode.store (profile.mode);
    refreshLibraryPreloadConfiguration();
    return true;
}

void VelmoraAudioProcessor::setLibraryPreloadMode (engine::LibraryPreloadMode mode)
{
    if (settings_paths::isRunningInQuillonHost())
        mode = engine::LibraryPreloadMode::off;

    if (mode == libraryPreloadMode.load())
        return;

    libraryPreloadMode.store (mode);
    refreshLibraryPreloadConfiguration();
}

bool VelmoraAudioProcessor::isLibraryPreloadAvailable()
{
    return ! settings_paths::isRunningInQuillonHost();
}

void VelmoraAudioProcessor::setSampleInterpolationMode (engine::SampleInterpolationMode mode) noexcept
{
    sampleInterpolationMode.store (mode, std::memory_order_relaxed);
    samplerEngine.voiceManager.setSampleInterpolationMode (mode);
}

void VelmoraAudioProcessor::refreshLibraryPreloadConfiguration()
{
    const auto profile = loadingProfileOf (sampleLoadingMode.load());

    if (settings_paths::isRunningInQuillonHost())
    {
        const auto manifest = settings_paths::getApplicationSettingsFile().getSiblingFile ("SFZPreloadManifest.json");
        pool.configureQuillonHostPreload (manifest, profile);
        return;
    }

    pool.configureLibraryPreload (libraryPreloadMode.load(), library_settings::loadPreferences(), profile);
    pool.configureQuillonHostPreload ({}, profile);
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
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

InstrumentFileOpener& VelmoraAudioProcessor::getInstrumentFileOpener()
{
    if (fileOpener == nullptr)
        fileOpener = std::make_unique<InstrumentFileOpener> (*this);

    return *fileOpener;
}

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

void VelmoraAudioProcessor::silenceVoices() noexcept
{
    // Drains the started-region queue, silences every voice and forgets the performance state.
    samplerEngine.voiceManager.reset();
}

//==================================================================================================
void VelmoraAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    TimingSpan span ("sfz.dsp_prepare", {});
    const auto numChannels = getTotalNumOutputChannels();
    auditions.discard(); // asked for before the audio stopped: they would sound out of their moment

    if (sampleRate == preparedSampleRate && maximumBlockSize == preparedBlockSize &&
        numChannels == preparedOutputChannels)
    {
        silenceVoices();
        fxEngine.requestReset();
        span.mark ("sfz.dsp_reuse_reset", {});
        notePhase ("sfz.dsp_reuse_reset");
    }
    else
    {
        // The voices keep their random LFO seeds across preparations; a rate not above 0 plays at 44100.
        samplerEngine.voiceManager.prepare (sampleRate, std::max (maximumBlockSize, 1));
        samplerEngine.prepareSendBuffers (numChannels, maximumBlockSize);
        span.mark ("sfz.sampler_prepare", {});
        notePhase ("sfz.sampler_prepare");

        // The effects are told the rate as given.
        fxEngine.prepare (sampleRate, std::max (maximumBlockSize, 1), std::max (numChannels, 1));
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

    // A pending deferred load stays pending; a fade under way is dropped at full gain.
    deferredSwap.reset();
    midiActivity.resetBankSelects();

    effectsRestartRequested.store (true);
    samplerEngine.setAudioProcessingActive (true);
    notePhase ("sfz.dsp_prepare");
}

void VelmoraAudioProcessor::releaseResources()
{
    samplerEngine.setAudioProcessingActive (false);
    silenceVoices();
    fxEngine.releaseResourcesForStoppedAudio();
    fxEngine.requestReset();
    effectsRestartRequested.store (true);
}

void VelmoraAudioProcessor::reset()
{
    effectsRestartRequested.store (true);
}
} // namespace velmora::plugin
