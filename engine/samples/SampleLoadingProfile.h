#pragma once

#include "sfz/settings/EngineModes.h"

#include <cstdint>

namespace velmora::engine
{
/** The memory a loading mode gives each streamed sample and the streaming manager's page cache. Built
    by the audio processor for the mode and handed to the sample store and the shared pool's preload; a
    plain value, copied freely on any thread. */
struct SampleLoadingProfile
{
    SampleLoadingMode mode = SampleLoadingMode::fastDisk;

    /** Frames kept in memory from the start of each streamed sample; for memory-mapped samples, the
        frames decoded up front. */
    int preloadFrames = 4096;

    /** Upper bound of the bytes of loaded pages that the mode's streaming manager keeps. */
    std::uint64_t cacheBudgetBytes = 268435456;

    bool operator== (const SampleLoadingProfile&) const = default;
};

/** The profile every place that builds one uses for the mode: fastDisk 4096 frames and 256 MiB,
    slowDisk 16384 frames and 1 GiB, fullLoad 0 and 0. A value outside the three modes gets the
    fastDisk profile. */
SampleLoadingProfile profileForMode (SampleLoadingMode mode) noexcept;
} // namespace velmora::engine
