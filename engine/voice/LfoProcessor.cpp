#include "engine/voice/LfoProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>

namespace velmora::engine
{
namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr double twoPi = 6.283185307179586476925286766559;

// Far beyond any session (about 31,700 years), and small enough that twice the cycles elapsed at
// 20 Hz stay well inside an int64.
constexpr double latestStartSeconds = 1.0e12;

constexpr auto largestCount = std::numeric_limits<std::int64_t>::max();

/** Every voice's LFOs draw their seeds from one counter, so voices on any thread start from distinct
    points of the generator. The add is lock-free, so preparing on the audio thread is safe too. */
std::uint32_t makeRandomSeed() noexcept
{
    static std::atomic<std::uint32_t> seedCounter{ 0x6d2b79f5u };
    const auto seed = seedCounter.fetch_add (0x9e3779b9u, std::memory_order_relaxed);
    return seed != 0 ? seed : 0xa341316cu; // xorshift would stay at 0 forever
}

/** 24 random bits to -1 <= value < 1; exact in single precision. */
float bitsToValue (std::uint64_t bits24) noexcept
{
    return 2.0f * static_cast<float> (bits24) * (1.0f / 16777216.0f) - 1.0f;
}

/** The SplitMix64 mixing steps: every free-running LFO at the same frequency holds the same value in
    the same half cycle, whichever voice it belongs to and whenever that voice started. */
float hashedRandom (std::int64_t halfCycle) noexcept
{
    auto z = static_cast<std::uint64_t> (halfCycle) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return bitsToValue (z >> 40);
}

/** A whole number of samples or half cycles as an int64, saturating instead of overflowing. */
std::int64_t toCount (double value) noexcept
{
    if (! (value > -9.2e18))
        return value < 0.0 ? std::numeric_limits<std::int64_t>::min() : 0; // NaN gives 0

    if (value >= 9.2e18)
        return largestCount;

    return static_cast<std::int64_t> (value);
}

/** A value that is not finite (from a modulation route or a hand-edited setting) takes the record's
    default before clamping: std::clamp would pass a NaN straight into the phase and the fade. */
float cleanValue (float value, float fallback, float minimum, float maximum) noexcept
{
    return std::clamp (std::isfinite (value) ? value : fallback, minimum, maximum);
}

/** sin (2 pi p) for 0 <= p < 1 from a table of 256 segments: a cubic Hermite piece per segment, whose
    ends take the sine and its slope from the table. Within 1e-9 of std::sin, for a fraction of its
    cost; filled before main, so the audio thread only reads it. */
constexpr int sineSegments = 256;
constexpr int quarterSegments = sineSegments / 4;

const auto sineTable = []
{
    // A quarter cycle past the end, so the slope (the cosine) of every segment end is an entry too.
    std::array<double, sineSegments + quarterSegments + 1> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin (twoPi * static_cast<double> (i) / sineSegments);
    return table;
}();

double tableSine (double p) noexcept
{
    const auto x = p * sineSegments;
    const auto i = std::clamp (static_cast<int> (x), 0, sineSegments - 1);
    const auto t = x - i;
    constexpr auto slopeScale = twoPi / sineSegments;
    const auto y0 = sineTable[(size_t) i], y1 = sineTable[(size_t) i + 1];
    const auto m0 = sineTable[(size_t) (i + quarterSegments)] * slopeScale;
    const auto m1 = sineTable[(size_t) (i + quarterSegments + 1)] * slopeScale;
    const auto t2 = t * t, t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * y0 + (t3 - 2.0 * t2 + t) * m0 + (3.0 * t2 - 2.0 * t3) * y1 + (t3 - t2) * m1;
}

LfoSettings clampedSettings (const LfoSettings& requested) noexcept
{
    const LfoSettings defaults;
    auto result = requested;
    result.frequency = cleanValue (requested.frequency, defaults.frequency, 0.01f, 20.0f);
    result.delay = cleanValue (requested.delay, defaults.delay, 0.0f, 10.0f);
    result.attack = cleanValue (requested.attack, defaults.attack, 0.0f, 10.0f);
    result.phase = cleanValue (requested.phase, defaults.phase, 0.0f, 1.0f);
    result.count = std::max (requested.count, 0);
    result.numSteps = std::clamp (requested.numSteps, 0, LfoSettings::maxSteps);
    result.smoothPercent = cleanValue (requested.smoothPercent, 0.0f, 0.0f, 100.0f);
    for (auto& step : result.steps)
        step = cleanValue (step, 0.0f, -1.0f, 1.0f);
    return result;
}
} // namespace

void LfoProcessor::prepare (double newSampleRate) noexcept
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : defaultSampleRate;
    takeSettings (true);

    if (randomState == 0)
        randomState = makeRandomSeed();
}

void LfoProcessor::start (const LfoSettings& newSettings, double startSeconds) noexcept
{
    const auto wasRandom = settings.waveform == randomWaveform;
    settings = clampedSettings (newSettings);
    takeSettings (true);
    const auto isRandom = settings.waveform == randomWaveform;

    if (isRandom && ! wasRandom)
        heldValue = nextRandom();

    const auto t =
        (std::isfinite (startSeconds) && startSeconds > 0.0) ? std::min (startSeconds, latestStartSeconds) : 0.0;
    // The start phase shifts the whole cycle, so a free-running LFO keeps its offset on the shared clock.
    const auto startPhase = static_cast<double> (settings.phase);
    const auto cycles = static_cast<double> (settings.frequency) * t + startPhase;
    countedCycles = 0.0;

    if (settings.freeRunning)
    {
        phase = cycles - std::floor (cycles);
        sampleCounter = toCount (std::round (t * sampleRate));
        halfCycleIndex = toCount (std::floor (2.0 * cycles));
    }
    else
    {
        phase = startPhase - std::floor (startPhase);
        sampleCounter = 0;
        halfCycleIndex = 0;
    }

    if (! isRandom)
        return;

    if (settings.freeRunning)
        heldValue = hashedRandom (halfCycleIndex);
    else if (wasRandom)
        heldValue = nextRandom(); // otherwise the switch to random above has just drawn one
}

void LfoProcessor::updateSettings (const LfoSettings& newSettings) noexcept
{
    const auto wasRandom = settings.waveform == randomWaveform;
    const auto delay = settings.delay, attack = settings.attack;
    settings = clampedSettings (newSettings);
    takeSettings (settings.delay != delay || settings.attack != attack);

    if (settings.waveform == randomWaveform && ! wasRandom)
        heldValue = nextRandom();
}

// Read by every block's run, which they are inlined into: defined ahead of it.
inline bool LfoProcessor::hasStopped() const noexcept
{
    return settings.count > 0 && countedCycles >= static_cast<double> (settings.count);
}

inline float LfoProcessor::fadeGain() const noexcept
{
    if (sampleRate <= 0.0)
        return 1.0f;

    const auto elapsedSeconds = static_cast<float> (static_cast<double> (sampleCounter) / sampleRate);

    if (settings.delay > elapsedSeconds)
        return 0.0f;

    if (settings.attack <= 0.0f)
        return 1.0f;

    return std::clamp ((elapsedSeconds - settings.delay) / settings.attack, 0.0f, 1.0f);
}

inline float LfoProcessor::heldFadeGain() noexcept
{
    if (fadedIn)
        return 1.0f;
    const auto gain = fadeGain();
    fadedIn = gain == 1.0f;
    return gain;
}

void LfoProcessor::takeSettings (bool fadeMoved) noexcept
{
    static_assert (offsetof (LfoProcessor, settings) + offsetof (LfoSettings, count) + sizeof (int) <= 64,
                   "a faded-in block's fields fit the first cache line");
    phaseStep = static_cast<double> (settings.frequency) / sampleRate;
    if (fadeMoved)
        fadedIn = false;
}

float LfoProcessor::processBlock (int numSamples) noexcept
{
    // The value is the one at the block's start, so a random step taken below shows in the next block.
    if (hasStopped())
    {
        advance (numSamples);
        return 0.0f;
    }

    const auto value = waveformValue();
    const auto gain = heldFadeGain();
    advance (numSamples);
    return settings.bipolar ? value * gain : (0.5f * value + 0.5f) * gain;
}

void LfoProcessor::advance (int numSamples) noexcept
{
    const auto length = std::max (numSamples, 1);

    // A positive step is a positive rate at a positive sample rate.
    if (phaseStep > 0.0)
    {
        const auto phaseBefore = phase;
        const auto advanced = phase + length * phaseStep;

        // Only a rate close to zero could overflow the advance; the phase then stays put.
        if (std::isfinite (advanced))
        {
            if (settings.waveform == randomWaveform)
            {
                const auto fromHalf = toCount (std::floor (2.0 * phase));
                const auto toHalf = toCount (std::floor (2.0 * advanced));

                if (toHalf > fromHalf)
                {
                    const auto crossed = toHalf - fromHalf;

                    if (settings.freeRunning)
                    {
                        halfCycleIndex += crossed;
                        heldValue = hashedRandom (halfCycleIndex);
                    }
                    else
                    {
                        for (std::int64_t i = 0; i < crossed; ++i)
                            heldValue = nextRandom();
                    }
                }
            }

            phase = advanced - std::floor (advanced);

            // A count runs on the cycles swung after the delay, which is when the swing is heard.
            if (settings.count > 0 && sampleCounter >= std::llround (settings.delay * sampleRate))
                countedCycles += advanced - phaseBefore;
        }
    }

    sampleCounter = sampleCounter > largestCount - length ? largestCount : sampleCounter + length;
}

void LfoProcessor::reset() noexcept
{
    phase = 0.0;
    sampleCounter = 0;
    fadedIn = false;
    halfCycleIndex = 0;
    heldValue = 0.0f;
    countedCycles = 0.0;
}

float LfoProcessor::nextRandom() noexcept
{
    if (randomState == 0)
        randomState = makeRandomSeed();

    auto x = randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    return bitsToValue (x >> 8);
}

float LfoProcessor::waveformValue() const noexcept
{
    const auto p = phase;

    switch (settings.waveform)
    {
        case 0:
            return static_cast<float> (tableSine (p));
        case 1:
            return static_cast<float> (2.0 * p - 1.0);
        case 2:
            return p < 0.5 ? 1.0f : -1.0f;
        case 4:
            return static_cast<float> (1.0 - 4.0 * std::abs (p - 0.5));
        case 5:
            return p < 0.75 ? 1.0f : -1.0f;
        case 6:
            return p < 0.25 ? 1.0f : -1.0f;
        case 7:
            return p < 0.125 ? 1.0f : -1.0f;
        case randomWaveform:
            return heldValue;
        case stepsWaveform:
            return stepValue();
        default:
            // No reader or editor produces another id; such an LFO holds still at the centre.
            return 0.0f;
    }
}

float LfoProcessor::stepValue() const noexcept
{
    // A sequence of no steps holds still at the centre.
    const auto n = settings.numSteps;
    if (n < 1)
        return 0.0f;

    const auto x = phase * n;
    const auto i = std::clamp (static_cast<int> (x), 0, n - 1);
    const auto value = settings.steps[(size_t) i];
    const auto glide = static_cast<double> (settings.smoothPercent) / 100.0;
    const auto t = x - i;
    if (glide <= 0.0 || t >= glide)
        return value;

    // The smoothing glides from the step before (the last one before the first) on a half cosine, so the
    // corners round off instead of turning at once.
    const auto previous = settings.steps[(size_t) ((i + n - 1) % n)];
    const auto eased = 0.5 - 0.5 * std::cos (0.5 * twoPi * (t / glide));
    return static_cast<float> (previous + (value - previous) * eased);
}
} // namespace velmora::engine
