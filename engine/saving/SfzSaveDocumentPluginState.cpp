#include "engine/saving/SfzSaveDocumentBuilder.h"

#include "sfz/document/SfzValueParsers.h"

#include <algorithm>

namespace velmora::engine
{
using sfz::SfzBlock;
using sfz::SfzHeaderType;

void SfzSaveDocumentBuilder::prepareDocumentForPluginState (const sfz::SfzDocumentEditor&, sfz::SfzDocument& document,
                                                            const PlaybackInstrument* instrument,
                                                            const std::vector<int>& regionIndexList)
{
    if (instrument != nullptr)
    {
        forEachMappedRegionBlock (document, regionIndexList, *instrument,
                                  [] (SfzBlock& block, const PlaybackRegion& playable)
                                  {
                                      const auto path = playable.sampleData != nullptr
                                                            ? playable.sampleData->getFile().getFullPathName()
                                                            : playable.region.sampleFile.getFullPathName();
                                      if (path.isNotEmpty())
                                          block.setOpcode ("sample", path);
                                  });
        clampLoopEndsToInclusiveSampleRange (document, *instrument, regionIndexList);
    }

    removeControlDefaultPath (document);
}

void SfzSaveDocumentBuilder::clampLoopEndsToInclusiveSampleRange (sfz::SfzDocument& document,
                                                                  const PlaybackInstrument& instrument,
                                                                  const std::vector<int>& regionIndexList)
{
    forEachMappedRegionBlock (document, regionIndexList, instrument,
                              [] (SfzBlock& block, const PlaybackRegion& playable)
                              {
                                  if (playable.sampleData == nullptr || ! block.hasOpcode ("loop_end"))
                                      return;

                                  const auto frames = playable.sampleData->getLengthInFrames();
                                  const auto end = sfz::parseInteger (block.getLastOpcodeValue ("loop_end"));
                                  if (frames <= 0 || ! end)
                                      return;

                                  if (const auto clamped = std::clamp (*end, 0, frames - 1); clamped != *end)
                                      block.setOpcode ("loop_end", juce::String (clamped));
                              });
}

void SfzSaveDocumentBuilder::removeControlDefaultPath (sfz::SfzDocument& document)
{
    auto blocks = std::move (document.blocks);
    document.blocks.clear();
    for (auto& block : blocks)
    {
        if (block.type == SfzHeaderType::control)
        {
            block.removeOpcode ("default_path");
            if (block.opcodes.empty())
                continue;
        }
        document.blocks.push_back (std::move (block));
    }
}

void SfzSaveDocumentBuilder::writeInstrumentGlobalLabel (sfz::SfzDocument& document, const juce::File& file)
{
    const auto label = file.getFileNameWithoutExtension().trim();
    if (label.isEmpty())
        return;

    for (auto& block : document.blocks)
        if (block.type == SfzHeaderType::global)
            return block.setOpcode (instrumentLabelOpcode, label);

    document.insertBlock (0, SfzHeaderType::global, 0).setOpcode (instrumentLabelOpcode, label);
}
} // namespace velmora::engine
