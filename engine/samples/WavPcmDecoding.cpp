#include "engine/samples/WavPcmDecoding.h"

#include "engine/samples/PcmFrameConversion.h"
#include "engine/samples/SampleFileInputStream.h"

#include <cstring>
#include <vector>

namespace velmora::engine
{
namespace
{
constexpr int readBytes = 1 << 16;

bool hasTag (const char* bytes, const char* tag) noexcept
{
    return std::memcmp (bytes, tag, 4) == 0;
}
} // namespace

std::optional<WavPcmDecoding::Layout> WavPcmDecoding::findLayout (juce::InputStream& stream,
                                                                  const juce::AudioFormatReader& reader,
                                                                  juce::int64 numFrames)
{
    if (reader.getFormatName() != "WAV file" || reader.usesFloatingPointData ||
        (reader.bitsPerSample != 16 && reader.bitsPerSample != 24) || reader.numChannels < 1 || numFrames < 1)
        return {};

    const auto total = stream.getTotalLength();
    char header[12];

    if (total < 12 || ! stream.setPosition (0) || stream.read (header, 12) != 12 || ! hasTag (header, "RIFF") ||
        ! hasTag (header + 8, "WAVE"))
        return {};

    std::optional<Layout> layout;
    juce::int64 dataLength = -1;
    auto hasFormat = false;
    juce::int64 position = 12;
    char chunk[8];

    while (position + 8 <= total && stream.setPosition (position) && stream.read (chunk, 8) == 8)
    {
        const auto length = (juce::int64) (juce::uint32) juce::ByteOrder::littleEndianInt (chunk + 4);

        if (hasTag (chunk, "fmt "))
        {
            unsigned char format[16];

            if (hasFormat || length < 16 || stream.read (format, 16) != 16)
                return {};

            const auto tag = juce::ByteOrder::littleEndianShort (format);
            const auto channels = (int) juce::ByteOrder::littleEndianShort (format + 2);
            const auto blockAlign = (int) juce::ByteOrder::littleEndianShort (format + 12);
            const auto bits = (int) juce::ByteOrder::littleEndianShort (format + 14);

            if (tag != 1 || channels != (int) reader.numChannels || bits != (int) reader.bitsPerSample ||
                blockAlign != channels * bits / 8)
                return {};

            hasFormat = true;
        }
        else if (hasTag (chunk, "data"))
        {
            if (layout.has_value())
                return {};

            layout = Layout{ position + 8, (int) reader.numChannels, (int) reader.bitsPerSample / 8 };
            dataLength = length;
        }

        position += 8 + length + (length & 1);
    }

    if (! hasFormat || ! layout.has_value())
        return {};

    const auto frameBytes = (juce::int64) layout->numChannels * layout->bytesPerSample;

    if (dataLength / frameBytes != reader.lengthInSamples || numFrames > reader.lengthInSamples ||
        layout->dataStart + numFrames * frameBytes > total)
        return {};

    return layout;
}

namespace
{
void convertFrames (const unsigned char* bytes, const WavPcmDecoding::Layout& layout, float* left, float* right,
                    int numFrames) noexcept
{
    convertPcmFrames (bytes, layout.bytesPerSample, layout.numChannels * layout.bytesPerSample, numFrames, left, right);
}

float* secondChannel (juce::AudioBuffer<float>& buffer, const WavPcmDecoding::Layout& layout) noexcept
{
    return buffer.getNumChannels() >= 2 && layout.numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
}

// A mono file in a two-channel buffer: both channels alike, as JUCE's reader fills them.
void copyMonoToSecondChannel (juce::AudioBuffer<float>& buffer, const WavPcmDecoding::Layout& layout, int numFrames)
{
    if (buffer.getNumChannels() >= 2 && layout.numChannels < 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numFrames);
}
} // namespace

bool WavPcmDecoding::decode (juce::InputStream& stream, const Layout& layout, juce::AudioBuffer<float>& buffer,
                             int numFrames)
{
    const auto frameBytes = layout.numChannels * layout.bytesPerSample;
    const auto framesPerRead = juce::jmax (1, readBytes / frameBytes);
    std::vector<unsigned char> bytes ((std::size_t) framesPerRead * (std::size_t) frameBytes);
    auto* left = buffer.getWritePointer (0);
    auto* right = secondChannel (buffer, layout);

    if (! stream.setPosition (layout.dataStart))
        return false;

    for (int done = 0; done < numFrames;)
    {
        const auto count = juce::jmin (framesPerRead, numFrames - done);
        const auto wanted = count * frameBytes;

        if (stream.read (bytes.data(), wanted) != wanted)
            return false;

        convertFrames (bytes.data(), layout, left + done, right != nullptr ? right + done : nullptr, count);
        done += count;
    }

    copyMonoToSecondChannel (buffer, layout, numFrames);
    return true;
}

bool WavPcmDecoding::decodeMapped (const SampleFileInputStream& stream, const Layout& layout,
                                   juce::AudioBuffer<float>& buffer, int numFrames)
{
    const auto frameBytes = (juce::int64) layout.numChannels * layout.bytesPerSample;
    const auto mapping = stream.mapRange (layout.dataStart, numFrames * frameBytes);

    if (mapping.data() == nullptr)
        return false;

    convertFrames (mapping.data(), layout, buffer.getWritePointer (0), secondChannel (buffer, layout), numFrames);
    copyMonoToSecondChannel (buffer, layout, numFrames);
    return true;
}
} // namespace velmora::engine
