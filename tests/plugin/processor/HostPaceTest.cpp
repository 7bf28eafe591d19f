// How the host's pace is judged from the clock at each call: a sustained stretch of calls far faster than
// real time counts, a device's calls, its jitter and its catching up after an xrun do not, and the first
// call at real-time pace again ends it.
#include "plugin/processor/HostPace.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::plugin::test
{
namespace
{
constexpr double rate = 48000.0;

/** Calls of one kind: each comes paceShare of the block before it after that block's start (plus what that
    block waited), covers frames of audio and waits waitShare of its own audio's time. firstFastCall is the
    first call of the run that finds the host faster than real time (from then to its end), -1 for none. */
struct PaceRun
{
    int calls;
    int frames;
    double paceShare;
    double waitShare;
    int firstFastCall;
};

struct PaceCase
{
    const char* name;
    std::vector<PaceRun> runs;
};

TEST (HostPace, FindsASustainedFastStretchAndNothingElse)
{
    // A device's jitter: a call early, the next as late, around real time on average.
    std::vector<PaceRun> jitter;
    for (int i = 0; i < 100; ++i)
        jitter.insert (jitter.end(), { { 1, 512, 0.3, 0.0, -1 }, { 1, 512, 1.7, 0.0, -1 } });

    const PaceCase cases[]{
        { "a device at real-time pace", { { 400, 512, 1.0, 0.0, -1 } } },
        { "a device's jitter", jitter },
        // A late call and the device catching up with calls back to back.
        { "a burst after an xrun",
          { { 100, 256, 1.0, 0.0, -1 }, { 1, 256, 4.0, 0.0, -1 }, { 8, 256, 0.01, 0.0, -1 }, { 100, 256, 1.0, 0.0, -1 } } },
        { "a host at 1.6 times real time", { { 200, 1024, 0.6, 0.0, -1 } } },
        // Three intervals of 8192 frames (0.51 s of audio) make the stretch; the first call at a device's
        // pace ends it.
        { "a track bounce in blocks of 8192 frames",
          { { 1, 8192, 1.0, 0.0, -1 }, { 20, 8192, 0.02, 0.0, 2 }, { 10, 512, 1.0, 0.0, -1 } } },
        // 24 intervals of 512 frames are the first quarter second.
        { "a bounce in blocks of 512 frames", { { 1, 512, 1.0, 0.0, -1 }, { 100, 512, 0.05, 0.0, 23 } } },
        // The calls come slower than real time only because each waits for the disk.
        { "a bounce whose blocks wait for the disk",
          { { 5, 8192, 0.02, 0.0, 3 }, { 20, 8192, 0.02, 1.5, 0 }, { 1, 8192, 1.0, 0.0, -1 } } },
        { "a bounce again after real-time playback",
          { { 10, 4096, 0.02, 0.0, 3 }, { 50, 512, 1.0, 0.0, -1 }, { 10, 4096, 0.02, 0.0, 3 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostPace pace;
        auto now = 10.0;
        auto previousSeconds = 0.0, previousWaited = 0.0;
        for (std::size_t r = 0; r < c.runs.size(); ++r)
        {
            const auto& run = c.runs[r];
            for (int call = 0; call < run.calls; ++call)
            {
                now += run.paceShare * previousSeconds + previousWaited;
                const auto blockSeconds = run.frames / rate;
                const auto isFast = pace.beginBlock (now, blockSeconds);
                EXPECT_EQ (isFast, run.firstFastCall >= 0 && call >= run.firstFastCall) << "run " << r << ", call " << call;
                EXPECT_EQ (pace.isFasterThanRealTime(), isFast);

                previousWaited = run.waitShare * blockSeconds;
                pace.addWaitedSeconds (previousWaited);
                previousSeconds = blockSeconds;
            }
        }
    }
}
} // namespace
} // namespace velmora::plugin::test
