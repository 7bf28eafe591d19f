#pragma once

#include "importers/sf2/Sf2File.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace velmora::sf2
{
/** The number of generator ids the conversion knows (0 to 60). */
constexpr std::uint16_t generatorIdCount = 61;

/** The generator ids of the format that the conversion reads or reports. */
namespace generator_ids
{
enum Generator : std::uint16_t
{
    startAddrsOffset = 0,
    endAddrsOffset = 1,
    startloopAddrsOffset = 2,
    endloopAddrsOffset = 3,
    startAddrsCoarseOffset = 4,
    modLfoToPitch = 5,
    vibLfoToPitch = 6,
    modEnvToPitch = 7,
    initialFilterFc = 8,
    initialFilterQ = 9,
    modLfoToFilterFc = 10,
    modEnvToFilterFc = 11,
    endAddrsCoarseOffset = 12,
    modLfoToVolume = 13,
    chorusEffectsSend = 15,
    reverbEffectsSend = 16,
    pan = 17,
    delayVolEnv = 33,
    attackVolEnv = 34,
    holdVolEnv = 35,
    decayVolEnv = 36,
    sustainVolEnv = 37,
    releaseVolEnv = 38,
    keynumToVolEnvHold = 39,
    keynumToVolEnvDecay = 40,
    instrumentId = 41,
    keyRange = 43,
    velRange = 44,
    startloopAddrsCoarseOffset = 45,
    keynum = 46,
    velocity = 47,
    initialAttenuation = 48,
    endloopAddrsCoarseOffset = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleId = 53,
    sampleModes = 54,
    exclusiveClass = 57,
    overridingRootKey = 58
};
} // namespace generator_ids

/** The format's first default modulator: note-on velocity, concave and negative, 960 cB onto the
    initial attenuation. A zone's modulator with the same source, destination and amount source takes
    its place (in an instrument) or adds to it (in a preset). */
namespace velocity_attenuation
{
constexpr std::uint16_t source = 0x0502;
constexpr std::uint16_t destination = 48; // initialAttenuation
constexpr std::uint16_t amountSource = 0;
constexpr int defaultCentibels = 960;

constexpr bool isSameModulator (const ModulatorValue& modulator) noexcept
{
    return modulator.source == source && modulator.destination == destination &&
           modulator.amountSource == amountSource;
}
} // namespace velocity_attenuation

/** One bag's generators, reduced to the last occurrence of each id: scanning a zone from its end
    always stops at that one, so the lookups are the same and cost nothing per region. */
struct Zone
{
    std::array<std::optional<GeneratorValue>, generatorIdCount> last;
    bool hasModulators = false; // the bag names modulators of its own besides the velocity one below
    /** The amount (cB) of the bag's modulator in place of the default velocity modulator, if it has one. */
    std::optional<int> velocityAttenuation;

    const GeneratorValue* find (std::uint16_t id) const noexcept
    {
        return id < last.size() && last[id].has_value() ? &*last[id] : nullptr;
    }
};

/** The zones of bags first to end - 1 of a bag table and its generator and modulator tables. */
std::vector<Zone> makeZones (const std::vector<Bag>& bags, const std::vector<GeneratorValue>& generators,
                             const std::vector<ModulatorValue>& modulators, std::size_t first, std::size_t end);

/** The generator lists a region's values come from. For the sample-map values the later a list stands
    in the merged order (preset global, preset zone, instrument global, instrument zone), the earlier it
    is asked, so the instrument's values replace the preset's; the sound generators (level, pan, volume
    envelope) add the preset's value to the instrument's, as the format defines. */
struct ZoneChain
{
    const Zone* presetGlobal = nullptr;
    const Zone* presetZone = nullptr;
    const Zone* instrumentGlobal = nullptr;
    const Zone* instrumentZone = nullptr;

    static const GeneratorValue* findIn (std::uint16_t id, std::initializer_list<const Zone*> zones)
    {
        for (const auto* zone : zones)
            if (zone != nullptr)
                if (const auto* value = zone->find (id))
                    return value;
        return nullptr;
    }

    const GeneratorValue* find (std::uint16_t id) const
    {
        return findIn (id, { instrumentZone, instrumentGlobal, presetZone, presetGlobal });
    }

    const GeneratorValue* findPreset (std::uint16_t id) const { return findIn (id, { presetZone, presetGlobal }); }
    const GeneratorValue* findInstrument (std::uint16_t id) const
    {
        return findIn (id, { instrumentZone, instrumentGlobal });
    }

    int amount (std::uint16_t id) const
    {
        const auto* value = find (id);
        return value != nullptr ? value->amount : 0;
    }

    /** The instrument's value (or the generator's default) plus the preset's offset. */
    int summed (std::uint16_t id, int instrumentDefault) const
    {
        const auto* instrument = findInstrument (id);
        const auto* preset = findPreset (id);
        return (instrument != nullptr ? instrument->amount : instrumentDefault) + (preset != nullptr ? preset->amount : 0);
    }

    std::int64_t offset (std::uint16_t fine, std::uint16_t coarse) const
    {
        return (std::int64_t) amount (fine) + (std::int64_t) amount (coarse) * 32768;
    }

    /** How far velocity attenuates, in cB at the lowest velocity of the default curve: the instrument's
        modulator (the zone's over the global zone's) or the default one, plus the preset's. */
    int velocityAttenuationCentibels() const
    {
        const auto first = [] (std::initializer_list<const Zone*> zones) -> std::optional<int>
        {
            for (const auto* zone : zones)
                if (zone != nullptr && zone->velocityAttenuation)
                    return zone->velocityAttenuation;
            return std::nullopt;
        };
        return first ({ instrumentZone, instrumentGlobal }).value_or (velocity_attenuation::defaultCentibels) +
               first ({ presetZone, presetGlobal }).value_or (0);
    }

    bool hasModulators() const
    {
        for (const auto* zone : { presetGlobal, presetZone, instrumentGlobal, instrumentZone })
            if (zone != nullptr && zone->hasModulators)
                return true;
        return false;
    }
};
} // namespace velmora::sf2
