// Feeds bytes to the host's preload manifest reader as the pool's thread reads the manifest file:
// decoded as file text, next to a folder that holds two program files. Traps on a manifest that breaks
// the reader's promises (a root that is relative, a program listed twice, one that does not exist or
// that is listed while preloading is off), or whose status file is not JSON naming the same session.

#include "fuzz/FuzzFiles.h"
#include "engine/instrument/QuillonPreloadManifest.h"
#include "fuzz/FuzzText.h"

#include <cstdint>

namespace
{
using velmora::engine::QuillonPreloadManifest;
using velmora::fuzz::check;

// Fixed, so that seeds can list its files: "/tmp/velmora-preload-fuzz/Programs/A.qprg" and "B.qprg".
const juce::File folder ("/tmp/velmora-preload-fuzz");

bool isAbsoluteOrNone (const juce::File& file)
{
    const auto& path = file.getFullPathName();
    return path.isEmpty() || (juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~'));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    velmora::fuzz::ScratchFolders::instance().removeAtExit (folder);
    for (const auto* name : { "Programs/A.qprg", "Programs/B.qprg" })
        folder.getChildFile (name).create();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto manifestFile = folder.getChildFile ("Preload/SFZPreloadManifest.json");
    const auto manifest = QuillonPreloadManifest::parse (velmora::fuzz::decodeAsFileText (data, size), manifestFile);

    if (! manifest.has_value())
        return 0;

    check (isAbsoluteOrNone (manifest->userResourceRoot) && isAbsoluteOrNone (manifest->factoryResourceRoot));
    check (manifest->mode != velmora::engine::LibraryPreloadMode::off || manifest->programFiles.isEmpty());

    for (int i = 0; i < manifest->programFiles.size(); ++i)
    {
        const auto& file = manifest->programFiles.getReference (i);
        check (isAbsoluteOrNone (file) && file.existsAsFile());
        check (manifest->programFiles.indexOf (file) == i);
    }

    const auto total = manifest->programFiles.size();
    const auto status =
        QuillonPreloadManifest::formatStatus (manifest->session, manifest->mode, total / 2, total, false, -1.0);
    const auto parsed = juce::JSON::parse (status);
    check (parsed.getDynamicObject() != nullptr && parsed["session"].toString() == manifest->session);
    return 0;
}
