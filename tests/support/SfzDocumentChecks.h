#pragma once

#include "sfz/document/SfzDocument.h"

#include <set>

// Header-only so the SFZ fuzz target can use the same checks without the test support library.
namespace velmora::test
{
/** An empty string when every block's index names exactly its present opcodes, each entry at the last
    occurrence of its name, every name is non-empty, trimmed and lower-case and every value trimmed;
    otherwise a description of the first break found. */
inline juce::String findIndexInvariantBreak (const sfz::SfzDocument& document)
{
    for (std::size_t b = 0; b < document.blocks.size(); ++b)
    {
        const auto& block = document.blocks[b];
        const auto where = "block " + juce::String (static_cast<int> (b)) + ": ";
        std::set<std::string> names;

        for (std::size_t i = 0; i < block.opcodes.size(); ++i)
        {
            const auto& opcode = block.opcodes[i];
            const auto key = opcode.name.text().toStdString();

            if (opcode.name.isEmpty() || opcode.name != sfz::normaliseOpcodeName (opcode.name))
                return where + "opcode name \"" + opcode.name + "\" is not normalised";

            if (opcode.value != opcode.value.text().trim())
                return where + "value of \"" + opcode.name + "\" is not trimmed";

            const auto entry = block.lastIndexByName.find (key);
            if (entry == block.lastIndexByName.end())
                return where + "no index entry for \"" + opcode.name + "\"";

            if (entry->second < i)
                return where + "index entry of \"" + opcode.name + "\" is before a later occurrence";

            names.insert (key);
        }

        if (names.size() != block.lastIndexByName.size())
            return where + "index holds names that are not present";

        for (const auto& [key, position] : block.lastIndexByName)
            if (position >= block.opcodes.size() || block.opcodes[position].name.text().toStdString() != key)
                return where + "index entry of \"" + juce::String (key) + "\" points at another opcode";
    }

    return {};
}

/** The document as compact text for comparisons: one line per block, "<type>" (or "<unknown:word>"),
    then " | name=value" per opcode, with "@line" after the header and each opcode when asked. */
inline juce::String describeBlocks (const sfz::SfzDocument& document, bool withLineNumbers = true)
{
    const auto line = [withLineNumbers] (int number)
    { return withLineNumbers ? "@" + juce::String (number) : juce::String(); };

    juce::StringArray lines;

    for (const auto& block : document.blocks)
    {
        juce::String text ("<");

        switch (block.type)
        {
            case sfz::SfzHeaderType::control:
                text << "control";
                break;
            case sfz::SfzHeaderType::global:
                text << "global";
                break;
            case sfz::SfzHeaderType::group:
                text << "group";
                break;
            case sfz::SfzHeaderType::region:
                text << "region";
                break;
            case sfz::SfzHeaderType::unknown:
            default:
                text << "unknown" << (block.headerWord.isEmpty() ? juce::String() : ":" + block.headerWord);
                break;
        }

        text << ">" << line (block.lineNumber);

        for (const auto& opcode : block.opcodes)
            text << " | " << opcode.name << "=" << opcode.value << line (opcode.lineNumber);

        lines.add (text);
    }

    return lines.joinIntoString ("\n");
}
} // namespace velmora::test
