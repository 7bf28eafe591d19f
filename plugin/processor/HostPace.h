#pragma once

namespace velmora::plugin
{
/** How fast a host calls the audio callback against the audio each call covers, for a host that renders
    faster than real time while it says it plays in real time (a track bounce outside its device's cycle).
    The processor's audio thread owns it and tells it each block's start on a steady clock and the time
    the block itself spent waiting for the disk; it allocates and locks nothing.

    The calls count as faster than real time once a sustained stretch of them (at least a quarter second
    of audio over three calls or more) came in at most half the audio's time, and stop counting so with the
    first call that comes at real-time pace again. A burst of calls after a late one (a device catching up
    after an xrun) is too short to count, and the time spent waiting for the disk is the processor's own,
    not the host's pace. The pace takes a few calls to show, so the processor does not rely on it alone:
    a block long enough to play a note past a streamed sample's head waits for its pages at any pace. */
class HostPace
{
public:
    /** At the start of a block of blockSeconds of audio, nowSeconds on a steady clock: whether the calls
        up to this one have run faster than real time. */
    bool beginBlock (double nowSeconds, double blockSeconds) noexcept
    {
        if (lastStartSeconds >= 0.0 && lastBlockSeconds > 0.0)
        {
            const auto intervalSeconds = nowSeconds - lastStartSeconds - waitedSeconds;
            if (intervalSeconds >= realTimeShare * lastBlockSeconds)
            {
                isFast = false;
                startStretch();
            }
            else
            {
                stretchAudioSeconds += lastBlockSeconds;
                stretchWallSeconds += intervalSeconds > 0.0 ? intervalSeconds : 0.0;
                ++stretchCalls;

                if (stretchCalls >= sustainedCalls && stretchAudioSeconds >= sustainedAudioSeconds &&
                    stretchWallSeconds <= fastShare * stretchAudioSeconds)
                    isFast = true;

                // A long stretch is judged afresh, so that a pace that slows to near real time shows.
                if (stretchAudioSeconds >= longestStretchSeconds)
                    startStretch();
            }
        }

        lastStartSeconds = nowSeconds;
        lastBlockSeconds = blockSeconds;
        waitedSeconds = 0.0;
        return isFast;
    }

    /** The block begun last waited this long for the disk. */
    void addWaitedSeconds (double seconds) noexcept { waitedSeconds += seconds; }

    bool isFasterThanRealTime() const noexcept { return isFast; }

    /** A call at least this share of the previous block's audio time after it is at real-time pace. */
    static constexpr double realTimeShare = 0.7;
    /** A stretch counts as faster than real time when it took at most this share of its audio's time. */
    static constexpr double fastShare = 0.5;
    static constexpr double sustainedAudioSeconds = 0.25;
    static constexpr int sustainedCalls = 3;
    static constexpr double longestStretchSeconds = 2.0;

private:
    void startStretch() noexcept
    {
        stretchAudioSeconds = 0.0;
        stretchWallSeconds = 0.0;
        stretchCalls = 0;
    }

    double lastStartSeconds = -1.0, lastBlockSeconds = 0.0, waitedSeconds = 0.0;
    double stretchAudioSeconds = 0.0, stretchWallSeconds = 0.0;
    int stretchCalls = 0;
    bool isFast = false;
};
} // namespace velmora::plugin
