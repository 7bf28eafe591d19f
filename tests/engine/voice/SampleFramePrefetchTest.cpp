#include "engine/voice/SampleFramePrefetch.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::engine
{
namespace
{
using voice_detail::PrefetchFrames;

// The frames a voice's next block is prefetched over: what it reads, with the cubic neighbours, and
// never a frame outside the sample (a prefetch past the buffer could reach a page that is not there).
TEST (SampleFramePrefetch, FramesOfTheNextBlockTable)
{
    struct Case
    {
        const char* name;
        double position, rate;
        int numSamples, length;
        bool loop;
        int loopStart, loopEnd;
        int first, last, wrapFirst, wrapLast;
    };

    const Case cases[]{
        { "inside the sample", 1000.0, 1.0, 512, 96000, false, 0, 0, 998, 1514, 0, -1 },
        { "fractional position and rate", 1000.75, 1.5, 100, 96000, false, 0, 0, 998, 1152, 0, -1 },
        { "at the start", 0.0, 1.0, 512, 96000, false, 0, 0, 0, 514, 0, -1 },
        { "clipped at the end", 95800.0, 1.0, 512, 96000, false, 0, 0, 95798, 95999, 0, -1 },
        { "past the end", 97000.0, 1.0, 512, 96000, false, 0, 0, 95998, 95999, 0, -1 },
        { "rate larger than the sample", 10.0, 1.0e9, 512, 96000, false, 0, 0, 8, 95999, 0, -1 },
        { "wraps at the loop end", 47900.0, 1.0, 512, 96000, true, 1000, 48000, 47898, 47999, 998, 1414 },
        { "wraps within the loop", 2900.0, 4.0, 512, 96000, true, 1000, 3000, 2898, 2999, 998, 2950 },
        { "wrap clipped to the loop", 2900.0, 8.0, 512, 96000, true, 1000, 3000, 2898, 2999, 998, 2999 },
        { "loop not reached", 1000.0, 1.0, 512, 96000, true, 2000, 48000, 998, 1514, 0, -1 },
        { "loop past the sample ignored", 95800.0, 1.0, 512, 96000, true, 0, 100000, 95798, 95999, 0, -1 },
        { "no samples", 1000.0, 1.0, 0, 96000, false, 0, 0, 0, -1, 0, -1 },
        { "standing still", 1000.0, 0.0, 512, 96000, false, 0, 0, 0, -1, 0, -1 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 1.0, 512, 96000, false, 0, 0, 0, -1, 0, -1 },
        { "negative position", -5.0, 1.0, 512, 96000, false, 0, 0, 0, -1, 0, -1 },
        { "empty sample", 0.0, 1.0, 512, 0, false, 0, 0, 0, -1, 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto frames =
            PrefetchFrames::of (c.position, c.rate, c.numSamples, c.length, c.loop, c.loopStart, c.loopEnd);
        EXPECT_EQ (frames.first, c.first);
        EXPECT_EQ (frames.last, c.last);
        EXPECT_EQ (frames.wrapFirst, c.wrapFirst);
        EXPECT_EQ (frames.wrapLast, c.wrapLast);
        if (frames.first <= frames.last)
        {
            EXPECT_GE (frames.first, 0);
            EXPECT_LT (frames.last, c.length);
        }
        if (frames.wrapFirst <= frames.wrapLast)
        {
            EXPECT_GE (frames.wrapFirst, 0);
            EXPECT_LT (frames.wrapLast, c.length);
        }
    }
}

} // namespace
} // namespace velmora::engine
