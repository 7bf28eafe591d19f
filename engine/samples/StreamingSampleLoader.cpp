#include "engine/samples/StreamingSampleLoader.h"

#include "engine/samples/MemoryMappedSampleData.h"
#include "engine/samples/SampleReaderFactory.h"
#include "engine/samples/StreamingSampleData.h"
#include "library/LibraryFileAccess.h"

namespace velmora::engine
{
namespace
{
/** A reader mapped over the whole file, or null when the file's format cannot map or mapping fails. */
// The start of a mapped reader's audio data in its file, which JUCE keeps protected.
struct MappedDataStart : juce::MemoryMappedAudioFormatReader
{
    static juce::int64 of (const juce::MemoryMappedAudioFormatReader& reader) noexcept
    {
        return reader.*(&MappedDataStart::dataChunkStart);
    }
};

// JUCE's mapped readers load 16 and 32-bit samples straight from the mapping, which starts on a page
// boundary, so the data must start on a multiple of the sample size in the file. A chunk of odd size
// before it (a LIST chunk of 18 bytes is common) would make every load a misaligned one, which is
// undefined behaviour; such files are streamed instead. 8 and 24-bit samples are read byte by byte.
bool hasAlignedData (const juce::MemoryMappedAudioFormatReader& reader) noexcept
{
    const auto bytesPerSample = (juce::int64) reader.bitsPerSample / 8;

    if (bytesPerSample != 2 && bytesPerSample != 4)
        return true;

    return MappedDataStart::of (reader) % bytesPerSample == 0;
}

std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapWholeFile (const juce::AudioFormatManager& formats,
                                                                   const juce::File& file)
{
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr)
        return {};

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));

    if (mapped == nullptr || ! hasAlignedData (*mapped))
        return {};

    const auto length = juce::jmax ((juce::int64) 0, mapped->lengthInSamples);

    if (! mapped->mapSectionOfFile ({ 0, length }))
        return {};

    return mapped;
}
} // namespace

std::shared_ptr<const SampleData>
StreamingSampleLoader::load (const juce::File& file, const SampleLoadingProfile& profile, juce::String& error) const
{
    return load (file, profile, manager, error);
}

std::shared_ptr<const SampleData>
StreamingSampleLoader::load (const juce::File& file, const SampleLoadingProfile& profile,
                             const std::shared_ptr<SampleStreamingManager>& managerToUse, juce::String& error) const
{
    if (managerToUse == nullptr)
    {
        error = "streaming manager is not available";
        return {};
    }

    const auto facts = SampleFileFacts::of (file);
    auto reader = SampleReaderFactory::openPlayableReader (formatManager, facts, error);

    if (reader == nullptr)
        return {};

    // Only the frames that decode are streamed: the header of a file cut short claims more.
    const auto length = SampleReaderFactory::getLoadableLength (formatManager, facts, *reader, error);
    const auto numFrames = length.numFrames;

    if (numFrames == 0)
        return {};

    // A mapped reader reads every frame its header states straight from the mapping, which ends with the
    // file: a file holding fewer is streamed instead.
    if (reader->numChannels <= 2 && ! library::LibraryFileAccess::isArchiveEntry (file))
        if (auto mapped = mapWholeFile (formatManager, file); mapped != nullptr && mapped->lengthInSamples == numFrames)
        {
            auto sample = std::make_shared<MemoryMappedSampleData> (file, std::move (mapped), profile.preloadFrames,
                                                                    managerToUse);
            sample->setDeclaredLengthInFrames (length.declaredFrames);
            sample->setAudioPastContainerEnd (length.isAudioPastRiffEnd);
            return sample;
        }

    const auto numChannels = reader->numChannels >= 2 ? 2 : 1;
    const auto headFrames = profile.preloadFrames < 0 ? 0 : juce::jmin (profile.preloadFrames, numFrames);

    // The head is complete before the sample exists, so no voice ever plays a partly read head.
    juce::AudioBuffer<float> head (numChannels, headFrames);
    head.clear();

    if (headFrames > 0 && ! reader->read (&head, 0, headFrames, 0, true, true))
    {
        error = "reading the audio file failed";
        return {};
    }

    const auto sampleRate = reader->sampleRate > 0.0 ? reader->sampleRate : 44100.0;

    // A compressed file streams as a mapped one does: its head decoded here, the rest only when a note
    // reaches for it. Its file and decoder are not kept open meanwhile (a kit of thousands of FLAC files
    // would hold a decoder and a file each); the streaming thread opens them when it reads a page.
    if (CompressedAudioLength::isMeasured (reader->getFormatName()))
    {
        reader.reset();
        auto sample = std::make_shared<StreamingSampleData> (facts, std::move (head), sampleRate, numFrames,
                                                             numChannels, managerToUse);
        sample->setDeclaredLengthInFrames (length.declaredFrames);
        sample->setAudioPastContainerEnd (length.isAudioPastRiffEnd);
        return sample;
    }

    auto sample = std::make_shared<StreamingSampleData> (file, std::move (reader), std::move (head), sampleRate,
                                                         numFrames, numChannels, managerToUse);
    sample->setDeclaredLengthInFrames (length.declaredFrames);
    sample->setAudioPastContainerEnd (length.isAudioPastRiffEnd);

    // Fetches the audio right after the head before any note asks for it; a page wholly inside the head
    // counts as loaded and queues nothing.
    sample->requestPage (0, true);
    return sample;
}
} // namespace velmora::engine
