/*
 * Gathers what an SFZ document and its loaded instrument say about playback into shared objects
 * ready to be published. assemblePreparedLoad drives the rest: it works out the group names, takes
 * the document over, then reads the racks, group effects and global settings, and finally the
 * playback state, which needs those global settings. readPlaybackState can also be called alone
 * with names and settings the caller already has. Nothing is kept between calls.
 */
#include "engine/instrument/PlaybackStateReading.h"

#include "engine/instrument/PlaybackInstrumentGroupView.h"
#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "sfz/opcodes/SfzFxOpcodeMapper.h"

namespace velmora::engine
{
std::shared_ptr<GroupPlaybackState> readPlaybackState (const sfz::SfzDocument& document,
                                                       const PlaybackInstrument& instrument,
                                                       const juce::StringArray& groupNames, InstrumentPlaybackMode mode,
                                                       const GroupRuntimeSettings& globalSettings, bool useModeDefaults,
                                                       juce::StringArray* warnings)
{
    auto state = std::make_shared<GroupPlaybackState>();
    state->mode = mode;
    state->globalSettings = globalSettings;

    const RuntimeSettingsReader reader;
    const PlaybackInstrumentGroupView view (instrument);

    if (mode == InstrumentPlaybackMode::drums)
    {
        const auto settings = reader.readAllNoteSettings (document, view, mode, useModeDefaults, warnings);
        const auto& notes = instrument.structure.drumNotes;
        state->noteSettings.reserve (notes.size());

        // Notes and settings are paired by index, so the settings must come back in drumNotes
        // order. The shorter list ends the loop: with 5 notes and 4 settings, the fifth note gets
        // no entry.
        for (size_t i = 0; i < notes.size() && i < settings.size(); ++i)
            state->noteSettings.push_back ({ notes[i].note, settings[i] });
    }
    else
    {
        const auto settings = reader.readAllGroupSettings (document, view, groupNames, mode, useModeDefaults, warnings);
        state->groupSettings.reserve ((size_t) groupNames.size());

        // The same pairing by index, here in groupNames order; names beyond the last setting get
        // no entry.
        for (int i = 0; i < groupNames.size() && i < (int) settings.size(); ++i)
            state->groupSettings.push_back ({ groupNames[i], settings[(size_t) i] });
    }

    return state;
}

fx::FxState readDocumentFxState (const sfz::SfzDocument& document)
{
    fx::FxState state;

    for (const auto& block : document.blocks)
    {
        if (block.type != sfz::SfzHeaderType::global)
            continue;

        for (const auto rack : { fx::RackType::send, fx::RackType::group, fx::RackType::master })
            sfz::readRack (block, rack, state);

        // Stops at the first global block, so a later one cannot overwrite the racks already read.
        break;
    }

    return state;
}

std::shared_ptr<PreparedSfzLoad> assemblePreparedLoad (sfz::SfzDocument document,
                                                       std::shared_ptr<const PlaybackInstrument> instrument,
                                                       InstrumentPlaybackMode mode, bool useModeDefaults,
                                                       juce::StringArray* warnings)
{
    const auto& playable = *instrument;
    // Drum mode passes no names because readPlaybackState then takes its entries from the drum
    // notes and never looks at groupNames.
    const auto groupNames = mode == InstrumentPlaybackMode::drums
                                ? juce::StringArray()
                                : PlaybackInstrumentQueries::getRuntimeGroupNames (playable);

    auto result = std::make_shared<PreparedSfzLoad>();
    result->document = std::move (document);
    result->useModeDefaults = useModeDefaults;
    // From here on the document must be read through result, since the parameter has been moved
    // from.
    result->fxState = readDocumentFxState (result->document);
    result->groupFxStates = sfz::SfzFxOpcodeMapper::readGroupFxStates (result->document, playable.structure);
    result->globalSettings = RuntimeSettingsReader().readGlobalSettings (result->document, mode, useModeDefaults);
    result->playbackState =
        readPlaybackState (result->document, playable, groupNames, mode, result->globalSettings, useModeDefaults,
                          warnings);
    // Moved last. The playable reference used above stays valid either way, as the move hands over
    // ownership and leaves the instrument itself in place.
    result->instrument = std::move (instrument);
    return result;
}
} // namespace velmora::engine
