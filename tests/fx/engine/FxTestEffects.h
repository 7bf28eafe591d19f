#pragma once

#include "fx/engine/FxPreparationWorker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora::fx::test
{
/** Instances alive and destroyed, with the threads that destroyed them. */
struct EffectCensus
{
    std::atomic<int> alive{ 0 };
    std::atomic<int> built{ 0 };
    std::mutex mutex;
    std::vector<std::thread::id> destroyedOn;
    std::vector<EffectType> buildOrder;
};

/** A stand-in effect: adds `mark` (its type number, or 10 + the model for an amplifier) to every sample
    and records its chunk sizes; throws from process when told to. */
class TestEffect : public FxProcessor
{
public:
    TestEffect (EffectCensus& c, EffectType t) : census (c), type (t)
    {
        ++census.alive;
        ++census.built;
    }
    ~TestEffect() override
    {
        --census.alive;
        const std::lock_guard lock (census.mutex);
        census.destroyedOn.push_back (std::this_thread::get_id());
    }

    void prepare (double, int, int) override {}
    void prepareParameters (const FxParameterValues& params) override
    {
        if (type == EffectType::amplifier)
            model = static_cast<int> (params[0]);
    }
    void reset() override {}
    void process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) override
    {
        if (throwOnProcess)
            throw std::runtime_error ("process failed");
        if (recordsChunks)
            chunks.push_back (buffer.getNumSamples());
        lastParam0 = params[0];
        const float mark =
            type == EffectType::amplifier ? 10.0f + static_cast<float> (model) : static_cast<float> (type);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.getWritePointer (c)[i] += mark;
    }

    EffectCensus& census;
    EffectType type;
    int model = -1;
    float lastParam0 = -1.0f;
    bool throwOnProcess = false;
    bool recordsChunks = false;
    std::vector<int> chunks; // reserved by the tests that read it
};

/** A worker without its thread whose factory builds TestEffects; types listed in failing throw. */
inline std::shared_ptr<FxPreparationWorker>
makeTestWorker (EffectCensus& census, std::vector<EffectType> failing = {}, bool startThread = false,
                FxPreparationWorker::Spares spares = FxPreparationWorker::Spares::kept)
{
    return std::make_shared<FxPreparationWorker> (
        [&census, failing] (EffectType type) -> std::unique_ptr<FxProcessor>
        {
            if (std::find (failing.begin(), failing.end(), type) != failing.end())
                throw std::runtime_error ("Unknown SFZ effect");
            {
                const std::lock_guard lock (census.mutex);
                census.buildOrder.push_back (type);
            }
            return std::make_unique<TestEffect> (census, type);
        },
        startThread, spares);
}

/** Runs worker passes until one does no work (the spares are cheap test effects), then one more, which
    hands the records it claimed to the slots. */
inline void settle (FxPreparationWorker& worker)
{
    for (int pass = 0; pass < 500 && worker.runPass(); ++pass)
    {
    }
    worker.runPass();
}

inline juce::AudioBuffer<float> filled (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

/** Counts log lines containing a phrase while it is the current logger. */
class CountingLogger : public juce::Logger
{
public:
    explicit CountingLogger (juce::String phraseToCount) : phrase (std::move (phraseToCount))
    {
        juce::Logger::setCurrentLogger (this);
    }
    ~CountingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    int count() const
    {
        const std::lock_guard lock (mutex);
        return matches;
    }
    juce::String last() const
    {
        const std::lock_guard lock (mutex);
        return lastLine;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard lock (mutex);
        lastLine = message;
        if (message.contains (phrase))
            ++matches;
    }

    juce::String phrase;
    mutable std::mutex mutex;
    int matches = 0;
    juce::String lastLine;
};
} // namespace velmora::fx::test
