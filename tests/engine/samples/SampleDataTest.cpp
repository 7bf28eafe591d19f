/*
 * Checks the read side of SampleData against values computed on their own: single frames, groups
 * of two or four frames, borrowed spans and interpolated positions. The fixture tests write two
 * small WAV files, load them once and share the result across tests, so data runs from file
 * through loader to reads. The remaining tests build samples straight from buffers to check the
 * default rate, the compact 16-bit storage and the imported subtype. The same rules recur
 * throughout: channels clamp to the existing ones, while frames outside the audio read as 0.
 */
#include "engine/samples/SampleData.h"
#include "engine/samples/ImportedSampleData.h"
#include "engine/samples/PreloadedSampleLoader.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace velmora::engine
{
namespace
{
using test::TestWavSpec;
using test::testWavValue;

// The loops and case tables lean on this length. The interpolation table has 127.5 and 128 written
// out as literals, and the allocation test reads up to frame 52, so a change here means checking
// those too.
constexpr int fixtureFrames = 128;

// Float ramps, so every frame holds a distinct value that decodes exactly; channel 1 is the negated ramp.
const TestWavSpec monoSpec{ fixtureFrames, 1, 32, test::TestWaveform::ramp, 48000.0, test::TestAudioFormat::wav };
const TestWavSpec stereoSpec{ fixtureFrames, 2, 32, test::TestWaveform::ramp, 48000.0, test::TestAudioFormat::wav };

// Holds one mono and one stereo sample for the whole suite. Sharing works because the tests reach
// them through pointers to const, so no test can replace the audio another one reads.
class SampleDataReads : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The folder has to exist before the WAV files
    // are written into it, and the loader can be local because the samples are held by the shared
    // pointers.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<test::TempFolder>();
        PreloadedSampleLoader loader;
        loader.getFormatManager().registerBasicFormats();
        juce::String error;
        mono = loader.load (test::writeTestWav (*folder, "mono.wav", monoSpec), error);
        stereo = loader.load (test::writeTestWav (*folder, "stereo.wav", stereoSpec), error);
        ASSERT_TRUE (mono != nullptr && stereo != nullptr) << error;
    }

    // Lets go of the samples first and then of the folder their files were written to. The members
    // are static, so without these resets they would live until the program exits.
    static void TearDownTestSuite()
    {
        mono.reset();
        stereo.reset();
        folder.reset();
    }

    // An ASSERT in the suite setup returns from that function alone. Repeating the check here
    // fails the single test before fixture() dereferences a null pointer.
    void SetUp() override { ASSERT_TRUE (mono != nullptr && stereo != nullptr); }

    static const SampleData& fixture (bool isStereo) { return isStereo ? *stereo : *mono; }

    // Computes the value from the spec rather than from the loaded sample, so a decoding or
    // indexing mistake can't cancel itself out. The channel is passed on unclamped, so callers
    // first settle which real channel should answer, for example 0 for the right side of mono.
    static float expected (bool isStereo, int channel, int frame)
    {
        return testWavValue (isStereo ? stereoSpec : monoSpec, channel, frame);
    }

    static inline std::unique_ptr<test::TempFolder> folder;
    static inline std::shared_ptr<const SampleData> mono, stereo;
};

// Channels and frames are treated differently on purpose: with two channels, -3 reads channel 0
// and 7 reads channel 1, but frame -1 or 128 gives 0 instead of the nearest frame. The two int
// limits catch a range check whose arithmetic would overflow.
TEST_F (SampleDataReads, GetSampleValueClampsChannelsAndSilencesFramesOutside)
{
    struct Case
    {
        const char* name;
        bool isStereo;
        int channel;
        int frame;
        int expectedChannel; // -1: the read gives 0
    };

    const Case cases[] = {
        { "negative channel reads channel 0", true, -3, 5, 0 },
        { "mono answers channel 1 with its only channel", false, 1, 5, 0 },
        { "channel past the last reads the last", true, 7, 5, 1 },
        { "stereo channel 1", true, 1, 5, 1 },
        { "first frame", true, 0, 0, 0 },
        { "last frame", true, 1, fixtureFrames - 1, 1 },
        { "frame -1 is silent", true, 0, -1, -1 },
        { "frame at the length is silent", false, 0, fixtureFrames, -1 },
        { "lowest int frame is silent", true, 1, std::numeric_limits<int>::min(), -1 },
        { "highest int frame is silent", true, 0, std::numeric_limits<int>::max(), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto want = c.expectedChannel < 0 ? 0.0f : expected (c.isStereo, c.expectedChannel, c.frame);
        EXPECT_EQ (fixture (c.isStereo).getSampleValue (c.channel, c.frame), want);
    }
}

TEST_F (SampleDataReads, ReadSampleFramesKeepsOrderAndRepeatsMonoAsRight)
{
    // Unsorted, with silent frames next to valid ones, so each slot must be judged alone and keep
    // its place: the result is 0, frame 127, 0, frame 3.
    const std::array<int, 4> frames{ -1, fixtureFrames - 1, fixtureFrames, 3 };

    for (const bool isStereo : { false, true })
    {
        SCOPED_TRACE (isStereo ? "stereo" : "mono");
        const auto& data = fixture (isStereo);
        const auto four = data.readSampleFrames4 (frames);
        // Takes slots 1 and 3 of the list above, so the two-frame read can be compared with the
        // same slots of the four-frame read.
        const auto two = data.readSampleFrames2 ({ frames[1], frames[3] });

        for (size_t i = 0; i < frames.size(); ++i)
        {
            const auto inside = frames[i] >= 0 && frames[i] < fixtureFrames;
            const auto left = inside ? expected (isStereo, 0, frames[i]) : 0.0f;
            // Mono has no channel 1, so its right side is expected to equal the left.
            const auto right = inside ? expected (isStereo, isStereo ? 1 : 0, frames[i]) : 0.0f;
            EXPECT_EQ (four.left[i], left) << "frame " << frames[i];
            EXPECT_EQ (four.right[i], right) << "frame " << frames[i];
        }

        EXPECT_EQ (two.left[0], four.left[1]);
        EXPECT_EQ (two.right[0], four.right[1]);
        EXPECT_EQ (two.left[1], four.left[3]);
        EXPECT_EQ (two.right[1], four.right[3]);
    }
}

TEST_F (SampleDataReads, AcquireReadSpanCoversTheWholeBufferOrNothing)
{
    struct Case
    {
        const char* name;
        bool isStereo;
        int frame;
        bool isEmpty;
    };

    const Case cases[] = {
        { "frame 0", true, 0, false },
        { "last frame", false, fixtureFrames - 1, false },
        { "frame -1", true, -1, true },
        { "frame at the length", false, fixtureFrames, true },
        { "lowest int frame", true, std::numeric_limits<int>::min(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& data = fixture (c.isStereo);
        const auto span = data.acquireReadSpan (c.frame);
        // A null keepAlive means the span brings no owner with it. The pointers checked below are
        // those of the sample's own buffer, so whoever uses the span has to keep the sample alive
        // meanwhile.
        EXPECT_EQ (span.keepAlive, nullptr);

        // An empty span has null pointers and the range 0 to 0. The loop moves on here because the
        // checks below index through the pointers.
        if (c.isEmpty)
        {
            EXPECT_EQ (span.left, nullptr);
            EXPECT_EQ (span.right, nullptr);
            EXPECT_EQ (span.startFrame, 0);
            EXPECT_EQ (span.endFrame, 0);
            continue;
        }

        // The range doesn't depend on the frame asked for: frame 0 and frame 127 both get 0 to
        // 128, with the end exclusive.
        EXPECT_EQ (span.startFrame, 0);
        EXPECT_EQ (span.endFrame, fixtureFrames);
        ASSERT_NE (span.left, nullptr);
        ASSERT_NE (span.right, nullptr);
        EXPECT_EQ (span.left, data.getBuffer().getReadPointer (0));
        EXPECT_EQ (span.right, data.getBuffer().getReadPointer (c.isStereo ? 1 : 0));
        // Span pointers are indexed relative to startFrame, not by absolute frame.
        EXPECT_EQ (span.left[c.frame - span.startFrame], expected (c.isStereo, 0, c.frame));
        EXPECT_EQ (span.right[c.frame - span.startFrame], expected (c.isStereo, c.isStereo ? 1 : 0, c.frame));
    }
}

// A read blends frameA and frameB as s0 + (s1 - s0) * frac. The loop end is exclusive: with loop 4
// to 10, position 9.25 has upper neighbour 10, which wraps to 4. Position 25.5 lies 21 frames past
// the loop start, and 21 % 6 = 3, so it reads frames 7 and 8. Without a usable loop, neighbours
// clamp to the range 0 to endFrame - 1. Where both neighbours are the same frame, frac has no
// effect on the result.
TEST_F (SampleDataReads, ReadLinearValueInterpolatesWrapsAndClamps)
{
    struct Case
    {
        const char* name;
        int channel;
        double position;
        int endFrame;
        bool loopEnabled;
        int loopStart, loopEnd;
        int frameA, frameB; // the neighbours the read must use
        float frac;
    };

    const Case cases[] = {
        { "loop end wraps the upper neighbour to the loop start", 0, 9.25, 100, true, 4, 10, 9, 4, 0.25f },
        { "the same on channel 1", 1, 9.25, 100, true, 4, 10, 9, 4, 0.25f },
        { "disabled loop reads straight on", 0, 9.25, 100, false, 4, 10, 9, 10, 0.25f },
        { "a loop of one frame is ignored", 0, 9.25, 100, true, 9, 10, 9, 10, 0.25f },
        { "an inverted loop is ignored", 0, 12.25, 100, true, 10, 4, 12, 13, 0.25f },
        { "before the loop start the loop does not apply", 0, 2.5, 100, true, 4, 10, 2, 3, 0.5f },
        { "inside the loop both neighbours are plain", 0, 5.75, 100, true, 4, 10, 5, 6, 0.75f },
        { "several loop lengths past the end wraps both", 0, 25.5, 100, true, 4, 10, 7, 8, 0.5f },
        { "past endFrame both neighbours clamp to its last frame", 1, 150.5, 100, false, 0, 0, 99, 99, 0.5f },
        { "endFrame inside the sample clamps", 0, 60.75, 50, false, 0, 0, 49, 49, 0.75f },
        { "last frame of the sample has itself as upper neighbour", 0, 127.5, 128, false, 0, 0, 127, 127, 0.5f },
        { "a position beyond the int range saturates", 0, 1.0e12, 100, false, 0, 0, 99, 99, 0.0f },
        { "a negative position clamps both neighbours to frame 0", 0, -0.5, 100, false, 0, 0, 0, 0, 0.5f },
        { "far below zero clamps to frame 0", 1, -1.0e12, 100, false, 0, 0, 0, 0, 0.0f },
        { "a loop reaching the top of the int range", 0, 9.25, 100, true, 4, std::numeric_limits<int>::max(), 9, 10,
          0.25f },
    };

    const auto& data = fixture (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s0 = expected (true, c.channel, c.frameA);
        const auto s1 = expected (true, c.channel, c.frameB);
        // Allows a few units of rounding, since the blend may be computed in another order or
        // precision than the expression here. Plain reads elsewhere are compared exactly.
        EXPECT_FLOAT_EQ (
            data.readLinearValue (c.channel, c.position, c.endFrame, c.loopEnabled, c.loopStart, c.loopEnd),
            s0 + (s1 - s0) * c.frac);
    }
}

// An endFrame of zero or less leaves no frame to clamp to, and NaN has no frame at all, so both
// must give 0 before any index is formed. The NaN case passes a valid loop, so the silence can't
// come from a rejected loop.
TEST_F (SampleDataReads, ReadLinearValueIsSilentWithoutAudioOrPosition)
{
    const auto& data = fixture (true);
    EXPECT_EQ (data.readLinearValue (0, 9.25, 0, false, 0, 0), 0.0f);
    EXPECT_EQ (data.readLinearValue (0, 9.25, -5, false, 0, 0), 0.0f);
    EXPECT_EQ (data.readLinearValue (0, std::numeric_limits<double>::quiet_NaN(), 100, true, 4, 10), 0.0f);

    // A default buffer has no channels and no frames. Clamping to the last channel would yield -1
    // here, so each read has to handle the empty sample first.
    const SampleData empty (juce::File(), juce::AudioBuffer<float>(), 48000.0);
    EXPECT_EQ (empty.readLinearValue (0, 1.5, 100, false, 0, 0), 0.0f);
    EXPECT_EQ (empty.getSampleValue (0, 0), 0.0f);
    EXPECT_EQ (empty.acquireReadSpan (0).left, nullptr);
}

TEST_F (SampleDataReads, ReportsResidentMemoryAndFullPreload)
{
    EXPECT_TRUE (stereo->isFullyPreloaded());
    // Float audio counts 4 bytes per value plus the object itself: 2 * 128 * 4 = 1024 bytes for
    // stereo and 512 for mono, each plus sizeof (SampleData).
    EXPECT_EQ (stereo->getRetainedMemoryBytes(), 2u * fixtureFrames * 4u + sizeof (SampleData));
    EXPECT_EQ (mono->getRetainedMemoryBytes(), 1u * fixtureFrames * 4u + sizeof (SampleData));

    // Priming must leave the audio as it was; the read that follows confirms it for the same
    // frame.
    stereo->primeReadPosition (10);
    EXPECT_EQ (stereo->getSampleValue (0, 10), expected (true, 0, 10));
}

// Covers each read operation under probes, for use where allocating, freeing or locking is not
// acceptable.
TEST_F (SampleDataReads, ReadOperationsDoNotAllocate)
{
    {
        test::AllocationProbe probe;
        std::vector<int> grown;

        for (int i = 0; i < 100; ++i)
            grown.push_back (i);

        // Proves that the probe counts at all; a blind probe would let the zero checks below pass.
        // The block ends before the second probe is made, so the vector's memory is already freed
        // by then.
        ASSERT_GT (probe.getAllocationCount(), 0) << "the probe does not see allocations";
    }

    test::AllocationProbe probe;
    test::LockProbe locks;
    // Gathers every result so the reads have a visible use and can't be dropped as dead code.
    float sum = 0.0f;

    for (int round = 0; round < 50; ++round)
    {
        for (const SampleData* data : { mono.get(), stereo.get() })
        {
            // Round % 3 also asks for channel 2, which neither sample has, so the clamping path is
            // exercised too.
            sum += data->getSampleValue (round % 3, round);
            sum += data->readSampleFrames2 ({ round, round + 1 }).right[1];
            sum += data->readSampleFrames4 ({ round, round + 1, round + 2, round + 3 }).left[3];
            const auto span = data->acquireReadSpan (round);
            // Indexing by the absolute round is valid because these spans start at frame 0.
            sum += span.left != nullptr ? span.left[round] : 0.0f;
            // Positions run from 0 to 122.5, so rounds fall before, inside and far past the loop.
            // At 122.5 the lower neighbour is 4 + (118 % 6) = 8.
            sum += data->readLinearValue (1, round * 2.5, fixtureFrames, true, 4, 10);
            data->primeReadPosition (round);
            sum += data->isFullyPreloaded() ? 1.0f : 0.0f;
            sum += (float) data->getRetainedMemoryBytes();
        }
    }

    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
    EXPECT_EQ (locks.getLockCount(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

// Rates that aren't above zero fall back to 44100. NaN fails every ordered comparison, so a test
// written as "rate <= 0" would let it through; its case guards against that.
TEST (SampleData, TakesLengthAndChannelsFromTheBufferAndDefaultsTheRate)
{
    struct Case
    {
        const char* name;
        double rate;
        double stored;
    };

    const Case cases[] = {
        { "a real rate stays", 22050.0, 22050.0 },
        { "zero becomes 44100", 0.0, 44100.0 },
        { "negative becomes 44100", -48000.0, 44100.0 },
        { "NaN becomes 44100", std::numeric_limits<double>::quiet_NaN(), 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const SampleData data (juce::File ("/x/a.wav"), juce::AudioBuffer<float> (2, 33), c.rate);
        EXPECT_EQ (data.getSampleRate(), c.stored);
        EXPECT_EQ (data.getLengthInFrames(), 33);
        EXPECT_EQ (data.getNumChannels(), 2);
        EXPECT_EQ (data.getFile(), juce::File ("/x/a.wav"));
    }
}

TEST (SampleAudio, KeepsWhole16BitValuesCompactlyAndEverythingElseAsFloats)
{
    // Each case puts one value among whole 16-bit steps: only audio of whole steps turns compact.
    struct Case
    {
        const char* name;
        float odd;
        bool compacts;
    };
    const Case cases[] = {
        { "whole steps", -12345.0f / 32768.0f, true },
        { "the lowest step", -1.0f, true },
        { "the highest step", 32767.0f / 32768.0f, true },
        { "full scale is one step too high", 1.0f, false },
        { "half a step", 0.5f / 32768.0f, false },
        { "a 24-bit value", 1.0f / 8388608.0f, false },
        { "minus zero", -0.0f, false },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
        { "infinity", std::numeric_limits<float>::infinity(), false },
    };

    for (const auto& c : cases)
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", " << channels << " channels");
            constexpr int frames = 77;
            auto audio = SampleAudio::allocate (channels, frames);
            // Fills with whole steps, which floats hold exactly because 32768 is a power of two.
            // Channel 0 starts at -32768 / 32768 = -1.0; channel 1 ends at frame 76 with 30172 +
            // 1000 - 32768 = -1596 steps.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < frames; ++i)
                    audio.buffer.setSample (ch, i, (float) ((i * 397 + ch * 1000) % 65536 - 32768) / 32768.0f);
            // Sits in the last channel, so with two channels a scan of channel 0 alone would miss
            // it. One unfit value keeps the whole audio as floats.
            audio.buffer.setSample (channels - 1, 40, c.odd);
            juce::AudioBuffer<float> before;
            before.makeCopyOf (audio.buffer); // its own copy: the buffer refers to memory that goes

            EXPECT_EQ (audio.compactWhereExact(), c.compacts);
            EXPECT_EQ (audio.getNumChannels(), channels);
            EXPECT_EQ (audio.getNumFrames(), frames);
            EXPECT_FALSE (audio.compactWhereExact()); // once compact, or never

            const SampleData data (juce::File ("/x/a.wav"), std::move (audio), 48000.0);
            EXPECT_EQ ((bool) data.getCompactChannels(), c.compacts);
            // Compact audio leaves the float buffer without frames, so code that needs the length
            // must ask getLengthInFrames() and not the buffer.
            EXPECT_EQ (data.getBuffer().getNumSamples(), c.compacts ? 0 : frames);
            EXPECT_EQ (data.getLengthInFrames(), frames);
            EXPECT_EQ (data.getNumChannels(), channels);
            EXPECT_TRUE (data.isFullyPreloaded());
            // For two channels, 2 * 77 * 2 = 308 bytes when compact against 616 as floats, plus
            // the object.
            EXPECT_EQ (data.getRetainedMemoryBytes(),
                       (std::uint64_t) channels * frames * (c.compacts ? 2u : 4u) + sizeof (SampleData));

            // Every read gives the floats the audio was made of, to the bit; mono answers right with left.
            for (int ch = 0; ch < 3; ++ch)
                for (int i = -1; i <= frames; ++i)
                {
                    const auto inside = i >= 0 && i < frames;
                    const auto value =
                        inside ? before.getSample (std::min (ch, channels - 1), i) : 0.0f;
                    const auto read = data.getSampleValue (ch, i);
                    // Compares bytes because == would accept 0.0 for -0.0. NaN is accepted by
                    // kind, whatever its bits.
                    ASSERT_TRUE (std::memcmp (&read, &value, sizeof (float)) == 0 || (std::isnan (read) && std::isnan (value)))
                        << "channel " << ch << " frame " << i;
                }
            const auto four = data.readSampleFrames4 ({ 3, 4, 5, 6 });
            EXPECT_EQ (four.right[2], before.getSample (channels - 1, 5));
            // Exact equality works here: frames 10 and 11 hold -28798 and -28401 steps, and their
            // midpoint, -28599.5 steps, still fits a float. Both frames lie away from frame 40, so
            // a NaN or infinity there can't enter the sum.
            EXPECT_EQ (data.readLinearValue (0, 10.5, frames, false, 0, 0),
                       before.getSample (0, 10) + (before.getSample (0, 11) - before.getSample (0, 10)) * 0.5f);

            // 16-bit values have no float window to lend.
            EXPECT_EQ (data.acquireReadSpan (5).left == nullptr, c.compacts);
        }
}

// Only channel 2 holds a non-zero value, so a constructor that dropped channels beyond stereo
// would be noticed.
TEST (ImportedSampleData, KeepsEveryChannelAndIsRecognisableByType)
{
    juce::AudioBuffer<float> audio (3, 10);
    audio.clear();
    audio.setSample (2, 4, 0.75f);

    // std::as_const picks the copying constructor. The copy comes before the move below, because
    // audio may be left without its contents afterwards.
    const std::shared_ptr<const SampleData> copied =
        std::make_shared<const ImportedSampleData> (juce::File ("/virtual/a.wav"), std::as_const (audio), 0.0);
    EXPECT_EQ (audio.getNumChannels(), 3) << "a const buffer is copied, not taken";

    const std::shared_ptr<const SampleData> moved =
        std::make_shared<const ImportedSampleData> (juce::File ("/virtual/b.wav"), std::move (audio), 96000.0);

    for (const auto& data : { copied, moved })
    {
        EXPECT_NE (dynamic_cast<const ImportedSampleData*> (data.get()), nullptr);
        EXPECT_EQ (data->getNumChannels(), 3);
        EXPECT_EQ (data->getLengthInFrames(), 10);
        EXPECT_EQ (data->getSampleValue (2, 4), 0.75f);
        EXPECT_EQ (data->getSampleValue (9, 4), 0.75f) << "past the last channel reads the last";
        // The pair read takes channel 1 for the right side even when more channels exist. Channel
        // 1 is silent here, so 0.75 would mean that the last channel was used instead.
        EXPECT_EQ (data->readSampleFrames2 ({ 4, 5 }).right[0], 0.0f) << "right is channel 1";
    }

    // The copied sample was given a rate of 0.0, so the 44100 default applies to imported audio as
    // well.
    EXPECT_EQ (copied->getSampleRate(), 44100.0);
    EXPECT_EQ (moved->getSampleRate(), 96000.0);

    // The counterpart to the casts above: a plain SampleData must fail the cast, otherwise the
    // type couldn't tell imported audio apart.
    const std::shared_ptr<const SampleData> preloaded =
        std::make_shared<const SampleData> (juce::File(), juce::AudioBuffer<float> (1, 4), 48000.0);
    EXPECT_EQ (dynamic_cast<const ImportedSampleData*> (preloaded.get()), nullptr);
}
} // namespace
} // namespace velmora::engine
