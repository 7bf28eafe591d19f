#pragma once

#include "engine/instrument/PlaybackInstrument.h"
#include "engine/samples/ImportedSampleData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace velmora::test
{
/** Generated audio for voice tests: each channel c holds fill (c, frame). */
inline std::shared_ptr<const engine::SampleData> makeGeneratedSample (int numFrames, int numChannels, double sampleRate,
                                                                      const std::function<float (int, int)>& fill)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        for (int f = 0; f < numFrames; ++f)
            buffer.setSample (c, f, fill (c, f));

    return std::make_shared<engine::ImportedSampleData> (juce::File ("/generated.wav"), std::move (buffer), sampleRate);
}

/** A sine of the frequency (left), and its negation on a second channel. */
inline std::shared_ptr<const engine::SampleData> makeSineSample (double hz, int numFrames, int numChannels = 2,
                                                                 double sampleRate = 48000.0, float peak = 0.5f)
{
    return makeGeneratedSample (numFrames, numChannels, sampleRate,
                                [=] (int c, int f)
                                {
                                    const auto value = peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi *
                                                                                hz * f / sampleRate);
                                    return c == 0 ? value : -value;
                                });
}

/** Frame f holds f / numFrames on the left and -f / numFrames on the right. */
inline std::shared_ptr<const engine::SampleData> makeRampSample (int numFrames, int numChannels = 2,
                                                                 double sampleRate = 48000.0)
{
    return makeGeneratedSample (numFrames, numChannels, sampleRate,
                                [=] (int c, int f) { return (c == 0 ? 1.0f : -1.0f) * (float) f / (float) numFrames; });
}

/** A region of the given sample that plays it at its recorded pitch on note 60. */
inline engine::PlaybackRegion makePlaybackRegion (std::shared_ptr<const engine::SampleData> sample,
                                                  const juce::String& groupId = "Group 1")
{
    engine::PlaybackRegion region;
    region.region.groupId = groupId;
    region.region.pitchKeycenter = 60;
    region.sampleData = std::move (sample);
    return region;
}

inline std::shared_ptr<const engine::PlaybackInstrument> makeInstrument (std::vector<engine::PlaybackRegion> regions)
{
    auto instrument = std::make_shared<engine::PlaybackInstrument>();
    instrument->regions = std::move (regions);
    for (const auto& region : instrument->regions)
        instrument->groupNames.addIfNotAlreadyThere (region.region.groupId);
    return instrument;
}

/** A paged sample that keeps its audio in memory but answers like a streamed one: spans of one page at
    a time, never fully preloaded, and pages listed as missing read as silence. Counts span requests. */
class PagedTestSampleData : public engine::SampleData
{
public:
    PagedTestSampleData (juce::AudioBuffer<float> audio, int framesPerPage, std::set<int> missingPageIndices,
                         double sourceRate = 48000.0)
        : SampleData (juce::File ("/paged.wav"), sourceRate, audio.getNumSamples(), audio.getNumChannels()),
          data (std::move (audio)), pageFrames (framesPerPage), missing (std::move (missingPageIndices))
    {
    }

    float getSampleValue (int channel, int frame) const noexcept override
    {
        if ((unsigned int) frame >= (unsigned int) getLengthInFrames() || isMissing (frame))
            return 0.0f;
        return data.getSample (juce::jlimit (0, data.getNumChannels() - 1, channel), frame);
    }

    engine::SampleFrames2 readSampleFrames2 (std::array<int, 2> frames) const noexcept override
    {
        return readFrames<engine::SampleFrames2> (frames);
    }

    engine::SampleFrames4 readSampleFrames4 (std::array<int, 4> frames) const noexcept override
    {
        return readFrames<engine::SampleFrames4> (frames);
    }

    engine::SampleReadSpan acquireReadSpan (int frame) const noexcept override
    {
        ++spanRequests;
        if ((unsigned int) frame >= (unsigned int) getLengthInFrames() || isMissing (frame))
            return {};

        engine::SampleReadSpan span;
        span.startFrame = frame / pageFrames * pageFrames;
        span.endFrame = std::min (span.startFrame + pageFrames, getLengthInFrames());
        span.left = data.getReadPointer (0, span.startFrame);
        span.right = data.getReadPointer (data.getNumChannels() >= 2 ? 1 : 0, span.startFrame);
        return span;
    }

    bool isFullyPreloaded() const noexcept override { return false; }

    mutable int spanRequests = 0;

private:
    template <typename Frames, typename Indices>
    Frames readFrames (const Indices& frames) const noexcept
    {
        Frames result;
        for (size_t k = 0; k < frames.size(); ++k)
        {
            result.left[k] = getSampleValue (0, frames[k]);
            result.right[k] = getSampleValue (1, frames[k]);
        }
        return result;
    }

    bool isMissing (int frame) const noexcept { return missing.count (frame / pageFrames) > 0; }

    juce::AudioBuffer<float> data;
    int pageFrames;
    std::set<int> missing;
};

/** The spectral centroid in Hz of 2048 samples from the pointer on, through a Hann window. */
inline double spectralCentroidHz (const float* samples, double sampleRate)
{
    constexpr int n = 2048;
    double weighted = 0.0, total = 0.0;
    for (int bin = 1; bin < n / 2; bin += 2)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const auto w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
            const auto phase = 2.0 * juce::MathConstants<double>::pi * bin * i / n;
            const auto x = w * samples[i];
            re += x * std::cos (phase);
            im -= x * std::sin (phase);
        }
        const auto magnitude = std::sqrt (re * re + im * im);
        weighted += magnitude * bin * sampleRate / n;
        total += magnitude;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

/** Frequency of a signal from its upward zero crossings, interpolated between samples. */
inline double estimateHz (const float* samples, int numSamples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const auto t = (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }

    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}
} // namespace velmora::test
