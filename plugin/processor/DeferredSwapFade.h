#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace velmora::plugin
{
/** The 10 ms fade around the audio thread's swap to a newly loaded instrument: once a load waits and no
    key is held or sustained, the output fades out, the swap happens when the fade-out completes while
    still quiet, and the output fades back in. A key pressed during the fade-out turns it round, back to
    full gain over the distance already gone; the load keeps waiting for the next quiet moment.

    Plain state of the processor's audio thread (reset by preparation); nothing allocates or locks. */
class DeferredSwapFade
{
public:
    enum class Phase
    {
        idle,
        fadingOut,
        fadingIn
    };

    /** max (1, round (0.01 x rate)) samples (halves away from zero); 441 for a rate not above 0. */
    static int getFadeLength (double sampleRate) noexcept
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return 441;
        return std::max (1, static_cast<int> (std::round (0.01 * sampleRate)));
    }

    /** Idle at full gain; a fade under way is dropped. */
    void reset() noexcept
    {
        phase = Phase::idle;
        gain = 1.0f;
        samplesLeft = 0;
    }

    /** One block, after everything else has been mixed into the buffer. loadPending: a load waits to be
        swapped in; quiet: no key is held and no note sustained. swap is called (at most once) when a
        fade-out completes while quiet. Audio thread: no allocation, locks or I/O. */
    template <typename Swap>
    void process (juce::AudioBuffer<float>& buffer, int fadeLength, bool loadPending, bool quiet, Swap&& swap) noexcept
    {
        if (phase == Phase::idle)
        {
            if (! loadPending || ! quiet)
                return;

            phase = Phase::fadingOut;
            gain = 1.0f;
            samplesLeft = fadeLength;
        }
        else if (phase == Phase::fadingOut && ! quiet)
        {
            phase = Phase::fadingIn;
            samplesLeft = std::max (1, static_cast<int> (std::round (static_cast<float> (fadeLength) * (1.0f - gain))));
        }

        applyFade (buffer);

        if (samplesLeft > 0)
            return;

        if (phase == Phase::fadingIn)
        {
            phase = Phase::idle;
            return;
        }

        if (quiet)
            swap();

        // Also without a swap (a note started in this block): back up, the load still waiting.
        phase = Phase::fadingIn;
        samplesLeft = fadeLength;
    }

    Phase getPhase() const noexcept { return phase; }
    float getGain() const noexcept { return gain; }
    int getSamplesLeft() const noexcept { return samplesLeft; }

private:
    void applyFade (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto numSamples = buffer.getNumSamples();
        const auto target = phase == Phase::fadingOut ? 0.0f : 1.0f;
        const auto endsInBlock = samplesLeft < numSamples;
        const auto m = std::min (samplesLeft, numSamples);
        const auto multiply = ! buffer.hasBeenCleared();

        if (samplesLeft > 0)
        {
            const auto endGain = gain + (static_cast<float> (m) / static_cast<float> (samplesLeft)) * (target - gain);

            if (multiply)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.applyGainRamp (c, 0, m, gain, endGain);

            gain = endGain;
            samplesLeft -= m;
        }

        if (endsInBlock && multiply && target != 1.0f)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.applyGain (c, m, numSamples - m, target);

        if (samplesLeft <= 0)
            gain = target;
    }

    Phase phase = Phase::idle;
    float gain = 1.0f;
    int samplesLeft = 0;
};
} // namespace velmora::plugin
