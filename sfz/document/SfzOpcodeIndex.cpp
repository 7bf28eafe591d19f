#include "sfz/document/SfzOpcodeIndex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace velmora::sfz
{
namespace
{
/** The registered names: filled in chunks that never move, so a name once read stays where it is while
    others are added. Looking a name up by number takes no lock; registering one does. */
struct NameRegistry
{
    static constexpr std::size_t chunkSize = 1024;
    static constexpr std::size_t maxChunks = 64;

    std::mutex lock;
    std::array<std::unique_ptr<SfzOpcodeIndex::Name[]>, maxChunks> chunks;
    std::unordered_map<std::string_view, std::uint32_t> numbers; // keyed by the stored texts
    std::uint32_t count = 0;
    std::atomic<std::uint32_t> published{ 0 }; // count, for readers without the lock
};

NameRegistry& nameRegistry()
{
    // Never destroyed: blocks of static documents may still name registered names at exit.
    static auto* registry = new NameRegistry();
    return *registry;
}
} // namespace

std::uint32_t SfzOpcodeIndex::registerName (std::string_view normalisedName)
{
    auto& registry = nameRegistry();
    const std::scoped_lock lock (registry.lock);

    if (const auto found = registry.numbers.find (normalisedName); found != registry.numbers.end())
        return found->second;

    const auto id = registry.count;
    if (normalisedName.empty() || id >= NameRegistry::chunkSize * NameRegistry::maxChunks)
        return RegisteredName::none;

    auto& chunk = registry.chunks[id / NameRegistry::chunkSize];
    if (chunk == nullptr)
        chunk = std::make_unique<Name[]> (NameRegistry::chunkSize);

    auto& name = chunk[id % NameRegistry::chunkSize];
    name.text = juce::String (juce::CharPointer_UTF8 (normalisedName.data()),
                              juce::CharPointer_UTF8 (normalisedName.data() + normalisedName.size()));
    name.numBytes = static_cast<std::uint32_t> (normalisedName.size());
    name.hash = hashOfText (normalisedName);
    registry.numbers.emplace (name.bytes(), id);
    ++registry.count;
    registry.published.store (registry.count, std::memory_order_release);
    return id;
}

std::uint32_t SfzOpcodeIndex::registeredCount() noexcept
{
    return nameRegistry().published.load (std::memory_order_acquire);
}

const SfzOpcodeIndex::Name& SfzOpcodeIndex::registeredName (std::uint32_t id) noexcept
{
    return nameRegistry().chunks[id / NameRegistry::chunkSize][id % NameRegistry::chunkSize];
}

SfzOpcodeIndex::RegisteredName::RegisteredName (const juce::String& normalisedName)
    : name (normalisedName), number (registerName (utf8BytesOf (normalisedName)))
{
    jassert (normalisedName.isNotEmpty());
    if (number != none)
        name = registeredName (number).text; // the registry's text, shared by every block that names it
}

SfzOpcodeIndex::SfzOpcodeIndex (const SfzOpcodeIndex& other)
    : pool (other.pool), entries (other.entries),
      extra (other.extra != nullptr ? std::make_unique<Extra> (*other.extra) : nullptr), registered (other.registered)
{
}

SfzOpcodeIndex& SfzOpcodeIndex::operator= (const SfzOpcodeIndex& other)
{
    if (this != &other)
    {
        pool = other.pool;
        entries = other.entries;
        extra = other.extra != nullptr ? std::make_unique<Extra> (*other.extra) : nullptr;
        registered = other.registered;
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

std::size_t SfzOpcodeIndex::findRegisteredEntry (std::uint32_t id) const noexcept
{
    // Registered names are distinct texts, so another registered entry is another name; a name of the
    // pool or of the index's own may still spell this one.
    const auto key = registeredEntry | id;

    // Without a pool and without names of its own, every entry is a registered name.
    if (holdsRegisteredNamesAlone())
    {
        if (! registered.mayHold (id))
            return entries.size();


        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == key)
                return i;

        return entries.size();
    }

    const auto& name = registeredName (id);
    const auto holds = [&] (const Slot& entry)
    {
        if (entry.name == key)
            return true;

        if ((entry.name & (ownedName | registeredEntry)) == registeredEntry)
            return false;

        return sameText (nameOf (entry).bytes(), name.bytes());
    };

    if (! isHashed())
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (holds (entries[i]))
                return i;

        return entries.size();
    }

    const auto& slots = extra->slots;
    const auto mask = slots.size() - 1;
    for (auto slot = name.hash & mask;; slot = (slot + 1) & mask)
    {
        const auto stored = slots[slot];
        if (stored == emptySlot)
            return entries.size();

        if (holds (entries[stored - 1]))
            return stored - 1;
    }
}

bool SfzOpcodeIndex::holdsAnyRegistered (const std::uint32_t* ids, std::size_t numIds) const noexcept
{
    const auto isNone = [] (std::uint32_t id) { return id == RegisteredName::none; };
    if (! scansByNumber())
    {
        for (std::size_t k = 0; k < numIds; ++k)
            if (! isNone (ids[k]) && findRegisteredEntry (ids[k]) < entries.size())
                return true;

        return false;
    }

    // Every entry is a registered name here, and none of them is `none`.
    if (std::none_of (ids, ids + numIds, [this] (std::uint32_t id) { return id != RegisteredName::none && registered.mayHold (id); }))
        return false;

    for (const auto& entry : entries)
        for (std::size_t k = 0; k < numIds; ++k)
            if (! isNone (ids[k]) && entry.name == (registeredEntry | ids[k]))
                return true;

    return false;
}

void SfzOpcodeIndex::addRegisteredName (std::uint32_t id, std::size_t position)
{
    jassert (findRegisteredEntry (id) == entries.size());
    addEntry ({ registeredEntry | id, static_cast<std::uint32_t> (position) });
}

void SfzOpcodeIndex::addRegisteredNames (const std::uint32_t* ids, std::size_t count, std::size_t firstPosition)
{
    const auto wasHashed = isHashed();
    const auto firstEntry = entries.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        jassert (findRegisteredEntry (ids[i]) == entries.size());
        const Slot slot{ registeredEntry | ids[i], static_cast<std::uint32_t> (firstPosition + i) };
        entries.push_back (slot);
        noteRegistered (slot);
    }

    // What addEntry makes of the names one by one: a hashed index stays hashed, and a scanned one is
    // hashed once it is past the scan length, unless it holds registered names alone, few enough to scan.
    if (wasHashed)
    {
        if (entries.size() * 2 > extra->slots.size())
            rebuildSlots();
        else
            for (auto i = firstEntry; i < entries.size(); ++i)
                insertSlot (i);
        return;
    }

    if (entries.size() <= maxScannedEntries || scansRegisteredNames())
        return;

    if (extra == nullptr)
        extra = std::make_unique<Extra>();
    makeSlots (entries.size());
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
    noteRegistered (slot);

    // The slot table stays at most half full, so a probe ends quickly at a free slot.
    if (isHashed() || (entries.size() > maxScannedEntries && ! staysScanned (slot)))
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
    registered = {};
}

void SfzOpcodeIndex::reserve (std::size_t numNames)
{
    entries.reserve (numNames);
}

void SfzOpcodeIndex::reserveOwnNames (std::size_t numNames)
{
    entries.reserve (numNames);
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

bool SfzOpcodeIndex::staysScanned (const Slot& added) const noexcept
{
    // An index past the scan length without a slot table holds registered names alone, so only the
    // entry just added needs a look, but for the first step past that length.
    if ((added.name & (ownedName | registeredEntry)) != registeredEntry || entries.size() > maxScannedRegisteredEntries)
        return false;

    return entries.size() > maxScannedEntries + 1 || scansRegisteredNames();
}

bool SfzOpcodeIndex::scansRegisteredNames() const noexcept
{
    if (pool != nullptr || (extra != nullptr && ! extra->owned.empty()) || entries.size() > maxScannedRegisteredEntries)
        return false;

    return std::all_of (entries.begin(), entries.end(),
                        [] (const Slot& entry) { return (entry.name & (ownedName | registeredEntry)) == registeredEntry; });
}

void SfzOpcodeIndex::rebuildSlots()
{
    if (entries.size() <= maxScannedEntries || scansRegisteredNames())
    {
        if (extra != nullptr)
            extra->slots.clear();

        return;
    }

    makeSlots (entries.size());
}

void SfzOpcodeIndex::makeSlots (std::size_t numNames)
{
    std::size_t numSlots = 64;
    while (numSlots < std::max (numNames, entries.size()) * 2)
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
