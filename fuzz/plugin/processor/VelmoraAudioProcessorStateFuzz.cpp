// Hands bytes to the audio processor as a host restores a project's plug-in state, on a processor with
// no audio device: the first byte picks whether they are taken raw or wrapped in JUCE's binary XML block
// first (so the fuzzer works on the document rather than on the header). Each input is read as a record,
// then restored, then the processor's state is saved again; the restore must leave the output trim
// inside its range, and nothing may crash, hang or leak.

#include "fuzz/FuzzFiles.h"
#include "engine/state/PluginStateSerializer.h"
#include "fuzz/FuzzText.h"
#include "fuzz/engine/state/PluginStateFuzzInput.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
using velmora::fuzz::check;
using velmora::plugin::VelmoraAudioProcessor;

// A restore may compile and load the instrument the state carries: larger inputs only cost time.
constexpr std::size_t maxStateBytes = 1u << 16;

VelmoraAudioProcessor& processor()
{
    // One processor for the run, as a host keeps one instance across many restores.
    static auto* instance = new VelmoraAudioProcessor();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The settings (and with them the factory folder and the temporary samples) in a folder of the
    // run's own, never the user's.
    const auto home = velmora::fuzz::processScratchFolder ("velmora-processor-state-fuzz");
    setenv ("XDG_CONFIG_HOME", home.getFullPathName().toRawUTF8(), 1);
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > maxStateBytes)
        return 0;

    const auto block = velmora::fuzz::pluginStateBlockOf (data, size);

    auto& p = processor();
    const auto generation = p.stateRestoreGeneration.load();
    const auto record = velmora::engine::PluginStateSerializer::readFromData (block.getData(), (int) block.getSize());
    p.setStateInformation (block.getData(), (int) block.getSize());

    // A record read is a restore counted; bytes that are no record change nothing.
    check (p.stateRestoreGeneration.load() == generation + (record.has_value() ? 1u : 0u));
    check (p.getOutputTrimVolumeDb() >= VelmoraAudioProcessor::minOutputTrimDb &&
           p.getOutputTrimVolumeDb() <= VelmoraAudioProcessor::maxOutputTrimDb);
    check (std::abs (p.getOutputTrimPan()) <= VelmoraAudioProcessor::maxOutputTrimPan);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    check (velmora::engine::PluginStateSerializer::readFromData (saved.getData(), (int) saved.getSize()).has_value());
    return 0;
}
