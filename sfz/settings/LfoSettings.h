#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora
{
/** What one controller form of an LFO moves ("lfo01_amplitude_oncc1", "lfo01_pitch_oncc131",
    "lfo01_delay_oncc1"): a depth target in its own unit, or the rate, delay or fade the note starts it
    with. Files store it by name (modulation_opcodes::lfoControlledParameterName), never by number. */
enum class LfoControlledParameter : std::uint8_t
{
    pitch,      // cents
    volume,     // dB either way
    amplitude,  // percent of the level either way
    pan,        // -100..100
    cutoff,     // cents on the first filter
    cutoff2,    // cents on the second filter
    resonance,  // dB on the first filter
    resonance2, // dB on the second filter
    width,      // percent of stereo width
    eq1Gain,    // then for each band of the region equaliser: dB, Hz and octaves
    eq1Frequency,
    eq1Bandwidth,
    eq2Gain,
    eq2Frequency,
    eq2Bandwidth,
    eq3Gain,
    eq3Frequency,
    eq3Bandwidth,
    frequency, // Hz added to the rate
    delay,     // seconds added to the delay, at the note-on
    fade,      // seconds added to the fade-in, at the note-on
    rateSwing, // Hz the LFO's value adds to the rate of LFO 1; the next four for LFO 2 to LFO 5
    rateSwingLast = rateSwing + 4,
    stepValue, // a share of the full value added to one step of the step sequence, at the note-on
    numParameters
};

/** A controller's share of one LFO parameter: its amount at the controller's full value (0..1 for MIDI
    controllers, aftertouch, velocity, note number and the random values, -1..1 for pitch bend and the
    bipolar random, per key for the key deltas). Controller -1 is an unused entry. */
struct LfoControllerForm
{
    std::int16_t controller = -1; // 0..127, or the extended numbers 128..141 the region routes read
    LfoControlledParameter parameter = LfoControlledParameter::pitch;
    std::uint8_t step = 0; // for a stepValue form, the step it moves: 1..maxSteps
    float amount = 0.0f;

    bool operator== (const LfoControllerForm&) const = default;
};

/** One of a scope's five LFOs, with what it swings in the voice beyond the modulation matrices: the
    stereo width, the region equaliser's bands, the amplitude and what its controller forms move.
    Plain, trivially copyable value. */
struct LfoSettings
{
    /** 0 sine, 1 saw, 2 square, 4 triangle, 5 pulse 75 % duty, 6 pulse 25 %, 7 pulse 12.5 %,
        8 random sample-and-hold, 9 the step sequence of steps. 3 is never produced. */
    int waveform = 0;
    bool bipolar = true;
    bool freeRunning = false; // runs free (SFZ "free") instead of restarting with each note
    float frequency = 5.0f;   // Hz, 0.01..20
    float delay = 0.0f;       // seconds before it starts, 0..10
    float attack = 0.0f;      // fade-in seconds, 0..10
    float phase = 0.0f;       // where in its cycle it starts, 0..1 of a cycle
    int count = 0;            // cycles it swings after its delay before it holds still at 0; 0 swings on
    int phaseController = -1;           // a controller (0..141) whose value at note-on adds to the phase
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

    // The step sequence the steps waveform plays, one cycle a period: numSteps values (-1..1) of equal
    // length, each gliding from the one before over smoothPercent of its length (0 steps at once).
    static constexpr int stepsWaveform = 9;
    static constexpr int maxSteps = 32;
    int numSteps = 0;
    float smoothPercent = 0.0f;
    std::array<float, maxSteps> steps{};

    // Percent its full value adds to or takes from the level, as a linear factor (a tremolo in
    // amplitude, where the matrices' volume swings in dB).
    float amplitudePercent = 0.0f;

    // The controller forms the matrices have no route for: controllers 131..141 on any parameter, and
    // every controller on the amplitude, width, equaliser, delay, fade and the swing of another's rate.
    // The first unused entry ends them.
    static constexpr int maxControllerForms = 8;
    std::array<LfoControllerForm, maxControllerForms> controllerForms{};

    bool movesWidth() const noexcept { return widthPercent != 0.0f || hasFormOn (LfoControlledParameter::width); }
    bool movesEq() const noexcept
    {
        for (int b = 0; b < numEqBands; ++b)
            if (eqGainDb[(std::size_t) b] != 0.0f || eqFrequencyHz[(std::size_t) b] != 0.0f ||
                eqBandwidthOctaves[(std::size_t) b] != 0.0f)
                return true;
        for (const auto& form : controllerForms)
            if (form.controller >= 0 && form.parameter >= LfoControlledParameter::eq1Gain &&
                form.parameter <= LfoControlledParameter::eq3Bandwidth)
                return true;
        return false;
    }

    /** Some value of the LFO moves what the voice moves itself, past the matrices: width, equaliser,
        amplitude, or a depth target of a controller form. */
    bool movesVoice() const noexcept
    {
        if (movesWidth() || movesEq() || amplitudePercent != 0.0f)
            return true;
        for (const auto& form : controllerForms)
            if (form.controller >= 0 && form.parameter < LfoControlledParameter::frequency)
                return true;
        return false;
    }

    bool hasFormOn (LfoControlledParameter parameter) const noexcept
    {
        for (const auto& form : controllerForms)
            if (form.controller >= 0 && form.parameter == parameter)
                return true;
        return false;
    }

    bool hasControllerForms() const noexcept { return controllerForms[0].controller >= 0; }

    bool movesRate (int lfoIndex) const noexcept
    {
        return lfoIndex >= 0 && lfoIndex < numRateTargets &&
               (rateSwingHz[(std::size_t) lfoIndex] != 0.0f ||
                hasFormOn ((LfoControlledParameter) ((int) LfoControlledParameter::rateSwing + lfoIndex)));
    }

    bool operator== (const LfoSettings&) const = default;
};
} // namespace velmora
