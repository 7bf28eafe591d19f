#include "tests/plugin/render/SfzLfoRenderFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <complex>
#include <vector>

namespace velmora::plugin::test
{
namespace
{
/** Regions of more LFOs than the program's five, as an organ's: each LFO at a rate of its own (no rate a
    harmonic of another on the same measure), so that its swing shows as the component at its rate of a
    measure over the render (the pitch, the level of
    both channels together, and the balance between them). The sample is a 1 kHz sine on the left
    channel only, so that the stereo width moves the balance too. */
class SfzExtraLfoRender : public SfzLfoRender
{
protected:
    static constexpr double fromSeconds = 0.2, toSeconds = 2.2; // whole cycles of every rate used
    static constexpr double stepSeconds = 0.005;

    SfzExtraLfoRender()
    {
        writeWav ("samples/left.wav", 48, rate, 2, [] (int channel, int i)
                  { return channel == 0 ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 48.0) : 0.0f; });
    }

    juce::File organ (const juce::String& lfos)
    {
        return writeSfz ("organ.sfz", "<region> sample=left.wav loop_mode=loop_continuous loop_start=0 loop_end=47 "
                                      "pitch_keycenter=60 width=50 fil_type=lpf_2p cutoff=1000 " + lfos);
    }

    enum class Measure
    {
        cents,
        levelDb,
        balanceDb
    };

    /** The amplitude of a measure's component at a rate, over whole cycles of it. */
    static double componentAt (const Rendered& rendered, Measure measure, double hz)
    {
        std::vector<double> values;
        for (auto t = fromSeconds; t < toSeconds - 0.5 * stepSeconds; t += stepSeconds)
        {
            const auto frame = (int) ((t - 0.005) * rate);
            const auto left = rendered.levelAt (frame), right = rendered.levelAt (frame, true);
            values.push_back (measure == Measure::cents     ? rendered.centsAbove1kHzAt (t)
                              : measure == Measure::levelDb ? decibels (left + right)
                                                            : decibels (left / right));
        }

        double mean = 0.0;
        for (const auto v : values)
            mean += v / (double) values.size();
        std::complex<double> sum;
        for (size_t n = 0; n < values.size(); ++n)
            sum += (values[n] - mean) *
                   std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * ((double) n * stepSeconds));
        return 2.0 * std::abs (sum) / (double) values.size();
    }
};

// Six and eight LFOs of a region, each on its own target at its own rate, every one heard at its rate,
// whichever of them the program's five play and whichever play past them; none named as unplayed, and
// a save plays them back the same.
TEST_F (SfzExtraLfoRender, EveryLfoOfAnOrganSwingsItsTargetAtItsRate)
{
    struct Swing
    {
        Measure measure;
        double hz, amplitude, tolerance; // a tolerance of 0: at least the amplitude
    };
    const std::vector<Swing> sixSwings{
        { Measure::cents, 5.0, 50.0, 10.0 },    // pitch
        { Measure::levelDb, 2.0, 6.0, 1.5 },    // volume
        { Measure::balanceDb, 3.0, 2.0, 0.0 },  // pan
        { Measure::levelDb, 1.5, 2.0, 0.0 },    // cutoff
        { Measure::levelDb, 4.0, 3.0, 0.0 },    // amplitude
        { Measure::balanceDb, 4.5, 2.0, 0.0 },  // width
    };
    auto eightSwings = sixSwings;
    eightSwings.push_back ({ Measure::cents, 8.0, 30.0, 8.0 });
    eightSwings.push_back ({ Measure::levelDb, 7.0, 3.0, 1.0 });

    struct Case
    {
        const char* name;
        const char* lfos;
        const std::vector<Swing>& swings;
    };
    const Case cases[] = {
        { "the width past the five",
          "lfo1_freq=5 lfo1_pitch=50 lfo2_freq=2 lfo2_volume=6 lfo3_freq=3 lfo3_pan=60 lfo4_freq=1.5 lfo4_cutoff=2400 "
          "lfo5_freq=4 lfo5_amplitude=50 lfo6_freq=4.5 lfo6_width=40",
          sixSwings },
        { "the volume past the five",
          "lfo1_freq=4.5 lfo1_width=40 lfo2_freq=4 lfo2_amplitude=50 lfo3_freq=1.5 lfo3_cutoff=2400 lfo4_freq=3 lfo4_pan=60 "
          "lfo5_freq=2 lfo5_volume=6 lfo6_freq=5 lfo6_pitch=50",
          sixSwings },
        { "three past the five",
          "lfo1_freq=5 lfo1_pitch=50 lfo2_freq=2 lfo2_volume=6 lfo3_freq=3 lfo3_pan=60 lfo4_freq=1.5 lfo4_cutoff=2400 "
          "lfo5_freq=4 lfo5_amplitude=50 lfo6_freq=4.5 lfo6_width=40 lfo7_freq=8 lfo7_pitch=30 lfo8_freq=7 lfo8_volume=3",
          eightSwings },
    };
    const std::vector<Event> events{ { 0, noteOn (60, 127) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = organ (c.lfos);
        const auto rendered = render (file, events, toSeconds + 0.05);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));

        for (const auto& swing : c.swings)
        {
            SCOPED_TRACE (swing.hz);
            const auto amplitude = componentAt (rendered, swing.measure, swing.hz);
            if (swing.tolerance > 0.0)
                EXPECT_NEAR (amplitude, swing.amplitude, swing.tolerance);
            else
                EXPECT_GT (amplitude, swing.amplitude);
        }

        expectSaveRendersTheSame (file, events, toSeconds + 0.05);
    }

    // Without LFOs none of these components is there.
    const auto still = render (organ (""), events, toSeconds + 0.05);
    for (const auto& swing : eightSwings)
    {
        SCOPED_TRACE (swing.hz);
        EXPECT_LT (componentAt (still, swing.measure, swing.hz), swing.measure == Measure::cents ? 2.0 : 0.3);
    }
}

// The rate swings between the LFOs past the five and the five save and play back the same.
TEST_F (SfzExtraLfoRender, RateSwingsPastTheFiveSaveAndPlayBackTheSame)
{
    const juce::String taken = "lfo1_freq=1 lfo1_volume=0 lfo2_freq=1 lfo2_cutoff=0 lfo3_freq=1 lfo3_pitch=0 "
                               "lfo4_freq=1 lfo4_width=0 ";
    for (const auto* swings : { "lfo5_freq=1 lfo5_width=0 lfo6_freq=2 lfo6_pitch=100 lfo7_wave=3 lfo7_freq=0.25 "
                                "lfo7_freq_lfo6=2",
                                "lfo5_wave=3 lfo5_freq=0.25 lfo5_width=0 lfo5_freq_lfo7=2 lfo7_freq=2 lfo7_pitch=100",
                                "lfo5_wave=3 lfo5_freq=0.25 lfo5_freq_lfo6=-1.5 lfo6_freq=2 lfo6_pitch=100" })
    {
        SCOPED_TRACE (swings);
        expectSaveRendersTheSame (organ (taken + swings), { { 0, noteOn (60, 127) } }, 1.5);
    }
}

// A save names the LFOs past the five under this program's names, and a ninth LFO stays unplayed.
TEST_F (SfzExtraLfoRender, SaveNamesTheLfosPastTheFive)
{
    juce::String lfos;
    for (int n = 1; n <= 9; ++n)
        lfos << " lfo" << n << "_freq=" << n << " lfo" << n << "_pitch=" << 5 * n;
    const auto rendered = render (organ (lfos + " lfo7_pitch_oncc1=20 lfo6_delay=0.25"), { { 0, noteOn (60, 127) } }, 0.1, true);
    ASSERT_TRUE (rendered.loaded);
    const auto warnings = rendered.warnings.toStdString();
    EXPECT_THAT (warnings, ::testing::HasSubstr ("lfo9_pitch"));
    EXPECT_THAT (warnings, ::testing::Not (::testing::HasSubstr ("lfo8_")));

    const auto saved = rendered.saved.toStdString();
    for (const auto* name : { "brevont_lfo06_freq=4", "brevont_lfo06_pitch=20", "brevont_lfo08_pitch=30",
                              "brevont_lfo09_pitch_oncc1=20", "brevont_lfo08_delay=0.25", "brevont_lfo10_pitch=40" })
        EXPECT_THAT (saved, ::testing::HasSubstr (name));
    EXPECT_THAT (saved, ::testing::Not (::testing::HasSubstr ("brevont_lfo11")));
}
} // namespace
} // namespace velmora::plugin::test
