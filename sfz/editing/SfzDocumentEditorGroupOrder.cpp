#include "sfz/editing/SfzDocumentEditor.h"

#include <algorithm>
#include <map>

namespace velmora::sfz
{
namespace
{
// A group header with the region blocks that directly follow it.
struct GroupSection
{
    int number = 0; // 1-based position of its header among the group headers
    int scope = 0;  // control and global headers before it; groups never move across one
    std::size_t firstBlock = 0;
    std::size_t endBlock = 0;
};

// The document's blocks in place: a block outside every section, or the slot of one section.
struct LayoutItem
{
    bool isSection = false;
    std::size_t index = 0; // block index, or section index
};

struct Layout
{
    std::vector<GroupSection> sections;
    std::vector<LayoutItem> items;
};

// False when a region stands after a non-group header once the first section has begun: it would be cut
// off from any group.
bool cutIntoSections (const SfzDocument& document, Layout& layout)
{
    int scope = 0;
    bool inSection = false;

    for (std::size_t i = 0; i < document.blocks.size(); ++i)
    {
        switch (document.blocks[i].type)
        {
            case SfzHeaderType::group:
            {
                GroupSection section;
                section.number = static_cast<int> (layout.sections.size()) + 1;
                section.scope = scope;
                section.firstBlock = i;
                section.endBlock = i + 1;
                layout.items.push_back ({ true, layout.sections.size() });
                layout.sections.push_back (section);
                inSection = true;
                break;
            }

            case SfzHeaderType::region:
                if (inSection)
                    layout.sections.back().endBlock = i + 1;
                else if (! layout.sections.empty())
                    return false;
                else
                    layout.items.push_back ({ false, i });
                break;

            case SfzHeaderType::control:
            case SfzHeaderType::global:
                ++scope;
                inSection = false;
                layout.items.push_back ({ false, i });
                break;

            case SfzHeaderType::unknown:
            default:
                inSection = false;
                layout.items.push_back ({ false, i });
                break;
        }
    }

    return ! layout.sections.empty();
}
} // namespace

bool SfzDocumentEditor::setDrumLayerOrders (SfzDocument& document, const std::vector<DrumLayerGroupOrder>& orders) const
{
    if (document.blocks.empty() || orders.empty())
        return false;

    std::map<int, DrumLayerGroupOrder> byGroup;
    for (const auto& order : orders)
    {
        if (order.groupIndex < 1 || order.drumNote < 0 || order.position < 0)
            return false;

        const auto [found, inserted] = byGroup.emplace (order.groupIndex, order);
        if (! inserted && ! (found->second == order))
            return false;
    }

    Layout layout;
    if (! cutIntoSections (document, layout))
        return false;

    // Sets by drum note, each listing its sections in document order.
    std::map<int, std::vector<std::size_t>> sets;
    std::size_t orderedSections = 0;
    for (std::size_t s = 0; s < layout.sections.size(); ++s)
    {
        if (const auto found = byGroup.find (layout.sections[s].number); found != byGroup.end())
        {
            sets[found->second.drumNote].push_back (s);
            ++orderedSections;
        }
    }

    if (orderedSections == 0 || orderedSections != byGroup.size())
        return false;

    std::vector<std::size_t> sectionInSlot (layout.sections.size());
    for (std::size_t s = 0; s < sectionInSlot.size(); ++s)
        sectionInSlot[s] = s;

    for (const auto& [note, slots] : sets)
    {
        auto sorted = slots;
        std::stable_sort (sorted.begin(), sorted.end(),
                          [&] (std::size_t a, std::size_t b) {
                              return byGroup.at (layout.sections[a].number).position <
                                     byGroup.at (layout.sections[b].number).position;
                          });

        for (std::size_t k = 0; k < slots.size(); ++k)
        {
            if (layout.sections[slots[k]].scope != layout.sections[sorted[k]].scope)
                return false;

            sectionInSlot[slots[k]] = sorted[k];
        }
    }

    // Every check has passed: only now are the blocks moved into their new order.
    std::vector<SfzBlock> blocks;
    blocks.reserve (document.blocks.size());
    for (const auto& item : layout.items)
    {
        if (! item.isSection)
        {
            blocks.push_back (std::move (document.blocks[item.index]));
            continue;
        }

        const auto& section = layout.sections[sectionInSlot[item.index]];
        for (auto b = section.firstBlock; b < section.endBlock; ++b)
            blocks.push_back (std::move (document.blocks[b]));
    }

    document.replaceBlocks (std::move (blocks));
    return true;
}
} // namespace velmora::sfz
