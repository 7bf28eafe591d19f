#pragma once

#include "library/LibraryFileAccess.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::sfz
{
class SampleFileCaseMatcher;

/** A MIDI note from a number ("60") or a note name ("C4" = 60, "Db4" = 61), clamped to 0..127. */
std::optional<int> parseMidiNote (const juce::String& value);

/** An integer from a text of only "0123456789-+", read as its leading integer (saturating). */
std::optional<int> parseInteger (const juce::String& value);

/** Any non-empty text gives a number: its leading decimal number, or 0.0 ("abc"). May be NaN or
    infinite for "nan" / "inf". */
std::optional<double> parseDoubleValue (const juce::String& value);

/** As parseDoubleValue, but a non-finite result counts as no value. Every reader of opcode values into
    settings uses this one, so NaN and infinity never reach a record the voices read. */
std::optional<double> parseFiniteDouble (const juce::String& value);

/** Trimmed, unquoted, "\" to "/", and "//" collapsed. */
juce::String normaliseSfzPath (juce::String path);

/** True for ".wav", ".wave", ".aif", ".aiff" and ".flac", ignoring case. */
bool isSupportedAudioSampleFile (const juce::File& file);

/** The audio file a region's "sample" opcode names, given the SFZ file and the "default_path" value.
    Tries extension variants, names in another letter case and default-path fallbacks; a missing sample
    is reported as the primary path. An empty sample value, a built-in wave ("*sine", SfzBuiltInSample.h)
    or a "~" path of no user gives an empty File. A load that resolves many samples passes its one
    matcher, which keeps the folder listings; without one each call lists the folders it needs afresh. status, when given, receives what the
    look at the returned file found (exists false when it is missing, or was not looked at as it is),
    so that the load need not read it again. */
juce::File resolveSampleFile (const juce::File& sfzFile, const juce::String& defaultPath, const juce::String& sample,
                              SampleFileCaseMatcher* matcher = nullptr,
                              library::LibraryFileAccess::FileStatus* status = nullptr);

/** normaliseSfzPath with every leading "/" removed: the relative form of a sample or default path. */
juce::String trimLeadingPathSeparators (const juce::String& path);

/** The file itself when LibraryFileAccess::exists holds for it, else the first existing file of the same
    base name with ".wav", ".wave", ".aif", ".aiff" or ".flac" in its folder; when none exists as
    spelled, the same names matched ignoring letter case (each path component matching exactly one
    name, SampleFileCaseMatcher); else an empty File. The missing-sample relocator tries its candidates
    through this, so it and resolveSampleFile agree. The matcher and status as for resolveSampleFile; a
    load that looks at many files passes its one reader for the look at the file itself. */
juce::File findExistingAudioFileVariant (const juce::File& file, SampleFileCaseMatcher* matcher = nullptr,
                                         library::LibraryFileAccess::FileStatus* status = nullptr,
                                         library::LibraryFileAccess::FolderStatusReader* reader = nullptr);
} // namespace velmora::sfz
