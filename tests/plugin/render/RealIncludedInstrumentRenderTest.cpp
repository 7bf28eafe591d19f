#include "tests/plugin/render/OfflineRenderFixture.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
using testing::HasSubstr;
using testing::Not;
using velmora::test::TestMidiEvent;

/** The public-domain "Splendid Grand Piano" of the shared test data, built from a main file of
    "#define" and "#include" lines and five included files of regions, rendered through the processor
    as a user would open it, against the same instrument flattened by hand. */
class RealIncludedInstrumentRenderTest : public OfflineRenderTest
{
protected:
    static juce::File pianoFolder()
    {
        const auto data = velmora::test::sharedTestDataFolder();
        return data == juce::File() ? juce::File() : data.getChildFile ("sfz-real/SplendidGrandPiano");
    }

    /** The instrument with its included texts pasted in place and its names replaced by their values,
        as a user would do it in a text editor; the samples stay where they are (a link to their folder). */
    juce::File flattenByHand (const juce::File& piano)
    {
        const auto main = piano.getChildFile ("Splendid Grand Piano.sfz").loadFileAsString();
        juce::String dynamic, flat;

        for (const auto& line : juce::StringArray::fromLines (main))
        {
            const auto trimmed = line.trim();
            if (trimmed.startsWith ("#define $DYN "))
                dynamic = trimmed.fromLastOccurrenceOf (" ", false, false);
            else if (trimmed.startsWith ("#define"))
                continue;
            else if (trimmed.startsWith ("#include"))
                flat << piano
                            .getChildFile (trimmed.fromFirstOccurrenceOf ("\"", false, false)
                                               .upToLastOccurrenceOf ("\"", false, false)
                                               .replace ("$DIR", "Data")
                                               .replace ("$DYN", dynamic))
                            .loadFileAsString()
                            .replace ("$EXT", "flac")
                     << "\n";
            else
                flat << line.replace ("$RELEASE", "72")
                            .replace ("$RES", "70")
                            .replace ("$VELTRACK", "99")
                            .replace ("$DYN", dynamic)
                     << "\n";
        }

        EXPECT_FALSE (flat.contains ("$")) << "a name was left";
        EXPECT_FALSE (flat.contains ("#include"));
        const auto flatFolder = folder.getFolder().getChildFile ("flat");
        EXPECT_TRUE (flatFolder.createDirectory());
        EXPECT_TRUE (piano.getChildFile ("Samples").createSymbolicLink (flatFolder.getChildFile ("Samples"), true));
        return folder.writeText ("flat/Splendid Grand Piano flat.sfz", flat);
    }

    /** An archive holding the instrument's folder under "Splendid/". */
    juce::File archiveOf (const juce::File& piano)
    {
        velmora::test::SfzLibWriter writer;
        for (const auto& file : piano.findChildFiles (juce::File::findFiles, true, "*"))
        {
            juce::MemoryBlock bytes;
            EXPECT_TRUE (file.loadFileAsData (bytes));
            writer.addEntry ("Splendid/" + file.getRelativePathFrom (piano).replaceCharacter ('\\', '/'), bytes);
        }
        writer.addPatch ("Splendid/Splendid Grand Piano.sfz");
        return writer.write (folder.getFolder().getChildFile ("Pianos.sfzlib"))
            .getChildFile ("Splendid/Splendid Grand Piano.sfz");
    }

    struct Rendered
    {
        std::vector<float> left, right;
        juce::String warnings;
        size_t numRegions = 0;
        juce::String saved; // the canonical save's text, when asked for
    };

    /** Notes across the keyboard in each velocity layer, then a few with the sustain pedal down (the
        string resonance group), a quarter of a second apart. */
    Rendered render (const juce::File& sfz, const juce::File& saveTo = {})
    {
        OfflineRenderer renderer ({ 48000.0, 256, 0.5 }, processorOptions());
        Rendered rendered;
        juce::String error;
        EXPECT_TRUE (renderer.loadSfzFile (sfz, &error, &rendered.warnings)) << error;

        auto& engine = renderer.getProcessor().getEngine();
        if (const auto instrument = engine.getInstrument())
            rendered.numRegions = instrument->regions.size();

        std::vector<TestMidiEvent> events;
        int tick = 0;
        const auto play = [&events, &tick] (int key, int velocity)
        {
            events.push_back ({ tick, noteOn (key, velocity) });
            events.push_back ({ tick + 200, noteOff (key) });
            tick += 240;
        };

        for (const auto velocity : { 20, 55, 75, 92, 118 })
            for (const auto key : { 21, 45, 60, 79, 103 })
                play (key, velocity);

        events.push_back ({ tick, juce::MidiMessage::controllerEvent (1, 64, 127) });
        for (const auto key : { 36, 60, 84 })
            play (key, 90);
        events.push_back ({ tick + 480, juce::MidiMessage::endOfTrack() });

        const auto score = engine::MidiScore::readFile (writeMidi ("score.mid", { events }), 48000.0);
        EXPECT_TRUE (score.success) << score.error;
        EXPECT_TRUE (renderer.render (score.score, appendTo (rendered.left, rendered.right)).success);

        if (saveTo != juce::File())
        {
            EXPECT_TRUE (saveTo.getParentDirectory().createDirectory());
            auto& processor = renderer.getProcessor();
            const auto groupFx = processor.getFxEngine().getGroupStates();
            EXPECT_TRUE (engine.saveCanonicalFile (saveTo, processor.getFxEngine().getState(), &groupFx, &error)) << error;
            rendered.saved = saveTo.loadFileAsString();
        }

        return rendered;
    }

    static float worstDifference (const Rendered& a, const Rendered& b)
    {
        EXPECT_EQ (a.left.size(), b.left.size());
        auto worst = 0.0f;
        for (size_t i = 0; i < std::min (a.left.size(), b.left.size()); ++i)
            worst = std::max ({ worst, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
        return worst;
    }
};

TEST_F (RealIncludedInstrumentRenderTest, SplendidGrandPianoPlaysAsItsFlattenedCopyFromAFolderAnArchiveAndItsSave)
{
    const auto piano = pianoFolder();
    if (! piano.isDirectory())
        GTEST_SKIP() << "../shared/testdata/sfz-real/SplendidGrandPiano is not there";

    const auto included = render (piano.getChildFile ("Splendid Grand Piano.sfz"),
                                  folder.getFolder().getChildFile ("saved/Splendid Grand Piano.sfz"));
    std::cout << "Splendid Grand Piano load warnings:\n" << included.warnings << std::endl;

    EXPECT_EQ (included.numRegions, 360u);
    for (const auto* directive : { "#define", "#include", "Could not include", "never defined" })
        EXPECT_THAT (included.warnings.toStdString(), Not (HasSubstr (directive)));
    // Its pedal controller and the hold and decay that shorten up the keyboard play.
    for (const auto* opcode : { "sustain_cc", "ampeg_hold_oncc133", "ampeg_decay_oncc133" })
        EXPECT_THAT (included.warnings.toStdString(), Not (HasSubstr (opcode)));

    auto peak = 0.0f;
    for (const auto sample : included.left)
        peak = std::max (peak, std::abs (sample));
    EXPECT_GT (peak, 0.01f) << "the piano sounds";

    const auto flat = render (flattenByHand (piano));
    EXPECT_EQ (flat.numRegions, 360u);
    const auto flatDifference = worstDifference (included, flat);
    EXPECT_LT (flatDifference, 1.0e-6f);

    const auto archived = render (archiveOf (piano));
    EXPECT_EQ (archived.numRegions, 360u);
    EXPECT_THAT (archived.warnings.toStdString(), Not (HasSubstr ("Could not include")));
    const auto archiveDifference = worstDifference (included, archived);
    EXPECT_LT (archiveDifference, 1.0e-6f);

    // Saved as one file that holds all of it; the included files stay as they were.
    ASSERT_TRUE (included.saved.contains ("<region>"));
    EXPECT_FALSE (included.saved.contains ("#include"));
    EXPECT_FALSE (included.saved.contains ("$"));
    // It keeps the credits at its head and what this program does not play, defines written out; the
    // release's curvature plays, and is kept as the release shape of the envelope that stands for it.
    EXPECT_TRUE (included.saved.startsWith ("// Velmora: Tone\n\n// --------------------------------------\n"
                                            "// SFZ format v2 with ARIA extensions\n"))
        << included.saved.substring (0, 400);
    for (const auto* kept : { "label_cc7=Vol\n", "label_cc70=Resonance\n", "label_cc99=Veltrack\n", "off_time=0.5\n",
                              "sustain_cc=90\n", "ampeg_dynamic=1\n", "eg01_shape5=-6\n",
                              "ampeg_hold_oncc133=-6\n" })
        EXPECT_TRUE (included.saved.contains (kept)) << kept;
    const auto reopened = render (folder.getFolder().getChildFile ("saved/Splendid Grand Piano.sfz"));
    EXPECT_EQ (reopened.numRegions, 360u);
    const auto savedDifference = worstDifference (included, reopened);
    EXPECT_LT (savedDifference, 1.0e-6f);

    std::cout << "largest difference to the flattened copy " << flatDifference << ", to the archive "
              << archiveDifference << ", to the saved file " << savedDifference << std::endl;
}
} // namespace
} // namespace velmora::plugin::test
