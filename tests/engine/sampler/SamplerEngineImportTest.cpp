#include "engine/sampler/SamplerEngine.h"

#include "sfz/document/SfzParser.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"
#include "tests/importers/sf2/Sf2TestFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::engine
{
namespace
{
using test::Sf2Spec;

/** An importer's output: two regions on keys 60 and 62 whose samples exist only in memory. */
ForeignImport twoMemoryRegions (const juce::File& folder)
{
    ForeignImport imported;
    imported.instrumentName = "Fake";
    imported.warnings = "Importer note.\n";
    imported.document = sfz::SfzParser()
                            .parseText ("<group> group_label=Pads volume=-6\n"
                                        "<region> sample=a.wav key=60\n<region> sample=b.wav key=62\n",
                                        folder.getChildFile ("fake.ins"))
                            .document;

    for (const auto* name : { "a.wav", "b.wav" })
    {
        juce::AudioBuffer<float> audio (1, 48000);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        imported.memorySamples.push_back ({ folder.getChildFile (name), std::move (audio), 48000.0 });
    }

    return imported;
}

struct ImportRun
{
    bool ok = false;
    std::shared_ptr<PreparedSfzLoad> prepared;
    juce::String error, warnings, name;
    std::vector<LoadProgress> progress;
};

ImportRun runImport (SamplerEngine& engine, const ForeignImporter& importer, bool withProgress = true)
{
    ImportRun run;
    LoadProgressCallback callback;
    if (withProgress)
        callback = [&run] (const LoadProgress& p) { run.progress.push_back (p); };
    run.ok = engine.loadForeignInstrument ("Reading fake sample map", importer, run.prepared, &run.error, &run.warnings,
                                           &run.name, callback);
    return run;
}

TEST (SamplerEngineImport, ProgressRunsThroughTheStagesWithTheStoreScaledIn)
{
    test::SamplerEngineFixture f;
    const auto folder = f.temp.getFolder();
    const auto run = runImport (*f.engine, [&] { return twoMemoryRegions (folder); });

    ASSERT_TRUE (run.ok) << run.error;
    EXPECT_EQ (run.name, "Fake");
    EXPECT_TRUE (run.warnings.startsWith ("Importer note.\n")) << run.warnings;

    const std::vector<std::pair<double, juce::String>> expected = {
        { 0.03, "Reading fake sample map" }, { 0.18, "Compiling regions" },      { 0.26, "Preparing samples" },
        { 0.61, "Loading samples: 1 / 2" },  { 0.96, "Loading samples: 2 / 2" }, { 1.0, "Ready" },
    };
    ASSERT_EQ (run.progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR (run.progress[i].fraction, expected[i].first, 1e-9) << i;
        EXPECT_EQ (run.progress[i].stage, expected[i].second) << i;
    }

    // The prepared load plays from memory, carries mode defaults, default effects and one group entry.
    ASSERT_NE (run.prepared, nullptr);
    EXPECT_TRUE (run.prepared->useModeDefaults);
    EXPECT_EQ (run.prepared->fxState, fx::FxState());
    EXPECT_TRUE (run.prepared->groupFxStates.empty());
    ASSERT_EQ (run.prepared->instrument->regions.size(), 2u);
    for (const auto& region : run.prepared->instrument->regions)
        EXPECT_NE (region.sampleData, nullptr);
    ASSERT_EQ (run.prepared->playbackState->groupSettings.size(), 1u);
    EXPECT_TRUE (run.prepared->playbackState->noteSettings.empty());
    // Only the sample map stays: the group's volume is not part of it.
    EXPECT_EQ (run.prepared->document.blocks[0].getLastOpcodeValue ("volume"), "");

    // Without a callback nothing is reported (and nothing crashes for want of one).
    EXPECT_TRUE (runImport (
                     *f.engine, [&] { return twoMemoryRegions (folder); }, false)
                     .ok);
}

TEST (SamplerEngineImport, FailuresLeaveTheEngineAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<ForeignImport (const juce::File&)> importer;
        SamplerEngine::BuildFunction build;
        const char* error;
        const char* warnings;
    };
    const auto failingImport = [] (const juce::File&)
    {
        ForeignImport imported;
        imported.error = "The instrument has no usable zones.";
        imported.warnings = "Zone 1 skipped.\n";
        return imported;
    };
    const auto missingSamples = [] (const juce::File& folder)
    {
        auto imported = twoMemoryRegions (folder);
        imported.memorySamples.clear();
        return imported;
    };
    const Case cases[] = {
        { "the importer's error and warnings",
          failingImport,
          {},
          "The instrument has no usable zones.",
          "Zone 1 skipped.\n" },
        { "the compiler's error, its warnings beginning with the import's", twoMemoryRegions,
          [] (const sfz::SfzDocument&, InstrumentPlaybackMode, juce::String prior, bool)
          {
              sfz::SfzCompiler::Result r;
              r.errorMessage = "Compile failed.";
              r.warnings = prior + "Compile note.\n";
              return r;
          },
          "Compile failed.", "Importer note.\nCompile note.\n" },
        { "samples that exist nowhere fail the load",
          missingSamples,
          {},
          "Samples not found.",
          "Importer note.\nSome samples could not be loaded and were skipped: "
          "a.wav (not found), b.wav (not found).\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::SamplerEngineFixture f (c.build);
        const auto sfz = f.writeSfz ("before.sfz", "<group> group_label=Old\n<region> sample=sample0.wav key=60\n", 1);
        if (! c.build)
            f.load (sfz);
        f.engine->fxState.slots[0].type = fx::EffectType::reverb;
        const auto instrumentBefore = f.engine->getInstrument();
        const auto stateBefore = f.engine->getPlaybackState();
        const auto blocksBefore = f.engine->document.blocks.size();

        const auto folder = f.temp.getFolder();
        const auto run = runImport (*f.engine, [&] { return c.importer (folder); });

        EXPECT_FALSE (run.ok);
        EXPECT_EQ (run.prepared, nullptr);
        EXPECT_EQ (run.error, c.error);
        EXPECT_EQ (run.warnings, c.warnings);
        EXPECT_EQ (f.engine->getInstrument(), instrumentBefore);
        EXPECT_EQ (f.engine->getPlaybackState(), stateBefore);
        EXPECT_EQ (f.engine->document.blocks.size(), blocksBefore);
        EXPECT_EQ (f.engine->fxState.slots[0].type, fx::EffectType::reverb);
    }
}

TEST (SamplerEngineImport, ActivationStopsTheVoicesAndResetsTheEffects)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("before.sfz", "// Velmora: Tone\n<region> sample=sample0.wav key=60\n", 1));
    f.engine->fxState.slots[3].type = fx::EffectType::reverb;
    f.engine->useModeDefaults = false;
    f.noteOn (60);
    ASSERT_EQ (f.renderBlocks (1), 1);

    const auto folder = f.temp.getFolder();
    auto run = runImport (*f.engine, [&] { return twoMemoryRegions (folder); });
    ASSERT_TRUE (run.ok) << run.error;
    // Preparing touched nothing: the old voice still sounds.
    EXPECT_EQ (f.renderBlocks (1), 1);

    f.engine->setAudioProcessingActive (true);
    f.engine->activatePreparedSfzLoad (run.prepared, true);
    EXPECT_EQ (f.engine->fxState, fx::FxState());
    EXPECT_TRUE (f.engine->useModeDefaults);
    EXPECT_EQ (f.engine->getInstrument()->regions.size(), 2u);
    EXPECT_EQ (f.renderBlocks (4), 0); // the 10 ms fade is over within four blocks

    // The imported instrument plays from its memory samples.
    f.noteOn (62);
    EXPECT_EQ (f.renderBlocks (1), 1);
    EXPECT_GT (f.output.getMagnitude (0, 0, f.output.getNumSamples()), 0.01f);
}

/** A kit preset: samples on notes 36 and 38 (bank 128), or a tone preset over the whole keyboard. */
std::vector<std::uint8_t> soundFont (bool drums)
{
    Sf2Spec spec;
    spec.pool = test::sinePool (8000, 100.0);
    spec.samples.push_back ({ "Kick/../../x", 0, 2000, 100, 1900, 44100, 36, 0, 0, 1 });
    spec.samples.push_back ({ "Snare", 2100, 4000, 2200, 3900, 44100, 38, 0, 0, 1 });
    if (drums)
        spec.instruments.push_back ({ "Kit",
                                      { { Sf2Spec::range (43, 36, 36), Sf2Spec::gen (53, 0) },
                                        { Sf2Spec::range (43, 38, 38), Sf2Spec::gen (53, 1) } } });
    else
        spec.instruments.push_back ({ "Keys", { { Sf2Spec::gen (53, 1) } } });
    spec.presets.push_back (
        { drums ? "Kit" : "Keys", 0, (std::uint16_t) (drums ? 128 : 0), { { Sf2Spec::gen (41, 0) } } });
    return test::writeSf2 (spec);
}

TEST (SamplerEngineImport, SoundFontPresetsPlayFromMemoryInTheirMode)
{
    for (const bool drums : { true, false })
    {
        SCOPED_TRACE (drums ? "drum preset" : "tone preset");
        test::SamplerEngineFixture f;
        const auto bytes = soundFont (drums);
        const auto file = f.temp.writeBytes ("set.sf2", bytes.data(), bytes.size());

        std::shared_ptr<PreparedSfzLoad> prepared;
        juce::String error, warnings, name;
        std::vector<LoadProgress> progress;
        ASSERT_TRUE (f.engine->loadSf2Preset (file, 0, prepared, &error, &warnings, &name,
                                              [&] (const LoadProgress& p) { progress.push_back (p); }))
            << error;
        EXPECT_EQ (name, drums ? "Kit" : "Keys");
        EXPECT_EQ (progress.front().stage, "Importing SF2 preset");

        const auto& state = *prepared->playbackState;
        const auto& structure = prepared->instrument->structure;
        if (drums)
        {
            EXPECT_EQ (state.mode, InstrumentPlaybackMode::drums);
            ASSERT_EQ (structure.drumNotes.size(), 2u);
            ASSERT_EQ (state.noteSettings.size(), 2u);
            EXPECT_EQ (state.noteSettings[0].note, 36);
            EXPECT_EQ (state.noteSettings[1].note, 38);
        }
        else
        {
            EXPECT_EQ (state.mode, InstrumentPlaybackMode::tone);
            EXPECT_TRUE (state.noteSettings.empty());
        }
        EXPECT_FALSE (state.groupSettings.empty());

        // Every region found its decoded audio, under a key inside the "Samples" folder beside the file.
        const auto samples = file.getParentDirectory().getChildFile ("Samples");
        for (const auto& region : prepared->instrument->regions)
        {
            ASSERT_NE (region.sampleData, nullptr);
            EXPECT_TRUE (region.region.sampleFile.isAChildOf (samples)) << region.region.sampleFile.getFullPathName();
        }

        f.engine->activatePreparedSfzLoad (prepared, true);
        f.noteOn (drums ? 38 : 60);
        EXPECT_EQ (f.renderBlocks (1), 1);
        EXPECT_GT (f.output.getMagnitude (0, 0, f.output.getNumSamples()), 0.01f);
    }
}

TEST (SamplerEngineImport, SoundFontSampleKeysStayInsideTheSamplesFolder)
{
    const juce::File soundFont ("/sets/kit.sf2");
    const std::pair<const char*, const char*> cases[] = {
        { "Kick.wav", "/sets/Samples/Kick.wav" },
        { "../../etc/passwd", "/sets/Samples/_.._etc_passwd" },
        { "a/b\\c.wav", "/sets/Samples/a_b_c.wav" },
        { "...hidden.wav", "/sets/Samples/hidden.wav" },
        { "..", "/sets/Samples/Sample" },
        { "", "/sets/Samples/Sample" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (soundFontSampleFile (soundFont, name).getFullPathName(), expected) << name;
}

TEST (SamplerEngineImport, DiskFormatsLoadTheirSampleFilesAndReportImporterErrors)
{
    test::SamplerEngineFixture f;
    f.writeSample ("Samples/piano.wav");
    const auto preset = f.temp.writeText (
        "Piano.dspreset",
        "<DecentSampler><groups><group><sample path='Samples/piano.wav' rootNote='60'/></group></groups>"
        "</DecentSampler>");

    std::shared_ptr<PreparedSfzLoad> prepared;
    juce::String error, warnings, name;
    ASSERT_TRUE (f.engine->loadDecentSamplerPreset (preset, prepared, &error, &warnings, &name, {})) << error;
    EXPECT_EQ (name, "Piano");
    ASSERT_EQ (prepared->instrument->regions.size(), 1u);
    EXPECT_NE (prepared->instrument->regions[0].sampleData, nullptr);

    // Each format's importer is the one called: garbage gets that importer's own error.
    const auto junk = f.temp.writeText ("junk.bin", "not an instrument");
    using Load = bool (SamplerEngine::*) (const juce::File&, std::shared_ptr<PreparedSfzLoad>&, juce::String*,
                                          juce::String*, juce::String*, const LoadProgressCallback&);
    const std::pair<Load, const char*> loads[] = {
        { &SamplerEngine::loadExsInstrument, "Reading EXS sample map" },
        { &SamplerEngine::loadDecentSamplerPreset, "Reading Decent Sampler sample map" },
        { &SamplerEngine::loadKontaktInstrument, "Reading Kontakt sample map" },
        { &SamplerEngine::loadYamahaInstrument, "Reading Yamaha waveform map" },
    };
    const auto before = f.engine->getInstrument();
    for (const auto& [load, stage] : loads)
    {
        std::vector<LoadProgress> progress;
        EXPECT_FALSE ((f.engine.get()->*load) (junk, prepared, &error, &warnings, &name,
                                               [&] (const LoadProgress& p) { progress.push_back (p); }))
            << stage;
        EXPECT_NE (error, "") << stage;
        EXPECT_EQ (prepared, nullptr);
        ASSERT_EQ (progress.size(), 1u);
        EXPECT_EQ (progress[0].stage, stage);
    }

    juce::Array<juce::File> kmp{ junk };
    std::vector<LoadProgress> progress;
    EXPECT_FALSE (f.engine->loadKmpFiles (kmp, prepared, &error, &warnings, &name,
                                          [&] (const LoadProgress& p) { progress.push_back (p); }));
    EXPECT_EQ (error, "No KMP sample-map regions could be imported.");
    EXPECT_EQ (prepared, nullptr);
    ASSERT_EQ (progress.size(), 1u);
    EXPECT_EQ (progress[0].stage, "Reading KMP sample maps");
    EXPECT_EQ (f.engine->getInstrument(), before);
}

TEST (SamplerEngineImport, InstrumentFileFormatFollowsTheExtensionIgnoringCase)
{
    const std::pair<const char*, InstrumentFileFormat> cases[] = {
        { "/i/Piano.sfz", InstrumentFileFormat::sfz },
        { "/i/Lib.sfzlib/Keys/Piano.SFZ", InstrumentFileFormat::sfz },
        { "/i/Set.SF2", InstrumentFileFormat::soundFont },
        { "/i/Strings.exs", InstrumentFileFormat::exs },
        { "/i/Bell.KMP", InstrumentFileFormat::korgMultisample },
        { "/i/Harp.dspreset", InstrumentFileFormat::decentSamplerPreset },
        { "/i/Harp.dsLibrary", InstrumentFileFormat::decentSamplerLibrary },
        { "/i/Choir.nki", InstrumentFileFormat::kontakt },
        { "/i/Pad.x7u", InstrumentFileFormat::yamaha },
        { "/i/Pad.X8U", InstrumentFileFormat::yamaha },
        { "/i/Lib.sfzlib", InstrumentFileFormat::unknown },
        { "/i/kick.wav", InstrumentFileFormat::unknown },
        { "/i/sfz", InstrumentFileFormat::unknown },
        { "/i/Piano.sfz.bak", InstrumentFileFormat::unknown },
    };
    for (const auto& [path, format] : cases)
        EXPECT_EQ (instrumentFileFormatOf (juce::File (path)), format) << path;

    EXPECT_TRUE (unknownInstrumentFormatError (juce::File ("/i/kick.wav")).contains (".dspreset"));
    EXPECT_TRUE (unknownInstrumentFormatError (juce::File ("/i/Lib.sfzlib")).contains ("Lib.sfzlib/"));
}

TEST (SamplerEngineImport, ForeignFilesGoToTheirFormatsImporter)
{
    test::SamplerEngineFixture f;
    const auto keys = soundFont (false);
    const auto set = f.temp.writeBytes ("set.sf2", keys.data(), keys.size());

    std::shared_ptr<PreparedSfzLoad> prepared;
    juce::String error, warnings, name;
    ASSERT_TRUE (f.engine->loadForeignInstrumentFile (set, 0, prepared, &error, &warnings, &name, {})) << error;
    EXPECT_EQ (name, "Keys");
    EXPECT_FALSE (f.engine->loadForeignInstrumentFile (set, 5, prepared, &error, &warnings, &name, {}));
    EXPECT_NE (error, "");

    // Garbage under each extension reaches that format's importer, which names itself first.
    const std::pair<const char*, const char*> routes[] = {
        { "junk.sf2", "Importing SF2 preset" },
        { "junk.exs", "Reading EXS sample map" },
        { "junk.kmp", "Reading KMP sample maps" },
        { "junk.dspreset", "Reading Decent Sampler sample map" },
        { "junk.dslibrary", "Reading Decent Sampler sample map" },
        { "junk.nki", "Reading Kontakt sample map" },
        { "junk.x8u", "Reading Yamaha waveform map" },
    };
    for (const auto& [fileName, stage] : routes)
    {
        const auto junk = f.temp.writeText (fileName, "not an instrument");
        std::vector<LoadProgress> progress;
        EXPECT_FALSE (f.engine->loadForeignInstrumentFile (junk, 0, prepared, &error, &warnings, &name,
                                                           [&] (const LoadProgress& p) { progress.push_back (p); }))
            << fileName;
        EXPECT_NE (error, "") << fileName;
        EXPECT_EQ (prepared, nullptr) << fileName;
        ASSERT_FALSE (progress.empty()) << fileName;
        EXPECT_EQ (progress[0].stage, stage) << fileName;
    }

    // SFZ files and unknown ones are not imports: nothing runs.
    for (const auto& [fileName, why] : { std::pair{ "piano.sfz", "loaded as SFZ" }, { "notes.txt", "not an instrument file" } })
    {
        std::vector<LoadProgress> progress;
        EXPECT_FALSE (f.engine->loadForeignInstrumentFile (f.temp.writeText (fileName, "<region> sample=a.wav"), 0,
                                                           prepared, &error, &warnings, &name,
                                                           [&] (const LoadProgress& p) { progress.push_back (p); }));
        EXPECT_TRUE (error.contains (why)) << error;
        EXPECT_TRUE (progress.empty());
    }
}
} // namespace
} // namespace velmora::engine
