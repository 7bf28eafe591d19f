#include "plugin/processor/InstrumentFileOpener.h"

#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/Sf2Writer.h"
#include "tests/support/SfzLibWriter.h"

#include <gmock/gmock.h>

#include <sstream>

namespace velmora::plugin::test
{
namespace
{
using ::testing::HasSubstr;
using Opener = InstrumentFileOpener;

class InstrumentFileOpenerTest : public VelmoraAudioProcessorRender
{
protected:
    /** A DecentSampler preset whose one sample plays on every key. */
    juce::File writePreset (const juce::String& name)
    {
        velmora::test::writeTestWav (files, name + ".wav", {});
        return files.writeText (name + ".dspreset", "<DecentSampler><groups><group><sample path='" + name
                                                        + ".wav' rootNote='60' loNote='0' hiNote='127'/></group>"
                                                          "</groups></DecentSampler>");
    }

    static std::pair<std::string, std::string> printed (const Opener::Result& result)
    {
        std::ostringstream out, err;
        result.print (out, err);
        return { out.str(), err.str() };
    }
};

TEST_F (InstrumentFileOpenerTest, TheFirstFileThatLoadsOpensAndEachOneBeforeItSaysWhyNot)
{
    auto processor = makePrepared (48000.0, 512);
    const auto good = writeInstrument ("good");
    const auto later = writeInstrument ("later");
    const auto folder = files.getFolder().getChildFile ("Folder.sfz");
    folder.createDirectory();

    auto result = Opener::prepareFirstFile (*processor, { files.getFolder().getChildFile ("missing.sfz"), folder,
                                                          files.writeText ("notes.txt", "text"),
                                                          files.writeText ("empty.sfz", ""), good, later });
    ASSERT_TRUE (result.success);
    EXPECT_EQ (result.file, good);
    const std::vector<std::pair<const char*, const char*>> expected = {
        { "missing.sfz", "no such file" },
        { "Folder.sfz", "folder" },
        { "notes.txt", "not an instrument file" },
        { "empty.sfz", "empty" },
    };
    ASSERT_EQ (result.failures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (result.failures[i].file.getFileName(), expected[i].first);
        EXPECT_THAT (result.failures[i].error.toStdString(), HasSubstr (expected[i].second));
        EXPECT_FALSE (result.failures[i].error.containsChar ('\n'));
    }

    // No callback runs: the load is activated at once and the next step sees it play.
    EXPECT_TRUE (processor->isDeferredSfzLoadPending());
    ASSERT_TRUE (Opener::finishActivation (*processor, result));
    EXPECT_TRUE (result.success);
    EXPECT_EQ (processor->getLoadedSfzFile(), good);
    EXPECT_EQ (processor->getEngine().document.sourceFile, good);
    EXPECT_EQ (result.regionCount, 1);

    const auto [out, err] = printed (result);
    EXPECT_EQ (out, "Loaded good.sfz: 1 region, 0 warnings\n");
    EXPECT_THAT (err, HasSubstr ("Could not open missing.sfz: no such file"));
    EXPECT_EQ (std::count (err.begin(), err.end(), '\n'), 4);
}

TEST_F (InstrumentFileOpenerTest, NothingThatOpensLeavesTheInstrumentAsItWas)
{
    auto processor = makePrepared (48000.0, 512);
    const auto before = processor->getEngine().getInstrument();

    for (const auto& list : { juce::Array<juce::File>(), juce::Array<juce::File>{ files.writeText ("bad.nki", "x") } })
    {
        auto result = Opener::prepareFirstFile (*processor, list);
        EXPECT_FALSE (result.success);
        EXPECT_EQ ((int) result.failures.size(), list.size());
        EXPECT_FALSE (processor->isDeferredSfzLoadPending());
        EXPECT_TRUE (Opener::finishActivation (*processor, result));
        EXPECT_EQ (processor->getEngine().getInstrument(), before);

        const auto [out, err] = printed (result);
        EXPECT_EQ (out, "");
        EXPECT_THAT (err, HasSubstr (list.isEmpty() ? "No instrument file was given." : "Could not open bad.nki: "));
    }
}

TEST_F (InstrumentFileOpenerTest, WarningsAreCountedAndPrintedOneALine)
{
    auto processor = makePrepared (48000.0, 512);
    velmora::test::writeTestWav (files, "a.wav", {});
    const auto file =
        files.writeText ("gaps.sfz", "<region> sample=a.wav key=60\n<region> sample=gone.wav key=62\n<master>\n");

    auto result = Opener::prepareFirstFile (*processor, { file });
    ASSERT_TRUE (result.success);
    ASSERT_TRUE (Opener::finishActivation (*processor, result));
    ASSERT_GE (result.warnings.size(), 1);

    const auto [out, err] = printed (result);
    auto lines = juce::StringArray::fromLines (juce::String (out).trimEnd());
    ASSERT_EQ (lines.size(), 1 + result.warnings.size());
    EXPECT_TRUE (lines[0].startsWith ("Loaded gaps.sfz: 2 regions, " + juce::String (result.warnings.size()) + " warning"))
        << lines[0];
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_EQ (lines[i], result.warnings[i - 1]);
    EXPECT_EQ (err, "");
}

TEST_F (InstrumentFileOpenerTest, TheModeIsTheOneTheFileNamesAndToneWithoutIt)
{
    for (const auto& [header, mode] : { std::pair{ "// Velmora: Drums\n", InstrumentPlaybackMode::drums },
                                        { "// Velmora: Tone\n", InstrumentPlaybackMode::tone },
                                        { "", InstrumentPlaybackMode::tone } })
    {
        SCOPED_TRACE (header);
        auto processor = makePrepared (48000.0, 512);
        velmora::test::writeTestWav (files, "k.wav", {});
        auto result =
            Opener::prepareFirstFile (*processor, { files.writeText ("kit.sfz", juce::String (header) + "<region> sample=k.wav key=36\n") });
        ASSERT_TRUE (result.success);
        ASSERT_TRUE (Opener::finishActivation (*processor, result));
        EXPECT_EQ (processor->getEngine().getPlaybackMode(), mode);
    }
}

TEST_F (InstrumentFileOpenerTest, AnArchiveEntryOpensByItsPathInsideTheArchive)
{
    auto processor = makePrepared (48000.0, 512);
    juce::MemoryBlock wav;
    velmora::test::writeTestWav (files, "inside.wav", {}).loadFileAsData (wav);
    velmora::test::SfzLibWriter library;
    library.addEntry ("Keys/Piano.sfz", "<region> sample=inside.wav key=60");
    library.addEntry ("Keys/inside.wav", wav);
    library.addPatch ("Keys/Piano.sfz");
    const auto archive = files.getFolder().getChildFile ("Lib.sfzlib");
    library.write (archive);

    auto result = Opener::prepareFirstFile (*processor, { archive, archive.getChildFile ("Keys/Gone.sfz"),
                                                          archive.getChildFile ("Keys/Piano.sfz") });
    ASSERT_TRUE (result.success);
    ASSERT_EQ (result.failures.size(), 2u);
    EXPECT_THAT (result.failures[0].error.toStdString(), HasSubstr ("library archive"));
    EXPECT_THAT (result.failures[1].error.toStdString(), HasSubstr ("no such file"));
    ASSERT_TRUE (Opener::finishActivation (*processor, result));
    EXPECT_EQ (processor->getLoadedSfzFile(), archive.getChildFile ("Keys/Piano.sfz"));
    EXPECT_EQ (result.regionCount, 1);
    EXPECT_TRUE (result.warnings.isEmpty()) << result.warnings.joinIntoString ("\n");
}

TEST_F (InstrumentFileOpenerTest, ASoundFontOpensWithThePresetAsked)
{
    // Preset 0 plays one zone over the keyboard, preset 1 two zones split at middle C.
    const auto spec = velmora::test::wholeAndSplitSoundFont();
    const auto bytes = velmora::test::writeSf2 (spec);
    const auto set = files.writeBytes ("set.sf2", bytes.data(), bytes.size());

    for (const auto& [preset, regions] : { std::pair{ 0, 1 }, { 1, 2 }, { 7, 0 } })
    {
        SCOPED_TRACE (preset);
        auto processor = makePrepared (48000.0, 512);
        auto result = Opener::prepareFirstFile (*processor, { set }, preset);
        ASSERT_EQ (result.success, regions > 0) << (result.failures.empty() ? "" : result.failures[0].error);
        ASSERT_TRUE (Opener::finishActivation (*processor, result));
        EXPECT_EQ (result.regionCount, regions);
        EXPECT_EQ (processor->getEngine().getInstrument() != nullptr, regions > 0);
    }
}

// A SoundFont that does not open says what is wrong with it and what the user can do.
TEST_F (InstrumentFileOpenerTest, ASoundFontThatIsCutShortOrTooShortSaysSoAndWhatToDo)
{
    auto bytes = velmora::test::writeSf2 (velmora::test::wholeAndSplitSoundFont());
    // The RIFF header of a 3 MB file, of which a copy holds the first 881 bytes.
    const std::uint32_t riffSize = 3145728 - 8;
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) (4 + i)] = (std::uint8_t) (riffSize >> (8 * i));
    bytes.resize (881);

    const auto cut = files.writeBytes ("cut.sf2", bytes.data(), bytes.size());
    const auto tiny = files.writeBytes ("tiny.sf2", bytes.data(), 16);
    auto processor = makePrepared (48000.0, 512);

    const std::vector<std::pair<juce::File, const char*>> cases = {
        { cut, "The SoundFont file ends after 881 of its 3,145,728 bytes: it is cut short. Download or copy it again." },
        { tiny, "too short to be a SoundFont" },
    };
    for (const auto& [file, message] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        const auto result = Opener::prepareFirstFile (*processor, { file });
        EXPECT_FALSE (result.success);
        ASSERT_EQ (result.failures.size(), 1u);
        EXPECT_THAT (result.failures[0].error.toStdString(), HasSubstr (message));
        EXPECT_THAT (result.failures[0].error.toStdString(), ::testing::Not (HasSubstr ("16-bit sample data")));
    }
}

// The effects a file sets on its groups, labelled or not, are the ones its racks play once it opened;
// a file opened after it, without any, leaves none of them behind.
TEST_F (InstrumentFileOpenerTest, AFilesGroupEffectsPlayOnceItOpened)
{
    auto processor = makePrepared (48000.0, 512);
    velmora::test::writeTestWav (files, "tone.wav", {});
    const auto racks = files.writeText ("racks.sfz", "// Velmora: Tone\n"
                                                     "<group> brevont_group_fx1=eq\n<region> sample=tone.wav key=60\n"
                                                     "<group> group_label=Lead brevont_group_fx1=compressor\n"
                                                     "<region> sample=tone.wav key=64\n");
    const auto open = [&] (const juce::File& file)
    {
        auto result = Opener::prepareFirstFile (*processor, { file });
        ASSERT_TRUE (result.success) << (result.failures.empty() ? "" : result.failures[0].error);
        ASSERT_TRUE (Opener::finishActivation (*processor, result));
    };

    open (racks);
    const auto groups = processor->getFxEngine().getGroupStates();
    const auto typeOf = [&] (const char* name)
    {
        const auto found = groups.find (name);
        return found != groups.end() ? found->second.slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)].type
                                     : fx::EffectType::none;
    };
    EXPECT_EQ (typeOf ("__velmora_group_1"), fx::EffectType::eq);
    EXPECT_EQ (typeOf ("__velmora_group_2"), fx::EffectType::compressor) << "the labelled group's";
    EXPECT_EQ (groups.size(), 2u);

    open (writeInstrument ("plain"));
    EXPECT_TRUE (processor->getFxEngine().getGroupStates().empty());
}

TEST_F (InstrumentFileOpenerTest, AnImportSwapsInWhenTheHeldKeyIsReleased)
{
    auto processor = makePrepared (48000.0, 512);
    const auto first = writeInstrument ("first");
    auto opened = Opener::prepareFirstFile (*processor, { first });
    ASSERT_TRUE (Opener::finishActivation (*processor, opened));

    // Audio runs and a key is held: the import waits for the audio thread's swap.
    render (*processor, 512, midiOf ({ { 0, noteOn() } }));
    auto result = Opener::prepareFirstFile (*processor, { writePreset ("harp") });
    ASSERT_TRUE (result.success) << (result.failures.empty() ? "" : result.failures[0].error);
    render (*processor, 512);
    EXPECT_FALSE (Opener::finishActivation (*processor, result));
    EXPECT_EQ (processor->getLoadedSfzFile(), first);

    render (*processor, 512, midiOf ({ { 0, noteOff() } }));
    for (int block = 0; block < 4; ++block)
        render (*processor, 512);
    ASSERT_TRUE (Opener::finishActivation (*processor, result));
    EXPECT_TRUE (result.success);
    EXPECT_EQ (processor->getLoadedSfzFile().getFileName(), "harp.dspreset");
    EXPECT_EQ (processor->getEngine().document.sourceFile.getFileName(), "harp.dspreset") << "taken over";
    EXPECT_EQ (result.regionCount, 1);
}

TEST_F (InstrumentFileOpenerTest, ALoadReplacedBeforeItPlayedIsReportedAsNotOpened)
{
    auto processor = makePrepared (48000.0, 512);
    render (*processor, 512, midiOf ({ { 0, noteOn() } }));

    auto result = Opener::prepareFirstFile (*processor, { writeInstrument ("older") });
    ASSERT_TRUE (result.success);
    ASSERT_TRUE (prepareDeferred (*processor, writeInstrument ("newer"))) << error;
    render (*processor, 512);
    EXPECT_TRUE (Opener::finishActivation (*processor, result)) << "another load waits in its place";
    EXPECT_FALSE (result.success);
    ASSERT_EQ (result.failures.size(), 1u);
    EXPECT_THAT (result.failures[0].error.toStdString(), HasSubstr ("replaced"));
}
} // namespace
} // namespace velmora::plugin::test
