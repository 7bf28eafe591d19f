/*
 * Checks how one region of a parsed SFZ document is read into an editable row and how a changed
 * row is written back. Reading folds global, group and region opcodes into one state; writing is
 * judged by comparing the whole printed document, so an opcode that should have been left alone
 * shows up as a difference. Two tables hold single reads and single edits, and separate tests
 * cover refused rows and groups linked by brevont_rr_group, where moving one region renumbers the
 * linked groups. Successful edits run in a fixed order: parse, read the state, set the block
 * index, change the row, write, print.
 */
#include "sfz/editing/SfzDocumentRegionEditor.h"

#include "sfz/document/SfzWriter.h"
#include "tests/support/SfzDocumentChecks.h"
#include "tests/support/SfzTextFixture.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
using test::print;
using test::printed;

// Leaves out the name and the crossfade, so a mismatch in either does not show in this text; the
// state test compares the crossfade on its own. The trims stand in the order volume, pan, tune.
juce::String describe (const RegionEditState& s)
{
    return "keys " + juce::String (s.keyLow) + "-" + juce::String (s.keyHigh) + " centre " +
           juce::String (s.keyCenter) + " vel " + juce::String (s.velocityLow) + "-" + juce::String (s.velocityHigh) +
           " trims " + juce::String (s.volumeDb) + "/" + juce::String (s.pan) + "/" + juce::String (s.tuneCents) +
           " offset " + juce::String (s.offset) + " rr " + juce::String (s.roundRobinPosition) + " cc " +
           juce::String (s.ccController) + " " + juce::String (s.ccLow) + "-" + juce::String (s.ccHigh);
}

//==============================================================================
struct StateCase
{
    const char* name;
    const char* sfz;
    // Zero-based position among the region blocks, counting those without a sample. In the last
    // state row index 2 therefore means the block with key=42, although the block before it has no
    // sample.
    int region;
    const char* expected;
};

class RegionCurrentState : public ::testing::TestWithParam<StateCase>
{
};

TEST_P (RegionCurrentState, CountsInheritedValues)
{
    const auto& c = GetParam();
    // The parsed document is a temporary that ends with this statement, so the returned state has
    // to own its values and must not refer back into the document.
    const auto state = SfzDocumentRegionEditor::getEffectiveRegionEditState (test::parseSfzText (c.sfz), c.region);
    // Stops the test here when there is no state, because the next line dereferences it.
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (describe (*state), juce::String (c.expected));
    // No row of the table holds a crossfade opcode, so the rows with a controller condition must
    // also come back with default crossfade settings.
    EXPECT_EQ (state->ccCrossfade, CcCrossfadeSettings());
}

// Unset values read as keys 0-127, centre 60, velocities 1-127 and controller -1. The centre is a
// fixed default, not the middle of the range: keys 10-30 still give 60, while a single key 64-64
// gives 64. Offset, position and condition are inherited, but trims are not: a group pan of 20
// reads 0, a region volume of 200 is limited to 24 and tune=x reads 0. A missing controller bound
// is filled in, so locc64=64 gives 64-127 and hicc1=63 gives 0-63; a region that sets 0-127 has no
// condition at all.
const StateCase stateCases[] = {
    { "group key 60", "<group>\nkey=60\n<region>\nsample=a.wav", 0,
      "keys 60-60 centre 60 vel 1-127 trims 0/0/0 offset 0 rr 0 cc -1 0-127" },
    { "a range without centre", "<region>\nsample=a.wav lokey=c3 hikey=c5", 0,
      "keys 48-72 centre 60 vel 1-127 trims 0/0/0 offset 0 rr 0 cc -1 0-127" },
    { "a region key sets the centre", "<group>\nlokey=c3 hikey=c5\n<region>\nsample=a.wav key=62", 0,
      "keys 62-62 centre 62 vel 1-127 trims 0/0/0 offset 0 rr 0 cc -1 0-127" },
    { "a one-key range is its own centre", "<region>\nsample=a.wav lokey=64 hikey=64", 0,
      "keys 64-64 centre 64 vel 1-127 trims 0/0/0 offset 0 rr 0 cc -1 0-127" },
    { "reversed keys and velocities are ordered", "<region>\nsample=a.wav lokey=70 hikey=50 lovel=100 hivel=20", 0,
      "keys 50-70 centre 60 vel 20-100 trims 0/0/0 offset 0 rr 0 cc -1 0-127" },
    { "velocity 0 reads 1", "<region>\nsample=a.wav lovel=0", 0,
      "keys 0-127 centre 60 vel 1-127 trims 0/0/0 offset 0 rr 0 cc -1 0-127" },
    { "trims are the regions own and clamped", "<group>\nvolume=-6 pan=20\n<region>\nsample=a.wav volume=200 tune=x", 0,
      "keys 0-127 centre 60 vel 1-127 trims 24/0/0 offset 0 rr 0 cc -1 0-127" },
    { "a region position of 0 wins over the group",
      "<group>\nseq_position=3 offset=5\n<region>\nsample=a.wav seq_position=0", 0,
      "keys 0-127 centre 60 vel 1-127 trims 0/0/0 offset 5 rr 0 cc -1 0-127" },
    { "the group position is inherited", "<group>\nseq_position=3\n<region>\nsample=a.wav offset=-4", 0,
      "keys 0-127 centre 60 vel 1-127 trims 0/0/0 offset 0 rr 3 cc -1 0-127" },
    { "a region that opens an inherited condition cancels it",
      "<group>\nlocc64=64\n<region>\nsample=a.wav locc64=0 hicc64=127", 0,
      "keys 0-127 centre 60 vel 1-127 trims 0/0/0 offset 0 rr 0 cc -1 0-127" },
    { "an inherited condition alone", "<group>\nlocc64=64\n<region>\nsample=a.wav", 0,
      "keys 0-127 centre 60 vel 1-127 trims 0/0/0 offset 0 rr 0 cc 64 64-127" },
    { "a region high bound alone", "<region>\nsample=a.wav hicc1=63", 0,
      "keys 0-127 centre 60 vel 1-127 trims 0/0/0 offset 0 rr 0 cc 1 0-63" },
    { "the last controller the region names wins", "<group>\nlocc2=5\n<region>\nsample=a.wav locc1=10 locc7=20", 0,
      "keys 0-127 centre 60 vel 1-127 trims 0/0/0 offset 0 rr 0 cc 7 20-127" },
    { "global blocks accumulate", "<global>\nlokey=10 hikey=20\n<global>\nhikey=30\n<group>\n<region>\nsample=a.wav", 0,
      "keys 10-30 centre 60 vel 1-127 trims 0/0/0 offset 0 rr 0 cc -1 0-127" },
    { "regions are counted with sample-less blocks",
      "<group>\nkey=40\n<region>\nsample=a.wav\n<region>\nkey=41\n<group>\n<region>\nsample=c.wav key=42", 2,
      "keys 42-42 centre 42 vel 1-127 trims 0/0/0 offset 0 rr 0 cc -1 0-127" },
};

// The row name becomes part of the test name. GoogleTest accepts only unique names without spaces,
// so the text is converted first and two rows must not share a name.
INSTANTIATE_TEST_SUITE_P (Table, RegionCurrentState, ::testing::ValuesIn (stateCases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

//==============================================================================
struct EditCase
{
    const char* name;
    const char* input;
    int region;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the values
    // they set have to be written out inside them.
    void (*edit) (RegionEditState&);
    // The whole document after the edit, so opcodes that must survive are repeated here along with
    // the changed ones.
    const char* expected;
};

class SetRegionEditState : public ::testing::TestWithParam<EditCase>
{
};

// Each row starts from the region's current state, as the region table holds it, with one change.
TEST_P (SetRegionEditState, WritesOnlyWhatChanged)
{
    const auto& c = GetParam();
    auto document = test::parseSfzText (c.input);
    // An empty result makes value() throw, which fails the row before anything is written.
    auto row = SfzDocumentRegionEditor::getEffectiveRegionEditState (document, c.region).value();
    // The write finds its region through this index, so it has to be set before setRegionEditState
    // runs.
    row.regionBlockIndex = c.region;
    row.regionIndex = 0; // the row position plays no part
    c.edit (row);

    ASSERT_TRUE (SfzDocumentRegionEditor::setRegionEditState (document, row));
    // Opcode order is part of the expectation: changing the low key of "lokey=10 key=50" to 40
    // must leave lokey=E2 after key=50, not in its old place.
    EXPECT_EQ (print (document), printed (c.expected));
    // The printed text alone would not reveal indices that no longer match the blocks and opcodes,
    // so they are checked separately after every edit.
    EXPECT_EQ (test::findIndexInvariantBreak (document), juce::String());
}

// Three groups linked by brevont_rr_group=f at positions 1, 2 and 3. Region b also carries its own
// seq_position and lorand, which would override its group; the expected results show that a move
// removes them.
const char* const family =
    "<group>\ngroup_label=A brevont_rr_group=f seq_position=1 seq_length=3\n<region>\nsample=a.wav\n"
    "<group>\ngroup_label=B brevont_rr_group=f seq_position=2 seq_length=3\n"
    "<region>\nsample=b.wav seq_position=2 lorand=0\n"
    "<group>\ngroup_label=C brevont_rr_group=f seq_position=3 seq_length=3\n<region>\nsample=c.wav";

// Values are normalised before they are compared with the current state. Velocities 0 and 0 become
// 1 and 1, and as the low end already reads 1 only hivel=1 is written. Keys come out as note names
// with 60 as C4, so 62 is D4, 40 is E2 and a centre of 200 is limited to 127, G9. Values that
// return to their default remove the region's opcode instead of writing a zero, as with tune
// 0.00005 or offset -5.
const EditCase editCases[] = {
    { "only the label", "<group>\nkey=60 locc1=0 hicc1=63 lovel=10\n<region>\nsample=a.wav region_label=Old", 0,
      [] (RegionEditState& r) { r.name = "  Soft  "; },
      "<group>\nkey=60 locc1=0 hicc1=63 lovel=10\n<region>\nsample=a.wav region_label=Soft" },
    { "a blank label removes it", "<region>\nsample=a.wav region_label=Old", 0,
      [] (RegionEditState& r) { r.name = " "; }, "<region>\nsample=a.wav" },
    { "an inherited key keeps its other ends", "<group>\nkey=60\n<region>\nsample=a.wav", 0,
      [] (RegionEditState& r) { r.keyHigh = 62; }, "<group>\nkey=60\n<region>\nsample=a.wav hikey=D4" },
    { "a key opcode before the regions key still counts", "<region>\nsample=a.wav lokey=10 key=50", 0,
      [] (RegionEditState& r) { r.keyLow = 40; }, "<region>\nsample=a.wav key=50 lokey=E2" },
    { "centre 200 is G9", "<region>\nsample=a.wav", 0, [] (RegionEditState& r) { r.keyCenter = 200; },
      "<region>\nsample=a.wav pitch_keycenter=G9" },
    { "keys 70 and 50 are ordered note names", "<region>\nsample=a.wav", 0,
      [] (RegionEditState& r)
      {
          // Set in reverse on purpose: 50 must end up as lokey=D3 and 70 as hikey=A#4.
          r.keyLow = 70;
          r.keyHigh = 50;
      },
      "<region>\nsample=a.wav lokey=D3 hikey=A#4" },
    { "velocities 0 and 0 become 1 and 1", "<region>\nsample=a.wav", 0,
      [] (RegionEditState& r) { r.velocityLow = r.velocityHigh = 0; }, "<region>\nsample=a.wav hivel=1" },
    { "a zero volume over a group volume writes nothing", "<group>\nvolume=-6\n<region>\nsample=a.wav", 0,
      [] (RegionEditState& r) { r.volumeDb = 0.0; }, "<group>\nvolume=-6\n<region>\nsample=a.wav" },
    { "a volume of -3 is the regions own", "<group>\nvolume=-6\n<region>\nsample=a.wav", 0,
      [] (RegionEditState& r) { r.volumeDb = -3.0; }, "<group>\nvolume=-6\n<region>\nsample=a.wav volume=-3" },
    { "pan 250 is 100", "<region>\nsample=a.wav", 0, [] (RegionEditState& r) { r.pan = 250.0; },
      "<region>\nsample=a.wav pan=100" },
    { "a tiny tune removes tune", "<region>\nsample=a.wav tune=10", 0,
      [] (RegionEditState& r) { r.tuneCents = 0.00005; }, "<region>\nsample=a.wav" },
    { "a negative offset removes offset", "<region>\nsample=a.wav offset=100", 0,
      [] (RegionEditState& r) { r.offset = -5; }, "<region>\nsample=a.wav" },
    { "a group-less position is its own length", "<region>\nsample=a.wav", 0,
      [] (RegionEditState& r) { r.roundRobinPosition = 2; }, "<region>\nsample=a.wav seq_position=2 seq_length=2" },
    { "position 0 removes the cycle", "<region>\nsample=a.wav seq_position=2 seq_length=4", 0,
      [] (RegionEditState& r) { r.roundRobinPosition = 0; }, "<region>\nsample=a.wav" },
    { "a family member moves its group", family, 2, [] (RegionEditState& r) { r.roundRobinPosition = 1; },
      "<group>\ngroup_label=A brevont_rr_group=f seq_position=3 seq_length=3\n<region>\nsample=a.wav\n"
      "<group>\ngroup_label=B brevont_rr_group=f seq_position=2 seq_length=3\n<region>\nsample=b.wav\n"
      "<group>\ngroup_label=C brevont_rr_group=f seq_position=1 seq_length=3\n<region>\nsample=c.wav" },
    { "a condition moves to another controller without crossfade",
      "<region>\nsample=a.wav locc64=0 hicc64=63 xfin_locc64=0 xfin_hicc64=10 xf_cccurve=gain", 0,
      [] (RegionEditState& r)
      {
          // The old condition is the region's own, so its opcodes can simply go. With a crossfade
          // of 0 percent the xfin bounds and the curve must go too, leaving only the new pair.
          r.ccController = 1;
          r.ccLow = 64;
          r.ccHigh = 127;
          r.ccCrossfade.percent = 0.0f;
      },
      "<region>\nsample=a.wav locc1=64 hicc1=127" },
    { "leaving an inherited condition opens it", "<group>\nlocc64=64\n<region>\nsample=a.wav", 0,
      [] (RegionEditState& r)
      {
          // The group's locc64 cannot be removed from within the region, so the region overrides
          // it with the full range 0-127, which reads back as no condition. The new bounds 20 and
          // 10 are put in order as 10-20.
          r.ccController = 1;
          r.ccLow = 20;
          r.ccHigh = 10;
          r.ccCrossfade.percent = 0.0f;
      },
      "<group>\nlocc64=64\n<region>\nsample=a.wav locc64=0 hicc64=127 locc1=10 hicc1=20" },
    { "a crossfade above 0 fades in only", "<region>\nsample=a.wav", 0,
      [] (RegionEditState& r)
      {
          // The percentage keeps its default, which is above 0. The fade 45-83 is centred on the
          // lower bound 64, and the range is opened to 0-127 because a hard limit at 64 would cut
          // off the part from 45 to 63. The upper bound 127 is the end of the controller, so
          // nothing fades out there.
          r.ccController = 1;
          r.ccLow = 64;
          r.ccHigh = 127;
      },
      "<region>\nsample=a.wav locc1=0 hicc1=127 xf_cccurve=power xfin_locc1=45 xfin_hicc1=83" },
    { "a crossfade from 0 fades out only", "<region>\nsample=a.wav", 0,
      [] (RegionEditState& r)
      {
          // Mirror of the fade-in: the range starts at 0, so only the upper bound 63 fades, over
          // 44-82. The chosen curve is written in place of the default power.
          r.ccController = 11;
          r.ccLow = 0;
          r.ccHigh = 63;
          r.ccCrossfade.curve = CcCrossfadeCurve::gain;
      },
      "<region>\nsample=a.wav locc11=0 hicc11=127 xf_cccurve=gain xfout_locc11=44 xfout_hicc11=82" },
    { "removing the condition", "<region>\nsample=a.wav locc7=10 hicc7=20", 0,
      [] (RegionEditState& r) { r.ccController = -1; }, "<region>\nsample=a.wav" },
    { "the row names a region block after a sample-less one",
      "<group>\n<region>\nsample=a.wav\n<region>\nkey=3\n<region>\nsample=c.wav", 2,
      [] (RegionEditState& r) { r.name = "C"; },
      "<group>\n<region>\nsample=a.wav\n<region>\nkey=3\n<region>\nsample=c.wav region_label=C" },
};

INSTANTIATE_TEST_SUITE_P (Table, SetRegionEditState, ::testing::ValuesIn (editCases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

// A refused row must return false and leave the document as it was, so the row also carries a name
// that would be visible if it were written.
TEST (SfzDocumentRegionEditor, ARowWithoutARegionBlockChangesNothing)
{
    const juce::String input ("<group>\n<region>\nsample=a.wav\n<region>\nkey=3");
    // The document has region blocks 0 and 1, the second without a sample. The indices tried lie
    // just below the range, just past it and far past it.
    for (const auto index : { -1, 2, 100 })
    {
        auto document = test::parseSfzText (input);
        RegionEditState row;
        row.regionBlockIndex = index;
        row.name = "x";
        EXPECT_FALSE (SfzDocumentRegionEditor::setRegionEditState (document, row)) << index;
        EXPECT_EQ (print (document), printed (input));
    }

    // With no blocks at all, index 0 is already out of range.
    SfzDocument empty;
    RegionEditState row;
    row.regionBlockIndex = 0;
    EXPECT_FALSE (SfzDocumentRegionEditor::setRegionEditState (empty, row));
}

// Outside a family a region's cycle is as long as its position: drum regions edited to positions 2 and 3
// cycle unevenly until the round-robin structure is written again. Kept as it is; a change must be made
// on purpose.
TEST (SfzDocumentRegionEditor, PositionsOutsideAFamilyAreTheirOwnLengths)
{
    auto document = test::parseSfzText ("<group>\n<region>\nsample=a.wav key=36\n<region>\nsample=b.wav key=36");
    // The second pass reads its state from the document that the first pass changed, so it also
    // shows that editing one region leaves the other's cycle alone.
    for (const auto& [index, position] : { std::pair{ 0, 2 }, std::pair{ 1, 3 } })
    {
        auto row = SfzDocumentRegionEditor::getEffectiveRegionEditState (document, index).value();
        row.regionBlockIndex = index;
        row.roundRobinPosition = position;
        ASSERT_TRUE (SfzDocumentRegionEditor::setRegionEditState (document, row));
    }
    // Both regions sound on key 36 but count separately: position 2 of 2 falls on notes 2, 4 and
    // 6, position 3 of 3 on notes 3 and 6. Notes 1 and 5 get neither region, and note 6 gets both.
    EXPECT_EQ (print (document), printed ("<group>\n<region>\nsample=a.wav key=36 seq_position=2 seq_length=2\n"
                                          "<region>\nsample=b.wav key=36 seq_position=3 seq_length=3"));
}

//==============================================================================
juce::String moveInFamily (const char* sfz, int region, int position)
{
    auto document = test::parseSfzText (sfz);
    auto row = SfzDocumentRegionEditor::getEffectiveRegionEditState (document, region).value();
    row.regionBlockIndex = region;
    row.roundRobinPosition = position;
    // A fatal ASSERT only works in a function returning void, so a failed write is recorded here
    // and the document is still returned.
    EXPECT_TRUE (SfzDocumentRegionEditor::setRegionEditState (document, row));
    return print (document);
}

TEST (SfzDocumentRegionEditor, LinkedPositionsExchangeGroupsWithinTheFamily)
{
    // Takes the expected positions of A, B and C in block order. The blocks never move; only their
    // seq_position changes. The first literal is wrapped in a juce::String because two plain
    // literals cannot be joined with a plus sign.
    const auto order = [] (const char* first, const char* second, const char* third)
    {
        return printed (juce::String ("<group>\ngroup_label=A brevont_rr_group=f seq_position=") + first +
                        " seq_length=3\n<region>\nsample=a.wav\n<group>\ngroup_label=B brevont_rr_group=f "
                        "seq_position=" +
                        second +
                        " seq_length=3\n<region>\nsample=b.wav\n<group>\ngroup_label=C "
                        "brevont_rr_group=f seq_position=" +
                        third + " seq_length=3\n<region>\nsample=c.wav");
    };

    // Place 5 is limited to 3, and A trades places with C while B keeps 2. Shifting the others up
    // instead would have given 3, 1, 2.
    EXPECT_EQ (moveInFamily (family, 0, 5), order ("3", "2", "1")) << "past the end: with the last";
    EXPECT_EQ (moveInFamily (family, 2, -4), order ("3", "2", "1")) << "below 1: with the first";
    EXPECT_EQ (moveInFamily (family, 1, 1), order ("2", "1", "3"));
}

// Members with lorand and hirand are placed by equal shares of 0 to 1 instead of seq_position. The
// old widths 0.2, 0.4 and 0.3 are not kept: three members get a third each, and neighbours share
// the same rounded bound, so no gap opens between them.
TEST (SfzDocumentRegionEditor, ARandomFamilyIsRenumberedInNineDecimals)
{
    // Region b has its own lorand=0.3, which must disappear or it would override the new bound
    // 0.666666667 of its group. The last group has the family name but no region; counting it
    // would give quarters instead of thirds.
    const auto* sfz = "<group>\nbrevont_rr_group=r lorand=0.5 hirand=0.7\n<region>\nsample=a.wav\n"
                      "<group>\nbrevont_rr_group=r lorand=0.1 hirand=0.5\n<region>\nsample=b.wav lorand=0.3\n"
                      "<group>\nbrevont_rr_group=r lorand=0.7 hirand=1\n<region>\nsample=c.wav\n"
                      "<group>\nbrevont_rr_group=R lorand=0 hirand=1\n<region>\nsample=d.wav\n"
                      "<group>\nbrevont_rr_group=r seq_position=9\n";
    // Sorted by lower bound the family is b, a, c; asking c for place 1 exchanges it with b. The group
    // whose family differs in case and the member without regions keep their opcodes.
    EXPECT_EQ (moveInFamily (sfz, 2, 1),
               printed ("<group>\nbrevont_rr_group=r lorand=0.333333333 hirand=0.666666667\n<region>\nsample=a.wav\n"
                        "<group>\nbrevont_rr_group=r lorand=0.666666667 hirand=1.000000000\n<region>\nsample=b.wav\n"
                        "<group>\nbrevont_rr_group=r lorand=0.000000000 hirand=0.333333333\n<region>\nsample=c.wav\n"
                        "<group>\nbrevont_rr_group=R lorand=0 hirand=1\n<region>\nsample=d.wav\n"
                        "<group>\nbrevont_rr_group=r seq_position=9"));
}

// Sorting has to be stable, since a and b both hold position 1 and only their order in the
// document tells them apart.
TEST (SfzDocumentRegionEditor, EqualPositionsKeepDocumentOrder)
{
    // No seq_length is given, so the 3 in the result comes from the number of members. A place of
    // 4 is limited to that same 3.
    const auto* sfz = "<group>\nbrevont_rr_group=f seq_position=1\n<region>\nsample=a.wav\n"
                      "<group>\nbrevont_rr_group=f seq_position=1\n<region>\nsample=b.wav\n"
                      "<group>\nbrevont_rr_group=f\n<region>\nsample=c.wav";
    // c (position 0) sorts first, then a and b in document order; b asked for place 3 stays there.
    EXPECT_EQ (moveInFamily (sfz, 1, 4), printed ("<group>\nbrevont_rr_group=f seq_position=2 seq_length=3\n"
                                                  "<region>\nsample=a.wav\n"
                                                  "<group>\nbrevont_rr_group=f seq_position=3 seq_length=3\n"
                                                  "<region>\nsample=b.wav\n"
                                                  "<group>\nbrevont_rr_group=f seq_position=1 seq_length=3\n"
                                                  "<region>\nsample=c.wav"));
}
} // namespace
} // namespace velmora::sfz
