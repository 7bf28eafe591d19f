#include "engine/saving/SfzCanonicalSavePasses.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/opcodes/SfzFxOpcodeMapper.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"
#include "tests/support/CanonicalSaveFixtures.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using Builder = SfzSaveDocumentBuilder;
using test::drumNote;
using test::sequentialLane;
using test::toneGroup;

const auto makeInstrument = test::makeSaveInstrument;

DrumLayerStructure layer (std::initializer_list<std::uint32_t> regions)
{
    return test::drumLayer ({}, regions);
}

struct Built
{
    sfz::SfzDocument document;
    juce::String label;
    std::vector<int> indices;

    const sfz::SfzBlock& group (int k) const
    {
        for (const auto& block : document.blocks)
            if (block.type == sfz::SfzHeaderType::group && k-- == 0)
                return block;
        static const sfz::SfzBlock none;
        return none;
    }

    juce::String groupLabels() const
    {
        juce::StringArray labels;
        for (const auto& block : document.blocks)
            if (block.type == sfz::SfzHeaderType::group)
                labels.add (block.getLastOpcodeValue ("group_label"));
        return labels.joinIntoString ("|");
    }
};

Built build (const PlaybackInstrument* instrument, const GroupPlaybackState* state, const sfz::SfzDocument& source = {},
             const fx::FxState& fx = {}, const fx::GroupFxStateMap* groupFx = nullptr)
{
    Built built;
    Builder::buildDocument (sfz::SfzDocumentEditor(), source, instrument, state, fx, built.document, built.label,
                            built.indices, {}, groupFx);
    return built;
}

GroupRuntimeSettings volume (double gainDb)
{
    GroupRuntimeSettings settings;
    settings.volumeDb = gainDb;
    return settings;
}

TEST (SfzCanonicalSavePasses, GroupSettingsLandOnTheGroupTheyName)
{
    auto instrument = makeInstrument (3, InstrumentPlaybackMode::tone);
    auto unnamed = toneGroup ("", 5, {});
    unnamed.sourceLabel = {};
    auto bass = toneGroup ("Bass", 7, { 1 });
    bass.runtimeGroupNames = { "__velmora_group_7", "Low end" };
    instrument.structure.toneGroups = { toneGroup ("Lead", 4, { 0 }), unnamed, bass };

    GroupPlaybackState state;
    state.groupSettings = {
        { "__velmora_group_7", volume (-3.0), false }, // by source index: the second named group
        { "lead", volume (-4.0), false },              // by name, ignoring case
        { "Nowhere", volume (-5.0), false },           // names no tone group: a new labelled group
    };

    const auto built = build (&instrument, &state);
    EXPECT_EQ (built.groupLabels(), "Lead|Bass|Nowhere");
    EXPECT_EQ (built.group (0).getLastOpcodeValue ("volume"), "-4");
    EXPECT_EQ (built.group (1).getLastOpcodeValue ("volume"), "-3");
    EXPECT_EQ (built.group (2).getLastOpcodeValue ("volume"), "-5");
    EXPECT_EQ (built.label, "Velmora: Tone");

    const auto& structure = instrument.structure;
    EXPECT_EQ (SfzCanonicalSavePasses::resolveCanonicalToneGroupKey (structure, " low END "), "low END")
        << "a runtime name counts only in its identity form";
    EXPECT_EQ (SfzCanonicalSavePasses::resolveCanonicalToneGroupKey (structure, "__velmora_group_5"),
               "__velmora_group_5")
        << "the unnamed group has no block";
    EXPECT_EQ (SfzCanonicalSavePasses::resolveCanonicalToneGroupKey (structure, "Bass"), "__velmora_group_2");
}

TEST (SfzCanonicalSavePasses, NoteSettingsGoToEveryLayerOfTheFirstMatchingNote)
{
    auto instrument = makeInstrument (4, InstrumentPlaybackMode::drums);
    instrument.regions[1].region.ccConditions = { { 1, 0, 63, false }, { 4, 10, 20, false } };
    instrument.regions[2].region.ccConditions = { { 1, 0, 63, false }, { 4, 10, 20, false } };
    instrument.structure.drumNotes = { drumNote (36, { layer ({ 0 }) }), drumNote (38, { layer ({ 1, 2 }) }),
                                       drumNote (38, { layer ({ 3 }) }) };

    auto withTransposeAndCc = volume (-2.0);
    withTransposeAndCc.ccTriggerController = 9;

    const struct
    {
        const char* name;
        InstrumentPlaybackMode mode;
        bool explicitlySet;
        const char* volumes; // per group block
    } cases[] = {
        { "drum state", InstrumentPlaybackMode::drums, false, "|-2|" },
        { "tone state, read from the document", InstrumentPlaybackMode::tone, false, "||" },
        { "tone state, set by an edit", InstrumentPlaybackMode::tone, true, "|-2|" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupPlaybackState state;
        state.mode = c.mode;
        state.noteSettings = { { 38, withTransposeAndCc, c.explicitlySet }, { 99, volume (-9.0), true } };

        const auto built = build (&instrument, &state);
        juce::StringArray volumes;
        for (int k = 0; k < 3; ++k)
            volumes.add (built.group (k).getLastOpcodeValue ("volume"));
        EXPECT_EQ (volumes.joinIntoString ("|"), c.volumes);
        EXPECT_EQ (built.label, c.mode == InstrumentPlaybackMode::drums ? "Velmora: Drums" : "Velmora: Tone");

        // The note's own controller gives way to the highest condition its layer's regions share.
        if (juce::String (c.volumes).contains ("-2"))
        {
            EXPECT_EQ (built.group (1).getLastOpcodeValue ("locc4"), "10");
            EXPECT_FALSE (built.group (1).hasOpcode ("locc9"));
        }
    }
}

// A layer named like a runtime identity answers for that identity, as the editor lets such a header do:
// the settings addressed to the third group then land on it, not on the third group's header.
TEST (SfzCanonicalSavePasses, ALayerNamedLikeAnIdentityAnswersForIt)
{
    auto instrument = makeInstrument (3, InstrumentPlaybackMode::drums);
    const struct
    {
        const char* firstLayerName;
        const char* volumes; // per group block
    } cases[] = {
        { "Kick", "-1|-2|-3" },
        { " __velmora_group_3 ", "-3|-2|" },
        { "__velmora_group_x", "-1|-2|-3" }, // not an identity
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firstLayerName);
        instrument.structure.drumNotes = { drumNote (36, { test::drumLayer (c.firstLayerName, { 0 }) }),
                                           drumNote (38, { layer ({ 1 }) }), drumNote (40, { layer ({ 2 }) }) };
        GroupPlaybackState state;
        state.mode = InstrumentPlaybackMode::drums;
        state.noteSettings = { { 36, volume (-1.0), false }, { 38, volume (-2.0), false }, { 40, volume (-3.0), false } };

        const auto built = build (&instrument, &state);
        juce::StringArray volumes;
        for (int k = 0; k < 3; ++k)
            volumes.add (built.group (k).getLastOpcodeValue ("volume"));
        EXPECT_EQ (volumes.joinIntoString ("|"), c.volumes);
    }
}

// A region's own trigger is written only under a group header left on attack; headers of one trigger
// word share its text, so runs of one word, changes and a change back are each read afresh.
TEST (SfzCanonicalSavePasses, RegionTriggersOnlyUnderGroupsLeftOnAttack)
{
    auto instrument = makeInstrument (5, InstrumentPlaybackMode::drums);
    for (auto& playable : instrument.regions)
        playable.region.trigger = 2; // "first"
    instrument.structure.drumNotes = { drumNote (36, { layer ({ 0 }) }), drumNote (38, { layer ({ 1 }) }),
                                       drumNote (40, { layer ({ 2 }) }), drumNote (42, { layer ({ 3 }) }),
                                       drumNote (44, { layer ({ 4 }) }) };

    GroupPlaybackState state;
    state.mode = InstrumentPlaybackMode::drums;
    for (const auto [note, trigger] : { std::pair (36, 0), std::pair (38, 1), std::pair (40, 1), std::pair (42, 0),
                                        std::pair (44, 3) })
    {
        auto settings = volume (-1.0);
        settings.trigger = trigger;
        state.noteSettings.push_back ({ note, settings, false });
    }

    const auto built = build (&instrument, &state);
    juce::StringArray triggers;
    for (const auto& block : built.document.blocks)
        if (block.type == sfz::SfzHeaderType::region)
            triggers.add (block.getLastOpcodeValue ("trigger"));
    EXPECT_EQ (triggers.joinIntoString ("|"), "first|||first|") << "under attack, release, release, attack, legato";
}

// The layers of one note are given the same settings: each header must still be what the runtime writer
// makes of that header alone, whether the layer before had the same conditions (another label) or not.
TEST (SfzCanonicalSavePasses, EveryLayerHeaderIsWhatTheWriterMakesOfItAlone)
{
    auto instrument = makeInstrument (8, InstrumentPlaybackMode::drums);
    for (const auto row : { 2, 3 })
        instrument.regions[(std::size_t) row].region.ccConditions = { { 1, 0, 63, false } };
    instrument.regions[5].region.ccConditions = { { 1, 64, 127, false }, { 7, 5, 9, false } };
    instrument.structure.drumNotes = {
        drumNote (36, { layer ({ 0 }), layer ({ 1 }), layer ({ 2, 3 }), layer ({ 4 }), layer ({ 5 }), layer ({ 6 }),
                          layer ({ 7 }) }),
        drumNote (38, {}),
    };

    auto settings = volume (-2.5);
    settings.pan = -0.0;
    settings.trigger = 2;
    settings.ampEnvelopeOverride = true;
    settings.ampEnvelope.attack = 0.25;
    settings.filters[0] = { 1, 1200.0, 3.0, 2400.0 };
    settings.portamentoMs = 40.0;
    settings.exclusiveGroup = 3;
    settings.sends[1] = 0.5f;
    settings.lfos[0].freeRunning = true;
    settings.ampMatrix.routes[0] = { modulation_source::lfo1, ModulationDestination::lfo1Rate, 0.5 };

    GroupPlaybackState state;
    state.mode = InstrumentPlaybackMode::drums;
    state.noteSettings = { { 36, settings, false }, { 38, volume (-1.0), false } };
    const auto built = build (&instrument, &state);

    // What the layout gives each layer's header before the settings: its label and the conditions all of
    // its regions share; the last shared controller is the one the settings' condition names.
    const std::vector<std::vector<std::pair<int, std::pair<int, int>>>> conditions = {
        {}, {}, { { 1, { 0, 63 } } }, {}, { { 1, { 64, 127 } }, { 7, { 5, 9 } } }, {}, {},
    };

    for (std::size_t k = 0; k < conditions.size(); ++k)
    {
        SCOPED_TRACE ("layer " + juce::String ((int) k + 1));
        sfz::SfzBlock expected;
        expected.type = sfz::SfzHeaderType::group;
        expected.setOpcode ("group_label", "Layer " + juce::String ((int) k + 1));
        auto layerSettings = settings;
        layerSettings.ccTriggerController = -1;
        layerSettings.ccTriggerLow = 0;
        layerSettings.ccTriggerHigh = 127;
        for (const auto& [controller, range] : conditions[k])
        {
            expected.setOpcode ("locc" + juce::String (controller), juce::String (range.first));
            expected.setOpcode ("hicc" + juce::String (controller), juce::String (range.second));
            layerSettings.ccTriggerController = controller;
            layerSettings.ccTriggerLow = range.first;
            layerSettings.ccTriggerHigh = range.second;
        }
        sfz::SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (expected, layerSettings);

        const auto& header = built.group ((int) k);
        juce::StringArray want, got;
        for (const auto& opcode : expected.opcodes)
            want.add (opcode.name + "=" + opcode.value);
        for (const auto& opcode : header.opcodes)
            got.add (opcode.name + "=" + opcode.value);
        EXPECT_EQ (got.joinIntoString (" "), want.joinIntoString (" "));

        for (const auto& opcode : header.opcodes)
            EXPECT_EQ (header.getLastOpcodeValue (opcode.name), expected.getLastOpcodeValue (opcode.name))
                << opcode.name;
    }
}

// A note's transpose moves the keys of its own layers' regions, as the editor's bake does over the whole
// document for those layers' groups, and nothing else; out-of-range transposes are clamped alike.
TEST (SfzCanonicalSavePasses, NoteTransposeMovesTheKeysOfItsLayersAlone)
{
    auto instrument = makeInstrument (5, InstrumentPlaybackMode::drums);
    for (const auto row : { 1, 2 })
        instrument.regions[(std::size_t) row].region.ccConditions = { { 1, 0, 63, false } };
    instrument.structure.drumNotes = { drumNote (36, { layer ({ 0 }) }),
                                       drumNote (38, { layer ({ 1, 2 }), layer ({ 3 }) }),
                                       drumNote (40, { layer ({ 4 }) }) };
    const sfz::SfzWriter writer;

    for (const auto transpose : { -30, -3, 0, 5 })
    {
        SCOPED_TRACE (transpose);
        GroupPlaybackState state;
        state.mode = InstrumentPlaybackMode::drums;
        auto moved = volume (-1.0);
        moved.transpose = transpose;
        state.noteSettings = { { 36, volume (-1.0), false }, { 38, moved, false }, { 40, volume (-2.0), false } };
        const auto built = build (&instrument, &state);

        auto unmoved = state;
        unmoved.noteSettings[1].settings.transpose = 0;
        auto expected = build (&instrument, &unmoved);
        const auto before = writer.writeToString (expected.document, expected.label);
        for (const auto group : { "__velmora_group_2", "__velmora_group_3" })
            sfz::SfzDocumentEditor().bakeGroupMappingTranspose (expected.document, group, transpose);

        const auto text = writer.writeToString (built.document, built.label);
        EXPECT_EQ (text, writer.writeToString (expected.document, expected.label));
        EXPECT_EQ (text == before, transpose == 0);
    }
}

TEST (SfzCanonicalSavePasses, CrossfadesBetweenNeighbouringToneGroups)
{
    auto instrument = makeInstrument (4, InstrumentPlaybackMode::tone);
    instrument.structure.toneGroups = { toneGroup ("Low", 1, { 0 }), toneGroup ("High", 2, { 1 }),
                                        toneGroup ("Top", 3, { 2 }), toneGroup ("Alone", 4, { 3 }) };

    const auto layerOn = [] (int controller, int low, int high, float percent)
    {
        GroupRuntimeSettings settings;
        settings.ccTriggerController = controller;
        settings.ccTriggerLow = low;
        settings.ccTriggerHigh = high;
        settings.ccCrossfade.percent = percent;
        return settings;
    };

    const struct
    {
        const char* name;
        std::vector<GroupRuntimeSettings> layers; // groups Low, High, Top, Alone in order
        const char* fades;                        // per group: "in a-b" / "out a-b" / "-"
    } cases[] = {
        { "two halves at 20 %", { layerOn (1, 0, 63, 20.0f), layerOn (1, 64, 127, 20.0f) }, "out 51-76|in 51-76" },
        { "reversed ranges read ordered",
          { layerOn (1, 63, 0, 20.0f), layerOn (1, 127, 64, 20.0f) },
          "out 51-76|in 51-76" },
        { "other controllers are no neighbours", { layerOn (1, 0, 63, 20.0f), layerOn (2, 64, 127, 20.0f) }, "-|-" },
        // A side without crossfade width gives its neighbour's ramp no length: it takes one step.
        { "a fade that collapses takes one step",
          { layerOn (1, 0, 63, 0.0f), layerOn (1, 64, 127, 0.0002f) },
          "-|in 64-65" },
        { "a collapsed fade at the top stays at 127",
          { layerOn (1, 0, 126, 0.0f), layerOn (1, 127, 127, 0.0002f) },
          "-|in 127-127" },
        { "only one side with width", { layerOn (1, 0, 63, 0.0f), layerOn (1, 64, 127, 20.0f) }, "-|in 64-76" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupPlaybackState state;
        const char* names[] = { "Low", "High", "Top", "Alone" };
        for (std::size_t i = 0; i < c.layers.size(); ++i)
            state.groupSettings.push_back ({ names[i], c.layers[i], false });

        const auto built = build (&instrument, &state);
        juce::StringArray fades;
        for (int k = 0; k < static_cast<int> (c.layers.size()); ++k)
        {
            const auto& group = built.group (k);
            juce::String text;
            for (int cc = 0; cc < 128; ++cc)
            {
                const auto n = juce::String (cc);
                if (group.hasOpcode ("xfin_locc" + n))
                    text << "in " << group.getLastOpcodeValue ("xfin_locc" + n) << "-"
                         << group.getLastOpcodeValue ("xfin_hicc" + n);
                if (group.hasOpcode ("xfout_locc" + n))
                    text << "out " << group.getLastOpcodeValue ("xfout_locc" + n) << "-"
                         << group.getLastOpcodeValue ("xfout_hicc" + n);
            }
            fades.add (text.isEmpty() ? "-" : text);
        }
        EXPECT_EQ (fades.joinIntoString ("|"), c.fades);
    }
}

TEST (SfzCanonicalSavePasses, OneShotTriggersAreNormalised)
{
    const struct
    {
        const char* trigger;
        const char* loopMode;
        const char* expectedTrigger;
        const char* expectedLoopMode;
    } cases[] = {
        { "OneShot", "loop_continuous", "one_shot", "loop_continuous" },
        { nullptr, " One_Shot", "one_shot", "" },
        { nullptr, "loop_continuous", "", "loop_continuous" },
        { "release", "oneshot", "release", "oneshot" }, // a release sample stays one, played to its end
        { "attack", "oneshot", "one_shot", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.trigger) + "/" + c.loopMode);
        sfz::SfzDocument output;
        auto& block = output.addBlock (sfz::SfzHeaderType::region, 0);
        if (c.trigger != nullptr)
            block.setOpcode ("trigger", c.trigger);
        block.setOpcode ("loop_mode", c.loopMode);
        juce::String label;
        SfzCanonicalSavePasses::apply (sfz::SfzDocumentEditor(), {}, nullptr, nullptr, {}, output, label, {}, nullptr);

        const auto& region = output.blocks.back();
        EXPECT_EQ (region.getLastOpcodeValue ("trigger"), c.expectedTrigger);
        EXPECT_EQ (region.getLastOpcodeValue ("loop_mode"), c.expectedLoopMode);
        EXPECT_EQ (output.blocks.front().type, sfz::SfzHeaderType::global) << "the racks need a global";
    }
}

TEST (SfzCanonicalSavePasses, ReleaseEnvelopeVersionOnlyWhereEveryRegionComesFromAMarkedGroup)
{
    sfz::SfzDocument source;
    for (const auto* version : { "2", "2", "1" })
        source.addBlock (sfz::SfzHeaderType::group, 1).setOpcode ("brevont_release_envelope_version", version);

    // Regions 0, 1 and 4 from the marked groups 1 and 2; region 2 from the unmarked group 3; region 3
    // names its group by label, which gives no source group number.
    auto instrument = makeInstrument (5, InstrumentPlaybackMode::tone);
    instrument.regions[3].region.groupId = "Strings";
    instrument.regions[4].region.groupId = "__velmora_group_2";
    instrument.structure.toneGroups = { toneGroup ("Marked", 1, { 0, 1 }), toneGroup ("Mixed", 2, { 4, 2 }),
                                        toneGroup ("Label", 3, { 3 }), toneGroup ("Empty", 0, {}) };

    const auto built = build (&instrument, nullptr, source);
    juce::StringArray versions;
    for (int k = 0; k < 4; ++k)
        versions.add (built.group (k).getLastOpcodeValue ("brevont_release_envelope_version"));
    EXPECT_EQ (versions.joinIntoString ("|"), "2|||");
}

TEST (SfzCanonicalSavePasses, RacksOnTheGlobalAndGroupEffectsByName)
{
    fx::FxState master;
    master.slots[(std::size_t) fx::FxState::numSlotsPerRack * 2].type = fx::EffectType::reverb;
    fx::FxState groupRack;
    groupRack.slots[(std::size_t) fx::FxState::numSlotsPerRack].type = fx::EffectType::delay;

    auto tone = makeInstrument (2, InstrumentPlaybackMode::tone);
    auto second = toneGroup ("Second", 9, { 1 });
    second.runtimeGroupNames = { "Alias" };
    tone.structure.toneGroups = { toneGroup ("First", 1, { 0 }), second };
    const fx::GroupFxStateMap toneMap{ { "__velmora_group_1", groupRack }, { "Alias", groupRack } };

    auto drums = makeInstrument (3, InstrumentPlaybackMode::drums);
    drums.structure.drumNotes = { drumNote (36, { layer ({ 0 }) }), drumNote (38, { layer ({ 1 }), layer ({ 2 }) }) };
    const fx::GroupFxStateMap drumMap{ { "note:38", groupRack } };

    const struct
    {
        const char* name;
        const PlaybackInstrument* instrument;
        const fx::GroupFxStateMap* map;
        const char* groupRacks; // per group block: its first group slot
    } cases[] = {
        { "tone", &tone, &toneMap, "delay|delay" },
        { "drums", &drums, &drumMap, "|delay|delay" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto built = build (c.instrument, nullptr, {}, master, c.map);
        EXPECT_EQ (built.document.blocks.front().getLastOpcodeValue (sfz::getFxOpcode (fx::RackType::master, 0)),
                   "reverb");
        juce::StringArray racks;
        for (const auto& block : built.document.blocks)
            if (block.type == sfz::SfzHeaderType::group)
                racks.add (block.getLastOpcodeValue (sfz::getFxOpcode (fx::RackType::group, 0)));
        EXPECT_EQ (racks.joinIntoString ("|"), c.groupRacks);
    }
}

TEST (SfzCanonicalSavePasses, RoundRobinLanesKeepEveryRegionOnce)
{
    // A laned group, a region shared with the next group and a nameless group whose regions follow the
    // last group: the round-robin rewrite keeps each region once and in the order of the index list.
    auto instrument = makeInstrument (5, InstrumentPlaybackMode::tone);
    auto nameless = toneGroup ("", 0, { 4 });
    nameless.sourceLabel = {};
    instrument.structure.toneGroups = {
        toneGroup ("Lead", 1, {}, { sequentialLane (1, 2, { 0, 2 }, 1), sequentialLane (2, 2, { 1 }, 1) }),
        toneGroup ("Pad", 2, { 2, 3 }), nameless
    };
    instrument.structure.toneGroups[0].lanes[0].name = "RR1";
    instrument.structure.toneGroups[0].lanes[1].name = "RR2";

    const auto built = build (&instrument, nullptr);
    juce::StringArray samples;
    for (const auto& block : built.document.blocks)
        if (block.type == sfz::SfzHeaderType::region)
            samples.add (block.getLastOpcodeValue ("sample") + ":" + block.getLastOpcodeValue ("seq_position"));
    EXPECT_EQ (samples.joinIntoString (" "), "r0.wav:1 r1.wav:2 r2.wav:1 r3.wav: r4.wav:");

    juce::StringArray indices;
    for (const auto index : built.indices)
        indices.add (juce::String (index));
    EXPECT_EQ (indices.joinIntoString (" "), "0 1 2 3 4");
    EXPECT_EQ (built.groupLabels(), "Lead|Pad");
}
} // namespace
} // namespace velmora::engine
