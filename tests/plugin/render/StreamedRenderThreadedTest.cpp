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
    }

    /** The left channel of a one-second note on the key; with stallStreaming the streaming thread is
        busy with another sample's page from before the render's first block until the render has
        passed the sample's end. Each render has a pool of its own, so no page is left over from
        another. */
    std::vector<float> render (int key, engine::SampleLoadingMode loading, bool stallStreaming)
    {
        engine::SharedSamplePool ownPool{ engine::SharedSamplePool::ThreadMode::steppedByCaller };
        auto options = processorOptions();
        options.pool = &ownPool;
        OfflineRenderer renderer ({ 48000.0, 256, 0.5 }, options);

        juce::String error;
        EXPECT_TRUE (renderer.getProcessor().setSampleLoadingMode (loading, &error)) << error;
        EXPECT_TRUE (renderer.loadSfzFile (sfz, &error, nullptr)) << error;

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
} // namespace
} // namespace velmora::plugin::test
