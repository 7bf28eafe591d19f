#pragma once

#include <juce_core/juce_core.h>

namespace velmora::library
{
/** Reads untrusted JSON (archive indexes and the like) with JUCE's parser, guarding against its
    weak spots: it recurses once per nesting level with no limit, accumulates integers and exponents
    without overflow checks, reads past the text's end after a lone "-", and takes quadratic time
    over many distinct property names. Stateless; any thread. */
struct SafeJson
{
    static constexpr int defaultMaxNestingDepth = 32;

    /** Distinct property names allowed in one text (an archive index uses about a dozen). */
    static constexpr int maxDistinctKeys = 256;

    /** Parses UTF-8 bytes into result. False (and result void) for bytes that are not UTF-8, nest
        deeper than maxNestingDepth, name more than maxDistinctKeys properties, hold a number JUCE
        cannot read safely, or do not parse. The text
        ends at the first zero byte, as it does for JUCE's parser. */
    static bool parse (const void* data, size_t numBytes, juce::var& result,
                       int maxNestingDepth = defaultMaxNestingDepth);

    /** The guard alone: true when JUCE's parser may be given this text. */
    static bool passesPreflight (const char* data, size_t numBytes, int maxNestingDepth);

    /** JUCE's var-to-int conversion, except that doubles out of range saturate instead of being
        undefined behaviour (NaN gives 0). */
    static int toInt (const juce::var& value);

    /** JUCE's var-to-double conversion, except that text whose exponent JUCE cannot read safely
        gives 0. */
    static double toDouble (const juce::var& value);
};
} // namespace velmora::library
