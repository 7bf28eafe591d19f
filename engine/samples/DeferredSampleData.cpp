#include "engine/samples/DeferredSampleData.h"

#include <algorithm>
#include <thread>

namespace velmora::engine
{
DeferredSampleData::DeferredSampleData (SampleFileFacts fileFacts, const PreloadedSampleLoader::Shape& shape,
                                        std::shared_ptr<const PreloadedSampleLoader> sampleLoader)
    : SampleData (fileFacts.file, shape.sampleRate, shape.numFrames, shape.numChannels),
      facts (std::move (fileFacts)), loader (std::move (sampleLoader))
{
    setDeclaredLengthInFrames (shape.declaredFrames);
    setAudioPastContainerEnd (shape.isAudioPastRiffEnd);
}

int DeferredSampleData::makeResident (const std::vector<std::shared_ptr<const DeferredSampleData>>& samples,
                                      int maxThreads)
{
    std::vector<DeferredSampleData*> pending;
    for (const auto& sample : samples)
        if (sample != nullptr && ! sample->isResident())
            // Made non-const by the store; const only as the instrument shares it.
            pending.push_back (const_cast<DeferredSampleData*> (sample.get()));

    std::sort (pending.begin(), pending.end());
    pending.erase (std::unique (pending.begin(), pending.end()), pending.end());

    struct Decoded
    {
        SampleAudio audio;
        juce::String error;
    };

    std::vector<Decoded> decoded (pending.size());
    std::atomic<size_t> next{ 0 };

    const auto work = [&]
    {
        for (auto i = next.fetch_add (1); i < pending.size(); i = next.fetch_add (1))
        {
            const auto& sample = *pending[i];
            double rate = 0.0;
            auto audio = sample.loader->decode (sample.facts, rate, decoded[i].error,
                                                PreloadedSampleLoader::MemoryFill::upFront);

            // The file changed since its header was read: it stays silent rather than play another shape.
            if (audio.buffer.getNumSamples() > 0 &&
                (audio.buffer.getNumSamples() != sample.getLengthInFrames() ||
                 audio.buffer.getNumChannels() != sample.getNumChannels() || rate != sample.getSampleRate()))
            {
                audio = {};
                decoded[i].error = "the audio file changed while the instrument was loaded";
            }
            audio.compactWhereExact(); // as a whole load keeps it

            decoded[i].audio = std::move (audio);
        }
    };

    const auto numHelpers = (size_t) std::clamp (maxThreads, 1, (int) std::clamp<size_t> (pending.size(), 1, 64)) - 1;
    std::vector<std::thread> helpers;
    helpers.reserve (numHelpers);
    for (size_t t = 0; t < numHelpers; ++t)
        helpers.emplace_back (work);

    work();
    for (auto& helper : helpers)
        helper.join();

    for (size_t i = 0; i < pending.size(); ++i)
    {
        auto& sample = *pending[i];
        if (decoded[i].audio.getNumFrames() > 0)
            sample.adoptDecodedAudio (std::move (decoded[i].audio));
        else
            sample.decodeError = decoded[i].error;

        sample.resident.store (true, std::memory_order_release);
    }

    return (int) pending.size();
}

std::uint64_t DeferredSampleData::getRetainedMemoryBytes() const noexcept
{
    return SampleData::getRetainedMemoryBytes() + sizeof (DeferredSampleData) - sizeof (SampleData);
}
} // namespace velmora::engine
