#pragma once

#include "engine/voice/TriggeredRegionQueue.h"
#include "engine/voice/VoiceManager.h"
#include "tests/support/VoiceManagerDriver.h"
#include "tests/support/VoiceManagerFixtures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace velmora::test
{
/** A prepared voice manager with its queue, playing an instrument built from SFZ text through the test
    driver. Events are handled at the current sample clock; render() moves the clock on. */
struct VoiceManagerRig
{
    explicit VoiceManagerRig (const juce::String& sfz, InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone,
                              const RegionSampleFactory& samples = defaultRegionSample, double rate = 48000.0,
                              int maximumBlockSize = 512)
        : VoiceManagerRig (makeSfzPlayback (sfz, mode, samples), rate, maximumBlockSize)
    {
    }

    VoiceManagerRig (SfzPlayback playbackToUse, double rate = 48000.0, int maximumBlockSize = 512)
        : queue (std::make_unique<engine::TriggeredRegionQueue>()),
          manager (std::make_unique<engine::VoiceManager> (queue.get())), playback (std::move (playbackToUse)),
          driver (*manager, playback.instrument, playback.state), blockSize (maximumBlockSize)
    {
        manager->prepare (rate, maximumBlockSize);
    }

    void noteOn (int note, int velocity = 100)
    {
        driver.handle (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity));
    }
    void noteOff (int note, int velocity = 64)
    {
        driver.handle (juce::MidiMessage::noteOff (1, note, (juce::uint8) velocity));
    }
    void controller (int number, int value) { driver.handle (juce::MidiMessage::controllerEvent (1, number, value)); }
    void pedal (bool down) { controller (64, down ? 127 : 0); }

    /** numSamples more of the performance, in blocks of the prepared size. */
    juce::AudioBuffer<float> render (int numSamples) { return renderPerformance (driver, {}, numSamples, blockSize); }

    /** The region indices reported since the last call, in order. */
    std::vector<int> takeStartedRegions()
    {
        std::vector<int> started;
        int index = -1;
        while (queue->pop (index))
            started.push_back (index);
        return started;
    }

    engine::SamplerVoice& voice (int i) { return manager->getVoices()[i]; }

    /** Voices sounding without release or fade, by region index, in pool order. */
    std::vector<int> soundingRegions()
    {
        std::vector<int> regions;
        for (int i = 0; i < engine::VoiceManager::numVoices; ++i)
        {
            const auto& v = voice (i);
            if (v.active && ! v.shortFading && ! v.envelopes[engine::SamplerVoice::ampEnvelope].isReleasing())
                regions.push_back (v.regionIndex);
        }
        return regions;
    }

    /** The active voice that plays the region, or null. */
    engine::SamplerVoice* findVoice (int regionIndex, int note = -1)
    {
        for (int i = 0; i < engine::VoiceManager::numVoices; ++i)
            if (voice (i).active && voice (i).regionIndex == regionIndex && (note < 0 || voice (i).note == note))
                return &voice (i);
        return nullptr;
    }

    std::unique_ptr<engine::TriggeredRegionQueue> queue;
    std::unique_ptr<engine::VoiceManager> manager;
    SfzPlayback playback;
    VoiceManagerDriver driver;
    int blockSize;
};

/** The largest difference between two buffers' samples, over every channel. */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

inline float peakOf (const juce::AudioBuffer<float>& buffer, int start = 0, int count = -1)
{
    if (count < 0)
        count = buffer.getNumSamples() - start;
    auto peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, start, count));
    return peak;
}
} // namespace velmora::test
