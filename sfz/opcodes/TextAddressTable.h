#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::sfz
{
/** A table keyed by the address of a string's text. The parser gives repeated names and values one
    shared text, so what is worked out from a text is worked out once per distinct text, not once per
    region. A juce::String's text never changes while it is shared, and the table holds a copy of each
    key (which shares its text), so no key's address is freed and reused by another text while the
    table lives. Made for one pass over a document (a compile, a translation) on one thread; it
    allocates as it grows. */
template <typename Value>
class TextAddressTable
{
public:
    /** The value for the text, made with make (text) when its address is new. Valid until the next call. */
    template <typename Make>
    Value& get (const juce::String& text, Make&& make)
    {
        const auto* address = text.getCharPointer().getAddress();

        if ((entries.size() + 1) * 2 > slots.size())
            grow();

        const auto mask = slots.size() - 1;

        for (auto slot = hashOf (address) & mask;; slot = (slot + 1) & mask)
        {
            const auto stored = slots[slot];

            if (stored == 0)
            {
                entries.push_back ({ address, text, make (text) });
                slots[slot] = static_cast<std::uint32_t> (entries.size());
                return entries.back().value;
            }

            if (entries[stored - 1].address == address)
                return entries[stored - 1].value;
        }
    }

private:
    struct Entry
    {
        const char* address;
        juce::String key; // keeps the text at address alive
        Value value;
    };

    static std::size_t hashOf (const char* address) noexcept
    {
        // Texts are heap blocks at least 16 bytes apart; Fibonacci hashing spreads the rest.
        return static_cast<std::size_t> ((reinterpret_cast<std::uintptr_t> (address) >> 4) * 0x9E3779B97F4A7C15ull >> 20);
    }

    void grow()
    {
        slots.assign (std::max<std::size_t> (64, slots.size() * 2), 0);
        const auto mask = slots.size() - 1;

        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            auto slot = hashOf (entries[i].address) & mask;
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;

            slots[slot] = static_cast<std::uint32_t> (i + 1);
        }
    }

    std::vector<Entry> entries;
    std::vector<std::uint32_t> slots; // entry index + 1, 0 when free; a power of two long
};
} // namespace velmora::sfz
