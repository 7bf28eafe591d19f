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

/** The shared test data folder beside the checkout (../shared/testdata), or an empty File when it is
    absent: tests that need it skip with a message. */
juce::File sharedTestDataFolder();
} // namespace velmora::test
