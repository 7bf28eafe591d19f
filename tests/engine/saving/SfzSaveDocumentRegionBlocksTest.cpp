/*
 * Pins the exact opcodes, their order and their rounding in the region blocks that
 * SfzSaveDocumentBuilder writes. Most checks go through the local write(), which fills one fresh
 * block from a PlaybackRegion and joins its opcodes into a line of text. Without an edit row the
 * region's own values count; a row can add a label and replace the trigger condition or turn it
 * into a crossfade. The last test covers the step before that: finding a drum layer's rows and the
 * controller conditions they share, which the region blocks then leave to the group.
 */
#include "engine/saving/SfzSaveDocumentBuilder.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using Builder = SfzSaveDocumentBuilder;

// The three key fields are all 36, and the upper velocity keeps its default, which is written as
// hivel=127. Tests change a copy of this region, so a difference in the text comes from that
// change alone.
PlaybackRegion plainRegion()
{
    PlaybackRegion playable;
    auto& r = playable.region;
    r.samplePath = "drums/kick.wav";
    r.keyLow = r.keyHigh = r.pitchKeycenter = 36;
    r.velocityLow = 1;
    return playable;
}

// The block's opcodes as "name=value" joined by blanks, in order.
juce::String opcodesOf (const sfz::SfzBlock& block)
{
    juce::StringArray texts;
    for (const auto& opcode : block.opcodes)
        texts.add (opcode.name + "=" + opcode.value);
    return texts.joinIntoString (" ");
}

// The defaults give the tone form: no edit row, no conditions from the group, no shared conditions
// and no crossfade. A position and length of -1 mean that none is given, so the region's own round
// robin fields decide.
juce::String write (const PlaybackRegion& region, const RegionEditState* row = nullptr, bool includeGroup = false,
                    const Builder::CcConditionMap* shared = nullptr, int position = -1, int length = -1,
                    bool crossfade = false)
{
    sfz::SfzBlock block;
    block.type = sfz::SfzHeaderType::region;
    Builder::writeCanonicalRegionBlock (block, region, row, includeGroup, shared, position, length, crossfade);
    return opcodesOf (block);
}

// The texts are compared whole, so the order of these opcodes is part of what is checked.
const juce::String keys ("pitch_keycenter=36 lokey=36 hikey=36 lovel=1 hivel=127");

TEST (SfzSaveDocumentRegionBlocks, WritesTheRegionsOwnValuesClamped)
{
    const struct
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*change) (PlaybackRegion&);
        // Null stands for an envelope case, where just the presence of eg01_ opcodes is checked
        // and not their values.
        const char* expected; // after "sample=..."; "%k" stands for the plain key opcodes
    } cases[] = {
        { "plain", [] (PlaybackRegion&) {}, "sample=drums/kick.wav %k" },
        { "resolved path when the text is blank",
          [] (PlaybackRegion& p)
          {
              p.region.samplePath = "  ";
              p.region.sampleFile = juce::File ("/lib/kick.wav");
          },
          "sample=/lib/kick.wav %k" },
        { "no sample at all", [] (PlaybackRegion& p) { p.region.samplePath = {}; }, "%k" },
        { "centre and keytrack clamp",
          [] (PlaybackRegion& p)
          {
              // 200 is above the highest MIDI key and becomes 127; 1200 cents per key becomes 200.
              // The key opcodes are spelled out here because the centre differs from "%k".
              p.region.pitchKeycenter = 200;
              p.region.pitchKeytrackCentsPerKey = 1200;
          },
          "sample=drums/kick.wav pitch_keycenter=127 pitch_keytrack=200 lokey=36 hikey=36 lovel=1 hivel=127" },
        { "trims",
          [] (PlaybackRegion& p)
          {
              // A tune of 0.00004 is too close to zero to count, so the expected text has no tune
              // opcode.
              p.region.tuneCents = 0.00004;
              p.region.transpose = -3.5;
              p.region.volumeDb = -6.0;
              p.region.offset = 12;
          },
          "sample=drums/kick.wav %k transpose=-3.5 volume=-6 offset=12" },
        { "a one-frame loop is left out",
          [] (PlaybackRegion& p)
          {
              // loopEnd is one past the last frame. From 100 to 101 is a single frame whose
              // inclusive end would equal its start, so none of the loop opcodes is written,
              // loop_mode included.
              p.region.loopEnabled = true;
              p.region.loopStart = 100;
              p.region.loopEnd = 101;
          },
          "sample=drums/kick.wav %k" },
        { "a loop end is written inclusive",
          [] (PlaybackRegion& p)
          {
              p.region.loopEnabled = true;
              p.region.loopStart = 100;
              p.region.loopEnd = 102;
          },
          "sample=drums/kick.wav %k loop_mode=loop_continuous loop_start=100 loop_end=101" },
        { "a random slice",
          [] (PlaybackRegion& p)
          {
              // The random limits are rounded to six decimals, finer than the three used for
              // trims, so thirds come out as 0.333333 and 0.666667.
              p.region.randomRoundRobin = true;
              p.region.randomLow = 1.0 / 3.0;
              p.region.randomHigh = 2.0 / 3.0;
          },
          "sample=drums/kick.wav %k lorand=0.333333 hirand=0.666667" },
        { "a sequence of its own",
          [] (PlaybackRegion& p)
          {
              // With both kinds of round robin set, the sequence wins and no lorand or hirand is
              // written.
              p.region.sequentialRoundRobin = p.region.randomRoundRobin = true;
              p.region.seqPosition = 2;
              p.region.seqLength = 3;
          },
          "sample=drums/kick.wav %k seq_length=3 seq_position=2" },
        { "conditions ordered",
          [] (PlaybackRegion& p) {
              // The first condition has its ends swapped, 90 to 10, and is written as 10 to 90.
              // The second has a high end of 300, which is limited to 127.
              p.region.ccConditions = { { 1, 90, 10, false }, { 7, 0, 300, false } };
          },
          "sample=drums/kick.wav %k locc1=10 hicc1=90 locc7=0 hicc7=127" },
        { "group conditions stay on the group in tone form",
          [] (PlaybackRegion& p) {
              // The last member marks a condition that came from the group. With includeGroup
              // false it is left out, and just the region's own condition on controller 2 is
              // written.
              p.region.ccConditions = { { 1, 0, 63, true }, { 2, 5, 6, false } };
          },
          "sample=drums/kick.wav %k locc2=5 hicc2=6" },
        { "an envelope with a sustain of 0.5", [] (PlaybackRegion& p) { p.region.ampEnvelope.sustain1 = 0.5; },
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = plainRegion();
        c.change (region);
        const auto text = write (region);
        if (c.expected != nullptr)
            EXPECT_EQ (text, juce::String (c.expected).replace ("%k", keys));
        else
            EXPECT_TRUE (text.contains ("eg01_")) << text;
    }

    // -5.00005 is only 0.00005 away from -5 and is taken as the neutral shape, so no envelope
    // opcodes appear.
    auto nearlyNeutral = plainRegion();
    nearlyNeutral.region.ampEnvelope.decay1Shape = -5.00005;
    EXPECT_EQ (write (nearlyNeutral), "sample=drums/kick.wav " + keys);
}

TEST (SfzSaveDocumentRegionBlocks, GivenPositionsAndEditRows)
{
    auto region = plainRegion();
    region.region.randomRoundRobin = true;
    region.region.randomLow = 0.25;
    // A given position replaces the random slice, although the region is set to random. The length
    // of 1 is raised to the position, since a sequence can't be shorter than its own position: 2
    // of 1 becomes 2 of 2.
    EXPECT_EQ (write (region, nullptr, false, nullptr, 2, 1),
               "sample=drums/kick.wav " + keys + " seq_length=2 seq_position=2");
    // Position 0 gives no sequence, so the region falls back to its random slice. Its upper limit
    // was never set and is written as 1.
    EXPECT_EQ (write (region, nullptr, false, nullptr, 0, 4),
               "sample=drums/kick.wav " + keys + " lorand=0.25 hirand=1");

    // The row moves the region's condition from controller 1 to 11.
    region.region.randomRoundRobin = false;
    region.region.ccConditions = { { 1, 0, 63, false } };
    // The trigger controller tells which condition the row replaces. Controller 1 therefore
    // disappears from the text instead of standing beside controller 11.
    region.region.ccTriggerController = 1;
    RegionEditState row;
    row.name = " Hard ";
    row.ccController = 11;
    row.ccLow = 64;
    row.ccHigh = 127;
    EXPECT_EQ (write (region, &row), "sample=drums/kick.wav region_label=Hard " + keys + " locc11=64 hicc11=127");
}

TEST (SfzSaveDocumentRegionBlocks, CrossfadesOfDrumRows)
{
    auto region = plainRegion();
    region.region.ccConditions = { { 1, 0, 63, false } };
    region.region.ccTriggerController = 1;

    RegionEditState row;
    row.ccController = 1;
    row.ccLow = 0;
    row.ccHigh = 63;
    row.ccCrossfade.percent = 20.0f;
    // 63 -/+ 12.8 rounds to 50 and 76; the range starts at 0, so there is no fade-in.
    EXPECT_EQ (write (region, &row, true, nullptr, -1, -1, true),
               "sample=drums/kick.wav " + keys + " xf_cccurve=power xfout_locc1=50 xfout_hicc1=76");

    // 64 -/+ 12.8 rounds to 51 and 77. The range now ends at 127, so there is a fade-in and no
    // fade-out.
    row.ccLow = 64;
    row.ccHigh = 127;
    EXPECT_EQ (write (region, &row, true, nullptr, -1, -1, true),
               "sample=drums/kick.wav " + keys + " xf_cccurve=power xfin_locc1=51 xfin_hicc1=77");

    // Explicit fade ranges take the place of the ones worked out from the percentage, which is
    // still 20 here.
    row.ccCrossfade.hasFadeOut = true;
    row.ccCrossfade.fadeOutLow = 100;
    row.ccCrossfade.fadeOutHigh = 110;
    row.ccCrossfade.hasFadeIn = true;
    row.ccCrossfade.fadeInLow = 60;
    row.ccCrossfade.fadeInHigh = 70;
    EXPECT_EQ (write (region, &row, true, nullptr, -1, -1, true),
               "sample=drums/kick.wav " + keys +
                   " xf_cccurve=power xfin_locc1=60 xfin_hicc1=70 xfout_locc1=100 xfout_hicc1=110");

    // Without the crossfade (tone form) the row's condition is written as a condition.
    EXPECT_EQ (write (region, &row), "sample=drums/kick.wav " + keys + " locc1=64 hicc1=127");
}

TEST (SfzSaveDocumentRegionBlocks, SharedLayerConditionsStayOnTheGroup)
{
    // Each region has the same condition on controller 1, while the low end on controller 64 is 0,
    // 10 or 20. Only controller 1 can therefore be shared.
    PlaybackInstrument instrument;
    for (int i = 0; i < 3; ++i)
    {
        auto region = plainRegion();
        region.region.regionBlockIndex = i == 2 ? 3 : i; // block 2 named no sample
        region.region.ccConditions = { { 1, 0, 63, false }, { 64, i * 10, 127, false } };
        instrument.regions.push_back (region);

        RegionEditState row;
        row.regionIndex = i;
        row.regionBlockIndex = region.region.regionBlockIndex;
        instrument.structure.regions.push_back (row);
    }

    DrumLayerStructure layer;
    // The references hold block ordinals, not rows: 0 is row 0, 3 is row 2, the second 0 is a
    // repeat and 2 finds nothing. The lane's regions follow with row 1, which gives 0, 2, 1.
    layer.regions = { RegionRef{ 0 }, RegionRef{ 3 }, RegionRef{ 0 }, RegionRef{ 2 } }; // 2 has no row
    layer.lanes.push_back ({});
    layer.lanes.back().regions = { RegionRef{ 1 } };

    EXPECT_EQ (Builder::getLayerRegionIndices (instrument.structure, layer), (std::vector<int>{ 0, 2, 1 }));

    // Gathered after another layer's rows in one list, a layer keeps the rows it shares with that layer:
    // repeats count within the layer only.
    DrumLayerStructure before;
    // Block 1 twice adds row 1 once. The layer then adds 0, 2 and 1 again, so the list holds row 1
    // twice.
    before.regions = { RegionRef{ 1 }, RegionRef{ 1 } };
    std::vector<int> rows;
    Builder::appendLayerRegionIndices (instrument.structure, before, rows);
    Builder::appendLayerRegionIndices (instrument.structure, layer, rows);
    EXPECT_EQ (rows, (std::vector<int>{ 1, 0, 2, 1 }));

    const auto shared = Builder::getSharedLayerCcConditions (instrument, layer);
    EXPECT_EQ (Builder::getCcSignature (shared), "1:0-63;");
    // The group carries the condition on controller 1, so the region writes only the one on
    // controller 64 that sets it apart.
    EXPECT_EQ (write (instrument.regions[1], nullptr, true, &shared),
               "sample=drums/kick.wav " + keys + " locc64=10 hicc64=127");
    // The empty map has a signature of its own, so it can't be mistaken for a set of conditions.
    EXPECT_EQ (Builder::getCcSignature ({}), "none");
}
} // namespace
} // namespace velmora::engine
