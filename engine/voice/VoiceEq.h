#pragma once

#include "engine/voice/play/RegionVoicePlay.h"

#include <array>

namespace velmora::engine
{
/** A voice's equaliser: the region's three peaking bands, each a biquad over both channels, with a
    band at 0 dB (or at no frequency) left out. Owned by a voice; prepare() runs in the owner's prepare
    step, everything else on the audio thread without allocation, locks or I/O. */
class VoiceEq
{
public:
    /** Sets the rate (44100 when it is not a positive finite number) and clears the state. */
    void prepare (double sampleRate) noexcept;

    /** Takes the bands a new note plays with and clears the running state. */
    void start (const std::array<RegionVoicePlay::EqBand, sfz::RegionPlay::numEqBands>& bands) noexcept;

    /** Takes moved bands while the note plays: the filter states run on, so the sound does not jump. */
    void update (const std::array<RegionVoicePlay::EqBand, sfz::RegionPlay::numEqBands>& bands) noexcept;

    /** Some band is heard: process() has something to do. */
    bool isActive() const noexcept { return activeBands > 0; }

    /** Equalises a run of stereo samples in place (right may equal left for one channel's worth). */
    void process (float* left, float* right, int numSamples) noexcept;

    void reset() noexcept;

    /** Leaves every band out until the next start. */
    void bypass() noexcept { activeBands = 0; }

private:
    struct Band
    {
        // Normalised biquad coefficients (a0 = 1) and the transposed direct form II states per channel.
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1Left = 0.0, s2Left = 0.0, s1Right = 0.0, s2Right = 0.0;
    };

    void setBands (const std::array<RegionVoicePlay::EqBand, sfz::RegionPlay::numEqBands>& bands) noexcept;

    double sampleRate = 44100.0;
    std::array<Band, sfz::RegionPlay::numEqBands> bandStates{};
    std::array<int, sfz::RegionPlay::numEqBands> order{}; // the heard bands' indices, activeBands of them
    int activeBands = 0;
};
} // namespace velmora::engine
