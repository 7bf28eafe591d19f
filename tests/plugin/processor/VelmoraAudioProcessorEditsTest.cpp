#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "fx/FxParameterTables.h"
#include "tests/plugin/processor/MessageThread.h"
#include "tests/plugin/processor/VelmoraAudioProcessorInstrumentFixture.h"
#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace velmora::plugin::test
{
namespace
{
using VelmoraAudioProcessorEdits = VelmoraAudioProcessorInstrumentTest;

GroupRuntimeSettings withVolume (double volumeDb)
{
    GroupRuntimeSettings settings;
    settings.volumeDb = volumeDb;
    return settings;
}

/** A tone instrument of the given number of groups "G1" ..., group k on key k. */
juce::String manyGroups (int count)
{
    juce::String text ("// Velmora: Tone\n");
    for (int k = 1; k <= count; ++k)
        text << "<group> group_label=G" << k << "\n<region> sample=tone.wav key=" << k << "\n";
    return text;
}

TEST_F (VelmoraAudioProcessorEdits, ASelectionOverSixtyFourGroupsPublishesOneState)
{
    auto processor = makeProcessorOnPool();
    load (*processor, writeSfz ("many.sfz", manyGroups (64)));
    auto& engine = processor->getEngine();
    const auto before = engine.getPlaybackState();
    const auto publishes = engine.getPlaybackStatePublishCount();

    PlaybackStateEdits edits;
    for (int k = 1; k <= 64; ++k)
    {
        edits.groupSettings.push_back ({ "G" + juce::String (k), withVolume (-0.25 * k) });
        edits.groupEnabled.push_back ({ " g" + juce::String (k) + " ", k % 2 == 0 });
    }
    edits.groupSettings.push_back ({ "G7", withVolume (-30.0) }); // the later edit of a group wins

    ASSERT_TRUE (processor->applyPlaybackStateEdits (edits));
    EXPECT_EQ (engine.getPlaybackStatePublishCount(), publishes + 1);

    const auto state = engine.getPlaybackState();
    const auto instrument = engine.getInstrument();
    for (int k = 1; k <= 64; ++k)
    {
        SCOPED_TRACE (k);
        const auto targets = engine::PlaybackInstrumentQueries::resolveToneRuntimeTargets (instrument, "G" + juce::String (k));
        ASSERT_EQ (targets.size(), 1);
        EXPECT_EQ (state->getSettingsForGroup (targets[0]).volumeDb, k == 7 ? -30.0 : -0.25 * k);
        EXPECT_EQ (state->isGroupDisabled (targets[0]), k % 2 != 0);
    }
    EXPECT_EQ (before->disabledGroups.size(), 0) << "the published state is copied, never changed";
}

TEST_F (VelmoraAudioProcessorEdits, EditsOfDrumNotesAndOfNothing)
{
    struct Case
    {
        const char* name;
        PlaybackStateEdits edits;
        bool published;
    };
    const Case cases[] = {
        { "no edits", {}, false },
        { "only blank names", { { { "  ", withVolume (-6.0) } }, {}, { { "", false } } }, false },
        { "notes, one past the keyboard", { {}, { { 36, withVolume (-6.0) }, { 300, withVolume (-9.0) } }, {} }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessorOnPool();
        load (*processor,
              writeSfz ("kit.sfz", "// Velmora: Drums\n<group> group_label=Kick\n<region> sample=tone.wav key=36\n"),
              InstrumentPlaybackMode::drums);
        auto& engine = processor->getEngine();
        const auto before = engine.getPlaybackState();
        const auto publishes = engine.getPlaybackStatePublishCount();

        EXPECT_EQ (processor->applyPlaybackStateEdits (c.edits), c.published);
        EXPECT_EQ (engine.getPlaybackStatePublishCount(), publishes + (c.published ? 1 : 0));
        if (! c.published)
        {
            EXPECT_EQ (engine.getPlaybackState(), before);
            continue;
        }
        const auto state = engine.getPlaybackState();
        EXPECT_EQ (state->mode, InstrumentPlaybackMode::drums);
        EXPECT_EQ (state->getSettingsForNote (36).volumeDb, -6.0);
        EXPECT_EQ (state->getSettingsForNote (127).volumeDb, -9.0);
    }
}

//==================================================================================================
fx::FxSlotState slotWith (fx::EffectType type, float amount, std::initializer_list<std::pair<int, float>> params = {})
{
    fx::FxSlotState slot;
    slot.type = type;
    slot.amount = amount;
    for (const auto& [index, value] : params)
        slot.params[(size_t) index] = value;
    return slot;
}

const fx::FxParameterDefinition& rowOf (fx::EffectType type, int index)
{
    return fx::getParameterDefinitions (type)[(size_t) index];
}

/** What a slot given 0 for every parameter but the listed ones holds once limited: each row's value
    within the row's range. */
fx::FxSlotState limitedSlot (fx::EffectType type, float amount, std::initializer_list<std::pair<int, float>> params = {})
{
    auto slot = slotWith (type, amount);
    const auto rows = fx::getParameterDefinitions (type);
    for (size_t i = 0; i < rows.size(); ++i)
        slot.params[i] = std::clamp (0.0f, rows[i].minimum, rows[i].maximum);
    for (const auto& [index, value] : params)
        slot.params[(size_t) index] = value;
    return slot;
}

TEST_F (VelmoraAudioProcessorEdits, FxSlotValuesAreLimitedToTheirEffectsTable)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto delay = fx::EffectType::delay;
    struct Case
    {
        const char* name;
        juce::String target;
        fx::RackType rack;
        int slot;
        fx::FxSlotState given;
        fx::FxSlotState expected;
    };
    const Case cases[] = {
        { "send amount 1.7", {}, fx::RackType::send, 0, slotWith (fx::EffectType::reverb, 1.7f),
          limitedSlot (fx::EffectType::reverb, 1.0f) },
        { "master effect 9", {}, fx::RackType::master, 3, slotWith (static_cast<fx::EffectType> (9), 0.5f, { { 0, 3.0f } }),
          slotWith (fx::EffectType::none, 0.5f) },
        { "shared group rack: past a row's maximum, not a number, past the table", {}, fx::RackType::group, 1,
          slotWith (delay, nan, { { 0, 1.0e6f }, { 1, nan }, { 24, 5.0f } }),
          limitedSlot (delay, 0.0f, { { 0, rowOf (delay, 0).maximum }, { 1, rowOf (delay, 1).defaultValue } }) },
        { "a group's own rack: a negative amount", " Lead ", fx::RackType::group, 2,
          slotWith (fx::EffectType::chorus, -0.5f, { { 0, rowOf (fx::EffectType::chorus, 0).minimum - 1.0f } }),
          limitedSlot (fx::EffectType::chorus, 0.0f, { { 0, rowOf (fx::EffectType::chorus, 0).minimum } }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessorOnPool();
        load (*processor, writeSfz ("keys.sfz", "// Velmora: Tone\n<group> group_label=Lead\n<region> sample=tone.wav\n"));
        auto& fxEngine = processor->getFxEngine();

        ASSERT_TRUE (processor->setFxSlot (c.target, c.rack, c.slot, c.given));

        const auto index = (size_t) fx::FxState::slotIndex (c.rack, c.slot);
        const auto saved = savedState (*processor);
        if (c.target.trim().isEmpty())
        {
            EXPECT_EQ (fxEngine.getState().slots[index], c.expected);
            ASSERT_TRUE (saved.fxState.has_value());
            EXPECT_EQ (saved.fxState->slots[index], c.expected);
        }
        else
        {
            const auto groups = fxEngine.getGroupStates();
            ASSERT_EQ (groups.count ("Lead"), 1u);
            EXPECT_EQ (groups.at ("Lead").slots[index], c.expected);
            EXPECT_EQ (saved.groupFxStates.at ("Lead").slots[index], c.expected);
        }
    }
}

TEST_F (VelmoraAudioProcessorEdits, FxSlotOutsideTheRacksChangesNothing)
{
    auto processor = makeProcessorOnPool();
    const auto before = processor->getFxEngine().getState();
    const auto reverb = slotWith (fx::EffectType::reverb, 0.5f);

    EXPECT_FALSE (processor->setFxSlot ({}, fx::RackType::send, 4, reverb));
    EXPECT_FALSE (processor->setFxSlot ({}, fx::RackType::master, -1, reverb));
    EXPECT_FALSE (processor->setFxSlot ({}, static_cast<fx::RackType> (7), 0, reverb));
    EXPECT_EQ (processor->getFxEngine().getState(), before);
    EXPECT_TRUE (processor->getFxEngine().getGroupStates().empty());
}

using VelmoraAudioProcessorFxEdits = VelmoraAudioProcessorRender;

// The limited slot is what the effect runs: a compressor whose makeup was given past its row plays at
// the row's +24 dB (the constant level stays below its threshold, so only the makeup acts).
TEST_F (VelmoraAudioProcessorFxEdits, TheLimitedSlotIsWhatTheEffectPlays)
{
    auto processor = makePrepared (48000.0, 512);
    publishConstant (*processor, 0.05f);
    const auto compressor = fx::EffectType::compressor;
    const auto given = slotWith (compressor, 0.0f, { { 0, 50.0f }, { 1, 3.0f }, { 2, 2.0f }, { 3, 200.0f }, { 4, 100.0f },
                                                     { 5, 500.0f } });
    ASSERT_TRUE (processor->setFxSlot ({}, fx::RackType::master, 0, given));
    for (int i = 0; i < 1000 && worker->runPass(); ++i)
    {
    }
    ASSERT_FALSE (processor->getFxEngine().isPreparationPending());

    render (*processor, 512, midiOf ({ { 0, noteOn (60) } }));
    for (int i = 0; i < 20; ++i)
        render (*processor, 512);
    const auto output = render (*processor, 512);
    EXPECT_NEAR (output.getMagnitude (0, 0, 512), 0.05f * std::pow (10.0f, 24.0f / 20.0f), 0.05f);
}

TEST_F (VelmoraAudioProcessorEdits, RenamedGroupTakesItsEffectRackAlong)
{
    auto processor = makeProcessorOnPool();
    load (*processor, writeSfz ("keys.sfz", "// Velmora: Tone\n<group> group_label=Lead\n<region> sample=tone.wav\n"
                                            "<group> group_label=Pad\n<region> sample=tone.wav key=40\n"));
    const auto reverb = slotWith (fx::EffectType::reverb, 0.5f);
    ASSERT_TRUE (processor->setFxSlot ("Lead", fx::RackType::group, 0, reverb));
    ASSERT_TRUE (processor->setFxSlot ("Pad", fx::RackType::group, 1, reverb));

    juce::String error;
    ASSERT_TRUE (processor->renameGroup ("Lead", "Solo", &error)) << error;

    const auto groups = processor->getFxEngine().getGroupStates();
    EXPECT_EQ (groups.count ("Lead"), 0u);
    ASSERT_EQ (groups.count ("Solo"), 1u);
    EXPECT_EQ (groups.at ("Solo").slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)].type,
               fx::EffectType::reverb);
    EXPECT_EQ (groups.at ("Pad").slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 1)].type,
               fx::EffectType::reverb);

    EXPECT_FALSE (processor->renameGroup ("Solo", "pad", &error));
    EXPECT_EQ (error, "Could not rename group.");
    EXPECT_EQ (processor->getFxEngine().getGroupStates(), groups);
}

// Racks named by group numbers go with their groups when the groups are reordered; a labelled group's
// rack, named by its label, stays. Keys tell the groups apart: 60 and 62 unlabelled, 64 "Lead".
TEST_F (VelmoraAudioProcessorEdits, ReorderedGroupsTakeTheirNumberedEffectRacksAlong)
{
    const auto slot0 = (size_t) fx::FxState::slotIndex (fx::RackType::group, 0);
    const auto numbered = [] (int n) { return "__velmora_group_" + juce::String (n); };
    struct Case
    {
        const char* what;
        std::vector<int> order;                   // group numbers, first to last
        std::map<juce::String, fx::EffectType> racks; // expected afterwards, and nothing else
    };
    const Case cases[] = {
        { "the unlabelled groups swapped", { 2, 1, 3 },
          { { numbered (1), fx::EffectType::chorus }, { numbered (2), fx::EffectType::delay },
            { "Lead", fx::EffectType::phaser }, { numbered (3), fx::EffectType::eq } } },
        { "the labelled group first", { 3, 1, 2 },
          { { numbered (2), fx::EffectType::delay }, { numbered (3), fx::EffectType::chorus },
            { "Lead", fx::EffectType::phaser }, { numbered (1), fx::EffectType::eq } } },
        { "the same order", { 1, 2, 3 },
          { { numbered (1), fx::EffectType::delay }, { numbered (2), fx::EffectType::chorus },
            { "Lead", fx::EffectType::phaser }, { numbered (3), fx::EffectType::eq } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessorOnPool();
        load (*processor, writeSfz ("three.sfz", "// Velmora: Tone\n<group>\n<region> sample=tone.wav key=60\n"
                                                 "<group>\n<region> sample=tone.wav key=62\n"
                                                 "<group> group_label=Lead\n<region> sample=tone.wav key=64\n"));
        ASSERT_TRUE (processor->setFxSlot (numbered (1), fx::RackType::group, 0, slotWith (fx::EffectType::delay, 0.5f)));
        ASSERT_TRUE (processor->setFxSlot (numbered (2), fx::RackType::group, 0, slotWith (fx::EffectType::chorus, 0.5f)));
        ASSERT_TRUE (processor->setFxSlot ("Lead", fx::RackType::group, 0, slotWith (fx::EffectType::phaser, 0.5f)));
        // The labelled group's number names a rack too (the editor's settings travel under it).
        ASSERT_TRUE (processor->setFxSlot (numbered (3), fx::RackType::group, 0, slotWith (fx::EffectType::eq, 0.5f)));

        juce::String error;
        ASSERT_TRUE (processor->setToneGroupOrder (c.order, &error)) << error;

        for (const auto& [where, racks] : { std::pair ("playing", processor->getFxEngine().getGroupStates()),
                                            std::pair ("saved", savedState (*processor).groupFxStates) })
        {
            SCOPED_TRACE (where);
            ASSERT_EQ (racks.size(), c.racks.size());
            for (const auto& [name, effect] : c.racks)
            {
                ASSERT_EQ (racks.count (name), 1u) << name;
                EXPECT_EQ (racks.at (name).slots[slot0].type, effect) << name;
            }
        }
    }

    // A refused order moves nothing.
    auto processor = makeProcessorOnPool();
    load (*processor, writeSfz ("two.sfz", "// Velmora: Tone\n<group>\n<region> sample=tone.wav key=60\n"
                                           "<group>\n<region> sample=tone.wav key=62\n"));
    ASSERT_TRUE (processor->setFxSlot (numbered (1), fx::RackType::group, 0, slotWith (fx::EffectType::delay, 0.5f)));
    const auto racks = processor->getFxEngine().getGroupStates();
    juce::String error;
    EXPECT_FALSE (processor->setToneGroupOrder ({ 1, 1 }, &error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (processor->getFxEngine().getGroupStates(), racks);
}

//==================================================================================================
struct StubEditor final : juce::AudioProcessorEditor
{
    explicit StubEditor (juce::AudioProcessor& processor) : juce::AudioProcessorEditor (processor) {}
    void paint (juce::Graphics&) override {}
};

TEST_F (VelmoraAudioProcessorEdits, AnEditorOnlyFromTheFactory)
{
    auto bare = makeProcessorOnPool();
    EXPECT_FALSE (bare->hasEditor());
    EXPECT_EQ (bare->createEditor(), nullptr);

    VelmoraAudioProcessor* askedFor = nullptr;
    VelmoraAudioProcessor::Options options;
    options.pool = &pool;
    options.temporaryRoot = root.getChildFile ("Temp");
    options.editorFactory = [&askedFor] (VelmoraAudioProcessor& processor) -> juce::AudioProcessorEditor*
    {
        askedFor = &processor;
        return new StubEditor (processor);
    };
    VelmoraAudioProcessor withEditor (options);

    EXPECT_TRUE (withEditor.hasEditor());
    // On a message thread, as a host makes its editors: the timer an editor starts then gets JUCE's timer
    // thread running, where without one it would leave that thread unstarted for every later test.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        GTEST_SKIP() << "another message thread exists in this process";
    MessageThread messageThread;
    MessageThread::run (
        [&]
        {
            const std::unique_ptr<juce::AudioProcessorEditor> editor (withEditor.createEditor());
            EXPECT_NE (dynamic_cast<StubEditor*> (editor.get()), nullptr);
        });
    EXPECT_EQ (askedFor, &withEditor);
}
} // namespace
} // namespace velmora::plugin::test
