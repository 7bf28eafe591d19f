#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace velmora::test
{
TempFolder::TempFolder()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("velmora-test-" + juce::Uuid().toString());
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    // Not juce::File::deleteRecursively: its walk takes a socket for a folder and passes over names made
    // only of dots, so a test that makes either would leave its folder behind.
    std::error_code ignored;
    std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
}

juce::File TempFolder::writeText (const juce::String& relativePath, const juce::String& text) const
{
    const auto utf8 = text.toStdString();
    return writeBytes (relativePath, utf8.data(), utf8.size());
}

juce::File TempFolder::writeBytes (const juce::String& relativePath, const void* data, size_t numBytes) const
{
    auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, numBytes);
    return file;
}

juce::File sharedFolder (const juce::String& relativePath)
{
    const auto folder = juce::File (VELMORA_SHARED_DIR).getChildFile (relativePath);

    if (folder.isDirectory())
        return folder;

    if (juce::SystemStats::getEnvironmentVariable ("CI", {}) == "true")
        ADD_FAILURE() << "the shared folder " << folder.getFullPathName()
                      << " is missing; CI lays it out beside the clone, so the tests that read it must run";

    return {};
}

juce::File sharedTestDataFolder()
{
    return sharedFolder ("testdata");
}

juce::File sourceFolder()
{
    return juce::File (VELMORA_SOURCE_DIR);
}
} // namespace velmora::test
