/*
 * Feeds small XML presets to the reader and checks the plain values it returns, before anything is
 * turned into SFZ. A case usually passes through three helpers: oneSample wraps attribute text in
 * a minimal preset, readText writes that to a file and reads it back, and onlySample picks the
 * sample out of the result. Most tests are tables whose rows hold the attributes and the expected
 * outcome, with SCOPED_TRACE naming the row in a failure. The last test reads a preset with two
 * groups directly, because it is about what groups take from the element around them.
 */
#include "importers/decent/DecentSamplerReader.h"

#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmora::decent
{
namespace
{
using Result = DecentSamplerReader::Result;

constexpr const char* notValid = "The selected file is not a valid Decent Sampler preset.";

// The fixed file name matters: a preset's name comes from it, so "Piano" is expected below without
// standing in any XML.
Result readText (const juce::String& xml)
{
    test::TempFolder temp;
    return DecentSamplerReader().read (temp.writeText ("Piano.dspreset", xml));
}

/** A preset with one group (attributes as given) holding one sample (attributes as given). */
juce::String oneSample (const juce::String& sampleAttributes, const juce::String& groupAttributes = {})
{
    // The path is already written here, so a case must not pass another one; XML does not allow an
    // attribute twice on one element.
    return "<DecentSampler><groups><group " + groupAttributes + "><sample path=\"a.wav\" " + sampleAttributes +
           "/></group></groups></DecentSampler>";
}

// The reference points into the given result, so a caller that keeps it must first store the
// result in a local.
const SampleMapping& onlySample (const Result& r)
{
    // Static, so the reference stays valid after the return. With an unexpected shape the test is
    // marked failed and carries on with default values instead of indexing an empty vector.
    static const SampleMapping none;
    if (r.groups.size() != 1 || r.groups[0].samples.size() != 1)
    {
        ADD_FAILURE() << "expected one group with one sample; error: " << r.error;
        return none;
    }
    return r.groups[0].samples[0];
}

TEST (DecentSamplerReader, StructureAndErrors)
{
    struct Case
    {
        const char* name;
        juce::String xml;
        // An empty text means that reading must succeed.
        const char* error;
        // Left null for rows that only expect an error. An ASSERT in here leaves just this
        // function, so the remaining rows still run.
        std::function<void (const Result&)> check;
    };

    const Case cases[] = {
        { "lower-case root and element names",
          "<decentsampler><GROUPS><group><Sample path='a.wav'/></group></GROUPS></decentsampler>", "",
          [] (const Result& r)
          {
              EXPECT_EQ (r.name, "Piano");
              ASSERT_EQ (r.groups.size(), 1u);
              EXPECT_EQ (r.groups[0].samples.size(), 1u);
          } },
        { "another root", "<DecentSamplerPreset><groups><group/></groups></DecentSamplerPreset>", notValid, nullptr },
        { "not XML", "DecentSampler", notValid, nullptr },
        { "external DTD",
          "<!DOCTYPE DecentSampler SYSTEM \"other.dtd\"><DecentSampler><groups><group/></groups></DecentSampler>",
          notValid, nullptr },
        { "entity",
          "<!DOCTYPE d [<!ENTITY a \"x\">]><DecentSampler><groups><group name='&a;'/></groups></DecentSampler>",
          notValid, nullptr },
        { "no groups element", "<DecentSampler><group/></DecentSampler>",
          "The Decent Sampler preset does not contain sample groups.", nullptr },
        { "groups without a group", "<DecentSampler><groups><sample path='a.wav'/></groups></DecentSampler>",
          "The Decent Sampler preset does not contain groups.", nullptr },
        { "only the first groups element counts",
          "<DecentSampler><groups><group name='A'/></groups><groups><group name='B'/></groups></DecentSampler>", "",
          [] (const Result& r)
          {
              ASSERT_EQ (r.groups.size(), 1u);
              EXPECT_EQ (r.groups[0].name, "A");
          } },
        { "unnamed groups are numbered by position, empty groups kept",
          "<DecentSampler><groups><group name=' Keys '/><group name='  '/><group/></groups></DecentSampler>", "",
          [] (const Result& r)
          {
              ASSERT_EQ (r.groups.size(), 3u);
              EXPECT_EQ (r.groups[0].name, "Keys");
              EXPECT_EQ (r.groups[1].name, "Group 2");
              EXPECT_EQ (r.groups[2].name, "Group 3");
              EXPECT_TRUE (r.groups[2].samples.empty());
          } },
        { "samples without a path are skipped with a warning",
          "<DecentSampler><groups><group name='G'><sample/><sample path='  '/><sample path=' b.wav "
          "'/></group></groups></DecentSampler>",
          "",
          [] (const Result& r)
          {
              // One line for each skipped sample, led by the group's name. A path of blanks counts
              // as no path, while " b.wav " is trimmed and kept.
              EXPECT_EQ (r.warnings, "G: sample without a path was skipped.\nG: sample without a path was skipped.\n");
              ASSERT_EQ (onlySample (r).path, "b.wav");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = readText (c.xml);
        EXPECT_EQ (r.error, c.error);
        if (c.check)
            c.check (r);
    }

    // A default-constructed File names nothing, and the folder below exists but is not a file;
    // both give the same message.
    EXPECT_EQ (DecentSamplerReader().read (juce::File()).error, "Decent Sampler preset was not found.");
    test::TempFolder temp;
    EXPECT_EQ (DecentSamplerReader().read (temp.getFolder()).error, "Decent Sampler preset was not found.");
}

TEST (DecentSamplerReader, SampleDefaultsAndConversions)
{
    // The sample has nothing but its path here, so every value checked below is the reader's own
    // default.
    const auto defaults = readText (oneSample (""));
    const auto& d = onlySample (defaults);
    EXPECT_EQ (d.rootNote, 60);
    EXPECT_EQ (d.lowNote, 0);
    EXPECT_EQ (d.highNote, 127);
    EXPECT_EQ (d.lowVelocity, 0);
    EXPECT_EQ (d.highVelocity, 127);
    EXPECT_EQ (d.startFrame, 0);
    // A missing end stays empty, which is different from end='0'; a row below expects that one to
    // hold the value 0.
    EXPECT_FALSE (d.endFrame.has_value());
    EXPECT_FALSE (d.isLoopEnabled);
    EXPECT_EQ (d.loopStartFrame, 0);
    EXPECT_EQ (d.loopEndFrame, 0);
    EXPECT_EQ (d.tuningSemitones, 0.0);
    EXPECT_EQ (d.volumeDb, 0.0);
    EXPECT_EQ (d.pan, 0.0);
    EXPECT_TRUE (d.isPitchKeyTracked);
    EXPECT_EQ (d.trigger, "attack");
    EXPECT_EQ (d.sequenceLength, 0);
    EXPECT_EQ (d.sequencePosition, 0);

    struct Case
    {
        const char* attributes;
        std::function<void (const SampleMapping&)> check;
    };

    // A volume without a dB suffix is a linear gain, so 0.5 becomes 20 * log10 (0.5), about -6.02
    // dB.
    const double halfGainDb = 20.0 * std::log10 (0.5);

    // The volume rows cover both notations. With a dB suffix in either letter case the number is
    // taken as decibels, and a lone "dB" gives 0. Without it the number is a gain: 2 gives about
    // +6.02 dB, while zero, negative and empty values have no logarithm to use and give -96 dB.
    const Case cases[] = {
        { "volume='-3dB'", [] (const SampleMapping& s) { EXPECT_DOUBLE_EQ (s.volumeDb, -3.0); } },
        { "volume=' -3 DB '", [] (const SampleMapping& s) { EXPECT_DOUBLE_EQ (s.volumeDb, -3.0); } },
        { "volume='dB'", [] (const SampleMapping& s) { EXPECT_DOUBLE_EQ (s.volumeDb, 0.0); } },
        { "volume='0.5'", [&] (const SampleMapping& s) { EXPECT_DOUBLE_EQ (s.volumeDb, halfGainDb); } },
        { "volume='0'", [] (const SampleMapping& s) { EXPECT_EQ (s.volumeDb, -96.0); } },
        { "volume='-1'", [] (const SampleMapping& s) { EXPECT_EQ (s.volumeDb, -96.0); } },
        { "volume=''", [] (const SampleMapping& s) { EXPECT_EQ (s.volumeDb, -96.0); } },
        { "volume='2'", [] (const SampleMapping& s) { EXPECT_NEAR (s.volumeDb, 6.0206, 1e-4); } },
        { "start='99.5' end='0'",
          [] (const SampleMapping& s)
          {
              // Frame positions are rounded, with halves going away from zero: 99.5 becomes 100
              // here and -2.5 becomes -3 in the next row.
              EXPECT_EQ (s.startFrame, 100);
              ASSERT_TRUE (s.endFrame.has_value());
              EXPECT_EQ (*s.endFrame, 0);
          } },
        { "start='-2.5' loopStart='1e3' loopEnd='99999999999'",
          [] (const SampleMapping& s)
          {
              EXPECT_EQ (s.startFrame, -3);
              EXPECT_EQ (s.loopStartFrame, 1000);
              // Too large for an int, so the value stops at the largest one.
              EXPECT_EQ (s.loopEndFrame, 2147483647);
          } },
        { "rootNote='60.7' loNote='C3' hiNote='-2147483649' loVel=' 5x'",
          [] (const SampleMapping& s)
          {
              // Notes are cut to whole numbers rather than rounded like frames, so 60.7 stays 60.
              // Note names are not understood, so C3 reads as 0, and text after the digits is
              // ignored, so " 5x" reads as 5.
              EXPECT_EQ (s.rootNote, 60);
              EXPECT_EQ (s.lowNote, 0);
              // Held at the smallest int and not limited to 0..127 by the reader. It is written as
              // a subtraction because 2147483648 does not fit an int literal.
              EXPECT_EQ (s.highNote, -2147483647 - 1);
              EXPECT_EQ (s.lowVelocity, 5);
          } },
        { "rootNote='' trigger=''",
          [] (const SampleMapping& s)
          {
              // An attribute that is present but empty does not bring back the default: the root
              // note is 0 instead of 60, and the trigger is empty instead of "attack".
              EXPECT_EQ (s.rootNote, 0);
              EXPECT_EQ (s.trigger, "");
          } },
        { "trigger=' Release ' tuning='-0.25' pan='-30'",
          [] (const SampleMapping& s)
          {
              EXPECT_EQ (s.trigger, "release");
              EXPECT_DOUBLE_EQ (s.tuningSemitones, -0.25);
              EXPECT_DOUBLE_EQ (s.pan, -30.0);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto r = readText (oneSample (c.attributes));
        c.check (onlySample (r));
    }
}

TEST (DecentSamplerReader, LoopSwitchKeyTrackingAndSequencePrecedence)
{
    for (const auto* on : { "true", "Yes", "1", " t" })
    {
        SCOPED_TRACE (on);
        // The temporary result lives until the end of the full expression, so reading the flag
        // through onlySample's reference works without a local.
        EXPECT_TRUE (onlySample (readText (oneSample (juce::String ("loopEnabled='") + on + "'"))).isLoopEnabled);
    }

    // "on" is not among the accepted words and leaves the loop off, just like empty text.
    for (const auto* off : { "false", "on", "", "0" })
    {
        SCOPED_TRACE (off);
        EXPECT_FALSE (onlySample (readText (oneSample (juce::String ("loopEnabled='") + off + "'"))).isLoopEnabled);
    }

    struct Case
    {
        const char* name;
        const char* sample;
        const char* group;
        bool tracks;
        int length, position;
        // Rows that leave this out expect the default mode.
        SequenceMode mode = SequenceMode::always;
    };
    constexpr auto rr = SequenceMode::roundRobin;

    // The sequence rows show when a sample takes the group's values. With its own seqMode,
    // position 2 keeps length 0 although the group says 4. Without one, position 3 joins the
    // group's length and gives 4 and 3. A negative length becomes 0 and leaves the position alone.
    const Case cases[] = {
        { "sample 0 beats group 1", "pitchKeyTrack='0'", "pitchKeyTrack='1'", false, 0, 0 },
        { "group 0.5 tracks", "", "pitchKeyTrack='0.5'", true, 0, 0 },
        { "group 0 is inherited", "", "pitchKeyTrack='0'", false, 0, 0 },
        { "own pair kept when not 0,0", "seqMode='round_robin' seqPosition='2'", "seqMode='round_robin' seqLength='4'",
          true, 0, 2, rr },
        { "0,0 takes the group's pair", "", "seqMode='round_robin' seqLength='4'", true, 4, 0, rr },
        { "a position in the group's sequence", "seqPosition='3'", "seqMode='round_robin' seqLength='4'", true, 4, 3,
          rr },
        { "mode is lower-cased", "seqMode='RoundRobin' seqLength='3' seqPosition='1'", "", true, 3, 1, rr },
        { "other modes read nothing", "seqMode='always' seqLength='3'", "", true, 0, 0 },
        { "random reads its pair too", "seqMode='random' seqLength='3' seqPosition='2'", "", true, 3, 2,
          SequenceMode::random },
        { "always overrides the group's mode", "seqMode='always'", "seqMode='random'", true, 0, 0 },
        { "negatives become 0", "seqMode='roundrobin' seqLength='-3' seqPosition='2'", "", true, 0, 2, rr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = readText (oneSample (c.sample, c.group));
        const auto& s = onlySample (r);
        EXPECT_EQ (s.isPitchKeyTracked, c.tracks);
        EXPECT_EQ (s.sequenceLength, c.length);
        EXPECT_EQ (s.sequencePosition, c.position);
        EXPECT_EQ (s.sequenceMode, c.mode);
    }
}

TEST (DecentSamplerReader, GroupValuesAndSharedEnvelope)
{
    const auto r = readText ("<DecentSampler><groups attack='0.1' release='2' volume='3dB'>"
                             "<group volume='0.5' pan='10' groupTuning='-1.5' pitchKeyTrack='0' release='0.5'/>"
                             "<group/></groups></DecentSampler>");
    ASSERT_EQ (r.groups.size(), 2u);

    const auto& a = r.groups[0];
    // Just the group's own gain of 0.5. Adding the outer 3 dB would give about -3.02.
    EXPECT_NEAR (*a.volumeDb, -6.0206, 1e-4);
    EXPECT_EQ (*a.pan, 10.0);
    EXPECT_EQ (*a.tuningSemitones, -1.5);
    EXPECT_EQ (*a.isPitchKeyTracked, false);
    // Taken from the enclosing groups element, as this group sets no attack. Its own release of
    // 0.5 wins over the outer 2, and decay, given in neither place, stays empty.
    EXPECT_EQ (*a.attack, 0.1);
    EXPECT_EQ (*a.release, 0.5);
    EXPECT_FALSE (a.decay.has_value());

    const auto& b = r.groups[1];
    EXPECT_FALSE (b.volumeDb.has_value()); // the groups element's own volume is not read
    EXPECT_FALSE (b.pan.has_value());
    EXPECT_FALSE (b.isPitchKeyTracked.has_value());
    EXPECT_EQ (*b.release, 2.0);
}
} // namespace
} // namespace velmora::decent
