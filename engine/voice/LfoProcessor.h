#pragma once

#include "sfz/settings/LfoSettings.h"

#include <cstdint>

namespace velmora::engine
{
/** One low-frequency oscillator of a voice, run at control rate: each processBlock() returns the value
    for the block and advances by the block's length. Restarts with each note or runs free on a clock
    shared by all voices; delay, fade-in, eight waveforms (one a random sample-and-hold) and a step
    sequence of up to 32 values with its corners rounded as far as it asks; a bipolar or unipolar
    output. Owned by a voice and used on the audio thread only; nothing here allocates or locks (seeding
    the random generator takes one lock-free atomic add). */
class alignas (64) LfoProcessor
{
public:
    static constexpr int randomWaveform = 8;
    static constexpr int stepsWaveform = LfoSettings::stepsWaveform;

    /** Sets the output rate (44100 when it is not a positive finite number) and, the first time, seeds
        the random generator with a seed no other LFO of the process has been given. */
    void prepare (double newSampleRate) noexcept;

    /** Begins a note. startSeconds is the note-on time on the clock shared by all voices; a
        free-running LFO takes its phase, its delay and fade-in time and its random value from it, a
        note-synced one restarts from its start phase and draws a fresh random value. Either way the
        start phase is added, and a count of cycles starts again.
        Audio thread: no allocation, locks or I/O. */
    void start (const LfoSettings& newSettings, double startSeconds) noexcept;

    /** Takes modulated settings while a note plays; phase and elapsed time continue.
        Audio thread: no allocation, locks or I/O. */
    void updateSettings (const LfoSettings& newSettings) noexcept;

    /** The value at the block's start, -1..1 bipolar or 0..1 unipolar, scaled by the delay and
        fade-in, and 0 once the cycles of a count are swung; then advances by numSamples (at least one). Audio thread: no allocation, locks or I/O. */
    float processBlock (int numSamples) noexcept;

    /** processBlock without its value: the phase, the random steps and the clock move on alike, for an
        LFO whose value nothing reads this block. Audio thread: no allocation, locks or I/O. */
    void advance (int numSamples) noexcept;

    /** Back to phase 0 with no time elapsed and a held value of 0; settings, rate and the random
        generator's state stay. */
    void reset() noexcept;

    /** The settings as clamped: frequency 0.01..20 Hz, delay and fade-in 0..10 s, start phase 0..1, a
        count of cycles of 0 or more, and 0..32 steps of -1..1 with a smoothing of 0..100 %. */
    const LfoSettings& getClampedSettings() const noexcept { return settings; }

    double getSampleRate() const noexcept { return sampleRate; }
    double getPhase() const noexcept { return phase; }
    std::int64_t getSampleCounter() const noexcept { return sampleCounter; }
    std::int64_t getHalfCycleIndex() const noexcept { return halfCycleIndex; }
    std::uint32_t getRandomState() const noexcept { return randomState; }
    float getHeldValue() const noexcept { return heldValue; }

private:
    float nextRandom() noexcept;
    float waveformValue() const noexcept;
    float stepValue() const noexcept;
    float fadeGain() const noexcept;
    /** fadeGain(), remembered once it reaches 1: the clock only moves on, so it stays there until the
        settings, the rate or the clock change. */
    float heldFadeGain() noexcept;
    bool hasStopped() const noexcept;
    /** Works out what follows from the settings and the rate; fadeMoved: the fade-in may no longer be
        complete. */
    void takeSettings (bool fadeMoved) noexcept;

    // What a block of a faded-in LFO reads and moves lies in the LFO's first cache line (it is aligned
    // to one): the phase and its step, the clocks, the fade flag and the head of the settings (the
    // waveform, polarity, rate, delay, fade-in and count, up to byte 64). The rest follows.
    double phase = 0.0;             // 0 <= phase < 1
    double phaseStep = static_cast<double> (LfoSettings{}.frequency) / 44100.0; // the rate over the sample rate
    std::int64_t sampleCounter = 0; // samples elapsed on the delay and fade-in clock
    double countedCycles = 0.0;     // cycles swung since the delay ended, for a count that stops the LFO
    bool fadedIn = false;           // the delay and fade-in are over: the fade gain is 1
    LfoSettings settings;
    double sampleRate = 44100.0;
    std::int64_t halfCycleIndex = 0; // half cycles elapsed; keys the free-running random value
    std::uint32_t randomState = 0;   // xorshift32 state; 0 until seeded
    float heldValue = 0.0f;          // the random sample-and-hold value, -1 <= value < 1
};
} // namespace velmora::engine
