/*
 * Turns a stream of readings into a bar length, a value text and an alert flag, then paints them.
 * addCpuReading averages readings over a time window, while setPeakLevels applies hold and fall to
 * two channels; both finish by comparing the new results with the stored ones and repaint only on
 * a difference. Nothing runs between readings, so a hold, a fall or an alert moves on only when
 * the next reading arrives. Both feeds write the same fraction, text and alert, so one meter
 * should be fed only the kind that fits its mode.
 */
#include "ui/header/SfzPerformanceMeter.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/UiMath.h"

#include <cmath>
#include <utility>

namespace velmora::ui
{
namespace
{
constexpr double cpuWindowMs = 300.0;
constexpr double peakHoldMs = 100.0;
constexpr double clipAlertMs = 1000.0;
constexpr float fallDbPerSecond = 30.0f;
// Caps the time counted for one fall, so after a long pause between readings the bar drops by at
// most 30 * 0.25 = 7.5 dB at once.
constexpr float maxFallSeconds = 0.25f;
// On the 60 dB range of the level bars this is 0.15 dB; on the load bar it is a quarter of a
// percent.
constexpr float fractionTolerance = 0.0025f;
constexpr float floorDb = -60.0f;

// The stacked texts of an upright meter: one line each, at sizes that read beside the header's buttons.
constexpr float stackedLineHeight = 16.0f;
constexpr float stackedLabelSize = 12.5f;
constexpr float stackedValueSize = 11.5f;

const juce::Colour alertColour{ 0x80dc4838 };

juce::Font meterFont (float size, float scale)
{
    return { fonts::montserratFamily, size * scale, juce::Font::bold };
}

float levelFraction (float db)
{
    // Maps the floor to 0 and 0 dB to 1, so -30 dB gives 0.5. Levels above 0 dB stay at full
    // length.
    return juce::jlimit (0.0f, 1.0f, (db - floorDb) / -floorDb);
}

/** The bar's colours across the whole width, so that where a bar ends tells its level. */
juce::ColourGradient barGradient (SfzPerformanceMeter::Mode mode, bool alert, float width, float centreY)
{
    // The same colour at both ends makes the bar flat for as long as the alert lasts.
    if (alert)
        return { alertColour, 0.0f, centreY, alertColour, width, centreY, false };
    if (mode == SfzPerformanceMeter::Mode::outputLevel)
    {
        const juce::Colour green (0x804ce880);
        juce::ColourGradient gradient (green, 0.0f, centreY, alertColour, width, centreY, false);
        // The stops follow levelFraction: 2/3 is -20 dB and 5/6 is -10 dB. The bar is plain green
        // up to -20, amber at -10 and reaches the alert colour at 0 dB. Changing floorDb moves the
        // levels these stops stand for.
        gradient.addColour (2.0 / 3.0, green);
        gradient.addColour (5.0 / 6.0, juce::Colour (0x80f5bc36));
        return gradient;
    }
    const juce::Colour blue (0xff3470c4);
    juce::ColourGradient gradient (blue.withAlpha ((juce::uint8) 0x80), 0.0f, centreY, alertColour, width, centreY,
                                   false);
    gradient.addColour (0.5, blue.interpolatedWith (juce::Colour (0xffdc4838), 0.5f).withAlpha ((juce::uint8) 0x80));
    return gradient;
}
} // namespace

SfzPerformanceMeter::SfzPerformanceMeter (juce::String labelText, Mode meterMode)
    : label (std::move (labelText)), mode (meterMode)
{
    setInterceptsMouseClicks (false, false);
}

SfzPerformanceMeter::~SfzPerformanceMeter() = default;

void SfzPerformanceMeter::setClock (std::function<double()> millisecondClock)
{
    clock = std::move (millisecondClock);
}

double SfzPerformanceMeter::now() const
{
    // An empty function counts as no clock, so passing one to setClock brings back the default
    // counter.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void SfzPerformanceMeter::setUiScale (float newScale)
{
    if (! (std::isfinite (newScale) && newScale > 0.0f) || approxEqual (newScale, uiScale))
        return;
    uiScale = newScale;
    repaint();
}

bool SfzPerformanceMeter::updateFraction (float& stored, float newFraction)
{
    // The comparison is with the last accepted value, not the last reading, so slow drift still
    // gets through: from 0.500, readings of 0.501 and 0.502 are ignored, but 0.503 is stored.
    if (std::abs (newFraction - stored) < fractionTolerance)
        return false;
    stored = newFraction;
    return true;
}

void SfzPerformanceMeter::addCpuReading (float percent)
{
    // A reading that is not finite must not reach the sum, because a single NaN would spoil the
    // whole average.
    const auto reading = std::isfinite (percent) ? juce::jlimit (0.0f, 100.0f, percent) : 0.0f;
    cpuSum += reading;
    ++cpuCount;

    const auto t = now();
    // The first reading is shown at once. After that, readings gather until 300 ms have passed,
    // and the one that ends the window is part of it: with a reading every 100 ms, each average
    // covers three.
    if (lastCpuUpdateMs >= 0.0 && t - lastCpuUpdateMs < cpuWindowMs)
        return;

    const auto average = cpuSum / (float) cpuCount;
    cpuSum = 0.0f;
    cpuCount = 0;
    lastCpuUpdateMs = t;

    // Because readings are capped at 100, one clearly lower reading in the window is enough to
    // keep the alert off.
    const auto newAlert = average >= 100.0f;
    // All three comparisons run before the test below, since each one also stores its new value.
    const auto alertChanged = std::exchange (alert, newAlert) != newAlert;
    const auto fractionChanged = updateFraction (fraction, juce::jlimit (0.0f, 1.0f, average / 100.0f));
    const auto text = juce::String (juce::jlimit (0, 100, roundHalfAway (average))) + "%";
    const auto textChanged = std::exchange (valueText, text) != text;
    if (alertChanged || fractionChanged || textChanged)
        repaint();
}

void SfzPerformanceMeter::setPeakLevels (float leftDb, float rightDb)
{
    const auto limit = [] (float db) { return std::isfinite (db) ? juce::jlimit (floorDb, 6.0f, db) : floorDb; };
    const auto left = limit (leftDb), right = limit (rightDb);
    const auto peak = std::max (left, right);

    const auto t = now();
    // Every reading at or above 0 dB restarts the full second, so repeated peaks keep the alert on
    // without a break.
    if (peak >= 0.0f)
        clipUntilMs = t + clipAlertMs;
    const auto newAlert = clipUntilMs > t;
    const auto alertChanged = std::exchange (alert, newAlert) != newAlert;

    // The first reading is taken as it is, with no fall from the initial -60 and no hold started.
    if (lastLevelUpdateMs < 0.0)
    {
        displayedLeftDb = left;
        displayedRightDb = right;
        lastLevelUpdateMs = t;
    }
    else
    {
        // The time is renewed on every reading, also during the hold, so the first fall counts
        // only the time since the last reading and not the whole hold.
        const auto previous = std::exchange (lastLevelUpdateMs, t);
        // The louder channel decides for both: with -10 / -20 shown, a reading of -8 / -40
        // replaces the pair, and the right bar drops at once. An equal peak starts the hold again.
        if (peak >= std::max (displayedLeftDb, displayedRightDb))
        {
            displayedLeftDb = left;
            displayedRightDb = right;
            peakHoldUntilMs = t + peakHoldMs;
        }
        else if (t >= peakHoldUntilMs)
        {
            // Readings 50 ms apart lower a bar by 1.5 dB each. The new level is the lower limit,
            // so a channel that has risen above its falling value jumps up to it here; during the
            // hold it would have to wait.
            const auto elapsed = juce::jlimit (0.0f, maxFallSeconds, (float) ((t - previous) / 1000.0));
            const auto fall = fallDbPerSecond * elapsed;
            displayedLeftDb = std::max (left, displayedLeftDb - fall);
            displayedRightDb = std::max (right, displayedRightDb - fall);
        }
    }

    const auto shown = std::max (displayedLeftDb, displayedRightDb);
    // The results are joined with |= rather than || because every call must run to store its bar
    // length.
    auto barsChanged = updateFraction (fraction, levelFraction (shown));
    barsChanged |= updateFraction (leftBarFraction, levelFraction (displayedLeftDb));
    barsChanged |= updateFraction (rightBarFraction, levelFraction (displayedRightDb));
    // From this level down, one decimal would round to -60.0, the floor, so the text reads "-inf"
    // instead.
    const auto text = shown <= -59.95f ? juce::String ("-inf") : juce::String (shown, 1) + " dB";
    const auto textChanged = std::exchange (valueText, text) != text;
    if (alertChanged || barsChanged || textChanged)
        repaint();
}

void SfzPerformanceMeter::setStyle (int newStyle)
{
    if (std::exchange (style, newStyle) != newStyle)
        repaint();
}

SfzPerformanceMeter::TextAreas SfzPerformanceMeter::textAreasFor (int width, int height, float scale, int style)
{
    const auto px = std::max (1, roundHalfAway (5.0 * scale));
    const auto py = std::max (1, roundHalfAway (scale));
    const auto iw = width - 2 * px, ih = height - 2 * py;
    // Below 9 x 7 inner pixels the returned areas are empty, which paintTexts takes as a sign to
    // draw no text.
    if (ih < 7 || iw < 9)
        return {};

    // Side by side, a narrow upright meter leaves each text a few pixels: there it takes two lines.
    const auto line = roundHalfAway (stackedLineHeight * std::max (scale, 0.5f));
    // A 40 x 60 meter at scale 1 has an inner area of 30 x 58 and lines of 16: the pair starts at
    // y = 14, the label at { 5, 14, 30, 16 } and the value at { 5, 30, 30, 16 }.
    if (style == headerStyle && ih > iw && ih >= 2 * line)
    {
        const auto top = py + (ih - 2 * line) / 2;
        return { { px, top, iw, line }, { px, top + line, iw, line }, true };
    }
    // The value takes the remainder of the halving, so an odd inner width loses no pixel.
    return { { px, py, iw / 2, ih }, { px + iw / 2, py, iw - iw / 2, ih } };
}

void SfzPerformanceMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The panel: a three-stop vertical gradient, not rounded.
    const juce::Colour top (0xff282828), bottom (0xff141414);
    juce::ColourGradient panel (top, 0.0f, 0.0f, bottom, 0.0f, h, false);
    panel.addColour (1.0 / 3.0, top.interpolatedWith (bottom, 2.0f / 3.0f));
    g.setGradientFill (panel);
    g.fillRect (getLocalBounds());

    // The bars start at the very edge of the component, so they must come before the highlight and
    // the black frame, which are drawn over their ends. The texts come last to stay readable on
    // top of everything.
    paintBars (g);

    // The inner highlight along the bottom and right edges.
    const auto inset = 0.5f + std::max (uiScale, 1.0f);
    const juce::Rectangle<float> inner{ inset, inset, w - 2.0f * inset, h - 2.0f * inset };
    // On a very small meter the inset uses up the whole area, and the highlight is left out.
    if (inner.getWidth() > 0.0f && inner.getHeight() > 0.0f)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (getLocalBounds());
        const juce::Colour from (0xcc282828), to (0xcc505050);
        g.setGradientFill ({ from, inner.getBottomLeft(), to, inner.getBottomRight(), false });
        g.drawLine ({ inner.getBottomLeft(), inner.getBottomRight() }, 1.0f);
        g.setGradientFill ({ from, inner.getTopRight(), to, inner.getBottomRight(), false });
        g.drawLine ({ inner.getTopRight(), inner.getBottomRight() }, 1.0f);
    }

    const auto b = std::max (1, roundHalfAway (std::max (uiScale, 1.0f)));
    g.setColour (juce::Colour (0xff040404));
    g.fillRect (0, 0, getWidth(), b);
    g.fillRect (0, 0, b, getHeight());
    g.fillRect (getWidth() - b, 0, b, getHeight());
    g.fillRect (0, getHeight() - b, getWidth(), b);

    paintTexts (g);
}

void SfzPerformanceMeter::paintBars (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto fillBar = [&] (juce::Rectangle<float> bar)
    {
        if (bar.getWidth() <= 0.5f)
            return;
        // The gradient spans the full width w rather than the bar, so a short bar shows only the
        // first colours.
        g.setGradientFill (barGradient (mode, alert, w, bar.getCentreY()));
        g.fillRect (bar);
    };

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (getLocalBounds());
    if (mode == Mode::cpuLoad)
    {
        fillBar ({ 0.0f, 0.0f, fraction * w, h });
        return;
    }

    const auto separator = std::max (uiScale, 1.0f);
    // Rounding down puts the separator on a whole pixel: at height 25 and scale 1 the left bar is
    // 12 high, the line takes row 12 and the right bar fills the 12 rows from 13.
    const auto m = std::floor (h / 2.0f);
    const auto rightTop = m + separator;
    fillBar ({ 0.0f, 0.0f, levelFraction (displayedLeftDb) * w, m });
    fillBar ({ 0.0f, rightTop, levelFraction (displayedRightDb) * w, std::max (0.0f, h - rightTop) });
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xB2));
    g.fillRect (0.0f, m, w, separator);
}

void SfzPerformanceMeter::paintTexts (juce::Graphics& g) const
{
    const auto areas = textAreasFor (getWidth(), getHeight(), uiScale, style);
    if (areas.label.isEmpty())
        return;

    const auto shadowOffset = std::max (1, roundHalfAway (uiScale));
    const auto drawWithShadow = [&] (const juce::String& text, juce::Rectangle<int> area, float size,
                                     juce::Justification justification, juce::uint8 alpha)
    {
        g.setFont (meterFont (size, uiScale));
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x6b));
        // The shadow is the same text moved down and must be drawn first, so that the light text
        // covers it.
        g.drawFittedText (text, area.translated (0, shadowOffset), justification, 1);
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.drawFittedText (text, area, justification, 1);
    };
    if (areas.stacked)
    {
        drawWithShadow (label, areas.label, stackedLabelSize, juce::Justification::centred, (juce::uint8) 0xf0);
        drawWithShadow (valueText, areas.value, stackedValueSize, juce::Justification::centred, (juce::uint8) 0xf5);
        return;
    }
    drawWithShadow (label, areas.label, 8.7f, juce::Justification::centredLeft, (juce::uint8) 0xf0);
    drawWithShadow (valueText, areas.value, 8.5f, juce::Justification::centredRight, (juce::uint8) 0xf5);
}
} // namespace velmora::ui
