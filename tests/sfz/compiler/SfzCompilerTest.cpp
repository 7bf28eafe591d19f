#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>

namespace velmora::sfz
{
namespace
{
const juce::File fixtureFile ("/virtual/inst/piano.sfz");

constexpr const char* unsupportedHeader = "Unsupported SFZ headers were ignored during import.\n";
constexpr const char* missingSample = "Some regions were skipped because they do not define a sample.\n";

SfzCompiler::Result compileText (const char* text, const juce::File& source = fixtureFile)
{
    const auto parsed = SfzParser().parseText (juce::String (juce::CharPointer_UTF8 (text)), source);
    EXPECT_TRUE (parsed.error.isEmpty()) << parsed.error;
    return SfzCompiler().compile (parsed.document);
}

std::string number (double value)
{
    std::ostringstream out;
    out << std::setprecision (12) << value;
    return out.str();
}

std::string range (double low, double high)
{
    return number (low) + ".." + number (high);
}

using Fields = std::map<std::string, std::string>;

void addEnvelope (Fields& fields, const std::string& name, const FlexEnvelopeSettings& e)
{
    const std::pair<const char*, double> values[] = {
        { "delay", e.delay },       { "attack", e.attack },   { "attackShape", e.attackShape },
        { "hold", e.hold },         { "decay1", e.decay1 },   { "decay1Shape", e.decay1Shape },
        { "sustain1", e.sustain1 }, { "decay2", e.decay2 },   { "decay2Shape", e.decay2Shape },
        { "sustain2", e.sustain2 }, { "release", e.release }, { "releaseShape", e.releaseShape },
    };

    for (const auto& [field, value] : values)
        fields[name + "." + field] = number (value);
}

/** Every field of a compiled region and of its row, by a short name, so a table row states only the
    fields its rule is about and a failure prints the whole region. */
Fields describe (const EffectiveRegion& r, const RegionEditState& row)
{
    Fields f;
    f["sample"] = r.samplePath.toStdString();
    f["file"] = r.sampleFile.getFullPathName().toStdString();
    f["groupId"] = r.groupId.toStdString();
    f["groupLabel"] = r.groupLabel.toStdString();
    f["key"] = range (r.keyLow, r.keyHigh);
    f["vel"] = range (r.velocityLow, r.velocityHigh);
    f["root"] = number (r.pitchKeycenter);
    f["keytrack"] = number (r.pitchKeytrackCentsPerKey);
    f["transpose"] = number (r.transpose);
    f["tune"] = number (r.tuneCents);
    f["volume"] = number (r.volumeDb);
    f["pan"] = number (r.pan);
    f["offset"] = std::to_string (r.offset);
    f["end"] = r.end ? std::to_string (*r.end) : "none";
    f["trigger"] = number (r.trigger);
    f["oneShot"] = number (r.oneShot);
    f["ownLoopMode"] = number (r.ownLoopModeOverridesOneShot);
    f["seq"] = number (r.seqPosition) + "/" + number (r.seqLength);
    f["seqRR"] = number (r.sequentialRoundRobin);
    f["rand"] = range (r.randomLow, r.randomHigh);
    f["randRR"] = number (r.randomRoundRobin);
    f["cc"] = number (r.ccTriggerController) + ":" + range (r.ccTriggerLow, r.ccTriggerHigh);

    std::string conditions;
    for (const auto& c : r.ccConditions)
        conditions += (conditions.empty() ? "" : ",") + number (c.controller) + ":" + range (c.low, c.high) +
                      (c.fromGroup ? "g" : "");
    f["conds"] = conditions;

    const auto& xf = r.ccCrossfade;
    f["xf.curve"] = xf.curve == CcCrossfadeCurve::gain ? "gain" : "power";
    f["xf.in"] = xf.hasFadeIn ? range (xf.fadeInLow, xf.fadeInHigh) : "none";
    f["xf.out"] = xf.hasFadeOut ? range (xf.fadeOutLow, xf.fadeOutHigh) : "none";

    addEnvelope (f, "amp", r.ampEnvelope);
    addEnvelope (f, "env2", r.filterEnvelopes[0]);
    addEnvelope (f, "env3", r.filterEnvelopes[1]);

    for (int i = 0; i < 2; ++i)
    {
        const auto& filter = r.filters[(size_t) i];
        const auto name = "f" + std::to_string (i + 1);
        f[name + ".type"] = number (filter.type);
        f[name + ".cutoff"] = number (filter.cutoff);
        f[name + ".res"] = number (filter.resonance);
        f[name + ".depth"] = number (filter.depth);
    }

    f["loop"] = r.loopEnabled ? std::to_string (r.loopStart) + ".." + std::to_string (r.loopEnd) : "off";
    // The bounds a loop takes from its sample file, and the ones it keeps from the text meanwhile.
    f["loop.fromSample"] = std::string (r.loopStartFromSample ? "start" : "") + (r.loopEndFromSample ? "end" : "");
    f["loop.given"] = std::to_string (r.loopStart) + ".." + std::to_string (r.loopEnd);
    f["block"] = number (r.regionBlockIndex);

    const auto& t = r.microtuning;
    f["tuning.active"] = number (t.active);
    f["tuning.key"] = number (t.key);
    f["tuning.perNote"] = number (t.noteCentsEnabled);
    f["tuning.c0"] = number (t.cents[0]);
    f["tuning.c1"] = number (t.cents[1]);
    f["tuning.c11"] = number (t.cents[11]);
    f["tuning.n1"] = number (t.noteCents[1]);
    f["tuning.n2"] = number (t.noteCents[2]);

    f["row.index"] = number (row.regionIndex);
    f["row.block"] = number (row.regionBlockIndex);
    f["row.name"] = row.name.toStdString();
    f["row.center"] = number (row.keyCenter);
    f["row.key"] = range (row.keyLow, row.keyHigh);
    f["row.vel"] = range (row.velocityLow, row.velocityHigh);
    f["row.volume"] = number (row.volumeDb);
    f["row.pan"] = number (row.pan);
    f["row.tune"] = number (row.tuneCents);
    f["row.offset"] = number (row.offset);
    f["row.rr"] = number (row.roundRobinPosition);
    f["row.cc"] = number (row.ccController) + ":" + range (row.ccLow, row.ccHigh);
    f["row.xf"] = row.ccCrossfade == r.ccCrossfade ? "same" : "differs";
    f["row.path"] = row.samplePath.toStdString();
    f["row.missing"] = number (row.sampleMissing);
    return f;
}

std::string print (const Fields& fields)
{
    std::string text;
    for (const auto& [name, value] : fields)
        text += "  " + name + "=" + value + "\n";
    return text;
}

struct Case
{
    const char* name;
    const char* sfz;
    /** Blank-separated name=value pairs that the last compiled region must show; a value holding
        blanks is written in double quotes. */
    const char* expected;
};

void checkLastRegion (const Case& c)
{
    SCOPED_TRACE (c.name);
    const auto result = compileText (c.sfz);
    ASSERT_FALSE (result.regions.empty());
    ASSERT_EQ (result.regions.size(), result.structure.regions.size());

    const auto fields = describe (result.regions.back(), result.structure.regions.back());
    for (const auto& token : juce::StringArray::fromTokens (c.expected, " ", "\""))
    {
        const auto name = token.upToFirstOccurrenceOf ("=", false, false).toStdString();
        const auto expected = token.fromFirstOccurrenceOf ("=", false, false).unquoted().toStdString();
        const auto found = fields.find (name);
        ASSERT_NE (found, fields.end()) << "no field " << name;
        EXPECT_EQ (found->second, expected) << name << " of\n" << print (fields);
    }
}

void checkCases (const Case* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        checkLastRegion (cases[i]);
}

template <size_t count>
void checkCases (const Case (&cases)[count])
{
    checkCases (cases, count);
}

TEST (SfzCompiler, InnermostLevelWins)
{
    const Case cases[] = {
        { "region over group over global",
          "<global> lokey=10 hikey=90 pitch_keycenter=30\n<group> lokey=20\n<region> sample=a.wav hikey=80",
          "key=20..80 root=30" },
        { "an empty region value is dropped: the global one holds", "<global> lokey=40\n<region> sample=a.wav\nlokey=",
          "key=40..127" },
        { "key expands where it stands, a later lokey wins", "<region> sample=a.wav key=62 lokey=60",
          "key=60..62 root=62" },
        { "an earlier lokey is overridden by key", "<region> sample=a.wav lokey=60 key=62", "key=62..62 root=62" },
        { "key of the group", "<group> key=50\n<region> sample=a.wav", "key=50..50 root=50" },
        { "several globals merge", "<global> lokey=10\n<global> hikey=90 lokey=15\n<region> sample=a.wav",
          "key=15..90" },
        { "each group header empties the group level",
          "<group> lokey=10\n<region> sample=a.wav\n<group> hikey=90\n<region> sample=b.wav",
          "key=0..90 groupId=__velmora_group_2" },
        { "a global after a group does not end the group",
          "<group> group_label=Pads lovel=5\n<global> hivel=100\n<region> sample=a.wav",
          "vel=5..100 groupId=__velmora_group_1 groupLabel=Pads" },
        { "before any group: an identity that addresses no group block",
          "<global> group_label=G\n<region> sample=a.wav group_label=R\n<group> volume=6",
          "groupId=__velmora_group_0 groupLabel=" },
        { "group label is trimmed and read from the group only",
          "<group> group_label=\"  Strings  \"\n<region> sample=a.wav group_label=R", "groupLabel=Strings" },
        { "control opcodes are not inherited", "<control> lokey=30\n<region> sample=a.wav", "key=0..127" },
        { "unknown headers are ignored", "<effect> lokey=50\n<region> sample=a.wav", "key=0..127" },
        { "sample from the group", "<group> sample=g.wav\n<region> lokey=1", "sample=g.wav" },
        { "sample path normalised", "<region> sample=\"Samples\\\\Piano\\C4.wav\"", "sample=Samples/Piano/C4.wav" },
        { "default path from the control header", "<control> default_path=samples/\n<region> sample=a.wav",
          "file=/virtual/inst/samples/a.wav" },
        { "default path elsewhere is not used", "<global> default_path=other/\n<region> sample=a.wav",
          "file=/virtual/inst/a.wav" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, KeyVelocityAndRootRanges)
{
    const Case cases[] = {
        { "keys swapped", "<region> sample=a.wav lokey=70 hikey=60", "key=60..70 root=60" },
        { "velocities swapped", "<region> sample=a.wav lovel=100 hivel=20", "vel=20..100" },
        { "velocity clamped", "<region> sample=a.wav lovel=300", "vel=127..127" },
        { "note names", "<region> sample=a.wav lokey=c4 hikey=C#5", "key=60..73" },
        { "a key without a number is dropped, a velocity reads its leading number",
          "<region> sample=a.wav lokey=abc hivel=1.5", "key=0..127 vel=0..1" },
        { "long digit strings saturate", "<region> sample=a.wav hikey=99999999999999999999 lovel=-99999999999",
          "key=0..127 vel=0..127" },
        { "one-key region plays its key", "<region> sample=a.wav lokey=50 hikey=50", "root=50" },
        { "a root opcode at any level is used", "<group> pitch_keycenter=xyz\n<region> sample=a.wav lokey=50 hikey=50",
          "root=60" },
        { "a root note name", "<region> sample=a.wav pitch_keycenter=C3", "root=48" },
        { "wide range without root", "<region> sample=a.wav lokey=40 hikey=50", "root=60" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, AdditiveAndRegionOnlyOpcodes)
{
    const Case cases[] = {
        { "transpose adds global and region, not group",
          "<global> transpose=2\n<group> transpose=5\n<region> sample=a.wav transpose=1", "transpose=3" },
        { "tune adds global and region, not group",
          "<global> tune=-10\n<group> tune=1000\n<region> sample=a.wav tune=25", "tune=15 row.tune=25" },
        { "a text that is not a number adds nothing", "<global> tune=10\n<region> sample=a.wav tune=abc", "tune=10" },
        { "a number with a unit", "<region> sample=a.wav tune=5cents", "tune=5" },
        { "a non-finite level adds nothing", "<global> transpose=2\n<region> sample=a.wav transpose=nan",
          "transpose=2" },
        { "a sum beyond the range reads as none", "<global> transpose=1e308\n<region> sample=a.wav transpose=1e308",
          "transpose=0" },
        { "an empty level adds nothing", "<global> transpose=2\n<region> sample=a.wav\ntranspose=", "transpose=2" },
        { "group volume is not the region's", "<group> volume=-6\n<region> sample=a.wav", "volume=0 row.volume=0" },
        { "region volume is not clamped, its row is", "<region> sample=a.wav volume=30", "volume=30 row.volume=24" },
        { "infinite volume reads as none", "<region> sample=a.wav volume=-inf", "volume=0" },
        // A trim reaches twice the range: with a group's pan it still adds up to one within the range.
        { "pan clamped", "<region> sample=a.wav pan=-250", "pan=-200 row.pan=-100" },
        { "group pan is not the region's", "<group> pan=50\n<region> sample=a.wav", "pan=0" },
        { "keytrack rounds half away from zero", "<region> sample=a.wav pitch_keytrack=12.5", "keytrack=13" },
        { "negative keytrack", "<region> sample=a.wav pitch_keytrack=-12.5", "keytrack=0" },
        { "keytrack clamped", "<region> sample=a.wav pitch_keytrack=300", "keytrack=200" },
        { "keytrack of the group is not the region's", "<group> pitch_keytrack=50\n<region> sample=a.wav",
          "keytrack=-1" },
        { "empty keytrack", "<region> sample=a.wav\npitch_keytrack=", "keytrack=-1" },
        { "infinite keytrack", "<region> sample=a.wav pitch_keytrack=inf", "keytrack=-1" },
    };
    checkCases (cases);
}

// A file whose global says its regions layer as SFZ does (a save of a file written for other players)
// reads a region's own value as replacing its group's and the global one, the trim being what it adds
// to the group's settings; its row shows the value it states. Without the word, the earlier saves'
// adding layers hold.
TEST (SfzCompiler, ReplacingLayersOfASavedFileForOtherPlayers)
{
    const Case cases[] = {
        { "a region's tune replaces its group's",
          "<global> brevont_sfz_layering=replace tune=-10\n<group> tune=30\n<region> sample=a.wav tune=10",
          "tune=-20 row.tune=10" },
        { "a group's tune replaces the global one", "<global> brevont_sfz_layering=replace tune=-10\n<group> tune=30\n<region> sample=a.wav",
          "tune=0 row.tune=0" },
        { "the global pitch reaches a region under a group that states none",
          "<global> brevont_sfz_layering=replace tune=-1200\n<group>\n<region> sample=a.wav transpose=12",
          "tune=-1200 transpose=12 row.tune=0" },
        { "a region's volume replaces the group's and the global one, the kept level added",
          "<global> brevont_sfz_layering=replace volume=-1 brevont_region_level=-6\n<group> volume=-3\n"
          "<region> sample=a.wav volume=2",
          "volume=0 row.volume=2" },
        { "a region's pan replaces the global one", "<global> brevont_sfz_layering=REPLACE pan=30\n<group>\n<region> sample=a.wav pan=-20",
          "pan=-50 row.pan=-20" },
        { "a saved file without the word adds the layers",
          "<global> tune=-10\n<group> tune=30\n<region> sample=a.wav tune=10", "tune=0 row.tune=10" },
        { "another word adds them too", "<global> brevont_sfz_layering=add volume=-1\n<group> volume=-3\n<region> sample=a.wav volume=2",
          "volume=2 row.volume=2" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, TriggerOffsetAndRoundRobin)
{
    const Case cases[] = {
        { "release", "<region> sample=a.wav trigger=release", "trigger=1" },
        { "first", "<group> trigger=first\n<region> sample=a.wav", "trigger=2" },
        { "legato", "<region> sample=a.wav trigger=legato", "trigger=3" },
        { "one_shot in capitals", "<region> sample=a.wav trigger=One_Shot", "trigger=4 oneShot=1" },
        { "oneshot", "<region> sample=a.wav trigger=oneshot", "trigger=4 oneShot=1" },
        { "attack plays as long as it is held", "<region> sample=a.wav", "trigger=0 oneShot=0" },
        { "other words attack", "<region> sample=a.wav trigger=sometimes", "trigger=0" },
        { "negative offset", "<region> sample=a.wav offset=-5", "offset=0 row.offset=0" },
        { "group offset", "<group> offset=1000\n<region> sample=a.wav", "offset=1000 row.offset=1000" },
        { "offset that is not an integer", "<region> sample=a.wav offset=12k", "offset=0" },
        { "no end", "<region> sample=a.wav", "end=none" },
        { "end of the group, kept as written", "<group> end=99999\n<region> sample=a.wav", "end=99999" },
        { "the region's end wins", "<global> end=10\n<group> end=20\n<region> sample=a.wav end=999", "end=999" },
        { "an end below the offset is kept for the voice to silence", "<region> sample=a.wav offset=500 end=-1",
          "end=-1 offset=500" },
        { "an end that is not an integer", "<region> sample=a.wav end=1.5k", "end=none" },
        { "an empty end hides the group's", "<group> end=20\n<region> sample=a.wav end=", "end=none" },
        { "lorand alone", "<region> sample=a.wav lorand=0.7", "rand=0.7..1 randRR=1 seqRR=0" },
        { "random bounds clamped", "<region> sample=a.wav lorand=-1 hirand=2", "rand=0..1 randRR=1" },
        { "no random opcodes", "<region> sample=a.wav", "rand=0..1 randRR=0" },
        { "seq_length alone", "<region> sample=a.wav seq_length=4", "seq=0/4 seqRR=1 row.rr=0" },
        { "seq_position below 1", "<region> sample=a.wav seq_position=-2", "seq=0/0 seqRR=0 row.rr=0" },
        { "seq_position of the group", "<group> seq_position=3\n<region> sample=a.wav", "seq=3/0 row.rr=3" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, LoopsAndOneShot)
{
    const Case cases[] = {
        { "end before start holds one frame",
          "<region> sample=a.wav loop_mode=loop_continuous loop_start=100 loop_end=50", "loop=100..101" },
        { "end is one past the last frame", "<region> sample=a.wav loop_mode=loop loop_start=-5 loop_end=999",
          "loop=0..1000" },
        { "sustain loop without an end", "<region> sample=a.wav loop_mode=loop_sustain loop_start=4",
          "loop=off loop.fromSample=end loop.given=4..0" },
        { "continuous loop without bounds", "<region> sample=a.wav loop_mode=loop_continuous",
          "loop=off loop.fromSample=startend" },
        { "loop without a start", "<region> sample=a.wav loop_mode=loop loop_end=99",
          "loop=off loop.fromSample=start loop.given=0..100" },
        { "bounds without a loop mode", "<region> sample=a.wav loop_start=4 loop_end=124",
          "loop=off loop.fromSample=" },
        { "no loop mode at all", "<region> sample=a.wav", "loop=off loop.fromSample=" },
        { "no_loop", "<region> sample=a.wav loop_mode=no_loop loop_start=4 loop_end=124", "loop=off loop.fromSample=" },
        { "one_shot asks for no loop", "<region> sample=a.wav loop_mode=one_shot", "loop.fromSample=" },
        { "a bound that is not an integer", "<region> sample=a.wav loop_mode=loop loop_start=1.5 loop_end=9",
          "loop=off loop.fromSample=start" },
        { "bounds given ask nothing of the sample",
          "<region> sample=a.wav loop_mode=loop_continuous loop_start=4 loop_end=124", "loop=4..125 loop.fromSample=" },
        { "bounds from other levels",
          "<global> loop_end=20\n<group> loop_mode=LOOP_CONTINUOUS loop_start=10\n<region> sample=a.wav",
          "loop=10..21" },
        { "the largest end does not overflow", "<region> sample=a.wav loop_mode=loop loop_start=0 loop_end=2147483647",
          "loop=0..2147483648" },
        { "a longer end saturates", "<region> sample=a.wav loop_mode=loop loop_start=7 loop_end=99999999999999",
          "loop=7..2147483648" },
        { "one_shot makes an attack region a one-shot", "<region> sample=a.wav loop_mode=one_shot",
          "trigger=4 oneShot=1 loop=off" },
        { "oneshot mode", "<group> loop_mode=oneshot\n<region> sample=a.wav", "trigger=4 oneShot=1" },
        // A one-shot loop mode keeps the trigger the file names: a release sample still plays at note-off.
        { "release one-shot", "<region> sample=a.wav trigger=release loop_mode=one_shot",
          "trigger=1 oneShot=1 loop=off" },
        { "release from the group, one-shot from the region",
          "<group> trigger=release\n<region> sample=a.wav loop_mode=one_shot", "trigger=1 oneShot=1" },
        { "first one-shot", "<region> sample=a.wav trigger=first loop_mode=oneshot", "trigger=2 oneShot=1" },
        { "legato one-shot", "<region> sample=a.wav trigger=legato loop_mode=one_shot", "trigger=3 oneShot=1" },
        { "explicit attack one-shot", "<region> sample=a.wav trigger=attack loop_mode=one_shot",
          "trigger=4 oneShot=1" },
        // The region's own loop mode wins over the group's one-shot one, and over the one-shot trigger a
        // saved group writes beside it, unless the region names that trigger itself.
        { "a region's loop over the group's one-shot",
          "<group> loop_mode=one_shot\n<region> sample=a.wav loop_mode=loop_continuous loop_start=1 loop_end=9",
          "trigger=0 oneShot=0 ownLoopMode=1 loop=1..10" },
        { "a region's no_loop over a master's one-shot",
          "<master> loop_mode=one_shot\n<group>\n<region> sample=a.wav loop_mode=no_loop",
          "trigger=0 oneShot=0 ownLoopMode=1" },
        { "a saved one-shot group", "<group> trigger=one_shot loop_mode=one_shot\n<region> sample=a.wav "
                                    "loop_mode=loop_continuous loop_start=1 loop_end=9",
          "trigger=0 oneShot=0 ownLoopMode=1" },
        { "the region's own one-shot trigger stays",
          "<group> loop_mode=one_shot\n<region> sample=a.wav trigger=one_shot loop_mode=loop_continuous",
          "trigger=4 oneShot=1 ownLoopMode=1" },
        { "a one-shot trigger alone is no loop mode to win over",
          "<group> trigger=one_shot\n<region> sample=a.wav loop_mode=loop_continuous", "trigger=4 ownLoopMode=0" },
        { "nor does the region's own one-shot win over anything",
          "<group> loop_mode=one_shot\n<region> sample=a.wav loop_mode=one_shot", "trigger=4 ownLoopMode=0" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, FiltersComeFromTheGroup)
{
    const Case cases[] = {
        { "normalised cutoff", "<group> cutoff=0.5\n<region> sample=a.wav", "f1.cutoff=10010 f1.type=1" },
        { "normalised top", "<group> cutoff=1\n<region> sample=a.wav", "f1.cutoff=20000 f1.type=0" },
        { "normalised bottom", "<group> cutoff=0\n<region> sample=a.wav", "f1.cutoff=20 f1.type=1" },
        { "low Hz clamped", "<group> cutoff=5\n<region> sample=a.wav", "f1.cutoff=20" },
        { "high Hz clamped", "<group> cutoff=99999\n<region> sample=a.wav", "f1.cutoff=20000 f1.type=0" },
        { "a cutoff without a type is a low-pass", "<group> cutoff=1000\n<region> sample=a.wav",
          "f1.cutoff=1000 f1.type=1" },
        { "text reads as 0 Hz", "<group> cutoff=abc\n<region> sample=a.wav", "f1.cutoff=20" },
        { "infinite cutoff is off", "<group> cutoff=inf\n<region> sample=a.wav", "f1.cutoff=20000 f1.type=0" },
        { "region cutoff has no effect", "<region> sample=a.wav cutoff=1000", "f1.cutoff=20000 f1.type=0" },
        { "global cutoff has no effect", "<global> cutoff=1000 fil_type=hpf_2p\n<region> sample=a.wav",
          "f1.cutoff=20000 f1.type=0" },
        { "resonance clamped and enables", "<group> resonance=50\n<region> sample=a.wav", "f1.res=40 f1.type=1" },
        { "type in capitals", "<group> fil_type=LPF_4P\n<region> sample=a.wav", "f1.type=2" },
        { "second filter", "<group> fil2_type=hpf_2p cutoff2=500 resonance2=-3\n<region> sample=a.wav",
          "f1.type=0 f2.type=3 f2.cutoff=500 f2.res=0" },
        { "band-pass four pole", "<group> fil_type=bp_4p\n<region> sample=a.wav", "f1.type=6" },
        { "one-pole high-pass", "<group> fil_type=hpf_1p\n<region> sample=a.wav", "f1.type=3" },
        { "unknown type stays off", "<group> fil_type=peq\n<region> sample=a.wav", "f1.type=0" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, FlexEnvelopesComeFromTheGroup)
{
    const Case cases[] = {
        { "amplitude envelope",
          "<group> eg01_points=6 eg01_time1=0.25 eg01_level3=0.5 eg01_shape1=2 eg01_time5=-1\n<region> sample=a.wav",
          "amp.attack=0.25 amp.sustain1=0.5 amp.attackShape=2 amp.decay1Shape=0 amp.release=0 amp.sustain2=1" },
        { "cutoff envelope depth turns the filter on",
          "<group> eg02_points=6 eg02_cutoff=1200 eg02_time5=0.3\n<region> sample=a.wav",
          "env2.release=0.3 f1.depth=1200 f1.type=1 f2.depth=0" },
        { "second cutoff envelope", "<group> eg03_points=6 eg03_cutoff2=-600\n<region> sample=a.wav",
          "f2.depth=-600 f2.type=1 f1.type=0" },
        { "a non-finite depth reads as none", "<group> eg02_points=6 eg02_cutoff=nan\n<region> sample=a.wav",
          "f1.depth=0 f1.type=0" },
        { "no points, no envelope", "<group> eg02_cutoff=1200 eg02_time1=2\n<region> sample=a.wav",
          "env2.attack=0 env2.decay1Shape=-5 f1.depth=0 f1.type=0" },
        { "region envelopes have no effect", "<region> sample=a.wav eg01_points=6 eg01_time1=0.5",
          "amp.attack=0 amp.decay1Shape=-5" },
        { "global envelopes have no effect", "<global> eg01_points=6 eg01_time1=0.5\n<region> sample=a.wav",
          "amp.attack=0" },
        { "the group's envelope reaches every region of the group",
          "<group> eg01_points=6 eg01_time0=0.1\n<region> sample=a.wav\n<region> sample=b.wav", "amp.delay=0.1" },
        { "the next group starts neutral",
          "<group> eg01_points=6 eg01_time0=0.1\n<region> sample=a.wav\n<group>\n<region> sample=b.wav",
          "amp.delay=0 amp.releaseShape=-5" },
    };
    checkCases (cases);
}

// SFZ v1 envelopes, each stage from the innermost level that writes it, the rest at SFZ's own
// defaults; the group's numbered envelopes win.
TEST (SfzCompiler, SfzV1EnvelopesFillTheFlexEnvelopes)
{
    const Case cases[] = {
        { "a group release", "<group> ampeg_release=1\n<region> sample=a.wav",
          "amp.release=1 amp.decay1=0 amp.sustain1=1 amp.sustain2=1 amp.releaseShape=-5" },
        { "every level", "<global> ampeg_attack=0.5 ampeg_release=3\n<group> ampeg_sustain=25\n"
                         "<region> sample=a.wav ampeg_release=2",
          "amp.attack=0.5 amp.sustain1=0.25 amp.sustain2=0.25 amp.release=2" },
        { "a region's own stage leaves the next region alone",
          "<group> ampeg_release=1\n<region> sample=b.wav ampeg_release=2\n<region> sample=a.wav",
          "amp.release=1" },
        { "the group's numbered envelope wins",
          "<global> ampeg_attack=0.5\n<group> eg01_points=6 eg01_time5=0.2\n<region> sample=a.wav ampeg_release=2",
          "amp.attack=0 amp.release=0.2" },
        { "the filter envelope and its depth turn the filter on",
          "<group> fileg_attack=0.1 fileg_depth=1200\n<region> sample=a.wav",
          "env2.attack=0.1 env2.sustain1=1 f1.depth=1200 f1.type=1" },
        { "a region's filter depth", "<region> sample=a.wav fileg_depth=-600", "f1.depth=-600 f1.type=1" },
    };
    checkCases (cases);
}

// A master's opcodes apply beneath the groups after it, up to the next master or global header.
TEST (SfzCompiler, MastersApplyToTheGroupsAfterThem)
{
    const Case cases[] = {
        { "a master beneath a group", "<master> lokey=50 cutoff=800 ampeg_release=1\n<group>\n<region> sample=a.wav",
          "key=50..127 f1.cutoff=800 f1.type=1 amp.release=1" },
        { "the group over its master", "<master> lokey=50 cutoff=800\n<group> lokey=40\n<region> sample=a.wav",
          "key=40..127 f1.cutoff=800" },
        { "regions right beneath a master", "<master> lokey=50\n<region> sample=a.wav", "key=50..127" },
        { "a master ends the group before it", "<group> lokey=30\n<master> hikey=90\n<region> sample=a.wav",
          "key=0..90" },
        { "a global ends the master", "<master> lokey=50\n<global>\n<group>\n<region> sample=a.wav", "key=0..127" },
        { "the next master replaces it", "<master> lokey=50\n<master> hikey=90\n<group>\n<region> sample=a.wav",
          "key=0..90" },
        { "a master's label names no group", "<master> group_label=Strings\n<group>\n<region> sample=a.wav",
          "groupLabel=" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, ControllerConditions)
{
    const Case cases[] = {
        { "region condition", "<region> sample=a.wav locc64=64", "conds=64:64..127 cc=64:64..127 row.cc=64:64..127" },
        { "inherited from the group", "<group> locc64=64\n<region> sample=a.wav", "conds=64:64..127g cc=64:64..127" },
        { "widening to the full range removes it", "<group> locc64=64\n<region> sample=a.wav locc64=0 hicc64=127",
          "conds= cc=-1:0..127" },
        { "the last named controller is primary", "<region> sample=a.wav locc1=0 hicc1=10 locc7=5",
          "conds=1:0..10,7:5..127 cc=7:5..127" },
        { "a primary without a condition falls back to the first", "<group> hicc2=50\n<region> sample=a.wav locc1=abc",
          "conds=2:0..50g cc=2:0..50" },
        { "global conditions before any group", "<global> hicc1=63\n<region> sample=a.wav", "conds=1:0..63" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, SkippedRegionKeepsTheConditionNumbering)
{
    const auto result = compileText ("<region> sample=a.wav locc1=10\n"
                                     "<region> locc2=20\n"
                                     "<region> sample=c.wav locc3=30\n");

    ASSERT_EQ (result.regions.size(), 2u);
    const auto fields = describe (result.regions[1], result.structure.regions[1]);
    EXPECT_EQ (fields.at ("conds"), "3:30..127") << print (fields);
    EXPECT_EQ (fields.at ("block"), "2");
    EXPECT_EQ (fields.at ("row.index"), "1");
    EXPECT_EQ (fields.at ("row.block"), "2");
    EXPECT_EQ (describe (result.regions[0], result.structure.regions[0]).at ("conds"), "1:10..127");
}

TEST (SfzCompiler, Crossfades)
{
    const Case cases[] = {
        { "fade-in only sets the trigger low", "<region> sample=a.wav xfin_locc64=100 xfin_hicc64=20",
          "xf.in=20..100 xf.out=none cc=64:60..127" },
        { "fade-in and fade-out give the trigger range",
          "<region> sample=a.wav xfin_locc11=0 xfin_hicc11=127 xfout_locc11=64 xfout_hicc11=127",
          "xf.in=0..127 xf.out=64..127 cc=11:64..96 row.cc=11:64..96 row.xf=same" },
        { "levels combine",
          "<global> xf_cccurve=gain\n<group> xfin_locc11=0 xfin_hicc11=127\n"
          "<region> sample=a.wav xfout_locc11=64 xfout_hicc11=127",
          "xf.curve=gain cc=11:64..96" },
        { "an inner level replaces an outer one",
          "<group> xfin_locc11=0 xfin_hicc11=80\n<region> sample=a.wav xfin_locc11=40", "xf.in=40..80" },
        { "a half range is none", "<region> sample=a.wav xfin_locc64=10", "xf.in=none cc=-1:0..127" },
        { "a condition on another controller wins",
          "<region> sample=a.wav locc1=10 hicc1=20 xfin_locc7=0 xfin_hicc7=127", "cc=1:10..20 xf.in=none" },
        { "a condition on the same controller keeps its range",
          "<region> sample=a.wav locc11=0 hicc11=127 xfin_locc11=0 xfin_hicc11=64",
          "conds=11:0..127 cc=11:0..127 xf.in=0..64" },
        { "curve in any case", "<region> sample=a.wav xf_cccurve=GAIN", "xf.curve=gain" },
        { "crossfade opcodes of the control header are not used",
          "<control> xfin_locc11=0 xfin_hicc11=127\n<region> sample=a.wav", "xf.in=none" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, Microtuning)
{
    const Case cases[] = {
        { "first global block", "<global> brevont_scale_cents=10,20 brevont_scale_key=C5\n<region> sample=a.wav",
          "tuning.active=1 tuning.c0=10 tuning.c1=20 tuning.c11=0 tuning.key=72" },
        { "a second global block is not read",
          "<global> lokey=1\n<global> brevont_scale_cents=10\n<region> sample=a.wav", "tuning.active=0 tuning.c0=0" },
        { "a group block is not read", "<global>\n<group> brevont_scale_cents=10\n<region> sample=a.wav",
          "tuning.active=0 tuning.c0=0" },
        { "a key alone is not read", "<global> brevont_scale_key=67\n<region> sample=a.wav",
          "tuning.active=0 tuning.key=60" },
        { "non-finite note cents read as 0", "<global> brevont_scale_note_cents=0,inf,5\n<region> sample=a.wav",
          "tuning.perNote=1 tuning.n1=0 tuning.n2=5 tuning.active=1" },
    };
    checkCases (cases);

    const auto result =
        compileText ("<global> brevont_scale_cents=0,-12.5\n<region> sample=a.wav\n<region> sample=b.wav");
    ASSERT_EQ (result.regions.size(), 2u);
    EXPECT_TRUE (result.structure.microtuning.active);
    EXPECT_EQ (result.structure.microtuning.cents[1], -12.5);
    for (const auto& region : result.regions)
        EXPECT_EQ (region.microtuning, result.structure.microtuning);
}

TEST (SfzCompiler, RegionRows)
{
    const Case cases[] = {
        { "label", "<region> sample=Samples/C4_soft.wav region_label=\"  Soft C  \"", "row.name=\"Soft C\"" },
        { "file stem", "<region> sample=Samples/C4_soft.flac",
          "row.name=C4_soft row.path=/virtual/inst/Samples/C4_soft.flac row.missing=0" },
        { "an empty label falls back to the sample path",
          "<region> sample=Samples/a.wav\nregion_label=", "row.name=Samples/a.wav" },
        { "a group label is not the row's", "<group> region_label=G\n<region> sample=a.wav", "row.name=a" },
        { "the stem ends at the last dot of the file name",
          "<region> sample=Kit.v2/snare.take.2.wav", "row.name=snare.take.2" },
        { "a dot in a folder is no extension", "<region> sample=Kit.v2/snare", "row.name=snare" },
        { "a name that starts with its only dot keeps it", "<region> sample=Kit/.wav", "row.name=.wav" },
        { "velocities at least 1", "<region> sample=a.wav lovel=0 hivel=0", "vel=0..0 row.vel=1..1" },
        { "ranges and centre", "<region> sample=a.wav lokey=50 hikey=40", "row.key=40..50 row.center=60" },
        { "trims clamped", "<region> sample=a.wav volume=-200 tune=5000", "row.volume=-96 row.tune=1200" },
        { "own tune only", "<global> tune=50\n<region> sample=a.wav", "tune=50 row.tune=0" },
        { "own offset", "<group> offset=100\n<region> sample=a.wav offset=-3", "row.offset=0 offset=0" },
        { "own round-robin position", "<group> seq_position=3\n<region> sample=a.wav seq_position=0",
          "seq=0/0 row.rr=0" },
    };
    checkCases (cases);
}

TEST (SfzCompiler, RegionsAndRowsMatchOneToOne)
{
    const auto result = compileText ("<region> sample=a.wav key=10\n"
                                     "<group> sample=\n"
                                     "<region> key=11\n"
                                     "<region> sample=b.wav key=12\n"
                                     "<group>\n"
                                     "<region> key=13\n"
                                     "<region> sample=c.wav key=14 lovel=9\n");

    ASSERT_EQ (result.regions.size(), 3u);
    ASSERT_EQ (result.structure.regions.size(), result.regions.size());

    const int expectedBlocks[] = { 0, 2, 4 };
    for (size_t i = 0; i < result.regions.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& region = result.regions[i];
        const auto& row = result.structure.regions[i];
        EXPECT_EQ (row.regionIndex, (int) i);
        EXPECT_EQ (region.regionBlockIndex, expectedBlocks[i]);
        EXPECT_EQ (row.regionBlockIndex, region.regionBlockIndex);
        EXPECT_EQ (row.keyLow, region.keyLow);
        EXPECT_EQ (row.keyCenter, region.pitchKeycenter);
        EXPECT_EQ (row.samplePath, region.sampleFile.getFullPathName());
    }
    EXPECT_EQ (result.regions[2].keyLow, 14);
    EXPECT_EQ (result.structure.regions[2].velocityLow, 9);
    EXPECT_EQ (result.structure.mode, InstrumentPlaybackMode::tone);
    EXPECT_TRUE (result.structure.toneGroups.empty());
    EXPECT_TRUE (result.structure.drumNotes.empty());
    EXPECT_TRUE (result.errorMessage.isEmpty());
    EXPECT_EQ (result.sourceFile, fixtureFile);
}

TEST (SfzCompiler, WarningsOncePerCauseInTheOrderMet)
{
    struct WarningCase
    {
        const char* name;
        const char* sfz;
        juce::String expected;
        size_t regions;
    };

    const juce::String both (juce::String (unsupportedHeader) + missingSample);
    const juce::String bothReversed (juce::String (missingSample) + unsupportedHeader);

    const WarningCase cases[] = {
        { "clean", "<region> sample=a.wav", "", 1 },
        { "header first", "<effect>\n<region>\n<region> sample=a.wav", both, 1 },
        { "missing sample first", "<region> lokey=1\n<effect> type=lpf\n<region> sample=a.wav", bothReversed, 1 },
        { "each at most once", "<effect>\n<effect>\n<region>\n<region> sample=\n<midi>", both, 0 },
        { "a blank sample counts as none", "<region> sample=\"   \"", missingSample, 0 },
        { "an empty region value hides the group sample", "<group> sample=g.wav\n<region>\nsample=", missingSample, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = compileText (c.sfz);
        EXPECT_EQ (result.warnings, c.expected);
        EXPECT_EQ (result.regions.size(), c.regions);
        EXPECT_EQ (result.structure.regions.size(), c.regions);
        EXPECT_TRUE (result.errorMessage.isEmpty());
    }
}

TEST (SfzCompiler, DocumentWithoutBlocksOrWithOddHeaderTypes)
{
    SfzDocument document;
    document.sourceFile = fixtureFile;
    auto empty = SfzCompiler().compile (document);
    EXPECT_TRUE (empty.regions.empty());
    EXPECT_TRUE (empty.structure.regions.empty());
    EXPECT_TRUE (empty.warnings.isEmpty());
    EXPECT_EQ (empty.structure.microtuning, MicrotuningScale());

    // A header type beyond the known ones, as a document built in memory could hold, does nothing.
    auto& odd = document.addBlock (static_cast<SfzHeaderType> (7), 1);
    odd.addOpcode ("lokey", "50", 1);
    document.addBlock (SfzHeaderType::region, 2).addOpcode ("sample", "a.wav", 2);

    const auto result = SfzCompiler().compile (document);
    EXPECT_TRUE (result.warnings.isEmpty());
    ASSERT_EQ (result.regions.size(), 1u);
    EXPECT_EQ (result.regions[0].keyLow, 0);
}

// Region lists grow and are handed between threads by moving; a throwing move would make vectors copy.
static_assert (std::is_nothrow_move_constructible_v<EffectiveRegion>);
static_assert (std::is_nothrow_move_assignable_v<EffectiveRegion>);

TEST (EffectiveRegion, CopiesOwnTheirVectors)
{
    EffectiveRegion region;
    region.samplePath = "a.wav";
    region.ccConditions.push_back ({ 1, 0, 63, true });
    region.microtuning.degreeCents = { 100.0, 200.0 };

    auto copy = region;
    EXPECT_EQ (copy, region);

    copy.ccConditions.push_back ({ 7, 10, 20, false });
    copy.microtuning.degreeCents.push_back (300.0);
    EXPECT_EQ (region.ccConditions.size(), 1u);
    EXPECT_EQ (region.microtuning.degreeCents.size(), 2u);

    EffectiveRegion assigned;
    assigned = region;
    EXPECT_EQ (assigned, region);
}

TEST (EffectiveRegion, MoveEmptiesTheSource)
{
    const auto fill = [] (EffectiveRegion& region)
    {
        region.sampleFile = juce::File ("/virtual/a.wav");
        region.samplePath = "a.wav";
        region.groupId = "__velmora_group_1";
        region.groupLabel = "Pads";
        region.roundRobinKey = "rr";
        region.ccConditions.push_back ({ 1, 0, 63, false });
        region.microtuning.degreeCents = { 100.0 };
    };

    const auto expectEmpty = [] (const EffectiveRegion& region)
    {
        EXPECT_EQ (region.sampleFile, juce::File());
        EXPECT_TRUE (region.samplePath.isEmpty());
        EXPECT_TRUE (region.groupId.isEmpty());
        EXPECT_TRUE (region.groupLabel.isEmpty());
        EXPECT_TRUE (region.roundRobinKey.isEmpty());
        EXPECT_TRUE (region.ccConditions.empty());
        EXPECT_TRUE (region.microtuning.degreeCents.empty());
    };

    EffectiveRegion source;
    fill (source);
    const EffectiveRegion moved (std::move (source));
    expectEmpty (source);
    EXPECT_EQ (moved.groupLabel, "Pads");
    EXPECT_EQ (moved.ccConditions.size(), 1u);

    EffectiveRegion assignedFrom;
    fill (assignedFrom);
    EffectiveRegion target;
    target = std::move (assignedFrom);
    expectEmpty (assignedFrom);
    EXPECT_EQ (target.roundRobinKey, "rr");
}

TEST (SfzCompilerResult, IsUsableAsACompiledInstrument)
{
    auto result = compileText ("<region> sample=a.wav\n<effect>");
    const CompiledInstrument& instrument = result;
    EXPECT_EQ (instrument.regions.size(), 1u);

    const CompiledInstrument copied = result;
    EXPECT_EQ (copied, instrument);

    const auto moved = std::move (result);
    EXPECT_TRUE (result.regions.empty());
    EXPECT_TRUE (result.warnings.isEmpty());
    EXPECT_EQ (moved.warnings, unsupportedHeader);
}

struct SharedFile
{
    const char* path;
    size_t regions;
    size_t existingSamples;
    std::vector<std::pair<int, int>> keys; // per region; velocities are 0..127 in all of them
    const char* warnings;
};

TEST (SfzCompiler, CompilesEverySharedSfzFile)
{
    const auto folder = test::sharedFolder ("testdata/sfz");
    if (folder == juce::File())
        GTEST_SKIP() << "shared test data folder with sfz/ not found";

    const std::pair<int, int> all{ 0, 127 };
    const SharedFile files[] = {
        { "Regions/regions_bad.sfz", 4, 2, { all, all, all, all }, "" },
        { "Regions/regions_many.sfz", 3, 3, { all, all, all }, "" },
        { "Regions/regions_one.sfz", 1, 1, { all }, "" },
        { "Regions/regions_opcodes.sfz", 1, 1, { { 2, 14 } }, "" },
        { "Regions/underscore_opcodes.sfz", 1, 1, { all }, "" },
        { "basic_hierarchy.sfz",
          8,
          8,
          { { 60, 60 }, { 61, 61 }, { 50, 50 }, { 51, 51 }, { 40, 40 }, { 41, 41 }, { 30, 30 }, { 31, 31 } },
          "" }, // its <master> headers are read
        { "basic_hierarchy_antislash.sfz",
          8,
          8,
          { { 60, 60 }, { 61, 61 }, { 50, 50 }, { 51, 51 }, { 40, 40 }, { 41, 41 }, { 30, 30 }, { 31, 31 } },
          "" }, // its <master> headers are read
        { "channels.sfz", 2, 2, { { 60, 60 }, { 61, 61 } }, "" },
        // The third region's default_path ends inside a file name ("sample" + "1.wav"); paths are joined
        // at "/", so that one is reported missing.
        { "default_path.sfz", 4, 3, { all, all, all, all }, "" },
        { "delay_release.sfz", 1, 1, { all }, "" },
        { "kick.sfz", 1, 1, { all }, "" },
        { "looped_regions.sfz", 3, 3, { all, all, all }, "" },
        { "off_mode.sfz", 3, 3, { { 64, 64 }, { 64, 64 }, { 63, 63 } }, "" },
        { "set_cc.sfz", 1, 1, { all }, "" },
    };

    juce::StringArray stated;
    for (const auto& expected : files)
    {
        SCOPED_TRACE (expected.path);
        stated.add (expected.path);

        const auto file = folder.getChildFile (expected.path);
        const auto parsed = SfzParser().parseFile (file);
        ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;

        const auto result = SfzCompiler().compile (parsed.document);
        EXPECT_EQ (result.warnings, expected.warnings);
        ASSERT_EQ (result.regions.size(), expected.regions);
        ASSERT_EQ (expected.keys.size(), expected.regions);

        size_t existing = 0;
        for (size_t i = 0; i < result.regions.size(); ++i)
        {
            const auto& region = result.regions[i];
            EXPECT_EQ (std::make_pair (region.keyLow, region.keyHigh), expected.keys[i]) << "region " << i;
            EXPECT_EQ (std::make_pair (region.velocityLow, region.velocityHigh), all) << "region " << i;
            EXPECT_FALSE (region.samplePath.containsChar ('\\'));
            EXPECT_FALSE (region.loopEnabled);
            if (region.sampleFile.existsAsFile())
                ++existing;
        }
        EXPECT_EQ (existing, expected.existingSamples);
    }

    // A file added to the folder must be stated here too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.sfz"))
        EXPECT_TRUE (stated.contains (entry.getFile().getRelativePathFrom (folder)))
            << entry.getFile().getFullPathName() << " has no expectation";
}
} // namespace
} // namespace velmora::sfz
