// Feeds arbitrary bytes to the SFZ parser as a load reads a file's text, then builds the instrument in
// tone and in drum mode as every load and import does. Traps on a build that reports an error, warnings
// that do not begin with the parser's and compiler's, a structure reference without a region row, a
// compiled region the structure does not reach, rows that are not the compiler's, or a linked family whose
// lanes do not take the positions 1..n.
#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "fuzz/FuzzText.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

namespace
{
using namespace velmora;
using velmora::fuzz::check;

void checkReferences (const InstrumentStructure& structure, const std::vector<RegionRef>& refs, std::set<int>& reached)
{
    for (const auto& ref : refs)
    {
        const auto row = structure.findRegionRow (ref);
        check (row >= 0);
        reached.insert (row);
    }
}

void checkLane (const InstrumentStructure& structure, const RoundRobinLane& lane, std::set<int>& reached)
{
    check (lane.kind == RoundRobinKind::sequential || lane.kind == RoundRobinKind::random);
    check (lane.randomLow >= 0.0 && lane.randomLow <= 1.0 && lane.randomHigh >= 0.0 && lane.randomHigh <= 1.0);
    check (lane.position >= 0 && lane.length >= 0);
    checkReferences (structure, lane.regions, reached);
}

void checkStructure (const sfz::SfzCompiler::Result& result, InstrumentPlaybackMode mode)
{
    const auto& structure = result.structure;
    check (structure.mode == mode);
    check (mode == InstrumentPlaybackMode::tone ? structure.drumNotes.empty() : structure.toneGroups.empty());

    std::set<int> reached;
    std::map<juce::String, std::vector<int>> familyPositions;

    for (const auto& group : structure.toneGroups)
    {
        checkReferences (structure, group.regions, reached);
        for (const auto& lane : group.lanes)
            checkLane (structure, lane, reached);

        if (group.linkId.isNotEmpty())
        {
            check (group.lanes.size() == 1 && group.regions.empty() && ! group.lanes.front().regions.empty());
            familyPositions[group.linkId].push_back (group.lanes.front().position);
        }
    }

    for (auto& [linkId, positions] : familyPositions)
    {
        std::sort (positions.begin(), positions.end());
        for (std::size_t i = 0; i < positions.size(); ++i)
            check (positions[i] == static_cast<int> (i) + 1);
    }

    std::set<int> notes;
    for (const auto& note : structure.drumNotes)
    {
        check (note.note >= 0 && note.note <= 127 && notes.insert (note.note).second);
        check (note.velocityLow >= 1 && note.velocityHigh <= 127 && note.keyLow <= note.note &&
               note.note <= note.keyHigh);
        checkReferences (structure, note.regions, reached);
        for (const auto& lane : note.lanes)
            checkLane (structure, lane, reached);
        for (const auto& layer : note.layers)
        {
            check (layer.name.trim().isNotEmpty());
            checkReferences (structure, layer.regions, reached);
        }
    }

    check (reached.size() == result.regions.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto text = velmora::fuzz::decodeAsFileText (data, size);
    const auto parsed = sfz::SfzParser().parseText (text, juce::File ("/fuzz/inst/input.sfz"));
    const auto compiled = sfz::SfzCompiler().compile (parsed.document);

    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        const auto result = engine::SamplerInstrumentBuilder().build (parsed.document, mode, parsed.warnings, true);
        check (result.errorMessage.isEmpty());
        check (result.warnings.startsWith (parsed.warnings + compiled.warnings));
        check (result.regions.size() == compiled.regions.size());
        check (result.structure.regions.size() == compiled.structure.regions.size());
        check (result.structure.microtuning == compiled.structure.microtuning);
        checkStructure (result, mode);
    }

    return 0;
}
