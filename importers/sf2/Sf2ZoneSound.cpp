#include "importers/sf2/Sf2ZoneSound.h"

#include "importers/common/ImportedValues.h"
#include "sfz/document/SfzNumberText.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"

#include <cmath>

namespace velmora::sf2
{
namespace
{
using namespace generator_ids;

constexpr int shortestTimecents = -12000; // the envelope generators' default, about 1 ms
constexpr double attenuationFactor = 0.4; // what SoundFont players scale attenuation by (dB per 10 cB)
// The format's envelope runs from full level to "100 %" attenuation, which SoundFont players take as
// 96 dB: a decay or release time is the time of a 96 dB fall, and a sustain of 1000 cB lies 96 dB down
// (300 cB at 28.8 dB), as the reference player measures.
constexpr double fullFallDb = 96.0;
constexpr double fullAttenuationCentibels = 1000.0;
constexpr double steepestShape = 9.0;               // the flex envelope's bends run from -9 to 9
constexpr double nepersPerDb = 0.11512925464970229; // ln (10) / 20
constexpr int openCutoffCents = 13500;              // the filter's default, about 19.9 kHz: the format's open filter
constexpr int lowestCutoffCents = 1500;             // about 20 Hz
constexpr double openCutoffHz = 20000.0;

// The release falls from whatever level the key is let go at, so it takes the steepest bend, which
// follows a line in decibels and bends down to silence at its end. At 0.839 of the format's time it
// stays within 1.2 dB of the 96 dB line down to 70 dB below its start and ends about 80 dB down (the
// best the bend reaches: following the line further would need a bend beyond 9).
constexpr double releaseTimeFactor = 0.839;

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

double levelOf (double attenuationDb)
{
    return std::pow (10.0, -attenuationDb / 20.0);
}

// The bend of a segment that falls fallDb along a straight line in decibels. With k = ln (end / start)
// the bend law start + (end - start) expm1 (k t) / expm1 (k) is start (end / start)^t: exact as long as
// k stays within the bends there are.
double shapeOfFall (double fallDb)
{
    return -fallDb * nepersPerDb;
}

// Decay to a sustain of sustainDb attenuation (silence from the full fall on) in the time the format
// gives for the full fall.
void setDecay (FlexEnvelopeSettings& envelope, double fullDecaySeconds, double sustainDb)
{
    const auto silent = sustainDb >= fullFallDb;
    const auto fallDb = std::min (sustainDb, fullFallDb);
    const auto sustain = silent ? 0.0 : levelOf (fallDb);

    envelope.decay1Shape = envelope.decay2Shape = 0.0;
    envelope.decay2 = 0.0;
    envelope.sustain1 = envelope.sustain2 = sustain;
    envelope.decay1 = fullDecaySeconds * fallDb / fullFallDb;

    if (fallDb <= 0.0 || fullDecaySeconds <= 0.0)
    {
        envelope.decay1 = 0.0;
        return;
    }

    if (! silent && shapeOfFall (fallDb) >= -steepestShape)
    {
        envelope.decay1Shape = shapeOfFall (fallDb);
        return;
    }

    // Deeper than one bend reaches (or down to silence): two segments, each half of the fall. A fall
    // to silence follows the line to within a fraction of a decibel down to about 90 dB.
    const auto firstDb = fallDb / 2.0;
    envelope.decay1 = fullDecaySeconds * firstDb / fullFallDb;
    envelope.decay1Shape = shapeOfFall (firstDb);
    envelope.sustain1 = levelOf (firstDb);
    envelope.decay2 = fullDecaySeconds * (fallDb - firstDb) / fullFallDb;
    envelope.decay2Shape = shapeOfFall (fallDb - firstDb);
}

// The cutoff in absolute cents (8.176 Hz at 0, 440 Hz at 6900) as Hz.
double hzOfCents (int cents)
{
    return 440.0 * std::pow (2.0, (cents - 6900) / 1200.0);
}

// The features in the order the warning names them.
const char* const featureNames[]{
    "modulators",          "vibrato LFO",     "modulation LFO",         "modulation envelope",
    "key-scaled envelope", "exclusive class", "reverb and chorus sends"
};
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

    auto& envelope = sound.envelope;
    envelope.delay = stageSeconds (chain, delayVolEnv, 5000);
    envelope.attack = stageSeconds (chain, attackVolEnv, 8000);
    envelope.attackShape = 0.0; // the format's attack rises linearly in amplitude
    envelope.hold = stageSeconds (chain, holdVolEnv, 5000);

    // Sustain is an attenuation in centibels; 1000 and more is silence.
    const auto sustainDb =
        juce::jlimit (0, 1440, chain.summed (sustainVolEnv, 0)) / fullAttenuationCentibels * fullFallDb;
    setDecay (envelope, stageSeconds (chain, decayVolEnv, 8000), sustainDb);

    const auto release =
        secondsOf (juce::jlimit (shortestTimecents, 8000, chain.summed (releaseVolEnv, shortestTimecents)));
    envelope.release = release * releaseTimeFactor;
    envelope.releaseShape = -steepestShape;

    // The filter's height in cB above the pass band, 0 to 96 dB as the format bounds it.
    const auto cutoffCents =
        juce::jlimit (lowestCutoffCents, openCutoffCents, chain.summed (initialFilterFc, openCutoffCents));
    sound.resonanceDb = juce::jlimit (0, 960, chain.summed (initialFilterQ, 0)) / 10.0;
    sound.cutoffHz =
        cutoffCents >= openCutoffCents && sound.resonanceDb <= 0.0 ? openCutoffHz : hzOfCents (cutoffCents);

    sound.velocityTrackPercent = juce::jlimit (
        -100.0, 100.0, 100.0 * chain.velocityAttenuationCentibels() / velocity_attenuation::defaultCentibels);
    return sound;
}

void writeSound (sfz::SfzBlock& block, const ZoneSound& sound)
{
    using Codec = sfz::SfzFlexEnvelopeOpcodeCodec;
    importers::setOpcodeIfDifferent (block, "volume", sound.volumeDb, 0.0);
    importers::setOpcodeIfDifferent (block, "pan", sound.pan, 0.0);
    Codec::write (block, { 1, Codec::amplitude, 100.0 }, sound.envelope);
    block.setOpcode ("amp_veltrack", sfz::formatFixedTrimmed (sound.velocityTrackPercent, 3));

    // Stated even when open: a region that names no filter would play the mode's own.
    if (sound.cutoffHz < openCutoffHz)
        block.setOpcode ("fil_type", "lpf_2p");
    block.setOpcode ("cutoff", sfz::formatFixedTrimmed (sound.cutoffHz, 3));
    importers::setOpcodeIfDifferent (block, "resonance", sound.resonanceDb, 0.0);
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
