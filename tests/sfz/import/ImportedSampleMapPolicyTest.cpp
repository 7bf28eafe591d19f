#include "sfz/import/ImportedSampleMapPolicy.h"

#include "tests/support/SfzDocumentChecks.h"
#include "tests/support/SfzTextFixture.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
struct Case
{
    const char* name;
    const char* sfz;
    const char* expected; // describeBlocks with line numbers
};

class ImportedSampleMapPolicyCases : public ::testing::TestWithParam<Case>
{
};

TEST_P (ImportedSampleMapPolicyCases, KeepsOnlyTheSampleMap)
{
    const auto& c = GetParam();
    auto document = test::parseSfzText (c.sfz);
    document.sourceFile = juce::File ("/imports/piano.sfz");

    ImportedSampleMapPolicy::retainSampleMapOnly (document);

    EXPECT_EQ (test::describeBlocks (document), juce::String (c.expected));
    EXPECT_EQ (document.sourceFile, juce::File ("/imports/piano.sfz"));
    EXPECT_EQ (test::findIndexInvariantBreak (document), juce::String());
}

const Case cases[] = {
    { "a region whose sample stands in its group is dropped",
      "<group> group_label=Pads sample=pad.wav cutoff=500\n<region> lokey=60", "<group>@1 | group_label=Pads@1" },
    { "a region keeps only its map opcodes", "<region> sample=a.wav lokey=10 fil2_type=lpf_2p hikey=20 cutoff2=300",
      "<region>@1 | sample=a.wav@1 | lokey=10@1 | hikey=20@1" },
    { "a region keeps how the source plays it: envelope, velocity curve, filter, trigger, round robin",
      "<region> sample=a.wav ampeg_attack=0.1 ampeg_sustain=50 ampeg_release=2 fileg_attack=1 eg01_time1=1 "
      "eg01_shape5=-9 eg02_time1=1 trigger=release seq_length=3 seq_position=2 lorand=0.5 hirand=1 lfo01_freq=5 "
      "amp_veltrack=0 fil_type=lpf_2p cutoff=300 resonance=3 fil_veltrack=1200",
      "<region>@1 | sample=a.wav@1 | ampeg_attack=0.1@1 | ampeg_sustain=50@1 | ampeg_release=2@1 | "
      "eg01_time1=1@1 | eg01_shape5=-9@1 | trigger=release@1 | seq_length=3@1 | seq_position=2@1 | lorand=0.5@1 | "
      "hirand=1@1 | amp_veltrack=0@1 | fil_type=lpf_2p@1 | cutoff=300@1 | resonance=3@1" },
    { "control keeps default_path, an empty control stays",
      "<control> default_path=samples/ set_cc1=64\n<control> set_cc7=100\n<region> sample=a.wav",
      "<control>@1 | default_path=samples/@1\n<control>@2\n<region>@3 | sample=a.wav@3" },
    { "a group loses its round robin",
      "<group> group_label=RR1 seq_position=1 seq_length=2 lorand=0\n<region> sample=a.wav",
      "<group>@1 | group_label=RR1@1\n<region>@2 | sample=a.wav@2" },
    { "an empty sample value is kept", "<region> sample=\nlokey=3", "<region>@1 | sample=@1 | lokey=3@2" },
    { "global and unknown headers go, order and repeats stay",
      "<global> volume=-6 sample=g.wav\n<master> volume=3\n<group>\n<region>\nsample=b.wav\ntune=5\n"
      "pan=-20 ampeg_release=1\ntune=7\n<region> sample=c.wav loop_mode=loop_continuous loop_start=10 loop_end=90 "
      "loop_crossfade=0.1 end=100 offset=4 region_label=C group_label=Cs key=62 lovel=1 hivel=64 "
      "pitch_keycenter=60 pitch_keytrack=50 transpose=1 volume=-3",
      "<group>@3\n"
      "<region>@4 | sample=b.wav@5 | tune=5@6 | pan=-20@7 | ampeg_release=1@7 | tune=7@8\n"
      "<region>@9 | sample=c.wav@9 | loop_mode=loop_continuous@9 | loop_start=10@9 | loop_end=90@9 | "
      "loop_crossfade=0.1@9 | end=100@9 | offset=4@9 | region_label=C@9 | group_label=Cs@9 | key=62@9 | "
      "lovel=1@9 | hivel=64@9 | pitch_keycenter=60@9 | pitch_keytrack=50@9 | transpose=1@9 | volume=-3@9" },
    { "nothing to keep", "<global> sample=a.wav\n<master>", "" },
};

INSTANTIATE_TEST_SUITE_P (Table, ImportedSampleMapPolicyCases, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

} // namespace
} // namespace velmora::sfz
