#include "fx/amplifier/AmplifierFxProcessor.h"
#include "library/Utf8Text.h"

#include "fx/amplifier/AmplifierModelIndex.h"
#include "fx/amplifier/nam/NamModelReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace velmora::fx
{
namespace
{
struct ModelSpec
{
    const char* modelFile;
    const char* speakerFile;
    float trimDb;
};

constexpr const char* speakerRoomFile = "Speaker Room.wav";
constexpr const char* speakerCloseFile = "Speaker Close.wav";

// Indexed by model index ("Model A" to "Model F").
constexpr ModelSpec kModelSpecs[numAmplifierModels]{
    { "1. Clean Combo.nam", speakerRoomFile, 3.0f },      { "2. Crunch Stack.nam", speakerCloseFile, 3.0f },
    { "3. Overdrive Stack.nam", speakerCloseFile, 0.0f }, { "2. Crunch Lead.nam", speakerCloseFile, 0.0f },
    { "3. Overdrive Lead.nam", speakerCloseFile, 0.0f },  { "4. Dist Stack.nam", speakerCloseFile, 0.0f },
};

constexpr const char* modelsFolderName = "NAM models";

float gainForDb (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

/** Multiplies every channel by the smoother's values, sample by sample from its present one (a ramp of
    n steps reaches its target on its n-th sample): the ramp ends where its length ends, whatever the
    block, so that a block holding its end plays as smaller blocks do. */
void applyRamp (juce::AudioBuffer<float>& buffer, int numSamples, LinearSmoother& gain) noexcept
{
    if (! gain.isSmoothing())
    {
        const auto value = gain.getTargetValue();
        if (value != 1.0f)
            buffer.applyGain (0, numSamples, value);
        return;
    }

    const auto numChannels = buffer.getNumChannels();
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = gain.getCurrentValue();
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.getWritePointer (channel)[i] *= value;
        gain.getNextValue();
    }
}

morvik::dsp::EqDsp::Params toneStackParams (const FxParameterValues& params) noexcept
{
    morvik::dsp::EqDsp::Params p;
    p.frequencyHz = { 120.0f, 800.0f, 5000.0f, 0.0f, 0.0f, 0.0f };
    p.gainDb = { params[2], params[3], params[4], 0.0f, 0.0f, 0.0f };
    p.q = { 0.75f, 0.9f, 0.7f, 0.0f, 0.0f, 0.0f };
    p.bandEnabled = { true, true, true, false, false, false };
    p.lowCutHz = 20.0f;
    p.highCutHz = 20000.0f;
    p.lowCutQ = p.highCutQ = 0.70710677f;
    p.lowCutEnabled = p.highCutEnabled = false;
    p.lowCutSlope = p.highCutSlope = 1;
    p.outputGainDb = 0.0f;
    return p;
}
} // namespace

namespace
{
struct CurrentLoader
{
    std::mutex lock;
    std::weak_ptr<void> loader;
};

CurrentLoader& currentLoader()
{
    // Never destroyed: the effect worker may still build an amplifier while the program's statics are
    // destroyed at exit, before its thread is stopped.
    static auto* const current = new CurrentLoader();
    return *current;
}
} // namespace

bool AmplifierFxProcessor::isConvolutionLoaderRunning()
{
    auto& current = currentLoader();
    const std::lock_guard guard (current.lock);
    return ! current.loader.expired();
}

std::shared_ptr<AmplifierFxProcessor::ConvolutionLoader> AmplifierFxProcessor::sharedConvolutionLoader()
{
    auto& current = currentLoader();
    const std::lock_guard guard (current.lock);
    auto loader = std::static_pointer_cast<ConvolutionLoader> (current.loader.lock());
    if (loader == nullptr)
    {
        loader = std::make_shared<ConvolutionLoader>();
        current.loader = loader;
    }
    return loader;
}

AmplifierFxProcessor::Speakers::Speakers()
    : loader (sharedConvolutionLoader()),
      room (juce::dsp::Convolution::NonUniform{ 256 }, loader->queue),
      close (juce::dsp::Convolution::NonUniform{ 256 }, loader->queue)
{
}

AmplifierFxProcessor::AmplifierFxProcessor() = default;

AmplifierFxProcessor::~AmplifierFxProcessor()
{
    monoBuffer.setSize (0, 0);
    namChannel.reset();
}

juce::File AmplifierFxProcessor::findBundleModelsDirectory (const juce::File& executable)
{
    auto path = executable;
    for (int examined = 0; examined < 8; ++examined)
    {
        if (path.getFullPathName().isEmpty() || ! path.exists())
            return {};

        const auto extension = path.getFileExtension().toLowerCase();
        if (extension == ".app" || extension == ".component" || extension == ".vst3")
        {
            const auto candidate =
                path.getChildFile ("Contents").getChildFile ("Resources").getChildFile (modelsFolderName);
            if (candidate.isDirectory())
                return candidate;
        }

        const auto parent = path.getParentDirectory();
        if (parent == path)
            return {};
        path = parent;
    }
    return {};
}

juce::File AmplifierFxProcessor::findNamModelsDirectory()
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    if (const auto bundled = findBundleModelsDirectory (executable); bundled != juce::File())
        return bundled;

    // A Linux standalone has no bundle: the folder may sit beside the executable.
    if (const auto beside = executable.getSiblingFile (modelsFolderName); beside.isDirectory())
        return beside;

    if (const char* overridePath = std::getenv ("VELMORA_NAM_MODELS");
        overridePath != nullptr && *overridePath != 0 &&
        library::isWellFormedUtf8 (overridePath, std::strlen (overridePath)))
    {
        const juce::String text{ juce::CharPointer_UTF8 (overridePath) };
        if (juce::File::isAbsolutePath (text) && juce::File (text).isDirectory())
            return juce::File (text);
    }

#ifdef VELMORA_SOURCE_RESOURCES_DIR
    // Development builds run from the source tree find the generated models there.
    if (const auto source = juce::File (VELMORA_SOURCE_RESOURCES_DIR).getChildFile (modelsFolderName);
        source.isDirectory())
        return source;
#endif
    return {};
}

float AmplifierFxProcessor::metadataGainDb (const nlohmann::json& metadata) noexcept
{
    if (! metadata.is_object())
        return 0.0f;
    const auto gain = metadata.find ("gain");
    if (gain == metadata.end() || ! gain->is_number())
        return 0.0f;

    const double value = gain->get<double>();
    if (! std::isfinite (value) || value <= 0.0)
        return 0.0f;
    return juce::jlimit (-12.0f, 12.0f, static_cast<float> (-20.0 * std::log10 (value)));
}

bool AmplifierFxProcessor::loadSpeakerIr (const juce::File& folder, juce::dsp::Convolution& convolution,
                                          const char* fileName)
{
    if (folder == juce::File())
        return false;
    const auto file = folder.getChildFile (fileName);
    if (! file.existsAsFile())
        return false;

    try
    {
        convolution.loadImpulseResponse (file, juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::yes, 0,
                                         juce::dsp::Convolution::Normalise::yes);
        return true;
    }
    catch (...)
    {
        convolution.reset();
        return false;
    }
}

void AmplifierFxProcessor::makeSpeakers()
{
    auto made = std::make_unique<Speakers>();
    {
        const std::lock_guard producer (made->loader->producerLock);
        const auto folder = findNamModelsDirectory();
        made->roomLoaded = loadSpeakerIr (folder, made->room, speakerRoomFile);
        made->closeLoaded = loadSpeakerIr (folder, made->close, speakerCloseFile);

        const juce::dsp::ProcessSpec spec{ sampleRate, static_cast<juce::uint32> (maxBlockSize), 1 };
        made->room.prepare (spec);
        made->close.prepare (spec);
    }
    speakers = std::move (made);
}

void AmplifierFxProcessor::enterPool()
{
    speakers.reset();
}

void AmplifierFxProcessor::leavePool()
{
    if (speakers == nullptr)
        makeSpeakers();
}

void AmplifierFxProcessor::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = std::max (newSampleRate, 1.0);
    maxBlockSize = std::max (maximumBlockSize, 1);
    numChannels = std::max (newNumChannels, 1);

    toneStack.prepare (sampleRate, maxBlockSize, newNumChannels);
    // The tone stack's spectrum is never shown.
    toneStack.stopAnalyzer();
    toneStack.setFrameReadyFlags (nullptr, nullptr);

    const int rampLength = static_cast<int> (std::floor (sampleRate * 0.01));
    inputGain.setRampLength (rampLength);
    outputGain.setRampLength (rampLength);

    namChannel = std::make_unique<NamChannel>();
    monoBuffer.setSize (1, maxBlockSize);

    loadedModelIndex = -1;
    outputTrimDb = 0.0f;
    modelReady = false;
    speakers.reset();
    makeSpeakers();
    reset();
}

void AmplifierFxProcessor::warmUpModel()
{
    auto& channel = *namChannel;
    channel.dsp->Reset (sampleRate, maxBlockSize);
    channel.dsp->prewarm();
    std::fill (channel.input.begin(), channel.input.end(), 0.0f);

    // Half a second of silence settles the network, off the audio thread.
    float* in = channel.input.data();
    float* out = channel.output.data();
    for (int remaining = static_cast<int> (std::floor (sampleRate * 0.5)); remaining > 0; remaining -= maxBlockSize)
        channel.dsp->process (&in, &out, std::min (remaining, maxBlockSize));
}

void AmplifierFxProcessor::prepareParameters (const FxParameterValues& params)
{
    const int index = modelIndexFor (params[0]);
    loadedModelIndex = index;
    outputTrimDb = 0.0f;
    modelReady = false;

    const auto folder = findNamModelsDirectory();
    const auto modelFile = folder == juce::File() ? juce::File() : folder.getChildFile (kModelSpecs[index].modelFile);
    if (modelFile == juce::File() || ! modelFile.existsAsFile())
        throw std::runtime_error ("NAM model file is missing");

    if (namChannel == nullptr)
        namChannel = std::make_unique<NamChannel>();

    try
    {
        // The reader throws for every model it cannot build, so what it returns is never null.
        nam::dspData data;
        namChannel->dsp = nam::get_dsp (std::filesystem::path (modelFile.getFullPathName().toStdString()), data);

        namChannel->gainDb = metadataGainDb (data.metadata);
        namChannel->input.assign (static_cast<std::size_t> (maxBlockSize), 0.0f);
        namChannel->output.assign (static_cast<std::size_t> (maxBlockSize), 0.0f);
        warmUpModel();

        outputTrimDb = namChannel->gainDb + kModelSpecs[index].trimDb;
        modelReady = true;
    }
    catch (...)
    {
        namChannel = std::make_unique<NamChannel>();
        outputTrimDb = 0.0f;
        modelReady = false;
        throw;
    }
}

void AmplifierFxProcessor::reset()
{
    if (speakers != nullptr)
    {
        const std::lock_guard producer (speakers->loader->producerLock);
        speakers->room.reset();
        speakers->close.reset();
    }
    restart();

    if (namChannel != nullptr && namChannel->dsp != nullptr)
        warmUpModel();
}

void AmplifierFxProcessor::restart() noexcept
{
    toneStack.reset();

    // The first block after a reset ramps from unity to the parameters' gains.
    inputGain.setCurrentAndTargetValue (1.0f);
    outputGain.setCurrentAndTargetValue (1.0f);
}

void AmplifierFxProcessor::process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const int modelIndex = modelIndexFor (params[0]);
    if (modelIndex != loadedModelIndex)
        return;

    inputGain.setTargetValue (gainForDb (params[1]));
    outputGain.setTargetValue (gainForDb (params[5] + outputTrimDb));

    const int numBufferChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    if (numBufferChannels < 1 || n < 1 || n > maxBlockSize || ! modelReady || namChannel == nullptr)
        return;

    applyRamp (buffer, n, inputGain);

    monoBuffer.clear (0, 0, n);
    for (int channel = 0; channel < numBufferChannels; ++channel)
        monoBuffer.addFrom (0, 0, buffer, channel, 0, n, 1.0f / static_cast<float> (numBufferChannels));

    auto& model = *namChannel;
    if (model.dsp != nullptr && model.input.size() >= static_cast<std::size_t> (n) &&
        model.output.size() >= static_cast<std::size_t> (n))
    {
        std::copy (monoBuffer.getReadPointer (0), monoBuffer.getReadPointer (0) + n, model.input.begin());
        std::fill (model.output.begin(), model.output.begin() + n, 0.0f);
        float* in = model.input.data();
        float* out = model.output.data();
        model.dsp->process (&in, &out, n);
        std::copy (model.output.begin(), model.output.begin() + n, monoBuffer.getWritePointer (0));
    }

    if (hasSpeakerFor (modelIndex))
    {
        auto& speaker = modelIndex == 0 ? speakers->room : speakers->close;
        juce::dsp::AudioBlock<float> block (monoBuffer);
        auto mono = block.getSubBlock (0, static_cast<std::size_t> (n));
        speaker.process (juce::dsp::ProcessContextReplacing<float> (mono));
    }

    for (int channel = 0; channel < numBufferChannels; ++channel)
        buffer.copyFrom (channel, 0, monoBuffer, 0, 0, n);

    toneStack.process (buffer, numBufferChannels, numBufferChannels, toneStackParams (params));

    applyRamp (buffer, n, outputGain);
}
} // namespace velmora::fx
