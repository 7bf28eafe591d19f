#include "engine/samples/BuiltInSampleData.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
// Below the Nyquist frequency of 44.1 kHz output, with room for the interpolation's own roll-off.
constexpr double audibleLimitHz = 20000.0;

// A cycle is at least 16 frames per harmonic, so the voices' interpolation between frames stays well
// below the harmonics' own level, and at most 4096 frames (16 KB).
constexpr int framesPerHarmonic = 16;
constexpr int minCycleFrames = 256;
constexpr int maxCycleFrames = 4096;
constexpr int maxHarmonics = maxCycleFrames / framesPerHarmonic;

// A few seconds, so that the loop's repetition is not heard as a pitch or a rhythm.
constexpr double noiseSampleRate = 48000.0;
constexpr int noiseFrames = 1 << 18;
constexpr int silenceFrames = 64;

// The same noise on every load, so a render of a file is the same each time.
constexpr juce::int64 noiseSeed = 0x5eed;

int cycleFramesFor (int numHarmonics) noexcept
{
    auto frames = minCycleFrames;
    while (frames < numHarmonics * framesPerHarmonic && frames < maxCycleFrames)
        frames *= 2;
    return frames;
}

/** The amplitude of harmonic n (1-based) of the band-limited wave's Fourier series, in sine terms. */
double harmonicAmplitude (sfz::BuiltInSample wave, int n) noexcept
{
    switch (wave)
    {
        case sfz::BuiltInSample::saw: return (n % 2 == 0 ? -1.0 : 1.0) / n; // rising ramp
        case sfz::BuiltInSample::square: return n % 2 == 1 ? 1.0 / n : 0.0;
        case sfz::BuiltInSample::triangle: return n % 2 == 1 ? ((n / 2) % 2 == 0 ? 1.0 : -1.0) / ((double) n * n) : 0.0;
        case sfz::BuiltInSample::sine: return n == 1 ? 1.0 : 0.0;
        case sfz::BuiltInSample::noise:
        case sfz::BuiltInSample::silence: break;
    }
    return 0.0;
}

/** One cycle of the periodic wave, summed harmonic by harmonic and scaled to peak at full scale (the
    band-limited square and saw overshoot their ideal level). */
juce::AudioBuffer<float> periodicCycle (sfz::BuiltInSample wave, int numHarmonics)
{
    const auto frames = cycleFramesFor (numHarmonics);
    std::vector<double> sum ((size_t) frames, 0.0);

    for (int n = 1; n <= numHarmonics; ++n)
    {
        const auto amplitude = harmonicAmplitude (wave, n);
        if (amplitude == 0.0)
            continue;

        // Harmonic n at frame f is sin (2 pi n f / frames); n f taken modulo the cycle keeps the
        // argument exact.
        for (int f = 0; f < frames; ++f)
            sum[(size_t) f] += amplitude * std::sin (juce::MathConstants<double>::twoPi *
                                                     (double) (((juce::int64) n * f) % frames) / frames);
    }

    auto peak = 0.0;
    for (const auto value : sum)
        peak = std::max (peak, std::abs (value));

    juce::AudioBuffer<float> audio (1, frames);
    auto* out = audio.getWritePointer (0);
    for (int f = 0; f < frames; ++f)
        out[f] = peak > 0.0 ? (float) (sum[(size_t) f] / peak) : 0.0f;
    return audio;
}

juce::AudioBuffer<float> whiteNoise()
{
    juce::AudioBuffer<float> audio (1, noiseFrames);
    juce::Random random (noiseSeed);
    auto* out = audio.getWritePointer (0);
    for (int f = 0; f < noiseFrames; ++f)
        out[f] = random.nextFloat() * 2.0f - 1.0f;
    return audio;
}
} // namespace

int BuiltInSampleData::harmonicsBelowAudibleLimit (double highestFundamentalHz) noexcept
{
    if (! (highestFundamentalHz > 0.0) || ! std::isfinite (highestFundamentalHz))
        return 1;
    const auto below = std::floor (audibleLimitHz / highestFundamentalHz);
    return (int) std::clamp (below, 1.0, (double) maxHarmonics);
}

BuiltInSampleData::Generated BuiltInSampleData::generate (sfz::BuiltInSample wave, double highestFundamentalHz)
{
    Generated generated;

    if (wave == sfz::BuiltInSample::noise)
    {
        generated.audio = whiteNoise();
        generated.sampleRate = noiseSampleRate;
        return generated;
    }

    if (wave == sfz::BuiltInSample::silence)
    {
        generated.audio.setSize (1, silenceFrames);
        generated.audio.clear();
        generated.sampleRate = noiseSampleRate;
        return generated;
    }

    generated.numHarmonics = wave == sfz::BuiltInSample::sine ? 1 : harmonicsBelowAudibleLimit (highestFundamentalHz);
    generated.audio = periodicCycle (wave, generated.numHarmonics);
    generated.sampleRate = cycleHz * generated.audio.getNumSamples();
    return generated;
}

BuiltInSampleData::BuiltInSampleData (sfz::BuiltInSample waveToMake, double highestFundamentalHz)
    : BuiltInSampleData (waveToMake, generate (waveToMake, highestFundamentalHz))
{
}

BuiltInSampleData::BuiltInSampleData (sfz::BuiltInSample waveToMake, Generated generated)
    : SampleData (juce::File(), std::move (generated.audio), generated.sampleRate),
      wave (waveToMake),
      numHarmonics (generated.numHarmonics)
{
}
} // namespace velmora::engine
