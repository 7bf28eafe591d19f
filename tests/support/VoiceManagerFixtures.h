#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/instrument/PlaybackInstrumentGroupView.h"
#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "sfz/document/SfzParser.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmora::test
{
/** A playable instrument and its playback state built from SFZ text the way a load builds them, except
    that each region's audio comes from the test (no sample files). */
struct SfzPlayback
{
    std::shared_ptr<const engine::PlaybackInstrument> instrument;
    std::shared_ptr<const engine::GroupPlaybackState> state;
};

using RegionSampleFactory = std::function<std::shared_ptr<const engine::SampleData> (const sfz::EffectiveRegion&)>;

/** By default every region plays a 2 s stereo 48 kHz sine of 440 Hz at half scale. */
inline std::shared_ptr<const engine::SampleData> defaultRegionSample (const sfz::EffectiveRegion&)
{
    static const auto sample = makeSineSample (440.0, 96000);
    return sample;
}

/** Parses and compiles the text in the mode, gives each compiled region the factory's audio and reads
    the global, group (tone) or note (drums) settings from the document without mode defaults. */
inline SfzPlayback makeSfzPlayback (const juce::String& sfzText,
                                    InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone,
                                    const RegionSampleFactory& sampleFor = defaultRegionSample)
{
    const auto parsed = sfz::SfzParser().parseText (sfzText, juce::File ("/generated/test.sfz"));
    EXPECT_TRUE (parsed.error.isEmpty()) << parsed.error;

    const auto compiled = engine::SamplerInstrumentBuilder().build (parsed.document, mode, {}, false);

    auto instrument = std::make_shared<engine::PlaybackInstrument>();
    instrument->structure = compiled.structure;
    for (const auto& region : compiled.regions)
    {
        engine::PlaybackRegion playable;
        playable.region = region;
        playable.sampleData = sampleFor (region);
        instrument->regions.push_back (std::move (playable));
        instrument->groupNames.addIfNotAlreadyThere (region.groupId);
    }
    instrument->indexRegions(); // as the sample store does

    auto state = std::make_shared<engine::GroupPlaybackState>();
    state->mode = mode;
    const engine::RuntimeSettingsReader reader;
    const engine::PlaybackInstrumentGroupView view (*instrument);
    state->globalSettings = reader.readGlobalSettings (parsed.document, mode, false);

    if (mode == InstrumentPlaybackMode::drums)
    {
        const auto notes = reader.readAllNoteSettings (parsed.document, view, mode, false);
        for (size_t i = 0; i < notes.size() && i < instrument->structure.drumNotes.size(); ++i)
            state->noteSettings.push_back ({ instrument->structure.drumNotes[i].note, notes[i], false });
    }
    else
    {
        for (const auto& name : instrument->groupNames)
            state->groupSettings.push_back (
                { name, reader.readGroupSettings (parsed.document, view, name, mode, false), false });
    }

    return { instrument, state };
}
} // namespace velmora::test
