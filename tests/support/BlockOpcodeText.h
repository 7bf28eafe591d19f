#pragma once

#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

#include <string>

namespace velmora::test
{
/** A block's opcodes as "name=value ..." in block order, with the folder's full path written "<dir>",
    so an importer test can state a whole region in one line. */
inline std::string blockOpcodeText (const sfz::SfzBlock& block, const juce::File& folder = {})
{
    juce::StringArray words;
    for (const auto& opcode : block.opcodes)
    {
        juce::String value = opcode.value;
        if (folder != juce::File())
            value = value.replace (folder.getFullPathName(), "<dir>");
        words.add (opcode.name + "=" + value);
    }
    return words.joinIntoString (" ").toStdString();
}
} // namespace velmora::test
