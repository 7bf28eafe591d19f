#include "engine/saving/SfzSaveKeptOpcodes.h"

#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "engine/saving/SfzSaveSourceScopes.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>

namespace velmora::engine
{
namespace
{
using sfz::SfzBlock;
using sfz::SfzHeaderType;

using SourceScopes = SfzSaveSourceScopes;

/** The levels SFZ adds on top of a region's volume, which this program's group settings do not hold: a
    save writes them back where the file stated them, and the regions' trims without them. */
constexpr std::array<const char*, 3> addedVolumeNames{ "global_volume", "master_volume", "group_volume" };
constexpr std::array<const char*, 4> addedAmplitudeNames{ "amplitude", "global_amplitude", "master_amplitude",
                                                          "group_amplitude" };

bool statesAnAddedLevel (const SfzBlock& block)
{
    for (const auto* name : addedVolumeNames)
        if (block.hasOpcode (name))
            return true;
    for (const auto* name : addedAmplitudeNames)
        if (block.hasOpcode (name))
            return true;
    return false;
}

// A file written for other players may state flex envelopes under the numbers of this program's own
// ("eg01_time1_oncc1"): a saved file is read as this program's, which would play what was not played
// with its own meaning, so those are not kept.
juce::StringArray keptUnplayedNames (const sfz::SfzDocument& source)
{
    if (! source.isWrittenForOtherPlayers())
        return source.unplayedOpcodeNames;

    juce::StringArray kept;
    for (const auto& name : source.unplayedOpcodeNames)
    {
        const auto ownNumber = name.length() > 5 && name.startsWith ("eg0") && name[3] >= '1' && name[3] <= '5' &&
                               name[4] == '_';
        if (! ownNumber)
            kept.add (name);
    }
    return kept;
}

class Keeper
{
public:
    explicit Keeper (const juce::StringArray& names)
    {
        for (const auto& name : names)
            unplayed.insert (name);

        // A master's label names groups that have none of their own on loading, and no save writes a
        // master: it goes with the master's groups as the file stated it. The added levels go back
        // where they stood too, as the regions' trims are written without them.
        unplayed.insert ("master_label");
        for (const auto* name : addedVolumeNames)
            unplayed.insert (name);
        for (const auto* name : addedAmplitudeNames)
            unplayed.insert (name);
    }

    bool isEmpty() const { return unplayed.empty(); }

    /** Appends from's unplayed opcodes, in order and with their repeats, whose names to did not state
        before this call. */
    void copy (const SfzBlock& from, SfzBlock& to) const
    {
        std::set<juce::String> fresh;
        for (const auto& opcode : from.opcodes)
            if (unplayed.count (opcode.name.text()) > 0 && ! to.hasOpcode (opcode.name.text()))
                fresh.insert (opcode.name.text());

        if (fresh.empty())
            return;

        for (const auto& opcode : from.opcodes)
            if (fresh.count (opcode.name.text()) > 0)
                to.addOpcode (opcode.name.text(), opcode.value, to.lineNumber);
    }

private:
    std::set<juce::String> unplayed;
};
} // namespace

bool SfzSaveKeptOpcodes::isUnplayedHeader (const SfzBlock& block)
{
    return block.type == SfzHeaderType::unknown && block.headerWord.isNotEmpty() && block.headerWord != "master" &&
           block.headerWord != "curve";
}

// Each name's innermost value on the region, its group, its master or the first global, as the compiler
// reads them.
double SfzSaveKeptOpcodes::addedLevelDb (const sfz::SfzDocument& source, const SfzSaveSourceScopes& scopes, int index)
{
    std::vector<const SfzBlock*> chain{ &source.blocks[(size_t) index] };
    for (const auto at : { scopes.groupOf[(size_t) index], scopes.masterOf[(size_t) index] })
        if (at >= 0)
            chain.push_back (&source.blocks[(size_t) at]);
    for (const auto& block : source.blocks)
        if (block.type == SfzHeaderType::global)
        {
            chain.push_back (&block);
            break;
        }

    const auto innermost = [&chain] (const char* name) -> std::optional<double>
    {
        for (const auto* block : chain)
            if (block->hasOpcode (name))
                if (const auto value = sfz::parseFiniteDouble (block->getLastOpcodeValue (name)))
                    return value;
        return std::nullopt;
    };

    auto db = 0.0;
    for (const auto* name : addedVolumeNames)
        db += innermost (name).value_or (0.0);
    auto amplitude = 1.0;
    for (const auto* name : addedAmplitudeNames)
        if (const auto percent = innermost (name))
            amplitude *= std::clamp (*percent, 0.0, 100.0) / 100.0;
    db += amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -160.0;
    return std::isfinite (db) ? std::clamp (db, -160.0, 48.0) : 0.0;
}

double SfzSaveKeptOpcodes::regionLevelDb (const sfz::SfzDocument& source)
{
    auto levelDb = source.otherPlayersLevelDb.value_or (0.0);
    if (! source.otherPlayersLevelDb.has_value())
        for (const auto& block : source.blocks)
            if (block.type == SfzHeaderType::global)
            {
                levelDb = block.getLastOpcodeValue (regionLevelOpcode).getDoubleValue();
                break;
            }
    return std::isfinite (levelDb) && std::abs (levelDb) > 0.0001 ? levelDb : 0.0;
}

void SfzSaveKeptOpcodes::keepRegionLevel (const sfz::SfzDocument& source, const PlaybackInstrument* instrument,
                                          const std::vector<int>& regionIndexList, sfz::SfzDocument& output)
{
    const auto levelDb = regionLevelDb (source);

    const auto addsLevels = std::any_of (source.blocks.begin(), source.blocks.end(), statesAnAddedLevel);
    if (instrument == nullptr || (levelDb == 0.0 && ! addsLevels))
        return;

    const SourceScopes scopes (source);
    // Six decimals, so that the regions' three read back to what they played.
    const auto text = [] (double value, int decimals) { return sfz::SfzRuntimeOpcodeWriter::formatDouble (value, decimals); };
    size_t position = 0;
    for (auto& block : output.blocks)
    {
        if (block.type != SfzHeaderType::region || position >= regionIndexList.size())
            continue;

        const auto row = regionIndexList[position++];
        if (row < 0 || row >= (int) instrument->regions.size())
            continue;

        const auto& region = instrument->regions[(size_t) row].region;
        auto own = region.volumeDb - levelDb;
        if (addsLevels && region.regionBlockIndex >= 0 && region.regionBlockIndex < (int) scopes.regionBlocks.size())
            own -= addedLevelDb (source, scopes, scopes.regionBlocks[(size_t) region.regionBlockIndex]);

        if (std::abs (own) > 0.0001)
            block.setOpcode ("volume", text (own, 3));
        else
            block.removeOpcode ("volume");
    }

    if (levelDb != 0.0)
        for (auto& block : output.blocks)
            if (block.type == SfzHeaderType::global)
                return block.setOpcode (regionLevelOpcode, text (levelDb, 6));
}

void SfzSaveKeptOpcodes::keepSfzVoiceRules (const PlaybackInstrument* instrument,
                                            const std::vector<int>& regionIndexList, sfz::SfzDocument& output)
{
    // The rules differ from this program's only for a region with a sequence or a voice limit per key:
    // an instrument without either saves as it always has.
    if (instrument == nullptr ||
        std::none_of (instrument->regions.begin(), instrument->regions.end(),
                      [] (const PlaybackRegion& playable)
                      {
                          const auto& region = playable.region;
                          return region.play.countsOwnSequence &&
                                 (region.sequentialRoundRobin || region.play.notePolyphony > 0);
                      }))
        return;

    constexpr const char* seqLength = "seq_length";
    constexpr const char* seqPosition = "seq_position";
    constexpr const char* selfmask = "note_selfmask";

    // Each region counts its own notes, so its sequence is written on it alone, not as the lanes of its
    // group: a region beside lanes that states none plays every time.
    for (auto& block : output.blocks)
        if (block.type != SfzHeaderType::region)
            block.removeOpcodes ({ seqLength, seqPosition });

    SfzSaveDocumentBuilder::forEachMappedRegionBlock (
        output, regionIndexList, *instrument,
        [&] (SfzBlock& block, const PlaybackRegion& playable)
        {
            const auto& region = playable.region;
            const auto write = [&block] (const char* name, int value)
            {
                if (value > 0)
                    block.setOpcode (name, juce::String (value));
                else
                    block.removeOpcode (name);
            };
            write (seqLength, region.sequentialRoundRobin ? region.seqLength : 0);
            write (seqPosition, region.sequentialRoundRobin ? region.seqPosition : 0);

            // On this program's groups "note_selfmask" says what a repeated note does; on a region of a
            // file that states the rules it is SFZ's mask, on unless the region says off.
            if (region.play.selfmaskByVelocity)
                block.removeOpcode (selfmask);
            else
                block.setOpcode (selfmask, "off");
        });

    for (auto& block : output.blocks)
        if (block.type == SfzHeaderType::global)
            return block.setOpcode (sfz::SfzCompiler::sfzVoiceRulesOpcode, "on");
}

void SfzSaveKeptOpcodes::keep (const sfz::SfzDocument& source, const PlaybackInstrument* instrument,
                               const std::vector<int>& regionIndexList, sfz::SfzDocument& output)
{
    output.headComment = source.headComment;
    output.unplayedOpcodeNames = keptUnplayedNames (source);
    keepRegionLevel (source, instrument, regionIndexList, output);
    keepSfzLayering (source, instrument, regionIndexList, output);
    keepSfzVoiceRules (instrument, regionIndexList, output);

    std::vector<const SfzBlock*> unplayedHeaders;
    auto hasMaster = false;
    for (const auto& block : source.blocks)
    {
        if (isUnplayedHeader (block))
            unplayedHeaders.push_back (&block);
        hasMaster = hasMaster || isMasterBlock (block);
    }

    if (output.unplayedOpcodeNames.isEmpty() && ! hasMaster && unplayedHeaders.empty()
        && std::none_of (source.blocks.begin(), source.blocks.end(), statesAnAddedLevel))
        return;

    const Keeper keeper (output.unplayedOpcodeNames);

    const SourceScopes scopes (source);
    const auto sourceBlockOf = [&] (int outputRegion) -> int
    {
        if (instrument == nullptr || outputRegion >= (int) regionIndexList.size())
            return -1;

        const auto row = regionIndexList[(size_t) outputRegion];
        if (row < 0 || row >= (int) instrument->regions.size())
            return -1;

        const auto ordinal = instrument->regions[(size_t) row].region.regionBlockIndex;
        return ordinal >= 0 && ordinal < (int) scopes.regionBlocks.size() ? scopes.regionBlocks[(size_t) ordinal] : -1;
    };

    if (! keeper.isEmpty())
    {
        // Regions first, then each group from the groups and masters its regions came from, nearest first.
        auto outputRegion = 0;
        SfzBlock* group = nullptr;
        std::vector<int> groupSources;
        const auto finishGroup = [&]
        {
            if (group == nullptr)
                return;
            for (const auto index : groupSources)
                if (const auto g = scopes.groupOf[(size_t) index]; g >= 0)
                    keeper.copy (source.blocks[(size_t) g], *group);
            for (const auto index : groupSources)
                if (const auto m = scopes.masterOf[(size_t) index]; m >= 0)
                    keeper.copy (source.blocks[(size_t) m], *group);
            groupSources.clear();
        };

        for (auto& block : output.blocks)
        {
            if (block.type == SfzHeaderType::group)
            {
                finishGroup();
                group = &block;
            }
            else if (block.type == SfzHeaderType::global)
            {
                finishGroup();
                group = nullptr;
            }
            else if (block.type == SfzHeaderType::region)
            {
                if (const auto from = sourceBlockOf (outputRegion++); from >= 0)
                {
                    keeper.copy (source.blocks[(size_t) from], block);
                    groupSources.push_back (from);
                }
            }
        }
        finishGroup();

        const auto firstOf = [&output] (SfzHeaderType type) -> SfzBlock*
        {
            for (auto& block : output.blocks)
                if (block.type == type)
                    return &block;
            return nullptr;
        };

        if (auto* global = firstOf (SfzHeaderType::global))
            for (const auto& block : source.blocks)
                if (block.type == SfzHeaderType::global)
                    keeper.copy (block, *global);

        SfzBlock gathered;
        gathered.type = SfzHeaderType::control;
        for (const auto& block : source.blocks)
            if (block.type == SfzHeaderType::control)
                keeper.copy (block, gathered);

        if (! gathered.opcodes.empty())
        {
            auto* control = firstOf (SfzHeaderType::control);
            if (control == nullptr)
                control = &output.insertBlock (0, SfzHeaderType::control, 0);
            keeper.copy (gathered, *control);
        }
    }

    if (unplayedHeaders.empty())
        return;

    // After the global and the curves that follow it, before the first group or region.
    auto at = output.blocks.size();
    for (size_t i = 0; i < output.blocks.size(); ++i)
        if (output.blocks[i].type == SfzHeaderType::group || output.blocks[i].type == SfzHeaderType::region)
        {
            at = i;
            break;
        }

    for (const auto* header : unplayedHeaders)
    {
        auto& copy = output.insertBlock (at++, SfzHeaderType::unknown, 0);
        copy = *header;
        copy.lineNumber = 0;
        copy.sourceFileIndex = 0;
    }
}
} // namespace velmora::engine
