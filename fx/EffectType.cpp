#include "fx/EffectType.h"

namespace velmora::fx
{
namespace
{
// Indexed by the EffectType value.
constexpr std::array<const char*, 8> effectTypeNames{ "none",   "reverb", "delay",      "eq",
                                                      "phaser", "chorus", "compressor", "amplifier" };

constexpr std::array<const char*, 8> effectDisplayNames{ "None",   "Reverb", "Delay",      "None",
                                                         "Phaser", "Chorus", "Compressor", "Amplifier" };
} // namespace

const char* getEffectDisplayName (EffectType type) noexcept
{
    const auto index = static_cast<std::uint32_t> (type);
    return index < effectDisplayNames.size() ? effectDisplayNames[index] : effectDisplayNames[0];
}

const char* getEffectTypeName (EffectType type) noexcept
{
    const auto index = static_cast<std::uint32_t> (type);
    return index < effectTypeNames.size() ? effectTypeNames[index] : effectTypeNames[0];
}

EffectType parseEffectTypeName (const juce::String& name)
{
    for (auto type : kEffectMenuOrder)
        if (type != EffectType::none && name.equalsIgnoreCase (getEffectTypeName (type)))
            return type;

    return EffectType::none;
}
} // namespace velmora::fx
