#include "engine/samples/SampleFileLoop.h"

#include "engine/samples/SampleReaderFactory.h"

namespace velmora::engine
{
namespace
{
/** A metadata value as an unsigned 32-bit number (what both chunks store); nothing when absent or
    not a plain decimal number. */
std::optional<std::int64_t> readNumber (const juce::StringPairArray& metadata, const juce::String& key)
{
    if (! metadata.containsKey (key))
        return std::nullopt;

    const auto text = metadata.getValue (key, {}).trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 10)
        return std::nullopt;

    return text.getLargeIntValue();
}

std::optional<SampleFileLoop> makeLoop (std::int64_t start, std::int64_t end)
{
    if (end <= start)
        return std::nullopt;

    return SampleFileLoop{ start, end };
}

/** The offset of the AIFF marker with the identifier. */
std::optional<std::int64_t> markerPosition (const juce::StringPairArray& metadata, std::int64_t identifier)
{
    const auto numCues = readNumber (metadata, "NumCuePoints").value_or (0);

    for (std::int64_t i = 0; i < numCues && i < 65536; ++i)
    {
        const auto prefix = "Cue" + juce::String (i);

        if (readNumber (metadata, prefix + "Identifier") == identifier)
            return readNumber (metadata, prefix + "Offset");
    }

    return std::nullopt;
}
} // namespace

std::optional<SampleFileLoop> SampleFileLoop::fromMetadata (const juce::StringPairArray& metadata)
{
    if (metadata.containsKey ("Loop0StartIdentifier"))
    {
        // AIFF: the sustain loop runs from its begin marker up to, not including, its end marker; type 0
        // means the instrument does not loop.
        if (readNumber (metadata, "Loop0Type").value_or (0) == 0)
            return std::nullopt;

        const auto startMarker = readNumber (metadata, "Loop0StartIdentifier");
        const auto endMarker = readNumber (metadata, "Loop0EndIdentifier");

        if (! startMarker || ! endMarker)
            return std::nullopt;

        const auto start = markerPosition (metadata, *startMarker);
        const auto end = markerPosition (metadata, *endMarker);

        if (! start || ! end)
            return std::nullopt;

        return makeLoop (*start, *end);
    }

    // WAV: every loop type counts; the end names the last frame played.
    if (readNumber (metadata, "NumSampleLoops").value_or (0) < 1)
        return std::nullopt;

    const auto start = readNumber (metadata, "Loop0Start");
    const auto end = readNumber (metadata, "Loop0End");

    if (! start || ! end)
        return std::nullopt;

    return makeLoop (*start, *end + 1);
}

std::optional<SampleFileLoop> SampleFileLoop::read (const juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto reader = SampleReaderFactory::createReader (formats, file);

    if (reader == nullptr)
        return std::nullopt;

    return fromMetadata (reader->metadataValues);
}
} // namespace velmora::engine
