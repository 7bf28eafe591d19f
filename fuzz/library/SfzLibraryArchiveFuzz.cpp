// Feeds bytes to the ".sfzlib" reader as the program meets them: as a file on disk, opened through the
// archive cache. Traps on a failure without one of the two texts, or on a success that breaks the
// archive's invariants.

#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzText.h"
#include "library/SfzLibraryArchive.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
using velmora::library::SfzLibraryArchive;

using velmora::fuzz::check;

const juce::File& scratchFolder()
{
    static const juce::File folder = velmora::fuzz::processScratchFolder ("velmora-archive-fuzz");
    return folder;
}

void checkArchive (const SfzLibraryArchive& archive, juce::int64 fileSize)
{
    check (archive.getLibraryId().length() >= 1 && archive.getLibraryId().length() <= 256);
    check (archive.getEntries().size() <= 200000);
    check (! archive.getPatches().empty());

    for (const auto& entry : archive.getEntries())
    {
        check (entry.offset >= 17 && entry.size >= 0 && entry.offset + entry.size <= fileSize);
        check (archive.findEntry (entry.path) == &entry);
        check (archive.findEntry (entry.path.toUpperCase()) == &entry);

        juce::File archiveOut;
        juce::String entryOut;
        check (SfzLibraryArchive::splitEntryPath (archive.getFile().getChildFile (entry.path), archiveOut, entryOut));
        check (archiveOut == archive.getFile() && entryOut == entry.path);

        auto stream = archive.openEntryStream (entry);
        check (stream != nullptr);
        juce::MemoryBlock bytes;
        check ((juce::int64) stream->readIntoMemoryBlock (bytes) == entry.size);
        check (stream->isExhausted());
    }

    for (const auto& patch : archive.getPatches())
    {
        const auto* entry = archive.findEntry (patch.path);
        check (entry != nullptr && entry->path == patch.path && patch.path.endsWithIgnoreCase (".sfz"));
        check (patch.regions >= 0 && patch.samples >= 0 && patch.sizeMb >= 0.0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // A fresh name per input, so the cache never answers from an earlier one.
    static int counter = 0;
    ++counter;
    const auto file = scratchFolder().getChildFile ("input" + juce::String (counter) + ".sfzlib");

    if (! file.replaceWithData (data, size))
        return 0;

    juce::String error;
    const auto archive = SfzLibraryArchive::open (file, &error);

    if (archive == nullptr)
    {
        check (error == "Could not read SFZ library." || error == "Invalid or unsupported SFZ library.");
    }
    else
    {
        check (error.isEmpty());
        checkArchive (*archive, (juce::int64) size);
    }

    file.deleteFile();
    return 0;
}
