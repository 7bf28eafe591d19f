#include "importers/sf2/Sf2Zones.h"

#include <juce_core/juce_core.h>

namespace velmora::sf2
{
std::vector<Zone> makeZones (const std::vector<Bag>& bags, const std::vector<GeneratorValue>& generators,
                             std::size_t first, std::size_t end)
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
        zone.hasModulators = bags[i + 1].firstModulator > bags[i].firstModulator;
        for (auto g = from; g < to; ++g)
            if (generators[g].id < generatorIdCount)
                zone.last[generators[g].id] = generators[g];
    }
    return zones;
}
} // namespace velmora::sf2
