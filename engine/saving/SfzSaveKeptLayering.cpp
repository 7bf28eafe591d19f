#include "engine/saving/SfzSaveKeptOpcodes.h"

#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace velmora::engine
{
namespace
{
using sfz::SfzBlock;
using sfz::SfzHeaderType;

constexpr const char* transposeName = "transpose";
constexpr const char* tuneName = "tune";
constexpr const char* volumeName = "volume";
constexpr const char* panName = "pan";
constexpr std::array<const char*, 4> layeredNames{ transposeName, tuneName, volumeName, panName };

bool differs (double a, double b)
{
    return std::abs (a - b) > 1.0e-6;
}

/** The value a block states for the name as the compiler reads it (0 for a text that is no number), or
    nothing when the block does not state it. */
std::optional<double> statedValue (const SfzBlock* block, const char* name)
{
    if (block == nullptr || ! block->hasOpcode (name))
        return std::nullopt;

    return sfz::parseFiniteDouble (block->getLastOpcodeValue (name)).value_or (0.0);
}

double valueOrZero (const SfzBlock* block, const char* name)
{
    return statedValue (block, name).value_or (0.0);
}

bool statesLayeredValue (const SfzBlock& block)
{
    return std::any_of (layeredNames.begin(), layeredNames.end(), [&block] (const char* name) { return block.hasOpcode (name); });
}

/** Whether the source's regions take these values as SFZ layers them and a save has to keep that: a file
    written for other players whose outer headers state one of them, or a save of one. */
bool keepsSfzLayering (const sfz::SfzDocument& source)
{
    auto marked = false, statedAbove = false;
    for (const auto& block : source.blocks)
    {
        if (block.type == SfzHeaderType::global && block.hasOpcode (sfz::SfzCompiler::sfzLayeringOpcode))
            marked = block.getLastOpcodeValue (sfz::SfzCompiler::sfzLayeringOpcode)
                         .trim()
                         .equalsIgnoreCase (sfz::SfzCompiler::sfzLayeringReplace);
        const auto isOuter = block.type == SfzHeaderType::global || block.type == SfzHeaderType::group
                             || isMasterBlock (block);
        if (isOuter && statesLayeredValue (block))
            statedAbove = true;
    }
    return source.isWrittenForOtherPlayers() ? statedAbove : marked;
}

/** The group scope a source region stood in as the compiler layers it: the group's own value, else its
    master's. */
struct SourceGroup
{
    const SfzBlock* group = nullptr;
    const SfzBlock* master = nullptr;

    const SfzBlock* stating (const char* name) const
    {
        if (group != nullptr && group->hasOpcode (name))
            return group;
        return master != nullptr && master->hasOpcode (name) ? master : nullptr;
    }
};

/** Gives the output group the pitch, level and pan opcodes its source group states, as stated, where the
    written settings read back the same from them, and takes off those the source does not state where
    they read 0, which is what a group of this program's files plays without them. */
void restateGroup (const SourceGroup& source, SfzBlock& group)
{
    const auto* transposeFrom = source.stating (transposeName);
    const auto* tuneFrom = source.stating (tuneName);
    const auto statedCents = valueOrZero (transposeFrom, transposeName) * 100.0 + valueOrZero (tuneFrom, tuneName);
    const auto writtenCents = valueOrZero (&group, transposeName) * 100.0 + valueOrZero (&group, tuneName);
    if (! differs (statedCents, writtenCents))
        for (const auto& [name, from] : { std::pair{ transposeName, transposeFrom }, std::pair{ tuneName, tuneFrom } })
        {
            if (from != nullptr)
                group.setOpcode (name, from->getLastOpcodeValue (name));
            else
                group.removeOpcode (name);
        }

    for (const auto* name : { volumeName, panName })
    {
        const auto* from = source.stating (name);
        const auto written = valueOrZero (&group, name);
        if (from != nullptr && ! differs (valueOrZero (from, name), written))
            group.setOpcode (name, from->getLastOpcodeValue (name));
        else if (from == nullptr && ! differs (written, 0.0))
            group.removeOpcode (name);
    }
}

/** The trim the compiler gives a region of a file that layers as SFZ does, from the output's blocks: the
    region's own value less its group's (and the global one the global settings play), else nothing over
    a group that states it, else the global value. */
double layeredTrim (const SfzBlock& region, const SfzBlock* group, const SfzBlock* global, const char* name,
                    bool globalPlayed)
{
    const auto played = globalPlayed ? valueOrZero (global, name) : 0.0;
    if (const auto own = statedValue (&region, name))
        return *own - valueOrZero (group, name) - played;
    return statedValue (group, name) ? -played : valueOrZero (global, name) - played;
}
} // namespace

void SfzSaveKeptOpcodes::keepSfzLayering (const sfz::SfzDocument& source, const PlaybackInstrument* instrument,
                                          const std::vector<int>& regionIndexList, sfz::SfzDocument& output)
{
    if (instrument == nullptr || ! keepsSfzLayering (source))
        return;

    SfzBlock* global = nullptr;
    for (auto& block : output.blocks)
        if (block.type == SfzHeaderType::global)
        {
            global = &block;
            break;
        }
    if (global == nullptr)
        global = &output.insertBlock (0, SfzHeaderType::global, 0);

    const SfzSaveSourceScopes scopes (source);
    const auto levelDb = regionLevelDb (source);
    const auto sourceRegionOf = [&] (size_t position) -> int
    {
        if (position >= regionIndexList.size())
            return -1;
        const auto row = regionIndexList[position];
        if (row < 0 || row >= (int) instrument->regions.size())
            return -1;
        return scopes.regionBlockAt (instrument->regions[(size_t) row].region.regionBlockIndex);
    };

    // The pitch the first global states; its level and pan are the global settings', written already.
    const SfzBlock* sourceGlobal = nullptr;
    for (const auto& block : source.blocks)
        if (block.type == SfzHeaderType::global)
        {
            sourceGlobal = &block;
            break;
        }
    for (const auto* name : { transposeName, tuneName })
    {
        if (sourceGlobal != nullptr && sourceGlobal->hasOpcode (name))
            global->setOpcode (name, sourceGlobal->getLastOpcodeValue (name));
        else
            global->removeOpcode (name);
    }
    global->setOpcode (sfz::SfzCompiler::sfzLayeringOpcode, sfz::SfzCompiler::sfzLayeringReplace);

    // Each group from the source group of its first region, then each region's own values, checked
    // against what the region played.
    const auto text = [] (double value) { return sfz::SfzRuntimeOpcodeWriter::formatDouble (value, 6); };
    SfzBlock* group = nullptr;
    auto groupIsRestated = false;
    size_t position = 0;
    for (auto& block : output.blocks)
    {
        if (block.type == SfzHeaderType::group)
        {
            group = &block;
            groupIsRestated = false;
            continue;
        }
        if (block.type == SfzHeaderType::global)
            group = nullptr;
        if (block.type != SfzHeaderType::region)
            continue;

        const auto from = sourceRegionOf (position);
        const auto row = position < regionIndexList.size() ? regionIndexList[position] : -1;
        ++position;
        if (from < 0)
            continue;

        if (group != nullptr && ! groupIsRestated)
        {
            const auto at = [&source] (int index) { return index >= 0 ? &source.blocks[(size_t) index] : nullptr; };
            restateGroup ({ at (scopes.groupOf[(size_t) from]), at (scopes.masterOf[(size_t) from]) }, *group);
            groupIsRestated = true;
        }

        const auto& stated = source.blocks[(size_t) from];
        for (const auto* name : layeredNames)
        {
            if (stated.hasOpcode (name))
                block.setOpcode (name, stated.getLastOpcodeValue (name));
            else
                block.removeOpcode (name);
        }

        const auto& region = instrument->regions[(size_t) row].region;
        const struct
        {
            const char* name;
            double trim;
            bool globalPlayed;
        } played[] = { { transposeName, region.transpose, false },
                       { tuneName, region.tuneCents, false },
                       { volumeName, region.volumeDb - levelDb - addedLevelDb (source, scopes, from), true },
                       { panName, region.pan, true } };
        for (const auto& p : played)
        {
            auto trim = layeredTrim (block, group, global, p.name, p.globalPlayed);
            if (p.name == panName)
                trim = std::clamp (trim, -200.0, 200.0);
            if (differs (trim, p.trim))
                block.setOpcode (p.name, text (p.trim + valueOrZero (group, p.name)
                                               + (p.globalPlayed ? valueOrZero (global, p.name) : 0.0)));
        }
    }
}
} // namespace velmora::engine
