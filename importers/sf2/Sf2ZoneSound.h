#pragma once

#include "importers/sf2/Sf2Zones.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace velmora::sf2
{
/** Which channels of a stereo pair a region plays: a one-channel region of a left or right sample
    sits hard on its side, a two-channel region carries both (its zone's pan then stays unused). */
enum class StereoSide
{
    none,
    left,
    right,
    both
};

/** What a zone chain says about the sound beyond the sample map: its level, pan and volume envelope,
    in the units the SFZ opcodes take. */
struct ZoneSound
{
    double volumeDb = 0.0; // initial attenuation, at the 0.4 factor SoundFont players apply
    double pan = 0.0;      // -100 to 100
    double delay = 0.0, attack = 0.0, hold = 0.0, decay = 0.0; // seconds, 0 for the format's shortest
    double sustainPercent = 100.0;
    double release = 0.001; // seconds; the format's default is about 1 ms
    /** The velocity modulator as SFZ's "amp_veltrack": the default 960 cB is 100, the square of
        velocity / 127 (-40 log10 (velocity / 127) dB); other amounts in proportion, -100 to 100. */
    double velocityTrackPercent = 100.0;
};

ZoneSound soundOf (const ZoneChain& chain, StereoSide side);

/** Writes "volume", "pan" and the "ampeg_" opcodes that differ from SFZ's defaults ("ampeg_release"
    always: the format's shortest release is not SFZ's missing one), and "amp_veltrack" always, so that
    the format's velocity curve replaces the mode's own. */
void writeSound (sfz::SfzBlock& block, const ZoneSound& sound);

/** The features of the format the conversion leaves out, one bit each, in the order the warning lists
    them. */
class DroppedFeatures
{
public:
    /** Notes what the chain uses that is not converted. */
    void collect (const ZoneChain& chain);

    /** "Not imported from the SoundFont: modulators, filter, vibrato LFO.\n", listing only what was
        used; empty when nothing was. */
    juce::String warning() const;

private:
    std::uint32_t used = 0;
};
} // namespace velmora::sf2
