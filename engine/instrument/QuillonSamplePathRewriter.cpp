/*
 * Finds the sample values in SFZ text and replaces each with the full path it resolves to. rewrite
 * splits the text into lines, asks findPathValues for character ranges in each, and edits the line
 * by those ranges before joining everything again. The ranges hold only for the line as it was
 * scanned, which dictates the order of the edits. Work is done on a copy of the lines, so a
 * failure part way leaves the result text equal to the input.
 */
#include "engine/instrument/QuillonSamplePathRewriter.h"

namespace velmora::engine
{
namespace
{
bool isSpace (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace (c);
}

bool isOpcodeNameChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/** The first occurrence of the name at or after from that starts the line or follows white space. */
int findOpcodeName (const juce::String& lowerLine, const juce::String& name, int from)
{
    // A match inside a longer word is passed over and the search resumes one character later, so
    // "my_sample=" does not count as "sample".
    for (auto index = lowerLine.indexOf (from, name); index >= 0; index = lowerLine.indexOf (index + 1, name))
        if (index == 0 || isSpace (lowerLine[index - 1]))
            return index;

    return -1;
}

/** True when white space at index is followed by further blanks, an opcode name, blanks and "=". */
bool startsNextOpcode (const juce::String& line, int index)
{
    const auto length = line.length();
    auto i = index;

    while (i < length && isSpace (line[i]))
        ++i;

    const auto nameStart = i;

    while (i < length && isOpcodeNameChar (line[i]))
        ++i;

    // Tells blanks inside a file name from the end of a value. In "My Piano.wav key=60" the first
    // blank is followed by "Piano" and then ".", so the value goes on; the second is followed by
    // "key" and "=", so it ends there.
    if (i == nameStart)
        return false;

    while (i < length && isSpace (line[i]))
        ++i;

    return i < length && line[i] == '=';
}

juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto start = text.getCharPointer();

    for (auto p = start;;)
    {
        const auto c = *p;

        if (c == 0)
        {
            // The last piece is added even when empty, so a text ending in a line break keeps that
            // break after joining, and an empty text gives one empty line.
            lines.add (juce::String (start, p));
            return lines;
        }

        if (c == '\r' || c == '\n')
        {
            lines.add (juce::String (start, p));
            ++p;

            if (c == '\r' && *p == '\n')
                ++p;

            start = p;
            continue;
        }

        ++p;
    }
}
} // namespace

std::vector<brevont::resources::SfzPathOpcode> QuillonSamplePathRewriter::findPathValues (const juce::String& line)
{
    std::vector<brevont::resources::SfzPathOpcode> values;
    // Only the search for names uses the lower-case copy; values are measured in the original
    // line, where the case of paths matters.
    const auto lower = line.toLowerCase();
    const auto length = line.length();
    int pos = 0;

    while (pos < length)
    {
        const auto sample = findOpcodeName (lower, "sample", pos);
        const auto defaultPath = findOpcodeName (lower, "default_path", pos);

        if (sample < 0 && defaultPath < 0)
            break;

        const auto isDefaultPath = sample < 0 || (defaultPath >= 0 && defaultPath < sample);
        // 12 and 6 are the lengths of the two names, which puts pos just behind the one that comes
        // first.
        pos = isDefaultPath ? defaultPath + 12 : sample + 6;

        while (pos < length && isSpace (line[pos]))
            ++pos;

        // The name was part of something else, such as "sample_x=1"; the search goes on behind it.
        if (pos >= length || line[pos] != '=')
            continue;

        ++pos;

        while (pos < length && isSpace (line[pos]))
            ++pos;

        const auto valueStart = pos;
        auto valueEnd = valueStart;

        for (; valueEnd < length; ++valueEnd)
        {
            const auto c = line[valueEnd];

            if (c == '/' && valueEnd + 1 < length && line[valueEnd + 1] == '/' &&
                (valueEnd == valueStart || isSpace (line[valueEnd - 1])))
                break;

            if (isSpace (c) && startsNextOpcode (line, valueEnd))
                break;
        }

        while (valueEnd > valueStart && isSpace (line[valueEnd - 1]))
            --valueEnd;

        values.push_back ({ valueStart, valueEnd, isDefaultPath });
        pos = std::max (pos, valueEnd);
    }

    return values;
}

QuillonSamplePathRewriter::Result QuillonSamplePathRewriter::rewrite (const juce::String& documentText,
                                                                      const Roots& roots)
{
    Result result;
    result.text = documentText;
    auto lines = splitLines (documentText);

    for (auto& line : lines)
    {
        const auto values = findPathValues (line);

        // Going backwards keeps the remaining ranges valid. In "sample=a.wav sample=b.wav" the
        // values stand at 7 to 12 and 20 to 25; replacing the second leaves the first in place,
        // whereas the other order would shift it.
        for (auto value = values.rbegin(); value != values.rend(); ++value)
        {
            if (value->isDefaultPath)
                continue;

            const auto stored = line.substring (value->valueStart, value->valueEnd).trim();

            if (stored.isEmpty())
                continue;

            const auto resolved = brevont::resources::resolveStoredPath (
                stored, roots.userResourceRoot, roots.factoryResourceRoot, roots.libraryRoot, roots.userLibraryRoot);

            if (resolved.getFullPathName().isEmpty())
            {
                result.error = "Invalid stored SFZ sample path: " + stored;
                // Lines already edited are dropped here, since result.text is replaced only after
                // every line has succeeded.
                return result;
            }

            line = line.replaceSection (value->valueStart, value->valueEnd - value->valueStart,
                                        resolved.getFullPathName());
        }
    }

    result.success = true;
    result.text = lines.joinIntoString ("\n");
    return result;
}
} // namespace velmora::engine
