#pragma once

#include <array>

namespace velmora
{
/** Modulation source ids, shared by the voice engine, the SFZ mapping, the editor and the defaults file
    (which stores them by number, so the values are fixed). Controller values are normalised to 0..1;
    an id not listed here gives 0. */
namespace modulation_source
{
inline constexpr int none = 1;
inline constexpr int lfo1 = 2;
inline constexpr int lfo2 = 3;
inline constexpr int lfo3 = 4;
inline constexpr int velocity = 5; // (velocity - 1) / 126
inline constexpr int modulationWheel = 6;
inline constexpr int lfo4 = 7;
inline constexpr int lfo5 = 8;
inline constexpr int keytrack1 = 9;
inline constexpr int keytrack2 = 10;
inline constexpr int keytrack3 = 11;
inline constexpr int channelAftertouch = 12;
inline constexpr int pitchBend = 13;
inline constexpr int sustainPedal = 14; // 0 or 1
inline constexpr int polyAftertouch = 15;

// MIDI controller n is the id controllerBase + n. The SFZ route opcodes write and read controller 0
// as id 100, so 100 counts as controller 0 even though the editor only offers 101..227.
inline constexpr int controllerBase = 100;
inline constexpr int firstController = controllerBase;
inline constexpr int lastController = controllerBase + 127;
} // namespace modulation_source

/** What a route modulates. Stored as an int and persisted by number: the numbering is not grouped by
    section (second decays, LFO 4 and 5 and portamento time came later), and 8 has no meaning. The
    comment after each value names the matrix that offers it in the editor. */
enum class ModulationDestination : int
{
    none = 0,
    volume = 1,                  // amplitude
    pan = 2,                     // amplitude
    ampEnvelopeAttack = 3,       // amplitude
    ampEnvelopeHold = 4,         // amplitude
    ampEnvelopeDecay1 = 5,       // amplitude
    ampEnvelopeSustain1 = 6,     // amplitude
    ampEnvelopeRelease = 7,      // amplitude
    lfo1Depth = 9,               // amplitude
    lfo1Rate = 10,               // amplitude
    filter1Cutoff = 11,          // filter
    filter1Resonance = 12,       // filter
    filter1EnvelopeDepth = 13,   // filter
    filter2Cutoff = 14,          // filter
    filter2Resonance = 15,       // filter
    filter2EnvelopeDepth = 16,   // filter
    filterEnvelopeAttack = 17,   // filter
    filterEnvelopeHold = 18,     // filter
    filterEnvelopeDecay1 = 19,   // filter
    filterEnvelopeSustain1 = 20, // filter
    filterEnvelopeRelease = 21,  // filter
    lfo2Depth = 22,              // filter
    lfo2Rate = 23,               // filter
    pitch = 24,                  // pitch
    lfo3Depth = 25,              // pitch
    lfo3Rate = 26,               // pitch
    pitchEnvelopeDepth = 27,     // pitch
    pitchEnvelopeAttack = 28,    // pitch
    pitchEnvelopeHold = 29,      // pitch
    pitchEnvelopeDecay1 = 30,    // pitch
    pitchEnvelopeSustain1 = 31,  // pitch
    pitchEnvelopeRelease = 32,   // pitch
    ampEnvelopeDecay2 = 33,      // amplitude
    ampEnvelopeSustain2 = 34,    // amplitude
    filterEnvelopeDecay2 = 35,   // filter
    filterEnvelopeSustain2 = 36, // filter
    pitchEnvelopeDecay2 = 37,    // pitch
    pitchEnvelopeSustain2 = 38,  // pitch
    lfo4Depth = 39,              // all four
    lfo4Rate = 40,               // all four
    lfo5Depth = 41,              // all four
    lfo5Rate = 42,               // all four
    portamentoTime = 43          // pitch; 0..500 ms
};

/** One row of a modulation matrix. It changes the sound only when its destination is not none, its
    source is not none and |depth| > 0.000001; the voice engine treats any other route as absent. */
struct ModulationRoute
{
    int source = modulation_source::none;
    ModulationDestination destination = ModulationDestination::none;
    double depth = 0.0; // normalised, -1..1

    bool operator== (const ModulationRoute&) const = default;
};

/** The six routes of one section (amplitude, filter 1, filter 2 or pitch), in row order 1 to 6.
    Plain, trivially copyable value. */
struct ModulationMatrix
{
    static constexpr int numRoutes = 6;

    std::array<ModulationRoute, numRoutes> routes{};

    bool operator== (const ModulationMatrix&) const = default;
};
} // namespace velmora
