#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/LfoSettings.h"

namespace velmora::sfz
{
/** Reads and writes what an LFO of a block moves past the modulation matrices: its amplitude
    ("lfo01_amplitude") and its controller forms (LfoSettings::controllerForms, "lfo01_amplitude_oncc1",
    "lfo03_pitch_oncc131", "lfo02_delay_oncc135", a step's "lfo01_step02_oncc1" in percent) with the start
    phase's controller ("lfo01_phase_oncc135").
    Static functions over a caller-owned block; any thread but the audio thread (they build strings). */
struct SfzLfoControllerFormCodec
{
    SfzLfoControllerFormCodec() = delete;

    /** Whether a controller form of the parameter on that controller is read here rather than as a matrix
        route: the matrices route controllers up to 130 on the pitch, volume, pan, filters and rate. */
    static bool isReadHere (LfoControlledParameter parameter, int controller) noexcept;

    /** The amplitude, the controller forms (in the block's order, up to the record's room; a zero amount
        is no form) and the phase controller of LFO lfoIndex (0..4), into lfo. Fields the block does not
        state stay as they are. */
    static void read (const SfzBlock& block, int lfoIndex, LfoSettings& lfo);

    /** Sets the opcodes of what read takes, only where they are set, so a file without them saves as
        before. */
    static void write (SfzBlock& block, int lfoIndex, const LfoSettings& lfo);

    /** read and write for an extra LFO under its prefix ("brevont_lfo06"): every controller on every
        depth target, rate, delay, fade and phase, and no rate swings. */
    static void readExtra (const SfzBlock& block, const juce::String& lfoPrefix, LfoSettings& lfo);
    static void writeExtra (SfzBlock& block, const juce::String& lfoPrefix, const LfoSettings& lfo);

    /** The largest amount either way a form of the parameter keeps, in the parameter's unit. */
    static double limitOf (LfoControlledParameter parameter) noexcept;

private:
    static void readUnder (const SfzBlock& block, const juce::String& lfoPrefix, int lfoIndex, LfoSettings& lfo);
    static void writeUnder (SfzBlock& block, const juce::String& lfoPrefix, int lfoIndex, const LfoSettings& lfo);
};
} // namespace velmora::sfz
