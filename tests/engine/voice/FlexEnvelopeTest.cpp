/*
 * Checks a level envelope by pulling samples or blocks from it and comparing stages, lengths and
 * levels with values worked out in the tests. Typically a test prepares an envelope with a rate,
 * starts it, pulls levels and reads the stage in between; the envelope keeps its position, so the
 * number of samples pulled decides what the next check sees. The stage read between two samples is
 * the one the coming sample belongs to. The curve tests compare with closed forms computed here.
 * The block tests take the per-sample calls as their reference, and the last test holds one set of
 * vector kernels to the levels of another.
 */
#include "engine/voice/FlexEnvelope.h"
#include "tests/engine/voice/VectorKernelsScope.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora::engine
{
namespace
{
using Stage = FlexEnvelope::Stage;

constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
// An absolute tolerance, which suits levels that stay within 0 to 1: it allows a few float
// rounding steps near 1, but it is far smaller than one sample's step of the straight ramps tested
// here.
constexpr float levelTolerance = 1.0e-6f;

// At this rate 1 ms is 512 samples, one table point per sample, so a shaped 1 ms segment can be
// compared point by point with the closed form of its curve.
constexpr double tablePointRate = 512000.0;
// The curve comparison divides by a literal 512.0 to turn a sample number into progress, so that
// divisor, this count and the rate above have to change together.
constexpr int tablePoints = 512;

// Rounds to the nearest sample, so 1 ms at 44100 Hz is 44.1 and gives 44. The tests round stage by
// stage instead of rounding a running total, and the envelope has to do the same for its stage
// changes to fall on the expected samples.
int samplesFor (double seconds, double sampleRate)
{
    return static_cast<int> (std::lround (seconds * sampleRate));
}

FlexEnvelope preparedEnvelope (double sampleRate)
{
    FlexEnvelope envelope;
    envelope.prepare (sampleRate);
    return envelope;
}

// Advances the envelope it is given, so a second call continues where the first one stopped. The
// count must not be negative, since the cast to size_t would then ask reserve for an impossible
// capacity.
std::vector<float> render (FlexEnvelope& envelope, int numSamples)
{
    std::vector<float> levels;
    levels.reserve (static_cast<size_t> (numSamples));

    for (int i = 0; i < numSamples; ++i)
        levels.push_back (envelope.processSample());

    return levels;
}

/** The exponential curve the table samples: expm1 (p * x) / expm1 (x), a straight line at x = 0. */
double exactCurve (double shape, double progress)
{
    // At shape 0 the formula below would be 0 / 0; its limit there is the straight line, returned
    // directly.
    if (shape == 0.0)
        return progress;

    // Using expm1 keeps the quotient accurate for shapes near 0, such as -0.1, where subtracting 1
    // from exp would lose digits. At shape 9 and half progress it gives 89.017 / 8102.08, about
    // 0.010987.
    return std::expm1 (progress * shape) / std::expm1 (shape);
}

/** A shape between two table rows blends the rows' curves by its fraction between them. */
double tableCurve (double shape, double progress)
{
    const auto clamped = std::clamp (shape, -9.0, 9.0);
    // Maps -9..9 to row positions 0..180, one row per 0.1 of shape. Shape 0.35 gives 93.5: row 93
    // is shape 0.3, row 94 is shape 0.4, and the fraction is 0.5.
    const auto position = (clamped + 9.0) / 18.0 * 180.0;
    const auto lower = std::floor (position);
    // Rounding may leave a shape that lies on a row, such as -2.3, slightly off its whole
    // position. The blend is continuous across rows, so the result then still agrees with that
    // row's curve to within rounding.
    const auto fraction = position - lower;
    const auto lowerValue = exactCurve (lower / 10.0 - 9.0, progress);

    // A shape exactly on a row needs no neighbour. Shape 9 is position 180, and the row after it
    // would be 9.1, outside the clamped range.
    if (fraction == 0.0)
        return lowerValue;

    return lowerValue + (exactCurve ((lower + 1.0) / 10.0 - 9.0, progress) - lowerValue) * fraction;
}

//==============================================================================
struct Segment
{
    Stage stage;
    // The length the stage is expected to have, not the time in the settings: an attack set to 0
    // is listed with the 0.001 s it really takes.
    double seconds;
    // The level of the segment's last sample, so the ramp has to arrive within its own length and
    // not one sample later.
    float endLevel;
};

struct StageSequenceCase
{
    const char* name;
    FlexEnvelopeSettings settings;
    // Listed in playing order, with skipped stages left out. An empty list means that start() must
    // already leave the envelope in the final stage.
    std::vector<Segment> segments;
    Stage finalStage;
    float finalLevel;
};

// Settings that a case does not name keep their defaults, so these expectations also depend on the
// defaults. In the first case the attack takes its 1 ms minimum, 44 samples at 44.1 kHz; decay1
// has neither time nor distance to fall and is skipped, while decay2 has to fall to 0.5 and
// therefore also gets 1 ms.
const std::vector<StageSequenceCase> stageSequenceCases = {
    { "all times zero, decay2 from full level to half",
      { .sustain1 = 1.0, .sustain2 = 0.5 },
      { { Stage::attack, 0.001, 1.0f }, { Stage::decay2, 0.001, 0.5f } },
      Stage::sustain,
      0.5f },
    { "every stage with its own time",
      { .delay = 0.01,
        .attack = 0.02,
        .hold = 0.005,
        .decay1 = 0.03,
        .sustain1 = 0.6,
        .decay2 = 0.04,
        .sustain2 = 0.3 },
      { { Stage::delay, 0.01, 0.0f },
        { Stage::attack, 0.02, 1.0f },
        { Stage::hold, 0.005, 1.0f },
        { Stage::decay1, 0.03, 0.6f },
        { Stage::decay2, 0.04, 0.3f } },
      Stage::sustain,
      0.3f },
    { "decay1 below full level lasts at least 1 ms, decay2 between equal levels is skipped",
      { .attack = 0.002, .decay1 = 0.0, .sustain1 = 0.7, .decay2 = 0.0, .sustain2 = 0.7 },
      { { Stage::attack, 0.002, 1.0f }, { Stage::decay1, 0.001, 0.7f } },
      Stage::sustain,
      0.7f },
    { "decay2 between different levels lasts at least 1 ms",
      { .attack = 0.002, .decay1 = 0.003, .sustain1 = 0.7, .decay2 = 0.0, .sustain2 = 0.2 },
      { { Stage::attack, 0.002, 1.0f }, { Stage::decay1, 0.003, 0.7f }, { Stage::decay2, 0.001, 0.2f } },
      Stage::sustain,
      0.2f },
    { "delay clamps to 10 s, levels clamp to 0..1",
      { .delay = 25.0, .attack = 0.004, .sustain1 = 1.5, .sustain2 = 2.0 },
      { { Stage::delay, 10.0, 0.0f }, { Stage::attack, 0.004, 1.0f } },
      Stage::sustain,
      1.0f },
    { "negative times count as zero",
      { .delay = -1.0, .attack = -3.0, .hold = -2.0, .decay1 = -1.0, .sustain1 = 0.5, .decay2 = -1.0, .sustain2 = 0.5 },
      { { Stage::attack, 0.001, 1.0f }, { Stage::decay1, 0.001, 0.5f } },
      Stage::sustain,
      0.5f },
    { "sustain2 zero with only a release stays idle",
      { .delay = 1.0, .attack = 0.0, .sustain1 = 0.5, .sustain2 = 0.0, .release = 2.0 },
      {},
      Stage::idle,
      0.0f },
    { "sustain2 clamped to zero stays idle", { .sustain1 = 1.0, .sustain2 = -0.5 }, {}, Stage::idle, 0.0f },
};

// Walks the expected segments sample by sample. No position is reset between segments, so a stage
// that is one sample too long or too short fails at the border with the next one.
TEST (FlexEnvelope, StagesFollowEachOtherWithTheirLengthsAndEndLevels)
{
    for (const auto& c : stageSequenceCases)
    {
        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            auto envelope = preparedEnvelope (rate);
            envelope.start (c.settings);

            for (const auto& segment : c.segments)
            {
                const auto length = samplesFor (segment.seconds, rate);
                // Starts outside the 0 to 1 range, so a segment that rounded to no samples would
                // fail the end level check instead of passing unnoticed.
                auto last = -1.0f;

                for (int i = 0; i < length; ++i)
                {
                    // The stage is read before its sample is pulled. The envelope must therefore
                    // move on while producing the last sample of the previous stage, not when the
                    // next sample is asked for.
                    ASSERT_EQ (envelope.getStage(), segment.stage) << "sample " << i << " of " << length;
                    last = envelope.processSample();
                    ASSERT_TRUE (last >= 0.0f && last <= 1.0f) << last;
                }

                EXPECT_NEAR (last, segment.endLevel, levelTolerance);
            }

            EXPECT_EQ (envelope.getStage(), c.finalStage);

            // Pulls 100 more samples to show that the final level is held and not just touched,
            // both for a sustain and for an idle envelope.
            for (const auto level : render (envelope, 100))
                ASSERT_NEAR (level, c.finalLevel, levelTolerance);
        }
    }
}

TEST (FlexEnvelope, LinearFourSampleAttackRisesInQuarters)
{
    // At 4000 Hz 1 ms is 4 samples. The first sample is already one step up at 0.25, and the
    // fourth lands on 1. Quarters are exact in a float, so the levels can be compared without a
    // tolerance.
    auto envelope = preparedEnvelope (4000.0);
    // The long hold gives the envelope a stage to wait in, so that the end of the attack shows as
    // a stage change at a level that stays 1.
    envelope.start ({ .attack = 0.001, .attackShape = 0.0, .hold = 1.0 });

    EXPECT_EQ (render (envelope, 4), (std::vector<float>{ 0.25f, 0.5f, 0.75f, 1.0f }));
    EXPECT_EQ (envelope.getStage(), Stage::hold);
    EXPECT_EQ (envelope.processSample(), 1.0f);
}

TEST (FlexEnvelope, AttackFromAStartLevelRisesOverTheAttackTime)
{
    struct Case
    {
        double delay;
        double shape;
    };
    // Entered at the start or after a delay, straight and shaped.
    for (const auto& c : { Case{ 0.0, 0.0 }, Case{ 0.002, 0.0 }, Case{ 0.0, 4.0 }, Case{ 0.002, -4.0 } })
    {
        SCOPED_TRACE (testing::Message() << "delay " << c.delay << " shape " << c.shape);
        auto envelope = preparedEnvelope (4000.0);
        envelope.start ({ .delay = c.delay, .attack = 0.01, .attackShape = c.shape, .hold = 1.0 }, 0.5f);

        // Covers the delay and the whole attack: 0.002 s is 8 samples and 0.01 s is 40, so the
        // delayed cases render 48 levels and the others 40.
        const auto levels = render (envelope, samplesFor (c.delay, 4000.0) + 40);
        const auto delaySamples = (size_t) samplesFor (c.delay, 4000.0);
        // The start level belongs to the attack only. While the delay runs the output is 0, and
        // the level then steps up to about 0.5.
        for (size_t i = 0; i < delaySamples; ++i)
            EXPECT_EQ (levels[i], 0.0f);
        // The first attack sample is already one step above 0.5. On a curve from 0.5 to 1 over 40
        // samples that step is 0.0125 when straight and about 0.048 for shape -4, which the
        // tolerance of 0.06 has to cover.
        EXPECT_NEAR (levels[delaySamples], 0.5f, 0.06f);
        for (size_t i = delaySamples + 1; i < levels.size(); ++i)
            EXPECT_GE (levels[i], levels[i - 1]);
        // This is sample 39 of the 40 in the attack. Staying below 1 here and reaching 1 on the
        // last sample shows that a higher start does not shorten the attack.
        EXPECT_LT (levels[delaySamples + 38], 1.0f);
        EXPECT_EQ (levels.back(), 1.0f);
        EXPECT_EQ (envelope.getStage(), Stage::hold);
    }

    // Without a start level the attack rises from 0 as before.
    auto envelope = preparedEnvelope (4000.0);
    envelope.start ({ .attack = 0.001, .attackShape = 0.0, .hold = 1.0 }, 0.0f);
    EXPECT_EQ (render (envelope, 4), (std::vector<float>{ 0.25f, 0.5f, 0.75f, 1.0f }));
}

TEST (FlexEnvelope, PreparingWithoutAUsableRateRunsAt44100)
{
    // None of these can serve as a rate: zero and the negative value give no forward time, and NaN
    // and infinity give no sample count.
    for (const auto rate :
         { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (rate);
        auto envelope = preparedEnvelope (rate);
        EXPECT_EQ (envelope.getSampleRate(), 44100.0);

        envelope.start ({ .attack = 0.0, .hold = 1.0 });
        // The shortest attack, 1 ms, is 44 samples at 44100 Hz. After 43 samples the attack still
        // runs and the next one ends it, so the stages prove that the fallback rate is used for
        // timing and not just reported.
        render (envelope, 43);
        EXPECT_EQ (envelope.getStage(), Stage::attack);
        render (envelope, 1);
        EXPECT_EQ (envelope.getStage(), Stage::hold);
    }
}

//==============================================================================
enum class Segment4
{
    attack,
    decay1,
    decay2,
    release
};

struct ShapedSegment
{
    const char* name;
    Segment4 segment;
};

/** Starts an envelope whose chosen segment lasts 512 samples with the given shape, runs it to the
    first sample of that segment and returns the level the segment starts from and falls or rises to. */
std::pair<float, float> runToSegment (FlexEnvelope& envelope, Segment4 segment, double shape)
{
    constexpr double oneMs = 0.001;

    switch (segment)
    {
        case Segment4::attack:
            envelope.start ({ .attack = oneMs, .attackShape = shape, .hold = 1.0 });
            return { 0.0f, 1.0f };
        case Segment4::decay1:
            // The straight attack takes exactly 512 samples, and decay1 follows at once because
            // hold is left at its default. Pulling those 512 samples leaves the envelope at level
            // 1 with the first decay1 sample still to come.
            envelope.start ({ .attack = oneMs,
                              .attackShape = 0.0,
                              .decay1 = oneMs,
                              .decay1Shape = shape,
                              .sustain1 = 0.25,
                              .decay2 = 1.0,
                              .sustain2 = 0.25 });
            render (envelope, tablePoints);
            return { 1.0f, 0.25f };
        case Segment4::decay2:
            // With sustain1 at full level and no decay1 time there is nothing for decay1 to do, so
            // it is skipped and decay2 starts right after the attack.
            envelope.start ({ .attack = oneMs,
                              .attackShape = 0.0,
                              .sustain1 = 1.0,
                              .decay2 = oneMs,
                              .decay2Shape = shape,
                              .sustain2 = 0.25 });
            render (envelope, tablePoints);
            return { 1.0f, 0.25f };
        case Segment4::release:
            // Both sustains at 1 take the envelope from the attack straight to the sustain, so the
            // release starts from full level. The 10 extra samples make sure that it starts from a
            // settled sustain.
            envelope.start (
                { .attack = oneMs, .attackShape = 0.0, .sustain1 = 1.0, .sustain2 = 1.0, .releaseShape = shape });
            render (envelope, tablePoints + 10);
            // The release length comes from this argument, while its shape comes from the settings
            // passed to start().
            envelope.enterRelease (oneMs);
            return { 1.0f, 0.0f };
    }

    // Every enumerator returns above; this only gives the function a value for anything else.
    return {};
}

TEST (FlexEnvelope, EachCurvedSegmentFollowsTheTableCurveOfItsShape)
{
    const ShapedSegment segments[] = { { "attack", Segment4::attack },
                                       { "decay1", Segment4::decay1 },
                                       { "decay2", Segment4::decay2 },
                                       { "release", Segment4::release } };
    // Covers shapes on table rows, one between two rows (0.35), both ends of the range, and 12 and
    // -40, which have to behave like 9 and -9.
    const double shapes[] = { -9.0, -5.0, -2.3, -0.1, 0.0, 0.35, 1.0, 4.7, 9.0, 12.0, -40.0 };

    for (const auto& s : segments)
    {
        for (const auto shape : shapes)
        {
            SCOPED_TRACE (testing::Message() << s.name << " shape " << shape);
            auto envelope = preparedEnvelope (tablePointRate);
            const auto [from, to] = runToSegment (envelope, s.segment, shape);
            const auto levels = render (envelope, tablePoints);

            // Counts from 1 because the first sample is one step into the curve and the last, n =
            // 512, is its end. The start level itself is never among the levels.
            for (int n = 1; n <= tablePoints; ++n)
            {
                // The curve runs from 0 to 1 and is scaled between the two levels, so a fall needs
                // no formula of its own. For decay1 with shape 0 at n = 256 this gives 1 + (0.25 -
                // 1) * 0.5 = 0.625.
                const auto expected = from + (to - from) * tableCurve (shape, n / 512.0);
                ASSERT_NEAR (levels[(size_t) n - 1], expected, 2.0e-6) << "point " << n;
            }
        }
    }
}

TEST (FlexEnvelope, CurveMidpointsOfTheSteepestShapes)
{
    struct Case
    {
        double shape;
        float midpoint;
    };

    // Beyond +-9 a shape clamps to the outermost row.
    for (const auto& c :
         { Case{ 9.0, 0.010987f }, Case{ 12.0, 0.010987f }, Case{ -9.0, 0.989013f }, Case{ 0.0, 0.5f } })
    {
        SCOPED_TRACE (c.shape);
        auto envelope = preparedEnvelope (tablePointRate);
        envelope.start ({ .attack = 0.001, .attackShape = c.shape, .hold = 1.0 });
        // The 256th sample is progress 0.5, where the curve reduces to 1 / (1 + exp (shape / 2)).
        // Shape 9 gives 1 / 91.017, about 0.010987, and shape -9 gives the rest up to 1, 0.989013.
        EXPECT_NEAR (render (envelope, tablePoints / 2).back(), c.midpoint, 1.0e-6f);
    }
}

TEST (FlexEnvelope, ShapeBetweenRowsBlendsTheNeighbouringRows)
{
    auto envelope = preparedEnvelope (tablePointRate);
    envelope.start ({ .attack = 0.001, .attackShape = 0.35, .hold = 1.0 });
    // The blend of the two rows gives about 0.456368 here, while the closed form for 0.35 itself
    // would give about 0.456361. The difference is several times the tolerance of 1e-6, so the
    // check below tells a blend of rows from an exactly computed curve.
    const auto midpoint = render (envelope, tablePoints / 2).back();

    // 0.35 lies halfway between the rows of shapes 0.3 and 0.4.
    EXPECT_NEAR (midpoint, 0.5 * (exactCurve (0.3, 0.5) + exactCurve (0.4, 0.5)), 1.0e-6);
    // At a fixed progress the level falls as the shape rises, so the row of 0.4 is the lower bound
    // and the row of 0.3 the upper one.
    EXPECT_GT (midpoint, exactCurve (0.4, 0.5));
    EXPECT_LT (midpoint, exactCurve (0.3, 0.5));
}

TEST (FlexEnvelope, PointsBetweenTablePointsInterpolate)
{
    // At 48 kHz a 10 ms attack is 480 samples, so most samples fall between table points.
    auto envelope = preparedEnvelope (48000.0);
    envelope.start ({ .attack = 0.01, .attackShape = 3.0, .hold = 1.0 });
    const auto levels = render (envelope, 480);

    // Sample n lies at table position n * 512 / 480, which is a whole number only for each 15th
    // sample. Straight lines between points 1/512 apart miss the shape 3 curve by at most about
    // 5e-6, well inside the tolerance used here.
    for (int n = 1; n <= 480; ++n)
        ASSERT_NEAR (levels[(size_t) n - 1], exactCurve (3.0, n / 480.0), 5.0e-5) << "sample " << n;
}

//==============================================================================
struct ReleaseFromCase
{
    const char* name;
    // Checked just before the release begins, so that a change to the settings cannot quietly move
    // a case into another stage.
    Stage stage;
    double secondsIn; // how far into the note the release begins
};

TEST (FlexEnvelope, ReleaseFromAnyStageFallsFromTheCurrentLevelToIdle)
{
    // 10 ms delay, 20 ms attack, 10 ms hold, 30 ms decay1 to 0.6, 40 ms decay2 to 0.3.
    const FlexEnvelopeSettings settings{ .delay = 0.01,
                                         .attack = 0.02,
                                         .hold = 0.01,
                                         .decay1 = 0.03,
                                         .sustain1 = 0.6,
                                         .decay2 = 0.04,
                                         .sustain2 = 0.3,
                                         .release = 0.5,
                                         .releaseShape = 0.0 };
    // The stages end at 0.01, 0.03, 0.04, 0.07 and 0.11 s, and the given times fall inside them.
    // The time of the release case is not used, because that case takes its own path below.
    const ReleaseFromCase cases[] = {
        { "delay", Stage::delay, 0.005 },   { "attack", Stage::attack, 0.02 }, { "hold", Stage::hold, 0.035 },
        { "decay1", Stage::decay1, 0.05 },  { "decay2", Stage::decay2, 0.09 }, { "sustain", Stage::sustain, 0.2 },
        { "release", Stage::release, 0.0 },
    };
    // Differs on purpose from the 0.5 s in the settings: the argument of enterRelease() has to
    // decide the length.
    constexpr double releaseSeconds = 0.01;

    for (const auto& c : cases)
    {
        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            auto envelope = preparedEnvelope (rate);
            envelope.start (settings);

            if (c.stage == Stage::release)
            {
                // Builds a release that is already running: the sustain at 0.3 is reached first,
                // then 0.02 s of a 0.05 s release brings the level to 0.3 * 0.6 = 0.18. The second
                // release has to start from there.
                render (envelope, samplesFor (0.2, rate));
                envelope.enterRelease (0.05);
                render (envelope, samplesFor (0.02, rate));
            }
            else
            {
                render (envelope, samplesFor (c.secondsIn, rate));
            }

            ASSERT_EQ (envelope.getStage(), c.stage);
            // The last level produced is where the fall must begin, so it is read before the
            // release is entered. In the delay case it is 0, and the envelope still has to go
            // through the release stage before it becomes idle.
            const auto from = envelope.getLevel();
            envelope.enterRelease (releaseSeconds);
            EXPECT_EQ (envelope.getStage(), Stage::release);

            const auto length = samplesFor (releaseSeconds, rate);
            const auto levels = render (envelope, length);

            // The first release sample is already one step below the start level and the last one
            // is 0. From 0.3 at 48 kHz, sample 240 of 480 has to be 0.15.
            for (int n = 1; n <= length; ++n)
                ASSERT_NEAR (levels[(size_t) n - 1], from * (1.0f - (float) n / (float) length), levelTolerance)
                    << "sample " << n;

            EXPECT_EQ (envelope.getStage(), Stage::idle);
            EXPECT_EQ (envelope.processSample(), 0.0f);
        }
    }
}

TEST (FlexEnvelope, ReleaseThatRoundsToNoSamplesGoesIdleAtOnce)
{
    // 0.00001 s at 44100 Hz is 0.441 samples and rounds to 0. A negative time and NaN have to
    // count as no length too.
    for (const auto seconds : { 0.0, -1.0, 0.00001, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (seconds);
        auto envelope = preparedEnvelope (44100.0);
        envelope.start ({ .attack = 0.01 });
        // 100 samples are well inside the 441-sample attack, so the level is above 0 and the next
        // output of 0 comes from the release call.
        render (envelope, 100);
        envelope.enterRelease (seconds);
        EXPECT_EQ (envelope.getStage(), Stage::idle);
        EXPECT_EQ (envelope.processSample(), 0.0f);
    }
}

TEST (FlexEnvelope, ShortestReleaseLastsOneMillisecond)
{
    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        auto envelope = preparedEnvelope (rate);
        envelope.start ({});
        // The shortest attack is 96 samples at the highest rate tested, so 100 samples reach the
        // sustain at every rate. This also needs the default sustain levels to leave no decay to
        // run.
        render (envelope, 100);
        ASSERT_EQ (envelope.getStage(), Stage::sustain);

        // enterRelease() does not lengthen a time that is too short; a release of 0 ends the
        // envelope at once. The 1 ms minimum is therefore applied by the caller, as here, and the
        // default release must not exceed it for the count below to hold.
        envelope.enterRelease (std::max (envelope.getClampedSettings().release, 0.001));
        // Stops one sample short of the end. The last sample has to bring the level to 0 and the
        // stage to idle together.
        render (envelope, samplesFor (0.001, rate) - 1);
        EXPECT_EQ (envelope.getStage(), Stage::release);
        EXPECT_NEAR (render (envelope, 1).back(), 0.0f, levelTolerance);
        EXPECT_EQ (envelope.getStage(), Stage::idle);
    }
}

struct ReleaseAtSustainCase
{
    const char* name;
    FlexEnvelopeSettings settings;
    // The sum of the lengths of the stages that run before the release, so it has to change with
    // the settings of its case.
    int samplesBeforeRelease; // at 48 kHz
    float releaseFrom;
};

TEST (FlexEnvelope, ReleaseAtSustainReleasesFromTheLastDecayLevel)
{
    // In the first case 48 attack samples are followed by 480 of decay2. In the second, decay1
    // falls from 1 to 0.5 in its 48-sample minimum and decay2 is skipped, so the release must
    // follow decay1 directly.
    const ReleaseAtSustainCase cases[] = {
        { "decay2 running",
          { .attack = 0.001, .decay2 = 0.01, .sustain2 = 0.4, .release = 0.02, .releaseShape = 0.0 },
          48 + 480,
          0.4f },
        { "decay2 of no length",
          { .attack = 0.001, .sustain1 = 0.5, .decay2 = 0.0, .sustain2 = 0.5, .release = 0.02, .releaseShape = 0.0 },
          48 + 48,
          0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto envelope = preparedEnvelope (48000.0);
        envelope.start (c.settings);
        // Set after start(), because start() clears it.
        envelope.setReleaseAtSustain (true);

        for (int i = 0; i < c.samplesBeforeRelease; ++i)
        {
            ASSERT_NE (envelope.getStage(), Stage::release) << "sample " << i;
            envelope.processSample();
        }

        EXPECT_EQ (envelope.getStage(), Stage::release);
        // Nothing calls enterRelease() here, so the length comes from the settings: 0.02 s at 48
        // kHz is 960 samples. Index 479 is sample 480, halfway down, where 0.4 has become 0.2.
        const auto release = render (envelope, 960);
        EXPECT_NEAR (release.front(), c.releaseFrom * (1.0f - 1.0f / 960.0f), levelTolerance);
        EXPECT_NEAR (release[479], c.releaseFrom * 0.5f, levelTolerance);
        EXPECT_EQ (envelope.getStage(), Stage::idle);
    }
}

// A decay toward full level (or a second decay to the first sustain) produces exactly that level, stage
// by stage on time, and says so before it starts, so the voice may treat its filter cutoff as fixed.
TEST (FlexEnvelope, HoldsLevelOnlyWhereEveryLevelToComeIsTheCurrentOne)
{
    struct Case
    {
        const char* name;
        FlexEnvelopeSettings settings;
        bool releaseAtSustain;
        int decaySamples;  // after the 1 ms attack
        bool holdsInDecay; // during the decays
        float level;       // produced through the decays and the sustain
    };
    // 960 is two decays of 480 samples. In the second case decay2 has no time and no distance, so
    // only the 480 of decay1 count. The third case is just as flat as the first, but the release
    // waiting at the end of its decays means that the level will not stay.
    const Case cases[] = {
        { "both sustains full", { .attack = 0.001, .decay1 = 0.01, .decay2 = 0.01 }, false, 960, true, 1.0f },
        { "first sustain lower",
          { .attack = 0.001, .decay1 = 0.01, .sustain1 = 0.5, .sustain2 = 0.5 },
          false,
          480,
          false,
          0.5f },
        { "released at the end of the decays",
          { .attack = 0.001, .decay1 = 0.01, .decay2 = 0.01 },
          true,
          960,
          false,
          1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto envelope = preparedEnvelope (48000.0);
        envelope.start (c.settings);
        envelope.setReleaseAtSustain (c.releaseAtSustain);
        EXPECT_FALSE (envelope.holdsLevel()) << "the attack moves";

        std::vector<float> attack (48);
        envelope.processBlock (attack.data(), 48);
        ASSERT_TRUE (envelope.getStage() == Stage::decay1 || envelope.getStage() == Stage::decay2);

        // One sample short of the end of the decays, so that holdsLevel() is asked while a decay
        // is still running.
        std::vector<float> decays ((size_t) c.decaySamples - 1);
        envelope.processBlock (decays.data(), (int) decays.size());
        EXPECT_EQ (envelope.holdsLevel(), c.holdsInDecay);
        if (c.holdsInDecay)
            for (size_t i = 1; i < decays.size(); ++i)
                ASSERT_EQ (decays[i], c.level) << "sample " << i;
        // A decay between equal levels must still use up its time. Skipping ahead to the sustain
        // would sound the same here, but it would bring forward a release that waits for the end
        // of the decays.
        EXPECT_NE (envelope.getStage(), Stage::sustain) << "the decays keep their lengths";

        // The last decay sample makes the stage change: to the sustain, or to the release when
        // that was requested, which is why the sustain checks leave that case out.
        envelope.processSample();
        if (! c.releaseAtSustain)
        {
            EXPECT_EQ (envelope.getStage(), Stage::sustain);
            EXPECT_EQ (envelope.getLevel(), c.level);
            EXPECT_TRUE (envelope.holdsLevel());
        }

        envelope.enterRelease (0.1);
        EXPECT_FALSE (envelope.holdsLevel()) << "the release falls";
    }
}

TEST (FlexEnvelope, StartClearsReleaseAtSustain)
{
    auto envelope = preparedEnvelope (48000.0);
    envelope.start ({ .attack = 0.001, .sustain2 = 0.5 });
    envelope.setReleaseAtSustain (true);
    envelope.start ({ .attack = 0.001, .sustain2 = 0.5 });
    // Attack and decay2 take 48 samples each, so the sustain is reached after 96. Had the flag
    // survived the second start(), the envelope would have left the sustain by now.
    render (envelope, 200);
    EXPECT_EQ (envelope.getStage(), Stage::sustain);
}

//==============================================================================
TEST (FlexEnvelope, NewSustainLevelGlidesOverFifteenMilliseconds)
{
    struct Case
    {
        double rate;
        int glideSamples;
    };

    // 15 ms at 44100 Hz is 661.5 samples, rounded up to 662; at the other two rates the count is
    // exact.
    for (const auto& c : { Case{ 44100.0, 662 }, Case{ 48000.0, 720 }, Case{ 96000.0, 1440 } })
    {
        SCOPED_TRACE (c.rate);
        auto envelope = preparedEnvelope (c.rate);
        FlexEnvelopeSettings settings{ .sustain2 = 0.8 };
        envelope.start (settings);
        // At 96 kHz the attack and the decay to 0.8 take 96 samples each, 192 in all, so 200
        // samples reach the sustain at every rate in the list.
        render (envelope, 200);
        ASSERT_TRUE (envelope.isSettled());

        settings.sustain2 = 0.2;
        envelope.updateSettings (settings);
        EXPECT_FALSE (envelope.isSettled());
        const auto levels = render (envelope, c.glideSamples);

        for (int n = 1; n <= c.glideSamples; ++n)
        {
            // The glide is a straight line whose last sample is the new level. At 48 kHz sample
            // 360 of 720 has to be 0.5, halfway from 0.8 to 0.2.
            const auto expected = 0.8f + (0.2f - 0.8f) * (float) n / (float) c.glideSamples;
            ASSERT_NEAR (levels[(size_t) n - 1], expected, levelTolerance) << "sample " << n;
        }

        EXPECT_TRUE (envelope.isSettled());
        EXPECT_EQ (envelope.getStage(), Stage::sustain);
        EXPECT_NEAR (envelope.processSample(), 0.2f, levelTolerance);
    }
}

TEST (FlexEnvelope, ShorterAttackThanTheTimeSpentEndsOnTheNextSample)
{
    auto envelope = preparedEnvelope (48000.0);
    FlexEnvelopeSettings settings{ .attack = 0.1, .attackShape = 0.0, .hold = 1.0 };
    envelope.start (settings);
    const auto before = render (envelope, 2400).back(); // halfway: 0.5
    ASSERT_NEAR (before, 0.5f, levelTolerance);

    // The new attack is 480 samples, but 2400 have already been played. The elapsed count is kept
    // across the update, so the attack is over by the new settings.
    settings.attack = 0.01;
    envelope.updateSettings (settings);
    // The update alone does not leave the attack; the next sample does. A release behaves
    // differently and goes idle inside updateSettings() when its new time has passed.
    ASSERT_EQ (envelope.getStage(), Stage::attack);

    // The new curve is already at its end; the glide starts one step of 720 from the old level.
    EXPECT_NEAR (envelope.processSample(), 0.5f + 0.5f / 720.0f, levelTolerance);
    EXPECT_EQ (envelope.getStage(), Stage::hold);
    // The glide goes on across the change to the hold stage: one step was taken on the last attack
    // sample, and these 719 complete the 720.
    const auto glide = render (envelope, 719);
    EXPECT_NEAR (glide.back(), 1.0f, levelTolerance);
}

TEST (FlexEnvelope, ChangedReleaseContinuesFromTheCurrentLevel)
{
    struct Case
    {
        const char* name;
        double newRelease;
        double newShape;
    };

    // The release began 0.3 s ago, on a 1 s curve.
    for (const auto& c :
         { Case{ "longer", 2.0, 0.0 }, Case{ "shorter, still running", 0.5, 0.0 }, Case{ "other shape", 0.8, 4.0 } })
    {
        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            auto envelope = preparedEnvelope (rate);
            FlexEnvelopeSettings settings{ .attack = 0.001, .release = 1.0, .releaseShape = 0.0 };
            envelope.start (settings);
            // 100 samples are past the 1 ms attack at every rate, 96 samples at most, so the
            // release starts from the full sustain level.
            render (envelope, 100);
            envelope.enterRelease (settings.release);
            render (envelope, samplesFor (0.3, rate));
            const auto current = envelope.getLevel();

            settings.release = c.newRelease;
            settings.releaseShape = c.newShape;
            // The time already spent in the release still counts after the update, and the level
            // must not jump. In the longer case 0.3 s of 2 s have passed, so 1.7 s are left in
            // which to fall from 0.7 to 0.
            envelope.updateSettings (settings);
            ASSERT_EQ (envelope.getStage(), Stage::release);

            // The next sample repeats the current level, then the new curve runs out at its own end.
            const auto remaining = samplesFor (c.newRelease, rate) - samplesFor (0.3, rate);
            const auto levels = render (envelope, remaining);
            // Tight enough to notice a missed repeat in the shorter case: at 44.1 kHz it falls 0.7
            // over 8820 samples, about 0.00008 per sample, eight times this tolerance.
            EXPECT_NEAR (levels.front(), current, 1.0e-5f);
            EXPECT_NEAR (levels.back(), 0.0f, levelTolerance);
            EXPECT_EQ (envelope.getStage(), Stage::idle);

            for (size_t i = 1; i < levels.size(); ++i)
                ASSERT_LE (levels[i], levels[i - 1] + levelTolerance) << "sample " << i;
        }
    }
}

TEST (FlexEnvelope, ShorterReleaseThatHasElapsedGoesIdleAtOnce)
{
    auto envelope = preparedEnvelope (44100.0);
    FlexEnvelopeSettings settings{ .attack = 0.001, .release = 1.0 };
    envelope.start (settings);
    render (envelope, 100);
    envelope.enterRelease (settings.release);
    render (envelope, samplesFor (0.3, 44100.0));
    ASSERT_GT (envelope.getLevel(), 0.0f);

    // 0.2 s is less than the 0.3 s already spent, so there is no curve left to continue. The
    // update itself has to make the envelope idle, without another sample being pulled.
    settings.release = 0.2;
    envelope.updateSettings (settings);
    EXPECT_EQ (envelope.getStage(), Stage::idle);
    EXPECT_EQ (envelope.processSample(), 0.0f);
}

TEST (FlexEnvelope, ReleaseCrossfadeFromARetargetContinues)
{
    auto envelope = preparedEnvelope (48000.0);
    FlexEnvelopeSettings settings{ .sustain2 = 1.0, .release = 0.0, .releaseShape = 0.0 };
    envelope.start (settings);
    render (envelope, 100);

    settings.sustain2 = 0.0;
    envelope.updateSettings (settings); // glide from 1 towards 0 over 720 samples
    // Half of the 720 glide steps, so the level is 0.5 and 360 steps are still pending when the
    // release begins.
    render (envelope, 360);
    envelope.enterRelease (0.1);

    // The glide still runs from 1: the release curve (from 0.5) is blended in over its remaining steps.
    const auto next = envelope.processSample();
    const auto releaseValue = 0.5f * (1.0f - 1.0f / 4800.0f);
    EXPECT_NEAR (next, 1.0f + (releaseValue - 1.0f) * 361.0f / 720.0f, levelTolerance);
    EXPECT_FALSE (envelope.isSettled());
}

TEST (FlexEnvelope, SettingsChangedWhileIdleTakeEffectWithoutStarting)
{
    auto envelope = preparedEnvelope (48000.0);
    envelope.start ({ .sustain2 = 0.0 });
    ASSERT_EQ (envelope.getStage(), Stage::idle);

    // With sustain2 at 0 and no stage times, start() had left the envelope idle. New settings with
    // an audible sustain are stored and can be read back, but only start() begins a note.
    envelope.updateSettings ({ .sustain2 = 0.7, .release = 3.0 });
    EXPECT_EQ (envelope.getStage(), Stage::idle);
    EXPECT_EQ (envelope.getClampedSettings().release, 3.0);
    EXPECT_EQ (envelope.processSample(), 0.0f);
}

//==============================================================================
TEST (FlexEnvelope, HasSettingsComparesTheRequestedValuesWithinRounding)
{
    const FlexEnvelopeSettings requested{ .delay = 25.0, .attack = 0.3, .sustain1 = 0.4, .releaseShape = 2.0 };
    // Not prepared with a rate, since this test compares settings and pulls no samples.
    FlexEnvelope envelope;
    envelope.start (requested);

    struct Case
    {
        const char* name;
        double FlexEnvelopeSettings::*field;
        double value;
        bool expected;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The delay of 25 s runs as 10 s, yet it has to match 25 and not 10. A caller that passes the
    // same request again must see no change, which a comparison with the clamped values would get
    // wrong.
    const Case cases[] = {
        { "same", &FlexEnvelopeSettings::attack, 0.3, true },
        { "one ulp above", &FlexEnvelopeSettings::attack, std::nextafter (0.3, 1.0), true },
        { "one ulp below", &FlexEnvelopeSettings::sustain1, std::nextafter (0.4, 0.0), true },
        { "unclamped value kept", &FlexEnvelopeSettings::delay, 25.0, true },
        { "clamped value differs", &FlexEnvelopeSettings::delay, 10.0, false },
        { "other value", &FlexEnvelopeSettings::releaseShape, 2.001, false },
        { "NaN given", &FlexEnvelopeSettings::hold, nan, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto other = requested;
        other.*c.field = c.value;
        EXPECT_EQ (envelope.hasSettings (other), c.expected);
    }

    // A NaN does not match even itself, so settings that contain one are reported as different
    // each time they are compared.
    auto withNan = requested;
    withNan.decay2 = nan;
    envelope.start (withNan);
    EXPECT_FALSE (envelope.hasSettings (withNan));
}

TEST (FlexEnvelope, NonFiniteSettingsRunAsTheirDefaults)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const FlexEnvelopeSettings base{ .delay = 0.002,
                                     .attack = 0.01,
                                     .attackShape = 2.0,
                                     .hold = 0.005,
                                     .decay1 = 0.02,
                                     .decay1Shape = 1.0,
                                     .sustain1 = 0.6,
                                     .decay2 = 0.03,
                                     .decay2Shape = -3.0,
                                     .sustain2 = 0.3,
                                     .release = 0.04,
                                     .releaseShape = 3.0 };
    const FlexEnvelopeSettings defaults;

    struct Case
    {
        const char* name;
        double FlexEnvelopeSettings::*field;
        double value;
    };

    const Case cases[] = {
        { "delay NaN", &FlexEnvelopeSettings::delay, nan },
        { "attack +inf", &FlexEnvelopeSettings::attack, inf },
        { "attack shape NaN", &FlexEnvelopeSettings::attackShape, nan },
        { "hold -inf", &FlexEnvelopeSettings::hold, -inf },
        { "decay1 NaN", &FlexEnvelopeSettings::decay1, nan },
        { "sustain1 NaN", &FlexEnvelopeSettings::sustain1, nan },
        { "decay2 shape -inf", &FlexEnvelopeSettings::decay2Shape, -inf },
        { "sustain2 +inf", &FlexEnvelopeSettings::sustain2, inf },
        { "release NaN", &FlexEnvelopeSettings::release, nan },
        { "release shape NaN", &FlexEnvelopeSettings::releaseShape, nan },
    };

    // Plays a note and its release in one of two ways: the settings go to start(), or they replace
    // those of a valid note before its first sample. The stages of the base settings take 3216
    // samples, so 4800 reach the sustain.
    const auto renderNote = [] (const FlexEnvelopeSettings& settings, bool retarget)
    {
        auto envelope = preparedEnvelope (48000.0);
        envelope.start (retarget ? FlexEnvelopeSettings{ .attack = 0.01, .sustain2 = 0.5 } : settings);

        if (retarget)
            envelope.updateSettings (settings);

        auto levels = render (envelope, 4800);
        // When the release setting is broken the envelope falls back to its default, so the 1 ms
        // minimum keeps an audible release even if that default is 0.
        envelope.enterRelease (std::max (envelope.getClampedSettings().release, 0.001));
        const auto release = render (envelope, 4800);
        levels.insert (levels.end(), release.begin(), release.end());
        return levels;
    };

    for (const auto& c : cases)
    {
        for (const auto retarget : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.name << (retarget ? " by updateSettings" : " by start"));
            auto broken = base;
            broken.*c.field = c.value;
            // The expected result is a note with the default written into that one field, so the
            // test needs no default values of its own.
            auto repaired = base;
            repaired.*c.field = defaults.*c.field;

            const auto levels = renderNote (broken, retarget);
            EXPECT_EQ (levels, renderNote (repaired, retarget));

            // A NaN level would already fail the comparison above, as it equals nothing, but two
            // equal infinities would pass it; this check rules them out.
            for (const auto level : levels)
                ASSERT_TRUE (std::isfinite (level));
        }
    }
}

TEST (FlexEnvelope, HugeTimesSaturateInsteadOfOverflowing)
{
    struct Case
    {
        const char* name;
        FlexEnvelopeSettings settings;
        Stage stage;
    };

    // 1e12 s is far more samples than an int32 holds; the stage must run (almost) forever, not vanish.
    const Case cases[] = {
        { "attack", { .attack = 1.0e12, .attackShape = 0.0 }, Stage::attack },
        { "hold", { .attack = 0.001, .hold = 1.0e300 }, Stage::hold },
        { "decay1", { .attack = 0.001, .decay1 = 1.0e12, .sustain1 = 0.0, .sustain2 = 0.0 }, Stage::decay1 },
        { "decay2", { .attack = 0.001, .sustain1 = 1.0, .decay2 = 1.0e15, .sustain2 = 0.5 }, Stage::decay2 },
        { "release", { .attack = 0.001, .release = 1.0e12 }, Stage::release },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto envelope = preparedEnvelope (96000.0);
        envelope.start (c.settings);
        // Goes past the 96-sample attack, so the stage under test is running. The release case is
        // in its sustain at this point and is released just below.
        render (envelope, 200);

        if (c.stage == Stage::release)
            envelope.enterRelease (c.settings.release);

        ASSERT_EQ (envelope.getStage(), c.stage);
        const auto first = envelope.getLevel();
        const auto levels = render (envelope, 10000);
        EXPECT_EQ (envelope.getStage(), c.stage);
        // Even a stage of 2^31 samples is only about 0.000005 done after 10,000, so the level may
        // hardly move. A count that overflowed to something short or negative would change the
        // stage or the level at once.
        EXPECT_NEAR (levels.back(), first, 1.0e-3f);
    }
}

TEST (FlexEnvelope, ShortFadeReleaseTimeSurvivesAndCanBeRead)
{
    auto envelope = preparedEnvelope (48000.0);
    envelope.start ({ .release = 2.0 });
    // Replaces only the release time that the envelope reads back, after start() has stored 2 s.
    envelope.setClampedRelease (0.01);
    EXPECT_EQ (envelope.getClampedSettings().release, 0.01);

    // NaN and negative times are stored as 0, so a reader of the clamped settings gets a usable
    // number.
    envelope.setClampedRelease (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (envelope.getClampedSettings().release, 0.0);
    envelope.setClampedRelease (-4.0);
    EXPECT_EQ (envelope.getClampedSettings().release, 0.0);
}

TEST (FlexEnvelope, ReleasingAnEndedEnvelopeLeavesItIdle)
{
    auto envelope = preparedEnvelope (48000.0);
    envelope.start ({ .attack = 0.001, .release = 0.001 });
    render (envelope, 10);
    envelope.enterRelease (0.001);
    render (envelope, 200);
    ASSERT_EQ (envelope.getStage(), Stage::idle);

    // A release needs a running envelope. On an idle one the call must do nothing, or an ended
    // voice would become active again for another half second.
    envelope.enterRelease (0.5);
    EXPECT_EQ (envelope.getStage(), Stage::idle);
    EXPECT_FALSE (envelope.isActive());
}

TEST (FlexEnvelope, ResetMakesARunningEnvelopeIdle)
{
    auto envelope = preparedEnvelope (48000.0);
    envelope.start ({ .attack = 0.1, .release = 0.5 });
    render (envelope, 100);
    envelope.reset();

    EXPECT_EQ (envelope.getStage(), Stage::idle);
    EXPECT_EQ (envelope.getLevel(), 0.0f);
    EXPECT_EQ (envelope.processSample(), 0.0f);
    // Reset ends the note but keeps the settings of the last start().
    EXPECT_EQ (envelope.getClampedSettings().release, 0.5);
}

TEST (FlexEnvelope, RunningANoteAllocatesNothing)
{
    auto envelope = preparedEnvelope (48000.0);
    FlexEnvelopeSettings settings{ .delay = 0.001,
                                   .attack = 0.005,
                                   .attackShape = 3.0,
                                   .hold = 0.002,
                                   .decay1 = 0.005,
                                   .sustain1 = 0.6,
                                   .decay2 = 0.01,
                                   .sustain2 = 0.4,
                                   .release = 0.02 };
    envelope.start (settings);
    envelope.processSample(); // warm-up

    // Created after preparing, starting and a first sample, so that setup work done once stays out
    // of the counts and only the running notes are measured.
    test::AllocationProbe probe;
    test::LockProbe locks;
    auto sum = 0.0f;

    for (int note = 0; note < 4; ++note)
    {
        envelope.start (settings);
        // Only the last note releases by itself, so that this path is measured too.
        envelope.setReleaseAtSustain (note == 3);

        // The stages take 48 + 240 + 96 + 240 + 480 = 1104 samples, so the first three notes are
        // in their sustain after 2000. The last one has been releasing since 1104 and has 64 of
        // its 960 release samples left, so the update below reaches a running release.
        for (int i = 0; i < 2000; ++i)
            sum += envelope.processSample();

        settings.sustain2 = 0.1 * note;

        if (! envelope.hasSettings (settings))
            envelope.updateSettings (settings);

        for (int i = 0; i < 1000; ++i)
            sum += envelope.processSample();

        envelope.enterRelease (0.01);

        for (int i = 0; i < 1000; ++i)
            sum += envelope.processSample();
    }

    // The counts are read before anything else is reported, and the check of the sum afterwards
    // gives the pulled levels a use.
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
    EXPECT_EQ (locks.getLockCount(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
TEST (FlexEnvelope, BlocksGiveTheSampleBySampleLevels)
{
    // Every stage, straight and shaped segments, a release-triggered end, a retarget glide and a release
    // in the middle of a stage: in blocks of any length the levels equal processSample()'s to the bit,
    // and processBlockUntilEnded() stops on the sample where the per-sample form ends.
    struct Case
    {
        const char* name;
        FlexEnvelopeSettings settings;
        bool releaseAtSustain;
        int retargetAt; // -1: none
        int releaseAt;  // -1: none
    };

    FlexEnvelopeSettings shaped;
    shaped.delay = 0.002;
    shaped.attack = 0.01;
    shaped.attackShape = 3.3;
    shaped.hold = 0.003;
    shaped.decay1 = 0.02;
    shaped.decay1Shape = -4.05;
    shaped.sustain1 = 0.6;
    shaped.decay2 = 0.015;
    shaped.decay2Shape = 1.0;
    shaped.sustain2 = 0.3;
    shaped.release = 0.02;
    shaped.releaseShape = -2.0;

    FlexEnvelopeSettings straight;
    straight.attack = 0.005;
    straight.decay1 = 0.01;
    straight.sustain1 = 0.5;
    straight.sustain2 = 0.5;
    straight.release = 0.01;

    // About nine samples per table segment, so that runs of samples share a segment.
    auto longDecay = shaped;
    longDecay.delay = 0.0;
    longDecay.attack = 0.001;
    longDecay.decay1 = 0.1;
    longDecay.release = 0.05;
    longDecay.releaseShape = 3.7;

    // The same on rows of the table (the default -5 and a whole shape), which the block form reads
    // from one row.
    auto onRows = longDecay;
    onRows.decay1Shape = -5.0;
    onRows.release = 0.08;
    onRows.releaseShape = 1.0;

    // Stages of seconds: a hundred samples and more per segment, which the eight-sample groups take
    // in runs that stay on one segment, between rows and on a row.
    auto seconds = longDecay;
    // At 48 kHz this decay is 96000 samples, 187.5 for each of the 512 table segments, and the
    // release below has about 140.
    seconds.decay1 = 2.0;
    seconds.decay1Shape = 2.35;
    seconds.release = 1.5;
    seconds.releaseShape = -5.0;

    // Moves the sustain and the decay time together, so an update in the first decay changes both
    // the curve and its goal.
    auto retargeted = straight;
    retargeted.sustain1 = retargeted.sustain2 = 0.8;
    retargeted.decay1 = 0.03;

    // The shaped stages end at sample 2400, so 4000 lies in the sustain; the straight attack is
    // 240 samples, so 100 lies inside it. The long decay ends at 4992, which puts a release at
    // 5000 just into decay2, while the decay of seconds is still in decay1 then. The updates at
    // 400 and 2600 meet decay1 and a release begun at 2500.
    const Case cases[] = {
        { "shaped stages, released in the sustain", shaped, false, -1, 4000 },
        { "straight stages, released in the attack", straight, false, -1, 100 },
        { "released when the second decay ends", shaped, true, -1, -1 },
        { "a long shaped decay and release", longDecay, false, -1, 5000 },
        { "a long decay and release on table rows", onRows, false, -1, 5000 },
        { "a decay and a release of seconds", seconds, false, -1, 5000 },
        { "retargeted in the first decay", straight, false, 400, 3000 },
        { "retargeted in the release", straight, false, 2600, 2500 },
    };

    // The fused kernels round the interpolations once where the others round twice: their levels stay
    // within 1e-6, and a level that lands on the end threshold may end the envelope a sample apart.
    // The 512-bit kernels come last, so that a processor without them has tested the others.
    for (const auto kernels : { VectorKernels::avx, VectorKernels::avx2Fma, VectorKernels::avx512 })
    for (const auto& c : cases)
    {
        const test::VectorKernelsScope scope (kernels);
        // Compares the kernels in use with those asked for. Skipping leaves the whole test, not
        // just this pass of the loop.
        if (vectorKernels() != kernels)
            GTEST_SKIP() << "this processor has no AVX-512 (the narrower kernels were tested)";
        const auto fused = vectorKernelsUseFma();
        for (const auto blockSize : { 1, 7, 64, 333 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << blockSize << (fused ? ", fused" : ""));
            // Three envelopes play the same note: one sample by sample as the reference, one
            // through processBlock(), and one through processBlockUntilEnded(), which may stop
            // early and so cannot share state with the second.
            auto reference = preparedEnvelope (48000.0);
            auto blocks = preparedEnvelope (48000.0);
            auto untilEnded = preparedEnvelope (48000.0);
            for (auto* e : { &reference, &blocks, &untilEnded })
            {
                e->start (c.settings);
                e->setReleaseAtSustain (c.releaseAtSustain);
            }

            // Long enough for the release to end.
            const auto total =
                c.releaseAt < 0 ? 9000 : std::max (9000, c.releaseAt + samplesFor (c.settings.release, 48000.0) + 100);
            // The release counts as ended at this level or below, before the curve reaches 0.
            constexpr float endLevel = 0.001f;
            std::vector<float> expected;
            auto expectedEnd = -1;
            for (int i = 0; i < total; ++i)
            {
                if (i == c.retargetAt)
                    reference.updateSettings (retargeted);
                if (i == c.releaseAt)
                    reference.enterRelease (reference.getClampedSettings().release);
                expected.push_back (reference.processSample());
                // A quiet level alone does not end the envelope: it must be releasing, and no
                // crossfade may be pending, since that could still move the level. The same
                // condition is used for the block form below.
                const auto ended =
                    reference.getStage() == Stage::idle ||
                    (reference.isReleasing() && ! reference.hasPendingCrossfade() && reference.getLevel() <= endLevel);
                // Keeps the first end only and stores a count, not an index, so it can be compared
                // with the block start plus the samples produced.
                if (ended && expectedEnd < 0)
                    expectedEnd = i + 1;
            }
            // Without an end inside the render the comparisons of the end position would prove
            // nothing.
            ASSERT_GT (expectedEnd, 0);

            std::vector<float> levels ((size_t) total), untilLevels ((size_t) total);
            auto end = -1;
            for (int start = 0; start < total;)
            {
                // Block edges fall on the events so that both forms see them before the same sample.
                auto count = std::min (blockSize, total - start);
                // Shortens the block so that the event becomes the start of the next one. With
                // blocks of 64 and a release at 100, the second block runs from 64 to 100 and
                // holds 36 samples.
                for (const auto event : { c.retargetAt, c.releaseAt })
                    if (event > start && event < start + count)
                        count = event - start;

                for (auto* e : { &blocks, &untilEnded })
                {
                    if (start == c.retargetAt)
                        e->updateSettings (retargeted);
                    if (start == c.releaseAt)
                        e->enterRelease (e->getClampedSettings().release);
                }

                blocks.processBlock (levels.data() + start, count);
                if (end < 0)
                {
                    const auto produced =
                        untilEnded.processBlockUntilEnded (untilLevels.data() + start, count, endLevel);
                    const auto endedHere = untilEnded.getStage() == Stage::idle ||
                                           (untilEnded.isReleasing() && ! untilEnded.hasPendingCrossfade() &&
                                            untilEnded.getLevel() <= endLevel);
                    // A short count shows an end inside the block. An end on the block's last
                    // sample produces the full count, so the state has to be checked as well.
                    if (produced < count || endedHere)
                        end = start + produced;
                }
                start += count;
            }

            for (int i = 0; i < total; ++i)
                if (fused)
                    ASSERT_NEAR (levels[(size_t) i], expected[(size_t) i], 1.0e-6f) << i;
                else
                    ASSERT_EQ (levels[(size_t) i], expected[(size_t) i]) << i;
            if (fused)
                EXPECT_NEAR (end, expectedEnd, 1);
            else
                EXPECT_EQ (end, expectedEnd);
            // Compares only up to the earlier end: after its end the third envelope is no longer
            // asked for levels, and the rest of its buffer keeps its initial zeros.
            for (int i = 0; i < std::min (end, expectedEnd); ++i)
                if (fused)
                    ASSERT_NEAR (untilLevels[(size_t) i], expected[(size_t) i], 1.0e-6f) << i;
                else
                    ASSERT_EQ (untilLevels[(size_t) i], expected[(size_t) i]) << i;
        }
    }
}

TEST (FlexEnvelope, WideCurveKernelsGiveTheFusedLevelsToTheBit)
{
    // The 512-bit curve groups take the arithmetic of the 256-bit fused ones lane by lane, so the same
    // notes in the same blocks give the same levels to the bit. Stages of every length the groups tell
    // apart: a few samples per table segment (a group spans more segments than its lanes and gathers),
    // tens of samples (a group spans a few and picks from one load), hundreds (a group stays in one),
    // shapes on a table row and between rows, blocks that are not multiples of sixteen, stage changes
    // inside blocks, and a release that ends the envelope inside a block.
    if (! test::processorTakes (VectorKernels::avx512))
        GTEST_SKIP() << "this processor has no AVX-512";

    struct Case
    {
        const char* name;
        double attack, decay1, release;
        double shape; // of every segment
        int releaseAt;
    };
    // The short and middling cases and the steepest one have finished their decays when the
    // release comes. In the three long cases it falls into decay2: with a decay1 of 0.5 s, for
    // example, decay2 runs from sample 26400 to 34400 and the release comes at 30000.
    const Case cases[] = {
        { "short stages, between rows", 0.002, 0.004, 0.003, 2.35, 700 },
        { "short stages, on rows", 0.003, 0.005, 0.004, -5.0, 900 },
        { "middling stages, between rows", 0.01, 0.03, 0.02, -3.3, 3000 },
        { "long stages, on rows", 0.05, 0.5, 0.3, -5.0, 30000 },
        { "long stages, between rows", 0.04, 0.4, 0.25, 4.45, 25000 },
        { "the steepest shapes", 0.02, 0.06, 0.05, 9.0, 5000 },
        { "stages of seconds, between rows", 0.05, 2.0, 1.5, 4.45, 120000 },
    };

    struct Render
    {
        std::vector<float> blocks, untilEnded;
        int end = -1;
    };

    // Hides the free function of the same name within this test. It plays one case with one set of
    // kernels, so two calls differ only in the kernels used.
    const auto render = [] (const Case& c, VectorKernels kernels, int blockSize)
    {
        // Lives until the lambda returns, so both envelopes are prepared and run under the same
        // kernels.
        const test::VectorKernelsScope scope (kernels);
        FlexEnvelopeSettings settings;
        settings.attack = c.attack;
        settings.attackShape = c.shape;
        settings.decay1 = c.decay1;
        settings.decay1Shape = c.shape;
        settings.sustain1 = 0.45;
        settings.decay2 = c.decay1 / 3.0;
        // The opposite sign bends decay2 the other way, so one case covers both a positive and a
        // negative shape.
        settings.decay2Shape = -c.shape;
        settings.sustain2 = 0.3;
        settings.release = c.release;
        settings.releaseShape = c.shape;

        auto blocks = preparedEnvelope (48000.0);
        auto untilEnded = preparedEnvelope (48000.0);
        blocks.start (settings);
        untilEnded.start (settings);
        // The release and 100 samples more, so that it ends before the buffers do.
        const auto total = c.releaseAt + samplesFor (c.release, 48000.0) + 100;
        Render r{ std::vector<float> ((size_t) total), std::vector<float> ((size_t) total), -1 };
        for (int start = 0; start < total;)
        {
            auto count = std::min (blockSize, total - start);
            if (c.releaseAt > start && c.releaseAt < start + count)
                count = c.releaseAt - start;
            if (start == c.releaseAt)
            {
                blocks.enterRelease (c.release);
                untilEnded.enterRelease (c.release);
            }
            blocks.processBlock (r.blocks.data() + start, count);
            // Once an end is found this envelope is not called again, and the rest of its buffer
            // stays 0. Both sets of kernels are judged by the same rule.
            if (r.end < 0)
                if (const auto produced = untilEnded.processBlockUntilEnded (r.untilEnded.data() + start, count, 0.001f);
                    produced < count)
                    r.end = start + produced;
            start += count;
        }
        return r;
    };

    for (const auto& c : cases)
        for (const auto blockSize : { 16, 37, 128, 333, 1000 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << blockSize);
            const auto fused = render (c, VectorKernels::avx2Fma, blockSize);
            const auto wide = render (c, VectorKernels::avx512, blockSize);
            // Also rules out the initial -1, with which the last loop would compare nothing and
            // the equal ends would mean nothing.
            ASSERT_GT (fused.end, c.releaseAt) << "the release ends inside the render";
            EXPECT_EQ (wide.end, fused.end);
            for (size_t i = 0; i < fused.blocks.size(); ++i)
                ASSERT_EQ (wide.blocks[i], fused.blocks[i]) << "sample " << i;
            // Stops at the end of the release, as the levels after it were not produced by the
            // envelope.
            for (int i = 0; i < fused.end; ++i)
                ASSERT_EQ (wide.untilEnded[(size_t) i], fused.untilEnded[(size_t) i]) << "sample " << i;
        }
}
} // namespace
} // namespace velmora::engine
