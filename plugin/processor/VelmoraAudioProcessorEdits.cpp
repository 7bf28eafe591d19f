#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "fx/FxSlotDefaults.h"
#include "plugin/processor/VelmoraAudioProcessor.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

namespace velmora::plugin
{
void VelmoraAudioProcessor::setGroupRuntimeSettings (const juce::String& groupName,
                                                     const GroupRuntimeSettings& settings)
{
    PlaybackStateEdits edits;
    edits.groupSettings.push_back ({ groupName, settings });
    applyPlaybackStateEdits (edits);
}

bool VelmoraAudioProcessor::applyPlaybackStateEdits (const PlaybackStateEdits& edits)
{
    using Editor = engine::GroupPlaybackStateEditor;
    if (edits.isEmpty())
        return false;

    const auto instrument = samplerEngine.getInstrument();
    std::shared_ptr<engine::GroupPlaybackState> state;
    const auto writable = [&]() -> engine::GroupPlaybackState&
    {
        if (state == nullptr)
            state = Editor::copyOf (samplerEngine.getPlaybackState());
        return *state;
    };

    // One tone group of the panel may stand for several runtime groups (its round-robin lanes), and a
    // selection for many groups: all of them change in the one snapshot published at the end, so no
    // block plays half of the edit and the state is copied once.
    const auto targetsOf = [&instrument] (const juce::String& groupName)
    {
        const auto name = groupName.trim();
        return name.isEmpty() ? juce::StringArray()
                              : engine::PlaybackInstrumentQueries::resolveToneRuntimeTargets (instrument, name);
    };

    for (const auto& edit : edits.groupSettings)
        for (const auto& target : targetsOf (edit.groupName))
            Editor::setGroupSettings (writable(), target, edit.settings);

    for (const auto& edit : edits.noteSettings)
        Editor::setNoteSettings (writable(), edit.note, edit.settings);

    for (const auto& edit : edits.groupEnabled)
        for (const auto& target : targetsOf (edit.groupName))
            Editor::setGroupEnabled (writable(), target, edit.enabled);

    if (state == nullptr)
        return false;

    samplerEngine.publishPlaybackState (std::move (state));
    return true;
}

//==================================================================================================
bool VelmoraAudioProcessor::setFxSlot (const juce::String& target, fx::RackType rack, int slot,
                                       const fx::FxSlotState& state)
{
    if (slot < 0 || slot >= fx::FxState::numSlotsPerRack)
        return false;

    const auto limited = fx::limitSlotState (state);

    switch (rack)
    {
        case fx::RackType::send:
            fxEngine.getSendRack().setSlotState (slot, limited);
            break;
        case fx::RackType::master:
            fxEngine.getMasterRack().setSlotState (slot, limited);
            break;
        case fx::RackType::group:
        {
            const auto groupRack = fxEngine.getGroupRackForEditing (target);
            if (groupRack == nullptr)
                return false;
            groupRack->setSlotState (slot, limited);
            break;
        }
        default:
            return false;
    }

    invalidatePluginStateCache(); // a group rack's edit leaves the instrument-wide state as it was
    refreshPluginStateCache();
    return true;
}

bool VelmoraAudioProcessor::renameGroup (const juce::String& target, const juce::String& newName, juce::String* error)
{
    juce::StringArray previousNames;
    if (! samplerEngine.renameGroup (target, newName, error, &previousNames))
        return false;

    // Voices of a labelled group play in the context of its label: its rack goes where they now play.
    auto racks = fxEngine.getGroupStates();
    auto moved = false;
    for (const auto& name : previousNames)
    {
        for (auto it = racks.begin(); it != racks.end(); ++it)
        {
            if (! it->first.equalsIgnoreCase (name))
                continue;
            const auto state = it->second;
            racks.erase (it);
            racks[newName.trim()] = state;
            moved = true;
            break;
        }
    }

    if (moved)
        fxEngine.setGroupStates (racks);

    invalidatePluginStateCache();
    refreshPluginStateCache();
    return true;
}

bool VelmoraAudioProcessor::setToneGroupOrder (const std::vector<int>& order, juce::String* error)
{
    std::map<int, int> renumbered;
    if (! samplerEngine.setToneGroupOrder (order, error, &renumbered))
        return false;

    if (! renumbered.empty())
    {
        // The rack of a group named by its number goes to the group's new number; one that moves there
        // wins over a rack left under that name.
        fx::GroupFxStateMap racks, moved;
        for (const auto& [name, state] : fxEngine.getGroupStates())
        {
            const auto found = renumbered.find (sfz_group_identity::getGroupIndex (name));
            if (found != renumbered.end())
                moved[sfz_group_identity::runtimeGroupPrefix + juce::String (found->second)] = state;
            else
                racks[name] = state;
        }

        if (! moved.empty())
        {
            for (const auto& [name, state] : moved)
                racks.insert_or_assign (name, state);
            fxEngine.setGroupStates (racks);
        }
    }

    invalidatePluginStateCache();
    refreshPluginStateCache();
    return true;
}

void VelmoraAudioProcessor::invalidatePluginStateCache()
{
    const std::lock_guard<std::mutex> lock (pluginStateCache.lock);
    pluginStateCache.valid = false;
}

//==================================================================================================
bool VelmoraAudioProcessor::pushAudition (const AuditionCommand& command) noexcept
{
    // With no callback running nothing would drain the ring; never play it here instead: the voices
    // are the audio thread's. A start would sound out of its moment, so it is dropped; a release is
    // kept for the next block, or the voice its start left would play on once the audio runs again
    // (a preparation silences the voices and forgets what waits, so nothing is kept past it).
    const auto isRelease = command.kind == AuditionCommand::Kind::noteOff
                           || command.kind == AuditionCommand::Kind::stopRegionPreview;
    if (! isRelease && hasAudioCallbackStalled())
        return false;

    return auditions.push (command);
}

bool VelmoraAudioProcessor::pushUiNoteOn (int note, int velocity)
{
    if (note < 0 || note > 127)
        return false;
    return pushAudition ({ AuditionCommand::Kind::noteOn, note, juce::jlimit (1, 127, velocity) });
}

bool VelmoraAudioProcessor::pushUiNoteOff (int note)
{
    if (note < 0 || note > 127)
        return false;
    return pushAudition ({ AuditionCommand::Kind::noteOff, note, 0 });
}

bool VelmoraAudioProcessor::startRegionPreview (int regionIndex, int velocity)
{
    if (regionIndex < 0)
        return false;
    return pushAudition ({ AuditionCommand::Kind::startRegionPreview, regionIndex, juce::jlimit (1, 127, velocity) });
}

bool VelmoraAudioProcessor::stopRegionPreview()
{
    return pushAudition ({ AuditionCommand::Kind::stopRegionPreview, 0, 0 });
}

void VelmoraAudioProcessor::playAuditions (const std::shared_ptr<const engine::PlaybackInstrument>& instrument,
                                           const std::shared_ptr<const engine::GroupPlaybackState>& state) noexcept
{
    auto& voices = samplerEngine.voiceManager;
    auditions.drain (
        [&] (const AuditionCommand& command)
        {
            switch (command.kind)
            {
                case AuditionCommand::Kind::noteOn:
                    voices.noteOn (instrument, state, command.value, command.velocity);
                    break;
                case AuditionCommand::Kind::noteOff:
                    voices.noteOff (instrument, state, command.value, 127); // as a note-off without velocity
                    break;
                case AuditionCommand::Kind::startRegionPreview:
                    voices.startRegionPreview (instrument, state, command.value, command.velocity);
                    break;
                case AuditionCommand::Kind::stopRegionPreview:
                    voices.stopPreviewVoices();
                    break;
            }
        });
}
} // namespace velmora::plugin
