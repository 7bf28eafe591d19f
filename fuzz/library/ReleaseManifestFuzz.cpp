// Feeds bytes to the release manifest reader as the update check receives them from the server.
// Traps when a valid manifest breaks its own rules or a digest is not 64 lower-case hex digits.

#include "fuzz/FuzzText.h"
#include "library/Utf8Text.h"
#include "library/download/ReleaseManifest.h"

#include <cstdint>

namespace
{
using namespace velmora::releases;
using velmora::fuzz::check;

void checkVersionField (const juce::String& version)
{
    std::array<int, 3> parsed{};
    check (version.isEmpty() || parseVersion (version, parsed));

    if (version.isNotEmpty())
    {
        check (! isNewer (version, version));
        check (parsed[0] >= 0 && parsed[1] >= 0 && parsed[2] >= 0);
    }
}

void checkDigest (const juce::String& digest)
{
    check (digest.isEmpty() || (digest.length() == 64 && digest.containsOnly ("0123456789abcdef")));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto manifest = parseManifestBytes (data, size);

    check (manifest.valid == manifest.appVersion.isNotEmpty());
    checkVersionField (manifest.appVersion);
    checkVersionField (manifest.libraryVersion);
    checkVersionField (manifest.demoLibraryVersion);
    checkDigest (manifest.librarySha256);
    checkDigest (manifest.demoLibrarySha256);

    if (size > (size_t) maxManifestBytes)
        check (! manifest.valid);

    // The version rules alone, on the input's first bytes (only well-formed text becomes a String).
    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto head = juce::jmin (size, (size_t) 64);

    if (! velmora::library::isWellFormedUtf8 (bytes, head))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) head);
    std::array<int, 3> parsed{};

    if (parseVersion (text, parsed))
        check (text.containsOnly ("0123456789.") && ! isNewer (text, text));

    return 0;
}
