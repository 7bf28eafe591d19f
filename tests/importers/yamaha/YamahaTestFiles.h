/*
 * Builds YSFC files in memory for the Yamaha tests, valid by default and easy to damage in one
 * place. A test fills in waveforms and calls bytes, which writes the header and then three chunks
 * whose items belong together by position. The static helpers make single items and chunks, so a
 * test can alter one and pass it back through bytes. Container numbers are big-endian, while
 * keybank fields and audio samples are little-endian.
 */
#pragma once

#include "tests/support/ByteBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test
{
/** Yamaha YSFC files: the header, then "EWFM", "DWFM" and "DWIM" chunks of one item per waveform. */
struct YsfcWriter
{
    // The defaults are neutral: full key and velocity ranges, centre pan and tuning, top level, no
    // loop. An imported region then needs no opcodes beyond its sample and label, and a test sets
    // only what it is about.
    struct Keybank
    {
        std::uint8_t lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
        std::uint8_t level = 255, pan = 64, fixedPitch = 0, rootKey = 60, coarse = 64, fine = 64, channels = 1;
        std::uint8_t encoding = 0, loopMode = 1, encrypted = 0, loopFine = 0;
        std::uint32_t sampleRate = 44100, start = 0, loopCoarse = 0, loopEnd = 0, end = 0;
    };

    struct Waveform
    {
        std::string entryFirst = "Init:Wave";
        std::string entrySecond;
        std::vector<Keybank> keybanks;
        std::vector<std::vector<std::int16_t>> blocks; // one per channel block
    };

    std::string version = "4.0.5";
    std::uint32_t catalogLength = 8;
    std::vector<Waveform> waveforms;

    // The record is 64 bytes long. Tests patch it by offset, for instance the encrypted flag at
    // byte 16, so fields must keep their order and padding.
    static std::vector<std::uint8_t> keybankRecord (const Keybank& k)
    {
        ByteBuilder r;
        r.u8 (k.lowKey).u8 (k.highKey).u8 (k.lowVelocity).u8 (k.highVelocity).u8 (k.level).u8 (k.pan).u8 (0);
        r.u8 (k.fixedPitch).u8 (k.rootKey).u8 (k.coarse).u8 (k.fine).u8 (k.channels).zeros (2);
        r.u8 (k.encoding).u8 (k.loopMode).u8 (k.encrypted).u8 (0).u8 (k.loopFine).zeros (17);
        r.u32le (k.sampleRate).u32le (k.start).u32le (k.loopCoarse).u32le (k.loopEnd).zeros (8).u32le (k.end);
        return r.bytes;
    }

    static std::vector<std::uint8_t> keybankItem (const std::vector<Keybank>& keybanks, int declaredCount = -1)
    {
        ByteBuilder b;
        // A negative count means the real one. The marker cannot be 0, because 0 is itself a count
        // that a test may declare.
        b.u16le (declaredCount < 0 ? (std::uint32_t) keybanks.size() : (std::uint32_t) declaredCount).u16le (0);
        for (const auto& k : keybanks)
            b.raw (keybankRecord (k));
        return b.bytes;
    }

    static std::vector<std::uint8_t> audioItem (const std::vector<std::vector<std::int16_t>>& blocks)
    {
        ByteBuilder b;
        b.u32be ((std::uint32_t) blocks.size());
        for (const auto& block : blocks)
        {
            // Lengths are in bytes, two for each sample: a block { 1, 2 } is written as length 4
            // and the bytes 1, 0, 2, 0.
            b.u32be ((std::uint32_t) block.size() * 2);
            for (auto v : block)
                b.u16le ((std::uint16_t) v);
        }
        return b.bytes;
    }

    static void chunk (ByteBuilder& out, const std::string& id, const std::string& itemId,
                       const std::vector<std::vector<std::uint8_t>>& items)
    {
        out.text (id, 4).u32be (0).u32be ((std::uint32_t) items.size());
        for (const auto& item : items)
            out.text (itemId, 4).u32be ((std::uint32_t) item.size()).raw (item);
    }

    std::vector<std::uint8_t> header() const
    {
        ByteBuilder out;
        // These fields add up to 64 bytes, with the catalog length at offset 32. The catalog
        // follows as zeros, so the default header is 72 bytes long.
        out.text ("YAMAHA-YSFC", 16)
            .text (version, 16)
            .u32be (catalogLength)
            .zeros (12)
            .u32be (0xffffffffu)
            .zeros (8)
            .u32be (1);
        out.zeros (catalogLength);
        return out.bytes;
    }

    /** The whole file; dwfm and dwim, when given, replace the items made from the waveforms. */
    std::vector<std::uint8_t> bytes (const std::vector<std::vector<std::uint8_t>>* dwfm = nullptr,
                                     const std::vector<std::vector<std::uint8_t>>* dwim = nullptr) const
    {
        ByteBuilder out;
        out.raw (header());
        std::vector<std::vector<std::uint8_t>> entries, keybanks, audio;
        for (const auto& w : waveforms)
        {
            ByteBuilder entry;
            // The names start at byte 22, and each ends with a zero byte, even an empty one.
            entry.zeros (22).text (w.entryFirst).u8 (0).text (w.entrySecond).u8 (0);
            entries.push_back (entry.bytes);
            keybanks.push_back (keybankItem (w.keybanks));
            audio.push_back (audioItem (w.blocks));
        }
        // The entries come from the waveforms in every case, so replacing another list with one of
        // a different length makes the chunks disagree. The audio chunk stays last, which lets a
        // test cut into it by shortening the file.
        chunk (out, "EWFM", "Entr", entries);
        chunk (out, "DWFM", "Data", dwfm != nullptr ? *dwfm : keybanks);
        chunk (out, "DWIM", "Data", dwim != nullptr ? *dwim : audio);
        return out.bytes;
    }
};
} // namespace velmora::test
