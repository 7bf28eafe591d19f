#pragma once

#include "sfz/document/SfzDocument.h"

#include <initializer_list>
#include <utility>

namespace velmora::test
{
/** Opcodes of a block, written as name/value pairs in file order. */
using OpcodeList = std::initializer_list<std::pair<const char*, const char*>>;

/** A block built in memory, with its opcodes added in order (line numbers count from 1). Header-only:
    only the SFZ layer's tests include it. */
inline sfz::SfzBlock makeBlock (sfz::SfzHeaderType type, OpcodeList opcodes)
{
    sfz::SfzBlock block;
    block.type = type;
    int line = 1;
    for (const auto& [name, value] : opcodes)
        block.addOpcode (name, value, line++);
    return block;
}

/** A document of the given blocks, in order. */
inline sfz::SfzDocument makeDocument (std::initializer_list<sfz::SfzBlock> blocks)
{
    sfz::SfzDocument document;
    document.blocks.assign (blocks.begin(), blocks.end());
    return document;
}

/** The block's opcodes as "name=value" lines in block order, for comparing with golden text. */
inline juce::String describeOpcodes (const sfz::SfzBlock& block)
{
    juce::String text;
    for (const auto& opcode : block.opcodes)
        text << opcode.name << "=" << opcode.value << "\n";
    return text;
}
} // namespace velmora::test
