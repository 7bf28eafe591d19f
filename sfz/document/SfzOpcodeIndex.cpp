#include "sfz/document/SfzOpcodeIndex.h"

#include <functional>

namespace velmora::sfz
{
namespace
{
std::size_t hashOf (std::string_view name) noexcept
{
    return std::hash<std::string_view>{}(name);
}
} // namespace

std::size_t SfzOpcodeIndex::findPosition (std::string_view name) const noexcept
{
    if (slots.empty())
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first.size() == name.size() && std::string_view (entries[i].first) == name)
                return i;

        return entries.size();
    }

    const auto mask = slots.size() - 1;
    for (auto slot = hashOf (name) & mask;; slot = (slot + 1) & mask)
    {
        const auto stored = slots[slot];
        if (stored == emptySlot)
            return entries.size();

        if (std::string_view (entries[stored - 1].first) == name)
            return stored - 1;
    }
}

SfzOpcodeIndex::iterator SfzOpcodeIndex::find (std::string_view name) noexcept
{
    return entries.begin() + static_cast<std::ptrdiff_t> (findPosition (name));
}

SfzOpcodeIndex::const_iterator SfzOpcodeIndex::find (std::string_view name) const noexcept
{
    return entries.begin() + static_cast<std::ptrdiff_t> (findPosition (name));
}

std::size_t& SfzOpcodeIndex::operator[] (std::string_view name)
{
    if (const auto position = findPosition (name); position < entries.size())
        return entries[position].second;

    entries.emplace_back (std::string (name), std::size_t{ 0 });

    // The slot table stays at most half full, so a probe ends quickly at a free slot.
    if (entries.size() > maxScannedEntries)
    {
        if (entries.size() * 2 > slots.size())
            rebuildSlots();
        else
            insertSlot (entries.size() - 1);
    }

    return entries.back().second;
}

void SfzOpcodeIndex::erase (std::string_view name)
{
    const auto position = findPosition (name);
    if (position >= entries.size())
        return;

    if (position + 1 != entries.size())
        entries[position] = std::move (entries.back());

    entries.pop_back();

    // Removal is rare (an editor dropping opcodes), so the slots are simply laid out afresh.
    if (! slots.empty())
        rebuildSlots();
}

void SfzOpcodeIndex::clear() noexcept
{
    entries.clear();
    slots.clear();
}

void SfzOpcodeIndex::reserve (std::size_t numNames)
{
    entries.reserve (numNames);
}

bool SfzOpcodeIndex::operator== (const SfzOpcodeIndex& other) const
{
    if (size() != other.size())
        return false;

    for (const auto& [name, position] : entries)
        if (const auto found = other.find (name); found == other.end() || found->second != position)
            return false;

    return true;
}

void SfzOpcodeIndex::rebuildSlots()
{
    if (entries.size() <= maxScannedEntries)
    {
        slots.clear();
        return;
    }

    std::size_t numSlots = 64;
    while (numSlots < entries.size() * 2)
        numSlots *= 2;

    slots.assign (numSlots, emptySlot);

    for (std::size_t i = 0; i < entries.size(); ++i)
        insertSlot (i);
}

void SfzOpcodeIndex::insertSlot (std::size_t entryIndex) noexcept
{
    const auto mask = slots.size() - 1;
    auto slot = hashOf (entries[entryIndex].first) & mask;

    while (slots[slot] != emptySlot)
        slot = (slot + 1) & mask;

    slots[slot] = static_cast<std::uint32_t> (entryIndex + 1);
}
} // namespace velmora::sfz
