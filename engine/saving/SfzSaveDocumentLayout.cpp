#include "engine/saving/SfzCanonicalSavePasses.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "engine/saving/SfzSaveKeptOpcodes.h"
#include "sfz/compiler/play/RegionPlayReader.h"
#include "sfz/document/SfzNumberText.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzRoundRobinDocumentWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <span>

namespace velmora::engine
{
namespace
{
using Builder = SfzSaveDocumentBuilder;
using sfz::SfzBlock;
using sfz::SfzHeaderType;

void writeConditionOpcodes (SfzBlock& block, const Builder::CcConditionMap& conditions)
{
    for (const auto& [controller, range] : conditions)
    {
        block.setOpcode ("locc" + juce::String (controller), sfz::integerText (range.first));
        block.setOpcode ("hicc" + juce::String (controller), sfz::integerText (range.second));
    }
}

/** One run of the layout: the instrument, the output and what has been written so far. */
class CanonicalLayout
{
public:
    CanonicalLayout (const PlaybackInstrument& instrumentToWrite, sfz::SfzDocument& outputDocument,
                     std::vector<int>& indexList, bool writeRoundRobinOpcodes)
        : instrument (instrumentToWrite), structure (instrument.structure), output (outputDocument),
          regionIndexList (indexList), written (instrument.regions.size(), false), withRoundRobin (writeRoundRobinOpcodes)
    {
    }

    void writeTone (const std::vector<const SfzBlock*>& sourceGroups)
    {
        for (const auto& group : structure.toneGroups)
        {
            const auto label = SfzCanonicalSavePasses::getToneGroupLabel (group);
            if (label.isEmpty())
                continue; // its regions are written with the leftovers, unless another group takes them

            auto& block = output.addBlock (SfzHeaderType::group, 0);
            setLabel (block, label);

            if (group.sourceIndex >= 1 && group.sourceIndex <= static_cast<int> (sourceGroups.size()))
            {
                const auto& sourceBlock = *sourceGroups[(std::size_t) group.sourceIndex - 1];
                for (const auto* name : Builder::roundRobinIdentityOpcodes)
                    if (const auto value = sourceBlock.getLastOpcodeValue (name); value.isNotEmpty())
                        block.setOpcode (name, value);
            }

            std::vector<int> rows;
            std::map<int, juce::String> laneLabels;
            addRows (rows, group.regions);
            for (const auto& lane : group.lanes)
            {
                const auto first = rows.size();
                addRows (rows, lane.regions);
                if (lane.name.isNotEmpty())
                    for (auto i = first; i < rows.size(); ++i)
                        if (rows[i] >= 0)
                            laneLabels.try_emplace (rows[i], lane.name);
            }

            writeConditionOpcodes (block, getGroupLevelConditions (rows));

            std::stable_sort (rows.begin(), rows.end());
            for (const auto row : rows)
            {
                if (! isUnwritten (row))
                    continue;

                auto& regionBlock = appendRegion (row, false, nullptr, -1, -1);
                if (const auto found = laneLabels.find (row); found != laneLabels.end())
                    regionBlock.setOpcode ("brevont_rr_label", found->second);
            }
        }

        writeLeftovers (false);
    }

    void writeDrums (std::vector<Builder::CcConditionMap>& layerConditions)
    {
        conditionsOfRow.assign (instrument.regions.size(), std::nullopt);
        signatureOfRow.assign (instrument.regions.size(), std::nullopt);

        // Each note's layers' rows, gathered once for the lengths, the shared conditions and the blocks,
        // in one list used again from note to note (a kit has thousands of layers): layer i holds the rows
        // from layerEnds[i - 1] to layerEnds[i].
        std::vector<int> noteRows;
        std::vector<std::size_t> layerEnds;

        for (const auto& note : structure.drumNotes)
        {
            noteRows.clear();
            layerEnds.clear();
            for (const auto& layer : note.layers)
            {
                Builder::appendLayerRegionIndices (structure, layer, noteRows);
                layerEnds.push_back (noteRows.size());
            }

            const auto lengths = getRoundRobinLengths (noteRows);

            for (std::size_t i = 0; i < note.layers.size(); ++i)
            {
                const auto& layer = note.layers[i];
                auto label = sfz::trimmedText (layer.name);
                if (label.isEmpty())
                    label = defaultLayerLabel (i);

                // Room for the label, the conditions and the group settings the finishing passes write,
                // so the header is not grown opcode by opcode.
                auto& header = output.addBlock (SfzHeaderType::group, 0);
                header.reserve (headerRoom);
                setLabel (header, label);

                const auto firstRow = i == 0 ? 0 : layerEnds[i - 1];
                const std::span<const int> rows (noteRows.data() + firstRow, layerEnds[i] - firstRow);
                auto shared = getSharedConditions (rows);
                layerConditions.push_back (shared);
                if (const auto controller = getLayerCrossfadeController (rows); controller >= 0)
                    shared.erase (controller);

                // The block reference would not survive the region blocks appended below.
                writeConditionOpcodes (output.blocks.back(), shared);

                for (const auto row : rows)
                    writeDrumRegion (row, shared, lengths);
            }
        }

        writeLeftovers (true);
    }

    void writeFlat (bool drumForm) { writeLeftovers (drumForm); }

    /** True when every group header written is labelled with a name that is no runtime identity. */
    bool labelsArePlain() const noexcept { return ! wroteIdentityLabel; }

private:
    void setLabel (SfzBlock& header, const juce::String& label)
    {
        header.setOpcode ("group_label", label);
        wroteIdentityLabel = wroteIdentityLabel || sfz_group_identity::getGroupIndex (label) != 0;
    }

    bool isValid (int row) const noexcept { return row >= 0 && row < static_cast<int> (instrument.regions.size()); }

    bool isUnwritten (int row) const noexcept { return isValid (row) && ! written[(std::size_t) row]; }

    const PlaybackRegion& regionAt (int row) const { return instrument.regions[(std::size_t) row]; }

    void addRows (std::vector<int>& rows, const std::vector<RegionRef>& refs) const
    {
        for (const auto& ref : refs)
            rows.push_back (structure.findRegionRow (ref));
    }

    SfzBlock& appendRegion (int row, bool drumForm, const Builder::CcConditionMap* shared, int position, int length)
    {
        auto& block = output.addBlock (SfzHeaderType::region, 0);
        regionIndexList.push_back (row);
        Builder::writeCanonicalRegionBlock (block, regionAt (row), Builder::findEditRow (structure, row), drumForm,
                                            shared, position, length, drumForm, withRoundRobin);
        written[(std::size_t) row] = true;
        return block;
    }

    void writeLeftovers (bool drumForm)
    {
        for (int row = 0; row < static_cast<int> (instrument.regions.size()); ++row)
            if (! written[(std::size_t) row])
                appendRegion (row, drumForm, nullptr, -1, -1);
    }

    // The conditions the source's group blocks set on the group's regions, the first per controller.
    Builder::CcConditionMap getGroupLevelConditions (const std::vector<int>& rows) const
    {
        Builder::CcConditionMap conditions;
        for (const auto row : rows)
        {
            if (! isValid (row))
                continue;

            for (const auto& condition : regionAt (row).region.ccConditions)
                if (condition.fromGroup && condition.controller >= 0 && condition.controller <= 127)
                    conditions.try_emplace (condition.controller,
                                            std::clamp (std::min (condition.low, condition.high), 0, 127),
                                            std::clamp (std::max (condition.low, condition.high), 0, 127));
        }
        return conditions;
    }

    int getPosition (int row) const
    {
        const auto* edit = Builder::findEditRow (structure, row);
        return edit != nullptr ? edit->roundRobinPosition : regionAt (row).region.seqPosition;
    }

    // What a drum layer's header usually holds: its label and a few dozen settings.
    static constexpr std::size_t headerRoom = 24;

    // "Layer 1", "Layer 2", ...: a layer without a name of its own, by its place in the note.
    static juce::String defaultLayerLabel (std::size_t index)
    {
        std::array<char, 32> text{ 'L', 'a', 'y', 'e', 'r', ' ' };
        const auto end = std::to_chars (text.data() + 6, text.data() + text.size(), index + 1).ptr;
        return juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (end));
    }

    // A row's effective conditions and their signature, worked out once per save.
    const Builder::CcConditionMap& conditionsOf (int row)
    {
        auto& conditions = conditionsOfRow[(std::size_t) row];
        if (! conditions)
            conditions = Builder::getEffectiveCcConditions (regionAt (row), Builder::findEditRow (structure, row));
        return *conditions;
    }

    const juce::String& signatureOf (int row)
    {
        auto& signature = signatureOfRow[(std::size_t) row];
        if (! signature)
            signature = Builder::getCcSignature (conditionsOf (row));
        return *signature;
    }

    Builder::CcConditionMap getSharedConditions (std::span<const int> rows)
    {
        validRows.clear();
        for (const auto row : rows)
            if (isValid (row))
                validRows.push_back (row);

        return Builder::getSharedCcConditions (validRows, [this] (int row) -> const Builder::CcConditionMap&
                                               { return conditionsOf (row); });
    }

    // The highest round-robin position per set of effective conditions over the note's layers' rows.
    std::map<juce::String, int> getRoundRobinLengths (std::span<const int> noteRows)
    {
        std::map<juce::String, int> lengths;
        for (const auto row : noteRows)
        {
            if (! isValid (row))
                continue;

            const auto position = getPosition (row);
            if (position < 1)
                continue;

            auto& length = lengths[signatureOf (row)];
            length = std::max (length, position);
        }
        return lengths;
    }

    // The controller every region of the layer crossfades on, or -1 when they do not all agree.
    int getLayerCrossfadeController (std::span<const int> rows) const
    {
        auto controller = -1;
        for (const auto row : rows)
        {
            const auto* edit = Builder::findEditRow (structure, row);
            if (edit == nullptr || edit->ccController < 0 || edit->ccController > 127 ||
                edit->ccCrossfade.percent <= 0.0001f || (controller >= 0 && edit->ccController != controller))
                return -1;
            controller = edit->ccController;
        }
        return controller;
    }

    void writeDrumRegion (int row, const Builder::CcConditionMap& shared, const std::map<juce::String, int>& lengths)
    {
        if (! isUnwritten (row))
            return;

        auto position = getPosition (row);
        if (position < 1)
            position = 0;
        const auto found = lengths.find (signatureOf (row));
        const auto length = found != lengths.end() ? found->second : position;

        appendRegion (row, true, &shared, position, length);
    }

    const PlaybackInstrument& instrument;
    const InstrumentStructure& structure;
    sfz::SfzDocument& output;
    std::vector<int>& regionIndexList;
    std::vector<bool> written;
    std::vector<std::optional<Builder::CcConditionMap>> conditionsOfRow;
    std::vector<std::optional<juce::String>> signatureOfRow;
    std::vector<int> validRows; // getSharedConditions' list, its room kept from layer to layer
    bool withRoundRobin = true;
    bool wroteIdentityLabel = false;
};

void writeSettingsOnly (const sfz::SfzDocumentEditor& editor, const GroupPlaybackState* state, sfz::SfzDocument& output)
{
    if (state == nullptr)
        return;

    if (state->mode == InstrumentPlaybackMode::drums && ! state->noteSettings.empty())
    {
        for (const auto& entry : state->noteSettings)
            editor.setGroupRuntimeSettings (output, "Note " + juce::String (std::clamp (entry.note, 0, 127)),
                                            entry.settings);
        return;
    }

    for (const auto& entry : state->groupSettings)
        if (const auto name = entry.groupName.trim(); name.isNotEmpty())
            editor.setGroupRuntimeSettings (output, name, entry.settings);
}

/** A "<curve>" header for each curve of the regions' controller routes that is not the built-in one
    of its index, with all its points, so that the saved routes read back through the same curves. */
void writeControllerCurves (const PlaybackInstrument& instrument, sfz::SfzDocument& output)
{
    std::map<int, const sfz::ControllerRoute*> curves;
    for (const auto& playable : instrument.regions)
        for (const auto& route : playable.region.play.routes)
            if (route.curve != sfz::ControllerCurves::builtIn (route.curveIndex) || route.curveIndex > 6)
                curves.try_emplace (route.curveIndex, &route);

    for (const auto& [index, route] : curves)
    {
        auto& block = output.addBlock (SfzHeaderType::unknown, 0);
        block.headerWord = "curve";
        block.setOpcode ("curve_index", juce::String (index));
        for (int point = 0; point < sfz::ControllerRoute::numCurvePoints; ++point)
            block.setOpcode ("v" + juce::String (point).paddedLeft ('0', 3),
                             sfz::formatFixedTrimmed (route->curve[(size_t) point], 9));
    }
}

/** One build of the document. With leaveRoundRobin the tone layout writes its regions without their
    round-robin opcodes, as the round-robin layout of the finishing passes replaces them with each lane's
    anyway (most of a tone save's region blocks would otherwise be rewritten); false when that layout
    did not happen, so the caller builds again with them. */
bool buildOnce (const sfz::SfzDocumentEditor& editor, const sfz::SfzDocument& source,
                const PlaybackInstrument* instrument, const GroupPlaybackState* state, const fx::FxState& fx,
                sfz::SfzDocument& output, juce::String& headerLabel, std::vector<int>& regionIndexList,
                const fx::GroupFxStateMap* groupFx, bool leaveRoundRobin)
{
    using CcConditionMap = Builder::CcConditionMap;
    headerLabel = "Velmora: Tone";
    regionIndexList.clear();
    std::optional<std::vector<CcConditionMap>> layerConditions; // per drum layer, when the layout wrote layers
    auto labelsArePlain = false; // known only when the layout wrote every group header

    output.blocks.clear();
    output.sourceFile = juce::File();
    if (instrument != nullptr)
    {
        // The global header, a header per group or drum layer and a block per region: the blocks are
        // large, and moving them all at each growth of the list would cost more than the room.
        auto numHeaders = instrument->structure.toneGroups.size();
        for (const auto& note : instrument->structure.drumNotes)
            numHeaders += note.layers.size();
        output.blocks.reserve (1 + numHeaders + instrument->regions.size());
    }
    output.addBlock (SfzHeaderType::global, 0);
    editor.setGlobalRuntimeSettings (output, state != nullptr ? state->globalSettings : GroupRuntimeSettings());
    if (instrument != nullptr)
        writeControllerCurves (*instrument, output);

    if (instrument == nullptr || instrument->regions.empty())
    {
        writeSettingsOnly (editor, state, output);
    }
    else
    {
        editor.setMicrotuningScale (output, instrument->structure.microtuning);

        std::vector<const SfzBlock*> sourceGroups;
        for (const auto& block : source.blocks)
            if (block.type == SfzHeaderType::group)
                sourceGroups.push_back (&block);

        const auto& structure = instrument->structure;
        CanonicalLayout layout (*instrument, output, regionIndexList, ! leaveRoundRobin);
        if (structure.mode == InstrumentPlaybackMode::tone && ! structure.toneGroups.empty())
            layout.writeTone (sourceGroups);
        else if (structure.mode == InstrumentPlaybackMode::drums && ! structure.drumNotes.empty())
            layout.writeDrums (layerConditions.emplace());
        else
            layout.writeFlat (structure.mode == InstrumentPlaybackMode::drums);
        labelsArePlain = layout.labelsArePlain();
    }

    return SfzCanonicalSavePasses::apply (editor, source, instrument, state, fx, output, headerLabel, regionIndexList,
                                          groupFx, layerConditions ? &*layerConditions : nullptr, leaveRoundRobin,
                                          labelsArePlain);
}
} // namespace

void SfzSaveDocumentBuilder::buildDocument (const sfz::SfzDocumentEditor& editor, const sfz::SfzDocument& source,
                                            const PlaybackInstrument* instrument, const GroupPlaybackState* state,
                                            const fx::FxState& fx, sfz::SfzDocument& output, juce::String& headerLabel,
                                            std::vector<int>& regionIndexList, const SfzSaveFeaturePolicy&,
                                            const fx::GroupFxStateMap* groupFx)
{
    // Only a tone layout with lanes can leave its regions' round-robin opcodes to the round-robin layout.
    const auto leaveRoundRobin = instrument != nullptr && ! instrument->regions.empty() &&
                                 instrument->structure.mode == InstrumentPlaybackMode::tone &&
                                 ! instrument->structure.toneGroups.empty() &&
                                 sfz::SfzRoundRobinDocumentWriter::hasAnyLane (instrument->structure);

    if (! buildOnce (editor, source, instrument, state, fx, output, headerLabel, regionIndexList, groupFx,
                     leaveRoundRobin))
        buildOnce (editor, source, instrument, state, fx, output, headerLabel, regionIndexList, groupFx, false);

    SfzSaveKeptOpcodes::keep (source, instrument, regionIndexList, output);
}

void SfzSaveDocumentBuilder::rewriteSamplePathsForTarget (sfz::SfzDocument& document,
                                                          const std::vector<int>& regionIndexList,
                                                          const PlaybackInstrument& instrument,
                                                          const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    forEachMappedRegionBlock (document, regionIndexList, instrument,
                              [&folder] (SfzBlock& block, const PlaybackRegion& playable)
                              {
                                  auto file = playable.region.sampleFile;
                                  if (file == juce::File() && playable.sampleData != nullptr)
                                      file = playable.sampleData->getFile();
                                  if (file == juce::File())
                                      return;

                                  block.setOpcode ("sample",
                                                   file.isAChildOf (folder)
                                                       ? file.getRelativePathFrom (folder).replaceCharacter ('\\', '/')
                                                       : file.getFullPathName());
                              });
}

void SfzSaveDocumentBuilder::forEachMappedRegionBlock (
    sfz::SfzDocument& document, const std::vector<int>& regionIndexList, const PlaybackInstrument& instrument,
    const std::function<void (sfz::SfzBlock&, const PlaybackRegion&)>& visit)
{
    std::size_t position = 0;
    for (auto& block : document.blocks)
    {
        if (block.type != SfzHeaderType::region)
            continue;

        if (position >= regionIndexList.size())
            return;

        const auto row = regionIndexList[position++];
        if (row >= 0 && row < static_cast<int> (instrument.regions.size()))
            visit (block, instrument.regions[(std::size_t) row]);
    }
}
} // namespace velmora::engine
