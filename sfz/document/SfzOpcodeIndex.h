#pragma once

#include "sfz/document/SfzTextBytes.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora::sfz
{
/** The UTF-8 bytes of the text, without a copy; valid while the string lives. */
inline std::string_view utf8BytesOf (const juce::String& text) noexcept
{
    const auto* bytes = text.getCharPointer().getAddress();
    return { bytes, std::strlen (bytes) };
}

/** A block's index from opcode name (its UTF-8 text) to the position of the name's last occurrence.
    A hash map in a flat list: the entries live in one vector, in no particular order, and a table of
    slots into it is kept only once a block holds more names than a short scan reads quickly, so a
    typical region block costs one allocation for its index. Lookups take std::string_view, so a
    caller's text needs no copy.

    An entry names its name by number, 8 bytes an entry: a name of a NamePool that the blocks of one
    parse share (held once per block, so a parsed opcode costs its index no reference count), a name
    registered for the life of the process (the names the writers set on thousands of blocks: no copy
    and no hash per entry), or a name the index keeps itself (any other added through SfzBlock's member
    functions). Plain value, no locks; a shared pool is never changed once a parse has handed it out,
    and a registered name never changes. */
class SfzOpcodeIndex
{
public:
    /** A normalised opcode name with its length and hash. */
    struct Name
    {
        juce::String text;
        std::uint32_t numBytes = 0; // of text, in UTF-8
        std::uint32_t hash = 0;     // hashOfText of those bytes

        std::string_view bytes() const noexcept { return { text.getCharPointer().getAddress(), numBytes }; }
    };

    /** Distinct normalised names, each once, that the blocks of one parse refer to by position. */
    struct NamePool
    {
        std::vector<Name> names;
    };

    /** A name registered once for the whole process: its text, length and hash are made once, and a
        block refers to it by number. Registering is thread-safe; names a program writes are a few
        hundred, and past a fixed number of distinct names (far beyond them) registration gives none. */
    class RegisteredName
    {
    public:
        RegisteredName() = default;

        /** Registers the name, which must be in the normal form (trimmed, lower case, not empty). */
        explicit RegisteredName (const juce::String& normalisedName);

        const juce::String& text() const noexcept { return name; }

        /** The registration's number, or `none` when the registry was full. */
        std::uint32_t id() const noexcept { return number; }

        static constexpr std::uint32_t none = 0xffffffffu;

    private:
        juce::String name;
        std::uint32_t number = none;
    };

    /** The number of the registered name with these bytes (normalised), registering it when it is new;
        RegisteredName::none when the registry is full. */
    static std::uint32_t registerName (std::string_view normalisedName);

    /** The registered name of the number registerName() gave. */
    static const Name& registeredName (std::uint32_t id) noexcept;

    /** How many names are registered: their numbers run from 0 up to this, which only grows. A block
        holds only numbers registered before it was given them, so all of them are below this. */
    static std::uint32_t registeredCount() noexcept;

    /** Registered numbers modulo 128 as bits: a set that may hold a number has its bit. */
    struct RegisteredBits
    {
        std::uint64_t words[2] = {};

        void add (std::uint32_t id) noexcept { words[(id >> 6) & 1] |= std::uint64_t{ 1 } << (id & 63); }
        bool mayHold (std::uint32_t id) const noexcept { return (words[(id >> 6) & 1] >> (id & 63)) & 1; }
        bool overlaps (const RegisteredBits& other) const noexcept
        {
            return ((words[0] & other.words[0]) | (words[1] & other.words[1])) != 0;
        }
    };

    /** What an iterator points at: the name and the position of its last occurrence. */
    struct Entry
    {
        const juce::String& first;
        std::size_t second;
    };

    class const_iterator
    {
    public:
        struct Arrow
        {
            Entry entry;
            const Entry* operator->() const noexcept { return &entry; }
        };

        const_iterator (const SfzOpcodeIndex& owner, std::size_t entryIndex) noexcept : index (&owner), at (entryIndex)
        {
        }

        Entry operator*() const noexcept
        {
            return { index->nameOf (index->entries[at]).text, index->entries[at].position };
        }
        Arrow operator->() const noexcept { return { **this }; }

        const_iterator& operator++() noexcept
        {
            ++at;
            return *this;
        }

        bool operator== (const const_iterator& other) const noexcept { return at == other.at && index == other.index; }
        bool operator!= (const const_iterator& other) const noexcept { return ! (*this == other); }

    private:
        friend class SfzOpcodeIndex;
        const SfzOpcodeIndex* index;
        std::size_t at;
    };

    using iterator = const_iterator;

    SfzOpcodeIndex() = default;
    SfzOpcodeIndex (const SfzOpcodeIndex& other);
    SfzOpcodeIndex& operator= (const SfzOpcodeIndex& other);
    SfzOpcodeIndex (SfzOpcodeIndex&&) noexcept = default;
    SfzOpcodeIndex& operator= (SfzOpcodeIndex&&) noexcept = default;
    ~SfzOpcodeIndex();

    const_iterator begin() const noexcept { return { *this, 0 }; }
    const_iterator end() const noexcept { return { *this, entries.size() }; }

    std::size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }

    const_iterator find (std::string_view name) const noexcept { return { *this, findEntry (name) }; }
    std::size_t count (std::string_view name) const noexcept { return findEntry (name) < entries.size() ? 1 : 0; }

    /** Points the name's entry at the position, adding the entry (with a reference to the name's text)
        when the name is new. The name must be in its normalised form; numBytes is its UTF-8 length. */
    void setPosition (const juce::String& name, std::size_t numBytes, std::size_t position);

    /** setPosition for a name the caller has just found absent: adds its entry without looking again. */
    void addOwnName (const juce::String& name, std::size_t numBytes, std::size_t position);

    /** True when lookups scan the entries by registered number (a block of registered names alone, too
        long for a scan of texts): a caller holding a name's number then finds it faster by number. */
    bool scansByNumber() const noexcept { return ! isHashed() && entries.size() > maxScannedEntries; }

    /** True when the predicate accepts the UTF-8 bytes of any name in the index. */
    template <typename Predicate>
    bool anyName (Predicate&& accepts) const
    {
        for (const auto& entry : entries)
            if (accepts (nameOf (entry).bytes()))
                return true;

        return false;
    }

    /** For an index that scansByNumber() (registered names alone): true when the predicate accepts the
        number and UTF-8 bytes of any name in the index. */
    template <typename Predicate>
    bool anyRegisteredName (Predicate&& accepts) const
    {
        jassert (scansByNumber());
        for (const auto& entry : entries)
        {
            const auto id = entry.name & ~registeredEntry;
            if (accepts (id, registeredName (id).bytes()))
                return true;
        }

        return false;
    }

    /** For an index that scansByNumber() (registered names alone): false when it surely holds none of
        the registered numbers whose bits are set (it may hold one when true). No entry is read. */
    bool mayHoldAnyRegistered (const RegisteredBits& numbers) const noexcept
    {
        jassert (scansByNumber());
        return registered.overlaps (numbers);
    }

    /** The entry of a registered name (as find() of its text would find it), or end(). */
    const_iterator findRegistered (std::uint32_t id) const noexcept { return { *this, findRegisteredEntry (id) }; }

    /** True when the index holds any of these registered names (RegisteredName::none holds none): one
        scan of the entries for an index that scansByNumber(), a lookup per name for any other. */
    bool holdsAnyRegistered (const std::uint32_t* ids, std::size_t numIds) const noexcept;

    /** Adds an entry for a registered name the caller has just found absent. */
    void addRegisteredName (std::uint32_t id, std::size_t position);

    /** addRegisteredName for names (none of them absent from the registry, none twice) at the positions
        firstPosition, firstPosition + 1, ...: the entries and the slot table grow once. */
    void addRegisteredNames (const std::uint32_t* ids, std::size_t count, std::size_t firstPosition);

    /** Points the entry found by find() at another position. */
    void setPosition (const_iterator entry, std::size_t position) noexcept;

    /** Removes the name's entry, if any; the other entries may change order. */
    void erase (std::string_view name);

    /** A position that remapPositions() drops. */
    static constexpr std::uint32_t removedPosition = 0xffffffffu;

    /** After opcodes were removed from the block in one pass: each entry's position p becomes
        newPositionOf[p], and an entry mapped to removedPosition goes (with its name, when the index owns
        it). One walk of the entries and at most one new slot table, however many names went. */
    void remapPositions (const std::uint32_t* newPositionOf, std::size_t numPositions);

    void clear() noexcept;

    /** Makes room for this many names without further allocation. */
    void reserve (std::size_t numNames);

    /** Makes room for this many names added through SfzBlock's member functions, for a block about to
        be filled by a writer rather than by a parse. Names of the index's own get their room as they
        come (the writers' names are mostly registered). */
    void reserveOwnNames (std::size_t numNames);

    /** Equal when both map the same names to the same positions, in whatever order. */
    bool operator== (const SfzOpcodeIndex& other) const;

    /** For a parser filling a new block: the pool whose names appendPooled() refers to, given before
        any entry is added. The parser may add names to the pool while it runs; the names already in it
        never change. */
    void sharePool (std::shared_ptr<const NamePool> namePool) noexcept
    {
        jassert (entries.empty());
        pool = std::move (namePool);
    }

    /** Adds an entry for the pool's name, which the caller knows is not in the index yet; returns the
        entry's number for setEntryPosition(). */
    std::size_t appendPooled (std::uint32_t nameInPool, std::size_t position);

    /** Points an entry that appendPooled() returned at another position. */
    void setEntryPosition (std::size_t entryNumber, std::size_t position) noexcept
    {
        entries[entryNumber].position = static_cast<std::uint32_t> (position);
    }

private:
    // Up to this many names a scan comparing lengths first beats hashing the name. A block of registered
    // names alone (what the writers make) is scanned by number, which stays cheap for more names than a
    // slot table costs to make and free.
    static constexpr std::size_t maxScannedEntries = 16;
    static constexpr std::size_t maxScannedRegisteredEntries = 64;
    static constexpr std::uint32_t emptySlot = 0;
    static constexpr std::uint32_t ownedName = 0x80000000u;      // set in Slot::name for a name of `owned`
    static constexpr std::uint32_t registeredEntry = 0x40000000u; // set (alone) for a registered name

    struct Slot
    {
        std::uint32_t name;     // position in the pool, ownedName | position in `owned`, or registeredEntry | id
        std::uint32_t position; // of the name's last occurrence in the block
    };

    // What few blocks need: names not from a shared pool, and the hash table of a large block.
    struct Extra
    {
        std::vector<Name> owned;
        std::vector<std::uint32_t> slots; // entry index + 1, emptySlot when free; a power of two long or empty
    };

    const Name& nameOf (const Slot& slot) const noexcept
    {
        if ((slot.name & ownedName) != 0)
            return extra->owned[slot.name & ~ownedName];

        return (slot.name & registeredEntry) != 0 ? registeredName (slot.name & ~registeredEntry)
                                                  : pool->names[slot.name];
    }

    bool isHashed() const noexcept { return extra != nullptr && ! extra->slots.empty(); }
    std::size_t findEntry (std::string_view name) const noexcept;
    std::size_t findRegisteredEntry (std::uint32_t id) const noexcept;
    std::size_t addEntry (Slot slot);
    void rebuildSlots();
    void makeSlots (std::size_t numNames);
    bool scansRegisteredNames() const noexcept;
    bool staysScanned (const Slot& added) const noexcept;
    void insertSlot (std::size_t entryIndex) noexcept;

    /** True when every entry is a registered name (no pool, no names of the index's own), so that
        `registered` answers for the whole index. */
    bool holdsRegisteredNamesAlone() const noexcept
    {
        return pool == nullptr && (extra == nullptr || extra->owned.empty());
    }

    void noteRegistered (const Slot& slot) noexcept
    {
        if ((slot.name & (ownedName | registeredEntry)) == registeredEntry)
            registered.add (slot.name & ~registeredEntry);
    }

    std::shared_ptr<const NamePool> pool;
    std::vector<Slot> entries;
    std::unique_ptr<Extra> extra;
    // Registered numbers modulo 128 that may have an entry: set for every registered entry added, and
    // cleared only when the index is cleared or laid out again, so a clear bit means the name is absent.
    RegisteredBits registered;
};
} // namespace velmora::sfz
