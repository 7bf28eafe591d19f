/*
 * Drives the preset builder with small SoundFonts made in memory. A test describes presets,
 * instruments, zones and samples in an Sf2Spec, writes it to bytes and imports them, then compares
 * the document's opcodes, the structure of groups or drum notes, the decoded samples, and the
 * warning or error. Where a spec cannot express a broken file, the test turns it into a layout
 * first and alters raw table bytes before writing. Specs are built anew for the cases that edit
 * them, so one edit does not reach the next case.
 */
#include "tests/importers/sf2/Sf2TestFiles.h"

#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "tests/support/TestCaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using namespace velmora::test;
using velmora::InstrumentPlaybackMode;
using velmora::sfz::SfzDocument;
using velmora::sfz::SfzHeaderType;
using G = Sf2Spec;

// Kept as a named object because the error cases below hold pointers from toRawUTF8(), which stay
// valid only while this string lives.
const juce::String noRegions = "Selected SF2 preset does not contain importable sample regions.";

/** Each region block as "name=value ..." in opcode order, without its amplitude envelope (which the
    envelope cases read back as settings). */
std::vector<std::string> regionTexts (const SfzDocument& document)
{
    // One text per region in document order, so a test can check the number of regions and their
    // opcodes in one comparison.
    std::vector<std::string> texts;
    for (const auto& block : document.blocks)
    {
        if (block.type != SfzHeaderType::region)
            continue;
        juce::StringArray words;
        for (const auto& opcode : block.opcodes)
            if (! opcode.name.text().startsWith ("eg01_"))
                words.add (opcode.name + "=" + opcode.value);
        texts.push_back (words.joinIntoString (" ").toStdString());
    }
    return texts;
}

/** The document's blocks in order: "control", "group:<label>", "region:<region_label>". */
std::string blockOutline (const SfzDocument& document)
{
    juce::StringArray words;
    for (const auto& block : document.blocks)
    {
        // What is neither control nor group is written as a region, so another header type would
        // show up here as a region entry and fail the comparison.
        if (block.type == SfzHeaderType::control)
            words.add ("control");
        else if (block.type == SfzHeaderType::group)
            words.add ("group:" + block.getLastOpcodeValue ("group_label"));
        else
            words.add ("region:" + block.getLastOpcodeValue ("region_label"));
    }
    return words.joinIntoString (" ").toStdString();
}

// One row of the table test: a change to the base file and the full opcode text its single region
// must then have.
struct RegionCase
{
    // Becomes the test's name through makeTestCaseName, and gtest needs those names to differ
    // within the suite.
    const char* name;
    // Receives a fresh base spec and may change its presets, instruments or samples in place.
    std::function<void (Sf2Spec&)> edit;
    const char* region; // the one region's opcodes
};

// The base file: preset "Grand" -> instrument "Piano Inst" -> sample "Piano" 0..2000, loop 100..1900.
const RegionCase regionCases[] = {
    { "defaults write only sample and labels", [] (Sf2Spec&) {},
      "sample=Piano.wav region_label=Piano group_label=Piano Inst amp_veltrack=100 cutoff=20000" },
    { "preset and instrument key ranges intersect",
      [] (Sf2Spec& s)
      {
          // Preset 60-72 and instrument 48-64 overlap in 60-64. New generators go in at the front
          // of a zone here and below, so that the one linking to the instrument or sample stays
          // last.
          s.presets[0].zones[0].insert (s.presets[0].zones[0].begin(), G::range (43, 60, 72));
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::range (43, 48, 64));
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst lokey=60 hikey=64 amp_veltrack=100 cutoff=20000" },
    { "fixed key 36 overrides the key range",
      [] (Sf2Spec& s) {
          // The zone is replaced as a whole, with its link to sample 0 written again at the end.
          // The fixed key narrows 30-50 to 36 at both ends.
          s.instruments[0].zones[0] = { G::range (43, 30, 50), G::gen (46, 36), G::gen (53, 0) };
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst lokey=36 hikey=36 amp_veltrack=100 cutoff=20000" },
    { "velocity 0-127 writes no velocity",
      [] (Sf2Spec& s) { s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::range (44, 0, 127)); },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst amp_veltrack=100 cutoff=20000" },
    { "velocity ranges intersect",
      [] (Sf2Spec& s)
      {
          // Velocities 20-100 and 40-127 overlap in 40-100, by the same rule as the keys.
          s.presets[0].zones[0].insert (s.presets[0].zones[0].begin(), G::range (44, 20, 100));
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::range (44, 40, 127));
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst lovel=40 hivel=100 amp_veltrack=100 cutoff=20000" },
    { "fixed velocity 0 reads as 1",
      [] (Sf2Spec& s) { s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (47, 0)); },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst hivel=1 amp_veltrack=100 cutoff=20000" },
    { "recorded key 255 is written as 127", [] (Sf2Spec& s) { s.samples[0].recordedKey = 255; },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst pitch_keycenter=127 amp_veltrack=100 cutoff=20000" },
    { "the overriding root key replaces the recorded one",
      [] (Sf2Spec& s)
      {
          // The two keys differ so that the result shows its source: 48 comes from the zone, 72
          // would be the sample's own.
          s.samples[0].recordedKey = 72;
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (58, 48));
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst pitch_keycenter=48 amp_veltrack=100 cutoff=20000" },
    { "coarse, fine and pitch correction add up",
      [] (Sf2Spec& s)
      {
          // Coarse tune counts 100 cents a step: 2 * 100 - 10 + 5 = 195.
          s.samples[0].pitchCorrection = 5;
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), { G::gen (51, 2), G::gen (52, -10) });
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst tune=195 amp_veltrack=100 cutoff=20000" },
    { "the instrument's value replaces the preset's",
      [] (Sf2Spec& s)
      {
          // Coarse tune does not add up across the two levels: the instrument's 2 gives 200 cents,
          // where a sum would give 300.
          s.presets[0].zones[0].insert (s.presets[0].zones[0].begin(), G::gen (51, 1));
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (51, 2));
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst tune=200 amp_veltrack=100 cutoff=20000" },
    { "the last occurrence in a zone wins",
      [] (Sf2Spec& s) {
          // The later 3 replaces the 1 before it, giving 300 cents and not 400.
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), { G::gen (51, 1), G::gen (51, 3) });
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst tune=300 amp_veltrack=100 cutoff=20000" },
    { "global zones of preset and instrument apply",
      [] (Sf2Spec& s)
      {
          // A first zone without a link to an instrument or sample is global and supplies the
          // zones after it. Keys 40-80 and 50-90 overlap in 50-80, and the fine tune of 7 cents
          // comes through as well.
          s.presets[0].zones.insert (s.presets[0].zones.begin(), { G::range (43, 40, 80) });
          s.instruments[0].zones.insert (s.instruments[0].zones.begin(), { G::gen (52, 7), G::range (43, 50, 90) });
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst lokey=50 hikey=80 tune=7 amp_veltrack=100 "
      "cutoff=20000" },
    { "loop from 1100 to 2100 after start 100",
      [] (Sf2Spec& s)
      {
          // Loop points are written relative to the sample's start, and loop_end names the last
          // frame played: 1100 - 100 = 1000 and 2100 - 100 - 1 = 1999.
          s.samples[0] = { "Piano", 100, 3000, 1100, 2100, 44100, 60, 0, 0, 1 };
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (54, 1));
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst loop_mode=loop_continuous loop_start=1000 "
      "loop_end=1999 amp_veltrack=100 cutoff=20000" },
    { "loop then release is a continuous loop too",
      [] (Sf2Spec& s) { s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (54, 3)); },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst loop_mode=loop_continuous loop_start=100 "
      "loop_end=1899 amp_veltrack=100 cutoff=20000" },
    { "a loop one frame long is not written",
      [] (Sf2Spec& s)
      {
          // With the loop starting at 100 this leaves the single frame 100, so the loop opcodes
          // are left out although the zone asks for looping.
          s.samples[0].loopEnd = 101;
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (54, 1));
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst amp_veltrack=100 cutoff=20000" },
    { "address offsets move start and loop",
      [] (Sf2Spec& s)
      {
          // The start moves to 50 and the loop to 80..1910. Counted from the new start that is
          // 30..1860, and the inclusive end is 1859.
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(),
                                            { G::gen (54, 1), G::gen (0, 50), G::gen (2, -20), G::gen (3, 10) });
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst loop_mode=loop_continuous loop_start=30 "
      "loop_end=1859 amp_veltrack=100 cutoff=20000" },
    { "an unnamed instrument takes the preset's name as its group", [] (Sf2Spec& s) { s.instruments[0].name = "  "; },
      "sample=Piano.wav region_label=Piano group_label=Grand amp_veltrack=100 cutoff=20000" },
    // The sound of a zone: level at SoundFont players' 0.4 factor, pan, and the volume envelope.
    { "attenuation of 100 cB plays 4 dB lower",
      [] (Sf2Spec& s) { s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (48, 100)); },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst volume=-4.000 amp_veltrack=100 cutoff=20000" },
    { "the preset's attenuation adds to the instrument's",
      [] (Sf2Spec& s)
      {
          // Attenuation adds up across levels, unlike coarse tune: 60 from the preset and 40 from
          // the instrument's global zone make 100 cB, at 0.04 dB each a drop of 4 dB.
          s.presets[0].zones[0].insert (s.presets[0].zones[0].begin(), G::gen (48, 60));
          s.instruments[0].zones.insert (s.instruments[0].zones.begin(), { G::gen (48, 40) });
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst volume=-4.000 amp_veltrack=100 cutoff=20000" },
    { "pan in tenths of a percent",
      [] (Sf2Spec& s) { s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (17, -250)); },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst pan=-50.000 amp_veltrack=100 cutoff=20000" },
    { "a left sample alone sits hard left whatever its pan says",
      [] (Sf2Spec& s)
      {
          // Type 4 marks a left channel. The pan of 300 would come to 60 by the scale of the case
          // above, where -250 gives -50, but the channel's side takes its place.
          s.samples[0].sampleType = 4;
          s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (17, 300));
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst pan=-100.000 amp_veltrack=100 cutoff=20000" },
    { "a right sample alone sits hard right", [] (Sf2Spec& s) { s.samples[0].sampleType = 2; },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst pan=100.000 amp_veltrack=100 cutoff=20000" },
    { "an instrument's velocity modulator replaces the default one",
      [] (Sf2Spec& s) { s.instruments[0].modulators = { { G::velocityAttenuation (480) } }; },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst amp_veltrack=50 cutoff=20000" },
    { "a preset's adds to it, the zone's over the global zone's, within -100 to 100",
      [] (Sf2Spec& s)
      {
          // An empty zone goes in first to serve as the global one. The modulator lists run
          // parallel to the zones, so 2000 belongs to it and -1200 to the playing zone.
          s.presets[0].zones.insert (s.presets[0].zones.begin(), Sf2Spec::Zone{});
          // The zone's -1200 replaces the global 2000 and is added to the default 960 that stands
          // for a tracking of 100: -240 / 960 gives -25. Adding the global amount too would end at
          // the upper limit of 100.
          s.presets[0].modulators = { { G::velocityAttenuation (2000) }, { G::velocityAttenuation (-1200) } };
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst amp_veltrack=-25 cutoff=20000" },
    // The filter as it stands before modulation, in Hz and dB: stated also where it is open, so that no
    // other filter plays in its place.
    { "the filter's cutoff in absolute cents and its resonance, the preset's offset added",
      [] (Sf2Spec& s)
      {
          // The cutoff adds up across levels: 8100 - 1200 = 6900 cents, which is key 69 or 440 Hz,
          // and 60 cB of resonance are 6 dB. On the same scale the open default of 13500 cents is
          // 19912.127 Hz in the next case, and the last one raises 200 to 1500 cents, 19.445 Hz.
          auto& zone = s.instruments[0].zones[0];
          zone.insert (zone.begin(), { G::gen (8, 8100), G::gen (9, 60) });
          s.presets[0].zones[0].insert (s.presets[0].zones[0].begin(), G::gen (8, -1200));
      },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst amp_veltrack=100 fil_type=lpf_2p cutoff=440 "
      "resonance=6.000" },
    { "a resonance at the open default cutoff filters",
      [] (Sf2Spec& s) { s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (9, 30)); },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst amp_veltrack=100 fil_type=lpf_2p "
      "cutoff=19912.127 resonance=3.000" },
    { "cutoffs beyond the format's range are held to it",
      [] (Sf2Spec& s) { s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::gen (8, 200)); },
      "sample=Piano.wav region_label=Piano group_label=Piano Inst amp_veltrack=100 fil_type=lpf_2p "
      "cutoff=19.445" },
};

// Adds nothing to the gtest base; it gives the table of cases a suite name of its own.
class Sf2RegionCases : public testing::TestWithParam<RegionCase>
{
};

TEST_P (Sf2RegionCases, WritesTheRegionOpcodes)
{
    // A new base spec for each case, which the case's edit then changes.
    auto spec = pianoSpec();
    GetParam().edit (spec);
    const auto result = importSf2Bytes (writeSf2 (spec));
    ASSERT_EQ (result.error, "");
    // The text is compared as a whole and as the sole element, so an extra region, an added opcode
    // or a changed opcode order fails too.
    EXPECT_THAT (regionTexts (result.instrument.document), testing::ElementsAre (GetParam().region));
}

INSTANTIATE_TEST_SUITE_P (Sf2SampleMapDocumentBuilder, Sf2RegionCases, testing::ValuesIn (regionCases),
                          [] (const auto& info) { return makeTestCaseName (info.param.name); });

// The volume envelope as the amplitude flex envelope plays it: decay and release are the times of a
// fall by the envelope's full range, 96 dB as SoundFont players take it, linear in decibels, so a
// sustain of S cB lies 0.096 S dB down, comes after decay x S / 1000 and each falling segment takes the
// bend that follows that line (ln of its end over its start level).
TEST (Sf2SampleMapDocumentBuilder, TheVolumeEnvelopeBecomesTheAmplitudeEnvelope)
{
    using Codec = velmora::sfz::SfzFlexEnvelopeOpcodeCodec;
    // The generators to add and the twelve envelope settings they must come out as.
    struct Case
    {
        const char* name;
        // The first list goes into the playing instrument zone, the second becomes a global zone
        // of the preset.
        std::vector<Sf2Spec::Generator> instrumentZone, presetGlobal;
        // Filled by position: delay, attack and its shape, hold, first decay, its shape and level,
        // second decay, its shape and level, release and its shape.
        velmora::FlexEnvelopeSettings expected;
    };
    // The bend is the natural logarithm of the level reached: a fall of 19.2 dB gives about -2.21.
    const auto bend = [] (double fallDb) { return -fallDb * std::log (10.0) / 20.0; };
    // Decibels below full as a linear level: 19.2 dB down is about 0.110.
    const auto level = [] (double db) { return std::pow (10.0, -db / 20.0); };
    // About 0.82 ms. Releases are expected at 0.839 of their full-range time, together with a bend
    // of -9.
    const auto shortestRelease = std::exp2 (-10.0) * 0.839; // -12000 timecents

    // In the first case 2400 timecents are 4 s, of which a sustain of 200 cB takes 0.8 s to fall
    // 19.2 dB. A sustain of 900 cB lies 86.4 dB down after 1.8 s and is split into two falls of
    // 43.2 dB and 0.9 s. At 1000 cB the second half ends at exactly 0, not at the level of 96 dB.
    // Where one decay is enough, the second takes no time and repeats the first one's level.
    const Case cases[] = {
        { "every stage in timecents and centibels",
          { G::gen (33, -1200), G::gen (34, 0), G::gen (35, 1200), G::gen (36, 2400), G::gen (37, 200),
            G::gen (38, 1200) },
          {},
          { 0.5, 1.0, 0.0, 2.0, 0.8, bend (19.2), level (19.2), 0.0, 0.0, level (19.2), 2.0 * 0.839, -9.0 } },
        { "a decay of 19.8 s to 300 cB reaches its sustain, 28.8 dB down, after 5.94 s",
          { G::gen (36, 5171), G::gen (37, 300) },
          {},
          { 0.0, 0.0, 0.0, 0.0, 5.94, bend (28.8), level (28.8), 0.0, 0.0, level (28.8), shortestRelease, -9.0 } },
        { "a sustain deeper than one bend falls in two halves",
          { G::gen (36, 1200), G::gen (37, 900) },
          {},
          { 0.0, 0.0, 0.0, 0.0, 0.9, bend (43.2), level (43.2), 0.9, bend (43.2), level (86.4), shortestRelease,
            -9.0 } },
        { "a sustain of 1000 cB is silence after the whole decay",
          { G::gen (36, 1200), G::gen (37, 1000) },
          {},
          { 0.0, 0.0, 0.0, 0.0, 1.0, bend (48.0), level (48.0), 1.0, bend (48.0), 0.0, shortestRelease, -9.0 } },
        { "stages at their shortest are none; the sustain comes at once",
          { G::gen (34, -12000), G::gen (37, 1000), G::gen (38, -20000) },
          {},
          { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, shortestRelease, -9.0 } },
        { "the preset's release adds to the instrument's",
          { G::gen (38, 0) },
          { G::gen (38, 1200) },
          { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 2.0 * 0.839, -9.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto spec = pianoSpec();
        auto& zone = spec.instruments[0].zones[0];
        // The added generators go before the zone's link to its sample, which has to remain last.
        zone.insert (zone.begin(), c.instrumentZone.begin(), c.instrumentZone.end());
        // A preset global zone is added just for the case that has one. The reference to the
        // instrument zone stays valid, since a different vector grows here.
        if (! c.presetGlobal.empty())
            spec.presets[0].zones.insert (spec.presets[0].zones.begin(), c.presetGlobal);
        const auto result = importSf2Bytes (writeSf2 (spec));
        ASSERT_EQ (result.error, "");

        // The base file gives a single region, and it stands after the control and group blocks,
        // so the last block is the region.
        const auto& region = result.instrument.document.blocks.back();
        // Checked before reading, so that a region without the envelope fails here and not as a
        // row of wrong numbers.
        ASSERT_TRUE (Codec::contains (region, 1));
        EXPECT_EQ (region.getLastOpcodeValue ("eg01_amplitude"), "100");
        velmora::FlexEnvelopeSettings read;
        Codec::read (region, { 1, Codec::amplitude, 100.0 }, read, nullptr);

        const auto& e = c.expected;
        // Both arrays list the settings in the same order, so the field number in a failure
        // message points to the same setting in either.
        const double got[] = { read.delay,       read.attack,      read.attackShape, read.hold,
                               read.decay1,      read.decay1Shape, read.sustain1,    read.decay2,
                               read.decay2Shape, read.sustain2,    read.release,     read.releaseShape };
        const double want[] = { e.delay,    e.attack, e.attackShape, e.hold,     e.decay1,  e.decay1Shape,
                                e.sustain1, e.decay2, e.decay2Shape, e.sustain2, e.release, e.releaseShape };
        // The tolerance is 0.2 percent of the expected value, at least 0.00001: 0.0016 for a decay
        // of 0.8 s, and the minimum where 0 is expected.
        for (std::size_t i = 0; i < std::size (got); ++i)
            EXPECT_NEAR (got[i], want[i], std::max (1.0e-5, std::abs (want[i]) * 2.0e-3)) << "field " << i;
    }
}

TEST (Sf2SampleMapDocumentBuilder, BuildsTheDocumentStructureAndDecodedSample)
{
    auto spec = pianoSpec();
    // Frames 100 to 1100 of the pool at 22050 Hz, with a recorded key of 255 that names no key and
    // a correction of -7 cents, so each value can be told from a default.
    spec.samples[0] = { "Piano", 100, 1100, 300, 900, 22050, 255, -7, 0, 1 };
    spec.instruments[0].zones[0].insert (spec.instruments[0].zones[0].begin(),
                                         { G::range (43, 40, 70), G::range (44, 0, 90), G::gen (51, 1) });
    const auto result = importSf2Bytes (writeSf2 (spec));
    ASSERT_EQ (result.error, "");
    const auto& instrument = result.instrument;

    EXPECT_EQ (instrument.name, "Grand");
    EXPECT_EQ (instrument.mode, InstrumentPlaybackMode::tone);
    EXPECT_EQ (instrument.document.sourceFile, juce::File ("/fixtures/test.sf2"));
    // The smallest complete document: one control block, then a group header followed by its
    // region.
    EXPECT_EQ (blockOutline (instrument.document), "control group:Piano Inst region:Piano");
    EXPECT_EQ (instrument.document.blocks[0].getLastOpcodeValue ("default_path"), "Samples/");

    ASSERT_EQ (instrument.samples.size(), 1u);
    const auto& sample = instrument.samples[0];
    EXPECT_EQ (sample.fileName, "Piano.wav");
    EXPECT_EQ (sample.sampleName, "Piano");
    EXPECT_EQ (sample.sampleRate, 22050);
    // The sample itself falls back to key 60 for the recorded 255, while the region row below has
    // 127 as its key centre.
    EXPECT_EQ (sample.rootKey, 60);
    EXPECT_EQ (sample.pitchCorrection, -7);
    ASSERT_EQ (sample.audio.getNumChannels(), 1);
    ASSERT_EQ (sample.audio.getNumSamples(), 1000);
    // Frames 0, 25 and 999 of the decoded sample must be pool entries 100, 125 and 1099 scaled by
    // 1/32768, which catches a wrong start or end.
    for (int i : { 0, 25, 999 })
        EXPECT_FLOAT_EQ (sample.audio.getSample (0, i), spec.pool[(std::size_t) (100 + i)] / 32768.0f);

    const auto& structure = instrument.structure;
    ASSERT_EQ (structure.regions.size(), 1u);
    const auto& row = structure.regions[0];
    EXPECT_EQ (row.regionIndex, 0);
    EXPECT_EQ (row.keyCenter, 127);
    EXPECT_EQ (row.name, "Piano");
    // The zone's velocity range begins at 0 and is reported from 1, the lowest velocity a note can
    // have.
    EXPECT_EQ (std::tie (row.keyLow, row.keyHigh, row.velocityLow, row.velocityHigh), std::make_tuple (40, 70, 1, 90));
    // One coarse step of 100 cents and the correction of -7 make 93.
    EXPECT_DOUBLE_EQ (row.tuneCents, 93.0);
    ASSERT_EQ (structure.toneGroups.size(), 1u);
    EXPECT_EQ (structure.toneGroups[0].name, "Piano Inst");
    EXPECT_EQ (structure.toneGroups[0].sourceLabel, "Piano Inst");
    EXPECT_EQ (structure.toneGroups[0].regions.size(), 1u);
    // A tone preset fills the tone groups and leaves the drum notes empty; the drum kit test below
    // expects the opposite.
    EXPECT_TRUE (structure.drumNotes.empty());
}

TEST (Sf2SampleMapDocumentBuilder, SampleFilesAreSharedPerRangeAndNamedSafely)
{
    Sf2Spec spec;
    spec.pool = sinePool (3000, 50.0);
    // The names need work in different ways: a plain one, one with characters to replace, one that
    // has nothing usable left, and one with a path that comes down to a name already taken.
    spec.samples = { { "Piano", 0, 1000, 0, 0, 44100, 60, 0, 0, 1 },
                     { "Kick #1 (L)", 1000, 1500, 0, 0, 44100, 36, 0, 0, 1 },
                     { "#!?", 1500, 1600, 0, 0, 44100, 60, 0, 0, 1 },
                     { "../Piano", 1600, 1700, 0, 0, 44100, 60, 0, 0, 1 } };
    // Six zones but five different pieces of audio, because the first two zones play the same
    // frames of the same sample.
    spec.instruments.push_back ({ "Inst",
                                  { { G::range (43, 0, 10), G::gen (53, 0) },
                                    { G::range (43, 11, 20), G::gen (53, 0) },                 // same range: shared
                                    { G::range (43, 21, 30), G::gen (0, 10), G::gen (53, 0) }, // other start
                                    { G::gen (53, 1) },
                                    { G::gen (53, 2) },
                                    { G::gen (53, 3) } } });
    spec.presets.push_back ({ "P", 0, 0, { { G::gen (41, 0) } } });

    const auto result = importSf2Bytes (writeSf2 (spec));
    ASSERT_EQ (result.error, "");
    juce::StringArray names;
    for (const auto& sample : result.instrument.samples)
        names.add (sample.fileName);
    // Files are listed in order of first use. Characters unfit for a name give way to underscores,
    // a name with nothing left becomes Sample, and a taken name gets the next free number, so the
    // other start offset yields Piano_2 and the path name Piano_3.
    EXPECT_EQ (names.joinIntoString (" "), "Piano.wav Piano_2.wav Kick_1_L.wav Sample.wav Piano_3.wav");

    juce::StringArray used;
    for (const auto& block : result.instrument.document.blocks)
        if (block.type == SfzHeaderType::region)
            used.add (block.getLastOpcodeValue ("sample"));
    // Each region has to name the file that holds its own frames; the repeated Piano.wav shows the
    // sharing.
    EXPECT_EQ (used.joinIntoString (" "), "Piano.wav Piano.wav Piano_2.wav Kick_1_L.wav Sample.wav Piano_3.wav");
    // The start offset of 10 leaves 990 of the sample's 1000 frames.
    EXPECT_EQ (result.instrument.samples[1].audio.getNumSamples(), 990);
}

// Builds a preset from a linked left and right sample, with a zone for the left one and, if asked,
// a second zone for the right one.
Sf2Spec stereoSpec (std::uint16_t bank, bool bothZones)
{
    Sf2Spec spec;
    spec.pool = sinePool (2000, 40.0);
    // Inverting the second half lets a test tell a true right channel from a copy of the left one.
    for (std::size_t i = 1000; i < 2000; ++i)
        spec.pool[i] = (std::int16_t) -spec.pool[i]; // the right channel is the left inverted
    // The samples link to each other by index, 0 to 1 and 1 to 0, with type 4 for the left and 2
    // for the right.
    spec.samples = { { "Str L", 0, 1000, 0, 0, 44100, 60, 0, 1, 4 },
                     { "Str R", 1000, 2000, 0, 0, 44100, 60, 0, 0, 2 } };
    Sf2Spec::Instrument instrument{ "Strings", { { G::gen (17, -500), G::gen (53, 0) } } };
    // Without this zone the right sample is reached only through the left one's link.
    if (bothZones)
        instrument.zones.push_back ({ G::gen (17, 500), G::gen (53, 1) });
    spec.instruments.push_back (instrument);
    spec.presets.push_back ({ "Strings", 0, bank, { { G::gen (41, 0) } } });
    return spec;
}

TEST (Sf2SampleMapDocumentBuilder, StereoPairsBecomeOneTwoChannelRegion)
{
    struct Case
    {
        const char* name;
        Sf2Spec spec;
        int regions;
        int channels;
        std::vector<juce::String> pans; // per region; a two-channel region has none
    };
    // Index 7 lies past the two samples, so the left one has no partner even though the right one
    // still links back to it.
    auto brokenLink = stereoSpec (0, true);
    brokenLink.samples[0].sampleLink = 7; // the pair is broken: both stay mono, each on its side
    // With the right zone missing, the bank decides: a tone preset gets a mono region set hard
    // left, while in bank 128 the linked right channel is brought in and the region has two
    // channels and no pan.
    const Case cases[] = {
        { "both channels used", stereoSpec (0, true), 1, 2, { "" } },
        { "only the left used in a tone preset", stereoSpec (0, false), 1, 1, { "-100.000" } },
        { "only the left used in a drum kit", stereoSpec (128, false), 1, 2, { "" } },
        { "a left that links elsewhere", brokenLink, 2, 1, { "-100.000", "100.000" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = importSf2Bytes (writeSf2 (c.spec));
        ASSERT_EQ (result.error, "");
        EXPECT_EQ ((int) regionTexts (result.instrument.document).size(), c.regions);
        std::vector<juce::String> pans;
        for (const auto& block : result.instrument.document.blocks)
            if (block.type == SfzHeaderType::region)
                pans.push_back (block.getLastOpcodeValue ("pan"));
        EXPECT_EQ (pans, c.pans);
        // The at() call throws if nothing was decoded, and the test then fails instead of reading
        // past the end.
        const auto& audio = result.instrument.samples.at (0).audio;
        ASSERT_EQ (audio.getNumChannels(), c.channels);
        ASSERT_EQ (audio.getNumSamples(), 1000);
        // The right channel must be the inverted left one, frame by frame, as the spec wrote it.
        if (c.channels == 2)
            for (int i : { 5, 17, 999 })
                EXPECT_FLOAT_EQ (audio.getSample (1, i), -audio.getSample (0, i));
    }
}

TEST (Sf2SampleMapDocumentBuilder, OneWarningNamesWhatThePresetUsesAndIsNotImported)
{
    struct Case
    {
        const char* name;
        std::vector<Sf2Spec::Generator> generators; // on the instrument zone
        // Handled apart from the list of written modulators, because here the bag's index is
        // changed and no modulator is added to the table.
        bool modulators;                            // the zone's bag names one modulator past the table's end
        const char* warning;
        // The empty default lets the cases without modulators leave this field out.
        std::vector<Sf2Spec::Modulator> written = {}; // the zone's modulators in the table
    };
    // Presence alone does not warn: a vibrato depth of 0 is silent in the second case and 50 is
    // named in the third. Filter cutoff and resonance are imported and so do not appear in a
    // warning, even beside features that do.
    const Case cases[] = {
        { "nothing beyond the map and the sound", { G::gen (48, 100), G::gen (38, 1200) }, false, "" },
        { "a filter at its open default and a zero LFO depth", { G::gen (8, 13500), G::gen (6, 0) }, false, "" },
        { "a filter is imported, vibrato is not",
          { G::gen (6, 50), G::gen (8, 2000) },
          false,
          "Not imported from the SoundFont: vibrato LFO.\n" },
        { "modulators, resonance, the modulation LFO and envelope",
          { G::gen (9, 30), G::gen (13, 20), G::gen (11, -1000) },
          true,
          "Not imported from the SoundFont: modulators, modulation LFO, modulation envelope.\n" },
        { "key-scaled envelope, exclusive class, sends",
          { G::gen (40, 50), G::gen (57, 1), G::gen (16, 200) },
          false,
          "Not imported from the SoundFont: key-scaled envelope, exclusive class, reverb and chorus sends.\n" },
        { "a velocity modulator in place of the default one is imported",
          {},
          false,
          "",
          { G::velocityAttenuation (480) } },
        { "another modulator beside it is not",
          {},
          false,
          "Not imported from the SoundFont: modulators.\n",
          { G::velocityAttenuation (480), { 0x0081, 48, 100, 0, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto spec = pianoSpec();
        auto& zone = spec.instruments[0].zones[0];
        zone.insert (zone.begin(), c.generators.begin(), c.generators.end());
        // One list for the instrument's one zone; an empty list writes no modulators.
        spec.instruments[0].modulators = { c.written };
        // The layout gives access to the table bytes between building the spec and writing the
        // file.
        auto layout = sf2Layout (spec);
        // A bag record is 4 bytes, a generator index and a modulator index, and a zone's list ends
        // where the next record's begins. Byte 6 is the low byte of the second record's modulator
        // index, so 1 there makes the first zone's list run from 0 to 1.
        if (c.modulators)
            layout.find ("ibag")->data[6] = 1; // the zone's bag names one modulator
        const auto result = importSf2Bytes (writeSf2 (layout));
        ASSERT_EQ (result.error, "");
        // The whole text is compared, so the order of the names and the closing line break count
        // as well.
        EXPECT_EQ (result.warnings, c.warning);
    }
}

TEST (Sf2SampleMapDocumentBuilder, DrumKitsBuildDrumNotesWithOneLayer)
{
    Sf2Spec spec;
    spec.pool = sinePool (3000, 30.0);
    spec.samples = { { "Kick", 0, 1000, 0, 0, 44100, 36, 0, 0, 1 },
                     { "Snare", 1000, 2000, 0, 0, 44100, 38, 0, 0, 1 },
                     { "Kick Soft", 2000, 3000, 0, 0, 44100, 36, 0, 0, 1 } };
    // Key 36 has a loud zone for 64-127 and a soft one for 1-63, with the snare's zone between
    // them, so grouping by note has to bring together zones that are not neighbours.
    spec.instruments.push_back ({ "Kit",
                                  { { G::range (43, 36, 36), G::range (44, 64, 127), G::gen (53, 0) },
                                    { G::range (43, 38, 38), G::gen (53, 1) },
                                    { G::range (43, 36, 36), G::range (44, 1, 63), G::gen (53, 2) } } });
    // Bank 128 makes this a drum kit; that number alone selects the drums mode.
    spec.presets.push_back ({ "Standard", 0, 128, { { G::gen (41, 0) } } });

    const auto result = importSf2Bytes (writeSf2 (spec));
    ASSERT_EQ (result.error, "");
    const auto& structure = result.instrument.structure;
    EXPECT_EQ (result.instrument.mode, InstrumentPlaybackMode::drums);
    EXPECT_EQ (structure.mode, InstrumentPlaybackMode::drums);
    EXPECT_TRUE (structure.toneGroups.empty());
    // Three regions give two notes, since both kick zones share key 36.
    ASSERT_EQ (structure.drumNotes.size(), 2u);

    // The note's velocity span covers its regions together: 1-63 and 64-127 make 1-127.
    const auto& kick = structure.drumNotes[0];
    EXPECT_EQ (kick.note, 36);
    EXPECT_EQ (std::tie (kick.keyLow, kick.keyHigh, kick.velocityLow, kick.velocityHigh),
               std::make_tuple (36, 36, 1, 127));
    ASSERT_EQ (kick.layers.size(), 1u);
    EXPECT_EQ (kick.layers[0].name, "Layer 1");
    EXPECT_EQ (kick.layers[0].sourceLabel, "Kit");
    // Regions are referred to by their number in the document: 0 is the loud kick and 2 the soft
    // one, and the snare's 1 is left to the other note.
    EXPECT_THAT (kick.layers[0].regions, testing::ElementsAre (velmora::RegionRef{ 0 }, velmora::RegionRef{ 2 }));
    EXPECT_EQ (kick.regions, kick.layers[0].regions);
    EXPECT_EQ (structure.drumNotes[1].note, 38);
}

// A kit's looped zones start as notes that ring until the key is let go; its other zones stay hits, and
// a melodic preset's looped zones say nothing of their trigger.
TEST (Sf2SampleMapDocumentBuilder, LoopedKitZonesPlayUntilTheKeyIsLetGo)
{
    // The same file is built for both banks, so a difference in the result comes from the bank
    // alone.
    for (const auto bank : { 128, 0 })
    {
        SCOPED_TRACE (bank);
        Sf2Spec spec;
        spec.pool = sinePool (2000, 30.0);
        // The hat has loop points and the kick has none; the zones below ask for looping on the
        // hat only.
        spec.samples = { { "Hat", 0, 1000, 100, 900, 44100, 46, 0, 0, 1 },
                         { "Kick", 1000, 2000, 0, 0, 44100, 36, 0, 0, 1 } };
        spec.instruments.push_back ({ "Kit",
                                      { { G::range (43, 46, 46), G::gen (54, 3), G::gen (53, 0) },
                                        { G::range (43, 36, 36), G::gen (53, 1) } } });
        spec.presets.push_back ({ "Standard", 0, (std::uint16_t) bank, { { G::gen (41, 0) } } });

        const auto result = importSf2Bytes (writeSf2 (spec));
        ASSERT_EQ (result.error, "");
        const auto texts = regionTexts (result.instrument.document);
        // The texts are indexed below, so a missing region has to stop the test here.
        ASSERT_EQ (texts.size(), 2u);
        EXPECT_EQ (juce::String (texts[0]).contains ("loop_mode=loop_continuous"), true) << texts[0];
        // The trigger is expected with bank 128 and must be absent with bank 0, while the loop
        // itself is written for both.
        EXPECT_EQ (juce::String (texts[0]).contains ("trigger=attack"), bank == 128) << texts[0];
        EXPECT_FALSE (juce::String (texts[1]).contains ("trigger")) << texts[1];
    }
}

TEST (Sf2SampleMapDocumentBuilder, EachGroupsRegionsStandUnderItsOwnHeader)
{
    Sf2Spec spec;
    spec.pool = sinePool (2000, 30.0);
    spec.samples = { { "a", 0, 1000, 0, 0, 44100, 60, 0, 0, 1 }, { "b", 1000, 2000, 0, 0, 44100, 60, 0, 0, 1 } };
    // Two instruments with one zone each, so a region's label tells which instrument it came from.
    spec.instruments = { { "A", { { G::gen (53, 0) } } }, { "B", { { G::gen (53, 1) } } } };
    // The preset uses A, then B, then A again, so writing regions in zone order would split A's
    // group.
    spec.presets.push_back ({ "P",
                              0,
                              0,
                              { { G::range (43, 0, 40), G::gen (41, 0) },
                                { G::gen (41, 1) },
                                { G::range (43, 41, 127), G::gen (41, 0) } } });

    const auto result = importSf2Bytes (writeSf2 (spec));
    ASSERT_EQ (result.error, "");
    // The third zone's region has moved up to stand beneath A, ahead of B.
    EXPECT_EQ (blockOutline (result.instrument.document), "control group:A region:a region:a group:B region:b");
    ASSERT_EQ (result.instrument.structure.toneGroups.size(), 2u);
    // Region numbers follow the document's order after grouping, so A's two regions are 0 and 1
    // although B's zone came between them.
    EXPECT_THAT (result.instrument.structure.toneGroups[0].regions,
                 testing::ElementsAre (velmora::RegionRef{ 0 }, velmora::RegionRef{ 1 }));
    EXPECT_EQ (result.instrument.samples.size(), 2u); // the second use of "a" shares its file
}

TEST (Sf2SampleMapDocumentBuilder, PresetsThatCannotBeImported)
{
    // An edit to the base file, the preset index to ask for, and the exact error expected.
    struct Case
    {
        const char* name;
        std::function<void (Sf2Spec&)> edit;
        int presetIndex;
        const char* error;
    };
    // Three kinds of failure are kept apart: an index that names no preset, a preset that bears
    // the terminal record's name in upper or lower case, and a preset whose zones all drop out.
    // The base file has a single preset at index 0, so index 1 is the terminal record.
    const Case cases[] = {
        { "the terminal record", [] (Sf2Spec&) {}, 1, "Selected SF2 preset is out of range." },
        { "a negative index", [] (Sf2Spec&) {}, -1, "Selected SF2 preset is out of range." },
        { "a preset named EOP", [] (Sf2Spec& s) { s.presets[0].name = "eop"; }, 0,
          "Selected SF2 preset is not importable." },
        { "a compressed sample", [] (Sf2Spec& s) { s.samples[0].sampleType = 0x11; }, 0, noRegions.toRawUTF8() },
        { "a sample rate of 0", [] (Sf2Spec& s) { s.samples[0].sampleRate = 0; }, 0, noRegions.toRawUTF8() },
        { "a sample named EOS", [] (Sf2Spec& s) { s.samples[0].name = "EOS"; }, 0, noRegions.toRawUTF8() },
        { "an instrument index past the table", [] (Sf2Spec& s) { s.presets[0].zones[0] = { G::gen (41, 1) }; }, 0,
          noRegions.toRawUTF8() },
        { "a sample index past the table", [] (Sf2Spec& s) { s.instruments[0].zones[0] = { G::gen (53, 9) }; }, 0,
          noRegions.toRawUTF8() },
        { "a key range that comes out reversed",
          [] (Sf2Spec& s)
          {
              // The overlap of 80-90 and 10-20 would run from 80 down to 20, so the zone yields no
              // region.
              s.presets[0].zones[0].insert (s.presets[0].zones[0].begin(), G::range (43, 80, 90));
              s.instruments[0].zones[0].insert (s.instruments[0].zones[0].begin(), G::range (43, 10, 20));
          },
          0, noRegions.toRawUTF8() },
        { "more decoded audio than twice the pool",
          [] (Sf2Spec& s)
          {
              // Different end offsets make four further ranges that cannot share a file with the
              // first: 4000 frames, then 3999 down to 3996, together 19990 frames to decode.
              for (int i = 1; i <= 4; ++i)
                  s.instruments[0].zones.push_back ({ G::gen (1, -i), G::gen (53, 0) });
              s.samples[0].end = 4000;
          },
          0, noRegions.toRawUTF8() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto spec = pianoSpec();
        c.edit (spec);
        const auto result = importSf2Bytes (writeSf2 (spec), c.presetIndex);
        // EXPECT rather than ASSERT, so that one wrong message does not hide the cases after it.
        EXPECT_EQ (result.error, c.error);
    }
}

TEST (Sf2SampleMapDocumentBuilder, IndicesPastTheirTablesAreSkipped)
{
    auto layout = sf2Layout (pianoSpec());
    // The preset's bag points far past pbag, and the left sample links past shdr.
    auto& phdr = layout.find ("phdr")->data;
    // A preset header is 38 bytes with its bag index at bytes 24 and 25, low byte first, so these
    // two lines set it to 0x7fff, or 32767.
    phdr[24] = 0xff;
    phdr[25] = 0x7f;
    auto bytes = writeSf2 (layout);
    EXPECT_EQ (importSf2Bytes (bytes).error, noRegions);

    // A second file with bad references the spec can still express: a left sample whose partner
    // does not exist, and an extra zone for a sample past the table.
    auto spec = pianoSpec();
    spec.samples[0].sampleType = 4;
    spec.samples[0].sampleLink = 999;
    // Added after the good zone, so that skipping it can be told from losing the whole instrument.
    spec.instruments[0].zones.push_back ({ G::gen (53, 999) });
    auto layout2 = sf2Layout (spec);
    auto& pbag = layout2.find ("pbag")->data;
    // With a start index of 65535 the preset's zone has no generators to read, so no instrument is
    // found and the import ends in an error.
    pbag[0] = 0xff; // generator index past pgen
    pbag[1] = 0xff;
    EXPECT_EQ (importSf2Bytes (writeSf2 (layout2)).error, noRegions);

    // Starts again from the spec, so the damage done to pbag above is not carried over.
    auto layout3 = sf2Layout (spec);
    auto& ibag = layout3.find ("ibag")->data;
    // The two zones have the records at bytes 0 and 4, so byte 8 begins the terminal record, whose
    // generator index closes the last zone's list.
    ibag[8] = ibag[9] = 0xff; // the last zone's generators run past igen
    // Here the import succeeds: the bad last zone is skipped and the first one still gives a
    // region.
    const auto result = importSf2Bytes (writeSf2 (layout3));
    EXPECT_EQ (result.error, "");
    // The link to sample 999 finds no partner, so the left sample is decoded as mono.
    EXPECT_EQ (result.instrument.samples.at (0).audio.getNumChannels(), 1);
}
} // namespace
