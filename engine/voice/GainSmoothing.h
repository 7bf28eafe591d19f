#pragma once

#include <array>

namespace velmora::engine
{
/** The one-pole smoothing that takes a voice's channel gain to a new target: after sample j of a render
    call the gain is target + (start - target) * (1 - smoothing)^(j + 1), from a table of the pole's
    powers, so a run of samples has no chain of per-sample dependencies and every render path gets the
    same value for the same sample of a call, however it splits the call into chunks. Owned by a
    voice; prepare() runs in the voice's prepare step, the ramps on the audio thread without
    allocation, locks or I/O. */
class GainSmoothing
{
public:
    static constexpr int segmentLength = 64; // samples of one run of the powers table

    /** Sets the pole for a 6 ms time constant at the rate. */
    void prepare (double sampleRate);

    /** The gain's move over one render call toward a fixed target. */
    class Ramp
    {
    public:
        Ramp (const GainSmoothing& s, float startGain, float targetGain) noexcept
            : smoothing (s),
              target (targetGain),
              distance (static_cast<double> (startGain) - static_cast<double> (targetGain)),
              last (startGain)
        {
        }

        /** The gains of the call's samples first to first + n - 1, into gains; calls must come in
            order of their samples, each starting where the last one ended. */
        void fill (int first, float* gains, int n) noexcept;

        /** The gain after the last sample filled (the start gain before any). */
        float current() const noexcept { return last; }

        /** What fill() multiplies the table's powers by for a run of samples: the scale of each segment
            the run touches, the first one from the run's offset in it. */
        struct Segments
        {
            static constexpr int maxSegments = 16;
            float target = 0.0f;
            const float* powers = nullptr; // the table, from the power 1
            int offset = 0;                // the run's first sample in its segment
            int firstCount = 0;            // the run's samples in the first segment
            std::array<float, maxSegments> scales{};
        };

        /** The segments of samples first to first + n - 1, or of as many of them as maxSegments
            segments hold; returns how many samples they cover. Calls come in order, as fill()'s. */
        int segmentsOf (int first, int n, Segments& segments) noexcept;

        /** Records the gain of the last sample of a run whose gains were worked out from segmentsOf(). */
        void noteLast (float gain) noexcept { last = gain; }

    private:
        const GainSmoothing& smoothing;
        float target;
        double distance;           // the start's distance from the target
        double segmentPower = 1.0; // the pole to the power segmentLength * segment
        int segment = 0;           // the segment segmentPower belongs to
        float last;
    };

    /** Both channels' moves over one render call: one curve for both where they start and end alike
        (a voice in the centre). */
    class StereoRamp
    {
    public:
        StereoRamp (const GainSmoothing& s, float startLeft, float startRight, float targetLeft,
                    float targetRight) noexcept
            : leftRamp (s, startLeft, targetLeft),
              rightRamp (s, startRight, targetRight),
              same (startLeft == startRight && targetLeft == targetRight)
        {
        }

        /** Fills the left channel's gains of samples first to first + n - 1 into left, and the right
            one's into right unless they are the same; returns the right channel's gains (left or right). */
        const float* fill (int first, float* left, float* right, int n) noexcept;

        float currentLeft() const noexcept { return leftRamp.current(); }
        float currentRight() const noexcept { return same ? leftRamp.current() : rightRamp.current(); }

        /** The two channels' ramps; the right one only moves on when the channels do not share one curve. */
        Ramp& left() noexcept { return leftRamp; }
        Ramp& right() noexcept { return rightRamp; }
        bool sharesCurve() const noexcept { return same; }

    private:
        Ramp leftRamp, rightRamp;
        bool same;
    };

private:
    double pole = 0.0;                              // 1 - the per-sample smoothing coefficient
    double segmentPole = 0.0;                       // the pole to the power segmentLength
    // The same powers as a table every smoothing with this pole reads (null before prepare(), or when
    // the process holds too many poles): one copy in the cache for all voices instead of one each.
    const float* sharedPowers = nullptr;
    std::array<float, segmentLength> powers{};      // the pole to the powers 1 to segmentLength
};
} // namespace velmora::engine
