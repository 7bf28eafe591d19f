/*
 * Builds an SFZ document from the waveforms YamahaYsfcReader has read. For each waveform
 * importRead first has the extractor write the WAV files, then adds a group block and one region
 * per file, so a region refers to a file already on disk. The reader's warnings pass through even
 * when the import fails. An error can leave blocks of earlier waveforms in the document, so
 * callers must look at error before using it.
 */
#include "importers/yamaha/YamahaSampleMapImporter.h"

#include "importers/common/ImportedValues.h"
#include "importers/yamaha/YamahaSampleExtractor.h"
#include "sfz/document/SfzNumberText.h"

namespace velmora::yamaha
{
namespace
{
using importers::setIntegerOpcodeIfDifferent;

/** Three decimals with trailing zeros kept, halves rounded away from zero; nothing for zero. */
void setIfDifferent (sfz::SfzBlock& block, const char* name, double value)
{
    if (value != 0.0)
        block.setOpcode (name, sfz::formatFixedHalfAwayFromZero (value, 3));
}

void writeRegion (sfz::SfzBlock& block, const juce::File& wav, const YamahaYsfcKeybank& k)
{
    block.setOpcode ("sample", wav.getFullPathName());
    block.setOpcode ("region_label", wav.getFileNameWithoutExtension());
    // The last argument is the SFZ default, which a player assumes when the opcode is absent.
    setIntegerOpcodeIfDifferent (block, "lokey", k.lowKey, 0);
    setIntegerOpcodeIfDifferent (block, "hikey", k.highKey, 127);
    setIntegerOpcodeIfDifferent (block, "lovel", k.lowVelocity, 0);
    setIntegerOpcodeIfDifferent (block, "hivel", k.highVelocity, 127);
    setIntegerOpcodeIfDifferent (block, "pitch_keycenter", k.rootKey, 60);
    if (k.fixedPitch == 1)
        block.setOpcode ("pitch_keytrack", "0");
    // Both values centre on 64 and the result is in cents: coarse 62 and fine 72 give -200 + 12.5,
    // written as -187.500.
    setIfDifferent (block, "tune", (k.coarseTune - 64) * 100.0 + (k.fineTune - 64) * 1.5625);
    // Level 255 gives -95.25 + 254 * 0.375 = 0 and writes nothing. Level 0 is set apart so that it
    // stays at -95.25, like level 1, instead of falling to -95.625.
    setIfDifferent (block, "volume", k.level == 0 ? -95.25 : -95.25 + (k.level - 1) * 0.375);
    // The file's own pan scale (-64..63) is kept.
    setIntegerOpcodeIfDifferent (block, "pan", k.pan - 64, 0);
    setIntegerOpcodeIfDifferent (block, "offset", k.sampleStart, 0);
    if (k.sampleEnd > k.sampleStart)
        block.setOpcode ("end", juce::String (k.sampleEnd));
    if (k.loopMode != 1 && k.loopEnd > k.loopStart)
    {
        block.setOpcode ("loop_mode", k.loopMode == 2 ? "loop_sustain" : "loop_continuous");
        block.setOpcode ("loop_start", juce::String (k.loopStart));
        block.setOpcode ("loop_end", juce::String (k.loopEnd));
    }
}
} // namespace

YamahaSampleMapImporter::Result YamahaSampleMapImporter::importFile (const juce::File& file) const
{
    return importRead (YamahaYsfcReader().read (file), file);
}

YamahaSampleMapImporter::Result YamahaSampleMapImporter::importRead (const YamahaYsfcReader::Result& read,
                                                                     const juce::File& file)
{
    Result result;
    result.warnings = read.warnings;
    if (read.error.isNotEmpty())
    {
        result.error = read.error;
        return result;
    }

    result.name = file.getFileNameWithoutExtension();
    result.document.sourceFile = file;
    const auto folder = file.getSiblingFile (file.getFileNameWithoutExtension() + " Samples");
    const YamahaSampleExtractor extractor;

    for (std::size_t w = 0; w < read.waveforms.size(); ++w)
    {
        const auto& waveform = read.waveforms[w];
        const auto extracted = extractor.extract (waveform, (int) w, folder);
        if (extracted.error.isNotEmpty())
        {
            result.error = extracted.error;
            return result;
        }

        result.document.addBlock (sfz::SfzHeaderType::group, 0).setOpcode ("group_label", waveform.name);
        // Without an error extract returns one file per keybank in the same order, so k serves for
        // both lists.
        for (std::size_t k = 0; k < extracted.files.size(); ++k)
            writeRegion (result.document.addBlock (sfz::SfzHeaderType::region, 0), extracted.files[k],
                         waveform.keybanks[k]);
    }

    // Every waveform adds a group above, so this is reached only when the reader returned none, as
    // when it refused the first one with a warning.
    if (result.document.blocks.empty())
        result.error = "No Yamaha waveform regions could be imported.";
    return result;
}
} // namespace velmora::yamaha
