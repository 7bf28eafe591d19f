#include "engine/voice/VoiceEq.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
// A band this close to 0 dB changes the signal by less than a part in a hundred thousand.
constexpr double silentGainDb = 1.0e-4;
}

void VoiceEq::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    reset();
    activeBands = 0;
    ++bandsRevision;
}

void VoiceEq::reset() noexcept
{
    for (auto& band : bandStates)
        band.left = band.right = {};
}

void VoiceEq::start (const std::array<RegionVoicePlay::EqBand, sfz::RegionPlay::numEqBands>& bands) noexcept
{
    reset();
    setBands (bands);
    moved = false;
}

void VoiceEq::update (const std::array<RegionVoicePlay::EqBand, sfz::RegionPlay::numEqBands>& bands) noexcept
{
    VoiceEq before;
    before.takeBandsOf (*this);
    setBands (bands);
    moved = moved || ! hasSameBandsAs (before);
}

bool VoiceEq::hasSameBandsAs (const VoiceEq& other) const noexcept
{
    if (activeBands != other.activeBands)
        return false;

    for (int k = 0; k < activeBands; ++k)
    {
        const auto index = (size_t) order[(size_t) k];
        if (index != (size_t) other.order[(size_t) k])
            return false;
        const auto& a = bandStates[index];
        const auto& b = other.bandStates[index];
        if (a.b0 != b.b0 || a.b1 != b.b1 || a.b2 != b.b2 || a.a1 != b.a1 || a.a2 != b.a2)
            return false;
    }
    return true;
}

void VoiceEq::takeBandsOf (const VoiceEq& other) noexcept
{
    sampleRate = other.sampleRate;
    bandStates = other.bandStates;
    order = other.order;
    activeBands = other.activeBands;
    moved = other.moved;
    ++bandsRevision;
    reset();
}

void VoiceEq::setBands (const std::array<RegionVoicePlay::EqBand, sfz::RegionPlay::numEqBands>& bands) noexcept
{
    ++bandsRevision;
    activeBands = 0;
    const auto nyquist = 0.5 * sampleRate;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto& wanted = bands[b];
        auto& band = bandStates[b];
        // A band at 0 dB, or one whose centre lies outside what the rate can carry, is left out; its
        // state starts afresh should it come back.
        if (std::abs (wanted.gainDb) < silentGainDb || wanted.frequencyHz <= 0.0 || wanted.frequencyHz >= 0.999 * nyquist)
        {
            band.left = band.right = {};
            continue;
        }

        // A peaking band with its width in octaves between the frequencies where the gain is half of
        // the peak's in decibels.
        const auto w0 = 2.0 * 3.14159265358979323846 * wanted.frequencyHz / sampleRate;
        const auto sinW0 = std::sin (w0), cosW0 = std::cos (w0);
        const auto alpha = sinW0 * std::sinh (0.5 * std::log (2.0) * wanted.bandwidthOctaves * w0 / sinW0);
        const auto a = std::pow (10.0, wanted.gainDb / 40.0);
        const auto a0 = 1.0 + alpha / a;
        band.b0 = (1.0 + alpha * a) / a0;
        band.b1 = -2.0 * cosW0 / a0;
        band.b2 = (1.0 - alpha * a) / a0;
        band.a1 = band.b1;
        band.a2 = (1.0 - alpha / a) / a0;
        order[(size_t) activeBands++] = (int) b;
    }
}

void VoiceEq::addScaledStateOf (const VoiceEq& voice, float gainLeft, float gainRight, bool monoSource) noexcept
{
    const auto add = [] (History& to, const History& from, double gain)
    {
        to.x1 += gain * from.x1;
        to.x2 += gain * from.x2;
        to.y1 += gain * from.y1;
        to.y2 += gain * from.y2;
    };

    for (int k = 0; k < activeBands; ++k)
    {
        const auto index = (size_t) order[(size_t) k];
        const auto& from = voice.bandStates[index];
        add (bandStates[index].left, from.left, gainLeft);
        add (bandStates[index].right, monoSource ? from.left : from.right, gainRight);
    }
}

void VoiceEq::process (float* left, float* right, int numSamples) noexcept
{
    // The direct form, with the last output's product alone on the path from one sample to the next
    // (the rest of each sum waits on nothing new), and the two channels in one loop, so that each fills
    // the other's wait.
    const auto bothChannels = right != left;
    for (int k = 0; k < activeBands; ++k)
    {
        auto& band = bandStates[(size_t) order[(size_t) k]];
        const auto b0 = band.b0, b1 = band.b1, b2 = band.b2, a1 = band.a1, a2 = band.a2;
        auto& l = band.left;
        auto& r = band.right;

        if (bothChannels)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto xl = (double) left[i], xr = (double) right[i];
                const auto yl = (b0 * xl + b1 * l.x1 + b2 * l.x2 - a2 * l.y2) - a1 * l.y1;
                const auto yr = (b0 * xr + b1 * r.x1 + b2 * r.x2 - a2 * r.y2) - a1 * r.y1;
                l = { xl, l.x1, yl, l.y1 };
                r = { xr, r.x1, yr, r.y1 };
                left[i] = (float) yl;
                right[i] = (float) yr;
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = (double) left[i];
                const auto y = (b0 * x + b1 * l.x1 + b2 * l.x2 - a2 * l.y2) - a1 * l.y1;
                l = { x, l.x1, y, l.y1 };
                left[i] = (float) y;
            }
        }

        // Denormal leftovers of a decayed signal are flushed so a quiet tail costs nothing extra.
        for (auto* history : { &l, &r })
            if (std::abs (history->y1) < 1.0e-20 && std::abs (history->y2) < 1.0e-20)
                history->y1 = history->y2 = 0.0;
    }
}
} // namespace velmora::engine
