/*
 * Checks how an instrument's structure and playback state are laid out as SFZ blocks: which groups
 * are written, in what order, and which opcodes sit on the group or on the region. The build
 * helper runs the document builder on an output that already holds stale content, and layoutOf
 * reduces the result to one line of words that a test can compare whole. Alongside the document
 * comes a list of region numbers in written order, which the rewriting of sample paths needs later
 * to match blocks to regions.
 */
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "tests/support/CanonicalSaveFixtures.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using Builder = SfzSaveDocumentBuilder;
using test::drumLayer;
using test::drumNote;
using test::sequentialLane;
using test::toneGroup;

// A constant that refers to the function, since a using declaration cannot give it a shorter name.
const auto makeInstrument = test::makeSaveInstrument;

// One word per block: "G" and the group label (with family opcodes and conditions when present),
// "r" and the region's number (with its lane label), "global".
juce::String layoutOf (const sfz::SfzDocument& document)
{
    // Other block types are skipped. Words and opcodes keep their order in the document, so
    // comparing the string checks order as well as content: a group A with one condition reads
    // G:A,locc1=0,hicc1=63.
    juce::StringArray words;
    for (const auto& block : document.blocks)
    {
        if (block.type == sfz::SfzHeaderType::global)
        {
            words.add ("global");
        }
        else if (block.type == sfz::SfzHeaderType::group)
        {
            juce::String word ("G:" + block.getLastOpcodeValue ("group_label"));
            for (const auto& opcode : block.opcodes)
                if (opcode.name.text().startsWith ("brevont_rr_") || opcode.name.text().startsWith ("locc") ||
                    opcode.name.text().startsWith ("hicc"))
                    word << "," << opcode.name << "=" << opcode.value;
            words.add (word);
        }
        else if (block.type == sfz::SfzHeaderType::region)
        {
            // Cuts the sample name at its first dot, so r0.wav reads r0.
            auto word = block.getLastOpcodeValue ("sample").upToFirstOccurrenceOf (".", false, false);
            if (block.hasOpcode ("brevont_rr_label"))
                word << "(" << block.getLastOpcodeValue ("brevont_rr_label") << ")";
            words.add (word);
        }
    }
    return words.joinIntoString (" ");
}

struct Built
{
    sfz::SfzDocument document;
    juce::String label;
    std::vector<int> indices;
};

// The output starts with an old source file and a stale region. The builder has to clear both, or
// the region would appear as an extra word in the layouts and the file would fail the check in the
// settings test.
Built build (const PlaybackInstrument* instrument, const GroupPlaybackState* state = nullptr,
             const sfz::SfzDocument& source = {})
{
    Built built;
    built.document.sourceFile = juce::File ("/old/place.sfz");
    built.document.addBlock (sfz::SfzHeaderType::region, 1).setOpcode ("sample", "stale.wav");
    Builder::buildDocument (sfz::SfzDocumentEditor(), source, instrument, state, fx::FxState(), built.document,
                            built.label, built.indices);
    return built;
}

juce::String joined (const std::vector<int>& values)
{
    juce::StringArray words;
    for (const auto value : values)
        words.add (juce::String (value));
    return words.joinIntoString (" ");
}

TEST (SfzSaveDocumentLayout, SettingsOnlyDocuments)
{
    GroupPlaybackState drums;
    drums.mode = InstrumentPlaybackMode::drums;
    // Note 200 is past the MIDI range and is written as 127. Because there are note settings, the
    // group setting below must not produce a block.
    drums.noteSettings = { { 36, {}, false }, { 200, {}, false } };
    drums.groupSettings = { { "Ignored", {}, false } };

    GroupPlaybackState tone;
    // The first name is trimmed to Pads; the second is blank after trimming, so it gets no group.
    tone.groupSettings = { { "  Pads ", {}, false }, { "   ", {}, false } };

    GroupPlaybackState drumsWithoutNotes;
    drumsWithoutNotes.mode = InstrumentPlaybackMode::drums;
    drumsWithoutNotes.groupSettings = { { "Kit", {}, false } };

    // An instrument without regions counts like none at all: the groups then come from the state.
    const auto empty = makeInstrument (0, InstrumentPlaybackMode::tone);
    const struct
    {
        const char* name;
        const PlaybackInstrument* instrument;
        const GroupPlaybackState* state;
        const char* layout;
        const char* label;
    } cases[] = {
        { "no instrument, no state", nullptr, nullptr, "global", "Velmora: Tone" },
        { "drum notes, clamped", nullptr, &drums, "global G:Note 36 G:Note 127", "Velmora: Drums" },
        { "named tone groups only, trimmed", &empty, &tone, "global G:Pads", "Velmora: Tone" },
        { "a drum state without notes names its groups", nullptr, &drumsWithoutNotes, "global G:Kit",
          "Velmora: Drums" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto built = build (c.instrument, c.state);
        EXPECT_EQ (layoutOf (built.document), c.layout);
        EXPECT_EQ (built.label, c.label);
        // No region is written in these cases, so there is nothing to index.
        EXPECT_TRUE (built.indices.empty());
        EXPECT_EQ (built.document.sourceFile, juce::File());
    }
}

TEST (SfzSaveDocumentLayout, ToneGroupsInStructureOrderWithTheirRegionsOnce)
{
    auto instrument = makeInstrument (8, InstrumentPlaybackMode::tone);
    auto& groups = instrument.structure.toneGroups;

    // Lanes out of region order, a region in two lanes, one shared with the next group, a reference with
    // no row, a nameless group whose regions go after the last group, an unnamed lane.
    auto lead = toneGroup (
        "Lead", 1, { 3 },
        { sequentialLane (1, 2, { 2, 0, 99 }), sequentialLane (2, 2, { 0, 1 }), sequentialLane (3, 3, { 7 }) });
    lead.lanes[0].name = "RR1";
    lead.lanes[1].name = "RR2";
    // Both the label and the source label are blank here, which is what makes the group nameless.
    auto blank = toneGroup ("  ", 0, { 5, 4 });
    blank.sourceLabel = {};
    // With an empty label of its own, the group takes its source label, trimmed to Pad. Region 1
    // is already written under Lead, so only r6 is left for it.
    auto pad = toneGroup ("", 2, { 1, 6 });
    pad.sourceLabel = " Pad ";
    groups = { lead, blank, pad };

    const auto built = build (&instrument);
    // Within a group the regions come out in ascending number, not in lane order. Regions 4 and 5
    // of the nameless group follow r6 in the same way.
    EXPECT_EQ (layoutOf (built.document), "global G:Lead r0(RR1) r1(RR2) r2(RR1) r3 r7 G:Pad r6 r4 r5");
    // One entry per region block, in written order: the sixth block is region 6, not region 5.
    EXPECT_EQ (joined (built.indices), "0 1 2 3 7 6 4 5");
    EXPECT_EQ (built.label, "Velmora: Tone");
}

TEST (SfzSaveDocumentLayout, ToneGroupsTakeFamilyAndGroupConditionsFromTheirSource)
{
    sfz::SfzDocument source;
    // This sits on the global block, so it must neither reach a group nor shift the numbering of
    // the source groups.
    source.addBlock (sfz::SfzHeaderType::global, 1).setOpcode ("brevont_rr_family", "not a group");
    auto& first = source.addBlock (sfz::SfzHeaderType::group, 2);
    first.setOpcode ("brevont_rr_family", "fam");
    first.setOpcode ("brevont_rr_copy", "");
    auto& second = source.addBlock (sfz::SfzHeaderType::group, 3);
    second.setOpcode ("brevont_rr_copy", "2");

    auto instrument = makeInstrument (3, InstrumentPlaybackMode::tone);
    // The fields are controller, low, high and whether a source group set the condition.
    // Controller 2 is marked false, so it stays on region 0.
    instrument.regions[0].region.ccConditions = { { 64, 90, 10, true }, { 1, 0, 63, true }, { 2, 5, 6, false } };
    // The upper bound of 300 is written as 127.
    instrument.regions[1].region.ccConditions = { { 64, 0, 5, true }, { 11, 1, 300, true } };
    // The second argument counts the source's group blocks from 1: A takes the first and B the
    // second. Zero means no source group and 3 is past the last one, so those two groups get a
    // label and nothing more. A lists region 1 before region 0, so for controller 64 region 1's
    // range of 0 to 5 wins over region 0's.
    instrument.structure.toneGroups = { toneGroup ("A", 1, { 1, 0 }), toneGroup ("B", 2, { 2 }),
                                        toneGroup ("Zero", 0, {}), toneGroup ("Past", 3, {}) };

    const auto built = build (&instrument, nullptr, source);
    // The first condition per controller in the group's order wins, ascending by controller; conditions of
    // the region's own stay on it.
    EXPECT_EQ (layoutOf (built.document), "global G:A,brevont_rr_family=fam,locc1=0,hicc1=63,locc11=1,hicc11=127,"
                                          "locc64=0,hicc64=5 r0 r1 G:B,brevont_rr_copy=2 r2 G:Zero G:Past");
    // Block 0 is the global, block 1 group A and block 2 region 0.
    const auto& region0 = built.document.blocks[2];
    EXPECT_EQ (region0.getLastOpcodeValue ("locc2"), "5");
    // Controller 64 was set by the source group and now stands on group A, so the region must not
    // repeat it.
    EXPECT_FALSE (region0.hasOpcode ("locc64"));
}

// Each region block's opcode names in order, with the values of the round-robin ones.
juce::String regionOpcodesOf (const sfz::SfzDocument& document)
{
    juce::StringArray regions;
    for (const auto& block : document.blocks)
    {
        if (block.type != sfz::SfzHeaderType::region)
            continue;

        juce::StringArray words;
        // Values are shown for seq_, lorand, hirand and brevont_rr opcodes; the others appear by
        // name, since just their presence and place matter here.
        for (const auto& opcode : block.opcodes)
            words.add (opcode.name.text().startsWith ("seq_") || opcode.name.text().endsWith ("rand") ||
                               opcode.name.text().startsWith ("brevont_rr")
                           ? opcode.name + "=" + opcode.value
                           : opcode.name.text());
        regions.add (words.joinIntoString (" "));
    }
    return regions.joinIntoString (" | ");
}

// A region's round-robin opcodes are its lane's, at the end of its block, whatever range the region had of
// its own. Where no written group has a lane, the regions keep their own range, in its usual place.
TEST (SfzSaveDocumentLayout, RegionsCarryTheirLanesOrElseTheirOwnRoundRobin)
{
    struct Case
    {
        const char* name;
        std::vector<ToneGroupStructure> groups;
        juce::String expected;
    };

    // These are the opcodes that region 0's attack setting adds. They mark where the round robin
    // stands: after them when it comes from a lane, before them when it is the region's own.
    const juce::String envelope ("eg01_amplitude eg01_points eg01_sustain eg01_time0 eg01_level0 eg01_time1 "
                                 "eg01_level1 eg01_time2 eg01_level2 eg01_time3 eg01_level3 eg01_time4 eg01_level4 "
                                 "eg01_time5 eg01_level5 eg01_shape1 eg01_shape3 eg01_shape4 eg01_shape5");

    // Region 2 is in the group but in no lane. Next to a lane of length 3 it is expected at
    // position 1 of 3.
    auto laned = toneGroup ("Lead", 1, { 2 }, { test::randomLane (0.5, 0.75, { 0 }), sequentialLane (2, 3, { 1 }) });
    laned.lanes[0].name = "Up";
    // Neither label is set, so this group is not written and its lanes do not count.
    auto nameless = toneGroup ("", 1, {}, { test::randomLane (0.5, 0.75, { 0, 1 }) });
    nameless.sourceLabel = {};

    const Case cases[] = {
        { "laned",
          { laned, toneGroup ("Plain", 2, { 3 }) },
          "sample pitch_keycenter lokey hikey lovel hivel " + envelope +
              " brevont_rr_label=Up lorand=0.5 hirand=0.75"
              " | sample pitch_keycenter lokey hikey lovel hivel seq_length=3 seq_position=2"
              " | sample pitch_keycenter lokey hikey lovel hivel seq_length=3 seq_position=1"
              " | sample pitch_keycenter lokey hikey lovel hivel" },
        // The nameless group's regions go after the last group.
        { "only a nameless group has lanes",
          { nameless, toneGroup ("Plain", 2, { 2, 3 }) },
          "sample pitch_keycenter lokey hikey lovel hivel lorand=0.1 hirand=0.2"
          " | sample pitch_keycenter lokey hikey lovel hivel lorand=0.1 hirand=0.2"
          " | sample pitch_keycenter lokey hikey lovel hivel lorand=0.1 hirand=0.2 " +
              envelope + " | sample pitch_keycenter lokey hikey lovel hivel lorand=0.1 hirand=0.2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instrument = makeInstrument (4, InstrumentPlaybackMode::tone);
        // Every region gets a range of its own, different from the lanes' 0.5 to 0.75, so the
        // expected text shows which of the two was written.
        for (auto& playable : instrument.regions)
        {
            playable.region.randomRoundRobin = true;
            playable.region.randomLow = 0.1;
            playable.region.randomHigh = 0.2;
        }
        instrument.regions[0].region.ampEnvelope.attack = 0.5; // opcodes after the round robin's usual place
        instrument.structure.toneGroups = c.groups;

        EXPECT_EQ (regionOpcodesOf (build (&instrument).document), c.expected);
    }
}

TEST (SfzSaveDocumentLayout, DrumLayersInNoteOrderWithSharedConditionsAndLengths)
{
    auto instrument = makeInstrument (6, InstrumentPlaybackMode::drums);
    auto& rows = instrument.structure.regions;
    // Regions 1 and 2 start with equal conditions; the next line raises region 1's upper bound on
    // controller 64 to 20. Controller 1 is then the one they share, and it alone moves to their
    // layer's group block.
    for (auto* region : { &instrument.regions[2], &instrument.regions[1] })
        region->region.ccConditions = { { 1, 0, 63, false }, { 64, 0, 10, false } };
    instrument.regions[1].region.ccConditions[1].high = 20;
    rows[1].roundRobinPosition = 3;
    rows[2].roundRobinPosition = 1;
    rows[0].roundRobinPosition = 0;
    // A layer crossfading on one controller keeps that controller off its group block.
    for (auto row : { 3, 4 })
    {
        rows[(std::size_t) row].ccController = 7;
        rows[(std::size_t) row].ccLow = 0;
        rows[(std::size_t) row].ccHigh = 63;
        rows[(std::size_t) row].ccCrossfade.percent = 20.0f;
    }

    // Region 2 is listed both directly and in the lane, but is written once.
    auto laned = drumLayer ("", { 2 }, { sequentialLane (1, 2, { 1, 2 }) });
    // Blank layer names become Layer and the layer's place within its note, so the count starts
    // again at note 38. A layer without regions still gets its group block.
    instrument.structure.drumNotes = { drumNote (36, { drumLayer ("  ", { 0 }), laned }),
                                       drumNote (38, { drumLayer (" Rim ", { 4, 3 }), drumLayer ("", {}) }) };

    const auto built = build (&instrument);
    EXPECT_EQ (layoutOf (built.document),
               "global G:Layer 1 r0 G:Layer 2,locc1=0,hicc1=63 r2 r1 G:Rim r4 r3 G:Layer 2 r5");
    EXPECT_EQ (joined (built.indices), "0 2 1 4 3 5");

    // Blocks in order: 0 global, 1 Layer 1, 2 r0, 3 Layer 2, 4 r2, 5 r1, 6 Rim, 7 r4. The checks
    // below rely on these positions.
    const auto& blocks = built.document.blocks;
    // Region 1 and 2 differ on controller 64, so each carries its own; their sequence length is the
    // highest position among the note's regions of the same conditions.
    EXPECT_EQ (blocks[4].getLastOpcodeValue ("hicc64"), "10");
    // Region 2 is alone with its conditions and has position 1, so its length is 1 even though
    // region 1 in the same layer has position 3.
    EXPECT_EQ (blocks[4].getLastOpcodeValue ("seq_length"), "1");
    EXPECT_EQ (blocks[5].getLastOpcodeValue ("hicc64"), "20");
    EXPECT_EQ (blocks[5].getLastOpcodeValue ("seq_position"), "3");
    EXPECT_FALSE (blocks[2].hasOpcode ("seq_position")) << "a position of 0 writes no sequence";
    // The crossfade on controller 7 is written on the region itself, and the Rim block gets no
    // range for it.
    EXPECT_TRUE (blocks[7].hasOpcode ("xfout_locc7"));
    EXPECT_FALSE (blocks[6].hasOpcode ("locc7"));
    EXPECT_EQ (built.label, "Velmora: Tone") << "the label follows the state, and there is none";
}

TEST (SfzSaveDocumentLayout, StructuresWithoutGroupsOrNotesAreFlat)
{
    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        SCOPED_TRACE (static_cast<int> (mode));
        auto instrument = makeInstrument (2, mode);
        // The last field marks the condition as set by a source group, the kind the two forms
        // treat differently.
        instrument.regions[1].region.ccConditions = { { 1, 0, 63, true } };

        const auto built = build (&instrument);
        EXPECT_EQ (layoutOf (built.document), "global r0 r1");
        EXPECT_EQ (joined (built.indices), "0 1");
        // Drum form keeps the conditions a source group set; tone form leaves them to a group.
        EXPECT_EQ (built.document.blocks[2].hasOpcode ("locc1"), mode == InstrumentPlaybackMode::drums);
    }
}

TEST (SfzSaveDocumentLayout, SamplePathsRewrittenForTheTargetFolder)
{
    auto instrument = makeInstrument (3, InstrumentPlaybackMode::tone);
    instrument.regions[0].region.sampleFile = juce::File ("/lib/kit/samples/a.wav");
    instrument.regions[1].region.sampleFile = juce::File ("/elsewhere/b.wav");

    const auto built = build (&instrument);
    // A copy, because built is const and the rewrite changes the document in place.
    auto document = built.document;
    // The indices must come from the build that made this document, since they tell which region's
    // file belongs to which region block.
    Builder::rewriteSamplePathsForTarget (document, built.indices, instrument, juce::File ("/lib/kit/new.sfz"));
    // The file lies below the target's folder, /lib/kit, so its path becomes relative to it; the
    // next one lies outside and keeps its full path.
    EXPECT_EQ (document.blocks[1].getLastOpcodeValue ("sample"), "samples/a.wav");
    EXPECT_EQ (document.blocks[2].getLastOpcodeValue ("sample"), "/elsewhere/b.wav");
    EXPECT_EQ (document.blocks[3].getLastOpcodeValue ("sample"), "r2.wav") << "no file: the text stays";
}
} // namespace
} // namespace velmora::engine
