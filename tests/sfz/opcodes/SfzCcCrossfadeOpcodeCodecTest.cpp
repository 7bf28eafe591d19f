/*
 * Checks how the crossfade opcodes of one SFZ block become the CC fields of GroupRuntimeSettings,
 * and how those fields are written back. Read cases run readFromBlock over prepared settings and
 * compare the result as one line of text; write cases edit a block and compare its opcodes in
 * block order. The last test joins both directions: it clears the old crossfade, writes the new
 * one and reads it again. The clear has to come first, because it also removes the curve and the
 * fades of the controller about to be written.
 */
#include "sfz/opcodes/SfzCcCrossfadeOpcodeCodec.h"

#include "tests/support/SfzBlockFixture.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
using Codec = SfzCcCrossfadeOpcodeCodec;
using test::describeOpcodes;
using test::makeBlock;

// The fields the codec reads, on one line: "cc<controller> <low>-<high> curve<n> in:<low>-<high>
// out:<low>-<high>", a fade shown as "-" when absent.
juce::String describe (const GroupRuntimeSettings& s)
{
    const auto& x = s.ccCrossfade;
    juce::String text;
    // The curve prints as the number of its enumerator: a block holding the word gain gives
    // curve0, while untouched settings give curve1.
    text << "cc" << s.ccTriggerController << " " << s.ccTriggerLow << "-" << s.ccTriggerHigh << " curve"
         << (int) x.curve << " in:";
    // The bounds print only when the flag is set, so numbers left in the fields of an absent fade
    // cannot decide a case.
    text << (x.hasFadeIn ? juce::String (x.fadeInLow) + "-" + juce::String (x.fadeInHigh) : "-");
    text << " out:" << (x.hasFadeOut ? juce::String (x.fadeOutLow) + "-" + juce::String (x.fadeOutHigh) : "-");
    return text;
}

// incomingController is what the settings hold before the read. With -1 no controller is known, so
// the block's opcodes choose one and move the trigger range; with a known one, only its own ranges
// count and the trigger range stays.
struct ReadCase
{
    const char* name;
    int incomingController;
    test::OpcodeList opcodes;
    const char* expected;
};

// The expected trigger bounds are midpoints, with halves rounded up: the fade-in sets the low
// bound and the fade-out the high one. A fade-in of 20-100 gives 60, 0-127 gives 63.5 and so 64,
// and a fade-out of 64-127 gives 95.5 and so 96. A bound without its fade keeps its start value,
// which is why a lone fade-in can leave a low bound above the high one, as in 60-20.
TEST (SfzCcCrossfadeOpcodeCodec, ReadFromBlockTakesTheRangesOfOneController)
{
    // Settings start with the trigger range 10-20 so that untouched trigger bounds show.
    const ReadCase cases[] = {
        { "no crossfade opcodes", -1, { { "volume", "-3" } }, "cc-1 10-20 curve1 in:- out:-" },
        { "a fade-in is ordered",
          -1,
          { { "xfin_locc64", "100" }, { "xfin_hicc64", "20" } },
          "cc64 60-20 curve1 in:20-100 out:-" },
        { "half a range is no range", -1, { { "xfin_locc64", "0" } }, "cc-1 10-20 curve1 in:- out:-" },
        { "a range value that is not an integer",
          -1,
          { { "xfin_locc64", "0" }, { "xfin_hicc64", "1.5" } },
          "cc-1 10-20 curve1 in:- out:-" },
        { "names that are not crossfade opcodes",
          -1,
          { { "xfin_locc128", "0" },
            { "xfin_hicc128", "10" },
            { "xfin_loccx", "0" },
            { "xfin_hiccx", "10" },
            { "xfin_locc", "0" },
            { "xfin_hicc", "10" },
            { "xfin_locc99999999999", "0" },
            { "xfin_hicc99999999999", "10" } },
          "cc-1 10-20 curve1 in:- out:-" },
        { "without a controller both fades set the trigger range",
          -1,
          { { "xfin_locc11", "0" }, { "xfin_hicc11", "127" }, { "xfout_locc11", "64" }, { "xfout_hicc11", "127" } },
          "cc11 64-96 curve1 in:0-127 out:64-127" },
        { "a known controller keeps its trigger range",
          11,
          { { "xfin_locc11", "0" }, { "xfin_hicc11", "127" }, { "xfout_locc11", "64" }, { "xfout_hicc11", "127" } },
          "cc11 10-20 curve1 in:0-127 out:64-127" },
        { "ranges of another controller are ignored",
          1,
          { { "xfin_locc7", "0" }, { "xfin_hicc7", "127" }, { "xfout_locc7", "64" }, { "xfout_hicc7", "127" } },
          "cc1 10-20 curve1 in:- out:-" },
        { "a fade-out alone sets the high trigger bound",
          -1,
          { { "xfout_locc5", "40" }, { "xfout_hicc5", "81" } },
          "cc5 10-61 curve1 in:- out:40-81" },
        { "a fade-out alone with a known controller",
          5,
          { { "xfout_locc5", "40" }, { "xfout_hicc5", "81" } },
          "cc5 10-20 curve1 in:- out:40-81" },
        { "the fade-out follows the fade-in's controller",
          -1,
          { { "xfin_locc3", "0" }, { "xfin_hicc3", "10" }, { "xfout_locc4", "100" }, { "xfout_hicc4", "127" } },
          "cc3 5-20 curve1 in:0-10 out:-" },
        { "the last controller named wins",
          -1,
          { { "xfin_locc2", "0" }, { "xfin_hicc2", "10" }, { "xfin_locc9", "30" }, { "xfin_hicc9", "40" } },
          "cc9 35-20 curve1 in:30-40 out:-" },
        { "values are clamped",
          -1,
          { { "xfin_locc1", "-5" }, { "xfin_hicc1", "300" } },
          "cc1 64-20 curve1 in:0-127 out:-" },
        { "zero-padded controller numbers",
          -1,
          { { "xfin_locc007", "0" }, { "XFIN_HICC07", "127" }, { "xfout_locc7", "64" }, { "xfout_hicc0007", "127" } },
          "cc7 64-96 curve1 in:0-127 out:64-127" },
        { "the last value of a controller wins whatever its spelling",
          -1,
          { { "xfin_locc7", "90" }, { "xfin_hicc7", "127" }, { "xfin_locc007", "10" } },
          "cc7 69-20 curve1 in:10-127 out:-" },
        { "gain in any case", -1, { { "xf_cccurve", " GaIn " } }, "cc-1 10-20 curve0 in:- out:-" },
        { "an unknown curve word changes nothing", -1, { { "xf_cccurve", "linear" } }, "cc-1 10-20 curve1 in:- out:-" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // New settings for each row, so that no fade or curve carries over from the row before.
        GroupRuntimeSettings settings;
        settings.ccTriggerController = c.incomingController;
        settings.ccTriggerLow = 10;
        settings.ccTriggerHigh = 20;
        // The read works in place: the values set above are its input and also what remains where
        // no opcode applies.
        Codec::readFromBlock (makeBlock (SfzHeaderType::region, c.opcodes), settings);
        EXPECT_EQ (describe (settings), c.expected);
    }

    // The rows above start from the default curve, which prints as 1. Starting from gain here
    // makes the change to power visible, and the capital letter shows that case does not matter.
    GroupRuntimeSettings gainFirst;
    gainFirst.ccCrossfade.curve = CcCrossfadeCurve::gain;
    Codec::readFromBlock (makeBlock (SfzHeaderType::region, { { "xf_cccurve", "Power" } }), gainFirst);
    EXPECT_EQ (gainFirst.ccCrossfade.curve, CcCrossfadeCurve::power);
}

// The edit runs on a block built from opcodes, and expected is the whole block afterwards, one
// name=value per line, so leftovers and changes of order fail too.
struct WriteCase
{
    const char* name;
    test::OpcodeList opcodes;
    std::function<void (SfzBlock&)> edit;
    const char* expected;
};

// The clear cases depend on which controller is in use: the one named by the last crossfade opcode
// in block order, whichever fade it belongs to and even if its range is incomplete. In the first
// clear case that is controller 2, through a lone xfin_locc2, so the complete fade-out of
// controller 7 stays.
TEST (SfzCcCrossfadeOpcodeCodec, WritersSetAndClearTheCrossfadeOpcodes)
{
    // Bounds are clamped to 0-127 and put in order whichever way they are passed: 200 and -3
    // become 127 and 0, written as low 0 and high 127.
    const WriteCase cases[] = {
        { "fade-in ordered",
          {},
          [] (SfzBlock& b) { Codec::writeFadeIn (b, 64, 100, 20); },
          "xfin_locc64=20\nxfin_hicc64=100\n" },
        { "fade-out clamped",
          {},
          [] (SfzBlock& b) { Codec::writeFadeOut (b, 7, 200, -3); },
          "xfout_locc7=0\nxfout_hicc7=127\n" },
        { "an invalid controller writes nothing",
          {},
          [] (SfzBlock& b)
          {
              // -1 and 128 are the nearest numbers on either side of the MIDI controllers 0 to
              // 127.
              Codec::writeFadeIn (b, -1, 0, 10);
              Codec::writeFadeOut (b, 128, 0, 10);
          },
          "" },
        { "set in place",
          { { "xfin_locc3", "1" }, { "volume", "0" }, { "xfin_hicc3", "2" } },
          [] (SfzBlock& b) { Codec::writeFadeIn (b, 3, 10, 20); },
          "xfin_locc3=10\nvolume=0\nxfin_hicc3=20\n" },
        { "curves",
          {},
          [] (SfzBlock& b)
          {
              // Both curves are checked in one block: the value after the first write is copied
              // into an opcode named first. Since the second write changes xf_cccurve in place, it
              // still stands in front of that copy.
              Codec::writeCurve (b, CcCrossfadeCurve::power);
              b.addOpcode ("first", b.getLastOpcodeValue ("xf_cccurve"), 1);
              Codec::writeCurve (b, CcCrossfadeCurve::gain);
          },
          "xf_cccurve=gain\nfirst=power\n" },
        { "clear removes the given controller and the one in use",
          { { "xfin_locc1", "0" },
            { "xfin_hicc1", "10" },
            { "xfout_hicc1", "20" },
            { "volume", "-3" },
            { "xfout_locc7", "5" },
            { "xfout_hicc7", "50" },
            { "xfin_locc2", "5" },
            { "xf_cccurve", "gain" },
            { "xf_cccurve", "power" } },
          [] (SfzBlock& b) { Codec::clearPrimaryCrossfade (b, 1); },
          "volume=-3\nxfout_locc7=5\nxfout_hicc7=50\n" },
        { "clear leaves controllers that are neither given nor last in use",
          { { "xfin_locc7", "0" }, { "xfin_hicc7", "10" }, { "xfin_locc8", "0" }, { "xfin_hicc7", "10" } },
          [] (SfzBlock& b) { Codec::clearPrimaryCrossfade (b, 7); },
          "xfin_locc8=0\n" },
        { "clear removes every spelling of both controllers",
          { { "xfin_locc001", "0" },
            { "xfin_hicc1", "10" },
            { "xfout_locc07", "5" },
            { "xfout_hicc007", "50" },
            { "xfin_locc8", "5" },
            { "xfin_hicc0008", "5" },
            { "xfout_hicc7", "50" } },
          [] (SfzBlock& b) { Codec::clearPrimaryCrossfade (b, 1); },
          "xfin_locc8=5\nxfin_hicc0008=5\n" },
        { "clear with no controller removes the one in use",
          { { "xfin_locc9", "0" }, { "xfout_hicc9", "10" }, { "lokey", "1" } },
          [] (SfzBlock& b) { Codec::clearPrimaryCrossfade (b, -1); },
          "lokey=1\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The block is a modifiable copy built for this row, because the edit changes it.
        auto block = makeBlock (SfzHeaderType::group, c.opcodes);
        c.edit (block);
        EXPECT_EQ (describeOpcodes (block), c.expected);
    }
}

// The order the group writer and the save builder use.
void writeCrossfade (SfzBlock& block, const GroupRuntimeSettings& s)
{
    // Clearing comes first because it removes the fades of this same controller; run after the
    // writers, it would delete what they had just written.
    Codec::clearPrimaryCrossfade (block, s.ccTriggerController);
    // The clear drops every xf_cccurve as well, so the curve must be written again even when it
    // has not changed.
    Codec::writeCurve (block, s.ccCrossfade.curve);
    // An absent fade is skipped although its bounds still hold numbers. With its old opcodes
    // already cleared, it then reads back as absent.
    if (s.ccCrossfade.hasFadeIn)
        Codec::writeFadeIn (block, s.ccTriggerController, s.ccCrossfade.fadeInLow, s.ccCrossfade.fadeInHigh);
    if (s.ccCrossfade.hasFadeOut)
        Codec::writeFadeOut (block, s.ccTriggerController, s.ccCrossfade.fadeOutLow, s.ccCrossfade.fadeOutHigh);
}

TEST (SfzCcCrossfadeOpcodeCodec, WrittenCrossfadeReadsBack)
{
    // The trigger range agrees with the fades: 32 is the midpoint of 16-48, and 96 that of 80-112.
    GroupRuntimeSettings written;
    written.ccTriggerController = 11;
    written.ccTriggerLow = 32;
    written.ccTriggerHigh = 96;
    written.ccCrossfade.curve = CcCrossfadeCurve::gain;
    written.ccCrossfade.hasFadeIn = true;
    written.ccCrossfade.fadeInLow = 16;
    written.ccCrossfade.fadeInHigh = 48;
    written.ccCrossfade.hasFadeOut = true;
    written.ccCrossfade.fadeOutLow = 80;
    written.ccCrossfade.fadeOutHigh = 112;

    // An old crossfade on another controller is replaced, not left beside the new one.
    auto block = makeBlock (SfzHeaderType::group, { { "xfin_locc1", "0" }, { "xfin_hicc1", "127" } });
    // Controller 1 is not the one passed to the clear, which is 11. Its opcodes go because they
    // are the last crossfade opcodes in the block.
    writeCrossfade (block, written);
    EXPECT_EQ (describeOpcodes (block),
               "xf_cccurve=gain\nxfin_locc11=16\nxfin_hicc11=48\nxfout_locc11=80\nxfout_hicc11=112\n");

    // Read as the group reader does: the controller and trigger range come from the CC condition.
    GroupRuntimeSettings read;
    // With the controller already set, the read accepts only the ranges of controller 11 and
    // leaves the trigger bounds alone.
    read.ccTriggerController = 11;
    read.ccTriggerLow = 32;
    read.ccTriggerHigh = 96;
    Codec::readFromBlock (block, read);
    // The trigger part of this text was set by hand on both sides, so what the comparison proves
    // about the read is the curve and the two fades.
    EXPECT_EQ (describe (read), describe (written));
    EXPECT_EQ (read.ccCrossfade, written.ccCrossfade);
}
} // namespace
} // namespace velmora::sfz
