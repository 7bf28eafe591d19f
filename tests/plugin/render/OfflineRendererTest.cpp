#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
using velmora::test::TestMidiEvent;

struct Rendered
{
    OfflineRenderer::Result result;
    std::vector<float> left, right;
};

class OfflineRendererTest : public OfflineRenderTest
{
protected:
    Rendered render (const juce::File& sfz, const juce::File& midi, OfflineRenderer::Settings settings)
    {
        OfflineRenderer renderer (settings, processorOptions());
        juce::String error;
        EXPECT_TRUE (renderer.loadSfzFile (sfz, &error, nullptr)) << error;

        const auto score = engine::MidiScore::readFile (midi, settings.sampleRate);
        EXPECT_TRUE (score.success) << score.error;

        Rendered rendered;
        rendered.result = renderer.render (score.score, appendTo (rendered.left, rendered.right));
        EXPECT_TRUE (rendered.result.success) << rendered.result.error;
        return rendered;
    }

    /** The frames where sound starts after silence. An offline render interpolates with the four-point
        spline, so an impulse resampled from another rate rings into the frame after its onset. */
    static std::vector<std::int64_t> soundingFrames (const std::vector<float>& channel)
    {
        std::vector<std::int64_t> frames;
        for (size_t i = 0; i < channel.size(); ++i)
            if (std::abs (channel[i]) > 1.0e-4f && (i == 0 || std::abs (channel[i - 1]) <= 1.0e-4f))
                frames.push_back ((std::int64_t) i);
        return frames;
    }
};

// Impulses played at ticks through a tempo change land on the frames the tempo map gives, whatever the
// block size: 480 ticks at 120 bpm (0.5 s), then 60 bpm.
TEST_F (OfflineRendererTest, PlaysEachNoteOnTheSampleTheTempoMapGives)
{
    const auto sfz = writeInstrument ("impulse.sfz", "impulse.wav", "ampeg_release=0.001");
    const auto midi = writeMidi ("notes.mid", { { { 0, juce::MidiMessage::tempoMetaEvent (500000) },
                                                  { 240, noteOn (60) },
                                                  { 300, noteOff (60) },
                                                  { 480, juce::MidiMessage::tempoMetaEvent (1000000) },
                                                  { 600, noteOn (64) },
                                                  { 700, noteOff (64) } } });

    for (const auto rate : { 44100.0, 48000.0 })
    {
        const std::vector<std::int64_t> expected = { juce::roundToInt (0.25 * rate), juce::roundToInt (0.75 * rate) };
        std::vector<float> firstLeft;

        for (const auto blockSize : { 37, 512 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            const auto rendered = render (sfz, midi, { rate, blockSize, 10.0 });
            EXPECT_EQ (soundingFrames (rendered.left), expected);
            EXPECT_EQ (soundingFrames (rendered.right), expected);
            ASSERT_FALSE (rendered.left.empty());
            EXPECT_GT (rendered.left[(size_t) expected[0]], 0.0f);
            EXPECT_LT (rendered.right[(size_t) expected[0]], 0.0f);

            if (firstLeft.empty())
                firstLeft = rendered.left;
            else
                for (size_t i = 0; i < std::min (firstLeft.size(), rendered.left.size()); ++i)
                    ASSERT_EQ (firstLeft[i], rendered.left[i]) << "frame " << i << " differs with the block size";
        }
    }
}

// The render covers the whole score, then its tail until a block is silent, and never more than the
// longest tail.
TEST_F (OfflineRendererTest, RendersTheScoreThenTheTailUntilSilence)
{
    struct Case
    {
        const char* name;
        juce::String sample, opcodes;
        std::vector<TestMidiEvent> events;
        std::int64_t minFrames, maxFrames; // at 48 kHz in blocks of 256, with a tail of at most 0.5 s
        int peakVoices;
    };
    // The file's end of track at tick 1920 is 2 s: 96000 frames, 375 blocks.
    const auto endOfTrack = TestMidiEvent{ 1920, juce::MidiMessage::endOfTrack() };
    const Case cases[] = {
        { "no notes: the score's length only", "impulse.wav", {}, { endOfTrack }, 96000, 96000, 0 },
        // Released at 2 s with a 0.1 s release: the tail goes on past the score, silent by about 2.1 s.
        { "release tail",
          "loop.wav",
          "loop_mode=loop_continuous loop_start=0 loop_end=63 ampeg_release=0.1",
          { { 0, noteOn (60) },
            { 0, noteOn (67) },
            { 0, noteOn (72) },
            { 1920, noteOff (60) },
            { 1920, noteOff (67) },
            { 1920, noteOff (72) } },
          96000 + 2400,
          96000 + 4800 + 4 * 256,
          3 },
        // Never released: the tail stops after 0.5 s (24000 frames, 94 blocks).
        { "held note",
          "loop.wav",
          "loop_mode=loop_continuous loop_start=0 loop_end=63",
          { { 0, noteOn (60) }, endOfTrack },
          96000 + 94 * 256,
          96000 + 94 * 256,
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeInstrument ("tail.sfz", c.sample, c.opcodes);
        const auto midi = writeMidi ("tail.mid", { c.events });
        const auto rendered = render (sfz, midi, { 48000.0, 256, 0.5 });

        EXPECT_GE (rendered.result.numFrames, c.minFrames);
        EXPECT_LE (rendered.result.numFrames, c.maxFrames);
        EXPECT_EQ (rendered.result.numFrames, (std::int64_t) rendered.left.size());
        EXPECT_EQ (rendered.result.numFrames % 256, 0);
        EXPECT_EQ (rendered.result.peakVoices, c.peakVoices);
        EXPECT_DOUBLE_EQ (rendered.result.audioSeconds, rendered.result.numFrames / 48000.0);
        EXPECT_GT (rendered.result.realTimeFactor, 0.0);
    }
}

TEST_F (OfflineRendererTest, ASinkThatFailsStopsTheRender)
{
    OfflineRenderer renderer ({ 48000.0, 512, 10.0 }, processorOptions());
    ASSERT_TRUE (renderer.loadSfzFile (writeInstrument ("impulse.sfz", "impulse.wav"), nullptr, nullptr));
    engine::MidiScore score;
    score.lengthInSamples = 48000;

    int blocks = 0;
    const auto result =
        renderer.render (score, [&blocks] (const juce::AudioBuffer<float>&, int) { return ++blocks < 3; });
    EXPECT_FALSE (result.success);
    EXPECT_THAT (result.error.toStdString(), ::testing::HasSubstr ("could not be written"));
    EXPECT_EQ (blocks, 3);
}
} // namespace
} // namespace velmora::plugin::test
