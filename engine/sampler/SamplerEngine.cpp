#include "engine/sampler/SamplerEngine.h"

#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "settings/store/SettingsPaths.h"
#include "sfz/editing/SfzDocumentEditor.h"
#include "sfz/opcodes/SfzFxOpcodeMapper.h"

namespace velmora::engine
{
namespace
{
SharedSamplePool& poolOf (const SamplerEngine::Options& options)
{
    return options.pool != nullptr ? *options.pool : *SharedSamplePool::instance();
}

juce::File temporaryRootOf (const SamplerEngine::Options& options)
{
    if (options.temporaryRoot != juce::File())
        return options.temporaryRoot;

    return settings_paths::getVelmoraDirectory().getChildFile ("Temp");
}

constexpr std::uint32_t bitOf (SamplerEngine::VoiceReset kind) noexcept
{
    return static_cast<std::uint32_t> (kind);
}
} // namespace

SamplerEngine::SamplerEngine() : SamplerEngine (Options{}) {}

SamplerEngine::SamplerEngine (Options options)
    : temporarySampleSession (TemporarySampleSession::acquire (temporaryRootOf (options))),
      sampleStore (poolOf (options)), voiceManager (&triggeredRegionQueue), pool (poolOf (options)),
      buildFunction (std::move (options.build))
{
}

SamplerEngine::~SamplerEngine() = default;

void SamplerEngine::prepareSendBuffers (int numChannels, int numSamples)
{
    sendBufferChannels = numChannels >= 2 ? numChannels : 1;
    sendBufferSamples = numSamples >= 2 ? numSamples : 1;

    for (size_t i = 0; i < sendBuffers.size(); ++i)
    {
        auto& buffer = sendBuffers[i];

        if (buffer.getNumChannels() != sendBufferChannels || buffer.getNumSamples() != sendBufferSamples)
            buffer.setSize (sendBufferChannels, sendBufferSamples, false, false, true);

        buffer.clear(); // does nothing to a buffer already marked clear
        sendBufferPointers[i] = &buffer;
    }
}

void SamplerEngine::clearInstrument()
{
    retirePreparedLoad (pendingSfzLoad.exchange ({}));
    retirePreparedLoad (activatedSfzLoad.exchange ({}));
    publishInstrument ({});
    publishPlaybackState ({});

    document = {};
    useModeDefaults = true;
    globalSettings = {};
    fxState = {};

    requestVoiceReset (VoiceReset::hardReset);
    requestVoiceReset (VoiceReset::firstProgram);
}

InstrumentPlaybackMode SamplerEngine::getPlaybackMode() const
{
    const auto state = playbackState.load();
    return state != nullptr ? state->mode : InstrumentPlaybackMode::tone;
}

fx::GroupFxStateMap SamplerEngine::getLoadedGroupFxStates() const
{
    const auto published = instrument.load();
    const auto structure = published != nullptr ? published->structure : InstrumentStructure{};
    return sfz::SfzFxOpcodeMapper::readGroupFxStates (document, structure);
}

void SamplerEngine::publishInstrument (std::shared_ptr<const PlaybackInstrument> newInstrument)
{
    publisher.publish (instrument, std::move (newInstrument));
}

void SamplerEngine::publishPlaybackState (std::shared_ptr<const GroupPlaybackState> newState)
{
    if (newState != nullptr)
        newState->prepareGroupLookups();
    publisher.publish (playbackState, std::move (newState));
    playbackStatePublishes.fetch_add (1);
}

//==================================================================================================
void SamplerEngine::requestVoiceReset (VoiceReset kind)
{
    if (! audioProcessingActive.load())
    {
        // No callback can run: the voices are the caller's for the moment. A request left waiting from
        // before the audio stopped is carried out with this one.
        applyVoiceReset (bitOf (kind) | pendingVoiceResets.exchange (0));
        voiceResetsDone.store (voiceResetRequests.load());
        return;
    }

    // The bits go in before the count moves, so a block that sees the new count also sees the bits.
    pendingVoiceResets.fetch_or (bitOf (kind), std::memory_order_release);
    voiceResetRequests.fetch_add (1, std::memory_order_release);
}

bool SamplerEngine::isVoiceResetPending() const noexcept
{
    return voiceResetRequests.load (std::memory_order_acquire) != voiceResetsDone.load (std::memory_order_acquire);
}

void SamplerEngine::beginAudioBlock() noexcept
{
    const auto requested = voiceResetRequests.load (std::memory_order_acquire);

    if (requested == voiceResetsDone.load (std::memory_order_relaxed))
        return;

    applyVoiceReset (pendingVoiceResets.exchange (0, std::memory_order_acq_rel));
    voiceResetsDone.store (requested, std::memory_order_release);
}

void SamplerEngine::applyVoiceReset (std::uint32_t requested) noexcept
{
    if ((requested & bitOf (VoiceReset::firstProgram)) != 0)
        voiceManager.setProgram (0);

    if ((requested & bitOf (VoiceReset::hardReset)) != 0)
    {
        voiceManager.reset();
    }
    else if ((requested & bitOf (VoiceReset::stopWithShortFade)) != 0)
    {
        auto* voices = voiceManager.getVoices();

        for (int i = 0; i < numVoices; ++i)
            voices[i].stopWithShortFade();

        voiceManager.resetPerformanceState();
    }
    else if ((requested & bitOf (VoiceReset::roundRobinPositions)) != 0)
    {
        voiceManager.clearRoundRobinPositions();
    }
}

//==================================================================================================
sfz::SfzCompiler::Result SamplerEngine::build (const sfz::SfzDocument& source, InstrumentPlaybackMode mode,
                                               juce::String priorWarnings, bool withConversionNotes) const
{
    if (buildFunction)
        return buildFunction (source, mode, std::move (priorWarnings), withConversionNotes);

    return SamplerInstrumentBuilder().build (source, mode, std::move (priorWarnings), withConversionNotes);
}

bool SamplerEngine::setGlobalRuntimeSettings (const GroupRuntimeSettings& settings, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    if (! document.blocks.empty() && ! sfz::SfzDocumentEditor().setGlobalRuntimeSettings (document, settings))
    {
        if (error != nullptr)
            *error = "Could not update SFZ global settings.";

        return false;
    }

    auto state = GroupPlaybackStateEditor::copyOf (playbackState.load());
    state->globalSettings = settings;
    publishPlaybackState (std::move (state));
    return true;
}

void SamplerEngine::setPlaybackMode (InstrumentPlaybackMode mode)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    auto state = GroupPlaybackStateEditor::copyOf (playbackState.load());
    state->mode = mode;
    publishPlaybackState (std::move (state));
}

SamplerVoice::RenderCounts SamplerEngine::getVoiceRenderCounts() const noexcept
{
    SamplerVoice::RenderCounts sum;
    const auto* voices = voiceManager.getVoices();
    for (int v = 0; v < numVoices; ++v)
    {
        const auto counts = voices[v].getRenderCounts();
        sum.renderCalls += counts.renderCalls;
        sum.controlPreparations += counts.controlPreparations;
    }
    return sum;
}
} // namespace velmora::engine
