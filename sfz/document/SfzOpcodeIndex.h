#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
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
    typical region block costs one allocation for its index instead of one per name. Lookups take
    std::string_view, so a caller's text needs no copy; an entry shares its name's text with the
    opcode it came from (a juce::String, so a block's index costs 16 bytes a name). Plain value, no
    locks. */
class SfzOpcodeIndex
{
public:
    using value_type = std::pair<juce::String, std::size_t>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    iterator begin() noexcept { return entries.begin(); }
    iterator end() noexcept { return entries.end(); }
    const_iterator begin() const noexcept { return entries.begin(); }
    const_iterator end() const noexcept { return entries.end(); }

    std::size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }

    iterator find (std::string_view name) noexcept;
    const_iterator find (std::string_view name) const noexcept;
    std::size_t count (std::string_view name) const noexcept { return find (name) != end() ? 1 : 0; }

    /** The position stored for the name, inserted as 0 when the name is new. */
    std::size_t& operator[] (std::string_view name);

    /** As operator[], for a name already in its normalised form whose text the new entry shares;
        numBytes is its length in UTF-8 bytes. */
    std::size_t& positionFor (const juce::String& name, std::size_t numBytes);

    /** Removes the name's entry, if any; the other entries may change order. */
    void erase (std::string_view name);

    void clear() noexcept;

    /** Makes room for this many names without further allocation. */
    void reserve (std::size_t numNames);

    /** Equal when both map the same names to the same positions, in whatever order. */
    bool operator== (const SfzOpcodeIndex& other) const;

private:
    // Up to this many names a scan comparing lengths first beats hashing the name.
    static constexpr std::size_t maxScannedEntries = 16;
    static constexpr std::uint32_t emptySlot = 0;

    std::size_t findPosition (std::string_view name) const noexcept;
    void rebuildSlots();
    void insertSlot (std::size_t entryIndex, std::string_view text) noexcept;
    std::size_t& addEntry (juce::String name, std::string_view text);

    std::vector<value_type> entries;
    std::vector<std::uint32_t> slots; // entry index + 1, emptySlot when free; a power of two long or empty
};
} // namespace velmora::sfz
