#include "engine/instrument/PreparedSfzLoad.h"
#include "plugin/processor/VelmoraAudioProcessor.h"
#include "settings/store/SettingsPaths.h"
#include "tests/engine/instrument/HostPreloadFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::plugin::test
{
namespace
{
using ::testing::HasSubstr;
using ::testing::Not;
using velmora::test::HostProgramState;
using velmora::test::makeStateBlock;

/** A processor on the host fixture's pool, in a home with the host's resources: a kit below the user
    resource root, a hat below the factory resource root and a factory kit in the settings folder. */
struct HostRestoreFixture : velmora::test::HostPreloadFixture
{
    HostRestoreFixture()
    {
        kick = addSample (userResources.getChildFile ("Kit/Kick.wav"));
        hat = addSample (settingsFolder.getParentDirectory().getChildFile ("Shared/Hat.wav"));
        home.writeText (relative (kitFile), "<region> sample=Kick.wav\n");
        home.writeText (relative (factoryKitFile), "<region> sample=Kick.wav\n");

        VelmoraAudioProcessor::Options options;
        options.pool = &pool;
        options.temporaryRoot = home.getFolder().getChildFile ("Temp");
        processor = std::make_unique<VelmoraAudioProcessor> (options);
    }

    /** The host's manifest names one program of the blocks; the pool reads it and prepares them. */
    void preparePrograms (const std::vector<juce::MemoryBlock>& blocks)
    {
        writeManifest ("sampleStart", { writeProgram ("Program.qprog", blocks) });
        testing::internal::CaptureStderr();
        configure();
        pool.runIdlePass();
        testing::internal::GetCapturedStderr();
    }

    /** What the pool prepared for its first program snapshot, or null. */
    std::shared_ptr<const engine::PreparedSfzLoad> firstPrepared()
    {
        const auto published = pool.getHostPreloadPublication();

        if (published.snapshots.empty())
            return nullptr;

        const auto& snapshot = published.snapshots.front();
        return pool.findPreparedProgram (engine::SharedSamplePool::makePreparedProgramKey (
            snapshot.documentText, snapshot.sfzFile, snapshot.playbackMode));
    }

    /** The host hands the block back as it keeps it; what the restore wrote to standard error. */
    juce::String restore (const juce::MemoryBlock& block)
    {
        testing::internal::CaptureStderr();
        processor->setStateInformation (block.getData(), (int) block.getSize());
        return testing::internal::GetCapturedStderr();
    }

    juce::File kitFile = userResources.getChildFile ("Kit/Kit.sfz");
    juce::File factoryKitFile =
        settings_paths::getApplicationSettingsFile().getParentDirectory().getChildFile ("Kit/Kit.sfz");
    juce::File kick, hat;
    std::unique_ptr<VelmoraAudioProcessor> processor;
};

const juce::String storedKitText = "<region> key=60 sample=Kit/Kick.wav\r\n"
                                   "<region> key=62 sample=factory://Shared/Hat.wav\n";
} // namespace

TEST (VelmoraAudioProcessorHostRestore, ARestoredHostProgramTakesTheLoadThePoolPreparedFromIt)
{
    struct Case
    {
        const char* name;
        juce::String sfzPath; // "" for the fixture's full kit path
        bool usesStoredSamplePaths;
    };

    const Case cases[] = {
        { "stored SFZ and sample paths", "Kit/Kit.sfz", true },
        { "a factory SFZ path and stored sample paths", "quillon-factory://Kit/Kit.sfz", true },
        { "full paths, read as they stand", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostRestoreFixture f;
        HostProgramState state;
        state.sfzPath = c.sfzPath.isNotEmpty() ? c.sfzPath : f.kitFile.getFullPathName();
        state.usesStoredSamplePaths = c.usesStoredSamplePaths;
        state.documentText = c.usesStoredSamplePaths ? storedKitText
                                                     : "<region> key=60 sample=" + f.kick.getFullPathName() +
                                                           "\n<region> key=62 sample=" + f.hat.getFullPathName() + "\n";
        const auto block = makeStateBlock (state);

        f.preparePrograms ({ block });
        const auto prepared = f.firstPrepared();
        ASSERT_NE (prepared, nullptr) << "the pool prepared the program";

        const auto errors = f.restore (block);

        EXPECT_THAT (errors.toStdString(), HasSubstr ("QUILLON Program activation: prepared cache hit\n"));
        EXPECT_THAT (errors.toStdString(), Not (HasSubstr ("cache miss")));
        EXPECT_EQ (f.processor->getEngine().getInstrument(), prepared->instrument)
            << "the prepared instrument, not parsed and loaded again";
        EXPECT_EQ (f.processor->stateRestoreGeneration.load(), 1u);

        const auto expectedFile = c.sfzPath.startsWith ("quillon-factory://") ? f.factoryKitFile : f.kitFile;
        EXPECT_EQ (f.processor->getLoadedSfzFile(), expectedFile);
    }
}

TEST (VelmoraAudioProcessorHostRestore, StoredPathsResolveOnlyInsideTheHostAndThoseThatDoNotAreReported)
{
    const auto escapeText =
        juce::String ("<region> key=60 sample=Kit/Kick.wav\n<region> key=62 sample=../Escape.wav\n");

    struct Case
    {
        const char* name;
        bool hostManifest;
        HostProgramState state;
        bool loadsKit;           // the processor then plays the kit file
        const char* errorPhrase; // on standard error; nullptr: nothing from the restore
    };

    const Case cases[] = {
        { "a stored SFZ path inside the host", true, { "Kit/Kit.sfz" }, true, nullptr },
        { "the same state outside the host: no file to load", false, { "Kit/Kit.sfz" }, false, nullptr },
        { "a stored SFZ path under no root",
          true,
          { "../Outside.sfz" },
          false,
          "Velmora state restore skipped missing file: ../Outside.sfz\n" },
        { "a stored sample path under no root",
          true,
          { "Kit/Kit.sfz", escapeText, true },
          true,
          "Invalid stored SFZ sample path: ../Escape.wav\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostRestoreFixture f;

        if (c.hostManifest)
            f.preparePrograms ({});

        const auto errors = f.restore (makeStateBlock (c.state));

        if (c.errorPhrase != nullptr)
            EXPECT_THAT (errors.toStdString(), HasSubstr (c.errorPhrase));
        else
            EXPECT_THAT (errors.toStdString(), Not (HasSubstr ("Velmora"))) << errors;

        if (! c.hostManifest)
            EXPECT_THAT (errors.toStdString(), Not (HasSubstr ("QUILLON")));

        EXPECT_EQ (f.processor->getLoadedSfzFile(), c.loadsKit ? f.kitFile : juce::File());
        EXPECT_EQ (f.processor->stateRestoreGeneration.load(), 1u) << "every restore that read a state counts";
    }
}
} // namespace velmora::plugin::test
