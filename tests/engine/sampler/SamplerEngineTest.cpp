#include "engine/sampler/SamplerEngine.h"

#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "sfz/document/SfzParser.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/SfzTextFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using test::SamplerEngineFixture;
using ::testing::HasSubstr;

constexpr const char* threeGroups = R"(<group> group_label=Lead
<region> sample=sample0.wav key=60
<group> group_label=Pad
<region> sample=sample1.wav key=61
<group> group_label=Bass
<region> sample=sample2.wav key=62
)";

juce::String twelveDrumNotes()
{
    juce::String text ("<group>\n");

    for (int note = 36; note < 48; ++note)
        text << "<region> sample=sample0.wav key=" << note << "\n";

    return text;
}

//==================================================================================================
TEST (SamplerEngine, SendBuffersAreAtLeastOneByOneAndOnlyClearedWhenTheSizeStays)
{
    SamplerEngineFixture f;
    auto& engine = *f.engine;

    engine.prepareSendBuffers (0, -1);
    EXPECT_EQ (engine.sendBufferChannels, 1);
    EXPECT_EQ (engine.sendBufferSamples, 1);

    for (size_t i = 0; i < engine.sendBuffers.size(); ++i)
    {
        EXPECT_EQ (engine.sendBuffers[i].getNumChannels(), 1);
        EXPECT_EQ (engine.sendBuffers[i].getNumSamples(), 1);
        EXPECT_EQ (engine.sendBufferPointers[i], &engine.sendBuffers[i]);
    }

    engine.prepareSendBuffers (2, 512);
    const auto* data = engine.sendBuffers[3].getReadPointer (0);
    engine.sendBuffers[3].setSample (1, 511, 0.5f);

    engine.prepareSendBuffers (2, 512);
    EXPECT_EQ (engine.sendBuffers[3].getReadPointer (0), data) << "same size: no new allocation";
    EXPECT_EQ (engine.sendBuffers[3].getSample (1, 511), 0.0f);

    engine.prepareSendBuffers (2, 128);
    EXPECT_EQ (engine.sendBuffers[3].getNumSamples(), 128);
    EXPECT_EQ (engine.sendBuffers[3].getReadPointer (0), data) << "shrinking keeps the allocation";
}

TEST (SamplerEngine, AnEmptyEngineIsToneAndClearingItTwiceIsSafe)
{
    SamplerEngineFixture f;
    auto& engine = *f.engine;

    EXPECT_EQ (engine.getPlaybackMode(), InstrumentPlaybackMode::tone);
    EXPECT_EQ (engine.getInstrument(), nullptr);
    EXPECT_EQ (engine.getPlaybackState(), nullptr);
    EXPECT_TRUE (engine.useModeDefaults);

    engine.clearInstrument();
    engine.clearInstrument();
    EXPECT_EQ (engine.getInstrument(), nullptr);
    EXPECT_TRUE (engine.document.blocks.empty());
    EXPECT_EQ (engine.temporarySampleSession->getFolder().getParentDirectory(),
               f.temp.getFolder().getChildFile ("Temp"));
}

TEST (SamplerEngine, ClearingALoadedInstrumentEmptiesEverythingAndSilencesTheVoices)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz (
        "a.sfz", "// Velmora: Tone\n<global> volume=-3 brevont_master_fx1=reverb\n" + juce::String (threeGroups), 3));
    ASSERT_FALSE (f.engine->useModeDefaults);
    f.noteOn (60);
    ASSERT_GT (f.renderBlocks (1), 0);

    f.engine->pendingSfzLoad.exchange (std::make_shared<PreparedSfzLoad>()).reset();
    f.engine->clearInstrument();

    EXPECT_EQ (f.engine->getInstrument(), nullptr);
    EXPECT_EQ (f.engine->getPlaybackState(), nullptr);
    EXPECT_EQ (f.engine->pendingSfzLoad.load(), nullptr);
    EXPECT_TRUE (f.engine->document.blocks.empty());
    EXPECT_TRUE (f.engine->useModeDefaults);
    EXPECT_EQ (f.engine->fxState, fx::FxState());
    EXPECT_EQ (f.engine->voiceManager.getActiveVoiceCount(), 0);
}

TEST (SamplerEngine, GroupEffectStatesAreReadFromTheDocumentAlsoWithoutAnInstrument)
{
    SamplerEngineFixture f;
    f.engine->document = test::parseSfzText ("<group> brevont_group_fx1=delay\n<region> sample=a.wav\n");

    const auto states = f.engine->getLoadedGroupFxStates();
    ASSERT_EQ (states.count ("__velmora_group_1"), 1u);
    EXPECT_EQ (states.at ("__velmora_group_1").slots[4].type, fx::EffectType::delay);
}

//==================================================================================================
struct RecordedProgress
{
    std::vector<LoadProgress> reports;

    LoadProgressCallback callback()
    {
        return [this] (const LoadProgress& report) { reports.push_back (report); };
    }

    std::vector<juce::String> stages() const
    {
        std::vector<juce::String> result;
        for (const auto& report : reports)
            result.push_back (report.stage);
        return result;
    }
};

TEST (SamplerEngine, ProgressIsReportedStageByStage)
{
    SamplerEngineFixture f;
    const auto file = f.writeSfz ("tone.sfz", threeGroups, 3);
    RecordedProgress tone;

    ASSERT_NE (f.prepare (file, InstrumentPlaybackMode::tone, tone.callback()), nullptr) << f.error;

    const std::vector<LoadProgress> expected = {
        { 0.03, "Parsing SFZ" },
        { 0.12, "Compiling regions" },
        { 0.2, "Preparing samples" },
        { 0.2 + 0.76 / 3.0, "Loading samples: 1 / 3" },
        { 0.2 + 0.76 * 2.0 / 3.0, "Loading samples: 2 / 3" },
        { 0.96, "Loading samples: 3 / 3" },
        { 0.97, "Preparing settings for 3 groups" },
        { 0.99, "Preparing interface" },
    };

    ASSERT_EQ (tone.reports.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].stage);
        EXPECT_EQ (tone.reports[i].stage, expected[i].stage);
        EXPECT_NEAR (tone.reports[i].fraction, expected[i].fraction, 1e-12);
    }

    RecordedProgress drums;
    ASSERT_NE (f.prepare (f.writeSfz ("drums.sfz", twelveDrumNotes()), InstrumentPlaybackMode::drums, drums.callback()),
               nullptr)
        << f.error;
    ASSERT_EQ (drums.reports.size(), 3u + 12u + 2u);
    EXPECT_EQ (drums.reports[15].stage, "Preparing settings for 12 sample notes");

    EXPECT_NE (f.prepare (file, InstrumentPlaybackMode::tone, {}), nullptr) << "an empty callback is no callback";
}

TEST (SamplerEngine, PreparedLoadCarriesDocumentSettingsAndEffects)
{
    SamplerEngineFixture f;
    const auto file = f.writeSfz ("fx.sfz",
                                  "<global> volume=-4 bend_up=700 brevont_send_fx1=reverb brevont_send_fx1_amount=50\n"
                                  "<region> sample=sample0.wav key=50\n"
                                  "<group> group_label=Lead brevont_group_fx2=chorus\n<region> sample=sample1.wav\n",
                                  2);
    const auto prepared = f.prepare (file);
    ASSERT_NE (prepared, nullptr) << f.error;

    // A group header stands before the leading region, with its line number.
    const auto& blocks = prepared->document.blocks;
    ASSERT_GE (blocks.size(), 3u);
    EXPECT_EQ (blocks[1].type, sfz::SfzHeaderType::group);
    EXPECT_EQ (blocks[1].lineNumber, 2);
    EXPECT_EQ (blocks[2].type, sfz::SfzHeaderType::region);

    EXPECT_TRUE (prepared->useModeDefaults) << "no marker comment";
    EXPECT_EQ (prepared->fxState.slots[0].type, fx::EffectType::reverb);
    EXPECT_FLOAT_EQ (prepared->fxState.slots[0].amount, 0.5f);
    EXPECT_EQ (prepared->globalSettings.volumeDb, -4.0);
    EXPECT_EQ (prepared->globalSettings.bendUp, 7.0);
    EXPECT_EQ (prepared->groupFxStates.size(), 1u);

    const auto& state = *prepared->playbackState;
    EXPECT_EQ (state.mode, InstrumentPlaybackMode::tone);
    EXPECT_EQ (state.globalSettings.volumeDb, -4.0);
    const auto names = PlaybackInstrumentQueries::getRuntimeGroupNames (*prepared->instrument);
    ASSERT_EQ (state.groupSettings.size(), (size_t) names.size());
    EXPECT_EQ (state.groupSettings[1].groupName, names[1]);
    EXPECT_EQ (f.engine->getInstrument(), nullptr) << "preparing publishes nothing";
}

TEST (SamplerEngine, ADocumentGivenAsTextNeverScansTheFile)
{
    SamplerEngineFixture f;
    f.writeSample ("sample0.wav");
    const auto file = f.temp.getFolder().getChildFile ("not-written.sfz");

    const auto prepared = f.engine->prepareSfzLoad (file, InstrumentPlaybackMode::tone, &f.error, &f.warnings, {}, {},
                                                    "<region> sample=sample0.wav");
    ASSERT_NE (prepared, nullptr) << f.error;
    EXPECT_FALSE (prepared->useModeDefaults);
    EXPECT_NE (prepared->instrument->regions[0].sampleData, nullptr) << "samples are found beside the file";

    const auto marked = f.prepare (f.writeSfz ("marked.sfz", "// Velmora: Drums\n<region> sample=sample0.wav"));
    ASSERT_NE (marked, nullptr);
    EXPECT_FALSE (marked->useModeDefaults);
}

// The marker scan and the samples are read from inside a library archive, as the library browser loads.
TEST (SamplerEngine, AnInstrumentInsideALibraryArchiveLoadsWithItsMarker)
{
    SamplerEngineFixture f;
    const auto wav = f.writeSample ("source.wav", 2048);
    juce::MemoryBlock wavBytes;
    ASSERT_TRUE (wav.loadFileAsData (wavBytes));

    test::SfzLibWriter writer;
    writer.addEntry ("Kits/Kit.sfz", "// Saved by hand\n// velmora: drums\n<region> sample=kick.wav key=36\n");
    writer.addEntry ("Kits/kick.wav", wavBytes);
    writer.addPatch ("Kits/Kit.sfz");
    const auto archive = f.temp.getFolder().getChildFile ("Lib.sfzlib");
    writer.write (archive);

    const auto prepared =
        f.prepare (juce::File (archive.getFullPathName() + "/Kits/Kit.sfz"), InstrumentPlaybackMode::drums);
    ASSERT_NE (prepared, nullptr) << f.error;
    EXPECT_FALSE (prepared->useModeDefaults);
    ASSERT_EQ (prepared->instrument->regions.size(), 1u);
    EXPECT_NE (prepared->instrument->regions[0].sampleData, nullptr) << f.warnings;
    EXPECT_TRUE (prepared->instrument->usesLibraryArchive);
}

TEST (SamplerEngine, AMissingSampleFolderSearchFindsRelocatedSamples)
{
    SamplerEngineFixture f;
    const auto file = f.temp.writeText ("moved.sfz", "<region> sample=gone/sample0.wav");
    ASSERT_TRUE (f.temp.getFolder().getChildFile ("elsewhere").createDirectory());
    f.writeSample ("elsewhere/sample0.wav");

    const auto prepared = f.engine->prepareSfzLoad (file, InstrumentPlaybackMode::tone, &f.error, &f.warnings, {},
                                                    f.temp.getFolder().getChildFile ("elsewhere"), {});
    ASSERT_NE (prepared, nullptr) << f.error;
    EXPECT_NE (prepared->instrument->regions[0].sampleData, nullptr);
    EXPECT_TRUE (f.warnings.isEmpty()) << f.warnings;
}

//==================================================================================================
TEST (SamplerEngine, AFailedParseGivesTheParsersTextAndLeavesTheEngineAlone)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("a.sfz", threeGroups, 3));
    const auto published = f.engine->getInstrument();
    const auto missing = f.temp.getFolder().getChildFile ("missing.sfz");

    EXPECT_EQ (f.prepare (missing), nullptr);
    EXPECT_EQ (f.error, sfz::SfzParser().parseFile (missing).error);
    EXPECT_TRUE (f.error.isNotEmpty());
    EXPECT_EQ (f.engine->getInstrument(), published);

    f.engine->activatePreparedSfzLoad (nullptr, true);
    EXPECT_EQ (f.engine->getInstrument(), published) << "activating null changes nothing";
    EXPECT_EQ (f.engine->document.blocks.size(), 6u);
}

// A kit written for other players plays the loop its file states in drum mode as in tone mode: the looped
// hit holds its loop past its one-second sample's end while the key is down, where the drum mode's own
// one-shot hits would end there; stated as a one-shot, it ends in both modes.
TEST (SamplerEngine, ALoopedForeignDrumHitHoldsItsLoopInEitherMode)
{
    for (const auto* loopMode : { "loop_continuous", "one_shot" })
        for (const auto mode : { InstrumentPlaybackMode::drums, InstrumentPlaybackMode::tone })
        {
            SCOPED_TRACE (juce::String (loopMode) + " " + juce::String ((int) mode));
            SamplerEngineFixture f;
            f.load (f.writeSfz ("kit.sfz",
                                "<group>\n<region> sample=sample0.wav key=36 loop_mode=" + juce::String (loopMode) +
                                    " loop_start=0 loop_end=47999\n",
                                1),
                    mode);
            f.noteOn (36);
            ASSERT_EQ (f.renderBlocks (1), 1);

            // 48,000 frames at 48 kHz in blocks of 256: past the sample's end after 188 blocks.
            EXPECT_EQ (f.renderBlocks (200), juce::String (loopMode) == "one_shot" ? 0 : 1);
        }
}

TEST (SamplerEngine, WarningsOfBuildAndLoadJoinAsWholeLines)
{
    // A builder that adds a note without a line end, as a careless producer would.
    SamplerEngineFixture f (
        [] (const sfz::SfzDocument& document, InstrumentPlaybackMode mode, juce::String prior, bool notes)
        {
            auto result = SamplerInstrumentBuilder().build (document, mode, prior, notes);
            result.warnings << "Build note.";
            return result;
        });
    const auto file = f.writeSfz ("missing-samples.sfz", "<region> sample=absent.wav");

    ASSERT_NE (f.prepare (file), nullptr) << f.error;
    EXPECT_EQ (f.warnings, "Build note.\nSome samples could not be loaded and were skipped: absent.wav (not found).\n"
                           "Samples not found.\n");
}

TEST (SamplerEngine, AFailedBuildGivesOnlyTheBuildersTextAndWarnings)
{
    SamplerEngineFixture f (
        [] (const sfz::SfzDocument&, InstrumentPlaybackMode, juce::String prior, bool)
        {
            sfz::SfzCompiler::Result result;
            result.warnings = prior + "Builder warning.\n";
            result.errorMessage = "The instrument could not be built.";
            return result;
        });

    EXPECT_EQ (f.prepare (f.writeSfz ("a.sfz", "<region> sample=absent.wav")), nullptr);
    EXPECT_EQ (f.error, "The instrument could not be built.");
    EXPECT_EQ (f.warnings, "Builder warning.\n") << "no sample was loaded, so no load warnings";
}

//==================================================================================================
// A file for other players names its groups where it can: a group's own label, else its keyswitch's
// label, else its master's; only a group with none of them is numbered. A file this program wrote keeps
// the names it holds.
TEST (SamplerEngine, GroupsAreNamedFromTheirSwitchOrMasterLabels)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* shown; // the tone groups' names, in order
    } cases[] = {
        { "keyswitches", "<group> sw_last=24 sw_label=Sustain\n<region> sample=sample0.wav\n"
                         "<group> sw_last=25\n<region> sample=sample0.wav sw_label=Staccato\n"
                         "<group> sw_last=26 sw_label=Pizz group_label=Pizzicato\n<region> sample=sample0.wav",
          "Sustain|Staccato|Pizzicato" },
        { "masters", "<master> master_label=Close\n<group>\n<region> sample=sample0.wav\n"
                     "<group> sw_label=Open\n<region> sample=sample0.wav\n"
                     "<global>\n<group>\n<region> sample=sample0.wav",
          "Close|Open|Group 3" },
        { "two groups of one keyswitch stay apart", "<group> sw_label=Legato lokey=0 hikey=60\n<region> sample=sample0.wav\n"
                                                    "<group> sw_label=Legato lokey=61 hikey=127\n<region> sample=sample0.wav",
          "Legato|Legato 2" },
        { "a file this program wrote", "// Velmora: Tone\n<group> sw_label=Sustain\n<region> sample=sample0.wav",
          "Group 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SamplerEngineFixture f;
        f.load (f.writeSfz ("named.sfz", c.text, 1));
        const auto instrument = f.engine->getInstrument();
        ASSERT_NE (instrument, nullptr);
        juce::StringArray shown;
        for (const auto& group : instrument->structure.toneGroups)
            shown.add (group.name);
        EXPECT_EQ (shown.joinIntoString ("|"), c.shown);
    }
}

TEST (SamplerEngine, ActivationPublishesAndStopsOrKeepsTheVoices)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("a.sfz", threeGroups, 3));
    const auto second = f.writeSfz ("b.sfz", "// Velmora: Tone\n<global> volume=-2\n<region> sample=sample0.wav");

    f.noteOn (60);
    ASSERT_EQ (f.renderBlocks (1), 1);

    auto kept = f.prepare (second);
    ASSERT_NE (kept, nullptr);
    const auto keptInstrument = kept->instrument;
    f.engine->activatePreparedSfzLoad (kept, false);

    EXPECT_EQ (f.engine->getInstrument(), keptInstrument);
    EXPECT_EQ (kept->instrument, nullptr) << "moved out";
    EXPECT_TRUE (kept->document.blocks.empty()) << "moved out";
    EXPECT_FALSE (f.engine->useModeDefaults);
    EXPECT_EQ (f.engine->globalSettings.volumeDb, -2.0);
    EXPECT_EQ (f.renderBlocks (8), 1) << "the old voice keeps playing its region";

    f.engine->activatePreparedSfzLoad (f.prepare (second), true);
    EXPECT_EQ (f.renderBlocks (8), 0) << "faded out within 10 ms";
}

TEST (SamplerEngine, WhileAudioRunsAVoiceStopWaitsForTheNextBlock)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("a.sfz", threeGroups, 3));
    f.engine->setAudioProcessingActive (true);
    f.noteOn (61);
    ASSERT_EQ (f.renderBlocks (1), 1);

    f.engine->activatePreparedSfzLoad (f.prepare (f.temp.getFolder().getChildFile ("a.sfz")), true);
    EXPECT_TRUE (f.engine->isVoiceResetPending());
    EXPECT_EQ (f.engine->voiceManager.getActiveVoiceCount(), 1) << "the message thread touched no voice";

    EXPECT_EQ (f.renderBlocks (8), 0);
    EXPECT_FALSE (f.engine->isVoiceResetPending());

    // Requests made before a block merge into the strongest.
    f.noteOn (62);
    f.renderBlocks (1);
    f.engine->requestVoiceReset (SamplerEngine::VoiceReset::roundRobinPositions);
    f.engine->requestVoiceReset (SamplerEngine::VoiceReset::hardReset);
    f.engine->beginAudioBlock();
    EXPECT_EQ (f.engine->voiceManager.getActiveVoiceCount(), 0) << "a hard reset silences at once";
}

TEST (SamplerEngine, TheAudioThreadCarriesOutAResetWithoutAllocating)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("a.sfz", threeGroups, 3));
    f.engine->setAudioProcessingActive (true);
    f.noteOn (60);
    f.renderBlocks (2);

    for (const auto kind : { SamplerEngine::VoiceReset::roundRobinPositions,
                             SamplerEngine::VoiceReset::stopWithShortFade, SamplerEngine::VoiceReset::hardReset })
    {
        f.engine->requestVoiceReset (kind);
        const test::AllocationProbe probe;
        f.engine->beginAudioBlock();
        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
    }
}

//==================================================================================================
struct SwitchableBuild
{
    bool fail = false;

    SamplerEngine::BuildFunction function()
    {
        return [this] (const sfz::SfzDocument& document, InstrumentPlaybackMode mode, juce::String prior, bool notes)
        {
            auto result = SamplerInstrumentBuilder().build (document, mode, prior, notes);

            if (fail)
                result.errorMessage = "Region 2 could not be built.";

            return result;
        };
    }
};

TEST (SamplerEngine, ARebuildReusesSamplesAndLeavesThePlaybackStateAlone)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("a.sfz", threeGroups, 3));
    const auto before = f.engine->getInstrument();
    const auto state = f.engine->getPlaybackState();
    f.engine->document.blocks[0].setOpcode ("bend_up", "1200"); // a group block: not global
    auto& global = f.engine->document.insertBlock (0, sfz::SfzHeaderType::global, 1);
    global.setOpcode ("bend_up", "500");

    f.noteOn (60);
    f.renderBlocks (1);
    juce::String error ("stale");
    ASSERT_TRUE (f.engine->rebuildInstrumentFromCurrentDocument (InstrumentPlaybackMode::tone, &error, false, before));

    EXPECT_TRUE (error.isEmpty());
    const auto after = f.engine->getInstrument();
    ASSERT_NE (after, before);
    EXPECT_EQ (after->regions[0].sampleData, before->regions[0].sampleData);
    EXPECT_EQ (f.engine->getPlaybackState(), state);
    EXPECT_EQ (f.engine->globalSettings.bendUp, 5.0);
    EXPECT_EQ (f.renderBlocks (4), 1) << "without a reset the voice plays on";

    ASSERT_TRUE (f.engine->rebuildInstrumentFromCurrentDocument (InstrumentPlaybackMode::tone, nullptr, true, after));
    EXPECT_EQ (f.engine->voiceManager.getActiveVoiceCount(), 0);
}

TEST (SamplerEngine, ABuildErrorKeepsTheOldInstrumentAndReturnsTheBuildersText)
{
    SwitchableBuild build;
    SamplerEngineFixture f (build.function());
    f.load (f.writeSfz ("a.sfz", threeGroups, 3));
    const auto published = f.engine->getInstrument();
    const auto settings = f.engine->globalSettings;

    build.fail = true;
    juce::String error;
    EXPECT_FALSE (
        f.engine->rebuildInstrumentFromCurrentDocument (InstrumentPlaybackMode::tone, &error, true, published));
    EXPECT_EQ (error, "Region 2 could not be built.");
    EXPECT_EQ (f.engine->getInstrument(), published);
    EXPECT_EQ (f.engine->globalSettings.volumeDb, settings.volumeDb);

    EXPECT_FALSE (f.engine->setSampleLoadingProfile (profileForMode (SampleLoadingMode::fullLoad), &error));
    EXPECT_EQ (error, "Region 2 could not be built.") << "the profile change reports the rebuild's text";
}

TEST (SamplerEngine, AProfileChangeReopensEverySampleOfTheLoadedInstrument)
{
    SamplerEngineFixture f;
    const auto fullLoad = profileForMode (SampleLoadingMode::fullLoad);
    juce::String error ("stale");
    EXPECT_TRUE (f.engine->setSampleLoadingProfile (fullLoad, &error)) << "nothing loaded";
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (f.engine->sampleStore.getLoadingProfile(), fullLoad);

    f.engine->setSampleLoadingProfile (profileForMode (SampleLoadingMode::fastDisk), nullptr);
    f.load (f.writeSfz ("a.sfz", threeGroups, 3), InstrumentPlaybackMode::drums);
    const auto before = f.engine->getInstrument();
    f.noteOn (60);
    ASSERT_EQ (f.renderBlocks (1), 1);

    ASSERT_TRUE (f.engine->setSampleLoadingProfile (fullLoad, &error)) << error;
    const auto after = f.engine->getInstrument();
    ASSERT_NE (after, before);
    EXPECT_NE (after->regions[0].sampleData, before->regions[0].sampleData);
    EXPECT_EQ (after->structure.mode, InstrumentPlaybackMode::drums) << "the published state's mode";
    EXPECT_EQ (f.engine->voiceManager.getActiveVoiceCount(), 0);
}

//==================================================================================================
TEST (SamplerEngine, TheStateAfterASaveCarriesSwitchedOffToneGroups)
{
    SamplerEngineFixture f;
    f.engine->rebuildPlaybackStateAfterCanonicalSave (InstrumentPlaybackMode::tone, {}, {});
    EXPECT_EQ (f.engine->getPlaybackState(), nullptr) << "nothing published, nothing done";

    f.load (f.writeSfz ("a.sfz", "<global> volume=-5\n" + juce::String (threeGroups), 3));
    const auto names = PlaybackInstrumentQueries::getRuntimeGroupNames (*f.engine->getInstrument());
    ASSERT_EQ (names.size(), 3);

    auto disabled = GroupPlaybackStateEditor::copyOf (f.engine->getPlaybackState());
    disabled->disabledGroups.add (names[1]);
    f.engine->publishPlaybackState (disabled);
    const auto previousState = f.engine->getPlaybackState();
    const auto previousInstrument = f.engine->getInstrument();

    ASSERT_TRUE (f.engine->rebuildInstrumentFromCurrentDocument (InstrumentPlaybackMode::tone, nullptr, false,
                                                                 previousInstrument));
    f.engine->rebuildPlaybackStateAfterCanonicalSave (InstrumentPlaybackMode::tone, previousState, previousInstrument);

    const auto state = f.engine->getPlaybackState();
    ASSERT_NE (state, previousState);
    EXPECT_EQ (state->disabledGroups, juce::StringArray (names[1]));
    EXPECT_EQ (state->groupSettings.size(), 3u);
    EXPECT_EQ (state->globalSettings.volumeDb, -5.0);

    f.engine->rebuildPlaybackStateAfterCanonicalSave (InstrumentPlaybackMode::drums, previousState, previousInstrument);
    EXPECT_TRUE (f.engine->getPlaybackState()->disabledGroups.isEmpty()) << "drum mode never carries";
    EXPECT_EQ (f.engine->getPlaybackState()->mode, InstrumentPlaybackMode::drums);
}

TEST (SamplerEngine, PublishedStatesHaveTheirGroupNamesChecked)
{
    // However many groups a state holds, the audio thread's lookups find its names checked.
    SamplerEngineFixture f;
    auto state = std::make_shared<GroupPlaybackState>();
    for (int i = 0; i < 200; ++i)
        state->groupSettings.push_back ({ "__velmora_group_" + juce::String (i), {}, false });
    f.engine->publishPlaybackState (state);
    EXPECT_EQ (f.engine->getPlaybackState()->distinctGroupNames.known.load(), 1);

    auto alike = GroupPlaybackStateEditor::copyOf (state);
    alike->groupSettings.push_back ({ "__VELMORA_GROUP_7", {}, false });
    f.engine->publishPlaybackState (alike);
    EXPECT_EQ (f.engine->getPlaybackState()->distinctGroupNames.known.load(), 2);
}

TEST (SamplerEngine, GlobalSettingsAndModeRepublishWithoutARebuild)
{
    SamplerEngineFixture f;
    GroupRuntimeSettings settings;
    settings.volumeDb = -6.0;
    settings.bendUp = 3.0;

    juce::String error;
    EXPECT_TRUE (f.engine->setGlobalRuntimeSettings (settings, &error)) << "nothing loaded";
    ASSERT_NE (f.engine->getPlaybackState(), nullptr);
    EXPECT_EQ (f.engine->getPlaybackState()->globalSettings.volumeDb, -6.0);
    EXPECT_TRUE (f.engine->document.blocks.empty());

    f.load (f.writeSfz ("a.sfz", threeGroups, 3));
    const auto instrument = f.engine->getInstrument();
    const auto engineSettings = f.engine->globalSettings;
    ASSERT_TRUE (f.engine->setGlobalRuntimeSettings (settings, &error));

    EXPECT_EQ (f.engine->document.blocks[0].type, sfz::SfzHeaderType::global);
    EXPECT_EQ (f.engine->document.blocks[0].getLastOpcodeValue ("volume"), "-6");
    EXPECT_EQ (f.engine->getPlaybackState()->globalSettings.bendUp, 3.0);
    EXPECT_EQ (f.engine->getPlaybackState()->groupSettings.size(), 3u);
    EXPECT_EQ (f.engine->globalSettings.volumeDb, engineSettings.volumeDb) << "left for the next rebuild";
    EXPECT_EQ (f.engine->getInstrument(), instrument);

    const auto groups = f.engine->getPlaybackState()->groupSettings;
    f.engine->setPlaybackMode (InstrumentPlaybackMode::drums);
    EXPECT_EQ (f.engine->getPlaybackMode(), InstrumentPlaybackMode::drums);
    ASSERT_EQ (f.engine->getPlaybackState()->groupSettings.size(), groups.size());

    for (size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ (f.engine->getPlaybackState()->groupSettings[i].groupName, groups[i].groupName);

    EXPECT_EQ (f.engine->getInstrument(), instrument);
}

TEST (SamplerEngine, ReplacedSnapshotsAreFreedOnlyOnceUnused)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("a.sfz", threeGroups, 3));
    auto blockCopy = f.engine->getInstrument(); // what an audio block holds
    const std::weak_ptr<const PlaybackInstrument> watch = blockCopy;

    f.load (f.temp.getFolder().getChildFile ("a.sfz"));
    EXPECT_EQ (f.engine->getNumRetainedSnapshots(), 1u);

    blockCopy.reset(); // the audio thread lets go: not the last holder
    EXPECT_FALSE (watch.expired());

    f.engine->collectRetiredSnapshots();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (f.engine->getNumRetainedSnapshots(), 0u);
}

//==================================================================================================
TEST (SamplerEngine, EverySharedTestInstrumentLoadsAndActivatesInBothModes)
{
    const auto folder = test::sharedTestDataFolder().getChildFile ("sfz");

    if (! folder.isDirectory())
        GTEST_SKIP() << "../shared/testdata/sfz is not there";

    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*.sfz");
    ASSERT_FALSE (files.isEmpty());
    SamplerEngineFixture f;

    for (const auto& file : files)
    {
        for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
        {
            SCOPED_TRACE (file.getFileName() + (mode == InstrumentPlaybackMode::tone ? " tone" : " drums"));
            auto prepared = f.prepare (file, mode);
            ASSERT_NE (prepared, nullptr) << f.error;
            EXPECT_TRUE (f.error.isEmpty());
            f.engine->activatePreparedSfzLoad (prepared, true);
            ASSERT_NE (f.engine->getInstrument(), nullptr);
            EXPECT_EQ (f.engine->getPlaybackMode(), mode);
            EXPECT_EQ (f.engine->getInstrument()->regions.size(), f.engine->getInstrument()->structure.regions.size());
            f.renderBlocks (1);
        }
    }
}
} // namespace
} // namespace velmora::engine
