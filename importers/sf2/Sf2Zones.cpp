#include "importers/sf2/Sf2Zones.h"

#include <juce_core/juce_core.h>

namespace velmora::sf2
{
std::vector<Zone> makeZones (const std::vector<Bag>& bags, const std::vector<GeneratorValue>& generators,
                             const std::vector<ModulatorValue>& modulators, std::size_t first, std::size_t end)
{
    std::vector<Zone> zones;
    if (bags.empty())
        return zones;

    // A bag's generators run up to the next bag's first one, so the last bag has none of its own.
    end = juce::jmin (end, bags.size() - 1);
    for (auto i = first; i < end; ++i)
    {
        const auto from = juce::jmin<std::size_t> (bags[i].firstGenerator, generators.size());
        const auto to = juce::jmin<std::size_t> (bags[i + 1].firstGenerator, generators.size());
        auto& zone = zones.emplace_back();
        // Of two alike modulators in one zone the later counts.
        const auto fromModulator = juce::jmin<std::size_t> (bags[i].firstModulator, modulators.size());
        const auto toModulator = juce::jmin<std::size_t> (bags[i + 1].firstModulator, modulators.size());
        for (auto m = fromModulator; m < toModulator; ++m)
        {
            if (velocity_attenuation::isSameModulator (modulators[m]))
                zone.velocityAttenuation = modulators[m].amount;
            else
                zone.hasModulators = true;
        }
        // Modulators the table does not hold (it was left out) still count as not imported.
        const auto held = toModulator > fromModulator ? toModulator - fromModulator : 0;
        zone.hasModulators = zone.hasModulators || bags[i + 1].firstModulator > bags[i].firstModulator + held;
        for (auto g = from; g < to; ++g)
            if (generators[g].id < generatorIdCount)
                zone.last[generators[g].id] = generators[g];
    }
    return zones;
}
} // namespace velmora::sf2
