// Feeds arbitrary bytes to the SFZ parser as a load reads a file's text, then runs every document editor
// on copies of the document as edits and the canonical save do: settings, bake, order and sample path,
// region rows, and a group copied and pasted. Traps on an editor that breaks a block's opcode index, loses
// or adds blocks where it only rewrites opcodes, changes a document it refused, reorders groups into
// anything but a permutation of the blocks, or writes a row it cannot read back.
#include "fuzz/FuzzText.h"
#include "sfz/document/SfzParser.h"
#include "sfz/editing/SfzDocumentEditor.h"
#include "sfz/editing/SfzDocumentRegionEditor.h"
#include "sfz/editing/SfzGroupClipboard.h"
#include "tests/support/SfzDocumentChecks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{
using namespace velmora;
using namespace velmora::sfz;
using velmora::fuzz::check;

std::size_t countRegions (const SfzDocument& document)
{
    return static_cast<std::size_t> (std::count_if (document.blocks.begin(), document.blocks.end(),
                                                    [] (const SfzBlock& b)
                                                    { return b.type == SfzHeaderType::region; }));
}

juce::StringArray blockTexts (const SfzDocument& document)
{
    juce::StringArray texts;
    for (const auto& block : document.blocks)
    {
        SfzDocument single;
        single.blocks.push_back (block);
        texts.add (test::describeBlocks (single));
    }
    texts.sort (false);
    return texts;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Every editor runs on its own copy of the document, several times over: a smaller input bound keeps
    // the runs many.
    if (size > velmora::fuzz::maxTextBytes / 16)
        return 0;

    const auto text = velmora::fuzz::decodeAsFileText (data, size);
    const auto parsed = SfzParser().parseText (text, juce::File ("/fuzz/inst/input.sfz"));
    const auto& source = parsed.document;
    const SfzDocumentEditor editor;
    const auto regions = countRegions (source);
    const int seed = size > 0 ? data[size - 1] : 0;

    juce::StringArray names{ "__velmora_group_1", "__velmora_group_2", "Pad" };
    for (const auto& block : source.blocks)
        if (block.type == SfzHeaderType::group || block.type == SfzHeaderType::region)
            if (const auto label = block.getLastOpcodeValue ("group_label"); label.isNotEmpty() && names.size() < 6)
                names.addIfNotAlreadyThere (label);

    for (const auto& name : names)
    {
        GroupRuntimeSettings settings;
        settings.velocityLow = 1 + seed % 100;
        settings.ampEnvelopeOverride = (seed & 1) != 0;
        settings.filterEnvelopeOverride = (seed & 2) != 0;
        settings.transpose = seed % 49 - 24;

        auto document = source;
        editor.setGroupRuntimeSettings (document, name, settings);
        editor.bakeGroupMappingTranspose (document, name, settings.transpose);
        check (test::findIndexInvariantBreak (document).isEmpty());
        check (countRegions (document) == regions);
    }

    auto global = source;
    GroupRuntimeSettings globalSettings;
    globalSettings.bendUp = seed / 10.0;
    check (editor.setGlobalRuntimeSettings (global, globalSettings) == ! source.blocks.empty());
    MicrotuningScale scale;
    scale.cents[static_cast<std::size_t> (seed % 12)] = seed - 128.0;
    check (editor.setMicrotuningScale (global, scale) == ! source.blocks.empty());
    check (test::findIndexInvariantBreak (global).isEmpty() && countRegions (global) == regions);

    std::vector<DrumLayerGroupOrder> orders;
    for (int g = 1; g <= 8; ++g)
        orders.push_back ({ g, (seed >> (g % 4)) % 2 == 0 ? 36 : 38, (seed * g) % 5 });
    for (const auto count : { std::size_t (1), std::size_t (3), orders.size() })
    {
        auto document = source;
        const auto before = test::describeBlocks (document);
        const std::vector<DrumLayerGroupOrder> some (orders.begin(), orders.begin() + (std::ptrdiff_t) count);
        if (editor.setDrumLayerOrders (document, some))
            check (blockTexts (document) == blockTexts (source));
        else
            check (test::describeBlocks (document) == before);
        check (test::findIndexInvariantBreak (document).isEmpty());
    }

    auto relocated = source;
    editor.setRegionSamplePath (relocated, seed % 4, "moved/" + juce::String (seed) + ".wav");
    check (countRegions (relocated) == regions && test::findIndexInvariantBreak (relocated).isEmpty());

    for (int index = 0; index < static_cast<int> (std::min<std::size_t> (regions, 4)); ++index)
    {
        auto document = source;
        auto row = SfzDocumentRegionEditor::getEffectiveRegionEditState (document, index);
        check (row.has_value());
        row->regionBlockIndex = index;
        row->keyLow = seed % 128;
        row->keyHigh = 127 - seed % 64;
        row->roundRobinPosition = seed % 5;
        row->ccController = seed % 3 == 0 ? -1 : seed % 128;
        row->ccLow = seed % 100;
        row->ccHigh = 200 - seed;
        row->ccCrossfade.percent = static_cast<float> (seed % 60);
        check (SfzDocumentRegionEditor::setRegionEditState (document, *row));
        check (document.blocks.size() == source.blocks.size() && test::findIndexInvariantBreak (document).isEmpty());

        const auto written = SfzDocumentRegionEditor::getEffectiveRegionEditState (document, index);
        check (written.has_value() && written->keyLow == std::min (row->keyLow, row->keyHigh) &&
               written->keyHigh == std::max (row->keyLow, row->keyHigh));
    }
    check (! SfzDocumentRegionEditor::getEffectiveRegionEditState (source, static_cast<int> (regions)).has_value());

    for (const auto& name : names)
    {
        const auto snapshot = SfzGroupClipboard::copyGroup (source, name);
        check (snapshot.has_value());
        for (const auto mode : { SfzGroupPasteMode::append, SfzGroupPasteMode::replace })
        {
            auto document = source;
            document.sourceFile = juce::File ("/fuzz/other/paste.sfz");
            check (SfzGroupClipboard::pasteGroup (document, *snapshot, "Pasted", name, mode));
            check (test::findIndexInvariantBreak (document).isEmpty());
            if (mode == SfzGroupPasteMode::append)
                check (document.blocks.size() == source.blocks.size() + snapshot->regions.size() + 1);
        }
    }

    return 0;
}
