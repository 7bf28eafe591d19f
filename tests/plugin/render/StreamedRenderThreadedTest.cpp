#include "engine/instrument/SharedSamplePool.h"
#include "engine/samples/SampleStreamingManager.h"
#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"

#include <gtest/gtest.h>

namespace velmora::plugin::test
{
namespace
{
using velmora::test::TestMidiEvent;

/** A paged sample whose one page load keeps the streaming thread busy, as a slow disk does, until it is
    released or holdMs have passed. */
struct StallingPageClient : engine::StreamingSamplePageClient
{
    static constexpr int holdMs = 300;

    void loadPageOnBackgroundThread (int) const override { released.wait (holdMs); }
    void evictStreamingPageFromBackground (int) const noexcept override {}
    std::uint64_t getStreamingPageLastUse (int) const noexcept override { return 0; }

    mutable juce::WaitableEvent released;
};

/** A 40,000-frame stereo ramp, streamed through its pages or decoded whole, rendered from a held note. */
class StreamedRenderThreaded : public OfflineRenderTest
{
protected:
    StreamedRenderThreaded()
    {
        velmora::test::TestWavSpec ramp;
        ramp.numFrames = 40000;
        ramp.numChannels = 2;
        ramp.waveform = velmora::test::TestWaveform::ramp;
        velmora::test::writeTestWav (folder, "samples/long.wav", ramp);
        sfz = folder.writeText ("long.sfz", "// Velmora: Tone\n<control>\ndefault_path=samples/\n<group>\n"
                                            "<region> sample=long.wav lokey=0 hikey=127 pitch_keycenter=60\n");

        // The same audio compressed, 24-bit FLAC and Ogg Vorbis: streamed past their heads too.
        ramp.bitsPerSample = 24;
        ramp.format = velmora::test::TestAudioFormat::flac;
        velmora::test::writeTestWav (folder, "samples/long.flac", ramp);
        ramp.format = velmora::test::TestAudioFormat::oggVorbis;
        velmora::test::writeTestWav (folder, "samples/long.ogg", ramp);
        for (const auto* extension : { "flac", "ogg" })
            folder.writeText (juce::String ("long-") + extension + ".sfz",
                              juce::String ("// Velmora: Tone\n<control>\ndefault_path=samples/\n<group>\n"
                                            "<region> sample=long.") +
                                  extension + " lokey=0 hikey=127 pitch_keycenter=60\n");
    }

    /** The left channel of a one-second note on the key; with stallStreaming the streaming thread is
        busy with another sample's page from before the render's first block until the render has
        passed the sample's end. Each render has a pool of its own, so no page is left over from
        another. */
    std::vector<float> render (int key, engine::SampleLoadingMode loading, bool stallStreaming)
    {
        return render (sfz, key, loading, stallStreaming);
    }

    std::vector<float> render (const juce::File& instrument, int key, engine::SampleLoadingMode loading,
                               bool stallStreaming)
    {
        engine::SharedSamplePool ownPool{ engine::SharedSamplePool::ThreadMode::steppedByCaller };
        auto options = processorOptions();
        options.pool = &ownPool;
        OfflineRenderer renderer ({ 48000.0, 256, 0.5 }, options);

        juce::String error;
        EXPECT_TRUE (renderer.getProcessor().setSampleLoadingMode (loading, &error)) << error;
        EXPECT_TRUE (renderer.loadSfzFile (instrument, &error, nullptr)) << error;

        const auto stall = std::make_shared<StallingPageClient>();
        if (stallStreaming)
        {
            const auto manager = renderer.getProcessor().getEngine().sampleStore.getStreamingManager();
            EXPECT_NE (manager, nullptr);
            if (manager != nullptr)
                EXPECT_TRUE (manager->enqueueRequest (manager->getPlaybackQueue(), stall, 0));
        }

        const std::vector<TestMidiEvent> heldNote{ { 0, noteOn (key) }, { 960, juce::MidiMessage::endOfTrack() } };
        const auto score = engine::MidiScore::readFile (writeMidi ("score.mid", { heldNote }), 48000.0);
        EXPECT_TRUE (score.success) << score.error;

        std::vector<float> left;
        const auto result = renderer.render (score.score,
                                             [&] (const juce::AudioBuffer<float>& block, int numSamples)
                                             {
                                                 const auto* l = block.getReadPointer (0);
                                                 left.insert (left.end(), l, l + numSamples);

                                                 // Past the end even an octave up plays at: a render that
                                                 // does not wait for the pages ends without the hold.
                                                 if (left.size() > 45000)
                                                     stall->released.signal();
                                                 return true;
                                             });
        EXPECT_TRUE (result.success) << result.error;
        return left;
    }

    juce::File sfz;
};

// A render runs far faster than real time, so its voices reach the pages past a streamed sample's head
// within a few blocks of the note, long before a busy streaming thread brings them: the render waits
// for them, and plays sample for sample what the whole sample plays.
TEST_F (StreamedRenderThreaded, AStreamedSamplePlaysAsTheWholeSampleWhenTheStreamIsSlow)
{
    struct Case
    {
        const char* name;
        int key;
    };
    const Case cases[] = { { "at its own pitch", 60 }, { "an octave up", 72 } };

    using Loading = engine::SampleLoadingMode;
    for (const auto& c : cases)
    {
        const auto whole = render (c.key, Loading::fullLoad, false);

        // The ramp sounds past both streamed heads (4,096 and 16,384 frames) up to its end.
        const auto sampleEnd = (size_t) (c.key == 60 ? 40000 : 20000);
        ASSERT_GT (whole.size(), sampleEnd);
        EXPECT_GT (std::abs (whole[sampleEnd - 100]), 0.25f) << c.name;

        for (const auto loading : { Loading::fastDisk, Loading::slowDisk })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", loading mode " << (int) loading);
            const auto streamed = render (c.key, loading, true);

            ASSERT_EQ (streamed.size(), whole.size());
            size_t firstDifference = streamed.size();
            for (size_t i = 0; i < streamed.size() && firstDifference == streamed.size(); ++i)
                if (streamed[i] != whole[i])
                    firstDifference = i;
            EXPECT_EQ (firstDifference, streamed.size())
                << "streamed " << streamed[firstDifference] << ", whole " << whole[firstDifference];
        }
    }
}

// A compressed sample streams past its head as an uncompressed one does: the streaming thread decodes
// its pages from a file it opens then, and the render plays what the whole decoded sample plays.
TEST_F (StreamedRenderThreaded, AStreamedCompressedSamplePlaysAsTheWholeSample)
{
    using Loading = engine::SampleLoadingMode;
    for (const auto* extension : { "flac", "ogg" })
        for (const auto key : { 60, 72 })
        {
            const auto instrument = folder.getFolder().getChildFile (juce::String ("long-") + extension + ".sfz");
            const auto whole = render (instrument, key, Loading::fullLoad, false);
            ASSERT_GT (whole.size(), (size_t) 20000);
            EXPECT_GT (std::abs (whole[(size_t) (key == 60 ? 39900 : 19900)]), 0.25f) << extension;

            for (const auto loading : { Loading::fastDisk, Loading::slowDisk })
            {
                SCOPED_TRACE (testing::Message() << extension << ", key " << key << ", loading mode " << (int) loading);
                const auto streamed = render (instrument, key, loading, true);
                ASSERT_EQ (streamed.size(), whole.size());
                auto worst = 0.0f;
                for (size_t i = 0; i < streamed.size(); ++i)
                    worst = std::max (worst, std::abs (streamed[i] - whole[i]));
                EXPECT_LE (worst, 1.0e-6f);
            }
        }
}
} // namespace
} // namespace velmora::plugin::test
