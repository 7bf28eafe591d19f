/*
 * Builds a fresh playback state from a document's opcodes and the built instrument. The mode
 * decides what is filled: drums get settings per drum note, any other mode gets them per named
 * group, and the other list is not filled. The global settings are stored as given.
 */
#include "engine/sampler/PlaybackStateReading.h"

#include "engine/instrument/PlaybackInstrumentGroupView.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"

namespace velmora::engine
{
std::shared_ptr<GroupPlaybackState> readPlaybackState (const sfz::SfzDocument& document,
                                                       const PlaybackInstrument& instrument,
                                                       const juce::StringArray& groupNames, InstrumentPlaybackMode mode,
                                                       const GroupRuntimeSettings& globalSettings, bool useModeDefaults)
{
    auto state = std::make_shared<GroupPlaybackState>();
    state->mode = mode;
    state->globalSettings = globalSettings;

    const RuntimeSettingsReader reader;
    const PlaybackInstrumentGroupView view (instrument);

    if (mode == InstrumentPlaybackMode::drums)
    {
        const auto settings = reader.readAllNoteSettings (document, view, mode, useModeDefaults);
        const auto& notes = instrument.structure.drumNotes;
        state->noteSettings.reserve (notes.size());

        // Settings are matched to notes by position, so both lists must share one order. The
        // shorter one sets the end: five notes with three settings give three entries.
        for (size_t i = 0; i < notes.size() && i < settings.size(); ++i)
            state->noteSettings.push_back ({ notes[i].note, settings[i] });
    }
    else
    {
        const auto settings = reader.readAllGroupSettings (document, view, groupNames, mode, useModeDefaults);
        state->groupSettings.reserve ((size_t) groupNames.size());

        // The same pairing by position, here with the caller's order of group names.
        for (int i = 0; i < groupNames.size() && i < (int) settings.size(); ++i)
            state->groupSettings.push_back ({ groupNames[i], settings[(size_t) i] });
    }

    return state;
}
} // namespace velmora::engine
