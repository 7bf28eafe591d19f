#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The maker's release manifest ("version.txt" on the download server): the latest program version,
    the latest library versions and the SHA-256 digests a library download must match. Pure functions;
    any thread. The session record is the message thread's. */
namespace velmora::releases
{
/** The running program's version. */
inline constexpr const char* applicationVersion = "1.0.0";

/** The longest manifest body, in code points after decoding. */
inline constexpr int maxManifestCharacters = 16384;

/** The most bytes a manifest request reads: four per code point, and four to spare. */
inline constexpr int maxManifestBytes = maxManifestCharacters * 4 + 4;

struct Manifest
{
    juce::String appVersion;         // "sfz", or the only line of a one-line manifest
    juce::String demoLibraryVersion; // "demo library"
    juce::String libraryVersion;     // "library"
    juce::String demoLibrarySha256;  // "demo library sha256": 64 lower-case hex digits, or empty
    juce::String librarySha256;      // "library sha256"
    bool valid = false;              // appVersion is set
};

/** True when text is exactly three "."-separated runs of 1..10 digits, each at most 2147483647; out
    then holds them (on false it may hold the pieces read before the failing one). Nothing is trimmed. */
bool parseVersion (const juce::String& text, std::array<int, 3>& out);

/** True when both parse and candidate is strictly newer than reference. */
bool isNewer (const juce::String& candidate, const juce::String& reference);

/** Parses a decoded manifest body; a body longer than maxManifestCharacters is not valid. */
Manifest parseManifest (const juce::String& body);

/** Decodes UTF-8 bytes as the manifest request delivers them and parses them. Bytes that are not
    UTF-8, or more than maxManifestBytes of them, give a manifest that is not valid. */
Manifest parseManifestBytes (const void* data, size_t numBytes);

/** The process-wide record of the update check: started once, finished once a result (valid or not)
    was delivered, and the last valid manifest. Written on the message thread only. */
struct ManifestCheckSession
{
    bool started = false;
    bool finished = false;
    Manifest manifest;
    juce::String fetchFailure; // why the last check found no release list, for the user; empty otherwise

    static ManifestCheckSession& instance();

    /** Back to the state at program start. For tests only. */
    static void resetForTesting();
};
} // namespace velmora::releases
