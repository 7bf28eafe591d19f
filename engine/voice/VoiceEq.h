#pragma once

#include "engine/voice/play/RegionVoicePlay.h"

#include <array>
#include <cstdint>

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

    /** Equalises a run of stereo samples in place; with right equal to left, one channel (a mono
        sample's, whose right channel is a copy of its left). */
    void process (float* left, float* right, int numSamples) noexcept;

    void reset() noexcept;

    /** Leaves every band out until the next start. */
    void bypass() noexcept
    {
        activeBands = 0;
        ++bandsRevision;
    }

    /** Changes whenever the bands may have: equal in two reads of the same equaliser, its bands are the same. */
    std::uint32_t getBandsRevision() const noexcept { return bandsRevision; }

    /** No update since the start changed a band: the bands are the start's. */
    bool keepsStartBands() const noexcept { return ! moved; }

    /** The same heard bands with the same coefficients, to the bit. */
    bool hasSameBandsAs (const VoiceEq& other) const noexcept;

    /** Takes the other's bands (and rate), with this one's state cleared. */
    void takeBandsOf (const VoiceEq& other) noexcept;

    /** Adds the state of a voice's equaliser with the same bands, its output scaled by gainLeft and
        gainRight from here on, to this one's, which then rings on with the voice's past as the voice's
        own would; monoSource: the voice ran its left channel alone, for both. */
    void addScaledStateOf (const VoiceEq& voice, float gainLeft, float gainRight, bool monoSource) noexcept;

private:
    /** A channel's last two inputs and outputs. */
    struct History
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    struct Band
    {
        // Normalised biquad coefficients (a0 = 1) and each channel's history.
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        History left, right;
    };

    void setBands (const std::array<RegionVoicePlay::EqBand, sfz::RegionPlay::numEqBands>& bands) noexcept;

    double sampleRate = 44100.0;
    std::array<Band, sfz::RegionPlay::numEqBands> bandStates{};
    std::array<int, sfz::RegionPlay::numEqBands> order{}; // the heard bands' indices, activeBands of them
    int activeBands = 0;
    bool moved = false; // an update changed a band's coefficients since the start
    std::uint32_t bandsRevision = 0;
};
} // namespace velmora::engine
