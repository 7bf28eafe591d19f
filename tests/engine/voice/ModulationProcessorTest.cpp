/*
 * Pins down how modulation routes change a voice's volume, pan, envelopes, filters, pitch, LFO
 * settings and glide time. Tests fill an Inputs object with controller, LFO, keytrack and note
 * values, build a matrix with matrixOf, and call a wrapper that hands both to a static
 * ModulationProcessor function. Many expectations follow one rule, the push: the start value is
 * clamped to its range, then moved toward the upper or lower end by the share that source value
 * times depth gives. Other tests cover departures from it: summed depths, LFO amounts, velocity
 * curves, inert matrices and non-finite numbers.
 */
#include "engine/voice/ModulationProcessor.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace velmora::engine
{
namespace
{
using Destination = ModulationDestination;
namespace source = modulation_source;

// Fits results computed in double from inputs that binary holds exactly, such as 0.5 or 0.25.
// Where a float like 0.4f enters the sum its rounding error can exceed this, so those checks use
// floatTolerance or a wider bound.
constexpr double tolerance = 1.0e-9;
constexpr float floatTolerance = 1.0e-6f;
// Inside this namespace the constant hides the C library function of the same name, so a plain nan
// in a route or argument list is this value.
const auto nan = std::numeric_limits<double>::quiet_NaN();
const auto infinity = std::numeric_limits<double>::infinity();

// Fills rows from the front in list order, which matters because pushes are applied row by row.
// Rows after the list keep their default. The copy has no bounds check, so a list must not be
// longer than the matrix; the longest one here has six entries.
ModulationMatrix matrixOf (std::initializer_list<ModulationRoute> routes)
{
    ModulationMatrix matrix;
    auto row = matrix.routes.begin();

    for (const auto& route : routes)
        *row++ = route;

    return matrix;
}

/** What a voice passes besides the matrix: the MIDI state, the LFO outputs, the keytracks, the note. */
struct Inputs
{
    // A new state has all controllers at 0, so a test that never calls modWheel runs with the
    // wheel at rest. Several expectations below depend on that.
    MidiModulationState midi;
    ModulationProcessor::LfoValues lfoValues{};
    ModulationProcessor::Keytracks keytracks{};
    // Velocity 100 and note 60 apply wherever a test sets neither. The source value test counts on
    // 60 when it fills that one slot of the poly pressure array.
    int velocity = 100;
    int note = 60;

    // Writes controller 1, the slot the modulation wheel source reads, directly into the state. At
    // 1.0 the amount of a push equals the depth of its route, which keeps the expected numbers
    // simple.
    Inputs& modWheel (float value)
    {
        midi.controllers[1] = value;
        return *this;
    }

    float sourceValue (int sourceId) const
    {
        return ModulationProcessor::getSourceValue (sourceId, midi, lfoValues, keytracks, velocity, note);
    }

    // The default start of 0 dB lies 6 dB below the top of the volume range and 96 dB above its
    // floor. The same share therefore moves it much further down than up: 0.5 gives 3 dB, -0.5
    // gives -48 dB.
    AmpModulationResult amp (const ModulationMatrix& matrix, double volumeDb = 0.0, double pan = 0.0,
                             const FlexEnvelopeSettings& envelope = {}) const
    {
        return ModulationProcessor::applyAmpMatrix (volumeDb, pan, envelope, matrix, midi, lfoValues, keytracks,
                                                    velocity, note);
    }

    // Takes the filters first and the envelope last, unlike applyFilterMatrix, so that tests can
    // leave out what they do not need. Routes name their filter through the destination;
    // filterIndex picks the filter that receives LFO 2 when only its depth is routed.
    FilterModulationResult filter (const ModulationMatrix& matrix, const FilterSettings& filter1,
                                   const FilterSettings& filter2 = {}, int filterIndex = 0,
                                   const FlexEnvelopeSettings& envelope = {}) const
    {
        return ModulationProcessor::applyFilterMatrix (envelope, filter1, filter2, matrix, filterIndex, midi, lfoValues,
                                                       keytracks, velocity, note);
    }

    PitchModulationResult pitch (const ModulationMatrix& matrix, double pitchCents = 0.0,
                                 double envelopeDepthCents = 0.0, const FlexEnvelopeSettings& envelope = {}) const
    {
        return ModulationProcessor::applyPitchMatrix (pitchCents, envelopeDepthCents, envelope, matrix, midi, lfoValues,
                                                      keytracks, velocity, note);
    }

    // Passes the matrices on in the order given, with null for one that is absent. The order
    // counts for the rate, because each push starts from the result of the one before.
    LfoModulationResult lfo (const LfoSettings& settings, int lfoIndex, const ModulationMatrix* first,
                             const ModulationMatrix* second = nullptr, const ModulationMatrix* third = nullptr,
                             const ModulationMatrix* fourth = nullptr) const
    {
        return ModulationProcessor::applyLfoMatrices (settings, lfoIndex, first, second, third, fourth, midi, lfoValues,
                                                      keytracks, velocity, note);
    }

    // The velocity depth is a separate amount beside the matrix: velocity changes the time first
    // and the routes then push the result.
    float glide (float timeMs, const ModulationMatrix& matrix, double velocityTimeDepth = 0.0) const
    {
        return ModulationProcessor::applyPortamentoTimeMatrix (timeMs, matrix, midi, lfoValues, keytracks, velocity,
                                                               note, velocityTimeDepth);
    }
};

// The fields are type, cutoff in Hz, resonance and envelope depth in cents. With resonance at 0 an
// upward push can be read off directly: 0.4 of the range 0 to 40 gives 16.
FilterSettings lowpass (double cutoffHz)
{
    return { 1, cutoffHz, 0.0, 0.0 };
}

// One number for the five times and one for the two levels make expectations short: copy the
// envelope, change a single field and compare the whole struct.
FlexEnvelopeSettings envelopeWithEveryStageAt (double seconds, double level)
{
    FlexEnvelopeSettings envelope;
    envelope.attack = envelope.hold = envelope.decay1 = envelope.decay2 = envelope.release = seconds;
    envelope.sustain1 = envelope.sustain2 = level;
    return envelope;
}

//==============================================================================
TEST (ModulationProcessor, SourceValuesComeFromTheirInputs)
{
    // Nearly every input gets its own value, so a source that reads its neighbour's slot fails.
    // Controller 0 is set as well, to tell a real reading of 0.9 from the 0 that unknown ids
    // return.
    Inputs in;
    in.lfoValues = { 0.1f, -0.2f, 0.3f, -0.4f, 0.5f };
    in.midi.controllers[0] = 0.9f;
    in.midi.controllers[1] = 0.25f;
    in.midi.controllers[7] = 0.5f;
    in.midi.controllers[127] = 0.75f;
    in.midi.polyPressure[60] = 0.3f;
    in.midi.channelPressure = 0.4f;
    in.midi.pitchBend = -0.5f;
    in.midi.sustainPedal = true;
    in.velocity = 64;

    struct Case
    {
        int source;
        float expected;
    };

    // Ids 100 to 227 address controllers 0 to 127 as id minus 100, so 107 reads controller 7. The
    // ids on either side of that block, 99 and 228, give 0, as do 0, 16 and the negative id.
    const Case cases[] = {
        { source::lfo1, 0.1f },
        { source::lfo2, -0.2f },
        { source::lfo3, 0.3f },
        { source::lfo4, -0.4f },
        { source::lfo5, 0.5f },
        { source::velocity, 0.5f }, // (64 - 1) / 126
        { source::modulationWheel, 0.25f },
        { source::channelAftertouch, 0.4f },
        { source::pitchBend, -0.5f },
        { source::sustainPedal, 1.0f },
        { source::polyAftertouch, 0.3f },
        { 101, 0.25f },
        { 107, 0.5f },
        { 227, 0.75f },
        { source::none, 0.0f },
        { 0, 0.0f },
        { 16, 0.0f },
        { 99, 0.0f },
        { 100, 0.9f }, // controller 0, as the SFZ route opcodes read "oncc0"
        { 228, 0.0f },
        { -5, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        // Exact comparison works because the inputs are passed through unscaled, and the one
        // computed value, 63 / 126, is exactly 0.5.
        EXPECT_EQ (in.sourceValue (c.source), c.expected);
    }

    in.midi.sustainPedal = false;
    EXPECT_EQ (in.sourceValue (source::sustainPedal), 0.0f);

    // Polyphonic pressure is read at the voice's note, clamped to the key range.
    in.midi.polyPressure[127] = 0.6f;
    // The two end slots hold different pressures, so the result tells which end was read: note 300
    // takes slot 127 and note -4 takes slot 0.
    in.midi.polyPressure[0] = 0.2f;
    in.note = 300;
    EXPECT_EQ (in.sourceValue (source::polyAftertouch), 0.6f);
    in.note = -4;
    EXPECT_EQ (in.sourceValue (source::polyAftertouch), 0.2f);
}

TEST (ModulationProcessor, VelocitySourceRunsFromZeroAtOneToOneAt127)
{
    // The value is (velocity - 1) / 126 after clamping to 1..127, so 32 gives 31 / 126, about
    // 0.246. Without the clamp, velocity 0 would give a slightly negative source and turn the
    // direction of a push around.
    const std::pair<int, float> cases[] = { { 1, 0.0f }, { 127, 1.0f }, { 200, 1.0f },
                                            { 0, 0.0f }, { -3, 0.0f },  { 32, 31.0f / 126.0f } };
    Inputs in;

    for (const auto& [velocity, expected] : cases)
    {
        SCOPED_TRACE (velocity);
        in.velocity = velocity;
        EXPECT_NEAR (in.sourceValue (source::velocity), expected, floatTolerance);
    }
}

TEST (ModulationProcessor, KeytrackIsZeroAtTheRootAndReachesOneAtTheEnds)
{
    struct Case
    {
        int root;
        int note;
        float expected;
    };

    // The distance from the root is divided by the keys available on that side. With root 60, note
    // 30 gives -30 / 60 = -0.5, while note 127 gives 67 / 67 = 1. Roots 0 and 127 have no keys on
    // one side, and the note on the root must still give 0 rather than divide by zero. Roots and
    // notes outside the key range act as the nearest end: root 200 with note 0 gives -1, just like
    // root 127.
    const Case cases[] = {
        { 60, 60, 0.0f },  { 60, 127, 1.0f }, { 60, 0, -1.0f },   { 60, 30, -0.5f },         { 0, 127, 1.0f },
        { 60, 200, 1.0f }, { 60, -7, -1.0f }, { 0, 0, 0.0f },     { 0, 64, 64.0f / 127.0f }, { 127, 127, 0.0f },
        { 127, 0, -1.0f }, { -20, 0, 0.0f },  { 200, 127, 0.0f }, { 200, 0, -1.0f },
    };

    for (int track = 0; track < 3; ++track)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "keytrack " << track << " root " << c.root << " note " << c.note);
            Inputs in;
            in.keytracks[(size_t) track].root = c.root;
            // The modulo wraps the third keytrack round to the first, so each track is tested once
            // beside a neighbour with a different root.
            in.keytracks[(size_t) (track + 1) % 3].root = 10; // the other keytracks do not interfere
            in.note = c.note;
            EXPECT_NEAR (in.sourceValue (source::keytrack1 + track), c.expected, floatTolerance);
        }
    }
}

//==============================================================================
TEST (ModulationProcessor, MatrixWithoutLiveRoutesReturnsTheInputsUnchanged)
{
    Inputs in;
    // The wheel and the LFOs are all away from zero, so a route wrongly taken as live would have
    // something to apply.
    in.modWheel (1.0f);
    in.lfoValues = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    // Every route is absent: a depth below the threshold, a NaN depth, no source or no destination.
    const auto matrix = matrixOf ({ { source::modulationWheel, Destination::volume, 1.0e-7 },
                                    { source::modulationWheel, Destination::filter1Cutoff, nan },
                                    { source::none, Destination::pitch, 1.0 },
                                    { source::modulationWheel, Destination::none, 1.0 },
                                    { source::modulationWheel, Destination::lfo1Depth, -1.0e-7 },
                                    { source::modulationWheel, Destination::lfo2Rate, 1.0e-7 } });

    const auto envelope = envelopeWithEveryStageAt (45.0, 1.5); // out of range, yet kept
    // Both start values lie outside their ranges, which end at 6 dB and at 100. Getting them back
    // exactly shows that an inert matrix skips the clamping too, not just the pushes.
    const auto amp = in.amp (matrix, 10.0, 130.0, envelope);
    EXPECT_EQ (amp.volumeDb, 10.0);
    EXPECT_EQ (amp.pan, 130.0);
    EXPECT_EQ (amp.envelope, envelope);

    // Cutoff, resonance and envelope depth lie outside their ranges in both filters, some above
    // and some below, so a clamp at either end would be noticed.
    const FilterSettings filter1{ 2, 10.0, 50.0, 20000.0 };
    const FilterSettings filter2{ 3, 30000.0, -4.0, -13000.0 };
    const auto filter = in.filter (matrix, filter1, filter2, 0, envelope);
    EXPECT_EQ (filter.envelope, envelope);
    EXPECT_EQ (filter.filters[0], filter1);
    EXPECT_EQ (filter.filters[1], filter2);
    EXPECT_EQ (filter.lfoCutoffAmount[0], 0.0f);
    EXPECT_EQ (filter.lfoCutoffAmount[1], 0.0f);

    const auto pitch = in.pitch (matrix, 1500.0, 15000.0, envelope);
    EXPECT_EQ (pitch.pitchCents, 1500.0);
    EXPECT_EQ (pitch.envelopeDepthCents, 15000.0);
    EXPECT_EQ (pitch.envelope, envelope);

    // A rate of 35 Hz is above the 20 Hz limit that a modulated rate is held to, so it too would
    // change if the inert rate and depth rows were counted.
    const LfoSettings lfo{ 4, false, true, 35.0f, 1.0f, 2.0f };
    for (int index = 0; index < 5; ++index)
    {
        SCOPED_TRACE (index);
        // Passing the same matrix four times also checks that tiny depths are not gathered into
        // something that counts.
        const auto result = in.lfo (lfo, index, &matrix, &matrix, &matrix, &matrix);
        EXPECT_EQ (result.settings, lfo);
        EXPECT_EQ (result.depth, 1.0f);
    }
}

TEST (ModulationProcessor, ZeroDepthRouteBesideALiveOneStillClampsItsDestination)
{
    Inputs in;
    // One live route decides for the whole matrix. With it present, a row of depth 0 that has a
    // source and a destination is processed as a push of size 0, which leaves only the clamp
    // visible: 10 dB becomes 6 and -120 dB becomes -96. Adding or removing an unrelated live route
    // can therefore change an out-of-range parameter.
    const auto live = ModulationRoute{ source::modulationWheel, Destination::pan, 0.5 };

    EXPECT_EQ (in.amp (matrixOf ({ live, { source::modulationWheel, Destination::volume, 0.0 } }), 10.0).volumeDb, 6.0);
    EXPECT_EQ (in.amp (matrixOf ({ live, { source::modulationWheel, Destination::volume, 0.0 } }), -120.0).volumeDb,
               -96.0);
    // The same holds in the pitch matrix, where LFO 3 at 0 and the depth of 0 add nothing and
    // -20000 cents still ends at the lower limit.
    EXPECT_EQ (in.pitch (matrixOf ({ live, { source::lfo3, Destination::pitchEnvelopeDepth, 0.0 } }), 0.0, -20000.0)
                   .envelopeDepthCents,
               -12000.0);

    // A route with no source stays out even beside a live one.
    EXPECT_EQ (in.amp (matrixOf ({ live, { source::none, Destination::volume, 0.0 } }), 10.0).volumeDb, 10.0);
}

TEST (ModulationProcessor, VolumeAndPanArePushedTowardTheEndsOfTheirRanges)
{
    struct Case
    {
        const char* name;
        float modWheel;
        int velocity;
        ModulationRoute route;
        double startDb;
        double expectedDb;
        double expectedPan;
    };

    // Velocity reaches the volume as a level in dB, not as a push: the square of velocity / 127,
    // which is about -11.9 dB for 64. Note the divisor of 127 here, against (velocity - 1) / 126
    // for the source value used on other destinations.
    const auto velocity64Db = 20.0 * std::log10 ((64.0 / 127.0) * (64.0 / 127.0));
    // Two rules show in these rows. Depth is clamped before it meets the source value: wheel 0.5
    // with depth 4 gives 0.5, so -12 dB moves half of the 18 dB up to 6 and ends at -3; clamping
    // the product instead would give 6. The velocity level is added without a range clamp: depth
    // -1 raises 0 dB to about 11.9 dB, and a start of 10 dB stays at 10 for velocity 127.
    const Case cases[] = {
        { "wheel full down pushes to the floor",
          1.0f,
          100,
          { source::modulationWheel, Destination::volume, -1.0 },
          0.0,
          -96.0,
          0.0 },
        { "wheel half way up", 1.0f, 100, { source::modulationWheel, Destination::volume, 0.5 }, -12.0, -3.0, 0.0 },
        { "wheel at rest still clamps",
          0.0f,
          100,
          { source::modulationWheel, Destination::volume, 1.0 },
          9.0,
          6.0,
          0.0 },
        { "depth beyond one is one",
          0.5f,
          100,
          { source::modulationWheel, Destination::volume, 4.0 },
          -12.0,
          -3.0,
          0.0 },
        { "velocity 64 adds its level",
          0.0f,
          64,
          { source::velocity, Destination::volume, 1.0 },
          0.0,
          velocity64Db,
          0.0 },
        { "velocity 64 at half depth",
          0.0f,
          64,
          { source::velocity, Destination::volume, 0.5 },
          -2.0,
          -2.0 + 0.5 * velocity64Db,
          0.0 },
        { "velocity with negative depth raises",
          0.0f,
          64,
          { source::velocity, Destination::volume, -1.0 },
          0.0,
          -velocity64Db,
          0.0 },
        { "velocity 127 adds nothing and does not clamp",
          0.0f,
          127,
          { source::velocity, Destination::volume, 1.0 },
          10.0,
          10.0,
          0.0 },
        { "velocity 0 counts as 1",
          0.0f,
          0,
          { source::velocity, Destination::volume, 1.0 },
          0.0,
          40.0 * std::log10 (1.0 / 127.0),
          0.0 },
        { "velocity on pan is a square law", 0.0f, 64, { source::velocity, Destination::pan, 1.0 }, 0.0, 0.0, 25.0 },
        { "wheel on pan pushes left", 0.5f, 100, { source::modulationWheel, Destination::pan, -1.0 }, 0.0, 0.0, -50.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Inputs in;
        in.modWheel (c.modWheel);
        in.velocity = c.velocity;
        const auto result = in.amp (matrixOf ({ c.route }), c.startDb, 0.0);
        // Each case checks both outputs, so a volume route that leaks into the pan, or the
        // reverse, fails as well.
        EXPECT_NEAR (result.volumeDb, c.expectedDb, tolerance);
        EXPECT_NEAR (result.pan, c.expectedPan, tolerance);
    }
}

TEST (ModulationProcessor, RoutesPushOneAfterAnotherInRowOrder)
{
    Inputs in;
    // Both routes come to the same size, 1.0 * 0.5 upward and 0.5 * -1.0 downward. A push covers a
    // share of the distance still left to its end, so swapping the two changes the result; plain
    // addition would cancel in either order.
    in.modWheel (1.0f);
    in.midi.channelPressure = 0.5f;

    // -12 -> -3 (half way to 6) -> -49.5 (half way to -96).
    const auto matrix = matrixOf ({ { source::modulationWheel, Destination::volume, 0.5 },
                                    { source::channelAftertouch, Destination::volume, -1.0 } });
    EXPECT_NEAR (in.amp (matrix, -12.0).volumeDb, -49.5, tolerance);

    // The reversed order ends elsewhere: -12 -> -54 -> -24.
    const auto reversed = matrixOf ({ { source::channelAftertouch, Destination::volume, -1.0 },
                                      { source::modulationWheel, Destination::volume, 0.5 } });
    EXPECT_NEAR (in.amp (reversed, -12.0).volumeDb, -24.0, tolerance);
}

TEST (ModulationProcessor, EnvelopeStagesOfEachFamilyArePushedInTheirRanges)
{
    using Field = double FlexEnvelopeSettings::*;
    using Family = int;
    constexpr Family amp = 0, filter = 1, pitch = 2;

    struct Case
    {
        Family family;
        Destination destination;
        // A pointer to member names the one stage a destination may move, which lets a single loop
        // check all three families.
        Field field;
        bool isLevel;
    };

    const Case cases[] = {
        { amp, Destination::ampEnvelopeAttack, &FlexEnvelopeSettings::attack, false },
        { amp, Destination::ampEnvelopeHold, &FlexEnvelopeSettings::hold, false },
        { amp, Destination::ampEnvelopeDecay1, &FlexEnvelopeSettings::decay1, false },
        { amp, Destination::ampEnvelopeSustain1, &FlexEnvelopeSettings::sustain1, true },
        { amp, Destination::ampEnvelopeDecay2, &FlexEnvelopeSettings::decay2, false },
        { amp, Destination::ampEnvelopeSustain2, &FlexEnvelopeSettings::sustain2, true },
        { amp, Destination::ampEnvelopeRelease, &FlexEnvelopeSettings::release, false },
        { filter, Destination::filterEnvelopeAttack, &FlexEnvelopeSettings::attack, false },
        { filter, Destination::filterEnvelopeHold, &FlexEnvelopeSettings::hold, false },
        { filter, Destination::filterEnvelopeDecay1, &FlexEnvelopeSettings::decay1, false },
        { filter, Destination::filterEnvelopeSustain1, &FlexEnvelopeSettings::sustain1, true },
        { filter, Destination::filterEnvelopeDecay2, &FlexEnvelopeSettings::decay2, false },
        { filter, Destination::filterEnvelopeSustain2, &FlexEnvelopeSettings::sustain2, true },
        { filter, Destination::filterEnvelopeRelease, &FlexEnvelopeSettings::release, false },
        { pitch, Destination::pitchEnvelopeAttack, &FlexEnvelopeSettings::attack, false },
        { pitch, Destination::pitchEnvelopeHold, &FlexEnvelopeSettings::hold, false },
        { pitch, Destination::pitchEnvelopeDecay1, &FlexEnvelopeSettings::decay1, false },
        { pitch, Destination::pitchEnvelopeSustain1, &FlexEnvelopeSettings::sustain1, true },
        { pitch, Destination::pitchEnvelopeDecay2, &FlexEnvelopeSettings::decay2, false },
        { pitch, Destination::pitchEnvelopeSustain2, &FlexEnvelopeSettings::sustain2, true },
        { pitch, Destination::pitchEnvelopeRelease, &FlexEnvelopeSettings::release, false },
    };

    Inputs in;
    in.modWheel (1.0f);
    // 1 second and level 0.5 both leave room to move in either direction, and the pushed results
    // are exact in binary, so whole envelopes can be compared with ==.
    const auto start = envelopeWithEveryStageAt (1.0, 0.5);

    // Runs the matrix through the function of the chosen family with the same start envelope, and
    // drops the other results.
    const auto envelopeOf = [&] (Family family, const ModulationMatrix& matrix)
    {
        if (family == amp)
            return in.amp (matrix, 0.0, 0.0, start).envelope;
        if (family == filter)
            return in.filter (matrix, lowpass (1000.0), {}, 0, start).envelope;
        return in.pitch (matrix, 0.0, 0.0, start).envelope;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "destination " << static_cast<int> (c.destination));
        // Times run from 0 to 30 seconds and levels from 0 to 1. The lower end is 0 for both, so
        // only the top has to be chosen.
        const auto top = c.isLevel ? 1.0 : 30.0;

        for (const auto depth : { 0.5, -0.5 })
        {
            auto expected = start;
            // Half way up is the mean of start and top: 1 second becomes 15.5 and level 0.5
            // becomes 0.75. Half way down is half the start: 0.5 seconds and level 0.25.
            expected.*c.field = depth > 0.0 ? 1.0 / 2.0 * (start.*c.field + top) : 0.5 * start.*c.field;
            EXPECT_EQ (envelopeOf (c.family, matrixOf ({ { source::modulationWheel, c.destination, depth } })),
                       expected);
        }

        // Only the family that owns the destination moves it.
        for (Family other : { amp, filter, pitch })
        {
            if (other != c.family)
            {
                // Full depth makes the largest possible move, so a family reacting to a foreign
                // destination could not pass unnoticed.
                EXPECT_EQ (envelopeOf (other, matrixOf ({ { source::modulationWheel, c.destination, 1.0 } })), start);
            }
        }
    }
}

//==============================================================================
TEST (ModulationProcessor, RoutedLfo1DepthPutsLfo1OnTheVolume)
{
    Inputs in;
    in.lfoValues[0] = 0.5f;
    // The wheel stays at 0 in this test, yet the volume below moves by the full LFO value. For the
    // volume it matters that a live depth route exists; its momentary value does not scale the LFO
    // inside this call.
    const auto depthRoute = ModulationRoute{ source::modulationWheel, Destination::lfo1Depth, 1.0 };

    // LFO 1 acts as an ordinary push: 0.5 covers half of the 6 dB up to the top, and -0.5 below
    // covers half of the 96 dB down to the floor.
    EXPECT_NEAR (in.amp (matrixOf ({ depthRoute })).volumeDb, 3.0, tolerance);
    in.lfoValues[0] = -0.5f;
    EXPECT_NEAR (in.amp (matrixOf ({ depthRoute })).volumeDb, -48.0, tolerance);

    // Once LFO 1 is a source of some live route, the routes alone decide the volume.
    const auto withLfoSource = matrixOf ({ depthRoute, { source::lfo1, Destination::pan, 1.0 } });
    EXPECT_EQ (in.amp (withLfoSource).volumeDb, 0.0);
    EXPECT_NEAR (in.amp (withLfoSource).pan, -50.0, tolerance);

    // A source route that is not live does not count, and neither does a depth route that is not.
    const auto withSilentSource = matrixOf ({ depthRoute, { source::lfo1, Destination::pan, 0.0 } });
    EXPECT_NEAR (in.amp (withSilentSource).volumeDb, -48.0, tolerance);
    // The pan route keeps the matrix live, so the unchanged volume is due to the depth route's own
    // zero and not to the whole matrix being inert.
    const auto silentDepth = matrixOf ({ { source::modulationWheel, Destination::lfo1Depth, 0.0 },
                                         { source::modulationWheel, Destination::pan, 1.0 } });
    EXPECT_EQ (in.amp (silentDepth).volumeDb, 0.0);
}

//==============================================================================
TEST (ModulationProcessor, CutoffMovesOnALogarithmicScaleAndAnOpenFilterStaysOpen)
{
    struct Case
    {
        const char* name;
        double startHz;
        float modWheel;
        double depth;
        double expectedHz;
    };

    // Cutoff is pushed in octaves between 20 and 20000 Hz. Depth -0.5 from 1000 Hz covers half of
    // log2 (1000 / 20) and lands on the geometric mean of 1000 and 20. From 19999 Hz upward the
    // filter counts as open and keeps its exact value: 25000 is neither pushed nor clamped, while
    // 19998 goes all the way down to 20.
    const Case cases[] = {
        { "all the way up", 1000.0, 1.0f, 1.0, 20000.0 },
        { "half way down in octaves", 1000.0, 1.0f, -0.5, std::exp2 (std::log2 (1000.0) - 0.5 * std::log2 (50.0)) },
        { "all the way down", 1000.0, 1.0f, -1.0, 20.0 },
        { "no movement keeps the cutoff", 1000.0, 0.0f, 1.0, 1000.0 },
        { "below the range clamps first", 5.0, 0.0f, 1.0, 20.0 },
        { "just below open moves", 19998.0, 1.0f, -1.0, 20.0 },
        { "open at 19999 Hz", 19999.0, 1.0f, -1.0, 19999.0 },
        { "open at 20000 Hz", 20000.0, 1.0f, -1.0, 20000.0 },
        { "open beyond the range", 25000.0, 1.0f, -1.0, 25000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Inputs in;
        in.modWheel (c.modWheel);

        // Both filters start alike, so the one without a route must return the start value
        // exactly. In the rows at 5 and 25000 Hz that also shows it is not clamped.
        const auto first = in.filter (matrixOf ({ { source::modulationWheel, Destination::filter1Cutoff, c.depth } }),
                                      lowpass (c.startHz), lowpass (c.startHz));
        // The bound is relative to the expected value because the way through log2 and exp2 leaves
        // an error that grows with the frequency.
        EXPECT_NEAR (first.filters[0].cutoff, c.expectedHz, c.expectedHz * 1.0e-12);
        EXPECT_EQ (first.filters[1].cutoff, c.startHz);

        const auto second = in.filter (matrixOf ({ { source::modulationWheel, Destination::filter2Cutoff, c.depth } }),
                                       lowpass (c.startHz), lowpass (c.startHz));
        EXPECT_EQ (second.filters[0].cutoff, c.startHz);
        EXPECT_NEAR (second.filters[1].cutoff, c.expectedHz, c.expectedHz * 1.0e-12);
    }

    // 141.4 Hz: half of the octaves from 1000 Hz down to 20 Hz.
    Inputs in;
    in.modWheel (1.0f);
    EXPECT_NEAR (
        in.filter (matrixOf ({ { source::modulationWheel, Destination::filter1Cutoff, -0.5 } }), lowpass (1000.0))
            .filters[0]
            .cutoff,
        141.42, 0.01);
}

TEST (ModulationProcessor, ResonanceAndEnvelopeDepthOfEachFilter)
{
    Inputs in;
    in.modWheel (1.0f);
    in.midi.channelPressure = 0.25f;
    const FilterSettings start{ 1, 1000.0, 10.0, 1000.0 };

    // Resonance runs from 0 to 40. From 10, half way up adds 15 and half way down takes away 5.
    // Opposite signs on the two filters show that each one reads only its own route.
    const auto resonance = in.filter (matrixOf ({ { source::modulationWheel, Destination::filter1Resonance, 0.5 },
                                                  { source::modulationWheel, Destination::filter2Resonance, -0.5 } }),
                                      start, start);
    EXPECT_NEAR (resonance.filters[0].resonance, 25.0, tolerance);
    EXPECT_NEAR (resonance.filters[1].resonance, 5.0, tolerance);

    // Envelope depth routes add up, then push once: 0.5 + 0.25 moves 1000 cents three quarters to 12000.
    const auto summed = in.filter (matrixOf ({ { source::modulationWheel, Destination::filter1EnvelopeDepth, 0.5 },
                                               { source::channelAftertouch, Destination::filter1EnvelopeDepth, 1.0 } }),
                                   start, start);
    // The amounts are 1.0 * 0.5 and 0.25 * 1.0, together 0.75 of the 11000 cents to the top, which
    // makes 9250. Two pushes in turn would give 6500 and then 7875.
    EXPECT_NEAR (summed.filters[0].depth, 1000.0 + 11000.0 * 0.75, tolerance);
    EXPECT_EQ (summed.filters[1].depth, 1000.0);

    // The sum is clamped to -1 before one push (pushed one after another the routes would end at -11480).
    const auto clampedSum =
        in.filter (matrixOf ({ { source::modulationWheel, Destination::filter2EnvelopeDepth, -0.8 },
                               { source::modulationWheel, Destination::filter2EnvelopeDepth, -0.8 } }),
                   start, start);
    // The sum of -1.6 counts as -1 and covers the whole way down.
    EXPECT_NEAR (clampedSum.filters[1].depth, -12000.0, tolerance);

    // Routes that cancel still clamp an out-of-range depth into -12000..12000.
    const FilterSettings deep{ 1, 1000.0, 0.0, 15000.0 };
    // The amounts add up to 0, so no push is left and only the clamp from 15000 to 12000 remains.
    const auto cancelled =
        in.filter (matrixOf ({ { source::modulationWheel, Destination::filter1EnvelopeDepth, 0.5 },
                               { source::modulationWheel, Destination::filter1EnvelopeDepth, -0.5 } }),
                   deep);
    EXPECT_EQ (cancelled.filters[0].depth, 12000.0);
}

TEST (ModulationProcessor, Lfo2ReachesTheCutoffAsAnAmountNotAPush)
{
    Inputs in;
    in.lfoValues[1] = 0.4f;

    // LFO 2 as a cutoff source: its route value is collected per filter and the cutoff stays.
    const auto direct = in.filter (matrixOf ({ { source::lfo2, Destination::filter1Cutoff, 0.5 },
                                               { source::lfo2, Destination::filter2Cutoff, -1.0 },
                                               { source::lfo2, Destination::filter2Cutoff, -1.0 } }),
                                   lowpass (1000.0), lowpass (20000.0));
    EXPECT_EQ (direct.filters[0].cutoff, 1000.0);
    EXPECT_NEAR (direct.lfoCutoffAmount[0], 0.2f, floatTolerance);
    EXPECT_NEAR (direct.lfoCutoffAmount[1], -0.8f, floatTolerance);

    // A routed LFO 2 depth with no LFO 2 source adds the LFO value to the chosen filter.
    const auto depthRoute = ModulationRoute{ source::modulationWheel, Destination::lfo2Depth, 1.0 };
    // Indices below 0 fall to the first filter and those above 1 to the second, so -3 and 7 still
    // select a valid slot.
    const std::pair<int, size_t> indices[] = { { 0, 0 }, { 1, 1 }, { -3, 0 }, { 7, 1 } };

    for (const auto& [filterIndex, expectedSlot] : indices)
    {
        SCOPED_TRACE (filterIndex);
        const auto implicit = in.filter (matrixOf ({ depthRoute }), lowpass (1000.0), lowpass (1000.0), filterIndex);
        // The wheel is at rest, so the amount is the plain LFO value of 0.4, not scaled by the
        // depth route. This matches how LFO 1 reaches the volume.
        EXPECT_NEAR (implicit.lfoCutoffAmount[expectedSlot], 0.4f, floatTolerance);
        EXPECT_EQ (implicit.lfoCutoffAmount[1 - expectedSlot], 0.0f);
        EXPECT_EQ (implicit.filters[0].cutoff, 1000.0);
    }

    // An LFO value beyond one counts as one.
    in.lfoValues[1] = -3.0f;
    EXPECT_EQ (in.filter (matrixOf ({ depthRoute }), lowpass (1000.0)).lfoCutoffAmount[0], -1.0f);

    // With a live LFO 2 source only the routes count.
    in.lfoValues[1] = 0.4f;
    // The LFO 2 route leads to the resonance, yet it is enough to switch off the implied cutoff
    // amount. There LFO 2 works as a normal push: 0.4 of the way from 0 to 40 is 16.
    const auto both =
        in.filter (matrixOf ({ depthRoute, { source::lfo2, Destination::filter1Resonance, 1.0 } }), lowpass (1000.0));
    EXPECT_EQ (both.lfoCutoffAmount[0], 0.0f);
    EXPECT_NEAR (both.filters[0].resonance, 16.0, 1.0e-5);
}

//==============================================================================
TEST (ModulationProcessor, PitchIsPushedByControllersAndSwungByLfo3)
{
    struct Case
    {
        const char* name;
        ModulationRoute route;
        double startCents;
        double expectedCents;
    };

    // The pitch range is -1200 to 1200 cents. The wheel pushes: from 600, half way up adds 300 and
    // half way down takes away 900. LFO 3 adds instead: -0.25 * 1200 is -300 cents whatever the
    // start, so its swing is the same size on both sides. The sum is clamped afterwards, which
    // turns 1100 + 300 into 1200. In the last row the LFO contributes only -0.3 cents, and the
    // result is simply the lower limit.
    const Case cases[] = {
        { "wheel pushes half way up", { source::modulationWheel, Destination::pitch, 0.5 }, 600.0, 900.0 },
        { "wheel pushes half way down", { source::modulationWheel, Destination::pitch, -0.5 }, 600.0, -300.0 },
        { "LFO 3 adds an octave times its value", { source::lfo3, Destination::pitch, 1.0 }, 600.0, 300.0 },
        { "LFO 3 with negative depth", { source::lfo3, Destination::pitch, -1.0 }, 600.0, 900.0 },
        { "LFO 3 sum is clamped", { source::lfo3, Destination::pitch, -1.0 }, 1100.0, 1200.0 },
        { "LFO 3 clamps an out-of-range start", { source::lfo3, Destination::pitch, 1.0e-3 }, -5000.0, -1200.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Inputs in;
        in.modWheel (1.0f);
        in.lfoValues[2] = -0.25f;
        // The bound is wider than the usual tolerance, although the start values and the LFO value
        // are exact; a difference of a millionth of a cent does not matter to these cases.
        EXPECT_NEAR (in.pitch (matrixOf ({ c.route }), c.startCents).pitchCents, c.expectedCents, 1.0e-6);
    }
}

TEST (ModulationProcessor, RoutedLfo3DepthScalesLfo3OnThePitch)
{
    Inputs in;
    in.modWheel (1.0f);
    in.midi.channelPressure = 1.0f;
    in.lfoValues[2] = 0.5f;

    const auto halfDepth = matrixOf ({ { source::modulationWheel, Destination::lfo3Depth, 0.5 } });
    // Here the value of the depth route does count, unlike the routed depths of LFO 1 and LFO 2:
    // wheel 1.0 * depth 0.5 * LFO 0.5 * 1200 gives 300 cents on top of 100.
    EXPECT_NEAR (in.pitch (halfDepth, 100.0).pitchCents, 100.0 + 0.5 * 0.5 * 1200.0, tolerance);

    // The depth sum is clamped to 1 and the result to an octave.
    const auto overfull = matrixOf ({ { source::modulationWheel, Destination::lfo3Depth, 1.0 },
                                      { source::channelAftertouch, Destination::lfo3Depth, 1.0 } });
    // Unclamped, the depth sum of 2 would give 1200 cents; held at 1 it gives 600. From 1000 cents
    // the same 600 runs into the upper limit of 1200.
    EXPECT_NEAR (in.pitch (overfull, 0.0).pitchCents, 600.0, tolerance);
    EXPECT_NEAR (in.pitch (overfull, 1000.0).pitchCents, 1200.0, tolerance);

    // Depths that cancel leave the pitch alone.
    const auto cancelled = matrixOf ({ { source::modulationWheel, Destination::lfo3Depth, 0.5 },
                                       { source::channelAftertouch, Destination::lfo3Depth, -0.5 } });
    EXPECT_EQ (in.pitch (cancelled, 100.0).pitchCents, 100.0);
}

TEST (ModulationProcessor, PitchEnvelopeDepthIsPushedInItsRange)
{
    Inputs in;
    in.modWheel (0.5f);
    const auto result =
        in.pitch (matrixOf ({ { source::modulationWheel, Destination::pitchEnvelopeDepth, -1.0 } }), 300.0, 2000.0);
    // The range spans -12000 to 12000 cents, so 2000 lies 14000 above the lower end. An amount of
    // 0.5 * -1.0 covers half of that and ends at -5000.
    EXPECT_NEAR (result.envelopeDepthCents, 2000.0 - 14000.0 * 0.5, tolerance);
    EXPECT_EQ (result.pitchCents, 300.0);

    // The glide time in the pitch matrix is not a pitch parameter.
    const auto glide =
        in.pitch (matrixOf ({ { source::modulationWheel, Destination::portamentoTime, 1.0 } }), 300.0, 2000.0);
    EXPECT_EQ (glide.pitchCents, 300.0);
    EXPECT_EQ (glide.envelopeDepthCents, 2000.0);
}

//==============================================================================
TEST (ModulationProcessor, LfoRateIsPushedAndDepthRoutesAreSummed)
{
    Inputs in;
    in.modWheel (1.0f);
    in.midi.pitchBend = -0.5f;
    const LfoSettings lfo{ 0, true, false, 5.0f, 0.0f, 0.0f };

    // Both arrays are in LFO order, so one index selects the matching pair of destinations.
    const Destination rates[] = { Destination::lfo1Rate, Destination::lfo2Rate, Destination::lfo3Rate,
                                  Destination::lfo4Rate, Destination::lfo5Rate };
    const Destination depths[] = { Destination::lfo1Depth, Destination::lfo2Depth, Destination::lfo3Depth,
                                   Destination::lfo4Depth, Destination::lfo5Depth };

    for (int index = 0; index < 5; ++index)
    {
        SCOPED_TRACE (index);
        // The rate goes half way from 5 to 20 Hz, to 12.5. The depth is the sum -0.5 * 1.0 + 1.0 *
        // 0.25 = -0.25, so a routed depth can be negative and invert the LFO. With no depth route
        // the result is 1, the LFO at full strength.
        const auto matrix = matrixOf ({ { source::modulationWheel, rates[index], 0.5 },
                                        { source::pitchBend, depths[index], 1.0 },
                                        { source::modulationWheel, depths[index], 0.25 } });
        const auto result = in.lfo (lfo, index, &matrix);

        EXPECT_FLOAT_EQ (result.settings.frequency, 12.5f);
        EXPECT_EQ (result.settings.waveform, lfo.waveform);
        // LFO 3's depth belongs to the pitch matrix.
        EXPECT_FLOAT_EQ (result.depth, index == 2 ? 1.0f : -0.25f);

        // Another LFO's controls change nothing.
        const auto other = in.lfo (lfo, (index + 1) % 5, &matrix);
        EXPECT_EQ (other.settings, lfo);
        EXPECT_EQ (other.depth, 1.0f);
    }

    const auto down = matrixOf ({ { source::modulationWheel, Destination::lfo1Rate, -0.5 } });
    // Rates go down to 0.01 Hz and not to 0, so half way down from 5 Hz gives 2.505.
    EXPECT_FLOAT_EQ (in.lfo (lfo, 0, &down).settings.frequency, 5.0f + (0.01f - 5.0f) * 0.5f);

    // An out-of-range rate is clamped before the push.
    auto fast = lfo;
    fast.frequency = 50.0f;
    // 50 Hz is first clamped to 20. The upward push then has no room left, and the downward one
    // covers half of the way to 0.01, which gives 10.005.
    const auto still = matrixOf ({ { source::modulationWheel, Destination::lfo1Rate, 0.5 },
                                   { source::modulationWheel, Destination::lfo1Rate, -0.5 } });
    EXPECT_FLOAT_EQ (in.lfo (fast, 0, &still).settings.frequency, 20.0f + (0.01f - 20.0f) * 0.5f);

    const auto deep = matrixOf ({ { source::modulationWheel, Destination::lfo2Depth, 1.0 },
                                  { source::modulationWheel, Destination::lfo2Depth, 1.0 } });
    EXPECT_EQ (in.lfo (lfo, 1, &deep).depth, 1.0f);

    // An index outside 0..4 is never modulated.
    const auto everything = matrixOf ({ { source::modulationWheel, Destination::lfo1Rate, 1.0 },
                                        { source::modulationWheel, Destination::lfo1Depth, 0.5 } });
    // These indices take neither the rate route nor the depth of 0.5; both would show as a changed
    // value.
    for (int index : { -1, 5, 100 })
    {
        EXPECT_EQ (in.lfo (lfo, index, &everything).settings, lfo);
        EXPECT_EQ (in.lfo (lfo, index, &everything).depth, 1.0f);
    }
}

TEST (ModulationProcessor, LfoControlsFromSeveralMatricesAccumulateAndNullsAreSkipped)
{
    Inputs in;
    in.modWheel (1.0f);
    const LfoSettings lfo{ 0, true, false, 5.0f, 0.0f, 0.0f };

    // The routes of LFO 4 are spread over three matrices so that rate and depth each draw on two
    // of them.
    const auto ampMatrix = matrixOf ({ { source::modulationWheel, Destination::lfo4Rate, 0.5 },
                                       { source::modulationWheel, Destination::lfo4Depth, 0.25 } });
    const auto filterMatrix = matrixOf ({ { source::modulationWheel, Destination::lfo4Depth, 0.25 } });
    const auto pitchMatrix = matrixOf ({ { source::modulationWheel, Destination::lfo4Rate, -0.5 } });

    const auto result = in.lfo (lfo, 3, &ampMatrix, nullptr, &filterMatrix, &pitchMatrix);
    // The amp matrix first pushes 5 Hz to 12.5, and the pitch matrix then pushes that half way
    // down to about 6.255. The depths 0.25 and 0.25 add up to 0.5, and the null between the
    // matrices does not stop the walk.
    EXPECT_FLOAT_EQ (result.settings.frequency, 12.5f + (0.01f - 12.5f) * 0.5f);
    EXPECT_FLOAT_EQ (result.depth, 0.5f);

    // A matrix is found in the last position too. It holds only a depth route, so the rate keeps
    // its exact start value.
    const auto alone = in.lfo (lfo, 3, nullptr, nullptr, nullptr, &filterMatrix);
    EXPECT_EQ (alone.settings.frequency, 5.0f);
    EXPECT_FLOAT_EQ (alone.depth, 0.25f);

    // With four nulls nothing is routed, and the depth falls back to 1, not 0, which would silence
    // the LFO.
    const auto none = in.lfo (lfo, 3, nullptr);
    EXPECT_EQ (none.settings, lfo);
    EXPECT_EQ (none.depth, 1.0f);
}

//==============================================================================
TEST (ModulationProcessor, GlideTimeFollowsVelocityAndItsRoutes)
{
    struct Case
    {
        const char* name;
        float timeMs;
        float modWheel;
        int velocity;
        double velocityTimeDepth;
        ModulationRoute route;
        float expectedMs;
    };

    const auto wheel = [] (double depth) {
        return ModulationRoute{ source::modulationWheel, Destination::portamentoTime, depth };
    };
    // Pushes run toward 0 or 500 ms, and a time that counts as modulated is afterwards held at 1
    // ms or more. Velocity 64 acts with 0.5 * 0.5 = 0.25: at depth 1 it adds a quarter of the 400
    // ms left, at depth -1 it takes away a quarter of 100 ms. In "velocity then route" this gives
    // 200 and then half of it, 100; the other order would end at 162.5. A route with a negligible
    // depth still moves the time, but does not bring in the 1 ms minimum.
    const Case cases[] = {
        { "no glide stays no glide", 0.0f, 1.0f, 100, 1.0, wheel (1.0), 0.0f },
        { "negative time is no glide", -5.0f, 1.0f, 100, 1.0, wheel (1.0), 0.0f },
        { "nearly no time is no glide", 0.0001f, 1.0f, 100, 1.0, wheel (1.0), 0.0f },
        { "unmodulated time passes", 120.0f, 0.0f, 100, 0.0, {}, 120.0f },
        { "long time is clamped", 800.0f, 0.0f, 100, 0.0, {}, 500.0f },
        { "modulated time is at least 1 ms", 0.5f, 0.0f, 100, 0.0, wheel (0.5), 1.0f },
        { "a negligible depth does not count", 0.5f, 0.0f, 100, 0.0, wheel (0.00005), 0.5f },
        { "routes need not be live", 100.0f, 1.0f, 100, 0.0, wheel (1.0e-6), 100.0004f },
        { "wheel half way up", 100.0f, 1.0f, 100, 0.0, wheel (0.5), 300.0f },
        { "wheel all the way down", 100.0f, 1.0f, 100, 0.0, wheel (-1.0), 1.0f },
        { "velocity 64 lengthens on a square law", 100.0f, 0.0f, 64, 1.0, {}, 200.0f },
        { "velocity 64 shortens on a square law", 100.0f, 0.0f, 64, -1.0, {}, 75.0f },
        { "velocity depth beyond one is one", 100.0f, 0.0f, 64, -3.0, {}, 75.0f },
        { "velocity 1 modulates by nothing but counts", 0.5f, 0.0f, 1, 0.5, {}, 1.0f },
        { "negligible velocity depth", 0.5f, 0.0f, 1, 0.00005, {}, 0.5f },
        { "velocity then route", 100.0f, 1.0f, 64, 1.0, wheel (-0.5), 100.0f },
        { "route without a source is skipped",
          100.0f,
          1.0f,
          100,
          0.0,
          { source::none, Destination::portamentoTime, 1.0 },
          100.0f },
        { "other destinations are skipped",
          100.0f,
          1.0f,
          100,
          0.0,
          { source::modulationWheel, Destination::pitch, 1.0 },
          100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Inputs in;
        in.modWheel (c.modWheel);
        in.velocity = c.velocity;
        // The bound has to stay below 0.0004, the whole effect of the 1.0e-6 route, or that case
        // would also pass with the route ignored.
        EXPECT_NEAR (in.glide (c.timeMs, matrixOf ({ c.route }), c.velocityTimeDepth), c.expectedMs, 1.0e-4f);
    }
}

//==============================================================================
TEST (ModulationProcessor, NonFiniteInputsNeverReachAModulatedParameter)
{
    Inputs in;
    const auto floatNan = std::numeric_limits<float>::quiet_NaN();
    const auto floatInfinity = std::numeric_limits<float>::infinity();
    in.lfoValues = { floatNan, floatNan, floatInfinity, -floatInfinity, floatNan };
    in.midi.controllers[1] = floatInfinity;
    in.midi.pitchBend = floatNan;
    in.midi.channelPressure = -floatInfinity;

    // Sources and depths are paired by position, so the order in which a test lists its
    // destinations decides which bad value meets which parameter. The first destination, for
    // instance, gets a NaN source with a NaN depth.
    const int sources[] = { source::lfo1, source::modulationWheel,   source::pitchBend,
                            source::lfo3, source::channelAftertouch, source::lfo2 };
    const double depths[] = { nan, 1.0, 0.0, -infinity, 0.5, infinity };

    // Builds one route per destination, taking source and depth from the same position. At most
    // six destinations fit, the length of both arrays.
    const auto matrixFor = [&] (std::initializer_list<Destination> destinations)
    {
        ModulationMatrix matrix;
        size_t i = 0;
        for (const auto destination : destinations)
        {
            matrix.routes[i] = { sources[i], destination, depths[i] };
            ++i;
        }
        // A live route is needed because an inert matrix hands its inputs back unchanged, NaN
        // included, and the checks below would then test nothing.
        matrix.routes[1].depth = 1.0; // keeps the matrix live
        return matrix;
    };

    FlexEnvelopeSettings badEnvelope;
    badEnvelope.attack = nan;
    badEnvelope.sustain1 = infinity;
    badEnvelope.release = -infinity;

    const auto amp = in.amp (
        matrixFor ({ Destination::volume, Destination::pan, Destination::ampEnvelopeAttack,
                     Destination::ampEnvelopeSustain1, Destination::ampEnvelopeRelease, Destination::lfo1Depth }),
        nan, infinity, badEnvelope);
    // The checks ask only for a finite number, so they fix no particular replacement for a bad
    // value.
    EXPECT_TRUE (std::isfinite (amp.volumeDb));
    EXPECT_TRUE (std::isfinite (amp.pan));
    EXPECT_TRUE (std::isfinite (amp.envelope.attack));
    EXPECT_TRUE (std::isfinite (amp.envelope.sustain1));
    EXPECT_TRUE (std::isfinite (amp.envelope.release));

    // Bad start values and bad routes meet here: filter 1 begins with three non-finite fields, and
    // filter 2 with a NaN envelope depth beside a normal cutoff.
    const auto filter = in.filter (
        matrixFor ({ Destination::filter1Cutoff, Destination::filter1Resonance, Destination::filter1EnvelopeDepth,
                     Destination::filter2Cutoff, Destination::lfo2Depth, Destination::filter2EnvelopeDepth }),
        { 1, -infinity, nan, infinity }, { 1, 500.0, 0.0, nan });
    for (const auto& f : filter.filters)
    {
        EXPECT_TRUE (std::isfinite (f.cutoff));
        EXPECT_TRUE (std::isfinite (f.depth));
    }
    EXPECT_TRUE (std::isfinite (filter.filters[0].resonance));
    EXPECT_TRUE (std::isfinite (filter.lfoCutoffAmount[0]));
    EXPECT_TRUE (std::isfinite (filter.lfoCutoffAmount[1]));

    const auto pitch =
        in.pitch (matrixFor ({ Destination::pitch, Destination::lfo3Depth, Destination::pitchEnvelopeDepth,
                               Destination::pitch, Destination::lfo3Depth, Destination::pitch }),
                  nan, -infinity);
    EXPECT_TRUE (std::isfinite (pitch.pitchCents));
    EXPECT_TRUE (std::isfinite (pitch.envelopeDepthCents));

    auto lfo = LfoSettings{};
    lfo.frequency = floatNan;
    // Rate and depth of LFO 1 alternate over the rows, so each one meets several kinds of bad
    // source and depth.
    const auto rates = matrixFor ({ Destination::lfo1Rate, Destination::lfo1Rate, Destination::lfo1Depth,
                                    Destination::lfo1Depth, Destination::lfo1Rate, Destination::lfo1Depth });
    const auto lfoResult = in.lfo (lfo, 0, &rates);
    EXPECT_TRUE (std::isfinite (lfoResult.settings.frequency));
    EXPECT_TRUE (std::isfinite (lfoResult.depth));

    const auto glides =
        matrixFor ({ Destination::portamentoTime, Destination::portamentoTime, Destination::portamentoTime,
                     Destination::portamentoTime, Destination::portamentoTime, Destination::portamentoTime });
    EXPECT_TRUE (std::isfinite (in.glide (100.0f, glides, nan)));
    // A NaN time ends as 0, no glide, whereas an infinite time below is treated like any time that
    // is too long and ends at 500 ms.
    EXPECT_EQ (in.glide (floatNan, glides, 1.0), 0.0f);
    EXPECT_EQ (in.glide (floatInfinity, {}, 0.0), 500.0f);
}

TEST (ModulationProcessor, ApplyingEveryFamilyAllocatesNothing)
{
    Inputs in;
    in.modWheel (0.7f);
    in.velocity = 90;
    in.lfoValues = { 0.3f, -0.2f, 0.1f, 0.4f, -0.5f };

    // The three matrices cover different kinds of route, among them velocity level, envelope
    // stage, cutoff amount, summed depth and glide time, so that the loop runs through many
    // branches.
    const auto ampMatrix = matrixOf ({ { source::velocity, Destination::volume, 0.8 },
                                       { source::modulationWheel, Destination::pan, -0.3 },
                                       { source::lfo4, Destination::ampEnvelopeAttack, 0.2 },
                                       { source::keytrack1, Destination::lfo1Depth, 0.5 },
                                       { source::modulationWheel, Destination::lfo4Rate, 0.5 } });
    const auto filterMatrix = matrixOf ({ { source::modulationWheel, Destination::filter1Cutoff, -0.6 },
                                          { source::lfo2, Destination::filter2Cutoff, 0.5 },
                                          { source::pitchBend, Destination::filter1EnvelopeDepth, 0.4 },
                                          { source::modulationWheel, Destination::lfo2Depth, 0.9 } });
    const auto pitchMatrix = matrixOf ({ { source::lfo3, Destination::pitch, 0.5 },
                                         { source::modulationWheel, Destination::lfo3Depth, 0.5 },
                                         { source::velocity, Destination::portamentoTime, 0.5 } });

    const LfoSettings lfo;
    // The inputs and matrices are finished before the probes are created, so the probes live only
    // around the calls that a voice would make.
    test::AllocationProbe probe;
    test::LockProbe locks;
    // Adding up one result from each call keeps the calls in use, so an optimiser has no reason to
    // drop them.
    auto sum = 0.0;

    for (int block = 0; block < 100; ++block)
    {
        for (int index = 0; index < 5; ++index)
            sum += in.lfo (lfo, index, &ampMatrix, &filterMatrix, &filterMatrix, &pitchMatrix).depth;

        sum += in.amp (ampMatrix).volumeDb;
        // The filter index alternates between 0 and 1 from block to block.
        sum += in.filter (filterMatrix, lowpass (2000.0), lowpass (500.0), block % 2).filters[0].cutoff;
        sum += in.pitch (pitchMatrix).pitchCents;
        sum += in.glide (80.0f, pitchMatrix, 0.5);
    }

    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
    EXPECT_EQ (locks.getLockCount(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace
} // namespace velmora::engine
