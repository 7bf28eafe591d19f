#pragma once

#include "engine/voice/ModulationActivity.h"
#include "engine/voice/ModulationProcessor.h"
#include "engine/voice/VoiceStartModifiers.h"

#include <array>
#include <cstdint>

namespace velmora::engine
{
/** What a voice's LFO values reach of its control-rate results while everything else they depend on
    holds: the pitch in cents, the volume in dB and the pan the modulation matrices make, each kept as
    a start value and the routes that follow an LFO in their order, and the LFO cutoff amounts of the
    group filters. Built when a voice works its controls out in full; a block whose LFOs moved then
    takes its new values from here with the processor's own arithmetic, so to the bit as the full work
    gives them. Where an LFO reaches anything else (an envelope, a filter's settings, an LFO's own
    controls) the plan does not apply. Plain value, built and read on the audio thread; no allocation,
    locks or I/O. */
class LfoControlPlan
{
public:
    using LfoValues = ModulationProcessor::LfoValues;

    /** The plan for modifiers m (their MIDI state included) and the activity worked out from them, for
        a note and velocity; isApplicable() false where an LFO reaches more than the plan covers. */
    static LfoControlPlan build (const VoiceStartModifiers& m, const ModulationActivity& activity, int velocity,
                                 int note) noexcept;

    bool isApplicable() const noexcept { return applicable; }
    /** The LFOs move the pitch, volume or pan (the rate and gains follow them every block). */
    bool followsParameters() const noexcept { return parameters; }
    /** The LFOs move a group filter's cutoff through its LFO cutoff amount. */
    bool movesCutoffs() const noexcept { return cutoffs; }

    /** The pitch, volume and pan the matrices make with these LFO values, as ModulationProcessor's
        applyPitchMatrix and applyAmpMatrix give them. */
    double pitchCents (const LfoValues& values) const noexcept { return pitch.evaluate (values); }
    double volumeDb (const LfoValues& values) const noexcept { return volume.evaluate (values); }
    double pan (const LfoValues& values) const noexcept { return panning.evaluate (values); }

    /** Both group filters' LFO cutoff amounts summed over the filter matrices, -1..1 (NaN as 0). */
    std::array<float, 2> cutoffAmounts (const LfoValues& values) const noexcept;

private:
    /** One route's move of a parameter: a push toward an end of the range, or an addition of its
        amount times a span (held to the range where the processor holds it). */
    struct Step
    {
        enum class Operation : std::uint8_t
        {
            push,
            add,
            addClamped
        };
        /** fixed: amount; routed: the route's value with depth amount on the LFO; direct: the LFO's
            value within -1..1; scaled: amount times the LFO's value. */
        enum class Amount : std::uint8_t
        {
            fixed,
            routed,
            direct,
            scaled
        };

        Operation operation = Operation::push;
        Amount kind = Amount::fixed;
        int lfo = 0;
        double amount = 0.0;
        double span = 1.0;

        double amountWith (const LfoValues& values) const noexcept;
    };

    static constexpr int maxSteps = 8; // six routes and one routed depth, with room

    /** A parameter moved from a start by steps in order; fixed steps before the first that follows an
        LFO are folded into the start. */
    struct Parameter
    {
        double start = 0.0;
        double lo = 0.0;
        double hi = 0.0;
        int numSteps = 0; // ahead of the steps, so that a block's evaluation reads the fewest cache lines
        std::array<Step, maxSteps> steps{};

        void reset (double value, double low, double high) noexcept;
        void append (const Step& step) noexcept;
        double evaluate (const LfoValues& values) const noexcept;
    };

    /** The amounts one filter matrix adds to one filter's LFO cutoff amount, in order. */
    struct CutoffSum
    {
        std::array<Step, maxSteps> steps{};
        int numSteps = 0;
    };

    bool buildPitch (const VoiceStartModifiers& m, int velocity, int note) noexcept;
    bool buildAmp (const VoiceStartModifiers& m, int velocity, int note) noexcept;
    bool buildCutoffs (const VoiceStartModifiers& m, const ModulationActivity& activity) noexcept;

    // What every block reads first, then the parameters in the order a block evaluates them.
    bool applicable = false;
    bool parameters = false;
    bool cutoffs = false;
    std::array<bool, 2> matrixApplies{}; // the filter matrix's routes are active
    Parameter pitch, volume, panning;
    std::array<std::array<CutoffSum, 2>, 2> cutoffSums{}; // [filter matrix][filter]
};
} // namespace velmora::engine
