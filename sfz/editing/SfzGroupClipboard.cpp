/*
 * Copies a group out of a document as independent blocks and builds new blocks from that copy when
 * pasting. Copying walks the blocks in order, carrying the latest default path, group label and
 * sample down to the regions they apply to. Pasting first prepares the new header and regions,
 * then either appends them or rebuilds the block list with the target's blocks left out. Both
 * directions pick a group the same way: by counting headers when the name yields a position of 1
 * or more, otherwise by label. When replacing, the target header has to be read before the rebuild
 * moves blocks away.
 */
#include "sfz/editing/SfzGroupClipboard.h"

#include "library/PlatformPaths.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

namespace velmora::sfz
{
namespace
{
// Trimmed because the names it is compared with are trimmed as well.
juce::String nameOf (const SfzBlock& block)
{
    return block.getLastOpcodeValue ("group_label").trim();
}

// A region belongs by its own label, or, with no "group_label" of its own, by the label of the group
// header above it; a group header by its own label.
bool blockBelongsToGroup (const SfzBlock& block, const juce::String& currentGroupName, const juce::String& label)
{
    // A region labelled "Snare" under a header labelled "Kick" belongs to Snare alone, so
    // replacing Kick by label leaves it in place.
    if (block.type == SfzHeaderType::region)
        return block.hasOpcode ("group_label") ? nameOf (block).equalsIgnoreCase (label)
                                               : currentGroupName.equalsIgnoreCase (label);

    return block.type == SfzHeaderType::group && nameOf (block).equalsIgnoreCase (label);
}

// The family link together with the values that place a group within it.
const juce::StringArray& linkedRoundRobinOpcodes()
{
    static const juce::StringArray names{ "brevont_rr_group", "seq_position", "seq_length", "lorand", "hirand" };
    return names;
}

// The same list without the link itself, for clearing positions from blocks that are about to join
// a family.
const juce::StringArray& positionOpcodes()
{
    static const juce::StringArray names{ "seq_position", "seq_length", "lorand", "hirand" };
    return names;
}

// Returns the header first and the regions after it in copied order; takeOverFamily relies on the
// header being at the front. The snapshot is only read, so it can be pasted again.
std::vector<SfzBlock> makePastedBlocks (const SfzDocument& document, const SfzGroupClipboardSnapshot& snapshot,
                                        const juce::String& newName)
{
    std::vector<SfzBlock> pasted;
    pasted.reserve (snapshot.regions.size() + 1);

    // A snapshot may have regions but no header, for instance when they matched by their own label
    // under another group; a fresh header is made then.
    auto& group = pasted.emplace_back (snapshot.groupBlock ? *snapshot.groupBlock : SfzBlock());
    group.type = SfzHeaderType::group;
    group.setOpcode ("group_label", newName);

    // Relative sample paths depend on the file they were written in. They stay as text when
    // pasting into that same file, and are resolved when the destination is another file or has
    // none yet. Without a source file there is nothing to resolve against.
    const auto source = snapshot.sourceFile.getFullPathName();
    const auto resolve =
        source.isNotEmpty() && (document.sourceFile == juce::File() ||
                                ! library::platform_paths::samePath (source, document.sourceFile.getFullPathName()));

    for (const auto& region : snapshot.regions)
    {
        auto& block = pasted.emplace_back (region.block);
        // The old label would tie the region to its former group instead of the new header.
        block.removeOpcode ("group_label");

        if (resolve && block.hasOpcode ("sample"))
        {
            // Uses the default path recorded at copy time, since the destination may have a
            // different one or none.
            const auto file =
                resolveSampleFile (snapshot.sourceFile, region.defaultPath, block.getLastOpcodeValue ("sample"));
            // If no file results, the sample text stays as it was.
            if (file.getFullPathName().isNotEmpty())
                block.setOpcode ("sample", file.getFullPathName());
        }
    }

    // Asked of the snapshot, because the loop strips the link from the pasted header first. A
    // group that was not linked keeps its own sequence or random opcodes.
    const auto wasLinked = snapshot.groupBlock && snapshot.groupBlock->hasOpcode ("brevont_rr_group");
    for (auto& block : pasted)
    {
        block.removeOpcodes ({ "brevont_rr_family", "brevont_rr_copy" });
        if (wasLinked)
            block.removeOpcodes (linkedRoundRobinOpcodes());
    }

    return pasted;
}

// Finds the first header that matches, counting from 1 when a position is given. The result points
// into the document's blocks, so it must be used before they are moved or replaced.
const SfzBlock* findTargetHeader (const SfzDocument& document, const juce::String& target, int position)
{
    int count = 0;
    for (const auto& block : document.blocks)
    {
        if (block.type != SfzHeaderType::group)
            continue;

        ++count;
        if (position >= 1 ? count == position : nameOf (block).equalsIgnoreCase (target))
            return &block;
    }
    return nullptr;
}

// The pasted group takes the target's place in its round-robin family and tone group.
void takeOverFamily (std::vector<SfzBlock>& pasted, const SfzBlock& target)
{
    auto& group = pasted.front();
    for (const auto* name : { "brevont_rr_family", "brevont_rr_copy" })
        if (target.hasOpcode (name))
            group.setOpcode (name, target.getLastOpcodeValue (name));

    // A target outside any linked family has no place to hand over, so the pasted group's own
    // round robin stays.
    if (! target.hasOpcode ("brevont_rr_group"))
        return;

    // Positions on the regions would override the header's, and positions on the header could mix
    // with the target's, for example a sequence step beside a random range.
    for (auto& block : pasted)
        block.removeOpcodes (positionOpcodes());

    for (const auto& name : linkedRoundRobinOpcodes())
        if (target.hasOpcode (name))
            group.setOpcode (name, target.getLastOpcodeValue (name));
}
// An empty snapshot named by the trimmed name, or nothing for a blank one.
std::optional<SfzGroupClipboardSnapshot> startSnapshot (const SfzDocument& document, const juce::String& name)
{
    if (name.trim().isEmpty())
        return std::nullopt;

    SfzGroupClipboardSnapshot snapshot;
    snapshot.groupName = name.trim();
    // Kept so that pasteGroup can resolve relative samples later, when the source document may be
    // gone.
    snapshot.sourceFile = document.sourceFile;
    return snapshot;
}
} // namespace

std::optional<SfzGroupClipboardSnapshot> SfzGroupClipboard::copyGroup (const SfzDocument& document,
                                                                       const juce::String& name)
{
    auto started = startSnapshot (document, name);
    if (! started)
        return std::nullopt;

    auto& snapshot = *started;
    const auto& wanted = snapshot.groupName;

    const auto position = sfz_group_identity::getGroupIndex (wanted);
    // What has been seen so far in the walk; each region takes the values in force where it
    // stands.
    juce::String defaultPath, globalSample, groupName, groupSample;
    bool groupHasSample = false, inGroup = false;
    int groupCount = 0;

    for (const auto& block : document.blocks)
    {
        switch (block.type)
        {
            case SfzHeaderType::control:
                // A control header without a default path leaves the earlier one in force.
                if (block.hasOpcode ("default_path"))
                    defaultPath = block.getLastOpcodeValue ("default_path");
                break;

            case SfzHeaderType::global:
                if (block.hasOpcode ("sample"))
                    globalSample = block.getLastOpcodeValue ("sample");
                break;

            case SfzHeaderType::group:
                groupName = nameOf (block);
                // Overwritten at every header, so one group's sample never reaches the regions of
                // the next.
                groupHasSample = block.hasOpcode ("sample");
                groupSample = block.getLastOpcodeValue ("sample");
                ++groupCount;
                inGroup = position >= 1 ? groupCount == position : groupName.equalsIgnoreCase (wanted);
                // When several headers share the label, the regions of all of them are collected
                // and the last such header is kept.
                if (inGroup)
                    snapshot.groupBlock = block;
                break;

            case SfzHeaderType::region:
            {
                // By position, only the place under the header counts and a region's own label is
                // ignored.
                if (! (position >= 1 ? inGroup : blockBelongsToGroup (block, groupName, wanted)))
                    break;

                SfzGroupClipboardRegion region{ block, defaultPath };
                // The global header is not part of the snapshot, so a sample inherited from it
                // must be written on the region. A group that has a sample opcode hides the global
                // one, even if its value is empty.
                if (! region.block.hasOpcode ("sample"))
                    if (const auto inherited = groupHasSample ? groupSample : globalSample; inherited.isNotEmpty())
                        region.block.setOpcode ("sample", inherited);

                snapshot.regions.push_back (std::move (region));
                break;
            }

            case SfzHeaderType::unknown:
            default:
                break;
        }
    }

    return started;
}

std::optional<SfzGroupClipboardSnapshot> SfzGroupClipboard::copyWholeInstrumentAsGroup (const SfzDocument& document,
                                                                                        const juce::String& name)
{
    auto started = startSnapshot (document, name);
    if (! started)
        return std::nullopt;

    auto& snapshot = *started;
    const auto& wanted = snapshot.groupName;

    SfzBlock group;
    group.type = SfzHeaderType::group;
    juce::String defaultPath;

    for (const auto& block : document.blocks)
    {
        // Opcodes are added in order, not set by name, so repeated names survive and the last
        // still counts.
        if (block.type == SfzHeaderType::global)
            for (const auto& opcode : block.opcodes)
                group.addOpcode (opcode.name, opcode.value, opcode.lineNumber);
        else if (block.type == SfzHeaderType::control && block.hasOpcode ("default_path"))
            defaultPath = block.getLastOpcodeValue ("default_path");
        else if (block.type == SfzHeaderType::region)
            snapshot.regions.push_back ({ block, defaultPath });
    }

    if (snapshot.regions.empty())
        return std::nullopt;

    // Set after the global opcodes are in, so that a group label among them cannot win over the
    // requested name.
    group.setOpcode ("group_label", wanted);
    snapshot.groupBlock = std::move (group);
    return started;
}

bool SfzGroupClipboard::pasteGroup (SfzDocument& document, const SfzGroupClipboardSnapshot& snapshot,
                                    const juce::String& newName, const juce::String& targetName, SfzGroupPasteMode mode)
{
    const auto name = newName.trim();
    if (name.isEmpty() || snapshot.groupName.trim().isEmpty())
        return false;

    // Built from the still unchanged document, whose file decides how samples are written.
    auto pasted = makePastedBlocks (document, snapshot, name);

    if (mode != SfzGroupPasteMode::replace)
    {
        for (auto& block : pasted)
            document.blocks.push_back (std::move (block));
        return true;
    }

    const auto target = targetName.trim().isNotEmpty() ? targetName.trim() : name;
    const auto position = sfz_group_identity::getGroupIndex (target);
    // Must run before the loop below, which moves the blocks out and would leave the header empty.
    if (const auto* header = findTargetHeader (document, target, position))
        takeOverFamily (pasted, *header);

    std::vector<SfzBlock> blocks;
    blocks.reserve (document.blocks.size() + pasted.size());
    juce::String groupName;
    int groupCount = 0;
    bool placed = false;

    // The label is read before a block is moved, and the count is 0 until the first header, so
    // blocks ahead of it never match a position.
    for (auto& block : document.blocks)
    {
        if (block.type == SfzHeaderType::group)
        {
            groupName = nameOf (block);
            ++groupCount;
        }

        // By position 2, the second header and its regions match up to the third header; control
        // or global blocks among them do not match and are kept.
        const auto belongs =
            position >= 1
                ? (block.type == SfzHeaderType::group || block.type == SfzHeaderType::region) && groupCount == position
                : blockBelongsToGroup (block, groupName, target);
        if (! belongs)
        {
            blocks.push_back (std::move (block));
        }
        else if (! placed)
        {
            // The first matching block marks the spot for the whole paste; the remaining matches
            // are dropped.
            for (auto& pastedBlock : pasted)
                blocks.push_back (std::move (pastedBlock));
            placed = true;
        }
    }

    // No block matched the target, so the group goes to the end.
    if (! placed)
        for (auto& pastedBlock : pasted)
            blocks.push_back (std::move (pastedBlock));

    // The old list holds moved-from blocks by now, so the new one replaces it as a whole.
    document.replaceBlocks (std::move (blocks));
    return true;
}
} // namespace velmora::sfz
