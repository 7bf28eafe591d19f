#pragma once

#include <array>

namespace velmora::sfz::runtime_opcodes
{
/*  The vocabulary of the group runtime opcodes: the names and words that the group runtime writer
    stores and the group block reader takes back, spelled once. Plain constants and pure functions. */

inline constexpr const char* trigger = "trigger";
inline constexpr const char* loopMode = "loop_mode"; // read only; a one-shot value is replaced by "trigger",
                                                     // except beside a release, first or legato trigger
inline constexpr const char* key = "key";            // read only
inline constexpr const char* lowKey = "lokey";
inline constexpr const char* highKey = "hikey";
inline constexpr const char* lowVelocity = "lovel";
inline constexpr const char* highVelocity = "hivel";
inline constexpr const char* volume = "volume";
inline constexpr const char* pan = "pan";
inline constexpr const char* transpose = "transpose"; // the whole semitones of the scope's tuning
inline constexpr const char* tune = "tune";           // the cents left over
inline constexpr const char* bendUp = "bend_up";      // kept in the global block only
inline constexpr const char* bendDown = "bend_down";
inline constexpr const char* portamentoReference = "brevont_portamento_reference";
inline constexpr const char* portamentoReferenceMs = "brevont_portamento_reference_ms";
inline constexpr const char* portamentoVelocity = "brevont_portamento_velocity";
inline constexpr const char* portamentoTime = "brevont_portamento_time";
inline constexpr const char* portamentoType = "brevont_portamento_type";
inline constexpr const char* portamentoMode = "brevont_portamento_mode";
inline constexpr const char* portamentoCurve = "brevont_portamento_curve";
inline constexpr const char* portamentoLimit = "brevont_portamento_limit";
inline constexpr const char* noteSelfmask = "note_selfmask";
inline constexpr const char* offMode = "off_mode";
inline constexpr const char* polyphony = "polyphony";
inline constexpr const char* group = "group";
inline constexpr const char* offBy = "off_by";
inline constexpr const char* pitchKeytrack = "pitch_keytrack";
inline constexpr const char* sustainSwitch = "sustain_sw";
inline constexpr const char* sendPrefix = "effect"; // followed by the bus number 1..4

/** GroupRuntimeSettings::trigger 0..4 by index. "oneshot" is read as well, in "trigger" and "loop_mode". */
inline constexpr std::array<const char*, 5> triggerWords{ "attack", "release", "first", "legato", "one_shot" };
inline constexpr const char* oneShotWord = "one_shot";
inline constexpr const char* oneShotAlias = "oneshot";

/** FilterSettings::type 1..6 by index; type 0 (off) has no opcodes. */
inline constexpr std::array<const char*, 7> filterTypeWords{ "",       "lpf_2p", "lpf_4p", "hpf_2p",
                                                             "hpf_4p", "bpf_2p", "bpf_4p" };

/** The opcodes of one filter: index 1 is filter 2, every other index filter 1. */
struct FilterOpcodeNames
{
    const char* type;
    const char* cutoff;
    const char* resonance;
};

inline constexpr FilterOpcodeNames filter1Opcodes{ "fil_type", "cutoff", "resonance" };
inline constexpr FilterOpcodeNames filter2Opcodes{ "fil2_type", "cutoff2", "resonance2" };

constexpr const FilterOpcodeNames& filterOpcodes (int filterIndex)
{
    return filterIndex == 1 ? filter2Opcodes : filter1Opcodes;
}

/** Words of the portamento opcodes, indexed by their settings value. */
inline constexpr std::array<const char*, 3> portamentoVelocityWords{ "latest", "first", "note" };
inline constexpr std::array<const char*, 2> portamentoTypeWords{ "rtr", "rpi" };
inline constexpr std::array<const char*, 2> portamentoModeWords{ "fixed", "scaled" };
inline constexpr const char* portamentoReferenceManualWord = "manual";
inline constexpr const char* portamentoReferenceAutoWord = "auto";

/** Words of "note_selfmask", "sustain_sw" and "off_mode" as written. */
inline constexpr const char* onWord = "on";
inline constexpr const char* offWord = "off";
inline constexpr const char* offModeFast = "fast";     // repeat 1: the previous voice stops fast
inline constexpr const char* offModeNormal = "normal"; // repeat 2: it fades with its release

/** The word of a settings value; values outside the table take its first word. */
template <std::size_t size>
constexpr const char* wordFor (const std::array<const char*, size>& words, int value)
{
    return value >= 0 && value < static_cast<int> (size) ? words[static_cast<std::size_t> (value)] : words[0];
}

/** The portamento limit as stored: below 2 is 1, 2..23 stay, 24 and above mean no limit (127). */
constexpr int normalisedPortamentoLimit (int limit)
{
    return limit < 2 ? 1 : (limit >= 24 ? 127 : limit);
}
} // namespace velmora::sfz::runtime_opcodes

namespace velmora::sfz::runtime_opcodes
{
/** The filter type names the readers accept, with their FilterSettings::type: the written words, the
    shorter "lp_2p" spellings and the one-pole names, which read as the two-pole types. Any other word
    is type 0 (off). */
struct FilterTypeName
{
    const char* word;
    int type;
};

inline constexpr std::array<FilterTypeName, 15> filterTypeNames{ {
    { "lpf_1p", 1 },
    { "lpf_2p", 1 },
    { "lp_2p", 1 },
    { "lpf_4p", 2 },
    { "lp_4p", 2 },
    { "hpf_1p", 3 },
    { "hpf_2p", 3 },
    { "hp_2p", 3 },
    { "hpf_4p", 4 },
    { "hp_4p", 4 },
    { "bpf_1p", 5 },
    { "bpf_2p", 5 },
    { "bp_2p", 5 },
    { "bpf_4p", 6 },
    { "bp_4p", 6 },
} };
} // namespace velmora::sfz::runtime_opcodes
