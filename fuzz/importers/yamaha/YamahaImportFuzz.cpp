// Feeds bytes to the Yamaha YSFC reader, then imports what it read into a scratch folder. Traps on a
// failure without one of the texts, or on a WAV or document that breaks the import's invariants.

#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzText.h"
#include "importers/yamaha/YamahaSampleMapImporter.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
using velmora::fuzz::check;

// The static local is set on the first call alone, so every input of a run works under the same
// folder.
const juce::File& scratchFolder()
{
    static const juce::File folder = velmora::fuzz::processScratchFolder ("velmora-yamaha-fuzz");
    return folder;
}

// Serves the reader's errors and the importer's alike. The fixed texts must match in full; the
// version message ends in a value that varies with the file, so only its start is compared.
bool isKnownError (const juce::String& error)
{
    static const juce::StringArray errors{ "This is not a Yamaha YSFC file.",
                                           "The Yamaha YSFC header is truncated.",
                                           "The Yamaha file does not contain a complete embedded waveform map.",
                                           "A Yamaha YSFC chunk is truncated.",
                                           "A Yamaha YSFC item is truncated.",
                                           "A Yamaha waveform entry is truncated.",
                                           "Yamaha waveform audio data is truncated.",
                                           "Yamaha waveform audio is missing a sample channel.",
                                           "A Yamaha sample has invalid channel data.",
                                           "No Yamaha waveform regions could be imported." };
    return errors.contains (error) ||
           error.startsWith ("Only classic Montage X7U and MODX X8U files are supported. This file uses YSFC version ");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;

    // The bytes are read straight from memory; the scratch folder matters only for what the import
    // writes.
    const auto read = velmora::yamaha::YamahaYsfcReader().readBytes (data, size, "input");
    check (read.error.isEmpty() || isKnownError (read.error));
    std::size_t audioBytes = 0;
    // Blocks are summed across all waveforms, so input bytes handed out twice count twice towards
    // the limit.
    for (const auto& waveform : read.waveforms)
        for (const auto& block : waveform.audioBlocks)
            audioBytes += block.getSize();
    check (audioBytes <= size);

    const auto file = scratchFolder().getChildFile ("input.x7u");
    // Runs even when the read failed, so the importer has to answer a failed read with a known
    // text or a sound document.
    const auto result = velmora::yamaha::YamahaSampleMapImporter::importRead (read, file);
    if (result.error.isNotEmpty())
    {
        check (isKnownError (result.error));
    }
    else
    {
        for (const auto& block : result.document.blocks)
        {
            if (block.type != velmora::sfz::SfzHeaderType::region)
                continue;
            const juce::File wav (block.getLastOpcodeValue ("sample"));
            check (wav.getParentDirectory() == file.getSiblingFile ("input Samples") && wav.existsAsFile());
            // A plain PCM WAV header takes 44 bytes, so 46 leaves room for one 16-bit sample. A
            // 1000-byte input allows at most 2044 bytes.
            check (wav.getSize() >= 46 && wav.getSize() <= (juce::int64) (44 + 2 * size));
        }
    }
    // The folder name is the same for every input, so a WAV left here could satisfy existsAsFile
    // for a later one.
    file.getSiblingFile ("input Samples").deleteRecursively();
    return 0;
}
