#include "library/Utf8Text.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <string>

namespace
{
using velmora::library::isWellFormedUtf8;

TEST (Utf8Text, WellFormedTable)
{
    const std::pair<std::string, bool> cases[] = {
        { "", true },
        { "plain ASCII", true },
        { "caf\xc3\xa9", true },                  // U+00E9
        { "\xe2\x82\xac", true },                 // U+20AC
        { "\xef\xbb\xbf" "bom", true },           // a byte order mark is a character like any other
        { "\xf0\x9f\x8e\xb9", true },             // U+1F3B9
        { "\xf4\x8f\xbf\xbf", true },             // U+10FFFF, the last one
        { "\xed\x9f\xbf", true },                 // U+D7FF, just below the surrogates
        { "\xc0\x80", false },                    // overlong zero
        { "\xc1\x81", false },                    // overlong 'A'
        { "\xe0\x80\x80", false },                // overlong, three bytes
        { "\xe0\x9f\xbf", false },                // overlong U+07FF
        { "\xf0\x80\x80\x80", false },            // overlong, four bytes
        { "\xf0\x8f\xbf\xbf", false },            // overlong U+FFFF
        { "\xed\xa0\x80", false },                // U+D800, a surrogate
        { "\xf4\x90\x80\x80", false },            // U+110000
        { "\xf5\x80\x80\x80", false },
        { "\xf8\x80\x80\x80\x80", false },        // five-byte form
        { "a\x80z", false },                      // stray continuation byte
        { "a\xc3", false },                       // truncated at the end
        { "a\xe2\x82z", false },                  // truncated inside
        { "a\xe2z\x82", false },
        { "\xff", false },
    };

    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ (isWellFormedUtf8 (bytes.data(), bytes.size()), valid)
            << juce::String::toHexString (bytes.data(), (int) bytes.size());
}

TEST (Utf8Text, StopsAtAZeroByteOrTheLimit)
{
    const std::string afterZero ("ok\0\xc0\x80", 5);
    EXPECT_TRUE (isWellFormedUtf8 (afterZero.data(), afterZero.size())) << "a String ends at the zero";

    const std::string split = "a\xc3\xa9";
    EXPECT_FALSE (isWellFormedUtf8 (split.data(), 2)) << "a sequence cut by the limit is truncated";
    EXPECT_TRUE (isWellFormedUtf8 (split.data(), 1));
}

TEST (Utf8Text, OutsideBytesDecodeAsJuceDoesButNeverOverlong)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "plain", "plain" },
        { "\xef\xbb\xbf" "caf\xc3\xa9", "caf\xc3\xa9" },                    // the UTF-8 mark is left off
        { std::string ("\xff\xfe" "a\0\xe9\0", 6), "a\xc3\xa9" },             // UTF-16 after its mark
        { "caf\xe9", "caf\xc3\xa9" },                                           // no UTF-8: Windows-1252
        { " \xc0\xbd", " \xef\xbf\xbd\xef\xbf\xbd" },                       // overlong: U+FFFD per byte
        { "a\xe0\x80\x80z", "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz" },
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },         // a surrogate
        { std::string ("ok\0\xc0\x80", 5), "ok" },                              // ends at a zero byte
        { "\xef\xbb\xbf", "" },                                                 // nothing but the mark
    };

    for (const auto& [bytes, expected] : cases)
    {
        const auto text = velmora::library::textFromOutsideBytes (bytes.data(), bytes.size());
        EXPECT_EQ (text.toStdString(), expected) << juce::String::toHexString (bytes.data(), (int) bytes.size());
        EXPECT_TRUE (isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        EXPECT_EQ (text.trimStart().getNumBytesAsUTF8(), text.trimStart().toStdString().size());
    }
}

TEST (Utf8Text, JuceAcceptsTheOverlongFormsThisRefuses)
{
    // Why the check exists: if JUCE's own test ever refuses these, this one may be retired.
    for (const std::string bytes : { "\xc0\x80", "\xc1\x81", "\xe0\x80\x80", "\xf0\x80\x80\x80" })
    {
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()));
        EXPECT_FALSE (isWellFormedUtf8 (bytes.data(), bytes.size()));
    }
}
} // namespace
