#pragma once

#include "fx/EffectType.h"
#include "fx/FxParameterDefinition.h"

#include <span>

namespace velmora::fx
{
// The parameter table of every effect. These rows are the one definition of what a slot's values mean:
// their order fixes the parameter index, their ids are stored in files, and their defaults are what a
// new slot gets. Never reorder or rename a row.

inline constexpr const char* kAmplifierModelChoices[]{
    "Model A", "Model B", "Model C", "Model D", "Model E", "Model F"
};

inline constexpr FxParameterDefinition kReverbParameters[]{
    { "late_pre", "Predelay", 0.0f, 500.0f, 50.0f, FxParameterKind::ms, 200.0f, 0, nullptr, 0 },
    { "time", "Time", 0.1f, 12.0f, 3.3f, FxParameterKind::seconds, 2.0f, 0, nullptr, 0 },
    { "damp", "Damping", 0.0f, 1.0f, 0.35f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
    { "diff", "Diffusion", 0.0f, 1.0f, 0.7f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
    { "mod", "Modulation", 0.0f, 1.0f, 0.3f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
};

// Feedback and mix are held in percent, modulation as a fraction.
inline constexpr FxParameterDefinition kDelayParameters[]{
    { "time", "Time", 1.0f, 4000.0f, 500.0f, FxParameterKind::ms, 500.0f, 0, nullptr, 0 },
    { "difference", "Stereo", 0.0f, 30.0f, 10.0f, FxParameterKind::ms, 0.0f, 0, nullptr, 0 },
    { "feedback", "Feedback", 0.0f, 95.0f, 35.0f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
    { "warmth", "Warmth", 0.0f, 10.0f, 3.0f, FxParameterKind::db, 0.0f, 0, nullptr, 0 },
    { "mod_amt", "Modulation", 0.0f, 1.0f, 0.1f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
};

// Four rows per band (on, frequency, gain, Q), band b owning values 4b to 4b + 3, then the output gain.
// Band 1 is always the low shelf and band 6 the high shelf.
inline constexpr FxParameterDefinition kEqParameters[]{
    { "eq1_on", "Band 1 On", 0.0f, 1.0f, 1.0f, FxParameterKind::toggle, 0.0f, 0, nullptr, 0 },
    { "eq1_freq", "Band 1 Freq", 20.0f, 20000.0f, 80.0f, FxParameterKind::hz, 1000.0f, 0, nullptr, 0 },
    { "eq1_gain", "Band 1 Gain", -24.0f, 24.0f, 0.0f, FxParameterKind::db, 0.0f, 1, nullptr, 0 },
    { "eq1_q", "Band 1 Q", 0.2f, 10.0f, 0.63f, FxParameterKind::plain, 2.0f, 2, nullptr, 0 },
    { "eq2_on", "Band 2 On", 0.0f, 1.0f, 1.0f, FxParameterKind::toggle, 0.0f, 0, nullptr, 0 },
    { "eq2_freq", "Band 2 Freq", 20.0f, 20000.0f, 200.0f, FxParameterKind::hz, 1000.0f, 0, nullptr, 0 },
    { "eq2_gain", "Band 2 Gain", -24.0f, 24.0f, 0.0f, FxParameterKind::db, 0.0f, 1, nullptr, 0 },
    { "eq2_q", "Band 2 Q", 0.2f, 10.0f, 0.63f, FxParameterKind::plain, 2.0f, 2, nullptr, 0 },
    { "eq3_on", "Band 3 On", 0.0f, 1.0f, 1.0f, FxParameterKind::toggle, 0.0f, 0, nullptr, 0 },
    { "eq3_freq", "Band 3 Freq", 20.0f, 20000.0f, 500.0f, FxParameterKind::hz, 1000.0f, 0, nullptr, 0 },
    { "eq3_gain", "Band 3 Gain", -24.0f, 24.0f, 0.0f, FxParameterKind::db, 0.0f, 1, nullptr, 0 },
    { "eq3_q", "Band 3 Q", 0.2f, 10.0f, 0.63f, FxParameterKind::plain, 2.0f, 2, nullptr, 0 },
    { "eq4_on", "Band 4 On", 0.0f, 1.0f, 1.0f, FxParameterKind::toggle, 0.0f, 0, nullptr, 0 },
    { "eq4_freq", "Band 4 Freq", 20.0f, 20000.0f, 1250.0f, FxParameterKind::hz, 1000.0f, 0, nullptr, 0 },
    { "eq4_gain", "Band 4 Gain", -24.0f, 24.0f, 0.0f, FxParameterKind::db, 0.0f, 1, nullptr, 0 },
    { "eq4_q", "Band 4 Q", 0.2f, 10.0f, 0.63f, FxParameterKind::plain, 2.0f, 2, nullptr, 0 },
    { "eq5_on", "Band 5 On", 0.0f, 1.0f, 1.0f, FxParameterKind::toggle, 0.0f, 0, nullptr, 0 },
    { "eq5_freq", "Band 5 Freq", 20.0f, 20000.0f, 3500.0f, FxParameterKind::hz, 1000.0f, 0, nullptr, 0 },
    { "eq5_gain", "Band 5 Gain", -24.0f, 24.0f, 0.0f, FxParameterKind::db, 0.0f, 1, nullptr, 0 },
    { "eq5_q", "Band 5 Q", 0.2f, 10.0f, 0.63f, FxParameterKind::plain, 2.0f, 2, nullptr, 0 },
    { "eq6_on", "Band 6 On", 0.0f, 1.0f, 1.0f, FxParameterKind::toggle, 0.0f, 0, nullptr, 0 },
    { "eq6_freq", "Band 6 Freq", 20.0f, 20000.0f, 8000.0f, FxParameterKind::hz, 1000.0f, 0, nullptr, 0 },
    { "eq6_gain", "Band 6 Gain", -24.0f, 24.0f, 0.0f, FxParameterKind::db, 0.0f, 1, nullptr, 0 },
    { "eq6_q", "Band 6 Q", 0.2f, 10.0f, 0.63f, FxParameterKind::plain, 2.0f, 2, nullptr, 0 },
    { "output", "Output", -24.0f, 24.0f, 0.0f, FxParameterKind::db, 0.0f, 1, nullptr, 0 },
};

inline constexpr FxParameterDefinition kPhaserParameters[]{
    { "rate", "Rate", 0.1f, 10.0f, 1.5f, FxParameterKind::hz, 0.0f, 1, nullptr, 0 },
    { "depth", "Depth", 0.0f, 1.0f, 0.5f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
    { "low", "Low Limit", 50.0f, 500.0f, 150.0f, FxParameterKind::hz, 0.0f, 0, nullptr, 0 },
    { "high", "High Limit", 500.0f, 10000.0f, 3600.0f, FxParameterKind::hz, 0.0f, 0, nullptr, 0 },
    { "feedback", "Feedback", 0.0f, 1.0f, 0.2f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
    { "width", "Width", 0.0f, 1.0f, 0.1f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
};

inline constexpr FxParameterDefinition kChorusParameters[]{
    { "rate", "Rate", 0.1f, 6.0f, 0.4f, FxParameterKind::hz, 0.0f, 2, nullptr, 0 },
    { "depth", "Depth", 0.0f, 8.0f, 2.5f, FxParameterKind::ms, 0.0f, 2, nullptr, 0 },
    { "delay", "Delay", 1.0f, 50.0f, 5.0f, FxParameterKind::ms, 0.0f, 2, nullptr, 0 },
    { "phase", "Phase", 0.0f, 360.0f, 90.0f, FxParameterKind::plain, 0.0f, 0, nullptr, 0 },
    { "warmth", "Warmth", 1.0f, 10.0f, 3.0f, FxParameterKind::plain, 0.0f, 1, nullptr, 0 },
    { "mix", "Mix", 0.0f, 100.0f, 50.0f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
};

inline constexpr FxParameterDefinition kCompressorParameters[]{
    { "threshold", "Threshold", -60.0f, 0.0f, -20.0f, FxParameterKind::db, 0.0f, 0, nullptr, 0 },
    { "ratio", "Ratio", 1.0f, 20.0f, 3.0f, FxParameterKind::plain, 4.0f, 1, nullptr, 0 },
    { "attack", "Attack", 0.1f, 100.0f, 2.0f, FxParameterKind::ms, 10.0f, 1, nullptr, 0 },
    { "release", "Release", 10.0f, 2000.0f, 200.0f, FxParameterKind::ms, 200.0f, 0, nullptr, 0 },
    { "makeup", "Makeup", -24.0f, 24.0f, 0.0f, FxParameterKind::db, 0.0f, 0, nullptr, 0 },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, FxParameterKind::percent, 0.0f, 0, nullptr, 0 },
};

// Row 0 picks the neural amp model; a processor is prepared for one model, so changing it means a new
// processor rather than a live parameter change.
inline constexpr FxParameterDefinition kAmplifierParameters[]{
    { "model", "Model", 0.0f, 5.0f, 0.0f, FxParameterKind::choice, 0.0f, 0, kAmplifierModelChoices,
      std::size (kAmplifierModelChoices) },
    { "drive", "Input", -24.0f, 24.0f, 0.0f, FxParameterKind::db, 0.0f, 0, nullptr, 0 },
    { "low", "Low", -18.0f, 18.0f, 0.0f, FxParameterKind::db, 0.0f, 0, nullptr, 0 },
    { "mid", "Mid", -18.0f, 18.0f, 0.0f, FxParameterKind::db, 0.0f, 0, nullptr, 0 },
    { "high", "High", -18.0f, 18.0f, 0.0f, FxParameterKind::db, 0.0f, 0, nullptr, 0 },
    { "output", "Output", -24.0f, 12.0f, 0.0f, FxParameterKind::db, 0.0f, 0, nullptr, 0 },
};

/** The parameter table of an effect type: its rows in parameter order. none and any value outside
    1 to 7 give an empty span. */
std::span<const FxParameterDefinition> getParameterDefinitions (EffectType type) noexcept;
} // namespace velmora::fx
