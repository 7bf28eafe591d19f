#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

namespace brevont::dsp
{
/** The reverb analyser's published spectrum: 1024 magnitudes behind a mutex. Written by the analyser
    thread, read by any thread but the audio thread. Allocates only at construction and in copyFrame's
    destination. */
class BrevontFftFrameMailbox
{
public:
    static constexpr int frameLength = 1024;

    /** Copies min (frameLength, numValues) values and zeroes the rest. */
    void write (const float* values, int numValues)
    {
        const std::lock_guard lock (mutex);
        const auto count = std::clamp (numValues, 0, frameLength);
        std::copy_n (values, count, frame.begin());
        std::fill (frame.begin() + count, frame.end(), 0.0f);
    }

    void copyFrame (std::vector<float>& destination) const
    {
        const std::lock_guard lock (mutex);
        destination.assign (frame.begin(), frame.end());
    }

private:
    mutable std::mutex mutex;
    std::vector<float> frame = std::vector<float> ((size_t) frameLength);
};
} // namespace brevont::dsp
