#pragma once

#include "sfz/document/SfzParser.h"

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
} // namespace velmora::test
