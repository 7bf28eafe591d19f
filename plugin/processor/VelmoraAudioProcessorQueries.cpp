#include "engine/instrument/PlaybackInstrumentGroupView.h"
#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "fx/FxTail.h"
#include "plugin/processor/VelmoraAudioProcessor.h"
#include "settings/defaults/DefaultsStore.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "sfz/settings/ModeDefaults.h"

#include <algorithm>

namespace velmora::plugin
{
double VelmoraAudioProcessor::getTailLengthSeconds() const
{
    const auto groups = fxEngine.getGroupStates();
    auto seconds = fx::longestTailSeconds (fxEngine.getState(), groups);
    // A group's own effects keep its voices' context playing on this long after it fell silent.
    if (fx::hasGroupEffects (groups))
        seconds = std::max (seconds, engine::VoiceManager::tailHoldSeconds);
    return std::min (seconds, maxTailSeconds);
}

juce::File VelmoraAudioProcessor::getLoadedSfzFile() const
{
    const auto instrument = samplerEngine.getInstrument();
    return instrument != nullptr ? instrument->sourceFile : juce::File();
}

juce::String VelmoraAudioProcessor::getLoadedSfzName() const
{
    return getLoadedSfzFile().getFileName();
}

juce::StringArray VelmoraAudioProcessor::getLoadedGroupNames() const
{
    const auto instrument = samplerEngine.getInstrument();
    return instrument != nullptr ? instrument->groupNames : juce::StringArray();
}

InstrumentStructure VelmoraAudioProcessor::getLoadedInstrumentStructure() const
{
    const auto instrument = samplerEngine.getInstrument();
    return instrument != nullptr ? instrument->structure : InstrumentStructure();
}

GroupRuntimeSettings VelmoraAudioProcessor::getLoadedGlobalRuntimeSettings() const
{
    // Also with nothing loaded: the empty document gives the defaults.
    return engine::RuntimeSettingsReader().readGlobalSettings (samplerEngine.document, samplerEngine.getPlaybackMode(),
                                                               samplerEngine.useModeDefaults);
}

GroupRuntimeSettings VelmoraAudioProcessor::getLoadedGroupRuntimeSettings (const juce::String& groupName) const
{
    const auto instrument = samplerEngine.getInstrument();
    if (instrument == nullptr)
        return {};

    return engine::RuntimeSettingsReader().readGroupSettings (
        samplerEngine.document, engine::PlaybackInstrumentGroupView (*instrument), groupName,
        samplerEngine.getPlaybackMode(), samplerEngine.useModeDefaults);
}

GroupRuntimeSettings VelmoraAudioProcessor::getLoadedNoteRuntimeSettings (int note) const
{
    const auto instrument = samplerEngine.getInstrument();
    if (instrument == nullptr)
        return {};

    return engine::RuntimeSettingsReader().readNoteSettings (
        samplerEngine.document, engine::PlaybackInstrumentGroupView (*instrument), note,
        samplerEngine.getPlaybackMode(), samplerEngine.useModeDefaults);
}

bool VelmoraAudioProcessor::pasteGroupFromClipboard (const sfz::SfzGroupClipboardSnapshot& snapshot,
                                                     const juce::String& newName, const juce::String& targetName,
                                                     bool replace, juce::String* error)
{
    return samplerEngine.pasteGroupFromClipboard (snapshot, newName, targetName, replace, error);
}

void VelmoraAudioProcessor::applyInitialFxStateForLoadedDocument()
{
    fxEngine.applyPreparedInstrumentState (makeInitialFxStateForLoadedDocument(), fxEngine.getGroupStates());
}

fx::FxState VelmoraAudioProcessor::makeInitialFxStateForLoadedDocument() const
{
    auto result = samplerEngine.fxState;
    const auto mode = samplerEngine.getPlaybackMode();
    const auto stored = defaults_store::loadForMode (mode);
    const auto defaults = stored.has_value() ? *stored : hardcoded_defaults::makeForMode (mode);

    // A file written for other players plays with the effects it states (this program's rack opcodes,
    // where it carries them) and no others; an instrument the program made from another format starts
    // from the mode's effects.
    if (samplerEngine.useModeDefaults)
        return samplerEngine.document.isWrittenForOtherPlayers() ? result : defaults.fx;

    for (int slot = 0; slot < fx::FxState::numSlotsPerRack; ++slot)
    {
        const auto index = static_cast<size_t> (fx::FxState::slotIndex (fx::RackType::send, slot));
        if (result.slots[index].type == fx::EffectType::none)
            result.slots[index] = defaults.fx.slots[index];
    }

    return result;
}
} // namespace velmora::plugin
