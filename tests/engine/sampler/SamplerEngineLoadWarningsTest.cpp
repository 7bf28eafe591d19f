#include "tests/engine/sampler/SamplerEngineFixture.h"

#include <gmock/gmock.h>

namespace velmora::engine
{
namespace
{
using testing::HasSubstr;
using testing::Not;

juce::String notPlayedLine (const juce::String& warnings)
{
    for (const auto& line : juce::StringArray::fromLines (warnings))
        if (line.startsWith ("Not played by Velmora: "))
            return line;
    return {};
}

// One line names the preprocessor directives the program does not carry out, the headers it does not
// know and the opcodes no reader of the load used: directives, then headers, then opcodes, each sorted
// and named once.
TEST (SamplerEngineLoadWarnings, NameWhatTheFileUsesAndTheProgramDoesNotPlay)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String expected; // the whole line; empty for none
    };

    juce::String manyOpcodes ("<region> sample=sample0.wav");
    for (int i = 0; i < 25; ++i)
        manyOpcodes << " unknown_" << juce::String (i).paddedLeft ('0', 2) << "=1";

    const Case cases[] = {
        { "keyswitches and velocity curves are played, an unknown opcode is not; a define is carried out",
          "#define $KEY 60\n<group> sw_last=36 sw_lokey=36 amp_velcurve_64=0.5 unknown_b=2\n<region> sample=sample0.wav "
          "sw_last=37 lokey=$KEY",
          "Not played by Velmora: unknown_b." },
        { "directives first, then headers without their opcodes (curves are read), then opcodes",
          "<control> #if $A\n<curve> curve_index=7 v000=0 v127=1\n<effect> type=lofi\n#pragma once\n"
          "<group>\n<region> sample=sample0.wav unknown_a=1",
          "Not played by Velmora: #if, #pragma, <effect>, unknown_a." },
        { "a group whose regions are missing names none of its opcodes",
          "<group> lovel=1 hivel=40 cutoff=1000 loop_mode=one_shot unknown_b=1\n#include \"missing.txt\"\n"
          "<group> lovel=41\n<region> sample=sample0.wav",
          {} },
        { "no fragment of an undefined name", "<control> label_cc$F1_ART=Art\n<region> sample=sample0.wav", {} },
        { "at most 20, then the count", manyOpcodes,
          "Not played by Velmora: unknown_00, unknown_01, unknown_02, unknown_03, unknown_04, unknown_05, "
          "unknown_06, unknown_07, unknown_08, unknown_09, unknown_10, unknown_11, unknown_12, unknown_13, "
          "unknown_14, unknown_15, unknown_16, unknown_17, unknown_18, unknown_19 and 5 more." },
        { "what the readers take at every level names nothing",
          "<control> default_path=./ set_cc7=100 set_hdcc10=0.5\n<global> volume=-3 tune=5 transpose=1 bend_up=200 key=60 global_label=Pads\n"
          "<group> group_label=Pads lokey=0 hikey=127 lovel=1 hivel=127 trigger=attack fil_type=lpf_2p cutoff=500 "
          "resonance=3 pitch_keytrack=100 amp_veltrack=50 polyphony=8 note_selfmask=on group=1 off_by=1 "
          "locc1=0 hicc1=127 effect1=20 sustain_sw=on lfo01_freq=2 lfo01_volume=3 cutoff_cc1=1200 "
          "eg01_points=6 eg01_time1=0.1 eg01_level3=0.5 seq_length=2\n"
          "<region> sample=sample0.wav region_label=A pitch_keycenter=60 volume=-1 pan=10 tune=3 offset=10 end=900 "
          "loop_mode=loop_continuous loop_start=0 loop_end=800 off_mode=fast seq_position=1 lorand=0 hirand=0.5 xfin_locc1=0 "
          "xfin_hicc1=10",
          {} },
        { "SFZ v1 envelopes and masters at every level name nothing",
          "<global> ampeg_release=0.4\n<master> volume=-12 ampeg_attack=0.01 fileg_depth=1200 fileg_decay=0.3\n"
          "<group> ampeg_sustain=50 pitcheg_depth=100 pitcheg_attack=0.2 fileg_sustain=20\n"
          "<region> sample=sample0.wav ampeg_release=1 ampeg_hold=0.1 ampeg_decay=0.5 ampeg_delay=0 "
          "pitcheg_decay=0.1 fileg_release=0.2",
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::SamplerEngineFixture f;
        ASSERT_NE (f.prepare (f.writeSfz ("unplayed.sfz", c.text, 1)), nullptr) << f.error;
        EXPECT_EQ (notPlayedLine (f.warnings), c.expected) << f.warnings;
        EXPECT_EQ (f.warnings.indexOf ("Not played"), f.warnings.lastIndexOf ("Not played")) << "one warning";
    }
}

// A file this program saved plays everything it holds: its canonical save, loaded again, names nothing.
TEST (SamplerEngineLoadWarnings, ACanonicalSaveNamesNothing)
{
    test::SamplerEngineFixture f;
    const auto source =
        f.writeSfz ("source.sfz",
                    "<global> brevont_scale_cents=10,0,0,0,0,0,0,0,0,0,0,0 volume=-2\n"
                    "<group> group_label=Lead eg01_points=6 eg02_points=6 fil_type=lpf_4p cutoff=900 amp_veltrack=80 lfo02_freq=3 lfo02_cutoff=300 "
                    "eg01_time1=0.2 eg01_level1=1 eg01_time2=0.5 eg01_level2=0.5 eg01_sustain=2 eg02_time1=0.1 "
                    "eg02_level1=1 eg02_cutoff=1200 pitch_keytrack=50 effect2=30 polyphony=4\n"
                    "<region> sample=sample0.wav lokey=60 hikey=72 end=20000 loop_mode=loop_continuous loop_start=10 "
                    "loop_end=9000 locc64=0 hicc64=63\n"
                    "<group> group_label=Pad trigger=release seq_length=2\n"
                    "<region> sample=sample1.wav seq_position=1\n<region> sample=sample0.wav seq_position=2\n",
                    2);
    f.load (source);

    const auto saved = f.engine->capturePluginDocument ({}, {}, nullptr);
    ASSERT_THAT (saved.toStdString(), HasSubstr ("end=20000"));
    ASSERT_NE (f.prepare (f.temp.writeText ("saved.sfz", saved)), nullptr) << f.error;
    EXPECT_THAT (f.warnings.toStdString(), Not (HasSubstr ("Not played"))) << saved;
}

// The skipped-samples warning names the first ten paths as the file writes them, each once, and tells
// a missing file from one that is there but does not read.
TEST (SamplerEngineLoadWarnings, SkippedSamplesAreNamedAndCounted)
{
    test::SamplerEngineFixture f;
    f.temp.writeText ("Samples/broken.wav", "not audio");

    juce::String text ("<group>\n<region> sample=sample0.wav\n<region> sample=Samples/broken.wav\n");
    for (int i = 1; i <= 11; ++i)
        text << "<region> sample=Samples/gone" << i << ".wav\n";
    text << "<region> sample=Samples/gone1.wav\n"; // the same path again is named once

    ASSERT_NE (f.prepare (f.writeSfz ("missing.sfz", text, 1)), nullptr) << f.error;
    EXPECT_THAT (f.warnings.toStdString(),
                 HasSubstr ("Some samples could not be loaded and were skipped: "
                            "Samples/broken.wav (could not be read), Samples/gone1.wav (not found), "
                            "Samples/gone2.wav (not found), Samples/gone3.wav (not found), "
                            "Samples/gone4.wav (not found), Samples/gone5.wav (not found), "
                            "Samples/gone6.wav (not found), Samples/gone7.wav (not found), "
                            "Samples/gone8.wav (not found), Samples/gone9.wav (not found) "
                            "and 2 more.\n"));

    // Twelve missing samples: the first ten named, then "and 2 more".
    juce::String twelve ("<group>\n<region> sample=sample0.wav\n");
    for (int i = 1; i <= 12; ++i)
        twelve << "<region> sample=lost" << i << ".wav\n";
    ASSERT_NE (f.prepare (f.writeSfz ("twelve.sfz", twelve, 1)), nullptr) << f.error;
    EXPECT_THAT (f.warnings.toStdString(), HasSubstr ("lost10.wav (not found) and 2 more.\n"));
    EXPECT_THAT (f.warnings.toStdString(), Not (HasSubstr ("lost11.wav")));
}
} // namespace
} // namespace velmora::engine
