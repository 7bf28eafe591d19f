#include "settings/defaults/DefaultsStore.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "sfz/settings/ModeDefaults.h"
#include "tests/plugin/processor/VelmoraAudioProcessorInstrumentFixture.h"
#include "tests/support/InstrumentStructureBuilders.h"
#include "tests/support/TestCaseName.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
using VelmoraAudioProcessorQueries = VelmoraAudioProcessorInstrumentTest;

fx::FxSlotState& slotOf (fx::FxState& state, fx::RackType rack, int slot)
{
    return state.slots[static_cast<size_t> (fx::FxState::slotIndex (rack, slot))];
}

GroupRuntimeSettings loudSettings()
{
    GroupRuntimeSettings settings;
    settings.volumeDb = 4.5;
    settings.pan = -30.0;
    settings.transpose = 7;
    return settings;
}
} // namespace

TEST_F (VelmoraAudioProcessorQueries, WithNothingLoadedEveryQueryGivesEmptyOrNeutralValues)
{
    auto processor = makeProcessorOnPool();

    EXPECT_EQ (processor->getLoadedSfzName(), "");
    EXPECT_EQ (processor->getLoadedSfzFile(), juce::File());
    EXPECT_TRUE (processor->getLoadedGroupNames().isEmpty());

    const auto structure = processor->getLoadedInstrumentStructure();
    EXPECT_TRUE (structure.toneGroups.empty() && structure.drumNotes.empty() && structure.regions.empty());
    EXPECT_EQ (structure.microtuning.key, 60);

    // Neutral records, not the mode's defaults (which differ from them, or the check would prove nothing).
    const auto toneDefaults = hardcoded_defaults::makeForMode (InstrumentPlaybackMode::tone).group;
    ASSERT_NE (toneDefaults, GroupRuntimeSettings());
    EXPECT_EQ (processor->getLoadedGroupRuntimeSettings ("Anything"), GroupRuntimeSettings());
    EXPECT_EQ (processor->getLoadedNoteRuntimeSettings (36), GroupRuntimeSettings());
    EXPECT_EQ (processor->getLoadedGlobalRuntimeSettings(),
               engine::RuntimeSettingsReader().readGlobalSettings ({}, InstrumentPlaybackMode::tone, true));
}

TEST_F (VelmoraAudioProcessorQueries, TheLoadedInstrumentIsReadFromThePublishedSnapshotsAndTheDocument)
{
    auto processor = makeProcessorOnPool();
    const auto file = writeSfz ("Keys.sfz", "// Velmora: Tone\n<global> volume=-3\n"
                                            "<group> group_label=Soft volume=-8 <region> sample=tone.wav key=60\n"
                                            "<group> group_label=Hard <region> sample=tone.wav key=62\n");
    load (*processor, file);

    EXPECT_EQ (processor->getLoadedSfzName(), "Keys.sfz");
    EXPECT_EQ (processor->getLoadedSfzFile(), file);
    EXPECT_EQ (processor->getLoadedGroupNames().joinIntoString ("|"), "__velmora_group_1|__velmora_group_2");
    EXPECT_EQ (processor->getLoadedInstrumentStructure().regions.size(), 2u);
    EXPECT_DOUBLE_EQ (processor->getLoadedGlobalRuntimeSettings().volumeDb, -3.0);
    EXPECT_DOUBLE_EQ (processor->getLoadedGroupRuntimeSettings ("Soft").volumeDb, -8.0);

    // A stored edit changes what plays, not the document the queries read.
    processor->setGroupRuntimeSettings ("Soft", loudSettings());
    EXPECT_DOUBLE_EQ (processor->getEngine().getPlaybackState()->getSettingsForGroup ("__velmora_group_1").volumeDb,
                      4.5);
    EXPECT_DOUBLE_EQ (processor->getLoadedGroupRuntimeSettings ("Soft").volumeDb, -8.0);
}

TEST_F (VelmoraAudioProcessorQueries, AToneGroupStandingForSeveralRuntimeGroupsUpdatesThemAllInOneSnapshot)
{
    auto processor = makeProcessorOnPool();
    auto& engine = processor->getEngine();
    auto instrument = std::make_shared<engine::PlaybackInstrument>();
    instrument->structure.toneGroups = { velmora::test::namedToneGroup ("Strings", "strings", 1,
                                                                        { "Violins", "Cellos" }),
                                         velmora::test::namedToneGroup ("Pads", "pads", 2, { "Pads" }) };
    engine.publishInstrument (instrument);
    auto initial = std::make_shared<engine::GroupPlaybackState>();
    initial->groupSettings.push_back ({ "Cellos", GroupRuntimeSettings(), false });
    initial->groupSettings.push_back ({ "Pads", GroupRuntimeSettings(), false });
    engine.publishPlaybackState (initial);
    const auto documentBefore = engine.document.blocks.size();

    processor->setGroupRuntimeSettings ("  strings ", loudSettings());

    const auto state = engine.getPlaybackState();
    ASSERT_NE (state, initial);
    EXPECT_EQ (state->getSettingsForGroup ("Violins"), loudSettings());
    EXPECT_EQ (state->getSettingsForGroup ("Cellos"), loudSettings());
    EXPECT_EQ (state->getSettingsForGroup ("Pads"), GroupRuntimeSettings()) << "other groups keep theirs";
    ASSERT_EQ (state->groupSettings.size(), 3u) << "Cellos replaced in place, Violins appended";
    EXPECT_EQ (state->groupSettings[0].groupName, "Cellos");
    EXPECT_TRUE (state->groupSettings[0].explicitlySet);
    EXPECT_EQ (initial->getSettingsForGroup ("Cellos"), GroupRuntimeSettings()) << "the published one is not changed";
    EXPECT_EQ (engine.document.blocks.size(), documentBefore);

    for (const auto* blank : { "", "   ", "\t" })
    {
        processor->setGroupRuntimeSettings (blank, GroupRuntimeSettings());
        EXPECT_EQ (engine.getPlaybackState(), state) << "a blank name publishes nothing";
    }
}

TEST_F (VelmoraAudioProcessorQueries, APastedGroupPlaysAndIsSavedWithTheInstrument)
{
    auto processor = makeProcessorOnPool();
    load (*processor, writeSfz ("Keys.sfz", "<group> group_label=Soft <region> sample=tone.wav key=60\n"));
    const auto copied = sfz::SfzGroupClipboard::copyGroup (processor->getEngine().document, "Soft");
    ASSERT_TRUE (copied.has_value());

    juce::String error;
    ASSERT_TRUE (processor->pasteGroupFromClipboard (*copied, "Soft copy", {}, false, &error)) << error;
    EXPECT_EQ (processor->getLoadedInstrumentStructure().regions.size(), 2u);
    EXPECT_THAT (savedState (*processor).sfzDocumentText.toStdString(), ::testing::HasSubstr ("Soft copy"));

    const auto instrument = processor->getEngine().getInstrument();
    EXPECT_FALSE (processor->pasteGroupFromClipboard (*copied, "  ", {}, false, &error));
    EXPECT_EQ (error, "Could not paste group.");
    EXPECT_EQ (processor->getEngine().getInstrument(), instrument);
}

struct InitialFxCase
{
    const char* name;
    bool marker;         // the document carries the program's marker
    bool storedDefaults; // a defaults file stores the mode's effects
};

class VelmoraAudioProcessorInitialFx : public VelmoraAudioProcessorInstrumentTest,
                                       public ::testing::WithParamInterface<InitialFxCase>
{
};

// A file of this program fills its empty send slots from the mode's defaults; one written for other
// players plays the effects it states and no others, whatever the defaults hold.
TEST_P (VelmoraAudioProcessorInitialFx, ANewDocumentStartsWithItsOwnEffectsAndOnlyTheOwnFileTakesDefaultSends)
{
    const auto& c = GetParam();
    auto defaults = defaults_store::makeHardcodedDefaults (InstrumentPlaybackMode::tone);
    ASSERT_EQ (slotOf (defaults.fx, fx::RackType::send, 0).type, fx::EffectType::reverb);

    if (c.storedDefaults)
    {
        slotOf (defaults.fx, fx::RackType::send, 0).amount = 0.75f;
        slotOf (defaults.fx, fx::RackType::send, 2).type = fx::EffectType::delay;
        slotOf (defaults.fx, fx::RackType::master, 0).type = fx::EffectType::eq;
        ASSERT_TRUE (defaults_store::saveForMode (InstrumentPlaybackMode::tone, defaults));
        defaults = *defaults_store::loadForMode (InstrumentPlaybackMode::tone);
    }

    // The document's own effects: a chorus in send slot 2 and a compressor on the master rack.
    const juce::String text = juce::String (c.marker ? "// Velmora: Tone\n" : "// by hand\n") +
                              "<global> brevont_send_fx2=chorus brevont_master_fx1=compressor\n"
                              "<region> sample=tone.wav\n";
    auto processor = makeProcessorOnPool();
    load (*processor, writeSfz ("Doc.sfz", text));
    ASSERT_EQ (processor->getEngine().useModeDefaults, ! c.marker);

    const auto initial = processor->makeInitialFxStateForLoadedDocument();

    auto expected = processor->getEngine().fxState;
    ASSERT_EQ (slotOf (expected, fx::RackType::send, 1).type, fx::EffectType::chorus);
    ASSERT_EQ (slotOf (expected, fx::RackType::master, 0).type, fx::EffectType::compressor);
    if (! c.marker)
    {
        EXPECT_EQ (initial, expected) << "the document's own effects alone";
        return;
    }

    for (const int slot : { 0, 2, 3 })
        slotOf (expected, fx::RackType::send, slot) = slotOf (defaults.fx, fx::RackType::send, slot);
    EXPECT_EQ (initial, expected) << "empty send slots from the defaults; the rest the document's own";
}

const InitialFxCase initialFxCases[] = {
    { "no marker, built-in defaults", false, false },
    { "no marker, stored defaults", false, true },
    { "marker, built-in defaults", true, false },
    { "marker, stored defaults", true, true },
};

INSTANTIATE_TEST_SUITE_P (Table, VelmoraAudioProcessorInitialFx, ::testing::ValuesIn (initialFxCases),
                          [] (const auto& info) { return velmora::test::makeTestCaseName (info.param.name); });
} // namespace velmora::plugin::test
