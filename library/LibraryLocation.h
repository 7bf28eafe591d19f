#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Where the factory library (installed downloads; never saved into) and the user library live. Each
    root is configured by a small XML location file in the maker's folder and falls back to a fixed
    default. Roots are read through caches that re-read a location file only when its path, size,
    modification time or the location revision changed. Any thread; each cache has its own lock. */
namespace brevont::library_location
{
/** A cached root. The impossible initial time and size make the first call read the file. */
struct LocationCache
{
    juce::CriticalSection lock; // recursive; held for the whole of configuredRoot
    juce::File file;
    juce::File root;
    juce::int64 modificationTimeMs = -1;
    juce::int64 sizeBytes = -2;
    juce::uint32 revision = 0;
};

/** base + "Library/location.xml"; an empty base means the maker folder. */
juce::File locationFile (juce::File base);

/** base + "Library/user-location.xml"; an empty base means the maker folder. */
juce::File userLocationFile (juce::File base);

/** The maker folder + "Velmora". */
juce::File defaultRoot();

/** The documents folder + "Brevont Audio/Velmora". */
juce::File defaultUserRoot();

/** The root the location file configures, or the default root for the flag; never empty. Reads and
    parses the file (holding the cache's lock) only when the cache is out of date. */
juce::File configuredRoot (const juce::File& locationFile, bool isFactory, LocationCache& cache);

/** The configured factory root, through a cache of its own. */
juce::File getRoot (juce::File base);

/** The configured user root, through a cache of its own. */
juce::File getUserRoot (juce::File base);

/** Incremented (release ordering) by whoever replaces a location file, so cached roots are read again
    even when the file's size and time did not change. Read with acquire ordering. */
std::atomic<juce::uint32>& locationRevision();
} // namespace brevont::library_location
