#include "tests/plugin/render/OfflineRenderFixture.h"

#include <gmock/gmock.h>

#include <map>

namespace velmora::plugin::test
{
namespace
{
using testing::HasSubstr;
using testing::Not;
using velmora::test::TestMidiEvent;

constexpr int slotTicks = 240;     // a quarter of a second per note at 960 ticks a second
constexpr int slotFrames = 12000;  // the same at 48 kHz
constexpr float audible = 1.0e-4f;

/** Instruments built from several files with "#include" and "#define", rendered through the processor
    note by note: each note gets a quarter-second slot, and a short sine sample ("tone.wav", 4,096
    frames, beside the main file) sounds in the slot of every note a region maps. */
class SfzIncludeRenderTest : public OfflineRenderTest
{
protected:
    SfzIncludeRenderTest()
    {
        velmora::test::TestWavSpec tone;
        tone.numFrames = 4096;
        tone.waveform = velmora::test::TestWaveform::sine;
        velmora::test::writeTestWav (folder, "inst/tone.wav", tone);
    }

    struct Note
    {
        int key = 60;
        int velocity = 100;
    };

    /** Loads the main file, plays the notes one per slot and tells, per note, whether it sounded. */
    std::vector<bool> play (const juce::File& sfz, const std::vector<Note>& notes, juce::String& warnings)
    {
        OfflineRenderer renderer ({ 48000.0, 256, 0.2 }, processorOptions());
        juce::String error;
        EXPECT_TRUE (renderer.loadSfzFile (sfz, &error, &warnings)) << error;

        std::vector<TestMidiEvent> events;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto tick = (int) i * slotTicks;
            events.push_back ({ tick, noteOn (notes[i].key, notes[i].velocity) });
            events.push_back ({ tick + slotTicks / 2, noteOff (notes[i].key) });
        }
        events.push_back ({ (int) notes.size() * slotTicks, juce::MidiMessage::endOfTrack() });

        const auto score = engine::MidiScore::readFile (writeMidi ("score.mid", { events }), 48000.0);
        EXPECT_TRUE (score.success) << score.error;

        std::vector<float> left, right;
        EXPECT_TRUE (renderer.render (score.score, appendTo (left, right)).success);

        std::vector<bool> sounded;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            auto peak = 0.0f;
            for (auto f = i * slotFrames; f < std::min (left.size(), i * slotFrames + 6000); ++f)
                peak = std::max (peak, std::abs (left[f]));
            sounded.push_back (peak > audible);
        }
        return sounded;
    }
};

TEST_F (SfzIncludeRenderTest, IncludesAndDefinesMapWhatTheirTextSays)
{
    struct Case
    {
        const char* name;
        std::map<juce::String, juce::String> files; // below "inst/"; "main.sfz" is opened
        std::vector<int> sounding, silent;          // keys played at velocity 100
        const char* warning = "";                   // a phrase of the load's warnings; empty for none
    };

    juce::String deepChain[34];
    for (int level = 0; level < 34; ++level)
        deepChain[level] = "<region> sample=tone.wav key=" + juce::String (40 + level) + "\n#include \"deep/d"
                           + juce::String (level + 1) + ".sfz\"\n";

    std::map<juce::String, juce::String> deep{ { "main.sfz", "// Velmora: Tone\n" + deepChain[0] } };
    for (int level = 1; level < 34; ++level)
        deep["deep/d" + juce::String (level) + ".sfz"] = deepChain[level];

    const Case cases[] = {
        { "an include stands in place of its line",
          { { "main.sfz", "// Velmora: Tone\n<group> volume=0\n#include \"map.sfz\"\n<region> sample=tone.wav key=64" },
            { "map.sfz", "<region> sample=tone.wav key=60" } },
          { 60, 64 },
          { 62 } },
        { "nested, from a subfolder, samples beside the main file",
          { { "main.sfz", "// Velmora: Tone\n<group>\n#include \"maps/outer.sfz\"" },
            { "maps/outer.sfz", "<region> sample=tone.wav key=60\n#include \"maps/inner/inner.sfz\"" },
            { "maps/inner/inner.sfz", "<region> sample=tone.wav key=62" } },
          { 60, 62 },
          { 64 } },
        { "backslashes separate folders and letter case is ignored",
          { { "main.sfz", "// Velmora: Tone\n<group> #include \"MAPS\\Inner.SFZ\"" },
            { "maps/inner.sfz", "<region> sample=tone.wav key=62" } },
          { 62 },
          { 60 } },
        { "a file is not included into itself",
          { { "main.sfz", "// Velmora: Tone\n#include \"loop.sfz\"" },
            { "loop.sfz", "<region> sample=tone.wav key=60\n#include \"loop.sfz\"" } },
          { 60 },
          { 62 },
          "Could not include \"loop.sfz\" (line 2 of loop.sfz): it is already being included\n" },
        { "a missing file is named and the rest loads",
          { { "main.sfz", "// Velmora: Tone\n<region> sample=tone.wav key=60\n#include \"mappings/bass.sfz\"\n"
                          "<region> sample=tone.wav key=62" } },
          { 60, 62 },
          { 64 },
          "Could not include \"mappings/bass.sfz\" (line 3 of main.sfz): not found\n" },
        { "at most 32 levels of includes", deep, { 40, 56, 72 }, { 73 },
          "Could not include \"deep/d33.sfz\" (line 2 of deep/d32.sfz): more than 32 levels of includes\n" },
        { "the longest defined name wins",
          { { "main.sfz", "// Velmora: Tone\n#define $KEY 60\n#define $KEY_KICK 62\n"
                          "<region> sample=tone.wav key=$KEY_KICK\n<region> sample=tone.wav key=$KEY" } },
          { 60, 62 },
          { 64 } },
        { "a later define holds from its own line on",
          { { "main.sfz", "// Velmora: Tone\n#define $K 60\n<region> sample=tone.wav key=$K\n#define $K 64\n"
                          "<region> sample=tone.wav key=$K" } },
          { 60, 64 },
          { 62 } },
        { "defines name opcodes, values and include paths",
          { { "main.sfz", "// Velmora: Tone\n#define $DIR maps\n#define $LO lokey\n#define $FILE inner\n"
                          "<group> $LO=62 hikey=62\n#include \"$DIR/$FILE.sfz\"" },
            { "maps/inner.sfz", "<region> sample=tone.wav" } },
          { 62 },
          { 60, 64 } },
        // Converted libraries write directives inside a line; a define's value is one word.
        { "two defines on one line",
          { { "main.sfz", "#define $LO 60   #define $HI 62\n<region> sample=tone.wav lokey=$LO hikey=$HI" } },
          { 60, 62 },
          { 59, 64 } },
        { "a define and an include inside a region line",
          { { "main.sfz", "<region> #define $KEY 64 lokey=60 #include \"maps/sample.txt\" // the last key\n"
                          "<region> sample=tone.wav key=67" },
            { "maps/sample.txt", "sample=tone.wav hikey=$KEY" } },
          { 60, 62, 64, 67 },
          { 59, 65 } },
        { "the longest name followed by another name",
          { { "main.sfz", "#define $ART 7 #define $ART_rr 6 #define $POS_01 1\n<region> sample=tone.wav key=$ART_rr$POS_01" } },
          { 61 },
          { 60, 67 } },
        { "an undefined name is left as written and named once",
          { { "main.sfz", "// Velmora: Tone\n<region> sample=tone.wav lokey=60 hikey=60 label_cc$F1=Art "
                          "amp_velcurve_$F1=1" } },
          { 60 },
          { 62 },
          "$F1 is used but never defined\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& [path, text] : c.files)
            folder.writeText ("inst/" + path, text);

        std::vector<Note> notes;
        for (const auto key : c.sounding)
            notes.push_back ({ key });
        for (const auto key : c.silent)
            notes.push_back ({ key });

        juce::String warnings;
        const auto sounded = play (folder.getFolder().getChildFile ("inst/main.sfz"), notes, warnings);
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ (sounded[i], i < c.sounding.size()) << "key " << notes[i].key << "\n" << warnings;

        if (juce::String (c.warning).isEmpty())
            EXPECT_THAT (warnings.toStdString(), Not (HasSubstr ("include"))) << warnings;
        else
            EXPECT_THAT (warnings.toStdString(), HasSubstr (c.warning));

        EXPECT_THAT (warnings.toStdString(), Not (HasSubstr ("#define")));
        EXPECT_THAT (warnings.toStdString(), Not (HasSubstr ("f1")));
        folder.getFolder().getChildFile ("inst/maps").deleteRecursively();
    }
}

// An included file larger than all the text an instrument may hold is not read; the rest plays.
TEST_F (SfzIncludeRenderTest, AnIncludeBeyondTheTextBoundIsNamed)
{
    const auto huge = folder.getFolder().getChildFile ("inst/huge.sfz");
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        out << "<region> sample=tone.wav key=62\n";
        ASSERT_TRUE (out.setPosition (64 * 1024 * 1024 + 16));
        out << "\n";
    }

    const auto main = folder.writeText ("inst/main.sfz", "// Velmora: Tone\n<region> sample=tone.wav key=60\n"
                                                         "#include \"huge.sfz\"\n");
    juce::String warnings;
    const auto sounded = play (main, { { 60 }, { 62 } }, warnings);
    EXPECT_TRUE (sounded[0]);
    EXPECT_FALSE (sounded[1]);
    EXPECT_THAT (warnings.toStdString(),
                 HasSubstr ("Could not include \"huge.sfz\" (line 3 of main.sfz): the instrument's text would pass 64 MB\n"));
}

// Values as other players read them: a number with the next opcode glued to it counts as its number, a
// key or velocity without any number is dropped; each named with its line.
TEST_F (SfzIncludeRenderTest, GluedAndNumberlessValuesAreReadAsOtherPlayersDo)
{
    struct Case
    {
        const char* name;
        juce::String region;
        std::vector<Note> sounding, silent;
        const char* warning;
    };

    const Case cases[] = {
        { "a value glued to the next opcode reads its number", "lokey=60 hikey=62offset=320",
          { { 60 }, { 62 } },
          { { 63 }, { 72 } },
          "hikey=62offset=320 (line 3): read as 62\n" },
        { "a glued velocity reads its number", "key=60 hivel=64x", { { 60, 50 } }, { { 60, 100 } },
          "hivel=64x (line 3): read as 64\n" },
        { "a key without a number is dropped and named", "lokey=60 hikey=high", { { 60 }, { 90 } }, { { 59 } },
          "hikey=high (line 3): holds no number and was dropped\n" },
        { "a velocity without a number is dropped and named", "key=60 lovel=soft", { { 60, 1 }, { 60, 127 } }, {},
          "lovel=soft (line 3): holds no number and was dropped\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto main = folder.writeText ("inst/main.sfz", "// Velmora: Tone\n<group>\n<region> sample=tone.wav "
                                                                 + c.region + "\n");
        auto notes = c.sounding;
        notes.insert (notes.end(), c.silent.begin(), c.silent.end());

        juce::String warnings;
        const auto sounded = play (main, notes, warnings);
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ (sounded[i], i < c.sounding.size()) << "key " << notes[i].key << " velocity " << notes[i].velocity;

        EXPECT_THAT (warnings.toStdString(), HasSubstr (c.warning));
    }
}
} // namespace
} // namespace velmora::plugin::test
