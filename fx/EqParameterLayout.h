#pragma once

#include "fx/FxState.h"

#include <algorithm>
#include <array>

namespace velmora::fx
{
/** Where the EQ's 25 parameter values sit: band b (0 to 5) owns values 4b (on), 4b + 1 (frequency in
    Hz), 4b + 2 (gain in dB) and 4b + 3 (Q); value 24 is the output gain in dB. Pure, any thread. */
struct EqParameterLayout
{
    static constexpr int numBands = 6;
    static constexpr int outputIndex = 24;
    static constexpr std::array<float, numBands> defaultFrequenciesHz{ 80.0f, 200.0f, 500.0f, 1250.0f, 3500.0f, 8000.0f };
    static constexpr float defaultQ = 0.63f;

    static constexpr int onIndex (int band) noexcept { return 4 * band; }
    static constexpr int frequencyIndex (int band) noexcept { return 4 * band + 1; }
    static constexpr int gainIndex (int band) noexcept { return 4 * band + 2; }
    static constexpr int qIndex (int band) noexcept { return 4 * band + 3; }

    /** One band as the values give it, each quantity limited to its range. */
    struct Band
    {
        bool enabled = true;
        float frequency = 1000.0f;
        float gain = 0.0f;
        float q = defaultQ;
    };

    /** Band b (0 to 5) read from the values: on when value 4b is at least 0.5; frequency 20 ... 20000 Hz,
        gain -24 ... +24 dB, Q 0.2 ... 10. A NaN reads as the range's lower end. */
    static Band readBand (const FxParameterValues& values, int band) noexcept
    {
        Band b;
        b.enabled = values[(size_t) onIndex (band)] >= 0.5f;
        b.frequency = limit (values[(size_t) frequencyIndex (band)], 20.0f, 20000.0f);
        b.gain = limit (values[(size_t) gainIndex (band)], -24.0f, 24.0f);
        b.q = limit (values[(size_t) qIndex (band)], 0.2f, 10.0f);
        return b;
    }

    /** Writes a band back: on as exactly 1 or 0, the other three limited to their ranges. */
    static void writeBand (FxParameterValues& values, int band, const Band& b) noexcept
    {
        values[(size_t) onIndex (band)] = b.enabled ? 1.0f : 0.0f;
        values[(size_t) frequencyIndex (band)] = limit (b.frequency, 20.0f, 20000.0f);
        values[(size_t) gainIndex (band)] = limit (b.gain, -24.0f, 24.0f);
        values[(size_t) qIndex (band)] = limit (b.q, 0.2f, 10.0f);
    }

    /** The output gain, limited to -24 ... +24 dB. */
    static float readOutputGain (const FxParameterValues& values) noexcept
    {
        return limit (values[(size_t) outputIndex], -24.0f, 24.0f);
    }

    static float limit (float v, float lo, float hi) noexcept { return v >= lo ? std::min (v, hi) : lo; }
};
} // namespace velmora::fx
