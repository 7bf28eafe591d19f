/*
 * Assembles sample-instrument files in memory as a run of chunks, each a header of 84 bytes
 * followed by its body. The chainable calls append to one shared buffer in call order, so the
 * order of calls is the order in the file. The byte order is read anew by each call and must be
 * set before the first chunk.
 */
#pragma once

#include "tests/support/ByteBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test
{
/** Builds EXS24 files chunk by chunk, in either byte order. */
struct ExsWriter
{
    bool bigEndian = false;
    ByteBuilder out;

    struct ZoneSpec
    {
        std::string name = "Zone";
        std::uint8_t flags = 0;
        std::uint8_t rootKey = 60;
        std::uint8_t fineTune = 0, pan = 0, volume = 0;
        std::uint8_t lowKey = 0, highKey = 127, lowVelocity = 1, highVelocity = 127;
        std::int32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
        std::uint8_t loopFlags = 0;
        std::int32_t sampleIndex = 0;
        std::size_t bodySize = 96;
    };

    struct SampleSpec
    {
        std::string name = "sample.wav";
        std::string path;
        std::string fileName;
        std::size_t bodySize = 680;
    };

    ExsWriter& chunk (std::uint8_t type, const std::string& name, const std::vector<std::uint8_t>& body,
                      const char* magic = nullptr)
    {
        const auto size = (std::uint32_t) body.size();
        // The two 16-bit halves together form one 32-bit size in the chosen byte order, so a body
        // must stay under 65536 bytes.
        out.zeros (3).u8 (type);
        if (bigEndian)
            out.u16be (0).u16be (size);
        else
            out.u16le (size).u16le (0);
        out.zeros (8).text (magic != nullptr ? magic : (bigEndian ? "SOBT" : "TBOS"), 4).text (name, 64).raw (body);
        return *this;
    }

    ExsWriter& instrument (const std::string& name) { return chunk (0, name, std::vector<std::uint8_t> (32, 0)); }

    ExsWriter& zone (const ZoneSpec& z)
    {
        ByteBuilder body;
        body.u8 (z.flags).u8 (z.rootKey).u8 (z.fineTune).u8 (z.pan).u8 (z.volume).u8 (0);
        body.u8 (z.lowKey).u8 (z.highKey).u8 (0).u8 (z.lowVelocity).u8 (z.highVelocity).u8 (0);
        for (auto v : { z.start, z.end, z.loopStart, z.loopEnd })
            number (body, (std::uint32_t) v);
        // The loop flags land at body offset 33 (12 + 16 + 5) and the sample index at 92, which
        // ends the body at 96.
        body.zeros (5).u8 (z.loopFlags).zeros (58);
        number (body, (std::uint32_t) z.sampleIndex);
        // A smaller bodySize cuts fields off the end: 92 drops the sample index.
        body.bytes.resize (z.bodySize, 0);
        return chunk (1, z.name, body.bytes);
    }

    ExsWriter& sample (const SampleSpec& s)
    {
        ByteBuilder body;
        body.zeros (80).text (s.path, 256).text (s.fileName, 256);
        // The file name starts at offset 336, so a bodySize of 336 leaves it out.
        body.bytes.resize (s.bodySize, 0);
        return chunk (3, s.name, body.bytes);
    }

    const std::vector<std::uint8_t>& bytes() const { return out.bytes; }

private:
    void number (ByteBuilder& body, std::uint32_t v) const
    {
        if (bigEndian)
            body.u32be (v);
        else
            body.u32le (v);
    }
};
} // namespace velmora::test
