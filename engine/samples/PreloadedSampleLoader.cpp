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

/** The reader of a playable file and the shape its audio loads in, or null with the error set. */
std::unique_ptr<juce::AudioFormatReader> openWithShape (const juce::AudioFormatManager& formats,
                                                        const SampleFileFacts& facts,
                                                        PreloadedSampleLoader::Shape& shape, juce::String& error)
{
    auto reader = SampleReaderFactory::openPlayableReader (formats, facts, error);

    if (reader == nullptr)
        return {};

    shape.numChannels = reader->numChannels >= 2 ? 2 : 1;
    shape.numFrames = (int) juce::jmin (SampleReaderFactory::getPlausibleLength (formats, *reader), maxFrames);
    shape.sampleRate = reader->sampleRate;

    if (shape.numFrames < 2)
    {
        error = "audio file is too short";
        return {};
    }

    return reader;
}

/** Every frame of the buffer decoded from the reader's file, which holds at least as many. */
bool decodeFrames (juce::AudioFormatReader& reader, const SampleFileFacts& facts, juce::AudioBuffer<float>& buffer,
                   juce::String& error)
{
    const auto numFrames = buffer.getNumSamples();

    // Plain integer WAV data, most samples, is decoded in one pass; every frame is written.
    if (reader.input != nullptr)
        if (const auto layout = WavPcmDecoding::findLayout (*reader.input, reader, numFrames))
            if ((! facts.isArchiveEntry && WavPcmDecoding::decodeMapped (facts.file, *layout, buffer, numFrames)) ||
                WavPcmDecoding::decode (*reader.input, *layout, buffer, numFrames))
                return true;

    buffer.clear();

    if (! reader.read (&buffer, 0, numFrames, 0, true, true))
    {
        error = "reading the audio file failed";
        return false;
    }

    return true;
}
} // namespace

std::shared_ptr<const SampleData> PreloadedSampleLoader::load (const juce::File& file, juce::String& error) const
{
    return load (SampleFileFacts::of (file), error);
}

std::shared_ptr<const SampleData> PreloadedSampleLoader::load (const SampleFileFacts& facts, juce::String& error) const
{
    double sampleRate = 0.0;
    auto buffer = decode (facts, sampleRate, error);

    if (buffer.getNumSamples() == 0)
        return {};

    try
    {
        return std::make_shared<const SampleData> (facts.file, std::move (buffer), sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        error = "audio file is too large to load";
        return {};
    }
}

std::optional<PreloadedSampleLoader::Shape> PreloadedSampleLoader::probe (const SampleFileFacts& facts,
                                                                          juce::String& error) const
{
    try
    {
        Shape shape;
        if (openWithShape (formatManager, facts, shape, error) == nullptr)
            return std::nullopt;

        return shape;
    }
    catch (const std::bad_alloc&)
    {
        error = "audio file is too large to load";
        return std::nullopt;
    }
}

juce::AudioBuffer<float> PreloadedSampleLoader::decode (const SampleFileFacts& facts, double& sampleRate,
                                                        juce::String& error) const
{
    try
    {
        Shape shape;
        const auto reader = openWithShape (formatManager, facts, shape, error);

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer (shape.numChannels, shape.numFrames);
        if (! decodeFrames (*reader, facts, buffer, error))
            return {};

        sampleRate = shape.sampleRate;
        return buffer;
    }
    catch (const std::bad_alloc&)
    {
        // A real sample too large for memory; forged lengths are already bounded by the file's size.
        error = "audio file is too large to load";
        return {};
    }
}
} // namespace velmora::engine
