#include "ui/header/SfzPerformanceMeter.h"
#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace velmora::ui::test
{
namespace
{
using Mode = SfzPerformanceMeter::Mode;
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

/** A meter on a clock the test steps, counting its repaints. */
struct MeterOnClock
{
    explicit MeterOnClock (Mode mode, int width = 120, int height = 16)
        : meter (std::make_unique<SfzPerformanceMeter> (mode == Mode::cpuLoad ? "CPU" : "dB", mode))
    {
        meter->setSize (width, height);
        meter->setClock ([this] { return nowMs; });
        repaints = &RepaintCounter::install (*meter);
    }

    int repaintsSince()
    {
        return std::exchange (repaints->count, 0);
    }

    double nowMs = 1000.0;
    std::unique_ptr<SfzPerformanceMeter> meter;
    RepaintCounter* repaints = nullptr;
};

TEST (SfzPerformanceMeter, CpuReadingsAverageOverThreeHundredMillisecondsAndTheFirstShowsAtOnce)
{
    struct Step
    {
        double atMs;
        float percent;
        const char* text;
        float fraction;
        bool alert;
        int repaints;
    };
    const Step steps[] = {
        { 0, 12.6f, "13%", 0.126f, false, 1 },   // the very first reading
        { 100, 50.0f, "13%", 0.126f, false, 0 }, // 50, 60 and 70 inside the window change nothing
        { 200, 60.0f, "13%", 0.126f, false, 0 },
        { 299.9, 70.0f, "13%", 0.126f, false, 0 },
        { 300, 80.0f, "65%", 0.65f, false, 1 },   // their mean together with this one
        { 400, 65.0f, "65%", 0.65f, false, 0 },   // a new window began at 300
        { 600, 65.0f, "65%", 0.65f, false, 0 },   // a steady load repaints nothing
        { 900, 65.2f, "65%", 0.65f, false, 0 },   // within the tolerance, same text
        { 1200, 36.6f, "37%", 0.366f, false, 1 }, // rounded
        { 1500, 100.0f, "100%", 1.0f, true, 1 },  // an average of 100 warns
        { 1600, 100.0f, "100%", 1.0f, true, 0 },
        { 1800, 99.0f, "100%", 0.995f, false, 1 }, // 99.5 rounds to 100 but is below it: no alert
        { 2100, 100.0f, "100%", 1.0f, true, 1 },
        { 2400, 0.0f, "0%", 0.0f, false, 1 },
    };
    MeterOnClock m (Mode::cpuLoad);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << "at " << step.atMs << " ms: " << step.percent);
        m.nowMs = 5000.0 + step.atMs;
        m.meter->addCpuReading (step.percent);
        EXPECT_EQ (m.meter->getValueText(), juce::String (step.text));
        EXPECT_NEAR (m.meter->getFraction(), step.fraction, 1e-6);
        EXPECT_EQ (m.meter->isAlert(), step.alert);
        EXPECT_EQ (m.repaintsSince(), step.repaints);
    }
}

TEST (SfzPerformanceMeter, CpuReadingsOutsideTheRangeAreLimitedAndNonFiniteOnesCountAsZero)
{
    struct Case
    {
        float percent;
        const char* text;
        float fraction;
        bool alert;
    };
    const Case cases[] = {
        { nan, "0%", 0.0f, false },  { inf, "0%", 0.0f, false },      { -inf, "0%", 0.0f, false },
        { -5.0f, "0%", 0.0f, false }, { 150.0f, "100%", 1.0f, true }, { 0.2f, "0%", 0.0f, false }, // within tolerance
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        MeterOnClock m (Mode::cpuLoad);
        m.meter->addCpuReading (c.percent);
        EXPECT_EQ (m.meter->getValueText(), juce::String (c.text));
        EXPECT_EQ (m.meter->getFraction(), c.fraction);
        EXPECT_EQ (m.meter->isAlert(), c.alert);
    }

    // A NaN inside a window counts as a zero in the mean, it does not poison it.
    MeterOnClock m (Mode::cpuLoad);
    m.meter->addCpuReading (10.0f);
    m.nowMs += 100.0;
    m.meter->addCpuReading (nan);
    m.nowMs += 200.0;
    m.meter->addCpuReading (60.0f);
    EXPECT_EQ (m.meter->getValueText(), "30%");
}

TEST (SfzPerformanceMeter, LevelTextsFractionsAndAlertOfAFirstReading)
{
    struct Case
    {
        float left, right;
        const char* text;
        float fraction;
        bool alert;
    };
    const Case cases[] = {
        { -59.96f, -70.0f, "-inf", 0.0f, false },
        { -59.9f, -60.0f, "-59.9 dB", 0.0f, false }, // a fraction of 0.0017 is within the tolerance of 0
        { -6.34f, -20.0f, "-6.3 dB", 53.66f / 60.0f, false },
        { -20.0f, -6.34f, "-6.3 dB", 53.66f / 60.0f, false }, // the louder channel
        { 3.0f, -10.0f, "3.0 dB", 1.0f, true },
        { 0.0f, 0.0f, "0.0 dB", 1.0f, true },                 // 0 dB already warns
        { 10.0f, 0.0f, "6.0 dB", 1.0f, true },                // limited to +6
        { nan, nan, "-inf", 0.0f, false },
        { nan, -12.0f, "-12.0 dB", 0.8f, false },
        { inf, -inf, "-inf", 0.0f, false },                   // non-finite counts as -60, also +inf
        { -100.0f, -200.0f, "-inf", 0.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.left << ", " << c.right);
        MeterOnClock m (Mode::outputLevel);
        m.meter->setPeakLevels (c.left, c.right);
        EXPECT_EQ (m.meter->getValueText(), juce::String (c.text));
        EXPECT_NEAR (m.meter->getFraction(), c.fraction, 1e-5);
        EXPECT_EQ (m.meter->isAlert(), c.alert);
        EXPECT_FALSE (std::isnan (m.meter->getDisplayedLeftDb()) || std::isnan (m.meter->getDisplayedRightDb()));
    }
}

TEST (SfzPerformanceMeter, ClipAlertLastsOneSecondAfterTheLastPeakAtZeroDecibels)
{
    struct Step
    {
        double atMs;
        float level;
        bool alert;
    };
    const Step steps[] = {
        { 0, 3.0f, true },      { 500, -20.0f, true }, { 999, -20.0f, true },
        { 1000, -20.0f, false }, // over at exactly one second
        { 1200, 0.0f, true },   { 1900, 1.0f, true },  { 2899, -30.0f, true }, // renewed by the peak at 1900
        { 2900, -30.0f, false },
    };
    MeterOnClock m (Mode::outputLevel);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.atMs);
        m.nowMs = step.atMs;
        m.meter->setPeakLevels (step.level, -60.0f);
        EXPECT_EQ (m.meter->isAlert(), step.alert);
    }
}

TEST (SfzPerformanceMeter, LevelsHoldForAHundredMillisecondsThenFallAtThirtyDecibelsPerSecond)
{
    struct Step
    {
        double atMs;
        float left, right;
        float shownLeft, shownRight;
    };
    const Step steps[] = {
        { 0, -60.0f, -60.0f, -60.0f, -60.0f },
        { 1000, 0.0f, -12.0f, 0.0f, -12.0f },      // a new peak: both take the new levels, held to 1100
        { 1050, -40.0f, -40.0f, 0.0f, -12.0f },    // held
        { 1100, -40.0f, -40.0f, -1.5f, -13.5f },   // 50 ms since the last reading: 1.5 dB
        { 1133, -40.0f, -40.0f, -2.49f, -14.49f }, // 33 ms: 0.99 dB
        { 2133, -40.0f, -40.0f, -9.99f, -21.99f }, // a one second gap falls 0.25 s worth: 7.5 dB
        { 3133, -40.0f, -20.0f, -17.49f, -20.0f }, // never below a channel's new level
        { 4133, -40.0f, -20.0f, -24.99f, -20.0f },
        { 4166, -15.0f, -50.0f, -15.0f, -50.0f },  // the peak reaches the louder shown level: both jump
        { 4199, -45.0f, -60.0f, -15.0f, -50.0f },  // held again to 4266
        { 4266, -45.0f, -60.0f, -17.01f, -52.01f },
        { 4300, -45.0f, -60.0f, -18.03f, -53.03f },
        { 4290, -45.0f, -60.0f, -18.03f, -53.03f }, // a clock going backwards falls nothing
    };
    MeterOnClock m (Mode::outputLevel);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << "at " << step.atMs);
        m.nowMs = step.atMs;
        m.meter->setPeakLevels (step.left, step.right);
        EXPECT_NEAR (m.meter->getDisplayedLeftDb(), step.shownLeft, 1e-3);
        EXPECT_NEAR (m.meter->getDisplayedRightDb(), step.shownRight, 1e-3);
    }
}

TEST (SfzPerformanceMeter, LevelRepaintsOnlyWhenABarTheTextOrTheAlertChanges)
{
    MeterOnClock m (Mode::outputLevel);
    m.meter->setPeakLevels (-6.0f, -40.0f);
    EXPECT_EQ (m.repaintsSince(), 1);
    m.nowMs += 33.0;
    m.meter->setPeakLevels (-6.0f, -40.0f);
    EXPECT_EQ (m.repaintsSince(), 0) << "a steady level repaints nothing";
    m.nowMs += 33.0;
    m.meter->setPeakLevels (-6.0f, -20.0f); // the quieter channel's bar grows; text and fraction stay
    EXPECT_EQ (m.meter->getValueText(), "-6.0 dB");
    EXPECT_EQ (m.repaintsSince(), 1);
    m.nowMs += 33.0;
    m.meter->setPeakLevels (-6.0f, -20.1f); // within the tolerance of the painted bar
    EXPECT_EQ (m.repaintsSince(), 0);
}

TEST (SfzPerformanceMeter, TextsNeedRoomAndClicksPassThrough)
{
    struct Case
    {
        int width, height;
        float scale;
        juce::Rectangle<int> label, value;
        bool stacked = false;
    };
    const Case cases[] = {
        { 120, 16, 1.0f, { 5, 1, 55, 14 }, { 60, 1, 55, 14 } },
        // Upright, as in the header at 1500 x 1006 and at two thirds of it: two lines of the inner width.
        { 48, 129, 1.0f, { 5, 48, 38, 16 }, { 5, 64, 38, 16 }, true },
        { 32, 86, 2.0f / 3.0f, { 3, 32, 26, 11 }, { 3, 43, 26, 11 }, true },
        { 40, 31, 1.0f, { 5, 1, 15, 29 }, { 20, 1, 15, 29 } }, // wider than high: one line
        { 20, 31, 1.0f, { 5, 1, 5, 29 }, { 10, 1, 5, 29 } },   // upright, but too low for two lines
        { 121, 16, 1.0f, { 5, 1, 55, 14 }, { 60, 1, 56, 14 } },
        { 19, 9, 1.0f, { 5, 1, 4, 7 }, { 9, 1, 5, 7 } }, // the smallest with texts
        { 18, 16, 1.0f, {}, {} },                        // 8 inner pixels wide
        { 120, 8, 1.0f, {}, {} },                        // 6 inner pixels high
        { 240, 32, 2.0f, { 10, 2, 110, 28 }, { 120, 2, 110, 28 } },
        { 28, 16, 2.0f, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height << " at " << c.scale);
        const auto areas = SfzPerformanceMeter::textAreasFor (c.width, c.height, c.scale, SfzPerformanceMeter::headerStyle);
        EXPECT_EQ (areas.label, c.label);
        EXPECT_EQ (areas.value, c.value);
        EXPECT_EQ (areas.stacked, c.stacked);

        // The plain style keeps one line in any shape: the upright rows split the inner width instead.
        const auto plain = SfzPerformanceMeter::textAreasFor (c.width, c.height, c.scale, SfzPerformanceMeter::plainStyle);
        EXPECT_FALSE (plain.stacked);
        if (! c.stacked)
        {
            EXPECT_EQ (plain.label, c.label);
            EXPECT_EQ (plain.value, c.value);
        }
        else
        {
            EXPECT_EQ (plain.label.getY(), plain.value.getY());
            EXPECT_EQ (plain.label.getWidth() + plain.value.getWidth(), c.label.getWidth());
        }
    }

    // A meter too small for text paints its bar but no text.
    const auto brightPixels = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.6f;
        return n;
    };
    MeterOnClock small (Mode::cpuLoad, 18, 16), roomy (Mode::cpuLoad, 60, 16);
    for (auto* m : { &small, &roomy })
        m->meter->addCpuReading (40.0f);
    EXPECT_EQ (brightPixels (snapshot (*small.meter, "too_small")), 0);
    EXPECT_GT (brightPixels (snapshot (*roomy.meter, "roomy")), 20);

    bool children = true, self = true;
    small.meter->getInterceptsMouseClicks (self, children); // clicks go to what lies beneath
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (SfzPerformanceMeter, TinyAndEmptySizesPaintWithoutFault)
{
    const juce::Point<int> sizes[] = { { 0, 0 }, { 1, 1 }, { 2, 3 }, { 0, 16 }, { 120, 0 } };
    for (const auto size : sizes)
        for (const auto mode : { Mode::cpuLoad, Mode::outputLevel })
        {
            MeterOnClock m (mode, size.x, size.y);
            m.meter->setUiScale (2.0f);
            m.meter->addCpuReading (100.0f);
            m.meter->setPeakLevels (6.0f, 6.0f);
            juce::Image image (juce::Image::ARGB, 8, 8, true);
            juce::Graphics g (image);
            g.reduceClipRegion (0, 0, size.x, size.y);
            m.meter->paint (g);
        }
    SUCCEED();
}

TEST (SfzPerformanceMeter, BarsShowTheirLevelInColourAndTurnRedOnAlert)
{
    // Meters 40 high, so the bars are sampled above and below the texts (drawn in the middle band).
    MeterOnClock cpu (Mode::cpuLoad, 120, 40);
    cpu.meter->addCpuReading (50.0f);
    const auto normal = snapshot (*cpu.meter, "cpu_normal");
    const auto bar = normal.getPixelAt (20, 4), empty = normal.getPixelAt (100, 4);
    EXPECT_GT (bar.getBlue(), bar.getRed() + 40) << hexArgb (bar.getARGB()) << " a blue bar at low load";
    EXPECT_EQ (empty.getRed(), empty.getBlue()) << hexArgb (empty.getARGB()) << " grey panel past the bar";
    cpu.nowMs += 300.0;
    cpu.meter->addCpuReading (150.0f);
    ASSERT_TRUE (cpu.meter->isAlert());
    const auto alert = snapshot (*cpu.meter, "cpu_alert");
    const auto alertBar = alert.getPixelAt (20, 4);
    EXPECT_GT (alertBar.getRed(), alertBar.getBlue() + 40) << hexArgb (alertBar.getARGB());

    MeterOnClock level (Mode::outputLevel, 120, 40);
    level.meter->setPeakLevels (-30.0f, -60.0f);
    const auto quiet = snapshot (*level.meter, "level_normal");
    const auto green = quiet.getPixelAt (30, 4);
    EXPECT_GT (green.getGreen(), green.getRed() + 30) << hexArgb (green.getARGB());
    const auto noBar = quiet.getPixelAt (30, 34);
    EXPECT_EQ (noBar.getRed(), noBar.getGreen()) << "no right bar at -60 dB";

    level.nowMs += 1500.0;
    level.meter->setPeakLevels (-12.0f, -3.0f); // amber near the end of the scale
    const auto loud = snapshot (*level.meter, "level_loud");
    const auto amber = loud.getPixelAt (105, 34);
    EXPECT_GT (amber.getRed(), amber.getBlue() + 30) << hexArgb (amber.getARGB());
    EXPECT_GT (amber.getGreen(), amber.getBlue() + 20) << hexArgb (amber.getARGB());
    const auto leftEnd = loud.getPixelAt (90, 4); // -12 dB: still green at 3/4 of the width
    EXPECT_GT (leftEnd.getGreen(), leftEnd.getBlue() + 20) << hexArgb (leftEnd.getARGB());

    level.nowMs += 1500.0;
    level.meter->setPeakLevels (3.0f, -1.0f);
    ASSERT_TRUE (level.meter->isAlert());
    const auto clip = snapshot (*level.meter, "level_clip");
    const auto red = clip.getPixelAt (30, 4);
    EXPECT_GT (red.getRed(), red.getGreen() + 30) << hexArgb (red.getARGB());

    // The header's sizes, for a look: normal, alert and clip at scale 1, and one at scale 2.
    const std::pair<const char*, std::function<void (SfzPerformanceMeter&)>> header[] = {
        { "header_cpu", [] (SfzPerformanceMeter& m) { m.addCpuReading (42.0f); } },
        { "header_cpu_alert", [] (SfzPerformanceMeter& m) { m.addCpuReading (100.0f); } },
        { "header_level", [] (SfzPerformanceMeter& m) { m.setPeakLevels (-14.2f, -19.8f); } },
        { "header_level_clip", [] (SfzPerformanceMeter& m) { m.setPeakLevels (0.4f, -2.5f); } },
    };
    SnapshotSheet sheet (2, 3, 240, 44, brevont::ui::Theme::topPanelBg, 3.0f);
    for (int i = 0; i < (int) std::size (header); ++i)
    {
        const auto& [name, feed] = header[i];
        MeterOnClock m (juce::String (name).contains ("cpu") ? Mode::cpuLoad : Mode::outputLevel, 110, 16);
        feed (*m.meter);
        sheet.add (snapshot (*m.meter, name), i % 2, i / 2);
    }
    SfzPerformanceMeter large ("dB", Mode::outputLevel);
    large.setSize (220, 32);
    large.setUiScale (2.0f);
    large.setPeakLevels (-6.0f, -18.0f);
    sheet.add (snapshot (large, "header_level_scale2"), 0, 2);
    sheet.save ("sheet");
}

// The header's upright meters (48 and 64 by 129 at 1500 x 1006) stack their texts at a size that reads
// beside the header's buttons: the widest texts fit the inner width unsqueezed, at both scales.
TEST (SfzPerformanceMeter, UprightHeaderMetersStackReadableTexts)
{
    SnapshotSheet sheet (4, 2, 72, 135, brevont::ui::Theme::topPanelBg, 3.0f);
    int row = 0;
    for (const auto scale : { 1.0f, 2.0f / 3.0f })
    {
        const auto px = [scale] (float v) { return (int) std::lround (v * scale); };
        MeterOnClock cpu (Mode::cpuLoad, px (48), px (129)), level (Mode::outputLevel, px (64), px (129));
        MeterOnClock cpuFull (Mode::cpuLoad, px (48), px (129)), levelLow (Mode::outputLevel, px (64), px (129));
        for (auto* m : { &cpu, &level, &cpuFull, &levelLow })
            m->meter->setUiScale (scale);
        cpu.meter->addCpuReading (37.0f);
        cpuFull.meter->addCpuReading (100.0f);
        level.meter->setPeakLevels (-14.2f, -19.8f);
        levelLow.meter->setPeakLevels (-59.0f, -58.5f);
        ASSERT_EQ (cpuFull.meter->getValueText(), "100%");

        int column = 0;
        for (auto* m : { &cpu, &cpuFull, &level, &levelLow })
        {
            auto& meter = *m->meter;
            meter.setStyle (SfzPerformanceMeter::headerStyle);
            const auto areas = SfzPerformanceMeter::textAreasFor (meter.getWidth(), meter.getHeight(), scale, meter.getStyle());
            ASSERT_TRUE (areas.stacked) << meter.getLabel();
            const juce::Font label (fonts::montserratFamily, 12.5f * scale, juce::Font::bold);
            const juce::Font value (fonts::montserratFamily, 11.5f * scale, juce::Font::bold);
            EXPECT_LE (label.getStringWidthFloat (meter.getLabel()), (float) areas.label.getWidth()) << meter.getLabel();
            EXPECT_LE (value.getStringWidthFloat ("-59.0 dB"), (float) px (64) - 2 * px (5)) << "the widest level text";
            EXPECT_LE (value.getStringWidthFloat ("100%"), (float) px (48) - 2 * px (5)) << "the widest load text";
            EXPECT_GE (label.getHeight(), 8.0f) << "never smaller than the old one-line size";
            sheet.add (snapshot (meter, std::string ("upright_") + std::to_string (row) + "_" + std::to_string (column)),
                       column, row);
            ++column;
        }
        ++row;
    }
    sheet.save ("upright_sheet");
}
} // namespace
} // namespace velmora::ui::test
