#include "sfz/opcodes/DisagreeingGroupSplitter.h"

#include "sfz/document/SfzOpcodeIndex.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/RuntimeSettingsScopes.h"
#include "sfz/opcodes/SfzCcConditionTranslator.h"
#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/TextAddressTable.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmora::sfz
{
namespace
{
namespace generators = envelope_generator_opcodes;
using Codec = SfzFlexEnvelopeOpcodeCodec;
using Condition = SfzCcConditionTranslator::Condition;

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

// A value as the parts compare it: trimmed, and a number in one spelling, so that "0.5" and "0.50"
// agree.
juce::String comparedForm (const juce::String& value)
{
    const auto text = value.trim();
    const auto isNumber =
        text.isNotEmpty() && text.containsOnly ("0123456789.+-eE") && text.containsAnyOf ("0123456789");
    if (const auto number = isNumber ? parseDoubleValue (text) : std::nullopt; number.has_value())
        return "#" + juce::String (*number, 9);
    return text;
}

/** What a group's regions are told apart by. */
enum class SplitOn
{
    settings,             // every group setting a region states, and its range on the group's layer
    envelopeGenerators,   // the SFZ v1 envelope opcodes alone (a file this program wrote)
    layerRanges           // the range on the group's layer alone (a group drawing random turns)
};

class GroupSplit
{
public:
    GroupSplit (const SfzBlock& groupBlockIn, const Outer& outerIn, SplitOn splitOnIn)
        : groupBlock (groupBlockIn), outer (outerIn), onlyGenerators (splitOnIn == SplitOn::envelopeGenerators),
          onlyRanges (splitOnIn == SplitOn::layerRanges)
    {
        // The group plays its condition (its own, else its master's) as its layer on that controller,
        // for all its regions at once; a region of another player's file that states its own range on
        // the controller replaces the group's, so it needs a group whose layer is its range.
        if (! onlyGenerators)
        {
            trigger = SfzCcConditionTranslator::getPrimaryBlockCondition (groupBlock);
            if (! trigger && outer.master != nullptr)
                trigger = SfzCcConditionTranslator::getPrimaryBlockCondition (*outer.master);
        }
    }

    /** The parts of the regions (indices into regions), the first holding the regions that do not
        play; one part when all agree. */
    std::vector<std::vector<std::size_t>> partition (const std::vector<const SfzBlock*>& regions)
    {
        std::vector<bool> playing (regions.size());
        for (std::size_t i = 0; i < regions.size(); ++i)
            playing[i] = plays (*regions[i]);

        // Whether a name counts, asked once per name. The regions' names mostly share their texts, so a
        // text seen before is known by its address without comparing it.
        std::map<juce::String, bool> decided;
        TextAddressTable<bool> seen;
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (playing[i])
                for (const auto& opcode : regions[i]->opcodes)
                    seen.get (opcode.name.text(),
                              [&] (const juce::String& name)
                              {
                                  if (const auto [entry, isNew] = decided.try_emplace (name, false); isNew)
                                      if ((entry->second = counts (opcode.name)))
                                          names.push_back (name);
                                  return true;
                              });

        // Each region's values in compared form, joined into one text that finds its part.
        std::vector<std::vector<std::size_t>> parts (1);
        if (names.empty() && ! trigger)
        {
            // Nothing tells the regions apart: the group stays whole.
            parts.front().resize (regions.size());
            for (std::size_t i = 0; i < regions.size(); ++i)
                parts.front()[i] = i;
            return parts;
        }
        std::vector<juce::StringArray> keys;
        std::map<juce::String, std::size_t> partOfKey;
        for (std::size_t i = 0; i < regions.size(); ++i)
        {
            if (! playing[i])
            {
                parts.front().push_back (i);
                continue;
            }

            auto key = keyOf (*regions[i]);
            const auto range = rangeOf (*regions[i]);
            if (range)
                key.add (juce::String (range->low) + "-" + juce::String (range->high));
            const auto [found, isNew] = partOfKey.try_emplace (key.joinIntoString ("\x1f"), keys.size());
            if (isNew)
            {
                keys.push_back (std::move (key));
                ranges.push_back (range);
            }
            if (found->second >= parts.size())
                parts.emplace_back();
            parts[found->second].push_back (i);
        }

        for (const auto& range : ranges)
        {
            if (! range)
                continue;
            if (range->low != trigger->low)
                differing.addIfNotAlreadyThere ("locc" + juce::String (trigger->controller));
            if (range->high != trigger->high)
                differing.addIfNotAlreadyThere ("hicc" + juce::String (trigger->controller));
        }

        // The names whose values tell the parts apart, for the warning.
        for (std::size_t n = 0; n < names.size(); ++n)
            for (const auto& key : keys)
                if (key[(int) n] != keys.front()[(int) n])
                {
                    differing.addIfNotAlreadyThere (shownNameOf (names[n]));
                    break;
                }

        return parts;
    }

    /** The range on the group's layer controller that part p's group block must state, or none where
        the group's own stands. */
    std::optional<Condition> replacedRange (std::size_t p) const
    {
        if (p < ranges.size() && ranges[p] && (ranges[p]->low != trigger->low || ranges[p]->high != trigger->high))
            return ranges[p];
        return std::nullopt;
    }

    juce::StringArray differing;

private:
    // The range a region plays on the group's layer controller: its own where it states one.
    std::optional<Condition> rangeOf (const SfzBlock& region) const
    {
        if (! trigger)
            return std::nullopt;
        if (const auto own = SfzCcConditionTranslator::getBlockCondition (region, trigger->controller))
            return own;
        return trigger;
    }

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
        if (onlyRanges)
            return false;

        const auto bytes = utf8BytesOf (name);
        // A region's SFZ v1 envelope stage wins over what its group, master and globals give, the
        // program's own envelope included (it replaces that stage alone).
        if (generatorOf (bytes) >= 0)
            return true;

        if (onlyGenerators || ! engine::RuntimeSettingsScopes::isRegionLiftedOpcode (bytes))
            return false;

        if (const auto number = numberedEnvelopeOf (bytes); number > 0)
            return ! containsEnvelope (&groupBlock, number) && ! containsEnvelope (outer.master, number);

        return ! holds (&groupBlock, name) && ! holds (outer.master, name);
    }

    // What a region without the opcode plays: for the SFZ v1 envelope opcodes what the group, its
    // master or a global block before it gives (nothing where the group or master has the program's
    // own envelope, whose stage then plays); nothing for the rest, which the group does not give.
    juce::String inherited (const juce::String& name) const
    {
        const auto g = generatorOf (utf8BytesOf (name));
        if (g < 0)
            return {};

        const auto number = generators::flexEnvelopeNumber (static_cast<generators::Generator> (g));
        if (containsEnvelope (&groupBlock, number) || containsEnvelope (outer.master, number))
            return {};

        for (const auto* block : { &groupBlock, outer.master })
            if (holds (block, name))
                return block->getLastOpcodeValue (name);
        for (auto i = outer.globals.size(); i > 0; --i)
            if (holds (outer.globals[i - 1], name))
                return outer.globals[i - 1]->getLastOpcodeValue (name);
        return {};
    }

    juce::StringArray keyOf (const SfzBlock& region) const
    {
        juce::StringArray key;
        key.ensureStorageAllocated ((int) names.size());
        for (const auto& name : names)
        {
            // Through the index: comparing the regions plays none of their opcodes, so it must not count
            // them as read.
            const auto found = region.lastIndexByName.find (utf8BytesOf (name));
            key.add (comparedForm (found != region.lastIndexByName.end() ? region.opcodes[found->second].value.text()
                                                                          : inherited (name)));
        }
        return key;
    }

    const SfzBlock& groupBlock;
    const Outer& outer;
    const bool onlyGenerators, onlyRanges;
    std::vector<juce::String> names; // the opcodes that count, in the order first met
    std::optional<Condition> trigger;             // the group's layer condition, where its regions may replace it
    std::vector<std::optional<Condition>> ranges; // per part with playing regions, its range on it
};

/** One past the last block of the group that starts at index group: its regions and other headers, up
    to the next group, master or global header, which start a scope of their own. */
std::size_t endOfGroup (const std::vector<SfzBlock>& blocks, std::size_t group)
{
    auto end = group + 1;
    while (end < blocks.size() && blocks[end].type != SfzHeaderType::group && blocks[end].type != SfzHeaderType::global &&
           ! sfz_group_identity::isMasterBlock (blocks[end]))
        ++end;
    return end;
}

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

    // The blocks are copied only once a group splits: most documents have none, and a copy of every
    // block for nothing is most of what this costs on a large instrument.
    std::vector<SfzBlock> result;
    std::size_t uncopied = 0; // the first block not in result yet
    const auto copyUpTo = [&] (std::size_t end)
    {
        if (result.empty())
            result.reserve (blocks.size() + 16);
        result.insert (result.end(), blocks.begin() + (std::ptrdiff_t) uncopied, blocks.begin() + (std::ptrdiff_t) end);
        uncopied = end;
    };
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
                // A file written for other players starts a new global scope at each global header.
                if (document.isWrittenForOtherPlayers())
                    outer.globals.clear();
                outer.globals.push_back (&block);
                outer.master = nullptr;
            }
            else if (sfz_group_identity::isMasterBlock (block))
            {
                outer.master = &block;
            }
            ++i;
            continue;
        }

        ++position;
        const auto end = endOfGroup (blocks, i);

        // Other headers between the regions (curves, effects) go before them: the regions' parts then
        // follow one another. A control header stays where it stands, since the sample paths of the
        // regions after it depend on it, and keeps the group whole; so does any header in a file this
        // program wrote, whose groups hold regions alone.
        std::vector<const SfzBlock*> regions, others;
        for (auto k = i + 1; k < end; ++k)
            (blocks[k].type == SfzHeaderType::region ? regions : others).push_back (&blocks[k]);
        const auto splittable =
            std::none_of (others.begin(), others.end(), [] (const auto* b) { return b->type == SfzHeaderType::control; })
            && (others.empty() || ! onlyEnvelopeGenerators);

        // A group drawing random turns keeps them in one draw: its parts share its label, by which the
        // turns belong together, and split only where a region replaces the group's range.
        const auto random = drawsRandomTurns (block, regions);
        std::vector<std::vector<std::size_t>> parts (1);
        parts.front().resize (regions.size());
        for (std::size_t r = 0; r < regions.size(); ++r)
            parts.front()[r] = r;
        juce::StringArray differing;
        std::vector<std::optional<SfzCcConditionTranslator::Condition>> replacedRanges;
        if (splittable && ! (random && onlyEnvelopeGenerators))
        {
            GroupSplit split (block, outer,
                              random                   ? SplitOn::layerRanges
                              : onlyEnvelopeGenerators ? SplitOn::envelopeGenerators
                                                       : SplitOn::settings);
            parts = split.partition (regions);
            differing = split.differing;
            for (std::size_t p = 0; p < parts.size(); ++p)
                replacedRanges.push_back (split.replacedRange (p));
        }

        const auto rewritesGroup = ! replacedRanges.empty() && replacedRanges.front().has_value();
        if (parts.size() < 2 && ! rewritesGroup)
        {
            // Past the end of the group nothing of it is looked at again, so the blocks go over as they are.
            i = end;
            continue;
        }

        anySplit = true;
        copyUpTo (i);
        const auto label = block.getLastOpcodeValue (groupLabelOpcode).trim();
        const auto base = label.isNotEmpty() ? label : "Group " + juce::String (position);
        if (parts.size() > 1)
            warnings.add ("Regions of " + base + " set different " + listOf (differing) + " values; split into " +
                          juce::String ((int) parts.size()) + " groups.");

        auto groupCopy = block;
        keepSequenceLength (groupCopy, regions);
        if (random && parts.size() > 1)
            groupCopy.setOpcode (groupLabelOpcode, base);

        for (std::size_t p = 0; p < parts.size(); ++p)
        {
            auto partLabel = random ? base : label;
            if (p > 0 && ! random)
            {
                auto suffix = (int) p + 1;
                while (takenLabels.count ((base + " " + juce::String (suffix)).toLowerCase()) > 0)
                    ++suffix;
                partLabel = base + " " + juce::String (suffix);
                takenLabels.insert (partLabel.toLowerCase());
            }

            auto& partBlock = result.emplace_back (groupCopy);
            if (p == 0)
                for (const auto* other : others)
                    result.push_back (*other);
            if (p > 0)
                partBlock.setOpcode (groupLabelOpcode, partLabel);
            if (const auto& range = replacedRanges[p])
                SfzCcConditionTranslator::setPrimaryBlockCondition (partBlock, range->controller, range->low,
                                                                    range->high);

            for (const auto r : parts[p])
            {
                auto& region = result.emplace_back (*regions[r]);
                if (p > 0 && region.hasOpcode (groupLabelOpcode))
                    region.setOpcode (groupLabelOpcode, partLabel);
            }
        }
        i = end;
        uncopied = end;
    }

    if (anySplit)
    {
        copyUpTo (blocks.size());
        document.replaceBlocks (std::move (result));
    }
}
} // namespace velmora::sfz
