/*
 * Builds Korg KMP and KSF files in memory for tests, either well formed or wrong in a chosen
 * place. The record and sample structs hold raw field values, the static functions lay them out as
 * chunk data, and chunk() puts the id and size in front. Tests that need a broken file call
 * chunk() themselves or patch the finished bytes.
 */
#pragma once

#include "tests/support/ByteBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test
{
/** Korg KMP and KSF files, chunk by chunk (big-endian, no padding). */
struct KorgWriter
{
    ByteBuilder out;

    // The size counts the data alone, without the 8-byte header. Returning the writer allows
    // chaining; callers copy the bytes out before a temporary writer ends.
    KorgWriter& chunk (const std::string& id, const std::vector<std::uint8_t>& data)
    {
        out.text (id, 4).u32be ((std::uint32_t) data.size()).raw (data);
        return *this;
    }

    // Tests fill this by position, so the order of the fields matters. Tune and level are raw
    // bytes: -10 is given as 0xF6.
    struct Record
    {
        std::uint8_t root = 60;
        std::uint8_t topKey = 127;
        std::uint8_t tune = 0, level = 0;
        std::uint8_t pan = 64;
        std::string sampleName;
    };

    // The data is 16 + 1 + 1 = 18 bytes. The count is passed in separately so that it can disagree
    // with the list.
    static std::vector<std::uint8_t> msp1 (const std::string& name, std::uint8_t count, std::uint8_t attributes = 0)
    {
        return ByteBuilder().text (name, 16).u8 (count).u8 (attributes).bytes;
    }

    // Each record takes 6 + 12 = 18 bytes, its sixth byte being zero.
    static std::vector<std::uint8_t> rlp1 (const std::vector<Record>& records)
    {
        ByteBuilder b;
        for (const auto& r : records)
            b.u8 (r.root).u8 (r.topKey).u8 (r.tune).u8 (r.level).u8 (r.pan).u8 (0).text (r.sampleName, 12);
        return b.bytes;
    }

    static std::vector<uint8_t> multisample (const std::string& name, const std::vector<Record>& records,
                                             std::uint8_t attributes = 0)
    {
        return KorgWriter()
            .chunk ("MSP1", msp1 (name, (std::uint8_t) records.size(), attributes))
            .chunk ("RLP1", rlp1 (records))
            .out.bytes;
    }

    struct SampleSpec
    {
        std::string name = "Sample";
        std::uint32_t start = 0; // 24 bits
        std::int32_t secondStart = 0, loopStart = 0, loopEnd = 0;
        std::uint32_t sampleRate = 48000;
        std::uint8_t attributes = 0;
        std::uint8_t channels = 1, bits = 16;
        std::vector<std::int16_t> frames{ 0, 1000, -1000, 0 };
    };

    static std::vector<std::uint8_t> sample (const SampleSpec& s)
    {
        ByteBuilder smp;
        // The start is stored in three bytes, highest first: 500 becomes 00 01 F4.
        smp.text (s.name, 16).u8 (0).u8 (s.start >> 16).u8 (s.start >> 8).u8 (s.start);
        smp.u32be ((std::uint32_t) s.secondStart).u32be ((std::uint32_t) s.loopStart).u32be ((std::uint32_t) s.loopEnd);
        ByteBuilder smd;
        smd.u32be (s.sampleRate)
            .u8 (s.attributes)
            .u8 (0)
            .u8 (s.channels)
            .u8 (s.bits)
            .u32be ((std::uint32_t) s.frames.size());
        // Eight-bit frames keep the low byte, so -128 is stored as 0x80; other depths are written
        // as 16-bit words.
        for (auto v : s.frames)
            (s.bits == 8 ? smd.u8 ((std::uint8_t) v) : smd.u16be ((std::uint16_t) v));
        return KorgWriter().chunk ("SMP1", smp.bytes).chunk ("SMD1", smd.bytes).out.bytes;
    }
};
} // namespace velmora::test
