#pragma once

#include "fx/FxProcessor.h"
#include "fx/LinearSmoother.h"
#include "fx/amplifier/nam/NamDsp.h"
#include "fx/eq/EqDsp.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <mutex>
#include <vector>

namespace velmora::fx
{
/** The amplifier effect (type 7): a neural amp model run on the mono sum of the input, a speaker impulse
    response, the result copied to every channel, a three-band tone stack and smoothed input and output
    gains. Models and impulse responses come from the "NAM models" folder.

    Built, prepared, given its model (prepareParameters loads and warms it; slow, may throw) and reset on
    the FX preparation worker; process on the audio thread. Holds one model for its life: another model
    means another processor. The speaker convolutions exist while the amplifier is prepared for a slot:
    every amplifier that has them shares one convolution loader thread, which JUCE's loader wakes every
    10 ms, so a spare waiting in the worker's pool lets its speakers go (enterPool) and makes them again
    when the worker hands it to a slot (leavePool). The thread starts with the first amplifier in a slot
    and stops when the last one goes. */
class AmplifierFxProcessor : public FxProcessor
{
public:
    AmplifierFxProcessor();
    ~AmplifierFxProcessor() override;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;

    /** Loads the model parameter 0 selects and warms it up. Throws std::runtime_error "NAM model file is
        missing" or the model reader's error; the processor then has no
        model and process leaves audio untouched. */
    void prepareParameters (const FxParameterValues& params) override;

    void reset() override;

    /** Lets the speaker convolutions go (and with the last of them the loader thread). */
    void enterPool() override;
    /** Makes the speaker convolutions again and loads their impulse responses. */
    void leavePool() override;

    /** The tone stack and the gain ramps start afresh. The model and the speaker convolution keep their
        state: both hold no more than the last few milliseconds of input, which silence before a playback
        start has already flushed, and JUCE's convolution frees memory when it is reset. */
    void restart() noexcept override;

    /** Audio thread: no allocation, locks or I/O. Leaves the buffer untouched when no model is ready,
        when the parameters select another model than the loaded one, or for more frames than prepared. */
    void process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) noexcept override;

    /** The folder holding the model and impulse-response files, or an empty File. Looked for, in order:
        in the resources of the bundle the executable lies in, beside the executable, in the folder the
        environment variable VELMORA_NAM_MODELS names, and (development builds) in the source tree. */
    static juce::File findNamModelsDirectory();

    /** The bundle walk on its own: at most eight paths from the executable upwards; at the first ".app",
        ".component" or ".vst3" one, its "Contents/Resources/NAM models" if that folder exists. */
    static juce::File findBundleModelsDirectory (const juce::File& executable);

    /** The level correction a model file's metadata asks for: -20 log10 (gain) clamped to -12..12 dB when
        "gain" is a finite number above 0, else 0. */
    static float metadataGainDb (const nlohmann::json& metadata) noexcept;

    bool isModelReady() const noexcept { return modelReady; }
    int getLoadedModelIndex() const noexcept { return loadedModelIndex; }
    float getOutputTrimDb() const noexcept { return outputTrimDb; }

    /** Whether the given model plays through its speaker (its impulse response was found). */
    bool hasSpeakerFor (int modelIndex) const noexcept
    {
        return speakers != nullptr && (modelIndex == 0 ? speakers->roomLoaded : speakers->closeLoaded);
    }

    /** Whether the speaker convolutions exist (between prepare or leavePool and enterPool). */
    bool hasSpeakers() const noexcept { return speakers != nullptr; }

    /** Whether the process's convolution loader (and its thread) exists now. */
    static bool isConvolutionLoaderRunning();

private:
    /** The loader queue of every speaker convolution, and the lock that keeps its producers (prepare and
        reset, on the preparation workers) one at a time, as JUCE's queue requires. */
    struct ConvolutionLoader
    {
        juce::dsp::ConvolutionMessageQueue queue;
        std::mutex producerLock;
    };
    static std::shared_ptr<ConvolutionLoader> sharedConvolutionLoader();

    struct NamChannel
    {
        std::unique_ptr<nam::DSP> dsp;
        std::vector<float> input, output; // maxBlockSize samples each
        float gainDb = 0.0f;
    };

    /** The two speaker convolutions on the shared loader, the loader declared first so that it outlives
        them. */
    struct Speakers
    {
        Speakers();
        std::shared_ptr<ConvolutionLoader> loader;
        juce::dsp::Convolution room, close; // "Speaker Room.wav", "Speaker Close.wav"
        bool roomLoaded = false, closeLoaded = false;
    };

    void makeSpeakers();
    static bool loadSpeakerIr (const juce::File& folder, juce::dsp::Convolution& convolution, const char* fileName);
    void warmUpModel();

    LinearSmoother inputGain, outputGain;
    std::unique_ptr<Speakers> speakers;
    morvik::dsp::EqDsp toneStack;
    std::unique_ptr<NamChannel> namChannel;
    juce::AudioBuffer<float> monoBuffer;

    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int numChannels = 2;

    int loadedModelIndex = -1;
    float outputTrimDb = 0.0f; // the model's metadata correction plus its row's trim
    bool modelReady = false;
};
} // namespace velmora::fx
