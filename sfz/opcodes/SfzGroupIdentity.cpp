#include "sfz/opcodes/SfzGroupIdentity.h"

#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/RuntimeSettingsBlockReader.h"

#include <cstring>

namespace velmora::sfz_group_identity
{
int getGroupIndex (const juce::String& name)
{
    // A name starting with a printable ASCII character other than a blank has nothing to trim before it,
    // so it is read from its bytes: nearly every name is a label or an identity without blanks around it.
    const auto* bytes = name.getCharPointer().getAddress();
    if (const auto first = static_cast<unsigned char> (bytes[0]); first > ' ' && first < 127)
    {
        const auto prefixLength = std::strlen (runtimeGroupPrefix);
        if (std::strncmp (bytes, runtimeGroupPrefix, prefixLength) != 0)
            return 0;

        int value = 0;
        int numDigits = 0;
        const auto* p = bytes + prefixLength;
        for (; *p >= '0' && *p <= '9' && numDigits < 9; ++p, ++numDigits)
            value = value * 10 + (*p - '0');

        if (numDigits > 0 && *p == 0)
            return value > 0 ? value : 0;
    }

    // Blanks around the name, more than nine digits or other characters after the prefix.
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
