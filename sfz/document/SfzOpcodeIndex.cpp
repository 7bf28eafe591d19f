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

/** The entry's text equals the name. The entry's length is not stored, so its bytes are compared up
    to its terminating zero, which also ends the comparison when the name is longer. */
bool holds (const juce::String& entry, std::string_view name) noexcept
{
    const auto* text = entry.getCharPointer().getAddress();
    for (std::size_t i = 0; i < name.size(); ++i)
        if (text[i] == 0 || text[i] != name[i])
            return false;

    return text[name.size()] == 0;
}
} // namespace

std::size_t SfzOpcodeIndex::findPosition (std::string_view name) const noexcept
{
    if (slots.empty())
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (holds (entries[i].first, name))
                return i;

        return entries.size();
    }

    const auto mask = slots.size() - 1;
    for (auto slot = hashOf (name) & mask;; slot = (slot + 1) & mask)
    {
        const auto stored = slots[slot];
        if (stored == emptySlot)
            return entries.size();

        if (holds (entries[stored - 1].first, name))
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

    return addEntry (juce::String (juce::CharPointer_UTF8 (name.data()), name.size()), name);
}

std::size_t& SfzOpcodeIndex::positionFor (const juce::String& name, std::size_t numBytes)
{
    const std::string_view text (name.getCharPointer().getAddress(), numBytes);
    if (const auto position = findPosition (text); position < entries.size())
        return entries[position].second;

    return addEntry (name, text);
}

std::size_t& SfzOpcodeIndex::addEntry (juce::String name, std::string_view text)
{
    entries.emplace_back (std::move (name), std::size_t{ 0 });

    // The slot table stays at most half full, so a probe ends quickly at a free slot.
    if (entries.size() > maxScannedEntries)
    {
        if (entries.size() * 2 > slots.size())
            rebuildSlots();
        else
            insertSlot (entries.size() - 1, text);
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
        if (const auto found = other.find (utf8BytesOf (name)); found == other.end() || found->second != position)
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
        insertSlot (i, utf8BytesOf (entries[i].first));
}

void SfzOpcodeIndex::insertSlot (std::size_t entryIndex, std::string_view text) noexcept
{
    const auto mask = slots.size() - 1;
    auto slot = hashOf (text) & mask;

    while (slots[slot] != emptySlot)
        slot = (slot + 1) & mask;

    slots[slot] = static_cast<std::uint32_t> (entryIndex + 1);
}
} // namespace velmora::sfz
