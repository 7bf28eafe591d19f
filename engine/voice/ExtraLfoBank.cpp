#include "engine/voice/ExtraLfoBank.h"

#include "sfz/settings/SfzModulationRanges.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr int numSlots = LfoVoiceControls::numLfos;

double finiteOrZero (double value) noexcept
{
    return std::isfinite (value) ? value : 0.0;
}
} // namespace

void ExtraLfoBank::prepare (double sampleRate)
{
    if (running == nullptr)
        running = std::make_unique<Running>();
    for (auto& lfo : running->lfos)
        lfo.prepare (sampleRate);
}

void ExtraLfoBank::continueFrom (const ExtraLfoBank& other) noexcept
{
    if (running != nullptr && other.running != nullptr && set == other.set && numRunning == other.numRunning &&
        numRunning > 0)
        *running = *other.running;
}

void ExtraLfoBank::start (const ExtraLfoSet* newSet, const LfoVoiceControls& controls, const MidiModulationState& midi,
                          double lfoStartSeconds) noexcept
{
    set = newSet;
    numRunning = set != nullptr && running != nullptr ? std::clamp (set->numLfos, 0, maxLfos) : 0;
    if (numRunning == 0)
        return;
    auto& [audible, startedHz, swungHz, values, lfos] = *running;
    for (int k = 0; k < numRunning; ++k)
    {
        const auto i = (size_t) k;
        const auto& extra = set->lfos[i];
        // One that moves nothing need not run: no other reads its value.
        audible[i] = extra.isAudible();
        values[i] = 0.0f;
        swungHz[i] = 0.0;
        auto settings = extra.lfo;
        controls.adjustStart (controls.startAmounts (extra.lfo, midi), settings, midi);
        lfos[i].start (settings, lfoStartSeconds);
        startedHz[i] = lfos[i].getClampedSettings().frequency;
    }
    if (std::none_of (audible.begin(), audible.begin() + numRunning, [] (bool a) { return a; }))
        numRunning = 0;
}

void ExtraLfoBank::run (int numSamples, const SlotValues& slots) noexcept
{
    if (numRunning == 0)
        return;
    auto& [audible, startedHz, swungHz, values, lfos] = *running;
    for (int k = 0; k < numRunning; ++k)
    {
        const auto i = (size_t) k;
        if (! audible[i])
            continue;

        const auto& extra = set->lfos[i];
        auto hz = 0.0;
        for (size_t s = 0; s < (size_t) numSlots; ++s)
            hz += (double) slots[s] * (double) extra.rateSwingFromHz[s];
        for (int j = 0; j < numRunning; ++j)
            hz += (double) values[(size_t) j] * (double) set->lfos[(size_t) j].rateSwingHz[(size_t) (numSlots + k)];
        hz = finiteOrZero (hz);

        if (hz != swungHz[i])
        {
            auto swung = lfos[i].getClampedSettings();
            swung.frequency = (float) std::clamp ((double) startedHz[i] + hz, sfz::modulation_ranges::lowestLfoRateHz,
                                                  sfz::modulation_ranges::highestLfoRateHz);
            lfos[i].updateSettings (swung);
            swungHz[i] = hz;
        }
        values[i] = (float) finiteOrZero ((double) lfos[i].processBlock (numSamples));
    }
}

double ExtraLfoBank::rateSwingIntoSlot (int k) const noexcept
{
    if (k < 0 || k >= numSlots || numRunning == 0)
        return 0.0;
    const auto& values = running->values;
    auto hz = 0.0;
    for (int j = 0; j < numRunning; ++j)
        hz += (double) values[(size_t) j] * (double) set->lfos[(size_t) j].rateSwingHz[(size_t) k];
    return finiteOrZero (hz);
}

void ExtraLfoBank::addShifts (const LfoVoiceControls& controls, const MidiModulationState& midi,
                              RegionVoicePlay::LfoShifts& shifts) const noexcept
{
    for (int k = 0; k < numRunning; ++k)
    {
        const auto value = (double) running->values[(size_t) k];
        if (value == 0.0)
            continue;

        const auto& extra = set->lfos[(size_t) k];
        shifts.pitchCents += value * extra.pitchCents;
        shifts.volumeDb += value * extra.volumeDb;
        shifts.pan += value * extra.pan;
        for (size_t f = 0; f < 2; ++f)
        {
            shifts.cutoffCents[f] += value * extra.cutoffCents[f];
            shifts.resonanceDb[f] += value * extra.resonanceDb[f];
        }
        controls.addShifts (extra.lfo, value, midi, shifts);
    }
}
} // namespace velmora::engine
