#pragma once

#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"

#include <gtest/gtest.h>

namespace velmora::test
{
/** The document of SFZ text written inline in a test; a parse error fails the calling test. Header-only:
    only the SFZ layer's tests include it. */
inline sfz::SfzDocument parseSfzText (const juce::String& text)
{
    auto result = sfz::SfzParser().parseText (text, juce::File());
    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    return std::move (result.document);
}

/** The document as the SFZ writer gives it, without header. */
inline juce::String print (const sfz::SfzDocument& document)
{
    return sfz::SfzWriter().writeToString (document, {});
}

/** Inline SFZ text parsed and written again: expected documents compare with print whatever their line
    numbers and spacing. */
inline juce::String printed (const juce::String& sfz)
{
    return print (parseSfzText (sfz));
}
} // namespace velmora::test
