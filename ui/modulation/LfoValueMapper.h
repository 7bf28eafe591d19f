#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace velmora::ui
{
/** The arithmetic between the LFO editor's value boxes (positions 0 ... 1) and their quantities: the
    rate in Hz on a logarithmic scale from 0.01 to 20 Hz, the delay and fade-in times on a logarithmic
    scale from 1 ms to 10 s with position 0 meaning exactly 0 s; their texts and typed entries. Pure. */
struct LfoValueMapper
{
    static constexpr float minRateHz = 0.01f, maxRateHz = 20.0f, maxTimeSeconds = 10.0f;

    static float rateFromPosition (float position) noexcept;
    static float positionFromRate (float hz) noexcept;
    static float timeFromPosition (float position) noexcept;
    static float positionFromTime (float seconds) noexcept;

    /** Limited to 0.01 ... 20 Hz: two decimals below 0.1 ("0.05Hz"), one below 10 ("2.5Hz"), whole
        numbers above ("12Hz"). */
    static juce::String formatFrequency (float hz);
    /** The envelope's time text: "0ms", "250ms", "2.5s", "12s"; no upper limit. */
    static juce::String formatTime (float seconds);

    /** The position of a typed rate; no value for blank text or text without a leading finite number.
        There is no "k" multiplier: "1k" reads 1 Hz. */
    static std::optional<float> parseFrequencyNormalised (const juce::String& text);
    /** The position of a typed time: "ms" anywhere reads milliseconds, else an "s" anywhere seconds,
        else the box's unit (bareNumberIsSeconds); limited to 0 ... 10 s. No value as above. */
    static std::optional<float> parseLfoTimeNormalised (const juce::String& text, bool bareNumberIsSeconds);
};

/** The LFO waveforms as the editor's list numbers them. */
enum class LfoWaveform : int
{
    sine = 1,
    saw = 2,
    square = 3,
    randomSampleAndHold = 4,
    triangle = 5,
    pulse75 = 6,
    pulse25 = 7,
    pulse12 = 8
};

/** The value -1 ... 1 the drawn wave has at a phase (in cycles); 0 for an unknown waveform. The
    random steps come from a fixed hash of the half-cycle, so every drawing is the same. */
float lfoWaveValue (int waveform, double phase) noexcept;

/** Whether a waveform is drawn with vertical edges (square, sample and hold, pulses). */
bool lfoWaveIsStepped (int waveform) noexcept;

/** The cubic ease in and out of the editor's animations, for u in 0 ... 1. */
float lfoEaseInOut (float u) noexcept;

/** The zero line's glide between bipolar (0, the middle) and unipolar (1, the bottom) and the flash
    after a click, as functions of time in milliseconds. */
struct LfoToggleAnimation
{
    static constexpr double glideMs = 520.0, flashMs = 220.0, flashRise = 0.28;

    float start = 0.0f, target = 0.0f;
    double glideStartMs = 0.0, flashStartMs = 0.0;

    struct Frame
    {
        float position = 0.0f, flash = 0.0f;
        bool finished = true;
    };

    Frame at (double nowMs) const noexcept;
};
} // namespace velmora::ui
