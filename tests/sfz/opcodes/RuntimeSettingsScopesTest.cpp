/*
 * Checks, through short SFZ texts, which settings a tone group or drum note ends up with when
 * opcodes stand at global, master, group and region scope. A text is parsed and compiled, the
 * regions' group ids and the compiled structure form a view, and RuntimeSettingsReader reads
 * settings and warnings through that view. The envelope, volume, velocity and filter tests are
 * tables: a describer turns the settings into a short text, which checkCases compares with the
 * expected one. The drum tests put their notes into a copy of the structure before making the
 * view. The last test asks by name which opcodes a group takes from its regions.
 */
#include "sfz/opcodes/RuntimeSettingsReader.h"

#include "sfz/compiler/SfzCompiler.h"
#include "sfz/opcodes/RuntimeSettingsScopes.h"
#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::engine
{
namespace
{
using test::parseSfzText;

// Rounding to three decimals keeps float noise out of the compared texts, at the price that
// differences below half a thousandth can go unseen. Whole values print without a decimal point,
// which is why the tables say "s1/1" and not "s1.0/1.0".
juce::String number (double value)
{
    return juce::String (std::round (value * 1000.0) / 1000.0);
}

// Both sustain levels are printed because one SFZ v1 sustain has to fill the two of them:
// ampeg_sustain=50 reads as "s0.5/0.5". A field left out of this text is not checked by the
// tables, and a change of its layout touches nearly every expected string below.
juce::String envelopeText (const FlexEnvelopeSettings& e)
{
    return "d" + number (e.delay) + " a" + number (e.attack) + " h" + number (e.hold) + " dc" + number (e.decay1) +
           " s" + number (e.sustain1) + "/" + number (e.sustain2) + " r" + number (e.release);
}

using Describe = std::function<juce::String (const GroupRuntimeSettings&)>;

const Describe amp = [] (const GroupRuntimeSettings& s) { return envelopeText (s.ampEnvelope); };
// Reads the first filter and the first filter envelope alone, so a table using it says nothing
// about the second filter. The type is printed as its integer value, for example 3 where the text
// says hpf_2p.
const Describe filter = [] (const GroupRuntimeSettings& s)
{
    return envelopeText (s.filterEnvelopes[0]) + " depth " + number (s.filters[0].depth) + " type " +
           juce::String (s.filters[0].type) + " @" + number (s.filters[0].cutoff);
};
const Describe pitch = [] (const GroupRuntimeSettings& s)
{ return envelopeText (s.pitchEnvelope) + " depth " + number (s.pitchEnvelopeDepthCents); };
// A group on which no scope states a volume prints "-6" in tone mode, which lets the tables tell
// an inherited volume from the mode's own.
const Describe volume = [] (const GroupRuntimeSettings& s) { return number (s.volumeDb); };

struct Read
{
    std::vector<GroupRuntimeSettings> groups; // one per group identity of the compiled regions, in order
    juce::StringArray warnings;
};

// A load's reading of every tone group, with the mode defaults of a file of another program unless told.
Read readGroups (const juce::String& text, bool useModeDefaults = true)
{
    const auto document = parseSfzText (text);
    const auto compiled = sfz::SfzCompiler().compile (document);

    // The two lists differ on purpose: groupIds holds one entry per compiled region, in region
    // order, while names holds each id once, in order of first appearance. Two regions of one
    // group followed by a region of another give three groupIds and two names.
    juce::StringArray groupIds, names;
    for (const auto& region : compiled.regions)
    {
        groupIds.add (region.groupId);
        names.addIfNotAlreadyThere (region.groupId);
    }

    // The view is built from the locals compiled and groupIds, which both live until the reading
    // is done.
    const InstrumentGroupView view{ compiled.structure, groupIds };
    Read read;
    read.groups = RuntimeSettingsReader().readAllGroupSettings (document, view, names, InstrumentPlaybackMode::tone,
                                                                useModeDefaults, &read.warnings);
    return read;
}

// One row of a table. The describer chooses which part of the settings the row checks; the rest of
// them goes unchecked.
struct Case
{
    const char* name;
    const char* sfz;
    // A pointer, so the describer has to outlive the table: it is a constant of this namespace or
    // a local declared ahead of the cases.
    const Describe* describe;
    std::vector<const char*> expected; // per group
    // Last and defaulted, so that rows name it only where they pass false, for a file of this
    // program.
    bool useModeDefaults = true;
};

// Each case read as a load reads it: every group described as expected, and nothing to warn about.
template <std::size_t count>
void checkCases (const Case (&cases)[count])
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readGroups (c.sfz, c.useModeDefaults);
        // Has to be fatal, since the loop below indexes both vectors with the same i. It returns
        // from this helper, so a wrong group count also skips the rows that come after it.
        ASSERT_EQ (read.groups.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ ((*c.describe) (read.groups[i]), c.expected[i]) << i;
        // Rows whose regions disagree on a lifted opcode do not belong in these tables, because
        // the warning alone would fail them; they have a test of their own below.
        EXPECT_TRUE (read.warnings.isEmpty()) << read.warnings.joinIntoString ("\n");
    }
}

TEST (RuntimeSettingsScopes, SfzV1EnvelopesFillTheFlexEnvelopesWithSfzDefaults)
{
    // One v1 opcode is enough to swap the whole envelope's base: without any, decay is the mode's
    // 12.536, while ampeg_release=1 alone gives decay 0 and release 1. Sustain is a percentage, so
    // 25 becomes 0.25. Out-of-range values are clamped, -1 to 0 and 150 to 1, and the unreadable
    // "abc" gives 0. In the scope row, attack 0.5 comes from the global, hold 0.2 from the master,
    // and the group's release 2 beats the global 3. A numbered envelope on the group shuts out v1
    // opcodes entirely: release is 0.2, and the global attack 0.5 is not used.
    const Case cases[]{
        { "the tone mode's own envelope without them", "<group>\n<region> sample=a.wav", &amp,
          { "d0 a0 h0 dc12.536 s1/1 r0.077" } },
        { "a release alone: the other stages are SFZ's, not the mode's", "<group> ampeg_release=1\n<region> sample=a.wav",
          &amp, { "d0 a0 h0 dc0 s1/1 r1" } },
        { "every stage", "<group> ampeg_delay=0.1 ampeg_attack=0.2 ampeg_hold=0.3 ampeg_decay=0.4 ampeg_sustain=50 "
                         "ampeg_release=0.6\n<region> sample=a.wav",
          &amp, { "d0.1 a0.2 h0.3 dc0.4 s0.5/0.5 r0.6" } },
        { "out-of-range and unreadable values", "<group> ampeg_attack=-1 ampeg_sustain=150 ampeg_release=abc\n"
                                                "<region> sample=a.wav",
          &amp, { "d0 a0 h0 dc0 s1/1 r0" } },
        { "each stage from the innermost scope", "<global> ampeg_attack=0.5 ampeg_release=3\n<master> ampeg_hold=0.2\n"
                                                 "<group> ampeg_release=2\n<region> sample=a.wav",
          &amp, { "d0 a0.5 h0.2 dc0 s1/1 r2" } },
        { "the group's numbered envelope wins over its own and the global SFZ v1 opcodes",
          "<global> ampeg_attack=0.5\n<group> ampeg_release=1 eg01_points=6 eg01_time5=0.2\n<region> sample=a.wav",
          &amp, { "d0 a0 h0 dc12.536 s1/1 r0.2" } },
        { "the filter envelope with its depth", "<group> fileg_attack=0.1 fileg_sustain=25 fileg_depth=2400\n"
                                                "<region> sample=a.wav",
          &filter, { "d0 a0.1 h0 dc0 s0.25/0.25 r0 depth 2400 type 1 @350" } },
        { "a filter envelope without depth has none", "<group> fileg_release=0.5\n<region> sample=a.wav", &filter,
          { "d0 a0 h0 dc0 s1/1 r0.5 depth 0 type 1 @350" } },
        { "the pitch envelope with its depth", "<group> pitcheg_decay=0.3 pitcheg_sustain=0 pitcheg_depth=-1200\n"
                                               "<region> sample=a.wav",
          &pitch, { "d0 a0 h0 dc0.3 s0/0 r0 depth -1200" } },
        { "the pitch envelope's numbered form wins", "<group> pitcheg_depth=-1200 eg04_points=6 eg04_pitch=300\n"
                                                     "<region> sample=a.wav",
          &pitch, { "d0 a0 h0 dc0 s1/1 r0 depth 300" } },
    };

    checkCases (cases);
}

TEST (RuntimeSettingsScopes, GroupsTakeTheSettingsTheirRegionsAgreeOnAndTheirMastersGive)
{
    // Regions standing before the first group header form a group of their own, so that row
    // expects two texts. In the master row the four volumes are the master's -12, the second
    // group's own -3, then -6 twice: an empty master header ends the first master's reach, and a
    // global header ends that of the master with -20. The row for a file of this program prints
    // the filter alone, so it shows that cutoff=500 was not taken, leaving 20000, but checks
    // nothing about the release written beside it.
    const Case cases[]{
        { "a release on every region", "<group>\n<region> sample=a.wav ampeg_release=1\n<region> sample=b.wav "
                                       "ampeg_release=1",
          &amp, { "d0 a0 h0 dc0 s1/1 r1" } },
        { "a filter on every region before the first group",
          "<region> sample=a.wav fil_type=hpf_2p cutoff=500\n<region> sample=b.wav fil_type=hpf_2p cutoff=500\n"
          "<group>\n<region> sample=c.wav",
          &filter,
          { "d0 a0 h0 dc7.294 s1/1 r0.077 depth 0 type 3 @500", "d0 a0 h0 dc7.294 s1/1 r0.077 depth 3600 type 1 @350" } },
        { "the region's own value wins over its group's",
          "<group> ampeg_release=0.3 ampeg_attack=0.2\n<region> sample=a.wav ampeg_release=1", &amp,
          { "d0 a0.2 h0 dc0 s1/1 r1" } },
        { "over the global value", "<global> ampeg_release=0.3\n<group>\n<region> sample=a.wav ampeg_release=1", &amp,
          { "d0 a0 h0 dc0 s1/1 r1" } },
        { "a region without a sample has no say", "<group>\n<region> lokey=1\n<region> sample=a.wav ampeg_release=1",
          &amp, { "d0 a0 h0 dc0 s1/1 r1" } },
        { "per-region opcodes stay with the regions", "<group>\n<region> sample=a.wav volume=-20 pan=10", &volume,
          { "-6" } },
        { "nothing lifted from a file of this program",
          "<group>\n<region> sample=a.wav ampeg_release=1 cutoff=500", &filter,
          { "d0 a0 h0 dc7.294 s1/1 r0.077 depth 0 type 0 @20000" }, false },
        { "a master's volume up to the next master or global",
          "<master> volume=-12\n<group>\n<region> sample=a.wav\n<group> volume=-3\n<region> sample=b.wav\n"
          "<master>\n<group>\n<region> sample=c.wav\n<master> volume=-20\n<global>\n<group>\n<region> sample=d.wav",
          &volume, { "-12", "-3", "-6", "-6" } },
        { "a master's envelope under each group's own opcodes",
          "<master> ampeg_attack=0.5 ampeg_release=2\n<group> ampeg_release=1\n<region> sample=a.wav", &amp,
          { "d0 a0.5 h0 dc0 s1/1 r1" } },
    };

    checkCases (cases);
}

// What a region writes of an SFZ v1 envelope replaces that stage of its group's, master's and globals'
// envelope, also over the program's own numbered envelope of a file of this program (a hand edit).
TEST (RuntimeSettingsScopes, ARegionsEnvelopeStagesWinOverEveryOuterScope)
{
    // Stages are replaced one at a time, not as a set. With the program's own envelope, eg01_time1
    // gives attack 0.01, eg01_time3 gives decay 2, level3 gives sustain 0.5 and time5 gives
    // release 1; the region then changes sustain to 0.8 and release to 0.1, while attack and decay
    // stay. The depth counts as such a stage too: fileg_depth=600 on the region replaces the
    // group's 2400 but keeps its attack of 0.1. The last two rows pass false, so these region
    // values win even where other region opcodes are not lifted.
    const Case cases[]{
        { "over the global", "<global> ampeg_release=2\n<group>\n<region> sample=a.wav ampeg_release=0.1", &amp,
          { "d0 a0 h0 dc0 s1/1 r0.1" } },
        { "the filter depth over the group's", "<group> fileg_attack=0.1 fileg_depth=2400\n<region> sample=a.wav "
                                               "fileg_depth=600",
          &filter, { "d0 a0.1 h0 dc0 s1/1 r0 depth 600 type 1 @350" } },
        { "the pitch release over the master's", "<master> pitcheg_depth=1200 pitcheg_release=1\n<group>\n"
                                                 "<region> sample=a.wav pitcheg_release=0.2",
          &pitch, { "d0 a0 h0 dc0 s1/1 r0.2 depth 1200" } },
        { "over the program's own envelope, stage by stage",
          "<group> eg01_amplitude=100 eg01_points=6 eg01_sustain=4 eg01_time0=0 eg01_time1=0.01 eg01_time2=0 "
          "eg01_time3=2 eg01_level3=0.5 eg01_time4=0 eg01_level4=0.5 eg01_time5=1\n"
          "<region> sample=a.wav ampeg_release=0.1 ampeg_sustain=80",
          &amp, { "d0 a0.01 h0 dc2 s0.8/0.8 r0.1" }, false },
        { "the pitch depth over the program's own", "<group> eg04_pitch=300 eg04_points=6 eg04_time5=0.5\n"
                                                    "<region> sample=a.wav pitcheg_depth=1200",
          &pitch, { "d0 a0 h0 dc0 s1/1 r0.5 depth 1200" }, false },
    };

    checkCases (cases);
}

// A velocity tracking of the level stated in a file of another program is the whole of it: the mode's
// own velocity route gives way to it, at whichever scope the file states it.
TEST (RuntimeSettingsScopes, AnAmpVelocityTrackReplacesTheModesVelocityRoute)
{
    // Collects the depth of each velocity route onto volume. An empty text means that there is no
    // such route, which differs from a route of depth 0, printed as "0"; two routes would show as
    // two numbers, so a mode route left beside the file's own is caught.
    const Describe velocityRoutes = [] (const GroupRuntimeSettings& s)
    {
        juce::StringArray depths;
        for (const auto& route : s.ampMatrix.routes)
            if (route.source == modulation_source::velocity && route.destination == ModulationDestination::volume)
                depths.add (number (route.depth));
        return depths.joinIntoString (" ");
    };

    // The opcode is a percentage and the route depth a fraction, so 50 gives 0.5 and 100 gives 1.
    // At 0 the route is absent altogether. In the master row the second, empty master header ends
    // the reach of the first, so the second group is back at the mode's 0.495.
    const Case cases[]{
        { "the mode's route", "<group>\n<region> sample=a.wav", &velocityRoutes, { "0.495" } },
        { "none at 0", "<group> amp_veltrack=0\n<region> sample=a.wav", &velocityRoutes, { "" } },
        { "SFZ's curve at 100", "<group> amp_veltrack=100\n<region> sample=a.wav", &velocityRoutes, { "1" } },
        { "from the regions", "<group>\n<region> sample=a.wav amp_veltrack=100\n<region> sample=b.wav "
                              "amp_veltrack=100",
          &velocityRoutes, { "1" } },
        { "from the global", "<global> amp_veltrack=50\n<group>\n<region> sample=a.wav", &velocityRoutes, { "0.5" } },
        { "from a master, for its groups alone",
          "<master> amp_veltrack=0\n<group>\n<region> sample=a.wav\n<master>\n<group>\n<region> sample=b.wav",
          &velocityRoutes, { "", "0.495" } },
        { "a file of this program, which states every route", "<group> amp_veltrack=50\n<region> sample=a.wav",
          &velocityRoutes, { "0.5" }, false },
    };

    checkCases (cases);
}

// A file of another program that sets a filter hears it as set: the mode's envelope depth and its
// velocity route onto that depth, which open the filter by octaves, give way to SFZ's none.
TEST (RuntimeSettingsScopes, AFilterSetByAnotherProgramPlaysAsSet)
{
    const Describe depthRoutes = [] (const GroupRuntimeSettings& s)
    {
        // Both filter depths are printed, so that a change meant for one filter shows if it
        // reaches the other. The search covers the routes of all filter matrices, and a match
        // prints the destination's integer value: renumbering that enum would change the expected
        // texts without a change in behaviour.
        juce::String text = "depth " + number (s.filters[0].depth) + "/" + number (s.filters[1].depth) + " routes";
        for (const auto& matrix : s.filterMatrices)
            for (const auto& route : matrix.routes)
                if (route.destination == ModulationDestination::filter1EnvelopeDepth ||
                    route.destination == ModulationDestination::filter2EnvelopeDepth)
                    text << " " << (int) route.destination;
        return text;
    };

    // The mode's state is depth 3600 with one route, printed as 13. Setting cutoff clears both,
    // and fileg_depth=1200 puts its own depth in place but still leaves no route. Setting only the
    // second filter's type leaves the first filter's depth and the route alone. The numbered
    // envelope is the exception: eg02_cutoff=600 sets the depth while the route stays, although
    // cutoff is set in the same block.
    const Case cases[]{
        { "the mode's filter", "<group>\n<region> sample=a.wav", &depthRoutes, { "depth 3600/0 routes 13" } },
        { "a cutoff", "<group> cutoff=800\n<region> sample=a.wav", &depthRoutes, { "depth 0/0 routes" } },
        { "an SFZ v1 filter envelope with its depth", "<group> fileg_attack=0.1 fileg_depth=1200\n<region> sample=a.wav",
          &depthRoutes, { "depth 1200/0 routes" } },
        { "the second filter only", "<group> fil2_type=hpf_2p\n<region> sample=a.wav", &depthRoutes,
          { "depth 3600/0 routes 13" } },
        { "the program's own envelope keeps the routes", "<group> cutoff=800 eg02_points=6 eg02_cutoff=600\n"
                                                         "<region> sample=a.wav",
          &depthRoutes, { "depth 600/0 routes 13" } },
        { "a file of this program", "<group> cutoff=800\n<region> sample=a.wav", &depthRoutes, { "depth 0/0 routes" },
          false },
    };

    checkCases (cases);
}

// Disagreement is settled by file order: the group plays the first value that a region states, and
// the warning names that value. A region that does not state the opcode counts as disagreeing with
// one that does.
TEST (RuntimeSettingsScopes, RegionsThatDisagreeGiveTheFirstValueAndOneWarningPerGroupAndOpcode)
{
    struct WarningCase
    {
        const char* name;
        const char* sfz;
        // The warnings joined by line breaks, in the order they were given; an empty string
        // expects none.
        const char* warnings;
    };

    // In the first row the values are 0.5, 2 and 2, and there is still a single warning, which
    // names Group 2: unlabelled groups are counted from 1, and a labelled one goes by its label.
    // Two opcodes in conflict give two warnings, in the order cutoff, lfo01_freq. A value in the
    // group block silences the warning even though one region writes 500 against the group's 300.
    // Differing volumes are fine as well, because volume is not lifted from regions.
    const WarningCase cases[]{
        { "two values", "<group>\n<region> sample=a.wav\n<group>\n<region> sample=a.wav ampeg_release=0.5\n"
                        "<region> sample=b.wav ampeg_release=2\n<region> sample=c.wav ampeg_release=2",
          "Regions of Group 2 set different ampeg_release values; the group plays 0.5." },
        { "a labelled group, two opcodes",
          "<group> group_label=Pads\n<region> sample=a.wav cutoff=500 lfo01_freq=2\n<region> sample=b.wav "
          "cutoff=800 lfo01_freq=3",
          "Regions of Pads set different cutoff values; the group plays 500.\n"
          "Regions of Pads set different lfo01_freq values; the group plays 2." },
        { "a region without the opcode", "<group>\n<region> sample=a.wav\n<region> sample=b.wav ampeg_attack=0.1",
          "Regions of Group 1 set different ampeg_attack values; the group plays 0.1." },
        { "agreeing regions", "<group>\n<region> sample=a.wav cutoff=500\n<region> sample=b.wav cutoff=500", "" },
        { "the group block gives it", "<group> cutoff=300\n<region> sample=a.wav cutoff=500\n<region> sample=b.wav",
          "" },
        { "per-region and unplayed opcodes", "<group>\n<region> sample=a.wav volume=-3 amp_velcurve_64=0.2\n"
                                             "<region> sample=b.wav volume=-6 amp_velcurve_64=0.9",
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readGroups (c.sfz);
        EXPECT_EQ (read.warnings.joinIntoString ("\n"), c.warnings);
    }

    // The table above compares the wording alone, so this reads the settings too and confirms that
    // the group really gets the 0.5 of its first region.
    const auto read = readGroups ("<group>\n<region> sample=a.wav ampeg_release=0.5\n<region> sample=b.wav "
                                  "ampeg_release=2");
    ASSERT_EQ (read.groups.size(), 1u);
    EXPECT_EQ (amp (read.groups[0]), "d0 a0 h0 dc0 s1/1 r0.5");
}

// A drum note takes the settings of its own regions, not of every region of the group block it reads.
TEST (RuntimeSettingsScopes, DrumNotesTakeTheSettingsOfTheirOwnRegions)
{
    const auto document = parseSfzText ("<group>\n<region> sample=kick.wav key=36 ampeg_release=0.5\n"
                                         "<region> sample=hat.wav key=42 group=1 off_by=1 ampeg_release=0.1\n"
                                         "<region> sample=hat2.wav key=42 group=1 off_by=1 ampeg_release=0.2\n");
    const auto compiled = sfz::SfzCompiler().compile (document);
    juce::StringArray groupIds;
    for (const auto& region : compiled.regions)
        groupIds.add (region.groupId);

    // A copy, because the compiled result is const and the notes have to be added before the view
    // is made from it.
    auto structure = compiled.structure;
    DrumNoteStructure kick, hat;
    kick.note = 36;
    // The numbers are positions in compiled.regions: 0 is the kick, 1 and 2 are the two hats. All
    // three regions share one group block, so settings read per block would mix the kick's release
    // with the hats'.
    kick.regions = { { 0 } };
    hat.note = 42;
    hat.regions = { { 1 }, { 2 } };
    structure.drumNotes = { kick, hat };

    juce::StringArray warnings;
    const InstrumentGroupView view{ structure, groupIds };
    const auto notes = RuntimeSettingsReader().readAllNoteSettings (document, view, InstrumentPlaybackMode::drums,
                                                                    true, &warnings);
    ASSERT_EQ (notes.size(), 2u);
    // The kick keeps its 0.5 and raises no warning, though the hats in the same block say 0.1 and
    // 0.2. The hats disagree with each other, so the first value, 0.1, is played and the one
    // warning names the note instead of a group. The group=1 that both hats state becomes the
    // exclusive group of note 42, while the kick stays at 0.
    EXPECT_EQ (amp (notes[0]), "d0 a0 h0 dc0 s1/1 r0.5");
    EXPECT_EQ (notes[0].exclusiveGroup, 0);
    EXPECT_EQ (amp (notes[1]), "d0 a0 h0 dc0 s1/1 r0.1");
    EXPECT_EQ (notes[1].exclusiveGroup, 1);
    EXPECT_EQ (warnings.joinIntoString ("\n"), "Regions of Note 42 set different ampeg_release values; the group plays 0.1.");

    // Reading one note has to agree with reading them all. The argument here is the note number
    // 42, whereas notes is indexed by position, so the hat is notes[1].
    const auto single = RuntimeSettingsReader().readNoteSettings (document, view, 42, InstrumentPlaybackMode::drums, true);
    EXPECT_TRUE (single == notes[1]);
}

// A drum note plays its hits once to their end unless every region of it says how it starts (a kit's
// looped cymbal says "trigger=attack"); the note's own block and files of this program keep theirs.
TEST (RuntimeSettingsScopes, DrumNotesTakeTheTriggerAllTheirRegionsState)
{
    // Hides the outer Case within this test, since the rows here compare a trigger number instead
    // of a described text.
    struct Case
    {
        const char* name;
        const char* sfz; // the regions of note 46
        bool useModeDefaults;
        int trigger;
    };
    // The expected numbers are 0 for attack, 1 for release, 2 for first and 4 for the drum mode's
    // own trigger. Silence in one region is enough to fall back to 4, as is a disagreement; no
    // first value is picked here, unlike with the opcodes lifted above. In the last row the
    // region's release is ignored and the result is 0, because a file of this program takes
    // neither the region's trigger nor the mode's 4.
    const Case cases[]{
        { "all regions say attack",
          "<group>\n<region> sample=a.wav key=46 trigger=attack\n<region> sample=b.wav key=46 trigger=attack", true,
          0 },
        { "all regions say release", "<group>\n<region> sample=a.wav key=46 trigger=release", true, 1 },
        { "one region says nothing",
          "<group>\n<region> sample=a.wav key=46 trigger=attack\n<region> sample=b.wav key=46", true, 4 },
        { "the regions disagree",
          "<group>\n<region> sample=a.wav key=46 trigger=attack\n<region> sample=b.wav key=46 trigger=release", true,
          4 },
        { "the note's block says first", "<group> trigger=first\n<region> sample=a.wav key=46 trigger=attack", true,
          2 },
        { "a file of this program", "<group>\n<region> sample=a.wav key=46 trigger=release", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto document = parseSfzText (c.sfz);
        const auto compiled = sfz::SfzCompiler().compile (document);
        juce::StringArray groupIds;
        DrumNoteStructure note;
        note.note = 46;
        // Each compiled region is given to note 46 without a look at its key, so the texts above
        // may hold regions of that note only.
        for (std::uint32_t i = 0; i < compiled.regions.size(); ++i)
        {
            groupIds.add (compiled.regions[i].groupId);
            note.regions.push_back ({ i });
        }
        auto structure = compiled.structure;
        structure.drumNotes = { note };

        const InstrumentGroupView view{ structure, groupIds };
        // Warnings are not asked for: the null pointer stands where the other tests pass a list.
        const auto notes = RuntimeSettingsReader().readAllNoteSettings (document, view, InstrumentPlaybackMode::drums,
                                                                        c.useModeDefaults, nullptr);
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].trigger, c.trigger);
    }
}

TEST (RuntimeSettingsScopes, KnowsWhichOpcodesAGroupTakesFromItsRegions)
{
    // The answer depends on the full name, number included: cutoff_oncc130 is lifted while
    // cutoff_oncc74 in the list below is not. Likewise pitch_keytrack is lifted and
    // pitch_keycenter is not, and gain_cc7 is while gain_ccx, which has no controller number, is
    // not.
    for (const auto* name : { "cutoff", "fil2_type", "ampeg_release", "fileg_depth", "pitcheg_attack", "eg01_time5",
                              "eg02_time1_oncc1", "lfo02_freq", "brevont_lfo01_trigger", "brevont_portamento_time",
                              "amp_veltrack", "fil_keytrack", "gain_cc7", "cutoff_oncc130", "pitch_oncc1", "pitch_keytrack", "group",
                              "off_by", "polyphony", "effect1" })
        EXPECT_TRUE (RuntimeSettingsScopes::isRegionLiftedOpcode (name)) << name;

    // These stay with the region that states them. An opcode that moves from one list to the other
    // also changes the group settings and the warnings checked above, as with volume, whose
    // differing values raise no warning.
    for (const auto* name : { "sample", "volume", "pan", "tune", "transpose", "lokey", "key", "lovel",
                              "pitch_keycenter", "trigger", "loop_mode", "offset", "locc1", "xfin_locc1",
                              "seq_position", "amp_velcurve_64", "gain_ccx", "ampeg_vel2release", "region_label",
                              "brevont_rr_label", "cutoff_oncc74", "pan_oncc10", "volume_oncc7" })
        EXPECT_FALSE (RuntimeSettingsScopes::isRegionLiftedOpcode (name)) << name;
}
} // namespace
} // namespace velmora::engine
