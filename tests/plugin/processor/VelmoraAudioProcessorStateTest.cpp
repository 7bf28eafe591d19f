#include "plugin/processor/InstrumentFileOpener.h"
#include "settings/defaults/DefaultsStore.h"
#include "settings/store/SettingsPaths.h"
#include "tests/plugin/processor/VelmoraAudioProcessorInstrumentFixture.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestCaseName.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
using ::testing::HasSubstr;
using Snapshot = engine::PluginStateSerializer::Snapshot;

/** Collects what the program writes to JUCE's log while it is installed. */
class CollectingLogger : public juce::Logger
{
public:
    CollectingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CollectingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::String text;

private:
    void logMessage (const juce::String& message) override { text << message << "\n"; }
};

fx::FxSlotState& slotOf (fx::FxState& state, fx::RackType rack, int slot)
{
    return state.slots[static_cast<size_t> (fx::FxState::slotIndex (rack, slot))];
}

/** The effects as the state format carries them (every parameter inside its table row). */
Snapshot asStored (const Snapshot& snapshot)
{
    juce::MemoryBlock block;
    engine::PluginStateSerializer::writeToMemoryBlock (snapshot, block);
    return *engine::PluginStateSerializer::readFromData (block.getData(), (int) block.getSize());
}

/** Effects that no load gives by itself: a delay on master slot 1, nothing else. */
fx::FxState markedFx()
{
    Snapshot snapshot;
    snapshot.fxState.emplace();
    auto& delay = slotOf (*snapshot.fxState, fx::RackType::master, 0);
    delay.type = fx::EffectType::delay;
    delay.params[0] = 250.0f;
    return *asStored (snapshot).fxState;
}

/** A phaser on group slot 2 of the group "Soft". */
fx::GroupFxStateMap markedGroupFx()
{
    Snapshot snapshot;
    slotOf (snapshot.groupFxStates["Soft"], fx::RackType::group, 1).type = fx::EffectType::phaser;
    return asStored (snapshot).groupFxStates;
}

const char* const twoGroupText = "<group> group_label=Soft <region> sample=tone.wav key=60\n"
                                 "<group> group_label=Hard <region> sample=tone.wav key=62\n";

/** What the processor looks like from outside, before and after a restore. */
struct Observed
{
    std::shared_ptr<const engine::PlaybackInstrument> instrument;
    InstrumentPlaybackMode mode;
    fx::FxState fx;
    fx::GroupFxStateMap groupFx;
    float volumeDb, pan;
    bool restored;
    std::uint64_t generation;

    static Observed of (VelmoraAudioProcessor& p)
    {
        return { p.getEngine().getInstrument(),    p.getEngine().getPlaybackMode(), p.getFxEngine().getState(),
                 p.getFxEngine().getGroupStates(), p.getOutputTrimVolumeDb(),       p.getOutputTrimPan(),
                 p.pluginStateRestored.load(),     p.stateRestoreGeneration.load() };
    }
};

class VelmoraAudioProcessorState : public VelmoraAudioProcessorInstrumentTest
{
protected:
    /** A processor playing Keys.sfz (two groups, tone) with effects that no restore gives by itself. */
    std::unique_ptr<VelmoraAudioProcessor> makeLoadedProcessor()
    {
        auto processor = makeProcessorOnPool();
        load (*processor, keys);
        fx::FxState current;
        slotOf (current, fx::RackType::send, 3).type = fx::EffectType::chorus;
        processor->getFxEngine().setState (current);
        return processor;
    }

    const juce::File keys = writeSfz ("Keys.sfz", twoGroupText);
};
} // namespace

TEST_F (VelmoraAudioProcessorState, SavingWithNothingLoadedWritesNoFileNoTextToneAndTheEffects)
{
    auto processor = makeProcessorOnPool();
    processor->getFxEngine().setState (markedFx());

    const auto saved = savedState (*processor);

    EXPECT_EQ (saved.sfzFile, juce::File());
    EXPECT_TRUE (saved.sfzDocumentText.isEmpty()) << "nothing to bring back";
    EXPECT_EQ (saved.playbackMode, InstrumentPlaybackMode::tone);
    ASSERT_TRUE (saved.fxState.has_value());
    EXPECT_EQ (*saved.fxState, markedFx());
    EXPECT_TRUE (saved.groupFxStates.empty());
}

TEST_F (VelmoraAudioProcessorState, ASavedStateBringsInstrumentEffectsModeAndTrimBackInAnotherProcessor)
{
    auto source = makeLoadedProcessor();
    source->getFxEngine().setState (markedFx());
    source->getFxEngine().setGroupStates (markedGroupFx());
    source->setOutputTrim (-7.25, 35.0);
    source->getEngine().setPlaybackMode (InstrumentPlaybackMode::drums);

    juce::MemoryBlock block;
    source->getStateInformation (block);
    const auto saved = engine::PluginStateSerializer::readFromData (block.getData(), (int) block.getSize());
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->sfzFile, keys);
    EXPECT_THAT (saved->sfzDocumentText.toStdString(), HasSubstr ("Soft"));
    EXPECT_THAT (saved->sfzDocumentText.toStdString(),
                 HasSubstr (keys.getSiblingFile ("tone.wav").getFullPathName().toStdString()))
        << "samples are named by their full paths";

    // Another project's processor, with the file gone: the embedded text brings the instrument back.
    ASSERT_TRUE (keys.moveFileTo (keys.getSiblingFile ("Moved.sfz")));
    auto target = makeProcessorOnPool();
    restore (*target, block);

    const auto after = Observed::of (*target);
    ASSERT_NE (after.instrument, nullptr);
    EXPECT_EQ (after.instrument->sourceFile, keys);
    EXPECT_EQ (after.instrument->regions.size(), 2u);
    EXPECT_EQ (after.mode, InstrumentPlaybackMode::drums);
    EXPECT_EQ (after.fx, markedFx());
    EXPECT_EQ (after.groupFx, markedGroupFx());
    EXPECT_FLOAT_EQ (after.volumeDb, -7.25f);
    EXPECT_FLOAT_EQ (after.pan, 35.0f);
    EXPECT_TRUE (after.restored);
    EXPECT_EQ (after.generation, 1u);

    // Saved again, it is the same state.
    auto again = savedState (*target);
    again.sfzDocumentText = saved->sfzDocumentText;
    EXPECT_EQ (again, *saved);
}

TEST_F (VelmoraAudioProcessorState, SavingAfterAnEditServesTheEditedInstrument)
{
    auto processor = makeLoadedProcessor();
    const auto before = savedState (*processor).sfzDocumentText;

    juce::String error;
    ASSERT_TRUE (processor->getEngine().removeGroups ({ "Hard" }, &error)) << error;
    const auto after = savedState (*processor).sfzDocumentText;

    EXPECT_THAT (before.toStdString(), HasSubstr ("Hard"));
    EXPECT_THAT (after.toStdString(), ::testing::Not (HasSubstr ("Hard")));
}

// A group setting stored through the processor lives only in the published playback state: the saved
// text carries it, so it comes back in the other project's processor.
TEST_F (VelmoraAudioProcessorState, GroupSettingsStoredThroughTheProcessorComeBackWithTheState)
{
    auto source = makeLoadedProcessor();
    savedState (*source); // a save before the edit: the text it captured must not be served after it
    GroupRuntimeSettings settings;
    settings.volumeDb = -9.5;
    settings.pan = -40.0;
    source->setGroupRuntimeSettings ("Soft", settings);

    juce::MemoryBlock block;
    source->getStateInformation (block);
    auto target = makeProcessorOnPool();
    restore (*target, block);

    const auto restored = target->getEngine().getPlaybackState()->getSettingsForGroup ("__velmora_group_1");
    EXPECT_DOUBLE_EQ (restored.volumeDb, -9.5);
    EXPECT_DOUBLE_EQ (restored.pan, -40.0);
    EXPECT_DOUBLE_EQ (target->getEngine().getPlaybackState()->getSettingsForGroup ("__velmora_group_2").pan, 0.0);
}

//==================================================================================================
struct BranchCase
{
    const char* name;
    std::function<Snapshot (const juce::File& keys)> state; // what the host hands back
    bool expectReload;                                      // a new instrument is published
    const char* expectedFile;                               // the published instrument's file name
    InstrumentPlaybackMode expectedMode;
    bool expectSavedFx;        // else the effects are as before
    const char* standardError; // a phrase of the line written, or "" for none
    const char* log;           // the same for JUCE's log
};

class VelmoraAudioProcessorRestoreBranch : public VelmoraAudioProcessorState,
                                           public ::testing::WithParamInterface<BranchCase>
{
};

TEST_P (VelmoraAudioProcessorRestoreBranch, RestoresWhatTheStateAsksForAndCountsTheRestore)
{
    const auto& c = GetParam();
    writeSfz ("keys.sfz", "<region> sample=tone.wav key=70\n"); // the same name in other letter case
    writeSfz ("Broken.sfz", "no headers in this file");
    auto processor = makeLoadedProcessor();
    const auto before = Observed::of (*processor);

    auto state = c.state (keys);
    state.outputTrimVolumeDb = -2.5;
    state.outputTrimPan = 12.0;
    CollectingLogger logger;
    ::testing::internal::CaptureStderr();
    restore (*processor, stateBlock (state));
    const auto standardError = ::testing::internal::GetCapturedStderr();
    const auto after = Observed::of (*processor);

    EXPECT_EQ (after.instrument != before.instrument, c.expectReload);
    ASSERT_NE (after.instrument, nullptr);
    EXPECT_EQ (after.instrument->sourceFile.getFileName(), c.expectedFile);
    EXPECT_EQ (after.mode, c.expectedMode);
    EXPECT_EQ (after.fx, c.expectSavedFx ? markedFx() : before.fx);
    if (c.expectSavedFx)
    {
        EXPECT_EQ (after.groupFx, markedGroupFx());
    }

    EXPECT_FLOAT_EQ (after.volumeDb, -2.5f) << "the trim is restored whatever follows";
    EXPECT_FLOAT_EQ (after.pan, 12.0f);
    EXPECT_TRUE (after.restored);
    EXPECT_EQ (after.generation, 1u);

    if (*c.standardError == 0)
        EXPECT_EQ (standardError, "");
    else
        EXPECT_THAT (standardError, HasSubstr (c.standardError));
    if (*c.log == 0)
        EXPECT_EQ (logger.text, "");
    else
        EXPECT_THAT (logger.text.toStdString(), HasSubstr (c.log));
}

Snapshot withSavedFx (Snapshot snapshot)
{
    snapshot.fxState = markedFx();
    snapshot.groupFxStates = markedGroupFx();
    return snapshot;
}

Snapshot fileState (juce::File file, InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone)
{
    Snapshot snapshot;
    snapshot.sfzFile = std::move (file);
    snapshot.playbackMode = mode;
    return withSavedFx (snapshot);
}

const BranchCase branchCases[] = {
    { "missing file keeps instrument and effects",
      [] (const juce::File& keys) { return fileState (keys.getSiblingFile ("Gone.sfz")); }, false, "Keys.sfz",
      InstrumentPlaybackMode::tone, false, "Velmora state restore skipped missing file: ", "" },
    { "same file and mode applies only the effects", [] (const juce::File& keys) { return fileState (keys); }, false,
      "Keys.sfz", InstrumentPlaybackMode::tone, true, "", "" },
    { "same file in the other mode reloads",
      [] (const juce::File& keys) { return fileState (keys, InstrumentPlaybackMode::drums); }, true, "Keys.sfz",
      InstrumentPlaybackMode::drums, true, "", "" },
    { "a path differing in case is another file",
      [] (const juce::File& keys) { return fileState (keys.getSiblingFile ("keys.sfz")); }, true, "keys.sfz",
      InstrumentPlaybackMode::tone, true, "", "" },
    { "embedded text loads without its file",
      [] (const juce::File& keys)
      {
          auto snapshot = fileState (keys.getSiblingFile ("Gone.sfz"));
          snapshot.sfzDocumentText = "<region> sample=tone.wav key=48\n";
          return snapshot;
      },
      true, "Gone.sfz", InstrumentPlaybackMode::tone, true, "", "" },
    { "nothing to load applies the effects", [] (const juce::File&) { return fileState ({}); }, false, "Keys.sfz",
      InstrumentPlaybackMode::tone, true, "", "" },
    { "a file that fails keeps everything and logs",
      [] (const juce::File& keys) { return fileState (keys.getSiblingFile ("Broken.sfz")); }, false, "Keys.sfz",
      InstrumentPlaybackMode::tone, false, "", "Velmora state restore failed: No SFZ headers were found." },
    { "a device named as the file is read as no text",
      [] (const juce::File&) { return fileState (juce::File ("/dev/zero")); }, false, "Keys.sfz",
      InstrumentPlaybackMode::tone, false, "",
      "Velmora state restore failed: SFZ file is empty or could not be read." },
    { "a named pipe as the file is read at once as no text (it once blocked the host for good)",
      [] (const juce::File& keys)
      {
          const auto pipe = keys.getSiblingFile ("Pipe.sfz");
          velmora::test::makeNamedPipe (pipe);
          return fileState (pipe);
      },
      false, "Keys.sfz", InstrumentPlaybackMode::tone, false, "",
      "Velmora state restore failed: SFZ file is empty or could not be read." },
    { "embedded text that fails keeps everything",
      [] (const juce::File& keys)
      {
          auto snapshot = fileState (keys);
          snapshot.sfzDocumentText = "no headers in this text";
          return snapshot;
      },
      false, "Keys.sfz", InstrumentPlaybackMode::tone, false,
      "Velmora Program restore failed: No SFZ headers were found.", "" },
};

INSTANTIATE_TEST_SUITE_P (Table, VelmoraAudioProcessorRestoreBranch, ::testing::ValuesIn (branchCases),
                          [] (const auto& info) { return velmora::test::makeTestCaseName (info.param.name); });

//==================================================================================================
struct FxFallbackCase
{
    const char* name;
    bool embedded; // restored from the state's text, else from the file
};

class VelmoraAudioProcessorRestoreFxFallback : public VelmoraAudioProcessorState,
                                               public ::testing::WithParamInterface<FxFallbackCase>
{
};

// A state without effects: the instrument's starting effects, never the ones the processor had.
TEST_P (VelmoraAudioProcessorRestoreFxFallback, AStateWithoutEffectsGetsTheLoadedDocumentsOwn)
{
    const auto& c = GetParam();
    const auto other =
        writeSfz ("Other.sfz", "// Velmora: Tone\n<global> brevont_master_fx2=eq\n<region> sample=tone.wav\n");
    auto processor = makeLoadedProcessor();
    processor->getFxEngine().setGroupStates (markedGroupFx());

    Snapshot state;
    state.sfzFile = other;
    if (c.embedded)
        state.sfzDocumentText = other.loadFileAsString();
    restore (*processor, stateBlock (state));

    ASSERT_EQ (processor->getLoadedSfzName(), "Other.sfz");
    const auto fxNow = processor->getFxEngine().getState();
    EXPECT_EQ (fxNow, processor->makeInitialFxStateForLoadedDocument());

    auto own = fxNow;
    EXPECT_EQ (slotOf (own, fx::RackType::master, 1).type, fx::EffectType::eq) << "the document's own slot";
    EXPECT_EQ (slotOf (own, fx::RackType::send, 0).type, fx::EffectType::reverb) << "from the defaults";
    EXPECT_EQ (slotOf (own, fx::RackType::send, 3).type, fx::EffectType::none) << "the old chorus is gone";
    EXPECT_TRUE (processor->getFxEngine().getGroupStates().empty()) << "the state's (empty) group map replaces";
}

const FxFallbackCase fxFallbackCases[] = { { "from embedded text", true }, { "from the file", false } };

INSTANTIATE_TEST_SUITE_P (Table, VelmoraAudioProcessorRestoreFxFallback, ::testing::ValuesIn (fxFallbackCases),
                          [] (const auto& info) { return velmora::test::makeTestCaseName (info.param.name); });

//==================================================================================================
TEST_F (VelmoraAudioProcessorState, TheRestoredTrimIsLimitedToItsRange)
{
    struct Row
    {
        double volume, pan;
        float expectedVolume, expectedPan;
    };

    for (const auto& row :
         { Row{ 12.0, 0.0, 6.0f, 0.0f }, Row{ -120.0, -100.0, -96.0f, -100.0f }, Row{ -3.5, 55.5, -3.5f, 55.5f } })
    {
        auto processor = makeProcessorOnPool();
        Snapshot state;
        state.outputTrimVolumeDb = row.volume;
        state.outputTrimPan = row.pan;
        restore (*processor, stateBlock (state));

        EXPECT_FLOAT_EQ (processor->getOutputTrimVolumeDb(), row.expectedVolume) << row.volume;
        EXPECT_FLOAT_EQ (processor->getOutputTrimPan(), row.expectedPan) << row.pan;
    }
}

TEST_F (VelmoraAudioProcessorState, TheStandaloneProgramRestoresItsSessionAsAHostDoes)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = makeProcessorOnPool();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    auto state = fileState (keys);
    state.outputTrimVolumeDb = -12.0;
    restore (*processor, stateBlock (state));

    const auto after = Observed::of (*processor);
    ASSERT_NE (after.instrument, nullptr);
    EXPECT_EQ (after.instrument->sourceFile, keys);
    EXPECT_EQ (after.volumeDb, -12.0f);
    EXPECT_TRUE (after.restored);
    EXPECT_EQ (after.generation, 1u);
}

// A restored session is reported as any open is: where the program prints its opens, the restore of a
// file or of a state's own text prints "Loaded ...: N regions, M warnings" and the warnings.
TEST_F (VelmoraAudioProcessorState, ARestoreIsReportedAsAnOpen)
{
    std::vector<InstrumentFileOpener::Result> reports;
    InstrumentFileOpener::openReporter() = [&reports] (const InstrumentFileOpener::Result& result)
    { reports.push_back (result); };
    const auto odd = writeSfz ("odd.sfz", "<region> sample=tone.wav odd_opcode=1\n<region> sample=tone.wav key=72\n");

    auto fromText = fileState (keys.getSiblingFile ("Text.sfz"));
    fromText.sfzDocumentText = "<region> sample=tone.wav key=48 other_odd=2\n";
    const struct
    {
        const char* name;
        Snapshot state;
        const char* summary;
    } cases[] = {
        { "a file", fileState (odd), "Loaded odd.sfz: 2 regions, 1 warning" },
        { "a state's own text", fromText, "Loaded Text.sfz: 1 region, 1 warning" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reports.clear();
        auto processor = makeProcessorOnPool();
        restore (*processor, stateBlock (c.state));
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].describe(), c.summary);
        EXPECT_THAT (reports[0].warnings.joinIntoString ("\n").toStdString(), HasSubstr ("Not played by Velmora: "));
    }
    InstrumentFileOpener::openReporter() = {};
}

TEST_F (VelmoraAudioProcessorState, UnreadableDataChangesNothingAndSaysNothing)
{
    auto processor = makeLoadedProcessor();
    const auto before = Observed::of (*processor);

    auto valid = stateBlock (fileState ({}));
    const auto foreign = []
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeoneElsesState"), block);
        return block;
    }();
    const juce::MemoryBlock blocks[] = {
        {}, juce::MemoryBlock ("\x01\x02garbage", 9), juce::MemoryBlock (valid.getData(), valid.getSize() / 2), foreign
    };

    for (const auto& block : blocks)
    {
        CollectingLogger logger;
        ::testing::internal::CaptureStderr();
        restore (*processor, block);
        EXPECT_EQ (::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ (logger.text, "");
    }
    processor->setStateInformation (nullptr, 0);
    processor->setStateInformation (valid.getData(), -5);

    const auto after = Observed::of (*processor);
    EXPECT_EQ (after.instrument, before.instrument);
    EXPECT_EQ (after.fx, before.fx);
    EXPECT_FALSE (after.restored);
    EXPECT_EQ (after.generation, 0u);
}

//==================================================================================================
// Factory paths resolve below the settings file's folder and never lead out of it.
struct FactoryPathCase
{
    const char* name;
    const char* sfzPath; // after the scheme
    bool loads;
};

class VelmoraAudioProcessorFactoryPath : public VelmoraAudioProcessorState,
                                         public ::testing::WithParamInterface<FactoryPathCase>
{
};

TEST_P (VelmoraAudioProcessorFactoryPath, LoadsOnlyFilesInsideTheSettingsFolder)
{
    const auto& c = GetParam();
    // A settings folder of the test's own (the cases run side by side), two levels below the folder
    // that holds "Outside", so "../../Outside" names a file that is there.
    const velmora::test::ScopedEnvironment home{ { "HOME", root.getFullPathName() },
                                                 { "XDG_CONFIG_HOME", root.getFullPathName() } };
    const auto settingsFolder = settings_paths::getApplicationSettingsFile().getParentDirectory();
    ASSERT_EQ (settingsFolder.getParentDirectory().getParentDirectory(), root);
    const auto outside = root.getChildFile ("Outside");
    for (const auto& folder : { settingsFolder.getChildFile ("Factory"), outside })
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (keys.getSiblingFile ("tone.wav").copyFileTo (folder.getChildFile ("tone.wav")));
        ASSERT_TRUE (folder.getChildFile ("Kit.sfz").replaceWithText ("<region> sample=tone.wav\n"));
    }
    ASSERT_TRUE (outside.createSymbolicLink (settingsFolder.getChildFile ("Link"), true));

    auto processor = makeProcessorOnPool();
    Snapshot state;
    state.sfzFile = juce::File ("/placeholder");
    auto block = stateBlock (state);
    auto document = engine::PluginStateSerializer::unwrapDocument (block.getData(), (int) block.getSize());
    ASSERT_NE (document, nullptr);
    const auto path = juce::String ("QUILLON-FACTORY://") + c.sfzPath;
    document->setAttribute ("sfzPath", path);
    engine::PluginStateSerializer::wrapDocument (*document, block);

    ::testing::internal::CaptureStderr();
    restore (*processor, block);
    const auto standardError = ::testing::internal::GetCapturedStderr();

    if (c.loads)
    {
        EXPECT_EQ (processor->getLoadedSfzFile(), settingsFolder.getChildFile ("Factory/Kit.sfz"));
        EXPECT_EQ (standardError, "");
    }
    else
    {
        EXPECT_EQ (processor->getEngine().getInstrument(), nullptr);
        EXPECT_EQ (standardError, "Velmora state restore skipped missing file: " + path + "\n");
    }
    EXPECT_EQ (processor->stateRestoreGeneration.load(), 1u);
}

const FactoryPathCase factoryPathCases[] = {
    { "inside the folder", "Factory/Kit.sfz", true },
    { "dot-dot out of the folder", "../../Outside/Kit.sfz", false },
    { "dot-dot back into the folder", "Factory/../Factory/Kit.sfz", true },
    { "a link leading out", "Link/Kit.sfz", false },
};

INSTANTIATE_TEST_SUITE_P (Table, VelmoraAudioProcessorFactoryPath, ::testing::ValuesIn (factoryPathCases),
                          [] (const auto& info) { return velmora::test::makeTestCaseName (info.param.name); });
} // namespace velmora::plugin::test
