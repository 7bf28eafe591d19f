#include "sfz/opcodes/DisagreeingGroupSplitter.h"

#include "sfz/document/SfzOpcodeIndex.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/RuntimeSettingsScopes.h"
#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

namespace velmora::sfz
{
namespace
{
namespace generators = envelope_generator_opcodes;
using Codec = SfzFlexEnvelopeOpcodeCodec;

constexpr const char* groupLabelOpcode = "group_label";
constexpr const char* sampleOpcode = "sample";

// What lies outside a group's own block that its regions inherit from.
struct Outer
{
    const SfzBlock* master = nullptr;
    std::vector<const SfzBlock*> globals; // those before the group, in file order
};

bool holds (const SfzBlock* block, const char* name)
{
    return block != nullptr && block->hasOpcode (name);
}

bool holds (const SfzBlock* block, const juce::String& name)
{
    return block != nullptr && block->hasOpcode (name);
}

bool containsEnvelope (const SfzBlock* block, int number)
{
    return block != nullptr && Codec::contains (*block, number);
}

// The generator a SFZ v1 envelope opcode belongs to, or -1.
int generatorOf (std::string_view name)
{
    for (int g = 0; g < generators::numGenerators; ++g)
        for (const auto* known : generators::opcodeNames[(std::size_t) g])
            if (known != nullptr && name == known)
                return g;
    return -1;
}

// The program's numbered envelope an "egNN_" opcode belongs to, or 0.
int numberedEnvelopeOf (std::string_view name)
{
    if (name.size() > 5 && name.substr (0, 2) == "eg" && name[4] == '_' && std::isdigit ((unsigned char) name[2]) &&
        std::isdigit ((unsigned char) name[3]))
        return (name[2] - '0') * 10 + (name[3] - '0');
    return 0;
}

// How the warning names an opcode: the program's numbered envelopes by what they shape, once for all
// their opcodes.
juce::String shownNameOf (const juce::String& name)
{
    switch (numberedEnvelopeOf (utf8BytesOf (name)))
    {
        case 0:
            return name;
        case 1:
            return "amplitude envelope";
        case 2:
            return "filter envelope";
        case 3:
            return "second filter envelope";
        case 4:
            return "pitch envelope";
        default:
            return name.substring (0, 4);
    }
}

// Two values agree when their texts do, or when both are numbers of the same value ("0.5", "0.50").
bool sameValue (const juce::String& a, const juce::String& b)
{
    const auto x = a.trim(), y = b.trim();
    if (x == y)
        return true;

    const auto isNumber = [] (const juce::String& text)
    { return text.isNotEmpty() && text.containsOnly ("0123456789.+-eE") && text.containsAnyOf ("0123456789"); };
    return isNumber (x) && isNumber (y) && parseDoubleValue (x) == parseDoubleValue (y);
}

class GroupSplit
{
public:
    GroupSplit (const SfzBlock& groupBlockIn, const Outer& outerIn, bool onlyGeneratorsIn)
        : groupBlock (groupBlockIn), outer (outerIn), onlyGenerators (onlyGeneratorsIn)
    {
    }

    /** The parts of the regions (indices into regions), the first holding the regions that do not
        play; one part when all agree. */
    std::vector<std::vector<std::size_t>> partition (const std::vector<const SfzBlock*>& regions)
    {
        std::vector<std::size_t> playing;
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (plays (*regions[i]))
                playing.push_back (i);

        for (const auto i : playing)
            for (const auto& opcode : regions[i]->opcodes)
                if (counts (opcode.name) && regions[i]->findLastOpcode (opcode.name) == &opcode &&
                    std::find (names.begin(), names.end(), opcode.name.text()) == names.end())
                    names.push_back (opcode.name.text());

        std::vector<std::vector<std::size_t>> parts (1);
        std::vector<std::vector<juce::String>> keys;
        for (std::size_t i = 0; i < regions.size(); ++i)
        {
            if (std::find (playing.begin(), playing.end(), i) == playing.end())
            {
                parts.front().push_back (i);
                continue;
            }

            auto key = keyOf (*regions[i]);
            const auto found = std::find_if (keys.begin(), keys.end(),
                                             [&key] (const auto& other)
                                             { return std::equal (key.begin(), key.end(), other.begin(), sameValue); });
            const auto part = (std::size_t) std::distance (keys.begin(), found);
            if (found == keys.end())
                keys.push_back (std::move (key));
            if (part >= parts.size())
                parts.emplace_back();
            parts[part].push_back (i);
        }

        // The names whose values tell the parts apart, for the warning.
        for (std::size_t n = 0; n < names.size(); ++n)
            for (const auto& key : keys)
                if (! sameValue (key[n], keys.front()[n]))
                {
                    differing.addIfNotAlreadyThere (shownNameOf (names[n]));
                    break;
                }

        return parts;
    }

    juce::StringArray differing;

private:
    bool plays (const SfzBlock& region) const
    {
        if (const auto* sample = region.findLastOpcode (sampleOpcode))
            return sample->value.text().trim().isNotEmpty();
        for (const auto* block : { &groupBlock, outer.master })
            if (holds (block, sampleOpcode))
                return block->getLastOpcodeValue (sampleOpcode).trim().isNotEmpty();
        for (auto i = outer.globals.size(); i > 0; --i)
            if (holds (outer.globals[i - 1], sampleOpcode))
                return outer.globals[i - 1]->getLastOpcodeValue (sampleOpcode).trim().isNotEmpty();
        return false;
    }

    // Whether a region's value of the opcode decides how its group plays.
    bool counts (const juce::String& name) const
    {
        const auto bytes = utf8BytesOf (name);
        if (const auto g = generatorOf (bytes); g >= 0)
        {
            // The numbered envelope of the scope wins over the SFZ v1 opcodes, which a region's own value
            // wins over.
            const auto number = generators::flexEnvelopeNumber (static_cast<generators::Generator> (g));
            return ! containsEnvelope (&groupBlock, number) && ! containsEnvelope (outer.master, number);
        }

        if (onlyGenerators || ! engine::RuntimeSettingsScopes::isRegionLiftedOpcode (bytes))
            return false;

        if (const auto number = numberedEnvelopeOf (bytes); number > 0)
            return ! containsEnvelope (&groupBlock, number) && ! containsEnvelope (outer.master, number);

        return ! holds (&groupBlock, name) && ! holds (outer.master, name);
    }

    // What a region without the opcode plays: for the SFZ v1 envelope opcodes what the group, its
    // master or a global block before it gives; nothing for the rest, which the group does not give.
    juce::String inherited (const juce::String& name) const
    {
        if (generatorOf (utf8BytesOf (name)) < 0)
            return {};

        for (const auto* block : { &groupBlock, outer.master })
            if (holds (block, name))
                return block->getLastOpcodeValue (name);
        for (auto i = outer.globals.size(); i > 0; --i)
            if (holds (outer.globals[i - 1], name))
                return outer.globals[i - 1]->getLastOpcodeValue (name);
        return {};
    }

    std::vector<juce::String> keyOf (const SfzBlock& region) const
    {
        std::vector<juce::String> key;
        key.reserve (names.size());
        for (const auto& name : names)
            key.push_back (region.hasOpcode (name) ? region.getLastOpcodeValue (name) : inherited (name));
        return key;
    }

    const SfzBlock& groupBlock;
    const Outer& outer;
    const bool onlyGenerators;
    std::vector<juce::String> names; // the opcodes that count, in the order first met
};

bool drawsRandomTurns (const SfzBlock& groupBlock, const std::vector<const SfzBlock*>& regions)
{
    const auto draws = [] (const SfzBlock& block) { return block.hasOpcode ("lorand") || block.hasOpcode ("hirand"); };
    return draws (groupBlock) ||
           std::any_of (regions.begin(), regions.end(), [&] (const auto* r) { return draws (*r); });
}

// A sequence spread over the parts keeps its length in each, where the regions alone gave it: a part
// holding only some of the turns would otherwise count a shorter cycle.
void keepSequenceLength (SfzBlock& groupBlock, const std::vector<const SfzBlock*>& regions)
{
    if (groupBlock.hasOpcode ("seq_length"))
        return;

    int length = 0;
    for (const auto* region : regions)
        for (const auto* name : { "seq_length", "seq_position" })
            if (region->hasOpcode (name))
                length = std::max (length, parseInteger (region->getLastOpcodeValue (name)).value_or (0));

    if (length > 1)
        groupBlock.setOpcode ("seq_length", juce::String (length));
}

juce::String listOf (const juce::StringArray& names)
{
    if (names.size() < 2)
        return names.joinIntoString ({});
    return names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
}
} // namespace

void DisagreeingGroupSplitter::split (SfzDocument& document, bool onlyEnvelopeGenerators, juce::StringArray& warnings)
{
    auto& blocks = document.blocks;

    std::set<juce::String> takenLabels;
    for (const auto& block : blocks)
        if (block.type == SfzHeaderType::group)
            if (const auto label = block.getLastOpcodeValue (groupLabelOpcode).trim(); label.isNotEmpty())
                takenLabels.insert (label.toLowerCase());

    std::vector<SfzBlock> result;
    result.reserve (blocks.size());
    Outer outer;
    bool anySplit = false;
    int position = 0;

    for (std::size_t i = 0; i < blocks.size();)
    {
        const auto& block = blocks[i];
        if (block.type != SfzHeaderType::group)
        {
            if (block.type == SfzHeaderType::global)
            {
                outer.globals.push_back (&block);
                outer.master = nullptr;
            }
            else if (sfz_group_identity::isMasterBlock (block))
            {
                outer.master = &block;
            }
            result.push_back (block);
            ++i;
            continue;
        }

        ++position;
        auto end = i + 1;
        while (end < blocks.size() && blocks[end].type != SfzHeaderType::group)
            ++end;

        std::vector<const SfzBlock*> regions;
        auto onlyRegions = true;
        for (auto k = i + 1; k < end; ++k)
        {
            onlyRegions = onlyRegions && blocks[k].type == SfzHeaderType::region;
            regions.push_back (&blocks[k]);
        }

        std::vector<std::vector<std::size_t>> parts (1);
        juce::StringArray differing;
        if (onlyRegions && ! drawsRandomTurns (block, regions))
        {
            GroupSplit split (block, outer, onlyEnvelopeGenerators);
            parts = split.partition (regions);
            differing = split.differing;
        }

        if (parts.size() < 2)
        {
            // Past the end of the group nothing of it is looked at again, so the blocks go over as they are.
            for (auto k = i; k < end; ++k)
                result.push_back (blocks[k]);
            i = end;
            continue;
        }

        anySplit = true;
        const auto label = block.getLastOpcodeValue (groupLabelOpcode).trim();
        const auto base = label.isNotEmpty() ? label : "Group " + juce::String (position);
        warnings.add ("Regions of " + base + " set different " + listOf (differing) + " values; split into " +
                      juce::String ((int) parts.size()) + " groups.");

        auto groupCopy = block;
        keepSequenceLength (groupCopy, regions);

        for (std::size_t p = 0; p < parts.size(); ++p)
        {
            auto partLabel = label;
            if (p > 0)
            {
                auto suffix = (int) p + 1;
                while (takenLabels.count ((base + " " + juce::String (suffix)).toLowerCase()) > 0)
                    ++suffix;
                partLabel = base + " " + juce::String (suffix);
                takenLabels.insert (partLabel.toLowerCase());
            }

            auto& partBlock = result.emplace_back (groupCopy);
            if (p > 0)
                partBlock.setOpcode (groupLabelOpcode, partLabel);

            for (const auto r : parts[p])
            {
                auto& region = result.emplace_back (*regions[r]);
                if (p > 0 && region.hasOpcode (groupLabelOpcode))
                    region.setOpcode (groupLabelOpcode, partLabel);
            }
        }
        i = end;
    }

    if (anySplit)
        document.replaceBlocks (std::move (result));
}
} // namespace velmora::sfz
