#include "engine/saving/SfzSaveDocumentBuilder.h"

#include "sfz/compiler/play/RegionPlayReader.h"
#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzUnitClamp.h"
#include "sfz/opcodes/SfzCcCrossfadeOpcodeCodec.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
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
using Codec = sfz::SfzFlexEnvelopeOpcodeCodec;

/** The opcode names a region block is written with, registered once and shared by every block. */
struct RegionNames
{
    using Name = sfz::SfzOpcodeIndex::RegisteredName;

    const Name sample{ "sample" }, regionLabel{ "region_label" }, pitchKeycenter{ "pitch_keycenter" },
        pitchKeytrack{ "pitch_keytrack" }, lokey{ "lokey" }, hikey{ "hikey" }, lovel{ "lovel" }, hivel{ "hivel" },
        transpose{ "transpose" }, tune{ "tune" }, volume{ "volume" }, pan{ "pan" }, offset{ "offset" }, end{ "end" },
        loopMode{ "loop_mode" }, loopStart{ "loop_start" }, loopEnd{ "loop_end" }, seqLength{ "seq_length" },
        seqPosition{ "seq_position" }, lorand{ "lorand" }, hirand{ "hirand" }, loprog{ "loprog" }, hiprog{ "hiprog" };
    const juce::String loopContinuous{ "loop_continuous" }, noLoop{ "no_loop" }, oneShot{ "one_shot" };

    std::array<Name, 128> locc, hicc;

    RegionNames()
    {
        for (int controller = 0; controller < 128; ++controller)
        {
            locc[(std::size_t) controller] = Name ("locc" + juce::String (controller));
            hicc[(std::size_t) controller] = Name ("hicc" + juce::String (controller));
        }
    }
};

const RegionNames& names()
{
    static const RegionNames instance;
    return instance;
}

bool differs (double value, double neutral)
{
    return std::abs (value - neutral) > 0.0001;
}

bool isNeutral (const FlexEnvelopeSettings& e)
{
    // Asked several times of every region's envelopes: the neutral values are laid out once.
    static const auto neutral = []
    {
        const FlexEnvelopeSettings n;
        return std::array<double, 12>{ n.delay,    n.attack, n.attackShape, n.hold,     n.decay1,  n.decay1Shape,
                                       n.sustain1, n.decay2, n.decay2Shape, n.sustain2, n.release, n.releaseShape };
    }();
    const double values[] = { e.delay,    e.attack, e.attackShape, e.hold,     e.decay1,  e.decay1Shape,
                              e.sustain1, e.decay2, e.decay2Shape, e.sustain2, e.release, e.releaseShape };
    for (std::size_t i = 0; i < std::size (values); ++i)
        if (differs (values[i], neutral[i]))
            return false;
    return true;
}

bool isNeutral (const FilterSettings& f)
{
    return f.type == 0 && ! differs (f.cutoff, 20000.0) && ! differs (f.resonance, 0.0) && ! differs (f.depth, 0.0);
}

std::pair<int, int> orderedRange (int a, int b)
{
    return { std::clamp (std::min (a, b), 0, 127), std::clamp (std::max (a, b), 0, 127) };
}

bool isController (int controller)
{
    return controller >= 0 && controller <= 127;
}

int roundHalfAway (float value)
{
    return static_cast<int> (std::round (std::clamp (value, -1.0e6f, 1.0e6f)));
}

void writeSample (SfzBlock& block, const PlaybackRegion& playable)
{
    const auto& region = playable.region;
    const auto& name = names().sample;
    if (const auto text = sfz::trimmedText (region.samplePath); text.isNotEmpty())
        block.setRegisteredOpcode (name, text);
    else if (const auto resolved = region.sampleFile.getFullPathName(); resolved.isNotEmpty())
        block.setRegisteredOpcode (name, resolved);
    else if (playable.sampleData != nullptr && playable.sampleData->getFile().getFullPathName().isNotEmpty())
        block.setRegisteredOpcode (name, playable.sampleData->getFile().getFullPathName());
}

// A given position wins; without one a sequence keeps its own; a region never gets both a sequence and a
// random slice.
void writeRoundRobin (SfzBlock& block, const sfz::EffectiveRegion& region, int position, int length)
{
    if (position < 0 && region.sequentialRoundRobin)
        position = region.seqPosition;

    if (position >= 0)
    {
        if (length < 0)
            length = region.seqLength;

        if (position > 0)
        {
            block.setRegisteredOpcode (names().seqLength, sfz::integerText (std::max (length, position)));
            block.setRegisteredOpcode (names().seqPosition, sfz::integerText (position));
            return;
        }
    }

    if (region.randomRoundRobin)
    {
        block.setRegisteredOpcode (names().lorand,
                                   sfz::SfzRuntimeOpcodeWriter::formatDouble (sfz::clampUnit (region.randomLow), 6));
        block.setRegisteredOpcode (names().hirand,
                                   sfz::SfzRuntimeOpcodeWriter::formatDouble (sfz::clampUnit (region.randomHigh), 6));
    }
}

void writeCrossfade (SfzBlock& block, const RegionEditState& row)
{
    const auto& xf = row.ccCrossfade;
    const auto controller = row.ccController;
    sfz::SfzCcCrossfadeOpcodeCodec::writeCurve (block, xf.curve);

    const auto [low, high] = orderedRange (row.ccLow, row.ccHigh);
    const auto fade = std::clamp (xf.percent * 0.01f, 0.0f, 1.0f) * static_cast<float> (high - low + 1);

    if (xf.hasFadeIn)
        sfz::SfzCcCrossfadeOpcodeCodec::writeFadeIn (block, controller, xf.fadeInLow, xf.fadeInHigh);
    else if (std::min (row.ccLow, row.ccHigh) > 0)
        sfz::SfzCcCrossfadeOpcodeCodec::writeFadeIn (block, controller, roundHalfAway ((float) low - fade),
                                                     roundHalfAway ((float) low + fade));

    if (xf.hasFadeOut)
        sfz::SfzCcCrossfadeOpcodeCodec::writeFadeOut (block, controller, xf.fadeOutLow, xf.fadeOutHigh);
    else if (std::max (row.ccLow, row.ccHigh) <= 126)
        sfz::SfzCcCrossfadeOpcodeCodec::writeFadeOut (block, controller, roundHalfAway ((float) high - fade),
                                                      roundHalfAway ((float) high + fade));
}
} // namespace

const RegionEditState* SfzSaveDocumentBuilder::findEditRow (const InstrumentStructure& structure, int regionIndex)
{
    // Rows sit at their own index; a save asks once per region, so a scan each time would be quadratic.
    if (regionIndex >= 0 && regionIndex < static_cast<int> (structure.regions.size()) &&
        structure.regions[(std::size_t) regionIndex].regionIndex == regionIndex)
        return &structure.regions[(std::size_t) regionIndex];

    for (const auto& row : structure.regions)
        if (row.regionIndex == regionIndex)
            return &row;
    return nullptr;
}

void SfzSaveDocumentBuilder::writeOptionalDouble (SfzBlock& block, const juce::String& name, double value)
{
    if (std::abs (value) > 0.0001)
        block.setOpcode (name, sfz::SfzRuntimeOpcodeWriter::formatDouble (value, 3));
}

namespace
{
void writeOptionalNormalisedDouble (SfzBlock& block, const RegionNames::Name& name, double value)
{
    if (std::abs (value) > 0.0001)
        block.setRegisteredOpcode (name, sfz::SfzRuntimeOpcodeWriter::formatDouble (value, 3));
}
} // namespace

void SfzSaveDocumentBuilder::writeCanonicalRegionBlock (SfzBlock& block, const PlaybackRegion& playable,
                                                        const RegionEditState* row, bool includeGroupConditions,
                                                        const CcConditionMap* shared, int roundRobinPosition,
                                                        int roundRobinLength, bool writeCrossfadeOpcodes,
                                                        bool writeRoundRobinOpcodes)
{
    const auto& region = playable.region;

    // Room for the mapping, the conditions and what the envelopes and filters below add, so the block
    // grows once.
    auto expected = 16 + 2 * region.ccConditions.size();
    if (! isNeutral (region.ampEnvelope))
        expected += 19;
    for (int i = 0; i < sfz::EffectiveRegion::numFilters; ++i)
    {
        if (! isNeutral (region.filterEnvelopes[(std::size_t) i]) || differs (region.filters[(std::size_t) i].depth, 0.0))
            expected += 19;
        if (! isNeutral (region.filters[(std::size_t) i]))
            expected += 3;
    }
    block.reserve (expected);

    const auto& n = names();
    writeSample (block, playable);
    if (row != nullptr)
        if (auto label = sfz::trimmedText (row->name); label.isNotEmpty())
            block.setRegisteredOpcode (n.regionLabel, std::move (label));

    block.setRegisteredOpcode (n.pitchKeycenter, sfz::integerText (std::clamp (region.pitchKeycenter, 0, 127)));
    if (region.pitchKeytrackCentsPerKey >= 0)
        block.setRegisteredOpcode (n.pitchKeytrack,
                                   sfz::integerText (std::clamp (region.pitchKeytrackCentsPerKey, 0, 200)));
    block.setRegisteredOpcode (n.lokey, sfz::integerText (std::clamp (region.keyLow, 0, 127)));
    block.setRegisteredOpcode (n.hikey, sfz::integerText (std::clamp (region.keyHigh, 0, 127)));
    block.setRegisteredOpcode (n.lovel, sfz::integerText (std::clamp (region.velocityLow, 0, 127)));
    block.setRegisteredOpcode (n.hivel, sfz::integerText (std::clamp (region.velocityHigh, 0, 127)));
    if (region.statesPrograms)
    {
        block.setRegisteredOpcode (n.loprog, sfz::integerText (std::clamp (region.programLow, 0, 127)));
        block.setRegisteredOpcode (n.hiprog, sfz::integerText (std::clamp (region.programHigh, 0, 127)));
    }

    writeOptionalNormalisedDouble (block, n.transpose, region.transpose);
    writeOptionalNormalisedDouble (block, n.tune, region.tuneCents);
    writeOptionalNormalisedDouble (block, n.volume, region.volumeDb);
    writeOptionalNormalisedDouble (block, n.pan, region.pan);
    for (const auto& [velocity, gain] : region.velocityCurve)
        block.setOpcode ("amp_velcurve_" + juce::String (velocity), sfz::SfzRuntimeOpcodeWriter::formatDouble (gain, 6));

    if (region.offset > 0)
        block.setRegisteredOpcode (n.offset, juce::String (region.offset));

    // As the document gave it: a value past the sample or below the offset means the same on reading.
    if (region.end)
        block.setRegisteredOpcode (n.end, juce::String (*region.end));

    // The compiled loop end is exclusive; SFZ's "loop_end" names the last looped frame.
    if (region.loopEnabled && region.loopEnd > region.loopStart + 1)
    {
        block.setRegisteredOpcode (n.loopMode, n.loopContinuous);
        block.setRegisteredOpcode (n.loopStart, juce::String (std::max<std::int64_t> (region.loopStart, 0)));
        block.setRegisteredOpcode (n.loopEnd, juce::String (std::max<std::int64_t> (region.loopEnd, 1) - 1));
    }
    else if (region.ownLoopModeOverridesOneShot)
    {
        // Played to its note-off rather than to its sample's end, against its group's one-shot loop mode.
        block.setRegisteredOpcode (n.loopMode, n.noLoop);
    }
    else if (region.oneShot && region.trigger >= 1 && region.trigger <= 3)
    {
        // A release, first or legato region that plays its sample once to the end says so beside its
        // trigger.
        block.setRegisteredOpcode (n.loopMode, n.oneShot);
    }

    if (writeRoundRobinOpcodes)
        writeRoundRobin (block, region, roundRobinPosition, roundRobinLength);

    const auto crossfades = row != nullptr && writeCrossfadeOpcodes && row->ccCrossfade.percent > 0.0001f;
    const auto crossfadeController = crossfades ? row->ccController : -2;
    for (const auto& [controller, range] : getEffectiveCcConditions (playable, row))
    {
        if (controller == crossfadeController)
            continue;

        if (! includeGroupConditions)
        {
            const auto first =
                std::find_if (region.ccConditions.begin(), region.ccConditions.end(),
                              [c = controller] (const auto& condition) { return condition.controller == c; });
            if (first != region.ccConditions.end() && first->fromGroup)
                continue;
        }

        if (shared != nullptr)
            if (const auto found = shared->find (controller); found != shared->end() && found->second == range)
                continue;

        // getEffectiveCcConditions keeps only controllers 0 to 127, and their ranges within 0 to 127.
        block.setRegisteredOpcode (n.locc[(std::size_t) controller], sfz::integerText (range.first));
        block.setRegisteredOpcode (n.hicc[(std::size_t) controller], sfz::integerText (range.second));
    }

    if (crossfades && isController (row->ccController))
    {
        // Beside conditions on other controllers the layer's own range is written last, so that the
        // file read back takes its crossfade on the same controller rather than on another condition's.
        const auto hasOthers = std::any_of (region.ccConditions.begin(), region.ccConditions.end(),
                                            [c = row->ccController] (const auto& condition) {
                                                return isController (condition.controller) && condition.controller != c;
                                            });
        if (hasOthers)
        {
            const auto [low, high] = orderedRange (row->ccLow, row->ccHigh);
            block.setRegisteredOpcode (n.locc[(std::size_t) row->ccController], sfz::integerText (low));
            block.setRegisteredOpcode (n.hicc[(std::size_t) row->ccController], sfz::integerText (high));
        }
        writeCrossfade (block, *row);
    }

    if (! isNeutral (region.ampEnvelope))
        Codec::write (block, { 1, Codec::amplitude, 100.0 }, region.ampEnvelope);

    for (int i = 0; i < sfz::EffectiveRegion::numFilters; ++i)
    {
        const auto& envelope = region.filterEnvelopes[(std::size_t) i];
        const auto depth = region.filters[(std::size_t) i].depth;
        if (! isNeutral (envelope) || differs (depth, 0.0))
            Codec::write (block,
                          { i + 2, i == 0 ? Codec::cutoff : Codec::cutoff2, std::clamp (depth, -12000.0, 12000.0) },
                          envelope);
    }

    for (int i = 0; i < sfz::EffectiveRegion::numFilters; ++i)
        if (! isNeutral (region.filters[(std::size_t) i]))
            sfz::SfzRuntimeOpcodeWriter::writeFilterOpcodes (block, region.filters[(std::size_t) i], i);

    // Keyswitches, crossfades by velocity and key, the region's own limits, start variations and its
    // controller routes: the editor shows none of them, and they stay as the file stated them.
    sfz::RegionPlayReader::write (region.play, block);
}

SfzSaveDocumentBuilder::CcConditionMap SfzSaveDocumentBuilder::getEffectiveCcConditions (const PlaybackRegion& playable,
                                                                                         const RegionEditState* row)
{
    CcConditionMap conditions;
    for (const auto& condition : playable.region.ccConditions)
        if (isController (condition.controller))
            conditions[condition.controller] = orderedRange (condition.low, condition.high);

    if (row == nullptr)
        return conditions;

    if (isController (playable.region.ccTriggerController))
        conditions.erase (playable.region.ccTriggerController);
    if (isController (row->ccController))
        conditions[row->ccController] = orderedRange (row->ccLow, row->ccHigh);
    return conditions;
}

std::vector<int> SfzSaveDocumentBuilder::getLayerRegionIndices (const InstrumentStructure& structure,
                                                                const DrumLayerStructure& layer)
{
    std::vector<int> rows;
    appendLayerRegionIndices (structure, layer, rows);
    return rows;
}

void SfzSaveDocumentBuilder::appendLayerRegionIndices (const InstrumentStructure& structure,
                                                       const DrumLayerStructure& layer, std::vector<int>& rows)
{
    const auto first = static_cast<std::ptrdiff_t> (rows.size());
    const auto add = [&] (const std::vector<RegionRef>& refs)
    {
        for (const auto& ref : refs)
            if (const auto row = structure.findRegionRow (ref); row >= 0)
                if (std::find (rows.begin() + first, rows.end(), row) == rows.end())
                    rows.push_back (row);
    };

    add (layer.regions);
    for (const auto& lane : layer.lanes)
        add (lane.regions);
}

SfzSaveDocumentBuilder::CcConditionMap
SfzSaveDocumentBuilder::getSharedLayerCcConditions (const PlaybackInstrument& instrument,
                                                    const DrumLayerStructure& layer)
{
    auto rows = getLayerRegionIndices (instrument.structure, layer);
    rows.erase (std::remove_if (rows.begin(), rows.end(),
                                [&instrument] (int row) { return row >= static_cast<int> (instrument.regions.size()); }),
                rows.end());

    CcConditionMap conditions;
    return getSharedCcConditions (rows,
                                  [&] (int row) -> const CcConditionMap&
                                  {
                                      conditions = getEffectiveCcConditions (instrument.regions[(std::size_t) row],
                                                                             findEditRow (instrument.structure, row));
                                      return conditions;
                                  });
}

SfzSaveDocumentBuilder::CcConditionMap
SfzSaveDocumentBuilder::getSharedCcConditions (std::span<const int> rows,
                                               const std::function<const CcConditionMap& (int)>& conditionsOf)
{
    std::optional<CcConditionMap> shared;
    for (const auto row : rows)
    {
        const auto& conditions = conditionsOf (row);
        if (! shared)
        {
            shared = conditions;
            continue;
        }

        for (auto entry = shared->begin(); entry != shared->end();)
        {
            const auto other = conditions.find (entry->first);
            entry =
                other == conditions.end() || other->second != entry->second ? shared->erase (entry) : std::next (entry);
        }
    }

    return shared.value_or (CcConditionMap());
}

juce::String SfzSaveDocumentBuilder::getCcSignature (const CcConditionMap& conditions)
{
    // Most regions have no condition: one shared text for all of them.
    static const juce::String none ("none");
    if (conditions.empty())
        return none;

    juce::String signature;
    for (const auto& [controller, range] : conditions)
        signature << controller << ":" << range.first << "-" << range.second << ";";
    return signature;
}
} // namespace velmora::engine
