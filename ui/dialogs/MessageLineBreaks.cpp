#include "ui/dialogs/MessageLineBreaks.h"

namespace velmora::ui
{
namespace
{
bool isBreakAfter (juce::juce_wchar c) noexcept
{
    return c == '/' || c == '\\' || c == '_' || c == '-';
}

/** The word cut after each separator: "a/b_c" gives "a/", "b_", "c". */
juce::StringArray segmentsOf (const juce::String& word)
{
    juce::StringArray segments;
    int start = 0;
    for (int i = 0; i < word.length(); ++i)
        if (isBreakAfter (word[i]) && i + 1 < word.length())
        {
            segments.add (word.substring (start, i + 1));
            start = i + 1;
        }
    segments.add (word.substring (start));
    return segments;
}

class LineFiller
{
public:
    LineFiller (float widthToFill, const std::function<float (const juce::String&)>& measure)
        : width (widthToFill), widthOf (measure)
    {
    }

    void addWord (const juce::String& word)
    {
        const auto joiner = current.isEmpty() ? juce::String() : juce::String (" ");
        if (fits (current + joiner + word))
            current += joiner + word;
        else if (fits (word))
            startLine (word);
        else
            addLongWord (word, joiner);
    }

    juce::StringArray finish()
    {
        lines.add (current);
        current.clear();
        return lines;
    }

    void breakLine()
    {
        lines.add (current);
        current.clear();
    }

private:
    bool fits (const juce::String& text) const { return widthOf (text) <= width; }

    void startLine (const juce::String& text)
    {
        if (current.isNotEmpty())
            lines.add (current);
        current = text;
    }

    // A word wider than a line: its segments fill the line it starts on and the lines after it.
    void addLongWord (const juce::String& word, const juce::String& joiner)
    {
        auto first = true;
        for (const auto& segment : segmentsOf (word))
        {
            const auto join = first ? joiner : juce::String();
            first = false;
            if (current.isNotEmpty() && fits (current + join + segment))
            {
                current += join + segment;
                continue;
            }

            startLine (segment);
            // A stretch with no separator wider than the line breaks where the line ends.
            while (! fits (current) && current.length() > 1)
            {
                auto length = current.length() - 1;
                while (length > 1 && ! fits (current.substring (0, length)))
                    --length;
                lines.add (current.substring (0, length));
                current = current.substring (length);
            }
        }
    }

    float width;
    const std::function<float (const juce::String&)>& widthOf;
    juce::StringArray lines;
    juce::String current;
};
} // namespace

juce::StringArray breakIntoLines (const juce::String& message, float width,
                                  const std::function<float (const juce::String&)>& widthOf)
{
    LineFiller filler (width, widthOf);
    const auto paragraphs = juce::StringArray::fromLines (message);
    for (int p = 0; p < paragraphs.size(); ++p)
    {
        if (p > 0)
            filler.breakLine();
        for (const auto& word : juce::StringArray::fromTokens (paragraphs[p], " ", ""))
            if (word.isNotEmpty())
                filler.addWord (word);
    }
    return filler.finish();
}
} // namespace velmora::ui
