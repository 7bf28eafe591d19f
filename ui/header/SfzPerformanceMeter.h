#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::ui
{
/** The small bar meter of the header: the audio callback's load in percent ("CPU", one bar) or the
    output peak level of the two channels ("dB", two bars). The editor's timer feeds it one reading
    per tick; the meter itself averages the load over 300 ms, holds a level peak for 100 ms before it
    falls at 30 dB/s, and warns while the average load is at 100 % or for a second after a peak reached
    0 dB. It repaints only when what it draws changes and takes no mouse clicks. Time comes from a clock
    in milliseconds (the high-resolution counter unless one is set). Message thread only. */
class SfzPerformanceMeter : public juce::Component
{
public:
    enum class Mode
    {
        cpuLoad = 0,
        outputLevel = 1,
    };

    SfzPerformanceMeter (juce::String label, Mode mode);
    ~SfzPerformanceMeter() override;

    /** How the texts are laid out: the plain style keeps label and value on one line; the header's
        style stacks them in a meter taller than wide (see textAreasFor). */
    static constexpr int plainStyle = 0;
    static constexpr int headerStyle = 1;
    /** Stores the style and repaints when it changes. */
    void setStyle (int newStyle);
    int getStyle() const noexcept { return style; }

    /** Replaces the clock the readings are timed with (milliseconds, any origin). */
    void setClock (std::function<double()> millisecondClock);

    /** Stores the scale and repaints when it changes (approximately); a scale that is not finite and
        positive changes nothing. */
    void setUiScale (float newScale);
    float getUiScale() const noexcept { return uiScale; }

    /** One load reading in percent; not finite counts as 0, others are limited to 0 ... 100. */
    void addCpuReading (float percent);
    /** One pair of peak levels in dB; not finite counts as -60, others are limited to -60 ... +6. */
    void setPeakLevels (float leftDb, float rightDb);

    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getValueText() const noexcept { return valueText; }
    Mode getMode() const noexcept { return mode; }
    /** The bar length, 0 ... 1. */
    float getFraction() const noexcept { return fraction; }
    bool isAlert() const noexcept { return alert; }
    float getDisplayedLeftDb() const noexcept { return displayedLeftDb; }
    float getDisplayedRightDb() const noexcept { return displayedRightDb; }

    /** Where the label and the value are drawn; both empty when the meter is too small for text. In
        the header style a meter taller than wide stacks them, label above value, each over the whole
        inner width and at a larger size, centred as a pair; otherwise they share one line. */
    struct TextAreas
    {
        juce::Rectangle<int> label, value;
        bool stacked = false;
    };
    static TextAreas textAreasFor (int width, int height, float scale, int style);

    void paint (juce::Graphics&) override;

private:
    double now() const;
    /** Sets a bar length unless it moves by less than the tolerance; true when it changed. */
    static bool updateFraction (float& stored, float newFraction);
    void paintBars (juce::Graphics&) const;
    void paintTexts (juce::Graphics&) const;

    juce::String label;
    juce::String valueText;
    Mode mode;
    int style = plainStyle;
    float uiScale = 1.0f;
    float fraction = 0.0f;
    float cpuSum = 0.0f;
    int cpuCount = 0;
    double lastCpuUpdateMs = -1.0; // negative: never
    float displayedLeftDb = -60.0f;
    float displayedRightDb = -60.0f;
    double lastLevelUpdateMs = -1.0; // negative: no reading yet
    double peakHoldUntilMs = -1.0;
    double clipUntilMs = -1.0;
    bool alert = false;
    // The bar lengths last repainted for, each moved under the same tolerance as fraction: the level
    // meter's fraction follows only the louder channel, and the quieter bar must not go stale.
    float leftBarFraction = 0.0f;
    float rightBarFraction = 0.0f;
    std::function<double()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzPerformanceMeter)
};
} // namespace velmora::ui
