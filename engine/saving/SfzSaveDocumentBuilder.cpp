#include "engine/saving/SfzSaveDocumentBuilder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::engine
{
bool SfzSaveDocumentBuilder::writeSampleDataToWav (const SampleData& sample, const juce::File& file,
                                                   juce::String* error)
{
    const auto fail = [error] (const char* message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    };

    const auto& buffer = sample.getBuffer();
    if (! sample.isFullyPreloaded() || buffer.getNumChannels() < 1 || sample.getNumChannels() < 1 ||
        buffer.getNumSamples() < sample.getLengthInFrames())
        return fail ("The complete sample source is unavailable. Reconnect the original library before saving this "
                     "sound.");

    if (! file.getParentDirectory().createDirectory())
        return fail ("Could not create samples folder.");

    // Written beside the target and moved over it only once complete and flushed, so a full disk or a
    // failed write never leaves a truncated sample where a whole one was.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 32768);
        if (stream->failedToOpen() || stream->getStatus().failed())
            return fail ("Could not create sample file.");

        auto* streamPointer = stream.get();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            streamPointer, sample.getSampleRate(), static_cast<unsigned int> (sample.getNumChannels()), 24, {}, 0));
        if (writer == nullptr)
            return fail ("Could not create WAV writer."); // the stream is still ours and goes here

        stream.release(); // the writer owns it now

        const auto written = writer->writeFromAudioSampleBuffer (buffer, 0, sample.getLengthInFrames());
        const auto flushed = writer->flush() && ! streamPointer->getStatus().failed();
        writer.reset();

        if (! written || ! flushed)
            return fail ("Could not write sample file.");
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("Could not write sample file.");

    return true;
}
} // namespace velmora::engine
