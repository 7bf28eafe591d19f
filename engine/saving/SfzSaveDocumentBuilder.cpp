#include "engine/saving/SfzSaveDocumentBuilder.h"

#include "library/FileReplacement.h"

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

    // Audio kept as 16-bit values is written from the floats they stand for.
    juce::AudioBuffer<float> fromCompact;
    if (const auto compact = sample.getCompactChannels(); compact && sample.isFullyPreloaded())
    {
        fromCompact.setSize (sample.getNumChannels(), sample.getLengthInFrames());
        for (int c = 0; c < fromCompact.getNumChannels(); ++c)
        {
            const auto* values = c == 0 ? compact.left : compact.right;
            auto* to = fromCompact.getWritePointer (c);
            for (int i = 0; i < fromCompact.getNumSamples(); ++i)
                to[i] = static_cast<float> (values[i]) * CompactChannels::compactUnit;
        }
    }

    const auto& buffer = fromCompact.getNumChannels() > 0 ? fromCompact : sample.getBuffer();
    if (! sample.isFullyPreloaded() || buffer.getNumChannels() < 1 || sample.getNumChannels() < 1 ||
        buffer.getNumSamples() < sample.getLengthInFrames())
        return fail ("The complete sample source is unavailable. Reconnect the original library before saving this "
                     "sound.");

    if (! file.getParentDirectory().createDirectory())
        return fail ("Could not create samples folder.");

    // Written beside the target and moved over it only once complete and flushed, so a full disk or a
    // failed write never leaves a truncated sample where a whole one was.
    // A target that cannot be replaced (a folder, a device, a read-only file) fails as a write; a
    // temporary file that cannot be made beside it fails as a creation.
    if (library::FileReplacement::checkTarget (file).failed())
        return fail ("Could not write sample file.");

    const char* failure = "Could not create sample file.";
    const auto replaced = library::FileReplacement::replace (
        file,
        [&] (juce::OutputStream& out)
        {
            failure = "Could not write sample file.";
            auto stream = std::make_unique<library::BorrowedOutputStream> (out);
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
                stream.get(), sample.getSampleRate(), static_cast<unsigned int> (sample.getNumChannels()), 24, {}, 0));
            if (writer == nullptr)
            {
                failure = "Could not create WAV writer.";
                return false;
            }

            stream.release(); // the writer owns it now
            const auto written = writer->writeFromAudioSampleBuffer (buffer, 0, sample.getLengthInFrames());
            writer.reset(); // writes the header's sizes
            return written;
        },
        library::FileReplacement::Temporary::hidden);

    // The replacement's reason (a full disk, a folder that cannot be written) names the file.
    if (replaced.failed())
    {
        if (error != nullptr)
            *error = juce::String (failure).dropLastCharacters (1) + ": " + replaced.getErrorMessage() + ".";
        return false;
    }

    return true;
}
} // namespace velmora::engine
