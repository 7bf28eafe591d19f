#pragma once

#include "tests/support/ByteBuilder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Byte builders for Kontakt fixtures: FastLZ instructions, the modern container's items and chunks,
// the preset chunk tree, and zlib-compressed legacy XML. Each returns plain bytes, so a malformed
// variant is one edited field.
namespace velmora::kontakt::test
{
using Bytes = std::vector<std::uint8_t>;
using velmora::test::ByteBuilder;

inline Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

inline Bytes textBytes (const char* text)
{
    return Bytes (text, text + std::strlen (text));
}

/** FastLZ instructions written one by one (level 1 or 2); the first must be a literal run, which
    carries the level in its top bits. */
struct FastLz
{
    int level = 1;
    Bytes bytes;

    FastLz& literal (const Bytes& run)
    {
        for (std::size_t start = 0; start < run.size(); start += 32)
        {
            const auto count = std::min<std::size_t> (32, run.size() - start);
            auto control = (std::uint8_t) (count - 1);
            if (bytes.empty())
                control |= (std::uint8_t) ((level - 1) << 5);
            bytes.push_back (control);
            bytes.insert (bytes.end(), run.begin() + (std::ptrdiff_t) start,
                          run.begin() + (std::ptrdiff_t) (start + count));
        }
        return *this;
    }

    /** A copy of length bytes from distance bytes back (1 is the last byte written). */
    FastLz& match (std::size_t length, std::size_t distance)
    {
        const auto d = distance - 1;
        const bool isLong = level == 2 && d >= 8191;
        const auto shortPart = isLong ? (std::size_t) 8191 : d;
        const auto high = (std::uint8_t) (shortPart >> 8);

        if (length <= 8)
        {
            bytes.push_back ((std::uint8_t) (((length - 2) << 5) | high));
        }
        else
        {
            bytes.push_back ((std::uint8_t) ((7 << 5) | high));
            auto extra = length - 9;
            if (level == 1)
            {
                bytes.push_back ((std::uint8_t) extra);
            }
            else
            {
                for (; extra >= 255; extra -= 255)
                    bytes.push_back (255);
                bytes.push_back ((std::uint8_t) extra);
            }
        }

        bytes.push_back ((std::uint8_t) (shortPart & 255));

        if (isLong)
        {
            const auto far = d - 8191;
            bytes.push_back ((std::uint8_t) (far >> 8));
            bytes.push_back ((std::uint8_t) (far & 255));
        }
        return *this;
    }
};

/** A chunk of the container: type 1 has no body, every other type a nested chunk and the payload. */
inline Bytes chunk (std::uint32_t type, const Bytes& nested = {}, const Bytes& payload = {})
{
    const auto body = nested + payload;
    ByteBuilder b;
    b.u32le ((std::uint32_t) (20 + body.size())).u32le (0).u32le (0).u32le (type).u32le (1);
    if (type != 1)
        b.raw (body);
    return b.bytes;
}

inline Bytes emptyChunk()
{
    return chunk (1);
}

inline Bytes dataChunk (const Bytes& data)
{
    ByteBuilder payload;
    payload.u32le (1).u32le (0).u32le (1).u32le ((std::uint32_t) data.size()).u32le (0).raw (data);
    return chunk (109, emptyChunk(), payload.bytes);
}

inline Bytes item (const Bytes& itemChunk, const std::vector<Bytes>& children = {})
{
    ByteBuilder body;
    body.u32le (1).text ("hsin").zeros (24).raw (itemChunk).zeros (4).u32le ((std::uint32_t) children.size());
    for (const auto& child : children)
        body.zeros (12).raw (child);

    ByteBuilder b;
    b.u32le ((std::uint32_t) (8 + body.size())).u32le (0).raw (body.bytes);
    return b.bytes;
}

inline Bytes plainItemChunk (const Bytes& inner)
{
    ByteBuilder payload;
    payload.u32le (1).u8 (0).raw (inner);
    return chunk (115, emptyChunk(), payload.bytes);
}

inline Bytes compressedItemChunk (const Bytes& packed, std::uint32_t unpackedSize)
{
    ByteBuilder payload;
    payload.u32le (1).u8 (1).u32le (unpackedSize).u32le ((std::uint32_t) packed.size()).raw (packed);
    return chunk (115, emptyChunk(), payload.bytes);
}

/** The whole item as one literal-only FastLZ stream. */
inline Bytes literalsOnly (const Bytes& data, int level = 1)
{
    FastLz lz;
    lz.level = level;
    return lz.literal (data).bytes;
}

// Preset chunk tree.

inline Bytes presetChunk (std::uint16_t id, const Bytes& body)
{
    ByteBuilder b;
    b.u16le (id).u32le ((std::uint32_t) body.size()).raw (body);
    return b.bytes;
}

inline Bytes structure (std::uint16_t version, const Bytes& publicData, const Bytes& children = {},
                        const Bytes& privateData = {})
{
    ByteBuilder b;
    b.u8 (1).u16le (version).u32le ((std::uint32_t) privateData.size()).raw (privateData);
    b.u32le ((std::uint32_t) publicData.size()).raw (publicData).u32le ((std::uint32_t) children.size()).raw (children);
    return b.bytes;
}

inline Bytes flatStructure (const Bytes& rest)
{
    return Bytes{ 0 } + rest;
}

inline Bytes array (const std::vector<Bytes>& elements, std::uint32_t count)
{
    ByteBuilder b;
    b.u32le (count);
    for (const auto& element : elements)
        b.raw (element);
    return b.bytes;
}

inline Bytes array (const std::vector<Bytes>& elements)
{
    return array (elements, (std::uint32_t) elements.size());
}

inline Bytes withElementId (std::uint32_t idField, const Bytes& element)
{
    ByteBuilder b;
    b.u32le (idField).raw (element);
    return b.bytes;
}

inline Bytes utf16 (const juce::String& text)
{
    ByteBuilder b;
    b.u32le ((std::uint32_t) text.length());
    for (auto c : text)
        b.u16le ((std::uint32_t) c);
    return b.bytes;
}

inline Bytes f32 (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, 4);
    ByteBuilder b;
    b.u32le (bits);
    return b.bytes;
}

/** A stored path: segments built with the helpers below. */
inline Bytes path (const std::vector<Bytes>& segments)
{
    ByteBuilder b;
    b.u32le ((std::uint32_t) segments.size());
    for (const auto& s : segments)
        b.raw (s);
    return b.bytes;
}

inline Bytes segment (std::uint8_t type, const juce::String& text)
{
    return Bytes{ type } + utf16 (text);
}

inline Bytes bareSegment (std::uint8_t type)
{
    return Bytes{ type };
}

/** A file list chunk 61: an empty first list, then the paths. */
inline Bytes fileList61 (const std::vector<Bytes>& paths)
{
    return presetChunk (61, array ({}, 0) + array (paths));
}

inline Bytes groupElement (const juce::String& name, float volume = 1.0f, float pan = 0.0f, float tune = 1.0f)
{
    return structure (1, utf16 (name) + f32 (volume) + f32 (pan) + f32 (tune));
}

/** Zone element fields, laid out at the offsets the reader expects. */
struct ZoneFields
{
    std::uint32_t start = 0, endTrim = 0;
    std::uint16_t lowVelocity = 0, highVelocity = 127, lowKey = 0, highKey = 127, rootKey = 60;
    float volume = 1.0f, pan = 0.0f, tune = 1.0f;
    std::uint32_t fileIndex = 0, sampleLength = 0;
    std::uint16_t version = 153;

    Bytes data() const
    {
        ByteBuilder b;
        b.u32le (start)
            .u32le (endTrim)
            .zeros (4)
            .u16le (lowVelocity)
            .u16le (highVelocity)
            .u16le (lowKey)
            .u16le (highKey);
        b.zeros (8).u16le (rootKey).raw (f32 (volume)).raw (f32 (pan)).raw (f32 (tune));
        if (version >= 154)
            b.zeros (6);
        b.u32le (fileIndex).zeros (9).u32le (sampleLength);
        return b.bytes;
    }
};

inline Bytes zoneElement (std::uint32_t idField, const ZoneFields& fields, const Bytes& children = {})
{
    return withElementId (idField, structure (fields.version, fields.data(), children));
}

/** A loop chunk 57: the slot mask, then 28-byte records (start, length, count, marker 96). */
struct LoopRecord
{
    std::uint32_t start = 0, length = 0, count = 0;
    std::uint16_t marker = 96;
};

inline Bytes loopChunk (std::uint16_t mask, const std::vector<LoopRecord>& records)
{
    ByteBuilder b;
    b.u16le (mask);
    for (const auto& r : records)
        b.u16le (r.marker).zeros (4).u32le (r.start).u32le (r.length).u32le (r.count).zeros (10);
    return presetChunk (57, b.bytes);
}

/** A program chunk 40 with a name (and the 8 bytes that must follow it) and its group and zone arrays. */
inline Bytes program (const juce::String& name, const std::vector<Bytes>& groups, const std::vector<Bytes>& zones)
{
    ByteBuilder publicData;
    publicData.raw (utf16 (name)).zeros (8);
    return presetChunk (
        40, structure (1, publicData.bytes, presetChunk (51, array (groups)) + presetChunk (52, array (zones))));
}

// Legacy files.

/** The bytes compressed as a zlib stream (header 0x78 ...). */
inline Bytes zlib (const Bytes& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream compressor (out, 9);
        compressor.write (bytes.data(), bytes.size());
    }
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

/** The text compressed as a zlib stream (header 0x78 ...). */
inline Bytes zlib (const juce::String& text)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream compressor (out, 9);
        compressor.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

/** A legacy file whose XML, after a CR LF, holds the overlong forms C0 BD, C1 A5 and E0 80 80 in its
    program's name (JUCE's UTF-8 check lets them through; they decode shorter than they are stored). */
inline Bytes legacyWithOverlongForms()
{
    const auto head = textBytes ("\r\n<?xml version='1.0'?><NiSS_Program name='P");
    const Bytes overlong{ 0xc0, 0xbd, 0xc1, 0xa5, 0xe0, 0x80, 0x80 };
    const auto tail = textBytes ("'><Groups><NiSS_Group/></Groups><Zones><NiSS_Zone><Sample><Parameters><V name='file' "
                                 "value='a.wav'/></Parameters></Sample></NiSS_Zone></Zones></NiSS_Program>");
    return zlib (head + overlong + tail);
}

/** Ten-byte files the reader's fuzzing found: a zlib stream (its checksum cut short) of a space and
    one overlong form, which the reader trims as it looks for XML. */
inline std::vector<Bytes> tenByteOverlongFiles()
{
    return {
        { 0x78, 0x01, 0x53, 0x38, 0xb0, 0x17, 0x00, 0x02, 0xa0, 0x01 }, // " " C0 BD
        { 0x78, 0x01, 0x53, 0x38, 0xb8, 0x14, 0x00, 0x02, 0x8a, 0x01 }, // " " C1 A5
        { 0x78, 0x01, 0x53, 0x78, 0xd0, 0xd0, 0x00, 0x00, 0x04, 0xa4 }, // " " E0 80 80
    };
}

inline juce::MemoryBlock block (const Bytes& bytes)
{
    return { bytes.data(), bytes.size() };
}
} // namespace velmora::kontakt::test
