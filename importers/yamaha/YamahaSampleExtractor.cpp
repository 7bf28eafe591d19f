/*
 * Turns the raw PCM blocks of one waveform into WAV files, one per keybank. The blocks carry no
 * keybank number, so extract walks keybanks and blocks side by side with a cursor, taking one
 * block for mono and two for stereo. For each keybank it checks the sizes, writes the header and
 * then the samples, and lists the file only once it is written. The first failure ends the run,
 * with the files finished so far still in the result.
 */
#include "importers/yamaha/YamahaSampleExtractor.h"

#include "library/PlatformPaths.h"

#include <limits>

namespace velmora::yamaha
{
namespace
{
// The RIFF size field holds dataBytes + 36 in 32 bits, so the data may take at most 4294967295 -
// 36 = 4294967259 bytes.
constexpr std::uint64_t maxDataBytes = std::numeric_limits<std::uint32_t>::max() - 36;

// Puts out the lowest byte first whatever the machine's byte order: 44100 (0xAC44) with width 4
// becomes 44 AC 00 00.
void writeLe (juce::OutputStream& out, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.writeByte ((char) (value >> (8 * i)));
}

void writeHeader (juce::OutputStream& out, int channels, std::uint32_t sampleRate, std::uint32_t dataBytes)
{
    // Two bytes per sample and channel: stereo at 44100 Hz gives a block of 4 bytes and 176400
    // bytes per second.
    const auto blockAlign = (std::uint32_t) channels * 2;
    out.write ("RIFF", 4);
    // The header is 44 bytes long and this size leaves out the first 8, hence 36 on top of the
    // data.
    writeLe (out, dataBytes + 36, 4);
    out.write ("WAVEfmt ", 8);
    writeLe (out, 16, 4);
    writeLe (out, 1, 2);
    writeLe (out, (std::uint32_t) channels, 2);
    writeLe (out, sampleRate, 4);
    writeLe (out, sampleRate * blockAlign, 4);
    writeLe (out, blockAlign, 2);
    writeLe (out, 16, 2);
    out.write ("data", 4);
    writeLe (out, dataBytes, 4);
}
} // namespace

juce::String YamahaSampleExtractor::fileNameFor (const juce::String& waveformName, int waveformIndex, int keybankIndex)
{
    // Every character that separates or patterns paths on some platform becomes "_"; on Linux only
    // "/" separates, but the names stay portable.
    auto stem = waveformName;
    for (auto c : juce::String ("\\/:*?\"<>|"))
        stem = stem.replaceCharacter (c, '_');
    return stem.trim() + "_" + juce::String (waveformIndex + 1) + "_" + juce::String (keybankIndex + 1) + ".wav";
}

YamahaSampleExtractor::Result YamahaSampleExtractor::extract (const YamahaYsfcWaveform& waveform, int waveformIndex,
                                                              const juce::File& folder) const
{
    Result result;
    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        result.error = "Could not create the Yamaha sample folder.";
        return result;
    }

    std::size_t cursor = 0;
    for (std::size_t k = 0; k < waveform.keybanks.size(); ++k)
    {
        const auto& keybank = waveform.keybanks[k];
        if (cursor >= waveform.audioBlocks.size())
        {
            result.error = "Yamaha waveform audio is missing a sample channel.";
            return result;
        }

        // A keybank marked as stereo with only one block left is written as mono.
        const bool stereo = keybank.channelCount == 2 && cursor + 1 < waveform.audioBlocks.size();
        const auto& left = waveform.audioBlocks[cursor];
        const auto fileName = fileNameFor (waveform.name, waveformIndex, (int) k);
        const auto channels = stereo ? 2 : 1;
        const auto frames = (std::uint64_t) left.getSize() / 2;
        const auto dataBytes = frames * (std::uint64_t) channels * 2;

        // A rate of 0 (or one past the signed range) would make a WAV no loader takes, and the RIFF
        // sizes must fit 32 bits.
        if (left.getSize() < 2 || (stereo && waveform.audioBlocks[cursor + 1].getSize() != left.getSize()) ||
            keybank.sampleRate <= 0 || dataBytes > maxDataBytes)
        {
            result.error = "A Yamaha sample has invalid channel data.";
            return result;
        }

        const auto file = library::platform_paths::childFile (folder, fileName);
        // FileOutputStream appends to an existing file, so a WAV from an earlier import has to go
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file, 32768);
        if (! out.openedOk())
        {
            result.error = "Could not create extracted Yamaha sample: " + fileName;
            return result;
        }

        writeHeader (out, channels, (std::uint32_t) keybank.sampleRate, (std::uint32_t) dataBytes);
        const auto* l = static_cast<const char*> (left.getData());
        if (stereo)
        {
            const auto* r = static_cast<const char*> (waveform.audioBlocks[cursor + 1].getData());
            for (std::uint64_t i = 0; i < frames; ++i)
            {
                out.write (l + 2 * i, 2);
                out.write (r + 2 * i, 2);
            }
        }
        else
        {
            out.write (l, (size_t) (frames * 2));
        }

        // Output is buffered, so a full disk may show only at the flush; the status is read after
        // it.
        out.flush();
        if (out.getStatus().failed())
        {
            result.error = "Could not write extracted Yamaha sample: " + fileName;
            return result;
        }

        result.files.push_back (file);
        cursor += stereo ? 2 : 1;
    }
    return result;
}
} // namespace velmora::yamaha
