#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "engine/instrument/PlaybackStateReading.h"
#include "engine/instrument/ToneGroupIdentityResolver.h"
#include "engine/sampler/SamplerEngine.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"

namespace velmora::engine
{
bool SamplerEngine::rebuildInstrumentFromCurrentDocument (InstrumentPlaybackMode mode, juce::String* error,
                                                          bool resetVoices,
                                                          std::shared_ptr<const PlaybackInstrument> previous)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    if (error != nullptr)
        error->clear();

    auto compiled = build (document, mode, {}, false);

    if (compiled.errorMessage.isNotEmpty())
    {
        if (error != nullptr)
            *error = compiled.errorMessage;

        return false;
    }

    auto loaded = sampleStore.loadInstrument (std::move (compiled), {}, std::move (previous), true);

    if (loaded.instrument == nullptr || loaded.error.isNotEmpty())
    {
        if (error != nullptr)
            *error = loaded.error;

        return false;
    }

    globalSettings = RuntimeSettingsReader().readGlobalSettings (document, mode, useModeDefaults);
    publishInstrument (std::move (loaded.instrument));
    requestVoiceReset (resetVoices ? VoiceReset::hardReset : VoiceReset::roundRobinPositions);
    return true;
}

bool SamplerEngine::setSampleLoadingProfile (SampleLoadingProfile profile, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    if (error != nullptr)
        error->clear();

    sampleStore.setLoadingProfile (profile);

    if (instrument.load() == nullptr || document.blocks.empty())
        return true;

    const auto state = playbackState.load();
    const auto mode = state != nullptr && state->mode == InstrumentPlaybackMode::drums ? InstrumentPlaybackMode::drums
                                                                                       : InstrumentPlaybackMode::tone;
    return rebuildInstrumentFromCurrentDocument (mode, error, true, nullptr);
}

void SamplerEngine::rebuildPlaybackStateAfterCanonicalSave (
    InstrumentPlaybackMode mode, const std::shared_ptr<const GroupPlaybackState>& previousState,
    const std::shared_ptr<const PlaybackInstrument>& previousInstrument)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    const auto published = instrument.load();

    if (published == nullptr)
        return;

    const auto names = mode == InstrumentPlaybackMode::drums
                           ? juce::StringArray()
                           : PlaybackInstrumentQueries::getRuntimeGroupNames (*published);
    auto state = readPlaybackState (document, *published, names, mode,
                                    RuntimeSettingsReader().readGlobalSettings (document, mode, false), false);

    if (mode != InstrumentPlaybackMode::drums && previousState != nullptr && previousInstrument != nullptr)
        ToneGroupIdentityResolver::carryDisabledGroups (published->structure, previousInstrument->structure,
                                                        previousState->disabledGroups, state->disabledGroups);

    publishPlaybackState (std::move (state));
}
} // namespace velmora::engine
