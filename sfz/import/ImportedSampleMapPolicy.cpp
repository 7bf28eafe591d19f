#include "sfz/import/ImportedSampleMapPolicy.h"

#include "sfz/opcodes/SfzRegionMapOpcodes.h"

#include <algorithm>

namespace velmora::sfz
{
namespace
{
bool isRegionMapOpcode (const juce::String& name)
{
    return std::any_of (regionMapOpcodes.begin(), regionMapOpcodes.end(),
                        [&name] (const char* mapName) { return name == mapName; });
}

template <typename Keep>
SfzBlock copyKeeping (const SfzBlock& source, Keep keep)
{
    SfzBlock block;
    block.type = source.type;
    block.lineNumber = source.lineNumber;
    block.headerWord = source.headerWord;
    for (const auto& opcode : source.opcodes)
        if (keep (opcode.name))
            block.addOpcode (opcode.name, opcode.value, opcode.lineNumber);
    return block;
}
} // namespace

void ImportedSampleMapPolicy::retainSampleMapOnly (SfzDocument& document)
{
    std::vector<SfzBlock> kept;
    kept.reserve (document.blocks.size());

    for (const auto& block : document.blocks)
    {
        switch (block.type)
        {
            case SfzHeaderType::control:
                kept.push_back (copyKeeping (block, [] (const juce::String& name) { return name == "default_path"; }));
                break;

            case SfzHeaderType::group:
                kept.push_back (copyKeeping (block, [] (const juce::String& name) { return name == "group_label"; }));
                break;

            case SfzHeaderType::region:
            {
                auto region = copyKeeping (block, isRegionMapOpcode);
                if (region.hasOpcode ("sample"))
                    kept.push_back (std::move (region));
                break;
            }

            case SfzHeaderType::global:
            case SfzHeaderType::unknown:
            default:
                break;
        }
    }

    document.replaceBlocks (std::move (kept));
}
} // namespace velmora::sfz
