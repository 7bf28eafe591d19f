#include "engine/instrument/SampleStore.h"
#include "engine/samples/ImportedSampleData.h"
#include "engine/samples/StreamingSampleData.h"
#include "library/FileStamp.h"
#include "settings/store/SettingsPaths.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestWav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <utility>
#include <vector>

namespace velmora::engine
{
namespace
{
using test::TempFolder;
using test::TestAudioFormat;
using test::TestWaveform;
using test::TestWavSpec;
using test::writeTestWav;

/** The skipped-samples line naming the paths given. */
juce::String skipped (const juce::String& named)
{
    return "Some samples could not be loaded and were skipped: " + named + ".\n";
}

/** The SFZ text compiled as the engine does, from a file in the folder; forOtherPlayers as the load
    finds a file without this program's header comment. */
sfz::CompiledInstrument compile (const TempFolder& folder, const juce::String& text, bool forOtherPlayers = false)
{
    const auto file = folder.writeText ("instrument.sfz", text);
    auto parsed = sfz::SfzParser().parseFile (file);
    EXPECT_TRUE (parsed.error.isEmpty()) << parsed.error;
    if (forOtherPlayers)
        parsed.document.otherPlayersLevelDb = 0.0;
    return sfz::SfzCompiler().compile (parsed.document);
}

TestWavSpec frames (int numFrames)
{
    TestWavSpec spec;
    spec.numFrames = numFrames;
    return spec;
}

/** A store over a private pool without a thread, so nothing is evicted behind the test's back. */
struct StoreFixture
{
    SharedSamplePool pool{ SharedSamplePool::ThreadMode::steppedByCaller };
    SampleStore store{ pool };
    TempFolder folder;
};
} // namespace

TEST (SampleStore, MissingSampleKeepsItsRegionFlagsItsRowAndWarnsOnce)
{
    StoreFixture f;
    writeTestWav (f.folder, "a.wav", frames (64));
    writeTestWav (f.folder, "c.wav", frames (64));
    const auto compiled =
        compile (f.folder, "<region> sample=a.wav\n<region> sample=missing.wav\n<region> sample=c.wav\n"
                           "<region> sample=gone.wav\n");

    std::vector<LoadProgress> reports;
    const auto result = f.store.loadInstrument (
        compiled, [&reports] (const LoadProgress& p) { reports.push_back (p); }, nullptr, false);

    ASSERT_NE (result.instrument, nullptr);
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.warnings, skipped ("missing.wav (not found), gone.wav (not found)"))
        << "one line, however many samples are missing";

    const auto& instrument = *result.instrument;
    ASSERT_EQ (instrument.regions.size(), 4u);
    EXPECT_NE (instrument.regions[0].sampleData, nullptr);
    EXPECT_EQ (instrument.regions[1].sampleData, nullptr);
    EXPECT_EQ (instrument.regions[1].region.sampleFile, compiled.regions[1].sampleFile);
    ASSERT_EQ (instrument.structure.regions.size(), 4u);
    EXPECT_THAT (std::vector<bool> (
                     { instrument.structure.regions[0].sampleMissing, instrument.structure.regions[1].sampleMissing,
                       instrument.structure.regions[2].sampleMissing, instrument.structure.regions[3].sampleMissing }),
                 testing::ElementsAre (false, true, false, true));

    const std::vector<LoadProgress> expected = { { 0.25, "Loading samples: 1 / 4" },
                                                 { 0.5, "Loading samples: 2 / 4" },
                                                 { 0.75, "Loading samples: 3 / 4" },
                                                 { 1.0, "Loading samples: 4 / 4" } };
    EXPECT_EQ (reports, expected);
}

TEST (SampleStore, NothingPlayableIsAWarningOrAnError)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool allowEmpty;
        bool hasInstrument;
        const char* error;
        juce::String warnings;
    };
    const Case cases[] = {
        { "all missing, allowed", "<region> sample=x.wav\n<region> sample=y.wav", true, true, "",
          skipped ("x.wav (not found), y.wav (not found)") + "Samples not found." },
        { "all missing, not allowed", "<region> sample=x.wav", false, false, "Samples not found.",
          skipped ("x.wav (not found)") },
        { "all there but unreadable, allowed", "<region> sample=bad.wav", true, true, "",
          skipped ("bad.wav (could not be read)") },
        { "all there but unreadable, not allowed", "<region> sample=bad.wav", false, false,
          "The samples could not be read.", skipped ("bad.wav (could not be read)") },
        { "no regions, allowed", "<group> volume=-3", true, true, "", "" },
        { "no regions, not allowed", "<group> volume=-3", false, true, "No playable SFZ regions were found.", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoreFixture f;
        f.folder.writeText ("bad.wav", "not audio");
        int reports = 0;
        const auto result = f.store.loadInstrument (
            compile (f.folder, c.text), [&reports] (const LoadProgress&) { ++reports; }, nullptr, c.allowEmpty);

        EXPECT_EQ (result.instrument != nullptr, c.hasInstrument);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.warnings, c.warnings);

        if (result.instrument != nullptr && juce::String (c.text).contains ("<group>"))
        {
            EXPECT_TRUE (result.instrument->regions.empty());
            EXPECT_EQ (reports, 0);
        }
    }
}

TEST (SampleStore, RebuildReusesThePreviousSamplesWithoutLoading)
{
    StoreFixture f;
    writeTestWav (f.folder, "a.wav", frames (64));
    writeTestWav (f.folder, "b.wav", frames (128));
    const auto compiled = compile (f.folder, "<region> sample=a.wav key=60\n<region> sample=a.wav key=61\n"
                                             "<region> sample=b.wav key=62\n");

    const auto first = f.store.loadInstrument (compiled, {}, nullptr, true);
    ASSERT_NE (first.instrument, nullptr);
    const auto& regions = first.instrument->regions;
    ASSERT_NE (regions[0].sampleData, nullptr);
    EXPECT_EQ (regions[0].sampleData, regions[1].sampleData) << "two regions on one file share its data";
    const auto entries = f.pool.getNumEntries();

    // With the files gone, only the previous instrument can supply the samples.
    ASSERT_TRUE (f.folder.getFolder().getChildFile ("a.wav").deleteFile());
    ASSERT_TRUE (f.folder.getFolder().getChildFile ("b.wav").deleteFile());
    const auto rebuilt = f.store.loadInstrument (compiled, {}, first.instrument, true);

    ASSERT_NE (rebuilt.instrument, nullptr);
    EXPECT_TRUE (rebuilt.warnings.isEmpty()) << rebuilt.warnings;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (rebuilt.instrument->regions[i].sampleData, regions[i].sampleData) << i;
    EXPECT_EQ (f.pool.getNumEntries(), entries) << "no pool request";
    EXPECT_NE (rebuilt.instrument, first.instrument);
}

TEST (SampleStore, TheLoadGoesByWhatTheCompileFoundOfEachSampleFile)
{
    StoreFixture f;
    writeTestWav (f.folder, "a.wav", frames (64));
    const auto b = writeTestWav (f.folder, "b.wav", frames (128));
    const auto link = f.folder.getFolder().getChildFile ("link.wav");
    ASSERT_EQ (::symlink (b.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto compiled = compile (f.folder, "<region> sample=a.wav key=60\n<region> sample=link.wav key=61\n"
                                             "<region> sample=missing.wav key=62\n");

    // The compile's one look at each file: a plain file with its stamp; a link and a missing file are
    // left for the load to look at.
    const auto& status = compiled.regions[0].sampleFileStatus;
    EXPECT_TRUE (status.isPlainFile);
    EXPECT_EQ (status.stamp, library::statStamp (compiled.regions[0].sampleFile));
    EXPECT_FALSE (compiled.regions[1].sampleFileStatus.isPlainFile);
    EXPECT_TRUE (compiled.regions[1].sampleFileStatus.exists);
    EXPECT_FALSE (compiled.regions[2].sampleFileStatus.exists);

    const auto first = f.store.loadInstrument (compiled, {}, nullptr, true);
    ASSERT_NE (first.instrument, nullptr);
    ASSERT_NE (first.instrument->regions[0].sampleData, nullptr);
    ASSERT_NE (first.instrument->regions[1].sampleData, nullptr) << "a link loads its target";
    const auto entries = f.pool.getNumEntries();

    // Another store's load of the same compile finds every sample in the pool: the identity made from
    // what the compile found is the one the pool made when it loaded them.
    SampleStore second (f.pool);
    const auto again = second.loadInstrument (compiled, {}, nullptr, true);
    ASSERT_NE (again.instrument, nullptr);
    EXPECT_EQ (again.instrument->regions[0].sampleData, first.instrument->regions[0].sampleData);
    EXPECT_EQ (again.instrument->regions[1].sampleData, first.instrument->regions[1].sampleData);
    EXPECT_EQ (f.pool.getNumEntries(), entries);

    // A compile that found another version of the file: the load names it by that version and does not
    // look at the file again, so it is a new entry.
    auto changed = compiled;
    changed.regions[0].sampleFileStatus.stamp.modificationTimeMs += 1000;
    SampleStore third (f.pool);
    const auto other = third.loadInstrument (changed, {}, nullptr, true);
    ASSERT_NE (other.instrument, nullptr);
    EXPECT_NE (other.instrument->regions[0].sampleData, first.instrument->regions[0].sampleData);
    EXPECT_EQ (f.pool.getNumEntries(), entries + 1);
}

TEST (SampleStore, MemorySamplesWinOverThePreviousInstrument)
{
    StoreFixture f;
    writeTestWav (f.folder, "a.wav", frames (64));
    const auto compiled = compile (f.folder, "<region> sample=a.wav\n<region> sample=imported.wav");
    const auto previous = f.store.loadInstrument (compiled, {}, nullptr, true);
    ASSERT_NE (previous.instrument, nullptr);
    const auto aFile = compiled.regions[0].sampleFile;
    const auto importedFile = compiled.regions[1].sampleFile;

    juce::AudioBuffer<float> audio (1, 32);
    audio.clear();
    audio.setSample (0, 3, 0.75f);
    std::vector<SampleStore::MemorySample> memory;
    memory.push_back ({ aFile, audio, 22050.0 });
    memory.push_back ({ importedFile, juce::AudioBuffer<float> (1, 1), 22050.0 }); // too short: ignored
    memory.push_back ({ juce::File(), audio, 22050.0 });                           // no name: ignored

    const auto result = f.store.loadInstrument (compiled, {}, previous.instrument, false, std::move (memory));
    ASSERT_NE (result.instrument, nullptr);
    const auto& data = result.instrument->regions[0].sampleData;
    ASSERT_NE (data, nullptr);
    EXPECT_NE (dynamic_cast<const ImportedSampleData*> (data.get()), nullptr);
    EXPECT_EQ (data->getLengthInFrames(), 32);
    EXPECT_FLOAT_EQ (data->getSampleValue (0, 3), 0.75f);
    EXPECT_EQ (result.instrument->regions[1].sampleData, nullptr);
    EXPECT_EQ (result.warnings, skipped ("imported.wav (not found)"));
}

TEST (SampleStore, LoopsAreFittedToTheSample)
{
    struct Case
    {
        const char* name;
        const char* loop;
        int frames;
        bool enabled;
        std::int64_t start;
        std::int64_t end;
    };
    const Case cases[] = {
        { "end past the sample", "loop_start=0 loop_end=99", 50, true, 0, 50 },
        { "loop past the sample", "loop_start=60 loop_end=69", 50, true, 48, 50 },
        { "one-frame loop grows to two", "loop_start=10 loop_end=10", 50, true, 10, 12 },
        { "inside the sample", "loop_start=4 loop_end=19", 50, true, 4, 20 },
        { "two-frame sample", "loop_start=0 loop_end=99", 2, true, 0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoreFixture f;
        writeTestWav (f.folder, "a.wav", frames (c.frames));
        const auto result = f.store.loadInstrument (
            compile (f.folder, juce::String ("<region> sample=a.wav loop_mode=loop_continuous ") + c.loop), {}, nullptr,
            false);
        ASSERT_NE (result.instrument, nullptr);

        const auto& region = result.instrument->regions[0].region;
        EXPECT_EQ (region.loopEnabled, c.enabled);
        EXPECT_EQ (region.loopStart, c.start);
        EXPECT_EQ (region.loopEnd, c.end);
    }
}

// The loop a sample file stores is read with the sample and kept with it: a second load that takes the
// sample from the pool opens no file for it, so a file rewritten behind the pool's back (same size and
// time, another loop) still plays the loop the pooled sample was read with.
TEST (SampleStore, APooledSampleKeepsTheLoopItWasReadWith)
{
    StoreFixture f;
    TestWavSpec spec = frames (64);
    spec.metadata = test::storedLoopMetadata (TestAudioFormat::wav, 8, 40);
    const auto file = writeTestWav (f.folder, "a.wav", spec);
    const auto written = file.getLastModificationTime();
    const auto compiled = compile (f.folder, "<region> sample=a.wav loop_mode=loop_continuous\n");

    const auto first = f.store.loadInstrument (compiled, {}, nullptr, false);
    ASSERT_NE (first.instrument, nullptr);
    EXPECT_EQ (first.instrument->regions[0].region.loopStart, 8);

    spec.metadata = test::storedLoopMetadata (TestAudioFormat::wav, 16, 48);
    ASSERT_EQ (writeTestWav (f.folder, "a.wav", spec), file);
    ASSERT_TRUE (file.setLastModificationTime (written));

    SampleStore other{ f.pool };
    const auto second = other.loadInstrument (compiled, {}, nullptr, false);
    ASSERT_NE (second.instrument, nullptr);
    ASSERT_EQ (second.instrument->regions[0].sampleData, first.instrument->regions[0].sampleData) << "a pool hit";
    EXPECT_EQ (second.instrument->regions[0].region.loopStart, 8);
    EXPECT_EQ (second.instrument->regions[0].region.loopEnd, 40);
}

TEST (SampleStore, LoopsTheSfzLeavesOpenComeFromTheSampleFile)
{
    juce::StringPairArray wavLoop;
    wavLoop.set ("NumSampleLoops", "1");
    wavLoop.set ("Loop0Type", "0");
    wavLoop.set ("Loop0Start", "8");
    wavLoop.set ("Loop0End", "39"); // the last frame played

    juce::StringPairArray aiffLoop;
    aiffLoop.set ("NumCuePoints", "2");
    aiffLoop.set ("Cue0Identifier", "1");
    aiffLoop.set ("Cue0Offset", "8");
    aiffLoop.set ("Cue1Identifier", "2");
    aiffLoop.set ("Cue1Offset", "40"); // the loop ends before this marker
    aiffLoop.set ("MidiUnityNote", "60");
    aiffLoop.set ("Loop0Type", "1");
    aiffLoop.set ("Loop0StartIdentifier", "1");
    aiffLoop.set ("Loop0EndIdentifier", "2");

    auto aiffNoLoop = aiffLoop;
    aiffNoLoop.set ("Loop0Type", "0");

    struct Case
    {
        const char* name;
        TestAudioFormat format;
        juce::StringPairArray metadata;
        const char* opcodes;
        bool enabled;
        std::int64_t start;
        std::int64_t end;
        bool forOtherPlayers = false;
        const char* groupOpcodes = "";
    };
    const Case cases[] = {
        { "WAV smpl loop", TestAudioFormat::wav, wavLoop, "loop_mode=loop_continuous", true, 8, 40 },
        { "AIFF sustain loop", TestAudioFormat::aiff, aiffLoop, "loop_mode=loop_sustain", true, 8, 40 },
        { "AIFF loop of type none", TestAudioFormat::aiff, aiffNoLoop, "loop_mode=loop_continuous", false, 0, 0 },
        { "no stored loop", TestAudioFormat::wav, {}, "loop_mode=loop_continuous", false, 0, 0 },
        { "a given start stays", TestAudioFormat::wav, wavLoop, "loop_mode=loop loop_start=4", true, 4, 40 },
        { "a given end stays", TestAudioFormat::wav, wavLoop, "loop_mode=loop loop_end=19", true, 8, 20 },
        { "the stored loop is fitted too", TestAudioFormat::wav, wavLoop, "loop_mode=loop loop_start=63", true, 62,
          64 },
        { "no loop mode ignores the file", TestAudioFormat::wav, wavLoop, "", false, 0, 0 },
        { "given bounds win", TestAudioFormat::wav, wavLoop, "loop_mode=loop loop_start=2 loop_end=5", true, 2, 6 },
        // A file written for other players plays as SFZ defines an unstated loop mode: the stored loop
        // when there is one, else none.
        { "other players: no loop mode plays the stored loop", TestAudioFormat::wav, wavLoop, "", true, 8, 40, true },
        { "other players: AIFF", TestAudioFormat::aiff, aiffLoop, "", true, 8, 40, true },
        { "other players: an AIFF loop of type none", TestAudioFormat::aiff, aiffNoLoop, "", false, 0, 0, true },
        { "other players: nothing stored, no loop", TestAudioFormat::wav, {}, "", false, 0, 0, true },
        { "other players: given bounds with the stored loop", TestAudioFormat::wav, wavLoop, "loop_start=2 loop_end=5",
          true, 2, 6, true },
        { "other players: a given start", TestAudioFormat::wav, wavLoop, "loop_start=4", true, 4, 40, true },
        { "other players: nothing stored, given bounds", TestAudioFormat::wav, {}, "loop_end=5", false, 0, 0, true },
        { "other players: no_loop stated", TestAudioFormat::wav, wavLoop, "loop_mode=no_loop", false, 0, 0, true },
        { "other players: one_shot stated", TestAudioFormat::wav, wavLoop, "loop_mode=one_shot", false, 0, 0, true },
        { "other players: no_loop stated by the group", TestAudioFormat::wav, wavLoop, "", false, 0, 0, true,
          "loop_mode=no_loop" },
        { "other players: the group's loop mode", TestAudioFormat::wav, wavLoop, "", true, 8, 40, true,
          "loop_mode=loop_continuous" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoreFixture f;
        TestWavSpec spec = frames (64);
        spec.format = c.format;
        spec.metadata = c.metadata;
        const auto name = c.format == TestAudioFormat::wav ? "a.wav" : "a.aif";
        writeTestWav (f.folder, name, spec);

        const auto compiled = compile (
            f.folder, juce::String ("<group> ") + c.groupOpcodes + "\n<region> sample=" + name + " " + c.opcodes,
            c.forOtherPlayers);
        const auto result = f.store.loadInstrument (compiled, {}, nullptr, false);
        ASSERT_NE (result.instrument, nullptr);

        const auto& region = result.instrument->regions[0].region;
        EXPECT_EQ (region.loopEnabled, c.enabled);
        if (c.enabled)
        {
            EXPECT_EQ (region.loopStart, c.start);
            EXPECT_EQ (region.loopEnd, c.end);
        }
    }
}

TEST (SampleStore, TheProfileChoosesThePlanAndTemporaryFilesBypassThePool)
{
    const TempFolder home;
    const test::ScopedEnvironment environment{ { "XDG_CONFIG_HOME", home.getFolder().getFullPathName() } };

    struct Case
    {
        const char* name;
        SampleLoadingMode mode;
        int expectedKind;
    };
    const Case cases[] = {
        { "fast disk streams", SampleLoadingMode::fastDisk, SampleLoadPlan::stream },
        { "slow disk streams", SampleLoadingMode::slowDisk, SampleLoadPlan::stream },
        { "full load decodes whole files", SampleLoadingMode::fullLoad, SampleLoadPlan::wholeFile },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoreFixture f;
        const auto profile = profileForMode (c.mode);
        f.store.setLoadingProfile (profile);
        EXPECT_EQ (f.store.getLoadingProfile(), profile);
        const auto file = writeTestWav (f.folder, "a.wav", frames (64));

        const auto result = f.store.loadInstrument (compile (f.folder, "<region> sample=a.wav"), {}, nullptr, false);
        ASSERT_NE (result.instrument, nullptr);
        ASSERT_NE (result.instrument->regions[0].sampleData, nullptr);
        EXPECT_EQ (result.instrument->regions[0].sampleData->isFullyPreloaded(),
                   c.expectedKind == SampleLoadPlan::wholeFile);

        SampleLoadPlan plan;
        plan.kind = c.expectedKind;
        plan.profile = profile;
        EXPECT_TRUE (f.pool.containsKey (SharedSamplePool::makeKey (file, plan)));
        EXPECT_EQ (f.pool.getNumEntries(), 1u);
    }

    StoreFixture f;
    const auto temporary = settings_paths::getVelmoraDirectory().getChildFile ("Temp");
    ASSERT_TRUE (temporary.createDirectory());
    const auto sample = temporary.getChildFile ("edit.wav");
    ASSERT_TRUE (writeTestWav (f.folder, "edit.wav", frames (64)).copyFileTo (sample));

    sfz::CompiledInstrument compiled;
    sfz::EffectiveRegion region;
    region.sampleFile = sample;
    compiled.regions.push_back (region);
    const auto result = f.store.loadInstrument (compiled, {}, nullptr, false);

    ASSERT_NE (result.instrument, nullptr);
    ASSERT_NE (result.instrument->regions[0].sampleData, nullptr);
    EXPECT_TRUE (result.instrument->regions[0].sampleData->isFullyPreloaded());
    EXPECT_EQ (f.pool.getNumEntries(), 0u) << "temporary files never enter the pool";
}

// FLAC and Ogg Vorbis samples stream behind a decoded head in the disk profiles, and load whole in the
// full-load one.
TEST (SampleStore, CompressedSamplesStreamInTheDiskProfiles)
{
    struct Case
    {
        const char* name;
        SampleLoadingMode mode;
        int headFrames; // 0: decoded whole
    };
    const Case cases[] = {
        { "fast disk", SampleLoadingMode::fastDisk, 4096 },
        { "slow disk", SampleLoadingMode::slowDisk, 16384 },
        { "full load", SampleLoadingMode::fullLoad, 0 },
    };
    for (const auto format : { TestAudioFormat::flac, TestAudioFormat::oggVorbis })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (format == TestAudioFormat::flac ? ", FLAC" : ", Ogg"));
            StoreFixture f;
            f.store.setLoadingProfile (profileForMode (c.mode));
            auto spec = frames (40000);
            spec.format = format;
            const auto name = format == TestAudioFormat::flac ? "a.flac" : "a.ogg";
            writeTestWav (f.folder, name, spec);

            const auto result =
                f.store.loadInstrument (compile (f.folder, juce::String ("<region> sample=") + name), {}, nullptr, false);
            ASSERT_NE (result.instrument, nullptr);
            const auto& data = result.instrument->regions[0].sampleData;
            ASSERT_NE (data, nullptr);
            EXPECT_EQ (data->isFullyPreloaded(), c.headFrames == 0);
            if (c.headFrames > 0)
            {
                const auto* streamed = dynamic_cast<const StreamingSampleData*> (data.get());
                ASSERT_NE (streamed, nullptr);
                EXPECT_EQ (streamed->getHeadFrames(), c.headFrames);
            }
        }
}

TEST (SampleStore, GroupNamesAndArchiveUse)
{
    StoreFixture f;
    const auto a = writeTestWav (f.folder, "a.wav", frames (64));

    sfz::CompiledInstrument compiled;
    const auto addRegion = [&compiled] (juce::File file, const char* group)
    {
        sfz::EffectiveRegion region;
        region.sampleFile = file;
        region.groupId = group;
        compiled.regions.push_back (region);
    };
    addRegion (a, "");
    addRegion (f.folder.getFolder().getChildFile ("missing.wav"), "");
    addRegion (a, "Pads");
    addRegion (a, "pads");
    addRegion (a, "Pads");
    addRegion (f.folder.getFolder().getChildFile ("Library.sfzlib/x.wav"), "Archive");

    const auto result = f.store.loadInstrument (compiled, {}, nullptr, true);
    ASSERT_NE (result.instrument, nullptr);
    EXPECT_EQ (result.instrument->regions[0].region.groupId, "Group 1");
    EXPECT_EQ (result.instrument->regions[1].region.groupId, "") << "a region without data keeps its name";
    EXPECT_EQ (result.instrument->groupNames, juce::StringArray ({ "Group 1", "", "Pads", "pads", "Archive" }));
    EXPECT_TRUE (result.instrument->usesLibraryArchive) << "a region's sample file lies in an archive";

    compiled.regions.pop_back();
    const auto plain = f.store.loadInstrument (compiled, {}, nullptr, true);
    EXPECT_FALSE (plain.instrument->usesLibraryArchive);
}

TEST (SampleStore, TakingTheCompiledInstrumentOverGivesWhatCopyingItGives)
{
    StoreFixture f;
    juce::StringPairArray wavLoop;
    wavLoop.set ("NumSampleLoops", "1");
    wavLoop.set ("Loop0Type", "0");
    wavLoop.set ("Loop0Start", "8");
    wavLoop.set ("Loop0End", "39");
    auto looped = frames (64);
    looped.metadata = wavLoop;
    writeTestWav (f.folder, "a.wav", looped);
    writeTestWav (f.folder, "b.wav", frames (32));

    // Regions alternate between the samples and name the missing one twice; a loop comes from a file
    // shared by several regions, one with a bound of its own.
    auto compiled = compile (f.folder, "<region> sample=a.wav loop_mode=loop_continuous\n"
                                       "<region> sample=b.wav loop_mode=loop loop_start=2 loop_end=90\n"
                                       "<region> sample=missing.wav\n"
                                       "<region> sample=a.wav loop_mode=loop_continuous loop_start=4\n"
                                       "<group> group_label=Second\n"
                                       "<region> sample=b.wav\n<region> sample=missing.wav\n"
                                       "<region> sample=a.wav\n");
    // The same path in a text of its own, as an edit makes it: found as the same sample all the same.
    auto separate = compiled.regions[0];
    separate.sampleFile = juce::File (juce::String (separate.sampleFile.getFullPathName().toRawUTF8()));
    compiled.regions.push_back (separate);
    compiled.structure.regions.push_back (compiled.structure.regions[0]);

    const auto copied = f.store.loadInstrument (compiled, {}, nullptr, true);
    auto moved = f.store.loadInstrument (sfz::CompiledInstrument (compiled), {}, nullptr, true);
    ASSERT_NE (copied.instrument, nullptr);
    ASSERT_NE (moved.instrument, nullptr);
    EXPECT_EQ (moved.warnings, copied.warnings);
    EXPECT_EQ (copied.warnings, skipped ("missing.wav (not found)")) << "a path named twice is named once";

    const auto& a = *copied.instrument;
    const auto& b = *moved.instrument;
    ASSERT_EQ (a.regions.size(), compiled.regions.size());
    ASSERT_EQ (b.regions.size(), compiled.regions.size());
    EXPECT_EQ (a.structure, b.structure);
    EXPECT_EQ (a.groupNames, b.groupNames);
    EXPECT_EQ (a.usesLibraryArchive, b.usesLibraryArchive);

    for (size_t i = 0; i < a.regions.size(); ++i)
    {
        SCOPED_TRACE ("region " + std::to_string (i));
        EXPECT_EQ (a.regions[i].region, b.regions[i].region);
        EXPECT_EQ (a.regions[i].sampleData, b.regions[i].sampleData);
    }

    EXPECT_EQ (a.regions[0].sampleData, a.regions[3].sampleData);
    EXPECT_EQ (a.regions[0].sampleData, a.regions[7].sampleData) << "one sample per path, whatever its text";
    EXPECT_EQ (a.regions[2].sampleData, nullptr);
    EXPECT_EQ (a.regions[5].sampleData, nullptr);
    EXPECT_TRUE (a.structure.regions[2].sampleMissing && a.structure.regions[5].sampleMissing);
    using Bounds = std::pair<std::int64_t, std::int64_t>;
    const auto loopOf = [&a] (size_t i) { return Bounds (a.regions[i].region.loopStart, a.regions[i].region.loopEnd); };
    EXPECT_EQ (loopOf (0), Bounds (8, 40));
    EXPECT_EQ (loopOf (3), Bounds (4, 40));
    EXPECT_EQ (loopOf (1), Bounds (2, 32));
}

TEST (SampleStore, EverySharedSfzFileBecomesPlayableAndASecondLoadSharesItsSamples)
{
    const auto folder = test::sharedTestDataFolder().getChildFile ("sfz");
    if (! folder.isDirectory())
        GTEST_SKIP() << "shared test data folder with sfz/ not found";

    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    SampleStore first (pool), second (pool);
    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*.sfz");
    ASSERT_GE (files.size(), 10);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFullPathName());
        const auto parsed = sfz::SfzParser().parseFile (file);
        ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
        const auto compiled = sfz::SfzCompiler().compile (parsed.document);

        const auto loaded = first.loadInstrument (compiled, {}, nullptr, true);
        ASSERT_NE (loaded.instrument, nullptr);
        EXPECT_TRUE (loaded.error.isEmpty()) << loaded.error;
        ASSERT_EQ (loaded.instrument->regions.size(), compiled.regions.size());

        size_t playable = 0;
        for (size_t i = 0; i < compiled.regions.size(); ++i)
            if (compiled.regions[i].sampleFile.existsAsFile())
                EXPECT_NE (loaded.instrument->regions[i].sampleData, nullptr) << i;

        const auto entries = pool.getNumEntries();
        const auto again = second.loadInstrument (compiled, {}, nullptr, true);
        ASSERT_NE (again.instrument, nullptr);
        for (size_t i = 0; i < compiled.regions.size(); ++i)
        {
            EXPECT_EQ (again.instrument->regions[i].sampleData, loaded.instrument->regions[i].sampleData) << i;
            playable += loaded.instrument->regions[i].sampleData != nullptr ? 1 : 0;
        }
        EXPECT_EQ (pool.getNumEntries(), entries) << "no new sample memory";
        EXPECT_GT (playable, 0u);
    }
}
} // namespace velmora::engine

namespace velmora::engine
{
// A file that holds less audio than it was made with plays what it holds, and the load says so: how
// much of how much where its header states the length, how much where nothing does (an Ogg stream's
// length is in its last page).
TEST (SampleStore, SampleCutShortLoadsWhatDecodesAndWarns)
{
    struct Case
    {
        const char* name;
        TestAudioFormat format;
        TestWaveform waveform; // noise for Ogg Vorbis, of which a sine would fill only two pages
        const char* afterFrames;
    };

    const Case cases[] = {
        { "kick.flac", TestAudioFormat::flac, TestWaveform::sine, " of 48,000 frames could be read\n" },
        { "kick.ogg", TestAudioFormat::oggVorbis, TestWaveform::noise,
          " frames could be read, the rest of the file is missing\n" },
    };

    for (const auto& c : cases)
    {
        StoreFixture f;
        TestWavSpec spec;
        spec.numFrames = 48000;
        spec.format = c.format;
        spec.waveform = c.waveform;
        const auto kick = writeTestWav (f.folder, c.name, spec);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (kick.loadFileAsData (bytes));
        kick.replaceWithData (bytes.getData(), bytes.getSize() / 2);

        for (const auto mode : { SampleLoadingMode::fastDisk, SampleLoadingMode::fullLoad })
        {
            SCOPED_TRACE (juce::String (c.name) + ", mode " + juce::String ((int) mode));
            f.store.setLoadingProfile (profileForMode (mode));
            const auto result =
                f.store.loadInstrument (compile (f.folder, juce::String ("<region> sample=") + c.name), {}, nullptr, false);
            ASSERT_NE (result.instrument, nullptr) << result.error;
            const auto& data = result.instrument->regions.at (0).sampleData;
            ASSERT_NE (data, nullptr);
            ASSERT_LT (data->getLengthInFrames(), 48000);
            ASSERT_GT (data->getLengthInFrames(), 2000);

            auto decoded = juce::String (data->getLengthInFrames());
            if (decoded.length() > 3)
                decoded = decoded.dropLastCharacters (3) + "," + decoded.getLastCharacters (3);
            EXPECT_THAT (result.warnings.toStdString(),
                         ::testing::HasSubstr ((juce::String (c.name) + ": " + decoded + c.afterFrames).toStdString()));
        }
    }
}
} // namespace velmora::engine
