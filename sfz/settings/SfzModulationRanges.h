#pragma once

namespace velmora::sfz::modulation_ranges
{
/*  The ranges a normalised route depth is measured against. A depth of 1 moves a parameter from its
    present value to the top of its range, -1 to the bottom, so the physical amount an opcode carries
    depends on the scope's settings; the matrix route writer and the modulation reader use these same
    ranges, or a saved amount would read back as another depth. */

inline constexpr double volumeMinimumDb = -96.0;
inline constexpr double volumeMaximumDb = 6.0;
inline constexpr double panLimit = 100.0;          // -100..100
inline constexpr double resonanceMaximumDb = 40.0; // 0..40
inline constexpr double pitchLimitCents = 1200.0;  // the tuning, -1200..1200
inline constexpr double lowestCutoffHz = 20.0;     // cutoff amounts are cents towards these ends
inline constexpr double highestCutoffHz = 20000.0;
inline constexpr double lowestLfoRateHz = static_cast<double> (0.01f); // the single-precision field's floor
inline constexpr double highestLfoRateHz = 20.0;
inline constexpr double longestEnvelopeSeconds = 30.0; // envelope stage times, 0..30
inline constexpr double envelopeDepthLimitCents = 12000.0;
inline constexpr double centsPerOctave = 1200.0; // LFO pitch depths are a share of one octave
// A depth of 1 of LFO 1 on the volume, where it swings in dB either way: the whole volume range.
inline constexpr double lfo1DecibelSpan = volumeMaximumDb - volumeMinimumDb;
} // namespace velmora::sfz::modulation_ranges
