#pragma once

#include "importers/sf2/Sf2Zones.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/settings/FlexEnvelopeSettings.h"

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

    /** The volume envelope as the amplitude flex envelope plays it. The format's decay and release are
        the times of a fall by its full range, linear in decibels, which SoundFont players take as 96 dB
        (a sustain of 1000 cB): the decay reaches the sustain level after decay x sustain / 1000 cB of
        its time, in one segment whose shape follows that line exactly (two segments for a sustain
        deeper than one segment's shapes reach), and the release falls at the same rate from wherever
        the key is let go. */
    FlexEnvelopeSettings envelope;

    /** The velocity modulator as SFZ's "amp_veltrack": the default 960 cB is 100, the square of
        velocity / 127 (-40 log10 (velocity / 127) dB); other amounts in proportion, -100 to 100. */
    double velocityTrackPercent = 100.0;

    /** The format's low-pass filter, as it stands before any modulation: the initial cutoff in Hz
        (20000 for the format's default of 13500 cents, where it is open) and its resonance in dB. */
    double cutoffHz = 20000.0;
    double resonanceDb = 0.0;
};

ZoneSound soundOf (const ZoneChain& chain, StereoSide side);

/** Writes "volume" and "pan" where they differ from SFZ's defaults, the envelope as the program's
    amplitude envelope ("eg01_" opcodes, with its shapes), "amp_veltrack" always, so that the format's
    velocity curve replaces the mode's own, and the filter always ("cutoff", with "fil_type" and
    "resonance" where it filters), so that the mode's own filter, whose envelope would close it at
    note-off, gives way to the one the format plays. */
void writeSound (sfz::SfzBlock& block, const ZoneSound& sound);

/** The features of the format the conversion leaves out, one bit each, in the order the warning lists
    them. */
class DroppedFeatures
{
public:
    /** Notes what the chain uses that is not converted. */
    void collect (const ZoneChain& chain);

    /** "Not imported from the SoundFont: modulators, vibrato LFO.\n", listing only what was
        used; empty when nothing was. */
    juce::String warning() const;

private:
    std::uint32_t used = 0;
};
} // namespace velmora::sf2
