#include "tests/plugin/render/ForeignSfzRenderFixture.h"
#include "tests/support/VoiceFixtures.h"

#include <gmock/gmock.h>

#include <complex>

namespace velmora::plugin::test
{
namespace
{
class BuiltInSampleRender : public ForeignSfzRenderTest
{
protected:
    /** A file of another player with the one region given. */
    juce::File instrument (const juce::String& region)
    {
        return folder.writeText ("builtin.sfz", "<region> " + region + "\n");
    }

    static double rmsDb (const std::vector<float>& samples, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) samples[(size_t) i] * samples[(size_t) i];
        return decibels (std::sqrt (sum / std::max (1, to - from)));
    }

    /** The part of the energy of 4800 frames from a frame on that lies away from the harmonics of
        880 Hz, in dB below their whole energy. 4800 frames hold 88 cycles of 880 Hz exactly, so that
        the harmonics fall on every 88th bin of the transform and a folded-back harmonic between them. */
    static double energyBetweenHarmonicsDb (const std::vector<float>& samples, int from)
    {
        constexpr int length = 4800, binsPerHarmonic = 88;
        std::vector<std::complex<double>> turns (length);
        for (int i = 0; i < length; ++i)
            turns[(size_t) i] = std::polar (1.0, -juce::MathConstants<double>::twoPi * i / length);

        double harmonic = 0.0, between = 0.0;
        for (int bin = 1; bin < length / 2; ++bin)
        {
            std::complex<double> sum;
            for (int i = 0; i < length; ++i)
                sum += (double) samples[(size_t) (from + i)] * turns[(size_t) ((bin * i) % length)];
            (bin % binsPerHarmonic == 0 ? harmonic : between) += std::norm (sum);
        }
        return 10.0 * std::log10 (std::max (between, 1.0e-30) / harmonic);
    }
};

// One cycle of each periodic wave is pitched as a sample recorded at 440 Hz on pitch_keycenter, and
// a generated wave sounds for as long as its note is held.
TEST_F (BuiltInSampleRender, PeriodicWavesPlayTheirPitchForAsLongAsTheNoteIsHeld)
{
    struct Case
    {
        const char* region;
        int note;
        double hz;
    };
    const Case cases[] = {
        { "sample=*sine pitch_keycenter=69", 69, 440.0 },
        { "sample=*sine pitch_keycenter=69", 81, 880.0 },
        { "sample=*sine", 60, 440.0 }, // the default key centre is 60
        { "sample=*sine pitch_keycenter=57 transpose=12", 57, 880.0 },
        { "sample=*saw pitch_keycenter=69", 69, 440.0 },
        { "sample=*square pitch_keycenter=69", 69, 440.0 },
        { "sample=*triangle pitch_keycenter=69", 69, 440.0 },
        { "sample=*tri pitch_keycenter=69", 69, 440.0 },
        { "sample=\"*SINE\" pitch_keycenter=69 loop_mode=no_loop", 69, 440.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.region);
        const auto rendered = renderNote (instrument (c.region), c.note, 127, 2.0);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_EQ (rendered.warnings, "");

        const auto& left = rendered.left;
        const auto second = (int) rate;
        EXPECT_NEAR (velmora::test::estimateHz (left.data() + second / 10, second / 2, rate), c.hz, 0.5);
        // Still at its level at the end of two seconds: the single cycle loops.
        EXPECT_NEAR (rmsDb (left, (int) (1.8 * rate), (int) (1.9 * rate)), rmsDb (left, second / 10, second / 5), 0.5);
    }
}

// Full scale: as loud as a recording of a full-scale 440 Hz sine played on its key centre.
TEST_F (BuiltInSampleRender, SineAtItsKeyCentrePlaysAsAFullScaleRecording)
{
    writeMonoWav ("samples/a440.wav", (int) rate, rate,
                  [] (int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate); });
    const auto recorded = renderNote (writeSfz ("recorded.sfz", "<region> sample=a440.wav pitch_keycenter=69"), 69);
    const auto generated = renderNote (instrument ("sample=*sine pitch_keycenter=69"), 69);
    ASSERT_TRUE (recorded.loaded && generated.loaded);
    EXPECT_NEAR (rmsDb (generated.left, 2400, 9600), rmsDb (recorded.left, 2400, 9600), 0.1);
}

TEST_F (BuiltInSampleRender, NoiseIsWhiteAndSilenceIsSilentWithoutAWarning)
{
    const auto noise = renderNote (instrument ("sample=*noise"), 60, 127, 1.0);
    ASSERT_TRUE (noise.loaded);
    EXPECT_EQ (noise.warnings, "");
    EXPECT_GT (velmora::test::spectralCentroidHz (noise.left.data() + 4800, rate), 5000.0);
    EXPECT_GT (rmsDb (noise.left, 4800, 43200), -12.0);

    const auto silence = renderNote (instrument ("sample=*silence"), 60, 127, 1.0);
    ASSERT_TRUE (silence.loaded);
    EXPECT_EQ (silence.warnings, "");
    EXPECT_LT (rmsDb (silence.left, 0, (int) silence.left.size()), -140.0);
}

// Harmonics above the audible limit would fold back below it at frequencies that are no multiple of
// the note's: a band-limited wave has nothing there.
TEST_F (BuiltInSampleRender, WavesWithHarmonicsFoldNoneBackUpToAnOctaveAboveTheKeyCentre)
{
    for (const auto* wave : { "*saw", "*square", "*triangle" })
    {
        SCOPED_TRACE (wave);
        const auto rendered =
            renderNote (instrument (juce::String ("sample=") + wave + " pitch_keycenter=69"), 81, 127, 0.5);
        ASSERT_TRUE (rendered.loaded);

        EXPECT_LT (energyBetweenHarmonicsDb (rendered.left, 4800), -60.0);
    }
}

// The wave names no file: the save writes its name back, and the saved file plays the same.
TEST_F (BuiltInSampleRender, SaveWritesTheNameBackAndPlaysTheSame)
{
    const auto file = instrument ("sample=*saw pitch_keycenter=69 lokey=60 hikey=72");
    const auto rendered = render (file, { { 0, noteOn (64) } }, 0.3, true);
    EXPECT_THAT (rendered.saved.toStdString(), testing::HasSubstr ("sample=*saw"));
    expectSaveRendersTheSame (file, { { 0, noteOn (64) }, { 4800, noteOn (69) } }, 0.5);

    // Saved as a file in another folder, the name is still the wave's, not a path beside either file.
    OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
    juce::String error;
    ASSERT_TRUE (renderer.loadSfzFile (file, &error, nullptr, InstrumentPlaybackMode::tone)) << error;
    const auto saveTo = folder.getFolder().getChildFile ("elsewhere/saved.sfz");
    ASSERT_TRUE (saveTo.getParentDirectory().createDirectory());
    auto& processor = renderer.getProcessor();
    const auto groupFx = processor.getFxEngine().getGroupStates();
    ASSERT_TRUE (processor.getEngine().saveCanonicalFile (saveTo, processor.getFxEngine().getState(), &groupFx, &error))
        << error;
    const auto saved = saveTo.loadFileAsString();
    EXPECT_THAT (saved.toStdString(), testing::HasSubstr ("sample=*saw\n"));

    const auto original = render (file, { { 0, noteOn (64) } }, 0.3);
    const auto reopened = render (saveTo, { { 0, noteOn (64) } }, 0.3);
    ASSERT_EQ (original.left.size(), reopened.left.size());
    for (size_t i = 0; i < original.left.size(); ++i)
        ASSERT_NEAR (original.left[i], reopened.left[i], 1.0e-6f) << "frame " << i << "\n" << saved;
}
} // namespace
} // namespace velmora::plugin::test
