#pragma once

#include "fx/FxState.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::fx
{
/** The abstract base of every effect; one derived class per EffectType. Owned through a unique
    pointer, never copied.

    Thread contract, which every effect relies on:
    - Only the FX preparation worker creates processors, on its own thread. It calls prepare once with
      the format's sample rate, a maximum block size of 512 and 2 channels, then prepareParameters once,
      before any other thread sees the processor.
    - reset and destruction happen only on the worker, on a processor no slot holds.
    - process runs only on the audio thread, called by the one slot that holds the processor, with at
      most 512 samples and at most 2 channels and the slot's current parameter values. Parameter
      changes reach the effect only through that argument. */
class FxProcessor
{
public:
    FxProcessor() = default;
    virtual ~FxProcessor() = default;

    FxProcessor (const FxProcessor&) = delete;
    FxProcessor& operator= (const FxProcessor&) = delete;

    /** Sets the effect up for a format and allocates what it needs; worker thread only. May throw. */
    virtual void prepare (double sampleRate, int maximumBlockSize, int numChannels) = 0;

    /** Builds whatever depends on parameter values and cannot be changed on the audio thread (the
        amplifier's neural model). The base does nothing. Worker thread only; may throw. */
    virtual void prepareParameters (const FxParameterValues& params);

    /** Clears the signal memory (tails, delay lines, filter and envelope state); worker thread only. A
        throw makes the worker discard the processor. */
    virtual void reset() = 0;

    /** Starts the signal afresh from the audio thread, between two process calls: tails, delay lines,
        LFO phases and smoothing go back to where reset leaves them, so that what follows does not depend
        on how long the effect ran before (a host's playback start). No allocation, locks or I/O. The base
        does nothing: an effect without signal memory. */
    virtual void restart() noexcept {}

    /** The processor goes into the worker's pool of spares (after prepareParameters, and after reset when
        a slot gave it up): it may let go of what only a processor in a slot's hands needs, such as the
        amplifier's speaker convolution and the loader thread behind it. Worker thread only; the base
        does nothing. */
    virtual void enterPool() {}

    /** The worker hands the processor from its pool to a slot: what enterPool let go is made again.
        Worker thread only; may throw (the worker then discards the processor). The base does nothing.
        An effect that does something here is handed over only by the worker, never claimed from the
        pool by the audio thread (the amplifier's keys). */
    virtual void leavePool() {}

    /** Processes the buffer in place. Audio thread: no allocation, locks or I/O. Not expected to throw;
        it is not noexcept because the slot hands an escaping exception on to its caller after giving up
        its hold on the processor. */
    virtual void process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) = 0;
};
} // namespace velmora::fx
