#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

// Header-only: each fuzz target is its own executable.
namespace velmora::fuzz
{
/** The line that separates the files of one fuzz input. */
constexpr const char* fileSeparator = "\n--8<--\n";

/** The input cut at every separator line into the bytes of its files, at most maxFiles of them (the
    last one keeps the rest). */
inline std::vector<juce::MemoryBlock> splitFiles (const std::uint8_t* data, std::size_t size, std::size_t maxFiles)
{
    std::vector<juce::MemoryBlock> files;
    const juce::String separator (fileSeparator);
    const auto separatorSize = (std::size_t) separator.length();
    std::size_t start = 0;

    for (std::size_t i = 0; i + separatorSize <= size && files.size() + 1 < maxFiles; ++i)
    {
        if (std::memcmp (data + i, separator.toRawUTF8(), separatorSize) == 0)
        {
            files.emplace_back (data + start, i - start);
            start = i + separatorSize;
            i = start - 1;
        }
    }

    files.emplace_back (data + start, size - start);
    return files;
}

/** The folders a harness made, removed with everything in them when the process exits (libFuzzer ends
    its runs with exit), so that no run leaves anything behind. Removed through std::filesystem, which
    needs none of JUCE's statics: some of those are destroyed before this one. */
class ScratchFolders
{
public:
    static ScratchFolders& instance()
    {
        static ScratchFolders folders;
        return folders;
    }

    void removeAtExit (const juce::File& folder)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        paths.push_back (folder.getFullPathName().toStdString());
    }

    ~ScratchFolders()
    {
        for (const auto& path : paths)
        {
            std::error_code ignored;
            std::filesystem::remove_all (path, ignored);
        }
    }

private:
    ScratchFolders() = default;

    std::mutex mutex;
    std::vector<std::string> paths;
};

/** A folder of this process's own below the temporary folder ("<name>-<uuid>"), created, and removed
    with everything in it when the process exits. */
inline juce::File processScratchFolder (const char* name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (juce::String (name) + "-" + juce::Uuid().toString());
    folder.createDirectory();
    ScratchFolders::instance().removeAtExit (folder);
    return folder;
}
} // namespace velmora::fuzz
