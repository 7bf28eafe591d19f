#pragma once

#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace velmora::sfz
{
/** Writes the modulation part of one scope's settings into its SFZ block: the five LFOs, the routes of the
    four matrices and the routes that modulate portamento time. Writing first removes every modulation
    opcode an earlier save or an imported file can have left, so writing twice gives the same block.
    Standard SFZ opcodes where SFZ has them; "brevont_" opcodes for the free-running LFO trigger and the
    portamento-time routes.

    Static functions over caller-owned blocks and settings; no state. They build strings: any thread but
    the audio thread. */
class SfzModulationOpcodeMapper
{
public:
    /** Clears and rewrites the block's modulation opcodes. */
    static void writeToBlock (SfzBlock& block, const GroupRuntimeSettings& settings);

    /** Turns one portamento-time opcode (a percentage) back into a route {source, portamento time, depth}
        in the first free row of the matrix. Nothing happens when the opcode is absent, does not parse,
        is at most 0.01 % in magnitude, or the matrix has no free row. */
    static void readPortamentoTimeOpcode (const SfzBlock& block, const juce::String& name, ModulationMatrix& matrix,
                                          int source);

    /** Appends each opcode name of the block that is the prefix (ignoring case) followed by a controller
        number 0..130 written without leading zeros; a name already in the list is not added again. */
    static void collectOpcodeRange (const SfzBlock& block, const juce::String& prefix, juce::StringArray& names);

    /** A depth clamped to -1..1 as a percentage (formatModulationDepthPercent). */
    static juce::String formatDepth (double depth);

    /** The modulation opcode number shape (formatModulationOpcodeNumber). */
    static juce::String formatDouble (double value, int decimals);

    /** "lfo01".."lfo05" for LFO index 0..4. */
    static juce::String getLfoStandardPrefix (int lfoIndex);

    /** "brevont_lfo01_trigger".."brevont_lfo05_trigger". */
    static juce::String getLfoTriggerOpcode (int lfoIndex);

    /** Sets the LFO's "_wave" opcode to the SFZ wave number of its waveform. */
    static void writeStandardLfoWave (SfzBlock& block, int lfoIndex, const LfoSettings& lfo);

    /** Sets "_scale" then "_offset": 1 and 0 for a bipolar LFO, 0.5 and 0.5 for a unipolar one. */
    static void writeStandardLfoPolarity (SfzBlock& block, int lfoIndex, const LfoSettings& lfo);

    /** An LFO's rate, delay, fade-in, wave and polarity under a prefix ("lfo01"), and its start phase,
        count and steps where they are set. */
    static void writeLfoShape (SfzBlock& block, const juce::String& prefix, const LfoSettings& lfo);

    /** An LFO's width and equaliser amounts under a prefix, where they are set. */
    static void writeLfoVoiceAmounts (SfzBlock& block, const juce::String& prefix, const LfoSettings& lfo);

private:
    static void writeWave (SfzBlock& block, const juce::String& prefix, const LfoSettings& lfo);
    static void writePolarity (SfzBlock& block, const juce::String& prefix, const LfoSettings& lfo);
};

/** The distinct controller numbers 0..130 that end a block's controller opcodes: the digits after the
    last "_oncc" of a name or, for names without one, after the last "_cc" (leading zeros allowed).
    The readers visit the first count entries of controllers, in ascending order. Plain value. */
struct SfzModulationControllerIndex
{
    static constexpr int numControllers = 131;

    std::array<int, numControllers> controllers{};
    std::uint64_t count = 0;

    explicit SfzModulationControllerIndex (const SfzBlock& block);
};
} // namespace velmora::sfz
