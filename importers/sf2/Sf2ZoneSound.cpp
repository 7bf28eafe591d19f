#include "importers/sf2/Sf2ZoneSound.h"

#include "importers/common/ImportedValues.h"
#include "sfz/document/SfzNumberText.h"

#include <cmath>

namespace velmora::sf2
{
namespace
{
using namespace generator_ids;


constexpr int shortestTimecents = -12000; // the envelope generators' default, about 1 ms
constexpr double attenuationFactor = 0.4; // what SoundFont players scale attenuation by (dB per 10 cB)

double secondsOf (int timecents)
{
    return std::pow (2.0, timecents / 1200.0);
}

// A stage of the format's shortest length or less plays as none.
double stageSeconds (const ZoneChain& chain, std::uint16_t id, int longest)
{
    const auto timecents = juce::jlimit (shortestTimecents, longest, chain.summed (id, shortestTimecents));
    return timecents <= shortestTimecents ? 0.0 : secondsOf (timecents);
}

// The features in the order the warning names them.
const char* const featureNames[]{ "modulators",          "filter",          "vibrato LFO",     "modulation LFO",
                                  "modulation envelope", "key-scaled envelope", "exclusive class",
                                  "reverb and chorus sends" };
} // namespace

ZoneSound soundOf (const ZoneChain& chain, StereoSide side)
{
    ZoneSound sound;
    const auto attenuation = juce::jlimit (0, 1440, chain.summed (initialAttenuation, 0));
    sound.volumeDb = -attenuation / 10.0 * attenuationFactor;

    if (side == StereoSide::left)
        sound.pan = -100.0;
    else if (side == StereoSide::right)
        sound.pan = 100.0;
    else if (side == StereoSide::none)
        sound.pan = juce::jlimit (-500, 500, chain.summed (pan, 0)) / 5.0;

    sound.delay = stageSeconds (chain, delayVolEnv, 5000);
    sound.attack = stageSeconds (chain, attackVolEnv, 8000);
    sound.hold = stageSeconds (chain, holdVolEnv, 5000);
    sound.decay = stageSeconds (chain, decayVolEnv, 8000);
    sound.release = secondsOf (juce::jlimit (shortestTimecents, 8000, chain.summed (releaseVolEnv, shortestTimecents)));

    // Sustain is an attenuation in centibels; 1000 and more is silence by convention.
    const auto sustain = juce::jlimit (0, 1440, chain.summed (sustainVolEnv, 0));
    sound.sustainPercent = sustain >= 1000 ? 0.0 : 100.0 * std::pow (10.0, -sustain / 200.0);

    sound.velocityTrackPercent = juce::jlimit (-100.0, 100.0,
                                               100.0 * chain.velocityAttenuationCentibels() /
                                                   velocity_attenuation::defaultCentibels);
    return sound;
}

void writeSound (sfz::SfzBlock& block, const ZoneSound& sound)
{
    importers::setOpcodeIfDifferent (block, "volume", sound.volumeDb, 0.0);
    importers::setOpcodeIfDifferent (block, "pan", sound.pan, 0.0);
    importers::setOpcodeIfDifferent (block, "ampeg_delay", sound.delay, 0.0);
    importers::setOpcodeIfDifferent (block, "ampeg_attack", sound.attack, 0.0);
    importers::setOpcodeIfDifferent (block, "ampeg_hold", sound.hold, 0.0);
    importers::setOpcodeIfDifferent (block, "ampeg_decay", sound.decay, 0.0);
    importers::setOpcodeIfDifferent (block, "ampeg_sustain", sound.sustainPercent, 100.0);
    block.setOpcode ("ampeg_release", sfz::formatFixed (sound.release, 3));
    block.setOpcode ("amp_veltrack", sfz::formatFixedTrimmed (sound.velocityTrackPercent, 3));
}

void DroppedFeatures::collect (const ZoneChain& chain)
{
    const auto differs = [&chain] (std::initializer_list<std::uint16_t> ids)
    {
        for (const auto id : ids)
            if (chain.summed (id, 0) != 0)
                return true;
        return false;
    };

    const bool uses[]{
        chain.hasModulators(),
        chain.summed (initialFilterFc, 13500) < 13500 || chain.summed (initialFilterQ, 0) > 0,
        differs ({ vibLfoToPitch }),
        differs ({ modLfoToPitch, modLfoToFilterFc, modLfoToVolume }),
        differs ({ modEnvToPitch, modEnvToFilterFc }),
        differs ({ keynumToVolEnvHold, keynumToVolEnvDecay }),
        differs ({ exclusiveClass }),
        chain.summed (chorusEffectsSend, 0) > 0 || chain.summed (reverbEffectsSend, 0) > 0,
    };

    for (std::size_t i = 0; i < std::size (uses); ++i)
        if (uses[i])
            used |= 1u << i;
}

juce::String DroppedFeatures::warning() const
{
    juce::StringArray names;
    for (std::size_t i = 0; i < std::size (featureNames); ++i)
        if ((used & (1u << i)) != 0)
            names.add (featureNames[i]);

    return names.isEmpty() ? juce::String() : "Not imported from the SoundFont: " + names.joinIntoString (", ") + ".\n";
}
} // namespace velmora::sf2
