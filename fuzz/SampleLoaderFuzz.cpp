// Loads arbitrary bytes as a sample file. The first byte picks the extension (".wav", ".aif", ".flac"),
// since plain files reach their reader by extension; the rest is the file. Traps on an escaping
// exception, a failure without its error text, or a loaded sample that breaks the loader's promises.

#include "engine/PreloadedSampleLoader.h"

#include <cstddef>
#include <cstdint>

namespace
{
const char* const unchanged = "unchanged";

velmora::engine::PreloadedSampleLoader& sharedLoader()
{
    static auto* loader = []
    {
        auto* created = new velmora::engine::PreloadedSampleLoader();
        created->getFormatManager().registerBasicFormats();
        return created;
    }();
    return *loader;
}

const juce::File& scratchFolder()
{
    static const juce::File folder = []
    {
        auto created =
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("velmora-sample-fuzz-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        created.createDirectory();
        return created;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    static const char* const extensions[] = { ".wav", ".aif", ".flac" };
    const auto file = scratchFolder().getChildFile (juce::String ("input") + extensions[data[0] % 3]);
    file.replaceWithData (data + 1, size - 1);

    juce::String error = unchanged;
    std::shared_ptr<const velmora::engine::SampleData> sample;

    try
    {
        sample = sharedLoader().load (file, error);
    }
    catch (...)
    {
        __builtin_trap();
    }

    if (sample == nullptr)
    {
        if (error.isEmpty() || error == unchanged)
            __builtin_trap();
    }
    else
    {
        const auto length = sample->getLengthInFrames();
        const auto channels = sample->getNumChannels();

        if (error != unchanged || channels < 1 || channels > 2 || length < 2 ||
            length != sample->getBuffer().getNumSamples() || ! (sample->getSampleRate() > 0.0))
            __builtin_trap();

        // Every read must stay inside the buffer, whatever the positions.
        volatile float sink = sample->getSampleValue (1, length - 1) +
                              sample->readLinearValue (0, length + 0.5, length, true, 0, length) +
                              sample->readSampleFrames4 ({ -1, 0, length - 1, length }).right[2];
        (void) sink;
    }

    file.deleteFile();
    return 0;
}
