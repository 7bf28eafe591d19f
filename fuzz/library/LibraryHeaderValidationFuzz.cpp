// Feeds bytes, as a downloaded part file, to the structural test, the size estimate and the installed
// version reader. Traps when the test passes a file the program's archive reader cannot index by the
// same rules (an entry past the file, a patch that is no entry), or when an estimate is impossible.

#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzText.h"
#include "library/download/LibraryOffer.h"
#include "library/download/LibraryValidation.h"
#include "library/download/ReleaseManifest.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <set>

namespace
{
using namespace brevont::library_download;
using velmora::fuzz::check;

const juce::File& scratchFolder()
{
    static const juce::File folder = velmora::fuzz::processScratchFolder ("velmora-download-fuzz");
    return folder;
}

void checkAccepted (const juce::File& file)
{
    juce::FileInputStream in (file);
    char head[16] = {};
    check (in.read (head, 16) == 16);
    const auto length = readHeaderLength (head);
    check (length >= 1 && length <= maxHeaderBytes);

    const auto header = readJson (in, length);
    const auto* entries = header.getProperty ("entries", {}).getArray();
    check (entries != nullptr && ! entries->isEmpty());

    const auto dataSize = file.getSize() - 16 - length;
    std::set<juce::String> paths;

    for (const auto& entry : *entries)
    {
        const auto offset = (juce::int64) entry.getProperty ("offset", {});
        const auto size = (juce::int64) entry.getProperty ("size", {});
        check (offset >= 0 && size >= 0 && offset + size <= dataSize);
        const auto path = entry.getProperty ("path", {}).toString().toLowerCase();
        check (validPath (path) && ! path.containsChar (0));
        paths.insert (path);
    }

    check (validCatalog (header, &paths));
    check (estimateArchiveSize (file) <= file.getSize());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // One name for every input: the version reader's cache then replaces its one entry instead of
    // growing, which keeps the leak checker from scanning after every input. A stale cached version
    // still has to be an x.y.z, which is all the check below asks.
    const auto file = scratchFolder().getChildFile ("Library.sfzlib.part.sfzlib");

    if (! file.replaceWithData (data, size))
        return 0;

    juce::String error;
    const bool valid = validateFile (file, true, error);
    check (valid == error.isEmpty());
    check (valid || error == invalidLibraryMessage);

    if (valid)
        checkAccepted (file);

    const auto estimate = estimateArchiveSize (file);
    check (estimate == -1 || estimate >= 16);

    const auto version = velmora::releases::installedLibraryVersion (file);
    std::array<int, 3> parsed{};
    check (version.isEmpty() || velmora::releases::parseVersion (version, parsed));

    file.deleteFile();
    return 0;
}
