#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"

#include <gtest/gtest.h>

namespace velmora::plugin::test
{
namespace
{
using velmora::test::TestMidiEvent;

constexpr float audible = 1.0e-6f;

/** Instruments rendered through the processor from a score, as the offline renderer plays them, with
    ramp samples that sound on every frame but the first: 4,000 frames and 40,000 frames. */
class SampleEndRenderTest : public OfflineRenderTest
{
protected:
    SampleEndRenderTest()
    {
        for (const auto frames : { 4000, 40000 })
        {
            velmora::test::TestWavSpec ramp;
            ramp.numFrames = frames;
            ramp.numChannels = 2;
            ramp.waveform = velmora::test::TestWaveform::ramp;
            velmora::test::writeTestWav (folder, "samples/ramp" + juce::String (frames) + ".wav", ramp);
        }
    }

    /** This program's own file (no mode defaults colour it) with one group and one region on every key. */
    juce::File writeSfz (const juce::String& groupOpcodes, const juce::String& regionOpcodes)
    {
        return folder.writeText ("end.sfz", "// Velmora: Tone\n<control>\ndefault_path=samples/\n<group> " +
                                                groupOpcodes + "\n<region> lokey=0 hikey=127 pitch_keycenter=60 " +
                                                regionOpcodes + "\n");
    }

    /** The left channel of the score rendered at 48 kHz in blocks of 256. */
    std::vector<float> render (const juce::File& sfz, const std::vector<TestMidiEvent>& events,
                               engine::SampleLoadingMode loading = engine::SampleLoadingMode::fullLoad,
                               juce::String* savedText = nullptr)
    {
        OfflineRenderer renderer ({ 48000.0, 256, 0.5 }, processorOptions());
        juce::String error;
        EXPECT_TRUE (renderer.getProcessor().setSampleLoadingMode (loading, &error)) << error;
        EXPECT_TRUE (renderer.loadSfzFile (sfz, &error, nullptr)) << error;

        const auto score = engine::MidiScore::readFile (writeMidi ("score.mid", { events }), 48000.0);
        EXPECT_TRUE (score.success) << score.error;

        std::vector<float> left;
        const auto result = renderer.render (score.score,
                                             [&left] (const juce::AudioBuffer<float>& block, int numSamples)
                                             {
                                                 const auto* l = block.getReadPointer (0);
                                                 left.insert (left.end(), l, l + numSamples);
                                                 return true;
                                             });
        EXPECT_TRUE (result.success) << result.error;

        // The canonical save of what played, as the plug-in state keeps it (samples by full path).
        if (savedText != nullptr)
            *savedText = renderer.getProcessor().getEngine().capturePluginDocument ({}, {}, nullptr);

        return left;
    }

    static std::int64_t lastSounding (const std::vector<float>& channel)
    {
        for (auto i = (std::int64_t) channel.size() - 1; i >= 0; --i)
            if (std::abs (channel[(size_t) i]) > audible)
                return i;
        return -1;
    }

    static bool soundsWithin (const std::vector<float>& channel, size_t from, size_t to)
    {
        for (auto i = from; i < std::min (to, channel.size()); ++i)
            if (std::abs (channel[i]) > audible)
                return true;
        return false;
    }

    // A note held through one second of score (the file's end of track at tick 960).
    const std::vector<TestMidiEvent> heldNote{ { 0, noteOn (60) }, { 960, juce::MidiMessage::endOfTrack() } };
};

// "end" is the last frame played: the note stops there whatever loads the sample, also when a loop
// lies past it (the play head meets the end first); a loop inside the end keeps sounding.
TEST_F (SampleEndRenderTest, EndIsTheLastFramePlayedWhateverLoadsTheSample)
{
    struct Case
    {
        const char* name;
        juce::String regionOpcodes;
        std::int64_t lastFrame; // the region's last frame; -1 for a note that keeps sounding
    };
    // The long sample's end lies past both streamed heads (4,096 and 16,384 frames), in pages the render
    // waits for.
    const Case cases[] = {
        { "end=999", "sample=ramp4000.wav end=999", 999 },
        { "looped past its end", "sample=ramp4000.wav end=999 loop_mode=loop_continuous loop_start=0 loop_end=3999",
          999 },
        { "end past the sample", "sample=ramp4000.wav end=100000", 3999 },
        { "a loop inside the end", "sample=ramp4000.wav end=999 loop_mode=loop_continuous loop_start=100 loop_end=999",
          -1 },
        { "end in a long sample", "sample=ramp40000.wav end=19999", 19999 },
        { "a long sample looped past its end",
          "sample=ramp40000.wav end=19999 loop_mode=loop_continuous loop_start=10 loop_end=30000", 19999 },
    };

    using Loading = engine::SampleLoadingMode;
    for (const auto loading : { Loading::fullLoad, Loading::fastDisk, Loading::slowDisk })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", loading mode " << (int) loading);
            const auto left = render (writeSfz ({}, c.regionOpcodes), heldNote, loading);

            if (c.lastFrame < 0)
            {
                EXPECT_TRUE (soundsWithin (left, 47000, 48000));
                continue;
            }

            // The voice stops two frames before the end, as at a sample's own end (the four-point
            // spline of an offline render rings one frame on).
            const auto last = lastSounding (left);
            EXPECT_GE (last, c.lastFrame - 10);
            EXPECT_LE (last, c.lastFrame);
        }
}

// A one-shot voice plays its sample once to its end: the region's loop does not hold it when the group
// is one-shot by its trigger. Against a group's one-shot loop mode the region's own loop mode wins, as
// SFZ layers loop modes, and so does the loop under an attack group: both loop on while the note is held.
TEST_F (SampleEndRenderTest, ALoopedSampleInAOneShotGroupEndsAtItsSampleEnd)
{
    const juce::String loopedRegion ("sample=ramp4000.wav loop_mode=loop_continuous loop_start=100 loop_end=3000");

    const auto last = lastSounding (render (writeSfz ("trigger=one_shot", loopedRegion), heldNote));
    EXPECT_GE (last, 3989);
    EXPECT_LE (last, 3999);

    for (const juce::String group : { "loop_mode=one_shot", "" })
    {
        SCOPED_TRACE (group);
        EXPECT_TRUE (soundsWithin (render (writeSfz (group, loopedRegion), heldNote), 47000, 48000));
    }
}

// A region's own release trigger wins in a group that names no trigger: nothing sounds while the note
// is held, the sample sounds once it is released (half a second in, 24,000 frames).
TEST_F (SampleEndRenderTest, AReleaseRegionInAnAttackGroupSoundsOnlyAfterNoteOff)
{
    const auto left = render (writeSfz ({}, "sample=ramp4000.wav trigger=release"),
                              { { 0, noteOn (60) }, { 480, noteOff (60) }, { 960, juce::MidiMessage::endOfTrack() } });

    EXPECT_FALSE (soundsWithin (left, 0, 24000));
    EXPECT_TRUE (soundsWithin (left, 24000, 24100));
}
// Each file, saved canonically and loaded again, plays the same samples.
TEST_F (SampleEndRenderTest, TheCanonicalSaveKeepsWhatPlays)
{
    const std::vector<TestMidiEvent> releasedNote{ { 0, noteOn (60) },
                                                   { 480, noteOff (60) },
                                                   { 960, juce::MidiMessage::endOfTrack() } };
    const std::pair<juce::String, juce::String> files[] = {
        { "", "sample=ramp4000.wav end=999" },
        { "", "sample=ramp4000.wav end=999 loop_mode=loop_continuous loop_start=0 loop_end=3999" },
        { "", "sample=ramp4000.wav end=999 loop_mode=loop_continuous loop_start=100 loop_end=999" },
        { "", "sample=ramp4000.wav offset=500 end=400" },
        { "trigger=one_shot", "sample=ramp4000.wav loop_mode=loop_continuous loop_start=100 loop_end=3000" },
        { "", "sample=ramp4000.wav trigger=release" },
    };

    for (const auto& [group, region] : files)
    {
        SCOPED_TRACE (group + " | " + region);
        juce::String saved;
        const auto before =
            render (writeSfz (group, region), releasedNote, engine::SampleLoadingMode::fullLoad, &saved);
        ASSERT_TRUE (saved.contains ("<region>")) << saved;

        const auto after = render (folder.writeText ("saved.sfz", saved), releasedNote);
        ASSERT_EQ (after.size(), before.size()) << saved;
        auto worst = 0.0f;
        for (size_t i = 0; i < before.size(); ++i)
            worst = std::max (worst, std::abs (after[i] - before[i]));
        EXPECT_LT (worst, 1.0e-6f) << saved;
    }
}
} // namespace
} // namespace velmora::plugin::test
