#pragma once

#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"

#include <map>

namespace velmora::test
{
/** The block printed by the SFZ writer as a "<group>" block, for comparing with golden text. Header-only:
    only the SFZ layer's tests include it. */
inline juce::String groupText (const sfz::SfzBlock& block)
{
    sfz::SfzDocument document;
    document.blocks.push_back (block);
    document.blocks.back().type = sfz::SfzHeaderType::group;
    return sfz::SfzWriter().writeToString (document, {});
}

/** Each opcode name of the block with the value of its last occurrence: what a reader sees, whatever
    the order. */
inline std::map<juce::String, juce::String> opcodeValues (const sfz::SfzBlock& block)
{
    std::map<juce::String, juce::String> values;
    for (const auto& opcode : block.opcodes)
        values[opcode.name] = opcode.value;
    return values;
}

/** The first block of SFZ text, parsed: a block as it comes from a file. Empty when the text has none. */
inline sfz::SfzBlock parseFirstBlock (const juce::String& text)
{
    auto result = sfz::SfzParser().parseText (text, {});
    return result.document.blocks.empty() ? sfz::SfzBlock{} : result.document.blocks.front();
}
} // namespace velmora::test
