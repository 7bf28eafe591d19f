#include "sfz/document/SfzOpcodeIndex.h"

namespace velmora::sfz
{
SfzOpcodeIndex::SfzOpcodeIndex (const SfzOpcodeIndex& other)
    : pool (other.pool), entries (other.entries),
      extra (other.extra != nullptr ? std::make_unique<Extra> (*other.extra) : nullptr)
{
}

SfzOpcodeIndex& SfzOpcodeIndex::operator= (const SfzOpcodeIndex& other)
{
    if (this != &other)
    {
        pool = other.pool;
        entries = other.entries;
        extra = other.extra != nullptr ? std::make_unique<Extra> (*other.extra) : nullptr;
    }

    return *this;
}

SfzOpcodeIndex::~SfzOpcodeIndex() = default;

std::size_t SfzOpcodeIndex::findEntry (std::string_view name) const noexcept
{
    if (! isHashed())
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (sameText (nameOf (entries[i]).bytes(), name))
                return i;

        return entries.size();
    }

    const auto& slots = extra->slots;
    const auto mask = slots.size() - 1;
    for (auto slot = hashOfText (name) & mask;; slot = (slot + 1) & mask)
    {
        const auto stored = slots[slot];
        if (stored == emptySlot)
            return entries.size();

        if (sameText (nameOf (entries[stored - 1]).bytes(), name))
            return stored - 1;
    }
}

void SfzOpcodeIndex::setPosition (const juce::String& name, std::size_t numBytes, std::size_t position)
{
    const std::string_view text (name.getCharPointer().getAddress(), numBytes);
    if (const auto found = findEntry (text); found < entries.size())
    {
        entries[found].position = static_cast<std::uint32_t> (position);
        return;
    }

    addOwnName (name, numBytes, position);
}

void SfzOpcodeIndex::addOwnName (const juce::String& name, std::size_t numBytes, std::size_t position)
{
    jassert (findEntry ({ name.getCharPointer().getAddress(), numBytes }) == entries.size());

    if (extra == nullptr)
        extra = std::make_unique<Extra>();

    const std::string_view text (name.getCharPointer().getAddress(), numBytes);
    extra->owned.push_back ({ name, static_cast<std::uint32_t> (numBytes), hashOfText (text) });
    addEntry (
        { ownedName | static_cast<std::uint32_t> (extra->owned.size() - 1), static_cast<std::uint32_t> (position) });
}

void SfzOpcodeIndex::setPosition (const_iterator entry, std::size_t position) noexcept
{
    entries[entry.at].position = static_cast<std::uint32_t> (position);
}

std::size_t SfzOpcodeIndex::appendPooled (std::uint32_t nameInPool, std::size_t position)
{
    return addEntry ({ nameInPool, static_cast<std::uint32_t> (position) });
}

std::size_t SfzOpcodeIndex::addEntry (Slot slot)
{
    entries.push_back (slot);

    // The slot table stays at most half full, so a probe ends quickly at a free slot.
    if (entries.size() > maxScannedEntries)
    {
        if (extra == nullptr)
            extra = std::make_unique<Extra>();

        if (entries.size() * 2 > extra->slots.size())
            rebuildSlots();
        else
            insertSlot (entries.size() - 1);
    }

    return entries.size() - 1;
}

void SfzOpcodeIndex::erase (std::string_view name)
{
    const auto position = findEntry (name);
    if (position >= entries.size())
        return;

    // A name of the index's own goes too; the entry of the name that takes its place follows it.
    if (const auto doomed = entries[position].name; (doomed & ownedName) != 0)
    {
        auto& owned = extra->owned;
        const auto last = ownedName | static_cast<std::uint32_t> (owned.size() - 1);

        if (doomed != last)
        {
            owned[doomed & ~ownedName] = std::move (owned.back());
            for (auto& entry : entries)
                if (entry.name == last)
                    entry.name = doomed;
        }

        owned.pop_back();
    }

    if (position + 1 != entries.size())
        entries[position] = entries.back();

    entries.pop_back();

    // Removal is rare (an editor dropping opcodes), so the slots are simply laid out afresh.
    if (isHashed())
        rebuildSlots();
}

void SfzOpcodeIndex::remapPositions (const std::uint32_t* newPositionOf, std::size_t numPositions)
{
    std::size_t kept = 0;
    auto droppedOwnName = false;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto entry = entries[i];
        const auto moved = entry.position < numPositions ? newPositionOf[entry.position] : removedPosition;
        if (moved == removedPosition)
        {
            droppedOwnName = droppedOwnName || (entry.name & ownedName) != 0;
            continue;
        }

        entries[kept++] = { entry.name, moved };
    }

    if (kept == entries.size())
        return;

    entries.resize (kept);

    // The index's own names that still have an entry keep their order; the others go.
    if (droppedOwnName)
    {
        auto& owned = extra->owned;
        std::vector<std::uint32_t> renumbered (owned.size(), removedPosition);
        for (const auto& entry : entries)
            if ((entry.name & ownedName) != 0)
                renumbered[entry.name & ~ownedName] = 0;

        std::size_t next = 0;
        for (std::size_t i = 0; i < owned.size(); ++i)
        {
            if (renumbered[i] == removedPosition)
                continue;

            renumbered[i] = static_cast<std::uint32_t> (next);
            if (next != i)
                owned[next] = std::move (owned[i]);
            ++next;
        }
        owned.resize (next);

        for (auto& entry : entries)
            if ((entry.name & ownedName) != 0)
                entry.name = ownedName | renumbered[entry.name & ~ownedName];
    }

    if (isHashed())
        rebuildSlots();
}

void SfzOpcodeIndex::clear() noexcept
{
    pool.reset();
    entries.clear();
    extra.reset();
}

void SfzOpcodeIndex::reserve (std::size_t numNames)
{
    entries.reserve (numNames);
}

void SfzOpcodeIndex::reserveOwnNames (std::size_t numNames)
{
    entries.reserve (numNames);
    if (extra == nullptr)
        extra = std::make_unique<Extra>();

    extra->owned.reserve (numNames);
}

bool SfzOpcodeIndex::operator== (const SfzOpcodeIndex& other) const
{
    if (size() != other.size())
        return false;

    for (const auto& entry : entries)
        if (const auto found = other.findEntry (nameOf (entry).bytes());
            found >= other.entries.size() || other.entries[found].position != entry.position)
            return false;

    return true;
}

void SfzOpcodeIndex::rebuildSlots()
{
    if (entries.size() <= maxScannedEntries)
    {
        if (extra != nullptr)
            extra->slots.clear();

        return;
    }

    std::size_t numSlots = 64;
    while (numSlots < entries.size() * 2)
        numSlots *= 2;

    extra->slots.assign (numSlots, emptySlot);

    for (std::size_t i = 0; i < entries.size(); ++i)
        insertSlot (i);
}

void SfzOpcodeIndex::insertSlot (std::size_t entryIndex) noexcept
{
    auto& slots = extra->slots;
    const auto mask = slots.size() - 1;
    auto slot = nameOf (entries[entryIndex]).hash & mask;

    while (slots[slot] != emptySlot)
        slot = (slot + 1) & mask;

    slots[slot] = static_cast<std::uint32_t> (entryIndex + 1);
}
} // namespace velmora::sfz
