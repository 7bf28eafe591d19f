// Loads arbitrary bytes as a sample file. The first byte picks the way in: a plain ".wav", ".aif",
// ".flac" or ".ogg" file (plain files reach their reader by extension), or an entry of a ".sfzlib"
// archive, whose stream is offered to every format. The rest is the file. Traps on an escaping
// exception, a failure without its error text, a loaded sample that breaks the loader's promises, or a
// loop read from the file (WAV "smpl", AIFF "INST" and "MARK", a FLAC file's foreign "smpl") that
// holds no frame.

#include "engine/samples/PreloadedSampleLoader.h"
#include "engine/samples/SampleFileLoop.h"
#include "engine/samples/StreamingSampleLoader.h"
#include "fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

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

velmora::engine::StreamingSampleLoader& sharedStreamingLoader()
{
    static auto* loader = []
    {
        auto* created = new velmora::engine::StreamingSampleLoader();
        created->getFormatManager().registerBasicFormats();
        // The thread is never started: the target serves the queues itself.
        created->setManager (std::make_shared<velmora::engine::SampleStreamingManager>());
        return created;
    }();
    return *loader;
}

/** The same bytes as a memory-mapped or streamed sample, its pages served until none is waiting. */
void loadPaged (const juce::File& file)
{
    auto& loader = sharedStreamingLoader();
    juce::String error = unchanged;
    std::shared_ptr<const velmora::engine::SampleData> sample;

    try
    {
        sample =
            loader.load (file, velmora::engine::profileForMode (velmora::engine::SampleLoadingMode::fastDisk), error);
    }
    catch (...)
    {
        __builtin_trap();
    }

    if (sample == nullptr)
    {
        if (error.isEmpty() || error == unchanged)
            __builtin_trap();
        return;
    }

    const auto length = sample->getLengthInFrames();
    if (error != unchanged || sample->getNumChannels() < 1 || sample->getNumChannels() > 2 || length < 2)
        __builtin_trap();

    auto& manager = *loader.getManager();
    const int probes[] = { 0, 1, length / 2, length - 2, length - 1, length };

    for (int pass = 0; pass < 4; ++pass)
    {
        for (const auto frame : probes)
        {
            sample->primeReadPosition (frame);
            volatile float sink = sample->getSampleValue (1, frame) +
                                  sample->readLinearValue (0, frame + 0.5, length, true, 0, length) +
                                  sample->readSampleFrames4 ({ frame - 1, frame, frame + 1, frame + 2 }).right[1];
            (void) sink;
            (void) sample->acquireReadSpan (frame);
        }

        while (manager.serveWaitingRequests() > 0)
        {
        }
    }

    sample.reset();
    manager.freeRetiredMemory();
}

const juce::File& scratchFolder()
{
    static const juce::File folder = velmora::fuzz::processScratchFolder ("velmora-sample-fuzz");
    return folder;
}
// A one-patch archive whose entry "sample" holds the bytes (the patch itself is an empty entry).
juce::MemoryBlock archiveHolding (const std::uint8_t* bytes, std::size_t size)
{
    const auto n = juce::String ((juce::int64) size);
    const auto index =
        "{\"version\":1,\"libraryId\":\"fuzz\",\"entries\":[{\"path\":\"sample\",\"offset\":0,\"size\":" + n +
        "},{\"path\":\"p.sfz\",\"offset\":" + n + ",\"size\":0}],\"patches\":[{\"path\":\"p.sfz\"}]}";

    juce::MemoryOutputStream out;
    out.write ("SFZLIB01", 8);
    out.writeInt64 ((juce::int64) index.getNumBytesAsUTF8());
    out.write (index.toRawUTF8(), index.getNumBytesAsUTF8());
    out.write (bytes, size);
    return out.getMemoryBlock();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    static const char* const extensions[] = { ".wav", ".aif", ".flac", ".ogg" };
    constexpr auto numPlain = (std::uint8_t) std::size (extensions);
    const auto selector = data[0] % (numPlain + 1);
    const auto* body = data + 1;
    const auto bodySize = size - 1;
    juce::File file, written;

    if (selector < numPlain)
    {
        file = written = scratchFolder().getChildFile (juce::String ("input") + extensions[selector]);
        written.replaceWithData (body, bodySize);
    }
    else
    {
        written = scratchFolder().getChildFile ("input.sfzlib");
        file = written.getChildFile ("sample");
        const auto archive = archiveHolding (body, bodySize);
        written.replaceWithData (archive.getData(), archive.getSize());
    }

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
            (! sample->getCompactChannels() && length != sample->getBuffer().getNumSamples()) ||
            ! (sample->getSampleRate() > 0.0))
            __builtin_trap();

        // Every read must stay inside the buffer, whatever the positions.
        volatile float sink = sample->getSampleValue (1, length - 1) +
                              sample->readLinearValue (0, length + 0.5, length, true, 0, length) +
                              sample->readSampleFrames4 ({ -1, 0, length - 1, length }).right[2];
        (void) sink;
    }

    try
    {
        if (const auto loop = velmora::engine::SampleFileLoop::read (sharedLoader().getFormatManager(), file))
            if (loop->start < 0 || loop->end <= loop->start)
                __builtin_trap();
    }
    catch (...)
    {
        __builtin_trap();
    }

    loadPaged (file);
    written.deleteFile();
    return 0;
}
