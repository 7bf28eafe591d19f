/*
 * Checks the translation between FlexEnvelopeSettings and the numbered egNN_ opcodes of an SFZ
 * block. An Assignment carries the envelope number, the target and the depth: number and target
 * select the opcode names, and the depth is the value to write or, when reading, the fallback for
 * a missing target opcode. Reads start from an envelope of distinctive values, so kept, defaulted
 * and clamped fields can be told apart. Writes first remove whatever the block held under that
 * number and then append a fixed set of nineteen opcodes, leaving other envelopes where they were.
 */
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"

#include "tests/support/SfzBlockFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::sfz
{
namespace
{
using Codec = SfzFlexEnvelopeOpcodeCodec;
using test::describeOpcodes;
using test::makeBlock;

// Fields in declaration order: delay, attack, attackShape, hold, decay1, decay1Shape, sustain1, decay2,
// decay2Shape, sustain2, release, releaseShape.
FlexEnvelopeSettings filterEnvelopeExample()
{
    // The second decay takes no time and ends on the 0.6 that the first one reached, so this
    // envelope behaves as if it had a single decay.
    return { 0.0, 0.005, 0.0, 0.0, 0.25, -5.0, 0.6, 0.0, -5.0, 0.6, 0.35, -5.0 };
}

// Distinct values that no read produces by accident, so a field that is left alone shows.
FlexEnvelopeSettings sentinelEnvelope()
{
    // The two sustain levels lie within 0 to 1 and the shapes within -9 to 9, so clamping a kept
    // value would not change it. No shape is 0, so a shape reset to straight shows as well.
    return { 1.1, 2.2, 3.3, 4.4, 5.5, 6.6, 0.7, 8.8, 7.7, 0.9, 10.1, -4.4 };
}

TEST (SfzFlexEnvelopeOpcodeCodec, PrefixAndTargetOpcodeNames)
{
    // The number is clamped to 1-99 and padded to two digits: 0 and -3 give 01, and 150 gives 99.
    const std::pair<int, const char*> prefixes[] = {
        { 1, "eg01_" },  { 0, "eg01_" },  { -3, "eg01_" },  { 7, "eg07_" },
        { 12, "eg12_" }, { 99, "eg99_" }, { 150, "eg99_" },
    };
    // The number is streamed into the message because several inputs share one expected prefix.
    for (const auto& [number, expected] : prefixes)
        EXPECT_EQ (Codec::prefix (number), expected) << number;

    // A target outside the four known ones falls back to amplitude, as 7 and -1 show.
    const std::pair<int, const char*> targets[] = {
        { Codec::amplitude, "eg04_amplitude" }, { Codec::cutoff, "eg04_cutoff" }, { Codec::cutoff2, "eg04_cutoff2" },
        { Codec::pitch, "eg04_pitch" },         { 7, "eg04_amplitude" },          { -1, "eg04_amplitude" },
    };
    for (const auto& [target, expected] : targets)
        EXPECT_EQ (Codec::targetOpcode ({ 4, target, 0.0 }), expected) << target;
}

// The nineteen are the target, points and sustain, then a time and a level for each of the points
// 0 to 5, which makes twelve, and four shapes.
TEST (SfzFlexEnvelopeOpcodeCodec, WriteAppendsTheNineteenOpcodesAndReadsThemBack)
{
    // The block already holds an opcode of envelope 1, which the write for envelope 2 must keep.
    auto block = makeBlock (SfzHeaderType::group, { { "sample", "a.wav" }, { "eg01_points", "6" } });
    const Codec::Assignment assignment{ 2, Codec::cutoff, 2400.0 };

    Codec::write (block, assignment, filterEnvelopeExample());

    // Times 0 to 5 are delay, attack, hold, first decay, second decay and release. Levels 3 and 4
    // are the two sustains, while levels 0, 1, 2 and 5 are fixed at 0, 1, 1 and 0. Only the
    // attack, the two decays and the release have a curve, so points 0 and 2 get no shape.
    EXPECT_EQ (describeOpcodes (block), "sample=a.wav\n"
                                        "eg01_points=6\n"
                                        "eg02_cutoff=2400\n"
                                        "eg02_points=6\n"
                                        "eg02_sustain=4\n"
                                        "eg02_time0=0\n"
                                        "eg02_level0=0\n"
                                        "eg02_time1=0.005\n"
                                        "eg02_level1=1\n"
                                        "eg02_time2=0\n"
                                        "eg02_level2=1\n"
                                        "eg02_time3=0.25\n"
                                        "eg02_level3=0.6\n"
                                        "eg02_time4=0\n"
                                        "eg02_level4=0.6\n"
                                        "eg02_time5=0.35\n"
                                        "eg02_level5=0\n"
                                        "eg02_shape1=0\n"
                                        "eg02_shape3=-5\n"
                                        "eg02_shape4=-5\n"
                                        "eg02_shape5=-5\n");

    // Reading over the sentinel values means that a field matches the example only if the read
    // really set it.
    auto readBack = sentinelEnvelope();
    double depth = -1.0;
    // The depth of 0 passed here is only a fallback; the 2400 expected below has to come from
    // eg02_cutoff.
    Codec::read (block, { 2, Codec::cutoff, 0.0 }, readBack, &depth);
    EXPECT_EQ (readBack, filterEnvelopeExample());
    EXPECT_EQ (depth, 2400.0);

    // Writing again replaces the envelope rather than adding to it.
    Codec::write (block, assignment, filterEnvelopeExample());
    // The two opcodes from the start plus one set of nineteen; an appending write would give 40.
    EXPECT_EQ (block.opcodes.size(), 21u);
}

struct ReadCase
{
    const char* name;
    test::OpcodeList opcodes;
    bool passDepth;
    std::function<void (FlexEnvelopeSettings&)> expectedChange; // applied to the sentinel envelope
    double expectedDepth;                                       // -1 is the depth's value before reading
};

// The points opcode decides whether anything is read. Without it even the depth keeps its old
// value; with it, a missing time or level keeps its field, a missing shape becomes 0 and a missing
// target opcode gives the assignment's depth of 50. Text that is no number counts as 0, but nan
// and the infinities leave the field, and the depth, as they were.
TEST (SfzFlexEnvelopeOpcodeCodec, ReadKeepsClampsOrDefaultsEachField)
{
    const auto nothing = [] (FlexEnvelopeSettings&) {};
    // Used by the cases whose block has points but no shape opcodes: unlike times and levels,
    // missing shapes do not keep their values.
    const auto straightShapes = [] (FlexEnvelopeSettings& e)
    { e.attackShape = e.decay1Shape = e.decay2Shape = e.releaseShape = 0.0; };

    const ReadCase cases[] = {
        { "without points nothing is read",
          { { "eg02_time1", "0.2" }, { "eg02_cutoff", "900" } },
          true,
          nothing,
          -1.0 },
        { "points alone straightens the shapes only", { { "eg02_points", "6" } }, true, straightShapes, 50.0 },
        { "points with an empty value still counts", { { "eg02_points", "" } }, true, straightShapes, 50.0 },
        { "every field from its opcode",
          { { "eg02_points", "6" },
            { "eg02_time0", "0.1" },
            { "eg02_time1", "0.2" },
            { "eg02_time2", "0.3" },
            { "eg02_time3", "0.4" },
            { "eg02_time4", "0.5" },
            { "eg02_time5", "0.6" },
            { "eg02_level3", "0.25" },
            { "eg02_level4", "0.75" },
            { "eg02_shape1", "1" },
            { "eg02_shape3", "-2" },
            { "eg02_shape4", "3" },
            { "eg02_shape5", "-4" },
            { "eg02_cutoff", "-1200" } },
          true,
          [] (FlexEnvelopeSettings& e) { e = { 0.1, 0.2, 1.0, 0.3, 0.4, -2.0, 0.25, 0.5, 3.0, 0.75, 0.6, -4.0 }; },
          -1200.0 },
        { "out-of-range values are clamped",
          { { "eg02_points", "6" },
            { "eg02_level3", "1.5" },
            { "eg02_level4", "-0.5" },
            { "eg02_time1", "-1" },
            { "eg02_shape1", "12" },
            { "eg02_shape5", "-30" } },
          true,
          [] (FlexEnvelopeSettings& e)
          {
              // Levels are clamped to 0-1, times to at least 0 and shapes to -9 to 9, so 1.5
              // becomes 1 and a shape of 12 becomes 9.
              e.sustain1 = 1.0;
              e.sustain2 = 0.0;
              e.attack = 0.0;
              e.attackShape = 9.0;
              // The block has no shape3 or shape4, so these are defaults and not clamped values.
              e.decay1Shape = e.decay2Shape = 0.0;
              e.releaseShape = -9.0;
          },
          50.0 },
        { "text that is not a number reads as 0",
          { { "eg02_points", "6" }, { "eg02_time2", "abc" }, { "eg02_level3", "x" }, { "eg02_cutoff", "-" } },
          true,
          [] (FlexEnvelopeSettings& e)
          {
              e.attackShape = e.decay1Shape = e.decay2Shape = e.releaseShape = 0.0;
              // An unreadable time overwrites the field with 0, whereas a missing one would have
              // kept 4.4.
              e.hold = 0.0;
              e.sustain1 = 0.0;
          },
          0.0 },
        { "non-finite values leave every field as it was",
          { { "eg02_points", "6" },
            { "eg02_time1", "nan" },
            { "eg02_time5", "inf" },
            { "eg02_level3", "-inf" },
            { "eg02_shape1", "nan" },
            { "eg02_shape3", "1" },
            { "eg02_shape4", "1" },
            { "eg02_shape5", "1" },
            { "eg02_cutoff", "inf" } },
          true,
          [] (FlexEnvelopeSettings& e) { e.decay1Shape = e.decay2Shape = e.releaseShape = 1.0; },
          -1.0 },
        { "point levels other than 3 and 4 are not read",
          { { "eg02_points", "2" }, { "eg02_level1", "0.1" }, { "eg02_level5", "0.5" }, { "eg02_sustain", "1" } },
          true,
          straightShapes,
          50.0 },
        { "other envelope numbers are not read",
          { { "eg03_points", "6" }, { "eg03_time1", "0.9" }, { "eg02_time1", "0.9" } },
          true,
          nothing,
          -1.0 },
        { "without a depth out-parameter the rest still reads",
          { { "eg02_points", "6" }, { "eg02_time1", "0.9" } },
          false,
          [&] (FlexEnvelopeSettings& e)
          {
              // This lambda captures by reference, which is fine because straightShapes lives as
              // long as the table.
              straightShapes (e);
              e.attack = 0.9;
          },
          -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto block = makeBlock (SfzHeaderType::group, c.opcodes);
        auto settings = sentinelEnvelope();
        // Expected and actual start from the same envelope, so each case has to name only the
        // fields that change.
        auto expected = sentinelEnvelope();
        c.expectedChange (expected);
        // -1 differs from the fallback of 50, so a depth that was never written can be told from
        // one that took the fallback.
        double depth = -1.0;

        Codec::read (block, { 2, Codec::cutoff, 50.0 }, settings, c.passDepth ? &depth : nullptr);

        EXPECT_EQ (settings, expected);
        EXPECT_EQ (depth, c.expectedDepth);
    }
}

// Each case changes one setting of the worked example and checks the one opcode it ends up in.
struct WriteCase
{
    const char* name;
    std::function<void (FlexEnvelopeSettings&)> edit; // applied to the worked example
    double depth;
    const char* opcode;
    const char* expectedValue;
};

TEST (SfzFlexEnvelopeOpcodeCodec, WriteClampsAndFormatsNumbers)
{
    const auto nothing = [] (FlexEnvelopeSettings&) {};
    // Numbers are rounded to six decimals and lose trailing zeros, and a value that rounds to zero
    // loses its minus sign too. 0.0078125 is a power of two and therefore exact in binary, which
    // makes it a real tie. The depth is not clamped, and 1.0e20 is also exact as a double, so all
    // its digits are known.
    const WriteCase cases[] = {
        { "sustain above 1", [] (FlexEnvelopeSettings& e) { e.sustain1 = 1.2; }, 0.0, "eg02_level3", "1" },
        { "sustain below 0", [] (FlexEnvelopeSettings& e) { e.sustain2 = -0.2; }, 0.0, "eg02_level4", "0" },
        { "negative release", [] (FlexEnvelopeSettings& e) { e.release = -0.5; }, 0.0, "eg02_time5", "0" },
        { "shape beyond 9", [] (FlexEnvelopeSettings& e) { e.decay2Shape = 20.0; }, 0.0, "eg02_shape4", "9" },
        { "shape beyond -9", [] (FlexEnvelopeSettings& e) { e.attackShape = -9.5; }, 0.0, "eg02_shape1", "-9" },
        { "rounded to six decimals", [] (FlexEnvelopeSettings& e) { e.decay1 = 0.1234567; }, 0.0, "eg02_time3",
          "0.123457" },
        { "a tiny negative shape is 0", [] (FlexEnvelopeSettings& e) { e.releaseShape = -0.0000001; }, 0.0,
          "eg02_shape5", "0" },
        // An exact binary tie rounds as printf does, to the even digit.
        { "exact tie at the sixth decimal", [] (FlexEnvelopeSettings& e) { e.hold = 0.0078125; }, 0.0, "eg02_time2",
          "0.007812" },
        { "depth written unchanged", nothing, -12000.0, "eg02_cutoff", "-12000" },
        { "huge depth keeps all its digits", nothing, 1.0e20, "eg02_cutoff", "100000000000000000000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto settings = filterEnvelopeExample();
        c.edit (settings);
        // The block starts empty, so the count below covers just what this write added.
        SfzBlock block;
        Codec::write (block, { 2, Codec::cutoff, c.depth }, settings);
        EXPECT_EQ (block.getLastOpcodeValue (c.opcode), c.expectedValue);
        EXPECT_EQ (block.opcodes.size(), 19u);
    }
}

TEST (SfzFlexEnvelopeOpcodeCodec, WriteClearsEveryOpcodeOfItsNumberOnly)
{
    // eg03_time6 lies beyond the points a write produces and appears twice, and eg03_time1_oncc1
    // has a suffix. eg02 and eg30 are near misses that a loose match on the number would remove.
    auto block = makeBlock (SfzHeaderType::group, { { "eg03_time6", "1" },
                                                    { "eg03_level2", "0.5" },
                                                    { "eg03_time1_oncc1", "0.1" },
                                                    { "eg02_time1", "0.2" },
                                                    { "eg30_time1", "0.3" },
                                                    { "eg03_time6", "2" },
                                                    { "volume", "-3" } });

    Codec::write (block, { 3, Codec::cutoff2, 100.0 }, FlexEnvelopeSettings{});

    int envelopeOpcodes = 0;
    for (const auto& opcode : block.opcodes)
        envelopeOpcodes += opcode.name.text().startsWith ("eg03_") ? 1 : 0;

    // Four eg03 opcodes were there before, so any survivor would raise the count above nineteen.
    EXPECT_EQ (envelopeOpcodes, 19);
    EXPECT_FALSE (block.hasOpcode ("eg03_time6"));
    EXPECT_FALSE (block.hasOpcode ("eg03_time1_oncc1"));
    // The old value was 0.5; level 2 is one of the fixed levels and comes back as 1.
    EXPECT_EQ (block.getLastOpcodeValue ("eg03_level2"), "1");
    EXPECT_EQ (block.getLastOpcodeValue ("eg03_cutoff2"), "100");
    EXPECT_TRUE (Codec::contains (block, 3));

    // The untouched opcodes keep their place in front of the new envelope.
    EXPECT_EQ (block.opcodes[0].name, "eg02_time1");
    EXPECT_EQ (block.opcodes[1].name, "eg30_time1");
    EXPECT_EQ (block.opcodes[2].name, "volume");

    // Clearing uses the same match as the write but adds nothing, so only the three foreign
    // opcodes remain, in their old order.
    Codec::clear (block, 3);
    EXPECT_EQ (describeOpcodes (block), "eg02_time1=0.2\neg30_time1=0.3\nvolume=-3\n");
    EXPECT_FALSE (Codec::contains (block, 3));
}

} // namespace
} // namespace velmora::sfz
