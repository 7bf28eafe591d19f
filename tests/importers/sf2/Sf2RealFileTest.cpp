/*
 * Checks the SF2 importer against SoundFonts installed on the system, where the other tests build
 * theirs in memory. The tests open a file through the reader or the importer, pick presets by bank
 * and number, and compare what comes out with known region counts, key spans, envelope opcodes and
 * tuning. TimGM6mb is required and its absence skips the test; FluidR3 is an optional second file
 * in the tests that loop over both. The tests share constants only, so their order does not
 * matter.
 */
#include "tests/importers/sf2/Sf2TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
using namespace velmora::test;
using velmora::sf2::SampleMapImporter;

const juce::File timGm6mb ("/usr/share/sounds/sf2/TimGM6mb.sf2");
const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body;
// inside a helper it would leave the helper and let the test run on.
#define SKIP_WITHOUT(file)                                                                                             \
    if (! (file).existsAsFile())                                                                                       \
    GTEST_SKIP() << (file).getFullPathName() << " is not installed (scripts/install-deps.sh installs TimGM6mb)"

/** The frequency of a mostly sinusoidal stretch, from its rising zero crossings. */
double zeroCrossingHz (const float* x, int from, int to, double sampleRate)
{
    // A negative position means no crossing yet, which holds as long as the stretch starts at
    // frame 0 or later.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
    {
        // Strictly below zero before and at or above it now: a frame of exactly 0 counts once, and
        // the divisor below cannot be 0.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The crossing is placed between the two frames by a straight line: from -0.2 to 0.6
            // it lies 0.25 frames after the earlier one.
            last = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            if (first < 0.0)
                first = last;
            ++crossings;
        }
    }
    // N crossings span N - 1 periods: 11 crossings over 1000 frames at 44100 Hz give 10 * 44100 /
    // 1000 = 441 Hz. Fewer than two span no period and give 0.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

// Turns a bank and program number into the index that the import calls take; -1 stands for no
// match.
int findPreset (const SampleMapImporter::PresetListResult& list, int bank, int number)
{
    for (const auto& row : list.presets)
        if (row.bank == bank && row.presetNumber == number)
            return row.presetIndex;
    return -1;
}

TEST (Sf2RealFiles, EveryPresetListsWithoutReadingTheSamplePool)
{
    SKIP_WITHOUT (timGm6mb);
    for (const auto& file : { timGm6mb, fluidR3 })
    {
        if (! file.existsAsFile())
            continue;
        SCOPED_TRACE (file.getFileName());
        juce::FileInputStream fileStream (file);
        CountingInputStream counting (fileStream);
        const auto read = velmora::sf2::Reader().readStream (counting, file.getFullPathName(), false);
        ASSERT_EQ (read.error, "");
        EXPECT_EQ (read.warnings, "");
        EXPECT_EQ (read.file.versionMajor, 2);
        // The bound scales with the file: one of 6,000,000 bytes may cost fewer than 300,000 read
        // bytes, which leaves no room for loading the audio.
        EXPECT_LT (counting.bytesRead, file.getSize() / 20);

        const auto list = SampleMapImporter::listPresets (read);
        ASSERT_EQ (list.error, "");
        // The header table ends in a terminal record that is no preset, hence one more header than
        // listed presets.
        EXPECT_EQ (list.presets.size() + 1, read.file.presetHeaders.size());

        // The listing itself keeps the preset headers only, and steps over the other tables unread.
        juce::FileInputStream listingStream (file);
        CountingInputStream listingCounting (listingStream);
        const auto headers = velmora::sf2::Reader().readStream (listingCounting, file.getFullPathName(),
                                                                velmora::sf2::Reader::Contents::presetHeaders);
        ASSERT_EQ (headers.error, "");
        EXPECT_EQ (headers.file.presetHeaders.size(), read.file.presetHeaders.size());
        EXPECT_LT (listingCounting.bytesRead, file.getSize() / 100);
        // Listing straight from the file has to agree with listing from a file already read.
        EXPECT_EQ (SampleMapImporter().listPresets (file).presets.size(), list.presets.size());
    }
}

TEST (Sf2RealFiles, PianoAndStandardKitImport)
{
    SKIP_WITHOUT (timGm6mb);
    const auto list = SampleMapImporter().listPresets (timGm6mb);
    ASSERT_EQ (list.error, "");

    struct Case
    {
        const char* name;
        int bank;
        int regions;
        int keyLow, keyHigh;
        velmora::InstrumentPlaybackMode mode;
    };
    // The counts and key spans belong to this one SoundFont, so another edition of it may need
    // other numbers.
    const Case cases[] = {
        { "Piano 1", 0, 33, 0, 108, velmora::InstrumentPlaybackMode::tone },
        { "Standard", 128, 62, 27, 87, velmora::InstrumentPlaybackMode::drums },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = SampleMapImporter().importPreset (timGm6mb, findPreset (list, c.bank, 0));
        ASSERT_EQ (result.error, "");
        const auto& instrument = result.instrument;
        EXPECT_EQ (instrument.name, c.name);
        EXPECT_EQ (instrument.mode, c.mode);
        ASSERT_EQ ((int) instrument.structure.regions.size(), c.regions);

        // Both start at the opposite end of the key range so that the first region replaces them;
        // the region count asserted above rules out an empty loop.
        int low = 127, high = 0;
        for (const auto& row : instrument.structure.regions)
            low = juce::jmin (low, row.keyLow), high = juce::jmax (high, row.keyHigh);
        EXPECT_EQ (low, c.keyLow);
        EXPECT_EQ (high, c.keyHigh);
        if (c.mode == velmora::InstrumentPlaybackMode::drums)
            EXPECT_GT (instrument.structure.drumNotes.size(), 50u);

        // Decoded audio has to be finite and within -1 to 1 in each channel. The assertion names
        // the sample file and ends the test at the first bad one.
        for (const auto& sample : instrument.samples)
        {
            const auto& audio = sample.audio;
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            {
                const auto* x = audio.getReadPointer (ch);
                ASSERT_TRUE (std::all_of (x, x + audio.getNumSamples(),
                                          [] (float v) { return std::isfinite (v) && std::abs (v) <= 1.0f; }))
                    << sample.fileName;
            }
        }
    }
}

// Each installed file's pool is read once and every preset built from it: none fails, every one has
// regions, and each writes its volume envelope (the release at least) on every region.
TEST (Sf2RealFiles, EveryPresetOfEachFileImports)
{
    SKIP_WITHOUT (timGm6mb);
    for (const auto& file : { timGm6mb, fluidR3 })
    {
        if (! file.existsAsFile())
        {
            std::cout << file.getFullPathName() << " is not installed; its presets are not imported\n";
            continue;
        }
        SCOPED_TRACE (file.getFileName());
        // Here the sample pool is loaded too, since the builder below decodes audio from this one
        // result for each listed preset.
        const auto read = velmora::sf2::Reader().readInternal (file, true);
        ASSERT_EQ (read.error, "");
        const auto list = SampleMapImporter::listPresets (read);
        ASSERT_GT (list.presets.size(), 100u);

        for (const auto& row : list.presets)
        {
            const auto built = velmora::sf2::SampleMapDocumentBuilder().buildPreset (read.file, row.presetIndex);
            ASSERT_EQ (built.error, "") << row.name;
            EXPECT_FALSE (built.instrument.structure.regions.empty()) << row.name;
            for (const auto& block : built.instrument.document.blocks)
                if (block.type == velmora::sfz::SfzHeaderType::region)
                    ASSERT_TRUE (block.hasOpcode ("eg01_time5")) << row.name;
            // Real presets may use features the importer leaves out, so that one kind of warning
            // passes and other texts fail.
            EXPECT_TRUE (built.warnings.isEmpty() || built.warnings.startsWith ("Not imported from the SoundFont: "))
                << built.warnings;
        }
    }
}

TEST (Sf2RealFiles, AFluteSampleSoundsAtItsRootKeyWithItsTune)
{
    SKIP_WITHOUT (timGm6mb);
    const auto list = SampleMapImporter().listPresets (timGm6mb);
    const auto result = SampleMapImporter().importPreset (timGm6mb, findPreset (list, 0, 73));
    ASSERT_EQ (result.error, "");
    const auto& instrument = result.instrument;

    // Counts the regions compared, so that a renamed or missing sample cannot let the test pass
    // with nothing measured.
    int checked = 0;
    for (const auto& block : instrument.document.blocks)
    {
        const auto fileName = block.getLastOpcodeValue ("sample");
        // Two samples whose loops are close to pure tones; the lower flutes' overtones fool a
        // zero-crossing count.
        if (fileName != "FluteG5.wav" && fileName != "FluteG6.wav")
            continue;
        const auto sample = std::find_if (instrument.samples.begin(), instrument.samples.end(),
                                          [&] (const auto& s) { return s.fileName == fileName; });
        ASSERT_NE (sample, instrument.samples.end());
        const auto rootKey = block.getLastOpcodeValue ("pitch_keycenter").getIntValue();
        // A region without a tune opcode gives an empty value, which reads as 0 cents.
        const auto tune = block.getLastOpcodeValue ("tune").getDoubleValue();
        const auto hz =
            zeroCrossingHz (sample->audio.getReadPointer (0), block.getLastOpcodeValue ("loop_start").getIntValue(),
                            block.getLastOpcodeValue ("loop_end").getIntValue(), sample->sampleRate);
        // Equal temperament from key 69 at 440 Hz: key 81 is 12 semitones up and gives 880 Hz.
        const auto expectedHz = 440.0 * std::pow (2.0, (rootKey - 69) / 12.0);
        // The measured pitch, shifted by the region's tune, may lie at most 3 cents from its root
        // key. A loop sounding 5 cents flat needs a tune of 5 to come out at 0.
        EXPECT_NEAR (1200.0 * std::log2 (hz * std::pow (2.0, tune / 1200.0) / expectedHz), 0.0, 3.0) << fileName;
        ++checked;
    }
    EXPECT_EQ (checked, 2);
}
} // namespace
