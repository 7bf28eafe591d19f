/*
 * Checks the portamento graphs in two ways: first the static helpers that work out glide lengths,
 * marker texts and lit keys, then the painted result. The painting tests build a graph of one
 * kind, set its size and state, render it to an image and probe single pixels. Those coordinates
 * follow from the graph's size and the layout figures noted in each test, so a change to size,
 * margins or key widths means working them out again.
 */
#include "ui/soundeditor/PortamentoVisualiser.h"

#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using Kind = PortamentoVisualiser::Kind;

// Builds a state from the fields the tests vary; the others keep their defaults. Type 1 is
// Re-Trigger and 2 Re-Pitch, mode 1 is Fixed and 2 Scaled, and the default limit of 127 stands for
// All.
PortamentoControlState glide (int type, int mode, float timeMs, int limit = 127, float curve = 0.0f)
{
    PortamentoControlState s;
    s.type = type;
    s.mode = mode;
    s.timeMs = timeMs;
    s.limit = limit;
    s.curve = curve;
    return s;
}

TEST (PortamentoVisualiser, GlideLengthAndWaveformRestart)
{
    // Each pair is a time and the share of the width its glide takes. In a width of 300, 120 ms
    // gives 30 px and 600 ms gives 90 px. Short glides keep at least 0.025, or 7.5 px, so that 1
    // ms is as long as 12 ms, but anything under 1 ms has no length.
    const std::pair<float, float> lengths[] = { { 600, 0.3f }, { 12, 0.025f }, { 120, 0.1f }, { 1, 0.025f },
                                                { 0.999f, 0 },  { 0.001f, 0 },   { 0, 0 } };
    for (const auto& [ms, fraction] : lengths)
        EXPECT_FLOAT_EQ (PortamentoVisualiser::glideLength (ms, 300.0f), 300.0f * fraction) << ms;

    // Re-Trigger restarts the waveform at each third (and holds the last third to the end); Re-Pitch runs on.
    const std::pair<float, float> phases[] = { { 0.2f, 0.2f }, { 0.34f, 0.34f - 1.0f / 3 }, { 0.7f, 0.7f - 2.0f / 3 },
                                               { 1.0f, 1.0f / 3 } };
    // For Re-Trigger the start of the current third is subtracted: 0.7 lies in the last third and
    // becomes 0.7 - 2/3, about 0.033. At 1.0 the phase is 1/3 because no fourth third begins
    // there.
    for (const auto& [u, phase] : phases)
    {
        EXPECT_NEAR (PortamentoVisualiser::samplePhase (u, 1), phase, 1e-6) << u;
        EXPECT_EQ (PortamentoVisualiser::samplePhase (u, 2), u) << u;
    }
}

TEST (PortamentoVisualiser, MarkerTexts)
{
    struct Case
    {
        int mode;
        float timeMs;
        int interval;
        const char* text;
    };
    // Scaled multiplies the time by interval / 12, so 100 ms over 6 semitones reads 50 ms and over
    // 24 reads 200 ms. Fixed ignores the interval and stops at 500 ms. A whole result has no
    // decimals, 12.02 counts as whole, and one below 1 ms has three. Off and Mono are decided by
    // the time itself: 0.0001 is still Off, 0.001 is Mono.
    const Case cases[] = {
        { 2, 100, 6, "50 ms" },    { 2, 100, 12, "100 ms" },    { 2, 100, 24, "200 ms" }, { 2, 250, 24, "500 ms" },
        { 2, 7, 6, "3.5 ms" },     { 1, 100, 24, "100 ms" },    { 1, 12.34f, 24, "12.3 ms" },
        { 1, 12.02f, 24, "12 ms" }, { 2, 1, 6, "0.500 ms" },    { 2, 500, 24, "1000 ms" },
        { 2, 3000, 24, "5291.7 ms" }, { 1, 900, 24, "500 ms" }, { 2, 0, 24, "Off" },
        { 1, 0.0001f, 24, "Off" }, { 2, 0.001f, 6, "Mono" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PortamentoVisualiser::markerText (glide (1, c.mode, c.timeMs), c.interval), c.text)
            << c.mode << " " << c.timeMs << " " << c.interval;

    // The markers need Scaled mode, a time that is not Off, a width of at least 210 and a last
    // argument of 1. Each of the following lines breaks just one of these conditions.
    EXPECT_TRUE (PortamentoVisualiser::showsIntervalMarkers (glide (1, 2, 100), 210, 1));
    EXPECT_FALSE (PortamentoVisualiser::showsIntervalMarkers (glide (1, 2, 100), 209, 1));
    EXPECT_FALSE (PortamentoVisualiser::showsIntervalMarkers (glide (1, 2, 100), 400, 2));
    EXPECT_FALSE (PortamentoVisualiser::showsIntervalMarkers (glide (1, 1, 100), 400, 1));
    EXPECT_FALSE (PortamentoVisualiser::showsIntervalMarkers (glide (1, 2, 0.0001f), 400, 1));
}

TEST (PortamentoVisualiser, HighlightedKeys)
{
    // Draws notes 47 to 72 as a string, one character per key, so that a failure shows which keys
    // differ. Character 0 is the B below the range and the last one is C5, neither of which may
    // light.
    const auto lit = [] (int limit)
    {
        std::string keys;
        for (int note = 47; note <= 72; ++note)
            keys += PortamentoVisualiser::limitHighlights (limit, note) ? 'x' : '.';
        return keys;
    };
    // B2 first, then C3 ... C5: limit 5 lights C3..E3; All and 24 light the 24 keys C3..B4.
    EXPECT_EQ (lit (5), ".xxxxx....................");
    EXPECT_EQ (lit (1), ".x........................");
    // A limit of 0 still lights one key, as a limit of 1 does.
    EXPECT_EQ (lit (0), ".x........................");
    EXPECT_EQ (lit (23), ".xxxxxxxxxxxxxxxxxxxxxxx..");
    EXPECT_EQ (lit (24), ".xxxxxxxxxxxxxxxxxxxxxxxx.");
    EXPECT_EQ (lit (127), lit (24));

    // The lit octave includes both ends, F#3 (54) to F#4 (66), which makes 13 keys.
    for (int note = 48; note <= 72; ++note)
        EXPECT_EQ (PortamentoVisualiser::modeHighlights (note), note >= 54 && note <= 66) << note;
}

TEST (PortamentoVisualiser, KindsSetTheirIdsTooltipsAndClicks)
{
    struct Case
    {
        Kind kind;
        const char* id;
        const char* tooltipStart;
        bool childrenTakeClicks;
    };
    const Case cases[] = { { Kind::typeGraph, "portamentoTypeGraph", "Legato example: pitch glide", true },
                           { Kind::modeGraph, "portamentoModeGraph", "Two-octave example. Fixed:", false },
                           { Kind::limitGraph, "portamentoLimitGraph", "All disables the Limit.", false } };
    for (const auto& c : cases)
    {
        PortamentoVisualiser graph (c.kind);
        EXPECT_EQ (graph.getComponentID(), c.id);
        EXPECT_TRUE (graph.getTooltip().startsWith (c.tooltipStart)) << c.id;
        // Starting self at true makes the check below fail if the call leaves it unchanged.
        bool self = true, children = false;
        graph.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self) << c.id;
        EXPECT_EQ (children, c.childrenTakeClicks) << c.id;
    }
}

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return juce::Colour (argbAt (image, x, y));
}

TEST (PortamentoVisualiser, TypeGraphSnapshotsShowRetriggersOnlyForReTrigger)
{
    // 360 x 200: lane from 66.5, 275 wide, B1 at 158.2; trigger row at 127.5.
    for (const auto type : { 1, 2 })
    {
        // The marks must not depend on the glide, so both types are drawn with the time Off and at
        // 200 ms.
        for (const auto timeMs : { 0.0f, 200.0f })
        {
            PortamentoVisualiser graph (Kind::typeGraph);
            graph.setSize (360, 200);
            graph.state = glide (type, 1, timeMs, 127, 40.0f);
            const auto name = std::string (type == 1 ? "retrigger" : "repitch") + (timeMs > 0 ? "_200ms" : "_off");
            const auto image = snapshot (graph, name);
            EXPECT_EQ (argbAt (image, 4, 100), 0xFF121212u);
            // The trigger mark's upright at B1, 6 px above the trigger row.
            const auto mark = pixel (image, 158, 121);
            // B1 is a third of the way along the lane: 66.5 + 275 / 3 is about 158.2. The looser
            // 60 for Re-Pitch demands a clear difference from the accent, so a faint mark does not
            // pass as absent.
            if (type == 1)
                EXPECT_TRUE (nearlyEqual (mark, Theme::accentGroupFx, 24)) << name << " " << hexArgb (mark.getARGB());
            else
                EXPECT_FALSE (nearlyEqual (mark, Theme::accentGroupFx, 60)) << name << " " << hexArgb (mark.getARGB());
            // The one at L is always there.
            EXPECT_TRUE (nearlyEqual (pixel (image, 66, 121), Theme::accentGroupFx, 24)) << name;
        }
    }
}

TEST (PortamentoVisualiser, ModeGraphSnapshotsLightTheOctaveFromFSharp3AndTiltOnlyWhenScaled)
{
    // 400 x 220: keys 79.5 ... 189.5, white keys 24.2 wide from 18.5; time line top at 52.5.
    const auto accent = Theme::accentGroupFx;
    for (const auto mode : { 1, 2 })
    {
        for (const auto enabled : { true, false })
        {
            PortamentoVisualiser graph (Kind::modeGraph);
            graph.setSize (400, 220);
            graph.state = glide (1, mode, 100);
            graph.setEnabled (enabled);
            const auto name = std::string (mode == 1 ? "fixed" : "scaled") + (enabled ? "" : "_disabled");
            const auto image = snapshot (graph, name);
            // A disabled graph keeps the same lit keys and line but draws them in the greyed
            // accent, so the checks below serve both cases.
            const auto a = enabled ? accent : brevont::ui::greyedAccent (accent);

            // White key n has its centre at 18.5 + (n + 0.5) * 24.2, counting from C3 as 0. G3 is
            // key 4, which gives about 127, and C5 is key 14, about 369. Black keys sit on the
            // borders between white ones, F#3 at 18.5 + 4 * 24.2, about 115. At y 175 the probe is
            // below the black keys.
            EXPECT_TRUE (nearlyEqual (pixel (image, 127, 175), a.darker (0.3f))) << name; // G3, lit
            EXPECT_EQ (argbAt (image, 30, 175), 0xFF2B2B2Bu) << name;                    // C3
            EXPECT_TRUE (nearlyEqual (pixel (image, 115, 110), a.darker (0.65f))) << name; // F#3, lit
            EXPECT_EQ (argbAt (image, 42, 110), 0xFF0D0D0Du) << name;                    // C#3
            EXPECT_EQ (argbAt (image, 369, 175), 0xFF2B2B2Bu) << name;                   // C5

            // Fixed: a flat line at the top; Scaled: it rises from near the keys.
            const auto flat = pixel (image, 100, 52);
            if (mode == 1)
                EXPECT_TRUE (nearlyEqual (flat, a, 24)) << name << " " << hexArgb (flat.getARGB());
            else
                EXPECT_FALSE (nearlyEqual (flat, a, 40)) << name << " " << hexArgb (flat.getARGB());
        }
    }
}

TEST (PortamentoVisualiser, LimitGraphSnapshotsLightTheFirstKeysAndTheLegend)
{
    // 400 x 220: keys from y 49, white keys 25.9 wide; E3 at x 70..96, F3 at 96..122; the right dot at (334.5, 202).
    const auto accent = Theme::accentGroupFx;
    for (const auto limit : { 5, 127 })
    {
        PortamentoVisualiser graph (Kind::limitGraph);
        graph.setSize (400, 220);
        graph.state = glide (1, 1, 100, limit);
        const auto name = "limit" + std::to_string (limit);
        const auto image = snapshot (graph, name);
        // With a limit of 5, E3 is the last lit key and F3 the first dark one, so these
        // neighbouring probes pin the edge exactly. With 127 both are lit.
        EXPECT_TRUE (nearlyEqual (pixel (image, 83, 145), accent.darker (0.3f))) << name;
        EXPECT_TRUE (nearlyEqual (pixel (image, 109, 145), limit == 5 ? juce::Colour (0xFF2B2B2B) : accent.darker (0.3f)))
            << name;
        // The legend's right dot takes the accent only when the limit is All.
        EXPECT_TRUE (nearlyEqual (pixel (image, 334, 202), limit == 5 ? juce::Colour (0xFF414141) : accent, 8))
            << name << " " << hexArgb (argbAt (image, 334, 202));
    }
}

TEST (PortamentoVisualiser, TooSmallShowsOnlyTheFrame)
{
    for (const auto kind : { Kind::typeGraph, Kind::modeGraph, Kind::limitGraph })
    {
        PortamentoVisualiser graph (kind);
        // The margins take 18.5 px on each side, so a width of 37 leaves nothing to draw in. The
        // probes below run down the middle, where stray content would show.
        graph.setSize (37, 200); // inner width 0
        graph.state = glide (1, 2, 100);
        const auto image = paintSnapshot (graph);
        for (int y = 10; y < 190; y += 7)
            EXPECT_EQ (argbAt (image, 18, y), 0xFF121212u) << y;
    }
}
} // namespace
} // namespace velmora::ui::test
