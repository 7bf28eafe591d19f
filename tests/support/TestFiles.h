#pragma once

#include <juce_core/juce_core.h>

namespace velmora::test
{
/** A fresh folder under the system temp directory, deleted with everything in it on destruction. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File& getFolder() const noexcept { return folder; }

    /** Writes the text (UTF-8, as given) to a file at the relative path, creating parent folders. */
    juce::File writeText (const juce::String& relativePath, const juce::String& text) const;

    /** Writes raw bytes to a file at the relative path, creating parent folders. */
    juce::File writeBytes (const juce::String& relativePath, const void* data, size_t numBytes) const;

private:
    juce::File folder;
};

/** A folder inside the shared folder beside the checkout (../shared/<relativePath>), or an empty File
    when it is absent: tests that need it skip with a message. Under CI (CI=true in the environment),
    where the shared folder is always laid out beside the clone, its absence also fails the calling
    test, so a moved or renamed folder cannot turn the tests that read it into skips. */
juce::File sharedFolder (const juce::String& relativePath);

/** sharedFolder ("testdata"). */
juce::File sharedTestDataFolder();

/** The checkout's own root folder, for tests that look at the product's sources. */
juce::File sourceFolder();
} // namespace velmora::test
