#pragma once

#include "sfz/SfzParser.h"

namespace velmora::test
{
/** A "<group>" block with the opcodes of SFZ text such as "cutoff=800 fil_type=lpf_2p", parsed as a
    file's text is. Header-only: only the SFZ layer's tests and fuzz targets include it. */
inline sfz::SfzBlock groupBlockFromText (const juce::String& opcodes)
{
    auto result = sfz::SfzParser().parseText ("<group>\n" + opcodes + "\n", {});
    return result.document.blocks.empty() ? sfz::SfzBlock{} : result.document.blocks.front();
}
} // namespace velmora::test
