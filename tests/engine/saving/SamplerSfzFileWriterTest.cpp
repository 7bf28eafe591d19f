#include "engine/saving/SamplerSfzFileWriter.h"
#include "engine/samples/BuiltInSampleData.h"
#include "engine/samples/ImportedSampleData.h"
#include "tests/support/GoldenFiles.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::engine
{
namespace
{
juce::AudioBuffer<float> ramp (int frames)
{
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, static_cast<float> (i) / static_cast<float> (frames));
    return buffer;
}

/** A playable region on its own key, playing the file (and the audio, when given). */
PlaybackRegion regionOf (const juce::File& file, std::shared_ptr<const SampleData> data, int key)
{
    PlaybackRegion playable;
    playable.region.sampleFile = file;
    playable.region.samplePath = file.getFileName();
    playable.region.keyLow = playable.region.keyHigh = playable.region.pitchKeycenter = key;
    playable.sampleData = std::move (data);
    return playable;
}

std::shared_ptr<PlaybackInstrument> instrumentOf (std::vector<PlaybackRegion> regions)
{
    auto instrument = std::make_shared<PlaybackInstrument>();
    instrument->regions = std::move (regions);
    for (int i = 0; i < static_cast<int> (instrument->regions.size()); ++i)
    {
        RegionEditState row;
        row.regionIndex = i;
        instrument->structure.regions.push_back (row);
    }
    return instrument;
}

/** The folder's names, hidden ones too, sorted. */
juce::String listing (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());
    names.sort (true);
    return names.joinIntoString (", ");
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

struct Export
{
    bool success = false;
    juce::String error;
    sfz::SfzDocument document;
};

Export exportTo (const juce::File& destination, const PlaybackInstrument* instrument,
                 const sfz::SfzDocument& source = {})
{
    Export result;
    result.document = source;
    sfz::SfzDocumentEditor editor;
    result.success = SamplerSfzFileWriter().exportFile (destination, result.document, instrument, nullptr,
                                                        fx::FxState(), {}, editor, &result.error);
    return result;
}

class SamplerSfzFileWriterTest : public ::testing::Test
{
protected:
    juce::File wav (const juce::String& path, int frames)
    {
        test::TestWavSpec spec;
        spec.numFrames = frames;
        return test::writeTestWav (folder, path, spec);
    }

    test::TempFolder folder;
    const juce::File root = folder.getFolder();
};

TEST_F (SamplerSfzFileWriterTest, EverySampleOnceUnderAFreeName)
{
    const auto shared = wav ("shared/s.wav", 100);
    const auto ksf = folder.writeText ("k/hit.ksf", "not audio: rendered from its sample data");

    test::SfzLibWriter library;
    juce::MemoryBlock entryBytes;
    wav ("scratch/e.wav", 64).loadFileAsData (entryBytes);
    library.addEntry ("samples/e.wav", entryBytes);
    library.addEntry ("Kit.sfz", "<region> sample=samples/e.wav");
    library.addPatch ("Kit.sfz");
    library.write (root.getChildFile ("Lib.sfzlib"));

    const auto imported = std::make_shared<ImportedSampleData> (juce::File(), ramp (50), 22050.0);
    const auto instrument = instrumentOf ({
        regionOf (wav ("x/a.wav", 10), nullptr, 40),
        regionOf (wav ("y/a.wav", 20), nullptr, 41),
        regionOf (wav ("z/A.wav", 30), nullptr, 42),
        regionOf ({}, imported, 43),
        regionOf (ksf, std::make_shared<SampleData> (ksf, ramp (40), 44100.0), 44),
        regionOf (shared, nullptr, 45),
        regionOf (shared, nullptr, 46),
        regionOf (root.getChildFile ("Lib.sfzlib/samples/e.wav"), nullptr, 47),
        regionOf (root.getChildFile ("gone/missing.wav"), nullptr, 48),
        regionOf ({}, imported, 49),
    });

    const auto out = root.getChildFile ("out");
    const auto samples = out.getChildFile ("Piano Samples");
    std::map<juce::String, juce::MemoryBlock> firstExport;
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass);
        const auto result = exportTo (out.getChildFile ("Piano"), instrument.get());
        ASSERT_TRUE (result.success) << result.error;

        EXPECT_EQ (listing (out), "Piano Samples, Piano.sfz");
        // Names collide ignoring case; the in-memory sample without a name is named after its region;
        // every region names its sample inside the folder. Golden files: see tests/support/GoldenFiles.h.
        EXPECT_TRUE (test::matchesGoldenFile ("engine/saving/export/Piano Samples.txt",
                                              listing (samples).replace (", ", "\n") + "\n"));
        juce::MemoryBlock written;
        ASSERT_TRUE (out.getChildFile ("Piano.sfz").loadFileAsData (written));
        EXPECT_TRUE (test::matchesGoldenFile ("engine/saving/export/Piano.sfz", written));
        EXPECT_EQ (bytesOf (samples.getChildFile ("a 2.wav")), bytesOf (root.getChildFile ("y/a.wav")));
        EXPECT_EQ (bytesOf (samples.getChildFile ("e.wav")), entryBytes);
        EXPECT_EQ (result.document.sourceFile, out.getChildFile ("Piano.sfz"));

        // The second export into the same folder finds every sample in place and changes none.
        for (const auto& file : samples.findChildFiles (juce::File::findFiles, false, "*"))
        {
            if (pass == 0)
                firstExport[file.getFileName()] = bytesOf (file);
            else
                EXPECT_EQ (bytesOf (file), firstExport[file.getFileName()]) << file.getFileName();
        }
        EXPECT_EQ (samples.getNumberOfChildFiles (juce::File::findFiles), (int) firstExport.size());
    }

    // The WAV of the in-memory sample is read back whole.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (out.getChildFile ("Piano Samples/Sample 4.wav")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 50);
    EXPECT_EQ (reader->sampleRate, 22050.0);
}

TEST_F (SamplerSfzFileWriterTest, SourcesAlreadyInTheSamplesFolderAreKeptAndNeverOverwritten)
{
    // An instrument reloaded from its export, with one region moved to a file elsewhere of the same name:
    // that one must not take the name of the sample the other region plays from.
    const auto inFolder = wav ("out/Piano Samples/a.wav", 10);
    const auto elsewhere = wav ("other/a.wav", 20);
    const auto before = bytesOf (inFolder);
    const auto modified = inFolder.getLastModificationTime();

    const auto instrument = instrumentOf ({ regionOf (elsewhere, nullptr, 40), regionOf (inFolder, nullptr, 41) });
    const auto result = exportTo (root.getChildFile ("out/Piano.sfz"), instrument.get());
    ASSERT_TRUE (result.success) << result.error;

    EXPECT_EQ (listing (root.getChildFile ("out/Piano Samples")), "a 2.wav, a.wav");
    EXPECT_EQ (bytesOf (inFolder), before);
    EXPECT_EQ (inFolder.getLastModificationTime(), modified) << "a file copied onto itself";
    EXPECT_EQ (bytesOf (root.getChildFile ("out/Piano Samples/a 2.wav")), bytesOf (elsewhere));
}

TEST_F (SamplerSfzFileWriterTest, FailuresRemoveWhatTheyAdded)
{
    const auto good = wav ("x/a.wav", 10);
    const auto ksf = folder.writeText ("k/hit.ksf", "x");
    folder.writeText ("blocked", "a file where the samples folder goes");
    test::SfzLibWriter library;
    library.addEntry ("Kit.sfz", "<region> sample=a.wav");
    library.addPatch ("Kit.sfz");
    library.write (root.getChildFile ("Lib.sfzlib"));

    const struct
    {
        const char* name;
        juce::File destination;
        std::vector<PlaybackRegion> regions;
        juce::String error;
        const char* samplesLeft; // what the destination's folder holds afterwards, or nullptr to skip
    } cases[] = {
        { "a KSF sample without audio",
          root.getChildFile ("one/Kit.sfz"),
          { regionOf (good, nullptr, 40), regionOf (ksf, nullptr, 41) },
          "Could not copy sample files.",
          "" },
        { "an archive that is gone",
          root.getChildFile ("two/Kit.sfz"),
          { regionOf (good, nullptr, 40), regionOf (root.getChildFile ("Gone.sfzlib/a.wav"), nullptr, 41) },
          "The original factory monolith is unavailable. Reconnect it before saving a personal SFZ.",
          "" },
        { "audio not all in memory",
          root.getChildFile ("three/Kit.sfz"),
          { regionOf ({},
                      std::make_shared<ImportedSampleData> (juce::File ("x.wav"), juce::AudioBuffer<float>(), 44100.0),
                      40) },
          "The complete sample source is unavailable. Reconnect the original library before saving this sound.",
          "" },
        { "into a library archive",
          root.getChildFile ("Lib.sfzlib/Kit.sfz"),
          { regionOf (good, nullptr, 40) },
          "Factory instruments are read-only. Choose a destination outside the .sfzlib archive.",
          nullptr },
        { "no folder for the samples",
          root.getChildFile ("blocked/Kit.sfz"),
          { regionOf (good, nullptr, 40) },
          "Could not export: Cannot look at " + root.getChildFile ("blocked/Kit.sfz").getFullPathName() + ": Not a directory.",
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto instrument = instrumentOf (c.regions);
        sfz::SfzDocument source;
        source.addBlock (sfz::SfzHeaderType::region, 1).setOpcode ("sample", "kept.wav");

        const auto result = exportTo (c.destination, instrument.get(), source);
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.error, c.error);
        EXPECT_FALSE (c.destination.existsAsFile());
        EXPECT_EQ (result.document.blocks.size(), 1u) << "the engine's document stays as it was";

        if (c.samplesLeft != nullptr)
            EXPECT_EQ (listing (c.destination.getParentDirectory()), c.samplesLeft) << "nothing new is left behind";
    }
}

TEST_F (SamplerSfzFileWriterTest, ATargetThatCannotBeWrittenIsRefusedBeforeAnySampleIsCopied)
{
    const auto good = wav ("x/a.wav", 10);
    const auto instrument = instrumentOf ({ regionOf (good, nullptr, 40) });
    const auto out = root.getChildFile ("out");
    ASSERT_TRUE (out.getChildFile ("Kit.sfz").createDirectory());
    const auto pipe = out.getChildFile ("Pipe.sfz");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto* name : { "Kit.sfz", "Pipe.sfz" })
    {
        SCOPED_TRACE (name);
        const auto result = exportTo (out.getChildFile (name), instrument.get());
        EXPECT_FALSE (result.success);
        EXPECT_THAT (result.error.toStdString(), ::testing::HasSubstr (out.getChildFile (name).getFullPathName().toStdString()));
        EXPECT_THAT (result.error.toStdString(), ::testing::HasSubstr (juce::String (name) == "Kit.sfz" ? "a folder" : "a FIFO"));
        EXPECT_EQ (listing (out), "Kit.sfz, Pipe.sfz") << "no samples folder, nothing hidden";
    }
}

TEST_F (SamplerSfzFileWriterTest, AReplacedExportHoldsOnlyTheNewSamplesAndNothingIsLeftBeside)
{
    const auto out = root.getChildFile ("out/Kit.sfz");
    const auto first = instrumentOf ({ regionOf (wav ("x/a.wav", 10), nullptr, 40), regionOf (wav ("x/b.wav", 12), nullptr, 41) });
    ASSERT_TRUE (exportTo (out, first.get()).success);
    const auto second = instrumentOf ({ regionOf (wav ("y/a.wav", 30), nullptr, 40) });
    const auto result = exportTo (out, second.get());
    ASSERT_TRUE (result.success) << result.error;

    EXPECT_EQ (listing (out.getParentDirectory()), "Kit Samples, Kit.sfz");
    EXPECT_EQ (listing (out.getSiblingFile ("Kit Samples")), "a.wav");
    EXPECT_EQ (bytesOf (out.getSiblingFile ("Kit Samples/a.wav")), bytesOf (root.getChildFile ("y/a.wav")));
    EXPECT_THAT (out.loadFileAsString().toStdString(), ::testing::HasSubstr ("sample=Kit Samples/a.wav"));
}

TEST_F (SamplerSfzFileWriterTest, AnExportThatFillsTheDiskLeavesNothingBehind)
{
    std::vector<PlaybackRegion> regions;
    test::TestWavSpec spec;
    spec.numFrames = 300000; // 600 KB each, 3 MB in all
    for (int i = 0; i < 5; ++i)
        regions.push_back (regionOf (test::writeTestWav (folder, "big/s" + juce::String (i) + ".wav", spec), nullptr, i));
    const auto instrument = instrumentOf (regions);
    const auto disk = root.getChildFile ("disk");
    ASSERT_TRUE (disk.createDirectory());

    const auto code = test::inTwoMegabyteFileSystem (disk,
                                               [&]
                                               {
                                                   const auto result = exportTo (disk.getChildFile ("Kit.sfz"), instrument.get());
                                                   if (result.success)
                                                       return 1;
                                                   if (! result.error.contains ("the disk is full") ||
                                                       ! result.error.contains (disk.getFullPathName()))
                                                       return 2;
                                                   return listing (disk).isEmpty() ? 0 : 3;
                                               });
    if (code == 77)
        GTEST_SKIP() << "no user and mount namespaces here to mount a small file system in";

    EXPECT_EQ (code, 0) << "1: succeeded, 2: the reason or the path not named, 3: something was left on the full disk";
}

// An export replacing an earlier one, killed (SIGKILL) at moments spread over its run: each kill must
// leave the earlier export or the new one whole, the SFZ and every sample it plays of one export.
TEST_F (SamplerSfzFileWriterTest, AKilledReplacementLeavesTheOldExportOrTheNewOneWhole)
{
    constexpr int numSamples = 40;
    std::vector<PlaybackRegion> oldRegions, newRegions;
    for (int i = 0; i < numSamples; ++i)
    {
        oldRegions.push_back (regionOf (wav ("old/s" + juce::String (i) + ".wav", 20000 + i), nullptr, i));
        newRegions.push_back (regionOf (wav ("new/s" + juce::String (i) + ".wav", 30000 + i), nullptr, i));
    }
    const auto oldInstrument = instrumentOf (oldRegions), newInstrument = instrumentOf (newRegions);

    // What the two exports hold, each made whole once: the SFZ text and the samples by name.
    struct Whole
    {
        juce::String sfz;
        std::map<juce::String, juce::MemoryBlock> samples;
    };
    const auto take = [] (const juce::File& sfz)
    {
        Whole whole;
        whole.sfz = sfz.loadFileAsString();
        for (const auto& line : juce::StringArray::fromLines (whole.sfz))
            if (line.contains ("sample="))
            {
                const auto path = line.fromFirstOccurrenceOf ("sample=", false, false).trim();
                whole.samples[path.fromLastOccurrenceOf ("/", false, false)] = bytesOf (sfz.getSiblingFile (path));
            }
        return whole;
    };
    const auto reference = root.getChildFile ("ref/Kit.sfz");
    ASSERT_TRUE (exportTo (reference, oldInstrument.get()).success);
    const auto oldWhole = take (reference);
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (exportTo (reference, newInstrument.get()).success);
    const auto replaceMs = juce::Time::getMillisecondCounterHiRes() - startTime;
    const auto newWhole = take (reference);
    ASSERT_EQ (oldWhole.samples.size(), (size_t) numSamples);
    ASSERT_NE (oldWhole.samples.begin()->second, newWhole.samples.begin()->second);

    // The SFZ may play from the new folder under its hidden name for a moment: compared without it.
    const auto withoutFolder = [] (const juce::String& text)
    {
        juce::StringArray lines;
        for (auto line : juce::StringArray::fromLines (text))
            lines.add (line.contains ("sample=") ? line.fromLastOccurrenceOf ("/", false, false) : line);
        return lines.joinIntoString ("\n");
    };

    int oldSeen = 0, newSeen = 0;
    for (int moment = 0; moment < 20; ++moment)
    {
        SCOPED_TRACE ("kill " + juce::String (moment));
        const auto target = root.getChildFile ("kill" + juce::String (moment) + "/Kit.sfz");
        ASSERT_TRUE (exportTo (target, oldInstrument.get()).success);

        const auto child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            exportTo (target, newInstrument.get());
            ::_exit (0);
        }

        // The moments spread over the replacement's time as the parent measured it; the child, a fresh
        // fork, can be slower than that, so the last moment lets it finish, which must leave the new one.
        if (moment < 19)
        {
            std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (replaceMs * 1000.0 * moment / 19.0)));
            ::kill (child, SIGKILL);
        }
        int status = 0;
        ::waitpid (child, &status, 0);

        const auto found = take (target);
        const auto isOld = withoutFolder (found.sfz) == withoutFolder (oldWhole.sfz) && found.samples == oldWhole.samples;
        const auto isNew = withoutFolder (found.sfz) == withoutFolder (newWhole.sfz) && found.samples == newWhole.samples;
        EXPECT_TRUE (isOld || isNew) << "a mix of the two exports";
        oldSeen += isOld ? 1 : 0;
        newSeen += isNew ? 1 : 0;
    }

    EXPECT_GT (oldSeen, 0);
    EXPECT_GT (newSeen, 0);
}

TEST_F (SamplerSfzFileWriterTest, NamesAndDocumentsWithoutAnInstrument)
{
    sfz::SfzDocument source;
    source.addBlock (sfz::SfzHeaderType::control, 1).setOpcode ("default_path", "samples/");
    source.addBlock (sfz::SfzHeaderType::region, 2).setOpcode ("sample", "a.wav");

    const auto result = exportTo (root.getChildFile ("Piano.SFZ"), nullptr, source);
    ASSERT_TRUE (result.success) << result.error;
    EXPECT_EQ (listing (root), "Piano.SFZ") << "no samples folder without an instrument";
    EXPECT_EQ (result.document.sourceFile, root.getChildFile ("Piano.SFZ"));
    EXPECT_EQ (result.document.blocks.size(), 1u);
    EXPECT_EQ (result.document.blocks[0].getLastOpcodeValue ("global_label"), "Piano");

    const struct
    {
        const char* file;
        int region;
        const char* base;
    } names[] = {
        { "/a/kick.wav", 0, "kick" }, { "", 3, "Sample 4" },       { "/a/..hidden.wav", 0, "hidden" },
        { "/a/.wav", 6, "wav" },      { "/a/...", 6, "Sample 7" },
    };
    for (const auto& n : names)
        EXPECT_EQ (
            SamplerSfzFileWriter::makeSampleBaseName (n.file[0] != 0 ? juce::File (n.file) : juce::File(), n.region),
            n.base)
            << n.file;
}
// A generated wave has no file: the export names it as it stands and puts nothing in the folder for it.
TEST_F (SamplerSfzFileWriterTest, BuiltInWavesAreNamedAndNeverCopied)
{
    auto sine = regionOf ({}, std::make_shared<BuiltInSampleData> (sfz::BuiltInSample::sine, 440.0), 60);
    sine.region.samplePath = "*sine";
    auto noise = regionOf ({}, std::make_shared<BuiltInSampleData> (sfz::BuiltInSample::noise, 440.0), 61);
    noise.region.samplePath = "*noise";
    const auto instrument = instrumentOf ({ sine, noise, regionOf (wav ("x/a.wav", 10), nullptr, 62) });

    const auto out = root.getChildFile ("out");
    const auto result = exportTo (out.getChildFile ("Synth"), instrument.get());
    ASSERT_TRUE (result.success) << result.error;

    EXPECT_EQ (listing (out.getChildFile ("Synth Samples")), "a.wav");
    const auto written = out.getChildFile ("Synth.sfz").loadFileAsString();
    EXPECT_THAT (written.toStdString(), testing::HasSubstr ("sample=*sine"));
    EXPECT_THAT (written.toStdString(), testing::HasSubstr ("sample=*noise"));
    EXPECT_THAT (written.toStdString(), testing::HasSubstr ("sample=Synth Samples/a.wav"));
}
} // namespace
} // namespace velmora::engine
