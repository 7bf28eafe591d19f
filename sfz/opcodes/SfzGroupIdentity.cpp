#include "sfz/opcodes/SfzGroupIdentity.h"

#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/RuntimeSettingsBlockReader.h"

#include <cstring>

namespace velmora::sfz_group_identity
{
int getGroupIndex (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (! trimmed.startsWith (runtimeGroupPrefix))
        return 0;

    // Up to nine digits cannot overflow, so they are read here without building the digits' text.
    constexpr int maxPlainDigits = 9;
    int value = 0;
    int numDigits = 0;
    auto p = trimmed.getCharPointer() + (int) std::strlen (runtimeGroupPrefix);
    for (; ! p.isEmpty() && numDigits < maxPlainDigits; ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            return 0;

        value = value * 10 + static_cast<int> (c - '0');
        ++numDigits;
    }

    if (numDigits == 0)
        return 0;

    if (p.isEmpty())
        return value > 0 ? value : 0;

    const auto digits = trimmed.substring (juce::String (runtimeGroupPrefix).length());
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return 0;

    // parseInteger saturates instead of overflowing.
    const auto number = sfz::parseInteger (digits);
    return number && *number > 0 ? *number : 0;
}

bool isBeforeFirstGroup (const juce::String& name)
{
    const auto trimmed = name.trim();
    const auto digits = trimmed.substring (juce::String (runtimeGroupPrefix).length());
    return trimmed.startsWith (runtimeGroupPrefix) && digits.isNotEmpty() && digits.containsOnly ("0");
}

bool isMasterBlock (const sfz::SfzBlock& block)
{
    return block.type == sfz::SfzHeaderType::unknown && block.headerWord == "master";
}

juce::String nameOfRegionsBeforeFirstGroup (const sfz::SfzDocument& document)
{
    const auto isClaimed = [&document] (const juce::String& name)
    { return engine::RuntimeSettingsBlockReader::findGroupBlockForNameOrSyntheticIndex (document, name) != nullptr; };

    if (! isClaimed ("Group 1"))
        return "Group 1";

    juce::String name ("Ungrouped");
    for (int number = 2; isClaimed (name); ++number)
        name = "Ungrouped " + juce::String (number);

    return name;
}
} // namespace velmora::sfz_group_identity
