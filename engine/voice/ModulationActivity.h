#pragma once

#include <array>

namespace velmora::engine
{
/** Which LFOs and modulation matrices a voice must compute for one set of start modifiers, so that the
    render skips the rest. Worked out by SamplerVoice::inspectModulationActivity at start and whenever
    the live settings are rebuilt. Plain value. */
struct ModulationActivity
{
    std::array<bool, 5> lfoActive{}; // LFO 1 to 5
    bool filter1RoutesActive = false;
    bool filter2RoutesActive = false;
    bool pitchRoutesActive = false;
    bool ampRoutesActive = false;
    /** An LFO feeds the pitch or amplitude parameters: rate and gains are recomputed every block. */
    bool parametersFollowLfos = false;
    /** The matrix that modulates LFO 2's rate and depth: 1 group filter 2, 0 group filter 1, -1 none. */
    int lfo2ControlMatrix = -1;
    /** Per LFO: no route into its rate or depth reads an LFO, so its settings and depth factor hold
        while the MIDI state, note and velocity do. */
    std::array<bool, 5> lfoControlsFixed{};
    /** Per LFO: something reads its value: a route with it as source (other than one into the rate
        or depth of an LFO nothing reads), or its routed depth moving the volume (LFO 1) or a cutoff
        (LFO 2). LFO 3's routed depth moves the pitch only while that depth is not negligible, which
        the voice tells per block (lfo3DepthRouted). */
    std::array<bool, 5> lfoRead{};
    bool lfo3DepthRouted = false;
    /** Some LFO swings the voice's stereo width or its region equaliser, which the voice then moves
        every block. */
    bool lfosMoveVoice = false;

    bool anyLfoActive() const noexcept
    {
        for (auto active : lfoActive)
            if (active)
                return true;
        return false;
    }

    bool operator== (const ModulationActivity&) const = default;
};
} // namespace velmora::engine
