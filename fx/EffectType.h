#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace velmora::fx
{
/** Which effect an FX slot holds. The numeric values are stored in SFZ files, the defaults file and
    the plug-in state, so they must never change. */
enum class EffectType : std::uint32_t
{
    none = 0,
    reverb = 1,
    delay = 2,
    eq = 3,
    phaser = 4,
    chorus = 5,
    compressor = 6,
    amplifier = 7
};

/** The effect types in the order the effect menu lists them; also the order in which the opcode
    mapping visits every effect's parameter table. */
inline constexpr std::array<EffectType, 8> kEffectMenuOrder{ EffectType::none,       EffectType::reverb,
                                                             EffectType::delay,      EffectType::eq,
                                                             EffectType::phaser,     EffectType::chorus,
                                                             EffectType::compressor, EffectType::amplifier };

/** The three FX racks. A slot is addressed by rack and a slot index 0 to 3. */
enum class RackType : std::uint32_t
{
    send = 0,
    group = 1,
    master = 2
};

/** The name an effect type is stored under in SFZ opcodes and the defaults file: "none", "reverb",
    "delay", "eq", "phaser", "chorus", "compressor", "amplifier". A value outside 0 to 7 gives "none". */
const char* getEffectTypeName (EffectType type) noexcept;

/** The effect type whose stored name equals the text, ignoring letter case; anything else (also
    "none" and an empty text) gives none. The text is not trimmed: callers whose format allows
    surrounding blanks trim it first. */
EffectType parseEffectTypeName (const juce::String& name);

/** The name the editor shows for an effect: "Reverb", "Delay", "Phaser", "Chorus", "Compressor",
    "Amplifier"; none, the EQ (which draws its curve instead of a name) and any other value give "None". */
const char* getEffectDisplayName (EffectType type) noexcept;
} // namespace velmora::fx
