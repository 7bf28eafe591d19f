#pragma once

#include "sfz/settings/EngineModes.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::engine
{
/** The host application's preload manifest ("SFZPreloadManifest.json", JSON written by the host) and
    the status file the pool writes beside it ("SFZPreloadStatus.json"). Plain values and static
    functions; any thread. Reading the manifest's program list checks that each file exists. */
struct QuillonPreloadManifest
{
    static constexpr const char* manifestType = "QUILLONSFZPreloadManifest";

    LibraryPreloadMode mode = LibraryPreloadMode::off;
    juce::String session;
    juce::File userResourceRoot;          // empty when the manifest gives a path that is not absolute
    juce::File factoryResourceRoot;       // likewise
    juce::Array<juce::File> programFiles; // existing files, each once, in the manifest's order; none when off

    /** The manifest in the text, or nothing when the text is no JSON object or its "type" is not
        exactly manifestType. Roots the manifest does not give keep their defaults: "Brevont Audio/QUILLON"
        in the Documents folder and the parent of the manifest's folder (from version 3 on both are
        always read from the file). */
    static std::optional<QuillonPreloadManifest> parse (const juce::String& text, const juce::File& manifestFile);

    /** What holds where the manifest gives nothing (or is missing): mode off, no programs, and the
        default roots, "Brevont Audio/QUILLON" in the Documents folder and the parent of the manifest's folder. */
    static QuillonPreloadManifest withDefaultRoots (const juce::File& manifestFile);

    /** "sampleStart", "fullLibrary" or "off". */
    static const char* modeName (LibraryPreloadMode mode) noexcept;

    /** The status file's progress: 1 once complete; otherwise the given value when not negative, else
        0.9 of the share of programs ready (0 without programs); limited to 0..1. */
    static double statusProgress (int ready, int total, bool complete, double progress) noexcept;

    /** The status file's JSON text: "session", "mode", "ready", "total", "complete", "progress" in this
        order, one key a line, CR LF line ends. */
    static juce::String formatStatus (const juce::String& session, LibraryPreloadMode mode, int ready, int total,
                                      bool complete, double progress);
};
} // namespace velmora::engine
