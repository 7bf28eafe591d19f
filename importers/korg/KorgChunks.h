#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::korg
{
/** One chunk of a Korg KMP or KSF file: a big-endian id and size, then the data. */
struct Chunk
{
    juce::String id; // up to the first zero byte, trimmed; compared exactly
    juce::MemoryBlock data;
};

/** Loads the file and splits it into chunks. On failure sets error to the file name's message and
    returns false. Every size is checked against the bytes that remain before anything is copied. */
bool readChunks (const juce::File& file, std::vector<Chunk>& chunks, juce::String& error);

/** The same over bytes in memory; fileName stands in messages for the file's name. */
bool readChunks (const void* data, std::size_t size, const juce::String& fileName, std::vector<Chunk>& chunks,
                 juce::String& error);

/** The first chunk with that id, or null. */
const Chunk* findChunk (const std::vector<Chunk>& chunks, const juce::String& id);
} // namespace velmora::korg
