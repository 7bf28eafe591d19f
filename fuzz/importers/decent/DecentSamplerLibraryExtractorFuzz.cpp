// Feeds bytes to the DecentSampler library extractor as a ".dslibrary" file in a folder of its own,
// with a namesake the user made beside it. Traps on a failure without its text, a working folder left
// behind, a user's file changed, or anything written outside the library's folder.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzText.h"
#include "importers/decent/DecentSamplerLibraryExtractor.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
using velmora::decent::DecentSamplerLibraryExtractor;
using velmora::fuzz::check;

const juce::File& scratchFolder()
{
    static const juce::File folder = velmora::fuzz::processScratchFolder ("velmora-dslibrary-fuzz");
    return folder;
}

/** Archives that state more than this are passed over: the extractor would write that much to disk. */
constexpr juce::int64 maxStatedBytes = 16 * 1024 * 1024;

bool statesLittleEnough (const juce::File& library)
{
    juce::ZipFile zip (library);
    juce::int64 total = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
        total += zip.getEntry (i)->uncompressedSize;

    return total <= maxStatedBytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto root = scratchFolder();
    root.deleteRecursively();
    const auto folder = root.getChildFile ("Library");
    folder.createDirectory();

    const auto library = folder.getChildFile ("Lib.dslibrary");
    const auto users = folder.getChildFile ("Samples/user.wav");
    if (! library.replaceWithData (data, size) || ! users.create() || ! users.replaceWithText ("mine") ||
        ! statesLittleEnough (library))
        return 0;

    const auto result = DecentSamplerLibraryExtractor().extract (library);

    check (result.error.isNotEmpty() || result.presetFile.existsAsFile());
    check (result.error.isNotEmpty() || result.presetFile.getParentDirectory() == folder);
    check (! folder.getChildFile (".Lib.importing").exists());
    check (users.loadFileAsString() == "mine");
    check (library.getSize() == (juce::int64) size);
    check (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 1);

    root.deleteRecursively();
    return 0;
}
