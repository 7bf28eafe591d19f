#include "sfz/editing/SfzDocumentEditor.h"

#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"
#include "tests/support/SfzDocumentChecks.h"
#include "tests/support/SfzTextFixture.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::sfz
{
namespace
{
using test::print;
using test::printed;

//==============================================================================
struct NormaliseCase
{
    const char* name;
    const char* input;
    const char* expected;
};

class NormaliseRegionLabelGroups : public ::testing::TestWithParam<NormaliseCase>
{
};

TEST_P (NormaliseRegionLabelGroups, GivesLabelledRegionsTheirGroupHeaders)
{
    const auto& c = GetParam();
    auto document = test::parseSfzText (c.input);
    SfzDocumentEditor::normaliseRegionLabelGroups (document);
    EXPECT_EQ (print (document), printed (c.expected));
    EXPECT_EQ (test::findIndexInvariantBreak (document), juce::String());
}

const NormaliseCase normaliseCases[] = {
    { "Pad Lead Pad",
      "<control>\ndefault_path=s/\n<region>\nsample=a.wav group_label=Pad\n<global>\nvolume=-1\n"
      "<region>\nsample=b.wav group_label=Lead\n<region>\nsample=c.wav group_label=Pad\n<region>\nsample=d.wav",
      "<control>\ndefault_path=s/\n<global>\nvolume=-1\n<group>\ngroup_label=Pad\n"
      "<region>\nsample=a.wav group_label=Pad\n<region>\nsample=c.wav group_label=Pad\n"
      "<group>\ngroup_label=Lead\n<region>\nsample=b.wav group_label=Lead\n<region>\nsample=d.wav" },
    { "pad and Pad merge under the first spelling",
      "<region>\nsample=a.wav group_label=pad\n<region>\nsample=b.wav group_label=Pad",
      "<group>\ngroup_label=pad\n<region>\nsample=a.wav group_label=pad\n<region>\nsample=b.wav group_label=Pad" },
    { "a document with a group header is never reorganised",
      "<region>\nsample=x.wav group_label=Y\n<group>\n<region>\nsample=a.wav group_label=X",
      "<region>\nsample=x.wav group_label=Y\n<group>\n<region>\nsample=a.wav group_label=X" },
    { "no labels", "<global>\n<region>\nsample=a.wav", "<global>\n<region>\nsample=a.wav" },
};

INSTANTIATE_TEST_SUITE_P (Table, NormaliseRegionLabelGroups, ::testing::ValuesIn (normaliseCases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

//==============================================================================
struct GroupSettingsCase
{
    const char* name;
    const char* input;
    const char* groupName;
    int velocityLow;
    bool ampOverride;
    bool filterOverride;
    const char* expected;
    int targetBlock; // the block of the expected text that receives the settings; -1 for an unchanged document
};

class SetGroupRuntimeSettings : public ::testing::TestWithParam<GroupSettingsCase>
{
};

TEST_P (SetGroupRuntimeSettings, WritesTheGroupAndClearsItsRegionsOverrides)
{
    const auto& c = GetParam();
    GroupRuntimeSettings settings;
    settings.velocityLow = c.velocityLow;
    settings.ampEnvelopeOverride = c.ampOverride;
    settings.filterEnvelopeOverride = c.filterOverride;
    settings.volumeDb = -4.5;

    auto document = test::parseSfzText (c.input);
    SfzDocumentEditor().setGroupRuntimeSettings (document, c.groupName, settings);

    auto expected = test::parseSfzText (c.targetBlock < 0 ? c.input : c.expected);
    if (c.targetBlock >= 0)
        SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (expected.blocks[(std::size_t) c.targetBlock], settings);

    EXPECT_EQ (print (document), print (expected));
    EXPECT_EQ (test::findIndexInvariantBreak (document), juce::String());
}

const char* const twoGroups =
    "<group>\ngroup_label=A\n<region>\nsample=a.wav amp_veltrack=50 eg01_attack=1 cutoff=300\n"
    "<group>\n<region>\nsample=b.wav amp_veltrack=50 eg01_attack=1 cutoff=300 eg02_decay=2\n"
    "<region>\nsample=c.wav polyphony=2 note_selfmask=off off_mode=normal tune=5";

const GroupSettingsCase groupSettingsCases[] = {
    { "an identity past the last group changes nothing", "<group>\ngroup_label=A\n<region>\nsample=a.wav",
      "__velmora_group_2", 1, false, false, "", -1 },
    { "a blank name changes nothing", "<group>\n<region>\nsample=a.wav polyphony=3", "  ", 1, false, false, "", -1 },
    { "a new label appends a group header", "<group>\ngroup_label=A\n<region>\nsample=a.wav polyphony=3", "Strings", 1,
      false, false, "<group>\ngroup_label=A\n<region>\nsample=a.wav polyphony=3\n<group>\ngroup_label=Strings", 2 },
    { "a new label goes before its first region",
      "<group>\n<region>\nsample=a.wav polyphony=3\n<region>\nsample=b.wav group_label=Solo polyphony=3", " solo ", 1,
      false, false,
      "<group>\n<region>\nsample=a.wav polyphony=3\n<group>\ngroup_label=solo\n"
      "<region>\nsample=b.wav group_label=Solo",
      2 },
    { "an identity clears only its own regions", twoGroups, "__velmora_group_2", 1, true, true,
      "<group>\ngroup_label=A\n<region>\nsample=a.wav amp_veltrack=50 eg01_attack=1 cutoff=300\n"
      "<group>\n<region>\nsample=b.wav\n<region>\nsample=c.wav tune=5",
      2 },
    { "a region's time stop mode stays", "<group>\n<region>\nsample=a.wav off_mode=time off_time=0.5 polyphony=2",
      "__velmora_group_1", 1, false, false, "<group>\n<region>\nsample=a.wav off_time=0.5 off_mode=time", 0 },
    { "without overrides envelopes and filters stay", twoGroups, "__velmora_group_2", 1, false, false,
      "<group>\ngroup_label=A\n<region>\nsample=a.wav amp_veltrack=50 eg01_attack=1 cutoff=300\n"
      "<group>\n<region>\nsample=b.wav eg01_attack=1 cutoff=300 eg02_decay=2\n<region>\nsample=c.wav tune=5",
      2 },
    { "a label reaches its group and regions labelled so",
      "<group>\ngroup_label=Pad\n<region>\nsample=a.wav amp_veltrack=50\n<group>\ngroup_label=Lead\n"
      "<region>\nsample=b.wav amp_veltrack=50 group_label=pad\n<region>\nsample=c.wav amp_veltrack=50",
      "PAD", 1, false, false,
      "<group>\ngroup_label=Pad\n<region>\nsample=a.wav\n<group>\ngroup_label=Lead\n"
      "<region>\nsample=b.wav group_label=pad\n<region>\nsample=c.wav amp_veltrack=50",
      0 },
    { "a narrower group range drops full region pairs",
      "<group>\ngroup_label=Keys\n<region>\nsample=a.wav lovel=1 hivel=127\n<region>\nsample=b.wav lovel=20 "
      "hivel=127\n<region>\nsample=c.wav hivel=abc\n<region>\nsample=d.wav lovel=x hivel=127\n"
      "<region>\nsample=e.wav hivel=100",
      "Keys", 64, false, false,
      "<group>\ngroup_label=Keys\n<region>\nsample=a.wav\n<region>\nsample=b.wav lovel=20 hivel=127\n"
      "<region>\nsample=c.wav hivel=abc\n<region>\nsample=d.wav\n<region>\nsample=e.wav hivel=100",
      0 },
    { "a full group range keeps region pairs", "<group>\ngroup_label=Keys\n<region>\nsample=a.wav lovel=1 hivel=127",
      "Keys", 1, false, false, "<group>\ngroup_label=Keys\n<region>\nsample=a.wav lovel=1 hivel=127", 0 },
    { "labelled regions without headers are normalised first",
      "<region>\nsample=a.wav group_label=Pad polyphony=1\n<region>\nsample=b.wav group_label=Lead polyphony=1", "Lead",
      1, false, false,
      "<group>\ngroup_label=Pad\n<region>\nsample=a.wav group_label=Pad polyphony=1\n"
      "<group>\ngroup_label=Lead\n<region>\nsample=b.wav group_label=Lead",
      2 },
};

INSTANTIATE_TEST_SUITE_P (Table, SetGroupRuntimeSettings, ::testing::ValuesIn (groupSettingsCases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

TEST (SfzDocumentEditor, GroupSettingsOnAnEmptyDocumentAddNothing)
{
    SfzDocument document;
    SfzDocumentEditor().setGroupRuntimeSettings (document, "Pad", GroupRuntimeSettings());
    EXPECT_TRUE (document.blocks.empty());
}

//==============================================================================
TEST (SfzDocumentEditor, GlobalBendRangesAreWholeCents)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double up, down;
        const char* bendUp;
        const char* bendDown;
    } cases[] = {
        { 2.0, 12.5, "200", "-1200" }, { 0.125, 0.005, "13", "-1" }, { -3.0, 0.0, "0", "0" },
        { 0.004, 0.0049, "0", "0" },   { nan, nan, "0", "0" },
    };

    for (const auto& c : cases)
    {
        auto document = test::parseSfzText ("<global>\nbend_up=50\n<region>\nsample=a.wav");
        GroupRuntimeSettings settings;
        settings.bendUp = c.up;
        settings.bendDown = c.down;
        ASSERT_TRUE (SfzDocumentEditor().setGlobalRuntimeSettings (document, settings));
        EXPECT_EQ (document.blocks[0].getLastOpcodeValue ("bend_up"), c.bendUp) << c.up;
        EXPECT_EQ (document.blocks[0].getLastOpcodeValue ("bend_down"), c.bendDown) << c.down;
    }
}

TEST (SfzDocumentEditor, GlobalSettingsKeepTheInstrumentsLevelAndFindTheirHeader)
{
    const struct
    {
        const char* name;
        const char* input;
        double volumeDb, pan;
        const char* expected;
    } cases[] = {
        { "a new global goes after a leading control header",
          "<control>\ndefault_path=x/\n<control>\nset_cc1=3\n<group>\n<region>\nsample=a.wav\n<control>", 0.0, 0.0,
          "<control>\ndefault_path=x/\n<control>\nset_cc1=3\n<global>\nbend_up=200 bend_down=-200\n<group>\n"
          "<region>\nsample=a.wav\n<control>" },
        { "without a control header it goes first", "<region>\nsample=a.wav", 0.0, 0.0,
          "<global>\nbend_up=200 bend_down=-200\n<region>\nsample=a.wav" },
        { "a foreign level survives, a zero pan goes", "<global>\nvolume=-6 pan=10 bend_up=100\n<global>\nvolume=3",
          -6.0, 0.0, "<global>\nvolume=-6 bend_up=200 bend_down=-200\n<global>\nvolume=3" },
        { "level and pan are written with three decimals", "<global>\n<region>\nsample=a.wav", -3.25, 12.0004,
          "<global>\nvolume=-3.25 pan=12 bend_up=200 bend_down=-200\n<region>\nsample=a.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto document = test::parseSfzText (c.input);
        GroupRuntimeSettings settings;
        settings.volumeDb = c.volumeDb;
        settings.pan = c.pan;
        ASSERT_TRUE (SfzDocumentEditor().setGlobalRuntimeSettings (document, settings));
        EXPECT_EQ (print (document), printed (c.expected));
    }

    SfzDocument empty;
    EXPECT_FALSE (SfzDocumentEditor().setGlobalRuntimeSettings (empty, GroupRuntimeSettings()));
    EXPECT_TRUE (empty.blocks.empty());
}

//==============================================================================
MicrotuningScale scaleWithDegree (int degree, double cents)
{
    MicrotuningScale scale;
    scale.cents[(std::size_t) degree] = cents;
    return scale;
}

TEST (SfzDocumentEditor, MicrotuningIsWrittenOnTheFirstGlobalHeader)
{
    const auto zeros = [] (int count)
    {
        juce::StringArray values;
        for (int i = 0; i < count; ++i)
            values.add ("0.000");
        return values;
    };

    auto degrees = zeros (12);
    degrees.set (1, "100.000");
    degrees.set (2, "-12.346");

    auto notes = zeros (128);
    notes.set (64, "150.000");

    auto scale = scaleWithDegree (1, 150.0);
    scale.cents[2] = -12.34567;
    scale.cents[3] = std::numeric_limits<double>::quiet_NaN(); // written as 0, never as "nan"
    scale.noteCents[64] = 150.0;
    scale.noteCents[65] = std::numeric_limits<double>::infinity();
    scale.noteCentsEnabled = true;
    scale.key = 200;

    auto document = test::parseSfzText ("<control>\ndefault_path=x/\n<region>\nsample=a.wav");
    ASSERT_TRUE (SfzDocumentEditor().setMicrotuningScale (document, scale));
    EXPECT_EQ (print (document),
               printed ("<global>\nbrevont_scale_cents=" + degrees.joinIntoString (",") +
                        "\nbrevont_scale_note_cents=" + notes.joinIntoString (",") +
                        "\nbrevont_scale_key=127\n<control>\ndefault_path=x/\n<region>\nsample=a.wav"));

    scale.noteCentsEnabled = false;
    scale.key = -4;
    ASSERT_TRUE (SfzDocumentEditor().setMicrotuningScale (document, scale));
    EXPECT_EQ (document.blocks[0].getLastOpcodeValue ("brevont_scale_cents"), degrees.joinIntoString (","));
    EXPECT_FALSE (document.blocks[0].hasOpcode ("brevont_scale_note_cents"));
    EXPECT_EQ (document.blocks[0].getLastOpcodeValue ("brevont_scale_key"), "0");

    ASSERT_TRUE (SfzDocumentEditor().setMicrotuningScale (document, MicrotuningScale()));
    EXPECT_EQ (print (document), printed ("<global>\n<control>\ndefault_path=x/\n<region>\nsample=a.wav"));
}

TEST (SfzDocumentEditor, ANeutralScaleLeavesADocumentWithoutGlobalAlone)
{
    auto document = test::parseSfzText ("<group>\n<region>\nsample=a.wav");
    const auto before = print (document);
    EXPECT_TRUE (SfzDocumentEditor().setMicrotuningScale (document, MicrotuningScale()));
    EXPECT_EQ (print (document), before);

    SfzDocument empty;
    EXPECT_FALSE (SfzDocumentEditor().setMicrotuningScale (empty, scaleWithDegree (0, 10.0)));
    EXPECT_TRUE (empty.blocks.empty());
}

// The settings writer puts a new global header after the leading control header, the scale writer before
// it; both places must give the same instrument.
TEST (SfzDocumentEditor, BothGlobalPlacementsCompileAlike)
{
    const auto base = test::parseSfzText ("<control>\ndefault_path=samples/\n<group>\n<region>\nsample=a.wav key=60");
    const auto scale = scaleWithDegree (0, 25.0);
    GroupRuntimeSettings settings;
    settings.bendUp = 7.0;

    auto settingsFirst = base;
    ASSERT_TRUE (SfzDocumentEditor().setGlobalRuntimeSettings (settingsFirst, settings));
    ASSERT_TRUE (SfzDocumentEditor().setMicrotuningScale (settingsFirst, scale));
    ASSERT_EQ (settingsFirst.blocks[1].type, SfzHeaderType::global);

    auto scaleFirst = base;
    ASSERT_TRUE (SfzDocumentEditor().setMicrotuningScale (scaleFirst, scale));
    ASSERT_TRUE (SfzDocumentEditor().setGlobalRuntimeSettings (scaleFirst, settings));
    ASSERT_EQ (scaleFirst.blocks[0].type, SfzHeaderType::global);

    const auto a = SfzCompiler().compile (settingsFirst);
    const auto b = SfzCompiler().compile (scaleFirst);
    ASSERT_EQ (a.regions.size(), 1u);
    EXPECT_EQ (a.regions, b.regions);
    EXPECT_TRUE (a.regions[0].microtuning.active);
    EXPECT_TRUE (a.regions[0].samplePath.isNotEmpty());
    EXPECT_EQ (a.regions[0].sampleFile.getParentDirectory().getFileName(), "samples");
}

//==============================================================================
struct TransposeCase
{
    const char* name;
    const char* input;
    const char* groupName;
    int transpose;
    const char* expected; // nullptr: unchanged
};

class BakeGroupMappingTranspose : public ::testing::TestWithParam<TransposeCase>
{
};

TEST_P (BakeGroupMappingTranspose, ShiftsTheGroupsOwnKeysAndKeepsItsLayerEdges)
{
    const auto& c = GetParam();
    auto document = test::parseSfzText (c.input);
    SfzDocumentEditor().bakeGroupMappingTranspose (document, c.groupName, c.transpose);
    EXPECT_EQ (print (document), printed (c.expected != nullptr ? c.expected : c.input));
}

const TransposeCase transposeCases[] = {
    { "three ranges up an octave",
      "<group>\ngroup_label=Keys\n<region>\nsample=a.wav lokey=36 hikey=47 pitch_keycenter=40\n"
      "<region>\nsample=b.wav lokey=48 hikey=59\n<region>\nsample=c.wav lokey=60 hikey=71",
      "Keys", 12,
      "<group>\ngroup_label=Keys\n<region>\nsample=a.wav lokey=24 hikey=35 pitch_keycenter=28\n"
      "<region>\nsample=b.wav lokey=36 hikey=47\n<region>\nsample=c.wav lokey=48 hikey=71" },
    { "a range from the group header stays, the centre moves",
      "<group>\ngroup_label=G lokey=40 hikey=50\n<region>\nsample=a.wav pitch_keycenter=45", "G", 2,
      "<group>\ngroup_label=G lokey=40 hikey=50\n<region>\nsample=a.wav pitch_keycenter=43 lokey=40 hikey=50" },
    { "velocity layers keep their own edges",
      "<group>\ngroup_label=V\n<region>\nsample=a.wav lokey=36 hikey=47 lovel=1 hivel=63\n"
      "<region>\nsample=b.wav lokey=48 hikey=59 lovel=1 hivel=63\n<region>\nsample=c.wav lokey=36 hikey=59 lovel=64",
      "V", 12,
      "<group>\ngroup_label=V\n<region>\nsample=a.wav lokey=24 hikey=35 lovel=1 hivel=63\n"
      "<region>\nsample=b.wav lokey=36 hikey=59 lovel=1 hivel=63\n<region>\nsample=c.wav lokey=36 hikey=59 lovel=64" },
    { "a note name key becomes a number",
      "<group>\ngroup_label=N\n<region>\nsample=a.wav key=c4\n<region>\nsample=b.wav key=D4", "N", 12,
      "<group>\ngroup_label=N\n<region>\nsample=a.wav key=48\n<region>\nsample=b.wav key=50 hikey=62" },
    { "a transpose of -40 shifts by 24 and clamps at 127",
      "<group>\ngroup_label=H\n<region>\nsample=a.wav lokey=100 hikey=110 pitch_keycenter=110\n"
      "<region>\nsample=b.wav lokey=111 hikey=120",
      "H", -40,
      "<group>\ngroup_label=H\n<region>\nsample=a.wav lokey=100 hikey=127 pitch_keycenter=127\n"
      "<region>\nsample=b.wav lokey=127 hikey=127" },
    { "an identity reaches only its group",
      "<group>\n<region>\nsample=a.wav key=60\n<group>\n<region>\nsample=b.wav lokey=60 hikey=61 tune=3\n"
      "<region>\nsample=c.wav lokey=62 hikey=63",
      "__velmora_group_2", 1,
      "<group>\n<region>\nsample=a.wav key=60\n<group>\n<region>\nsample=b.wav lokey=60 hikey=60 tune=3\n"
      "<region>\nsample=c.wav lokey=61 hikey=63" },
    { "an unreadable key is kept",
      "<group>\ngroup_label=U\n<region>\nsample=a.wav lokey=60 hikey=70 pitch_keycenter=abc", "U", -1,
      "<group>\ngroup_label=U\n<region>\nsample=a.wav lokey=60 hikey=70 pitch_keycenter=abc" },
    { "an identity past the last group changes nothing", "<group>\n<region>\nsample=a.wav key=60", "__velmora_group_3",
      5, nullptr },
    { "a transpose of 0 changes nothing", "<group>\ngroup_label=Z\n<region>\nsample=a.wav key=60", "Z", 0, nullptr },
};

INSTANTIATE_TEST_SUITE_P (Table, BakeGroupMappingTranspose, ::testing::ValuesIn (transposeCases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

//==============================================================================
struct OrderCase
{
    const char* name;
    const char* input;
    std::vector<DrumLayerGroupOrder> orders;
    const char* expected; // nullptr: refused, the document unchanged
};

class SetDrumLayerOrders : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P (SetDrumLayerOrders, MovesWholeGroupsOrRefusesUntouched)
{
    const auto& c = GetParam();
    auto document = test::parseSfzText (c.input);
    const auto before = test::describeBlocks (document);

    const auto accepted = SfzDocumentEditor().setDrumLayerOrders (document, c.orders);
    EXPECT_EQ (accepted, c.expected != nullptr);
    if (c.expected != nullptr)
        EXPECT_EQ (print (document), printed (c.expected));
    else
        EXPECT_EQ (test::describeBlocks (document), before);
}

const char* const threeGroups = "<group>\ngroup_label=A\n<region>\nsample=a.wav\n<group>\ngroup_label=B\n"
                                "<region>\nsample=b.wav\n<group>\ngroup_label=C\n<region>\nsample=c.wav";
const char* const fourGroups = "<group>\ngroup_label=A\n<region>\nsample=a.wav\n<group>\ngroup_label=B\n"
                               "<region>\nsample=b.wav\n<group>\ngroup_label=C\n<region>\nsample=c.wav\n"
                               "<group>\ngroup_label=D\n<region>\nsample=d.wav";

const OrderCase orderCases[] = {
    { "positions 2 0 1",
      threeGroups,
      { { 1, 36, 2 }, { 2, 36, 0 }, { 3, 36, 1 } },
      "<group>\ngroup_label=B\n<region>\nsample=b.wav\n<group>\ngroup_label=C\n<region>\nsample=c.wav\n"
      "<group>\ngroup_label=A\n<region>\nsample=a.wav" },
    { "two notes reorder among their own places",
      fourGroups,
      { { 1, 36, 1 }, { 2, 38, 1 }, { 3, 36, 0 }, { 4, 38, 0 } },
      "<group>\ngroup_label=C\n<region>\nsample=c.wav\n<group>\ngroup_label=D\n<region>\nsample=d.wav\n"
      "<group>\ngroup_label=A\n<region>\nsample=a.wav\n<group>\ngroup_label=B\n<region>\nsample=b.wav" },
    { "equal positions keep document order",
      threeGroups,
      { { 3, 60, 0 }, { 1, 60, 1 }, { 2, 60, 1 } },
      "<group>\ngroup_label=C\n<region>\nsample=c.wav\n<group>\ngroup_label=A\n<region>\nsample=a.wav\n"
      "<group>\ngroup_label=B\n<region>\nsample=b.wav" },
    { "an identical duplicate counts once",
      threeGroups,
      { { 1, 36, 1 }, { 2, 36, 0 }, { 1, 36, 1 } },
      "<group>\ngroup_label=B\n<region>\nsample=b.wav\n<group>\ngroup_label=A\n<region>\nsample=a.wav\n"
      "<group>\ngroup_label=C\n<region>\nsample=c.wav" },
    { "regions before the first group stay",
      "<region>\nsample=x.wav\n<group>\ngroup_label=A\n<region>\nsample=a.wav\n<group>\ngroup_label=B",
      { { 1, 36, 1 }, { 2, 36, 0 } },
      "<region>\nsample=x.wav\n<group>\ngroup_label=B\n<group>\ngroup_label=A\n<region>\nsample=a.wav" },
    { "conflicting duplicates", threeGroups, { { 1, 36, 1 }, { 2, 36, 0 }, { 1, 36, 2 } }, nullptr },
    { "a missing group", threeGroups, { { 1, 36, 1 }, { 7, 36, 0 } }, nullptr },
    { "a global header between swapped groups",
      "<group>\ngroup_label=A\n<region>\nsample=a.wav\n<global>\nvolume=-3\n<group>\ngroup_label=B\n"
      "<region>\nsample=b.wav",
      { { 1, 36, 1 }, { 2, 36, 0 } },
      nullptr },
    { "a region after a control header that follows a group",
      "<group>\ngroup_label=A\n<region>\nsample=a.wav\n<control>\ndefault_path=x/\n<region>\nsample=b.wav\n"
      "<group>\ngroup_label=B",
      { { 1, 36, 1 }, { 2, 36, 0 } },
      nullptr },
    { "negative values and group 0", threeGroups, { { 0, 36, 0 }, { 1, -1, 0 } }, nullptr },
    { "a negative position", threeGroups, { { 1, 36, -1 } }, nullptr },
    { "no orders", threeGroups, {}, nullptr },
    { "no groups", "<region>\nsample=a.wav", { { 1, 36, 0 } }, nullptr },
};

INSTANTIATE_TEST_SUITE_P (Table, SetDrumLayerOrders, ::testing::ValuesIn (orderCases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

//==============================================================================
TEST (SfzDocumentEditor, SamplePathNamesARegionBlockByItsOrdinal)
{
    const juce::String input ("<group>\n<region>\nsample=a.wav\n<region>\nkey=3\n<group>\n<region>\nsample=c.wav");
    const struct
    {
        int index;
        const char* path;
        const char* expected; // nullptr: unchanged
    } cases[] = {
        { 0, "/abs/new a.wav",
          "<group>\n<region>\nsample=/abs/new a.wav\n<region>\nkey=3\n<group>\n<region>\nsample=c.wav" },
        { 1, "x.wav",
          "<group>\n<region>\nsample=a.wav\n<region>\nkey=3 sample=x.wav\n<group>\n<region>\nsample=c.wav" },
        { 2, "y.wav", "<group>\n<region>\nsample=a.wav\n<region>\nkey=3\n<group>\n<region>\nsample=y.wav" },
        { 3, "z.wav", nullptr },
        { -1, "z.wav", nullptr },
        { 0, "   ", nullptr },
    };

    for (const auto& c : cases)
    {
        auto document = test::parseSfzText (input);
        SfzDocumentEditor().setRegionSamplePath (document, c.index, c.path);
        EXPECT_EQ (print (document), printed (c.expected != nullptr ? c.expected : input)) << c.index << " " << c.path;
    }
}
} // namespace
} // namespace velmora::sfz
