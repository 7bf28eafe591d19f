#include "engine/samples/PreloadedSampleLoader.h"

#include "engine/samples/SampleReaderFactory.h"
#include "engine/samples/WavPcmDecoding.h"

#include <new>

namespace velmora::engine
{
namespace
{
// The largest int less 8, the most frames an AudioBuffer (int-indexed) is asked to hold.
constexpr juce::int64 maxFrames = 2147483639;
} // namespace

std::shared_ptr<const SampleData> PreloadedSampleLoader::load (const juce::File& file, juce::String& error) const
{
    return load (SampleFileFacts::of (file), error);
}

std::shared_ptr<const SampleData> PreloadedSampleLoader::load (const SampleFileFacts& facts, juce::String& error) const
{
    const auto& file = facts.file;

    try
    {
        const auto reader = SampleReaderFactory::openPlayableReader (formatManager, facts, error);

        if (reader == nullptr)
            return {};

        const auto numChannels = reader->numChannels >= 2 ? 2 : 1;
        const auto numFrames =
            (int) juce::jmin (SampleReaderFactory::getPlausibleLength (formatManager, *reader), maxFrames);

        if (numFrames < 2)
        {
            error = "audio file is too short";
            return {};
        }

        juce::AudioBuffer<float> buffer (numChannels, numFrames);

        // Plain integer WAV data, most samples, is decoded in one pass; every frame is written.
        if (reader->input != nullptr)
            if (const auto layout = WavPcmDecoding::findLayout (*reader->input, *reader, numFrames))
                if ((! facts.isArchiveEntry && WavPcmDecoding::decodeMapped (file, *layout, buffer, numFrames)) ||
                    WavPcmDecoding::decode (*reader->input, *layout, buffer, numFrames))
                    return std::make_shared<const SampleData> (file, std::move (buffer), reader->sampleRate);

        buffer.clear();

        if (! reader->read (&buffer, 0, numFrames, 0, true, true))
        {
            error = "reading the audio file failed";
            return {};
        }

        return std::make_shared<const SampleData> (file, std::move (buffer), reader->sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        // A real sample too large for memory; forged lengths are already bounded by the file's size.
        error = "audio file is too large to load";
        return {};
    }
}
} // namespace velmora::engine
