#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string_view>
#include <utility>

namespace velmora::sfz
{
/** The text of an opcode's name or value, read as a const juce::String&. It holds a juce::String of its
    own, counted as every copy of a string is, or refers to a text that lasts until the process ends (a
    registered name, a shared number or word) without touching that text's reference count: the writers
    give hundreds of thousands of opcodes the same few hundred texts, and counting every copy and every
    release of them on the same few counters costs more than the rest of an opcode. Eight bytes, as a
    juce::String is; plain value, no locks. */
class SfzOpcodeText
{
public:
    SfzOpcodeText() noexcept { new (storage) juce::String(); }
    SfzOpcodeText (juce::String text) noexcept
    {
        new (storage) juce::String (std::move (text));
        jassert (! isLasting());
    }
    SfzOpcodeText (const char* text) : SfzOpcodeText (juce::String (text)) {}

    /** Refers to the text without counting it. The string must be trimmed (as every opcode's name and
        value is, so no setter trims it again), must never change and must outlive every opcode that holds
        it: one that is never destroyed (the registered names, the shared texts). */
    static SfzOpcodeText lasting (const juce::String& text) noexcept
    {
        SfzOpcodeText made (noText);
        made.setBits (reinterpret_cast<std::uintptr_t> (&text) | lastingBit);
        return made;
    }

    /** The text (trimmed) as a lasting one, kept in a pool the process never frees, so that every opcode
        given the same text shares it uncounted; a text of its own when the pool is full. For the values
        writers give thousands of blocks (numbers, words): any thread, and a text's first request takes a
        lock. */
    static SfzOpcodeText kept (std::string_view utf8);

    SfzOpcodeText (const SfzOpcodeText& other) noexcept
    {
        if (other.isLasting())
            setBits (other.bits());
        else
            new (storage) juce::String (other.own());
    }

    SfzOpcodeText (SfzOpcodeText&& other) noexcept
    {
        if (other.isLasting())
            setBits (other.bits());
        else
            new (storage) juce::String (std::move (other.own()));
    }

    ~SfzOpcodeText() { release(); }

    SfzOpcodeText& operator= (const SfzOpcodeText& other) noexcept
    {
        return this == &other ? *this : *this = SfzOpcodeText (other);
    }

    SfzOpcodeText& operator= (SfzOpcodeText&& other) noexcept
    {
        if (this == &other)
            return *this;

        if (! isLasting() && ! other.isLasting())
        {
            own() = std::move (other.own());
            return *this;
        }

        release();
        if (other.isLasting())
            setBits (other.bits());
        else
            new (storage) juce::String (std::move (other.own()));
        return *this;
    }

    SfzOpcodeText& operator= (juce::String text) noexcept
    {
        if (isLasting())
            new (storage) juce::String (std::move (text));
        else
            own() = std::move (text);
        return *this;
    }

    SfzOpcodeText& operator= (const char* text) { return *this = juce::String (text); }

    const juce::String& text() const noexcept
    {
        if (isLasting())
            return *reinterpret_cast<const juce::String*> (bits() & ~lastingBit);

        return own();
    }

    operator const juce::String&() const noexcept { return text(); }

    /** True when the text is one that lasts (see lasting()), held without a count. */
    bool isLasting() const noexcept { return (bits() & lastingBit) != 0; }

    juce::CharPointer_UTF8 getCharPointer() const noexcept { return text().getCharPointer(); }
    const char* toRawUTF8() const noexcept { return getCharPointer().getAddress(); }
    bool isEmpty() const noexcept { return text().isEmpty(); }
    bool isNotEmpty() const noexcept { return text().isNotEmpty(); }

    friend bool operator== (const SfzOpcodeText& a, const SfzOpcodeText& b) noexcept
    {
        return a.bits() == b.bits() || a.text() == b.text();
    }
    friend bool operator== (const SfzOpcodeText& a, const juce::String& b) noexcept { return a.text() == b; }
    friend bool operator== (const SfzOpcodeText& a, const char* b) noexcept { return a.text() == b; }
    friend bool operator== (const SfzOpcodeText& a, juce::StringRef b) noexcept { return a.text() == b; }

    friend std::ostream& operator<< (std::ostream& stream, const SfzOpcodeText& text) { return stream << text.text(); }

    friend juce::String operator+ (const char* a, const SfzOpcodeText& b) { return juce::String (a) + b.text(); }
    friend juce::String operator+ (const SfzOpcodeText& a, const char* b) { return a.text() + b; }
    friend juce::String operator+ (const SfzOpcodeText& a, const juce::String& b) { return a.text() + b; }

private:
    struct NoText
    {
    };
    static constexpr NoText noText{};
    explicit SfzOpcodeText (NoText) noexcept {}

    // A juce::String is one pointer to its characters, which sit behind the counted header of their
    // storage and so are never at an odd address: the low bit tells a text of its own from a lasting one.
    static_assert (sizeof (juce::String) == sizeof (std::uintptr_t));
    static constexpr std::uintptr_t lastingBit = 1;

    std::uintptr_t bits() const noexcept
    {
        std::uintptr_t value;
        std::memcpy (&value, storage, sizeof (value));
        return value;
    }

    void setBits (std::uintptr_t value) noexcept { std::memcpy (storage, &value, sizeof (value)); }

    juce::String& own() noexcept { return *std::launder (reinterpret_cast<juce::String*> (storage)); }
    const juce::String& own() const noexcept { return *std::launder (reinterpret_cast<const juce::String*> (storage)); }

    void release() noexcept
    {
        if (! isLasting())
            own().~String();
    }

    alignas (juce::String) unsigned char storage[sizeof (juce::String)];
};
} // namespace velmora::sfz
