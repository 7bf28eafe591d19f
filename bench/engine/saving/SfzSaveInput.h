#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "sfz/document/SfzParser.h"

#include <juce_core/juce_core.h>

// Header-only: the save benchmark and the save-text dump (bench/tools) build the same input.
namespace velmora::bench
{
/** A document as the canonical save sees it: the parsed text, its playable instrument without audio,
    and a playback state with an entry per tone group or drum note at default settings, so the save
    writes every group's settings as it does for a loaded instrument. */
struct SaveInput
{
    sfz::SfzDocument document;
    engine::PlaybackInstrument instrument;
    engine::GroupPlaybackState state;
};

inline SaveInput makeSaveInput (const juce::String& text, const juce::File& sourceFile, InstrumentPlaybackMode mode)
{
    SaveInput input;
    input.document = sfz::SfzParser().parseText (text, sourceFile).document;

    auto compiled = engine::SamplerInstrumentBuilder().build (input.document, mode, {}, false);
    input.instrument.structure = compiled.structure;
    for (auto& region : compiled.regions)
        input.instrument.regions.push_back ({ std::move (region), nullptr });

    input.state.mode = mode;
    for (const auto& group : input.instrument.structure.toneGroups)
        input.state.groupSettings.push_back (
            { group.runtimeGroupNames.isEmpty() ? group.name : group.runtimeGroupNames[0], {}, false });
    for (const auto& note : input.instrument.structure.drumNotes)
        input.state.noteSettings.push_back ({ note.note, {}, false });
    return input;
}
} // namespace velmora::bench
