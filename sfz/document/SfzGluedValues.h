#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

/** How a value that is not quite a number is read, as other SFZ players read it: a number with text
    glued after it ("72offset=320", a missing blank) counts as its leading number, and a key or velocity
    that holds no number at all counts as not written, rather than widening its region to every key. Pure
    functions, any thread. */
namespace velmora::sfz::glued_values
{
enum class ValueKind : std::uint8_t
{
    text,     // labels, paths, words: read as written
    number,   // a number that another opcode may be glued to
    key,      // a MIDI note (number or note name)
    keyOrSample, // a root key: glued text is cut, a value without a number left to its reader
    velocity  // a whole number
};

/** The kind of value the opcode (its normalised name) takes. */
ValueKind kindOf (const juce::String& name);

struct Reading
{
    enum class Outcome : std::uint8_t
    {
        asWritten,
        leadingNumber, // only the first numberBytes bytes count
        dropped
    };

    Outcome outcome = Outcome::asWritten;
    std::size_t numberBytes = 0;
};

/** How the value (trimmed, as the parser holds it) of an opcode of the kind is read. */
Reading read (ValueKind kind, std::string_view value);
} // namespace velmora::sfz::glued_values
