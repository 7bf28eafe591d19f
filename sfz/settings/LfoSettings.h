#pragma once

#include <array>
#include <cstddef>

namespace velmora
{
/** One of a scope's five LFOs, with what it swings in the voice beyond the modulation matrices: the
    stereo width and the region equaliser's bands. Plain, trivially copyable value. */
struct LfoSettings
{
    /** 0 sine, 1 saw, 2 square, 4 triangle, 5 pulse 75 % duty, 6 pulse 25 %, 7 pulse 12.5 %,
        8 random sample-and-hold. 3 is never produced. */
    int waveform = 0;
    bool bipolar = true;
    bool freeRunning = false; // runs free (SFZ "free") instead of restarting with each note
    float frequency = 5.0f;   // Hz, 0.01..20
    float delay = 0.0f;       // seconds before it starts, 0..10
    float attack = 0.0f;      // fade-in seconds, 0..10
    float phase = 0.0f;       // where in its cycle it starts, 0..1 of a cycle
    int count = 0;            // cycles it swings after its delay before it holds still at 0; 0 swings on
    int phaseController = -1;           // a controller (0..127) whose value at note-on adds to the phase
    float phaseControllerCycles = 0.0f; // cycles it adds at its full value

    // What the LFO's full value adds in the voice: percent of stereo width, and for each of the region
    // equaliser's three bands its gain in dB, its frequency in Hz and its bandwidth in octaves.
    static constexpr int numEqBands = 3;
    float widthPercent = 0.0f;
    std::array<float, numEqBands> eqGainDb{}, eqFrequencyHz{}, eqBandwidthOctaves{};

    // Hz its full value adds to the rate of each of the scope's LFOs, by index; the sum is held to the
    // LFO's rate range. Apart from the matrices' rate routes, which push a rate toward its range's ends.
    static constexpr int numRateTargets = 5;
    std::array<float, numRateTargets> rateSwingHz{};

    bool movesWidth() const noexcept { return widthPercent != 0.0f; }
    bool movesEq() const noexcept
    {
        for (int b = 0; b < numEqBands; ++b)
            if (eqGainDb[(std::size_t) b] != 0.0f || eqFrequencyHz[(std::size_t) b] != 0.0f ||
                eqBandwidthOctaves[(std::size_t) b] != 0.0f)
                return true;
        return false;
    }

    bool movesRate (int lfoIndex) const noexcept
    {
        return lfoIndex >= 0 && lfoIndex < numRateTargets && rateSwingHz[(std::size_t) lfoIndex] != 0.0f;
    }

    bool operator== (const LfoSettings&) const = default;
};
} // namespace velmora
