#include "engine/sampler/SamplerEngine.h"
#include "sfz/document/SfzParser.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace velmora::engine
{
namespace
{
using test::SamplerEngineFixture;
using testing::HasSubstr;
using testing::Not;

/** An instrument written for other players: credits at its head, a define, its groups in an included
    file, labels and opcodes this program does not play on every level, and headers it does not model. */
constexpr const char* mainText = R"(// ------------------------------
// Lantern Piano
// CC-BY 4.0, by the Lantern ensemble
// ------------------------------

#define $VOL 7
<control>
label_cc$VOL=Volume
label_cc64=Pedal
set_cc$VOL=100
<global>
off_time=0.5
ampeg_release=0.3
<effect>
type=lofi
bus=main
<midi>
polyphony_group=1
#include "parts/groups.txt"
)";

constexpr const char* groupsText = R"(<master>
master_label=Hammers
sw_label=Hammers
<group>
group_label=Soft
hivel=64
sustain_cc=90
hint_ram_based=1
<region> sample=a.wav key=60 region_label=Soft C
label_cc1=Mod
<group>
group_label=Loud
lovel=65
sustain_cc=91
hint_ram_based=0
<region> sample=a.wav key=62
)";

/** Every block's name and the names its opcodes hold, as "word:name" strings. */
std::multiset<std::string> headerNames (const sfz::SfzDocument& document)
{
    std::multiset<std::string> names;
    for (const auto& block : document.blocks)
    {
        const auto word = block.type == sfz::SfzHeaderType::unknown ? block.headerWord.toStdString()
                                                                    : std::to_string ((int) block.type);
        for (const auto& opcode : block.opcodes)
            names.insert (word + ":" + opcode.name.text().toStdString() + "=" + opcode.value.text().toStdString());
    }
    return names;
}

struct SavedPiano
{
    SamplerEngineFixture f;
    juce::File main, saved;
    juce::String text;

    SavedPiano()
    {
        f.writeSample ("piano/a.wav");
        f.temp.writeText ("piano/parts/groups.txt", groupsText);
        main = f.temp.writeText ("piano/Lantern.sfz", mainText);
        f.load (main);
        saved = f.temp.getFolder().getChildFile ("piano/Lantern saved.sfz");
        juce::String error;
        EXPECT_TRUE (f.engine->saveCanonicalFile (saved, fx::FxState(), nullptr, &error)) << error;
        text = saved.loadFileAsString();
    }
};

TEST (SaveKeepsWhatTheFileStates, HeadCommentStaysAtTheHeadUnderTheProgramsLine)
{
    SavedPiano piano;
    EXPECT_TRUE (piano.text.startsWith ("// Velmora: Tone\n\n// ------------------------------\n// Lantern Piano\n"
                                        "// CC-BY 4.0, by the Lantern ensemble\n// ------------------------------\n\n<"))
        << piano.text;

    // Saved again from the saved file, the credits stay once.
    SamplerEngineFixture again;
    again.load (piano.saved);
    const auto twice = again.temp.getFolder().getChildFile ("twice.sfz");
    ASSERT_TRUE (again.engine->saveCanonicalFile (twice, fx::FxState(), nullptr, nullptr));
    EXPECT_EQ (twice.loadFileAsString().fromFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("<", false, false),
               piano.text.fromFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("<", false, false));
}

TEST (SaveKeepsWhatTheFileStates, UnplayedOpcodesAndHeadersStayOnTheirHeaders)
{
    SavedPiano piano;
    const auto reread = sfz::SfzParser().parseText (piano.text, piano.saved);
    ASSERT_TRUE (reread.error.isEmpty()) << reread.error;
    const auto names = headerNames (reread.document);

    // 1 control, 2 global, 3 group, 4 region; defines written expanded.
    for (const auto* kept : { "1:label_cc7=Volume", "1:label_cc64=Pedal", "effect:type=lofi",
                              "effect:bus=main", "midi:polyphony_group=1", "3:hint_ram_based=1", "3:hint_ram_based=0",
                              "4:label_cc1=Mod" })
        EXPECT_EQ (names.count (kept), 1u) << kept << " in\n" << piano.text;
    // A group's pedal controller plays, and its regions carry it.
    for (const auto* played : { "4:sustain_cc=90", "4:sustain_cc=91" })
        EXPECT_EQ (names.count (played), 1u) << played << " in\n" << piano.text;

    // The global "off_time" plays on every region, each stopped voice fading over it: so it is saved.
    EXPECT_EQ (names.count ("4:off_time=0.5"), 2u) << piano.text;
    EXPECT_EQ (names.count ("4:off_mode=time"), 2u) << piano.text;

    EXPECT_THAT (piano.text.toStdString(), Not (HasSubstr ("$")));
    EXPECT_THAT (piano.text.toStdString(), Not (HasSubstr ("#include")));

    // Each group keeps its own value; the master's labels go with both of its groups.
    EXPECT_LT (piano.text.indexOf ("hint_ram_based=1"), piano.text.indexOf ("group_label=Loud"));
    EXPECT_GT (piano.text.indexOf ("hint_ram_based=0"), piano.text.indexOf ("group_label=Loud"));
    EXPECT_EQ (names.count ("3:master_label=Hammers"), 2u);
}
/** Each note in turn from silence, held for a few blocks and released into its tail, one after another. */
std::vector<float> playNotes (SamplerEngineFixture& f, std::initializer_list<int> notes)
{
    std::vector<float> played;
    for (const auto note : notes)
    {
        f.engine->voiceManager.allSoundOff();
        f.renderBlocks (2);
        f.noteOn (note, 100);
        for (int block = 0; block < 12; ++block)
        {
            if (block == 8)
                f.engine->voiceManager.noteOff (f.engine->getInstrument(), f.engine->getPlaybackState(), note, 0);
            f.renderBlocks (1);
            for (int c = 0; c < 2; ++c)
                played.insert (played.end(), f.output.getReadPointer (c), f.output.getReadPointer (c) + f.blockSize);
        }
    }
    return played;
}

/** The region rows' own trims with their keys, sorted, as the region table shows them. */
std::vector<std::string> rowTrims (const SamplerEngineFixture& f)
{
    std::vector<std::string> rows;
    for (const auto& row : f.engine->getInstrument()->structure.regions)
        rows.push_back (std::to_string (row.keyLow) + ": volume " + std::to_string (row.volumeDb) + " pan "
                        + std::to_string (row.pan) + " tune " + std::to_string (row.tuneCents));
    std::sort (rows.begin(), rows.end());
    return rows;
}

// A kit and a tone instrument whose outer headers state the pitch, level and pan their regions replace
// play the same after a save, in either mode, and their rows show what the regions state.
TEST (SaveKeepsWhatTheFileStates, RegionsThatReplaceOuterValuesPlayTheSameInBothModes)
{
    constexpr const char* text = "<global> volume=-2 pan=20 tune=-100\n"
                                 "<group> group_label=Near volume=-6 tune=30\n"
                                 "<region> sample=a.wav key=36 volume=-3 tune=10\n"
                                 "<region> sample=a.wav key=38 pan=-30\n"
                                 "<group> group_label=Far pan=-50\n"
                                 "<region> sample=a.wav key=40 transpose=1 pan=40\n";
    for (const auto mode : { InstrumentPlaybackMode::drums, InstrumentPlaybackMode::tone })
    {
        SCOPED_TRACE ((int) mode);
        SamplerEngineFixture f;
        f.writeSample ("kit/a.wav");
        f.load (f.temp.writeText ("kit/Kit.sfz", text), mode);
        const auto played = playNotes (f, { 36, 38, 40 });
        const auto rows = rowTrims (f);
        const auto saved = f.temp.getFolder().getChildFile ("kit/Kit saved.sfz");
        juce::String error;
        ASSERT_TRUE (f.engine->saveCanonicalFile (saved, fx::FxState(), nullptr, &error)) << error;
        EXPECT_THAT (saved.loadFileAsString().toStdString(), HasSubstr ("brevont_sfz_layering=replace"));

        SamplerEngineFixture again;
        again.load (saved, mode);
        EXPECT_EQ (rowTrims (again), rows);
        const auto replayed = playNotes (again, { 36, 38, 40 });
        ASSERT_EQ (replayed.size(), played.size());
        auto worst = 0.0f;
        for (size_t i = 0; i < played.size(); ++i)
            worst = std::max (worst, std::abs (played[i] - replayed[i]));
        EXPECT_LT (worst, 1.0e-6f) << saved.loadFileAsString();
        EXPECT_GT (*std::max_element (played.begin(), played.end()), 0.01f) << "the notes sound";
    }
}

} // namespace
} // namespace velmora::engine
