#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace velmora::library
{
/** True when the bytes, up to a zero byte or maxBytes, are well-formed UTF-8: no stray continuation
    byte, no truncated sequence, no overlong form, no surrogate, nothing above U+10FFFF.

    Outside bytes must pass this before they become a juce::String. JUCE's own check accepts overlong
    forms such as C0 80 or E0 80 80; a String holding them re-encodes shorter than it is stored, and
    copying it (substring, trimming) writes past the end of the new buffer. Any thread. */
bool isWellFormedUtf8 (const char* bytes, std::size_t maxBytes) noexcept;

/** Outside bytes as text, decoded as File::loadFileAsString does (UTF-16 after its byte order mark,
    UTF-8 with or without one, Windows-1252 for what is no UTF-8 at all), except that what JUCE would
    let through as UTF-8 without its being well formed (overlong forms, surrogates) has each byte of
    such a sequence replaced by U+FFFD. Ends at a zero byte. Any thread. */
juce::String textFromOutsideBytes (const void* bytes, std::size_t numBytes);
} // namespace velmora::library
