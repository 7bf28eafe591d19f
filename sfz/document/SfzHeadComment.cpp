#include "sfz/document/SfzHeadComment.h"

namespace velmora::sfz
{
namespace
{
bool isOwnHeaderLine (const juce::String& trimmed)
{
    return trimmed.equalsIgnoreCase ("// Velmora: Tone") || trimmed.equalsIgnoreCase ("// Velmora: Drums");
}
} // namespace

juce::String readHeadComment (const juce::String& text)
{
    juce::StringArray kept;
    auto position = text.getCharPointer();
    if (*position == 0xfeff) // a byte-order mark is no part of the first line
        ++position;

    while (! position.isEmpty())
    {
        auto end = position;
        while (! end.isEmpty() && *end != '\n' && *end != '\r')
            ++end;

        const auto line = juce::String (position, end).trimEnd();
        const auto trimmed = line.trimStart();
        if (trimmed.isNotEmpty() && ! trimmed.startsWith ("//") && ! trimmed.startsWithChar (';'))
            break;

        if (! isOwnHeaderLine (trimmed))
            kept.add (line);

        position = end;
        if (*position == '\r')
            ++position;
        if (*position == '\n')
            ++position;
    }

    while (! kept.isEmpty() && kept[0].isEmpty())
        kept.remove (0);
    while (! kept.isEmpty() && kept[kept.size() - 1].isEmpty())
        kept.remove (kept.size() - 1);

    return kept.joinIntoString ("\n");
}
} // namespace velmora::sfz
