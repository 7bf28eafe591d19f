#include "engine/samples/PreloadedSampleLoader.h"

#include "engine/samples/SampleFileInputStream.h"
#include "engine/samples/SampleReaderFactory.h"
#include "engine/samples/WavPcmDecoding.h"

#include <new>

#if defined(__linux__)
    #include <sys/mman.h>
    #include <unistd.h>
#endif

namespace velmora::engine
{
namespace
{
/** The reader of a playable file and the shape its audio loads in, or null with the error set. */
std::unique_ptr<juce::AudioFormatReader> openWithShape (const juce::AudioFormatManager& formats,
                                                        const SampleFileFacts& facts,
                                                        PreloadedSampleLoader::Shape& shape, juce::String& error)
{
    auto reader = SampleReaderFactory::openPlayableReader (formats, facts, error);

    if (reader == nullptr)
        return {};

    shape.numChannels = reader->numChannels >= 2 ? 2 : 1;
    const auto length = SampleReaderFactory::getLoadableLength (formats, facts, *reader, error);
    shape.numFrames = length.numFrames;
    shape.declaredFrames = length.declaredFrames;
    shape.isAudioPastRiffEnd = length.isAudioPastRiffEnd;
    shape.sampleRate = reader->sampleRate;

    if (shape.numFrames == 0)
        return {};

    return reader;
}

/** Asks the kernel to back the buffer's audio with memory in one call, before the decode writes it. Fresh
    memory otherwise arrives a page at a time, one fault per 4 KB as the decode first writes it, and
    those faults cost more than the decode itself. Only whole pages inside the buffer are asked for;
    where the kernel cannot (an older one), the pages fault in as before. */
void backWithMemory (juce::AudioBuffer<float>& buffer) noexcept
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const auto pageBytes = (std::uintptr_t) sysconf (_SC_PAGESIZE);
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1 || pageBytes == 0)
        return;

    // The channels lie one after the other in one allocation.
    const auto start = reinterpret_cast<std::uintptr_t> (buffer.getWritePointer (0));
    const auto end = reinterpret_cast<std::uintptr_t> (buffer.getWritePointer (buffer.getNumChannels() - 1) +
                                                       buffer.getNumSamples());
    const auto first = (start + pageBytes - 1) & ~(pageBytes - 1);
    const auto last = end & ~(pageBytes - 1);

    if (last > first)
        madvise (reinterpret_cast<void*> (first), last - first, MADV_POPULATE_WRITE);
#else
    juce::ignoreUnused (buffer);
#endif
}

/** Every frame of the buffer decoded from the reader's file, which holds at least as many. */
bool decodeFrames (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::String& error)
{
    const auto numFrames = buffer.getNumSamples();

    // Plain integer WAV data, most samples, is decoded in one pass; every frame is written.
    if (reader.input != nullptr)
        if (const auto layout = WavPcmDecoding::findLayout (*reader.input, reader, numFrames))
        {
            // A plain file's audio is mapped from the file its reader has open.
            const auto* fileStream = dynamic_cast<SampleFileInputStream*> (reader.input);

            if ((fileStream != nullptr && WavPcmDecoding::decodeMapped (*fileStream, *layout, buffer, numFrames)) ||
                WavPcmDecoding::decode (*reader.input, *layout, buffer, numFrames))
                return true;
        }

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
    Shape shape;
    auto audio = decode (facts, sampleRate, error, MemoryFill::asWritten, &shape);

    if (audio.buffer.getNumSamples() == 0)
        return {};

    // Audio decoded from 16-bit data is kept as 16-bit values: half the memory, and half the memory
    // traffic for the voices that read it, with the same values.
    audio.compactWhereExact();

    try
    {
        auto sample = std::make_shared<SampleData> (facts.file, std::move (audio), sampleRate);
        sample->setDeclaredLengthInFrames (shape.declaredFrames);
        sample->setAudioPastContainerEnd (shape.isAudioPastRiffEnd);
        return sample;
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

SampleAudio PreloadedSampleLoader::decode (const SampleFileFacts& facts, double& sampleRate, juce::String& error,
                                          MemoryFill fill, Shape* decodedShape) const
{
    try
    {
        Shape shape;
        const auto reader = openWithShape (formatManager, facts, shape, error);

        if (reader == nullptr)
            return {};

        auto audio = SampleAudio::allocate (shape.numChannels, shape.numFrames);
        if (audio.buffer.getNumSamples() == 0)
        {
            error = "audio file is too large to load";
            return {};
        }

        if (fill == MemoryFill::upFront)
            backWithMemory (audio.buffer);
        if (! decodeFrames (*reader, audio.buffer, error))
            return {};

        sampleRate = shape.sampleRate;
        if (decodedShape != nullptr)
            *decodedShape = shape;
        return audio;
    }
    catch (const std::bad_alloc&)
    {
        // A real sample too large for memory; forged lengths are already bounded by the file's size.
        error = "audio file is too large to load";
        return {};
    }
}
} // namespace velmora::engine
