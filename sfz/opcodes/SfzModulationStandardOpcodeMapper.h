#pragma once

#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::sfz
{
/** How a route destination maps to a flex-envelope controller opcode ("eg01_time1_oncc1"). */
struct FlexModulationBinding
{
    enum Kind : int
    {
        segmentTime = 0,
        level = 1,
        envelopeDepth = 2
    };

    int envelopeNumber = 1; // 1 amplitude, 2 filter 1, 3 filter 2, 4 pitch envelope
    int pointNumber = 0;    // the point of a time or level
    int kind = segmentTime;
    juce::String targetName; // envelope depth only: "cutoff", "cutoff2" or "pitch"
    double baseValue = 0.0;  // the bound parameter's present value
    double minimum = 0.0;
    double maximum = 0.0;
};

/** Writes the routes of one modulation matrix into a scope's SFZ block as the standard modulation
    opcodes (velocity and key tracking, controllers, aftertouch, pitch bend, LFO amounts), the flex
    envelope controller opcodes and the program's own filter LFO depth controller opcodes. A normalised
    route depth becomes the physical amount that moves the parameter from its present value in the
    settings towards the end of its range, so the values depend on the scope's other settings.

    Static functions over a caller-owned block; no state. They build strings: any thread but the audio
    thread. Every write is SfzBlock::setOpcode, so where several routes give one name the last one wins. */
class SfzModulationStandardOpcodeMapper
{
public:
    /** Writes the six routes in row order. The pitch flag is set for the pitch matrix only; the filter
        slot is 0 or 1 for the filter matrices and -1 for the amplitude and pitch matrices. Routes without
        an opcode form are skipped. */
    static void writeMatrix (SfzBlock& block, const ModulationMatrix& matrix, const GroupRuntimeSettings& settings,
                             bool isPitchMatrix, int filterSlot);

    /** The reverse direction: adds the routes that the block's modulation opcodes describe to the free
        rows of the four matrices and sets the keytrack roots. Standard SFZ forms from other programs
        are read as well as this program's own. Amounts become depths relative to the settings' present
        levels, filters, envelopes and LFOs, so read those first. Never clears a row; a route that finds
        its matrix full is dropped. In a file written for other players (writtenForOtherPlayers) the
        numbered envelopes' controller forms ("eg01_time1_oncc1") are that file's own flex envelopes, not
        this program's amplitude, filter and pitch envelopes: they are left to the reader of those. */
    static void readMatrix (const SfzBlock& block, GroupRuntimeSettings& settings, bool writtenForOtherPlayers = false);

    /** One route from a controller source with its controller number. */
    static void writeCcRoute (SfzBlock& block, const ModulationRoute& route, int controller,
                              const ModulationMatrix& matrix, const GroupRuntimeSettings& settings, int filterSlot);

    /** Writes the route as a flex-envelope controller opcode; false (nothing written) when the
        destination is not an envelope stage or depth. Controller 131 (velocity) squares the depth. */
    static bool writeFlexModulationRoute (SfzBlock& block, const ModulationRoute& route, int controller,
                                          const GroupRuntimeSettings& settings, int filterSlot);

    /** The envelope parameter a destination modulates, with its present value and range. The filter
        envelope stages bind to filter 2's envelope in filter slot 1 and to filter 1's otherwise. */
    static std::optional<FlexModulationBinding>
    flexBindingForDestination (ModulationDestination destination, const GroupRuntimeSettings& settings, int filterSlot);

    /** The envelope prefix, "timeK", "levelK" or the target name, "_oncc" and the controller number. */
    static juce::String flexModulationOpcode (const FlexModulationBinding& binding, int controller);

    /** A controller on the depth of LFO 2 (filter slot 0 or 1) with the controller route's depth. */
    static void writeFilterLfoDepthController (SfzBlock& block, const ModulationMatrix& matrix,
                                               const GroupRuntimeSettings& settings, int filterSlot, int controller,
                                               double depth);

    /** A controller on the depth of LFO 4 (index 3) or LFO 5 (index 4): every route of that LFO in the four
        matrices gets a controller opcode scaled by the controller route's depth. */
    static void writeAssignableLfoDepthController (SfzBlock& block, int lfoIndex, int controller, double depth,
                                                   const GroupRuntimeSettings& settings);

    /** One keytrack route: an amount per key and the key centre. */
    static void writeKeytrackRoute (SfzBlock& block, const ModulationRoute& route,
                                    const GroupRuntimeSettings& settings);

    /** A route of the matrix has the destination and a controller source, whatever its depth. */
    static bool hasLfoDepthController (const ModulationMatrix& matrix, ModulationDestination destination);

    /** A route of one of the four matrices has the destination, a controller source and a depth of
        magnitude above 0.0001. */
    static bool settingsHaveAssignableLfoDepthController (const GroupRuntimeSettings& settings,
                                                          ModulationDestination destination);

    /** "lfo01".."lfo05" for LFO index 0..4. */
    static juce::String standardLfoPrefix (int lfoIndex);

    /** The modulation opcode number shape (formatModulationOpcodeNumber). */
    static juce::String formatDouble (double value, int decimals);

    /** Set the named opcode to a converted depth (clamped to -1..1; squared keeps the sign). */
    static void setDepthOpcode (SfzBlock& block, const juce::String& name, double depth);
    static void setScaledDepthOpcode (SfzBlock& block, const juce::String& name, double depth, double scale);
    static void setRangeDeltaOpcode (SfzBlock& block, const juce::String& name, double depth, double base,
                                     double minimum, double maximum, bool squared);
    static void setCutoffCentsOpcode (SfzBlock& block, const juce::String& name, double depth, double cutoffHz,
                                      bool squared);

    /** The volume amount (dB) of the matrix's LFO 1 routes to volume. */
    static double getAmpLfoPhysicalDepth (const ModulationMatrix& matrix, const GroupRuntimeSettings& settings);

    /** The cutoff amount (cents) of the matrix's LFO 2 routes to the slot's cutoff, or of the full depth
        when the matrix has no LFO 2 source. */
    static double getFilterLfoPhysicalDepth (const ModulationMatrix& matrix, const GroupRuntimeSettings& settings,
                                             int filterSlot);

    /** A route from LFO 2 with a destination and a depth of magnitude above 0.000001. */
    static bool hasFilterLfoSource (const ModulationMatrix& matrix);
};
} // namespace velmora::sfz
