#include "importers/common/SampleMapRegion.h"

#include "importers/common/ImportedValues.h"

namespace velmora::importers
{
sfz::SfzBlock& addSampleMapGroup (sfz::SfzDocument& document, const juce::String& label, std::optional<double> volumeDb,
                                  std::optional<double> pan, std::optional<double> tuneCents)
{
    auto& block = document.addBlock (sfz::SfzHeaderType::group, 0);
    block.setOpcode ("group_label", label);

    if (volumeDb)
        setOpcodeIfDifferent (block, "volume", *volumeDb, 0.0);
    if (pan)
        setOpcodeIfDifferent (block, "pan", *pan, 0.0);
    if (tuneCents)
        setOpcodeIfDifferent (block, "tune", *tuneCents, 0.0);

    return block;
}

sfz::SfzBlock& addSampleMapRegion (sfz::SfzDocument& document, const juce::File& sampleFile,
                                   const SampleMapRegion& region)
{
    auto& block = document.addBlock (sfz::SfzHeaderType::region, 0);
    block.setOpcode ("sample", sampleFile.getFullPathName());
    block.setOpcode ("region_label", sampleFile.getFileNameWithoutExtension());
    setIntegerOpcodeIfDifferent (block, "lokey", region.lowKey, 0);
    setIntegerOpcodeIfDifferent (block, "hikey", region.highKey, 127);
    setIntegerOpcodeIfDifferent (block, "lovel", region.lowVelocity, 0);
    setIntegerOpcodeIfDifferent (block, "hivel", region.highVelocity, 127);
    setIntegerOpcodeIfDifferent (block, "pitch_keycenter", region.rootKey, 60);
    setOpcodeIfDifferent (block, "tune", region.tuneCents, 0.0);
    setOpcodeIfDifferent (block, "volume", region.volumeDb, 0.0);
    setOpcodeIfDifferent (block, "pan", region.pan, 0.0);

    if (! region.isPitchKeyTracked)
        block.setOpcode ("pitch_keytrack", "0");

    // A negative start would be an offset before the sample's first frame.
    if (region.startFrame > 0)
        block.setOpcode ("offset", juce::String (region.startFrame));

    if (region.endFrame && *region.endFrame > region.startFrame)
        block.setOpcode ("end", juce::String (*region.endFrame));

    if (region.isLoopEnabled && region.loopEndFrame > region.loopStartFrame)
    {
        block.setOpcode ("loop_mode", "loop_continuous");
        block.setOpcode ("loop_start", juce::String (region.loopStartFrame));
        block.setOpcode ("loop_end", juce::String (region.loopEndFrame));
    }

    return block;
}
} // namespace velmora::importers
