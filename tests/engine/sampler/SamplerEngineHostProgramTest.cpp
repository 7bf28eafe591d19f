#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "engine/sampler/SamplerEngine.h"
#include "tests/engine/instrument/HostPreloadFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using ::testing::HasSubstr;

/** An engine on the host fixture's pool whose builds are counted, and one host program with its kick. */
struct HostEngineFixture : test::HostPreloadFixture
{
    HostEngineFixture()
    {
        SamplerEngine::Options options;
        options.pool = &pool;
        options.temporaryRoot = home.getFolder().getChildFile ("Temp");
        options.build = [this] (const sfz::SfzDocument& document, InstrumentPlaybackMode mode,
                                juce::String priorWarnings, bool notes)
        {
            ++builds;
            return SamplerInstrumentBuilder().build (document, mode, std::move (priorWarnings), notes);
        };
        engine = std::make_unique<SamplerEngine> (std::move (options));

        const auto kick = addSample (home.getFolder().getChildFile ("Kit/Kick.wav"));
        text = "<region> sample=" + kick.getFullPathName() + "\n";
        const auto missing = home.getFolder().getChildFile ("Kit/Missing.wav").getFullPathName();
        brokenText = "<region> sample=" + missing + "\n";
        writeManifest (
            "sampleStart",
            { writeProgram ("Kit.qprog", { test::makeStateBlock ({ sfz.getFullPathName(), text }),
                                           test::makeStateBlock ({ sfz.getFullPathName(), brokenText }) }) });
    }

    /** The engine's preparation of a restored program, with what it wrote to standard error. */
    std::shared_ptr<PreparedSfzLoad> restore (const juce::String& documentText, const juce::File& file,
                                              InstrumentPlaybackMode mode, juce::String& errors)
    {
        testing::internal::CaptureStderr();
        auto prepared = engine->prepareSfzLoad (file, mode, &error, &warnings, {}, {}, documentText);
        errors = testing::internal::GetCapturedStderr();
        return prepared;
    }

    juce::File sfz = home.getFolder().getChildFile ("Kit/Kit.sfz");
    juce::String text, brokenText, error, warnings;
    int builds = 0;
    std::unique_ptr<SamplerEngine> engine;
};
} // namespace

TEST (SamplerEngineHostProgram, ARestoredProgramTakesThePreparedLoadAndAnyOtherFileOrModeMisses)
{
    HostEngineFixture f;
    testing::internal::CaptureStderr();
    f.configure();
    f.pool.runIdlePass();
    testing::internal::GetCapturedStderr();
    const auto stored = f.pool.findPreparedProgram (
        SharedSamplePool::makePreparedProgramKey (f.text, f.sfz, InstrumentPlaybackMode::tone));
    ASSERT_NE (stored, nullptr);
    ASSERT_EQ (f.pool.getNumPreparedPrograms(), 1u) << "the program with a missing sample is not prepared";

    juce::String errors;
    const auto hit = f.restore (f.text, f.sfz, InstrumentPlaybackMode::tone, errors);
    ASSERT_NE (hit, nullptr) << f.error;
    EXPECT_EQ (errors, "QUILLON Program activation: prepared cache hit\n");
    EXPECT_EQ (hit->instrument, stored->instrument) << "shared, not loaded again";
    EXPECT_EQ (hit->playbackState, stored->playbackState);
    EXPECT_NE (hit.get(), stored.get()) << "a copy: activation moves out of it";
    EXPECT_EQ (f.builds, 0) << "nothing parsed or compiled";
    EXPECT_FALSE (hit->useModeDefaults);

    struct Miss
    {
        const char* name;
        juce::String text;
        juce::File file;
        InstrumentPlaybackMode mode;
    };
    const Miss misses[] = {
        { "another SFZ file", f.text, f.home.getFolder().getChildFile ("Kit/Other.sfz"), InstrumentPlaybackMode::tone },
        { "another mode", f.text, f.sfz, InstrumentPlaybackMode::drums },
        { "an edited text", f.text + "<region> key=70 sample=" + f.text.fromFirstOccurrenceOf ("sample=", false, false),
          f.sfz, InstrumentPlaybackMode::tone },
        { "the program whose sample is missing", f.brokenText, f.sfz, InstrumentPlaybackMode::tone },
    };

    for (const auto& miss : misses)
    {
        SCOPED_TRACE (miss.name);
        const auto buildsBefore = f.builds;
        const auto prepared = f.restore (miss.text, miss.file, miss.mode, errors);
        EXPECT_EQ (errors, "QUILLON Program activation: cache miss, preparing on demand\n");
        EXPECT_EQ (f.builds, buildsBefore + 1);
        ASSERT_NE (prepared, nullptr) << f.error;
        EXPECT_NE (prepared->instrument, stored->instrument);
        EXPECT_EQ (f.pool.getNumPreparedPrograms(), 1u) << "kept only for a program of the manifest that loads whole";
    }
}

TEST (SamplerEngineHostProgram, AProgramRestoredBeforeThePoolPreparedItIsKeptForTheNextRestore)
{
    HostEngineFixture f;
    testing::internal::CaptureStderr();
    f.configure();
    f.pool.refreshQuillonHostManifest(); // published, not yet prepared by the pool's pass
    testing::internal::GetCapturedStderr();
    ASSERT_EQ (f.pool.getNumPreparedPrograms(), 0u);

    juce::String errors;
    const auto first = f.restore (f.text, f.sfz, InstrumentPlaybackMode::tone, errors);
    ASSERT_NE (first, nullptr) << f.error;
    EXPECT_THAT (errors.toStdString(), HasSubstr ("cache miss"));
    EXPECT_EQ (f.pool.getNumPreparedPrograms(), 1u);

    const auto second = f.restore (f.text, f.sfz, InstrumentPlaybackMode::tone, errors);
    EXPECT_THAT (errors.toStdString(), HasSubstr ("prepared cache hit"));
    EXPECT_EQ (second->instrument, first->instrument);

    // Outside the host nothing is written and nothing is kept.
    f.pool.configureQuillonHostPreload ({}, profileForMode (SampleLoadingMode::fastDisk));
    f.restore (f.text + " ", f.sfz, InstrumentPlaybackMode::tone, errors);
    EXPECT_EQ (errors, "");
}
} // namespace velmora::engine
