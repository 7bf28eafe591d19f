#pragma once

#include "engine/samples/SampleLoadingProfile.h"

namespace velmora::engine
{
/** What the sample store decided for one sample: decode the whole file, or stream it with the profile.
    Part of the shared pool's cache key, so one file can be cached once whole and once streamed. A plain
    value. */
struct SampleLoadPlan
{
    static constexpr int wholeFile = 0; // a preloaded sample
    static constexpr int stream = 1;    // a memory-mapped or streamed sample

    int kind = wholeFile;
    SampleLoadingProfile profile;

    bool operator== (const SampleLoadPlan&) const = default;
};
} // namespace velmora::engine
