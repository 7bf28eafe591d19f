#pragma once

#include "engine/samples/SampleData.h"

// The read pass the sample-data benchmarks time: the same reads on every kind of sample data, so each
// kind's figure can be set against the whole decoded buffer's.
namespace velmora::bench
{
constexpr int framesPerPass = 16384; // a few blocks of one voice

enum ReadKind
{
    linearInterpolation,
    fourFrames,
    readSpan
};

// One voice's reads over framesPerPass frames, starting at a fixed offset and stepping a little faster
// than unity pitch so that reads cross page boundaries.
inline float readPass (const velmora::engine::SampleData& data, ReadKind kind, int endFrame) noexcept
{
    constexpr double step = 1.37;
    constexpr double startPosition = 3000.0;
    float sum = 0.0f;

    switch (kind)
    {
        case linearInterpolation:
            for (int i = 0; i < framesPerPass; ++i)
                sum += data.readLinearValue (i & 1, startPosition + i * step, endFrame, false, 0, 0);
            break;

        case fourFrames:
            for (int i = 0; i < framesPerPass; ++i)
            {
                const auto frame = (int) (startPosition + i * step);
                const auto values = data.readSampleFrames4 ({ frame - 1, frame, frame + 1, frame + 2 });
                sum += values.left[1] + values.right[2];
            }
            break;

        case readSpan:
            for (int i = 0; i < framesPerPass;)
            {
                // A span per contiguous stretch, as the fast render path copies runs of frames.
                const auto span = data.acquireReadSpan ((int) startPosition + i);

                if (span.left == nullptr)
                    break;

                for (auto frame = (int) startPosition + i; frame < span.endFrame && i < framesPerPass; ++frame, ++i)
                    sum += span.left[frame - span.startFrame] + span.right[frame - span.startFrame];
            }
            break;
    }

    return sum;
}
} // namespace velmora::bench
