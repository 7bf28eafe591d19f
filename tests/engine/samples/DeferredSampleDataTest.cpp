/*
 * Checks that a sample built from a file's header alone, and decoded later, ends up with the audio
 * that a whole load of the same file gives. The tests write WAV files, take their facts, have the
 * loader probe them for a shape and build deferred samples from facts, shape and loader;
 * makeResident() then decodes a list of these on a given number of threads. Where audio is
 * compared, load() of the same loader is the reference. The shape is fixed at the probe, so a file
 * that changes between probe and decode must end in silence with an error.
 */
#include "engine/samples/DeferredSampleData.h"
#include "engine/samples/PreloadedSampleLoader.h"
#include "tests/support/DecodedAudio.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmora::engine
{
namespace
{
class DeferredSampleDataTest : public ::testing::Test
{
protected:
    // A JUCE format manager starts without formats, so they are registered before a test loads or
    // probes a file that needs JUCE's reader.
    DeferredSampleDataTest() { loader->getFormatManager().registerBasicFormats(); }

    juce::File writeWav (const juce::String& name, int frames, int channels, int bits,
                         velmora::test::TestWaveform waveform = velmora::test::TestWaveform::sine)
    {
        velmora::test::TestWavSpec spec;
        spec.numFrames = frames;
        spec.numChannels = channels;
        spec.bitsPerSample = bits;
        spec.waveform = waveform;
        return velmora::test::writeTestWav (folder, name, spec);
    }

    /** The deferred sample of the file, from its header, as the sample store makes it. */
    std::shared_ptr<const DeferredSampleData> defer (const juce::File& file)
    {
        juce::String error;
        const auto facts = SampleFileFacts::of (file);
        const auto shape = loader->probe (facts, error);
        // A failed probe is reported with EXPECT, because the ASSERT macros return without a value
        // and fit only functions that return void. The caller gets a null pointer in that case.
        EXPECT_TRUE (shape.has_value()) << error;
        return shape ? std::make_shared<DeferredSampleData> (facts, *shape, loader) : nullptr;
    }

    static void expectSameAudio (const SampleData& whole, const SampleData& deferred)
    {
        // The counts are compared first and fatally, since the loops below index both samples by
        // the size of the whole one. A fatal failure leaves only this helper; the calling test
        // goes on.
        ASSERT_EQ (whole.getNumChannels(), deferred.getNumChannels());
        ASSERT_EQ (whole.getLengthInFrames(), deferred.getLengthInFrames());
        EXPECT_EQ (whole.getSampleRate(), deferred.getSampleRate());
        ASSERT_TRUE (test::holdsDecodedAudio (deferred));
        // Compares only whether both samples have compact channels or both lack them; the values
        // follow below.
        EXPECT_EQ ((bool) whole.getCompactChannels(), (bool) deferred.getCompactChannels());
        for (int c = 0; c < whole.getNumChannels(); ++c)
            for (int f = 0; f < whole.getLengthInFrames(); ++f)
                ASSERT_EQ (whole.getSampleValue (c, f), deferred.getSampleValue (c, f))
                    << "channel " << c << " frame " << f;
    }

    velmora::test::TempFolder folder;
    // Held by shared pointer because each deferred sample is given the loader too, for the decode
    // that comes later.
    std::shared_ptr<PreloadedSampleLoader> loader = std::make_shared<PreloadedSampleLoader>();
};

// Made from the header, the sample has the whole load's shape at once and reads as silence; once made
// resident it holds, bit for bit, what the whole load decodes, for the one-pass WAV decode and for the
// files that go through JUCE's reader.
TEST_F (DeferredSampleDataTest, DecodesBitForBitWhatTheWholeLoadDecodes)
{
    struct Case
    {
        const char* name;
        int frames, channels, bits;
    };
    const Case cases[] = {
        { "16-bit stereo", 3001, 2, 16 },
        { "24-bit mono", 777, 1, 24 },
        { "32-bit float stereo (JUCE's reader)", 500, 2, 32 },
        { "four channels, the first two kept", 300, 4, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Makes a file name out of the case's title by keeping digits and lower-case letters:
        // "16-bit stereo" becomes "16bitstereo.wav". Titles must stay distinct after this, or two
        // cases would share a file.
        const auto file = writeWav (juce::String (c.name).retainCharacters ("0123456789abcdefghijklmnopqrstuvwxyz") +
                                        ".wav",
                                    c.frames, c.channels, c.bits);
        juce::String error;
        const auto whole = loader->load (file, error);
        ASSERT_NE (whole, nullptr) << error;

        const auto deferred = defer (file);
        ASSERT_NE (deferred, nullptr);
        EXPECT_FALSE (deferred->isResident());
        EXPECT_EQ (deferred->getLengthInFrames(), whole->getLengthInFrames());
        EXPECT_EQ (deferred->getNumChannels(), whole->getNumChannels());
        EXPECT_EQ (deferred->getSampleValue (0, 10), 0.0f);
        EXPECT_EQ (deferred->acquireReadSpan (10).left, nullptr);

        // The result counts the samples decoded by this call, here 1. The call at the end of the
        // loop passes the same sample twice, for 2 threads, and must return 0, as it is resident
        // by then.
        EXPECT_EQ (DeferredSampleData::makeResident ({ deferred }, 1), 1);
        EXPECT_TRUE (deferred->isResident());
        EXPECT_TRUE (deferred->getDecodeError().isEmpty());
        expectSameAudio (*whole, *deferred);
        EXPECT_EQ (DeferredSampleData::makeResident ({ deferred, deferred }, 2), 0) << "decoded once only";
    }
}

// A file that goes or changes its shape after the header was read leaves the sample silent with the
// reason, never audio of another length.
TEST_F (DeferredSampleDataTest, AFileThatChangedAfterTheLoadStaysSilent)
{
    const auto removed = writeWav ("removed.wav", 400, 2, 16);
    const auto shortened = writeWav ("shortened.wav", 400, 2, 16);
    const auto kept = writeWav ("kept.wav", 400, 2, 16);

    const auto removedSample = defer (removed);
    const auto shortenedSample = defer (shortened);
    const auto keptSample = defer (kept);
    ASSERT_TRUE (removed.deleteFile());
    // Writes 300 frames over the same path while the deferred sample still has the 400 frames of
    // its probe, so shape and file now disagree.
    writeWav ("shortened.wav", 300, 2, 16);

    // All 3 samples count, also the two that cannot be decoded: a failed decode ends the waiting
    // too, leaving the sample resident with an error and its 400 silent frames.
    EXPECT_EQ (DeferredSampleData::makeResident ({ removedSample, shortenedSample, keptSample }, 3), 3);

    for (const auto& silent : { removedSample, shortenedSample })
    {
        EXPECT_TRUE (silent->isResident());
        EXPECT_FALSE (silent->getDecodeError().isEmpty());
        EXPECT_FALSE (test::holdsDecodedAudio (*silent));
        EXPECT_EQ (silent->getSampleValue (0, 10), 0.0f);
        EXPECT_EQ (silent->getLengthInFrames(), 400);
    }

    EXPECT_TRUE (keptSample->getDecodeError().isEmpty());
    EXPECT_TRUE (test::holdsDecodedAudio (*keptSample));
}

// Many samples decoded on several threads each get their own audio, as the whole load decodes it.
TEST (DeferredSampleDataThreaded, SamplesDecodedOnSeveralThreadsEachGetTheirOwnAudio)
{
    velmora::test::TempFolder folder;
    auto loader = std::make_shared<PreloadedSampleLoader>();
    loader->getFormatManager().registerBasicFormats();

    std::vector<std::shared_ptr<const DeferredSampleData>> samples;
    std::vector<std::shared_ptr<const SampleData>> wholes;
    for (int i = 0; i < 24; ++i)
    {
        velmora::test::TestWavSpec spec;
        // Gives every sample its own length, so that audio landing in the wrong sample shows at
        // once: sample 0 is a mono ramp of 1000 frames, sample 23 a stereo sine of 1000 + 37 * 23
        // = 1851.
        spec.numFrames = 1000 + 37 * i;
        spec.numChannels = 1 + i % 2;
        spec.waveform = i % 3 == 0 ? velmora::test::TestWaveform::ramp : velmora::test::TestWaveform::sine;
        const auto file = velmora::test::writeTestWav (folder, "s" + juce::String (i) + ".wav", spec);

        juce::String error;
        wholes.push_back (loader->load (file, error));
        const auto facts = SampleFileFacts::of (file);
        const auto shape = loader->probe (facts, error);
        ASSERT_TRUE (shape.has_value()) << error;
        samples.push_back (std::make_shared<DeferredSampleData> (facts, *shape, loader));
    }

    EXPECT_EQ (DeferredSampleData::makeResident (samples, 4), 24);

    for (size_t i = 0; i < samples.size(); ++i)
    {
        SCOPED_TRACE ("sample " + std::to_string (i));
        ASSERT_NE (wholes[i], nullptr);
        ASSERT_TRUE (test::holdsDecodedAudio (*samples[i]));
        const auto got = test::decodedAudio (*samples[i]), want = test::decodedAudio (*wholes[i]);
        ASSERT_EQ (got.getNumSamples(), want.getNumSamples());
        // Compares the bytes of the floats, which is stricter than ==: it would even tell 0.0 from
        // -0.0.
        for (int c = 0; c < wholes[i]->getNumChannels(); ++c)
            EXPECT_EQ (0, std::memcmp (got.getReadPointer (c), want.getReadPointer (c),
                                       sizeof (float) * (size_t) wholes[i]->getLengthInFrames()));
    }
}
} // namespace
} // namespace velmora::engine
