#pragma once

#include "importers/kontakt/KontaktByteCursor.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace velmora::kontakt::preset_chunks
{
/** One node of a modern Kontakt preset's chunk tree: an id, a version (structures only), its data (the
    raw body, or a structure's public block) and its children. The tree owns its nodes. */
struct PresetChunk
{
    std::uint16_t id = 0;
    std::uint16_t version = 0;
    juce::MemoryBlock data;
    std::vector<PresetChunk> children;
};

/** Structures and arrays nest at most this deep. */
constexpr int maxNestingDepth = 64;

/** One tree holds at most this many chunks; past it the read fails (a real preset holds far fewer). */
constexpr std::size_t maxChunksPerTree = 2000000;

/** Elements one array may hold. */
constexpr std::uint32_t maxArrayElements = 200000;

/** Segments one stored path may hold. */
constexpr std::uint32_t maxPathSegments = 128;

/** Reads chunks from the cursor until its bytes are used up, appending them to the list. False at the
    first chunk that does not read whole (the list then holds what was read before). */
bool readChunks (ByteCursor& cursor, std::vector<PresetChunk>& chunks);

/** Reads one preset chunk with everything inside it and moves the cursor past it. chunkBudget counts
    down the chunks the tree may still hold. */
bool readChunk (ByteCursor& cursor, PresetChunk& chunk, std::size_t& chunkBudget, int depth = 0);

/** Every chunk with the id in the tree, depth first: a chunk before its children, its children before
    its later siblings. The pointers stay valid while the tree is unchanged. */
void findChunks (const std::vector<PresetChunk>& chunks, std::uint16_t id, std::vector<const PresetChunk*>& found);

/** Appends the stored path at the cursor to path ("volume:/folder/file", "../folder/file"). False on a
    segment count over the limit, an unknown segment type or bytes that do not fit; what was appended
    before then stays. */
bool readPath (ByteCursor& cursor, juce::String& path);
} // namespace velmora::kontakt::preset_chunks
