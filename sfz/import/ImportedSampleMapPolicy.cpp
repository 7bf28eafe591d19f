#include "sfz/import/ImportedSampleMapPolicy.h"

#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzRegionMapOpcodes.h"

#include <algorithm>
#include <array>

namespace velmora::sfz
{
namespace
{
namespace generators = envelope_generator_opcodes;

// What an importer writes on a region of how the source plays it: when it sounds (release triggers,
// round-robin turns and random lanes), its velocity curve, its filter and its amplitude envelope, in
// the SFZ v1 opcodes or as the program's own amplitude envelope where its segments have shapes; groups
// take them from their regions.
constexpr std::array<const char*, 9> regionPlayingOpcodes{ "trigger",  "seq_length", "seq_position",
                                                           "lorand",   "hirand",     "amp_veltrack",
                                                           "fil_type", "cutoff",     "resonance" };

bool isRegionMapOpcode (const juce::String& name)
{
    const auto matches = [&name] (const char* mapName) { return name == mapName; };
    if (std::any_of (regionMapOpcodes.begin(), regionMapOpcodes.end(), matches) ||
        std::any_of (regionPlayingOpcodes.begin(), regionPlayingOpcodes.end(), matches))
        return true;

    for (const auto* ampName : generators::opcodeNames[generators::amplitude])
        if (ampName != nullptr && name == ampName)
            return true;
    return name.startsWith (SfzFlexEnvelopeOpcodeCodec::prefix (1));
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
