#pragma once

#include "engine/voice/MidiModulationState.h"
#include "sfz/settings/FilterSettings.h"
#include "sfz/settings/FlexEnvelopeSettings.h"
#include "sfz/settings/KeytrackSettings.h"
#include "sfz/settings/LfoSettings.h"
#include "sfz/settings/ModulationMatrix.h"

#include <array>

namespace velmora::engine
{
/** An LFO's settings after its rate routes, and the factor its output is scaled by (1 unless a depth
    route reaches it, then the summed route values, -1..1). */
struct LfoModulationResult
{
    LfoSettings settings;
    float depth = 1.0f;
};

struct AmpModulationResult
{
    double volumeDb = 0.0;
    double pan = 0.0; // -100..100
    FlexEnvelopeSettings envelope;
};

struct FilterModulationResult
{
    FlexEnvelopeSettings envelope;
    std::array<FilterSettings, 2> filters{};
    /** Bipolar cutoff modulation per filter from LFO 2, summed; the voice turns it into the filter's
        logarithmic cutoff movement. */
    std::array<float, 2> lfoCutoffAmount{};
};

struct PitchModulationResult
{
    double pitchCents = 0.0;
    double envelopeDepthCents = 0.0;
    FlexEnvelopeSettings envelope;
    /** The summed routes into LFO 3's depth; LFO 3 moves the pitch only while it is above 1e-6 either way. */
    double lfo3DepthSum = 0.0;
};

/** Applies a six-route modulation matrix to one family of a voice's parameters (an LFO, amplitude,
    filters, pitch, glide time) and returns the modulated copy. Every route pushes its destination toward
    one end of the destination's range by the route's value; destinations outside a function's family are
    ignored, null matrices skipped, out-of-range depths and values clamped. Stateless and pure: called
    by the voices at note start and every block, and by the voice manager when a glide starts. Audio
    thread: no allocation, locks or I/O. */
class ModulationProcessor
{
public:
    /** The current outputs of LFO 1 to 5 for the block, each already scaled by its depth factor; all 0
        at voice start. */
    using LfoValues = std::array<float, 5>;
    using Keytracks = std::array<KeytrackSettings, 3>;

    ModulationProcessor() = delete;

    /** The value of a route source, 0 for an unknown id: LFOs as given, velocity (velocity - 1) / 126,
        controllers and aftertouch 0..1, pitch bend -1..1, the sustain pedal 0 or 1, keytrack -1..1
        (0 at its root key, 1 at key 127, -1 at key 0). */
    static float getSourceValue (int source, const MidiModulationState& midi, const LfoValues& lfoValues,
                                 const Keytracks& keytracks, int velocity, int note) noexcept;

    /** The rate and depth routes of LFO lfoIndex (0..4) in the given matrices, in order; null matrices
        are skipped. LFO 3's depth is left to applyPitchMatrix. */
    static LfoModulationResult
    applyLfoMatrices (const LfoSettings& settings, int lfoIndex, const ModulationMatrix* firstMatrix,
                      const ModulationMatrix* secondMatrix, const ModulationMatrix* thirdMatrix,
                      const ModulationMatrix* fourthMatrix, const MidiModulationState& midi, const LfoValues& lfoValues,
                      const Keytracks& keytracks, int velocity, int note) noexcept;

    /** Volume, pan and the amplitude envelope. A velocity route on the volume adds a square-law level in
        dB instead of pushing; a routed LFO 1 depth with no route reading LFO 1 makes LFO 1 move the
        volume. With lfo1InDecibels LFO 1 adds its value times the depth's share of the volume range in dB
        (lfo1DecibelSpan) instead of pushing the volume toward an end of its range. */
    static AmpModulationResult applyAmpMatrix (double volumeDb, double pan, const FlexEnvelopeSettings& envelope,
                                               const ModulationMatrix& matrix, const MidiModulationState& midi,
                                               const LfoValues& lfoValues, const Keytracks& keytracks, int velocity,
                                               int note, bool lfo1InDecibels = false) noexcept;

    /** Both filters and the filter envelope. Cutoffs move on a logarithmic scale and an open filter
        (19999 Hz or more) is left open; LFO 2 on a cutoff, and a routed LFO 2 depth with no route reading
        LFO 2 (applied to filter filterIndex, 0 or 1), become lfoCutoffAmount instead. */
    static FilterModulationResult applyFilterMatrix (const FlexEnvelopeSettings& envelope,
                                                     const FilterSettings& filter1, const FilterSettings& filter2,
                                                     const ModulationMatrix& matrix, int filterIndex,
                                                     const MidiModulationState& midi, const LfoValues& lfoValues,
                                                     const Keytracks& keytracks, int velocity, int note) noexcept;

    /** Pitch, the pitch envelope and its depth. LFO 3 on the pitch, and LFO 3 scaled by its routed
        depth, add up to an octave each way, within -1200..1200 cents. */
    static PitchModulationResult applyPitchMatrix (double pitchCents, double envelopeDepthCents,
                                                   const FlexEnvelopeSettings& envelope, const ModulationMatrix& matrix,
                                                   const MidiModulationState& midi, const LfoValues& lfoValues,
                                                   const Keytracks& keytracks, int velocity, int note) noexcept;

    /** The glide time in ms (0..500) after velocity (velocityTimeDepth, -1..1, square law) and the
        matrix's portamento-time routes. A time of 0 stays 0 (no glide); a time that was modulated is at
        least 1 ms. */
    static float applyPortamentoTimeMatrix (float timeMs, const ModulationMatrix& matrix,
                                            const MidiModulationState& midi, const LfoValues& lfoValues,
                                            const Keytracks& keytracks, int velocity, int note,
                                            double velocityTimeDepth) noexcept;
};
} // namespace velmora::engine
