#pragma once

#include "sfz/document/SfzDocument.h"

#include <vector>

namespace velmora::engine
{
inline bool isMasterBlock (const sfz::SfzBlock& block)
{
    return block.type == sfz::SfzHeaderType::unknown && block.headerWord == "master";
}

/** Per block of a save's source document, the group and master blocks (or -1) whose scope it lies in: a
    group lasts until the next group, master or global; a master until the next master or global. Built
    on the thread that saves; allocates. */
struct SfzSaveSourceScopes
{
    std::vector<int> groupOf, masterOf;
    std::vector<int> regionBlocks; // block index of each region block, in order

    explicit SfzSaveSourceScopes (const sfz::SfzDocument& source)
    {
        auto group = -1, master = -1;
        for (int i = 0; i < (int) source.blocks.size(); ++i)
        {
            const auto& block = source.blocks[(size_t) i];
            if (block.type == sfz::SfzHeaderType::global)
                group = master = -1;
            else if (isMasterBlock (block))
                group = -1, master = i;
            else if (block.type == sfz::SfzHeaderType::group)
                group = i;
            else if (block.type == sfz::SfzHeaderType::region)
                regionBlocks.push_back (i);

            groupOf.push_back (group);
            masterOf.push_back (master);
        }
    }

    /** The source block of a compiled region's block ordinal, or -1. */
    int regionBlockAt (int ordinal) const
    {
        return ordinal >= 0 && ordinal < (int) regionBlocks.size() ? regionBlocks[(size_t) ordinal] : -1;
    }
};
} // namespace velmora::engine
