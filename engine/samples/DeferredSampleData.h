#pragma once

#include "engine/samples/PreloadedSampleLoader.h"
#include "engine/samples/SampleData.h"

#include <atomic>
#include <memory>
#include <vector>

namespace velmora::engine
{
/** A whole sample whose audio is decoded only when a player knows it will be reached: made from the
    file's header (its length, channels and rate are known at once), it reads as silence until
    makeResident decodes it, exactly as the whole load decodes it, and from then on it is the same as
    a sample loaded whole. For an offline render, which knows every note before it plays: the renderer
    makes the samples its notes can reach resident between blocks, on its own thread, so no block
    waits for the disk and a sample no note reaches is never read. */
class DeferredSampleData final : public SampleData
{
public:
    DeferredSampleData (SampleFileFacts facts, const PreloadedSampleLoader::Shape& shape,
                        std::shared_ptr<const PreloadedSampleLoader> loader);

    /** True once makeResident has decoded the audio into memory, or failed to (see getDecodeError). */
    bool isResident() const noexcept { return resident.load (std::memory_order_acquire); }

    /** The message of a decode that failed (the sample then stays silent); empty otherwise. */
    const juce::String& getDecodeError() const noexcept { return decodeError; }

    /** Decodes every sample not yet resident, on up to maxThreads threads (the calling one among them),
        and hands each its audio on the calling thread. Returns how many were decoded. Called between
        blocks by the thread that renders (no other thread may read these samples meanwhile); allocates
        and does file I/O. */
    static int makeResident (const std::vector<std::shared_ptr<const DeferredSampleData>>& samples, int maxThreads);

    std::uint64_t getRetainedMemoryBytes() const noexcept override;

private:
    SampleFileFacts facts;
    std::shared_ptr<const PreloadedSampleLoader> loader;
    std::atomic<bool> resident{ false };
    juce::String decodeError;
};
} // namespace velmora::engine
