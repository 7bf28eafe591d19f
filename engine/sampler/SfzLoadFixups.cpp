#include "engine/sampler/SfzLoadFixups.h"

#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "engine/saving/SfzSaveKeptOpcodes.h"
#include "library/LibraryFileAccess.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

#include <array>
#include <set>
#include <vector>

namespace velmora::engine::sfz_load_fixups
{
namespace
{
constexpr int linesToScan = 8;
constexpr int bufferedBytes = 4096;
constexpr int maxNamesListed = 20;

bool isKeptBySave (std::string_view name)
{
    if (name == SfzSaveDocumentBuilder::releaseEnvelopeVersionOpcode
        || name == SfzSaveDocumentBuilder::instrumentLabelOpcode)
        return true;

    for (const auto* kept : SfzSaveDocumentBuilder::roundRobinIdentityOpcodes)
        if (name == kept)
            return true;

    return false;
}

/** Per block, whether a region follows it before the next block of its level or above, so that the
    readers meet its opcodes: a group or master without regions (their file of regions was not found,
    say) plays nothing, and its opcodes are no news. Regions and other headers count as reached. */
std::vector<bool> blocksThatReachARegion (const sfz::SfzDocument& document)
{
    using Type = sfz::SfzHeaderType;
    const auto rank = [] (const sfz::SfzBlock& block)
    {
        switch (block.type)
        {
            case Type::control: return 4;
            case Type::global: return 3;
            case Type::group: return 1;
            case Type::region: return 0;
            case Type::unknown: return block.headerWord == "master" ? 2 : -1;
        }
        return -1;
    };

    const auto& blocks = document.blocks;
    std::vector<bool> reached (blocks.size(), true);

    // Walking backwards, the nearest region below each rank is known in one pass.
    std::array<bool, 5> regionBelow{};
    for (auto i = blocks.size(); i-- > 0;)
    {
        const auto r = rank (blocks[i]);
        if (r < 0)
            continue;

        if (r == 0)
        {
            regionBelow.fill (true);
            continue;
        }

        reached[i] = regionBelow[(size_t) r];
        // This block ends the reach of the blocks before it of its rank or below; higher ranks reach on.
        for (int lower = 1; lower <= r; ++lower)
            regionBelow[(size_t) lower] = false;
    }

    return reached;
}
} // namespace

bool usesModeDefaults (const juce::File& file, const juce::String& documentText)
{
    return documentText.isEmpty() && ! markedPlaybackMode (file).has_value();
}

std::optional<InstrumentPlaybackMode> markedPlaybackMode (const juce::File& file)
{
    if (! library::LibraryFileAccess::exists (file))
        return {};

    const auto opened = library::LibraryFileAccess::openStream (file);

    if (opened == nullptr)
        return {};

    // The lines are read a byte at a time: from a buffer, not one read of the file each.
    juce::BufferedInputStream stream (*opened, bufferedBytes);

    for (int lineIndex = 0; lineIndex < linesToScan && ! stream.isExhausted(); ++lineIndex)
    {
        const auto line = stream.readNextLine().trim();

        if (line.containsIgnoreCase ("Velmora: Drums"))
            return InstrumentPlaybackMode::drums;

        if (line.containsIgnoreCase ("Velmora: Tone"))
            return InstrumentPlaybackMode::tone;

        // The comment block at the top has ended.
        if (line.isNotEmpty() && ! line.startsWith ("//") && ! line.startsWith (";"))
            return {};
    }

    return {};
}

void insertGroupBeforeLeadingRegion (sfz::SfzDocument& document)
{
    for (size_t i = 0; i < document.blocks.size(); ++i)
    {
        const auto type = document.blocks[i].type;

        if (type == sfz::SfzHeaderType::group)
            return;

        if (type == sfz::SfzHeaderType::region)
        {
            const auto lineNumber = document.blocks[i].lineNumber;
            document.insertBlock (i, sfz::SfzHeaderType::group, lineNumber);
            return;
        }
    }
}

void insertGroupAfterMasterBeforeRegion (sfz::SfzDocument& document)
{
    for (size_t i = 0; i + 1 < document.blocks.size(); ++i)
        if (sfz_group_identity::isMasterBlock (document.blocks[i])
            && document.blocks[i + 1].type == sfz::SfzHeaderType::region)
            document.insertBlock (i + 1, sfz::SfzHeaderType::group, document.blocks[i + 1].lineNumber);
}

void labelGroupsFromSwitchOrMaster (sfz::SfzDocument& document)
{
    using sfz::SfzHeaderType;
    // Looked up past the block's accessors, which count a read: a label taken for a name here is still
    // an opcode the program does not play, and a save keeps it where the file put it.
    const auto labelOf = [] (const sfz::SfzBlock& block, std::string_view opcode)
    {
        for (auto it = block.opcodes.rbegin(); it != block.opcodes.rend(); ++it)
            if (sfz::utf8BytesOf (it->name) == opcode)
                return it->value.text().trim();
        return juce::String();
    };

    // The <master> in force; a <global> ends it, as it ends the master's scope.
    const sfz::SfzBlock* master = nullptr;
    for (std::size_t i = 0; i < document.blocks.size(); ++i)
    {
        auto& block = document.blocks[i];
        if (sfz_group_identity::isMasterBlock (block))
        {
            master = &block;
            continue;
        }
        if (block.type == SfzHeaderType::global)
            master = nullptr;
        if (block.type != SfzHeaderType::group || labelOf (block, "group_label").isNotEmpty())
            continue;

        auto label = labelOf (block, "sw_label");
        for (auto r = i + 1; label.isEmpty() && r < document.blocks.size()
                             && document.blocks[r].type == SfzHeaderType::region; ++r)
            label = labelOf (document.blocks[r], "sw_label");
        if (label.isEmpty() && master != nullptr)
            label = labelOf (*master, "master_label");
        if (label.isNotEmpty())
            block.setOpcode ("group_label", label);
    }
}

void separateGroupsSharingALabel (sfz::SfzDocument& document)
{
    using sfz::SfzHeaderType;
    constexpr const char* labelOpcode = "group_label";

    const auto takesTurns = [] (const sfz::SfzBlock& block)
    {
        for (const auto& opcode : block.opcodes)
        {
            const auto name = sfz::utf8BytesOf (opcode.name);
            if (name == "seq_length" || name == "seq_position" || name == "lorand" || name == "hirand" ||
                name.substr (0, 9) == "brevont_r")
                return true;
        }
        return false;
    };

    std::set<juce::String> taken;
    for (const auto& block : document.blocks)
        if (block.type == SfzHeaderType::group)
            if (const auto label = block.getLastOpcodeValue (labelOpcode).trim(); label.isNotEmpty())
                taken.insert (label.toLowerCase());

    std::set<juce::String> seen;
    for (std::size_t i = 0; i < document.blocks.size(); ++i)
    {
        auto& group = document.blocks[i];
        if (group.type != SfzHeaderType::group)
            continue;

        const auto label = group.getLastOpcodeValue (labelOpcode).trim();
        if (label.isEmpty())
            continue;

        // The group's own blocks: its regions, up to the next header of another kind.
        auto end = i + 1;
        auto inRoundRobin = takesTurns (group);
        for (; end < document.blocks.size() && document.blocks[end].type == SfzHeaderType::region; ++end)
            inRoundRobin = inRoundRobin || takesTurns (document.blocks[end]);

        if (seen.insert (label.toLowerCase()).second || inRoundRobin)
            continue;

        auto suffix = 2;
        while (taken.count ((label + " " + juce::String (suffix)).toLowerCase()) > 0)
            ++suffix;
        const auto renamed = label + " " + juce::String (suffix);
        taken.insert (renamed.toLowerCase());

        group.setOpcode (labelOpcode, renamed);
        for (auto r = i + 1; r < end; ++r)
            if (auto& region = document.blocks[r]; region.getLastOpcodeValue (labelOpcode).trim().equalsIgnoreCase (label))
                region.setOpcode (labelOpcode, renamed);
    }
}

void appendWarningLines (juce::String& warnings, const juce::String& more)
{
    if (more.isEmpty())
        return;

    if (warnings.isNotEmpty() && ! warnings.endsWithChar ('\n'))
        warnings << "\n";

    warnings << more;

    if (! warnings.endsWithChar ('\n'))
        warnings << "\n";
}

juce::StringArray unplayedOpcodeNames (const sfz::SfzDocument& document, const sfz::SfzOpcodeReads::Recording& reads)
{
    // A parse shares one text among the blocks that spell a name alike, so most names repeat by address.
    std::set<const void*> checked;
    std::set<juce::String> opcodes;
    const auto reached = blocksThatReachARegion (document);

    for (size_t i = 0; i < document.blocks.size(); ++i)
    {
        // The readers meet a level's opcodes only through the regions below it.
        const auto& block = document.blocks[i];
        if (SfzSaveKeptOpcodes::isUnplayedHeader (block) || ! reached[i])
            continue;

        for (const auto& opcode : block.opcodes)
        {
            if (! checked.insert (opcode.name.getCharPointer().getAddress()).second)
                continue;

            // A "$" name no "#define" gave is named by its own warning, not as an opcode.
            const auto name = sfz::utf8BytesOf (opcode.name);
            if (! reads.wasRead (name) && ! isKeptBySave (name) && name.find ('$') == std::string_view::npos)
                opcodes.insert (opcode.name);
        }
    }

    juce::StringArray names;
    for (const auto& name : opcodes)
        names.add (name);
    return names;
}

juce::String describeUnplayed (const sfz::SfzDocument& document, const juce::StringArray& directives,
                               const sfz::SfzOpcodeReads::Recording& reads)
{
    std::set<juce::String> headers;
    for (const auto& block : document.blocks)
        if (SfzSaveKeptOpcodes::isUnplayedHeader (block))
            headers.insert ("<" + block.headerWord + ">");

    const auto opcodes = unplayedOpcodeNames (document, reads);

    // What matters most first: the directives, then the headers, then the opcodes.
    auto names = directives;
    names.sort (false);
    for (const auto& name : headers)
        names.add (name);
    for (const auto& name : opcodes)
        names.add (name);
    names.removeDuplicates (false);

    if (names.isEmpty())
        return {};

    const auto listed = std::min (names.size(), maxNamesListed);
    auto text = "Not played by Velmora: " + names.joinIntoString (", ", 0, listed);
    if (names.size() > listed)
        text << " and " << juce::String (names.size() - listed) << " more";

    return text + ".";
}
} // namespace velmora::engine::sfz_load_fixups
