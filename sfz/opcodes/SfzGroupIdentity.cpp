#include "sfz/opcodes/SfzGroupIdentity.h"

#include "sfz/document/SfzValueParsers.h"

namespace velmora::sfz_group_identity
{
int getGroupIndex (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (! trimmed.startsWith (runtimeGroupPrefix))
        return 0;

    const auto digits = trimmed.substring (juce::String (runtimeGroupPrefix).length());
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return 0;

    // parseInteger saturates instead of overflowing.
    const auto number = sfz::parseInteger (digits);
    return number && *number > 0 ? *number : 0;
}
} // namespace velmora::sfz_group_identity
